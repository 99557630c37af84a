#pragma once
// One started window for all rows of a table test: building and tearing
// down a window costs far more than a row's own checks. The fixture is made
// for the first row of a test function and handed out again for each later
// row of the same function, after the test's own restore step has brought
// it back to how it stood when new (typically a WidgetSnapshot and the
// values the rows change); another test function gets a fresh fixture.
// The test class calls leaveOtherFunctions() from its init() slot, so that
// no kept window outlives its function into one that makes its own,
// release() from cleanupTestCase(), and stops the worker threads from its
// cleanup() (stopWorkerThreads): the test library frees the rows of a
// function once its last row is done, and a worker thread of the kept window
// that logs meanwhile (the row's name heads each line) would read freed
// memory.

#include <QByteArray>
#include <QtTest>

#include <memory>

template <typename Fixture>
class RowWindow {
public:
    // The fixture for the current row: `make()` builds and prepares a new
    // one (returns a std::unique_ptr<Fixture>), `restore(fixture)` readies a
    // kept one for another row.
    template <typename Make, typename Restore>
    Fixture &row(Make make, Restore restore)
    {
        const QByteArray function = QTest::currentTestFunction();
        if (fixture_ && function == function_) {
            restore(*fixture_);
            return *fixture_;
        }
        fixture_.reset(); // the old window and tree go before the new ones come
        fixture_ = make();
        function_ = function;
        return *fixture_;
    }

    // Ends the kept fixture unless it belongs to the function about to run.
    void leaveOtherFunctions()
    {
        if (function_ != QTest::currentTestFunction())
            release();
    }

    void release()
    {
        fixture_.reset();
        function_.clear();
    }

private:
    std::unique_ptr<Fixture> fixture_;
    QByteArray function_;
};
