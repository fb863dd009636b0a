// The window in front of network bridges that misbehave: COM3 is a port link to a bridge on
// loopback, which relays to the simulator's RFC 2217 line or plays the bridge itself. Stop and
// Exit end within a second whatever the bridge does, and a bridge that floods ends the link with
// its reason in panel 1.
#include "tests/e2e/window_fixture.h"
#include "tests/support/hostile_bridge.h"

#include "app/sd_file_controls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What a loaded test machine may add to a deadline of a second.
constexpr qint64 kLoadMarginMs = 500;

fs::path freshRoot()
{
    std::string pattern = (fs::temp_directory_path() / "korvane-e2e-bridge-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

SimulatorOptions storage(const fs::path& root)
{
    SimulatorOptions o = volumes({4, 4, 4, 4}, 32);
    o.storage.sdFolder = root / "sd";
    o.storage.flashFolder = root / "flash";
    o.storage.codePage = 1252;
    return o;
}

class WindowOverHostileBridge : public WindowOverPty {
protected:
    WindowOverHostileBridge() : WindowOverHostileBridge(freshRoot()) {}
    explicit WindowOverHostileBridge(fs::path root) : WindowOverPty(storage(root), SimTransport::Rfc2217), root_(std::move(root))
    {}

    // COM3 names the bridge instead of the simulator.
    void useBridge(Misdeed misdeed, bool relay)
    {
        bridge = std::make_unique<HostileBridge>(misdeed, true, relay ? server->listenPort() : 0);
        const fs::path link = server->linkPath();
        fs::remove(link);
        fs::create_symlink(bridge->Address(), link);
        window->comm().Update();  // the port map reads the link again
    }
    void TearDown() override
    {
        WindowOverPty::TearDown();
        bridge.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    bool idle() const { return loop().state() == 1000; }

    fs::path root_;
    QTemporaryDir pcFolder;
    std::unique_ptr<HostileBridge> bridge;
};

// The bridge stops reading in the middle of an upload and keeps asking for telnet answers, which
// pile up on our side: Stop ends the upload within a second, and so does Exit after it.
TEST_F(WindowOverHostileBridge, StopAndExitEndWithinASecondWhenTheBridgeStopsReading)
{
    useBridge(Misdeed::StopsReading, true);
    QFile big(QDir(pcFolder.path()).filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(400000, '\x5A'));
    big.close();
    QElapsedTimer clock;
    clock.start();
    qint64 misbehavedAt = 0, stopAt = 0, stoppedAt = 0, exitAt = 0;
    script.step(
        "greeted", [&] { return greeted(); },
        [&] {
            window->cxPageControl1->setActivePage(window->cxTabSheet4);
            window->cxTabSheet4->DirectoryListBox1->setFolder(pcFolder.path());
            press("Button7");
        },
        10000);
    script.step(
        "the upload under way", [&] { return bridge->Relayed() > 20000; },
        [&] {
            bridge->Misbehave();
            misbehavedAt = clock.elapsed();
        },
        15000);
    script.step(
        "our answers fill the connection", [&] { return bridge->ConnectionFull() && clock.elapsed() - misbehavedAt >= 300; },
        [&] {
            stopAt = clock.elapsed();
            press("sdStop");
        },
        15000);
    script.step(
        "stopped", [&] { return !loop().job().running(); },
        [&] {
            stoppedAt = clock.elapsed();
            exitAt = clock.elapsed();
            press("Button2");
        },
        15000);
    connectWith(script);
    const qint64 endedAt = clock.elapsed();
    if (qEnvironmentVariableIsSet("KORVANE_BRIDGE_FIGURES"))
        std::printf("bridge figure: window, bridge that stopped reading: Stop %lld ms, Exit %lld ms\n",
                    static_cast<long long>(stoppedAt - stopAt), static_cast<long long>(endedAt - exitAt));
    EXPECT_TRUE(script.finished());
    EXPECT_LT(stoppedAt - stopAt, 1000 + kLoadMarginMs);
    EXPECT_LT(endedAt - exitAt, 1000 + kLoadMarginMs);
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

// A bridge that floods after the line is set: the link ends by itself, panel 1 says why, and the
// window stays usable.
TEST_F(WindowOverHostileBridge, ABridgeThatFloodsEndsTheLinkAndPanel1SaysWhy)
{
    for (const Misdeed misdeed : {Misdeed::FloodsData, Misdeed::FloodsRequests}) {
        SCOPED_TRACE(MisdeedName(misdeed));
        useBridge(misdeed, false);
        ScriptedSteps steps{[this] { window->Panel1->Button2->click(); }};
        steps.step(
            "the link ended", [&] { return panel(1).startsWith(QStringLiteral("Connection to COM3 lost")); },
            [&] {
                EXPECT_EQ(panel(1),
                          "Connection to COM3 lost: the bridge sends more than the display can. Press \"Connect\" "
                          "to connect again.");
                press("Button2");
            },
            10000);
        connectWith(steps);
        EXPECT_TRUE(steps.finished());
    }
}

}  // namespace
