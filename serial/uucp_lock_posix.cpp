/*
 * Takes and releases UUCP-style port lock files. AcquirePortLock names the file with
 * LockNameForDevice and tries an exclusive create up to kAttempts times. When the create fails, it
 * reads the existing file through Look and decides by the process id it names: its own process
 * gives Ours, a live process gives Held, and a dead process or a nameless file old enough is
 * removed before the next try. A Taken result carries a PortLock, whose destructor removes the
 * file only while it still names this process.
 */
#include "serial/uucp_lock_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace nrplatform {

const char* const kSystemLockFolder = "/run/lock";

namespace {

// A lock file that names no process is taken for one being written at this moment; once it is
// this old, its writer is taken to have died before it wrote its id.
constexpr time_t kNamelessLockStaleSeconds = 10;
// Each removal of a stale file, or a file vanishing between the create and the look, costs one
// attempt; when all of them are used up the port counts as Held.
constexpr int kAttempts = 5;

std::string SystemText(int error)
{
    char buf[256];
    // The returned pointer is used rather than buf, because the GNU form of strerror_r may return
    // a static string without filling buf.
    return std::string(::strerror_r(error, buf, sizeof buf));
}

std::string ProcessName(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[64];
    // Reads at most 63 bytes; the command name ends with a newline, which is trimmed below.
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return {};
    std::string name(buf, static_cast<size_t>(n));
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
        name.pop_back();
    return name;
}

// EPERM means the process exists but belongs to another user, so it still holds the lock.
bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// What a lock file says, read without following a link planted in its place.
struct LockFileView {
    bool exists = false;
    bool readable = false;
    pid_t pid = 0;
    time_t modified = 0;
};

LockFileView Look(const std::string& file)
{
    LockFileView view;
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps a FIFO planted there
    // from blocking the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // there, but not for us to read (another user's, or a link planted in its place)
        view.exists = errno == EACCES || errno == EPERM || errno == ELOOP;
        return view;
    }
    view.exists = true;
    view.readable = true;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        view.modified = st.st_mtime;
    char buf[64];
    ssize_t n;
    do {
        // A single read of up to 64 bytes; the id is parsed from whatever that read returned.
        n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n > 0)
        view.pid = ParseLockFilePid(std::string(buf, static_cast<size_t>(n)));
    return view;
}

bool WriteAll(int fd, const char* text, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as failure, so the loop cannot spin for ever.
        if (n <= 0)
            return false;
        text += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

PortLockResult Unwritable(const std::string& file, const std::string& why)
{
    PortLockResult r;
    r.outcome = PortLockResult::Outcome::Unwritable;
    r.file = file;
    r.note = "cannot write the port's lock file " + file + " (" + why
        + "): the port is opened without it, and other programs are not told that it is in use";
    return r;
}

}  // namespace

std::string PortLockHolder::Describe() const
{
    if (pid <= 0)
        return "another program";
    // Example: pid 1234 with an unreadable name gives "another program (pid 1234)".
    return (name.empty() ? std::string("another program") : name) + " (pid " + std::to_string(pid) + ")";
}

std::string LockNameForDevice(const std::string& devicePath)
{
    if (devicePath.empty())
        return {};
    std::string real = devicePath;
    // When realpath fails, for example because the device does not exist, the path is used as
    // given.
    if (char* resolved = ::realpath(devicePath.c_str(), nullptr)) {
        real = resolved;
        ::free(resolved);
    }
    static const std::string dev = "/dev/";
    // Example: /dev/pts/3 gives "pts_3". A bare "/dev/" fails the length test and its last part is
    // empty, which AcquirePortLock reports as no device.
    if (real.compare(0, dev.size(), dev) == 0 && real.size() > dev.size()) {
        std::string name = real.substr(dev.size());
        for (char& c : name)
            if (c == '/')
                c = '_';
        return name;
    }
    const size_t slash = real.find_last_of('/');
    return slash == std::string::npos ? real : real.substr(slash + 1);
}

pid_t ParseLockFilePid(const std::string& content)
{
    // Content made only of blanks and digits is read as text; anything else must be exactly four
    // bytes, read in host byte order. Empty content counts as text with no digits and gives 0.
    bool text = true;
    for (char c : content)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || (c >= '0' && c <= '9')))
            text = false;
    if (!text) {
        if (content.size() != sizeof(int32_t))
            return 0;
        int32_t value = 0;
        std::memcpy(&value, content.data(), sizeof value);
        return value > 0 ? static_cast<pid_t>(value) : 0;
    }
    size_t i = 0;
    while (i < content.size() && (content[i] == ' ' || content[i] == '\t'))
        ++i;
    long long value = 0;
    size_t digits = 0;
    for (; i < content.size() && content[i] >= '0' && content[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (content[i] - '0');
        // Stops before the accumulator can overflow, so an overlong number names no process.
        if (value > INT32_MAX)
            return 0;
    }
    return digits > 0 && value > 0 ? static_cast<pid_t>(value) : 0;
}

// Look reports pid 0 for an unreadable file, so such a file is left alone.
PortLock::~PortLock()
{
    // Only our own file goes: one that names another process was put there after ours was
    // taken away.
    if (Look(file_).pid == ::getpid())
        ::unlink(file_.c_str());
}

PortLockResult AcquirePortLock(const std::string& devicePath, const std::string& folder)
{
    const std::string name = LockNameForDevice(devicePath);
    // Example: /dev/ttyUSB0 with an empty folder gives /run/lock/LCK..ttyUSB0.
    const std::string file = (folder.empty() ? std::string(kSystemLockFolder) : folder) + "/LCK.." + name;
    PortLockResult result;
    result.file = file;
    if (name.empty())
        return Unwritable(file, "no device");
    const pid_t self = ::getpid();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // O_EXCL makes the creation atomic, so only one of several competing processes wins the
        // lock.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            char text[16];
            // The format gives ten right-aligned digits and a newline, 11 characters, which fit in
            // text.
            const int length = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(self));
            const bool written = WriteAll(fd, text, static_cast<size_t>(length));
            // errno is saved first because close and unlink may change it.
            const int writeError = errno;
            ::close(fd);
            if (!written) {
                ::unlink(file.c_str());
                return Unwritable(file, SystemText(writeError));
            }
            result.outcome = PortLockResult::Outcome::Taken;
            result.lock = std::make_unique<PortLock>(file);
            return result;
        }
        const int createError = errno;
        const LockFileView view = Look(file);
        if (!view.exists) {
            if (createError == EEXIST)
                continue;  // removed between the two looks
            return Unwritable(file, SystemText(createError));
        }
        if (view.pid == 0) {
            // modified is 0 when fstat failed, and such a file is never treated as stale.
            if (view.readable && view.modified != 0 && ::time(nullptr) - view.modified >= kNamelessLockStaleSeconds) {
                if (::unlink(file.c_str()) == 0)
                    continue;
                return Unwritable(file, "a lock file that names no process cannot be removed: " + SystemText(errno));
            }
            // one being written now, or one we cannot read: held, by whom we cannot tell
            if (attempt + 1 < kAttempts && view.readable) {
                struct timespec pause {
                    0, 20 * 1000 * 1000
                };
                ::nanosleep(&pause, nullptr);
                continue;
            }
            result.outcome = PortLockResult::Outcome::Held;
            return result;
        }
        if (view.pid == self) {
            result.outcome = PortLockResult::Outcome::Ours;
            return result;
        }
        if (ProcessExists(view.pid)) {
            result.outcome = PortLockResult::Outcome::Held;
            result.holder.pid = view.pid;
            result.holder.name = ProcessName(view.pid);
            return result;
        }
        // Left over by a program that died: anyone may take it away.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            return Unwritable(
                file, "the stale lock of process " + std::to_string(view.pid) + " cannot be removed: " + SystemText(errno));
    }
    result.outcome = PortLockResult::Outcome::Held;
    return result;
}

}  // namespace nrplatform
