#pragma once
// The largest VCU message catalogue the display accepts: exactly
// vcumessages::kMaxCatalogueBytes of small elements that a lookup keeps,
// about a million of them, in messages numbered from kFirstNumber on, each
// with a Line1 that names it. It is the costliest catalogue to parse and to
// keep: the most elements a file within the bound can hold.

#include "screens/diagnosis/vcu_message_catalogue.h"

#include <QByteArray>

namespace testsupport {

struct LargestCatalogue {
    static constexpr int kFirstNumber = 10001;
    QByteArray document;
    int messages = 0; // numbered kFirstNumber .. kFirstNumber + messages - 1
    int elements = 0; // kept elements in all
};

// A catalogue of exactly `bytes` bytes (at most the bound; a test that
// needs the file changed asks for a byte less).
inline LargestCatalogue largestCatalogue(qint64 bytes = vcumessages::kMaxCatalogueBytes)
{
    constexpr int kLinesPerMessage = 100;
    const QByteArray end = "</Messages>\n";
    LargestCatalogue c;
    c.document.reserve(qsizetype(bytes));
    c.document += "<?xml version=\"1.0\"?>\n<Messages>\n";
    const QByteArray lines = QByteArray("<Line2/>").repeated(kLinesPerMessage);
    for (;;) {
        const QByteArray number = QByteArray::number(LargestCatalogue::kFirstNumber + c.messages);
        const QByteArray message = "<Message><ScreenNumber>" + number + "</ScreenNumber><Line1>message " + number
                                   + "</Line1>" + lines + "</Message>\n";
        if (c.document.size() + message.size() + end.size() > bytes)
            break;
        c.document += message;
        ++c.messages;
        c.elements += 2 + kLinesPerMessage;
    }
    // Whitespace between the messages fills the file to its size.
    c.document += QByteArray(qsizetype(bytes) - c.document.size() - end.size(), ' ');
    c.document += end;
    return c;
}

} // namespace testsupport
