// SPDX-License-Identifier: MIT
// Start-up, footprint, refresh and idle benchmark of nuvrel against a bare Qt
// window (and, where installed, xmessage and gsimplecal), on an X server of
// its own or the one given.
//
//   nuvrel-bench NUVREL BASELINE [--runs N] [--presses N] [--idle SECONDS] [--display :N]
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so differences stay valid.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Never returns, so callers can go on as if the failed condition held.
[[noreturn]] void die(const std::string &message)
{
    std::fprintf(stderr, "nuvrel-bench: %s\n", message.c_str());
    std::exit(2);
}

// One program to measure. The name is also the key of its results in main(), so it must be unique;
// argv[0] is looked up on PATH when it holds no slash.
struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env; // NAME=value added to the bench's own environment
};

// The figures of one start. Both times count from just before the fork; the memory figures stay 0
// if their field is not found.
struct Run {
    double mapMs = 0;
    double frameMs = 0;
    long rssKiB = 0;
    long pssKiB = 0;
    bool closedCleanly = false;
};

// The connection to the X server that all measurements share. It sees windows being mapped, grabs
// their pixels and sends them input. Events wait in one queue, so a measurement must empty it
// before the next one starts.
class X
{
public:
    explicit X(const std::string &display)
    {
        connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection))
            die("cannot connect to " + display);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
        // Damage events are how frames are noticed, so nothing can be measured without the
        // extension.
        if (!damage || !damage->present)
            die("the X server has no DAMAGE extension");
        damageEvent = damage->first_event;
        // The extension wants the version negotiated before its other requests. The reply itself
        // is not needed, only freed.
        free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
        // Makes the root report the mapping of its children, whichever client owns them. It is set
        // before any program starts, so no first window is missed.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    ~X() { xcb_disconnect(connection); }

    xcb_atom_t atom(const char *name)
    {
        // The 0 lets the server create the atom if it does not exist yet.
        auto *reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    // The next event, or nullptr after timeoutMs.
    xcb_generic_event_t *next(int timeoutMs)
    {
        // Waiting for a reply can already have read events into xcb's own queue. The socket would
        // then look quiet, so the queue is asked before poll().
        if (auto *event = xcb_poll_for_event(connection))
            return event;
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0)
            return nullptr;
        // Can still be nullptr before the time is up, when what arrived was not an event. Callers
        // therefore loop on their own deadline. The caller frees the event.
        return xcb_poll_for_event(connection);
    }

    // Dark pixels in a rectangle of the window: how much text is drawn there.
    long ink(xcb_window_t window, int x, int y, int width, int height)
    {
        // A round trip: the server first carries out the requests sent before it, so the picture
        // is no older than this call.
        auto *image = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, width, height, ~0u),
            nullptr);
        if (!image)
            return 0;
        const uint8_t *data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        long dark = 0;
        // Takes four bytes per pixel and weighs the first three; the weights add up to 1000, so
        // the result stays within 0 to 255. A grey of 95 counts as dark, 96 and white do not.
        for (int i = 0; i + 3 < length; i += 4)
            dark += (data[i] * 114 + data[i + 1] * 587 + data[i + 2] * 299) / 1000 < 96;
        free(image);
        return dark;
    }

    std::pair<int, int> size(xcb_window_t window)
    {
        auto *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        // A failed request gives 0 by 0.
        std::pair<int, int> result{geometry ? geometry->width : 0, geometry ? geometry->height : 0};
        free(geometry);
        return result;
    }

    // Asks politely through the window manager protocol, as a close button would, so the program
    // can end by itself. Whether it did is for waitExit() to find out.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(connection);
    }

    // Finds the first key that carries the symbol in any of its columns, or 0 if none does.
    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *map = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        xcb_keycode_t result = 0;
        // The table is flat, with a fixed number of symbols per key. With 7 per key and a lowest
        // keycode of 8, index 17 belongs to key 8 + 17 / 7 = 10.
        for (int i = 0; i < count * map->keysyms_per_keycode && !result; ++i)
            if (syms[i] == keysym)
                result = setup->min_keycode + i / map->keysyms_per_keycode;
        free(map);
        return result;
    }

    void key(xcb_keycode_t code, bool press)
    {
        // Goes through the server like a real key, so it reaches the window with the focus. It is
        // only queued here; the caller flushes once the whole chord is written.
        xcb_test_fake_input(connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    }

    xcb_connection_t *connection;
    xcb_window_t root;
    // The server assigns event numbers to extensions at run time, so damage events are recognised
    // relative to this base.
    uint8_t damageEvent;
};

// Starts the program on the given display and returns at once; the caller must reap the process
// with waitExit().
pid_t spawn(const Program &program, const std::string &display)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        // Leaves X as the display to use for toolkits that would prefer Wayland.
        unsetenv("WAYLAND_DISPLAY");
        // putenv() keeps the pointer it is given, hence the copy. These entries come last, so they
        // win over the inherited environment.
        for (const std::string &entry : program.env)
            putenv(strdup(entry.c_str()));
        std::vector<char *> argv;
        for (const std::string &arg : program.argv)
            argv.push_back(const_cast<char *>(arg.c_str()));
        // execvp() needs the list to end with a null pointer. The strings still belong to
        // program.argv, which lives on in the child.
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        // Reached only if the program could not be run. _exit() skips the exit handlers and stdio
        // buffers inherited from the bench.
        _exit(127);
    }
    return pid;
}

// Returns the number after a key at the start of a line, or 0 if the file or the key is missing.
// From "VmRSS:   1234 kB" strtol() skips the blanks, stops at the unit and gives 1234.
long procField(const std::string &file, const std::string &key)
{
    std::ifstream in(file);
    std::string line;
    // Matching at the line start matters: "voluntary_ctxt_switches:" is also the tail of the
    // nonvoluntary line.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

// True only if the process ended by itself with status 0 in time. In any case handled here it is
// reaped, so no zombie stays behind.
bool waitExit(pid_t pid, int timeoutMs)
{
    const auto start = Clock::now();
    int status = 0;
    while (msSince(start) < timeoutMs) {
        // Polled without blocking, so that the deadline can be kept; the 2 ms naps keep the
        // polling cheap.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        usleep(2000);
    }
    // SIGKILL cannot be ignored, so the blocking wait after it comes to an end.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// The top-level window the program maps first, and the time it took.
std::optional<xcb_window_t> waitForMap(X &x, Clock::time_point start, double &mapMs)
{
    while (msSince(start) < 20000) {
        xcb_generic_event_t *event = x.next(100);
        if (!event)
            continue;
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
        const xcb_window_t window = map->window;
        // The root reports only its direct children. Override-redirect windows, such as menus and
        // tooltips, are not the program's main window.
        const bool topLevel = mapped && map->event == x.root && !map->override_redirect;
        // The window and the verdict have been copied out, so the event can go before either
        // return path.
        free(event);
        if (topLevel) {
            mapMs = msSince(start);
            return window;
        }
    }
    return std::nullopt;
}

struct Started {
    Clock::time_point start;
    pid_t pid;
    xcb_window_t window;
    double mapMs;
};

// Starts a program and blocks until its window is mapped; the measurements below all begin here. A
// program without a window within 20 s ends the whole bench.
Started startMapped(X &x, const Program &program, const std::string &display)
{
    // The clock is read before the fork, so creating the process counts as start-up time.
    Started started{Clock::now(), 0, 0, 0};
    started.pid = spawn(program, display);
    const std::optional<xcb_window_t> window = waitForMap(x, started.start, started.mapMs);
    if (!window)
        die(program.name + " mapped no window");
    started.window = *window;
    return started;
}

// Measures one complete life of a program: start, frames until it settles, memory, close. It
// leaves neither the process nor its events behind, so runs can follow each other directly.
Run measureStart(X &x, const Program &program, const std::string &display, int settleMs)
{
    Run run;
    const auto [start, pid, topLevel, mapMs] = startMapped(x, program, display);
    run.mapMs = mapMs;
    const xcb_window_t window = topLevel;
    const xcb_damage_damage_t damage = xcb_generate_id(x.connection);
    // This level sends one event when the damage turns from empty to non-empty, then nothing until
    // it is subtracted.
    xcb_damage_create(x.connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(x.connection);

    // Every frame: when it came, and how much text it shows.
    const auto [width, height] = x.size(window);
    // The watch is already set up, so what was painted earlier is in this first picture and what
    // comes later raises an event.
    std::vector<std::pair<double, long>> frames{{msSince(start), x.ink(window, 0, 0, width, height)}};
    const auto mapped = Clock::now();
    while (msSince(mapped) < settleMs) {
        xcb_generic_event_t *event = x.next(10);
        if (!event)
            continue;
        if ((event->response_type & 0x7f) == x.damageEvent + XCB_DAMAGE_NOTIFY) {
            // Emptied before the grab: anything drawn after the picture then raises a new event
            // instead of being lost.
            xcb_damage_subtract(x.connection, damage, XCB_NONE, XCB_NONE);
            frames.emplace_back(msSince(start), x.ink(window, 0, 0, width, height));
        }
        free(event);
    }
    const long settledInk = x.ink(window, 0, 0, width, height);
    // The fallback is the last frame seen, kept when the settled window has no dark pixels or no
    // frame comes close to it.
    run.frameMs = frames.back().first;
    for (const auto &[when, ink] : frames) {
        // The first frame with at least nine tenths of the final ink counts as showing the text.
        // With 1000 dark pixels at the end, 900 are enough and 899 are not. Whole numbers avoid
        // rounding.
        if (settledInk > 0 && ink * 10 >= settledInk * 9) {
            run.frameMs = when;
            break;
        }
    }
    // Must come before the close, since an ended process has no memory figures left.
    const std::string proc = "/proc/" + std::to_string(pid);
    run.rssKiB = procField(proc + "/status", "VmRSS:");
    run.pssKiB = procField(proc + "/smaps_rollup", "Pss:");
    xcb_damage_destroy(x.connection, damage);
    x.close(window);
    run.closedCleanly = waitExit(pid, 3000);
    // Drop what the closed window left in the queue.
    while (xcb_generic_event_t *event = x.next(20))
        free(event);
    return run;
}

// Sorts its own copy, so the caller's order survives. An even count averages the middle two: 1, 2,
// 3, 4 gives 2.5. Nothing gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Formats minimum, median and maximum. It needs at least one value, as it reads both ends of the
// list.
std::string stats(std::vector<double> values, int precision)
{
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", precision, values.front(), precision, median(values),
                  precision, values.back());
    return text;
}

// Time from an Alt+R press to the frame that shows the new date line.
std::vector<double> measureRefresh(X &x, const Program &program, const std::string &display, int presses)
{
    const Started started = startMapped(x, program, display);
    const pid_t pid = started.pid;
    const xcb_window_t window = started.window;
    usleep(500000);
    // Injected keys go to the focused window, so without this the presses would land elsewhere.
    xcb_set_input_focus(x.connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    const xcb_damage_damage_t damage = xcb_generate_id(x.connection);
    // Reports each damaged rectangle as it is drawn, so that its position can be compared with the
    // date line.
    xcb_damage_create(x.connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(x.connection);
    usleep(200000);
    // Drops what is left from the first paint, which would otherwise be taken for the answer to
    // the first press.
    while (xcb_generic_event_t *event = x.next(20))
        free(event);

    const xcb_keycode_t alt = x.keycode(0xffe9); // XK_Alt_L
    const xcb_keycode_t r = x.keycode('r');
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        usleep(20000); // the fake clock moves on by days meanwhile
        const auto pressed = Clock::now();
        // Alt goes down first and up last, so that the R is seen as Alt+R. All four events leave
        // in one flush, after the clock was read.
        x.key(alt, true);
        x.key(r, true);
        x.key(r, false);
        x.key(alt, false);
        xcb_flush(x.connection);
        // The date line sits at (36, 32) at 96 dpi: wait for damage there.
        while (msSince(pressed) < 1000) {
            xcb_generic_event_t *event = x.next(50);
            if (!event)
                continue;
            bool dateLine = false;
            if ((event->response_type & 0x7f) == x.damageEvent + XCB_DAMAGE_NOTIFY) {
                auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                // True if the rectangle overlaps the line's rows, 32 to 57 (32 + 25). One at y 0
                // with height 32 just misses; one at y 40 counts.
                dateLine = notify->area.y < 57 && notify->area.y + notify->area.height > 32;
            }
            free(event);
            if (dateLine) {
                times.push_back(msSince(pressed));
                break;
            }
        }
        xcb_damage_subtract(x.connection, damage, XCB_NONE, XCB_NONE);
    }
    x.close(window);
    waitExit(pid, 3000);
    return times;
}

struct Idle {
    long switches = 0;
    long involuntary = 0;
    long ticks = 0;
};

// Reads running totals, so only the difference of two readings means something. Switches are kept
// per thread and summed; CPU time is read once for the whole process.
Idle idleCounters(pid_t pid)
{
    Idle idle;
    const std::string proc = "/proc/" + std::to_string(pid);
    for (const auto &task : std::filesystem::directory_iterator(proc + "/task")) {
        idle.switches += procField(task.path() / "status", "voluntary_ctxt_switches:");
        idle.involuntary += procField(task.path() / "status", "nonvoluntary_ctxt_switches:");
    }
    std::ifstream stat(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The name in parentheses may hold spaces or parentheses, so splitting starts two characters
    // after the last one. Index 0 is then field 3 of the line, and 11 and 12 are fields 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    idle.ticks = std::stol(values.at(11)) + std::stol(values.at(12)); // utime, stime
    return idle;
}

Idle measureIdle(X &x, const Program &program, const std::string &display, int seconds)
{
    const Started started = startMapped(x, program, display);
    const pid_t pid = started.pid;
    const xcb_window_t window = started.window;
    // Start-up work must be over before the first reading, or it would count as idle activity.
    sleep(1);
    const Idle before = idleCounters(pid);
    sleep(seconds);
    const Idle after = idleCounters(pid);
    x.close(window);
    waitExit(pid, 3000);
    return {after.switches - before.switches, after.involuntary - before.involuntary, after.ticks - before.ticks};
}

// Looks for an executable of that name in each directory of PATH. Empty entries are skipped, and
// an unset PATH finds nothing.
bool onPath(const std::string &name)
{
    for (std::istringstream path(getenv("PATH") ? getenv("PATH") : ""); !path.eof();) {
        std::string dir;
        std::getline(path, dir, ':');
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Starts a virtual X server, stores its display name and returns its pid for main() to stop it.
pid_t startXvfb(std::string &display)
{
    int fds[2];
    if (pipe(fds) != 0)
        die("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        freopen("/dev/null", "w", stderr);
        // With -displayfd the server picks a free display and writes its number to the pipe once
        // it is ready, so no number has to be guessed and no start-up delay waited out.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, read() returns 0 if the server dies without writing,
    // instead of blocking forever.
    close(fds[1]);
    char number[16] = {};
    const ssize_t n = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (n <= 0)
        die("Xvfb did not start");
    // Cuts the number at its newline: "99\n" becomes ":99".
    display = ":" + std::string(number, strcspn(number, "\n"));
    return pid;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        die("usage: nuvrel-bench NUVREL BASELINE [--runs N] [--presses N] [--idle SECONDS] [--display :N]");
    int runs = 20;
    int presses = 200;
    int idleSeconds = 10;
    std::string display;
    // Options come in pairs of name and value after the two program paths.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (option == "--presses")
            presses = std::atoi(argv[i + 1]);
        else if (option == "--idle")
            idleSeconds = std::atoi(argv[i + 1]);
        else if (option == "--display")
            display = argv[i + 1];
        else
            die("unknown option " + option);
    }
    // Stays 0 when a display was given; the end of main() then leaves that server alone.
    pid_t xvfb = 0;
    if (display.empty())
        xvfb = startXvfb(display);
    // Programs inherit this environment, so they all start without a session bus address.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    X x(display);

    // The order matters: the first two places are taken as nuvrel and the baseline by the rotation
    // and the idle measurement. The peers follow.
    std::vector<Program> programs = {{"nuvrel", {argv[1]}, {}}, {"baseline", {argv[2]}, {}}};
    if (onPath("xmessage"))
        programs.push_back({"xmessage", {"xmessage", "10, September"}, {}});
    if (onPath("gsimplecal"))
        programs.push_back({"gsimplecal", {"gsimplecal"}, {"NO_AT_BRIDGE=1"}});

    const int settleMs = 700;
    // These results are thrown away.
    for (const Program &program : programs) // warm-up: caches of fontconfig, the loader and the disk
        for (int i = 0; i < 2; ++i)
            measureStart(x, program, display, settleMs);

    // Alternately, nuvrel and the baseline swapping places each round, so neither always follows a peer.
    std::map<std::string, std::vector<Run>> results;
    for (int i = 0; i < runs; ++i) {
        for (size_t j = 0; j < programs.size(); ++j) {
            // Even rounds run 0, 1, 2, 3 and odd rounds 1, 0, 2, 3; only the first two swap.
            const Program &program = programs[j < 2 ? (j + i) % 2 : j];
            results[program.name].push_back(measureStart(x, program, display, settleMs));
        }
    }

    std::printf("%d runs each, alternately, after 2 warm-up runs; min / median / max\n\n", runs);
    std::printf("%-11s %-28s %-28s %-28s %-28s %s\n", "program", "start to map (ms)", "start to text frame (ms)",
                "RSS (KiB)", "PSS (KiB)", "closed cleanly");
    for (const Program &program : programs) {
        std::vector<double> map, frame, rss, pss;
        int clean = 0;
        for (const Run &run : results[program.name]) {
            map.push_back(run.mapMs);
            frame.push_back(run.frameMs);
            rss.push_back(run.rssKiB);
            pss.push_back(run.pssKiB);
            clean += run.closedCleanly;
        }
        std::printf("%-11s %-28s %-28s %-28s %-28s %d/%d\n", program.name.c_str(), stats(map, 2).c_str(),
                    stats(frame, 2).c_str(), stats(rss, 0).c_str(), stats(pss, 0).c_str(), clean, runs);
    }

    std::vector<double> frameRatio, rssRatio, pssRatio;
    // Entry i of both lists comes from the same round, so a slow moment of the machine tends to
    // affect both sides of a ratio.
    for (int i = 0; i < runs; ++i) {
        const Run &n = results["nuvrel"][i];
        const Run &b = results["baseline"][i];
        frameRatio.push_back(n.frameMs / b.frameMs);
        rssRatio.push_back(double(n.rssKiB) / b.rssKiB);
        pssRatio.push_back(double(n.pssKiB) / b.pssKiB);
    }
    auto medianOf = [&](const std::string &name, double Run::*field) {
        std::vector<double> values;
        for (const Run &run : results[name])
            values.push_back(run.*field);
        return median(values);
    };

    // A copy, so that the idle measurement below still runs nuvrel with the real clock.
    Program fakeClock = programs[0];
    const char *faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    // Without the library the refresh measurement is skipped and its list stays empty.
    const bool canFake = access(faketime, R_OK) == 0;
    // 8640000 is 100 times the 86400 seconds of a day, so the 20 ms pause before a press moves the
    // date by about two days. The monotonic clock stays real, so timers keep their pace.
    if (canFake) // a hundred days a second: every press shows another date
        fakeClock.env = {std::string("LD_PRELOAD=") + faketime, "FAKETIME=@2000-09-10 12:00:00 x8640000",
                         "FAKETIME_DONT_FAKE_MONOTONIC=1"};
    const std::vector<double> refresh = canFake ? measureRefresh(x, fakeClock, display, presses) : std::vector<double>{};
    const Idle idle = measureIdle(x, programs[0], display, idleSeconds);
    const Idle idleBaseline = measureIdle(x, programs[1], display, idleSeconds);

    std::printf("\nnuvrel/baseline, pair by pair: start to text frame %s, RSS %s, PSS %s\n",
                stats(frameRatio, 3).c_str(), stats(rssRatio, 3).c_str(), stats(pssRatio, 3).c_str());
    // stats() cannot take an empty list, so the line is left out when nothing was timed.
    if (!refresh.empty())
        std::printf("refresh, Alt+R to the repainted date line (ms, %zu of %d presses): %s\n", refresh.size(),
                    presses, stats(refresh, 3).c_str());
    std::printf("idle over %d s: nuvrel %ld voluntary + %ld involuntary switches, %ld ticks; baseline %ld + %ld, %ld "
                "ticks\n",
                idleSeconds, idle.switches, idle.involuntary, idle.ticks, idleBaseline.switches,
                idleBaseline.involuntary, idleBaseline.ticks);

    std::printf("\ntargets\n");
    auto target = [](const char *what, bool met, const std::string &figure) {
        std::printf("  %-58s %-8s %s\n", what, met ? "met" : "MISSED", figure.c_str());
    };
    const double frame = medianOf("nuvrel", &Run::frameMs);
    // Starts true and turns false at the first peer that is as fast or faster; a peer that was not
    // measured has no say.
    bool belowPeers = true;
    std::string peers;
    for (const char *peer : {"xmessage", "gsimplecal"}) {
        if (results.count(peer)) {
            belowPeers = belowPeers && frame < medianOf(peer, &Run::frameMs);
            peers += std::string(peers.empty() ? "" : ", ") + peer + " " + std::to_string(medianOf(peer, &Run::frameMs));
        }
    }
    target("start to text frame, median ratio <= 1.05", median(frameRatio) <= 1.05, std::to_string(median(frameRatio)));
    target("start to text frame below the peers' medians", belowPeers, std::to_string(frame) + " vs " + peers);
    target("RSS ratio <= 1.05", median(rssRatio) <= 1.05, std::to_string(median(rssRatio)));
    target("PSS ratio <= 1.05", median(pssRatio) <= 1.05, std::to_string(median(pssRatio)));
    // The median of nothing is 0, which would pass, so an empty list is ruled out first.
    target("refresh median < 2 ms", !refresh.empty() && median(refresh) < 2, std::to_string(median(refresh)));
    // None of the three counters can fall, so the sum is 0 only if each is.
    target("idle: 0 context switches and 0 CPU ticks", idle.switches + idle.involuntary + idle.ticks == 0,
           std::to_string(idle.switches + idle.involuntary) + " switches, " + std::to_string(idle.ticks) + " ticks");

    // Only a server started here is stopped, and it is reaped before the bench ends. A missed
    // target does not change the exit status.
    if (xvfb) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
