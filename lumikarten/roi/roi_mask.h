// RoiMask: up to eight regions of interest over a result map, held in one
// ImageMatrix of the map's size. A pixel holds the sum of 2^(k-1) over the ROIs
// k = 1 ... 8 it belongs to, 0 outside every ROI; value and display range are
// 0 ... 255. The ROI editor gives a pixel at most one ROI (values 0, 1, 2, 4,
// ..., 128), and the histogram assigns a pixel to ROI floor(log2 w) + 1.
//
// These helpers are the mask's data operations; the editor window only maps
// mouse positions and buttons onto them.
#pragma once

#include <cstdint>
#include <string>

#include "lumikarten/image/image_matrix.h"

using RoiMask = ImageMatrix;

inline constexpr int kRoiCount = 8;
inline constexpr float kRoiMaskMinimum = 0.0f;
inline constexpr float kRoiMaskMaximum = 255.0f;

// Sizes an empty image as a mask: range 0 ... 255, every pixel 0.
void createRoiMask(RoiMask& mask, std::int32_t width, std::int32_t height, const std::string& name);

// The mask value of ROI k (2^(k-1)), 0 for a number outside 1 ... 8.
int roiBit(int roiNumber);

// The mask value truncated to an integer as the mask code sees it: values
// that are not numbers or lie outside the 32-bit range count as 0.
std::int32_t roiMaskCode(float value);

// The ROI a mask value stands for: floor(log2 w) + 1 for w >= 1 (so 1 -> 1,
// 4 -> 3, 128 -> 8), 0 for 0, for values below 1 and above 255.
int roiNumberOf(float value);

// Left-button painting: every pixel of the brush square with top-left corner
// (column, row) and the given edge length that lies in the mask and is exactly
// 0 becomes roiBit(roiNumber); pixels already in a ROI stay as they are.
// Returns the number of pixels changed.
int paintRoi(RoiMask& mask, std::int32_t column, std::int32_t row, int brushSize, int roiNumber);

// Right-button erasing: every pixel of the brush square that lies in the mask
// and whose integer value has the ROI's bit set loses that bit. Returns the
// number of pixels changed.
int eraseRoi(RoiMask& mask, std::int32_t column, std::int32_t row, int brushSize, int roiNumber);

// "Alle ROIs löschen": every pixel 0.
void clearRoiMask(RoiMask& mask);
