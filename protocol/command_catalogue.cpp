#include "protocol/command_catalogue.h"

#include "protocol/protocol_loop.h"
#include "protocol/protocol_states.h"
#include "protocol/wire_frames.h"

#include <array>

namespace {

using namespace State;

using P = ParamKind;
namespace C = wire::code;
constexpr int kBackground = wire::kBackgroundParameter;

// clang-format off
constexpr std::array kCatalogue = {
    // Left panel
    CommandControl{"Button50", "↑", "Button10Click", kSendBare, C::kKeyUp},
    CommandControl{"Button49", "↓", "Button9Click", kSendBare, C::kKeyDown},
    CommandControl{"Button51", "Reset", "Button11Click", kSendBare, C::kReset},
    CommandControl{"Button52", "Long Reset", "Button12Click", kSendBare, C::kLongReset},
    CommandControl{"Button54", "LONG+", "Button24Click", kSendBare, C::kLongPlus},
    CommandControl{"Button53", "LONG-", "Button23Click", kSendBare, C::kLongMinus},
    CommandControl{"BitBtn19", "Reboot", "BitBtn19Click", kSendBare, C::kReboot},
    // Storage panel
    CommandControl{"BitBtn21", "Reset SERVICE Records", "BitBtn21Click", kReadConfig, C::kResetServiceRecords},
    CommandControl{"Button22", "Reset all BC", "Button22Click", kReadConfig, C::kResetAllBc},
    // "Config"
    CommandControl{"BitBtn22", "Read Config", "BitBtn22Click", kReadConfig, C::kReadConfig},
    CommandControl{"BitBtn34", "Erase Config", "BitBtn34Click", kReadConfig, C::kEraseConfig},
    CommandControl{"BitBtn23", "Save Config", "Button5Click", kSendConfig, C::kSaveConfig, P::PageRecord},
    // "Screen Setup", "Screen size"
    CommandControl{"BitBtn32", "Screen size setup", "Button13Click", kSendBare, C::kScreenSizeSetup},
    CommandControl{"Button15", "↑ Up", "Button15Click", kSendBare, C::kTopLineUp},
    CommandControl{"Button14", "↓ Down", "Button14Click", kSendBare, C::kTopLineDown},
    CommandControl{"Button17", "↑ Up", "Button17Click", kSendBare, C::kBottomLineUp},
    CommandControl{"Button16", "↓ Down", "Button16Click", kSendBare, C::kBottomLineDown},
    CommandControl{"BitBtn31", "Save size", "Button18Click", kSendBare, C::kSaveSize},
    CommandControl{"Button19", "Sleep In", "Button19Click", kSendBare, C::kSleepIn},
    CommandControl{"Button20", "Sleep Out", "Button20Click", kSendBare, C::kSleepOut},
    CommandControl{"BitBtn30", "Brightness", "Button1Click", kSendParam, C::kBrightness, P::SpinValue, 0},
    CommandControl{"BitBtn44", "Show Back-nd", "BitBtn44Click", kSendParam, C::kShowBackground, P::Constant, kBackground},
    CommandControl{"Button1222222222", "↑", "Button1222222222Click", kSendParam, C::kBackgroundUp, P::Constant, kBackground},
    CommandControl{"Button3234234234", "↓", "Button3234234234Click", kSendParam, C::kBackgroundDown, P::Constant, kBackground},
    CommandControl{"BitBtn48", "Save Background", "Button4333333333333Click", kSendParam, C::kSaveBackground, P::Constant, kBackground},
    CommandControl{"BitBtn49", "Save", "Button4333333333333Click", kSendParam, C::kSaveBackground, P::Constant, kBackground},
    // "Screen Setup", "GAMMA" (the "Set GAMMA" buttons store states that read the grids as they send)
    CommandControl{"Button25", "Set GAMMA", "Button25Click", kSendGammaIli9481, C::kSetGamma},
    CommandControl{"Button32", "Set GAMMA", "Button32Click", kSendGammaHx8357c, C::kSetGamma},
    CommandControl{"Button40", "Set GAMMA", "Button40Click", kSendGammaIli9486, C::kSetGamma},
    CommandControl{"Button33", "Set default GAMMA", "Button33Click", kSendGammaBare, C::kDefaultGamma},
    CommandControl{"Button35", "Set default GAMMA", "Button33Click", kSendGammaBare, C::kDefaultGamma},
    CommandControl{"Button41", "Set default GAMMA", "Button33Click", kSendGammaBare, C::kDefaultGamma},
    CommandControl{"BitBtn33", "Save", "Button26Click", kSendGammaBare, C::kSaveGamma},
    // "Extra Coding"
    CommandControl{"BitBtn28", "Read Extra Encode", "BitBtn28Click", kReadExtra, C::kReadExtraCoding},
    CommandControl{"BitBtn29", "Save Extra Encode", "Button3Click", kSendExtra, C::kSaveExtraCoding, P::PageRecord},
    // "TurboTimer"
    CommandControl{"BitBtn26", "Read ", "BitBtn26Click", kReadTurboTimer, C::kReadTurboTimer},
    CommandControl{"BitBtn27", "Save", "Button45Click", kSendTurboTimer, C::kSaveTurboTimer},
    // "Transmission"
    CommandControl{"BitBtn24", "Read ", "BitBtn24Click", kReadTransmission, C::kReadTransmission},
    CommandControl{"BitBtn25", "Save", "Button27Click", kSendTransmission, C::kSaveTransmission},
    // "Keys emul"
    CommandControl{"Button21", "Doors", "Button21Click", kSendParam, C::kDoors, P::SpinValue, 0},
    CommandControl{"CheckBox1", "kl 15", "CheckBox1Click", kSendBare, C::kKl15Off, P::TickedCode, C::kKl15On},
    CommandControl{"Button29", "TurboTimer switch ON", "Button29Click", kSendBare, C::kTurboTimerOn},
    CommandControl{"Button30", "TurboTimer switch OFF", "Button30Click", kSendBare, C::kTurboTimerOff},
    CommandControl{"Button10", "↑", "Button10Click", kSendBare, C::kKeyUp},
    CommandControl{"Button9", "↓", "Button9Click", kSendBare, C::kKeyDown},
    CommandControl{"Button11", "Reset", "Button11Click", kSendBare, C::kReset},
    CommandControl{"Button12", "Long reset", "Button12Click", kSendBare, C::kLongReset},
    CommandControl{"Button24", "LONG+", "Button24Click", kSendBare, C::kLongPlus},
    CommandControl{"Button23", "LONG-", "Button23Click", kSendBare, C::kLongMinus},
    CommandControl{"Button47", "↑", "Button47Click", kSendParam, C::kMirrorMove, P::MirrorDirection, wire::kMirrorUp},
    CommandControl{"Button48", "↓", "Button48Click", kSendParam, C::kMirrorMove, P::MirrorDirection, wire::kMirrorDown},
    CommandControl{"Button68", "←", "Button68Click", kSendParam, C::kMirrorMove, P::MirrorDirection, wire::kMirrorLeft},
    CommandControl{"Button67", "→", "Button67Click", kSendParam, C::kMirrorMove, P::MirrorDirection, wire::kMirrorRight},
    // "ver.7.6-7.7 Disk Image Loader"
    CommandControl{"Button38", "Check Flash Disk ...", "Button38Click", kReadConfig, C::kResetServiceRecords},
    CommandControl{"BitBtn35", "Wipe system sector", "BitBtn35Click", kReadConfig, C::kEraseConfig},
    CommandControl{"BitBtn18", "Reboot", "BitBtn19Click", kSendBare, C::kReboot},
    // "ver.7.5 SD File Manager"
    CommandControl{"BitBtn9", "Update RG", "BitBtn9Click", kSendBare, C::kUpdateRg},
    CommandControl{"BitBtn20", "Reset SERVICE Records ...", "BitBtn21Click", kReadConfig, C::kResetServiceRecords},
};
// clang-format on

// Every send state: discard pending input, note the mark, send A6 L code params, go on.
ProtocolLoop::StepResult sendFrame(ProtocolLoop& loop, std::span<const uint8_t> params, int32_t next)
{
    loop.beginRequest(replyLength(next));
    loop.sendCommandFrame(loop.commandCode(), params);
    loop.advance(next);
    return ProtocolLoop::StepResult::Acted;
}

// The payload buffer's entries 1 to count as the parameters.
ProtocolLoop::StepResult sendPayload(ProtocolLoop& loop, int count)
{
    std::array<uint8_t, ProtocolLoop::kPayloadSize> params{};
    for (int i = 1; i <= count; ++i)
        params[static_cast<size_t>(i - 1)] = loop.payload(i);
    return sendFrame(loop, std::span(params.data(), static_cast<size_t>(count)), kIdle);
}

}  // namespace

uint8_t mirrorMoveParameter(uint8_t directionBit, int sideIndex)
{
    const uint8_t side = sideIndex == 0 ? wire::kLeftMirror : sideIndex == 1 ? wire::kRightMirror : 0;
    return static_cast<uint8_t>(side | directionBit);
}

std::span<const CommandControl> commandControls() { return kCatalogue; }

const CommandControl* findCommandControl(std::string_view control)
{
    for (const CommandControl& spec : kCatalogue)
        if (control == spec.control)
            return &spec;
    return nullptr;
}

void issueCommand(ProtocolLoop& loop, const CommandControl& spec, int input)
{
    switch (spec.param) {
    case ParamKind::None:
    case ParamKind::PageRecord:
        loop.request(spec.state, spec.code);
        break;
    case ParamKind::Constant:
        loop.request(spec.state, spec.code, static_cast<uint8_t>(spec.value));
        break;
    case ParamKind::SpinValue:
        // A parameter taken from a control goes out modulo 256.
        loop.request(spec.state, spec.code, static_cast<uint8_t>(input));
        break;
    case ParamKind::MirrorDirection:
        loop.request(spec.state, spec.code, mirrorMoveParameter(static_cast<uint8_t>(spec.value), input));
        break;
    case ParamKind::TickedCode:
        loop.request(spec.state, input != 0 ? static_cast<uint8_t>(spec.value) : spec.code);
        break;
    }
}

void registerCommandStates(ProtocolLoop& loop)
{
    for (int32_t state : {kSendBare, kSendGammaBare})
        loop.registerStep(state, [&loop] { return sendFrame(loop, {}, kIdle); });
    loop.registerStep(kReadExtra, [&loop] { return sendFrame(loop, {}, kExtraReply); });
    loop.registerStep(kReadConfig, [&loop] { return sendFrame(loop, {}, kConfigReply); });
    loop.registerStep(kReadTransmission, [&loop] { return sendFrame(loop, {}, kTransmissionReply); });
    loop.registerStep(kReadTurboTimer, [&loop] { return sendFrame(loop, {}, kTurboTimerReply); });
    loop.registerStep(kSendParam, [&loop] {
        const uint8_t parameter = loop.commandParameter();
        return sendFrame(loop, std::span(&parameter, 1), kIdle);
    });
    loop.registerStep(kSendExtra, [&loop] { return sendPayload(loop, 8); });
    loop.registerStep(kSendConfig, [&loop] { return sendPayload(loop, 26); });
}
