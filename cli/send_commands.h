#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Command;
class ProtocolLoop;

// One command of `korvane send`: a command of the catalogue (the one the window's buttons send)
// and what its NAME=VALUE gave: the number of a Value command, the mirror of a mirror move.
struct SendRequest {
    const Command* command = nullptr;
    int input = -1;  // Value: the number; MirrorMove: 0 the left mirror, 1 the right, -1 none chosen
};

// Reads one argument of `korvane send`: "reboot", "brightness=70", "mirror-up=left". A name the
// catalogue lacks, a command whose values come from a page of the window, or a value that does
// not fit gives the message to print instead.
struct SendArgument {
    std::optional<SendRequest> request;
    std::string error;
};
SendArgument parseSendArgument(std::string_view argument);

// Whether `korvane send` sends the command: its parameters do not come from a page of the window.
bool sendable(const Command& command);
// The line of `korvane send --list` for a sendable command: its name, its frame in hex (NN for
// the number a Value command is given), its label and how its value is written, and whether it
// needs --yes.
std::string sendListLine(const Command& command);

// Bytes as korvane prints them: two hex digits each, separated by spaces ("A6 03 10").
std::string hexBytes(const std::vector<uint8_t>& bytes);

// The frame the request puts on the line: A6 L code [parameter].
std::vector<uint8_t> frameOf(const SendRequest& request);
// Stores the request in the loop as the window's button does.
void storeSendRequest(ProtocolLoop& loop, const SendRequest& request);
