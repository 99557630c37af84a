// The whole main window form, and the widgets of the process information,
// diagnosis, maintenance and RIOM screens in it, checked on the real window
// built offscreen: object totals and creation order, the translation step,
// slots bound by name, geometry, and the details the screens' code relies on.

#include "platform/paths.h"
#include "shell/mainwindow.h"
#include "ui/form.h"
#include "ui/formimages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Every object the form made, in the order of the members of Ui_MainWindow,
// which is the creation order. The form class holds nothing but one pointer
// per object, so its members can be walked as an array of pointers.
QList<QObject *> formMembers(const Ui_MainWindow &ui)
{
    constexpr int count = int(sizeof(Ui_MainWindow) / sizeof(void *));
    auto *entries = reinterpret_cast<QObject *const *>(&ui);
    QList<QObject *> out;
    for (int i = 0; i < count; ++i)
        out << entries[i];
    return out;
}

// Objects of the form found by walking the tree under centralWidget (the
// toolkit's own helpers inside tables, scroll bars and the gauge are not
// form objects: they are unnamed or named "qt_...").
void collectTree(QObject *o, QList<QObject *> &out)
{
    const QString name = o->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return;
    out << o;
    for (QObject *c : o->children())
        collectTree(c, out);
}

QWidget *byName(QWidget *root, const char *name)
{
    return root->findChild<QWidget *>(QLatin1String(name));
}

template <typename T>
T *as(QWidget *root, const char *name)
{
    auto *w = root->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning("no %s named %s", T::staticMetaObject.className(), name);
    return w;
}

// The boxes of the four screen families, for the checks that hold over all
// their widgets.
const char *const kScreenBoxes[] = {
    "Gproinfo_menu", "Gsimulation", "Gmotorconv", "Gsoftware", "Gcondition", "Gdatetime",
    "Gnode", "Genergy", "Ginching", "Gmotor", "Gcondition_edit", "GEnergy_details",
    "GEnergy_consumed", "GEnergy_regenerated",
    "Gdiagnostics", "Gdiag_details", "Gdiag_db", "Gfault", "Gfaultdriveradvice", "Ginfo",
    "GExporteventrecord",
    "GMVBFreshness", "Gmaint_mvbvariables", "Gmaint_mvbvarsel", "GMVBTelegram",
    "Gmaint_ddudisp", "Gmaint_ddulogin", "Gtelegram", "Gfilter_selection", "Gfile_transfer",
    "Gmaint_vcumenu", "Gmaint_riom_info", "Gmaint_riom_io",
};

QStringList childNames(QWidget *box)
{
    QStringList names;
    for (QObject *c : box->children())
        if (c->isWidgetType())
            names << c->objectName();
    return names;
}

// Records every text the translation step passes through.
class RecordingTranslator : public QTranslator {
public:
    QStringList contexts;
    QStringList sources;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(n)
        auto *self = const_cast<RecordingTranslator *>(this);
        self->contexts << QString::fromUtf8(context);
        self->sources << QString::fromUtf8(sourceText);
        if (disambiguation)
            self->contexts.last() += QStringLiteral("|disambiguation");
        return QString();
    }
};

// A window with a handful of slots named after the form's widgets: the
// form binds them itself at the end of setupUi.
class SlotProbe : public QMainWindow {
    Q_OBJECT
public:
    Ui_MainWindow ui;
    QStringList calls;
    SlotProbe() { ui.setupUi(this); }

private slots:
    void on_riom2binfo_clicked() { calls << QStringLiteral("riom2binfo"); }
    void on_diag_up_pressed() { calls << QStringLiteral("diag_up pressed"); }
    void on_diag_up_released() { calls << QStringLiteral("diag_up released"); }
    void on_fcheck19_clicked() { calls << QStringLiteral("fcheck19"); }
    void on_bmvbtele_bottm_clicked() { calls << QStringLiteral("bmvbtele_bottm"); }
    void on_on_button_clicked() { calls << QStringLiteral("on_button"); }
    void on_t_edit_cellClicked(int row, int column)
    {
        calls << QStringLiteral("t_edit %1,%2").arg(row).arg(column);
    }
    void on_t_mvbvar_itemClicked(QTableWidgetItem *item)
    {
        calls << QStringLiteral("t_mvbvar item ") + item->text();
    }
};

} // namespace

class TestFormScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void formHasAllObjectsOfEachClass();
    void creationOrderFollowsTheTree();
    void translationStepSetsEveryText();
    void slotsAreBoundByName();
    void formBindsAClickToItsSlot();
    void everyWidgetLiesInsideItsParent();
    void formWideLook();

    void screenBoxesShowNoTitleAndStartEmpty();
    void focusStaysWithTheBezelKeys();
    void raiseListsGiveTheStackingOrder();
    void processInformationWidgets();
    void diagnosisWidgets();
    void maintenanceWidgets();
    void riomWidgets();
    void checkedBoxDrawsTheImageFolderTick();

private:
    QTemporaryDir m_root;
    // The form as setupUi and the picture step leave it, before any
    // screen's code has touched it.
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui_MainWindow> m_ui;
    QWidget *m_central = nullptr;
};

void TestFormScreens::initTestCase()
{
    QVERIFY(m_root.isValid());
    platform::setRootOverride(m_root.path());
    QVERIFY(QDir().mkpath(platform::imgDir()));
    // A tick of plain red, so that a drawn indicator can be told apart.
    QImage tick(25, 25, QImage::Format_ARGB32);
    tick.fill(QColor(255, 0, 0));
    QVERIFY(tick.save(platform::imgDir() + QStringLiteral("tick.png")));

    m_window = std::make_unique<QMainWindow>();
    m_ui = std::make_unique<Ui_MainWindow>();
    // Built as the window builds it, in the form's widget style.
    setupMainForm(*m_ui, *m_window);
    applyFormImages(*m_ui);
    m_central = m_ui->centralWidget;
    QVERIFY(m_central);
}

void TestFormScreens::cleanupTestCase()
{
    m_ui.reset();
    m_window.reset();
    platform::setRootOverride(QString());
}

void TestFormScreens::formHasAllObjectsOfEachClass()
{
    QCOMPARE(int(sizeof(Ui_MainWindow) / sizeof(void *)), 812);

    QList<QObject *> tree;
    collectTree(m_central, tree);
    QCOMPARE(tree.size(), 812);

    // The members are exactly the objects of the tree.
    const QList<QObject *> members = formMembers(*m_ui);
    QCOMPARE(QSet<QObject *>(members.begin(), members.end()),
             QSet<QObject *>(tree.begin(), tree.end()));

    QHash<QString, int> byClass;
    QSet<QString> names;
    for (QObject *o : tree) {
        ++byClass[QString::fromLatin1(o->metaObject()->className())];
        names.insert(o->objectName());
        QCOMPARE(m_window->findChild<QObject *>(o->objectName()), o);
    }
    QCOMPARE(names.size(), 812);

    const QHash<QString, int> expected = {
        {"QLabel", 394},     {"QPushButton", 261}, {"QGroupBox", 70},  {"QTableWidget", 26},
        {"QCheckBox", 21},   {"QLCDNumber", 19},   {"QFrame", 11},     {"QLineEdit", 4},
        {"QWidget", 2},      {"QVBoxLayout", 1},   {"QScrollBar", 1},  {"QProgressBar", 1},
        {"QGauge", 1},
    };
    QCOMPARE(byClass, expected);

    int boxes = 0, home = 0;
    for (QObject *c : m_central->children()) {
        if (!c->isWidgetType())
            continue;
        if (qobject_cast<QGroupBox *>(c))
            ++boxes;
        else
            ++home;
    }
    QCOMPARE(boxes, 43);
    QCOMPARE(home, 105);
}

void TestFormScreens::creationOrderFollowsTheTree()
{
    const QList<QObject *> members = formMembers(*m_ui);
    QHash<const QObject *, int> number; // creation number, centralWidget 1
    for (int i = 0; i < members.size(); ++i)
        number.insert(members[i], i + 1);
    QCOMPARE(number.value(m_central), 1);

    // Depth first: every object comes after its parent, and a box is
    // followed at once by its whole subtree.
    for (QObject *o : members) {
        if (o == m_central)
            continue;
        QObject *parent = o->parent();
        QVERIFY2(number.contains(parent), qPrintable(o->objectName()));
        QVERIFY(number.value(parent) < number.value(o));
        if (auto *box = qobject_cast<QGroupBox *>(o)) {
            QList<QObject *> subtree;
            collectTree(box, subtree);
            const int first = number.value(box);
            for (QObject *d : subtree)
                QVERIFY2(number.value(d) < first + subtree.size(), qPrintable(d->objectName()));
        }
    }

    // The screen boxes: creation number and number of objects inside.
    const struct { const char *name; int number; int descendants; } boxes[] = {
        {"Gsub_system", 64, 10},          {"Gdiagnostics", 76, 10},
        {"Gdiag_details", 87, 10},        {"Gdiag_db", 98, 7},
        {"Gpassword", 106, 17},           {"Gproinfo_menu", 124, 9},
        {"Gsimulation", 134, 3},          {"Gmotorconv", 138, 24},
        {"Gsoftware", 163, 3},            {"Gcondition", 167, 13},
        {"Gdatetime", 181, 18},           {"Gmaint_menu", 200, 9},
        {"Gmaint_footer", 210, 11},       {"Gmaint_vcumenu", 222, 8},
        {"GMVBFreshness", 231, 8},        {"Gmaint_mvbvariables", 240, 53},
        {"Gmaint_mvbvarsel", 294, 4},     {"Gpassword_blur", 299, 0},
        {"GMVBTelegram", 300, 20},        {"Gnode", 321, 2},
        {"Gfault", 324, 11},              {"Gfaultdriveradvice", 336, 21},
        {"Gmaint_riom_info", 358, 6},     {"Gmaint_ddudisp", 365, 16},
        {"Gmaint_ddulogin", 382, 32},     {"Gmessage", 415, 5},
        {"Genergy", 421, 2},              {"Ginching", 424, 4},
        {"Gmotor", 429, 2},               {"Gmaint_riom_io", 441, 200},
        {"Gselectedcab_active", 642, 5},  {"Gcondition_edit", 651, 5},
        {"Ginfo", 657, 8},                {"Gtelegram", 667, 12},
        {"Gfilter_selection", 680, 5},    {"Gfile_transfer", 686, 4},
        {"keypad_groupbox", 691, 49},     {"Gpassword_blur_2", 741, 0},
        {"GEnergy_details", 742, 3},      {"GEnergy_consumed", 746, 6},
        {"GEnergy_regenerated", 753, 6},  {"GSelect_Cab", 781, 11},
        {"GExporteventrecord", 793, 9},
    };
    for (const auto &b : boxes) {
        auto *box = as<QGroupBox>(m_central, b.name);
        QVERIFY2(box, b.name);
        QCOMPARE(box->parent(), m_central);
        QList<QObject *> subtree;
        collectTree(box, subtree);
        QVERIFY2(number.value(box) == b.number, b.name);
        QVERIFY2(subtree.size() - 1 == b.descendants, b.name);
    }

    // The nested boxes of the RIOM I/O page, in their order.
    QStringList nested;
    for (QObject *c : byName(m_central, "Gmaint_riom_io")->children())
        if (qobject_cast<QGroupBox *>(c))
            nested << c->objectName();
    QCOMPARE(nested, QStringList({"Griomio_o1", "Griomio_o2", "Griomio_o3", "Griomio_o4",
                                  "Griomio_o5", "Griomio_i5", "Griomio_i2", "Griomio_i3",
                                  "Griomio_i4", "Griomio_i1", "Griomio_sourcea",
                                  "Griomio_sourcec", "Griomio_sourceb"}));

    // The home screen's widgets come in eight runs between the boxes.
    const QList<QPair<int, int>> runs = {{2, 4},     {7, 63},    {75, 75},   {432, 440},
                                         {648, 650}, {666, 666}, {760, 780}, {803, 812}};
    QList<int> homeNumbers;
    for (QObject *c : m_central->children())
        if (c->isWidgetType() && !qobject_cast<QGroupBox *>(c))
            homeNumbers << number.value(c);
    std::sort(homeNumbers.begin(), homeNumbers.end());
    QList<int> expected;
    for (const auto &run : runs)
        for (int n = run.first; n <= run.second; ++n)
            if (n != 5 && n != 6)
                expected << n;
    // 5 and 6 are the layout and the gauge inside layoutWidget
    QCOMPARE(homeNumbers, expected);
    QCOMPARE(number.value(m_ui->verticalLayout_5), 5);
    QCOMPARE(number.value(m_ui->gaugeWidget_4), 6);
    QCOMPARE(members.last()->objectName(), QStringLiteral("loco_inverter2"));
}

void TestFormScreens::translationStepSetsEveryText()
{
    RecordingTranslator recorder;
    QVERIFY(QCoreApplication::installTranslator(&recorder));
    QMainWindow window;
    window.setObjectName(QStringLiteral("KeptName"));
    Ui_MainWindow ui;
    ui.setupUi(&window);
    QCoreApplication::removeTranslator(&recorder);

    // A window that already has a name keeps it; the title is the form's.
    QCOMPARE(window.objectName(), QStringLiteral("KeptName"));
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));

    // 483 literals go through the translation call in the form's context
    // (the toolkit's widgets translate a few texts of their own, in theirs).
    QStringList sources;
    for (int i = 0; i < recorder.sources.size(); ++i)
        if (recorder.contexts[i] == QLatin1String("MainWindow"))
            sources << recorder.sources[i];
    QCOMPARE(sources.size(), 483);
    QCOMPARE(sources.first(), QStringLiteral("MainWindow"));
    int rich = 0;
    for (const QString &s : sources)
        if (s.startsWith(QLatin1String("<html>")))
            ++rich;
    QCOMPARE(rich, 120);

    // Every label, button, check box and box got its text: 746 besides the
    // title, of which 264 are empty and the rest are exactly the literals.
    int labels = 0, buttons = 0, boxes = 0, empty = 0;
    QStringList texts;
    for (QObject *o : formMembers(ui)) {
        QString text;
        if (auto *l = qobject_cast<QLabel *>(o)) {
            ++labels;
            text = l->text();
        } else if (auto *b = qobject_cast<QAbstractButton *>(o)) {
            ++buttons;
            text = b->text();
        } else if (auto *g = qobject_cast<QGroupBox *>(o)) {
            ++boxes;
            text = g->title();
        } else {
            continue;
        }
        if (text.isEmpty())
            ++empty;
        else
            texts << text;
    }
    QCOMPARE(labels, 394);
    QCOMPARE(buttons, 282);
    QCOMPARE(boxes, 70);
    QCOMPARE(empty, 264);
    QCOMPARE(texts, sources.mid(1));
}

void TestFormScreens::slotsAreBoundByName()
{
    // The rule connectSlotsByName applies: on_<object>_<signal>(args) with
    // an object of that name anywhere under the window that has the signal.
    const QMetaObject *mo = &MainWindow::staticMetaObject;
    QSet<QString> bound;
    QStringList unbound;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QByteArray signature = mo->method(i).methodSignature();
        if (!signature.startsWith("on_"))
            continue;
        bool found = false;
        for (QObject *o : formMembers(*m_ui)) {
            const QByteArray prefix = "on_" + o->objectName().toLatin1() + '_';
            if (signature.startsWith(prefix)
                && o->metaObject()->indexOfSignal(signature.mid(prefix.size()).constData()) >= 0) {
                bound.insert(QString::fromLatin1(signature));
                found = true;
                break;
            }
        }
        if (!found)
            unbound << QString::fromLatin1(signature);
    }
    if (!unbound.isEmpty())
        qInfo("on_ slots bound to nothing: %s", qPrintable(unbound.join(QLatin1String(", "))));

    // The shell connects the handlers of a few buttons itself, so that they
    // work with or without the form's button; they count as bound.
    const QStringList explicitlyBound = {
        "on_Select_Cab_clicked()", "on_on_button_clicked()", "on_off_button_clicked()",
        "on_exit_app_clicked()", "on_restart_button_clicked()", "on_Calibrate_clicked()",
        "on_close_button_clicked()",
    };
    for (const QString &s : explicitlyBound)
        bound.insert(s);

    QHash<QString, int> bySignal;
    for (const QString &s : bound)
        ++bySignal[s.mid(s.lastIndexOf(QLatin1Char('_')) + 1)];
    const QHash<QString, int> expected = {
        {"clicked()", 216}, {"pressed()", 20}, {"released()", 20},
        {"cellClicked(int,int)", 9}, {"itemClicked(QTableWidgetItem*)", 1},
    };
    QCOMPARE(bySignal, expected);
}

void TestFormScreens::formBindsAClickToItsSlot()
{
    SlotProbe probe;
    QWidget *c = probe.ui.centralWidget;
    probe.ui.riom2binfo->click();
    QTest::mousePress(probe.ui.diag_up, Qt::LeftButton);
    QTest::mouseRelease(probe.ui.diag_up, Qt::LeftButton);
    probe.ui.fcheck19->click();
    probe.ui.bmvbtele_bottm->click();
    probe.ui.on_button->click();
    emit probe.ui.t_edit->cellClicked(2, 3);
    auto *item = new QTableWidgetItem(QStringLiteral("x"));
    probe.ui.t_mvbvar->setRowCount(1);
    probe.ui.t_mvbvar->setColumnCount(1);
    probe.ui.t_mvbvar->setItem(0, 0, item);
    emit probe.ui.t_mvbvar->itemClicked(item);
    QCOMPARE(probe.calls, QStringList({"riom2binfo", "diag_up pressed", "diag_up released",
                                       "fcheck19", "bmvbtele_bottm", "on_button",
                                       "t_edit 2,3", "t_mvbvar item x"}));
    // A styled check box clicked twice is checked and unchecked again.
    QVERIFY(probe.ui.fcheck19->isChecked());
    QVERIFY(!probe.ui.fcheck19->isTristate());
    Q_UNUSED(c)
}

void TestFormScreens::everyWidgetLiesInsideItsParent()
{
    // Widgets whose form rectangle is the one shown keep it although their
    // box is only a placeholder until its screen lays it out; those must fit
    // the 1024 x 768 screen instead.
    const QSet<QString> kept = {
        "node_label", "faultline1", "faultline2", "faultline3", "faultline4",
        "infoline1", "infoline2", "infoline3", "infoline4",
        "driveradviceline1", "driveradviceline2", "driveradviceline3", "driveradviceline4",
        "temp_label", "date_label", "error_label", "msg_label", "exception", "stack_label",
    };
    const QRect screen(0, 0, 1024, 768);
    // The window's layout gives centralWidget the whole window.
    m_window->layout()->activate();
    QCOMPARE(m_central->geometry(), screen);
    QStringList outside;
    for (QObject *o : formMembers(*m_ui)) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w == m_central)
            continue;
        const QRect area = kept.contains(w->objectName()) ? screen : w->parentWidget()->rect();
        if (!area.contains(w->geometry()) && !w->geometry().isEmpty())
            outside << w->objectName();
        if (w->geometry().isEmpty() && !area.contains(w->geometry().topLeft()))
            outside << w->objectName();
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1String(", "))));

    // Those kept rectangles are the ones the screens draw at.
    const struct { const char *name; QRect rect; } rects[] = {
        {"node_label", {30, 40, 734, 50}},
        {"faultline1", {25, 175, 970, 55}},       {"faultline4", {25, 335, 970, 55}},
        {"infoline2", {25, 230, 970, 55}},        {"infoline3", {25, 280, 970, 55}},
        {"driveradviceline1", {24, 53, 827, 27}}, {"driveradviceline4", {24, 136, 827, 25}},
        {"vmvbtele_scol", {30, 10, 16, 20}},      {"stack_label", {30, 50, 67, 17}},
        {"driveradvice", {0, 0, 0, 0}},
    };
    for (const auto &r : rects)
        QVERIFY2(byName(m_central, r.name)->geometry() == r.rect, r.name);
    QCOMPARE(m_window->size(), QSize(1024, 768));
}

void TestFormScreens::formWideLook()
{
    int styled = 0, noFocus = 0, focusable = 0, directFont = 0;
    QSet<QString> sheets;
    QStringList keepDefault;
    for (QObject *o : formMembers(*m_ui)) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        if (!w->styleSheet().isEmpty()) {
            ++styled;
            sheets.insert(w->styleSheet());
        }
        if (w->testAttribute(Qt::WA_SetFont))
            ++directFont;
        // Labels, boxes, frames and LCDs take no focus anyway; buttons,
        // check boxes, tables and line edits do unless the form says no.
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QTableWidget *>(w)
            || qobject_cast<QLineEdit *>(w)) {
            ++focusable;
            if (w->focusPolicy() == Qt::NoFocus)
                ++noFocus;
            else
                keepDefault << w->objectName();
        }
    }
    // The processor filter's nineteen boxes take their look from their
    // group's sheet.
    QCOMPARE(styled, 701);
    QCOMPARE(sheets.size(), 135);
    QCOMPARE(focusable, 312);
    QCOMPARE(noFocus, 305);
    keepDefault.sort();
    QCOMPARE(keepDefault, QStringList({"bmvbtele_bottm", "line_edit_text_ec", "line_edit_text_er",
                                       "reversewheeldia_cbsave", "t_MVBfiltertelegram",
                                       "t_inching", "t_riominfo"}));
    QCOMPARE(directFont, 42);

    // Tables come up empty, and only the telegram filter keeps the default
    // edit triggers.
    const auto tables = m_central->findChildren<QTableWidget *>();
    QCOMPARE(tables.size(), 26);
    for (QTableWidget *t : tables) {
        QCOMPARE(t->rowCount(), 0);
        QCOMPARE(t->columnCount(), 0);
        const auto triggers = t->objectName() == QLatin1String("t_MVBfiltertelegram")
            ? QTableWidget().editTriggers()
            : QAbstractItemView::EditTriggers(QAbstractItemView::EditKeyPressed
                                              | QAbstractItemView::AnyKeyPressed);
        QVERIFY2(t->editTriggers() == triggers, qPrintable(t->objectName()));
    }
}

void TestFormScreens::screenBoxesShowNoTitleAndStartEmpty()
{
    for (const char *name : kScreenBoxes) {
        auto *box = as<QGroupBox>(m_central, name);
        QVERIFY2(box, name);
        const auto boxes = box->findChildren<QGroupBox *>();
        for (QGroupBox *g : boxes + QList<QGroupBox *>{box})
            QVERIFY2(g->title().isEmpty(), qPrintable(g->objectName()));
        // The form hides nothing and sets no picture.
        for (QLabel *l : box->findChildren<QLabel *>()) {
            QVERIFY2(!l->isHidden(), qPrintable(l->objectName()));
            QVERIFY2(l->pixmap().isNull(), qPrintable(l->objectName()));
        }
    }
    for (QCheckBox *c : m_central->findChildren<QCheckBox *>())
        QVERIFY2(!c->isChecked() && !c->isTristate(), qPrintable(c->objectName()));
}

void TestFormScreens::focusStaysWithTheBezelKeys()
{
    // Buttons, tables, LCDs and check boxes of these screens take no focus,
    // but for the few the form leaves at the toolkit's default.
    const QSet<QString> keepDefault = {"t_inching", "bmvbtele_bottm", "t_MVBfiltertelegram",
                                       "t_riominfo"};
    for (const char *name : kScreenBoxes) {
        for (QWidget *w : byName(m_central, name)->findChildren<QWidget *>()) {
            const bool focusable = qobject_cast<QAbstractButton *>(w)
                || qobject_cast<QTableWidget *>(w) || qobject_cast<QLCDNumber *>(w);
            if (!focusable || w->objectName().startsWith(QLatin1String("qt_"))
                || w->objectName().isEmpty())
                continue;
            Qt::FocusPolicy want = Qt::NoFocus;
            if (keepDefault.contains(w->objectName()))
                want = qobject_cast<QTableWidget *>(w) ? QTableWidget().focusPolicy()
                                                       : QPushButton().focusPolicy();
            QVERIFY2(w->focusPolicy() == want, qPrintable(w->objectName()));
        }
    }
    // The entry fields: the condition pad's takes none, the energy ones keep
    // the default; the telegram scroll bar is left alone too.
    QCOMPARE(m_ui->edit_text->focusPolicy(), Qt::NoFocus);
    QCOMPARE(m_ui->line_edit_text_ec->focusPolicy(), QLineEdit().focusPolicy());
    QCOMPARE(m_ui->line_edit_text_er->focusPolicy(), QLineEdit().focusPolicy());
    QCOMPARE(m_ui->vmvbtele_scol->focusPolicy(), QScrollBar().focusPolicy());
}

void TestFormScreens::raiseListsGiveTheStackingOrder()
{
    const struct { const char *box; QStringList order; } lists[] = {
        {"GEnergy_consumed", {"header_ec", "save_next_button_ec", "close_button_ec",
                              "retype_button_ec", "clear_button_ec", "line_edit_text_ec"}},
        {"GMVBTelegram", {"tmvbtelegram", "bmvbtele_bottm", "bmvbtele_down", "bmvbtele_top",
                          "bmvbtele_up", "vmvbtele_scol", "mvbtele_portname_txt",
                          "mvbtele_porttype_txt", "mvbtele_status_txt", "mvbtele_fress_txt",
                          "mvbtele_portname_value", "mvbtele_status_value", "mvbtele_fress_value",
                          "mvbtele_porttype_value", "tmvbtelegram_details", "bmvbtele_bin",
                          "bmvbtele_word", "bmvbtele_byte", "mvbtele_header", "mvbtele_vertline"}},
        {"Gmaint_ddudisp", {"DDU_label", "DDU_text", "dduver_label", "dduver_text",
                            "dduinfo_label", "dduinfo_text", "exit_app", "on_button",
                            "off_button", "t_DDU", "ddutable_text", "ddutable_text_2",
                            "active_label", "ddu_header", "circle_img", "restart_button"}},
        {"Gmaint_ddulogin", {"t_ddulog", "date_label", "error_label", "msg_label", "exception",
                             "stack_label", "t_ipadr_5", "G_ddulogg", "G_ddulog_Configure",
                             "file_button", "dduconfigure_header", "G_ddulog_Settings",
                             "ddusettings_header", "dduconfigure_button", "ddusettings_button",
                             "GConfigure", "G_ddusettings", "Calibrate"}},
        {"Gtelegram", {"cancel_btn", "clearselec", "ok_btn", "tele_header", "tele_bottom",
                       "tele_down", "tele_top", "tele_up", "filtertelegram_all",
                       "t_MVBfiltertelegram", "label", "telegram_line"}},
        // No raise list: creation order, faultline4 before faultline1.
        {"Gfault", {"faulttext1", "faulttext2", "driveradvice", "faulttext3", "faulttext4",
                    "faultimg", "faulttext5", "faultline4", "faultline1", "faultline2",
                    "faultline3"}},
        {"Gdiag_detailsca", {"diag_detailmess"}},
        {"Griomio_sourcec", {"sorceC_txt", "sourceC_status2", "sourceC_status1"}},
    };
    for (const auto &l : lists)
        QCOMPARE(childNames(byName(m_central, l.box)), l.order);
}

void TestFormScreens::processInformationWidgets()
{
    // The date page's LCDs before the page's code runs.
    const struct { const char *name; int value; int digits; } lcds[] = {
        {"lcd_mnth", 12, 2}, {"lcd_day", 19, 2},  {"lcd_hour", 14, 2},
        {"lcd_min", 40, 2},  {"lcd_sec", 42, 2},  {"lcd_year", 2017, 4},
    };
    for (const auto &l : lcds) {
        auto *lcd = as<QLCDNumber>(m_central, l.name);
        QVERIFY2(lcd && lcd->parent() == m_ui->Gdatetime_lcd, l.name);
        QCOMPARE(lcd->intValue(), l.value);
        QCOMPARE(lcd->digitCount(), l.digits);
        QCOMPARE(lcd->segmentStyle(), QLCDNumber::Flat);
        QCOMPARE(lcd->frameShape(), QFrame::NoFrame);
        QVERIFY(lcd->smallDecimalPoint());
        QCOMPARE(lcd->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        // lcd_sec alone has a shadow set, which a frameless LCD never draws
        QCOMPARE(lcd->frameShadow(), l.name == QByteArray("lcd_sec") ? QFrame::Sunken
                                                                        : QLCDNumber().frameShadow());
    }

    // Texts with blanks and line feeds, plain and rich.
    QCOMPARE(m_ui->condition->text(), QStringLiteral(" Condition Data"));
    QCOMPARE(m_ui->resetlocked->text(), QStringLiteral(" Reset Locked\n Motor Conv."));
    QCOMPARE(m_ui->discardchng->text(), QStringLiteral("Discard\nChanges"));
    QCOMPARE(m_ui->motorconv_header->text(),
             QStringLiteral("<html><head/><body><p>Motor Converter</p></body></html>"));
    QCOMPARE(m_ui->node_label->text(),
             QStringLiteral("<html><head/><body><p align=\"center\"><span style=\" "
                            "font-size:22pt;\">Node Information</span></p></body></html>"));
    // Until the software page first opens, footer and header read the same.
    QCOMPARE(m_ui->software_footer->text(), m_ui->software_header->text());
    QCOMPARE(m_ui->software_footer->text(), QStringLiteral("Software Versions"));

    // The converter page's six enable and six disable buttons.
    for (int m = 1; m <= 6; ++m) {
        QCOMPARE(as<QPushButton>(m_central, qPrintable(QStringLiteral("enable%1").arg(m)))->text(),
                 QStringLiteral("Enable"));
        QCOMPARE(as<QPushButton>(m_central, qPrintable(QStringLiteral("disable%1").arg(m)))->text(),
                 QStringLiteral("Disable"));
    }

    // A directly set font loses to the style sheet's font.
    for (QWidget *w : {static_cast<QWidget *>(m_ui->energy_consumed),
                       static_cast<QWidget *>(m_ui->close_button_ec),
                       static_cast<QWidget *>(m_ui->save_button_er),
                       static_cast<QWidget *>(m_ui->energy_label)}) {
        w->ensurePolished();
        QVERIFY2(w->testAttribute(Qt::WA_SetFont), qPrintable(w->objectName()));
    }
    QCOMPARE(m_ui->energy_consumed->font().pointSize(), 20);
    QCOMPARE(m_ui->close_button_ec->font().pointSize(), 25);
    QCOMPARE(m_ui->save_button_er->font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(m_ui->energy_label->font().family(), QStringLiteral("Ubuntu"));
    QCOMPARE(m_ui->energy_label->font().pointSize(), 22);

    // The never-shown energy details box keeps its placeholders.
    QCOMPARE(m_ui->GEnergy_details->size(), QSize(61, 51));
    QCOMPARE(m_ui->edit_text->echoMode(), QLineEdit::Normal);
}

void TestFormScreens::diagnosisWidgets()
{
    QProgressBar *bar = m_ui->diag_progressbar;
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 50);
    QCOMPARE(bar->value(), 10);
    QCOMPARE(bar->text(), QStringLiteral("20%"));
    QCOMPARE(bar->alignment(), Qt::AlignCenter);
    QVERIFY(bar->styleSheet().isEmpty());

    // Sample texts the pop-ups start with.
    QVERIFY(m_ui->faulttext5->text().contains(
        QLatin1String("<span style=\" font-size:28pt;\">Received 27/04/2012 13:27:56</span>")));
    QVERIFY(m_ui->driveradvicetext5->text().contains(
        QLatin1String("<span style=\" font-size:26pt;\">Received 27/04/2012 13:27:56</span>")));
    QVERIFY(m_ui->driveradvicetext2->text().contains(QLatin1String("Loco 31295; SS01:Main Power")));
    QCOMPARE(m_ui->driveradvicetext2->text().count(QLatin1String("<br>")), 4);
    QCOMPARE(m_ui->diag_dbdelete->text(), QStringLiteral(" Delete  All"));
    for (QLabel *l : {m_ui->faultimg, m_ui->image, m_ui->info_img})
        QCOMPARE(l->text(), QStringLiteral("TextLabel"));
    QCOMPARE(m_ui->page1->text(), QStringLiteral("<html><head/><body><p><br/></p></body></html>"));

    // The arrows: both draw icons at 37 x 37; down has none from the form.
    QCOMPARE(m_ui->up_button->iconSize(), QSize(37, 37));
    QCOMPARE(m_ui->down_button->iconSize(), QSize(37, 37));
    QVERIFY(m_ui->down_button->icon().isNull());

    QCOMPARE(m_ui->infotext3->maximumSize(), QSize(16777213, 16777215));
    QVERIFY(m_ui->msg_panel->children().isEmpty());
    QVERIFY(m_ui->msg_panel->styleSheet().isEmpty());
    QVERIFY(m_ui->diag_detailmess->wordWrap());
    QCOMPARE(m_ui->diag_detailmess->alignment(), Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(m_ui->diag_detailsback->isFlat());
    QVERIFY(m_ui->diag_detailsymp->isFlat());
    QVERIFY(!m_ui->diag_details->isFlat());
    QVERIFY(!m_ui->t_diagnosis->hasAutoScroll());
    QCOMPARE(m_ui->diag_vertline->frameShape(), QFrame::VLine);
    QCOMPARE(m_ui->header->font().pointSize(), 20);

    // The fault and information lines are drawn in 35 pt from their sheet.
    for (QLabel *l : {m_ui->faultline1, m_ui->infoline4}) {
        l->ensurePolished();
        QCOMPARE(l->font().pointSize(), 35);
    }
}

void TestFormScreens::maintenanceWidgets()
{
    QVERIFY(m_ui->t_mvbvar->styleSheet().isEmpty());
    QVERIFY(m_ui->dduver_label->styleSheet().isEmpty());
    QCOMPARE(m_ui->Cancel_button_5->text(), QStringLiteral("cancel "));
    QCOMPARE(m_ui->topendrive->text(), QStringLiteral("To pendrive "));
    QCOMPARE(m_ui->bmvbfreh_reset->text(), QStringLiteral("Reset\nMax"));
    QVERIFY(m_ui->Wheeldia_transfer_button->text().isEmpty());
    QCOMPARE(m_ui->Select_Cab->text(), QStringLiteral("PushButton"));

    // The processor filter: 19 check boxes two levels down.
    const QStringList processors = {"ALL",    "ACI1",   "ACI2",   "ACI3",   "DDU1",
                                    "DDU2",   "ICP1",   "ICP2",   "IGW",    "RBU1",
                                    "RBU2",   "RBU3",   "RBU4",   "RIOM1A", "RIOM1B",
                                    "RIOM2A", "RIOM2B", "VIU1",   "VIU2"};
    QStringList seen;
    for (QObject *c : m_ui->Gmvbvar_checkbox->children())
        if (auto *box = qobject_cast<QCheckBox *>(c))
            seen << box->text();
    QCOMPARE(seen, processors);
    QCOMPARE(m_ui->Gmvbvar_checkbox->parent(), m_ui->Gmvbvar_filter);
    QCOMPARE(m_ui->Gmvbvar_filter->parent(), m_ui->Gmaint_mvbvariables);

    QCOMPARE(m_ui->vmvbtele_scol->orientation(), Qt::Vertical);
    // The log table keeps its form rectangle and scrolls per item.
    QCOMPARE(m_ui->t_ddulog->geometry(), QRect(0, 0, 16, 16));
    QCOMPARE(m_ui->t_ddulog->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
    QCOMPARE(m_ui->t_ipadr_5->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_ui->t_DDU->lineWidth(), 5);

    // Direct fonts that the style sheets override.
    for (QPushButton *b : {m_ui->tele_filter, m_ui->frompendrive, m_ui->close_button}) {
        b->ensurePolished();
        QVERIFY2(b->testAttribute(Qt::WA_SetFont), qPrintable(b->objectName()));
        QCOMPARE(b->font().family(), QStringLiteral("DejaVu Sans"));
    }
    QCOMPARE(m_ui->close_button->font().pointSize(), 25);
    QCOMPARE(m_ui->proc_filter->font().pointSize(), 20);
}

void TestFormScreens::riomWidgets()
{
    // Channel 8 carries its name as rich text, channels 1 to 7 as plain
    // text; both read the same once drawn.
    QCOMPARE(m_ui->riom17_txt->text(), QStringLiteral("K7"));
    QCOMPARE(m_ui->riom48_txt->text(), QStringLiteral("<html><head/><body><p>K8</p></body></html>"));
    QCOMPARE(m_ui->riomi3_txt->text(), QStringLiteral("l3"));
    QCOMPARE(m_ui->riomii38_txt->text(), QStringLiteral("<html><head/><body><p>l8</p></body></html>"));
    QCOMPARE(m_ui->riomi56_txt->text(), QStringLiteral("<html><head/><body><p>l4</p></body></html>"));
    QCOMPARE(m_ui->riom56_txt->text(), QStringLiteral("<html><head/><body><p>O4</p></body></html>"));

    // Lamps start empty, but the Comm and STS lamps of cards 1 to 4 and the
    // Comm lamp of card 5; card 5's STS lamp shows "?" in the name style.
    const QString nameStyle = m_ui->riom11_txt->styleSheet();
    const QString lampStyle = m_ui->riom11_status->styleSheet();
    QVERIFY(nameStyle != lampStyle);
    for (QLabel *l : m_ui->Gmaint_riom_io->findChildren<QLabel *>()) {
        if (!l->objectName().contains(QLatin1String("_status")))
            continue;
        const QString n = l->objectName();
        const bool commSts = QRegularExpression(QStringLiteral("^riom(0[12]|i[2-5]0[12])_status$"))
                                 .match(n).hasMatch();
        if (n == QLatin1String("riomi502_status")) {
            QCOMPARE(l->text(), QStringLiteral("<html><head/><body><p align=\"center\">?</p></body></html>"));
            QCOMPARE(l->styleSheet(), nameStyle);
        } else {
            QCOMPARE(l->text(), commSts ? QStringLiteral("TextLabel") : QString());
            QCOMPARE(l->styleSheet(), lampStyle);
        }
    }

    // Card titles are siblings of the cards and start empty; the module's
    // own life-sign box has no title at all.
    for (const char *title : {"ol1_header", "ol2_header", "ol3_header", "ol4_header", "ol5_header"}) {
        QCOMPARE(byName(m_central, title)->parent(), m_ui->Gmaint_riom_io);
        QVERIFY(as<QLabel>(m_central, title)->text().isEmpty());
    }
    QCOMPARE(m_ui->sla_header->text(), QStringLiteral("Source A"));
    QCOMPARE(m_ui->slb_header->text(), QStringLiteral("Source B"));
    for (QGroupBox *card : m_ui->Gmaint_riom_io->findChildren<QGroupBox *>())
        for (QLabel *l : card->findChildren<QLabel *>())
            QVERIFY2(!l->objectName().endsWith(QLatin1String("_header")), qPrintable(l->objectName()));

    QCOMPARE(m_ui->riom57_txt->alignment(), Qt::AlignCenter);
    QCOMPARE(m_ui->riomi60_txt->text(),
             QStringLiteral("<html><head/><body><p align=\"center\">0.0mA</p></body></html>"));

    QTableWidget *table = m_ui->t_riominfo;
    QCOMPARE(table->focusPolicy(), QTableWidget().focusPolicy());
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(table->frameShadow(), QFrame::Sunken);
    QCOMPARE(table->lineWidth(), 5);
    QCOMPARE(m_ui->RIOM_header->text(),
             QStringLiteral("<html><head/><body><p>VCU 1 RIOM A Version Information</p></body></html>"));
    QVERIFY(m_ui->RIOM_header->styleSheet().isEmpty());
}

void TestFormScreens::checkedBoxDrawsTheImageFolderTick()
{
    // The styled check boxes draw the tick of the image folder of the tree
    // the program runs in, read by the program into memory: the style sheet
    // names no file.
    QCheckBox *box = m_ui->filtertelegram_all;
    QVERIFY(box->styleSheet().contains(QLatin1String("url(:/")));
    QVERIFY(!box->styleSheet().contains(QLatin1String("url(/")));

    auto redPixels = [](QWidget *w) {
        w->resize(140, 40);
        const QImage img = w->grab().toImage();
        int red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    ++red;
            }
        return red;
    };
    QCheckBox plain;
    plain.setStyleSheet(box->styleSheet());
    plain.setText(QStringLiteral("ALL"));
    QCOMPARE(redPixels(&plain), 0);
    plain.setChecked(true);
    QVERIFY(redPixels(&plain) > 100);
}

QTEST_MAIN(TestFormScreens)
#include "test_form_screens.moc"
