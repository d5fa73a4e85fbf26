#include "fulltext/search/set_ops.h"

#include "fulltext/search/stored_set_or.h"
#include "fulltext/ts_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

TEST(SearchSetOps, and_or_and_counts_agree_with_the_bit_set_for_every_size) {
    std::mt19937 rng(5);
    for (int maxBits : {0, 6, 7, 8, 63, 64, 65, 1000, 99999}) {
        SCOPED_TRACE(maxBits);
        TwbBits a(maxBits), b(maxBits);
        for (int i = 0; i <= maxBits; ++i) {
            if (rng() % 3 == 0) a.SetBitOn(i);
            if (rng() % 2 == 0) b.SetBitOn(i);
        }
        EXPECT_EQ(fulltext::CountMembers(a), a.Count());
        TwbBits expected(maxBits);
        expected.CopyFrom(&a);
        expected.IntersectWith(&b);
        TwbBits got(maxBits);
        got.CopyFrom(&a);
        fulltext::Intersect(got, b);
        EXPECT_EQ(got.Count(), expected.Count());
        EXPECT_TRUE(std::equal(got.Bytes(), got.Bytes() + got.ByteCount(), expected.Bytes()));

        expected.CopyFrom(&a);
        expected.UnionWith(&b);
        got.CopyFrom(&a);
        fulltext::Unite(got, b);
        EXPECT_EQ(got.Count(), expected.Count());
        EXPECT_TRUE(std::equal(got.Bytes(), got.Bytes() + got.ByteCount(), expected.Bytes()));

        // Bits beyond MaxBits in the last byte are not members.
        got.SetAllBits();
        got.Bytes()[got.ByteCount() - 1] = 0xFF;
        EXPECT_EQ(fulltext::CountMembers(got), maxBits + 1);
    }
}

namespace {

/// A set whose stored bytes the check can see: the bytes the set says may hold anything (a
/// whole set's not yet written, those between its used bytes and its written bound) are
/// filled with junk after every step, so that a reader or writer that trusted them fails.
class Scribbled : public TwbBits {
public:
    using TwbBits::TwbBits;
    void Scribble(std::uint8_t junk) {
        if (m_unwritten) std::memset(m_bytes, junk, m_written);
        else if (m_written > m_used) std::memset(m_bytes + m_used, junk, m_written - m_used);
    }
    /// Whether the last byte holds bits above MaxBits (written through Bytes()).
    bool HighBitsStored() const {
        const int used = (m_maxBits & 7) + 1;
        return !m_unwritten && m_size > 0 && m_used == m_size && used < 8 && (m_bytes[m_size - 1] >> used) != 0;
    }
    /// Every stored byte from the written bound on is zero.
    bool ZeroAboveWritten() const {
        const std::size_t from = m_unwritten ? m_written : std::max(m_used, m_written);
        for (std::size_t b = from; b < m_size; ++b)
            if (m_bytes[b] != 0) return false;
        return true;
    }
};

}  // namespace

// What a set knows of itself (Counted: its count is right; Whole: every bit is on; no member
// from UsedBytes() on; a whole set's bytes and those from UsedBytes() on written only when
// something needs them) must hold through any mix of operations, since the search's AND and
// recount take those shortcuts (an AND into a whole set copies the other set and its count; a
// recount of a counted set counts nothing; clearing, copying, combining and counting stop at
// the used bytes; a whole set, a cleared one and a new one write nothing).
// Grammar drawn (fixed seed): three sets of one size, the size from 0 to 1000 bits (last
// byte full or not); per step one operation on a drawn set: a new set, SetAllBits, ClearAllBits,
// SetBitOn, SetBitOff, Invert, IntersectWith, UnionWith, CopyFrom (of itself too), the
// set's own Recount, Resize to its size or grown by up to 100 bits and back, a byte written through Bytes() (bits above MaxBits
// included) with no count or with SetKnownCount of the right count, AndInto, OrInto,
// AndNotInto, fulltext::Recount, Intersect, Unite, Subtract, a borrowed raw block (with its right count)
// restored after a step on it (AndInto, SetAllBits, ClearAllBits or CopyFrom; the block must then
// hold the members as bytes), and the stored form of a set of 0 to 40 members (every
// compressed form, members anywhere below a drawn bound) expanded into the set
// (TtsBits::ExpandStored) or ORed into it (OrStoredSet). After every step the bytes a set may
// leave unwritten are filled with junk (a drawn byte), and in a quarter of the steps each set is
// then settled (its bytes handed out to read). Checked after every step: the members (IsBitSet,
// the upward walk NextSetBit, the scans for the first and last members and the first clear bit)
// equal a model kept as plain bits; Whole() only when every bit is on; Counted() only with the
// right count; CountMembers the model's count; every stored byte from the written bound on
// zero, and once settled every byte from UsedBytes() on zero and the bytes the model's;
// FirstMember and LastMember the model's; after fulltext::Recount, the right count. Left out: sets of different sizes (the search's sets
// share one) and wrong counts handed in (SetKnownCount and a borrowed block are trusted).
TEST(SearchSetOps, what_a_set_knows_of_its_count_and_wholeness_holds_through_any_mix_of_operations) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 60; ++round) {
        const int maxBits = round < 6 ? std::vector<int>{0, 6, 7, 8, 63, 64}[std::size_t(round)] : int(rng() % 1001);
        SCOPED_TRACE(testing::Message() << "round " << round << ", MaxBits " << maxBits);
        std::vector<std::unique_ptr<Scribbled>> sets;
        std::vector<std::vector<bool>> model(3, std::vector<bool>(std::size_t(maxBits) + 1, false));
        for (int i = 0; i < 3; ++i) sets.push_back(std::make_unique<Scribbled>(maxBits));
        auto members = [&](const TwbBits& s) {
            std::vector<bool> m(std::size_t(maxBits) + 1);
            for (int b = 0; b <= maxBits; ++b) m[std::size_t(b)] = s.IsBitSet(b);
            return m;
        };
        auto walked = [&](const TwbBits& s) {
            std::vector<bool> m(std::size_t(maxBits) + 1);
            for (int b = s.NextSetBit(-1); b >= 0; b = s.NextSetBit(b)) m[std::size_t(b)] = true;
            return m;
        };
        auto modelCount = [&](int i) { return int(std::count(model[std::size_t(i)].begin(), model[std::size_t(i)].end(), true)); };
        std::vector<std::uint8_t> block;  // a borrowed raw block
        for (int step = 0; step < 200; ++step) {
            const int i = int(rng() % 3), j = int(rng() % 3);
            TwbBits& s = *sets[std::size_t(i)];
            const TwbBits& o = *sets[std::size_t(j)];
            std::vector<bool>& m = model[std::size_t(i)];
            const std::vector<bool> om = model[std::size_t(j)];
            const int bit = int(rng() % std::uint32_t(maxBits + 1));
            const int op = int(rng() % 24);
            SCOPED_TRACE(testing::Message() << "step " << step << ", operation " << op << " on " << i << " with " << j);
            switch (op) {
            case 0: s.SetAllBits(); m.assign(m.size(), true); break;
            case 1: s.ClearAllBits(); m.assign(m.size(), false); break;
            case 2: s.SetBitOn(bit); m[std::size_t(bit)] = true; break;
            case 3: s.SetBitOff(bit); m[std::size_t(bit)] = false; break;
            case 4: s.Invert(); m.flip(); break;
            case 5: s.IntersectWith(&o); for (std::size_t b = 0; b < m.size(); ++b) m[b] = m[b] && om[b]; break;
            case 6: s.UnionWith(&o); for (std::size_t b = 0; b < m.size(); ++b) m[b] = m[b] || om[b]; break;
            case 7: s.CopyFrom(&o); m = om; break;
            case 8: s.Recount(); break;
            case 9: s.Resize(maxBits); break;
            case 22: sets[std::size_t(i)] = std::make_unique<Scribbled>(maxBits); m.assign(m.size(), false); break;
            case 23: s.Resize(maxBits + 1 + int(rng() % 100)); s.Resize(maxBits); break;
            case 10:
            case 11: {
                const int at = int(rng() % std::uint32_t(s.ByteCount()));
                const auto value = std::uint8_t(rng());
                s.Bytes()[at] = value;
                for (int k = 0; k < 8 && at * 8 + k <= maxBits; ++k) m[std::size_t(at * 8 + k)] = (value >> k) & 1;
                if (op == 11) s.SetKnownCount(modelCount(i));
                break;
            }
            case 12: fulltext::AndInto(s, o); for (std::size_t b = 0; b < m.size(); ++b) m[b] = m[b] && om[b]; break;
            case 13: fulltext::OrInto(s, o); for (std::size_t b = 0; b < m.size(); ++b) m[b] = m[b] || om[b]; break;
            case 14: fulltext::Recount(s); EXPECT_EQ(s.Count(), modelCount(i)); break;
            case 15: fulltext::Intersect(s, o); for (std::size_t b = 0; b < m.size(); ++b) m[b] = m[b] && om[b]; break;
            case 16: fulltext::Unite(s, o); for (std::size_t b = 0; b < m.size(); ++b) m[b] = m[b] || om[b]; break;
            case 18: fulltext::AndNotInto(s, o); for (std::size_t b = 0; b < m.size(); ++b) m[b] = m[b] && !om[b]; break;
            case 19: fulltext::Subtract(s, o); for (std::size_t b = 0; b < m.size(); ++b) m[b] = m[b] && !om[b]; break;
            case 20:
            case 21: {
                // a stored set of a few members below a drawn bound (so that its top byte
                // lies anywhere in the set)
                TwbBits few(maxBits);
                const int bound = bit + 1;
                const int n = int(rng() % 41);
                for (int k = 0; k < n; ++k) few.SetBitOn(int(rng() % std::uint32_t(bound)));
                std::vector<std::uint8_t> stored(std::size_t(few.ByteCount() + 24));
                const int size = TtsBits::CompressSet(few, stored.data());
                if (op == 20) {
                    TtsBits::ExpandStored(stored.data() + 4, size - 4, s);
                    for (std::size_t b = 0; b < m.size(); ++b) m[b] = few.IsBitSet(int(b));
                } else {
                    fulltext::OrStoredSet(stored.data() + 4, size - 4, s);
                    for (std::size_t b = 0; b < m.size(); ++b) m[b] = m[b] || few.IsBitSet(int(b));
                }
                break;
            }
            case 17: {
                // a raw block of other members, its count right, borrowed for one operation
                if (i == j) break;
                block.assign(std::size_t(s.RawSize()), 0);
                int n = 0;
                for (int b = 0; b <= maxBits; ++b)
                    if (rng() % 2) {
                        block[12 + std::size_t(b >> 3)] |= std::uint8_t(1u << (b & 7));
                        ++n;
                    }
                fulltext::WriteInt32(block.data() + 4, n);
                fulltext::WriteInt32(block.data() + 8, s.RawSize());
                s.Borrow(block.data());
                EXPECT_TRUE(s.Counted());
                EXPECT_EQ(s.Count(), n);
                switch (rng() % 4) {
                case 0: fulltext::AndInto(s, o); break;
                case 1: s.SetAllBits(); break;
                case 2: s.ClearAllBits(); break;
                default: s.CopyFrom(&o); break;
                }
                // the block is read as bytes by its owner: it holds the members, nothing else
                for (int b = 0; b <= maxBits; ++b)
                    ASSERT_EQ(((block[12 + std::size_t(b >> 3)] >> (b & 7)) & 1) != 0, s.IsBitSet(b)) << "bit " << b << " of the block";
                for (std::size_t b = s.UsedBytes(); b < std::size_t(s.ByteCount()); ++b)
                    ASSERT_EQ(block[12 + b], 0) << "byte " << b << " of the block above the used ones";
                s.Restore();
                break;
            }
            }
            const auto junk = std::uint8_t(rng() | 1);
            const bool settle = rng() % 4 == 0;
            for (int k = 0; k < 3; ++k) {
                Scribbled& st = *sets[std::size_t(k)];
                ASSERT_TRUE(st.ZeroAboveWritten()) << "set " << k;
                st.Scribble(junk);
                const TwbBits& t = st;
                const auto& mk = model[std::size_t(k)];
                ASSERT_EQ(members(t), mk) << "set " << k;
                ASSERT_EQ(walked(t), mk) << "set " << k;
                ASSERT_EQ(fulltext::CountMembers(t), modelCount(k)) << "set " << k;
                if (settle) {
                    const int firstClear = int(std::find(mk.begin(), mk.end(), false) - mk.begin());
                    ASSERT_EQ(t.FirstClearBit(), firstClear > maxBits ? -1 : firstClear) << "set " << k;
                    const std::uint8_t* bytes = t.Bytes();
                    for (std::size_t b = t.UsedBytes(); b < std::size_t(t.ByteCount()); ++b)
                        ASSERT_EQ(bytes[b], 0) << "set " << k << ", byte " << b << " above the used ones";
                    for (int b = 0; b <= maxBits; ++b)
                        ASSERT_EQ(((bytes[b >> 3] >> (b & 7)) & 1) != 0, bool(mk[std::size_t(b)])) << "set " << k << ", bit " << b;
                }
                const auto firstIt = std::find(mk.begin(), mk.end(), true);
                const int first = firstIt == mk.end() ? -1 : int(firstIt - mk.begin());
                int last = -1;
                for (int b = maxBits; b >= 0 && last < 0; --b)
                    if (mk[std::size_t(b)]) last = b;
                // (bits above MaxBits written through Bytes() are found by the scans until a recount)
                const int usedInLast = (maxBits & 7) + 1;
                if (usedInLast == 8 || !st.HighBitsStored()) {
                    ASSERT_EQ(t.FirstMember(), first) << "set " << k;
                    ASSERT_EQ(t.LastMember(), last) << "set " << k;
                    ASSERT_EQ(t.FirstSetBit(), first) << "set " << k;
                    ASSERT_EQ(t.LastSetBit(), last) << "set " << k;
                }
                if (t.Whole()) {
                    ASSERT_EQ(modelCount(k), maxBits + 1) << "set " << k << " taken as whole";
                }
                if (t.Counted()) {
                    ASSERT_EQ(t.Count(), modelCount(k)) << "set " << k << " taken as counted";
                }
            }
        }
    }
}
