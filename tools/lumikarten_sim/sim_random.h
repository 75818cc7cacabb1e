// Random numbers for the synthetic sample: our own generator and samplers, so
// a seed gives the same sample with every standard library (the std
// distributions differ between library versions). Only libm's exp/log/
// lgamma/cos enter, which agree to the last bit on the platforms we build on.
#pragma once

#include <cstdint>

namespace sim {

// xoshiro256** 1.0 (Blackman & Vigna), seeded through splitmix64.
class Random {
public:
    explicit Random(std::uint64_t seed) noexcept;

    std::uint64_t next() noexcept;
    // Uniform in [0, 1) with 53 random bits.
    double uniform() noexcept;
    // Uniform in (0, 1]: safe for log().
    double uniformPositive() noexcept { return 1.0 - uniform(); }
    // Standard normal deviate (Box–Muller, one value per call).
    double normal() noexcept;
    // Poisson deviate of the given mean (≥ 0): multiplication method below a
    // mean of 10, the transformed rejection method PTRS (Hörmann 1993) above.
    std::int64_t poisson(double mean) noexcept;

private:
    std::uint64_t state_[4];
};

}  // namespace sim
