#pragma once
// A network bridge on loopback that misbehaves as a real one can (a small device that hangs,
// floods or is something else entirely). It takes one connection. Without an upstream it plays
// the bridge itself: for rfc2217:// it accepts the COM-PORT-OPTION and answers every request, and
// then commits its misdeed. With an upstream (the simulator's network line) it relays both ways,
// honestly until Misbehave() is called, or, for an open subnegotiation, from the start.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/telnet_codec.h"

enum class Misdeed {
    Silent,              // reads what comes and never sends a byte
    NeverReads,          // reads nothing, with a receive buffer that fills soon
    FloodsData,          // sends bytes as fast as the connection takes them
    FloodsRequests,      // reads nothing and sends telnet requests (IAC DO) as fast as it can
    DripsJunk,           // answers the size query, then sends one junk byte every 500 ms, for ever
    OpenSubnegotiation,  // as the greeting goes out, sends IAC SB COM-PORT and 300 bytes, never its IAC SE
    StopsReading,        // stops reading and asks for telnet answers until the connection is full, then
                         // goes on asking now and then
};

const char* MisdeedName(Misdeed misdeed);

class HostileBridge {
public:
    // upstreamPort: the loopback TCP port to relay to (0: none).
    explicit HostileBridge(Misdeed misdeed, bool speaksRfc2217, int upstreamPort = 0);
    ~HostileBridge();
    HostileBridge(const HostileBridge&) = delete;
    HostileBridge& operator=(const HostileBridge&) = delete;

    // "rfc2217://127.0.0.1:port" or "tcp://..." as the bridge speaks.
    std::string Address() const;
    uint16_t Port() const { return port_; }
    // From now on the misdeed (a relay behaves until then).
    void Misbehave() { misbehaving_ = true; }
    // Bytes the client sent that reached the upstream.
    uint64_t Relayed() const { return relayed_.load(); }
    // StopsReading: the client's answers fill the connection both ways.
    bool ConnectionFull() const { return connectionFull_.load(); }

private:
    void Serve();
    bool Relay(int client, int upstream, bool readClient);
    void PlayTelnet(int client, const uint8_t* data, size_t size);
    bool SendAll(int fd, const std::vector<uint8_t>& bytes);

    const Misdeed misdeed_;
    const bool rfc2217_;
    const int upstreamPort_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> misbehaving_{false};
    std::atomic<uint64_t> relayed_{0};
    std::atomic<bool> connectionFull_{false};
    telnet::Decoder decoder_;     // the client's telnet stream, on the bridge's thread
    int answered_ = 0;            // the client's requests answered so far
    std::vector<uint8_t> heard_;  // the client's bytes since the last size query (DripsJunk)
    std::thread thread_;
};
