// Behaviours of the widget layer that the pages rely on.
#include "app/widgets/k_check_list_box.h"
#include "app/widgets/k_combo_box.h"
#include "app/widgets/k_edit.h"
#include "app/widgets/k_page_control.h"
#include "app/widgets/k_paint_hold.h"
#include "app/widgets/k_radio_group.h"
#include "app/widgets/k_repaint_pacer.h"
#include "app/widgets/k_scroll_bar.h"
#include "app/widgets/k_spin_edit.h"
#include "app/widgets/k_status_bar.h"
#include "tests/app/paint_watch.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <climits>

namespace {

// ---------------------------------------------------------------- KSpinEdit

struct SpinCase {
    const char* text;
    int min, max;
    int expected;
};

class SpinEditValue : public ::testing::TestWithParam<SpinCase> {};

TEST_P(SpinEditValue, TextIsReadAsNumberClampedOrMinimum)
{
    const SpinCase& c = GetParam();
    KSpinEdit spin;
    // The limits are set before the text, so the text is read against these bounds and not against
    // the defaults.
    spin.setLimits(c.min, c.max);
    spin.setText(QString::fromUtf8(c.text));
    // Traced cases: "150" with 0..100 reads 100, clamped to the maximum; "-5" reads 0, clamped to
    // the minimum; "" and "abc" with 3..9 read 3, the minimum; "12x" reads 0, so a partly numeric
    // text counts as no number rather than as 12; "99999999999" does not fit an int and reads the
    // minimum 0, not the maximum 255.
    EXPECT_EQ(spin.Value(), c.expected) << "text '" << c.text << "'";
    EXPECT_EQ(spin.text(), QString::fromUtf8(c.text)) << "reading the value must not rewrite the text";
}

// "135" with a maximum of 135 checks that the maximum itself is kept, and "-3" in -10..10 checks
// that a negative value inside the range passes unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, SpinEditValue,
                         ::testing::Values(SpinCase{"70", 0, 100, 70}, SpinCase{"150", 0, 100, 100}, SpinCase{"-5", 0, 100, 0},
                                           SpinCase{"", 0, 100, 0}, SpinCase{"", 3, 9, 3}, SpinCase{"abc", 3, 9, 3},
                                           SpinCase{"12x", 0, 100, 0}, SpinCase{"99999999999", 0, 255, 0},
                                           SpinCase{"-3", -10, 10, -3}, SpinCase{"135", 0, 135, 135}));

TEST(SpinEdit, EveryTextChangeNotifiesAndSettingTheShownValueDoesNot)
{
    KSpinEdit spin;
    spin.setLimits(0, 100);
    // The value is set before the spy is attached, so this first setting is not counted.
    spin.setValue(40);
    QSignalSpy changes(&spin, &KSpinEdit::changed);

    spin.setValue(40);
    EXPECT_EQ(changes.count(), 0) << "the same value again is no change";

    // 250 is clamped to 100, and because the text goes from "40" to "100" this counts as one
    // change.
    spin.setValue(250);
    EXPECT_EQ(spin.text(), QStringLiteral("100")) << "setting clamps";
    EXPECT_EQ(changes.count(), 1);

    spin.lineEdit()->selectAll();
    // After selectAll, "5" replaces the selected text (one change) and "7" is appended to give
    // "57" (another), so the count goes from 1 to 3.
    QTest::keyClicks(spin.lineEdit(), QStringLiteral("57"));
    EXPECT_EQ(changes.count(), 3) << "each typed character is a change";
    EXPECT_EQ(spin.Value(), 57);

    // Clearing the field is a fourth change, and the empty text reads as the minimum 0.
    spin.setText(QString());
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(spin.Value(), 0);
}

TEST(SpinEdit, ArrowsKeysStepByIncrementWithinLimits)
{
    KSpinEdit spin;
    spin.setLimits(0, 100);
    spin.setIncrement(10);
    // 95 + 10 would be 105, so the step up stops at 100.
    spin.setValue(95);
    spin.upButton()->click();
    EXPECT_EQ(spin.Value(), 100) << "stepping stops at the maximum";
    // 100 - 10 = 90.
    spin.downButton()->click();
    EXPECT_EQ(spin.Value(), 90);
    // The arrow keys in the line edit step by the same increment as the buttons.
    QTest::keyClick(spin.lineEdit(), Qt::Key_Down);
    EXPECT_EQ(spin.Value(), 80);
    QTest::keyClick(spin.lineEdit(), Qt::Key_Up);
    EXPECT_EQ(spin.Value(), 90);
    spin.setValue(5);
    // stepBy(-1) is one increment down: 5 - 10 = -5, which is clamped to 0.
    spin.stepBy(-1);
    EXPECT_EQ(spin.Value(), 0) << "stepping stops at the minimum";

    // "oops" reads as the minimum 0, so one step up gives 0 + 10 = 10.
    spin.setText(QStringLiteral("oops"));
    spin.upButton()->click();
    EXPECT_EQ(spin.Value(), 10) << "a text that is not a number steps from the minimum";

    spin.setEnabled(false);
    spin.upButton()->click();
    EXPECT_EQ(spin.Value(), 10) << "a disabled field does not step";
}

TEST(SpinEdit, OnlySignAndDigitsCanBeTyped)
{
    KSpinEdit spin;
    spin.setLimits(-50, 50);
    spin.lineEdit()->clear();
    // Of "-1a2.5" only "-", "1", "2" and "5" are accepted, giving "-125". The text keeps that
    // value unclamped, while Value() clamps it to the minimum -50.
    QTest::keyClicks(spin.lineEdit(), QStringLiteral("-1a2.5"));
    EXPECT_EQ(spin.text(), QStringLiteral("-125"));
    EXPECT_EQ(spin.Value(), -50);
}

TEST(SpinEdit, LeavingTheFieldShowsTheValueItStandsFor)
{
    QWidget window;
    KSpinEdit spin(&window);
    QLineEdit other(&window);
    spin.setLimits(0, 64);
    window.show();
    // The focus changes below only take effect in a window that is shown and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    spin.lineEdit()->setFocus();
    // On leaving the field, "900" above the maximum 64 is rewritten as "64", and the empty text
    // further down is rewritten as "0", the minimum.
    spin.setText(QStringLiteral("900"));
    other.setFocus();
    EXPECT_EQ(spin.text(), QStringLiteral("64"));
    spin.lineEdit()->setFocus();
    spin.setText(QString());
    other.setFocus();
    EXPECT_EQ(spin.text(), QStringLiteral("0"));
}

// ---------------------------------------------------------------- KComboBox

TEST(ComboBox, SelectingOutsideTheItemsClearsTheSelection)
{
    KComboBox box;
    box.setItems({QStringLiteral("UART"), QStringLiteral("Bluetooth"), QStringLiteral("WiFi")});
    // The message on this check belongs to setItems: after new items are set, ItemIndex() is -1.
    EXPECT_EQ(box.ItemIndex(), -1) << "new items start with nothing selected";
    struct {
        int set;
        int expected;
        QString text;
    } cases[] = {
        {1, 1, QStringLiteral("Bluetooth")},
        {2, 2, QStringLiteral("WiFi")},
        {3, -1, QString()},
        {0, 0, QStringLiteral("UART")},
        {-1, -1, QString()},
        {99, -1, QString()},
    };
    // The cases run in order on the same box. Index 3 is one past the last item (0..2), so it
    // clears the selection, as do -1 and 99. Without a placeholder, Text() is empty whenever
    // nothing is selected.
    for (const auto& c : cases) {
        box.setItemIndex(c.set);
        EXPECT_EQ(box.ItemIndex(), c.expected) << "set " << c.set;
        EXPECT_EQ(box.Text(), c.text) << "set " << c.set;
    }
}

TEST(ComboBox, EditableBoxKeepsFreeTextAndPlaceholder)
{
    KComboBox box;
    box.setEditable(true);
    box.setItems({QStringLiteral("/"), QStringLiteral("/logos")});
    box.setPlaceholder(QStringLiteral("SD folder"));
    EXPECT_EQ(box.lineEdit()->placeholderText(), QStringLiteral("SD folder"));
    EXPECT_EQ(box.placeholderText(), QStringLiteral("SD folder"));

    QSignalSpy changes(&box, &KComboBox::changed);
    // "/music" is not one of the items, yet the editable box keeps it as its text. No changed
    // signal is expected because code set it.
    box.setText(QStringLiteral("/music"));
    EXPECT_EQ(box.Text(), QStringLiteral("/music")) << "free text that is no item";
    EXPECT_EQ(changes.count(), 0) << "text set by code is no user change";
    box.lineEdit()->selectAll();
    // Typed characters do emit changed. Only at least one is required, since the test does not fix
    // how many typing "/x" emits.
    QTest::keyClicks(box.lineEdit(), QStringLiteral("/x"));
    EXPECT_EQ(box.Text(), QStringLiteral("/x"));
    EXPECT_GE(changes.count(), 1);
}

TEST(ComboBox, TextIsWhatTheBoxShowsThePlaceholderWhileEmpty)
{
    // The same checks run on a plain box and on an editable one.
    for (bool editable : {false, true}) {
        KComboBox box;
        box.setEditable(editable);
        box.setItems({QStringLiteral("10 - first"), QStringLiteral("11 - second")});
        box.setPlaceholder(QStringLiteral("3. Type of Display"));
        // With nothing selected, Text() returns the placeholder instead of an empty string.
        EXPECT_EQ(box.Text(), QStringLiteral("3. Type of Display")) << "editable " << editable;
        box.setItemIndex(1);
        EXPECT_EQ(box.Text(), QStringLiteral("11 - second")) << "editable " << editable;
        // clearShown drops the selection, which brings back index -1 and the placeholder.
        box.clearShown();
        EXPECT_EQ(box.ItemIndex(), -1);
        EXPECT_EQ(box.Text(), QStringLiteral("3. Type of Display")) << "cleared, editable " << editable;
        if (editable) {
            box.lineEdit()->setFocus();
            QTest::keyClicks(box.lineEdit(), QStringLiteral("25"));
            EXPECT_EQ(box.Text(), QStringLiteral("25")) << "typed text wins over the placeholder";
        }
    }
}

TEST(ComboBox, PlainBoxSetsTextBySelectingTheItem)
{
    KComboBox box;
    box.setItems({QStringLiteral("a"), QStringLiteral("b")});
    // On a box that is not editable, setText selects the item with that text, and a text that no
    // item has ("zz") leaves nothing selected.
    box.setText(QStringLiteral("b"));
    EXPECT_EQ(box.ItemIndex(), 1);
    box.setText(QStringLiteral("zz"));
    EXPECT_EQ(box.ItemIndex(), -1);
}

// ---------------------------------------------------------------- KCheckListBox

TEST(CheckListBox, TicksTravelAsMaskWithFirstItemInLowestBit)
{
    KCheckListBox list;
    list.setItems({"a", "b", "c", "d", "e"});
    EXPECT_EQ(list.mask(), 0u);
    list.setChecked(0, true);
    list.setChecked(3, true);
    // Item 0 is bit 0 and item 3 is bit 3, so 1 + 8 = 0b01001.
    EXPECT_EQ(list.mask(), 0b01001u);
    // setMask replaces every tick, so items 0 and 3, ticked above, come out unticked.
    list.setMask(0b10110u | 0x80u);  // bit 7 has no item and is dropped
    EXPECT_FALSE(list.Checked(0));
    EXPECT_TRUE(list.Checked(1));
    EXPECT_TRUE(list.Checked(2));
    EXPECT_FALSE(list.Checked(3));
    EXPECT_TRUE(list.Checked(4));
    // mask() reports only the bits that have an item, so 0x80 does not come back and the result is
    // 0b10110, items 1, 2 and 4.
    EXPECT_EQ(list.mask(), 0b10110u);
    list.setChecked(17, true);  // no such item: ignored
    EXPECT_FALSE(list.Checked(17));
}

TEST(CheckListBox, OnlyUserTicksAreReported)
{
    KCheckListBox list;
    list.setItems({"a", "b"});
    QSignalSpy clicks(&list, &KCheckListBox::clickCheck);
    // Ticking both items through setMask is a change made by code and must not emit clickCheck.
    list.setMask(3);
    EXPECT_EQ(clicks.count(), 0);
    list.item(1)->setCheckState(Qt::Unchecked);  // what a click on the box does
    ASSERT_EQ(clicks.count(), 1);
    // The signal's first argument is the index of the item that was changed.
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 1);
}

// ---------------------------------------------------------------- KRadioGroup

TEST(RadioGroup, ItemIndexIsMinusOneForNoneAndClearsOutsideTheItems)
{
    KRadioGroup group(QStringLiteral("Mirrors"));
    group.setItems({QStringLiteral("Left"), QStringLiteral("Right")});
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.title(), QStringLiteral("Mirrors"));
    struct {
        int set;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {-1, -1}, {1, 1}, {5, -1}};
    for (const auto& c : cases) {
        group.setItemIndex(c.set);
        EXPECT_EQ(group.ItemIndex(), c.expected) << "set " << c.set;
    }
    // The spy is attached only now, so only the two clicks below are counted.
    QSignalSpy clicks(&group, &KRadioGroup::clicked);
    group.button(1)->click();
    EXPECT_EQ(group.ItemIndex(), 1);
    group.button(0)->click();
    EXPECT_EQ(group.ItemIndex(), 0) << "choosing one item releases the other";
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(1).at(0).toInt(), 0);
}

TEST(RadioGroup, ColumnsFillTopToBottomThenLeftToRight)
{
    QWidget window;
    KRadioGroup group(QString(), &window);
    group.setItems({"a", "b", "c", "d", "e"});
    // Five items in two columns: the test expects three rows, with a, b and c in the first column
    // and d at the top of the second.
    group.setColumns(2);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The geometry is in the group's coordinates, so the positions of the buttons can be compared
    // with each other.
    const auto pos = [&](int i) { return group.button(i)->geometry().topLeft(); };
    EXPECT_EQ(pos(0).x(), pos(1).x());
    EXPECT_EQ(pos(0).x(), pos(2).x());
    EXPECT_GT(pos(3).x(), pos(0).x()) << "the fourth item opens the second column";
    EXPECT_EQ(pos(3).y(), pos(0).y());
    EXPECT_EQ(group.Columns(), 2);
}

// ---------------------------------------------------------------- KScrollBar

TEST(ScrollBar, PositionIsClampedAndOnlyRealChangesNotify)
{
    KScrollBar bar;
    bar.setMin(0);
    bar.setMax(100);
    bar.setSmallChange(10);
    bar.setLargeChange(10);
    // The bar starts at its maximum before the spy exists, so this setting is not counted.
    bar.setPosition(100);
    QSignalSpy changes(&bar, &KScrollBar::changed);
    // changesAfter is the running total of changed signals. Setting 100 again is no change, 150 is
    // clamped to 100 and is no change either, 30 is the first change, -20 is clamped to 0 as the
    // second, 0 again adds nothing, and 100 is the third.
    struct {
        int set;
        int expected;
        int changesAfter;
    } cases[] = {
        {100, 100, 0}, {150, 100, 0}, {30, 30, 1}, {-20, 0, 2}, {0, 0, 2}, {100, 100, 3},
    };
    for (const auto& c : cases) {
        bar.setPosition(c.set);
        EXPECT_EQ(bar.Position(), c.expected) << "set " << c.set;
        EXPECT_EQ(changes.count(), c.changesAfter) << "set " << c.set;
    }
    // From 100, one single step down by SmallChange 10 gives 90.
    bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar.Position(), 90) << "a small change steps by SmallChange";
    EXPECT_EQ(bar.SmallChange(), 10);
    EXPECT_EQ(bar.LargeChange(), 10);
}

// ---------------------------------------------------------------- KStatusBar

TEST(StatusBar, PanelsKeepWidthTextAndTooltip)
{
    KStatusBar bar;
    for (int w : {100, 400, 80})
        bar.addPanel(w);
    ASSERT_EQ(bar.panelCount(), 3);
    EXPECT_EQ(bar.panelWidth(0), 100);
    EXPECT_EQ(bar.panelWidth(1), 400);
    bar.setPanelText(1,
                     QStringLiteral("a very long message that does not fit into the panel at all, not even nearly, "
                                    "whatever font the machine has chosen for it"));
    // The width is read from the panel's own widget, and it stays 400 however long the text is.
    EXPECT_EQ(bar.panel(1)->width(), 400) << "a long text does not widen the panel";
    bar.setPanelToolTip(0, QStringLiteral("Permission denied"));
    EXPECT_EQ(bar.panelToolTip(0), QStringLiteral("Permission denied"));
    // A panel that was given no tooltip reports an empty one.
    EXPECT_TRUE(bar.panelToolTip(1).isEmpty());
    bar.setPanelText(7, QStringLiteral("x"));  // no such panel: ignored
    EXPECT_TRUE(bar.panelText(7).isEmpty());
    // A negative index reads as a width of 0, as does any index with no panel.
    EXPECT_EQ(bar.panelWidth(-1), 0);
}

TEST(StatusBar, WithARepaintIntervalTheLatestTextIsReadAtOnceAndShownAtTheNextTick)
{
    KStatusBar bar;
    bar.addPanel(100);
    bar.addPanel(100);
    // panelText is the text last set, while panelShownText is what the bar shows at the moment.
    // The interval keeps the two apart between ticks.
    bar.setRepaintInterval(300);
    bar.setPanelText(0, QStringLiteral("1"));
    EXPECT_EQ(bar.panelShownText(0), QStringLiteral("1")) << "the first change after a quiet spell shows at once";
    for (int i = 2; i <= 50; ++i)
        bar.setPanelText(0, QString::number(i));
    // A change to another panel within the same interval is held back in the same way.
    bar.setPanelText(1, QStringLiteral("x"));
    EXPECT_EQ(bar.panelText(0), QStringLiteral("50"));
    EXPECT_EQ(bar.panelText(1), QStringLiteral("x"));
    EXPECT_EQ(bar.panelShownText(0), QStringLiteral("1")) << "not shown 49 times over";
    // qWaitFor runs the event loop, which lets the bar's tick fire and show the held texts.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bar.panelShownText(0) == QStringLiteral("50") && bar.panelShownText(1) == QStringLiteral("x"); }, 2000))
        << "the last texts are shown once the interval is over, with nothing else happening";
    // A picture of the bar shows the latest texts, whatever the interval.
    bar.setPanelText(0, QStringLiteral("51"));
    // Grabbing the bar paints it, and this paint is expected to show "51" at once, although the
    // interval is still running.
    bar.resize(300, 19);
    const QPixmap shot = bar.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(bar.panelShownText(0), QStringLiteral("51"));
}

TEST(StatusBar, TextsChangedOnEveryPassOfTheEventsDoNotRepaintTheBarOnEveryPass)
{
    // As the protocol loop does: new texts, then the window's events, over and over. A repaint of
    // the bar must not leave it marked for yet another repaint at the next pass.
    KStatusBar bar;
    bar.addPanel(100);
    bar.addPanel(100);
    bar.resize(300, 19);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // counter.paints is read below as the number of paints the bar received while the passes ran.
    PaintWatch counter(&bar);
    bar.setRepaintInterval(60000);  // no tick comes while the passes run
    for (int pass = 1; pass <= 100; ++pass) {
        bar.setPanelText(0, QString::number(pass));
        bar.setPanelText(1, QStringLiteral("file %1").arg(pass));
        // Each pass delivers any repaint that is pending, so without pacing there could be up to
        // 100 paints.
        QApplication::processEvents();
    }
    // At most two are allowed: the immediate one after the quiet spell, and possibly one more.
    EXPECT_LE(counter.paints, 2) << "the first change after a quiet spell shows at once, the rest wait for the tick";
    EXPECT_EQ(bar.panelText(0), QStringLiteral("100"));
    // A picture of the bar still shows the latest texts.
    EXPECT_FALSE(bar.grab().isNull());
    // The grab above painted the bar, so the shown texts must match the last pass.
    EXPECT_EQ(bar.panelShownText(0), QStringLiteral("100"));
    EXPECT_EQ(bar.panelShownText(1), QStringLiteral("file 100"));
}

TEST(RepaintPacer, AValueChangedManyTimesPaintsAtABoundedRateAndEndsPaintedWithTheLastValue)
{
    QProgressBar bar;
    bar.setRange(0, 1000);
    bar.resize(300, 22);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    int paintedValue = -1;
    // The callback records the value the bar holds at each paint.
    PaintWatch counter(&bar, [&] { paintedValue = bar.value(); });
    KRepaintPacer pacer(&bar, 300);
    for (int v = 0; v <= 1000; v += 10)
        pacer.change([&] { bar.setValue(v); });
    EXPECT_EQ(bar.value(), 1000) << "the value itself changes at once";
    EXPECT_LE(counter.paints, 2) << "a progress bar repaints itself on every visible step";
    // A picture taken meanwhile shows the bar as it is.
    const int paintsBefore = counter.paints;
    EXPECT_FALSE(bar.grab().isNull());
    // Grabbing paints the bar even while the pacer is holding paints back.
    EXPECT_GT(counter.paints, paintsBefore);
    EXPECT_EQ(paintedValue, 1000);
    // paintedValue is reset so the wait below can only succeed on a paint that comes after the
    // grab.
    paintedValue = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return paintedValue == 1000; }, 2000))
        << "the last value is painted once the interval is over, with nothing else happening";
}

TEST(PaintHold, AChangeIsPaintedAfterThePassOrTheBoundAndAtOnceWhenNoPassIsDue)
{
    QLabel window;
    window.resize(200, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString painted;
    PaintWatch counter(&window, [&] { painted = window.text(); });
    bool pending = false;
    // The hold is given a predicate that says whether a pass is due; here it returns the pending
    // flag.
    KPaintHold hold(&window, [&] { return pending; });

    // No pass due: the change is painted as usual.
    window.setText(QStringLiteral("one"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted == QStringLiteral("one"); }, 2000));

    // A pass due: held while it is, painted once the pass has run.
    pending = true;
    window.setText(QStringLiteral("two"));
    // The short wait gives a normal repaint time to arrive, so the checks below show that the
    // paint was held back.
    QTest::qWait(20);
    EXPECT_TRUE(hold.holding());
    EXPECT_EQ(painted, QStringLiteral("one"));
    pending = false;
    // release() is called once the pass has run, and the held area is painted afterwards.
    hold.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted == QStringLiteral("two"); }, 2000))
        << "the area changed while held is painted after the pass";

    // A pass that never comes (a modal dialog, a step that waits) holds the window no longer
    // than the bound.
    pending = true;
    window.setText(QStringLiteral("three"));
    // pending stays true here, so only the bound can end the hold, which must happen within the
    // 2000 wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted == QStringLiteral("three"); }, 2000));
    EXPECT_FALSE(hold.holding());
    window.setText(QStringLiteral("four"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(hold.holding()) << "after the bound nothing is held until a pass has run";
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted == QStringLiteral("four"); }, 2000));
}

TEST(StatusBar, RightClickOpensTheContextMenu)
{
    KStatusBar bar;
    bar.addPanel(100);
    QMenu menu;
    menu.addAction(QStringLiteral("Visible"));
    bar.setContextMenu(&menu);
    bar.resize(300, 19);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // The event is at (10, 5) in the bar's coordinates, and also carries the matching global
    // position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 5), bar.mapToGlobal(QPoint(10, 5)));
    QApplication::sendEvent(&bar, &event);
    // sendEvent delivers the event at once, so the menu is expected to be open when it returns.
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

// ---------------------------------------------------------------- KPageControl

class PageControlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nine pages are added in this order. The trailing space in "Service " is part of the
        // caption, and the hidden-tab test looks for it.
        for (const char* caption : {"Config", "Screen Setup", "Extra Coding", "TurboTimer", "Transmission", "Keys emul",
                                    "ver.7.6-7.7 Disk Image Loader", "Service ", "ver.7.5 SD File Manager"}) {
            auto* page = new QWidget;
            pages.append(page);
            control.addPage(page, QString::fromUtf8(caption));
        }
        control.resize(760, 400);
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    }
    void clickTab(int i)
    {
        // The click lands at the centre of tab i's rectangle, in the tab strip's coordinates.
        const QRect r = control.tabRect(i);
        QTest::mouseClick(control.tabStrip(), Qt::LeftButton, {}, r.center());
    }
    KPageControl control;
    QList<QWidget*> pages;
};

TEST_F(PageControlFixture, TabsWrapIntoRowsWhenNarrow)
{
    EXPECT_EQ(control.activeIndex(), 0) << "the first page comes to the front";
    const int wide = control.tabRowCount();
    // At 260 wide, the nine captions must need more rows than at 760, and at least three.
    control.resize(260, 400);
    const int narrow = control.tabRowCount();
    EXPECT_GT(narrow, wide);
    EXPECT_GE(narrow, 3);
    for (int i = 0; i < control.pageCount(); ++i) {
        const QRect r = control.tabRect(i);
        EXPECT_GE(r.left(), 0) << i;
        EXPECT_LE(r.right(), 260) << "tab " << i << " lies within the control";
    }
    // The first page begins no higher than one pixel above the bottom of the tab strip.
    EXPECT_GE(pages[0]->mapTo(&control, QPoint(0, 0)).y(), control.tabStrip()->height() - 1) << "pages start below the rows";
    control.resize(760, 400);
    // Widening the control again gives back the row count it had at 760.
    EXPECT_EQ(control.tabRowCount(), wide);
}

TEST_F(PageControlFixture, HiddenTabIsNeitherShownNorReachable)
{
    // Page 7 is the one captioned "Service ".
    control.setTabVisible(pages[7], false);
    EXPECT_FALSE(control.TabVisible(pages[7]));
    EXPECT_TRUE(control.tabRect(7).isEmpty());
    EXPECT_FALSE(control.visibleCaptions().contains(QStringLiteral("Service ")));
    control.setActivePage(pages[7]);
    EXPECT_EQ(control.activeIndex(), 0) << "a page without a tab cannot come to the front";

    // Walking the tabs with the keyboard skips it.
    control.setActivePage(pages[6]);
    // From page 6, the Right key skips the hidden page 7 and brings page 8 to the front.
    QTest::keyClick(control.tabStrip(), Qt::Key_Right);
    EXPECT_EQ(control.activeIndex(), 8);
}

TEST_F(PageControlFixture, HidingTheFrontTabBringsTheNextToTheFront)
{
    control.setActivePage(pages[3]);
    QSignalSpy changes(&control, &KPageControl::changed);
    // Hiding the front tab brings the next visible tab, page 4, to the front and emits changed
    // once.
    control.setTabVisible(pages[3], false);
    EXPECT_EQ(control.activeIndex(), 4);
    EXPECT_EQ(changes.count(), 1);
    control.setTabVisible(pages[3], true);
    EXPECT_EQ(control.activeIndex(), 4) << "showing a tab again does not take the front";
}

TEST_F(PageControlFixture, ClickingATabActivatesItUnlessThePageIsDisabled)
{
    QSignalSpy changes(&control, &KPageControl::changed);
    clickTab(5);
    EXPECT_EQ(control.ActivePage(), pages[5]);
    EXPECT_TRUE(pages[5]->isVisible());
    EXPECT_FALSE(pages[0]->isVisible());
    EXPECT_EQ(changes.count(), 1);

    // Disabling the page widget makes its tab refuse clicks, and pageEnabled reports the page's
    // own enabled state.
    pages[8]->setEnabled(false);
    EXPECT_FALSE(control.pageEnabled(pages[8]));
    clickTab(8);
    EXPECT_EQ(control.ActivePage(), pages[5]) << "a disabled page does not come to the front";
    pages[8]->setEnabled(true);
    clickTab(8);
    EXPECT_EQ(control.ActivePage(), pages[8]);

    // Disabling the whole control blocks clicks, but the test expects each page's own enabled
    // state to stay as it was.
    control.setEnabled(false);
    clickTab(0);
    EXPECT_EQ(control.ActivePage(), pages[8]) << "a disabled page control takes no clicks";
    EXPECT_TRUE(control.pageEnabled(pages[0])) << "the page's own state is kept";
}

// ---------------------------------------------------------------- KEdit

TEST(Edit, ColourIsKeptAndPainted)
{
    KEdit edit;
    // An invalid colour means no colour has been set yet.
    EXPECT_FALSE(edit.Color().isValid());
    edit.setText(QStringLiteral("10"));
    edit.resize(60, 20);
    edit.setColor(QColor(0, 128, 0));
    EXPECT_EQ(edit.Color(), QColor(0, 128, 0));
    const QImage shot = edit.grab().toImage();
    // The sampled pixel is four pixels in from the right edge at mid height, where the background
    // shows and no text is drawn.
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 4, shot.height() / 2)), QColor(0, 128, 0)) << "the background shows the colour";
}

}  // namespace
