// Writes several frames of equal size into one SPE file as a camera does:
// unsigned 16-bit pixels (data type 3), the frame count and the exposure in
// the header, the rest of the header laid out as ImageMatrix::writeSpe lays it.
#pragma once

#include <span>
#include <string>

#include "lumikarten/image/image_matrix.h"

namespace sim {

// Pixel values are rounded and clipped to 0 … 65535. False when the file
// cannot be written or the frames are empty or of different sizes; an existing
// file is replaced only by a complete new one.
bool writeMultiFrameSpe(const std::string& path, std::span<const ImageMatrix> frames,
                        float exposure);

}  // namespace sim
