/*
 * Runs the protocol loop over a fake line against the display simulator through whole connections.
 * Cases cover the greeting, delayed size query and goodbye, replies split into pieces, a silent
 * display, a port that cannot open and a nested second connect. They also cover a step that
 * throws, steps that wait or act without end, requests stored before connecting and a line dropped
 * mid-session. Checks run as scripted steps, and the recording host collects panels, sizes and
 * errors for the assertions after connectWith returns.
 */
#include "tests/protocol/loop_fixture.h"

#include <QElapsedTimer>
#include <QTimer>

#include <stdexcept>

namespace {

using Bytes = std::vector<uint8_t>;

SimulatorOptions withVolumes(std::array<uint8_t, 4> disks, unsigned sdMb)
{
    SimulatorOptions o;
    o.volumes.diskMb = disks;
    o.volumes.sdMb = sdMb;
    return o;
}

class Connection : public LoopOverFakeLine {
protected:
    // One 10 MB disk in the second slot and a 4080 MB card, so the decoded sizes can be told apart
    // from zeros.
    Connection() : LoopOverFakeLine(withVolumes({0, 10, 0, 0}, 4080)) {}
};

TEST_F(Connection, GreetsThenAsksForSizesHalfASecondLaterAndSaysGoodbye)
{
    script.step(
        "sizes shown", [&] { return sizesShown(); }, [&] { loop->requestExit(); });
    connectWith(script);

    ASSERT_TRUE(display.simulator().waitForFrames(3, std::chrono::milliseconds(2000)));
    const auto log = frames();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].raw, (Bytes{0xA1, 0x04, 0x34, 0x45, 0x56, 0x67}));
    EXPECT_EQ(log[1].raw, (Bytes{0xA6, 0x01, 0x20}));
    // The simulator stamps a frame when its thread reads it, to the millisecond; the hello may be
    // read a few milliseconds after it left, so allow that much on top of the 500 ms.
    EXPECT_GE(log[1].timeMs - log[0].timeMs, 495u);
    EXPECT_EQ(log.back().raw, (Bytes{0xAE, 0x00, 0x55}));
    // Exactly three frames: the loop sends nothing between the size reply and the goodbye.
    EXPECT_EQ(log.size(), 3u);

    ASSERT_EQ(host.sizes.size(), 1u);
    EXPECT_EQ(host.sizes[0].disks, (std::array<uint8_t, 4>{0, 10, 0, 0}));
    EXPECT_EQ(host.sizes[0].sdMegabytes(), 4080u);
    EXPECT_EQ(host.panels[4], "1000");
    EXPECT_EQ(host.panels[5], "6");
    EXPECT_EQ(host.pagesEnabled, 1);
    EXPECT_EQ(host.pagesShown, 1);
    EXPECT_FALSE(host.chipVisible) << "the port is closed after Exit";
    EXPECT_EQ(host.panels[0], "Disconnected");
    EXPECT_TRUE(host.errors.empty());
    EXPECT_FALSE(comm.Active());
}

class SplitReply : public LoopOverFakeLine {
protected:
    static SimulatorOptions options()
    {
        SimulatorOptions o = withVolumes({1, 2, 3, 4}, 160);
        o.failures.enable(FailureMode::SplitReplies);
        // Each reply reaches the line in three pieces 60 ms apart, which gives the loop time to
        // run passes between pieces.
        o.failures.splitPieces = 3;
        o.failures.splitPause = std::chrono::milliseconds(60);
        return o;
    }
    SplitReply() : LoopOverFakeLine(options()) {}
};

TEST_F(SplitReply, ReplyInPiecesIsDecodedOnceWhenComplete)
{
    // The simulator records a piece right after writing it and only then pauses before the next,
    // so while its record is short of six bytes the last piece cannot have reached the loop.
    size_t decodedWhilePieces = 99;
    // 99 and -1 are values neither check expects, so if the step never ran, both assertions fail.
    int32_t stateWhilePieces = -1;
    script
        .step(
            "first piece on the line",
            [&] {
                const size_t n = line.sentBytes().size();
                return n >= 2 && n < 6;
            },
            [&] {
                decodedWhilePieces = host.sizes.size();
                stateWhilePieces = loop->state();
            })
        .step(
            "sizes shown", [&] { return sizesShown(); }, [&] { loop->requestExit(); });
    connectWith(script);

    EXPECT_EQ(decodedWhilePieces, 0u) << "decoded before the last piece had arrived";
    // State 1 is where the loop waits for the size reply; the silent-display test sees the same
    // state.
    EXPECT_EQ(stateWhilePieces, 1);
    ASSERT_EQ(host.sizes.size(), 1u);
    EXPECT_EQ(host.sizes[0].disks, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(host.sizes[0].sdMegabytes(), 160u);
}

class SilentDisplay : public LoopOverFakeLine {
protected:
    static SimulatorOptions options()
    {
        SimulatorOptions o;
        o.failures.enable(FailureMode::Silent);
        return o;
    }
    SilentDisplay() : LoopOverFakeLine(options()) {}
};

TEST_F(SilentDisplay, ExitWhileAReplyIsAwaitedSendsTheGoodbyeAtOnce)
{
    QElapsedTimer sinceExit;
    script
        .step(
            "size query sent", [&] { return countFrames("size query") == 1; }, [] {}, 3000)
        .step(
            "still waiting a while", [&] { return loop->state() == 1 && host.panels[4] == "1"; },
            [&] {
                // The clock starts just before the exit request. The elapsed time then measures
                // how soon the goodbye follows, while no reply will ever come.
                sinceExit.start();
                loop->requestExit();
            });
    connectWith(script);

    ASSERT_TRUE(display.simulator().waitForFrames(3, std::chrono::milliseconds(2000)));
    // The goodbye must arrive within a second of the request, even though the display never
    // answered the size query.
    EXPECT_LT(sinceExit.elapsed(), 1000);
    EXPECT_EQ(frames().back().raw, (Bytes{0xAE, 0x00, 0x55}));
    EXPECT_TRUE(host.sizes.empty());
    EXPECT_FALSE(comm.Active());
}

TEST_F(Connection, NoUsablePortCountsAttemptsUntilExit)
{
    comm.SetComPortNo(200);  // the map lacks it and there is no /dev/ttyS199
    script.step(
        "three attempts", [&] { return host.panels[0] == "try connect 3"; }, [&] { loop->requestExit(); });
    connectWith(script);

    // Expects at least the empty start, three attempts and the final "Disconnected". Once both
    // ends are removed, entry i must read "try connect i+1", so the attempts count 1, 2, 3 without
    // gaps.
    ASSERT_GE(host.panel0History.size(), 5u);
    ASSERT_EQ(host.panel0History.back(), "Disconnected");
    host.panel0History.pop_back();
    EXPECT_EQ(host.panel0History.front(), "") << "the press counts from nothing, whatever panel 0 said before";
    host.panel0History.erase(host.panel0History.begin());
    for (size_t i = 0; i < host.panel0History.size(); ++i)
        EXPECT_EQ(host.panel0History[i], QStringLiteral("try connect %1").arg(i + 1));
    EXPECT_TRUE(host.failureReason().contains("No such file or directory")) << host.failureReason().toStdString();
    EXPECT_TRUE(host.failureReason().contains("COM200")) << host.failureReason().toStdString();
    EXPECT_EQ(host.pagesShown, 0);
    EXPECT_FALSE(host.chipVisible) << "no port was ever open";
    EXPECT_EQ(host.panels[0], "Disconnected");
    EXPECT_EQ(host.panels[1], "Cannot open COM200: No such file or directory");
    // The fake line never received a byte, since no attempt opened the port.
    EXPECT_TRUE(line.receivedBytes().empty());
    EXPECT_FALSE(comm.Active());
}

TEST_F(Connection, SecondConnectWhileConnectedGreetsAgainAndOneExitEndsBoth)
{
    script
        .step(
            "first sizes", [&] { return sizesShown(1); }, [&] { QTimer::singleShot(0, [&] { loop->connectAndRun(); }); })
        .step(
            "nested loop running", [&] { return loop->runDepth() == 2; }, [] {})
        .step(
            "second sizes", [&] { return sizesShown(2); }, [&] { loop->requestExit(); });
    connectWith(script);

    EXPECT_EQ(loop->runDepth(), 0);
    // Five frames: a hello and a size query from each connection, plus one goodbye that ends both
    // runs.
    ASSERT_TRUE(display.simulator().waitForFrames(5, std::chrono::milliseconds(2000)));
    EXPECT_EQ(countFrames("hello"), 2u);
    EXPECT_EQ(countFrames("goodbye"), 1u);
    EXPECT_FALSE(comm.Active());
}

TEST_F(Connection, ErrorInAStepEndsTheLoopWithoutGoodbyeAndIsReported)
{
    // Step 777 exists only to throw. The loop reports the message through the host and returns
    // without sending the goodbye.
    loop->registerStep(777, []() -> ProtocolLoop::StepResult { throw std::runtime_error("the file vanished"); });
    script.step(
        "sizes shown", [&] { return sizesShown(); }, [&] { loop->request(777); });
    connectWith(script);

    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "the file vanished");
    EXPECT_EQ(countFrames("goodbye"), 0u);
    EXPECT_TRUE(comm.Active()) << "the port stays open after an error in a step";
    EXPECT_EQ(loop->runDepth(), 0);
}

// A step that only waits must not make the loop spin: one waiting for bytes sleeps until the
// receive thread counts some (none come here), one waiting for a file re-checks every 100 ms.
TEST_F(Connection, WaitingStepsSleepInsteadOfSpinning)
{
    struct Case {
        const char* name;
        ProtocolLoop::StepResult result;
        // 600 ms at a 100 ms re-check allows about six timer passes, so nine leaves room. Input
        // waits get at most three, since no byte arrives.
        int maxPasses;  // in 600 ms
    };
    for (const Case& c : {Case{"waits for input", ProtocolLoop::StepResult::WaitForInput, 3},
                          Case{"waits for a timer", ProtocolLoop::StepResult::WaitForTimer, 9}}) {
        SCOPED_TRACE(c.name);
        int passes = 0;
        loop->registerStep(778, [&passes, &c] {
            ++passes;
            return c.result;
        });
        // A fresh script is built for each round, since each connectWith starts its own run of
        // steps.
        ScriptedSteps steps{[this] { loop->requestExit(); }};
        // Once the script has finished its timer stops, so nothing but the step's own wait wakes the loop.
        steps.step(
            "sizes shown", [&] { return sizesShown(); },
            [&] {
                loop->request(778);
                // The exit 600 ms after the request bounds the passes counted.
                QTimer::singleShot(600, [this] { loop->requestExit(); });
            });
        connectWith(steps);
        EXPECT_GE(passes, 1);
        EXPECT_LE(passes, c.maxPasses);
        // Empties the recorded sizes before the next round connects again.
        host.sizes.clear();
    }
}

// Steps that act follow each other without a round of events in between, but never for long:
// a timer due during an endless run of acting steps still fires, and the run goes on meanwhile.
TEST_F(Connection, AnEndlessRunOfActingStepsStillLetsHandlersRun)
{
    int passes = 0;
    int passesWhenTimerFired = -1;
    bool starved = false;
    QElapsedTimer clock;
    loop->registerStep(779, [&] {
        ++passes;
        // The 5 s guard ends the run if the 50 ms timer never fires. A starved loop then fails the
        // check instead of hanging.
        if (clock.elapsed() > 5000 && !starved) {  // the timer below never came
            starved = true;
            loop->requestExit();
        }
        return ProtocolLoop::StepResult::Acted;
    });
    script.step(
        "sizes shown", [&] { return sizesShown(); },
        [&] {
            clock.start();
            loop->request(779);
            QTimer::singleShot(50, [&] {
                passesWhenTimerFired = passes;
                loop->requestExit();
            });
        });
    connectWith(script);
    EXPECT_FALSE(starved) << "a handler due during the run never ran";
    // More than one pass before the timer fired shows the acting steps kept running while the
    // timer was pending.
    EXPECT_GT(passesWhenTimerFired, 1) << "the run of passes went on until the handler's turn";
}

TEST_F(Connection, RequestsStoredBeforeConnectAreNeverSent)
{
    // Connecting must drop the stored reboot: no reboot reaches the simulator, and only one hello
    // goes out.
    loop->request(50, 0x1A);  // "Reboot" pressed while disconnected
    script.step(
        "sizes shown", [&] { return sizesShown(); }, [&] { loop->requestExit(); });
    connectWith(script);

    ASSERT_TRUE(display.simulator().waitForFrames(3, std::chrono::milliseconds(2000)));
    EXPECT_EQ(display.simulator().state().reboots, 0);
    EXPECT_EQ(countFrames("hello"), 1u);
}

class DroppedLine : public LoopOverFakeLine {
protected:
    static SimulatorOptions options()
    {
        SimulatorOptions o;
        o.failures.enable(FailureMode::DropLine);
        o.failures.dropAfterFrames = 2;  // the hello and the size query
        return o;
    }
    DroppedLine() : LoopOverFakeLine(options()) {}
};

TEST_F(DroppedLine, ALostLineIsReportedOnceAndSendsNothingMore)
{
    script
        .step(
            "sizes shown", [&] { return sizesShown(); }, [] {})
        .step(
            "line lost", [&] { return !comm.Active(); }, [] {})
        .step(
            "loss reported", [&] { return !host.panels[1].isEmpty(); }, [&] { loop->request(50, 0x1A); })
        .step(
            "request dropped", [&] { return loop->state() == 1000; }, [&] { loop->requestExit(); });
    connectWith(script);

    // The loss is reported in panel 1, not through the error list, which stays empty.
    EXPECT_EQ(host.panels[1], "Connection to COM3 lost. Press \"Connect\" to connect again.");
    // The reboot requested after the loss returned the loop to state 1000, yet it never reached
    // the display.
    EXPECT_EQ(display.simulator().state().reboots, 0);
    EXPECT_TRUE(host.errors.empty());
}

}  // namespace
