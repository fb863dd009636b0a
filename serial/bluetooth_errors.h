#pragma once
// Why a Bluetooth serial link did not open, in the user's words. The platform's RFCOMM file turns
// the system's error code into one of the failures (BluetoothFailureOf, a table per system) and
// reports it by a code of our own that carries the channel; ErrorText knows the codes.
#include <optional>
#include <string>

namespace nrplatform {

enum class BluetoothFailure {
    ModuleOff,         // the page went unanswered: nobody has the address, or it is off or far away
    NothingOnChannel,  // the module is there, but no service listens on the channel
    NoAdapter,         // no adapter, or it is switched off
    NotAllowed,        // the system refused this user a Bluetooth socket
    NoBluetooth,       // the system has no Bluetooth sockets at all
    TimedOut,          // no answer within the connect deadline
    HungUp,            // the module ended the connection while it was being made
};

// The code a failure is reported by; channel is the RFCOMM channel tried.
int BluetoothErrorCode(BluetoothFailure failure, int channel);
// The failure a system error code of an RFCOMM socket stands for, or nothing for any other code
// (which is then reported as the system words it). One table per system.
std::optional<BluetoothFailure> BluetoothFailureOf(int systemError);
// The text of a code BluetoothErrorCode made; empty for any other code.
std::string BluetoothErrorText(int error);
// True for a failure that trying again at once cannot mend (a refused channel, an address nobody
// answers, no adapter, no permission): the command line ends with it instead of retrying.
bool BluetoothFailureIsFinal(int error);

}  // namespace nrplatform
