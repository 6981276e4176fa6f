// SPDX-License-Identifier: MIT
#include "appid.h"
#include "clock.h"
#include "commandline.h"
#include "desktoptheme.h"
#include "frmmain.h"
#include "start.h"
#include "systemlocale.h"

#include <QApplication>

// Settles the command line before QApplication needs a display, then applies the theme, shows the
// window and runs the event loop; `clock` is declared before `window`, so it outlives it.
int main(int argc, char *argv[])
{
    CommandLine::settle(argc, argv);
    Start start(argc, argv);
    setApplicationId(QString::fromUtf8(NUVREL_APP_ID));
    QApplication app(argc, argv);
    DesktopTheme::apply();
    start.connected();

    const SystemClock clock;
    frmMain window(clock, SystemLocale::monthNames(), QString::fromLocal8Bit(SystemLocale::timeLocaleName()));
    start.show(window);
    return QApplication::exec();
}
