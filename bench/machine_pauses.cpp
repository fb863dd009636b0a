/*
 * Detects stretches in which the whole machine stood still. The constructor starts one watcher
 * thread for each processor the process may use, pins it there at the highest SCHED_FIFO priority,
 * and waits until every watcher has tried that setup. Each watcher sleeps to absolute 1 ms
 * deadlines. Under lock_, it records each wake-up more than 1 ms late as a span from the due time
 * to the wake time. pausedNs intersects the spans of all watchers inside the window it is asked
 * about, so only time that was late on every processor at once counts. The destructor sets stop_
 * and joins the watchers.
 */
#include "bench/machine_pauses.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace {

// Each watcher's deadline moves on by this much per wake-up, so a watcher that is never late wakes
// 1000 times a second.
constexpr int64_t kPeriodNs = 1'000'000;
constexpr int64_t kLateNs = 1'000'000;  // later than this is a pause, not the kernel's own jitter

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The spans in which all of `perWatcher` overlap, inside [from, to].
int64_t overlapOfAll(const std::vector<std::vector<std::pair<int64_t, int64_t>>>& perWatcher, int64_t from, int64_t to)
{
    // Starts with [from, to] as the only common span and intersects it with each watcher's spans
    // in turn. Example: [0, 100] with watcher A's {(10, 40)} and watcher B's {(20, 50), (60, 70)}
    // leaves (20, 40), which returns 20.
    std::vector<std::pair<int64_t, int64_t>> common{{from, to}};
    for (const auto& spans : perWatcher) {
        std::vector<std::pair<int64_t, int64_t>> next;
        for (const auto& [a, b] : common)
            for (const auto& [c, d] : spans) {
                const int64_t lo = std::max(a, c), hi = std::min(b, d);
                if (lo < hi)
                    next.emplace_back(lo, hi);
            }
        common.swap(next);
    }
    int64_t sum = 0;
    for (const auto& [a, b] : common)
        sum += b - a;
    return sum;
}

}  // namespace

MachinePauses::MachinePauses()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The process's affinity mask decides how many watchers run: one for each processor in it.
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    // late_ is sized before any thread starts, so each watcher appends only to its own entry and
    // the outer vector is never resized under them.
    late_.resize(cpus.size());
    // Each watcher says whether it got its priority before the constructor returns.
    std::mutex m;
    std::condition_variable cv;
    // m, cv and started live on the constructor's stack and are captured by reference. Each
    // watcher uses them only before it enters watch, and the wait below lasts until all of them
    // have done so.
    size_t started = 0;
    for (size_t i = 0; i < cpus.size(); ++i)
        watchers_.emplace_back([this, i, cpu = cpus[i], &m, &cv, &started] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            const sched_param param{sched_get_priority_max(SCHED_FIFO)};
            const bool ok = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0
                && pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            {
                std::lock_guard<std::mutex> g(m);
                // One watcher that fails to get pinning or FIFO priority makes realTime_ false for
                // the object's whole life, and pausedNs then returns 0.
                realTime_ = realTime_ && ok;
                ++started;
            }
            cv.notify_one();
            watch(i);
        });
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return started == cpus.size(); });
}

MachinePauses::~MachinePauses()
{
    // stop_ is atomic, and each watcher reads it after every sleep, so each join waits about one
    // period.
    stop_ = true;
    for (std::thread& t : watchers_)
        t.join();
}

void MachinePauses::watch(size_t index)
{
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    while (!stop_) {
        due.tv_nsec += kPeriodNs;
        // Carries whole seconds out of tv_nsec so the deadline stays a normalised timespec for
        // clock_nanosleep.
        if (due.tv_nsec >= 1'000'000'000) {
            due.tv_nsec -= 1'000'000'000;
            ++due.tv_sec;
        }
        // With TIMER_ABSTIME the thread sleeps until the deadline itself, so small overruns do not
        // add up into drift across wake-ups.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        const int64_t dueNs = int64_t(due.tv_sec) * 1'000'000'000 + due.tv_nsec;
        const int64_t woke = nowNs();
        // Example: due at 5 000 000 ns and woke at 7 500 000 ns is 2.5 ms late, so the span (5 000
        // 000, 7 500 000) is recorded; a wake-up 0.8 ms late is not.
        if (woke - dueNs > kLateNs) {
            std::lock_guard<std::mutex> g(lock_);
            late_[index].emplace_back(dueNs, woke);
            clock_gettime(CLOCK_MONOTONIC, &due);  // start again from now, not with a burst
        }
    }
}

int64_t MachinePauses::pausedNs(int64_t fromNs, int64_t toNs) const
{
    // An empty or reversed window, or no real-time priority, gives 0 without taking the lock.
    if (!realTime_ || late_.empty() || toNs <= fromNs)
        return 0;
    // The lock keeps watchers from appending to late_ while overlapOfAll reads it.
    std::lock_guard<std::mutex> g(lock_);
    return overlapOfAll(late_, fromNs, toNs);
}
