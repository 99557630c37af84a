#pragma once
// Replacing the unit's own program file with a signed one from the USB
// stick. The new program runs after the next restart.
//
// Only a plain file (no link, no folder) of this edition's program name,
// no larger than programSizeLimit(), with a detached Ed25519 signature
// beside it (<name>.sig) that verifies against the public key installed on
// the unit (updateKeyFile()), is taken. It is written to a staging file
// beside the program, synced, its signature checked again over the staged
// bytes, given mode 0755, and renamed over the program after the old
// program has been kept as <name>.old. The stick is mounted read-only for
// the update and always unmounted. On any failure the installed program is
// left as it was and the staging file is removed.
//
// The key lies in a folder of its own that no transfer from the stick
// writes (the configuration folders are installed from the stick, so a key
// among them could be replaced by whoever brings a stick).

#include <QByteArray>
#include <QString>

namespace platform::swupdate {

enum class Outcome {
    Updated,
    NoPendrive,   // no stick: nothing mounted, no command run
    NoKey,        // no valid public key installed on the unit
    MountFailed,
    NotPresent,   // no entry of the program's name on the stick
    NotPlainFile, // a folder, a link or a device under that name
    TooLarge,
    Unreadable,
    NoSignature,
    BadSignature,
    InstallFailed, // staging, sync, backup or rename failed
    StickBusy      // another operation holds the stick: nothing mounted
};

constexpr int kPublicKeyBytes = 32;
constexpr int kSecretKeyBytes = 64;
constexpr int kSignatureBytes = 64;
constexpr qint64 kDefaultProgramSizeLimit = 64 * 1024 * 1024;

// Largest program file taken from the stick (64 MiB unless a test sets
// another); 0 or less restores the default.
qint64 programSizeLimit();
void setProgramSizeLimit(qint64 bytes);

// /home/qen/file/keys/update_key.pub: the raw 32-byte Ed25519 public key.
QString updateKeyFile();
// /home/qen/<name>, its staging file <name>.new and its backup <name>.old.
QString installedProgram(const QString &name);
QString stagingFile(const QString &name);
QString backupFile(const QString &name);
// The signature file that goes with a program file: <path>.sig.
QString signatureFileOf(const QString &path);

// True when the mounted stick holds a plain file (not a link, not a
// folder) named `name` in its root.
bool Check_update(const QString &name);

enum class Read { Ok, Missing, NotPlainFile, TooLarge, Unreadable };
// Reads the plain file at `path` (a link is not followed) when it holds at
// most `limit` bytes.
Read readPlainFile(const QString &path, qint64 limit, QByteArray *content);

// True when `signature` is a valid detached Ed25519 signature of `data`
// under `publicKey`.
bool verifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

// Installs this edition's program `name` from the stick (see above).
Outcome update(const QString &name);

} // namespace platform::swupdate
