#include "shell/access_codes.h"

#include "shell/globals.h"

#include "platform/durable_file.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace access_codes {
namespace {

// The documented default values, used while there is no setting file.
constexpr char kDefaultFirst[] = "5062";
constexpr char kDefaultSecond[] = "7385";

constexpr char kMethod[] = "pbkdf2-sha256";
constexpr char kFileName[] = "access_codes";
constexpr int kRecordFields = 7;
constexpr int kMinDigits = 4;
constexpr int kMaxDigits = 12;
// A setting file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxFileSize = 64 * 1024;
// Readable by their owner only.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

Code unlockedBy = Code::None;

// The default records, derived once per run with a fresh salt.
std::optional<StoredCode> defaultFirst;
std::optional<StoredCode> defaultSecond;

const StoredCode &defaultRecord(Code code)
{
    std::optional<StoredCode> &slot = code == Code::First ? defaultFirst : defaultSecond;
    if (!slot)
        slot = newStoredCode(QLatin1String(code == Code::First ? kDefaultFirst : kDefaultSecond));
    return *slot;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

enum class FileState { Absent, Read, Unreadable };

QString oldSettingFile() { return platform::unitfiles::faultFile(platform::unitfiles::kOldAccessCodes); }

// The codes' folder without its final '/', so that a link at its name is
// looked at itself.
QString codesFolder()
{
    QString folder = platform::accessCodesDir();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QByteArray nativeName(const QString &path) { return QFile::encodeName(path); }

bool isThere(const QString &path)
{
    struct stat st;
    return ::lstat(nativeName(path).constData(), &st) == 0;
}

enum class FolderState { Missing, Folder, NoFolder };

// What stands at the codes' folder's name, a link not followed. Only a
// folder of its own holds the codes: a file there, or a link (dangling or
// leading to a folder elsewhere), would let the codes be read from, or
// written to, a place nobody guards.
FolderState codesFolderState()
{
    struct stat st;
    if (::lstat(nativeName(codesFolder()).constData(), &st) != 0)
        return errno == ENOENT ? FolderState::Missing : FolderState::NoFolder;
    return S_ISDIR(st.st_mode) ? FolderState::Folder : FolderState::NoFolder;
}

// The non-empty lines of a setting file, trimmed.
QList<QByteArray> recordLines(const QByteArray &content)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : content.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

FileState readLines(QList<QByteArray> *lines)
{
    if (codesFolderState() == FolderState::NoFolder) {
        qCDebug(logarea::files) << "Access code folder" << codesFolder() << "is no folder; both codes are refused";
        return FileState::Unreadable;
    }
    QByteArray content;
    switch (platform::readBoundedFile(settingFile(), kMaxFileSize, &content)) {
    case platform::BoundedRead::Read:
        break;
    case platform::BoundedRead::Missing:
        // A file an older program kept in the fault folder that is not in
        // the codes' folder yet (a start cut short before the move, a folder
        // that could not be made) is not a missing one: the defaults would
        // undo the codes it holds.
        if (isThere(oldSettingFile())) {
            qCDebug(logarea::files) << "Access code file not moved from" << oldSettingFile() << "yet; both codes are refused";
            return FileState::Unreadable;
        }
        return FileState::Absent;
    case platform::BoundedRead::Unreadable:
    case platform::BoundedRead::TooLarge:
        return FileState::Unreadable;
    }
    *lines = recordLines(content);
    return FileState::Read;
}

// Gives the open file `fd` the mode `mode` unless it has it already (no
// write to the storage at every start).
bool closeMode(int fd, mode_t mode)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    return (st.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0;
}

// The folder readable by its owner only, and the codes' file too, whatever a
// hand or an older tool left. Neither is followed through a link.
void closeModes()
{
    const int folder = platform::openFolderDescriptor(codesFolder());
    if (folder < 0 || !closeMode(folder, kFolderMode))
        qCWarning(logarea::files).noquote() << "Access codes: cannot make" << codesFolder() << "its owner's only"
                                            << std::strerror(errno);
    if (folder >= 0)
        ::close(folder);
    int file = -1;
    if (platform::openRegularDescriptor(settingFile(), O_RDONLY, &file) != platform::OpenedFile::Opened)
        return; // none yet; anything else there is refused when read
    if (!closeMode(file, kFileMode))
        qCWarning(logarea::files).noquote() << "Access codes: cannot make" << settingFile() << "its owner's only"
                                            << std::strerror(errno);
    ::close(file);
}

// The record name of the line, when the line names a code at all.
Code lineCode(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split('^');
    if (fields.size() < 2 || fields.first() != "$")
        return Code::None;
    return codeFromName(QString::fromLatin1(fields.at(1)));
}

// The record of `code` among `lines`: the last line that names the code
// counts, and one that names it but is no valid record gives an invalid
// result. `named` tells whether any line names the code.
StoredCode recordOf(const QList<QByteArray> &lines, Code code, bool *named)
{
    *named = false;
    StoredCode found;
    for (const QByteArray &line : lines) {
        if (lineCode(line) != code)
            continue;
        *named = true;
        Code parsedCode = Code::None;
        if (!parseRecordLine(line, &parsedCode, &found))
            found = StoredCode();
    }
    return found;
}

// True when `content` gives both codes a valid record, as a moved file must
// before the one it came from may go.
bool holdsBothCodes(const QByteArray &content)
{
    const QList<QByteArray> lines = recordLines(content);
    bool named = false;
    return recordOf(lines, Code::First, &named).isValid() && recordOf(lines, Code::Second, &named).isValid();
}

// True when the setting file reads back with both codes.
bool settingFileHoldsBothCodes()
{
    QByteArray content;
    return platform::readBoundedFile(settingFile(), kMaxFileSize, &content) == platform::BoundedRead::Read
           && holdsBothCodes(content);
}

} // namespace

Code codeForStage(int stage)
{
    switch (stage) {
    case 1:
    case 2:
        return Code::First;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 12:
        return Code::Second;
    default:
        return Code::None;
    }
}

QString codeName(Code code)
{
    switch (code) {
    case Code::First:
        return QStringLiteral("first");
    case Code::Second:
        return QStringLiteral("second");
    case Code::None:
        break;
    }
    return QString();
}

Code codeFromName(const QString &name)
{
    if (name == QLatin1String("first"))
        return Code::First;
    if (name == QLatin1String("second"))
        return Code::Second;
    return Code::None;
}

bool StoredCode::isValid() const
{
    return salt.size() == kSaltBytes && key.size() == kKeyBytes && iterations >= kMinIterations
           && iterations <= kMaxIterations;
}

StoredCode deriveCode(const QString &digits, const QByteArray &salt, int iterations)
{
    StoredCode stored;
    stored.salt = salt;
    stored.iterations = iterations;
    stored.key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, digits.toUtf8(), salt,
                                                    iterations, kKeyBytes);
    return stored;
}

StoredCode newStoredCode(const QString &digits, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    return deriveCode(digits, salt, iterations);
}

QByteArray recordLine(Code code, const StoredCode &stored)
{
    return "$^" + codeName(code).toLatin1() + '^' + kMethod + '^' + QByteArray::number(stored.iterations) + '^'
           + stored.salt.toBase64() + '^' + stored.key.toBase64() + "^@";
}

bool parseRecordLine(const QByteArray &line, Code *code, StoredCode *stored)
{
    const QList<QByteArray> fields = line.trimmed().split('^');
    if (fields.size() != kRecordFields || fields.at(0) != "$" || fields.at(6) != "@" || fields.at(2) != kMethod)
        return false;
    const Code named = codeFromName(QString::fromLatin1(fields.at(1)));
    if (named == Code::None)
        return false;
    bool numeric = false;
    StoredCode parsed;
    parsed.iterations = fields.at(3).toInt(&numeric);
    const auto salt = QByteArray::fromBase64Encoding(fields.at(4), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(fields.at(5), QByteArray::AbortOnBase64DecodingErrors);
    if (!numeric || !salt || !key)
        return false;
    parsed.salt = *salt;
    parsed.key = *key;
    if (!parsed.isValid())
        return false;
    *code = named;
    *stored = parsed;
    return true;
}

QString settingFile() { return platform::accessCodesDir() + QLatin1String(kFileName); }

bool moveOldSettingFile(QString *error)
{
    auto fail = [error](const QString &text) {
        qCWarning(logarea::files).noquote() << "Access codes:" << text;
        if (error)
            *error = text;
        return false;
    };
    switch (codesFolderState()) {
    case FolderState::NoFolder:
        return fail(QStringLiteral("%1 is no folder; both codes are refused").arg(codesFolder()));
    case FolderState::Missing:
        if (::mkdir(nativeName(codesFolder()).constData(), kFolderMode) != 0)
            return fail(QStringLiteral("cannot make %1: %2")
                            .arg(codesFolder(), QString::fromLocal8Bit(std::strerror(errno))));
        break;
    case FolderState::Folder:
        break;
    }
    closeModes();
    // A replacement of the codes' file cut short (a move, the tool) leaves
    // its temporary file beside it, which nothing would ever read or remove.
    platform::removeLeftTemporaries(settingFile());
    const QString old = oldSettingFile();
    if (!isThere(old))
        return true;

    struct stat st;
    const bool present = ::lstat(nativeName(settingFile()).constData(), &st) == 0;
    if (present && !S_ISREG(st.st_mode))
        return fail(QStringLiteral("%1 is no regular file; both codes are refused, %2 is kept").arg(settingFile(), old));
    if (present && settingFileHoldsBothCodes()) {
        // The codes are in their folder: a file of that name in the fault
        // folder is the copy a move left when it was cut short before its
        // removal, or came with an import and is nobody's codes. It goes,
        // so that no backup carries it either.
        if (::unlink(nativeName(old).constData()) == 0)
            qCInfo(logarea::files).noquote() << "Access codes: removed" << old << "(the codes are kept in" << settingFile() + ')';
        else
            qCWarning(logarea::files).noquote() << "Access codes: cannot remove" << old << std::strerror(errno);
        return true;
    }

    // Moved as a copy: the old file goes only once the new one, its folder
    // and that folder's own entry are on the storage and the new one reads
    // back with both codes, so that a power cut at any point, or a new file
    // that came out empty or damaged, leaves the codes in one place or the
    // other, and the next start goes on from there.
    QByteArray content;
    const bool readable = platform::readBoundedFile(old, kMaxFileSize, &content) == platform::BoundedRead::Read;
    if (!present && !readable)
        return fail(QStringLiteral("%1 cannot be read; not moved, both codes are refused").arg(old));
    auto writeMoved = [&] {
        return platform::replaceFile(settingFile(), content, nullptr, int(kFileMode))
               && platform::syncFolder(codesFolder()) && platform::syncFolder(QFileInfo(codesFolder()).path());
    };
    if (!readable || !holdsBothCodes(content)) {
        // An old file that does not give both codes cannot complete the
        // codes' file: it is copied only where there is none yet (so the
        // code it holds applies), never over one, and is kept. The tool
        // can then set the missing code.
        if (!present && !writeMoved())
            return fail(QStringLiteral("cannot move %1 to %2; both codes are refused until it is").arg(old, settingFile()));
        qCWarning(logarea::files).noquote() << "Access codes:" << old << "does not hold both codes; it is kept, the codes are read from"
                                            << settingFile();
        return true;
    }
    if (!writeMoved() || !settingFileHoldsBothCodes())
        return fail(QStringLiteral("cannot move %1 to %2; %1 is kept").arg(old, settingFile()));
    if (::unlink(nativeName(old).constData()) != 0)
        qCWarning(logarea::files).noquote() << "Access codes: cannot remove" << old << std::strerror(errno);
    else if (!platform::syncFolder(platform::faultDir()))
        qCWarning(logarea::files).noquote() << "Access codes: cannot sync" << platform::faultDir() << std::strerror(errno);
    qCInfo(logarea::files).noquote() << "Access codes moved from" << old << "to" << settingFile();
    return true;
}

StoredCode storedCode(Code code, Source *source)
{
    Source dummy;
    Source &from = source ? *source : dummy;
    if (code == Code::None) {
        from = Source::Unreadable;
        return {};
    }
    QList<QByteArray> lines;
    switch (readLines(&lines)) {
    case FileState::Absent:
        from = Source::Default;
        return defaultRecord(code);
    case FileState::Unreadable:
        from = Source::Unreadable;
        return {};
    case FileState::Read:
        break;
    }
    bool named = false;
    const StoredCode found = recordOf(lines, code, &named);
    // Only a missing file means the defaults: a file that exists but lacks
    // the code (emptied, cut, or its name changed) refuses it, so damage
    // never re-opens a default the maintainer had changed.
    if (!named) {
        qCDebug(logarea::files) << "Access code file: no" << codeName(code) << "record; that code is refused";
        from = Source::Unreadable;
        return {};
    }
    if (!found.isValid()) {
        qCDebug(logarea::files) << "Access code file: the" << codeName(code) << "record cannot be read; that code is refused";
        from = Source::Unreadable;
        return {};
    }
    from = Source::File;
    return found;
}

bool matches(Code code, const QString &entered)
{
    Source source = Source::Unreadable;
    const StoredCode stored = storedCode(code, &source);
    if (source == Source::Unreadable || !stored.isValid())
        return false;
    const StoredCode candidate = deriveCode(entered, stored.salt, stored.iterations);
    return sameBytes(candidate.key, stored.key);
}

bool isAcceptableCode(const QString &digits, QString *why)
{
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (digits.size() < kMinDigits || digits.size() > kMaxDigits)
        return refuse(QStringLiteral("a code has %1 to %2 digits").arg(kMinDigits).arg(kMaxDigits));
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return refuse(QStringLiteral("a code has digits only (the pad has no other keys)"));
    }
    return true;
}

bool setCode(Code code, const QString &digits, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (code == Code::None)
        return fail(QStringLiteral("unknown code"));
    QString why;
    if (!isAcceptableCode(digits, &why))
        return fail(why);

    QString folderError;
    if (!moveOldSettingFile(&folderError))
        return fail(folderError);
    QList<QByteArray> lines;
    const FileState state = readLines(&lines);
    if (state == FileState::Unreadable)
        return fail(QStringLiteral("cannot read %1").arg(settingFile()));
    // The first file written holds the other code's default as well, since
    // from then on a code without a record is refused.
    if (state == FileState::Absent) {
        const Code other = code == Code::First ? Code::Second : Code::First;
        lines.append(recordLine(other, defaultRecord(other)));
    }
    QByteArray content;
    for (const QByteArray &line : std::as_const(lines)) {
        if (lineCode(line) != code)
            content += line + '\n';
    }
    content += recordLine(code, newStoredCode(digits)) + '\n';

    if (!platform::replaceFile(settingFile(), content, nullptr, int(kFileMode)))
        return fail(QStringLiteral("cannot write %1").arg(settingFile()));
    return true;
}

void unlockMaintenance(Code by)
{
    DDU_Maintenance_Password_lock = false;
    unlockedBy = by;
}

Code maintenanceUnlockedBy()
{
    // The refresh tick relocks by setting the flag alone.
    if (DDU_Maintenance_Password_lock)
        unlockedBy = Code::None;
    return unlockedBy;
}

bool stageOpenWithoutPad(int stage)
{
    if (stage != 1 && stage != 2 && stage != 5)
        return false;
    const Code needed = codeForStage(stage);
    const Code opened = maintenanceUnlockedBy();
    if (opened == Code::Second)
        return true;
    return opened == Code::First && needed == Code::First;
}

void resetAccessState()
{
    unlockedBy = Code::None;
    defaultFirst.reset();
    defaultSecond.reset();
}

} // namespace access_codes
