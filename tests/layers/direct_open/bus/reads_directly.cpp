// A bus step that opens its files itself.
#include <QFile>
#include <atomic>
#include <fcntl.h>

std::atomic<int> counter{0};

int readsDirectly(const QString &path)
{
    QFile file(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW);
    // QFile kept(path) in a comment is no open.
    const int tty = ::open("/dev/ttyO3", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd + tty + counter.load(std::memory_order_relaxed);
}
