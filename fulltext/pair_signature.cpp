/*
 * Turns a record's words into a compact bit signature of its adjacent word pairs and a sorted list
 * of word places, and tests signatures against a query's pairs. Words are hashed, two word hashes
 * make a pair hash, and each pair hash picks its bits through one shared helper, so building and
 * testing must agree on it and on the signature's size. A rules value tells signatures made by
 * different word handling apart.
 */
#include "fulltext/pair_signature.h"

#include "fulltext/char_rules.h"
#include "fulltext/ts_engine.h"
#include "fulltext/ts_links.h"

#include <algorithm>
#include <string_view>

namespace fulltext {

namespace {

constexpr quint64 mix(quint64 h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

/// The three bits of `pair` in a signature of `bits` bits.
template <typename F>
void forEachBit(quint64 pair, quint64 bits, F&& f) {
    // The step is made odd so that the three 32-bit values differ; scaling by `bits` brings each
    // into 0..bits-1, where two may still meet on one bit.
    const quint32 a = quint32(pair), b = quint32(pair >> 32) | 1u;
    for (quint32 i = 0; i < 3; ++i) f((quint64(a + i * b) * bits) >> 32);
}

}  // namespace

quint64 PairWordHash(QStringView word) {
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(word.size());
    for (QChar c : word) h = (h ^ c.unicode()) * 0x100000001B3ull;
    return mix(h);
}

// Only `first` is multiplied, so swapping the two words gives another pair.
quint64 PairHash(quint64 first, quint64 second) { return mix(first * 0x9E3779B97F4A7C15ull + (second ^ (second >> 17))); }

quint64 PairRules(const QString& wordDelims, int wordFieldSize) {
    // the form of the signatures is part of the rules: another form is not read
    quint64 h = mix(0x5041495253494731ull ^ quint64(wordFieldSize) ^ (quint64(TtsEngine::kMaxExtractedWord) << 32));
    for (QChar c : wordDelims) h = mix(h ^ c.unicode());
    return h | 1;
}

quint64 PairRulesOf(const TtsEngine& engine, bool plainFields) {
    // The fold is compared by address, so another function is refused even if it folds alike.
    if (!plainFields || engine.OnParseWord || engine.FoldProc != &UpperInPlace || !engine.WordsLink()) return 0;
    return PairRules(engine.WordDelims(), engine.WordsLink()->WordFieldSize());
}

bool SignatureMayHold(const char* bytes, qsizetype size, const quint64* pairs, int count) {
    if (count <= 0) return true;
    // An empty signature has no bytes to test, so this must come before the bit lookup.
    if (size <= 0) return false;
    const quint64 bits = quint64(size) * 8;
    for (int i = 0; i < count; ++i) {
        bool all = true;
        forEachBit(pairs[i], bits, [&](quint64 bit) {
            if (!(quint8(bytes[bit >> 3]) & (1u << (bit & 7)))) all = false;
        });
        if (!all) return false;
    }
    return true;
}

void RecordPositions::PutVarint(QByteArray& out, quint64 v) {
    // Low seven bits go first, the high bit meaning more follow: 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

bool RecordPositions::ReadVarint(const char*& p, const char* end, quint64& v) {
    v = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const auto byte = quint8(*p++);
        v |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

bool RecordPositions::Places(const char* p, const char* end, std::vector<quint32>& out) {
    out.clear();
    quint64 place = 0;
    while (p < end) {
        quint64 step = 0;
        // Only the first place may be 0; a later zero step would repeat a place.
        if (!ReadVarint(p, end, step) || (!out.empty() && step == 0)) return false;
        place += step;
        if (place > 0xFFFFFFFFu) return false;
        out.push_back(quint32(place));
    }
    return true;
}

std::pair<QByteArray, QByteArray> PairSignatureBuilder::TakeBoth() {
    // the places by word, each word's in order
    const char16_t* chars = reinterpret_cast<const char16_t*>(m_chars.constData());
    const auto view = [chars](const Place& p) { return std::u16string_view(chars + p.at, p.size); };
    // The stable sort keeps each word's places rising, which the unsigned distances below rely on.
    std::stable_sort(m_places.begin(), m_places.end(), [&](const Place& a, const Place& b) { return view(a) < view(b); });
    QByteArray positions;
    QByteArray places;
    for (std::size_t i = 0; i < m_places.size();) {
        const std::u16string_view word = view(m_places[i]);
        places.clear();
        quint32 previous = 0;
        std::size_t j = i;
        for (; j < m_places.size() && view(m_places[j]) == word; ++j) {
            // Places 0, 4, 6 are stored as 0, 4, 2.
            RecordPositions::PutVarint(places, m_places[j].place - previous);
            previous = m_places[j].place;
        }
        RecordPositions::PutVarint(positions, word.size());
        for (char16_t unit : word) {
            positions.append(char(unit & 0xFF));
            positions.append(char(unit >> 8));
        }
        RecordPositions::PutVarint(positions, quint64(places.size()));
        positions.append(places);
        i = j;
    }
    // Take clears the words and places, so it runs only once the positions are encoded.
    return {Take(), positions};
}

QByteArray PairSignatureBuilder::Take() {
    std::sort(m_pairs.begin(), m_pairs.end());
    // Duplicates go before sizing, since the size counts distinct pairs: five give 5 bytes, 40
    // bits.
    m_pairs.erase(std::unique(m_pairs.begin(), m_pairs.end()), m_pairs.end());
    QByteArray out(qsizetype(m_pairs.size()), '\0');
    const quint64 bits = quint64(out.size()) * 8;
    char* data = out.data();
    for (quint64 pair : m_pairs) forEachBit(pair, bits, [&](quint64 bit) { data[bit >> 3] = char(quint8(data[bit >> 3]) | (1u << (bit & 7))); });
    Clear();
    return out;
}

}  // namespace fulltext
