// SPDX-License-Identifier: MIT
#include "servers.h"

#include "failure.h"
#include "timing.h"

#include <wayland-client.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Starts the benchmark's private servers and prepares its copied fonts, with a constructor that
// returns only once the thing is usable and otherwise throws Failure. Xvfb and the bus daemons
// announce themselves through startAndRead(), which hands back the display number or address they
// write; weston is polled through its socket instead. PortalBus needs an X display that is already
// running, and writes its configuration and settings before the daemon that reads them starts.
// Files live in a TemporaryDir member declared before the Child that uses it, so the directory is
// removed last.
constexpr int startTimeoutMs = 20000;

// Starts a server that writes one line (its display or address) to descriptor 3 once it is ready.
std::string startAndRead(Child &child, const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    Pipe ready;
    child = spawn(argv, env, {.err = -1, .extra = ready.writeEnd()});
    // With our copy of the write end closed, only the server's side holds the pipe open, so a
    // server that dies ends the stream instead of leaving the read to wait out its timeout.
    ready.closeWriteEnd();
    std::string line = readLine(ready.readEnd(), startTimeoutMs);
    if (line.empty())
        throw Failure(argv[0] + " did not start");
    return line;
}

// A connection to a Wayland socket, or -1 while nothing listens there.
int connectTo(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size must stay below that of sun_path, to leave room for the terminating null: with the
    // 108 bytes Linux has, a path of 107 characters still fits.
    if (path.size() >= sizeof address.sun_path)
        throw Failure("Wayland socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    // The Weston constructor retries every 10 ms, so a descriptor left open here would leak once
    // per attempt.
    if (fd >= 0)
        close(fd);
    return -1;
}
} // namespace

Xvfb::Xvfb()
{
    // Xvfb picks a free display and writes its bare number, so "99" becomes ":99". With -noreset
    // it keeps its state when the last client disconnects, as happens between two programs.
    m_display = ':'
        + startAndRead(m_server,
                       {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {});
}

SessionBus::SessionBus()
{
    // --nofork keeps the daemon our own child, to be ended by its pid.
    m_address = startAndRead(m_daemon, {"dbus-daemon", "--session", "--nofork", "--print-address=3"}, {});
}

TemporaryDir::TemporaryDir()
{
    // mkdtemp() replaces the six X's in place, so m_path holds the real name afterwards.
    m_path = (std::filesystem::temp_directory_path() / "nuvrel-bench-XXXXXX").string();
    if (!mkdtemp(m_path.data())) // mode 0700, as a runtime directory must be
        throw Failure("mkdtemp: " + std::string(std::strerror(errno)));
}

TemporaryDir::~TemporaryDir()
{
    // The overload with an error code does not throw for file system errors; an exception leaving
    // a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

namespace {
// Bus name and program of each service. The first entry must stay the portal itself, since
// PortalBus makes its starting call to portalServices[0].
constexpr const char *portalServices[][2] = {
    {"org.freedesktop.portal.Desktop", "/usr/libexec/xdg-desktop-portal"},
    {"org.freedesktop.impl.portal.desktop.gtk", "/usr/libexec/xdg-desktop-portal-gtk"},
    {"org.freedesktop.impl.portal.PermissionStore", "/usr/libexec/xdg-permission-store"},
};

// What `gdbus call` prints, on the session bus of `env`.
std::string gdbusCall(const std::vector<std::string> &arguments, const std::vector<std::string> &env)
{
    Pipe out;
    // The shell moves gdbus's output to descriptor 3, where the pipe is. The last "sh" becomes $0,
    // so that "$@" holds exactly the arguments appended below, and exec leaves gdbus itself as the
    // process waited for.
    std::vector<std::string> argv{"sh", "-c", "exec gdbus call --session \"$@\" >&3", "sh"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Child call = spawn(argv, env, {.err = -1, .extra = out.writeEnd()});
    out.closeWriteEnd();
    const std::string line = readLine(out.readEnd(), startTimeoutMs);
    // The exit status is not looked at: callers judge by the line, which is empty when gdbus
    // printed nothing.
    call.waitExit(startTimeoutMs);
    return line;
}
} // namespace

PortalBus::PortalBus(const std::string &display, const std::string &colorScheme)
{
    namespace fs = std::filesystem;
    const std::string dir = m_dir.path();
    // Its own service folder: the portal, and nothing that mounts a file system (the document portal).
    fs::create_directories(dir + "/services");
    // dbus-daemon looks up these files when a call names a service that is not running, and starts
    // its Exec program.
    for (const auto &[name, program] : portalServices)
        std::ofstream(dir + "/services/" + name + ".service")
            << "[D-BUS Service]\nName=" << name << "\nExec=" << program << "\n";
    // With the policy of Debian's session bus.
    std::ofstream(dir + "/bus.conf") << "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" << dir
                                     << "</listen>\n  <servicedir>" << dir << "/services</servicedir>\n"
                                     << "  <policy context=\"default\">"
                                     << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                     << "<allow own=\"*\"/></policy>\n</busconfig>\n";
    fs::create_directories(dir + "/runtime");
    fs::permissions(dir + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The keyfile backend stores settings under XDG_CONFIG_HOME, here inside m_dir, so the user's
    // own settings are neither read nor changed. gsettings, the daemon and the services it starts
    // must share this environment, or the portal would not see the colour scheme set below.
    std::vector<std::string> env{"DISPLAY=" + display, "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP=GNOME",
                                 "GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME=" + dir + "/config",
                                 "XDG_RUNTIME_DIR=" + dir + "/runtime", "NO_AT_BRIDGE=1"};
    Child set = spawn({"gsettings", "set", "org.gnome.desktop.interface", "color-scheme", colorScheme}, env);
    if (!set.waitExit(startTimeoutMs))
        throw Failure("gsettings could not set the colour scheme");
    m_address = startAndRead(m_daemon, {"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork",
                                        "--print-address=3"}, env);
    // The address is known only now; gdbus --session finds the bus by it.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_address);
    // Started as a desktop starts it, by a first call.
    if (gdbusCall({"-d", portalServices[0][0], "-o", "/org/freedesktop/portal/desktop", "-m",
                   "org.freedesktop.portal.Settings.ReadAll", "['org.freedesktop.appearance']"}, env).empty())
        throw Failure("the desktop portal did not start");
    // The daemon started these processes, so there is no Child for them and the bus is asked for
    // their pids.
    for (const auto &[name, program] : portalServices) {
        // "(uint32 1234,)"
        const std::string pid = gdbusCall({"-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus", "-m",
                                           "org.freedesktop.DBus.GetConnectionUnixProcessID", name}, env);
        // The prefix is 8 characters long, so substr(8) leaves "1234,)" and stol() stops at the
        // comma, giving 1234. A service that never started yields no such line and is skipped.
        if (pid.rfind("(uint32 ", 0) == 0)
            m_services.push_back(pid_t(std::stol(pid.substr(8))));
    }
}

PortalBus::~PortalBus()
{
    // All are signalled before any is waited for, so they shut down side by side. The bus and its
    // directory still exist here, as members are destroyed after this body.
    for (const pid_t pid : m_services)
        kill(pid, SIGTERM);
    const auto start = Clock::now();
    for (const pid_t pid : m_services) {
        // They are not our children to wait for, so their /proc entries are watched. The 5 seconds
        // are shared by all of them, not granted to each.
        while (std::filesystem::exists("/proc/" + std::to_string(pid)) && msSince(start) < 5000)
            usleep(10000);
    }
}

Weston::Weston()
{
    m_server = spawn({"weston", "--backend=headless-backend.so", "--socket=" + m_socket, "--idle-time=0",
                      "--shell=desktop-shell.so", "--no-config"},
                     {"XDG_RUNTIME_DIR=" + m_runtimeDir.path(), "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"});

    // Ready once it answers a round trip: it serves clients only after loading its shell.
    const auto start = Clock::now();
    int fd = -1;
    // Connecting fails until weston has made its socket. Checking that it still runs ends the loop
    // early if it exited, rather than after the full timeout.
    while ((fd = connectTo(m_runtimeDir.path() + '/' + m_socket)) < 0) {
        if (msSince(start) > startTimeoutMs || !m_server.running())
            throw Failure("weston did not start");
        usleep(10000);
    }
    // From here the display owns fd, and disconnecting closes it.
    wl_display *display = wl_display_connect_to_fd(fd);
    const bool answered = display && wl_display_roundtrip(display) >= 0;
    if (display)
        wl_display_disconnect(display);
    else
        close(fd);
    if (!answered)
        throw Failure("weston does not answer");
}

std::vector<std::string> Weston::clientEnv() const
{
    // Clients look the socket name up inside XDG_RUNTIME_DIR, so both must match what the
    // constructor gave weston.
    return {"XDG_RUNTIME_DIR=" + m_runtimeDir.path(), "WAYLAND_DISPLAY=" + m_socket, "WAYLAND_SOCKET", "DISPLAY",
            "QT_QPA_PLATFORM=wayland"};
}

FontCopies::FontCopies()
{
    namespace fs = std::filesystem;
    std::string dirs;
    for (const char *system : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        // The iterator below would throw on a folder that does not exist.
        if (!fs::is_directory(system))
            continue;
        for (int copy = 1; copy <= 3; ++copy) {
            // relative_path() drops the leading slash, giving copy1/usr/share/fonts under m_dir.
            // Appending an absolute path would replace the left side, and the target would be the
            // system's folder itself.
            const fs::path to = fs::path(m_dir.path()) / ("copy" + std::to_string(copy)) / fs::path(system).relative_path();
            for (const fs::directory_entry &entry : fs::recursive_directory_iterator(system)) {
                // Lexically: relative() would resolve a link (fonts-japanese-mincho.ttf) to the file it
                // names, whose copy is made under its own name.
                const fs::path target = to / entry.path().lexically_relative(system);
                if (entry.is_directory()) {
                    fs::create_directories(target);
                } else if (entry.is_regular_file()) {
                    fs::create_directories(target.parent_path());
                    std::error_code linked;
                    // Hard links cannot cross file systems, for example to a /tmp mounted on its
                    // own; the error is caught in linked so that a copy can be made instead.
                    fs::create_hard_link(entry.path(), target, linked);
                    // A font reached twice (through a linked folder) is there already.
                    if (linked && !fs::exists(target))
                        fs::copy_file(entry.path(), target);
                }
            }
            dirs += "  <dir>" + to.string() + "</dir>\n";
        }
    }
    // Its own cache folder first: fontconfig writes to the first it may, and the system's stay as they are.
    std::ofstream(m_dir.path() + "/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "  <cachedir>" << m_dir.path() << "/cache</cachedir>\n"
        << "  <include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>\n"
        << dirs << "</fontconfig>\n";
    // fonts.conf is complete by now, as the temporary stream closed at the end of its statement.
    Child cache = spawn({"fc-cache"}, {env()});
    // Ten minutes rather than the usual 20 seconds, since fc-cache may have to scan every font.
    if (!cache.waitExit(600000))
        throw Failure("fc-cache failed on the copied fonts");
}
