// SPDX-License-Identifier: MIT
#include "eventboundary.h"

#include "runtimeerror.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace Runtime {

void raiseEvent(QWidget *form, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Error &error) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), error.message(),
                        QMessageBox::Ok, form);
        box.exec();
        // The form is left half refreshed: end here, before any other event reaches it.
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace Runtime
