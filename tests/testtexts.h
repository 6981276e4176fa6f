// SPDX-License-Identifier: MIT
#pragma once

#include "calendartexts.h"

#include <QString>
#include <QStringList>

// Texts the window is expected to show, written out here once for every test.
namespace TestTexts {

using namespace Qt::StringLiterals;

// 今週は 第 <week> 週目: U+4ECA U+9031 U+306F U+0020 U+7B2C U+0020, the week, U+0020 U+9031 U+76EE.
inline QString weekLine(const QString &week)
{
    return u"\u4ECA\u9031\u306F\u0020\u7B2C\u0020"_s + week + u"\u0020\u9031\u76EE"_s;
}

// The C library's names in the C locale (LC_ALL=C date +%B).
inline const CalendarTexts::MonthNames englishMonths = {
    u"January"_s, u"February"_s, u"March"_s,     u"April"_s,   u"May"_s,      u"June"_s,
    u"July"_s,    u"August"_s,   u"September"_s, u"October"_s, u"November"_s, u"December"_s,
};

// ＭＳ Ｐゴシック: full-width M and S, a space, full-width P, katakana ゴシック.
inline const QString preferredFamily = u"\uFF2D\uFF33\u0020\uFF30\u30B4\u30B7\u30C3\u30AF"_s;

} // namespace TestTexts
