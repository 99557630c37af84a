// The tick the style sheets name (tick.png) at a screen's size, every
// picture of the image folder at its largest accepted: ticking every box of
// the MVB pages (the processor filter's nineteen, the telegram filter's
// "ALL" and rows, the variable list's rows) keeps no more memory than the
// tick's drawn pixels. Qt's style decodes a sheet's picture once for each
// sheet that names it and keeps it whole; a screen-size tick kept whole by
// each box took 3 MiB a box.

#include "support/test_time.h"

#include "shell/shell_fixture.h"

#include "platform/picture_file.h"
#include "sample_tree.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"
#include "shell/screen_ids.h"
#include "support/hostile_pictures.h"
#include "support/memory_bound.h"
#include "support/mvb_browser_rows.h"
#include "support/process_memory.h"
#include "support/telegram_rows.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QRandomGenerator>
#include <QTableView>
#include <QTableWidget>

namespace {

using testsupport::statusKb;

// A sound PNG of the screen's size, the largest picture decoded whole (the
// reader shrinks a larger one to it): noise at 8 bits a channel with alpha,
// so it holds nearly its 3 MiB of pixels as a file too.
QByteArray screenSizePng()
{
    QImage picture(platform::kShownSize, QImage::Format_ARGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = noise.generate();
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return {};
    return png;
}

// Every picture of the image folder at its largest accepted, tick.png at
// the screen's size.
bool plantLargestPictures(const QByteArray &tick)
{
    const QByteArray largest = testsupport::hostile::worstPng(platform::kMaxPictureSide, platform::kMaxPictureBytes);
    for (const sampletree::ImageSpec &image : sampletree::imageNames()) {
        const QString name = QLatin1String(image.name);
        const QString path = platform::imgDir() + name;
        if (!testsupport::RelocatedTree::write(path, name == QLatin1String("tick.png") ? tick : largest))
            return false;
    }
    return true;
}

const QVector<Telegram_Entry> kPorts = {telegramEntry(510, 2, 4), telegramEntry(3510, 1, 4),
                                        telegramEntry(5100, 2, 3), telegramEntry(620, 2, 2)};

struct PagesFixture {
    ShellFixture shell{1};
    MainWindow *window = nullptr;

    bool open(const QByteArray &tick)
    {
        if (!plantLargestPictures(tick))
            return false;
        window = &shell.open();
        useTelegramList(kPorts);
        fillBrowser(browser(), syntheticBrowserRows(40));
        window->navigation().we_are_in_home = 0;
        showBrowserPage(ui(), browser().view());
        screen_id = screen_no::MvbVariables;
        return true;
    }
    Ui_MainWindow &ui() { return shell.ui(); }
    MvbVariableBrowser &browser() { return window->screens().maintenance().variableBrowser(); }
    void click(const char *name) { clickNamed(*window, name); }
    // Paints `page` as it shows: style sheets read their pictures only when
    // they paint. The picture made is let go at once.
    static void paint(QWidget *page) { (void)page->grab(); }
};

// The resident memory (kB) that ticking every box of the MVB pages keeps,
// each page shown and painted unticked first.
long keptByTicking(PagesFixture &f)
{
    Ui_MainWindow &ui = f.ui();
    QWidget *const list = f.browser().view();
    f.paint(list);
    f.click("mvbvar_filter");
    f.click("proc_filter");
    f.paint(ui.Gmvbvar_filter);
    f.click("filter_cancel");
    f.click("mvbvar_filter");
    f.click("tele_filter");
    f.paint(ui.Gtelegram);
    const long before = statusKb("VmRSS:");

    ui.filtertelegram_all->setChecked(true);
    for (int row = 0; row < ui.t_MVBfiltertelegram->rowCount(); ++row)
        ui.t_MVBfiltertelegram->item(row, 0)->setCheckState(Qt::Checked);
    f.paint(ui.Gtelegram);
    f.click("cancel_btn");
    f.click("mvbvar_filter");
    f.click("proc_filter");
    const QList<QCheckBox *> boxes = ui.Gmvbvar_checkbox->findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes)
        box->setChecked(true);
    f.paint(ui.Gmvbvar_filter);
    f.click("filter_cancel");
    for (int row = 0; row < f.browser().rowCount(); ++row)
        f.browser().list().setTicked(row, true);
    f.paint(list);
    const long after = statusKb("VmRSS:");
    qInfo("%lld processor boxes ticked; resident memory %.1f MB, kept by ticking %.1f MB",
          static_cast<long long>(boxes.size()), after / 1024.0, (after - before) / 1024.0);
    return before < 0 || after < 0 ? -1 : after - before;
}

} // namespace

class TestStyleSheetPictures : public QObject {
    Q_OBJECT

private slots:
    void everyBoxTickedCostsTheTicksDrawnPixels();
};

void TestStyleSheetPictures::everyBoxTickedCostsTheTicksDrawnPixels()
{
    const QByteArray tick = screenSizePng();
    QVERIFY(!tick.isEmpty() && tick.size() <= platform::kMaxPictureBytes);
    PagesFixture f;
    QVERIFY(f.open(tick));
    QVERIFY(f.ui().Gmvbvar_checkbox->findChildren<QCheckBox *>().size() > 1);
    const long kept = keptByTicking(f);
    QVERIFY(kept != -1);
    // Under a sanitizer the figure is the sanitizer's too.
    if (!testsupport::kMemoryIsTheProgramsOwn)
        return;
    // The tick's drawn pixels are a few kB a box size; a screen-size tick
    // kept whole even once would take its 3 MiB.
    constexpr long kBoundKb = platform::kMaxDecodedPictureBytes / 1024;
    QVERIFY2(kept < kBoundKb, qPrintable(QStringLiteral("ticking kept %1 kB; less than %2 kB, one screen-size "
                                                        "picture, is the bound")
                                             .arg(kept)
                                             .arg(kBoundKb)));
}

QTEST_MAIN(TestStyleSheetPictures)
#include "test_style_sheet_pictures.moc"
