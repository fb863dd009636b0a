#pragma once
#include <optional>
#include <string_view>

#include "app/questions.h"

// The commands that cannot be undone (the catalogue marks them irreversible): erasing the
// configuration, resetting the service records, resetting the on-board computer. Several buttons
// send each of them, under captions that do not say so ("Check Flash Disk ..." resets the service
// records too).

// Whether the control sends one of those commands.
bool isGuardedCommand(std::string_view control);

// The question to ask before the control's command goes out: what the display will do, and
// which other buttons, on which page, send the same command. None for an unguarded control.
std::optional<Question> guardQuestion(std::string_view control);
