// Pictures of the form from the device's image folder: a style sheet's
// url() that names a picture of the image folder (as the board spells it)
// names the picture's copy in memory, so the style opens no file of the
// tree; other absolute paths follow a relocated tree; the form itself
// names no picture by a path.
#include "platform/paths.h"
#include "support/log_capture.h"
#include "ui/form.h"
#include "ui/formimages.h"

#include <QCheckBox>
#include <QImage>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writePng(const QString &path)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG");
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
