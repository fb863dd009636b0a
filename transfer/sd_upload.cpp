#include "transfer/sd_upload.h"

#include "protocol/protocol_states.h"
#include "protocol/wire_frames.h"
#include "transfer/ansi_code_page.h"
#include "transfer/folder_files.h"
#include "transfer/transfer_host.h"
#include "transfer/whole_file.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr uint8_t kOpenMarker = wire::kSdOpenMarker;
constexpr uint8_t kBlockMarker = wire::kSdBlockMarker;
const HotBlockPath::BatchFrames kBatchFrames{kOpenMarker, wire::kSdClose};
// Files queued ahead for the reading thread: at most this many, each at most this large (a
// larger file gains nothing from the queue and is read by its own step).
constexpr size_t kAheadFiles = 64;
constexpr int64_t kAheadLargest = 64 * 1024;
// While files go on the reading thread, the panels and the bar show them this often.
constexpr uint32_t kShowEveryMs = 40;

std::vector<uint8_t> openFrameOf(const std::string& devicePath)
{
    std::vector<uint8_t> frame;
    frame.reserve(2 + devicePath.size());
    frame.push_back(kOpenMarker);
    frame.push_back(static_cast<uint8_t>(devicePath.size()));
    frame.insert(frame.end(), devicePath.begin(), devicePath.end());
    return frame;
}

int32_t stateOf(HotBlockPath::Phase phase)
{
    switch (phase) {
    case HotBlockPath::Phase::Open:
        return State::kSdOpenAck;
    case HotBlockPath::Phase::Blocks:
        return State::kSdBlockAck;
    case HotBlockPath::Phase::Close:
        return State::kSdCloseAck;
    }
    return State::kSdBlockAck;
}

QString jobText() { return QStringLiteral("A transfer is running"); }
QString stallHint() { return QStringLiteral("(Stop ends the transfer)"); }
}  // namespace

SdUpload::SdUpload(ProtocolLoop& loop, TransferHost& host)
    : loop_(loop), host_(host), core_(loop, host, {kBlockMarker, true, 0, kMaxBlock, false}, State::kSdBlockAck,
                                      {[this] { endBatch(FileResult::Outcome::LineLost); },
                                       [this](int64_t bytes, double seconds) {
                                           updateRow([&](FileResult& r) {
                                               r.bytesSent = bytes;
                                               r.seconds = seconds;
                                           });
                                       },
                                       {},
                                       {}})
{
    returnState_ = State::kSdAfterFile;
    loop_.registerStep(State::kSdBatchStart, [this] { return batchStart(); });
    loop_.registerStep(State::kSdNextFile, [this] { return nextFile(); });
    loop_.registerStep(State::kSdOpen, [this] { return open(); });
    // While files go on the reading thread the state follows the file in hand.
    for (const int32_t s : {State::kSdOpenAck, State::kSdBlockAck, State::kSdCloseAck})
        loop_.registerStep(s, [this] { return filesGoing(); });
    loop_.registerStep(State::kSdFileError, [this] { return fileError(); });
    loop_.registerStep(State::kSdAfterFile, [this] { return afterFile(); });
}

std::optional<std::string> SdUpload::devicePathBytes(const QString& devicePath, int codePage)
{
    std::optional<std::string> encoded = encodeInCodePage(devicePath, codePage);
    if (!encoded || encoded->size() > display::kSdMaxPathBytes)
        return std::nullopt;
    return encoded;
}

bool SdUpload::nameWritable(const QString& sdFolder, const QString& name, int codePage)
{
    return !nameHasUndecodableBytes(name) && devicePathBytes(sdFolder + name, codePage);
}

bool SdUpload::begin()
{
    batchBegun_ = false;
    running_ = loop_.startJob({jobText(), [this] { stop(); }, stallHint(), this}, State::kSdBatchStart);
    return running_;
}

bool SdUpload::loadPacket(const QString& sdFolder, const QString& pcFolder)
{
    if (!loop_.mayStart())
        return loop_.request(State::kSdBatchStart);  // refused, and said so
    sdFolder_ = sdFolder;
    pcFolder_ = pcFolder;
    again_.reset();
    core_.startClock();
    return begin();
}

bool SdUpload::sendFailedAgain()
{
    const QStringList failed = results_.failedNames();
    if (failed.isEmpty() || !loop_.mayStart())
        return !failed.isEmpty() && loop_.request(State::kSdBatchStart);
    again_ = failed;
    core_.startClock();
    return begin();
}

template <class Change>
void SdUpload::updateRow(Change change)
{
    if (fileIndex_ < 0 || fileIndex_ >= results_.count())
        return;
    FileResult r = results_.at(fileIndex_);
    change(r);
    results_.update(fileIndex_, r);
}

SdUpload::StepResult SdUpload::batchStart()
{
    const QStringList names = again_ ? *again_ : host_.sdFileNames();
    again_.reset();
    if (names.isEmpty()) {
        running_ = false;
        loop_.advance(State::kIdle);
        loop_.endJob();
        return StepResult::Acted;
    }
    fileNames_ = names;
    results_.reset(names);
    sizes_.assign(static_cast<size_t>(names.size()), 0);
    ready_.clear();
    barRow_ = -1;
    loadingShown_ = -1;
    fileIndex_ = 0;
    returnState_ = State::kSdAfterFile;
    running_ = true;
    batchBegun_ = true;
    host_.showFailedFiles({});
    loop_.advance(State::kSdNextFile);
    return StepResult::Acted;
}

SdUpload::StepResult SdUpload::nextFile()
{
    core_.newFile();
    loop_.advance(State::kSdOpen);
    return StepResult::Acted;
}

SdUpload::StepResult SdUpload::open()
{
    if (core_.lineLost())
        return StepResult::Acted;
    core_.reply().beginRequest();
    const QString name = QFileInfo(fileNames_.value(fileIndex_)).fileName();
    devicePath_ = sdFolder_ + name;
    std::optional<HotBlockPath::BatchFile> first;
    if (!ready_.empty() && ready_.front().row == fileIndex_) {
        // Read ahead already, and found sendable then.
        first = std::move(ready_.front());
        ready_.pop_front();
    } else {
        ready_.clear();
        nextAhead_ = fileIndex_ + 1;
        aheadStopped_ = false;
        bool waiting = false;
        first = readNow(name, waiting);
        if (!first)
            return waiting ? StepResult::WaitForTimer : StepResult::Acted;
    }
    // The files behind it are read before the open frame goes, so that the reading thread has
    // them from the start; then the rest of this file and of those is answered there.
    readAhead(0);
    core_.startBatch(kBatchFrames, std::move(*first), ready_);
    loop_.advance(State::kSdOpenAck);
    const HotBlockPath::Progress p = core_.hotProgress();
    beginRow(fileIndex_, p.openTick);
    showRow();
    return StepResult::Acted;
}

std::optional<HotBlockPath::BatchFile> SdUpload::readNow(const QString& name, bool& waiting)
{
    const QString path = QDir(pcFolder_).filePath(name);
    // A name listed with bytes the locale cannot decode cannot be opened by its text, nor told
    // to the display: the file error, reported, instead of a wait for a file that never appears.
    if (nameHasUndecodableBytes(name)) {
        fail(FileResult::Outcome::NameNotWritable);
        return std::nullopt;
    }
    // A missing file is looked for again on the loop's timer, not on every pass.
    if (!core_.fileThere(path, name, pcFolder_,
                         [this] { updateRow([](FileResult& r) { r.outcome = FileResult::Outcome::WaitingForFile; }); })) {
        waiting = true;
        return std::nullopt;
    }
    // A name the display cannot be told (not in the code page, or longer than the open frame's
    // one-byte length) ends with the file error: nothing is sent for it.
    const std::optional<std::string> encoded = devicePathBytes(devicePath_, host_.ansiCodePage());
    if (!encoded) {
        fail(FileResult::Outcome::NameNotWritable);
        return std::nullopt;
    }
    // A large file is read on a thread of its own; the step looks again until it is in.
    std::optional<WholeFile> read = core_.readFile(path);
    if (!read) {
        waiting = true;
        return std::nullopt;
    }
    WholeFile& file = *read;
    if (file.outcome == WholeFile::Outcome::TooLarge) {
        fail(FileResult::Outcome::TooLarge);
        return std::nullopt;
    }
    if (file.outcome != WholeFile::Outcome::Read) {
        fail(FileResult::Outcome::CannotRead, file.reason);
        return std::nullopt;
    }
    sizes_[static_cast<size_t>(fileIndex_)] = static_cast<int64_t>(file.bytes.size());
    return HotBlockPath::BatchFile{fileIndex_, openFrameOf(*encoded), std::move(file.bytes)};
}

QString SdUpload::devicePathOf(int row) const { return sdFolder_ + QFileInfo(fileNames_.value(row)).fileName(); }

std::optional<HotBlockPath::BatchFile> SdUpload::readAheadFile(int row)
{
    const QString name = QFileInfo(fileNames_.value(row)).fileName();
    if (nameHasUndecodableBytes(name))
        return std::nullopt;
    const std::optional<std::string> encoded = devicePathBytes(sdFolder_ + name, host_.ansiCodePage());
    if (!encoded)
        return std::nullopt;
    WholeFile file = readWholeFile(QDir(pcFolder_).filePath(name), nullptr, kAheadLargest);
    if (file.outcome != WholeFile::Outcome::Read)
        return std::nullopt;
    return HotBlockPath::BatchFile{row, openFrameOf(*encoded), std::move(file.bytes)};
}

void SdUpload::readAhead(size_t queued)
{
    while (!aheadStopped_ && nextAhead_ < fileNames_.size() && queued + ready_.size() < kAheadFiles) {
        std::optional<HotBlockPath::BatchFile> file = readAheadFile(nextAhead_);
        if (!file) {
            aheadStopped_ = true;
            return;
        }
        sizes_[static_cast<size_t>(nextAhead_)] = static_cast<int64_t>(file->bytes.size());
        ready_.push_back(std::move(*file));
        ++nextAhead_;
    }
}

void SdUpload::beginRow(int row, uint32_t openTick)
{
    fileIndex_ = row;
    devicePath_ = devicePathOf(row);
    const int64_t size = sizes_[static_cast<size_t>(row)];
    core_.startClockAt(openTick);  // the file's speed counts from its open frame
    updateRow([size](FileResult& r) {
        r.size = size;
        r.outcome = FileResult::Outcome::Sending;
        r.bytesSent = 0;
        r.seconds = 0;
    });
}

void SdUpload::showRow()
{
    shownTick_ = loop_.tick();
    showBarRange();
    if (loadingShown_ != fileIndex_)
        showLoading(fileIndex_);
}

void SdUpload::showBarRange()
{
    if (barRow_ == fileIndex_)
        return;
    barRow_ = fileIndex_;
    core_.showFileSize(sizes_[static_cast<size_t>(fileIndex_)]);
}

void SdUpload::showLoading(int row)
{
    loadingShown_ = row;
    host_.showTransferMessage(
        {StatusMessage::Kind::Progress,
         QStringLiteral("Loading file ") + QFileInfo(fileNames_.value(row)).fileName() + QStringLiteral(" to SD...")});
}

void SdUpload::rowEnded(const HotBlockPath::FileEnd& end)
{
    if (end.row != fileIndex_)
        beginRow(end.row, end.openTick);  // begun and ended between two looks
    if (end.end == BlockTransfer::Ack::WrongSum) {
        // The bytes sent are the blocks before the refused one.
        const int block = end.blocksSent;
        updateRow([block](FileResult& r) {
            r.block = block;
            r.outcome = FileResult::Outcome::SumError;
        });
        return;
    }
    const double seconds = core_.secondsAt(end.endTick);
    const int64_t bytes = static_cast<int64_t>(end.endPosition);
    updateRow([&](FileResult& r) {
        r.bytesSent = bytes;
        r.seconds = seconds;
        r.outcome = FileResult::Outcome::Written;
    });
}

bool SdUpload::catchUp(const HotBlockPath::BatchLook& look, bool force)
{
    // Panel 1 tells the file in hand, or the last file's end; the texts of the files that went
    // between two looks would be replaced before they were painted (and, with a screen reader,
    // read out by the hundred), so they are left out. A file that failed is always told.
    for (const HotBlockPath::FileEnd& end : look.ended) {
        rowEnded(end);
        if (end.end == BlockTransfer::Ack::WrongSum) {
            host_.showTransferMessage(
                {StatusMessage::Kind::Warning, QStringLiteral("File ") + devicePath_ + QStringLiteral(" error")});
            loadingShown_ = -1;
        }
    }
    const HotBlockPath::Progress& p = look.progress;
    // While files go, what the window shows changes at most kShowEveryMs apart: each change is a
    // repaint, and a repaint per look would cost the line more than the files do.
    const bool show = force || !p.inFlight || loop_.tick() - shownTick_ >= kShowEveryMs;
    if (p.row >= 0) {
        if (p.row != fileIndex_)
            beginRow(p.row, p.openTick);
        if (p.inFlight)
            loop_.advance(stateOf(p.phase));
        if (show) {
            showRow();
            core_.showProgress(p);
        }
    } else if (!look.ended.empty()) {
        core_.showProgress(p);
        const HotBlockPath::FileEnd& last = look.ended.back();
        if (last.end == BlockTransfer::Ack::Done) {
            showBarRange();
            host_.showTransferMessage(
                {StatusMessage::Kind::Result, QStringLiteral("File ") + devicePath_ + QStringLiteral(" written")});
            loadingShown_ = -1;
            core_.showEnd(last.endPosition, last.endTick);
        }
    }
    return p.inFlight;
}

SdUpload::StepResult SdUpload::filesGoing()
{
    if (core_.lineLost())
        return StepResult::Acted;
    const HotBlockPath::BatchLook look = core_.look();
    if (catchUp(look)) {
        // The files are read first and handed over together: the reading thread waits for the
        // lock once, not once a file. Refused (the batch stopped there meanwhile), they stay
        // ready for the steps.
        readAhead(look.progress.queued);
        if (!ready_.empty())
            core_.queueFiles(ready_);
        return StepResult::WaitForInput;
    }
    // The batch has stopped on the reading thread after the file of fileIndex_: the queue ran dry,
    // or the next file needs the steps.
    core_.release();
    loop_.advance(returnState_);
    return StepResult::Acted;
}

SdUpload::Awaiting SdUpload::awaiting() const
{
    const HotBlockPath::Progress p = core_.hotProgress();
    if (!p.inFlight)
        return Awaiting::Nothing;
    switch (p.phase) {
    case HotBlockPath::Phase::Open:
        return Awaiting::Open;
    case HotBlockPath::Phase::Blocks:
        return Awaiting::Blocks;
    case HotBlockPath::Phase::Close:
        return Awaiting::Close;
    }
    return Awaiting::Nothing;
}

void SdUpload::fail(FileResult::Outcome outcome, const QString& reason)
{
    updateRow([&](FileResult& r) {
        r.outcome = outcome;
        r.reason = reason;
    });
    loop_.advance(State::kSdFileError);
}

SdUpload::StepResult SdUpload::fileError()
{
    host_.showTransferMessage({StatusMessage::Kind::Warning, QStringLiteral("File ") + devicePath_ + QStringLiteral(" error")});
    core_.release();
    loop_.advance(returnState_);
    return StepResult::Acted;
}

SdUpload::StepResult SdUpload::afterFile()
{
    if (fileIndex_ < fileNames_.size() - 1) {
        ++fileIndex_;
        loop_.advance(State::kSdNextFile);
        return StepResult::Acted;
    }
    // A batch never ends on the success text after a failure: the count follows it, and the
    // files that did not go are named.
    const QStringList failed = results_.failedNames();
    StatusMessage end{StatusMessage::Kind::Result, QStringLiteral("Files is loaded to SD...")};
    if (!failed.isEmpty()) {
        end.text += QStringLiteral(" %1 of %2 files failed").arg(failed.size()).arg(results_.count());
        host_.showFailedFiles(failed);
    }
    host_.showTransferMessage(end);
    running_ = false;
    loop_.advance(State::kIdle);
    loop_.endJob();
    return StepResult::Acted;
}

void SdUpload::stop()
{
    if (!running_)
        return;
    if (!batchBegun_) {
        // Stopped before the batch took its list: nothing was sent, the last account stands.
        running_ = false;
        loop_.advance(State::kIdle);
        loop_.endJob();
        return;
    }
    endBatch(FileResult::Outcome::Stopped);
    host_.showTransferMessage(
        {StatusMessage::Kind::Result,
         QStringLiteral("Transfer stopped: %1 of %2 files written").arg(results_.writtenCount()).arg(results_.count())});
}

void SdUpload::endBatch(FileResult::Outcome current)
{
    // The files the reading thread finished count as finished; the file in hand is marked below.
    core_.stopHotPath();
    const HotBlockPath::BatchLook look = core_.look();
    catchUp(look, true);
    // A block that went and was not answered may be on the card or not: a stop says so.
    const HotBlockPath::Progress& p = look.progress;
    const int64_t unconfirmed = current == FileResult::Outcome::Stopped && p.row == fileIndex_
            && p.phase == HotBlockPath::Phase::Blocks && p.sent > p.acknowledged
        ? static_cast<int64_t>(p.sent - p.acknowledged)
        : 0;
    // The file under way is marked where it stood: the bytes the display has acknowledged.
    updateRow([&](FileResult& r) {
        if (!r.failed() && r.outcome != FileResult::Outcome::Written)
            r.outcome = current;
        else if (r.outcome == FileResult::Outcome::WaitingForFile)
            r.outcome = current;
        if (r.outcome == FileResult::Outcome::Stopped)
            r.unconfirmed = unconfirmed;
    });
    for (int i = fileIndex_ + 1; i < results_.count(); ++i) {
        FileResult r = results_.at(i);
        r.outcome = FileResult::Outcome::NotSent;
        results_.update(i, r);
    }
    QStringList failed = results_.failedNames();
    if (!failed.isEmpty())
        host_.showFailedFiles(failed);
    core_.release();
    ready_.clear();
    running_ = false;
    loop_.advance(State::kIdle);
    loop_.endJob();
}
