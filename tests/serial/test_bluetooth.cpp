// A Bluetooth module's plain parts: its address as a user writes it, the failures' texts, and the
// list of paired serial devices made from what the Bluetooth service reports.
#include <gtest/gtest.h>

#include "serial/bluetooth_address.h"
#include "serial/bluetooth_devices.h"
#include "serial/bluetooth_errors.h"
#include "serial/net_address.h"
#include "serial/serial_platform.h"

namespace {

using namespace nrplatform;

TEST(RfcommAddress, ReadsWhatAUserWritesAndRefusesTheRest)
{
    // Channels 1 to 30 are accepted. 0, 31, an empty channel, trailing letters and a leading zero
    // ("001") are refused, while a bare address means channel 1.
    const struct {
        const char* text;
        bool ok;
        const char* device;
        uint16_t channel;
        // The text Text() gives back: the scheme in lower case, the address in upper case, and the
        // channel left out when it is 1.
        const char* normal;
    } cases[] = {
        {"rfcomm://98:D3:31:F5:1A:2B", true, "98:D3:31:F5:1A:2B", 1, "rfcomm://98:D3:31:F5:1A:2B"},
        {"RFCOMM://98:d3:31:f5:1a:2b", true, "98:D3:31:F5:1A:2B", 1, "rfcomm://98:D3:31:F5:1A:2B"},
        {"rfcomm://98:D3:31:F5:1A:2B:1", true, "98:D3:31:F5:1A:2B", 1, "rfcomm://98:D3:31:F5:1A:2B"},
        {"rfcomm://98:D3:31:F5:1A:2B:3", true, "98:D3:31:F5:1A:2B", 3, "rfcomm://98:D3:31:F5:1A:2B:3"},
        {"rfcomm://00:00:00:00:00:00:30", true, "00:00:00:00:00:00", 30, "rfcomm://00:00:00:00:00:00:30"},
        {"rfcomm://98:D3:31:F5:1A:2B:0", false, "", 0, ""},
        {"rfcomm://98:D3:31:F5:1A:2B:31", false, "", 0, ""},
        {"rfcomm://98:D3:31:F5:1A:2B:", false, "", 0, ""},
        {"rfcomm://98:D3:31:F5:1A:2B:1x", false, "", 0, ""},
        {"rfcomm://98:D3:31:F5:1A:2B:001", false, "", 0, ""},
        {"rfcomm://98:D3:31:F5:1A", false, "", 0, ""},
        {"rfcomm://98-D3-31-F5-1A-2B", false, "", 0, ""},
        {"rfcomm://98:D3:31:F5:1A:2G", false, "", 0, ""},
        {"rfcomm://98:D3:31:F5:1A:2B3", false, "", 0, ""},
        {"rfcomm://", false, "", 0, ""},
        {"rfcomm://HC-05", false, "", 0, ""},
    };
    // Each text goes through both address checks and the parser; only texts that parse go on to
    // compare device, channel and normal text.
    for (const auto& c : cases) {
        // Every case, refused ones too, starts with the rfcomm scheme, so both prefix checks pass;
        // only ParseNetAddress judges the rest.
        EXPECT_TRUE(LooksLikeNetAddress(c.text)) << c.text;
        EXPECT_TRUE(LooksLikeRfcommAddress(c.text)) << c.text;
        const auto a = ParseNetAddress(c.text);
        ASSERT_EQ(a.has_value(), c.ok) << c.text;
        if (!a)
            continue;
        EXPECT_EQ(a->kind, NetLinkKind::Rfcomm) << c.text;
        EXPECT_EQ(a->host, c.device) << c.text;
        EXPECT_EQ(a->port, c.channel) << c.text;
        EXPECT_EQ(a->Text(), c.normal) << c.text;
        EXPECT_EQ(ParseNetAddress(a->Text()), a) << "its own text reads back the same";
    }
    // Another scheme, or a device path, is not an rfcomm address.
    EXPECT_FALSE(LooksLikeRfcommAddress("tcp://127.0.0.1:7000"));
    EXPECT_FALSE(LooksLikeRfcommAddress("/dev/rfcomm0"));
}

TEST(RfcommAddress, TheSocketAddressHoldsTheBytesInReverse)
{
    const std::optional<BluetoothAddress> a = ParseBluetoothAddress("01:23:45:67:89:AB");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bytes, (std::array<uint8_t, 6>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}));
    // bytes keeps the written order, while WireOrder reverses it; Text() prints from bytes, so the
    // written form survives.
    EXPECT_EQ(a->WireOrder(), (std::array<uint8_t, 6>{0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    EXPECT_EQ(a->Text(), "01:23:45:67:89:AB");
}

TEST(BluetoothErrors, EachFailureReadsInTheUsersWordsAndSaysWhetherRetryingHelps)
{
    const struct {
        BluetoothFailure failure;
        int channel;
        const char* text;
        bool final;
    } cases[] = {
        {BluetoothFailure::ModuleOff, 1, "the module is off or out of range", true},
        {BluetoothFailure::NothingOnChannel, 1, "nothing answers on channel 1", true},
        {BluetoothFailure::NothingOnChannel, 30, "nothing answers on channel 30", true},
        {BluetoothFailure::NoAdapter, 1, "this computer has no Bluetooth adapter, or it is off", true},
        {BluetoothFailure::NotAllowed, 1,
         "Bluetooth is refused to this user: check that Bluetooth is not blocked (rfkill list) and that no sandbox or "
         "security policy keeps this program from Bluetooth",
         true},
        {BluetoothFailure::NoBluetooth, 1, "this system has no Bluetooth support", true},
        {BluetoothFailure::TimedOut, 2,
         "the module did not answer within 10 s: it is off, out of range or busy with another device", false},
        {BluetoothFailure::HungUp, 1, "the module ended the connection at once: it may be busy with another device", false},
    };
    for (const auto& c : cases) {
        // The failure and the channel fold into one int, so the text can name the channel, as in
        // "channel 30".
        const int code = BluetoothErrorCode(c.failure, c.channel);
        EXPECT_EQ(BluetoothErrorText(code), c.text);
        EXPECT_EQ(ErrorText(code), c.text) << "the platform's ErrorText words it the same";
        // Final holds for module off, empty channel, no adapter, refused access and no support; a
        // timeout or a hang-up may clear on the next attempt, so those are not final.
        EXPECT_EQ(BluetoothFailureIsFinal(code), c.final) << c.text;
    }
    // Codes that are not ours: the system's and the network bridge's.
    for (int other : {0, 1, 13, 111, 0x4B4E0001, 0x4B420000 | (99 << 8)}) {
        // None of these codes gets Bluetooth text, and none counts as final.
        EXPECT_EQ(BluetoothErrorText(other), "") << other;
        EXPECT_FALSE(BluetoothFailureIsFinal(other)) << other;
    }
}

TEST(BluetoothDevices, OnlyPairedDevicesThatOfferTheSerialPortAreListedByName)
{
    BluetoothServiceObject adapter;
    // An object with adapter set stands for the computer's adapter and reports whether it is
    // powered.
    adapter.adapter = true;
    adapter.adapterPowered = true;
    auto device = [](const char* alias, const char* address, bool paired, std::vector<std::string> uuids) {
        BluetoothServiceObject o;
        o.device = true;
        o.alias = alias;
        o.address = address;
        o.paired = paired;
        o.uuids = std::move(uuids);
        return o;
    };
    // Matching ignores case: the first device lists the serial UUID in upper case and is still
    // kept.
    const std::string serial = kSerialPortServiceUuid;
    const std::string audio = "0000110b-0000-1000-8000-00805f9b34fb";
    const BluetoothDeviceList list = SerialDevicesFrom({
        adapter,
        device("Korvane MFD", "98:d3:31:f5:1a:2b", true, {audio, "00001101-0000-1000-8000-00805F9B34FB"}),
        device("Headset", "11:22:33:44:55:66", true, {audio}),
        device("Unpaired module", "22:33:44:55:66:77", false, {serial}),
        device("", "33:44:55:66:77:88", true, {serial}),
        device("Broken", "not an address", true, {serial}),
        device("HC-05", "98:D3:31:00:00:01", true, {serial}),
    });
    EXPECT_TRUE(list.available);
    // Devices kept are paired, offer the serial UUID and have a valid address. An empty alias
    // falls back to the address, addresses come out upper-cased, and the list is sorted by name.
    EXPECT_EQ(list.devices,
              (std::vector<BluetoothSerialDevice>{{"33:44:55:66:77:88", "33:44:55:66:77:88"},
                                                  {"HC-05", "98:D3:31:00:00:01"},
                                                  {"Korvane MFD", "98:D3:31:F5:1A:2B"}}));
    EXPECT_EQ(list.note, "");

    // Bluetooth works but no device qualifies, so the note asks the user to pair the module.
    const BluetoothDeviceList none = SerialDevicesFrom({adapter, device("Headset", "11:22:33:44:55:66", true, {audio})});
    EXPECT_TRUE(none.available);
    EXPECT_TRUE(none.devices.empty());
    EXPECT_NE(none.note.find("pair the module first"), std::string::npos) << none.note;

    // A powered-off adapter still lists paired devices, with a note to switch Bluetooth on.
    BluetoothServiceObject off = adapter;
    off.adapterPowered = false;
    const BluetoothDeviceList switchedOff = SerialDevicesFrom({off, device("HC-05", "98:D3:31:00:00:01", true, {serial})});
    EXPECT_EQ(switchedOff.devices.size(), 1u);
    EXPECT_EQ(switchedOff.note, "the Bluetooth adapter is off: switch Bluetooth on");

    const BluetoothDeviceList noAdapter = SerialDevicesFrom({device("HC-05", "98:D3:31:00:00:01", true, {serial})});
    // With no adapter object, available is false and why gives the reason.
    EXPECT_FALSE(noAdapter.available);
    EXPECT_EQ(noAdapter.why, "this computer has no Bluetooth adapter");
}

}  // namespace
