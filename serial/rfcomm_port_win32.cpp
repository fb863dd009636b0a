// An RFCOMM socket as a port, on Windows: Windows sockets' Bluetooth family (AF_BTH), a
// non-blocking connect, recv and send. A Windows without a Bluetooth stack (Wine) refuses the
// socket itself, which is reported as having no Bluetooth support. The waits look at the wake
// event every few milliseconds, as the network bridge's do.
#include <algorithm>
#include <chrono>
#include <memory>

#include "serial/bluetooth_errors.h"
#include "serial/net_lookup_wait.h"
#include "serial/rfcomm_port.h"

// After the component's headers: the system's headers define the event and error names as macros.
#include <winsock2.h>
#include <windows.h>
#include <ws2bth.h>

namespace nrplatform {

namespace {

using Clock = NetClock;
// How long each wait blocks in select before it looks at the wake event again, so a signal is
// noticed at most about this late.
constexpr int kWakeCheckMs = 10;

// Starts Winsock once, on the first call; the static's initializer runs only once even when
// threads race, and its result, success or failure, is what every later call returns.
bool WinsockReady()
{
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// A Winsock code that BluetoothFailureOf recognizes becomes a code of bluetooth_errors.h for this
// channel; any other passes through unchanged.
int Reported(int wsaError, uint8_t channel)
{
    const std::optional<BluetoothFailure> failure = BluetoothFailureOf(wsaError);
    return failure ? BluetoothErrorCode(*failure, channel) : wsaError;
}

// Only looks: WaitWakeEvents with the same event twice and a zero time-out returns 1 only when it
// is signalled, and nothing resets it. A null wake never counts as woken.
bool Woken(WakeEvent* wake) { return wake && WaitWakeEvents(*wake, *wake, 0) == 1; }

// Waits until s is ready for what (0 read, 1 write), the time passes (0), or fails (-1).
int Select(SOCKET s, int what, int timeoutMs)
{
    // The one socket goes in both sets; Winsock marks a failed non-blocking connect in the except
    // set.
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    // For example 2500 ms becomes 2 s and 500000 µs.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int rc = what == 0 ? select(0, &ready, nullptr, &failed, &tv) : select(0, nullptr, &ready, &failed, &tv);
    if (rc <= 0)
        return rc;
    // Ready wins when both sets are marked; -1 means failure alone, and a select error (-1) passes
    // through above.
    return FD_ISSET(s, &failed) && !FD_ISSET(s, &ready) ? -1 : 1;
}

// Owns the socket and closes it when the last reference goes; ConnectRfcomm has already made it
// non-blocking, which Read, Write and Purge rely on.
class RfcommPort final : public Port {
public:
    explicit RfcommPort(SOCKET s) : socket_(s) {}
    ~RfcommPort() override { closesocket(socket_); }

    bool ApplyLineSettings(const TDCB&, const TnrLineSettings&) override { return true; }  // the module's own
    // mask is ignored: only EV_RXCHAR is ever reported, and error is never set. Each round checks
    // the wake event, then selects for at most kWakeCheckMs; -1 has no deadline. With timeoutMs 25
    // the slices are 10, 10 and 5 ms, then TimedOut; with 0, one select that returns at once.
    WaitOutcome WaitLineEvent(uint32_t, WakeEvent& wake, int timeoutMs, uint32_t& events, int&) override
    {
        events = 0;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            if (Woken(&wake))
                return WaitOutcome::Woken;
            int slice = kWakeCheckMs;
            if (timeoutMs >= 0)
                slice = std::min(slice, RemainingMs(deadline));
            if (Select(socket_, 0, slice) != 0) {  // input, or the hang-up, which the read then meets
                events = EV_RXCHAR;
                return WaitOutcome::Events;
            }
            if (timeoutMs >= 0 && RemainingMs(deadline) == 0)
                return WaitOutcome::TimedOut;
        }
    }
    // Only the input queue is known for a socket; errorFlags and outQueue stay 0.
    bool QueryStatus(PortStatus& status, int& error) override
    {
        status = PortStatus{};
        u_long n = 0;
        if (ioctlsocket(socket_, FIONREAD, &n) != 0) {
            error = WSAGetLastError();
            return false;
        }
        status.inQueue = static_cast<uint32_t>(n);
        return true;
    }
    ReadResult Read(void* buffer, size_t size) override
    {
        ReadResult r;
        // Keeps the length within an int for recv's count argument.
        const int n = recv(socket_, static_cast<char*>(buffer), static_cast<int>(std::min<size_t>(size, 0x7FFFFFFF)), 0);
        if (n > 0) {
            r.count = n;
        } else if (n == 0) {
            r.lost = true;  // the module closed the link
            r.error = WSAECONNRESET;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            r.wouldBlock = true;
        } else {
            r.lost = true;
            r.error = WSAGetLastError();
        }
        return r;
    }
    // Hands send at most kRfcommWriteChunk bytes and returns Done on the first bytes taken; a
    // 10000-byte call taking 4096 leaves 5904 for the writer's next call. While the socket is full
    // it checks the wake event and the deadline, then selects for kWakeCheckMs; the select's
    // result is not used, so a failure shows at the next send. -1 waits until room or a wake.
    WriteOutcome Write(const void* data, size_t size, size_t& written, WakeEvent* wake, int timeoutMs, int& error) override
    {
        written = 0;
        const int chunk = static_cast<int>(std::min(size, kRfcommWriteChunk));
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            const int n = send(socket_, static_cast<const char*>(data), chunk, 0);
            if (n > 0) {
                written = static_cast<size_t>(n);  // the writer hands the rest over again
                return WriteOutcome::Done;
            }
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                error = WSAGetLastError();
                return WriteOutcome::Lost;
            }
            if (timeoutMs == 0)
                return WriteOutcome::TimedOut;
            if (Woken(wake))
                return WriteOutcome::Woken;
            if (timeoutMs > 0 && RemainingMs(deadline) == 0)
                return WriteOutcome::TimedOut;
            Select(socket_, 1, kWakeCheckMs);
        }
    }
    bool WritesAtOnce() const override { return true; }
    // output is ignored: a socket holds no send queue to purge. The loop stops when recv returns 0
    // or fails, which an empty socket does with WSAEWOULDBLOCK.
    bool Purge(bool input, bool) override
    {
        char discard[4096];
        while (input && recv(socket_, discard, sizeof discard, 0) > 0) {}
        return true;
    }
    bool Drain() override { return true; }
    bool Escape(EscapeFunction) override { return false; }
    bool GetModemLines(uint32_t&) override { return false; }
    bool RequestLowLatency() override { return false; }
    void RestoreLatency() override {}
    TnrHandle NativeHandle() const override { return static_cast<TnrHandle>(socket_); }

private:
    const SOCKET socket_;
};

}  // namespace

// Every failure returns null with error set and the socket closed.
PortPtr ConnectRfcomm(const BluetoothAddress& device, uint8_t channel, int timeoutMs, const KeepWaiting& keepWaiting, int& error)
{
    if (!WinsockReady()) {
        error = BluetoothErrorCode(BluetoothFailure::NoBluetooth, channel);
        return nullptr;
    }
    // The deadline starts before the socket exists, so setting up counts against timeoutMs.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const SOCKET s = socket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM);
    if (s == INVALID_SOCKET) {
        // Whatever the reason, a system that gives no Bluetooth socket has no Bluetooth to offer.
        const int wsaError = WSAGetLastError();
        error = BluetoothErrorCode(wsaError == WSAEACCES ? BluetoothFailure::NotAllowed : BluetoothFailure::NoBluetooth, channel);
        return nullptr;
    }
    // Must precede connect, so that connect returns WSAEWOULDBLOCK at once instead of waiting.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    SOCKADDR_BTH address{};
    address.addressFamily = AF_BTH;
    // For bytes 01 02 03 04 05 06 the loop builds 0x010203040506.
    for (uint8_t b : device.bytes)  // the first written byte is the most significant
        address.btAddr = (address.btAddr << 8) | b;
    address.port = channel;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return std::make_shared<RfcommPort>(s);
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        error = Reported(WSAGetLastError(), channel);
        closesocket(s);
        return nullptr;
    }
    // Each round waits at most kNetWaitSliceMs, then asks keepWaiting, so a cancel is seen within
    // one slice.
    for (;;) {
        const int left = RemainingMs(deadline);
        if (left == 0) {
            error = BluetoothErrorCode(BluetoothFailure::TimedOut, channel);
            break;
        }
        const int rc = Select(s, 1, std::min(left, kNetWaitSliceMs));
        // Ready or failed: SO_ERROR tells which; a connected socket is writable with no pending
        // error.
        if (rc != 0) {
            int soError = 0;
            int len = sizeof soError;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
            if (rc > 0 && soError == 0)
                return std::make_shared<RfcommPort>(s);
            // A failure without an SO_ERROR code is reported as a refusal.
            error = Reported(soError ? soError : WSAECONNREFUSED, channel);
            break;
        }
        if (keepWaiting && !keepWaiting()) {
            error = kErrCancelled;
            break;
        }
    }
    closesocket(s);
    return nullptr;
}

}  // namespace nrplatform
