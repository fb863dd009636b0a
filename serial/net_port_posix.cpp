// A network bridge's TCP connection as a port, on POSIX: getaddrinfo, a non-blocking connect,
// poll on the socket and the wake event, recv and send.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "serial/bridge_input_limit.h"
#include "serial/net_lookup_wait.h"
#include "serial/net_port.h"
#include "serial/posix_read.h"
#include "serial/socket_port_posix.h"
#include "serial/wake_event_posix.h"

namespace nrplatform {

namespace {

using Clock = NetClock;

// A name lookup that may outlive the attempt that started it: the attempt may be abandoned, and
// the thread then ends on its own and frees what it looked up.
struct FreeAddrInfo {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using Lookup = DetachedLookup<addrinfo, FreeAddrInfo>;

// Looks the host up; a numeric address needs no thread. 0, kErrNameNotFound, kErrNetTimedOut or
// kErrCancelled.
int LookUp(const std::string& host, uint16_t port, Clock::time_point deadline, const KeepWaiting& keepWaiting,
           std::shared_ptr<Lookup>& out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::string service = std::to_string(port);
    out = std::make_shared<Lookup>();
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &out->result) == 0)
        return 0;
    out->result = nullptr;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    return WaitForLookup(
        out,
        [host, service, hints] {
            addrinfo* result = nullptr;
            const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
            return std::pair{status, result};
        },
        deadline, keepWaiting);
}

void SetSocketOptions(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // An idle link is probed after 5 s, every 2 s, and given up after 4 unanswered probes: 13 s.
    // Data left unacknowledged for 12 s ends the connection too.
    const int idle = 5, interval = 2, count = 4;
    const unsigned userTimeout = 12000;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

// The connections under way to a name's addresses; the first to connect wins.
class AddressRace {
public:
    ~AddressRace()
    {
        for (const int fd : live_)
            ::close(fd);
    }

    // Tries the addresses in their order, staggered; the connected socket, or -1 with error set.
    int Run(const std::vector<const addrinfo*>& order, Clock::time_point deadline, const KeepWaiting& keepWaiting, int& error)
    {
        error = ECONNREFUSED;
        size_t next = 0;
        Clock::time_point nextAt = Clock::now();
        for (;;) {
            // the next address when its turn comes, or at once when nothing is under way
            while (next < order.size() && (live_.empty() || Clock::now() >= nextAt)) {
                const int fd = Start(*order[next++], error);
                nextAt = Clock::now() + std::chrono::milliseconds(kNetNextAddressAfterMs);
                if (fd < 0)
                    continue;
                const Attempt a = Check(fd, error);
                if (a == Attempt::Connected)
                    return Won(fd);
                if (a == Attempt::Failed) {
                    Drop(fd);
                    nextAt = Clock::now();
                }
            }
            if (live_.empty())
                return -1;  // every address failed: the last one's reason
            const int left = RemainingMs(deadline);
            if (left == 0) {
                error = kErrNetTimedOut;
                return -1;
            }
            int wait = left < kNetWaitSliceMs ? left : kNetWaitSliceMs;
            if (next < order.size()) {
                const int turn = RemainingMs(nextAt);
                wait = turn < wait ? turn : wait;
            }
            std::vector<pollfd> fds;
            for (const int fd : live_)
                fds.push_back(pollfd{fd, POLLOUT, 0});
            const int rc = ::poll(fds.data(), fds.size(), wait);
            if (rc < 0 && errno != EINTR) {
                error = errno;
                return -1;
            }
            for (const pollfd& p : fds) {
                if (p.revents == 0)
                    continue;
                const Attempt a = Check(p.fd, error);
                if (a == Attempt::Connected)
                    return Won(p.fd);
                if (a == Attempt::Failed) {
                    Drop(p.fd);
                    nextAt = Clock::now();  // a failed attempt lets the next one start at once
                }
            }
            if (keepWaiting && !keepWaiting()) {
                error = kErrCancelled;
                return -1;
            }
        }
    }

private:
    // A non-blocking connection attempt: the socket (under way or connected), or -1 with error.
    int Start(const addrinfo& ai, int& error)
    {
        const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
        if (fd < 0) {
            error = errno;
            return -1;
        }
        SetSocketOptions(fd);
        if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0 && errno != EINPROGRESS) {
            error = errno;
            ::close(fd);
            return -1;
        }
        live_.push_back(fd);
        return fd;
    }
    enum class Attempt { UnderWay, Connected, Failed };
    // Where the attempt on fd stands; error set when it failed. (The socket's error is read, and
    // so cleared, once: a failed attempt must be dropped at once.)
    static Attempt Check(int fd, int& error)
    {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0)
            return Attempt::UnderWay;
        const int soError = SocketError(fd);
        if (soError == 0)
            return Attempt::Connected;
        error = soError;
        return Attempt::Failed;
    }
    void Drop(int fd)
    {
        for (size_t i = 0; i < live_.size(); ++i)
            if (live_[i] == fd) {
                ::close(fd);
                live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }
    int Won(int fd)
    {
        for (size_t i = 0; i < live_.size(); ++i)
            if (live_[i] == fd)
                live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
        return fd;  // the others close with the race
    }

    std::vector<int> live_;
};

class TcpPort final : public Port {
public:
    explicit TcpPort(int fd) : fd_(fd) {}
    ~TcpPort() override { ::close(fd_); }

    bool ApplyLineSettings(const TDCB&, const TnrLineSettings&) override { return true; }  // the bridge's own
    WaitOutcome WaitLineEvent(uint32_t, WakeEvent& wake, int timeoutMs, uint32_t& events, int& error) override
    {
        return WaitSocketEvent(fd_, wake, timeoutMs, events, error);
    }
    bool QueryStatus(PortStatus& status, int& error) override { return QuerySocketQueues(fd_, status, error); }
    ReadResult Read(void* buffer, size_t size) override;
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
    std::mutex limitLock_;  // a leaf: the reader and a purge may count at the same time
    BridgeInputLimit limit_;
    // Counts bytes taken from the socket; false once the bridge has sent more than it may.
    bool Count(size_t n)
    {
        std::lock_guard<std::mutex> guard(limitLock_);
        return limit_.Take(n);
    }
};

ReadResult TcpPort::Read(void* buffer, size_t size)
{
    if (!Count(0))
        return ReadResult{0, false, true, kErrBridgeFlood};  // a purge found the flood
    ReadResult r = ReadRetrying([&] { return ::recv(fd_, buffer, size, MSG_DONTWAIT); }, ECONNRESET);
    if (r.count > 0 && !Count(static_cast<size_t>(r.count)))
        r = ReadResult{0, false, true, kErrBridgeFlood};
    return r;
}

WriteOutcome TcpPort::Write(const void* data, size_t size, size_t& written, WakeEvent* wake, int timeoutMs, int& error)
{
    written = 0;
    // One deadline for the whole call. A bridge that has no room for as long as kBridgeSendWaitMs
    // has stopped reading: that ends the link, whatever longer wait the caller would allow.
    const bool stallEnds = timeoutMs < 0 || timeoutMs > kBridgeSendWaitMs;
    const NetClock::time_point deadline = NetClock::now() + std::chrono::milliseconds(stallEnds ? kBridgeSendWaitMs : timeoutMs);
    for (;;) {
        const ssize_t n = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            written = static_cast<size_t>(n);
            return WriteOutcome::Done;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
            return WriteOutcome::Lost;  // reset, broken pipe, timed out: the connection is gone
        }
        if (timeoutMs == 0)
            return WriteOutcome::TimedOut;
        const int left = RemainingMs(deadline);
        PollResult polled = PollResult::TimedOut;
        if (left > 0)
            polled = PollDevice(fd_, POLLOUT, wake, left, error);
        switch (polled) {
        case PollResult::Ready:
            continue;
        case PollResult::Woken:
            return WriteOutcome::Woken;
        case PollResult::TimedOut:
            if (!stallEnds)
                return WriteOutcome::TimedOut;
            error = kErrBridgeStalled;
            return WriteOutcome::Lost;
        case PollResult::Lost:
            error = ECONNRESET;  // a hang-up or error on the socket: the connection is gone
            return WriteOutcome::Lost;
        case PollResult::Failed:
            return WriteOutcome::Failed;
        }
    }
}

bool TcpPort::Purge(bool input, bool)
{
    if (!input)
        return true;
    // What the socket holds, but no more than a burst: a bridge that floods is not drained here
    // (under the reader's lock) but found out by the next read.
    char discard[4096];
    for (size_t taken = 0; taken < kBridgeBurstBytes;) {
        const ssize_t n = ::recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
        if (n <= 0)
            return true;  // empty, or the end of the stream, which the next read finds again
        taken += static_cast<size_t>(n);
        if (!Count(static_cast<size_t>(n)))
            return true;
    }
    return true;
}

}  // namespace

PortPtr ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, const KeepWaiting& keepWaiting, int& error)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::shared_ptr<Lookup> lookup;
    error = LookUp(host, port, deadline, keepWaiting, lookup);
    if (error != 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(lookup->lock);
    AddressRace race;
    const int fd = race.Run(TakingTurns(lookup->result), deadline, keepWaiting, error);
    if (fd < 0)
        return nullptr;
    error = 0;
    return std::make_shared<TcpPort>(fd);
}

PortPtr ConnectTcpEndpoints(const std::vector<NetEndpoint>& endpoints, int timeoutMs, const KeepWaiting& keepWaiting, int& error)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::shared_ptr<Lookup>> lookups;
    std::vector<const addrinfo*> order;
    for (const NetEndpoint& e : endpoints) {
        auto lookup = std::make_shared<Lookup>();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        if (::getaddrinfo(e.host.c_str(), std::to_string(e.port).c_str(), &hints, &lookup->result) != 0) {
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
    const int fd = race.Run(order, deadline, keepWaiting, error);
    if (fd < 0)
        return nullptr;
    error = 0;
    return std::make_shared<TcpPort>(fd);
}

}  // namespace nrplatform
