// SPDX-License-Identifier: MIT
#include "appid.h"

#include <QGuiApplication>

// Passes the id to Qt's static setter as the desktop file name.
void setApplicationId(const QString &id)
{
    QGuiApplication::setDesktopFileName(id);
}
