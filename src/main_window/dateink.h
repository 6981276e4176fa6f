// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

#include <utility>

class QLabel;

namespace DateInk {

// The first and last device pixel rows of the window that `label` inks with any of `texts`, none
// wider than `widest`, were its text to start `inset` pixels below its top, at `scale` device
// pixels to a pixel; the first is greater than the last where nothing inks.
std::pair<int, int> rows(const QLabel *label, const QStringList &texts, qreal widest, int inset, qreal scale);

} // namespace DateInk
