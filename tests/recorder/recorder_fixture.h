#pragma once
// A fresh device tree in a temporary folder for every test, with the shared
// state, the rings and the recorder's state back at their start values and
// the clock fixed.

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// 14/11/2023 22:13:20 UTC: a set clock.
constexpr qint64 kFixedNow = 1700000000;

class RecorderFixture {
public:
    void setUp()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        platform::setRootOverride(tmp->path());
        QVERIFY(QDir().mkpath(platform::faultDir()));
        QVERIFY(QDir().mkpath(platform::masterDir()));
        resetSharedState();
        resetSharedTables();
        resetRecorderState();
        resetProcessImage();
        platform::setFixedNow(QDateTime::fromSecsSinceEpoch(kFixedNow));
    }
    void tearDown()
    {
        platform::clearFixedNow();
        platform::setRootOverride(QString());
        tmp.reset();
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    static qint64 size(const QString &path) { return QFileInfo(path).exists() ? QFileInfo(path).size() : -1; }
    static QString human(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).toString("dd/MM/yyyy HH:mm:ss"); }

    std::unique_ptr<QTemporaryDir> tmp;
};
