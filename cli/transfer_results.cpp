/*
 * Passes a transfer's progress, messages and per-slot results to the command line, and prints each
 * file's result line once. CliTransferHost keeps the latest progress and forwards it and slot
 * results to callbacks set after construction; messages that have a line go to the writer.
 * ResultLines remembers by row which lines were printed, so a repeated final result prints
 * nothing.
 */
#include "cli/transfer_results.h"

CliTransferHost::CliTransferHost(QStringList files, int codePage, cli_status::Writer write)
    : files_(std::move(files)), codePage_(codePage), write_(std::move(write))
{}

void CliTransferHost::showTransferProgress(const TransferProgress& p)
{
    // The bar stands at what the display has acknowledged; a new file's speed is 0 until its first
    // acknowledgement.
    progress_ = Progress{p.acknowledged, p.total, p.bytesPerSecond.value_or(0)};
    if (onProgress_)
        onProgress_(progress_);
}

void CliTransferHost::showTransferMessage(const StatusMessage& message)
{
    if (const std::optional<std::string> line = cli_status::messageLine(message))
        write_(*line);
}

void CliTransferHost::showSlotResult(int slot, const FileResult& result)
{
    if (onSlotResult_)
        onSlotResult_(slot, result);
}

// Written is final. A failure is final too, except WaitingForFile, whose file may still arrive.
bool ResultLines::isFinal(const FileResult& result)
{
    return result.outcome == FileResult::Outcome::Written
        || (result.failed() && result.outcome != FileResult::Outcome::WaitingForFile);
}

std::string ResultLines::line(const QString& file, const FileResult& result)
{
    return (file + QLatin1Char('\t') + result.outcomeText() + QLatin1Char('\n')).toLocal8Bit().toStdString();
}

void ResultLines::offer(int row, const QString& file, const FileResult& result)
{
    if (row < 0 || !isFinal(result) || printed(row))
        return;
    // printed_ grows only as far as the highest row offered, with new rows unprinted.
    if (printed_.size() <= static_cast<size_t>(row))
        printed_.resize(static_cast<size_t>(row) + 1, false);
    printed_[static_cast<size_t>(row)] = true;
    write_(line(file, result));
}

bool ResultLines::printed(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < printed_.size() && printed_[static_cast<size_t>(row)];
}
