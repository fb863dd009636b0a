/*
 * Paces the showings of several widgets on one schedule: showNow() lets a change through at once
 * only when no tick is pending and the last showing is at least an interval old; otherwise
 * atTick() queues one callback per owner, and a single-shot timer runs all of them together on
 * tick().
 */
#include "app/widgets/k_repaint_clock.h"

#include <algorithm>

// Zero or negative intervals become 1 ms.
KRepaintClock::KRepaintClock(int intervalMs, QObject* parent) : QObject(parent), intervalMs_(std::max(1, intervalMs))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

bool KRepaintClock::showNow()
{
    if (timer_.isActive())
        return false;
    if (lastShown_.isValid() && lastShown_.elapsed() < intervalMs_)
        return false;
    lastShown_.start();
    return true;
}

void KRepaintClock::atTick(QObject* owner, std::function<void()> show)
{
    const auto same = [owner](const auto& w) { return w.first == owner; };
    // For an owner already waiting, its first callback is kept and the new one dropped.
    if (std::find_if(waiting_.begin(), waiting_.end(), same) == waiting_.end())
        waiting_.emplace_back(owner, std::move(show));
    if (!timer_.isActive()) {
        const qint64 since = lastShown_.isValid() ? lastShown_.elapsed() : intervalMs_;
        // With a 40 ms interval and a showing 15 ms ago, the tick fires in 25 ms; with no showing
        // yet, it fires at once.
        timer_.start(static_cast<int>(std::max<qint64>(0, intervalMs_ - since)));
    }
}

void KRepaintClock::forget(const QObject* owner)
{
    std::erase_if(waiting_, [owner](const auto& w) { return w.first == owner; });
    if (waiting_.empty())
        timer_.stop();
}

void KRepaintClock::tick()
{
    lastShown_.start();
    // All in one go, within one pass of the events: the window repaints once for all of them.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> due;
    // A callback that calls atTick() queues for the next tick, not this one.
    due.swap(waiting_);
    for (auto& [owner, show] : due)
        if (owner)
            show();
}
