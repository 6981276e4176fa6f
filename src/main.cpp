// SPDX-License-Identifier: MIT
#include "clock.h"
#include "frmmain.h"
#include "startupguard.h"
#ifdef Q_OS_LINUX
#include "destroywatcher.h"
#endif

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    StartupGuard startupGuard;
    QApplication app(argc, argv);
    startupGuard.release();
    QApplication::setApplicationName(u"Nuvrel"_s);
    QApplication::setApplicationVersion(QStringLiteral(NUVREL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(NUVREL_APP_ID));

    const SystemClock clock;
    frmMain window(clock);
    window.show();
#ifdef Q_OS_LINUX
    const DestroyWatcher destroyWatcher(window);
#endif
    return QApplication::exec();
}
