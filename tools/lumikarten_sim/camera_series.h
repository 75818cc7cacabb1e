// One series of frames (a timeline of the synthetic sample) as the file a
// camera writes: the older SPE layout (multi_frame_spe.h), SPE 3.0 with its
// XML footer and metadata after each frame, or a multi-page TIFF stack. In
// every kind the pixels are the same unsigned 16-bit counts (rounded and
// clipped to 0 … 65535), so the same sample reads the same in all three.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lumikarten/image/image_matrix.h"

namespace sim {

enum class CameraFormat { Spe, Spe3, Tiff };

// "spe", "spe3", "tiff"; empty for another text.
std::optional<CameraFormat> cameraFormatNamed(std::string_view name);
// ".spe" or ".tif".
const char* cameraFileExtension(CameraFormat format);

// SPE 3.0: header as in the older layout plus version 3.0 and the footer
// offset; after each frame its exposure-start and exposure-end time stamps
// (ticks of 1 µs from the start of the series) and its frame tracking number
// (from 1); the footer gives the exposure time in milliseconds as well.
// TIFF: one page per frame, Deflate-compressed, with the exposure only in the
// page's description (TIFF has no field the readers know for it).
// False when the file cannot be written or the frames are empty or differ in
// size; an existing file is replaced only by a complete new one.
bool writeCameraSeries(const std::string& path, std::span<const ImageMatrix> frames, float exposure,
                       CameraFormat format);

}  // namespace sim
