// SPDX-License-Identifier: MIT
#pragma once

class frmMain;

// What a screen reader says of the form. Opening it, the user hears the window's title with its
// texts; after each refresh, the texts as they now stand. Nothing else is announced.
namespace Accessibility {

// Call from the form's constructor.
void install(frmMain *form);

} // namespace Accessibility
