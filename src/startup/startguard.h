// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// How a start that fails ends: nuvrel's line last on stderr, then status 1. Qt's fatal message
// (no platform plugin could start) becomes that line; so does an exit() of Xlib's, and Qt's last
// word before it ends the process on a broken Wayland connection. A fatal signal says one line
// and stays the signal it was. Everything else Qt and the libraries say passes as they say it.
// One lives from before the application object until the display has the window.
class StartGuard
{
public:
    enum class Step { Connecting, Showing };

    // `platforms` are the Qt platforms the start will try, in order ("wayland;xcb"); `x11` and
    // `wayland` the displays they connect to.
    StartGuard(const QByteArray &platforms, const QByteArray &x11, const QByteArray &wayland);
    ~StartGuard();
    StartGuard(const StartGuard &) = delete;
    StartGuard &operator=(const StartGuard &) = delete;

    void enter(Step step);
    bool isShowing() const;
    // The display the start now waits on, named for a line: `X display ":0"`.
    QByteArray display() const;
    QByteArray x11Display() const { return m_x11; }
    QByteArray waylandDisplay() const { return m_wayland; }

    // The line for a start in which no platform Qt tried could start.
    QByteArray failureLine() const;

    // Ends the start from any thread: `line` last on stderr, status 1.
    [[noreturn]] static void fail(const QByteArray &line);
    // Writes `text` to stderr such that a reader that is gone raises no signal; async-signal-safe.
    static void say(const char *text);

private:
    const QByteArray m_platforms, m_x11, m_wayland;
};
