// SPDX-License-Identifier: MIT
#include "windowframe.h"

void WindowFrame::offerNoResize(QWidget *)
{
    // Qt::MSWindowsFixedSizeDialogHint among the window's flags already leaves out the sizing border.
}
