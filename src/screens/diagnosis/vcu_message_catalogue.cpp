#include "screens/diagnosis/vcu_message_catalogue.h"

#include "platform/guarded.h"
#include "platform/hand_over.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"
#include "platform/xml_reading.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <system_error>

namespace vcumessages {

MessageClass classOf(int number)
{
    if (number > 10000)
        return MessageClass::Fault;
    if (number >= 100)
        return MessageClass::Isolation;
    return MessageClass::Information;
}

QString classTitle(MessageClass c)
{
    switch (c) {
    case MessageClass::Fault: return QStringLiteral("Fault Message");
    case MessageClass::Isolation: return QStringLiteral("Isolation Message");
    case MessageClass::Information: break;
    }
    return QStringLiteral("Information Message");
}

namespace {

using Kind = Catalogue::Kind;

int numberOf(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

// The kind of a kept element by its name; nothing for a name no lookup reads.
std::optional<Kind> kindOf(QStringView name)
{
    static const std::pair<QLatin1String, Kind> kNames[] = {
        {QLatin1String("ScreenNumber"), Kind::ScreenNumber},
        {QLatin1String("Subsystem"), Kind::Subsystem},
        {QLatin1String("FaultCode"), Kind::FaultCode},
        {QLatin1String("Line1"), Kind::Line1}, {QLatin1String("Line2"), Kind::Line2},
        {QLatin1String("Line3"), Kind::Line3}, {QLatin1String("Line4"), Kind::Line4},
        {QLatin1String("PAGE1"), Kind::Page1}, {QLatin1String("Advice1"), Kind::Page1},
        {QLatin1String("PAGE2"), Kind::Page2}, {QLatin1String("Advice2"), Kind::Page2},
        {QLatin1String("PAGE3"), Kind::Page3}, {QLatin1String("Advice3"), Kind::Page3},
        {QLatin1String("PAGE4"), Kind::Page4}, {QLatin1String("Advice4"), Kind::Page4},
    };
    for (const auto &[text, kind] : kNames)
        if (name == text)
            return kind;
    return std::nullopt;
}

// Index 0 to 3 of a line kind, else -1.
int lineIndex(Kind kind)
{
    return kind >= Kind::Line1 && kind <= Kind::Line4 ? int(kind) - int(Kind::Line1) : -1;
}

// Index 0 to 3 of an advice page kind, else -1.
int pageIndex(Kind kind)
{
    return kind >= Kind::Page1 && kind <= Kind::Page4 ? int(kind) - int(Kind::Page1) : -1;
}

// What stopped a parse before its end.
enum class ParseEnd { Complete, Failed, Abandoned };

} // namespace

qsizetype Catalogue::firstEntryOf(int number) const
{
    const auto it = std::lower_bound(firstEntries_.cbegin(), firstEntries_.cend(), number,
                                     [](const NumberEntry &e, int n) { return e.first < n; });
    return it != firstEntries_.cend() && it->first == number ? qsizetype(it->second) : -1;
}

void Catalogue::walk(qsizetype entry, int number, const std::function<void(Kind, const QString &)> &take) const
{
    const size_t first = entryStarts_[size_t(entry)];
    const size_t end = size_t(entry) + 1 < entryStarts_.size() ? entryStarts_[size_t(entry) + 1] : elements_.size();
    bool marked = false;
    for (size_t i = first; i < end; ++i) {
        const quint32 textStart = i == 0 ? 0 : elements_[i - 1].textEnd;
        const QString text =
            QString::fromUtf8(texts_.data() + textStart, qsizetype(elements_[i].textEnd - textStart));
        if (elements_[i].kind == Kind::ScreenNumber)
            marked = numberOf(text) == number;
        else if (marked)
            take(elements_[i].kind, text);
    }
}

// Builds a Catalogue token by token from a reader, keeping only what a
// lookup reads (see Catalogue).
class CatalogueParser {
public:
    // `sizeHint`: the document's size, which bounds what the parse keeps;
    // the arrays are reserved for it at once, so they never grow by copying
    // (a reserved page costs memory only once it is written).
    CatalogueParser(QXmlStreamReader &xml, qint64 sizeHint) : xml_(xml)
    {
        const size_t bytes = size_t(std::clamp<qint64>(sizeHint, 0, kMaxCatalogueBytes));
        // A file that grows while it is read may bring more texts than its
        // size said: up to their bound.
        catalogue_.texts_.reserve(size_t(kMaxCatalogueBytes));
        // No kept element is shorter than "<Line1/>", no ScreenNumber than
        // "<ScreenNumber/>", no entry than "<Message><ScreenNumber/></Message>".
        catalogue_.elements_.reserve(std::min(bytes / 8, size_t(kMaxCatalogueElements)));
        numbers_.reserve(bytes / 15);
        catalogue_.entryStarts_.reserve(bytes / 34);
    }

    // Reads to the end of the document, or until `stop()` says so.
    ParseEnd run(const std::function<bool()> &stop)
    {
        while (!xml_.atEnd()) {
            if (stop && stop())
                return ParseEnd::Abandoned;
            take(platform::readNextBounded(xml_, depth_));
        }
        // A read the program's stop cut is no damage: nothing of it counts.
        if (platform::cutByStop(xml_))
            return ParseEnd::Abandoned;
        if (xml_.hasError())
            return ParseEnd::Failed;
        finish();
        return ParseEnd::Complete;
    }

    Catalogue take() { return std::move(catalogue_); }

private:
    void take(QXmlStreamReader::TokenType token)
    {
        switch (token) {
        case QXmlStreamReader::StartElement:
            if (depth_ == 2) {
                inMessage_ = xml_.name() == QLatin1String("Message");
                entryOpen_ = false;
            } else if (depth_ == 3 && inMessage_) {
                startElement();
            }
            break;
        case QXmlStreamReader::Characters:
            // The element's whole text, its children's included.
            if (collecting_) {
                if (text_.size() + xml_.text().size() > kMaxTextChars) {
                    xml_.raiseError(QStringLiteral("Text longer than %1 characters").arg(kMaxTextChars));
                    return;
                }
                text_ += xml_.text();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth_ == 2 && collecting_)
                keepElement();
            break;
        default:
            break;
        }
    }

    void startElement()
    {
        const std::optional<Kind> kind = kindOf(xml_.name());
        // Elements before an entry's first ScreenNumber are never read.
        collecting_ = kind && (entryOpen_ || *kind == Kind::ScreenNumber);
        if (!collecting_)
            return;
        // Every entry and number is a kept element too: this one bound
        // holds all the arrays.
        if (qsizetype(catalogue_.elements_.size()) >= kMaxCatalogueElements) {
            xml_.raiseError(QStringLiteral("More than %1 elements").arg(kMaxCatalogueElements));
            collecting_ = false;
            return;
        }
        if (!entryOpen_) {
            catalogue_.entryStarts_.push_back(quint32(catalogue_.elements_.size()));
            entryOpen_ = true;
        }
        kind_ = *kind;
        text_.clear();
    }

    void keepElement()
    {
        collecting_ = false;
        if (kind_ == Kind::ScreenNumber)
            numbers_.push_back({numberOf(text_), quint32(catalogue_.entryStarts_.size() - 1)});
        const QByteArray utf8 = text_.toUtf8();
        auto &texts = catalogue_.texts_;
        if (qint64(texts.size() + size_t(utf8.size())) > kMaxCatalogueBytes) {
            xml_.raiseError(QStringLiteral("Texts longer than %1 bytes together").arg(kMaxCatalogueBytes));
            return;
        }
        texts.insert(texts.end(), utf8.cbegin(), utf8.cend());
        catalogue_.elements_.push_back({quint32(texts.size()), kind_});
    }

    // Each number's first entry, in the order of the numbers.
    void finish()
    {
        std::stable_sort(numbers_.begin(), numbers_.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        auto &first = catalogue_.firstEntries_;
        first.reserve(numbers_.size());
        for (const auto &entry : numbers_)
            if (first.empty() || first.back().first != entry.first)
                first.push_back(entry);
    }

    QXmlStreamReader &xml_;
    Catalogue catalogue_;
    Catalogue::Pages<Catalogue::NumberEntry> numbers_; // every ScreenNumber's (number, entry)
    QString text_;
    int depth_ = 0;
    Kind kind_ = Kind::ScreenNumber;
    bool inMessage_ = false;
    bool entryOpen_ = false; // the Message had its first ScreenNumber
    bool collecting_ = false;
};

Catalogue parseCatalogue(const QByteArray &document, QString *error)
{
    platform::XmlReader reader(document);
    QXmlStreamReader &xml = reader.xml();
    CatalogueParser parser(xml, document.size());
    if (parser.run({}) != ParseEnd::Complete) {
        if (error)
            *error = xml.errorString();
        return {};
    }
    return parser.take();
}

FaultLookup lookupFault(const Catalogue &catalogue, int number, const Locos &locos)
{
    FaultLookup result;
    const qsizetype entry = catalogue.firstEntryOf(number);
    if (entry < 0) {
        result.lines[0] = QStringLiteral("Loco No:") + locos.message;
        result.lines[1] = QStringLiteral("Unknown Fault");
        result.lines[2] = QStringLiteral("Screen Code:") + QString::number(number);
        return result;
    }
    result.matched = true;
    result.screenNumber = number;
    QString joined;
    catalogue.walk(entry, number, [&](Kind kind, const QString &text) {
        if (kind == Kind::Subsystem) {
            result.subsystem = text;
        } else if (kind == Kind::FaultCode) {
            result.faultCode = text;
        } else if (const int line = lineIndex(kind); line == 0) {
            joined = text;
            joined.replace(QLatin1String(kLocoPlaceholder), locos.message);
            result.lines[0] = joined;
            result.locoType = locos.message == locos.loco2 && locos.message != locos.loco1 ? QStringLiteral("2")
                                                                                           : QStringLiteral("1");
        } else if (line > 0) {
            joined += QStringLiteral("<br>") + text;
            result.lines[size_t(line)] = text;
        } else if (const int page = pageIndex(kind); page >= 0) {
            result.pages[size_t(page)] = text;
        }
    });
    result.faultMessage = joined.replace(QLatin1String("<br>"), QLatin1String("\n"));
    return result;
}

InformationLookup lookupInformation(const Catalogue &catalogue, int number)
{
    InformationLookup result;
    const qsizetype entry = catalogue.firstEntryOf(number);
    if (entry < 0) {
        result.lines[1] = QStringLiteral("Unknown Information");
        result.lines[2] = QStringLiteral("Screen Code:") + QString::number(number);
        return result;
    }
    result.matched = true;
    result.screenNumber = number;
    catalogue.walk(entry, number, [&](Kind kind, const QString &text) {
        if (const int line = lineIndex(kind); line >= 0)
            result.lines[size_t(line)] = text;
    });
    return result;
}

const Catalogue *CatalogueFile::current(const std::atomic<bool> *abandon)
{
    platform::FileStamp stamp;
    if (!platform::fileStamp(path_, &stamp)) {
        if (!QFile::exists(path_)) {
            // No catalogue delivered: every number is unknown.
            if (!missing_)
                qCDebug(logarea::files) << "VCU message catalogue missing:" << path_;
            missing_ = true;
            haveStamp_ = false;
            catalogue_ = {};
            return &catalogue_;
        }
    } else if (haveStamp_ && stamp == stamp_) {
        // Unchanged since the last look: no second read, no second log line.
        return unreadable_ ? nullptr : &catalogue_;
    }
    missing_ = false;
    readCut_ = false;
    // The old catalogue goes before the new one is built: the two never
    // take memory together.
    catalogue_ = {};
    QFile file;
    qint64 size = 0;
    switch (platform::openBoundedFile(path_, kMaxCatalogueBytes, &file, &size)) {
    case platform::BoundedRead::Read:
        if (!parseFrom(file, size, abandon)) {
            // The program stops: the file counts as not read.
            catalogue_ = {};
            haveStamp_ = false;
            readCut_ = true;
            return nullptr;
        }
        break;
    case platform::BoundedRead::TooLarge:
        // Logged by the open; counted as a catalogue that holds nothing, so
        // the pop-up says "Unknown Fault" and nothing is written to the history.
        break;
    case platform::BoundedRead::Missing:
    case platform::BoundedRead::Unreadable:
        qCDebug(logarea::files) << "unable to open xml file" << path_;
        unreadable_ = true;
        stamp_ = stamp;
        haveStamp_ = stamp.size >= 0;
        return nullptr;
    }
    ++parses_;
    unreadable_ = false;
    stamp_ = stamp;
    haveStamp_ = true;
    return &catalogue_;
}

bool CatalogueFile::parseFrom(QFile &file, qint64 size, const std::atomic<bool> *abandon)
{
    platform::XmlReader reader(file);
    QXmlStreamReader &xml = reader.xml();
    CatalogueParser parser(xml, size);
    const auto stop = [&] {
        platform::grewPastBound(xml, file, kMaxCatalogueBytes);
        return abandon && abandon->load(std::memory_order_relaxed);
    };
    switch (parser.run(stop)) {
    case ParseEnd::Abandoned:
        return false;
    case ParseEnd::Failed:
        platform::logDamagedFile(logarea::files, QStringLiteral("VCU message catalogue %1 is damaged (%2): every message is "
                                                       "unknown")
                                            .arg(path_, xml.errorString()));
        break;
    case ParseEnd::Complete:
        catalogue_ = parser.take();
        break;
    }
    return true;
}

bool CatalogueFile::changedSinceRead() const
{
    platform::FileStamp stamp;
    if (!platform::fileStamp(path_, &stamp))
        return QFile::exists(path_) || !missing_; // as current(): a missing file is looked at once
    return !(haveStamp_ && stamp == stamp_);
}

namespace {
// Keepers whose parse has not been handed over yet (GUI thread only).
int keepersParsing = 0;
} // namespace

bool CatalogueKeeper::anyParsing() { return keepersParsing > 0; }

CatalogueKeeper::CatalogueKeeper(QString path, std::function<void()> beforeParse)
    : file_(std::make_unique<CatalogueFile>(std::move(path)))
    , beforeParse_(std::move(beforeParse))
    , handOver_(std::make_unique<platform::HandOver>())
{
    startParse();
}

CatalogueKeeper::~CatalogueKeeper()
{
    // A parse in flight stops at its next element, so a stop of the program
    // never waits for a large catalogue. The worker may be handing its end
    // over; the call dies with the hand-over, unrun.
    abandon_.store(true);
    if (worker_.joinable())
        worker_.join();
    if (parsing_)
        --keepersParsing;
}

bool CatalogueKeeper::refresh()
{
    if (!parsing_ && file_->changedSinceRead())
        startParse();
    return parsing_;
}

CatalogueKeeper::View CatalogueKeeper::current()
{
    if (refresh())
        return {true, nullptr};
    return parsed();
}

CatalogueKeeper::View CatalogueKeeper::parsed() const { return {parsing_, parsing_ ? nullptr : parsed_}; }

int CatalogueKeeper::parses() const { return parses_; }

void CatalogueKeeper::startParse()
{
    if (worker_.joinable())
        worker_.join(); // the last parse has handed its end over: it is ending
    parsing_ = true;
    ++keepersParsing;
    CatalogueFile *file = file_.get();
    platform::HandOver *handOver = handOver_.get();
    const std::atomic<bool> *abandon = &abandon_;
    const auto parse = [this, file, handOver, abandon, beforeParse = beforeParse_] {
        const Catalogue *catalogue = nullptr;
        platform::guarded("VCU message catalogue:", [&] {
            if (beforeParse)
                beforeParse();
            // Once per change of the file (the tick looks once a second).
            qCInfo(logarea::files).noquote() << "VCU message catalogue: parsing" << file->path();
            catalogue = file->current(abandon);
            if (catalogue && !abandon->load())
                qCInfo(logarea::files).noquote() << "VCU message catalogue: parsed," << catalogue->entryCount() << "entries";
        });
        // Abandoned by the keeper, or cut by the program's stop: no
        // catalogue to hand over, not even an unreadable one.
        if (abandon->load() || file->readCut()) {
            qCInfo(logarea::files).noquote() << "VCU message catalogue: parse stopped, the program stops";
            return;
        }
        handOver->hand([this, catalogue] { parseEnded(catalogue); });
    };
    try {
        worker_ = std::thread(parse);
    } catch (const std::system_error &e) {
        // No thread to be had: the GUI thread parses, late rather than never.
        qCWarning(logarea::files).noquote() << "VCU message catalogue parsed on the GUI thread, no worker:" << e.what();
        parse();
    }
}

void CatalogueKeeper::parseEnded(const Catalogue *catalogue)
{
    if (worker_.joinable())
        worker_.join();
    parsing_ = false;
    --keepersParsing;
    parsed_ = catalogue;
    parses_ = file_->parses();
    if (whenParsed_)
        whenParsed_();
}

QString cataloguePath() { return platform::unitfiles::masterFile(platform::unitfiles::kVcuCatalogue); }

FaultLookup lookupFault(CatalogueFile &file, int number, const Locos &locos)
{
    return lookupFault(file.current(), number, locos);
}

InformationLookup lookupInformation(CatalogueFile &file, int number)
{
    return lookupInformation(file.current(), number);
}

FaultLookup lookupFault(const Catalogue *catalogue, int number, const Locos &locos)
{
    if (!catalogue) {
        FaultLookup unreadable;
        unreadable.readable = false;
        return unreadable;
    }
    return lookupFault(*catalogue, number, locos);
}

InformationLookup lookupInformation(const Catalogue *catalogue, int number)
{
    if (!catalogue) {
        InformationLookup unreadable;
        unreadable.readable = false;
        return unreadable;
    }
    return lookupInformation(*catalogue, number);
}

} // namespace vcumessages
