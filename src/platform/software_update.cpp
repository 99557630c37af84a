// Replacing the unit's program file with a signed one from the stick (see
// software_update.h).

#include "platform/software_update.h"

#include "platform/paths.h"
#include "platform/pendrive.h"

#include <QDebug>
#include <QFile>

#include <sodium.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::swupdate {

static_assert(kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES && kSecretKeyBytes == crypto_sign_SECRETKEYBYTES
              && kSignatureBytes == crypto_sign_BYTES);

namespace {

std::atomic<qint64> sizeLimit{kDefaultProgramSizeLimit};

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

bool syncDescriptor(int fd)
{
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, next, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        next += n;
        left -= n;
    }
    return true;
}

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

// True when the staged file, read back from the disk, carries `signature`.
bool stagedCopyVerifies(int fd, qint64 size, const QByteArray &signature, const QByteArray &publicKey)
{
    if (size == 0)
        return verifySignature(QByteArray(), signature, publicKey);
    // Mapped rather than read into a second buffer: the program can be
    // large and the first copy is still held.
    void *mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    const bool ok = verifySignature(QByteArray::fromRawData(static_cast<const char *>(mapped), qsizetype(size)),
                                    signature, publicKey);
    ::munmap(mapped, size_t(size));
    return ok;
}

bool installFailed(const QString &staging, const QString &why)
{
    qWarning().noquote() << "Software update not installed:" << why;
    if (!removeIfPresent(staging))
        qWarning().noquote() << "Cannot remove the staging file" << staging << lastError();
    return false;
}

// Writes the verified program beside the installed one and renames it over
// it; the installed program changes only at the rename.
bool install(const QString &name, const QByteArray &program, const QByteArray &signature,
             const QByteArray &publicKey)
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
    if (const int advice = ::posix_fadvise(out.get(), 0, 0, POSIX_FADV_DONTNEED); advice != 0)
        qDebug().noquote() << "Staged copy read back from the cache:" << std::strerror(advice);
    if (!stagedCopyVerifies(out.get(), written.st_size, signature, publicKey))
        return installFailed(staging, QStringLiteral("the staged copy does not verify"));
    if (::fchmod(out.get(), 0755) != 0 || !syncDescriptor(out.get()) || !out.close())
        return installFailed(staging, QStringLiteral("cannot finish %1: %2").arg(staging, lastError()));

    // The old program stays as the backup (a second name for the same file,
    // so nothing is copied and the program's own name is never empty).
    if (!removeIfPresent(backup))
        return installFailed(staging, QStringLiteral("cannot clear %1: %2").arg(backup, lastError()));
    struct stat current {};
    if (::lstat(nativePath(target).constData(), &current) == 0) {
        if (::link(nativePath(target).constData(), nativePath(backup).constData()) != 0)
            return installFailed(staging, QStringLiteral("cannot keep %1 as %2: %3").arg(target, backup, lastError()));
    } else if (errno != ENOENT) {
        return installFailed(staging, QStringLiteral("cannot look at %1: %2").arg(target, lastError()));
    }
    if (::rename(nativePath(staging).constData(), nativePath(target).constData()) != 0)
        return installFailed(staging, QStringLiteral("cannot rename %1: %2").arg(staging, lastError()));
    if (!syncFolderOf(target))
        qWarning().noquote() << "Cannot sync the program's folder:" << lastError();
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
    // No link is followed, and a FIFO placed under the name cannot block
    // the open.
    Descriptor in(::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) {
        if (errno == ENOENT)
            return Read::Missing;
        return errno == ELOOP ? Read::NotPlainFile : Read::Unreadable;
    }
    struct stat entry {};
    if (::fstat(in.get(), &entry) != 0)
        return Read::Unreadable;
    if (!S_ISREG(entry.st_mode))
        return Read::NotPlainFile;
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

bool verifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes || sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
}

Outcome update(const QString &name)
{
    if (!pendrive::Check_pendrive())
        return Outcome::NoPendrive;
    QByteArray publicKey;
    if (readPlainFile(updateKeyFile(), kPublicKeyBytes, &publicKey) != Read::Ok
        || publicKey.size() != kPublicKeyBytes) {
        qWarning().noquote() << "Software update refused: no update key in" << updateKeyFile();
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
        qWarning().noquote() << "Software update refused:" << source << "is larger than" << programSizeLimit()
                             << "bytes";
        return Outcome::TooLarge;
    case Read::Unreadable:
        return Outcome::Unreadable;
    }

    QByteArray signature;
    const Read signatureRead = readPlainFile(signatureFileOf(source), kSignatureBytes, &signature);
    if (signatureRead == Read::Missing)
        return Outcome::NoSignature;
    if (signatureRead != Read::Ok || !verifySignature(program, signature, publicKey)) {
        qWarning().noquote() << "Software update refused: the signature of" << source << "does not verify";
        return Outcome::BadSignature;
    }

    if (!install(name, program, signature, publicKey))
        return Outcome::InstallFailed;
    qInfo().noquote() << "Software updated:" << installedProgram(name) << "from the pendrive; the old program is"
                      << backupFile(name);
    return Outcome::Updated;
}

} // namespace platform::swupdate
