/*
 * Hands the running program an owned port source for the controller's ports.
 */
#include "bus/mvb_port.h"

#include "bus/mvb_port_source.h"

std::unique_ptr<PortSource> makeControllerPortSource()
{
    return std::make_unique<MvbPortSource>();
}
