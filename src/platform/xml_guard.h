#pragma once
// The bytes of an XML file, looked at before Qt's reader parses them.
//
// Qt's reader does work that no stop flag or count bound can cut short
// inside a single readNext(): it checks a start tag's attributes for
// duplicates pair by pair (100,000 attributes in one tag: minutes), and adds
// every attribute a DTD declares with a default to every element. None of
// the program's files uses an attribute or declares anything, so the guard
// refuses, before the parser sees them:
//
// - any declaration in a DTD's internal subset (a bare <!DOCTYPE r> or one
//   with a blank subset stays);
// - a start tag with more attributes than kMaxXmlAttributes, or a start
//   tag, end tag or DOCTYPE longer than kMaxXmlTagBytes;
// - any other single token (a text run, comment, processing instruction,
//   CDATA section) longer than kMaxXmlTokenBytes;
// - what it cannot read as ASCII-compatible text: a NUL byte, a UTF-16 or
//   UTF-32 byte-order mark, a declared encoding other than UTF-8.
//
// So every readNext() does work bounded by those few kilobytes, whatever the
// file holds.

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

// The byte-level state machine: fed the document in chunks of any size
// (its state carries over), it says at the first refused byte why.
class XmlTokenScanner {
public:
    // False, for good, once the bytes seen so far hold a refused construct.
    bool scan(const char *data, qint64 size);
    const QString &refusal() const { return refusal_; }

private:
    enum class State { Text, Open, StartTag, EndTag, Markup, Comment, CData, Instruction, Doctype, Subset };
    bool step(char c);
    bool refuse(const QString &why);
    void enter(State state);
    bool tokenWithin(qint64 bound, const char *what);
    bool instructionEnds();
    bool withinQuotes(char c);

    State state_ = State::Text;
    qint64 offset_ = 0;
    qint64 tokenBytes_ = 0;
    int attributes_ = 0;
    char quote_ = 0;
    char last_ = 0;
    char beforeLast_ = 0;
    // After "<!": the bytes that tell a comment, a CDATA section and a
    // DOCTYPE apart. In a processing instruction: its first bytes, for the
    // XML declaration's encoding.
    QByteArray head_;
    QString refusal_;
};

// A read-only device between a file (or buffer) and the XML reader: every
// chunk is scanned before it is handed on, and at the first refused
// construct the device hands on nothing more and fails its reads;
// refusal() says why.
class XmlGuardDevice : public QIODevice {
public:
    // `source` is open for reading and outlives the guard.
    explicit XmlGuardDevice(QIODevice &source);
    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;
    QString refusal() const { return scanner_.refusal(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QIODevice &source_;
    XmlTokenScanner scanner_;
};

} // namespace platform
