/*
 * Reads and writes the six kept wheel diameters as one caret-separated line, both under one
 * process-wide mutex, so a read never meets half a write. Reading accepts only a line of exactly
 * eight fields starting with "$". Writing rebuilds that line from the atomic counters and replaces
 * the file whole. Both run inside platform::guarded, and an open failure is logged with the path.
 */
#include "bus/wheel_dia_file.h"

#include "bus/shared_state.h"
#include "platform/durable_file.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace {

// One lock for the file: the bus thread writes it, the recorder reads it.
QMutex &fileMutex()
{
    static QMutex mutex;
    return mutex;
}

// The order of this table is the order of the diameter fields in the line, for both reading and
// writing.
std::atomic<int> *const kMotors[] = {&File_Motor11, &File_Motor12, &File_Motor13,
                                     &File_Motor21, &File_Motor22, &File_Motor23};

int decimalOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // A field that is not a decimal integer, an empty one included, reads as 0.
    return ok ? value : 0;
}

} // namespace

QString WheelDia_Dir() { return platform::unitfiles::faultFile(platform::unitfiles::kWheelDiameters); }

namespace wheeldia {

void read()
{
    platform::guarded("Exception Read_DDS_File", [] {
        QMutexLocker lock(&fileMutex());
        QByteArray content;
        if (platform::readSmallFile(WheelDia_Dir(), &content) != platform::SmallFile::Read) {
            // The fixed text names no file: the path says which.
            qCDebug(logarea::files).noquote() << "Unable to open Read DDS Fault file" << WheelDia_Dir();
            return;
        }
        const QByteArray line = platform::firstLine(content);
        const QStringList parts = line.isEmpty()
            ? QStringList()
            : QString::fromLatin1(line).split(QLatin1Char('^'), Qt::KeepEmptyParts);
        // "$^1^2^3^4^5^6^@" splits into eight parts: "$", the six diameters and "@"; the last
        // part's value is not checked.
        const bool whole = parts.size() == 8 && parts.first() == QLatin1String("$");
        for (int i = 0; i < 6; ++i)
            *kMotors[i] = whole ? decimalOrZero(parts.at(i + 1)) : 0;
    });
}

void write()
{
    platform::guarded("Exception Read_DDS_File", [] {
        QMutexLocker lock(&fileMutex());
        QByteArray line = "$^";
        for (const std::atomic<int> *motor : kMotors)
            line += QByteArray::number(motor->load()) + '^';
        line += "@\n";
        bool openFailed = false;
        if (!platform::replaceFile(WheelDia_Dir(), line, &openFailed) && openFailed)
            qCDebug(logarea::files).noquote() << "Unable to open DDS Fault file" << WheelDia_Dir();
    });
}

} // namespace wheeldia
