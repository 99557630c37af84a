#pragma once
// A software update in the current (relocated) file tree: a key pair, the
// stick's device node and folder, the installed program, the unit's public
// key, and program files with their signatures on the stick.

#include "platform/paths.h"
#include "platform/software_update.h"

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

    QByteArray sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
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

// Puts `program` under `name` on the stick with `signature` beside it (none
// when empty).
inline bool putOnStick(const QString &name, const QByteArray &program, const QByteArray &signature)
{
    const QString path = platform::pendriveDir() + name;
    return writeFile(path, program)
        && (signature.isEmpty() || writeFile(platform::swupdate::signatureFileOf(path), signature));
}

} // namespace updatestick
} // namespace testsupport
