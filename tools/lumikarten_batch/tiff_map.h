// Result maps as TIFF files that image programs open without a plug-in
// (Fiji, Python's tifffile, R's tiff package): one channel of 32-bit IEEE
// floats, rows from the top in the map's order (as in its SPE file),
// uncompressed, the map's name (UTF-8) as the image description. Values are
// written bit for bit, including 0 for "no result" and values that are not
// a number.
#pragma once

#include <string>

#include "lumikarten/image/image_matrix.h"

// Writes the map to path; false with a German reason in *error, and no file
// left at path.
bool writeTiffMap(const ImageMatrix& map, const std::string& path, std::string* error);

// Reads a one-channel 32-bit float TIFF file (such as writeTiffMap writes it,
// in any strip layout and compression libtiff reads) into map: pixels, the
// given name, and minimum, maximum and display range from the values as
// readSpeFrame sets them. False with a German reason and map unchanged for a
// file that is missing, no TIFF, or of another pixel type.
bool readTiffMap(const std::string& path, const std::string& name, ImageMatrix& map,
                 std::string* error);
