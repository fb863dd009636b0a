#pragma once
// The address of a network bridge, as a user writes it in place of a port: "tcp://host:port" for a
// bridge that passes the bytes as they are, "rfc2217://host:port" for one that speaks telnet with
// the COM-PORT-OPTION and takes the line settings from us. The host is a name, an IPv4 address or
// an IPv6 address in brackets ("tcp://[::1]:7000"), a scoped one with its zone
// ("rfc2217://[fe80::1%eth0]:2217"). A Bluetooth serial module is reached the same
// way, straight over RFCOMM: "rfcomm://AA:BB:CC:DD:EE:FF" (channel 1) or "rfcomm://AA:BB:CC:DD:EE:FF:N".
#include <cstdint>
#include <optional>
#include <string>

enum class NetLinkKind { RawTcp, Rfc2217, Rfcomm };

struct NetAddress {
    NetLinkKind kind = NetLinkKind::RawTcp;
    std::string host;   // without brackets; for RFCOMM the device's address, "AA:BB:CC:DD:EE:FF"
    uint16_t port = 0;  // for RFCOMM the channel, 1 to 30

    // The address as it is written: "tcp://127.0.0.1:7000", "rfc2217://[::1]:7000",
    // "rfcomm://00:1A:7D:DA:71:13" (channel 1 is not written), "rfcomm://00:1A:7D:DA:71:13:3".
    std::string Text() const;
    // "host:port" alone, brackets kept for IPv6 (RFCOMM: the address and a channel other than 1).
    std::string HostPort() const;
    bool operator==(const NetAddress&) const = default;
};

// Reads an address written with its scheme; nothing for any other text (a device path, COM3).
std::optional<NetAddress> ParseNetAddress(const std::string& text);
// Reads "host:port" as the "Network bridge…" dialog takes it, with the kind chosen beside it.
std::optional<NetAddress> ParseHostPort(const std::string& text, NetLinkKind kind);
// Reads what follows "rfcomm://": "AA:BB:CC:DD:EE:FF" or "AA:BB:CC:DD:EE:FF:N" with N from 1 to 30.
std::optional<NetAddress> ParseRfcommTarget(const std::string& text);
// True when text starts with a scheme of a network bridge or of RFCOMM (it may still be malformed).
bool LooksLikeNetAddress(const std::string& text);
// True when text starts with "rfcomm://".
bool LooksLikeRfcommAddress(const std::string& text);
