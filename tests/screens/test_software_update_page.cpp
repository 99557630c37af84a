// The settings page's software update button on a started window: what the
// status label says for an installed update and for the refusals a
// maintainer meets, and that only this edition's program is replaced.

#include "shell/shell_fixture.h"

#include "platform/edition.h"
#include "platform/software_update.h"
#include "shell/maintenance_commands.h"
#include "support/update_stick.h"

#include <QLabel>

namespace stick = testsupport::updatestick;
namespace swupdate = platform::swupdate;

namespace {

enum class Stick { Signed, WronglySigned, OtherEditionOnly, Absent, NoKeyOnUnit };

} // namespace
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
        const QString other = edition::kVariant ? QStringLiteral("ZELK_DDU") : QStringLiteral("ZELK_DDU_58VQ");
        const QByteArray release = "\x7f" "ELF next release";
        const testsupport::UpdateKeys keys = testsupport::UpdateKeys::make();
        QVERIFY(stick::prepare(own, "running release"));
        if (stickState != Stick::NoKeyOnUnit)
            QVERIFY(stick::installKey(keys.publicKey));
        const QString name = stickState == Stick::OtherEditionOnly ? other : own;
        const QByteArray signature =
            stickState == Stick::WronglySigned ? testsupport::UpdateKeys::make().sign(release) : keys.sign(release);
        QVERIFY(stick::putOnStick(name, release, signature));
        if (stickState == Stick::Absent)
            QVERIFY(QFile::remove(platform::pendriveDevice()));
        f.runner->clearRecords();

        clickNamed(w, "swupdate_button");
        // A second press while the update runs starts nothing.
        QVERIFY(!f.ui().swupdate_button->isEnabled());
        clickNamed(w, "swupdate_button");

        QTRY_COMPARE_WITH_TIMEOUT(f.ui().pendrivestatus_label->text(), text, 20000);
        QVERIFY(f.ui().swupdate_button->isEnabled());
        QVERIFY(maintenance_commands::waitUntilIdle(10000));
        QCOMPARE(stick::readFile(swupdate::installedProgram(own)),
                 replaced ? release : QByteArray("running release"));
        QVERIFY(!QFileInfo::exists(swupdate::installedProgram(other)));
        if (stickState == Stick::Absent || stickState == Stick::NoKeyOnUnit)
            QVERIFY(f.runner->records().isEmpty());
        else
            QCOMPARE(f.runner->programs(), (QStringList{QStringLiteral("mount"), QStringLiteral("umount")}));
    }
};

QTEST_MAIN(TestSoftwareUpdatePage)
#include "test_software_update_page.moc"
