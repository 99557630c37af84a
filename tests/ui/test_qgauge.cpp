// The speed gauge: value handling (clamping, signals, read-out colour and
// digits), the setters' checks, the layout of the read-out, and what the
// dial draws where.
#include "ui/qgauge.h"

#include "support/gauge_looks.h"

#include <QLCDNumber>
#include <QSignalSpy>
#include <QtMath>
#include <QtTest>

#include <cmath>

namespace {

const QString kRed = QStringLiteral("background-color: transparent; color: rgb(135, 5, 5);");
const QString kGreen = QStringLiteral("background-color: transparent; color: rgb(0,120,8);");
const QString kGrey = QStringLiteral("background-color: transparent; color: rgb(200,200,200);");

int g_speed = 0;
int busSpeed() { return g_speed; }

// Colour of the dial at `degrees` (counter-clockwise from 3 o'clock) and
// `radius` in the dial's logical units, for a square gauge of `side` pixels.
QColor dialPixel(const QImage &image, int side, double degrees, double radius)
{
    const double scale = side / 100.0;
    const double a = qDegreesToRadians(degrees);
    const int x = qRound(side / 2.0 + radius * scale * std::cos(a));
    const int y = qRound(side / 2.0 - radius * scale * std::sin(a));
    return image.pixelColor(x, y);
}

bool isGreen(const QColor &c) { return c.green() > 80 && c.red() < 50 && c.blue() < 50; }
bool isRed(const QColor &c) { return c.red() > 90 && c.green() < 45 && c.blue() < 45; }
bool isBlack(const QColor &c) { return c.red() < 25 && c.green() < 25 && c.blue() < 25; }
bool isDarkGrey(const QColor &c)
{
    return qAbs(c.red() - 40) < 15 && qAbs(c.green() - 40) < 15 && qAbs(c.blue() - 40) < 15;
}

QImage render(QGauge &gauge, int side)
{
    gauge.resize(side, side);
    return gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class QGaugeTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QGauge::setSpeedSource(nullptr); }

    void defaults()
    {
        QGauge gauge;
        QCOMPARE(gauge.value(), 0.0);
        QCOMPARE(gauge.minValue(), 0.0);
        QCOMPARE(gauge.maxValue(), 180.0);
        QCOMPARE(gauge.threshold(), 140.0);
        QVERIFY(gauge.isThresholdEnabled());
        QCOMPARE(gauge.label(), QStringLiteral("Speed"));
        QCOMPARE(gauge.units(), QStringLiteral("Km/h"));
        QCOMPARE(gauge.steps(), 20);
        QCOMPARE(gauge.barSize(), 5);
        QCOMPARE(gauge.startAngle(), 225);
        QCOMPARE(gauge.endAngle(), -45);
        QCOMPARE(gauge.foreground(), QColor(0, 120, 8));
        QCOMPARE(gauge.background(), QColor(Qt::black));
        QVERIFY(gauge.isCircularBarEnabled());
        QVERIFY(!gauge.isCoverGlassEnabled());
        QVERIFY(gauge.isNumericIndicatorEnabled());
        QCOMPARE(gauge.digitCount(), -1);
        QCOMPARE(gauge.minimumSize(), QSize(80, 80));
        QCOMPARE(gauge.maximumSize(), QSize(1024, 1024));
        QLCDNumber *lcd = gauge.numericIndicator();
        QCOMPARE(lcd->intValue(), 0);
        QCOMPARE(lcd->digitCount(), 1);
        QCOMPARE(lcd->segmentStyle(), QLCDNumber::Flat);
        QVERIFY(lcd->smallDecimalPoint());
        QCOMPARE(lcd->styleSheet(), kGreen);
        QCOMPARE(gauge.angleOf(0), 225.0);
        QCOMPARE(gauge.angleOf(180), -45.0);
        QCOMPARE(gauge.angleOf(140), 15.0);
    }

    void setValue_data()
    {
        QTest::addColumn<double>("minValue");
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("rangeError");
        QTest::addColumn<int>("alarm"); // -1 none emitted, 0 false, 1 true
        QTest::addColumn<double>("shown");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("style");
        //                              min   input  stored  error alarm shown digits style
        QTest::newRow("above range") << 0.0 << 200.0 << 180.0 << true << 1 << 200.0 << 3 << kRed;
        QTest::newRow("far above range") << 0.0 << 1200.0 << 180.0 << true << 1 << 1200.0 << 4 << kRed;
        QTest::newRow("below range") << 0.0 << -5.0 << 0.0 << true << 0 << 0.0 << 1 << kGreen;
        QTest::newRow("at threshold") << 0.0 << 140.0 << 140.0 << false << -1 << 140.0 << 3 << kRed;
        QTest::newRow("just below") << 0.0 << 139.5 << 139.5 << false << 0 << 139.5 << 3 << kGreen;
        QTest::newRow("above threshold") << 0.0 << 141.0 << 141.0 << false << 1 << 141.0 << 3 << kRed;
        QTest::newRow("two digits") << 0.0 << 99.0 << 99.0 << false << 0 << 99.0 << 2 << kGreen;
        QTest::newRow("three digits") << 0.0 << 100.0 << 100.0 << false << 0 << 100.0 << 3 << kGreen;
        QTest::newRow("top of range") << 0.0 << 180.0 << 180.0 << false << 1 << 180.0 << 3 << kRed;
        QTest::newRow("minus sign counts") << -50.0 << -5.0 << -5.0 << false << 0 << -5.0 << 2 << kGreen;
        QTest::newRow("not a number") << 0.0 << double(NAN) << 0.0 << true << -1 << 0.0 << 1 << kGreen;
        QTest::newRow("infinite") << 0.0 << double(INFINITY) << 180.0 << true << 1 << 0.0 << 1 << kRed;
    }
    void setValue()
    {
        QFETCH(double, minValue);
        QFETCH(double, input);
        QFETCH(double, stored);
        QFETCH(bool, rangeError);
        QFETCH(int, alarm);
        QFETCH(double, shown);
        QFETCH(int, digits);
        QFETCH(QString, style);

        QGauge gauge;
        gauge.setMinValue(minValue);
        QSignalSpy errors(&gauge, &QGauge::errorSignal);
        QSignalSpy alarms(&gauge, &QGauge::thresholdAlarm);
        gauge.setValue(input);

        QCOMPARE(gauge.value(), stored);
        QCOMPARE(errors.size(), rangeError ? 1 : 0);
        if (rangeError)
            QCOMPARE(errors.first().first().toInt(), 8);
        if (alarm < 0) {
            QCOMPARE(alarms.size(), 0);
        } else {
            QCOMPARE(alarms.size(), 1);
            QCOMPARE(alarms.first().first().toBool(), alarm == 1);
        }
        QCOMPARE(gauge.numericIndicator()->value(), shown);
        QCOMPARE(gauge.numericIndicator()->digitCount(), digits);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), style);
    }

    // A speed above the dial's top after a climb: the needle stays at the
    // top, the read-out follows the speed (not the last value in range) in
    // the alarm colour, and keeps it through a change event, which applies
    // the value again.
    void overspeedShowsTheSpeedWithTheNeedleAtTheTop()
    {
        const int side = 400;
        QGauge gauge;
        QGauge::setSpeedSource(&busSpeed);
        for (int speed : {150, 179, 200}) {
            g_speed = speed;
            gauge.setValue(speed);
        }
        QCOMPARE(gauge.value(), 180.0);
        QCOMPARE(gauge.numericIndicator()->value(), 200.0);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);
        const QImage image = render(gauge, side);
        QVERIFY(isRed(dialPixel(image, side, -40, 35)));   // the bar runs to the top
        QVERIFY(isBlack(dialPixel(image, side, -55, 35))); // and no further

        gauge.setEnabled(false);
        gauge.setEnabled(true);
        gauge.setFont(QFont(QStringLiteral("Sans"), 31));
        QCOMPARE(gauge.value(), 180.0);
        QCOMPARE(gauge.numericIndicator()->value(), 200.0);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);

        // Back in range: the number and the needle follow again.
        g_speed = 120;
        gauge.setValue(120);
        QCOMPARE(gauge.value(), 120.0);
        QCOMPARE(gauge.numericIndicator()->value(), 120.0);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kGreen);
    }

    void setValueIntConverts()
    {
        QGauge gauge;
        QSignalSpy alarms(&gauge, &QGauge::thresholdAlarm);
        gauge.setValue(150);
        QCOMPARE(gauge.value(), 150.0);
        QCOMPARE(alarms.size(), 1);
        QCOMPARE(gauge.numericIndicator()->intValue(), 150);
    }

    void rangeAndThresholdChecks()
    {
        QGauge gauge;
        QSignalSpy errors(&gauge, &QGauge::errorSignal);

        gauge.setThreshold(180); // not strictly inside the range
        gauge.setThreshold(0);
        QCOMPARE(gauge.threshold(), 140.0);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.at(0).first().toInt(), 3);
        QCOMPARE(errors.at(1).first().toInt(), 3);

        gauge.setThresholdEnabled(false);
        gauge.setThreshold(100);
        QCOMPARE(gauge.threshold(), 100.0);
        QVERIFY(gauge.isThresholdEnabled());

        errors.clear();
        gauge.setMaxValue(0); // not above the bottom
        QCOMPARE(gauge.maxValue(), 180.0);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toInt(), 1);
        gauge.setMaxValue(240);
        QCOMPARE(gauge.maxValue(), 240.0);

        gauge.setSteps(1);
        QCOMPARE(gauge.steps(), 20);
        gauge.setSteps(27);
        QCOMPARE(gauge.steps(), 27);

        gauge.setMinValue(500); // taken without a test; the dial must still draw
        QCOMPARE(gauge.minValue(), 500.0);
        QCOMPARE(gauge.angleOf(100), double(gauge.startAngle()));
        QVERIFY(!render(gauge, 120).isNull());
    }

    void digitCountSwitch()
    {
        QGauge gauge;
        gauge.setDigitCount(4);
        QCOMPARE(gauge.numericIndicator()->digitCount(), 4);
        QCOMPARE(gauge.digitCount(), -1); // the automatic count stays on
        gauge.setValue(12);
        QCOMPARE(gauge.numericIndicator()->digitCount(), 2);
        gauge.setDigitCount(0);
        QCOMPARE(gauge.digitCount(), -1);
    }

    void digits_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("count");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("9") << 9 << 1;
        QTest::newRow("10") << 10 << 2;
        QTest::newRow("180") << 180 << 3;
        QTest::newRow("-1") << -1 << 2;
        QTest::newRow("-100") << -100 << 4;
        QTest::newRow("max") << INT_MAX << 10;
        QTest::newRow("min") << INT_MIN << 11;
    }
    void digits()
    {
        QFETCH(int, number);
        QFETCH(int, count);
        QCOMPARE(QGauge::digits(number), count);
    }

    void coloursOfTheReadOut()
    {
        QGauge gauge;
        gauge.setForeground(QColor(10, 20, 30));
        QCOMPARE(gauge.numericIndicator()->styleSheet(),
                 QStringLiteral("background-color: transparent; color: rgb(10,20,30);"));
        gauge.setBackground(QColor(1, 2, 3)); // the read-out keeps the foreground
        QCOMPARE(gauge.numericIndicator()->styleSheet(),
                 QStringLiteral("background-color: transparent; color: rgb(10,20,30);"));

        // Disabled: grey read-out, setValue ignored; enabled again: colour back.
        gauge.setValue(150);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);
        QSignalSpy alarms(&gauge, &QGauge::thresholdAlarm);
        gauge.setEnabled(false);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kGrey);
        gauge.setValue(20);
        QCOMPARE(gauge.value(), 150.0);
        QCOMPARE(alarms.size(), 0);
        gauge.setEnabled(true);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);
        QVERIFY(alarms.size() >= 1);
        QCOMPARE(alarms.last().first().toBool(), true);
    }

    // The read-out's colour is decided by the value, the threshold, whether
    // the threshold is on, the foreground and whether the widget is
    // enabled: it follows a change of any of them, not only a new value.
    void readOutColourFollowsEveryInput()
    {
        QGauge gauge;
        gauge.setValue(119); // threshold 140
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kGreen);
        gauge.setThreshold(100);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);
        gauge.setThreshold(119); // at the threshold
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);
        gauge.setThreshold(120);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kGreen);
        gauge.setThreshold(100);
        gauge.setThresholdEnabled(false);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kGreen);
        gauge.setThresholdEnabled(true);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);
        gauge.setForeground(QColor(10, 20, 30)); // the alarm colour stays
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);
        gauge.setBackground(QColor(1, 2, 3));
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);
        gauge.setThreshold(150);
        QCOMPARE(gauge.numericIndicator()->styleSheet(),
                 QStringLiteral("background-color: transparent; color: rgb(10,20,30);"));
        gauge.setEnabled(false);
        gauge.setThreshold(100);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kGrey);
        gauge.setEnabled(true);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kRed);
    }

    // A value the gauge is told it does not know: no number, no bar and
    // nothing in the alarm red, whatever the value before (above the top of
    // the dial here) and whatever the vehicle's speed; change events keep
    // it so, and the next value is shown again.
    void unknownValueShowsNoNumberNorAlarm()
    {
        using namespace gaugelooks;
        const int side = 400;
        QGauge gauge;
        QGauge::setSpeedSource(&busSpeed);
        g_speed = 247;
        gauge.setValue(247);
        render(gauge, side);
        QVERIFY(showsADigit(*gauge.numericIndicator()));
        QVERIFY(showsAlarmRed(gauge));
        QVERIFY(gauge.isValueKnown());

        gauge.setValueUnknown();
        QVERIFY(!gauge.isValueKnown());
        const auto showsNothingKnown = [&] {
            const QImage image = render(gauge, side);
            QVERIFY(!showsADigit(*gauge.numericIndicator()));
            QVERIFY(!showsAlarmRed(gauge));
            QVERIFY(isBlack(dialPixel(image, side, 150, 35)));   // no bar
            QVERIFY(isDarkGrey(dialPixel(image, side, -40, 40))); // the threshold mark at rest
        };
        showsNothingKnown();
        gauge.setFont(QFont(QStringLiteral("Sans"), 31));
        gauge.setEnabled(false);
        gauge.setEnabled(true);
        gauge.setThreshold(100);
        gauge.setForeground(QColor(0, 120, 8));
        showsNothingKnown();
        gauge.setValueUnknown(); // told again: no change
        showsNothingKnown();

        g_speed = 60;
        gauge.setValue(60);
        QVERIFY(gauge.isValueKnown());
        const QImage image = render(gauge, side);
        QVERIFY(showsADigit(*gauge.numericIndicator()));
        QCOMPARE(gauge.numericIndicator()->value(), 60.0);
        QCOMPARE(gauge.numericIndicator()->styleSheet(), kGreen);
        QVERIFY(isGreen(dialPixel(image, side, 150, 35)));
        QVERIFY(!showsAlarmRed(gauge));
    }

    void readOutPlacement_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("readOut");
        QTest::newRow("home page") << QSize(371, 411) << QRect(93, 144, 185, 123);
        QTest::newRow("wide") << QSize(200, 100) << QRect(75, 34, 50, 33);
    }
    void readOutPlacement()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, readOut);
        QGauge gauge;
        gauge.resize(size);
        gauge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gauge));
        QCOMPARE(gauge.numericIndicator()->geometry(), readOut);
        gauge.setNumericIndicatorEnabled(false);
        QVERIFY(gauge.numericIndicator()->isHidden());
    }

    // The bar runs from the start angle to the value; beyond the threshold,
    // while the vehicle's speed is at or above it, its part past the
    // threshold is red and so is the threshold mark.
    void barAndAlarmPixels()
    {
        const int side = 400;
        QGauge gauge;
        QGauge::setSpeedSource(&busSpeed);

        g_speed = 90;
        gauge.setValue(90); // angle 90: straight up
        QImage image = render(gauge, side);
        QVERIFY(isGreen(dialPixel(image, side, 150, 35)));
        QVERIFY(isGreen(dialPixel(image, side, 100, 35)));
        QVERIFY(isBlack(dialPixel(image, side, 60, 35)));
        QVERIFY(isBlack(dialPixel(image, side, 0, 35)));
        QVERIFY(isDarkGrey(dialPixel(image, side, -20, 40))); // threshold mark, no alarm
        QVERIFY(isDarkGrey(dialPixel(image, side, 10, 40)));

        g_speed = 170;
        gauge.setValue(170); // angle -30
        image = render(gauge, side);
        QVERIFY(isGreen(dialPixel(image, side, 150, 35)));
        QVERIFY(isGreen(dialPixel(image, side, 40, 35)));  // below the threshold's angle 15
        QVERIFY(isRed(dialPixel(image, side, 0, 35)));     // past the threshold
        QVERIFY(isRed(dialPixel(image, side, -20, 35)));
        QVERIFY(isBlack(dialPixel(image, side, -40, 35))); // past the value
        QVERIFY(isRed(dialPixel(image, side, -40, 40)));   // threshold mark in alarm
        QVERIFY(isBlack(dialPixel(image, side, 30, 40)));  // the mark starts at the threshold

        // The alarm colouring follows the vehicle's speed, not the value.
        g_speed = 100;
        image = render(gauge, side);
        QVERIFY(isGreen(dialPixel(image, side, 0, 35)));
        QVERIFY(isDarkGrey(dialPixel(image, side, -40, 40)));

        // No speed source: the gauge's own value decides.
        QGauge::setSpeedSource(nullptr);
        image = render(gauge, side);
        QVERIFY(isRed(dialPixel(image, side, 0, 35)));
    }

    void ticksCutTheBar()
    {
        const int side = 400;
        QGauge gauge;
        gauge.setValue(180);
        const QImage image = render(gauge, side);
        // Ticks every 13 degrees from 225: 212, 199, ... ; between them the bar.
        QVERIFY(isBlack(dialPixel(image, side, 212, 35)));
        QVERIFY(isBlack(dialPixel(image, side, 199, 35)));
        QVERIFY(!isBlack(dialPixel(image, side, 205.5, 35)));
        gauge.setSteps(27); // 10 degree steps: ticks at 215, 205, ...
        const QImage tenDegrees = render(gauge, side);
        QVERIFY(isBlack(dialPixel(tenDegrees, side, 205, 35)));
        QVERIFY(!isBlack(dialPixel(tenDegrees, side, 210, 35)));
    }

    void disabledDrawsGrey()
    {
        const int side = 400;
        QGauge gauge;
        gauge.setValue(90);
        gauge.setEnabled(false);
        const QImage image = render(gauge, side);
        const QColor bar = dialPixel(image, side, 150, 35);
        QVERIFY(bar.red() > 100 && qAbs(bar.red() - bar.green()) < 10 && qAbs(bar.green() - bar.blue()) < 10);
    }

    void squareDialInAWideWidget()
    {
        QGauge gauge;
        gauge.setValue(90);
        gauge.resize(200, 100);
        const QImage image = gauge.grab().toImage();
        // The disc is centred horizontally: its left and right margins are black
        // of the widget's own background only outside x 50..150.
        const QColor topOfBar = image.pixelColor(100, 50 - 35);
        QVERIFY(isGreen(topOfBar) || topOfBar.green() > 60);
        const QColor leftOfDial = image.pixelColor(20, 50);
        QVERIFY(!isGreen(leftOfDial));
    }
};

QTEST_MAIN(QGaugeTest)
#include "test_qgauge.moc"
