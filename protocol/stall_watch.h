#pragma once
#include "protocol/link_status.h"

#include <QTimer>

#include <cstdint>
#include <optional>

class LoopHost;

// The stall notice: while a step waits for the display and nothing has come for a while, the
// front end is told so, once a second, until the wait ends (bytes came, the step moved on, the
// user did something else). It owns the notice and its clock.
class StallWatch {
public:
    static constexpr uint32_t kNoticeAfterMs = 3000;

    explicit StallWatch(LoopHost& host);

    void setNoticeAfter(uint32_t ms) { noticeAfterMs_ = ms; }
    // The received total at a pass: bytes heard since the last one end a stall.
    void heard(uint32_t total, uint32_t now);
    // The pass's step waits for the display (`sinceConnect`: for the size reply); the notice is
    // given once the quiet has lasted, while the line is up.
    void waiting(uint32_t now, bool lineUp, bool sinceConnect, const QString& hint);
    // The step acted, idles or waits for something other than the display: no notice, no timer.
    void notWaiting();
    // The notice, if given, is withdrawn; the wait goes on.
    void end();

private:
    LoopHost& host_;
    QTimer timer_;  // wakes a waiting pass once a second, so that the notice's seconds grow
    bool waiting_ = false;
    uint32_t quietSince_ = 0;
    uint32_t heardTotal_ = 0;
    std::optional<StallNotice> notice_;  // as last given, while it lives
    uint32_t noticeAfterMs_ = kNoticeAfterMs;
};
