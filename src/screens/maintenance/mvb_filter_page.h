#pragma once
// The filters of the process-variable browser (Gmaint_mvbvariables): the
// filter menu (Gfilter_selection), the processor filter pop-up
// (Gmvbvar_filter: "ALL" and eighteen processor boxes), the telegram filter
// pop-up (Gtelegram: the ports of the port list, up to twenty ticked, or
// "ALL") and the name search (Gsignal_name, typed on the on-screen
// keyboard).
//
// Each filter decides every row of the browser's list afresh: it gives the
// browser's filter proxy its rule (mvb_filter_rules.h), which reads the
// telegram text and the name the loader put into the list; the view shows
// the rows the rule passes. The browser's cursor moves honour the rows left
// out.
//
// Constructed by the maintenance family, the page registers the processor
// pop-up's key ring (keyrow::MvbVariableFilter: OK and Cancel, Return
// cancels) with its focus reset, and the telegram table's touch handlers.

#include "screens/maintenance/mvb_filter_rules.h"
#include "screens/maintenance/tick_column_touch.h"
#include "screens/screen.h"

#include <QObject>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QTableWidget;
class MvbVariableBrowser;

class MvbFilterPage : public QObject {
public:
    explicit MvbFilterPage(const ScreenContext &context);

    // ---- The filter menu ----
    void openMenu();  // the browser's Filter button
    void closeMenu(); // the menu's X

    // ---- Processor filter ----
    void openProcessor();
    // Check box `box` (1 .. 19, fcheck1 .. fcheck19) was clicked.
    void processorBoxClicked(int box);
    void processorOk();
    void processorCancel();

    // ---- Telegram filter ----
    void openTelegram();
    void telegramCellClicked(int row, int column);
    void telegramAllClicked();
    void telegramClear();
    void telegramOk();
    void telegramCancel();
    void telegramTop();
    void telegramUp();
    void telegramDown();
    void telegramBottom();
    int telegramCursor() const { return telegramCursor_; }
    const mvbfilter::TelegramTicks &telegramTicks() const { return telegramTicks_; }

    // ---- Name search ----
    void openSearch();
    void searchRewrite();
    void search();
    void searchCancel();

    // Called by the browser with the row its cursor moves to when the
    // processor filter puts it on the first shown row; the filter paints
    // the row itself.
    void setBrowserCursorHook(std::function<void(int row)> hook) { browserCursor_ = std::move(hook); }
    // The browser whose list the filters decide (its list, proxy and view).
    void setBrowser(MvbVariableBrowser &browser) { browser_ = &browser; }

    // Shows the rows of the browser's list that `rule` passes.
    void applyToBrowser(mvbfilter::Rule rule);

protected:
    // The browser page's showing is its entry: the processor filter opens on
    // "ALL" alone again.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void registerWithShell();
    void serveProcessorKeys();
    void resetProcessorLooks();
    std::vector<QCheckBox *> processorBoxes() const;
    mvbfilter::ProcessorTicks processorTicksShown() const;
    void moveBrowserCursorToFirstShown();

    void buildTelegramTable();
    void paintTelegramCursor();
    void moveTelegramCursor(int row);
    bool telegramRowTicked(int row) const;
    void setTelegramRowTicked(int row, bool on);
    // The tick list follows the row's box; a new tick past the twentieth is
    // undone.
    void followTelegramBox(int row);

    void hideKeyboard();

    ShellServices &shell_;
    Ui_MainWindow &ui_;
    ScreenRegistry &registry_;
    Navigation &navigation_;
    std::function<void(int)> browserCursor_;
    MvbVariableBrowser *browser_ = nullptr;

    // Processor filter: the ticks of the last accepted OK, and whether the
    // pop-up has been opened since the browser page was entered.
    mvbfilter::ProcessorTicks acceptedTicks_{};
    bool openedSinceEntry_ = false;

    // Telegram filter: the tick list lives for the run.
    mvbfilter::TelegramTicks telegramTicks_;
    int telegramCursor_ = 0;
    int telegramRows_ = 0;
    // Pairs a touch report in the tick column with its tap's click.
    TickColumnTouch *tickTouch_ = nullptr; // owned by the table
};
