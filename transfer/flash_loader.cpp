/*
 * Sends one file to a numbered slot of the display's external flash as a chain of loop steps.
 * send() starts a job at the open state, and open() reads the file and sends a three-byte open
 * frame. openAck() waits for that frame's marker, and block() hands the blocks to the shared block
 * core, whose callbacks report the line lost, the bytes sent and the end. blocksEnded() then picks
 * the done or the error step. current_ carries the file's result between steps, and setResult()
 * also stores and shows it, so the job ends through finish().
 */
#include "transfer/flash_loader.h"

#include "protocol/protocol_states.h"
#include "protocol/wire_frames.h"
#include "transfer/transfer_host.h"
#include "transfer/whole_file.h"

#include <QFileInfo>

namespace {
constexpr uint8_t kOpenMarker = wire::kFlashOpenMarker;
constexpr uint8_t kOpenConstant = wire::kFlashOpenConstant;
constexpr uint8_t kBlockMarker = wire::kFlashBlockMarker;
constexpr uint8_t kBlockConstant = wire::kFlashBlockConstant;
}  // namespace

// The core's four callbacks: a lost line ends the file and returns to idle; byte counts and
// seconds go into current_; the blocks' end is judged by blocksEnded(); a partial acknowledgement
// is shown as received.
FlashLoader::FlashLoader(ProtocolLoop& loop, TransferHost& host)
    : loop_(loop), host_(host), core_(loop, host, {kBlockMarker, false, kBlockConstant, kBlock, true}, State::kFlashBlockAck,
                                      {[this] {
                                           finish(FileResult::Outcome::LineLost);
                                           loop_.advance(State::kIdle);
                                       },
                                       [this](int64_t bytes, double seconds) {
                                           current_.bytesSent = bytes;
                                           current_.seconds = seconds;
                                       },
                                       [this](const HotBlockPath::Progress& p, double seconds) { blocksEnded(p, seconds); },
                                       // nothing of the awaited acknowledgement yet, or some of it
                                       [this](const HotBlockPath::Progress& p) { core_.showAwaitedReply(p.received); }})
{
    loop_.registerStep(State::kFlashOpen, [this] { return open(); });
    loop_.registerStep(State::kFlashOpenAck, [this] { return openAck(); });
    loop_.registerStep(State::kFlashBlock, [this] { return block(); });
    loop_.registerStep(State::kFlashBlockAck, [this] { return blockAck(); });
    loop_.registerStep(State::kFlashDone, [this] { return done(); });
    loop_.registerStep(State::kFlashError, [this] { return error(); });
}

bool FlashLoader::send(const QString& fileName, uint8_t slot)
{
    if (!loop_.mayStart())
        return loop_.request(State::kFlashOpen);  // refused, and said so
    fileName_ = fileName;
    slot_ = slot;
    // Cleared so that stop() judges only this file's outcome, not one left from an earlier send.
    current_ = FileResult{};
    current_.name = fileName;
    core_.newFile();
    // stop() does nothing unless running_ is set here, so a refused start cannot be stopped.
    running_ = loop_.startJob(
        {QStringLiteral("A transfer is running"), [this] { stop(); }, QStringLiteral("(Stop ends the transfer)"), this},
        State::kFlashOpen);
    return running_;
}

QString FlashLoader::bareName() const { return QFileInfo(fileName_).fileName(); }

void FlashLoader::setResult(const FileResult& result)
{
    current_ = result;
    // slot_ is a byte and may exceed kSlots; such a slot is still shown but not stored in
    // results_.
    if (slot_ < kSlots)
        results_[slot_] = result;
    host_.showSlotResult(slot_, result);
}

FlashLoader::StepResult FlashLoader::open()
{
    if (core_.lineLost())
        return StepResult::Acted;
    // Pending input is discarded and the mark set before the open frame, so the acknowledgement is
    // counted from here.
    core_.reply().beginRequest();
    // A missing file is looked for again on the loop's timer, not on every pass.
    const QFileInfo info(fileName_);
    // While the file is missing the row reads WaitingForFile; stop() turns that into Stopped.
    if (!core_.fileThere(fileName_, info.fileName(), info.absolutePath(), [this] {
            FileResult r = current_;
            r.outcome = FileResult::Outcome::WaitingForFile;
            setResult(r);
        }))
        return StepResult::WaitForTimer;
    // A large image is read on a thread of its own; the step looks again until it is in.
    std::optional<WholeFile> read = core_.readFile(fileName_);
    // An empty result means the read has not finished, not that it failed.
    if (!read)
        return StepResult::WaitForTimer;
    const WholeFile& file = *read;
    if (file.outcome != WholeFile::Outcome::Read) {
        // Unreadable, or too large for the progress bar: the file error, the line stays up.
        FileResult r = current_;
        r.outcome =
            file.outcome == WholeFile::Outcome::TooLarge ? FileResult::Outcome::TooLarge : FileResult::Outcome::CannotRead;
        r.reason = file.reason;
        setResult(r);
        loop_.advance(State::kFlashError);
        return StepResult::Acted;
    }
    // The core takes the bytes and returns their count, which becomes the row's size.
    const int64_t size = core_.load(std::move(read->bytes));

    // The open frame: its marker, a constant byte and the slot number.
    const uint8_t openFrame[] = {kOpenMarker, kOpenConstant, slot_};
    loop_.sendFrame(openFrame);
    loop_.advance(State::kFlashOpenAck);
    host_.showTransferMessage(
        {StatusMessage::Kind::Progress, QStringLiteral("Loading file ") + bareName() + QStringLiteral(" to External Flash...")});
    FileResult r = current_;
    r.size = size;
    r.outcome = FileResult::Outcome::Sending;
    setResult(r);
    return StepResult::Acted;
}

// The image's speed counts from the open's acknowledgement.
FlashLoader::StepResult FlashLoader::openAck()
{
    return core_.awaitMarker(kOpenMarker, [this] {
        loop_.advance(State::kFlashBlock);
        core_.startClock();
    });
}

FlashLoader::StepResult FlashLoader::block()
{
    // The first block goes out here; the loop goes on waiting in the block-acknowledgement state.
    core_.startBlocks();
    core_.showAwaitedReply(0);  // nothing of its acknowledgement had come when it went
    loop_.advance(State::kFlashBlockAck);
    return StepResult::Acted;
}

FlashLoader::StepResult FlashLoader::blockAck() { return core_.blocksStep(); }

void FlashLoader::blocksEnded(const HotBlockPath::Progress& p, double seconds)
{
    FileResult r = current_;
    // end is set once the last acknowledgement came. A wrong sum records how many blocks went
    // before the refused one; otherwise the bytes sent are the read position at the end.
    if (*p.end == BlockTransfer::Ack::WrongSum) {
        r.outcome = FileResult::Outcome::SumError;
        r.block = p.blocksSent;
        loop_.advance(State::kFlashError);
    } else {
        r.bytesSent = static_cast<int64_t>(p.endPosition);
        r.seconds = seconds;
        loop_.advance(State::kFlashDone);
    }
    setResult(r);
}

FlashLoader::StepResult FlashLoader::done()
{
    host_.showTransferMessage({StatusMessage::Kind::Result, QStringLiteral("File ") + bareName() + QStringLiteral(" written")});
    finish(FileResult::Outcome::Written);
    loop_.advance(State::kIdle);
    return StepResult::Acted;
}

FlashLoader::StepResult FlashLoader::error()
{
    host_.showTransferMessage({StatusMessage::Kind::Warning, QStringLiteral("File ") + bareName() + QStringLiteral(" error")});
    // The outcome set before the error step (TooLarge, CannotRead, SumError) is kept.
    finish(current_.outcome);
    loop_.advance(State::kIdle);
    return StepResult::Acted;
}

void FlashLoader::finish(FileResult::Outcome outcome)
{
    // The hot path is settled before current_ is copied, and the core is released only after the
    // result is stored.
    core_.settleHotPath();
    FileResult r = current_;
    r.outcome = outcome;
    setResult(r);
    core_.release();
    running_ = false;
    loop_.endJob();
}

void FlashLoader::stop()
{
    if (!running_)
        return;
    core_.settleHotPath();
    // Taken before finish() so the message counts the file as written only if it was. A file still
    // Sending becomes Stopped, and so does one WaitingForFile; Written or a failure such as
    // SumError is kept.
    const bool written = current_.outcome == FileResult::Outcome::Written;
    if (!written && !current_.failed())
        finish(FileResult::Outcome::Stopped);
    else if (current_.outcome == FileResult::Outcome::WaitingForFile)
        finish(FileResult::Outcome::Stopped);
    else
        finish(current_.outcome);
    loop_.advance(State::kIdle);
    host_.showTransferMessage(
        {StatusMessage::Kind::Result, QStringLiteral("Transfer stopped: %1 of 1 files written").arg(written ? 1 : 0)});
}
