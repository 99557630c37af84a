#pragma once
// Opening a log the unit appends to (the parameter log's day files) as every
// other file of the unit is opened: without waiting, without following a
// link, and only when a regular file stands at the name. A pipe planted at
// the name would otherwise hold the writer for good, and a link would lead
// its lines into a file elsewhere.

#include <QString>

namespace platform {

enum class AppendOpen { Opened, NoRegularFile, Failed };

// Opens the file at `path` for appending, creating it with `mode` (less the
// umask) when it is missing. Opened: `*fd` is the descriptor, which the
// caller closes. NoRegularFile: a link, a folder, a pipe, a device node or a
// socket stands at the name; nothing was opened or written. Failed: `*error`
// holds the errno of the step that failed. Nothing is logged: the caller
// logs at its own pace.
AppendOpen openAppendOnly(const QString &path, int *fd, int *error, int mode = 0666);

} // namespace platform
