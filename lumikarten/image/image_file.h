// Camera image files behind one interface: SPE files (header versions 2.x and
// 3.0 with its XML footer) and multi-page grayscale TIFF stacks. Whoever reads
// frames for the user (image assignment, readout-noise estimate, the batch
// tool's info) opens the file once with openImageFile, looks at its facts and
// reads frame k into an ImageMatrix; no caller needs to know the kind.
//
// Opening checks everything that decides where the frames are: a file that
// opens delivers frames 0 … framesInFile − 1, each of width × height pixels.
// Pixels become floats (32-bit integers above 2^24 are rounded to the nearest
// float). A failed read leaves the image unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lumikarten/image/image_matrix.h"

enum class ImageFileKind { Spe, Tiff };

// What a file says about its frames.
struct ImageFileFacts {
    ImageFileKind kind = ImageFileKind::Spe;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frameCount = 0;    // frames the file claims (SPE header / footer, TIFF pages)
    std::int64_t framesInFile = 0;  // whole frames its data hold: the frames that can be read
    // Seconds per frame when the file tells it: the SPE header's exposure when
    // set, else the camera's exposure time of an SPE 3.0 footer. TIFF: none.
    std::optional<float> exposure;
    std::string pixelFormat;  // "uint8", "int8", "uint16", "int16", "uint32", "int32", "float32"

    // SPE files
    float headerVersion = 0.0f;     // the float at offset 1992 (3 and above: with footer)
    std::int32_t dataType = -1;     // offset 108
    std::uint64_t frameBytes = 0;   // pixel bytes of a frame
    std::uint64_t frameStride = 0;  // bytes from one frame to the next (frame + metadata)
    std::int32_t regions = 1;
    bool hasExposureStarted = false;   // frames carry an exposure-start time stamp
    double timeStampResolution = 0.0;  // its ticks per second

    // TIFF files
    std::string compression;  // "keine", "LZW", "Deflate", "PackBits", …
    bool tiled = false;
};

// The metadata an SPE 3.0 camera writes after each frame, where present.
struct FrameMetadata {
    std::optional<std::int64_t> exposureStarted;  // ticks, see timeStampResolution
    std::optional<std::int64_t> exposureEnded;
    std::optional<std::int64_t> frameTrackingNumber;
};

class ImageFile {
public:
    virtual ~ImageFile() = default;
    const ImageFileFacts& facts() const { return facts_; }

    // Reads frame k (0 ≤ k < framesInFile) into image with the given name and
    // sets all four range values as readSpeFrame does. None on success; on
    // failure the reason, and the image is unchanged.
    virtual ImageFileError readFrame(std::int32_t k, ImageMatrix& image,
                                     const std::string& name) = 0;
    // The metadata written after frame k; empty when the file has none or k is
    // outside the file.
    virtual std::optional<FrameMetadata> frameMetadata(std::int32_t /*k*/) { return std::nullopt; }

protected:
    ImageFileFacts facts_;
};

struct ImageFileOpening {
    std::unique_ptr<ImageFile> file;  // null on failure
    ImageFileError error = ImageFileError::None;
    std::string message;  // German, for the user: the reason with its details
};

// A refused opening: the error and its German message (by default the
// error's own text), no file.
ImageFileOpening refusedOpening(ImageFileError error, std::string message = {});

// Opens an SPE or TIFF file (told apart by the first bytes, not the name).
ImageFileOpening openImageFile(const std::string& path);
