// The SD upload's states in the real loop, against a scripted display over a pseudo-terminal.
#include "tests/transfer/transfer_fixture.h"

#include <QFileInfo>

#include <thread>

namespace {

// Works out the block sizes the display should record for a file of the given size: full blocks of
// 250 and then the remainder. The do-while pushes at least one entry, so a size of 0 gives {0}
// (one empty block), 251 gives {250, 1} and 1000 gives four blocks of 250.
std::vector<size_t> blockSizes(qsizetype size)
{
    std::vector<size_t> blocks;
    qsizetype left = size;
    do {
        blocks.push_back(static_cast<size_t>(std::min<qsizetype>(left, 250)));
        // Once left reaches zero or goes below it, the loop stops. For 250 this gives exactly
        // {250}, with no trailing empty block.
        left -= 250;
    } while (left > 0);
    return blocks;
}

}  // namespace

class SdUploadTest : public TransferOverFakeLine {};

TEST_F(SdUploadTest, EveryFileOfTheFolderArrivesByteExactInBlocksOfAtMost250)
{
    start();
    // The sizes sit around the 250-byte block edge: empty, one byte, exactly one block, one byte
    // over, a whole number of blocks, and a large file of 400 blocks.
    const qsizetype sizes[] = {0, 1, 250, 251, 1000, 100000};
    std::map<QString, QByteArray> written;
    for (qsizetype size : sizes) {
        // The size is zero-padded to six digits (f000250.bin, f100000.bin). The list order matches
        // the sizes array, which the index-by-index checks below rely on.
        const QString name = QStringLiteral("f%1.bin").arg(size, 6, 10, QChar('0'));
        written[name] = writeFile(name, size, static_cast<int>(size));
        transferHost.fileNames << name;
    }
    runSdBatch(QStringLiteral("/3D/"));

    const auto files = display->sdFiles();
    // Every name gets a record, so the empty file is opened too and not skipped.
    ASSERT_EQ(files.size(), std::size(sizes));
    for (size_t i = 0; i < files.size(); ++i) {
        // Files are compared to names by position: the display must see them in the order of
        // transferHost.fileNames.
        const QString name = transferHost.fileNames[static_cast<qsizetype>(i)];
        EXPECT_EQ(QString::fromLatin1(files[i].path), QStringLiteral("/3D/") + name);
        EXPECT_EQ(bytesOf(files[i].data), written[name]) << name.toStdString();
        // This is compared with blockSizes, so the empty file must show up as one zero-length
        // block.
        EXPECT_EQ(files[i].blocks, blockSizes(sizes[i])) << name.toStdString();
        EXPECT_TRUE(files[i].closed) << name.toStdString();
    }
    EXPECT_EQ(transferHost.panels[1], QStringLiteral("Files is loaded to SD..."));
    // 100000 is the size of the last file in the list. Panel 2 and the progress bar are checked
    // against it once the batch is over.
    EXPECT_EQ(transferHost.panels[2], QStringLiteral("100000"));
    EXPECT_EQ(transferHost.progressMaximum, 100000);
    EXPECT_EQ(transferHost.progressPosition, 100000);
    // Only checks that panel 3 has text; its content is not pinned down here.
    EXPECT_FALSE(transferHost.panels[3].isEmpty());
    // The file in hand is announced while it goes and reported once it is closed (small files
    // that come and go between two repaints are not each announced).
    const auto& h = transferHost.panel1History;
    EXPECT_NE(std::find(h.begin(), h.end(), QStringLiteral("Loading file f100000.bin to SD...")), h.end());
    EXPECT_NE(std::find(h.begin(), h.end(), QStringLiteral("File /3D/f100000.bin written")), h.end());
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(SdUploadTest, TheDevicePathIsTheFolderTextFollowedByTheName)
{
    start();
    writeFile(QStringLiteral("a.txt"), 3);
    transferHost.fileNames << QStringLiteral("a.txt");
    // Each load waits for the loop to be idle before the next one, so the two batches never
    // overlap and give two separate open frames.
    run([this](ScriptedSteps& s) {
        s.act("to the root", [this] { sd->loadPacket(QStringLiteral("/"), transferHost.pcFolder); });
        s.step(
            "first over", [this] { return loop->state() == State::kIdle; }, [] {});
        s.act("to a typed folder", [this] { sd->loadPacket(QStringLiteral("abc"), transferHost.pcFolder); });
        s.step(
            "second over", [this] { return loop->state() == State::kIdle; }, [] {});
    });
    std::vector<std::vector<uint8_t>> openFrames;
    // 0xAA frames are the SD open requests; their bodies carry the device path.
    for (const auto& f : display->frames())
        if (f.marker == 0xAA)
            openFrames.push_back(f.body);
    ASSERT_EQ(openFrames.size(), 2u);
    // The body is a length byte followed by the path bytes. "/" plus "a.txt" is 6 bytes, so the
    // body starts with 0x06.
    EXPECT_EQ(openFrames[0], (std::vector<uint8_t>{0x06, '/', 'a', '.', 't', 'x', 't'}));
    // No separator is added: the folder text "abc" and "a.txt" join into "abca.txt", 8 bytes, so
    // the length byte is 0x08.
    EXPECT_EQ(openFrames[1], (std::vector<uint8_t>{0x08, 'a', 'b', 'c', 'a', '.', 't', 'x', 't'}));
}

TEST_F(SdUploadTest, AnEmptyFolderEndsTheBatchAtOnceWithNothingSent)
{
    start();
    runSdBatch();
    // With no names there is no open frame and no panel text at all. The batch ends before it
    // announces anything.
    EXPECT_EQ(display->countFrames(0xAA), 0u);
    EXPECT_TRUE(transferHost.panel1History.empty());
}

TEST_F(SdUploadTest, AWrongSumAbandonsThatFileWithoutACloseAndTheBatchGoesOn)
{
    ScriptedDisplay::Behaviour b;
    // 0-based, so b.bin is the file whose sum goes wrong.
    b.wrongSumFile = 1;
    b.wrongSumOnLastBlock = true;
    start(b);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        // 600 bytes make blocks of 250, 250 and 100. The wrong sum comes on the third block.
        writeFile(QString::fromLatin1(name), 600);
        transferHost.fileNames << QString::fromLatin1(name);
    }
    runSdBatch();
    const auto files = display->sdFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(files[0].closed);
    EXPECT_FALSE(files[1].closed);
    EXPECT_EQ(files[1].blocks.size(), 3u);  // all of it went; the last sum was wrong
    EXPECT_TRUE(files[2].closed);
    // 0xAC frames are closes: only a.bin and c.bin get one.
    EXPECT_EQ(display->countFrames(0xAC), 2u);
    const auto& h = transferHost.panel1History;
    EXPECT_NE(std::find(h.begin(), h.end(), QStringLiteral("File /b.bin error")), h.end());
    // The last panel text is the batch summary, which counts the failed file.
    EXPECT_EQ(h.back(), QStringLiteral("Files is loaded to SD... 1 of 3 files failed"));
}

TEST_F(SdUploadTest, StrayBytesAndAcknowledgementsInPiecesStillGiveAByteExactFile)
{
    struct Case {
        const char* what;
        ScriptedDisplay::Behaviour behaviour;
    };
    ScriptedDisplay::Behaviour stray;
    stray.strayBefore = true;
    stray.strayByte = 0x00;
    ScriptedDisplay::Behaviour strayMarker;  // a stray byte that is the next reply's marker
    strayMarker.strayBefore = true;
    strayMarker.strayByte = 0xAB;
    ScriptedDisplay::Behaviour pieces;
    pieces.pieceGap = std::chrono::milliseconds(15);
    ScriptedDisplay::Behaviour both = stray;
    both.pieceGap = std::chrono::milliseconds(15);
    // Each case tears the fixture down and starts it again with its own display behaviour, so
    // nothing carries over from the previous case.
    for (const Case& c :
         {Case{"stray 00", stray}, Case{"stray AB", strayMarker}, Case{"pieces", pieces}, Case{"stray and pieces", both}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        start(c.behaviour);
        const QByteArray bytes = writeFile(QStringLiteral("x.bin"), 1000, 3);
        transferHost.fileNames = {QStringLiteral("x.bin")};
        // Cleared so that back() and end()[-2] below refer only to this case's run.
        transferHost.panel1History.clear();
        runSdBatch();
        const auto files = display->sdFiles();
        ASSERT_EQ(files.size(), 1u);
        if (c.behaviour.strayByte == 0xAB) {
            // AB taken as the marker, then the real AB as the sum: the file is in error, as the
            // display answered; the stray byte never hangs the window.
            EXPECT_EQ(transferHost.panels[1], QStringLiteral("Files is loaded to SD... 1 of 1 files failed"));
            continue;
        }
        EXPECT_EQ(bytesOf(files[0].data), bytes);
        EXPECT_TRUE(files[0].closed);
        EXPECT_EQ(transferHost.panel1History.back(), QStringLiteral("Files is loaded to SD..."));
        // end()[-2] is the entry just before the batch summary: the report for the one file.
        EXPECT_EQ(transferHost.panel1History.end()[-2], QStringLiteral("File /x.bin written"));
    }
}

TEST_F(SdUploadTest, NamesTheDisplayCannotBeToldEndInTheFileErrorWithNothingSent)
{
    start();
    // The folder "/params/" is 8 bytes, so 8 + 250 = 258 bytes, over the 255-byte limit.
    const QString longName = QString(250, QChar('n'));  // "/" + 250 + ... > 255 bytes with the folder
    const QString cyrillic = QStringLiteral("Привет.txt");
    for (const QString& name : {QStringLiteral("a.bin"), longName, cyrillic, QStringLiteral("z.bin")}) {
        writeFile(name, 10);
        transferHost.fileNames << name;
    }
    // Code page 1252 has no Cyrillic letters, so the Cyrillic name cannot be turned into device
    // bytes.
    transferHost.codePage = 1252;
    runSdBatch(QStringLiteral("/params/"));
    auto files = display->sdFiles();
    // Only the two names that can be encoded are sent. They keep their order, and the two failures
    // in between do not stop the batch.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "/params/a.bin");
    EXPECT_EQ(files[1].path, "/params/z.bin");
    const auto& h = transferHost.panel1History;
    EXPECT_NE(std::find(h.begin(), h.end(), QStringLiteral("File /params/") + longName + QStringLiteral(" error")), h.end());
    EXPECT_NE(std::find(h.begin(), h.end(), QStringLiteral("File /params/Привет.txt error")), h.end());
    EXPECT_EQ(h.back(), QStringLiteral("Files is loaded to SD... 2 of 4 files failed"));

    // The same Cyrillic name goes under a Russian locale's code page, in its bytes.
    TearDown();
    start();
    writeFile(cyrillic, 10);
    transferHost.fileNames = {cyrillic};
    // Under code page 1251 each of the six Cyrillic letters becomes one byte, so the name goes
    // through.
    transferHost.codePage = 1251;
    runSdBatch(QStringLiteral("/str/"));
    files = display->sdFiles();
    ASSERT_EQ(files.size(), 1u);
    // The path is compared as raw bytes in that code page, not as UTF-8.
    EXPECT_EQ(files[0].path, "/str/\xCF\xF0\xE8\xE2\xE5\xF2.txt");
    EXPECT_TRUE(files[0].closed);
}

TEST_F(SdUploadTest, ThePathLimitIs255BytesOfTheCodePage)
{
    start();
    // A file name of 200 bytes; the SD folder's text makes the path 255 or 256 bytes long.
    const QString name = QString(200, QChar('x'));
    writeFile(name, 5);
    transferHost.fileNames = {name};
    run([&](ScriptedSteps& s) {
        // "/" plus 54 'd' is 55 bytes, and 55 + 200 = 255, which is exactly at the limit.
        s.act("fits", [&] { sd->loadPacket(QStringLiteral("/") + QString(54, QChar('d')), transferHost.pcFolder); });
        s.step(
            "first over", [this] { return loop->state() == State::kIdle; }, [] {});
        // "/" plus 55 'd' is 56 bytes, and 56 + 200 = 256, one byte over, so this file ends in the
        // file error.
        s.act("too long", [&] { sd->loadPacket(QStringLiteral("/") + QString(55, QChar('d')), transferHost.pcFolder); });
        s.step(
            "second over", [this] { return loop->state() == State::kIdle; }, [] {});
    });
    const auto files = display->sdFiles();
    ASSERT_EQ(files.size(), 1u);  // the first batch's file only
    EXPECT_EQ(files[0].path.size(), 255u);
    EXPECT_TRUE(files[0].closed);
    // The second-to-last panel entry is the second batch's file error; the last is its summary.
    EXPECT_EQ(transferHost.panel1History.end()[-2],
              QStringLiteral("File /") + QString(55, QChar('d')) + name + QStringLiteral(" error"));
}

TEST_F(SdUploadTest, AnUnreadableOrTooLargeFileEndsInTheFileErrorAndTheLineStaysUp)
{
    start();
    writeFile(QStringLiteral("a.bin"), 10);
    // b.bin is a link to /proc/self/mem, which can be opened but not read as a plain file, so
    // reading it fails.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), QDir(folder.path()).filePath(QStringLiteral("b.bin"))));
    {
        QFile huge(QDir(folder.path()).filePath(QStringLiteral("c.img")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // 2^31 bytes is exactly 2 GiB. A file of that size is already refused with the size error
        // checked below.
        ASSERT_TRUE(huge.resize(int64_t{1} << 31));  // sparse: nothing is written
    }
    const QByteArray d = writeFile(QStringLiteral("d.bin"), 300);
    transferHost.fileNames = {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.img"), QStringLiteral("d.bin")};
    runSdBatch(QStringLiteral("/"), 5000);

    const auto files = display->sdFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "/a.bin");
    EXPECT_EQ(files[1].path, "/d.bin");
    EXPECT_EQ(bytesOf(files[1].data), d);
    const auto& h = transferHost.panel1History;
    EXPECT_NE(std::find(h.begin(), h.end(), QStringLiteral("File /b.bin error")), h.end());
    EXPECT_NE(std::find(h.begin(), h.end(), QStringLiteral("File /c.img error")), h.end());
    EXPECT_EQ(h.back(), QStringLiteral("Files is loaded to SD... 2 of 4 files failed"));
    const TransferResults& r = sd->results();
    // Index 1 is b.bin. The reason after the prefix comes from the system, so only the prefix is
    // checked.
    EXPECT_TRUE(r.at(1).outcomeText().startsWith(QStringLiteral("cannot read: "))) << r.at(1).outcomeText().toStdString();
    EXPECT_EQ(r.at(2).outcomeText(), QStringLiteral("cannot read: larger than 2 GiB"));
    EXPECT_TRUE(host.errors.empty());  // the loop went on: nothing ended it
}

TEST_F(SdUploadTest, TheBatchOpensItsFilesInTheFolderChosenAtLoadPacket)
{
    start();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QByteArray chosen = writeFile(QStringLiteral("same.bin"), 700, 1);
    // The other folder holds the same names with different contents, so the bytes received show
    // which folder was read.
    writeFile(QStringLiteral("same.bin"), 700, 99, other.path());
    writeFile(QStringLiteral("later.bin"), 10, 1);
    writeFile(QStringLiteral("later.bin"), 10, 5, other.path());
    transferHost.fileNames = {QStringLiteral("same.bin"), QStringLiteral("later.bin")};
    run([&](ScriptedSteps& s) {
        s.act("load packet", [&] { sd->loadPacket(QStringLiteral("/"), transferHost.pcFolder); });
        // The user browses elsewhere as soon as the batch has started.
        s.step(
            "started", [this] { return loop->state() != State::kSdBatchStart; }, [&] { transferHost.pcFolder = other.path(); });
        s.step(
            "batch over", [this] { return loop->state() == State::kIdle; }, [] {});
    });
    const auto files = display->sdFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(bytesOf(files[0].data), chosen);
    EXPECT_EQ(files[1].data.front(), 1);  // from the chosen folder, not the other one (5)
}

TEST_F(SdUploadTest, AMissingFileIsLookedForOnATimerUntilItAppears)
{
    start();
    transferHost.fileNames = {QStringLiteral("late.bin")};
    const int passesWhileWaiting = passesWhileFileMissing(
        State::kSdOpen, [&] { sd->loadPacket(QStringLiteral("/"), transferHost.pcFolder); }, QStringLiteral("late.bin"), 42);
    // Fewer than 1000 passes while waiting means the missing file is looked for on a timer, not on
    // every turn of the loop.
    EXPECT_LT(passesWhileWaiting, 1000);
    const auto& h = transferHost.panel1History;
    EXPECT_NE(std::find(h.begin(), h.end(),
                        QStringLiteral("Waiting for late.bin to appear in ") + QDir::toNativeSeparators(folder.path())),
              h.end());
    // Exactly one open frame: while the file was missing, nothing was sent to the display.
    EXPECT_EQ(display->countFrames(0xAA), 1u);
    ASSERT_EQ(display->sdFiles().size(), 1u);
    EXPECT_EQ(display->sdFiles()[0].data.size(), 42u);
}
