// SPDX-License-Identifier: MIT
#include "clock.h"
#include "destroywatcher.h"
#include "frmmain.h"
#include "platformtheme.h"
#include "sessionbus.h"
#include "startupguard.h"
#include "systemlocale.h"
#include "warmup.h"
#include "windowsystem.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // Fontconfig warns about a malformed LANG unless told the language it matches for; the
    // window's writing system is Japanese anyway.
    if (qEnvironmentVariableIsEmpty("FC_LANG"))
        qputenv("FC_LANG", "ja");
    PlatformTheme::choose();
    forgoSilentSessionBus();
    StartupGuard startupGuard;
    Warmup graphics = WindowSystem::choose() == WindowSystem::Platform::Wayland ? Warmup::graphics() : Warmup();
    Warmup fontconfig = Warmup::fontconfig();
    QApplication app(argc, argv);
    // Released first: the guard times the main thread's waits, and these are not for the display.
    startupGuard.release();
    fontconfig.join();
    QApplication::setApplicationName(u"Nuvrel"_s);
    QApplication::setApplicationVersion(QString::fromUtf8(NUVREL_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(NUVREL_APP_ID));

    const SystemClock clock;
    frmMain window(clock, SystemLocale::monthNames(), QString::fromLocal8Bit(SystemLocale::timeLocaleName()));
    graphics.join();
    window.show();
    const auto destroyWatcher = watchForDestruction(window);
    return QApplication::exec();
}
