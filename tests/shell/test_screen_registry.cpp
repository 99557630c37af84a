// The screen registry: what a screen family registers reaches the key
// navigation pass, the refresh tick and the pop-ups, and what nobody
// registered does nothing.

#include "shell_fixture.h"

#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

class TestScreenRegistry : public QObject {
    Q_OBJECT

private slots:
    void keyScreensKeepRowOrder();
    void focusResetsAndOpeners();
    void registeredPageJoinsTheTick();
};

void TestScreenRegistry::keyScreensKeepRowOrder()
{
    ScreenRegistry r;
    for (const auto &[row, name] : {std::pair{21, "b"}, {3, "a"}, {21, "c"}, {9, "d"}})
        r.addKeyScreen({row, QString::fromLatin1(name), {}, {}});
    QStringList order;
    for (const KeyScreen &s : r.keyScreens())
        order << s.name;
    // Lower rows first; one row keeps the order of registration.
    QCOMPARE(order, (QStringList{"a", "d", "b", "c"}));
}

void TestScreenRegistry::focusResetsAndOpeners()
{
    ScreenRegistry r;
    r.resetFocus(FocusReset::DduDisplayPage); // nothing registered: nothing happens
    QVERIFY(!r.openVcuPage(vcu_page::Node));
    int resets = 0, opened = 0;
    r.addFocusReset(FocusReset::DduDisplayPage, [&] { ++resets; });
    r.addVcuPageOpener(vcu_page::Node, [&] { ++opened; });
    r.resetFocus(FocusReset::DduDisplayPage);
    QVERIFY(r.openVcuPage(vcu_page::Node));
    QCOMPARE(resets, 1);
    QCOMPARE(opened, 1);
    QVERIFY(vcu_page::isPage(vcu_page::Unnumbered));
    QVERIFY(!vcu_page::isPage(20101)); // a fault message number
}

void TestScreenRegistry::registeredPageJoinsTheTick()
{
    ShellFixture f;
    MainWindow &w = f.open();
    ScreenRegistry &r = w.registry();

    // A maintenance page row: only the first visible row of the rule runs,
    // and its reply follows the area's.
    int shownRuns = 0, hiddenRuns = 0;
    r.addPageRefresh(PageRule::MaintenancePages, {f.ui().GMVBFreshness, [&] { ++hiddenRuns; }, 7, false});
    r.addPageRefresh(PageRule::MaintenancePages, {f.ui().Gmaint_ddudisp, [&] { ++shownRuns; }, 8, false});
    w.maintenance();
    w.navigation().we_are_in_home = 0;
    f.tick();
    QCOMPARE(shownRuns, 1);
    QCOMPARE(hiddenRuns, 0);
    QCOMPARE(DDU_Current_Screen_NO.load(), 8);

    // A page the vehicle asks for opens once through its registered opener.
    int opened = 0;
    r.addVcuPageOpener(vcu_page::Node, [&] { ++opened; });
    ProcessImage &img = guiImage();
    img.MVB_SET_SCREEN = 1;
    img.MVB_FAULT_SCREEN = vcu_page::Node;
    f.tick(2);
    QCOMPARE(opened, 1);
    QCOMPARE(MVB_FAULT_SCREEN_old, int(vcu_page::Node));
}

QTEST_MAIN(TestScreenRegistry)
#include "test_screen_registry.moc"
