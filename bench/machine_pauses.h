#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The machine's own pauses. A virtual machine's processors are stopped now and then by its host:
// on the 2-processor machines we measure on, 10 to 60 ms about every half second, both processors
// at once, on an idle machine as much as on a busy one, and the guest sees no stolen time. A
// pause costs a batch its length whatever the sender does, so a long batch meets several and a
// short one often none. One watcher per processor, pinned to it at real-time priority, wakes every
// millisecond; a wake-up late on every processor at once is a pause of the whole machine, since a
// real-time watcher waits for no thread of ours.
//
// Times are steady_clock nanoseconds, the clock of the simulator's records.
class MachinePauses {
public:
    MachinePauses();
    ~MachinePauses();
    MachinePauses(const MachinePauses&) = delete;
    MachinePauses& operator=(const MachinePauses&) = delete;

    // Whether every watcher runs at real-time priority (root, or the right to it); without it a
    // late wake-up may be our own threads' doing and nothing is counted.
    bool realTime() const { return realTime_; }
    // The time inside [fromNs, toNs] during which every processor was paused.
    int64_t pausedNs(int64_t fromNs, int64_t toNs) const;

private:
    using Span = std::pair<int64_t, int64_t>;
    void watch(size_t index);

    std::atomic<bool> stop_{false};
    bool realTime_ = true;
    mutable std::mutex lock_;
    std::vector<std::vector<Span>> late_;  // per watcher: from when it was due to when it woke
    std::vector<std::thread> watchers_;
};
