// The saved record of the day files' write order (see write_order_file.h).

#include "bus/write_order_file.h"

#include "platform/log_areas.h"

#include <QDebug>

namespace {
constexpr char kForm[] = "day-log write order slots 1";
} // namespace

// Each slot is kSlotBytes long, so the file is never larger than kMaxBytes.
WriteOrderFile::WriteOrderFile(const QString &path) : file_(path, kForm, kSlotBytes) {}

std::optional<DayLogWriteOrder> WriteOrderFile::load()
{
    platform::BoundedRead outcome = platform::BoundedRead::Missing;
    QByteArray bytes;
    const std::optional<QByteArray> record = file_.read(&outcome, &bytes);
    // A missing or unreadable file returns here, before the damage message, which is kept for
    // content that was read but holds no record.
    if (outcome != platform::BoundedRead::Read)
        return std::nullopt;
    // A slot record is tried alone. Without one, the raw bytes are tried as the older whole-text
    // form, and then as the text that olderTextIn extracts from them.
    if (record) {
        if (std::optional<DayLogWriteOrder> order = DayLogWriteOrder::fromBytes(*record))
            return order;
    } else if (std::optional<DayLogWriteOrder> order = DayLogWriteOrder::fromBytes(bytes)) {
        return order;
    } else if (std::optional<DayLogWriteOrder> order = DayLogWriteOrder::fromBytes(file_.olderTextIn(bytes))) {
        return order;
    }
    qCDebug(logarea::dayLog).noquote() << "Parameter log: the record of the day files' write order" << file_.path()
                                       << "is damaged; starting without it";
    return std::nullopt;
}

bool WriteOrderFile::save(const QByteArray &record, int *error) { return file_.save(record, error); }
