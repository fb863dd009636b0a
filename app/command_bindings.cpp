/*
 * Maps each command button of the window to the catalogue command it sends, with its caption and
 * the page or panel it sits on, in one constant table that lives for the whole program.
 * findBinding looks up a control's row by its object name, and boundCommand turns a row into the
 * catalogue's Command. A check box's row also names the command its unticking sends. A row whose
 * command name the catalogue lacks makes boundCommand throw std::logic_error instead of returning
 * a missing command.
 */
#include "app/command_bindings.h"

#include "protocol/command_catalogue.h"

#include <array>
#include <stdexcept>
#include <string>

namespace {

// The place texts are shared by every row of one panel or page, so each row's place reads the same
// as its siblings' when it is shown to the user.
constexpr const char* kLeft = "in the left panel";
constexpr const char* kStorage = "in the storage panel";
constexpr const char* kConfig = "on the \"Config\" page";
constexpr const char* kScreenSize = "on the \"Screen size\" page";
constexpr const char* kGamma = "on the \"GAMMA\" page";
constexpr const char* kExtra = "on the \"Extra Coding\" page";
constexpr const char* kTurbo = "on the \"TurboTimer\" page";
constexpr const char* kTransmission = "on the \"Transmission\" page";
constexpr const char* kKeys = "on the \"Keys emul\" page";
constexpr const char* kImages = "on the \"ver.7.6-7.7 Disk Image Loader\" page";
constexpr const char* kSd = "on the \"ver.7.5 SD File Manager\" page";

using B = CommandBinding;

// clang-format off
constexpr std::array kBindings = {
    // Left panel
    B{"Button50", "↑", "key-up", kLeft},
    B{"Button49", "↓", "key-down", kLeft},
    B{"Button51", "Reset", "reset", kLeft},
    B{"Button52", "Long Reset", "long-reset", kLeft},
    B{"Button54", "LONG+", "long-plus", kLeft},
    B{"Button53", "LONG-", "long-minus", kLeft},
    B{"BitBtn19", "Reboot", "reboot", kLeft},
    // Storage panel
    B{"BitBtn21", "Reset SERVICE Records", "reset-service-records", kStorage},
    B{"Button22", "Reset all BC", "reset-all-bc", kStorage},
    // "Config"
    B{"BitBtn22", "Read Config", "read-config", kConfig},
    B{"BitBtn34", "Erase Config", "erase-config", kConfig},
    B{"BitBtn23", "Save Config", "save-config", kConfig},
    // "Screen Setup", "Screen size"
    B{"BitBtn32", "Screen size setup", "screen-size-setup", kScreenSize},
    B{"Button15", "↑ Up", "top-line-up", kScreenSize},
    B{"Button14", "↓ Down", "top-line-down", kScreenSize},
    B{"Button17", "↑ Up", "bottom-line-up", kScreenSize},
    B{"Button16", "↓ Down", "bottom-line-down", kScreenSize},
    B{"BitBtn31", "Save size", "save-size", kScreenSize},
    B{"Button19", "Sleep In", "sleep-in", kScreenSize},
    B{"Button20", "Sleep Out", "sleep-out", kScreenSize},
    B{"BitBtn30", "Brightness", "brightness", kScreenSize},
    B{"BitBtn44", "Show Back-nd", "show-background", kScreenSize},
    B{"Button1222222222", "↑", "background-up", kScreenSize},
    B{"Button3234234234", "↓", "background-down", kScreenSize},
    B{"BitBtn48", "Save Background", "save-background", kScreenSize},
    B{"BitBtn49", "Save", "save-background", kScreenSize},
    // "Screen Setup", "GAMMA"
    B{"Button25", "Set GAMMA", "set-gamma-ili9481", kGamma},
    B{"Button32", "Set GAMMA", "set-gamma-hx8357c", kGamma},
    B{"Button40", "Set GAMMA", "set-gamma-ili9486", kGamma},
    B{"Button33", "Set default GAMMA", "set-default-gamma", kGamma},
    B{"Button35", "Set default GAMMA", "set-default-gamma", kGamma},
    B{"Button41", "Set default GAMMA", "set-default-gamma", kGamma},
    B{"BitBtn33", "Save", "save-gamma", kGamma},
    // "Extra Coding"
    B{"BitBtn28", "Read Extra Encode", "read-extra-coding", kExtra},
    B{"BitBtn29", "Save Extra Encode", "save-extra-coding", kExtra},
    // "TurboTimer"
    B{"BitBtn26", "Read ", "read-turbo-timer", kTurbo},
    B{"BitBtn27", "Save", "save-turbo-timer", kTurbo},
    // "Transmission"
    B{"BitBtn24", "Read ", "read-transmission", kTransmission},
    B{"BitBtn25", "Save", "save-transmission", kTransmission},
    // "Keys emul"
    B{"Button21", "Doors", "doors", kKeys},
    B{"CheckBox1", "kl 15", "kl15-on", kKeys, "kl15-off"},
    B{"Button29", "TurboTimer switch ON", "turbo-timer-on", kKeys},
    B{"Button30", "TurboTimer switch OFF", "turbo-timer-off", kKeys},
    B{"Button10", "↑", "key-up", kKeys},
    B{"Button9", "↓", "key-down", kKeys},
    B{"Button11", "Reset", "reset", kKeys},
    B{"Button12", "Long reset", "long-reset", kKeys},
    B{"Button24", "LONG+", "long-plus", kKeys},
    B{"Button23", "LONG-", "long-minus", kKeys},
    B{"Button47", "↑", "mirror-up", kKeys},
    B{"Button48", "↓", "mirror-down", kKeys},
    B{"Button68", "←", "mirror-left", kKeys},
    B{"Button67", "→", "mirror-right", kKeys},
    // "ver.7.6-7.7 Disk Image Loader"
    B{"Button38", "Check Flash Disk ...", "reset-service-records", kImages},
    B{"BitBtn35", "Wipe system sector", "erase-config", kImages},
    B{"BitBtn18", "Reboot", "reboot", kImages},
    // "ver.7.5 SD File Manager"
    B{"BitBtn9", "Update RG", "update-rg", kSd},
    B{"BitBtn20", "Reset SERVICE Records ...", "reset-service-records", kSd},
};
// clang-format on

const Command& commandNamed(const char* name)
{
    // findCommand yields a null pointer for a name the catalogue does not know. Throwing
    // std::logic_error turns a mistyped table entry into an error the caller can report, instead
    // of a null dereference.
    const Command* c = findCommand(name);
    if (!c)
        throw std::logic_error(std::string("no command ") + name + " in the catalogue");
    return *c;
}

}  // namespace

// The span views the constant array directly, so it and every binding pointer handed out stay
// valid for the program's lifetime.
std::span<const CommandBinding> commandBindings() { return kBindings; }

const CommandBinding* findBinding(std::string_view control)
{
    // This is a linear scan, and the first row whose control matches wins. Comparing a
    // std::string_view with a const char* compares the characters, not the pointers, so any string
    // with the same text matches. For example, "Button50" finds the left panel's key-up row, while
    // an empty or unknown name falls through to nullptr.
    for (const CommandBinding& b : kBindings)
        if (control == b.control)
            return &b;
    return nullptr;
}

const Command& boundCommand(const CommandBinding& binding, bool ticked)
{
    // whenCleared is taken only when the click left the box clear and the row has one. For
    // CheckBox1, ticked=false gives "kl15-off" and ticked=true gives "kl15-on". A plain button has
    // no whenCleared, so it ignores ticked: Button50 with false still sends "key-up".
    return commandNamed(!ticked && binding.whenCleared ? binding.whenCleared : binding.command);
}
