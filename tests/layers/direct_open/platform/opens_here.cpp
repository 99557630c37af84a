// The platform layer opens files: nothing here is reported.
#include <QFile>
#include <fcntl.h>

int openHere(const char *path)
{
    QFile file(QString::fromUtf8(path));
    return ::open(path, O_RDONLY | O_NOFOLLOW);
}
