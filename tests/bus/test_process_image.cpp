// The process image: start values, the hand-over between the bus thread and
// its readers, GUI edits of bus-owned members, and a stress run checking that
// a reader never sees parts of two cycles.

#include "bus/process_image.h"
#include "bus/unshared_text.h"

#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Writes every sampled member from one cycle number, across the whole struct:
// texts, ints, doubles, arrays of ints and of texts, the parameter record.
void fillCycle(ProcessImage &img, int n)
{
    const QString t = QString::number(n);
    img.MVB_ICP1_Node_String = t;
    img.MVB_Speed_String = t;
    img.MVB_UPRIM_String = t + "kV";
    img.MVB_Motor6_Temp_String = t;
    img.MVB_BP_Demand_String = t;
    img.MVB_Speed = n;
    img.MVB_UPRIM = n * 0.5;
    img.MVB_BP_Demand = n * 0.25;
    img.MVB_FAULT_SCREEN = n;
    img.MVB_INFO6 = n;
    img.MVB_LOCO1_SUB_System.fill(n);
    img.MVB_LOCO2_SUB_System[19] = n;
    img.MVB_Motor_Converter_Status[16] = n;
    img.MVB_Soft_Ver_DDU2_String = t;
    img.RIOM_INFO_34_LED_Status4[63] = n;
    img.RIOM_Version_String4.fill(t);
    img.RIOM_INFO_34_Volt_Curnt_Status_String1[7] = t;
    img.MVB_Energy_Regenerated_String = t;
    img.Loco_Motor23 = n;
    img.MVB_Wheel3_Dia_Bog2_String = t;
    img.DDS_Date_Ticks_String = t;
    img.Micview_Data.fill(t);
    img.port_buffer[15] = quint16(n);
    img.Loco_parameter.word[22] = quint16(n);
}

// The cycle number the image holds, or -1 when its members disagree.
int wholeCycle(const ProcessImage &img)
{
    const int n = img.MVB_Speed;
    const QString t = QString::number(n);
    bool ok = img.MVB_ICP1_Node_String == t && img.MVB_Speed_String == t
        && img.MVB_UPRIM_String == t + "kV" && img.MVB_Motor6_Temp_String == t
        && img.MVB_BP_Demand_String == t && img.MVB_UPRIM == n * 0.5
        && img.MVB_BP_Demand == n * 0.25 && img.MVB_FAULT_SCREEN == n && img.MVB_INFO6 == n
        && img.MVB_LOCO2_SUB_System[19] == n && img.MVB_Motor_Converter_Status[16] == n
        && img.MVB_Soft_Ver_DDU2_String == t && img.RIOM_INFO_34_LED_Status4[63] == n
        && img.RIOM_INFO_34_Volt_Curnt_Status_String1[7] == t
        && img.MVB_Energy_Regenerated_String == t && img.Loco_Motor23 == n
        && img.MVB_Wheel3_Dia_Bog2_String == t && img.DDS_Date_Ticks_String == t
        && img.port_buffer[15] == quint16(n) && img.Loco_parameter.word[22] == quint16(n);
    for (int v : img.MVB_LOCO1_SUB_System)
        ok = ok && v == n;
    for (const QString &s : img.RIOM_Version_String4)
        ok = ok && s == t;
    for (const QString &s : img.Micview_Data)
        ok = ok && s == t;
    return ok ? n : -1;
}

} // namespace

class TestProcessImage : public QObject {
    Q_OBJECT
private slots:
    void init() { resetProcessImage(); }

    void startValues();
    void staleTexts();
    void parameterRecordLayout();
    void publishRefreshSnapshot();
    void guiEditReachesBusAndSurvivesOlderImage();
    void editsApplyInOrder();
    void resetDropsPendingEdits();
    void readersAlwaysSeeWholeCycles();
    void textsKeepTheirCharactersToThemselves_data();
    void textsKeepTheirCharactersToThemselves();
    void noTextCrossesTheHandOverShared();
};

void TestProcessImage::startValues()
{
    const ProcessImage img;
    // Texts empty, codes 0 (not the no-data code 2) before the first cycle.
    QVERIFY(img.MVB_Speed_String.isEmpty());
    QVERIFY(img.MVB_UPRIM_String.isEmpty());
    QVERIFY(img.MVB_Loco1_ISO_Status_String.isEmpty());
    QVERIFY(img.MVB_VACT_String.isEmpty());
    QVERIFY(img.MVB_Soft_Ver_DDU1_String.isEmpty());
    QVERIFY(img.MVB_Energy_Consumbed_String.isEmpty());
    QVERIFY(img.DDS_Processor_Name_String.isEmpty());
    QCOMPARE(img.MVB_Panto, 0);
    QCOMPARE(img.MVB_VCB, 0);
    QCOMPARE(img.MVB_MR, 0);
    QCOMPARE(img.MVB_Loco1_Cab_Active, 0);
    QCOMPARE(img.MVB_Loco1_ISO_Status, 0);
    QCOMPARE(img.MVB_LOCO2_Show, 0);
    QCOMPARE(img.MVB_FAULT_SCREEN, 0);
    QCOMPARE(img.MVB_UPRIM, 0.0);
    QCOMPARE(img.MVB_BP_Demand, 0.0);
    QCOMPARE(img.MVB_DDS_Date_Time, 0u);

    // Array sizes other code indexes by.
    QCOMPARE(int(img.MVB_LOCO1_SUB_System.size()), 20);
    QCOMPARE(int(img.MVB_LOCO2_SUB_System.size()), 20);
    QCOMPARE(int(img.MVB_Motor_Converter_Status.size()), 18);
    QCOMPARE(int(img.traction_motor_status.size()), 16);
    QCOMPARE(int(img.RIOM_INFO_34_LED_Status1.size()), 64);
    QCOMPARE(int(img.RIOM_INFO_Other_LED_Status3.size()), 20);
    QCOMPARE(int(img.RIOM_INFO_34_Volt_Curnt_Status_String2.size()), 8);
    QCOMPARE(int(img.RIOM_Version_String4.size()), 32);
    QCOMPARE(int(img.Micview_Data.size()), 30);
    QCOMPARE(int(img.port_buffer.size()), 16);

    for (int v : img.MVB_Motor_Converter_Status)
        QCOMPARE(v, 0);
    for (int v : img.RIOM_INFO_34_LED_Status4)
        QCOMPARE(v, 0);
    for (const QString &s : img.RIOM_Version_String1)
        QVERIFY(s.isEmpty());
    for (const QString &s : img.Micview_Data)
        QVERIFY(s.isEmpty());
    for (quint16 w : img.Loco_parameter.word)
        QCOMPARE(w, quint16(0));

    // The shared copies start the same way.
    QVERIFY(guiImage().MVB_Speed_String.isEmpty());
    QCOMPARE(busImage().MVB_Speed, 0);
    QCOMPARE(snapshotImage().MVB_Panto, 0);
    QCOMPARE(publishedImageCount(), quint64(0));
    QVERIFY(!refreshGuiImage());
}

void TestProcessImage::staleTexts()
{
    QCOMPARE(QString(kStaleText), QStringLiteral("????"));
    QCOMPARE(QString(kStaleSpeedText), QStringLiteral("???"));
    QCOMPARE(QString(kStaleIsoText), QStringLiteral("??"));
}

void TestProcessImage::parameterRecordLayout()
{
    Loco_Parameter_Record rec;
    QCOMPARE(int(rec.word.size()), 24);
    const std::array<int, 19> positions = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                           10, 11, 12, 14, 16, 18, 20, 21, 22};
    QCOMPARE(Loco_Parameter_Record::kFieldWords, positions);

    for (int p = 0; p < 24; ++p)
        rec.word[p] = quint16(0x100 + p);
    QCOMPARE(rec.field(12), quint16(0x10C));
    QCOMPARE(rec.field(13), quint16(0x10E)); // first flag word sits at 14
    QCOMPARE(rec.field(18), quint16(0x116));

    Loco_Parameter_Record flags;
    flags.setBit(Loco_Parameter_Record::kFlagWord2, 15, true);
    flags.setBit(Loco_Parameter_Record::kFlagWord2, 0, true);
    QCOMPARE(flags.word[16], quint16(0x8001));
    flags.setBit(Loco_Parameter_Record::kFlagWord2, 15, false);
    QCOMPARE(flags.word[16], quint16(0x0001));
    QVERIFY(flags.bit(16, 0));
    QVERIFY(!flags.bit(16, 15));
    QCOMPARE(flags.word[17], quint16(0)); // the high half stays clear
}

void TestProcessImage::publishRefreshSnapshot()
{
    busImage().MVB_Speed = 87;
    busImage().MVB_Speed_String = "87";
    // Nothing is visible before the publish.
    QVERIFY(!refreshGuiImage());
    QCOMPARE(snapshotImage().MVB_Speed, 0);

    publishImage();
    QCOMPARE(publishedImageCount(), quint64(1));
    QVERIFY(refreshGuiImage());
    QCOMPARE(guiImage().MVB_Speed, 87);
    QCOMPARE(guiImage().MVB_Speed_String, QStringLiteral("87"));
    QCOMPARE(snapshotImage().MVB_Speed_String, QStringLiteral("87"));
    // No newer image: the GUI copy stays and refresh reports nothing new.
    QVERIFY(!refreshGuiImage());

    // The bus copy goes on changing without touching what readers hold.
    busImage().MVB_Speed = 90;
    QCOMPARE(guiImage().MVB_Speed, 87);
    QCOMPARE(snapshotImage().MVB_Speed, 87);
    publishImage();
    QVERIFY(refreshGuiImage());
    QCOMPARE(guiImage().MVB_Speed, 90);
}

void TestProcessImage::guiEditReachesBusAndSurvivesOlderImage()
{
    busImage().MVB_LOCO2_Show = 3;
    publishImage(); // an image from before the edit, not yet taken

    postImageEdit([](ProcessImage &img) { img.MVB_LOCO2_Show = 0; });
    QCOMPARE(guiImage().MVB_LOCO2_Show, 0); // shown at once
    QCOMPARE(busImage().MVB_LOCO2_Show, 3); // the bus copy is the bus thread's

    // Taking the older image must not undo the GUI's own change.
    QVERIFY(refreshGuiImage());
    QCOMPARE(guiImage().MVB_LOCO2_Show, 0);

    publishImage(); // the bus thread applies the edit before publishing
    QCOMPARE(busImage().MVB_LOCO2_Show, 0);
    QVERIFY(refreshGuiImage());
    QCOMPARE(guiImage().MVB_LOCO2_Show, 0);
    QCOMPARE(snapshotImage().MVB_LOCO2_Show, 0);

    // Once included, the edit is not applied again over newer values.
    busImage().MVB_LOCO2_Show = 2;
    publishImage();
    QVERIFY(refreshGuiImage());
    QCOMPARE(guiImage().MVB_LOCO2_Show, 2);
}

void TestProcessImage::editsApplyInOrder()
{
    // Demonstration keys: Enter then Clear before the bus thread's next pass.
    postImageEdit([](ProcessImage &img) {
        img.MVB_SET_SCREEN = 1;
        img.MVB_CLEAR_SCREEN = 0;
        img.MVB_FAULT_SCREEN = 20101;
    });
    postImageEdit([](ProcessImage &img) {
        img.MVB_CLEAR_SCREEN = 1;
        img.MVB_FAULT_SCREEN = 0;
    });
    postImageEdit({}); // an empty edit is ignored
    publishImage();
    const ProcessImage seen = snapshotImage();
    QCOMPARE(seen.MVB_SET_SCREEN, 1);
    QCOMPARE(seen.MVB_CLEAR_SCREEN, 1);
    QCOMPARE(seen.MVB_FAULT_SCREEN, 0);
    QVERIFY(refreshGuiImage());
    QCOMPARE(guiImage().MVB_CLEAR_SCREEN, 1);
    QCOMPARE(guiImage().MVB_FAULT_SCREEN, 0);
}

void TestProcessImage::resetDropsPendingEdits()
{
    busImage().MVB_Speed = 5;
    publishImage();
    postImageEdit([](ProcessImage &img) { img.MVB_INFO1 = 1; });
    resetProcessImage();
    QCOMPARE(publishedImageCount(), quint64(0));
    QVERIFY(!refreshGuiImage());
    publishImage();
    QCOMPARE(snapshotImage().MVB_INFO1, 0);
    QCOMPARE(snapshotImage().MVB_Speed, 0);
}

void TestProcessImage::readersAlwaysSeeWholeCycles()
{
    constexpr int kCycles = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> snapshots{0};

    std::thread writer([&] {
        for (int n = 1; n <= kCycles; ++n) {
            fillCycle(busImage(), n);
            publishImage();
        }
        done = true;
    });
    // A second reader, like the parameter logger, takes snapshots.
    std::thread logger([&] {
        while (!done) {
            const ProcessImage copy = snapshotImage();
            if (copy.MVB_Speed != 0 && wholeCycle(copy) < 0)
                ++torn;
            ++snapshots;
        }
    });

    // This thread plays the GUI: refresh, then read the members.
    int refreshes = 0;
    int last = 0;
    bool backwards = false;
    while (!done) {
        if (refreshGuiImage()) {
            ++refreshes;
            const int n = wholeCycle(guiImage());
            if (n < 0)
                ++torn;
            else if (n < last)
                backwards = true;
            else
                last = n;
        }
    }
    writer.join();
    logger.join();

    QCOMPARE(torn.load(), 0);
    QVERIFY(!backwards);
    QVERIFY(refreshes > 0);
    QVERIFY(snapshots.load() > 0);
    QVERIFY(refreshGuiImage() || last == kCycles);
    QCOMPARE(wholeCycle(guiImage()), kCycles);
}

// Whatever a text of the image is made from, it holds the same text in
// characters of its own, and a null text stays null.
void TestProcessImage::textsKeepTheirCharactersToThemselves_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("a built text") << QString::number(87);
    QTest::newRow("a literal") << QStringLiteral("????");
    QTest::newRow("an empty text") << QString(QLatin1String(""));
    QTest::newRow("a null text") << QString();
    QTest::newRow("raw data") << QString::fromRawData(reinterpret_cast<const QChar *>(u"1.2"), 3);
}
void TestProcessImage::textsKeepTheirCharactersToThemselves()
{
    QFETCH(QString, source);
    const auto own = [&](const QString &text) {
        return text == source && text.isNull() == source.isNull()
            && (text.isEmpty() || text.constData() != source.constData());
    };
    const UnsharedText made(source);
    QVERIFY(own(made));
    const UnsharedText copied(made);
    QVERIFY(own(copied) && (copied.isEmpty() || copied.constData() != made.constData()));
    UnsharedText assigned;
    assigned = source;
    QVERIFY(own(assigned));
    assigned = made;
    QVERIFY(own(assigned) && (assigned.isEmpty() || assigned.constData() != made.constData()));
    QString shared = source;
    UnsharedText moved(std::move(shared));
    QVERIFY(own(moved));
    // A text nothing else holds moves in without a copy.
    QString alone = source;
    alone.append(QLatin1Char('!')); // characters of its own, whatever the source held
    const QChar *const characters = alone.constData();
    const UnsharedText taken(std::move(alone));
    QCOMPARE(taken, source + QStringLiteral("!"));
    QCOMPARE(taken.constData(), characters);
}

// No text of the GUI's image, of a snapshot or of the bus thread's image
// shares its characters with one another: each thread releases only texts
// of its own, whoever frees them last (a page's table cell inside Qt).
void TestProcessImage::noTextCrossesTheHandOverShared()
{
    const QString speed = QString::number(87);
    busImage().MVB_Speed_String = speed;
    busImage().RIOM_Version_String2.fill(speed);
    busImage().Micview_Data[29] = QStringLiteral("0x1F");
    busImage().DDS_Processor_Name_String = speed + QStringLiteral(" ICP1");
    publishImage();
    QVERIFY(refreshGuiImage());
    const QString edited = QStringLiteral("edited") + speed;
    postImageEdit([edited](ProcessImage &img) { img.MVB_Loco1_NO_String = edited; });
    QVERIFY(guiImage().MVB_Loco1_NO_String.constData() != edited.constData());
    publishImage();
    QVERIFY(refreshGuiImage());
    const ProcessImage snapshot = snapshotImage();

    const ProcessImage &bus = busImage();
    const ProcessImage &gui = guiImage();
    const QList<QPair<const char *, std::function<const QString &(const ProcessImage &)>>> texts{
        {"MVB_Speed_String", [](const ProcessImage &i) -> const QString & { return i.MVB_Speed_String; }},
        {"RIOM_Version_String2[0]", [](const ProcessImage &i) -> const QString & { return i.RIOM_Version_String2[0]; }},
        {"RIOM_Version_String2[31]", [](const ProcessImage &i) -> const QString & { return i.RIOM_Version_String2[31]; }},
        {"Micview_Data[29]", [](const ProcessImage &i) -> const QString & { return i.Micview_Data[29]; }},
        {"DDS_Processor_Name_String", [](const ProcessImage &i) -> const QString & { return i.DDS_Processor_Name_String; }},
        {"MVB_Loco1_NO_String (a GUI edit)", [](const ProcessImage &i) -> const QString & { return i.MVB_Loco1_NO_String; }},
    };
    for (const auto &[name, text] : texts) {
        QVERIFY2(!text(bus).isEmpty() && text(gui) == text(bus) && text(snapshot) == text(bus), name);
        QVERIFY2(text(gui).constData() != text(bus).constData(), qPrintable(QStringLiteral("%1: GUI and bus share").arg(name)));
        QVERIFY2(text(snapshot).constData() != text(bus).constData(),
                 qPrintable(QStringLiteral("%1: snapshot and bus share").arg(name)));
        QVERIFY2(text(snapshot).constData() != text(gui).constData(),
                 qPrintable(QStringLiteral("%1: snapshot and GUI share").arg(name)));
    }
    QVERIFY(bus.MVB_Speed_String.constData() != speed.constData());
    QVERIFY(bus.MVB_Loco1_NO_String.constData() != edited.constData());
}

QTEST_GUILESS_MAIN(TestProcessImage)
#include "test_process_image.moc"
