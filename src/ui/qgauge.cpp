#include "ui/qgauge.h"

#include <QEvent>
#include <QLCDNumber>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <climits>
#include <cmath>

namespace {

QGauge::SpeedSource g_speedSource = nullptr;

// Counter of the demonstration sweep (MyTimerSlot).
int g_sweep = 0;

const QColor kAlarmRed(135, 5, 5);
// The read-out of a value not known: the dim grey of the page's values
// without data.
const QColor kUnknownGrey(89, 89, 89);
const QString kAlarmStyle = QStringLiteral("background-color: transparent; color: rgb(135, 5, 5);");
const QString kDisabledStyle = QStringLiteral("background-color: transparent; color: rgb(200,200,200);");

QString indicatorStyle(const QColor &c)
{
    return QStringLiteral("background-color: transparent; color: rgb(%1,%2,%3);")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue());
}

// Truncates toward zero into int range; NaN gives 0. Converting an
// out-of-range double to int is undefined, so every painter argument and the
// digit count go through here.
int truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

} // namespace

void QGauge::setSpeedSource(SpeedSource source) { g_speedSource = source; }
QGauge::SpeedSource QGauge::speedSource() { return g_speedSource; }

QGauge::QGauge(QWidget *parent)
    : QWidget(parent)
{
    m_indicator = new QLCDNumber(this);

    setPrecision(0);
    setSteps(20);
    setBarSize(5);
    setMinimumSize(80, 80);
    setMaximumSize(1024, 1024);
    setStartAngle(225);
    setEndAngle(-45);

    setForeground(QColor(0, 120, 8, 255));
    setBackground(Qt::black);

    // Threshold handling stays off until the threshold itself is set below.
    setThresholdEnabled(false);
    setNumericIndicatorEnabled(true);

    showIndicatorColour();
    m_indicator->setSegmentStyle(QLCDNumber::Flat);
    m_indicator->setSmallDecimalPoint(true);
    m_autoDigitCount = true;

    setMinValue(0);
    setMaxValue(180);
    setDigitCount(5);
    setValue(0);

    setLabel(tr("Speed"));
    setUnits(QStringLiteral("Km/h"));
    setThreshold(140);
    setCircularBarEnabled(true);
    setCoverGlassEnabled(false);
    setEnabled(true);
}

QGauge::~QGauge()
{
    delete m_indicator;
    m_indicator = nullptr;
}

int QGauge::digits(int number)
{
    int count = 1;
    long long n = number;
    if (n < 0) {
        ++count;
        n = -n;
    }
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

double QGauge::angleOf(double v) const
{
    const double range = m_maxValue - m_minValue;
    // A range of zero or less (setMinValue takes any bottom) would divide by
    // zero; such a dial draws everything at the start angle.
    if (!(range > 0))
        return m_startAngle;
    return m_startAngle + (m_endAngle - m_startAngle) / range * (v - m_minValue);
}

int QGauge::digitCount() const
{
    if (m_autoDigitCount)
        return -1;
    return m_indicator->digitCount();
}

void QGauge::showIndicatorColour()
{
    QString style;
    if (!m_known)
        style = indicatorStyle(kUnknownGrey);
    else if (!isEnabled())
        style = kDisabledStyle;
    else if (m_enableThreshold && m_applied >= m_threshold)
        style = kAlarmStyle;
    else
        style = indicatorStyle(m_foreground);
    // Setting a style sheet polishes the read-out again: only on a change.
    if (m_indicator->styleSheet() != style)
        m_indicator->setStyleSheet(style);
}

void QGauge::showNumber(double v)
{
    if (m_autoDigitCount)
        m_indicator->setDigitCount(digits(truncToInt(v)));
    m_indicator->display(v);
}

void QGauge::setValue(double v)
{
    if (!isEnabled())
        return;

    if (std::isnan(v)) {
        // Not a number cannot be placed on the dial: refused like a value
        // outside the range, and nothing is stored.
        emit errorSignal(8);
        return;
    }
    m_applied = v;
    const bool wasKnown = m_known;
    m_known = true;
    if (v > m_maxValue) {
        // The needle stops at the top of the dial; the read-out still shows
        // the value, since a speed read-out that under-reads in overspeed
        // is wrong. Only an infinite value has no number to show.
        m_value = m_maxValue;
        emit errorSignal(8);
        if (std::isfinite(v))
            showNumber(v);
    } else if (v < m_minValue) {
        // The read-out keeps its number, unless it shows none.
        m_value = m_minValue;
        emit errorSignal(8);
        if (!wasKnown)
            showNumber(v);
    } else {
        m_value = v;
        showNumber(v);
    }

    if (m_enableThreshold)
        thresholdManager();
    showIndicatorColour();
    update();
}

void QGauge::setValueUnknown()
{
    if (!m_known)
        return;
    m_known = false;
    if (m_autoDigitCount)
        m_indicator->setDigitCount(2);
    m_indicator->display(QStringLiteral("--"));
    showIndicatorColour();
    update();
}

void QGauge::setValue(int v)
{
    setValue(double(v));
    update();
}

void QGauge::setMinValue(double v)
{
    m_minValue = v;
    update();
}

void QGauge::setMinValue(int v) { setMinValue(double(v)); }

void QGauge::setMaxValue(double v)
{
    if (v > m_minValue) {
        m_maxValue = v;
        update();
    } else {
        emit errorSignal(1);
    }
}

void QGauge::setMaxValue(int v) { setMaxValue(double(v)); }

void QGauge::setThreshold(double v)
{
    if (v > m_minValue && v < m_maxValue) {
        m_threshold = v;
        m_enableThreshold = true;
        showIndicatorColour();
        update();
    } else {
        emit errorSignal(3);
    }
}

void QGauge::setThreshold(int v) { setThreshold(double(v)); }

void QGauge::setPrecision(int precision)
{
    m_precision = precision;
    update();
}

void QGauge::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void QGauge::setUnits(const QString &units)
{
    m_units = units;
    update();
}

void QGauge::setSteps(int steps)
{
    if (steps < 2)
        return;
    m_steps = steps;
    update();
}

void QGauge::setBarSize(int size)
{
    m_barSize = size;
    update();
}

void QGauge::setStartAngle(int degrees)
{
    m_startAngle = degrees;
    update();
}

void QGauge::setEndAngle(int degrees)
{
    m_endAngle = degrees;
    update();
}

void QGauge::setForeground(const QColor &colour)
{
    m_foreground = colour;
    showIndicatorColour();
    update();
}

void QGauge::setBackground(const QColor &colour)
{
    m_background = colour;
    showIndicatorColour();
    update();
}

void QGauge::setThresholdEnabled(bool enable)
{
    m_enableThreshold = enable;
    showIndicatorColour();
    update();
}

void QGauge::setNumericIndicatorEnabled(bool enable)
{
    m_enableNumericIndicator = enable;
    m_indicator->setVisible(enable);
    update();
}

void QGauge::setCircularBarEnabled(bool enable)
{
    m_circularBarEnabled = enable;
    update();
}

void QGauge::setCoverGlassEnabled(bool enable)
{
    m_coverGlassEnabled = enable;
    update();
}

void QGauge::setDigitCount(int count)
{
    if (count < 1)
        m_autoDigitCount = true;
    else
        m_indicator->setDigitCount(count);
}

void QGauge::thresholdManager()
{
    if (m_value > m_threshold)
        emit thresholdAlarm(true);
    else if (m_value < m_threshold)
        emit thresholdAlarm(false);
}

void QGauge::get_speedval() {}

void QGauge::MyTimerSlot()
{
    setValue(g_sweep);
    ++g_sweep;
    if (g_sweep == 180)
        g_sweep = 0;
}

int QGauge::alarmSpeed() const
{
    if (g_speedSource)
        return g_speedSource();
    return truncToInt(m_value);
}

bool QGauge::inAlarm() const
{
    // A speed not known is no alarm, whatever was last given or is read.
    return m_known && double(alarmSpeed()) >= m_threshold;
}

void QGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int s = qMin(width(), height());
    painter.setViewport((width() - s) / 2, (height() - s) / 2, s, s);
    painter.setWindow(-50, -50, 100, 100);

    const bool enabled = isEnabled();
    const bool alarm = inAlarm();
    const double valueAngle = angleOf(m_value);

    // Background disc.
    painter.save();
    painter.setBrush(QBrush(m_background, Qt::SolidPattern));
    painter.drawEllipse(QRect(-45, -45, 90, 90));
    painter.restore();

    // Circular bar, and its alarm part beyond the threshold; none for a
    // value not known.
    if (m_circularBarEnabled && m_known) {
        painter.save();
        const QRectF barRect(-35, -35, 70, 70);
        QRadialGradient gradient(QPointF(0, 0), 49, QPointF(0, 0));
        gradient.setColorAt(0.7, enabled ? m_foreground : QColor(Qt::gray));
        gradient.setColorAt(0.9, Qt::black);
        painter.setPen(QPen(QBrush(gradient), m_barSize, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawArc(barRect, truncToInt(m_startAngle * 16.0),
                        truncToInt((valueAngle - m_startAngle) * 16));

        if (alarm) {
            // The alarm part covers the bar from the threshold's angle to the
            // value's angle, so red marks exactly the speed above the limit.
            const double t = angleOf(m_threshold);
            const double span = valueAngle - t;
            const bool beyond = (m_endAngle < m_startAngle) ? span < 0 : span > 0;
            if (beyond) {
                QRadialGradient alarmGradient(QPointF(0, 0), 49, QPointF(0, 0));
                alarmGradient.setColorAt(0.7, enabled ? kAlarmRed : QColor());
                alarmGradient.setColorAt(0.9, Qt::black);
                painter.setPen(QPen(QBrush(alarmGradient), m_barSize, Qt::SolidLine, Qt::SquareCap,
                                    Qt::BevelJoin));
                painter.drawArc(barRect, truncToInt(t * 16), truncToInt(span * 16));
            }
        }
        painter.restore();
    }

    // Ticks: background-coloured lines that cut gaps into the bar.
    painter.save();
    painter.setPen(QPen(m_background, 1));
    painter.save();
    painter.rotate(-m_startAngle);
    const int tickStep = (m_startAngle - m_endAngle) / m_steps;
    for (int i = 0; i <= m_steps; ++i) {
        painter.drawLine(30, 0, 40, 0);
        painter.rotate(tickStep);
    }
    painter.restore();
    painter.drawArc(QRectF(-28, -28, 56, 56), m_startAngle * 16, (m_endAngle - m_startAngle) * 16);
    painter.restore();

    // Cover glass.
    if (m_coverGlassEnabled) {
        painter.save();
        QLinearGradient glass(QPointF(-15, -45), QPointF(90, 75));
        glass.setColorAt(0.0, QColor(255, 255, 255, 30));
        glass.setColorAt(0.3, QColor(120, 120, 120, 20));
        painter.setBrush(glass);
        painter.setPen(QPen(QBrush(glass), 0));
        painter.drawEllipse(QRect(-45, -45, 90, 90));
        painter.restore();
    }

    const QColor textColour = enabled ? m_foreground : QColor(Qt::gray);

    // Label below the centre.
    painter.save();
    painter.setPen(textColour);
    painter.setBrush(QBrush(textColour, Qt::SolidPattern));
    painter.setFont(font());
    painter.drawText(QRectF(-15, 20, 30, 20), Qt::AlignCenter, m_label);
    painter.restore();

    // Units above the centre.
    painter.save();
    painter.setPen(textColour);
    painter.setBrush(QBrush(textColour, Qt::SolidPattern));
    painter.setFont(font());
    painter.drawText(QRectF(-20, -30, 40, 20), Qt::AlignCenter, m_units);
    painter.restore();

    // Rim: a full circle that overlaps itself by 30 degrees.
    painter.save();
    QLinearGradient crown(QPointF(-70, -70), QPointF(104, 104));
    crown.setColorAt(0.0, Qt::white);
    crown.setColorAt(0.3, QColor(30, 30, 30, 250));
    painter.setPen(QPen(QBrush(crown), 3));
    painter.drawArc(QRectF(-47, -47, 94, 94), 480, 6240);
    painter.restore();

    // Threshold mark near the outer edge.
    if (m_enableThreshold) {
        const double t = angleOf(m_threshold);
        painter.setPen(QPen(alarm ? kAlarmRed : QColor(40, 40, 40), 2));
        painter.drawArc(QRectF(-40, -40, 80, 80), truncToInt(t) * 16, truncToInt(m_endAngle - t) * 16);
    }
}

void QGauge::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int s = qMin(width(), height());
    m_indicator->setGeometry(width() / 2 - s / 4, height() / 2 - s / 6, s / 2, s / 3);
    update();
}

void QGauge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (!m_indicator)
        return;
    if (!isEnabled() || !m_known) {
        // A value not known stays so: no change event brings back a number.
        showIndicatorColour();
        update();
    } else {
        // The value last applied, not the stored one: a value above the
        // range keeps its number on the read-out.
        setValue(m_applied);
    }
}
