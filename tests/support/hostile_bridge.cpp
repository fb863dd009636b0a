#include "tests/support/hostile_bridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "serial/telnet_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

int ConnectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends what the connection takes now; the rest is dropped (a flood does not care).
void SendNow(int fd, const std::vector<uint8_t>& bytes)
{
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

std::vector<uint8_t> Requests(size_t count)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i)
        telnet::AppendNegotiation(out, telnet::kDo, 99);  // an option no one has
    return out;
}

}  // namespace

const char* MisdeedName(Misdeed misdeed)
{
    switch (misdeed) {
    case Misdeed::Silent:
        return "silent";
    case Misdeed::NeverReads:
        return "accepts and never reads";
    case Misdeed::FloodsData:
        return "floods data";
    case Misdeed::FloodsRequests:
        return "floods telnet requests";
    case Misdeed::DripsJunk:
        return "drips junk";
    case Misdeed::OpenSubnegotiation:
        return "opens a subnegotiation and never closes it";
    case Misdeed::StopsReading:
        return "stops reading and asks for answers";
    }
    return "?";
}

HostileBridge::HostileBridge(Misdeed misdeed, bool speaksRfc2217, int upstreamPort)
    : misdeed_(misdeed), rfc2217_(speaksRfc2217), upstreamPort_(upstreamPort)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (misdeed == Misdeed::NeverReads || misdeed == Misdeed::FloodsRequests || misdeed == Misdeed::StopsReading) {
        const int small = 4096;  // taken over by the accepted connection: it fills soon
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    ::listen(listener_, 4);
    // Without an upstream, a raw bridge misbehaves at once; one that speaks RFC 2217 once the
    // line is set. A relay waits to be told; an open subnegotiation comes with the greeting.
    if ((upstreamPort == 0 && !speaksRfc2217 && misdeed != Misdeed::OpenSubnegotiation) || misdeed == Misdeed::NeverReads)
        misbehaving_ = true;
    thread_ = std::thread([this] { Serve(); });
}

HostileBridge::~HostileBridge()
{
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string HostileBridge::Address() const
{
    return std::string(rfc2217_ ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(port_);
}

bool HostileBridge::SendAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && !stop_) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return true;
}

void HostileBridge::PlayTelnet(int client, const uint8_t* data, size_t size)
{
    // The bridge's side of the option: BINARY and the COM-PORT-OPTION are accepted, every request
    // answered with its value.
    std::vector<uint8_t> display;
    std::vector<telnet::Command> commands;
    decoder_.Feed(data, size, display, commands);
    std::vector<uint8_t> reply;
    for (const telnet::Command& c : commands) {
        if (c.verb == telnet::kWill)
            telnet::AppendNegotiation(reply, telnet::kDo, c.option);
        else if (c.verb == telnet::kDo)
            telnet::AppendNegotiation(reply, c.option == telnet::kOptionBinary ? telnet::kWill : telnet::kWont, c.option);
        else if (c.verb == telnet::kSb && c.option == telnet::kOptionComPort && !c.payload.empty()) {
            std::vector<uint8_t> answer = c.payload;
            answer[0] = static_cast<uint8_t>(answer[0] + 100);
            telnet::AppendSubnegotiation(reply, telnet::kOptionComPort, answer);
            if (++answered_ >= 7)  // the line is set: now the misdeed
                misbehaving_ = true;
        }
    }
    SendAll(client, reply);
}

void HostileBridge::Serve()
{
    pollfd l{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&l, 1, 20) == 0) {}
    if (stop_)
        return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int upstream = upstreamPort_ ? ConnectLoopback(upstreamPort_) : -1;
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const std::vector<uint8_t> junk(64 * 1024, 0x5A);
    const std::vector<uint8_t> requests = Requests(4096);
    Clock::time_point lastDrip = Clock::now();
    Clock::time_point lastAsk = Clock::now();
    Clock::time_point lastGrowth = Clock::now();
    int lastQueued = -1;
    Clock::time_point fullAt{};
    bool wasActive = false;
    for (bool open = true; open && !stop_;) {
        const bool active = misbehaving_;
        const bool readClient = misdeed_ != Misdeed::NeverReads
            && !(active && (misdeed_ == Misdeed::FloodsRequests || misdeed_ == Misdeed::StopsReading));
        pollfd fds[2] = {{client, static_cast<short>(readClient ? POLLIN : 0), 0}, {upstream, POLLIN, 0}};
        const bool flooding = active && (misdeed_ == Misdeed::FloodsData || misdeed_ == Misdeed::FloodsRequests);
        ::poll(fds, upstream >= 0 ? 2 : 1, flooding ? 0 : active ? 1 : 10);
        uint8_t buf[4096];
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;  // the client closed
            if (n > 0 && misdeed_ == Misdeed::OpenSubnegotiation && !active && std::find(buf, buf + n, 0xA1) != buf + n) {
                // the greeting goes out: what the display answers now follows an open subnegotiation
                std::vector<uint8_t> open = {telnet::kIac, telnet::kSb, telnet::kOptionComPort};
                open.insert(open.end(), 300, 0x11);
                SendAll(client, open);
                misbehaving_ = true;
            }
            if (n > 0 && upstream >= 0 && (!active || misdeed_ == Misdeed::OpenSubnegotiation)) {
                open = SendAll(upstream, std::vector<uint8_t>(buf, buf + n));
                relayed_ += static_cast<uint64_t>(n);
            } else if (n > 0 && upstream < 0 && rfc2217_) {
                PlayTelnet(client, buf, static_cast<size_t>(n));
            } else if (n > 0 && misdeed_ == Misdeed::DripsJunk) {
                // the size query gets a plausible answer, so that the junk comes in place of the
                // next reply, not the greeting's
                const std::vector<uint8_t> query = {0xA6, 0x01, 0x20};
                heard_.insert(heard_.end(), buf, buf + n);  // a frame may come a byte at a time
                if (std::search(heard_.begin(), heard_.end(), query.begin(), query.end()) != heard_.end()) {
                    heard_.clear();
                    SendAll(client, {0x20, 0, 10, 10, 0, 64});
                }
            }
        }
        if (upstream >= 0 && (fds[1].revents & POLLIN)) {
            const ssize_t n = ::recv(upstream, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0 && (!active || misdeed_ == Misdeed::OpenSubnegotiation))
                open = SendAll(client, std::vector<uint8_t>(buf, buf + n));
            else if (n == 0)
                break;
        }
        if (!active)
            continue;
        const Clock::time_point now = Clock::now();
        if (!wasActive) {  // the misdeed's clocks start now
            wasActive = true;
            lastAsk = lastGrowth = lastDrip = now;
        }
        switch (misdeed_) {
        case Misdeed::FloodsData:  // as fast as the client reads: the connection stays full
            (void)!::send(client, junk.data(), junk.size(), MSG_NOSIGNAL);
            break;
        case Misdeed::FloodsRequests:
            (void)!::send(client, requests.data(), requests.size(), MSG_NOSIGNAL);
            break;
        case Misdeed::DripsJunk:
            if (now - lastDrip >= std::chrono::milliseconds(500)) {
                lastDrip = now;
                SendNow(client, {0x5A});
            }
            break;
        case Misdeed::StopsReading: {
            // Requests at 150 000 bytes a second until what waits here has not grown for 300 ms
            // (our receive side is full), then 30 000 a second for 2 s (the client's answers fill
            // its own side), then one every 50 ms: each asks for an answer that cannot be sent.
            int queued = 0;
            ::ioctl(client, FIONREAD, &queued);
            if (queued != lastQueued) {
                lastQueued = queued;
                lastGrowth = now;
            }
            if (fullAt == Clock::time_point{} && now - lastGrowth >= std::chrono::milliseconds(300))
                fullAt = now;
            const bool ours = fullAt != Clock::time_point{};
            const bool theirs = ours && now - fullAt >= std::chrono::seconds(2);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastAsk).count();
            if (!theirs && ms >= 1) {
                lastAsk = now;
                SendNow(client, Requests(static_cast<size_t>(ms) * (ours ? 30 : 150) / 3));
            } else if (theirs && ms >= 50) {
                lastAsk = now;
                SendNow(client, Requests(1));
                connectionFull_ = true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (upstream >= 0)
        ::close(upstream);
    ::close(client);
}
