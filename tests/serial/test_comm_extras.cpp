// The rest of the public interface: reads without waiting, waits with a bound, sending ahead,
// the terminal echo, indicators, the data processor and opening after the form has loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>
#include <thread>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>

#include "comm_fixture.h"
#include "serial/nr_data_processor.h"

namespace {

using CommExtras = OpenPtyComm;

// The six bytes are all queued before any read. ReadMax takes at most the count asked for, and
// ReadString takes everything left. Once the queue is empty, ReadAll and ReadMax both return 0
// instead of waiting.
TEST_F(CommExtras, ReadsWithoutWaitingTakeWhatHasArrived)
{
    pty.Write("abcdef");
    // Waiting on the total first means the reads below see all six bytes rather than whatever part
    // the receive thread has queued so far.
    ASSERT_TRUE(WaitUntil([&] { return comm->TotalReceived() == 6; }));
    char buf[8] = {};
    EXPECT_EQ(comm->ReadMax(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(comm->ReadString(), "cdef");
    EXPECT_EQ(comm->ReadAll(buf), 0u);
    EXPECT_EQ(comm->ReadMax(buf, 4), 0);
}

TEST_F(CommExtras, WaitForBytesEndsWhenTheCountIsReachedOrTheTimePasses)
{
    pty.Write("xyz");
    // All three bytes arrive, so the first wait succeeds. Ten bytes never arrive, so the second
    // wait runs out its 50 ms and returns false.
    EXPECT_TRUE(comm->WaitForBytes(3, 2000));
    EXPECT_FALSE(comm->WaitForBytes(10, 50));
    EXPECT_EQ(comm->TraceStates(), TTraceStates{}) << "the trace states come back";
    comm->SetActive(false);
    EXPECT_FALSE(comm->WaitForBytes(1, 2000)) << "false at once when closed";
}

TEST_F(CommExtras, SendAheadCharIsCounted)
{
    // SendAheadChar puts the character on the line at once. The far end of the pseudo-terminal
    // reads it, and the sent total counts it like any other byte.
    comm->SendAheadChar(u'!');
    EXPECT_EQ(pty.Read(1), std::vector<uint8_t>{'!'});
    EXPECT_EQ(comm->TotalSent(), 1u);
    comm->FlushOutputBuffer();
}

TEST_F(CommExtras, TheTerminalShowsReceivedTextAndSendsWhatIsTyped)
{
    // The terminal and its usage are set while the port is closed. The port is then opened again,
    // so reception starts with the terminal attached.
    comm->SetActive(false);
    QPlainTextEdit terminal;
    comm->SetTerminal(&terminal);
    comm->SetTerminalUsage(tuBoth);
    comm->SetActive(true);
    pty.Write("Hello");
    EXPECT_TRUE(WaitUntil([&] { return terminal.toPlainText() == "Hello"; }));
    EXPECT_EQ(comm->ReadyForRead(), 0u) << "the terminal consumes the bytes";

    // A key press sent straight to the editor is typing. With tuBoth, the typed character goes out
    // on the line.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&terminal, &key);
    EXPECT_EQ(pty.Read(1), std::vector<uint8_t>{'a'});
    EXPECT_EQ(terminal.toPlainText(), "Hello") << "without echo the typed key is not shown";
    // The editor is a local of this test, so detaching it leaves the component no pointer to it
    // once it is destroyed.
    comm->SetTerminal(nullptr);
}

// Both boxes start checked, so seeing them cleared shows that the component wrote the line states
// into them. A label has no checked property, yet it is still accepted as the RLSD monitor without
// failing the test.
TEST_F(CommExtras, IndicatorsAreControlsWithACheckedProperty)
{
    QCheckBox cts, dsr;
    QLabel notAnIndicator;
    cts.setChecked(true);
    dsr.setChecked(true);
    comm->SetMonitorCTS(&cts);
    comm->SetMonitorDSR(&dsr);
    comm->SetMonitorRLSD(&notAnIndicator);
    comm->SetStateRTS(true);  // reports [tsCTS]; a pseudo-terminal has no modem lines to show
    EXPECT_TRUE(WaitUntil([&] { return !cts.isChecked() && !dsr.isChecked(); }));
    // The monitors are local widgets, so they are unset before the test ends.
    comm->SetMonitorCTS(nullptr);
    comm->SetMonitorDSR(nullptr);
    comm->SetMonitorRLSD(nullptr);
}

// Records every block it is given. It appends under a mutex, and Data copies under the same mutex,
// so the test thread can poll while blocks arrive.
class CountingProcessor : public TnrCustomDataProcessor {
public:
    void DoProcessing(const void* Buffer, uint32_t Len, uint32_t& Flags) override
    {
        std::lock_guard<std::mutex> guard(lock);
        data.append(static_cast<const char*>(Buffer), Len);
        Flags |= 1;  // keeps the block from the terminal
    }
    // The test below expects DoSentComplete to be true while this processor is attached.
    bool DoAfterSendComplete() override { return true; }
    std::string Data()
    {
        std::lock_guard<std::mutex> guard(lock);
        return data;
    }
    std::mutex lock;
    std::string data;
};

TEST_F(CommExtras, ADataProcessorGetsEveryBlockAndMayKeepItFromTheTerminal)
{
    comm->SetActive(false);
    CountingProcessor processor;
    QPlainTextEdit terminal;
    comm->SetTerminal(&terminal);
    processor.SetDevice(comm.get());
    EXPECT_TRUE(comm->DoSentComplete());
    comm->SetActive(true);
    pty.Write("data");
    EXPECT_TRUE(WaitUntil([&] { return processor.Data() == "data"; }));
    // Lets any update posted to the terminal run before its text is checked. An empty text then
    // means the processor's flag kept the block back, not that the update had not run yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(terminal.toPlainText(), "");
    comm->SetActive(false);
    // Detaching the processor clears the component's link to it, which DataProcessor confirms
    // below. This happens before the local processor goes out of scope.
    processor.SetDevice(nullptr);
    comm->SetTerminal(nullptr);
    EXPECT_EQ(comm->DataProcessor(), nullptr);
}

// While loading, SetActive only records the request. Loaded then opens the device that was asked
// for.
TEST(CommLoading, WhileTheFormLoadsActiveIsOnlyStored)
{
    PtyPair pty;
    auto comm = MakeComm(pty);
    comm->SetLoading(true);
    comm->SetActive(true);
    EXPECT_TRUE(comm->Active()) << "the stored value";
    EXPECT_FALSE(comm->IsDeviceOpen());
    comm->Loaded();
    EXPECT_TRUE(comm->IsDeviceOpen()) << "applied when loading ends";
}

// With an empty map and a missing device directory, the deferred open in Loaded fails. The failure
// reaches the error box handler as text, and Active falls back to false.
TEST(CommLoading, AFailedOpeningAfterLoadingShowsError)
{
    TnrComm comm;
    comm.SetPortMapSource(std::make_shared<TnrFixedPortMap>(std::vector<TnrPortMapEntry>{}, "/nonexistent"));
    std::vector<std::string> boxes;
    comm.SetErrorBox([&](const std::string& text) { boxes.push_back(text); });
    comm.SetLoading(true);
    comm.SetActive(true);
    comm.Loaded();
    EXPECT_EQ(boxes, std::vector<std::string>{"error"});
    EXPECT_FALSE(comm.Active());
}

}  // namespace

// The component's own routines reach its thread from the receive and writer threads; what a poster
// put into a routine is what the routine finds there, in the order they were posted.
class PostingComm : public TnrComm {
public:
    using TnrBaseIO::PostToOwnerThread;
};

// Three hundred routines are posted from a second thread, each carrying its own 32-int copy of its
// index. A routine that ran on the wrong thread, out of order or with a torn copy shows up in ran
// or in allOnOwnerThread.
TEST(CommOwnerThread, RoutinesPostedFromAnotherThreadRunThereWholeAndInOrder)
{
    PostingComm comm;
    constexpr int kRoutines = 300;
    std::vector<int> ran;  // touched on this thread only
    bool allOnOwnerThread = true;
    std::atomic<bool> seen{false};
    std::thread poster([&] {
        for (int i = 0; i < kRoutines; ++i) {
            std::array<int, 32> payload;  // larger than a function's own room: it lives on the heap
            payload.fill(i);
            comm.PostToOwnerThread([&ran, &allOnOwnerThread, &comm, payload] {
                allOnOwnerThread = allOnOwnerThread && QThread::currentThread() == comm.thread();
                const bool whole = std::all_of(payload.begin(), payload.end(), [&](int v) { return v == payload[0]; });
                ran.push_back(whole ? payload[0] : -1);
            });
        }
        while (!seen.load())  // the poster stays alive while its routines run
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // seen is set whatever the wait's outcome, so the poster always leaves its loop. The join
    // comes before the ASSERT because returning early with a joinable std::thread would call
    // std::terminate.
    const bool allRan = WaitUntil([&] { return ran.size() >= static_cast<size_t>(kRoutines); });
    seen = true;
    poster.join();
    ASSERT_TRUE(allRan) << ran.size() << " of " << kRoutines;
    std::vector<int> expected(kRoutines);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    EXPECT_TRUE(allOnOwnerThread);
}

// The first routine runs a nested wait of up to a second. The second routine must run inside that
// wait, so secondRanInsideFirst shows that a posted routine is not held behind one still running.
TEST(CommOwnerThread, ARoutineInANestedEventLoopDoesNotHoldBackTheNextOne)
{
    // an error box is such a routine: the window goes on hearing from the component while it is open
    PostingComm comm;
    bool secondRan = false, secondRanInsideFirst = false, firstDone = false;
    comm.PostToOwnerThread([&] {
        WaitUntil([&] { return secondRan; }, std::chrono::milliseconds(1000));
        secondRanInsideFirst = secondRan;
        firstDone = true;
    });
    comm.PostToOwnerThread([&] { secondRan = true; });
    ASSERT_TRUE(WaitUntil([&] { return firstDone; }));
    EXPECT_TRUE(secondRanInsideFirst);
}
