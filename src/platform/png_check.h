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
//   MiB of deflated zeros), whatever it keeps of it. So is a stream that
//   ends before them and a row whose filter byte the format does not have
//   (the check looks at each row's first byte): the decoder fails on
//   both, and the PNG library then writes its own line to standard
//   error, past the log's bound;
// - the image data comes in deflate blocks, and the inflater builds code
//   tables for each block before its first byte: a block that gives
//   nothing costs as much as one that gives its rows. Image data in more
//   blocks than its rows need (pngMaxDeflateBlocks) is refused: 4 MiB of
//   empty blocks of 12 bytes took a second of CPU a read, while the rows
//   a picture needs take their bytes' worth;
// - the decoder gets a picture of checked parts alone: the header, a
//   palette and a transparency (tRNS) before the image data, each once at
//   most, the image data's one run, the end (empty); the checksum of each
//   right. A file the decoder would refuse for a chunk is refused here,
//   before it runs: a critical chunk whose checksum is wrong, a second
//   header or palette, a palette of a size the format does not have in a
//   palette picture or none before its image data, a critical chunk the
//   format does not have, image data parted by another chunk, no end.
//   What the decoder warns of and goes on without is left out, the
//   picture read the same: a transparency out of its place (after the
//   image data, before the palette), of a size the colour type does not
//   allow, a key colour with a sample the depth cannot hold (no pixel's:
//   the decoder clears an RGB picture's pixels of its low bits), after
//   the first, or whose checksum is wrong (the file damaged
//   in a chunk that changes no more than the transparency); a
//   palette in a grey picture, or one of a wrong size or after the image
//   data in an RGB one; image data after another chunk once the stream
//   ended; what the end holds. So the decoder warns of nothing a chunk,
//   whatever their number (4 MiB of empty transparency chunks were a
//   warning each, 349,508 lines and a second a read);
// - of the ancillary chunks only the transparency reaches the decoder,
//   the one that changes the pixels Qt's reader gives. The others
//   describe the picture (colour space and ICC profile, texts, physical
//   size, time, suggested palettes, chunks the format does not know), which
//   the display does not use, and some cost a decoder far more than their
//   bytes: Qt's reader inflates an ICC profile and every compressed text
//   whole before the first pixel, out of reach of its allocation limit,
//   and the decoder parses a suggested palette into a table. No compressed
//   chunk beside the image data reaches the decoder;
// - the image data reaches the decoder in chunks of 256 bytes at most
//   (the same bytes, each piece with its checksum; image data whose
//   checksum is wrong is refused, as the decoder refuses it): the decoder reads
//   its input a chunk at a time, so it comes back for input after at most
//   a quarter MiB of rows, however densely the data packs them, and a
//   reader that stops giving input (the program's stop) ends it there;
// - a 16-bit RGB picture's transparency (a key colour: the pixels whose
//   every sample is the key's, all 16 bits of it, are clear) does not
//   reach the decoder but comes beside its bytes (colourKey): Qt's reader
//   lays out such a picture's rows wrong once it adds their alpha, every
//   pixel's transparency and most colours wrong, so the picture's reader
//   decodes its exact samples without the key and clears the pixels of the
//   key itself (picture_file.h). A grey picture's key, and the keys of 8
//   bits and less, Qt's reader applies as the file says.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace platform {

// What the header (IHDR) says.
struct PngHeader {
    QSize size;
    int bitDepth = 0;
    int colourType = 0; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
    bool interlaced = false;
};

// A key colour's samples, as the file gives them (grey: the red alone).
struct PngColourKey {
    quint16 red = 0;
    quint16 green = 0;
    quint16 blue = 0;
};

struct PngCheck {
    enum class Verdict {
        Sound,    // `bytes` is what the decoder gets
        NotAPng,  // no PNG signature
        TooLarge, // a side over the bound the check was given
        Damaged,  // `reason` says how
        Cut,      // the caller's stop came during the check: no verdict on the file
    };
    Verdict verdict = Verdict::Damaged;
    QByteArray bytes; // the file's checked parts alone, the image data in pieces
    QSize size;       // from the header (Sound and TooLarge)
    PngHeader header; // Sound and TooLarge
    bool transparency = false; // a transparency reaches the decoder (Sound)
    // A 16-bit RGB picture's key colour, which the decoder does not get
    // (Sound): the reader of `bytes` clears the pixels of it.
    std::optional<PngColourKey> colourKey;
    QString reason;
};

// Asked between steps of the check's inflation (a deflate block or 64 KiB
// of rows each): true leaves the rest, so a check the program's stop comes
// into ends within a step's work, whatever the file.
using StopAsked = bool (*)();

// The PNG file `file` as its decoder may get it, its sides at most
// `maxSide` pixels. `stopAsked` (none: never) cuts the check short.
PngCheck checkPng(const QByteArray &file, int maxSide, StopAsked stopAsked = nullptr);

// The rows of a picture once inflated: their bytes (a filter byte and the
// packed pixels of each row) and their count, over the seven passes when
// interlaced; -1 each for a bit depth and colour type the format does not
// have.
struct PngRows {
    qint64 bytes = 0;
    qint64 count = 0;
};
PngRows pngRows(QSize size, int bitDepth, int colourType, bool interlaced);

// The most deflate blocks image data of `rows` may come in: two a row (a
// writer that flushes its stream after each row ends a block there and
// adds an empty one) and one for every 4,096 bytes of rows (zlib ends a
// block every 16,383 symbols at its default settings, every 4,095 at a
// quarter of its default memory, and a symbol gives a byte at least), and
// a few more (the stream's header, its last block).
qint64 pngMaxDeflateBlocks(const PngRows &rows);

} // namespace platform
