// SPDX-License-Identifier: MIT
#include "wayland.h"

#include "failure.h"
#include "servers.h"
#include "timing.h"

#include <poll.h>
#include <unistd.h>

bool FirstBuffer::feed(std::string_view line)
{
    const size_t arrow = line.find("-> ");
    if (arrow == std::string_view::npos)
        return false; // an event
    const std::string_view request = line.substr(arrow + 3);
    if (m_surface.empty()) {
        // xdg_wm_base@3.get_xdg_surface(new id xdg_surface@13, wl_surface@7)
        if (request.find(".get_xdg_surface(") == std::string_view::npos)
            return false;
        const size_t surface = request.rfind("wl_surface@");
        const size_t end = request.find(')', surface);
        if (surface != std::string_view::npos && end != std::string_view::npos)
            m_surface = std::string(request.substr(surface, end - surface)) + '.';
        return false;
    }
    if (!request.starts_with(m_surface))
        return false;
    const std::string_view call = request.substr(m_surface.size());
    if (call.starts_with("attach("))
        m_attached = !call.starts_with("attach(nil");
    return call.starts_with("commit(") && m_attached;
}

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
