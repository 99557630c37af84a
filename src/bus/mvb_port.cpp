#include "bus/mvb_port.h"

namespace {

// Until the controller's port layer is linked in: every port reads as never
// received and writes go nowhere, so the screens show their no-data texts.
class NoControllerPortSource : public PortSource {
public:
    quint16 readSink(quint16, quint16, quint16 *) override { return kNeverReceived; }
    void writeSource(quint16, quint16, const quint16 *) override {}
    quint16 freshness(quint16, quint16) override { return kNeverReceived; }
};

} // namespace

std::unique_ptr<PortSource> makeControllerPortSource()
{
    return std::make_unique<NoControllerPortSource>();
}
