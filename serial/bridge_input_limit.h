#pragma once
// What a network bridge may send us. The display's fastest line carries about 92 000 bytes a
// second; with the telnet layer's doubled 0xFF and its notifications a bridge in front of it
// passes at most twice that. A bridge that sends more than kBridgeBytesPerSecond, beyond a burst
// of kBridgeBurstBytes it may have held back, sends more than the display can: the link ends
// rather than the program taking it in (a flood of data or of telnet requests would otherwise be
// read as fast as the loopback or the LAN brings it). The budget is a token bucket: it fills at
// the rate up to the burst, and every byte taken from the connection spends one.
#include <chrono>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kBridgeBytesPerSecond = 256 * 1024;
inline constexpr uint32_t kBridgeBurstBytes = 256 * 1024;
// The display's bytes a bridge port keeps for its reader at most: a few frames' worth and more.
inline constexpr size_t kBridgeHeldInputBytes = 64 * 1024;
// The telnet answers a bridge port keeps while the bridge does not read them.
inline constexpr size_t kBridgeHeldAnswerBytes = 64 * 1024;
// How long one write to a bridge may wait for room. Our frames are small and each waits for its
// reply, so a connection with no room for one has not been read for many frames: the bridge has
// stopped reading, and the link ends instead of holding a sender (and Stop) behind it.
inline constexpr int kBridgeSendWaitMs = 500;

class BridgeInputLimit {
public:
    using Clock = std::chrono::steady_clock;
    explicit BridgeInputLimit(uint32_t bytesPerSecond = kBridgeBytesPerSecond, uint32_t burstBytes = kBridgeBurstBytes);

    // Counts bytes taken from the connection at `now`; false once the bridge has sent more than
    // the budget allows (and from then on).
    bool Take(size_t bytes, Clock::time_point now = Clock::now());
    bool Exceeded() const { return exceeded_; }

private:
    const double rate_;   // bytes a second
    const double burst_;  // the most the budget holds
    double tokens_;
    Clock::time_point last_;
    bool exceeded_ = false;
};
