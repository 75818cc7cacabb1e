#include "lumikarten/grains/grain_picture.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Draws the sides of pixel (c, r) that border another grain, the background or
// the edge of the w x h area.
void drawBorder(QPainter& painter, const GrainMap& map, int w, int h, int c, int r, int scale) {
    const std::int32_t label = map.labelAt(c, r);
    auto other = [&](int u, int v) {
        return u < 0 || v < 0 || u >= w || v >= h || map.labelAt(u, v) != label;
    };
    const int x0 = c * scale, y0 = r * scale, x1 = x0 + scale - 1, y1 = y0 + scale - 1;
    if (other(c - 1, r)) painter.drawLine(x0, y0, x0, y1);
    if (other(c + 1, r)) painter.drawLine(x1, y0, x1, y1);
    if (other(c, r - 1)) painter.drawLine(x0, y0, x1, y0);
    if (other(c, r + 1)) painter.drawLine(x0, y1, x1, y1);
}

}  // namespace

int grainPictureScale(std::int32_t width) {
    if (width <= 0) return 1;
    return std::clamp((1024 + width - 1) / width, 1, 8);
}

QImage grainPicture(const ImageMatrix& image, float offset, const GrainMap& map, int scale,
                    bool numbers, std::int32_t selected) {
    const int w = std::min(image.width, map.width), h = std::min(image.height, map.height);
    QImage picture(w * scale, h * scale, QImage::Format_RGB32);
    if (w <= 0 || h <= 0) return picture;
    std::vector<float> values;
    values.reserve(std::size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) values.push_back(image.rows[r][c] - offset);
    auto quantile = [&](double share) {
        auto at = values.begin() + std::ptrdiff_t(share * double(values.size() - 1));
        std::nth_element(values.begin(), at, values.end());
        return *at;
    };
    const float black = quantile(0.5), white = std::max(quantile(0.998), black + 1e-6f);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const float level = (image.rows[r][c] - offset - black) / (white - black);
            const int grey = int(std::lround(255.0f * std::clamp(level, 0.0f, 1.0f)));
            const QRgb colour = qRgb(grey, grey, grey);
            for (int y = 0; y < scale; ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(r * scale + y));
                std::fill(line + c * scale, line + (c + 1) * scale, colour);
            }
        }
    }
    QPainter painter(&picture);
    auto outline = [&](std::int32_t number, const QColor& colour) {
        painter.setPen(QPen(colour, scale >= 3 ? 2 : 1));
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const std::int32_t label = map.labelAt(c, r);
                if (label == 0 || (number > 0 && label != number) ||
                    (number == 0 && label == selected))
                    continue;
                drawBorder(painter, map, w, h, c, r, scale);
            }
    };
    outline(0, QColor(255, 220, 0));
    if (selected > 0) outline(selected, QColor(255, 40, 40));
    if (numbers) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(std::clamp(4 * scale, 9, 14));
        painter.setFont(font);
        painter.setPen(QColor(0, 230, 255));
        for (const Grain& g : map.grains) {
            const int x = int(std::lround((g.x + 1.0) * scale));
            const int y = int(std::lround((g.y + 0.5) * scale));
            painter.drawText(x, y, QString::number(g.number));
        }
    }
    return picture;
}

void drawGrainOutlines(QPainter& painter, const GrainMap& map, int scale,
                       std::span<const std::int32_t> numbers, const QColor& colour) {
    if (numbers.empty() || map.width <= 0 || map.height <= 0) return;
    const std::int32_t largest = *std::max_element(numbers.begin(), numbers.end());
    if (largest <= 0) return;
    std::vector<char> wanted(std::size_t(largest) + 1, 0);
    for (const std::int32_t n : numbers)
        if (n > 0) wanted[std::size_t(n)] = 1;
    const QPen saved = painter.pen();
    painter.setPen(QPen(colour, scale >= 3 ? 2 : 1));
    const int w = map.width, h = map.height;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const std::int32_t label = map.labelAt(c, r);
            if (label <= 0 || label > largest || !wanted[std::size_t(label)]) continue;
            drawBorder(painter, map, w, h, c, r, scale);
        }
    painter.setPen(saved);
}

QImage grainLabelPicture(const ImageMatrix& labels) {
    const int w = labels.width, h = labels.height;
    QImage picture(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
    if (w <= 0 || h <= 0) return picture;
    picture.fill(Qt::black);
    auto labelAt = [&](int c, int r) -> std::int64_t {
        const float v = labels.rows[r][c];
        return v >= 1.0f && v <= 16777216.0f ? std::int64_t(v) : 0;
    };
    // The grains in ascending number, and which of them touch (8-connected).
    std::vector<std::int64_t> numbers;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            if (const std::int64_t n = labelAt(c, r); n > 0) numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    auto indexOf = [&](std::int64_t n) {
        return std::size_t(std::lower_bound(numbers.begin(), numbers.end(), n) - numbers.begin());
    };
    std::vector<std::vector<std::size_t>> touching(numbers.size());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const std::int64_t n = labelAt(c, r);
            if (n == 0) continue;
            constexpr std::pair<int, int> kLater[] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
            for (const auto& [dc, dr] : kLater) {
                const int u = c + dc, v = r + dr;
                if (u < 0 || u >= w || v >= h) continue;
                const std::int64_t m = labelAt(u, v);
                if (m == 0 || m == n) continue;
                touching[indexOf(n)].push_back(indexOf(m));
                touching[indexOf(m)].push_back(indexOf(n));
            }
        }
    // Greedy colouring in number order: the first level no touching grain
    // coloured before has (rarely all six are taken: then the first).
    constexpr int kLevels[] = {235, 150, 195, 110, 215, 130};
    std::vector<int> level(numbers.size(), -1);
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        bool taken[6] = {};
        for (const std::size_t other : touching[k])
            if (level[other] >= 0) taken[level[other]] = true;
        int chosen = 0;
        while (chosen < 6 && taken[chosen]) ++chosen;
        level[k] = chosen < 6 ? chosen : 0;
    }
    for (int r = 0; r < h; ++r) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(r));
        for (int c = 0; c < w; ++c)
            if (const std::int64_t n = labelAt(c, r); n > 0) {
                const int grey = kLevels[level[indexOf(n)]];
                line[c] = qRgb(grey, grey, grey);
            }
    }
    return picture;
}
