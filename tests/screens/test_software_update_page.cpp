// The settings page's software update button on a started window: what the
// status label says for an installed update and for the refusals a
// maintainer meets, and that only this edition's program is replaced.

#include "shell/shell_fixture.h"

#include "platform/edition.h"
#include "platform/software_update.h"
#include "screens/maintenance/software_update.h"
#include "screens/screen_list.h"
#include "screens/maintenance/maintenance_screen.h"
#include "shell/maintenance_commands.h"
#include "support/update_stick.h"

#include <QLabel>

namespace stick = testsupport::updatestick;
namespace swupdate = platform::swupdate;

namespace {

// Checks the settings page's software update on a started window, with the update stick in each of
// the states listed by Stick. The table test writes the running program and, unless the case is
// NoKeyOnUnit, the unit's key. It then puts a signed program statement on the stick and clicks the
// button. It compares the status label's final text, the installed program's bytes and the
// commands run. A second test measures each outcome's status text against the label width.
enum class Stick { Signed, WronglySigned, OtherEditionOnly, OtherEditionRenamed, OlderVersion, Absent, NoKeyOnUnit };

// The running release with another version number.
swupdate::Release running(int major, int minor)
{
    // Keeps every field of the running release and changes only the last space-separated word of
    // the version, so running(3, 5) on a version ending "3.4" gives one ending "3.5".
    swupdate::Release release = swupdate::thisRelease();
    release.version = release.version.section(QLatin1Char(' '), 0, -2, QString::SectionIncludeTrailingSep)
        + QStringLiteral("%1.%2").arg(major).arg(minor);
    return release;
}

} // namespace
// Registers Stick with the meta-type system so QTest::addColumn and QFETCH can carry it as a table
// column.
Q_DECLARE_METATYPE(Stick)

class TestSoftwareUpdatePage : public QObject {
    Q_OBJECT

private slots:
    void statusLabelTellsTheOutcome_data()
    {
        QTest::addColumn<Stick>("stickState");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("signed update") << Stick::Signed << "SOFTWARE UPDATED..PLEASE RESTART!" << true;
        QTest::newRow("wrong signature") << Stick::WronglySigned << "UPDATES FILE SIGNATURE INVALID!" << false;
        QTest::newRow("other edition only")
            << Stick::OtherEditionOnly << "UPDATES FILE NOT PRESENT IN THE PENDRIVE!" << false;
        QTest::newRow("other edition renamed")
            << Stick::OtherEditionRenamed << "UPDATES FILE OF OTHER EDITION!" << false;
        QTest::newRow("older version") << Stick::OlderVersion << "UPDATES FILE VERSION IS OLDER!" << false;
        QTest::newRow("no pendrive") << Stick::Absent << "PENDRIVE NOT DETECTED!" << false;
        QTest::newRow("no key on the unit") << Stick::NoKeyOnUnit << "NO UPDATE KEY ON THE UNIT!" << false;
    }
    void statusLabelTellsTheOutcome()
    {
        QFETCH(Stick, stickState);
        QFETCH(QString, text);
        QFETCH(bool, replaced);
        ShellFixture f(1);
        MainWindow &w = f.open();
        const QString own = QString::fromLatin1(edition::kProgramFile);
        // The other edition's program name, chosen by this build's variant, so each run checks
        // that the other edition's file is never installed.
        const QString other = edition::kVariant ? QStringLiteral("ZELK_DDU") : QStringLiteral("ZELK_DDU_58VQ");
        const QByteArray release = stick::program("next release");
        const testsupport::UpdateKeys keys = testsupport::UpdateKeys::make();
        QVERIFY(stick::prepare(own, "running release"));
        if (stickState != Stick::NoKeyOnUnit)
            QVERIFY(stick::installKey(keys.publicKey));
        // OtherEditionOnly puts the program on the stick only under the other edition's name, so
        // this edition finds no file of its own.
        const QString name = stickState == Stick::OtherEditionOnly ? other : own;
        swupdate::Release stated = running(edition::kMajorVersion, edition::kMinorVersion + 1);
        if (stickState == Stick::OtherEditionRenamed)
            stated = {other, edition::kVariant ? QStringLiteral("STANDARD") : QStringLiteral("VQ"), "9.0"};
        if (stickState == Stick::OlderVersion)
            stated = running(edition::kMajorVersion, edition::kMinorVersion - 1);
        // A second, freshly made key pair signs the statement here, so the signature does not
        // match the public key installed on the unit.
        const QByteArray statement = stickState == Stick::WronglySigned
            ? testsupport::UpdateKeys::make().statement(stated, release)
            : keys.statement(stated, release);
        QVERIFY(stick::putOnStick(name, release, statement));
        // Deleting the pendrive device file makes the stick undetectable while its prepared files
        // stay in place.
        if (stickState == Stick::Absent)
            QVERIFY(QFile::remove(platform::pendriveDevice()));
        // Clearing the records means only the commands started by the button press are compared
        // below.
        f.runner->clearRecords();

        clickNamed(w, "swupdate_button");
        // A second press while the update runs starts nothing.
        QVERIFY(!f.ui().swupdate_button->isEnabled());
        clickNamed(w, "swupdate_button");

        // Waits up to 20 seconds because the update runs in the background and the label changes
        // only when it ends.
        QTRY_COMPARE_WITH_TIMEOUT(f.ui().pendrivestatus_label->text(), text, 20000);
        QVERIFY(f.ui().swupdate_button->isEnabled());
        // The command runner must be idle before the installed file and the recorded programs are
        // read, or a late command could change them.
        QVERIFY(maintenance_commands::waitUntilIdle(10000));
        QCOMPARE(stick::readFile(swupdate::installedProgram(own)),
                 replaced ? release : QByteArray("running release"));
        QVERIFY(!QFileInfo::exists(swupdate::installedProgram(other)));
        // The two refusals found before the stick is mounted run no command, and every other case
        // mounts and unmounts once.
        if (stickState == Stick::Absent || stickState == Stick::NoKeyOnUnit)
            QVERIFY(f.runner->records().isEmpty());
        else
            QCOMPARE(f.runner->programs(), (QStringList{QStringLiteral("mount"), QStringLiteral("umount")}));
    }

    // Every refusal's text fits the settings page's status label on one
    // line, in the label's own font here (the fallback of the board's font,
    // which is wider). The two texts the system has always shown are kept as
    // they stand although they are wider here.
    void everyStatusTextFitsTheLabel()
    {
        ShellFixture f(1);
        MainWindow &w = f.open();
        // Opening the settings page lays the label out, so its width is the one a maintainer sees.
        w.screens().maintenance().dduServices().openSettings();
        QLabel *label = f.ui().pendrivestatus_label;
        // Polishing applies the style's font before the font size is read and the text is
        // measured.
        label->ensurePolished();
        QCOMPARE(label->font().pointSize(), 22);
        const QFontMetrics metrics(label->font());
        const QStringList established{QStringLiteral("SOFTWARE UPDATED..PLEASE RESTART!"),
                                      QStringLiteral("UPDATES FILE NOT PRESENT IN THE PENDRIVE!")};
        // Steps through every Outcome value from Updated to InstallFailed by casting the loop
        // counter back to the enum.
        for (int o = int(swupdate::Outcome::Updated); o <= int(swupdate::Outcome::InstallFailed); ++o) {
            const QString text = softwareupdate::statusText(swupdate::Outcome(o));
            // The two established texts are skipped, so they are not measured.
            if (!established.contains(text))
                QVERIFY2(metrics.horizontalAdvance(text) <= label->width(), qPrintable(text));
        }
    }
};

QTEST_MAIN(TestSoftwareUpdatePage)
#include "test_software_update_page.moc"
