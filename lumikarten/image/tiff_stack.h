// Multi-page grayscale TIFF files as camera image files (image_file.h): every
// page is one frame. Pages hold one sample per pixel of 8, 16 or 32-bit
// unsigned or signed integers or 32-bit floats, in strips or tiles, with any
// compression libtiff decodes (none, LZW, Deflate, PackBits, …); either byte
// order. Colour pages, other sample formats and pages that differ in size or
// pixel type are refused when the file opens. TIFF has no standard field for
// the exposure time, so the facts carry none.
#pragma once

#include <string>

#include "lumikarten/image/image_file.h"

// Opens a TIFF stack for reading frames; checks every page first.
ImageFileOpening openTiffStack(const std::string& path);
