// The key navigation on the real window: tables of screen, cursor and keys
// against the cursor, level, looks and pressed control that must follow,
// in both cab roles; controls that are hidden or disabled are never
// pressed; a page with levels and the role rule built from the same parts a
// later page uses; the home page's on-screen keys.

#include "shell_fixture.h"
#include "widget_snapshot.h"

#include "shell/key_navigation.h"

#include <QGroupBox>
#include <QPushButton>

namespace {

enum class Screen { Home, CabPopup, PasswordPad, SubsystemList, DduDisplay };

const QHash<QString, const QString *> &styleNames()
{
    static const QHash<QString, const QString *> names = {
        {"menu", &Key_menu_Style},
        {"menu_border", &Key_menu_border_Style},
        {"menu_select", &key_menu_select_Style},
        {"menu_border_select", &key_menu_border_select_Style},
        {"sub", &Key_submenu_Style},
        {"sub_border", &Key_submenu_border_Style},
        {"sub_select", &Key_submenu_select_Style},
        {"sub_select_border", &Key_submenu_select_border_Style},
        {"pad", &Password_Button_Style},
        {"pad_border", &Password_Button_Style_Border},
    };
    return names;
}

// The window and a record of every button pressed by a key.
struct Nav {
    explicit Nav(int cab)
        : f(cab), cab(cab)
    {
        w = &f.open();
        for (QAbstractButton *button : w->findChildren<QAbstractButton *>()) {
            QObject::connect(button, &QAbstractButton::pressed, button,
                             [this, button] { pressed << button->objectName(); });
        }
        widgets.take(*w);
        for (int *value : keyValues())
            startValues << *value;
        for (std::atomic<int> *value : keyEvents())
            startEvents << value->load();
    }

    // The window's key cursor and waiting keys.
    Navigation &state() { return w->navigation(); }

    // What the navigation reads and writes besides the widgets and the
    // waiting keys (none wait at the start).
    QList<int *> keyValues()
    {
        Navigation &n = state();
        return {&screen_id,         &old_screen_id,   &n.key_press_count, &n.key_menu_no,
                &n.home_screen_key_select, &n.we_are_in_home, &key_pressure_max};
    }
    static QList<std::atomic<int> *> keyEvents()
    {
        return {&MVB_DDU_Simulation, &DDU_Select, &DDU_Key_Home, &DDU_Key_Enter,
                &DDU_Key_UP, &DDU_Key_Down, &DDU_Key_Clear};
    }

    // Brings the window back to how it stood when opened, for the next row
    // of a table: the last animated click released first (its slot would
    // otherwise run in the next row), then the widgets' looks and the
    // navigation's values.
    bool backToStart()
    {
        if (!QTest::qWaitFor([this] { return animatedclicks::allReleased(*w); }, testsupport::scaledMs(30000)))
            return false;
        widgets.restore();
        const QList<int *> values = keyValues();
        for (int i = 0; i < values.size(); ++i)
            *values[i] = startValues[i];
        state().Rest_Key_Pressed();
        const QList<std::atomic<int> *> events = keyEvents();
        for (int i = 0; i < events.size(); ++i)
            events[i]->store(startEvents[i]);
        password_text.clear();
        pressed.clear();
        return true;
    }

    Ui_MainWindow &ui() { return *w->form(); }

    QAbstractButton *button(const QString &name)
    {
        auto *b = w->findChild<QAbstractButton *>(name);
        if (!b)
            qWarning("no button %s", qPrintable(name));
        return b;
    }

    // Brings `screen` up as its opener does, with the opener's cursor.
    void open(Screen screen)
    {
        switch (screen) {
        case Screen::Home:
            ui().home->click();
            break;
        case Screen::CabPopup:
            break; // shown at start-up without a saved cab
        case Screen::PasswordPad:
            w->grpbox_setvisible();
            state().we_are_in_home = 0;
            ui().Gpassword_blur->show();
            ui().Gpassword->show();
            ui().Gpassword->raise();
            state().key_press_count = 0;
            w->Key_Pressed_Function();
            break;
        case Screen::SubsystemList:
            w->grpbox_setvisible();
            state().we_are_in_home = 0;
            ui().Gsub_system->show();
            ui().t_browseloco->show();
            for (QWidget *b : {ui().subsys_back, ui().subsys_top, ui().subsys_up, ui().subsys_down,
                               ui().subsys_bottom})
                b->show();
            state().key_press_count = 0;
            w->Key_Pressed_Function();
            break;
        case Screen::DduDisplay:
            // As the maintenance access does once the code is accepted.
            state().we_are_in_home = 0;
            w->maintenance();
            break;
        }
        pressed.clear();
    }

    // Runs one navigation pass per space-separated group of keys: U up,
    // D down, E enter, R return, H home, A auto, B brightness down.
    void keys(const QString &sequence)
    {
        for (const QString &pass : sequence.split(' ', Qt::SkipEmptyParts)) {
            for (QChar k : pass) {
                switch (k.toLatin1()) {
                case 'U': state().post(KeypadKey::Up); break;
                case 'D': state().post(KeypadKey::Down); break;
                case 'E': state().post(KeypadKey::Enter); break;
                case 'R': state().post(KeypadKey::Return); break;
                case 'H': state().post(KeypadKey::Home); break;
                case 'A': state().post(KeypadKey::Auto); break;
                case 'B': state().post(KeypadKey::BrightnessDown); break;
                default: QFAIL("unknown key");
                }
            }
            w->Key_Pressed_Function();
        }
    }

    // "name=style ..." against the buttons' looks.
    void checkLooks(const QString &looks)
    {
        for (const QString &item : looks.split(' ', Qt::SkipEmptyParts)) {
            const QStringList parts = item.split('=');
            QCOMPARE(parts.size(), 2);
            QAbstractButton *b = button(parts[0]);
            QVERIFY2(b, qPrintable(parts[0]));
            const QString *style = styleNames().value(parts[1]);
            QVERIFY2(style, qPrintable(parts[1]));
            QVERIFY2(b->styleSheet() == *style,
                     qPrintable(QStringLiteral("%1 is not in the look %2").arg(parts[0], parts[1])));
        }
    }

    ShellFixture f;
    const int cab;
    MainWindow *w = nullptr;
    QStringList pressed;
    WidgetSnapshot widgets;
    QList<int> startValues;
    QList<int> startEvents;
};

struct NavCase {
    const char *name;
    Screen screen;
    const char *keys;
    int cursor;
    int level;         // -1: not checked
    const char *looks; // "name=style ..."
    const char *pressed;
};

// Positions: home row 0 home .. 3 maintenance; password pad 1 b_key1 ..
// 10 b_key0, 11 b_keyC, 12 b_keyOK; subsystem list 0-4 own buttons, 5-8
// menu row; DDU display 0-3 own buttons, 4-11 maintenance menu from
// ddudisplay, 12-15 menu row.
const NavCase kCases[] = {
    {"home: opens on home", Screen::Home, "", 0, -1, "home=menu_border_select process=menu", ""},
    {"home: down to process", Screen::Home, "D", 1, -1, "process=menu_border home=menu_select diagnosis=menu", ""},
    {"home: down wraps", Screen::Home, "D D D D", 0, -1, "home=menu_border_select maintenance=menu", ""},
    {"home: up wraps", Screen::Home, "U", 3, -1, "maintenance=menu_border home=menu_select", ""},
    {"home: down wins over up", Screen::Home, "UD", 1, -1, "process=menu_border", ""},
    {"home: enter presses", Screen::Home, "D D E", 2, -1, "diagnosis=menu_border", "diagnosis"},
    {"home: return does nothing", Screen::Home, "D R", 1, -1, "process=menu_border", ""},
    {"home: auto only repaints", Screen::Home, "D A B", 1, -1, "process=menu_border home=menu_select", ""},

    {"pad: opens without a highlight", Screen::PasswordPad, "", 0, -1, "b_key1=pad b_keyOK=pad", ""},
    {"pad: down from rest", Screen::PasswordPad, "D", 1, -1, "b_key1=pad_border b_key2=pad", ""},
    {"pad: up from rest", Screen::PasswordPad, "U", 12, -1, "b_keyOK=pad_border", ""},
    {"pad: up from b_key1", Screen::PasswordPad, "D U", 12, -1, "b_keyOK=pad_border b_key1=pad", ""},
    {"pad: down from b_keyOK", Screen::PasswordPad, "U D", 1, -1, "b_key1=pad_border b_keyOK=pad", ""},
    {"pad: digit pressed, cursor back to rest", Screen::PasswordPad, "D D D E", 0, -1, "b_key3=pad_border", "b_key3"},
    {"pad: after a digit down is b_key1", Screen::PasswordPad, "D E D", 1, -1, "b_key1=pad_border", "b_key1"},
    {"pad: after a digit up is b_keyOK", Screen::PasswordPad, "D E U", 12, -1, "b_keyOK=pad_border", "b_key1"},
    {"pad: C pressed plain, cursor stays", Screen::PasswordPad, "U U E", 11, -1, "b_keyC=pad b_keyOK=pad", "b_keyC"},
    {"pad: return closes", Screen::PasswordPad, "R", 0, -1, "", "pwd_close_button"},

    {"subsystem: opens on back", Screen::SubsystemList, "", 0, 1, "subsys_back=sub_border home=menu_select", ""},
    {"subsystem: enter on up", Screen::SubsystemList, "D D E", 2, 1, "subsys_up=sub_border subsys_back=sub", "subsys_up"},
    {"subsystem: up wraps in level 1", Screen::SubsystemList, "U", 4, 1, "subsys_bottom=sub_border", ""},
    {"subsystem: return to home", Screen::SubsystemList, "D R", 5, 2, "home=menu_border_select subsys_top=sub", ""},
    {"subsystem: menu row down", Screen::SubsystemList, "R D", 6, 2, "process=menu_border home=menu", ""},
    {"subsystem: menu row wraps", Screen::SubsystemList, "R U", 8, 2, "maintenance=menu_border", ""},
    {"subsystem: return again stays", Screen::SubsystemList, "R D R", 5, 2, "home=menu_border_select", ""},
    {"subsystem: enter on the menu row", Screen::SubsystemList, "R D E", 6, 2, "", "process"},

    {"ddu display: opens on restart", Screen::DduDisplay, "", 0, 1,
     "restart_button=sub_select_border exit_app=sub_select maintenance=menu_select ddudisplay=sub_select "
     "system=sub_select mvbtelegram=sub",
     ""},
    {"ddu display: up wraps in level 1", Screen::DduDisplay, "U", 3, 1, "off_button=sub_select_border", ""},
    {"ddu display: enter on on_button", Screen::DduDisplay, "D D E", 2, 1, "on_button=sub_select_border", "on_button"},
    {"ddu display: return to own entry", Screen::DduDisplay, "R", 4, 2, "ddudisplay=sub_select_border restart_button=sub_select", ""},
    {"ddu display: sub-menu down", Screen::DduDisplay, "R D", 5, 2, "mvbtelegram=sub_border ddudisplay=sub_select", ""},
    {"ddu display: system keeps its mark", Screen::DduDisplay, "R D D D D", 8, 2, "system=sub_select_border", ""},
    {"ddu display: sub-menu wraps", Screen::DduDisplay, "R U", 11, 2, "ddulogging=sub_border", ""},
    {"ddu display: second return to home", Screen::DduDisplay, "R R", 12, 3, "home=menu_border maintenance=menu_select", ""},
    {"ddu display: menu row up", Screen::DduDisplay, "R R U", 15, 3, "maintenance=menu_border_select", ""},
    {"ddu display: third return stays", Screen::DduDisplay, "R R D R", 13, 3, "process=menu_border", ""},
    {"ddu display: enter in the sub-menu", Screen::DduDisplay, "R D E", 5, 2, "", "mvbtelegram"},
};

struct TestPage;

} // namespace

// A table's rows share one window per cab role (a window takes long to
// start); each row after the first brings it back to its start first.
class TestKeyNavigation : public QObject {
    Q_OBJECT

public:
    ~TestKeyNavigation() override;

private slots:
    void init();
    void cleanup();
    void cleanupTestCase() { dropShared(); }
    void pages_data();
    void pages();
    void cabPopup_data();
    void cabPopup();
    void hiddenOrDisabledControlIsNeverPressed_data();
    void hiddenOrDisabledControlIsNeverPressed();
    void homeKeyFromAnyScreen();
    void faultPopupKeysGoToTheVehicle();
    void levelPageWithRoleRule_data();
    void levelPageWithRoleRule();
    void levelPageEnterOnOwnEntryPressesNothing();
    void onScreenKeys();

private:
    // The shared window of the running table for `cab`, opened or brought
    // back to its start.
    Nav &reusedNav(int cab);
    // The test page on the shared window, opened as a page opens.
    TestPage &reusedPage(Nav &nav);
    void dropShared();

    std::unique_ptr<Nav> shared_;
    std::unique_ptr<TestPage> page_;
    QByteArray sharedFunction_;
};

void TestKeyNavigation::pages_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("cab");
    for (int cab : {1, 2}) {
        for (int i = 0; i < int(std::size(kCases)); ++i)
            QTest::newRow(qPrintable(QStringLiteral("DDU%1 %2").arg(cab).arg(kCases[i].name))) << i << cab;
    }
}

void TestKeyNavigation::pages()
{
    QFETCH(int, row);
    QFETCH(int, cab);
    const NavCase &c = kCases[row];
    Nav &nav = reusedNav(cab);
    QCOMPARE(DDU_Select.load(), cab == 1 ? 3 : 4);
    nav.open(c.screen);
    nav.keys(QLatin1String(c.keys));
    QCOMPARE(nav.state().key_press_count, c.cursor);
    if (c.level >= 0)
        QCOMPARE(nav.state().key_menu_no, c.level);
    nav.checkLooks(QLatin1String(c.looks));
    QCOMPARE(nav.pressed.join(' '), QLatin1String(c.pressed));
    // The keys never outlive a pass.
    const Navigation &n = nav.state();
    QCOMPARE(int(n.Key_UP_Pressed()) + int(n.Key_Down_Pressed()) + int(n.Key_Enter_Pressed())
                 + int(n.Key_Retrun_Pressed()) + int(n.Key_Auto_Pressed()),
             0);
}

void TestKeyNavigation::cabPopup_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("looks");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("opens on Cab1A") << "" << 0 << "Cab1A=menu_border" << "";
    QTest::newRow("down") << "D" << 1 << "Cab2A=menu_border Cab1A=menu" << "";
    QTest::newRow("up wraps") << "U" << 3 << "Cab2B=menu_border" << "";
    QTest::newRow("return does nothing") << "D R" << 1 << "Cab2A=menu_border" << "";
    QTest::newRow("enter presses") << "D D E" << 2 << "Cab1B=menu_border" << "Cab1B";
}

void TestKeyNavigation::cabPopup()
{
    QFETCH(QString, keys);
    QFETCH(int, cursor);
    QFETCH(QString, looks);
    QFETCH(QString, pressed);
    Nav &nav = reusedNav(0);
    QVERIFY(nav.ui().Gselectedcab_active->isVisible());
    nav.pressed.clear();
    nav.keys(keys);
    QCOMPARE(nav.state().key_press_count, cursor);
    nav.checkLooks(looks);
    QCOMPARE(nav.pressed.join(' '), pressed);
    if (!pressed.isEmpty()) {
        // The press runs the button's own slot: the pop-up's cab choice.
        QTRY_VERIFY(!nav.ui().Gselectedcab_active->isVisible());
        QCOMPARE(DDU_Select.load(), 3);
    }
}

void TestKeyNavigation::hiddenOrDisabledControlIsNeverPressed_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("cab");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("hide"); // else disabled
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("cursor");
    for (int cab : {1, 2}) {
        const QString role = QStringLiteral("DDU%1 ").arg(cab);
        QTest::newRow(qPrintable(role + "hidden exit_app")) << int(Screen::DduDisplay) << cab << "exit_app" << true
                                                            << "D E" << 1;
        QTest::newRow(qPrintable(role + "disabled restart_button"))
            << int(Screen::DduDisplay) << cab << "restart_button" << false << "E" << 0;
        QTest::newRow(qPrintable(role + "hidden maintenance menu entry"))
            << int(Screen::DduDisplay) << cab << "mvbvariables" << true << "R D D D E" << 7;
        QTest::newRow(qPrintable(role + "disabled menu row entry"))
            << int(Screen::Home) << cab << "maintenance" << false << "U E" << 3;
        QTest::newRow(qPrintable(role + "hidden pad key")) << int(Screen::PasswordPad) << cab << "b_key5" << true
                                                           << "D D D D D E" << 5;
        QTest::newRow(qPrintable(role + "hidden pad close button"))
            << int(Screen::PasswordPad) << cab << "pwd_close_button" << true << "R" << 0;
        QTest::newRow(qPrintable(role + "hidden subsystem button"))
            << int(Screen::SubsystemList) << cab << "subsys_down" << true << "D D D E" << 3;
    }
    QTest::newRow("hidden cab button") << int(Screen::CabPopup) << 0 << "Cab2A" << true << "D E" << 1;
}

void TestKeyNavigation::hiddenOrDisabledControlIsNeverPressed()
{
    QFETCH(int, screen);
    QFETCH(int, cab);
    QFETCH(QString, control);
    QFETCH(bool, hide);
    QFETCH(QString, keys);
    QFETCH(int, cursor);
    Nav &nav = reusedNav(cab);
    nav.open(Screen(screen));
    QAbstractButton *b = nav.button(control);
    QVERIFY(b);
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    if (hide)
        b->hide();
    else
        b->setEnabled(false);
    nav.keys(keys);
    QCOMPARE(nav.state().key_press_count, cursor);
    QVERIFY2(nav.pressed.isEmpty(), qPrintable(nav.pressed.join(' ')));
    QTRY_VERIFY(animatedclicks::allReleased(*nav.w));
    QCOMPARE(clicked.count(), 0);
}

void TestKeyNavigation::homeKeyFromAnyScreen()
{
    for (Screen screen : {Screen::PasswordPad, Screen::SubsystemList, Screen::DduDisplay}) {
        Nav nav(1);
        nav.open(screen);
        DDU_Key_Home.store(0);
        nav.keys("D");
        nav.keys("H");
        QCOMPARE(DDU_Key_Home.load(), 1);
        QCOMPARE(screen_id, 1);
        QCOMPARE(nav.state().we_are_in_home, 1);
        QCOMPARE(nav.state().key_press_count, 0);
        for (QWidget *box : {static_cast<QWidget *>(nav.ui().Gpassword), static_cast<QWidget *>(nav.ui().Gsub_system),
                             static_cast<QWidget *>(nav.ui().Gmaint_ddudisp), static_cast<QWidget *>(nav.ui().Gmaint_menu)})
            QVERIFY(!box->isVisible());
        nav.checkLooks("home=menu_border_select process=menu maintenance=menu");
        // The next key acts on the home row.
        nav.keys("D");
        nav.checkLooks("process=menu_border");
    }
}

void TestKeyNavigation::faultPopupKeysGoToTheVehicle()
{
    const struct {
        const char *keys;
        std::atomic<int> *event;
        bool goesHome;
    } table[] = {
        {"E", &DDU_Key_Enter, false},
        {"U", &DDU_Key_UP, false},
        {"D", &DDU_Key_Down, false},
        {"R", &DDU_Key_Home, true},
        {"ED", &DDU_Key_Enter, false}, // first match: Enter before Down
    };
    for (bool demo : {false, true}) {
        for (const auto &row : table) {
            Nav nav(2);
            nav.w->grpbox_setvisible();
            nav.state().we_are_in_home = 0;
            nav.ui().Gfault->show();
            MVB_DDU_Simulation.store(demo ? 1 : 0);
            for (auto *e : {&DDU_Key_Enter, &DDU_Key_UP, &DDU_Key_Down, &DDU_Key_Home})
                e->store(0);
            nav.state().key_press_count = 7;
            nav.keys(QLatin1String(row.keys));
            QCOMPARE(row.event->load(), 1);
            int events = DDU_Key_Enter.load() + DDU_Key_UP.load() + DDU_Key_Down.load() + DDU_Key_Home.load();
            QCOMPARE(events, 1);
            QVERIFY(nav.pressed.isEmpty());
            QCOMPARE(nav.ui().Gfault->isVisible(), !row.goesHome);
            QCOMPARE(nav.state().key_press_count, row.goesHome ? 0 : 7);
            const ProcessImage &image = guiImage();
            if (demo && row.event == &DDU_Key_Enter) {
                QCOMPARE(image.MVB_SET_SCREEN, 1);
                QCOMPARE(image.MVB_FAULT_SCREEN, 20101);
            } else {
                QCOMPARE(image.MVB_FAULT_SCREEN, 0);
            }
            QCOMPARE(image.MVB_INFO_CLEAR, demo && row.event == &DDU_Key_UP ? 1 : 0);
            QCOMPARE(image.MVB_INFO1, demo && row.event == &DDU_Key_Down ? 1 : 0);
        }
    }
}

namespace {

// A page with three levels built as a later page builds its ring: two own
// controls, a sub-menu of three entries (the first is the page's own and is
// not pressed) and the menu row.
struct TestPage {
    explicit TestPage(Nav &nav)
    {
        Ui_MainWindow &ui = nav.ui();
        // A box of its own, tried before every page: the real pages
        // register their rings on the form's boxes.
        box = new QGroupBox(ui.centralWidget);
        box->setGeometry(2, 52, 780, 527);
        for (const char *name : {"tp_one", "tp_two", "tp_own", "tp_next", "tp_last"}) {
            auto *b = new QPushButton(QLatin1String(name), box);
            b->setObjectName(QLatin1String(name));
            QObject::connect(b, &QAbstractButton::pressed, b, [&nav, b] { nav.pressed << b->objectName(); });
            buttons << b;
        }
        KeyLevelPage page;
        page.roleRule = true;
        page.levels = {
            {{buttons[0], &Key_submenu_border_Style}, {buttons[1], &Key_submenu_border_Style}},
            keynav::subMenuRing({buttons[3], buttons[4], buttons[2]}, buttons[2], {}, Key_submenu_select_border_Style,
                                Key_submenu_border_Style),
            {{ui.home, &Key_menu_border_Style},
             {ui.process, &key_menu_border_select_Style},
             {ui.diagnosis, &Key_menu_border_Style},
             {ui.maintenance, &Key_menu_border_Style}},
        };
        page.levels[1][0].press = false;
        page.restoreLooks = [this, &ui] {
            for (QPushButton *b : std::as_const(buttons))
                b->setStyleSheet(Key_submenu_Style);
            nav_restore(ui);
        };
        page.onLevel = [this](int level) { levels << level; };
        nav.w->addKeyScreen(keynav::levelPageScreen(nav.state(), 0, "test page", box, std::move(page)));
        open(nav);
    }

    // Shows the page with the cursor at its start, as its opener does.
    void open(Nav &nav)
    {
        nav.w->grpbox_setvisible();
        nav.state().we_are_in_home = 0;
        box->show();
        for (QPushButton *b : std::as_const(buttons))
            b->show();
        nav.state().key_press_count = 0;
        nav.state().key_menu_no = 3; // left over from another page
        levels.clear();
        nav.w->Key_Pressed_Function();
        nav.pressed.clear();
    }
    static void nav_restore(Ui_MainWindow &ui)
    {
        for (QWidget *b : {ui.home, ui.process, ui.diagnosis, ui.maintenance})
            b->setStyleSheet(Key_menu_Style);
    }

    QWidget *box = nullptr;
    QList<QPushButton *> buttons;
    QList<int> levels;
};

} // namespace

TestKeyNavigation::~TestKeyNavigation() = default;

void TestKeyNavigation::init()
{
    if (sharedFunction_ != QTest::currentTestFunction())
        dropShared();
}

void TestKeyNavigation::cleanup()
{
    // The test library frees a function's rows once its last row is done,
    // before the next function's init(); a worker thread of the kept window
    // that logs meanwhile would read a freed row name. So the workers stop
    // after every row (the window's tick starts them again, as in the
    // program).
    stopWorkerThreads();
    // A failed row may have left anything behind.
    if (QTest::currentTestFailed())
        dropShared();
}

void TestKeyNavigation::dropShared()
{
    page_.reset();
    shared_.reset();
    sharedFunction_.clear();
}

Nav &TestKeyNavigation::reusedNav(int cab)
{
    if (shared_ && shared_->cab == cab && shared_->backToStart())
        return *shared_;
    dropShared();
    shared_ = std::make_unique<Nav>(cab);
    sharedFunction_ = QTest::currentTestFunction();
    return *shared_;
}

TestPage &TestKeyNavigation::reusedPage(Nav &nav)
{
    if (page_)
        page_->open(nav);
    else
        page_ = std::make_unique<TestPage>(nav);
    return *page_;
}

void TestKeyNavigation::levelPageWithRoleRule_data()
{
    QTest::addColumn<int>("cab");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("looks");
    QTest::addColumn<QString>("pressed");
    // Positions: 0 tp_one, 1 tp_two, 2 tp_own, 3 tp_next, 4 tp_last, 5-8 the menu row.
    QTest::newRow("DDU1 opens on its own controls") << 1 << "" << 0 << 1 << "tp_one=sub_border tp_own=sub" << "";
    QTest::newRow("DDU1 presses its own control") << 1 << "D E" << 1 << 1 << "tp_two=sub_border" << "tp_two";
    QTest::newRow("DDU1 down wraps in level 1") << 1 << "D D" << 0 << 1 << "tp_one=sub_border" << "";
    QTest::newRow("DDU1 return to the own entry") << 1 << "R" << 2 << 2 << "tp_own=sub_select_border" << "";
    QTest::newRow("DDU1 second return to home") << 1 << "R R" << 5 << 3 << "home=menu_border" << "";
    QTest::newRow("DDU1 third return stays") << 1 << "R R D R" << 6 << 3 << "process=menu_border_select" << "";
    QTest::newRow("DDU2 opens on the own entry") << 2 << "" << 2 << 2 << "tp_own=sub_select_border tp_one=sub" << "";
    QTest::newRow("DDU2 sub-menu wraps") << 2 << "U" << 4 << 2 << "tp_last=sub_border" << "";
    QTest::newRow("DDU2 down from the last entry wraps") << 2 << "U D" << 2 << 2 << "tp_own=sub_select_border" << "";
    QTest::newRow("DDU2 cannot reach its own controls") << 2 << "U U U E" << 2 << 2 << "tp_one=sub" << "";
    QTest::newRow("DDU2 presses a sub-menu entry") << 2 << "D E" << 3 << 2 << "tp_next=sub_border" << "tp_next";
    QTest::newRow("DDU2 return to home") << 2 << "R" << 5 << 3 << "home=menu_border" << "";
}

void TestKeyNavigation::levelPageWithRoleRule()
{
    QFETCH(int, cab);
    QFETCH(QString, keys);
    QFETCH(int, cursor);
    QFETCH(int, level);
    QFETCH(QString, looks);
    QFETCH(QString, pressed);
    Nav &nav = reusedNav(cab);
    TestPage &page = reusedPage(nav);
    nav.keys(keys);
    QCOMPARE(nav.state().key_press_count, cursor);
    QCOMPARE(nav.state().key_menu_no, level);
    QCOMPARE(page.levels.last(), level);
    nav.checkLooks(looks);
    QCOMPARE(nav.pressed.join(' '), pressed);
}

void TestKeyNavigation::levelPageEnterOnOwnEntryPressesNothing()
{
    Nav nav(1);
    TestPage page(nav);
    nav.keys("R E");
    QCOMPARE(nav.state().key_press_count, 2);
    QCOMPARE(nav.state().key_menu_no, 2);
    QVERIFY(nav.pressed.isEmpty());
    // A hidden own control of level 1 is highlighted but not pressed.
    nav.keys("H");
    nav.state().we_are_in_home = 0;
    page.box->show();
    nav.state().key_press_count = 0;
    nav.w->Key_Pressed_Function();
    page.buttons[1]->hide();
    nav.keys("D E");
    QCOMPARE(nav.state().key_press_count, 1);
    QVERIFY(nav.pressed.isEmpty());
}

void TestKeyNavigation::onScreenKeys()
{
    Nav nav(1);
    Ui_MainWindow &ui = nav.ui();

    // enter, clear, up and down send their key events; in the demonstration
    // mode they also stand in for the vehicle's screen requests.
    MVB_DDU_Simulation.store(1);
    ui.enter->click();
    QCOMPARE(DDU_Key_Enter.load(), 1);
    QCOMPARE(guiImage().MVB_FAULT_SCREEN, 20101);
    QCOMPARE(guiImage().MVB_SET_SCREEN, 1);
    ui.downarr->click();
    QCOMPARE(DDU_Key_Down.load(), 1);
    QCOMPARE(guiImage().MVB_INFO1, 1);
    ui.uparr->click();
    QCOMPARE(DDU_Key_UP.load(), 1);
    QCOMPARE(guiImage().MVB_INFO_CLEAR, 1);

    // clear with both message pop-ups up stays; with one it goes home.
    ui.Gfault->show();
    ui.Ginfo->show();
    screen_id = 5;
    ui.clear->click();
    QCOMPARE(DDU_Key_Clear.load(), 1);
    QCOMPARE(guiImage().MVB_CLEAR_SCREEN, 1);
    QCOMPARE(guiImage().MVB_FAULT_SCREEN, 0);
    QVERIFY(ui.Gfault->isVisible());
    QCOMPARE(screen_id, 5);
    ui.Ginfo->hide();
    DDU_Key_Home.store(0);
    ui.clear->click();
    QVERIFY(!ui.Gfault->isVisible());
    QCOMPARE(screen_id, 1);
    QCOMPARE(DDU_Key_Home.load(), 1);

    // On the inching page the arrows move its highlight.
    ui.Ginching->show();
    nav.state().we_are_in_home = 1;
    nav.state().key_press_count = 2;
    ui.downarr->click();
    QCOMPARE(nav.state().key_press_count, 1); // served by the home row while no inching ring is registered
    nav.checkLooks("process=menu_border");
    ui.Ginching->hide();

    // Pressed and released looks of the bezel buttons.
    const QString down = QStringLiteral(
        "border:1px solid rgb(122, 122, 122);font: 75 19pt DejaVu Sans;color: rgb(122, 122, 122);background-color: "
        "rgb(36, 36, 36);");
    const QString up = QStringLiteral(
        "border-style:none;font: 75 19pt DejaVu Sans;color: rgb(122, 122, 122);background-color: rgb(36, 36, 36);");
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(ui.enter), static_cast<QAbstractButton *>(ui.clear),
                               static_cast<QAbstractButton *>(ui.uparr), static_cast<QAbstractButton *>(ui.downarr)}) {
        QTest::mousePress(b, Qt::LeftButton);
        QCOMPARE(b->styleSheet(), down);
        QTest::mouseRelease(b, Qt::LeftButton);
        QCOMPARE(b->styleSheet(), up);
    }

    // close leaves the maintenance area for the home row.
    nav.state().we_are_in_home = 0;
    nav.w->maintenance();
    ui.close->click();
    QCOMPARE(screen_id, 34);
    QCOMPARE(nav.state().we_are_in_home, 1);
    QVERIFY(!ui.Gmaint_menu->isVisible());
    nav.checkLooks("home=menu_border_select");

    // The inching arrows get their resting look once that page is gone.
    nav.state().home_screen_key_select = 1;
    ui.uparr->setStyleSheet(Key_submenu_border_Style);
    nav.f.tick();
    QCOMPARE(ui.uparr->styleSheet(), Key_submenu_Style);
    QCOMPARE(ui.downarr->styleSheet(), Key_submenu_Style);
}

QTEST_MAIN(TestKeyNavigation)
#include "test_key_navigation.moc"
