#pragma once
// What a connected stream socket does as a port on POSIX, the same for a network bridge's TCP
// connection and a Bluetooth module's RFCOMM link: its pending error, the wait for a line event
// and the queue sizes.
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdint>

#include "serial/serial_platform.h"
#include "serial/wake_event_posix.h"

namespace nrplatform {

// The socket's pending error (SO_ERROR), or the error of asking for it.
inline int SocketError(int fd)
{
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
        return errno;
    return soError;
}

// Waits for bytes on the socket (EV_RXCHAR), the wake event or timeoutMs. A hang-up that came
// with bytes is reported as bytes first, so they are read before the read meets the hang-up; a
// hang-up or error alone is Lost with the socket's error (ECONNRESET where it has none).
inline WaitOutcome WaitSocketEvent(int fd, WakeEvent& wake, int timeoutMs, uint32_t& events, int& error)
{
    events = 0;
    pollfd fds[2] = {{fd, POLLIN | POLLRDHUP, 0}, {wake.fd, POLLIN, 0}};
    for (;;) {
        const int rc = ::poll(fds, 2, timeoutMs);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return WaitOutcome::Failed;
        }
        if (rc == 0)
            return WaitOutcome::TimedOut;
        if (fds[1].revents & POLLIN)
            return WaitOutcome::Woken;
        if (fds[0].revents & (POLLIN | POLLRDHUP)) {
            events = EV_RXCHAR;
            return WaitOutcome::Events;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            const int soError = SocketError(fd);
            error = soError ? soError : ECONNRESET;
            return WaitOutcome::Lost;
        }
    }
}

// The bytes waiting to be read and those not yet sent.
inline bool QuerySocketQueues(int fd, PortStatus& status, int& error)
{
    status = PortStatus{};
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) {
        error = errno;
        return false;
    }
    status.inQueue = static_cast<uint32_t>(n > 0 ? n : 0);
    n = 0;
    if (::ioctl(fd, TIOCOUTQ, &n) == 0)
        status.outQueue = static_cast<uint32_t>(n > 0 ? n : 0);
    return true;
}

}  // namespace nrplatform
