#include "fulltext/table/count_cache.h"

#include "fulltext/errors.h"
#include "platform/base/run_quietly.h"
#include "platform/db/table.h"

#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <map>

namespace fulltext {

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

CountCache::CountCache(QString wordTablePath) : m_tablePath(std::move(wordTablePath)) {}

db::DerivedFile* CountCache::file(bool create) {
    if (!m_file) m_file = db::DerivedFile::Open(PathFor(m_tablePath), create);
    return m_file.get();
}

void CountCache::Rebuild(const QString& wordTablePath, QHash<QString, std::vector<std::pair<int, int>>>& multiples) {
    const std::shared_ptr<CountCache> cache = For(wordTablePath);
    cache->m_tracking = false;
    cache->m_changes.clear();
    cache->m_reading.reset();
    base::RunQuietly(lcFulltext(), "writing the word counts", [&] {
        const db::FileIdentity id = db::ReadFileIdentity(cache->m_tablePath);
        db::DerivedFile* f = cache->file(true);
        if (id.IsNull() || !f) return;
        db::DerivedFile::Write write(*f);
        write.Clear();
        for (auto it = multiples.begin(); it != multiples.end(); ++it) {
            std::vector<std::pair<int, int>>& pairs = it.value();
            std::sort(pairs.begin(), pairs.end());
            write.Put(it.key(), EncodeMultiples(pairs));
        }
        write.SetStamp(id.stamp);
        write.Commit();
    });
}

QByteArray CountCache::TableStamp() { return db::ReadFileIdentity(m_tablePath).stamp; }

bool CountCache::BeginReading(const QByteArray& tableStamp) {
    EndReading();
    if (tableStamp.isEmpty()) return false;
    db::DerivedFile* f = file(false);
    if (!f) return false;
    m_reading = std::make_unique<db::DerivedFile::Read>(*f);
    if (f->Stamp() != tableStamp) {
        EndReading();
        return false;
    }
    return true;
}

void CountCache::EndReading() { m_reading.reset(); }

bool CountCache::Multiples(QStringView word, std::vector<std::pair<int, int>>& out) {
    out.clear();
    db::DerivedFile* f = file(false);
    if (!f || !m_reading) return false;
    const std::optional<QByteArray> value = f->Value(word);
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
            db::DerivedFile* f = id.IsNull() ? nullptr : file(false);
            if (!f) return;
            const db::DerivedFile::Read read(*f);
            if (f->Stamp() != id.stamp) return;  // distrusted already: nothing to keep up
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
        if (m_commits == 0 && changes.empty()) return;
        db::DerivedFile* f = file(false);
        if (!f) return;
        m_reading.reset();
        db::DerivedFile::Write write(*f);
        if (f->Stamp() != m_from.stamp) return;
        // per word, the changes in the order made (a later one for the same record wins)
        std::map<QString, std::vector<const CountChange*>> byWord;
        for (const CountChange& c : changes) byWord[c.word].push_back(&c);
        std::vector<std::pair<int, int>> pairs;
        for (const auto& [word, list] : byWord) {
            const std::optional<QByteArray> value = f->Value(word);
            if (!value || !DecodeMultiples(*value, pairs)) pairs.clear();
            std::map<int, int> counts(pairs.begin(), pairs.end());
            for (const CountChange* c : list) {
                if (c->count >= 2) counts[c->record] = c->count;
                else counts.erase(c->record);
            }
            if (counts.empty()) {
                write.Remove(word);
                continue;
            }
            write.Put(word, EncodeMultiples(std::vector<std::pair<int, int>>(counts.begin(), counts.end())));
        }
        write.SetStamp(id.stamp);
        write.Commit();
    });
}

}  // namespace fulltext
