#include "platform/png_check.h"

#include <QtEndian>

#include <zlib.h>

#include <array>

namespace platform {
namespace {

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr qsizetype kChunkFrame = 12; // length, type, checksum
constexpr quint32 kMaxChunkLength = 0x7fffffffu;
constexpr quint32 kHeaderLength = 13;

int channelsOf(int colourType)
{
    switch (colourType) {
    case 0: return 1; // grey
    case 2: return 3; // RGB
    case 3: return 1; // palette index
    case 4: return 2; // grey and alpha
    case 6: return 4; // RGB and alpha
    default: return 0;
    }
}

bool isAllowedDepth(int colourType, int bitDepth)
{
    switch (colourType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6: return bitDepth == 8 || bitDepth == 16;
    default: return false;
    }
}

// One pass's (or the whole picture's) rows: a filter byte and the packed
// pixels each.
PngRows rowsOf(qint64 width, qint64 height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0)
        return {};
    return {height * (1 + (width * bitsPerPixel + 7) / 8), height};
}

bool isType(const char *type, const char *name) { return qstrncmp(type, name, 4) == 0; }

// The image data reaches the decoder in chunks of at most this many bytes:
// the decoder reads its input a chunk at a time at most, and deflate gives
// at most 1,032 bytes for one, so it asks for more (where the program's stop
// ends it) after at most a quarter MiB of rows, however dense the data.
constexpr quint32 kDecoderChunkBytes = 256;

quint32 checksumOf(const char *typeAndData, quint32 length)
{
    return quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(typeAndData), uInt(length)));
}

void appendBigEndian32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Whether the checksum of the chunk at `chunk` (its length, type, data and
// checksum, `length` bytes of data) is right.
bool checksumHolds(const char *chunk, quint32 length)
{
    return checksumOf(chunk + 4, 4 + length) == qFromBigEndian<quint32>(chunk + 8 + length);
}

// Appends the image data chunk at `chunk` (its checksum right, `length`
// bytes of data) in chunks of kDecoderChunkBytes at most, each with its
// checksum.
void appendImageDataInPieces(QByteArray &out, const char *chunk, quint32 length)
{
    const char *typeAndData = chunk + 4;
    QByteArray piece("IDAT");
    for (quint32 at = 0; at < length; at += kDecoderChunkBytes) {
        const quint32 size = qMin(kDecoderChunkBytes, length - at);
        piece.resize(4);
        piece.append(typeAndData + 4 + at, size);
        appendBigEndian32(out, size);
        out.append(piece);
        appendBigEndian32(out, checksumOf(piece.constData(), 4 + size));
    }
}

// A chunk's type is four ASCII letters; bit 5 of the first one (lower case)
// marks an ancillary chunk, one a decoder may skip. Of those, only the
// transparency (tRNS) changes the pixels Qt's reader gives; the others
// describe the picture (colour space and ICC profile, texts, physical
// size, offset, time, suggested palettes, chunks the format does not
// know), which the display does not use, and some cost the decoder far
// more than their bytes (an ICC profile, compressed texts inflate; a
// suggested palette is parsed into a table). They do not reach it.
bool reachesTheDecoder(const char *type) { return (type[0] & 0x20) == 0 || isType(type, "tRNS"); }

bool readHeader(const char *data, PngHeader *header)
{
    const quint32 width = qFromBigEndian<quint32>(data);
    const quint32 height = qFromBigEndian<quint32>(data + 4);
    header->bitDepth = quint8(data[8]);
    header->colourType = quint8(data[9]);
    const int compression = quint8(data[10]);
    const int filter = quint8(data[11]);
    const int interlace = quint8(data[12]);
    if (width == 0 || height == 0 || width > kMaxChunkLength || height > kMaxChunkLength || compression != 0
        || filter != 0 || interlace > 1 || !isAllowedDepth(header->colourType, header->bitDepth))
        return false;
    header->size = QSize(int(width), int(height));
    header->interlaced = interlace == 1;
    return true;
}

// Inflates the image data as it comes, chunk by chunk, into a scratch
// buffer, counting what comes out and the deflate blocks it comes in
// (inflate stops at each block's start with Z_BLOCK): the work is the
// rows' bytes and a code table a block at most, both bounded by the rows.
class BoundedInflate {
public:
    BoundedInflate(const PngRows &rows, StopAsked stopAsked)
        : limit_(rows.bytes), maxBlocks_(pngMaxDeflateBlocks(rows)), stopAsked_(stopAsked)
    {
        stream_.zalloc = Z_NULL;
        stream_.zfree = Z_NULL;
        stream_.opaque = Z_NULL;
        ready_ = inflateInit(&stream_) == Z_OK;
        if (!ready_)
            failure_ = QStringLiteral("the inflater did not start");
    }
    ~BoundedInflate()
    {
        if (ready_)
            inflateEnd(&stream_);
    }
    BoundedInflate(const BoundedInflate &) = delete;
    BoundedInflate &operator=(const BoundedInflate &) = delete;

    // Takes the next chunk's data; false once the data is refused. Bytes
    // after the stream's end cost nothing and are left to the decoder.
    bool feed(const char *data, quint32 length)
    {
        if (!failure_.isEmpty())
            return false;
        if (ended_)
            return true;
        stream_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        stream_.avail_in = length;
        while (stream_.avail_in > 0 && !ended_) {
            if (stopAsked_ && stopAsked_()) {
                cut_ = true;
                return fail(QStringLiteral("cut short by the stop"));
            }
            stream_.next_out = scratch_.data();
            stream_.avail_out = uInt(scratch_.size());
            const int result = inflate(&stream_, Z_BLOCK);
            inflated_ += qint64(scratch_.size() - stream_.avail_out);
            if (inflated_ > limit_)
                return fail(QStringLiteral("image data inflating past its rows' %1 bytes").arg(limit_));
            // Set on the return at each block's end, and once before the
            // first block, right after the stream's header.
            if ((stream_.data_type & kAtBlockBoundary) != 0 && ++blocks_ > maxBlocks_)
                return fail(QStringLiteral("image data in more than the %1 deflate blocks its rows need").arg(maxBlocks_));
            if (result == Z_STREAM_END)
                ended_ = true;
            else if (result != Z_OK && result != Z_BUF_ERROR)
                return fail(QStringLiteral("image data not inflatable (zlib %1)").arg(result));
            else if (result == Z_BUF_ERROR && stream_.avail_out != 0)
                break; // needs the next chunk's bytes
        }
        return true;
    }
    // Whether the stream ended within the image data.
    bool ended() const { return ended_; }
    // Whether the stop ended the inflation (failure() then says so).
    bool cut() const { return cut_; }
    const QString &failure() const { return failure_; }

private:
    bool fail(const QString &why)
    {
        failure_ = why;
        return false;
    }

    z_stream stream_{};
    bool ready_ = false;
    bool ended_ = false;
    static constexpr int kAtBlockBoundary = 128; // in data_type, after a Z_BLOCK return
    qint64 limit_;
    qint64 inflated_ = 0;
    qint64 maxBlocks_;
    qint64 blocks_ = -1; // the boundary before the first block ends none
    StopAsked stopAsked_;
    bool cut_ = false;
    QString failure_;
    std::array<Bytef, 64 * 1024> scratch_{};
};

PngCheck damaged(const QString &reason)
{
    PngCheck check;
    check.verdict = PngCheck::Verdict::Damaged;
    check.reason = reason;
    return check;
}

} // namespace

PngRows pngRows(QSize size, int bitDepth, int colourType, bool interlaced)
{
    if (!isAllowedDepth(colourType, bitDepth))
        return {-1, -1};
    const int bitsPerPixel = bitDepth * channelsOf(colourType);
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (!interlaced)
        return rowsOf(width, height, bitsPerPixel);
    // Adam7: each pass takes every n-th pixel of every m-th row from an
    // offset; a pass with no pixel has no rows either.
    struct Pass {
        int x0, dx, y0, dy;
    };
    static constexpr Pass kPasses[] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                       {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    PngRows total;
    for (const Pass &pass : kPasses) {
        const PngRows rows = rowsOf((width - pass.x0 + pass.dx - 1) / pass.dx, (height - pass.y0 + pass.dy - 1) / pass.dy,
                                    bitsPerPixel);
        total.bytes += rows.bytes;
        total.count += rows.count;
    }
    return total;
}

qint64 pngMaxDeflateBlocks(const PngRows &rows)
{
    constexpr qint64 kBlocksARow = 2;
    constexpr qint64 kRowBytesABlock = 4096;
    constexpr qint64 kSlack = 8;
    return kBlocksARow * rows.count + (rows.bytes + kRowBytesABlock - 1) / kRowBytesABlock + kSlack;
}

PngCheck checkPng(const QByteArray &file, int maxSide, StopAsked stopAsked)
{
    if (!file.startsWith(kSignature)) {
        PngCheck check;
        check.verdict = PngCheck::Verdict::NotAPng;
        return check;
    }
    const char *const bytes = file.constData();
    qsizetype at = kSignature.size();
    if (file.size() - at < kChunkFrame + qsizetype(kHeaderLength)
        || qFromBigEndian<quint32>(bytes + at) != kHeaderLength || !isType(bytes + at + 4, "IHDR"))
        return damaged(QStringLiteral("no header first"));
    PngHeader header;
    if (!readHeader(bytes + at + 8, &header))
        return damaged(QStringLiteral("a header the format does not have"));
    if (header.size.width() > maxSide || header.size.height() > maxSide) {
        PngCheck check;
        check.verdict = PngCheck::Verdict::TooLarge;
        check.size = header.size;
        check.header = header;
        return check;
    }

    BoundedInflate imageData(pngRows(header.size, header.bitDepth, header.colourType, header.interlaced), stopAsked);
    QByteArray kept = kSignature;
    bool sawImageData = false;
    bool sawEnd = false;
    while (!sawEnd && file.size() - at >= kChunkFrame) {
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        const char *type = bytes + at + 4;
        if (length > kMaxChunkLength || qint64(length) + kChunkFrame > file.size() - at)
            return damaged(QStringLiteral("a chunk running past the end"));
        const qsizetype whole = kChunkFrame + qsizetype(length);
        if (isType(type, "IDAT")) {
            sawImageData = true;
            // The decoder refuses image data whose checksum is wrong, after
            // decoding the chunk; the check refuses it before.
            if (!checksumHolds(bytes + at, length))
                return damaged(QStringLiteral("image data whose checksum is wrong"));
            if (!imageData.feed(type + 4, length)) {
                PngCheck check = damaged(imageData.failure());
                if (imageData.cut())
                    check.verdict = PngCheck::Verdict::Cut;
                return check;
            }
        }
        sawEnd = isType(type, "IEND");
        if (isType(type, "IDAT"))
            appendImageDataInPieces(kept, bytes + at, length);
        else if (reachesTheDecoder(type))
            kept.append(bytes + at, whole);
        at += whole;
    }
    if (!sawImageData || !imageData.ended())
        return damaged(QStringLiteral("image data that does not end"));
    // Bytes after the end chunk are left out; a last chunk cut short is the
    // decoder's to refuse, as it was.
    if (!sawEnd)
        kept.append(bytes + at, file.size() - at);
    PngCheck check;
    check.verdict = PngCheck::Verdict::Sound;
    check.size = header.size;
    check.header = header;
    check.bytes = kept;
    return check;
}

} // namespace platform
