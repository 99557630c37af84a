#pragma once
// The picture tool's clicks and actions in the order they stand on the
// command line: "--click a,b" gives "click:a" and "click:b", "--act x" gives
// "x" (both also written "--click=a,b" and "--act=x"), so that
// "--act tick:t_mvbvar:10 --click mvbvar_display" ticks before it clicks.

#include <QString>
#include <QStringList>

inline QStringList orderedActions(const QStringList &arguments)
{
    QStringList actions;
    const auto take = [&actions](const QString &option, const QString &value) {
        if (option == QLatin1String("click")) {
            for (const QString &button : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                actions << QStringLiteral("click:") + button;
        } else {
            actions << value;
        }
    };
    for (int i = 1; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(QLatin1String("--")))
            argument.remove(0, 1); // "--x" and "-x" are the same option
        for (const char *option : {"click", "act"}) {
            const QString name = QLatin1Char('-') + QLatin1String(option);
            if (argument == name && i + 1 < arguments.size())
                take(QLatin1String(option), arguments[++i]);
            else if (argument.startsWith(name + QLatin1Char('=')))
                take(QLatin1String(option), argument.mid(name.size() + 1));
        }
    }
    return actions;
}
