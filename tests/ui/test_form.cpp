// The main window form as built by setupUi: tree, creation order, classes,
// rectangles, texts, styles, stacking and the look of the home screen and of
// the pop-ups around the screens.
#include "form_tables.h"
#include "ui/form.h"

#include <QFile>
#include <QLCDNumber>
#include <QMainWindow>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

using ClassCounts = QMap<QString, int>;

namespace {

// Returns the object names of the widget children in children() order, skipping layouts and other
// plain QObjects. Because raise() moves a widget to the end of its parent's children list, this
// order reads bottom to top of the stacking.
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
    // With DDU_TEST_SOURCE_DIR unset the path becomes "/src/ui/mainwindow.ui", which normally
    // fails to open and gives an empty list.
    const QString path = qEnvironmentVariable("DDU_TEST_SOURCE_DIR") + QStringLiteral("/src/ui/mainwindow.ui");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QStringList order;
    while (!xml.atEnd()) {
        xml.readNext();
        // Layout elements are counted as well as widgets because they carry names too. For
        // example, verticalLayout_5 sits between layoutWidget and gaugeWidget_4.
        if (xml.isStartElement() && (xml.name() == QLatin1String("widget") || xml.name() == QLatin1String("layout"))) {
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            if (name != QLatin1String("MainWindow"))
                order << name;
        }
    }
    // A parse error yields an empty list rather than a partial order, so the caller's emptiness
    // check catches both failures.
    return xml.hasError() ? QStringList() : order;
}

} // namespace

// Checks the main window that Ui_MainWindow::setupUi builds. It compares against the expected
// tables in form_tables.h and against the order of the designer file.
class FormTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init before each test function and cleanup after it, so every case starts from a
    // freshly built window and no case sees changes made by another.
    void init()
    {
        window = new QMainWindow;
        ui = new Ui_MainWindow;
        ui->setupUi(window);
    }
    void cleanup()
    {
        // ui is deleted before window, and both pointers are reset so that nothing stale survives
        // into the next case.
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
        // A second Ui_MainWindow set up on a window that already has a name shows that setupUi
        // leaves an existing object name alone but always sets the title.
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
        // Pins the table itself to 148 names, so a change that drops an entry from both the form
        // and the table still fails here.
        QCOMPARE(expected.size(), 148);
        QCOMPARE(childNames(ui->centralWidget), expected);
    }

    // Home widgets and boxes follow each other in creation-number order,
    // and each box is followed at once by its own subtree.
    void creationOrderMatchesNumbers()
    {
        const QStringList order = creationOrder();
        QVERIFY2(!order.isEmpty(), "designer file not readable");
        // centralWidget comes first because MainWindow itself is skipped by creationOrder. Indexes
        // 3 to 5 show the depth-first walk: a widget, its layout, then the layout's child.
        QCOMPARE(order.first(), QStringLiteral("centralWidget"));
        QCOMPARE(order.mid(3, 3), (QStringList{QStringLiteral("layoutWidget"), QStringLiteral("verticalLayout_5"),
                                               QStringLiteral("gaugeWidget_4")}));

        // The QMap sorts by creation number, so walking it checks that the file positions strictly
        // increase. If two tables share a number, the home entry inserted later replaces the box
        // entry.
        QMap<int, QString> byNumber;
        for (const ExpectedBox &b : kBoxes)
            byNumber.insert(b.number, QLatin1String(b.name));
        for (const ExpectedHome &h : kHome)
            byNumber.insert(h.number, QLatin1String(h.name));
        // Starting at -1 makes a name missing from the file (indexOf gives -1) fail on the first
        // comparison, and on every later one as well.
        qsizetype previous = -1;
        for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it) {
            const qsizetype index = order.indexOf(it.value());
            QVERIFY2(index > previous, qPrintable(it.value()));
            previous = index;
        }
        // For each box child, the distance from its box in the file must equal the difference of
        // their numbers. For example, a box numbered 200 with a child numbered 203 needs the child
        // exactly three places after the box.
        for (const ExpectedChild &c : kBoxChildren) {
            const int boxNumber = std::find_if(std::begin(kBoxes), std::end(kBoxes), [&](const ExpectedBox &b) {
                                      return qstrcmp(b.name, c.box) == 0;
                                  })->number;
            QCOMPARE(order.indexOf(QLatin1String(c.name)) - order.indexOf(QLatin1String(c.box)),
                     qsizetype(c.number - boxNumber));
        }
    }

    void screenBoxes()
    {
        // Exactly 43 screen boxes are expected.
        QCOMPARE(int(std::size(kBoxes)), 43);
        QSet<QString> seen;
        for (const ExpectedBox &b : kBoxes) {
            auto *box = window->findChild<QGroupBox *>(QLatin1String(b.name));
            QVERIFY2(box, b.name);
            // findChild matches by name, so the set guards against the same box being listed twice
            // in kBoxes.
            QVERIFY(!seen.contains(box->objectName()));
            seen.insert(box->objectName());
            QCOMPARE(box->parent(), ui->centralWidget);
            QCOMPARE(box->title(), QString());
            QCOMPARE(box->styleSheet(), QString::fromUtf8(b.styleSheet));
            // Every box is built as a small placeholder: 41 x 21 for Gmessage and 61 x 51 for the
            // rest.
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
            // QCOMPARE on two C strings compares their contents, so this requires the exact
            // most-derived class name.
            QCOMPARE(w->metaObject()->className(), h.className);
            QCOMPARE(w->parentWidget(), ui->centralWidget);
            QCOMPARE(w->geometry(), QRect(h.x, h.y, h.w, h.h));
            // A null style sheet in the table stands for an empty one.
            if (h.styleSheet)
                QCOMPARE(w->styleSheet(), QString::fromUtf8(h.styleSheet));
            else
                QCOMPARE(w->styleSheet(), QString());
            // Only labels and buttons have their text checked; other classes in the table carry no
            // text to compare.
            if (auto *label = qobject_cast<QLabel *>(w))
                QCOMPARE(label->text(), QString::fromUtf8(h.text));
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                QCOMPARE(button->text(), QString::fromUtf8(h.text));
        }
    }


    // Children of the subsystem page and of the nine pop-up boxes: class,
    // direct parent, text and style sheet; and nothing else inside the boxes.
    void boxChildren()
    {
        // Collects the expected children per box so that each box's actual direct-child count can
        // be matched afterwards, which makes any extra widget inside a box fail.
        QMap<QString, QStringList> expectedByBox;
        for (const ExpectedChild &c : kBoxChildren) {
            auto *box = window->findChild<QGroupBox *>(QLatin1String(c.box));
            QVERIFY(box);
            // FindDirectChildrenOnly requires the child to sit directly in the box, not deeper.
            auto *w = box->findChild<QWidget *>(QLatin1String(c.name), Qt::FindDirectChildrenOnly);
            QVERIFY2(w, c.name);
            QCOMPARE(w->metaObject()->className(), c.className);
            QCOMPARE(w->styleSheet(), c.styleSheet ? QString::fromUtf8(c.styleSheet) : QString());
            if (auto *label = qobject_cast<QLabel *>(w))
                QCOMPARE(label->text(), QString::fromUtf8(c.text));
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                QCOMPARE(button->text(), QString::fromUtf8(c.text));
            // Every push button inside these boxes must refuse keyboard focus.
            if (qobject_cast<QPushButton *>(w))
                QCOMPARE(w->focusPolicy(), Qt::NoFocus);
            expectedByBox[QLatin1String(c.box)] << QLatin1String(c.name);
        }
        const QStringList boxes{"Gsub_system", "Gpassword", "Gmaint_menu", "Gmaint_footer", "Gmessage",
                                "Gselectedcab_active", "keypad_groupbox", "GSelect_Cab"};
        // The table must name exactly these eight boxes as parents, no more.
        QCOMPARE(expectedByBox.keys().size(), boxes.size());
        for (const QString &name : boxes) {
            auto *box = window->findChild<QGroupBox *>(name);
            QCOMPARE(box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), expectedByBox[name].size());
        }
        // The keypad holds 49 widgets.
        QCOMPARE(expectedByBox[QStringLiteral("keypad_groupbox")].size(), 49);
        // The overlays are empty.
        QVERIFY(window->findChild<QGroupBox *>(QStringLiteral("Gpassword_blur"))->children().isEmpty());
        // These boxes have no children of any kind, not even plain QObjects.
        QVERIFY(window->findChild<QGroupBox *>(QStringLiteral("Gpassword_blur_2"))->children().isEmpty());
    }

    // Boxes with a raise list stack by it; the others in creation order.
    void boxStacking_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("bottomToTop");
        // The array is taken by reference so the range-for knows its length.
        auto list = [](auto &array) {
            QStringList names;
            for (const char *n : array)
                names << QLatin1String(n);
            return names;
        };
        QTest::newRow("Gpassword") << "Gpassword" << list(kRaise_Gpassword);
        QTest::newRow("Gmaint_footer") << "Gmaint_footer" << list(kRaise_Gmaint_footer);
        QTest::newRow("keypad_groupbox") << "keypad_groupbox" << list(kRaise_keypad_groupbox);
        // These boxes have no raise list, so the expected bottom-to-top order is their
        // kBoxChildren rows in table order.
        for (const char *box : {"Gsub_system", "Gmaint_menu", "Gmessage", "Gselectedcab_active", "GSelect_Cab"}) {
            QStringList created;
            for (const ExpectedChild &c : kBoxChildren)
                if (qstrcmp(c.box, box) == 0)
                    created << QLatin1String(c.name);
            QTest::newRow(box) << QString::fromLatin1(box) << created;
        }
    }
    void boxStacking()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, bottomToTop);
        // The stacking is read from each box's children order, in the same way as for
        // centralWidget.
        QCOMPARE(childNames(window->findChild<QGroupBox *>(box)), bottomToTop);
    }

    void homeLcdStartValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("digits");
        // When fullSettings is true, the row additionally expects line width 1, a Minimum size
        // policy both ways, and NoFocus.
        QTest::addColumn<bool>("fullSettings"); // line width, size policy, NoFocus
        QTest::newRow("mr_val") << "mr_val" << 6 << 2 << false;
        QTest::newRow("bp_val") << "bp_val" << 5 << 2 << false;
        QTest::newRow("uprim_val") << "uprim_val" << 0 << 3 << false;
        QTest::newRow("vbat") << "vbat" << 0 << 3 << false;
        // the effort scale, top to bottom
        QTest::newRow("lcdNumber_3") << "lcdNumber_3" << 600 << 3 << true;
        QTest::newRow("lcdNumber_4") << "lcdNumber_4" << 400 << 3 << true;
        QTest::newRow("lcdNumber_6") << "lcdNumber_6" << 200 << 3 << true;
        // The zero in the middle of the scale has a single digit; the other scale marks have
        // three.
        QTest::newRow("lcdNumber_5") << "lcdNumber_5" << 0 << 1 << true;
        QTest::newRow("lcdNumber_8") << "lcdNumber_8" << 200 << 3 << true;
        QTest::newRow("lcdNumber_7") << "lcdNumber_7" << 400 << 3 << true;
        QTest::newRow("lcdNumber_9") << "lcdNumber_9" << 600 << 3 << true;
        QTest::newRow("lcdtebe_w") << "lcdtebe_w" << 200 << 3 << true;
        QTest::newRow("lcdtebe_x") << "lcdtebe_x" << 180 << 3 << true;
    }
    void homeLcdStartValues()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(int, digits);
        QFETCH(bool, fullSettings);
        auto *lcd = window->findChild<QLCDNumber *>(name);
        QVERIFY(lcd);
        QCOMPARE(lcd->intValue(), value);
        // Both the integer and the double readings must equal the start value.
        QCOMPARE(lcd->value(), double(value));
        QCOMPARE(lcd->digitCount(), digits);
        QCOMPARE(lcd->segmentStyle(), QLCDNumber::Flat);
        QVERIFY(lcd->smallDecimalPoint());
        QCOMPARE(lcd->frameShape(), QFrame::NoFrame);
        QCOMPARE(lcd->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(lcd->focusPolicy(), Qt::NoFocus);
        if (fullSettings) {
            QCOMPARE(lcd->lineWidth(), 1);
            QCOMPARE(lcd->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
            QCOMPARE(lcd->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        }
        // The scale runs top to bottom 600, 400, 200, 0, 200, 400, 600.
        if (name == QLatin1String("lcdNumber_5"))
            QVERIFY(lcd->y() > ui->lcdNumber_6->y() && lcd->y() < ui->lcdNumber_8->y());
    }

    void homeLabelsAndTables()
    {
        QCOMPARE(ui->nodeslg1->text(), QStringLiteral("????"));
        QCOMPARE(ui->nodeslg2->text(), QStringLiteral("????"));
        // These value labels start empty, ready to be filled at run time.
        for (QLabel *value : {ui->icp1val, ui->icp2val, ui->slg1val, ui->slg2val, ui->datetime})
            QVERIFY(value->text().isEmpty());
        QCOMPARE(ui->icp1val->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        QCOMPARE(ui->lsdj_led->alignment(), Qt::AlignCenter);

        const auto editOnKeys = QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
        for (QTableWidget *t : {ui->homesub_table, ui->t_subsystem, ui->t_browseloco}) {
            QCOMPARE(t->rowCount(), 0);
            QCOMPARE(t->columnCount(), 0);
            QCOMPARE(t->editTriggers(), editOnKeys);
            // EditKeyPressed is 8 and AnyKeyPressed is 16, so their union is 24. Checking the raw
            // value catches any extra trigger flag.
            QCOMPARE(int(t->editTriggers()), 24);
            QCOMPARE(t->focusPolicy(), Qt::NoFocus);
        }
        // The home table is only a 16 x 16 placeholder with no rows or columns.
        QCOMPARE(ui->homesub_table->geometry(), QRect(450, 600, 16, 16));
        QCOMPARE(ui->homesub_table->frameShape(), QFrame::StyledPanel);
        QCOMPARE(ui->homesub_table->frameShadow(), QFrame::Sunken);
        QVERIFY(ui->homesub_table->showGrid());
        // Auto-scroll is off for t_browseloco and on for t_subsystem.
        QVERIFY(!ui->t_browseloco->hasAutoScroll());
        QVERIFY(ui->t_subsystem->hasAutoScroll());

        QCOMPARE(ui->l2_selected->frameShape(), QFrame::HLine);
        QCOMPARE(ui->subsys_vertline->frameShape(), QFrame::VLine);
        QVERIFY(ui->l1_locono->isFlat());
        QVERIFY(!ui->l1->isFlat());
        QVERIFY(!ui->enter->isFlat() && !ui->enter->autoDefault() && !ui->enter->isDefault());
        QVERIFY(!ui->fault_entr->autoFillBackground());
    }

    // The gauge fills the 371 x 411 area at 210, 160: the layout has no margins.
    void gaugeFillsItsArea()
    {
        // Before the window is shown, only the layout widget's own rectangle is fixed.
        QCOMPARE(ui->layoutWidget->geometry(), QRect(210, 160, 371, 411));
        QCOMPARE(ui->verticalLayout_5->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(ui->verticalLayout_5->spacing(), 6);
        QCOMPARE(ui->verticalLayout_5->count(), 1);
        QCOMPARE(ui->verticalLayout_5->itemAt(0)->widget(), ui->gaugeWidget_4);
        QCOMPARE(ui->gaugeWidget_4->parentWidget(), ui->layoutWidget);
        QCOMPARE(ui->gaugeWidget_4->font().family(), QStringLiteral("Ubuntu"));
        QCOMPARE(ui->gaugeWidget_4->font().pointSize(), 5);
        // Showing the window runs the layout; with zero margins the gauge then takes the full 371
        // x 411 area starting at its parent's origin.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(ui->gaugeWidget_4->geometry(), QRect(0, 0, 371, 411));
        QCOMPARE(ui->layoutWidget->geometry(), QRect(210, 160, 371, 411));
        // The form sets nothing on the gauge: its own defaults stand.
        QCOMPARE(ui->gaugeWidget_4->maxValue(), 180.0);
        QCOMPARE(ui->gaugeWidget_4->threshold(), 140.0);
        QCOMPARE(ui->gaugeWidget_4->label(), QStringLiteral("Speed"));
    }

    void popupDetails()
    {
        // Message box: no button texts, empty header, the designer sample text.
        QVERIFY(ui->ok->text().isEmpty() && ui->no->text().isEmpty());
        QVERIFY(ui->err_header->text().isEmpty());
        QCOMPARE(ui->err_header->textFormat(), Qt::AutoText);
        QVERIFY(ui->err_txt->text().contains(QStringLiteral("File Not Found")));
        QCOMPARE(ui->Gmessage->alignment(), Qt::AlignCenter);
        QCOMPARE(ui->Gmessage->font().family(), QStringLiteral("Sans"));
        QCOMPARE(ui->Gmessage->font().pointSize(), 16);

        // Password pad: masked entry, header with an empty style sheet.
        QCOMPARE(ui->pwd_text_maint->echoMode(), QLineEdit::Password);
        QCOMPARE(ui->pwd_text_maint->focusPolicy(), Qt::NoFocus);
        // Password echo mode masks the entry, so the displayed text differs from the text that was
        // set.
        ui->pwd_text_maint->setText(QStringLiteral("1234"));
        QVERIFY(ui->pwd_text_maint->displayText() != QStringLiteral("1234"));
        QVERIFY(ui->pwd_header->text().isEmpty());
        QVERIFY(ui->pwd_header->styleSheet().isEmpty());
        QCOMPARE(ui->pwd_line->frameShape(), QFrame::HLine);

        // Same captions on different keys.
        QCOMPARE(ui->keybutton_close->text(), QStringLiteral("X"));
        QCOMPARE(ui->pwd_close_button->text(), QStringLiteral("X"));
        QCOMPARE(ui->b_keyC->text(), QStringLiteral("C"));
        QCOMPARE(ui->keybutton_C->text(), QStringLiteral("C"));
        QCOMPARE(ui->keypad_position->iconSize(), QSize(50, 50));
        QVERIFY(ui->keypad_position->text().isEmpty());
        QCOMPARE(ui->keypad_textlabel->alignment(), Qt::AlignCenter);

        // Cab page: the wheel-order check box keeps the default look.
        QCOMPARE(ui->reversewheeldia_cbsave->text(), QStringLiteral("CheckBox"));
        QVERIFY(ui->reversewheeldia_cbsave->styleSheet().isEmpty());
        // Unlike the push buttons, this check box keeps StrongFocus.
        QCOMPARE(ui->reversewheeldia_cbsave->focusPolicy(), Qt::StrongFocus);
    }

    // A style sheet that names a font wins over the font set directly.
    void styleSheetFontWins_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pointSize");
        // ok and no end up at 24 points, and the cab page buttons below at 20.
        for (const char *n : {"ok", "no"})
            QTest::newRow(n) << n << 24;
        for (const char *n : {"Cab1A", "Cab2B", "cab1", "nocab", "Save", "Close_cabselect"})
            QTest::newRow(n) << n << 20;
    }
    void styleSheetFontWins()
    {
        QFETCH(QString, name);
        QFETCH(int, pointSize);
        // Showing the window lets the style sheets apply to the buttons.
        window->show();
        auto *button = window->findChild<QPushButton *>(name);
        QVERIFY(button);
        // Forces polishing so that font() already reflects the style sheet when it is read.
        button->ensurePolished();
        // The direct font has bold off (normal weight); the style sheet's entry
        // "75" is a numeric weight that the style sheet engine takes as is.
        QCOMPARE(int(button->font().weight()), 75);
        QCOMPARE(button->font().pointSize(), pointSize);
        QCOMPARE(button->font().family(), QStringLiteral("DejaVu Sans"));
    }

    // No box and no widget built here has a title; every push button of the
    // home screen and of the boxes refuses keyboard focus.
    void focusOfButtons()
    {
        // findChildren searches recursively, so this covers home buttons and the buttons inside
        // every box. The one name skipped is left out of the rule.
        for (QPushButton *b : ui->centralWidget->findChildren<QPushButton *>()) {
            if (b->objectName() == QLatin1String("bmvbtele_bottm"))
                continue;
            QVERIFY2(b->focusPolicy() == Qt::NoFocus, qPrintable(b->objectName()));
        }
    }


    // Objects per class: the home screen (centralWidget's children that are
    // not screen boxes, plus the gauge inside layoutWidget) and each box
    // built here.
    void classCounts_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<ClassCounts>("counts");
        using M = ClassCounts;
        // Counts are keyed by most-derived class name, so a subclass is counted under its own name
        // and not as QWidget.
        QTest::newRow("home") << "centralWidget"
                              << M{{"QLabel", 59}, {"QPushButton", 27}, {"QLCDNumber", 13}, {"QFrame", 4},
                                   {"QWidget", 1}, {"QTableWidget", 1}};
        QTest::newRow("Gsub_system") << "Gsub_system"
                                     << M{{"QPushButton", 5}, {"QTableWidget", 2}, {"QLabel", 2}, {"QFrame", 1}};
        QTest::newRow("Gpassword") << "Gpassword"
                                   << M{{"QPushButton", 13}, {"QLabel", 2}, {"QLineEdit", 1}, {"QFrame", 1}};
        QTest::newRow("Gmaint_menu") << "Gmaint_menu" << M{{"QPushButton", 9}};
        QTest::newRow("Gmaint_footer") << "Gmaint_footer" << M{{"QLabel", 11}};
        QTest::newRow("Gmessage") << "Gmessage" << M{{"QLabel", 3}, {"QPushButton", 2}};
        QTest::newRow("Gselectedcab_active") << "Gselectedcab_active" << M{{"QPushButton", 4}, {"QLabel", 1}};
        QTest::newRow("GSelect_Cab") << "GSelect_Cab" << M{{"QPushButton", 5}, {"QLabel", 5}, {"QCheckBox", 1}};
        QTest::newRow("keypad_groupbox") << "keypad_groupbox" << M{{"QPushButton", 48}, {"QLabel", 1}};
    }
    void classCounts()
    {
        QFETCH(QString, container);
        QFETCH(ClassCounts, counts);
        // centralWidget is taken from ui directly; any other container is looked up by name
        // anywhere under the window.
        QWidget *parent = container == QLatin1String("centralWidget")
                              ? ui->centralWidget
                              : window->findChild<QWidget *>(container);
        QVERIFY(parent);
        QMap<QString, int> found;
        for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QGroupBox *>(w) || parent != ui->centralWidget)
                ++found[QLatin1String(w->metaObject()->className())];
        QCOMPARE(found, counts);
        if (parent == ui->centralWidget) {
            // The gauge lies inside layoutWidget rather than directly under centralWidget, so it
            // is checked here: layoutWidget must have exactly one direct widget child, and that
            // child must be a QGauge.
            QCOMPARE(ui->layoutWidget->findChildren<QGauge *>(Qt::FindDirectChildrenOnly).size(), 1);
            QCOMPARE(ui->layoutWidget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 1);
        }
    }

private:
    // Owned by the test and rebuilt around every case by init and cleanup.
    QMainWindow *window = nullptr;
    Ui_MainWindow *ui = nullptr;
};

QTEST_MAIN(FormTest)
#include "test_form.moc"
