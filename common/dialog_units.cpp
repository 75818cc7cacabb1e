#include "common/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

DialogUnits DialogUnits::forFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(letters);
    return {(width / 26 + 1) / 2, metrics.height()};
}

int DialogUnits::scale(int value, int numerator, int denominator) {
    // Rounds half away from zero, as MulDiv does.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    // Left and right edges are converted separately so that adjacent
    // controls stay adjacent.
    const int left = this->x(x);
    const int top = this->y(y);
    return {left, top, this->x(x + width) - left, this->y(y + height) - top};
}

QSize DialogUnits::size(int width, int height) const {
    return {x(width), y(height)};
}

void DialogUnits::place(QWidget* widget, int x, int y, int width, int height) const {
    widget->setGeometry(rect(x, y, width, height));
}
