#pragma once
// The details of one diagnosis record (Gdiag_details): the record under the
// list's cursor, its visible fields in a two-row table, its signal name, and
// its symptom, cause or advice chosen with three tabs. Every text comes
// from the list's cells, never from the DDS files.

#include "screens/screen.h"

class DiagnosisListPage;

class DiagnosisDetailsPage : public Screen {
public:
    // Registers the page's key ring (symptom, cause, advice, Back; Return
    // goes back).
    DiagnosisDetailsPage(const ScreenContext &context, DiagnosisListPage &list);

    void open();
    // The tabs: 1 symptom, 2 cause, 3 advice.
    void showTab(int tab);
    void back();
    // The tab drawn as selected (1 to 3; 0 while the page is closed).
    int selectedTab() const { return selectedTab_; }

private:
    void registerKeyRing();
    void paintTabs();

    DiagnosisListPage &list_;
    int selectedTab_ = 0;
};
