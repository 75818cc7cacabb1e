// The configuration data file (extension "lkd"): a Configuration with every
// assigned image, so that a measurement set-up can be rebuilt without the SPE
// files the images came from.
//
// Layout (little-endian, 32-bit IEEE floats): a 26-byte header
// "Lumikarten! Datafile v1.2" plus a zero byte (byte 22 is the major and byte
// 24 the minor version digit), then tagged blocks, then the end tag
// 0xABCDEFFF. The writer produces, in this order: the dose-group blocks, the
// measurement and then the normalisation image-data blocks, the measurement
// and then the normalisation image blocks. The reader also takes the
// shine-down result blocks of older files and skips unknown tags four bytes at
// a time. Image records carry a flags field in versions 1.1 and 1.2 only.
// Names are UTF-8 inside the program and Windows-1252 in the file; characters
// Windows-1252 cannot hold are written as "?".
//
// Saving goes through AtomicFile: an existing file is replaced only once the
// new one is completely written and flushed. Loading parses the whole file
// into a new configuration and installs it only when the file was read
// completely and consistently; otherwise the caller's configuration is left
// exactly as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lumikarten/config/configuration.h"

enum class ConfigFileError {
    None = 0,
    // loading
    CannotOpen,         // missing, unreadable or not a regular file
    Truncated,          // the file ends inside a block or before the end tag
    ReadFailed,         // an I/O error while reading
    BadIndex,           // a group or slot index outside the capacities or out of order
    ImageWithoutData,   // an image block before its image-data block, or twice
    ImageMissing,       // an image-data block whose image block never came
    BadSize,            // a name length or image size the rest of the file cannot hold
    BadShineDownBlock,  // a parameter-map count above 6, or a map beyond the count
    NoDoseGroup,        // a file without the natural-signal group
    // saving
    CannotCreate,             // the temporary file beside the target cannot be created
    WriteFailed,              // writing, flushing or renaming failed
    IncompleteConfiguration,  // a timeline image without pixels cannot be stored
};

// The German message for the main window: "Probleme beim Öffnen der Datei" for
// every loading failure, "Probleme während des Speicherns" for every saving
// failure, empty for None.
const char* configFileErrorText(ConfigFileError error);

inline constexpr std::uint32_t kTagDoseGroup = 0xABCDEF00u;
inline constexpr std::uint32_t kTagMeasurementData = 0xABCDEF10u;
inline constexpr std::uint32_t kTagNormalisationData = 0xABCDEF18u;
inline constexpr std::uint32_t kTagMeasurementImage = 0xABCDEF20u;
inline constexpr std::uint32_t kTagNormalisationImage = 0xABCDEF28u;
inline constexpr std::uint32_t kTagShineDownCount = 0xABCDEF60u;
inline constexpr std::uint32_t kTagShineDownCorrelation = 0xABCDEF63u;
inline constexpr std::uint32_t kTagShineDownChiSquare = 0xABCDEF64u;
inline constexpr std::uint32_t kTagShineDownCycles = 0xABCDEF65u;
inline constexpr std::uint32_t kTagShineDownParameter0 = 0xABCDEF6Au;  // … 0xABCDEF6F
inline constexpr std::uint32_t kTagEnd = 0xABCDEFFFu;

// Writes the dose groups and their timelines (no results) to path.
ConfigFileError saveConfiguration(const Configuration& configuration, const std::string& path);
// The same bytes in memory.
std::vector<unsigned char> encodeConfiguration(const Configuration& configuration);

// Replaces the dose groups and shine-down results of configuration by the
// file's; growth evaluations and the plateau result stay. On any failure the
// configuration is untouched. Tiles are not built here (drawing layer:
// buildTiles).
ConfigFileError loadConfiguration(const std::string& path, Configuration& configuration);
// The same from bytes in memory.
ConfigFileError decodeConfiguration(std::span<const unsigned char> bytes,
                                    Configuration& configuration);
