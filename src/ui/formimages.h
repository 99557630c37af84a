#pragma once
// Pictures of the main window's form that come from the device's image
// folder.
//
// A designer file can only name pictures by fixed paths, and the form's
// check-box style sheets name the board's image folder. After setupUi the
// window calls applyFormImages, which points every url() of a style sheet
// that names a picture of the image folder at the picture's copy in memory
// (platform::pictureInMemory), read as every file is, so the style never
// opens a file of the tree itself; other absolute paths follow a relocated
// tree (tests, a PC). A missing or refused picture shows nothing, never a
// failure. The picture of an `image` property, which the style draws
// shrunk to fit the box of the part its rule styles (a check box's
// indicator: the width and height the sheet gives that part), is the copy
// at that size: Qt's style decodes a sheet's picture whole, once for each
// sheet, and keeps it. The form names tick.png in the processor filter's
// sheet, which its nineteen boxes share, and in the telegram filter's
// "ALL" box; no other picture: the pages set their icons from the picture
// cache (shell/pictures.h) as they open.

class Ui_MainWindow;

void applyFormImages(Ui_MainWindow &ui);
