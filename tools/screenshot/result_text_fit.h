#pragma once
// Shows each result text of the imports, backups and exports
// (screens/result_texts.h) where the program shows it, laid out as the
// program lays out that box or page, and lists those that do not fit, in
// the fit report's form (caption_fit.h), and those shown other than as
// composed (only a file's name may be shortened, in its middle).

#include <QStringList>

class MainWindow;

QStringList clippedResultTexts(MainWindow &window);
