// The count file's bytes as written: the words' counts, the whole file, and the word places
// gathered from the records for it (CountCache).

#include "fulltext/table/count_cache.h"

#include "fulltext/pair_signature.h"
#include "fulltext/table/internal/count_file.h"
#include "fulltext/word_multiples.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace fulltext {

using namespace count_file;

// Walks the pairs once, writing two varints per pair. (5, 2), (9, 3) become the bytes 0A 02 04 03:
// 5 zigzagged to 10, count 2, distance 4, count 3. The pairs must come in ascending record order,
// since a step backwards would be cast to a huge unsigned distance. No pairs give an empty array.
QByteArray CountCache::EncodeMultiples(const std::vector<std::pair<int, int>>& pairs) {
    QByteArray out;
    out.reserve(qsizetype(pairs.size()) * 3);
    qint64 previous = 0;
    bool first = true;
    for (const auto& [record, count] : pairs) {
        // Just the first record can be negative as written, so it alone is zigzagged (-1 becomes
        // 1). Widening to 64 bits first keeps the shift from overflowing for large records.
        if (first) PutVarint(out, quint64((qint64(record) << 1) ^ (qint64(record) >> 63)));
        else PutVarint(out, quint64(qint64(record) - previous));
        PutVarint(out, quint64(count));
        previous = record;
        first = false;
    }
    return out;
}

bool CountCache::DecodeMultiples(const QByteArray& bytes, std::vector<std::pair<int, int>>& out) {
    return WordMultiples::DecodeAll(bytes, out);
}

// Works in two passes: the first adds up the sizes and so fixes where each section starts, the
// second fills a buffer of exactly that size. The two must count the same bytes in the same order,
// or the offsets written would point past their data.
QByteArray CountCache::Compose(const QByteArray& stamp, const std::vector<std::pair<QString, QByteArray>>& entries,
                               const PairSignatures* pairs) {
    // Rounds the stamp's length up to a multiple of 4: a stamp of 21 bytes takes 24, one of 24
    // stays 24.
    const qint64 dir = kCountsHeader + ((qint64(stamp.size()) + 3) & ~qint64(3));
    qint64 total = dir + 16 * qint64(entries.size());
    for (const auto& [word, value] : entries) total += 2 * qint64(word.size()) + qint64(value.size());
    // If records and ends differ in number, the signatures are left out as a whole, and the word
    // places with them; the counts are still written.
    const bool withPairs = pairs && pairs->rules != 0 && pairs->records.size() == pairs->ends.size();
    const qint64 pairsAt = total;
    if (withPairs) total += 8 * qint64(pairs->records.size()) + pairs->bytes.size();
    // the word places ascending by word
    struct Placed {
        std::u16string_view word;
        const char* bytes;
        qint64 size;
    };
    // Holds views into the memory of `pairs`, so nothing is copied for the sort; `pairs` must stay
    // unchanged until the bytes are written below.
    std::vector<Placed> places;
    if (withPairs && pairs->withPositions) {
        places.reserve(pairs->positions.size() + pairs->gatheredCount);
        for (const auto& [word, value] : pairs->positions) places.push_back({word, value.bytes.constData(), value.bytes.size()});
        for (std::size_t i = 0; i < pairs->gatheredCount; ++i) {
            const PairSignatures::GatheredWord& g = pairs->Gathered(i);
            places.push_back({std::u16string_view(pairs->gatheredUnits.data() + g.at, g.size), g.bytes.data(), qint64(g.bytes.size())});
        }
        // Neither source is in word order, while a look-up halves the directory and so needs it
        // ascending by UTF-16 unit.
        std::sort(places.begin(), places.end(), [](const Placed& a, const Placed& b) { return a.word < b.word; });
    }
    const qint64 placesAt = total;
    if (withPairs && pairs->withPositions) {
        total += 16 * qint64(places.size());
        for (const Placed& entry : places) total += 2 * qint64(entry.word.size()) + entry.size;
    }
    // the block sums after the body
    const qint64 sumsAt = total;
    // Rounds up, so that a short last block gets a sum too: with blocks of 4096 bytes, a body of
    // 10000 makes 3, the last of 1808 bytes.
    const qint64 blocks = (sumsAt - dir + kCountsBlock - 1) / kCountsBlock;
    const qint64 size = sumsAt + 8 * blocks;
    // Offsets are stored in 32 bits, so a larger file cannot be expressed. The empty array
    // returned is the caller's sign that nothing was composed.
    if (size > qint64(0xFFFFFFFFu)) return {};
    // The zero fill matters: the padding after the stamp and the header fields of sections left
    // out are not written again, and 0 there means none kept.
    QByteArray out(size, '\0');
    std::memcpy(out.data(), kCountsMagic, sizeof kCountsMagic);
    countsPutU32(out, 8, quint32(stamp.size()));
    countsPutU32(out, 12, quint32(entries.size()));
    std::memcpy(out.data() + kCountsHeader, stamp.constData(), std::size_t(stamp.size()));
    // All words go before the first value: words take an even number of bytes, so they stay at
    // even offsets, which values of odd length between them would upset.
    qint64 at = dir + 16 * qint64(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString& word = entries[i].first;
        countsPutU32(out, dir + 16 * qint64(i), quint32(at));
        countsPutU32(out, dir + 16 * qint64(i) + 4, quint32(word.size()));
        for (QChar c : word) {
            qToLittleEndian<quint16>(c.unicode(), out.data() + at);
            at += 2;
        }
    }
    // `at` runs on from the end of the words, and this loop fills the second half of the directory
    // entries begun above.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QByteArray& value = entries[i].second;
        countsPutU32(out, dir + 16 * qint64(i) + 8, quint32(at));
        countsPutU32(out, dir + 16 * qint64(i) + 12, quint32(value.size()));
        std::memcpy(out.data() + at, value.constData(), std::size_t(value.size()));
        at += value.size();
    }
    if (withPairs) {
        countsPutU32(out, 24, quint32(pairsAt));
        countsPutU32(out, 28, quint32(pairs->records.size()));
        qToLittleEndian<quint64>(pairs->rules, out.data() + 32);
        const qint64 signatures = pairsAt + 8 * qint64(pairs->records.size());
        for (std::size_t i = 0; i < pairs->records.size(); ++i) {
            countsPutU32(out, pairsAt + 8 * qint64(i), quint32(pairs->records[i]));
            // Turns an end within `bytes` into a start within the file: with ends 10 and 25, the
            // second record's signature starts 10 bytes after the first's. An empty signature
            // shares its offset with the one that follows.
            countsPutU32(out, pairsAt + 8 * qint64(i) + 4, quint32(signatures + (i == 0 ? 0 : pairs->ends[i - 1])));
        }
        if (!pairs->bytes.isEmpty()) std::memcpy(out.data() + signatures, pairs->bytes.constData(), std::size_t(pairs->bytes.size()));
        if (pairs->withPositions) {
            countsPutU32(out, 40, quint32(placesAt));
            countsPutU32(out, 44, quint32(places.size()));
            qint64 next = placesAt + 16 * qint64(places.size());
            for (std::size_t i = 0; i < places.size(); ++i) {
                const std::u16string_view word = places[i].word;
                countsPutU32(out, placesAt + 16 * qint64(i), quint32(next));
                countsPutU32(out, placesAt + 16 * qint64(i) + 4, quint32(word.size()));
                for (char16_t c : word) {
                    qToLittleEndian<quint16>(c, out.data() + next);
                    next += 2;
                }
            }
            for (std::size_t i = 0; i < places.size(); ++i) {
                countsPutU32(out, placesAt + 16 * qint64(i) + 8, quint32(next));
                countsPutU32(out, placesAt + 16 * qint64(i) + 12, quint32(places[i].size));
                if (places[i].size > 0) std::memcpy(out.data() + next, places[i].bytes, std::size_t(places[i].size));
                next += places[i].size;
            }
        }
    }
    countsPutU32(out, 48, quint32(sumsAt));
    countsPutU32(out, kCountsBlockAt, quint32(kCountsBlock));
    for (qint64 b = 0; b < blocks; ++b) {
        const qint64 from = dir + b * kCountsBlock;
        qToLittleEndian<quint64>(BlockChecksum(out.constData() + from, std::min(kCountsBlock, sumsAt - from), quint64(b)),
                                 out.data() + sumsAt + 8 * b);
    }
    // Has to come last, because it covers the header fields and the block sums written above.
    qToLittleEndian<quint64>(HeaderChecksum(out.constData(), dir, sumsAt, size), out.data() + 16);
    return out;
}

// Decodes the record's places word by word and appends them to the entries in `positions`. A
// failure drops the places of all records, not just this one's, and clears `withPositions`, so
// later calls return at once and Compose writes the signatures without places.
void PairSignatures::AddPositions(int record, const QByteArray& recordPositions) {
    if (!withPositions) return;
    bool ascending = true;
    const bool decoded = RecordPositions::ForEach(
        recordPositions.constData(), recordPositions.constData() + recordPositions.size(),
        [&](const char* units, qsizetype count, const char* places, qsizetype size) {
            // The member string is reused from word to word, so that a word already known is found
            // without a new allocation.
            m_word.resize(std::size_t(count));
            for (qsizetype k = 0; k < count; ++k) m_word[std::size_t(k)] = char16_t(qFromLittleEndian<quint16>(units + 2 * k));
            auto found = positions.find(std::u16string_view(m_word));
            if (found == positions.end()) found = positions.emplace(m_word, WordPlaces()).first;
            WordPlaces& word = found->second;
            // Equality counts as out of order too, so a record added twice is caught. The flag is
            // only acted on after the walk, when everything is dropped.
            if (!word.bytes.isEmpty() && record <= word.last) ascending = false;
            appendPlaces(word, record, places, size);
        });
    if (!decoded || !ascending) {
        withPositions = false;
        positions.clear();
    }
}

namespace {

// Ends a chain of places in m_nextPlace; 0 would not do, being the index of the record's first
// word.
constexpr quint32 kNoPlace = 0xFFFFFFFFu;

// Must agree with putVarint byte for byte, since AddPlaces sizes its buffer by it: 127 takes 1
// byte, 300 takes 2.
int varintSize(quint64 v) {
    int n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}

// Writes the low 7 bits first, with the top bit set while more follow: 300 becomes AC 02. The
// caller must have made room; the result points just past the last byte written.
char* putVarint(char* p, quint64 v) {
    for (; v >= 0x80; v >>= 7) *p++ = char(v | 0x80);
    *p++ = char(v);
    return p;
}

}  // namespace

// Probes linearly from the slot the hash's low bits choose. The table's size is a power of two, so
// a mask replaces the remainder, and at least half the slots are empty, so the probing ends.
quint32 PairSignatures::gatheredIndex(quint64 hash, const char16_t* units, quint32 size) {
    // Checked before the look-up, so even a known word can trigger the growth: 1024 slots hold 512
    // words, and the next call doubles them.
    if (2 * (gatheredCount + 1) > m_slots.size()) {
        std::vector<quint64> grown(std::max<std::size_t>(1024, 2 * m_slots.size()), 0);
        const std::size_t mask = grown.size() - 1;
        for (std::size_t i = 0; i < gatheredCount; ++i) {
            const quint64 h = Gathered(i).hash;
            std::size_t s = std::size_t(h) & mask;
            while (grown[s] != 0) s = (s + 1) & mask;
            // The stored index is one higher than the real one, so that a used slot is not 0 even
            // where the hash's upper half is.
            grown[s] = (h & 0xFFFFFFFF00000000ull) | quint64(i + 1);
        }
        m_slots = std::move(grown);
    }
    const std::size_t mask = m_slots.size() - 1;
    const quint64 tag = hash & 0xFFFFFFFF00000000ull;
    for (std::size_t s = std::size_t(hash) & mask;; s = (s + 1) & mask) {
        const quint64 slot = m_slots[s];
        if (slot == 0) {
            const auto index = quint32(gatheredCount++);
            // Reserving the whole block up front keeps its words from moving, so references from
            // Gathered stay valid while words are added.
            if (index % kGatheredBlock == 0) gathered.emplace_back().reserve(kGatheredBlock);
            GatheredWord& g = gathered.back().emplace_back();
            g.hash = hash;
            // An offset rather than a pointer, because gatheredUnits may move as it grows.
            g.at = quint32(gatheredUnits.size());
            g.size = size;
            gatheredUnits.insert(gatheredUnits.end(), units, units + size);
            m_slots[s] = tag | quint64(index + 1);
            return index;
        }
        if ((slot & 0xFFFFFFFF00000000ull) == tag) {
            const auto index = quint32(slot) - 1;
            const GatheredWord& g = Gathered(index);
            // Different words can share the upper half or even the whole hash, so the units
            // decide; on a mismatch the probing goes on.
            if (g.hash == hash && g.size == size && std::equal(units, units + size, gatheredUnits.data() + g.at)) return index;
        }
    }
}

// Goes over the record twice: first it links the places of each distinct word into a chain, then
// it appends each chain to its word's bytes in one go. Records must come ascending.
void PairSignatures::AddPlaces(int record, const char16_t* chars, const PairSignatureBuilder::Place* words, std::size_t count) {
    if (!withPositions) return;
    // which record met a word last (0: none; wraps only after 2^32 records)
    if (++m_recordsGathered == 0) {
        // Marks left from before the wrap could equal a new record's number and make a word seem
        // already met in it.
        for (std::size_t i = 0; i < gatheredCount; ++i) Gathered(i).met = 0;
        m_recordsGathered = 1;
    }
    // the record's places by word: each word's chained in the order met
    m_nextPlace.resize(count);
    m_met.clear();
    // A word met seldom is not in the processor's cache: its slot in the table, then its entry,
    // then its units are asked for a few words ahead of its look-up (each from the one before,
    // where that came in by then), so that the look-up does not wait for memory.
    const auto matchingSlot = [&](std::size_t k) -> quint32 {
        // Looks at the first slot of the probe only. A wrong or missed guess costs time, not
        // correctness, since gatheredIndex does the real look-up.
        const quint64 slot = m_slots[std::size_t(words[k].hash) & (m_slots.size() - 1)];
        return slot != 0 && (slot & 0xFFFFFFFF00000000ull) == (words[k].hash & 0xFFFFFFFF00000000ull) ? quint32(slot) : 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!m_slots.empty()) {
            if (i + 12 < count) __builtin_prefetch(&m_slots[std::size_t(words[i + 12].hash) & (m_slots.size() - 1)]);
            if (i + 6 < count)
                if (const quint32 slot = matchingSlot(i + 6)) __builtin_prefetch(&Gathered(slot - 1));
            if (i + 2 < count)
                if (const quint32 slot = matchingSlot(i + 2)) __builtin_prefetch(gatheredUnits.data() + Gathered(slot - 1).at);
        }
        const PairSignatureBuilder::Place& w = words[i];
        const quint32 index = gatheredIndex(w.hash, chars + w.at, w.size);
        GatheredWord& g = Gathered(index);
        m_nextPlace[i] = kNoPlace;
        // For the words a b a, the first a sets first and end to 0; the second sets m_nextPlace[0]
        // to 2 and end to 2, giving the chain 0, 2.
        if (g.met != m_recordsGathered) {
            g.met = m_recordsGathered;
            g.first = quint32(i);
            m_met.push_back(index);
        } else {
            m_nextPlace[g.end] = quint32(i);
        }
        g.end = quint32(i);
    }
    for (const quint32 index : m_met) {
        GatheredWord& g = Gathered(index);
        // Gives up all places gathered so far. `g` no longer refers to anything once `gathered` is
        // emptied, hence the return at once.
        if (!g.bytes.empty() && record <= g.last) {
            withPositions = false;
            gathered = {};
            gatheredCount = 0;
            gatheredUnits = {};
            m_slots = {};
            return;
        }
        // as appendPlaces writes them: the record, the places' size, each place's distance
        // from the one before
        quint32 size = 0, previous = 0;
        // The size stands before the places, so it is summed first: places 3, 10, 200 have
        // distances 3, 7, 190 and take 1 + 1 + 2 = 4 bytes.
        for (quint32 k = g.first; k != kNoPlace; k = m_nextPlace[k]) {
            size += quint32(varintSize(words[k].place - previous));
            previous = words[k].place;
        }
        const quint64 step = g.bytes.empty() ? quint64((qint64(record) << 1) ^ (qint64(record) >> 63)) : quint64(qint64(record) - g.last);
        const std::size_t at = g.bytes.size();
        // Grown once to the exact length; the write pointer is taken only afterwards, as resizing
        // may move the bytes.
        g.bytes.resize(at + std::size_t(varintSize(step) + varintSize(size)) + size);
        char* p = putVarint(putVarint(g.bytes.data() + at, step), size);
        previous = 0;
        for (quint32 k = g.first; k != kNoPlace; k = m_nextPlace[k]) {
            p = putVarint(p, words[k].place - previous);
            previous = words[k].place;
        }
        g.last = record;
    }
}

}  // namespace fulltext
