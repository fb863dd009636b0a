// korvane backup, compare and restore against the simulated display with its records set: the
// file holds the display's records byte for byte, the comparison lists exactly what changed, a
// restore writes the differing records and reads them back, and a bad file or a restore nobody
// confirmed sends nothing.
#include "tests/cli/cli_fixture.h"
#include "tests/support/settings_records_fixture.h"

#include "settings/settings_file.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The four record reads that a whole read of the display sends, in this order. A backup sends only
// these, and a restore sends them both before and after its writes.
const std::vector<std::string> kReadAll = {"read config", "read extra coding", "read turbo timer", "read transmission"};

// Wraps the frames of one korvane run in the greeting before them and the goodbye after them. For
// example, greeted({"read config"}) gives hello, size query, read config, goodbye. The list is
// taken by value, so the caller's copy is left unchanged.
std::vector<std::string> greeted(std::vector<std::string> middle)
{
    middle.insert(middle.begin(), {"hello", "size query"});
    middle.push_back("goodbye");
    return middle;
}

class CliSettings : public Cli {
protected:
    void startWith(const SettingsRecords& records) { startSim({}, {{4, 4, 4, 4}, 512}, records); }
    QString path(const char* name) const { return root.filePath(QString::fromLatin1(name)); }
    // A file that cannot be read fails the test with the loader's own error. It then yields an
    // empty snapshot, so the comparison that follows also fails instead of dereferencing a missing
    // file.
    SettingsSnapshot fileRecords(const char* name) const
    {
        const SettingsFileLoad load = readSettingsFile(path(name));
        EXPECT_TRUE(load.file) << load.error.toStdString();
        return load.file ? load.file->records : SettingsSnapshot{};
    }
};

TEST_F(CliSettings, BackUpCompareWithTwoFieldsChangedAndRestoreWithReadBack)
{
    startWith(startingRecords());
    const Outcome backup = run({"backup", "--port", "COM3", path("car.json")});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(backup.out, "Settings backed up to car.json.\n");
    EXPECT_EQ(fileRecords("car.json"), displayRecords(startingRecords()));
    // A backup writes nothing to the display: between the greeting and the goodbye there are only
    // the four reads.
    EXPECT_EQ(frameNames(), greeted(kReadAll));

    // Compared with the display it came from, the file differs in nothing: exit 0, as cmp answers.
    startWith(startingRecords());
    const Outcome same = run({"compare", "--port", "COM3", path("car.json")});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_EQ(same.out, "Compared with car.json: 0 difference(s).\n");

    // The display's language and cooling time change behind the file's back.
    SettingsRecords changed = startingRecords();
    // The starting records hold 20 in this byte, as the File column below shows, and 120 as the
    // cooling time. The display now holds 2 and 150 there.
    changed.config[22] = 2;
    changed.turboTimer[0] = 150;
    startWith(changed);
    const Outcome compare = run({"compare", "--port", "COM3", path("car.json")});
    // Exit 1 means the display was read whole and differs from the file. A comparison cut short by
    // a lost line gives 3 instead, as the lost-line test checks.
    EXPECT_EQ(compare.exitCode, 1) << "a display read whole that differs from the file: " << compare.err.toStdString();
    EXPECT_EQ(compare.out.toStdString(),
              "Record      Field                Display                                File\n"
              "Config      6. Language          2 English (km, litr, C, bar, l/100km)  20 Ελληνικά (km, litr, C, bar, l/100km)\n"
              "TurboTimer  Cooling, Time (sec)  150                                    120\n"
              "Compared with car.json: 2 difference(s).\n");
    EXPECT_EQ(frameNames(), greeted(kReadAll)) << "a comparison writes nothing";

    startWith(changed);
    const Outcome restore = run({"restore", "--yes", "--port", "COM3", path("car.json")});
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    EXPECT_TRUE(restore.out.endsWith("Restored from car.json (read Config, Extra Coding, TurboTimer, Transmission; "
                                     "written Config, TurboTimer); read back, the display holds what was written. "
                                     "Before: car-before-restore.json.\n"))
        << restore.out.toStdString();
    // First the four reads find what differs. Then one save goes out for each of the two changed
    // records, and none for the others. Then the four reads run again to check what was written.
    std::vector<std::string> expected = kReadAll;
    expected.insert(expected.end(), {"save config", "save turbo timer"});
    expected.insert(expected.end(), kReadAll.begin(), kReadAll.end());
    EXPECT_EQ(frameNames(), greeted(expected)) << "only the differing records are written, then all read back";
    // After the read-back, the simulator holds exactly the file's records. The copy saved before
    // writing holds the display as it was, with both changed fields.
    EXPECT_EQ(displayRecords(server->simulator().state()), fileRecords("car.json"));
    EXPECT_EQ(fileRecords("car-before-restore.json"), displayRecords(changed));
}

TEST_F(CliSettings, AFileOfAnotherDisplayKeepsThisSerialUnlessWriteSerialIsGiven)
{
    SettingsFile other;
    other.saved = QDateTime::currentDateTimeUtc();
    other.records = displayRecords(startingRecords());
    // The file's Config record gets another display's serial bytes and a new byte 22. Every case
    // must carry byte 22 to the display, while the serial bytes follow the flags.
    Bytes config = *other.records[SettingsRecordKind::Config];
    config[0] = 0x72;  // serial number 70002
    config[8] = 0xE2;  // and its companion
    config[22] = 5;
    other.records[SettingsRecordKind::Config] = config;
    ASSERT_EQ(writeSettingsFile(path("other.json"), other), QString());

    // With no flag, a restore behaves as with --keep-serial. Only --write-serial puts the file's
    // serial and companion bytes on the display, and the output names the choice made.
    const struct {
        QStringList flags;
        uint8_t serialByte;
        uint8_t companion;
        const char* says;
    } cases[] = {
        {{}, 0x71, 0xE1, "keeping this display's serial number"},
        {{"--keep-serial"}, 0x71, 0xE1, "keeping this display's serial number"},
        {{"--write-serial"}, 0x72, 0xE2, "writing the file's serial number"},
    };
    for (const auto& c : cases) {
        startWith(startingRecords());
        const Outcome r = run(QStringList{"restore", "--yes", "--port", "COM3", path("other.json")} + c.flags);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("other.json is from the display with serial number 70002; this one "
                                                  "has 70001: ")
                                   + c.says))
            << r.out.toStdString();
        const DisplayState s = server->simulator().state();
        EXPECT_EQ(s.config[0], c.serialByte) << c.flags.join(' ').toStdString();
        EXPECT_EQ(s.config[8], c.companion) << c.flags.join(' ').toStdString();
        EXPECT_EQ(s.config[22], 5);
    }
}

TEST_F(CliSettings, ARestoreNobodyConfirmedAndBadFilesSendNothing)
{
    startWith(startingRecords());
    SettingsFile good;
    good.records = displayRecords(startingRecords());
    // badSettingsFiles derives each broken file from the JSON of a good one. Each comes with the
    // message that korvane's error must begin with.
    const QByteArray json = settingsFileJson(good);
    writeFile(path("good.json"), json);
    const std::vector<BadSettingsFile> bad = badSettingsFiles(json);
    for (const auto& b : bad) {
        writeFile(path(b.file), b.bytes);
        for (const char* command : {"compare", "restore"}) {
            // Even with --yes, both commands refuse every bad file with usage exit 2. The error
            // starts with korvane's prefix and the file's message, and ends saying nothing was
            // sent.
            const Outcome r = run({command, "--yes", "--port", "COM3", path(b.file)});
            EXPECT_EQ(r.exitCode, 2) << command << " " << b.file;
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("korvane: ") + QString::fromUtf8(b.message))) << r.err.toStdString();
            EXPECT_TRUE(r.err.endsWith(QStringLiteral("Nothing was sent.\n"))) << r.err.toStdString();
        }
    }
    // Standard input is no terminal here: without --yes there is nobody to ask.
    const Outcome unasked = run({"restore", "--port", "COM3", path("good.json")});
    // Without --yes, and with no terminal on standard input, the restore cannot ask. So it stops
    // with 2 instead of writing without confirmation.
    EXPECT_EQ(unasked.exitCode, 2);
    EXPECT_TRUE(unasked.err.contains("no terminal to ask on; nothing was sent. Repeat with --yes.")) << unasked.err.toStdString();
    // loggedNames must stay empty across every run of this test. The failure text says what an
    // entry in it would mean.
    EXPECT_TRUE(loggedNames().empty()) << "the port was opened";
}

// A restore asks on the terminal: korvane's standard input is a pseudo-terminal the test answers.
TEST_F(CliSettings, OnATerminalARestoreWritesOnlyWhenTheAnswerIsYes)
{
    // The display holds 150 as the cooling time while the file holds the starting 120. So a
    // confirmed restore sends exactly one save turbo timer frame.
    SettingsRecords changed = startingRecords();
    changed.turboTimer[0] = 150;
    SettingsFile file;
    file.records = displayRecords(startingRecords());
    ASSERT_EQ(writeSettingsFile(path("car.json"), file), QString());
    // Only "y" confirms. Both "n" and a bare Enter end with 2 and send no save.
    const struct {
        const char* answer;
        int exitCode;
        size_t saves;
    } cases[] = {{"y\n", 0, 1}, {"n\n", 2, 0}, {"\n", 2, 0}};
    for (const auto& c : cases) {
        startWith(changed);
        // O_NOCTTY keeps the pseudo-terminal from becoming this test's controlling terminal.
        // grantpt and unlockpt must succeed before its other side can be opened by name.
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::grantpt(terminal), 0);
        ASSERT_EQ(::unlockpt(terminal), 0);
        QProcess p;
        // korvane's standard input is the other side of the pseudo-terminal. It therefore sees a
        // terminal and asks, instead of refusing as in the test above.
        p.setStandardInputFile(QString::fromLocal8Bit(::ptsname(terminal)));
        p.start(QStringLiteral(KORVANE_EXE), {"restore", "--port", "COM3", path("car.json")});
        ASSERT_TRUE(p.waitForStarted());
        QString err;
        // Reads standard error in waits of 50 ms, at most 300 of them (about 15 s), until the
        // prompt has arrived. Only then is the answer written.
        for (int i = 0; i < 300 && !err.contains("[y/N]"); ++i) {
            p.waitForReadyRead(50);
            err += QString::fromLocal8Bit(p.readAllStandardError());
        }
        EXPECT_TRUE(err.contains("Write these settings to the display? [y/N]")) << err.toStdString();
        EXPECT_EQ(::write(terminal, c.answer, std::strlen(c.answer)), static_cast<ssize_t>(std::strlen(c.answer)));
        EXPECT_TRUE(p.waitForFinished(15000));
        ::close(terminal);
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.answer;
        const auto names = frameNames();
        EXPECT_EQ(static_cast<size_t>(std::count(names.begin(), names.end(), "save turbo timer")), c.saves) << c.answer;
        // With a yes, the display takes the file's 120; otherwise it keeps the 150 it started
        // with.
        EXPECT_EQ(server->simulator().state().turboTimer[0], c.saves ? 120 : 150) << c.answer;
    }
}

TEST_F(CliSettings, ALineLostMidBackupEndsWithThreeSaysWhatWasReadAndSavesNoFile)
{
    FailureSettings drop;
    drop.enable(FailureMode::DropLine);
    drop.dropAfterFrames = 4;  // the hello, the size query and two reads
    startSim(drop, {{4, 4, 4, 4}, 512}, startingRecords());
    const Outcome r = run({"backup", "--port", "COM3", path("lost.json")});
    // A lost line gives exit 3, distinct from usage errors (2) and differences (1). The message
    // lists the records read before the loss, and no partial file is left behind.
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Settings backup ended: the line was lost (read Config, Extra Coding).")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("lost.json")));

    // A comparison the lost line cut short says so with 3, not with 1 for what it read so far.
    startWith(startingRecords());
    ASSERT_EQ(run({"backup", "--port", "COM3", path("car.json")}).exitCode, 0);
    SettingsRecords changed = startingRecords();
    changed.config[22] = 2;  // differs in the first record read
    // The line drops after four frames again. Config, read before the loss, already differs, yet
    // the result must be 3 because the comparison never finished.
    startSim(drop, {{4, 4, 4, 4}, 512}, changed);
    const Outcome compare = run({"compare", "--port", "COM3", path("car.json")});
    EXPECT_EQ(compare.exitCode, 3) << compare.out.toStdString() << compare.err.toStdString();
}

// A backup is written once the whole display has been read: a place it cannot be written is told
// first, naming the folder, and the port is never opened.
TEST_F(CliSettings, ABackupThatCannotBeWrittenSaysWhereBeforeItOpensThePort)
{
    startSim({}, {{4, 4, 4, 4}, 512}, startingRecords());
    QDir(root.path()).mkdir(QStringLiteral("shut"));
    const QString shut = QDir(root.path()).filePath(QStringLiteral("shut"));
    // The folder stays readable and enterable for its owner, but not writable.
    QFile::setPermissions(shut, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool canStillWrite = QFileInfo(shut).isWritable();  // root writes anywhere
    // The missing folder's message is checked whole. For the shut folder only the start is
    // checked, because the reason that follows it is not fixed here.
    const struct {
        QString file;
        QString said;
    } cases[] = {
        {QStringLiteral("/nonexistent/dir/x.json"),
         QStringLiteral("korvane: Cannot write x.json in /nonexistent/dir: the folder does not exist. Nothing was read.\n")},
        {QDir(shut).filePath(QStringLiteral("car.json")), QStringLiteral("Cannot write car.json in ") + shut},
    };
    for (const auto& c : cases) {
        // When permissions do not stop this user, the shut-folder case cannot fail to write, so it
        // is skipped.
        if (c.file.startsWith(shut) && canStillWrite)
            continue;
        const Outcome r = run({"backup", "--port", "COM3", c.file});
        EXPECT_EQ(r.exitCode, 2) << c.file.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.said)) << r.err.toStdString();
        EXPECT_TRUE(frameNames().empty()) << "nothing reached the display";
    }
    QFile::setPermissions(shut, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace
