#pragma once
// The generated main window form (Ui_MainWindow), for code outside this
// library. Including the generated header through here keeps the form
// compiler of other libraries from looking for a designer file of their own.

#include "ui_mainwindow.h"

// Builds the form's widgets into `window` and binds the window's slots named
// on_<object>_<signal> to them by name, with the application drawn in the
// form's widget style (ui/form_style.h), so the program, the screenshot tool
// and the tests show one look on every platform. Call this rather than
// Ui_MainWindow::setupUi, which is only compiled in main_form_setup.cpp.
void setupMainForm(Ui_MainWindow &form, QMainWindow &window);
