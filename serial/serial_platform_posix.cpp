// The serial services on a POSIX system (Linux): termios, poll, ioctl, eventfd.
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include "serial/bluetooth_errors.h"
#include "serial/net_port.h"
#include "serial/posix_read.h"
#include "serial/serial_platform.h"
#include "serial/serial_termios2.h"
#include "serial/uucp_lock_posix.h"
#include "serial/wake_event_posix.h"

namespace nrplatform {

// The portable logic's error names are plain errno values here, so ErrorText and strerror_r read
// them directly.
const int kErrNotFound = ENOENT;
const int kErrCancelled = ECANCELED;
const int kErrTimedOut = ETIMEDOUT;
const int kErrBadHandle = EBADF;
const int kErrIO = EIO;
// On POSIX the comm thread that waits for line events also reads and handles them.
const bool kHandleOnWaitingThread = true;

// ---- wake events

WakeEventPtr CreateWakeEvent() { return std::make_shared<WakeEvent>(); }

// Adds one to the eventfd's counter; the fd then reads as ready, and stays so until ResetWakeEvent
// reads the counter back. An event without an fd ignores the signal.
void SignalWakeEvent(WakeEvent& event)
{
    const uint64_t one = 1;
    if (event.fd >= 0)
        (void)!::write(event.fd, &one, sizeof one);
}

// Reads the counter so the eventfd stops reading as ready; an event without an fd has nothing to
// reset.
void ResetWakeEvent(WakeEvent& event)
{
    uint64_t value = 0;
    if (event.fd >= 0)
        (void)!::read(event.fd, &value, sizeof value);
}

// poll ignores an entry with a negative fd, so an event without one is never reported. An
// interrupted poll starts over with the full timeoutMs. A failed poll returns 0, as a time-out
// does. first is checked first, so it wins when both are signalled.
int WaitWakeEvents(WakeEvent& first, WakeEvent& second, int timeoutMs)
{
    struct pollfd fds[2] = {{first.fd, POLLIN, 0}, {second.fd, POLLIN, 0}};
    int rc = 0;
    do {
        rc = ::poll(fds, 2, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0)
        return 0;
    if (fds[0].revents & POLLIN)
        return 1;
    return (fds[1].revents & POLLIN) ? 2 : 0;
}

namespace {

// Line events other than received characters are read from the driver's counters, which poll
// cannot wait for: a wait that watches them looks at the counters this often.
constexpr int kLineEventCheckMs = 20;
// The events read from the driver's counters rather than from poll; a mask with none of them lets
// a wait block in one poll.
constexpr uint32_t kCountedEvents = EV_CTS | EV_DSR | EV_RLSD | EV_BREAK | EV_ERR | EV_RING;

// Totals since the driver started counting; only a difference from a baseline means anything, so a
// counter that wraps still shows as changed.
struct Counters {
    uint32_t cts = 0, dsr = 0, rng = 0, dcd = 0;
    uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
};

// False when the driver has no TIOCGICOUNT (a pseudo-terminal) or no longer answers, with errno
// left from the ioctl for the caller.
bool ReadCounters(int fd, Counters& c)
{
    struct serial_icounter_struct ic {};
    if (::ioctl(fd, TIOCGICOUNT, &ic) != 0)
        return false;
    c.cts = static_cast<uint32_t>(ic.cts);
    c.dsr = static_cast<uint32_t>(ic.dsr);
    c.rng = static_cast<uint32_t>(ic.rng);
    c.dcd = static_cast<uint32_t>(ic.dcd);
    c.frame = static_cast<uint32_t>(ic.frame);
    c.overrun = static_cast<uint32_t>(ic.overrun);
    c.parity = static_cast<uint32_t>(ic.parity);
    c.brk = static_cast<uint32_t>(ic.brk);
    c.bufOverrun = static_cast<uint32_t>(ic.buf_overrun);
    return true;
}

// Waits for what on fd or for the wake event. A hang-up or an error on the device is Lost
// whatever else poll reports: a hung-up tty also reads as ready, and its "input" is an end of file.
class PosixPort final : public Port {
public:
    // Probes the counters once: a driver without them has none for the port's whole life. Both
    // baselines start from the same snapshot, so the first query and the first wait report only
    // what changed since opening.
    explicit PosixPort(int fd, std::unique_ptr<PortLock> lock = nullptr) : fd_(fd), lock_(std::move(lock))
    {
        haveCounters_ = ReadCounters(fd_, statusBase_);
        eventBase_ = statusBase_;
    }
    ~PosixPort() override
    {
        ::ioctl(fd_, TIOCNXCL);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        lock_.reset();  // the lock file goes once the port is closed
    }

    bool ApplyLineSettings(const TDCB&, const TnrLineSettings& s) override;
    WaitOutcome WaitLineEvent(uint32_t mask, WakeEvent& wake, int timeoutMs, uint32_t& events, int& error) override;
    bool QueryStatus(PortStatus& status, int& error) override;
    bool QueryErrors(uint32_t& errorFlags, int& error) override;
    ReadResult Read(void* buffer, size_t size) override;
    WriteOutcome Write(const void* data, size_t size, size_t& written, WakeEvent* wake, int timeoutMs, int& error) override;
    bool WritesAtOnce() const override { return true; }
    // Each direction pair maps to one tcflush selector; asking for neither succeeds without a
    // call.
    bool Purge(bool input, bool output) override
    {
        if (input && output)
            return ::tcflush(fd_, TCIOFLUSH) == 0;
        if (input)
            return ::tcflush(fd_, TCIFLUSH) == 0;
        if (output)
            return ::tcflush(fd_, TCOFLUSH) == 0;
        return true;
    }
    // Blocks until the driver has sent its output queue.
    bool Drain() override { return ::tcdrain(fd_) == 0; }
    bool Escape(EscapeFunction function) override;
    bool GetModemLines(uint32_t& lines) override;
    bool RequestLowLatency() override;
    void RestoreLatency() override;
    TnrHandle NativeHandle() const override { return static_cast<TnrHandle>(fd_); }

private:
    const int fd_;
    std::unique_ptr<PortLock> lock_;  // the port's lock file, when we could write one
    // Guards haveCounters_ and both baselines; nothing else is locked while it is held.
    std::mutex countersLock_;         // the two counter baselines; a leaf lock
    bool haveCounters_ = false;
    // Two baselines let the status query and the event wait each see every change once: a change
    // one of them consumes still shows to the other.
    Counters statusBase_;     // what the last status query saw
    Counters eventBase_;      // what the last line-event check saw
    std::mutex latencyLock_;  // a leaf lock
    // Set only when RequestLowLatency itself turned the flag on; savedSerialFlags_ then holds the
    // flags from before.
    bool latencyChanged_ = false;
    int savedSerialFlags_ = 0;
};

// The flags are first read with tcgetattr, so termios fields not touched below keep their values.
bool PosixPort::ApplyLineSettings(const TDCB&, const TnrLineSettings& s)
{
    if (!s.valid)
        return false;
    struct termios tio {};
    if (::tcgetattr(fd_, &tio) != 0)
        return false;
    // raw bytes in both directions
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL makes opening and reading independent of the carrier line; CREAD turns the receiver
    // on.
    tio.c_cflag |= CREAD | CLOCAL;
    // Any count other than 5, 6 or 7 gives eight data bits, so 9 becomes CS8.
    switch (s.dataBits) {
    case 5:
        tio.c_cflag |= CS5;
        break;
    case 6:
        tio.c_cflag |= CS6;
        break;
    case 7:
        tio.c_cflag |= CS7;
        break;
    default:
        tio.c_cflag |= CS8;
        break;
    }
    if (s.parityEnable)
        tio.c_cflag |= PARENB;
    if (s.parityOdd)
        tio.c_cflag |= PARODD;
    // On Linux, CMSPAR with PARODD gives mark parity, and CMSPAR alone gives space parity.
    if (s.parityStick)
        tio.c_cflag |= CMSPAR;
    if (s.inputParityCheck)
        tio.c_iflag |= INPCK;
    if (s.twoStopBits)
        tio.c_cflag |= CSTOPB;
    if (s.ctsRtsFlow)
        tio.c_cflag |= CRTSCTS;
    if (s.xonOutput)
        tio.c_iflag |= IXON;
    if (s.xonInput)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    // No inter-byte timer: a read completes with as little as one byte.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        return false;
    if (!SetBaudRateAnyRate(fd_, s.baudRate))
        return false;
    // Only a driver that answers TIOCGRS485 is switched: RTS high while sending, low afterwards.
    if (s.rs485) {
        struct serial_rs485 rs {};
        if (::ioctl(fd_, TIOCGRS485, &rs) == 0) {
            rs.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
            rs.flags &= ~SER_RS485_RTS_AFTER_SEND;
            ::ioctl(fd_, TIOCSRS485, &rs);  // a driver without RS-485 keeps its mode
        }
    }
    // DTR and RTS are only raised here, never lowered; with neither asked, no ioctl is made.
    int lines = 0;
    if (s.dtrOn)
        lines |= TIOCM_DTR;
    if (s.rtsOn)
        lines |= TIOCM_RTS;
    if (lines != 0)
        ::ioctl(fd_, TIOCMBIS, &lines);
    return true;
}

// Decides once, at the start, whether counters are watched. If so, each round polls for input for
// at most kLineEventCheckMs, then compares the counters with eventBase_ and moves the baseline on.
// With timeoutMs 50 the slices are 20, 20 and 10 ms, then TimedOut. Otherwise a single poll takes
// the whole timeoutMs; -1 blocks until input, a wake or a loss.
WaitOutcome PosixPort::WaitLineEvent(uint32_t mask, WakeEvent& wake, int timeoutMs, uint32_t& events, int& error)
{
    events = 0;
    bool counted;
    {
        std::lock_guard<std::mutex> guard(countersLock_);
        counted = haveCounters_ && (mask & kCountedEvents) != 0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int slice = timeoutMs;
        if (counted) {
            if (timeoutMs < 0) {
                slice = kLineEventCheckMs;
            } else {
                const auto spent =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
                const long left = static_cast<long>(timeoutMs) - static_cast<long>(spent);
                // What is left of timeoutMs, kept between 0 and kLineEventCheckMs.
                slice = static_cast<int>(left <= 0 ? 0 : (left < kLineEventCheckMs ? left : kLineEventCheckMs));
            }
        }
        switch (PollDevice(fd_, POLLIN, &wake, slice, error)) {
        case PollResult::Ready:
            events |= EV_RXCHAR;
            break;
        case PollResult::Woken:
            return WaitOutcome::Woken;
        case PollResult::Lost:
            return WaitOutcome::Lost;
        case PollResult::Failed:
            return WaitOutcome::Failed;
        case PollResult::TimedOut:
            break;
        }
        if (counted) {
            Counters now;
            // Counters that answered before and fail now mean the device is gone.
            if (!ReadCounters(fd_, now)) {
                error = errno;
                return WaitOutcome::Lost;  // a driver that kept counters no longer answers
            }
            std::lock_guard<std::mutex> guard(countersLock_);
            Counters& last = eventBase_;
            if (now.cts != last.cts)
                events |= EV_CTS;
            if (now.dsr != last.dsr)
                events |= EV_DSR;
            if (now.dcd != last.dcd)
                events |= EV_RLSD;
            if (now.rng != last.rng)
                events |= EV_RING;
            if (now.brk != last.brk)
                events |= EV_BREAK;
            if (now.frame != last.frame || now.overrun != last.overrun || now.parity != last.parity
                || now.bufOverrun != last.bufOverrun)
                events |= EV_ERR;
            last = now;
        }
        // EV_RXCHAR is kept even when mask lacks it. The baseline has already moved, so a change
        // outside the mask is consumed unreported.
        events &= mask | EV_RXCHAR;
        if (events != 0)
            return WaitOutcome::Events;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return WaitOutcome::TimedOut;
    }
}

// The error flags come first, moving statusBase_ on; then the output and input queue lengths,
// where a negative count reads as 0.
bool PosixPort::QueryStatus(PortStatus& status, int& error)
{
    status = PortStatus{};
    if (!QueryErrors(status.errorFlags, error))
        return false;
    int n = 0;
    if (::ioctl(fd_, TIOCOUTQ, &n) != 0) {
        error = errno;
        return false;
    }
    status.outQueue = static_cast<uint32_t>(n > 0 ? n : 0);
    n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) {
        error = errno;
        return false;
    }
    status.inQueue = static_cast<uint32_t>(n > 0 ? n : 0);
    return true;
}

// Compares against statusBase_, not eventBase_, so line-event waits do not consume these flags.
// bufOverrun (the input buffer overflowing) becomes CE_RXOVER and overrun (the hardware) becomes
// CE_OVERRUN. A driver without counters reports no flags and succeeds.
bool PosixPort::QueryErrors(uint32_t& errorFlags, int& error)
{
    errorFlags = 0;
    {
        std::lock_guard<std::mutex> guard(countersLock_);
        if (haveCounters_) {
            Counters c;
            if (!ReadCounters(fd_, c)) {
                error = errno;
                return false;
            }
            if (c.bufOverrun != statusBase_.bufOverrun)
                errorFlags |= CE_RXOVER;
            if (c.overrun != statusBase_.overrun)
                errorFlags |= CE_OVERRUN;
            if (c.parity != statusBase_.parity)
                errorFlags |= CE_RXPARITY;
            if (c.frame != statusBase_.frame)
                errorFlags |= CE_FRAME;
            if (c.brk != statusBase_.brk)
                errorFlags |= CE_BREAK;
            statusBase_ = c;
        }
    }
    return true;
}

ReadResult PosixPort::Read(void* buffer, size_t size)
{
    // A port from OpenPort is non-blocking, so an empty queue returns at once instead of waiting.
    return ReadRetrying([&] { return ::read(fd_, buffer, size); }, EIO);
}

// Hands the whole frame to the tty in one write; EIO (hung up or removed) is Lost and any other
// error is Failed. Each wait for room gets the full timeoutMs again, and a ready fd is tried again
// with the same data.
WriteOutcome PosixPort::Write(const void* data, size_t size, size_t& written, WakeEvent* wake, int timeoutMs, int& error)
{
    written = 0;
    for (;;) {
        const ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            written = static_cast<size_t>(n);
            return WriteOutcome::Done;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
            return errno == EIO ? WriteOutcome::Lost : WriteOutcome::Failed;
        }
        if (timeoutMs == 0)
            return WriteOutcome::TimedOut;
        switch (PollDevice(fd_, POLLOUT, wake, timeoutMs, error)) {
        case PollResult::Ready:
            continue;
        case PollResult::Woken:
            return WriteOutcome::Woken;
        case PollResult::TimedOut:
            return WriteOutcome::TimedOut;
        case PollResult::Lost:
            return WriteOutcome::Lost;
        case PollResult::Failed:
            return WriteOutcome::Failed;
        }
    }
}

// DTR and RTS use bit masks with TIOCMBIS and TIOCMBIC; break uses TIOCSBRK and TIOCCBRK;
// ResumeOutput and HoldOutput act as a received XON or XOFF through tcflow.
bool PosixPort::Escape(EscapeFunction function)
{
    int bit = 0;
    switch (function) {
    case EscapeFunction::SetDTR:
        bit = TIOCM_DTR;
        return ::ioctl(fd_, TIOCMBIS, &bit) == 0;
    case EscapeFunction::ClearDTR:
        bit = TIOCM_DTR;
        return ::ioctl(fd_, TIOCMBIC, &bit) == 0;
    case EscapeFunction::SetRTS:
        bit = TIOCM_RTS;
        return ::ioctl(fd_, TIOCMBIS, &bit) == 0;
    case EscapeFunction::ClearRTS:
        bit = TIOCM_RTS;
        return ::ioctl(fd_, TIOCMBIC, &bit) == 0;
    case EscapeFunction::SetBreak:
        return ::ioctl(fd_, TIOCSBRK) == 0;
    case EscapeFunction::ClearBreak:
        return ::ioctl(fd_, TIOCCBRK) == 0;
    case EscapeFunction::ResumeOutput:
        return ::tcflow(fd_, TCOON) == 0;
    case EscapeFunction::HoldOutput:
        return ::tcflow(fd_, TCOOFF) == 0;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// TIOCM_CD is the carrier line, reported as RLSD. On failure lines keeps its old value.
bool PosixPort::GetModemLines(uint32_t& lines)
{
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0)
        return false;
    lines = 0;
    if (bits & TIOCM_CTS)
        lines |= kLineCTS;
    if (bits & TIOCM_DSR)
        lines |= kLineDSR;
    if (bits & TIOCM_RNG)
        lines |= kLineRing;
    if (bits & TIOCM_CD)
        lines |= kLineRLSD;
    return true;
}

bool PosixPort::RequestLowLatency()
{
    std::lock_guard<std::mutex> guard(latencyLock_);
    struct serial_struct ss {};
    if (::ioctl(fd_, TIOCGSERIAL, &ss) != 0)
        return false;  // not a serial-core driver (a pty)
    // Nothing is marked as changed, so RestoreLatency leaves a flag that was already on, and a
    // second request keeps the flags the first one saved.
    if (ss.flags & ASYNC_LOW_LATENCY)
        return true;  // already so: nothing to put back
    const int before = ss.flags;
    ss.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd_, TIOCSSERIAL, &ss) != 0)
        return false;
    // Recorded only after the driver accepted the change.
    savedSerialFlags_ = before;
    latencyChanged_ = true;
    return true;
}

void PosixPort::RestoreLatency()
{
    std::lock_guard<std::mutex> guard(latencyLock_);
    if (!latencyChanged_)
        return;
    // Cleared before the ioctls, so a second call does nothing even when this one fails.
    latencyChanged_ = false;
    struct serial_struct ss {};
    if (::ioctl(fd_, TIOCGSERIAL, &ss) != 0)
        return;  // the line is gone: nothing to put back
    // Only the low-latency bit goes back to its old value; other flags keep what the driver holds
    // now.
    ss.flags = (ss.flags & ~ASYNC_LOW_LATENCY) | (savedSerialFlags_ & ASYNC_LOW_LATENCY);
    (void)::ioctl(fd_, TIOCSSERIAL, &ss);
}

}  // namespace

// The steps run in order: lock file, open, a terminal check, flock, then TIOCEXCL, which makes the
// kernel refuse any further open. Any failure after open closes the fd.
PortPtr OpenPort(const std::string& path, const OpenOptions& options, OpenReport& report)
{
    int& error = report.error;
    if (path.empty()) {
        error = ENOENT;
        return nullptr;
    }
    // Other serial programs do not look at our exclusive claim but at the port's lock file.
    PortLockResult lock = AcquirePortLock(path, options.lockFolder);
    switch (lock.outcome) {
    case PortLockResult::Outcome::Held:
        error = EBUSY;
        report.holder = lock.holder.Describe();
        return nullptr;
    case PortLockResult::Outcome::Unwritable:
        report.note = lock.note;
        break;
    case PortLockResult::Outcome::Taken:
    case PortLockResult::Outcome::Ours:
        break;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct termios tio {};
    if (::tcgetattr(fd, &tio) != 0) {  // not a terminal
        error = errno;
        ::close(fd);
        return nullptr;
    }
    // A flock held by another opening is reported as EBUSY, the code a held lock file gives.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return nullptr;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        error = errno;
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return nullptr;
    }
    // Clears any code a reused report carried.
    error = 0;
    return std::make_shared<PosixPort>(fd, std::move(lock.lock));
}

// An adopted handle gets no lock file; the constructor still probes its counters, and the
// destructor releases the exclusive claims and closes it.
PortPtr AdoptPort(TnrHandle handle)
{
    if (handle == kInvalidHandle)
        return nullptr;
    return std::make_shared<PosixPort>(static_cast<int>(handle));
}

// Network codes are tried first, then Bluetooth ones; the first that knows the code gives the
// text, and strerror_r only takes the rest.
std::string ErrorText(int error)
{
    if (const char* net = NetErrorText(error))
        return net;
    if (std::string bluetooth = BluetoothErrorText(error); !bluetooth.empty())
        return bluetooth;
    char buf[256];
    // the GNU variant returns the text, which may or may not live in buf
    return std::string(::strerror_r(error, buf, sizeof buf));
}

uint32_t TickMs()
{
    using namespace std::chrono;
    // Truncated to 32 bits, so it wraps after about 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace nrplatform
