#pragma once
// The main window form alone, built on a plain window in a sample file tree,
// with every page hidden as the shell hides them before opening one: the
// page classes of a screen family run against it without the shell.

#include "ui/form.h"

#include <QMainWindow>
#include <QTemporaryDir>

#include <memory>

class FormFixture {
public:
    FormFixture();
    ~FormFixture();

    Ui_MainWindow &ui() { return ui_; }
    QMainWindow &window() { return window_; }
    // Hides every page and pop-up of the central widget.
    void hidePages();
    // Saves a picture of the window to $DDU_SCREENSHOT_DIR/<name>.png when
    // that is set; returns the picture.
    QImage shot(const QString &name);

private:
    QTemporaryDir dir_;
    QMainWindow window_;
    Ui_MainWindow ui_;
};
