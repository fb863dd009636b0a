// The network bridge's port against scripted bridges on loopback: a refusal of the option, a
// request left unanswered, an attempt abandoned while it waits, a bridge that closes, bridges that
// misbehave (flood, stop reading), and a name's addresses tried staggered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "serial/bridge_input_limit.h"
#include "serial/net_port.h"
#include "serial/rfc2217_port.h"
#include "serial/telnet_codec.h"
#include "tests/support/hostile_bridge.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A loopback listener whose one connection a script serves: it gets what came so far and says
// what to send back.
class ScriptedBridge {
public:
    explicit ScriptedBridge(std::function<Bytes(const Bytes& received)> script) : script_(std::move(script))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        EXPECT_EQ(::listen(listener_, 1), 0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedBridge()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    uint16_t port = 0;

private:
    void Serve()
    {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 20) == 0) {}
        if (stop_)
            return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        Bytes received;
        while (!stop_) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0)
                continue;
            uint8_t buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            received.insert(received.end(), buf, buf + n);
            const Bytes out = script_(received);
            if (out.empty())
                continue;
            if (out == Bytes{0})  // the script closes the connection
                break;
            (void)!::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }
    std::function<Bytes(const Bytes&)> script_;
    int listener_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

bool Contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

Bytes Answer(uint8_t command, uint8_t value)
{
    Bytes out;
    telnet::AppendSubnegotiation(out, telnet::kOptionComPort, {static_cast<uint8_t>(command + 100), value});
    return out;
}

TEST(NetPort, ABridgeThatRefusesTheOptionIsNamed)
{
    ScriptedBridge bridge([](const Bytes& got) {
        return Contains(got, {255, 251, 44}) ? Bytes{255, 254, 44} : Bytes{};  // WILL COM-PORT -> DONT
    });
    int error = 0;
    auto tcp = nrplatform::ConnectTcp("127.0.0.1", bridge.port, 2000, {}, error);
    ASSERT_TRUE(tcp) << nrplatform::ErrorText(error);
    Rfc2217Port port(tcp, {});
    EXPECT_FALSE(port.Negotiate({}, error));
    EXPECT_EQ(nrplatform::ErrorText(error), "the bridge does not speak RFC 2217; try tcp://");
}

TEST(NetPort, ARequestTheBridgeLeavesUnansweredIsNotedAndTheLinkGoesOn)
{
    std::atomic<int> answered{0};
    // Accepts the option and answers every request but DTR, as a bridge whose device refused it.
    ScriptedBridge bridge([&](const Bytes& got) {
        Bytes out;
        if (answered == 0 && Contains(got, {255, 251, 44})) {
            out = {255, 253, 44};
            answered = 1;
        }
        if (answered == 1 && Contains(got, {255, 250, 44, 5, 11, 255, 240})) {  // the last of the settings
            for (const Bytes& b : {Answer(1, 0), Answer(2, 8), Answer(3, 1), Answer(4, 2), Answer(5, 1), Answer(5, 11)})
                out.insert(out.end(), b.begin(), b.end());
            out.insert(out.end(), {0xA6, 0xFF, 0xFF, 0x01});  // the display's first bytes
            answered = 2;
        }
        return out;
    });
    int error = 0;
    auto tcp = nrplatform::ConnectTcp("127.0.0.1", bridge.port, 2000, {}, error);
    ASSERT_TRUE(tcp);
    std::vector<std::string> notes;
    auto port = std::make_shared<Rfc2217Port>(
        tcp, [&](const std::string& n) { notes.push_back(n); }, 300);
    ASSERT_TRUE(port->Negotiate({}, error)) << nrplatform::ErrorText(error);
    TnrLineSettings s;
    s.baudRate = 230400;
    s.twoStopBits = true;
    s.dtrOn = s.rtsOn = true;
    EXPECT_TRUE(port->ApplyLineSettings(TDCB{}, s));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("SET-CONTROL DTR on"), std::string::npos) << notes[0];
    // The display's bytes that came with the answers wait for the reader, undoubled.
    auto wake = nrplatform::CreateWakeEvent();
    uint32_t events = 0;
    ASSERT_EQ(port->WaitLineEvent(EV_RXCHAR, *wake, 1000, events, error), nrplatform::WaitOutcome::Events);
    uint8_t buf[16];
    const nrplatform::ReadResult r = port->Read(buf, sizeof buf);
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0xA6, 0xFF, 0x01}));
}

TEST(NetPort, AnAttemptIsAbandonedAtOnceWhenTheWaiterSaysStop)
{
    ScriptedBridge silent([](const Bytes&) { return Bytes{}; });  // accepts and never answers
    int error = 0;
    auto tcp = nrplatform::ConnectTcp("127.0.0.1", silent.port, 2000, {}, error);
    ASSERT_TRUE(tcp);
    Rfc2217Port port(tcp, {});
    int asked = 0;
    EXPECT_FALSE(port.Negotiate([&] { return ++asked < 3; }, error));
    EXPECT_EQ(error, nrplatform::kErrCancelled);
    EXPECT_EQ(asked, 3);
}

TEST(NetPort, TheBridgeClosingIsALostLineAfterWhatItSentIsRead)
{
    ScriptedBridge closer([](const Bytes& got) { return got.size() >= 2 ? Bytes{0} : Bytes{0x55, 0xFF}; });
    int error = 0;
    auto port = nrplatform::ConnectTcp("127.0.0.1", closer.port, 2000, {}, error);
    ASSERT_TRUE(port);
    size_t written = 0;
    const uint8_t one = 1;
    ASSERT_EQ(port->Write(&one, 1, written, nullptr, 1000, error), nrplatform::WriteOutcome::Done);
    auto wake = nrplatform::CreateWakeEvent();
    uint32_t events = 0;
    Bytes got;
    bool lost = false;
    for (int i = 0; i < 100 && !lost; ++i) {
        const auto w = port->WaitLineEvent(EV_RXCHAR, *wake, 1000, events, error);
        if (w == nrplatform::WaitOutcome::Lost)
            break;
        uint8_t buf[8];
        const auto r = port->Read(buf, sizeof buf);
        got.insert(got.end(), buf, buf + (r.count > 0 ? r.count : 0));
        lost = r.lost;
        if (got.size() == 2 && !lost) {
            ASSERT_EQ(port->Write(&one, 1, written, nullptr, 1000, error), nrplatform::WriteOutcome::Done);
        }
    }
    EXPECT_EQ(got, (Bytes{0x55, 0xFF}));
    EXPECT_TRUE(lost);
}

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A bridge's port as the component opens it: the connection, and for RFC 2217 the option and the
// line settings.
nrplatform::PortPtr OpenBridge(const HostileBridge& bridge, bool rfc2217)
{
    int error = 0;
    auto tcp = nrplatform::ConnectTcp("127.0.0.1", bridge.Port(), 2000, {}, error);
    EXPECT_TRUE(tcp) << nrplatform::ErrorText(error);
    if (!tcp || !rfc2217)
        return tcp;
    auto port = std::make_shared<Rfc2217Port>(tcp, nullptr, 300);
    EXPECT_TRUE(port->Negotiate({}, error)) << nrplatform::ErrorText(error);
    TnrLineSettings s;
    s.baudRate = 921600;
    // a bridge that misbehaves as soon as the line is set may end the link while it is set: the
    // reads below meet that
    port->ApplyLineSettings(TDCB{}, s);
    return port;
}

// Reads as the receive handling does (wait, read everything) until the link is lost or the bound
// passes; the longest single read and what was read are kept.
struct ReadOutcome {
    bool lost = false;
    int error = 0;
    long longestReadMs = 0;
    long endedAtMs = -1;
    size_t bytes = 0;
};
ReadOutcome ReadUntilLost(nrplatform::Port& port, int boundMs)
{
    ReadOutcome o;
    auto wake = nrplatform::CreateWakeEvent();
    const Clock::time_point start = Clock::now();
    while (!o.lost && MsSince(start) < boundMs) {
        uint32_t events = 0;
        int error = 0;
        const auto w = port.WaitLineEvent(EV_RXCHAR, *wake, 20, events, error);
        if (w == nrplatform::WaitOutcome::Lost || w == nrplatform::WaitOutcome::Failed) {
            o.lost = true;
            o.error = error;
            break;
        }
        for (;;) {
            uint8_t buf[4096];
            const Clock::time_point t = Clock::now();
            const nrplatform::ReadResult r = port.Read(buf, sizeof buf);
            o.longestReadMs = std::max(o.longestReadMs, MsSince(t));
            if (r.count > 0) {
                o.bytes += static_cast<size_t>(r.count);
                continue;
            }
            if (r.lost) {
                o.lost = true;
                o.error = r.error;
            }
            break;
        }
    }
    if (o.lost)
        o.endedAtMs = MsSince(start);
    return o;
}

// Each bridge that sends more than the display could ends the link with that reason, soon, and
// the port holds no more than a burst of it meanwhile.
TEST(NetPort, ABridgeThatFloodsEndsTheLinkWithItsReason)
{
    const struct {
        Misdeed misdeed;
        bool rfc2217;
    } cases[] = {{Misdeed::FloodsData, false}, {Misdeed::FloodsData, true}, {Misdeed::FloodsRequests, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(MisdeedName(c.misdeed)) + (c.rfc2217 ? " over RFC 2217" : " over raw TCP"));
        HostileBridge bridge(c.misdeed, c.rfc2217);
        auto port = OpenBridge(bridge, c.rfc2217);
        ASSERT_TRUE(port);
        const ReadOutcome o = ReadUntilLost(*port, 10000);
        ASSERT_TRUE(o.lost) << "read " << o.bytes << " bytes and still going";
        EXPECT_EQ(nrplatform::ErrorText(o.error), "the bridge sends more than the display can");
        EXPECT_LT(o.endedAtMs, 3000);
        EXPECT_LE(o.bytes, size_t{kBridgeBurstBytes} + 3 * size_t{kBridgeBytesPerSecond});
        EXPECT_LT(o.longestReadMs, 200);
    }
}

// A bridge that stops reading while it asks for telnet answers: a read never waits for room to
// answer (it runs under the component's ingest lock), and the link ends once the answers owed
// pile up or a write finds no room, not at the system's time-out.
TEST(NetPort, ABridgeThatStopsReadingNeverHoldsTheReaderOrTheWriter)
{
    HostileBridge bridge(Misdeed::StopsReading, true);
    auto port = OpenBridge(bridge, true);
    ASSERT_TRUE(port);
    std::atomic<long> longestWriteMs{0};
    std::atomic<int> writeError{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // frames as the writer thread sends them, with no time limit of its own
        const std::vector<uint8_t> frame(252, 0x5A);
        while (!done) {
            size_t written = 0;
            int error = 0;
            const Clock::time_point t = Clock::now();
            const auto w = port->Write(frame.data(), frame.size(), written, nullptr, -1, error);
            longestWriteMs = std::max(longestWriteMs.load(), MsSince(t));
            if (w != nrplatform::WriteOutcome::Done) {
                writeError = error;
                break;
            }
        }
    });
    const ReadOutcome o = ReadUntilLost(*port, 15000);
    done = true;
    writer.join();
    EXPECT_TRUE(o.lost);
    EXPECT_LT(o.endedAtMs, 5000) << "the link ended at the system's time-out, not ours";
    EXPECT_LT(o.longestReadMs, 100) << "a read waited for the bridge";
    EXPECT_LT(longestWriteMs.load(), kBridgeSendWaitMs + 500) << "a write waited past its limit";
    const std::string why = nrplatform::ErrorText(writeError);
    EXPECT_TRUE(why == "the bridge takes nothing we send" || why == "the bridge sends more than the display can") << why;
}

TEST(NetPort, APurgeUnderAFloodReturnsAtOnce)
{
    HostileBridge bridge(Misdeed::FloodsData, false);
    auto port = OpenBridge(bridge, false);
    ASSERT_TRUE(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Clock::time_point t = Clock::now();
    EXPECT_TRUE(port->Purge(true, false));
    EXPECT_LT(MsSince(t), 200);
}

// A listener whose backlog is full: a connection to it is never answered.
struct BlackHole {
    BlackHole()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        ::listen(listener, 0);
        for (int& f : fillers) {  // the backlog takes one more than it is given
            f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~BlackHole()
    {
        for (int f : fillers)
            ::close(f);
        ::close(listener);
    }
    int listener = -1;
    uint16_t port = 0;
    int fillers[2] = {-1, -1};
};

TEST(NetPort, ANamesAddressesAreTriedStaggeredWithinTheDeadline)
{
    BlackHole hole;
    ScriptedBridge good([](const Bytes&) { return Bytes{}; });
    int error = 0;
    {
        // the first black-holes: the second is tried 250 ms later and wins
        const Clock::time_point t = Clock::now();
        auto port = nrplatform::ConnectTcpEndpoints({{"127.0.0.1", hole.port}, {"127.0.0.1", good.port}}, 5000, {}, error);
        EXPECT_TRUE(port) << nrplatform::ErrorText(error);
        EXPECT_GE(MsSince(t), nrplatform::kNetNextAddressAfterMs - 20);
        EXPECT_LT(MsSince(t), 1500);
    }
    {
        // a refusal is an answer: the next address is tried at once, and a refusal alone is named
        const int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(closed, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(closed, reinterpret_cast<sockaddr*>(&a), &n);
        const uint16_t refusing = ntohs(a.sin_port);
        const Clock::time_point t = Clock::now();
        EXPECT_TRUE(nrplatform::ConnectTcpEndpoints({{"127.0.0.1", refusing}, {"127.0.0.1", good.port}}, 5000, {}, error));
        EXPECT_LT(MsSince(t), nrplatform::kNetNextAddressAfterMs);
        EXPECT_FALSE(nrplatform::ConnectTcpEndpoints({{"127.0.0.1", refusing}}, 5000, {}, error));
        EXPECT_EQ(nrplatform::ErrorText(error), "Connection refused");
        ::close(closed);
    }
    {
        // every address black-holes: the attempt ends at its deadline, as timed out
        const Clock::time_point t = Clock::now();
        auto port = nrplatform::ConnectTcpEndpoints({{"127.0.0.1", hole.port}, {"127.0.0.1", hole.port}}, 700, {}, error);
        EXPECT_FALSE(port);
        EXPECT_EQ(error, nrplatform::kErrNetTimedOut);
        EXPECT_GE(MsSince(t), 650);
        EXPECT_LT(MsSince(t), 2000);
    }
}

TEST(NetPort, AScopedIpv6AddressConnects)
{
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(probe, 1) != 0) {
        ::close(probe);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t n = sizeof a;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &n);
    int error = 0;
    // the zone names the loopback interface by its number (the system takes an interface's name
    // only for a link-local address, which loopback has none of)
    for (const std::string zone : {"%1"}) {
        auto port = nrplatform::ConnectTcp("::1" + zone, ntohs(a.sin6_port), 2000, {}, error);
        EXPECT_TRUE(port) << zone << ": " << nrplatform::ErrorText(error);
        const int accepted = ::accept(probe, nullptr, nullptr);
        EXPECT_GE(accepted, 0);
        ::close(accepted);
    }
    ::close(probe);
}

}  // namespace
