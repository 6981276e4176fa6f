// SPDX-License-Identifier: MIT
#include "appid.h"
#include "clock.h"
#include "frmmain.h"
#include "start.h"
#include "systemlocale.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    Start start(argc, argv);
    setApplicationId(QString::fromUtf8(NUVREL_APP_ID));
    QApplication app(argc, argv);
    start.connected();
    QApplication::setApplicationName(u"Nuvrel"_s);
    QApplication::setApplicationVersion(QString::fromUtf8(NUVREL_VERSION));

    const SystemClock clock;
    frmMain window(clock, SystemLocale::monthNames(), QString::fromLocal8Bit(SystemLocale::timeLocaleName()));
    start.show(window);
    return QApplication::exec();
}
