#include "ui/form_style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QtGlobal>

const char *const kFormStyle = "Fusion";

void useFormStyle()
{
    const QString wanted = QString::fromLatin1(kFormStyle);
    if (QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) == 0)
        return;
    // Built into Qt Widgets, so only a Qt built without it lacks it.
    QStyle *const style = QStyleFactory::create(wanted);
    if (!style) {
        qWarning("No %s widget style in this Qt: the form is drawn in %s", kFormStyle,
                 qPrintable(QApplication::style()->name()));
        return;
    }
    QApplication::setStyle(style); // the application owns it from here
}
