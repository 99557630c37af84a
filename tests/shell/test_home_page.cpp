// The home page's live values, drawn from a process image written straight
// into the GUI's copy: thresholds and colours, the stale rendering, latched
// converter faults, change-only items and consist changes.

#include "shell_fixture.h"

#include "bus/no_data_image.h"
#include "support/gauge_looks.h"
#include "ui/qgauge.h"

#include <QLCDNumber>
#include <QLabel>
#include <QTableWidget>

namespace {

const QString kStaleGrey = QStringLiteral("color: #595959;");

qint64 scaledKey(const char *file, QSize size) { return pictures().scaled(QLatin1String(file), size).cacheKey(); }
qint64 pictureKey(const char *file) { return pictures().picture(QLatin1String(file)).cacheKey(); }

// A live image: every value fresh and plausible.
void writeLiveImage(ProcessImage &img)
{
    img.MVB_UPRIM = 25.0;
    img.MVB_UPRIM_String = "25.0";
    img.MVB_UBattery = 110.0;
    img.MVB_UBattery_String = "110";
    img.MVB_BP_Demand = 5.0;
    img.MVB_BP_Demand_String = "5.0";
    img.MVB_te_be_b1 = 120;
    img.MVB_te_be_b1_String = "120.00";
    img.MVB_te_be_b2 = 100;
    img.MVB_te_be_b2_String = "100.00";
    img.MVB_Speed = 42;
    img.MVB_Speed_String = "42";
    img.bogie1_motor_port_stale = 0;
    img.bogie2_motor_port_stale = 0;
    img.MVB_Panto = 1;
    img.MVB_VCB = 1;
    img.MVB_MR = 1;
    img.MVB_Loco_Break = 0;
    img.MVB_Auto_Break = 0;
    img.MVB_Direction = 1;
    img.MVB_Loco1_NO_String = "30001";
    img.MVB_Loco2_NO_String = "30002";
    img.MVB_Loco1_ISO_Status = 0;
    img.MVB_Loco1_ISO_Status_String = "00";
    img.MVB_Loco1_Cab_Active = 1;
    img.MVB_LOCO2_Show = 1;
}

// A live image of locomotive `loco` running at `speed` km/h.
void writeLiveSpeed(ProcessImage &img, const QString &loco, int speed)
{
    writeLiveImage(img);
    img.MVB_Loco1_NO_String = loco;
    img.MVB_Speed = speed;
    img.MVB_Speed_String = QString::number(speed);
}

} // namespace

class TestHomePage : public QObject {
    Q_OBJECT

private slots:
    void batteryColourAndLayout_data();
    void batteryColourAndLayout();
    void catenaryDigitsAndPlace_data();
    void catenaryDigitsAndPlace();
    void brakePipeDemand_data();
    void brakePipeDemand();
    void speedThreshold_data();
    void speedThreshold();
    void effortMarkersAndDisplays();
    void staleRendering();
    void noDataThenLiveAgain();
    void speedNotKnownShowsNoNumberNorAlarm_data();
    void speedNotKnownShowsNoNumberNorAlarm();
    void readOutColourFollowsTheLimit_data();
    void readOutColourFollowsTheLimit();
    void lampsAndChangeOnlyPictures();
    void convertersAndMotorsLatchRed();
    void summaryGridColours();
    void consistChanges();
    void unchangedTickLeavesWidgetsAlone();
};

void TestHomePage::batteryColourAndLayout_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("digits");
    const QString red = "font: 60pt Ubuntu;color: rgb(135, 5, 5);";
    const QString orange = "font: 60pt Ubuntu;color: rgb(170,79,6);";
    const QString green = "font: 60pt Ubuntu;color: rgb(0,120,8);";
    QTest::newRow("85.9 red") << 85.9 << "85.9" << red << QRect(32, 350, 121, 71) << 3;
    QTest::newRow("86 orange") << 86.0 << "86" << orange << QRect(10, 350, 121, 71) << 3;
    QTest::newRow("92 orange") << 92.0 << "92" << orange << QRect(10, 350, 121, 71) << 3;
    QTest::newRow("92.1 green") << 92.1 << "92.1" << green << QRect(32, 350, 121, 71) << 3;
    QTest::newRow("one char") << 9.0 << "9" << red << QRect(-10, 350, 121, 71) << 3;
    QTest::newRow("three with point") << 9.5 << "9.5" << red << QRect(10, 350, 121, 71) << 3;
    QTest::newRow("three digits") << 125.0 << "125" << green << QRect(20, 350, 121, 71) << 3;
    QTest::newRow("five chars") << 110.5 << "110.5" << green << QRect(7, 350, 151, 71) << 4;
}

void TestHomePage::batteryColourAndLayout()
{
    QFETCH(double, volts);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QFETCH(QRect, rect);
    QFETCH(int, digits);
    ShellFixture f;
    f.open();
    writeLiveImage(guiImage());
    guiImage().MVB_UBattery = volts;
    guiImage().MVB_UBattery_String = text;
    f.tick();
    QCOMPARE(f.ui().vbat->styleSheet(), colour);
    QCOMPARE(f.ui().vbat->geometry(), rect);
    QCOMPARE(f.ui().vbat->digitCount(), digits);
    QCOMPARE(f.ui().vbat->value(), text.toDouble());
}

void TestHomePage::catenaryDigitsAndPlace_data()
{
    QTest::addColumn<double>("kv");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("x");
    QTest::newRow("9.99") << 9.99 << 3 << 10;
    QTest::newRow("10") << 10.0 << 3 << 20;
    QTest::newRow("99.9") << 99.9 << 3 << 20;
    QTest::newRow("100") << 100.0 << 5 << 15;
}

void TestHomePage::catenaryDigitsAndPlace()
{
    QFETCH(double, kv);
    QFETCH(int, digits);
    QFETCH(int, x);
    ShellFixture f;
    f.open();
    writeLiveImage(guiImage());
    guiImage().MVB_UPRIM = kv;
    guiImage().MVB_UPRIM_String = QString::number(kv, 'f', 1);
    f.tick();
    QCOMPARE(f.ui().uprim_val->digitCount(), digits);
    QCOMPARE(f.ui().uprim_val->geometry(), QRect(x, 215, 121, 71));
    QCOMPARE(f.ui().uprim_val->styleSheet(), QStringLiteral("color: rgb(0,120,8);"));
}

void TestHomePage::brakePipeDemand_data()
{
    QTest::addColumn<double>("demand");
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("x");
    const QString red = "color: rgb(135, 5, 5);";
    const QString green = "color: rgb(0, 120, 8);";
    QTest::newRow("3.8 red") << 3.8 << red << 900;
    QTest::newRow("3.81 green") << 3.81 << green << 900;
    QTest::newRow("0 red further left") << 0.0 << red << 885;
    // Below 0 keeps the look of the value before (3.81: green at 900).
    QTest::newRow("-1 keeps") << -1.0 << green << 900;
}

void TestHomePage::brakePipeDemand()
{
    QFETCH(double, demand);
    QFETCH(QString, style);
    QFETCH(int, x);
    ShellFixture f;
    f.open();
    writeLiveImage(guiImage());
    guiImage().MVB_BP_Demand = 3.81;
    f.tick();
    guiImage().MVB_BP_Demand = demand;
    guiImage().MVB_BP_Demand_String = QString::number(demand);
    f.tick();
    QCOMPARE(f.ui().bp_val->styleSheet(), style);
    QCOMPARE(f.ui().bp_val->geometry(), QRect(x, 220, 81, 61));
    QCOMPARE(f.ui().bp_val->value(), demand);
}

void TestHomePage::speedThreshold_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<double>("threshold");
    QTest::newRow("31000") << "31000" << 140.0;
    QTest::newRow("31001") << "31001" << 100.0;
    QTest::newRow("33999") << "33999" << 100.0;
    QTest::newRow("34000") << "34000" << 140.0;
    QTest::newRow("30201") << "30201" << 130.0;
    QTest::newRow("30999") << "30999" << 130.0;
    QTest::newRow("30200") << "30200" << 140.0;
    QTest::newRow("not a number") << "3x001" << 140.0;
}

void TestHomePage::speedThreshold()
{
    QFETCH(QString, number);
    QFETCH(double, threshold);
    ShellFixture f;
    f.open();
    writeLiveImage(guiImage());
    guiImage().MVB_Loco1_NO_String = number;
    f.tick();
    QCOMPARE(f.ui().gaugeWidget_4->threshold(), threshold);
    QCOMPARE(f.ui().l1_locono->text(), number);
    // Set again only when the number text changes.
    f.ui().gaugeWidget_4->setThreshold(55);
    f.tick();
    QCOMPARE(f.ui().gaugeWidget_4->threshold(), 55.0);
}

void TestHomePage::effortMarkersAndDisplays()
{
    ShellFixture f;
    f.open();
    ProcessImage &img = guiImage();
    writeLiveImage(img);
    img.MVB_te_be_b1 = -101; // braking demand: four characters with the sign
    img.MVB_te_be_b2 = 7;
    f.tick();
    QCOMPARE(f.ui().tebe_w->geometry(), QRect(639, 357, 16, 16)); // 332 - (-101 / 4)
    QCOMPARE(f.ui().lcdtebe_w->geometry(), QRect(635, 495, 85, 41));
    QCOMPARE(f.ui().lcdtebe_w->digitCount(), 4);
    QCOMPARE(f.ui().lcdtebe_w->intValue(), -101);
    QCOMPARE(f.ui().lcdtebe_w->styleSheet(), QStringLiteral("color: rgb(0, 120, 8);"));
    QCOMPARE(f.ui().tebe_x->geometry(), QRect(785, 331, 16, 16));
    QCOMPARE(f.ui().lcdtebe_x->geometry(), QRect(712, 495, 71, 41));
    QCOMPARE(f.ui().lcdtebe_x->styleSheet(), QStringLiteral("color: rgb(170, 79, 6);"));

    // Stale demand: grey "--" further right, the marker stays.
    img.MVB_te_be_b1_String = kStaleText;
    img.MVB_te_be_b1 = 0;
    f.tick();
    QCOMPARE(f.ui().lcdtebe_w->geometry(), QRect(635, 495, 71, 41));
    QCOMPARE(f.ui().lcdtebe_w->styleSheet(), kStaleGrey);
    QCOMPARE(f.ui().tebe_w->geometry(), QRect(639, 357, 16, 16));
    // Fresh again with the value it had: drawn again only on a change, so
    // a new value is needed to leave the stale look.
    img.MVB_te_be_b1_String = "200.00";
    img.MVB_te_be_b1 = 200;
    f.tick();
    QCOMPARE(f.ui().tebe_w->geometry(), QRect(639, 282, 16, 16));
    QCOMPARE(f.ui().lcdtebe_w->geometry(), QRect(645, 495, 71, 41));
    QCOMPARE(f.ui().lcdtebe_w->intValue(), 200);
}

void TestHomePage::staleRendering()
{
    ShellFixture f;
    f.open();
    ProcessImage &img = guiImage();
    writeLiveImage(img);
    f.tick();
    QCOMPARE(f.ui().mr_sign->text(), QStringLiteral(">"));

    // Every source port stale: the bus thread's no-data marks.
    img.MVB_UPRIM_String = kStaleText;
    img.MVB_UBattery_String = kStaleText;
    img.MVB_BP_Demand_String = kStaleText;
    img.MVB_te_be_b1_String = kStaleText;
    img.MVB_te_be_b2_String = kStaleText;
    img.MVB_MR = kNoMvbData;
    img.MVB_Panto = kNoMvbData;
    img.MVB_VCB = kNoMvbData;
    img.MVB_Loco_Break = kNoMvbData;
    img.MVB_Auto_Break = kNoMvbData;
    img.MVB_LSDJ = kNoMvbData;
    img.MVB_Loco1_ISO_Status = kSubsystemNoData;
    img.MVB_Loco1_ISO_Status_String = kStaleIsoText;
    img.MVB_Loco1_Cab_Active = 3;
    img.MVB_LOCO1_SUB_System.fill(kSubsystemNoData);
    f.tick();

    struct {
        QLCDNumber *lcd;
        QRect rect;
    } const grey[] = {
        {f.ui().uprim_val, {10, 215, 121, 71}}, {f.ui().vbat, {10, 350, 121, 71}},
        {f.ui().lcdtebe_w, {635, 495, 71, 41}}, {f.ui().lcdtebe_x, {722, 495, 71, 41}},
    };
    for (const auto &g : grey) {
        QCOMPARE(g.lcd->styleSheet(), kStaleGrey);
        QCOMPARE(g.lcd->geometry(), g.rect);
        QCOMPARE(g.lcd->value(), 0.0); // "--" carries no number
    }
    QCOMPARE(f.ui().bp_val->styleSheet(), kStaleGrey);
    QCOMPARE(f.ui().mr_val->styleSheet(), kStaleGrey);
    QCOMPARE(f.ui().mr_sign->text(), QString());
    QCOMPARE(f.ui().panto->pixmap().cacheKey(), pictureKey("panto_nomvb.png"));
    QCOMPARE(f.ui().vcb->pixmap().cacheKey(), pictureKey("vcb_nomvb.png"));
    QCOMPARE(f.ui().loco_brake->pixmap().cacheKey(), pictureKey("locobrk_nomvb.png"));
    QCOMPARE(f.ui().auto_brake->pixmap().cacheKey(), pictureKey("autobrk_nomvb.png"));
    QCOMPARE(f.ui().lsdj_led->pixmap().cacheKey(), pictureKey("led_nomvb.png"));
    QCOMPARE(f.ui().l1->icon().cacheKey(), pictures().icon("grey_loco.png", f.ui().l1->iconSize()).cacheKey());
    QCOMPARE(f.ui().l1_iso->text(), QStringLiteral(":??"));
    QCOMPARE(f.ui().maint_iso1->text(), QStringLiteral(":??"));
    QCOMPARE(f.ui().l1_cabval->text(), QStringLiteral("?"));
    QCOMPARE(f.ui().homesub_table->item(0, 0)->background().color(), QColor("#3f3f3f"));
}

void TestHomePage::noDataThenLiveAgain()
{
    ShellFixture f(1);
    f.open();
    f.tick();
    Ui_MainWindow &ui = f.ui();
    // No healthy colour anywhere while the bus has decoded nothing: the
    // image is the bus thread's own no-data image, not start values.
    const auto showsNoData = [&] {
        QVERIFY(!gaugelooks::showsADigit(*ui.gaugeWidget_4->numericIndicator()));
        QVERIFY(!gaugelooks::showsAlarmRed(*ui.gaugeWidget_4));
        for (QLCDNumber *lcd : {ui.uprim_val, ui.vbat, ui.lcdtebe_w, ui.lcdtebe_x})
            QCOMPARE(lcd->styleSheet(), kStaleGrey);
        QCOMPARE(ui.bp_val->styleSheet(), kStaleGrey);
        QCOMPARE(ui.mr_val->styleSheet(), kStaleGrey);
        QCOMPARE(ui.panto->pixmap().cacheKey(), pictureKey("panto_nomvb.png"));
        QCOMPARE(ui.vcb->pixmap().cacheKey(), pictureKey("vcb_nomvb.png"));
        QCOMPARE(ui.loco_brake->pixmap().cacheKey(), pictureKey("locobrk_nomvb.png"));
        QCOMPARE(ui.auto_brake->pixmap().cacheKey(), pictureKey("autobrk_nomvb.png"));
        for (QLabel *picture : {ui.loco_inverter1, ui.loco_inverter4, ui.loco_inverter_circle1,
                                ui.loco_inverter_circle6})
            QVERIFY2(!picture->isEnabled(), qPrintable(picture->objectName()));
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 5; ++c) {
                const QTableWidgetItem *item = ui.homesub_table->item(r, c);
                QVERIFY(item->background().color() != QColor("#005006"));
            }
        }
        QCOMPARE(ui.homesub_table->item(0, 0)->background().color(), QColor("#3f3f3f"));
    };
    showsNoData();

    // Data arrive: live colours, the gauge and the pictures enabled.
    ProcessImage &img = guiImage();
    writeLiveImage(img);
    img.MVB_LOCO1_SUB_System.fill(0);
    f.tick();
    QVERIFY(gaugelooks::showsADigit(*ui.gaugeWidget_4->numericIndicator()));
    QCOMPARE(ui.gaugeWidget_4->value(), 42.0);
    QVERIFY(ui.loco_inverter1->isEnabled());
    QVERIFY(ui.loco_inverter_circle6->isEnabled());
    QCOMPARE(ui.lcdtebe_w->intValue(), 120);
    QCOMPARE(ui.lcdtebe_w->styleSheet(), QStringLiteral("color: rgb(0, 120, 8);"));

    // The bus stops decoding, then the same values come back (a standstill):
    // everything leaves the no-data look again.
    markNoData(img);
    f.tick();
    showsNoData();
    writeLiveImage(img);
    img.MVB_LOCO1_SUB_System.fill(0);
    f.tick();
    QVERIFY(gaugelooks::showsADigit(*ui.gaugeWidget_4->numericIndicator()));
    QCOMPARE(ui.gaugeWidget_4->numericIndicator()->value(), 42.0);
    QVERIFY(ui.loco_inverter4->isEnabled());
    QCOMPARE(ui.lcdtebe_w->intValue(), 120);
    QCOMPARE(ui.lcdtebe_w->styleSheet(), QStringLiteral("color: rgb(0, 120, 8);"));
    QCOMPARE(ui.lcdtebe_x->intValue(), 100);
    QCOMPARE(ui.lcdtebe_x->styleSheet(), QStringLiteral("color: rgb(170, 79, 6);"));
    QCOMPARE(ui.homesub_table->item(0, 0)->background().color(), QColor("#005006"));

    // One bogie's port stale: its converters and motors grey, the other's not.
    img.bogie2_motor_port_stale = 1;
    f.tick();
    QVERIFY(ui.loco_inverter2->isEnabled());
    QVERIFY(ui.loco_inverter_circle3->isEnabled());
    QVERIFY(!ui.loco_inverter3->isEnabled());
    QVERIFY(!ui.loco_inverter_circle4->isEnabled());
}

// The speed ports fall silent (or the whole bus) while the locomotive
// moves, then report again. While the speed is not known the gauge shows no
// number and nothing in the alarm red, whatever it showed before (an
// overspeed above the dial's top included); once it is known again it
// shows the speed reported, red at or above the locomotive's limit. The
// stale image carries 0, so coming back at 0 is the case a remembered value
// can hide; a display that starts without data first shows the speed its
// start memory holds (10).
void TestHomePage::speedNotKnownShowsNoNumberNorAlarm_data()
{
    QTest::addColumn<QString>("loco"); // its number sets the limit
    QTest::addColumn<int>("before"); // live speed before the ports fell silent; -1 none since start
    QTest::addColumn<bool>("wholeBus"); // the bus's no-data image, or only the speed ports stale
    QTest::addColumn<int>("back");
    QTest::addColumn<bool>("alarmBack");
    QTest::newRow("back at 0, the stale image's speed") << "30001" << 22 << false << 0 << false;
    QTest::newRow("back at the speed it had") << "30001" << 22 << false << 22 << false;
    QTest::newRow("back at another speed") << "30001" << 22 << false << 35 << false;
    QTest::newRow("first speed after start, 10") << "30001" << -1 << false << 10 << false;
    QTest::newRow("first speed after start, 0") << "30001" << -1 << false << 0 << false;
    QTest::newRow("no bus after an overspeed past the dial") << "30001" << 247 << true << 247 << true;
    QTest::newRow("speed stale after an overspeed past the dial") << "30001" << 247 << false << 60 << false;
    QTest::newRow("speed stale over a limit of 100, back under it") << "31500" << 119 << false << 60 << false;
    QTest::newRow("no bus over a limit of 100, back at it") << "31500" << 119 << true << 100 << true;
}

void TestHomePage::speedNotKnownShowsNoNumberNorAlarm()
{
    using namespace gaugelooks;
    QFETCH(QString, loco);
    QFETCH(int, before);
    QFETCH(bool, wholeBus);
    QFETCH(int, back);
    QFETCH(bool, alarmBack);
    ShellFixture f;
    f.open();
    QGauge &gauge = *f.ui().gaugeWidget_4;
    QLCDNumber &readOut = *gauge.numericIndicator();
    ProcessImage &img = guiImage();
    // No speed before (-1): the display is never shown this image.
    writeLiveSpeed(img, loco, qMax(before, 0));
    if (before >= 0) {
        f.tick();
        QCOMPARE(readOut.value(), double(before));
        QVERIFY(showsADigit(readOut));
    }

    if (wholeBus) {
        markNoData(img);
    } else {
        // Both speed ports stale: the bus writes the stale text and 0.
        img.MVB_Speed = 0;
        img.MVB_Speed_String = QLatin1String(kStaleSpeedText);
    }
    f.tick(2);
    QVERIFY(!showsADigit(readOut));
    QVERIFY(!showsAlarmRed(gauge));

    writeLiveSpeed(img, loco, back);
    f.tick();
    QVERIFY(showsADigit(readOut));
    QCOMPARE(readOut.value(), double(back));
    QCOMPARE(gauge.value(), double(qMin(back, 180)));
    QCOMPARE(showsAlarmRed(readOut), alarmBack);
    QCOMPARE(showsAlarmRed(gauge), alarmBack);
    // And it keeps following the live speed.
    img.MVB_Speed = back + 1;
    f.tick();
    QCOMPARE(readOut.value(), double(back + 1));
}

// A steady speed while the locomotive's number, and with it the limit,
// changes: the read-out's colour follows the limit as the dial's alarm
// colouring does, at or above the limit red.
void TestHomePage::readOutColourFollowsTheLimit_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("locoBefore");
    QTest::addColumn<bool>("alarmBefore");
    QTest::addColumn<QString>("locoAfter");
    QTest::addColumn<bool>("alarmAfter");
    QTest::newRow("119 km/h, limit 140 then 100") << 119 << "30001" << false << "31500" << true;
    QTest::newRow("119 km/h, limit 100 then 140") << 119 << "31500" << true << "30001" << false;
    QTest::newRow("130 km/h, limit 140 then 130, at it") << 130 << "30001" << false << "30500" << true;
    QTest::newRow("130 km/h, limit 130 then 140") << 130 << "30500" << true << "34000" << false;
    QTest::newRow("119 km/h, limit 130 then 100") << 119 << "30500" << false << "31500" << true;
}

void TestHomePage::readOutColourFollowsTheLimit()
{
    using namespace gaugelooks;
    QFETCH(int, speed);
    QFETCH(QString, locoBefore);
    QFETCH(bool, alarmBefore);
    QFETCH(QString, locoAfter);
    QFETCH(bool, alarmAfter);
    ShellFixture f;
    f.open();
    QGauge &gauge = *f.ui().gaugeWidget_4;
    QLCDNumber &readOut = *gauge.numericIndicator();
    ProcessImage &img = guiImage();
    writeLiveSpeed(img, locoBefore, speed);
    f.tick();
    QCOMPARE(showsAlarmRed(readOut), alarmBefore);
    QCOMPARE(showsAlarmRed(gauge), alarmBefore);

    img.MVB_Loco1_NO_String = locoAfter;
    f.tick(2);
    QCOMPARE(readOut.value(), double(speed));
    QCOMPARE(showsAlarmRed(readOut), alarmAfter);
    QCOMPARE(showsAlarmRed(gauge), alarmAfter);
}

void TestHomePage::lampsAndChangeOnlyPictures()
{
    ShellFixture f;
    f.open();
    ProcessImage &img = guiImage();
    writeLiveImage(img);
    img.MVB_LSDJ = 1;
    img.MVB_BPCS = 1;
    img.MVB_LSP = 0;
    f.tick();
    QCOMPARE(f.ui().lsdj_led->pixmap().cacheKey(), pictureKey("led_red.png"));
    QCOMPARE(f.ui().bpcs_led->pixmap().cacheKey(), pictureKey("led_green.png"));
    QCOMPARE(f.ui().lsp_led->pixmap().cacheKey(), pictureKey("led_grey.png"));
    // The lamps lie below the pages.
    QCOMPARE(f.ui().centralWidget->children().first(), static_cast<QObject *>(f.ui().bpfa_led));

    // A value outside the codes changes no picture.
    img.MVB_LSDJ = 7;
    f.tick();
    QCOMPARE(f.ui().lsdj_led->pixmap().cacheKey(), pictureKey("led_red.png"));

    // Redrawn only on a change: a picture put there by hand stays.
    f.ui().bpcs_led->clear();
    f.tick();
    QVERIFY(f.ui().bpcs_led->pixmap().isNull());
    img.MVB_BPCS = 0;
    f.tick();
    QCOMPARE(f.ui().bpcs_led->pixmap().cacheKey(), pictureKey("led_grey.png"));

    // Direction: none hides the picture, forward shows it again.
    QVERIFY(f.ui().direction->isVisible());
    img.MVB_Direction = 0;
    f.tick();
    QVERIFY(!f.ui().direction->isVisible());
    img.MVB_Direction = 1;
    f.tick();
    QVERIFY(f.ui().direction->isVisible());
    QCOMPARE(f.ui().direction->pixmap().cacheKey(), pictureKey("forward.png"));

    // Main reservoir below 6.4.
    img.MVB_MR = 0;
    f.tick();
    QCOMPARE(f.ui().mr_sign->text(), QStringLiteral("<"));
    QCOMPARE(f.ui().mr_val->styleSheet(), QStringLiteral("font: 40pt DejaVu Sans;color: rgb(135, 5, 5);"));
    QCOMPARE(f.ui().mr_val->value(), 6.4);

    // Speed reaches the gauge.
    QGauge *gauge = f.ui().gaugeWidget_4;
    img.MVB_Speed = 87;
    f.tick();
    QCOMPARE(gauge->value(), 87.0);
    // Above the dial's top the needle stops there and the read-out shows
    // the speed the port reports, as the simulation page does.
    for (int speed : {179, 200, 230}) {
        img.MVB_Speed = speed;
        img.MVB_Speed_String = QString::number(speed);
        f.tick();
        QCOMPARE(gauge->value(), qMin(speed, 180) * 1.0);
        QCOMPARE(gauge->numericIndicator()->intValue(), speed);
    }
}

void TestHomePage::convertersAndMotorsLatchRed()
{
    ShellFixture f;
    f.open();
    ProcessImage &img = guiImage();
    writeLiveImage(img);
    f.tick();
    const QSize converter(68, 35), motor(45, 42);
    QCOMPARE(f.ui().loco_inverter2->pixmap().cacheKey(), scaledKey("Img_Inv_green.png", converter));
    QCOMPARE(f.ui().loco_inverter_circle5->pixmap().cacheKey(), scaledKey("Img_Inv_grncircle5.png", motor));
    QCOMPARE(f.ui().loco_inverter2->pixmap().size(), converter);

    // One tick of fault turns them red for the rest of the run.
    img.line_convertor2_status = 3;
    img.traction_motor_status[4] = 1;
    f.tick();
    img.line_convertor2_status = 0;
    img.traction_motor_status[4] = 0;
    f.tick(3);
    QCOMPARE(f.ui().loco_inverter2->pixmap().cacheKey(), scaledKey("Img_Inv_red.png", converter));
    QCOMPARE(f.ui().loco_inverter_circle5->pixmap().cacheKey(), scaledKey("Img_Inv_redcircle5.png", motor));
    QCOMPARE(f.ui().loco_inverter1->pixmap().cacheKey(), scaledKey("Img_Inv_green.png", converter));
    QCOMPARE(f.ui().loco_inverter_circle4->pixmap().cacheKey(), scaledKey("Img_Inv_grncircle4.png", motor));
}

void TestHomePage::summaryGridColours()
{
    ShellFixture f;
    f.open();
    QTableWidget *t = f.ui().homesub_table;
    // Before the first tick the grid uses the set-up font.
    QCOMPARE(t->item(0, 0)->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(t->geometry(), QRect(371, 583, 318, 180));

    ProcessImage &img = guiImage();
    img.MVB_LOCO1_SUB_System = {0, 1, 2, 10, 90, 3};
    img.MVB_LOCO1_SUB_System[19] = 1;
    img.MVB_LOCO2_SUB_System.fill(90);
    f.tick();
    struct {
        int row, col;
        const char *text;
        const char *background; // nullptr: none
        const char *foreground;
    } const cells[] = {
        {0, 0, "01", "#005006", "#000000"}, {0, 1, "02", "#540404", "#000000"},
        {0, 2, "03", "#3e2214", "#000000"}, {0, 3, "04", "#3f3f3f", "#000000"},
        {0, 4, "05", "#000000", "#7a7a7a"}, {1, 0, "06", nullptr, "#000000"},
        {3, 4, "ALL", "#540404", "#000000"},
    };
    for (const auto &c : cells) {
        QTableWidgetItem *item = t->item(c.row, c.col);
        QCOMPARE(item->text(), QLatin1String(c.text));
        QCOMPARE(item->font().family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(item->font().pointSize(), 14);
        QCOMPARE(item->foreground().color(), QColor(c.foreground));
        if (c.background)
            QCOMPARE(item->background().color(), QColor(c.background));
        else
            QVERIFY2(item->data(Qt::BackgroundRole).isNull(), c.text);
    }

    // The grid follows the selected locomotive.
    loco_subsys = 2;
    f.tick();
    QCOMPARE(t->item(0, 0)->background().color(), QColor("#000000"));
    QCOMPARE(t->item(0, 0)->foreground().color(), QColor("#7a7a7a"));
}

void TestHomePage::consistChanges()
{
    ShellFixture f;
    f.open();
    ProcessImage &img = guiImage();
    writeLiveImage(img);
    img.MVB_LOCO2_Show = 2;
    img.MVB_Loco2_ISO_Status = 90;
    img.MVB_Loco2_ISO_Status_String = "90";
    img.MVB_Loco2_Cab_Active = 2;
    f.tick();
    QVERIFY(f.ui().l2->isVisible());
    QCOMPARE(f.ui().l2_locono->text(), QStringLiteral("30002"));
    QCOMPARE(f.ui().l2_iso->text(), QStringLiteral(":90"));
    QCOMPARE(f.ui().l2_cabval->text(), QStringLiteral("2"));
    QCOMPARE(f.ui().l2->icon().cacheKey(), pictures().icon("red_loco.png", f.ui().l2->iconSize()).cacheKey());
    QVERIFY(!f.ui().l3->isVisible());

    // Down to one: the second locomotive goes and locomotive 1 is selected.
    loco_subsys = 2;
    img.MVB_LOCO2_Show = 1;
    f.tick();
    QVERIFY(!f.ui().l2->isVisible());
    QVERIFY(!f.ui().l2_locono->isVisible());
    QCOMPARE(f.ui().l2_cabval->text(), QString());
    QCOMPARE(loco_subsys, 1);
    QVERIFY(f.ui().l1_selected->isVisible());

    // Back to two: picture and cab text are drawn in full again.
    f.ui().l2->setIcon(QIcon());
    img.MVB_LOCO2_Show = 2;
    f.tick();
    QVERIFY(f.ui().l2->isVisible());
    QCOMPARE(f.ui().l2->icon().cacheKey(), pictures().icon("red_loco.png", f.ui().l2->iconSize()).cacheKey());
    QCOMPARE(f.ui().l2_cabval->text(), QStringLiteral("2"));

    // Four locomotives show their own numbers; three hides only the fourth.
    img.MVB_LOCO2_Show = 4;
    img.MVB_Loco3_NO_String = "30003";
    img.MVB_Loco4_NO_String = "30004";
    f.tick();
    QVERIFY(f.ui().l3->isVisible());
    QVERIFY(f.ui().l4->isVisible());
    QCOMPARE(f.ui().l3_locono->text(), QStringLiteral("30003"));
    QCOMPARE(f.ui().l4_locono->text(), QStringLiteral("30004"));
    QVERIFY(!f.ui().l3_iso->isVisible());
    img.MVB_LOCO2_Show = 3;
    f.tick();
    QVERIFY(f.ui().l3->isVisible());
    QVERIFY(!f.ui().l4->isVisible());
    img.MVB_LOCO2_Show = 0; // stale consist: only the first remains
    f.tick();
    QVERIFY(!f.ui().l2->isVisible());
    QVERIFY(!f.ui().l3->isVisible());
    QVERIFY(!f.ui().l4->isVisible());
    QVERIFY(f.ui().l1->isVisible());
}

void TestHomePage::unchangedTickLeavesWidgetsAlone()
{
    ShellFixture f;
    f.open();
    writeLiveImage(guiImage());
    f.tick(2);
    // Nothing new: no picture, style or geometry is set again, so no widget
    // asks to be repainted.
    QList<QWidget *> watched = {f.ui().uprim_val, f.ui().vbat, f.ui().bp_val, f.ui().loco_inverter1,
                                f.ui().lsdj_led, f.ui().panto, f.ui().homesub_table->viewport()};
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    QCoreApplication::processEvents();
    for (QWidget *w : watched)
        w->installEventFilter(&counter);
    f.tick(5);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
}

QTEST_MAIN(TestHomePage)
#include "test_home_page.moc"
