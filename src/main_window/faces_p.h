// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What the face chain and the face choice take from the platform's font system.
namespace Faces::Platform {

// The Japanese faces this platform may have after "ＭＳ Ｐゴシック", best first.
QStringList fallbackFamilies();

// Qt's font matching finds a face of `family` by that name.
bool isInstalled(const QString &family);

// The family the font system likes best for text with all of `letters` in `language`, a sans
// where any face with them all is one, or an empty string where no installed face has them all.
// Uses the font system alone: callable before the application object, on any thread.
QString bestFamilyFor(const std::vector<char32_t> &letters, const QString &language);

} // namespace Faces::Platform
