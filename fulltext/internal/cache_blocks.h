#pragma once

// The word cache's blocks: the free-list link a free block starts with, a set's block as the
// dictionary keeps it, and the layout of a collecting block (see TtsCustomCache), shared by
// the cache and its collecting of sets.

#include "fulltext/ts_bits.h"
#include "fulltext/ts_cache.h"

#include <cstdint>
#include <cstring>

namespace fulltext::cache_blocks {

constexpr int roundUp16(int size) { return (size + 15) & ~15; }

inline void* nextOf(void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

inline void setNext(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

inline fulltext::Block asBlock(fulltext::CxData d) { return reinterpret_cast<fulltext::Block>(d); }
inline fulltext::CxData asData(fulltext::Block b) { return reinterpret_cast<fulltext::CxData>(b); }

// A collecting block's fields (see TtsCustomCache).
constexpr int kFormAt = 12;
constexpr int kFirstAt = 16;
constexpr int kLastAt = 20;
constexpr int kListUsedAt = 24;    ///< lists: payload bytes in use
constexpr int kWindowStartAt = 24;  ///< windows: the set's byte the payload starts with
constexpr int kPayloadAt = 28;
constexpr int kList = 1;      ///< gaps upwards from first
constexpr int kWindow = 2;
constexpr int kListDown = 3;  ///< gaps downwards from last (records read in descending order)

inline std::int32_t readField(const std::uint8_t* b, int at) { return fulltext::ReadInt32(b + at); }
inline void writeField(std::uint8_t* b, int at, std::int32_t v) { fulltext::WriteInt32(b + at, v); }

/// Bytes of the window from the byte of `first` to the byte of `last`.
inline int windowLength(int first, int last) { return (last >> 3) - (first >> 3) + 1; }

inline bool isList(const std::uint8_t* b) { return readField(b, kFormAt) != kWindow; }

/// Payload bytes of a window: from its start byte to the byte of last.
inline int windowBytes(const std::uint8_t* b) { return (readField(b, kLastAt) >> 3) - readField(b, kWindowStartAt) + 1; }

/// Bytes of a collecting block in use (header and payload).
inline int usedBytes(const std::uint8_t* b) {
    return kPayloadAt + (isList(b) ? readField(b, kListUsedAt) : windowBytes(b));
}

/// Bytes of a gap in 7-bit groups.
inline int gapLength(std::uint32_t gap) {
    int n = 1;
    while (gap >= 0x80) {
        gap >>= 7;
        ++n;
    }
    return n;
}

inline std::uint8_t* writeGap(std::uint8_t* p, std::uint32_t gap) {
    while (gap >= 0x80) {
        *p++ = std::uint8_t(gap | 0x80);
        gap >>= 7;
    }
    *p++ = std::uint8_t(gap);
    return p;
}

/// Calls f(member) for every member of a collecting list, in the list's order.
template <typename F>
inline void forEachListed(const std::uint8_t* b, F f) {
    const bool down = readField(b, kFormAt) == kListDown;
    int m = readField(b, down ? kLastAt : kFirstAt);
    f(m);
    const std::uint8_t* p = b + kPayloadAt;
    const std::uint8_t* end = p + readField(b, kListUsedAt);
    while (p < end) {
        std::uint32_t gap = 0;
        int shift = 0;
        std::uint8_t byte;
        do {
            byte = *p++;
            gap |= std::uint32_t(byte & 0x7F) << shift;
            shift += 7;
        } while (byte & 0x80);
        m = down ? m - int(gap) : m + int(gap);
        f(m);
    }
}

}  // namespace fulltext::cache_blocks
