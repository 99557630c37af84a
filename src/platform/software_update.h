#pragma once
// Replacing the unit's own program file with a signed one from the USB
// stick. The new program runs after the next restart.
//
// Only a plain file (no link, no folder) of this edition's program name,
// not empty and no larger than programSizeLimit(), with its signed
// statement beside it (<name>.sig, platform/update_statement.h) that
// verifies against the public key installed on the unit (updateKeyFile()),
// is taken, and only when the statement names this program and edition,
// the file has the stated length and hash, it is an executable for this
// board (platform/program_header.h), and its version is newer than the
// running one. A file identical to the installed program changes nothing.
// It is written to a staging file beside the program, synced, checked again
// against the stated hash, given mode 0755, and renamed over the program.
// The backup <name>.old always holds the program that ran before the last
// update: it is taken from the installed program only when that is the one
// the unit started with (or when there is no backup yet), so a second
// update before a restart keeps it. The stick is mounted read-only for the
// update and always unmounted. On any failure the installed program is
// left as it was and the staging file is removed.
//
// The key lies in a folder of its own that no transfer from the stick
// writes (the configuration folders are installed from the stick, so a key
// among them could be replaced by whoever brings a stick).

#include <QByteArray>
#include <QString>

#include "platform/update_statement.h"

namespace platform::swupdate {

enum class Outcome {
    Updated,
    NoPendrive,        // no stick: nothing mounted, no command run
    NoKey,             // no valid public key installed on the unit
    MountFailed,
    NotPresent,        // no entry of the program's name on the stick
    NotPlainFile,      // a folder, a link or a device under that name
    TooLarge,
    Unreadable,
    Empty,
    NoSignature,       // no statement beside the file
    BadSignature,      // statement malformed, not signed with the key, or not of this file
    WrongEdition,      // the statement names another program or edition
    NotForThisMachine, // not an executable this board runs
    OlderVersion,      // older than the running version
    AlreadyInstalled,  // the running version, or the installed file itself
    InstallFailed,     // staging, sync, backup or rename failed
    StickBusy          // another operation holds the stick: nothing mounted
};
// The last outcome of the list above (the result texts are listed up to it).
constexpr Outcome kLastOutcome = Outcome::StickBusy;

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

// Called once when the program starts: removes a staging file <name>.new
// that a power cut left behind (logged), and notes which file the installed
// program is, so that the backup keeps the program that ran.
void startUp(const QString &name);

// Installs the successor of the running release `running` (its name is the
// program file's) from the stick (see above).
Outcome update(const Release &running);

} // namespace platform::swupdate
