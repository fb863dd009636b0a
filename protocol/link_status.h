#pragma once
#include "protocol/connect_failure.h"

#include <QString>

#include <cstdint>
#include <optional>

// What the protocol loop knows and tells its front ends, as values: the window turns them into
// its status bar (app/status_renderer.*), the command line into its lines. None of them is a
// text meant for a particular place on the screen.

// The link, as one press of "Connect" sees it.
struct LinkState {
    enum class Phase {
        Disconnected,  // no loop runs, or the line was lost under it
        Trying,        // the port is being opened; `attempts` openings have failed so far
        Open,          // the port opened; the display has not been greeted yet
        Greeted,       // the hello has gone out
    };
    Phase phase = Phase::Disconnected;
    int32_t attempts = 0;                      // failed openings during this press of "Connect"
    std::optional<OpenFailure> lastFailure{};  // Trying: why the latest opening failed
    QString port{};                            // the port by the name the user knows it by
    bool lost = false;                         // Disconnected: the line was lost under the loop
    QString lostReason{};                      // lost: why, when the component knows (a bridge's misdeed)

    bool operator==(const LinkState&) const = default;
};

// A sentence for the user, with what it is.
struct StatusMessage {
    enum class Kind {
        Progress,  // what is going on now ("Loading file …")
        Result,    // how something ended ("Files is loaded to SD...")
        Warning,   // something the user should look at (a request refused, a file missing)
        Error,     // something went wrong (the line was lost)
    };
    Kind kind = Kind::Progress;
    QString text;  // empty: nothing to say any more

    bool operator==(const StatusMessage&) const = default;
};

// The figures of one pass of the loop: the state it performs and the component's received total,
// the unsigned 32-bit count the component keeps (it wraps as the component's does).
struct PassFigures {
    int32_t state = 0;
    uint32_t received = 0;

    bool operator==(const PassFigures&) const = default;
};

// The display has been silent while a step waits for it. The notice lives from the moment it is
// given until it is withdrawn (std::nullopt); meanwhile it is given again as the seconds grow.
struct StallNotice {
    uint32_t seconds = 0;
    bool sinceConnect = false;  // nothing at all has come since the greeting
    QString hint;               // what ends the wait ("(press another button or Exit)")

    bool operator==(const StallNotice&) const = default;
};
