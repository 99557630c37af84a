#include "screens/diagnosis/diagnosis_screen.h"

#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_details_page.h"
#include "screens/diagnosis/diagnosis_list_page.h"

DiagnosisScreen::DiagnosisScreen(const ScreenContext &context)
    : Screen(context)
    , list_(std::make_unique<DiagnosisListPage>(context))
    , details_(std::make_unique<DiagnosisDetailsPage>(context, *list_))
    , database_(std::make_unique<DiagnosisDatabasePage>(context, *list_))
{
}

DiagnosisScreen::~DiagnosisScreen() = default;
