#pragma once
// The Wheel_Dia file: the six kept wheel diameters (File_Motor11 .. 23) as
// one line "$^11^12^13^21^22^23^@" and a line feed, replaced whole so that a
// power cut leaves the old line or the new one. The bus thread writes it when
// the vehicle reports new diameters and when a maintainer saves edited ones;
// the recorder reads it back at start (file_thread::WheelDia_Read).

#include <QString>

QString WheelDia_Dir(); // Wheel_Dia, under the current root on every call

namespace wheeldia {

// Sets the kept diameters from the file; all six are 0 when the file holds
// no whole line. Leaves them as they are when the file cannot be opened.
void read();

// Writes the kept diameters to the file.
void write();

} // namespace wheeldia
