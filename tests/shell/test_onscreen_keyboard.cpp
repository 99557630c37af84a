// The on-screen keyboard on the real window: every key types its caption,
// Clear deletes, Submit fills the destination field of the stage and X
// leaves it alone; the panel's place; and the modal flag, which stays set
// while the destination pop-up is still open under the keyboard.
//
// The destination pop-ups and fields belong to the maintenance and energy
// screens; where the form does not have them yet, the test adds them under
// their names.

#include "popup_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// The destination pop-up `box` with its field `field` (a line or a label),
// shown over the page; made when the form does not have it.
QWidget *destination(Ui_MainWindow &ui, const char *box, const char *field, bool line)
{
    auto *popup = ui.centralWidget->findChild<QWidget *>(QLatin1String(box));
    if (!popup) {
        popup = new QGroupBox(ui.centralWidget);
        popup->setObjectName(QLatin1String(box));
    }
    popup->setGeometry(260, 150, 490, 250);
    popup->show();
    QWidget *target = popup->findChild<QWidget *>(QLatin1String(field));
    if (!target) {
        target = line ? static_cast<QWidget *>(new QLineEdit(popup)) : static_cast<QWidget *>(new QLabel(popup));
        target->setObjectName(QLatin1String(field));
        target->show();
    }
    return target;
}

QString textOf(QWidget *w)
{
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return line->text();
    return qobject_cast<QLabel *>(w)->text();
}

} // namespace

class TestOnscreenKeyboard : public QObject {
    Q_OBJECT

private slots:
    void everyCharacterKeyTypesItsCaption();
    void typingDeletingAndSubmitting_data();
    void typingDeletingAndSubmitting();
    void closeLeavesTheDestinationAndTheNextOpeningStartsEmpty();
    void submitOfNothingEmptiesTheDestination();
    void stageWithoutADestinationFillsNothing();
    void modalFlagStaysWhileTheDestinationPopupIsOpen();
    void panelPlaceAndLayout();
};

void TestOnscreenKeyboard::everyCharacterKeyTypesItsCaption()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    Keypad_Stage = keypad_stage::EnergyConsumed;
    w.keypad_open(false);
    QString expected;
    int keys = 0;
    for (QAbstractButton *key : ui.keypad_groupbox->findChildren<QAbstractButton *>()) {
        const QString name = key->objectName();
        if (name == QLatin1String("keybutton_clear") || name == QLatin1String("keybutton_submit")
            || name == QLatin1String("keybutton_close") || name == QLatin1String("keypad_position"))
            continue;
        key->click();
        expected += key->text();
        ++keys;
        QCOMPARE(Keypad_Text, expected);
        QCOMPARE(ui.keypad_textlabel->text(), expected);
    }
    QCOMPARE(keys, 44);
    // Letters are capitals; the symbols are the eight of the form.
    for (const QChar c : QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789?/-*%@#!"))
        QVERIFY2(expected.contains(c), qPrintable(QString(c)));
    QCOMPARE(expected.size(), 44);
}

void TestOnscreenKeyboard::typingDeletingAndSubmitting_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("line");
    QTest::newRow("signal search label") << int(keypad_stage::SignalSearch) << "Gsignal_name" << "signal_textlabel_5"
                                         << false;
    QTest::newRow("energy consumed line") << int(keypad_stage::EnergyConsumed) << "GEnergy_consumed"
                                          << "line_edit_text_ec" << true;
    QTest::newRow("energy regenerated line") << int(keypad_stage::EnergyRegenerated) << "GEnergy_regenerated"
                                             << "line_edit_text_er" << true;
}

void TestOnscreenKeyboard::typingDeletingAndSubmitting()
{
    QFETCH(int, stage);
    QFETCH(QString, box);
    QFETCH(QString, field);
    QFETCH(bool, line);
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    QWidget *target = destination(ui, box.toLatin1().constData(), field.toLatin1().constData(), line);
    Keypad_Stage = stage;
    w.keypad_open(false);
    QVERIFY(ui.keypad_groupbox->isVisible());
    QCOMPARE(keyboard_isopen, 1);
    QVERIFY(blurr_screen_present);

    for (const char *key : {"keybutton_M", "keybutton_V", "keybutton_B", "keybutton_1", "keybutton_2",
                            "keybutton_hyphen", "keybutton_9"})
        f.button(key)->click();
    QCOMPARE(ui.keypad_textlabel->text(), QStringLiteral("MVB12-9"));
    f.button("keybutton_clear")->click();
    f.button("keybutton_clear")->click();
    QCOMPARE(Keypad_Text, QStringLiteral("MVB12"));
    QCOMPARE(ui.keypad_textlabel->text(), QStringLiteral("MVB12"));
    if (stage == keypad_stage::EnergyConsumed)
        f.shot(QStringLiteral("onscreen_keyboard"));
    QCOMPARE(textOf(target), QString()); // nothing copied before Submit

    f.button("keybutton_submit")->click();
    QCOMPARE(textOf(target), QStringLiteral("MVB12"));
    QVERIFY(!ui.keypad_groupbox->isVisible());
    QCOMPARE(keyboard_isopen, 0);
}

void TestOnscreenKeyboard::closeLeavesTheDestinationAndTheNextOpeningStartsEmpty()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    auto *target = qobject_cast<QLineEdit *>(destination(ui, "GEnergy_consumed", "line_edit_text_ec", true));
    target->setText(QStringLiteral("123"));
    Keypad_Stage = keypad_stage::EnergyConsumed;
    w.keypad_open(false);
    f.button("keybutton_4")->click();
    f.button("keybutton_close")->click();
    QCOMPARE(target->text(), QStringLiteral("123"));
    QCOMPARE(Keypad_Text, QStringLiteral("4")); // kept, not copied
    QVERIFY(!ui.keypad_groupbox->isVisible());

    w.keypad_open(false);
    QCOMPARE(Keypad_Text, QString());
    QCOMPARE(ui.keypad_textlabel->text(), QString());
    // Clear on an empty text does nothing.
    f.button("keybutton_clear")->click();
    QCOMPARE(Keypad_Text, QString());
}

void TestOnscreenKeyboard::submitOfNothingEmptiesTheDestination()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    auto *target = qobject_cast<QLineEdit *>(destination(ui, "GEnergy_regenerated", "line_edit_text_er", true));
    target->setText(QStringLiteral("999"));
    Keypad_Stage = keypad_stage::EnergyRegenerated;
    w.keypad_open(false);
    f.button("keybutton_submit")->click();
    QCOMPARE(target->text(), QString());
}

void TestOnscreenKeyboard::stageWithoutADestinationFillsNothing()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    auto *target = qobject_cast<QLineEdit *>(destination(ui, "GEnergy_consumed", "line_edit_text_ec", true));
    target->setText(QStringLiteral("55"));
    ui.centralWidget->findChild<QWidget *>(QStringLiteral("GEnergy_consumed"))->hide();
    Keypad_Stage = 3; // a stage no screen uses
    w.keypad_open(false);
    f.button("keybutton_A")->click();
    f.button("keybutton_submit")->click();
    QCOMPARE(target->text(), QStringLiteral("55"));
    QVERIFY(!ui.keypad_groupbox->isVisible());
    // Nothing else covers the page: the flag goes.
    QVERIFY(!blurr_screen_present);
}

// Closing the keyboard over its destination pop-up (the pop-up and its
// dimming panel stay) keeps the page under them covered; with no pop-up
// left, the flag clears.
void TestOnscreenKeyboard::modalFlagStaysWhileTheDestinationPopupIsOpen()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    destination(ui, "GEnergy_consumed", "line_edit_text_ec", true);
    QWidget *popup = ui.centralWidget->findChild<QWidget *>(QStringLiteral("GEnergy_consumed"));
    ui.Gpassword_blur_2->show();
    Keypad_Stage = keypad_stage::EnergyConsumed;
    w.keypad_open(false);
    f.button("keybutton_close")->click();
    QVERIFY(blurr_screen_present);
    w.keypad_open(false);
    f.button("keybutton_submit")->click();
    QVERIFY(blurr_screen_present);

    // The same without the dimming panel: the destination alone is enough.
    ui.Gpassword_blur_2->hide();
    w.keypad_open(false);
    f.button("keybutton_close")->click();
    QVERIFY(blurr_screen_present);

    // The pop-up closed first: nothing covers the page any more.
    popup->hide();
    w.keypad_open(false);
    f.button("keybutton_close")->click();
    QVERIFY(!blurr_screen_present);
}

void TestOnscreenKeyboard::panelPlaceAndLayout()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    Keypad_Stage = keypad_stage::SignalSearch;
    w.keypad_open(false);
    QCOMPARE(ui.keypad_groupbox->geometry(), QRect(2, 445, 1020, 321));
    QCOMPARE(ui.keybutton_close->geometry(), QRect(960, 2, 50, 50));
    QVERIFY(!ui.keypad_position->isVisible());
    QVERIFY(!keypad_position);
    const struct {
        const char *key;
        QRect place;
    } places[] = {
        {"keypad_textlabel", QRect(133, 10, 739, 45)}, {"keybutton_A", QRect(65, 60, 65, 60)},
        {"keybutton_N", QRect(485, 125, 65, 60)},      {"keybutton_O", QRect(65, 190, 65, 60)},
        {"keybutton_Z", QRect(345, 255, 65, 60)},      {"keybutton_clear", QRect(415, 255, 135, 60)},
        {"keybutton_3", QRect(715, 60, 65, 60)},       {"keybutton_7", QRect(575, 190, 65, 60)},
        {"keybutton_0", QRect(575, 255, 65, 60)},      {"keybutton_submit", QRect(645, 255, 135, 60)},
        {"keybutton_star", QRect(805, 255, 65, 60)},   {"keybutton_percentage", QRect(875, 60, 65, 60)},
        {"keybutton_exclamatory", QRect(875, 255, 65, 60)},
    };
    for (const auto &p : places)
        QCOMPARE(ui.keypad_groupbox->findChild<QWidget *>(QLatin1String(p.key))->geometry(), p.place);

    // The position toggle moves the panel to the top and back.
    ui.keypad_position->show();
    f.button("keypad_position")->click();
    QVERIFY(keypad_position);
    QCOMPARE(ui.keypad_groupbox->geometry(), QRect(2, 2, 1020, 321));
    f.button("keypad_position")->click();
    QCOMPARE(ui.keypad_groupbox->geometry(), QRect(2, 445, 1020, 321));
    w.keypad_open(true);
    QCOMPARE(ui.keypad_groupbox->geometry(), QRect(2, 2, 1020, 321));
}

QTEST_MAIN(TestOnscreenKeyboard)
#include "test_onscreen_keyboard.moc"
