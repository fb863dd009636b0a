#pragma once
#include "protocol/protocol_loop.h"
#include "transfer/display_facts.h"
#include "transfer/file_transfer_core.h"
#include "transfer/transfer_results.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class TransferHost;

// The SD card upload: every file of one PC folder goes to one SD folder, file after file, in
// blocks of at most 250 bytes that the display acknowledges with their 8-bit sum. "Load Packet"
// only records the folders and sets the batch's first state; the loop's passes do the rest.
// Every file of the batch gets a result (results()), and the batch ends with a true account:
// the success text only when every file went, otherwise the count of those that did not.
// While a batch runs it is the loop's job: stop() ends it where it stands.
//
// Wire frames: open AA L path (the device path in the ANSI code page), block AB n data, close
// AC 00. Replies: AA x, AB sum, AC x.
class SdUpload {
public:
    static constexpr int kMaxBlock = display::kSdMaxBlock;

    SdUpload(ProtocolLoop& loop, TransferHost& host);

    // The device path as the open frame tells it: in the code page, at most 255 bytes; nothing
    // when the display cannot be told it.
    static std::optional<std::string> devicePathBytes(const QString& devicePath, int codePage);
    // Whether a listed file can go to the SD folder at all: its name decodes, and its device path
    // can be told. A file that cannot ends in the file error, with nothing sent for it.
    static bool nameWritable(const QString& sdFolder, const QString& name, int codePage);

    // "Load Packet": the SD folder as typed (used unchanged), the PC folder the tree shows now.
    // The batch's files are opened in that PC folder, whatever the tree shows later.
    // False when the loop refused it (another job runs; it said so) or no loop runs.
    bool loadPacket(const QString& sdFolder, const QString& pcFolder);
    // "Send failed again": the files of the last batch that did not go, to the same folders.
    // False (nothing starts) when every file went, or when the loop refused it.
    bool sendFailedAgain();
    // Stop: nothing more is sent; the current file is marked where it stood.
    void stop();
    bool running() const { return running_; }

    // The last batch's account, one row per file.
    TransferResults& results() { return results_; }
    const TransferResults& results() const { return results_; }

    // Batch state, for the tests and the window.
    const QString& sdFolder() const { return sdFolder_; }
    const QString& pcFolder() const { return pcFolder_; }
    const QString& devicePath() const { return devicePath_; }
    int32_t fileIndex() const { return fileIndex_; }

public:
    // Where the file in hand stands on the wire, for the tests: nothing in hand, its open frame's
    // acknowledgement awaited, its blocks going, its close frame's acknowledgement awaited.
    enum class Awaiting { Nothing, Open, Blocks, Close };
    Awaiting awaiting() const;
    int rowInHand() const { return core_.hotProgress().row; }  // -1: none

private:
    using StepResult = ProtocolLoop::StepResult;
    bool begin();
    StepResult batchStart();
    StepResult nextFile();
    StepResult open();
    StepResult filesGoing();
    StepResult fileError();
    StepResult afterFile();
    // The file of the current row, read by its step (waiting for it, or its error, as they come);
    // nothing when it cannot go now, with `waiting` set when the step looks again on the timer.
    std::optional<HotBlockPath::BatchFile> readNow(const QString& name, bool& waiting);
    // Files of the batch the reading thread has not reached yet are read ahead into ready_, so
    // that small files follow each other without the window's thread. A file that needs the
    // steps (not there yet, not readable, large, a name that cannot be told) is not read ahead:
    // the batch stops on the reading thread before it and the steps take it.
    void readAhead(size_t queued);  // queued: the files the reading thread holds already
    // The file of `row` as the batch takes it; nothing when it needs the steps.
    std::optional<HotBlockPath::BatchFile> readAheadFile(int row);
    // Takes in what the reading thread did since the last look: rows of the files that ended,
    // the file in hand shown. True while the batch goes on there.
    // force: show the file in hand now, whenever it was last shown.
    bool catchUp(const HotBlockPath::BatchLook& look, bool force = false);
    // The file of `row` is in hand: the speed clock, its row.
    void beginRow(int row, uint32_t openTick);
    // Panel 1 and the bar show the file in hand.
    void showRow();
    void showBarRange();  // the bar counts the file in hand's bytes
    void rowEnded(const HotBlockPath::FileEnd& end);
    void showLoading(int row);  // "Loading file <name> to SD..."
    QString devicePathOf(int row) const;
    // The current file's row, changed by `change` and shown.
    template <class Change>
    void updateRow(Change change);
    void fail(FileResult::Outcome outcome, const QString& reason = {});
    void endBatch(FileResult::Outcome current);

    ProtocolLoop& loop_;
    TransferHost& host_;
    FileTransferCore core_;
    TransferResults results_;

    QString sdFolder_ = QStringLiteral("/");
    QString pcFolder_;
    std::optional<QStringList> again_;  // the names "Send failed again" sends
    QStringList fileNames_;
    int32_t fileIndex_ = 0;
    std::vector<int64_t> sizes_;                 // of the files read, by row
    std::deque<HotBlockPath::BatchFile> ready_;  // read ahead, not yet handed to the reading thread
    int32_t nextAhead_ = 0;                      // the next row to read ahead
    bool aheadStopped_ = false;                  // a file needs the steps: nothing more is queued before it
    int32_t loadingShown_ = -1;                  // the row last told as loading
    int32_t barRow_ = -1;                        // the row whose size the bar counts
    uint32_t shownTick_ = 0;                     // when the file in hand was last shown
    int32_t returnState_ = 0;
    QString devicePath_;
    bool running_ = false;
    bool batchBegun_ = false;  // the batch has taken its file list
};
