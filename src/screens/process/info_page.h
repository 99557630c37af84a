#pragma once
// One of the six read-only process information pages (node, energy,
// simulation, motor temperatures, software versions, inching): a table of
// labels and live values, opened from its menu entry or by the vehicle's
// page request, refreshed on every tick while it is the process page on
// show and reported to the vehicle under its page number.
//
// The six differ only in their description (InfoPageLayout): which box and
// table, the table's measures, the labels and where each value comes from.

#include "screens/screen.h"

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QTableWidget;
class QWidget;
struct ProcessImage;

struct InfoPageLayout {
    QString name;                // for the key pass's log
    int screenNo = 0;            // screen_id while on show
    int vcuPage = 0;             // requested and reported under this number
    int keyRow = 0;
    QWidget *box = nullptr;
    QAbstractButton *entry = nullptr;
    QTableWidget *table = nullptr;
    bool cabLabels = false;      // cab_selected names some rows
    // Widgets placed (and shown when `show`) by the opener, relative to the box.
    struct Placed {
        QWidget *widget;
        QRect rect;
        bool show;
    };
    std::vector<Placed> placed;
    QRect tableRect;
    int rows = 0;
    int col0 = 0, col1 = 0, rowHeight = 0, lastRowHeight = 0, labelPointSize = 0;
    // Fixed labels by row; an empty text is a row cab_selected names.
    std::vector<QString> labels;
    // The value column: one text a row, "" for a row without a value cell
    // (its status picture stands there).
    std::function<std::vector<QString>(const ProcessImage &)> values;
    // The status picture (simulation, inching): label and picture file by
    // status; "" keeps the picture.
    QLabel *statusLabel = nullptr;
    std::function<QString(const ProcessImage &)> statusPicture;
    // Extra steps of the opener before the table (inching's picture label).
    std::function<void()> beforeHide;
    // Own controls of the key ring (inching's arrows) and its reset.
    std::vector<QAbstractButton *> keyControls;
    std::function<void()> keyReset;
    std::function<void(int)> onKeyLevel;
};

class InfoPage : public Screen {
public:
    InfoPage(const ScreenContext &context, InfoPageLayout layout);

    // Lays the page out, labels it and fills it (node_info, on_energy_clicked, ...).
    void open();
    // Brings the value column and the status picture up to date.
    void refresh();

    const InfoPageLayout &layout() const { return layout_; }

private:
    InfoPageLayout layout_;
};

// The six descriptions, in menu order.
std::vector<InfoPageLayout> infoPageLayouts(const Ui_MainWindow &ui);

// "value unit", or the stale marker alone.
QString withUnit(const QString &text, const QString &unit, const char *stale);
