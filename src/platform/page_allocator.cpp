/*
 * Maps and unmaps private anonymous pages for PageAllocator, and turns a failed mapping into
 * std::bad_alloc.
 */
#include "platform/page_allocator.h"
#include "platform/log_areas.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>

namespace platform {

void *mapPages(std::size_t bytes)
{
    // mmap refuses a zero length, so an empty request maps one byte (a whole page); unmapPages
    // rounds zero up the same way so the lengths match.
    if (bytes == 0)
        bytes = 1;
    void *pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return pages;
}

void unmapPages(void *pages, std::size_t bytes)
{
    if (!pages)
        return;
    if (::munmap(pages, bytes == 0 ? 1 : bytes) != 0)
        qCWarning(logarea::system).noquote() << "Cannot give memory back:" << std::strerror(errno);
}

} // namespace platform
