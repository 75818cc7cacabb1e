// One function per file reader. Each feeds one input to its reader and aborts
// when the reader breaks a promise: a refused file must leave the target object
// exactly as it was, and an accepted one must not claim more data than the
// file holds. libFuzzer drives them (fuzz/*_fuzzer.cpp); the replay test runs
// the committed corpus through them in every normal build.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzSpeReader(const std::uint8_t* data, std::size_t size);
// An SPE 3.0 file whose XML footer is the input after its first two bytes;
// those choose the frame count (1 … 4) and the metadata bytes after each
// frame (0 … 31) of the data between header and footer (frames of 2 × 2
// unsigned 16-bit pixels). Read through the image-file interface.
int fuzzSpe3Footer(const std::uint8_t* data, std::size_t size);
// The input as a camera image file of any kind (a TIFF stack when it starts
// like one), opened and read frame by frame through the image-file interface.
int fuzzImageFile(const std::uint8_t* data, std::size_t size);
// The ROI file is read into a mask of the size the file's first two bytes
// choose (1 ... 16 in each direction), so matching and other sizes both occur.
int fuzzRoiReader(const std::uint8_t* data, std::size_t size);
// Decodes a configuration file into a configuration that already holds a
// dose group with an image and a growth evaluation.
int fuzzConfigReader(const std::uint8_t* data, std::size_t size);
