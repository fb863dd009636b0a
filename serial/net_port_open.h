#pragma once
// Opening a network bridge by its address: the TCP connection, and for rfc2217:// the
// COM-PORT-OPTION on top of it; for rfcomm:// the Bluetooth module's RFCOMM link.
#include <functional>
#include <string>

#include "serial/net_address.h"
#include "serial/net_port.h"
#include "serial/rfcomm_port.h"

struct NetOpenHooks {
    nrplatform::KeepWaiting keepWaiting;           // asked while the lookup, connection or option waits
    std::function<void(const std::string&)> note;  // the link's remarks for the trace
    int connectTimeoutMs = nrplatform::kNetConnectTimeoutMs;
    int rfcommConnectTimeoutMs = nrplatform::kRfcommConnectTimeoutMs;
};

nrplatform::PortPtr OpenNetworkPort(const NetAddress& address, const NetOpenHooks& hooks, int& error);
