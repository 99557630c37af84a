#include "screens/diagnosis/vcu_message_catalogue.h"

#include "platform/guarded.h"
#include "platform/hand_over.h"
#include "platform/paths.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"
#include "platform/xml_reading.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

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

const QString kScreenNumber = QStringLiteral("ScreenNumber");

int numberOf(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

// Index 0 to 3 of a line element ("Line1" .. "Line4"), else -1.
int lineIndex(const QString &name)
{
    if (name.size() == 5 && name.startsWith(QLatin1String("Line")) && name[4] >= '1' && name[4] <= '4')
        return name[4].unicode() - '1';
    return -1;
}

// Index 0 to 3 of an advice page element ("PAGE1" or "Advice1" ..), else -1.
int pageIndex(const QString &name)
{
    QStringView digit;
    if (name.size() == 5 && name.startsWith(QLatin1String("PAGE")))
        digit = QStringView(name).mid(4);
    else if (name.size() == 7 && name.startsWith(QLatin1String("Advice")))
        digit = QStringView(name).mid(6);
    else
        return -1;
    return digit[0] >= '1' && digit[0] <= '4' ? digit[0].unicode() - '1' : -1;
}

const QVector<Catalogue::Element> *entryOf(const Catalogue &catalogue, int number)
{
    const auto it = catalogue.firstByNumber.constFind(number);
    return it == catalogue.firstByNumber.cend() ? nullptr : &catalogue.messages[*it];
}

// Calls `take(name, text)` for the entry's elements that stand after a
// ScreenNumber equal to `number` (an element before it, or after another
// number, is ignored).
template <typename Take>
void walkEntry(const QVector<Catalogue::Element> &entry, int number, Take take)
{
    bool marked = false;
    for (const auto &element : entry) {
        if (element.first == kScreenNumber)
            marked = numberOf(element.second) == number;
        else if (marked)
            take(element.first, element.second);
    }
}

} // namespace

Catalogue parseCatalogue(const QByteArray &document, QString *error)
{
    Catalogue catalogue;
    QXmlStreamReader xml(document);
    int depth = 0;
    bool inMessage = false;
    while (!xml.atEnd()) {
        const auto token = platform::readNextBounded(xml, depth);
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 2) {
                inMessage = xml.name() == QLatin1String("Message");
                if (inMessage)
                    catalogue.messages.append(QVector<Catalogue::Element>());
            } else if (depth == 3 && inMessage) {
                const QString name = xml.name().toString();
                const QString text = platform::elementText(xml, kMaxTextChars);
                --depth; // elementText consumed the end element
                catalogue.messages.last().append({name, text});
            }
        }
    }
    if (xml.hasError()) {
        if (error)
            *error = xml.errorString();
        return {};
    }
    for (int i = 0; i < catalogue.messages.size(); ++i)
        for (const auto &element : catalogue.messages[i])
            if (element.first == kScreenNumber && !catalogue.firstByNumber.contains(numberOf(element.second)))
                catalogue.firstByNumber.insert(numberOf(element.second), i);
    return catalogue;
}

FaultLookup lookupFault(const Catalogue &catalogue, int number, const Locos &locos)
{
    FaultLookup result;
    const auto *entry = entryOf(catalogue, number);
    if (!entry) {
        result.lines[0] = QStringLiteral("Loco No:") + locos.message;
        result.lines[1] = QStringLiteral("Unknown Fault");
        result.lines[2] = QStringLiteral("Screen Code:") + QString::number(number);
        return result;
    }
    result.matched = true;
    result.screenNumber = number;
    QString joined;
    walkEntry(*entry, number, [&](const QString &name, const QString &text) {
        if (name == QLatin1String("Subsystem")) {
            result.subsystem = text;
        } else if (name == QLatin1String("FaultCode")) {
            result.faultCode = text;
        } else if (const int line = lineIndex(name); line == 0) {
            joined = text;
            joined.replace(QLatin1String(kLocoPlaceholder), locos.message);
            result.lines[0] = joined;
            result.locoType = locos.message == locos.loco2 && locos.message != locos.loco1 ? QStringLiteral("2")
                                                                                           : QStringLiteral("1");
        } else if (line > 0) {
            joined += QStringLiteral("<br>") + text;
            result.lines[size_t(line)] = text;
        } else if (const int page = pageIndex(name); page >= 0) {
            result.pages[size_t(page)] = text;
        }
    });
    result.faultMessage = joined.replace(QLatin1String("<br>"), QLatin1String("\n"));
    return result;
}

InformationLookup lookupInformation(const Catalogue &catalogue, int number)
{
    InformationLookup result;
    const auto *entry = entryOf(catalogue, number);
    if (!entry) {
        result.lines[1] = QStringLiteral("Unknown Information");
        result.lines[2] = QStringLiteral("Screen Code:") + QString::number(number);
        return result;
    }
    result.matched = true;
    result.screenNumber = number;
    walkEntry(*entry, number, [&](const QString &name, const QString &text) {
        if (const int line = lineIndex(name); line >= 0)
            result.lines[size_t(line)] = text;
    });
    return result;
}

const Catalogue *CatalogueFile::current()
{
    platform::FileStamp stamp;
    if (!platform::fileStamp(path_, &stamp)) {
        if (!QFile::exists(path_)) {
            // No catalogue delivered: every number is unknown.
            if (!missing_)
                qDebug() << "VCU message catalogue missing:" << path_;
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
    QByteArray document;
    switch (platform::readBoundedFile(path_, kMaxCatalogueBytes, &document)) {
    case platform::BoundedRead::Read: {
        QString error;
        catalogue_ = parseCatalogue(document, &error);
        if (!error.isEmpty())
            qWarning().noquote() << "VCU message catalogue" << path_ << "is damaged (" << error
                                 << "): every message is unknown";
        break;
    }
    case platform::BoundedRead::TooLarge:
        // Logged by the read; counted as a catalogue that holds nothing, so
        // the pop-up says "Unknown Fault" and nothing is written to the history.
        catalogue_ = {};
        break;
    case platform::BoundedRead::Missing:
    case platform::BoundedRead::Unreadable:
        qDebug() << "unable to open xml file" << path_;
        catalogue_ = {};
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
    // The worker may be handing its end over; the call dies with the
    // hand-over, unrun.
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
    const auto parse = [this, file, handOver, beforeParse = beforeParse_] {
        const Catalogue *catalogue = nullptr;
        platform::guarded("VCU message catalogue:", [&] {
            if (beforeParse)
                beforeParse();
            catalogue = file->current();
        });
        handOver->hand([this, catalogue] { parseEnded(catalogue); });
    };
    try {
        worker_ = std::thread(parse);
    } catch (const std::system_error &e) {
        // No thread to be had: the GUI thread parses, late rather than never.
        qWarning().noquote() << "VCU message catalogue parsed on the GUI thread, no worker:" << e.what();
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
