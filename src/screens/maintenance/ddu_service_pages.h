#pragma once
// The DDU configure page (GConfigure, page 16) and the DDU settings page
// (G_ddusettings, page 20), which open over the DDU logging page behind the
// second access code, and the code prompts of the logging page's buttons
// and of Clear DDS.
//
// Only a right code at the password pad opens the pages, the file-transfer
// pop-up (stage 7) and the Clear DDS deletion (stage 8), whose result the
// configure page's status label shows. The transfers, the software update
// and the energy entry behind the pages' other buttons report into the
// status labels laid out here.

#include "screens/result_texts.h"
#include "screens/screen.h"

#include <functional>

class QWidget;

class DduServicePages : public Screen {
public:
    explicit DduServicePages(const ScreenContext &context);

    // Code prompts: each opens the password pad for its stage and hands
    // over what the right code opens or does.
    void askConfigure();    // "DDU CONFIGURE", stage 3
    void askSettings();     // "DDU SETTINGS", stage 4
    void askFileTransfer(); // "FILE TRANSFER", stage 7
    void askClearDds();     // "CLEAR DDS", stage 8

    // The pages, opened by the pad after a right code (dduconfigure,
    // ddusettings): laid out over the logging page, status label emptied.
    void openConfigure();
    void openSettings();
    // The file-transfer pop-up over the dimmed page, key cursor on its
    // first button; its close button hides it again.
    void openFileTransfer();
    void closeFileTransfer();
    // Clear DDS has emptied the store: what the diagnosis list does then.
    void setStoreDeletedHook(std::function<void()> hook) { storeDeleted_ = std::move(hook); }
    // Close buttons: back to the logging page (page 15), key cursor on its
    // first code button.
    void closeConfigure();
    void closeSettings();

    // Presence tests of the settings page, reported in its status label.
    void checkPendrive();
    void checkSdCard();

    // The texts the pages' own operations (Clear DDS, a DDS file the
    // recorder cannot write, the presence tests) leave in the status labels
    // (resulttexts::all()).
    static QList<resulttexts::Shown> statusTexts();

private:
    void closePage(QWidget *page);
    void clearDds();

    std::function<void()> storeDeleted_;
};
