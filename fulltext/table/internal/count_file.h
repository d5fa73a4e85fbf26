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

constexpr char kCountsMagic[8] = {'D', 'X', 'C', 'O', 'U', 'N', 'T', '4'};
/// The bytes before the stamp; the header's checksum covers those from kChecked on (and the
/// stamp's and the words' numbers at 8).
constexpr qint64 kCountsHeader = 56;
constexpr qint64 kChecked = 24;
/// The body (from the words' directory to the block sums) is checked a block at a time, as
/// its bytes are first read. Its block size stands in the header at 52: a file written
/// with 0 there has blocks of kCountsBlockBefore. A word's look-up halves the directory and
/// the words, touching a block at each of its first steps: small blocks keep what a
/// first search checks small (a quarter of 16 KB blocks' bytes), and their sums, which the
/// header's checksum covers, stay a 512th of the body.
constexpr qint64 kCountsBlock = 4 * 1024;
constexpr qint64 kCountsBlockBefore = 16 * 1024;
constexpr qint64 kCountsBlockAt = 52;

/// The block size a header names (0: kCountsBlockBefore); 0 when it is none a writer gives
/// (a power of two from 512 bytes to 1 MB).
inline qint64 countsBlockOf(const char* header) {
    const qint64 size = qFromLittleEndian<quint32>(header + kCountsBlockAt);
    if (size == 0) return kCountsBlockBefore;
    return size >= 512 && size <= 1024 * 1024 && (size & (size - 1)) == 0 ? size : 0;
}

inline quint32 countsU32At(const char* p) { return qFromLittleEndian<quint32>(p); }

/// The checksum of a count file's block (and of its header and block sums): four words at a
/// time in four independent lanes, so that a block is checked at the speed memory is read.
inline quint64 BlockChecksum(const char* bytes, qint64 size, quint64 seed) {
    constexpr quint64 kPrime = 0x100000001B3ull;
    quint64 h[4] = {seed ^ 0x9E3779B97F4A7C15ull, seed ^ 0xC2B2AE3D27D4EB4Full, seed ^ 0x165667B19E3779F9ull,
                    seed ^ 0x85EBCA77C2B2AE63ull};
    qint64 i = 0;
    for (; i + 32 <= size; i += 32)
        for (int lane = 0; lane < 4; ++lane) {
            h[lane] = (h[lane] ^ qFromLittleEndian<quint64>(bytes + i + 8 * lane)) * kPrime;
            h[lane] ^= h[lane] >> 29;
        }
    for (; i < size; ++i) h[0] = (h[0] ^ quint8(bytes[i])) * kPrime;
    quint64 sum = quint64(size);
    for (int lane = 0; lane < 4; ++lane) {
        sum = (sum ^ h[lane]) * kPrime;
        sum ^= sum >> 31;
    }
    return sum;
}

/// The header's checksum (stored at 16): its numbers at 8, its bytes [kChecked, `dir`) and
/// the block sums [`sumsAt`, `end`).
inline quint64 HeaderChecksum(const char* data, qint64 dir, qint64 sumsAt, qint64 end) {
    const quint64 head = BlockChecksum(data + 8, 8, 1);
    return BlockChecksum(data + sumsAt, end - sumsAt, BlockChecksum(data + kChecked, dir - kChecked, head));
}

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
