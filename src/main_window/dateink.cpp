// SPDX-License-Identifier: MIT
#include "dateink.h"

#include <QImage>
#include <QLabel>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A label drawn the same way, with room above, below and to either side for ink past its line. At
// a fractional scale its text starts at the same fraction of a device pixel as in the window, so
// that the rasterizer snaps it alike: room is whole device pixels at every scale in twentieths.
class Probe
{
public:
    static constexpr int room = 20;

    Probe(const QLabel *label, qreal widest, int inset, qreal scale)
    {
        const int lineTop = label->y() + inset;
        const bool whole = scale == std::floor(scale);
        const int offset = whole ? 0 : lineTop;
        m_label.setFont(label->font());
        m_label.setTextFormat(label->textFormat());
        m_label.setAlignment(label->alignment());
        m_label.setContentsMargins(room, room + offset, room, 0);
        m_label.resize(2 * room + int(std::ceil(widest)), room + offset + 3 * label->height());
        shift = int(std::lround(room * scale)) - (whole ? int(std::lround(lineTop * scale)) : 0);
        m_image = QImage(m_label.size() * scale, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(scale);
    }

    // The image of `text`, its rows `shift` device pixels below the window's.
    const QImage &draw(const QString &text)
    {
        m_label.setText(text);
        m_image.fill(Qt::transparent);
        m_label.render(&m_image, {}, {}, QWidget::DrawChildren);
        return m_image;
    }

    int shift = 0;

private:
    QLabel m_label;
    QImage m_image;
};

// Whether row `y` of `image` inks any of columns `first` to `last`.
bool inked(const QImage &image, int y, int first, int last)
{
    const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    return std::any_of(pixels + first, pixels + last + 1, [](QRgb pixel) { return qAlpha(pixel) != 0; });
}

} // namespace

std::pair<int, int> DateInk::rows(const QLabel *label, const QStringList &texts, qreal widest, int inset, qreal scale)
{
    Probe probe(label, widest, inset, scale);
    int first = INT_MAX;
    int last = INT_MIN;
    for (const QString &text : texts) {
        const QImage &image = probe.draw(text);
        const int right = image.width() - 1;
        int y = 0;
        while (y < image.height() && !inked(image, y, 0, right))
            ++y;
        if (y == image.height())
            continue;
        first = std::min(first, y - probe.shift);
        y = image.height() - 1;
        while (!inked(image, y, 0, right))
            --y;
        last = std::max(last, y - probe.shift);
    }
    return {first, last};
}

int DateInk::lastRowOf(const QLabel *label, const QString &text, int length, int inset, qreal scale)
{
    QTextLayout layout(text, label->font(), label);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    Probe probe(label, line.naturalTextWidth(), inset, scale);
    const QImage &image = probe.draw(text);
    // The letters' columns: from the line's start to the pen after them, less a device pixel of
    // the next letter's antialiasing.
    const int first = int(std::lround(Probe::room * scale));
    const int last = first + int(std::floor(line.cursorToX(length) * scale)) - 1;
    int y = image.height() - 1;
    while (y >= 0 && !inked(image, y, first, last))
        --y;
    return y - probe.shift;
}
