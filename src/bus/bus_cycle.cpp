#include "bus/bus_cycle.h"

#include "bus/clock_setting.h"
#include "bus/energy_counters.h"
#include "bus/shared_state.h"
#include "bus/text_forms.h"
#include "platform/clock.h"

namespace {

constexpr quint16 kF1 = 1, kF2 = 2, kF4 = 4;
constexpr int kMaxLifeSign = 255;

} // namespace

BusPass chooseBusPass(int simulation, int swEnable, int select, int hwEnable)
{
    if (simulation == 1 && select != 0)
        return BusPass::Demonstration;
    if (simulation == 0 && swEnable == 1 && select != 0 && hwEnable == 0)
        return BusPass::Live;
    return BusPass::Idle;
}

BusCycle::BusCycle(PortSource &source, BusCycleSteps steps)
    : BusCycle(source, std::move(steps), busImage(), busWorkingValues())
{
}

BusCycle::BusCycle(PortSource &source, BusCycleSteps steps, ProcessImage &image, BusWorkingValues &work)
    : source_(source), steps_(std::move(steps)), image_(image), work_(work)
{
}

BusCycleContext BusCycle::context(int select)
{
    return BusCycleContext{source_, bank_, image_, work_, vcu_, select};
}

void BusCycle::runStep(const BusCycleStep &step, int select)
{
    if (!step)
        return;
    BusCycleContext c = context(select);
    step(c);
}

void BusCycle::start() { runStep(steps_.readEnergyAtStart, DDU_Select.load()); }

void BusCycle::runDemonstration() { runStep(steps_.demonstrationStep, DDU_Select.load()); }

bool BusCycle::runDemonstrationTick()
{
    if (!steps_.demonstrationTick)
        return false;
    runStep(steps_.demonstrationTick, DDU_Select.load());
    return true;
}

void BusCycle::releaseSourcesOnRoleChange(int select)
{
    const int role = isRoleDDU1(select) ? 1 : isRoleDDU2(select) ? 2 : 0;
    if (role == 0)
        return;
    if (lastRole_ != 0 && role != lastRole_)
        source_.releaseSources();
    lastRole_ = role;
}

void BusCycle::runLive(int select)
{
    releaseSourcesOnRoleChange(select);
    if (isRoleDDU1(select))
        roleDdu1(select);
    else if (isRoleDDU2(select))
        roleDdu2(select);

    StatusInputs inputs;
    inputs.dduSelect = static_cast<unsigned>(select);
    inputs.reverseWheel = reverse_wheel.load() != 0;
    inputs.fileLocoNo = File_Loco_No.load();
    StatusContext status{source_, bank_, image_, work_, vcu_, inputs, {}};
    status::decodeVehicleStatus(status);

    runStep(steps_.diagnosticStream, select);
    runStep(steps_.telegramView, select);
    runStep(steps_.riomPage, select);
    status::combineBrakeHealthBit(image_, work_);
    if (isRoleDDU1(DDU_Select.load()))
        runStep(steps_.ddu1DuplicateEnergy, select);
    if (Micview_Start.load() == 1 && Micview_Data_Count.load() > 0)
        runStep(steps_.variableView, select);
}

void BusCycle::stepLifeSign()
{
    work_.DDU_Life_Sign += 1;
    if (work_.DDU_Life_Sign > kMaxLifeSign)
        work_.DDU_Life_Sign = 0;
}

ownport::Values BusCycle::gatherOwnPortValues()
{
    ownport::Values v;
    v.lifeSign = work_.DDU_Life_Sign;
    // Each key event is taken and cleared in one step, so a key pressed
    // while the cycle runs is sent in the next cycle instead of being lost.
    v.keys.clear = DDU_Key_Clear.exchange(0);
    v.keys.enter = DDU_Key_Enter.exchange(0);
    v.keys.down = DDU_Key_Down.exchange(0);
    v.keys.up = DDU_Key_UP.exchange(0);
    v.keys.home = DDU_Key_Home.exchange(0);
    v.screenNo = DDU_Current_Screen_NO.load();
    work_.DDU_Current_Screen = v.screenNo;
    // The command word is read once: the hold acts on the command sent.
    work_.Motor_Command = DDU_Motor_Cut_OFF.load();
    v.motorCutOff = work_.Motor_Command & 0xFF;
    v.locoNo = File_Loco_No.load();
    // One consistent set: an energy entry on the GUI changes all six parts
    // under the energy lock, so they are copied under it too.
    energy::keptEnergy().partsInto(v.energy);
    v.wheels[0] = File_Motor11.load();
    v.wheels[1] = File_Motor12.load();
    v.wheels[2] = File_Motor13.load();
    v.wheels[3] = File_Motor21.load();
    v.wheels[4] = File_Motor22.load();
    v.wheels[5] = File_Motor23.load();
    v.reverseWheel = reverse_wheel.load() != 0;
    v.majorVersion = static_cast<unsigned>(ddu_major_version);
    v.minorVersion = static_cast<unsigned>(ddu_minor_version);
    v.unixTime = static_cast<quint32>(platform::nowSecs());
    return v;
}

// A command given with the pending flag is sent in 11 cycles in a row; one
// without it is sent once. Then the command is cleared, unless the GUI has
// given a newer one meanwhile, which starts its own hold.
void BusCycle::motorCutOffHold()
{
    int command = work_.Motor_Command;
    if (command != work_.Motor_Held) {
        work_.Motor_Held = command;
        work_.Motor_Loop = 0;
    }
    if ((command & kMotorCutOffPending) != 0 && work_.Motor_Loop < kMotorCutOffHoldCycles) {
        work_.Motor_Loop += 1;
        return;
    }
    work_.Motor_Loop = 0;
    work_.Motor_Held = 0;
    DDU_Motor_Cut_OFF.compare_exchange_strong(command, 0);
}

void BusCycle::readOtherDisplayVersion(quint16 port, QString &major, QString &minor, QString &joined)
{
    const PortBank::Read r = bank_.read(source_, port, kF4);
    if (!r.fresh()) {
        joined = QString::fromLatin1(kStaleText);
        return;
    }
    major = textform::decimal(r.w(1));
    minor = textform::decimal(r.w(2));
    joined = major + QLatin1Char('.') + minor;
}

// Role DDU1: sends the time, the locomotive number, the energy counters and
// the wheel diameters for both displays.
void BusCycle::roleDdu1(int select)
{
    runStep(steps_.ddu1EnergyStep, select);
    stepLifeSign();

    const ownport::Values v = gatherOwnPortValues();
    ownport::packKeys(v, bank_.bufferOf(ownport::kDdu1Keys));
    ownport::packCondition(v, bank_.bufferOf(ownport::kDdu1Condition));
    ownport::packVersion(v, bank_.bufferOf(ownport::kDdu1Version));
    ownport::packLocoNumber(v, bank_.bufferOf(ownport::kDdu1LocoNumber));
    ownport::packTime(v, bank_.bufferOf(ownport::kTime));
    bank_.write(source_, ownport::kDdu1Keys, kF1);
    bank_.write(source_, ownport::kDdu1Condition, kF4);
    bank_.write(source_, ownport::kDdu1Version, kF4);
    bank_.write(source_, ownport::kDdu1LocoNumber, kF4);
    bank_.write(source_, ownport::kTime, kF2);

    motorCutOffHold();
    readOtherDisplayVersion(ownport::kDdu2Version, image_.MVB_Soft_Ver_DDU2_Manjor_String,
                            image_.MVB_Soft_Ver_DDU2_Minor_String, image_.MVB_Soft_Ver_DDU2_String);
    image_.MVB_Soft_Ver_DDU1_String = ownVersionText();
    runStep(steps_.ddu1ResetHold, select);
    // Sees the life-sign states of the previous cycle: the status section
    // that reads ports 1500 and 1000 runs after this block.
    runStep(steps_.ddu1WheelStep, select);
}

// Role DDU2: shows what DDU1 sends and sets its own clock from DDU1's time.
void BusCycle::roleDdu2(int select)
{
    stepLifeSign();

    const ownport::Values v = gatherOwnPortValues();
    ownport::packKeys(v, bank_.bufferOf(ownport::kDdu2Keys));
    ownport::packCommand(v, bank_.bufferOf(ownport::kDdu2Command));
    ownport::packVersion(v, bank_.bufferOf(ownport::kDdu2Version));
    bank_.write(source_, ownport::kDdu2Keys, kF1);
    bank_.write(source_, ownport::kDdu2Command, kF4);
    bank_.write(source_, ownport::kDdu2Version, kF4);

    motorCutOffHold();
    readOtherDisplayVersion(ownport::kDdu1Version, image_.MVB_Soft_Ver_DDU1_Manjor_String,
                            image_.MVB_Soft_Ver_DDU1_Minor_String, image_.MVB_Soft_Ver_DDU1_String);
    image_.MVB_Soft_Ver_DDU2_String = ownVersionText();
    runStep(steps_.ddu2ConditionStep, select);
    setClockFromTimePort();
}

void BusCycle::setClockFromTimePort()
{
    const PortBank::Read r = bank_.read(source_, ownport::kTime, kF2);
    const quint32 t = ownport::timeFromWords(r.w(0), r.w(1));
    image_.MVB_DDS_Date_Time = t;
    clocksetting::setClockFrom(r.fresh(), t);
}
