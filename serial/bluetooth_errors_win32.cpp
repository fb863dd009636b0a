// What Windows sockets' error codes from an RFCOMM socket mean. A Windows without a Bluetooth
// stack (Wine) has no AF_BTH sockets at all.
#include "serial/bluetooth_errors.h"

// After the component's headers: the system's headers define the error names as macros.
#include <winsock2.h>

namespace nrplatform {

namespace {

struct SystemCode {
    int error;
    BluetoothFailure failure;
};

constexpr SystemCode kCodes[] = {
    {WSAEHOSTDOWN, BluetoothFailure::ModuleOff},         {WSAECONNREFUSED, BluetoothFailure::NothingOnChannel},
    {WSAEHOSTUNREACH, BluetoothFailure::NoAdapter},      {WSAENETUNREACH, BluetoothFailure::NoAdapter},
    {WSAEADDRNOTAVAIL, BluetoothFailure::NoAdapter},     {WSAENETDOWN, BluetoothFailure::NoAdapter},
    {WSAEACCES, BluetoothFailure::NotAllowed},           {WSAEAFNOSUPPORT, BluetoothFailure::NoBluetooth},
    {WSAEPFNOSUPPORT, BluetoothFailure::NoBluetooth},    {WSAEPROTONOSUPPORT, BluetoothFailure::NoBluetooth},
    {WSAESOCKTNOSUPPORT, BluetoothFailure::NoBluetooth}, {WSAEPROTOTYPE, BluetoothFailure::NoBluetooth},
    {WSAETIMEDOUT, BluetoothFailure::TimedOut},          {WSAECONNRESET, BluetoothFailure::HungUp},
    {WSAECONNABORTED, BluetoothFailure::HungUp},
};

}  // namespace

std::optional<BluetoothFailure> BluetoothFailureOf(int systemError)
{
    for (const SystemCode& c : kCodes)
        if (c.error == systemError)
            return c.failure;
    return std::nullopt;
}

}  // namespace nrplatform
