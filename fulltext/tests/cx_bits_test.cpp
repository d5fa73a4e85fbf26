/*
 * Checks TCxBits, a set of the bit numbers from 0 up to and including the one given at
 * construction. Its count is compared after changes, whole-set operations and resizes with known
 * values, with a recount of the bytes or with a bit-by-bit tally. Scans are checked against a
 * std::set filled with the same numbers. A missing or unequal partner set must raise
 * ECxContainerError code 52, a negative size code 53.
 */
#include "fulltext/cx_bits.h"

#include "fulltext/cx_strings.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <set>

namespace {

TEST(CxBits, a_set_of_max_bits_zero_holds_one_bit_in_one_byte) {
    TCxBits b(0);
    EXPECT_EQ(b.ByteCount(), 1);
    EXPECT_EQ(b.Count(), 0);
    b.SetAllBits();
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(b.Bytes()[0], 0x01);  // the unused high bits are cleared
    b.Invert();
    EXPECT_EQ(b.Count(), 0);
    b.Invert();
    EXPECT_EQ(b.Count(), 1);
}

TEST(CxBits, setting_every_bit_counts_what_recounting_the_bytes_counts) {
    // Sizes ending inside a byte, on its last bit and on the first bit of a new one.
    for (const int maxBits : {0, 6, 7, 8, 15, 99, 100001}) {
        SCOPED_TRACE(maxBits);
        TCxBits b(maxBits);
        // With one bit already on, SetAllBits must set the count afresh; adding the full size to
        // it would give one too many.
        b.SetBitOn(maxBits);
        b.SetAllBits();
        EXPECT_EQ(b.Count(), maxBits + 1);
        b.Recount();
        EXPECT_EQ(b.Count(), maxBits + 1);
        // The arguments are the start, the bit value sought, the direction (true is upwards) and
        // an optional visitor. An empty visitor accepts every candidate.
        EXPECT_EQ(b.Scan(0, false, true, {}), -1);  // no bit left off
    }
}

TEST(CxBits, counting_stays_exact_through_every_operation) {
    TCxBits b(99);  // 100 bits in 13 bytes
    EXPECT_EQ(b.ByteCount(), 13);
    b.Invert();
    EXPECT_EQ(b.Count(), 100);
    b.ClearAllBits();
    b.SetBitOn(5);
    // Setting a bit that is on, or clearing one that is off, must leave the count alone. After
    // these lines bits 5 and 99 are on, and after the three SetBitOff calls only 99.
    b.SetBitOn(5);
    b.SetBitOn(99);
    EXPECT_EQ(b.Count(), 2);
    b.SetBitOff(6);
    b.SetBitOff(5);
    b.SetBitOff(5);
    EXPECT_EQ(b.Count(), 1);
    TCxBits other(99);
    other.SetBitOn(1);
    other.SetBitOn(99);
    // Bit 99 is in both sets and counts once: {99} with {1, 99} gives 2, not 3.
    b.UnionWith(&other);
    EXPECT_EQ(b.Count(), 2);
    b.SetBitOn(50);
    // Bit 50 is dropped here, which leaves {1, 99}. Inverting the 100 bits then gives 98.
    b.IntersectWith(&other);
    EXPECT_EQ(b.Count(), 2);
    b.Invert();
    EXPECT_EQ(b.Count(), 98);
    TCxBits copy(99);
    copy.CopyFrom(&b);
    EXPECT_EQ(copy.Count(), 98);
    // Bits 1 and 99 were on before the inversion, so the copy has 99 off and its neighbour 98 on.
    EXPECT_FALSE(copy.IsBitSet(99));
    EXPECT_TRUE(copy.IsBitSet(98));
}

TEST(CxBits, both_bit_counts_agree_with_a_byte_table_at_every_length_and_offset) {
    // The count in use (POPCNT where the processor has it) and the portable one, over the
    // whole words and the tail bytes of every length, from unaligned starts.
    std::mt19937 rng(3);
    std::vector<std::uint8_t> bytes(200);
    for (auto& b : bytes) b = std::uint8_t(rng());
    // Puts a full and an empty byte among the random ones, so both extremes of the byte count
    // occur whatever the generator gives.
    bytes[5] = 0xFF;
    bytes[17] = 0;
    // Nine starts cover every position within an 8-byte word and the first one of the next word.
    for (std::size_t offset = 0; offset < 9; ++offset) {
        for (std::size_t length = 0; offset + length <= bytes.size(); ++length) {
            int expected = 0;
            for (std::size_t i = offset; i < offset + length; ++i) expected += TCxBits::BitsInByte(bytes[i]);
            ASSERT_EQ(TCxBits::CountBits(bytes.data() + offset, length), expected) << offset << " " << length;
            ASSERT_EQ(TCxBits::CountBitsPortable(bytes.data() + offset, length), expected) << offset << " " << length;
        }
    }
}

TEST(CxBits, set_operations_refuse_missing_or_differently_sized_sets) {
    // Bits 0 to 10 and bits 0 to 11 both take two bytes, so the refusal must come from comparing
    // the highest bit numbers; comparing byte counts would let this pair through.
    TCxBits a(10), b(11);
    auto expect52 = [](const std::function<void()>& f) {
        try {
            f();
            // Reached only when the call did not throw. ADD_FAILURE records the failure and lets
            // the remaining calls be checked.
            ADD_FAILURE();
        } catch (const ECxContainerError& e) {
            EXPECT_EQ(e.ErrorCode(), 52);
        }
    };
    expect52([&] { a.IntersectWith(&b); });
    expect52([&] { a.UnionWith(nullptr); });
    expect52([&] { a.CopyFrom(&b); });
    for (int bad : {-1, -100}) {
        try {
            TCxBits c(bad);
            ADD_FAILURE();
        } catch (const ECxContainerError& e) {
            EXPECT_EQ(e.ErrorCode(), 53);
        }
        try {
            a.Resize(bad);
            ADD_FAILURE();
        } catch (const ECxContainerError& e) {
            EXPECT_EQ(e.ErrorCode(), 53);
        }
    }
}

TEST(CxBits, resizing_keeps_bits_and_zero_fills_new_bytes) {
    TCxBits b(9);
    b.SetBitOn(3);
    b.SetBitOn(9);
    b.Resize(100);
    EXPECT_EQ(b.Count(), 2);
    EXPECT_TRUE(b.IsBitSet(9));
    // The search begins after bit 9, so -1 shows that the rest of byte 1 and the added bytes hold
    // no stray bits.
    EXPECT_EQ(b.NextSetBit(9), -1);
    b.Resize(5);  // shrinking drops bit 9
    EXPECT_EQ(b.Count(), 1);
    b.Resize(20);
    EXPECT_FALSE(b.IsBitSet(9));  // dropped bits do not come back
}

// The count after a resize is what counting the resized set finds, whether it grows into new
// bytes, within its last byte, or shrinks; a whole set stays whole only at its own size.
TEST(CxBits, count_after_resize_is_the_resized_sets_own) {
    struct Case {
        int from;
        std::vector<int> on;  // empty with all: every bit
        bool all;
        int to;
    };
    // The sizes aim at partial bytes. From 13 to 10 both ends lie in byte 1, so bit 13 must be
    // masked out there and the count falls to 1; from 9 to 15 the set grows without a new byte.
    const std::vector<Case> cases = {
        {0, {}, false, 100000},   {9, {3, 9}, false, 100},  {9, {3, 9}, false, 15},
        {13, {0, 13}, false, 10}, {7, {}, true, 5},          {7, {}, true, 7},
        {7, {}, true, 8},         {5, {}, true, 63},         {100, {0, 50, 100}, false, 100},
        {63, {}, true, 64},       {64, {}, true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        TCxBits b(c.from);
        if (c.all) b.SetAllBits();
        for (int n : c.on) b.SetBitOn(n);
        b.Resize(c.to);
        int on = 0;
        for (int i = 0; i <= c.to; ++i) on += b.IsBitSet(i) ? 1 : 0;
        EXPECT_EQ(b.Count(), on);
        // Whole means that every bit of the new size is on. A full set cut from 7 to 5 has 6 of 6
        // bits and is still whole; grown from 7 to 8 it has 8 of 9 and is not.
        EXPECT_EQ(b.Whole(), on == c.to + 1);
        // A set of the new size that was never resized, filled bit by bit, gives a second count to
        // compare with.
        TCxBits fresh(c.to);
        for (int i = 0; i <= c.to; ++i)
            if (b.IsBitSet(i)) fresh.SetBitOn(i);
        EXPECT_EQ(b.Count(), fresh.Count());
    }
}

TEST(CxBits, scans_agree_with_a_plain_set_at_every_start) {
    std::mt19937 rng(7);
    // The sizes end on and just past a byte (7, 8) and a 64-bit word (63, 64). Densities 0 and 1
    // give the empty and the full set, where one kind of scan finds nothing.
    for (int maxBits : {0, 7, 8, 63, 64, 200}) {
        for (double density : {0.0, 0.05, 0.5, 0.97, 1.0}) {
            SCOPED_TRACE(testing::Message() << "maxBits " << maxBits << " density " << density);
            TCxBits b(maxBits);
            std::set<int> on;
            std::bernoulli_distribution coin(density);
            for (int i = 0; i <= maxBits; ++i)
                if (coin(rng)) {
                    b.SetBitOn(i);
                    on.insert(i);
                }
            // The model answers: the nearest number at or beyond the start, with starts outside
            // the set pulled back to its ends, and -1 when there is none.
            auto nextWith = [&](int from, bool value) {
                for (int i = std::max(from, 0); i <= maxBits; ++i)
                    if (on.count(i) == (value ? 1u : 0u)) return i;
                return -1;
            };
            auto prevSet = [&](int from) {
                for (int i = std::min(from, maxBits); i >= 0; --i)
                    if (on.count(i)) return i;
                return -1;
            };
            EXPECT_EQ(b.FirstSetBit(), nextWith(0, true));
            EXPECT_EQ(b.FirstClearBit(), nextWith(0, false));
            EXPECT_EQ(b.LastSetBit(), prevSet(maxBits));
            // Starts run two past either end. The search excludes n itself, hence n + 1 and n - 1
            // for the model: NextSetBit(-2) must act as a search from 0.
            for (int n = -2; n <= maxBits + 2; ++n) {
                ASSERT_EQ(b.NextSetBit(n), nextWith(n + 1, true)) << n;
                ASSERT_EQ(b.NextClearBit(n), nextWith(n + 1, false)) << n;
                ASSERT_EQ(b.PrevSetBit(n), prevSet(n - 1)) << n;
            }
        }
    }
}

TEST(CxBits, a_visitor_can_reject_candidates) {
    TCxBits b(40);
    for (int i : {3, 10, 17, 24}) b.SetBitOn(i);
    // A refused candidate does not end the scan: 3 is refused and 10 taken; downwards from 40, 24
    // is refused and 17 taken. When all are refused the result is -1, as for a set with no such
    // bit.
    EXPECT_EQ(b.Scan(0, true, true, [](int n) { return n % 2 == 0; }), 10);
    EXPECT_EQ(b.Scan(40, true, false, [](int n) { return n < 20; }), 17);
    EXPECT_EQ(b.Scan(0, true, true, [](int) { return false; }), -1);
}

}  // namespace
