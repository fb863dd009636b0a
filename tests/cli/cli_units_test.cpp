// The plain parts of the command line: options, the send arguments, the trace's frame cutting, the
// progress bar.
#include "cli/cli_loop_host.h"
#include "cli/cli_options.h"
#include "cli/progress_bar.h"
#include "cli/send_commands.h"
#include "cli/transfer_results.h"
#include "protocol/command_catalogue.h"
#include "protocol/frame_trace.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Each case only needs its phrase somewhere in the error, so a message may say more around it.
// Parsing runs a second time only to print the whole error on failure.
TEST(CliOptions, BadArgumentsAreUsageErrorsThatSayWhy)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no command given"},
        {{"upload"}, "unknown command 'upload'"},
        {{"info", "--link", "serial"}, "--link takes uart, bluetooth or wifi"},
        {{"info", "--timeout", "0"}, "--timeout takes whole seconds"},
        {{"info", "--to", "/x/"}, "--to does not apply to 'info'"},
        {{"sd-upload", "dir", "--to", "logos"}, "--to takes an SD folder"},
        {{"sd-upload", "dir", "--codepage", "866"}, "--codepage takes 1250 to 1254"},
        {{"flash", "sys.imz"}, "'flash' needs --slot 1 to 8"},
        {{"flash", "--slot", "9", "sys.imz"}, "--slot takes 1 to 8"},
        {{"send"}, "'send' needs at least one command name"},
        {{"info", "--port"}, "--port needs a value"},
        {{"info", "--port", ""}, "--port needs a port name, not an empty one"},
        {{"info", "--port="}, "--port needs a port name, not an empty one"},
        {{"ports", "extra"}, "'ports' takes no arguments"},
        {{"backup"}, "'backup' takes one settings file"},
        {{"compare", "a.json", "b.json"}, "'compare' takes one settings file"},
        {{"backup", "--write-serial", "a.json"}, "--write-serial applies to 'restore' only"},
        {{"compare", "a.json", "--keep-serial"}, "--keep-serial applies to 'restore' only"},
        {{"restore", "--keep-serial", "--write-serial", "a.json"}, "exclude each other"},
    };
    for (const auto& c : cases)
        EXPECT_NE(parseCliOptions(c.args).error.find(c.error), std::string::npos)
            << "for " << (c.args.empty() ? "" : c.args[0]) << ": " << parseCliOptions(c.args).error;
}

TEST(CliOptions, ValuesReachTheirFields)
{
    // Both --slot=8 and a value in the next argument are accepted, and -y sets yes. The one
    // non-option argument becomes the command's argument.
    const CliOptions o =
        parseCliOptions({"flash", "--slot=8", "--port", "/dev/ttyUSB0", "--link", "wifi", "--timeout", "3", "-y", "logos.imz"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.command, "flash");
    EXPECT_EQ(o.arguments, std::vector<std::string>{"logos.imz"});
    EXPECT_EQ(o.slot, 8);
    EXPECT_EQ(o.port, "/dev/ttyUSB0");
    // wifi, the third of uart, bluetooth and wifi, is index 2. --timeout takes seconds, so 3
    // becomes 3000 ms.
    EXPECT_EQ(o.linkIndex, 2);
    EXPECT_EQ(o.timeoutMs, 3000);
    EXPECT_TRUE(o.yes);
    // serialChoice is 0 with neither flag, 1 for --keep-serial and 2 for --write-serial. A flag
    // given before the command still counts.
    EXPECT_EQ(parseCliOptions({"restore", "a.json"}).serialChoice, 0);
    EXPECT_EQ(parseCliOptions({"restore", "--write-serial", "a.json"}).serialChoice, 2);
    EXPECT_EQ(parseCliOptions({"--keep-serial", "restore", "a.json"}).serialChoice, 1);
    // The help text of every command carries examples.
    for (const char* command : {"ports", "info", "send", "sd-upload", "flash", "backup", "compare", "restore"})
        EXPECT_NE(commandHelp(command).find("Examples:"), std::string::npos) << command;
}

TEST(SendArguments, NamesAndValuesBecomeTheCatalogueCommandTheButtonSends)
{
    // Each frame is A6, then the count of bytes after it, then the command's byte, then any value.
    // For example, brightness=70 ends in 0x46, which is 70, after the count 0x02 for two bytes,
    // while reboot's count is 0x01.
    const struct {
        const char* argument;
        Bytes frame;          // empty: refused
        const char* refusal;  // a part of the message
    } cases[] = {
        {"reboot", {0xA6, 0x01, 0x1A}, nullptr},
        {"kl15-on", {0xA6, 0x01, 0x34}, nullptr},
        {"kl15-off", {0xA6, 0x01, 0x33}, nullptr},
        {"save-background", {0xA6, 0x02, 0x2C, 0x05}, nullptr},
        {"brightness=70", {0xA6, 0x02, 0x32, 0x46}, nullptr},
        {"brightness=0", {0xA6, 0x02, 0x32, 0x00}, nullptr},
        {"doors=64", {0xA6, 0x02, 0x14, 0x40}, nullptr},
        {"mirror-up", {0xA6, 0x02, 0x1B, 0x01}, nullptr},  // no mirror chosen
        {"mirror-left=left", {0xA6, 0x02, 0x1B, 0x14}, nullptr},
        {"mirror-down=right", {0xA6, 0x02, 0x1B, 0x22}, nullptr},
        {"brightness", {}, "brightness needs a number: brightness=0..100"},
        {"brightness=101", {}, "give a number from 0 to 100"},
        {"doors=-1", {}, "give a number from 0 to 64"},
        {"doors=5x", {}, "give a number from 0 to 64"},
        {"mirror-up=up", {}, "the mirror is left or right"},
        {"reboot=1", {}, "reboot takes no value"},
        {"save-config", {}, "a page of the window"},
        {"set-gamma-ili9486", {}, "a page of the window"},
        {"kl15", {}, "unknown command name 'kl15'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const SendArgument parsed = parseSendArgument(c.argument);
        // A refused argument yields no request at all, only an error holding the case's phrase. An
        // accepted one must turn into exactly the case's bytes.
        if (c.refusal) {
            EXPECT_FALSE(parsed.request.has_value());
            EXPECT_NE(parsed.error.find(c.refusal), std::string::npos) << parsed.error;
        } else {
            ASSERT_TRUE(parsed.request.has_value()) << parsed.error;
            EXPECT_EQ(frameOf(*parsed.request), c.frame);
        }
    }
}

TEST(SendArguments, TheListGivesEachCommandItsOwnLabelAndWhatItNeeds)
{
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"kl15-on", "kl15-on                A6 01 34         kl 15 on"},
        {"kl15-off", "kl15-off               A6 01 33         kl 15 off"},
        {"brightness", "brightness             A6 02 32 NN      Brightness (brightness=0..100)"},
        {"reset-all-bc", "reset-all-bc           A6 01 28         Reset all BC  (needs --yes)"},
    };
    // A list line holds the name padded to a column, then the frame with NN where the value goes,
    // then the label. Commands that need --yes get a note saying so.
    for (const auto& c : cases)
        EXPECT_EQ(sendListLine(*findCommand(c.name)), c.line);
    // sendable adds 1 for each command that korvane send accepts. Seven catalogue commands, the
    // saves and the gamma tables, are left to the window's pages.
    size_t listed = 0;
    for (const Command& c : commands())
        listed += sendable(c);
    EXPECT_EQ(listed, commands().size() - 7) << "all but the saves and the gamma tables";
}

TEST(FrameTrace, BytesSentInPiecesAreCutIntoWholeNamedFrames)
{
    const struct {
        Bytes bytes;
        std::vector<std::string> names;
    } cases[] = {
        {{0xA1, 0x04, 0x34, 0x45, 0x56, 0x67, 0xA6, 0x01, 0x20}, {"hello", "size query"}},
        {{0xA6, 0x02, 0x32, 0x46, 0xAE, 0x00, 0x55}, {"command Brightness", "goodbye"}},
        // the transmission frame says 14 bytes follow and carries 13
        {Bytes{0xA6, 0x0E, 0x23, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xA6, 0x01, 0x1A},
         {"command Save Transmission", "command Reboot"}},
        {{0xAA, 0x03, '/', 'a', 'b', 0xAB, 0x01, 0x55, 0xAC, 0x00}, {"SD open", "SD block", "SD close"}},
        {{0xA6, 0x01, 0x34, 0xA6, 0x01, 0x33}, {"command kl 15 on", "command kl 15 off"}},
        {{0x00, 0xA3, 0x01, 0x07}, {"unknown", "flash open"}},
    };
    // Bytes arrive one at a time, yet each entry must be a whole frame named after its command. A
    // leading byte that starts no frame becomes an unknown entry of its own, and the frame after
    // it is still found.
    for (const auto& c : cases) {
        FrameTrace trace;
        for (uint8_t b : c.bytes)  // one SendChar at a time
            trace.record(TraceDirection::ToDisplay, std::span(&b, 1), 0);
        std::vector<std::string> names;
        for (const TraceEntry& e : trace.entries())
            names.push_back(e.name);
        EXPECT_EQ(names, c.names);
    }
    // The splitter returns nothing until its frame is complete. This 0xA4 frame of 1026 bytes
    // yields no frame after 1025 bytes and one frame after the last byte.
    OutgoingFrameSplitter splitter;
    Bytes flash(1026, 0);
    flash[0] = 0xA4;
    EXPECT_TRUE(splitter.feed(std::span(flash).first(1025)).empty());
    EXPECT_EQ(splitter.feed(std::span(flash).last(1)).size(), 1u);
}

TEST(FrameTrace, TheRingKeepsTheNewestEntries)
{
    // With room for two entries, the third byte pushes out the first. The time argument is in
    // milliseconds and is shown as seconds with three decimals, so 3 prints as 0.003.
    FrameTrace trace(2);
    for (uint8_t b : {0x01, 0x02, 0x03})
        trace.record(TraceDirection::FromDisplay, std::span(&b, 1), b);
    const auto entries = trace.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].bytes, Bytes{0x02});
    EXPECT_EQ(formatTraceEntry(entries[1]), "[     0.003] <- 03  reply");
}

TEST(FrameTrace, ANoteOnTheLinkIsAnEntryOfItsOwnBetweenTheFrames)
{
    FrameTrace trace;
    const Bytes hello{0xA1, 0x04, 0x34, 0x45, 0x56, 0x67};
    trace.record(TraceDirection::ToDisplay, std::span(hello).first(3), 1);
    // The note is entered at once, while the frame it interrupts keeps collecting bytes. So the
    // note comes first and the hello stays whole, entered when its last byte arrives.
    trace.note("Bluetooth link rfcomm://98:D3:31:F5:1A:2B: nothing is set on the link", 2);
    trace.record(TraceDirection::ToDisplay, std::span(hello).last(3), 3);
    const auto entries = trace.entries();
    ASSERT_EQ(entries.size(), 2u) << "the note does not cut the frame in two";
    EXPECT_EQ(formatTraceEntry(entries[0]),
              "[     0.002] -- Bluetooth link rfcomm://98:D3:31:F5:1A:2B: nothing is set on the link");
    EXPECT_EQ(entries[1].bytes, hello);
}

TEST(FrameTrace, ClearingForgetsAFrameCutOffHalfway)
{
    FrameTrace trace;
    const Bytes half{0xA6, 0x01};
    trace.record(TraceDirection::ToDisplay, half, 0);
    // Without clear, the stale A6 01 would wait for one more byte and take the hello's first byte
    // as its own. After clear, the hello is the only entry.
    trace.clear();
    const Bytes hello{0xA1, 0x04, 0x34, 0x45, 0x56, 0x67};
    trace.record(TraceDirection::ToDisplay, hello, 1);
    const auto entries = trace.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "hello");
    EXPECT_EQ(entries[0].bytes, hello);
}

TEST(ProgressBar, RedrawsAtMostTenTimesASecondButAlwaysShowsTheEnd)
{
    std::string screen;
    ProgressBar bar([&](const std::string& s) { screen += s; });
    // An update every 5 ms for a second makes 200 updates, drawn at most once per 100 ms, which
    // gives 10 redraws.
    for (uint64_t ms = 0; ms < 1000; ms += 5)
        bar.update("a.bin", static_cast<int64_t>(ms), 1000, 500, ms);
    EXPECT_EQ(bar.redraws(), 10);
    // The update that reaches 1000 of 1000 draws an eleventh time. The screen then ends with the
    // full bar, 100% and no time left.
    bar.update("a.bin", 1000, 1000, 500, 1001);
    EXPECT_EQ(bar.redraws(), 11);
    EXPECT_NE(screen.rfind("a.bin [########################] 100% 1000/1000 B 500 B/s 0:00 left"), std::string::npos);
    // The bar is 24 marks wide, so 250 of 1000 fills a quarter of it: 6 marks followed by 18
    // dashes.
    EXPECT_EQ(ProgressBar::render("b", 250, 1000, 250).substr(0, 40), "b [######------------------]  25% 250/10");
}

}  // namespace

TEST(ResultLines, EachFileGetsOneLineOnceItsResultIsFinal)
{
    using O = FileResult::Outcome;
    std::string out;
    // offer adds one tab-separated line per row, holding the path and its outcome, once the row's
    // result is final. Sending and WaitingForFile add nothing, and a row that already has its line
    // gets no second one.
    ResultLines lines([&out](const std::string& line) { out += line; });
    // Builds a result with only the fields these lines read: the outcome, the bytes sent (for a
    // lost line) and the block (for a sum error).
    auto result = [](O outcome, int64_t sent = 0, int block = 0) {
        FileResult r;
        r.outcome = outcome;
        r.bytesSent = sent;
        r.block = block;
        return r;
    };
    const struct {
        int row;
        FileResult result;
        const char* adds;
    } steps[] = {
        {0, result(O::Sending, 250), ""},
        {0, result(O::Written, 500), "/a.bin\twritten\n"},
        {0, result(O::Written, 500), ""},    // the same row again: no second line
        {1, result(O::WaitingForFile), ""},  // the file may yet come
        {1, result(O::LineLost, 750), "/b.bin\tline lost at byte 750\n"},
        {2, result(O::SumError, 0, 3), "/c.bin\tsum error at block 3\n"},
        {3, result(O::NotSent), "/d.bin\tnot sent\n"},
    };
    const char* names[] = {"/a.bin", "/b.bin", "/c.bin", "/d.bin"};
    for (const auto& s : steps) {
        const std::string before = out;
        lines.offer(s.row, QString::fromLatin1(names[s.row]), s.result);
        // Only the text this offer appended is compared, so each step is checked on its own.
        EXPECT_EQ(out.substr(before.size()), s.adds) << s.row << " " << s.result.outcomeText().toStdString();
    }
}

// The link's changes as `korvane --verbose` tells them: the first failure and each new reason, not
// every attempt; the opening with its count; the greeting; a lost line once.
TEST(CliLoopHost, TellsEachChangeOfTheLinkOnceAsOneLine)
{
    using P = LinkState::Phase;
    // The reason after the carriage return is the part the lines repeat, followed by advice for
    // that reason.
    const OpenFailure denied = openFailureOf(QStringLiteral("Device \"COM3\" Open Error !!!\rPermission denied"));
    const OpenFailure busy = openFailureOf(QStringLiteral("Device \"COM3\" Open Error !!!\rDevice or resource busy"));
    const QString port = QStringLiteral("/dev/ttyUSB0");
    std::vector<std::string> lines;
    CliLoopHost host(0, true, [&](const std::string& l) { lines.push_back(l); });
    const struct {
        LinkState link;
        const char* adds;  // nullptr: nothing
    } steps[] = {
        {{P::Trying, 0, std::nullopt, port}, nullptr},
        {{P::Trying, 1, denied, port},
         "korvane: cannot open /dev/ttyUSB0 (attempt 1): Permission denied: join the group dialout\n"},
        {{P::Trying, 2, denied, port}, nullptr},
        {{P::Trying, 3, busy, port},
         "korvane: cannot open /dev/ttyUSB0 (attempt 3): Device or resource busy: another program holds it, perhaps "
         "ModemManager probing it\n"},
        {{P::Open, 3, std::nullopt, port}, "korvane: /dev/ttyUSB0 open after 3 failed attempts\n"},
        {{P::Greeted, 3, std::nullopt, port}, "korvane: greeted the display on /dev/ttyUSB0\n"},
        {{P::Disconnected, 3, std::nullopt, port, true}, "korvane: connection to /dev/ttyUSB0 lost\n"},
        {{P::Disconnected, 3, std::nullopt, port, true}, nullptr},
    };
    // The first try without a failure says nothing, and neither does a repeat of the same failure
    // at attempt 2. A new reason at attempt 3 gets a line, the opening counts the failed attempts,
    // and a second report of the lost line is silent.
    for (const auto& step : steps) {
        const size_t before = lines.size();
        host.showLink(step.link);
        if (step.adds) {
            ASSERT_EQ(lines.size(), before + 1) << step.adds;
            EXPECT_EQ(lines.back(), step.adds);
        } else {
            EXPECT_EQ(lines.size(), before) << lines.back();
        }
    }
    // lossTold is set once the lost line has been reported.
    EXPECT_TRUE(host.lossTold());
    // The line at the time-out: the port as given, no carriage return, one newline.
    EXPECT_EQ(cli_status::openFailureLine(QStringLiteral("tcp://bridge:7000"), denied),
              "korvane: cannot open tcp://bridge:7000: Permission denied: join the group dialout\n");
}
