#pragma once
// The bus thread's ports through the MVB controller driver.

#include "bus/port_source.h"

class MvbPortSource : public PortSource {
public:
    quint16 readSink(quint16 logAddr, quint16 fCode, quint16 *words) override;
    void writeSource(quint16 logAddr, quint16 fCode, const quint16 *words) override;
    quint16 freshness(quint16 logAddr, quint16 fCode) override;
    void releaseSources() override;
};
