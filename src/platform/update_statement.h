#pragma once
// The signed statement that goes with a program file on the update stick
// (<name>.sig). It names the release (program name, edition, version text)
// and binds it to the file's length and BLAKE2b hash; the Ed25519 signature
// covers the statement, so a signed program can neither be renamed into
// another edition nor passed off as another version.
//
// The file is ASCII text of exactly seven lines, each ended by a line feed,
// in this order and nothing else:
//
//   DDU update statement 1
//   name ZELK_DDU
//   edition STANDARD
//   version test1 0.28
//   length 23456789
//   blake2b <64 lowercase hex digits: the 32-byte hash of the program file>
//   signature <128 lowercase hex digits>
//
// The signature is over the first six lines as they stand, line feeds
// included. The file is at most kStatementLimit bytes.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform::swupdate {

constexpr int kHashBytes = 32;
constexpr qint64 kStatementLimit = 1024;

// What a program file is: its name, its edition (the build option's value,
// STANDARD or VQ) and its version text as the DDU display page shows it.
struct Release {
    QString name;
    QString edition;
    QString version;
};

// The release of the running program.
Release thisRelease();

// The version numbers a version text ends with ("test1 0.28" -> 0, 28).
// Releases are ordered by major, then minor; the text before them does not
// count.
struct VersionNumber {
    int major = 0;
    int minor = 0;
};
bool operator<(const VersionNumber &a, const VersionNumber &b);
bool operator==(const VersionNumber &a, const VersionNumber &b);

// The numbers of a version text whose last word is <major>.<minor> (decimal,
// at most five digits each, no leading zero); nothing for any other text.
std::optional<VersionNumber> versionNumber(const QString &versionText);

struct Statement {
    Release release;
    qint64 length = 0;
    QByteArray hash; // kHashBytes
};

// The BLAKE2b hash of `size` bytes at `data`.
QByteArray programHash(const char *data, qint64 size);

// The statement of `program` as `release`.
Statement describe(const Release &release, const QByteArray &program);

// True when `program` has the statement's length and hash.
bool matches(const Statement &statement, const char *data, qint64 size);

// Why a release cannot be stated; empty when it can. The name, edition and
// version must be short printable words the format can carry, and the
// version must end in version numbers.
QString releaseProblem(const Release &release);

// A program carries its release as a line of text in its file, for the
// signing tool to read: the mark prefix, then
// "name=<name> edition=<edition> version=<version text>" and a line feed.
constexpr char kReleaseMarkPrefix[] = "\nDDU release mark: ";
constexpr int kReleaseMarkLimit = 160;

// The release marked in `program`; nothing when it holds no mark, a
// malformed one, or marks of different releases.
std::optional<Release> markedRelease(const QByteArray &program);

// The statement file's text, signed with the 64-byte Ed25519 secret key;
// empty when the release cannot be stated (releaseProblem) or the key is
// not 64 bytes.
QByteArray signedStatementFile(const Statement &statement, const QByteArray &secretKey);

enum class StatementRead {
    Ok,
    Malformed,   // not a statement file of the format above
    BadSignature // well formed, but not signed with the key
};

// Parses the statement file `file` and checks its signature under the
// 32-byte `publicKey`; `statement` is filled only when Ok.
StatementRead readStatementFile(const QByteArray &file, const QByteArray &publicKey, Statement *statement);

} // namespace platform::swupdate
