// SPDX-License-Identifier: MIT
#include "appid.h"

#include <QGuiApplication>

#include <shobjidl.h>

void setApplicationId(const QString &id)
{
    QGuiApplication::setDesktopFileName(id);
    // Without it the taskbar groups the window by the exe's path, apart from the pinned shortcut.
    // A failure leaves that grouping, which still works: nothing to report.
    SetCurrentProcessExplicitAppUserModelID(reinterpret_cast<const wchar_t *>(id.utf16()));
}
