// The window's words for what the loop and the transfers tell: which panel shows which fact, and
// how a passing notice gives back what it covered.
#include "tests/protocol/recording_host.h"

#include <gtest/gtest.h>

namespace {

using P = LinkState::Phase;

// Builds the failure from the port's message, a carriage return and then the system's reason, so
// each row varies only the reason, as with "Permission denied" versus "No such file or directory".
OpenFailure failure(const char* system)
{
    return openFailureOf(QStringLiteral("Device \"COM3\" Open Error !!!\r") + QString::fromLatin1(system));
}

TEST(StatusRenderer, PanelZeroCountsFailedOpeningsAndSaysDisconnectedOnlyAtTheEnd)
{
    RecordedPanels view;
    StatusRenderer r(view);
    const QString port = QStringLiteral("COM3");
    // Each row is one link report and the panel 0 text, panel 1 text and panel 0 tooltip expected
    // right after it; all rows run in order against one renderer, so each expectation rests on the
    // rows before it.
    const struct {
        LinkState link;
        const char* panel0;
        const char* panel1;
        const char* tip0;
    } steps[] = {
        {{P::Trying, 0, std::nullopt, port}, "", "", ""},
        {{P::Trying, 1, failure("Permission denied"), port},
         "try connect 1",
         "Cannot open COM3: Permission denied: join the group dialout",
         "Cannot open COM3: Permission denied: join the group dialout"},
        {{P::Trying, 2, failure("No such file or directory"), port},
         "try connect 2",
         "Cannot open COM3: No such file or directory",
         "Cannot open COM3: No such file or directory"},
        {{P::Open, 2, std::nullopt, port}, "try connect 2", "", ""},
        {{P::Greeted, 2, std::nullopt, port}, "try connect 2", "", ""},
        {{P::Disconnected, 2, std::nullopt, port, true},
         "Disconnected",
         "Connection to COM3 lost. Press \"Connect\" to connect again.",
         ""},
        // "Connect" again: whatever came before, a new press counts from nothing.
        {{P::Trying, 0, std::nullopt, port}, "", "Connection to COM3 lost. Press \"Connect\" to connect again.", ""},
        {{P::Open, 0, std::nullopt, port}, "", "Connection to COM3 lost. Press \"Connect\" to connect again.", ""},
        {{P::Greeted, 0, std::nullopt, port}, "", "", ""},
        {{P::Disconnected, 0, std::nullopt, port}, "Disconnected", "", ""},
    };
    // For example, the Disconnected row with the lost flag shows "Disconnected" and the lost
    // message; the next Trying 0 row clears panel 0 but leaves that message on panel 1 until the
    // Greeted row.
    for (const auto& s : steps) {
        r.showLink(s.link);
        EXPECT_EQ(view.panels[0], QString::fromUtf8(s.panel0)) << s.panel0;
        // All three checks stream the expected panel 0 text as their label, so a failure names its
        // row by that text.
        EXPECT_EQ(view.panels[1], QString::fromUtf8(s.panel1)) << s.panel0;
        EXPECT_EQ(view.toolTips[0], QString::fromUtf8(s.tip0)) << s.panel0;
    }
}

TEST(StatusRenderer, ANoticeCoversPanelOneWhileItLivesAndGivesBackTheLatestMessage)
{
    RecordedPanels view;
    StatusRenderer r(view);
    // The expected texts show the fields: 3 becomes "for 3 s", true adds "since Connect", and the
    // hint is appended at the end.
    const StallNotice notice{3, false, QStringLiteral("(press another button or Exit)")};
    r.showMessage({StatusMessage::Kind::Progress, QStringLiteral("before")});
    r.showStall(notice);
    EXPECT_EQ(view.panels[1], "No answer from the display for 3 s; still waiting (press another button or Exit)");
    // A second notice over the first replaces the text, but what comes back afterwards is still
    // "before", not the first notice.
    r.showStall(StallNotice{4, true, QStringLiteral("(Stop ends the transfer)")});
    EXPECT_EQ(view.panels[1], "No answer from the display since Connect, for 4 s; still waiting (Stop ends the transfer)");
    r.showStall(std::nullopt);
    EXPECT_EQ(view.panels[1], "before");
    // A message told under the notice shows at once, and is what comes back once it passes.
    r.showStall(notice);
    r.showMessage({StatusMessage::Kind::Warning, QStringLiteral("A transfer is running: Stop ends it")});
    EXPECT_EQ(view.panels[1], "A transfer is running: Stop ends it");
    r.showStall(notice);
    r.showStall(std::nullopt);
    EXPECT_EQ(view.panels[1], "A transfer is running: Stop ends it");
    // A notice withdrawn twice gives nothing back the second time.
    view.setPanelText(1, QStringLiteral("written past the renderer"));
    r.showStall(std::nullopt);
    EXPECT_EQ(view.panels[1], "written past the renderer");
}

TEST(StatusRenderer, TheFileInHandFillsPanelsTwoThreeSixAndTheBar)
{
    RecordedPanels view;
    StatusRenderer r(view);
    // A fresh TransferProgress with only total set draws a bar from 0 to 1000 and leaves panels 2
    // and 3 blank.
    TransferProgress p;
    p.total = 1000;
    r.showTransferProgress(p);
    EXPECT_EQ(view.progressMaximum, 1000);
    EXPECT_EQ(view.progressPosition, 0);
    EXPECT_EQ(view.panels[2], "") << "nothing sent yet";
    EXPECT_EQ(view.panels[3], "") << "no speed before the first acknowledgement";
    p.sent = 250;
    r.showTransferProgress(p);
    EXPECT_EQ(view.panels[2], "250");
    p.acknowledged = 250;
    p.bytesPerSecond = 9000;
    p.awaitedReply = 1;
    r.showTransferProgress(p);
    EXPECT_EQ(view.progressPosition, 250);
    EXPECT_EQ(view.panels[3], "9000");
    // Panel 3 shows bytesPerSecond once it has a value, and panel 6 shows awaitedReply.
    EXPECT_EQ(view.panels[6], "1");
    // The next file: the bar starts again; the last speed stands until its first acknowledgement.
    p.total = 400;
    p.acknowledged = 0;
    // Clearing the speed does not blank panel 3: the last shown speed, 9000, stands for the new
    // file.
    p.bytesPerSecond.reset();
    r.showTransferProgress(p);
    EXPECT_EQ(view.progressMaximum, 400);
    EXPECT_EQ(view.progressPosition, 0);
    EXPECT_EQ(view.panels[3], "9000");
    r.showFailedFiles({QStringLiteral("a.bin"), QStringLiteral("b.bin")});
    EXPECT_EQ(view.toolTips[1], "Not written: a.bin, b.bin");
    r.showFailedFiles({});
    EXPECT_EQ(view.toolTips[1], "");
}

TEST(StatusRenderer, TheReceivedTotalIsTheComponentsUnsignedCount)
{
    RecordedPanels view;
    StatusRenderer r(view);
    // Pass figures print to panels 4 and 5 as unsigned decimals, so 0xFFFFFFFF reads 4294967295,
    // not -1.
    r.showPass({1000, 0xFFFFFFFFu});
    EXPECT_EQ(view.panels[4], "1000");
    EXPECT_EQ(view.panels[5], "4294967295");
    // 0xFFFFFFFFu + 3u wraps modulo 2^32 to 2, and panel 5 shows just that.
    r.showPass({44, 0xFFFFFFFFu + 3u});  // the count wrapped
    EXPECT_EQ(view.panels[5], "2");
}

}  // namespace
