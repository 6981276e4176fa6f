// SPDX-License-Identifier: MIT
#include "dateink.h"

#include <QImage>
#include <QLabel>

#include <algorithm>
#include <climits>
#include <cmath>

std::pair<int, int> DateInk::rows(const QLabel *label, const QStringList &texts, qreal widest, int inset, qreal scale)
{
    // A label drawn the same way, with room above, below and to either side for ink past its
    // line. At a fractional scale its text starts at the same fraction of a device pixel as in
    // the window, so that the rasterizer snaps it alike: room is whole device pixels at every
    // scale in twentieths.
    constexpr int room = 20;
    const int lineTop = label->y() + inset;
    const bool whole = scale == std::floor(scale);
    const int offset = whole ? 0 : lineTop;
    QLabel probe;
    probe.setFont(label->font());
    probe.setTextFormat(label->textFormat());
    probe.setAlignment(label->alignment());
    probe.setContentsMargins(room, room + offset, room, 0);
    probe.resize(2 * room + int(std::ceil(widest)), room + offset + 3 * label->height());
    const int shift = int(std::lround(room * scale)) - (whole ? int(std::lround(lineTop * scale)) : 0);

    QImage image(probe.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    int first = INT_MAX;
    int last = INT_MIN;
    for (const QString &text : texts) {
        probe.setText(text);
        image.fill(Qt::transparent);
        probe.render(&image, {}, {}, QWidget::DrawChildren);
        auto inked = [&image](int y) {
            const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            return std::any_of(pixels, pixels + image.width(), [](QRgb pixel) { return qAlpha(pixel) != 0; });
        };
        int y = 0;
        while (y < image.height() && !inked(y))
            ++y;
        if (y == image.height())
            continue;
        first = std::min(first, y - shift);
        y = image.height() - 1;
        while (!inked(y))
            --y;
        last = std::max(last, y - shift);
    }
    return {first, last};
}
