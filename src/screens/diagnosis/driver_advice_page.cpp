/*
 * Lays out and runs the driver advice group box `Gfaultdriveradvice`. `open` places each widget at
 * a fixed geometry and style, titles the page with the message class, hides the advice button and
 * shows page 1. `previousPage` and `nextPage` clamp the number, and `showPage` stores it and shows
 * the one matching label. `back` hides the group and raises `Gfault` in the same rectangle. The
 * current page lives in the global `globle_faultlabel`, not in this object, so `page()` returns
 * whatever was last stored there.
 */
#include "screens/diagnosis/driver_advice_page.h"

#include "screens/diagnosis/vcu_message_popups.h"
#include "shell/globals.h"
#include "shell/pictures.h"

#include "ui/form.h"

#include <QtGlobal>

using namespace vcustyles;

namespace {

const QString Advice_Panel_Style =
    QStringLiteral("font: 75 22pt DejaVu Sans;background-color: rgb(204, 112, 0);color: rgb(0, 0, 0);");
const QString Advice_Page_Style =
    QStringLiteral("font: 75 16pt DejaVu Sans;background-color: rgb(0, 0, 0);color: rgb(255, 255, 255);");
const QString Advice_Number_Style =
    QStringLiteral("font: 75 28pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(165, 53, 53);");
const QString Advice_Header_Style = QStringLiteral(
    "font: 75 20pt DejaVu Sans;background-color: rgb(0, 0, 0);border: 1px solid rgb(41, 36, 36);color: rgb(255, "
    "255, 255);");

// Shared by `open` and `back`, so the advice page and the fault pop-up cover exactly the same
// area.
const QRect kPageRect(2, 52, 1020, 527);
const QSize kArrowSize(37, 37);

// Icon of fault_button on the advice page: the information class takes the
// plain information picture here.
QString adviceIcon(vcumessages::MessageClass c)
{
    // Every other class takes the icon that `classIcon` gives it.
    return c == vcumessages::MessageClass::Information ? QStringLiteral("info.png") : classIcon(c);
}

} // namespace

DriverAdvicePage::DriverAdvicePage(Ui_MainWindow &ui, ShellServices &shell) : ui_(ui), shell_(shell) {}

// Reads the global, so any other writer of `globle_faultlabel` changes what this returns.
int DriverAdvicePage::page() const { return globle_faultlabel; }

void DriverAdvicePage::open(vcumessages::MessageClass messageClass)
{
    shell_.grpbox_setvisible();
    ui_.fault_button->hide();
    ui_.Gfaultdriveradvice->show();
    ui_.Gfaultdriveradvice->raise();
    ui_.driveradvice->setFocusPolicy(Qt::NoFocus);
    show::picture(ui_.image, QStringLiteral("faultimg.png"));
    show::icon(ui_.up_button, QStringLiteral("arrowup.png"), kArrowSize);
    show::icon(ui_.down_button, QStringLiteral("arrowdown.png"), kArrowSize);
    ui_.Gfaultdriveradvice->setGeometry(kPageRect);

    place(ui_.msg_panel, QRect(23, 204, 830, 315), Advice_Panel_Style);
    place(ui_.DriveradviceBack, QRect(875, 124, 114, 60), Message_Button_Style);
    place(ui_.down_button, QRect(875, 409, 114, 100), Message_Button_Style);
    place(ui_.driveradvicetext1, QRect(22, 13, 832, 36), Message_Band_Style);
    place(ui_.driveradvicetext2, QRect(23, 51, 830, 147), Message_Band_Style);
    ui_.driveradvicetext3->setGeometry(23, 14, 312, 34);
    place(ui_.driveradvicetext5, QRect(337, 14, 135, 34), Message_Label_Style);
    ui_.driveradvicetext5->setText(kReceived);
    place(ui_.page_no, QRect(875, 315, 114, 80), Advice_Number_Style);
    place(ui_.up_button, QRect(875, 201, 114, 100), Message_Button_Style);
    place(ui_.header, QRect(23, 165, 829, 35), Advice_Header_Style);
    place(ui_.image, QRect(885, 13, 100, 100), Message_Icon_Style);
    // The four advice labels lie on the same rectangle as `msg_panel`; `showPage` then leaves only
    // one of them visible.
    for (QLabel *p : {ui_.page1, ui_.page2, ui_.page3, ui_.page4}) {
        p->setGeometry(23, 204, 829, 315);
        show::style(p, Advice_Page_Style);
        p->setWordWrap(true);
        p->raise();
    }
    // Title, time and lines lie over the bands.
    for (QWidget *w : {static_cast<QWidget *>(ui_.header), static_cast<QWidget *>(ui_.driveradvicetext3),
                       static_cast<QWidget *>(ui_.driveradvicetext4), static_cast<QWidget *>(ui_.driveradvicetext5),
                       static_cast<QWidget *>(ui_.driveradviceline1), static_cast<QWidget *>(ui_.driveradviceline2),
                       static_cast<QWidget *>(ui_.driveradviceline3), static_cast<QWidget *>(ui_.driveradviceline4)})
        w->raise();

    // The message's four lines share the band above the advice header in
    // equal rows, each tall enough for its font, so no line cuts into the
    // next or into the header.
    QLabel *const lines[4] = {ui_.driveradviceline1, ui_.driveradviceline2, ui_.driveradviceline3,
                              ui_.driveradviceline4};
    // The rows start at y 53, 81, 109 and 137 and are each 28 high, so the last one ends at 165,
    // where the header begins.
    for (int i = 0; i < 4; ++i)
        lines[i]->setGeometry(33, 53 + 28 * i, 810, 28);
    centreVertically({lines[0], lines[1], lines[2], lines[3]});
    ui_.header->raise();

    // The class of the message this page belongs to.
    ui_.driveradvicetext3->setText(vcumessages::classTitle(messageClass));
    ui_.driveradvicetext3->show();
    centreVertically({ui_.driveradvicetext3, ui_.driveradvicetext4, ui_.driveradvicetext5});
    show::icon(ui_.fault_button, adviceIcon(messageClass), QSize(91, 31));

    // Hidden while the page is up; `back` shows it again.
    ui_.driveradvice->hide();
    ui_.temp_label->hide();
    showPage(kFirstPage);
}

// Clamped rather than wrapped: on page 1, qMax(1, 0) keeps it at 1.
void DriverAdvicePage::previousPage() { showPage(qMax(kFirstPage, globle_faultlabel - 1)); }

// On page 4, qMin(4, 5) keeps it at 4.
void DriverAdvicePage::nextPage() { showPage(qMin(kLastPage, globle_faultlabel + 1)); }

void DriverAdvicePage::showPage(int page)
{
    globle_faultlabel = page;
    ui_.page_no->setText(QString::number(page));
    QLabel *const pages[4] = {ui_.page1, ui_.page2, ui_.page3, ui_.page4};
    // For page 2 only `page2` is visible; a number outside 1 to 4 hides all four.
    for (int i = 0; i < 4; ++i)
        pages[i]->setVisible(i + 1 == page);
}

void DriverAdvicePage::back()
{
    ui_.Gfaultdriveradvice->hide();
    // Writes the current page number back into `page_no` before the pop-up returns.
    ui_.page_no->setText(QString::number(globle_faultlabel));
    ui_.Gfault->show();
    ui_.Gfault->setGeometry(kPageRect);
    ui_.Gfault->raise();
    ui_.DriveradviceBack->setFocusPolicy(Qt::NoFocus);
    ui_.driveradvice->show();
}
