// SPDX-License-Identifier: MIT
#pragma once

#include "status.h"

#include <functional>

class QString;
class QWidget;

// The operations on controls that can fail: each returns a status, which
// the caller hands to Runtime::check().
namespace Runtime {

// Replaces the shown text: a label's text or a window's title.
[[nodiscard]] Status setCaption(QWidget *control, const QString &text);

// How a form assigns its captions: setCaption(), or what a test puts in its place.
using CaptionSetter = std::function<Status(QWidget *control, const QString &text)>;

} // namespace Runtime
