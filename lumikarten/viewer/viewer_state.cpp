#include "lumikarten/viewer/viewer_state.h"

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "lumikarten/viewer/indicator_image.h"

namespace {

// A sized copy of source: create with its size, then copyFrom (name, the four
// limits and the pixels; the flags of a new image are 0).
void copyInto(ImageMatrix& target, const ImageMatrix& source) {
    target = ImageMatrix();
    target.create(source.width, source.height, source.name, source.minimum, source.maximum, false);
    target.copyFrom(source);
}

std::string count(std::int32_t value) {
    return std::to_string(value);
}

// "nan" and "inf" mean nothing to the user.
std::string number(double value, int digits) {
    return std::isfinite(value) ? formatSignificant(value, digits)
                                : std::string("nicht bestimmbar");
}

// The counting error of a count: its square root; none for a value below 0.
std::string countingError(float value) {
    if (std::isnan(value)) return "–";
    if (value < 0.0f) return "– (negativer Wert)";
    return number(std::sqrt(static_cast<double>(value)), 4);
}

}  // namespace

ViewerState::ViewerState(ImageMatrix& source) : source_(&source) {
    copyInto(working_, source);
    copyInto(display_, source);
    makeIndicatorImage(indicator_);
}

bool ViewerState::contains(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && x < display_.width && y < display_.height && display_.hasPixels();
}

bool ViewerState::apply(ViewerOperation operation) {
    switch (operation) {
        case ViewerOperation::MirrorX:
            mirrorX(working_);
            mirrorX(indicator_);
            break;
        case ViewerOperation::MirrorY:
            mirrorY(working_);
            mirrorY(indicator_);
            break;
        case ViewerOperation::RotateClockwise90:
            rotateClockwise90(working_);
            rotateClockwise90(indicator_);
            break;
        case ViewerOperation::Rotate180:
            rotate180(working_);
            rotate180(indicator_);
            break;
        case ViewerOperation::RotateCounterClockwise90:
            rotateCounterClockwise90(working_);
            rotateCounterClockwise90(indicator_);
            break;
        case ViewerOperation::TopView:
            if (topViewUsed_) return false;
            topViewUsed_ = true;
            topView(working_);
            topView(indicator_);
            break;
    }
    refresh();
    return true;
}

void ViewerState::smooth(LowPassKernel kernel) {
    lowPass(working_, kernel);
    lowPass(indicator_, kernel);
    refresh();
}

float ViewerState::conversionFactorFor(bool on, ConversionChoice choice,
                                       std::string_view typedFactor) {
    if (!on) return kConversionOff;
    switch (choice) {
        case ConversionChoice::Varuzedore1:
            return kConversionVaruzedore1;
        case ConversionChoice::Varuzedore2:
            return kConversionVaruzedore2;
        case ConversionChoice::TypedFactor: {
            const auto factor = static_cast<float>(parseTypedNumber(typedFactor));
            // Limits are divided by the factor: it must be a finite number other than 0.
            if (factor == 0.0f || !std::isfinite(factor)) return kConversionOff;
            return factor;
        }
    }
    return kConversionOff;
}

void ViewerState::setConversion(bool on, ConversionChoice choice, std::string_view typedFactor) {
    conversion_ = ConversionSettings{on, choice, std::string(typedFactor)};
    factor_ = conversionFactorFor(on, choice, typedFactor);
    refresh();
}

bool ViewerState::removeSelected() {
    if (rectangle_) {
        removeSelection(working_, *rectangle_);
    } else if (point_) {
        removeSelection(working_, Selection::pixel(point_->x, point_->y));
    } else {
        return false;
    }
    refresh();
    return true;
}

bool ViewerState::adjustSelected() {
    if (rectangle_) {
        adjustSelection(working_, *rectangle_);
    } else if (point_) {
        adjustSelection(working_, Selection::pixel(point_->x, point_->y));
    } else {
        return false;
    }
    refresh();
    return true;
}

float ViewerState::takeDisplayMaximumFrom(std::int32_t x, std::int32_t y) {
    const float value = display_.rows[y][x];
    setDisplayMaximum(value);
    return value;
}

float ViewerState::takeDisplayMinimumFrom(std::int32_t x, std::int32_t y) {
    const float value = display_.rows[y][x];
    setDisplayMinimum(value);
    return value;
}

void ViewerState::setDisplayMaximum(double value) {
    display_.displayMaximum = static_cast<float>(value);
    working_.displayMaximum = static_cast<float>(value) / factor_;
}

void ViewerState::setDisplayMinimum(double value) {
    display_.displayMinimum = static_cast<float>(value);
    working_.displayMinimum = static_cast<float>(value) / factor_;
}

void ViewerState::selectPoint(std::int32_t x, std::int32_t y) {
    point_ = PixelPosition{x, y};
    rectangle_.reset();
}

bool ViewerState::finishRectangle(std::int32_t x, std::int32_t y) {
    if (!point_ || *point_ == PixelPosition{x, y}) return false;
    // Sorted corners: a rectangle dragged up or to the left holds the pixels
    // it frames, like any other.
    rectangle_ = Selection::rectangle(std::min(point_->x, x), std::min(point_->y, y),
                                      std::max(point_->x, x), std::max(point_->y, y));
    measureRectangle();
    return true;
}

SelectionStatistics ViewerState::statistics() const {
    if (statistics_) return *statistics_;
    return selectionStatistics(display_,
                               Selection::rectangle(0, 0, display_.width - 1, display_.height - 1));
}

int ViewerState::writeBack() {
    if (source_ == nullptr) return 1;
    return source_->copyFrom(working_);
}

std::string ViewerState::sizeText() const {
    return "Größe: " + count(display_.width) + "x" + count(display_.height) + " Punkte";
}

std::array<std::string, 6> ViewerState::selectionLines() const {
    if (rectangle_) {
        const Selection& r = *rectangle_;
        const SelectionStatistics& s = statistics_.value();
        return {"ROI: (" + count(r.x1 + 1) + "," + count(r.y1 + 1) + ")-(" + count(r.x2 + 1) + "," +
                    count(r.y2 + 1) + ")",
                "",
                count(s.count) + " Punkte",
                "Mittelwert: " + number(s.mean, 5),
                "Std.Abw.: " + number(s.standardDeviation, 5),
                "Max: " + number(s.maximum, 6) + "   Min: " + number(s.minimum, 6)};
    }
    if (point_) {
        const float value = display_.rows[point_->y][point_->x];
        return {"X:    " + count(point_->x + 1),
                "Y:    " + count(point_->y + 1),
                "",
                "Wert: " + number(value, 5),
                "Zählfehler: " + countingError(value),
                ""};
    }
    return {};
}

void ViewerState::refresh() {
    copyInto(display_, working_);
    scaleValues(display_, factor_);
    dropSelectionsOutside();
    if (rectangle_) measureRectangle();
}

void ViewerState::dropSelectionsOutside() {
    if (point_ && !contains(point_->x, point_->y)) point_.reset();
    if (rectangle_ &&
        !(contains(rectangle_->x1, rectangle_->y1) && contains(rectangle_->x2, rectangle_->y2)))
        rectangle_.reset();
}

void ViewerState::measureRectangle() {
    statistics_ = selectionStatistics(display_, *rectangle_);
}
