// The form's palette is the one the offscreen platform gives Fusion, where
// the tests and the pictures of earlier rounds were drawn: setting it there
// changes no colour. (The other platforms and a dark desktop are compared
// pixel for pixel in tests/tools/test_platform_look.cpp.)

#include "ui/form_style.h"

#include <QApplication>
#include <QStyle>
#include <QtTest>

class TestFormStyle : public QObject {
    Q_OBJECT
private slots:
    void offscreenColoursAreKept();
};

void TestFormStyle::offscreenColoursAreKept()
{
    const QPalette offscreen = QApplication::palette();
    useFormStyle();
    QCOMPARE(QApplication::style()->name().toLower(), QString::fromLatin1(kFormStyle).toLower());
    const QPalette form = QApplication::palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role == QPalette::NoRole)
                continue;
            const auto colourRole = QPalette::ColorRole(role);
            QVERIFY2(form.brush(group, colourRole) == offscreen.brush(group, colourRole),
                     qPrintable(QStringLiteral("group %1, role %2: %3, offscreen %4")
                                    .arg(group)
                                    .arg(role)
                                    .arg(form.color(group, colourRole).name(QColor::HexArgb),
                                         offscreen.color(group, colourRole).name(QColor::HexArgb))));
        }
    }
}

QTEST_MAIN(TestFormStyle)
#include "test_form_style.moc"
