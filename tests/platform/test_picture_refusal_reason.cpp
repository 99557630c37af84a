// The reason an import gives for a picture it refuses names what is wrong
// with the file: a sound PNG, a regular file, that merely cannot be opened
// at the moment (no descriptor left to the process) is no "regular file"
// problem of the file.

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "support/picture_bytes.h"

#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

class PictureRefusalReasonTest : public QObject {
    Q_OBJECT

private slots:
    void aRegularFileNotOpenedNowIsNoOtherKindOfFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("err.png"));
        const QByteArray bytes = testsupport::png(16, 16);
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit());
        QCOMPARE(platform::pictureRefusal(path), QString());

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer's runtime needs descriptors of its own to check the
        // program's calls: with none left, it reports its own failure.
        QSKIP("no descriptor can be taken from the program alone under a sanitizer");
#endif
        // No descriptor left: the open fails with EMFILE.
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        QList<int> held;
        rlimit low = saved;
        low.rlim_cur = 64;
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
        for (int fd; (fd = ::dup(0)) >= 0;)
            held << fd;
        const QString refusal = platform::pictureRefusal(path);
        for (int fd : held)
            ::close(fd);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
        qInfo("refusal with no descriptor left: \"%s\"", qPrintable(refusal));
        QVERIFY2(refusal != QStringLiteral("not a regular file"),
                 "a regular file that could not be opened is named no regular file");
    }
};

QTEST_MAIN(PictureRefusalReasonTest)
#include "test_picture_refusal_reason.moc"
