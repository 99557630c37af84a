// The saved counts of failed cuts (see failed_cuts_file.h).

#include "bus/failed_cuts_file.h"

#include "platform/log_areas.h"

#include <QDebug>

namespace {
constexpr char kForm[] = "day-log failed cuts 2";

} // namespace

// A slot's first two lines take under 64 bytes; the rest holds every
// count at its longest.
static_assert(FailedCutsFile::kSlotBytes - 64 >= FailedCuts::kMaxFiles * FailedCuts::kMaxLineBytes);
static_assert(FailedCuts::kMaxFirstFormBytes <= FailedCutsFile::kMaxBytes);

FailedCutsFile::FailedCutsFile(const QString &path) : file_(path, kForm, kSlotBytes) {}

FailedCuts FailedCutsFile::load()
{
    saved_.reset();
    platform::BoundedRead outcome = platform::BoundedRead::Missing;
    QByteArray bytes;
    const std::optional<QByteArray> record = file_.read(&outcome, &bytes);
    // Missing: no cut failed yet; unreadable or too large: logged by the
    // read. Either way every count starts over.
    if (outcome != platform::BoundedRead::Read)
        return {};
    if (record) {
        if (std::optional<FailedCuts> counts = FailedCuts::fromBytes(*record)) {
            saved_ = *record;
            return *counts;
        }
    } else if (std::optional<FailedCuts> counts = FailedCuts::fromFirstForm(bytes)) {
        return *counts;
    } else if (std::optional<FailedCuts> counts = FailedCuts::fromFirstForm(file_.olderTextIn(bytes))) {
        // The first save over it was cut short.
        return *counts;
    }
    qCDebug(logarea::dayLog).noquote() << "Parameter log: the counts of failed cuts" << file_.path()
                                       << "are damaged; starting them over";
    return {};
}

bool FailedCutsFile::save(const FailedCuts &counts, int *error)
{
    *error = 0;
    const QByteArray record = counts.toBytes();
    if (saved_ == record)
        return true;
    if (!file_.save(record, error))
        return false;
    saved_ = record;
    return true;
}
