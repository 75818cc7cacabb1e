#include "lumikarten/config/image_assignment.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "common/number_text.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/image/image_file.h"

std::optional<SpeFileSummary> summariseImageFile(const std::string& path, std::string* reason) {
    const ImageFileOpening opening = openImageFile(path);
    if (!opening.file) {
        if (reason != nullptr)
            *reason = opening.error == ImageFileError::CannotOpen ? "" : opening.message;
        return std::nullopt;
    }
    const ImageFileFacts& facts = opening.file->facts();
    // A header that claims frames the file does not hold would fail halfway
    // through an assignment; such a file is refused when it is opened.
    if (facts.frameCount < 1 || facts.frameCount > facts.framesInFile) {
        if (reason != nullptr)
            *reason = facts.frameCount < 1 ? imageFileErrorText(ImageFileError::NoFrames)
                                           : imageFileErrorText(ImageFileError::DataTruncated);
        return std::nullopt;
    }
    return SpeFileSummary{path, facts.frameCount, facts.exposure};
}

const char* assignmentErrorText(AssignmentError error) {
    switch (error) {
        case AssignmentError::None:
            return "";
        case AssignmentError::ReadoutNoiseMissing:
            return "Ein Wert für das Ausleserauschen muss angegeben werden.";
        case AssignmentError::ReadoutNoiseInvalid:
            return "Fehler bei Eingabe des Ausleserauschens.";
        case AssignmentError::ExposureInvalid:
            return "Fehler bei Eingabe der Belichtungszeit.";
        case AssignmentError::NoGroupSelected:
            return "Eine Dosisgruppe muss ausgewählt sein.";
        case AssignmentError::TimelineFull:
            return configErrorText(ConfigError::TooManyImages);
        case AssignmentError::FileProblem:
            return kFileProblemText;
        case AssignmentError::ExposureMissing:
            return "Ein Wert für die Belichtung muss angegeben werden.";
    }
    return "";
}

AssignmentError checkReadoutNoiseText(std::string_view text) {
    if (text.empty()) return AssignmentError::ReadoutNoiseMissing;
    const double value = parseTypedNumber(text);
    // Kept in single precision: a value beyond it would reach every
    // calculation as infinity.
    if (!std::isfinite(static_cast<float>(value))) return AssignmentError::ReadoutNoiseInvalid;
    if (value != 0.0) return AssignmentError::None;
    // A typed zero is accepted only as a plain run of up to four zeros.
    static constexpr std::array<std::string_view, 4> kZeros{"0", "00", "000", "0000"};
    for (const std::string_view zero : kZeros)
        if (text == zero) return AssignmentError::None;
    return AssignmentError::ReadoutNoiseInvalid;
}

float exposureSum(const Timeline& timeline) {
    float sum = 0.0f;
    for (std::int32_t slot = 0; slot < timeline.count; ++slot) sum += timeline.at(slot)->exposure;
    return sum;
}

std::string timelineImageName(const std::string& groupName, AssignmentTarget target,
                              std::int32_t frame) {
    const char* kind = target == AssignmentTarget::Normalisation ? ", Normierungsdaten Zeitschiene "
                                                                 : ", Messdaten Zeitschiene ";
    return groupName + kind + std::to_string(frame + 1);
}

AssignmentRequest openingRequest(const SpeFileSummary& file) {
    AssignmentRequest request;
    if (file.exposure) request.exposureText = formatSignificant(*file.exposure, 5);
    return request;
}

std::string timeOffsetText(const Configuration& configuration, std::int32_t group,
                           AssignmentTarget target) {
    const DoseGroup* doseGroup = configuration.group(group);
    if (doseGroup == nullptr) return "0";
    return formatSignificant(exposureSum(target == AssignmentTarget::Normalisation
                                             ? doseGroup->normalisation
                                             : doseGroup->measurement),
                             5);
}

Timeline* targetTimeline(Configuration& configuration, std::int32_t group,
                         AssignmentTarget target) {
    DoseGroup* doseGroup = configuration.group(group);
    if (doseGroup == nullptr) return nullptr;
    return target == AssignmentTarget::Normalisation ? &doseGroup->normalisation
                                                     : &doseGroup->measurement;
}

AssignmentOutcome assignFrames(Configuration& configuration, const SpeFileSummary& file,
                               const AssignmentRequest& request) {
    const auto exposure = static_cast<float>(parseTypedNumber(request.exposureText));
    if (!file.exposure && request.exposureText.empty()) return {AssignmentError::ExposureMissing};
    if (const AssignmentError error = checkReadoutNoiseText(request.readoutNoiseText);
        error != AssignmentError::None)
        return {error};
    const auto noise = static_cast<float>(parseTypedNumber(request.readoutNoiseText));
    if (!std::isfinite(exposure)) return {AssignmentError::ExposureInvalid};
    Timeline* timeline = targetTimeline(configuration, request.group, request.target);
    if (timeline == nullptr) return {AssignmentError::NoGroupSelected};
    if (file.frameCount < 1) return {AssignmentError::FileProblem};
    if (timeline->checkRoom(file.frameCount) != ConfigError::None)
        return {AssignmentError::TimelineFull};

    ImageFileOpening opening = openImageFile(file.path);
    if (!opening.file || opening.file->facts().framesInFile < file.frameCount)
        return {AssignmentError::FileProblem};
    const std::string& groupName = configuration.group(request.group)->name;
    const float startOffset = exposureSum(*timeline);
    // The last frame's offset, as computed below, must stay finite too.
    if (!std::isfinite(startOffset + static_cast<float>(file.frameCount - 1) * exposure))
        return {AssignmentError::ExposureInvalid};
    std::vector<std::unique_ptr<TimelineImage>> images;
    images.reserve(std::size_t(file.frameCount));
    for (std::int32_t f = 0; f < file.frameCount; ++f) {
        auto image = std::make_unique<TimelineImage>();
        const std::string name = timelineImageName(groupName, request.target, f);
        image->image = std::make_unique<ImageMatrix>(name);
        if (opening.file->readFrame(f, *image->image, name) != ImageFileError::None)
            return {AssignmentError::FileProblem};
        image->exposure = exposure;
        image->readoutNoise = noise;
        // Single precision, as the offsets have always been kept.
        image->timeOffset = startOffset + static_cast<float>(f) * exposure;
        image->labelOffsetX = 0.0f;
        image->labelOffsetY = 0.0f;
        image->reserved = 0;
        images.push_back(std::move(image));
    }

    const std::int32_t firstSlot = timeline->count;
    for (auto& image : images) timeline->append(std::move(image));  // room checked above
    return {AssignmentError::None, firstSlot, file.frameCount};
}
