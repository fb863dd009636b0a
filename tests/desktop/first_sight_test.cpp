// What a new user meets first, on a real X server with a window manager at scale factor 1 and 2
// (1400 x 1000 pixels: 700 x 500 at scale 2): the window's frame, title bar included, lies on the
// screen before and after the greeting, a window made as small as 700 x 500 holds, and the port
// picker names the port "Connect" will try when the list lacks it.
#include "app/dark_style.h"
#include "app/form3.h"
#include "app/widgets/k_edit.h"
#include "app/widgets/k_page_control.h"
#include "app/widgets/k_status_bar.h"
#include "app/window_pages.h"
#include "serial/nr_device_box.h"
#include "serial/port_map.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lets the window manager and the window settle: until the frame is known and the outer
// geometry has not moved for a while (or 5 s have passed).
void settle(QWidget& w)
{
    QElapsedTimer clock;
    clock.start();
    QRect last;
    qint64 stableSince = 0;
    while (clock.elapsed() < 5000) {
        QTest::qWait(50);
        const QRect now = w.frameGeometry();
        if (now != last || now == w.geometry()) {
            last = now;
            stableSince = clock.elapsed();
        } else if (clock.elapsed() - stableSince >= 400) {
            return;
        }
    }
}

std::string describe(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+"
        + std::to_string(r.y());
}

QString ask(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    EXPECT_TRUE(p.waitForFinished(10000)) << tool.toStdString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

int field(const QString& text, const char* name)
{
    const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)"));
    return re.match(text).captured(1).toInt();
}

// A window's place on the X screen in the screen's own pixels, as the X server and the window
// manager keep it (at scale 2 half a pixel of a title bar is lost in Qt's numbers): the client
// window grown by the frame extents the manager sets; the root window for none.
QRect deviceFrame(WId window = 0)
{
    const QStringList id = window ? QStringList{"-id", QString::number(window)} : QStringList{"-root"};
    const QString info = ask(QStringLiteral("xwininfo"), id);
    QRect r(field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y"), field(info, "Width"),
            field(info, "Height"));
    if (!window)
        return r;
    static const QRegularExpression extents(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
    const QRegularExpressionMatch m = extents.match(ask(QStringLiteral("xprop"), id + QStringList{"_NET_FRAME_EXTENTS"}));
    EXPECT_TRUE(m.hasMatch()) << "the window manager set no frame extents";
    return r.adjusted(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
}

class FirstSight : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool styled = (applyDarkStyle(*qApp), true);
        (void)styled;
        form = std::make_unique<TForm3>();
        form->setErrorReporter([this](const QString& text) { errors << text; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        settle(*form);
        screen = deviceFrame();
        at = "on a screen of " + describe(screen) + " at scale " + std::to_string(form->devicePixelRatio());
    }
    void TearDown() override { form.reset(); }

    void expectFrameOnScreen(const std::string& when)
    {
        const QRect frame = deviceFrame(form->winId());
        EXPECT_TRUE(screen.contains(frame)) << when << " " << at << ": the frame is " << describe(frame)
                                            << "; the window needs at least " << form->minimumSize().width() << "x"
                                            << form->minimumSize().height() << " (status bar "
                                            << form->StatusBar1->minimumSizeHint().width() << " wide, contents "
                                            << form->centralWidget()->minimumSizeHint().width() << ")";
    }

    std::unique_ptr<TForm3> form;
    QStringList errors;
    QRect screen;  // in the screen's pixels
    std::string at;
};

TEST_F(FirstSight, TheWholeFrameLiesOnTheScreenBeforeAndAfterTheGreetingAndWhenMadeSmall)
{
    expectFrameOnScreen("at start");
    form->enablePages();
    form->showPages();
    form->setChipVisible(true);
    settle(*form);
    expectFrameOnScreen("greeted");

    // Restored from its first state, the window is no wider than the screen: it never asked for
    // more (the frame is not known before the window is first shown, so its borders may add).
    form->showNormal();
    settle(*form);
    EXPECT_LE(form->width() * form->devicePixelRatio(), screen.width())
        << at << ": restored, the window needs at least " << form->minimumSize().width() << " wide";

    // Made as small as the screen of 700 x 500 at scale 2 (frame included), the window takes that
    // size and scrolls; at scale 1 the same 700 x 500.
    const QRect frame = deviceFrame(form->winId());
    const QRect client(QPoint(), form->size() * form->devicePixelRatio());
    const QSize margins(frame.width() - client.width(), frame.height() - client.height());
    const qreal dpr = form->devicePixelRatio();
    const QSize target = QSize(700, 500) * dpr;  // in the screen's pixels
    const QSize wanted(int((target.width() - margins.width()) / dpr), int((target.height() - margins.height()) / dpr));
    form->move(0, 0);
    form->resize(wanted);
    settle(*form);
    EXPECT_EQ(form->size(), wanted) << at << ": the window needs at least " << form->minimumSize().width() << "x"
                                    << form->minimumSize().height();
    const QSize made = deviceFrame(form->winId()).size();
    EXPECT_TRUE(made.width() <= target.width() && made.height() <= target.height())
        << at << ": made small, the frame is " << made.width() << "x" << made.height();
    // The pages scroll where they must rather than squeeze a slot's file name out of sight.
    form->cxPageControl1->setActivePage(form->TabSheet4);
    settle(*form);
    for (KEdit* box : form->TabSheet4->imageFileBox)
        EXPECT_GE(box->contentsRect().width(), box->fontMetrics().horizontalAdvance(box->text()))
            << at << ": " << box->objectName().toStdString() << " hides its text";
    // The status bar keeps its first panel whole.
    EXPECT_TRUE(form->ScrollBox1->horizontalScrollBar()->maximum() > 0 || form->ScrollBox1->verticalScrollBar()->maximum() > 0)
        << at;
    EXPECT_GE(form->StatusBar1->panel(0)->width(), form->StatusBar1->panel(0)->fontMetrics().horizontalAdvance("try connect 99"))
        << at;
}

// The picker's own paint of its box, as the screen shows it.
QImage boxImage(TnrDeviceBox* box)
{
    QApplication::processEvents();
    return box->grab().toImage();
}

TEST_F(FirstSight, WithoutAnEntryForItsPortThePickerNamesThePortConnectWillTry)
{
    TnrComm& comm = form->comm();
    TnrDeviceBox* box = form->Panel1->nrDeviceBox1;
    struct Case {
        std::vector<TnrPortMapEntry> map;
        QStringList items;
        int selected;
        QString placeholder;
    };
    const std::vector<Case> cases = {
        {{{"/dev/ttyS0", "COM1"}}, {"COM1", "Network bridge\u2026"}, -1, "COM3 \u2014 not present"},
        {{}, {"Network bridge\u2026"}, -1, "No serial port"},
        {{{"/dev/ttyS0", "COM1"}, {"/dev/ttyS2", "COM3"}}, {"COM1", "COM3", "Network bridge\u2026"}, 1, QString()},
    };
    for (const Case& c : cases) {
        comm.SetPortMapSource(std::make_shared<TnrFixedPortMap>(c.map, "/dev"));
        comm.Update();      // as opening the list does
        QStringList items;  // the ports and "Network bridge…" (the Bluetooth entry after it says what it finds)
        for (int i = 0; i <= box->BridgeEntryIndex(); ++i)
            items << box->itemText(i);
        const std::string where = c.items.join(", ").toStdString();
        EXPECT_EQ(items, c.items) << where << ": the placeholder is no entry of the list";
        EXPECT_EQ(box->currentIndex(), c.selected) << where;
        EXPECT_EQ(comm.ComPortNo(), 3) << where << ": the component keeps port 3";
        EXPECT_EQ(comm.ComName(), "COM3") << where << ": \"Connect\" tries COM3";
        if (c.selected < 0) {
            EXPECT_EQ(box->placeholderText(), c.placeholder) << where;
            EXPECT_EQ(box->accessibleDescription(), c.placeholder) << where;
            // What the box shows is its placeholder: without it the box paints differently.
            const QImage shown = boxImage(box);
            box->setPlaceholderText(QString());
            EXPECT_NE(shown, boxImage(box)) << where << ": the placeholder is not painted";
            comm.Update();
            EXPECT_EQ(shown, boxImage(box)) << where;
        } else {
            EXPECT_EQ(box->currentText(), "COM3") << where;
            EXPECT_TRUE(box->accessibleDescription().isEmpty()) << where;
        }
    }

    // Picking the listed port moves "Connect" to it.
    comm.SetPortMapSource(std::make_shared<TnrFixedPortMap>(std::vector<TnrPortMapEntry>{{"/dev/ttyS0", "COM1"}}, "/dev"));
    comm.Update();
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(comm.ComPortNo(), 1);
    EXPECT_EQ(box->currentText(), "COM1");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace
