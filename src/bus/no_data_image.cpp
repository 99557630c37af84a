#include "bus/no_data_image.h"

#include "bus/energy_counters.h"

#include "bus/port_bank.h"
#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "bus/status_decoding.h"

namespace {

// Every port reads as never received; nothing is sent.
class SilentPorts : public PortSource {
public:
    quint16 readSink(quint16, quint16, quint16 *) override { return kNeverReceived; }
    void writeSource(quint16, quint16, const quint16 *) override {}
    quint16 freshness(quint16, quint16) override { return kNeverReceived; }
};

// A cab role, so that the screen commands are decoded (to 0) as well.
constexpr unsigned kAnyCabRole = 3;

} // namespace

void markNoData(ProcessImage &image)
{
    // The decoding itself says what a stale port does to each member; its
    // working values here are scratch, so the bus cycle's own supervision
    // state is left alone.
    SilentPorts ports;
    PortBank bank;
    BusWorkingValues work;
    VcuFreshness vcu;
    StatusInputs inputs;
    inputs.dduSelect = kAnyCabRole;
    StatusContext status{ports, bank, image, work, vcu, inputs, {}};
    status::decodeVehicleStatus(status);
    // The energy counters come from their own step, which does not run
    // without bus data.
    energy::markEnergyTextsStale(image);
    energy::showWheelsWithoutData(image, DDU_Select.load());
    // The maintenance views: the telegram page's words are no news, and
    // the port ages beside the image are those of ports never received.
    image.port_buffer.fill(0);
    Telegram_Details.markNeverReceived();
    // Neither display's version port has been read. (The software version
    // page shows this unit's own version from its build.)
    image.MVB_Soft_Ver_DDU1_String = QString::fromLatin1(kStaleText);
    image.MVB_Soft_Ver_DDU2_String = QString::fromLatin1(kStaleText);
}
