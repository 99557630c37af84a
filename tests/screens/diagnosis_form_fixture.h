#pragma once
// The main window form on its own, built on a plain window in a sample file
// tree, for testing one screen family's class without the whole shell: the
// class gets the form and does to its widgets what the shell would have it
// do, and `shell` notes what it asks of the shell. Every global the
// screens touch starts from its start value.
//
// With DDU_SHOT_DIR set, shot() saves a picture of the window there.

#include "shell/globals.h"
#include "shell/navigation.h"
#include "shell/pictures.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "sample_tree.h"
#include "support/shell_services_double.h"
#include "ui/form.h"

#include <QDir>
#include <QMainWindow>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

class FormFixture {
public:
    FormFixture()
    {
        resetProcessImage();
        resetSharedState();
        resetShellGlobals();
        pictures().clear();
        platform::setRootOverride(dir.path());
        QString error;
        ok = sampletree::makeSampleTree(dir.path(), &error, 1);
        if (!ok)
            qWarning("%s", qPrintable(error));
        // Built as the window builds it, in the form's widget style.
        setupMainForm(ui, window);
        window.setFixedSize(1024, 768);
        window.show();
        // Every box of the form starts hidden, as the shell's start-up leaves it.
        for (QGroupBox *box : window.centralWidget()->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
            box->hide();
        ui.fault_button->hide();
        ui.info_button->hide();
    }

    ~FormFixture()
    {
        platform::setRootOverride(QString());
        pictures().clear();
    }

    QString path(const QString &absolute) const { return dir.path() + absolute; }

    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("DDU_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        window.grab().save(folder + '/' + name + ".png");
    }

    QTemporaryDir dir;
    bool ok = false;
    QMainWindow window;
    Ui_MainWindow ui;
    RecordingShell shell;
    // The key cursor a screen family would get from the shell.
    Navigation navigation;
};
