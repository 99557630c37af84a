#pragma once
// Pictures of the main window's form that come from the device's image
// folder.
//
// A designer file can only name pictures by fixed paths, and the form's
// check-box style sheets name the board's image folder. After setupUi the
// window calls applyFormImages, which points every such reference at
// platform::imgDir(), so a relocated tree (tests, a PC) shows its own
// pictures. A missing picture gives an empty one, never a failure.

class Ui_MainWindow;
class QString;

void applyFormImages(Ui_MainWindow &ui);

// The picture file of the image folder, or an empty path when `fileName` is
// empty, not a plain file name, or names no readable file.
QString formImagePath(const QString &fileName);
