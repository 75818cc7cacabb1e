#include "lumikarten/calc/calculation_settings.h"

#include <algorithm>
#include <limits>

std::int32_t smallestMeasurementCount(const Configuration& configuration) {
    if (configuration.doseGroupCount < 1) return 0;
    std::int32_t smallest = std::numeric_limits<std::int32_t>::max();
    for (std::int32_t g = 0; g < configuration.doseGroupCount; ++g) {
        const DoseGroup* group = configuration.group(g);
        smallest = std::min(smallest, group ? group->measurement.count : 0);
    }
    return smallest;
}

bool lateLightFrameListEnabled(std::int32_t smallestCount) noexcept {
    return smallestCount >= 2;
}

std::vector<std::int32_t> lateLightFrameNumbers(std::int32_t smallestCount) {
    std::vector<std::int32_t> numbers;
    for (std::int32_t number = 2; number < smallestCount; ++number) numbers.push_back(number);
    return numbers;
}

std::int32_t lateLightFramePosition(bool correctionTicked, std::int32_t selectedEntry,
                                    std::span<const std::int32_t> frameNumbers) noexcept {
    if (!correctionTicked || selectedEntry < 0 ||
        std::size_t(selectedEntry) >= frameNumbers.size())
        return -1;
    return frameNumbers[std::size_t(selectedEntry)] - 1;
}

bool isGrowthProtocol(std::int32_t protocol) noexcept {
    return protocol == 0 || protocol == 1;
}

std::vector<std::int32_t> plateauSelection(std::span<const int> selectedLines,
                                           std::int32_t evaluationCount) {
    std::vector<std::int32_t> lines;
    for (const int line : selectedLines)
        if (line >= 0 && line < evaluationCount) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (lines.size() > std::size_t(Configuration::kMaxGrowthEvaluations))
        lines.resize(std::size_t(Configuration::kMaxGrowthEvaluations));
    return lines;
}
