#include "fulltext/table/count_cache.h"

#include "fulltext/errors.h"
#include "platform/base/run_quietly.h"
#include "platform/db/table.h"

#include <QFileInfo>
#include <QMutex>
#include <QtEndian>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

namespace fulltext {

/// Where the file at a path stands now: another file put in its place differs.
struct CountsFileKey {
    quint64 device = 0, inode = 0;
    qint64 size = -1, seconds = 0, nanoseconds = 0;
    bool operator==(const CountsFileKey&) const = default;
};

namespace {

void putVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

bool getVarint(const char*& p, const char* end, quint64& v) {
    v = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const auto byte = quint8(*p++);
        v |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

constexpr char kCountsMagic[8] = {'D', 'X', 'C', 'O', 'U', 'N', 'T', '1'};
constexpr qint64 kCountsHeader = 24;

quint32 countsU32At(const char* p) { return qFromLittleEndian<quint32>(p); }

void countsPutU32(QByteArray& out, qint64 at, quint32 v) { qToLittleEndian<quint32>(v, out.data() + at); }

std::u16string_view unitsOf(QStringView word) { return {reinterpret_cast<const char16_t*>(word.utf16()), std::size_t(word.size())}; }

CountsFileKey countsFileKey(const QByteArray& nativePath) {
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0) return {};
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

/// Only the process's own rows: whether this process wrote the file since `before`.
bool wroteSince(const db::ChangeStamp& before, const db::ChangeStamp& now) {
    return !now.IsNull() && now.open == before.open && now.local != before.local;
}

}  // namespace

QByteArray CountCache::EncodeMultiples(const std::vector<std::pair<int, int>>& pairs) {
    QByteArray out;
    out.reserve(qsizetype(pairs.size()) * 3);
    qint64 previous = 0;
    bool first = true;
    for (const auto& [record, count] : pairs) {
        if (first) putVarint(out, quint64((qint64(record) << 1) ^ (qint64(record) >> 63)));
        else putVarint(out, quint64(qint64(record) - previous));
        putVarint(out, quint64(count));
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
        if (!getVarint(p, end, step) || !getVarint(p, end, count)) {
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

quint64 CountCache::Checksum(const char* bytes, qint64 size) {
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(size);
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, bytes + i, sizeof w);
        h = (h ^ qFromLittleEndian(w)) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < size; ++i) h = (h ^ quint8(bytes[i])) * 0x100000001B3ull;
    return h ^ (h >> 32);
}

QByteArray CountCache::Compose(const QByteArray& stamp, const std::vector<std::pair<QString, QByteArray>>& entries) {
    const qint64 dir = kCountsHeader + ((qint64(stamp.size()) + 3) & ~qint64(3));
    qint64 total = dir + 16 * qint64(entries.size());
    for (const auto& [word, value] : entries) total += 2 * qint64(word.size()) + qint64(value.size());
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
    qToLittleEndian<quint64>(Checksum(out.constData() + kCountsHeader, total - kCountsHeader), out.data() + 16);
    return out;
}

/// A count file mapped whole (or read, where it cannot be mapped), checked once when read.
class CountCache::Image {
public:
    /// The file at `path`, or null when it is missing or not a whole count file.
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

    quint32 Count() const { return m_words; }
    std::u16string_view WordAt(quint32 i, std::u16string& buffer) const {
        const char* entry = m_data + m_dir + 16 * qint64(i);
        const char* word = m_data + countsU32At(entry);
        buffer.resize(countsU32At(entry + 4));
        for (std::size_t k = 0; k < buffer.size(); ++k) buffer[k] = char16_t(qFromLittleEndian<quint16>(word + 2 * k));
        return buffer;
    }
    /// The value of entry `i`, not copied (valid while the image lives).
    QByteArray ValueAt(quint32 i) const {
        const char* entry = m_data + m_dir + 16 * qint64(i);
        return QByteArray::fromRawData(m_data + countsU32At(entry + 8), qsizetype(countsU32At(entry + 12)));
    }
    /// The value of `word`, or nothing when the file has no entry for it.
    std::optional<QByteArray> Find(QStringView word) const {
        const std::u16string_view want = unitsOf(word);
        quint32 low = 0, high = m_words;
        while (low < high) {
            const quint32 mid = low + (high - low) / 2;
            const int c = compare(mid, want);
            if (c == 0) return ValueAt(mid);
            if (c < 0) low = mid + 1;
            else high = mid;
        }
        return std::nullopt;
    }

private:
    /// Entry `i`'s word against `want`, by UTF-16 unit.
    int compare(quint32 i, std::u16string_view want) const {
        const char* entry = m_data + m_dir + 16 * qint64(i);
        const char* word = m_data + countsU32At(entry);
        const std::size_t length = countsU32At(entry + 4);
        for (std::size_t k = 0; k < length && k < want.size(); ++k) {
            const char16_t c = char16_t(qFromLittleEndian<quint16>(word + 2 * k));
            if (c != want[k]) return c < want[k] ? -1 : 1;
        }
        return length < want.size() ? -1 : length > want.size() ? 1 : 0;
    }

    bool check() {
        if (std::memcmp(m_data, kCountsMagic, sizeof kCountsMagic) != 0) return false;
        const qint64 stampSize = countsU32At(m_data + 8);
        m_words = countsU32At(m_data + 12);
        m_dir = kCountsHeader + ((stampSize + 3) & ~qint64(3));
        if (m_dir + 16 * qint64(m_words) > m_size) return false;
        if (qFromLittleEndian<quint64>(m_data + 16) != Checksum(m_data + kCountsHeader, m_size - kCountsHeader)) return false;
        for (quint32 i = 0; i < m_words; ++i) {
            const char* entry = m_data + m_dir + 16 * qint64(i);
            const qint64 word = countsU32At(entry), length = countsU32At(entry + 4), value = countsU32At(entry + 8), bytes = countsU32At(entry + 12);
            if (word % 2 != 0 || word < m_dir || word + 2 * length > m_size || value + bytes > m_size) return false;
        }
        // ascending, each word once: the lookups halve the directory
        std::u16string previous, current;
        for (quint32 i = 0; i < m_words; ++i) {
            WordAt(i, current);
            if (i > 0 && !(previous < current)) return false;
            std::swap(previous, current);
        }
        stamp = QByteArray(m_data + kCountsHeader, stampSize);
        return true;
    }

    QFile m_file;
    QByteArray m_read;
    const char* m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_dir = 0;
    quint32 m_words = 0;
};

QString CountCache::PathFor(const QString& wordTablePath) {
    const QFileInfo info(wordTablePath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".counts");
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
    : m_tablePath(std::move(wordTablePath)), m_countsPath(PathFor(m_tablePath)), m_countsNative(QFile::encodeName(m_countsPath)) {}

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
    const std::shared_ptr<CountCache> cache = For(wordTablePath);
    cache->m_tracking = false;
    cache->m_changes.clear();
    cache->m_reading.reset();
    cache->m_image.reset();
    base::RunQuietly(lcFulltext(), "writing the word counts", [&] {
        const db::FileIdentity id = db::ReadFileIdentity(cache->m_tablePath);
        if (id.IsNull()) return;
        std::vector<std::pair<QString, QByteArray>> entries;
        entries.reserve(std::size_t(multiples.size()));
        for (auto it = multiples.begin(); it != multiples.end(); ++it) {
            std::vector<std::pair<int, int>>& pairs = it.value();
            std::sort(pairs.begin(), pairs.end());
            entries.emplace_back(it.key(), EncodeMultiples(pairs));
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return unitsOf(a.first) < unitsOf(b.first); });
        const QByteArray bytes = Compose(id.stamp, entries);
        if (bytes.isEmpty() || !db::WriteWholeFile(cache->m_countsPath, bytes))
            qCInfo(lcFulltext) << "The word counts of" << cache->m_tablePath << "could not be written; searches count from the records";
    });
}

QString CountCache::DifferenceFromFresh(const QString& wordTablePath, const QString& freshWordTablePath) {
    const std::shared_ptr<Image> have = Image::Read(PathFor(wordTablePath));
    if (!have || have->stamp != db::ReadFileIdentity(wordTablePath).stamp) return {};
    const QString name = QFileInfo(wordTablePath).fileName();
    const std::shared_ptr<Image> want = Image::Read(PathFor(freshWordTablePath));
    if (!want) return QStringLiteral("The word counts of \"%1\" are trusted, and a fresh build wrote none to compare them with.").arg(name);
    const auto text = [](const std::vector<std::pair<int, int>>& pairs) {
        QStringList parts;
        for (const auto& [record, count] : pairs) parts << QStringLiteral("%1:%2").arg(record).arg(count);
        return parts.join(u',');
    };
    std::map<std::u16string, std::vector<std::pair<int, int>>> haveCounts, wantCounts;
    std::u16string buffer;
    for (const auto& [image, into] : {std::pair{have.get(), &haveCounts}, std::pair{want.get(), &wantCounts}}) {
        for (quint32 i = 0; i < image->Count(); ++i) {
            std::vector<std::pair<int, int>> pairs;
            if (!DecodeMultiples(image->ValueAt(i), pairs))
                return QStringLiteral("The word counts of \"%1\" hold a value that does not decode.").arg(name);
            (*into)[std::u16string(image->WordAt(i, buffer))] = std::move(pairs);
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
    std::shared_ptr<Image> read = m_image && m_image->stamp == tableStamp ? m_image : image();
    if (!read || read->stamp != tableStamp) return false;
    m_reading = std::move(read);
    return true;
}

void CountCache::EndReading() { m_reading.reset(); }

bool CountCache::Multiples(QStringView word, std::vector<std::pair<int, int>>& out) {
    out.clear();
    if (!m_reading) return false;
    const std::optional<QByteArray> value = m_reading->Find(word);
    return !value || DecodeMultiples(*value, out);
}

void CountCache::settleTransaction(const db::Table& table) {
    if (m_openWrite.IsNull() || table.InWriteTransaction()) return;
    // The transaction ended: committed with this program's rows as it left them, or not.
    if (db::GetChangeStamp(table).Same(m_openWrite)) ++m_commits;
    else m_tracking = false;
    m_openWrite = {};
}

void CountCache::OwnWriteBegins(const db::Table& table) {
    base::RunQuietly(lcFulltext(), "noting a change of the word counts", [&] {
        settleTransaction(table);
        if (!m_tracking) {
            m_changes.clear();
            m_commits = 0;
            m_openWrite = {};
            const db::FileIdentity id = db::ReadFileIdentity(m_tablePath);
            if (id.IsNull()) return;
            const std::shared_ptr<Image> held = image();
            if (!held || held->stamp != id.stamp) return;  // distrusted already: nothing to keep up
            m_tracking = true;
            m_from = id;
        }
        m_beforeWrite = db::GetChangeStamp(table);
    });
}

void CountCache::OwnWriteEnded(const db::Table& table, std::vector<CountChange> changes, bool endOfChange) noexcept {
    if (!m_tracking) return;
    base::RunQuietly(lcFulltext(), "noting a change of the word counts", [&] {
        const db::ChangeStamp now = db::GetChangeStamp(table);
        const bool wrote = wroteSince(m_beforeWrite, now);
        m_changes.insert(m_changes.end(), std::make_move_iterator(changes.begin()), std::make_move_iterator(changes.end()));
        if (wrote) {
            if (table.InWriteTransaction()) m_openWrite = now;
            else ++m_commits;
        }
    });
    if (endOfChange) flush(table);
}

void CountCache::flush(const db::Table& table) noexcept {
    base::RunQuietly(lcFulltext(), "writing the changed word counts", [&] {
        settleTransaction(table);
        if (!m_tracking || !m_openWrite.IsNull()) return;
        m_tracking = false;
        std::vector<CountChange> changes = std::move(m_changes);
        m_changes.clear();
        const db::FileIdentity id = db::ReadFileIdentity(m_tablePath);
        // Only this program's own commits since the cache last held: the file is the same
        // and its change counter moved on by them alone.
        if (id.IsNull() || id.file != m_from.file || quint32(id.changes - m_from.changes) != quint32(m_commits)) return;
        if (m_commits == 0) {
            // Counts changed with no word left or gained: another program's change of that
            // kind cannot be told from this one, so the counts are no longer trusted.
            if (!changes.empty()) QFile::remove(m_countsPath);
            return;
        }
        const std::shared_ptr<Image> held = image();
        if (!held || held->stamp != m_from.stamp) return;
        m_reading.reset();
        // per word, the changes in the order made (a later one for the same record wins)
        std::map<std::u16string_view, std::vector<const CountChange*>> byWord;
        for (const CountChange& c : changes) byWord[unitsOf(c.word)].push_back(&c);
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
            std::map<int, int> counts(pairs.begin(), pairs.end());
            for (const CountChange* c : changed->second) {
                if (c->count >= 2) counts[c->record] = c->count;
                else counts.erase(c->record);
            }
            if (!counts.empty())
                entries.emplace_back(word(changed->first), EncodeMultiples(std::vector<std::pair<int, int>>(counts.begin(), counts.end())));
            if (same) ++i;
            ++changed;
        }
        const QByteArray bytes = Compose(id.stamp, entries);
        m_image.reset();
        if (!bytes.isEmpty()) db::WriteWholeFile(m_countsPath, bytes);
    });
}

}  // namespace fulltext
