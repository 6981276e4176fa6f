// SPDX-License-Identifier: MIT
#pragma once

#include "deadline.h"

#include <QByteArray>

// What an X display says to a connection of the start's own, by a deadline: why it fails, as
// the end of a line ("no X server there"), or empty where it answers, if only to refuse. A host
// given by name is looked up only where `mayLookUp`: that look-up has no bound.
QByteArray whyX11Fails(const QByteArray &display, Deadline deadline, bool mayLookUp);
// Why Qt could not open the X display, by connecting once more as Qt does.
QByteArray whyNoX11Display(const QByteArray &display, Deadline deadline);
