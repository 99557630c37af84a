#pragma once
// The form names the fonts "Tahoma" and "Ubuntu", which the board has
// installed. Where one is missing (a PC), text would fall back to a wider
// family and captions would be clipped, so this gives each a stand-in of
// nearly the same widths. Call once, after the application object exists.

#include <QString>

// Loads the metric-compatible Tahoma from `tahomaFolder` when no "Tahoma" is
// installed, and maps "Ubuntu" to the stand-in family when it is missing
// (DDU_UBUNTU_FONT names another one to try). Returns the family "Ubuntu"
// text is drawn in.
QString useFormFonts(const QString &tahomaFolder = QStringLiteral("/usr/share/wine/fonts"));

// The family that stands in for "Ubuntu": of Debian's fonts, the one whose
// captions fit the form's boxes best at the nearest width (measured with the
// screenshot tool's --fit report over every screen).
extern const char *const kUbuntuStandIn;
