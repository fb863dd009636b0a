// The window shows the connection as it is, refuses to start what cannot reach the display, and
// asks before a command that cannot be undone.
#include "tests/e2e/window_fixture.h"

#include "app/sd_file_controls.h"
#include "app/widgets/k_combo_box.h"
#include "serial/nr_device_box.h"
#include "transfer/sd_upload.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {

using Bytes = std::vector<uint8_t>;

// Text panel 1 shows when a transfer or command is pressed without a connection; every refused
// press here is checked against it.
const QString kNotConnected = QStringLiteral("Not connected: press Connect first");

class ConnectionState : public WindowOverPty {
protected:
    // Four volumes of size 4 and an SD size of 64.
    ConnectionState() : WindowOverPty(volumes({4, 4, 4, 4}, 64)) {}
};

// ---------------------------------------------------------------- commands while not connected

class LostLine : public WindowOverPty {
protected:
    static SimulatorOptions options()
    {
        // Same sizes as ConnectionState, but the line drops after the hello and the size query;
        // pcFolder holds the image the Send press uses.
        SimulatorOptions o = volumes({4, 4, 4, 4}, 64);
        o.failures.enable(FailureMode::DropLine);
        o.failures.dropAfterFrames = 2;  // the hello and the size query
        return o;
    }
    LostLine() : WindowOverPty(options()) {}

    QTemporaryDir pcFolder;
};

TEST_F(LostLine, ATransferOrCommandPressedAfterTheLossSendsNothingSaysWhyAndStaysIdle)
{
    ASSERT_TRUE(pcFolder.isValid());
    // A 3000-byte image in the temporary folder, set into the second image box by the Send press.
    const QString image = QDir(pcFolder.path()).filePath(QStringLiteral("disk1.imz"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
    }
    // Each entry names a press for the failure messages and performs it; every one must be refused
    // after the loss.
    struct Press {
        const char* what;
        std::function<void()> press;
    };
    const Press presses[] = {
        {"Load Packet", [&] { press("Button7"); }},
        {"Send failed again",
         [&] {
             // a batch that left a failed file before the line went
             TransferResults& results = window->sdUpload().results();
             // Fakes a one-file batch whose outcome is LineLost and enables the button, so the
             // press is refused for the lost line and not for a disabled control.
             results.reset({QStringLiteral("disk1.imz")});
             FileResult failed = results.at(0);
             failed.outcome = FileResult::Outcome::LineLost;
             results.update(0, failed);
             window->cxTabSheet4->sdSendFailedAgain->setEnabled(true);
             press("sdSendFailedAgain");
         }},
        {"Send",
         [&] {
             window->TabSheet4->imageFileBox[1]->setText(image);
             window->TabSheet4->imageSendClick(1);
         }},
        {"Read Config", [&] { press("BitBtn22"); }},
        {"Save Config", [&] { press("BitBtn23"); }},
        {"Erase Config", [&] { press("BitBtn34"); }},
        {"Reboot", [&] { press("BitBtn19"); }},
    };

    // Every question would be answered yes, so a guard that asked would go ahead; none may be
    // asked.
    answerQuestions(true);
    window->cxTabSheet4->DirectoryListBox1->setFolder(pcFolder.path());
    window->cxTabSheet4->ComboBox2->setItemIndex(3);
    std::vector<std::string> started;
    std::vector<QString> said;
    int32_t stateAtLoss = -1;
    // Records the loop state when the loss first shows; a later press counts as started if the
    // state has moved from it.
    script.step(
        "loss shown", [&] { return panel(1).contains("lost"); }, [&] { stateAtLoss = loop().state(); });
    for (const Press& p : presses) {
        script
            .act(p.what,
                 [&] {
                     // Panel 1 is cleared before each press, so the text read afterwards can only
                     // come from that press.
                     window->setStatusPanel(1, QString());
                     p.press();
                 })
            .step(
                std::string("a few passes after ") + p.what, [&, n = 0]() mutable { return ++n > 10; },
                [&] {
                    // The condition counts its own polls through the mutable n, so this runs after
                    // ten passes, giving a started command time to change the loop state.
                    said.push_back(panel(1));
                    if (loop().state() != stateAtLoss)
                        started.push_back(p.what);
                });
    }
    script.act("exit", [&] { press("Button2"); });
    connectWith(script);

    // The loop must sit in state 1000 at the loss and stay there through every press.
    EXPECT_EQ(stateAtLoss, 1000);
    EXPECT_TRUE(started.empty()) << "started after the loss: " << started.front();
    // One panel reading per press, each the not-connected text, with no question asked and no
    // frame beyond the first two.
    ASSERT_EQ(said.size(), std::size(presses));
    for (size_t i = 0; i < said.size(); ++i)
        EXPECT_EQ(said[i], kNotConnected) << presses[i].what;
    EXPECT_TRUE(questions.empty()) << "nothing to ask about while nothing can be sent";
    EXPECT_EQ(countFrames("hello"), 1u);
    EXPECT_EQ(frameCount(), 2u) << "nothing reached the line after the greeting";
    EXPECT_EQ(panel(0), "Disconnected");
}

TEST_F(ConnectionState, ACommandPressedBeforeConnectSaysSoAndIsNeverSent)
{
    press("BitBtn19");  // "Reboot"
    // The refusal shows at once, with no connect loop running.
    EXPECT_EQ(panel(1), kNotConnected);
    QString whileConnected = QStringLiteral("(not read)");
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            whileConnected = panel(1);
            press("Button2");
        });
    connectWith(script);

    // Connecting clears the earlier refusal from panel 1.
    EXPECT_EQ(whileConnected, QString()) << "connected, the old \"Not connected\" is gone";
    ASSERT_TRUE(server->simulator().waitForFrames(3, std::chrono::milliseconds(2000)));
    EXPECT_EQ(server->simulator().state().reboots, 0);
    EXPECT_EQ(frameCount(), 3u);
    // After "Exit" the same press says so again.
    window->setStatusPanel(1, QString());
    press("BitBtn22");
    EXPECT_EQ(panel(1), kNotConnected);
}

// ---------------------------------------------------------------- chip and panel 0

TEST_F(ConnectionState, TheChipShowsAnOpenPortOnlyAndExitSaysDisconnected)
{
    bool chipWhileConnected = false;
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            chipWhileConnected = window->Panel1->Image1->isVisible();
            press("Button2");
        });
    connectWith(script);

    EXPECT_TRUE(chipWhileConnected);
    EXPECT_FALSE(window->Panel1->Image1->isVisible()) << "the port is closed after Exit";
    EXPECT_EQ(panel(0), "Disconnected");
    EXPECT_FALSE(window->comm().Active());
}

TEST_F(ConnectionState, ExitDuringTheAttemptsLeavesTheChipHiddenAndNamesThePortAndWhy)
{
    window->comm().SetComPortNo(200);  // listed nowhere, and there is no /dev/ttyS199
    bool chipDuringAttempts = true;
    QString tried;
    script.step(
        "second attempt", [&] { return panel(0) == "try connect 2"; },
        [&] {
            // Read at the second attempt: the chip is still hidden and panel 1 names the port and
            // the open error.
            chipDuringAttempts = window->Panel1->Image1->isVisible();
            tried = panel(1);
            press("Button2");
        });
    connectWith(script);

    EXPECT_FALSE(chipDuringAttempts);
    EXPECT_EQ(tried, "Cannot open COM200: No such file or directory");
    // The same reason stays in panel 0's tooltip.
    EXPECT_EQ(window->StatusBar1->panelToolTip(0), tried) << "the reason stays at hand under other texts";
    EXPECT_FALSE(window->Panel1->Image1->isVisible()) << "no port was ever open";
    EXPECT_EQ(panel(0), "Disconnected");
    EXPECT_TRUE(server->receivedBytes().empty());
}

// ---------------------------------------------------------------- commands that cannot be undone

struct Guarded {
    // Object name of a button that asks before acting, and the third byte of the frame it sends
    // when confirmed.
    const char* control;
    uint8_t code;
};

// Several buttons share a code, so each is checked by its row; row order matches the asked,
// afterCancel and afterConfirm vectors.
const Guarded kGuarded[] = {
    {"BitBtn34", 0x10}, {"BitBtn35", 0x10}, {"BitBtn21", 0x37}, {"BitBtn20", 0x37}, {"Button38", 0x37}, {"Button22", 0x28},
};

TEST_F(ConnectionState, EachGuardedButtonSendsNothingWhenCancelledAndItsFrameWhenConfirmed)
{
    std::vector<Bytes> afterCancel, afterConfirm;
    std::vector<size_t> asked;
    script.step(
        "greeted", [&] { return greeted(); }, [] {});
    // Frames so far: the hello and the size query. Each key press and each confirmed command adds
    // one, so want runs 3, 4, 5 and so on, and each step waits for its own frame with the loop
    // back in state 1000.
    size_t n = 2;
    for (const Guarded& g : kGuarded) {
        // Cancelled, then a key press: the key's frame is the next on the line.
        script
            .act(std::string("cancel ") + g.control,
                 [&] {
                     // The cancelled guard must ask exactly once; Button50 then sends a key frame,
                     // which must be the frame that arrives next.
                     answerQuestions(false);
                     questions.clear();
                     press(g.control);
                     asked.push_back(questions.size());
                     press("Button50");
                 })
            .step(
                std::string("key after ") + g.control, [&, want = ++n] { return frameCount() >= want && loop().state() == 1000; },
                [&] { afterCancel.push_back(frames().back().raw); })
            .act(std::string("confirm ") + g.control,
                 [&] {
                     answerQuestions(true);
                     press(g.control);
                 })
            .step(
                std::string("frame of ") + g.control, [&, want = ++n] { return frameCount() >= want && loop().state() == 1000; },
                [&] { afterConfirm.push_back(frames().back().raw); });
    }
    script.act("exit", [&] { press("Button2"); });
    connectWith(script);

    ASSERT_EQ(afterCancel.size(), std::size(kGuarded));
    ASSERT_EQ(afterConfirm.size(), std::size(kGuarded));
    for (size_t i = 0; i < std::size(kGuarded); ++i) {
        const Guarded& g = kGuarded[i];
        EXPECT_EQ(asked[i], 1u) << g.control << " asks once";
        EXPECT_EQ(afterCancel[i], (Bytes{0xA6, 0x01, 0x02})) << g.control << " went out although cancelled";
        // A confirmed press sends its own code.
        EXPECT_EQ(afterConfirm[i], (Bytes{0xA6, 0x01, g.code})) << g.control;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ConnectionState, AnOpenQuestionDoesNotStallTheLoop)
{
    // The window's own asker: a window-modal box that returns at once.
    QMessageBox* box = nullptr;
    // Set only if the key's frame goes out while the question box is still visible.
    bool keySentWhileOpen = false;
    script
        .step(
            "greeted", [&] { return greeted(); }, [&] { press("BitBtn34"); })
        .step(
            "question open",
            [&] {
                // Finds the window's question box by object name; the step waits until it is
                // shown.
                box = window->findChild<QMessageBox*>(QStringLiteral("questionBox"));
                return box && box->isVisible();
            },
            [&] {
                // Cancel is the default button, so Enter cannot confirm a command that cannot be
                // undone.
                EXPECT_TRUE(box->defaultButton() && box->defaultButton()->text() == "Cancel") << "Enter must not confirm";
                press("Button50");
            })
        .step(
            "key sent while the question is open", [&] { return countFrames("key up") == 1; },
            [&] {
                keySentWhileOpen = box->isVisible();
                // Clicks Cancel, or the default button if the box has no Cancel button.
                box->button(QMessageBox::Cancel) ? box->button(QMessageBox::Cancel)->click() : box->defaultButton()->click();
            })
        .step(
            "a few passes later", [&, k = 0]() mutable { return ++k > 10; }, [&] { press("Button2"); });
    connectWith(script);

    EXPECT_TRUE(keySentWhileOpen);
    EXPECT_EQ(countFrames("erase config"), 0u) << "cancelled";
    // The config still equals the factory config, so no erase reached the display.
    EXPECT_EQ(server->simulator().state().config, DisplayState::factoryConfig());
}

// ---------------------------------------------------------------- the port picker

TEST_F(ConnectionState, APortLinkAddedAfterStartAppearsWhenThePickerOpensAndTheChoiceStays)
{
    // The picker starts on COM3.
    ASSERT_EQ(window->Panel1->nrDeviceBox1->currentText(), "COM3");
    // A second simulated server registers a link for COM9 after the window is already up.
    SimPtyServerOptions later;
    later.registerLink = true;
    later.portNumber = 9;
    SimPtyServer second(later);
    second.start();

    QStringList before;
    for (int i = 0; i < window->Panel1->nrDeviceBox1->count(); ++i)
        before << window->Panel1->nrDeviceBox1->itemText(i);
    // Opening the popup brings in ports added since start; the lists before and while open are
    // compared, and the selection must stay on COM3.
    window->Panel1->nrDeviceBox1->showPopup();
    QStringList opened;
    for (int i = 0; i < window->Panel1->nrDeviceBox1->count(); ++i)
        opened << window->Panel1->nrDeviceBox1->itemText(i);
    const QString chosen = window->Panel1->nrDeviceBox1->currentText();
    window->Panel1->nrDeviceBox1->hidePopup();
    second.stop();

    EXPECT_FALSE(before.contains("COM9"));
    EXPECT_TRUE(opened.contains("COM9")) << opened.join(' ').toStdString();
    EXPECT_EQ(chosen, "COM3");
    EXPECT_EQ(window->comm().ComPortNo(), 3);
}

}  // namespace
