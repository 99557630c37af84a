// The main window form as built by setupUi: tree, creation order, classes,
// rectangles, texts, styles, stacking and the look of the home screen and of
// the pop-ups around the screens.
#include "form_tables.h"
#include "ui/form.h"

#include <QFile>
#include <QMainWindow>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

QStringList childNames(const QObject *parent)
{
    QStringList names;
    for (const QObject *c : parent->children())
        if (c->isWidgetType())
            names << c->objectName();
    return names;
}

// Object names of the designer file in creation order (depth first), with
// centralWidget as number 1: the order uic creates and declares them in.
QStringList creationOrder()
{
    const QString path = qEnvironmentVariable("DDU_TEST_SOURCE_DIR") + QStringLiteral("/src/ui/mainwindow.ui");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QStringList order;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && (xml.name() == QLatin1String("widget") || xml.name() == QLatin1String("layout"))) {
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            if (name != QLatin1String("MainWindow"))
                order << name;
        }
    }
    return xml.hasError() ? QStringList() : order;
}

} // namespace

class FormTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        window = new QMainWindow;
        ui = new Ui_MainWindow;
        ui->setupUi(window);
    }
    void cleanup()
    {
        delete ui;
        delete window;
        ui = nullptr;
        window = nullptr;
    }

    void windowNameAndTitle()
    {
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window->windowTitle(), QStringLiteral("MainWindow"));
        QCOMPARE(window->size(), QSize(1024, 768));
        QCOMPARE(window->centralWidget(), ui->centralWidget);

        // A window that already has a name keeps it; the title is the form's.
        QMainWindow named;
        named.setObjectName(QStringLiteral("Display"));
        Ui_MainWindow form;
        form.setupUi(&named);
        QCOMPARE(named.objectName(), QStringLiteral("Display"));
        QCOMPARE(named.windowTitle(), QStringLiteral("MainWindow"));
    }

    // The children of centralWidget stack exactly as the raise list orders
    // them: home widgets and screen boxes, bottom to top.
    void centralStackingOrder()
    {
        QStringList expected;
        for (const char *name : kCentralRaiseList)
            expected << QLatin1String(name);
        QCOMPARE(expected.size(), 148);
        QCOMPARE(childNames(ui->centralWidget), expected);
    }

    // Home widgets and boxes follow each other in creation-number order,
    // and each box is followed at once by its own subtree.
    void creationOrderMatchesNumbers()
    {
        const QStringList order = creationOrder();
        QVERIFY2(!order.isEmpty(), "designer file not readable");
        QCOMPARE(order.first(), QStringLiteral("centralWidget"));
        QCOMPARE(order.mid(3, 3), (QStringList{QStringLiteral("layoutWidget"), QStringLiteral("verticalLayout_5"),
                                               QStringLiteral("gaugeWidget_4")}));

        QMap<int, QString> byNumber;
        for (const ExpectedBox &b : kBoxes)
            byNumber.insert(b.number, QLatin1String(b.name));
        for (const ExpectedHome &h : kHome)
            byNumber.insert(h.number, QLatin1String(h.name));
        qsizetype previous = -1;
        for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it) {
            const qsizetype index = order.indexOf(it.value());
            QVERIFY2(index > previous, qPrintable(it.value()));
            previous = index;
        }
    }

    void screenBoxes()
    {
        QCOMPARE(int(std::size(kBoxes)), 43);
        QSet<QString> seen;
        for (const ExpectedBox &b : kBoxes) {
            auto *box = window->findChild<QGroupBox *>(QLatin1String(b.name));
            QVERIFY2(box, b.name);
            QVERIFY(!seen.contains(box->objectName()));
            seen.insert(box->objectName());
            QCOMPARE(box->parent(), ui->centralWidget);
            QCOMPARE(box->title(), QString());
            QCOMPARE(box->styleSheet(), QString::fromUtf8(b.styleSheet));
            const QSize placeholder = box->objectName() == QLatin1String("Gmessage") ? QSize(41, 21) : QSize(61, 51);
            QCOMPARE(box->size(), placeholder);
            QVERIFY2(!box->isHidden(), "setupUi hides no box");
        }
    }

    void homeScreenWidgets()
    {
        QCOMPARE(int(std::size(kHome)), 105);
        for (const ExpectedHome &h : kHome) {
            auto *w = window->findChild<QWidget *>(QLatin1String(h.name));
            QVERIFY2(w, h.name);
            QCOMPARE(w->metaObject()->className(), h.className);
            QCOMPARE(w->parentWidget(), ui->centralWidget);
            QCOMPARE(w->geometry(), QRect(h.x, h.y, h.w, h.h));
            if (h.styleSheet)
                QCOMPARE(w->styleSheet(), QString::fromUtf8(h.styleSheet));
            else
                QCOMPARE(w->styleSheet(), QString());
            if (auto *label = qobject_cast<QLabel *>(w))
                QCOMPARE(label->text(), QString::fromUtf8(h.text));
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                QCOMPARE(button->text(), QString::fromUtf8(h.text));
        }
    }

private:
    QMainWindow *window = nullptr;
    Ui_MainWindow *ui = nullptr;
};

QTEST_MAIN(FormTest)
#include "test_form.moc"
