#pragma once
// A Bluetooth serial module as a port, straight over an RFCOMM socket: an ordinary user's socket,
// no device file and no root. The build picks one implementation file (rfcomm_port_linux.cpp or
// rfcomm_port_win32.cpp); the port keeps the Port contract (serial_platform.h) as a network
// bridge's does (net_port.h), with what a radio link needs:
//   the connection is made without blocking and given kRfcommConnectTimeoutMs, longer than a
//   radio's page time-out (5.12 s); a blocking connect to a channel nobody serves may hang ~31 s;
//   Write hands the socket at most kRfcommWriteChunk bytes at a time and never blocks (one
//   blocking write of more than ~23 KB stalls ~31 s and then returns short);
//   a hang-up arrives as an error (the module closing: a reset; the adapter gone: an abort), not
//   as an end of file; either is a lost line, as a pulled cable is;
//   ApplyLineSettings sets nothing: the line speed of the module's serial side is its own.
// A failed connection reports a code of bluetooth_errors.h.
#include <cstddef>
#include <cstdint>

#include "serial/bluetooth_address.h"
#include "serial/net_port.h"

namespace nrplatform {

inline constexpr int kRfcommConnectTimeoutMs = 10000;
inline constexpr size_t kRfcommWriteChunk = 4096;

// Connects to channel on device within timeoutMs, asking keepWaiting every few milliseconds. Null
// with error set on failure (a code of bluetooth_errors.h, kErrCancelled or the system's code).
PortPtr ConnectRfcomm(const BluetoothAddress& device, uint8_t channel, int timeoutMs, const KeepWaiting& keepWaiting, int& error);

}  // namespace nrplatform
