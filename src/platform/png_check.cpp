#include "platform/png_check.h"

#include <QtEndian>

#include <zlib.h>

#include <array>
#include <vector>

namespace platform {
namespace {

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr qsizetype kChunkFrame = 12; // length, type, checksum
constexpr quint32 kMaxChunkLength = 0x7fffffffu;
constexpr quint32 kHeaderLength = 13;
// The end chunk: no data, its checksum that of "IEND".
const QByteArray kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);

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

// The rows of each pass in the order the image data holds them: one pass,
// or Adam7's seven, each taking every n-th pixel of every m-th row from an
// offset; a pass with no pixel has no rows either.
std::vector<PngRows> passRows(QSize size, int bitDepth, int colourType, bool interlaced)
{
    const int bitsPerPixel = bitDepth * channelsOf(colourType);
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (!interlaced)
        return {rowsOf(width, height, bitsPerPixel)};
    struct Pass {
        int x0, dx, y0, dy;
    };
    static constexpr Pass kPasses[] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                       {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    std::vector<PngRows> passes;
    for (const Pass &pass : kPasses)
        passes.push_back(rowsOf((width - pass.x0 + pass.dx - 1) / pass.dx, (height - pass.y0 + pass.dy - 1) / pass.dy,
                                bitsPerPixel));
    return passes;
}

// Walks the inflated rows a row at a time, looking at each row's filter
// byte alone: the decoder fails on a filter the format does not have (the
// PNG library then writes its own line to standard error, past the log's
// bound), so such a row is refused here, before it runs.
class RowFilters {
public:
    explicit RowFilters(std::vector<PngRows> passes) : passes_(std::move(passes)) {}

    // The next `count` inflated bytes at `data`; false at a row whose filter
    // the format does not have. Bytes past the rows are left to the caller's
    // bound.
    bool take(const Bytef *data, qint64 count)
    {
        qint64 at = 0;
        while (at < count) {
            if (leftInRow_ == 0) {
                if (!startRow())
                    return true;
                if (data[at] > kLastFilter)
                    return false;
            }
            const qint64 step = qMin(leftInRow_, count - at);
            leftInRow_ -= step;
            at += step;
        }
        return true;
    }

private:
    static constexpr Bytef kLastFilter = 4; // none, sub, up, average, Paeth

    bool startRow()
    {
        while (pass_ < passes_.size() && rowsTakenInPass_ == passes_[pass_].count) {
            ++pass_;
            rowsTakenInPass_ = 0;
        }
        if (pass_ == passes_.size())
            return false;
        ++rowsTakenInPass_;
        leftInRow_ = passes_[pass_].bytes / passes_[pass_].count;
        return true;
    }

    std::vector<PngRows> passes_;
    size_t pass_ = 0;
    qint64 rowsTakenInPass_ = 0;
    qint64 leftInRow_ = 0;
};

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

// Hands the image data run on in chunks of kDecoderChunkBytes, each with
// its checksum, whatever the file's own parting: the decoder reads a
// chunk's frame and checksum and calls the inflater for every chunk it
// gets, so a file of one-byte chunks (313,000 in 4 MiB) cost that for every
// byte. Only the last piece of the run is shorter.
class ImageDataPieces {
public:
    explicit ImageDataPieces(QByteArray &out) : out_(out) { piece_.reserve(4 + kDecoderChunkBytes); }

    void add(const char *data, quint32 length)
    {
        while (length > 0) {
            const quint32 room = kDecoderChunkBytes - quint32(piece_.size() - 4);
            const quint32 take = qMin(room, length);
            piece_.append(data, take);
            data += take;
            length -= take;
            if (take == room)
                flush();
        }
    }

    // The run's last piece.
    void flush()
    {
        const quint32 size = quint32(piece_.size() - 4);
        if (size == 0)
            return;
        appendBigEndian32(out_, size);
        out_.append(piece_);
        appendBigEndian32(out_, checksumOf(piece_.constData(), 4 + size));
        piece_.resize(4);
    }

private:
    QByteArray &out_;
    QByteArray piece_{"IDAT"};
};

// A chunk's type is four ASCII letters; bit 5 of the first one (lower case)
// marks an ancillary chunk, one a decoder may skip. The decoder refuses a
// critical chunk it does not know.
bool isCritical(const char *type) { return (type[0] & 0x20) == 0; }

// A chunk's type for the log: its letters, anything else as '?'.
QString typeName(const char *type)
{
    QString name;
    for (int i = 0; i < 4; ++i)
        name += QChar::fromLatin1((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z') ? type[i] : '?');
    return name;
}

constexpr int kMaxPaletteEntries = 256;

// The parts that come before the image data, as the decoder gets them:
// the header, the palette and the transparency, each once at most, each
// checked. The decoder refuses a file with a second palette or one a
// palette picture cannot use, and warns of, then goes without, a palette a
// grey picture may not have and a transparency out of its place, of the
// wrong size, repeated or with a wrong checksum: those are left out, so
// the picture reads the same and the decoder has nothing to warn of (4 MiB
// of empty transparency chunks were a warning each, 349,508 lines a read).
class LeadingParts {
public:
    LeadingParts(const PngHeader &header, const char *headerChunk)
        : header_(header), headerChunk_(headerChunk, kChunkFrame + kHeaderLength)
    {
    }

    // A palette chunk at `chunk`, its checksum right, `length` bytes of
    // data; `afterImageData`: once the image data has begun. False when the
    // decoder would refuse the file for it (`why` says how).
    bool takePalette(const char *chunk, quint32 length, bool afterImageData, QString *why)
    {
        if (++palettes_ > 1)
            return refuse(why, QStringLiteral("a second palette"));
        const bool paletteType = header_.colourType == 3;
        const bool wellSized = length > 0 && length % 3 == 0 && length / 3 <= kMaxPaletteEntries;
        if (paletteType && !wellSized)
            return refuse(why, QStringLiteral("a palette the format does not have (%1 bytes)").arg(length));
        // A palette picture's image data without a palette before it is
        // refused at the image data; a suggested palette after it, one of
        // the wrong size, one in a grey picture change no pixel.
        const bool greyType = header_.colourType == 0 || header_.colourType == 4;
        if (afterImageData || !wellSized || greyType)
            return true;
        palette_ = QByteArray(chunk, qsizetype(kChunkFrame + length));
        // The decoder uses the entries the depth can index.
        paletteEntries_ = int(length / 3);
        if (paletteType)
            paletteEntries_ = qMin(paletteEntries_, 1 << header_.bitDepth);
        // A transparency belongs after the palette: one before it is out
        // of place (the decoder drops its count, not its colour, and gives
        // pixels of neither picture).
        transparency_.clear();
        return true;
    }

    // A transparency chunk at `chunk`, `length` bytes of data: the first
    // one in its place, of the size the colour type allows and with its
    // checksum right is kept, every other one left out.
    void takeTransparency(const char *chunk, quint32 length, bool afterImageData)
    {
        if (afterImageData || !transparency_.isEmpty() || !fitsTheColourType(chunk + 8, length)
            || !checksumHolds(chunk, length))
            return;
        transparency_ = QByteArray(chunk, qsizetype(kChunkFrame + length));
    }

    // Whether the image data may begin: a palette picture needs its palette.
    bool readyForImageData(QString *why) const
    {
        if (header_.colourType == 3 && palette_.isEmpty())
            return refuse(why, QStringLiteral("no palette before the image data"));
        return true;
    }

    // Whether a transparency reaches the decoder.
    bool hasTransparency() const { return !transparency_.isEmpty() && !keyIsLeftOut(); }

    // The key colour the decoder does not get: Qt's reader misplaces the
    // rows of a 16-bit RGB picture once it adds their alpha.
    std::optional<PngColourKey> colourKeyLeftOut() const
    {
        if (!keyIsLeftOut())
            return std::nullopt;
        const char *samples = transparency_.constData() + 8;
        return PngColourKey{qFromBigEndian<quint16>(samples), qFromBigEndian<quint16>(samples + 2),
                            qFromBigEndian<quint16>(samples + 4)};
    }

    void appendTo(QByteArray &out) const
    {
        out += headerChunk_;
        out += palette_;
        if (!keyIsLeftOut())
            out += transparency_;
    }

private:
    static bool refuse(QString *why, const QString &reason)
    {
        *why = reason;
        return false;
    }

    bool keyIsLeftOut() const
    {
        return !transparency_.isEmpty() && header_.colourType == 2 && header_.bitDepth == 16;
    }

    // Grey: one sample (2 bytes); RGB: three (6 bytes), each within the
    // depth (a key the depth cannot hold is no pixel's: the decoder warns
    // of it, then clears the pixels of its low bits in an RGB picture);
    // palette: an alpha for each entry at most, of a palette before it;
    // none with an alpha channel of its own.
    bool fitsTheColourType(const char *data, quint32 length) const
    {
        switch (header_.colourType) {
        case 0: return length == 2 && samplesFitTheDepth(data, 1);
        case 2: return length == 6 && samplesFitTheDepth(data, 3);
        case 3: return !palette_.isEmpty() && length > 0 && length <= quint32(paletteEntries_);
        default: return false;
        }
    }

    bool samplesFitTheDepth(const char *data, int count) const
    {
        for (int i = 0; i < count; ++i)
            if (qFromBigEndian<quint16>(data + 2 * i) >> header_.bitDepth != 0)
                return false;
        return true;
    }

    PngHeader header_;
    QByteArray headerChunk_;
    QByteArray palette_;
    int paletteEntries_ = 0;
    int palettes_ = 0;
    QByteArray transparency_;
};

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
    BoundedInflate(const PngHeader &header, StopAsked stopAsked)
        : BoundedInflate(pngRows(header.size, header.bitDepth, header.colourType, header.interlaced),
                         passRows(header.size, header.bitDepth, header.colourType, header.interlaced), stopAsked)
    {
    }
    BoundedInflate(const PngRows &rows, std::vector<PngRows> passes, StopAsked stopAsked)
        : rows_(std::move(passes)), limit_(rows.bytes), maxBlocks_(pngMaxDeflateBlocks(rows)), stopAsked_(stopAsked)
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
            const qint64 produced = qint64(scratch_.size() - stream_.avail_out);
            inflated_ += produced;
            if (inflated_ > limit_)
                return fail(QStringLiteral("image data inflating past its rows' %1 bytes").arg(limit_));
            if (!rows_.take(scratch_.data(), produced))
                return fail(QStringLiteral("a row whose filter the format does not have"));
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
    // Whether it gave every row: the decoder fails on a stream that ends
    // before (and the PNG library writes its own line to standard error).
    bool gaveItsRows() const { return inflated_ == limit_; }
    qint64 inflated() const { return inflated_; }
    qint64 rowBytes() const { return limit_; }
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
    RowFilters rows_;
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
    PngRows total;
    for (const PngRows &rows : passRows(size, bitDepth, colourType, interlaced)) {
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

    // What the decoder gets: the parts before the image data, the image
    // data's one run (its stream inflated here, counting), the end. A
    // critical chunk the decoder would refuse the file for refuses it here;
    // every other chunk is left out.
    LeadingParts leading(header, bytes + at);
    BoundedInflate imageData(header, stopAsked);
    QByteArray kept;
    ImageDataPieces pieces(kept);
    bool imageDataBegun = false;
    bool imageDataOver = false; // another chunk came after it
    bool sawEnd = false;
    QString why;
    while (!sawEnd && file.size() - at >= kChunkFrame) {
        const char *chunk = bytes + at;
        const quint32 length = qFromBigEndian<quint32>(chunk);
        const char *type = chunk + 4;
        if (length > kMaxChunkLength || qint64(length) + kChunkFrame > file.size() - at)
            return damaged(QStringLiteral("a chunk running past the end"));
        at += kChunkFrame + qsizetype(length);
        const bool first = chunk == bytes + kSignature.size();
        const bool isImageData = isType(type, "IDAT");
        if (imageDataBegun && !isImageData)
            imageDataOver = true;
        if (!isCritical(type)) {
            if (isType(type, "tRNS"))
                leading.takeTransparency(chunk, length, imageDataBegun);
            continue;
        }
        // The decoder refuses a critical chunk whose checksum is wrong.
        if (!checksumHolds(chunk, length))
            return damaged(QStringLiteral("a critical chunk (%1) whose checksum is wrong").arg(typeName(type)));
        if (isType(type, "IHDR")) {
            if (!first)
                return damaged(QStringLiteral("a second header"));
        } else if (isType(type, "PLTE")) {
            if (!leading.takePalette(chunk, length, imageDataBegun, &why))
                return damaged(why);
        } else if (isType(type, "IEND")) {
            // Whatever it holds is left out: an end is empty.
            sawEnd = true;
        } else if (!isImageData) {
            return damaged(QStringLiteral("a critical chunk the format does not have (%1)").arg(typeName(type)));
        } else if (!imageDataOver) {
            if (!imageDataBegun) {
                if (!leading.readyForImageData(&why))
                    return damaged(why);
                kept = kSignature;
                leading.appendTo(kept);
                imageDataBegun = true;
            }
            if (!imageData.feed(type + 4, length)) {
                PngCheck check = damaged(imageData.failure());
                if (imageData.cut())
                    check.verdict = PngCheck::Verdict::Cut;
                return check;
            }
            pieces.add(type + 4, length);
        }
        // Image data after another chunk came after the image data: past
        // the picture's stream (left out), or the stream parted (refused
        // below: it does not end in the image data's run).
    }
    if (!imageDataBegun || !imageData.ended())
        return damaged(QStringLiteral("image data that does not end"));
    if (!imageData.gaveItsRows())
        return damaged(QStringLiteral("image data ending before its rows (%1 of %2 bytes)")
                           .arg(imageData.inflated())
                           .arg(imageData.rowBytes()));
    // The decoder refuses a file without its end (it reads on for it).
    if (!sawEnd)
        return damaged(QStringLiteral("no end after the image data"));
    pieces.flush();
    kept += kEnd;
    PngCheck check;
    check.verdict = PngCheck::Verdict::Sound;
    check.size = header.size;
    check.header = header;
    check.transparency = leading.hasTransparency();
    check.colourKey = leading.colourKeyLeftOut();
    check.bytes = kept;
    return check;
}

} // namespace platform
