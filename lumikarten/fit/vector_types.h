// Small vector types of the fitter's inner loops (GCC/Clang vector
// extensions). Each operation acts lane by lane with the same IEEE arithmetic
// as on single values, so a lane computes exactly what scalar code computes;
// the compiler maps them onto whatever vector instructions the target has.
#pragma once

#include <cstdint>

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));
using UInt4x64 = std::uint64_t __attribute__((vector_size(32)));

// Eight lanes: one value of each of eight separate fits (LmLaneFitter).
// Comparisons of Float8 give Int8 masks (0 or -1 per lane), comparisons of
// Double8 give Long8 masks.
using Float8 = float __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));
using Double8 = double __attribute__((vector_size(64)));
using Long8 = std::int64_t __attribute__((vector_size(64)));
using UInt8x64 = std::uint64_t __attribute__((vector_size(64)));
