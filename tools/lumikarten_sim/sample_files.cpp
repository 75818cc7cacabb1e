#include "tools/lumikarten_sim/sample_files.h"

#include <cstdio>

#include "common/atomic_file.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/roi/roi_file.h"
#include "lumikarten/roi/roi_mask.h"
#include "tools/lumikarten_sim/multi_frame_spe.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/tool_support/json_writer.h"

namespace sim {

namespace {

std::string seriesFile(std::size_t group, const char* series) {
    char name[64];
    std::snprintf(name, sizeof name, "group%02zu_%s.spe", group, series);
    return name;
}

void writeSettings(JsonWriter& json, const SampleSettings& s) {
    json.key("width").value(s.width).key("height").value(s.height);
    json.key("frames").value(s.frames).key("frameExposure").value(s.frameExposure);
    json.key("seed").value(std::int64_t(s.seed));
    json.key("regenerativeDoses").beginArray();
    for (double dose : s.regenerativeDoses) json.value(dose);
    json.endArray();
    json.key("characteristicDose").value(s.characteristicDose);
    json.key("brightness").value(s.brightness);
    json.key("fastRate").value(s.fastRate).key("slowRate").value(s.slowRate);
    json.key("fastFraction").value(s.fastFraction);
    json.key("testDose").value(s.testDose);
    json.key("sensitivityTrend").value(s.sensitivityTrend);
    json.key("grainCycleScatter").value(s.grainCycleScatter);
    json.key("readoutOffset").value(s.readoutOffset);
    json.key("readoutNoise").value(s.readoutNoise);
}

}  // namespace

bool writeSampleFiles(SyntheticSample& sample, const std::filesystem::path& folder,
                      std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    JsonWriter json;
    json.beginObject();
    json.key("generator").value("lumikarten-sim");
    json.key("settings").beginObject();
    writeSettings(json, sample.settings);
    json.endObject();
    json.key("grains").value(sample.grainCount);
    json.key("configuration").value(kConfigurationFile);
    json.key("trueEquivalentDose").value(kTrueDoseFile);
    json.key("trueSensitivity").value(kTrueSensitivityFile);
    json.key("grainRoi").value(kGrainRoiFile);
    json.key("doseGroups").beginArray();
    for (std::size_t k = 0; k < sample.groups.size(); ++k) {
        const SampleGroup& group = sample.groups[k];
        const std::string measurement = seriesFile(k, "measurement");
        const std::string normalisation = seriesFile(k, "normalisation");
        const float exposure = static_cast<float>(sample.exposure());
        if (!writeMultiFrameSpe((folder / measurement).string(), group.measurement, exposure) ||
            !writeMultiFrameSpe((folder / normalisation).string(), group.normalisation, exposure))
            return fail("Die Bilddateien der Dosisgruppe " + group.name +
                        " k\xC3\xB6nnen nicht geschrieben werden.");
        json.beginObject();
        json.key("name").value(group.name);
        json.key("irradiationDuration").value(group.irradiationDuration);
        json.key("measurement").value(measurement);
        json.key("normalisation").value(normalisation);
        json.endObject();
    }
    json.endArray();
    json.endObject();

    if (sample.trueDose.writeSpe((folder / kTrueDoseFile).string(), 0.0f) != 0 ||
        sample.trueSensitivity.writeSpe((folder / kTrueSensitivityFile).string(), 0.0f) != 0)
        return fail("Die wahren Karten k\xC3\xB6nnen nicht geschrieben werden.");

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
    if (!file.open((folder / "sample.json").string()) || !file.write(json.text()) || !file.commit())
        return fail("sample.json kann nicht geschrieben werden.");
    return true;
}

}  // namespace sim
