// Bounded little-endian access to byte buffers. Every binary file of both
// programs is little-endian; values are assembled byte by byte, never by
// casting structures onto buffers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline std::uint16_t loadU16LE(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t loadI16LE(const unsigned char* p) {
    return static_cast<std::int16_t>(loadU16LE(p));
}
inline std::uint32_t loadU32LE(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t loadI32LE(const unsigned char* p) {
    return static_cast<std::int32_t>(loadU32LE(p));
}
inline float loadF32LE(const unsigned char* p) { return std::bit_cast<float>(loadU32LE(p)); }
inline std::uint64_t loadU64LE(const unsigned char* p) {
    return static_cast<std::uint64_t>(loadU32LE(p)) | (static_cast<std::uint64_t>(loadU32LE(p + 4)) << 32);
}
inline std::int64_t loadI64LE(const unsigned char* p) {
    return static_cast<std::int64_t>(loadU64LE(p));
}

inline void storeU16LE(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void storeU32LE(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void storeI16LE(unsigned char* p, std::int16_t v) {
    storeU16LE(p, static_cast<std::uint16_t>(v));
}
inline void storeI32LE(unsigned char* p, std::int32_t v) {
    storeU32LE(p, static_cast<std::uint32_t>(v));
}
inline void storeF32LE(unsigned char* p, float v) { storeU32LE(p, std::bit_cast<std::uint32_t>(v)); }
inline void storeU64LE(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
