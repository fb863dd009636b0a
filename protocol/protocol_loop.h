#pragma once
#include <QObject>
#include <QString>

#include "protocol/arrival_bridge.h"
#include "protocol/job_guard.h"
#include "protocol/link_status.h"
#include "protocol/pass_scheduler.h"
#include "protocol/port_opener.h"
#include "protocol/request_ledger.h"
#include "protocol/stall_watch.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

class TnrComm;
class LoopHost;

// The one place where the shell talks to the display. "Connect" runs connectAndRun() on the
// window's thread until "Exit" sets the exit flag: it opens the port (retrying every 50 ms),
// greets the display, asks for the storage sizes and then performs, on every pass, the one
// step registered for the current protocol state, followed by one round of the window's events.
// Handlers of the window only store a request (state, command code, parameter, payload); the
// next pass carries it out.
//
// The loop holds the request variables and the connection's own steps, and composes one class for
// each of its other jobs: the connect attempts and the link's state (PortOpener), the latest
// request and its reply (RequestLedger), the job gate (JobGuard), the bridge from the reading
// thread (ArrivalBridge), the stall notice (StallWatch) and the steps and when the next pass comes
// (PassScheduler).
class ProtocolLoop : public QObject {
    Q_OBJECT
public:
    // What a step tells the loop (see PassStepResult).
    using StepResult = PassStepResult;
    using Step = PassStep;

    static constexpr int kPayloadSize = 26;  // entries 1..26 are used

    ProtocolLoop(TnrComm& comm, LoopHost& host, QObject* parent = nullptr);
    ~ProtocolLoop() override;

    // Each subsystem registers the steps of its own states. A state without a step does nothing.
    void registerStep(int32_t state, Step step);
    bool hasStep(int32_t state) const;

    // "Connect": the connect attempts, then the loop; returns once the exit flag is found set
    // (after the goodbye), or when a step raised an error (reported, no goodbye).
    void connectAndRun();
    // "Exit": sets the exit flag; the loop does the rest at its next check.
    void requestExit();
    bool exitFlag() const { return exitFlag_; }
    // A loop runs, its port is open and no "Exit" is pending: a request stored now goes out.
    bool connected() const;
    // Number of nested connectAndRun() calls in progress (a second "Connect" nests).
    int runDepth() const { return depth_; }
    // A request is stored and the running loop's next pass will carry it out without waiting
    // for anything else: the window may let that pass go before its repaint.
    bool passPending() const;

    // Request variables, shared by handlers and steps.
    int32_t state() const { return state_; }
    uint8_t commandCode() const { return code_; }
    uint8_t commandParameter() const { return parameter_; }
    // Payload buffer, indexed from 1 to kPayloadSize.
    uint8_t payload(int index) const;
    void setPayload(int index, uint8_t value);

    // The one way in for the window, the command line and a job's start: the state (with the
    // code and parameter) the next pass performs. While a job runs, any request is refused: the
    // message "<the job's description>: Stop ends it" says so, nothing is stored and nothing is sent; the
    // answer is false. A request that abandons a reply still due is carried out once the rest of
    // that reply has come, or kAbandonedReplyWaitMs after the abandoned request went out, so a
    // late reply is never read as the next one's; a further request meanwhile replaces it.
    bool request(int32_t state);
    bool request(int32_t state, uint8_t code);
    bool request(int32_t state, uint8_t code, uint8_t parameter);
    // "Could this start now?": no job runs. The window enables what would start something from
    // this answer alone.
    bool mayStart() const { return !job_.running(); }
    // Begins a long job and requests its first state, under the same rules as request(). While
    // disconnected the state is stored, as any request is, and no job begins (false).
    bool startJob(JobSpec spec, int32_t firstState);
    // Stop of the job `owner` runs (a page's Stop, Esc on its page); nothing when another job
    // runs. Without an owner: whatever job runs (Ctrl+C of the command line, Exit's question).
    void stopJob(const void* owner = nullptr);
    // A job says it has ended by itself (done, failed, stopped, the line lost).
    void endJob();
    // For the steps (and a job's own stop) only: the state the next pass performs.
    void advance(int32_t s);
    static constexpr uint32_t kAbandonedReplyWaitMs = 5000;

    // Building blocks of the steps.
    // Discards pending input and notes the mark; `replyLength` bytes are due in answer (0: none).
    void beginRequest(uint32_t replyLength = 0);
    void sendByte(uint8_t b);                                              // one SendChar
    void sendBytes(std::span<const uint8_t> bytes);                        // one SendChar per byte
    void sendCommandFrame(uint8_t code, std::span<const uint8_t> params);  // A6 L code params
    uint32_t receivedSinceMark() const;                                    // unsigned 32-bit difference
    // The whole reply has come and the input queue holds it: reading it never waits.
    bool replyArrived(uint32_t length) const;
    uint32_t bytesQueued() const;        // bytes in the input queue, not yet read
    uint8_t readByte();                  // one Read of one byte that the queue holds; 0 when it holds none
    void waitMilliseconds(uint32_t ms);  // sleeps; the window does not react meanwhile
    uint32_t tick() const;               // 32-bit millisecond tick
    TnrComm& comm() { return comm_; }
    LoopHost& host() { return host_; }
    // One frame, as one write; its bytes leave in order, as one SendChar per byte would.
    void sendFrame(std::span<const uint8_t> bytes);
    // False once the line is lost (or the port closed); nothing sent then reaches the display.
    bool lineUp() const;

    // The hot path. A step that waits for a block acknowledgement may leave its check, and the
    // send of the next block, to the thread that reads the port, so that the next block does not
    // wait for the window's thread. The handler is given each chunk of bytes as it arrives and
    // answers how many it took (the rest are queued for the steps), the next frame, if any, with
    // the length of its reply, and whether it has finished. The receive path sends that frame at
    // once; one call down, one frame back. The lock rule is ArrivalBridge's.
    using ArrivalAnswer = ::ArrivalAnswer;
    using ArrivalHandler = ::ArrivalHandler;
    // Runs `first` (which builds the first frame; it must not call the component) and installs the
    // handler, both under the arrival lock.
    void armArrival(const std::function<void()>& first, ArrivalHandler handler) { bridge_.arm(first, std::move(handler)); }
    // Once this returns the handler is not running, never runs again, and a frame it answered with
    // has gone to the writer.
    void disarmArrival() { bridge_.disarm(); }
    // The exchanges the handler has completed (a block acknowledged: the next frame sent, or its
    // end): progress of a job that the state does not show. Stray bytes never raise it.
    uint32_t handledExchanges() const { return bridge_.handledExchanges(); }
    // Runs `f` while no handler runs: what a handler keeps is read and changed this way.
    template <class F>
    auto withArrivalsHeld(F&& f) const
    {
        return bridge_.withArrivalsHeld(std::forward<F>(f));
    }

    // The long job running on the loop, if any (a transfer, a backup): the window follows it.
    // The loop stops it when it ends.
    const JobGuard& job() const { return job_; }
    // A waiting step that has heard nothing from the display for this long gives the stall notice.
    static constexpr uint32_t kStallNoticeMs = StallWatch::kNoticeAfterMs;
    void setStallNoticeAfter(uint32_t ms) { stall_.setNoticeAfter(ms); }

signals:
    // Emitted after each pass (used by the window's tests to follow progress).
    void passDone();

private:
    void registerConnectionSteps();
    void runPass();
    StepResult stepHello();
    StepResult stepSizeQuery();
    StepResult stepSizeReply();
    bool refuse();  // a job runs: says so, true
    void noteRequest();
    bool abandonedReplyDue() const;
    void noteSent();
    static void portNotify(void* object, QObject* sender, int32_t code);
    void portOpened();  // the port opened, by the loop or by a pick of another port
    void endExchange(const QString& why);
    void showPass();
    void noteWaiting(bool waitsForDisplay);

    TnrComm& comm_;
    LoopHost& host_;

    // The request variables, shared by handlers and steps.
    int32_t state_ = 0;
    bool exitFlag_ = false;
    uint8_t code_ = 0;
    uint8_t parameter_ = 0;
    std::array<uint8_t, kPayloadSize + 1> payload_{};
    bool requestWaits_ = false;  // a request is stored that has not been carried out yet

    uint32_t startTick_ = 0;     // the hello went out
    int depth_ = 0;              // nested presses of "Connect"
    bool lossReported_ = false;  // the lost line has been told for this connection
    PassFigures shownPass_;
    bool passShown_ = false;

    PortOpener opener_;
    RequestLedger ledger_;
    JobGuard job_;
    ArrivalBridge bridge_;
    StallWatch stall_;
    PassScheduler scheduler_;
};
