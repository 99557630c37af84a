// Thread-sanitizer builds only: a program the sanitizer ends on purpose.
// A child forked while a second thread runs starts a thread of its own,
// which the sanitizer does not follow: it ends the child with the exit
// status it was given (0 in cmake/tsan-test.sh). The test run must still
// fail (see tests/sanitizer/CMakeLists.txt).
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

int main()
{
    std::atomic<bool> release{false};
    std::thread running([&release] {
        while (!release.load())
            std::this_thread::yield();
    });
    const pid_t child = fork();
    if (child == 0) {
        std::thread([] {}).join();
        std::puts("child went on");
        return 0;
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    release = true;
    running.join();
    return waited ? 0 : 1;
}
