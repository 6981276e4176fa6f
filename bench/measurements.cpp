// SPDX-License-Identifier: MIT
#include "measurements.h"

#include "failure.h"
#include "textframe.h"
#include "timing.h"
#include "xconnection.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {
// The limit for the whole wait in startMapped(), checked before each event is fetched; once it has
// passed, the start counts as failed and Failure is thrown.
constexpr int mapTimeoutMs = 20000;

// The child is owned here, so a Failure thrown while a Started is on the stack also ends the
// program it started.
struct Started {
    Clock::time_point start;
    Child child;
    xcb_window_t window = XCB_NONE;
    double mapMs = 0;
};

// Starts the program and waits for the first top-level window it maps.
Started startMapped(XConnection &x, const Program &program, std::vector<std::string> env)
{
    // env is a copy, so the caller's list stays as it was for the next program.
    env.insert(env.end(), program.env.begin(), program.env.end());
    // Braced initialisers run left to right: the clock is read before spawn(), and the figures
    // include creating the process.
    Started started{Clock::now(), spawn(program.argv, env)};
    while (msSince(started.start) < mapTimeoutMs) {
        const XEvent event = x.next(100);
        // Only when no event came is the child checked, so a program that dies early ends the wait
        // at once instead of after the full timeout.
        if (!event) {
            if (!started.child.running())
                throw Failure(program.name + " exited before it mapped a window");
            continue;
        }
        if (XConnection::type(*event) != XCB_MAP_NOTIFY)
            continue;
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
        // An event reported on the root means the mapped window is a direct child of it.
        // Override-redirect windows, such as menus and tooltips, are passed over.
        if (map->event == x.root() && !map->override_redirect) {
            started.mapMs = msSince(started.start);
            started.window = map->window;
            return started;
        }
    }
    throw Failure(program.name + " mapped no window");
}

// Asks the window to close and waits for its process to end.
bool closeWindow(XConnection &x, Started &started)
{
    x.close(started.window);
    // False covers both an exit with another status and a process that had to be killed after 3
    // seconds.
    const bool clean = started.child.waitExit(3000);
    x.drain(20); // what the closed window left in the queue
    return clean;
}

// Totals since the process began, so measureIdle() takes two readings and subtracts. Switches are
// kept per thread and summed here; the ticks in stat already cover the whole process.
Idle idleCounters(pid_t pid)
{
    Idle idle;
    const std::string proc = "/proc/" + std::to_string(pid);
    for (const auto &task : std::filesystem::directory_iterator(proc + "/task")) {
        idle.switches += procField(task.path() / "status", "voluntary_ctxt_switches:");
        idle.involuntary += procField(task.path() / "status", "nonvoluntary_ctxt_switches:");
    }
    std::ifstream stat(proc + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The program's name stands in parentheses and may itself hold spaces or a ')', so the split
    // starts after the last one. values[0] is then field 3 of stat, which puts utime, field 14, at
    // index 11.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    const std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    idle.ticks = std::stol(values.at(11)) + std::stol(values.at(12)); // utime, stime
    return idle;
}
} // namespace

// Which frame was the first with the text is known only once the window has settled, so each
// frame's time and ink are recorded first and searched afterwards.
Run measureStart(XConnection &x, const Program &program, const std::vector<std::string> &env, int settleMs)
{
    Started started = startMapped(x, program, env);
    Run run;
    run.mapMs = started.mapMs;
    const xcb_window_t window = started.window;
    {
        // This level reports only the change from undamaged to damaged; without the subtract()
        // below no further event would come.
        const Damage damage(x, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        // Every frame: when it came, and how much text it shows.
        const auto [width, height] = x.size(window);
        const auto ink = [&] { return x.ink(window, 0, 0, width, height, program.lightText); };
        // The first sample is taken without waiting for damage, since the window may have painted
        // before the Damage object existed.
        std::vector<std::pair<double, long>> frames{{msSince(started.start), ink()}};
        const auto mapped = Clock::now();
        while (msSince(mapped) < settleMs) {
            const XEvent event = x.next(10);
            if (event && x.isDamageNotify(*event)) {
                // Subtracting before the ink is read means that drawing which lands during the
                // reading raises a new event and is sampled again.
                damage.subtract();
                frames.emplace_back(msSince(started.start), ink());
            }
        }
        const long settledInk = ink();
        const auto text = std::find_if(frames.begin(), frames.end(),
                                       [&](const auto &frame) { return isTextFrame(frame.second, settledInk); });
        if (text == frames.end())
            throw Failure(program.name + " showed no frame with its settled text");
        run.frameMs = text->first;
    }
    // Read while the window is still open, as these /proc files go with the process. PSS shares
    // out pages used by several processes, where RSS counts them in full.
    const std::string proc = "/proc/" + std::to_string(started.child.pid());
    run.rssKiB = procField(proc + "/status", "VmRSS:");
    run.pssKiB = procField(proc + "/smaps_rollup", "Pss:");
    run.closedCleanly = closeWindow(x, started);
    return run;
}

std::vector<double> measureRefresh(XConnection &x, const Program &program, const std::vector<std::string> &env,
                                   int presses)
{
    // Both keys are looked up before anything is started; a keycode of 0 means the keyboard lacks
    // the key.
    const xcb_keycode_t alt = x.keycode(0xffe9); // XK_Alt_L
    const xcb_keycode_t r = x.keycode('r');
    if (!alt || !r)
        throw Failure("the X server's keyboard has no Alt_L or r key");

    Started started = startMapped(x, program, env);
    usleep(500000);
    x.focus(started.window);
    std::vector<double> times;
    {
        // Raw rectangles report each drawn area by itself, which the test for the date line's rows
        // needs.
        const Damage damage(x, started.window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        usleep(200000);
        // Drops damage left from start-up, which would otherwise be taken for the answer to the
        // first press.
        x.drain(20);
        for (int i = 0; i < presses; ++i) {
            usleep(20000); // the fake clock moves on by days meanwhile
            const auto pressed = Clock::now();
            // Alt goes down first and comes up last, so that the r arrives with Alt held.
            x.key(alt, true);
            x.key(r, true);
            x.key(r, false);
            x.key(alt, false);
            x.flush();
            // The date line sits at (36, 32) at 96 dpi: wait for damage there.
            while (msSince(pressed) < 1000) {
                const XEvent event = x.next(50);
                if (!event || !x.isDamageNotify(*event))
                    continue;
                const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event.get());
                // Keeps rectangles that overlap rows 32 to 56. One at y 40 with height 10 counts
                // (40 < 57, 50 > 32); one starting at y 72, the week line, does not.
                if (notify->area.y < 57 && notify->area.y + notify->area.height > 32) {
                    times.push_back(msSince(pressed));
                    break;
                }
            }
            damage.subtract();
        }
    }
    closeWindow(x, started);
    return times;
}

Idle measureIdle(XConnection &x, const Program &program, const std::vector<std::string> &env, int seconds)
{
    Started started = startMapped(x, program, env);
    // Leaves start-up work out of the first reading.
    sleep(1);
    const Idle before = idleCounters(started.child.pid());
    sleep(seconds);
    const Idle after = idleCounters(started.child.pid());
    closeWindow(x, started);
    return {after.switches - before.switches, after.involuntary - before.involuntary, after.ticks - before.ticks};
}
