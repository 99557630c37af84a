#pragma once
// Lists the captions of what is on show that are wider than their room: each
// line of a label's or button's text (and a label's lines that need more
// height than it has), the text of a table cell its view shows (the rows
// and columns scrolled into view, each at the height the page gave it; a
// row scrolled out is not on screen). Run over every
// screen, it tells whether a font fits the form's boxes.

#include <QStringList>

class QWidget;

QStringList clippedCaptions(QWidget &window);

// The same for one label, button or table, shown or not (a status label on
// a page not on show, say).
QStringList clippedCaption(QWidget &widget);
