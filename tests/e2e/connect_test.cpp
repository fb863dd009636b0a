/*
 * End-to-end tests that drive the main window against a simulated display over a pseudo-terminal,
 * checking what the window shows and which frames reach the line while it connects, waits for
 * replies and exits. Each fixture builds the simulator's options (volume sizes, failure modes) and
 * hands them to WindowOverPty. Each test lists script steps, each a condition and an action, and
 * connectWith runs the connect loop while those steps are checked. Most scripts end by pressing
 * Button2 to exit. Once connectWith returns, the recorded frames, panel texts and widget states
 * are compared.
 */
#include "tests/e2e/window_fixture.h"

#include "serial/uucp_lock_posix.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
// Colour of a size or image-file field whose volume the reply reports; kRed marks an absent one,
// as the storage-panel test checks field by field.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

class Connect : public WindowOverPty {
protected:
    // Only the second of the four volumes has a size, 10, and the last value, which Edit10 shows,
    // is 0.
    Connect() : WindowOverPty(volumes({0, 10, 0, 0}, 0)) {}
};

TEST_F(Connect, PagesAppearWithTheDiskImageLoaderInFrontAndSizesShow)
{
    // Before any connect the page control is hidden and all five size fields read 0.
    EXPECT_FALSE(window->cxPageControl1->isVisible());
    for (KEdit* e :
         {window->Panel2->Edit6, window->Panel2->Edit7, window->Panel2->Edit8, window->Panel2->Edit9, window->Panel2->Edit10})
        EXPECT_EQ(e->text(), "0");

    // Exit is pressed once greeted() holds, so the line carries one hello, one size query and one
    // goodbye before connectWith returns.
    script.step(
        "sizes shown", [&] { return greeted(); }, [&] { press("Button2"); });
    connectWith(script);

    // After Exit the disk-image page stays shown and in front, while the chip and the port are
    // gone.
    EXPECT_TRUE(window->cxPageControl1->isVisible());
    EXPECT_EQ(window->cxPageControl1->ActivePage(), window->TabSheet4);
    EXPECT_FALSE(window->Panel1->Image1->isVisible()) << "the port is closed after Exit";
    EXPECT_EQ(panel(0), "Disconnected");
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(window->comm().Active());

    // The hello is the first frame on the line, the size query follows (500 ms later, which the
    // protocol trace's test checks by the shell's own clock), the goodbye ends it.
    ASSERT_TRUE(server->simulator().waitForFrames(3, std::chrono::milliseconds(2000)));
    // Exactly three frames; a fourth would mean something went out after the goodbye or was sent
    // twice.
    const auto log = frames();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].raw, (Bytes{0xA1, 0x04, 0x34, 0x45, 0x56, 0x67}));
    EXPECT_EQ(log[1].raw, (Bytes{0xA6, 0x01, 0x20}));
    EXPECT_EQ(log[2].raw, (Bytes{0xAE, 0x00, 0x55}));
}

TEST_F(Connect, SizeReplyWithOnlyDisk1PaintsTheStoragePanel)
{
    script.step(
        "sizes shown", [&] { return greeted(); }, [&] { press("Button2"); });
    connectWith(script);

    // Each row pairs a volume's size field with its image-file box and picker, the text the size
    // field must show and whether the reply reports that volume; only the second row is present,
    // matching volumes({0, 10, 0, 0}, 0).
    struct Field {
        KEdit* size;
        KEdit* imageFile;
        QWidget* picker;
        const char* text;
        bool present;
    };
    const Field fields[] = {
        {window->Panel2->Edit6, window->TabSheet4->imageFileBox[0], window->TabSheet4->imagePicker[0], "0", false},
        {window->Panel2->Edit7, window->TabSheet4->imageFileBox[1], window->TabSheet4->imagePicker[1], "10", true},
        {window->Panel2->Edit8, window->TabSheet4->imageFileBox[2], window->TabSheet4->imagePicker[2], "0", false},
        {window->Panel2->Edit9, window->TabSheet4->imageFileBox[3], window->TabSheet4->imagePicker[3], "0", false},
    };
    for (const Field& f : fields) {
        const auto name = f.size->objectName().toStdString();
        EXPECT_EQ(f.size->text(), f.text) << name;
        EXPECT_EQ(f.size->Color(), f.present ? kGreen : kRed) << name;
        EXPECT_EQ(f.picker->isEnabled(), f.present) << name;
        // An absent volume's image-file box is painted red as well; the present one is only
        // checked not to be red, below.
        if (!f.present) {
            EXPECT_EQ(f.imageFile->Color(), kRed) << f.imageFile->objectName().toStdString();
        }
    }
    EXPECT_NE(window->TabSheet4->imageFileBox[1]->Color(), kRed);
    // An SD size of 0 leaves Edit10 red and cxTabSheet4 disabled.
    EXPECT_EQ(window->Panel2->Edit10->text(), "0");
    EXPECT_EQ(window->Panel2->Edit10->Color(), kRed);
    EXPECT_FALSE(window->cxPageControl1->pageEnabled(window->cxTabSheet4));
}

class FullCard : public WindowOverPty {
protected:
    // Every volume has size 4 and the SD size is 4080, and the simulator sends each reply in three
    // pieces 80 ms apart, so the window polls while a reply is still incomplete.
    static SimulatorOptions options()
    {
        SimulatorOptions o = volumes({4, 4, 4, 4}, 4080);
        o.failures.enable(FailureMode::SplitReplies);
        o.failures.splitPieces = 3;
        o.failures.splitPause = std::chrono::milliseconds(80);
        return o;
    }
    FullCard() : WindowOverPty(options()) {}
};

TEST_F(FullCard, ReplyInPiecesIsDecodedWhenCompleteAndSdByte255Shows4080)
{
    QString sdWhilePieces;
    int32_t stateWhilePieces = -1;
    script
        .step(
            "first piece arrived",
            [&] {
                // sentBytes counts what the simulator has written so far; between 2 and 5 bytes
                // means the first reply has started but is not yet complete.
                const size_t n = server->sentBytes().size();
                return n >= 2 && n < 6;
            },
            [&] {
                // Read mid-reply: Edit10 must still show 0 and the loop must still be in state 1,
                // so nothing is decoded from a partial reply.
                sdWhilePieces = window->Panel2->Edit10->text();
                stateWhilePieces = loop().state();
            })
        .step(
            "sizes shown", [&] { return greeted(); }, [&] { press("Button2"); });
    connectWith(script);

    EXPECT_EQ(stateWhilePieces, 1) << "still waiting for the reply while it arrives";
    EXPECT_EQ(sdWhilePieces, "0") << "decoded before the reply was complete";
    // Once the reply is complete it shows 4080 in Edit10 and 4 for every volume, and the SD page
    // becomes enabled.
    EXPECT_EQ(window->Panel2->Edit10->text(), "4080");
    EXPECT_EQ(window->Panel2->Edit10->Color(), kGreen);
    EXPECT_TRUE(window->cxPageControl1->pageEnabled(window->cxTabSheet4));
    for (KEdit* e : {window->Panel2->Edit6, window->Panel2->Edit7, window->Panel2->Edit8, window->Panel2->Edit9})
        EXPECT_EQ(e->text(), "4");
}

class SilentDisplay : public WindowOverPty {
protected:
    static SimulatorOptions options()
    {
        // Default options plus the Silent failure, so the display never answers and the window is
        // left waiting on the size query's reply.
        SimulatorOptions o;
        o.failures.enable(FailureMode::Silent);
        return o;
    }
    SilentDisplay() : WindowOverPty(options()) {}
};

TEST_F(SilentDisplay, ExitWhileAReplyIsAwaitedSendsTheGoodbyeAtOnce)
{
    QElapsedTimer sinceExit;
    // Fires once the hello and the size query are out and panel 4 reads "1"; the timer starts just
    // before Exit, so the elapsed time covers only the wait for the goodbye.
    script.step(
        "size query sent", [&] { return frameCount() == 2 && panel(4) == "1"; },
        [&] {
            sinceExit.start();
            press("Button2");
        });
    connectWith(script);

    ASSERT_TRUE(server->simulator().waitForFrames(3, std::chrono::milliseconds(2000)));
    // The goodbye must leave within a second of Exit, not after a reply times out; Edit6 stays 0
    // because no reply came.
    EXPECT_LT(sinceExit.elapsed(), 1000);
    EXPECT_EQ(frames().back().name, "goodbye");
    EXPECT_EQ(window->Panel2->Edit6->text(), "0");
    EXPECT_FALSE(window->comm().Active());
}

TEST_F(Connect, NoUsablePortCountsAttemptsUntilExit)
{
    // Port 200 cannot be opened, so the loop keeps retrying and panel 0 counts the attempts; Exit
    // comes at the fourth.
    window->comm().SetComPortNo(200);
    script.step(
        "fourth attempt", [&] { return panel(0) == "try connect 4"; }, [&] { press("Button2"); });
    connectWith(script);

    // Panel 0's tooltip keeps the system's text for the failed open.
    EXPECT_TRUE(window->StatusBar1->panelToolTip(0).contains("No such file or directory"))
        << window->StatusBar1->panelToolTip(0).toStdString();
    // No port opened, so nothing reached the line, the page control never appeared and the chip
    // stayed hidden.
    EXPECT_TRUE(server->receivedBytes().empty());
    EXPECT_FALSE(window->cxPageControl1->isVisible());
    EXPECT_FALSE(window->Panel1->Image1->isVisible()) << "no port was ever open";
    EXPECT_TRUE(errors.empty());
}

TEST_F(Connect, APortAnotherProgramHoldsNamesTheHolderAndOpensOnceItLetsGo)
{
    // Another program holds COM3 by the port's lock file: `sleep`, standing in for a serial server.
    QTemporaryDir lockFolder;
    ASSERT_TRUE(lockFolder.isValid());
    window->comm().SetLockFolder(lockFolder.path().toStdString());
    // The lock goes in a temporary folder given to the comm, named LCK.. plus the device's lock
    // name, so the test stays out of the system lock folder.
    const std::string lockFile = lockFolder.path().toStdString() + "/LCK.." + nrplatform::LockNameForDevice(server->slavePath());
    // The child becomes sleep 60 and acts as the holder; _exit(127) is reached only if execl
    // fails.
    pid_t holder = ::fork();
    if (holder == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Returns the holder's process name from /proc, or an empty array if it cannot be read.
    auto holderName = [&] {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(holder));
        return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
    };
    // Waits up to about 3 s (300 × 10 ms) for the child to become sleep, so the window names sleep
    // and not the forked test process.
    for (int i = 0; i < 300 && holderName() != "sleep"; ++i)
        QThread::msleep(10);
    {
        QFile lock(QString::fromStdString(lockFile));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // The lock holds the holder's pid right-aligned in ten characters, then a newline.
        lock.write(QStringLiteral("%1\n").arg(holder, 10).toLatin1());
    }
    const QString named = QStringLiteral("COM3 is busy: held by sleep (pid %1)").arg(holder);
    QString whileHeld, tipWhileHeld;
    script
        .step(
            "second attempt", [&] { return panel(0) == "try connect 2"; },
            [&] {
                // Read at the second attempt while the lock is live; the holder is then killed and
                // reaped, leaving a stale lock the next attempt must see through. Setting holder
                // to -1 keeps the cleanup below from killing it again.
                whileHeld = panel(1);
                tipWhileHeld = window->StatusBar1->panelToolTip(0);
                ::kill(holder, SIGKILL);  // the other program ends; its lock stays behind, stale
                ::waitpid(holder, nullptr, 0);
                holder = -1;
            })
        .step(
            "greeted", [&] { return greeted(); }, [&] { press("Button2"); });
    connectWith(script);
    // Cleanup for a script that ended before the second attempt.
    if (holder > 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }

    EXPECT_EQ(whileHeld, named);
    // The tooltip carries the part after " is ", that is "busy: held by sleep (pid N)".
    EXPECT_TRUE(tipWhileHeld.contains(named.section(QStringLiteral(" is "), 1))) << tipWhileHeld.toStdString();
    EXPECT_EQ(countFrames("hello"), 1u) << "nothing reached the line while the port was held";
    EXPECT_EQ(frames().front().name, "hello");
    // After Exit no lock file is left, the stale one included.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(lockFile))) << "our lock goes with the port";
    EXPECT_TRUE(errors.empty());
}

TEST_F(Connect, ConnectTwiceAndExitOnceGreetsTwiceSaysGoodbyeOnce)
{
    // Button8 is pressed from a zero-delay timer so the second connect starts from the event loop;
    // runDepth reaching 2 shows the second loop running inside the first, and the second greeting
    // waits for a second size query.
    script
        .step(
            "first greeting", [&] { return greeted(); }, [&] { QTimer::singleShot(0, window.get(), [&] { press("Button8"); }); })
        .step(
            "second loop running", [&] { return loop().runDepth() == 2; }, [] {})
        .step(
            "second greeting", [&] { return countFrames("size query") == 2 && greeted(); }, [&] { press("Button2"); });
    connectWith(script);

    // Five frames: two hellos, two size queries, one goodbye; afterwards no loop is running.
    ASSERT_TRUE(server->simulator().waitForFrames(5, std::chrono::milliseconds(2000)));
    EXPECT_EQ(countFrames("hello"), 2u);
    EXPECT_EQ(countFrames("goodbye"), 1u);
    EXPECT_FALSE(window->comm().Active());
    EXPECT_EQ(loop().runDepth(), 0);
}

TEST_F(Connect, ClosingTheWindowWhileConnectedSaysGoodbyeAndCloses)
{
    // Closing the window instead of pressing Exit must still send one goodbye and release the
    // port.
    script.step(
        "greeted", [&] { return greeted(); }, [&] { window->close(); });
    connectWith(script);

    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(server->simulator().waitForFrames(3, std::chrono::milliseconds(2000)));
    EXPECT_EQ(countFrames("goodbye"), 1u);
    EXPECT_FALSE(window->comm().Active());
    EXPECT_TRUE(errors.empty());
}

TEST_F(Connect, CommandPressedBeforeConnectIsNeverSent)
{
    // Pressed while disconnected; the simulator must count no reboot and see only the hello, the
    // size query and the goodbye.
    press("BitBtn19");  // "Reboot" while disconnected
    script.step(
        "greeted", [&] { return greeted(); }, [&] { press("Button2"); });
    connectWith(script);

    ASSERT_TRUE(server->simulator().waitForFrames(3, std::chrono::milliseconds(2000)));
    EXPECT_EQ(server->simulator().state().reboots, 0);
    EXPECT_EQ(frameCount(), 3u);
}

class DroppedLine : public WindowOverPty {
protected:
    static SimulatorOptions options()
    {
        SimulatorOptions o;
        // The simulator drops the line after two frames, and does so again on the next connect.
        o.failures.enable(FailureMode::DropLine);
        o.failures.dropAfterFrames = 2;  // the hello and the size query
        return o;
    }
    DroppedLine() : WindowOverPty(options()) {}
};

TEST_F(DroppedLine, ALostLineIsShownAndConnectGreetsTheDisplayAgain)
{
    // afterReconnect starts non-empty so that a step which never ran fails the empty-text check.
    QString shown, afterReconnect = QStringLiteral("(not reached)");
    bool chipWhileConnected = false, chipAfterLoss = true, chipAfterReconnect = false;
    // Read the chip while the line is surely up: between the hello and the size query, after
    // whose answer the simulator drops the line (and the loss may be noticed within a pass).
    script
        .step(
            "hello sent", [&] { return countFrames("hello") == 1; },
            [&] { chipWhileConnected = window->Panel1->Image1->isVisible(); })
        .step(
            "loss shown", [&] { return panel(1).contains("lost"); },
            [&] {
                shown = panel(1);
                chipAfterLoss = window->Panel1->Image1->isVisible();
                // Connect is pressed from a zero-delay timer so it runs from the event loop rather
                // than inside this action.
                QTimer::singleShot(0, window.get(), [&] { press("Button8"); });
            })
        // read at the second hello: the simulator drops this line too after its size query
        .step(
            "hello again", [&] { return countFrames("hello") == 2; },
            [&] {
                // At the second hello, panel 1 must already be clear of the loss text and the chip
                // shown again.
                afterReconnect = panel(1);
                chipAfterReconnect = window->Panel1->Image1->isVisible();
            })
        .step(
            "greeted again", [&] { return countFrames("size query") == 2 && greeted(); }, [&] { press("Button2"); });
    connectWith(script);

    EXPECT_EQ(shown, "Connection to COM3 lost. Press \"Connect\" to connect again.");
    EXPECT_EQ(afterReconnect, QString()) << "the old loss must not outlive the new greeting";
    EXPECT_TRUE(chipWhileConnected);
    EXPECT_FALSE(chipAfterLoss) << "no display is connected after a loss";
    EXPECT_TRUE(chipAfterReconnect);
    EXPECT_EQ(countFrames("hello"), 2u);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
