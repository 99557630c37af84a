#include "screens/diagnosis/vcu_requests.h"

#include "shell/screen_ids.h"

#include "bus/process_image.h"

namespace vcurequests {

ScreenCommands ScreenCommands::from(const ProcessImage &img)
{
    ScreenCommands c;
    c.faultScreen = img.MVB_FAULT_SCREEN;
    c.setScreen = img.MVB_SET_SCREEN;
    c.clearScreen = img.MVB_CLEAR_SCREEN;
    c.info = {img.MVB_INFO1, img.MVB_INFO2, img.MVB_INFO3, img.MVB_INFO4, img.MVB_INFO5, img.MVB_INFO6};
    c.infoClear = img.MVB_INFO_CLEAR;
    return c;
}

Decision decide(const ScreenCommands &c, int old)
{
    const bool newRequest = c.faultScreen != old;
    if (c.infoClear == 0 && c.clearScreen == 0) {
        for (int n = 1; n <= 6; ++n)
            if (c.info[size_t(n - 1)] == 1 && (n < 6 || newRequest))
                return {Action::Information, kFirstInformation - 1 + n, false};
    }
    if (!newRequest || c.setScreen != 1 || c.clearScreen != 0)
        return {};
    if (c.faultScreen == vcu_page::Unnumbered)
        return {Action::None, vcu_page::Unnumbered, true};
    if (vcu_page::isPage(c.faultScreen))
        return {Action::Page, c.faultScreen, true};
    // Any other number is a message on the fault pop-up, in its class: a
    // number below 100 is shown as an information message there, cleared
    // as any other message.
    return {Action::Message, c.faultScreen, true};
}

Clear decideClear(const ScreenCommands &c)
{
    if (c.clearScreen == 1)
        return Clear::All;
    if (c.infoClear == 1)
        return Clear::Information;
    return Clear::None;
}

} // namespace vcurequests
