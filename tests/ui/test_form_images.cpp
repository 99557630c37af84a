// Pictures of the form from the device's image folder: a style sheet's
// url() that names a picture of the image folder (as the board spells it)
// names the picture's copy in memory, so the style opens no file of the
// tree; other absolute paths follow a relocated tree; the form itself
// names no picture by a path.
#include "platform/paths.h"
#include "platform/picture_file.h"
#include "support/log_capture.h"
#include "ui/form.h"
#include "ui/formimages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writePng(const QString &path, QSize size = QSize(8, 8))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // A tick: a thick green line down and up again.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::green, size.height() / 8.0 + 1));
    painter.drawPolyline(QPolygonF({QPointF(size.width() * 0.15, size.height() * 0.5),
                                    QPointF(size.width() * 0.4, size.height() * 0.8),
                                    QPointF(size.width() * 0.85, size.height() * 0.15)}));
    painter.end();
    return QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG");
}

// The pictures of the `image` properties of `sheet`, by their url().
QStringList imageUrls(const QString &sheet)
{
    static const QRegularExpression image(QStringLiteral("(?<![-\\w])image\\s*:\\s*url\\(\\s*([^)\\s]+)\\s*\\)"));
    QStringList urls;
    for (auto it = image.globalMatch(sheet); it.hasNext();)
        urls << it.next().captured(1);
    return urls;
}

// The check boxes a sheet set on `widget` styles: the widget and those in it.
QList<QCheckBox *> boxesStyledBy(QWidget *widget)
{
    QList<QCheckBox *> boxes = widget->findChildren<QCheckBox *>();
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        boxes << box;
    return boxes;
}

} // namespace

class FormImagesTest : public QObject {
    Q_OBJECT

private slots:
    // These cases compare the board's own paths with relocated ones, so the
    // root that ctest gives every test is lifted; nothing here runs a command.
    void initTestCase() { qunsetenv("DDU_ROOT"); }
    void cleanup() { platform::setRootOverride(QString()); }

    void styleSheetPicturesComeFromMemory_data()
    {
        QTest::addColumn<bool>("relocated");
        QTest::newRow("on the board") << false;
        QTest::newRow("relocated") << true;
    }
    void styleSheetPicturesComeFromMemory()
    {
        QFETCH(bool, relocated);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        platform::setRootOverride(relocated ? root.path() : QString());
        // The board's image folder, spelled by the platform layer.
        const QString boardImg = QStringLiteral("/home/qen/img/");
        if (relocated)
            QVERIFY(writePng(platform::imgDir() + QStringLiteral("tick.png")));

        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        // A stand-in for a widget whose picture the form names.
        auto *check = new QCheckBox(ui.Gmaint_menu);
        check->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked {\n image: url(%1tick.png);\n}\n"
                                            "QCheckBox { border-image: url(relative/x.png); }\n"
                                            "QCheckBox:disabled { border-image: url(/home/qen/other/y.png); }")
                                 .arg(boardImg));
        applyFormImages(ui);
        const QString sheet = check->styleSheet();
        QVERIFY2(sheet.contains(QStringLiteral("url(:/ddu-pictures/tick.png)")), qPrintable(sheet));
        QVERIFY(sheet.contains(QStringLiteral("url(relative/x.png)")));
        QVERIFY(sheet.contains(QStringLiteral("url(%1)").arg(platform::systemPath("/home/qen/other/y.png"))));
        if (relocated)
            QVERIFY(!QImage(QStringLiteral(":/ddu-pictures/tick.png")).isNull());

        // Applying twice changes nothing more.
        applyFormImages(ui);
        QCOMPARE(check->styleSheet(), sheet);
        // Every url() of the form names a copy in memory or no file at all.
        for (QWidget *w : window.findChildren<QWidget *>())
            QVERIFY2(!w->styleSheet().contains(QStringLiteral("url(/")) || w == check, qPrintable(w->objectName()));
    }

    // The form's sheets name tick.png dozens of times; its file is read
    // (and, refused, logged) once for them all, not once a sheet: each read
    // decodes up to 4 MiB on the GUI thread at the start.
    void theFormReadsEachPictureOnce()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        platform::setRootOverride(root.path());
        const QString tick = platform::imgDir() + QStringLiteral("tick.png");
        QVERIFY(QDir().mkpath(platform::imgDir()));
        QFile damaged(tick);
        QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write("not a picture") > 0);
        damaged.close();

        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        int sheetsNamingIt = 0;
        for (QWidget *w : window.findChildren<QWidget *>())
            sheetsNamingIt += w->styleSheet().contains(QStringLiteral("/home/qen/img/tick.png")) ? 1 : 0;
        QVERIFY2(sheetsNamingIt > 1, "the form no longer names tick.png in several sheets");
        LogCapture log;
        applyFormImages(ui);
        QCOMPARE(log.lines().filter(QStringLiteral("Picture not shown")).size(), 1);
    }

    // The tick the form's check boxes draw shrunk to fit their indicator is
    // kept at that size: Qt's style decodes a sheet's picture whole, once
    // for each sheet, so a screen-size tick took 3 MiB a box.
    void theFormsTicksAreKeptAtTheirDrawnSize()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        platform::setRootOverride(root.path());
        QVERIFY(writePng(platform::imgDir() + QStringLiteral("tick.png"), platform::kShownSize));

        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        applyFormImages(ui);
        int ticksChecked = 0;
        for (QWidget *w : window.findChildren<QWidget *>()) {
            for (const QString &url : imageUrls(w->styleSheet())) {
                const QImage kept(url);
                QVERIFY2(!kept.isNull(), qPrintable(url));
                const QList<QCheckBox *> boxes = boxesStyledBy(w);
                QVERIFY2(!boxes.isEmpty(), qPrintable(w->objectName()));
                for (QCheckBox *box : boxes) {
                    // The indicator's whole box, its frame included, as the
                    // sheet gives it once applied.
                    box->ensurePolished();
                    const QSize indicator(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box),
                                          box->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, box));
                    QVERIFY2(kept.width() <= indicator.width() && kept.height() <= indicator.height(),
                             qPrintable(QStringLiteral("%1: %2 x %3 kept for an indicator of %4 x %5")
                                            .arg(box->objectName())
                                            .arg(kept.width())
                                            .arg(kept.height())
                                            .arg(indicator.width())
                                            .arg(indicator.height())));
                    ++ticksChecked;
                }
            }
        }
        QVERIFY(ticksChecked > 1);
    }

    // A tick kept at its drawn size shows as the whole picture did: the
    // sample tree's tick (32 x 32, shrunk in a 25 px box) in a ticked
    // processor box, the same pixels.
    void theTickShowsAsTheWholePictureDid()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        platform::setRootOverride(root.path());
        QVERIFY(writePng(platform::imgDir() + QStringLiteral("tick.png"), QSize(32, 32)));

        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        applyFormImages(ui);
        QWidget *const group = ui.Gmvbvar_checkbox;
        const QStringList urls = imageUrls(group->styleSheet());
        QCOMPARE(urls.size(), 1);
        // The same box beside it, its group's sheet naming the whole picture.
        auto *twinGroup = new QGroupBox(group->parentWidget());
        twinGroup->setGeometry(group->geometry());
        twinGroup->setStyleSheet(
            QString(group->styleSheet()).replace(urls.first(), platform::pictureInMemory(QStringLiteral("tick.png"))));
        auto *twin = new QCheckBox(ui.fcheck2->text(), twinGroup);
        twin->setGeometry(ui.fcheck2->geometry());
        twin->setChecked(true);
        ui.fcheck2->setChecked(true);
        const QImage drawn = ui.fcheck2->grab().toImage();
        QCOMPARE(drawn, twin->grab().toImage());
        // And a tick is drawn at all: green in the box.
        bool green = false;
        for (int y = 0; y < drawn.height() && !green; ++y)
            for (int x = 0; x < drawn.width() && !green; ++x)
                green = qGreen(drawn.pixel(x, y)) > 2 * qRed(drawn.pixel(x, y)) + 40;
        QVERIFY(green);
    }

    // The form names no picture by path: the driver advice page's arrow,
    // which the designer file gave a path relative to the working folder,
    // gets its icon from the picture cache as the page opens.
    void theFormOpensNoPicture()
    {
        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        applyFormImages(ui);
        QVERIFY(ui.up_button->icon().isNull());
    }
};

QTEST_MAIN(FormImagesTest)
#include "test_form_images.moc"
