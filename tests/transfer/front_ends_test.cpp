// The window and the command line are two front ends of the same facts: one fake line drives the
// loop and the transfers, and what they tell goes to the window's status renderer and to the
// command line's lines side by side. Each row names a fact in the words of each side; both must
// show it, and neither may show what did not happen.
#include "app/status_renderer.h"
#include "cli/cli_loop_host.h"
#include "cli/transfer_results.h"
#include "protocol/display_line.h"
#include "protocol/protocol_loop.h"
#include "protocol/protocol_states.h"
#include "serial/net_port.h"
#include "serial/nr_comm.h"
#include "tests/protocol/recording_host.h"
#include "tests/support/scripted_steps.h"
#include "tests/transfer/scripted_display.h"
#include "transfer/sd_upload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The window's side: every text and tooltip the renderer wrote, as "<panel>: <text>" and
// "tip <panel>: <text>".
struct WindowSide : RecordedPanels {
    // The renderer is handed this object, so every panel write it makes passes through the two
    // overrides below and is kept in writes.
    StatusRenderer renderer{*this};
    // Every write in order, including texts later replaced; the panels kept by RecordedPanels hold
    // only the latest text, so a fact that was shown and then overwritten still counts here.
    std::vector<QString> writes;

    // The base is called first so the current panels stay right for checks such as the stall row's
    // panels[1]; panel 4 with "1000" is logged as "4: 1000", the form the rows' window facts use.
    void setPanelText(int panel, const QString& text) override
    {
        RecordedPanels::setPanelText(panel, text);
        writes.push_back(QString::number(panel) + QStringLiteral(": ") + text);
    }
    void setPanelToolTip(int panel, const QString& text) override
    {
        RecordedPanels::setPanelToolTip(panel, text);
        writes.push_back(QStringLiteral("tip ") + QString::number(panel) + QStringLiteral(": ") + text);
    }
    // A case-sensitive substring match over all writes, so a fact may be any part of a longer
    // text, e.g. "0: try connect 3" matches any write that contains it.
    bool shows(const QString& fact) const
    {
        for (const QString& w : writes)
            if (w.contains(fact))
                return true;
        return false;
    }
};

// Both front ends behind one host: each fact goes to the window's renderer and to korvane's
// hosts (verbose, as `korvane --verbose` runs them), whose lines are kept.
struct BothSides : LoopHost, TransferHost {
    WindowSide window;
    std::vector<std::string> cliLines;
    // Both command-line hosts share this one writer, so their lines land in cliLines in the order
    // they were printed.
    cli_status::Writer write = [this](const std::string& line) { cliLines.push_back(line); };
    CliLoopHost cliLoop{0, true, write};
    CliTransferHost cliTransfer{{}, 1252, write};
    QStringList files;
    // Set only by showSizes; run's "greeted" step waits for it.
    bool greeted = false;
    // Counts links reported in the Greeted phase; the reconnect row waits for 2.
    int greetings = 0;

    void showLink(const LinkState& link) override
    {
        // The bool adds 0 or 1, so each Greeted report counts once.
        greetings += link.phase == LinkState::Phase::Greeted;
        window.renderer.showLink(link);
        cliLoop.showLink(link);
    }
    void showMessage(const StatusMessage& message) override
    {
        window.renderer.showMessage(message);
        cliLoop.showMessage(message);
    }
    void showPass(const PassFigures& figures) override
    {
        window.renderer.showPass(figures);
        cliLoop.showPass(figures);
    }
    void showStall(const std::optional<StallNotice>& notice) override
    {
        window.renderer.showStall(notice);
        cliLoop.showStall(notice);
    }
    int linkTypeIndex() const override { return 0; }
    void setChipVisible(bool) override {}
    void enablePages() override {}
    void showPages() override {}
    // Only the command line is given the sizes; the window's renderer has no call for them here.
    void showSizes(const SizeReply& s) override
    {
        greeted = true;
        cliLoop.showSizes(s);
    }
    // No row expects an error report, so any report fails the test with its text.
    void reportError(const QString& text) override { ADD_FAILURE() << text.toStdString(); }

    // The names batch() wrote, so the upload finds the same files in the folder.
    QStringList sdFileNames() const override { return files; }
    int ansiCodePage() const override { return 1252; }
    void showTransferProgress(const TransferProgress& p) override
    {
        window.renderer.showTransferProgress(p);
        cliTransfer.showTransferProgress(p);
    }
    // The window has a single message path, so transfer messages go through the same showMessage
    // as the loop's.
    void showTransferMessage(const StatusMessage& m) override
    {
        window.renderer.showMessage(m);
        cliTransfer.showTransferMessage(m);
    }
    void showFailedFiles(const QStringList& names) override
    {
        window.renderer.showFailedFiles(names);
        cliTransfer.showFailedFiles(names);
    }

    // Each line is decoded as local 8-bit text and searched case-sensitively, like shows() on the
    // window side.
    bool cliShows(const QString& fact) const
    {
        for (const std::string& line : cliLines)
            if (QString::fromLocal8Bit(line.c_str()).contains(fact))
                return true;
        return false;
    }
};

// Row's run takes a FrontEnds& before the class is defined.
class FrontEnds;

// One fact in the words of each side.
struct Fact {
    const char* window;  // in a panel's text or tooltip: "<panel>: <text>"
    const char* cli;     // in a line of korvane
};

struct Row {
    const char* what;
    std::function<void(FrontEnds&)> run;
    std::vector<Fact> shown;
    // Checked against every window write and every command-line line; "lost" would also catch
    // "Lost".
    std::vector<const char*> neither;  // shown by neither side (compared without case)
};

class FrontEnds : public ::testing::TestWithParam<Row> {
public:
    void SetUp() override
    {
        // batch() writes its files into this folder, so the test cannot go on without it.
        ASSERT_TRUE(folder.isValid());
        configureDisplayLine(comm);
    }
    // The port is deactivated first; sd is reset before loop because start() built it on *loop.
    void TearDown() override
    {
        comm.SetActive(false);
        sd.reset();
        loop.reset();
    }

    // Each object is built on the one before: the display behind the fake line, the line attached
    // to comm, the loop on comm, the upload on the loop.
    void start(ScriptedDisplay::Behaviour behaviour = {})
    {
        display = std::make_unique<ScriptedDisplay>(behaviour);
        line = std::make_unique<FakeDisplayLine>(*display);
        line->attach(comm);
        loop = std::make_unique<ProtocolLoop>(comm, both);
        sd = std::make_unique<SdUpload>(*loop, both);
    }
    // The port does not open, for the reason the system gives as `error`.
    void failOpening(int error, const std::string& address = {})
    {
        start();
        if (!address.empty())
            comm.SetComPortNo(comm.AddNetworkBridge(address));
        // Every attempt fails: no port comes back, and the error number the system would give is
        // handed out through e.
        comm.SetPortOpener([error](const std::string&, int& e) {
            e = error;
            return nrplatform::PortPtr{};
        });
        ScriptedSteps script{[this] { loop->requestExit(); }};
        // The script ends the loop once the command line has counted three attempts, so the
        // retries are seen without waiting for more.
        script.step(
            "three attempts", [this] { return both.cliLoop.link().attempts >= 3; }, [this] { loop->requestExit(); });
        script.start();
        // This call returns only after an exit is requested, so the script's result is checked
        // afterwards.
        loop->connectAndRun();
        EXPECT_TRUE(script.finished()) << script.failedStep();
    }
    // Greets the display, runs `between`, then exits.
    void run(const std::function<void(ScriptedSteps&)>& between)
    {
        ScriptedSteps script{[this] { loop->requestExit(); }};
        // Greeted also needs an idle loop, so `between` starts only once the greeting is over.
        script.step(
            "greeted", [this] { return both.greeted && loop->state() == State::kIdle; }, [] {});
        between(script);
        script.act("exit", [this] { loop->requestExit(); });
        script.start();
        loop->connectAndRun();
        EXPECT_TRUE(script.finished()) << script.failedStep();
    }
    // An SD batch of the files, sent into "/".
    void batch(ScriptedSteps& s, const QStringList& names, int size)
    {
        // The files exist before the "load packet" act runs; each holds `size` bytes of 'k'.
        for (const QString& name : names) {
            QFile f(QDir(folder.path()).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'k'));
        }
        both.files = names;
        s.act("load packet", [this] { sd->loadPacket(QStringLiteral("/"), folder.path()); });
    }
    // The result lines korvane prints once the batch is over.
    void printResults()
    {
        // The lines go through the shared writer into cliLines, so facts such as "/c.bin\twritten"
        // can be found there.
        ResultLines lines(both.write);
        const TransferResults& results = sd->results();
        for (int row = 0; row < results.count(); ++row)
            lines.offer(row, QStringLiteral("/") + results.at(row).name, results.at(row));
    }

    QTemporaryDir folder;
    TnrComm comm;
    BothSides both;
    std::unique_ptr<ScriptedDisplay> display;
    std::unique_ptr<FakeDisplayLine> line;
    std::unique_ptr<ProtocolLoop> loop;
    std::unique_ptr<SdUpload> sd;
};

// gtest prints a failing parameter by its name instead of its raw bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }

const Row kRows[] = {
    {"connect",
     [](FrontEnds& t) {
         t.start();
         // An empty `between`: greet, then exit, after which both sides must show the
         // disconnection.
         t.run([](ScriptedSteps&) {});
     },
     {{"4: 1000", "greeted the display on COM3"}, {"0: Disconnected", "disconnected from COM3"}},
     {"lost", "cannot open", "no answer", "try connect"}},
    {"reconnect after a lost line",
     [](FrontEnds& t) {
         t.start();
         t.run([&t](ScriptedSteps& s) {
             // hangUp ends the fake line as if the cable were pulled; the loss must then be
             // reported.
             s.act("pull the cable", [&t] { t.line->hangUp(); });
             // "Connect" again, pressed between two passes as the window's button is.
             s.step(
                 "loss told", [&t] { return t.both.cliLoop.link().lost; },
                 [&t] { QTimer::singleShot(0, t.loop.get(), [&t] { t.loop->connectAndRun(); }); });
             s.step(
                 "greeted again", [&t] { return t.both.greetings == 2 && t.loop->state() == State::kIdle; }, [] {});
         });
     },
     {{"1: Connection to COM3 lost. Press \"Connect\" to connect again.", "connection to COM3 lost"},
      {"0: Disconnected", "disconnected from COM3"},
      {"4: 1000", "greeted the display on COM3"}},
     {"cannot open", "no answer"}},
    {"missing port",
     [](FrontEnds& t) { t.failOpening(ENOENT); },
     {{"1: Cannot open COM3: No such file or directory", "cannot open COM3 (attempt 1): No such file or directory"},
      {"tip 0: Cannot open COM3: No such file or directory", "cannot open COM3"},
      {"0: try connect 3", "(attempt 1)"}},
     {"greeted", "lost", "dialout"}},
    {"no permission",
     [](FrontEnds& t) { t.failOpening(EACCES); },
     {{"1: Cannot open COM3: Permission denied: join the group dialout",
       "cannot open COM3 (attempt 1): Permission denied: join the group dialout"},
      {"0: try connect 3", "(attempt 1)"}},
     {"greeted", "lost"}},
    {"busy port",
     [](FrontEnds& t) { t.failOpening(EBUSY); },
     {{"1: Cannot open COM3: Device or resource busy: another program holds it",
       "cannot open COM3 (attempt 1): Device or resource busy: another program holds it"}},
     {"greeted", "lost", "dialout"}},
    {"refused address",
     [](FrontEnds& t) { t.failOpening(nrplatform::kErrNetRefused, "tcp://127.0.0.1:9"); },
     {{"1: Cannot open tcp://127.0.0.1:9: Connection refused", "cannot open tcp://127.0.0.1:9 (attempt 1): Connection refused"}},
     {"COM1", "greeted", "dialout"}},
    {"a transfer with a failed file",
     [](FrontEnds& t) {
         ScriptedDisplay::Behaviour b;
         // The row's facts expect b.bin, index 1 of the batch, to fail at its first block while
         // a.bin and c.bin are written.
         b.wrongSumFile = 1;
         b.wrongSumBlock = 0;
         t.start(b);
         t.run([&t](ScriptedSteps& s) {
             t.batch(s, {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")}, 600);
             s.step(
                 "batch over", [&t] { return !t.sd->running() && t.loop->state() == State::kIdle; }, [&t] { t.printResults(); });
         });
     },
     {{"1: File /b.bin error", "File /b.bin error"},
      {"tip 1: Not written: b.bin", "/b.bin\tsum error at block 1"},
      {"1: Files is loaded to SD... 1 of 3 files failed", "/c.bin\twritten"}},
     {"stopped", "no answer", "lost"}},
    {"a stall",
     [](FrontEnds& t) {
         ScriptedDisplay::Behaviour b;
         b.silentAfterFirstBlock = true;
         t.start(b);
         // A notice after 1000 ms of silence; the step below allows 5000 ms for panel 1 to start
         // with "No answer".
         t.loop->setStallNoticeAfter(1000);
         t.run([&t](ScriptedSteps& s) {
             t.batch(s, {QStringLiteral("a.bin")}, 2000);
             s.step(
                 "notice", [&t] { return t.both.window.panels[1].startsWith(QStringLiteral("No answer")); }, [] {}, 5000);
         });
     },
     {{"1: No answer from the display for 1 s; still waiting (Stop ends the transfer)",
       "no answer from the display for 1 s; still waiting"}},
     {"lost", "cannot open"}},
    {"Stop",
     [](FrontEnds& t) {
         ScriptedDisplay::Behaviour b;
         b.silentAfterFirstBlock = true;
         t.start(b);
         t.run([&t](ScriptedSteps& s) {
             t.batch(s, {QStringLiteral("a.bin"), QStringLiteral("b.bin")}, 2000);
             s.step(
                 "first block gone", [&t] { return t.display->countFrames(0xAB) >= 2; }, [&t] { t.loop->stopJob(); });
             s.step(
                 "stopped", [&t] { return !t.sd->running(); }, [&t] { t.printResults(); });
         });
     },
     {{"1: Transfer stopped: 0 of 2 files written", "/a.bin\tstopped at byte"},
      {"tip 1: Not written: a.bin, b.bin", "/b.bin\tnot sent"}},
     {"lost", "cannot open", "error"}},
};

TEST_P(FrontEnds, BothShowTheSameFacts)
{
    const Row& r = GetParam();
    r.run(*this);
    // Every write and line is collected so that a failing check can print all that each side
    // showed.
    std::string window;
    for (const QString& w : both.window.writes)
        window += "  " + w.toStdString() + "\n";
    std::string cli;
    for (const std::string& l : both.cliLines)
        cli += "  " + l;
    for (const Fact& f : r.shown) {
        EXPECT_TRUE(both.window.shows(QString::fromUtf8(f.window))) << r.what << ": the window lacks \"" << f.window << "\"\n"
                                                                    << window;
        EXPECT_TRUE(both.cliShows(QString::fromUtf8(f.cli))) << r.what << ": korvane lacks \"" << f.cli << "\"\n" << cli;
    }
    // Each absent fact is checked against every write and every line without case.
    for (const char* absent : r.neither) {
        const QString fact = QString::fromUtf8(absent);
        for (const QString& w : both.window.writes)
            EXPECT_FALSE(w.contains(fact, Qt::CaseInsensitive)) << r.what << ": the window shows " << w.toStdString();
        for (const std::string& l : both.cliLines)
            EXPECT_FALSE(QString::fromLocal8Bit(l.c_str()).contains(fact, Qt::CaseInsensitive))
                << r.what << ": korvane shows " << l;
    }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_':
// "busy port" becomes "busy_port".
INSTANTIATE_TEST_SUITE_P(Facts, FrontEnds, ::testing::ValuesIn(kRows), [](const ::testing::TestParamInfo<Row>& i) {
    std::string n;
    for (const char* p = i.param.what; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

}  // namespace
