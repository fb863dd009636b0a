/*
 * Turns a command line's words into a CliOptions and holds the help texts. parseCliOptions walks
 * the words once. The first plain word must be a command from kCommands, and later plain words
 * become its arguments. Each option either sets a flag or, if it is listed in kValueOptions, takes
 * a value from '=' or from the next word and hands it to applyValue for checking. The first error
 * stops the walk and stays in o.error. After the walk, the checks that need the whole line (a
 * command given, flags that suit it, argument counts) run only when no error, --help or --version
 * came first.
 */
#include "cli/cli_options.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

constexpr std::array kCommands = {"ports", "info", "send", "sd-upload", "flash", "backup", "compare", "restore"};
// One day in seconds, the same bound the --timeout error message spells out as 86400.
constexpr int kMaxTimeoutSeconds = 24 * 3600;

// Accepts only 1 to 9 decimal digits, so the largest value is 999 999 999 and atoi cannot overflow
// an int. Signs, spaces and text such as "12abc" are refused; "007" gives 7.
std::optional<int> parseInt(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return std::atoi(text.c_str());
}

// Options that take a value, and which subcommands accept them ("" for every one).
struct ValueOption {
    std::string_view name;
    std::string_view commands;
};
// Every command except ports, which never opens a port.
constexpr std::string_view kDisplayCommands = "info send sd-upload flash backup compare restore";
// Looked up by exact name. --to and --codepage apply only to sd-upload, and --slot only to flash.
constexpr std::array kValueOptions = {
    ValueOption{"--port", kDisplayCommands}, ValueOption{"--link", kDisplayCommands}, ValueOption{"--timeout", kDisplayCommands},
    ValueOption{"--log", kDisplayCommands},  ValueOption{"--to", "sd-upload"},        ValueOption{"--codepage", "sd-upload"},
    ValueOption{"--slot", "flash"},
};

// Compares whole words between the spaces, so "send" matches within kDisplayCommands, but "sd"
// does not match "sd-upload".
bool accepts(std::string_view commands, const std::string& command)
{
    size_t at = 0;
    while (at < commands.size()) {
        size_t end = commands.find(' ', at);
        if (end == std::string_view::npos)
            end = commands.size();
        if (commands.substr(at, end - at) == command)
            return true;
        // After the last word, end equals the size, so at passes it and the loop ends.
        at = end + 1;
    }
    return false;
}

// A bad value is reported only through o.error and leaves the field at its default. Since
// parseCliOptions sets no further fields once o.error is set, the first error is the one kept.
void applyValue(CliOptions& o, std::string_view name, const std::string& value)
{
    if (name == "--port") {
        // An empty name would fall back to the only port there is: a script's unset variable
        // must not pick a port for it.
        if (value.empty())
            o.error = "--port needs a port name, not an empty one";
        else
            o.port = value;
    } else if (name == "--link") {
        // Only these lower-case spellings are taken; "UART" is refused. They map to link indexes
        // 0, 1 and 2.
        if (value == "uart")
            o.linkIndex = 0;
        else if (value == "bluetooth")
            o.linkIndex = 1;
        else if (value == "wifi")
            o.linkIndex = 2;
        else
            o.error = "--link takes uart, bluetooth or wifi, not '" + value + "'";
    } else if (name == "--timeout") {
        // "--timeout 10" gives 10 000 ms. The largest value, 86 400 s, gives 86 400 000 ms, which
        // still fits an int. "0" and "1.5" are refused.
        const auto seconds = parseInt(value);
        if (!seconds || *seconds < 1 || *seconds > kMaxTimeoutSeconds)
            o.error = "--timeout takes whole seconds from 1 to 86400, not '" + value + "'";
        else
            o.timeoutMs = *seconds * 1000;
    } else if (name == "--log") {
        o.logFile = value;
    } else if (name == "--to") {
        // The SD folder is used as typed, as the page's folder box does; it must end with '/'.
        if (value.empty() || value.front() != '/' || value.back() != '/')
            o.error = "--to takes an SD folder that starts and ends with '/', such as /logos/";
        else
            o.to = value;
    } else if (name == "--codepage") {
        // Only the five code pages 1250 to 1254 are accepted; any other number, or a non-number,
        // sets the error.
        const auto page = parseInt(value);
        if (!page || *page < 1250 || *page > 1254)
            o.error = "--codepage takes 1250 to 1254, not '" + value + "'";
        else
            o.codePage = *page;
    } else if (name == "--slot") {
        // A value outside 1 to 8 is not stored, so o.slot stays 0, the value the flash check below
        // reads as "no slot given".
        const auto slot = parseInt(value);
        if (!slot || *slot < 1 || *slot > 8)
            o.error = "--slot takes 1 to 8, not '" + value + "'";
        else
            o.slot = *slot;
    }
}

}  // namespace

// An exact, case-sensitive match against kCommands, so "Info" is not a command.
bool isCommand(const std::string& name)
{
    for (const char* c : kCommands)
        if (name == c)
            return true;
    return false;
}

CliOptions parseCliOptions(const std::vector<std::string>& args)
{
    CliOptions o;
    std::vector<std::string> words;
    bool optionsEnded = false;
    // The walk stops at the first error, and the words after it are never looked at.
    for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
        std::string arg = args[i];
        // A plain word is anything after "--", an empty string, a word not starting with '-', or a
        // lone "-".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            // Only the first plain word has to be a command: "korvane logos info" fails on
            // "logos", while in "korvane send logos" the word logos is an argument.
            if (o.command.empty() && words.empty() && !isCommand(arg)) {
                o.error = "unknown command '" + arg + "'";
                break;
            }
            if (o.command.empty())
                o.command = arg;
            else
                o.arguments.push_back(arg);
            words.push_back(arg);
            continue;
        }
        // After "--", every word counts as a plain word, even one that starts with '-', so "send
        // -- -x" gives "-x" as an argument.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Only words starting with "--" are split at the first '=': "--timeout=5" becomes name
        // "--timeout" and value "5". "-y=1" stays whole and fails as an unknown option.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--yes" || arg == "-y") {
            o.yes = true;
        } else if (arg == "--quiet" || arg == "-q") {
            o.quiet = true;
        } else if (arg == "--verbose" || arg == "-v") {
            o.verbose = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--list") {
            o.list = true;
        } else if (arg == "--keep-serial" || arg == "--write-serial") {
            // Refused at once when the command is already known and is not restore. When the flag
            // comes before the command, the checks after the loop judge it instead.
            if (!o.command.empty() && o.command != "restore") {
                o.error = arg + " applies to 'restore' only";
                break;
            }
            // serialChoice is 0 for unset, 1 for keep and 2 for write. Repeating the same flag is
            // allowed, but giving the other flag is an error.
            if (o.serialChoice != 0 && o.serialChoice != (arg == "--write-serial" ? 2 : 1)) {
                o.error = "--keep-serial and --write-serial exclude each other";
                break;
            }
            o.serialChoice = arg == "--write-serial" ? 2 : 1;
        } else {
            // Names in kValueOptions are distinct, so at most one entry matches.
            const ValueOption* known = nullptr;
            for (const ValueOption& v : kValueOptions)
                if (arg == v.name)
                    known = &v;
            if (!known) {
                o.error = "unknown option '" + arg + "'";
                break;
            }
            // The next word is taken as the value whatever it looks like: "--port -v" sets the
            // port to "-v". The ++i below consumes that word so the loop does not read it as an
            // option.
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    o.error = arg + " needs a value";
                    break;
                }
                value = args[++i];
            }
            // This check runs only once the command is known, so it covers options written after
            // the command.
            if (!o.command.empty() && !accepts(known->commands, o.command)) {
                o.error = arg + " does not apply to '" + o.command + "'";
                break;
            }
            applyValue(o, known->name, value);
        }
    }
    // With --help or --version the whole-line checks are skipped, so "korvane --help" without a
    // command is not an error.
    if (!o.error.empty() || o.help || o.version)
        return o;
    // Only the first branch that matches is tested. --json and --list are therefore judged before
    // any per-command argument count.
    if (o.command.empty()) {
        o.error = "no command given";
    } else if (o.json && o.command != "ports") {
        o.error = "--json applies to 'ports' only";
    } else if (o.list && o.command != "send") {
        o.error = "--list applies to 'send' only";
    } else if (o.command == "ports" || o.command == "info") {
        if (!o.arguments.empty())
            o.error = "'" + o.command + "' takes no arguments";
    } else if (o.command == "send") {
        // send wants either --list alone or at least one command name, never both.
        if (o.list && !o.arguments.empty())
            o.error = "'send --list' takes no command names";
        else if (!o.list && o.arguments.empty())
            o.error = "'send' needs at least one command name (see 'korvane send --list')";
    } else if (o.command == "sd-upload") {
        if (o.arguments.size() != 1)
            o.error = "'sd-upload' takes one folder";
    } else if (o.serialChoice != 0 && o.command != "restore") {
        o.error = "--keep-serial and --write-serial apply to 'restore' only";
    } else if (o.command == "backup" || o.command == "compare" || o.command == "restore") {
        if (o.arguments.size() != 1)
            o.error = "'" + o.command + "' takes one settings file";
    } else if (o.command == "flash") {
        if (o.arguments.size() != 1)
            o.error = "'flash' takes one image file";
        else if (o.slot == 0)
            o.error = "'flash' needs --slot 1 to 8";
    }
    return o;
}

std::string programHelp()
{
    // A raw string, returned exactly as written, with no substitution.
    return R"(Usage: korvane COMMAND [OPTIONS] [ARGUMENTS]

Talks to the Korvane display over a serial port, as the window does, from a terminal or a script.

Commands:
  ports                 list the serial ports in the picker's order
  info                  greet the display, print its storage sizes, say goodbye
  send NAME[=VALUE]...  send commands by name, as the window's buttons do (see 'korvane send --list')
  sd-upload DIR         upload every file of DIR to the SD card
  flash --slot N FILE   load one image into flash slot N (1 to 8)
  backup FILE           save the display's four settings records in FILE
  compare FILE          list the fields in which the display differs from FILE
  restore FILE          write FILE's settings to the display and read them back

Options for the commands that talk to the display:
  --port PORT           the display's port: COMn as 'korvane ports' lists it, a device path such as
                        /dev/ttyUSB0, a network bridge's tcp://host:port or rfc2217://host:port, or
                        a paired Bluetooth module, rfcomm://AA:BB:CC:DD:EE:FF (channel 1) or
                        rfcomm://AA:BB:CC:DD:EE:FF:N; without it, the only port there is
  --link TYPE           uart (default), bluetooth or wifi, as the window's "Link type"
  --timeout SECONDS     how long to wait for the port and for each answer (default 10)
  --yes, -y             go on where the window would ask first
  --quiet, -q           no progress bar, only the result lines
  --verbose, -v         print a protocol trace (every frame, in hex, with its time and name) on stderr
  --log FILE            write the protocol trace to FILE
  --help, -h            this help, or a command's ('korvane sd-upload --help')
  --version             the program's version

Exit status: 0 all done; 1 some file or record failed, or compare found a difference;
2 usage, or refused without --yes; 3 the port is not listed, cannot be opened or was lost;
4 the display did not answer in time; 130 stopped by Ctrl+C.

Examples:
  korvane ports
  korvane info --port COM3
  korvane sd-upload ./logos --to /logos/
  korvane flash --slot 8 logos.imz
  korvane backup car.json
  korvane restore --yes car.json
)";
}

// Returns the help for one command, matched by exact name.
std::string commandHelp(const std::string& command)
{
    if (command == "ports")
        return R"(Usage: korvane ports [--json]

Lists the serial ports in the order of the window's port picker: the port name, the device path
and, for a USB adapter, its product name. One port per line; --json prints one JSON array.

Examples:
  korvane ports
  korvane ports --json
)";
    if (command == "info")
        return R"(Usage: korvane info [--port PORT] [--link TYPE] [--timeout SECONDS]

Opens the port, greets the display, prints the sizes of Disk 0 to Disk 3 and of the SD card,
and says goodbye. Exits 3 when the port cannot be opened within --timeout seconds, 4 when the
display does not answer within them.

Examples:
  korvane info
  korvane info --port COM3 --link wifi
  korvane info --port /dev/ttyUSB0 --timeout 5 --verbose
)";
    if (command == "send")
        return R"(Usage: korvane send [--yes] NAME[=VALUE]...
       korvane send --list

Sends commands of the catalogue the window's buttons send, by name, one after the other, with
the same frames. --list shows each command with its frame and label. Two take a number, as the
spin edit beside their button gives it: brightness=0..100 and doors=0..64. The mirror moves
(mirror-up, mirror-down, mirror-left, mirror-right) take the mirror as =left or =right; without
it none is chosen, as on the page at start. Commands that read a record print its bytes in hex.
reset-service-records (0x37), reset-all-bc (0x28) and erase-config (0x10) cannot be undone: they
need --yes. The saves and the gamma tables send the values of a page of the window and are not
sent from here (the settings records go with 'korvane restore').

Examples:
  korvane send --list
  korvane send kl15-on
  korvane send brightness=70 mirror-left=right
  korvane send read-config
  korvane send --yes reset-all-bc
)";
    if (command == "sd-upload")
        return R"(Usage: korvane sd-upload DIR [--to /FOLDER/] [--codepage N] [--yes]

Uploads every file of DIR, sorted by name, into the SD card folder given by --to (default /),
as "Load Packet" does: 250-byte blocks, each checked against the display's sum, names written
in the code page of the locale (1250 to 1254; --codepage to choose). Prints one line per file
with its result and exits 1 when any file failed. A name the display cannot be told (not in
the code page, or too long) is refused before anything is sent unless --yes is given; the file
then ends in its error.

Examples:
  korvane sd-upload ./logos --to /logos/
  korvane sd-upload ./sounds --to /snd/ --codepage 1251
)";
    if (command == "flash")
        return R"(Usage: korvane flash --slot N FILE [--yes]

Loads one image file into flash slot N, numbered 1 to 8 as the "Disk Image Loader" page shows
them, in 1024-byte blocks, each checked against the display's sum. Where the window asks first,
this refuses unless --yes is given, with the window's words: a file larger than the disk the
display reports for slots 1 to 4, a disk it reports as 0 Mb (absent), or a file named as another
slot's usual file (sys.imz, disk1.imz, disk2.imz, disk3.imz, fdisk.imz, backs.imz, diag.imz,
logos.imz). Any other name is yours to choose.

Examples:
  korvane flash --slot 1 sys.imz
  korvane flash --slot 8 --port COM3 logos.imz
)";
    if (command == "backup")
        return R"(Usage: korvane backup FILE

Reads the display's four settings records (configuration, extra coding, TurboTimer and
transmission) and saves them in FILE, the same JSON file the window's "Back up settings…"
writes: each record's raw bytes in hex and its fields with the pages' names. The file is written
through a temporary file, so a failed save never leaves half a file. Exits 1 when the file
cannot be written.

Examples:
  korvane backup car.json
  korvane backup --port COM3 /media/usb/car-2026-12-10.json
)";
    if (command == "compare")
        return R"(Usage: korvane compare FILE

Reads the display's four settings records and prints, field by field, where they differ from
FILE: a table of record, field, display and file. Only the four reads are sent; nothing is
written to the display. A file that is not a settings file, of a newer version, or with a record
of the wrong length or bad hex is refused with its reason (exit 2) before the port is opened.

Exits 0 when the display holds what FILE holds and 1 when some field differs, as cmp and diff
do; a read cut short ends as for any command, 3 for a port lost and 4 for no answer in time.

Examples:
  korvane compare car.json
  korvane compare --port /dev/ttyUSB0 car.json
)";
    if (command == "restore")
        return R"(Usage: korvane restore FILE [--yes] [--keep-serial | --write-serial]

Reads the display's settings, prints where they differ from FILE, and asks before writing
(on a terminal; without one it refuses unless --yes is given, and sends nothing). Before
writing it saves the display's records next to FILE (car-before-restore.json for car.json),
so the restore can be undone; then it writes each differing record as its save frame carries it,
reads all four back and compares them with FILE. A file of another display keeps this
display's serial number unless --write-serial is given. Exits 1 when a record came back
different, 2 when the file is bad or the restore was not confirmed.

Examples:
  korvane restore car.json
  korvane restore --yes car.json
  korvane restore --yes --write-serial other-display.json
)";
    // Any name that is not one of the eight commands gets an empty string.
    return {};
}
