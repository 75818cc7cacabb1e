// ViewerState: what the image viewer holds and does, apart from showing it.
// The viewer examines one image of its caller (the source) and changes it
// only when the user writes the result back. It works on copies:
//
//   working copy  every operation and cosmic-ray tool acts on it; it is what
//                 is written back, so written-back values are unconverted
//   display copy  the working copy times the conversion factor; it is drawn,
//                 measured and exported
//   indicator     the orientation mark (indicator_image.h), turned, mirrored
//                 and smoothed together with the working copy
//
// After every operation, smoothing, conversion change and cosmic-ray tool the
// display copy is rebuilt from the working copy ("refresh"). Display limits
// set by the user go to both copies: the value to the display copy, the value
// divided by the factor to the working copy.
//
// Selections: a point (a pixel) or a rectangle. A press selects the point and
// drops the rectangle; a release over another pixel makes the rectangle from
// the point to that pixel, its corners sorted so that it always holds the
// pixels the user framed. Its statistics are taken on the display copy and
// follow every later change of the pixels under it. A point or rectangle that
// lies outside the image after a quarter turn is dropped.
//
// The window (viewer_window.h) maps mouse positions to pixels, shows the
// texts built here and draws the copies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lumikarten/image/image_matrix.h"
#include "lumikarten/viewer/image_operations.h"

// The buttons of the frame "Bildoperationen".
enum class ViewerOperation {
    MirrorX,                   // "In X spiegeln"
    MirrorY,                   // "In Y spiegeln"
    RotateClockwise90,         // "90° (UZS)"
    Rotate180,                 // "180° (UZS)"
    RotateCounterClockwise90,  // "90° (GUZS)"
    TopView,                   // "Aufsicht", once per viewer
};

// The radio buttons of the frame "Umrechnung", in the order of the buttons.
enum class ConversionChoice {
    Varuzedore1,  // "Varuzedore 1 (60 mGy/s)": 0.06
    Varuzedore2,  // "Varuzedore 2 (15 mGy/s)": 0.015
    TypedFactor,  // "Faktor eingeben:": the number typed beside it
};

// The frame "Umrechnung" as last set (setConversion); as the viewer opens:
// off, "Varuzedore 1", typed factor "1.0".
struct ConversionSettings {
    bool on = false;
    ConversionChoice choice = ConversionChoice::Varuzedore1;
    std::string typedFactor = "1.0";
};

struct PixelPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PixelPosition&, const PixelPosition&) = default;
};

class ViewerState {
public:
    // Copies of the source (size, name, four limits, pixels; flags stay 0)
    // and the indicator; conversion off (factor 1).
    explicit ViewerState(ImageMatrix& source);

    const ImageMatrix& workingCopy() const { return working_; }
    const ImageMatrix& displayCopy() const { return display_; }
    const ImageMatrix& indicator() const { return indicator_; }
    float conversionFactor() const { return factor_; }
    const ConversionSettings& conversion() const { return conversion_; }
    const std::optional<PixelPosition>& point() const { return point_; }
    const std::optional<Selection>& rectangle() const { return rectangle_; }
    bool topViewUsed() const { return topViewUsed_; }
    // Whether (x, y) is a pixel of the display copy.
    bool contains(std::int32_t x, std::int32_t y) const;

    // --- operations; each refreshes the display copy ---
    // The operation on the working copy and the indicator. "Aufsicht" is done
    // once; later calls do nothing and give false.
    bool apply(ViewerOperation operation);
    // "Tiefpass" with the chosen kernel.
    void smooth(LowPassKernel kernel);
    // "Umrechnungsfaktor berücksichtigen" and the choice beside it. Off: the
    // factor is 1. A typed factor is read like any typed number (a decimal
    // comma counts as a point); a text without a number, 0 or an overflow
    // leaves the factor at 1, so that no limit is ever divided by zero.
    void setConversion(bool on, ConversionChoice choice, std::string_view typedFactor);
    static float conversionFactorFor(bool on, ConversionChoice choice,
                                     std::string_view typedFactor);
    // "Entfernen" / "Angleichen" on the rectangle, or else on the point.
    // False, with nothing changed, when neither is selected.
    bool removeSelected();
    bool adjustSelected();

    // --- display limits ---
    // The display copy's value at (x, y) becomes its display maximum (minimum)
    // and, divided by the factor, the working copy's. Returns the value; the
    // caller has checked that the pixel lies in the image.
    float takeDisplayMaximumFrom(std::int32_t x, std::int32_t y);
    float takeDisplayMinimumFrom(std::int32_t x, std::int32_t y);
    // A typed manual maximum (minimum), in the units shown.
    void setDisplayMaximum(double value);
    void setDisplayMinimum(double value);

    // --- selections; the caller has checked that the pixel lies in the image ---
    // A press: the pixel becomes the point, the rectangle is dropped.
    void selectPoint(std::int32_t x, std::int32_t y);
    // A release: over a pixel other than the point, with a point, the
    // rectangle from the point to it is selected and measured (true).
    bool finishRectangle(std::int32_t x, std::int32_t y);

    // The statistics of the rectangle last selected; none before the first.
    const std::optional<SelectionStatistics>& rectangleStatistics() const { return statistics_; }
    // Those statistics, or before any rectangle those of the whole image.
    SelectionStatistics statistics() const;

    // --- writing back ("Übernehmen") ---
    // Copies the working copy into the source (name, four limits, pixels).
    // 1 with nothing written when the sizes differ (a quarter turn of a
    // non-square image) or the source has been released.
    int writeBack();
    // The caller's image is about to go away: from now on nothing is written back.
    void releaseSource() { source_ = nullptr; }
    bool hasSource() const { return source_ != nullptr; }

    // --- texts ---
    // "Größe: 512x512 Punkte"
    std::string sizeText() const;
    // The six selection lines (controls 1174 ... 1179): for a point X, Y, empty,
    // value, counting error, empty; for a rectangle its corners, empty, count,
    // mean, standard deviation, maximum and minimum; six empty lines otherwise.
    // Positions count from 1. A value that is not a number reads "nicht
    // bestimmbar"; a negative value has no counting error ("– (negativer Wert)").
    std::array<std::string, 6> selectionLines() const;

    static constexpr int kOpeningLimitDigits = 8;  // manual limits when the viewer opens
    // The filter "Tiefpass" uses when the viewer opens.
    static constexpr LowPassKernel kOpeningKernel = LowPassKernel::Filter1;
    static constexpr int kLimitDigits = 6;         // manual limits afterwards

private:
    void refresh();
    void dropSelectionsOutside();
    void measureRectangle();

    ImageMatrix* source_;
    ImageMatrix working_;
    ImageMatrix display_;
    ImageMatrix indicator_;
    ConversionSettings conversion_;
    float factor_ =
        conversionFactorFor(conversion_.on, conversion_.choice, conversion_.typedFactor);
    std::optional<PixelPosition> point_;
    std::optional<Selection> rectangle_;
    std::optional<SelectionStatistics> statistics_;
    bool topViewUsed_ = false;
};
