// Cross-thread flags and values: their start values, the role tests and the
// file paths that must follow the relocated root.

#include "bus/shared_state.h"

#include "platform/edition.h"
#include "platform/paths.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSharedState : public QObject {
    Q_OBJECT
private slots:
    void init() { resetSharedState(); }
    void cleanup() { platform::setRootOverride(QString()); }

    void startValues();
    void roles_data();
    void roles();
    void pathsFollowTheRoot();
    void currentDdsFileFollowsFileNumber();
};

void TestSharedState::startValues()
{
    // The values a bus thread sees before the shell has done anything.
    QCOMPARE(MVB_SW_Enable.load(), 1);
    QCOMPARE(MVB_HW_Enable.load(), -1);
    QCOMPARE(MVB_DDU_Simulation.load(), 0);
    QCOMPARE(DDU_Select.load(), 0);
    QCOMPARE(DDU_Current_Screen_NO.load(), 0);
    QCOMPARE(DDS_File_No.load(), 1);
    QCOMPARE(ddu_major_version, 0);
    QCOMPARE(ddu_minor_version, edition::kVariant ? 29 : 28);
    for (const std::atomic<int> *v :
         {&DDU_Key_Home, &DDU_Key_Enter, &DDU_Key_UP, &DDU_Key_Down, &DDU_Key_Clear,
          &riom_io_select, &Micview_Start, &Micview_Data_Count, &port_buffer_view,
          &Energy_Consumbed_reset, &Energy_Regenerated_reset, &Wheel_bool, &File_Loco_No,
          &datetime_counter, &datetime_duplicate_counter, &DDU_MVB_Thread_Life})
        QCOMPARE(v->load(), 0);

    // A reset restores them after a test changed them.
    MVB_HW_Enable = 0;
    DDU_Key_Enter = 1;
    DDS_File_No = 2;
    resetSharedState();
    QCOMPARE(MVB_HW_Enable.load(), -1);
    QCOMPARE(DDU_Key_Enter.load(), 0);
    QCOMPARE(DDS_File_No.load(), 1);
}

void TestSharedState::roles_data()
{
    QTest::addColumn<int>("select");
    QTest::addColumn<bool>("ddu1");
    QTest::addColumn<bool>("ddu2");
    QTest::newRow("no cab") << 0 << false << false;
    QTest::newRow("cab 1 set by the shell") << 3 << true << false;
    QTest::newRow("cab 2 set by the shell") << 4 << false << true;
    QTest::newRow("DDU1 alias") << 1 << true << false;
    QTest::newRow("DDU2 alias") << 2 << false << true;
    QTest::newRow("other") << 5 << false << false;
    QTest::newRow("negative") << -3 << false << false;
}

void TestSharedState::roles()
{
    QFETCH(int, select);
    QFETCH(bool, ddu1);
    QFETCH(bool, ddu2);
    QCOMPARE(isRoleDDU1(select), ddu1);
    QCOMPARE(isRoleDDU2(select), ddu2);
}

void TestSharedState::pathsFollowTheRoot()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    platform::setRootOverride(dir.path());
    const QString fault = dir.path() + "/home/qen/file/fault/";
    QCOMPARE(DDS_Fault_DIR(), fault + "DDS_fault1");
    QCOMPARE(DDS_FileNo_DIR(), fault + "DDS_FileNo");
    QCOMPARE(ENG_File_DIR(), fault + "ENG_File");
    QCOMPARE(ENG_FileDu_DIR(), fault + "ENG_File_Duplicate");
    QCOMPARE(Loco_Details_Dir(), fault);

    // Set after start-up, a new root moves them at the next use.
    QTemporaryDir other;
    platform::setRootOverride(other.path());
    QCOMPARE(ENG_File_DIR(), other.path() + "/home/qen/file/fault/ENG_File");
}

void TestSharedState::currentDdsFileFollowsFileNumber()
{
    QTemporaryDir dir;
    platform::setRootOverride(dir.path());
    const QString fault = dir.path() + "/home/qen/file/fault/";
    DDS_File_No = 2;
    QCOMPARE(DDS_Fault_DIR(), fault + "DDS_fault2");
    DDS_File_No = 1;
    QCOMPARE(DDS_Fault_DIR(), fault + "DDS_fault1");
    // A number that is neither 1 nor 2 still names one of the two files.
    DDS_File_No = 7;
    QCOMPARE(DDS_Fault_DIR(), fault + "DDS_fault1");
}

QTEST_GUILESS_MAIN(TestSharedState)
#include "test_shared_state.moc"
