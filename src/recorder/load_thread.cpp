// The loader thread (see load_thread.h).

#include "recorder/load_thread.h"

#include "platform/guarded.h"
#include "platform/paths.h"
#include "platform/xml_reading.h"
#include "recorder/dds_store.h"
#include "recorder/recorder_state.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

#include <utility>

std::atomic<int> Load_File_Step{0};
std::atomic<int> Total_Table_Row_Variables{0};

namespace {

// A process-variable list far larger than any real one is damaged.
constexpr qint64 kMaxVariableListBytes = 32 * 1024 * 1024;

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

} // namespace

DiagnosisRowCells diagnosisRowCells(const DDS_All_Variable &r)
{
    const QString off = r.DateTimeOff.contains(QString(kTimeOffWidth, QLatin1Char(' '))) ? QStringLiteral("---")
                                                                                        : r.DateTimeOff;
    return {QStringLiteral("1"),
            r.DateTimeOn,
            off,
            r.PROC,
            r.SUB,
            ddsrecord::padFault(r.FaultNumber) + QStringLiteral(": ") + r.FaultMessage,
            r.SIGNALNAME,
            r.SYMPTOME,
            r.URSACHEN,
            r.BEMERKUNG,
            r.ProcessorName,
            r.DisturbanceCounter};
}

Load_Thread::Load_Thread(QObject *parent) : QThread(parent)
{
    qRegisterMetaType<DiagnosisRowBlock>();
    qRegisterMetaType<VariableRowBlock>();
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
    platform::guarded("Exception", [&] {
        if (step == loadstep::ProcessVariables)
            Loading_Variables();
        else if (step == loadstep::DiagnosisRecords)
            Loading_DDS();
    });
}

void Load_Thread::Loading_DDS()
{
    // Both files are copied under the store's lock (a rotation or deletion
    // is never seen half done) together with the row ring's head.
    int head = 0;
    RowBlockSender<DiagnosisRowCells> sender(kRowsPerBlock,
                                             [this](const DiagnosisRowBlock &block) { emit DDS_Rows_Ready(block); });
    // A block leaves as soon as its records are parsed: the GUI writes it
    // while the next ones are parsed.
    ddsstore::readAll(
        [&](const DDS_All_Variable &record) {
            if (isInterruptionRequested())
                return false;
            sender.add(diagnosisRowCells(record));
            return true;
        },
        nullptr, &head);
    sender.flush();
    loadedRingHead_.store(head);
    emit DDS_Setup_Finished(sender.rows());
}

void Load_Thread::Loading_Variables()
{
    if (Total_Table_Row_Variables.load() != 0) {
        emit DDU_MVB_Variable_Setup_Ready(0, variablesetup::AlreadyLoaded);
        return;
    }
    QFile file(platform::masterDir() + QStringLiteral("ProcessVariables.xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "unable to open xml file";
        return;
    }
    if (file.size() > kMaxVariableListBytes) {
        qWarning().noquote() << "Process-variable list too large, not read:" << file.fileName();
        return;
    }
    const QByteArray content = file.readAll();
    file.close();

    // First pass: the number of ProVar elements below the root.
    int count = 0;
    {
        QXmlStreamReader xml(content);
        int depth = 0;
        while (!xml.atEnd()) {
            if (platform::readNextBounded(xml, depth) == QXmlStreamReader::StartElement && depth >= 2
                && xml.name() == u"ProVar")
                ++count;
        }
    }
    emit DDU_MVB_Variable_Setup_Ready(count, variablesetup::Counted);

    // Second pass: the fields of each ProVar child of the root; BitOff closes
    // a row (an entry without one shares its row with the next entry).
    RowBlockSender<VariableRowCells> sender(
        kRowsPerBlock, [this](const VariableRowBlock &block) { emit DDU_MVB_Variable_Rows_Ready(block); });
    VariableRowCells cells;
    bool rowStarted = false;
    QXmlStreamReader xml(content);
    int depth = 0;
    bool inVariable = false;
    while (!xml.atEnd() && !isInterruptionRequested()) {
        const auto token = platform::readNextBounded(xml, depth);
        if (token == QXmlStreamReader::EndElement && depth == 1) {
            inVariable = false;
        } else if (token == QXmlStreamReader::StartElement) {
            if (depth == 2) {
                inVariable = xml.name() == u"ProVar";
            } else if (depth == 3 && inVariable) {
                const int column = variableColumn(xml.name());
                const QString text = platform::elementText(xml);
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
    // The fields read of a last entry without BitOff still make its row.
    if (rowStarted)
        sender.add(cells);
    sender.flush();
    emit DDU_MVB_Variable_Setup_Ready(count, variablesetup::Finished);
}
