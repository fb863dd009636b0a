// korvane as a process against the display simulator, which serves a pseudo-terminal registered
// as port link COM3 and logs every frame it takes.
#include "tests/cli/cli_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The disk sizes given to startSim come back in the printed sizes, the empty Disk 1 included, and
// the frame log shows that info needs only the greeting, one size query and the goodbye.
TEST_F(Cli, InfoGreetsPrintsTheSizesAndSaysGoodbye)
{
    startSim({}, {{4, 0, 8, 2}, 512});
    const Outcome r = run({"info", "--port", "COM3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Disk 0: 4 Mb\nDisk 1: 0 Mb\nDisk 2: 8 Mb\nDisk 3: 2 Mb\nSD: 512 Mb")) << r.out.toStdString();
    EXPECT_EQ(frameNames(), (std::vector<std::string>{"hello", "size query", "goodbye"}));
}

TEST_F(Cli, PortsListsTheSimulatorsLink)
{
    startSim();
    const Outcome plain = run({"ports"});
    ASSERT_EQ(plain.exitCode, 0);
    // The plain listing puts COM3 and three spaces before the simulator's link path, so a change
    // in column spacing fails this check.
    EXPECT_TRUE(plain.out.contains(QStringLiteral("COM3   ") + QString::fromStdString(server->linkPath())))
        << plain.out.toStdString();
    const Outcome json = run({"ports", "--json"});
    ASSERT_EQ(json.exitCode, 0);
    // The JSON entry is matched as a whole, with key order, spacing and the empty product string,
    // so any change in how entries are formatted fails here.
    EXPECT_TRUE(json.out.contains(QStringLiteral("{\"port\": \"COM3\", \"path\": \"") + QString::fromStdString(server->linkPath())
                                  + QStringLiteral("\", \"product\": \"\"}")))
        << json.out.toStdString();
    EXPECT_TRUE(json.out.startsWith('[') && json.out.endsWith("]\n")) << json.out.toStdString();
}

TEST_F(Cli, SendTakesCommandsByNameAndPrintsTheRecordsTheyRead)
{
    startSim();
    const Outcome r = run({"send", "--port", "COM3", "kl15-on", "read-config", "reboot"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The output keeps the order of the commands given: a plain command prints "sent <name>", and
    // read-config prints the record it read.
    EXPECT_TRUE(r.out.startsWith("sent kl15-on\nread-config: A6 18 ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("sent reboot\n")) << r.out.toStdString();
    EXPECT_EQ(frameNames(), (std::vector<std::string>{"hello", "size query", "kl 15 on", "read config", "reboot", "goodbye"}));
}

TEST_F(Cli, GuardedCommandsAndNamesAreRefusedWithoutYesBeforeAnythingIsSent)
{
    startSim();
    const QString sd = folder("names");
    // This name cannot be written in code page 1252, so sd-upload must refuse it without --yes, in
    // the same way as the guarded commands.
    writeFile(sd + QStringLiteral("/\u0416.txt"), "x");  // not in code page 1252
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"send", "--port", "COM3", "reset-all-bc"}, "0x28"},
        {{"send", "--port", "COM3", "reboot", "erase-config"}, "0x10"},
        {{"send", "--port", "COM3", "reset-service-records"}, "0x37"},
        {withPort({"sd-upload", sd}), "cannot be written in code page 1252"},
    };
    // Each refusal exits with 2 and names what was refused, either the command's code or the
    // name's problem, along with the --yes that would allow it.
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("--yes")) << r.err.toStdString();
    }
    // An empty frame log shows that every refusal happened before the port was opened.
    EXPECT_TRUE(loggedNames().empty()) << "a refused command opened the port";
    // With --yes the same command is sent, between the usual greeting and goodbye.
    const Outcome yes = run({"send", "--port", "COM3", "--yes", "reset-all-bc"});
    EXPECT_EQ(yes.exitCode, 0) << yes.err.toStdString();
    EXPECT_EQ(frameNames(), (std::vector<std::string>{"hello", "size query", "reset all BC", "goodbye"}));
}

TEST_F(Cli, SdUploadSendsEveryFileAndPrintsOneResultLineEach)
{
    startSim();
    const QString pc = folder("pc");
    // The files are written out of order and one of them is empty, so the check below shows that
    // results come sorted by name and that an empty file still counts as written.
    writeFile(pc + "/b.bin", pattern(600, 2));
    writeFile(pc + "/a.bin", pattern(250, 1));
    writeFile(pc + "/c.bin", QByteArray());
    // The card gets a logos folder first, and the upload then puts each file under /logos/.
    QDir(server->simulator().storageOptions().sdFolder.string().c_str()).mkpath("logos");
    const Outcome r = run(withPort({"sd-upload", pc, "--to", "/logos/"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "/logos/a.bin\twritten\n/logos/b.bin\twritten\n/logos/c.bin\twritten\n");
    const fs::path sd = server->simulator().storageOptions().sdFolder / "logos";
    EXPECT_EQ(readFile(sd / "a.bin"), pattern(250, 1));
    EXPECT_EQ(readFile(sd / "b.bin"), pattern(600, 2));
    // The output here is not a terminal, so nothing at all goes to stderr.
    EXPECT_TRUE(r.err.isEmpty()) << "no progress bar without a terminal: " << r.err.toStdString();
}

TEST_F(Cli, AFailingFileEndsWithExitOneItsResultLineAndTheOthersGoOn)
{
    FailureSettings wrong;
    wrong.enable(FailureMode::WrongSum).at(1, 2);
    const struct {
        FailureSettings failures;
        bool undecodableName;
        QStringList extra;
        const char* out;
    } cases[] = {
        {wrong, false, {}, "/a.bin\tsum error at block 2\n/b.bin\twritten\n"},
        // a name the locale cannot decode is listed too, and ends in its own result
        {{},
         true,
         {"--yes"},
         "/a.bin\twritten\n/b.bin\twritten\n/\xef\xbf\xbd\xef\xbf\xbd.bin\tname not writable on the display\n"},
    };
    for (const auto& c : cases) {
        // Each case needs a simulator with its own failure settings, so one left running from the
        // earlier case is stopped first.
        if (server)
            server->stop();
        startSim(c.failures);
        // A fresh folder for each case keeps one case's files out of the next.
        QTemporaryDir pcDir;
        const QString pc = pcDir.path();
        writeFile(pc + "/a.bin", pattern(700, 1));
        writeFile(pc + "/b.bin", pattern(300, 2));
        if (c.undecodableName) {
            // These two bytes are not valid UTF-8, so the listing shows the name with replacement
            // characters. The case passes --yes so that this name gets as far as the display's own
            // refusal.
            const fs::path bad = fs::path(pc.toStdString()) / std::string("\xff\xfe.bin");
            FILE* f = std::fopen(bad.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
        }
        const Outcome r = run(withPort(QStringList{"sd-upload", pc} + c.extra));
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
        // b.bin arrives intact in both cases, which shows that a failing file does not stop the
        // files after it.
        EXPECT_EQ(readFile(server->simulator().storageOptions().sdFolder / "b.bin"), pattern(300, 2));
    }
}

TEST_F(Cli, FlashLoadsOneImageIntoTheSlotThePageNumbers)
{
    startSim();
    QTemporaryDir images;
    writeFile(images.filePath("logos.imz"), pattern(1500, 3));
    const Outcome r = run({"flash", "--port", "COM3", "--slot", "8", images.filePath("logos.imz")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, images.filePath("logos.imz") + "\twritten\n");
    const QByteArray slot = readFile(server->simulator().storageOptions().flashFolder / "logos.imz");
    // Only the image's 1500 bytes are compared, because the stored slot may hold more than the
    // image.
    EXPECT_EQ(slot.left(1500), pattern(1500, 3));
}

TEST_F(Cli, AnImageLargerThanItsDiskIsRefusedAfterTheGreeting)
{
    // Disk 0 is 1 Mb here, and that is the disk that slot 1 ("1. sys.imz") is checked against.
    startSim({}, {{1, 4, 4, 4}, 512});
    QTemporaryDir images;
    // This is 1024 * 1024 + 1 = 1048577 bytes, one byte more than the 1048576 the display reports,
    // so the image is refused with exit 2.
    writeFile(images.filePath("sys.imz"), pattern(1024 * 1024 + 1, 4));
    const Outcome r = run({"flash", "--port", "COM3", "--slot", "1", images.filePath("sys.imz")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("sys.imz has 1048577 bytes; the display reported 1 Mb (1048576 bytes) for \"1. sys.imz\"."))
        << r.err.toStdString();
    // Only greeting, size query and goodbye are logged: the size check needs the display's answer,
    // but no image byte is sent.
    EXPECT_EQ(frameNames(), (std::vector<std::string>{"hello", "size query", "goodbye"}));
}

TEST_F(Cli, AMissingPortEndsWithThreeAndTheSystemsReason)
{
    // No such device exists, so the open fails and the message carries the system's text for
    // ENOENT.
    const Outcome r = run({"info", "--port", "/dev/ttyUSB9", "--timeout", "1"});
    EXPECT_EQ(r.exitCode, 3);
    // One line: the port as it was given, not the number it stands under, and the system's reason.
    EXPECT_EQ(r.err,
              QStringLiteral("korvane: cannot open /dev/ttyUSB9: %1\n").arg(QString::fromLocal8Bit(std::strerror(ENOENT))));
}

TEST_F(Cli, AMalformedBluetoothAddressIsAUsageErrorThatShowsTheForm)
{
    // Five groups, seven groups and a device name each fail the six-group form.
    for (const char* port : {"rfcomm://98:D3:31:F5:1A", "rfcomm://98:D3:31:F5:1A:2B:31", "rfcomm://HC-05"}) {
        const Outcome r = run({"info", "--port", port, "--timeout", "1"});
        EXPECT_EQ(r.exitCode, 2) << port;
        EXPECT_TRUE(r.err.contains("is not a Bluetooth address; write rfcomm://AA:BB:CC:DD:EE:FF")) << r.err.toStdString();
    }
}

TEST_F(Cli, AComNameTheMapDoesNotListIsRefusedAtOnceWithTheListedPorts)
{
    startSim();
    // A day's time-out: a korvane that waited for it would not end within the run's wait.
    const Outcome r = run({"info", "--port", "com99", "--timeout", "86400"}, 20000);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.startsWith("korvane: COM99 is not listed; the ports are:\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("\n  COM3  ")) << r.err.toStdString();
    // The simulator's log stays empty because the unlisted name is refused before any port is
    // opened.
    EXPECT_TRUE(server->simulator().log().empty()) << "nothing reaches the display";
    // A listed name still connects.
    EXPECT_EQ(run({"info", "--port", "COM3"}).exitCode, 0);
}

TEST_F(Cli, ALineLostMidTransferEndsWithThreeAndMarksTheFileWhereItStood)
{
    FailureSettings drop;
    drop.enable(FailureMode::DropLine).at(1, 3);
    drop.dropAfterFrames = 1;
    const QString pc = folder("pc");
    writeFile(pc + "/a.bin", pattern(2000, 1));
    writeFile(pc + "/b.bin", pattern(10, 2));
    const QString image = folder("images") + "/diag.imz";
    writeFile(image, pattern(5000, 3));
    // The display acknowledged the struck block before the line dropped.
    const struct {
        QStringList args;
        QString out;
    } cases[] = {
        {withPort({"sd-upload", pc}), "/a.bin\tline lost at byte 750\n/b.bin\tnot sent\n"},
        {{"flash", "--port", "COM3", "--slot", "7", image}, image + "\tline lost at byte 3072\n"},
    };
    for (const auto& c : cases) {
        if (server)
            server->stop();
        startSim(drop);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, 3) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("connection to COM3 lost")) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(Cli, ASilentDisplayEndsWithFourAfterTheTimeout)
{
    FailureSettings silent;
    // A silent display makes info wait out its 1 s timeout and end with 4. The 8 s bound allows
    // for start-up, and the goodbye is still sent last.
    silent.enable(FailureMode::Silent);
    startSim(silent);
    const auto begin = std::chrono::steady_clock::now();
    const Outcome r = run({"info", "--port", "COM3", "--timeout", "1"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.err.contains("did not answer within 1 s")) << r.err.toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 8s);
    EXPECT_EQ(frameNames().back(), "goodbye");
}

TEST_F(Cli, CtrlCMidUploadSaysGoodbyeMarksTheFileAndExits130)
{
    FailureSettings slow;
    // With 20 ms added to every reply, the 400 blocks of 250 bytes below take at least 8 s, which
    // leaves time to interrupt the upload while it runs.
    slow.enable(FailureMode::DelayReplies).at(0, 0);
    slow.replyDelay = 20ms;
    startSim(slow);
    const QString pc = folder("pc");
    writeFile(pc + "/big.bin", pattern(250 * 400, 5));
    writeFile(pc + "/next.bin", pattern(10, 6));
    QProcess p;
    p.start(QStringLiteral(KORVANE_EXE), withPort({"sd-upload", pc}));
    ASSERT_TRUE(p.waitForStarted());
    // Waiting for six frames lets the upload get under way before SIGINT is sent.
    ASSERT_TRUE(server->simulator().waitForFrames(6, 15s)) << "the upload did not start";
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 130);
    // Stopped where the display had acknowledged, on a block's end, before the file's end; a
    // block that had gone unanswered is told.
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral(
                "^/big\\.bin\tstopped at byte (\\d+)(; (\\d+) more bytes sent, not confirmed)?\n/next\\.bin\tnot sent\n$"))
            .match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const int stoppedAt = m.captured(1).toInt();
    const int unconfirmed = m.captured(3).toInt();
    EXPECT_GT(stoppedAt, 0);
    // The stop lands on a block boundary, after at least one block and before the end: stoppedAt
    // is a multiple of 250 between 250 and 99750.
    EXPECT_LT(stoppedAt, 250 * 400);
    EXPECT_EQ(stoppedAt % 250, 0);
    // Group 3 is empty when the optional part is missing, and toInt then gives 0, so 0 means no
    // unconfirmed block.
    EXPECT_TRUE(unconfirmed == 0 || unconfirmed == 250) << unconfirmed;
    // The card holds what was reported: the acknowledged bytes, and at most the block told of.
    const std::vector<std::string> names = frameNames();
    // The card file is read straight from the root's sd folder. It must hold at least the
    // acknowledged bytes and at most one more block.
    const QByteArray stored = readFile(fs::path(root.path().toStdString()) / "sd" / "big.bin");
    EXPECT_GE(stored.size(), stoppedAt);
    EXPECT_LE(stored.size(), stoppedAt + unconfirmed) << out.toStdString();
    EXPECT_EQ(names.back(), "goodbye");
    // With no "SD close" frame, the display never treats the partial file as finished.
    EXPECT_EQ(std::count(names.begin(), names.end(), "SD close"), 0) << "a partial file is never closed";
}

TEST_F(Cli, TheTraceNamesEveryFrameInBothDirections)
{
    startSim();
    const QString log = root.filePath("trace.log");
    const Outcome r = run({"send", "--port", "COM3", "--log", log, "reboot"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QStringList shown;
    for (const QString& line : lines)
        shown << line.section(']', 1).trimmed();
    // The greeting, size query, command and goodbye appear as sent frames, and the single reply is
    // the display's answer to the size query.
    EXPECT_EQ(shown,
              (QStringList{"-> A1 04 34 45 56 67  hello", "-> A6 01 20  size query", "<- 20 04 04 04 04 20  reply",
                           "-> A6 01 1A  command Reboot", "-> AE 00 55  goodbye"}));
}

}  // namespace
