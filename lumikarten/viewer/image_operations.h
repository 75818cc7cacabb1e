// Image operations of the viewer: fixed mirrorings and quarter turns, a
// rotation about a centre (for the top view), a 3x3 smoothing filter with three
// kernels, the scaling of all values by a dose-rate factor, the cosmic-ray
// tools that fill a selected area, and the statistics of a selected rectangle.
//
// Every operation changes the image it is given and keeps its name, flags and
// the four range values (scaleValues excepted). Operations that move pixels
// build one new buffer of the result size, fill it and install it in place of
// the old one; pixels they do not write are 0. An image without pixels is left
// as it is. None of this depends on the user interface.
#pragma once

#include <cstdint>

#include "lumikarten/image/image_matrix.h"

// A selected pixel, or the rectangle of every pixel (x, y) with x1 <= x <= x2
// and y1 <= y <= y2. The corners keep the order in which they were picked: a
// rectangle whose second corner lies left of or above the first holds no
// pixels. A single pixel behaves as the rectangle from it to itself.
struct Selection {
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;

    static Selection pixel(std::int32_t x, std::int32_t y) { return {x, y, x, y}; }
    static Selection rectangle(std::int32_t firstX, std::int32_t firstY, std::int32_t secondX,
                               std::int32_t secondY) {
        return {firstX, firstY, secondX, secondY};
    }
};

// Statistics of the pixels of a rectangle that lie in the image.
struct SelectionStatistics {
    std::int32_t count = 0;  // n
    float mean = 0.0f;
    float standardDeviation = 0.0f;
    float maximum = 0.0f;
    float minimum = 0.0f;
};

// The three smoothing kernels, "Filter 1" ... "Filter 3".
enum class LowPassKernel { Filter1, Filter2, Filter3 };

// Weights of a kernel: one for the four corner neighbours, one for the four
// edge neighbours, one for the centre. Filter 3's weights add up to 0.9999.
struct LowPassWeights {
    float corner;
    float edge;
    float centre;
};
LowPassWeights lowPassWeights(LowPassKernel kernel);
// The info text the viewer shows for a kernel (three lines of three weights).
const char* lowPassKernelText(LowPassKernel kernel);

// Dose rate of the irradiation source in Gy per second; a map of irradiation
// times in seconds times the factor gives doses in Gy.
using ConversionFactor = float;
inline constexpr ConversionFactor kConversionOff = 1.0f;
inline constexpr ConversionFactor kConversionVaruzedore1 = 0.06f;   // "Varuzedore 1 (60 mGy/s)"
inline constexpr ConversionFactor kConversionVaruzedore2 = 0.015f;  // "Varuzedore 2 (15 mGy/s)"

// "In X spiegeln": pixel (x, y) = old (W-1-x, y).
void mirrorX(ImageMatrix& image);
// "In Y spiegeln": pixel (x, y) = old (x, H-1-y).
void mirrorY(ImageMatrix& image);
// "90° (UZS)": size H x W, pixel (x, y) = old (y, H-1-x).
void rotateClockwise90(ImageMatrix& image);
// "180° (UZS)": pixel (x, y) = old (W-1-x, H-1-y).
void rotate180(ImageMatrix& image);
// "90° (GUZS)": size H x W, pixel (x, y) = old (W-1-y, x).
void rotateCounterClockwise90(ImageMatrix& image);

// Turns the picture by angleDegrees about (centreX, centreY), clockwise on the
// screen for a positive angle, without interpolation and at the same size:
// corners that leave the frame are lost, pixels that come in are 0. Returns 0,
// or -1 with the image unchanged when the centre lies outside the image.
int rotateAboutCentre(ImageMatrix& image, double angleDegrees, double centreX, double centreY);
// The same about the image centre (W/2, H/2): -1 only for an image one pixel
// wide or high (or without pixels).
int rotateAboutCentre(ImageMatrix& image, double angleDegrees);

// "Aufsicht": rotateAboutCentre by -120 degrees about the image centre, then
// mirrorX. Returns what the rotation returned; on -1 the image is unchanged.
int topView(ImageMatrix& image);

// "Tiefpass": every inner pixel becomes the weighted sum of its 3x3
// neighbourhood of old pixels; the one-pixel border becomes 0, and so does
// an image of width or height 2 or less.
void lowPass(ImageMatrix& image, LowPassKernel kernel);

// Multiplies every pixel and the four range values by factor.
void scaleValues(ImageMatrix& image, float factor);

// Sets every pixel of the selection that lies in the image to value.
void fillSelection(ImageMatrix& image, float value, const Selection& selection);

// Mean of the one-pixel ring just outside the selection (for a single pixel:
// its eight neighbours); ring pixels outside the image are skipped. When no
// ring pixel lies in the image (a selection covering the whole image) the
// result is 0, so that "Angleichen" then acts as "Entfernen".
float borderMean(const ImageMatrix& image, const Selection& selection);

// "Entfernen": the selection becomes 0.
void removeSelection(ImageMatrix& image, const Selection& selection);
// "Angleichen": the selection becomes the mean of its ring, read before any
// pixel changes.
void adjustSelection(ImageMatrix& image, const Selection& selection);

// Count, mean, standard deviation, maximum and minimum of the rectangle's
// pixels, row by row. Only pixels inside the image count (a rectangle left
// over from before a quarter turn may reach outside). With no pixel every
// value is 0; with one pixel the standard deviation is 0.
SelectionStatistics selectionStatistics(const ImageMatrix& image, const Selection& selection);
