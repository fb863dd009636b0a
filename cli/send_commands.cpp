/*
 * Turns the arguments of the send command into requests against the command catalogue, and prints
 * the catalogue's listing. parseSendArgument splits NAME=VALUE and looks the name up. It refuses
 * commands whose values come from a page of the window, then checks the value by the command's
 * parameter kind. frameOf and storeSendRequest pass an accepted request to the catalogue's frame
 * builder or to the protocol loop. sendListLine calls the same frame builder with input -1, so the
 * listing shows the frame such a request puts on the line.
 */
#include "cli/send_commands.h"

#include "protocol/command_catalogue.h"
#include "protocol/protocol_loop.h"

#include <charconv>
#include <cstdio>

// Each byte after the first gets a leading space, chosen by whether text is still empty. buf's 4
// chars hold that space, the two digits and the terminator.
std::string hexBytes(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%s%02X", text.empty() ? "" : " ", b);
        text += buf;
    }
    return text;
}

namespace {

// Accepts only text that is wholly a decimal int, because from_chars must consume every character.
// "70" gives 70, while "70x", an empty view or an out-of-range value give nullopt. A leading '-'
// parses, so callers check the range.
std::optional<int> number(std::string_view text)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

}  // namespace

bool sendable(const Command& command) { return !command.fromPage(); }

SendArgument parseSendArgument(std::string_view argument)
{
    // With no '=', find returns npos, so substr(0, npos) keeps the whole argument as the name and
    // value stays empty. "brightness=70" gives name "brightness" and value "70".
    const size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const bool given = equals != std::string_view::npos;
    const std::string_view value = given ? argument.substr(equals + 1) : std::string_view();
    std::string quotedName = "'";
    quotedName.append(name).append("'");
    const Command* command = findCommand(name);
    if (!command)
        return {std::nullopt, "unknown command name " + quotedName + " (see 'korvane send --list')"};
    if (!sendable(*command))
        return {std::nullopt,
                std::string(command->name)
                    + " sends the values of a page of the window, which 'korvane send' does not have; "
                      "the settings records go with 'korvane restore'"};
    // input stays -1 for commands that take no value and for a mirror move with no mirror given;
    // frameOf passes it on as it is.
    SendRequest request{command, -1};
    switch (command->param) {
    case ParamKind::Value: {
        std::string range = "0..";
        range += std::to_string(command->limit);
        if (!given)
            return {std::nullopt, std::string(command->name) + " needs a number: " + command->name + "=" + range};
        const std::optional<int> n = number(value);
        // Both bounds are inclusive. With limit 100, "100" is accepted, while "101" or "-1" are
        // refused with the whole argument echoed.
        if (!n || *n < 0 || *n > command->limit)
            return {std::nullopt, std::string(argument) + ": give a number from 0 to " + std::to_string(command->limit)};
        request.input = *n;
        break;
    }
    case ParamKind::MirrorMove:
        if (!given)
            break;  // no mirror chosen, as the window's side group starts
        if (value == "left")
            request.input = 0;
        else if (value == "right")
            request.input = 1;
        else
            return {std::nullopt, std::string(argument) + ": the mirror is left or right"};
        break;
    // Every other kind refuses a value, so "reboot=1" is an error rather than a value silently
    // dropped.
    default:
        if (given)
            return {std::nullopt, std::string(command->name) + " takes no value"};
        break;
    }
    return {request, {}};
}

std::string sendListLine(const Command& command)
{
    // The frame is built with input -1. For a Value command its last byte is shown as NN, the
    // place of the number the user supplies.
    std::string frame = hexBytes(commandFrame(command, -1));
    std::string label = command.label;
    if (command.param == ParamKind::Value) {
        frame.replace(frame.size() - 2, 2, "NN");
        label += " (" + std::string(command.name) + "=0.." + std::to_string(command.limit) + ")";
    } else if (command.param == ParamKind::MirrorMove) {
        label += " (" + std::string(command.name) + "=left or =right adds the mirror)";
    }
    // snprintf truncates a line longer than 255 chars. Name and frame are left-aligned in columns
    // of 22 and 16.
    char line[256];
    std::snprintf(line, sizeof line, "%-22s %-16s %s%s", command.name, frame.c_str(), label.c_str(),
                  command.irreversible ? "  (needs --yes)" : "");
    return line;
}

std::vector<uint8_t> frameOf(const SendRequest& request) { return commandFrame(*request.command, request.input); }

void storeSendRequest(ProtocolLoop& loop, const SendRequest& request) { issueCommand(loop, *request.command, request.input); }
