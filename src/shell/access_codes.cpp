#include "shell/access_codes.h"

#include "shell/globals.h"

#include "platform/durable_file.h"
#include "platform/paths.h"
#include "platform/small_file.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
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
// Readable by its owner only.
constexpr int kFileMode = 0600;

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

QString oldSettingFile() { return platform::faultDir() + QLatin1String(kFileName); }

bool isThere(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

FileState readLines(QList<QByteArray> *lines)
{
    QByteArray content;
    switch (platform::readBoundedFile(settingFile(), kMaxFileSize, &content)) {
    case platform::BoundedRead::Read:
        break;
    case platform::BoundedRead::Missing:
        // A file an older program kept in the fault folder and that has not
        // been moved yet (its folder could not be made) is not a missing one:
        // the defaults would undo the codes it holds.
        if (!isThere(platform::accessCodesDir()) && isThere(oldSettingFile())) {
            qDebug() << "Access code file not moved from" << oldSettingFile() << "yet; both codes are refused";
            return FileState::Unreadable;
        }
        return FileState::Absent;
    case platform::BoundedRead::Unreadable:
    case platform::BoundedRead::TooLarge:
        return FileState::Unreadable;
    }
    for (const QByteArray &line : content.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines->append(trimmed);
    }
    return FileState::Read;
}

// The record name of the line, when the line names a code at all.
Code lineCode(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split('^');
    if (fields.size() < 2 || fields.first() != "$")
        return Code::None;
    return codeFromName(QString::fromLatin1(fields.at(1)));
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

bool moveOldSettingFile()
{
    const QByteArray folder = QFile::encodeName(platform::accessCodesDir());
    const QByteArray old = QFile::encodeName(oldSettingFile());
    struct stat st;
    const bool oldThere = ::lstat(old.constData(), &st) == 0;
    if (isThere(platform::accessCodesDir())) {
        // Moved at an earlier start: a file of that name in the fault folder
        // came with an import and is nobody's codes. It goes, so that no
        // backup carries it either.
        if (oldThere) {
            if (::unlink(old.constData()) == 0)
                qInfo().noquote() << "Access codes: removed" << oldSettingFile() << "(the codes are kept in"
                                  << platform::accessCodesDir() + QLatin1Char(')');
            else
                qWarning().noquote() << "Access codes: cannot remove" << oldSettingFile() << std::strerror(errno);
        }
        return true;
    }
    // The folder is made at the first start, file or not: from then on a file
    // in the fault folder is never taken for the unit's codes.
    if (::mkdir(folder.constData(), 0700) != 0) {
        qWarning().noquote() << "Access codes: cannot make" << platform::accessCodesDir() << std::strerror(errno);
        return false;
    }
    if (!oldThere)
        return true;
    if (!S_ISREG(st.st_mode)) {
        qWarning().noquote() << "Access codes:" << oldSettingFile() << "is no regular file; not taken";
        return true;
    }
    if (::rename(old.constData(), QFile::encodeName(settingFile()).constData()) != 0) {
        qWarning().noquote() << "Access codes: cannot move" << oldSettingFile() << "to" << settingFile()
                             << std::strerror(errno);
        ::rmdir(folder.constData()); // the file stays the one the codes are read from
        return false;
    }
    qInfo().noquote() << "Access codes moved from" << oldSettingFile() << "to" << settingFile();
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
    // The last record of the code counts; a line that names the code but
    // is no valid record makes the code unreadable.
    bool named = false;
    StoredCode found;
    for (const QByteArray &line : std::as_const(lines)) {
        if (lineCode(line) != code)
            continue;
        named = true;
        Code parsedCode = Code::None;
        if (!parseRecordLine(line, &parsedCode, &found))
            found = StoredCode();
    }
    // Only a missing file means the defaults: a file that exists but lacks
    // the code (emptied, cut, or its name changed) refuses it, so damage
    // never re-opens a default the maintainer had changed.
    if (!named) {
        qDebug() << "Access code file: no" << codeName(code) << "record; that code is refused";
        from = Source::Unreadable;
        return {};
    }
    if (!found.isValid()) {
        qDebug() << "Access code file: the" << codeName(code) << "record cannot be read; that code is refused";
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

    if (!moveOldSettingFile())
        return fail(QStringLiteral("cannot make %1").arg(platform::accessCodesDir()));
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

    if (!platform::replaceFile(settingFile(), content, nullptr, kFileMode))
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
