/*
 * Lays out and refreshes the RIOM I/O and version pages. open() takes a page number, stores it in
 * riom_io_select, places the widgets by name from fixed geometry tables and paints the page once.
 * The constructor caches the I/O page's lamp labels by name and registers key screens, page
 * refreshes and a focus reset, so the later refreshes read riom_io_select and the process image
 * set of that page. Life-sign pairs keep a blink phase for each set and telegram in phases_ and
 * seenPasses_, and key looks follow the button of the open page.
 */
#include "screens/riom/riom_screens.h"

#include "shell/fixed_grid.h"
#include "shell/globals.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/process_image.h"
#include "bus/riom_decoding.h"
#include "bus/shared_state.h"
#include "platform/guarded.h"
#include "ui/form.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

// kNoMvbData (2) comes with the process image.

// Lamp pictures.
const QString kChannelOn = QStringLiteral("yellow.png");
// kLampOn serves the active, STS and Comm lamps; kChannelOn is used only for the channel lamps.
const QString kLampOn = QStringLiteral("green.png");
const QString kLampOff = QStringLiteral("RIOM.png");
const QString kNoData = QStringLiteral("ledsmall_nomvb.png");
// A life-sign pair always shows one lit and one dark picture; which side is lit is the phase that
// showLifeSign keeps.
const QString kLifeLit = QStringLiteral("red.png");
const QString kLifeDark = QStringLiteral("RIOMS.png");

// Given to the maintenance menu's vcu entry by both layouts, so the entry stays marked while
// either RIOM page is open.
const QString kSelectedVcuStyle =
    QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(40, 90, 102);color: rgb(122, 122, 122);");
const QString kVersionHeaderStyle =
    QStringLiteral("font: 100 24pt DejaVu Sans;border:rgb(0, 0,0);color: rgb(62,140,158);");
const QString kVersionTableStyle = QStringLiteral("border: 2px solid rgb(50,50,50);gridline-color: rgb(50, 50, 50);");

// Units of the eight analog values (O1-O4, l1-l4).
const char *const kUnits[8] = {" V", " V", " V", " V", " mA", " V", " mA", " V"};

// The version table: column widths, row heights and titles.
constexpr int kColumnWidths[5] = {146, 150, 150, 150, 150};
// Row 0 carries the column titles and is taller than rows 1 to 8.
constexpr int kTitleRowHeight = 64;
constexpr int kRowHeight = 59;
const char *const kColumnTitles[5] = {"RIOM Extension", "Firmware Application", "Default Parameters",
                                      "Saved Parameters", "MVB D2000 Configuration"};

// A status lamp: 1 `on`, 0 off, 2 no data; any other value leaves it.
void showLamp(QLabel *lamp, int value, const QString &on)
{
    // Values other than 0, 1 and kNoMvbData leave the label's picture as it was, so such a value
    // keeps the last state shown.
    if (value == 1)
        show::picture(lamp, on);
    else if (value == 0)
        show::picture(lamp, kLampOff);
    else if (value == kNoMvbData)
        show::picture(lamp, kNoData);
}

void showText(QLabel *label, const QString &text)
{
    // A null label is skipped; setText is called only when the text differs, so an unchanged value
    // leaves the label untouched.
    if (label && label->text() != text)
        label->setText(text);
}

// printf-style names for the geometry and lookups, e.g. name("riom%d%d_status", 2, 3) gives
// "riom23_status".
QString name(const char *format, int a) { return QString::asprintf(format, a); }
QString name(const char *format, int a, int b) { return QString::asprintf(format, a, b); }

// ---- Geometry of the I/O page ----

struct Place {
    // Holds a name as a QString while the tables are built; freeze turns it into the const char *
    // that RiomPlace keeps.
    QString name;
    QRect rect;
};

// Each name is kept as a Latin-1 QByteArray in the static storage, and its RiomPlace points at
// those bytes. The storage is never cleared, so the pointers stay usable; in the shown code freeze
// runs only once, from the static inside ioPagePlaces.
std::vector<RiomPlace> freeze(const std::vector<Place> &places)
{
    // The names live as long as the program: the table is built once.
    static std::vector<QByteArray> storage;
    std::vector<RiomPlace> out;
    // Reserving first keeps the storage from reallocating inside the loop while pointers into
    // earlier entries are being taken.
    storage.reserve(storage.size() + places.size());
    for (const Place &p : places) {
        storage.push_back(p.name.toLatin1());
        out.push_back({storage.back().constData(), p.rect});
    }
    return out;
}

// `s | 0x20` lowers the letter for the group box name only, e.g. 'A' gives "Griomio_sourcea" while
// the children keep "A". withActive adds the second caption and the third lamp and makes the box
// 113 instead of 60 high.
std::vector<Place> sourceBox(char s, int y, bool withActive)
{
    std::vector<Place> p = {
        {name("Griomio_source%c", s | 0x20), QRect(10, y, 100, withActive ? 113 : 60)},
        {name("sorce%c_txt", s), QRect(5, 2, 80, 25)},
        {name("source%c_status1", s), QRect(15, 27, 32, 25)},
        {name("source%c_status2", s), QRect(47, 28, 32, 25)},
    };
    if (withActive) {
        p.push_back({name("sorce%c_txt2", s), QRect(10, 55, 80, 25)});
        p.push_back({name("source%c_status3", s), QRect(25, 80, 32, 25)});
    }
    return p;
}

// Names of card g's input lamps and captions (channel c), Comm and STS.
QString inputLamp(int g, int c) { return g == 1 ? name("riomi%d_status", c) : name("riomii%d%d_status", g, c); }
// Card 1 uses a shorter pattern than the others: inputCaption(1, 3) gives "riomi3_txt", and
// inputCaption(2, 3) gives "riomii23_txt".
QString inputCaption(int g, int c) { return g == 1 ? name("riomi%d_txt", c) : name("riomii%d%d_txt", g, c); }
// commLampName(1) gives "riom01_status", and commLampName(3) gives "riomi301_status"; the STS and
// caption names follow the same rule with 02.
QString commLampName(int g) { return g == 1 ? QStringLiteral("riom01_status") : name("riomi%d01_status", g); }
QString stsLampName(int g) { return g == 1 ? QStringLiteral("riom02_status") : name("riomi%d02_status", g); }
QString commCaption(int g) { return g == 1 ? QStringLiteral("riom01_txt") : name("riomi%d01_txt", g); }
QString stsCaption(int g) { return g == 1 ? QStringLiteral("riom02_txt") : name("riomi%d02_txt", g); }
// k 0 to 3 give riom57_txt to riom60_txt and k 4 to 7 give riomi57_txt to riomi60_txt (53 + 4 =
// 57): the wide labels of the output and input box 5, matching the order of kUnits.
QString analogLabelName(int k) { return k < 4 ? name("riom%d_txt", 57 + k) : name("riomi%d_txt", 53 + k); }

// Builds the I/O page geometry: source boxes A and B, output cards 1 to 4 with eight lamps and
// eight captions at 30-pixel steps, output box 5, source box C without the active row, then input
// cards 1 to 4 and input box 5. E.g. channel 3 sits at y 8 + 60 = 68 on an output card and at y 55
// + 60 = 115 on an input card.
std::vector<Place> ioPlaces()
{
    std::vector<Place> p;
    const auto add = [&p](const std::vector<Place> &more) { p.insert(p.end(), more.begin(), more.end()); };
    add(sourceBox('A', 62, true));
    add(sourceBox('B', 200, true));
    for (int g = 1; g <= 4; ++g) {
        // Cards sit 115 pixels apart from x 120, so card 4 starts at 120 + 345 = 465.
        p.push_back({name("Griomio_o%d", g), QRect(120 + 115 * (g - 1), 62, 105, 251)});
        for (int c = 1; c <= 8; ++c)
            p.push_back({name("riom%d%d_status", g, c), QRect(1, 8 + 30 * (c - 1), 32, 25)});
        for (int c = 1; c <= 8; ++c)
            p.push_back({name("riom%d%d_txt", g, c), QRect(52, 8 + 30 * (c - 1), 32, 25)});
    }
    // Box 5 is wider and holds the analog values instead of channels; riom51_txt and riom52_txt
    // are placed here even though layoutIoPage hides them.
    p.push_back({QStringLiteral("Griomio_o5"), QRect(580, 62, 203, 251)});
    p.push_back({QStringLiteral("riom51_txt"), QRect(65, 10, 40, 25)});
    p.push_back({QStringLiteral("riom52_txt"), QRect(115, 10, 32, 25)});
    for (int i = 0; i < 4; ++i)
        p.push_back({name("riom%d_txt", 53 + i), QRect(1, 40 + 50 * i, 32, 25)});
    for (int i = 0; i < 4; ++i)
        p.push_back({name("riom%d_txt", 57 + i), QRect(52, 40 + 50 * i, 140, 30)});
    add(sourceBox('C', 415, false));
    for (int g = 1; g <= 4; ++g) {
        p.push_back({name("Griomio_i%d", g), QRect(120 + 115 * (g - 1), 322, 105, 298)});
        p.push_back({commLampName(g), QRect(70, 3, 32, 25)});
        p.push_back({stsLampName(g), QRect(70, 33, 32, 25)});
        for (int c = 1; c <= 8; ++c)
            p.push_back({inputLamp(g, c), QRect(1, 55 + 30 * (c - 1), 32, 25)});
        p.push_back({commCaption(g), QRect(1, 3, 65, 25)});
        p.push_back({stsCaption(g), QRect(1, 32, 40, 25)});
        for (int c = 1; c <= 8; ++c)
            p.push_back({inputCaption(g, c), QRect(52, 55 + 30 * (c - 1), 32, 25)});
    }
    p.push_back({QStringLiteral("Griomio_i5"), QRect(580, 322, 203, 298)});
    // These are the names that commLampName(5) and stsLampName(5) build, so the constructor finds
    // them as commLamps_[4] and stsLamps_[4].
    p.push_back({QStringLiteral("riomi501_status"), QRect(125, 3, 32, 25)});
    p.push_back({QStringLiteral("riomi502_status"), QRect(125, 43, 32, 25)});
    p.push_back({QStringLiteral("riomi501_txt"), QRect(52, 3, 65, 25)});
    p.push_back({QStringLiteral("riomi502_txt"), QRect(52, 43, 40, 25)});
    for (int i = 0; i < 4; ++i)
        p.push_back({name("riomi%d_txt", 53 + i), QRect(1, 100 + 50 * i, 32, 25)});
    for (int i = 0; i < 4; ++i)
        p.push_back({name("riomi%d_txt", 57 + i), QRect(52, 100 + 50 * i, 140, 30)});
    return p;
}

// The page head of the I/O page.
const std::vector<RiomPlace> kIoHead = {
    {"riomio_header", QRect(300, 3, 230, 30)}, {"sla_header", QRect(10, 40, 100, 20)},
    {"slb_header", QRect(10, 180, 100, 20)},   {"ol1_header", QRect(130, 40, 100, 20)},
    {"ol2_header", QRect(245, 40, 100, 20)},   {"ol3_header", QRect(360, 40, 100, 20)},
    {"ol4_header", QRect(475, 40, 100, 20)},   {"ol5_header", QRect(635, 40, 100, 20)},
};

// The page boxes, the VCU menu and the three maintenance menu entries below it.
const char *const kVcuMenu[8] = {"riom1aio", "riom1ainfo", "riom1bio", "riom1binfo",
                                 "riom2aio", "riom2ainfo", "riom2bio", "riom2binfo"};

// The eight VCU menu entries sit at 55-pixel steps from y 5, and the system, vcu and close entries
// continue at y 465, 520 and 575.
std::vector<RiomPlace> menuPlaces()
{
    std::vector<RiomPlace> p = {{"Gmaint_riom_io", QRect(2, 52, 1020, 714)},
                                {"Gmaint_vcumenu", QRect(795, 52, 227, 456)}};
    for (int i = 0; i < 8; ++i)
        p.push_back({kVcuMenu[i], QRect(5, 5 + 55 * i, 217, 50)});
    const char *const lower[3] = {"system", "vcu", "close"};
    for (int i = 0; i < 3; ++i)
        p.push_back({lower[i], QRect(5, 465 + 55 * i, 217, 50)});
    return p;
}

const std::vector<RiomPlace> kVersionPlaces = {
    {"Gmaint_riom_info", QRect(2, 52, 1020, 714)}, {"RIOM_header", QRect(20, 10, 460, 40)},
    {"Griominfo_lifesign", QRect(595, 10, 175, 41)}, {"riominfo_lifetxt", QRect(5, 7, 90, 25)},
    {"riominfo_status1", QRect(100, 7, 32, 25)},   {"riominfo_status2", QRect(133, 7, 32, 25)},
    {"t_riominfo", QRect(20, 70, 750, 540)},
};

// Title cells get #7a7a7a text on #285a66, and body cells get #666666 on black; both use 20-point
// Tahoma, centred.
QTableWidgetItem *styledCell(const QString &text, bool title)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Tahoma"), 20, QFont::Normal, false));
    item->setForeground(QBrush(QColor(title ? QStringLiteral("#7a7a7a") : QStringLiteral("#666666"))));
    item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(QBrush(QColor(title ? QStringLiteral("#285a66") : QStringLiteral("#000000"))));
    return item;
}

} // namespace

// Indexed as riomPageTable()[select - 1], and each row's number is its position plus one. The I/O
// rows come before the version rows, and only the I/O rows carry a card title; the version rows
// leave it null.
const std::array<RiomPageEntry, 8> &riomPageTable()
{
    using namespace screen_no;
    static const std::array<RiomPageEntry, 8> table = {{
        {"riom1aio", Riom1AIo, 1, "VCU RIOM 1A I/O", "34-1A1"},
        {"riom2aio", Riom2AIo, 2, "VCU RIOM 2A I/O", "34-2A1"},
        {"riom1bio", Riom1BIo, 3, "VCU RIOM 1B I/O", "34-1A2"},
        {"riom2bio", Riom2BIo, 4, "VCU RIOM 2B I/O", "34-2A2"},
        {"riom1ainfo", Riom1AVersion, 5, "VCU 1 RIOM A VERSION INFORMATION", nullptr},
        {"riom1binfo", Riom1BVersion, 6, "VCU 1 RIOM B VERSION INFORMATION", nullptr},
        {"riom2ainfo", Riom2AVersion, 7, "VCU 2 RIOM A VERSION INFORMATION", nullptr},
        {"riom2binfo", Riom2BVersion, 8, "VCU 2 RIOM B VERSION INFORMATION", nullptr},
    }};
    return table;
}

const std::vector<RiomPlace> &RiomScreens::ioPagePlaces()
{
    // Frozen on the first call and kept for the program's life, so the names that freeze stores
    // are made only once.
    static const std::vector<RiomPlace> places = freeze(ioPlaces());
    return places;
}

const std::vector<RiomPlace> &RiomScreens::versionPagePlaces() { return kVersionPlaces; }

// The lamps are looked up by name under Gmaint_riom_io, and a name that is not found leaves a null
// pointer. channelLamps_ holds the outputs first and the inputs from riom::kFirstInput on: card 2,
// channel 3 is output index 8 + 2 = 10 and input index kFirstInput + 10.
RiomScreens::RiomScreens(const ScreenContext &context)
    : Screen(context)
{
    QWidget *page = ui.Gmaint_riom_io;
    const auto lamp = [page](const QString &n) { return page->findChild<QLabel *>(n); };
    for (int g = 1; g <= 4; ++g) {
        for (int c = 1; c <= 8; ++c) {
            channelLamps_[8 * (g - 1) + (c - 1)] = lamp(name("riom%d%d_status", g, c));
            channelLamps_[riom::kFirstInput + 8 * (g - 1) + (c - 1)] = lamp(inputLamp(g, c));
        }
    }
    // g runs to 5, one past the channel loop, because card 5 has Comm and STS lamps but no channel
    // lamps.
    for (int g = 1; g <= 5; ++g) {
        commLamps_[g - 1] = lamp(commLampName(g));
        stsLamps_[g - 1] = lamp(stsLampName(g));
    }
    for (int k = 0; k < 8; ++k)
        analogLabels_[k] = lamp(analogLabelName(k));
    activeA_ = lamp(QStringLiteral("sourceA_status3"));
    activeB_ = lamp(QStringLiteral("sourceB_status3"));
    pairA_ = {lamp(QStringLiteral("sourceA_status1")), lamp(QStringLiteral("sourceA_status2"))};
    pairB_ = {lamp(QStringLiteral("sourceB_status1")), lamp(QStringLiteral("sourceB_status2"))};
    pairOwn_ = {lamp(QStringLiteral("sourceC_status1")), lamp(QStringLiteral("sourceC_status2"))};
    // The version page's pair is taken straight from the form rather than looked up under the I/O
    // page.
    pairVersion_ = {ui.riominfo_status1, ui.riominfo_status2};
    // Key order: the eight VCU menu entries as menuPlaces lays them out, then system, vcu and
    // close.
    ring_ = {ui.riom1aio, ui.riom1ainfo, ui.riom1bio,  ui.riom1binfo, ui.riom2aio, ui.riom2ainfo,
             ui.riom2bio, ui.riom2binfo, ui.system, ui.vcu,        ui.close};
    registerWithShell();
}

void RiomScreens::registerWithShell()
{
    // The key ring follows the open page's own button, so each pass builds
    // it anew: level 1 the VCU menu ring, level 2 the menu row.
    const auto serve = [this] {
        // Built on every pass, so the first level follows the button of the page open at that
        // moment.
        KeyLevelPage page;
        page.levels = {keyRing(), keynav::menuRowSpots(ui, ui.maintenance)};
        // Restoring the looks repaints the ring first and then the home menu, with maintenance
        // marked as the open area.
        page.restoreLooks = [this] {
            restoreKeyLooks();
            shell.homemenu_default();
            show::style(ui.maintenance, key_menu_select_Style);
        };
        keynav::serveLevelPage(navigation, page);
    };
    // The I/O page takes the keys only with an I/O page selected, the
    // version page only with a version page selected.
    QWidget *const io = ui.Gmaint_riom_io;
    QWidget *const info = ui.Gmaint_riom_info;
    // Both rows share one serve function; which one is active depends on the visible box and on
    // whether riom_io_select names a page of that kind.
    registry.addKeyScreen({keyrow::RiomIoPages, QStringLiteral("RIOM I/O page"),
                           [io] { return io->isVisible() && riom::isIoPage(riom_io_select.load()); }, serve});
    registry.addKeyScreen({keyrow::RiomInfoPages, QStringLiteral("RIOM version page"),
                           [info] { return info->isVisible() && riom::isVersionPage(riom_io_select.load()); },
                           serve});

    // The maintenance footer's rule reports the area's number; the pages
    // have none of their own.
    registry.addPageRefresh(PageRule::MaintenancePages, {io, [this] { refreshIoPage(); }});
    // The two refreshes run only through the maintenance pages' rule, each guarded by its own page
    // widget.
    registry.addPageRefresh(PageRule::MaintenancePages, {info, [this] { refreshVersionPage(); }});

    // A focus reset restores the ring's plain and selected looks, the same as the end of a key
    // pass.
    registry.addFocusReset(FocusReset::RiomPages, [this] { restoreKeyLooks(); });
}

void RiomScreens::open(int select)
{
    // A select that names neither kind of page returns before screen_id or riom_io_select change.
    if (!riom::isIoPage(select) && !riom::isVersionPage(select))
        return;
    platform::guarded([&] {
        const RiomPageEntry &entry = riomPageTable()[select - 1];
        screen_id = entry.screenId;
        shell.grpbox_setvisible();
        // Stored before the layout, because layoutIoPage, the refreshes, ownButton and the key
        // screens all read riom_io_select back.
        riom_io_select.store(select);
        if (riom::isIoPage(select)) {
            layoutIoPage();
        } else {
            // The version header is set here from the table; the I/O header is set inside
            // layoutIoPage.
            ui.RIOM_header->setText(QString::fromLatin1(entry.header));
            layoutVersionPage();
        }
    });
}

// Each name is resolved first against the central widget itself and then among its descendants,
// since findChild does not return the widget it is called on.
void RiomScreens::place(const std::vector<RiomPlace> &places)
{
    QWidget *central = ui.centralWidget;
    for (const RiomPlace &p : places) {
        QWidget *w = central->objectName() == QLatin1String(p.name)
            ? central
            : central->findChild<QWidget *>(QLatin1String(p.name));
        show::geometry(w, p.rect);
    }
}

// Enter and Return are dropped and key_press_count is zeroed before Key_Pressed_Function runs, so
// the new page starts from a fresh key state.
void RiomScreens::resetKeysAndPaint()
{
    navigation.drop(KeypadKey::Enter);
    navigation.key_press_count = 0;
    navigation.drop(KeypadKey::Return);
    shell.Key_Pressed_Function();
}

void RiomScreens::layoutIoPage()
{
    platform::guarded([&] {
        shell.maint_change_buttoncolor();
        ui.vcu->setStyleSheet(kSelectedVcuStyle);
        // The two card 5 captions are hidden on every layout, even though ioPlaces gives them a
        // place.
        ui.riom51_txt->hide();
        ui.riom52_txt->hide();
        // The widgets are shown and then raised in this order, so those raised later end up above
        // earlier ones where they share a parent, and the footer ends on top.
        for (QWidget *w : {static_cast<QWidget *>(ui.Gmaint_riom_io), static_cast<QWidget *>(ui.Gmaint_vcumenu),
                           static_cast<QWidget *>(ui.Gmaint_menu), static_cast<QWidget *>(ui.Gmaint_footer)})
            w->show();
        for (QWidget *w : {static_cast<QWidget *>(ui.Gmaint_riom_io), static_cast<QWidget *>(ui.Gmaint_menu),
                           static_cast<QWidget *>(ui.Gmaint_vcumenu), static_cast<QWidget *>(ui.Gmaint_footer)})
            w->raise();
        // The menu geometry is built once and reused by later layouts.
        static const std::vector<RiomPlace> menus = menuPlaces();
        place(menus);
        const int select = riom_io_select.load();
        if (riom::isIoPage(select)) {
            place(kIoHead);
            const RiomPageEntry &entry = riomPageTable()[select - 1];
            ui.riomio_header->setText(QString::fromLatin1(entry.header));
            ui.sla_header->setText(QStringLiteral("Source A"));
            ui.slb_header->setText(QStringLiteral("Source B"));
            QLabel *const titles[5] = {ui.ol1_header, ui.ol2_header, ui.ol3_header, ui.ol4_header,
                                       ui.ol5_header};
            for (int g = 0; g < 5; ++g)
                titles[g]->setText(QString::fromLatin1(entry.cardTitle) + QString::number(g));
        }
        // The card geometry is placed after the head, then the keys are reset and the lamps
        // painted from the current image.
        place(ioPagePlaces());
        resetKeysAndPaint();
        refreshIoPage();
    });
}

// The phase is 2 while the state is not 1, which lights the right lamp. With state 1, each new
// pass count toggles it between 0 (left lit) and 1 (right lit); from 2 the first new pass gives 1.
void RiomScreens::showLifeSign(const LampPair &pair, int set, int telegram, int state, quint32 passes)
{
    // The blink moves only when a bus pass has read the telegram since the
    // last refresh: a module that nothing reads must not look alive.
    int &phase = phases_[set - 1][telegram];
    quint32 &seen = seenPasses_[set - 1][telegram];
    // seen is updated on every call, so a pass counted during a bad state does not advance the
    // blink once the state is back to 1.
    const bool newPass = passes != seen;
    seen = passes;
    if (state != 1)
        phase = 2;
    else if (newPass)
        phase = phase == 1 ? 0 : 1;
    const bool leftLit = phase == 0;
    show::picture(pair.left, leftLit ? kLifeLit : kLifeDark);
    show::picture(pair.right, leftLit ? kLifeDark : kLifeLit);
}

void RiomScreens::refreshIoPage()
{
    platform::guarded([&] {
        const int n = riom_io_select.load();
        if (!riom::isIoPage(n))
            return;
        // The set is chosen by the page number itself, and the pass counts in it feed
        // showLifeSign.
        const auto set = riom::setOf(guiImage(), n);
        const auto &lamps = set.lamps;

        // A card without communication (Comm 0) or without data (2) greys
        // its channels and STS lamp; each lamp is given its final picture
        // once, so an unchanged lamp is never touched.
        const auto cardSilent = [&lamps](int card) {
            const int comm = lamps[riom::commLamp(card)];
            return comm == 0 || comm == kNoMvbData;
        };
        for (int e = 0; e < riom::kChannels; ++e) {
            // The modulo maps an input onto the same card as the output it mirrors: outputs 10 and
            // kFirstInput + 10 both give card 1 + 10 / 8 = 2.
            if (cardSilent(1 + (e % riom::kFirstInput) / 8))
                show::picture(channelLamps_[e], kNoData);
            else
                showLamp(channelLamps_[e], set.channels[e], kChannelOn);
        }

        showLifeSign(pairA_, n, riom::SourceA, lamps[riom::LampLifeSignA], set.passes[riom::SourceA]);
        showLamp(activeA_, lamps[riom::LampActiveA], kLampOn);
        showLifeSign(pairB_, n, riom::SourceB, lamps[riom::LampLifeSignB], set.passes[riom::SourceB]);
        showLamp(activeB_, lamps[riom::LampActiveB], kLampOn);
        showLifeSign(pairOwn_, n, riom::OwnTelegram, lamps[riom::LampLifeSignOwn], set.passes[riom::OwnTelegram]);

        // Cards 1 to 5: Comm and STS.
        for (int g = 1; g <= riom::kCards; ++g) {
            const int comm = lamps[riom::commLamp(g)];
            if (cardSilent(g)) {
                // A silent card shows its Comm lamp off when comm is 0 and as no data when it is
                // 2; its STS lamp shows no data either way.
                show::picture(commLamps_[g - 1], comm == 0 ? kLampOff : kNoData);
                show::picture(stsLamps_[g - 1], kNoData);
            } else {
                showLamp(stsLamps_[g - 1], lamps[riom::stsLamp(g)], kLampOn);
                // On a card that is not silent, only comm 1 lights the Comm lamp; any other value
                // leaves it as it was.
                if (comm == 1)
                    show::picture(commLamps_[g - 1], kLampOn);
            }
        }

        // Card 5's analog values with their units, "????" alone without data.
        const bool card5Silent = cardSilent(5);
        const QString stale = QString::fromLatin1(kStaleText);
        for (int k = 0; k < riom::kAnalogValues; ++k) {
            const QString t = set.analog[k];
            // Units are appended only to live values; a stale value, or any value on a silent card
            // 5, shows the stale text alone.
            showText(analogLabels_[k], card5Silent || t == stale ? stale : t + QLatin1String(kUnits[k]));
        }
    });
}

void RiomScreens::setupVersionTable()
{
    QTableWidget *t = ui.t_riominfo;
    // Nine rows (titles plus entries 0 to 7) and five columns, sized on every layout of the
    // version page.
    t->setRowCount(9);
    t->setColumnCount(5);
    for (int c = 0; c < 5; ++c)
        t->setColumnWidth(c, kColumnWidths[c]);
    t->setRowHeight(0, kTitleRowHeight);
    for (int r = 1; r <= 8; ++r)
        t->setRowHeight(r, kRowHeight);
    show::style(t, kVersionTableStyle);
    makeFixedGrid(t);
    // The title cells are replaced with new items on every layout, while the body cells are
    // created only where they are still missing.
    for (int c = 0; c < 5; ++c)
        t->setItem(0, c, styledCell(QString::fromLatin1(kColumnTitles[c]), true));
    // Rows 1 to 8 keep their items; the refresh only changes texts.
    for (int r = 1; r <= 8; ++r)
        for (int c = 0; c < 5; ++c)
            if (!t->item(r, c))
                t->setItem(r, c, styledCell(c == 0 ? QString::number(r - 1) : QString(), false));
}

void RiomScreens::layoutVersionPage()
{
    platform::guarded([&] {
        shell.maint_change_buttoncolor();
        ui.vcu->setStyleSheet(kSelectedVcuStyle);
        for (QWidget *w : {static_cast<QWidget *>(ui.Gmaint_riom_info), static_cast<QWidget *>(ui.Gmaint_vcumenu),
                           static_cast<QWidget *>(ui.Gmaint_menu), static_cast<QWidget *>(ui.Gmaint_footer)})
            w->show();
        for (QWidget *w : {static_cast<QWidget *>(ui.Gmaint_riom_info), static_cast<QWidget *>(ui.Gmaint_menu),
                           static_cast<QWidget *>(ui.Gmaint_vcumenu), static_cast<QWidget *>(ui.Gmaint_footer)})
            w->raise();
        place(kVersionPlaces);
        // The header style is applied on every layout, after open() has set its text.
        show::style(ui.RIOM_header, kVersionHeaderStyle);
        setupVersionTable();
        resetKeysAndPaint();
        refreshVersionPage();
    });
}

void RiomScreens::refreshVersionPage()
{
    platform::guarded([&] {
        const int select = riom_io_select.load();
        if (!riom::isVersionPage(select))
            return;
        // The page number is mapped to its set, which indexes the life-sign phases and the image
        // set.
        const int n = riom::setOfPage(select);
        const auto set = riom::setOf(guiImage(), n);
        showLifeSign(pairVersion_, n, riom::VersionTelegram, set.lamps[riom::LampVersionLifeSign],
                     set.passes[riom::VersionTelegram]);
        QTableWidget *t = ui.t_riominfo;
        for (int c = 1; c <= 4; ++c) {
            for (int r = 1; r <= 8; ++r) {
                QTableWidgetItem *item = t->item(r, c);
                // Column c, row r reads versions[kExtensions * (c - 1) + r - 1]; column 2, row 3
                // reads kExtensions + 2. Column 0 is never rewritten here.
                const QString &text = set.versions[riom::kExtensions * (c - 1) + r - 1];
                if (!item)
                    t->setItem(r, c, styledCell(text, false));
                else if (item->text() != text)
                    item->setText(text);
            }
        }
    });
}

QAbstractButton *RiomScreens::ownButton() const
{
    const int select = riom_io_select.load();
    if (!riom::isIoPage(select) && !riom::isVersionPage(select))
        return nullptr;
    // Found by the table's button name inside the VCU menu box; returns null when no page is
    // selected or the name has no widget there.
    return ui.Gmaint_vcumenu->findChild<QAbstractButton *>(QLatin1String(riomPageTable()[select - 1].button));
}

std::vector<KeySpot> RiomScreens::keyRing() const
{
    QAbstractButton *own = ownButton();
    // Without a selected page, the ring starts from its first entry, and vcu is kept in the
    // selected look.
    return keynav::subMenuRing(ring_, own ? own : ring_.front(), {ui.vcu}, Key_submenu_select_border_Style,
                               Key_submenu_border_Style);
}

void RiomScreens::restoreKeyLooks() const
{
    QAbstractButton *own = ownButton();
    for (QAbstractButton *b : ring_)
        show::style(b, (b == own || b == ui.vcu) ? Key_submenu_select_Style : Key_submenu_Style);
}
