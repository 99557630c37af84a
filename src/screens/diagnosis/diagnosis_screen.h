#pragma once
// The diagnosis screens. Each page is an object owned here that registers
// from its constructor, as the maintenance family's DDU display page does.

#include "screens/screen.h"

#include <memory>

class DiagnosisListPage;
class DiagnosisDetailsPage;
class DiagnosisDatabasePage;

class DiagnosisScreen : public Screen {
public:
    explicit DiagnosisScreen(const ScreenContext &context);
    ~DiagnosisScreen() override;

    // ---- The diagnosis list, its details and the database page ----
    DiagnosisListPage &list() { return *list_; }
    DiagnosisDetailsPage &details() { return *details_; }
    DiagnosisDatabasePage &database() { return *database_; }

private:
    // ---- The diagnosis list, its details and the database page ----
    std::unique_ptr<DiagnosisListPage> list_;
    std::unique_ptr<DiagnosisDetailsPage> details_;
    std::unique_ptr<DiagnosisDatabasePage> database_;
};
