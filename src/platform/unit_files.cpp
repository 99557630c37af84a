// The unit's own files (see unit_files.h).

#include "platform/unit_files.h"

#include "platform/durable_file.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/tree_copy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform::unitfiles {

// The name is appended with no separator, so the result is a proper path only when faultDir() ends
// in one. Every folder + name join in this file relies on the same thing.
QString faultFile(const char *name) { return faultDir() + QLatin1String(name); }

QString masterFile(const char *name) { return masterDir() + QLatin1String(name); }

// Any number other than 2 gives file 1, so ddsFile(0) and ddsFile(3) both give DDS_fault1.
QString ddsFile(int number) { return faultFile(number == 2 ? kDdsFile2 : kDdsFile1); }

QString signalSetFile(const QString &set) { return micviewDir() + set + QStringLiteral(".xml"); }

const QList<OwnName> &ownNames()
{
    // Built once, at the first call, as a function-local static. Each entry holds its folder as a
    // function and not as a string, so CompiledNames::contain asks for the folder again at every
    // check.
    static const QList<OwnName> names{
        {faultDir, kDdsFile1},
        {faultDir, kDdsFile2},
        {faultDir, kDdsFileNumber},
        {faultDir, kDdsReference},
        {faultDir, kCabChoice},
        {faultDir, kReverseWheel},
        {faultDir, kWheelDiameters},
        {faultDir, kLocoNumber},
        {faultDir, kTimeOff},
        {faultDir, kTimeOffCopy},
        {faultDir, kEnergy},
        {faultDir, kEnergyCopy},
        {faultDir, kFaultHistory},
        {faultDir, kDayFilePattern},
        {faultDir, kDayLogWriteOrder},
        {faultDir, kDayLogFailedCuts},
        {faultDir, kExportPattern},
        {masterDir, kPortList},
        {masterDir, kVcuCatalogue},
        {masterDir, kDdsCatalogueA},
        {masterDir, kDdsCatalogueB},
        {masterDir, kProcessVariables},
        {micviewDir, kSlotSetPattern},
        {micviewDir, kWorkingSetFile},
        {imgDir, kPicturePattern},
    };
    return names;
}

namespace {

// Only CompiledNames passes anyCase. matches() and namesIn() take the default, so they always
// compare case-sensitively.
QRegularExpression wholeName(const char *pattern, bool anyCase = false)
{
    // Wildcards of file names: `*` and `[...]` never take a slash, and the
    // expression matches a whole name, case-sensitively unless told.
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(QLatin1String(pattern)),
                              anyCase ? QRegularExpression::CaseInsensitiveOption
                                      : QRegularExpression::NoPatternOption);
}

// A list of names with its patterns compiled once, in its order.
struct CompiledNames {
    // patterns[i] is compiled from names[i], and contain() relies on the two lists staying
    // index-aligned.
    explicit CompiledNames(const QList<OwnName> &list) : names(list)
    {
        for (const OwnName &own : list)
            patterns << wholeName(own.pattern, own.anyCase);
    }

    // True when `path` lies directly in the folder of an entry and its name
    // matches the entry's pattern.
    bool contain(const QString &path) const
    {
        // cleanPath drops doubled slashes, "." and ".." and a trailing slash, so
        // "/a/fault//./DDS_fault1" is checked as "/a/fault/DDS_fault1". A relative path never
        // matches.
        const QFileInfo file(QDir::cleanPath(path));
        if (!file.isAbsolute())
            return false;
        const QString folder = file.path();
        const QString name = file.fileName();
        // Each entry's folder is cleaned too, because folder() may end in a slash while
        // QFileInfo::path() never does: "/a/fault/" cleans to "/a/fault". Entries are tried in
        // order, and the first whose folder and pattern both fit answers true.
        for (qsizetype i = 0; i < names.size(); ++i)
            if (QDir::cleanPath(names[i].folder()) == folder && patterns[i].match(name).hasMatch())
                return true;
        return false;
    }

    QList<OwnName> names;
    QList<QRegularExpression> patterns;
};

} // namespace

bool isOwnName(const QString &path)
{
    // Compiled once, at the first call; later calls reuse the same patterns.
    static const CompiledNames own(ownNames());
    return own.contain(path);
}

int removeLeftReplacements()
{
    // Collects each distinct folder once, in first-seen order, so the fault folder is listed once
    // although many entries share it.
    QStringList folders;
    for (const OwnName &own : ownNames())
        if (!folders.contains(own.folder()))
            folders << own.folder();
    int removed = 0;
    for (const QString &folder : folders) {
        // Files and links, never a folder.
        const QStringList names =
            QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            // An empty result means the name is not a temporary and is skipped. Otherwise the name
            // it stands in for must be one of the unit's own in this folder. Then "DDS_fault1.<8
            // hex digits>.tmp" in the fault folder is removed, while the same shape beside a
            // foreign name stays.
            const QString replaced = temporaryFor(name);
            if (replaced.isEmpty() || !isOwnName(folder + replaced))
                continue;
            const QString path = folder + name;
            // unlink is called directly so that errno holds the cause for the warning. A failure
            // is logged, the scan goes on, and only successful removals are counted.
            if (::unlink(QFile::encodeName(path).constData()) == 0) {
                ++removed;
                qCInfo(logarea::files).noquote() << "Removed" << path << "left by a replacement cut short";
            } else {
                qCWarning(logarea::files).noquote() << "Cannot remove" << path << std::strerror(errno);
            }
        }
    }
    return removed;
}

// The day-file pattern here is case-insensitive, so "loco_details_x.TXT" is also left out. The
// write-order and failed-cuts records appear both here and in ownNames().
const QList<OwnName> &neverImported()
{
    static const QList<OwnName> names{
        {faultDir, kOldAccessCodes},
        {faultDir, kEventRecordPattern},
        {faultDir, kDayFilePattern, true},
        {faultDir, kDayLogCutTemporaries},
        {faultDir, kDayLogWriteOrder},
        {faultDir, kDayLogFailedCuts},
        {faultDir, kOldDayLogClockSets},
    };
    return names;
}

bool isNeverImported(const QString &path)
{
    static const CompiledNames never(neverImported());
    return never.contain(path);
}

// Only names directly in the fault folder qualify. The two patterns are compared case-sensitively
// through matches(), and the two old names are compared exactly.
bool isRemovedByTheUnit(const QString &path)
{
    const QFileInfo file(QDir::cleanPath(path));
    if (file.path() != QDir::cleanPath(faultDir()))
        return false;
    const QString name = file.fileName();
    return matches(kEventRecordPattern, name) || matches(kExportPattern, name)
           || name == QLatin1String(kOldDayLogClockSets) || name == QLatin1String(kOldAccessCodes);
}

// Compiles the pattern anew at every call, unlike the cached lists behind isOwnName and
// isNeverImported.
bool matches(const char *pattern, const QString &name) { return wholeName(pattern).match(name).hasMatch(); }

QStringList namesIn(const QString &folder, const char *pattern)
{
    const treecopy::Listing listing = treecopy::entriesOf(folder);
    // A folder that cannot be listed gives an empty list, not an error. Names that are listed are
    // matched case-sensitively, whatever kind of entry they are.
    if (!listing.ok())
        return {};
    const QRegularExpression expression = wholeName(pattern);
    QStringList names;
    for (const QString &name : listing.names)
        if (expression.match(name).hasMatch())
            names << name;
    return names;
}

} // namespace platform::unitfiles
