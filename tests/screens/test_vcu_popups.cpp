// The VCU message pop-ups, the driver advice pages and the tick's decision
// on the screen commands, against the real form with the sample catalogue:
// what each pop-up shows, the class kept with its message, the reply, the
// history written only for a matched fault or isolation, and the paging.

#include "diagnosis_form_fixture.h"

#include "screens/diagnosis/driver_advice_page.h"
#include "screens/diagnosis/fault_history.h"
#include "screens/diagnosis/vcu_message_popups.h"
#include "screens/diagnosis/vcu_requests.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScopeGuard>

#include <chrono>
#include <future>

using vcumessages::MessageClass;

namespace {

// The time text every message here is raised with; the tests find it unchanged in faulttext4 and
// in the time of each history record.
const QString kTime = QStringLiteral("05/03/2024 13:04:05");

// The four fault lines in order, so that a whole pop-up body compares in one QCOMPARE; a line the
// message leaves unset compares as an empty string.
QStringList faultLines(const Ui_MainWindow &ui)
{
    return {ui.faultline1->text(), ui.faultline2->text(), ui.faultline3->text(), ui.faultline4->text()};
}

// Sums the records kept under "1" and "2" with the subsystem "ALL", so a record written under
// either counts. The tests compare it before and after a message to see whether that message wrote
// history.
int historyCount() { return int(faulthistory::recordsFor("1", "ALL").size() + faulthistory::recordsFor("2", "ALL").size()); }

// The button shows the picture only when its icon has the same cache key as the icon pictures()
// gives for that file at the button's own icon size.
bool showsIcon(const QAbstractButton *button, const QString &file)
{
    return button->icon().cacheKey() == pictures().icon(file, button->iconSize()).cacheKey();
}

} // namespace

// Lets Action be a QtTest column in decisions_data and be read back with QFETCH in decisions.
Q_DECLARE_METATYPE(vcurequests::Action)

class TestVcuPopups : public QObject {
    Q_OBJECT

private slots:
    void faultPopupShowsTheCatalogueMessage();
    void catalogueParsedBeforeTheFirstMessage();
    void messagesWhileTheCatalogueIsParsed();
    void replacedCatalogueIsParsedAgain();
    void historyOnlyForAMatchedFaultOrIsolation();
    // Each slot ending in _data supplies the rows for the slot of the same name without it, and
    // QtTest runs that slot once per row.
    void classRules_data();
    void classRules();
    void unknownNumberTextAgreesWithTitle_data();
    void unknownNumberTextAgreesWithTitle();
    void classStaysWithTheMessage();
    void unreadableCatalogueShowsClassAndTimeOnly();
    void informationPopup();
    void advicePaging_data();
    void advicePaging();
    void decisions_data();
    void decisions();
};

void TestVcuPopups::faultPopupShowsTheCatalogueMessage()
{
    FormFixture f;
    QVERIFY(f.ok);
    // Empties the history so that the single record checked below can only come from this message.
    QVERIFY(faulthistory::reset());
    ProcessImage &img = guiImage();
    // The fault loco and loco 1 get the same number, so the first line reads "Loco 30001" and the
    // record files under loco type "1".
    img.MVB_Fault_Loco_No_String = img.MVB_Loco1_NO_String = "30001";
    img.MVB_Loco2_NO_String = "30002";
    VcuMessagePopups popups(f.ui, f.shell);
    // Waits for the parse that the constructor starts off the GUI thread, so the lookup finds the
    // texts rather than the empty waiting state that messagesWhileTheCatalogueIsParsed covers.
    QTRY_VERIFY(!popups.catalogue().parsing());

    popups.raiseFault(20101, kTime, img);
    // The shell is asked once to make the group visible, not once per filled field.
    QCOMPARE(f.shell.count("grpbox_setvisible"), 1);
    QVERIFY(f.ui.Gfault->isVisible());
    // The fault button stays hidden while its own pop-up is open.
    QVERIFY(!f.ui.fault_button->isVisible());
    QCOMPARE(f.ui.Gfault->geometry(), QRect(2, 52, 1020, 527));
    QCOMPARE(faultLines(f.ui), (QStringList{"Loco 30001: main transformer oil warm", "Reduce tractive effort",
                                            "Watch the oil temperature", ""}));
    // The driver advice page repeats the first fault line, and page 2 gets the message's advice
    // text.
    QCOMPARE(f.ui.driveradviceline1->text(), f.ui.faultline1->text());
    QCOMPARE(f.ui.page2->text(), QString("If the warning stays for ten minutes, stop at the next station and "
                                         "inform control."));
    QCOMPARE(f.ui.faulttext4->text(), kTime);
    QCOMPARE(f.ui.faulttext3->text(), QString("Fault Message"));
    // A matched message sets the shared globals: the flag, the reported screen number, and the
    // number, subsystem, code and loco type of the match.
    QCOMPARE(fault_flag, 1);
    QCOMPARE(DDU_Current_Screen_NO.load(), 20101);
    QCOMPARE(screennumber_sub, 20101);
    QCOMPARE(subsys_sub, QString("SS01"));
    QCOMPARE(code_sub, QString("F0101P2"));
    QCOMPARE(subsys_locotype, QString("1"));

    // The record is filed under the loco type and subsystem of the match. Its message is the three
    // filled lines joined with newlines, and the empty fourth line is dropped.
    const auto records = faulthistory::recordsFor("1", "SS01");
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].time, kTime);
    QCOMPARE(records[0].faultMessage,
             QString("Loco 30001: main transformer oil warm\nReduce tractive effort\nWatch the oil temperature"));
    f.shot("fault_popup");
}

// The catalogue is parsed off the GUI thread from the start: it is ready
// before the first message comes, whose lookup parses nothing.
void TestVcuPopups::catalogueParsedBeforeTheFirstMessage()
{
    FormFixture f;
    QVERIFY(f.ok);
    VcuMessagePopups popups(f.ui, f.shell);
    QTRY_VERIFY(!popups.catalogue().parsing());
    // The count of parses is one once parsing ends. It is still one after the lookup, so
    // raiseFault reads the parsed texts and never parses again.
    QTRY_COMPARE(popups.catalogue().parses(), 1);
    popups.raiseFault(20101, kTime, guiImage());
    QCOMPARE(popups.catalogue().parses(), 1);
    QCOMPARE(f.ui.faultline2->text(), QStringLiteral("Reduce tractive effort"));
}

// Messages that come while the catalogue is parsed: each pop-up shows at
// once with its class and time and no lines (never "Unknown Fault" for a
// number the catalogue may hold); when the parse ends the pop-up gets its
// lines, every matched fault its history record in the order they came, and
// the pop-up keeps the texts of the message it shows.
void TestVcuPopups::messagesWhileTheCatalogueIsParsed()
{
    FormFixture f;
    QVERIFY(faulthistory::reset());
    ProcessImage &img = guiImage();
    img.MVB_Fault_Loco_No_String = img.MVB_Loco1_NO_String = "30001";
    img.MVB_Loco2_NO_String = "30002";
    // The function handed to the constructor runs inside the parse and blocks until release is
    // set, so the test decides when parsing ends. The 60 s bound keeps a failed test from hanging.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    VcuMessagePopups popups(f.ui, f.shell, vcumessages::cataloguePath(),
                            [released] { released.wait_for(std::chrono::seconds(60)); });
    // A failed check lets the parse go before the pop-ups wait for it.
    auto releaseOnce = qScopeGuard([&] { release.set_value(); });
    // The parse is still held here, so every message below meets a catalogue that is not ready.
    QVERIFY(popups.catalogue().parsing());

    const QString later = QStringLiteral("05/03/2024 13:04:09");
    // Two messages arrive while the parse waits. The pop-up shows the later one, with its class
    // and time but no lines.
    popups.raiseFault(1203, kTime, img); // a known isolation, then a known fault
    popups.raiseFault(20101, later, img);
    QVERIFY(f.ui.Gfault->isVisible());
    QCOMPARE(f.ui.faulttext3->text(), QString("Fault Message"));
    QCOMPARE(f.ui.faulttext4->text(), later);
    QCOMPARE(faultLines(f.ui), (QStringList{"", "", "", ""}));
    QCOMPARE(DDU_Current_Screen_NO.load(), 20101);
    // No match has been made yet, so the match fields stay 0 and no history is written until the
    // parse ends.
    QCOMPARE(screennumber_sub, 0);
    QCOMPARE(historyCount(), 0);
    popups.raiseInformation(91, img);
    QVERIFY(f.ui.Ginfo->isVisible());
    QCOMPARE(f.ui.infoline1->text(), QString());
    // The three lookups are still queued behind the parse.
    QVERIFY(popups.lookupsWaiting());

    // A promise can be set only once, and a second set_value throws std::future_error. The guard
    // is therefore dismissed before the value is set by hand.
    releaseOnce.dismiss();
    release.set_value();
    // Once the queue drains, the pop-up gets the lines of 20101, the message it shows, and the
    // information pop-up gets the lines of 91.
    QTRY_VERIFY(!popups.lookupsWaiting());
    QCOMPARE(faultLines(f.ui), (QStringList{"Loco 30001: main transformer oil warm", "Reduce tractive effort",
                                            "Watch the oil temperature", ""}));
    QCOMPARE(f.ui.page2->text(), QString("If the warning stays for ten minutes, stop at the next station and "
                                         "inform control."));
    QCOMPARE(f.ui.infoline1->text(), QString("Speed restriction ahead"));
    const auto records = faulthistory::recordsFor("1", "ALL");
    // Each waiting fault writes one record in the order it came. The isolation 1203 (subsystem
    // SS12, first time) comes before 20101 (F0101P2, later time).
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].subsystem, QString("SS12"));
    QCOMPARE(records[0].time, kTime);
    QCOMPARE(records[1].faultCode, QString("F0101P2"));
    QCOMPARE(records[1].time, later);
    QCOMPARE(popups.catalogue().parses(), 1);

    // A message the catalogue does not need is not overwritten by one that
    // waited: the simulation summary raised while a fault waits stays.
    popups.raiseFault(99, kTime, img);
    // The simulation summary needs no catalogue, so it shows at once, and no queued lookup comes
    // after it to replace it.
    QCOMPARE(f.ui.faultline1->text().left(15), QString("Simulation mode"));
}

// A catalogue replaced while the display runs (an import) is parsed again
// off the GUI thread; a lookup never uses the old texts for the new file.
void TestVcuPopups::replacedCatalogueIsParsedAgain()
{
    FormFixture f;
    ProcessImage &img = guiImage();
    img.MVB_Fault_Loco_No_String = img.MVB_Loco1_NO_String = "30001";
    // With a fixed clock, watchCatalogue's once-a-second look is driven by advanceFixedNow instead
    // of by real time.
    platform::setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5)));
    auto unfix = qScopeGuard([] { platform::clearFixedNow(); });
    VcuMessagePopups popups(f.ui, f.shell);
    QTRY_VERIFY(!popups.catalogue().parsing());
    // Rewrites the catalogue with a single message for 20101 that has only a Line2, so faultline2
    // shows which file the lookup used.
    const auto replaceCatalogue = [&](const QByteArray &line2) {
        QFile file(vcumessages::cataloguePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<Messages><Message><ScreenNumber>20101</ScreenNumber><Line2>" + line2
                   + "</Line2></Message></Messages>");
    };

    // The tick's look at the file finds the new one before a message comes.
    replaceCatalogue("Imported text");
    popups.watchCatalogue(); // looks once a second
    // The first look falls within the same second, so no parse starts yet.
    QVERIFY(!popups.catalogue().parsing());
    // One second later the look finds the changed file and starts a second parse.
    platform::advanceFixedNow(1000);
    popups.watchCatalogue();
    QTRY_VERIFY(!popups.catalogue().parsing());
    QCOMPARE(popups.catalogue().parses(), 2);
    popups.raiseFault(20101, kTime, img);
    QCOMPARE(f.ui.faultline2->text(), QString("Imported text"));

    // A message right after the replacement waits for the new texts.
    replaceCatalogue("Imported again, longer");
    // No watchCatalogue call comes between the rewrite and this message. The lookup itself sees
    // the new file, shows an empty line, and fills it once the third parse ends.
    popups.raiseFault(20101, kTime, img);
    QCOMPARE(f.ui.faultline2->text(), QString());
    QTRY_COMPARE(f.ui.faultline2->text(), QString("Imported again, longer"));
    QCOMPARE(popups.catalogue().parses(), 3);
}

void TestVcuPopups::historyOnlyForAMatchedFaultOrIsolation()
{
    FormFixture f;
    QVERIFY(faulthistory::reset());
    ProcessImage &img = guiImage();
    img.MVB_Fault_Loco_No_String = img.MVB_Loco1_NO_String = "30001";
    VcuMessagePopups popups(f.ui, f.shell);
    QTRY_VERIFY(!popups.catalogue().parsing());

    // Only the known isolation writes a record. The unknown 20555, the summary 99 and the
    // information 91 below leave the count at 1.
    popups.raiseFault(1203, kTime, img); // isolation, known
    QCOMPARE(historyCount(), 1);
    popups.raiseFault(20555, kTime, img); // unknown after a known one
    QCOMPARE(faultLines(f.ui), (QStringList{"Loco No:30001", "Unknown Fault", "Screen Code:20555", ""}));
    QCOMPARE(screennumber_sub, 0);
    QCOMPARE(subsys_sub, QString("SS12")); // the fields of the last match stay
    QCOMPARE(historyCount(), 1);
    QCOMPARE(DDU_Current_Screen_NO.load(), 20555); // still reported
    popups.raiseFault(99, kTime, img); // simulation summary
    QCOMPARE(historyCount(), 1);
    popups.raiseFault(91, kTime, img); // an information text on the fault pop-up
    QCOMPARE(historyCount(), 1);
    // 11003 is a known fault, so it writes the second record.
    popups.raiseFault(11003, kTime, img);
    QCOMPARE(historyCount(), 2);
}

void TestVcuPopups::classRules_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("line1");
    // The rows sit at the class bounds: 99 is an information message, 100 and 10000 are
    // isolations, and 10001 is a fault. Each class has its own title and icon.
    QTest::newRow("99 simulation summary") << 99 << "Information Message" << "get_info.png"
                                           << "Simulation mode       Status: 1";
    QTest::newRow("100 isolation") << 100 << "Isolation Message" << "iso.png" << "Loco No:30001";
    QTest::newRow("10000 isolation") << 10000 << "Isolation Message" << "iso.png" << "Loco No:30001";
    QTest::newRow("10001 fault") << 10001 << "Fault Message" << "fault1.png" << "Loco No:30001";
}

void TestVcuPopups::classRules()
{
    QFETCH(int, number);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    QFETCH(QString, line1);
    FormFixture f;
    ProcessImage &img = guiImage();
    img.MVB_Fault_Loco_No_String = "30001";
    // The simulation status and UPRIM feed the summary of row 99. Its first line reads "Status: 1"
    // and its second begins with "UPRIM: 25.0 KV".
    img.MVB_Loco_Simulation_Status = 1;
    img.MVB_UPRIM_String = "25.0";
    VcuMessagePopups popups(f.ui, f.shell);
    QTRY_VERIFY(!popups.catalogue().parsing());
    popups.raiseFault(number, kTime, img);
    QCOMPARE(f.ui.faulttext3->text(), title);
    QVERIFY(showsIcon(f.ui.fault_button, icon));
    // The icon size is the same whichever class's picture is shown.
    QCOMPARE(f.ui.fault_button->iconSize(), QSize(91, 31));
    QCOMPARE(f.ui.faultline1->text(), line1);
    if (number == 99)
        QVERIFY(f.ui.faultline2->text().startsWith("UPRIM: 25.0 KV    ICP1: "));
    f.shot(QStringLiteral("fault_popup_%1").arg(number));
}

void TestVcuPopups::unknownNumberTextAgreesWithTitle_data()
{
    QTest::addColumn<int>("number"); // none of them is in the catalogue
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // For a number the catalogue lacks, the second line follows the class: "Unknown Information"
    // below 100 and "Unknown Fault" for isolations and faults. The third line names the screen
    // code.
    QTest::newRow("12, below 100") << 12 << "Information Message" << "Unknown Information";
    QTest::newRow("5555 isolation") << 5555 << "Isolation Message" << "Unknown Fault";
    QTest::newRow("20555 fault") << 20555 << "Fault Message" << "Unknown Fault";
}

void TestVcuPopups::unknownNumberTextAgreesWithTitle()
{
    QFETCH(int, number);
    QFETCH(QString, title);
    QFETCH(QString, text);
    FormFixture f;
    QVERIFY(faulthistory::reset());
    ProcessImage &img = guiImage();
    img.MVB_Fault_Loco_No_String = "30001";
    VcuMessagePopups popups(f.ui, f.shell);
    QTRY_VERIFY(!popups.catalogue().parsing());
    popups.raiseFault(number, kTime, img);
    QCOMPARE(f.ui.faulttext3->text(), title);
    QCOMPARE(faultLines(f.ui), (QStringList{"Loco No:30001", text, QString("Screen Code:%1").arg(number), ""}));
    // An unknown number sets no match and writes no history.
    QCOMPARE(screennumber_sub, 0);
    QCOMPARE(historyCount(), 0);
    f.shot(QStringLiteral("fault_popup_unknown_%1").arg(number));
}

void TestVcuPopups::classStaysWithTheMessage()
{
    FormFixture f;
    ProcessImage &img = guiImage();
    VcuMessagePopups popups(f.ui, f.shell);
    QTRY_VERIFY(!popups.catalogue().parsing());
    img.MVB_FAULT_SCREEN = 20101;
    popups.raiseFault(20101, kTime, img);
    // The vehicle moves on to an isolation number; the driver re-opens the
    // pop-up of the fault with its button.
    img.MVB_FAULT_SCREEN = 9999;
    f.ui.Gfault->hide();
    // The flag stands as it does while a fault pop-up is pending, which is the state in which
    // showFaultPopup rebuilds it.
    fault_flag = 1;
    popups.showFaultPopup();
    QCOMPARE(f.ui.faulttext3->text(), QString("Fault Message"));
    QVERIFY(showsIcon(f.ui.fault_button, "fault1.png"));
    QCOMPARE(popups.faultClass(), MessageClass::Fault);
}

void TestVcuPopups::unreadableCatalogueShowsClassAndTimeOnly()
{
    FormFixture f;
    QVERIFY(faulthistory::reset());
    const QString catalogue = f.path("/home/qen/file/master/MessagesVCUB.xml");
    // The catalogue file is replaced by a folder of the same name, so opening it fails. The
    // expected debug line is kept out of the test's output.
    QVERIFY(QFile::remove(catalogue));
    QVERIFY(QDir().mkdir(catalogue)); // cannot be read as a file
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("unable to open xml file"));
    VcuMessagePopups popups(f.ui, f.shell);
    QTRY_VERIFY(!popups.catalogue().parsing());
    popups.raiseFault(20101, kTime, guiImage());
    // An unreadable catalogue gives no lines at all, not "Unknown Fault". Only the class title and
    // the time show, and there is no match and no history.
    QCOMPARE(faultLines(f.ui), (QStringList{"", "", "", ""}));
    QCOMPARE(f.ui.faulttext3->text(), QString("Fault Message"));
    QCOMPARE(f.ui.faulttext4->text(), kTime);
    QCOMPARE(screennumber_sub, 0);
    QCOMPARE(historyCount(), 0);
}

void TestVcuPopups::informationPopup()
{
    FormFixture f;
    VcuMessagePopups popups(f.ui, f.shell);
    QTRY_VERIFY(!popups.catalogue().parsing());
    popups.raiseInformation(91, guiImage());
    QVERIFY(f.ui.Ginfo->isVisible());
    QVERIFY(!f.ui.info_button->isVisible());
    QCOMPARE(f.ui.infotext3->text(), QString("Information Message"));
    QCOMPARE(f.ui.infoline1->text(), QString("Speed restriction ahead"));
    QCOMPARE(f.ui.infoline2->text(), QString("Reduce speed to 60 km/h"));
    QCOMPARE(info_flag, 1);
    QCOMPARE(DDU_Current_Screen_NO.load(), 91);
    // One request to make the group visible for the first raise; the count reaches 2 after the
    // second raise below.
    QCOMPARE(f.shell.count("grpbox_setvisible"), 1);
    f.shot("info_popup");

    // Rebuilt on every tick while its bit stands; an unknown one says so
    // once the catalogue, gone now, has been looked at again.
    const QString catalogue = f.path("/home/qen/file/master/MessagesVCUB.xml");
    QVERIFY(QFile::remove(catalogue));
    // Raising again makes the display look at the catalogue again. That look ends later, so the
    // unknown text is awaited with QTRY.
    popups.raiseInformation(91, guiImage());
    QTRY_COMPARE(f.ui.infoline2->text(), QString("Unknown Information"));
    // Unlike an unknown fault, an unknown information leaves the first line empty, since it has no
    // loco line.
    QCOMPARE(f.ui.infoline1->text(), QString());
    QCOMPARE(f.ui.infoline3->text(), QString("Screen Code:91"));
    QCOMPARE(f.shell.count("grpbox_setvisible"), 2);
}

void TestVcuPopups::advicePaging_data()
{
    QTest::addColumn<QString>("keys"); // o open, u up, d down, b back
    QTest::addColumn<int>("page");
    // Trace of "oddd": open gives page 1, and each down gives 2, 3, 4. A fourth down stays on 4
    // even though 11003 fills only two pages, so paging is not bounded by the texts.
    QTest::newRow("opens on page 1") << "o" << 1;
    QTest::newRow("up on page 1 stays") << "ou" << 1;
    QTest::newRow("down three times reaches 4") << "oddd" << 4;
    QTest::newRow("a fourth down stays on 4") << "odddd" << 4;
    QTest::newRow("down and up") << "oddu" << 2;
    // Back leaves the page number as it was, and a later open starts again on page 1.
    QTest::newRow("back keeps the page") << "oddb" << 3;
    QTest::newRow("re-opening starts on page 1") << "oddbo" << 1;
}

void TestVcuPopups::advicePaging()
{
    QFETCH(QString, keys);
    QFETCH(int, page);
    FormFixture f;
    ProcessImage &img = guiImage();
    img.MVB_Fault_Loco_No_String = "30001";
    VcuMessagePopups popups(f.ui, f.shell);
    QTRY_VERIFY(!popups.catalogue().parsing());
    popups.raiseFault(11003, kTime, img); // advice pages 1 and 2 only
    DriverAdvicePage advice(f.ui, f.shell);
    for (const QChar key : keys) {
        switch (key.toLatin1()) {
        // Open receives the class of the shown message, which sets the advice page's title.
        case 'o': advice.open(popups.faultClass()); break;
        case 'u': advice.previousPage(); break;
        case 'd': advice.nextPage(); break;
        case 'b': advice.back(); break;
        }
    }
    QCOMPARE(advice.page(), page);
    QCOMPARE(f.ui.page_no->text(), QString::number(page));
    // After back, the fault pop-up is showing again with its advice button, and the advice group
    // is hidden.
    if (keys.endsWith('b')) {
        QVERIFY(f.ui.Gfault->isVisible());
        QVERIFY(!f.ui.Gfaultdriveradvice->isVisible());
        QVERIFY(f.ui.driveradvice->isVisible());
        return;
    }
    QVERIFY(f.ui.Gfaultdriveradvice->isVisible());
    QCOMPARE(f.ui.driveradvicetext3->text(), QString("Fault Message"));
    QLabel *const pages[4] = {f.ui.page1, f.ui.page2, f.ui.page3, f.ui.page4};
    const QString texts[4] = {"Check the brake handle position.", "Recharge the brake pipe before moving.", "", ""};
    for (int i = 0; i < 4; ++i) {
        // Only the label of the current page is visible.
        QCOMPARE(pages[i]->isVisible(), i + 1 == page);
        QCOMPARE(pages[i]->text(), texts[i]); // Advice2 fills page 2; the rest stay empty
    }
    if (keys == "o")
        f.shot("driver_advice");
}

void TestVcuPopups::decisions_data()
{
    using vcurequests::Action;
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("old");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("clear");
    // Screen is faultScreen and old is the number remembered from before. Set and clear are the
    // request bits, and bit n-1 of infoBits is MVB_INFOn.
    QTest::addColumn<int>("infoBits"); // bit n-1: MVB_INFOn
    QTest::addColumn<int>("infoClear");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("remember");
    QTest::newRow("new fault") << 20101 << 0 << 1 << 0 << 0 << 0 << Action::Message << 20101 << true;
    QTest::newRow("same fault again") << 20101 << 20101 << 1 << 0 << 0 << 0 << Action::None << 0 << false;
    QTest::newRow("no set request") << 20101 << 0 << 0 << 0 << 0 << 0 << Action::None << 0 << false;
    QTest::newRow("clear stands") << 20101 << 0 << 1 << 1 << 0 << 0 << Action::None << 0 << false;
    QTest::newRow("isolation") << 1203 << 0 << 1 << 0 << 0 << 0 << Action::Message << 1203 << true;
    QTest::newRow("page") << 8 << 0 << 1 << 0 << 0 << 0 << Action::Page << 8 << true;
    QTest::newRow("12, no page: a message") << 12 << 0 << 1 << 0 << 0 << 0 << Action::Message << 12 << true;
    QTest::newRow("91 as a request") << 91 << 0 << 1 << 0 << 0 << 0 << Action::Message << 91 << true;
    QTest::newRow("99 simulation summary") << 99 << 0 << 1 << 0 << 0 << 0 << Action::Message << 99 << true;
    QTest::newRow("100 isolation") << 100 << 0 << 1 << 0 << 0 << 0 << Action::Message << 100 << true;
    QTest::newRow("page 0 at start") << 0 << 0 << 1 << 0 << 0 << 0 << Action::None << 0 << false;
    QTest::newRow("9999 only remembered") << 9999 << 0 << 1 << 0 << 0 << 0 << Action::None << 9999 << true;
    // From these rows, MVB_INFOn gives 89+n: INFO1 gives 90, INFO2 gives 91 and INFO6 gives 95.
    // With INFO2 and INFO4 set, 91 comes out. An information wins over a page, acts only when the
    // number differs from old, and is ignored while infoClear stands.
    QTest::newRow("info 2 and 4: 91") << 9999 << 9999 << 0 << 0 << 0b1010 << 0 << Action::Information << 91 << false;
    QTest::newRow("info before a page") << 8 << 0 << 1 << 0 << 0b1 << 0 << Action::Information << 90 << false;
    QTest::newRow("info 6 unchanged number") << 20101 << 20101 << 1 << 0 << 0b100000 << 0 << Action::None << 0
                                             << false;
    QTest::newRow("info 6 new number") << 20101 << 0 << 1 << 0 << 0b100000 << 0 << Action::Information << 95
                                       << false;
    QTest::newRow("info clear stands") << 20101 << 0 << 1 << 0 << 0b10 << 1 << Action::Message << 20101 << true;
}

void TestVcuPopups::decisions()
{
    QFETCH(int, screen);
    QFETCH(int, old);
    QFETCH(int, set);
    QFETCH(int, clear);
    QFETCH(int, infoBits);
    QFETCH(int, infoClear);
    QFETCH(vcurequests::Action, action);
    QFETCH(int, number);
    QFETCH(bool, remember);
    vcurequests::ScreenCommands c;
    c.faultScreen = screen;
    c.setScreen = set;
    c.clearScreen = clear;
    c.infoClear = infoClear;
    // Spreads the mask over info[0..5]; for example, 0b1010 sets info[1] and info[3].
    for (int n = 0; n < 6; ++n)
        c.info[size_t(n)] = (infoBits >> n) & 1;
    // The decision depends only on the commands and the remembered number old. Remember says
    // whether the caller keeps screen as the new old: true for a message, a page, or 9999 alone.
    const vcurequests::Decision d = vcurequests::decide(c, old);
    QCOMPARE(d.action, action);
    QCOMPARE(d.number, number);
    QCOMPARE(d.remember, remember);
}

QTEST_MAIN(TestVcuPopups)
#include "test_vcu_popups.moc"
