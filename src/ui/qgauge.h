#pragma once
// The home page's circular speedometer.
//
// Draws, in a square dial, a background disc, a circular bar from the start
// angle to the angle of the value, tick marks, a label, a units text, a rim,
// an optional cover glass and a threshold mark, and carries a seven-segment
// read-out in its middle that shows the value and turns red at the
// threshold; a value above the range puts the needle at the top while the
// read-out shows the value itself. A value the gauge is told it does not
// know (setValueUnknown) shows no number, no bar and no alarm colour until
// the next value comes. All drawing happens in a logical
// 100 x 100 window centred on the dial; angles are degrees
// counter-clockwise from 3 o'clock.

#include <QColor>
#include <QString>
#include <QWidget>

class QLCDNumber;

class QGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold)
    Q_PROPERTY(int precision READ precision WRITE setPrecision)
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(QString units READ units WRITE setUnits)
    Q_PROPERTY(int steps READ steps WRITE setSteps)
    Q_PROPERTY(int startAngle READ startAngle WRITE setStartAngle)
    Q_PROPERTY(int endAngle READ endAngle WRITE setEndAngle)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground)
    Q_PROPERTY(QColor background READ background WRITE setBackground)
    Q_PROPERTY(bool enableThreshold READ isThresholdEnabled WRITE setThresholdEnabled)
    Q_PROPERTY(bool enableNumericIndicator READ isNumericIndicatorEnabled WRITE setNumericIndicatorEnabled)
    Q_PROPERTY(bool circularBarEnabled READ isCircularBarEnabled WRITE setCircularBarEnabled)
    Q_PROPERTY(bool coverGlassEnabled READ isCoverGlassEnabled WRITE setCoverGlassEnabled)
    Q_PROPERTY(int digitCount READ digitCount WRITE setDigitCount)
    Q_PROPERTY(int barSize READ barSize WRITE setBarSize)

public:
    // Where the dial reads the vehicle's current speed for its alarm
    // colouring (the alarm part of the bar and the threshold mark). The
    // shell points it at the GUI thread's copy of the process image; while
    // none is installed the gauge's own value is used.
    using SpeedSource = int (*)();
    static void setSpeedSource(SpeedSource source);
    static SpeedSource speedSource();

    explicit QGauge(QWidget *parent = nullptr);
    ~QGauge() override;

    double value() const { return m_value; }
    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    double threshold() const { return m_threshold; }
    int precision() const { return m_precision; }
    QString label() const { return m_label; }
    QString units() const { return m_units; }
    int steps() const { return m_steps; }
    int startAngle() const { return m_startAngle; }
    int endAngle() const { return m_endAngle; }
    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }
    bool isThresholdEnabled() const { return m_enableThreshold; }
    bool isNumericIndicatorEnabled() const { return m_enableNumericIndicator; }
    bool isCircularBarEnabled() const { return m_circularBarEnabled; }
    bool isCoverGlassEnabled() const { return m_coverGlassEnabled; }
    int digitCount() const;
    int barSize() const { return m_barSize; }
    // False from setValueUnknown until the next value.
    bool isValueKnown() const { return m_known; }

    // The read-out in the middle of the dial (for layout checks and tests).
    QLCDNumber *numericIndicator() const { return m_indicator; }

    // Characters of an integer in decimal, the minus sign included.
    static int digits(int number);

    // Mapped angle of a value on the dial, in degrees.
    double angleOf(double v) const;

signals:
    void errorSignal(int code);
    void thresholdAlarm(bool above);

public slots:
    void setValue(double value);
    void setValue(int value);
    // The value is not known (its source is stale): the read-out shows "--"
    // in a dim grey, as the other values of the page without data do, and
    // the dial no bar and nothing in the alarm colour. The stored value
    // stays; the next setValue shows a value again.
    void setValueUnknown();
    void setMinValue(double value);
    void setMinValue(int value);
    void setMaxValue(double value);
    void setMaxValue(int value);
    void setThreshold(double value);
    void setThreshold(int value);
    void setPrecision(int precision);
    void setLabel(const QString &label);
    void setUnits(const QString &units);
    void setSteps(int steps);
    void setBarSize(int size);
    void setStartAngle(int degrees);
    void setEndAngle(int degrees);
    void setForeground(const QColor &colour);
    void setBackground(const QColor &colour);
    void setThresholdEnabled(bool enable);
    void setNumericIndicatorEnabled(bool enable);
    void setCircularBarEnabled(bool enable);
    void setCoverGlassEnabled(bool enable);
    void setDigitCount(int count);
    void thresholdManager();
    void get_speedval();
    void MyTimerSlot();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int alarmSpeed() const;
    bool inAlarm() const;
    // The read-out's colour from everything that decides it: whether the
    // value is known, whether the widget is enabled, the last value against
    // the threshold, the foreground.
    void showIndicatorColour();
    void showNumber(double v);

    double m_value = 0;
    // The last value setValue was given (not a NaN): a change event applies
    // it again.
    double m_applied = 0;
    bool m_known = true;
    double m_maxValue = 0;
    double m_minValue = 0;
    int m_precision = 0;
    QString m_label;
    QString m_units;
    int m_steps = 0;
    int m_barSize = 0;
    int m_startAngle = 0;
    int m_endAngle = 0;
    double m_threshold = 0;
    bool m_autoDigitCount = false;
    bool m_enableThreshold = false;
    bool m_enableNumericIndicator = false;
    bool m_circularBarEnabled = false;
    bool m_coverGlassEnabled = false;
    QColor m_foreground;
    QColor m_background;
    QLCDNumber *m_indicator = nullptr;
};
