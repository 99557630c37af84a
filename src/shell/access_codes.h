#pragma once
// The two access codes of the password pad and the maintenance lock.
//
// The first code opens the condition data and the maintenance menu, the
// second every other protected action. Neither is kept in the clear: the
// setting file platform::accessCodesDir() + "access_codes"
// (/home/qen/file/access/access_codes) holds, per code, a random salt, a
// PBKDF2-HMAC-SHA256 key derived from the digits and the iteration count,
// one record a line:
//
//     $^first^pbkdf2-sha256^<iterations>^<salt, base64>^<key, base64>^@
//
// The folder is the codes' own, like the update key's: no import from a
// stick writes it and no backup reads it, so a damaged or foreign file on a
// stick never locks the unit or brings another unit's codes. The folder is
// its owner's only (0700), and so is the file (0600).
//
// A code without a setting file has its documented default value. A record
// that is present but cannot be read refuses every entry for that code (it
// is never replaced by the default), and so does a setting file that
// exists but cannot be read (not a regular file, a link, too large), a
// codes' folder that is no folder (a file, a link of any kind), and a file
// an older program kept in the fault folder that is not moved yet. The
// maintainer changes a code with the tool ddu_access_codes
// (tools/access_codes), which writes this file.
//
// The maintenance lock (DDU_Maintenance_Password_lock, globals.h) lets the
// condition data, the maintenance menu and the reset of locked motor
// converters skip the pad for a while after a right code. The lock also
// remembers which code opened it: a first-code unlock lets only the
// first-code actions through, a second-code unlock all three.

#include <QByteArray>
#include <QString>

namespace access_codes {

enum class Code { None = 0, First = 1, Second = 2 };

// The code that opens a stage of the password pad; None for a number that
// is no stage.
Code codeForStage(int stage);

// "first" and "second": the record names in the file and in the tool.
QString codeName(Code code);
Code codeFromName(const QString &name);

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// The check runs when OK is pressed on the pad, on the GUI thread: 10000
// rounds take about 12 ms on a PC and a few hundred on the board's
// processor, which the pad's user does not notice. Each record carries its
// own count, so a later change applies to newly stored codes only.
constexpr int kIterations = 10000;
// Iteration counts a record may carry; others make the record unreadable.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 1000000;

// The stored form of one code.
struct StoredCode {
    QByteArray salt;
    QByteArray key;
    int iterations = 0;
    bool isValid() const;
};

// Derives the key of `digits` with `salt` and `iterations`.
StoredCode deriveCode(const QString &digits, const QByteArray &salt, int iterations = kIterations);
// The same with a fresh random salt.
StoredCode newStoredCode(const QString &digits, int iterations = kIterations);

// One line of the setting file, and its reading (false: not a valid record
// of any code).
QByteArray recordLine(Code code, const StoredCode &stored);
bool parseRecordLine(const QByteArray &line, Code *code, StoredCode *stored);

// The setting file's path.
QString settingFile();

// Start-up (and the tool, before it writes): makes the codes' own folder,
// gives it and the file their modes and removes a temporary file that a
// replacement of the file cut short left there; then, while the folder
// holds no setting file with both codes, moves into it the one that older
// programs kept in the fault folder, which every import replaced and every
// backup carried (logged). The move copies and syncs the file and both
// folders, and removes the old one only once the new one reads back with
// both codes, so a start cut short by a power cut at any point is finished
// by the next, and a new file that came out empty or damaged is written
// again from the old one. An old file without both codes is copied only
// where no setting file stands yet, and kept. Once the folder holds a
// setting file with both codes, a file of that name in the fault folder
// came with an import (or is a finished move's copy): it is removed
// (logged), never taken. False, with `error`, when the folder is no folder
// or could not be made, or the file could not be moved (the codes are then
// refused until it is, see storedCode).
bool moveOldSettingFile(QString *error = nullptr);

enum class Source { File, Default, Unreadable };

// The stored form of `code` as the setting file gives it now. `source`
// tells where it came from; for Unreadable the result is not valid.
StoredCode storedCode(Code code, Source *source = nullptr);

// True when `entered` is the current value of `code`. Reads the setting
// file on every call, so a code changed with the tool applies at once.
// Compares the derived keys in constant time. Nothing entered is logged.
bool matches(Code code, const QString &entered);

// A code the pad can type: 4 to 12 digits.
bool isAcceptableCode(const QString &digits, QString *why = nullptr);

// Stores `digits` as the new value of `code` (the maintainer tool): the
// file is replaced atomically, readable by its owner only, and the other
// code's record is kept as it was. Returns false and sets `error` on
// failure, leaving the file unchanged.
bool setCode(Code code, const QString &digits, QString *error = nullptr);

// ---- Maintenance lock ----
// Clears the lock and remembers that `by` opened it.
void unlockMaintenance(Code by);
// The code that opened the lock; None while it is locked.
Code maintenanceUnlockedBy();
// True when the lock is open for `stage` (condition data, maintenance, reset
// of locked motor converters): its opener then runs the action without the
// pad. Always false for other stages.
bool stageOpenWithoutPad(int stage);

// Tests only: forgets the code that opened the lock and the cached
// default records.
void resetAccessState();

} // namespace access_codes
