// The one place the generated main window form is built. setupUi is a single
// inline function of some thousand statements; it is instantiated only in
// this file, which the build compiles without optimisation (see
// ddu_form_builder), so the window's own code stays optimised.
#include "ui/form.h"
#include "ui/form_style.h"

void setupMainForm(Ui_MainWindow &form, QMainWindow &window)
{
    // Whatever the platform, the form is drawn in the style its style
    // sheets were laid out for (form_style.h).
    useFormStyle();
    // setupUi ends with connectSlotsByName(&window): the window passed here
    // is the object whose on_<object>_<signal> slots get bound.
    form.setupUi(&window);
}
