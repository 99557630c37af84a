#include "ui/form_style.h"
#include "platform/log_areas.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QtGlobal>

const char *const kFormStyle = "Fusion";

QPalette formPalette()
{
    const QColor window(239, 239, 239);
    const QColor dark = window.darker(150);
    const QColor mid = window.darker(130);
    const QColor shadow = dark.darker(135);
    QColor placeholder(Qt::black);
    placeholder.setAlpha(128);

    QPalette palette(Qt::black, window, window.lighter(150), dark, mid, Qt::black, Qt::white);
    palette.setColor(QPalette::Midlight, mid.lighter(110));
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::Shadow, shadow);
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, placeholder);

    const QColor disabledText(190, 190, 190);
    for (const QPalette::ColorRole text : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    palette.setColor(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
    palette.setColor(QPalette::Disabled, QPalette::Shadow, shadow.lighter(150));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
    // Every role counts as set: a role left unset would be filled in from
    // the platform theme's palette (a dark desktop's link colour, say).
    palette.setResolveMask(~QPalette::ResolveMask(0));
    return palette;
}

void useFormStyle()
{
    const QString wanted = QString::fromLatin1(kFormStyle);
    if (QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) != 0) {
        // Built into Qt Widgets, so only a Qt built without it lacks it.
        if (QStyle *const style = QStyleFactory::create(wanted))
            QApplication::setStyle(style); // the application owns it from here
        else
            qCWarning(logarea::screen, "No %s widget style in this Qt: the form is drawn in %s", kFormStyle,
                                       qPrintable(QApplication::style()->name()));
    }
    // Set even where Fusion was already the style: a desktop's theme that
    // names Fusion still hands the application its own palette.
    QApplication::setPalette(formPalette());
}
