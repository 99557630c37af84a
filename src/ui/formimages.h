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
// failure. The form names no other picture: the pages set their icons
// from the picture cache (shell/pictures.h) as they open.

class Ui_MainWindow;

void applyFormImages(Ui_MainWindow &ui);
