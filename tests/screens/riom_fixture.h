#pragma once
// A display with the RIOM screens on a sample tree. The pages read the GUI's
// process image copy, which the tests write directly; lamps are told apart
// by the colours of the sample tree's placeholder pictures.

#include "shell/shell_fixture.h"
#include "shell/widget_snapshot.h"

#include "bus/riom_decoding.h"
#include "bus/shared_state.h"
#include "screens/riom/riom_screen.h"
#include "screens/screen_list.h"

#include <QLabel>

class RiomFixture : public ShellFixture {
public:
    // The window's own RIOM pages, registered with its shell, in the
    // maintenance area as its access leaves it (the home row no longer takes
    // the keys).
    RiomFixture()
    {
        riom = &open().screens().riom().pages();
        window->navigation().we_are_in_home = 0;
    }

    riom::SetView<ProcessImage> set(int n) { return riom::setOf(guiImage(), n); }
    Navigation &nav() { return window->navigation(); }
    QLabel *label(const char *name) { return window->findChild<QLabel *>(QLatin1String(name)); }
    QWidget *widget(const char *name) { return window->findChild<QWidget *>(QLatin1String(name)); }

    // Opens page `select` and returns its set.
    riom::SetView<ProcessImage> openPage(int select)
    {
        riom->open(select);
        return set(riom::setOfPage(select));
    }

    RiomScreens *riom = nullptr;
};

// A RIOM display kept across the rows of a table, with the process image
// and the widgets' looks it had when new.
struct KeptRiomDisplay {
    KeptRiomDisplay()
    {
        widgets.take(*fx.window);
        image = guiImage();
    }

    // Back to the new display's image, looks and maintenance area, the
    // last animated click released first (its slot would run in the next
    // row). Opening a page sets the key state afresh.
    void restore()
    {
        QVERIFY(QTest::qWaitFor([this] { return animatedclicks::allReleased(*fx.window); }, testsupport::scaledMs(30000)));
        guiImage() = image;
        widgets.restore();
        fx.nav().we_are_in_home = 0;
    }

    RiomFixture fx;
    WidgetSnapshot widgets;
    ProcessImage image;
};

// The picture a lamp shows, by the colour of the sample tree's placeholder:
// "yellow", "green", "RIOM", "nomvb", "red", "RIOMS", "none" or "other".
inline QString lampColour(const QLabel *lamp)
{
    if (!lamp)
        return QStringLiteral("missing");
    const QPixmap pm = lamp->pixmap();
    if (pm.isNull())
        return QStringLiteral("none");
    // Near the top middle: inside every placeholder shape, above its caption.
    const QColor c = pm.toImage().pixelColor(pm.width() / 2, 5);
    struct Named {
        const char *name;
        QColor colour;
    };
    const Named known[] = {
        {"yellow", QColor(230, 150, 0)}, {"green", QColor(0, 170, 20)},  {"RIOM", QColor(70, 130, 180)},
        {"nomvb", QColor(63, 63, 63)},   {"red", QColor(200, 20, 20)},   {"RIOMS", QColor(40, 90, 200)},
    };
    for (const Named &k : known) {
        if (qAbs(c.red() - k.colour.red()) + qAbs(c.green() - k.colour.green()) + qAbs(c.blue() - k.colour.blue())
            < 30)
            return QLatin1String(k.name);
    }
    return QStringLiteral("other");
}
