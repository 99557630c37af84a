#include "bus/riom_decoding.h"

#include "bus/lifesign.h"
#include "bus/own_ports.h"
#include "bus/text_forms.h"

namespace riom {
namespace {

// F-code 4, so every telegram here is a full 16-word port.
constexpr quint16 kF4 = 4;
// For RIOM 1A (own port 1080), source A is port 1580, source B is 2080 and the version telegram is
// 1082.
constexpr quint16 kSourceAOffset = 500;
constexpr quint16 kSourceBOffset = 1000;
constexpr quint16 kVersionOffset = 2;

// One module: its own port and its place in the supervision table.
struct Module {
    quint16 ownPort;
    unsigned slotBase; // first of its four supervision slots
};
// Slot bases 0, 4, 8 and 12 give each module four slots, 0 to 15 in all. For example, 2A's version
// telegram uses slot 8 + 3 = 11.
constexpr Module kRiom1A{1080, 0};
constexpr Module kRiom1B{1090, 4};
constexpr Module kRiom2A{1160, 8};
constexpr Module kRiom2B{1170, 12};

// The module of each page, by select 1 to 8.
const Module *moduleOfPage(int select)
{
    // Selects 1-4 are 1A, 2A, 1B, 2B and selects 5-8 are 1A, 1B, 2A, 2B. The range check comes
    // before `select - 1` indexes the table.
    static const Module *const modules[] = {&kRiom1A, &kRiom2A, &kRiom1B, &kRiom2B,
                                            &kRiom1A, &kRiom1B, &kRiom2A, &kRiom2B};
    return (isIoPage(select) || isVersionPage(select)) ? modules[select - 1] : nullptr;
}

unsigned slotOf(const Module &m, RiomTelegram t) { return m.slotBase + unsigned(t); }

// The life sign is the high byte of word 0.
unsigned lifeSignOf(const PortBank::Read &r) { return r.w(0) >> 8; }

// For example, bits(0xABCD, 8, 8) is 0xAB and bits(0xABCD, 0, 4) is 0xD.
int bits(quint16 word, int first, int count) { return (word >> first) & ((1 << count) - 1); }

// Bit 11 is the sign bit: 0xFFF gives 4095 - 4096 = -1, and 0x800 gives -2048.
int signed12(int value) { return (value & 0x800) ? value - 4096 : value; }

const QString &staleText()
{
    static const QString text = QString::fromLatin1(kStaleText);
    return text;
}

// The version page's check flag: 0 at start, 2 after a stale read, 1 after
// the first fresh read that followed.
int &checkFlag(BusWorkingValues &work, int select)
{
    // Only valid for select 5 to 8, which index the flags 0 to 3.
    int *const flags[] = {&work.riom_io_select_check5, &work.riom_io_select_check6,
                          &work.riom_io_select_check7, &work.riom_io_select_check8};
    return *flags[select - kFirstVersionPage];
}

// The channel bits of the own telegram: for each of the eight groups of
// RIOM_INFO_34_LED_Status (outputs of cards 1-4, inputs of cards 1-4), the
// word and the lowest bit of its eight channels.
struct ChannelGroup {
    int word;
    int firstBit;
};
// Group 0 (card 1 outputs) takes word 4 bits 8-15 into channels 0-7. Group 4 (card 1 inputs) takes
// word 3 bits 8-15 into channels 32-39.
constexpr ChannelGroup kChannelGroups[8] = {
    {4, 8}, {5, 0}, {7, 8}, {8, 0}, // outputs of cards 1, 2, 3, 4
    {3, 8}, {4, 0}, {6, 8}, {7, 0}, // inputs of cards 1, 2, 3, 4
};

void decodeIoPage(PortBank &bank, PortSource &source, SetView<ProcessImage> set, BusWorkingValues &work,
                  const Module &m)
{
    auto &lamps = set.lamps;

    // Sources A and B: their analog outputs and life signs.
    const PortBank::Read a = bank.read(source, quint16(m.ownPort + kSourceAOffset), kF4);
    // Counted even when the read is stale, so the page can tell that a pass happened.
    ++set.passes[SourceA];
    if (a.fresh()) {
        const auto volts = analogOutputs(*a.words);
        std::copy(volts.begin(), volts.end(), work.RIOM_INFO_34_Volt_Curnt_Status1.begin());
        lamps[LampLifeSignA] = lifesignCheck(work, lifeSignOf(a), slotOf(m, SourceA));
    } else {
        lamps[LampLifeSignA] = kNoMvbData;
    }
    const PortBank::Read b = bank.read(source, quint16(m.ownPort + kSourceBOffset), kF4);
    ++set.passes[SourceB];
    if (b.fresh()) {
        const auto volts = analogOutputs(*b.words);
        std::copy(volts.begin(), volts.end(), work.RIOM_INFO_34_Volt_Curnt_Status2.begin());
        lamps[LampLifeSignB] = lifesignCheck(work, lifeSignOf(b), slotOf(m, SourceB));
    } else {
        lamps[LampLifeSignB] = kNoMvbData;
    }
    // Source A is preferred and B is used only when A is stale. The work buffers are read only
    // when they were just refilled, so no text comes from an older cycle.
    for (int k = 0; k < 4; ++k) {
        if (a.fresh())
            set.analog[k] = textform::oneDecimal(work.RIOM_INFO_34_Volt_Curnt_Status1[k]);
        else if (b.fresh())
            set.analog[k] = textform::oneDecimal(work.RIOM_INFO_34_Volt_Curnt_Status2[k]);
        else
            set.analog[k] = staleText();
    }

    // The module's own telegram: card states, channels and analog inputs.
    const PortBank::Read own = bank.read(source, m.ownPort, kF4);
    ++set.passes[OwnTelegram];
    // Only the own-telegram members are set to no data here. The source A and B lamps and O1-O4
    // keep what was decoded above.
    if (!own.fresh()) {
        // Card 1 reports no Comm bit of its own: it communicates exactly
        // when the module's telegram arrives, so without it there is no data.
        lamps[commLamp(1)] = kNoMvbData;
        for (int lamp : {int(LampActiveA), int(LampActiveB), int(LampLifeSignOwn)})
            lamps[lamp] = kNoMvbData;
        for (int lamp = stsLamp(1); lamp <= stsLamp(kCards); ++lamp)
            lamps[lamp] = kNoMvbData;
        for (int k = 4; k < kAnalogValues; ++k)
            set.analog[k] = staleText();
        set.channels.fill(kNoMvbData);
        return;
    }
    const auto inputs = analogInputs(*own.words);
    for (int k = 0; k < 4; ++k)
        set.analog[4 + k] = textform::oneDecimal(inputs[k]);
    lamps[LampLifeSignOwn] = lifesignCheck(work, lifeSignOf(own), slotOf(m, OwnTelegram));
    lamps[commLamp(1)] = 1;
    // Word 1 bits 8 and 9 are the active flags of A and B, and bits 1-4 are the Comm bits of cards
    // 2-5. Word 2 bits 0-4 are the Sts bits of cards 1-5.
    lamps[LampActiveA] = own.bit(1, 8);
    lamps[LampActiveB] = own.bit(1, 9);
    for (int card = 1; card <= kCards; ++card) {
        lamps[stsLamp(card)] = own.bit(2, card - 1);
        if (card > 1)
            lamps[commLamp(card)] = own.bit(1, card - 1);
    }
    for (int g = 0; g < 8; ++g)
        for (int c = 0; c < 8; ++c)
            set.channels[8 * g + c] = own.bit(kChannelGroups[g].word, kChannelGroups[g].firstBit + c);
}

void decodeVersionPage(PortBank &bank, PortSource &source, SetView<ProcessImage> set, BusWorkingValues &work,
                       const Module &m, int select)
{
    const PortBank::Read r = bank.read(source, quint16(m.ownPort + kVersionOffset), kF4);
    ++set.passes[VersionTelegram];
    int &check = checkFlag(work, select);
    if (!r.fresh()) {
        set.versions.fill(staleText());
        set.lamps[LampVersionLifeSign] = kNoMvbData;
        // A 2 makes the next fresh read blank every version text once.
        check = 2;
        return;
    }
    set.lamps[LampVersionLifeSign] = lifesignCheck(work, lifeSignOf(r), slotOf(m, VersionTelegram));
    // A telegram fills only one extension. Blanking all texts once after a stale period keeps old
    // versions of other extensions from showing until their telegrams arrive. After that the flag
    // is 1 and texts accumulate.
    if (check == 2) {
        set.versions.fill(QString::fromLatin1(kBlankText));
        check = 1;
    }
    int e = 0;
    if (!versionRecord(*r.words, &e))
        return;
    // Text index is e + 8 * kind. For extension 3, firmware goes to 3 (words 2-4), default
    // parameters to 11 (5-7), saved parameters to 19 (8-10) and D2000 to 27 (11-13).
    for (int kind = 0; kind < kVersionKinds; ++kind)
        set.versions[e + kExtensions * kind] = versionText(*r.words, 2 + 3 * kind);
    // For extensions 1-7, the D2000 text just decoded is replaced by "-".
    if (e != 0)
        set.versions[e + kExtensions * 3] = QString::fromLatin1(kNoConfigurationText);
}

} // namespace

int setOfPage(int select)
{
    if (isIoPage(select))
        return select;
    // For example, select 6 gives set 2.
    if (isVersionPage(select))
        return select - kLastIoPage;
    return 0;
}

SetView<ProcessImage> setOf(ProcessImage &i, int n)
{
    switch (n) {
    case 2:
        return {i.RIOM_INFO_34_LED_Status2, i.RIOM_INFO_Other_LED_Status2, i.RIOM_INFO_34_Volt_Curnt_Status_String2,
                i.RIOM_Version_String2, i.RIOM_Telegram_Passes2};
    case 3:
        return {i.RIOM_INFO_34_LED_Status3, i.RIOM_INFO_Other_LED_Status3, i.RIOM_INFO_34_Volt_Curnt_Status_String3,
                i.RIOM_Version_String3, i.RIOM_Telegram_Passes3};
    case 4:
        return {i.RIOM_INFO_34_LED_Status4, i.RIOM_INFO_Other_LED_Status4, i.RIOM_INFO_34_Volt_Curnt_Status_String4,
                i.RIOM_Version_String4, i.RIOM_Telegram_Passes4};
    default:
        return {i.RIOM_INFO_34_LED_Status1, i.RIOM_INFO_Other_LED_Status1, i.RIOM_INFO_34_Volt_Curnt_Status_String1,
                i.RIOM_Version_String1, i.RIOM_Telegram_Passes1};
    }
}

SetView<const ProcessImage> setOf(const ProcessImage &image, int n)
{
    // The const_cast only lets this reuse the mutable mapping; the view returned exposes every
    // member as const.
    const SetView<ProcessImage> v = setOf(const_cast<ProcessImage &>(image), n);
    return {v.channels, v.lamps, v.analog, v.versions, v.passes};
}

std::array<double, 4> analogOutputs(const PortBank::Words &w)
{
    // Each value is 12 bits: a full byte times 16 plus a 4-bit nibble. Raw 2048 gives 10.0 V and
    // 1024 gives 5.0 V.
    const int raw[4] = {
        bits(w[3], 0, 8) * 16 + bits(w[4], 4, 4),
        bits(w[4], 8, 8) * 16 + bits(w[4], 0, 4),
        bits(w[5], 8, 8) * 16 + bits(w[6], 12, 4),
        bits(w[5], 0, 8) * 16 + bits(w[6], 8, 4),
    };
    std::array<double, 4> volts{};
    for (int k = 0; k < 4; ++k)
        volts[k] = raw[k] * 10.0 / 2048.0;
    return volts;
}

std::array<double, 4> analogInputs(const PortBank::Words &w)
{
    // For example, raw 1966 gives l1 = 20.0 mA, and raw 2000 gives l2 = 10.0 V. Raw 0xFFF is -1
    // after signed12.
    const int l1 = signed12(bits(w[9], 8, 8) * 16 + bits(w[10], 12, 4));
    const int l2 = signed12(bits(w[9], 0, 8) * 16 + bits(w[10], 8, 4));
    const int l3 = signed12(bits(w[10], 0, 8) * 16 + bits(w[11], 4, 4));
    const int l4 = signed12(bits(w[11], 8, 8) * 16 + bits(w[11], 0, 4));
    const auto milliAmps = [](int v) { return v * 20.0 / 1966.0; };
    const auto volts = [](int v) { return v * 10.0 / 2000.0; };
    return {milliAmps(l1), volts(l2), milliAmps(l3), volts(l4)};
}

quint16 versionNumber(quint16 word) { return ownport::Byte_Swap(word); }

QString versionText(const PortBank::Words &w, int first)
{
    // With words 0x0100, 0x0000 and 0x0C00, the bytes are exchanged to 1, 0 and 12, giving
    // "1.0.12".
    return QString::number(versionNumber(w[first])) + QLatin1Char('.') + QString::number(versionNumber(w[first + 1]))
        + QLatin1Char('.') + QString::number(versionNumber(w[first + 2]));
}

bool versionRecord(const PortBank::Words &w, int *extension)
{
    const int e = bits(w[1], 0, 8);
    // Extension comes from a byte (0-255), so any value of 8 or more is rejected, as is a missing
    // 'P' marker. `extension` is left unchanged on false.
    if (bits(w[0], 0, 8) != kVersionMarker || e >= kExtensions)
        return false;
    *extension = e;
    return true;
}

void decodeRiomPage(PortBank &bank, PortSource &source, ProcessImage &image, BusWorkingValues &work, int select)
{
    const Module *m = moduleOfPage(select);
    // A select outside 1-8 returns here, before any read or change to the image.
    if (!m)
        return;
    const SetView<ProcessImage> set = setOf(image, setOfPage(select));
    if (isIoPage(select))
        decodeIoPage(bank, source, set, work, *m);
    else
        decodeVersionPage(bank, source, set, work, *m, select);
}

} // namespace riom
