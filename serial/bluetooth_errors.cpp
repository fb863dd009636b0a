// The texts of a Bluetooth link's failures, the same on every system. The codes lie above every
// code a system gives, beside the network bridge's own (net_errors.cpp).
#include "serial/bluetooth_errors.h"

namespace nrplatform {

namespace {

// A code holds kBluetoothBase in its upper 16 bits, the failure's enum index in bits 8 to 15 and
// the channel in bits 0 to 7. For example, NothingOnChannel (index 1) on channel 3 gives
// kBluetoothBase | 0x100 | 0x03.
constexpr int kBluetoothBase = 0x4B420000;
constexpr int kFailureShift = 8;
constexpr int kChannelMask = 0xFF;

struct FailureText {
    BluetoothFailure failure;
    const char* text;  // "%c" stands for the channel
    // Failures marked final make BluetoothFailureIsFinal return true, so the caller stops instead
    // of retrying.
    bool final;
};

constexpr FailureText kTexts[] = {
    {BluetoothFailure::ModuleOff, "the module is off or out of range", true},
    {BluetoothFailure::NothingOnChannel, "nothing answers on channel %c", true},
    {BluetoothFailure::NoAdapter, "this computer has no Bluetooth adapter, or it is off", true},
    {BluetoothFailure::NotAllowed,
     "Bluetooth is refused to this user: check that Bluetooth is not blocked (rfkill list) and that no sandbox or "
     "security policy keeps this program from Bluetooth",
     true},
    {BluetoothFailure::NoBluetooth, "this system has no Bluetooth support", true},
    {BluetoothFailure::TimedOut, "the module did not answer within 10 s: it is off, out of range or busy with another device",
     false},
    {BluetoothFailure::HungUp, "the module ended the connection at once: it may be busy with another device", false},
};

const FailureText* Find(int error)
{
    // A code whose upper 16 bits differ from the base, such as a raw system error, is not one of
    // these. It yields nullptr, so BluetoothErrorText returns empty and BluetoothFailureIsFinal
    // returns false.
    if ((error & ~0xFFFF) != kBluetoothBase)
        return nullptr;
    const int index = (error >> kFailureShift) & 0xFF;
    for (const FailureText& t : kTexts)
        if (static_cast<int>(t.failure) == index)
            return &t;
    return nullptr;
}

}  // namespace

int BluetoothErrorCode(BluetoothFailure failure, int channel)
{
    // Only the channel's low 8 bits are kept in the code.
    return kBluetoothBase | (static_cast<int>(failure) << kFailureShift) | (channel & kChannelMask);
}

std::string BluetoothErrorText(int error)
{
    const FailureText* t = Find(error);
    if (!t)
        return std::string();
    std::string text = t->text;
    // Only the first "%c" is replaced, with the channel in decimal. The example code above reads
    // "nothing answers on channel 3".
    const size_t at = text.find("%c");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(error & kChannelMask));
    return text;
}

bool BluetoothFailureIsFinal(int error)
{
    const FailureText* t = Find(error);
    return t && t->final;
}

}  // namespace nrplatform
