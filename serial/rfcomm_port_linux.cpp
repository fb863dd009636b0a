// An RFCOMM socket as a port, on Linux: the C library's socket calls with the few Bluetooth
// definitions written out here (no Bluetooth development headers or library are needed).
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "serial/bluetooth_errors.h"
#include "serial/net_lookup_wait.h"
#include "serial/posix_read.h"
#include "serial/socket_port_posix.h"
#include "serial/rfcomm_port.h"
#include "serial/wake_event_posix.h"

namespace nrplatform {

namespace {

using Clock = NetClock;

// The kernel's Bluetooth socket family and its RFCOMM protocol.
constexpr int kAfBluetooth = 31;
constexpr int kBtProtoRfcomm = 3;

// The kernel's RFCOMM socket address: the family, the device's address with its bytes in the
// reverse of the written order, the channel; ten bytes with the padding.
struct SockaddrRc {
    sa_family_t family;
    uint8_t address[6];
    uint8_t channel;
};
static_assert(sizeof(SockaddrRc) == 10, "the kernel's RFCOMM address is 10 bytes");

int Reported(int systemError, uint8_t channel)
{
    const std::optional<BluetoothFailure> failure = BluetoothFailureOf(systemError);
    return failure ? BluetoothErrorCode(*failure, channel) : systemError;
}

class RfcommPort final : public Port {
public:
    explicit RfcommPort(int fd) : fd_(fd) {}
    ~RfcommPort() override { ::close(fd_); }

    bool ApplyLineSettings(const TDCB&, const TnrLineSettings&) override { return true; }  // the module's own
    WaitOutcome WaitLineEvent(uint32_t, WakeEvent& wake, int timeoutMs, uint32_t& events, int& error) override
    {
        return WaitSocketEvent(fd_, wake, timeoutMs, events, error);
    }
    bool QueryStatus(PortStatus& status, int& error) override { return QuerySocketQueues(fd_, status, error); }
    ReadResult Read(void* buffer, size_t size) override
    {
        // The far end's close is a reset, the adapter's loss an abort: both end the line like the
        // end of file that never comes.
        return ReadRetrying([&] { return ::recv(fd_, buffer, size, MSG_DONTWAIT); }, ECONNRESET);
    }
    WriteOutcome Write(const void* data, size_t size, size_t& written, WakeEvent* wake, int timeoutMs, int& error) override;
    bool WritesAtOnce() const override { return true; }
    bool Purge(bool input, bool) override;
    bool Drain() override { return true; }
    bool Escape(EscapeFunction) override { return false; }
    bool GetModemLines(uint32_t&) override { return false; }
    bool RequestLowLatency() override { return false; }
    void RestoreLatency() override {}
    TnrHandle NativeHandle() const override { return static_cast<TnrHandle>(fd_); }

private:
    const int fd_;
};

WriteOutcome RfcommPort::Write(const void* data, size_t size, size_t& written, WakeEvent* wake, int timeoutMs, int& error)
{
    written = 0;
    const size_t chunk = std::min(size, kRfcommWriteChunk);
    for (;;) {
        const ssize_t n = ::send(fd_, data, chunk, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            written = static_cast<size_t>(n);  // the writer hands the rest over again
            return WriteOutcome::Done;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
            return WriteOutcome::Lost;  // reset, aborted, not connected: the link is gone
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
        case PollResult::Lost: {
            const int soError = SocketError(fd_);
            error = soError ? soError : ECONNRESET;
            return WriteOutcome::Lost;
        }
        case PollResult::Failed:
            return WriteOutcome::Failed;
        }
    }
}

bool RfcommPort::Purge(bool input, bool)
{
    if (!input)
        return true;
    char discard[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
        if (n <= 0)
            return true;  // empty, or the hang-up, which the next read finds again
    }
}

}  // namespace

PortPtr ConnectRfcomm(const BluetoothAddress& device, uint8_t channel, int timeoutMs, const KeepWaiting& keepWaiting, int& error)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = ::socket(kAfBluetooth, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, kBtProtoRfcomm);
    if (fd < 0) {
        error = Reported(errno, channel);
        return nullptr;
    }
    SockaddrRc address{};
    address.family = kAfBluetooth;
    const std::array<uint8_t, 6> wire = device.WireOrder();
    std::memcpy(address.address, wire.data(), wire.size());
    address.channel = channel;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return std::make_shared<RfcommPort>(fd);
    if (errno != EINPROGRESS && errno != EAGAIN) {
        error = Reported(errno, channel);
        ::close(fd);
        return nullptr;
    }
    for (;;) {
        const int left = RemainingMs(deadline);
        if (left == 0) {
            error = BluetoothErrorCode(BluetoothFailure::TimedOut, channel);
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, std::min(left, kNetWaitSliceMs));
        if (rc < 0 && errno != EINTR) {
            error = errno;
            break;
        }
        if (rc > 0) {
            const int soError = SocketError(fd);
            if (soError == 0)
                return std::make_shared<RfcommPort>(fd);
            error = Reported(soError, channel);
            break;
        }
        if (keepWaiting && !keepWaiting()) {
            error = kErrCancelled;
            break;
        }
    }
    ::close(fd);
    return nullptr;
}

}  // namespace nrplatform
