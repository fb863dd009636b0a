#include "transfer/hot_block_path.h"

#include "serial/hop_trace.h"

#include <functional>
#include <utility>

HotBlockPath::HotBlockPath(ProtocolLoop& loop, BlockTransfer& core) : loop_(loop), core_(core) {}

std::span<const uint8_t> HotBlockPath::nextBlock()
{
    const std::span<const uint8_t> frame = core_.nextFrame();
    progress_.sent = core_.position();
    progress_.blocksSent = core_.blocksSent();
    progress_.received = 0;
    markerSeen_ = false;
    return frame;
}

std::span<const uint8_t> HotBlockPath::takeFile(BatchFile file, uint32_t now)
{
    core_.load(std::move(file.bytes));
    openFrame_ = std::move(file.openFrame);
    progress_.row = file.row;
    progress_.phase = Phase::Open;
    progress_.openTick = now;
    progress_.sent = 0;
    progress_.blocksSent = 0;
    progress_.acknowledged = 0;
    progress_.ackTick = now;
    progress_.received = 0;
    progress_.queued = queue_.size();
    markerSeen_ = false;
    return openFrame_;
}

void HotBlockPath::arm(bool batch, const std::function<std::span<const uint8_t>()>& firstFrame)
{
    // Pending input goes before the first frame, as before every request; the handler then takes
    // every byte that arrives until the end, so nothing else is queued meanwhile. The first frame
    // is built under the lock and sent after it: a send may report an error to a handler that
    // closes the port, which waits for the reading thread, which may be waiting for this lock.
    // Its acknowledgement cannot come before it has gone.
    loop_.beginRequest(kAckLength);
    std::vector<uint8_t> first;
    loop_.armArrival(
        [&] {
            progress_ = Progress{};
            progress_.inFlight = true;
            batch_ = batch;
            const std::span<const uint8_t> frame = firstFrame();
            first.assign(frame.begin(), frame.end());
        },
        [this](std::span<const uint8_t> arrived) { return onArrival(arrived); });
    loop_.sendFrame(first);
}

void HotBlockPath::start()
{
    arm(false, [this] { return nextBlock(); });
}

void HotBlockPath::startBatch(const BatchFrames& frames, BatchFile file, std::deque<BatchFile>& next)
{
    arm(true, [&] {
        frames_ = frames;
        queue_.swap(next);
        next.clear();
        ended_.clear();
        return takeFile(std::move(file), loop_.tick());
    });
}

bool HotBlockPath::queueFiles(std::deque<BatchFile>& files)
{
    return loop_.withArrivalsHeld([&] {
        if (!batch_ || !progress_.inFlight)
            return false;
        for (BatchFile& file : files)
            queue_.push_back(std::move(file));
        files.clear();
        progress_.queued = queue_.size();
        return true;
    });
}

HotBlockPath::BatchLook HotBlockPath::look()
{
    return loop_.withArrivalsHeld([this] {
        BatchLook l;
        l.ended.swap(ended_);
        l.progress = progress_;
        return l;
    });
}

void HotBlockPath::stop()
{
    loop_.disarmArrival();
    loop_.withArrivalsHeld([this] {
        progress_.inFlight = false;
        queue_.clear();  // the files not begun are the window's again
        progress_.queued = 0;
    });
}

HotBlockPath::Progress HotBlockPath::progress() const
{
    return loop_.withArrivalsHeld([this] { return progress_; });
}

// A block acknowledged that asks for more: the next block leaves at once, before the window is
// told about this one; what else came with the acknowledgement is dropped, as the input before
// every block is.
ProtocolLoop::ArrivalAnswer HotBlockPath::nextBlockAfterAck(size_t taken, uint32_t now)
{
    progress_.acknowledged = core_.position();
    progress_.ackTick = now;
    ++progress_.acks;
    hoptrace::Mark(hoptrace::Hop::Sending);
    return {taken, nextBlock(), kAckLength, false};
}

uint8_t HotBlockPath::awaitedMarker() const
{
    if (batch_ && progress_.phase == Phase::Open)
        return frames_.openMarker;
    if (batch_ && progress_.phase == Phase::Close)
        return frames_.closeFrame[0];
    return core_.marker();
}

ProtocolLoop::ArrivalAnswer HotBlockPath::onArrival(std::span<const uint8_t> arrived)
{
    if (!progress_.inFlight)
        return {0, {}, 0, true};  // the bytes stay queued for the steps
    for (size_t i = 0; i < arrived.size(); ++i) {
        const uint8_t b = arrived[i];
        ++progress_.received;
        if (!markerSeen_) {
            markerSeen_ = b == awaitedMarker();  // a stray byte is dropped
            continue;
        }
        markerSeen_ = false;
        const uint32_t now = loop_.tick();
        if (batch_)
            return onBatchAck(arrived.size(), i + 1, b, now);
        const BlockTransfer::Ack ack = core_.check(core_.marker(), b);
        if (ack == BlockTransfer::Ack::More)
            return nextBlockAfterAck(arrived.size(), now);
        progress_.end = ack;
        progress_.endPosition = core_.position();
        progress_.endTick = now;
        progress_.inFlight = false;
        return {i + 1, {}, 0, true};  // what follows the last acknowledgement stays queued
    }
    return {arrived.size(), {}, 0, false};
}

// An acknowledgement of the batch's file in hand: the open frame's leads to the first block, a
// block's to the next block or to the close frame, the close frame's (or a wrong sum) ends the
// file and leads to the next queued file's open frame. What came after it is dropped, as the
// input before every request is, unless the batch stops here: then it stays queued for the steps.
ProtocolLoop::ArrivalAnswer HotBlockPath::onBatchAck(size_t taken, size_t upToAck, uint8_t ack, uint32_t now)
{
    if (progress_.phase == Phase::Open) {
        progress_.phase = Phase::Blocks;
        hoptrace::Mark(hoptrace::Hop::Sending);
        return {taken, nextBlock(), kAckLength, false};
    }
    if (progress_.phase == Phase::Blocks) {
        const BlockTransfer::Ack checked = core_.check(core_.marker(), ack);
        if (checked == BlockTransfer::Ack::More)
            return nextBlockAfterAck(taken, now);
        if (checked == BlockTransfer::Ack::Done) {
            progress_.acknowledged = core_.position();
            progress_.ackTick = now;
            progress_.phase = Phase::Close;
            progress_.received = 0;
            return {taken, frames_.closeFrame, kAckLength, false};
        }
    }
    // The file ends: closed, or its block refused with a wrong sum.
    const bool closed = progress_.phase == Phase::Close;
    ended_.push_back({progress_.row, closed ? BlockTransfer::Ack::Done : BlockTransfer::Ack::WrongSum, progress_.blocksSent,
                      core_.position(), progress_.openTick, now});
    progress_.endPosition = core_.position();
    progress_.endTick = now;
    if (queue_.empty()) {
        progress_.inFlight = false;
        progress_.row = -1;
        return {upToAck, {}, 0, true, true};
    }
    BatchFile next = std::move(queue_.front());
    queue_.pop_front();
    const std::span<const uint8_t> open = takeFile(std::move(next), now);
    // The window's thread hears at once when the queue has run down to its low mark (once: it
    // refills the queue at that look), not at every file after it.
    return {taken, open, kAckLength, false, queue_.size() == kQueueLow};
}
