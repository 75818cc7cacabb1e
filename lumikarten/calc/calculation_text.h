// Small helpers for the German refusal messages of the calculations.
#pragma once

#include <cstdint>
#include <string>

#include "lumikarten/config/configuration.h"

namespace calc_text {

// „<name>“ (Nr. <index>) of a dose group, for messages.
inline std::string group(const DoseGroup& group, std::int32_t index) {
    return "\xE2\x80\x9E" + group.name + "\xE2\x80\x9C (Nr. " + std::to_string(index) + ")";
}
// "der Messdaten" / "der Normierungsdaten"
inline const char* series(bool normalisation) {
    return normalisation ? "der Normierungsdaten" : "der Messdaten";
}
inline std::string size(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + " \xC3\x97 " + std::to_string(height);
}

}  // namespace calc_text
