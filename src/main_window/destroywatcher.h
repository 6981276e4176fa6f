// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Another X client can destroy the window (XDestroyWindow, `xdotool windowclose`); Qt would keep
// running without it. On X11 this ends the event loop then, as closing does, for as long as the
// window lives; other window systems end the application with its last window themselves.
void watchForDestruction(QWidget *window);
