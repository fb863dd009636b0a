/*
 * Provides the base serial component: an atomically held device handle, an open and close skeleton
 * around virtual DeviceOpen and DeviceClose, an owned device list, a notify list, logging,
 * fatal-error handling and terminal echo. Received data passes through DoReceived, which hops to
 * the component's thread when needed, then goes to the data processor, the terminal and OnReceived
 * in that order. Work from other threads reaches the component's thread either blocking, through
 * Synchronize, or queued, through PostToOwnerThread's mutex-guarded queue, which one queued signal
 * drains one routine at a time.
 */
#include "serial/nr_base_io.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>

#include "serial/nr_data_processor.h"
#include "serial/nr_timer.h"
#include "serial/serial_platform.h"

// ---- TnrThreadIO

TnrThreadIO::TnrThreadIO(TnrBaseIO* comm, TnrThreadPriority /*priority*/) : fnrComm(comm)
{
    // The thread is assigned in the body, so every member is already set when Execute starts
    // calling comm's ThreadExecute.
    thread_ = std::thread([this] { Execute(); });
}

TnrThreadIO::~TnrThreadIO()
{
    // Terminate only raises the flag; WaitFor then blocks until ThreadExecute returns.
    Terminate();
    WaitFor();
}

void TnrThreadIO::WaitFor()
{
    // Joining from the thread itself would fail with a deadlock error, so that case skips the
    // join.
    if (thread_.joinable() && !IsCurrentThread())
        thread_.join();
}

void TnrThreadIO::Execute()
{
    // An exception leaving a std::thread function would call std::terminate.
    try {
        fnrComm->ThreadExecute();
    } catch (...) {
        // the thread's errors are dropped
    }
}

// ---- TnrBaseIO

TnrBaseIO::TnrBaseIO(QObject* owner) : QObject(owner), sLogPrefix("TnrBaseIO")
{
    // The queued connection makes RunPosted run on the thread this object lives in, even when the
    // signal is emitted elsewhere.
    connect(this, &TnrBaseIO::RoutinesPosted, this, &TnrBaseIO::RunPosted, Qt::QueuedConnection);
}

TnrBaseIO::~TnrBaseIO()
{
    // Threads stop before the timer and the devices are freed, so the I/O loop never touches them
    // mid-destruction.
    StopThreads();
    if (timerKeepConnection) {
        timerKeepConnection->SetEnabled(false);
        delete timerKeepConnection;
        timerKeepConnection = nullptr;
    }
    ClearDeviceList();
    nrNotifyList.Clear();
}

bool TnrBaseIO::Active() const
{
    // While loading, the stored wish is reported rather than the device's state.
    if (fLoading)
        return fActive;
    return IsDeviceOpen();
}

void TnrBaseIO::SetActive(bool value)
{
    if (fLoading) {
        fActive = value;
        return;
    }
    // A request for the current state does nothing, so SetActive(true) on an open port does not
    // reopen it.
    if (value == Active())
        return;
    if (value)
        DoOpen();
    else
        DoClose();
}

bool TnrBaseIO::IsDeviceOpen() const { return fHandle.load() != kInvalidHandle; }

void TnrBaseIO::Loaded()
{
    // Loading is cleared first, so SetActive below opens the device instead of only storing the
    // value.
    fLoading = false;
    try {
        if (fActive)
            SetActive(true);
    } catch (...) {
        ShowErrorBox("error");
    }
}

// ---- opening and closing

void TnrBaseIO::SetHandle(TnrHandle handle) { fHandle.store(handle); }

void TnrBaseIO::DoOpen()
{
    // The base DeviceOpen returns an invalid handle; a failed open returns quietly and OnOpen is
    // not called.
    const TnrHandle h = DeviceOpen();
    if (h == kInvalidHandle)
        return;
    SetHandle(h);
    // A throwing handler is ignored, leaving the port open.
    if (fOnOpen) {
        try {
            fOnOpen(this);
        } catch (...) {}
    }
}

void TnrBaseIO::DoClose() { BaseClose(); }

void TnrBaseIO::DeviceClose(TnrHandle handle)
{
    (void)handle;  // the base owns no device: a descendant that opens one closes it
}

void TnrBaseIO::BaseClose()
{
    {
        // the handle reads invalid first, then the device is released
        const TnrHandle old = fHandle.exchange(kInvalidHandle);
        if (old != kInvalidHandle)
            DeviceClose(old);
    }
    if (fOnClose) {
        try {
            fOnClose(this);
        } catch (...) {}
    }
}

void TnrBaseIO::StartThreads()
{
    if (!isThreaded)
        return;
    // The flag is cleared before the thread exists, so a later StopThreads does not return early.
    IsThreadIOTerminated = false;
    fThreadIO = std::make_unique<TnrThreadIO>(this, fPriority);
}

void TnrBaseIO::StopThreads()
{
    // The flag starts true, so a stop before any start, or a second stop, returns at once.
    if (IsThreadIOTerminated.exchange(true))
        return;
    if (fThreadIO) {
        fThreadIO->Terminate();
        fThreadIO->WaitFor();
        fThreadIO.reset();
    }
}

// ---- device list

void TnrBaseIO::GetDeviceList(TnrDeviceEntries* list)
{
    // The list loads lazily; an empty result means it is loaded again on the next call.
    if (slDevices.empty())
        DeviceListLoad();
    if (!list)
        return;
    list->clear();
    // Entries point into the owned records and stay valid only until the list is cleared.
    for (const auto& d : slDevices)
        list->emplace_back(d->NameFriendly, d.get());
}

TnrDevice* TnrBaseIO::Device(int index) const
{
    if (index < 0 || index >= static_cast<int>(slDevices.size()))
        return nullptr;
    return slDevices[static_cast<size_t>(index)].get();
}

int TnrBaseIO::DeviceCount() const { return static_cast<int>(slDevices.size()); }

int TnrBaseIO::IndexOfDevice(const TnrDevice* device) const
{
    for (size_t i = 0; i < slDevices.size(); ++i)
        if (slDevices[i].get() == device)
            return static_cast<int>(i);
    return -1;
}

int TnrBaseIO::AddDevice(TnrDevice* device)
{
    slDevices.emplace_back(device);
    // The index is the position, e.g. the third record gets 2.
    device->fIndex = static_cast<int32_t>(slDevices.size()) - 1;
    device->fParent = this;
    return device->fIndex;
}

int TnrBaseIO::InsertDevice(TnrDevice* device)
{
    // The list stays ascending by Data; a record larger than the last is simply appended. E.g.
    // with 1, 3, 7, inserting 5 stops at i=2, lands there, and 7 moves to index 3.
    if (slDevices.empty() || slDevices.back()->Data < device->Data)
        return AddDevice(device);
    for (size_t i = 0; i < slDevices.size(); ++i) {
        if (slDevices[i]->Data == device->Data) {
            delete device;  // a second port with a number already listed
            return -1;
        }
        if (slDevices[i]->Data > device->Data) {
            slDevices.emplace(slDevices.begin() + static_cast<long>(i), device);
            device->fIndex = static_cast<int32_t>(i);
            device->fParent = this;
            for (size_t j = i + 1; j < slDevices.size(); ++j)
                slDevices[j]->fIndex += 1;
            return static_cast<int>(i);
        }
    }
    delete device;
    return -1;
}

void TnrBaseIO::ClearDeviceList()
{
    // With freeing off, the records are let go undeleted, leaving their lifetime to whoever else
    // holds them.
    if (!flClearDeviceListWithFree) {
        for (auto& d : slDevices)
            (void)d.release();
    }
    slDevices.clear();
}

void TnrBaseIO::SetDeviceIndex(int value)
{
    // The base keeps no selection: an in-range value only sends notify code 3.
    if (value >= 0 && value < DeviceCount())
        DoNotify(3);
}

int TnrBaseIO::WMDeviceChange(const TWMDeviceChange& message)
{
    if (message.Msg != WM_DEVICECHANGE)
        return 0;
    // Node changes of any device count, but arrivals and removals only for ports; 1 means handled
    // and Update ran.
    const bool portEvent = (message.Event == DBT_DEVICEARRIVAL || message.Event == DBT_DEVICEREMOVECOMPLETE)
        && message.DeviceType == DBT_DEVTYP_PORT;
    if (message.Event != DBT_DEVNODES_CHANGED && !portEvent)
        return 0;
    Update();
    return 1;
}

// ---- notify list

void TnrBaseIO::NotifyAdd(TnrNotifyEvent::Routine routine, void* object)
{
    // A duplicate routine and object pair is ignored, so each is called once per notify.
    if (nrNotifyList.IndexOf(routine, object) < 0)
        nrNotifyList.Add(routine, object);
}

void TnrBaseIO::NotifyDelete(TnrNotifyEvent::Routine routine, void* object)
{
    const int i = nrNotifyList.IndexOf(routine, object);
    if (i >= 0)
        nrNotifyList.Delete(i);
}

void TnrBaseIO::DoNotify(int32_t Code) { nrNotifyList.Call(this, Code); }

// ---- receive delivery

bool TnrBaseIO::HasReceiveConsumers() const
{
    return !fTerminal.isNull() || static_cast<bool>(fOnReceived) || fDataProcessor != nullptr;
}

void TnrBaseIO::DoReceived(const void* Buffer, uint32_t Len)
{
    // On the I/O thread, the buffer is parked in members and the same method reruns on the
    // component's thread; Synchronize blocks, so the buffer stays valid meanwhile.
    if (fThreadIO && UseMainThread() && fThreadIO->IsCurrentThread()) {
        threadData = const_cast<void*>(Buffer);
        threadDataSize = Len;
        Synchronize([this] { DoReceived(threadData, threadDataSize); });
        return;
    }
    WriteLog(dlDebug, "Input data length: " + std::to_string(Len));
    uint32_t flags = 0;
    // The processor may set bit 0 of flags to keep this data out of the terminal.
    if (fDataProcessor)
        fDataProcessor->DoProcessing(Buffer, Len, flags);
    if (!fTerminal.isNull() && (flags & 1) == 0)
        TerminalOutput(Buffer, Len);
    if (fOnReceived)
        fOnReceived(this, Buffer, Len);
}

// Without a processor the result is false.
bool TnrBaseIO::DoSentComplete() { return fDataProcessor ? fDataProcessor->DoAfterSendComplete() : false; }

void TnrBaseIO::SetDataProcessor(TnrCustomDataProcessor* processor) { fDataProcessor = processor; }

// ---- keep-connection timer

void TnrBaseIO::StartKeepConnection()
{
    // Called from another thread, the start is queued and this returns before the timer runs.
    if (!OnOwnerThread()) {
        // the timer ticks on the component's thread, whichever thread lost the connection
        PostToOwnerThread([this] { StartKeepConnection(); });
        return;
    }
    // The timer is made once, parented to this object, ticking every 2000 ms.
    if (!timerKeepConnection) {
        timerKeepConnection = new TnrTimer(this);
        timerKeepConnection->SetInterval(2000);
        timerKeepConnection->SetOnTimer([this](QObject*) { DoKeepConnection(); });
    }
    timerKeepConnection->SetEnabled(true);
}

void TnrBaseIO::StopKeepConnection()
{
    if (timerKeepConnection)
        timerKeepConnection->SetEnabled(false);
}

void TnrBaseIO::DoKeepConnection()
{
    // Each tick stops the timer, so every start gives one attempt, which the base only logs.
    StopKeepConnection();
    WriteLog(dlDetail, "Try to connect ...");
}

// ---- fatal errors and logs

void TnrBaseIO::DoFatalError(uint32_t ErrorCode, uint32_t Detail, const std::string& ErrorMsg, bool Show)
{
    // The handler may clear raise to suppress the error; the log line is written either way.
    bool raise = true;
    if (fOnFatalError)
        fOnFatalError(this, ErrorCode, Detail, ErrorMsg, raise);
    if (fLog)
        WriteFatalErrorLine(*fLog, ErrorCode, Detail, ErrorMsg);
    if (!raise || fLoading)
        return;
    // Show false makes the error an EnrCommError thrown to the caller instead of a box.
    if (!Show)
        throw EnrCommError(ErrorMsg);
    ShowErrorBox(ErrorMsg);
}

void TnrBaseIO::ShowErrorBox(const std::string& text)
{
    if (fErrorBox) {
        fErrorBox(text);
        return;
    }
    // A window program sets its message box (nr_error_box.h); without one the text goes to the
    // standard error.
    std::fprintf(stderr, "%s\n", text.c_str());
}

void TnrBaseIO::WriteLog(TDetailLevel level, const std::string& text)
{
    if (!fLog)
        return;
    // An empty text asks the sink for system information instead of a log line.
    if (text.empty())
        fLog->AddSysInfo();
    else
        fLog->AddLog(level, sLogPrefix + text);
}

void TnrBaseIO::WriteLogFmt(TDetailLevel level, const char* format, ...)
{
    if (!fLog)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first pass consumes a copy, since a va_list cannot be reused after vsnprintf.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    fLog->AddLogFmt(level, sLogPrefix + format, sLogPrefix + text);
}

// ---- threads of the component's owner

bool TnrBaseIO::OnOwnerThread() const { return QThread::currentThread() == thread(); }

void TnrBaseIO::PostToOwnerThread(std::function<void()> routine)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(postedLock_);
        // Only a push onto an empty queue emits; three posts before the thread wakes give one
        // signal, and RunPosted chains the rest.
        first = posted_.empty();
        posted_.push_back(std::move(routine));
    }
    if (first)  // otherwise a wake-up is already on its way
        emit RoutinesPosted();
}

void TnrBaseIO::RunPosted()
{
    std::function<void()> routine;
    bool more = false;
    {
        std::lock_guard<std::mutex> guard(postedLock_);
        if (posted_.empty())
            return;
        routine = std::move(posted_.front());
        posted_.pop_front();
        more = !posted_.empty();
    }
    // The wake-up is sent before running, so later routines still run if this one throws.
    if (more)  // the next one has its turn even while this one runs a nested event loop (a message box)
        emit RoutinesPosted();
    routine();
}

void TnrBaseIO::Synchronize(const std::function<void()>& routine)
{
    // A blocking queued call to its own thread would deadlock, so that case runs directly.
    if (OnOwnerThread())
        routine();
    else
        QMetaObject::invokeMethod(this, routine, Qt::BlockingQueuedConnection);
}

// ---- terminal echo

void TnrBaseIO::ReleaseTerminal()
{
    // The QPointer reads null if the filter is already gone, and deleting null does nothing.
    delete fTerminalKeys.data();  // a deleted filter leaves its control by itself
    fTerminalKeys = nullptr;
    fTerminal = nullptr;
    fTerminalWriter = nullptr;
}

bool TnrBaseIO::TerminalTyped(const QString& text)
{
    // Typing is refused while TerminalOutput is writing, so received text is not sent back.
    if ((fTerminalUsage != tuSend && fTerminalUsage != tuBoth) || fTerminalLocked || text.isEmpty())
        return false;
    for (QChar c : text)
        SendChar(c.unicode());
    return !fTerminalEcho;  // with echo the control shows what was typed
}

void TnrBaseIO::TerminalOutput(const void* Buffer, uint32_t Len)
{
    if (fTerminal.isNull() || Len == 0)
        return;
    // Any usage other than tuReceive, tuBoth or tuNone skips the echo.
    if (fTerminalUsage != tuReceive && fTerminalUsage != tuBoth && fTerminalUsage != tuNone)
        return;
    // Latin-1 maps each byte to one character, so any bytes convert; the copy outlives the
    // caller's buffer.
    const QString text = QString::fromLatin1(static_cast<const char*>(Buffer), static_cast<qsizetype>(Len));
    // If the control is destroyed before the routine runs, the QPointer reads null and the write
    // is skipped.
    QPointer<QObject> terminal = fTerminal;
    PostToOwnerThread([this, terminal, text] {
        if (terminal.isNull() || !fTerminalWriter)
            return;
        fTerminalLocked = true;  // what appears here is not sent back
        fTerminalWriter(terminal.data(), text);
        fTerminalLocked = false;
    });
}
