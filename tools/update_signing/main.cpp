// Makes the key pair of the software update and signs program files.
//
//   ddu_update_sign --new-key <secret key file> <public key file>
//   ddu_update_sign --sign <secret key file> <program file>
//   ddu_update_sign --verify <public key file> <program file>
//
// --new-key writes a new Ed25519 key pair: the secret key (64 bytes, mode
// 0600) stays with the maintainer who signs the updates; the public key (32
// bytes) is installed on each unit as /home/qen/file/keys/update_key.pub.
// Neither file is overwritten when it exists.
// --sign writes the detached signature of the program file beside it as
// <program file>.sig; both go into the root of the pendrive.
// --verify checks <program file>.sig against a public key, as the unit does.

#include "platform/software_update.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sodium.h>

#include <cerrno>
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
        *error = QStringLiteral("%1 is not a %2-byte file").arg(path).arg(size);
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
        *error = QStringLiteral("%1 is larger than the unit takes (%2 bytes)").arg(path).arg(swupdate::programSizeLimit());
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

int sign(const QString &secretPath, const QString &programPath)
{
    QString error;
    QByteArray secretKey;
    QByteArray program;
    if (!readExact(secretPath, crypto_sign_SECRETKEYBYTES, &secretKey, &error)
        || !readProgram(programPath, &program, &error)) {
        sodium_memzero(secretKey.data(), size_t(secretKey.size()));
        return fail(error);
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(program.constData()),
                         static_cast<unsigned long long>(program.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    // The public half is the last 32 bytes of the secret key: check the
    // signature as the unit will before handing it out.
    const QByteArray publicKey = secretKey.right(crypto_sign_PUBLICKEYBYTES);
    sodium_memzero(secretKey.data(), size_t(secretKey.size()));
    const QByteArray signatureBytes(reinterpret_cast<const char *>(signature), crypto_sign_BYTES);
    if (!swupdate::verifySignature(program, signatureBytes, publicKey))
        return fail(QStringLiteral("the new signature does not verify; %1 is damaged").arg(secretPath));
    const QString signaturePath = swupdate::signatureFileOf(programPath);
    ::unlink(QFile::encodeName(signaturePath).constData()); // an older signature of this file
    if (!writeNewFile(signaturePath, signature, sizeof signature, 0644, &error))
        return fail(error);
    std::fprintf(stderr, "ddu_update_sign: signed %s (%s)\n", qPrintable(programPath), qPrintable(signaturePath));
    return 0;
}

int verify(const QString &publicPath, const QString &programPath)
{
    QString error;
    QByteArray publicKey;
    QByteArray program;
    QByteArray signature;
    if (!readExact(publicPath, crypto_sign_PUBLICKEYBYTES, &publicKey, &error)
        || !readProgram(programPath, &program, &error)
        || !readExact(swupdate::signatureFileOf(programPath), crypto_sign_BYTES, &signature, &error))
        return fail(error);
    if (!swupdate::verifySignature(program, signature, publicKey))
        return fail(QStringLiteral("the signature of %1 does not verify").arg(programPath));
    std::fprintf(stderr, "ddu_update_sign: %s verifies\n", qPrintable(programPath));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return usage();
    if (sodium_init() < 0)
        return fail(QStringLiteral("libsodium cannot start"));
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString first = QFile::decodeName(argv[2]);
    const QString second = QFile::decodeName(argv[3]);
    if (command == QLatin1String("--new-key"))
        return newKey(first, second);
    if (command == QLatin1String("--sign"))
        return sign(first, second);
    if (command == QLatin1String("--verify"))
        return verify(first, second);
    return usage();
}
