#include "bus/variable_view.h"

#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "bus/telegram_view.h"

namespace variableview {

int get_micview_data(quint16 word, int ByteOff, int BitOff, int Type)
{
    const bool odd = (ByteOff & 1) != 0;
    switch (Type) {
    case Bit: {
        if (BitOff < 0 || BitOff > 15)
            return 0;
        // For an even offset the signal sits in the high byte, so bits 0 to 7 move up by 8 and
        // bits 8 to 15 move down by 8: BitOff 3 reads bit 11, and BitOff 10 reads bit 2.
        const int bit = odd ? BitOff : (BitOff <= 7 ? BitOff + 8 : BitOff - 8);
        return (word >> bit) & 1;
    }
    case Byte:
        return odd ? (word & 0xFF) : (word >> 8);
    default:
        return word;
    }
}

QString valueText(int type, int v)
{
    switch (type) {
    case Other:
    case Bit:
    case Ganzohne:
        return QString::number(v);
    case Byte:
        return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    case Word:
        return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
    case Analog: {
        // Sign-extends the low 16 bits: 0xF000 gives -4096, shown as -100.00 %, and 0x0800 gives
        // 2048, shown as 50.00 %.
        const int signedValue = (v & 0x8000) ? (v & 0xFFFF) - 65536 : (v & 0xFFFF);
        return QString::number(signedValue * 100.0 / 4096.0, 'f', 2) + QStringLiteral(" %");
    }
    default:
        return QString();
    }
}

void variableViewStep(BusCycleContext &c)
{
    int set = 0;
    const int count = boundedRowCount(Micview_Data_Count.load(), MicviewTable::kRows);
    const QVector<Micview_Entry> rows = Micview_Details.rows(count, &set);
    for (int i = 0; i < rows.size(); ++i) {
        const Micview_Entry &e = rows[i];
        QString &text = c.image.Micview_Data[size_t(i)];
        // A port size the controller does not know is never read.
        if (!telegramview::validFunCode(e.Fun_Code) || e.Port < 0 || e.Port > 0xFFFF) {
            text = QStringLiteral("????");
            continue;
        }
        // A byte offset outside the port's own 2^F words has no value: the
        // buffer's words past them are not the port's data.
        const int wordIndex = e.ByteOff >= 0 ? e.ByteOff / 2 : -1;
        if (wordIndex >= portWords(e.Fun_Code) || wordIndex < 0) {
            text = QStringLiteral("????");
            continue;
        }
        // Nor has a bit number outside the word.
        if (e.Type == Bit && (e.BitOff < 0 || e.BitOff > 15)) {
            text = QStringLiteral("????");
            continue;
        }
        const PortBank::Read r = c.read(quint16(e.Port), quint16(e.Fun_Code));
        if (r.freshness > kStaleMs) {
            text = QStringLiteral("????");
            continue;
        }
        const QString value = valueText(e.Type, get_micview_data((*r.words)[wordIndex], e.ByteOff, e.BitOff, e.Type));
        if (!value.isNull())
            text = value;
    }
    c.image.Micview_Set = set;
}

} // namespace variableview
