// Placement of controls in dialog units, as the window templates give them.
// A dialog unit is a quarter of the dialog font's average character width
// horizontally and an eighth of its height vertically; for the 8-point dialog
// font at 96 dpi that is 1.5 and 1.625 pixels.
#pragma once

#include <QRect>
#include <QSize>

class QFont;
class QWidget;

class DialogUnits {
public:
    // The base units of the 8-point dialog font at 96 dpi: 6 x 13 pixels.
    DialogUnits() = default;
    DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

    // Base units measured from a font as the classic dialog manager does it:
    // the average width of the 52 letters A-Z a-z (rounded) and the font height.
    static DialogUnits forFont(const QFont& font);

    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }
    // Rounded to the nearest pixel.
    int x(int dlu) const { return scale(dlu, baseX_, 4); }
    int y(int dlu) const { return scale(dlu, baseY_, 8); }
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;
    // Sets the widget's geometry (relative to its parent) from dialog units.
    void place(QWidget* widget, int x, int y, int width, int height) const;

private:
    static int scale(int value, int numerator, int denominator);

    int baseX_ = 6;
    int baseY_ = 13;
};
