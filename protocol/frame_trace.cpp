/*
 * Names and records the frames on the serial line for the protocol trace. Sent bytes go through an
 * OutgoingFrameSplitter, which buffers them until frameLength, judged from the first bytes, says a
 * frame is whole. Each whole frame is named by its first byte and, for commands, by the catalogue.
 * Received bytes become one "reply" entry per piece. FrameTrace keeps its entries in a deque
 * capped at its capacity, guards them with one mutex, and calls the observer inside that lock;
 * formatTraceEntry renders one entry as a line.
 */
#include "protocol/frame_trace.h"

#include "protocol/command_catalogue.h"
#include "protocol/wire_frames.h"

#include <cstdio>

namespace {

// These first bytes are the switch labels in nameOutgoingFrame and frameLength, so two equal
// markers would make the switches fail to compile.
constexpr uint8_t kHello = wire::kHello[0];
constexpr uint8_t kCommand = wire::kCommandMarker;
constexpr uint8_t kGoodbye = wire::kGoodbye[0];
constexpr uint8_t kSdOpen = wire::kSdOpenMarker;
constexpr uint8_t kSdBlock = wire::kSdBlockMarker;
constexpr uint8_t kSdClose = wire::kSdCloseMarker;
constexpr uint8_t kFlashOpen = wire::kFlashOpenMarker;
constexpr uint8_t kFlashBlock = wire::kFlashBlockMarker;
// Frames longer than this show their first bytes and their length.
constexpr size_t kHexShown = 24;

// The caller has already checked that the frame has a whole head, so frame[2] exists.
std::string commandName(std::span<const uint8_t> frame)
{
    const uint8_t code = frame[2];
    // The size query is matched before the catalogue lookup.
    if (code == wire::code::kSizeQuery)
        return "size query";
    if (const Command* c = commandOfFrame(frame))
        return std::string("command ") + c->label;
    char buf[32];
    // A code that no row has shows as hex, for example "command 0x5A".
    std::snprintf(buf, sizeof buf, "command 0x%02X", code);
    return buf;
}

}  // namespace

std::string nameOutgoingFrame(std::span<const uint8_t> frame)
{
    if (frame.empty())
        return "empty";
    switch (frame[0]) {
    case kHello:
        return "hello";
    case kGoodbye:
        return "goodbye";
    case kCommand:
        // A frame too short for a code byte is only called "command", since commandName reads
        // index 2.
        return frame.size() >= wire::kCommandHead ? commandName(frame) : "command";
    case kSdOpen:
        return "SD open";
    case kSdBlock:
        return "SD block";
    case kSdClose:
        return "SD close";
    case kFlashOpen:
        return "flash open";
    case kFlashBlock:
        return "flash block";
    default:
        return "unknown";
    }
}

// A return of 0 means more bytes are needed, and feed keeps buffering.
size_t OutgoingFrameSplitter::frameLength(std::span<const uint8_t> start)
{
    if (start.empty())
        return 0;
    switch (start[0]) {
    case kGoodbye:
        return wire::kGoodbye.size();
    case kFlashOpen:
        return wire::kFlashOpenFrame;
    case kSdClose:
        return wire::kSdClose.size();
    case kFlashBlock:
        return wire::kFlashBlockFrame;
    case kHello:
    case kSdOpen:
    case kSdBlock:
        // The byte at index 1 counts the bytes after it, so a 3 there means a frame of 5 bytes.
        return start.size() >= 2 ? 2 + size_t{start[1]} : 0;
    case kCommand:
        // Three bytes are needed before the code can be checked for the transmission case.
        if (start.size() < 3)
            return 0;
        // The transmission save says 14 bytes follow and carries 13.
        if (start[2] == wire::code::kSaveTransmission && start[1] == wire::kTransmissionSaveLength)
            return wire::kCommandHead + 12;
        return 2 + size_t{start[1]};
    default:
        // Unknown first bytes end at once, so one stray byte does not stall the frames behind it.
        return 1;  // a byte of no frame stands alone
    }
}

std::vector<std::vector<uint8_t>> OutgoingFrameSplitter::feed(std::span<const uint8_t> bytes)
{
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t b : bytes) {
        pending_.push_back(b);
        const size_t length = frameLength(pending_);
        // Bytes arrive one at a time, so the frame is cut as soon as the pending size reaches the
        // length, never past it.
        if (length != 0 && pending_.size() >= length) {
            frames.push_back(std::move(pending_));
            // The vector has been moved from, so it is cleared to make the next frame start empty.
            pending_.clear();
        }
    }
    return frames;
}

std::string formatTraceEntry(const TraceEntry& entry)
{
    char head[48];
    // The milliseconds are split into seconds and thousandths: 12345 prints as "[    12.345]".
    std::snprintf(head, sizeof head, "[%6llu.%03llu] %s ", static_cast<unsigned long long>(entry.timeMs / 1000),
                  static_cast<unsigned long long>(entry.timeMs % 1000),
                  entry.direction == TraceDirection::ToDisplay  ? "->"
                      : entry.direction == TraceDirection::Note ? "--"
                                                                : "<-");
    std::string line = head;
    if (entry.direction == TraceDirection::Note)
        return line + entry.name;
    char buf[4];
    // At most kHexShown bytes are printed; the 4-byte buffer holds " XX" plus its terminator.
    for (size_t i = 0; i < entry.bytes.size() && i < kHexShown; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", entry.bytes[i]);
        line += buf;
    }
    // Only longer frames get their total length after the ellipsis.
    if (entry.bytes.size() > kHexShown)
        line += " ... (" + std::to_string(entry.bytes.size()) + " bytes)";
    line += "  " + entry.name;
    return line;
}

// A capacity of 0 becomes 1, so that add's pop-then-push still keeps the newest entry.
FrameTrace::FrameTrace(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

void FrameTrace::record(TraceDirection direction, std::span<const uint8_t> bytes, uint64_t timeMs)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Received bytes are not split into frames; each piece keeps the time it arrived at.
    if (direction == TraceDirection::FromDisplay) {
        add(TraceEntry{timeMs, direction, std::vector<uint8_t>(bytes.begin(), bytes.end()), "reply"});
        return;
    }
    // Bytes that complete no frame add nothing now and stay pending for the next call. Frames
    // finished in one call share its timeMs.
    for (std::vector<uint8_t>& frame : splitter_.feed(bytes)) {
        std::string name = nameOutgoingFrame(frame);
        add(TraceEntry{timeMs, direction, std::move(frame), std::move(name)});
    }
}

void FrameTrace::note(std::string text, uint64_t timeMs)
{
    std::lock_guard<std::mutex> guard(mutex_);
    add(TraceEntry{timeMs, TraceDirection::Note, {}, std::move(text)});
}

// The caller holds the mutex. The observer runs under it, so it must not call back into this
// trace, because std::mutex is not recursive.
void FrameTrace::add(TraceEntry entry)
{
    // When the ring is full, the oldest entry is dropped before the new one goes in.
    if (entries_.size() == capacity_)
        entries_.pop_front();
    entries_.push_back(std::move(entry));
    if (observer_)
        observer_(entries_.back());
}

void FrameTrace::setObserver(std::function<void(const TraceEntry&)> observer)
{
    std::lock_guard<std::mutex> guard(mutex_);
    observer_ = std::move(observer);
}

std::vector<TraceEntry> FrameTrace::entries() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    // The entries are copied under the lock, so callers get a snapshot that later records do not
    // change.
    return {entries_.begin(), entries_.end()};
}

void FrameTrace::clear()
{
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.clear();
    splitter_ = OutgoingFrameSplitter{};  // a frame cut off by the clear would swallow the next
}
