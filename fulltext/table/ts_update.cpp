#include "fulltext/table/ts_update.h"

#include "fulltext/table/count_cache.h"

#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/table/word_table_build.h"
#include "fulltext/engine_states.h"
#include "fulltext/index_checking.h"
#include "fulltext/errors.h"
#include "platform/base/assert.h"
#include "platform/base/run_quietly.h"
#include "platform/base/scope_exit.h"

#include <QFileInfo>
#include <QPointer>

#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
constexpr fulltext::CxData kOmitted = 0;
constexpr fulltext::CxData kOldWord = 1;
constexpr fulltext::CxData kHandled = 2;
}  // namespace

TtsBaseUpdate::TtsBaseUpdate(QObject* owner) : TtsReadEngine(owner) {}

TtsBaseUpdate::~TtsBaseUpdate() { markChange(false); }

void TtsBaseUpdate::markChange(bool hold) noexcept {
    if (!hold) {
        if (db::Table* table = m_markedTable.data()) base::RunQuietly(lcFulltext(), "giving up the change mark", [&] {
                table->HoldChangeMark(false);
            });
        m_markedTable.clear();
        return;
    }
    if (m_markedTable) return;
    base::RunQuietly(lcFulltext(), "taking the change mark", [&] {
        auto* link = qobject_cast<TtsWordsDataSetLink*>(WordsLink());
        db::Table* table = link ? link->Table() : nullptr;
        if (!table || !table->Active()) return;
        table->HoldChangeMark(true);
        m_markedTable = table;
    });
}

void TtsBaseUpdate::DoAfterBatch() {
    if (AfterBatch) AfterBatch(this);
}

TtsTextDataSetLink* TtsBaseUpdate::textLink() const {
    auto* link = qobject_cast<TtsTextDataSetLink*>(TextLink());
    if (!link) throw ETessick(fulltext::msgTextLinkNotAssigned);
    return link;
}

TtsWordsDataSetLink* TtsBaseUpdate::wordsLink() const {
    auto* link = qobject_cast<TtsWordsDataSetLink*>(WordsLink());
    if (!link) throw ETessick(fulltext::msgWordsLinkNotAssigned);
    return link;
}

template <typename F>
void TtsBaseUpdate::runHook(bool writes, F&& body) {
    CheckAssigned(false, true, true);
    const TEngineStates before = States();
    // Entering reads the index settings and opens the tables. When that fails (the word
    // table held alone by another program's index build) the updater stays as it was, so
    // the next hook enters again instead of going on without the settings.
    fulltext::SetStateOrGoBack(*this, before.With(TEngineState::esUpdate));
    DOSSARA_ASSERT(!TextLink() || !WordsLink() || PropertiesRead(), throw ETessick(fulltext::msgPropertiesNotFound));
    TtsWordsDataSetLink* words = nullptr;
    bool started = false;
    {
        base::ScopeFail undo([&] {
            if (started) words->Rollback();
            // The cache may hold sets the rolled-back table does not: drop them all.
            if (Cache()) Cache()->Iterate(true, true, nullptr);
            SetState(before);
        });
        if (m_words.Count() == 0) {
            // The omit words of the index, so that they are never indexed.
            for (const QString& w : OmitList()) {
                if (w.isEmpty()) continue;
                QString folded = w;
                FoldProc(folded.data(), folded.size());
                if (!m_words.Lookup(folded)) m_words.AddAfterMiss(folded, kOmitted);
            }
        }
        words = wordsLink();
        if (writes) started = words->StartTransaction();
        if (writes) {
            // Another program wrote word rows since this updater's last write: sets the cache
            // holds may be stale. Delayed writes stay (they are this program's own changes).
            const quint64 version = words->ChangeVersion();
            if (version != m_wordsVersion && Cache() && Cache()->EntryCount() > 0 && Cache()->DirtyCount() == 0)
                Cache()->Iterate(true, true, nullptr);
        }
        body();
        if (started) words->Commit();
        if (writes) m_wordsVersion = words->ChangeVersion();
    }
    SetState(before);
}

void TtsBaseUpdate::clearMarkedWords() {
    m_words.VisitAll([](const QString&, fulltext::CxData& mark, bool& remove) { remove = mark != kOmitted; });
    m_tally.clear();
}

void TtsBaseUpdate::keepTally(QHash<QString, int>& into) {
    into.clear();
    for (auto it = m_tally.cbegin(); it != m_tally.cend(); ++it)
        if (it.value() >= 2) into.insert(it.key(), it.value());
    m_tally.clear();
}

template <typename F>
void TtsBaseUpdate::countedWrite(F&& write, const std::function<std::vector<fulltext::CountChange>()>& changes,
                                 bool endOfChange) {
    auto* link = qobject_cast<TtsWordsDataSetLink*>(WordsLink());
    db::Table* table = link ? link->Table() : nullptr;
    std::shared_ptr<fulltext::CountCache> counts;
    if (table && table->Active()) {
        if (!m_counts || m_counts->TablePath() != QFileInfo(table->FilePath()).absoluteFilePath())
            m_counts = fulltext::CountCache::For(table->FilePath());
        counts = m_counts;
        counts->OwnWriteBegins(*table);
    }
    base::ScopeExit forget([&]() noexcept { m_pairChanges.clear(); });
    {
        base::ScopeFail failed([&]() noexcept {
            if (counts) counts->OwnWriteFailed();
        });
        write();
    }
    if (counts && table->Active()) {
        std::function<void()> check;
        if (endOfChange && fulltext::IndexChecking())
            check = [self = QPointer<TtsBaseUpdate>(this)] {
                if (self) fulltext::CheckIndexAfterChange(*self, "a change the updater wrote");
            };
        counts->OwnWriteEnded(*table, changes ? changes() : std::vector<fulltext::CountChange>{}, endOfChange, m_pairRules,
                              std::move(m_pairChanges), std::move(check));
    }
}

void TtsBaseUpdate::BeforeEdit() {
    runHook(false, [&] {
        m_mode = umBeforeEdit;
        clearMarkedWords();
        TtsTextDataSetLink* text = textLink();
        m_editedRecord = text->RecordIndex();
        m_editedVersion = text->ChangeVersion();
        text->ProcessRecord(this);
        keepTally(m_before);
    });
}

void TtsBaseUpdate::AfterEdit() {
    if (m_mode != umBeforeEdit) return;
    runHook(false, [&] {
        // The record as it is stored now: this program's cursor may have held an older copy
        // of it when BeforeEdit read its words, and the record lock keeps it so until the post.
        clearMarkedWords();
        TtsTextDataSetLink* text = textLink();
        m_editedRecord = text->RecordIndex();
        m_editedVersion = text->ChangeVersion();
        text->ProcessRecord(this);
        keepTally(m_before);
    });
}

void TtsBaseUpdate::BeforeInsert() {
    m_mode = umBeforeInsert;
    m_before.clear();
}

void TtsBaseUpdate::holdPending() {
    if (m_pendingHeld) return;
    // The mark first: another program never sees this count without it.
    markChange(true);
    base::ScopeFail unmark([&]() noexcept { markChange(false); });
    countedWrite([&] { wordsLink()->AddPendingChanges(1); }, nullptr, false);
    m_pendingHeld = true;
}

void TtsBaseUpdate::BeforePost() {
    runHook(false, [&] {
        TtsTextDataSetLink* text = textLink();
        const int record = text->RecordIndex();
        const bool entering = m_mode == umBeforeInsert || (m_mode == umBeforeEdit && record != m_editedRecord);
        // Bit offsets count from the lowest record: one below it would shift them all.
        if (entering && text->MaxIndex() >= text->MinIndex() && record < text->MinIndex())
            throw ETessick(fulltext::msgDictionaryInvalidated);
        if (m_mode == umBeforeEdit && record == m_editedRecord && text->ChangeVersion() != m_editedVersion) {
            // The records changed since the edit began (another program may have saved this
            // one): the words this post replaces are those of the record as stored now.
            std::vector<QString> before;
            m_words.VisitAll([&](const QString& w, fulltext::CxData& mark, bool&) {
                if (mark == kOldWord) before.push_back(w);
            });
            const QHash<QString, int> countsBefore = m_before;
            clearMarkedWords();
            if (!text->ProcessStoredRecord(record, this)) {
                // cannot be read beside the edit: the words seen when it began
                for (const QString& w : before)
                    if (!m_words.Lookup(w)) m_words.AddAfterMiss(w, kOldWord);
                m_before = countsBefore;
                m_tally.clear();
            } else {
                keepTally(m_before);
            }
            m_editedVersion = text->ChangeVersion();
        }
        holdPending();
        text->NoteBeforeWrite();
    });
}

void TtsBaseUpdate::BatchStarted() {
    m_inBatch = true;
    m_batchLost = false;
}

void TtsBaseUpdate::BatchEnded(bool committed) noexcept {
    m_inBatch = false;
    const bool release = committed && !m_batchLost;
    m_batchLost = false;
    if (!m_pendingHeld) return;
    if (!release) {
        // the count stays for the changes the records dropped or the word table missed
        m_pendingHeld = false;
        markChange(false);
        return;
    }
    AfterCancel();
}

bool TtsBaseUpdate::takePending() {
    if (m_inBatch) return false;
    return std::exchange(m_pendingHeld, false);
}

void TtsBaseUpdate::AfterCancel() {
    if (!m_pendingHeld || m_inBatch) return;
    m_pendingHeld = false;
    base::ScopeExit unmark([&]() noexcept { markChange(false); });
    try {
        countedWrite([&] { runHook(false, [&] { wordsLink()->AddPendingChanges(-1); }); }, nullptr, true);
    } catch (const std::exception& e) {
        // The count stays: the index reads as stale and is built again before a search.
        qCWarning(lcFulltext) << "Giving back a pending index change failed:" << e.what();
    }
}

void TtsBaseUpdate::BeforeDelete() {
    runHook(false, [&] {
        m_mode = umBeforeDelete;
        clearMarkedWords();
        TtsTextDataSetLink* text = textLink();
        m_deletedRecord = text->RecordIndex();
        text->ProcessRecord(this);
        keepTally(m_before);
        holdPending();
        text->NoteBeforeWrite();
    });
}

void TtsBaseUpdate::AfterDelete() {
    if (m_mode != umBeforeDelete) return;
    // Given back with the words below; when they fail, the count stays for the lost change.
    const bool held = takePending();
    base::ScopeExit unmark([&]() noexcept {
        if (held) markChange(false);
    });
    const bool lostBefore = std::exchange(m_batchLost, m_inBatch);
    std::vector<fulltext::CountChange> countChanges;
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it) countChanges.push_back({it.key(), m_deletedRecord, 0});
    m_before.clear();
    countedWrite([&] { runHook(true, [&] {
        // As for a post: the stored sets may reach records another program added since the
        // range was read, so the sets grow to the table's range before they are read.
        TtsTextDataSetLink* text = textLink();
        text->RecordsWritten(m_deletedRecord, INT_MIN);
        const int knownMax = text->MaxIndex();
        text->ForgetRange();
        if (text->MaxIndex() > knownMax) growToRange(text);
        SetRecord(m_deletedRecord);
        m_pairRules = fulltext::PairRulesOf(*this, !text->OnProcessField);
        m_pairChanges.push_back({m_deletedRecord, std::nullopt});
        std::vector<QString> gone;
        m_words.VisitAll([&](const QString& w, fulltext::CxData& mark, bool&) {
            if (mark == kHandled) gone.push_back(w);
        });
        for (const QString& w : gone) UpdateWord(w, false);
        clearMarkedWords();
        m_mode = umBeforeEdit;
        text->ExtendRange(m_deletedRecord, false);
        if (held) wordsLink()->AddPendingChanges(-1);
    }); }, [&] { return std::move(countChanges); }, true);
    m_batchLost = lostBefore;
    DoAfterBatch();
}

// The set grows for the text link's current range, as on entering esUpdate.
void TtsBaseUpdate::growToRange(TtsTextDataSetLink* text) {
    const qint64 size = std::min<qint64>(qint64(text->RecordRange()) + 1, SegmentSize());
    Bits()->SetSize(int(size));
    SetBufferSize(Bits()->CompressedMax() + 16);
    if (Cache()) {
        FlushCache();
        Cache()->StateEntered(this, TEngineState::esUpdate);
    }
}

void TtsBaseUpdate::AfterPost() {
    // Given back with the words below; when they fail, the count stays for the lost change.
    const bool held = takePending();
    base::ScopeExit unmark([&]() noexcept {
        if (held) markChange(false);
    });
    const bool lostBefore = std::exchange(m_batchLost, m_inBatch);
    std::vector<fulltext::CountChange> countChanges;
    countedWrite([&] { runHook(true, [&] {
        TtsTextDataSetLink* text = textLink();
        const int record = text->RecordIndex();
        // Another program may have added records since the range was read: their numbers are
        // in the stored sets this change reads, so the sets grow to the table's range first.
        if (m_mode == umBeforeEdit) text->RecordsWritten(record != m_editedRecord ? m_editedRecord : INT_MIN, record);
        else text->RecordsWritten(INT_MIN, record);
        const int knownMax = text->MaxIndex();
        text->ForgetRange();
        if (text->MaxIndex() > knownMax) growToRange(text);
        if (m_mode == umBeforeEdit && record != m_editedRecord) {
            // The edit changed the record's number: the old number leaves every set of its
            // words and the new one joins as if inserted.
            SetRecord(m_editedRecord);
            std::vector<QString> gone;
            m_words.VisitAll([&](const QString& w, fulltext::CxData& mark, bool&) {
                if (mark == kOldWord) gone.push_back(w);
            });
            for (const QString& w : gone) UpdateWord(w, false);
            text->ExtendRange(m_editedRecord, false);
            m_mode = umBeforeInsert;
            for (auto it = m_before.cbegin(); it != m_before.cend(); ++it) countChanges.push_back({it.key(), m_editedRecord, 0});
            m_before.clear();
            m_pairChanges.push_back({m_editedRecord, std::nullopt});
        }
        if (m_mode != umBeforeEdit) {
            const int oldMax = text->MaxIndex();
            text->ExtendRange(record, true);
            if (record > oldMax) growToRange(text);
            m_mode = umBeforeInsert;
            clearMarkedWords();
        } else {
            m_mode = umAfterEdit;
        }
        m_pairRules = fulltext::PairRulesOf(*this, !text->OnProcessField);
        m_pairBuilder.Clear();
        text->ProcessRecord(this);
        auto [signature, positions] = m_pairBuilder.TakeBoth();
        m_pairChanges.push_back({record, std::move(signature), std::move(positions)});
        QHash<QString, int> after;
        keepTally(after);
        if (m_mode == umAfterEdit) {
            for (auto it = m_before.cbegin(); it != m_before.cend(); ++it)
                if (after.value(it.key()) != it.value()) countChanges.push_back({it.key(), record, after.value(it.key())});
            for (auto it = after.cbegin(); it != after.cend(); ++it)
                if (m_before.value(it.key()) != it.value()) countChanges.push_back({it.key(), record, it.value()});
        } else {
            for (auto it = after.cbegin(); it != after.cend(); ++it) countChanges.push_back({it.key(), record, it.value()});
        }
        m_before.clear();
        if (m_mode == umAfterEdit) {
            std::vector<QString> gone;
            m_words.VisitAll([&](const QString& w, fulltext::CxData& mark, bool& remove) {
                if (mark == kOldWord) {
                    gone.push_back(w);
                    remove = true;
                }
            });
            for (const QString& w : gone) UpdateWord(w, false);
        }
        m_mode = umBeforeEdit;
        clearMarkedWords();
        if (held) wordsLink()->AddPendingChanges(-1);
    }); }, [&] { return std::move(countChanges); }, true);
    m_batchLost = lostBefore;
    DoAfterBatch();
}

void TtsBaseUpdate::ProcessWord(QStringView word) {
    // word-pair keys are never query words
    if (!(WordPairs() && word.startsWith(u'.'))) ++m_tally[word.toString()];
    TwbDictNode* node = m_words.Lookup(word);
    switch (m_mode) {
    case umBeforeEdit:
        if (!node) m_words.AddAfterMiss(word.toString(), kOldWord);
        break;
    case umBeforeDelete:
        // gathered now, removed once the delete went through
        if (!node) m_words.AddAfterMiss(word.toString(), kHandled);
        break;
    case umAfterEdit:
        if (node) {
            if (node->Data != kOmitted) node->Data = kHandled;
        } else {
            const QString w = word.toString();
            m_words.AddAfterMiss(w, kHandled);
            UpdateWord(w, true);
        }
        break;
    case umBeforeInsert:
        if (!node) {
            const QString w = word.toString();
            m_words.AddAfterMiss(w, kHandled);
            UpdateWord(w, true);
        }
        break;
    default:
        break;
    }
}

void TtsBaseUpdate::AddWord(QStringView word, bool fold) {
    // folded and cut as a search's check reads it
    if (const TtsWordsLink* link = WordsLink()) {
        word = m_pairBuilder.Word(word, fold, FoldProc, link->WordFieldSize());
        fold = false;
    }
    TtsReadEngine::AddWord(word, fold);
}

void TtsBaseUpdate::ClearPrevious() {
    TtsReadEngine::ClearPrevious();
    m_pairBuilder.Break();
}

void TtsBaseUpdate::ForgetProperties() {
    Reset();
    m_words.Clear();
}

void TtsBaseUpdate::Refresh() {
    ForgetProperties();
    fulltext::SetStateOrGoBack(*this, States().With(TEngineState::esUpdate));
    SetState(States().Without(TEngineState::esUpdate));
}

// ---- TtsCustomUpdate ----

void TtsCustomUpdate::SetSegment(int n) {
    if (n != CurrentSegment() && Cache() && WordsLink() && Cache()->EntryCount() > 0) FlushCache();
    TtsBaseUpdate::SetSegment(n);
}

void TtsCustomUpdate::SetDelayedWrites(bool on) {
    if (m_delayedWrites == on) return;
    m_delayedWrites = on;
    if (on || !Cache() || !WordsLink()) return;
    runHook(true, [&] { WriteBackCache(); });
}

void TtsCustomUpdate::UpdateWord(const QString& word, bool add) {
    TtsWordsDataSetLink* link = wordsLink();
    TtsBaseCache* cache = Cache();
    TtsBaseBits* bits = Bits();
    const int needed = bits->CompressedMax() + 16;
    if (BufferSize() < needed) SetBufferSize(needed);

    fulltext::Block old = nullptr;
    fulltext::Block block = nullptr;
    bool inCache = false;
    if (cache) {
        cache->CheckMemory(this);
        inCache = cache->Lookup(word, old, false, INT_MAX, block);
        if (inCache && !block) return;  // an omitted word
    }
    if (!inCache && !(cache && m_delayedWrites)) {
        writeThrough(word, add);
        return;
    }
    if (!inCache) cache->Lookup(word, old, true, INT_MAX, block);  // a new entry keeps the set

    const int segment = CurrentSegment();
    fulltext::Block source = old ? old : block;
    bool located = false;
    {
        base::ScopeFail undo([&] {
            if (block) cache->RemoveWord(word);
        });
        if (!inCache) {
            located = link->Locate(word, segment);
            if (located) {
                const int length = link->ReadSet(Buffer() + 4, BufferSize() - 4);
                Q_UNUSED(length);
                fulltext::WriteInt32(Buffer(), 0);
                source = Buffer();
            } else if (!add) {
                // taken out already (another program removed the word's last record)
                cache->RemoveWord(word);
                block = nullptr;
                return;
            }
        }
        const int count = bits->UpdateBit(source, block, add, BitOffset());
        if (old && old != block) {
            cache->FreeBlock(old);
            old = nullptr;
        }
        if (count == 0) {
            cache->RemoveWord(word);
            block = nullptr;
            if (located || link->Locate(word, segment)) link->Delete();
            return;
        }
        if (m_delayedWrites) {
            fulltext::MarkDirty(block);
            return;
        }
        const int size = bits->Compress(block, Buffer());
        if (located || link->Locate(word, segment)) {
            link->Edit();
        } else {
            link->Append();
            link->SetLikeKey(SoundsLikeProc(word));
            link->SetSegment(segment);
            link->SetWord(word);
        }
        link->SetCount(count);
        link->WriteSet(Buffer() + 4, size - 4);
        link->Post();
        // Written through: the word table is the only truth between changes (another
        // updater may change the row next), so the set is not kept.
        cache->RemoveWord(word);
        block = nullptr;
    }
}

void TtsCustomUpdate::writeThrough(const QString& word, bool add) {
    TtsWordsDataSetLink* link = wordsLink();
    TtsBaseBits* bits = Bits();
    const int segment = CurrentSegment();
    int length = 0;
    const qint64 row = link->ReadWordRow(word, segment, Buffer() + 4, BufferSize() - 4, length);
    if (!row && !add) return;  // taken out already (another program removed the word's last record)
    fulltext::Block source = nullptr;
    if (row) {
        fulltext::WriteInt32(Buffer(), 0);  // the stamp in front of the stored form
        source = Buffer();
    }
    const int rawSize = bits->RawSize();
    if (int(m_raw.size()) != rawSize) m_raw.assign(std::size_t(rawSize), 0);
    fulltext::WriteInt32(m_raw.data() + 4, 0);
    fulltext::WriteInt32(m_raw.data() + 8, rawSize);
    const int count = bits->UpdateBit(source, m_raw.data(), add, BitOffset());
    if (count == 0) {
        if (row) link->DeleteWordRow(row);
        return;
    }
    const int size = bits->Compress(m_raw.data(), Buffer());
    if (row) link->WriteWordRow(row, count, Buffer() + 4, size - 4);
    else link->InsertWordRow(word, segment, SoundsLikeProc(word), count, Buffer() + 4, size - 4);
}
