#pragma once
// A software update in the current (relocated) file tree: a key pair, the
// stick's device node and folder, the installed program, the unit's public
// key, program files for this machine and their signed statements on the
// stick.

#include "platform/paths.h"
#include "platform/software_update.h"
#include "platform/update_statement.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sodium.h>

namespace testsupport {

struct UpdateKeys {
    QByteArray publicKey;
    QByteArray secretKey;

    static UpdateKeys make()
    {
        UpdateKeys keys;
        keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
        if (sodium_init() >= 0)
            crypto_sign_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
                                reinterpret_cast<unsigned char *>(keys.secretKey.data()));
        return keys;
    }

    // The signed statement file of `program` as `release`.
    QByteArray statement(const platform::swupdate::Release &release, const QByteArray &program) const
    {
        return platform::swupdate::signedStatementFile(platform::swupdate::describe(release, program), secretKey);
    }
};

namespace updatestick {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program file this machine runs: the running program's ELF header with
// `body` after it (the update looks at nothing else).
inline QByteArray program(const QByteArray &body)
{
    QFile self(QStringLiteral("/proc/self/exe"));
    return (self.open(QIODevice::ReadOnly) ? self.read(64) : QByteArray()) + body;
}

// The stick present (its device node and its folder), and the program
// folder with `installed` as the program `name`.
inline bool prepare(const QString &name, const QByteArray &installed)
{
    return writeFile(platform::pendriveDevice(), "node") && QDir().mkpath(platform::pendriveDir())
        && writeFile(platform::swupdate::installedProgram(name), installed);
}

inline bool installKey(const QByteArray &publicKey)
{
    return writeFile(platform::swupdate::updateKeyFile(), publicKey);
}

// Puts `program` under `name` on the stick with the statement file
// `statement` beside it (none when empty).
inline bool putOnStick(const QString &name, const QByteArray &program, const QByteArray &statement)
{
    const QString path = platform::pendriveDir() + name;
    return writeFile(path, program)
        && (statement.isEmpty() || writeFile(platform::swupdate::signatureFileOf(path), statement));
}

} // namespace updatestick
} // namespace testsupport
