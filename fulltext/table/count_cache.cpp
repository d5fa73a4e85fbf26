#include "fulltext/table/count_cache.h"

#include "fulltext/errors.h"
#include "fulltext/index_checking.h"
#include "fulltext/pair_signature.h"
#include "fulltext/table/internal/count_file.h"
#include "fulltext/table/internal/count_file_image.h"
#include "platform/base/run_quietly.h"
#include "platform/base/scope_exit.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QtEndian>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

namespace fulltext {

using namespace count_file;

namespace {

constexpr char kLogMagic[8] = {'D', 'X', 'C', 'L', 'O', 'G', '0', '3'};
/// A log's pair change that keeps no signature.
constexpr quint32 kNoSignature = 0xFFFFFFFFu;
constexpr qint64 kLogHeader = 24;
/// A record's length and checksum before its payload.
constexpr qint64 kLogRecordHead = 12;
/// The bytes of a log before where it was read up to that are checked again before only
/// what was appended since is read.
constexpr qint64 kLogTailChecked = 4096;


CountsFileKey countsFileKey(const QByteArray& nativePath) {
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0) return {};
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

void appendU32(QByteArray& out, quint32 v) {
    char bytes[4];
    qToLittleEndian<quint32>(v, bytes);
    out.append(bytes, 4);
}

/// A log record of `changes` and `pairChanges` (made by `pairRules`) made for the word table's
/// identity `stamp`.
QByteArray logRecord(const QByteArray& stamp, const std::vector<CountChange>& changes, quint64 pairRules,
                     const std::vector<PairChange>& pairChanges) {
    QByteArray payload;
    appendU32(payload, quint32(stamp.size()));
    payload.append(stamp);
    appendU32(payload, quint32(changes.size()));
    for (const CountChange& c : changes) {
        appendU32(payload, quint32(c.word.size()));
        for (QChar unit : c.word) {
            char bytes[2];
            qToLittleEndian<quint16>(unit.unicode(), bytes);
            payload.append(bytes, 2);
        }
        appendU32(payload, quint32(c.record));
        appendU32(payload, quint32(c.count));
    }
    char rules[8];
    qToLittleEndian<quint64>(pairRules, rules);
    payload.append(rules, 8);
    appendU32(payload, quint32(pairChanges.size()));
    for (const PairChange& c : pairChanges) {
        appendU32(payload, quint32(c.record));
        appendU32(payload, c.signature ? quint32(c.signature->size()) : kNoSignature);
        if (c.signature) {
            payload.append(*c.signature);
            appendU32(payload, quint32(c.positions.size()));
            payload.append(c.positions);
        }
    }
    QByteArray out(kLogRecordHead, '\0');
    qToLittleEndian<quint32>(quint32(payload.size()), out.data());
    qToLittleEndian<quint64>(CountCache::Checksum(payload.constData(), payload.size()), out.data() + 4);
    return out + payload;
}

/// Appends `bytes` to the file at `nativePath`, which exists.
bool appendToFile(const QByteArray& nativePath, const QByteArray& bytes) {
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    return done == bytes.size();
}

/// Only the process's own rows: whether this process wrote the file since `before`.
bool wroteSince(const db::ChangeStamp& before, const db::ChangeStamp& now) {
    return !now.IsNull() && now.open == before.open && now.local != before.local;
}

}  // namespace

namespace {

/// Checksum's steps over `bytes` (a multiple of 8 unless the last part) from the state `h`.
quint64 checksumStep(quint64 h, const char* bytes, qint64 size) {
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, bytes + i, sizeof w);
        h = (h ^ qFromLittleEndian(w)) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < size; ++i) h = (h ^ quint8(bytes[i])) * 0x100000001B3ull;
    return h;
}

}  // namespace

quint64 CountCache::Checksum(const char* bytes, qint64 size) {
    const quint64 h = checksumStep(0x9E3779B97F4A7C15ull ^ quint64(size), bytes, size);
    return h ^ (h >> 32);
}

QString CountCache::PathFor(const QString& wordTablePath) {
    const QFileInfo info(wordTablePath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".counts");
}

QString CountCache::LogPathFor(const QString& wordTablePath) { return PathFor(wordTablePath) + QStringLiteral("-log"); }

struct CountCache::Log {
    CountsFileKey key;
    /// The base it names (its stored checksum and size).
    quint64 baseChecksum = 0;
    qint64 baseSize = -1;
    /// Whether it names the base it was read beside (else it is not read), and whether every
    /// record checked.
    bool bound = false;
    bool whole = false;
    /// The bytes read, and the Checksum of the last of them (up to kLogTailChecked after the
    /// header): a log that only grew since is read from there.
    qint64 readTo = 0;
    quint64 readSum = 0;
    QByteArray stamp;
    /// Per word, the (record, count) changes in the order made.
    std::map<std::u16string, std::vector<std::pair<int, int>>, std::less<>> changes;
    /// Per record, its last pair signature (none: not kept), made by pairRules; pairsMixed
    /// when they were made by more than one set of rules (or by none).
    std::map<int, std::optional<QByteArray>> signatures;
    /// Per record with a signature there, its word places (fulltext::RecordPositions).
    std::map<int, QByteArray> positions;
    quint64 pairRules = 0;
    bool pairsMixed = false;

    /// Reads the records in [p, end): false when one does not check.
    bool Parse(const char* p, const char* end) {
        while (p < end) {
            if (end - p < kLogRecordHead) return false;
            const qint64 size = countsU32At(p);
            if (end - p - kLogRecordHead < size) return false;
            const char* q = p + kLogRecordHead;
            const char* last = q + size;
            if (qFromLittleEndian<quint64>(p + 4) != Checksum(q, size) || size < 4) return false;
            const qint64 stampSize = countsU32At(q);
            if (last - q - 4 < stampSize) return false;
            QByteArray recordStamp(q + 4, stampSize);
            q += 4 + stampSize;
            if (last - q < 4) return false;
            quint32 counted = countsU32At(q);
            q += 4;
            for (; counted > 0; --counted) {
                if (last - q < 4) return false;
                const qint64 units = countsU32At(q);
                if (last - q - 4 < 2 * units + 8) return false;
                std::u16string word(std::size_t(units), u'\0');
                for (qint64 k = 0; k < units; ++k) word[std::size_t(k)] = char16_t(qFromLittleEndian<quint16>(q + 4 + 2 * k));
                q += 4 + 2 * units;
                const int record = int(countsU32At(q));
                const quint32 count = countsU32At(q + 4);
                q += 8;
                if (count > 0xFFFF) return false;
                changes[std::move(word)].emplace_back(record, int(count));
            }
            if (last - q < 12) return false;
            const quint64 rules = qFromLittleEndian<quint64>(q);
            quint32 left = countsU32At(q + 8);
            q += 12;
            if (left > 0) {
                if (rules == 0 || (pairRules != 0 && rules != pairRules)) pairsMixed = true;
                pairRules = rules;
            }
            for (; left > 0; --left) {
                if (last - q < 8) return false;
                const int record = int(countsU32At(q));
                const quint32 size = countsU32At(q + 4);
                q += 8;
                if (size == kNoSignature) {
                    signatures[record] = std::nullopt;
                    positions.erase(record);
                    continue;
                }
                if (last - q < qint64(size) + 4) return false;
                signatures[record] = QByteArray(q, qsizetype(size));
                q += size;
                const quint32 placesSize = countsU32At(q);
                q += 4;
                if (last - q < qint64(placesSize)) return false;
                positions[record] = QByteArray(q, qsizetype(placesSize));
                q += placesSize;
            }
            if (q != last) return false;
            stamp = std::move(recordStamp);
            p = last;
        }
        return true;
    }
};

void CountCache::readLog(const Image& base) {
    const CountsFileKey now = countsFileKey(m_logNative);
    if (now.size < 0) {
        m_log.reset();
        return;
    }
    if (m_log && m_log->key == now && m_log->baseChecksum == base.StoredChecksum() && m_log->baseSize == base.Size()) return;
    std::shared_ptr<Log> previous = std::move(m_log);
    auto log = std::make_shared<Log>();
    log->baseChecksum = base.StoredChecksum();
    log->baseSize = base.Size();
    m_log = log;
    QFile file(m_logPath);
    struct stat st {};
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &st) != 0) {
        log->bound = true;  // unreadable: distrusted
        log->key.size = -2;
        return;
    }
    log->key = {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
    const QByteArray head = file.read(kLogHeader);
    log->bound = head.size() == kLogHeader && std::memcmp(head.constData(), kLogMagic, sizeof kLogMagic) == 0 &&
                 qFromLittleEndian<quint64>(head.constData() + 8) == base.StoredChecksum() &&
                 qint64(qFromLittleEndian<quint64>(head.constData() + 16)) == base.Size();
    if (!log->bound) return;
    // The bytes before `to` that tell a log appended to from one rewritten in its place.
    const auto tailSum = [&](qint64 to) -> std::optional<quint64> {
        const qint64 from = std::max(kLogHeader, to - kLogTailChecked);
        if (!file.seek(from)) return std::nullopt;
        const QByteArray tail = file.read(to - from);
        if (tail.size() != to - from) return std::nullopt;
        return Checksum(tail.constData(), tail.size());
    };
    qint64 from = kLogHeader;
    // Appended to since it was read whole (the same file, its bytes before where the reading
    // stopped as they were): only the new records are read.
    if (previous && previous->bound && previous->whole && previous->baseChecksum == log->baseChecksum &&
        previous->baseSize == log->baseSize && previous->key.device == log->key.device && previous->key.inode == log->key.inode &&
        previous->readTo <= log->key.size && tailSum(previous->readTo) == previous->readSum) {
        if (previous.use_count() == 1) {
            // no search holds it: taken over as it is
            log->changes = std::move(previous->changes);
            log->signatures = std::move(previous->signatures);
            log->positions = std::move(previous->positions);
        } else {
            log->changes = previous->changes;
            log->signatures = previous->signatures;
            log->positions = previous->positions;
        }
        log->pairRules = previous->pairRules;
        log->pairsMixed = previous->pairsMixed;
        log->stamp = previous->stamp;
        from = previous->readTo;
    }
    if (!file.seek(from)) {
        log->key.size = -2;
        return;
    }
    const QByteArray rest = file.readAll();
    log->whole = log->Parse(rest.constData(), rest.constData() + rest.size());
    log->readTo = from + rest.size();
    if (log->key.size != log->readTo) log->key.size = -2;  // grown while read: read again next time
    const std::optional<quint64> sum = tailSum(log->readTo);
    if (sum) log->readSum = *sum;
    else log->whole = false;
}

namespace {

/// `pairs` with `changes` made in order (a count below 2 removes the record).
void applyChanges(std::vector<std::pair<int, int>>& pairs, const std::vector<std::pair<int, int>>& changes) {
    std::map<int, int> counts(pairs.begin(), pairs.end());
    for (const auto& [record, count] : changes) {
        if (count >= 2) counts[record] = count;
        else counts.erase(record);
    }
    pairs.assign(counts.begin(), counts.end());
}

}  // namespace

/// A phrase answered from the word places of the base (and the log's records).
struct CountCache::PhraseReading {
    /// One phrase word's places in the base, read ascending by record in blocks of its own.
    struct Cursor {
        bool kept = false;    ///< the word has places in the base
        bool broken = false;  ///< they could not be read
        qint64 at = 0, end = 0;  ///< the next record's entry, and the places' end
        bool started = false;
        qint64 record = 0;  ///< the record of the entry read last
        qint64 placesAt = 0, placesSize = 0;
        QByteArray block;
        qint64 blockAt = -1;
        qint64 step = 0;
    };
    std::vector<std::u16string> words;  ///< the phrase's words, each once
    std::vector<int> wordOf;            ///< per phrase word: its index in `words`
    std::vector<Cursor> cursors;        ///< per word
    std::vector<std::vector<quint32>> places;
    std::map<std::u16string, QByteArray> logged;
    /// Above 0: the words are asked for nearness within this many places (BeginNear).
    int nearWord = 0;

    static constexpr qint64 kFirstBlock = 4096;
    static constexpr qint64 kBlock = 64 * 1024;

    /// Bytes [from, from + n) of a cursor's places, read into its block when not held.
    static const char* bytesAt(const Image& image, Cursor& c, qint64 from, qint64 n) {
        if (c.blockAt >= 0 && from >= c.blockAt && from + n <= c.blockAt + c.block.size()) return c.block.constData() + (from - c.blockAt);
        c.step = c.blockAt >= 0 ? std::min<qint64>(2 * c.step, kBlock) : kFirstBlock;
        const qint64 size = std::min(c.end - from, std::max(n, c.step));
        c.blockAt = -1;
        if (size < n || !image.ReadBytes(from, size, c.block)) return nullptr;
        c.blockAt = from;
        return c.block.constData();
    }

    /// Moves word `i`'s cursor to `record`: 1 when the word has places there (read into
    /// places[i]), 0 when not, -1 when they cannot be read.
    int seek(const Image& image, std::size_t i, int record) {
        Cursor& c = cursors[i];
        if (c.broken) return -1;
        if (!c.kept) return 0;
        while (!c.started || c.record < record) {
            // Entries whose step and size are one byte each (nearly all of a common word's),
            // where the block holds them: stepped over here; anything else, and the entry
            // past the block, goes the general way below.
            if (c.started && c.blockAt >= 0) {
                const char* const base = c.block.constData();
                const qint64 held = c.blockAt + c.block.size();
                while (c.record < record && c.at >= c.blockAt && c.at + 2 <= held && c.at + 2 <= c.end) {
                    const quint8 step = quint8(base[c.at - c.blockAt]), size = quint8(base[c.at - c.blockAt + 1]);
                    if (((step | size) & 0x80) || step == 0 || c.at + 2 + size > c.end) break;
                    c.record += step;
                    c.placesAt = c.at + 2;
                    c.placesSize = size;
                    c.at = c.placesAt + size;
                }
                if (c.record >= record) break;
            }
            if (c.at >= c.end) return 0;
            const qint64 head = std::min<qint64>(20, c.end - c.at);
            const char* p = bytesAt(image, c, c.at, head);
            const char* q = p;
            quint64 step = 0, size = 0;
            // (a common word's entries are stepped over by the thousand: the one-byte varints,
            // most of them, are read here)
            const auto varint = [&](quint64& v) {
                if (q < p + head && !(quint8(*q) & 0x80)) {
                    v = quint8(*q++);
                    return true;
                }
                return ReadVarint(q, p + head, v);
            };
            if (!p || !varint(step) || !varint(size) || (c.started && step == 0)) {
                c.broken = true;
                return -1;
            }
            c.record = c.started ? c.record + qint64(step) : (qint64(step >> 1) ^ -qint64(step & 1));
            c.started = true;
            c.placesAt = c.at + (q - p);
            c.placesSize = qint64(size);
            c.at = c.placesAt + c.placesSize;
            if (c.at > c.end) {
                c.broken = true;
                return -1;
            }
        }
        if (c.record != record) return 0;
        const char* p = bytesAt(image, c, c.placesAt, c.placesSize);
        if (!p || !RecordPositions::Places(p, p + c.placesSize, places[i])) {
            c.broken = true;
            return -1;
        }
        return 1;
    }

    /// Whether the phrase's words stand at consecutive places (places read for each word).
    bool holds() const {
        const std::vector<quint32>& firsts = places[std::size_t(wordOf[0])];
        for (quint32 place : firsts) {
            bool all = true;
            for (std::size_t k = 1; k < wordOf.size() && all; ++k) {
                const std::vector<quint32>& at = places[std::size_t(wordOf[k])];
                all = std::binary_search(at.begin(), at.end(), place + quint32(k));
            }
            if (all) return true;
        }
        return false;
    }

    /// For nearness (words distinct, places read for each word): 1 when, at a place of one
    /// word, every word stands at one of the last `nearWord` places and the places between
    /// are each a word's of them (consecutive: one field), 0 when at no place every word
    /// stands that near, -1 when they do only with places between that no word of them holds
    /// (a field may end there: the record is to be read).
    int nearHolds() const {
        const std::size_t n = places.size();
        std::vector<std::size_t> next(n, 0);
        std::vector<qint64> last(n, -1);
        std::vector<quint32> window(n);
        bool across = false;
        for (;;) {
            // the next place of any word, in place order
            std::size_t w = n;
            for (std::size_t k = 0; k < n; ++k)
                if (next[k] < places[k].size() && (w == n || places[k][next[k]] < places[w][next[w]])) w = k;
            if (w == n) return across ? -1 : 0;
            const quint32 place = places[w][next[w]++];
            last[w] = place;
            bool near = true;
            for (std::size_t k = 0; k < n && near; ++k)
                near = last[k] >= 0 && qint64(place) < last[k] + nearWord;
            if (!near) continue;
            for (std::size_t k = 0; k < n; ++k) window[k] = quint32(last[k]);
            std::sort(window.begin(), window.end());
            bool consecutive = true;
            for (std::size_t k = 1; k < n && consecutive; ++k) consecutive = window[k] == window[k - 1] + 1;
            if (consecutive) return 1;
            across = true;
        }
    }

    int answer() const { return nearWord > 0 ? nearHolds() : (holds() ? 1 : 0); }
};

bool CountCache::BeginNear(quint64 rules, const QStringList& words, int nearWord) {
    if (nearWord < 1 || QSet<QString>(words.begin(), words.end()).size() != words.size()) {
        m_phrase.reset();
        return false;
    }
    if (!BeginPhrase(rules, words)) return false;
    m_phrase->nearWord = nearWord;
    return true;
}

bool CountCache::BeginPhrase(quint64 rules, const QStringList& words) {
    m_phrase.reset();
    if (!PairsReadable(rules) || words.size() < 2 || m_reading.base->PlaceWords() == 0) return false;
    auto phrase = std::make_unique<PhraseReading>();
    for (const QString& w : words) {
        const std::u16string_view units = unitsOf(w);
        const auto at = std::find(phrase->words.begin(), phrase->words.end(), units);
        phrase->wordOf.push_back(int(at - phrase->words.begin()));
        if (at == phrase->words.end()) phrase->words.emplace_back(units);
    }
    phrase->cursors.resize(phrase->words.size());
    phrase->places.resize(phrase->words.size());
    for (std::size_t i = 0; i < phrase->words.size(); ++i) {
        PhraseReading::Cursor& c = phrase->cursors[i];
        qint64 at = 0, size = 0;
        if (m_reading.base->FindPlaces(phrase->words[i], at, size)) {
            c.kept = true;
            c.at = at;
            c.end = at + size;
        }
    }
    m_phrase = std::move(phrase);
    return true;
}

int CountCache::PhraseAt(int record) {
    if (!m_phrase || !m_reading.base) return -1;
    PhraseReading& phrase = *m_phrase;
    if (m_reading.log && !m_reading.log->signatures.empty()) {
        const auto changed = m_reading.log->signatures.find(record);
        if (changed != m_reading.log->signatures.end()) {
            // changed since the base: its places as the log has them
            const auto placed = m_reading.log->positions.find(record);
            if (!changed->second || placed == m_reading.log->positions.end() || !recordPlacesByWord(placed->second, phrase.logged))
                return -1;
            for (std::size_t i = 0; i < phrase.words.size(); ++i) {
                const auto word = phrase.logged.find(phrase.words[i]);
                if (word == phrase.logged.end() ||
                    !RecordPositions::Places(word->second.constData(), word->second.constData() + word->second.size(), phrase.places[i]))
                    return -1;
            }
            return phrase.answer();
        }
    }
    for (std::size_t i = 0; i < phrase.words.size(); ++i)
        if (phrase.seek(*m_reading.base, i, record) != 1) return -1;
    return phrase.answer();
}

CountCache::State CountCache::state() {
    State s;
    m_last = {};  // so that a log no search holds is taken over as it is when it grew
    s.base = image();
    if (!s.base) {
        m_log.reset();
        m_last = {};
        return s;
    }
    readLog(*s.base);
    s.stamp = s.base->Damaged() ? QByteArray() : s.base->stamp;
    s.pairRules = s.base->PairRules();
    if (m_log && m_log->bound) {
        s.log = m_log;
        if (!m_log->whole) s.stamp.clear();
        else if (!m_log->stamp.isEmpty()) s.stamp = m_log->stamp;
        if (m_log->pairsMixed || (m_log->pairRules != 0 && m_log->pairRules != s.pairRules)) s.pairRules = 0;
    }
    m_last = s;
    return s;
}

std::shared_ptr<CountCache> CountCache::For(const QString& wordTablePath) {
    static QMutex lock;
    static std::map<QString, std::weak_ptr<CountCache>> caches;
    const QMutexLocker locked(&lock);
    const QString key = QFileInfo(wordTablePath).absoluteFilePath();
    std::weak_ptr<CountCache>& slot = caches[key];
    std::shared_ptr<CountCache> cache = slot.lock();
    if (!cache) {
        cache = std::make_shared<CountCache>(key);
        slot = cache;
    }
    // entries of caches gone are dropped on the way
    for (auto it = caches.begin(); it != caches.end();)
        it = it->second.expired() ? caches.erase(it) : std::next(it);
    return cache;
}

CountCache::CountCache(QString wordTablePath)
    : m_tablePath(std::move(wordTablePath)),
      m_countsPath(PathFor(m_tablePath)),
      m_countsNative(QFile::encodeName(m_countsPath)),
      m_logPath(LogPathFor(m_tablePath)),
      m_logNative(QFile::encodeName(m_logPath)) {}

std::shared_ptr<CountCache::Image> CountCache::image() {
    const CountsFileKey key = countsFileKey(m_countsNative);
    if (key.size < 0) {
        m_image.reset();
        return nullptr;
    }
    if (!m_image || !(m_image->key == key)) m_image = Image::Read(m_countsPath);
    return m_image;
}

void CountCache::Rebuild(const QString& wordTablePath, QHash<QString, std::vector<std::pair<int, int>>>& multiples) {
    Rebuild(wordTablePath, multiples, PairSignatures{});
}

void CountCache::Rebuild(const QString& wordTablePath, QHash<QString, std::vector<std::pair<int, int>>>& multiples,
                         const PairSignatures& pairs) {
    Rebuild(wordTablePath, multiples, pairs, db::FileIdentity{});
}

void CountCache::Rebuild(const QString& wordTablePath, QHash<QString, std::vector<std::pair<int, int>>>& multiples,
                         const PairSignatures& pairs, const db::FileIdentity& built) {
    const std::shared_ptr<CountCache> cache = For(wordTablePath);
    cache->m_tracking = false;
    cache->m_behind = BehindRule::None;
    cache->m_currentAt = {};
    cache->m_changes.clear();
    cache->m_pairChanges.clear();
    cache->m_reading = {};
    cache->m_phrase.reset();
    cache->m_last = {};
    cache->m_image.reset();
    cache->m_log.reset();
    base::RunQuietly(lcFulltext(), "writing the word counts", [&] {
        db::FileIdentity id = db::ReadFileIdentity(cache->m_tablePath);
        if (id.IsNull()) return;
        if (!built.IsNull() && built.stamp != id.stamp) {
            // Another program changed the word table between the build and now: the counts
            // were read before its change, so they carry the built table's stamp and stay
            // distrusted until they are made again.
            qCInfo(lcFulltext) << "The word table" << cache->m_tablePath
                               << "changed after it was built; its word counts are kept as distrusted";
            cache->m_behind = BehindRule::OtherWriter;
            id = built;
        }
        std::vector<std::pair<QString, QByteArray>> entries;
        entries.reserve(std::size_t(multiples.size()));
        for (auto it = multiples.begin(); it != multiples.end(); ++it) {
            std::vector<std::pair<int, int>>& pairs = it.value();
            std::sort(pairs.begin(), pairs.end());
            entries.emplace_back(it.key(), EncodeMultiples(pairs));
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return unitsOf(a.first) < unitsOf(b.first); });
        // the signatures ascending by record, each record once (kept only when they are)
        const bool ascending = std::adjacent_find(pairs.records.begin(), pairs.records.end(), std::greater_equal<int>()) ==
                               pairs.records.end();
        const QByteArray bytes = Compose(id.stamp, entries, ascending ? &pairs : nullptr);
        if (bytes.isEmpty() || !db::WriteWholeFile(cache->m_countsPath, bytes)) {
            cache->m_behind = BehindRule::FileNotWritten;
            qCInfo(lcFulltext) << "The word counts of" << cache->m_tablePath << "could not be written; searches count from the records";
            return;
        }
        // the log names the base written before, so it is no longer read even if this fails
        QFile::remove(cache->m_logPath);
    });
}

QString CountCache::DifferenceFromFresh(const QString& wordTablePath, const QString& freshWordTablePath) {
    CountCache kept(QFileInfo(wordTablePath).absoluteFilePath());
    const State have = kept.state();
    if (!have.base || have.stamp.isEmpty() || have.stamp != db::ReadFileIdentity(wordTablePath).stamp) return {};
    const QString name = QFileInfo(wordTablePath).fileName();
    const std::shared_ptr<Image> want = Image::Read(PathFor(freshWordTablePath));
    if (!want || !want->CheckAll())
        return QStringLiteral("The word counts of \"%1\" are trusted, and a fresh build wrote none to compare them with.").arg(name);
    if (!have.base->CheckAll()) return {};  // damaged: distrusted from now on
    const auto text = [](const std::vector<std::pair<int, int>>& pairs) {
        QStringList parts;
        for (const auto& [record, count] : pairs) parts << QStringLiteral("%1:%2").arg(record).arg(count);
        return parts.join(u',');
    };
    std::map<std::u16string, std::vector<std::pair<int, int>>> haveCounts, wantCounts;
    std::u16string buffer;
    for (const auto& [image, into] : {std::pair{have.base.get(), &haveCounts}, std::pair{want.get(), &wantCounts}}) {
        for (quint32 i = 0; i < image->Count(); ++i) {
            std::vector<std::pair<int, int>> pairs;
            if (!DecodeMultiples(image->ValueAt(i), pairs))
                return QStringLiteral("The word counts of \"%1\" hold a value that does not decode.").arg(name);
            (*into)[std::u16string(image->WordAt(i, buffer))] = std::move(pairs);
        }
    }
    if (have.log) {
        for (const auto& [w, changes] : have.log->changes) {
            std::vector<std::pair<int, int>>& pairs = haveCounts[w];
            applyChanges(pairs, changes);
            if (pairs.empty()) haveCounts.erase(w);
        }
    }
    const auto word = [](const std::u16string& w) { return QString(reinterpret_cast<const QChar*>(w.data()), qsizetype(w.size())); };
    for (const auto& [w, pairs] : wantCounts) {
        const auto it = haveCounts.find(w);
        const std::vector<std::pair<int, int>> none;
        const std::vector<std::pair<int, int>>& held = it == haveCounts.end() ? none : it->second;
        if (held != pairs)
            return QStringLiteral("The word counts of \"%1\" give \"%2\" the counts %3, not %4.").arg(name, word(w), text(held), text(pairs));
    }
    for (const auto& [w, pairs] : haveCounts)
        if (!wantCounts.count(w))
            return QStringLiteral("The word counts of \"%1\" give \"%2\" the counts %3, which no record has.").arg(name, word(w), text(pairs));
    // The pair signatures, where they are trusted and the fresh build made them by the same rules.
    if (have.pairRules == 0 || want->PairRules() != have.pairRules) return {};
    std::map<int, QByteArray> haveSignatures, wantSignatures;
    for (quint32 i = 0; i < have.base->PairCount(); ++i) {
        const QByteArray signature = have.base->SignatureAt(i);
        haveSignatures[have.base->PairRecordAt(i)] = QByteArray(signature.constData(), signature.size());
    }
    if (have.log)
        for (const auto& [record, signature] : have.log->signatures) {
            if (signature) haveSignatures[record] = *signature;
            else haveSignatures.erase(record);
        }
    for (quint32 i = 0; i < want->PairCount(); ++i) {
        const QByteArray signature = want->SignatureAt(i);
        wantSignatures[want->PairRecordAt(i)] = QByteArray(signature.constData(), signature.size());
    }
    for (const auto& [record, signature] : wantSignatures) {
        const auto it = haveSignatures.find(record);
        // A record without a signature may hold any pair (it is read to be sure), so one whose
        // fresh signature holds none loses no answer: a record another writer added past the
        // index without words.
        if (it == haveSignatures.end() && std::all_of(signature.begin(), signature.end(), [](char b) { return b == 0; }))
            continue;
        if (it == haveSignatures.end())
            return QStringLiteral("The word pairs kept beside \"%1\" have no signature for record %2.").arg(name).arg(record);
        if (it->second != signature)
            return QStringLiteral("The word pairs kept beside \"%1\" give record %2 the signature %3, not %4.")
                .arg(name)
                .arg(record)
                .arg(QString::fromLatin1(it->second.toHex()), QString::fromLatin1(signature.toHex()));
    }
    for (const auto& [record, signature] : haveSignatures)
        if (!wantSignatures.count(record))
            return QStringLiteral("The word pairs kept beside \"%1\" hold a signature for record %2, which no record has.")
                .arg(name)
                .arg(record);
    // The word places, where both keep them.
    if (have.base->PlaceWords() == 0 || want->PlaceWords() == 0) return {};
    using Places = std::map<int, std::map<std::u16string, QByteArray>>;
    const auto placesOf = [&](const Image& image, Places& into) {
        std::u16string w;
        for (quint32 i = 0; i < image.PlaceWords(); ++i) {
            const std::u16string word(image.PlaceWordAt(i, w));
            const QByteArray value = image.PlacesAt(i);
            if (!forEachRecordPlaces(value.constData(), value.constData() + value.size(),
                                     [&](int record, const char* places, qsizetype size) { into[record][word] = QByteArray(places, size); }))
                return false;
        }
        image.ReleasePlaces();
        return true;
    };
    Places havePlaces, wantPlaces;
    if (!placesOf(*have.base, havePlaces) || !placesOf(*want, wantPlaces))
        return QStringLiteral("The word places kept beside \"%1\" hold a value that does not decode.").arg(name);
    if (have.log)
        for (const auto& [record, signature] : have.log->signatures) {
            havePlaces.erase(record);
            const auto placed = have.log->positions.find(record);
            if (signature && placed != have.log->positions.end() && !recordPlacesByWord(placed->second, havePlaces[record]))
                return QStringLiteral("The word places logged beside \"%1\" for record %2 do not decode.").arg(name).arg(record);
        }
    const auto placesText = [&](const std::map<std::u16string, QByteArray>& places) {
        QStringList parts;
        std::vector<quint32> at;
        for (const auto& [w, bytes] : places) {
            RecordPositions::Places(bytes.constData(), bytes.constData() + bytes.size(), at);
            QStringList numbers;
            for (quint32 p : at) numbers << QString::number(p);
            parts << word(w) + u':' + numbers.join(u',');
        }
        return parts.join(u' ');
    };
    for (const auto& [record, places] : wantPlaces) {
        const auto it = havePlaces.find(record);
        if (it == havePlaces.end())
            return QStringLiteral("The word places kept beside \"%1\" have none for record %2.").arg(name).arg(record);
        if (it->second != places)
            return QStringLiteral("The word places kept beside \"%1\" give record %2 the places %3, not %4.")
                .arg(name)
                .arg(record)
                .arg(placesText(it->second), placesText(places));
    }
    for (const auto& [record, places] : havePlaces)
        if (!wantPlaces.count(record) && !places.empty())
            return QStringLiteral("The word places kept beside \"%1\" hold places for record %2, which no record has.").arg(name).arg(record);
    return {};
}

QByteArray CountCache::TableStamp(const db::Table* open) {
    if (open && open->Active()) return db::ReadFileIdentity(*open).stamp;
    return db::ReadFileIdentity(m_tablePath).stamp;
}

bool CountCache::BeginReading(const QByteArray& tableStamp) {
    EndReading();
    if (tableStamp.isEmpty()) return false;
    // The counts kept hold for the word table as it is while its identity is the one they
    // were written for: a counts file written since is for another identity (or for this
    // one, with the same counts), so the file is looked at again only when the table moved.
    State read = m_last.base && m_last.stamp == tableStamp && !m_last.base->Damaged() ? m_last : state();
    if (!read.base || read.stamp.isEmpty() || read.stamp != tableStamp) return false;
    m_reading = std::move(read);
    return true;
}

bool CountCache::BeginReading(const QByteArray& tableStamp, const db::Table& open) {
    const bool read = BeginReading(tableStamp);
    if (!IndexChecking()) return read;
    if (read) {
        noteCurrent(open);
        return read;
    }
    // Counts this program saw current, left behind with only this program's commits of the
    // word table since and no rule naming why: a path that wrote the words without them.
    const db::ChangeStamp now = db::GetChangeStamp(open);
    if (m_behind == BehindRule::None && !ChangeUnderWay(open) && !m_currentAt.IsNull() && now.open == m_currentAt.open &&
        now.external == m_currentAt.external && now.local != m_currentAt.local)
        qCCritical(lcFulltext) << "The word counts kept beside" << m_tablePath
                               << "fell behind this program's own changes of the word table, with no rule naming why";
    return read;
}

bool CountCache::ChangeUnderWay(const db::Table& open) const {
    // a change whose transaction ended is not under way, written or not
    return m_openWrite.IsNull() ? m_tracking : open.InWriteTransaction();
}

void CountCache::noteCurrent(const db::Table& table) {
    m_currentAt = db::GetChangeStamp(table);
    m_behind = BehindRule::None;
}

bool CountCache::Current(const db::Table& open) {
    const QByteArray stamp = TableStamp(&open);
    if (stamp.isEmpty()) return false;
    const State held = m_last.base && m_last.stamp == stamp ? m_last : state();
    return held.base && held.stamp == stamp;
}

bool CountCache::CurrentAfresh(const db::Table& open) {
    CountCache afresh(QFileInfo(open.FilePath()).absoluteFilePath());
    return afresh.Current(open);
}

const char* CountCache::RuleText(BehindRule rule) {
    switch (rule) {
    case BehindRule::None: break;
    case BehindRule::WriteFailed: return "a write of the word table failed";
    case BehindRule::RolledBack: return "the transaction holding the change was rolled back";
    case BehindRule::OtherWriter: return "another program's commit came between this program's writes";
    case BehindRule::CountsWithoutCommit: return "counts changed with no commit of the word table";
    case BehindRule::FileNotWritten: return "the count file or its log could not be written";
    case BehindRule::NotCurrentBefore: return "the counts were not current when the change began";
    case BehindRule::Damaged: return "a block of the count file did not check";
    }
    return "no rule";
}

void CountCache::EndReading() {
    m_reading = {};
    m_pairBlocks.reset();
    m_phrase.reset();
}

bool CountCache::PairsReadable(quint64 rules) const {
    // a change of this program's noted and not yet written (its transaction runs) may have
    // changed records the signatures were made from
    return m_reading.base && rules != 0 && m_reading.pairRules == rules && m_changes.empty() && m_pairChanges.empty() &&
           m_openWrite.IsNull();
}

bool CountCache::MayHoldPairs(int record, const quint64* pairs, int count) {
    if (!m_reading.base) return true;
    if (m_reading.log && !m_reading.log->signatures.empty()) {
        const auto changed = m_reading.log->signatures.find(record);
        if (changed != m_reading.log->signatures.end()) {
            if (!changed->second) return true;
            return SignatureMayHold(changed->second->constData(), changed->second->size(), pairs, count);
        }
    }
    const char* bytes = nullptr;
    qsizetype size = 0;
    if (!m_pairBlocks) m_pairBlocks = std::make_unique<PairBlocks>();
    if (!m_reading.base->FindPairs(record, *m_pairBlocks, bytes, size)) return true;
    return SignatureMayHold(bytes, size, pairs, count);
}

bool CountCache::Multiples(QStringView word, WordMultiples& out) {
    out.Clear();
    if (!m_reading.base) return false;
    const std::optional<QByteArray> value = m_reading.base->Find(word);
    if (m_reading.base->Damaged()) return false;
    if (m_reading.log) {
        const auto changed = m_reading.log->changes.find(unitsOf(word));
        if (changed != m_reading.log->changes.end()) {
            // the log's few records over the base's list, which stays where it lies
            if (value) out.SetEncoded(value->constData(), value->constData() + value->size(), m_reading.base);
            out.SetChanges(changed->second);
            return true;
        }
    }
    // read where the base lies, as far as the search asks
    if (value) out.SetEncoded(value->constData(), value->constData() + value->size(), m_reading.base);
    return true;
}

void CountCache::settleTransaction(const db::Table& table) {
    if (m_openWrite.IsNull() || table.InWriteTransaction()) return;
    // The transaction ended: committed with this program's rows as it left them, or not.
    if (db::GetChangeStamp(table).Same(m_openWrite)) {
        ++m_commits;
    } else {
        if (m_tracking) m_behind = BehindRule::RolledBack;
        m_tracking = false;
    }
    m_openWrite = {};
}

bool CountCache::settleWhenTransactionEnds(const db::Table& table) {
    if (m_transactionEnd) return true;
    db::Database* database = db::Database::FindDatabase(table.DatabaseName());
    if (!database || !database->InTransaction()) return false;
    // The table is the connection's context: a table closed and freed before the end takes
    // the connection (and this cache's hold) with it, and the change stays unwritten.
    const db::Table* words = &table;
    m_transactionEnd = QObject::connect(database, &db::Database::TransactionEnded, words,
                                        [self = shared_from_this(), words]() noexcept {
        QObject::disconnect(self->m_transactionEnd);
        self->m_transactionEnd = {};
        if (words->Active()) self->flush(*words);
    });
    return true;
}

void CountCache::OwnWriteBegins(const db::Table& table) {
    base::RunQuietly(lcFulltext(), "noting a change of the word counts", [&] {
        settleTransaction(table);
        if (!m_tracking) {
            m_changes.clear();
            m_pairChanges.clear();
            m_pairRules = 0;
            m_commits = 0;
            m_openWrite = {};
            const db::FileIdentity id = db::ReadFileIdentity(m_tablePath);
            if (id.IsNull()) return;
            const State held = state();
            if (!held.base || held.stamp != id.stamp) {
                // distrusted already: nothing to keep up
                if (m_behind == BehindRule::None) m_behind = BehindRule::NotCurrentBefore;
                return;
            }
            m_tracking = true;
            m_from = id;
        }
        m_beforeWrite = db::GetChangeStamp(table);
    });
}

void CountCache::OwnWriteEnded(const db::Table& table, std::vector<CountChange> changes, bool endOfChange, quint64 pairRules,
                               std::vector<PairChange> pairChanges, std::function<void()> afterChange) noexcept {
    if (endOfChange && afterChange) m_afterChange = std::move(afterChange);
    if (!m_tracking) {
        // nothing to keep up; the change's check waits for its transaction's end
        if (endOfChange && !(table.InWriteTransaction() && settleWhenTransactionEnds(table))) flush(table);
        return;
    }
    base::RunQuietly(lcFulltext(), "noting a change of the word counts", [&] {
        const db::ChangeStamp now = db::GetChangeStamp(table);
        const bool wrote = wroteSince(m_beforeWrite, now);
        m_changes.insert(m_changes.end(), std::make_move_iterator(changes.begin()), std::make_move_iterator(changes.end()));
        if (!pairChanges.empty()) {
            // changes made by different rules, or by none, leave the signatures distrusted
            if (m_pairChanges.empty()) m_pairRules = pairRules;
            else if (m_pairRules != pairRules) m_pairRules = 0;
            m_pairChanges.insert(m_pairChanges.end(), std::make_move_iterator(pairChanges.begin()),
                                 std::make_move_iterator(pairChanges.end()));
        }
        if (wrote) {
            if (table.InWriteTransaction()) {
                m_openWrite = now;
                settleWhenTransactionEnds(table);
            } else {
                ++m_commits;
            }
        }
    });
    if (endOfChange) flush(table);
}

void CountCache::flush(const db::Table& table) noexcept {
    base::RunQuietly(lcFulltext(), "writing the changed word counts", [&] {
        settleTransaction(table);
        if (!m_openWrite.IsNull()) return;
        // the change is complete: checked once the counts are brought up to it
        const std::function<void()> afterChange = std::exchange(m_afterChange, {});
        base::ScopeExit check([&] {
            if (afterChange) afterChange();
        });
        if (!m_tracking) return;
        m_tracking = false;
        std::vector<CountChange> changes = std::move(m_changes);
        m_changes.clear();
        std::vector<PairChange> pairChanges = std::move(m_pairChanges);
        m_pairChanges.clear();
        const quint64 pairRules = pairChanges.empty() ? 0 : m_pairRules;
        const db::FileIdentity id = db::ReadFileIdentity(m_tablePath);
        // Only this program's own commits since the cache last held: the file is the same
        // and its change counter moved on by them alone.
        if (id.IsNull() || id.file != m_from.file || quint32(id.changes - m_from.changes) != quint32(m_commits)) {
            m_behind = BehindRule::OtherWriter;
            return;
        }
        if (m_commits == 0) {
            // Counts or pairs changed with no word left or gained: another program's change of
            // that kind cannot be told from this one, so the cache is no longer trusted.
            if (!changes.empty() || !pairChanges.empty()) {
                m_behind = BehindRule::CountsWithoutCommit;
                QFile::remove(m_countsPath);
                QFile::remove(m_logPath);
            }
            return;
        }
        const State state = this->state();
        if (!state.base || state.stamp != m_from.stamp) {
            m_behind = BehindRule::OtherWriter;  // the count file was written since the change began
            return;
        }
        const auto written = [&](bool done) {
            if (done) noteCurrent(table);
            else m_behind = BehindRule::FileNotWritten;
        };
        // A record of the changes appended to the log, while it stays small beside the base.
        const QByteArray record = logRecord(id.stamp, changes, pairRules, pairChanges);
        const qint64 logSize = state.log ? state.log->readTo : 0;
        if (logSize + record.size() <= std::max<qint64>(state.base->Size() / 8, 4096)) {
            if (logSize == 0) {
                QByteArray bytes(kLogHeader, '\0');
                std::memcpy(bytes.data(), kLogMagic, sizeof kLogMagic);
                qToLittleEndian<quint64>(state.base->StoredChecksum(), bytes.data() + 8);
                qToLittleEndian<quint64>(quint64(state.base->Size()), bytes.data() + 16);
                written(db::WriteWholeFile(m_logPath, bytes + record));
            } else {
                written(appendToFile(m_logNative, record));
            }
            return;
        }
        // Otherwise the base is written whole with the log's changes and these, and the log
        // removed (a log left by a kill between names the base before, and is not read).
        m_reading = {};
        m_phrase.reset();
        m_last = {};
        const Image* held = state.base.get();
        if (!held->CheckAll()) {
            m_behind = BehindRule::Damaged;
            return;
        }
        // per word, the log's changes and these in the order made (a later one for the same
        // record wins)
        std::map<std::u16string_view, std::vector<std::pair<int, int>>> byWord;
        if (state.log)
            for (const auto& [w, made] : state.log->changes) byWord[w] = made;
        for (const CountChange& c : changes) byWord[unitsOf(c.word)].emplace_back(c.record, c.count);
        std::vector<std::pair<QString, QByteArray>> entries;
        entries.reserve(held->Count() + byWord.size());
        std::vector<std::pair<int, int>> pairs;
        std::u16string buffer;
        const auto word = [](std::u16string_view w) { return QString(reinterpret_cast<const QChar*>(w.data()), qsizetype(w.size())); };
        // the file's words and the changed ones merged in order
        quint32 i = 0;
        auto changed = byWord.begin();
        while (i < held->Count() || changed != byWord.end()) {
            const bool haveKept = i < held->Count();
            const std::u16string_view kept = haveKept ? held->WordAt(i, buffer) : std::u16string_view();
            if (haveKept && (changed == byWord.end() || kept < changed->first)) {
                const QByteArray value = held->ValueAt(i++);
                entries.emplace_back(word(kept), QByteArray(value.constData(), value.size()));
                continue;
            }
            const bool same = haveKept && kept == changed->first;
            if (!same || !DecodeMultiples(held->ValueAt(i), pairs)) pairs.clear();
            applyChanges(pairs, changed->second);
            if (!pairs.empty()) entries.emplace_back(word(changed->first), EncodeMultiples(pairs));
            if (same) ++i;
            ++changed;
        }
        // the signatures: the base's with the log's changes and these, while they are trusted
        PairSignatures signatures;
        if (state.pairRules != 0 && (pairChanges.empty() || pairRules == state.pairRules)) {
            std::map<int, std::optional<QByteArray>> changed;
            std::map<int, QByteArray> changedPlaces;
            if (state.log) {
                changed = state.log->signatures;
                changedPlaces = state.log->positions;
            }
            for (PairChange& c : pairChanges) {
                if (c.signature) changedPlaces[c.record] = std::move(c.positions);
                else changedPlaces.erase(c.record);
                changed[c.record] = std::move(c.signature);
            }
            signatures.rules = state.pairRules;
            auto next = changed.begin();
            for (quint32 k = 0; k < held->PairCount() || next != changed.end();) {
                const int record = k < held->PairCount() ? held->PairRecordAt(k) : INT_MAX;
                if (next != changed.end() && next->first <= record) {
                    if (next->second) signatures.Add(next->first, *next->second);
                    if (next->first == record) ++k;
                    ++next;
                    continue;
                }
                signatures.Add(record, held->SignatureAt(k++));
            }
            // the word places: the base's of the records not changed, and the changed records'
            // as they are now
            if (held->PlaceWords() > 0) {
                signatures.withPositions = true;
                std::map<std::u16string, std::vector<std::pair<int, QByteArray>>> added;
                for (const auto& entry : changedPlaces) {
                    const int record = entry.first;
                    const QByteArray& bytes = entry.second;
                    if (!RecordPositions::ForEach(bytes.constData(), bytes.constData() + bytes.size(),
                                                  [&](const char* units, qsizetype count, const char* places, qsizetype size) {
                                                      added[wordOfUnits(units, count)].emplace_back(record, QByteArray(places, size));
                                                  }))
                        signatures.withPositions = false;
                }
                std::u16string buffer;
                for (quint32 k = 0; k < held->PlaceWords() && signatures.withPositions; ++k) {
                    const std::u16string word(held->PlaceWordAt(k, buffer));
                    const QByteArray value = held->PlacesAt(k);
                    const auto more = added.find(word);
                    const std::vector<std::pair<int, QByteArray>> none;
                    const std::vector<std::pair<int, QByteArray>>& extra = more == added.end() ? none : more->second;
                    auto next = extra.begin();
                    PairSignatures::WordPlaces merged;
                    const bool decoded = forEachRecordPlaces(value.constData(), value.constData() + value.size(),
                                                             [&](int record, const char* places, qsizetype size) {
                        for (; next != extra.end() && next->first < record; ++next)
                            appendPlaces(merged, next->first, next->second.constData(), next->second.size());
                        if (!changed.count(record)) appendPlaces(merged, record, places, size);
                    });
                    if (!decoded) signatures.withPositions = false;
                    for (; next != extra.end(); ++next) appendPlaces(merged, next->first, next->second.constData(), next->second.size());
                    if (!merged.bytes.isEmpty()) signatures.positions[word] = std::move(merged);
                    if (more != added.end()) added.erase(more);
                }
                held->ReleasePlaces();
                for (const auto& [word, records] : added) {
                    PairSignatures::WordPlaces& into = signatures.positions[word];
                    for (const auto& [record, places] : records) appendPlaces(into, record, places.constData(), places.size());
                }
                if (!signatures.withPositions) signatures.positions.clear();
            }
        }
        const QByteArray bytes = Compose(id.stamp, entries, &signatures);
        m_image.reset();
        m_log.reset();
        const bool done = !bytes.isEmpty() && db::WriteWholeFile(m_countsPath, bytes);
        if (done) QFile::remove(m_logPath);
        written(done);
    });
}

}  // namespace fulltext
