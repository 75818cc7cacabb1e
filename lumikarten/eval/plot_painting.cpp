#include "lumikarten/eval/plot_painting.h"

#include <QPainter>
#include <QPen>
#include <QRect>
#include <algorithm>

namespace plot {

void line(QPainter& painter, const QColor& colour, int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;
    if (x1 == x2) {
        // Rows from y1 towards y2, y2 itself excluded.
        const int top = y2 > y1 ? y1 : y2 + 1;
        painter.fillRect(QRect(x1, top, 1, std::abs(y2 - y1)), colour);
        return;
    }
    if (y1 == y2) {
        const int left = x2 > x1 ? x1 : x2 + 1;
        painter.fillRect(QRect(left, y1, std::abs(x2 - x1), 1), colour);
        return;
    }
    painter.save();
    painter.setPen(QPen(colour, 1));
    painter.drawLine(x1, y1, x2, y2);
    painter.restore();
}

void pixel(QPainter& painter, const QColor& colour, int x, int y) {
    painter.fillRect(QRect(x, y, 1, 1), colour);
}

QFont font(int pixelHeight) {
    QFont result(QStringLiteral("MS Sans Serif"));
    result.setStyleHint(QFont::SansSerif);
    result.setPixelSize(pixelHeight);
    result.setWeight(QFont::Normal);
    return result;
}

void text(QPainter& painter, int x, int y, const std::string& utf8) {
    const Qt::BGMode previous = painter.backgroundMode();
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(QRect(x, y, 4000, 4000), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     QString::fromStdString(utf8));
    painter.setBackgroundMode(previous);
}

}  // namespace plot
