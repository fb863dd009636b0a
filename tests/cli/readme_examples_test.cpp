// Every terminal example of the README, taken from the README itself and run as written against
// the display simulator, so that the guide and the programs cannot drift apart.
//
// A "console" block is one terminal session: "$ " lines are commands, the lines under one are
// what it prints. Each block runs in a fresh folder holding the files the examples name (./logos
// with two pictures, logos.imz) and a link "build" to this build, with the build's korvane and
// korvane-sim first on the PATH, as the README says to run them from a build. A command the block
// starts in the background (a simulator) runs until the block ends. A block that starts no
// simulator of its own gets the one a reader has running: on a pseudo-terminal as COM3 and, for
// each network bridge it names at an address off this machine, one of that kind on loopback in
// its place (tests talk to loopback only). A command must print exactly the lines shown under it
// and end with 0, unless an "echo $?" after it shows another status. Two kinds are not run: a
// session of another program (pairing a Bluetooth module), and a command that reaches a module
// over Bluetooth, whose words are checked instead.
#include "tests/cli/cli_fixture.h"

#include "cli/cli_options.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <map>

namespace {

struct ExampleCommand {
    QString line;        // as written after "$ "
    QStringList output;  // the lines shown under it
};

struct ExampleBlock {
    int firstLine = 0;  // in the README, for messages
    std::vector<ExampleCommand> commands;
};

std::vector<ExampleBlock> readmeExamples()
{
    QFile file(QStringLiteral(KORVANE_SOURCE_DIR "/README.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "README.md";
    std::vector<ExampleBlock> blocks;
    bool inBlock = false;
    qsizetype indent = 0;  // a block in a list item is indented as its fence is
    int number = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        QString line = in.readLine();
        ++number;
        if (!inBlock && line.trimmed() == QLatin1String("```console")) {
            inBlock = true;
            indent = line.indexOf(QLatin1Char('`'));
            blocks.push_back({number + 1, {}});
            continue;
        }
        if (inBlock && line.left(indent).trimmed().isEmpty())
            line = line.mid(indent);
        if (inBlock && line.trimmed() == QLatin1String("```")) {
            inBlock = false;
        } else if (inBlock && line.startsWith(QLatin1String("$ "))) {
            blocks.back().commands.push_back({line.mid(2), {}});
        } else if (inBlock && !blocks.back().commands.empty()) {
            blocks.back().commands.back().output << line;
        }
    }
    return blocks;
}

// The command without its trailing comment ("  # ..."), and whether it runs in the background.
QString withoutComment(const QString& line)
{
    static const QRegularExpression comment(QStringLiteral("\\s+#\\s.*$"));
    return QString(line).remove(comment).trimmed();
}

bool inBackground(const QString& command) { return command.endsWith(QLatin1Char('&')); }

// A session of another program (pairing a Bluetooth module with bluetoothctl) is no example of
// ours; it is shown for its commands to that program.
bool isOurs(const ExampleBlock& block)
{
    static const QRegularExpression ours(QStringLiteral("^(korvane|korvane-sim|build/cli/korvane|build/sim/korvane-sim)\\s"));
    return !block.commands.empty() && ours.match(withoutComment(block.commands.front().line) + QLatin1Char(' ')).hasMatch();
}

// A Bluetooth module is reached over the kernel's RFCOMM sockets, which the simulator does not
// serve (tests/bluetooth runs korvane over a real kernel link); its examples are checked for
// words korvane takes.
bool needsBluetooth(const QString& command) { return command.contains(QLatin1String("rfcomm://")); }

bool startsASimulator(const ExampleBlock& block)
{
    for (const ExampleCommand& c : block.commands)
        if (withoutComment(c.line).contains(QLatin1String("korvane-sim")))
            return true;
    return false;
}

class ReadmeExamples : public Cli {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        const QDir dir(work.path());
        dir.mkpath(QStringLiteral("logos"));
        writeFile(dir.filePath(QStringLiteral("logos/boot.bmp")), pattern(300, 1));
        writeFile(dir.filePath(QStringLiteral("logos/vw.bmp")), pattern(1000, 2));  // four blocks
        writeFile(dir.filePath(QStringLiteral("logos.imz")), pattern(3000, 3));
        ASSERT_TRUE(QFile::link(QStringLiteral(KORVANE_BUILD_DIR), dir.filePath(QStringLiteral("build"))));
        const QString bin = QFileInfo(QStringLiteral(KORVANE_EXE)).absolutePath() + QLatin1Char(':')
            + QFileInfo(QStringLiteral(KORVANE_SIM_EXE)).absolutePath();
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    }

    void TearDown() override
    {
        for (auto& p : background) {
            p->terminate();
            p->waitForFinished(5000);
        }
        background.clear();
        bridges.clear();
        Cli::TearDown();
    }

    // The simulators a reader has running, for a block that starts none; the addresses of
    // bridges off this machine are replaced by theirs.
    void provideSimulators(ExampleBlock& block)
    {
        SimPtyServerOptions o;
        o.simulator.storage.sdFolder = fs::path(work.path().toStdString()) / "sd";
        o.simulator.storage.flashFolder = fs::path(work.path().toStdString()) / "flash";
        o.registerLink = true;
        o.portNumber = 3;
        server = std::make_unique<SimPtyServer>(o);
        server->start();
        static const QRegularExpression bridge(QStringLiteral("\\b(tcp|rfc2217)://([^\\s/]+):(\\d+)"));
        for (ExampleCommand& c : block.commands) {
            QRegularExpressionMatch m = bridge.match(c.line);
            if (!m.hasMatch() || m.captured(2) == QLatin1String("127.0.0.1") || m.captured(2) == QLatin1String("[::1]"))
                continue;
            SimPtyServerOptions n = o;
            n.registerLink = false;
            n.transport = m.captured(1) == QLatin1String("tcp") ? SimTransport::Tcp : SimTransport::Rfc2217;
            n.listenPort = 0;
            auto sim = std::make_unique<SimPtyServer>(n);
            sim->start();
            c.line.replace(m.captured(0), m.captured(1) + QStringLiteral("://127.0.0.1:") + QString::number(sim->listenPort()));
            bridges.push_back(std::move(sim));
        }
    }

    // Starts a command in the background; a simulator is waited for until it serves.
    void startInBackground(const QString& command, const std::string& where)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(work.path());
        p->start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec ") + command.chopped(1).trimmed()});
        QByteArray said;
        for (int i = 0; i < 100 && !said.contains("Press Ctrl+C to stop."); ++i) {
            p->waitForReadyRead(100);
            said += p->readAllStandardOutput();
            ASSERT_EQ(p->state(), QProcess::Running)
                << where << ": " << said.toStdString() << p->readAllStandardError().toStdString();
        }
        ASSERT_TRUE(said.contains("Press Ctrl+C to stop.")) << where << ": did not start serving: " << said.toStdString();
        background.push_back(std::move(p));
    }

    Outcome runCommand(const QString& command)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
        EXPECT_TRUE(p.waitForFinished(60000)) << command.toStdString() << " did not end";
        return Outcome{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                       QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
    }

    QTemporaryDir work;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> background;
    std::vector<std::unique_ptr<SimPtyServer>> bridges;
};

TEST_F(ReadmeExamples, EveryConsoleExampleRunsAsWrittenAgainstTheSimulator)
{
    std::vector<ExampleBlock> blocks = readmeExamples();
    ASSERT_GE(blocks.size(), 4u) << "the README's terminal examples were not found";
    int korvaneCommands = 0;
    for (ExampleBlock& block : blocks) {
        if (!isOurs(block))
            continue;
        TearDown();  // each block is a session of its own
        if (!startsASimulator(block))
            provideSimulators(block);
        int lastStatus = 0;
        for (size_t i = 0; i < block.commands.size(); ++i) {
            const ExampleCommand& c = block.commands[i];
            const QString command = withoutComment(c.line);
            const std::string where =
                "README.md block at line " + std::to_string(block.firstLine) + ": $ " + c.line.toStdString();
            if (command == QLatin1String("echo $?")) {
                EXPECT_EQ(QString::number(lastStatus).toStdString(), c.output.value(0).toStdString()) << where;
                continue;
            }
            if (inBackground(command)) {
                startInBackground(command, where);
                if (HasFatalFailure())
                    return;
                continue;
            }
            korvaneCommands += command.startsWith(QLatin1String("korvane ")) ? 1 : 0;
            if (needsBluetooth(command)) {
                std::vector<std::string> words;
                for (const QString& w : command.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1))
                    words.push_back(w.toStdString());
                EXPECT_EQ(parseCliOptions(words).error, "") << where;
                lastStatus = 0;
                continue;
            }
            const Outcome r = runCommand(command);
            lastStatus = r.exitCode;
            const bool statusShown =
                i + 1 < block.commands.size() && withoutComment(block.commands[i + 1].line) == QLatin1String("echo $?");
            if (!statusShown) {
                EXPECT_EQ(r.exitCode, 0) << where << "\n" << r.err.toStdString();
            }
            if (!c.output.isEmpty()) {
                EXPECT_EQ(r.out.toStdString(), (c.output.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString())
                    << where << "\n"
                    << r.err.toStdString();
            }
        }
    }
    EXPECT_GE(korvaneCommands, 6) << "the README's korvane examples were not all found";
}

}  // namespace
