#pragma once
// The RIOM page step of the bus cycle: the telegrams of the one remote I/O
// module whose page is open (riom_io_select), decoded into that page's array
// set of the process image.
//
// Pages and sets:
//   select 1-4: I/O page of RIOM 1A, 2A, 1B, 2B, array set = select;
//               reads source A (own port + 500), source B (+ 1000), own port
//   select 5-8: version page of RIOM 1A, 1B, 2A, 2B, set = select - 4;
//               reads the version telegram (own port + 2)
//   anything else: reads nothing, changes nothing.
// Set 2 is RIOM 2A on the I/O pages but RIOM 1B on the version pages (and set
// 3 the other way about); the two page kinds use different members of a set.
//
// Each telegram has a life-sign supervision slot of its own: module m (1A 0,
// 1B 1, 2A 2, 2B 3) uses slots 4m + telegram (RiomTelegram below), so no
// reading is ever compared with another telegram's life sign.
//
// Card 1 has no Comm bit of its own: its Comm lamp is on while the module's
// own telegram is fresh and no data while it is stale.

#include "bus/bus_working_values.h"
#include "bus/port_bank.h"
#include "bus/process_image.h"

#include <QString>

#include <array>
#include <type_traits>

namespace riom {

constexpr int kNoPage = 0;
constexpr int kFirstIoPage = 1;
constexpr int kLastIoPage = 4;
constexpr int kFirstVersionPage = 5;
constexpr int kLastVersionPage = 8;
constexpr int kSets = 4;

constexpr int kChannels = 64;      // 8 per group: outputs of cards 1-4, then inputs of cards 1-4
constexpr int kFirstInput = 32;    // element of card 1's input 1
constexpr int kAnalogValues = 8;   // O1-O4, then l1-l4
constexpr int kExtensions = 8;     // extensions 0-7 of a module
constexpr int kVersionKinds = 4;   // firmware, default parameters, saved parameters, D2000
constexpr int kVersionTexts = kExtensions * kVersionKinds;
constexpr int kCards = 5;

// The telegrams of one module; also the index of their pass counters, their
// blink phases on the pages and their supervision slot within the module.
enum RiomTelegram { SourceA = 0, SourceB = 1, OwnTelegram = 2, VersionTelegram = 3, kTelegrams = 4 };

// Elements of RIOM_INFO_Other_LED_Status<n>.
enum RiomLamp {
    LampLifeSignA = 0,
    LampActiveA = 1,
    LampLifeSignB = 2,
    LampActiveB = 3,
    LampLifeSignOwn = 4,
    LampVersionLifeSign = 16,
};
constexpr int commLamp(int card) { return 5 + 2 * (card - 1); } // card 1-5
constexpr int stsLamp(int card) { return 6 + 2 * (card - 1); }

// Version marker in the low byte of word 0 ('P').
constexpr quint16 kVersionMarker = 0x50;
// The MVB D2000 configuration text of extensions 1 to 7.
inline const char kNoConfigurationText[] = "-";
// Every version text at the first fresh read after a stale period.
inline const char kBlankText[] = " ";

inline bool isIoPage(int select) { return select >= kFirstIoPage && select <= kLastIoPage; }
inline bool isVersionPage(int select) { return select >= kFirstVersionPage && select <= kLastVersionPage; }
// The array set (1-4) of a page, 0 for no page.
int setOfPage(int select);

// The members of one array set.
template <typename Image> struct SetView {
    using Ints64 = std::conditional_t<std::is_const_v<Image>, const std::array<int, 64>, std::array<int, 64>>;
    using Ints20 = std::conditional_t<std::is_const_v<Image>, const std::array<int, 20>, std::array<int, 20>>;
    using Texts8 =
        std::conditional_t<std::is_const_v<Image>, const std::array<UnsharedText, 8>, std::array<UnsharedText, 8>>;
    using Texts32 =
        std::conditional_t<std::is_const_v<Image>, const std::array<UnsharedText, 32>, std::array<UnsharedText, 32>>;
    using Passes = std::conditional_t<std::is_const_v<Image>, const std::array<quint32, 4>, std::array<quint32, 4>>;
    Ints64 &channels;  // RIOM_INFO_34_LED_Status<n>
    Ints20 &lamps;     // RIOM_INFO_Other_LED_Status<n>
    Texts8 &analog;    // RIOM_INFO_34_Volt_Curnt_Status_String<n>
    Texts32 &versions; // RIOM_Version_String<n>
    Passes &passes;    // RIOM_Telegram_Passes<n>
};
// Set n (1-4); any other n gives set 1's members (callers check first).
SetView<ProcessImage> setOf(ProcessImage &image, int n);
SetView<const ProcessImage> setOf(const ProcessImage &image, int n);

// ---- Pure decoders of one telegram's words ----

// O1 to O4 of a source telegram in volts (12 bits, 10 V per 2048).
std::array<double, 4> analogOutputs(const PortBank::Words &w);
// l1 to l4 of the own telegram: l1 and l3 in mA (20 mA per 1966), l2 and l4
// in V (10 V per 2000), each a signed 12-bit value.
std::array<double, 4> analogInputs(const PortBank::Words &w);
// One version number: a word with its two bytes exchanged, in decimal.
quint16 versionNumber(quint16 word);
// Three version words from `first` on, joined by ".": 1.0.12.
QString versionText(const PortBank::Words &w, int first);
// Whether a version telegram carries versions: the 'P' marker and an
// extension 0 to 7, given in `extension`.
bool versionRecord(const PortBank::Words &w, int *extension);

// ---- The step ----

// Reads and decodes the telegrams of page `select` into its set of `image`,
// using the module's supervision slots and the version check flags of
// `work`. Any select outside 1-8 reads nothing.
void decodeRiomPage(PortBank &bank, PortSource &source, ProcessImage &image, BusWorkingValues &work,
                    int select);

} // namespace riom
