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

// The last device pixel row of the window that `label` inks with the first `length` letters of
// `text` (the day's digits, which stand on the baseline), drawn as rows() draws it.
int lastRowOf(const QLabel *label, const QString &text, int length, int inset, qreal scale);

} // namespace DateInk
