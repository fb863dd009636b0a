#pragma once
#include <chrono>
#include <cstdint>

// The loop's clocks: a 32-bit millisecond tick whose differences are taken unsigned, and a
// steady nanosecond count for the short spans of the pass scheduler and the reading thread.
inline uint32_t loopTickMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

inline int64_t steadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
