#include "serial/net_address.h"

#include <algorithm>
#include <cctype>

#include "serial/bluetooth_address.h"

namespace {

constexpr const char* kRawScheme = "tcp://";
constexpr const char* kRfc2217Scheme = "rfc2217://";
constexpr const char* kRfcommScheme = "rfcomm://";

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Only length and characters are checked here; whether the name resolves is not.
bool ValidHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'; });
}

// An IPv6 address, with the zone of a scoped one after a '%' ("fe80::1%eth0", "fe80::1%3"): the
// interface's name or number.
bool ValidIpv6(const std::string& host)
{
    // With no '%', find returns npos and substr takes the whole host as the address.
    const size_t percent = host.find('%');
    const std::string address = host.substr(0, percent);
    if (address.empty() || address.size() > 45 || address.find(':') == std::string::npos)
        return false;
    if (!std::all_of(address.begin(), address.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }))
        return false;
    if (percent == std::string::npos)
        return true;
    const std::string zone = host.substr(percent + 1);
    return !zone.empty() && zone.size() <= 32 && std::all_of(zone.begin(), zone.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

std::optional<uint16_t> ParsePort(const std::string& text)
{
    // At most five digits are read, so the value fits in uint32_t before the range check. "0" and
    // "65536" are refused, and a sign or a space makes the text invalid.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

std::string NetAddress::HostPort() const
{
    // An RFCOMM address leaves out the channel when it is the default. An IPv6 host is bracketed,
    // so "::1" with port 80 prints as "[::1]:80".
    if (kind == NetLinkKind::Rfcomm)
        return port == kRfcommDefaultChannel ? host : host + ":" + std::to_string(port);
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string NetAddress::Text() const
{
    const char* scheme = kind == NetLinkKind::Rfc2217 ? kRfc2217Scheme : kind == NetLinkKind::Rfcomm ? kRfcommScheme : kRawScheme;
    return scheme + HostPort();
}

std::optional<NetAddress> ParseRfcommTarget(const std::string& text)
{
    // The first 17 characters must be the device address. What follows must be nothing, or ':' and
    // a channel of at most two digits: "AA:BB:CC:DD:EE:FF:12" gives channel 12, and channel 0 is
    // refused by ParsePort.
    const std::optional<BluetoothAddress> device = ParseBluetoothAddress(text.substr(0, 17));
    if (!device)
        return std::nullopt;
    NetAddress a;
    a.kind = NetLinkKind::Rfcomm;
    a.host = device->Text();
    a.port = kRfcommDefaultChannel;
    if (text.size() == 17)
        return a;
    if (text[17] != ':')
        return std::nullopt;
    const std::optional<uint16_t> channel = ParsePort(text.substr(18));
    if (!channel || *channel > kRfcommLastChannel || text.size() > 20)
        return std::nullopt;
    a.port = *channel;
    return a;
}

std::optional<NetAddress> ParseHostPort(const std::string& text, NetLinkKind kind)
{
    NetAddress a;
    a.kind = kind;
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        // A bracketed host must be followed directly by ':' and a port, as in
        // "[fe80::1%eth0]:2217".
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        a.host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
        if (!ValidIpv6(a.host))
            return std::nullopt;
    } else {
        // Without brackets exactly one colon is allowed, so "::1:80" is refused while "host:80"
        // splits at its colon.
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon)
            return std::nullopt;  // an IPv6 address needs its brackets
        a.host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (!ValidHostName(a.host))
            return std::nullopt;
    }
    const std::optional<uint16_t> port = ParsePort(portText);
    if (!port)
        return std::nullopt;
    a.port = *port;
    return a;
}

std::optional<NetAddress> ParseNetAddress(const std::string& text)
{
    if (StartsWithNoCase(text, kRawScheme))
        return ParseHostPort(text.substr(std::char_traits<char>::length(kRawScheme)), NetLinkKind::RawTcp);
    if (StartsWithNoCase(text, kRfc2217Scheme))
        return ParseHostPort(text.substr(std::char_traits<char>::length(kRfc2217Scheme)), NetLinkKind::Rfc2217);
    if (StartsWithNoCase(text, kRfcommScheme))
        return ParseRfcommTarget(text.substr(std::char_traits<char>::length(kRfcommScheme)));
    return std::nullopt;
}

bool LooksLikeNetAddress(const std::string& text)
{
    return StartsWithNoCase(text, kRawScheme) || StartsWithNoCase(text, kRfc2217Scheme) || LooksLikeRfcommAddress(text);
}

bool LooksLikeRfcommAddress(const std::string& text) { return StartsWithNoCase(text, kRfcommScheme); }
