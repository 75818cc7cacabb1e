// The ROI file (extension "lkr"): a RoiMask saved on its own, little-endian.
//
//   offset 0   21 bytes  "Lumikarten ROI-Datei" and a terminating zero byte
//   offset 21  int32     mask width
//   offset 25  int32     mask height
//   offset 29  width x height bytes, row 0 first, each row from column 0:
//              the pixel value truncated to an integer, its lowest 8 bits
//
// A 100 x 80 mask gives 8029 bytes. Loading fills an existing mask of the
// same size; the text at offset 0 is not checked (files are recognised by
// their size fields). Saving goes through a temporary file, so a failed save
// leaves an existing file as it was; a failed load leaves the mask as it was.
#pragma once

#include <cstdint>
#include <string>

#include "lumikarten/roi/roi_mask.h"

inline constexpr char kRoiFileHeader[] = "Lumikarten ROI-Datei";  // 20 characters + zero
inline constexpr std::int64_t kRoiFileHeaderSize = 21;
inline constexpr std::int64_t kRoiFileDataOffset = 29;

enum class RoiFileError {
    None = 0,
    CannotCreate,       // save: the file cannot be created
    WriteFailed,        // save: writing or replacing the file failed (disk full, ...)
    CannotOpen,         // load: the file cannot be opened for reading
    DimensionMismatch,  // load: width or height differ from the mask's
    Truncated,          // load: the file ends before the size fields or the pixels
};

// The message the windows show for a result ("" for None).
const char* roiFileErrorText(RoiFileError error);
// The caption of that message box: "Lumikarten!" for the loading messages,
// the program's own title "Lumikarten" for the saving ones.
const char* roiFileErrorCaption(RoiFileError error);

// Writes the mask to path. Pixels whose integer value lies outside 0 ... 255
// keep only their lowest 8 bits.
RoiFileError saveRoiFile(const RoiMask& mask, const std::string& path);

// Reads the pixels of path into mask, which keeps its name and ranges. The
// file's width and height must equal the mask's and the file must hold all
// their pixels; bytes beyond them are ignored. On any error nothing changes.
RoiFileError loadRoiFile(RoiMask& mask, const std::string& path);
