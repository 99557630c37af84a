// Thread-sanitizer builds only: linked into every program and test.
//
// Qt starts a child process (QProcess::start) with clone(CLONE_VM |
// CLONE_VFORK): the child runs in the parent's memory, on the stack of the
// thread that started it, until it executes the command. The sanitizer's
// clone handling does not allow for shared memory: the steps it takes for a
// forked child (stop checking the calling thread, ignore that thread's
// locks, refuse every later thread start) land in the parent. The thread
// that ran a command then hands nothing over as far as the sanitizer can
// tell, and the next thread the program starts ends the whole process with
// "starting new threads after multi-threaded fork". Started as a plain fork
// instead (own copy of the memory, the parent going on at once), the child
// behaves the same for Qt: it reports a failed start through a pipe and
// takes the process id from the kernel, not from shared memory.

#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);

// The next definition of clone: the sanitizer's, which then calls the C
// library's.
CloneFunction nextClone()
{
    static const CloneFunction next = [] {
        auto found = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
        if (!found) {
            std::fprintf(stderr, "tsan_process_start: no clone after this program's\n");
            std::abort();
        }
        return found;
    }();
    return next;
}

} // namespace

extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    void *parentTid = va_arg(rest, void *);
    void *tls = va_arg(rest, void *);
    void *childTid = va_arg(rest, void *);
    va_end(rest);
    // A child process sharing the memory (never a thread: those come with
    // CLONE_THREAD, and pthread_create does not come through here).
    const bool sharedMemoryChild = (flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD);
    if (sharedMemoryChild)
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return nextClone()(fn, stack, flags, arg, parentTid, tls, childTid);
}
