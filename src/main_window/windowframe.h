// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace WindowFrame {

// Tells the window manager that `window`, of a fixed size, offers no resizing: call once its
// native window exists. Window flags cannot say it on every platform.
void offerNoResize(QWidget *window);

} // namespace WindowFrame
