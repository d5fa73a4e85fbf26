#pragma once

#include "fulltext/pair_signature.h"
#include "fulltext/table/count_cache.h"
#include "fulltext/ts_engine.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class TtsBaseCache;
class TtsTextDataSetLink;
class TtsWordsDataSetLink;

/// The index maker: builds a word table from scratch. It walks the record table in key
/// order, splits every indexed field into words, collects each word's record set in the
/// cache segment by segment, writes the sets as rows, creates the indexes and stores the
/// index properties.
///
/// Execute runs with esMake set throughout (the words link builds the new word table beside
/// the old one and puts it in place when esMake is left); the records are read with
/// esCollect set and each segment's sets written with esWrite set. A halt (esHalt) or
/// CounterLimit ends the reading; what was collected is still written and the index is
/// complete for the records read. A failure leaves the old word table as it was.
///
/// Params "CacheRequired" (default true): a build without a cache raises ETessick 30488
/// "Cache not assigned"; when false, the maker collects in a cache of its own instead.
class TtsCustomMake : public TtsEngine {
    Q_OBJECT
public:
    static constexpr int kMaxOmitWords = 500;

    explicit TtsCustomMake(QObject* owner = nullptr);
    ~TtsCustomMake() override;

    int FirstSegment() const { return m_firstSegment; }
    /// 0 to LastSegment; other values are ignored.
    void SetFirstSegment(int n);
    int LastSegment() const { return m_lastSegment; }
    /// FirstSegment to 32767; other values are ignored.
    void SetLastSegment(int n);
    /// Records to read at most (0: all).
    int CounterLimit() const { return m_counterLimit; }
    void SetCounterLimit(int n) { m_counterLimit = n; }
    /// Whether the build lets pending events run every 64 records (true); a build made
    /// inside another step that must not run events (the index checks' fresh builds) says no.
    void SetProcessEvents(bool value) { m_processEvents = value; }
    /// Records read by the last build.
    int Counter() const { return m_counter; }

    /// The maker may set Ansi; texts are kept as Unicode either way.
    void SetAnsi(bool value) override { m_makeAnsi = value; }
    bool MakeAnsi() const { return m_makeAnsi; }
    /// At most 500 words (ETessick 30501 "Too many omit words").
    void SetOmitList(const QStringList& words);

    /// Builds the whole index.
    void Execute();

    void ProcessWord(QStringView word) override;
    /// Notes the word's pair with the word before it for the record's pair signature.
    void AddWord(QStringView word, bool fold) override;
    void ClearPrevious() override;
    void SetSegment(int n) override;
    void StateEntered(TtsBase* sender, TEngineState state) override;
    void StateLeft(TtsBase* sender, TEngineState state) override;

protected:
    /// Writes every collected set as a new row and empties the cache; unless `final`, goes
    /// on collecting.
    void WriteCache(bool final);

private:
    TtsTextDataSetLink* textLink() const;
    TtsWordsDataSetLink* wordsLink() const;
    void writeProperties();
    /// The cache check of a build's start (see CacheRequired).
    void checkCache();

    int m_firstSegment = 0;
    int m_lastSegment = 32767;
    int m_counterLimit = 0;
    bool m_processEvents = true;
    int m_counter = 0;
    int m_recordStart = 0;
    bool m_makeAnsi = true;
    /// While Execute reads the records: the words of the current record, kept until the
    /// record was read (or kBatchWords were met) and then handed to the cache in their order,
    /// all at once (TtsBaseCache::CollectMembers).
    bool m_batching = false;
    static constexpr int kBatchWords = 256;
    struct BatchedWord {
        std::size_t at;  ///< first character in m_batchChars
        qsizetype length;
        int bit;
    };
    std::vector<BatchedWord> m_batch;
    std::vector<char16_t> m_batchChars;
    std::vector<QStringView> m_batchViews;
    std::vector<int> m_batchBits;
    /// Collects the batched words.
    void collectBatch();
    std::unique_ptr<TtsBaseCache> m_ownCache;  ///< used when no cache is assigned and none is required

    /// The words of the record being read (every occurrence), for the count cache
    /// (fulltext::CountCache): at the record's end, each word met twice or more goes into
    /// m_multiples with its count.
    struct TalliedWord {
        std::size_t at;  ///< first character in m_tallyChars
        int length;
    };
    std::vector<TalliedWord> m_tally;
    std::vector<char16_t> m_tallyChars;
    QHash<QString, std::vector<std::pair<int, int>>> m_multiples;
    /// The records' pair signatures, kept beside the counts when the build reads every record
    /// the way a search reads it (m_pairs.rules nonzero).
    fulltext::PairSignatures m_pairs;
    fulltext::PairSignatureBuilder m_pairBuilder;
    int m_pairFieldSize = 0;
    void tallyWord(QStringView word);
    void endTally(int record);
};

/// The published index maker.
class TtsMake : public TtsCustomMake {
    Q_OBJECT
public:
    using TtsCustomMake::TtsCustomMake;
};
