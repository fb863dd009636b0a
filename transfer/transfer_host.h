#pragma once
#include "protocol/link_status.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct FileResult;

// How far the file in hand has got, as values: the window shows them in its status bar and on its
// progress bar, the command line in its progress bar.
struct TransferProgress {
    int64_t sent = 0;          // bytes of the file handed to the line so far
    int64_t acknowledged = 0;  // bytes the display has acknowledged: the bar's position
    int64_t total = 0;         // the file's size: the bar's range
    // Bytes per second, once the display has acknowledged some of this file.
    std::optional<int64_t> bytesPerSecond;
    // An image's block: the bytes of its acknowledgement come so far.
    std::optional<uint32_t> awaitedReply;

    bool operator==(const TransferProgress&) const = default;
};

// What the transfer states need of their front end: the SD page's file list, the system's ANSI
// code page, and a place for what they tell (progress, messages, results). The window implements
// it; the command line, the benchmark and the tests implement it without widgets.
class TransferHost {
public:
    virtual ~TransferHost() = default;

    // The entries of the SD page's file list ("Files"), in list order: bare file names.
    virtual QStringList sdFileNames() const = 0;
    // The single-byte Windows code page of the user's locale (1250 to 1254), in which the
    // display expects SD file names.
    virtual int ansiCodePage() const = 0;

    // The file in hand: given when its figures change.
    virtual void showTransferProgress(const TransferProgress& progress) = 0;
    // A sentence about the transfer: the file being loaded, written, failed, the batch's end.
    virtual void showTransferMessage(const StatusMessage& message) = 0;
    // The files of the batch that did not go, once known; empty when a new batch begins.
    virtual void showFailedFiles(const QStringList& names) { (void)names; }
    // The last result of an image slot, once the flash loader has one.
    virtual void showSlotResult(int slot, const FileResult& result)
    {
        (void)slot;
        (void)result;
    }
};
