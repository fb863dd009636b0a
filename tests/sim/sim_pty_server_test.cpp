// The simulator served over a real pseudo-terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pty_client.h"
#include "tests/support/runtime_dir_guard.h"
#include "serial/port_links.h"
#include "sim/sim_pty_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Upper bound of every wait for bytes that should come; a fault fails fast instead of hanging.
constexpr auto kReplyBound = 3s;
// How long to listen for bytes that should not come.
constexpr auto kQuietWindow = 300ms;

const Bytes kHello{0xA1, 0x04, 0x34, 0x45, 0x56, 0x67};
const Bytes kSizeQuery{0xA6, 0x01, 0x20};
const Bytes kReadConfig{0xA6, 0x01, 0x18};
const Bytes kGoodbye{0xAE, 0x00, 0x55};
// The six bytes the simulator answers kSizeQuery with; every size query in these tests expects
// exactly this.
const Bytes kSizeReply{0x20, 0, 10, 10, 0, 64};

// Each test gets a fresh RuntimeDirGuard, so any port link a server registers lands under
// runtimeDir.path() and not in the machine's own folder.
class SimPtyServerTest : public ::testing::Test {
protected:
    RuntimeDirGuard runtimeDir;
};

TEST_F(SimPtyServerTest, AnswersTheSizeQueryAndRecordsTheExactByteStreams)
{
    SimPtyServer server;
    server.start();
    PtyClient shell(server.slavePath());
    ASSERT_TRUE(shell.isOpen()) << std::strerror(shell.error());

    shell.send(kHello);
    shell.send(kSizeQuery);
    EXPECT_EQ(shell.receive(6, kReplyBound), kSizeReply);
    shell.send(kReadConfig);
    // Only the length of the configuration reply is checked here; its content comes from the
    // simulator's state.
    EXPECT_EQ(shell.receive(28, kReplyBound).size(), 28u);
    shell.send(kGoodbye);
    // The goodbye draws no reply to wait on, so the test waits until the simulator has taken all
    // four frames before comparing the recorded streams.
    ASSERT_TRUE(server.simulator().waitForFrames(4, kReplyBound));

    Bytes sentByShell = kHello;
    for (const Bytes* b : {&kSizeQuery, &kReadConfig, &kGoodbye})
        sentByShell.insert(sentByShell.end(), b->begin(), b->end());
    EXPECT_EQ(server.receivedBytes(), sentByShell);
    const Bytes sent = server.sentBytes();
    // Only the size query and the configuration read are answered: 6 + 28 bytes. Hello and goodbye
    // add nothing to the sent stream.
    ASSERT_EQ(sent.size(), 6u + 28u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), kSizeReply);
    const DisplayState s = server.simulator().state();
    EXPECT_EQ(s.hellos, 1);
    EXPECT_EQ(s.goodbyes, 1);
}

TEST_F(SimPtyServerTest, TheLineIsEightBitCleanWithoutEcho)
{
    SimPtyServer server;
    server.start();
    PtyClient shell(server.slavePath());
    ASSERT_TRUE(shell.isOpen());
    // Bytes a cooked terminal would translate, swallow or echo: CR, NL, ^C, ^D, ^S, ^Q, DEL, 0xFF.
    Bytes save{0xA6, 0x1B, 0x16};
    for (std::uint8_t b : {0x0D, 0x0A, 0x03, 0x04, 0x13, 0x11, 0x7F, 0xFF, 0x00, 0x1A, 0x1C, 0x15, 0x17})
        save.push_back(b);
    // Pads with 0x0A to 29 bytes: three header bytes and a 26-byte payload, 13 of them the special
    // bytes above.
    save.resize(3 + 26, 0x0A);
    shell.send(save);
    shell.send(kReadConfig);
    const Bytes reply = shell.receive(28, kReplyBound);
    ASSERT_EQ(reply.size(), 28u);
    // The reply's first two bytes are skipped; the 26 after them must match the saved payload byte
    // for byte.
    EXPECT_EQ(Bytes(reply.begin() + 2, reply.end()), Bytes(save.begin() + 3, save.end()));
    EXPECT_TRUE(shell.receiveFor(kQuietWindow).empty()) << "nothing is echoed";
    // An exact count shows the line added and dropped nothing, so no byte was translated into two
    // or swallowed.
    EXPECT_EQ(server.receivedBytes().size(), save.size() + kReadConfig.size());
}

TEST_F(SimPtyServerTest, KeepsServingWhenTheShellClosesAndReopensThePort)
{
    SimPtyServer server;
    server.start();
    // Each shell is a new PtyClient that closes the slave when the iteration ends, so the server
    // sees three separate opens of the same slave path.
    for (int opening = 0; opening < 3; ++opening) {
        PtyClient shell(server.slavePath());
        ASSERT_TRUE(shell.isOpen()) << "opening " << opening << ": " << std::strerror(shell.error());
        shell.send(kSizeQuery);
        EXPECT_EQ(shell.receive(6, kReplyBound), kSizeReply) << "opening " << opening;
    }
    // 0x20 is the third byte of kSizeQuery; the count shows that all three openings reached the
    // simulator.
    EXPECT_EQ(server.simulator().state().commandCounts[0x20], 3);
    EXPECT_TRUE(server.lastError().empty());
}

TEST_F(SimPtyServerTest, StopHangsUpTheShellsSide)
{
    SimPtyServer server;
    server.start();
    PtyClient shell(server.slavePath());
    ASSERT_TRUE(shell.isOpen());
    server.stop();
    EXPECT_FALSE(server.running());
    // After stop the shell's side must see a hangup within the bound rather than a line that stays
    // open and silent.
    EXPECT_TRUE(shell.waitForHangup(kReplyBound));
}

TEST_F(SimPtyServerTest, EveryFailureModeIsVisibleOnTheLine)
{
    // A new server per mode, with only that mode enabled; the other failure settings are set every
    // time but apply only to their own mode.
    for (FailureMode mode : kAllFailureModes) {
        SCOPED_TRACE(std::string(failureModeName(mode)));
        SimPtyServerOptions options;
        options.simulator.failures.enable(mode);
        options.simulator.failures.splitPieces = 3;
        options.simulator.failures.splitPause = 60ms;
        options.simulator.failures.replyDelay = 250ms;
        options.simulator.failures.garbageBytes = 4;
        options.simulator.failures.dropAfterFrames = 1;
        SimPtyServer server(options);
        server.start();
        const std::string firstLine = server.slavePath();
        PtyClient shell(firstLine);
        ASSERT_TRUE(shell.isOpen());

        const auto sentAt = std::chrono::steady_clock::now();
        shell.send(kSizeQuery);
        switch (mode) {
        case FailureMode::SplitReplies: {
            // The first piece arrives on its own; the rest only after the pauses between pieces.
            const Bytes first = shell.receive(2, kReplyBound);
            const auto firstAt = std::chrono::steady_clock::now();
            EXPECT_EQ(first, Bytes(kSizeReply.begin(), kSizeReply.begin() + 2));
            const Bytes rest = shell.receive(4, kReplyBound);
            EXPECT_EQ(rest, Bytes(kSizeReply.begin() + 2, kSizeReply.end()));
            // With three pieces there are two 60 ms pauses after the first piece; 10 ms of slack
            // makes the bound 110 ms.
            EXPECT_GE(std::chrono::steady_clock::now() - firstAt, 2 * 60ms - 10ms);
            break;
        }
        case FailureMode::DelayReplies:
            EXPECT_EQ(shell.receive(6, kReplyBound), kSizeReply);
            EXPECT_GE(std::chrono::steady_clock::now() - sentAt, 250ms);
            break;
        case FailureMode::Silent:
            // Waiting for the frame first makes the quiet window prove that a received frame went
            // unanswered, not that it had not arrived yet.
            ASSERT_TRUE(server.simulator().waitForFrames(1, kReplyBound));
            EXPECT_TRUE(shell.receiveFor(kQuietWindow).empty());
            break;
        case FailureMode::GarbageBeforeReply: {
            // garbageBytes is 4, so 4 + 6 = 10 bytes arrive, and the reply is the last six.
            const Bytes got = shell.receive(10, kReplyBound);
            ASSERT_EQ(got.size(), 10u);
            EXPECT_EQ(Bytes(got.begin() + 4, got.end()), kSizeReply);
            break;
        }
        case FailureMode::DropLine: {
            // dropAfterFrames is 1, so the line hangs up right after answering the first frame.
            EXPECT_EQ(shell.receive(6, kReplyBound), kSizeReply);
            EXPECT_TRUE(shell.waitForHangup(kReplyBound));
            // A new line is opened at once; the shell can connect again.
            const auto until = std::chrono::steady_clock::now() + kReplyBound;
            // The new slave path is only valid once linesDropped has counted the drop, so the test
            // polls for it before reading slavePath.
            while (server.linesDropped() < 1 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(5ms);
            ASSERT_EQ(server.linesDropped(), 1);
            PtyClient again(server.slavePath());
            ASSERT_TRUE(again.isOpen()) << std::strerror(again.error());
            again.send(kSizeQuery);
            EXPECT_EQ(again.receive(6, kReplyBound), kSizeReply);
            // The new line keeps the same mode, so it too hangs up after one answered frame.
            EXPECT_TRUE(again.waitForHangup(kReplyBound));
            break;
        }
        case FailureMode::WrongSum:
            EXPECT_EQ(shell.receive(6, kReplyBound), kSizeReply);
            shell.send({0xAB, 0x03, 'a', 'b', 'c'});
            EXPECT_EQ(shell.receive(2, kReplyBound), (Bytes{0xAB, 0x27}));  // 0x26 is right
            break;
        }
        server.stop();
    }
}

TEST_F(SimPtyServerTest, StopDoesNotWaitForAPendingDelay)
{
    SimPtyServerOptions options;
    // replyDelay of 60 s is far past kReplyBound, so a stop that waited for the delay would fail
    // the timing check.
    options.simulator.failures.enable(FailureMode::DelayReplies).replyDelay = 60s;
    SimPtyServer server(options);
    server.start();
    PtyClient shell(server.slavePath());
    shell.send(kSizeQuery);
    ASSERT_TRUE(server.simulator().waitForFrames(1, kReplyBound));
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, kReplyBound);
    // The delayed reply was abandoned, not written out during shutdown.
    EXPECT_TRUE(server.sentBytes().empty());
}

std::string linkTarget(const std::string& path)
{
    std::error_code ec;
    // The error_code overload returns an empty path when the path is missing or not a link, so
    // this yields "" instead of throwing.
    return fs::read_symlink(path, ec).string();
}

TEST_F(SimPtyServerTest, RegistersThePortLinkAndRemovesItWhenStopped)
{
    SimPtyServerOptions options;
    options.registerLink = true;
    // portNumber 7 names the link COM7 in the port links folder.
    options.portNumber = 7;
    SimPtyServer server(options);
    server.start();
    const std::string link = portLinksFolder() + "/COM7";
    EXPECT_EQ(server.linkPath(), link);
    // rfind with position 0 only matches at the start, so this checks the link path begins with
    // the test's runtime folder.
    EXPECT_EQ(link.rfind(runtimeDir.path(), 0), 0u) << "inside the test's own runtime folder";
    EXPECT_EQ(linkTarget(link), server.slavePath());

    PtyClient shell(link);
    ASSERT_TRUE(shell.isOpen());
    shell.send(kSizeQuery);
    EXPECT_EQ(shell.receive(6, kReplyBound), kSizeReply);

    server.stop();
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(server.linkPath().empty());
}

TEST_F(SimPtyServerTest, ReplacesAStaleLinkButNeverALiveOne)
{
    // The folder must exist before the test plants its own link in it.
    ASSERT_TRUE(ensurePortLinksFolder());
    const std::string link = portLinksFolder() + "/COM3";
    SimPtyServerOptions options;
    options.registerLink = true;

    // The target does not exist, so the server may take this link over.
    fs::create_symlink("/dev/pts/this-one-is-gone", link);
    {
        SimPtyServer server(options);
        server.start();
        EXPECT_EQ(linkTarget(link), server.slavePath());
    }
    // The inner server's destructor removed the link it had taken over.
    EXPECT_FALSE(fs::is_symlink(link));

    // /dev/null exists, so this link counts as live and start must refuse it.
    fs::create_symlink("/dev/null", link);
    SimPtyServer server(options);
    try {
        server.start();
        FAIL() << "a live link was taken over";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("COM3 is already in use"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(server.running());
    // The refused start leaves the other link untouched.
    EXPECT_EQ(linkTarget(link), "/dev/null");
}

TEST_F(SimPtyServerTest, ADroppedLineMovesThePortLinkToTheNewLine)
{
    SimPtyServerOptions options;
    options.registerLink = true;
    // Hello and the size query are the two frames; the line hangs up after answering the second.
    options.simulator.failures.enable(FailureMode::DropLine).dropAfterFrames = 2;
    SimPtyServer server(options);
    server.start();
    const std::string link = server.linkPath();
    {
        PtyClient shell(link);
        ASSERT_TRUE(shell.isOpen());
        shell.send(kHello);
        shell.send(kSizeQuery);
        EXPECT_EQ(shell.receive(6, kReplyBound), kSizeReply);
        EXPECT_TRUE(shell.waitForHangup(kReplyBound));
    }
    const auto until = std::chrono::steady_clock::now() + kReplyBound;
    while (server.linesDropped() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(server.linesDropped(), 1);
    // The same COM link now points at the new slave, so a shell reopening the link reaches the new
    // line without learning its path.
    EXPECT_EQ(linkTarget(link), server.slavePath());
    PtyClient shell(link);
    ASSERT_TRUE(shell.isOpen());
    shell.send(kHello);
    shell.send(kSizeQuery);
    EXPECT_EQ(shell.receive(6, kReplyBound), kSizeReply);
}

// A loopback client of the simulator's network line.
int connectLoopback(int port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small receive buffer, set before connect, lets this client's side fill sooner.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // A failed connect is reported but the descriptor is still returned.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// Reads until count bytes arrive or the bound passes, polling in 20 ms steps. Each read asks for
// at most the bytes still missing, so it never takes more than count. It stops early on close or
// error and may return fewer bytes.
Bytes receiveFrom(int fd, std::size_t count, std::chrono::milliseconds bound)
{
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        std::uint8_t buf[256];
        const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, count - got.size()), 0);
        if (n <= 0)
            break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

TEST_F(SimPtyServerTest, ANetworkShellThatTakesNothingIsDroppedAndTheNextOneIsServed)
{
    SimPtyServerOptions o;
    o.transport = SimTransport::Tcp;
    std::vector<std::string> notes;
    std::mutex notesLock;
    o.onLinkNote = [&](const std::string& n) {
        std::lock_guard guard(notesLock);
        notes.push_back(n);
    };
    SimPtyServer server(std::move(o));
    server.start();
    // Asks for replies and reads none of them, until the replies fill both sides of the
    // connection, the simulator gives up on this shell and its reset ends our sending.
    const int stuck = connectLoopback(server.listenPort(), 4096);
    ::fcntl(stuck, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(::send(stuck, kHello.data(), kHello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(kHello.size()));
    Bytes requests;
    // 1000 requests of 3 bytes make each send try to push 3000 bytes.
    for (int i = 0; i < 1000; ++i)
        requests.insert(requests.end(), kReadConfig.begin(), kReadConfig.end());
    bool dropped = false;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!dropped && std::chrono::steady_clock::now() < until) {
        const ssize_t n = ::send(stuck, requests.data(), requests.size(), MSG_NOSIGNAL);
        // EAGAIN or EINTR means try again after a short sleep; any other error means the simulator
        // closed this connection.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            dropped = true;
        else if (n <= 0)
            std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(dropped) << "the simulator still holds the shell that reads nothing";
    {
        // The lock guards notes against the note callback appending while the test reads them.
        std::lock_guard guard(notesLock);
        ASSERT_FALSE(notes.empty());
        EXPECT_NE(notes.back().find("took nothing"), std::string::npos) << notes.back();
    }
    // The line is free: the next shell is served.
    const int next = connectLoopback(server.listenPort());
    Bytes query = kHello;
    query.insert(query.end(), kSizeQuery.begin(), kSizeQuery.end());
    ASSERT_EQ(::send(next, query.data(), query.size(), MSG_NOSIGNAL), static_cast<ssize_t>(query.size()));
    EXPECT_EQ(receiveFrom(next, 6, kReplyBound), kSizeReply);
    ::close(next);
    ::close(stuck);
    const auto stopStart = std::chrono::steady_clock::now();
    server.stop();
    // Both clients are closed, so stop has no live connection to wait on and must return quickly.
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 2s);
}

}  // namespace
