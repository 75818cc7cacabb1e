#include "tools/lumikarten_sim/synthetic_sample.h"

#include <algorithm>
#include <cmath>

#include "tools/lumikarten_sim/sim_random.h"

namespace sim {

namespace {

struct Grain {
    double centreX, centreY, radius;
    double sensitivity;
    double dose;
    std::vector<double> cycleFactor;  // per dose group
};

// Counts as an unsigned 16-bit camera stores them.
float cameraValue(double value) {
    return static_cast<float>(std::clamp(std::nearbyint(value), 0.0, 65535.0));
}

// As the dose-group editor names its groups: the whole seconds.
std::string groupName(double duration) {
    return "AL (" + std::to_string(static_cast<long long>(duration)) + " s)";
}

}  // namespace

double frameShare(const SampleSettings& s, std::int32_t frame) {
    const double t0 = frame * s.frameExposure;
    const double t1 = t0 + s.frameExposure;
    auto component = [&](double rate) { return std::exp(-rate * t0) - std::exp(-rate * t1); };
    return s.fastFraction * component(s.fastRate) + (1.0 - s.fastFraction) * component(s.slowRate);
}

std::string checkSettings(const SampleSettings& s) {
    if (s.width < 1 || s.height < 1 || s.width > 4096 || s.height > 4096)
        return "Die Bildgröße muss zwischen 1 und 4096 Bildpunkten liegen.";
    if (s.frames < 1 || s.frames > 110)
        return "Die Zahl der Bilder je Zeitschiene muss zwischen 1 und 110 liegen.";
    if (s.regenerativeDoses.empty() || s.regenerativeDoses.size() > 18)
        return "Es werden 1 bis 18 regenerative Dosen gebraucht.";
    for (double dose : s.regenerativeDoses)
        if (!(dose > 0.0) || !std::isfinite(dose)) return "Jede regenerative Dosis muss größer als 0 sein.";
    if (!(s.frameExposure > 0.0)) return "Die Belichtungszeit muss größer als 0 sein.";
    return {};
}

SyntheticSample generateSample(const SampleSettings& settings) {
    SyntheticSample sample;
    sample.settings = settings;
    const SampleSettings& s = settings;
    const std::int32_t w = s.width;
    const std::int32_t h = s.height;
    const std::size_t groupCount = s.regenerativeDoses.size() + 1;
    Random random(s.seed);

    // Cycle trend: cycle k has sensitivity 1 + k·trend (the natural cycle 1).
    std::vector<double> cycleTrend(groupCount);
    for (std::size_t k = 0; k < groupCount; ++k) cycleTrend[k] = 1.0 + double(k) * s.sensitivityTrend;

    // Surface: the matrix, then grains until they cover the wanted share.
    sample.trueDose.create(w, h, "Wahre Äquivalenz-Dosen", 0.0f, 1.0f, true);
    sample.trueSensitivity.create(w, h, "Wahre Empfindlichkeit", 0.0f, 1.0f, true);
    std::vector<std::int32_t> owner(std::size_t(w) * h, -1);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            sample.trueSensitivity.rows[y][x] =
                static_cast<float>(s.matrixSensitivity * std::exp(0.2 * random.normal()));
            sample.trueDose.rows[y][x] = static_cast<float>(s.matrixDose);
        }
    }
    std::vector<Grain> grains;
    const double wantedArea = s.grainCover * double(w) * double(h);
    double coveredArea = 0.0;
    while (coveredArea < wantedArea) {
        Grain grain;
        grain.radius = s.grainRadiusMin + (s.grainRadiusMax - s.grainRadiusMin) * random.uniform();
        grain.centreX = -grain.radius + (w + 2.0 * grain.radius) * random.uniform();
        grain.centreY = -grain.radius + (h + 2.0 * grain.radius) * random.uniform();
        grain.sensitivity = std::exp(s.grainSensitivitySpread * random.normal());
        grain.dose = std::clamp(s.grainDoseMedian * std::exp(s.grainDoseSpread * random.normal()),
                                s.grainDoseMin, s.grainDoseMax);
        grain.cycleFactor.resize(groupCount);
        for (auto& factor : grain.cycleFactor) factor = std::exp(s.grainCycleScatter * random.normal());
        coveredArea += 3.141592653589793 * grain.radius * grain.radius;
        grains.push_back(std::move(grain));
    }
    for (std::size_t g = 0; g < grains.size(); ++g) {
        const Grain& grain = grains[g];
        const std::int32_t x0 = std::max(0, static_cast<std::int32_t>(std::floor(grain.centreX - grain.radius)));
        const std::int32_t x1 = std::min(w - 1, static_cast<std::int32_t>(std::ceil(grain.centreX + grain.radius)));
        const std::int32_t y0 = std::max(0, static_cast<std::int32_t>(std::floor(grain.centreY - grain.radius)));
        const std::int32_t y1 = std::min(h - 1, static_cast<std::int32_t>(std::ceil(grain.centreY + grain.radius)));
        for (std::int32_t y = y0; y <= y1; ++y) {
            for (std::int32_t x = x0; x <= x1; ++x) {
                const double dx = (x + 0.5 - grain.centreX) / grain.radius;
                const double dy = (y + 0.5 - grain.centreY) / grain.radius;
                const double rho2 = dx * dx + dy * dy;
                if (rho2 > 1.0) continue;
                owner[std::size_t(y) * w + x] = static_cast<std::int32_t>(g);
                sample.trueSensitivity.rows[y][x] =
                    static_cast<float>(grain.sensitivity * (0.8 + 0.2 * (1.0 - rho2)));
                sample.trueDose.rows[y][x] = static_cast<float>(grain.dose);
            }
        }
    }
    sample.grainCount = static_cast<std::int32_t>(grains.size());
    sample.trueGrains.create(w, h, "Wahre Körner", 0.0f, 1.0f, true);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            sample.trueGrains.rows[y][x] = static_cast<float>(owner[std::size_t(y) * w + x] + 1);
    auto setRange = [](ImageMatrix& image) {
        float low = image.rows[0][0], high = low;
        for (std::size_t i = 0; i < image.pixelCount(); ++i) {
            low = std::min(low, image.rows.data()[i]);
            high = std::max(high, image.rows.data()[i]);
        }
        image.minimum = image.displayMinimum = low;
        image.maximum = image.displayMaximum = high;
    };
    setRange(sample.trueDose);
    setRange(sample.trueSensitivity);
    setRange(sample.trueGrains);

    std::vector<double> share(std::size_t(s.frames));
    for (std::int32_t j = 0; j < s.frames; ++j) share[j] = frameShare(s, j);

    // The light of one whole decay per pixel, then the frames with camera noise.
    std::vector<double> light(std::size_t(w) * h);
    auto record = [&](std::vector<ImageMatrix>& series, const std::string& baseName) {
        for (std::int32_t j = 0; j < s.frames; ++j) {
            ImageMatrix frame;
            frame.create(w, h, baseName + " Bild " + std::to_string(j + 1), 0.0f, 1.0f, false);
            float low = 0.0f, high = 0.0f;
            for (std::int32_t y = 0; y < h; ++y) {
                float* row = frame.rows[y];
                for (std::int32_t x = 0; x < w; ++x) {
                    const double mean = light[std::size_t(y) * w + x] * share[j];
                    const double value = s.readoutOffset + double(random.poisson(mean)) +
                                         s.readoutNoise * random.normal();
                    row[x] = cameraValue(value);
                    if (y == 0 && x == 0) low = high = row[x];
                    low = std::min(low, row[x]);
                    high = std::max(high, row[x]);
                }
            }
            frame.minimum = frame.displayMinimum = low;
            frame.maximum = frame.displayMaximum = high;
            series.push_back(std::move(frame));
        }
    };
    auto response = [&](double dose) { return 1.0 - std::exp(-dose / s.characteristicDose); };

    for (std::size_t k = 0; k < groupCount; ++k) {
        SampleGroup group;
        group.irradiationDuration = k == 0 ? 0.0 : s.regenerativeDoses[k - 1];
        group.name = k == 0 ? "Natürliches OSL-Signal" : groupName(group.irradiationDuration);
        auto cycleFactor = [&](std::int32_t y, std::int32_t x) {
            const std::int32_t g = owner[std::size_t(y) * w + x];
            return cycleTrend[k] * (g < 0 ? 1.0 : grains[std::size_t(g)].cycleFactor[k]);
        };
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const double dose = k == 0 ? double(sample.trueDose.rows[y][x]) : group.irradiationDuration;
                light[std::size_t(y) * w + x] = s.brightness * sample.trueSensitivity.rows[y][x] *
                                                cycleFactor(y, x) * response(dose);
            }
        record(group.measurement, group.name + " Messung");
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                light[std::size_t(y) * w + x] = s.brightness * sample.trueSensitivity.rows[y][x] *
                                                cycleFactor(y, x) * response(s.testDose);
        record(group.normalisation, group.name + " Normierung");
        sample.groups.push_back(std::move(group));
    }
    return sample;
}

}  // namespace sim
