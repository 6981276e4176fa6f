// SPDX-License-Identifier: MIT
#include "clock.h"
#include "frmmain.h"
#include "systemlocale.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Runtime::StartupGuard startupGuard;
    QApplication app(argc, argv);
    startupGuard.release();
    QApplication::setApplicationName(QStringLiteral("Nuvrel"));
    QApplication::setApplicationVersion(QStringLiteral(NUVREL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(NUVREL_APP_ID));

    const SystemClock clock;
    frmMain window(clock, SystemLocale::monthNames());
    window.show();
    return QApplication::exec();
}
