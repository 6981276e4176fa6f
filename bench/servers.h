// SPDX-License-Identifier: MIT
#pragma once

#include "process.h"

#include <string>

// The servers the benchmark runs its programs on, each its own for as long as the guard lives.

// An Xvfb on the first free display.
class Xvfb
{
public:
    Xvfb();
    const std::string &display() const { return m_display; }

private:
    Child m_server;
    std::string m_display;
};

// A D-Bus session bus. Without one, libdbus autolaunches a daemon for the display that outlives
// the benchmark.
class SessionBus
{
public:
    SessionBus();
    const std::string &address() const { return m_address; }

private:
    Child m_daemon;
    std::string m_address;
};

// A new private directory, removed with what it holds.
class TemporaryDir
{
public:
    TemporaryDir();
    TemporaryDir(const TemporaryDir &) = delete;
    TemporaryDir &operator=(const TemporaryDir &) = delete;
    ~TemporaryDir();

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// A session bus with the desktop portal running on it (xdg-desktop-portal and its GTK backend, on
// the X server `display`), as a GNOME session has, serving GNOME's colour scheme `colorScheme`
// ("default", "prefer-dark") from a settings keyfile of its own. The portal's processes are ended
// by their pids with it.
class PortalBus
{
public:
    PortalBus(const std::string &display, const std::string &colorScheme);
    PortalBus(const PortalBus &) = delete;
    PortalBus &operator=(const PortalBus &) = delete;
    ~PortalBus();

    const std::string &address() const { return m_address; }

private:
    TemporaryDir m_dir; // outlives the bus
    Child m_daemon;
    std::string m_address;
    std::vector<pid_t> m_services;
};

// A headless weston on a socket of its own, in a runtime directory of its own.
class Weston
{
public:
    Weston();

    // What a client needs in its environment to connect to it.
    std::vector<std::string> clientEnv() const;

private:
    TemporaryDir m_runtimeDir; // outlives the server
    std::string m_socket = "wayland-bench";
    Child m_server;
};

// Three more copies of the system's font folders, hard-linked where the file system allows, and a
// fontconfig configuration that adds them to the system's, with their caches in a folder of its
// own (built here, before anything is timed): four times the fonts, for as long as it lives.
class FontCopies
{
public:
    FontCopies();
    // What a program needs in its environment to see them.
    std::string env() const { return "FONTCONFIG_FILE=" + m_dir.path() + "/fonts.conf"; }

private:
    TemporaryDir m_dir;
};
