// One look on every platform the display runs on off the board. The picture
// tool draws the same page on the offscreen platform (where the tests and
// the tool's earlier pictures run), on the X platform under Xvfb (the
// display served over VNC runs there), also with a desktop that asks for
// another style and with one whose GTK theme is dark, and on Qt's own vnc
// platform (the PC run's fallback); each picture must be the offscreen one,
// pixel for pixel. The pages: lists longer than their view, whose scroll
// bars leave their track to the widget style and whose headers' text to
// the palette, and the home page's gauge and stale converters and motors,
// which the palette draws (the gauge's rim, the pictures' disabled grey).

#include "sample_tree.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Generous: a sanitizer build takes many seconds to bring the window up.
const int kShotMs = testsupport::scaledMs(60000);
const int kServerMs = testsupport::scaledMs(20000);

// The colour of the lists' scroll-bar handles in the form's style sheets.
const QRgb kHandleColour = qRgb(0x30, 0xb2, 0xd1);

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// The pixels where two pictures of one size differ: how many, and the
// rectangle around them.
struct Difference {
    int pixels = 0;
    QRect where;
};

Difference difference(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    Difference found;
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            if (l[x] != r[x]) {
                ++found.pixels;
                found.where |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

int pixelsOf(const QImage &image, QRgb colour)
{
    const QImage plain = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < plain.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(plain.constScanLine(y));
        for (int x = 0; x < plain.width(); ++x)
            count += line[x] == colour;
    }
    return count;
}

} // namespace

class TestPlatformLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageLooksAsOnTheOffscreenPlatform_data();
    void pageLooksAsOnTheOffscreenPlatform();

private:
    QImage shot(const QStringList &page, const QString &platform, const QStringList &settings);

    QTemporaryDir dir_;
    QString tree_;
    QProcess xServer_;
    QString xDisplay_; // ":<n>" of the Xvfb the test started; empty without Xvfb
    QHash<QString, QImage> offscreen_;
};

void TestPlatformLook::initTestCase()
{
    QVERIFY(dir_.isValid());
    tree_ = dir_.filePath(QStringLiteral("tree"));
    QString error;
    QVERIFY2(sampletree::makeSampleTree(tree_, &error, 1), qPrintable(error));

    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return; // the X rows skip, saying so
    // Xvfb takes the first free display number and writes it to its output.
    xServer_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    QVERIFY2(xServer_.waitForStarted(kServerMs), qPrintable(xServer_.errorString()));
    QByteArray printed;
    QElapsedTimer waited;
    waited.start();
    while (!printed.contains('\n') && waited.elapsed() < kServerMs && xServer_.state() == QProcess::Running) {
        xServer_.waitForReadyRead(int(kServerMs - waited.elapsed()));
        printed += xServer_.readAllStandardOutput();
    }
    bool number = false;
    printed.trimmed().toInt(&number);
    QVERIFY2(number, qPrintable(QStringLiteral("Xvfb gave no display number: ")
                                + QString::fromLocal8Bit(printed + xServer_.readAllStandardError())));
    xDisplay_ = QLatin1Char(':') + QString::fromLatin1(printed.trimmed());
}

void TestPlatformLook::cleanupTestCase()
{
    if (xServer_.state() == QProcess::NotRunning)
        return;
    xServer_.terminate();
    if (!xServer_.waitForFinished(kServerMs)) {
        xServer_.kill();
        xServer_.waitForFinished(kServerMs);
    }
}

// The page's picture as the tool takes it on `platform`, with the
// environment's `settings` (NAME=value) added.
QImage TestPlatformLook::shot(const QStringList &page, const QString &platform, const QStringList &settings)
{
    const QString out = dir_.filePath(QStringLiteral("shot.png"));
    QFile::remove(out);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_STYLE_OVERRIDE"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    for (const QString &setting : settings)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(DDU_SCREENSHOT_TOOL),
               QStringList{QStringLiteral("--root"), tree_} + page + QStringList{QStringLiteral("--out"), out});
    if (!tool.waitForFinished(kShotMs)) {
        tool.kill();
        tool.waitForFinished(kShotMs);
        qWarning("the picture tool on %s did not end within %d ms", qPrintable(platform), kShotMs);
        return QImage();
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning("the picture tool on %s ended with status %d (%s)", qPrintable(platform), tool.exitCode(),
                 tool.exitStatus() == QProcess::NormalExit ? "exit" : "crash");
        return QImage();
    }
    return QImage(out);
}

void TestPlatformLook::pageLooksAsOnTheOffscreenPlatform_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("scrollBar");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("onX");

    // The picture holds the diagnosis page's box, the variable list with its
    // scroll bar and arrows, or the home page's gauge, converters and motors
    // (stale, as no bus runs): never the clock, which moves.
    QStringList homeParts{QStringLiteral("--widget"), QStringLiteral("gaugeWidget_4")};
    for (int converter = 1; converter <= 4; ++converter)
        homeParts << QStringLiteral("--widget") << QStringLiteral("loco_inverter%1").arg(converter);
    for (int motor = 1; motor <= 6; ++motor)
        homeParts << QStringLiteral("--widget") << QStringLiteral("loco_inverter_circle%1").arg(motor);
    const struct {
        const char *name;
        QStringList arguments;
        bool scrollBar;
    } pages[] = {
        {"diagnosis list",
         {QStringLiteral("--dds"), QStringLiteral("50"), QStringLiteral("--box"), QStringLiteral("Gdiagnostics"),
          QStringLiteral("--widget"), QStringLiteral("Gdiagnostics")},
         true},
        {"MVB variables list",
         {QStringLiteral("--variables"), QStringLiteral("40"), QStringLiteral("--widget"), QStringLiteral("t_mvbvar")},
         true},
        {"home page", homeParts, false},
    };
    const QString vnc = QStringLiteral("vnc:size=1024x768:port=%1");
    for (const auto &page : pages) {
        const QString name = QString::fromLatin1(page.name);
        QTest::addRow("%s, X", page.name)
            << name << page.arguments << page.scrollBar << QStringLiteral("xcb") << QStringList() << true;
        // A desktop whose theme names another style, as a PC's may.
        QTest::addRow("%s, X with a desktop asking for Windows", page.name)
            << name << page.arguments << page.scrollBar << QStringLiteral("xcb")
            << QStringList{QStringLiteral("QT_STYLE_OVERRIDE=Windows")} << true;
        // A GNOME desktop in dark mode, as a desktop session picks it by
        // itself: Qt's GTK theme, which hands Fusion its dark palette. GTK
        // draws on the row's X server, not on a session's Wayland.
        QTest::addRow("%s, X under a dark GTK theme", page.name)
            << name << page.arguments << page.scrollBar << QStringLiteral("xcb")
            << QStringList{QStringLiteral("QT_QPA_PLATFORMTHEME=gtk3"), QStringLiteral("GTK_THEME=Adwaita:dark"),
                           QStringLiteral("GDK_BACKEND=x11")}
            << true;
        QTest::addRow("%s, Qt's vnc", page.name)
            << name << page.arguments << page.scrollBar << vnc.arg(freePort()) << QStringList() << false;
    }
}

void TestPlatformLook::pageLooksAsOnTheOffscreenPlatform()
{
    QFETCH(QString, page);
    QFETCH(QStringList, arguments);
    QFETCH(bool, scrollBar);
    QFETCH(QString, platform);
    QFETCH(QStringList, settings);
    QFETCH(bool, onX);
    if (onX && xDisplay_.isEmpty())
        QSKIP("Xvfb is not installed (tools/setup.sh installs it): the X platform's look is not compared");
    // Without the plugin Qt quietly keeps its own theme, and the row would
    // compare the plain X look again.
    if (settings.contains(QStringLiteral("QT_QPA_PLATFORMTHEME=gtk3"))
        && !QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                          + QStringLiteral("/platformthemes/libqgtk3.so")))
        QSKIP("Qt's GTK theme is not installed (tools/setup.sh installs it): a dark desktop's look is not "
              "compared");

    if (!offscreen_.contains(page)) {
        const QImage reference = shot(arguments, QStringLiteral("offscreen"), {});
        QVERIFY2(!reference.isNull(), "no picture on the offscreen platform");
        // A list's page shows its scroll bar, so its track is compared.
        QVERIFY2(!scrollBar || pixelsOf(reference, kHandleColour) > 0, "no scroll-bar handle on the page");
        offscreen_.insert(page, reference);
    }
    const QImage reference = offscreen_.value(page);

    if (onX)
        settings << QStringLiteral("DISPLAY=") + xDisplay_;
    const QImage picture = shot(arguments, platform, settings);
    QVERIFY2(!picture.isNull(), qPrintable(QStringLiteral("no picture on %1").arg(platform)));
    QCOMPARE(picture.size(), reference.size());
    const Difference differs = difference(picture, reference);
    if (differs.pixels > 0) {
        // Kept in the test's own root for a look.
        QString name = QString::fromLatin1(QTest::currentDataTag());
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        const QString kept = QDir(qEnvironmentVariable("DDU_ROOT", QDir::tempPath())).filePath(name + QStringLiteral(".png"));
        picture.save(kept);
        QFAIL(qPrintable(QStringLiteral("%1 pixels differ from the offscreen picture, within (%2, %3) to "
                                        "(%4, %5) of the page; the picture: %6")
                             .arg(differs.pixels)
                             .arg(differs.where.left())
                             .arg(differs.where.top())
                             .arg(differs.where.right())
                             .arg(differs.where.bottom())
                             .arg(kept)));
    }
}

QTEST_MAIN(TestPlatformLook)
#include "test_platform_look.moc"
