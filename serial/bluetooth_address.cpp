/*
 * Formats and parses six-byte Bluetooth addresses written as colon-separated hex pairs, and gives
 * the reversed byte order that a socket address holds.
 */
#include "serial/bluetooth_address.h"

#include <cctype>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // The cast to unsigned char keeps a negative char within the range that tolower accepts.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    // A -1 marks a character that is no hex digit, and the caller then rejects the whole text.
    return -1;
}

}  // namespace

std::string BluetoothAddress::Text() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ':';
        // For example, byte 0x1A gives '1' and then 'A'.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

std::array<uint8_t, 6> BluetoothAddress::WireOrder() const
{
    return {bytes[5], bytes[4], bytes[3], bytes[2], bytes[1], bytes[0]};
}

std::optional<BluetoothAddress> ParseBluetoothAddress(const std::string& text)
{
    // Six pairs and five colons make 6*2+5 = 17 characters.
    if (text.size() != 17)
        return std::nullopt;
    BluetoothAddress a;
    for (size_t i = 0; i < 6; ++i) {
        // Pair i starts at 3i; for example, pair 2 starts at 6, with its colon at 5.
        const size_t at = i * 3;
        if (i > 0 && text[at - 1] != ':')
            return std::nullopt;
        const int high = HexValue(text[at]);
        const int low = HexValue(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        a.bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return a;
}
