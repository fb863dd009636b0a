/*
 * Turns what the Bluetooth service reports into the picker's device list. SerialDevicesFrom first
 * decides availability: if no adapter is reported at all, it returns BluetoothUnavailable.
 * Otherwise it keeps the paired devices that have a parseable address and offer the serial port
 * UUID, sorts them, and adds a note when the adapter is off or the list is empty.
 */
#include "serial/bluetooth_devices.h"

#include <algorithm>
#include <cctype>

#include "serial/bluetooth_address.h"

namespace {

// UUIDs are compared without regard to case, so an upper-case report still matches the lower-case
// kSerialPortServiceUuid. Strings of different lengths never match.
bool SameUuid(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

BluetoothDeviceList BluetoothUnavailable(std::string why)
{
    BluetoothDeviceList list;
    list.why = std::move(why);
    return list;
}

BluetoothDeviceList SerialDevicesFrom(const std::vector<BluetoothServiceObject>& objects)
{
    const bool anyAdapter = std::any_of(objects.begin(), objects.end(), [](const auto& o) { return o.adapter; });
    if (!anyAdapter)
        return BluetoothUnavailable("this computer has no Bluetooth adapter");
    BluetoothDeviceList list;
    list.available = true;
    for (const BluetoothServiceObject& o : objects) {
        if (!o.device || !o.paired || !ParseBluetoothAddress(o.address))
            continue;
        if (std::none_of(o.uuids.begin(), o.uuids.end(),
                         [](const std::string& u) { return SameUuid(u, kSerialPortServiceUuid); }))
            continue;
        // The stored address is re-rendered through the parsed BluetoothAddress's Text. An empty
        // alias falls back to the address exactly as the service reported it.
        list.devices.push_back({o.alias.empty() ? o.address : o.alias, ParseBluetoothAddress(o.address)->Text()});
    }
    // Sorts by alias, and by address between equal aliases, so two modules with the same name keep
    // a fixed order.
    std::sort(list.devices.begin(), list.devices.end(),
              [](const auto& a, const auto& b) { return a.alias != b.alias ? a.alias < b.alias : a.address < b.address; });
    const bool anyPowered =
        std::any_of(objects.begin(), objects.end(), [](const auto& o) { return o.adapter && o.adapterPowered; });
    // The adapter-off note takes precedence over the empty-list note, even when no device was
    // found.
    if (!anyPowered)
        list.note = "the Bluetooth adapter is off: switch Bluetooth on";
    else if (list.devices.empty())
        list.note =
            "no paired device offers a serial port: pair the module first (the desktop's Bluetooth settings, or bluetoothctl)";
    return list;
}
