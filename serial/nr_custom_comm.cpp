/*
 * Drives one serial device for the component. DoOpen gets a port from OpenDevice (passed through
 * the port filter if one is set), publishes it with a new writer under portLock_, applies the kept
 * line settings and starts the comm and message threads. DoDisconnect swaps port_ and writer_ out,
 * so only the first closer tears them down. Sending goes through the writer: SendChar and
 * SendString wait for it, SendData only queues a copy, and SendAheadChar writes straight to the
 * port. Purges hold ingestLock_ for the input side, line setters store into CommCfg and push the
 * whole block to an open port, and only StopThreads joins threads, never from the thread itself.
 */
#include "serial/nr_custom_comm.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <array>
#include <chrono>
#include <thread>

#include "serial/line_settings.h"
#include "serial/net_port.h"
#include "serial/serial_platform.h"
#include "serial/thread_messages.h"
#include "serial/writer_thread.h"

// ---- construction

uint32_t TnrCustomComm::CommEventMessage()
{
    static const uint32_t number = nrRegisterMessage("nrCommMsgComEvent");
    return number;
}

uint32_t TnrCustomComm::QuitMessage()
{
    static const uint32_t number = nrRegisterMessage("nrCommMsgQuitComEvent");
    return number;
}

TnrCustomComm::TnrCustomComm(QObject* owner)
    : TnrBaseIO(owner), Stat(std::make_unique<TCOMSTAT>()), commWake_(nrplatform::CreateWakeEvent())
{
    // Registers both message numbers now, on the constructing thread, before any receive thread
    // posts them.
    CommEventMessage();
    QuitMessage();
    // the Linux drivers that know RS-485 switch RTS themselves (TIOCSRS485)
    fIsNotSupportRS485 = false;
    // By default the receive handling runs on the component's thread, handed over through relay_.
    SetUseMainThread(true);
    CommCfg.dwSize = 52;
    CommCfg.dcb.DCBlength = 28;
}

// ShutDown checks IsDeviceOpen first, so a later ShutDown in the destructor chain finds the port
// closed and only ends threads.
TnrCustomComm::~TnrCustomComm() { ShutDown(); }

void TnrCustomComm::ShutDown()
{
    // the receive threads end before the consumers they read are detached
    if (IsDeviceOpen()) {
        DoDisconnect(true);
        StopThreads();
        WriteLog(dlSimple, "The port is closed succesfully");
    }
    // Runs even when the port is already closed: threads that a lost connection left told to end
    // are joined here.
    StopThreads();
    ReleaseTerminal();
    SetDataProcessor(nullptr);
    fOnTraceState = nullptr;
    // With the port closed, DoClose only sends the final tsTxEmpty trace.
    DoClose();
}

// ---- opening and closing

nrplatform::PortPtr TnrCustomComm::OpenDevice(nrplatform::OpenReport& report)
{
    // The base opens nothing: it returns no port with kErrNotFound, so DoOpen reports an open
    // error unless a subclass overrides this.
    report.error = nrplatform::kErrNotFound;
    return nullptr;
}

void TnrCustomComm::DoOpen()
{
    // Opening an already open port closes it first, so the counters below start from a closed
    // line.
    DoClose();
    StopThreads();  // threads left by a lost connection end before the counters start again
    fTotalReceived = 0;
    fTotalSent = 0;
    // Clears LostReason for the new connection.
    lostError_ = 0;

    nrplatform::OpenReport report;
    nrplatform::PortPtr port = OpenDevice(report);
    const int error = report.error;
    TnrPortFilter filter;
    {
        std::lock_guard<std::mutex> guard(portLock_);
        // The filter is copied under the lock and called outside it, because SetPortFilter may
        // change it at any time.
        filter = portFilter_;
    }
    if (port && filter)
        port = filter(std::move(port));
    if (!port) {
        std::string message =
            "Device \"" + ComName() + "\" Open Error !!!\r" + nrplatform::ErrorText(error ? error : nrplatform::kErrNotFound);
        if (!report.holder.empty())
            message += ": held by " + report.holder;
        {
            std::lock_guard<std::mutex> guard(lastErrorLock_);
            fLastErrorString = message;
            fLastOpenError = error ? error : nrplatform::kErrNotFound;
        }
        // The failure is stored before DoFatalError runs, so its handlers already see it through
        // LastErrorString and LastOpenError.
        DoFatalError(1, 0, message, false);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lastErrorLock_);
        fLastOpenError = 0;
    }
    // short answers come at once from a USB adapter that holds them otherwise; a driver that
    // refuses (a pseudo-terminal) keeps its ways
    port->RequestLowLatency();
    {
        std::lock_guard<std::mutex> guard(portLock_);
        port_ = port;
        // Each opening gets its own writer. Its callback turns a lost device into a disconnect
        // that keeps the error for LostReason, and any other write error into DoCommError.
        writer_ = std::make_shared<TnrWriterThread>(port, [this](int e, bool lost) {
            if (lost)
                DoDisconnect(false, e);  // a write found the device gone: the line is lost, as when a wait finds it
            else
                DoCommError(0, static_cast<uint32_t>(e), {});
        });
    }
    SetHandle(port->NativeHandle());
    // From here only port_ and the writer hold the port; the comm thread gets its own reference in
    // StartThreads.
    port.reset();
    if (fOnOpen) {
        // An exception from the OnOpen handler is swallowed so the opening still completes.
        try {
            fOnOpen(this);
        } catch (...) {}
    }
    // The input queue accepts data before the threads that fill it start.
    inputQueue_.SetOpen(true);
    WriteLogFmt(dlSimple, "The port %s is opened succesfully", ComName().c_str());
    SetupDevice();
    // Sets the trace states again so the comm thread picks up the event mask for this connection.
    SetTraceStates(TraceStates());
    StartThreads();
    DoNotify(2);
}

void TnrCustomComm::DoClose()
{
    if (IsDeviceOpen()) {
        // If the orderly close throws, BaseClose still closes the base side.
        try {
            DoDisconnect(true);
            StopThreads();
            WriteLog(dlSimple, "The port is closed succesfully");
        } catch (...) {
            BaseClose();
        }
    }
    // Sent whether or not a port was open, so trace listeners always see the output as empty after
    // a close.
    DoTraceState(this, TTraceStates{tsTxEmpty});
}

void TnrCustomComm::DoDisconnect(bool userClose, int lostError)
{
    if (!IsDeviceOpen())
        return;
    if (!userClose && lostError != 0) {
        int none = 0;
        // compare_exchange only writes into 0: once a loss reason is stored, later losses leave it
        // as it was, until DoOpen clears it.
        lostError_.compare_exchange_strong(none, lostError);  // the first reason stays
    }
    if (userClose) {
        // Let what was handed over leave first: here a write returns as soon as the driver has
        // the bytes, long before a USB adapter has sent them, and the purge below would cut off
        // the last frame (the display's goodbye). The wait is bounded so a stuck line cannot
        // hold the window.
        WaitForOutputToLeave(kCloseDrainLimit);
        // Anything still queued after the drain limit is purged so the close does not hang on it.
        if (NotYetSend() > 0)
            ClearDeviceBuffers();
    }
    // whoever takes the port out closes it; a second closer finds nothing to do
    nrplatform::PortPtr port;
    std::shared_ptr<TnrWriterThread> writer;
    {
        std::lock_guard<std::mutex> guard(portLock_);
        // Swapping under portLock_ empties the slots at once: Port() and Writer() return null from
        // here on, and a concurrent closer finds nothing.
        port.swap(port_);
        writer.swap(writer_);
    }
    if (!port)
        return;
    if (writer) {
        writer->Cancel(nrplatform::kErrCancelled, !userClose);
        writer->Stop();  // its thread lets the port go as it ends
    }
    port->RestoreLatency();
    port.reset();
    BaseClose();
    inputQueue_.SetOpen(false);  // a read in progress ends
    {
        // the receive threads end too; the one running this is joined later, from elsewhere
        std::lock_guard<std::mutex> guard(threadsLock_);
        if (CommThread)
            CommThread->Terminate();
        if (MsgThread)
            MsgThread->Terminate();
        if (writer)
            retiredWriters_.push_back(std::move(writer));
    }
    // Wakes the comm thread's handshake wait and its line wait so it sees the close promptly.
    WakeCommThreadWaits();
    if (!OnOwnerThread())
        PostToOwnerThread([this] {
            if (!IsDeviceOpen())
                StopThreads();
        });
    DoNotify(1);
    // A user close never starts the keep-connection logic; only a lost line does.
    if (!userClose && KeepConnection())
        StartKeepConnection();
}

void TnrCustomComm::SetupDevice()
{
    uint32_t flags = 0;
    StatusQuery(flags);  // clears pending error flags
    // queue sizes and time-outs are kept as values: the input queue and the writer use them
    ApplyLineSettings();
}

// ---- threads

void TnrCustomComm::StartThreads()
{
    // Starting twice never leaves two thread sets: earlier threads are ended and joined first.
    StopThreads();
    {
        std::lock_guard<std::mutex> guard(handshakeLock_);
        // The handshake counters restart, so the new comm thread's first posted event is number 1.
        eventsPosted_ = eventsHandled_ = 0;
    }
    // Clears a wake signal left from an earlier close or mask change, which would otherwise wake
    // the new comm thread at once.
    nrplatform::ResetWakeEvent(*commWake_);
    nrplatform::PortPtr port = Port();
    // Without an open port no threads start.
    if (!port)
        return;
    {
        std::lock_guard<std::mutex> guard(threadsLock_);
        // The message thread is created first because the comm thread is given a pointer to it.
        if (!MsgThread)
            MsgThread = std::make_unique<TMsgThread>(this);
        if (!CommThread)
            CommThread = std::make_unique<TCommThread>(this, MsgThread.get(), std::move(port), commWake_);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

void TnrCustomComm::StopThreads()
{
    // The comm thread posts to the message thread: it ends first. A thread is never joined
    // from itself; it stays in its slot, told to end, and a later call joins it.
    std::unique_ptr<TCommThread> comm;
    std::unique_ptr<TMsgThread> msg;
    std::vector<std::shared_ptr<TnrWriterThread>> writers;
    {
        std::lock_guard<std::mutex> guard(threadsLock_);
        if (CommThread)
            CommThread->Terminate();
        if (MsgThread)
            MsgThread->Terminate();
        // A thread that is running this call stays in its slot (told to end) and is joined by a
        // later call.
        if (CommThread && !CommThread->IsCurrent())
            comm = std::move(CommThread);
        // The message thread is taken only once the comm thread's slot is empty, since the comm
        // thread posts to it.
        if (!CommThread && MsgThread && !MsgThread->IsCurrent())
            msg = std::move(MsgThread);
        for (auto& w : retiredWriters_) {
            if (w->OnWriterThread())
                writers.insert(writers.begin(), w);  // kept: put back below
            else
                writers.push_back(std::move(w));
        }
        retiredWriters_.clear();
        // Moves those front entries back into retiredWriters_; the rest are joined below.
        while (!writers.empty() && writers.front() && writers.front()->OnWriterThread()) {
            retiredWriters_.push_back(writers.front());
            writers.erase(writers.begin());
        }
    }
    // The resets happen outside threadsLock_, in order: comm thread, then message thread, then
    // writers.
    comm.reset();
    msg.reset();
    writers.clear();
}

bool TnrCustomComm::HandlersMayChange() const
{
    if (IsDeviceOpen())
        return false;
    std::lock_guard<std::mutex> guard(threadsLock_);
    // Handlers are read without locks by the threads, so they may change only when no thread or
    // retired writer is left.
    return !CommThread && !MsgThread && retiredWriters_.empty();
}

void TnrCustomComm::CloseAndWait()
{
    // SetActive(false) closes the port. StopThreads, called on the component's thread, then joins
    // whatever the close left.
    SetActive(false);
    StopThreads();
}

nrplatform::PortPtr TnrCustomComm::Port() const
{
    std::lock_guard<std::mutex> guard(portLock_);
    return port_;
}

uint64_t TnrCustomComm::NoteEventPosted()
{
    std::lock_guard<std::mutex> guard(handshakeLock_);
    // The returned number is what the comm thread later passes to WaitEventHandled.
    return ++eventsPosted_;
}

void TnrCustomComm::NoteEventHandled()
{
    {
        std::lock_guard<std::mutex> guard(handshakeLock_);
        ++eventsHandled_;
    }
    // The notify comes after the lock is released; the waiter checks its predicate under the lock,
    // so the count is seen either way.
    handshakeCv_.notify_all();
}

void TnrCustomComm::WaitEventHandled(uint64_t seq, const std::atomic<bool>& terminated, const TMsgThread& messages)
{
    std::unique_lock<std::mutex> guard(handshakeLock_);
    handshakeCv_.wait(guard,
                      [&] { return eventsHandled_ >= seq || terminated.load() || !IsDeviceOpen() || messages.Finished(); });
}

void TnrCustomComm::WakeCommThreadWaits()
{
    {
        // Taking and releasing the lock means a waiter that has just checked its predicate is
        // already asleep, so this notify cannot slip past it.
        std::lock_guard<std::mutex> guard(handshakeLock_);
    }
    handshakeCv_.notify_all();
    // Also ends the comm thread's wait for line events.
    nrplatform::SignalWakeEvent(*commWake_);
}

void TnrCustomComm::RunOnMainThread(const std::function<void()>& errand, const std::atomic<bool>& terminated)
{
    // The errand runs on the component's thread. The kick posts RunPending there and also wakes a
    // blocking Read.
    relay_.Run(errand, terminated, [this] {
        PostToOwnerThread([this] { relay_.RunPending(); });
        inputQueue_.Kick();  // a Read waiting on the component's thread runs it too
    });
}

void TnrCustomComm::DoCommError(uint32_t CommCode, uint32_t SysError, TComStateFlags State)
{
    // When RTS is switched by hand for RS-485, an error drops RTS so the line goes back to
    // receiving.
    if (fRS485Mode && fIsNotSupportRS485)
        SetRtsForRS485(false);
    bool flFlashBuffers = false;
    WriteLogFmt(dlDetail, "Communication Error %d:%d %X", static_cast<int>(CommCode), static_cast<int>(SysError),
                static_cast<unsigned>(State.bits()));
    // The handler may set flFlashBuffers, which purges both directions after it returns.
    if (fOnCommError)
        fOnCommError(this, CommCode, SysError, State, flFlashBuffers);
    if (flFlashBuffers)
        ClearDeviceBuffers();
}

void TnrCustomComm::DoTraceState(QObject* Sender, TTraceStates Events)
{
    // The lines are read on the calling thread. Only the indicator updates are posted to the
    // component's thread.
    const TModemSignals lines = ModemSignals();
    if (fMonitorCTS || fMonitorDSR || fMonitorRLSD || fMonitorRing) {
        // QPointer copies become null if an indicator is destroyed before the posted routine runs.
        QPointer<QObject> cts = fMonitorCTS, dsr = fMonitorDSR, rlsd = fMonitorRLSD, ring = fMonitorRing;
        const bool ringOn = Events.Contains(tsRing);
        PostToOwnerThread([=] {
            auto show = [](QObject* o, bool on) {
                // any control with a boolean "checked" property is an indicator
                if (o && o->metaObject()->indexOfProperty("checked") >= 0)
                    o->setProperty("checked", on);
            };
            show(cts, lines.Contains(msCTS));
            show(dsr, lines.Contains(msDSR));
            show(rlsd, lines.Contains(msRLSD));
            // The ring indicator is only ever switched on here, and only for a tsRing event;
            // nothing in this method switches it off.
            if (ringOn)
                show(ring, true);
        });
    }
    if (fOnTraceState) {
        // A Sender that is not a TnrBaseIO is reported as this component.
        TnrBaseIO* com = qobject_cast<TnrBaseIO*>(Sender);
        fOnTraceState(com ? com : this, Events);
    }
}

void TnrCustomComm::DoKeepConnection()
{
    WriteLog(dlDetail, "Try to keep connection ...");
    StopKeepConnection();
}

// ---- sending

std::shared_ptr<TnrWriterThread> TnrCustomComm::Writer() const
{
    std::lock_guard<std::mutex> guard(portLock_);
    return writer_;
}

uint64_t TnrCustomComm::WritesCompleted() const
{
    // Returns 0 while closed, because there is no writer.
    auto writer = Writer();
    return writer ? writer->Completed() : 0;
}

void TnrCustomComm::SetRtsForRS485(bool on)
{
    // Does nothing while closed.
    if (auto port = Port())
        port->Escape(on ? nrplatform::EscapeFunction::SetRTS : nrplatform::EscapeFunction::ClearRTS);
}

void TnrCustomComm::SendChar(char16_t ch)
{
    if (!IsDeviceOpen())
        return;
    const uint8_t byte = static_cast<uint8_t>(ch & 0xFF);
    WriteLogFmt(dlDebug, "Try to send char %2Xh ...", static_cast<unsigned>(byte));
    if (fRS485Mode && fIsNotSupportRS485)
        SetRtsForRS485(true);
    auto writer = Writer();
    // Waits for the writer up to TimeoutWrite. A closed writer reports kErrBadHandle, and only a
    // successful send is counted.
    const int error = writer ? writer->Send(&byte, 1, TimeoutWrite()) : nrplatform::kErrBadHandle;
    if (error == 0)
        fTotalSent.fetch_add(1);
    else
        DoCommError(0, static_cast<uint32_t>(error), {});
}

void TnrCustomComm::SendString(const std::string& s)
{
    // An empty string returns before RTS is raised or anything is logged.
    if (!IsDeviceOpen() || s.empty())
        return;
    WriteLogFmt(dlDebug, "Try to send string %s ...", s.c_str());
    if (fRS485Mode && fIsNotSupportRS485)
        SetRtsForRS485(true);
    auto writer = Writer();
    const int error = writer ? writer->Send(s.data(), s.size(), TimeoutWrite()) : nrplatform::kErrBadHandle;
    if (error == 0)
        fTotalSent.fetch_add(static_cast<uint32_t>(s.size()));
    else
        DoCommError(0, static_cast<uint32_t>(error), {});
}

void TnrCustomComm::SendData(const void* buff, uint32_t n)
{
    if (!IsDeviceOpen())
        return;
    WriteLogFmt(dlDebug, "Try to send the data with %d length ...", static_cast<int>(n));
    // Only hands a copy to the writer. Write errors come later through the writer's callback, not
    // here.
    if (!PostToWriter(buff, n)) {
        DoCommError(0, static_cast<uint32_t>(nrplatform::kErrBadHandle), {});
        return;
    }
    WriteLog(dlDebug, "... the data transmittion is OK!");
}

bool TnrCustomComm::PostToWriter(const void* data, uint32_t n)
{
    if (fRS485Mode && fIsNotSupportRS485)
        SetRtsForRS485(true);
    auto writer = Writer();
    if (!writer)
        return false;
    // A zero-length block is not queued; the counter still gets 0 and the call succeeds.
    if (n > 0)
        writer->Post(data, n, TimeoutWrite());  // a copy: the caller's block is free at once
    // Counted when handed over, before the bytes have left.
    fTotalSent.fetch_add(n);
    return true;
}

bool TnrCustomComm::SendWithin(const void* data, uint32_t n, uint32_t timeoutMs)
{
    if (!IsDeviceOpen())
        return false;
    auto writer = Writer();
    if (!writer)
        return false;
    const auto start = std::chrono::steady_clock::now();
    // The time spent waiting for the writer to go idle is taken off the send's budget. With
    // timeoutMs 100 and 30 ms spent, Send gets 70 ms; with 100 ms or more spent, nothing is sent.
    if (writer->WaitIdleFor(timeoutMs)) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (spent.count() < static_cast<int64_t>(timeoutMs)) {
            WriteLogFmt(dlDebug, "Try to send %d bytes within %d ms ...", static_cast<int>(n), static_cast<int>(timeoutMs));
            if (writer->Send(data, n, timeoutMs - static_cast<uint32_t>(spent.count())) == 0) {
                fTotalSent.fetch_add(n);
                return true;
            }
        }
    }
    WriteLog(dlDebug, "... the line took nothing in time: dropped");
    // A failed attempt cancels the writer, which drops this block together with anything queued
    // before it.
    writer->Cancel(nrplatform::kErrCancelled, false);
    return false;
}

void TnrCustomComm::SendAheadChar(char16_t ch)
{
    if (!IsDeviceOpen())
        return;
    const uint8_t byte = static_cast<uint8_t>(ch & 0xFF);
    int error = 0;
    size_t written = 0;
    nrplatform::WriteOutcome outcome = nrplatform::WriteOutcome::Failed;
    // ahead of the queued output: straight to the driver, not through the writer's queue
    if (auto port = Port())
        outcome = port->Write(&byte, 1, written, nullptr, 0, error);
    else
        error = nrplatform::kErrBadHandle;
    if (written == 1)
        fTotalSent.fetch_add(1);
    else
        DoCommError(0, static_cast<uint32_t>(outcome == nrplatform::WriteOutcome::TimedOut ? nrplatform::kErrTimedOut : error),
                    {});
}

void TnrCustomComm::FlushOutputBuffer()
{
    auto writer = Writer();
    if (!writer)
        return;
    // The writer's queue is emptied first, so the driver drain that follows covers every block
    // handed over.
    writer->WaitIdle();
    if (auto port = Port())
        port->Drain();
}

uint32_t TnrCustomComm::NotYetSend()
{
    uint32_t flags = 0;
    TCOMSTAT stat;
    // StatusQuery also clears the error flags; a failed query counts as nothing pending.
    if (!StatusQuery(flags, &stat))
        return 0;
    return stat.cbOutQue;
}

void TnrCustomComm::WaitForOutputToLeave(std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    // Polls every millisecond until the limit (250 ms on a user close).
    while (NotYetSendQuiet() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

uint32_t TnrCustomComm::NotYetSendQuiet()
{
    nrplatform::PortStatus status;
    int error = 0;
    if (auto port = Port()) {
        // only the queue lengths: the error flags stay for the next status query
        uint32_t queued = 0;
        if (port->QueryStatus(status, error))
            queued = status.outQueue;
        // Error flags seen here are kept in pendingErrorFlags_ instead of being lost.
        pendingErrorFlags_.fetch_or(status.errorFlags);
        auto writer = Writer();
        // Adds the blocks still queued in the writer to the driver's queue.
        return queued + static_cast<uint32_t>(writer ? writer->Pending() : 0);
    }
    return 0;
}

bool TnrCustomComm::WaitForSignal(TModemSignal Signal, uint32_t Ms)
{
    if (!IsDeviceOpen())
        return false;
    const uint32_t start = nrplatform::TickMs();
    for (;;) {
        if (ModemSignals().Contains(Signal))
            return true;
        // The unsigned tick difference stays correct across the tick counter's wrap-around. Ms 0
        // checks the line once, then returns false.
        if (!IsDeviceOpen() || nrplatform::TickMs() - start >= Ms)
            return false;
        if (OnOwnerThread())
            QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// ---- purging

void TnrCustomComm::ClearDeviceInput() { ClearDeviceInputCounted(); }

uint32_t TnrCustomComm::ClearDeviceInputCounted()
{
    // The driver's input and the queue are purged under the same lock Ingest holds, so no chunk is
    // queued between the two purges.
    std::lock_guard<std::mutex> guard(ingestLock_);
    if (const nrplatform::PortPtr port = Port()) {
        port->Purge(true, false);
        inputQueue_.Purge();
    }
    return fTotalReceived.load();  // under the same lock: nothing is counted in between
}

void TnrCustomComm::ClearDeviceOutput()
{
    if (const nrplatform::PortPtr port = Port()) {
        // The writer is cancelled before the driver's output is purged, so a block it still holds
        // cannot reach the driver after the purge.
        if (auto writer = Writer())
            writer->Cancel(nrplatform::kErrCancelled, false);
        port->Purge(false, true);
    }
    if (IsDeviceOpen() && fRS485Mode && fIsNotSupportRS485)
        SetRtsForRS485(false);
}

void TnrCustomComm::ClearDeviceBuffers()
{
    nrplatform::PortPtr port;
    {
        // The input side uses the same locked sequence as ClearDeviceInputCounted.
        std::lock_guard<std::mutex> guard(ingestLock_);
        port = Port();
        if (port) {
            port->Purge(true, false);
            inputQueue_.Purge();
        }
    }
    // The output side without the ingest lock: Cancel waits for the writer to end its write.
    if (port) {
        // the started writes of SendData end too
        if (auto writer = Writer())
            writer->Cancel(nrplatform::kErrCancelled, false);
        port->Purge(false, true);
    }
    if (IsDeviceOpen() && fRS485Mode && fIsNotSupportRS485)
        SetRtsForRS485(false);
}

// ---- modem lines

void TnrCustomComm::SetStateDTR(bool on)
{
    const nrplatform::PortPtr port = Port();
    if (!port)
        return;
    port->Escape(on ? nrplatform::EscapeFunction::SetDTR : nrplatform::EscapeFunction::ClearDTR);
    // Traces the line that DTR feeds back on, so indicators and listeners refresh.
    DoTraceState(this, TTraceStates{tsDSR});
}

void TnrCustomComm::SetStateRTS(bool on)
{
    const nrplatform::PortPtr port = Port();
    if (!port)
        return;
    port->Escape(on ? nrplatform::EscapeFunction::SetRTS : nrplatform::EscapeFunction::ClearRTS);
    // Traces CTS after RTS changes, for the same refresh.
    DoTraceState(this, TTraceStates{tsCTS});
}

void TnrCustomComm::SetStateX(bool on)
{
    if (const nrplatform::PortPtr port = Port())
        port->Escape(on ? nrplatform::EscapeFunction::ResumeOutput : nrplatform::EscapeFunction::HoldOutput);
}

void TnrCustomComm::SetStateBreak(bool on)
{
    if (const nrplatform::PortPtr port = Port())
        port->Escape(on ? nrplatform::EscapeFunction::SetBreak : nrplatform::EscapeFunction::ClearBreak);
}

TModemSignals TnrCustomComm::ModemSignals() const
{
    uint32_t lines = 0;
    const nrplatform::PortPtr port = Port();
    TModemSignals s;
    // Returns an empty set when closed or when the driver cannot report the lines.
    if (!port || !port->GetModemLines(lines))
        return s;
    if (lines & nrplatform::kLineCTS)
        s.Include(msCTS);
    if (lines & nrplatform::kLineDSR)
        s.Include(msDSR);
    if (lines & nrplatform::kLineRing)
        s.Include(msRing);
    if (lines & nrplatform::kLineRLSD)
        s.Include(msRLSD);
    return s;
}

TCOMMPROP TnrCustomComm::CommProp()
{
    if (IsDeviceOpen()) {
        // The current sizes are filled in only while open; closed, the last record is returned as
        // it stands.
        ComProp.dwCurrentRxQueue = BufferInSize();
        ComProp.dwCurrentTxQueue = BufferOutSize();
        ComProp.dwMaxRxQueue = 0;  // no limit of its own
        ComProp.dwMaxTxQueue = 0;
    }
    return ComProp;
}

std::string TnrCustomComm::LostReason() const
{
    const char* text = nrplatform::NetErrorText(lostError_.load());
    // A code the port has no words for gives an empty string.
    return text ? text : std::string();
}

std::string TnrCustomComm::LastErrorString() const
{
    std::lock_guard<std::mutex> guard(lastErrorLock_);
    return fLastErrorString;
}

int TnrCustomComm::LastOpenError() const
{
    std::lock_guard<std::mutex> guard(lastErrorLock_);
    return fLastOpenError;
}

// ---- line settings

void TnrCustomComm::ApplyLineSettings()
{
    // RS-485 mode and the stream protocol are written into the DCB before it is turned into line
    // settings.
    PrepareDcb(CommCfg.dcb, fRS485Mode, fProtocol);
    const TnrLineSettings settings = LineSettingsFromDcb(CommCfg.dcb);
    // a setting the driver refuses leaves the port as it was, and nothing is reported
    if (const nrplatform::PortPtr port = Port())
        port->ApplyLineSettings(CommCfg.dcb, settings);
}

uint32_t TnrCustomComm::BaudRate() const { return CommCfg.dcb.BaudRate; }
void TnrCustomComm::SetBaudRate(uint32_t value)
{
    CommCfg.dcb.BaudRate = value;
    ApplyLineSettings();
}

TParity TnrCustomComm::Parity() const { return static_cast<TParity>(CommCfg.dcb.Parity); }
void TnrCustomComm::SetParity(TParity value)
{
    CommCfg.dcb.Parity = value;
    // The parity-check flag follows the parity: pNone clears it, and any other value sets it.
    if (value == pNone)
        CommCfg.dcb.Flags &= ~DCB_fParity;
    else
        CommCfg.dcb.Flags |= DCB_fParity;
    ApplyLineSettings();
}

TStopBits TnrCustomComm::StopBits() const { return static_cast<TStopBits>(CommCfg.dcb.StopBits); }
void TnrCustomComm::SetStopBits(TStopBits value)
{
    CommCfg.dcb.StopBits = value;
    ApplyLineSettings();
}

uint8_t TnrCustomComm::ByteSize() const { return CommCfg.dcb.ByteSize; }
void TnrCustomComm::SetByteSize(uint8_t value)
{
    // Values outside 4..8 become 8: 9 or 3 gives 8, while 7 stays 7.
    CommCfg.dcb.ByteSize = (value >= 4 && value <= 8) ? value : 8;
    ApplyLineSettings();
}

TStreamProtocol TnrCustomComm::StreamProtocol() const { return fProtocol; }
void TnrCustomComm::SetStreamProtocol(TStreamProtocol value)
{
    fProtocol = value;
    ApplyLineSettings();
}

bool TnrCustomComm::RS485Mode() const { return fRS485Mode; }
void TnrCustomComm::SetRS485Mode(bool value)
{
    fRS485Mode = value;
    ApplyLineSettings();
}

char TnrCustomComm::EventChar() const { return CommCfg.dcb.EvtChar; }
void TnrCustomComm::SetEventChar(char value)
{
    CommCfg.dcb.EvtChar = value;
    // An atomic copy that the receive threads can read without touching CommCfg.
    evtChar_ = value;
    ApplyLineSettings();
}

TTraceStates TnrCustomComm::TraceStates() const { return TTraceStates::FromBits(fTraceStates.load()); }
void TnrCustomComm::SetTraceStates(TTraceStates value)
{
    fTraceStates = value.bits();
    // The mask itself is derived in EventMask from these states and the RS-485 flags.
    ApplyEventMask();
}

// The RS-485 flags take part, so switching RS485Mode changes the mask too.
uint32_t TnrCustomComm::EventMask() const { return EventMaskFor(TraceStates(), fRS485Mode, fIsNotSupportRS485); }

void TnrCustomComm::ApplyEventMask()
{
    // the comm thread reads the mask at each wait; wake it so that it takes the new one
    if (IsDeviceOpen())
        nrplatform::SignalWakeEvent(*commWake_);
}

// These only store values; they are not pushed to the port. They take effect through the input
// queue and the writer, which read them.
void TnrCustomComm::SetBufferInSize(uint16_t value) { fBufferInSize = value; }
void TnrCustomComm::SetBufferOutSize(uint16_t value) { fBufferOutSize = value; }
void TnrCustomComm::SetTimeoutRead(uint32_t value) { fCommTimeouts.ReadIntervalTimeout = value; }
void TnrCustomComm::SetTimeoutWrite(uint32_t value) { fCommTimeouts.WriteTotalTimeoutConstant = value; }

void TnrCustomComm::SetOnBytesCounted(std::function<void()> fn)
{
    // Under portLock_, because the receiving threads read this hook at any time.
    std::lock_guard<std::mutex> guard(portLock_);
    fOnBytesCounted = std::move(fn);
}

void TnrCustomComm::SetOnArrival(ArrivalHook hook)
{
    std::lock_guard<std::mutex> guard(ingestLock_);
    // Taking ingestLock_ waits out a running Ingest, so the old hook has returned before this
    // does.
    onArrival_ = std::move(hook);
}

// Acquiring and releasing the lock returns only once no Ingest holds it.
void TnrCustomComm::AwaitArrivalHandled() { std::lock_guard<std::mutex> guard(ingestLock_); }

void TnrCustomComm::SetPortFilter(TnrPortFilter filter)
{
    std::lock_guard<std::mutex> guard(portLock_);
    // Takes effect at the next DoOpen, not on a port already open.
    portFilter_ = std::move(filter);
}
