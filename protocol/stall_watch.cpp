/*
 * Tracks one wait for the display. heard() restarts the quiet clock whenever the received total
 * changes. waiting() starts the one-second timer on the first waiting pass and reports the notice
 * once the quiet has lasted noticeAfterMs_. notWaiting() and end() withdraw it.
 */
#include "protocol/stall_watch.h"

#include "protocol/loop_host.h"

StallWatch::StallWatch(LoopHost& host) : host_(host)
{
    // Its only work is to wake a waiting pass, which then updates the notice.
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [] {});
}

void StallWatch::heard(uint32_t total, uint32_t now)
{
    // An unchanged total leaves the quiet clock running.
    if (total == heardTotal_)
        return;
    heardTotal_ = total;
    quietSince_ = now;
    end();
}

void StallWatch::waiting(uint32_t now, bool lineUp, bool sinceConnect, const QString& hint)
{
    if (!waiting_) {
        waiting_ = true;
        quietSince_ = now;
        timer_.start();
    }
    // Before the threshold, or while the line is down, nothing new is shown, and a notice already
    // given stays.
    if (now - quietSince_ < noticeAfterMs_ || !lineUp)
        return;
    // For example, quiet since 1000 ms with now at 5500 gives 4 whole seconds.
    const StallNotice notice{(now - quietSince_) / 1000, sinceConnect, hint};
    // An unchanged notice is not sent to the front end again.
    if (notice_ == notice)
        return;
    notice_ = notice;
    host_.showStall(notice_);
}

void StallWatch::notWaiting()
{
    waiting_ = false;
    end();
    timer_.stop();
}

void StallWatch::end()
{
    if (!notice_)
        return;
    notice_.reset();
    host_.showStall(std::nullopt);
}
