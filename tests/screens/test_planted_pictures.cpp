// Whatever stands at the pictures of the image folder, the display starts
// and every page the driver or maintainer opens shows at once: a pipe at a
// picture's name (whose open would wait for a writer that never comes), a
// link (to a good picture elsewhere, which must not be read through it) or
// a folder gives an empty picture, never a wait. Each page is opened and
// painted (style sheets read their pictures only when painted) on a
// started window offscreen, the picture at every name of the image folder
// planted; a control row with the sample pictures shows the fixture reads
// and shows them.

#include "../shell/popup_fixture.h"

#include "screens/diagnosis/diagnosis_details_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/maintenance_screen.h"
#include "recorder/recorder_state.h"
#include "screens/screen_list.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "support/dds_record_maker.h"
#include "support/memory_bound.h"
#include "platform/picture_file.h"
#include "support/hostile_pictures.h"
#include "support/picture_bytes.h"
#include "support/planted_files.h"
#include "support/promise_time.h"
#include "support/process_memory.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>

#include <cstring>
#include <functional>

namespace {

using testsupport::planted::Kind;

// The promise checked: a page shows within the time the program promises
// for a stop. Plain, not stretched under load (a sanitizer build's own
// slowdown allowed).
constexpr int kPageBoundMs = testsupport::promiseMs(2000);
// Only the guard that frees a page held by a pipe, so the test ends.
const int kReleaseAfterMs = testsupport::scaledMs(3000);

// The control row: the sample pictures as they are.
constexpr int kSamplePictures = -1;

QStringList picturePaths()
{
    QStringList paths;
    for (const sampletree::ImageSpec &image : sampletree::imageNames())
        paths << platform::imgDir() + QLatin1String(image.name);
    return paths;
}

struct Opening {
    const char *name;
    int screen;
    std::function<void(MainWindow &)> open;
    // What the page then does on its own (a load on a worker), untimed.
    std::function<void()> settle = [] {};
};

std::function<void(MainWindow &)> processEntry(const char *entry)
{
    return [entry](MainWindow &w) {
        clickNamed(w, "process");
        clickNamed(w, entry);
    };
}

std::function<void(MainWindow &)> maintenanceEntry(const char *entry)
{
    return [entry](MainWindow &w) {
        w.navigation().we_are_in_home = 0;
        w.maintenance();
        clickNamed(w, entry);
    };
}

// The pages opened in each row, in this order; together they show every
// picture of the image folder that a page names.
std::vector<Opening> openings()
{
    return {
        {"diagnosis list", screen_no::DiagnosisList, [](MainWindow &w) { clickNamed(w, "diagnosis"); },
         [] { QTRY_VERIFY(!blurr_screen_present); }}, // the list's first load ends
        {"diagnosis database", screen_no::DiagnosisDatabase, [](MainWindow &w) { clickNamed(w, "diag_db"); }},
        {"diagnosis details", screen_no::DiagnosisDetails,
         [](MainWindow &w) { w.screens().diagnosis().details().open(); }},
        {"node", screen_no::Node, processEntry("node")},
        {"energy", screen_no::Energy, processEntry("energy")},
        {"simulation", screen_no::Simulation, processEntry("simulation")},
        {"motor temperatures", screen_no::MotorTemperatures, processEntry("motortemp")},
        {"software versions", screen_no::SoftwareVersions, processEntry("software")},
        {"inching", screen_no::Inching, processEntry("inching")},
        {"date and time", screen_no::DateTime, processEntry("setdatetime")},
        {"condition data", screen_no::ConditionData, processEntry("condition")},
        {"motor converters", screen_no::MotorConverter, processEntry("motorconv")},
        {"DDU display", screen_no::DduDisplay, maintenanceEntry("ddudisplay")},
        {"event records", screen_no::EventRecord, maintenanceEntry("exporteventrecord")},
        {"telegrams", screen_no::MvbTelegram, maintenanceEntry("mvbtelegram")},
        {"freshness", screen_no::MvbFreshness, maintenanceEntry("mvbfreshness")},
        {"RIOM 1A inputs and outputs", screen_no::Riom1AIo, maintenanceEntry("vcu")},
        {"DDU configure", screen_no::DduConfigure,
         [](MainWindow &w) {
             maintenanceEntry("ddulogging")(w);
             w.screens().maintenance().dduServices().openConfigure();
         }},
        // Its reverse-wheel box is ticked: the tick is a style sheet's picture.
        {"cab page", screen_no::CabPage, [](MainWindow &w) { clickNamed(w, "Select_Cab"); }},
    };
}

// Every url() of every style sheet in the window: what Qt's style reads by
// itself when it paints.
QStringList styleSheetUrls(QWidget &window)
{
    static const QRegularExpression url(QStringLiteral("url\\(\\s*([^)\\s]*)\\s*\\)"));
    QStringList urls;
    QList<QWidget *> widgets = window.findChildren<QWidget *>();
    widgets << &window;
    for (QWidget *widget : std::as_const(widgets))
        for (auto it = url.globalMatch(widget->styleSheet()); it.hasNext();)
            urls << it.next().captured(1);
    urls.removeDuplicates();
    return urls;
}

using testsupport::resetPeak;
using testsupport::statusKb;

// What all pictures may take together beyond what the sample pictures
// take, with every picture at its bound: the cache's budget, a picture
// being decoded (Qt's allocation limit, 6 MiB), and what the widgets keep,
// no more than their boxes (well under 2 MiB: the form's picture labels
// and icons are small, the style sheets' ticks kept at their drawn size).
constexpr long kPicturesBoundKb = kPictureCacheBytes / 1024 + (6 + 2) * 1024;

// The resident memory's growth (kB) while a window starts and opens every
// page that shows pictures, each painted and the tick run, with every
// picture at its bound or the sample pictures.
long growthVisitingEveryPage(bool atTheBound)
{
    PopupFixture f;
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", testsupport::ddsRecords(0, 20));
    f.writeFault("DDS_fault2", {});
    if (atTheBound) {
        // The worst picture at every bound at once.
        const QByteArray largest = testsupport::hostile::worstPng(platform::kMaxPictureSide, platform::kMaxPictureBytes);
        for (const QString &path : picturePaths())
            if (!testsupport::RelocatedTree::write(path, largest))
                return -1;
    }
    reverse_wheel = 1;
    if (!resetPeak())
        return -1;
    const long base = statusKb("VmRSS:");
    MainWindow &w = f.open();
    access_codes::unlockMaintenance(access_codes::Code::Second);
    QElapsedTimer took;
    qint64 longestMs = 0;
    const char *longest = "";
    for (const Opening &page : openings()) {
        took.start();
        page.open(w);
        f.tick();
        w.grab();
        if (took.elapsed() > longestMs) {
            longestMs = took.elapsed();
            longest = page.name;
        }
        page.settle();
        if (pictures().bytes() > kPictureCacheBytes) {
            qWarning("the cache holds %lld bytes after %s", static_cast<long long>(pictures().bytes()), page.name);
            return -1;
        }
    }
    // And home again, where the tick sets most pictures.
    clickNamed(w, "home");
    f.tick();
    w.grab();
    qInfo("the longest page opening: %s, %lld ms; copies shown kept: %lld kB", longest,
          static_cast<long long>(longestMs), static_cast<long long>(pictures().shownBytes() / 1024));
    return statusKb("VmHWM:") - base;
}

} // namespace

class TestPlantedPictures : public QObject {
    Q_OBJECT

private slots:
    void everyPageShowsWhateverStandsAtItsPictures_data();
    void everyPageShowsWhateverStandsAtItsPictures();
    void picturesAtTheirBoundStayWithinTheirMemory();
};

void TestPlantedPictures::everyPageShowsWhateverStandsAtItsPictures_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("the sample pictures") << kSamplePictures;
    for (Kind kind : {Kind::Pipe, Kind::Link, Kind::Folder})
        QTest::newRow(testsupport::planted::nameOf(kind)) << int(kind);
}

void TestPlantedPictures::everyPageShowsWhateverStandsAtItsPictures()
{
    QFETCH(int, kind);
    PopupFixture f;
    // Records, so that the list shows rows, not its "No DDS Found" box.
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", testsupport::ddsRecords(0, 20));
    f.writeFault("DDS_fault2", {});
    const QStringList paths = picturePaths();
    if (kind != kSamplePictures) {
        // A link leads to a good picture elsewhere: taking it is the fault.
        const QString good = f.dir.filePath(QStringLiteral("elsewhere.png"));
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::green);
        for (const QString &path : paths) {
            QVERIFY2(testsupport::planted::plant(Kind(kind), path, good), qPrintable(path));
            QVERIFY(picture.save(good, "PNG"));
        }
    }
    reverse_wheel = 1;

    QElapsedTimer took;
    took.start();
    MainWindow *window = nullptr;
    {
        const testsupport::planted::PipeRelease release(paths, kReleaseAfterMs);
        window = &f.open();
        QVERIFY2(!release.freed(), "the start-up waited on a picture");
    }
    MainWindow &w = *window;
    access_codes::unlockMaintenance(access_codes::Code::Second);
    qInfo("started in %lld ms", static_cast<long long>(took.elapsed()));

    for (const Opening &page : openings()) {
        const testsupport::planted::PipeRelease release(paths, kReleaseAfterMs);
        took.restart();
        page.open(w);
        // Painting reads what style sheets name.
        w.grab();
        const qint64 ms = took.elapsed();
        QVERIFY2(!release.freed() && ms < kPageBoundMs,
                 qPrintable(QStringLiteral("%1 took %2 ms").arg(QLatin1String(page.name)).arg(ms)));
        QVERIFY2(screen_id == page.screen, page.name);
        page.settle();
    }

    // What the pages read came from no file of the tree but through the
    // program's own picture reading, and a style sheet names no file.
    for (const QString &url : styleSheetUrls(w))
        QVERIFY2(url.startsWith(QLatin1String(":/")), qPrintable(url));
    for (const sampletree::ImageSpec &image : sampletree::imageNames()) {
        const bool shown = !pictures().picture(QLatin1String(image.name)).isNull();
        QVERIFY2(shown == (kind == kSamplePictures), qPrintable(image.name));
    }
}

// Every picture of the image folder at its worst at once (the worst PNG at
// every bound: 4 MiB, 2048 x 2048 pixels), every page that shows pictures opened and
// painted: what all pictures take together stays within its bound. The
// same visit with the sample pictures is the measure of what the pages
// take besides, after a first visit that makes what a first window makes
// once for the process.
void TestPlantedPictures::picturesAtTheirBoundStayWithinTheirMemory()
{
    QVERIFY(growthVisitingEveryPage(false) >= 0);
    const long sample = growthVisitingEveryPage(false);
    const long atTheBound = growthVisitingEveryPage(true);
    qInfo("resident memory's growth over the visit: %.1f MB with the sample pictures, %.1f MB with every picture "
          "at its bound",
          sample / 1024.0, atTheBound / 1024.0);
    QVERIFY(sample >= 0 && atTheBound >= 0);
    // Under a sanitizer the growth is the sanitizer's too (its shadow of
    // every decoded picture, its quarantine of the freed ones): the bound
    // is the plain build's.
    if (!testsupport::kMemoryIsTheProgramsOwn)
        return;
    QVERIFY2(atTheBound - sample <= kPicturesBoundKb,
             qPrintable(QStringLiteral("%1 kB more than with the sample pictures; the bound %2 kB")
                            .arg(atTheBound - sample)
                            .arg(kPicturesBoundKb)));
}

QTEST_MAIN(TestPlantedPictures)
#include "test_planted_pictures.moc"
