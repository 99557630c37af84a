// MainWindow's slots named on_<object>_<signal> are bound to the form's
// widgets by name when the form is built.
#include "shell/mainwindow.h"
#include "shell/row_window.h"
#include "shell/thread_objects.h"
#include "ui/form.h"

#include <QMetaMethod>
#include <QRegularExpression>
#include <QtTest>

namespace {

// True when `sender`'s `signal` reaches `receiver`'s `slot` (both in
// SIGNAL()/SLOT() form). Disconnecting tells whether the connection existed;
// it is made again at once.
bool isBound(QObject *sender, const QByteArray &signal, QObject *receiver, const QByteArray &slot)
{
    const QByteArray sig = QByteArray::number(QSIGNAL_CODE) + signal;
    const QByteArray sl = QByteArray::number(QSLOT_CODE) + slot;
    if (!QObject::disconnect(sender, sig.constData(), receiver, sl.constData()))
        return false;
    QObject::connect(sender, sig.constData(), receiver, sl.constData());
    return true;
}

} // namespace

class FormSlotsTest : public QObject {
    Q_OBJECT

    // One window for all rows of a table: the rows only look at its
    // connections (isBound leaves each as it found it).
    RowWindow<MainWindow> rows_;

private slots:
    void init() { rows_.leaveOtherFunctions(); }
    // The test library frees a function's rows once its last row is done;
    // a worker thread of a window that logs meanwhile would read a freed
    // row name, so the workers stop after every row.
    void cleanup() { stopWorkerThreads(); }
    // Each window starts the worker threads; none may outlive the test.
    void cleanupTestCase()
    {
        rows_.release();
        QVERIFY(stopWorkerThreads());
    }

    // Every on_ slot of the window that names a widget of the form and one
    // of its signals is bound to it. (A few slots begin with "on_" but name
    // no widget; those are bound to nothing, by design.)
    void everyMatchingSlotIsBound()
    {
        MainWindow window;
        const QMetaObject *mo = window.metaObject();
        int bound = 0;
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            const QByteArray sig = m.methodSignature();
            if (m.methodType() != QMetaMethod::Slot || !sig.startsWith("on_"))
                continue;
            const QByteArray name = m.name();
            const qsizetype split = name.lastIndexOf('_');
            if (split <= 3)
                continue;
            const QString object = QString::fromLatin1(name.mid(3, split - 3));
            const QByteArray signal = name.mid(split + 1) + sig.mid(name.size());
            QObject *sender = window.findChild<QObject *>(object);
            if (!sender || sender->metaObject()->indexOfSignal(signal.constData()) < 0)
                continue;
            QVERIFY2(isBound(sender, signal, &window, sig), sig.constData());
            ++bound;
        }
        QVERIFY(bound >= 71);
    }

    void bindingsOfTheHomeScreenAndPopups_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QByteArray>("signal");
        const QByteArray clicked("clicked()"), pressed("pressed()"), released("released()"),
            cell("cellClicked(int,int)");
        for (const char *o : {"home", "process", "diagnosis", "maintenance", "info_button", "fault_button",
                              "fault_entr", "l1_cabval", "l1_locono", "l1_iso", "l2_cabval", "l2_locono", "l2_iso",
                              "subsys_top", "subsys_bottom", "subsys_back", "system", "vcu", "mvbfreshness",
                              "mvbvariables", "mvbtelegram", "ddulogging", "ddudisplay", "close",
                              "exporteventrecord", "pwd_close_button", "ok", "no", "Cab1A", "Cab1B", "Cab2A",
                              "Cab2B", "cab1", "cab2", "nocab", "Save", "Close_cabselect", "keypad_position"})
            QTest::newRow(o) << o << clicked;
        for (const char *o : {"uparr", "downarr", "clear", "enter", "l1", "l2", "l3", "l4", "subsys_up", "subsys_down"})
            for (const QByteArray &s : {clicked, pressed, released})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(o, s))) << o << s;
        for (const char *o : {"homesub_table", "t_subsystem", "t_browseloco"})
            QTest::newRow(o) << o << cell;
    }
    void bindingsOfTheHomeScreenAndPopups()
    {
        QFETCH(QString, object);
        QFETCH(QByteArray, signal);
        MainWindow &window = rows_.row([] { return std::make_unique<MainWindow>(); }, [](MainWindow &) {});
        QObject *sender = window.findChild<QObject *>(object);
        QVERIFY(sender);
        const QByteArray slot = "on_" + object.toLatin1() + '_' + signal;
        QVERIFY(isBound(sender, signal, &window, slot));
    }

    // The pad keys, the keyboard keys and the wheel-order check box are
    // connected by the shell itself (if at all): the window has no slot that
    // the form would bind to them by name.
    void keysAreNotBoundByName()
    {
        MainWindow window;
        Ui_MainWindow *ui = window.form();
        QList<QObject *> unbound{ui->reversewheeldia_cbsave};
        for (QAbstractButton *b : ui->Gpassword->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(QLatin1String("b_key")))
                unbound << b;
        for (QAbstractButton *b : ui->keypad_groupbox->findChildren<QAbstractButton *>())
            if (b != ui->keypad_position)
                unbound << b;
        QCOMPARE(unbound.size(), 1 + 12 + 47);
        const QMetaObject *mo = window.metaObject();
        for (QObject *o : unbound) {
            const QByteArray prefix = "on_" + o->objectName().toLatin1() + '_';
            for (int i = 0; i < mo->methodCount(); ++i) {
                const QByteArray sig = mo->method(i).methodSignature();
                QVERIFY2(!sig.startsWith(prefix), sig.constData());
            }
        }
        // keypad_position, by contrast, is bound.
        QVERIFY(isBound(ui->keypad_position, "clicked()", &window, "on_keypad_position_clicked()"));
    }
};

QTEST_MAIN(FormSlotsTest)
#include "test_form_slots.moc"
