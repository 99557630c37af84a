#pragma once
// Diagnostic event capture: the vehicle control units send each diagnostic
// data set (DDS) as one message spread over eight 16-word stream ports (VCU1
// 3511-3518, VCU2 3611-3618). Once per bus cycle the bus thread collects one
// stream; a new sequence number is decoded into one event per fault block,
// queued in the event ring File_Details for the recorder.
//
// Assembled message (byte numbers):
//   0 sequence number (1-255; 0 = none)   2 device id   3 n fault blocks
//   4 L environment words per block        6 B environment blocks
//   9-12 event time, Unix seconds, LSB first   13-14 ticks, LSB first
//   15 .. 14+2LB environment words, high byte first
//   15+2LB ..    n fault blocks of 4 bytes: fault number; bit 7 came(1)/went(0);
//                disturbance count LSB, MSB
// Port 0 gives message bytes 0-31; port k (1-7) gives bytes 31k+1 .. 31k+31
// from its bytes 1-31 (its byte 0 is not part of the message): 249 bytes.
//
// A message is decoded only when all eight ports were fresh in the cycle it
// was read, so it never mixes bytes of different cycles, and only when its
// counts fit the message: environment data and fault blocks must lie inside
// the 249 bytes and n must not exceed 50.

#include "bus/bus_working_values.h"
#include "bus/port_source.h"
#include "bus/shared_tables.h"

#include <QString>

struct ProcessImage;

namespace ddscapture {

constexpr quint16 kVcu1StreamPort = 3511;
constexpr quint16 kVcu2StreamPort = 3611;
constexpr int kStreamPorts = 8;
constexpr int kMessageBytes = 249;
constexpr int kMaxFaultBlocks = 50;

// What the cycle knows before the stream step: each VCU's life-sign state of
// this cycle (1 = changed) and whether its information port was fresh.
struct StreamGate {
    int VCU1_lifesign = 0;
    bool F1000 = false; // port 1000 fresh in this cycle
    int VCU2_lifesign = 0;
    bool F1500 = false; // port 1500 fresh in this cycle
};

// The stream step of one bus cycle: chooses the stream (VCU2 first), reads
// its eight ports into work.MVB_DDS_Raw_Data, and decodes a new sequence
// number when all eight were fresh. Returns the number of events queued.
int captureDdsEvents(PortSource &ports, const StreamGate &gate, BusWorkingValues &work, ProcessImage &image,
                     DdsEventRing &ring = File_Details);

// Reads the eight ports from `firstPort` into the raw slots (fresh ports only).
// Returns true when all eight were fresh.
bool collectStream(PortSource &ports, quint16 firstPort, BusWorkingValues &work);

// Decodes the message in work.MVB_DDS_Raw_Data and queues its events.
// Returns the number queued; a message whose counts do not fit is logged and
// queues nothing. Events that find the ring full are dropped, counted by the
// ring and logged.
int Get_DDS(BusWorkingValues &work, ProcessImage &image, DdsEventRing &ring = File_Details);

// ---- Text conversions of the bus thread ----
// Processor name of a device id; "unknow" for an id not in the table.
QString Find_Processor_Name(int id);
// Hexadecimal Unix seconds (0 when not a number) as local "dd/MM/yyyy HH:mm:ss".
QString Unix_Human_Time(const QString &hexText);
// The same for decimal Unix seconds.
QString Unix_Human_Time_Dec(const QString &decText);
// Decimal Unix seconds as local time "MMddHHmmyyyy.ss" (the date command's form).
QString Unix_Human_Time_save(const QString &decText);
// The current time as decimal Unix seconds.
QString Human_Unix_time();
// Decimal text of a hexadecimal text; "0" when it is not one.
QString Hex_to_Dec_String(const QString &hexText);
// For "dd/MM/yyyy HH:mm:ss": true when the year is above 2016. A text without
// three "/" parts before its first blank gives false.
bool Check_DDS_Time(const QString &text);

} // namespace ddscapture
