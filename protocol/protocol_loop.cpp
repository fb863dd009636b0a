#include "protocol/protocol_loop.h"

#include "protocol/loop_clock.h"
#include "protocol/loop_host.h"
#include "protocol/protocol_states.h"
#include "protocol/size_reply.h"
#include "protocol/wire_frames.h"
#include "serial/nr_comm.h"

#include <QCoreApplication>

#include <chrono>
#include <exception>
#include <thread>

namespace {

// How long the goodbye may take to leave, with what was handed over before it.
constexpr uint32_t kGoodbyeWaitMs = 400;
constexpr uint32_t kSizeQueryDelayMs = 500;

}  // namespace

ProtocolLoop::ProtocolLoop(TnrComm& comm, LoopHost& host, QObject* parent)
    : QObject(parent), comm_(comm), host_(host), opener_(comm, host), ledger_(comm), bridge_(comm, ledger_), stall_(host),
      scheduler_(*this)
{
    registerConnectionSteps();
    // The receive thread tells us whenever bytes have been counted, so a pass that waits for a
    // reply can sleep in the event loop instead of spinning.
    comm_.SetOnBytesCounted([this] { bridge_.onBytesCounted(); });
    comm_.SetOnArrival(
        [this](std::span<const uint8_t> arrived, std::span<const uint8_t>& frame) { return bridge_.onArrival(arrived, frame); });
    // A line lost on the receive side (a cable pulled) closes the port there; wake the loop so
    // the window can say so at once.
    comm_.SetOnClose([this](QObject*) { bridge_.wake(); });
    // A network bridge's lookup and connection take their time: the window goes on meanwhile,
    // and "Exit" ends them at once.
    comm_.SetOpenWait([this] {
        QCoreApplication::processEvents();
        return !exitFlag_;
    });
    // An opening of the port, by the loop or by a pick in the port picker, starts a new count.
    comm_.NotifyAdd(&ProtocolLoop::portNotify, this);
}

ProtocolLoop::~ProtocolLoop()
{
    disarmArrival();
    // The session ends with the loop: its handlers may only go once nothing can call them.
    comm_.CloseAndWait();
    comm_.NotifyDelete(&ProtocolLoop::portNotify, this);
    comm_.SetOnBytesCounted(nullptr);
    comm_.SetOnArrival(nullptr);
    comm_.SetOnClose(nullptr);
    comm_.SetOpenWait(nullptr);
}

void ProtocolLoop::registerStep(int32_t state, Step step) { scheduler_.registerStep(state, std::move(step)); }

bool ProtocolLoop::hasStep(int32_t state) const { return scheduler_.hasStep(state); }

void ProtocolLoop::registerConnectionSteps()
{
    registerStep(State::kHello, [this] { return stepHello(); });
    registerStep(State::kSizeQuery, [this] { return stepSizeQuery(); });
    registerStep(State::kSizeReply, [this] { return stepSizeReply(); });
}

void ProtocolLoop::advance(int32_t s) { state_ = s; }

uint8_t ProtocolLoop::payload(int index) const
{
    if (index < 1 || index > kPayloadSize)
        return 0;
    return payload_[static_cast<size_t>(index)];
}

void ProtocolLoop::setPayload(int index, uint8_t value)
{
    if (index < 1 || index > kPayloadSize)
        return;
    payload_[static_cast<size_t>(index)] = value;
}

bool ProtocolLoop::refuse()
{
    if (!job_.running())
        return false;
    host_.showMessage(job_.refusal());
    return true;
}

void ProtocolLoop::noteRequest()
{
    // Whatever the last step waited for, the user has moved on: its notice goes.
    stall_.notWaiting();
    requestWaits_ = true;
}

bool ProtocolLoop::request(int32_t state)
{
    if (refuse())
        return false;
    state_ = state;
    noteRequest();
    return true;
}

bool ProtocolLoop::request(int32_t state, uint8_t code)
{
    if (refuse())
        return false;
    code_ = code;
    return request(state);
}

bool ProtocolLoop::request(int32_t state, uint8_t code, uint8_t parameter)
{
    if (refuse())
        return false;
    code_ = code;
    parameter_ = parameter;
    return request(state);
}

bool ProtocolLoop::startJob(JobSpec spec, int32_t firstState)
{
    if (refuse())
        return false;
    // Disconnected, a request is stored and dropped by the next "Connect": no job to follow.
    if (!connected()) {
        state_ = firstState;
        return false;
    }
    job_.begin(std::move(spec));
    state_ = firstState;
    noteRequest();
    return true;
}

void ProtocolLoop::stopJob(const void* owner)
{
    if (!job_.running() || (owner && job_.owner() != owner))
        return;
    job_.stop();
}

void ProtocolLoop::endJob() { job_.end(); }

bool ProtocolLoop::abandonedReplyDue() const { return ledger_.abandonedReplyDue(tick(), kAbandonedReplyWaitMs); }

void ProtocolLoop::portNotify(void* object, QObject* /*sender*/, int32_t code)
{
    // Code 2: the port opened (on the thread that opened it, the window's).
    if (code == 2)
        static_cast<ProtocolLoop*>(object)->portOpened();
}

void ProtocolLoop::portOpened()
{
    // The count starts again with the opening: the mark follows it, and no reply of the old
    // opening is due any more.
    ledger_.restart();
    if (opener_.opening() || depth_ == 0)
        return;
    // A pick in the port picker re-opened the port under a running loop: whatever exchange was in
    // progress cannot finish on this line.
    endExchange(
        QStringLiteral("Port changed to %1: the exchange in progress was ended").arg(QString::fromStdString(comm_.ComName())));
}

void ProtocolLoop::endExchange(const QString& why)
{
    const bool busy = job_.running() || (state_ != State::kIdle && hasStep(state_));
    if (job_.running())
        job_.stop();
    disarmArrival();
    state_ = State::kIdle;
    requestWaits_ = false;
    stall_.end();
    if (busy)
        host_.showMessage({StatusMessage::Kind::Warning, why});
}

uint32_t ProtocolLoop::tick() const { return loopTickMs(); }

void ProtocolLoop::waitMilliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void ProtocolLoop::beginRequest(uint32_t replyLength) { ledger_.begin(replyLength); }

void ProtocolLoop::noteSent() { ledger_.noteSent(tick()); }

void ProtocolLoop::sendByte(uint8_t b)
{
    noteSent();
    comm_.SendChar(static_cast<char16_t>(b));
}

void ProtocolLoop::sendBytes(std::span<const uint8_t> bytes)
{
    for (uint8_t b : bytes)
        sendByte(b);
}

void ProtocolLoop::sendCommandFrame(uint8_t code, std::span<const uint8_t> params)
{
    sendByte(wire::kCommandMarker);
    sendByte(static_cast<uint8_t>(params.size() + 1));
    sendByte(code);
    sendBytes(params);
}

void ProtocolLoop::sendFrame(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;
    noteSent();
    comm_.SendData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool ProtocolLoop::lineUp() const { return comm_.Active(); }

uint32_t ProtocolLoop::receivedSinceMark() const { return ledger_.receivedSinceMark(); }

uint32_t ProtocolLoop::bytesQueued() const { return comm_.InputQueued(); }

bool ProtocolLoop::replyArrived(uint32_t length) const { return ledger_.replyArrived(length); }

uint8_t ProtocolLoop::readByte()
{
    // A reader never waits for a byte that is not there: the queue may have been emptied by an
    // opening of the port since the count said the reply had come.
    uint8_t b = 0;
    if (bytesQueued() > 0)
        comm_.Read(&b, 1);
    return b;
}

void ProtocolLoop::connectAndRun()
{
    // A second "Connect" re-opens the port: not under a running job.
    if (refuse())
        return;
    ++depth_;
    bridge_.takeDispatcher();  // before the port opens, so before the receive threads start
    exitFlag_ = false;
    host_.setChipVisible(false);
    opener_.connect([this] { return exitFlag_; });
    host_.enablePages();
    // The chip shows an open port, and only that: "Exit" during the attempts leaves it hidden.
    host_.setChipVisible(comm_.Active());
    state_ = State::kHello;
    lossReported_ = false;

    try {
        while (!exitFlag_)
            runPass();
    } catch (const std::exception& e) {
        // The handler is left at once: no goodbye, the port stays open.
        noteWaiting(false);
        job_.stop();
        disarmArrival();
        --depth_;
        host_.reportError(QString::fromLocal8Bit(e.what()));
        return;
    } catch (...) {
        noteWaiting(false);
        job_.stop();
        --depth_;
        host_.reportError(QStringLiteral("Unknown error"));
        return;
    }

    // A job still running ends here, marked where it stood; nothing more goes for it.
    noteWaiting(false);
    job_.stop();
    // The goodbye has its time, and is dropped when the line takes nothing (a bridge that stopped
    // reading): Exit never waits for a line that is stuck.
    noteSent();
    comm_.SendWithin(wire::kGoodbye.data(), static_cast<uint32_t>(wire::kGoodbye.size()), kGoodbyeWaitMs);
    comm_.SetActive(false);
    host_.setChipVisible(false);
    opener_.disconnected(false);
    --depth_;
}

void ProtocolLoop::requestExit()
{
    exitFlag_ = true;
    disarmArrival();  // no further block leaves from the reading thread
    stall_.notWaiting();
    // A pass asleep in the event loop returns now: "Exit" asked for from a posted event (a short
    // timer on Windows arrives so) would not end that sleep by itself.
    bridge_.interrupt();
}

bool ProtocolLoop::passPending() const { return requestWaits_ && connected() && !abandonedReplyDue(); }

bool ProtocolLoop::connected() const { return depth_ > 0 && !exitFlag_ && comm_.Active(); }

void ProtocolLoop::showPass()
{
    const PassFigures figures{state_, comm_.TotalReceived()};
    if (passShown_ && figures == shownPass_)
        return;
    passShown_ = true;
    shownPass_ = figures;
    host_.showPass(figures);
}

void ProtocolLoop::runPass()
{
    showPass();
    bridge_.passBegins();
    if (!lossReported_ && !comm_.Active()) {
        // Nothing reaches the display any more; requests go on being accepted and dropped
        // until the user connects again.
        lossReported_ = true;
        stall_.end();  // the loss is the news now
        host_.setChipVisible(false);
        // No display is connected any more; a bridge's misdeed is told in its words.
        opener_.disconnected(true, QString::fromStdString(comm_.LostReason()));
    }
    // Bytes heard since the last pass end a stall.
    stall_.heard(comm_.TotalReceived(), tick());
    // A count below the mark: the port opened again under a step that had not heard of it.
    if (ledger_.restartIfCountBelowMark())
        endExchange(QStringLiteral("The port was opened again: the exchange in progress was ended"));
    // A request that abandons a reply still due waits for the rest of it (or its time), so that
    // the late bytes are discarded by its own request, not read as its reply.
    if (requestWaits_ && abandonedReplyDue()) {
        noteWaiting(true);
        emit passDone();
        scheduler_.awaitAbandonedReply(ledger_.waitLeft(tick(), kAbandonedReplyWaitMs));
        return;
    }
    requestWaits_ = false;
    // A state without a step only waits, as the idle state does.
    const Step* step = scheduler_.step(state_);
    const StepResult result = step ? (*step)() : StepResult::WaitForInput;
    noteWaiting(step && result == StepResult::WaitForInput);
    emit passDone();
    scheduler_.rest(result);
}

void ProtocolLoop::noteWaiting(bool waitsForDisplay)
{
    if (!waitsForDisplay) {
        // Acting, idle, or waiting for something other than the display: no notice, no timer.
        stall_.notWaiting();
        return;
    }
    stall_.waiting(tick(), comm_.Active(), state_ == State::kSizeReply,
                   job_.running() ? job_.stallHint() : QStringLiteral("(press another button or Exit)"));
}

ProtocolLoop::StepResult ProtocolLoop::stepHello()
{
    host_.setSizesStale(true);
    comm_.ClearDeviceBuffers();
    sendBytes(wire::kHello);
    if (comm_.Active())
        opener_.greeted();
    advance(State::kSizeQuery);
    host_.showPages();
    startTick_ = tick();
    return StepResult::Acted;
}

ProtocolLoop::StepResult ProtocolLoop::stepSizeQuery()
{
    const uint32_t elapsed = tick() - startTick_;
    if (elapsed < kSizeQueryDelayMs)
        waitMilliseconds(kSizeQueryDelayMs - elapsed);
    beginRequest(State::replyLength(State::kSizeReply));
    sendCommandFrame(wire::code::kSizeQuery, {});
    advance(State::kSizeReply);
    return StepResult::Acted;
}

ProtocolLoop::StepResult ProtocolLoop::stepSizeReply()
{
    if (!replyArrived(wire::kSizeReplyLength))
        return StepResult::WaitForInput;
    std::array<uint8_t, wire::kSizeReplyLength> bytes{};
    for (auto& b : bytes)
        b = readByte();
    host_.showSizes(decodeSizeReply(bytes));
    host_.setSizesStale(false);
    advance(State::kIdle);
    return StepResult::Acted;
}
