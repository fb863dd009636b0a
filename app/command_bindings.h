#pragma once
#include <span>
#include <string_view>

struct Command;

// Which command each button of the window sends: the button's object name, its caption, the
// catalogue's command and where the button is. Several buttons may send one command ("Reboot" on
// the left panel and on the image page; "Reset SERVICE Records" in the storage panel, on the SD
// page and as "Check Flash Disk ..."). A check box sends `command` when the click leaves it
// ticked and `whenCleared` when it leaves it clear.
struct CommandBinding {
    const char* control;  // the object name, e.g. "Button50"
    const char* caption;  // the button's caption as the user sees it
    const char* command;  // the catalogue's name of the command, e.g. "key-up"
    const char* place;    // where the button is: "on the \"Config\" page"
    const char* whenCleared = nullptr;
};

std::span<const CommandBinding> commandBindings();
// The binding of a control, or nullptr.
const CommandBinding* findBinding(std::string_view control);
// The command a press of the binding's control sends; `ticked` is the tick a check box's click left.
const Command& boundCommand(const CommandBinding& binding, bool ticked = true);
