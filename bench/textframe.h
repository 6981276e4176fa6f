// SPDX-License-Identifier: MIT
#pragma once

// Whether a frame of a window shows its text: its ink (dark pixels) is within 10 % of the ink of
// the window once settled. A mapped window that has not painted yet reads back black, all ink,
// and a half-drawn one has too little: neither is the text frame.
bool isTextFrame(long ink, long settledInk);
