#pragma once
// The VCU message catalogue (MessagesVCUB.xml): the texts of the fault,
// isolation and information messages that the vehicle control units raise by
// number. The root element may have any name; each of its `Message` children
// is one entry whose child elements are read in document order:
// `ScreenNumber` (decimal; text that is no number reads 0; elements before
// it are ignored), `Subsystem`, `FaultCode`, `Line1` to `Line4` and the
// advice pages `PAGE1`/`Advice1` to `PAGE4`/`Advice4`. Other names are
// ignored; names are compared exactly.
//
// The lookups are plain functions over a parsed catalogue; `CatalogueFile`
// keeps the parsed file and parses it again only when the file changes;
// `CatalogueKeeper` does that on a worker thread for the GUI thread, which
// never waits while a large catalogue is parsed.
//
// The file comes with the vehicle's data and may be damaged: it is read
// only up to kMaxCatalogueBytes, without recursion, to a bounded depth and
// without entities (platform/xml_reading.h), no element text may exceed
// kMaxTextChars, the texts together may not exceed kMaxCatalogueBytes and
// no more than kMaxCatalogueElements elements are kept. A catalogue that
// breaks one of these bounds, or is not well-formed, has no entries (every
// number is unknown), and says so once in the log.
//
// The file is parsed as it is read, never held whole, and only what a
// lookup reads is kept, compactly: a catalogue at the size bound may hold a
// million elements, and an object for each would cost twenty times the
// file's size (see Catalogue).

#include "platform/file_stamp.h"
#include "platform/page_allocator.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QFile;

namespace platform {
class HandOver;
}

namespace vcumessages {

// The class of a message number, which decides the pop-up's title and icon.
enum class MessageClass { Information, Isolation, Fault };
MessageClass classOf(int number); // below 100, 100 to 10000, above 10000
QString classTitle(MessageClass c);
// Number 99: the simulation summary on the fault pop-up, no catalogue text.
constexpr int kSimulationSummary = 99;

// Placeholder in `Line1` that a fault lookup replaces by the locomotive
// number text.
inline const char kLocoPlaceholder[] = "{0:00000}";

// A parsed catalogue: the entries (`Message` elements that hold a
// ScreenNumber) with the elements a lookup reads, in document order from
// the first ScreenNumber on; other elements are not kept. The texts lie
// one after the other in one UTF-8 array and each element is its kind and
// where its text ends, so the catalogue costs the size of its texts plus 8
// bytes an element, and 4 bytes an entry and 8 a number to find them by.
// No kept element takes fewer bytes of the file than of this memory, so a
// catalogue costs about its file's size at most, and kMaxCatalogueElements
// holds the number of elements whatever the reader is given. The arrays are
// pages of their own (platform::PageAllocator): a catalogue that goes gives
// its memory back to the system at once.
class Catalogue {
public:
    // The elements a lookup reads.
    enum class Kind : quint8 {
        ScreenNumber,
        Subsystem,
        FaultCode,
        Line1, Line2, Line3, Line4,
        Page1, Page2, Page3, Page4, // PAGE1 or Advice1, ...
    };

    bool isEmpty() const { return entryStarts_.empty(); }
    qsizetype entryCount() const { return qsizetype(entryStarts_.size()); }
    // The first entry that holds `number`, as an index, or -1.
    qsizetype firstEntryOf(int number) const;
    // Calls `take(kind, text)` for each kept element of entry `entry` but
    // its ScreenNumbers, and tells whether the last ScreenNumber before it
    // equals `number` (a lookup uses only those).
    void walk(qsizetype entry, int number, const std::function<void(Kind, const QString &)> &take) const;

private:
    friend class CatalogueParser;
    struct Element {
        quint32 textEnd; // the text is texts_[previous element's textEnd, textEnd)
        Kind kind;
    };
    template <typename T>
    using Pages = std::vector<T, platform::PageAllocator<T>>;
    using NumberEntry = std::pair<int, quint32>; // (number, entry)

    Pages<char> texts_;
    Pages<Element> elements_;
    Pages<quint32> entryStarts_; // index of each entry's first element
    // Each number's first entry, ordered by number.
    Pages<NumberEntry> firstEntries_;
};

// Far more than a catalogue of every message the vehicle raises holds.
constexpr qint64 kMaxCatalogueBytes = 8 * 1024 * 1024;
// The most kept elements: what a file of the size bound holds at most, as
// no kept element is shorter than "<Line1/>".
constexpr qsizetype kMaxCatalogueElements = kMaxCatalogueBytes / 8;
// Far more than a pop-up line or an advice page shows.
constexpr qsizetype kMaxTextChars = 4096;

// Parses a catalogue document. A document that is not well-formed, nests
// deeper than the XML readers' bound, declares an entity or breaks a text
// or element bound has no entries; `error`, when given, says why.
Catalogue parseCatalogue(const QByteArray &document, QString *error = nullptr);

// What a fault lookup found. `matched` false with `readable` true is the
// "Unknown Fault" case; `readable` false means the catalogue could not be
// read at all.
struct FaultLookup {
    bool readable = true;
    bool matched = false;
    int screenNumber = 0; // the number when matched, else 0
    std::array<QString, 4> lines;
    std::array<QString, 4> pages;
    // Set only when the matched entry holds them (the fields keep their
    // earlier values otherwise).
    std::optional<QString> subsystem;
    std::optional<QString> faultCode;
    std::optional<QString> locoType; // "1" or "2", set with Line1
    QString faultMessage;            // lines joined by line feeds
};

struct Locos {
    QString message; // number text of the locomotive the message belongs to
    QString loco1;   // the consist's locomotive numbers
    QString loco2;
};

// The fault lookup of `number`: the first matching entry wins; "{0:00000}"
// in Line1 is replaced by the locomotive's number in every occurrence. No
// match gives the lines "Loco No:<loco>", "Unknown Fault", "Screen Code:<n>".
FaultLookup lookupFault(const Catalogue &catalogue, int number, const Locos &locos);

// The information lookup: lines only, unchanged; no match gives
// "Unknown Information" and "Screen Code:<n>" in lines 2 and 3.
struct InformationLookup {
    bool readable = true;
    bool matched = false;
    int screenNumber = 0;
    std::array<QString, 4> lines;
};
InformationLookup lookupInformation(const Catalogue &catalogue, int number);

// The catalogue file, read only. A missing file is an empty catalogue (every
// number unknown), and so is one over kMaxCatalogueBytes or damaged; a file
// that exists but cannot be opened is unreadable. Each state of the file is
// read and logged once; a changed file is read again.
class CatalogueFile {
public:
    explicit CatalogueFile(QString path) : path_(std::move(path)) {}
    // The parsed catalogue, parsed again only when the file changed since
    // the last call; nullptr when the file cannot be read. A parse stops
    // when `abandon` turns true, or at the program's stop
    // (platform/stop_request.h): nullptr then, readCut() true, and the file
    // counts as not read (nothing of it kept, no damage logged).
    const Catalogue *current(const std::atomic<bool> *abandon = nullptr);
    // The last current() that read the file was stopped before its end.
    bool readCut() const { return readCut_; }
    // True when current() would read the file again: it changed (or
    // appeared, or went) since the last read, or none was made yet.
    bool changedSinceRead() const;
    const QString &path() const { return path_; }
    int parses() const { return parses_; } // how often the file was parsed

private:
    // Parses the open file into catalogue_ (empty when it is damaged,
    // logged); false when `abandon` or the program's stop stopped it.
    bool parseFrom(QFile &file, qint64 size, const std::atomic<bool> *abandon);

    QString path_;
    Catalogue catalogue_;
    platform::FileStamp stamp_;
    bool haveStamp_ = false;
    bool missing_ = false;
    bool unreadable_ = false; // the file at stamp_ could not be opened
    bool readCut_ = false;
    int parses_ = 0;
};

// The catalogue of the GUI thread, parsed on a worker thread: at start
// (construction) and whenever the file changed since the last parse (an
// import replaced it). While a parse runs there is no catalogue to look in:
// the caller shows what it knows and completes its lookups when the parse
// is handed over (`setWhenParsed`), through a hand-over of ours
// (platform::HandOver), never an event posted from the worker.
class CatalogueKeeper {
public:
    // `beforeParse`, when given, runs on the worker before each parse (a
    // test holds a parse in flight with it).
    explicit CatalogueKeeper(QString path, std::function<void()> beforeParse = {});
    // Stops a parse in flight at its next element and waits for the worker.
    ~CatalogueKeeper();
    CatalogueKeeper(const CatalogueKeeper &) = delete;
    CatalogueKeeper &operator=(const CatalogueKeeper &) = delete;

    struct View {
        bool parsing = false;                  // no catalogue yet: a parse runs
        const Catalogue *catalogue = nullptr;  // when not parsing: nullptr if unreadable
    };
    // GUI thread. Starts a parse when the file changed since the last one
    // and none runs; true while one runs.
    bool refresh();
    // GUI thread. The catalogue to look in now (refresh() first, so a
    // changed file is never looked in as it was).
    View current();
    // GUI thread. What the last parse gave, without looking at the file:
    // for the lookups made while it ran.
    View parsed() const;
    // GUI thread. `call` runs on the GUI thread after each parse.
    void setWhenParsed(std::function<void()> call) { whenParsed_ = std::move(call); }
    bool parsing() const { return parsing_; }
    // GUI thread. True while any keeper has a parse not yet handed over (a
    // test waits on it, as it waits for the bus thread's first image).
    static bool anyParsing();
    int parses() const; // how often the file was parsed (not while parsing)
    const QString &path() const { return file_->path(); }

private:
    void startParse();
    void parseEnded(const Catalogue *catalogue);

    // Used by the worker alone while a parse runs, by the GUI thread alone
    // otherwise; the hand-over's lock orders the two.
    std::unique_ptr<CatalogueFile> file_;
    std::function<void()> beforeParse_;
    std::function<void()> whenParsed_;
    std::unique_ptr<platform::HandOver> handOver_;
    std::thread worker_;
    std::atomic<bool> abandon_{false}; // the keeper goes: stop parsing
    bool parsing_ = false;
    const Catalogue *parsed_ = nullptr;
    int parses_ = 0;
};

// The catalogue's path in the file tree.
QString cataloguePath();

FaultLookup lookupFault(CatalogueFile &file, int number, const Locos &locos);
InformationLookup lookupInformation(CatalogueFile &file, int number);
// Over a catalogue that may be unreadable (nullptr): `readable` false then.
FaultLookup lookupFault(const Catalogue *catalogue, int number, const Locos &locos);
InformationLookup lookupInformation(const Catalogue *catalogue, int number);

} // namespace vcumessages
