/*
 * A token bucket. It starts full at the burst, refills at the rate for the time passed since the
 * last Take, and each byte spends one token. Once the balance drops below zero the bucket stays
 * exceeded.
 */
#include "serial/bridge_input_limit.h"

#include <algorithm>

BridgeInputLimit::BridgeInputLimit(uint32_t bytesPerSecond, uint32_t burstBytes)
    : rate_(bytesPerSecond), burst_(burstBytes), tokens_(burstBytes), last_(Clock::now())
{}

bool BridgeInputLimit::Take(size_t bytes, Clock::time_point now)
{
    if (exceeded_)
        return false;
    // A now at or before last_ adds nothing. At 256 KiB/s, half a second idle adds 131072 tokens,
    // capped at the burst.
    if (now > last_) {
        const double seconds = std::chrono::duration<double>(now - last_).count();
        tokens_ = std::min(burst_, tokens_ + seconds * rate_);
        last_ = now;
    }
    tokens_ -= static_cast<double>(bytes);
    if (tokens_ < 0)
        exceeded_ = true;
    return !exceeded_;
}
