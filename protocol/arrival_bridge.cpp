#include "protocol/arrival_bridge.h"

#include "protocol/loop_clock.h"
#include "protocol/request_ledger.h"
#include "serial/nr_comm.h"

#include <QAbstractEventDispatcher>

ArrivalBridge::ArrivalBridge(TnrComm& comm, RequestLedger& ledger)
    : comm_(comm), ledger_(ledger), dispatcher_(QAbstractEventDispatcher::instance())
{}

void ArrivalBridge::takeDispatcher()
{
    if (!dispatcher_)
        dispatcher_ = QAbstractEventDispatcher::instance();
}

size_t ArrivalBridge::onArrival(std::span<const uint8_t> arrived, std::span<const uint8_t>& frame)
{
    std::lock_guard<std::mutex> guard(arrivalLock_);
    if (!arrival_) {
        arrivalTaken_.store(false, std::memory_order_relaxed);
        return 0;
    }
    const ArrivalAnswer answer = arrival_(arrived);
    if (answer.done)
        arrival_ = nullptr;
    if (answer.done || !answer.frame.empty())
        handledExchanges_.fetch_add(1, std::memory_order_relaxed);
    if (!answer.frame.empty()) {
        ledger_.noteFrameSent(comm_.TotalReceived(), answer.replyLength, loopTickMs());
        frame = answer.frame;
    }
    if (answer.wake)
        wakeNow_.store(true, std::memory_order_relaxed);
    arrivalTaken_.store(!answer.done, std::memory_order_relaxed);
    return answer.taken;
}

void ArrivalBridge::onBytesCounted()
{
    const bool wakeNow = wakeNow_.exchange(false, std::memory_order_relaxed);
    if (arrivalTaken_.load(std::memory_order_relaxed) && !wakeNow) {
        // The hot path took the bytes and goes on by itself: the window's thread only needs to
        // hear of the progress now and then, not once per block. Its end wakes it at once.
        const int64_t now = steadyNs();
        if (now - lastProgressWakeNs_.load(std::memory_order_relaxed) < kProgressWakeNs)
            return;
        lastProgressWakeNs_.store(now, std::memory_order_relaxed);
    }
    wake();
}

void ArrivalBridge::wake()
{
    // One wake-up per pass is enough: the dispatcher keeps it until its next wait.
    if (wakePending_.exchange(true))
        return;
    if (dispatcher_)
        dispatcher_->wakeUp();
}

void ArrivalBridge::interrupt()
{
    if (dispatcher_)
        dispatcher_->interrupt();
}

void ArrivalBridge::arm(const std::function<void()>& first, ArrivalHandler handler)
{
    std::lock_guard<std::mutex> guard(arrivalLock_);
    first();
    arrival_ = std::move(handler);
}

void ArrivalBridge::disarm()
{
    {
        std::lock_guard<std::mutex> guard(arrivalLock_);
        arrival_ = nullptr;
    }
    comm_.AwaitArrivalHandled();  // a frame answered just before has been handed over
}
