// The synthetic sample generator: deterministic per seed, honest noise, and
// multi-frame SPE files that the program's own reader reads back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <span>

#include "lumikarten/image/spe_file.h"
#include "tools/lumikarten_sim/multi_frame_spe.h"
#include "tools/lumikarten_sim/sim_random.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

sim::SampleSettings small(std::uint64_t seed) {
    sim::SampleSettings settings;
    settings.width = 20;
    settings.height = 12;
    settings.frames = 4;
    settings.seed = seed;
    return settings;
}

bool samePixels(const ImageMatrix& a, const ImageMatrix& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.rows.data(), b.rows.data(), a.pixelCount() * sizeof(float)) == 0;
}

}  // namespace

TEST(SyntheticSample, SameSeedSameSampleOtherSeedOtherSample) {
    const sim::SyntheticSample a = sim::generateSample(small(5));
    const sim::SyntheticSample b = sim::generateSample(small(5));
    const sim::SyntheticSample c = sim::generateSample(small(6));
    ASSERT_EQ(a.groups.size(), 6u);
    EXPECT_EQ(a.groups[0].name, "Natürliches OSL-Signal");
    EXPECT_EQ(a.groups[3].name, "AL (300 s)");
    EXPECT_EQ(a.groups[3].measurement.size(), 4u);
    EXPECT_TRUE(samePixels(a.trueDose, b.trueDose));
    for (std::size_t g = 0; g < a.groups.size(); ++g)
        for (std::size_t f = 0; f < 4; ++f) {
            EXPECT_TRUE(samePixels(a.groups[g].measurement[f], b.groups[g].measurement[f]));
            EXPECT_TRUE(samePixels(a.groups[g].normalisation[f], b.groups[g].normalisation[f]));
        }
    EXPECT_FALSE(samePixels(a.groups[1].measurement[0], c.groups[1].measurement[0]));
    // Whole camera counts within the 16-bit range.
    for (float value : std::span(a.groups[5].measurement[0].rows.data(), 240)) {
        EXPECT_EQ(value, std::nearbyint(value));
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 65535.0f);
    }
}

TEST(SyntheticSample, PoissonAndNormalDeviatesHaveTheirMoments) {
    sim::Random random(11);
    for (const double mean : {0.5, 3.0, 9.9, 10.0, 40.0, 2500.0}) {
        constexpr int kCount = 200000;
        double sum = 0, sum2 = 0;
        for (int i = 0; i < kCount; ++i) {
            const double k = double(random.poisson(mean));
            sum += k;
            sum2 += k * k;
        }
        const double m = sum / kCount;
        const double variance = sum2 / kCount - m * m;
        EXPECT_NEAR(m, mean, 5 * std::sqrt(mean / kCount)) << mean;
        EXPECT_NEAR(variance / mean, 1.0, 0.02) << mean;
    }
    double sum = 0, sum2 = 0;
    for (int i = 0; i < 200000; ++i) {
        const double z = random.normal();
        sum += z;
        sum2 += z * z;
    }
    EXPECT_NEAR(sum / 200000, 0.0, 0.01);
    EXPECT_NEAR(sum2 / 200000, 1.0, 0.01);
}

TEST(SyntheticSample, MultiFrameSpeFilesReadBackExactly) {
    const sim::SyntheticSample sample = sim::generateSample(small(2));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lk_sim_test_" + std::to_string(::getpid()) + ".spe");
    const auto& frames = sample.groups[2].measurement;
    ASSERT_TRUE(sim::writeMultiFrameSpe(path.string(), frames, 1.0f));
    const auto header = readSpeHeader(path.string());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->dataType, 3);
    EXPECT_EQ(header->frameCount, 4);
    EXPECT_EQ(header->framesInFile(), 4);
    EXPECT_EQ(header->exposure, 1.0f);
    EXPECT_EQ(header->fileSize, 4100u + 4u * 20u * 12u * 2u);
    ImageMatrix third;
    ASSERT_EQ(third.readSpeFrame(path.string(), 2, "Bild 3"), 0);
    EXPECT_TRUE(samePixels(third, frames[2]));
    std::filesystem::remove(path);
}
