#include "fulltext/table/ts_make.h"

#include "fulltext/table/count_cache.h"

#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/ts_cache.h"
#include "fulltext/ts_text.h"
#include "fulltext/errors.h"

#include "platform/base/scope_exit.h"
#include "platform/db/table.h"
#include "platform/stream/value_writer.h"

#include <QCoreApplication>

#include <cstring>
#include <optional>

TtsCustomMake::TtsCustomMake(QObject* owner) : TtsEngine(owner) {
    const TEngineStates mask{TEngineState::esMake, TEngineState::esCollect, TEngineState::esWrite,
                             TEngineState::esUpdate, TEngineState::esSearch};
    m_ownMask = mask;
    m_notifyMask = mask;
}

TtsCustomMake::~TtsCustomMake() {
    if (m_ownCache && Cache() == m_ownCache.get()) SetCache(nullptr);
}

void TtsCustomMake::checkCache() {
    if (Cache()) return;
    if (ParamBool(QStringLiteral("CacheRequired"), true)) throw ETessick(fulltext::msgCacheNotAssigned);
    // Without a cache of the caller's the sets are collected in one of the maker's own.
    if (!m_ownCache) m_ownCache = std::make_unique<TtsCache>();
    SetCache(m_ownCache.get());
}

void TtsCustomMake::SetFirstSegment(int n) {
    if (n >= 0 && n <= m_lastSegment) m_firstSegment = n;
}

void TtsCustomMake::SetLastSegment(int n) {
    if (n >= m_firstSegment && n <= 32767) m_lastSegment = n;
}

void TtsCustomMake::SetOmitList(const QStringList& words) {
    if (words.size() > kMaxOmitWords) throw ETessick(fulltext::msgTooManyOmitWords);
    TtsEngine::SetOmitList(words);
}

TtsTextDataSetLink* TtsCustomMake::textLink() const {
    auto* link = qobject_cast<TtsTextDataSetLink*>(TextLink());
    if (!link) throw ETessick(fulltext::msgTextLinkNotAssigned);
    return link;
}

TtsWordsDataSetLink* TtsCustomMake::wordsLink() const {
    auto* link = qobject_cast<TtsWordsDataSetLink*>(WordsLink());
    if (!link) throw ETessick(fulltext::msgWordsLinkNotAssigned);
    return link;
}

void TtsCustomMake::StateEntered(TtsBase* sender, TEngineState state) {
    if (state == TEngineState::esMake) {
        checkCache();
        CheckAssigned(true, true, true);
        wordsLink()->SetSegmented(SegmentSize() != kUnsegmented);
        m_counter = 0;
    }
    TtsEngine::StateEntered(sender, state);
    if (state == TEngineState::esCollect) LoadOmitList();
}

void TtsCustomMake::StateLeft(TtsBase* sender, TEngineState state) {
    TtsEngine::StateLeft(sender, state);
    if (state == TEngineState::esMake) SetBufferSize(0);
}

void TtsCustomMake::SetSegment(int n) {
    if (n != CurrentSegment() && States().Contains(TEngineState::esCollect) && Cache() && Cache()->EntryCount() > 0)
        WriteCache(false);
    TtsEngine::SetSegment(n);
}

void TtsCustomMake::tallyWord(QStringView word) {
    // word-pair keys are never query words
    if (WordPairs() && word.startsWith(u'.')) return;
    const std::size_t at = m_tallyChars.size();
    m_tally.push_back({at, int(word.size())});
    m_tallyChars.resize(at + std::size_t(word.size()));
    if (!word.isEmpty()) std::memcpy(m_tallyChars.data() + at, word.utf16(), std::size_t(word.size()) * sizeof(char16_t));
}

void TtsCustomMake::AddWord(QStringView word, bool fold) {
    if (m_pairs.rules != 0 && States().Contains(TEngineState::esCollect)) {
        // folded and cut as a search's check reads it
        word = m_pairBuilder.Word(word, fold, FoldProc, m_pairFieldSize);
        fold = false;
    }
    TtsEngine::AddWord(word, fold);
}

void TtsCustomMake::ClearPrevious() {
    TtsEngine::ClearPrevious();
    m_pairBuilder.Break();
}

void TtsCustomMake::endTally(int record) {
    if (m_pairs.rules != 0) {
        // the places straight from the words as met (a save encodes them for its log)
        const std::vector<fulltext::PairSignatureBuilder::Place>& places = m_pairBuilder.Places();
        m_pairs.AddPlaces(record, m_pairBuilder.Chars(), places.data(), places.size());
        m_pairs.Add(record, m_pairBuilder.Take());
    }
    if (m_tally.size() >= 2) {
        auto view = [this](const TalliedWord& w) { return std::u16string_view(m_tallyChars.data() + w.at, std::size_t(w.length)); };
        std::sort(m_tally.begin(), m_tally.end(), [&](const TalliedWord& a, const TalliedWord& b) { return view(a) < view(b); });
        for (std::size_t i = 0; i < m_tally.size();) {
            std::size_t j = i + 1;
            while (j < m_tally.size() && view(m_tally[j]) == view(m_tally[i])) ++j;
            if (j - i >= 2) {
                const std::u16string_view w = view(m_tally[i]);
                m_multiples[QString(reinterpret_cast<const QChar*>(w.data()), qsizetype(w.size()))].emplace_back(
                    record, int(std::min<std::size_t>(j - i, 0xFFFF)));
            }
            i = j;
        }
    }
    m_tally.clear();
    m_tallyChars.clear();
}

void TtsCustomMake::ProcessWord(QStringView word) {
    tallyWord(word);
    // Batched once the cache gains by it; a batch begun is filled to the record's end, so
    // that the words reach the cache in their order.
    if (m_batching && (!m_batch.empty() || Cache()->WantsBatches())) {
        // Grown and copied into rather than inserted into: a vector's range insertion takes
        // a general path that costs more than the copy of a word.
        const std::size_t at = m_batchChars.size();
        m_batch.push_back({at, word.size(), BitOffset()});
        m_batchChars.resize(at + std::size_t(word.size()));
        if (!word.isEmpty()) std::memcpy(m_batchChars.data() + at, word.utf16(), std::size_t(word.size()) * sizeof(char16_t));
        if (m_batch.size() >= std::size_t(kBatchWords)) collectBatch();
        return;
    }
    // Omitted words and words already counted for this record are left alone.
    Cache()->CollectMember(word, m_recordStart, BitOffset(), this);
}

void TtsCustomMake::collectBatch() {
    if (m_batch.empty()) return;
    m_batchViews.clear();
    m_batchBits.clear();
    for (const BatchedWord& w : m_batch) {
        m_batchViews.emplace_back(m_batchChars.data() + w.at, w.length);
        m_batchBits.push_back(w.bit);
    }
    // A failing word leaves no batch behind.
    base::ScopeExit clear([this] {
        m_batch.clear();
        m_batchChars.clear();
    });
    Cache()->CollectMembers(m_batchViews.data(), m_batchBits.data(), int(m_batchViews.size()), m_recordStart, this);
}

void TtsCustomMake::WriteCache(bool final) {
    collectBatch();
    TtsBaseCache* cache = Cache();
    TtsWordsDataSetLink* link = wordsLink();
    SetState(States().Without(TEngineState::esCollect).With(TEngineState::esWrite));
    // The preset sounds-like key is made in a buffer, not a string per row.
    const bool presetKey = SoundsLikeProc == &fulltext::SoundsLikeKey;
    char16_t key[fulltext::kMaxSoundsLikeUnits];
    cache->Iterate(false, false, [&](const QString& word, fulltext::Block& block, bool& remove) {
        // Each set as a new row, as InsertWord writes it, through the link's statements made
        // once rather than its cursor; queued, so that one statement writes several rows.
        if (block && !States().Contains(TEngineState::esHalt)) {
            int length = 0;
            const std::uint8_t* stored = StoredForm(block, length);
            const int count = fulltext::BlockMembers(block);
            if (presetKey) {
                const int keyLength = fulltext::SoundsLikeKeyInto(word, key);
                link->QueueWordRow(word, CurrentSegment(), QStringView(key, keyLength), count, stored, length);
            } else {
                link->QueueWordRow(word, CurrentSegment(), SoundsLikeProc(word), count, stored, length);
            }
        }
        if (block) {
            cache->FreeBlock(block);
            block = nullptr;
        }
        remove = true;
    });
    link->FlushWordRows();
    SetState(States().Without(TEngineState::esWrite));
    if (!final) SetState(States().With(TEngineState::esCollect));
}

void TtsCustomMake::writeProperties() {
    // The omit list is stored folded; the segment size only for a segmented index.
    const QStringList omit = OmitList();
    QStringList folded;
    for (QString w : omit) {
        FoldProc(w.data(), w.size());
        folded << w;
    }
    const int segmentSize = SegmentSize();
    TtsEngine::SetOmitList(folded);
    if (segmentSize == kUnsegmented) TtsEngine::SetSegmentSize(0);
    stream::ValueWriter writer;
    {
        base::ScopeExit always([&] {
            TtsEngine::SetOmitList(omit);
            TtsEngine::SetSegmentSize(segmentSize);
        });
        WriteIndexProperties(writer);
    }
    wordsLink()->WritePropertiesStream(writer.Data());
}

void TtsCustomMake::Execute() {
    checkCache();
    CheckAssigned(true, true, true);
    TtsTextDataSetLink* text = textLink();
    db::Table* table = text->Table();
    if (!table) throw ETessick(fulltext::msgInvalidTextDataSet);
    Reset();
    // The records are read in key order, so that segments follow one another.
    const QString oldIndexName = table->IndexName();
    const QString oldIndexFields = table->IndexFieldNames();
    auto restoreOrder = [&] {
        if (!table->Active()) return;
        if (oldIndexFields.isEmpty()) table->SetIndexName(oldIndexName);
        else table->SetIndexFieldNames(oldIndexFields);
    };
    {
        base::ScopeFail undo([&] {
            // The words link leaves the old word table in place when the build ends halted.
            try {
                restoreOrder();
                SetState(States().With(TEngineState::esHalt));
                SetState(TEngineStates{});
            } catch (const std::exception& e) {
                qCWarning(lcFulltext) << "Abandoning the index build failed:" << e.what();
            }
            if (Cache()) Cache()->Iterate(true, true, nullptr);
        });
        SetState(TEngineStates{TEngineState::esMake});
        if (text->IndexFieldName().isEmpty()) throw ETessick(fulltext::msgMissingIndexFieldName);
        SetState(States().With(TEngineState::esCollect));
        table->SetIndexFieldNames(text->IndexFieldName());
        const bool segmented = SegmentSize() != kUnsegmented;
        std::optional<int> from;
        if (segmented && m_firstSegment > 0)
            from = int(std::min<qint64>(qint64(text->MinIndex()) + qint64(m_firstSegment) * SegmentSize(), INT_MAX));
        // The records are read straight from the table's file where that finds the same ones:
        // each once, its indexed fields alone, no cursor move per record.
        base::ScopeExit endWalk([text] { text->EndDirectWalk(); });
        if (!text->StartDirectWalk(from)) {
            if (from) text->GotoRecord(*from);
            else text->First();
        }
        if (!text->AtEnd()) SetRecord(text->RecordIndex());
        TtsBaseCache* cache = Cache();
        m_batch.clear();
        m_batchChars.clear();
        m_tally.clear();
        m_tallyChars.clear();
        m_multiples.clear();
        // Pair signatures only from a build of every record (a part leaves the others'
        // signatures unknown).
        m_pairs = {};
        m_pairBuilder.Clear();
        m_pairFieldSize = wordsLink()->WordFieldSize();
        if (m_firstSegment == 0 && m_lastSegment == 32767 && m_counterLimit == 0)
            m_pairs.rules = fulltext::PairRulesOf(*this, !text->OnProcessField);
        m_pairs.withPositions = m_pairs.rules != 0;
        m_batching = true;
        base::ScopeExit noBatch([this] { m_batching = false; });
        while (!text->AtEnd() && !States().Contains(TEngineState::esHalt) &&
               !(m_counterLimit > 0 && m_counter >= m_counterLimit) && CurrentSegment() <= m_lastSegment) {
            ++m_counter;
            m_recordStart = cache->AccessCounter();
            text->ProcessRecord(this);
            collectBatch();
            endTally(CurrentRecord());
            text->Next();
            if (CurrentSegment() == m_lastSegment && !text->AtEnd()) SetRecord(text->RecordIndex());
            if ((m_counter & 63) == 0 && m_processEvents && QCoreApplication::instance()) QCoreApplication::processEvents();
        }
        text->EndDirectWalk();  // the text table's snapshot is not kept while the sets are written
        // What was collected before a halt is written all the same (the pairs of the records
        // not read are not known).
        if (States().Contains(TEngineState::esHalt)) {
            SetState(States().Without(TEngineState::esHalt));
            m_pairs = {};
        }
        if (cache->EntryCount() > 0) WriteCache(true);
        else SetState(States().Without(TEngineState::esCollect));
        writeProperties();
        restoreOrder();
    }
    SetState(TEngineStates{});
    // The counts of the records read, for the word table now in place.
    if (db::Table* words = wordsLink()->Table()) fulltext::CountCache::Rebuild(words->FilePath(), m_multiples, m_pairs, wordsLink()->BuiltIdentity());
    m_multiples.clear();
    m_multiples.squeeze();
    m_pairs = {};
}
