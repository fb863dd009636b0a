#pragma once
#include <atomic>
#include <cstdint>

class TnrComm;

// The bookkeeping of the latest request and its reply: the received-byte mark noted when it went
// out, the length of the reply due, and when it left. The window's thread writes it with each
// request; the reading thread writes it while the hot path sends its frames (under the arrival
// lock); both read it, so each figure is atomic.
class RequestLedger {
public:
    explicit RequestLedger(TnrComm& comm) : comm_(comm) {}

    // A new request: pending input is discarded and the mark noted; `replyLength` bytes are due in
    // answer once it has gone out (0: none).
    void begin(uint32_t replyLength);
    // Something of the request has gone out at `tick`: its reply may be due from now on.
    void noteSent(uint32_t tick);
    // The reading thread sent a frame in answer to a chunk already counted (`total`).
    void noteFrameSent(uint32_t total, uint32_t replyLength, uint32_t tick);
    // The port opened: the count starts again, and no reply of the old opening is due.
    void restart();
    // The count went below the mark (the port opened again under a step that had not heard of
    // it): the mark follows the count, and true is the answer.
    bool restartIfCountBelowMark();

    uint32_t receivedSinceMark() const;  // unsigned 32-bit difference
    // The whole reply has come and the input queue holds it: reading it never waits.
    bool replyArrived(uint32_t length) const;
    // A reply of a request still due, which a new request would abandon: its rest has not come,
    // and `waitMs` have not passed since the request went out.
    bool abandonedReplyDue(uint32_t now, uint32_t waitMs) const;
    // What is left of that wait at `now`.
    uint32_t waitLeft(uint32_t now, uint32_t waitMs) const { return waitMs - (now - requestTick_); }

private:
    TnrComm& comm_;
    std::atomic<uint32_t> mark_{0};
    std::atomic<uint32_t> dueLength_{0};    // bytes the latest request's reply has, 0 for none
    std::atomic<uint32_t> requestTick_{0};  // when the latest request went out
    std::atomic<bool> requestSent_{false};  // the latest request has gone out (its reply may be due)
};
