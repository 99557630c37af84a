// The signed statement of an update's program file (see update_statement.h).

#include "platform/update_statement.h"

#include "platform/edition.h"
#include "platform/plain_number.h"

#include <QList>

#include <sodium.h>

namespace platform::swupdate {

// programHash asks libsodium for kHashBytes of output, and hexBytes and statementBody assume 32
// bytes. This ties the header's constant to libsodium's default BLAKE2b length.
static_assert(kHashBytes == crypto_generichash_BYTES);

namespace {

constexpr char kHeader[] = "DDU update statement 1";
// The header line plus one line for each of the six kKeys. readStatementFile refuses any other
// count.
constexpr int kLines = 7;
constexpr int kMaxNameLength = 64;
constexpr int kMaxEditionLength = 16;
constexpr int kMaxVersionLength = 32;
constexpr int kMaxNumberDigits = 5;
// At most 999999999999999999, which stays below qint64's maximum of about 9.22e18, so a parsed
// length cannot overflow.
constexpr int kMaxLengthDigits = 18; // below the range of qint64
// The line keys after the header, in their order.
constexpr const char *kKeys[] = {"name", "edition", "version", "length", "blake2b", "signature"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An empty text passes, so each caller checks for emptiness before calling this.
bool allOf(const QString &text, bool (*allowed)(QChar))
{
    for (const QChar c : text) {
        if (!allowed(c))
            return false;
    }
    return true;
}

bool nameChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'
        || c == u'-' || c == u'.';
}
bool editionChar(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }
bool printableChar(QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; }

// Lowercase hex of exactly `bytes` bytes.
std::optional<QByteArray> hexBytes(const QByteArray &text, int bytes)
{
    // 32 bytes need exactly 64 digits. Upper-case digits are refused so that the body rebuilt with
    // toHex, which writes lower case, gives back the file's own bytes.
    if (text.size() != 2 * bytes)
        return std::nullopt;
    for (const char c : text) {
        if (!isDigit(c) && !(c >= 'a' && c <= 'f'))
            return std::nullopt;
    }
    return QByteArray::fromHex(text);
}

QByteArray statementBody(const Statement &s)
{
    // toLatin1 keeps each character as one byte because releaseProblem admits only ASCII. These
    // bytes are exactly what gets signed and verified.
    return QByteArray(kHeader) + '\n' + "name " + s.release.name.toLatin1() + '\n' + "edition "
        + s.release.edition.toLatin1() + '\n' + "version " + s.release.version.toLatin1() + '\n' + "length "
        + QByteArray::number(s.length) + '\n' + "blake2b " + s.hash.toHex() + '\n';
}

bool signatureVerifies(const QByteArray &body, const QByteArray &signature, const QByteArray &publicKey)
{
    // The sizes are checked first because crypto_sign_verify_detached reads fixed-size buffers.
    // sodium_init returns 1 when it has already run, so only a negative value means failure.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(body.constData()),
                                       static_cast<unsigned long long>(body.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
}

} // namespace

Release thisRelease()
{
    return {QString::fromLatin1(edition::kProgramFile), QString::fromLatin1(edition::kEditionName),
            edition::versionText()};
}

bool operator<(const VersionNumber &a, const VersionNumber &b)
{
    // Compares numbers, not text, so 1.9 < 1.10 and 0.28 < 1.0.
    return a.major != b.major ? a.major < b.major : a.minor < b.minor;
}

bool operator==(const VersionNumber &a, const VersionNumber &b) { return a.major == b.major && a.minor == b.minor; }

std::optional<VersionNumber> versionNumber(const QString &versionText)
{
    // The last space-separated word: "test1 0.28" gives "0.28", and a text with no space is taken
    // whole. For "0.28" the dot is at 1, so major is parsed from "0" and minor from "28".
    // Everything after the first dot must parse as the minor number.
    const QString last = versionText.section(QLatin1Char(' '), -1);
    const qsizetype dot = last.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const auto major = plainNumber(last.left(dot).toLatin1(), kMaxNumberDigits);
    const auto minor = plainNumber(last.mid(dot + 1).toLatin1(), kMaxNumberDigits);
    if (!major || !minor)
        return std::nullopt;
    // Five digits at most, so each value fits in an int.
    return VersionNumber{int(*major), int(*minor)};
}

QByteArray programHash(const char *data, qint64 size)
{
    // Returns an empty array when libsodium fails, which matches() and signedStatementFile catch
    // through their size checks.
    QByteArray hash(kHashBytes, '\0');
    if (sodium_init() < 0
        || crypto_generichash(reinterpret_cast<unsigned char *>(hash.data()), size_t(hash.size()),
                              reinterpret_cast<const unsigned char *>(data), static_cast<unsigned long long>(size),
                              nullptr, 0)
            != 0)
        return {};
    return hash;
}

Statement describe(const Release &release, const QByteArray &program)
{
    return {release, program.size(), programHash(program.constData(), program.size())};
}

bool matches(const Statement &statement, const char *data, qint64 size)
{
    // A wrong length fails at once, without hashing the data.
    if (size != statement.length)
        return false;
    const QByteArray hash = programHash(data, size);
    // Both sizes are checked, so an empty hash from a failing programHash never matches.
    // sodium_memcmp compares in time that does not depend on where the bytes differ.
    return hash.size() == kHashBytes && statement.hash.size() == kHashBytes
        && sodium_memcmp(hash.constData(), statement.hash.constData(), size_t(kHashBytes)) == 0;
}

QString releaseProblem(const Release &release)
{
    // "." and ".." are refused separately because they consist only of allowed characters.
    if (release.name.isEmpty() || release.name.size() > kMaxNameLength || !allOf(release.name, nameChar)
        || release.name == QLatin1String(".") || release.name == QLatin1String(".."))
        return QStringLiteral("the name must be 1 to %1 letters, digits, '_', '-' or '.'").arg(kMaxNameLength);
    if (release.edition.isEmpty() || release.edition.size() > kMaxEditionLength
        || !allOf(release.edition, editionChar))
        return QStringLiteral("the edition must be 1 to %1 capitals or digits").arg(kMaxEditionLength);
    // The printable range 0x20 to 0x7e excludes the line feed, so no field can split a line of the
    // statement.
    if (release.version.isEmpty() || release.version.size() > kMaxVersionLength
        || !allOf(release.version, printableChar) || release.version.startsWith(QLatin1Char(' ')))
        return QStringLiteral("the version must be 1 to %1 printable characters").arg(kMaxVersionLength);
    // "test1 0.28" passes here. "beta" and "1.x" fail.
    if (!versionNumber(release.version))
        return QStringLiteral("the version must end in <major>.<minor> (e.g. 0.28)");
    return {};
}

std::optional<Release> markedRelease(const QByteArray &program)
{
    const QByteArray start = QByteArray(kReleaseMarkPrefix) + "name=";
    std::optional<Release> found;
    // Every occurrence is examined, each search starting one byte past the last. A single
    // malformed mark, or two marks naming different releases, voids the whole result.
    for (qsizetype at = program.indexOf(start); at >= 0; at = program.indexOf(start, at + 1)) {
        // Only kReleaseMarkLimit bytes after "name=" are looked at, so a mark whose line feed lies
        // beyond them is malformed.
        const QByteArray rest = program.mid(at + start.size(), kReleaseMarkLimit);
        const qsizetype end = rest.indexOf('\n');
        const qsizetype editionAt = rest.indexOf(" edition=");
        const qsizetype versionAt = rest.indexOf(" version=");
        if (end < 0 || editionAt < 0 || versionAt < editionAt || end < versionAt)
            return std::nullopt;
        // The 9 is the length of " edition=" and of " version=". For "ZELK_DDU edition=STANDARD
        // version=test1 0.28\n": editionAt = 8 and versionAt = 25. The edition is 25−8−9 = 8 bytes
        // from offset 17, and the version is 44−25−9 = 10 bytes from offset 34.
        const Release release{QString::fromLatin1(rest.left(editionAt)),
                              QString::fromLatin1(rest.mid(editionAt + 9, versionAt - editionAt - 9)),
                              QString::fromLatin1(rest.mid(versionAt + 9, end - versionAt - 9))};
        if (!releaseProblem(release).isEmpty())
            return std::nullopt;
        if (found && (found->name != release.name || found->edition != release.edition
                      || found->version != release.version))
            return std::nullopt;
        found = release;
    }
    // Holds no value when the program carries no mark at all.
    return found;
}

QByteArray signedStatementFile(const Statement &statement, const QByteArray &secretKey)
{
    // Applies the same checks readStatementFile makes, so a file it would call Malformed is never
    // signed.
    if (!releaseProblem(statement.release).isEmpty() || statement.length < 0
        || statement.hash.size() != kHashBytes || secretKey.size() != crypto_sign_SECRETKEYBYTES
        || sodium_init() < 0)
        return {};
    const QByteArray body = statementBody(statement);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(body.constData()),
                         static_cast<unsigned long long>(body.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    // The signature line follows the six signed lines, matching what readStatementFile rebuilds
    // and verifies.
    return body + "signature " + signature.toHex() + '\n';
}

StatementRead readStatementFile(const QByteArray &file, const QByteArray &publicKey, Statement *statement)
{
    // The size is checked before any scan. With the final line feed stripped, splitting gives
    // exactly seven lines, so a trailing blank line makes eight and is refused.
    if (file.size() > kStatementLimit || !file.endsWith('\n'))
        return StatementRead::Malformed;
    // Only printable ASCII and line feeds are allowed, so a carriage return makes the file
    // malformed.
    for (const char c : file) {
        if (c != '\n' && !(c >= 0x20 && c < 0x7f))
            return StatementRead::Malformed;
    }
    const QList<QByteArray> lines = file.left(file.size() - 1).split('\n');
    if (lines.size() != kLines || lines.front() != kHeader)
        return StatementRead::Malformed;
    // values[i] belongs to kKeys[i]: 0 is the name and 5 the signature.
    QByteArray values[kLines - 1];
    for (int i = 0; i < kLines - 1; ++i) {
        const QByteArray key = QByteArray(kKeys[i]) + ' ';
        // The key must be followed by exactly one space. With a second space, the value keeps a
        // leading space, which the name and edition checks refuse.
        if (!lines[i + 1].startsWith(key))
            return StatementRead::Malformed;
        values[i] = lines[i + 1].mid(key.size());
    }
    Statement read;
    read.release = {QString::fromLatin1(values[0]), QString::fromLatin1(values[1]), QString::fromLatin1(values[2])};
    const auto length = plainNumber(values[3], kMaxLengthDigits);
    const auto hash = hexBytes(values[4], kHashBytes);
    const auto signature = hexBytes(values[5], crypto_sign_BYTES);
    if (!releaseProblem(read.release).isEmpty() || !length || !hash || !signature)
        return StatementRead::Malformed;
    read.length = *length;
    read.hash = *hash;
    // The signed part is the file up to the signature line; it is built
    // anew from the parsed values, which must give back the same bytes.
    const QByteArray body = statementBody(read);
    // The file must begin with the rebuilt body, and what follows must be only the signature line
    // and its line feed. This way the signature is checked over the bytes the file holds, not over
    // a different spelling of the same values.
    if (!file.startsWith(body) || file.size() != body.size() + qsizetype(lines.back().size()) + 1)
        return StatementRead::Malformed;
    // The signature is checked only once the format has passed, so BadSignature always means a
    // well-formed file.
    if (!signatureVerifies(body, *signature, publicKey))
        return StatementRead::BadSignature;
    *statement = read;
    // The statement is written only on Ok; every failing path returns before it.
    return StatementRead::Ok;
}

} // namespace platform::swupdate
