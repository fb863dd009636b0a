// A network bridge's TCP connection as a port, on Windows: Winsock's getaddrinfo, a non-blocking
// connect, recv and send. The wait watches the socket's event and looks at the wake event every
// few milliseconds (the wake event's handle belongs to the serial platform file).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "serial/bridge_input_limit.h"
#include "serial/net_lookup_wait.h"
#include "serial/net_port.h"

// After the component's headers: the system's headers define the event and error names as macros.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

namespace nrplatform {

namespace {

using Clock = NetClock;
constexpr int kWakeCheckMs = 10;

bool WinsockReady()
{
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// The texts a user reads are the same on both systems.
int OurCode(int wsaError)
{
    if (wsaError == WSAECONNREFUSED)
        return kErrNetRefused;
    if (wsaError == WSAEHOSTUNREACH || wsaError == WSAENETUNREACH)
        return kErrNetNoRoute;
    if (wsaError == WSAETIMEDOUT)
        return kErrNetTimedOut;
    return wsaError;
}

bool Woken(WakeEvent* wake) { return wake && WaitWakeEvents(*wake, *wake, 0) == 1; }

struct FreeAddrInfo {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using Lookup = DetachedLookup<addrinfo, FreeAddrInfo>;

int LookUp(const std::string& host, uint16_t port, Clock::time_point deadline, const KeepWaiting& keepWaiting,
           std::shared_ptr<Lookup>& out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::string service = std::to_string(port);
    out = std::make_shared<Lookup>();
    hints.ai_flags = AI_NUMERICHOST;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &out->result) == 0)
        return 0;
    out->result = nullptr;
    hints.ai_flags = 0;
    return WaitForLookup(
        out,
        [host, service, hints] {
            addrinfo* result = nullptr;
            const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
            return std::pair{status, result};
        },
        deadline, keepWaiting);
}

void SetSocketOptions(SOCKET s)
{
    const BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // Probed after 5 s idle, every second; Windows gives up after 10 probes: 15 s.
    tcp_keepalive alive{1, 5000, 1000};
    DWORD returned = 0;
    WSAIoctl(s, SIO_KEEPALIVE_VALS, &alive, sizeof alive, nullptr, 0, &returned, nullptr, nullptr);
    // Data left unacknowledged for 12 s ends the connection (TCP_MAXRT, in seconds; refused by
    // older systems, which keep their own).
    const DWORD maxRetransmitSeconds = 12;
    setsockopt(s, IPPROTO_TCP, 5 /* TCP_MAXRT */, reinterpret_cast<const char*>(&maxRetransmitSeconds),
               sizeof maxRetransmitSeconds);
}

// Waits until s is ready for what (0 read, 1 write), the deadline passes (0), or fails (-1).
int Select(SOCKET s, int what, int timeoutMs)
{
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int rc = what == 0 ? select(0, &ready, nullptr, &failed, &tv) : select(0, nullptr, &ready, &failed, &tv);
    if (rc <= 0)
        return rc;
    return FD_ISSET(s, &failed) && !FD_ISSET(s, &ready) ? -1 : 1;
}

// The connections under way to a name's addresses; the first to connect wins.
class AddressRace {
public:
    ~AddressRace()
    {
        for (const SOCKET s : live_)
            closesocket(s);
    }

    // Tries the addresses in their order, staggered; the connected socket, or INVALID_SOCKET with
    // error set.
    SOCKET Run(const std::vector<const addrinfo*>& order, Clock::time_point deadline, const KeepWaiting& keepWaiting, int& error)
    {
        error = kErrNetRefused;
        size_t next = 0;
        Clock::time_point nextAt = Clock::now();
        for (;;) {
            while (next < order.size() && (live_.empty() || Clock::now() >= nextAt)) {
                const SOCKET s = Start(*order[next++], error);
                nextAt = Clock::now() + std::chrono::milliseconds(kNetNextAddressAfterMs);
                if (s != INVALID_SOCKET && connectedAtOnce_)
                    return Won(s);
            }
            if (live_.empty())
                return INVALID_SOCKET;  // every address failed: the last one's reason
            const int left = RemainingMs(deadline);
            if (left == 0) {
                error = kErrNetTimedOut;
                return INVALID_SOCKET;
            }
            int wait = std::min(left, kNetWaitSliceMs);
            if (next < order.size())
                wait = std::min(wait, RemainingMs(nextAt));
            fd_set ready, failed;
            FD_ZERO(&ready);
            FD_ZERO(&failed);
            for (const SOCKET s : live_) {
                FD_SET(s, &ready);
                FD_SET(s, &failed);
            }
            timeval tv{wait / 1000, (wait % 1000) * 1000};
            if (select(0, nullptr, &ready, &failed, &tv) > 0) {
                const std::vector<SOCKET> attempts = live_;
                for (const SOCKET s : attempts) {
                    if (FD_ISSET(s, &ready))
                        return Won(s);
                    if (FD_ISSET(s, &failed)) {
                        int soError = 0;
                        int len = sizeof soError;
                        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
                        error = OurCode(soError ? soError : WSAECONNREFUSED);
                        Drop(s);
                        nextAt = Clock::now();  // a failed attempt lets the next one start at once
                    }
                }
            }
            if (keepWaiting && !keepWaiting()) {
                error = kErrCancelled;
                return INVALID_SOCKET;
            }
        }
    }

private:
    SOCKET Start(const addrinfo& ai, int& error)
    {
        connectedAtOnce_ = false;
        SOCKET s = socket(ai.ai_family, ai.ai_socktype, ai.ai_protocol);
        if (s == INVALID_SOCKET) {
            error = OurCode(WSAGetLastError());
            return INVALID_SOCKET;
        }
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        SetSocketOptions(s);
        if (connect(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) == 0) {
            connectedAtOnce_ = true;
        } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
            error = OurCode(WSAGetLastError());
            closesocket(s);
            return INVALID_SOCKET;
        }
        live_.push_back(s);
        return s;
    }
    void Drop(SOCKET s)
    {
        live_.erase(std::remove(live_.begin(), live_.end(), s), live_.end());
        closesocket(s);
    }
    SOCKET Won(SOCKET s)
    {
        live_.erase(std::remove(live_.begin(), live_.end(), s), live_.end());
        return s;  // the others close with the race
    }

    std::vector<SOCKET> live_;
    bool connectedAtOnce_ = false;
};

class TcpPort final : public Port {
public:
    explicit TcpPort(SOCKET s) : socket_(s) {}
    ~TcpPort() override { closesocket(socket_); }

    bool ApplyLineSettings(const TDCB&, const TnrLineSettings&) override { return true; }  // the bridge's own
    WaitOutcome WaitLineEvent(uint32_t, WakeEvent& wake, int timeoutMs, uint32_t& events, int& error) override
    {
        events = 0;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            if (Woken(&wake))
                return WaitOutcome::Woken;
            int slice = kWakeCheckMs;
            if (timeoutMs >= 0)
                slice = std::min(slice, RemainingMs(deadline));
            const int rc = Select(socket_, 0, slice);
            if (rc != 0) {  // input, or the end of the stream, which the read then meets
                events = EV_RXCHAR;
                return WaitOutcome::Events;
            }
            if (timeoutMs >= 0 && RemainingMs(deadline) == 0)
                return WaitOutcome::TimedOut;
            (void)error;
        }
    }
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
        if (!Count(0)) {  // a purge found the flood
            r.lost = true;
            r.error = kErrBridgeFlood;
            return r;
        }
        const int n = recv(socket_, static_cast<char*>(buffer), static_cast<int>(size), 0);
        if (n > 0) {
            r.count = n;
            if (!Count(static_cast<size_t>(n))) {
                r = ReadResult{};
                r.lost = true;
                r.error = kErrBridgeFlood;
            }
        } else if (n == 0) {
            r.lost = true;  // the bridge closed the connection
            r.error = kErrNetClosed;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            r.wouldBlock = true;
        } else {
            r.lost = true;
            r.error = OurCode(WSAGetLastError());
        }
        return r;
    }
    WriteOutcome Write(const void* data, size_t size, size_t& written, WakeEvent* wake, int timeoutMs, int& error) override
    {
        written = 0;
        // One deadline for the whole call; a bridge with no room for kBridgeSendWaitMs has
        // stopped reading, and that ends the link whatever longer wait the caller would allow.
        const bool stallEnds = timeoutMs < 0 || timeoutMs > kBridgeSendWaitMs;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(stallEnds ? kBridgeSendWaitMs : timeoutMs);
        for (;;) {
            const int n = send(socket_, static_cast<const char*>(data), static_cast<int>(size), 0);
            if (n > 0) {
                written = static_cast<size_t>(n);
                return WriteOutcome::Done;
            }
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                error = OurCode(WSAGetLastError());
                return WriteOutcome::Lost;
            }
            if (timeoutMs == 0)
                return WriteOutcome::TimedOut;
            if (Woken(wake))
                return WriteOutcome::Woken;
            if (RemainingMs(deadline) == 0) {
                if (!stallEnds)
                    return WriteOutcome::TimedOut;
                error = kErrBridgeStalled;
                return WriteOutcome::Lost;
            }
            Select(socket_, 1, std::min(kWakeCheckMs, RemainingMs(deadline)));
        }
    }
    bool WritesAtOnce() const override { return true; }
    bool Purge(bool input, bool) override
    {
        // What the socket holds, but no more than a burst: a flood is found by the next read.
        char discard[4096];
        for (size_t taken = 0; input && taken < kBridgeBurstBytes;) {
            const int n = recv(socket_, discard, sizeof discard, 0);
            if (n <= 0 || !Count(static_cast<size_t>(n)))
                break;
            taken += static_cast<size_t>(n);
        }
        return true;
    }
    bool Drain() override { return true; }
    bool Escape(EscapeFunction) override { return false; }
    bool GetModemLines(uint32_t&) override { return false; }
    bool RequestLowLatency() override { return false; }
    void RestoreLatency() override {}
    TnrHandle NativeHandle() const override { return static_cast<TnrHandle>(socket_); }

private:
    // Counts bytes taken from the socket; false once the bridge has sent more than it may.
    bool Count(size_t n)
    {
        std::lock_guard<std::mutex> guard(limitLock_);
        return limit_.Take(n);
    }

    const SOCKET socket_;
    std::mutex limitLock_;  // a leaf: the reader and a purge may count at the same time
    BridgeInputLimit limit_;
};

}  // namespace

PortPtr ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, const KeepWaiting& keepWaiting, int& error)
{
    if (!WinsockReady()) {
        error = kErrIO;
        return nullptr;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::shared_ptr<Lookup> lookup;
    error = LookUp(host, port, deadline, keepWaiting, lookup);
    if (error != 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(lookup->lock);
    AddressRace race;
    const SOCKET s = race.Run(TakingTurns(lookup->result), deadline, keepWaiting, error);
    if (s == INVALID_SOCKET)
        return nullptr;
    error = 0;
    return std::make_shared<TcpPort>(s);
}

PortPtr ConnectTcpEndpoints(const std::vector<NetEndpoint>& endpoints, int timeoutMs, const KeepWaiting& keepWaiting, int& error)
{
    if (!WinsockReady()) {
        error = kErrIO;
        return nullptr;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::shared_ptr<Lookup>> lookups;
    std::vector<const addrinfo*> order;
    for (const NetEndpoint& e : endpoints) {
        auto lookup = std::make_shared<Lookup>();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICHOST;
        if (getaddrinfo(e.host.c_str(), std::to_string(e.port).c_str(), &hints, &lookup->result) != 0) {
            lookup->result = nullptr;
            continue;
        }
        order.push_back(lookup->result);
        lookups.push_back(std::move(lookup));
    }
    if (order.empty()) {
        error = kErrNameNotFound;
        return nullptr;
    }
    AddressRace race;
    const SOCKET s = race.Run(order, deadline, keepWaiting, error);
    if (s == INVALID_SOCKET)
        return nullptr;
    error = 0;
    return std::make_shared<TcpPort>(s);
}

}  // namespace nrplatform
