/*
 * Writes fixed demonstration values into the process image and the bus working values, one
 * numbered set at a time. Each table lists six entries in set order, and a put overload copies
 * entry set-1 into its target unless it is the keep marker, so a set changes only the fields it
 * gives a value. DemonstrationSets steps through sets 1 to 6 cyclically and counts the RIOM
 * telegrams as read after each write.
 */
#include "bus/demonstration_sets.h"

#include "bus/riom_decoding.h"

#include <QStringList>

namespace demonstration {

namespace {

using Ints = std::array<int, kSets>;
using Doubles = std::array<double, kSets>;
using Texts = std::array<const char *, kSets>;

// A dash in the table: the set leaves the value alone.
constexpr int kKeep = -1000000;
// A null entry marks a kept text, so a kept entry never reaches QString::fromLatin1.
const char *const kKeepText = nullptr;

void put(int &target, const Ints &values, int s)
{
    if (values[s] != kKeep)
        target = values[s];
}

void put(double &target, const Doubles &values, int s)
{
    // The int marker converted to double compares exactly, so a double entry of -1000000.0 also
    // counts as keep.
    if (values[s] != double(kKeep))
        target = values[s];
}

void put(QString &target, const Texts &values, int s)
{
    if (values[s] != kKeepText)
        target = QString::fromLatin1(values[s]);
}

} // namespace

void writeSet(int set, ProcessImage &img, BusWorkingValues &work)
{
    // Set numbers count from 1, so set 4 reads index 3 of every table; 0, 7 or a negative number
    // change nothing.
    if (set < 1 || set > kSets)
        return;
    const int s = set - 1;
    const int K = kKeep;
    const char *const T = kKeepText;

    // Set 4, for example, writes speed 60 and text "60" and leaves MVB_te_be_Demand1 alone, as
    // only set 1 gives it a value.
    put(img.MVB_Speed, Ints{33, 80, 125, 60, 40, 10}, s);
    const Texts speedTexts{"33", "80", "125", "60", "40", "10"};
    put(img.MVB_Speed_String, speedTexts, s);
    put(img.MVB_VACT_String, speedTexts, s);
    put(img.MVB_te_be_b1, Ints{-50, -50, 200, 150, 50, 50}, s);
    put(img.MVB_te_be_b2, Ints{-50, -50, 200, 150, 50, 52}, s);
    const Texts effortTexts{"????", "50", "200", "150", "160", "????"};
    put(img.MVB_te_be_b1_String, effortTexts, s);
    put(img.MVB_te_be_b2_String, effortTexts, s);
    put(work.MVB_te_be_Demand1, Doubles{-50.0, K, K, K, K, K}, s);
    put(img.MVB_te_be_Demand_String, Texts{"-50", T, T, T, T, T}, s);
    put(img.MVB_UPRIM, Doubles{K, 24.5, 24.5, 22.0, 24.5, 24.5}, s);
    put(img.MVB_UPRIM_String, Texts{"????", "24.5", "24.5", "22", "24.5", "????"}, s);
    put(img.MVB_UBattery, Doubles{88.0, 106.0, 110.0, 90.7, 83.0, 110.5}, s);
    put(img.MVB_UBattery_String, Texts{"????", "106", "110", "90.7", "83", "????"}, s);
    put(img.MVB_BP_Demand, Doubles{5.2, 5.2, 5.2, 3.7, 5.2, 5.2}, s);
    put(img.MVB_BP_Demand_String, Texts{"????", "5.2", "5.2", "5.2", "5.2", "????"}, s);
    put(img.MVB_MR, Ints{2, 1, 0, 1, 1, 2}, s);
    const Ints brakes{2, 0, 0, 1, 1, 2};
    put(img.MVB_Loco_Break, brakes, s);
    put(img.MVB_Auto_Break, brakes, s);
    put(img.MVB_Direction, Ints{1, 2, 2, 1, 2, 2}, s);
    put(img.MVB_Loco1_Cab_Active, Ints{1, 2, 0, 2, 0, 3}, s);
    put(img.MVB_Loco2_Cab_Active, Ints{2, 2, 0, 2, 0, 3}, s);
    put(img.MVB_Loco1_ISO_Status, Ints{0, 90, 0, 0, 90, 90}, s);
    put(img.MVB_Loco2_ISO_Status, Ints{0, 0, 0, 0, 90, 0}, s);
    const Texts iso{"00", "00", "00", "00", "00", "00"};
    put(img.MVB_Loco1_ISO_Status_String, iso, s);
    put(img.MVB_Loco2_ISO_Status_String, iso, s);
    const Ints lamps{1, 0, 1, 1, 1, 2};
    // The same per-set value goes to all seven lamp fields; pointers let one put call serve each
    // field.
    for (int *lamp : {&img.MVB_LSDJ, &img.MVB_BPPB, &img.MVB_BPCS, &img.MVB_LSP, &img.MVB_LSVW, &img.MVB_LSFI,
                      &img.MVB_BPFA})
        put(*lamp, lamps, s);
    const Ints gear{2, 0, 0, 1, 1, 2};
    put(img.MVB_Panto, gear, s);
    put(img.MVB_VCB, gear, s);
    const Texts icp{"550", "504", "504", "570", "590", "504"};
    put(img.MVB_ICP1_Node_String, icp, s);
    put(img.MVB_ICP2_Node_String, icp, s);
    const Texts viu{"211", "222", "333", "444", "555", "9999"};
    put(img.MVB_VIU1_SLG1_Node_String, viu, s);
    put(img.MVB_VIU2_SLG2_Node_String, viu, s);
    const Texts alg{"224", T, T, "225", T, "222"};
    put(img.MVB_ALG1_Node_String, alg, s);
    put(img.MVB_ALG2_Node_String, alg, s);
    put(img.MVB_Master_Node_ICP_String, Texts{"334", T, T, "335", T, "333"}, s);
    put(img.MVB_Loco1_NO_String, Texts{"31261", "31262", "31263", "31264", "31265", "31260"}, s);
    put(img.MVB_Loco2_NO_String, Texts{"31271", "31272", "31273", "31274", "31275", "31270"}, s);
    put(img.MVB_Loco3_NO_String, Texts{T, "31282", "31283", "31284", "31285", T}, s);
    put(img.MVB_LOCO2_Show, Ints{1, 3, 3, 4, 4, 1}, s);
    put(img.MVB_LOCO1_SUB_System[2], Ints{10, 10, 90, 10, 10, 10}, s);
    put(img.MVB_LOCO1_SUB_System[9], Ints{2, 2, 10, 2, 2, 2}, s);
    put(img.MVB_LOCO1_SUB_System[10], Ints{90, 90, K, 0, 90, 90}, s);
    put(img.MVB_LOCO1_SUB_System[14], Ints{K, K, 0, K, K, K}, s);
    put(img.MVB_LOCO1_SUB_System[17], Ints{1, 0, 1, 1, 1, 1}, s);
    put(img.MVB_Loco_Simulation_Status, Ints{K, K, K, K, K, 0}, s);

    // Row i holds LED i for sets 1 to 6, so LED 3 in set 4 takes riomLeds[3][3], which is 2.
    static const Ints riomLeds[8] = {
        {1, 2, 0, 1, 1, 0}, {2, 1, 1, 0, 1, 1}, {1, 0, 0, 1, 0, 1}, {1, 1, 1, 2, 0, 1},
        {1, 2, 1, 1, 2, 1}, {2, 1, 0, 1, 0, 1}, {1, 1, 1, 1, 2, 1}, {1, 2, 2, 0, 1, 1},
    };
    for (int i = 0; i < 8; ++i)
        put(img.RIOM_INFO_34_LED_Status1[i], riomLeds[i], s);
    // LEDs 32 to 47 change only in set 6, which sets each to 2; other sets leave them as they
    // were.
    for (int i = 32; i <= 47; ++i)
        put(img.RIOM_INFO_34_LED_Status1[i], Ints{K, K, K, K, K, 2}, s);
    for (int i : {0, 2, 4})
        put(img.RIOM_INFO_Other_LED_Status1[i], Ints{1, 0, 1, 2, 2, 0}, s);
}

void countRiomReads(ProcessImage &image)
{
    // Each of the three telegrams' pass counters rises by one per call.
    for (int telegram : {riom::SourceA, riom::SourceB, riom::OwnTelegram})
        ++image.RIOM_Telegram_Passes1[size_t(telegram)];
}

int DemonstrationSets::writeNext(ProcessImage &image, BusWorkingValues &work)
{
    const int set = next_;
    writeSet(set, image, work);
    countRiomReads(image);
    // After set 6 the counter returns to 1; the set just written is returned, not the one that
    // follows.
    next_ = set >= kSets ? 1 : set + 1;
    return set;
}

} // namespace demonstration
