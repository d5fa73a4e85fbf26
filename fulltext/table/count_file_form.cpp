// The count file's bytes as written: the words' counts, the whole file, and the word places
// gathered from the records for it (CountCache).

#include "fulltext/table/count_cache.h"

#include "fulltext/pair_signature.h"
#include "fulltext/table/internal/count_file.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace fulltext {

using namespace count_file;

QByteArray CountCache::EncodeMultiples(const std::vector<std::pair<int, int>>& pairs) {
    QByteArray out;
    out.reserve(qsizetype(pairs.size()) * 3);
    qint64 previous = 0;
    bool first = true;
    for (const auto& [record, count] : pairs) {
        if (first) PutVarint(out, quint64((qint64(record) << 1) ^ (qint64(record) >> 63)));
        else PutVarint(out, quint64(qint64(record) - previous));
        PutVarint(out, quint64(count));
        previous = record;
        first = false;
    }
    return out;
}

bool CountCache::DecodeMultiples(const QByteArray& bytes, std::vector<std::pair<int, int>>& out) {
    out.clear();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    qint64 record = 0;
    bool first = true;
    while (p < end) {
        quint64 step = 0, count = 0;
        if (!ReadVarint(p, end, step) || !ReadVarint(p, end, count)) {
            out.clear();
            return false;
        }
        if (first) record = qint64(step >> 1) ^ -qint64(step & 1);
        else record += qint64(step);
        first = false;
        if (record < INT_MIN || record > INT_MAX || count > 0xFFFF || (!out.empty() && step == 0)) {
            out.clear();
            return false;
        }
        out.emplace_back(int(record), int(count));
    }
    return true;
}

QByteArray CountCache::Compose(const QByteArray& stamp, const std::vector<std::pair<QString, QByteArray>>& entries,
                               const PairSignatures* pairs) {
    const qint64 dir = kCountsHeader + ((qint64(stamp.size()) + 3) & ~qint64(3));
    qint64 total = dir + 16 * qint64(entries.size());
    for (const auto& [word, value] : entries) total += 2 * qint64(word.size()) + qint64(value.size());
    const bool withPairs = pairs && pairs->rules != 0 && pairs->records.size() == pairs->ends.size();
    const qint64 pairsAt = total;
    if (withPairs) total += 8 * qint64(pairs->records.size()) + pairs->bytes.size();
    // the word places ascending by word
    std::vector<const std::pair<const std::u16string, PairSignatures::WordPlaces>*> places;
    if (withPairs && pairs->withPositions) {
        places.reserve(pairs->positions.size());
        for (const auto& entry : pairs->positions) places.push_back(&entry);
        std::sort(places.begin(), places.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    }
    const qint64 placesAt = total;
    if (withPairs && pairs->withPositions) {
        total += 16 * qint64(places.size());
        for (const auto* entry : places) total += 2 * qint64(entry->first.size()) + entry->second.bytes.size();
    }
    if (total > qint64(0xFFFFFFFFu)) return {};
    QByteArray out(total, '\0');
    std::memcpy(out.data(), kCountsMagic, sizeof kCountsMagic);
    countsPutU32(out, 8, quint32(stamp.size()));
    countsPutU32(out, 12, quint32(entries.size()));
    std::memcpy(out.data() + kCountsHeader, stamp.constData(), std::size_t(stamp.size()));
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
            countsPutU32(out, pairsAt + 8 * qint64(i) + 4, quint32(signatures + (i == 0 ? 0 : pairs->ends[i - 1])));
        }
        if (!pairs->bytes.isEmpty()) std::memcpy(out.data() + signatures, pairs->bytes.constData(), std::size_t(pairs->bytes.size()));
        if (pairs->withPositions) {
            countsPutU32(out, 40, quint32(placesAt));
            countsPutU32(out, 44, quint32(places.size()));
            qint64 next = placesAt + 16 * qint64(places.size());
            for (std::size_t i = 0; i < places.size(); ++i) {
                const std::u16string& word = places[i]->first;
                countsPutU32(out, placesAt + 16 * qint64(i), quint32(next));
                countsPutU32(out, placesAt + 16 * qint64(i) + 4, quint32(word.size()));
                for (char16_t c : word) {
                    qToLittleEndian<quint16>(c, out.data() + next);
                    next += 2;
                }
            }
            for (std::size_t i = 0; i < places.size(); ++i) {
                const QByteArray& value = places[i]->second.bytes;
                countsPutU32(out, placesAt + 16 * qint64(i) + 8, quint32(next));
                countsPutU32(out, placesAt + 16 * qint64(i) + 12, quint32(value.size()));
                if (!value.isEmpty()) std::memcpy(out.data() + next, value.constData(), std::size_t(value.size()));
                next += value.size();
            }
        }
    }
    qToLittleEndian<quint64>(Checksum(out.constData() + kChecked, total - kChecked), out.data() + 16);
    return out;
}

void PairSignatures::AddPositions(int record, const QByteArray& recordPositions) {
    if (!withPositions) return;
    bool ascending = true;
    const bool decoded = RecordPositions::ForEach(
        recordPositions.constData(), recordPositions.constData() + recordPositions.size(),
        [&](const char* units, qsizetype count, const char* places, qsizetype size) {
            m_word.resize(std::size_t(count));
            for (qsizetype k = 0; k < count; ++k) m_word[std::size_t(k)] = char16_t(qFromLittleEndian<quint16>(units + 2 * k));
            auto found = positions.find(std::u16string_view(m_word));
            if (found == positions.end()) found = positions.emplace(m_word, WordPlaces()).first;
            WordPlaces& word = found->second;
            if (!word.bytes.isEmpty() && record <= word.last) ascending = false;
            appendPlaces(word, record, places, size);
        });
    if (!decoded || !ascending) {
        withPositions = false;
        positions.clear();
    }
}

}  // namespace fulltext
