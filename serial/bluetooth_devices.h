#pragma once
// The paired Bluetooth devices that offer a serial port, from what the system's Bluetooth service
// reports of its adapters and devices: the list the picker's "Bluetooth device…" offers.
#include <string>
#include <vector>

// The serial port service every serial module offers.
inline constexpr char kSerialPortServiceUuid[] = "00001101-0000-1000-8000-00805f9b34fb";

// One object the Bluetooth service reports: an adapter, a device, or something else.
struct BluetoothServiceObject {
    bool adapter = false;
    bool adapterPowered = false;
    bool device = false;
    bool paired = false;
    std::vector<std::string> uuids;  // the services the device offers
    std::string alias;               // the name the user knows it by
    std::string address;             // "AA:BB:CC:DD:EE:FF"
};

struct BluetoothSerialDevice {
    std::string alias;
    std::string address;
    bool operator==(const BluetoothSerialDevice&) const = default;
};

struct BluetoothDeviceList {
    bool available = false;  // false: Bluetooth cannot be used here, and why says so
    std::string why;
    std::vector<BluetoothSerialDevice> devices;  // paired, offering the serial port, by alias
    std::string note;                            // what the user should know of the list (empty, or why it is empty)
};

// The list from the service's objects: no adapter makes Bluetooth unavailable; an adapter that is
// off is noted.
BluetoothDeviceList SerialDevicesFrom(const std::vector<BluetoothServiceObject>& objects);
// Bluetooth is unavailable for the reason given.
BluetoothDeviceList BluetoothUnavailable(std::string why);
