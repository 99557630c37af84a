#pragma once
// The form's style sheets style only parts of their widgets and leave the
// rest to the widget style: a list's scroll bar, for one, sets its border
// and handle and leaves its track to the style. Qt picks the style by
// platform (Fusion under the offscreen and X platforms, Windows under the
// vnc and minimal platforms, or whatever a desktop's theme names), so the
// same page would look different on each. The form is drawn in one style
// everywhere: the one whose look the style sheets were laid out for.

// The style the form is drawn in: Fusion, which leaves a list's track
// transparent on the page's black (the Windows style fills it with a
// chequered pattern of the palette's light colours).
extern const char *const kFormStyle;

// Sets kFormStyle as the application's style, unless it is already;
// every widget, existing or later, is then drawn in it. Call after the
// application object exists; it wins over QT_STYLE_OVERRIDE and -style.
void useFormStyle();
