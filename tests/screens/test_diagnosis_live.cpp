// The road of a diagnostic event on the whole program: the scripted vehicle
// sends it on the VCU streams, the real bus thread reads the eight ports
// through the MVB driver on the controller emulator's pseudo-terminal and
// queues the event, a recorder pass writes the record into the DDS file of a
// relocated tree, and the diagnosis list shows it, loaded from the file; a
// fault that goes and a new one then reach the open list through the
// recorder's row ring.

#include "../shell/shell_fixture.h"

#include "bus/shared_tables.h"
#include "recorder/dds_store.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_state.h"
#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/screen_list.h"

#include "support/bus_thread_waits.h"
#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"

#include <QTableWidget>

class TestDiagnosisLive : public QObject {
    Q_OBJECT

private slots:
    void vehicleEventsReachTheDiagnosisList();
};

namespace {

QString cell(Ui_MainWindow &ui, int row, int column)
{
    const QTableWidgetItem *item = ui.t_diagnosis->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// Runs the vehicle in 100 ms steps, each followed by a whole bus cycle,
// until the event ring holds `events` entries (20 s of vehicle time at most).
bool runUntilQueued(ScriptedVehicle &vehicle, int events)
{
    for (int ms = 0; ms < testsupport::scaledMs(20000) && File_Details.size() < events; ms += 100)
        if (!busthreadwaits::run(vehicle, 100, 100))
            return false;
    return File_Details.size() >= events;
}

} // namespace

void TestDiagnosisLive::vehicleEventsReachTheDiagnosisList()
{
    ShellFixture f(1); // a saved cab: the recorder looks faults up in catalogue A
    MvbEmulator emulator; // bus time advanced by the vehicle
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    ScriptedVehicle vehicle(emulator);
    // The vehicle's clock differs from the display's: records carry the
    // vehicle's event time.
    const QDateTime vehicleStart(QDate(2023, 6, 1), QTime(8, 0, 0));
    vehicle.setClock(quint32(vehicleStart.toSecsSinceEpoch()));
    QVERIFY(vehicle.load(QStringLiteral("0 loco 31005 31006\n"
                                        "0 speed 50 50 1\n"
                                        "0 catenary 25.0\n"
                                        "300 dds 32 5 came\n"))); // FLG2: converter 2 overcurrent
    vehicle.publish();
    f.open();
    QTRY_COMPARE_WITH_TIMEOUT(MVB_HW_Enable.load(), 0, 60000);

    // The event crosses the bus into the ring, once (the message stays on
    // the streams for many cycles).
    QVERIFY(runUntilQueued(vehicle, 1));
    QVERIFY(busthreadwaits::run(vehicle, 2000, 100));
    QCOMPARE(File_Details.size(), 1);

    // One recorder pass: the record lands in the current DDS file.
    file_thread::passAfterSleep();
    QVERIFY(File_Details.empty());
    const QVector<DDS_All_Variable> records = ddsstore::readAll();
    QCOMPARE(records.size(), 1);
    const DDS_All_Variable &r = records[0];
    QCOMPARE(r.FaultNumber, QStringLiteral("5"));
    QCOMPARE(r.ProcessorName, QStringLiteral("FLG2"));
    QCOMPARE(r.MVBDevID, QStringLiteral("32"));
    QCOMPARE(r.FaultMessage, QStringLiteral("Converter 2 overcurrent"));
    QCOMPARE(r.DisturbanceCounter, QStringLiteral("1"));
    QCOMPARE(r.SeqNumber, QStringLiteral("1"));
    QCOMPARE(r.EnvData, QStringLiteral("500,250")); // speed and catenary, in tenths
    const QString cameAt = r.DateTimeOn;
    QVERIFY2(cameAt.startsWith(QStringLiteral("01/06/2023 08:00:0")), qPrintable(cameAt));
    QCOMPARE(dds_info[DdsInfo::TotalDDS].load(), 1);

    // The list loads it from the file: one row, however many ring rows the
    // recorder queued before the load.
    Ui_MainWindow &ui = f.ui();
    DiagnosisListPage &list = f.window->screens().diagnosis().list();
    QTest::mouseClick(ui.diagnosis, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(list.loaded(), 20000);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(cell(ui, 0, 1), cameAt);
    QCOMPARE(cell(ui, 0, 2), QStringLiteral("---"));
    QCOMPARE(cell(ui, 0, 3), QStringLiteral("FLG2"));
    QCOMPARE(cell(ui, 0, 4), QStringLiteral("Traction"));
    QCOMPARE(cell(ui, 0, 5), QStringLiteral("0005: Converter 2 overcurrent"));

    // The fault goes and another device reports one: two messages, one
    // after the other on the streams, one recorder pass.
    const quint64 now = vehicle.elapsedMs();
    QVERIFY(vehicle.append(QStringLiteral("%1 dds 32 5 went\n%1 dds 26 7 came\n").arg(now)));
    QVERIFY(runUntilQueued(vehicle, 2));
    QCOMPARE(file_thread::drainEvents(), 1);

    // The open list takes both through the row ring: the time off on the
    // first row, the new record as "+1".
    QTRY_COMPARE(list.rowCount(), 2);
    QTRY_VERIFY(cell(ui, 0, 2) != QLatin1String("---"));
    QVERIFY2(cell(ui, 0, 2).startsWith(QStringLiteral("01/06/2023 08:00:")), qPrintable(cell(ui, 0, 2)));
    QCOMPARE(cell(ui, 1, 0), QStringLiteral("+1"));
    QCOMPARE(cell(ui, 1, 3), QStringLiteral("STB1"));
    QCOMPARE(cell(ui, 1, 5), QStringLiteral("0007: Line converter temperature high"));
    QCOMPARE(list.cursor(), 1);

    // In the file: the first record patched, the second appended.
    const QVector<DDS_All_Variable> after = ddsstore::readAll();
    QCOMPARE(after.size(), 2);
    QCOMPARE(after[0].DateTimeOff, cell(ui, 0, 2));
    QCOMPARE(after[1].SeqNumber, QStringLiteral("3")); // the "went" was message 2
    emulator.stop();
}

QTEST_MAIN(TestDiagnosisLive)
#include "test_diagnosis_live.moc"
