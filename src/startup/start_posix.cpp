// SPDX-License-Identifier: MIT
#include "start.h"

#include "buses.h"
#include "desktoptheme.h"
#include "destroywatcher.h"
#include "heldoutput.h"
#include "scalefactor.h"
#include "startupguard.h"
#include "warmup.h"
#include "windowsystem.h"
#include "x11diagnosis.h"

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Settles every variable the start and Qt read: the language fontconfig matches for, a scale
// factor Qt cannot use, the buses that do not answer, the window system, and whether Qt follows
// a GTK desktop's theme. What it sets aside it says in one line each. Returns whether Qt tries a
// Wayland compositor first.
bool settleEnvironment()
{
    // Fontconfig warns about a malformed LANG unless told the language it matches for; the
    // window's writing system is Japanese anyway.
    if (qEnvironmentVariableIsEmpty("FC_LANG"))
        qputenv("FC_LANG", "ja");
    forgoBadScaleFactor();
    forgoSilentBuses();
    DesktopTheme::settle(std::chrono::steady_clock::now() + std::chrono::milliseconds(1500));
    return WindowSystem::choose() == WindowSystem::Platform::Wayland;
}

// The X display Qt connects to: its -display option, else DISPLAY.
QByteArray x11Display(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return argv[i + 1];
    }
    return qgetenv("DISPLAY");
}

} // namespace

// In this order: the environment is final before the guard and the warm-ups start threads, and
// the closed standard streams are reopened (by the held output) before anything opens a file.
struct Start::Parts {
    Parts(int argc, char **argv)
        : isWayland(settleEnvironment())
        , displays{x11Display(argc, argv), qgetenv("WAYLAND_DISPLAY")}
        // A display connection that breaks can crash Qt's xcb plugin before it says a word.
        , output(qPrintable(brokenLine(isWayland ? u"wayland"_s : u"xcb"_s, displays) + u'\n'))
        , diagnostician(displays.x11)
        , guard({displays, [this](std::chrono::milliseconds timeout) { return diagnostician.diagnose(timeout); },
                 [this] { return output.release(); }, [this](const QByteArray &message) { output.keep(message); }})
        , graphics(isWayland ? Warmup::graphics() : Warmup())
        , fontconfig(Warmup::fontconfig())
    {
    }

    const bool isWayland;
    const DisplayNames displays;
    HeldOutput output;
    const X11Diagnostician diagnostician;
    StartupGuard guard;
    Warmup graphics;
    Warmup fontconfig;
    std::unique_ptr<QAbstractNativeEventFilter> destroyWatcher;
};

Start::Start(int argc, char **argv)
    : m_parts(std::make_unique<Parts>(argc, argv))
{
}

Start::~Start() = default;

void Start::connected()
{
    m_parts->guard.excuse([this] { m_parts->fontconfig.join(); });
}

void Start::show(QWidget &window)
{
    m_parts->guard.excuse([this] { m_parts->graphics.join(); });
    window.show();
    m_parts->destroyWatcher = watchForDestruction(window);
    m_parts->guard.releaseWhenMapped();
}
