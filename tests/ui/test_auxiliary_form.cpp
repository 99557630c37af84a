// The auxiliary form: its widgets as built, the list items the constructor
// adds, and the push button that closes it.
#include "ui/auxiliary_form.h"
#include "ui_form.h"

#include <QtTest>

// Builds a Form and checks its name, size, title and style sheet, plus the geometry and texts of
// its push button, label, tool box, tab widget, stacked widget and list widget, against fixed
// numbers. The widgets are reached through the Ui_Form pointer that form() returns. A second case
// shows the form, waits until it is exposed, clicks the push button and expects the form to be
// hidden. Each case builds its own Form after telling QtTest to expect the debug line "Page 2", so
// that line is neither printed nor allowed to go missing.
class AuxiliaryFormTest : public QObject {
    Q_OBJECT

private slots:
    void widgetsAndTexts()
    {
        // Registered before the Form exists, because the line is expected from the moment the form
        // is built; the quotes are how qDebug prints a QString.
        QTest::ignoreMessage(QtDebugMsg, "\"Page 2\"");
        Form form;
        Ui_Form *ui = form.form();
        QCOMPARE(form.objectName(), QStringLiteral("Form"));
        QCOMPARE(form.size(), QSize(1024, 500));
        QCOMPARE(form.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(form.styleSheet(), QStringLiteral("background-color: rgb(15, 1, 1);"));

        QCOMPARE(ui->pushButton->geometry(), QRect(680, 10, 211, 101));
        QCOMPARE(ui->pushButton->text(), QStringLiteral("PushButton"));
        QCOMPARE(ui->label->geometry(), QRect(400, 90, 111, 31));
        QCOMPARE(ui->label->text(), QStringLiteral("TextLabel"));

        QCOMPARE(ui->toolBox->geometry(), QRect(10, 40, 351, 181));
        QCOMPARE(ui->toolBox->count(), 3);
        QCOMPARE(ui->toolBox->itemText(0), QStringLiteral("Page 1"));
        QCOMPARE(ui->toolBox->itemText(1), QStringLiteral("Page 2"));
        QCOMPARE(ui->toolBox->itemText(2), QStringLiteral("Page"));
        // The third page, titled just "Page", is page_3 and is the current one.
        QCOMPARE(ui->toolBox->widget(2), ui->page_3);
        QCOMPARE(ui->toolBox->currentIndex(), 2);
        QCOMPARE(ui->toolBox->layout()->spacing(), 3);

        QCOMPARE(ui->tabWidget->geometry(), QRect(470, 180, 371, 231));
        QCOMPARE(ui->tabWidget->tabPosition(), QTabWidget::West);
        QCOMPARE(ui->tabWidget->iconSize(), QSize(20, 20));
        QCOMPARE(ui->tabWidget->currentIndex(), 0);
        const QStringList tabs{ui->tabWidget->tabText(0), ui->tabWidget->tabText(1), ui->tabWidget->tabText(2)};
        QCOMPARE(tabs, (QStringList{"Symptoms", "Cause", "Advice"}));
        QCOMPARE(ui->tabWidget->widget(1), ui->tab_3);

        QCOMPARE(ui->stackedWidget->geometry(), QRect(140, 250, 201, 161));
        QCOMPARE(ui->stackedWidget->count(), 2);
        QCOMPARE(ui->stackedWidget->currentWidget(), ui->page_1);
        QCOMPARE(ui->page_1->styleSheet(), QStringLiteral("background-color: rgb(35, 26, 26);"));

        QCOMPARE(ui->listWidget->geometry(), QRect(20, 260, 101, 101));
        QCOMPARE(ui->listWidget->styleSheet(),
                 QStringLiteral("background-color: rgb(255, 255, 255);\ncolor: rgb(202, 185, 185);"));
        QCOMPARE(ui->listWidget->count(), 3);
        // Three items; the last one reads "Page 3".
        QCOMPARE(ui->listWidget->item(2)->text(), QStringLiteral("Page 3"));
    }

    void pushButtonCloses()
    {
        QTest::ignoreMessage(QtDebugMsg, "\"Page 2\"");
        Form form;
        form.show();
        // The click is sent only once the window is exposed, so it reaches a mapped button.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.form()->pushButton, Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(AuxiliaryFormTest)
#include "test_auxiliary_form.moc"
