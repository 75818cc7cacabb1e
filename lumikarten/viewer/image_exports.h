// Image exports of the viewer: the image as a tab-separated pixel table for
// spreadsheet work ("ASCII-Export") and as a one-frame WinX SPE file
// ("WinX-Export"). The viewer passes its display copy, so both carry the
// conversion factor.
#pragma once

#include <string>

#include "lumikarten/image/image_matrix.h"

// Writes the pixel table: the line "X<TAB>Y<TAB>Counts", then one line
// "x<TAB>y<TAB>value" per pixel, rows in ascending y and within a row ascending
// x, coordinates from 0; the value is formatSignificant with 9 digits and a
// comma for the point ("1,5", "2,", "-0,5"). Lines end with a line feed,
// nothing follows the last. The text is written piece by piece, never whole
// in memory, into a temporary file that replaces path only when complete.
// 0 on success; 1 when the file cannot be created or written (an existing
// file then stays as it was).
int exportAscii(const ImageMatrix& image, const std::string& path);

// The SPE export: writeSpe with the exposure time 0. 0 on success, 1 on failure.
int exportWinX(const ImageMatrix& image, const std::string& path);
