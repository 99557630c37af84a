#pragma once
// A display for the pop-up tests: the shell's fixture, the pop-ups' globals
// back to their start values, and a recording runner that really performs
// file commands inside the temporary tree (so a removal can be checked on
// the files) while reboot stays a recorded no-op.
//
// With DDU_SHOT_DIR set, shot() saves a picture of the window there.

#include "shell_fixture.h"

#include "shell/access_codes.h"
#include "shell/maintenance_commands.h"
#include "shell/popup_state.h"

#include <QDir>
#include <QPixmap>

class PopupFixture : public ShellFixture {
public:
    explicit PopupFixture(int cab = 1) : ShellFixture(cab), sandboxed(dir.path())
    {
        resetPopupGlobals();
        platform::setRunner(&sandboxed);
    }

    ~PopupFixture()
    {
        // No command may outlive the test's runner.
        if (!maintenance_commands::waitUntilIdle(30000))
            qWarning("a background command is still running");
        window.reset();
        platform::setRunner(nullptr);
        resetPopupGlobals();
    }

    // Builds and shows the window and lets its first tick take the saved
    // cab (which closes the start-up overlay), as happens long before anyone
    // opens a pop-up; what the start-up ran is forgotten.
    MainWindow &open()
    {
        MainWindow &w = ShellFixture::open();
        tick();
        sandboxed.clearRecords();
        return w;
    }

    QAbstractButton *button(const char *name)
    {
        auto *b = window->findChild<QAbstractButton *>(QLatin1String(name));
        if (!b)
            qWarning("no button %s", name);
        return b;
    }

    // Types `digits` on the password pad, key by key.
    void type(const QString &digits)
    {
        for (const QChar c : digits) {
            const QByteArray name = "b_key" + QByteArray(1, char(c.toLatin1()));
            button(name.constData())->click();
        }
    }

    void padOk() { button("b_keyOK")->click(); }

    void shot(const QString &name)
    {
        const QByteArray folder = qgetenv("DDU_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(QString::fromLocal8Bit(folder));
        QCoreApplication::processEvents();
        window->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    platform::RecordingRunner sandboxed;
};
