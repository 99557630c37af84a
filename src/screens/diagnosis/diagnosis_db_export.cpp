// The diagnosis database export (see diagnosis_db_export.h).

#include "screens/diagnosis/diagnosis_db_export.h"

#include "platform/durable_file.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/pendrive.h"
#include "platform/stop_request.h"
#include "platform/unit_files.h"
#include "recorder/dds_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <sys/stat.h>
#include <unistd.h>

namespace ddsexport {

namespace {

// "dd/MM/yyyy HH:mm:ss" as "yyyy-MM-ddTHH:mm:ss"; false when it is not in
// that shape. `day` is the day to use (empty: the text's own).
bool convert(const QString &field, const QString &day, QString *out, QString *ownDay)
{
    if (!field.contains(QLatin1Char('/')))
        return false;
    const QStringList halves = field.split(QLatin1Char(' '));
    if (halves.size() != 2)
        return false;
    const QStringList date = halves.at(0).split(QLatin1Char('/'));
    const QStringList time = halves.at(1).split(QLatin1Char(':'));
    if (date.size() != 3 || time.size() != 3)
        return false;
    if (ownDay)
        *ownDay = date.at(0);
    *out = date.at(2) + QLatin1Char('-') + date.at(1) + QLatin1Char('-') + (day.isNull() ? date.at(0) : day)
           + QLatin1Char('T') + time.at(0) + QLatin1Char(':') + time.at(1) + QLatin1Char(':') + time.at(2);
    return true;
}

const QString kNone = QStringLiteral("---");

} // namespace

QString dateTimeOn(const QString &field, QString *lastDay)
{
    QString out, day;
    if (!convert(field, QString(), &out, &day))
        return kNone;
    if (lastDay)
        *lastDay = day;
    return out;
}

QString dateTimeOff(const QString &field, const QString &lastDay)
{
    if (field.contains(QString(kTimeOffWidth, QLatin1Char(' '))))
        return kNone;
    const QString dateText = field.section(QLatin1Char(' '), 0, 0);
    const bool ownDay = !dateText.isEmpty() && dateText.at(0).isDigit();
    QString out;
    if (!convert(field, ownDay ? QString() : (lastDay.isNull() ? QStringLiteral("") : lastDay), &out, nullptr))
        return kNone;
    return out;
}

QString ticksOff(const QString &field)
{
    if (field.contains(QString(kTicksOffWidth, QLatin1Char(' '))))
        return QStringLiteral("0");
    // The recorder stores the count left-aligned in its blank-padded field.
    const QString count = field.trimmed();
    static const QRegularExpression digits(QStringLiteral("\\A\\d*\\z"));
    return digits.match(count).hasMatch() ? count : QStringLiteral("0");
}

QVector<DDS_All_Variable> select(const QVector<DDS_All_Variable> &records, const QVector<int> &positions, Mode mode,
                                 int total, int newCount)
{
    if (mode == Mode::All)
        return records;
    // The first total - newCount records by their place in the files, read
    // or not: an unreadable record among them must not cost a new one.
    const int skip = qMax(0, total - newCount);
    QVector<DDS_All_Variable> out;
    for (int i = 0; i < records.size(); ++i)
        if (positions.value(i, i) >= skip)
            out.append(records[i]);
    return out;
}

QByteArray document(const Header &header, int total, int newCount, const QVector<DDS_All_Variable> &records,
                    const std::function<void(int)> &progress)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("DDSList"));
    xml.writeTextElement(QStringLiteral("LocoNumber"), header.locoNumber);
    xml.writeTextElement(QStringLiteral("NumberOfFaults"), QString::number(newCount));
    xml.writeTextElement(QStringLiteral("MaxNumberOfFaults"), QString::number(total));
    xml.writeTextElement(QStringLiteral("FileDateTime"), header.now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    if (header.dduSelect == 1 || header.dduSelect == 2)
        xml.writeTextElement(QStringLiteral("Type"), QStringLiteral("A"));
    else if (header.dduSelect == 3 || header.dduSelect == 4)
        xml.writeTextElement(QStringLiteral("Type"), QStringLiteral("B"));

    QString lastDay;
    int done = 0;
    for (const DDS_All_Variable &r : records) {
        const QString on = dateTimeOn(r.DateTimeOn, &lastDay);
        const struct {
            const char *name;
            QString text;
        } fields[] = {
            {"RefNumber", r.RefNumber},
            {"SeqNumber", r.SeqNumber},
            {"MVBDevID", r.MVBDevID},
            {"DateTimeOn", on},
            {"DateTimeOff", dateTimeOff(r.DateTimeOff, lastDay)},
            {"TicksOn", r.TicksOn},
            {"TicksOff", ticksOff(r.TicksOff)},
            {"FaultNumber", ddsrecord::padFault(r.FaultNumber)},
            {"LimitValue", r.LimitValue},
            {"Active", r.Active},
            {"DisturbanceCounter", r.DisturbanceCounter},
            {"EnvNumWords", r.EnvNumWords},
            {"EnvDataOldest", r.EnvDataOldest},
            {"EnvNumBlocks", r.EnvNumBlocks},
            {"EnvDataTrigger", r.EnvDataTrigger},
            {"EnvData", r.EnvData},
            {"MVBDev", r.MVBDev},
            {"FaultMessage", r.FaultMessage},
            {"Sub", r.SUB},
            {"Pr", r.PR},
            {"SignalName", r.SIGNALNAME},
        };
        xml.writeStartElement(QStringLiteral("FaultList"));
        for (const auto &f : fields)
            xml.writeTextElement(QLatin1String(f.name), f.text);
        xml.writeEndElement();
        if (progress)
            progress(++done);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // The document ends with the root's closing tag.
    while (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes;
}

QString failedStepText(Step step)
{
    switch (step) {
    case Step::NoFileName: return QStringLiteral("no file name (no cab chosen)");
    case Step::ReadStore: return QStringLiteral("reading the DDS files");
    case Step::WriteFile: return QStringLiteral("writing the export file");
    case Step::Busy: return QStringLiteral("the pendrive is busy");
    case Step::Mount: return QStringLiteral("mounting the pendrive");
    case Step::Copy: return QStringLiteral("copying to the pendrive");
    case Step::Unmount: return QStringLiteral("unmounting the pendrive");
    case Step::Mark: return QStringLiteral("marking the records as exported");
    }
    return QStringLiteral("copying to the pendrive");
}

QStringList failedStepTexts()
{
    QStringList texts;
    for (const Step step : {Step::NoFileName, Step::ReadStore, Step::WriteFile, Step::Busy, Step::Mount, Step::Copy, Step::Unmount,
                            Step::Mark})
        texts << failedStepText(step);
    return texts;
}

Outcome run(const Header &header, Mode mode, const QString &fileName, const std::function<void(Stage)> &stage,
            const std::function<void(int, int)> &progress)
{
    Outcome outcome;
    // Every failure names one of the steps (failedStepText), so the page's
    // result texts can all be listed.
    const auto failed = [&outcome](Step step) {
        outcome.ok = false;
        outcome.failedStep = failedStepText(step);
        return outcome;
    };
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return failed(Step::NoFileName);

    if (stage)
        stage(Stage::Reading);
    const ddsstore::Snapshot store = ddsstore::snapshot();
    // An export without a part of the store would mark records as exported
    // that never reached the stick.
    if (store.readFailed)
        return failed(Step::ReadStore);
    const QVector<DDS_All_Variable> records =
        select(store.records, store.positions, mode, store.total, store.newCount);
    const int of = int(records.size());
    const QByteArray bytes = document(header, store.total, store.newCount, records, [&](int done) {
        if (progress)
            progress(done, of);
    });
    outcome.written = of;

    // Written whole: a file (or a link) of the same name left from before is
    // replaced, never overwritten in part or written through.
    const QString local = platform::faultDir() + fileName;
    if (!platform::replaceFile(local, bytes))
        return failed(Step::WriteFile);

    if (stage)
        stage(Stage::Copying);
    bool copied = false;
    QString copyError;
    {
        platform::pendrive::Mount stick;
        if (stick.busy()) {
            QFile::remove(local);
            outcome.busy = true;
            return failed(Step::Busy);
        }
        if (!stick.ok()) {
            QFile::remove(local);
            return failed(Step::Mount);
        }
        // Only the file written above, never more than it holds.
        copied = platform::pendrive::copyToStick(local, fileName, bytes.size(), &copyError);
        if (!stick.unmount() && copied) {
            QFile::remove(local);
            return failed(Step::Unmount);
        }
    }
    QFile::remove(local);
    if (!copied) {
        // Once the program stops the page never shows the result: the log
        // says it, once.
        if (platform::stopRequested())
            qCInfo(logarea::transfer).noquote() << "Diagnosis export stopped:" << fileName
                                                << "not copied whole; no record marked as exported";
        return failed(Step::Copy);
    }
    // What the copy took, by its newest record: a count taken before the
    // copy says nothing of what rotated or came meanwhile.
    if (!ddsstore::markExported(store.upTo))
        return failed(Step::Mark);
    outcome.ok = true;
    return outcome;
}

void removeLeftovers()
{
    // The export's own names exactly: a maintainer's diag_notes.XML stays.
    const QDir fault(platform::faultDir());
    for (const QString &name : platform::unitfiles::namesIn(fault.path(), platform::unitfiles::kExportPattern)) {
        const QByteArray path = QFile::encodeName(fault.filePath(name));
        struct stat st;
        // A file, or a link in its place; never a folder of that name.
        if (::lstat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (::unlink(path.constData()) == 0)
            qCInfo(logarea::transfer).noquote() << "Removed what a cut-short export left:" << fault.filePath(name);
        else
            qCWarning(logarea::transfer).noquote() << "Cannot remove what a cut-short export left:" << fault.filePath(name);
    }
}

} // namespace ddsexport
