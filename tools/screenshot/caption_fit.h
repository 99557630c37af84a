#pragma once
// Lists the captions of what is on show that are wider than their room: a
// label's or button's one line of text, a table cell's text. Run over every
// screen, it tells whether a font fits the form's boxes.

#include <QStringList>

class QWidget;

QStringList clippedCaptions(QWidget &window);
