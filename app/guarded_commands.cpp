/*
 * Builds the confirmation question for a control whose bound command is irreversible. The
 * control's name is looked up among the command bindings, and the command it resolves to is
 * checked for its irreversible flag. guardQuestion then writes the text: the command's hex code,
 * its effect from a small table, the other controls bound to the same command, and a note when the
 * reply fills the "Config" page.
 */
#include "app/guarded_commands.h"

#include "app/command_bindings.h"
#include "protocol/command_catalogue.h"

#include <QStringList>

#include <array>

namespace {

// What the display does on each irreversible command, in a sentence.
struct Consequence {
    // Matched against Command::name by string content, not by pointer.
    const char* command;
    const char* effect;
};

constexpr std::array kConsequences = {
    Consequence{"erase-config", "The display erases its stored configuration (its system sector)."},
    Consequence{"reset-service-records", "The display resets its service records."},
    Consequence{"reset-all-bc", "The display resets all values of its on-board computer (BC)."},
};

// Linear search of the table; an irreversible command missing from it gets the generic sentence at
// the end.
QString effectOf(const Command& command)
{
    for (const Consequence& c : kConsequences)
        if (std::string_view(command.name) == c.command)
            return QString::fromLatin1(c.effect);
    return QStringLiteral("The display changes what it has stored.");
}

// The irreversible command the control sends, or nullptr.
const Command* guardedCommandOf(std::string_view control)
{
    const CommandBinding* binding = findBinding(control);
    if (!binding)
        return nullptr;
    const Command& command = boundCommand(*binding);
    return command.irreversible ? &command : nullptr;
}

QString quoted(const char* caption) { return QLatin1Char('"') + QString::fromUtf8(caption) + QLatin1Char('"'); }

}  // namespace

bool isGuardedCommand(std::string_view control) { return guardedCommandOf(control) != nullptr; }

std::optional<Question> guardQuestion(std::string_view control)
{
    const Command* command = guardedCommandOf(control);
    if (!command)
        return std::nullopt;
    // guardedCommandOf has just found this binding, so the lookup cannot return null here.
    const CommandBinding& binding = *findBinding(control);

    QStringList others;
    for (const CommandBinding& other : commandBindings()) {
        // Commands are compared by address, so only bindings that resolve to the very same
        // catalogue entry are listed.
        if (&other == &binding || &boundCommand(other) != command)
            continue;
        others << quoted(other.caption) + QLatin1Char(' ') + QString::fromUtf8(other.place);
    }

    Question q;
    q.title = QString::fromUtf8(binding.caption).trimmed();
    q.text = QStringLiteral("%1 sends command %2 to the display. %3 This cannot be undone.")
                 .arg(quoted(binding.caption), QString::asprintf("0x%02X", unsigned{command->code}), effectOf(*command));
    // With others A, B and C, the text reads: "A", "B" and "C" send the same command.
    if (others.size() == 1)
        q.text += QStringLiteral("\n\n%1 sends the same command.").arg(others.front());
    else if (others.size() > 1)
        q.text += QStringLiteral("\n\n%1 and %2 send the same command.")
                      .arg(others.mid(0, others.size() - 1).join(QStringLiteral(", ")), others.back());
    if (command->reply == State::kConfigReply)
        q.text += QStringLiteral("\n\nThe display then answers with its configuration, which fills the \"Config\" page.");
    // The confirm button repeats the trimmed caption, so it names the action it takes.
    q.confirmCaption = q.title;
    return q;
}
