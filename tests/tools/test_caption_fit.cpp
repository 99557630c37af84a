// Captions that fit their boxes in the form's fonts (the board's, or their
// stand-ins on a PC), as the picture tool's fit report judges them: the
// report's own rules (a framed label's indent, every line of a caption),
// then the password pad's prompt, the date and time page's separators in
// both roles and message 99's summary with its widest values; then the
// result texts of the imports, backups and exports: a long one shown whole,
// wrapped, where its transfer shows it, and every one the program can
// compose fitting its message box or status label.

#include "caption_fit.h"
#include "result_text_fit.h"

#include "shell/shell_fixture.h"

#include "screens/diagnosis/diagnosis_details_page.h"
#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/pendrive_transfers.h"
#include "screens/process/condition_page.h"
#include "screens/result_texts.h"
#include "screens/screen_list.h"
#include "platform/paths.h"
#include "platform/png_check.h"
#include "platform/picture_file.h"
#include "platform/steering_characters.h"
#include "shell/maintenance_commands.h"
#include "shell/screen_ids.h"
#include "recorder/recorder_state.h"
#include "support/dds_record_maker.h"
#include "support/file_tree.h"
#include "support/hostile_pictures.h"
#include "ui/form_fonts.h"
#include "ui/text_resolution.h"
#include "ui/wrapped_text.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>

class TestCaptionFit : public QObject {
    Q_OBJECT
private slots:
    void reportCountsIndentAndLines_data();
    void reportCountsIndentAndLines();
    void spannedCellHasItsColumnsRoom_data();
    void spannedCellHasItsColumnsRoom();
    void cellReportedOnlyWhenItsTextIsCut_data();
    void cellReportedOnlyWhenItsTextIsCut();
    void cellReportedOnlyWhenOnScreen_data();
    void cellReportedOnlyWhenOnScreen();
    void passwordPadPrompt();
    void dateTimeSeparators_data();
    void dateTimeSeparators();
    void simulationSummary();
    void diagnosisListAndDetails();
    void diagnosisListLongerThanItsView();
    void longResultTextShownWholeWhereItsTransferShowsIt_data();
    void longResultTextShownWholeWhereItsTransferShowsIt();
    void pictureRefusalShowsItsReasonWholeForAnyName_data();
    void pictureRefusalShowsItsReasonWholeForAnyName();
    void everyResultTextFits();
    void everyWheelRefusalFits();
};

namespace {

// The file transfer pop-up, opened with its access code as a maintainer
// opens it.
bool openTransferPopUp(MainWindow &w, ShellFixture &f, DduServicePages &pages)
{
    pages.askFileTransfer();
    for (const char digit : {'7', '3', '8', '5'})
        clickNamed(w, QByteArray("b_key").append(digit).constData());
    clickNamed(w, "b_keyOK");
    return f.ui().Gfile_transfer->isVisible();
}

// The place a transfer's result shows at: the pop-up for no label, else the
// page over the logging page that holds `label`, as the right code opens
// it (the configure page the status of records, the settings page the rest).
bool openWhereTheResultShows(MainWindow &w, ShellFixture &f, DduServicePages &pages, const QString &label)
{
    if (label.isEmpty())
        return openTransferPopUp(w, f, pages);
    w.navigation().we_are_in_home = 0;
    w.maintenance();
    clickNamed(w, "ddulogging");
    if (label == QLatin1String("ddsstatus_label"))
        pages.openConfigure();
    else
        pages.openSettings();
    return true;
}

} // namespace

void TestCaptionFit::reportCountsIndentAndLines_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("spare"); // room beyond the widest line's width, before indent and frame
    QTest::addColumn<bool>("clipped");
    const QString framed = QStringLiteral("border: 2px solid black;");
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    // A framed label indents its text by half an "x" on its aligned side.
    QTest::newRow("framed, left, room for the text only") << framed << left << "Use OK" << 4 << true;
    QTest::newRow("framed, left, room for the indent too") << framed << left << "Use OK" << 20 << false;
    QTest::newRow("framed, centred: no indent") << framed << int(Qt::AlignCenter) << "Use OK" << 4 << false;
    QTest::newRow("no frame, left: no indent") << QString() << left << "Use OK" << 0 << false;
    // The second line is the wider one.
    QTest::newRow("two lines, the second too wide") << QString() << left << "OK\nUse the OK button" << -1 << true;
    QTest::newRow("two lines fitting") << QString() << left << "OK\nUse the OK button" << 0 << false;
}

void TestCaptionFit::reportCountsIndentAndLines()
{
    QFETCH(QString, style);
    QFETCH(int, alignment);
    QFETCH(QString, text);
    QFETCH(int, spare);
    QFETCH(bool, clipped);
    QWidget window;
    auto *label = new QLabel(text, &window);
    label->setStyleSheet(style + QStringLiteral("font: 17pt \"Sans\";"));
    label->setAlignment(Qt::Alignment(alignment));
    window.show();
    label->ensurePolished();
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
    const int frame = style.isEmpty() ? 0 : 4;
    label->setGeometry(0, 0, widest + spare + frame, 100);
    QCOMPARE(!clippedCaptions(window).isEmpty(), clipped);
}

void TestCaptionFit::spannedCellHasItsColumnsRoom_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<bool>("hideSecond");
    QTest::addColumn<bool>("clipped");
    // The text needs one and a half columns.
    QTest::newRow("one column") << 1 << false << true;
    QTest::newRow("spans two") << 2 << false << false;
    QTest::newRow("spans two, the second hidden") << 2 << true << true;
}

void TestCaptionFit::spannedCellHasItsColumnsRoom()
{
    QFETCH(int, span);
    QFETCH(bool, hideSecond);
    QFETCH(bool, clipped);
    QWidget window;
    auto *table = new QTableWidget(1, 3, &window);
    table->setGeometry(0, 0, 600, 100);
    QFont font(QStringLiteral("Sans"));
    font.setPointSize(14);
    const QString text = QStringLiteral("Click to change status");
    auto *item = new QTableWidgetItem(text);
    item->setFont(font);
    table->setItem(0, 0, item);
    const int column = QFontMetrics(font).horizontalAdvance(text) * 2 / 3;
    for (int c = 0; c < 3; ++c)
        table->setColumnWidth(c, column);
    if (span > 1)
        table->setSpan(0, 0, 1, span);
    table->setColumnHidden(1, hideSecond);
    window.show();
    QCOMPARE(!clippedCaptions(window).isEmpty(), clipped);
}

// A cell's text as the table draws it: a text that the view wraps onto the
// lines its row has room for is whole; one whose lines need more height,
// whose word is wider than the column, or that the view elides on one line
// is cut. A title row (a larger, bold font in a taller row, as the version
// pages' column titles) is measured in its own font and height.
void TestCaptionFit::cellReportedOnlyWhenItsTextIsCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fitsOn"); // the widest piece the column has room for
    QTest::addColumn<int>("lines"); // lines the row has room for
    QTest::addColumn<bool>("wrap"); // the view wraps words
    QTest::addColumn<bool>("title"); // in the title row
    QTest::addColumn<bool>("cut");
    const QString time = QStringLiteral("05/03/2019 14:00:00");
    const QString twice = QStringLiteral("Parameters Parameters");
    const QString thrice = QStringLiteral("Parameters Parameters Parameters");
    QTest::newRow("a time on two lines") << time << "05/03/2019" << 2 << true << false << false;
    QTest::newRow("a time in one line's height") << time << "05/03/2019" << 1 << true << false << true;
    QTest::newRow("a time on one line") << time << time << 1 << true << false << false;
    QTest::newRow("a time elided, the view not wrapping") << time << "05/03/2019" << 2 << false << false << true;
    QTest::newRow("a word wider than the column") << "MVB D2000 Configuration" << "D2000" << 3 << true << false << true;
    QTest::newRow("a line break, both lines fitting") << "Time\nON" << "Time" << 2 << false << false << false;
    QTest::newRow("a line break, the second line too wide") << "ON\nTime OFF" << "ON" << 3 << false << false << true;
    QTest::newRow("a title on two lines") << twice << "Parameters" << 2 << true << true << false;
    QTest::newRow("a title on three lines in two") << thrice << "Parameters" << 2 << true << true << true;
    QTest::newRow("a title whose word is too wide") << twice << "Paramet" << 4 << true << true << true;
}

void TestCaptionFit::cellReportedOnlyWhenItsTextIsCut()
{
    QFETCH(QString, text);
    QFETCH(QString, fitsOn);
    QFETCH(int, lines);
    QFETCH(bool, wrap);
    QFETCH(bool, title);
    QFETCH(bool, cut);
    QWidget window;
    auto *table = new QTableWidget(2, 2, &window);
    table->setGeometry(0, 0, 900, 500);
    table->setWordWrap(wrap);
    QFont font(QStringLiteral("Sans"));
    font.setPointSize(title ? 16 : 12);
    font.setBold(title);
    auto *item = new QTableWidgetItem(text);
    item->setFont(font);
    table->setItem(title ? 0 : 1, 0, item);
    // The room the style leaves the text is the cell's less a few pixels of
    // margin on each side.
    const QFontMetrics metrics(font);
    table->setColumnWidth(0, metrics.horizontalAdvance(fitsOn) + 12);
    table->setRowHeight(title ? 0 : 1, lines * metrics.lineSpacing() + 8);
    window.show();
    QCOMPARE(!clippedCaptions(window).isEmpty(), cut);
}

// Only what the view shows is judged, at the height the table gave it: a
// row whose time needs two lines and has the height of one is reported
// when it stands in the view, whole or cut at its edge, and not when it is
// scrolled out above or below; a cell of a column right of the view is not
// on screen, one the view's edge cuts is.
void TestCaptionFit::cellReportedOnlyWhenOnScreen_data()
{
    QTest::addColumn<int>("cutRow"); // the row one line high
    QTest::addColumn<int>("cutColumn"); // where the time stands in it
    QTest::addColumn<int>("top"); // the row at the top of the view
    QTest::addColumn<bool>("secondColumnShown"); // half of it in the view
    QTest::addColumn<bool>("reported");
    // Three rows and a third of one in the view: rows 4 to 6 whole, 7 in part.
    QTest::newRow("in the view") << 5 << 0 << 4 << false << true;
    QTest::newRow("at the top of the view") << 4 << 0 << 4 << false << true;
    QTest::newRow("cut at the view's bottom edge") << 7 << 0 << 4 << false << true;
    QTest::newRow("scrolled out above") << 3 << 0 << 4 << false << false;
    QTest::newRow("below the view") << 8 << 0 << 4 << false << false;
    QTest::newRow("far below the view") << 30 << 0 << 4 << false << false;
    QTest::newRow("scrolled to") << 30 << 0 << 29 << false << true;
    QTest::newRow("in a column right of the view") << 5 << 1 << 4 << false << false;
    QTest::newRow("in a column cut at the view's right edge") << 5 << 1 << 4 << true << true;
}

void TestCaptionFit::cellReportedOnlyWhenOnScreen()
{
    QFETCH(int, cutRow);
    QFETCH(int, cutColumn);
    QFETCH(int, top);
    QFETCH(bool, secondColumnShown);
    QFETCH(bool, reported);
    constexpr int kRows = 40;
    QWidget window;
    auto *table = new QTableWidget(kRows, 2, &window);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    table->setWordWrap(true);
    QFont font(QStringLiteral("Sans"));
    font.setPointSize(12);
    const QFontMetrics metrics(font);
    // The time wraps onto two lines in the column; a row two lines high
    // holds it whole.
    const int column = metrics.horizontalAdvance(QStringLiteral("05/03/2019")) + 12;
    const int whole = 2 * metrics.lineSpacing() + 8;
    const int cut = metrics.lineSpacing() + 8;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 2; ++c) {
            auto *item = new QTableWidgetItem(r == cutRow && c == cutColumn ? QStringLiteral("05/03/2019 14:00:00")
                                                                            : QStringLiteral("P%1").arg(r));
            item->setFont(font);
            table->setItem(r, c, item);
        }
        table->setRowHeight(r, r == cutRow ? cut : whole);
    }
    table->setColumnWidth(0, column);
    table->setColumnWidth(1, column);
    const int frame = 2 * table->frameWidth();
    const int shownHeight = cutRow == top ? cut + 2 * whole + whole / 3 : 3 * whole + whole / 3;
    table->setGeometry(0, 0, column + (secondColumnShown ? column / 2 : 0) + frame, shownHeight + frame);
    window.show();
    table->verticalScrollBar()->setValue(top);
    QTRY_COMPARE(table->rowAt(0), top);
    const QStringList clipped = clippedCaptions(window);
    QCOMPARE(!clipped.isEmpty(), reported);
    if (reported) {
        QCOMPARE(clipped.size(), 1);
        QVERIFY2(clipped.first().endsWith(QStringLiteral("(cell %1,%2) (height)").arg(cutRow).arg(cutColumn)),
                 qPrintable(clipped.first()));
    }
}

void TestCaptionFit::passwordPadPrompt()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    f.tick();
    QVERIFY(DDU_Maintenance_Password_lock);
    clickNamed(w, "condition"); // asks for the code
    QVERIFY(f.ui().Gpassword->isVisible());
    QVERIFY(f.ui().pwd_info->text().startsWith(QStringLiteral("Please enter security code and use OK button")));
    QCOMPARE(clippedCaptions(*f.ui().Gpassword), QStringList());
}

void TestCaptionFit::dateTimeSeparators_data()
{
    QTest::addColumn<int>("cab");
    QTest::newRow("DDU1") << 1;
    QTest::newRow("DDU2") << 2;
}

void TestCaptionFit::dateTimeSeparators()
{
    QFETCH(int, cab);
    ShellFixture f(cab);
    MainWindow &w = f.open();
    f.tick();
    clickNamed(w, "setdatetime");
    Ui_MainWindow &ui = f.ui();
    QVERIFY(ui.Gdatetime->isVisible());
    QCOMPARE(clippedCaptions(*ui.Gdatetime), QStringList());
    // Each stays centred on its gap between the fields.
    const struct {
        QLabel *separator;
        int gapMiddleTimesTwo;
    } gaps[] = {{ui.dateseperator1, 160}, {ui.dateseperator2, 340}, {ui.dateseperator3, 845}, {ui.dateseperator4, 995}};
    for (const auto &g : gaps) {
        const QRect r = g.separator->geometry();
        QVERIFY2(qAbs(2 * r.x() + r.width() - g.gapMiddleTimesTwo) <= 1, qPrintable(g.separator->objectName()));
    }
}

void TestCaptionFit::simulationSummary()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    ProcessImage img = guiImage();
    img.MVB_Loco_Simulation_Status = 2;
    img.MVB_UPRIM_String = QStringLiteral("????");
    img.MVB_ICP1_Node_String = QStringLiteral("65535");
    img.MVB_VACT_String = QStringLiteral("????");
    img.MVB_VIU1_SLG1_Node_String = QStringLiteral("65535");
    img.MVB_te_be_b1_String = QStringLiteral("-800.00");
    w.screens().diagnosis().vcuMessages().raiseFault(99, QStringLiteral("05/03/2024 13:04:05"), img);
    Ui_MainWindow &ui = f.ui();
    QVERIFY(ui.Gfault->isVisible());
    QCOMPARE(ui.faultline3->text(), QStringLiteral("VACT:  ???? KPH   VIU1: 65535"));
    QCOMPARE(clippedCaptions(*ui.Gfault), QStringList());
}

// The diagnosis list and its details page with records of the widest
// subsystem name the catalogues hold: the times wrap whole onto two lines
// in the list, the name stands whole in both.
void TestCaptionFit::diagnosisListAndDetails()
{
    ShellFixture f(1);
    QByteArray records;
    for (int i = 0; i < 5; ++i) {
        DDS_All_Variable record = testsupport::ddsRecord(i, i % 2 == 1);
        record.SUB = QStringLiteral("Auxiliaries");
        records += ddsrecord::build(record);
    }
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", records);
    f.writeFault("DDS_fault2", {});
    MainWindow &w = f.open();
    DiagnosisListPage &list = w.screens().diagnosis().list();
    list.open();
    QTRY_VERIFY_WITH_TIMEOUT(list.loaded() || !list.loading(), 20000);
    QCOMPARE(list.rowCount(), 5);
    Ui_MainWindow &ui = f.ui();
    QVERIFY(ui.Gdiagnostics->isVisible());
    QCOMPARE(clippedCaptions(*ui.Gdiagnostics), QStringList());
    list.cellClicked(1);
    clickNamed(w, "diag_details");
    QVERIFY(ui.Gdiag_details->isVisible());
    QCOMPARE(ui.t_diagdetails->item(1, 3)->text(), QStringLiteral("Auxiliaries"));
    QCOMPARE(clippedCaptions(*ui.Gdiag_details), QStringList());
}

// A list of more records than its view holds: the page sizes the rows near
// the cursor (and the newest), the others keep the table's default height.
// Wherever the cursor goes, by the arrows, the scroll bar or a touch, what
// the view shows is whole; a row in the view at a height too small for
// its time is still reported, one out of the view is not.
void TestCaptionFit::diagnosisListLongerThanItsView()
{
    constexpr int kRecords = 50;
    ShellFixture f(1);
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", testsupport::ddsRecords(0, kRecords));
    f.writeFault("DDS_fault2", {});
    MainWindow &w = f.open();
    DiagnosisListPage &list = w.screens().diagnosis().list();
    list.open();
    QTRY_VERIFY_WITH_TIMEOUT(list.loaded() || !list.loading(), 20000);
    QCOMPARE(list.rowCount(), kRecords);
    Ui_MainWindow &ui = f.ui();
    QTableWidget *table = ui.t_diagnosis;
    QVERIFY(ui.Gdiagnostics->isVisible());
    const int sized = table->rowHeight(kRecords - 1);
    const auto unsizedRows = [&] {
        int rows = 0;
        for (int r = 0; r < kRecords; ++r)
            rows += table->rowHeight(r) < sized ? 1 : 0;
        return rows;
    };
    QVERIFY(unsizedRows() > 0);
    const auto shownWhole = [&](const char *where) {
        QCoreApplication::processEvents();
        const QStringList clipped = clippedCaptions(*ui.Gdiagnostics);
        for (const QString &line : clipped)
            qWarning().noquote() << where << line;
        return clipped.isEmpty();
    };
    QVERIFY(shownWhole("newest"));
    const struct {
        const char *move;
        std::function<void()> act;
    } moves[] = {
        {"top", [&] { list.top(); }},
        {"down twice", [&] { list.down(); list.down(); }},
        {"down eight times", [&] { for (int i = 0; i < 8; ++i) list.down(); }},
        {"scroll bar to 20", [&] { table->verticalScrollBar()->setValue(20); }},
        {"up five times", [&] { for (int i = 0; i < 5; ++i) list.up(); }},
        {"a touch on the row below", [&] { list.cellClicked(list.cursor() + 1); }},
        {"bottom", [&] { list.bottom(); }},
    };
    for (const auto &m : moves) {
        m.act();
        QVERIFY2(shownWhole(m.move), m.move);
    }
    // Rows out of the view are at their default height all along.
    QVERIFY(unsizedRows() > 0);

    // The check still sees a row in the view whose time it cuts, and only
    // that one.
    list.top();
    QCoreApplication::processEvents();
    const int inView = table->rowAt(table->viewport()->height() / 2);
    QVERIFY(inView >= 0);
    table->setRowHeight(inView, table->verticalHeader()->defaultSectionSize());
    table->setRowHeight(kRecords - 1, table->verticalHeader()->defaultSectionSize());
    QCoreApplication::processEvents();
    const QStringList clipped = clippedCaptions(*ui.Gdiagnostics);
    QVERIFY2(!clipped.isEmpty(), "a cut row in the view is reported");
    for (const QString &line : clipped)
        QVERIFY2(line.contains(QStringLiteral("(cell %1,").arg(inView)), qPrintable(line));
}

// A stick whose import would put a folder at one of the unit's file names:
// the failure names the file, and the whole text stands wrapped in the
// message box or the status label, none of it cut, a name wider than the
// box broken inside (after its '/', '_' and '.'), never cut off.
void TestCaptionFit::longResultTextShownWholeWhereItsTransferShowsIt_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label"); // empty: the message box over the pop-up
    QTest::addColumn<QString>("unitFile"); // under fault/, a folder on the stick
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("brokenInside"); // a word wider than the label
    const QString timeOff = QStringLiteral("DateTimeOff_Duplicate");
    const QString export_ = QStringLiteral("DIAG_DDU1_12345_05032024_130405.xml");
    // The widest export name: a locomotive number of 32 bits read as signed.
    const QString longExport = QStringLiteral("DIAG_DDU2_-2147483648_05032024_130405.xml");
    QTest::newRow("pop-up import") << "frompendrive" << "" << timeOff
                                   << "Transfer Failed: fault/DateTimeOff_Duplicate not a file" << false;
    QTest::newRow("pop-up import, an export's name") << "frompendrive" << "" << export_
                                                     << "Transfer Failed: fault/" + export_ + " not a file" << true;
    QTest::newRow("settings import") << "filetransfer_frompendrive_button" << "pendrivestatus_label" << timeOff
                                     << "TRANSFER FAILED: FAULT/DATETIMEOFF_DUPLICATE NOT A FILE!" << false;
    QTest::newRow("settings import, the widest export name")
        << "filetransfer_frompendrive_button" << "pendrivestatus_label" << longExport
        << "TRANSFER FAILED: FAULT/" + longExport.toUpper() + " NOT A FILE!" << true;
    QTest::newRow("wheel diameter import") << "Wheeldia_transfer_button" << "ddsstatus_label" << timeOff
                                           << "WHEEL DIA FILE NOT PRESENT IN THE PENDRIVE!" << false;
}

void TestCaptionFit::longResultTextShownWholeWhereItsTransferShowsIt()
{
    namespace filetree = testsupport::filetree;
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(QString, unitFile);
    QFETCH(QString, text);
    QFETCH(bool, brokenInside);
    ShellFixture f(1);
    MainWindow &w = f.open();
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    const QString folder = QStringLiteral("fault/") + unitFile + QLatin1Char('/');
    QVERIFY(filetree::make(platform::pendriveDir(), {"qen_new/zelk_new/" + folder, "qen_new/zelk_new/fault/x=1",
                                                     "zelk_new/" + folder, "zelk_new/fault/x=1"}));
    DduServicePages &pages = w.screens().maintenance().dduServices();
    QVERIFY(openWhereTheResultShows(w, f, pages, label));
    clickNamed(w, button.toLatin1().constData());
    QTRY_VERIFY_WITH_TIMEOUT(!w.screens().maintenance().transfers().running(), 20000);
    QLabel *shown = label.isEmpty() ? f.ui().err_txt : w.findChild<QLabel *>(label);
    QVERIFY(shown->isVisible());
    QCOMPARE(wrappedtext::plain(shown->text()), text);
    QCOMPARE(clippedCaption(*shown), QStringList());
    // A text whose words fit stands as it was composed.
    QCOMPARE(shown->text() != text, brokenInside);
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
}

namespace {

// A picture name of at most `bytes` bytes in UTF-8 (".png" included): `words`
// repeated, whole characters only.
QString pictureName(const QString &words, int bytes)
{
    const QString end = QStringLiteral(".png");
    QString name;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, words);
    for (qsizetype from = 0;;) {
        qsizetype to = characters.toNextBoundary();
        if (to < 0) {
            characters.toStart();
            from = 0;
            continue;
        }
        const QString next = words.mid(from, to - from);
        if ((name + next + end).toUtf8().size() > bytes)
            break;
        name += next;
        from = to;
    }
    return name + end;
}

// A PNG over the memory a picture may take: a zero picture of `size` at 16
// bits a channel, made whole before it is shrunk.
QByteArray sixteenBitPicture(QSize size, int colourType, bool interlaced)
{
    namespace hostile = testsupport::hostile;
    const platform::PngRows rows = platform::pngRows(size, 16, colourType, interlaced);
    return hostile::assemble(hostile::header(size.width(), size.height(), 16, colourType, interlaced), {},
                             hostile::zlibStream(QByteArray(rows.bytes, '\0')));
}

} // namespace

// A picture the unit would refuse, under a name of any length a stick can
// bring (up to the 255 bytes a file system takes for a name), fails the
// import of both pages that offer one; the text stands whole in the message
// box and in the settings page's status label, in the edition's font: the
// reason always whole, the name shortened in its middle ("…") only when the
// text would need more lines than the box has.
void TestCaptionFit::pictureRefusalShowsItsReasonWholeForAnyName_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label"); // empty: the message box over the pop-up
    QTest::addColumn<QString>("name");  // the picture's name on the stick, in img/
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("reason");
    const QString sentence = QStringLiteral("traction converter overview of the second bogie ");
    const struct {
        const char *what;
        QString name;
    } names[] = {
        {"a short name", QStringLiteral("err.png")},
        {"line breaks, a tab and marks", QStringLiteral("pan\ntograph\t\u200Eup\u202E\u200Bgnp.png")},
        {"74 characters", pictureName(sentence, 74)},
        {"185 characters", pictureName(sentence, 185)},
        {"255 bytes", pictureName(sentence, 255)},
        {"255 bytes, no space", pictureName(QStringLiteral("converter_overview-"), 255)},
        {"255 bytes, two-byte characters", pictureName(QStringLiteral("Übersicht größer "), 255)},
        {"255 bytes, three and four bytes a character, no space",
         pictureName(QStringLiteral("机车显示画面\U0001F686"), 255)},
    };
    const struct {
        QByteArray bytes;
        QString reason;
    } pictures[] = {
        {QByteArray("\x89PNG\r\n\x1a\nnot a picture"), QStringLiteral("damaged")},
        {sixteenBitPicture(QSize(1920, 1080), 2, false), QStringLiteral("1920x1080 16-bit > 6 MiB")},
        // The widest reason.
        {sixteenBitPicture(QSize(platform::kMaxPictureSide, platform::kMaxPictureSide), 6, true),
         QStringLiteral("2048x2048 16-bit interlaced > 6 MiB")},
    };
    const struct {
        const char *what;
        const char *button;
        const char *label;
    } places[] = {
        {"pop-up import", "frompendrive", ""},
        {"settings import", "filetransfer_frompendrive_button", "pendrivestatus_label"},
    };
    for (const auto &place : places)
        for (const auto &name : names)
            for (const auto &picture : pictures) {
                QVERIFY(name.name.toUtf8().size() <= 255);
                QTest::addRow("%s, %s, %s", place.what, name.what, qPrintable(picture.reason))
                    << place.button << place.label << name.name << picture.bytes << picture.reason;
            }
}

void TestCaptionFit::pictureRefusalShowsItsReasonWholeForAnyName()
{
    namespace filetree = testsupport::filetree;
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(QString, name);
    QFETCH(QByteArray, picture);
    QFETCH(QString, reason);
    ShellFixture f(1);
    MainWindow &w = f.open();
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    const QString folder = label.isEmpty() ? QStringLiteral("zelk_new/") : QStringLiteral("qen_new/zelk_new/");
    QVERIFY(filetree::make(platform::pendriveDir(), {folder + "master/port.xml=new ports", folder + "img/"}));
    QVERIFY(testsupport::RelocatedTree::write(platform::pendriveDir() + folder + "img/" + name, picture));
    DduServicePages &pages = w.screens().maintenance().dduServices();
    QVERIFY(openWhereTheResultShows(w, f, pages, label));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Import: .*" + QRegularExpression::escape(reason) + "$",
                                                          QRegularExpression::DotMatchesEverythingOption));
    clickNamed(w, button.toLatin1().constData());
    QTRY_VERIFY_WITH_TIMEOUT(!w.screens().maintenance().transfers().running(), 20000);
    QLabel *shown = label.isEmpty() ? f.ui().err_txt : w.findChild<QLabel *>(label);
    QVERIFY(shown->isVisible());

    // The text as composed, the name in it whole or shortened in its middle.
    const bool upper = !label.isEmpty();
    const QString head = upper ? QStringLiteral("TRANSFER FAILED: IMG/") : QStringLiteral("Transfer Failed: img/");
    const QString tail = upper ? (QStringLiteral(" not readable: ") + reason).toUpper() + QLatin1Char('!')
                               : QStringLiteral(" not readable: ") + reason;
    const QString composedName = upper ? name.toUpper() : name;
    const QString text = wrappedtext::plain(shown->text());
    qInfo().noquote() << "shown:" << text;
    QVERIFY2(text.startsWith(head) && text.endsWith(tail), qPrintable(text));
    const QString shownName = text.mid(head.size(), text.size() - head.size() - tail.size());
    // One line: a line break or a mark in the name shown as its escape, not
    // as it acts (the escapes themselves: test_wrapped_text).
    const auto unseen = [](QChar c) { return platform::actsUnseen(c.unicode()) && c != wrappedtext::kBreak; };
    const QString laidOut = shown->text();
    QVERIFY2(std::none_of(laidOut.cbegin(), laidOut.cend(), unseen), qPrintable(text));
    const bool nameAsComposed = std::none_of(name.cbegin(), name.cend(), unseen);
    if (nameAsComposed && shownName != composedName) {
        const QString ellipsis(QChar(0x2026));
        QCOMPARE(shownName.count(ellipsis), 1);
        // Whole characters only: no half of a character of two UTF-16 units.
        QVERIFY(QStringView(shownName).isValidUtf16());
        const QString first = shownName.section(ellipsis, 0, 0);
        const QString last = shownName.section(ellipsis, 1);
        QVERIFY2(composedName.startsWith(first) && composedName.endsWith(last) && !first.isEmpty()
                     && !last.isEmpty() && first.size() + last.size() < composedName.size(),
                 qPrintable(shownName));
    }
    // All of it within the box or the label: no line below its bottom.
    const QStringList clipped = clippedCaption(*shown);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
}

// Every text the transfers, the exports and the software update can leave
// in a message box or a status label, the widest values in their variable
// parts, fits where it is shown, shown as composed but for a file's name
// shortened in its middle; the list holds the longest failure of an import,
// composed as the import composes it.
void TestCaptionFit::everyResultTextFits()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    QStringList texts;
    for (const resulttexts::Shown &shown : resulttexts::all())
        texts << shown.text;
    QVERIFY(texts.contains(QStringLiteral("Transfer Failed: fault/DateTimeOff_Duplicate not a file")));
    QVERIFY(texts.contains(QStringLiteral("Transfer Failed: fault/DIAG_DDU1_-2147483648_00000000_000000.xml not a file")));
    QVERIFY(texts.contains(QStringLiteral("Transfer Failed: img/Img_Inv_redcircle6.png not a file")));
    // A picture's name as long as a file system takes, with the widest
    // reason: the report shows it as the program does, its name shortened.
    const QString longest = QStringLiteral("img/") + QString(251, QLatin1Char('W')) + QStringLiteral(".png");
    QVERIFY(texts.contains(QStringLiteral("Transfer Failed: ") + longest
                           + QStringLiteral(" not readable: 2048x2048 16-bit interlaced > 6 MiB")));
    QVERIFY(texts.contains(QStringLiteral("TRANSFER FAILED: ") + longest.toUpper()
                           + QStringLiteral(" NOT READABLE: 2048X2048 16-BIT INTERLACED > 6 MIB!")));
    // Every pattern of the unit's names filled in with a name of its own,
    // each named as it stands in the stick's folder.
    for (const QString &text : texts)
        QVERIFY2(!text.contains(QLatin1Char('*')) && !text.contains(QLatin1Char('['))
                     && !text.contains(QLatin1String("../")),
                 qPrintable(text));
    QVERIFY(texts.contains(QStringLiteral("TRANSFER COMPLETED, 2147483647 ENTRIES LEFT OUT!")));
    QVERIFY(texts.contains(QStringLiteral(" Finished, 2147483647 entries left out")));
    const QStringList clipped = clippedResultTexts(w);
    for (const QString &line : clipped)
        qWarning().noquote() << line;
    QCOMPARE(clipped, QStringList());
}

// The condition page's refusal of a save, for every mix of known and
// unknown wheels, fits the message box: its heading and its line for each
// bogie, none of them wrapped.
void TestCaptionFit::everyWheelRefusalFits()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    for (int mix = 0; mix < 64; ++mix) { // a bit a wheel
        std::array<bool, 6> unknown{};
        for (int wheel = 0; wheel < 6; ++wheel)
            unknown[size_t(wheel)] = (mix >> wheel) & 1;
        const QString refusal = ConditionPage::wheelsRefusal(unknown);
        QCOMPARE(refusal.isEmpty(), mix == 0);
        if (refusal.isEmpty())
            continue;
        w.error_show(refusal, message_kind::Error);
        QLabel &text = *f.ui().err_txt;
        QVERIFY(text.isVisible());
        QCOMPARE(text.text(), refusal);
        QVERIFY2(clippedCaption(text).isEmpty(), qPrintable(clippedCaption(text).join(QLatin1Char('\n'))));
        // Each line stands on one line of the box.
        const QFontMetrics metrics(text.font());
        for (const QString &line : refusal.split(QLatin1Char('\n')))
            QVERIFY2(metrics.horizontalAdvance(line) <= text.contentsRect().width(), qPrintable(line));
    }
}

int main(int argc, char **argv)
{
    useFormTextResolution();
    QApplication app(argc, argv);
    useFormFonts();
    TestCaptionFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_caption_fit.moc"
