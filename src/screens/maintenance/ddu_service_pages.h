#pragma once
// The DDU configure page (GConfigure, page 16) and the DDU settings page
// (G_ddusettings, page 20), which open over the DDU logging page behind the
// second access code, and the code prompts of the logging page's buttons
// and of Clear DDS.
//
// The pages are pop-up targets of the password pad (PopupTarget::
// DduConfigure, DduSettings): only a right code opens them. The pad runs
// the file-transfer pop-up (stage 7) and the Clear DDS deletion (stage 8)
// itself; the configure page's status label shows the result. The
// transfers, the software update and the energy entry behind the pages'
// other buttons report into the status labels laid out here.

#include "screens/screen.h"

class QWidget;

class DduServicePages : public Screen {
public:
    explicit DduServicePages(const ScreenContext &context);

    // Code prompts: each opens the password pad for its stage.
    void askConfigure();    // "DDU CONFIGURE", stage 3
    void askSettings();     // "DDU SETTINGS", stage 4
    void askFileTransfer(); // "FILE TRANSFER", stage 7
    void askClearDds();     // "CLEAR DDS", stage 8

    // The pages, opened by the pad after a right code (dduconfigure,
    // ddusettings): laid out over the logging page, status label emptied.
    void openConfigure();
    void openSettings();
    // Close buttons: back to the logging page (page 15), key cursor on its
    // first code button.
    void closeConfigure();
    void closeSettings();

    // Presence tests of the settings page, reported in its status label.
    void checkPendrive();
    void checkSdCard();

private:
    void closePage(QWidget *page);
};
