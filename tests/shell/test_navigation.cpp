// The navigation object alone: which waiting keys start a pass, how the
// pass's keys are dropped, and the cursor move over a level's bounds.

#include "shell/navigation.h"

#include <QtTest>

#include <initializer_list>

class TestNavigation : public QObject {
    Q_OBJECT

private slots:
    void keyWaiting_data();
    void keyWaiting();
    void droppedAndClearedKeysNoLongerWait();
    void moveCursor_data();
    void moveCursor();
    void restingCursor_data();
    void restingCursor();
    void emptyBoundsGiveMin();
};

namespace {

using Keys = QList<KeypadKey>;

// Builds a navigation with each key posted in list order; a key listed twice is posted twice,
// which the "posted twice moves once" row relies on.
Navigation withKeys(const Keys &keys)
{
    Navigation nav;
    for (KeypadKey key : keys)
        nav.post(key);
    return nav;
}

} // namespace

// Registers the key list with Qt's meta-type system so a QTest data column can hold it.
Q_DECLARE_METATYPE(Keys)

void TestNavigation::keyWaiting_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<bool>("waiting");
    QTest::newRow("none") << Keys{} << false;
    // Brightness-up alone, even posted twice, leaves no key waiting; only another key posted with
    // it, such as Home, makes keyWaiting true.
    QTest::newRow("brightness-up alone waits for the next key") << Keys{KeypadKey::BrightnessUp} << false;
    QTest::newRow("brightness-up twice") << Keys{KeypadKey::BrightnessUp, KeypadKey::BrightnessUp} << false;
    QTest::newRow("brightness-up and home") << Keys{KeypadKey::BrightnessUp, KeypadKey::Home} << true;
    // Each remaining key posted alone counts as waiting; the row name carries the key's integer
    // value.
    for (KeypadKey key : {KeypadKey::Auto, KeypadKey::BrightnessDown, KeypadKey::Home, KeypadKey::Return,
                          KeypadKey::Up, KeypadKey::Down, KeypadKey::Enter})
        QTest::addRow("key %d", int(key)) << Keys{key} << true;
}

void TestNavigation::keyWaiting()
{
    QFETCH(Keys, keys);
    QFETCH(bool, waiting);
    QCOMPARE(withKeys(keys).keyWaiting(), waiting);
}

void TestNavigation::droppedAndClearedKeysNoLongerWait()
{
    // Drops remove only the named keys one at a time, while Rest_Key_Pressed below clears
    // everything still posted.
    Navigation nav = withKeys({KeypadKey::Enter, KeypadKey::Return, KeypadKey::Down});
    nav.drop(KeypadKey::Enter);
    nav.drop(KeypadKey::Return);
    QVERIFY(!nav.Key_Enter_Pressed());
    QVERIFY(!nav.Key_Retrun_Pressed());
    QVERIFY(nav.Key_Down_Pressed()); // only the dropped keys go
    QVERIFY(nav.keyWaiting());

    nav.post(KeypadKey::BrightnessUp);
    // Clears both the Down left over from the drops and the brightness-up posted after them.
    nav.Rest_Key_Pressed();
    QVERIFY(!nav.keyWaiting());
    QVERIFY(!nav.Key_BRUP_Pressed());
    QVERIFY(!nav.Key_Down_Pressed());
}

void TestNavigation::moveCursor_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("expected");
    // Bounds 2 .. 5 throughout.
    QTest::newRow("no arrow: inside stays") << Keys{KeypadKey::Enter} << 4 << 4;
    // With no arrow, a cursor outside 2..5 on either side comes in at min: 9 gives 2, and -3 gives
    // 2 too.
    QTest::newRow("no arrow: above comes in at min") << Keys{KeypadKey::Enter} << 9 << 2;
    QTest::newRow("no arrow: below comes in at min") << Keys{} << -3 << 2;
    QTest::newRow("down") << Keys{KeypadKey::Down} << 3 << 4;
    // Down from max 5 wraps to min 2; Up from min 2 wraps to max 5.
    QTest::newRow("down wraps past max") << Keys{KeypadKey::Down} << 5 << 2;
    QTest::newRow("down from below comes in at min") << Keys{KeypadKey::Down} << 0 << 2;
    QTest::newRow("down from above comes in at min") << Keys{KeypadKey::Down} << 8 << 2;
    QTest::newRow("up") << Keys{KeypadKey::Up} << 4 << 3;
    QTest::newRow("up wraps below min") << Keys{KeypadKey::Up} << 2 << 5;
    // Outside the bounds, Up always enters at max and Down at min, whichever side the cursor lies
    // on.
    QTest::newRow("up from below comes in at max") << Keys{KeypadKey::Up} << 0 << 5;
    QTest::newRow("up from above comes in at max") << Keys{KeypadKey::Up} << 8 << 5;
    // With both arrows posted, Down is applied: 3 goes to 4, not 2.
    QTest::newRow("down wins over up") << Keys{KeypadKey::Up, KeypadKey::Down} << 3 << 4;
    QTest::newRow("a key posted twice moves once") << Keys{KeypadKey::Down, KeypadKey::Down} << 3 << 4;
}

void TestNavigation::moveCursor()
{
    QFETCH(Keys, keys);
    QFETCH(int, cursor);
    QFETCH(int, expected);
    Navigation nav = withKeys(keys);
    QCOMPARE(nav.moveCursor(cursor, 2, 5), expected);
    // After any move, the ring recorded by lastRing lies inside the bounds and holds the same
    // cursor that moveCursor returned.
    QVERIFY(nav.lastRing().inside());
    QCOMPARE(nav.lastRing().cursor, expected);
}

void TestNavigation::restingCursor_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("expected");
    // Bounds 1 .. 12, resting position 0 (the password pad's).
    QTest::newRow("at rest, no arrow: stays at rest") << Keys{KeypadKey::Enter} << 0 << 0;
    QTest::newRow("from rest, down: first") << Keys{KeypadKey::Down} << 0 << 1;
    QTest::newRow("from rest, up: last") << Keys{KeypadKey::Up} << 0 << 12;
    QTest::newRow("elsewhere outside, no arrow: first") << Keys{} << 20 << 1;
    QTest::newRow("inside, no arrow: stays") << Keys{} << 7 << 7;
}

void TestNavigation::restingCursor()
{
    QFETCH(Keys, keys);
    QFETCH(int, cursor);
    QFETCH(int, expected);
    Navigation nav = withKeys(keys);
    // Arguments are the cursor, the resting value 0, then the bounds 1 and 12.
    QCOMPARE(nav.moveCursorFromRest(cursor, 0, 1, 12), expected);
    QVERIFY(nav.lastRing().inside());
}

void TestNavigation::emptyBoundsGiveMin()
{
    Navigation nav = withKeys({KeypadKey::Down});
    // Bounds 0 .. -1 hold no position: the result is min 0 even with Down posted, and lastRing
    // reports itself outside.
    QCOMPARE(nav.moveCursor(5, 0, -1), 0);
    QVERIFY(!nav.lastRing().inside());
}

// Runs the test slots without creating an application object.
QTEST_APPLESS_MAIN(TestNavigation)
#include "test_navigation.moc"
