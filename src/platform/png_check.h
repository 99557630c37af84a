#pragma once
// A picture file checked as a PNG before any decoder sees it, so that what
// the decoder then does is bounded by the file's header, not by its data.
//
// The check walks the file's chunks (length, type; a few bytes each) and
// inflates its image data itself, counting, into a small scratch buffer:
// - a file that does not start with the PNG signature is no PNG, whatever
//   another reader would make of it (a JPEG of thousands of scans, an icon
//   holding a PNG, a GIF, a bitmap): refused before anything decodes it;
// - the header (IHDR, the first chunk) gives the rows' bytes: height times
//   one filter byte and the row's bytes from width, bit depth and colour
//   type, summed over the seven passes of an interlaced picture. Image
//   data that inflates past them, or whose stream does not end, is
//   refused: the decoder would inflate it all (seconds of CPU for a few
//   MiB of deflated zeros), whatever it keeps of it;
// - of the ancillary chunks only the transparency (tRNS) reaches the
//   decoder, the one that changes the pixels Qt's reader gives. The others
//   describe the picture (colour space and ICC profile, texts, physical
//   size, time, suggested palettes, chunks the format does not know), which
//   the display does not use, and some cost a decoder far more than their
//   bytes: Qt's reader inflates an ICC profile and every compressed text
//   whole before the first pixel, out of reach of its allocation limit,
//   and the decoder parses a suggested palette into a table. No compressed
//   chunk beside the image data reaches the decoder.

#include <QByteArray>
#include <QSize>
#include <QString>

namespace platform {

struct PngCheck {
    enum class Verdict {
        Sound,    // `bytes` is what the decoder gets
        NotAPng,  // no PNG signature
        TooLarge, // a side over the bound the check was given
        Damaged,  // `reason` says how
    };
    Verdict verdict = Verdict::Damaged;
    QByteArray bytes; // the file with its critical chunks and transparency alone
    QSize size;       // from the header (Sound and TooLarge)
    QString reason;
};

// The PNG file `file` as its decoder may get it, its sides at most
// `maxSide` pixels.
PngCheck checkPng(const QByteArray &file, int maxSide);

// The bytes the rows of a picture need once inflated: a filter byte and the
// packed pixels of each row, over the seven passes when interlaced; -1 for
// a bit depth and colour type the format does not have.
qint64 pngRowBytes(QSize size, int bitDepth, int colourType, bool interlaced);

} // namespace platform
