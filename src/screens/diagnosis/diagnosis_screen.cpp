#include "screens/diagnosis/diagnosis_screen.h"

DiagnosisScreen::DiagnosisScreen(const ScreenContext &context)
    : Screen(context)
{
}
