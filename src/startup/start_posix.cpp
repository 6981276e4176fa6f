// SPDX-License-Identifier: MIT
#include "start.h"

#include "desktoptheme.h"
#include "fontset.h"
#include "scalefactor.h"
#include "startguard.h"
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
#include <system_error>
#include <thread>

namespace {

// What the portal has before the application object: with the buses' half second and the
// display's five under the guard, a start that finds all silent ends in 6 s.
constexpr auto portalTimeout = std::chrono::milliseconds(500);

// The value of Qt's option `name` ("-display", "--display"), or else the environment's `variable`.
QByteArray option(int argc, char **argv, const char *name, const char *variable)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i] + (argv[i][1] == '-'), name) == 0)
            return argv[i + 1];
    }
    return qgetenv(variable);
}

} // namespace

// In this order: the environment and the locale are final before the guard's thread and the
// warm-up begin.
struct Start::Parts {
    Parts(int argc, char **argv)
    {
        // Closed standard streams open on the null device: the display connection must not take
        // their numbers, nor what is written there.
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if (fcntl(fd, F_GETFD) == -1)
                open("/dev/null", O_RDWR); // the lowest free number: this one
        }
        // A reader of stderr that is gone, or a display that breaks, fails a write meanwhile
        // instead of ending the start.
        previousPipe = signal(SIGPIPE, SIG_IGN);
        // Qt's own setting of the locale, which the application object then leaves as it is.
        QCoreApplicationPrivate::initLocale();
        // Fontconfig warns about a malformed LANG unless told the language it matches for; the
        // window's writing system is Japanese anyway.
        if (qEnvironmentVariableIsEmpty("FC_LANG"))
            qputenv("FC_LANG", "ja");
        forgoBadScaleFactor();
        DesktopTheme::settle(std::chrono::steady_clock::now() + portalTimeout);
        WindowSystem::choose();
        // Qt's X11 connection would take it out of the environment while threads run.
        startupId = qgetenv("DESKTOP_STARTUP_ID");
        qunsetenv("DESKTOP_STARTUP_ID");
        // The platforms Qt 6.4 tries: Wayland first in a Wayland session.
        QByteArray platforms = option(argc, argv, "-platform", "QT_QPA_PLATFORM");
        if (platforms.isEmpty())
            platforms = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
        guard.emplace(platforms, option(argc, argv, "-display", "DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
        // Fontconfig's reading, done while Qt loads its platform plugin and connects; not where
        // Qt's GTK theme starts GTK, which sets the locale again, and whose own accessibility bridge
        // a Qt window has no use for.
        try {
            if (qgetenv("QT_QPA_PLATFORMTHEME").contains("gtk"))
                qputenv("NO_AT_BRIDGE", "1");
            else
                fontconfig = std::thread(FontSet::restrictToWindow);
        } catch (const std::system_error &) {
        }
    }

    QByteArray startupId;
    sighandler_t previousPipe = SIG_DFL;
    std::optional<StartGuard> guard;
    std::thread fontconfig;
};

Start::Start(int argc, char **argv)
    : m_parts(std::make_unique<Parts>(argc, argv))
{
}

Start::~Start() = default;

void Start::connected()
{
    // Before Qt's first font query, and where no thread could do it, here.
    if (m_parts->fontconfig.joinable())
        m_parts->fontconfig.join();
    else
        FontSet::restrictToWindow();
    // The launcher's startup id, back to Qt's X11 connection, which ends its startup notification.
    const auto set = QGuiApplication::platformName() == u"xcb" && !m_parts->startupId.isEmpty()
        ? reinterpret_cast<void (*)(const char *)>(reinterpret_cast<void *>(
            QGuiApplication::platformNativeInterface()->nativeResourceFunctionForIntegration("setstartupid")))
        : nullptr;
    if (set)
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
            if (!window.windowHandle()->isExposed())
                QTimer::singleShot(std::chrono::seconds(5), &window, [&window] {
                    if (!window.windowHandle()->isExposed())
                        StartGuard::say("nuvrel: the window is shown, but the desktop has not mapped it\n");
                });
        },
        Qt::QueuedConnection);
}
