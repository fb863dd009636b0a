// The window and `korvane flash` accept and refuse the same image files for the same slots, and
// say why in the same words: the window asks, korvane refuses unless --yes is given.
#include "tests/e2e/window_fixture.h"

#include "app/disk_image_loader_page.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

namespace fs = std::filesystem;

// Disk 0 to Disk 3 as the display reports them: 1, 1, 0 (absent) and 1 Mb.
SimulatorOptions displayWithDisks(const QTemporaryDir& root)
{
    SimulatorOptions o = volumes({1, 1, 0, 1}, 512);
    o.storage.sdFolder = fs::path(root.path().toStdString()) / "sd";
    o.storage.flashFolder = fs::path(root.path().toStdString()) / "flash";
    return o;
}

struct Case {
    int slot;  // 0 to 7; korvane numbers them from 1, as the page does
    const char* name;
    qsizetype size;
    bool accepted;
};

const Case kCases[] = {
    {1, "diask1.imz", 100, true},            // the slot's label, not another slot's default
    {1, "disk1.imz", 100, true},             // the slot's own default
    {1, "my-own.imz", 100, true},            // any name but another slot's default
    {0, "logos.imz", 100, false},            // slot 8's default
    {1, "big.imz", 1024 * 1024 + 1, false},  // larger than the 1 Mb the display reported
    {2, "disk2.imz", 100, false},            // its disk was reported as 0 Mb: there is none
    {5, "anything.bin", 100, true},          // no size reported for slots 5 to 8
    {6, "SYS.IMZ", 100, false},              // slot 1's default, in any case
};

struct Folders {
    QTemporaryDir windowRoot;
    QTemporaryDir cliRoot;
    QTemporaryDir images;
};

// Each case's file has bytes of its own, so that a slot shows which file reached it.
QByteArray fill(const Case& c) { return QByteArray(c.size, static_cast<char>('A' + (&c - kCases))); }

class SameImageFit : protected Folders, public WindowOverPty {
protected:
    SameImageFit() : WindowOverPty(displayWithDisks(windowRoot)) {}

    QString imageFile(const Case& c)
    {
        const QString dir = QDir(images.path()).filePath(QString::number(&c - kCases));
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(QString::fromLatin1(c.name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fill(c));
        return path;
    }
};

TEST_F(SameImageFit, TheWindowAndKorvaneAcceptAndRefuseTheSameFilesForTheSameSlots)
{
    std::vector<QString> paths;
    for (const Case& c : kCases)
        paths.push_back(imageFile(c));

    // The window: a question is its refusal; without one, the image goes.
    std::vector<std::optional<QString>> windowConcerns;
    answerQuestions(false);
    script.step(
        "greeted", [&] { return greeted(); }, [] {});
    size_t questionsBefore = 0;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        script
            .act(std::string("send ") + c.name,
                 [&, i, &c = c] {
                     questionsBefore = questions.size();
                     DiskImageLoaderPage& page = *window->TabSheet4;
                     page.imageFileBox[c.slot]->setText(paths[i]);
                     page.imageSendClick(c.slot);
                 })
            .step(
                std::string("asked, or written: ") + c.name,
                [&] { return questions.size() > questionsBefore || (loop().mayStart() && loop().state() == 1000); },
                [&, &c = c] {
                    if (questions.size() > questionsBefore) {
                        QString text = questions.back().text;
                        const QString ask = QStringLiteral(" Send it anyway?");
                        EXPECT_TRUE(text.endsWith(ask)) << text.toStdString();
                        text.chop(ask.size());
                        windowConcerns.push_back(text);
                    } else {
                        windowConcerns.push_back(std::nullopt);
                        const fs::path written = fs::path(windowRoot.path().toStdString()) / "flash"
                            / display::kImageNames[static_cast<size_t>(c.slot)];
                        QFile slotFile(QString::fromStdString(written.string()));
                        EXPECT_TRUE(slotFile.open(QIODevice::ReadOnly));
                        EXPECT_EQ(slotFile.read(c.size), fill(c)) << "the image reached its slot";
                    }
                },
                10000);
    }
    script.act("exit", [&] { press("Button2"); });
    connectWith(script);
    ASSERT_FALSE(script.failed()) << script.failedStep();
    window.reset();
    server->stop();

    // korvane, one run per file, against a display that reports the same disks.
    SimPtyServerOptions o;
    o.simulator = displayWithDisks(cliRoot);
    o.registerLink = true;
    o.portNumber = 3;
    SimPtyServer cliServer(std::move(o));
    cliServer.start();
    ASSERT_EQ(windowConcerns.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        QProcess p;
        p.start(QStringLiteral(KORVANE_EXE), {"flash", "--slot", QString::number(c.slot + 1), paths[i], "--port", "COM3"});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(!windowConcerns[i].has_value(), c.accepted) << "the window";
        EXPECT_EQ(p.exitCode() == 0, c.accepted) << "korvane: " << err.toStdString();
        if (c.accepted) {
            QFile slotFile(QString::fromStdString(
                (fs::path(cliRoot.path().toStdString()) / "flash" / display::kImageNames[static_cast<size_t>(c.slot)]).string()));
            EXPECT_TRUE(slotFile.open(QIODevice::ReadOnly));
            EXPECT_EQ(slotFile.read(c.size), fill(c)) << "the image reached its slot";
        }
        if (windowConcerns[i]) {
            EXPECT_EQ(p.exitCode(), 2);
            EXPECT_TRUE(err.contains(*windowConcerns[i]))
                << "the same words: " << err.toStdString() << " / " << windowConcerns[i]->toStdString();
            EXPECT_TRUE(err.contains(QLatin1String("--yes"))) << err.toStdString();
        }
    }
    cliServer.stop();
}

}  // namespace
