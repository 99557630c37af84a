// The form's named fonts resolve to families that fit its boxes: "Tahoma"
// to a Tahoma (the board's, or the metric-compatible one the setup
// installs), "Ubuntu" to itself or its stand-in, never to the wide default.

#include "ui/form_fonts.h"
#include "ui/text_resolution.h"

#include <QApplication>
#include <QFontInfo>
#include <QtTest>

class TestFormFonts : public QObject {
    Q_OBJECT
private slots:
    void namedFontsResolveToFittingFamilies();
};

void TestFormFonts::namedFontsResolveToFittingFamilies()
{
    const QString ubuntu = useFormFonts();
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Tahoma"), 18)).family(), QStringLiteral("Tahoma"));
    QVERIFY(!ubuntu.isEmpty());
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Ubuntu"), 22)).family(), ubuntu);
    // The stand-in draws narrower than the wide default that clipped captions.
    const QFont standIn(QStringLiteral("Ubuntu"), 22);
    const QFont wide(QStringLiteral("DejaVu Sans"), 22);
    const QString caption = QStringLiteral("Energy Consumption");
    QVERIFY(QFontMetrics(standIn).horizontalAdvance(caption) < QFontMetrics(wide).horizontalAdvance(caption));
}

int main(int argc, char **argv)
{
    useFormTextResolution();
    QApplication app(argc, argv);
    TestFormFonts test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_form_fonts.moc"
