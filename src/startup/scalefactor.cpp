// SPDX-License-Identifier: MIT
#include "scalefactor.h"

#include <QByteArray>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <cstdlib>

void forgoBadScaleFactor()
{
    const QByteArray value = qgetenv("QT_SCALE_FACTOR");
    if (value.isEmpty())
        return;
    // Qt reads the number the C locale's way; what it cannot read it takes as 1.
    char *end = nullptr;
    const double factor = std::strtod(value.constData(), &end);
    if (end == value.constData())
        return;
    if (std::isfinite(factor) && factor > 0.01 && factor <= 100)
        return;
    std::fprintf(stderr, "nuvrel: QT_SCALE_FACTOR \"%s\" is no scale factor; starting without it\n", value.constData());
    qunsetenv("QT_SCALE_FACTOR");
}
