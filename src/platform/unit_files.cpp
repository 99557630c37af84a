// The unit's own files (see unit_files.h).

#include "platform/unit_files.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

namespace platform::unitfiles {

QString faultFile(const char *name) { return faultDir() + QLatin1String(name); }

QString masterFile(const char *name) { return masterDir() + QLatin1String(name); }

QString ddsFile(int number) { return faultFile(number == 2 ? kDdsFile2 : kDdsFile1); }

QString signalSetFile(const QString &set) { return micviewDir() + set + QStringLiteral(".xml"); }

const QList<OwnName> &ownNames()
{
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

// The patterns of ownNames() as expressions, in its order: wildcards of file
// names, whose `*` and `[...]` never take a slash and which match a whole
// name.
const QList<QRegularExpression> &ownPatterns()
{
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> out;
        for (const OwnName &own : ownNames())
            out << QRegularExpression(QRegularExpression::wildcardToRegularExpression(QLatin1String(own.pattern)));
        return out;
    }();
    return patterns;
}

} // namespace

bool isOwnName(const QString &path)
{
    const QFileInfo file(QDir::cleanPath(path));
    if (!file.isAbsolute())
        return false;
    const QString folder = file.path();
    const QString name = file.fileName();
    const QList<OwnName> &names = ownNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (QDir::cleanPath(names[i].folder()) == folder && ownPatterns()[i].match(name).hasMatch())
            return true;
    return false;
}

QStringList neverImported() { return {faultFile(kOldAccessCodes)}; }

} // namespace platform::unitfiles
