#pragma once
// A Bluetooth device's address as a user writes it ("00:1A:7D:DA:71:13", six pairs of hex digits,
// the first pair the most significant byte) and the RFCOMM channel a serial module serves (1 to 30;
// serial modules serve channel 1).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct BluetoothAddress {
    std::array<uint8_t, 6> bytes{};  // in the order they are written

    // "AA:BB:CC:DD:EE:FF", upper case.
    std::string Text() const;
    // The bytes as a socket address holds them: the last written byte first.
    std::array<uint8_t, 6> WireOrder() const;
    bool operator==(const BluetoothAddress&) const = default;
};

inline constexpr uint8_t kRfcommDefaultChannel = 1;
inline constexpr uint8_t kRfcommLastChannel = 30;

// Reads "AA:BB:CC:DD:EE:FF" (either case); nothing for any other text.
std::optional<BluetoothAddress> ParseBluetoothAddress(const std::string& text);
