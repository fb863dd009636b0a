/*
 * Drives the window over a pseudo-terminal simulator and checks that every command control sends
 * its exact frame. kPresses lists the presses in order, each with an optional set-up and the bytes
 * the display must get. The first test turns that table into a script of act and step pairs; each
 * step waits until the frame has arrived, the loop is idle and no input is pending. The second
 * test checks that every catalogue control the window has appears in kPresses. The third slows the
 * simulator's replies so a reboot can be pressed while a configuration reply is still awaited.
 */
#include "tests/e2e/window_fixture.h"

#include "app/command_bindings.h"

#include <QCheckBox>

#include <algorithm>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the length byte as given and does not count it. In every gamma constant here it is the
// table size plus one: kGammaAStart has 12 table bytes and 0x0D, which is 13.
Bytes gammaFrame(uint8_t length, Bytes table)
{
    Bytes frame{0xA6, length, 0x1E};
    frame.insert(frame.end(), table.begin(), table.end());
    return frame;
}

const Bytes kGammaAStart = gammaFrame(0x0D, {0x77, 0x77, 0x00, 0x07, 0x0F, 0x00, 0x00, 0x42, 0x42, 0x74, 0x00, 0x1E});
const Bytes kGammaAIli9481 = gammaFrame(0x0D, {0x00, 0x32, 0x36, 0x45, 0x06, 0x16, 0x37, 0x75, 0x77, 0x54, 0x0C, 0x00});
const Bytes kGammaAHx8375b = gammaFrame(0x0D, {0x00, 0x67, 0x04, 0x70, 0x00, 0x1E, 0x37, 0x01, 0x77, 0x07, 0x0F, 0x00});
const Bytes kGammaBStart =
    gammaFrame(0x1F, {0x0F, 0x24, 0x1C, 0x0A, 0x0F, 0x08, 0x44, 0x87, 0x32, 0x0F, 0x10, 0x06, 0x1A, 0x07, 0x00,
                      0x0F, 0x38, 0x30, 0x09, 0x0F, 0x0F, 0x4E, 0x77, 0x3C, 0x07, 0x4C, 0x05, 0x23, 0x1B, 0x00});
// A settings save as it leaves after a read of the display's factory record: the same bytes.
template <size_t N>
Bytes saveFrame(uint8_t length, uint8_t code, const std::array<uint8_t, N>& record)
{
    // Length and code come from the caller, so each caller must pair them with the record it
    // passes.
    Bytes frame{0xA6, length, code};
    frame.insert(frame.end(), record.begin(), record.end());
    return frame;
}

// 33 zeros, then 0x01, make 34 table bytes, so the length byte 0x23, which is 35, is again the
// table size plus one.
const Bytes kGammaCStart = [] {
    Bytes t(33, 0x00);
    t.push_back(0x01);
    return gammaFrame(0x23, t);
}();

// One press of a control: what to set up first, the control, and the frame the display must
// get. Replies are read by their reply states; whatever else arrives waits in the input until
// the next request discards it.
struct Press {
    const char* what;
    // Empty for most presses. When set, it runs just before the press, and what it changes stays
    // in place for the presses that follow.
    std::function<void(TForm3&)> setUp;
    const char* control;
    // Compared byte for byte with the last frame the simulator logged, once the step's condition
    // holds.
    Bytes frame;
};

// Order matters. Each save follows its read, so it sends back the record that read returned. The
// two presses of CheckBox1 expect different frames. The radio group set for "mirror right, right
// side" is still set for "mirror down, right side", and each "after Def" gamma press relies on its
// set-up click.
const Press kPresses[] = {
    // Left panel
    {"key up", {}, "Button50", {0xA6, 0x01, 0x02}},
    {"key down", {}, "Button49", {0xA6, 0x01, 0x01}},
    {"reset", {}, "Button51", {0xA6, 0x01, 0x03}},
    {"long reset", {}, "Button52", {0xA6, 0x01, 0x04}},
    {"long plus", {}, "Button54", {0xA6, 0x01, 0x05}},
    {"long minus", {}, "Button53", {0xA6, 0x01, 0x06}},
    {"reboot", {}, "BitBtn19", {0xA6, 0x01, 0x1A}},
    // Storage panel: configuration commands draw the 28-byte configuration reply
    {"reset service records", {}, "BitBtn21", {0xA6, 0x01, 0x37}},
    {"reset all BC", {}, "Button22", {0xA6, 0x01, 0x28}},
    // "Config"
    {"read config", {}, "BitBtn22", {0xA6, 0x01, 0x18}},
    {"save config after the read", {}, "BitBtn23", saveFrame(0x1B, 0x16, DisplayState::factoryConfig())},
    {"erase config", {}, "BitBtn34", {0xA6, 0x01, 0x10}},
    // "Screen size"
    {"screen size setup", {}, "BitBtn32", {0xA6, 0x01, 0x0A}},
    {"top line up", {}, "Button15", {0xA6, 0x01, 0x0C}},
    {"top line down", {}, "Button14", {0xA6, 0x01, 0x0B}},
    {"bottom line up", {}, "Button17", {0xA6, 0x01, 0x0E}},
    {"bottom line down", {}, "Button16", {0xA6, 0x01, 0x0D}},
    {"save size", {}, "BitBtn31", {0xA6, 0x01, 0x0F}},
    {"sleep in", {}, "Button19", {0xA6, 0x01, 0x65}},
    {"sleep out", {}, "Button20", {0xA6, 0x01, 0x64}},
    {"brightness 70", [](TForm3& w) { w.cxTabSheet1->TabSheet9->SpinEdit2->setValue(70); }, "BitBtn30", {0xA6, 0x02, 0x32, 0x46}},
    {"brightness typed 150",
     [](TForm3& w) { w.cxTabSheet1->TabSheet9->SpinEdit2->setText("150"); },
     "BitBtn30",
     {0xA6, 0x02, 0x32, 0x64}},
    {"show background", {}, "BitBtn44", {0xA6, 0x02, 0x29, 0x05}},
    {"background up", {}, "Button1222222222", {0xA6, 0x02, 0x2A, 0x05}},
    {"background down", {}, "Button3234234234", {0xA6, 0x02, 0x2B, 0x05}},
    {"save background", {}, "BitBtn48", {0xA6, 0x02, 0x2C, 0x05}},
    {"save logo", {}, "BitBtn49", {0xA6, 0x02, 0x2C, 0x05}},
    // "GAMMA"
    {"gamma A start values", {}, "Button25", kGammaAStart},
    {"gamma B start values", {}, "Button40", kGammaBStart},
    {"gamma C start values", {}, "Button32", kGammaCStart},
    {"gamma A after Def ILI-9481", [](TForm3& w) { w.cxTabSheet1->TabSheet6->Button36->click(); }, "Button25", kGammaAIli9481},
    {"gamma A after Def HX-8375B", [](TForm3& w) { w.cxTabSheet1->TabSheet6->Button34->click(); }, "Button25", kGammaAHx8375b},
    {"default gamma (table A group)", {}, "Button33", {0xA6, 0x01, 0x3D}},
    {"default gamma (HX-8357C group)", {}, "Button35", {0xA6, 0x01, 0x3D}},
    {"default gamma (ILI-9486 group)", {}, "Button41", {0xA6, 0x01, 0x3D}},
    {"save gamma", {}, "BitBtn33", {0xA6, 0x01, 0x1F}},
    // "Extra Coding", "TurboTimer", "Transmission": each save after its read sends the record back
    {"read extra coding", {}, "BitBtn28", {0xA6, 0x01, 0x17}},
    {"save extra coding after the read", {}, "BitBtn29", saveFrame(0x09, 0x15, DisplayState::factoryExtraCoding())},
    {"read turbo timer", {}, "BitBtn26", {0xA6, 0x01, 0x26}},
    {"save turbo timer after the read", {}, "BitBtn27", saveFrame(0x0D, 0x25, DisplayState::factoryTurboTimer())},
    {"read transmission", {}, "BitBtn24", {0xA6, 0x01, 0x24}},
    {"save transmission after the read", {}, "BitBtn25", saveFrame(0x0E, 0x23, DisplayState::factoryTransmission())},
    // "Keys emul"
    {"doors 64", [](TForm3& w) { w.cxTabSheet2->SpinEdit1->setValue(64); }, "Button21", {0xA6, 0x02, 0x14, 0x40}},
    {"kl 15 ticked", {}, "CheckBox1", {0xA6, 0x01, 0x34}},
    {"kl 15 cleared", {}, "CheckBox1", {0xA6, 0x01, 0x33}},
    {"turbo timer on", {}, "Button29", {0xA6, 0x01, 0x07}},
    {"turbo timer off", {}, "Button30", {0xA6, 0x01, 0x08}},
    {"emulated key up", {}, "Button10", {0xA6, 0x01, 0x02}},
    {"emulated key down", {}, "Button9", {0xA6, 0x01, 0x01}},
    {"emulated reset", {}, "Button11", {0xA6, 0x01, 0x03}},
    {"emulated long reset", {}, "Button12", {0xA6, 0x01, 0x04}},
    {"emulated long plus", {}, "Button24", {0xA6, 0x01, 0x05}},
    {"emulated long minus", {}, "Button23", {0xA6, 0x01, 0x06}},
    {"mirror up, no side", {}, "Button47", {0xA6, 0x02, 0x1B, 0x01}},
    {"mirror right, no side", {}, "Button67", {0xA6, 0x02, 0x1B, 0x08}},
    {"mirror right, right side",
     [](TForm3& w) { w.cxTabSheet2->RadioGroup3->setItemIndex(1); },
     "Button67",
     {0xA6, 0x02, 0x1B, 0x28}},
    {"mirror down, right side", {}, "Button48", {0xA6, 0x02, 0x1B, 0x22}},
    {"mirror left, left side",
     [](TForm3& w) { w.cxTabSheet2->RadioGroup3->setItemIndex(0); },
     "Button68",
     {0xA6, 0x02, 0x1B, 0x14}},
    // "ver.7.6-7.7 Disk Image Loader"
    {"check flash disk", {}, "Button38", {0xA6, 0x01, 0x37}},
    {"wipe system sector", {}, "BitBtn35", {0xA6, 0x01, 0x10}},
    {"reboot (image loader)", {}, "BitBtn18", {0xA6, 0x01, 0x1A}},
    // "ver.7.5 SD File Manager"
    {"update RG", {}, "BitBtn9", {0xA6, 0x01, 0x19}},
    {"reset service records (SD page)", {}, "BitBtn20", {0xA6, 0x01, 0x37}},
};

class CommandControls : public WindowOverPty {};

TEST_F(CommandControls, EveryControlSendsItsFrameAfterDiscardingPendingInput)
{
    std::vector<Bytes> received;
    std::vector<uint32_t> pendingAfter;
    // Each step below takes n = ++framesBefore when the script is built, so the k-th press waits
    // for frame 2 + k. After the loop, framesBefore holds 2 plus the number of presses.
    size_t framesBefore = 2;  // the greeting: hello and size query
    QString brightnessAfterTyping;
    int scrollAfterTyping = -1;

    size_t framesAtGreeting = 0;
    answerQuestions(true);  // the commands that cannot be undone ask first
    script.step(
        "greeted", [&] { return greeted(); }, [&] { framesAtGreeting = frameCount(); });
    for (const Press& p : kPresses) {
        script
            .act(std::string("press ") + p.what,
                 [&] {
                     if (p.setUp)
                         p.setUp(*window);
                     // Read right after the set-up and before the press, so the checks at the end
                     // see what the spin edit made of the typed 150 on its own.
                     if (std::string_view(p.what) == "brightness typed 150") {
                         brightnessAfterTyping = window->cxTabSheet1->TabSheet9->SpinEdit2->text();
                         scrollAfterTyping = window->cxTabSheet1->TabSheet9->ScrollBar2->Position();
                     }
                     press(p.control);
                 })
            .step(
                std::string("frame of ") + p.what,
                [&, n = ++framesBefore] {
                    // Sent, and back to idle with any reply read: nothing waits in the input.
                    return frameCount() >= n && loop().state() == 1000 && window->comm().ReadyForRead() == 0;
                },
                [&] {
                    // Taken only once the step's condition holds, so the last logged frame is the
                    // one this press produced.
                    received.push_back(frames().back().raw);
                    pendingAfter.push_back(window->comm().ReadyForRead());
                });
    }
    // Button2 ends the session. Its frame is the one after all the presses, and it is checked at
    // the end.
    script.act("exit", [&] { press("Button2"); });
    connectWith(script);

    // Two frames at the greeting is the same count that framesBefore starts from, so a mismatch
    // here would shift every press's wait.
    EXPECT_EQ(framesAtGreeting, 2u);
    ASSERT_EQ(received.size(), std::size(kPresses));
    for (size_t i = 0; i < std::size(kPresses); ++i) {
        EXPECT_EQ(received[i], kPresses[i].frame) << kPresses[i].what;
        EXPECT_EQ(pendingAfter[i], 0u) << kPresses[i].what;
    }
    // Typing 150 ends as 100 in the text, the scroll position and the display's brightness, and
    // its frame carries 0x64, which is 100. The value set with setValue(70) goes out as 0x46,
    // which is 70.
    EXPECT_EQ(brightnessAfterTyping, "100");
    EXPECT_EQ(scrollAfterTyping, 100);
    EXPECT_EQ(server->simulator().state().brightness, 100);
    // Waits for frame 2 + presses + 1, the exit's frame, before checking that its name is goodbye.
    ASSERT_TRUE(server->simulator().waitForFrames(framesBefore + 1, std::chrono::milliseconds(2000)));
    EXPECT_EQ(frames().back().name, "goodbye");
    EXPECT_TRUE(errors.empty());
}

TEST_F(CommandControls, TheTableCoversEveryCatalogueControlOfTheWindow)
{
    // Every catalogue control the window has created must be named by at least one press in
    // kPresses. Controls it lacks are passed over.
    for (const CommandBinding& row : commandBindings()) {
        if (!window->findChild<QWidget*>(QString::fromLatin1(row.control)))
            continue;  // its page comes later
        const bool pressed = std::any_of(std::begin(kPresses), std::end(kPresses),
                                         [&](const Press& p) { return std::string_view(p.control) == row.control; });
        EXPECT_TRUE(pressed) << row.control << " (" << row.caption << ") is never pressed";
    }
}

class SlowDisplay : public WindowOverPty {
protected:
    static SimulatorOptions options()
    {
        SimulatorOptions o;
        // With replies held back 400 ms, the configuration reply is still on its way when the
        // reboot is pressed.
        o.failures.enable(FailureMode::DelayReplies);
        o.failures.replyDelay = std::chrono::milliseconds(400);
        return o;
    }
    SlowDisplay() : WindowOverPty(options()) {}
};

TEST_F(SlowDisplay, RebootBeforeTheConfigurationReplyAbandonsTheWaitAndSettlesIdle)
{
    QString stateWhileWaiting;
    script
        .step(
            "greeted", [&] { return greeted(); }, [&] { press("BitBtn22"); })
        .step(
            "read config sent", [&] { return countFrames("read config") == 1; },
            [&] { stateWhileWaiting = QString::number(loop().state()); })
        .act("reboot before the reply", [&] { press("BitBtn19"); })
        .step(
            "reboot sent and idle", [&] { return server->simulator().state().reboots == 1 && panel(4) == "1000"; },
            [&] { press("Button2"); });
    connectWith(script);

    // Captured once the read-config frame reached the simulator, while the loop was waiting in
    // state 65. The reboot then brought it back to 1000 without the reply.
    EXPECT_EQ(stateWhileWaiting, "65");
    EXPECT_EQ(loop().state(), 1000);
    // Five frames: the greeting's two, read config, reboot and the exit's. The second to last must
    // therefore be the reboot frame.
    ASSERT_TRUE(server->simulator().waitForFrames(5, std::chrono::milliseconds(2000)));
    const auto log = frames();
    EXPECT_EQ(log[log.size() - 2].raw, (Bytes{0xA6, 0x01, 0x1A}));
}

}  // namespace
