#pragma once
// The bytes of an XML file, looked at before Qt's reader parses them.
//
// Qt's reader does work that no stop flag or count bound can cut short
// inside a single readNext(): it checks a start tag's attributes for
// duplicates pair by pair (100,000 attributes in one tag: minutes), adds
// every attribute a DTD declares with a default to every element, and
// expands entities. None of the program's files uses more than a few
// attributes, a default or an entity, so the guard refuses, before the
// parser sees them:
//
// - in a DTD's internal subset, an entity declaration, an attribute list
//   that gives a default value (#FIXED or a literal) and a parameter entity
//   reference; element and notation declarations, attribute lists whose
//   attributes are #REQUIRED or #IMPLIED, comments and processing
//   instructions cost the parser nothing beyond their bytes and pass,
//   the whole DOCTYPE within kMaxXmlTagBytes;
// - a start tag with more attributes than kMaxXmlAttributes, or a start
//   tag, end tag or DOCTYPE longer than kMaxXmlTagBytes;
// - any other single token (a text run, comment, processing instruction,
//   CDATA section) longer than kMaxXmlTokenBytes;
// - a document whose markup a scan of its bytes would not see as Qt does:
//   a NUL byte, a UTF-16 or UTF-32 byte-order mark, a declared encoding
//   whose markup is not ASCII byte for byte (see asciiTransparent()).
//
// So every readNext() does work bounded by those few kilobytes, whatever the
// file holds. Every byte before a refused construct reaches the parser, so
// a reader keeps what it read before the damage.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace platform {

// The program's files use no attributes: a few allowed, as a margin.
constexpr int kMaxXmlAttributes = 8;
// The longest element name of the program's files is 17 characters
// (`MaxNumberOfFaults`, a tag of 20 bytes), their XML declaration 38
// bytes: a tag, a DOCTYPE or a declaration of 512 bytes leaves a wide
// margin.
constexpr qint64 kMaxXmlTagBytes = 512;
// The longest text a reader keeps is 8,192 characters (the DDS catalogue);
// written by a stream writer each takes at most 6 bytes (`&quot;`): 48 KiB.
constexpr qint64 kMaxXmlTokenBytes = 64 * 1024;
// The program's files declare one or two spellings of an encoding; a
// document can declare endless others, each judged afresh once this many
// verdicts are kept.
constexpr int kMaxKeptEncodingVerdicts = 64;

// Whether a byte scan sees the markup Qt parses in a document whose XML
// declaration names the encoding `name`: Qt's decoder for it either gives
// every ASCII byte back as that character and makes no ASCII character of
// any other byte, whatever bytes surround it (UTF-8 in every spelling Qt
// takes, ISO-8859-*, windows-125*, US-ASCII...), or is a single-byte,
// stateless code page that gives every byte markup is made of (printable
// ASCII, tab, line feed, carriage return) back as itself and makes no
// markup of any other byte (IBM437, IBM850, whose control bytes are
// pictures). False for UTF-16, UTF-32, UTF-7, EBCDIC, ISO-2022, Shift_JIS,
// EUC-* and the like, and for a name Qt does not know. Each name is judged
// on its own (the verdict kept under the name as declared, byte for byte),
// its first judgment decoding 192 KiB.
bool asciiTransparent(const QString &name);

// How many encodings this process has judged rather than taken from the
// kept verdicts: the work the documents' declarations have caused.
int encodingJudgments();

// The byte-level state machine: fed the document in chunks of any size
// (its state carries over), it says at the first refused byte why.
class XmlTokenScanner {
public:
    // The number of leading bytes of `data` before the first refused one:
    // `size` while all pass; 0, for good, once a refused construct was seen.
    qint64 scan(const char *data, qint64 size);
    const QString &refusal() const { return refusal_; }

private:
    enum class State {
        Text,
        Open,
        StartTag,
        EndTag,
        Markup,
        Comment,
        CData,
        Instruction,
        Doctype,
        // Inside a DOCTYPE's internal subset: between declarations, after
        // '<', after "<!", in an element, attribute list or notation
        // declaration, in a comment, in a processing instruction.
        Subset,
        SubsetOpen,
        SubsetMarkup,
        SubsetDeclaration,
        SubsetComment,
        SubsetInstruction
    };
    bool step(char c);
    bool stepInSubset(char c);
    bool refuse(const QString &why);
    void enter(State state);
    void enterSubset(State state);
    bool tokenWithin(qint64 bound, const char *what);
    bool instructionEnds();
    bool withinQuotes(char c);
    bool closes(char c, char before, char last);

    State state_ = State::Text;
    qint64 offset_ = 0;
    bool declarationJudged_ = false; // the first instruction with the target "xml" was judged
    qint64 tokenBytes_ = 0;
    int attributes_ = 0;
    char quote_ = 0;
    char last_ = 0;
    char beforeLast_ = 0;
    // In a subset declaration: an attribute list (a quoted value in it is
    // a default).
    bool attributeList_ = false;
    // After "<!": the bytes that tell a comment, a CDATA section and a
    // DOCTYPE apart. In a processing instruction: its first bytes, for the
    // XML declaration's encoding.
    QByteArray head_;
    QString refusal_;
};

// A read-only device between a file (or buffer) and the XML reader: every
// chunk is scanned before it is handed on. Of a chunk that holds a refused
// construct the bytes before it are handed on; the next read fails, and
// from then on refusal() says why (so the parser has read every token
// before the construct when the refusal shows).
class XmlGuardDevice : public QIODevice {
public:
    // `source` is open for reading and outlives the guard.
    explicit XmlGuardDevice(QIODevice &source);
    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;
    // Empty until a read has failed on a refused construct.
    QString refusal() const { return refused_ ? scanner_.refusal() : QString(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QIODevice &source_;
    XmlTokenScanner scanner_;
    // A read has failed on the scanner's refusal.
    bool refused_ = false;
};

} // namespace platform
