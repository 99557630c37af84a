// The RIOM pages' openers and layout: page number and selector per opener,
// the module's header and card titles, the VCU entry opening RIOM 1A's I/O
// page, geometry that stays inside the page's area and does not move between
// modules, the version grid's cell mapping and that the whole grid shows
// without scrolling.

#include "riom_fixture.h"

#include "shell/row_window.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

namespace {

// Every widget's geometry in the central widget, by name.
QMap<QString, QRect> layoutOf(QWidget *page)
{
    QMap<QString, QRect> out;
    for (QWidget *w : page->findChildren<QWidget *>())
        out.insert(w->objectName(), w->geometry());
    return out;
}

} // namespace

// A RIOM display for the rows of a table, with a record of every button
// that a key pressed.
struct RiomRows : KeptRiomDisplay {
    RiomRows()
    {
        for (QAbstractButton *b : fx.window->findChildren<QAbstractButton *>())
            QObject::connect(b, &QAbstractButton::pressed, b, [this, b] { pressed << b->objectName(); });
    }

    void restore()
    {
        KeptRiomDisplay::restore();
        pressed.clear();
    }

    QStringList pressed;
};

class TestRiomPages : public QObject {
    Q_OBJECT

    // One display for all rows of a table test.
    RiomRows &rowDisplay()
    {
        return kept_.row([] { return std::make_unique<RiomRows>(); }, [](RiomRows &d) { d.restore(); });
    }

    RowWindow<RiomRows> kept_;

private slots:
    void init() { kept_.leaveOtherFunctions(); }
    // The test library frees a function's rows once its last row is done;
    // a worker thread of the kept window that logs meanwhile would read a
    // freed row name, so the workers stop after every row (the window's
    // tick starts them again).
    void cleanup() { stopWorkerThreads(); }
    void cleanupTestCase() { kept_.release(); }
    void openers_data();
    void openers();
    void vcuEntryOpensRiom1AIo();
    void ioLayoutSameForEveryModuleAndInsideItsArea();
    void ioHeadKeptOutsideIoSelector();
    void versionGridCellMapping_data();
    void versionGridCellMapping();
    void versionGridVisibleWithoutScrolling();
    void keyRingStartsAtOwnButton();
    void keysOnThePages_data();
    void keysOnThePages();
    void tickRefreshesTheOpenPageOnly();
};

void TestRiomPages::openers_data()
{
    QTest::addColumn<int>("select");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("screen");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("titles");
    const QStringList none;
    QTest::newRow("1A I/O") << 1 << "riom1aio" << 35 << "VCU RIOM 1A I/O"
                            << QStringList{"34-1A10", "34-1A11", "34-1A12", "34-1A13", "34-1A14"};
    QTest::newRow("2A I/O") << 2 << "riom2aio" << 36 << "VCU RIOM 2A I/O"
                            << QStringList{"34-2A10", "34-2A11", "34-2A12", "34-2A13", "34-2A14"};
    QTest::newRow("1B I/O") << 3 << "riom1bio" << 37 << "VCU RIOM 1B I/O"
                            << QStringList{"34-1A20", "34-1A21", "34-1A22", "34-1A23", "34-1A24"};
    QTest::newRow("2B I/O") << 4 << "riom2bio" << 38 << "VCU RIOM 2B I/O"
                            << QStringList{"34-2A20", "34-2A21", "34-2A22", "34-2A23", "34-2A24"};
    QTest::newRow("1A version") << 5 << "riom1ainfo" << 39 << "VCU 1 RIOM A VERSION INFORMATION" << none;
    QTest::newRow("1B version") << 6 << "riom1binfo" << 41 << "VCU 1 RIOM B VERSION INFORMATION" << none;
    QTest::newRow("2A version") << 7 << "riom2ainfo" << 40 << "VCU 2 RIOM A VERSION INFORMATION" << none;
    QTest::newRow("2B version") << 8 << "riom2binfo" << 42 << "VCU 2 RIOM B VERSION INFORMATION" << none;
}

void TestRiomPages::openers()
{
    QFETCH(int, select);
    QFETCH(QString, button);
    QFETCH(int, screen);
    QFETCH(QString, header);
    QFETCH(QStringList, titles);
    RiomFixture &fx = rowDisplay().fx;
    // Another page first: the opener hides it.
    fx.ui().Gmaint_ddudisp->show();
    fx.riom->open(select);
    QCOMPARE(QString::fromLatin1(riomPageTable()[select - 1].button), button);
    QCOMPARE(screen_id, screen);
    QCOMPARE(riom_io_select.load(), select);
    // The key cursor is painted on the page's own button, at position 0 of
    // its first level.
    QCOMPARE(fx.nav().Key_Enter_Pressed(), false);
    QCOMPARE(fx.nav().key_press_count, 0);
    QCOMPARE(fx.nav().key_menu_no, 1);
    QCOMPARE(fx.window->findChild<QAbstractButton *>(button)->styleSheet(), Key_submenu_select_border_Style);
    QVERIFY(!fx.ui().Gmaint_ddudisp->isVisible());
    for (QWidget *w : {fx.widget("Gmaint_vcumenu"), fx.widget("Gmaint_menu"), fx.widget("Gmaint_footer")})
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    // `vcu` selected: the key pass repaints the layout's selected look as
    // its own mark, with the menu row's maintenance entry.
    QCOMPARE(fx.ui().vcu->styleSheet(), Key_submenu_select_Style);
    QCOMPARE(fx.ui().maintenance->styleSheet(), key_menu_select_Style);
    if (select <= 4) {
        QVERIFY(fx.ui().Gmaint_riom_io->isVisible());
        QVERIFY(!fx.ui().Gmaint_riom_info->isVisible());
        QCOMPARE(fx.ui().riomio_header->text(), header);
        QLabel *const heads[5] = {fx.ui().ol1_header, fx.ui().ol2_header, fx.ui().ol3_header, fx.ui().ol4_header,
                                  fx.ui().ol5_header};
        for (int g = 0; g < 5; ++g)
            QCOMPARE(heads[g]->text(), titles[g]);
        QCOMPARE(fx.ui().sla_header->text(), QStringLiteral("Source A"));
        QCOMPARE(fx.ui().slb_header->text(), QStringLiteral("Source B"));
        QVERIFY(fx.ui().riom51_txt->isHidden());
        QVERIFY(fx.ui().riom52_txt->isHidden());
    } else {
        QVERIFY(fx.ui().Gmaint_riom_info->isVisible());
        QVERIFY(!fx.ui().Gmaint_riom_io->isVisible());
        QCOMPARE(fx.ui().RIOM_header->text(), header);
    }
}

void TestRiomPages::vcuEntryOpensRiom1AIo()
{
    // The maintenance menu's VCU entry and the VCU menu's first button open
    // the same page: both are RiomScreens::open(kVcuEntryPage).
    QCOMPARE(RiomScreens::kVcuEntryPage, 1);
    const RiomPageEntry &e = riomPageTable()[RiomScreens::kVcuEntryPage - 1];
    QCOMPARE(QLatin1String(e.button), QLatin1String("riom1aio"));
    QCOMPARE(e.screenId, 35);
}

void TestRiomPages::ioLayoutSameForEveryModuleAndInsideItsArea()
{
    RiomFixture fx;
    fx.riom->open(1);
    const QMap<QString, QRect> first = layoutOf(fx.ui().Gmaint_riom_io);
    QCOMPARE(first.size(), 200);
    // The page's own content stays left of the menus and above the footer.
    QWidget *central = fx.ui().centralWidget;
    for (QWidget *w : fx.ui().Gmaint_riom_io->findChildren<QWidget *>()) {
        if (w->isHidden())
            continue;
        const QRect r(w->mapTo(central, QPoint(0, 0)), w->size());
        QVERIFY2(r.right() < 785 && r.bottom() < 672 && r.left() >= 2 && r.top() >= 52,
                 qPrintable(w->objectName()));
    }
    QCOMPARE(fx.ui().Gmaint_riom_io->geometry(), QRect(2, 52, 1020, 714));
    QCOMPARE(fx.ui().Gmaint_vcumenu->geometry(), QRect(795, 52, 227, 456));
    QCOMPARE(fx.ui().riom2binfo->geometry(), QRect(5, 390, 217, 50));
    QCOMPARE(fx.ui().close->geometry(), QRect(5, 575, 217, 50));
    QCOMPARE(fx.ui().riomii48_status->geometry(), QRect(1, 265, 32, 25));
    QCOMPARE(fx.ui().riomi60_txt->geometry(), QRect(52, 250, 140, 30));
    for (int select : {2, 3, 4}) {
        fx.riom->open(select);
        QCOMPARE(layoutOf(fx.ui().Gmaint_riom_io), first);
    }
    // The version page in between does not bring back card 5's two labels.
    fx.riom->open(5);
    fx.riom->open(2);
    QVERIFY(fx.ui().riom51_txt->isHidden());
}

void TestRiomPages::ioHeadKeptOutsideIoSelector()
{
    RiomFixture fx;
    fx.riom->open(4);
    riom_io_select.store(5);
    fx.nav().key_press_count = 6;
    fx.nav().post(KeypadKey::Enter);
    fx.riom->layoutIoPage();
    QCOMPARE(fx.ui().riomio_header->text(), QStringLiteral("VCU RIOM 2B I/O"));
    QCOMPARE(fx.ui().ol5_header->text(), QStringLiteral("34-2A24"));
    // The rest still runs: key state reset, the page laid out.
    QCOMPARE(fx.nav().key_press_count, 0);
    QCOMPARE(fx.nav().Key_Enter_Pressed(), false);
    QCOMPARE(fx.ui().riomi60_txt->geometry(), QRect(52, 250, 140, 30));
}

void TestRiomPages::versionGridCellMapping_data()
{
    QTest::addColumn<int>("select");
    QTest::addColumn<int>("set");
    QTest::newRow("1A") << 5 << 1;
    QTest::newRow("1B") << 6 << 2;
    QTest::newRow("2A") << 7 << 3;
    QTest::newRow("2B") << 8 << 4;
}

void TestRiomPages::versionGridCellMapping()
{
    QFETCH(int, select);
    QFETCH(int, set);
    RiomFixture &fx = rowDisplay().fx;
    for (int n = 1; n <= 4; ++n)
        for (int i = 0; i < 32; ++i)
            fx.set(n).versions[i] = QStringLiteral("s%1 e%2 k%3").arg(n).arg(i % 8).arg(i / 8);
    fx.riom->open(select);
    QTableWidget *t = fx.ui().t_riominfo;
    QCOMPARE(t->rowCount(), 9);
    QCOMPARE(t->columnCount(), 5);
    const QStringList titles = {"RIOM Extension", "Firmware Application", "Default Parameters", "Saved Parameters",
                                "MVB D2000 Configuration"};
    for (int c = 0; c < 5; ++c)
        QCOMPARE(t->item(0, c)->text(), titles[c]);
    for (int r = 1; r <= 8; ++r) {
        QCOMPARE(t->item(r, 0)->text(), QString::number(r - 1));
        for (int c = 1; c <= 4; ++c)
            QCOMPARE(t->item(r, c)->text(), QStringLiteral("s%1 e%2 k%3").arg(set).arg(r - 1).arg(c - 1));
    }
    // A later refresh shows new texts; a selector of another kind changes nothing.
    fx.set(set).versions[31] = QStringLiteral("-");
    fx.riom->refreshVersionPage();
    QCOMPARE(t->item(8, 4)->text(), QStringLiteral("-"));
    fx.set(set).versions[31] = QStringLiteral("????");
    for (int other : {0, 1, 4, 9}) {
        riom_io_select.store(other);
        fx.riom->refreshVersionPage();
        QCOMPARE(t->item(8, 4)->text(), QStringLiteral("-"));
    }
}

void TestRiomPages::versionGridVisibleWithoutScrolling()
{
    RiomFixture fx;
    fx.riom->open(6);
    QTableWidget *t = fx.ui().t_riominfo;
    QCOMPARE(t->geometry(), QRect(20, 70, 750, 540));
    QVERIFY(!t->horizontalScrollBar()->isVisible());
    QVERIFY(!t->verticalScrollBar()->isVisible());
    const QRect view = t->viewport()->rect();
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 5; ++c)
            QVERIFY2(view.contains(t->visualItemRect(t->item(r, c))), qPrintable(QStringLiteral("%1,%2").arg(r).arg(c)));
    QCOMPARE(t->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(t->verticalScrollBar()->maximum(), 0);
}

void TestRiomPages::keyRingStartsAtOwnButton()
{
    RiomFixture fx;
    const QStringList ring = {"riom1aio", "riom1ainfo", "riom1bio", "riom1binfo", "riom2aio", "riom2ainfo",
                              "riom2bio", "riom2binfo", "system",     "vcu",      "close"};
    for (int select = 1; select <= 8; ++select) {
        fx.riom->open(select);
        const std::vector<KeySpot> spots = fx.riom->keyRing();
        QCOMPARE(int(spots.size()), 11);
        const int start = ring.indexOf(QLatin1String(riomPageTable()[select - 1].button));
        for (int i = 0; i < 11; ++i) {
            QCOMPARE(spots[i].button->objectName(), ring[(start + i) % 11]);
            const bool selected = i == 0 || ring[(start + i) % 11] == QLatin1String("vcu");
            QCOMPARE(*spots[i].highlight, selected ? Key_submenu_select_border_Style : Key_submenu_border_Style);
        }
        fx.riom->restoreKeyLooks();
        QCOMPARE(spots[0].button->styleSheet(), Key_submenu_select_Style);
        QCOMPARE(spots[1].button->styleSheet(),
                 spots[1].button == fx.ui().vcu ? Key_submenu_select_Style : Key_submenu_Style);
    }
}

void TestRiomPages::keysOnThePages_data()
{
    // Ring from the own button: riom1aio, riom1ainfo, riom1bio, riom1binfo,
    // riom2aio, riom2ainfo, riom2bio, riom2binfo, system, vcu, close; then
    // the menu row at 11 to 14. Looks: sub Key_submenu_Style, sel
    // Key_submenu_select_Style, +b their border forms; menu rows likewise.
    QTest::addColumn<int>("select");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("looks");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("opens on its own button") << 3 << "" << 0 << 1
        << "riom1bio=selb vcu=sel riom1aio=sub close=sub maintenance=msel home=menu" << "";
    QTest::newRow("down to vcu keeps its mark") << 3 << "D D D D D D D" << 7 << 1
        << "vcu=selb riom1bio=sel system=sub" << "";
    QTest::newRow("up wraps to the end of the ring") << 3 << "U" << 10 << 1 << "riom1ainfo=subb riom1bio=sel"
                                                     << "";
    QTest::newRow("down wraps to the own button") << 8 << "U D" << 0 << 1 << "riom2binfo=selb" << "";
    QTest::newRow("return to the menu row") << 1 << "D R" << 11 << 2
        << "home=menub riom1aio=sel riom1ainfo=sub maintenance=msel" << "";
    QTest::newRow("menu row up wraps to maintenance") << 5 << "R U" << 14 << 2 << "maintenance=mselb home=menu"
                                                      << "";
    QTest::newRow("menu row down wraps") << 5 << "R U D" << 11 << 2 << "home=menub" << "";
    QTest::newRow("enter opens another module") << 6 << "D E" << 1 << 1 << "riom2aio=subb" << "riom2aio";
    QTest::newRow("enter on the menu row") << 2 << "R D E" << 12 << 2 << "process=menub" << "process";
}

void TestRiomPages::keysOnThePages()
{
    QFETCH(int, select);
    QFETCH(QString, keys);
    QFETCH(int, cursor);
    QFETCH(int, level);
    QFETCH(QString, looks);
    QFETCH(QString, pressed);
    RiomRows &display = rowDisplay();
    RiomFixture &fx = display.fx;
    const QStringList &pressedNames = display.pressed;
    fx.riom->open(select);
    for (const QString &pass : keys.split(' ', Qt::SkipEmptyParts)) {
        for (QChar k : pass) {
            fx.nav().post(k == 'U'   ? KeypadKey::Up
                          : k == 'D' ? KeypadKey::Down
                          : k == 'E' ? KeypadKey::Enter
                                     : KeypadKey::Return);
        }
        fx.window->Key_Pressed_Function();
    }
    QCOMPARE(fx.nav().key_press_count, cursor);
    QCOMPARE(fx.nav().key_menu_no, level);
    const QHash<QString, const QString *> styles = {
        {"sub", &Key_submenu_Style},  {"subb", &Key_submenu_border_Style},     {"sel", &Key_submenu_select_Style},
        {"selb", &Key_submenu_select_border_Style}, {"menu", &Key_menu_Style}, {"menub", &Key_menu_border_Style},
        {"msel", &key_menu_select_Style},           {"mselb", &key_menu_border_select_Style},
    };
    for (const QString &item : looks.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split('=');
        auto *b = fx.window->findChild<QAbstractButton *>(parts[0]);
        QVERIFY2(b && styles.contains(parts[1]), qPrintable(item));
        QVERIFY2(b->styleSheet() == *styles[parts[1]], qPrintable(item));
    }
    QCOMPARE(pressedNames.join(' '), pressed);
    if (pressed == QLatin1String("riom2aio")) {
        // The press runs the button's own slot: RIOM 2A's I/O page opens.
        QTRY_COMPARE(riom_io_select.load(), 2);
        QCOMPARE(screen_id, 36);
        QVERIFY(fx.ui().Gmaint_riom_io->isVisible());
        QCOMPARE(fx.ui().riom2aio->styleSheet(), Key_submenu_select_border_Style);
    }
}

void TestRiomPages::tickRefreshesTheOpenPageOnly()
{
    // The tick's maintenance rule refreshes the open page from the image;
    // the other page's widgets keep what they show.
    RiomFixture fx;
    // As the bus thread hands them over: the tick takes the image first.
    const auto post = [](int set, int version, const char *versionText, int analog, const char *analogText) {
        postImageEdit([=](ProcessImage &image) {
            riom::setOf(image, set).versions[version] = QLatin1String(versionText);
            riom::setOf(image, set).analog[analog] = QLatin1String(analogText);
            riom::setOf(image, set).lamps[riom::commLamp(5)] = 1;
        });
    };
    fx.riom->open(7);
    post(3, 0, "9.8.7", 1, "12.5");
    fx.tick();
    QCOMPARE(fx.ui().t_riominfo->item(1, 1)->text(), QStringLiteral("9.8.7"));
    fx.riom->open(3);
    post(3, 0, "1.1.1", 1, "13.5");
    fx.tick();
    QCOMPARE(fx.ui().riom58_txt->text(), QStringLiteral("13.5 V"));
    QCOMPARE(fx.ui().t_riominfo->item(1, 1)->text(), QStringLiteral("9.8.7"));
}

QTEST_MAIN(TestRiomPages)
#include "test_riom_pages.moc"
