#include "serial/net_port_open.h"

#include <memory>

#include "serial/rfc2217_port.h"
#include "serial/rfcomm_port.h"

nrplatform::PortPtr OpenNetworkPort(const NetAddress& address, const NetOpenHooks& hooks, int& error)
{
    if (address.kind == NetLinkKind::Rfcomm) {
        const std::optional<BluetoothAddress> device = ParseBluetoothAddress(address.host);
        // An unreadable Bluetooth address reports kErrNameNotFound, as an unknown host name would.
        if (!device) {
            error = nrplatform::kErrNameNotFound;
            return nullptr;
        }
        nrplatform::PortPtr port = nrplatform::ConnectRfcomm(*device, static_cast<uint8_t>(address.port),
                                                             hooks.rfcommConnectTimeoutMs, hooks.keepWaiting, error);
        if (port && hooks.note)
            hooks.note(address.Text() + ": a Bluetooth link; its line speed is the module's own setting, nothing is set here");
        return port;
    }
    nrplatform::PortPtr tcp =
        nrplatform::ConnectTcp(address.host, address.port, hooks.connectTimeoutMs, hooks.keepWaiting, error);
    if (!tcp || address.kind == NetLinkKind::RawTcp)
        return tcp;
    auto port = std::make_shared<Rfc2217Port>(std::move(tcp), hooks.note);
    // A failed negotiation returns null, with error as Negotiate set it.
    if (!port->Negotiate(hooks.keepWaiting, error))
        return nullptr;
    return port;
}
