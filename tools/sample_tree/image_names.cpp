// The images the display loads from /home/qen/img/, with a size close to
// the one each is shown at. The locomotive pictures have the size of the
// boxes that show them: a label shows a picture at its own size, and the
// locomotive's number and isolation code are laid out over the picture.
#include "sample_tree.h"

namespace sampletree {

const QList<ImageSpec> &imageNames()
{
    static const QList<ImageSpec> names{
        {"Img_Inv_green.png", 48, 48},      {"Img_Inv_red.png", 48, 48},
        {"Img_Inv_grncircle1.png", 48, 48}, {"Img_Inv_grncircle2.png", 48, 48},
        {"Img_Inv_grncircle3.png", 48, 48}, {"Img_Inv_grncircle4.png", 48, 48},
        {"Img_Inv_grncircle5.png", 48, 48}, {"Img_Inv_grncircle6.png", 48, 48},
        {"Img_Inv_redcircle1.png", 48, 48}, {"Img_Inv_redcircle2.png", 48, 48},
        {"Img_Inv_redcircle3.png", 48, 48}, {"Img_Inv_redcircle4.png", 48, 48},
        {"Img_Inv_redcircle5.png", 48, 48}, {"Img_Inv_redcircle6.png", 48, 48},
        {"RIOM.png", 32, 32},               {"RIOMS.png", 32, 32},
        {"abrake_app.png", 64, 64},         {"abrake_rel.png", 64, 64},
        {"autobrk_nomvb.png", 64, 64},      {"lbrake_app.png", 64, 64},
        {"lbrake_rel.png", 64, 64},         {"locobrk_nomvb.png", 64, 64},
        {"arrowbottom.png", 48, 48},        {"arrowdown.png", 48, 48},
        {"arrowleft.png", 48, 48},          {"arrowright.png", 48, 48},
        {"arrowtop.png", 48, 48},           {"arrowup.png", 48, 48},
        {"err.png", 48, 48},                {"fault1.png", 48, 48},
        {"faultimg.png", 48, 48},           {"forward.png", 64, 64},
        {"reverse.png", 64, 64},            {"get_info.png", 48, 48},
        {"getinfo.png", 48, 48},            {"green.png", 32, 32},
        {"red.png", 32, 32},                {"yellow.png", 32, 32},
        {"green_loco.png", 145, 50},        {"grey_loco.png", 145, 50},
        {"red_loco.png", 145, 50},          {"icons.png", 48, 48},
        {"info.png", 48, 48},               {"iso.png", 48, 48},
        {"led_green.png", 32, 32},          {"led_grey.png", 32, 32},
        {"led_nomvb.png", 32, 32},          {"led_red.png", 32, 32},
        {"led_yellow.png", 32, 32},         {"ledsmall_nomvb.png", 24, 24},
        {"lock.png", 48, 48},               {"unlock.png", 48, 48},
        {"motorconv_loco.png", 200, 70},    {"panto_dwn.png", 64, 64},
        {"panto_nomvb.png", 64, 64},        {"panto_upgreen.png", 64, 64},
        {"simulation.png", 48, 48},         {"tebe_green.png", 48, 48},
        {"tebe_orange.png", 48, 48},        {"tick.png", 32, 32},
        {"vcb_closegreen.png", 64, 64},     {"vcb_nomvb.png", 64, 64},
        {"vcb_open.png", 64, 64},           {"vm.png", 48, 48},
    };
    return names;
}

} // namespace sampletree
