// SPDX-License-Identifier: MIT
#include "clock.h"
#include "destroywatcher.h"
#include "fontconfigwarmup.h"
#include "frmmain.h"
#include "startupguard.h"
#include "systemlocale.h"
#include "windowsystem.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    StartupGuard startupGuard;
    WindowSystem::choose();
    FontconfigWarmup fontconfigWarmup;
    QApplication app(argc, argv);
    fontconfigWarmup.join();
    startupGuard.release();
    QApplication::setApplicationName(u"Nuvrel"_s);
    QApplication::setApplicationVersion(QString::fromUtf8(NUVREL_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(NUVREL_APP_ID));

    const SystemClock clock;
    frmMain window(clock, SystemLocale::monthNames(), QString::fromLocal8Bit(SystemLocale::timeLocaleName()));
    window.show();
    const DestroyWatcher destroyWatcher(window);
    return QApplication::exec();
}
