// The unit's files as a hostile local user leaves them: a pipe, a link or a
// device node where the fault history, a message catalogue or the port list
// should be. A reader refuses each at once (no wait on a pipe or a
// device, nothing read through a link) and says the file holds nothing;
// the history's writer replaces a link at its name instead of writing over
// what the link points at.
//
// Each read runs on a thread with a deadline: a reader that blocks fails
// the case, and the test then unblocks it (opens the pipe's other end) so
// the program still ends.

#include "bus/port_list.h"
#include "bus/shared_tables.h"
#include "screens/diagnosis/fault_history.h"
#include "screens/diagnosis/vcu_message_catalogue.h"
#include "platform/paths.h"
#include "support/relocated_tree.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::RelocatedTree;

const auto kDeadline = std::chrono::milliseconds(testsupport::scaledMs(10000));

enum class Reader { History, Catalogue, PortList };
enum class Planted { Pipe, Link, Device };

const char kHistory[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<SUBSYSTEM>
    <Message><LocoType>1</LocoType><SubsystemNo>SS01</SubsystemNo><Time>05/03/2024 13:04:05</Time><FaultCode>F0101P2</FaultCode><FaultMessage>oil warm</FaultMessage></Message>
</SUBSYSTEM>
)";
const char kCatalogue[] = R"(<?xml version="1.0"?>
<Messages><Message><ScreenNumber>20101</ScreenNumber><Line1>oil warm</Line1></Message></Messages>
)";
const char kPortList[] = R"(<?xml version="1.0"?>
<Ports><Port_Details><Port_Address>1020</Port_Address><Fun_Code>3</Fun_Code></Port_Details></Ports>
)";

QString pathOf(Reader reader)
{
    switch (reader) {
    case Reader::History: return faulthistory::historyPath();
    case Reader::Catalogue: return vcumessages::cataloguePath();
    case Reader::PortList: return portlist::path();
    }
    return {};
}

QByteArray goodContent(Reader reader)
{
    switch (reader) {
    case Reader::History: return kHistory;
    case Reader::Catalogue: return kCatalogue;
    case Reader::PortList: return kPortList;
    }
    return {};
}

// True when the reader found something usable at its path.
bool readerFindsSomething(Reader reader)
{
    switch (reader) {
    case Reader::History:
        return !faulthistory::recordsFor(QStringLiteral("1"), QStringLiteral("ALL"), pathOf(reader)).isEmpty();
    case Reader::Catalogue: {
        vcumessages::CatalogueFile file(pathOf(reader));
        const vcumessages::Catalogue *catalogue = file.current();
        return catalogue && !catalogue->isEmpty();
    }
    case Reader::PortList: {
        TelegramTable table;
        std::atomic<int> count{0};
        return portlist::load(pathOf(reader), table, count) && count.load() > 0;
    }
    }
    return false;
}

// What stands at the reader's path, and how to unblock a read stuck on it.
struct Plant {
    bool made = false;
    QString why;                   // when not made
    std::function<void()> unblock; // after a missed deadline
};

Plant plant(Planted kind, const QString &path, const QString &outside, const QByteArray &content)
{
    Plant p;
    QFile::remove(path);
    switch (kind) {
    case Planted::Pipe:
        p.made = ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
        // Opening the writing end lets a blocked open return; closing it
        // ends a blocked read.
        p.unblock = [path] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        };
        break;
    case Planted::Link:
        // A link to a file that would be read well: reading it is the fault.
        p.made = RelocatedTree::write(outside, content) && QFile::link(outside, path);
        break;
    case Planted::Device:
        // The numbers of the zero device: a node that reads without end.
        p.made = ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
        p.why = QStringLiteral("no device node may be made here");
        break;
    }
    return p;
}

// Runs `read` on a thread; false when it has not ended by the deadline
// (the thread is then unblocked and joined).
bool endsInTime(const std::function<bool()> &read, const std::function<void()> &unblock, bool *found)
{
    std::packaged_task<bool()> task(read);
    std::future<bool> result = task.get_future();
    std::thread reader(std::move(task));
    const bool inTime = result.wait_for(kDeadline) == std::future_status::ready;
    while (!inTime && result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (unblock)
            unblock();
    reader.join();
    *found = result.get();
    return inTime;
}

} // namespace

class TestUnitFileKinds : public QObject {
    Q_OBJECT

private slots:
    void readersRefuseWhatIsNoRegularFile_data();
    void readersRefuseWhatIsNoRegularFile();
    void historyWriterReplacesALink();
};

void TestUnitFileKinds::readersRefuseWhatIsNoRegularFile_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<int>("planted");
    const struct {
        const char *name;
        Reader reader;
    } readers[] = {{"history", Reader::History}, {"catalogue", Reader::Catalogue}, {"port list", Reader::PortList}};
    const struct {
        const char *name;
        Planted planted;
    } kinds[] = {{"a pipe", Planted::Pipe}, {"a link", Planted::Link}, {"a device node", Planted::Device}};
    for (const auto &r : readers)
        for (const auto &k : kinds)
            QTest::addRow("%s: %s", r.name, k.name) << int(r.reader) << int(k.planted);
}

void TestUnitFileKinds::readersRefuseWhatIsNoRegularFile()
{
    QFETCH(int, reader);
    QFETCH(int, planted);
    RelocatedTree tree;
    QVERIFY(tree.isValid());
    const Reader which = Reader(reader);
    const QString path = pathOf(which);

    // The fixture itself: the same content as a plain file is read.
    QVERIFY(RelocatedTree::write(path, goodContent(which)));
    QVERIFY(readerFindsSomething(which));

    const Plant p = plant(Planted(planted), path, tree.filePath("elsewhere.xml"), goodContent(which));
    if (!p.made && Planted(planted) == Planted::Device)
        QSKIP(qPrintable(p.why));
    QVERIFY(p.made);

    bool found = true;
    const bool inTime = endsInTime([which] { return readerFindsSomething(which); }, p.unblock, &found);
    QVERIFY2(inTime, "the reader waited on what stands at its path");
    QVERIFY2(!found, "the reader took what is no regular file");
}

// An append to a history that a link stands in for writes a history of
// its own: the link's target keeps its bytes.
void TestUnitFileKinds::historyWriterReplacesALink()
{
    RelocatedTree tree;
    QVERIFY(tree.isValid());
    const QString path = faulthistory::historyPath();
    const QString outside = tree.filePath("ZELK_DDU");
    QVERIFY(RelocatedTree::write(outside, "the program"));
    QVERIFY(QFile::link(outside, path));

    QVERIFY(faulthistory::append({"1", "SS01", "05/03/2024 13:04:05", "F0101P2", "oil warm"}, path));

    QCOMPARE(RelocatedTree::read(outside), QByteArray("the program"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(faulthistory::recordsFor("1", "ALL", path).size(), 1);
}

QTEST_GUILESS_MAIN(TestUnitFileKinds)
#include "test_unit_file_kinds.moc"
