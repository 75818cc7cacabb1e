#include "tools/lumikarten_sim/sample_files.h"

#include <cstdio>

#include "common/atomic_file.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/roi/roi_file.h"
#include "lumikarten/roi/roi_mask.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/tool_support/json_output.h"

namespace sim {

namespace {

std::string seriesFile(std::size_t group, const char* series, CameraFormat format) {
    char name[64];
    std::snprintf(name, sizeof name, "group%02zu_%s%s", group, series,
                  cameraFileExtension(format));
    return name;
}

Json settingsJson(const SampleSettings& s) {
    Json json;
    json["width"] = s.width;
    json["height"] = s.height;
    json["frames"] = s.frames;
    json["frameExposure"] = numberJson(s.frameExposure);
    json["seed"] = s.seed;
    json["regenerativeDoses"] = Json::array();
    for (double dose : s.regenerativeDoses) json["regenerativeDoses"].push_back(numberJson(dose));
    json["characteristicDose"] = numberJson(s.characteristicDose);
    json["brightness"] = numberJson(s.brightness);
    json["fastRate"] = numberJson(s.fastRate);
    json["slowRate"] = numberJson(s.slowRate);
    json["fastFraction"] = numberJson(s.fastFraction);
    json["testDose"] = numberJson(s.testDose);
    json["sensitivityTrend"] = numberJson(s.sensitivityTrend);
    json["grainCycleScatter"] = numberJson(s.grainCycleScatter);
    json["readoutOffset"] = numberJson(s.readoutOffset);
    json["readoutNoise"] = numberJson(s.readoutNoise);
    return json;
}

}  // namespace

bool writeSampleFiles(SyntheticSample& sample, const std::filesystem::path& folder,
                      std::string* error, CameraFormat format) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    Json json;
    json["generator"] = "lumikarten-sim";
    json["settings"] = settingsJson(sample.settings);
    json["grains"] = sample.grainCount;
    json["configuration"] = kConfigurationFile;
    json["trueEquivalentDose"] = kTrueDoseFile;
    json["trueSensitivity"] = kTrueSensitivityFile;
    json["trueGrains"] = kTrueGrainsFile;
    json["grainRoi"] = kGrainRoiFile;
    json["doseGroups"] = Json::array();
    for (std::size_t k = 0; k < sample.groups.size(); ++k) {
        const SampleGroup& group = sample.groups[k];
        const std::string measurement = seriesFile(k, "measurement", format);
        const std::string normalisation = seriesFile(k, "normalisation", format);
        const float exposure = static_cast<float>(sample.exposure());
        if (!writeCameraSeries((folder / measurement).string(), group.measurement, exposure,
                               format) ||
            !writeCameraSeries((folder / normalisation).string(), group.normalisation, exposure,
                               format))
            return fail("Die Bilddateien der Dosisgruppe " + group.name +
                        " können nicht geschrieben werden.");
        json["doseGroups"].push_back(
            {{"name", group.name},
             {"irradiationDuration", numberJson(group.irradiationDuration)},
             {"measurement", measurement},
             {"normalisation", normalisation}});
    }

    if (sample.trueDose.writeSpe((folder / kTrueDoseFile).string(), 0.0f) != 0 ||
        sample.trueSensitivity.writeSpe((folder / kTrueSensitivityFile).string(), 0.0f) != 0 ||
        sample.trueGrains.writeSpe((folder / kTrueGrainsFile).string(), 0.0f) != 0)
        return fail("Die wahren Karten können nicht geschrieben werden.");

    RoiMask grains;
    const ImageMatrix& sensitivity = sample.trueSensitivity;
    createRoiMask(grains, sensitivity.width, sensitivity.height, "Regions Of Interest");
    for (std::int32_t y = 0; y < sensitivity.height; ++y)
        for (std::int32_t x = 0; x < sensitivity.width; ++x)
            grains.rows[y][x] = float(roiBit(sensitivity.rows[y][x] >= kGrainSensitivity ? 1 : 2));
    if (saveRoiFile(grains, (folder / kGrainRoiFile).string()) != RoiFileError::None)
        return fail("Die ROI-Maske kann nicht geschrieben werden.");

    const Configuration configuration = takeConfiguration(sample);
    if (saveConfiguration(configuration, (folder / kConfigurationFile).string()) !=
        ConfigFileError::None)
        return fail("Die Konfiguration kann nicht geschrieben werden.");

    AtomicFile file;
    if (!file.open((folder / "sample.json").string()) || !file.write(jsonText(json)) ||
        !file.commit())
        return fail("sample.json kann nicht geschrieben werden.");
    return true;
}

}  // namespace sim
