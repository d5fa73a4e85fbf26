#include "fulltext/search/set_ops.h"

#include "platform/base/assert.h"

#include "fulltext/cx_bits.h"
#include "fulltext/index_checking.h"
#include "fulltext/ts_bits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fulltext {

namespace {

/// Combines the first `n` bytes of `source` into `target` (the sets of one search all span
/// the same records); the target's bytes from `n` on are left alone.
template <typename Op>
void combine(std::uint8_t* t, const std::uint8_t* s, std::size_t n, Op op) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, t + i, 8);
        std::memcpy(&b, s + i, 8);
        a = op(a, b);
        std::memcpy(t + i, &a, 8);
    }
    for (; i < n; ++i) t[i] = std::uint8_t(op(t[i], s[i]));
}

int countPortable(const std::uint8_t* p, std::size_t n) {
    int count = 0;
    for (std::size_t i = 0; i < n; ++i) count += TCxBits::BitsInByte(p[i]);
    return count;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) int countHardware(const std::uint8_t* p, std::size_t n) {
    int count = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        count += __builtin_popcountll(w);
    }
    return count + countPortable(p + i, n - i);
}
#endif

int countBytes(const std::uint8_t* p, std::size_t n) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool hardware = __builtin_cpu_supports("popcnt");
    if (hardware) return countHardware(p, n);
#endif
    std::size_t i = 0;
    int count = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w) count += countPortable(p + i, 8);
    }
    return count + countPortable(p + i, n - i);
}

}  // namespace

int CountBytes(const std::uint8_t* bytes, std::size_t n) {
    return countBytes(bytes, n);
}

void OrBytes(std::uint8_t* t, const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, t + i, 8);
        std::memcpy(&b, s + i, 8);
        a |= b;
        std::memcpy(t + i, &a, 8);
    }
    for (; i < n; ++i) t[i] |= s[i];
}

void AndInto(TCxBits& target, const TCxBits& source) {
    DOSSARA_ASSERT(target.ByteCount() == source.ByteCount(), (void)0);
    // Every bit of the target set (a conjunctive search's start): the result is the source,
    // counted as far as the source is.
    if (target.Whole() && target.MaxBits() == source.MaxBits() && target.ByteCount() == source.ByteCount()) {
        target.CopyFrom(&source);
        target.ClearUnusedBits();  // as the AND with the target's clear ones would
        return;
    }
    // ANDing every bit in changes nothing.
    if (source.Whole() && target.MaxBits() == source.MaxBits()) return;
    // Above the target's used bytes both stay zero; from the source's on the AND clears them.
    const std::size_t n = std::min(target.UsedBytes(), source.UsedBytes());
    combine(target.BytesBelow(n), source.UsedData(), n, [](std::uint64_t a, std::uint64_t b) { return a & b; });
    target.ZeroFrom(source.UsedBytes());
}

void OrInto(TCxBits& target, const TCxBits& source) {
    DOSSARA_ASSERT(target.ByteCount() == source.ByteCount(), (void)0);
    if (target.MaxBits() == source.MaxBits()) {
        // every bit already, or every bit now
        if (target.Whole()) return;
        if (source.Whole()) {
            target.CopyFrom(&source);
            return;
        }
    }
    const std::size_t n = std::min(source.UsedBytes(), std::size_t(target.ByteCount()));
    combine(target.BytesBelow(n), source.UsedData(), n, [](std::uint64_t a, std::uint64_t b) { return a | b; });
}

void AndNotInto(TCxBits& target, const TCxBits& source) {
    DOSSARA_ASSERT(target.ByteCount() == source.ByteCount(), (void)0);
    // Every bit taken away leaves none.
    if (source.Whole() && target.MaxBits() == source.MaxBits()) {
        target.ClearAllBits();
        return;
    }
    // Only where both may hold members: the small side is subtracted from the large.
    const std::size_t n = std::min(target.UsedBytes(), source.UsedBytes());
    combine(target.BytesBelow(n), source.UsedData(), n, [](std::uint64_t a, std::uint64_t b) { return a & ~b; });
}

int CountMembers(const TCxBits& set) {
    const std::size_t n = std::size_t(set.ByteCount());
    if (n == 0) return 0;
    if (set.WholeUnwritten()) return set.MaxBits() + 1;
    // No member lives from UsedBytes() on.
    const std::uint8_t* bytes = set.UsedData();
    if (set.UsedBytes() < n) return countBytes(bytes, set.UsedBytes());
    // Bits above MaxBits in the last byte do not count.
    const int unused = 7 - (set.MaxBits() & 7);
    const std::uint8_t last = std::uint8_t(bytes[n - 1] & (0xFFu >> unused));
    return countBytes(bytes, n - 1) + TCxBits::BitsInByte(last);
}

void Recount(TwbBits& set) {
    if (set.Counted()) {
        // Nothing wrote the bytes since they were last counted. The test programs check it.
        static const bool checking = IndexChecking();
        if (checking) DOSSARA_ASSERT(CountMembers(set) == set.Count(), (void)0);
        return;
    }
    set.SetKnownCount(CountMembers(set));
}

void Intersect(TwbBits& target, const TCxBits& source) {
    AndInto(target, source);
    Recount(target);
}

void Unite(TwbBits& target, const TCxBits& source) {
    OrInto(target, source);
    Recount(target);
}

void Subtract(TwbBits& target, const TCxBits& source) {
    AndNotInto(target, source);
    Recount(target);
}

}  // namespace fulltext
