// SPDX-License-Identifier: MIT
#include "start.h"

#include "buses.h"
#include "destroywatcher.h"
#include "platformtheme.h"
#include "scalefactor.h"
#include "startguard.h"
#include "warmup.h"
#include "windowsystem.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <private/qcoreapplication_p.h>
#include <qpa/qplatformnativeinterface.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// What the probes before the application object share: the compositor has part of it, the buses
// the rest, and never less than their part. The watchdog then bounds Qt's own waits, so that a
// start with everything silent ends within both together.
constexpr auto probeBudget = std::chrono::milliseconds(1500);
constexpr auto compositorPart = std::chrono::milliseconds(1000);
// How long the desktop has to map a window shown before the start says it has not.
constexpr auto mapTimeout = std::chrono::seconds(5);

// Closed standard streams are opened on the null device: the display connection must not take
// their numbers, nor what is written there.
void openClosedStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDWR); // takes the lowest free number: this one
    }
}

// The value of Qt's option `name` ("-display"), or null.
QByteArray option(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0 || (argv[i][0] == '-' && std::strcmp(argv[i] + 1, name) == 0))
            return argv[i + 1];
    }
    return {};
}

// The platforms Qt 6.4 tries, in order.
QByteArray platforms(int argc, char **argv)
{
    if (const QByteArray chosen = option(argc, argv, "-platform"); !chosen.isNull())
        return chosen;
    if (const QByteArray chosen = qgetenv("QT_QPA_PLATFORM"); !chosen.isEmpty())
        return chosen;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    return wayland ? "wayland;xcb" : "xcb";
}

} // namespace

// The environment and the locale are final before the watchdog and the warm-up begin.
struct Start::Parts {
    Parts(int argc, char **argv)
    {
        openClosedStreams();
        // A reader of stderr that is gone, or a display connection that breaks, is an error of the
        // write meanwhile, not the end of the start.
        previousPipe = signal(SIGPIPE, SIG_IGN);
        // Qt's own setting of the locale, done by the application object; done here, it is done
        // there no more, while threads run.
        QCoreApplicationPrivate::initLocale();
        // Fontconfig warns about a malformed LANG unless told the language it matches for; the
        // window's writing system is Japanese anyway.
        if (qEnvironmentVariableIsEmpty("FC_LANG"))
            qputenv("FC_LANG", "ja");
        forgoBadScaleFactor();
        PlatformTheme::choose();
        const auto started = std::chrono::steady_clock::now();
        WindowSystem::choose(started + compositorPart);
        forgoSilentBuses(std::max(started + probeBudget, std::chrono::steady_clock::now() + probeBudget - compositorPart));
        // Qt's X11 connection takes it out of the environment while threads run; connected()
        // hands it back.
        startupId = qgetenv("DESKTOP_STARTUP_ID");
        qunsetenv("DESKTOP_STARTUP_ID");
        const QByteArray x11 = option(argc, argv, "-display");
        guard.emplace(platforms(argc, argv), x11.isNull() ? qgetenv("DISPLAY") : x11, qgetenv("WAYLAND_DISPLAY"));
        // GTK, which Qt's GTK theme starts, sets the locale again.
        fontconfig.reset(new Warmup(Warmup::fontconfig(!qgetenv("QT_QPA_PLATFORMTHEME").contains("gtk"))));
    }

    QByteArray startupId;
    sighandler_t previousPipe = SIG_DFL;
    std::optional<StartGuard> guard;
    std::unique_ptr<Warmup> fontconfig;
    std::unique_ptr<QAbstractNativeEventFilter> destroyWatcher;
};

Start::Start(int argc, char **argv)
    : m_parts(std::make_unique<Parts>(argc, argv))
{
}

Start::~Start() = default;

void Start::connected()
{
    m_parts->fontconfig->join();
    using SetStartupId = void (*)(const char *);
    if (!m_parts->startupId.isEmpty() && QGuiApplication::platformName() == u"xcb") {
        if (const auto set = reinterpret_cast<SetStartupId>(reinterpret_cast<void *>(
                QGuiApplication::platformNativeInterface()->nativeResourceFunctionForIntegration("setstartupid"))))
            set(m_parts->startupId.constData());
    }
}

void Start::show(QWidget &window)
{
    m_parts->guard->enter(StartGuard::Step::Showing);
    window.show();
    m_parts->destroyWatcher = watchForDestruction(window);
    // The display has the window once it answers after the map request. From the event loop:
    // sync() handles the events that came meanwhile, and a close among them must end it.
    QMetaObject::invokeMethod(
        &window,
        [this, &window] {
            QGuiApplication::sync();
            m_parts->guard.reset();
            signal(SIGPIPE, m_parts->previousPipe);
            // A window manager that never maps it leaves the program waiting, as any would.
            QTimer::singleShot(mapTimeout, &window, [&window] {
                if (!window.windowHandle()->isExposed())
                    StartGuard::say("nuvrel: the window is shown, but the desktop has not mapped it\n");
            });
        },
        Qt::QueuedConnection);
}
