/*
 * Runs a port's two worker threads and the relay that hands errands to the main thread.
 * TCommThread waits for line events, works out EV_TXEMPTY itself, and either handles the events in
 * place or posts them to TMsgThread and blocks until they are handled. TMsgThread takes messages
 * from its queue and handles each comm event, through the main thread when the component asks for
 * it. Terminate sets a thread's flag and wakes whatever it may be blocked in, and each destructor
 * then joins.
 */
#include "serial/comm_threads.h"

#include "serial/hop_trace.h"
#include "serial/nr_custom_comm.h"
#include "serial/serial_platform.h"

namespace {
// With EV_TXEMPTY in the mask the wait looks this often whether the writer has finished.
constexpr int kTxEmptyCheckMs = 20;
}  // namespace

// ---- TCommThread

TCommThread::TCommThread(TnrCustomComm* Owner, TMsgThread* messages, nrplatform::PortPtr port, nrplatform::WakeEventPtr wake)
    : Com(Owner), Messages(messages), ovl(std::move(wake))
{
    // The thread starts inside the constructor, so every member set by the initializer list must
    // be ready before this line. The port moves into the lambda and on into Execute.
    thread_ = std::thread([this, p = std::move(port)]() mutable { Execute(std::move(p)); });
}

TCommThread::~TCommThread()
{
    Terminate();
    if (thread_.joinable())
        thread_.join();
}

void TCommThread::Terminate()
{
    terminated_ = true;
    // Both wakes are needed: the wake event ends a WaitLineEvent, and WakeCommThreadWaits ends a
    // wait for an event to be handled. Without either, the join in the destructor could block.
    nrplatform::SignalWakeEvent(*ovl);
    Com->WakeCommThreadWaits();
}

void TCommThread::Execute(nrplatform::PortPtr port)
{
    // the port is this function's own reference: it goes when the thread ends
    if (!port) {
        finished_ = true;
        return;
    }
    uint64_t lastWrites = 0;
    bool sentSince = false;
    while (!terminated_ && Com->IsDeviceOpen()) {
        const uint32_t mask = Com->EventMask();
        const bool txEmpty = (mask & EV_TXEMPTY) != 0;
        uint32_t events = 0;
        int error = 0;
        // EV_TXEMPTY is removed from the mask the port sees. When it is wanted, the wait times out
        // every kTxEmptyCheckMs so the loop can judge for itself whether output has drained.
        switch (port->WaitLineEvent(mask & ~uint32_t(EV_TXEMPTY), *ovl, txEmpty ? kTxEmptyCheckMs : -1, events, error)) {
        case nrplatform::WaitOutcome::Events:
            hoptrace::Mark(hoptrace::Hop::LineEvent);
            break;
        case nrplatform::WaitOutcome::Woken:
            // The event is reset before the loop rechecks termination, the device and the mask, so
            // the next wait blocks again instead of returning Woken at once.
            nrplatform::ResetWakeEvent(*ovl);
            continue;  // terminated, closed or a new mask: the loop tells
        case nrplatform::WaitOutcome::TimedOut:
            events = 0;
            break;
        case nrplatform::WaitOutcome::Lost:
        case nrplatform::WaitOutcome::Failed:
            // This thread drops its port reference before reporting the loss. While terminating,
            // nothing is reported.
            port.reset();
            if (!terminated_)
                Com->DoDisconnect(false, error);  // the connection is lost
            finished_ = true;
            return;
        }
        if (txEmpty) {
            const uint64_t writes = Com->WritesCompleted();
            // EV_TXEMPTY is raised once per run of writes: a change in the completed-write count
            // arms sentSince, and the first check that finds nothing left to send fires it and
            // disarms. Three writes completing followed by an empty queue give one EV_TXEMPTY.
            if (writes != lastWrites) {
                lastWrites = writes;
                sentSince = true;
            }
            if (sentSince && Com->NotYetSendQuiet() == 0) {
                events |= EV_TXEMPTY;
                sentSince = false;
            }
        }
        // Events outside the current mask are dropped, except EV_RXCHAR. A timeout with nothing
        // drained therefore loops without handling anything.
        events &= mask | EV_RXCHAR;
        if (events == 0)
            continue;
        if (nrplatform::kHandleOnWaitingThread && !Com->UseMainThread()) {
            // Handled here: the message thread would only take the event over while this thread
            // waits for it, and that hop is a thread wake-up between a block acknowledgement
            // and the next block.
            Com->HandleComEvent(TnrThreadMessage{TnrCustomComm::CommEventMessage(), events, 0});
            continue;
        }
        // post the events to the message thread, then wait until they have been handled
        const uint64_t seq = Com->NoteEventPosted();
        while (!terminated_ && Com->IsDeviceOpen()) {
            // Post fails only once the message thread has finished. The loop yields and retries
            // until the post succeeds, the device closes or this thread terminates.
            if (Messages->Post(TnrThreadMessage{TnrCustomComm::CommEventMessage(), events, 0}))
                break;
            std::this_thread::yield();
        }
        Com->WaitEventHandled(seq, terminated_, *Messages);
    }
    finished_ = true;
}

// ---- TMsgThread

TMsgThread::TMsgThread(TnrCustomComm* Owner) : Com(Owner)
{
    thread_ = std::thread([this] { Execute(); });
}

TMsgThread::~TMsgThread()
{
    Terminate();
    if (thread_.joinable())
        thread_.join();
}

void TMsgThread::Terminate()
{
    terminated_ = true;
    // The quit message unblocks queue_.Get. The relay's Wake lets a waiting Run recheck its
    // termination flag.
    queue_.Post(TnrThreadMessage{TnrCustomComm::QuitMessage(), 0, 0});
    Com->relay_.Wake();
}

bool TMsgThread::Post(const TnrThreadMessage& msg)
{
    if (finished_)
        return false;
    queue_.Post(msg);
    return true;
}

void TMsgThread::Execute()
{
    if (!Com) {
        finished_ = true;
        return;
    }
    while (!terminated_) {
        // Only registered messages in this range are taken from the queue.
        glMsg = queue_.Get(kRegisteredMessageFirst, kRegisteredMessageLast);
        if (!Com->IsDeviceOpen() || terminated_ || glMsg.message == TnrCustomComm::QuitMessage())
            break;
        if (glMsg.message == TnrCustomComm::CommEventMessage()) {
            const TnrThreadMessage msg = glMsg;
            if (Com->UseMainThread())
                Com->RunOnMainThread([com = Com, msg] { com->HandleComEvent(msg); }, terminated_);
            else
                Com->HandleComEvent(msg);
            // Runs after each comm event this loop takes, so the comm thread waiting on that
            // event's sequence can go on.
            Com->NoteEventHandled();
        }
        // any other registered message has no window to go to
    }
    finished_ = true;
    // Wakes a comm thread that may still be waiting for an event this thread will no longer
    // handle.
    Com->WakeCommThreadWaits();
}

// ---- TnrMainThreadRelay

void TnrMainThreadRelay::Run(std::function<void()> errand, const std::atomic<bool>& terminated,
                             const std::function<void()>& requestRun)
{
    // Run publishes one errand under a rising sequence number and calls requestRun so that
    // RunPending gets called elsewhere. It then sleeps until done_ reaches that number or
    // terminated is set.
    uint64_t seq;
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_ = std::move(errand);
        terminated_ = &terminated;
        seq = ++posted_;
        pendingSeq_ = seq;
    }
    requestRun();
    std::unique_lock<std::mutex> guard(lock_);
    cv_.wait(guard, [&] { return done_ >= seq || terminated.load(); });
    // If termination ended the wait first, the errand is withdrawn so a later RunPending cannot
    // run it after Run has returned. Clearing terminated_ keeps RunPending from reading the
    // caller's flag afterwards.
    if (done_ < seq)
        pending_ = nullptr;  // skipped: the thread is ending
    terminated_ = nullptr;
}

void TnrMainThreadRelay::RunPending()
{
    std::function<void()> errand;
    uint64_t seq;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!pending_)
            return;
        seq = pendingSeq_;
        // The flag is read under the lock, so an errand whose thread is ending is dropped without
        // running.
        if (terminated_ && terminated_->load()) {
            pending_ = nullptr;
            return;
        }
        errand = std::move(pending_);
        pending_ = nullptr;
    }
    // The errand runs outside the lock, so HasPending and a new Run are not held up while it
    // works.
    errand();
    {
        std::lock_guard<std::mutex> guard(lock_);
        // done_ becomes this errand's sequence, which the waiting Run compares with its own.
        done_ = seq;
    }
    cv_.notify_all();
}

bool TnrMainThreadRelay::HasPending() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<bool>(pending_);
}

void TnrMainThreadRelay::Wake()
{
    {
        // Taking the lock before notifying means a Run that has checked its predicate but not yet
        // slept cannot miss this wake.
        std::lock_guard<std::mutex> guard(lock_);
    }
    cv_.notify_all();
}
