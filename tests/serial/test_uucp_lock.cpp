// The port's lock file: other serial programs of the machine keep off a port we hold, and we keep
// off one they hold, while a lock left by a program that died does not bar the port.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "serial/uucp_lock_posix.h"
#include "tests/serial/comm_fixture.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string AsciiLock(pid_t pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(pid));
    return text;
}

std::string BinaryLock(pid_t pid)
{
    const int32_t value = static_cast<int32_t>(pid);
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

void WriteFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// The pid of a process that has ended and been reaped.
pid_t DeadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Another program that holds a port: `sleep`, ended and reaped by the destructor.
class OtherProgram {
public:
    OtherProgram()
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // its name is "sleep" once it has replaced the forked copy of us
        WaitUntil([this] { return ReadFile("/proc/" + std::to_string(pid_) + "/comm") == "sleep\n"; });
    }
    ~OtherProgram()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The pty's slave is the port COM3; its lock lives in a folder of the test's own.
class PortLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        comm = MakeComm(pty);
        comm->SetLockFolder(folder.path().toStdString());
        lockFile = folder.path().toStdString() + "/LCK.." + nrplatform::LockNameForDevice(pty.SlavePath());
    }
    // The open error, or "" when the port opened.
    std::string Open()
    {
        try {
            comm->SetActive(true);
        } catch (const EnrCommError& e) {
            return e.what();
        }
        return comm->Active() ? "" : "(closed without an error)";
    }

    QTemporaryDir folder;
    PtyPair pty;
    std::unique_ptr<TnrComm> comm;
    std::string lockFile;
};

TEST(PortLockFile, TheLockIsNamedForTheDeviceALinkLeadsTo)
{
    QTemporaryDir dir;
    const std::string link = dir.filePath("COM7").toStdString();
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    EXPECT_EQ(nrplatform::LockNameForDevice(link), "null");
    EXPECT_EQ(nrplatform::LockNameForDevice("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(nrplatform::LockNameForDevice("/dev/pts/3"), "pts_3") << "no clash with a device named 3";
    EXPECT_EQ(nrplatform::LockNameForDevice(""), "");
}

TEST(PortLockFile, TheProcessIdIsReadInTheTextAndTheBinaryForm)
{
    const struct {
        std::string content;
        pid_t pid;
    } cases[] = {
        {"      1234\n", 1234},
        {"1234\n", 1234},
        {"1234", 1234},  // four digits, no newline: text, not a binary int
        {BinaryLock(4321), 4321},
        {"", 0},
        {"\n", 0},
        {"ser2net\n", 0},
        {"     -1234\n", 0},
        {"99999999999999999999\n", 0},
        {BinaryLock(-7), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nrplatform::ParseLockFilePid(c.content), c.pid) << "content of " << c.content.size() << " bytes";
}

TEST_F(PortLockTest, OurLockIsTakenOnOpeningAndGoesOnClose)
{
    ASSERT_EQ(Open(), "");
    EXPECT_EQ(ReadFile(lockFile), AsciiLock(::getpid())) << "ten right-aligned digits and a newline";
    comm->SetActive(false);
    EXPECT_FALSE(Exists(lockFile));
    // and again, as every connect does
    ASSERT_EQ(Open(), "");
    EXPECT_TRUE(Exists(lockFile));
    comm.reset();  // the window closing, or the command line's end
    EXPECT_FALSE(Exists(lockFile));
}

TEST_F(PortLockTest, OurLockGoesWhenTheLineIsLost)
{
    ASSERT_EQ(Open(), "");
    ASSERT_TRUE(Exists(lockFile));
    pty.CloseMaster();
    EXPECT_TRUE(WaitUntil([&] { return !comm->Active(); }));
    EXPECT_TRUE(WaitUntil([&] { return !Exists(lockFile); })) << "a lost line keeps the port barred";
}

TEST_F(PortLockTest, ALockOfAProgramThatDiedIsRemovedAndThePortOpens)
{
    for (const std::string& stale : {AsciiLock(DeadPid()), BinaryLock(DeadPid())}) {
        WriteFile(lockFile, stale);
        EXPECT_EQ(Open(), "") << "stale lock of " << stale.size() << " bytes";
        EXPECT_EQ(ReadFile(lockFile), AsciiLock(::getpid()));
        comm->SetActive(false);
    }
}

TEST_F(PortLockTest, APortAnotherProgramHoldsIsRefusedWithTheHolderNamedAndItsLockKept)
{
    OtherProgram holder;
    const std::string held = "Device \"COM3\" Open Error !!!\rDevice or resource busy: held by ";
    const struct {
        const char* what;
        std::string content;
        std::string expected;
    } cases[] = {
        {"text form", AsciiLock(holder.pid()), held + "sleep (pid " + std::to_string(holder.pid()) + ")"},
        {"binary form", BinaryLock(holder.pid()), held + "sleep (pid " + std::to_string(holder.pid()) + ")"},
        {"being written", "", held + "another program"},
    };
    for (const auto& c : cases) {
        WriteFile(lockFile, c.content);
        EXPECT_EQ(Open(), c.expected) << c.what;
        EXPECT_FALSE(comm->Active()) << c.what;
        EXPECT_EQ(ReadFile(lockFile), c.content) << c.what << ": the holder's lock is not ours to touch";
        EXPECT_EQ(comm->TotalSent(), 0u);
    }
    // Nothing reached the line: the device was never opened.
    EXPECT_TRUE(pty.Read(1, std::chrono::milliseconds(100)).empty());
}

TEST_F(PortLockTest, ALockNamingNoProcessIsStaleOnlyOnceItIsOld)
{
    WriteFile(lockFile, "\n");
    EXPECT_NE(Open(), "") << "a fresh one may be being written";
    const struct timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, lockFile.c_str(), old, 0), 0);
    EXPECT_EQ(Open(), "");
    EXPECT_EQ(ReadFile(lockFile), AsciiLock(::getpid()));
}

TEST_F(PortLockTest, OurLockIsNotTakenAwayByAnotherComponentOfOurs)
{
    ASSERT_EQ(Open(), "");
    auto second = MakeComm(pty);
    second->SetLockFolder(folder.path().toStdString());
    EXPECT_THROW(second->SetActive(true), EnrCommError) << "the exclusive claim refuses it";
    second.reset();
    EXPECT_EQ(ReadFile(lockFile), AsciiLock(::getpid())) << "the refused one left our lock alone";
    EXPECT_TRUE(comm->Active());
}

TEST_F(PortLockTest, AFolderWithoutRoomForLocksOpensAnywayAndSaysSoOnce)
{
    // a plain file where the folder should be: no lock can be written there, even as root
    const std::string notAFolder = folder.filePath("not-a-folder").toStdString();
    WriteFile(notAFolder, "x");
    comm->SetLockFolder(notAFolder);
    std::vector<std::string> notes;
    comm->SetOpenNote([&](const std::string& text) { notes.push_back(text); });
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Open(), "") << "opening " << i;
        comm->SetActive(false);
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("cannot write the port's lock file " + notAFolder + "/LCK.."), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("other programs are not told"), std::string::npos) << notes[0];
}

}  // namespace
