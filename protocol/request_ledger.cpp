#include "protocol/request_ledger.h"

#include "serial/nr_comm.h"

void RequestLedger::begin(uint32_t replyLength)
{
    // One step: a byte that came between a purge and a separate read of the total would sit in
    // the queue uncounted, and be read as the head of this request's reply.
    mark_ = comm_.ClearDeviceInputCounted();
    dueLength_ = replyLength;
    requestSent_ = false;  // a reply is due once the request has gone out
}

void RequestLedger::noteSent(uint32_t tick)
{
    if (!requestSent_) {
        requestSent_ = true;
        requestTick_ = tick;
    }
}

void RequestLedger::noteFrameSent(uint32_t total, uint32_t replyLength, uint32_t tick)
{
    // The frame's request, as begin() notes one; the chunk that answered the last one is counted
    // already, and nothing is queued while the hot path takes the bytes.
    mark_ = total;
    dueLength_ = replyLength;
    requestTick_ = tick;
    requestSent_ = true;
}

void RequestLedger::restart()
{
    mark_ = comm_.TotalReceived();
    dueLength_ = 0;
}

bool RequestLedger::restartIfCountBelowMark()
{
    // The mark is read before the count: a count that only grows is then never below it.
    const uint32_t mark = mark_;
    if (!comm_.Active() || comm_.TotalReceived() >= mark)
        return false;
    restart();
    return true;
}

uint32_t RequestLedger::receivedSinceMark() const { return comm_.TotalReceived() - mark_; }

bool RequestLedger::replyArrived(uint32_t length) const
{
    // A count below the mark (the port opened again under the step) is no reply.
    const uint32_t mark = mark_;
    const uint32_t total = comm_.TotalReceived();
    return total >= mark && total - mark >= length && comm_.InputQueued() >= length;
}

bool RequestLedger::abandonedReplyDue(uint32_t now, uint32_t waitMs) const
{
    if (dueLength_ == 0 || !requestSent_ || !comm_.Active())
        return false;
    if (now - requestTick_ >= waitMs)
        return false;
    const uint32_t mark = mark_;
    const uint32_t total = comm_.TotalReceived();
    return total >= mark && total - mark < dueLength_;
}
