// exp(x) in single precision for the curve models, inlined into the fitter's
// loops over the points, for one value or four at once (Float4).
//
// The method is the usual table-driven one (as in many C libraries): with
// N = 32, k = round(x N / ln 2) and r = x N / ln 2 - k (|r| <= 1/2),
//   exp(x) = 2^(k/N) * 2^(r/N),
// where 2^(k/N) is a table entry with k/N's integer part added to its exponent
// and 2^(r/N) a cubic polynomial. Everything is computed in double precision
// and rounded once to single precision; the result is within 0.502 ulp of the
// exact value. The code uses additions and multiplications only (built with
// -ffp-contract=off), so every machine computes the same bits, unlike a
// library's exp, which may pick another code path on processors with fused
// multiply-add. Both forms do the same operations in the same order, so each
// lane of the four-value form equals the one-value form.
//
// The eight-value form (Float8) serves the fitter that runs eight fits at
// once, one per lane; each lane again equals the one-value form.
//
// Inputs: a result below the smallest subnormal float comes out 0, one above
// the largest float infinity, and a NaN stays NaN.
#pragma once

#include <bit>
#include <cstdint>

#include "lumikarten/fit/vector_types.h"

namespace exp_single_detail {

inline constexpr int kTableBits = 5;
inline constexpr int kN = 1 << kTableBits;

// Bits of 2^(i/N) minus i << (52 - kTableBits): adding k << (52 - kTableBits)
// for k = q N + i then gives 2^q 2^(i/N).
inline constexpr std::uint64_t kTable[kN] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

inline constexpr double kInvLn2N = 0x1.71547652b82fep+0 * kN;  // N / ln 2
// |x| beyond 195 gives infinity or 0 in single precision anyway; the clamp
// keeps k inside the range where the exponent addition is valid. A NaN fails
// both comparisons and passes through.
inline constexpr float kMaxX = 195.0f;
// Adding 1.5 * 2^52 rounds to an integer, which then sits in the low bits.
inline constexpr double kShift = 0x1.8p+52;
// 2^(r/N) ~ 1 + c2 r + c1 r^2 + c0 r^3 on |r| <= 1/2
inline constexpr double kC0 = 0x1.c6af84b912394p-5 / kN / kN / kN;
inline constexpr double kC1 = 0x1.ebfce50fac4f3p-3 / kN / kN;
inline constexpr double kC2 = 0x1.62e42ff0c52d6p-1 / kN;

inline std::uint64_t tableEntry(std::uint64_t ki) noexcept { return kTable[ki % kN]; }
inline UInt4x64 tableEntry(UInt4x64 ki) noexcept {
    const UInt4x64 i = ki % kN;
    return UInt4x64{kTable[i[0]], kTable[i[1]], kTable[i[2]], kTable[i[3]]};
}
inline UInt8x64 tableEntry(UInt8x64 ki) noexcept {
    const UInt8x64 i = ki % kN;
    return UInt8x64{kTable[i[0]], kTable[i[1]], kTable[i[2]], kTable[i[3]],
                    kTable[i[4]], kTable[i[5]], kTable[i[6]], kTable[i[7]]};
}

// exp(x) for x = z ln 2 / N, in double precision; D is double or Double4, U
// the unsigned integer of the same shape.
template <class D, class U>
inline D expScaled(D z) noexcept {
    D kd = z + kShift;
    const U ki = std::bit_cast<U>(kd);
    kd -= kShift;
    const D r = z - kd;
    const U t = tableEntry(ki) + (ki << (52 - kTableBits));
    const D s = std::bit_cast<D>(t);
    const D p = kC0 * r + kC1;
    const D r2 = r * r;
    D y = kC2 * r + 1.0;
    y = p * r2 + y;
    return y * s;
}

}  // namespace exp_single_detail

inline float expSingle(float x) noexcept {
    using namespace exp_single_detail;
    x = x > kMaxX ? kMaxX : x;
    x = x < -kMaxX ? -kMaxX : x;
    return float(expScaled<double, std::uint64_t>(kInvLn2N * double(x)));
}

inline Float4 expSingle(Float4 x) noexcept {
    using namespace exp_single_detail;
    const Float4 largest = {kMaxX, kMaxX, kMaxX, kMaxX};
    x = x > largest ? largest : x;
    x = x < -largest ? -largest : x;
    const Double4 z = kInvLn2N * __builtin_convertvector(x, Double4);
    return __builtin_convertvector((expScaled<Double4, UInt4x64>(z)), Float4);
}

inline Float8 expSingle(Float8 x) noexcept {
    using namespace exp_single_detail;
    const Float8 largest = Float8{} + kMaxX;
    x = x > largest ? largest : x;
    x = x < -largest ? -largest : x;
    const Double8 z = kInvLn2N * __builtin_convertvector(x, Double8);
    return __builtin_convertvector((expScaled<Double8, UInt8x64>(z)), Float8);
}
