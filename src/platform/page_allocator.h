#pragma once
// An allocator for the few large arrays that a rare piece of work builds
// (a catalogue parsed anew): each allocation is its own mapping of pages,
// and freeing it hands the pages back to the system at once. The C
// library's heap would keep a freed block of megabytes for later use when
// it was carved from a worker thread's arena, so memory that a large file
// once took stayed with the program after a smaller one replaced it.
// Pages reserved and never written cost no memory. Only for arrays that are
// reserved once and large: every allocation is at least a page and a
// system call.

#include <cstddef>
#include <new>

namespace platform {

void *mapPages(std::size_t bytes);            // throws std::bad_alloc
void unmapPages(void *pages, std::size_t bytes);

template <typename T>
struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <typename U>
    PageAllocator(const PageAllocator<U> &) noexcept {}
    T *allocate(std::size_t n) { return static_cast<T *>(mapPages(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { unmapPages(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const PageAllocator<U> &) const noexcept { return true; }
    template <typename U>
    bool operator!=(const PageAllocator<U> &) const noexcept { return false; }
};

} // namespace platform
