// File transfers through the real window, offscreen, over a pseudo-terminal to the simulator,
// which keeps its SD card and flash slots as files.
#include "tests/e2e/window_fixture.h"
#include "transfer/sd_upload.h"

#include "app/sd_file_controls.h"
#include "app/transfer_results_view.h"
#include "transfer/transfer_results.h"
#include "app/widgets/k_combo_box.h"
#include "sim/display_storage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QtTest/QTest>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A fresh folder per test for the simulator's SD card and flash slots.
fs::path freshRoot()
{
    // mkdtemp fills in the trailing XXXXXX of the template in place, so it needs a writable
    // buffer; std::string::data() gives one, and the changed string is the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "korvane-e2e-transfer-XXXXXX").string();
    // mkdtemp returns null on failure; throwing here stops the fixture before a test can run
    // against a folder that does not exist.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The string converts to fs::path; the folder exists and is empty on return, and TearDown
    // removes it with everything in it.
    return pattern;
}

// The SD card and the flash slots go to the subfolders "sd" and "flash" of root, the same places
// that sdFile and flashSlot read back after a test.
SimulatorOptions storageOptions(const fs::path& root, int codePage, const FailureSettings& failures)
{
    SimulatorOptions o = volumes({4, 4, 4, 4}, 32);
    o.storage.sdFolder = root / "sd";
    o.storage.flashFolder = root / "flash";
    // The code page is handed to the simulator unchanged: SdNames passes 1251, every other fixture
    // here 1252.
    o.storage.codePage = codePage;
    o.failures = failures;
    return o;
}

// Byte i is (13·i + seed) mod 256, so seed 1 gives 01 0E 1B …; different seeds give different
// contents, and a block sent twice or out of place makes the stored file differ. Size 0 gives an
// empty array.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + seed) & 0xFF);
    return bytes;
}

// Copies the simulator's stored bytes into a QByteArray, so they compare directly with what
// writePcFile returned.
QByteArray bytesOf(const Bytes& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Sets one environment variable for the life of the object.
class EnvironmentValue {
public:
    // The earlier value, if any, is saved before setenv overwrites it (its third argument 1 allows
    // replacing).
    EnvironmentValue(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value, 1);
    }
    // Puts back the earlier value, or removes the variable if it was unset, so a test that sets
    // LC_ALL leaves the process as it found it.
    ~EnvironmentValue()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals passed
    // here do.
    const char* name_;
    // Empty when the variable was unset at construction, which keeps "unset" apart from "set to an
    // empty string".
    std::optional<std::string> old_;
};

// Each test gets its own simulator storage folder, a temporary PC folder for the files to send,
// and a record of the texts that panels 1 and 6 showed.
class Transfer : public WindowOverPty {
protected:
    // Delegating makes freshRoot run once, so the simulator options and root_ name the same
    // folder.
    explicit Transfer(int codePage = 1252, FailureSettings failures = {}, LineFormat line = {})
        : Transfer(freshRoot(), codePage, failures, line)
    {}
    // The base class is built before root_, so storageOptions reads root before it is moved into
    // root_.
    Transfer(fs::path root, int codePage, FailureSettings failures, LineFormat line = {})
        : WindowOverPty(storageOptions(root, codePage, failures), SimTransport::Pty, line), root_(std::move(root))
    {}

    void SetUp() override
    {
        // The base SetUp runs first; the connection below needs the loop that loop() returns.
        WindowOverPty::SetUp();
        // Every test writes its files into pcFolder, so a temporary folder that could not be made
        // ends the test here.
        ASSERT_TRUE(pcFolder.isValid());
        // After each pass of the protocol loop, panels 1 and 6 are recorded, which keeps
        // short-lived texts such as "File /two.bin written" that a later summary overwrites.
        QObject::connect(&loop(), &ProtocolLoop::passDone, [this] {
            for (int p : {1, 6}) {
                auto& h = history[p];
                // Only a change is appended, so many passes with the same text leave one entry;
                // FlashSlotThree's expected {"", "0", "1"} depends on this.
                if (h.empty() || h.back() != panel(p))
                    h.push_back(panel(p));
            }
        });
    }
    void TearDown() override
    {
        WindowOverPty::TearDown();
        std::error_code ec;
        // The error_code form of remove_all does not throw, so a leftover folder does not turn a
        // passed test into a failure.
        fs::remove_all(root_, ec);
    }

    // Returns the written bytes so that a test can compare them with what arrives on the simulated
    // display.
    QByteArray writePcFile(const QString& name, qsizetype size, int seed = 1)
    {
        const QByteArray bytes = pattern(size, seed);
        QFile f(QDir(pcFolder.path()).filePath(name));
        // EXPECT, not ASSERT: googletest's ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return bytes;
    }
    QByteArray sdFile(const QString& devicePath) const
    {
        // Device paths start with "/"; mid(1) drops it, because joining an absolute path onto
        // root_ / "sd" would replace the whole prefix. "/params/a.bin" becomes
        // root_/sd/params/a.bin.
        return bytesOf(readStoredFile(root_ / "sd" / devicePath.mid(1).toStdString()));
    }
    QByteArray flashSlot(int slot) const
    {
        // The slot indexes kFlashSlotFiles directly, so it must lie within that table.
        return bytesOf(readStoredFile(root_ / "flash" / std::string(kFlashSlotFiles[static_cast<size_t>(slot)])));
    }
    bool panel1Showed(const QString& text) const
    {
        // at(1) throws if no loop pass ever recorded panel 1; the search covers every text shown,
        // not only the last.
        const auto& h = history.at(1);
        return std::find(h.begin(), h.end(), text) != h.end();
    }
    // Opens the PC folder in the SD page's tree, as a user who clicks it.
    void openPcFolder() { window->cxTabSheet4->DirectoryListBox1->setFolder(pcFolder.path()); }
    // "..." of a slot, with the dialog answered by choosing that file.
    void chooseImage(int slot, const QString& path)
    {
        // The runner stands in for the modal dialog: it selects the path and returns true, as an
        // accepted dialog would.
        window->setFileDialogRunner([path](QFileDialog& d) {
            d.selectFile(path);
            return true;
        });
        window->TabSheet4->imagePicker[slot]->click();
    }
    // Most waits pair this with a panel text or with !job().running(), rather than relying on the
    // state alone.
    bool idle() const { return loop().state() == 1000; }
    // Saves a picture of the window when the environment names a folder for it.
    void screenshot(const char* name)
    {
        // The grab happens on every call, so a null picture fails the test even when no folder is
        // set; only the saving depends on the environment.
        const QImage shot = window->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"))
            shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
    }

    // The per-test simulator folder, made by freshRoot and removed in TearDown.
    fs::path root_;
    QTemporaryDir pcFolder;
    // Panel number → the successive distinct texts it showed; only panels 1 and 6 are filled.
    std::map<int, std::vector<QString>> history;
};

// ---------------------------------------------------------------- SD card

class SdTransfer : public Transfer {
protected:
    // The reply to block 200 of the sixth file is held back 300 ms, long enough for the "half of
    // the last file" step to see the window mid-way.
    SdTransfer() : Transfer(1252, paused(6, 200)) {}
    // A pause of the display's answer to one block, long enough to look at the window mid-way.
    static FailureSettings paused(int file, int block)
    {
        FailureSettings f;
        // enable picks the failure and at places it at one file and block, counted from 1 as the
        // tests use them.
        f.enable(FailureMode::DelayReplies).at(file, block);
        f.replyDelay = std::chrono::milliseconds(300);
        return f;
    }
};

// Connect, Exit, Connect again: the second connection is not shown as "Disconnected", through an
// SD upload; that word comes only with its own end.
TEST_F(SdTransfer, ASecondConnectionIsNotShownAsDisconnected)
{
    // Two files make the upload a batch, whose end is the "Files is loaded to SD..." text waited
    // for below.
    writePcFile(QStringLiteral("a.bin"), 3000, 1);
    writePcFile(QStringLiteral("b.bin"), 3000, 2);
    // The first connection only greets and exits.
    script.step(
        "greeted", [&] { return greeted(); }, [&] { press("Button2"); });
    connectWith(script);
    // The first Exit leaves "Disconnected" in panel 0; the rest checks that this text does not
    // carry over into the second connection.
    ASSERT_EQ(panel(0), "Disconnected");

    // Each entry pairs a step label with panel 0's text, so a failure says at which moment the
    // text was wrong.
    std::vector<std::pair<std::string, QString>> panel0;  // what panel 0 said, and when
    // The same Button2 that exits here starts the second connection.
    ScriptedSteps second{[this] { window->Panel1->Button2->click(); }};
    second.step(
        "greeted again", [&] { return countFrames("hello") == 2 && greeted(); },
        [&] {
            panel0.emplace_back("greeted", panel(0));
            window->cxPageControl1->setActivePage(window->cxTabSheet4);
            openPcFolder();
            window->cxTabSheet4->ComboBox2->setItemIndex(3);  // "/params/"
            press("Button7");
        });
    second.step(
        "loading", [&] { return panel(1).startsWith("Loading file"); }, [&] { panel0.emplace_back("loading", panel(0)); }, 15000);
    second.step(
        "batch over", [&] { return idle() && panel(1) == "Files is loaded to SD..."; },
        [&] {
            panel0.emplace_back("batch over", panel(0));
            press("Button2");
        },
        15000);
    connectWith(second);

    // Exactly three records, one each from "greeted", "loading" and "batch over"; fewer means a
    // step never ran.
    ASSERT_EQ(panel0.size(), 3u);
    for (const auto& [when, text] : panel0)
        EXPECT_EQ(text, QString()) << when << ": no opening failed, and the loop runs";
    EXPECT_EQ(panel(0), "Disconnected");
    // Both 3000-byte files must be written over the second connection.
    EXPECT_EQ(window->sdUpload().results().writtenCount(), 2);
}

TEST_F(SdTransfer, AFolderOfFilesArrivesByteExactInTheSdFolder)
{
    // Name → bytes written, for the byte-exact comparison after the run.
    std::map<QString, QByteArray> sent;
    // In name order, so the 100 000-byte file is the sixth, whose answer to block 200 is paused.
    const std::pair<const char*, qsizetype> files[] = {{"a0.bin", 0},     {"b1.bin", 1},       {"c250.bin", 250},
                                                       {"d251.bin", 251}, {"e1000.txt", 1000}, {"f100000.dat", 100000}};
    // Each size also serves as its file's seed; 0, 1, 250 and 251 bytes give an empty file, one
    // byte, exactly one 250-byte block, and one block plus one byte.
    for (auto [name, size] : files)
        sent[QString::fromLatin1(name)] = writePcFile(QString::fromLatin1(name), size, static_cast<int>(size));
    // The folder must be neither listed nor sent; the check after the run lists only the six
    // files.
    QDir(pcFolder.path()).mkdir(QStringLiteral("params"));  // a folder is not a file to send

    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            window->cxPageControl1->setActivePage(window->cxTabSheet4);
            openPcFolder();
            window->cxTabSheet4->ComboBox2->setItemIndex(3);  // "/params/"
            press("Button7");
        });
    script.step(
        "half of the last file", [&] { return panel(2) == "50000"; },
        [&] {
            EXPECT_EQ(panel(1), "Loading file f100000.dat to SD...");
            EXPECT_EQ(window->ProgressBar1->maximum(), 100000);
            // With 250-byte blocks, 199 blocks are 49750 bytes: the bar stands there while panel 2
            // already reads 50000, the end of block 200, whose reply is paused.
            EXPECT_EQ(window->ProgressBar1->value(), 49750);
            EXPECT_FALSE(panel(3).isEmpty());
            screenshot("sd-file-manager-transfer.png");
        },
        15000);
    script.step(
        "batch over", [&] { return idle() && panel(1) == "Files is loaded to SD..."; }, [&] { press("Button2"); }, 15000);
    connectWith(script);

    // The listing holds the six files in name order and not the "params" folder.
    EXPECT_EQ(window->cxTabSheet4->FileListBox1->entries(),
              (QStringList{"a0.bin", "b1.bin", "c250.bin", "d251.bin", "e1000.txt", "f100000.dat"}));
    for (const auto& [name, bytes] : sent)
        EXPECT_EQ(sdFile(QStringLiteral("/params/") + name), bytes) << name.toStdString();
    EXPECT_TRUE(panel1Showed("File /params/f100000.dat written"));
    EXPECT_EQ(window->sdUpload().results().writtenCount(), 6);
    // One SD close per file sent.
    EXPECT_EQ(countFrames("SD close"), 6u);
    EXPECT_TRUE(errors.empty());
}

class SdNames : public Transfer {
protected:
    // Code page 1251 and no failures; the locale decides the outcome instead.
    SdNames() : Transfer(1251, {}) {}
};

TEST_F(SdNames, ACyrillicNameArrivesUnderARussianLocaleAndIsAFileErrorUnderAnEnglishOne)
{
    // The name is written with Cyrillic letters only, so it exercises the locale-dependent path.
    const QString name = QStringLiteral("Привет.txt");
    const QByteArray bytes = writePcFile(name, 300);
    // Held in an optional so the locale can be set inside a step, swapped later, and restored by
    // reset.
    std::optional<EnvironmentValue> locale;
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            // Set only after the greeting, so the connection itself runs under the test's starting
            // locale.
            locale.emplace("LC_ALL", "ru_RU.UTF-8");
            openPcFolder();
            window->cxTabSheet4->ComboBox2->setItemIndex(7);  // "/str/"
            press("Button7");
        });
    script.step(
        "russian batch over", [&] { return idle() && panel(1) == "Files is loaded to SD..."; },
        [&] {
            // Undoing the Russian value first lets the English one record the starting value,
            // which is what the reset at the end restores.
            locale.reset();
            locale.emplace("LC_ALL", "en_US.UTF-8");
            press("Button7");
        },
        10000);
    script.step(
        "english batch over",
        [&] {
            const auto& h = history[1];
            // end()[-2] is the text before the last; the size check guarantees it exists.
            return idle() && h.size() >= 2 && h.back() == "Files is loaded to SD... 1 of 1 files failed"
                && h.end()[-2].endsWith(" error");
        },
        [&] { press("Button2"); }, 10000);
    connectWith(script);
    // Restores LC_ALL before the checks and before the fixture tears down.
    locale.reset();

    // The file sent under the Russian locale is on the card byte-exact.
    EXPECT_EQ(sdFile(QStringLiteral("/str/") + name), bytes);
    EXPECT_TRUE(panel1Showed("File /str/Привет.txt written"));
    EXPECT_EQ(history[1].end()[-2], "File /str/Привет.txt error");
    EXPECT_EQ(history[1].back(), "Files is loaded to SD... 1 of 1 files failed");
    // One open in all: the Russian batch opened the file, the English batch sent nothing for it.
    EXPECT_EQ(countFrames("SD open"), 1u);  // nothing went for the name 1252 cannot write
}

class SdWrongSum : public Transfer {
protected:
    // 600 bytes go as 250 + 250 + 100: the wrong sum strikes the last block of the second file.
    SdWrongSum() : Transfer(1252, wrongSumAt(2, 3)) {}
    static FailureSettings wrongSumAt(int file, int block)
    {
        FailureSettings f;
        f.enable(FailureMode::WrongSum).at(file, block);
        return f;
    }
};

TEST_F(SdWrongSum, AWrongSumOnTheSecondFileIsAFileErrorAndTheBatchStillEnds)
{
    // Three 600-byte files, three blocks each.
    for (const char* name : {"one.bin", "two.bin", "three.bin"})
        writePcFile(QString::fromLatin1(name), 600);
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            openPcFolder();
            press("Button7");
        });
    script.step(
        "batch over", [&] { return idle() && panel(1) == "Files is loaded to SD... 1 of 3 files failed"; },
        [&] { press("Button2"); }, 10000);
    connectWith(script);
    // Sorted by name the second file is three.bin, so wrongSumAt(2, 3) hits it, and the tooltip
    // names it.
    EXPECT_EQ(window->StatusBar1->panelToolTip(1), "Not written: three.bin");
    // Sorted by name: one, three, two. Each file's result is in its row; panel 1 tells the last.
    const TransferResults& r = window->sdUpload().results();
    ASSERT_EQ(r.count(), 3);
    EXPECT_EQ(r.at(0).outcomeText(), "written");
    // Row 1 is three.bin; its text tells the block where the sum went wrong.
    EXPECT_TRUE(r.at(1).outcomeText().startsWith("sum error at block ")) << r.at(1).outcomeText().toStdString();
    EXPECT_EQ(r.at(2).outcomeText(), "written");
    // two.bin is sent last and written, as panel 1's history shows.
    EXPECT_TRUE(panel1Showed("File /two.bin written"));
    // Only the two written files reach an SD close.
    EXPECT_EQ(countFrames("SD close"), 2u);
}

TEST_F(SdWrongSum, ANameTheLocaleCannotDecodeIsListedAndReportedNotLeftBehind)
{
    writePcFile("a.bin", 10);
    writePcFile("z.bin", 10);
    // A name holding the bytes ff fe, which no UTF-8 decoder reads.
    const QByteArray raw = QFile::encodeName(pcFolder.path()) + "/m\xff\xfe.bin";
    // POSIX open takes the raw bytes as the name, which Qt's file classes, working with QString
    // names, cannot.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "0123456789", 10), 10);
    ::close(fd);
    // Each undecodable byte is shown as U+FFFD, the replacement character; the name sorts between
    // a.bin and z.bin.
    const QString shown = QStringLiteral("m\uFFFD\uFFFD.bin");
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            openPcFolder();
            EXPECT_EQ(window->cxTabSheet4->FileListBox1->entries(), (QStringList{"a.bin", shown, "z.bin"}));
            press("Button7");
        });
    script.step(
        "batch over", [&] { return idle() && panel(1).startsWith("Files is loaded"); }, [&] { press("Button2"); }, 10000);
    connectWith(script);
    const TransferResults& r = window->sdUpload().results();
    ASSERT_EQ(r.count(), 3);
    // Row 1 holds the undecodable file under its shown name.
    EXPECT_EQ(r.at(1).name, shown);
    EXPECT_EQ(r.at(1).outcomeText(), "name not writable on the display");
    EXPECT_EQ(panel(1), "Files is loaded to SD... 1 of 3 files failed");
    // Only a.bin and z.bin are opened on the card.
    EXPECT_EQ(countFrames("SD open"), 2u);  // nothing went for it
}

class SdLineDropped : public Transfer {
protected:
    // The line is dropped at block 5 of the only file.
    SdLineDropped() : Transfer(1252, dropAfter(1, 5)) {}
    static FailureSettings dropAfter(int file, int block)
    {
        FailureSettings f;
        f.enable(FailureMode::DropLine).at(file, block);
        return f;
    }
};

TEST_F(SdLineDropped, ALineLostMidTransferLeavesTheWindowResponsiveThePortClosedAndNothingWritten)
{
    // 20000 bytes are 80 blocks of 250, so the drop at block 5 comes early in the file.
    writePcFile(QStringLiteral("big.bin"), 20000);
    // Set from a zero-delay timer to show that the window's event loop still runs after the loss.
    bool eventServed = false;
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            openPcFolder();
            press("Button7");
        });
    script.step(
        "loss shown", [&] { return panel(1).contains("lost"); }, [&] { EXPECT_FALSE(window->comm().Active()); }, 10000);
    // The window still serves its events: one posted now is handled within the script's bound.
    script.act("post", [&] { QTimer::singleShot(0, window.get(), [&] { eventServed = true; }); });
    script.step(
        "event served", [&] { return eventServed; }, [&] { press("Button2"); }, 2000);
    connectWith(script);

    // Panel 1 ends on the loss text, not on a batch summary.
    EXPECT_EQ(panel(1), "Connection to COM3 lost. Press \"Connect\" to connect again.");
    // No text in the whole history announced a written file or a finished batch.
    for (const QString& text : history[1]) {
        EXPECT_FALSE(text.endsWith(" written")) << text.toStdString();
        EXPECT_NE(text, "Files is loaded to SD...");
    }
    EXPECT_FALSE(window->comm().Active());
    EXPECT_TRUE(errors.empty());
    const TransferResults& r = window->sdUpload().results();
    ASSERT_EQ(r.count(), 1);
    // The single result records the byte at which the line was lost.
    EXPECT_TRUE(r.at(0).outcomeText().startsWith("line lost at byte ")) << r.at(0).outcomeText().toStdString();
    // The job is over and the SD Send button can be pressed again.
    EXPECT_FALSE(loop().job().running());
    EXPECT_TRUE(window->cxTabSheet4->Button7->isEnabled());
}

// ---------------------------------------------------------------- built-in flash

class FlashTransfer : public Transfer {
protected:
    // The reply to block 50 of the fourth image (slot 4) is held back 300 ms.
    FlashTransfer() : Transfer(1252, pausedBlock(4, 50)) {}
    static FailureSettings pausedBlock(int file, int block)
    {
        FailureSettings f;
        f.enable(FailureMode::DelayReplies).at(file, block);
        f.replyDelay = std::chrono::milliseconds(300);
        return f;
    }
};

TEST_F(FlashTransfer, ImagesArriveAsTheFileFollowedByZerosUpToAWholeBlock)
{
    // arrives is size rounded up to whole 1024-byte blocks: 0 → 1024, 2048 → 2048, 2049 → 3072. An
    // empty image still arrives as one block of zeros.
    struct Image {
        int slot;
        qsizetype size;
        qsizetype arrives;
    } images[] = {{0, 0, 1024}, {1, 2048, 2048}, {2, 2049, 3072}, {4, 100 * 1024, 100 * 1024}};
    std::vector<QByteArray> contents;
    for (const Image& i : images)
        contents.push_back(writePcFile(QStringLiteral("image%1.imz").arg(i.slot), i.size, i.slot + 5));

    // The empty action only waits for the greeting; the image steps follow.
    script.step(
        "greeted", [&] { return greeted(); }, [] {});
    for (const Image& i : images) {
        // i is captured by value, so each act keeps its own image rather than a reference into the
        // loop.
        script.act("choose", [&, i] {
            chooseImage(i.slot, QDir(pcFolder.path()).filePath(QStringLiteral("image%1.imz").arg(i.slot)));
            EXPECT_TRUE(window->TabSheet4->imageSend[i.slot]->isEnabled());
            window->TabSheet4->imageSend[i.slot]->click();
        });
        // Only slot 4 has the paused block, so only its run gets the mid-way check.
        if (i.slot == 4) {
            script.step(
                "half of the image", [&] { return panel(2) == "51200"; },
                [&] {
                    EXPECT_EQ(panel(1), "Loading file image4.imz to External Flash...");
                    // 50 blocks of 1024 are 51200 bytes, panel 2's count; the bar stands at 49
                    // blocks, 50176 bytes, while block 50's reply is paused.
                    EXPECT_EQ(window->ProgressBar1->value(), 50176);
                    screenshot("disk-image-loader-transfer.png");
                },
                10000);
        }
        // Each image must be written before the next is chosen, since one transfer runs at a time.
        script.step(
            "written", [&, i] { return idle() && panel(1) == QStringLiteral("File image%1.imz written").arg(i.slot); }, [] {},
            10000);
    }
    script.act("exit", [&] { press("Button2"); });
    connectWith(script);

    for (size_t k = 0; k < std::size(images); ++k) {
        QByteArray expected = contents[k];
        // The expected slot content is the file plus zeros up to arrives.
        expected.append(QByteArray(images[k].arrives - images[k].size, '\0'));
        EXPECT_EQ(flashSlot(images[k].slot), expected) << "slot " << images[k].slot;
    }
    // Slot 2's file box keeps the chosen path after the send.
    EXPECT_EQ(window->TabSheet4->imageFileBox[2]->text(), QDir(pcFolder.path()).filePath("image2.imz"));
    EXPECT_TRUE(errors.empty());
}

class FlashSlotThree : public Transfer {
protected:
    // The answer to the only block comes late and in two pieces: panel 6 shows the wait.
    FlashSlotThree() : Transfer(1252, slowPieces()) {}
    static FailureSettings slowPieces()
    {
        FailureSettings f;
        // Both failures apply to block 1 of the first file: the reply comes 200 ms late, then in
        // two pieces 200 ms apart.
        f.enable(FailureMode::DelayReplies).enable(FailureMode::SplitReplies).at(1, 1);
        f.replyDelay = std::chrono::milliseconds(200);
        f.splitPieces = 2;
        f.splitPause = std::chrono::milliseconds(200);
        return f;
    }
};

TEST_F(FlashSlotThree, Disk3SendsItsSlotNumberAndPanelSixCountsTheAnswer)
{
    const QString image = QDir(pcFolder.path()).filePath("disk3.imz");
    writePcFile("disk3.imz", 100);
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            chooseImage(3, image);
            press("BitBtn17");
        });
    script.step(
        "written", [&] { return idle() && panel(1) == "File disk3.imz written"; }, [&] { press("Button2"); }, 5000);
    connectWith(script);

    const auto log = frames();
    // Finds the first frame named "flash open" in the log.
    const auto open = std::find_if(log.begin(), log.end(), [](const FrameRecord& f) { return f.name == "flash open"; });
    ASSERT_NE(open, log.end());
    // The frame ends with the byte 03, the slot of disk3.
    EXPECT_EQ(open->raw, (Bytes{0xA3, 0x01, 0x03}));
    // Panel 6 went through exactly these three texts, in this order, over the run.
    EXPECT_EQ(history[6], (std::vector<QString>{"", "0", "1"}));
}

class FlashWrongFirstSum : public Transfer {
protected:
    FlashWrongFirstSum() : Transfer(1252, wrongFirst()) {}
    static FailureSettings wrongFirst()
    {
        FailureSettings f;
        // The very first block's reply carries a wrong sum.
        f.enable(FailureMode::WrongSum).at(1, 1);
        return f;
    }
};

TEST_F(FlashWrongFirstSum, AWrongFirstSumEndsTheTransferAtOnce)
{
    const QString image = QDir(pcFolder.path()).filePath("sys.imz");
    // 5000 bytes span several blocks, so more blocks would follow if the error did not end the
    // transfer.
    writePcFile("sys.imz", 5000);
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            chooseImage(0, image);
            press("BitBtn11");
        });
    script.step(
        "error", [&] { return idle() && panel(1) == "File sys.imz error"; }, [] {}, 5000);
    // Nothing more goes after the error, however long one waits.
    script.step(
        "a while",
        [t = std::make_shared<QElapsedTimer>()] {
            if (!t->isValid())
                t->start();
            return t->elapsed() > 200;
        },
        [&] { press("Button2"); });
    connectWith(script);
    // Only the first block went out.
    EXPECT_EQ(countFrames("flash block"), 1u);
}

// ---------------------------------------------------------------- an honest account, Stop, the stall notice

QStringList resultTexts(const TransferResults& results)
{
    // Outcome texts in row order, for comparing a whole batch at once.
    QStringList texts;
    for (int i = 0; i < results.count(); ++i)
        texts << results.at(i).outcomeText();
    return texts;
}

class SdBatchOfFive : public Transfer {
protected:
    // The second file's second block is acknowledged with a wrong sum. The line runs at 921600
    // baud, so that the last file is still going when the test stops it: unpaced, a pseudo-
    // terminal can carry it whole between two showings of its progress.
    SdBatchOfFive() : Transfer(1252, SdWrongSumAt(2, 2), line921600()) {}
    static FailureSettings SdWrongSumAt(int file, int block)
    {
        FailureSettings f;
        f.enable(FailureMode::WrongSum).at(file, block);
        return f;
    }
};

TEST_F(SdBatchOfFive, EveryFileHasItsResultStopEndsTheBatchAndSendFailedAgainSendsOnlyTheRest)
{
    std::map<QString, QByteArray> sent;
    // The seed is size % 251: 600 gives 98, so a, b and c share the same content, and 120000 gives
    // 22.
    for (auto [name, size] : {std::pair{"a.bin", 600}, {"b.bin", 600}, {"c.bin", 600}, {"e.bin", 120000}})
        sent[QString::fromLatin1(name)] = writePcFile(QString::fromLatin1(name), size, size % 251);
    // d.bin is there but cannot be read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), QDir(pcFolder.path()).filePath(QStringLiteral("d.bin"))));
    std::vector<Question> asked;
    // The asker records each question and never confirms; the test requires that none was asked.
    window->setQuestionAsker([&](const Question& q, std::function<void()>) { asked.push_back(q); });

    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            window->cxPageControl1->setActivePage(window->cxTabSheet4);
            openPcFolder();
            EXPECT_FALSE(window->cxTabSheet4->sdStop->isEnabled());
            press("Button7");
        });
    script.step(
        "the last file under way", [&] { return panel(1) == "Loading file e.bin to SD..." && panel(2).toInt() >= 25000; },
        [&] {
            // Nothing that would abandon the batch can be pressed; Stop and Exit can.
            for (QAbstractButton* b : {static_cast<QAbstractButton*>(window->cxTabSheet4->BitBtn9),
                                       static_cast<QAbstractButton*>(window->Panel1->Button50),
                                       static_cast<QAbstractButton*>(window->cxTabSheet4->Button7),
                                       static_cast<QAbstractButton*>(window->Panel1->Button8)}) {
                // Each button that would leave the batch is disabled and tells why in its tooltip.
                EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
                EXPECT_EQ(b->toolTip(), "A transfer is running: Stop ends it");
            }
            EXPECT_TRUE(window->cxTabSheet4->sdStop->isEnabled());
            EXPECT_TRUE(window->Panel1->Button2->isEnabled());
            // The window keeps awake while the job runs, and stops doing so once it has ended.
            EXPECT_TRUE(window->keepsAwake());
            press("sdStop");
        },
        15000);
    script.step(
        "stopped", [&] { return idle() && !loop().job().running(); },
        [&] {
            // Two of five: a and c; b had the wrong sum, d could not be read, e was stopped.
            EXPECT_EQ(panel(1), "Transfer stopped: 2 of 5 files written");
            EXPECT_FALSE(window->keepsAwake());
            EXPECT_TRUE(window->cxTabSheet4->BitBtn9->isEnabled());
            EXPECT_FALSE(window->cxTabSheet4->sdStop->isEnabled());
            EXPECT_TRUE(window->cxTabSheet4->sdSendFailedAgain->isEnabled());
            screenshot("sd-file-manager-results.png");
            press("sdSendFailedAgain");
        });
    script.step(
        "again over", [&] { return idle() && !loop().job().running() && panel(1).startsWith("Files is loaded"); },
        [&] { press("Button2"); }, 20000);
    connectWith(script);

    const TransferResults& results = window->sdUpload().results();
    // The results now hold only the resent files: b, d and e.
    EXPECT_EQ(resultTexts(results).size(), 3);
    EXPECT_EQ(results.at(0).name, "b.bin");
    EXPECT_EQ(results.at(0).outcomeText(), "written");
    // d still cannot be read on the second try.
    EXPECT_TRUE(results.at(1).outcomeText().startsWith("cannot read: ")) << results.at(1).outcomeText().toStdString();
    EXPECT_EQ(results.at(2).outcomeText(), "written");
    EXPECT_EQ(panel(1), "Files is loaded to SD... 1 of 3 files failed");
    EXPECT_TRUE(asked.empty());
    // Every readable file, b and e from the second batch, is on the card byte-exact.
    for (const char* name : {"a.bin", "b.bin", "c.bin", "e.bin"})
        EXPECT_EQ(sdFile(QStringLiteral("/") + QString::fromLatin1(name)), sent[QString::fromLatin1(name)]) << name;
    // a, b, c and e went in the first batch; only b and e again.
    EXPECT_EQ(countFrames("SD open"), 6u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SdBatchOfFive, TheFirstBatchAccountsForEveryFile)
{
    writePcFile("a.bin", 600);
    writePcFile("b.bin", 600);
    writePcFile("c.bin", 600);
    writePcFile("e.bin", 120000);
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), QDir(pcFolder.path()).filePath(QStringLiteral("d.bin"))));
    QStringList first;
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            openPcFolder();
            press("Button7");
        });
    script.step(
        "the last file under way", [&] { return panel(1) == "Loading file e.bin to SD..." && panel(2).toInt() >= 25000; },
        [&] {
            // Esc with the focus on the page stops, as the button does.
            window->cxPageControl1->setActivePage(window->cxTabSheet4);
            // Makes the offscreen window active so the key event reaches the focused widget.
            QApplication::setActiveWindow(window.get());
            window->cxTabSheet4->sdStop->setFocus();
            // The key goes to the window's handle; the focus on sdStop decides what Escape stops.
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        },
        15000);
    script.step(
        "stopped", [&] { return idle() && !loop().job().running(); },
        [&] {
            first = resultTexts(window->sdUpload().results());
            // The copied text has one line per row plus a header, each ending in a newline.
            EXPECT_EQ(window->cxTabSheet4->sdResults->copiedText().count('\n'), 6);  // a header and five rows
            press("Button2");
        });
    connectWith(script);
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0], "written");
    EXPECT_EQ(first[1], "sum error at block 2");
    EXPECT_EQ(first[2], "written");
    EXPECT_TRUE(first[3].startsWith("cannot read: ")) << first[3].toStdString();
    EXPECT_TRUE(first[4].startsWith("stopped at byte ")) << first[4].toStdString();
    EXPECT_EQ(panel(1), "Transfer stopped: 2 of 5 files written");
    // Two commas separate the three names: b, d and e.
    EXPECT_EQ(window->StatusBar1->panelToolTip(1).count(','), 2);  // b, d and e named
}

class SdQuietDisplay : public Transfer {
protected:
    // The answer to the second block of the first file comes after 4.5 s.
    SdQuietDisplay() : Transfer(1252, late()) {}
    static FailureSettings late()
    {
        FailureSettings f;
        f.enable(FailureMode::DelayReplies).at(1, 2);
        // 4.5 s is longer than the 3 s after which the quiet display is noticed.
        f.replyDelay = std::chrono::milliseconds(4500);
        return f;
    }
};

TEST_F(SdQuietDisplay, AQuietDisplayIsNoticedAfterThreeSecondsAndExitAsksWithoutStallingTheTransfer)
{
    // Large enough that the rest of the file still goes when the window looks after the late answer.
    writePcFile("a.bin", 400000);
    std::function<void()> confirm;
    std::vector<QString> questions;
    // The asker keeps the confirm callback instead of running it, so the transfer can be checked
    // while the question is open.
    window->setQuestionAsker([&](const Question& q, std::function<void()> onConfirm) {
        questions.push_back(q.text);
        confirm = std::move(onConfirm);
    });
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            window->cxPageControl1->setActivePage(window->cxTabSheet4);
            openPcFolder();
            press("Button7");
        });
    script.step(
        "notice", [&] { return panel(1).startsWith("No answer"); },
        [&] {
            EXPECT_EQ(panel(1), "No answer from the display for 3 s; still waiting (Stop ends the transfer)");
            screenshot("stall-notice.png");
        },
        6000);
    script.step(
        "answered again", [&] { return panel(1) == "Loading file a.bin to SD..." && panel(2).toInt() > 500; },
        [&] {
            press("Button2");  // asks; the transfer goes on while the question is open
            EXPECT_EQ(questions, (std::vector<QString>{"A transfer is running: stop it and disconnect?"}));
        },
        6000);
    script.step(
        "still going", [&] { return panel(2).toInt() >= 2000 || panel(1) == "Files is loaded to SD..."; },
        [&] {
            EXPECT_GE(loop().runDepth(), 1);
            // Calling an empty std::function throws, so the callback runs only if the asker was
            // reached.
            if (confirm)
                confirm();
        },
        5000);
    connectWith(script);
    // With the question answered and the window disconnected, runDepth is back to 0 and no job
    // remains.
    EXPECT_EQ(loop().runDepth(), 0);
    EXPECT_FALSE(window->comm().Active());
    EXPECT_FALSE(loop().job().running());
}

class GreetingUnanswered : public Transfer {
protected:
    GreetingUnanswered() : Transfer(1252, silent()) {}
    static FailureSettings silent()
    {
        FailureSettings f;
        // Silent without at() is not tied to a file or block; the display answers nothing from the
        // start.
        f.enable(FailureMode::Silent);
        return f;
    }
};

TEST_F(GreetingUnanswered, ASilentDisplayAtConnectIsNamedAndTheOldSizesMarkedStale)
{
    script.step(
        "size query out", [&] { return loop().state() == 1; },
        [&] { EXPECT_TRUE(window->Panel2->Edit6->property("stale").toBool()); }, 5000);
    script.step(
        "notice", [&] { return panel(1).startsWith("No answer"); },
        [&] {
            EXPECT_EQ(panel(1),
                      "No answer from the display since Connect, for 3 s; still waiting (press another button or Exit)");
            // Edit10's tooltip is set as well, so the stale mark can be seen on the field itself.
            EXPECT_FALSE(window->Panel2->Edit10->toolTip().isEmpty());
            press("Button2");
        },
        6000);
    connectWith(script);
}

class FlashSlotResults : public Transfer {
protected:
    FlashSlotResults() : Transfer(1252, wrongSecond()) {}
    static FailureSettings wrongSecond()
    {
        FailureSettings f;
        // Block 3 of the second image, logos.imz: 5000 bytes span five 1024-byte blocks, so block
        // 3 exists.
        f.enable(FailureMode::WrongSum).at(2, 3);
        return f;
    }
};

TEST_F(FlashSlotResults, EachSlotShowsItsLastResultBesideIt)
{
    writePcFile("sys.imz", 3000);
    writePcFile("logos.imz", 5000);
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            window->cxPageControl1->setActivePage(window->TabSheet4);
            chooseImage(0, QDir(pcFolder.path()).filePath("sys.imz"));
            press("BitBtn11");
        });
    script.step(
        "first written", [&] { return idle() && !loop().job().running(); },
        [&] {
            // Slot 7 is chosen only after the first image's job has ended.
            chooseImage(7, QDir(pcFolder.path()).filePath("logos.imz"));
            press("BitBtn43");
        },
        5000);
    script.step(
        "second over", [&] { return idle() && !loop().job().running(); },
        [&] {
            screenshot("disk-image-loader-results.png");
            press("Button2");
        },
        5000);
    connectWith(script);
    // Each slot keeps its own last result: slot 0's success is still shown after slot 7 failed.
    EXPECT_EQ(window->TabSheet4->imageResult[0]->text(), "written (3000 bytes)");
    EXPECT_EQ(window->TabSheet4->imageResult[7]->text(), "sum error at block 3");
    EXPECT_EQ(panel(1), "File logos.imz error");
}

class FlashTooLarge : public Transfer {
protected:
    FlashTooLarge() : Transfer(1252, {}) {}
};

TEST_F(FlashTooLarge, AnImageLargerThanItsDiskAsksFirstAndNothingGoesUnlessConfirmed)
{
    // The simulator reports 4 Mb for Disk 0; the image has 5 MiB.
    const QString image = QDir(pcFolder.path()).filePath("sys.imz");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize extends the empty file with zeros up to the size, with no data written from the
        // test.
        ASSERT_TRUE(f.resize(5 * 1048576));
    }
    std::vector<Question> asked;
    window->setQuestionAsker([&](const Question& q, std::function<void()>) { asked.push_back(q); });
    // Shared so that the condition lambda, copied by the script, sees the start made in the
    // action.
    auto since = std::make_shared<QElapsedTimer>();
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            chooseImage(0, image);
            press("BitBtn11");
            since->start();
        });
    script.step(
        "a while", [since] { return since->elapsed() > 300; }, [&] { press("Button2"); });
    connectWith(script);
    // Exactly one question, and since nothing confirms it, nothing is sent.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              "sys.imz has 5242880 bytes; the display reported 4 Mb (4194304 bytes) for \"1. sys.imz\". Send it anyway?");
    // No flash open went out, so the image never started.
    EXPECT_EQ(countFrames("flash open"), 0u);
}

TEST_F(FlashTooLarge, ASendBeforeConnectStartsNoJobAndHoldsNoButton)
{
    const QString image = QDir(pcFolder.path()).filePath("diag.imz");
    writePcFile("diag.imz", 100);
    // The path is typed into slot 6's box directly, without a dialog and without any connection.
    window->TabSheet4->imageFileBox[6]->setText(image);
    window->TabSheet4->imageSendClick(6);  // the handler of "Send" in slot "7. diag.imz"
    // With no connection, the handler starts no job.
    EXPECT_FALSE(loop().job().running());
    // Button8 stays enabled, as no transfer holds it.
    EXPECT_TRUE(window->Panel1->Button8->isEnabled());
}

}  // namespace
