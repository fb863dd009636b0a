#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/protocol_states.h"

class ProtocolLoop;

// Where a command's parameter bytes come from.
enum class ParamKind {
    None,        // A6 01 code
    Constant,    // A6 02 code value
    Value,       // A6 02 code v: a number from 0 to `limit` that the user gives (the spin edit beside
                 // the button; `korvane send NAME=V`); the byte is the number modulo 256
    MirrorMove,  // A6 02 code <the direction bit `value`, plus the bit of the mirror chosen, if any>
    PageRecord,  // A6 L code <payload>: the page that owns the button checks its controls, builds
                 // the record in the payload buffer, then stores the command
    PageValues,  // A6 L code <values>: the send state reads the page's controls as the frame goes
};

// One command of the display: the catalogue's row. The window's buttons and `korvane send` find
// it by its name; several buttons may send one command (app/command_bindings.cpp says which).
struct Command {
    const char* name;   // the key, as scripts write it: "reboot", "kl15-on", "read-config" ...
    const char* label;  // in words, one of its own for each command: "Reboot", "kl 15 on" ...
    int32_t state;      // the send state that puts it on the line
    uint8_t code;       // the command code
    ParamKind param = ParamKind::None;
    int value = 0;                 // Constant: the parameter; MirrorMove: the direction bit
    int limit = 0;                 // Value: the largest number the user may give
    uint8_t length = 0;            // PageRecord, PageValues: the frame's length byte
    int32_t reply = State::kIdle;  // the reply state that reads the display's answer; kIdle: none is read
    bool irreversible = false;     // what the display does cannot be undone: the window asks first,
                                   // `korvane send` wants --yes

    // Whether the command's parameters come from a page of the window (and so not from a script).
    bool fromPage() const { return param == ParamKind::PageRecord || param == ParamKind::PageValues; }
};

// Every command of the display, in the order of the window's panels and pages.
std::span<const Command> commands();
// The command of that name, or nullptr.
const Command* findCommand(std::string_view name);
// The command a frame the shell sent carries, or nullptr (for the protocol trace).
const Command* commandOfFrame(std::span<const uint8_t> frame);

// Bytes of the display's answer the command's reply state reads (two leading bytes and the
// record), 0 when none is read.
uint32_t replyLength(const Command& command);

// The mirror move's parameter: the direction bit (wire::kMirrorUp ...), and the bit of the mirror
// the side group picks: 0 "Left", 1 "Right", anything else none.
uint8_t mirrorMoveParameter(uint8_t directionBit, int sideIndex);

// The command's parameter byte for `input` (Constant: its value; Value: the number modulo 256;
// MirrorMove: the direction and the side, `input` being the side's index); none for None and the
// page kinds.
std::vector<uint8_t> commandParameters(const Command& command, int input = 0);
// The frame a command without page values puts on the line: A6 L code [parameter].
std::vector<uint8_t> commandFrame(const Command& command, int input = 0);

// Stores the command in the loop as a button's handler does: the code, the parameter and the
// send state. Sends nothing; the loop's next pass does. `input` as for commandParameters.
void issueCommand(ProtocolLoop& loop, const Command& command, int input = 0);

// Registers the generic send states (bare, with a parameter, with the payload, the reads and
// the gamma commands without a table) in the loop.
void registerCommandStates(ProtocolLoop& loop);
