#include "protocol/pass_scheduler.h"

#include "protocol/loop_clock.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int kTimerRecheckMs = 100;
// Passes whose steps acted follow each other without a round of the window's events for at
// most this long, so that a user's click never waits longer than this behind a run of them.
constexpr int64_t kChainLimitNs = 2'000'000;

}  // namespace

const PassStep* PassScheduler::step(int32_t state) const
{
    const auto it = steps_.find(state);
    return it != steps_.end() ? &it->second : nullptr;
}

void PassScheduler::processEvents(bool wait)
{
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    eventsProcessedNs_ = steadyNs();
}

// After a step that acted, the next pass may follow without a round of the window's events,
// which costs far more than most steps (a repaint may sit in it), until such a run of passes has
// lasted kChainLimitNs. Handlers still run only between two passes, at most that much later; a
// pass that waits always processes the events.
bool PassScheduler::mayChainPass() const { return steadyNs() - eventsProcessedNs_ < kChainLimitNs; }

void PassScheduler::rest(PassStepResult result)
{
    if (result == PassStepResult::Acted) {
        if (!mayChainPass())
            processEvents(false);
        return;
    }
    // Nothing happened in this pass: sleep until an event comes (input, a handler's request,
    // the receive thread's wake-up) or, for a step that waits for something else, the timer.
    if (result == PassStepResult::WaitForTimer)
        QTimer::singleShot(kTimerRecheckMs, &context_, [] {});
    processEvents(true);
}

void PassScheduler::awaitAbandonedReply(uint32_t leftMs)
{
    if (!dueTimerArmed_) {
        dueTimerArmed_ = true;
        QTimer::singleShot(static_cast<int>(leftMs) + 1, &context_, [this] { dueTimerArmed_ = false; });
    }
    processEvents(true);
}
