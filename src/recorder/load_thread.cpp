// The loader thread (see load_thread.h).

#include "recorder/load_thread.h"

#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"
#include "platform/xml_reading.h"
#include "recorder/dds_store.h"
#include "recorder/recorder_state.h"

#include <QDebug>
#include <QXmlStreamReader>

#include <utility>

std::atomic<int> Load_File_Step{0};
std::atomic<int> Total_Table_Row_Variables{0};

namespace {

// How long the GUI waits for a load that reported its end to leave run().
constexpr int kLeaveRunMs = 1000;

const QString kVariableColumns[] = {QStringLiteral("Telegram"), QStringLiteral("Name"),   QStringLiteral("Type"),
                                    QStringLiteral("Port"),     QStringLiteral("ByteOff"), QStringLiteral("BitOff")};

// Column 1 to 6 of a ProVar child element; 0 for any other element.
int variableColumn(QStringView name)
{
    for (int i = 0; i < 6; ++i)
        if (name == kVariableColumns[i])
            return i + 1;
    return 0;
}

// The text of the current start element, as platform::elementText gives
// it, but at most `maxChars` characters: a longer text raises an error on
// the reader as soon as it passes the bound. The reader ends on the
// element's end.
QString boundedElementText(QXmlStreamReader &xml, int maxChars)
{
    QString text;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = platform::readNextBounded(xml, depth);
        if (token == QXmlStreamReader::Invalid || (token == QXmlStreamReader::EndElement && depth < 0))
            break;
        if (token == QXmlStreamReader::Characters) {
            if (text.size() + xml.text().size() > maxChars) {
                xml.raiseError(QStringLiteral("A field longer than %1 characters").arg(maxChars));
                break;
            }
            text += xml.text();
        }
    }
    return text;
}

enum class ListRead { Read, Missing, Unreadable };

// The list's bytes, when it is a regular file within its bound: opened
// without following a link and without waiting (a pipe or device would
// hold the loader, and the diagnosis list behind it).
ListRead readList(const QString &path, QByteArray *content)
{
    switch (platform::readBoundedFile(path, variablelist::kMaxBytes, content)) {
    case platform::BoundedRead::Read: return ListRead::Read;
    case platform::BoundedRead::Missing: return ListRead::Missing;
    case platform::BoundedRead::Unreadable:
    case platform::BoundedRead::TooLarge: break;
    }
    return ListRead::Unreadable;
}

} // namespace

Load_Thread::Load_Thread(QObject *parent) : QThread(parent), reports_(new platform::HandOver(this))
{
    qRegisterMetaType<DiagnosisRowBlock>();
    qRegisterMetaType<VariableRowBlock>();
    // Emitted on the loader thread, delivered where this object lives (the
    // GUI thread): the next waiting load starts there. Qt posts it as the
    // thread ends, with none of our code on the loader's stack.
    connect(this, &QThread::finished, this, &Load_Thread::startWaiting);
}

int Load_Thread::request(int step)
{
    for (const Waiting &w : std::as_const(waiting_))
        if (w.step == step)
            return w.number;
    const int number = ++lastNumber_;
    if (isRunning() || !waiting_.isEmpty())
        waiting_.append({number, step});
    else
        startLoad(number, step);
    return number;
}

void Load_Thread::dropWaiting() { waiting_.clear(); }

void Load_Thread::startLoad(int number, int step)
{
    Load_File_Step = step;
    startedLoad_ = number;
    start(QThread::InheritPriority);
}

void Load_Thread::startWaiting()
{
    // The ended load's reports, Load_Ended last, come before the next load.
    deliverReports();
    if (waiting_.isEmpty())
        return;
    // The load whose end brought us here may still be leaving run(); a
    // load that is still running ends us here again when it finishes.
    if (isRunning() && !wait(QDeadlineTimer(kLeaveRunMs)))
        return;
    const Waiting next = waiting_.takeFirst();
    startLoad(next.number, next.step);
}

QString Load_Thread::Get_DDS_File_Dir(int number)
{
    return number == 1 || number == 2 ? DDS_File_Path(number) : QString();
}

int Load_Thread::Change_File_No(int number)
{
    return number == 1 ? 2 : number == 2 ? 1 : number;
}

void Load_Thread::run()
{
    const int step = Load_File_Step.load();
    const int load = startedLoad_.load();
    platform::guarded("Exception", [&] {
        if (step == loadstep::ProcessVariables)
            Loading_Variables(load);
        else if (step == loadstep::DiagnosisRecords)
            Loading_DDS(load);
    });
    handOver([this, load, step] { emit Load_Ended(load, step); });
}

void Load_Thread::setupReport(int count, int stage, int load)
{
    handOver([this, count, stage, load] { emit DDU_MVB_Variable_Setup_Ready(count, stage, load); });
}

void Load_Thread::Loading_DDS(int load)
{
    // Both files are copied under the store's lock (a rotation or deletion
    // is never seen half done) together with the row ring's head.
    int head = 0;
    RowBlockSender<DiagnosisRow> sender(
        kRowsPerBlock,
        [this](DiagnosisRowBlock &&block) { handOver([this, block = std::move(block)] { emit DDS_Rows_Ready(block); }); },
        load);
    // A block leaves as soon as its records are parsed: the GUI writes it
    // while the next ones are parsed.
    ddsstore::readAllRows(
        [&](const DiagnosisRow &row) {
            if (isInterruptionRequested())
                return false;
            sender.add(row);
            return true;
        },
        nullptr, &head);
    // An interrupted read holds only part of the store: it is no list.
    if (isInterruptionRequested())
        return;
    sender.flush();
    loadedRingHead_.store(head);
    handOver([this, rows = sender.rows(), load] { emit DDS_Setup_Finished(rows, load); });
}

void Load_Thread::Loading_Variables(int load)
{
    if (Total_Table_Row_Variables.load() != 0) {
        setupReport(0, variablesetup::AlreadyLoaded, load);
        return;
    }
    const QString path = platform::unitfiles::masterFile(platform::unitfiles::kProcessVariables);
    QByteArray content;
    switch (readList(path, &content)) {
    case ListRead::Read:
        break;
    case ListRead::Missing:
        qCDebug(logarea::files).noquote() << "unable to open xml file" << path;
        setupReport(0, variablesetup::Missing, load);
        return;
    case ListRead::Unreadable:
        qCWarning(logarea::files).noquote() << "Process-variable list not read (not a file, larger than" << variablelist::kMaxBytes
                                            << "bytes or unreadable):" << path;
        setupReport(0, variablesetup::Unreadable, load);
        return;
    }
    const auto damaged = [&](const QString &why) {
        platform::logDamagedFile(logarea::files, QStringLiteral("Process-variable list not read: %1 %2").arg(why, path));
        setupReport(0, variablesetup::Unreadable, load);
    };

    // First pass: the whole list checked (its XML, its bounds) and the
    // number of ProVar elements below the root counted, so that nothing of
    // a damaged list reaches the table.
    int count = 0;
    {
        platform::XmlReader reader(content);
        QXmlStreamReader &xml = reader.xml();
        int depth = 0;
        qsizetype textChars = 0; // of the field being read, nested text included
        while (!xml.atEnd()) {
            const auto token = platform::readNextBounded(xml, depth);
            if (token == QXmlStreamReader::StartElement && depth == 3)
                textChars = 0;
            if (token == QXmlStreamReader::StartElement && depth >= 2 && xml.name() == u"ProVar"
                && ++count > variablelist::kMaxVariables) {
                damaged(QStringLiteral("more than %1 variables").arg(variablelist::kMaxVariables));
                return;
            }
            if (token == QXmlStreamReader::Characters && depth >= 3
                && (textChars += xml.text().size()) > variablelist::kMaxFieldChars) {
                damaged(QStringLiteral("a field longer than %1 characters").arg(variablelist::kMaxFieldChars));
                return;
            }
        }
        // A read the program's stop cut is no list: the page hears of it by
        // Load_Ended, as of an interrupted load.
        if (platform::cutByStop(xml))
            return;
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            damaged(xml.errorString());
            return;
        }
    }
    setupReport(count, variablesetup::Counted, load);

    // Second pass: the fields of each ProVar child of the root; BitOff closes
    // a row (an entry without one shares its row with the next entry). A
    // block leaves as soon as its rows are read: the GUI writes it while the
    // next ones are read. The table holds `count` rows: a ProVar with many
    // BitOffs makes no more (the rest would only wait for the GUI, in
    // memory).
    RowBlockSender<VariableRowCells> sender(
        kRowsPerBlock,
        [this](VariableRowBlock &&block) {
            handOver([this, block = std::move(block)] { emit DDU_MVB_Variable_Rows_Ready(block); });
        },
        load);
    VariableRowCells cells;
    bool rowStarted = false;
    platform::XmlReader reader(content);
    QXmlStreamReader &xml = reader.xml();
    int depth = 0;
    bool inVariable = false;
    while (!xml.atEnd() && !isInterruptionRequested() && sender.rows() < count) {
        const auto token = platform::readNextBounded(xml, depth);
        if (token == QXmlStreamReader::EndElement && depth == 1) {
            inVariable = false;
        } else if (token == QXmlStreamReader::StartElement) {
            if (depth == 2) {
                inVariable = xml.name() == u"ProVar";
            } else if (depth == 3 && inVariable) {
                const int column = variableColumn(xml.name());
                const QString text = boundedElementText(xml, variablelist::kMaxFieldChars);
                --depth;
                if (xml.hasError())
                    break;
                if (column == 0)
                    continue;
                cells[column - 1] = text;
                rowStarted = true;
                if (column == 6) {
                    sender.add(std::exchange(cells, VariableRowCells{}));
                    rowStarted = false;
                }
            }
        }
    }
    // An interrupted read, or one the program's stop cut, is no list: the
    // page hears of it by Load_Ended.
    if (isInterruptionRequested() || platform::cutByStop(xml))
        return;
    // The fields read of a last entry without BitOff still make its row.
    if (rowStarted && sender.rows() < count)
        sender.add(cells);
    sender.flush();
    setupReport(count, variablesetup::Finished, load);
}
