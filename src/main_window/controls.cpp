// SPDX-License-Identifier: MIT
#include "controls.h"

#include <QLabel>

namespace Runtime {

// Sets a QLabel's text, but any other widget's window title, so a button's face would stay
// unchanged.
Status setCaption(QWidget *control, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
    else
        control->setWindowTitle(text);
    return Ok;
}

} // namespace Runtime
