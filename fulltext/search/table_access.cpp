/*
 * Adapts the words link and the text link to the access interfaces that the searches read through.
 * Key scans and record navigation are passed on to the link, and word counts come from the cache
 * that belongs to the word table's file. Records are read directly where the link can do so,
 * otherwise by moving to them. Both adapters watch their link without owning it, and the accessor
 * link() raises an error once it is gone.
 */
#include "fulltext/search/table_access.h"

#include "fulltext/cx_bits.h"
#include "fulltext/table/count_cache.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/errors.h"
#include "platform/base/scope_exit.h"
#include "platform/db/table.h"

#include <QPointer>

#include <climits>

namespace fulltext {

namespace {

class WordsTableKeys : public WordKeyAccess {
public:
    explicit WordsTableKeys(TtsWordsDataSetLink* link) : m_link(link) {}

    bool HasReverse() const override { return link()->HasReverse(); }
    void SetKeyKind(int kind) override { link()->SetKeyKind(kind); }
    void PartialLookup(QStringView prefix, QChar wildcard) override {
        link()->PartialLookup(prefix.toString(), wildcard);
    }
    // The key kind set last on the link decides which of its fields holds the key the scan stands
    // on.
    QString CurrentKey() const override {
        switch (link()->CurrentKeyKind()) {
        case kkLike: return link()->LikeKey();
        case kkReverse: return link()->ReversedWord();
        default: return link()->CurrentWord();
        }
    }
    int LikeKeySize() const override { return link()->LikeFieldSize(); }
    // With no table behind the link the snapshot is a default one, tied to no table.
    db::ReadSnapshot HoldReads() override {
        db::Table* table = link()->Table();
        return table ? db::ReadSnapshot(*table) : db::ReadSnapshot();
    }
    // Null unless the word table is open. The result belongs to this object and is replaced when a
    // later call finds the table at another path, so callers should not keep it across calls.
    WordCounts* Counts() override {
        db::Table* table = link()->Table();
        if (!table || !table->Active()) return nullptr;
        const QString path = table->FilePath();
        if (!m_counts || m_countsPath != path) {
            m_counts = std::make_unique<CacheCounts>(CountCache::For(path));
            m_countsPath = path;
        }
        // Set on each call, not just when the cache is made: the link may have another table
        // object open on the same path.
        m_counts->table = table;
        return m_counts.get();
    }

private:
    /// The word table's count cache as the searches read it.
    class CacheCounts : public WordCounts {
    public:
        explicit CacheCounts(std::shared_ptr<CountCache> cache) : m_cache(std::move(cache)) {}
        /// The word table as the words link has it open (its identity is that file's).
        const db::Table* table = nullptr;
        QByteArray TableStamp() override { return m_cache->TableStamp(table); }
        bool BeginReading(const QByteArray& stamp) override {
            return table ? m_cache->BeginReading(stamp, *table) : m_cache->BeginReading(stamp);
        }
        void EndReading() override { m_cache->EndReading(); }
        bool Multiples(QStringView word, WordMultiples& out) override {
            return m_cache->Multiples(word, out);
        }
        bool PairsReadable(quint64 rules) override { return m_cache->PairsReadable(rules); }
        bool MayHoldPairs(int record, const quint64* pairs, int count) override {
            return m_cache->MayHoldPairs(record, pairs, count);
        }
        bool BeginPhrase(quint64 rules, const QStringList& words) override { return m_cache->BeginPhrase(rules, words); }
        int PhraseAt(int record) override { return m_cache->PhraseAt(record); }
        bool BeginNear(quint64 rules, const QStringList& words, int nearWord) override {
            return m_cache->BeginNear(rules, words, nearWord);
        }

    private:
        std::shared_ptr<CountCache> m_cache;
    };
    std::unique_ptr<CacheCounts> m_counts;
    QString m_countsPath;

    TtsWordsDataSetLink* link() const {
        if (!m_link) throw ETessick(msgWordsLinkNotAssigned);
        return m_link;
    }
    QPointer<TtsWordsDataSetLink> m_link;
};

class TextTableRecords : public RecordAccess {
public:
    explicit TextTableRecords(TtsTextDataSetLink* link) : m_link(link) {}

    // Landing on a neighbour is not success: if 1001 is asked for and the link stops at 1003, the
    // answer is false, though the position has moved.
    bool GotoRecord(int index) override {
        if (!link()->GotoRecord(index) || link()->AtEnd()) return false;
        return link()->RecordIndex() == index;
    }
    // INT_MIN stands for the end of the table, where there is no current record.
    int RecordIndex() override { return link()->AtEnd() ? INT_MIN : link()->RecordIndex(); }
    void SavePosition() override { link()->SavePosition(); }
    void RestorePosition() override { link()->RestorePosition(); }
    void MarkExistingRecords(TCxBits& set, int minIndex) override { link()->MarkExistingRecords(set, minIndex); }
    bool HasSubFields() const override { return link()->HasSubFields(); }
    bool PlainFields() const override { return !link()->OnProcessField; }
    bool StoredRecords() override { return link()->CanReadDirect(); }
    void ProcessRecord(TtsEngine* engine) override { link()->ProcessRecord(engine); }
    // The direct call's result says whether it could answer at all, and `exists` whether the
    // record is there. Only when it could not answer does the base class's way run.
    bool ProcessRecordAt(int index, TtsEngine* engine) override {
        bool exists = false;
        if (link()->ProcessRecordDirect(index, engine, exists)) return exists;
        return RecordAccess::ProcessRecordAt(index, engine);
    }
    // Remembers in m_readDirect which way the record was reached, because ProcessReadRecord must
    // process it the same way. Without a direct read the link itself is moved to the record.
    bool ReadRecordAt(int index) override {
        bool exists = false;
        m_readDirect = link()->ReadRecordDirect(index, exists);
        return m_readDirect ? exists : GotoRecord(index);
    }
    // A direct existence check reads no record, so the flag is cleared first; otherwise
    // ProcessReadRecord could take up an earlier direct read. The fallback through ReadRecordAt
    // sets the flag again as needed.
    bool RecordExistsAt(int index) override {
        bool exists = false;
        m_readDirect = false;
        if (link()->RecordExistsDirect(index, exists)) return exists;
        return ReadRecordAt(index);
    }
    // The result tells whether the link could answer for the whole batch, not whether the records
    // exist; those answers are in `exists`.
    bool RecordsExistAt(const std::vector<qint64>& indexes, std::vector<bool>& exists) override {
        m_readDirect = false;
        return link()->RecordsExistDirect(indexes, exists);
    }
    quint64 RecordsVersion() override { return link()->ChangeVersion(); }
    void ProcessReadRecord(TtsEngine* engine) override {
        if (m_readDirect) link()->ProcessDirectRecord(engine);
        else link()->ProcessRecord(engine);
    }
    // Tests m_link itself instead of calling link(), so that ending a loop after the link was
    // destroyed does not throw.
    void EndRecordLoop() override {
        m_readDirect = false;
        if (m_link) m_link->EndDirectReads();
    }
    db::ReadSnapshot HoldReads() override {
        db::Table* table = link()->Table();
        return table ? db::ReadSnapshot(*table) : db::ReadSnapshot();
    }

private:
    TtsTextDataSetLink* link() const {
        if (!m_link) throw ETessick(msgTextLinkNotAssigned);
        return m_link;
    }
    // Becomes null by itself when the link is destroyed, which link() turns into an ETessick
    // instead of a dangling pointer.
    QPointer<TtsTextDataSetLink> m_link;
    bool m_readDirect = false;  ///< ReadRecordAt read straight from the file
};

}  // namespace

// The cast also yields null for a null link, so callers must test the result before use. The link
// stays the caller's and may go before the returned object does.
std::unique_ptr<WordKeyAccess> MakeWordKeyAccess(TtsWordsLink* link) {
    auto* table = qobject_cast<TtsWordsDataSetLink*>(link);
    if (!table) return nullptr;
    return std::make_unique<WordsTableKeys>(table);
}

std::unique_ptr<RecordAccess> MakeRecordAccess(TtsTextLink* link) {
    auto* table = qobject_cast<TtsTextDataSetLink*>(link);
    if (!table) return nullptr;
    return std::make_unique<TextTableRecords>(table);
}

}  // namespace fulltext
