#pragma once
// The texts the imports, backups and exports leave where the maintainer
// reads their result (the message box, the service pages' status labels,
// the event record page's status), each composed as the operation composes
// it, with the widest values its variable parts can take (the longest unit
// file name, the widest count). Every operation lists its own from the
// tables and functions it composes them with; the picture tool's fit
// report shows each in its place and says which do not fit.

#include <QList>
#include <QString>

#include <limits>

namespace resulttexts {

// Where a text is shown.
enum class Place {
    MessageBox,      // err_txt, with the box's kind
    ConfigureStatus, // ddsstatus_label of the DDU configure page
    SettingsStatus,  // pendrivestatus_label of the DDU settings page
    EventRecordStatus // l_header_locodetails_status_value
};

struct Shown {
    Place place;
    QString text;
    int kind = 0; // the message box's kind (message_kind); 0 elsewhere
    QString name{}; // the part of `text` its place may shorten (a file's name), or empty
};

// The widest count a text can carry ("N entries left out").
constexpr int kWidestCount = std::numeric_limits<int>::max();

// "1 entry left out", "N entries left out": what an import, a backup or an
// export that worked left out (links, pipes, names that cannot be read).
QString entriesLeftOut(int count);

// Every result text of the transfers, the event record export and
// deletion, the diagnosis export, the software update and the service
// pages' own checks.
QList<Shown> all();

} // namespace resulttexts
