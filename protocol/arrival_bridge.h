#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

class QAbstractEventDispatcher;
class RequestLedger;
class TnrComm;

// What the hot path's handler answers for a chunk of bytes (see ArrivalBridge).
struct ArrivalAnswer {
    size_t taken = 0;                // bytes of the chunk the handler used
    std::span<const uint8_t> frame;  // sent at once; it must stay valid until the handler runs again
    uint32_t replyLength = 0;        // bytes the frame's reply has
    bool done = false;               // the handler is not called again
    bool wake = false;               // the window's thread hears of it at once, not at the progress rate
};
using ArrivalHandler = std::function<ArrivalAnswer(std::span<const uint8_t> arrived)>;

// The bridge between the thread that reads the port and the window's thread: the armed hot-path
// handler, called with each chunk inside the component's receive path, and the wake-ups of the
// window's thread (at once when bytes came for a waiting step or the hot path asks, otherwise at
// the progress rate).
//
// LOCKS of the hot path, the only rule there is for it: the handler runs on the thread that read
// the bytes, inside the component's ingest lock, and then under the bridge's arrival lock; it never
// calls the component (its frame is sent by the receive path). The window's thread takes the
// arrival lock only to arm and disarm the handler and to read or change what the handler keeps
// (withArrivalsHeld), and never calls the component while it holds it. So the arrival lock always
// comes after the ingest lock and before nothing.
class ArrivalBridge {
public:
    ArrivalBridge(TnrComm& comm, RequestLedger& ledger);

    // The window's thread's dispatcher, taken before the receive threads start.
    void takeDispatcher();
    // On the reading thread: the armed handler, inside the receive path ...
    size_t onArrival(std::span<const uint8_t> arrived, std::span<const uint8_t>& frame);
    // ... then the wake-up.
    void onBytesCounted();
    // Wakes the window's thread (from any thread); once per pass is enough.
    void wake();
    // A pass begins: the next wake-up is news again.
    void passBegins() { wakePending_.store(false); }
    // A pass asleep in the event loop returns now.
    void interrupt();
    // The exchanges the handler has completed: the next frame sent, or its end.
    uint32_t handledExchanges() const { return handledExchanges_.load(std::memory_order_relaxed); }

    // Runs `first` (which builds the first frame; it must not call the component) and installs the
    // handler, both under the arrival lock.
    void arm(const std::function<void()>& first, ArrivalHandler handler);
    // Once this returns the handler is not running, never runs again, and a frame it answered with
    // has gone to the writer.
    void disarm();
    // Runs `f` while no handler runs.
    template <class F>
    auto withArrivalsHeld(F&& f) const
    {
        std::lock_guard<std::mutex> guard(arrivalLock_);
        return f();
    }

private:
    TnrComm& comm_;
    RequestLedger& ledger_;
    QAbstractEventDispatcher* dispatcher_;  // of the window's thread; wakeUp() is thread-safe
    mutable std::mutex arrivalLock_;        // see LOCKS above
    ArrivalHandler arrival_;                // guarded by arrivalLock_
    // The last chunk went to the armed handler, which goes on: touched by the reading thread only.
    std::atomic<bool> arrivalTaken_{false};
    std::atomic<bool> wakePending_{false};
    // While the hot path answers acknowledgements, the window's thread is woken at most this
    // often for its progress.
    static constexpr int64_t kProgressWakeNs = 40'000'000;
    std::atomic<int64_t> lastProgressWakeNs_{0};  // touched by the reading thread only
    std::atomic<bool> wakeNow_{false};            // the handler asked for a wake-up at once
    std::atomic<uint32_t> handledExchanges_{0};   // see handledExchanges()
};
