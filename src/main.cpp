// SPDX-License-Identifier: MIT
#include "clock.h"
#include "frmmain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nuvrel"));
    QApplication::setApplicationVersion(QStringLiteral(NUVREL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(NUVREL_APP_ID));

    const SystemClock clock;
    frmMain window(clock);
    window.show();
    return QApplication::exec();
}
