#pragma once

// What the count file's reader (count_cache.cpp) and its writer (count_file_form.cpp) share of
// its form: the header's constants, its integers, and a word's places by record.

#include "fulltext/pair_signature.h"
#include "fulltext/table/count_cache.h"

#include <QByteArray>
#include <QtEndian>

#include <climits>
#include <map>
#include <string>

namespace fulltext::count_file {

using RecordPositions::PutVarint;
using RecordPositions::ReadVarint;

constexpr char kCountsMagic[8] = {'D', 'X', 'C', 'O', 'U', 'N', 'T', '3'};
/// The bytes before the stamp; the checksum covers those from kChecked on.
constexpr qint64 kCountsHeader = 48;
constexpr qint64 kChecked = 24;

inline quint32 countsU32At(const char* p) { return qFromLittleEndian<quint32>(p); }

inline void countsPutU32(QByteArray& out, qint64 at, quint32 v) { qToLittleEndian<quint32>(v, out.data() + at); }

/// Walks a word's places value (PairSignatures::WordPlaces): `f(record, places, size)` per
/// record; false when it does not decode.
template <typename F>
bool forEachRecordPlaces(const char* p, const char* end, F&& f) {
    qint64 record = 0;
    bool first = true;
    while (p < end) {
        quint64 step = 0, size = 0;
        if (!ReadVarint(p, end, step) || !ReadVarint(p, end, size) || quint64(end - p) < size) return false;
        if (first) record = qint64(step >> 1) ^ -qint64(step & 1);
        else if (step == 0) return false;
        else record += qint64(step);
        first = false;
        if (record < INT_MIN || record > INT_MAX) return false;
        f(int(record), p, qsizetype(size));
        p += size;
    }
    return true;
}

/// Appends a record's places to a word's (records ascending).
inline void appendPlaces(PairSignatures::WordPlaces& into, int record, const char* places, qsizetype size) {
    if (into.bytes.isEmpty()) PutVarint(into.bytes, quint64((qint64(record) << 1) ^ (qint64(record) >> 63)));
    else PutVarint(into.bytes, quint64(qint64(record) - into.last));
    PutVarint(into.bytes, quint64(size));
    into.bytes.append(places, size);
    into.last = record;
}

inline std::u16string wordOfUnits(const char* units, qsizetype count) {
    std::u16string word(std::size_t(count), u'\0');
    for (qsizetype k = 0; k < count; ++k) word[std::size_t(k)] = char16_t(qFromLittleEndian<quint16>(units + 2 * k));
    return word;
}

/// A record's places (fulltext::RecordPositions) by word; false when they do not decode.
inline bool recordPlacesByWord(const QByteArray& bytes, std::map<std::u16string, QByteArray>& out) {
    out.clear();
    return RecordPositions::ForEach(bytes.constData(), bytes.constData() + bytes.size(),
                                    [&](const char* units, qsizetype count, const char* places, qsizetype size) {
                                        out[wordOfUnits(units, count)] = QByteArray(places, size);
                                    });
}

}  // namespace fulltext::count_file
