#pragma once
// The lock files by which serial programs on one Linux machine agree who uses a port (terminal
// programs, serial servers, modem managers): before a program opens /dev/ttyUSB0 it creates
// <lock folder>/LCK..ttyUSB0, exclusively, holding its process id as ten right-aligned ASCII
// digits and a newline, and it removes the file when it lets the port go. A file whose process
// no longer exists is left over from a program that died and may be removed by anyone. Old
// programs wrote the id as a binary int of four bytes; such files are read too.
#include <sys/types.h>

#include <memory>
#include <string>

namespace nrplatform {

// The system's lock folder (/var/lock is a link to it).
extern const char* const kSystemLockFolder;

// Who holds a port by its lock file.
struct PortLockHolder {
    pid_t pid = 0;     // 0 when the file names no process that can be read
    std::string name;  // the process's command name; empty when it cannot be read
    // "ser2net (pid 1234)", "another program (pid 1234)", or "another program".
    std::string Describe() const;
};

// The lock file's name for a device: the device a link (a COMn link, /dev/serial/by-id/...)
// leads to, named by its path under /dev with '/' as '_' ("ttyUSB0", "pts_3"); other paths by
// their last part. Empty for an empty path.
std::string LockNameForDevice(const std::string& devicePath);

// Reads a lock file's process id: ASCII digits (leading blanks allowed) or a binary int of four
// bytes. 0 when the text names none.
pid_t ParseLockFilePid(const std::string& content);

// A lock file this process created; destroying it removes the file if it still names this process.
class PortLock {
public:
    explicit PortLock(std::string file) : file_(std::move(file)) {}
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    const std::string& File() const { return file_; }

private:
    std::string file_;
};

struct PortLockResult {
    enum class Outcome {
        Taken,       // lock holds our file
        Held,        // another process holds the port: holder says who
        Ours,        // this process holds it already (another component): the exclusive open decides
        Unwritable,  // no lock file could be written (note says why); the port may be opened anyway
    };
    Outcome outcome = Outcome::Unwritable;
    std::unique_ptr<PortLock> lock;
    PortLockHolder holder;
    std::string file;  // the lock file looked at
    std::string note;  // for Unwritable: why, in words for the trace
};

// Honours the lock of the device and takes it for this process: a lock whose process has died
// is removed first. folder empty: the system's.
PortLockResult AcquirePortLock(const std::string& devicePath, const std::string& folder);

}  // namespace nrplatform
