// The main window: its start-up state, the storage panel, the catalogue's buttons, the
// error report and closing while connected.
#include "tests/app/form_fixture.h"

#include "app/widgets/k_combo_box.h"
#include "app/widgets/k_edit.h"
#include "app/widgets/k_page_control.h"
#include "app/widgets/k_radio_group.h"
#include "app/widgets/k_spin_edit.h"
#include "app/widgets/k_status_bar.h"
#include "app/command_bindings.h"
#include "protocol/command_catalogue.h"
#include "protocol/size_reply.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <set>
#include <string>

namespace {

// The colours the storage panel uses for a present volume (green) and an absent one (red), as the
// size-reply tests compare them.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// Checks the window before any display is greeted: the fixed caption, outer size and fonts, the
// hidden pages and chip image, the five read-only size fields at zero with no colour yet, and an
// empty seven-panel status bar.
TEST_F(FormTest, StartsWithCaptionSizesAndNoPageVisible)
{
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("Shell Korvane (HW ver. 7.x)  14/03/2019  for Firmware version 7.8.24.xxx     "
                             "[https://korvane.example]"));
    // frameGeometry includes any window frame, so this pins the outer size of the window rather
    // than its client area.
    EXPECT_EQ(form->frameGeometry().size(), QSize(1074, 693));
    EXPECT_EQ(form->font().pointSize(), 8);

    EXPECT_FALSE(form->cxPageControl1->isVisible()) << "no page before the display is greeted";
    EXPECT_FALSE(form->Panel1->Image1->isVisible());
    EXPECT_FALSE(form->Panel2->Button43->isVisible());
    EXPECT_EQ(form->Panel1->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(form->Panel1->RadioGroup1->title(), QString());
    for (KEdit* field :
         {form->Panel2->Edit6, form->Panel2->Edit7, form->Panel2->Edit8, form->Panel2->Edit9, form->Panel2->Edit10}) {
        EXPECT_EQ(field->text(), QStringLiteral("0")) << field->objectName().toStdString();
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_TRUE(field->font().bold());
        EXPECT_FALSE(field->Color().isValid()) << "default colours until the size reply";
    }

    EXPECT_EQ(form->Panel1->width(), 153);
    EXPECT_EQ(form->Panel2->width(), 139);
    EXPECT_EQ(form->ProgressBar1->height(), 22);
    EXPECT_EQ(form->StatusBar1->height(), 19);
    // These are minimum widths: a panel may grow wider than listed (EXPECT_GE) but never narrower.
    const int widths[] = {100, 400, 80, 50, 50, 50, 50};
    ASSERT_EQ(form->StatusBar1->panelCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_GE(form->StatusBar1->panelWidth(i), widths[i]) << "panel " << i;
        EXPECT_TRUE(form->StatusBar1->panelText(i).isEmpty()) << "panel " << i;
    }
    // Each panel's x must exceed the previous panel's x; panel 0 is compared with -1, so any x
    // from 0 upwards passes for it.
    for (int i = 0; i < 7; ++i)
        EXPECT_GT(form->StatusBar1->panel(i)->x(), i == 0 ? -1 : form->StatusBar1->panel(i - 1)->x())
            << "panels stand in their order";

    // The key buttons' bold fonts.
    const std::pair<QPushButton*, int> keys[] = {
        {form->Panel1->Button50, 20}, {form->Panel1->Button49, 20}, {form->Panel1->Button51, 12}, {form->Panel1->Button54, 10},
        {form->Panel1->Button53, 10}, {form->Panel1->Button52, 8},  {form->Panel1->BitBtn19, 18}};
    for (auto [b, points] : keys) {
        EXPECT_TRUE(b->font().bold()) << b->objectName().toStdString();
        EXPECT_EQ(b->font().pointSize(), points) << b->objectName().toStdString();
    }
    EXPECT_EQ(form->Panel1->BitBtn19->height(), 60);
    EXPECT_EQ(form->Panel1->Button50->width(), 47);
    EXPECT_TRUE(errors.isEmpty());
}

// Captions and the active page are checked while the page control is still hidden; visibility and
// layout are only checked after showPagesAsGreeted.
TEST_F(FormTest, PagesStandInTabOrderWithTheImageLoaderInFront)
{
    EXPECT_EQ(form->cxPageControl1->visibleCaptions(),
              QStringList({"Config", "Screen Setup", "Extra Coding", "TurboTimer", "Transmission", "Keys emul",
                           "ver.7.6-7.7 Disk Image Loader", "ver.7.5 SD File Manager"}));
    EXPECT_EQ(form->cxPageControl1->ActivePage(), form->TabSheet4);
    EXPECT_EQ(form->cxTabSheet1->PageControl1->visibleCaptions(), QStringList({"Screen size", "GAMMA"}));
    EXPECT_EQ(form->cxTabSheet1->PageControl1->ActivePage(), form->cxTabSheet1->TabSheet6);

    // Once greeted, the pages show with the image loader in front, and the tabs wrap rather
    // than run past the page area.
    showPagesAsGreeted();
    EXPECT_TRUE(form->cxPageControl1->isVisible());
    EXPECT_TRUE(form->TabSheet4->isVisible());
    // Each tab's right edge must lie within the control's width, so no tab is cut off past the
    // page area.
    for (int i = 0; i < form->cxPageControl1->pageCount(); ++i)
        EXPECT_LE(form->cxPageControl1->tabRect(i).right(), form->cxPageControl1->width()) << "tab " << i;
    // A horizontal scroll maximum of zero means the scroll box never needs to scroll sideways to
    // show the pages.
    EXPECT_EQ(form->ScrollBox1->horizontalScrollBar()->maximum(), 0) << "the pages fit the page area";
}

// Pages that are never shown must not exist as children at all, and their captions must stay out
// of the tab strip even after the greeting.
TEST_F(FormTest, NeverShownPagesCannotBeReached)
{
    for (const char* name : {"cxTabSheet3", "TabSheet10", "TabSheet2", "TabSheet16", "TabSheet17", "TabSheet7", "TabSheet5"})
        EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    showPagesAsGreeted();
    for (const char* caption : {"Service ", "Desktop", "Firmware load", "Diagnostics", "TabSheet17"})
        EXPECT_FALSE(form->cxPageControl1->visibleCaptions().contains(QString::fromLatin1(caption))) << caption;
    // Walking the tabs with the keyboard only ever reaches the listed pages.
    std::set<QWidget*> reached;
    // Twenty presses are more than the eight visible tabs; the set keeps no duplicates and must
    // end with exactly eight pages, so no hidden page is ever activated.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(form->cxPageControl1->tabStrip(), Qt::Key_Right);
        reached.insert(form->cxPageControl1->ActivePage());
    }
    EXPECT_EQ(reached.size(), 8u);
}

// The status bar's context menu holds two items, Visible first; while every tab is already
// visible, triggering it leaves the captions, the active page and the hidden control unchanged.
TEST_F(FormTest, VisibleMenuItemChangesNothingWhileConfigIsShown)
{
    EXPECT_EQ(form->StatusBar1->contextMenu(), form->PopupMenu1);
    ASSERT_EQ(form->PopupMenu1->actions().size(), 2);
    EXPECT_EQ(form->PopupMenu1->actions().first(), form->Visible1);
    EXPECT_EQ(form->Visible1->text(), QStringLiteral("Visible"));
    const QStringList before = form->cxPageControl1->visibleCaptions();
    form->Visible1->trigger();
    EXPECT_EQ(form->cxPageControl1->visibleCaptions(), before);
    EXPECT_EQ(form->cxPageControl1->ActivePage(), form->TabSheet4);
    EXPECT_FALSE(form->cxPageControl1->isVisible()) << "it does not show the pages";

    // Were the tab ever hidden, it brings it back.
    form->cxPageControl1->setTabVisible(form->TabSheet1, false);
    form->Visible1->trigger();
    EXPECT_TRUE(form->cxPageControl1->TabVisible(form->TabSheet1));
}

TEST_F(FormTest, AboutMenuItemShowsTheVersionWithoutStoppingTheWindow)
{
    EXPECT_EQ(form->PopupMenu1->actions().last(), form->About1);
    EXPECT_EQ(form->About1->text(), QStringLiteral("About Korvane Shell"));
    form->About1->trigger();
    auto* box = form->findChild<QMessageBox*>(QStringLiteral("AboutBox"));
    ASSERT_NE(box, nullptr) << "the item opened no box";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Korvane Shell"));
    // KORVANE_VERSION is joined to the literal at compile time, so the text must start with the
    // name, this build's version and a newline.
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Korvane Shell " KORVANE_VERSION "\n"))) << box->text().toStdString();
    box->accept();
    // This flushes pending DeferredDelete events, so a box deleted after OK is really gone before
    // the lookup below; without it, findChild could still find a box that is only waiting to be
    // deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->findChild<QMessageBox*>(QStringLiteral("AboutBox")), nullptr) << "the box stays after OK";
}

// ---------------------------------------------------------------- the size reply

TEST_F(FormTest, SizeReplyFillsTheStoragePanelAndMarksAbsentVolumes)
{
    // The four volume size fields, then the image name box and picker button of each slot; slots 0
    // to 3 follow the volumes, and slots 4 to 7 are checked as always open.
    KEdit* const sizes[] = {form->Panel2->Edit6, form->Panel2->Edit7, form->Panel2->Edit8, form->Panel2->Edit9};
    const char* const boxes[] = {"Edit5", "Edit11", "Edit12", "Edit13", "Edit74", "Edit75", "Edit76", "Edit77"};
    const char* const pickers[] = {"BitBtn10", "BitBtn12", "BitBtn14", "BitBtn16",
                                   "BitBtn36", "BitBtn38", "BitBtn40", "BitBtn42"};

    showPagesAsGreeted();
    // Only Disk 1 (10 Mb), no SD card.
    form->showSizes(decodeSizeReply({0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}));
    const char* texts[] = {"0", "10", "0", "0"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizes[i]->text(), QString::fromLatin1(texts[i]));
        EXPECT_EQ(sizes[i]->Color(), i == 1 ? kGreen : kRed);
        // An absent volume also turns its image box red and disables its picker, while the present
        // volume leaves the box at the default invalid colour.
        EXPECT_EQ(control<KEdit>(boxes[i])->Color(), i == 1 ? QColor() : kRed);
        EXPECT_EQ(control<QPushButton>(pickers[i])->isEnabled(), i == 1);
    }
    for (int i = 4; i < 8; ++i) {
        EXPECT_FALSE(control<KEdit>(boxes[i])->Color().isValid()) << boxes[i];
        EXPECT_TRUE(control<QPushButton>(pickers[i])->isEnabled()) << "slot " << i << " is always open";
    }
    EXPECT_EQ(form->Panel2->Edit10->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Panel2->Edit10->Color(), kRed);
    // With no SD card, the SD page is disabled.
    EXPECT_FALSE(form->cxTabSheet4->isEnabled());

    // A later reply with every volume and the largest SD card: colours only change as told,
    // a red image box stays red.
    form->showSizes(decodeSizeReply({0x00, 0x01, 0x02, 0x03, 0x04, 0xFF}));
    // The last byte 0xFF must show as 4080 in the SD field, and a present card turns the field
    // green and enables the SD page.
    EXPECT_EQ(form->Panel2->Edit10->text(), QStringLiteral("4080"));
    EXPECT_EQ(form->Panel2->Edit10->Color(), kGreen);
    EXPECT_TRUE(form->cxTabSheet4->isEnabled());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizes[i]->text(), QString::number(i + 1));
        EXPECT_EQ(sizes[i]->Color(), kGreen);
        EXPECT_TRUE(control<QPushButton>(pickers[i])->isEnabled());
        // Only the size fields and pickers follow the new reply: box 1 stays uncoloured and boxes
        // 0, 2 and 3 keep the red from the first reply.
        EXPECT_EQ(control<KEdit>(boxes[i])->Color(), i == 1 ? QColor() : kRed);
    }
}

// A disabled SD page ignores a click on its tab, so the image loader stays in front; once a reply
// with a nonzero last byte enables the page, the same click brings it to the front.
TEST_F(FormTest, DisabledSdPageCannotBeBroughtToTheFront)
{
    showPagesAsGreeted();
    form->showSizes(decodeSizeReply({0x00, 0x01, 0x01, 0x01, 0x01, 0x00}));
    // The SD tab's index is taken once and reused for both clicks, since the set of pages does not
    // change between them.
    const int sd = form->cxPageControl1->indexOf(form->cxTabSheet4);
    QTest::mouseClick(form->cxPageControl1->tabStrip(), Qt::LeftButton, {}, form->cxPageControl1->tabRect(sd).center());
    EXPECT_EQ(form->cxPageControl1->ActivePage(), form->TabSheet4);
    form->showSizes(decodeSizeReply({0x00, 0x01, 0x01, 0x01, 0x01, 0x02}));
    QTest::mouseClick(form->cxPageControl1->tabStrip(), Qt::LeftButton, {}, form->cxPageControl1->tabRect(sd).center());
    EXPECT_EQ(form->cxPageControl1->ActivePage(), form->cxTabSheet4);
}

// Calls the window's hooks directly with made-up reports and checks where each one lands.
TEST_F(FormTest, LoopHostShowsWhatTheLoopReports)
{
    // The pass report {1000, 42} is shown in status panels 4 and 5.
    form->showPass({1000, 42});
    form->showLink({LinkState::Phase::Trying, 3,
                    openFailureOf(QStringLiteral("Device \"COM3\" Open Error !!!\rPermission denied")), QStringLiteral("COM3")});
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("1000"));
    EXPECT_EQ(form->StatusBar1->panelText(5), QStringLiteral("42"));
    EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("try connect 3"));
    // The text after the carriage return becomes the reason, and a permission failure gets the
    // group hint appended; the tooltip of panel 0 repeats the whole line.
    EXPECT_EQ(form->StatusBar1->panelText(1), QStringLiteral("Cannot open COM3: Permission denied: join the group dialout"));
    EXPECT_EQ(form->StatusBar1->panelToolTip(0), form->StatusBar1->panelText(1));

    form->Panel1->RadioGroup1->setItemIndex(2);
    EXPECT_EQ(form->linkTypeIndex(), 2);
    // -1 (no item chosen) passes through linkTypeIndex unchanged.
    form->Panel1->RadioGroup1->setItemIndex(-1);
    EXPECT_EQ(form->linkTypeIndex(), -1);

    form->setChipVisible(true);
    EXPECT_TRUE(form->Panel1->Image1->isVisible());
    EXPECT_EQ(form->Panel1->Image1->size(), QSize(128, 128));
    form->enablePages();
    EXPECT_TRUE(form->cxPageControl1->isEnabled());
    // enablePages and showPages are separate steps: the first only enables the control and does
    // not show it.
    EXPECT_FALSE(form->cxPageControl1->isVisible()) << "enabled is not yet visible";
    form->showPages();
    EXPECT_TRUE(form->cxPageControl1->isVisible());

    // reportError goes to the fixture's errors list, which the other tests expect to stay empty.
    form->reportError(QStringLiteral("boom"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("boom")});
}

// ---------------------------------------------------------------- command buttons

// Controls of the catalogue whose pages are filled in later.
const std::set<std::string> kOnPagesToCome = {};

// Presses every button that the command bindings list and checks that the loop then holds the
// bound command's state and code, and its value too when the parameter is constant.
TEST_F(FormTest, EveryCatalogueButtonStoresItsRequest)
{
    // The pages must be shown and the controls that parameters are read from must be filled before
    // any press.
    showPagesAsGreeted();
    form->TabSheet1->ComboBox4->setItemIndex(1);  // "Save Config" needs a display type code
    form->cxTabSheet1->TabSheet9->SpinEdit2->setValue(70);
    form->cxTabSheet2->SpinEdit1->setValue(5);
    form->cxTabSheet2->RadioGroup3->setItemIndex(0);  // "Left"
    for (const CommandBinding& binding : commandBindings()) {
        SCOPED_TRACE(binding.control);
        auto* b = form->findChild<QAbstractButton*>(QString::fromLatin1(binding.control));
        // A binding whose control the window lacks passes only if kOnPagesToCome lists it; that
        // set is empty here, so every bound control must exist.
        if (!b) {
            EXPECT_TRUE(kOnPagesToCome.count(binding.control)) << "the window lacks a command control";
            continue;
        }
        if (!kOnPagesToCome.count(binding.control)) {
            EXPECT_EQ(b->text(), QString::fromUtf8(binding.caption));
        }
        // The loop's request is reset to state 1000 with zero code before each press, so the
        // values read afterwards can only come from this click.
        form->loop().request(1000, 0, 0);
        ASSERT_TRUE(b->isEnabled());
        b->click();
        // A check box sends the command of the tick its click left.
        const Command& row = boundCommand(binding, !b->isCheckable() || b->isChecked());
        EXPECT_EQ(form->loop().state(), row.state);
        EXPECT_EQ(form->loop().commandCode(), row.code);
        // Parameters that are not Constant are read from controls at the press and are checked
        // separately below.
        if (row.param == ParamKind::Constant) {
            EXPECT_EQ(form->loop().commandParameter(), row.value);
        }
    }
    // "kl 15" clicked again sends the other command.
    form->cxTabSheet2->CheckBox1->click();
    // A second click flips the tick, so the code must be 0x34 when ticked and 0x33 when not.
    EXPECT_EQ(form->loop().commandCode(), form->cxTabSheet2->CheckBox1->isChecked() ? 0x34 : 0x33);
    // Parameters read from the controls at the press.
    form->cxTabSheet1->TabSheet9->BitBtn30->click();
    // 70 is the value SpinEdit2 was given at the start, read at the press.
    EXPECT_EQ(form->loop().commandParameter(), 70);
    form->cxTabSheet2->Button21->click();
    EXPECT_EQ(form->loop().commandParameter(), 5);
    form->cxTabSheet2->Button68->click();
    EXPECT_EQ(form->loop().commandParameter(), 0x14) << "left mirror, left move";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// None of these buttons is in the catalogue, so after each click the loop must still hold the
// state 1000 and code 0x42 requested beforehand.
TEST_F(FormTest, ButtonsOutsideTheCatalogueStoreNothing)
{
    showPagesAsGreeted();
    form->loop().request(1000, 0x42, 0x17);
    for (const char* name : {"Button36", "Button34", "BitBtn10", "BitBtn36", "logoAnimeShow"}) {
        control<QAbstractButton>(name)->click();
        EXPECT_EQ(form->loop().state(), 1000) << name;
        EXPECT_EQ(form->loop().commandCode(), 0x42) << name;
    }
    form->cxTabSheet2->CheckBox2->click();
    EXPECT_EQ(form->loop().state(), 1000) << "s86 sends nothing";
}

TEST_F(FormTest, HandlerFailureIsReportedNotThrown)
{
    // Every handler runs inside the window's guard: its failure is reported, and the window
    // carries on living.
    EXPECT_NO_THROW(form->guarded([] { throw std::runtime_error("The disk is full"); }));
    // Exactly one error is recorded, and it carries the exception's message text.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(), QStringLiteral("The disk is full"));
}

// ---------------------------------------------------------------- "Connect", "Exit" and closing

// Upper bound for a loop that should have ended by itself long before.
constexpr int kGiveUpMs = 10000;

// A fixture whose port can never open, so Connect keeps retrying; a ten-second single-shot timer
// ends the loop as a last resort and sets gaveUp, which the tests expect never to happen.
class ConnectWithoutPort : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // A port that no map lists and no device has: every opening fails.
        form->nrComm1.SetComPortNo(250);
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [this] {
            gaveUp = true;
            form->loop().requestExit();
        });
        giveUp.start(kGiveUpMs);
    }
    QTimer giveUp;
    bool gaveUp = false;
};

// A timer clicks Button2 200 ms after Button8 starts the attempts; the checks after Button8's
// click expect the loop to have ended through that click, not through giveUp.
TEST_F(ConnectWithoutPort, ExitEndsTheAttemptsAndKeepsTheWindow)
{
    QTimer::singleShot(200, form->Panel1->Button2, &QPushButton::click);
    form->Panel1->Button8->click();
    EXPECT_FALSE(gaveUp) << "\"Exit\" did not end the attempts";
    EXPECT_EQ(form->loop().runDepth(), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("Disconnected"));
    EXPECT_FALSE(form->StatusBar1->panelToolTip(0).isEmpty()) << "the reason of the failed opening";
    // The port number set in SetUp appears in the reason as COM250, and the reason is kept in
    // panel 1 after the loop ends.
    EXPECT_EQ(form->StatusBar1->panelText(1), QStringLiteral("Cannot open COM250: No such file or directory"));
    EXPECT_FALSE(form->Panel1->Image1->isVisible()) << "no port was ever open";
    EXPECT_FALSE(form->cxPageControl1->isVisible()) << "only the greeting shows the pages";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// close() during the loop does not hide the window at once: the lambda finds it still visible, and
// it disappears only once the loop has ended and Button8's click has returned.
TEST_F(ConnectWithoutPort, ClosingWhileConnectedWaitsForTheLoopThenCloses)
{
    bool stillShownAfterClose = false;
    QTimer::singleShot(200, form.get(), [this, &stillShownAfterClose] {
        form->close();
        stillShownAfterClose = form->isVisible();
    });
    form->Panel1->Button8->click();
    EXPECT_FALSE(gaveUp) << "closing did not end the loop";
    EXPECT_TRUE(stillShownAfterClose) << "the window waits for the loop's goodbye";
    EXPECT_FALSE(form->isVisible()) << "then it closes itself";
    EXPECT_EQ(form->loop().runDepth(), 0);

    // Without a loop, closing is immediate.
    form->show();
    // The window was shown again just before, so this close starts from a visible window.
    form->close();
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
