// A wrapping label given a text with a word wider than itself: the word
// gets break opportunities, after its '/', '_' and '.' first, and the text
// then lays out within the label's width, none of it cut; a text whose
// words fit, or a label that does not wrap, gets the text as it stands.

#include "platform/steering_characters.h"
#include "ui/form_fonts.h"
#include "ui/text_resolution.h"
#include "ui/wrapped_text.h"

#include <QApplication>
#include <QRegularExpression>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

class TestWrappedText : public QObject {
    Q_OBJECT
private slots:
    void longWordsBreakShortTextsStand_data();
    void longWordsBreakShortTextsStand();
    void aNameTooLongIsShortenedInItsMiddle_data();
    void aNameTooLongIsShortenedInItsMiddle();
    void aNameIsShownAsWrittenNeverAsMarkup_data();
    void aNameIsShownAsWrittenNeverAsMarkup();
    void theReasonReadsAsWrittenWhateverTheNameHolds_data();
    void theReasonReadsAsWrittenWhateverTheNameHolds();
    void aNameStandsOnOneLineWithWhatItHoldsShown_data();
    void aNameStandsOnOneLineWithWhatItHoldsShown();
    void theTextsOwnLineBreaksStand_data();
    void theTextsOwnLineBreaksStand();
};

void TestWrappedText::longWordsBreakShortTextsStand_data()
{
    QTest::addColumn<bool>("wraps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("atSeparatorsOnly"); // every break follows a '/', '_' or '.'
    const QString path = QStringLiteral("Transfer Failed: fault/DIAG_DDU1_12345_05032024_130405.xml not a file");
    QTest::newRow("words that fit") << true << "Transfer Failed: fault/DDS_fault2 not a file" << false << true;
    QTest::newRow("a path wider than the label") << true << path << true << true;
    QTest::newRow("a name with no separator in it")
        << true << "Transfer Failed: img/" + QString(60, QLatin1Char('W')) + ".png not a file" << true << false;
    // A letter and its accent stay together.
    QTest::newRow("accented letters") << true << "img/" + QString(40, QLatin1Char('e')).replace(QStringLiteral("e"), QStringLiteral("e\u0301"))
                                      << true << false;
    QTest::newRow("a label that does not wrap") << false << path << false << true;
}

void TestWrappedText::longWordsBreakShortTextsStand()
{
    QFETCH(bool, wraps);
    QFETCH(QString, text);
    QFETCH(bool, changed);
    QFETCH(bool, atSeparatorsOnly);
    QLabel label;
    label.setStyleSheet(QStringLiteral("font: 17pt \"Ubuntu\";"));
    label.setWordWrap(wraps);
    label.setGeometry(0, 0, 240, 400);
    wrappedtext::setText(label, text);
    const QString shown = label.text();
    QCOMPARE(wrappedtext::plain(shown), text);
    QCOMPARE(shown != text, changed);
    if (!wraps)
        return;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] != wrappedtext::kBreak)
            continue;
        QVERIFY2(i > 0 && i + 1 < shown.size(), "a break inside a word");
        QVERIFY2(shown[i + 1].category() != QChar::Mark_NonSpacing, "a break between a letter and its accent");
        if (atSeparatorsOnly)
            QVERIFY(QStringLiteral("/_.").contains(shown[i - 1]));
    }
    // As the label lays it out: no line wider than the label.
    const int room = label.contentsRect().width();
    const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, shown);
    QVERIFY2(needed.width() <= room, qPrintable(QStringLiteral("%1 > %2").arg(needed.width()).arg(room)));
}

// A text that names a file, in a label three lines high: where the whole
// text needs more lines, the name alone is shortened in its middle, whole
// characters kept (a letter with its accent, a character of two UTF-16
// units), as few left out as make it fit; the rest stands whole. A text
// that fits, or whose name is not in it, is set as setText() sets it.
void TestWrappedText::aNameTooLongIsShortenedInItsMiddle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("named"); // the name the text is told of
    QTest::addColumn<bool>("shortened");
    const QString accented = QString(60, QLatin1Char('e')).replace(QStringLiteral("e"), QStringLiteral("e\u0301"));
    QString pairs;
    for (int i = 0; i < 60; ++i)
        pairs += QStringLiteral("\U0001F686");
    const QString words = QStringLiteral("the converter overview of the second bogie at night ").repeated(4);
    QTest::newRow("a name that fits") << "img/err.png" << "img/err.png" << false;
    QTest::newRow("words") << "img/" + words + ".png" << "img/" + words + ".png" << true;
    QTest::newRow("no space") << "img/" + QString(200, QLatin1Char('W')) + ".png"
                              << "img/" + QString(200, QLatin1Char('W')) + ".png" << true;
    QTest::newRow("accented letters") << "img/" + accented + ".png" << "img/" + accented + ".png" << true;
    QTest::newRow("two units a character") << "img/" + pairs + ".png" << "img/" + pairs + ".png" << true;
    QTest::newRow("a name not in the text") << "img/" + words + ".png" << "img/other.png" << false;
}

void TestWrappedText::aNameTooLongIsShortenedInItsMiddle()
{
    QFETCH(QString, name);
    QFETCH(QString, named);
    QFETCH(bool, shortened);
    const QString before = QStringLiteral("Transfer Failed: ");
    const QString after = QStringLiteral(" not readable: 2048x2048 16-bit interlaced > 6 MiB");
    const QString text = before + name + after;
    QLabel label;
    label.setStyleSheet(QStringLiteral("font: 17pt \"Ubuntu\";"));
    label.setWordWrap(true);
    label.ensurePolished();
    label.setGeometry(0, 0, 385, 3 * label.fontMetrics().lineSpacing() + 2);

    wrappedtext::setTextShortening(label, text, named);

    const QString shown = wrappedtext::plain(label.text());
    if (!shortened) {
        QString whole = label.text();
        wrappedtext::setText(label, text);
        QCOMPARE(whole, label.text());
        return;
    }
    QVERIFY2(shown.startsWith(before) && shown.endsWith(after), qPrintable(shown));
    const QString shownName = shown.mid(before.size(), shown.size() - before.size() - after.size());
    QCOMPARE(shownName.count(wrappedtext::kEllipsis), 1);
    const QString first = shownName.section(wrappedtext::kEllipsis, 0, 0);
    const QString last = shownName.section(wrappedtext::kEllipsis, 1);
    QVERIFY(name.startsWith(first) && name.endsWith(last));
    QVERIFY(QStringView(shownName).isValidUtf16());
    QVERIFY2(!last.isEmpty() && last[0].category() != QChar::Mark_NonSpacing, "an accent without its letter");
    // Within the label's lines, and one character more would not be.
    const auto needs = [&](const QString &laidOut) {
        const int room = label.contentsRect().width();
        return label.fontMetrics().boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, laidOut).height();
    };
    QVERIFY(needs(label.text()) <= label.contentsRect().height());
    int kept = 0;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, first + last);
    while (characters.toNextBoundary() > 0)
        ++kept;
    wrappedtext::setText(label, before + wrappedtext::shortenedInTheMiddle(name, kept + 1) + after);
    QVERIFY(needs(label.text()) > label.contentsRect().height());
}

// A failed import as the message box shows it: a label of the form's (its
// format left to Qt), 22 points, word wrap, beside the picture, the name
// `name` refused for kRefusal.
constexpr char kRefusal[] = " not readable: not a PNG";

void showFailedImport(QLabel &label, const QString &name)
{
    label.setStyleSheet(QStringLiteral("font: 22pt \"Ubuntu\";"));
    label.setWordWrap(true);
    label.setGeometry(0, 0, 385, 124);
    wrappedtext::setTextShortening(label, QStringLiteral("Transfer Failed: ") + name + QString::fromLatin1(kRefusal), name);
}

// A stick entry's name is the stick's: a name that reads as markup (an
// entity first; a FAT stick's names hold '&', '#' and ';') must not turn
// the text into rich text, where the entities it spells become line breaks
// that push what failed and why out of the box, or markup that hides them.
// The label lays the text out as the characters given, and the reason
// stands on the label's lines.
void TestWrappedText::aNameIsShownAsWrittenNeverAsMarkup_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("an entity first (a FAT stick's name), shown as another name")
        << QStringLiteral("img/&lt;&#8233;&#8233;&#8233;.png");
    QTest::newRow("a tag, then a comment that never ends (a stick whose file system allows '<')")
        << QStringLiteral("img/<b>x<!--.png");
    QTest::newRow("line breaks as tags") << "img/<br>" + QStringLiteral("<br>").repeated(20) + "x.png";
}

void TestWrappedText::aNameIsShownAsWrittenNeverAsMarkup()
{
    QFETCH(QString, name);
    const QString reason = QString::fromLatin1(kRefusal);
    QLabel label;
    showFailedImport(label, name);

    const bool rich = label.textFormat() == Qt::RichText
                      || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    // What the label shows, as it lays the text out.
    QTextDocument laidOut;
    laidOut.setDefaultFont(label.font());
    laidOut.setDocumentMargin(0);
    if (rich)
        laidOut.setHtml(label.text());
    else
        laidOut.setPlainText(label.text());
    laidOut.setTextWidth(label.contentsRect().width());
    const QString shown = wrappedtext::plain(laidOut.toPlainText());
    QVERIFY2(!rich, qPrintable(QStringLiteral("laid out as markup: shown \"%1\" in %2 px of the label's %3")
                                   .arg(shown.left(120))
                                   .arg(laidOut.size().height())
                                   .arg(label.contentsRect().height())));
    QVERIFY2(shown.endsWith(reason), qPrintable(shown));
    QVERIFY(laidOut.size().height() <= label.contentsRect().height());
}

// A name that holds a direction override (a FAT stick's names hold any
// character but a few ASCII ones) must not turn the reason after it: the
// reason reads left to right, as composed.
void TestWrappedText::theReasonReadsAsWrittenWhateverTheNameHolds_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("a right-to-left override") << QStringLiteral("img/\u202Ex.png");
    QTest::newRow("a right-to-left override, shortened")
        << "img/\u202E" + QStringLiteral("converter overview ").repeated(12) + ".png";
}

void TestWrappedText::theReasonReadsAsWrittenWhateverTheNameHolds()
{
    QFETCH(QString, name);
    const QString reason = QString::fromLatin1(kRefusal);
    QLabel label;
    showFailedImport(label, name);
    // Laid out as the label lays out plain text: each character of the
    // reason right of the one before it on its line.
    const QString shown = label.text();
    QTextLayout layout(shown, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(label.contentsRect().width());
    layout.endLayout();
    const qsizetype reasonAt = shown.lastIndexOf(QStringLiteral("not a PNG"));
    QVERIFY(reasonAt > 0);
    const QTextLine line = layout.lineForTextPosition(int(reasonAt));
    const qreal first = line.cursorToX(int(reasonAt));
    const qreal last = line.cursorToX(int(reasonAt + 8));
    QVERIFY2(first < last, qPrintable(QStringLiteral("\"not a PNG\" runs from x %1 to x %2").arg(first).arg(last)));
}

// A stick's name may hold line breaks, tabs and characters drawn as nothing
// (direction and width marks, tag characters). Shown as they act, a line
// break adds lines to the box and pushes the reason out of it, and a mark
// makes the name read as another. Each is shown as the log escapes it, so
// the name stands on one line and reads as it is; the reason stands whole
// in the box. A name too long for the box keeps each escape whole where it
// is shortened. `shownName` is what the box shows for the name; empty: the
// name is too long, shortened in its middle.
void TestWrappedText::aNameStandsOnOneLineWithWhatItHoldsShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("a line feed") << QStringLiteral("img/a\nb.png") << QStringLiteral("img/a\\nb.png");
    QTest::newRow("a carriage return and a line feed")
        << QStringLiteral("img/a\r\nb.png") << QStringLiteral("img/a\\r\\nb.png");
    QTest::newRow("a tab and an escape")
        << QStringLiteral("img/a\tb\x1b.png") << QStringLiteral("img/a\\u0009b\\u001b.png");
    QTest::newRow("line, paragraph and next-line separators")
        << QStringLiteral("img/a\u2028b\u2029c\u0085.png") << QStringLiteral("img/a\\u2028b\\u2029c\\u0085.png");
    QTest::newRow("left-to-right and right-to-left marks")
        << QStringLiteral("img/\u200Ea\u200Fb.png") << QStringLiteral("img/\\u200ea\\u200fb.png");
    QTest::newRow("the Arabic letter mark") << QStringLiteral("img/a\u061C.png") << QStringLiteral("img/a\\u061c.png");
    // The name's own, not a break opportunity the label put in; a joiner
    // and a soft hyphen between letters are the name's text.
    QTest::newRow("zero-width space and joiner")
        << QStringLiteral("img/a\u200Bb\u200Dc.png") << QStringLiteral("img/a\\u200bb\u200Dc.png");
    QTest::newRow("a byte order mark and a soft hyphen")
        << QStringLiteral("img/\uFEFFa\u00ADb.png") << QStringLiteral("img/\\ufeffa\u00ADb.png");
    QTest::newRow("joiners inside an emoji")
        << QString::fromUtf8("img/\xF0\x9F\x91\xA8\u200D\xF0\x9F\x91\xA9\u200D\xF0\x9F\x91\xA7.png")
        << QString::fromUtf8("img/\xF0\x9F\x91\xA8\u200D\xF0\x9F\x91\xA9\u200D\xF0\x9F\x91\xA7.png");
    QTest::newRow("a non-joiner in a Persian word")
        << QString::fromUtf8("img/\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.png")
        << QString::fromUtf8("img/\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.png");
    QTest::newRow("a soft hyphen in a German compound")
        << QStringLiteral("img/Donau\u00ADdampf\u00ADschiff.png") << QStringLiteral("img/Donau\u00ADdampf\u00ADschiff.png");
    QTest::newRow("joiners beside no letter")
        << QStringLiteral("img/\u200Da\u00AD.png") << QStringLiteral("img/\\u200da\\u00ad.png");
    QTest::newRow("a tag character (two UTF-16 units)")
        << QStringLiteral("img/a\U000E0041.png") << QStringLiteral("img/a\\U000e0041.png");
    QTest::newRow("an override beside a mark")
        << QStringLiteral("img/\u202E\u200Egnp.exe") << QStringLiteral("img/\\u202e\\u200egnp.exe");
    QTest::newRow("too long, with line breaks and marks")
        << "img/" + QStringLiteral("converter\u200E overview\n").repeated(12) + ".png" << QString();
    QTest::newRow("too long, a line break in every character")
        << "img/" + QStringLiteral("\n").repeated(200) + ".png" << QString();
}

void TestWrappedText::aNameStandsOnOneLineWithWhatItHoldsShown()
{
    QFETCH(QString, name);
    QFETCH(QString, shownName);
    const QString before = QStringLiteral("Transfer Failed: ");
    const QString reason = QString::fromLatin1(kRefusal);
    QLabel label;
    showFailedImport(label, name);

    const QString shown = wrappedtext::plain(label.text());
    if (!shownName.isEmpty())
        QCOMPARE(shown, before + shownName + reason);
    QVERIFY2(shown.startsWith(before) && shown.endsWith(reason), qPrintable(shown));
    // Nothing that can hide or break a line is shown as it acts: a joiner
    // or a soft hyphen only between two characters that show.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate();
        const char32_t ucs4 = pair ? QChar::surrogateToUcs4(c, shown.at(i + 1)) : c.unicode();
        QVERIFY2(!platform::writtenAsEscape(shown, i, pair ? 2 : 1, ucs4),
                 qPrintable(QStringLiteral("U+%1 shown as it acts").arg(uint(ucs4), 4, 16, QLatin1Char('0'))));
        i += pair ? 1 : 0;
    }
    // Every escape whole, a shortened name's too, and on one line.
    const QString shownOfName = shown.mid(before.size(), shown.size() - before.size() - reason.size());
    static const QRegularExpression escape(QStringLiteral("\\\\(n|r|u[0-9a-f]{4}|U[0-9a-f]{8})"));
    QVERIFY2(QString(shownOfName).remove(escape).count(QLatin1Char('\\')) == 0, qPrintable(shownOfName));
    QCOMPARE(label.text().count(escape), shown.count(escape));
    QCOMPARE(shownOfName.count(wrappedtext::kEllipsis), shownName.isEmpty() ? 1 : 0);
    // As the label lays it out: within its lines.
    QTextDocument laidOut;
    laidOut.setDefaultFont(label.font());
    laidOut.setDocumentMargin(0);
    laidOut.setPlainText(label.text());
    laidOut.setTextWidth(label.contentsRect().width());
    QVERIFY2(laidOut.size().height() <= label.contentsRect().height(),
             qPrintable(QStringLiteral("%1 px in the label's %2").arg(laidOut.size().height()).arg(label.contentsRect().height())));
}

// The unit's own texts break their lines where they are composed to (a
// question on two lines, a wheel refusal a line a bogie); only the name a
// text carries is shown with its line breaks escaped.
void TestWrappedText::theTextsOwnLineBreaksStand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a question on two lines") << QStringLiteral("Do you really want to delete the \n file?") << QString()
                                             << QStringLiteral("Do you really want to delete the \n file?");
    QTest::newRow("a line of the unit's before a name with a line break")
        << QStringLiteral("Transfer Failed:\nimg/a\nb.png not a file") << QStringLiteral("img/a\nb.png")
        << QStringLiteral("Transfer Failed:\nimg/a\\nb.png not a file");
}

void TestWrappedText::theTextsOwnLineBreaksStand()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QLabel label;
    label.setStyleSheet(QStringLiteral("font: 22pt \"Ubuntu\";"));
    label.setWordWrap(true);
    label.setGeometry(0, 0, 385, 124);
    wrappedtext::setTextShortening(label, text, name);
    QCOMPARE(wrappedtext::plain(label.text()), shown);
}

int main(int argc, char **argv)
{
    useFormTextResolution();
    QApplication app(argc, argv);
    useFormFonts();
    TestWrappedText test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wrapped_text.moc"
