#pragma once
// The diagnosis database page (Gdiag_db): the name of the next export
// file, whether a pendrive is present, the stored and new record counts,
// the export's status and progress; Save All, Save New, Delete All and
// Back. The export runs on a worker thread while the progress bar moves;
// the deletion goes through the confirmation box and the password pad
// (stage 6), and then empties the store and reports the result.

#include "screens/result_texts.h"
#include "screens/screen.h"

#include <QDateTime>
#include <QString>

class DiagnosisListPage;

// The export file's name: "DIAG_DDU1_" (cab role 1 or 3) or "DIAG_DDU2_"
// (2 or 4), the locomotive number ("00000" while it reads "????"), the time
// "_ddMMyyyy_HHmmss" and ".xml"; `previous` without a cab.
QString diagnosisExportName(int dduSelect, const QString &locoNumber, const QDateTime &now, const QString &previous);

class DiagnosisDatabasePage : public Screen {
public:
    // Registers the key ring and the tick row (PageRule::DiagnosisPages).
    DiagnosisDatabasePage(const ScreenContext &context, DiagnosisListPage &list);

    void open();
    void back();
    void deleteAll();
    void saveAll();
    void saveNew();

    // Rebuilds the export file name and the ten cells of the status table.
    void update_diagdb_table();
    // The tick: the Destination and Number Of Records cells.
    void refreshCounts();

    // Every text the export and the deletion show in the message box
    // (resulttexts::all()).
    static QList<resulttexts::Shown> resultTexts();

    // An export is running.
    bool exporting() const { return exporting_; }

private:
    void save(bool all);
    void setStatus(const QString &status);
    void registerKeyRing();
    // The right code after YES: the store emptied, the list and this page
    // shown afresh, then "File Deleted" over them.
    void deleteStore();

    DiagnosisListPage &list_;
    bool exporting_ = false;
};
