#pragma once
// Lists the captions of what is on show that are wider than their room: each
// line of a label's or button's text (and a label's lines that need more
// height than it has), a table cell's text. Run over every
// screen, it tells whether a font fits the form's boxes.

#include <QStringList>

class QWidget;

QStringList clippedCaptions(QWidget &window);

// The same for one label, button or table, shown or not (a status label on
// a page not on show, say).
QStringList clippedCaption(QWidget &widget);
