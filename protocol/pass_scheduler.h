#pragma once
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

// What a step tells the loop: it acted (sent, read, moved on), so the next pass comes at once; or
// it only waited, for received bytes (the loop sleeps until the receive thread counts more, or an
// event comes) or for something else, such as a file to appear (the loop sleeps until an event or
// a 100 ms timer). Every step says which, so none can make the loop spin or sleep by mistake.
enum class PassStepResult { Acted, WaitForInput, WaitForTimer };
using PassStep = std::function<PassStepResult()>;

// The steps of the protocol states and when the next pass comes: at once after a step that acted
// (without a round of the window's events, for at most 2 ms of such passes), otherwise after the
// window's events, asleep until one comes. It owns the step table and the pass's timers.
class PassScheduler {
public:
    explicit PassScheduler(QObject& context) : context_(context) {}

    void registerStep(int32_t state, PassStep step) { steps_[state] = std::move(step); }
    bool hasStep(int32_t state) const { return steps_.count(state) != 0; }
    // The step of `state`, or none.
    const PassStep* step(int32_t state) const;

    // After a pass whose step gave `result`.
    void rest(PassStepResult result);
    // A request waits for the rest of an abandoned reply, for at most `leftMs`: the loop sleeps
    // until an event, the receive thread's wake-up or the end of that wait.
    void awaitAbandonedReply(uint32_t leftMs);

private:
    bool mayChainPass() const;
    void processEvents(bool wait);

    QObject& context_;  // the timers' owner
    std::map<int32_t, PassStep> steps_;
    bool dueTimerArmed_ = false;
    int64_t eventsProcessedNs_ = 0;  // when the window's events were last processed
};
