/*
 * Turns what the loop reports (open failures, status messages, stall notices, link states) into
 * single "korvane: " lines for the error stream, each ended by a newline and converted to the
 * local 8-bit encoding through one helper. linkLine compares a link state with the one before it,
 * so only a change makes a line, and standardError gives the Writer that puts each line on stderr.
 */
#include "cli/cli_status.h"

#include <cstdio>

namespace cli_status {

namespace {
std::string line(const QString& text)
{
    // Local 8-bit, so a port name or reason outside ASCII reaches the console in the system's code
    // page.
    return (QStringLiteral("korvane: ") + text + QLatin1Char('\n')).toLocal8Bit().toStdString();
}
}  // namespace

Writer standardError()
{
    return [](const std::string& text) {
        std::fputs(text.c_str(), stderr);
        // Flushed per line so each message appears at once, in order with the other output.
        std::fflush(stderr);
    };
}

std::string openFailureLine(const QString& port, const OpenFailure& failure)
{
    // A named holder means another program has the port, and the line reads "<port> is " followed
    // by the failure's words instead of "cannot open".
    if (!failure.holder.isEmpty())
        return line(QStringLiteral("%1 is %2").arg(port, failure.words()));
    return line(QStringLiteral("cannot open %1: %2").arg(port, failure.words()));
}

std::optional<std::string> messageLine(const StatusMessage& message)
{
    // What is going on and how it ended, the progress bar and the result lines say.
    if (message.text.isEmpty() || message.kind == StatusMessage::Kind::Progress || message.kind == StatusMessage::Kind::Result)
        return std::nullopt;
    return line(message.text);
}

std::string stallLine(const StallNotice& notice)
{
    return line(
        notice.sinceConnect
            ? QStringLiteral("no answer from the display since it was greeted, for %1 s; still waiting").arg(notice.seconds)
            : QStringLiteral("no answer from the display for %1 s; still waiting").arg(notice.seconds));
}

std::string lossLine(const QString& port, const QString& reason)
{
    return line(reason.isEmpty() ? QStringLiteral("connection to %1 lost").arg(port)
                                 : QStringLiteral("connection to %1 lost: %2").arg(port, reason));
}

std::optional<std::string> linkLine(const LinkState& link, const LinkState& before)
{
    switch (link.phase) {
    case LinkState::Phase::Trying:
        // The first failure, and each change of reason; the attempts go on every 50 ms.
        if (!link.lastFailure || link.attempts == 0
            || (before.phase == LinkState::Phase::Trying && before.lastFailure == link.lastFailure))
            return std::nullopt;
        return line(
            QStringLiteral("cannot open %1 (attempt %2): %3").arg(link.port).arg(link.attempts).arg(link.lastFailure->words()));
    case LinkState::Phase::Open:
        return line(link.attempts > 0 ? QStringLiteral("%1 open after %2 failed attempts").arg(link.port).arg(link.attempts)
                                      : QStringLiteral("%1 open").arg(link.port));
    case LinkState::Phase::Greeted:
        return line(QStringLiteral("greeted the display on %1").arg(link.port));
    case LinkState::Phase::Disconnected:
        // The loss is told once, when lost first turns true; a further Disconnected state after
        // that is silent.
        if (link.lost && !before.lost)
            return lossLine(link.port, link.lostReason);
        if (before.phase == LinkState::Phase::Disconnected)
            return std::nullopt;
        return line(QStringLiteral("disconnected from %1").arg(link.port));
    }
    return std::nullopt;
}

}  // namespace cli_status
