// Helper process of the power-cut test: starts like the display (store
// checks, recorder start-up), then records diagnostic events, patches going
// faults, writes power-off stamps and condition files as fast as it can until
// the test kills it. After each operation has returned (and so has reached
// the disk) it reports it on standard output, one line each:
//   READY                     start-up done
//   P <file>                  the next record rotates: <file> is about to be emptied
//   R <ref> <file> <dist>     record <ref> (disturbance <dist>) is in DDS file <file>
//   X <file>                  the rotation is done: <file> is current
//   G <dist> <time off>       the record with disturbance <dist> was patched
//   S <kind> <stamp>          a power-off stamp was appended
//   L <number>                Loco_Number holds <number>
//   W <value>                 Wheel_Dia holds <value> for every wheel
//
// Usage: recorder_crash_child <root> <round>

#include "bus/bus_working_values.h"
#include "bus/dds_capture.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_state.h"
#include "support/memory_port_source.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void report(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    qint64 done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            _exit(3); // the test has gone: nothing left to report to
        done += n;
    }
}

// Publishes a one-fault message on VCU1's stream ports.
void publish(MemoryPortSource &ports, int seq, int fault, bool came, int disturbance, quint32 time)
{
    int bytes[256] = {};
    bytes[0] = seq;
    bytes[2] = 20; // FLG1
    bytes[3] = 1;
    for (int i = 0; i < 4; ++i)
        bytes[9 + i] = (time >> (8 * i)) & 0xFF;
    bytes[15] = fault;
    bytes[16] = came ? 0x80 : 0;
    bytes[17] = disturbance & 0xFF;
    bytes[18] = (disturbance >> 8) & 0xFF;
    for (int k = 0; k < ddscapture::kStreamPorts; ++k) {
        const quint16 port = quint16(ddscapture::kVcu1StreamPort + k);
        ports.set(port, {});
        for (int w = 0; w < 16; ++w) {
            auto byteOf = [&](int b) { return k == 0 ? bytes[b] : (b == 0 ? 0 : bytes[31 * k + b]); };
            ports.setWord(port, w, quint16(byteOf(2 * w) << 8 | byteOf(2 * w + 1)));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: recorder_crash_child <root> <round>\n");
        return 2;
    }
    platform::setRootOverride(QString::fromLocal8Bit(argv[1]));
    const int round = std::atoi(argv[2]);
    qint64 now = 1700000000 + qint64(round) * 100000;
    platform::setFixedNow(QDateTime::fromSecsSinceEpoch(now));

    // The display's start-up order: store checks, then the recorder's own.
    file_thread::Read_DDS_File();
    file_thread::DDS_File_Check();
    file_thread::DDS_INFO_Read();
    file_thread::DDS_INFO_Check();
    file_thread::startUp();
    DDU_Select = 3;
    report("READY");

    MemoryPortSource ports;
    BusWorkingValues work;
    ProcessImage image;
    const ddscapture::StreamGate gate{1, true, 0, false};
    int seq = 1;
    // Disturbance counts are 16-bit and unique over all rounds (at most 30
    // rounds of at most 2000 faults), so each identifies its record.
    // Faults come one to four at a time before a drain, as several come
    // within one of the recorder's passes, so kills land inside drains of
    // several records too.
    QList<int> pending; // the faults (k) waiting for the drain
    for (int k = 1; k < 2000; ++k) {
        // A fault comes (never 91, which would add the power-off record).
        const auto disturbanceOf = [round](int kOf) { return round * 2000 + kOf; };
        const auto faultOf = [](int kOf) { return 1 + kOf % 90; };
        now += 1;
        platform::setFixedNow(QDateTime::fromSecsSinceEpoch(now));
        publish(ports, seq, faultOf(k), true, disturbanceOf(k), quint32(now));
        seq = seq % 255 + 1;
        if (ddscapture::captureDdsEvents(ports, gate, work, image) != 1)
            return 4;
        pending << k;
        if (pending.size() < 1 + (k / 7) % 4 && k + 1 < 2000)
            continue;

        const int file = DDS_File_No.load();
        const int other = file == 1 ? 2 : 1;
        const int before = file_thread::Check_File_Size(file);
        const int n = int(pending.size());
        // The record that fills the file rotates: the other file is emptied.
        if (before + n >= Max_DDS_NO)
            report("P " + QByteArray::number(other));
        if (file_thread::drainEvents() != n)
            return 5;
        const int last = dds_info[DdsInfo::RefNumber].load();
        for (int j = 0; j < n; ++j) {
            // The record that brings the file to its bound is its last (a
            // file full already, left so by a cut rotation, takes one more).
            const int into = j == 0 || before + j < Max_DDS_NO ? file : other;
            report("R " + QByteArray::number(last - n + 1 + j) + ' ' + QByteArray::number(into) + ' '
                   + QByteArray::number(disturbanceOf(pending[j])));
        }
        if (DDS_File_No.load() != file)
            report("X " + QByteArray::number(DDS_File_No.load()));

        // Every third fault goes again.
        for (const int gone : std::as_const(pending)) {
            if (gone % 3 != 0)
                continue;
            publish(ports, seq, faultOf(gone), false, disturbanceOf(gone), quint32(now));
            seq = seq % 255 + 1;
            ddscapture::captureDdsEvents(ports, gate, work, image);
            file_thread::drainEvents();
        }
        pending.clear();
        DDS_Table_Update row;
        while (dds_table_update.pop(row)) {
            if (row.state == 2)
                report("G " + row.row.disturbance.toLatin1() + ' ' + row.row.timeOff.toLatin1());
        }

        file_thread::DateTime_Write(k % 2 ? 2 : 1);
        report("S " + QByteArray::number(k % 2 ? 2 : 1) + ' ' + QByteArray::number(now));

        const int value = round * 100000 + k;
        File_Loco_No = value;
        file_thread::LocoNo_Write();
        report("L " + QByteArray::number(value));
        for (std::atomic<int> *motor : {&File_Motor11, &File_Motor12, &File_Motor13, &File_Motor21, &File_Motor22,
                                        &File_Motor23})
            *motor = value;
        file_thread::WheelDia_Write();
        report("W " + QByteArray::number(value));
    }
    return 0;
}
