#pragma once
// The start of a benchmark that runs the whole display: the offscreen
// platform unless another is set, the application, and the display's file
// tree relocated into a temporary directory as a sample tree for cab 1.

#include "platform/paths.h"
#include "sample_tree.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

class BenchSampleApp {
public:
    BenchSampleApp(int &argc, char **argv) : app_(withPlatform(argc), argv)
    {
        platform::setRootOverride(dir_.path());
        QString error;
        ready_ = sampletree::makeSampleTree(dir_.path(), &error, 1);
        if (!ready_)
            std::fprintf(stderr, "%s\n", qPrintable(error));
    }

    bool ready() const { return ready_; }

private:
    // The platform must be chosen before the application is built.
    static int &withPlatform(int &argc)
    {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }

    QApplication app_;
    QTemporaryDir dir_;
    bool ready_ = false;
};
