/*
 * Runs the settings backup, compare and restore commands of the command line. settingsCommand
 * checks what it can before any port opens: a readable file for compare and restore, a writable
 * place for backup, and a terminal or --yes for restore. It then opens a session and gives
 * CliSession::run a Job whose start calls backUp, compare or restore on a SettingsFileJob.
 * CliSettingsHost serves that job: it prints the difference table, asks before restoring unless
 * --yes is given, prints the end message and maps the job's end to an exit code.
 */
#include "cli/settings_commands.h"

#include "cli/cli_session.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/terminal_question.h"
#include "protocol/protocol_states.h"
#include "settings/settings_file_job.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// The command line's side of the settings job: messages on the terminal, the question on it.
class CliSettingsHost : public SettingsFileJobHost {
public:
    CliSettingsHost(CliSession& session, const CliOptions& options) : session_(session), options_(options) {}

    void settingsProgress(const QString&) override {}
    // Prints the differences and records whether there were any, for compare's exit code. Without
    // onRestore it only prints. Otherwise the answer carries whether to write the file's serial
    // number (serialChoice 2), and is passed on at once with --yes, or after a yes on the
    // terminal.
    void settingsComparison(const SettingsComparison& c, std::function<void(SettingsComparisonAnswer)> onRestore) override
    {
        std::fputs(differenceTable(c.rows).c_str(), stdout);
        differs_ = !c.rows.empty();
        const bool writeFileSerial = options_.serialChoice == 2;
        if (c.otherDisplay)
            std::printf("%s is from the display with serial number %u; this one has %u: %s.\n", qPrintable(c.fileName),
                        c.fileSerial, c.displaySerial,
                        writeFileSerial ? "writing the file's serial number"
                                        : "keeping this display's serial number (--write-serial to write the file's)");
        std::fflush(stdout);
        if (!onRestore)
            return;
        const SettingsComparisonAnswer answer{writeFileSerial};
        if (options_.yes) {
            onRestore(answer);
            return;
        }
        // asking_ keeps done() false while the question is open, so the session does not end under
        // it. A no sets declined_, which ends the command with the usage exit code.
        asking_ = true;
        askOnTerminal("Write these settings to the display? [y/N] ", &session_.loop(), [this, answer, onRestore](bool yes) {
            asking_ = false;
            if (yes) {
                onRestore(answer);
            } else {
                std::fprintf(stderr, "korvane: not confirmed; nothing was sent.\n");
                declined_ = true;
            }
        });
    }
    void settingsFinished(const SettingsJobEnd& end) override
    {
        end_ = end;
        finished_ = true;
        // Done and NothingToDo print bare on standard output; every other end goes to standard
        // error with the program's prefix.
        std::FILE* out =
            end.kind == SettingsJobEnd::Kind::Done || end.kind == SettingsJobEnd::Kind::NothingToDo ? stdout : stderr;
        std::fprintf(out, "%s%s\n", out == stderr ? "korvane: " : "", qPrintable(end.message));
        std::fflush(out);
    }
    SettingsOrigin settingsOrigin() const override
    {
        SettingsOrigin origin;
        origin.port = QString::fromStdString(session_.comm().ComName());
        // Storage sizes are filled only once the host has them: the four disks and the SD size.
        if (const std::optional<SizeReply>& s = session_.host().sizes())
            origin.storage = StorageSizes{{s->disks[0], s->disks[1], s->disks[2], s->disks[3]}, s->sdMegabytes()};
        return origin;
    }

    // Finished means the job reported its end or the user declined, and no question is still open.
    bool done() const { return (finished_ || declined_) && !asking_; }
    int exitCode() const
    {
        // Checked first, since a declined restore never gets an end from the job and end_ keeps
        // its default.
        if (declined_)
            return ExitCode::kUsage;
        switch (end_.kind) {
        case SettingsJobEnd::Kind::Done:
            // as cmp and diff answer: a comparison read whole that found differences
            return options_.command == "compare" && differs_ ? ExitCode::kFailed : ExitCode::kDone;
        case SettingsJobEnd::Kind::NothingToDo:
            return ExitCode::kDone;
        case SettingsJobEnd::Kind::BadFile:
            return ExitCode::kUsage;
        case SettingsJobEnd::Kind::Interrupted:
            // the sequence may see the line go before the session does
            return end_.outcome.end == BackupOutcome::End::LineLost ? ExitCode::kPort : ExitCode::kFailed;
        case SettingsJobEnd::Kind::NotSaved:
        case SettingsJobEnd::Kind::Mismatch:
            return ExitCode::kFailed;
        }
        // Reached only for a kind outside the cases above.
        return ExitCode::kFailed;
    }

private:
    CliSession& session_;
    const CliOptions& options_;
    SettingsJobEnd end_;
    bool finished_ = false;
    bool declined_ = false;
    bool asking_ = false;
    bool differs_ = false;  // the comparison found a field that differs
};

// width is always at least text's size here, because differenceTable passes the column's widest
// cell plus 2.
QString padded(const QString& text, qsizetype width) { return text + QString(width - text.size(), QLatin1Char(' ')); }

}  // namespace

// The first row is a header. Each column's width is its widest cell, header included. Every column
// but the last is padded to width + 2, and the last is left unpadded, so no line ends in spaces.
// For example, if the widest Field cell is 10 chars, the File column starts 12 chars after
// Field's.
std::string differenceTable(const std::vector<SettingsDifference>& rows)
{
    if (rows.empty())
        return {};
    std::vector<std::array<QString, 4>> cells{
        {QStringLiteral("Record"), QStringLiteral("Field"), QStringLiteral("Display"), QStringLiteral("File")}};
    for (const SettingsDifference& d : rows)
        cells.push_back({settingsRecordName(d.record), d.field, d.display, d.file});
    std::array<qsizetype, 4> widths{};
    for (const auto& row : cells)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    std::string table;
    for (const auto& row : cells) {
        QString line;
        for (size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? padded(row[i], widths[i] + 2) : row[i];
        table += line.toStdString() + "\n";
    }
    return table;
}

int settingsCommand(const CliOptions& o)
{
    // The path is made absolute before the session starts, so the job and its messages use one
    // full path.
    const QString path = QFileInfo(QString::fromLocal8Bit(o.arguments[0].c_str())).absoluteFilePath();
    // A file to compare or restore is checked before the port is opened: a bad one sends nothing.
    if (o.command != "backup") {
        const SettingsFileLoad load = readSettingsFile(path);
        if (!load.file) {
            std::fprintf(stderr, "korvane: %s. Nothing was sent.\n", qPrintable(load.error));
            return ExitCode::kUsage;
        }
    }
    // A backup's file is written once the whole display has been read: a place it cannot be written
    // is told before the port opens.
    if (o.command == "backup") {
        if (const QString problem = settingsFileWritable(path); !problem.isEmpty()) {
            std::fprintf(stderr, "korvane: %s. Nothing was read.\n", qPrintable(problem));
            return ExitCode::kUsage;
        }
    }
    // Without --yes a restore must ask, and it can ask only when standard input is a terminal.
    if (o.command == "restore" && !o.yes && !isTerminal(stdin)) {
        std::fprintf(stderr,
                     "korvane: restore asks before it writes, and there is no terminal to ask on; nothing was sent. "
                     "Repeat with --yes.\n");
        return ExitCode::kUsage;
    }
    CliSession session(CliSession::Settings{o.port, o.linkIndex, o.timeoutMs, o.verbose, o.logFile});
    int code = 0;
    // On failure choosePort has already printed its reason and set the exit code returned here.
    if (!session.choosePort(code))
        return code;
    CliSettingsHost host(session, o);
    SettingsFileJob settingsJob(session.loop(), host, nullptr, nullptr);
    // Until start has run, the host counts as not done and the loop may already be idle, so
    // finished must also require started.
    bool started = false;
    CliSession::Job job;
    job.start = [&] {
        started = true;
        if (o.command == "backup")
            settingsJob.backUp(path);
        else if (o.command == "compare")
            settingsJob.compare(path);
        else
            settingsJob.restore(path);
    };
    job.finished = [&] { return started && host.done() && session.loop().state() == State::kIdle; };
    job.result = [&] { return host.exitCode(); };
    // An interruption stops the job's sequence; the job then reports its end through
    // settingsFinished.
    job.interrupted = [&] { settingsJob.sequence().stop(); };
    return session.run(job);
}
