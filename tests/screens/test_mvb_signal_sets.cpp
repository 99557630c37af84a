// Signal sets on a started display: the Save File and Load File pop-up, a
// set written in the table's order and compared with a golden file, the
// replace question, a shorter set over a longer one, the loads that show
// nothing ("No signals found in selected file"), and files the system did
// not write: an unknown type word, fields before the first Telegram and
// more than twenty signals; damaged files (cut, binary, oversized, nested
// without end) open nothing and say so.

#include "mvb_variables_fixture.h"

#include "screens/maintenance/mvb_variable_set_file.h"

#include <QFile>
#include <QRegularExpression>

class TestMvbSignalSets : public QObject {
    Q_OBJECT

private slots:
    void saveAndLoadRoundTrip();
    void replaceQuestionAndShorterSet();
    void nothingToLoad_data();
    void nothingToLoad();
    void damagedFilesOpenNothing_data();
    void damagedFilesOpenNothing();
    void saveWithoutTicks();
    void foreignFiles();
    void displayButtonUsesTheTempSet();
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QString message(VariablesFixture &v) { return v.ui().Gmessage->isVisible() ? v.ui().err_txt->text() : QString(); }

void answer(VariablesFixture &v, const char *button) { clickNamed(*v.f.window, button); }

QByteArray signalXml(const QString &telegram, const QString &name, const QString &type, int port, int byteOff,
                     int bitOff)
{
    return QStringLiteral("<Signals><Telegram>%1</Telegram><Name>%2</Name><Type>%3</Type><Port>%4</Port>"
                          "<ByteOff>%5</ByteOff><BitOff>%6</BitOff></Signals>\n")
        .arg(telegram, name, type)
        .arg(port)
        .arg(byteOff)
        .arg(bitOff)
        .toUtf8();
}

} // namespace

void TestMvbSignalSets::saveAndLoadRoundTrip()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    // Ticked out of order: the set follows the table's order.
    v.tickRows({17, 2, 9});
    clickNamed(*v.f.window, "mvbvar_savefile");
    QVERIFY(v.ui().Gmvbvar_loadsave->isVisible());
    QCOMPARE(v.ui().loadsave_header->text(), QStringLiteral("SAVE FILE"));
    QCOMPARE(screen_id, int(screen_no::MvbVariableSets));
    clickNamed(*v.f.window, "mvbvar_loadsave4");
    QCOMPARE(message(v), QStringLiteral("File Saved"));
    QVERIFY(!v.ui().Gmvbvar_loadsave->isVisible());
    QCOMPARE(readAll(signalset::setFilePath("4")), readAll(QFINDTESTDATA("data/signal_set_4.xml")));
    answer(v, "ok");

    // Loading slot 4 shows the three signals; the ticks stay as they were.
    v.clickBox(2); // unticked now, the set keeps it
    clickNamed(*v.f.window, "mvbvar_loadfile");
    QCOMPARE(v.ui().loadsave_header->text(), QStringLiteral("LOAD FILE"));
    clickNamed(*v.f.window, "mvbvar_loadsave4");
    QVERIFY(v.ui().Gmaint_mvbvarsel->isVisible());
    QCOMPARE(screen_id, int(screen_no::MvbSelectedSignals));
    QCOMPARE(v.displayCell(0, 0), QStringLiteral(" VIU1_CAB  VCU1_Cab1_Active"));
    QCOMPARE(v.displayCell(1, 0), QStringLiteral(" ICP1_TRAC  ICP1_TE_BE_Bogie1"));
    QCOMPARE(v.displayCell(2, 0), QStringLiteral(" RIOM1A_IO  RIOM1A_Breaker_Closed"));
    QCOMPARE(v.displayCell(3, 0), QString());
    QCOMPARE(v.ui().t_mvbvarsel1->rowCount(), 10);
    QCOMPARE(v.ui().t_mvbvarsel1->item(3, 0), nullptr);
    QCOMPARE(Micview_Data_Count.load(), 3);
    QCOMPARE(Micview_Start.load(), 1);
    const Micview_Entry e = Micview_Details.row(1);
    QCOMPARE(e.Port, 1020);
    QCOMPARE(e.Fun_Code, 4); // from the port list
    QCOMPARE(e.ByteOff, 18);
    QCOMPARE(e.Type, 5);
    QCOMPARE(v.box(2), Qt::Unchecked);
    QCOMPARE(v.browser().checkedCount(), 2);

    // Back to the browser, which kept its ticks.
    clickNamed(*v.f.window, "back");
    QVERIFY(!v.ui().Gmaint_mvbvarsel->isVisible());
    QVERIFY(v.ui().Gmaint_mvbvariables->isVisible());
    QCOMPARE(screen_id, int(screen_no::MvbVariables));
}

void TestMvbSignalSets::replaceQuestionAndShorterSet()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    v.tickRows({0, 1, 2, 3, 4});
    v.sets().openForSave();
    clickNamed(*v.f.window, "mvbvar_loadsave2");
    answer(v, "ok");
    const QByteArray five = readAll(signalset::setFilePath("2"));
    QCOMPARE(five.count("<Signals>"), 5);

    // Fewer signals over the longer set: the question first; NO keeps it.
    clickNamed(*v.f.window, "mvbvar_clearsel");
    v.tickRows({12});
    v.sets().openForSave();
    clickNamed(*v.f.window, "mvbvar_loadsave2");
    QCOMPARE(message(v), QStringLiteral("Do you really want to replace the \n existing signals?"));
    QCOMPARE(confirm_flag, 1);
    answer(v, "no");
    QCOMPARE(readAll(signalset::setFilePath("2")), five);

    // YES after the ticks are gone writes nothing and says so.
    v.sets().openForSave();
    clickNamed(*v.f.window, "mvbvar_loadsave2");
    clickNamed(*v.f.window, "mvbvar_clearsel");
    answer(v, "ok");
    QCOMPARE(message(v), QStringLiteral("File Not Saved"));
    QCOMPARE(readAll(signalset::setFilePath("2")), five);
    answer(v, "ok");
    v.tickRows({12});

    // YES writes it and says so; only the new set is left in the file.
    v.sets().openForSave();
    clickNamed(*v.f.window, "mvbvar_loadsave2");
    answer(v, "ok");
    QCOMPARE(message(v), QStringLiteral("File Saved"));
    const QByteArray one = readAll(signalset::setFilePath("2"));
    QCOMPARE(one.count("<Signals>"), 1);
    QVERIFY(one.contains("<Count_All>1</Count_All>"));
    QVERIFY(one.contains("<Name>ICP1_Speed</Name>"));
    QVERIFY(one.trimmed().endsWith("</Table>"));
}

void TestMvbSignalSets::nothingToLoad_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("never saved") << false;
    QTest::newRow("empty file") << true;
}

void TestMvbSignalSets::nothingToLoad()
{
    QFETCH(bool, exists);
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    const QString path = signalset::setFilePath("5");
    if (exists)
        writeFile(path, QByteArray());
    v.sets().openForLoad();
    clickNamed(*v.f.window, "mvbvar_loadsave5");
    QCOMPARE(message(v), QStringLiteral("No signals found in selected file"));
    QCOMPARE(screen_id, int(screen_no::MvbVariables));
    QVERIFY(!v.ui().Gmaint_mvbvarsel->isVisible());
    QCOMPARE(Micview_Start.load(), 0);
    // Read-only: a missing set stays missing.
    QCOMPARE(QFile::exists(path), exists);
}

void TestMvbSignalSets::damagedFilesOpenNothing_data()
{
    QByteArray whole = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Table>\n";
    for (int i = 0; i < 3; ++i)
        whole += signalXml(QStringLiteral("T%1-1020").arg(i), QStringLiteral("S%1").arg(i), "WORD", 1020, 2 * i, 0);
    whole += "</Table>\n";
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 131 + 7) % 256);

    QTest::addColumn<QByteArray>("content");
    // Two whole signals, then the file ends inside the third.
    QTest::newRow("cut") << whole.left(whole.indexOf("<Signals><Telegram>T2") + 30);
    QTest::newRow("cut after the last signal") << whole.left(whole.lastIndexOf("</Table>"));
    QTest::newRow("binary") << binary;
    QTest::newRow("binary after a good start") << whole.left(whole.indexOf("<Signals>")) + binary;
    QTest::newRow("larger than a set file can be")
        << whole.left(whole.lastIndexOf("</Table>")) + "<!--" + QByteArray(200 * 1024, 'x') + "-->" + "</Table>\n";
    QTest::newRow("nested without end")
        << "<Table><Signals><Telegram>" + QByteArray("<a>").repeated(100000) + "</Telegram></Signals></Table>";
}

void TestMvbSignalSets::damagedFilesOpenNothing()
{
    QFETCH(QByteArray, content);
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    writeFile(signalset::setFilePath("2"), content);
    v.sets().openForLoad();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is damaged|Damaged file"));
    clickNamed(*v.f.window, "mvbvar_loadsave2");
    QCOMPARE(message(v), QStringLiteral("No signals found in selected file"));
    QCOMPARE(screen_id, int(screen_no::MvbVariables));
    QVERIFY(!v.ui().Gmaint_mvbvarsel->isVisible());
    QVERIFY(!v.ui().Gmvbvar_loadsave->isVisible());
    QCOMPARE(Micview_Start.load(), 0);
    QCOMPARE(Micview_Data_Count.load(), 0);
}

void TestMvbSignalSets::saveWithoutTicks()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    v.sets().openForSave();
    clickNamed(*v.f.window, "mvbvar_loadsave6");
    QCOMPARE(message(v), QStringLiteral("No Signals Selected"));
    QVERIFY(!QFile::exists(signalset::setFilePath("6")));
    answer(v, "ok");
    clickNamed(*v.f.window, "mvbvar_display");
    QCOMPARE(message(v), QStringLiteral("No Signals Selected"));
    QVERIFY(!v.ui().Gmaint_mvbvarsel->isVisible());
    QVERIFY(!QFile::exists(signalset::setFilePath("temp")));
}

// Files copied from a pendrive or edited by hand.
void TestMvbSignalSets::foreignFiles()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());

    // An unknown or lower-case type word gives type 0; a port missing from
    // the port list gets F-code 0; a telegram without "-" is the label.
    QByteArray odd = "<Table>";
    odd += signalXml("ICP1_TRAC-1020", "lower", "bit", 1020, 1, 0);
    odd += signalXml("NODASH", "strange", "FLOAT", 1234, 0, 0);
    odd += "</Table>";
    writeFile(signalset::setFilePath("1"), odd);
    v.sets().openForLoad();
    clickNamed(*v.f.window, "mvbvar_loadsave1");
    QVERIFY(v.ui().Gmaint_mvbvarsel->isVisible());
    QCOMPARE(Micview_Details.row(0).Type, 0);
    QCOMPARE(Micview_Details.row(0).Fun_Code, 4);
    QCOMPARE(Micview_Details.row(1).Type, 0);
    QCOMPARE(Micview_Details.row(1).Fun_Code, 0);
    QCOMPARE(v.displayCell(1, 0), QStringLiteral(" NODASH  strange"));
    clickNamed(*v.f.window, "back");

    // Fields before the first Telegram, then 25 signals: the strays are
    // ignored, the first twenty signals are shown, the rest are not.
    QByteArray many = "<Table><Signals_Count><Count_All>25</Count_All></Signals_Count>"
                      "<Signals><Name>stray</Name><Port>9999</Port><ByteOff>3</ByteOff></Signals>";
    for (int i = 0; i < 25; ++i)
        many += signalXml(QStringLiteral("T%1-1020").arg(i), QStringLiteral("S%1").arg(i), "WORD", 1020, 2 * (i % 16),
                          0);
    many += "</Table>";
    writeFile(signalset::setFilePath("3"), many);
    v.sets().openForLoad();
    clickNamed(*v.f.window, "mvbvar_loadsave3");
    QVERIFY(v.ui().Gmaint_mvbvarsel->isVisible());
    QCOMPARE(Micview_Data_Count.load(), 20);
    QCOMPARE(v.display().shownCount(), 20);
    QCOMPARE(Micview_Details.row(0).Port, 1020);
    QCOMPARE(Micview_Details.row(0).ByteOff, 0);
    QCOMPARE(Micview_Details.row(19).ByteOff, 6);
    QCOMPARE(Micview_Details.row(20).Port, 0); // nothing past twenty
    QCOMPARE(v.displayCell(0, 0), QStringLiteral(" T0  S0"));
    QCOMPARE(v.displayCell(19, 0), QStringLiteral(" T19  S19"));
    QCOMPARE(v.ui().t_mvbvarsel2->rowCount(), 10);
    v.f.tick(3); // the tick writes twenty values and no more
    QCOMPARE(v.displayCell(19, 1), QStringLiteral("????"));
}

void TestMvbSignalSets::displayButtonUsesTheTempSet()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    v.tickRows({3, 5, 7});
    clickNamed(*v.f.window, "mvbvar_display");
    QVERIFY(!v.ui().Gmessage->isVisible()); // no question, no "File Saved"
    QVERIFY(v.ui().Gmaint_mvbvarsel->isVisible());
    QCOMPARE(readAll(signalset::setFilePath("temp")).count("<Signals>"), 3);
    QCOMPARE(v.displayCell(2, 0), QStringLiteral(" VIU1_SUB  VCU1_Subsystem_02"));
    clickNamed(*v.f.window, "back");

    // Fewer ticks: the earlier set leaves no label behind.
    v.clickBox(5);
    v.clickBox(7);
    clickNamed(*v.f.window, "mvbvar_display");
    QCOMPARE(v.displayCell(0, 0), QStringLiteral(" VIU1_CAB  VCU1_Cab2_Active"));
    QCOMPARE(v.displayCell(1, 0), QString());
    QCOMPARE(v.displayCell(2, 0), QString());
    QCOMPARE(Micview_Data_Count.load(), 1);

    // Enter on the display closes it.
    v.f.window->navigation().post(KeypadKey::Enter);
    v.f.window->Key_Pressed_Function();
    QVERIFY(!v.ui().Gmaint_mvbvarsel->isVisible());
    QCOMPARE(screen_id, int(screen_no::MvbVariables));
}

QTEST_MAIN(TestMvbSignalSets)
#include "test_mvb_signal_sets.moc"
