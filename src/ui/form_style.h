#pragma once
// The form's style sheets style only parts of their widgets and leave the
// rest to the widget style: a list's scroll bar, for one, sets its border
// and handle and leaves its track to the style. Qt picks the style by
// platform (Fusion under the offscreen and X platforms, Windows under the
// vnc and minimal platforms, or whatever a desktop's theme names), so the
// same page would look different on each. The form is drawn in one style
// everywhere: the one whose look the style sheets were laid out for.
//
// The sheets also leave colours to the palette: a header's text, a
// disabled picture's grey, the default pen a gauge draws its disc with.
// The platform theme chooses the palette (a desktop in dark mode gets
// Fusion's dark one), so the form is drawn in one palette too.

#include <QPalette>

// The style the form is drawn in: Fusion, which leaves a list's track
// transparent on the page's black (the Windows style fills it with a
// chequered pattern of the palette's light colours).
extern const char *const kFormStyle;

// The palette the form is drawn in: Fusion's light palette, as the
// offscreen platform gives it. Built here, as Fusion's standard palette
// turns dark when the platform theme says the desktop is dark.
QPalette formPalette();

// Sets kFormStyle as the application's style, unless it is already, then
// formPalette() as the application's palette; every widget, existing or
// later, is then drawn in them. Call after the application object exists;
// it wins over QT_STYLE_OVERRIDE, -style and the platform theme.
void useFormStyle();
