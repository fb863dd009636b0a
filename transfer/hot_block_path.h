#pragma once
#include "protocol/protocol_loop.h"
#include "protocol/wire_frames.h"
#include "transfer/block_transfer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The hot path of a block transfer. Both transfers are stop-and-wait: every moment between a
// block acknowledgement's arrival and the next block's first byte is lost line time. Once
// started, each acknowledgement is checked on the thread that read it and, when more of the
// file remains, the next block leaves from there at once. The window's thread learns how far
// the file got from progress() and handles the end (the last block's acknowledgement, a wrong
// sum) itself, as it handles every other step.
//
// A batch of files (the SD upload) goes further: there the reading thread also answers the open
// frame's acknowledgement with the first block, the last block's with the close frame, and the
// close frame's (or a wrong sum) with the open frame of the next file the window's thread has
// queued, so that a batch of small files does not wait for the window's thread three times a
// file. The window's thread queues files ahead (queueFiles) and takes the files that ended
// (look); when the queue runs dry the batch stops on the reading thread and the window's thread
// goes on from there.
//
// Ownership: between start() and the end (or stop()), the block core belongs to the handler on the
// reading thread; the window's thread only reads the progress, while no handler runs (the loop's
// rule for its arrival handler). After stop() returns no further frame leaves.
class HotBlockPath {
public:
    // Where the file in hand stands: its open frame's acknowledgement awaited, its blocks going, or
    // its close frame's acknowledgement awaited.
    enum class Phase { Open, Blocks, Close };

    struct Progress {
        bool inFlight = false;                  // acknowledgements are still checked on the reading thread
        std::optional<BlockTransfer::Ack> end;  // Done or WrongSum once the last one came (one file)
        size_t sent = 0;                        // the read position after the last block sent
        int blocksSent = 0;
        // The last acknowledgement that said "more" (acks counts them, over a whole batch) ...
        uint64_t acks = 0;
        size_t acknowledged = 0;
        uint32_t ackTick = 0;
        // ... and the one that ended the file: the read position and time then.
        size_t endPosition = 0;
        uint32_t endTick = 0;
        uint32_t received = 0;  // bytes of the awaited acknowledgement
        // A batch: the file in hand (its row, where it stands, when its open frame left) and
        // how many queued files wait behind it.
        int row = -1;
        Phase phase = Phase::Blocks;
        uint32_t openTick = 0;
        size_t queued = 0;
    };

    // The frames of a batch besides the blocks: the open frame's marker, which its acknowledgement
    // repeats, and the close frame, whose first byte its acknowledgement repeats.
    struct BatchFrames {
        uint8_t openMarker = 0;
        std::array<uint8_t, 2> closeFrame{};
    };
    // One file of a batch: its row in the account, its open frame and its bytes.
    struct BatchFile {
        int row = 0;
        std::vector<uint8_t> openFrame;
        std::vector<uint8_t> bytes;
    };
    // A file of a batch that ended on the reading thread: closed (Done) or refused by a wrong sum.
    struct FileEnd {
        int row = 0;
        BlockTransfer::Ack end = BlockTransfer::Ack::Done;
        int blocksSent = 0;
        size_t endPosition = 0;
        uint32_t openTick = 0;
        uint32_t endTick = 0;
    };
    // What the window's thread takes at a look at a batch: the files that ended since the last
    // look, oldest first, and the progress after them.
    struct BatchLook {
        std::vector<FileEnd> ended;
        Progress progress;
    };

    HotBlockPath(ProtocolLoop& loop, BlockTransfer& core);
    ~HotBlockPath() { stop(); }
    HotBlockPath(const HotBlockPath&) = delete;
    HotBlockPath& operator=(const HotBlockPath&) = delete;

    // On the window's thread: sends the file's first block and hands its acknowledgement over.
    void start();
    // On the window's thread: sends the open frame of a batch's file and hands the rest of the
    // file, and the files of `next` (taken), over.
    void startBatch(const BatchFrames& frames, BatchFile first, std::deque<BatchFile>& next);
    // On the window's thread: files for the batch to take after those queued, all at one taking
    // of the lock (`files` is emptied). False (none is taken) once the batch has stopped on the
    // reading thread.
    bool queueFiles(std::deque<BatchFile>& files);
    BatchLook look();
    // On the window's thread: once it returns, no further frame leaves from the reading thread.
    void stop();
    Progress progress() const;

private:
    // On the reading thread: the acknowledgement's bytes in, the next frame out.
    ProtocolLoop::ArrivalAnswer onArrival(std::span<const uint8_t> arrived);
    // taken: the chunk's length; upToAck: its bytes up to the acknowledgement's last.
    ProtocolLoop::ArrivalAnswer onBatchAck(size_t taken, size_t upToAck, uint8_t ack, uint32_t now);
    ProtocolLoop::ArrivalAnswer nextBlockAfterAck(size_t taken, uint32_t now);
    uint8_t awaitedMarker() const;
    // Installs the handler for one file (batch false) or a batch and sends the first frame, which
    // firstFrame builds under the lock.
    void arm(bool batch, const std::function<std::span<const uint8_t>()>& firstFrame);
    // Builds the next block frame and notes it in the progress; the frame lives in the core.
    std::span<const uint8_t> nextBlock();
    // The batch's next file goes in hand; its open frame, to be sent.
    std::span<const uint8_t> takeFile(BatchFile file, uint32_t now);

    static constexpr uint32_t kAckLength = wire::kAckLength;  // a marker and the byte after it
    // The window's thread is woken at once when this many queued files are left (of the 64 the SD
    // upload keeps ahead), so it reads a few files at a time: a long read there, beside the
    // reading thread on a machine with few cores, would hold up the acknowledgements.
    static constexpr size_t kQueueLow = 56;
    ProtocolLoop& loop_;
    BlockTransfer& core_;
    // Kept by the handler: read and changed elsewhere only while no handler runs.
    Progress progress_;
    bool markerSeen_ = false;  // the marker has come, the byte after it not yet
    bool batch_ = false;
    BatchFrames frames_;
    std::vector<uint8_t> openFrame_;  // the open frame in flight
    std::deque<BatchFile> queue_;
    std::vector<FileEnd> ended_;
};
