#include "platform/program_header.h"
#include "platform/log_areas.h"

#include <QDebug>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// The fields compared lie in the first 20 bytes, at the same offsets in
// 32- and 64-bit headers; a whole 32-bit header is asked for.
constexpr int kHeaderBytes = sizeof(Elf32_Ehdr);
constexpr int kTypeOffset = EI_NIDENT;
constexpr int kMachineOffset = EI_NIDENT + 2;
static_assert(offsetof(Elf32_Ehdr, e_type) == kTypeOffset && offsetof(Elf64_Ehdr, e_type) == kTypeOffset);
static_assert(offsetof(Elf32_Ehdr, e_machine) == kMachineOffset
              && offsetof(Elf64_Ehdr, e_machine) == kMachineOffset);

// The running program's first bytes; empty when they cannot be read.
QByteArray readOwnHeader()
{
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qCWarning(logarea::system).noquote() << "Cannot open the running program:" << std::strerror(errno);
        return {};
    }
    QByteArray header(kHeaderBytes, '\0');
    qsizetype got = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(fd, header.data() + got, size_t(header.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got != header.size()) {
        qCWarning(logarea::system).noquote() << "Cannot read the running program's header";
        return {};
    }
    return header;
}

const QByteArray &ownHeader()
{
    static const QByteArray header = readOwnHeader();
    return header;
}

// The 16-bit field at `offset`; the byte orders of both headers were
// compared equal, and the running program's is the machine's own.
quint16 field16(const QByteArray &header, int offset)
{
    quint16 value = 0;
    std::memcpy(&value, header.constData() + offset, sizeof value);
    return value;
}

bool isExecutableHeader(const QByteArray &header)
{
    if (header.size() < kHeaderBytes || std::memcmp(header.constData(), ELFMAG, SELFMAG) != 0
        || header[EI_VERSION] != EV_CURRENT)
        return false;
    const quint16 type = field16(header, kTypeOffset);
    return type == ET_EXEC || type == ET_DYN;
}

} // namespace

bool runsOnThisMachine(const QByteArray &program)
{
    const QByteArray &own = ownHeader();
    if (!isExecutableHeader(own) || !isExecutableHeader(program))
        return false;
    return program[EI_CLASS] == own[EI_CLASS] && program[EI_DATA] == own[EI_DATA]
        && field16(program, kMachineOffset) == field16(own, kMachineOffset);
}

} // namespace platform
