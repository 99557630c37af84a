// Pictures of the form from the device's image folder: style-sheet picture
// references follow a relocated tree, icons named by file come from the
// image folder, and a missing or unsafe name gives an empty picture.
#include "platform/paths.h"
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

    void boardPathsUnchangedWhenNotRelocated()
    {
        platform::setRootOverride(QString());
        QVERIFY(!platform::isRelocated());
        const QString sheet = QStringLiteral("QCheckBox::indicator:checked {\n image: url(%1tick.png);\n}")
                                  .arg(platform::imgDir());
        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        auto *box = new QCheckBox(ui.Gmaint_menu);
        box->setStyleSheet(sheet);
        applyFormImages(ui);
        QCOMPARE(box->styleSheet(), sheet);
    }

    void relocatedTree()
    {
        // The board's image folder, spelled by the platform layer.
        platform::setRootOverride(QString());
        const QString boardImg = platform::imgDir();

        QTemporaryDir root;
        QVERIFY(root.isValid());
        platform::setRootOverride(root.path());
        QVERIFY(writePng(platform::imgDir() + QStringLiteral("arrowup.png")));

        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        // Stand-ins for widgets whose pictures the form names.
        auto *check = new QCheckBox(ui.Gmaint_menu);
        check->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked {\n image: url(%1tick.png);\n}\n"
                                            "QCheckBox { border-image: url(relative/x.png); }")
                                 .arg(boardImg));
        // The driver advice page's up arrow, which the form gives the
        // relative path "../../Desktop/fault/img/arrowup.png".
        QPushButton *up = ui.up_button;

        applyFormImages(ui);
        QVERIFY2(check->styleSheet().contains(QStringLiteral("url(%1tick.png)").arg(platform::imgDir())),
                 qPrintable(check->styleSheet()));
        QVERIFY(check->styleSheet().contains(QStringLiteral("url(relative/x.png)")));
        QVERIFY(!up->icon().isNull());
        QVERIFY(!up->icon().pixmap(QSize(8, 8)).isNull());

        // Applying twice changes nothing more.
        const QString once = check->styleSheet();
        applyFormImages(ui);
        QCOMPARE(check->styleSheet(), once);

        // The picture gone: an empty icon, no failure.
        QVERIFY(QFile::remove(platform::imgDir() + QStringLiteral("arrowup.png")));
        applyFormImages(ui);
        QVERIFY(up->icon().isNull());
    }

    void imagePathChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("present") << "tick.png" << true;
        QTest::newRow("missing") << "nothere.png" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent folder") << "../tick.png" << false;
        QTest::newRow("sub folder") << "img/tick.png" << false;
        QTest::newRow("absolute") << "/tick.png" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("a folder") << "sub" << false;
    }
    void imagePathChecks()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        platform::setRootOverride(root.path());
        QVERIFY(writePng(platform::imgDir() + QStringLiteral("tick.png")));
        QVERIFY(writePng(platform::imgDir() + QStringLiteral("../tick.png")));
        QVERIFY(QDir().mkpath(platform::imgDir() + QStringLiteral("sub")));
        const QString path = formImagePath(name);
        QCOMPARE(!path.isEmpty(), found);
        if (found)
            QCOMPARE(path, platform::imgDir() + name);
    }
};

QTEST_MAIN(FormImagesTest)
#include "test_form_images.moc"
