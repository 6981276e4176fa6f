// SPDX-License-Identifier: MIT
#include "deadline.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

// A deadline already past gives 0, not a negative number, which poll() would take as no time limit
// at all. Part of a millisecond is dropped: 1.9 ms left gives 1.
int msLeft(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

int connectBy(const sockaddr *address, socklen_t size, Deadline deadline)
{
    const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int result = -1;
    while (fd >= 0 && result == -1) {
        if (::connect(fd, address, size) == 0)
            return fd;
        // The connection is under way. poll() reports the socket writable once the attempt ends,
        // whether it succeeded or failed, so SO_ERROR tells which; leaving by break keeps the
        // result at -1.
        if (errno == EINPROGRESS) {
            pollfd connected{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            if (poll(&connected, 1, msLeft(deadline)) == 0)
                result = -2;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                return fd;
            else
                break;
        } else if (errno == EAGAIN && msLeft(deadline) > 0) { // a local queue that is full may make room
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            // EAGAIN gets here only once the time is up, with the queue still full: -2. Other
            // errors, such as a refused connection, give -1 at once.
            result = errno == EAGAIN ? -2 : -1;
            break;
        }
    }
    if (fd >= 0)
        close(fd);
    return result;
}
