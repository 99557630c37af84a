#pragma once
// Whether a file is a program this board can run: an ELF executable of the
// running program's own class, byte order and machine type. The running
// program's header (/proc/self/exe) is the reference, so the check follows
// the board the program was built for without a table of machines.

#include <QByteArray>

namespace platform {

// True when `program` begins with an ELF header of an executable (fixed or
// position-independent) whose class, byte order, ELF version and machine
// are the running program's.
bool runsOnThisMachine(const QByteArray &program);

} // namespace platform
