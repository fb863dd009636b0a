/*
 * Builds the display's command table at compile time with small row builders, and checks at
 * compile time that each row's reply agrees with the state its send state goes on to. Other code
 * finds rows by name, and the trace finds them by the frame sent. A button or script calls
 * issueCommand, which only stores the code, the parameter and the send state in the ProtocolLoop.
 * On a later pass, the step that registerCommandStates installed for that state sends the frame
 * and advances. commandParameters and commandFrame build the same bytes without a loop.
 */
#include "protocol/command_catalogue.h"

#include "protocol/protocol_loop.h"
#include "protocol/protocol_states.h"
#include "protocol/wire_frames.h"

#include <array>

namespace {

using namespace State;
using P = ParamKind;
namespace C = wire::code;

// A command that draws no reply and needs no parameter.
constexpr Command bare(const char* name, const char* label, uint8_t code, int32_t state = kSendBare)
{
    // Leaves reply at kIdle; both kSendBare and kSendGammaBare go on to kIdle in nextOf, so these
    // rows pass repliesAgree.
    return Command{name, label, state, code};
}
// A read: the display answers with a record, which `reply` reads.
constexpr Command read(const char* name, const char* label, uint8_t code, int32_t state, int32_t reply, bool irreversible = false)
{
    // `reply` must equal nextOf(state), or the static_assert below stops the build; erase-config,
    // for example, pairs kReadConfig with kConfigReply.
    Command c{name, label, state, code};
    c.reply = reply;
    c.irreversible = irreversible;
    return c;
}
// The value is stored in the int field and reaches the wire through commandParameters as one byte.
constexpr Command constant(const char* name, const char* label, uint8_t code, uint8_t value)
{
    Command c{name, label, kSendParam, code, P::Constant};
    c.value = value;
    return c;
}
// The limit only bounds what the user may give: 100 for brightness, 64 for doors, both below 256,
// so the byte keeps the number.
constexpr Command value(const char* name, const char* label, uint8_t code, int limit)
{
    Command c{name, label, kSendParam, code, P::Value};
    c.limit = limit;
    return c;
}
// All four mirror rows share kMirrorMove, so the direction bit in `value` is what commandOfFrame
// tells them apart by.
constexpr Command mirror(const char* name, const char* label, uint8_t direction)
{
    Command c{name, label, kSendParam, C::kMirrorMove, P::MirrorMove};
    c.value = direction;
    return c;
}
// The length byte lets commandOfFrame tell apart rows of one code, such as the three gamma rows
// that all send kSetGamma.
constexpr Command fromPage(const char* name, const char* label, uint8_t code, int32_t state, ParamKind kind, uint8_t length)
{
    Command c{name, label, state, code, kind};
    c.length = length;
    return c;
}

// The four background rows all send this same parameter byte and differ only in their code.
constexpr uint8_t kBackground = wire::kBackgroundParameter;

// clang-format off
constexpr std::array kCatalogue = {
    // The display's keys (left panel and "Keys emul")
    bare("key-up", "key ↑", C::kKeyUp),
    bare("key-down", "key ↓", C::kKeyDown),
    bare("reset", "Reset", C::kReset),
    bare("long-reset", "Long Reset", C::kLongReset),
    bare("long-plus", "LONG+", C::kLongPlus),
    bare("long-minus", "LONG-", C::kLongMinus),
    bare("reboot", "Reboot", C::kReboot),
    // The configuration: each of these draws the display's configuration record
    read("read-config", "Read Config", C::kReadConfig, kReadConfig, kConfigReply),
    read("erase-config", "Erase Config", C::kEraseConfig, kReadConfig, kConfigReply, true),
    read("reset-service-records", "Reset SERVICE Records", C::kResetServiceRecords, kReadConfig, kConfigReply, true),
    read("reset-all-bc", "Reset all BC", C::kResetAllBc, kReadConfig, kConfigReply, true),
    fromPage("save-config", "Save Config", C::kSaveConfig, kSendConfig, P::PageRecord, wire::kConfigSaveLength),
    // "Screen size"
    bare("screen-size-setup", "Screen size setup", C::kScreenSizeSetup),
    bare("top-line-up", "top line ↑ Up", C::kTopLineUp),
    bare("top-line-down", "top line ↓ Down", C::kTopLineDown),
    bare("bottom-line-up", "bottom line ↑ Up", C::kBottomLineUp),
    bare("bottom-line-down", "bottom line ↓ Down", C::kBottomLineDown),
    bare("save-size", "Save size", C::kSaveSize),
    bare("sleep-in", "Sleep In", C::kSleepIn),
    bare("sleep-out", "Sleep Out", C::kSleepOut),
    value("brightness", "Brightness", C::kBrightness, 100),
    constant("show-background", "Show Back-nd", C::kShowBackground, kBackground),
    constant("background-up", "background ↑", C::kBackgroundUp, kBackground),
    constant("background-down", "background ↓", C::kBackgroundDown, kBackground),
    constant("save-background", "Save Background", C::kSaveBackground, kBackground),
    // "GAMMA": the three tables are read from their grids as the frame goes
    fromPage("set-gamma-ili9481", "Set GAMMA ILI-9481 / HX-8375B", C::kSetGamma, kSendGammaIli9481, P::PageValues,
             wire::kGammaIli9481Length),
    fromPage("set-gamma-hx8357c", "Set GAMMA HX-8357C", C::kSetGamma, kSendGammaHx8357c, P::PageValues,
             wire::kGammaHx8357cLength),
    fromPage("set-gamma-ili9486", "Set GAMMA ILI-9486", C::kSetGamma, kSendGammaIli9486, P::PageValues,
             wire::kGammaIli9486Length),
    bare("set-default-gamma", "Set default GAMMA", C::kDefaultGamma, kSendGammaBare),
    bare("save-gamma", "Save GAMMA", C::kSaveGamma, kSendGammaBare),
    // "Extra Coding", "TurboTimer", "Transmission"
    read("read-extra-coding", "Read Extra Encode", C::kReadExtraCoding, kReadExtra, kExtraReply),
    fromPage("save-extra-coding", "Save Extra Encode", C::kSaveExtraCoding, kSendExtra, P::PageRecord,
             wire::kExtraCodingSaveLength),
    read("read-turbo-timer", "Read TurboTimer", C::kReadTurboTimer, kReadTurboTimer, kTurboTimerReply),
    fromPage("save-turbo-timer", "Save TurboTimer", C::kSaveTurboTimer, kSendTurboTimer, P::PageValues,
             wire::kTurboTimerSaveLength),
    read("read-transmission", "Read Transmission", C::kReadTransmission, kReadTransmission, kTransmissionReply),
    fromPage("save-transmission", "Save Transmission", C::kSaveTransmission, kSendTransmission, P::PageValues,
             wire::kTransmissionSaveLength),
    // "Keys emul"
    value("doors", "Doors", C::kDoors, 64),
    bare("kl15-on", "kl 15 on", C::kKl15On),
    bare("kl15-off", "kl 15 off", C::kKl15Off),
    bare("turbo-timer-on", "TurboTimer switch ON", C::kTurboTimerOn),
    bare("turbo-timer-off", "TurboTimer switch OFF", C::kTurboTimerOff),
    mirror("mirror-up", "mirror ↑", wire::kMirrorUp),
    mirror("mirror-down", "mirror ↓", wire::kMirrorDown),
    mirror("mirror-left", "mirror ←", wire::kMirrorLeft),
    mirror("mirror-right", "mirror →", wire::kMirrorRight),
    // "ver.7.5 SD File Manager"
    bare("update-rg", "Update RG", C::kUpdateRg),
};
// clang-format on

// The state each send state goes on to: idle, or the reply state that reads the answer.
constexpr int32_t nextOf(int32_t sendState)
{
    // Only the four read states lead to a reply state; all others, including kSendParam,
    // kSendExtra and kSendConfig, return to idle.
    switch (sendState) {
    case kReadExtra:
        return kExtraReply;
    case kReadConfig:
        return kConfigReply;
    case kReadTransmission:
        return kTransmissionReply;
    case kReadTurboTimer:
        return kTurboTimerReply;
    default:
        return kIdle;
    }
}

// Runs during compilation, so a row whose reply disagrees with its send state is a build error,
// not a wrong read at run time.
constexpr bool repliesAgree()
{
    for (const Command& c : kCatalogue)
        if (c.reply != nextOf(c.state))
            return false;
    return true;
}
static_assert(repliesAgree(), "a command's reply is the one its send state reads");

// Every send state: discard pending input, note the mark, send A6 L code params, go on.
ProtocolLoop::StepResult sendFrame(ProtocolLoop& loop, std::span<const uint8_t> params, int32_t next)
{
    // The request's reply length comes from the state that follows, so a state going to kIdle
    // begins a request sized for no record.
    loop.beginRequest(State::replyLength(next));
    // The code comes from the loop, where issueCommand stored it, not from the row.
    loop.sendCommandFrame(loop.commandCode(), params);
    loop.advance(next);
    return ProtocolLoop::StepResult::Acted;
}

// The payload buffer's entries 1 to count as the parameters.
ProtocolLoop::StepResult sendPayload(ProtocolLoop& loop, int count)
{
    // Zeroed so that unsent tail bytes are defined; `count` must not exceed kPayloadSize.
    std::array<uint8_t, ProtocolLoop::kPayloadSize> params{};
    // The payload is read from index 1: with a count of 3, payload(1), payload(2) and payload(3)
    // become params[0] to params[2].
    for (int i = 1; i <= count; ++i)
        params[static_cast<size_t>(i - 1)] = loop.payload(i);
    return sendFrame(loop, std::span(params.data(), static_cast<size_t>(count)), kIdle);
}

}  // namespace

// The span views the static array, so it stays valid for the whole program.
std::span<const Command> commands() { return kCatalogue; }

const Command* findCommand(std::string_view name)
{
    // Linear search returning the first row whose name matches exactly; an unknown name gives
    // nullptr.
    for (const Command& c : kCatalogue)
        if (name == c.name)
            return &c;
    return nullptr;
}

const Command* commandOfFrame(std::span<const uint8_t> frame)
{
    // The head check guards the read of frame[2] below.
    if (frame.size() < wire::kCommandHead || frame[0] != wire::kCommandMarker)
        return nullptr;
    // The first row with the code is the fallback. A mirror frame whose byte has no direction bit
    // of any row, for example, yields the first mirror row.
    const Command* first = nullptr;
    for (const Command& c : kCatalogue) {
        if (c.code != frame[2])
            continue;
        if (!first)
            first = &c;
        // Commands of one code are told apart by their length byte or their direction bit.
        if (c.fromPage() && frame[1] == c.length)
            return &c;
        // frame[3] exists only past the head; the test is a bitwise AND because the same byte also
        // carries the side bit.
        if (c.param == P::MirrorMove && frame.size() > wire::kCommandHead && (frame[3] & c.value) != 0)
            return &c;
        // A row with no length or direction to check is taken at once for its code.
        if (!c.fromPage() && c.param != P::MirrorMove)
            return &c;
    }
    return first;
}

uint32_t replyLength(const Command& command) { return State::replyLength(command.reply); }

uint8_t mirrorMoveParameter(uint8_t directionBit, int sideIndex)
{
    // Example: directionBit wire::kMirrorUp with side 1 gives kRightMirror | kMirrorUp; side 2
    // leaves only the direction bit.
    const uint8_t side = sideIndex == 0 ? wire::kLeftMirror : sideIndex == 1 ? wire::kRightMirror : 0;
    return static_cast<uint8_t>(side | directionBit);
}

std::vector<uint8_t> commandParameters(const Command& command, int input)
{
    // Each enumerator has a case and there is no default, so a new ParamKind draws a compiler
    // warning here.
    switch (command.param) {
    case P::Constant:
        return {static_cast<uint8_t>(command.value)};
    case P::Value:
        // For example, an input of 300 goes out as 44.
        return {static_cast<uint8_t>(input)};  // a number taken from a control goes out modulo 256
    case P::MirrorMove:
        // Here `input` is the side group's index, not a number.
        return {mirrorMoveParameter(static_cast<uint8_t>(command.value), input)};
    case P::None:
    case P::PageRecord:
    case P::PageValues:
        break;
    }
    // Page kinds return no bytes, because their bytes are read from the page when the send state
    // runs; commandFrame then builds a bare head.
    return {};
}

std::vector<uint8_t> commandFrame(const Command& command, int input)
{
    const std::vector<uint8_t> params = commandParameters(command, input);
    std::vector<uint8_t> frame;
    frame.reserve(wire::kCommandHead + params.size());
    frame.push_back(wire::kCommandMarker);
    // The length byte counts the code and the parameters: 1 for a bare command, 2 with one
    // parameter.
    frame.push_back(static_cast<uint8_t>(1 + params.size()));
    frame.push_back(command.code);
    for (uint8_t p : params)
        frame.push_back(p);
    return frame;
}

void issueCommand(ProtocolLoop& loop, const Command& command, int input)
{
    const std::vector<uint8_t> params = commandParameters(command, input);
    // The parameter list holds at most one byte here, so only its front is passed on to the loop.
    if (params.empty())
        loop.request(command.state, command.code);
    else
        loop.request(command.state, command.code, params.front());
}

void registerCommandStates(ProtocolLoop& loop)
{
    // Each listed state gets a step that sends no parameter; `next` is worked out once, at
    // registration, for each state.
    for (int32_t state : {kSendBare, kSendGammaBare, kReadExtra, kReadConfig, kReadTransmission, kReadTurboTimer})
        loop.registerStep(state, [&loop, next = nextOf(state)] { return sendFrame(loop, {}, next); });
    loop.registerStep(kSendParam, [&loop] {
        // The step reads the byte that issueCommand stored through loop.request.
        const uint8_t parameter = loop.commandParameter();
        return sendFrame(loop, std::span(&parameter, 1), kIdle);
    });
    // One less than the save length, because the frame's length byte also counts the code; 1 + (L
    // − 1) gives back L.
    loop.registerStep(kSendExtra, [&loop] { return sendPayload(loop, wire::kExtraCodingSaveLength - 1); });
    loop.registerStep(kSendConfig, [&loop] { return sendPayload(loop, wire::kConfigSaveLength - 1); });
}
