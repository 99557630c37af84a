// The message box on the real window: its five kinds, the YES follow-ups
// and their cancelling, the overlay it leaves for a pop-up beneath, the
// recolouring after a cab was saved, and the bezel keys on it.

#include "popup_fixture.h"

#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/screen_list.h"
#include "shell/screen_ids.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// Presses bezel keys (U up, D down, E enter, R return) through the
// navigation pass, one pass a key.
void keys(MainWindow &w, const char *sequence)
{
    for (const char *k = sequence; *k; ++k) {
        switch (*k) {
        case 'U':
            w.navigation().post(KeypadKey::Up);
            break;
        case 'D':
            w.navigation().post(KeypadKey::Down);
            break;
        case 'E':
            w.navigation().post(KeypadKey::Enter);
            break;
        case 'R':
            w.navigation().post(KeypadKey::Return);
            break;
        }
        w.Key_Pressed_Function();
    }
}

} // namespace

class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void kindsFourAndFiveKeepWhatTheyDoNotSet();
    void noCancelsThePendingAction();
    void replacedBoxKeepsThePendingActionUntilAnswered();
    void yesOnTheDeletionQuestionOpensThePadAboveIt();
    void yesWhoseActionFailsSaysSoInsteadOfClosing();
    void yesToAQuestionWithoutAnActionSaysSoAndCloses();
    void okLeavesTheOverlayForThePopupBeneath();
    void everyOkAfterACabWasSavedRecoloursTheMaintenanceMenu();
    void bezelKeys_data();
    void bezelKeys();
};

void TestMessageBox::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QRect>("okPlace");
    QTest::addColumn<bool>("noShown");
    QTest::addColumn<QRect>("textPlace");
    QTest::addColumn<int>("yesno");
    QTest::newRow("1 error") << 1 << "ERROR" << "OK" << QRect(195, 180, 100, 50) << false << QRect(90, 48, 385, 124)
                             << 0;
    QTest::newRow("2 information") << 2 << "INFORMATION" << "OK" << QRect(195, 180, 100, 50) << false
                                   << QRect(90, 48, 385, 124) << 0;
    QTest::newRow("3 question") << 3 << "WARNING" << "YES" << QRect(135, 180, 100, 50) << true
                                << QRect(90, 48, 385, 124) << 1;
}

void TestMessageBox::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, okText);
    QFETCH(QRect, okPlace);
    QFETCH(bool, noShown);
    QFETCH(QRect, textPlace);
    QFETCH(int, yesno);
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    w.error_show(QStringLiteral("Do you really want to delete the \n file?"), kind);

    QVERIFY(ui.Gmessage->isVisible());
    QVERIFY(ui.Gpassword_blur->isVisible());
    QVERIFY(blurr_screen_present);
    QCOMPARE(ui.Gpassword_blur->geometry(), QRect(0, 0, 1024, 768));
    QCOMPARE(ui.Gmessage->geometry(), QRect(264, 259, 490, 250));
    QCOMPARE(ui.err_header->text(), title);
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Do you really want to delete the \n file?"));
    QCOMPARE(ui.err_txt->geometry(), textPlace);
    // The text wraps in the room between the title and the buttons, beside
    // the picture.
    QVERIFY(ui.err_txt->wordWrap());
    QVERIFY(textPlace.top() > ui.err_header->geometry().bottom());
    QVERIFY(textPlace.bottom() < okPlace.top());
    QVERIFY(textPlace.left() > ui.img->geometry().right());
    QVERIFY(!ui.img->pixmap().isNull());
    QCOMPARE(ui.ok->text(), okText);
    QCOMPARE(ui.ok->geometry(), okPlace);
    QCOMPARE(ui.no->isVisible(), noShown);
    if (noShown) {
        QCOMPARE(ui.no->text(), QStringLiteral("NO"));
        QCOMPARE(ui.no->geometry(), QRect(255, 180, 100, 50));
    }
    QCOMPARE(error_show_yesno_enable, yesno);
    if (kind == 3)
        f.shot(QStringLiteral("message_box_question"));
    else if (kind == 1)
        f.shot(QStringLiteral("message_box_error"));

    (yesno ? ui.no : ui.ok)->click();
    QVERIFY(!ui.Gmessage->isVisible());
    QVERIFY(!ui.Gpassword_blur->isVisible());
    QVERIFY(!blurr_screen_present);
    QCOMPARE(error_show_yesno_enable, 0);
}

void TestMessageBox::kindsFourAndFiveKeepWhatTheyDoNotSet()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    auto *status = new QLabel(ui.centralWidget);
    status->setObjectName(QStringLiteral("pendrivestatus_label"));
    status->hide();

    w.error_show(QStringLiteral("first"), 1);
    const qint64 errorPicture = ui.img->pixmap().cacheKey();
    w.error_show(QStringLiteral("Event Record File Deleted"), 5);
    QCOMPARE(ui.err_header->text(), QStringLiteral("DELETE EVENT RECORD"));
    QCOMPARE(ui.img->pixmap().cacheKey(), errorPicture);
    QCOMPARE(ui.err_txt->geometry(), QRect(90, 48, 385, 112));
    QCOMPARE(ui.ok->geometry(), QRect(195, 165, 100, 50));
    QVERIFY(status->isVisible());
    QCOMPARE(status->text(), QStringLiteral("Event Record File Deleted!"));
    QCOMPARE(status->geometry(), QRect(240, 150, 540, 50));

    // Kind 4 keeps the title too, and leaves the YES/NO state alone.
    w.error_show(QStringLiteral("question"), 3);
    w.error_show(QStringLiteral("update"), 4);
    QCOMPARE(ui.err_header->text(), QStringLiteral("WARNING"));
    QCOMPARE(error_show_yesno_enable, 1);
    QCOMPARE(softwareupdated, 1);
    QVERIFY(!ui.no->isVisible());
    QCOMPARE(status->text(), QStringLiteral("System will restart now!"));

    // Its OK restarts the board, and says so when that fails.
    f.sandboxed.scriptFailure(QStringLiteral("reboot"), 1);
    error_show_yesno_enable = 0;
    ui.ok->click();
    QCOMPARE(softwareupdated, 0);
    QTRY_VERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_txt->text(), QStringLiteral("System restart failed"));
    QCOMPARE(f.sandboxed.programs(), QStringList{QStringLiteral("reboot")});
}

void TestMessageBox::noCancelsThePendingAction()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    int yesRuns = 0;
    masterslave_flag = 1;
    w.ask(confirm_question::DeleteDiagnosticRecords, QStringLiteral("Do you really want to delete the \n file?"),
          [&] { ++yesRuns; });
    ui.no->click();
    QCOMPARE(confirm_flag, 0);
    QCOMPARE(masterslave_flag, 0);
    QCOMPARE(w.navigation().key_press_count, 0);

    // YES on a later question runs only that question's action (none).
    w.error_show(QStringLiteral("Another question"), 3);
    ui.ok->click();
    QVERIFY(!ui.Gpassword->isVisible());
    QVERIFY(!ui.Gmessage->isVisible());
    QCOMPARE(yesRuns, 0);
}

void TestMessageBox::replacedBoxKeepsThePendingActionUntilAnswered()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    int yesRuns = 0;
    w.ask(confirm_question::DeleteDiagnosticRecords, QStringLiteral("Do you really want to delete the \n file?"),
          [&] { ++yesRuns; });
    w.error_show(QStringLiteral("No Details Found"), 1);
    QCOMPARE(ui.err_txt->text(), QStringLiteral("No Details Found"));
    QVERIFY(!ui.no->isVisible());
    QCOMPARE(confirm_flag, 2);
    ui.ok->click(); // an OK, not a YES: no pad
    QVERIFY(!ui.Gpassword->isVisible());
    QCOMPARE(confirm_flag, 0);
    QCOMPARE(yesRuns, 0);
    // Nor does a later YES bring the dropped action back.
    w.error_show(QStringLiteral("Another question"), 3);
    ui.ok->click();
    QCOMPARE(yesRuns, 0);
}

void TestMessageBox::yesOnTheDeletionQuestionOpensThePadAboveIt()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    // Asked by the diagnosis database page, with records to delete.
    dds_info[DdsInfo::NewDDS] = 1;
    w.screens().diagnosis().database().deleteAll();
    dds_info[DdsInfo::NewDDS] = 0;
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Do you really want to delete the \n file?"));
    ui.ok->click();
    QVERIFY(ui.Gpassword->isVisible());
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(PasswordPad_Stage, 6);
    QCOMPARE(ui.pwd_header->text(), QStringLiteral("Delete"));
    QCOMPARE(ui.pwd_info->text(),
             QStringLiteral("Please enter security code and use OK button\nUse C button to clear or cancel"));
    QCOMPARE(ui.pwd_text_maint->echoMode(), QLineEdit::Password);
    QCOMPARE(confirm_flag, 0);
    // The pad is above the question.
    const QList<QObject *> order = ui.centralWidget->children();
    QVERIFY(order.indexOf(ui.Gpassword) > order.indexOf(ui.Gmessage));
    f.shot(QStringLiteral("password_pad"));

    // The right code replaces the question with the result.
    f.type(QStringLiteral("7385"));
    f.padOk();
    QVERIFY(!ui.Gpassword->isVisible());
    QTRY_COMPARE(ui.err_txt->text(), QStringLiteral("File Deleted"));
    QVERIFY(ui.Gmessage->isVisible());
    QVERIFY(!ui.no->isVisible());
}

void TestMessageBox::yesWhoseActionFailsSaysSoInsteadOfClosing()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    // What the variable page's YES shows when the set could not be written.
    w.ask(confirm_question::ReplaceVariableSet, QStringLiteral("Do you really want to replace the \n existing signals?"),
          [&] { w.error_show(QString::fromLatin1(kNotSavedText), message_kind::Error); });
    ui.ok->click();
    // The box stays and says so instead of closing silently.
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_txt->text(), QStringLiteral("File Not Saved"));
    QCOMPARE(ui.err_header->text(), QStringLiteral("ERROR"));
    QCOMPARE(confirm_flag, 0);
    ui.ok->click();
    QVERIFY(!ui.Gmessage->isVisible());
}

void TestMessageBox::yesToAQuestionWithoutAnActionSaysSoAndCloses()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    w.ask(confirm_question::ReplaceVariableSet, QStringLiteral("Do you really want to replace the \n existing signals?"),
          {});
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Not available in this program yet")));
    ui.ok->click();
    QVERIFY(!ui.Gmessage->isVisible());
    QCOMPARE(confirm_flag, 0);
}

void TestMessageBox::okLeavesTheOverlayForThePopupBeneath()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    blurr_screen_required = 1;
    w.error_show(QStringLiteral("Invalid Selection!!!"), 1);
    ui.ok->click();
    QVERIFY(!ui.Gmessage->isVisible());
    QVERIFY(!ui.Gpassword_blur->isVisible());
    QVERIFY(blurr_screen_present);

    blurr_screen_required = 0;
    w.error_show(QStringLiteral("File Saved"), 2);
    ui.ok->click();
    QVERIFY(!blurr_screen_present);
}

void TestMessageBox::everyOkAfterACabWasSavedRecoloursTheMaintenanceMenu()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    ui.ddulogging->setStyleSheet(QString());
    ui.vcu->setStyleSheet(QString());
    w.error_show(QStringLiteral("File Saved"), 2);
    ui.ok->click();
    QCOMPARE(ui.ddulogging->styleSheet(), QString());

    cab_saved = 1;
    for (int i = 0; i < 2; ++i) {
        ui.vcu->setStyleSheet(QString());
        w.error_show(QStringLiteral("File Saved"), 2);
        ui.ok->click();
        QCOMPARE(ui.ddulogging->styleSheet(), Key_submenu_select_Style);
        QCOMPARE(ui.vcu->styleSheet(), Key_submenu_Style);
    }
}

// The key navigation on the box: a question opens with NO under the cursor;
// Up and Down move between the two; Enter presses the one under the
// cursor; Return answers NO; on an OK box Return or Enter answers OK.
void TestMessageBox::bezelKeys_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("highlighted"); // while the box is open
    QTest::addColumn<QString>("answer");      // "yes", "no", "ok" or "" (still open)
    QTest::newRow("question opens on NO") << 3 << "" << "no" << "";
    QTest::newRow("up to YES") << 3 << "U" << "ok" << "";
    QTest::newRow("down wraps to YES") << 3 << "D" << "ok" << "";
    QTest::newRow("enter on NO") << 3 << "E" << "no" << "no";
    QTest::newRow("enter on YES") << 3 << "UE" << "ok" << "yes";
    QTest::newRow("return is NO even on YES") << 3 << "UR" << "ok" << "no";
    QTest::newRow("OK box, enter") << 2 << "E" << "ok" << "ok";
    QTest::newRow("OK box, return") << 1 << "R" << "ok" << "ok";
    QTest::newRow("OK box, up moves nothing") << 2 << "U" << "ok" << "";
}

void TestMessageBox::bezelKeys()
{
    QFETCH(int, kind);
    QFETCH(QString, sequence);
    QFETCH(QString, highlighted);
    QFETCH(QString, answer);
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    // The calibration question as the right code at CALIBRATE asks it; the
    // row's box takes its place. YES continues the calibration, NO ends it.
    f.button("Calibrate")->click();
    f.type(QStringLiteral("7385"));
    f.padOk();
    QCOMPARE(masterslave_flag, 1);
    w.error_show(QStringLiteral("Do you want to calibrate"), kind);
    // The look is checked after the keys that leave the box open.
    const QByteArray keysToPress = sequence.toLatin1();
    const int moves = answer.isEmpty() ? int(keysToPress.size()) : int(keysToPress.size()) - 1;
    keys(w, keysToPress.left(moves).constData());
    QAbstractButton *lit = highlighted == QLatin1String("ok") ? ui.ok : ui.no;
    QCOMPARE(lit->styleSheet(), Key_submenu_border_Bright_Style);
    if (kind == 3)
        QCOMPARE((lit == ui.ok ? ui.no : ui.ok)->styleSheet(), Key_submenu_Style);
    keys(w, keysToPress.mid(moves).constData());
    // Enter presses with an animated click: its release clicks.
    QTRY_VERIFY(animatedclicks::allReleased(w));

    if (answer.isEmpty()) {
        QVERIFY(ui.Gmessage->isVisible());
        QCOMPARE(masterslave_flag, 1);
    } else if (answer == QLatin1String("yes") || (answer == QLatin1String("ok"))) {
        // The calibration notice follows a YES or an OK (later than the
        // wait above on a slow or sanitizer-checked run).
        QTRY_COMPARE(masterslave_flag, 2);
        QVERIFY(ui.Gmessage->isVisible());
        QCOMPARE(ui.err_txt->text(), QStringLiteral("Calibration screen will appear after system restart"));
    } else {
        QTRY_COMPARE(masterslave_flag, 0);
        QVERIFY(!ui.Gmessage->isVisible());
    }
    QVERIFY(f.sandboxed.records().isEmpty());
}

QTEST_MAIN(TestMessageBox)
#include "test_message_box.moc"
