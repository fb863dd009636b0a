// The scripted session a machine without a screen runs (scripts/run.sh), against the simulator:
// each of its pictures shows the page it is named after, not the last page the session visited.
#include "sim/sim_pty_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(HeadlessSession, EachPictureShowsItsOwnPage)
{
    SimPtyServerOptions o;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    o.simulator.storage.sdFolder = (folder.path() + QStringLiteral("/sd")).toStdString();
    o.simulator.storage.flashFolder = (folder.path() + QStringLiteral("/flash")).toStdString();
    o.registerLink = true;
    o.portNumber = 3;
    SimPtyServer server(o);
    server.start();

    const QString shots = folder.filePath(QStringLiteral("shots"));
    QProcess p;
    p.start(QStringLiteral(KORVANE_HEADLESS_SESSION_EXE), {shots, QStringLiteral("3")});
    ASSERT_TRUE(p.waitForFinished(120000)) << "the session did not end";
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    server.stop();
    ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();

    std::map<QString, QString> shown;  // picture -> the page it says it shows
    static const QRegularExpression line(QStringLiteral("screenshot: .*/([^/]+\\.png) \\((.*)\\)"));
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        shown[m.captured(1)] = m.captured(2);
    }
    const std::map<QString, QString> expected = {
        {"before-connect.png", "no page"},
        {"connected.png", "ver.7.6-7.7 Disk Image Loader"},
        {"config.png", "Config"},
        {"extra-coding.png", "Extra Coding"},
    };
    EXPECT_EQ(shown, expected) << out.toStdString();

    // And the pictures are four different ones.
    std::map<QByteArray, QString> byContent;
    for (const auto& [name, page] : expected) {
        QFile f(QDir(shots).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        EXPECT_TRUE(byContent.emplace(hash, name).second)
            << name.toStdString() << " is the same picture as " << byContent[hash].toStdString();
    }
}

}  // namespace
