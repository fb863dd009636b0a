#pragma once
#include "protocol/connect_failure.h"
#include "protocol/link_status.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

// The command line's words for what the loop and the transfers tell: each a line on the error
// stream, "korvane: …", written through `Writer`. The window draws the same values into its
// status bar (app/status_renderer.*).
namespace cli_status {

using Writer = std::function<void(const std::string&)>;

// Writes each line to stderr at once.
Writer standardError();

// "korvane: cannot open <port>: <reason>[: <remedy>]": the port as the user gave it.
std::string openFailureLine(const QString& port, const OpenFailure& failure);
// A message worth a line (a warning or an error), or nothing.
std::optional<std::string> messageLine(const StatusMessage& message);
// The stall notice, as it begins.
std::string stallLine(const StallNotice& notice);
// "korvane: connection to <port> lost[: <reason>]".
std::string lossLine(const QString& port, const QString& reason = {});
// The link's state, as --verbose tells it; nothing when the change is no news (a further failed
// attempt for the same reason).
std::optional<std::string> linkLine(const LinkState& link, const LinkState& before);

}  // namespace cli_status
