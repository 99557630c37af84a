// Replacing the unit's program file with a signed one from the stick (see
// software_update.h).

#include "platform/software_update.h"

#include "platform/durable_file.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/pendrive.h"
#include "platform/program_header.h"
#include "platform/regular_file.h"

#include <QDebug>
#include <QFile>

#include <sodium.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::swupdate {

static_assert(kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES && kSecretKeyBytes == crypto_sign_SECRETKEYBYTES
              && kSignatureBytes == crypto_sign_BYTES);

namespace {

std::atomic<qint64> sizeLimit{kDefaultProgramSizeLimit};

// Which file the installed program was when the unit started: the program
// that runs, the one a backup must keep.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity &other) const { return device == other.device && inode == other.inode; }
};
std::mutex startedMutex;
std::optional<FileIdentity> startedProgram;

FileIdentity identityOf(const struct stat &entry) { return {entry.st_dev, entry.st_ino}; }

bool isStartedProgram(const struct stat &entry)
{
    const std::lock_guard<std::mutex> lock(startedMutex);
    return startedProgram && *startedProgram == identityOf(entry);
}

QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Closes a descriptor when it goes out of scope (unless released).
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close succeeded (a write error
    // can surface only here).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Syncs the folder holding `path`, so that a rename in it survives a power cut.
bool syncFolderOf(const QString &path)
{
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    Descriptor dir(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() && syncDescriptor(dir.get());
}

// Removes `path` when it is there; false when something stays.
bool removeIfPresent(const QString &path)
{
    return ::unlink(nativePath(path).constData()) == 0 || errno == ENOENT;
}

// True when the staged file, read back from the disk, is the stated program.
bool stagedCopyMatches(int fd, qint64 size, const Statement &statement)
{
    if (size == 0)
        return matches(statement, nullptr, 0);
    // Mapped rather than read into a second buffer: the program can be
    // large and the first copy is still held.
    void *mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    const bool ok = matches(statement, static_cast<const char *>(mapped), size);
    ::munmap(mapped, size_t(size));
    return ok;
}

bool installFailed(const QString &staging, const QString &why)
{
    qCWarning(logarea::transfer).noquote() << "Software update not installed:" << why;
    if (!removeIfPresent(staging))
        qCWarning(logarea::transfer).noquote() << "Cannot remove the staging file" << staging << lastError();
    return false;
}

// Writes the verified program beside the installed one and renames it over
// it; the installed program changes only at the rename.
bool install(const QString &name, const QByteArray &program, const Statement &statement)
{
    const QString target = installedProgram(name);
    const QString staging = stagingFile(name);
    const QString backup = backupFile(name);

    // A leftover of an earlier attempt goes first; the staging file is
    // then created anew, never opened through a link planted in its place.
    if (!removeIfPresent(staging))
        return installFailed(staging, QStringLiteral("cannot clear %1: %2").arg(staging, lastError()));
    Descriptor out(::open(nativePath(staging).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
        return installFailed(staging, QStringLiteral("cannot create %1: %2").arg(staging, lastError()));
    if (!writeAll(out.get(), program) || !syncDescriptor(out.get()))
        return installFailed(staging, QStringLiteral("cannot write %1: %2").arg(staging, lastError()));
    struct stat written {};
    if (::fstat(out.get(), &written) != 0 || written.st_size != program.size())
        return installFailed(staging, QStringLiteral("%1 does not hold the whole program").arg(staging));
    // Drop the cached pages where the kernel allows it, so the check below
    // reads what reached the storage rather than what was handed to it.
    dropCachedPages(out.get());
    if (!stagedCopyMatches(out.get(), written.st_size, statement))
        return installFailed(staging, QStringLiteral("the staged copy is not the signed program"));
    if (::fchmod(out.get(), 0755) != 0 || !syncDescriptor(out.get()) || !out.close())
        return installFailed(staging, QStringLiteral("cannot finish %1: %2").arg(staging, lastError()));

    // The program the unit started with becomes the backup (a second name
    // for the same file, so nothing is copied and the program's own name is
    // never empty). A program installed since, which never ran, does not
    // push it out.
    struct stat current {};
    if (::lstat(nativePath(target).constData(), &current) == 0) {
        struct stat kept {};
        const bool noBackup = ::lstat(nativePath(backup).constData(), &kept) != 0 && errno == ENOENT;
        if (isStartedProgram(current) || noBackup) {
            if (!removeIfPresent(backup))
                return installFailed(staging, QStringLiteral("cannot clear %1: %2").arg(backup, lastError()));
            if (::link(nativePath(target).constData(), nativePath(backup).constData()) != 0)
                return installFailed(staging,
                                     QStringLiteral("cannot keep %1 as %2: %3").arg(target, backup, lastError()));
        } else {
            qCInfo(logarea::transfer).noquote() << "Software update: the program installed since the start never ran;" << backup
                                                << "keeps the one that did";
        }
    } else if (errno != ENOENT) {
        return installFailed(staging, QStringLiteral("cannot look at %1: %2").arg(target, lastError()));
    }
    if (::rename(nativePath(staging).constData(), nativePath(target).constData()) != 0)
        return installFailed(staging, QStringLiteral("cannot rename %1: %2").arg(staging, lastError()));
    if (!syncFolderOf(target))
        qCWarning(logarea::transfer).noquote() << "Cannot sync the program's folder:" << lastError();
    return true;
}

} // namespace

qint64 programSizeLimit() { return sizeLimit.load(); }

void setProgramSizeLimit(qint64 bytes) { sizeLimit = bytes > 0 ? bytes : kDefaultProgramSizeLimit; }

QString updateKeyFile() { return fileDir() + QStringLiteral("keys/update_key.pub"); }
QString installedProgram(const QString &name) { return qenHome() + name; }
QString stagingFile(const QString &name) { return qenHome() + name + QStringLiteral(".new"); }
QString backupFile(const QString &name) { return qenHome() + name + QStringLiteral(".old"); }
QString signatureFileOf(const QString &path) { return path + QStringLiteral(".sig"); }

bool Check_update(const QString &name)
{
    struct stat entry {};
    return ::lstat(nativePath(pendriveDir() + name).constData(), &entry) == 0 && S_ISREG(entry.st_mode);
}

Read readPlainFile(const QString &path, qint64 limit, QByteArray *content)
{
    content->clear();
    // The one opening (regular_file.h): no link is followed, and a FIFO
    // placed under the name cannot block the open.
    int fd = -1;
    struct stat entry {};
    switch (openRegularDescriptor(path, O_RDONLY, &fd, &entry)) {
    case OpenedFile::Opened: break;
    case OpenedFile::Missing: return Read::Missing;
    case OpenedFile::Refused: return Read::NotPlainFile;
    case OpenedFile::Failed: return Read::Unreadable;
    }
    Descriptor in(fd);
    if (entry.st_size > limit)
        return Read::TooLarge;
    // One byte more than the size read tells a file that grew meanwhile.
    QByteArray data(qsizetype(entry.st_size) + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(in.get(), data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Read::Unreadable;
        if (n == 0)
            break;
        got += n;
    }
    if (got != entry.st_size)
        return got > limit ? Read::TooLarge : Read::Unreadable;
    data.truncate(qsizetype(got));
    *content = data;
    return Read::Ok;
}

void startUp(const QString &name)
{
    const QString staging = stagingFile(name);
    if (::unlink(nativePath(staging).constData()) == 0)
        qCWarning(logarea::transfer).noquote() << "Removed" << staging << "left by a software update that did not finish";
    else if (errno != ENOENT)
        qCWarning(logarea::transfer).noquote() << "Cannot remove the unfinished software update" << staging << lastError();

    struct stat entry {};
    const bool installed = ::lstat(nativePath(installedProgram(name)).constData(), &entry) == 0;
    const std::lock_guard<std::mutex> lock(startedMutex);
    startedProgram = installed ? std::optional<FileIdentity>(identityOf(entry)) : std::nullopt;
}

namespace {

// True when the installed program holds exactly `program`.
bool isInstalled(const QString &name, const QByteArray &program)
{
    struct stat entry {};
    if (::lstat(nativePath(installedProgram(name)).constData(), &entry) != 0 || !S_ISREG(entry.st_mode)
        || entry.st_size != program.size())
        return false;
    QByteArray installed;
    return readPlainFile(installedProgram(name), programSizeLimit(), &installed) == Read::Ok
        && installed == program;
}

// The release of the installed program when it is not the program the unit
// started with: an update installed since, which runs after the restart.
// Nothing when the installed program is the running one, or when its
// release mark cannot be read (then the running release alone counts).
std::optional<Release> pendingRelease(const Release &running)
{
    const QString path = installedProgram(running.name);
    struct stat entry {};
    if (::lstat(nativePath(path).constData(), &entry) != 0 || !S_ISREG(entry.st_mode) || isStartedProgram(entry))
        return std::nullopt;
    QByteArray program;
    const std::optional<Release> marked = readPlainFile(path, programSizeLimit(), &program) == Read::Ok
        ? markedRelease(program)
        : std::nullopt;
    if (!marked || marked->name != running.name || marked->edition != running.edition
        || !versionNumber(marked->version)) {
        qCWarning(logarea::transfer).noquote() << "Software update: the release of" << path
                                               << "(installed since the start) cannot be read; compared with the running one only";
        return std::nullopt;
    }
    return marked;
}

// The checks of the program against its statement, the running release
// and an update installed but not yet run, once the statement is known to
// be signed with the key.
Outcome checkRelease(const Release &running, const QByteArray &program, const Statement &statement,
                     const QString &source)
{
    if (!matches(statement, program.constData(), program.size())) {
        qCWarning(logarea::transfer).noquote() << "Software update refused:" << source << "is not the file its statement signs";
        return Outcome::BadSignature;
    }
    if (statement.release.name != running.name || statement.release.edition != running.edition) {
        qCWarning(logarea::transfer).noquote() << "Software update refused:" << source << "is" << statement.release.name << "of the"
                                               << statement.release.edition << "edition, this unit runs" << running.name << "of the"
                                               << running.edition << "edition";
        return Outcome::WrongEdition;
    }
    if (!runsOnThisMachine(program)) {
        qCWarning(logarea::transfer).noquote() << "Software update refused:" << source << "is not a program for this board";
        return Outcome::NotForThisMachine;
    }
    const VersionNumber offered = *versionNumber(statement.release.version);
    const VersionNumber own = versionNumber(running.version).value_or(VersionNumber{});
    if (offered < own) {
        qCWarning(logarea::transfer).noquote() << "Software update refused: version" << statement.release.version
                                               << "is older than the running" << running.version;
        return Outcome::OlderVersion;
    }
    // An update installed since the start is not rolled back before it ran.
    const std::optional<Release> pending = pendingRelease(running);
    const std::optional<VersionNumber> pendingNumber =
        pending ? versionNumber(pending->version) : std::optional<VersionNumber>();
    if (pendingNumber && offered < *pendingNumber) {
        qCWarning(logarea::transfer).noquote() << "Software update refused: version" << statement.release.version
                                               << "is older than the installed" << pending->version << "that runs after the restart";
        return Outcome::OlderVersion;
    }
    if (offered == own || (pendingNumber && offered == *pendingNumber) || isInstalled(running.name, program)) {
        qCInfo(logarea::transfer).noquote() << "Software update: version" << statement.release.version << "is already installed";
        return Outcome::AlreadyInstalled;
    }
    return Outcome::Updated;
}

} // namespace

Outcome update(const Release &running)
{
    const QString &name = running.name;
    if (!pendrive::Check_pendrive())
        return Outcome::NoPendrive;
    QByteArray publicKey;
    if (readPlainFile(updateKeyFile(), kPublicKeyBytes, &publicKey) != Read::Ok
        || publicKey.size() != kPublicKeyBytes) {
        qCWarning(logarea::transfer).noquote() << "Software update refused: no update key in" << updateKeyFile();
        return Outcome::NoKey;
    }

    pendrive::Mount mount(pendrive::Mount::Access::ReadOnly);
    if (mount.busy())
        return Outcome::StickBusy;
    if (!mount.ok())
        return Outcome::MountFailed;

    const QString source = pendriveDir() + name;
    if (!Check_update(name)) {
        struct stat entry {};
        return ::lstat(nativePath(source).constData(), &entry) == 0 ? Outcome::NotPlainFile : Outcome::NotPresent;
    }
    QByteArray program;
    switch (readPlainFile(source, programSizeLimit(), &program)) {
    case Read::Ok:
        break;
    case Read::Missing:
        return Outcome::NotPresent;
    case Read::NotPlainFile:
        return Outcome::NotPlainFile;
    case Read::TooLarge:
        qCWarning(logarea::transfer).noquote() << "Software update refused:" << source << "is larger than" << programSizeLimit()
                                               << "bytes";
        return Outcome::TooLarge;
    case Read::Unreadable:
        return Outcome::Unreadable;
    }
    if (program.isEmpty())
        return Outcome::Empty;

    QByteArray statementFile;
    const Read statementRead = readPlainFile(signatureFileOf(source), kStatementLimit, &statementFile);
    if (statementRead == Read::Missing)
        return Outcome::NoSignature;
    Statement statement;
    if (statementRead != Read::Ok
        || readStatementFile(statementFile, publicKey, &statement) != StatementRead::Ok) {
        qCWarning(logarea::transfer).noquote() << "Software update refused: the statement" << signatureFileOf(source)
                                               << "is not one signed with the update key";
        return Outcome::BadSignature;
    }
    if (const Outcome checked = checkRelease(running, program, statement, source); checked != Outcome::Updated)
        return checked;

    if (!install(name, program, statement))
        return Outcome::InstallFailed;
    qCInfo(logarea::transfer).noquote() << "Software updated:" << installedProgram(name) << "version" << statement.release.version
                                        << "from the pendrive; the program that ran is kept as" << backupFile(name);
    return Outcome::Updated;
}

} // namespace platform::swupdate
