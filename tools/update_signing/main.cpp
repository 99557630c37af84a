// Makes the key pair of the software update and signs program files.
//
//   ddu_update_sign --new-key <secret key file> <public key file>
//   ddu_update_sign --sign <secret key file> <program file>
//                   [--name <name>] [--edition <edition>] [--version <version text>]
//   ddu_update_sign --verify <public key file> <program file>
//
// --new-key writes a new Ed25519 key pair: the secret key (64 bytes, mode
// 0600) stays with the maintainer who signs the updates; the public key (32
// bytes) is installed on each unit as /home/qen/file/keys/update_key.pub.
// Neither file is overwritten when it exists.
// --sign writes the signed statement of the program file beside it as
// <program file>.sig (platform/update_statement.h): the program's name (the
// file's own name), its edition (STANDARD or VQ), its version text as the
// DDU display page shows it, and the file's length and hash. Both files go
// into the root of the pendrive.
// --verify checks <program file>.sig against a public key and the program
// file, as the unit does, and prints the release it states.

#include "platform/software_update.h"
#include "platform/update_statement.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QString>

#include <sodium.h>

#include <cerrno>
#include <optional>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace swupdate = platform::swupdate;

namespace {

int usage()
{
    std::fputs("usage: ddu_update_sign --new-key <secret key file> <public key file>\n"
               "       ddu_update_sign --sign <secret key file> <program file>\n"
               "                       [--name <name>] [--edition STANDARD|VQ] [--version <version text>]\n"
               "       ddu_update_sign --verify <public key file> <program file>\n",
               stderr);
    return 2;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "ddu_update_sign: %s\n", qPrintable(text));
    return 1;
}

// Writes a new file (never an existing one, never through a link) with
// `mode`, synced.
bool writeNewFile(const QString &path, const unsigned char *bytes, size_t size, mode_t mode, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(native.constData());
    }
    return ok;
}

bool readExact(const QString &path, qint64 size, QByteArray *content, QString *error)
{
    if (swupdate::readPlainFile(path, size, content) != swupdate::Read::Ok || content->size() != size) {
        *error = QStringLiteral("%1 is not a %2-byte file").arg(path, QString::number(size));
        return false;
    }
    return true;
}

bool readProgram(const QString &path, QByteArray *content, QString *error)
{
    switch (swupdate::readPlainFile(path, swupdate::programSizeLimit(), content)) {
    case swupdate::Read::Ok:
        return true;
    case swupdate::Read::TooLarge:
        *error = QStringLiteral("%1 is larger than the unit takes (%2 bytes)")
                     .arg(path, QString::number(swupdate::programSizeLimit()));
        return false;
    default:
        *error = QStringLiteral("%1 is not a readable plain file").arg(path);
        return false;
    }
}

int newKey(const QString &secretPath, const QString &publicPath)
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    QString error;
    const bool secretWritten = writeNewFile(secretPath, secretKey, sizeof secretKey, 0600, &error);
    sodium_memzero(secretKey, sizeof secretKey);
    if (!secretWritten)
        return fail(error);
    if (!writeNewFile(publicPath, publicKey, sizeof publicKey, 0644, &error)) {
        ::unlink(QFile::encodeName(secretPath).constData());
        return fail(error);
    }
    std::fprintf(stderr, "ddu_update_sign: secret key %s (keep it private), public key %s (install it on the units)\n",
                 qPrintable(secretPath), qPrintable(publicPath));
    return 0;
}

// The program file of each edition: a statement naming one with the
// other's edition would be taken by no unit.
constexpr struct {
    const char *name;
    const char *edition;
} kEditions[] = {{"ZELK_DDU", "STANDARD"}, {"ZELK_DDU_58VQ", "VQ"}};

QString releaseMistake(const swupdate::Release &release, const QString &programPath)
{
    if (const QString problem = swupdate::releaseProblem(release); !problem.isEmpty())
        return problem;
    bool known = false;
    for (const auto &edition : kEditions) {
        if (release.name == QLatin1String(edition.name)) {
            known = true;
            if (release.edition != QLatin1String(edition.edition))
                return QStringLiteral("%1 is the program of the %2 edition").arg(release.name,
                                                                                 QLatin1String(edition.edition));
        }
    }
    if (!known)
        return QStringLiteral("%1 is not the program file of an edition").arg(release.name);
    // The unit takes the file by the name its statement gives.
    if (QFileInfo(programPath).fileName() != release.name)
        return QStringLiteral("the program file must be named %1 as on the stick").arg(release.name);
    return {};
}

// The release to state: the options given, the rest from the program's
// own mark; a given value that is not the marked one is a mistake.
bool releaseToState(const swupdate::Release &given, const QByteArray &program, swupdate::Release *release,
                    QString *error)
{
    const std::optional<swupdate::Release> marked = swupdate::markedRelease(program);
    QString swupdate::Release::*const fields[] = {&swupdate::Release::name, &swupdate::Release::edition,
                                                 &swupdate::Release::version};
    const char *options[] = {"--name", "--edition", "--version"};
    for (int i = 0; i < 3; ++i) {
        const QString &value = given.*fields[i];
        if (marked && !value.isEmpty() && value != (*marked).*fields[i]) {
            *error = QStringLiteral("%1 %2 is not the program's own, %3").arg(QLatin1String(options[i]), value,
                                                                             (*marked).*fields[i]);
            return false;
        }
        if (!marked && value.isEmpty()) {
            *error = QStringLiteral("the program carries no release mark: give %1").arg(QLatin1String(options[i]));
            return false;
        }
        release->*fields[i] = marked ? (*marked).*fields[i] : value;
    }
    return true;
}

int sign(const QString &secretPath, const QString &programPath, const swupdate::Release &given)
{
    QString error;
    QByteArray secretKey;
    QByteArray program;
    swupdate::Release release;
    if (!readProgram(programPath, &program, &error))
        return fail(error);
    if (program.isEmpty())
        return fail(QStringLiteral("%1 is empty").arg(programPath));
    if (!releaseToState(given, program, &release, &error))
        return fail(error);
    if (const QString mistake = releaseMistake(release, programPath); !mistake.isEmpty())
        return fail(mistake);
    if (!readExact(secretPath, crypto_sign_SECRETKEYBYTES, &secretKey, &error)) {
        sodium_memzero(secretKey.data(), size_t(secretKey.size()));
        return fail(error);
    }
    const swupdate::Statement statement = swupdate::describe(release, program);
    const QByteArray file = swupdate::signedStatementFile(statement, secretKey);
    // The public half is the last 32 bytes of the secret key: check the
    // statement as the unit will before handing it out.
    const QByteArray publicKey = secretKey.right(crypto_sign_PUBLICKEYBYTES);
    sodium_memzero(secretKey.data(), size_t(secretKey.size()));
    swupdate::Statement check;
    if (swupdate::readStatementFile(file, publicKey, &check) != swupdate::StatementRead::Ok)
        return fail(QStringLiteral("the new statement does not verify; %1 is damaged").arg(secretPath));
    const QString signaturePath = swupdate::signatureFileOf(programPath);
    ::unlink(QFile::encodeName(signaturePath).constData()); // an older statement of this file
    if (!writeNewFile(signaturePath, reinterpret_cast<const unsigned char *>(file.constData()), size_t(file.size()),
                      0644, &error))
        return fail(error);
    std::fprintf(stderr, "ddu_update_sign: signed %s %s version %s (%s)\n", qPrintable(release.name),
                 qPrintable(release.edition), qPrintable(release.version), qPrintable(signaturePath));
    return 0;
}

int verify(const QString &publicPath, const QString &programPath)
{
    QString error;
    QByteArray publicKey;
    QByteArray program;
    QByteArray file;
    if (!readExact(publicPath, crypto_sign_PUBLICKEYBYTES, &publicKey, &error)
        || !readProgram(programPath, &program, &error))
        return fail(error);
    const QString signaturePath = swupdate::signatureFileOf(programPath);
    if (swupdate::readPlainFile(signaturePath, swupdate::kStatementLimit, &file) != swupdate::Read::Ok)
        return fail(QStringLiteral("%1 is not a readable statement file").arg(signaturePath));
    swupdate::Statement statement;
    switch (swupdate::readStatementFile(file, publicKey, &statement)) {
    case swupdate::StatementRead::Ok:
        break;
    case swupdate::StatementRead::Malformed:
        return fail(QStringLiteral("%1 is not a statement file").arg(signaturePath));
    case swupdate::StatementRead::BadSignature:
        return fail(QStringLiteral("the statement %1 is not signed with this key").arg(signaturePath));
    }
    if (!swupdate::matches(statement, program.constData(), program.size()))
        return fail(QStringLiteral("%1 is not the file its statement signs").arg(programPath));
    std::printf("name %s\nedition %s\nversion %s\n", qPrintable(statement.release.name),
                qPrintable(statement.release.edition), qPrintable(statement.release.version));
    std::fprintf(stderr, "ddu_update_sign: %s verifies\n", qPrintable(programPath));
    return 0;
}

// The release given by --name, --edition and --version in `args`, each at
// most once (the others left empty); false on anything else.
bool releaseOptions(const QStringList &args, swupdate::Release *release)
{
    if (args.size() % 2 != 0 || args.size() > 6)
        return false;
    QString *fields[] = {&release->name, &release->edition, &release->version};
    const char *options[] = {"--name", "--edition", "--version"};
    bool seen[3] = {};
    for (int i = 0; i < args.size(); i += 2) {
        int field = 0;
        while (field < 3 && args[i] != QLatin1String(options[field]))
            ++field;
        if (field == 3 || seen[field])
            return false;
        seen[field] = true;
        *fields[field] = args[i + 1];
        if (fields[field]->isEmpty())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return usage();
    if (sodium_init() < 0)
        return fail(QStringLiteral("libsodium cannot start"));
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString first = QFile::decodeName(argv[2]);
    const QString second = QFile::decodeName(argv[3]);
    QStringList rest;
    for (int i = 4; i < argc; ++i)
        rest.append(QString::fromLocal8Bit(argv[i]));
    if (command == QLatin1String("--new-key") && rest.isEmpty())
        return newKey(first, second);
    if (command == QLatin1String("--verify") && rest.isEmpty())
        return verify(first, second);
    swupdate::Release release;
    if (command == QLatin1String("--sign") && releaseOptions(rest, &release))
        return sign(first, second, release);
    return usage();
}
