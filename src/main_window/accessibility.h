// SPDX-License-Identifier: MIT
#pragma once

class QAbstractButton;
class QWidget;

// What a screen reader says of the form. Opening it, the user hears the window's title with its
// texts; after each press of `refresh`, the texts as they now stand. Nothing else is announced.
namespace Accessibility {

// Call from the form's constructor, once `refresh` has its own clicked() handler, so that the
// texts are read after that handler has set them.
void install(QWidget *form, QAbstractButton *refresh);

} // namespace Accessibility
