// The image assignment: all frames of one camera file (SPE or TIFF stack,
// image_file.h) become TimelineImages at
// the end of one dose group's measurement or normalisation timeline, with the
// exposure and readout noise the user gave and time offsets that continue
// the exposures already in that timeline.
//
// An assignment happens completely or not at all: the typed values, the
// chosen group and the room in the timeline are checked first, then every
// frame is read, and only when all were read are they appended. The tiles of
// the new images are built by the window layer afterwards (assignedSlots
// tells which).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Configuration;
struct Timeline;

// What the assignment takes from the camera file.
struct SpeFileSummary {
    std::string path;
    std::int32_t frameCount = 0;  // SPE header offset 1446 (or footer), TIFF pages; checked
    // Seconds (SPE header offset 10, else an SPE 3.0 footer); none for a TIFF
    // stack: the user then has to type it.
    std::optional<float> exposure;
};

// The file's facts, or empty when the reader refuses it, when it claims no
// frame, or when it claims more frames than it holds. *reason then gets the
// German reason, except for a file that cannot be opened at all (empty).
std::optional<SpeFileSummary> summariseImageFile(const std::string& path,
                                                 std::string* reason = nullptr);
inline std::optional<SpeFileSummary> summariseSpeFile(const std::string& path) {
    return summariseImageFile(path);
}

enum class AssignmentTarget { Measurement, Normalisation };

enum class AssignmentError {
    None = 0,
    ReadoutNoiseMissing,  // the readout-noise text is empty
    ReadoutNoiseInvalid,  // it holds no number (0 counts only as "0" … "0000"), or one
                          // beyond single precision ("1e40")
    ExposureInvalid,      // the exposure, or a time offset built from it, is beyond
                          // single precision
    NoGroupSelected,
    TimelineFull,  // the frames do not fit into the timeline's 110 slots
    FileProblem,   // a frame could not be read
    ExposureMissing,  // a file without exposure time and an empty exposure text
};
// The message text of a refusal (empty for None); all are shown with the
// caption kAssignmentCaption.
const char* assignmentErrorText(AssignmentError error);
inline constexpr const char* kAssignmentCaption = "Lumikarten!";
inline constexpr const char* kFileProblemText = "Probleme beim Öffnen der Datei";

// The readout noise as typed: None, ReadoutNoiseMissing or ReadoutNoiseInvalid.
// A decimal comma counts as a point.
AssignmentError checkReadoutNoiseText(std::string_view text);

// The sum of the exposures of the timeline's images, in slot order and in
// single precision like the offsets built from it.
float exposureSum(const Timeline& timeline);

// "<group>, Messdaten Zeitschiene <frame + 1>" or
// "<group>, Normierungsdaten Zeitschiene <frame + 1>".
std::string timelineImageName(const std::string& groupName, AssignmentTarget target,
                              std::int32_t frame);

struct AssignmentRequest {
    std::string exposureText;      // read with parseTypedNumber; only checked to stay finite
    std::string readoutNoiseText;  // see checkReadoutNoiseText
    std::int32_t group = -1;       // index into doseGroups, −1 when none is chosen
    AssignmentTarget target = AssignmentTarget::Measurement;
};

struct AssignmentOutcome {
    AssignmentError error = AssignmentError::None;
    std::int32_t firstSlot = 0;   // slot of frame 0 in the target timeline
    std::int32_t imageCount = 0;  // frames appended (0 after a refusal)
};

// The request as the dialog "Bild zuordnen" opens on the file: no group
// chosen, the file's exposure time (5 significant digits; empty for a file
// without one), no readout noise.
AssignmentRequest openingRequest(const SpeFileSummary& file);

// The time offset shown for a target timeline: the exposure sum of the
// group's timeline (5 significant digits), "0" while no group is chosen.
std::string timeOffsetText(const Configuration& configuration, std::int32_t group,
                           AssignmentTarget target);

// Appends every frame f of the file to the target timeline t of the group:
// slot c + f (c = t.count), exposure and readout noise as typed,
// timeOffset = exposureSum(t) + f × exposure, label offsets and reserved 0.
// Checks in the order: exposure (only for a file without exposure time: the
// text must not be empty), readout noise, exposure beyond single precision,
// group, room (and time offsets that stay finite); then reads. After any
// refusal the configuration is unchanged.
AssignmentOutcome assignFrames(Configuration& configuration, const SpeFileSummary& file,
                               const AssignmentRequest& request);

// The timeline a request's images go to, or null when the group does not exist.
Timeline* targetTimeline(Configuration& configuration, std::int32_t group, AssignmentTarget target);
