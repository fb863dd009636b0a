/*
 * Wraps a network connection and speaks RFC 2217 over it. Raw bytes read from the connection go
 * through client_, which splits them into the display's bytes, kept in data_ until Read hands them
 * out, and telnet replies owed to the bridge. Those replies are queued in answers_ and sent by
 * whichever caller holds writeLock_, always before that caller's next frame, so a frame is never
 * interleaved with a reply. readLock_ guards client_ and data_ and is released before any write;
 * answersLock_ is taken alone. broken_ records a failure found on our side, so the reader and the
 * writer both report it.
 */
#include "serial/rfc2217_port.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "serial/bridge_input_limit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until deadline, never negative: a deadline passed 5 ms ago gives 0, which callers
// treat as time run out.
int Remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// What is left of a call's time for the next wait: -1 when the call has no limit, 0 (try without
// waiting) once it has passed.
struct CallTime {
    // Negative means the call has no limit; the start is taken when the struct is built, so each
    // call's budget counts from its own start.
    int timeoutMs;
    Clock::time_point start = Clock::now();
    int Left() const
    {
        if (timeoutMs < 0)
            return -1;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // With timeoutMs 1000, 300 ms spent leaves 700; 1200 ms spent gives 0, so the next write
        // tries without waiting.
        return spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
    }
};

// A result that reports the link lost with error; count keeps its default.
nrplatform::ReadResult LostWith(int error)
{
    nrplatform::ReadResult r;
    r.lost = true;
    r.error = error;
    return r;
}

}  // namespace

// wake_ is this port's own wake event, used only by the waits in Negotiate and AwaitAnswers, never
// by the caller's waits.
Rfc2217Port::Rfc2217Port(nrplatform::PortPtr inner, std::function<void(const std::string&)> note, int answerWaitMs)
    : ForwardingPort(std::move(inner)), note_(std::move(note)), answerWaitMs_(answerWaitMs), wake_(nrplatform::CreateWakeEvent())
{}

uint32_t Rfc2217Port::AcknowledgedBaudRate() const
{
    std::lock_guard<std::mutex> guard(readLock_);
    return client_.AcknowledgedBaudRate();
}

// Reads in 4096-byte chunks until the connection has nothing more, the replies outgrow
// kBridgeHeldAnswerBytes, or the held limit is reached. The replies are passed to Answer only
// after readLock_ is released, so the reader never holds it while writing. Returns true when the
// connection merely ran dry.
bool Rfc2217Port::Pump(int& error, bool discard)
{
    std::vector<uint8_t> reply;
    bool lost = false;
    bool full = false;
    {
        std::lock_guard<std::mutex> guard(readLock_);
        uint8_t raw[4096];
        size_t taken = 0;
        for (;;) {
            // A purge drops the display's bytes as it reads them, but reads no more than a
            // reader may hold: what floods on is found by the reader.
            if ((discard ? taken : data_.size()) >= kBridgeHeldInputBytes) {
                // When discarding, the limit counts bytes taken in this call, because data_ is
                // emptied after every chunk and would never reach it; a purge therefore stops
                // rather than reporting a flood.
                full = !discard;
                break;
            }
            const nrplatform::ReadResult r = inner_->Read(raw, sizeof raw);
            if (r.count > 0) {
                taken += static_cast<size_t>(r.count);
                client_.Receive(raw, static_cast<size_t>(r.count), data_, reply);
                if (discard)
                    data_.clear();
                // Too many replies from one pump: Answer then fails with kErrBridgeFlood and marks
                // the link broken.
                if (reply.size() > kBridgeHeldAnswerBytes)
                    break;  // Answer below ends the link
                continue;
            }
            if (r.lost) {
                error = r.error;
                lost = true;
            }
            break;
        }
    }
    // This runs even when the connection was lost, so replies already decoded are still queued; a
    // failure here overwrites error with Answer's own.
    if (!Answer(reply, error))
        return false;
    if (full) {
        // more of the display's bytes than a job can use, before the line is even set
        error = nrplatform::kErrBridgeFlood;
        broken_ = error;
        return false;
    }
    return !lost;
}

bool Rfc2217Port::Answer(const std::vector<uint8_t>& reply, int& error)
{
    // A link already broken stays broken: nothing more is queued or sent.
    if (const int e = broken_.load()) {
        error = e;
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(answersLock_);
        answers_.insert(answers_.end(), reply.begin(), reply.end());
        if (answers_.size() > kBridgeHeldAnswerBytes) {
            // the bridge asks faster than it reads our answers
            answers_.clear();
            error = nrplatform::kErrBridgeFlood;
            broken_ = error;
            return false;
        }
        // Nothing owed, so writeLock_ is not touched at all.
        if (answers_.empty())
            return true;
    }
    // try_to_lock keeps the reader from waiting behind a writer that a non-reading bridge has
    // stalled; a writer that holds the lock flushes answers_ in SendLocked or Write.
    std::unique_lock<std::mutex> sender(writeLock_, std::try_to_lock);
    if (!sender.owns_lock())
        return true;  // the sender sends them before its next frame
    // Timeout 0 sends only what the connection takes now; what is left waits for the next sender.
    if (FlushAnswers(nullptr, 0, error) == nrplatform::WriteOutcome::Lost) {
        broken_ = error;
        return false;
    }
    return true;
}

// Copies up to 4096 queued bytes under answersLock_, writes them with that lock released so the
// reader can keep appending, then erases exactly the count written. It loops until the queue is
// empty or a write does not finish.
nrplatform::WriteOutcome Rfc2217Port::FlushAnswers(nrplatform::WakeEvent* wake, int timeoutMs, int& error)
{
    const CallTime time{timeoutMs};
    for (;;) {
        std::vector<uint8_t> pending;
        {
            std::lock_guard<std::mutex> guard(answersLock_);
            if (answers_.empty())
                return nrplatform::WriteOutcome::Done;
            // A partial write leaves the rest at the front, so bytes go out in order and none is
            // sent twice.
            pending.assign(answers_.begin(),
                           answers_.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(answers_.size(), 4096)));
        }
        size_t n = 0;
        const auto outcome = inner_->Write(pending.data(), pending.size(), n, wake, time.Left(), error);
        {
            // only the holder of writeLock_ takes answers out; others only append
            std::lock_guard<std::mutex> guard(answersLock_);
            answers_.erase(answers_.begin(), answers_.begin() + static_cast<std::ptrdiff_t>(std::min(n, answers_.size())));
        }
        if (outcome != nrplatform::WriteOutcome::Done)
            return outcome;
    }
}

// sent counts only the caller's bytes; the answers flushed first are not included.
nrplatform::WriteOutcome Rfc2217Port::SendLocked(const uint8_t* bytes, size_t size, size_t& sent, nrplatform::WakeEvent* wake,
                                                 int timeoutMs, int& error)
{
    sent = 0;
    const CallTime time{timeoutMs};
    // the answers owed go first: a frame never starts in the middle of one
    const auto flushed = FlushAnswers(wake, timeoutMs, error);
    if (flushed != nrplatform::WriteOutcome::Done)
        return flushed;
    while (sent < size) {
        size_t n = 0;
        // time.Left() shrinks with each pass, so the frame as a whole keeps to timeoutMs.
        const auto outcome = inner_->Write(bytes + sent, size - sent, n, wake, time.Left(), error);
        sent += n;
        if (outcome != nrplatform::WriteOutcome::Done)
            return outcome;
    }
    return nrplatform::WriteOutcome::Done;
}

// Holding writeLock_ for the whole send keeps a reply from landing inside these bytes.
nrplatform::WriteOutcome Rfc2217Port::SendRaw(const std::vector<uint8_t>& bytes, nrplatform::WakeEvent* wake, int timeoutMs,
                                              int& error)
{
    std::lock_guard<std::mutex> guard(writeLock_);
    size_t sent = 0;
    const auto outcome = SendLocked(bytes.data(), bytes.size(), sent, wake, timeoutMs, error);
    if (outcome == nrplatform::WriteOutcome::Lost)
        broken_ = error;  // the reader meets it too
    return outcome;
}

// Builds the opening under readLock_, because client_ is shared with the reader, sends it, then
// pumps and waits until the client reports the option accepted or refused. The deadline starts
// only once the opening has been sent.
bool Rfc2217Port::Negotiate(const nrplatform::KeepWaiting& keepWaiting, int& error)
{
    std::vector<uint8_t> opening;
    {
        std::lock_guard<std::mutex> guard(readLock_);
        opening = client_.Opening();
    }
    if (SendRaw(opening, nullptr, kOptionWaitMs, error) != nrplatform::WriteOutcome::Done)
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kOptionWaitMs);
    for (;;) {
        if (!Pump(error))
            return false;
        {
            std::lock_guard<std::mutex> guard(readLock_);
            if (client_.ComPortOption() == rfc2217::Client::OptionState::Accepted)
                return true;
            if (client_.ComPortOption() == rfc2217::Client::OptionState::Refused) {
                error = nrplatform::kErrNotRfc2217;
                return false;
            }
        }
        const int left = Remaining(deadline);
        if (left == 0) {
            error = nrplatform::kErrNotRfc2217;  // a bridge that passes bytes as they are never answers
            return false;
        }
        uint32_t events = 0;
        // Each wait lasts at most kNetWaitSliceMs, so keepWaiting is asked again after every
        // slice, even during a long wait.
        const auto outcome = inner_->WaitLineEvent(EV_RXCHAR, *wake_, std::min(left, nrplatform::kNetWaitSliceMs), events, error);
        if (outcome == nrplatform::WaitOutcome::Lost || outcome == nrplatform::WaitOutcome::Failed)
            return false;
        if (keepWaiting && !keepWaiting()) {
            error = nrplatform::kErrCancelled;
            return false;
        }
    }
}

// Pumps and waits in slices until every request is answered. When waitMs passes, the unanswered
// requests are noted, dropped from the client so a later AllAnswered does not count them again,
// and the call still succeeds.
bool Rfc2217Port::AwaitAnswers(int waitMs, int& error)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (!Pump(error))
            return false;
        std::vector<std::string> missing;
        {
            std::lock_guard<std::mutex> guard(readLock_);
            if (client_.AllAnswered())
                return true;
            if (Remaining(deadline) == 0) {
                missing = client_.Unanswered();
                client_.ForgetUnanswered();
            }
        }
        if (!missing.empty()) {
            // Some bridges never answer a request their device refuses: the link goes on.
            if (note_)
                for (const std::string& m : missing)
                    note_("RFC 2217: the bridge did not answer " + m + " within " + std::to_string(waitMs) + " ms; going on");
            return true;
        }
        uint32_t events = 0;
        const auto outcome =
            inner_->WaitLineEvent(EV_RXCHAR, *wake_, std::min(Remaining(deadline), nrplatform::kNetWaitSliceMs), events, error);
        if (outcome == nrplatform::WaitOutcome::Lost || outcome == nrplatform::WaitOutcome::Failed)
            return false;
    }
}

bool Rfc2217Port::ApplyLineSettings(const TDCB&, const TnrLineSettings& s)
{
    rfc2217::LineRequest request;
    request.baudRate = s.baudRate;
    request.dataBits = s.dataBits;
    // Stick parity with the odd bit gives mark and with the even bit gives space; without stick,
    // odd or even; parityEnable false gives none whatever the other bits say.
    request.parity = !s.parityEnable ? rfc2217::kParityNone
        : s.parityStick              ? (s.parityOdd ? rfc2217::kParityMark : rfc2217::kParitySpace)
        : s.parityOdd                ? rfc2217::kParityOdd
                                     : rfc2217::kParityEven;
    request.stopSize = s.twoStopBits ? rfc2217::kStopTwo : rfc2217::kStopOne;
    // CTS/RTS wins over XON/XOFF when both are set.
    request.flow = s.ctsRtsFlow ? rfc2217::kControlHardwareFlow
        : s.xonOutput           ? rfc2217::kControlXonXoff
                                : rfc2217::kControlNoFlow;
    request.dtrOn = s.dtrOn;
    request.rtsOn = s.rtsOn;
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> guard(readLock_);
        bytes = client_.LineSettings(request);
    }
    // Only success or failure reaches the caller; the error code stays here.
    int error = 0;
    if (SendRaw(bytes, nullptr, answerWaitMs_, error) != nrplatform::WriteOutcome::Done)
        return false;
    return AwaitAnswers(answerWaitMs_, error);
}

// Bytes that Pump or Read already took off the connection would raise no new event on it, so held
// data reports EV_RXCHAR at once.
nrplatform::WaitOutcome Rfc2217Port::WaitLineEvent(uint32_t mask, nrplatform::WakeEvent& wake, int timeoutMs, uint32_t& events,
                                                   int& error)
{
    if (const int e = broken_.load()) {
        error = e;
        return nrplatform::WaitOutcome::Lost;
    }
    {
        std::lock_guard<std::mutex> guard(readLock_);
        if (!data_.empty()) {  // taken from the connection while the line was being set
            events = EV_RXCHAR;
            return nrplatform::WaitOutcome::Events;
        }
    }
    return inner_->WaitLineEvent(mask, wake, timeoutMs, events, error);
}

// Reads until display bytes appear, the connection returns nothing, or the replies outgrow their
// limit. raw holds at least one byte, so a zero-size call still reads the connection and gets
// replies answered.
nrplatform::ReadResult Rfc2217Port::Read(void* buffer, size_t size)
{
    if (const int e = broken_.load())
        return LostWith(e);
    nrplatform::ReadResult r;
    std::vector<uint8_t> reply;
    {
        std::lock_guard<std::mutex> guard(readLock_);
        std::vector<uint8_t> raw(std::max<size_t>(size, 1));
        while (data_.empty() && reply.size() <= kBridgeHeldAnswerBytes) {
            const nrplatform::ReadResult got = inner_->Read(raw.data(), raw.size());
            if (got.count <= 0) {
                r = got;
                break;
            }
            client_.Receive(raw.data(), static_cast<size_t>(got.count), data_, reply);
        }
        if (!data_.empty()) {
            const size_t n = std::min(size, data_.size());
            std::memcpy(buffer, data_.data(), n);
            data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
            // Once bytes are delivered, a loss met in the same loop is dropped here; the next call
            // meets it from the connection.
            r = nrplatform::ReadResult{};
            r.count = static_cast<long>(n);
        }
    }
    // The answers never wait for room here: this runs under the component's ingest lock.
    int error = 0;
    // A failed Answer turns into a loss only when no bytes are returned, so bytes already taken
    // reach the caller first.
    if (!Answer(reply, error) && r.count == 0)
        r = LostWith(error);
    return r;
}

// Escapes first, outside the locks, then sends the whole frame under writeLock_. written is
// rebuilt from how many escaped bytes left.
nrplatform::WriteOutcome Rfc2217Port::Write(const void* data, size_t size, size_t& written, nrplatform::WakeEvent* wake,
                                            int timeoutMs, int& error)
{
    // The frame goes out whole, its 0xFF doubled; written counts the display's bytes.
    written = 0;
    if (const int e = broken_.load()) {
        error = e;
        return nrplatform::WriteOutcome::Lost;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> escaped;
    telnet::AppendEscaped(escaped, bytes, size);
    std::lock_guard<std::mutex> guard(writeLock_);
    size_t done = 0;
    nrplatform::WriteOutcome outcome = SendLocked(escaped.data(), escaped.size(), done, wake, timeoutMs, error);
    // Count the display's bytes that left whole; a doubled 0xFF cut in half is completed, or the
    // bridge would take the next byte as a command. That byte gets the time a bridge has to take
    // anything; a bridge that does not take it has lost the link's telnet framing.
    size_t raw = 0;
    // Example: bytes 41 FF 42 escape to 41 FF FF 42. If done is 2, the 41 counts, the FF pair is
    // cut, one more FF is sent and written becomes 2. If done is 3, the loop stops once raw
    // reaches 3, with written 2.
    for (size_t i = 0; raw < done; ++i) {
        const size_t width = bytes[i] == telnet::kIac ? 2 : 1;
        if (raw + width > done) {
            const uint8_t second = telnet::kIac;
            size_t n = 0;
            int e = 0;
            if (inner_->Write(&second, 1, n, nullptr, kBridgeSendWaitMs, e) == nrplatform::WriteOutcome::Done && n == 1) {
                ++written;
            } else {
                error = e ? e : nrplatform::kErrBridgeStalled;
                broken_ = error;
                outcome = nrplatform::WriteOutcome::Lost;
            }
            break;
        }
        raw += width;
        ++written;
    }
    // Replies queued while the frame was going out are sent now, without waiting.
    if (outcome == nrplatform::WriteOutcome::Done && FlushAnswers(nullptr, 0, error) == nrplatform::WriteOutcome::Lost)
        outcome = nrplatform::WriteOutcome::Lost;  // the frame left; the link is gone after it
    if (outcome == nrplatform::WriteOutcome::Lost) {
        broken_ = error;  // the reader meets it too
        return outcome;
    }
    // Some bytes counted give Done even when the send timed out, with written below size.
    return written > 0 ? nrplatform::WriteOutcome::Done : outcome;
}

// Only the input side is purged: held display bytes go, and bytes waiting on the connection are
// read and dropped. output is ignored and the call always returns true.
bool Rfc2217Port::Purge(bool input, bool output)
{
    if (input) {
        std::lock_guard<std::mutex> guard(readLock_);
        data_.clear();
    }
    int error = 0;
    // Telnet replies are still decoded and answered; a failure here is not reported, but Answer
    // may already have set broken_.
    Pump(error, input);  // the bridge's own answers are read, the display's bytes dropped
    (void)output;
    return true;
}

// Only DTR, RTS and break map to a COM-PORT-OPTION control value; any other function returns false
// without sending.
bool Rfc2217Port::Escape(nrplatform::EscapeFunction function)
{
    uint8_t value = 0;
    switch (function) {
    case nrplatform::EscapeFunction::SetDTR:
        value = rfc2217::kControlDtrOn;
        break;
    case nrplatform::EscapeFunction::ClearDTR:
        value = rfc2217::kControlDtrOff;
        break;
    case nrplatform::EscapeFunction::SetRTS:
        value = rfc2217::kControlRtsOn;
        break;
    case nrplatform::EscapeFunction::ClearRTS:
        value = rfc2217::kControlRtsOff;
        break;
    case nrplatform::EscapeFunction::SetBreak:
        value = rfc2217::kControlBreakOn;
        break;
    case nrplatform::EscapeFunction::ClearBreak:
        value = rfc2217::kControlBreakOff;
        break;
    default:
        return false;
    }
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> guard(readLock_);
        bytes = client_.Control(value);
    }
    int error = 0;
    // The answer is read with the display's bytes; one that never comes holds nothing up.
    return SendRaw(bytes, nullptr, answerWaitMs_, error) == nrplatform::WriteOutcome::Done;
}

// Reports the modem state held by client_ from what the bridge last sent; nothing is asked of the
// bridge, and the call always returns true.
bool Rfc2217Port::GetModemLines(uint32_t& lines)
{
    std::lock_guard<std::mutex> guard(readLock_);
    const uint8_t m = client_.ModemState();
    lines = 0;
    if (m & rfc2217::kModemCts)
        lines |= nrplatform::kLineCTS;
    if (m & rfc2217::kModemDsr)
        lines |= nrplatform::kLineDSR;
    if (m & rfc2217::kModemRing)
        lines |= nrplatform::kLineRing;
    if (m & rfc2217::kModemCd)
        lines |= nrplatform::kLineRLSD;
    return true;
}
