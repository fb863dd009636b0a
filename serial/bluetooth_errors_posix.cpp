// What the C library's error codes from an RFCOMM socket mean, on Linux. Learnt on the kernel's own
// RFCOMM: an address nobody answers ends the page with EHOSTDOWN, a channel nobody serves is
// refused, and a computer without a powered adapter has no route to the device.
#include <errno.h>

#include "serial/bluetooth_errors.h"

namespace nrplatform {

namespace {

struct SystemCode {
    int error;
    BluetoothFailure failure;
};

constexpr SystemCode kCodes[] = {
    {EHOSTDOWN, BluetoothFailure::ModuleOff},         {ECONNREFUSED, BluetoothFailure::NothingOnChannel},
    {EHOSTUNREACH, BluetoothFailure::NoAdapter},      {EADDRNOTAVAIL, BluetoothFailure::NoAdapter},
    {ENETDOWN, BluetoothFailure::NoAdapter},          {ENODEV, BluetoothFailure::NoAdapter},
    {EACCES, BluetoothFailure::NotAllowed},           {EPERM, BluetoothFailure::NotAllowed},
    {EAFNOSUPPORT, BluetoothFailure::NoBluetooth},    {EPROTONOSUPPORT, BluetoothFailure::NoBluetooth},
    {ESOCKTNOSUPPORT, BluetoothFailure::NoBluetooth}, {ETIMEDOUT, BluetoothFailure::TimedOut},
    {ECONNRESET, BluetoothFailure::HungUp},           {ECONNABORTED, BluetoothFailure::HungUp},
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
