// A fixture for check_thread_pools.cmake: work handed to Qt's pools.
#include <QThreadPool>
#include <QtConcurrent>

void handOut()
{
    QThreadPool::globalInstance()->start([] {});
    // QtConcurrent::run in a comment is only a name.
    QtConcurrent::run([] {});
}
