// Every command of the catalogue goes out the same from the window's buttons and from
// `korvane send`: the table below walks the whole catalogue, presses every button bound to each
// command, sends each command with korvane, and compares the frames the display took.
#include "tests/e2e/window_fixture.h"

#include "app/command_bindings.h"
#include "app/widgets/k_combo_box.h"
#include "protocol/command_catalogue.h"
#include "protocol/wire_frames.h"

#include <QCheckBox>
#include <QProcess>
#include <QSignalBlocker>

#include <map>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// What each command is given: the number of a Value command (the spin edit beside its button, or
// NAME=N), the right mirror for a mirror move (the side group, or NAME=right).
int numberFor(const Command& c) { return c.limit * 7 / 10; }
constexpr int kRightMirror = 1;

QString argumentFor(const Command& c)
{
    QString name = QString::fromLatin1(c.name);
    if (c.param == ParamKind::Value)
        return name + QLatin1Char('=') + QString::number(numberFor(c));
    if (c.param == ParamKind::MirrorMove)
        return name + QStringLiteral("=right");
    return name;
}

// A press of a bound control: the control, and for a check box the tick its click must leave.
struct BoundPress {
    const CommandBinding* binding;
    bool ticked;
};

std::vector<BoundPress> pressesOf(const Command& c)
{
    std::vector<BoundPress> presses;
    for (const CommandBinding& b : commandBindings()) {
        if (&boundCommand(b, true) == &c)
            presses.push_back({&b, true});
        else if (b.whenCleared && &boundCommand(b, false) == &c)
            presses.push_back({&b, false});
    }
    return presses;
}

bool isGreetingOrGoodbye(const FrameRecord& f)
{
    return f.name == "hello" || f.name == "size query" || f.name == "goodbye" || f.kind == FrameKind::Garbage;
}

class SameCommands : public WindowOverPty {
protected:
    // Sets what the command reads from the window at the press.
    void giveInput(const Command& c, const BoundPress& p)
    {
        if (c.param == ParamKind::Value) {
            const std::map<std::string, KSpinEdit*> spins{{"brightness", window->cxTabSheet1->TabSheet9->SpinEdit2},
                                                          {"doors", window->cxTabSheet2->SpinEdit1}};
            const auto spin = spins.find(c.name);
            ASSERT_NE(spin, spins.end()) << c.name << ": which spin edit gives its number?";
            spin->second->setValue(numberFor(c));
        }
        // The erasing and resetting commands before it left a configuration without a display type.
        if (std::string_view(c.name) == "save-config")
            window->TabSheet1->ComboBox4->setItemIndex(1);
        if (c.param == ParamKind::MirrorMove)
            window->cxTabSheet2->RadioGroup3->setItemIndex(kRightMirror);
        if (auto* box = window->findChild<QCheckBox*>(QString::fromLatin1(p.binding->control))) {
            const QSignalBlocker quiet(box);
            box->setChecked(!p.ticked);  // the click leaves the other tick
        }
    }
};

TEST_F(SameCommands, EveryCatalogueCommandSendsTheSameFrameFromItsButtonsAndFromKorvaneSend)
{
    struct Sent {
        const Command* command;
        const char* control;
        Bytes frame;
    };
    std::vector<Sent> fromWindow;
    answerQuestions(true);    // the irreversible commands ask first
    size_t framesBefore = 2;  // the greeting: hello and size query
    size_t framesAtGreeting = 0;
    script.step(
        "greeted", [&] { return greeted(); }, [&] { framesAtGreeting = frameCount(); });
    for (const Command& c : commands()) {
        const std::vector<BoundPress> presses = pressesOf(c);
        EXPECT_FALSE(presses.empty()) << c.name << ": no button of the window sends it";
        for (const BoundPress& p : presses) {
            script
                .act(std::string("press ") + p.binding->control + " for " + c.name,
                     [&, p, command = &c] {
                         giveInput(*command, p);
                         press(p.binding->control);
                     })
                .step(
                    std::string("frame of ") + c.name,
                    [&, n = ++framesBefore] {
                        return frameCount() >= n && loop().state() == 1000 && window->comm().ReadyForRead() == 0;
                    },
                    [&, p, command = &c] {
                        fromWindow.push_back({command, p.binding->control, frames().back().raw});
                    });
        }
    }
    script.act("exit", [&] { press("Button2"); });
    connectWith(script);
    ASSERT_FALSE(script.failed()) << script.failedStep();
    EXPECT_EQ(framesAtGreeting, 2u);
    EXPECT_TRUE(errors.empty());
    window.reset();
    server->stop();

    // korvane: every command it can send, in one run; the others it refuses before connecting.
    SimPtyServerOptions o;
    o.registerLink = true;
    o.portNumber = 3;
    SimPtyServer cliServer(std::move(o));
    cliServer.start();
    QStringList arguments{"send", "--yes", "--port", "COM3"};
    std::vector<const Command*> sent;
    for (const Command& c : commands()) {
        if (c.fromPage()) {
            QProcess p;
            p.start(QStringLiteral(KORVANE_EXE), {"send", QString::fromLatin1(c.name), "--port", "COM3"});
            ASSERT_TRUE(p.waitForFinished(10000));
            EXPECT_EQ(p.exitCode(), 2) << c.name;
            EXPECT_TRUE(p.readAllStandardError().contains("a page of the window")) << c.name;
            continue;
        }
        arguments << argumentFor(c);
        sent.push_back(&c);
    }
    QProcess p;
    p.start(QStringLiteral(KORVANE_EXE), arguments);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::vector<Bytes> fromCli;
    for (int i = 0; i < 500 && (cliServer.simulator().log().empty() || cliServer.simulator().log().back().name != "goodbye"); ++i)
        std::this_thread::sleep_for(10ms);
    for (const FrameRecord& f : cliServer.simulator().log())
        if (!isGreetingOrGoodbye(f))
            fromCli.push_back(f.raw);
    cliServer.stop();

    ASSERT_EQ(fromCli.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const Command& c = *sent[i];
        EXPECT_EQ(fromCli[i], commandFrame(c, c.param == ParamKind::Value ? numberFor(c) : kRightMirror)) << c.name;
        size_t presses = 0;
        for (const Sent& w : fromWindow)
            if (w.command == &c) {
                ++presses;
                EXPECT_EQ(w.frame, fromCli[i]) << c.name << " from " << w.control;
            }
        EXPECT_GT(presses, 0u) << c.name;
    }
    // The commands whose values come from a page: what the window sent is that command.
    for (const Sent& w : fromWindow)
        if (w.command->fromPage()) {
            EXPECT_EQ(commandOfFrame(w.frame), w.command) << w.command->name << " from " << w.control;
        }
}

}  // namespace
