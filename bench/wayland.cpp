// SPDX-License-Identifier: MIT
#include "wayland.h"

#include "failure.h"
#include "firstbuffer.h"
#include "servers.h"
#include "timing.h"

#include <poll.h>
#include <unistd.h>

double measureFirstBuffer(const Weston &weston, const Program &program)
{
    constexpr int timeoutMs = 20000;
    std::vector<std::string> env = weston.clientEnv();
    // The program's own choice of buffer integration, or the one a test sets, and nothing inherited.
    env.insert(env.end(), {"WAYLAND_DEBUG=client", "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"});
    env.insert(env.end(), program.env.begin(), program.env.end());

    Child child; // ended after its log is closed, so that it cannot block writing to it
    Pipe log;
    const auto start = Clock::now();
    child = spawn(program.argv, env, {.err = log.writeEnd()});
    log.closeWriteEnd();

    FirstBuffer frame;
    std::string pending;
    char chunk[4096];
    while (msSince(start) < timeoutMs) {
        pollfd ready{log.readEnd(), POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t n = read(log.readEnd(), chunk, sizeof chunk);
        if (n <= 0)
            throw Failure(program.name + " ended before it showed a frame on Wayland");
        pending.append(chunk, n);
        // Each line is timed when its newline arrives: libwayland writes it unbuffered, as it sends.
        for (size_t newline; (newline = pending.find('\n')) != std::string::npos; pending.erase(0, newline + 1)) {
            if (frame.feed(std::string_view(pending).substr(0, newline)))
                return msSince(start);
        }
    }
    throw Failure(program.name + " showed no frame on Wayland");
}
