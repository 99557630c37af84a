// The energy counter entry on a started window, typed on the on-screen
// keyboard as a maintainer does: which entries each pop-up accepts, what
// SAVE writes to the two counter files and to the kept counters the bus
// side reads, a write that fails, X, and the bezel keys over both pop-ups
// and the keyboard.

#include "shell/shell_fixture.h"

#include "bus/energy_counters.h"
#include "screens/process/energy_entry.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"

#include <QDir>
#include <QLineEdit>

namespace {

const QString kDigitMessage = QStringLiteral("Please enter 9 digit number");
const QString kLengthMessage = QStringLiteral("Please enter 9 digits number");

// The keyboard key that types `c`.
QString keyName(QChar c)
{
    static const QHash<QChar, QString> symbols = {
        {QLatin1Char('?'), QStringLiteral("quesmark")}, {QLatin1Char('/'), QStringLiteral("slash")},
        {QLatin1Char('-'), QStringLiteral("hyphen")},   {QLatin1Char('*'), QStringLiteral("star")},
        {QLatin1Char('%'), QStringLiteral("percentage")}, {QLatin1Char('@'), QStringLiteral("at")},
        {QLatin1Char('#'), QStringLiteral("hash")},     {QLatin1Char('!'), QStringLiteral("exclamatory")}};
    return QStringLiteral("keybutton_") + symbols.value(c, QString(c));
}

// Types `text` on the open keyboard and submits it.
void typeAndSubmit(MainWindow &w, const QString &text)
{
    for (QChar c : text) {
        auto *key = w.findChild<QAbstractButton *>(keyName(c));
        QVERIFY2(key, qPrintable(keyName(c)));
        key->click();
    }
    clickNamed(w, "keybutton_submit");
}

// The DDU configure page on show (on the DDU logging page), as its opener
// leaves it.
void showConfigurePage(Ui_MainWindow &ui)
{
    ui.Gmaint_ddulogin->show();
    ui.Gmaint_ddulogin->raise();
    ui.GConfigure->show();
    ui.GConfigure->raise();
    screen_id = screen_no::DduConfigure;
}

// A started display with the DDU configure page on show.
struct EntryWindow {
    ShellFixture f{1};
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    EntryWindow() { showConfigurePage(ui); }

    // Both counter files hold one record, and it is kept (as after a start).
    QByteArray keepEarlierRecord()
    {
        const QByteArray earlier = energy::energyRecord({1, 0, 0}, {2, 0, 0});
        f.writeFault(QStringLiteral("ENG_File"), earlier);
        f.writeFault(QStringLiteral("ENG_File_Duplicate"), earlier);
        energy::Read_Enegry();
        return earlier;
    }
};

// Opens the entry and types both counters, with NEXT and SAVE.
void enterBoth(MainWindow &w, const QString &consumed, const QString &regenerated)
{
    clickNamed(w, "Energy");
    typeAndSubmit(w, consumed);
    clickNamed(w, "save_next_button_ec");
    typeAndSubmit(w, regenerated);
    clickNamed(w, "save_button_er");
}

// One navigation pass with `pressed` waiting.
void keyPass(MainWindow &w, KeypadKey pressed)
{
    w.navigation().post(pressed);
    w.Key_Pressed_Function();
}

// Whether `button` shows the highlight `style`.
bool lit(QAbstractButton *button, const QString &style) { return button->styleSheet() == style; }

} // namespace

class TestEnergyEntry : public QObject {
    Q_OBJECT

private slots:
    void checkOfAnEntry_data();
    void checkOfAnEntry();
    void bothPopupsAcceptOnlyNineDigits_data();
    void bothPopupsAcceptOnlyNineDigits();
    void saveWritesBothFilesAndTheKeptCounters();
    void aFailedWriteSaysSoAndKeepsTheKeptCounters();
    void closeAndRetype();
    void keyNavigation();
};

void TestEnergyEntry::checkOfAnEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("verdict");
    using V = EnergyEntry::Verdict;
    QTest::newRow("nine digits") << "123456789" << int(V::Accepted);
    QTest::newRow("nine zeros") << "000000000" << int(V::Accepted);
    QTest::newRow("empty") << "" << int(V::Empty);
    QTest::newRow("eight digits") << "12345678" << int(V::WrongLength);
    QTest::newRow("ten digits") << "1234567890" << int(V::WrongLength);
    QTest::newRow("sign last") << "12345678-" << int(V::NotNineDigits);
    QTest::newRow("sign first") << "-12345678" << int(V::NotNineDigits);
    QTest::newRow("only signs") << "?????????" << int(V::NotNineDigits);
    QTest::newRow("letter") << "1234A6789" << int(V::NotNineDigits);
    QTest::newRow("space") << "1234 6789" << int(V::NotNineDigits);
    QTest::newRow("other script digit") << QString::fromUtf8("12345678\u0663") << int(V::NotNineDigits);
}

void TestEnergyEntry::checkOfAnEntry()
{
    QFETCH(QString, text);
    QFETCH(int, verdict);
    QCOMPARE(int(EnergyEntry::check(text)), verdict);
}

void TestEnergyEntry::bothPopupsAcceptOnlyNineDigits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("consumedMessage"); // empty: accepted
    QTest::addColumn<QString>("regeneratedMessage");
    QTest::newRow("nine digits") << "000001234" << QString() << QString();
    QTest::newRow("empty") << "" << "Energy consumed cannot be empty" << "Energy regenerated cannot be empty";
    QTest::newRow("eight digits") << "12345678" << kLengthMessage << kLengthMessage;
    QTest::newRow("ten digits") << "1234567890" << kLengthMessage << kLengthMessage;
    QTest::newRow("sign among digits") << "12345678-" << kDigitMessage << kDigitMessage;
    QTest::newRow("only signs") << "#########" << kDigitMessage << kDigitMessage;
    QTest::newRow("letters") << "12AB56789" << kDigitMessage << kDigitMessage;
}

void TestEnergyEntry::bothPopupsAcceptOnlyNineDigits()
{
    QFETCH(QString, typed);
    QFETCH(QString, consumedMessage);
    QFETCH(QString, regeneratedMessage);
    EntryWindow e;
    ShellFixture &f = e.f;
    MainWindow &w = e.w;
    Ui_MainWindow &ui = e.ui;
    const QByteArray filesBefore = f.readFault(QStringLiteral("ENG_File"));
    clickNamed(w, "Energy");
    QVERIFY(ui.GEnergy_consumed->isVisible());
    QVERIFY(ui.Gpassword_blur_2->isVisible());
    QVERIFY(ui.GConfigure->isVisible());
    QVERIFY(ui.keypad_groupbox->isVisible());
    QCOMPARE(screen_id, int(screen_no::EnergyConsumedEntry));
    QCOMPARE(Keypad_Stage, keypad_stage::EnergyConsumed);

    const auto expectRefusal = [&](QLineEdit *line, const QString &message, int page) {
        QVERIFY(ui.Gmessage->isVisible());
        QCOMPARE(ui.err_header->text(), QStringLiteral("ERROR"));
        QCOMPARE(ui.err_txt->text(), message);
        QCOMPARE(line->text(), QString());
        clickNamed(w, "ok");
        // The pop-up stays, still covering the page.
        QVERIFY(line->parentWidget()->isVisible());
        QVERIFY(blurr_screen_present);
        QCOMPARE(screen_id, page);
    };

    // Energy consumed.
    typeAndSubmit(w, typed);
    QCOMPARE(ui.line_edit_text_ec->text(), typed);
    clickNamed(w, "save_next_button_ec");
    if (!consumedMessage.isEmpty()) {
        expectRefusal(ui.line_edit_text_ec, consumedMessage, screen_no::EnergyConsumedEntry);
        QVERIFY(!ui.GEnergy_regenerated->isVisible());
        clickNamed(w, "retype_button_ec");
        typeAndSubmit(w, QStringLiteral("000000007"));
        clickNamed(w, "save_next_button_ec");
    }
    QVERIFY(!ui.Gmessage->isVisible());
    QVERIFY(ui.GEnergy_regenerated->isVisible());
    QVERIFY(!ui.GEnergy_consumed->isVisible());
    QVERIFY(ui.keypad_groupbox->isVisible());
    QCOMPARE(screen_id, int(screen_no::EnergyRegeneratedEntry));
    QCOMPARE(Keypad_Stage, keypad_stage::EnergyRegenerated);

    // Energy regenerated: a refused entry stores nothing.
    typeAndSubmit(w, typed);
    clickNamed(w, "save_button_er");
    if (!regeneratedMessage.isEmpty()) {
        expectRefusal(ui.line_edit_text_er, regeneratedMessage, screen_no::EnergyRegeneratedEntry);
        QCOMPARE(f.readFault(QStringLiteral("ENG_File")), filesBefore);
        QCOMPARE(energy::keptEnergy().File_Energy_Consumbed, 0);
        clickNamed(w, "retype_button_er");
        typeAndSubmit(w, QStringLiteral("000000008"));
        clickNamed(w, "save_button_er");
    }
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Data saved in file"));
    QVERIFY(!ui.GEnergy_regenerated->isVisible());
}

void TestEnergyEntry::saveWritesBothFilesAndTheKeptCounters()
{
    EntryWindow e;
    ShellFixture &f = e.f;
    MainWindow &w = e.w;
    Ui_MainWindow &ui = e.ui;
    const QByteArray earlier = e.keepEarlierRecord();
    enterBoth(w, QStringLiteral("123456789"), QStringLiteral("000000042"));

    // One record appended to each file: kWh, MWh, GWh of each counter.
    const QByteArray entered("$^789^456^123^042^000^000^@\n");
    QCOMPARE(f.readFault(QStringLiteral("ENG_File")), earlier + entered);
    QCOMPARE(f.readFault(QStringLiteral("ENG_File_Duplicate")), earlier + entered);
    // The counters the bus side sends and compares the vehicle's with.
    const energy::KeptEnergy kept = energy::keptEnergy();
    QCOMPARE(kept.consumed, (energy::EnergyCounter{789, 456, 123}));
    QCOMPARE(kept.regenerated, (energy::EnergyCounter{42, 0, 0}));
    QCOMPARE(kept.File_Energy_Consumbed, 123456789);
    QCOMPARE(kept.File_Energy_Regenerated, 42);

    // Said after the write, over the configure page.
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_header->text(), QStringLiteral("INFORMATION"));
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Data saved in file"));
    QVERIFY(!ui.GEnergy_consumed->isVisible());
    QVERIFY(!ui.GEnergy_regenerated->isVisible());
    QVERIFY(!ui.Gpassword_blur_2->isVisible());
    QCOMPARE(screen_id, int(screen_no::DduConfigure));
    clickNamed(w, "ok");
    QVERIFY(!blurr_screen_present);
    QVERIFY(ui.GConfigure->isVisible());

    // The next opening starts with both lines empty.
    clickNamed(w, "Energy");
    QCOMPARE(ui.line_edit_text_ec->text(), QString());
    QCOMPARE(ui.line_edit_text_er->text(), QString());
}

void TestEnergyEntry::aFailedWriteSaysSoAndKeepsTheKeptCounters()
{
    EntryWindow e;
    ShellFixture &f = e.f;
    MainWindow &w = e.w;
    Ui_MainWindow &ui = e.ui;
    const QByteArray earlier = e.keepEarlierRecord();
    // ENG_File_Duplicate cannot be opened for writing: a folder stands there.
    QFile::remove(f.faultFile(QStringLiteral("ENG_File_Duplicate")));
    QVERIFY(QDir().mkdir(f.faultFile(QStringLiteral("ENG_File_Duplicate"))));

    enterBoth(w, QStringLiteral("123456789"), QStringLiteral("000000042"));

    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_header->text(), QStringLiteral("ERROR"));
    QCOMPARE(ui.err_txt->text(), QString::fromLatin1(kNotSavedText));
    const energy::KeptEnergy kept = energy::keptEnergy();
    QCOMPARE(kept.File_Energy_Consumbed, 1);
    QCOMPARE(kept.File_Energy_Regenerated, 2);
    QVERIFY(f.readFault(QStringLiteral("ENG_File")).endsWith(earlier));
    // The entry stays open with what was typed, so SAVE can be tried again.
    clickNamed(w, "ok");
    QVERIFY(ui.GEnergy_regenerated->isVisible());
    QVERIFY(blurr_screen_present);
    QCOMPARE(ui.line_edit_text_er->text(), QStringLiteral("000000042"));
    QCOMPARE(screen_id, int(screen_no::EnergyRegeneratedEntry));
    QVERIFY(QDir().rmdir(f.faultFile(QStringLiteral("ENG_File_Duplicate"))));
    clickNamed(w, "save_button_er");
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Data saved in file"));
    QCOMPARE(energy::keptEnergy().File_Energy_Consumbed, 123456789);
}

void TestEnergyEntry::closeAndRetype()
{
    EntryWindow e;
    ShellFixture &f = e.f;
    MainWindow &w = e.w;
    Ui_MainWindow &ui = e.ui;

    // X on the first pop-up.
    clickNamed(w, "Energy");
    typeAndSubmit(w, QStringLiteral("123456789"));
    clickNamed(w, "close_button_ec");
    QVERIFY(!ui.GEnergy_consumed->isVisible());
    QVERIFY(!ui.Gpassword_blur_2->isVisible());
    QVERIFY(!ui.keypad_groupbox->isVisible());
    QVERIFY(!blurr_screen_present);
    QCOMPARE(keyboard_isopen, 0);
    QCOMPARE(screen_id, int(screen_no::DduConfigure));

    // X on the second, after the first was accepted: nothing is stored.
    clickNamed(w, "Energy");
    QCOMPARE(ui.line_edit_text_ec->text(), QString());
    typeAndSubmit(w, QStringLiteral("123456789"));
    clickNamed(w, "save_next_button_ec");
    // RETYPE reopens the keyboard empty; the line keeps its text until Submit.
    typeAndSubmit(w, QStringLiteral("000000001"));
    clickNamed(w, "retype_button_er");
    QVERIFY(ui.keypad_groupbox->isVisible());
    QCOMPARE(Keypad_Text, QString());
    QCOMPARE(ui.line_edit_text_er->text(), QStringLiteral("000000001"));
    clickNamed(w, "clear_button_er");
    QCOMPARE(ui.line_edit_text_er->text(), QString());
    clickNamed(w, "close_button_er");
    QVERIFY(!ui.GEnergy_regenerated->isVisible());
    QVERIFY(!blurr_screen_present);
    QCOMPARE(screen_id, int(screen_no::DduConfigure));
    QCOMPARE(f.readFault(QStringLiteral("ENG_File")), QByteArray());
    QCOMPARE(energy::keptEnergy().File_Energy_Consumbed, 0);
}

void TestEnergyEntry::keyNavigation()
{
    EntryWindow e;
    MainWindow &w = e.w;
    Ui_MainWindow &ui = e.ui;
    clickNamed(w, "Energy");
    QCOMPARE(w.navigation().key_press_count, 0);

    // With the keyboard open the ring is the four buttons and eleven keys.
    keyPass(w, KeypadKey::Down);
    QVERIFY(lit(ui.retype_button_ec, Key_submenu_border_Style));
    keyPass(w, KeypadKey::Up);
    QCOMPARE(w.navigation().key_press_count, 15);
    QVERIFY(lit(ui.keybutton_submit, Keypad_Button_Border_Style));
    QVERIFY(lit(ui.retype_button_ec, Key_submenu_Style));
    keyPass(w, KeypadKey::Down);
    QCOMPARE(w.navigation().key_press_count, 1);
    for (int i = 0; i < 4; ++i)
        keyPass(w, KeypadKey::Down);
    QVERIFY(lit(ui.keybutton_1, Keypad_Button_Border_Style));
    // Enter types the key at the cursor; the cursor stays.
    for (int i = 0; i < 9; ++i) {
        keyPass(w, KeypadKey::Enter);
        QTRY_COMPARE(Keypad_Text.size(), i + 1);
    }
    keyPass(w, KeypadKey::Down); // keybutton_2
    QVERIFY(lit(ui.keybutton_2, Keypad_Button_Border_Style));
    QVERIFY(lit(ui.keybutton_1, Keypad_Button_Style));
    for (int i = 0; i < 9; ++i)
        keyPass(w, KeypadKey::Down); // on to keybutton_submit
    QCOMPARE(w.navigation().key_press_count, 15);
    keyPass(w, KeypadKey::Enter);
    QTRY_COMPARE(ui.line_edit_text_ec->text(), QStringLiteral("111111111"));
    QCOMPARE(keyboard_isopen, 0);

    // With the keyboard closed the ring is the pop-up's four buttons.
    keyPass(w, KeypadKey::Down);
    QCOMPARE(w.navigation().key_press_count, 1);
    keyPass(w, KeypadKey::Up);
    QCOMPARE(w.navigation().key_press_count, 4);
    QVERIFY(lit(ui.close_button_ec, Key_submenu_border_Style));
    keyPass(w, KeypadKey::Up); // NEXT
    keyPass(w, KeypadKey::Enter);
    QTRY_VERIFY(ui.GEnergy_regenerated->isVisible());
    QCOMPARE(w.navigation().key_press_count, 0);

    // Row 5 serves the second pop-up the same way.
    keyPass(w, KeypadKey::Down);
    QVERIFY(lit(ui.retype_button_er, Key_submenu_border_Style));
    keyPass(w, KeypadKey::Up);
    QVERIFY(lit(ui.keybutton_submit, Keypad_Button_Border_Style));
    // Return presses X: nothing stored, back on the configure page.
    keyPass(w, KeypadKey::Return);
    QTRY_VERIFY(!ui.GEnergy_regenerated->isVisible());
    QCOMPARE(screen_id, int(screen_no::DduConfigure));
    QCOMPARE(energy::keptEnergy().File_Energy_Consumbed, 0);

    // A refusal's message box takes the keys first; its OK gives them back.
    clickNamed(w, "Energy");
    keyPass(w, KeypadKey::Down);
    keyPass(w, KeypadKey::Down);
    keyPass(w, KeypadKey::Down); // NEXT on an empty line
    keyPass(w, KeypadKey::Enter);
    QTRY_VERIFY(ui.Gmessage->isVisible());
    keyPass(w, KeypadKey::Enter);
    QTRY_VERIFY(!ui.Gmessage->isVisible());
    QVERIFY(ui.GEnergy_consumed->isVisible());
    keyPass(w, KeypadKey::Down);
    QVERIFY(ui.GEnergy_consumed->isVisible());
}

QTEST_MAIN(TestEnergyEntry)
#include "test_energy_entry.moc"
