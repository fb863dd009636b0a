/*
 * Provides the steps that the SD upload and the flash loader share. Each step first checks the
 * line through lineLost, then waits for the file, reads it (large files in the background), loads
 * its bytes into the block core and follows the hot path's progress. Its state is progress_, the
 * host's last picture of the file, and the shownSent_/shownAcks_ counters, which keep repeated
 * looks from telling the host the same thing twice. Ack and end callbacks go to the transfer's
 * Ends. startClock or startClockAt must run before blocks go, or the speed is measured from a
 * stale tick.
 */
#include "transfer/file_transfer_core.h"

#include "transfer/speed_figure.h"
#include "transfer/transfer_host.h"

#include <QDir>

FileTransferCore::FileTransferCore(ProtocolLoop& loop, TransferHost& host, BlockTransfer::Format format, int32_t blockAckState,
                                   Ends ends)
    : loop_(loop), host_(host), ends_(std::move(ends)), blockAckState_(blockAckState), reply_(loop), core_(format),
      hot_(loop, core_)
{}

bool FileTransferCore::lineLost()
{
    // When the line is down, ends_.lineLost runs on every call. The true result lets the caller's
    // step return Acted instead of waiting.
    if (loop_.lineUp())
        return false;
    // The loop has said that the line is gone; the job ends with the file where it stood.
    ends_.lineLost();
    return true;
}

bool FileTransferCore::fileThere(const QString& path, const QString& name, const QString& folder,
                                 const std::function<void()>& markWaiting)
{
    if (fileExists(path))
        return true;
    // The message and markWaiting run once per file; later misses only return false until newFile
    // clears the flag.
    if (!waitShown_) {
        waitShown_ = true;
        host_.showTransferMessage({StatusMessage::Kind::Warning,
                                   QStringLiteral("Waiting for %1 to appear in %2").arg(name, QDir::toNativeSeparators(folder))});
        markWaiting();
    }
    return false;
}

std::optional<WholeFile> FileTransferCore::readFile(const QString& path)
{
    WholeFile file;
    // While a background read is under way, its result is taken once ready, whatever path this
    // call names.
    if (reader_.busy()) {
        if (!reader_.ready())
            return std::nullopt;
        file = reader_.take();
    } else if (reportedFileSize(path) > BackgroundFileRead::kReadInPlace) {
        reader_.start(path);
        return std::nullopt;
    } else {
        file = readWholeFile(path);
    }
    // TooLarge and Unreadable are returned for the caller to report; only Missing turns into a
    // retry.
    if (file.outcome == WholeFile::Outcome::Missing)
        return std::nullopt;  // gone between the look and the read
    return file;
}

int64_t FileTransferCore::load(std::vector<uint8_t> bytes)
{
    const int64_t size = static_cast<int64_t>(bytes.size());
    core_.load(std::move(bytes));
    showFileSize(size);
    return size;
}

void FileTransferCore::showFileSize(int64_t size)
{
    progress_.total = size;
    progress_.acknowledged = 0;
    progress_.bytesPerSecond.reset();  // the last file's speed stands until this one's first acknowledgement
    host_.showTransferProgress(progress_);
}

void FileTransferCore::showAwaitedReply(uint32_t received)
{
    // The host hears only of a change in the awaited count.
    if (progress_.awaitedReply == received)
        return;
    progress_.awaitedReply = received;
    host_.showTransferProgress(progress_);
}

FileTransferCore::StepResult FileTransferCore::awaitMarker(uint8_t marker, const std::function<void()>& onMarker)
{
    if (lineLost())
        return StepResult::Acted;
    if (!reply_.pairReady())
        return StepResult::WaitForInput;
    if (reply_.take() == marker)
        onMarker();
    return StepResult::Acted;
}

void FileTransferCore::showProgress(const HotBlockPath::Progress& p)
{
    const bool sentChanged = p.sent != shownSent_;
    if (sentChanged) {
        shownSent_ = p.sent;
        progress_.sent = static_cast<int64_t>(p.sent);
    }
    // With no new acknowledgement, the host is told only if the sent count moved. A new
    // acknowledgement goes through showEnd, which tells the host itself, so each call makes at
    // most one update.
    if (p.acks == shownAcks_) {
        if (sentChanged)
            host_.showTransferProgress(progress_);
        return;
    }
    shownAcks_ = p.acks;
    ends_.acknowledged(static_cast<int64_t>(p.acknowledged), secondsAt(p.ackTick));
    showEnd(p.acknowledged, p.ackTick);
}

void FileTransferCore::startBlocks()
{
    // Zeroing the counters lets the new file's counts be compared against zero, not against the
    // last file's.
    shownAcks_ = 0;
    shownSent_ = 0;
    hot_.start();
    showProgress(hot_.progress());
}

// The acknowledgements that ask for more are checked, and answered with the next block, on the
// thread that reads them (HotBlockPath); this step shows how far the file got and hands the
// acknowledgement that ends it to the transfer.
FileTransferCore::StepResult FileTransferCore::blocksStep()
{
    if (lineLost())
        return StepResult::Acted;
    const HotBlockPath::Progress p = hot_.progress();
    showProgress(p);
    if (!p.end) {
        if (ends_.waiting)
            ends_.waiting(p);
        return StepResult::WaitForInput;
    }
    ends_.blocksEnded(p, secondsAt(p.endTick));
    showEnd(p.endPosition, p.endTick);
    return StepResult::Acted;
}

void FileTransferCore::showEnd(size_t position, uint32_t tick)
{
    progress_.acknowledged = static_cast<int64_t>(position);
    // The unsigned tick difference survives a wrap. For example, 1024 bytes at tick 1 from start
    // 0xFFFFFFFF is 3 ms, giving 341333 bytes per second.
    progress_.bytesPerSecond = speedFigure(static_cast<int64_t>(position), tick, startTick_);
    host_.showTransferProgress(progress_);
}

void FileTransferCore::startBatch(const HotBlockPath::BatchFrames& frames, HotBlockPath::BatchFile first,
                                  std::deque<HotBlockPath::BatchFile>& next)
{
    shownAcks_ = 0;
    shownSent_ = 0;
    hot_.startBatch(frames, std::move(first), next);
}

void FileTransferCore::settleHotPath()
{
    hot_.stop();
    // Only while the blocks step is current is the hot path's last progress taken in after it
    // stops.
    if (loop_.state() == blockAckState_)
        showProgress(hot_.progress());
}

void FileTransferCore::release()
{
    hot_.stop();  // the blocks are the hot path's until it has ended
    // A large read still in progress is dropped, so a finished transfer never takes its result.
    reader_.cancel();
    core_.release();
}
