// The network bridge's port on Windows (run under Wine) against bridges on loopback that
// misbehave: one that floods, one that stops reading, and a name's first address black-holed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "serial/bridge_input_limit.h"
#include "serial/net_port.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds on the steady clock since start, truncated, so a wall-clock change cannot
// skew the bounds the tests check.
long MsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A loopback listener; serve runs on its own thread with the one connection it accepts.
class LoopbackBridge {
public:
    // Binds loopback port 0 so the system picks a free port, then reads it back with getsockname
    // into port and address; the serve thread is started only after listen, so a client can
    // connect as soon as the constructor returns.
    LoopbackBridge(int backlog, std::function<void(SOCKET, const std::atomic<bool>&)> serve, int receiveBuffer = 0)
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // A receiveBuffer of 0 keeps the system's default size; a positive one is set on the
        // listener before listen, ahead of any connection it accepts.
        if (receiveBuffer > 0)
            setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int n = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        address = a;
        listen(listener_, backlog);
        // With no serve function no thread is started and nothing is ever accepted, which is how a
        // black hole is built; the destructor's joinable check covers that case.
        if (serve)
            thread_ = std::thread([this, serve] {
                // accept blocks until a client connects or the destructor closes the listener, in
                // which case it fails with INVALID_SOCKET and the thread returns without serving.
                const SOCKET s = accept(listener_, nullptr, nullptr);
                if (s == INVALID_SOCKET)
                    return;
                // serve must poll the stop flag it is given to return, since the destructor joins
                // the thread after setting it.
                serve(s, stop_);
                closesocket(s);
            });
    }
    // The order matters: stop_ first ends a serve loop, closing the listener releases a thread
    // still blocked in accept, and only then is the join safe; joining first would hang when no
    // client ever connected.
    ~LoopbackBridge()
    {
        stop_ = true;
        closesocket(listener_);
        if (thread_.joinable())
            thread_.join();
    }
    uint16_t port = 0;
    // The bound loopback address with its chosen port, for raw connects straight to this listener.
    sockaddr_in address{};

private:
    SOCKET listener_ = INVALID_SOCKET;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(NetPortWin32, ABridgeThatFloodsEndsTheLinkWithItsReason)
{
    LoopbackBridge bridge(1, [](SOCKET s, const std::atomic<bool>& stop) {
        const std::vector<char> junk(64 * 1024, 0x5A);
        // Sends 64 KiB chunks as fast as the socket takes them until told to stop or a send fails
        // because the peer is gone.
        while (!stop && send(s, junk.data(), static_cast<int>(junk.size()), 0) > 0) {}
    });
    int error = 0;
    auto port = nrplatform::ConnectTcp("127.0.0.1", bridge.port, 2000, {}, error);
    ASSERT_TRUE(port) << nrplatform::ErrorText(error);
    const Clock::time_point start = Clock::now();
    bool lost = false;
    size_t bytes = 0;
    // The 10 s bound turns a port that never ends the link into a failed assertion instead of a
    // hung test; the 1 ms sleep on wouldBlock keeps the loop from spinning.
    while (!lost && MsSince(start) < 10000) {
        char buf[4096];
        const nrplatform::ReadResult r = port->Read(buf, sizeof buf);
        bytes += r.count > 0 ? static_cast<size_t>(r.count) : 0;
        lost = r.lost;
        error = r.error;
        if (r.wouldBlock)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(lost);
    EXPECT_EQ(nrplatform::ErrorText(error), "the bridge sends more than the display can");
    // At most one burst plus three seconds' worth of the allowed rate may reach the reader before
    // the link ends.
    EXPECT_LE(bytes, size_t{kBridgeBurstBytes} + 3 * size_t{kBridgeBytesPerSecond});
}

TEST(NetPortWin32, AWriteToABridgeThatStopsReadingEndsAtItsLimit)
{
    // The peer never reads and its 4096-byte receive buffer is small, so the connection's buffers
    // fill after a few frames.
    LoopbackBridge bridge(
        1,
        [](SOCKET, const std::atomic<bool>& stop) {
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        4096);
    int error = 0;
    auto port = nrplatform::ConnectTcp("127.0.0.1", bridge.port, 2000, {}, error);
    ASSERT_TRUE(port) << nrplatform::ErrorText(error);
    const std::vector<uint8_t> frame(4096, 0x5A);
    long longest = 0;
    nrplatform::WriteOutcome w = nrplatform::WriteOutcome::Done;
    for (int i = 0; i < 100000 && w == nrplatform::WriteOutcome::Done; ++i) {
        size_t written = 0;
        const Clock::time_point t = Clock::now();
        // A time-out of -1 gives the write no limit of its own, so only the port's send-wait limit
        // can end it.
        w = port->Write(frame.data(), frame.size(), written, nullptr, -1, error);
        longest = std::max(longest, MsSince(t));
    }
    EXPECT_EQ(w, nrplatform::WriteOutcome::Lost);
    EXPECT_EQ(nrplatform::ErrorText(error), "the bridge takes nothing we send");
    // Each single write must end within the port's send-wait limit plus 1000 ms of slack.
    EXPECT_LT(longest, kBridgeSendWaitMs + 1000);
}

TEST(NetPortWin32, TheNextAddressIsTriedWhileTheFirstBlackHoles)
{
    LoopbackBridge hole(0, nullptr);
    std::vector<SOCKET> fillers;
    // Two non-blocking connects fill a backlog of 0; each connect returns at once while its
    // handshake stays pending.
    for (int i = 0; i < 2; ++i) {  // the backlog takes one more than it is given
        SOCKET f = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        ioctlsocket(f, FIONBIO, &nonBlocking);
        connect(f, reinterpret_cast<const sockaddr*>(&hole.address), sizeof hole.address);
        fillers.push_back(f);
    }
    // The pause lets the fillers' handshakes take the backlog before the measured attempt starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    LoopbackBridge good(1, [](SOCKET, const std::atomic<bool>& stop) {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    int error = 0;
    const Clock::time_point t = Clock::now();
    auto port = nrplatform::ConnectTcpEndpoints({{"127.0.0.1", hole.port}, {"127.0.0.1", good.port}}, 5000, {}, error);
    EXPECT_TRUE(port) << nrplatform::ErrorText(error);
    EXPECT_LT(MsSince(t), 2000);
    // The fillers stay open until the end so the first address keeps black-holing throughout the
    // attempt.
    for (SOCKET f : fillers)
        closesocket(f);
}

}  // namespace
