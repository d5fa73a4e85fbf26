#pragma once

// The count file as a search reads it (CountCache::Image): mapped whole, its header and block
// sums checked when read, each block of its body when first read. Only count_cache.cpp
// includes it.

#include "fulltext/table/count_cache.h"
#include "fulltext/table/internal/count_file.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fulltext {

using namespace count_file;

/// Where the file at a path stands now: another file put in its place differs.
struct CountsFileKey {
    quint64 device = 0, inode = 0;
    qint64 size = -1, seconds = 0, nanoseconds = 0;
    bool operator==(const CountsFileKey&) const = default;
};

inline std::u16string_view unitsOf(QStringView word) { return {reinterpret_cast<const char16_t*>(word.utf16()), std::size_t(word.size())}; }

/// Lets the pages of [from, to) of a file mapping go from the process (they stay in the page
/// cache, and are read again when touched): only whole pages inside the range.
inline void releasePages(const char* from, const char* to) {
    const auto page = quintptr(::sysconf(_SC_PAGESIZE));
    const quintptr first = (quintptr(from) + page - 1) & ~(page - 1);
    const quintptr last = quintptr(to) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

/// Where a search reads the pair signatures of a mapped count file: blocks read from the file
/// into memory of its own (a search walks the records ascending), so that the signatures'
/// pages do not stay resident in the process as mapped pages would.
struct CountCache::PairBlocks {
    /// The entries read: from entry dirFirst on (-1: none).
    qint64 dirFirst = -1;
    QByteArray dir;
    qint64 dirStep = 0;
    qint64 signaturesAt = -1;
    QByteArray signatures;
    /// The size of the next block of signatures: small while the records asked for lie apart,
    /// doubled while they follow one another.
    qint64 step = 0;
};

/// A count file mapped whole (or read, where it cannot be mapped). Its header and block sums
/// are checked when it is read; each block of its body when its bytes are first read, so that
/// a search reads and checks only the blocks it needs (a whole file checked at its first read
/// was most of a program's first search). A block that does not check leaves the image
/// damaged: what asked for it answers as for a file not read, and the cache is distrusted.
class CountCache::Image {
public:
    /// The file at `path`, or null when it is missing or its header is not a whole count
    /// file's.
    static std::shared_ptr<Image> Read(const QString& path) {
        auto image = std::make_shared<Image>();
        image->m_file.setFileName(path);
        if (!image->m_file.open(QIODevice::ReadOnly)) return nullptr;
        struct stat st {};
        if (::fstat(image->m_file.handle(), &st) != 0) return nullptr;
        image->key = {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                      qint64(st.st_mtim.tv_nsec)};
        const qint64 size = image->m_file.size();
        if (size < kCountsHeader) return nullptr;
        if (const uchar* mapped = image->m_file.map(0, size)) {
            image->m_data = reinterpret_cast<const char*>(mapped);
            image->m_mapped = true;
        } else {
            image->m_read = image->m_file.readAll();
            if (image->m_read.size() != size) return nullptr;
            image->m_data = image->m_read.constData();
        }
        image->m_size = size;
        return image->check() ? image : nullptr;
    }

    CountsFileKey key;
    QByteArray stamp;

    /// The checksum the file holds, and its size: what a log names as its base.
    quint64 StoredChecksum() const { return qFromLittleEndian<quint64>(m_data + 16); }
    qint64 Size() const { return m_size; }
    quint32 Count() const { return m_words; }
    /// Whether a block read did not check.
    bool Damaged() const { return m_damaged; }
    /// Checks every block not checked yet (before a walk over the whole file); false when one
    /// does not check.
    bool CheckAll() const { return Checked(m_dir, m_end); }
    /// Entry `i`'s word and value (after CheckAll; the value not copied, valid while the
    /// image lives).
    std::u16string_view WordAt(quint32 i, std::u16string& buffer) const { return entryWord(m_dir, i, buffer); }
    QByteArray ValueAt(quint32 i) const { return entryValue(m_dir, i); }
    /// The rules its pair signatures were made by (0: none kept), and how many it has.
    quint64 PairRules() const { return m_pairRules; }
    quint32 PairCount() const { return m_pairCount; }
    /// Entry `i`'s record and signature (after CheckAll; not copied: valid while the image
    /// lives).
    int PairRecordAt(quint32 i) const { return int(countsU32At(m_data + m_pairsAt + 8 * qint64(i))); }
    QByteArray SignatureAt(quint32 i) const {
        const quint32 from = countsU32At(m_data + m_pairsAt + 8 * qint64(i) + 4);
        const quint32 to = i + 1 < m_pairCount ? countsU32At(m_data + m_pairsAt + 8 * qint64(i) + 12) : quint32(m_pairsEnd);
        if (from > to || to > m_pairsEnd) return {};
        return QByteArray::fromRawData(m_data + from, qsizetype(to - from));
    }
    /// The signature of `record` into `bytes` and `size` (valid until `blocks` read
    /// again); false when it has none. A mapped file's signatures are read into `blocks`.
    bool FindPairs(int record, PairBlocks& blocks, const char*& bytes, qsizetype& size) const {
        if (m_pairCount == 0 || !pairSample()) return false;
        // the run of kPairSample entries that may hold it, from the records sampled
        const auto after = std::upper_bound(m_pairSample.begin(), m_pairSample.end(), record);
        if (after == m_pairSample.begin()) return false;
        const quint32 first = quint32(after - m_pairSample.begin() - 1) * kPairSample;
        const quint32 count = std::min<quint32>(kPairSample + 1, m_pairCount - first);  // and the entry after
        const char* dir = nullptr;
        if (!m_mapped) {
            dir = m_data + m_pairsAt + 8 * qint64(first);
        } else {
            const qint64 held = blocks.dir.size() / 8;
            if (blocks.dirFirst < 0 || first < blocks.dirFirst || first + count > blocks.dirFirst + held) {
                // more runs at once while the records asked for follow one another
                const bool follows = blocks.dirFirst >= 0 && first >= blocks.dirFirst && first < blocks.dirFirst + held + 2 * blocks.dirStep;
                blocks.dirStep = follows ? std::min<qint64>(2 * blocks.dirStep, kPairBlock / 8) : kPairSample + 1;
                blocks.dirFirst = -1;
                blocks.dir.resize(8 * qsizetype(std::min<qint64>(std::max<qint64>(count, blocks.dirStep), m_pairCount - first)));
                if (!ReadBytes(m_pairsAt + 8 * qint64(first), blocks.dir.size(), blocks.dir)) return false;
                blocks.dirFirst = first;
            }
            dir = blocks.dir.constData() + 8 * (first - blocks.dirFirst);
        }
        quint32 low = 0, high = std::min<quint32>(kPairSample, count);
        while (low < high) {
            const quint32 mid = low + (high - low) / 2;
            if (int(countsU32At(dir + 8 * qint64(mid))) < record) low = mid + 1;
            else high = mid;
        }
        if (low >= count || int(countsU32At(dir + 8 * qint64(low))) != record) return false;
        const qint64 from = countsU32At(dir + 8 * qint64(low) + 4);
        const qint64 to = low + 1 < count ? countsU32At(dir + 8 * qint64(low) + 12) : m_pairsEnd;
        if (from > to || to > m_pairsEnd) return false;
        size = qsizetype(to - from);
        if (!m_mapped) {
            bytes = m_data + from;
            return true;
        }
        if (blocks.signaturesAt < 0 || from < blocks.signaturesAt || to > blocks.signaturesAt + blocks.signatures.size()) {
            const bool follows = blocks.signaturesAt >= 0 && from >= blocks.signaturesAt &&
                                 from < blocks.signaturesAt + blocks.signatures.size() + 2 * blocks.step;
            blocks.step = follows ? std::min(2 * blocks.step, kPairBlock) : kFirstPairBlock;
            blocks.signaturesAt = -1;
            if (!ReadBytes(from, std::min(m_pairsEnd - from, std::max<qint64>(to - from, blocks.step)), blocks.signatures))
                return false;
            blocks.signaturesAt = from;
        }
        bytes = blocks.signatures.constData() + (from - blocks.signaturesAt);
        return true;
    }
    /// Lets the mapped pages of the pair signatures go from the process (after a walk over
    /// all of them).
    void ReleasePairs() const {
        if (m_mapped && m_pairCount > 0) releasePages(m_data + m_pairsAt, m_data + m_pairsEnd);
    }
    /// The word places: how many words have them, and (through the mapping, after
    /// CheckAll: for the merge and the index check) entry `i`'s word and value.
    quint32 PlaceWords() const { return m_placeWords; }
    std::u16string_view PlaceWordAt(quint32 i, std::u16string& buffer) const { return entryWord(m_placesAt, i, buffer); }
    QByteArray PlacesAt(quint32 i) const { return entryValue(m_placesAt, i); }
    /// Lets the mapped pages of the word places go (after a walk over them).
    void ReleasePlaces() const {
        if (m_mapped && m_placesAt > 0) releasePages(m_data + m_placesAt, m_data + m_end);
    }
    /// Bytes [at, at + size) of the body into `into`, checked (read from the file when it is
    /// mapped, so that its pages do not stay resident); false when they lie outside it or do
    /// not check.
    bool ReadBytes(qint64 at, qint64 size, QByteArray& into) const {
        if (at < m_dir || size < 0 || at + size > m_end || !Checked(at, at + size)) return false;
        into.resize(qsizetype(size));
        if (!m_mapped) {
            std::memcpy(into.data(), m_data + at, std::size_t(size));
            return true;
        }
        return ::pread(m_file.handle(), into.data(), std::size_t(size), at) == size;
    }
    /// Where the places of `word` lie in the file (offset and size); false when it has none
    /// (or the blocks read do not check: Damaged). Halves the places' directory where it lies,
    /// as Find halves the words': a phrase searched again reads nothing from the file for it.
    bool FindPlaces(std::u16string_view word, qint64& at, qint64& size) const {
        quint32 low = 0, high = m_placeWords;
        while (low < high) {
            const quint32 mid = low + (high - low) / 2;
            const int c = compare(m_placesAt, mid, word);
            if (c == 2) return false;
            if (c == 0) {
                const char* entry = m_data + m_placesAt + 16 * qint64(mid);
                at = countsU32At(entry + 8);
                size = countsU32At(entry + 12);
                return at >= m_dir && at + size <= m_end;
            }
            if (c < 0) low = mid + 1;
            else high = mid;
        }
        return false;
    }
    /// The value of `word`, or nothing when the file has no entry for it (or the blocks read
    /// do not check: Damaged).
    std::optional<QByteArray> Find(QStringView word) const {
        const std::u16string_view want = unitsOf(word);
        quint32 low = 0, high = m_words;
        while (low < high) {
            const quint32 mid = low + (high - low) / 2;
            const int c = compare(m_dir, mid, want);
            if (c == 2) return std::nullopt;
            if (c == 0) {
                const char* entry = m_data + m_dir + 16 * qint64(mid);
                const qint64 value = countsU32At(entry + 8), bytes = countsU32At(entry + 12);
                if (value < m_dir || value + bytes > m_end || !Checked(value, value + bytes)) return std::nullopt;
                return ValueAt(mid);
            }
            if (c < 0) low = mid + 1;
            else high = mid;
        }
        return std::nullopt;
    }

private:
    /// Entry `i`'s word, and its value not copied, of the directory at `dir` (16 bytes an entry:
    /// the word's offset and length in UTF-16 units, the value's offset and length in bytes),
    /// within the body (an entry out of it reads as empty).
    std::u16string_view entryWord(qint64 dir, quint32 i, std::u16string& buffer) const {
        const char* entry = m_data + dir + 16 * qint64(i);
        const qint64 at = countsU32At(entry), units = countsU32At(entry + 4);
        buffer.clear();
        if (at < m_dir || at + 2 * units > m_end) return buffer;
        buffer.resize(std::size_t(units));
        for (std::size_t k = 0; k < buffer.size(); ++k) buffer[k] = char16_t(qFromLittleEndian<quint16>(m_data + at + 2 * k));
        return buffer;
    }
    QByteArray entryValue(qint64 dir, quint32 i) const {
        const char* entry = m_data + dir + 16 * qint64(i);
        const qint64 at = countsU32At(entry + 8), bytes = countsU32At(entry + 12);
        if (at < m_dir || at + bytes > m_end) return {};
        return QByteArray::fromRawData(m_data + at, qsizetype(bytes));
    }
    /// Entry `i`'s word of the directory at `dir` against `want`, by UTF-16 unit; 2 when its
    /// bytes do not check.
    int compare(qint64 dir, quint32 i, std::u16string_view want) const {
        const qint64 entryAt = dir + 16 * qint64(i);
        if (!Checked(entryAt, entryAt + 16)) return 2;
        const char* entry = m_data + entryAt;
        const qint64 at = countsU32At(entry);
        const std::size_t length = countsU32At(entry + 4);
        if (at < m_dir || at + 2 * qint64(length) > m_end || !Checked(at, at + 2 * qint64(length))) {
            m_damaged = true;
            return 2;
        }
        const char* word = m_data + at;
        for (std::size_t k = 0; k < length && k < want.size(); ++k) {
            const char16_t c = char16_t(qFromLittleEndian<quint16>(word + 2 * k));
            if (c != want[k]) return c < want[k] ? -1 : 1;
        }
        return length < want.size() ? -1 : length > want.size() ? 1 : 0;
    }
    /// Whether the blocks holding [from, to) check (each checked once); a block that does not
    /// leaves the image damaged.
    bool Checked(qint64 from, qint64 to) const {
        if (m_damaged) return false;
        if (from >= to) return true;
        const qint64 first = (from - m_dir) / m_block, last = (to - 1 - m_dir) / m_block;
        for (qint64 b = first; b <= last; ++b) {
            if (m_blockChecked[std::size_t(b)]) continue;
            const qint64 at = m_dir + b * m_block, n = std::min(m_block, m_end - at);
            const char* bytes = m_data + at;
            if (m_mapped) {
                // read from the file, not through the mapping: a block checked for a few bytes
                // of it leaves the rest of its pages out of the process
                m_blockBytes.resize(qsizetype(n));
                if (::pread(m_file.handle(), m_blockBytes.data(), std::size_t(n), at) != n) {
                    m_damaged = true;
                    return false;
                }
                bytes = m_blockBytes.constData();
            }
            if (BlockChecksum(bytes, n, quint64(b)) != qFromLittleEndian<quint64>(m_data + m_end + 8 * b)) {
                m_damaged = true;
                return false;
            }
            m_blockChecked[std::size_t(b)] = true;
        }
        return true;
    }
    /// The record of every kPairSample-th signature entry, made at the first need (the
    /// entries checked then); false when they do not check or are not ascending.
    bool pairSample() const {
        if (m_pairSampled) return !m_pairSample.empty();
        m_pairSampled = true;
        QByteArray entries;
        if (!ReadBytes(m_pairsAt, 8 * qint64(m_pairCount), entries)) return false;
        qint64 previousAt = m_pairsAt + 8 * qint64(m_pairCount);
        for (quint32 i = 0; i < m_pairCount; ++i) {
            const int record = int(countsU32At(entries.constData() + 8 * qint64(i)));
            const qint64 at = countsU32At(entries.constData() + 8 * qint64(i) + 4);
            if (at < previousAt || at > m_pairsEnd || (i > 0 && record <= int(countsU32At(entries.constData() + 8 * qint64(i - 1))))) {
                m_pairSample.clear();
                return false;
            }
            previousAt = at;
            if (i % kPairSample == 0) m_pairSample.push_back(record);
        }
        return true;
    }

    bool check() {
        if (std::memcmp(m_data, kCountsMagic, sizeof kCountsMagic) != 0) return false;
        const qint64 stampSize = countsU32At(m_data + 8);
        m_words = countsU32At(m_data + 12);
        m_dir = kCountsHeader + ((stampSize + 3) & ~qint64(3));
        m_end = countsU32At(m_data + 48);
        m_block = countsBlockOf(m_data);
        if (m_block == 0 || m_dir > m_end || m_end > m_size) return false;
        const qint64 blocks = (m_end - m_dir + m_block - 1) / m_block;
        if (m_size - m_end != 8 * blocks) return false;
        if (qFromLittleEndian<quint64>(m_data + 16) != HeaderChecksum(m_data, m_dir, m_end, m_size)) return false;
        m_blockChecked.assign(std::size_t(blocks), false);
        if (m_dir + 16 * qint64(m_words) > m_end) return false;
        m_pairsAt = countsU32At(m_data + 24);
        m_pairCount = countsU32At(m_data + 28);
        m_pairRules = qFromLittleEndian<quint64>(m_data + 32);
        m_placesAt = countsU32At(m_data + 40);
        m_placeWords = countsU32At(m_data + 44);
        m_pairsEnd = m_placesAt > 0 ? m_placesAt : m_end;
        if (m_pairsAt == 0 || m_pairRules == 0) {
            m_pairsAt = m_pairCount = 0;
            m_pairRules = 0;
            m_placesAt = m_placeWords = 0;
        } else {
            // the signatures' entries after the words, the places' after the signatures
            if (m_pairsAt < m_dir + 16 * qint64(m_words) || m_pairsAt + 8 * qint64(m_pairCount) > m_pairsEnd ||
                m_pairsEnd > m_end)
                return false;
            if (m_placesAt > 0 && m_placesAt + 16 * qint64(m_placeWords) > m_end) return false;
        }
        stamp = QByteArray(m_data + kCountsHeader, stampSize);
        return true;
    }

    QFile m_file;
    QByteArray m_read;
    const char* m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_dir = 0;
    /// Where the body ends and the block sums begin.
    qint64 m_end = 0;
    /// The body's block size (countsBlockOf).
    qint64 m_block = kCountsBlock;
    quint32 m_words = 0;
    qint64 m_pairsAt = 0;
    quint32 m_pairCount = 0;
    quint64 m_pairRules = 0;
    /// Where the signatures end: the word places' offset, or the body's end.
    qint64 m_pairsEnd = 0;
    qint64 m_placesAt = 0;
    quint32 m_placeWords = 0;
    bool m_mapped = false;
    /// Per block of the body: checked already.
    mutable std::vector<bool> m_blockChecked;
    mutable QByteArray m_blockBytes;
    mutable bool m_damaged = false;
    /// The record of every kPairSample-th signature entry (pairSample).
    mutable std::vector<int> m_pairSample;
    mutable bool m_pairSampled = false;
    static constexpr quint32 kPairSample = 128;
    /// The signatures read at once by a search: from kFirstPairBlock bytes up to kPairBlock.
    static constexpr qint64 kFirstPairBlock = 1024;
    static constexpr qint64 kPairBlock = 64 * 1024;
};

}  // namespace fulltext
