// What the configuration file stores of a Configuration, reduced to what tells
// one state from another: the dose groups with their names and durations, and
// for every timeline image its serial number and acquisition values. The main
// window keeps the outline of the last save or load and compares it with the
// current one to ask before unsaved changes are lost.
//
// The pixels are not compared: images are never changed in place once
// assigned, and a new image has a new serial number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumikarten/config/configuration.h"

class ConfigurationOutline {
public:
    ConfigurationOutline() = default;
    explicit ConfigurationOutline(const Configuration& configuration);

    bool operator==(const ConfigurationOutline&) const = default;

private:
    struct Image {
        std::uint64_t serial = 0;
        float readoutNoise = 0, exposure = 0, timeOffset = 0, labelOffsetX = 0, labelOffsetY = 0;
        std::uint32_t reserved = 0;
        bool operator==(const Image&) const = default;
    };
    struct Group {
        std::string name;
        float irradiationDuration = 0;
        std::vector<Image> measurement;
        std::vector<Image> normalisation;
        bool operator==(const Group&) const = default;
    };
    std::vector<Group> groups_;
};
