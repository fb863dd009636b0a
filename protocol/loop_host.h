#pragma once
#include "protocol/link_status.h"

#include <QString>

#include <optional>

struct SizeReply;

// What the protocol loop needs of its front end. The loop owns the exchange with the display and
// tells what it knows as values (protocol/link_status.h); the window renders them into its status
// bar, the command line into its lines.
class LoopHost {
public:
    virtual ~LoopHost() = default;

    // The link's state changed: a press of "Connect", each failed opening, the opening, the
    // greeting, the end of the loop or a lost line.
    virtual void showLink(const LinkState& link) = 0;
    // A sentence for the user: a refused request, an exchange ended, a lost line.
    virtual void showMessage(const StatusMessage& message) = 0;
    // The figures of each pass; given when they changed.
    virtual void showPass(const PassFigures& figures) = 0;
    // The stall notice while it lives, std::nullopt once it has passed.
    virtual void showStall(const std::optional<StallNotice>& notice) = 0;
    // Item index of the link type group ("UART", "Bluetooth", "WiFi"); -1 when none is selected.
    virtual int linkTypeIndex() const = 0;
    // The chip picture of the left panel.
    virtual void setChipVisible(bool visible) = 0;
    // The page control: enabled once the port is open, visible once the display is greeted.
    virtual void enablePages() = 0;
    virtual void showPages() = 0;
    // The storage panel and what depends on it (image pickers, SD page).
    virtual void showSizes(const SizeReply& sizes) = 0;
    // The general error report: an error raised inside a step ends the loop and lands here.
    virtual void reportError(const QString& text) = 0;
    // The storage fields show sizes from an earlier greeting until this display's size reply.
    virtual void setSizesStale(bool stale) { (void)stale; }
};
