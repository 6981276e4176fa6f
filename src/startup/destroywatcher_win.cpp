// SPDX-License-Identifier: MIT
#include "destroywatcher.h"

#include <QAbstractNativeEventFilter>

// Windows ends the application with its last window.
std::unique_ptr<QAbstractNativeEventFilter> watchForDestruction(const QWidget &)
{
    return nullptr;
}
