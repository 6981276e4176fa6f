// SPDX-License-Identifier: MIT
#include "start.h"

#include "desktoptheme.h"
#include "scalefactor.h"
#include "startguard.h"
#include "warmup.h"
#include "windowsystem.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <private/qcoreapplication_p.h>
#include <qpa/qplatformnativeinterface.h>

#include <fcntl.h>
#include <signal.h>

#include <cstring>
#include <optional>

namespace {

// What the portal and the compositor each have to answer before the application object: with the
// buses' half second and the display's five under the guard, a start that finds everything
// silent ends in 6.5 s.
constexpr auto probeTimeout = std::chrono::milliseconds(500);
constexpr auto mapTimeout = std::chrono::seconds(5);

// The value of Qt's option `name` ("-display"), or null.
QByteArray option(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0 || (argv[i][0] == '-' && std::strcmp(argv[i] + 1, name) == 0))
            return argv[i + 1];
    }
    return {};
}

} // namespace

// Settled in this order: the environment and the locale are final before the guard's thread and
// the warm-up begin.
struct Start::Parts {
    Parts(int argc, char **argv)
    {
        // Closed standard streams open on the null device: the display connection must not take
        // their numbers, nor what is written there.
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if (fcntl(fd, F_GETFD) == -1)
                open("/dev/null", O_RDWR); // the lowest free number: this one
        }
        // A reader of stderr that is gone, or a display that breaks, is an error of the write
        // meanwhile, not the end of the start.
        previousPipe = signal(SIGPIPE, SIG_IGN);
        // Qt's own setting of the locale, which then does nothing in the application object.
        QCoreApplicationPrivate::initLocale();
        // Fontconfig warns about a malformed LANG unless told the language it matches for; the
        // window's writing system is Japanese anyway.
        if (qEnvironmentVariableIsEmpty("FC_LANG"))
            qputenv("FC_LANG", "ja");
        forgoBadScaleFactor();
        DesktopTheme::settle(std::chrono::steady_clock::now() + probeTimeout);
        WindowSystem::choose(std::chrono::steady_clock::now() + probeTimeout);
        // Qt's X11 connection would take it out of the environment while threads run.
        startupId = qgetenv("DESKTOP_STARTUP_ID");
        qunsetenv("DESKTOP_STARTUP_ID");
        QByteArray platforms = option(argc, argv, "-platform");
        if (platforms.isNull())
            platforms = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "xcb" : qgetenv("QT_QPA_PLATFORM");
        // Qt 6.4 tries Wayland first in a Wayland session.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland"))
            platforms.prepend("wayland;");
        const QByteArray x11 = option(argc, argv, "-display");
        guard.emplace(platforms, x11.isNull() ? qgetenv("DISPLAY") : x11, qgetenv("WAYLAND_DISPLAY"));
        // GTK, which Qt's GTK theme starts, sets the locale again.
        fontconfig.reset(new Warmup(Warmup::fontconfig(!qgetenv("QT_QPA_PLATFORMTHEME").contains("gtk"))));
    }

    QByteArray startupId;
    sighandler_t previousPipe = SIG_DFL;
    std::optional<StartGuard> guard;
    std::unique_ptr<Warmup> fontconfig;
};

Start::Start(int argc, char **argv)
    : m_parts(std::make_unique<Parts>(argc, argv))
{
}

Start::~Start() = default;

void Start::connected()
{
    m_parts->fontconfig->join();
    // The launcher's startup id, back to Qt's X11 connection, which ends its startup notification.
    using SetStartupId = void (*)(const char *);
    if (m_parts->startupId.isEmpty() || QGuiApplication::platformName() != u"xcb")
        return;
    const auto function = QGuiApplication::platformNativeInterface()->nativeResourceFunctionForIntegration("setstartupid");
    if (const auto set = reinterpret_cast<SetStartupId>(reinterpret_cast<void *>(function)))
        set(m_parts->startupId.constData());
}

void Start::show(QWidget &window)
{
    m_parts->guard->showing();
    window.show();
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
