// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace WindowFrame {

// Tells the window manager that `window`, of a fixed size, offers no resizing and is exactly that
// size: call once its native window exists, and again after each show, where Qt writes its size
// hints anew. Window flags cannot say it on every platform.
void offerNoResize(QWidget *window);

} // namespace WindowFrame
