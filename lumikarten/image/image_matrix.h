// ImageMatrix: the one image type of Lumikarten. Every camera frame, result
// map, ROI mask and working copy is a named rectangle of single-precision
// pixels with a value range and a display range.
//
// Pixels live in one contiguous buffer with row access: rows[y][x] is the pixel
// in column x of row y, row 0 being the first row of a file. Whole buffers are
// exchanged by moving a PixelBuffer (allocateRows, freePixels, then install).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// A detached block of rowCount rows of rowLength floats.
class PixelBuffer {
public:
    PixelBuffer() = default;
    // Contents unspecified unless clear is set (then every pixel is 0.0f).
    // Non-positive sizes give an empty buffer.
    PixelBuffer(std::int32_t rowLength, std::int32_t rowCount, bool clear);

    float* operator[](std::int32_t y) noexcept { return pixels_.get() + std::size_t(y) * rowLength_; }
    const float* operator[](std::int32_t y) const noexcept {
        return pixels_.get() + std::size_t(y) * rowLength_;
    }
    float* data() noexcept { return pixels_.get(); }
    const float* data() const noexcept { return pixels_.get(); }
    std::size_t size() const noexcept { return std::size_t(rowLength_) * std::size_t(rowCount_); }
    std::int32_t rowLength() const noexcept { return rowLength_; }
    std::int32_t rowCount() const noexcept { return rowCount_; }
    explicit operator bool() const noexcept { return pixels_ != nullptr; }

private:
    // The pixels come from calloc/malloc: a cleared buffer of a large image is
    // then fresh zero pages from the system, not written here, so creating the
    // maps of a calculation costs nothing until the pixel loop (on all its
    // threads) writes them.
    struct FreeDeleter {
        void operator()(float* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<float[], FreeDeleter> pixels_;
    std::int32_t rowLength_ = 0;
    std::int32_t rowCount_ = 0;
};

// Why an image file or one of its frames could not be read (readSpeFrame,
// openImageFile in image_file.h).
enum class ImageFileError {
    None = 0,
    CannotOpen,        // missing file, no permission, a folder
    TruncatedHeader,   // shorter than the 4100-byte SPE header
    UnknownDataType,   // an SPE data type other than 0 ... 3 and 8
    BadDimensions,     // width or height 0
    FrameOutsideFile,  // negative frame index, or the frame runs past the end of the data
    ReadFailed,        // an I/O error while reading
    FooterMissing,     // SPE 3.0 whose footer offset lies inside the header or past the end
    FooterMalformed,   // SPE 3.0 whose footer is no XML, lacks its frame description or is too large
    FooterMismatch,    // footer and header disagree about size, frame count or pixel type
    SeveralRegions,    // SPE 3.0 frames of more than one region
    DataTruncated,     // the data end before frame count × frame stride
    NoFrames,          // the file says it holds no frame
    TiffUnreadable,    // a TIFF file libtiff refuses, or a page it cannot decode
    TiffColour,        // a TIFF page with more than one sample per pixel or a palette
    TiffSampleFormat,  // a TIFF sample format other than 8/16/32-bit integers and 32-bit floats
    TiffMixedSizes,    // TIFF pages of different sizes or pixel types
    TooLarge,          // a frame beyond what the file could hold or the reader allocates
};
using SpeError = ImageFileError;
// German text for a reason, for messages and the batch tool.
const char* imageFileErrorText(ImageFileError error);
inline const char* speErrorText(SpeError error) { return imageFileErrorText(error); }

class ImageMatrix {
public:
    static constexpr std::uint32_t kFalseColour = 1u;  // flags bit 0

    explicit ImageMatrix(std::string imageName = "Nicht initialisiert!");
    virtual ~ImageMatrix() = default;
    ImageMatrix(const ImageMatrix&) = delete;
    ImageMatrix& operator=(const ImageMatrix&) = delete;
    ImageMatrix(ImageMatrix&&) = default;
    ImageMatrix& operator=(ImageMatrix&&) = default;

    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelBuffer rows;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float displayMinimum = 0.0f;
    float displayMaximum = 0.0f;
    std::string name;  // UTF-8
    std::uint32_t flags = 0;

    // Sizes the image; called on images without pixels. flags stay. Returns 0.
    int create(std::int32_t newWidth, std::int32_t newHeight, const std::string& newName,
               float newMinimum, float newMaximum, bool clear);
    static PixelBuffer allocateRows(std::int32_t rowLength, std::int32_t rowCount, bool clear);
    // Releases the buffer; width and height stay until the caller installs a new one.
    void freePixels();
    // 1 without change when the sizes differ; else copies name, ranges and pixels (not flags).
    int copyFrom(const ImageMatrix& source);
    // 1 without change when the sizes differ; else copies the pixels only.
    int copyPixelsFrom(const ImageMatrix& source);
    // Factor that fits the image into a box without distortion.
    float fitScale(float boxWidth, float boxHeight) const;

    bool falseColour() const { return (flags & kFalseColour) != 0; }
    bool hasPixels() const { return static_cast<bool>(rows); }
    std::size_t pixelCount() const { return rows.size(); }

    // Reads one frame of an SPE file. 0 on success; 1 on any failure, with the
    // image unchanged and the reason in *error when given. Sets width, height,
    // name (the given one), the pixels and all four range values.
    int readSpeFrame(const std::string& path, std::int32_t frameIndex, const std::string& frameName,
                     SpeError* error = nullptr);
    // Writes the image as a one-frame 32-bit float SPE file; an existing file is
    // replaced only once the new one is complete. 0 on success, 1 on failure.
    int writeSpe(const std::string& path, float exposure) const;
};
