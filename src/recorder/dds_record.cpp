#include "recorder/dds_record.h"

#include <algorithm>

namespace {

// Record field (1 to 30) to member index, from the declared member order.
constexpr std::array<int, kDdsFieldCount + 1> kMemberOfField = {
    -1,
    1,  // 1 DateTimeOff
    22, // 2 TicksOff
    0,  // 3 DateTimeOn
    16, // 4 DisturbanceCounter
    4,  // 5 FaultNumber
    3,  // 6 ProcessorName
    2,  // 7 PROC
    5,  // 8 SUB
    6,  // 9 PR
    7,  // 10 ZI
    8,  // 11 SIGNALNAME
    9,  // 12 FaultMessage
    10, // 13 SCHUTZMASS
    11, // 14 ENTPANNUNG
    12, // 15 FK
    13, // 16 SYMPTOME
    14, // 17 URSACHEN
    15, // 18 BEMERKUNG
    17, // 19 EnvData
    18, // 20 RefNumber
    19, // 21 SeqNumber
    20, // 22 MVBDevID
    21, // 23 TicksOn
    23, // 24 LimitValue
    24, // 25 Active
    25, // 26 EnvNumWords
    26, // 27 EnvDataOldest
    27, // 28 EnvNumBlocks
    28, // 29 EnvDataTrigger
    29, // 30 MVBDev
};

// Fields whose texts may be shortened to fit (catalogue texts and the
// processor name). The environment data is never cut inside a number (see
// build()); the others are times, counts and codes,
// short by nature; they are capped only so that no input can break the grid.
bool isShortenable(int field) { return (field >= 6 && field <= 18) || field == 30; }
constexpr int kEnvDataField = 19;
constexpr int kEnvNumWordsField = 26;
constexpr int kFixedFieldCap = 24;

// Room for the 30 field texts: 999 characters less "$^", 30 "^" and "@".
constexpr int kFieldBudget = Max_DDS_Char - 1 - 2 - kDdsFieldCount - 1;

// Keeps the whole comma-separated environment words of `env` that fit into
// `room` characters; returns how many were kept.
int keepWholeWords(QByteArray &env, int room)
{
    if (room <= 0) {
        env.clear();
        return 0;
    }
    if (env.size() > room) {
        const qsizetype comma = env.lastIndexOf(',', room); // a comma at `room` ends a word that fits
        env.truncate(comma < 0 ? 0 : comma);
    }
    return env.isEmpty() ? 0 : int(env.count(',')) + 1;
}

} // namespace

QString &DDS_All_Variable::member(int index)
{
    return const_cast<QString &>(static_cast<const DDS_All_Variable *>(this)->member(index));
}

const QString &DDS_All_Variable::member(int index) const
{
    switch (index) {
    case 0: return DateTimeOn;
    case 1: return DateTimeOff;
    case 2: return PROC;
    case 3: return ProcessorName;
    case 4: return FaultNumber;
    case 5: return SUB;
    case 6: return PR;
    case 7: return ZI;
    case 8: return SIGNALNAME;
    case 9: return FaultMessage;
    case 10: return SCHUTZMASS;
    case 11: return ENTPANNUNG;
    case 12: return FK;
    case 13: return SYMPTOME;
    case 14: return URSACHEN;
    case 15: return BEMERKUNG;
    case 16: return DisturbanceCounter;
    case 17: return EnvData;
    case 18: return RefNumber;
    case 19: return SeqNumber;
    case 20: return MVBDevID;
    case 21: return TicksOn;
    case 22: return TicksOff;
    case 23: return LimitValue;
    case 24: return Active;
    case 25: return EnvNumWords;
    case 26: return EnvDataOldest;
    case 27: return EnvNumBlocks;
    case 28: return EnvDataTrigger;
    default: return MVBDev;
    }
}

int DDS_All_Variable::memberForField(int number)
{
    return (number >= 1 && number <= kDdsFieldCount) ? kMemberOfField[number] : 29;
}

namespace ddsrecord {

QString sanitize(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c == QLatin1Char('^') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return out;
}

QByteArray encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // A surrogate pair is one character that Latin-1 cannot hold: one "?"
        // for its high half, nothing for the low half.
        if (c.isLowSurrogate())
            continue;
        out.append(u <= 0xFF ? char(u) : '?');
    }
    return out;
}

QString decode(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

QByteArray build(const DDS_All_Variable &v)
{
    std::array<QByteArray, kDdsFieldCount + 1> texts;
    texts[1] = timeOffBytes(v.DateTimeOff);
    texts[2] = ticksOffBytes(v.TicksOff);
    int fixedLength = texts[1].size() + texts[2].size();
    QVector<int> cuttable;
    for (int f = 3; f <= kDdsFieldCount; ++f) {
        texts[f] = encode(sanitize(v.field(f)));
        if (isShortenable(f)) {
            cuttable.append(f);
        } else if (f == kEnvDataField) {
            fixedLength += texts[f].size();
        } else {
            texts[f].truncate(kFixedFieldCap);
            fixedLength += texts[f].size();
        }
    }

    // The environment numbers are never cut: the texts give way first, and
    // only when the words alone do not fit are the last words left out,
    // whole, with the stored count telling how many were kept.
    if (fixedLength > kFieldBudget) {
        fixedLength -= texts[kEnvDataField].size() + texts[kEnvNumWordsField].size();
        // Room for the count of the words kept, at most as many as there are.
        const int countRoom = int(QByteArray::number(texts[kEnvDataField].count(',') + 1).size());
        const int wordRoom = kFieldBudget - fixedLength - countRoom;
        const int kept = keepWholeWords(texts[kEnvDataField], wordRoom);
        texts[kEnvNumWordsField] = QByteArray::number(kept);
        fixedLength += texts[kEnvDataField].size() + texts[kEnvNumWordsField].size();
    }

    // Shorten the longest texts first: find the largest length `cap` such
    // that the shortenable texts, each cut to `cap`, fit into what is left;
    // the room that remains then goes one character each to the next ones.
    const int room = kFieldBudget - fixedLength;
    int total = 0;
    int longest = 0;
    for (int f : cuttable) {
        total += texts[f].size();
        longest = std::max(longest, int(texts[f].size()));
    }
    if (total > room) {
        auto sizeAt = [&](int cap) {
            int sum = 0;
            for (int f : cuttable)
                sum += std::min(int(texts[f].size()), cap);
            return sum;
        };
        int lo = 0, hi = longest;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (sizeAt(mid) <= room)
                lo = mid;
            else
                hi = mid - 1;
        }
        int spare = room - sizeAt(lo);
        for (int f : cuttable) {
            int keep = std::min(int(texts[f].size()), lo);
            if (spare > 0 && texts[f].size() > lo) {
                ++keep;
                --spare;
            }
            texts[f].truncate(keep);
        }
    }

    QByteArray record;
    record.reserve(Max_DDS_Char);
    record.append("$^");
    for (int f = 1; f <= kDdsFieldCount; ++f) {
        record.append(texts[f]);
        record.append('^');
    }
    record.append('@');
    if (record.size() < Max_DDS_Char - 1)
        record.append(QByteArray(Max_DDS_Char - 1 - record.size(), ' '));
    record.truncate(Max_DDS_Char - 1); // cannot happen with the caps above
    record.append('\n');
    return record;
}

QStringList split(const QByteArray &record) { return decode(record).split(QLatin1Char('^'), Qt::KeepEmptyParts); }

bool isRecord(const QStringList &parts) { return parts.size() == kDdsPartCount && parts.first() == QLatin1String("$"); }

bool fromParts(const QStringList &parts, DDS_All_Variable *out)
{
    if (!isRecord(parts))
        return false;
    for (int f = 1; f <= kDdsFieldCount; ++f)
        out->field(f) = parts.at(f);
    return true;
}

bool parse(const QByteArray &record, DDS_All_Variable *out) { return fromParts(split(record), out); }

QByteArray timeOffBytes(const QString &timeOff)
{
    QByteArray bytes = encode(sanitize(timeOff)).left(kTimeOffWidth);
    return bytes.leftJustified(kTimeOffWidth, ' ');
}

QByteArray ticksOffBytes(const QString &ticksOff)
{
    QByteArray bytes = encode(sanitize(ticksOff)).left(kTicksOffWidth);
    return bytes.leftJustified(kTicksOffWidth, ' ');
}

QString padFault(const QString &fault) { return fault.rightJustified(4, QLatin1Char('0')); }

} // namespace ddsrecord
