#pragma once

#include "fulltext/char_rules.h"
#include "fulltext/cx_bits.h"
#include "fulltext/ts_bits.h"
#include "fulltext/ts_cache.h"
#include "fulltext/ts_engine.h"

#include <QElapsedTimer>
#include <QFlags>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <climits>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace fulltext {
class WordKeyAccess;
class RecordAccess;
class WordCounts;
class WordMultiples;
}  // namespace fulltext

enum TSearchLogic { slAnd, slPhrase, slNear, slLike, slOr, slNot, slExpression, slSmart };
enum TSearchMode { smSearch, smNarrow, smWiden };
enum TSearchOption { soLazyPhrase = 0x1, soNavNatural = 0x2, soNavReverse = 0x4 };
Q_DECLARE_FLAGS(TSearchOptions, TSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSearchOptions)

/// A search over an index: splits SearchFor into words and combines the words' record sets
/// by the search logic into the match set (bit b = record MinIndex + b).
///
/// A search runs inside one Execute (engine state esSearch): Prepare, SearchText, Finish.
/// Afterwards the match set, the query-word dictionary and the counters stay until the next
/// search; navigation and ranking read them.
class TtsBasicSearch : public TtsReadEngine {
    Q_OBJECT
public:
    using TPreviewWordEvent = std::function<void(QObject* sender, QString& word)>;
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TtsBasicSearch(QObject* owner = nullptr);
    ~TtsBasicSearch() override;

    const QString& SearchFor() const { return m_searchFor; }
    void SetSearchFor(const QString& text) { m_searchFor = text; }
    TSearchLogic SearchLogic() const { return m_logic; }
    void SetSearchLogic(TSearchLogic logic) { m_logic = logic; }
    TSearchOptions SearchOptions() const { return m_options; }
    virtual void SetSearchOptions(TSearchOptions options) { m_options = options; }
    /// Milliseconds; 0 = no limit.
    int TimeLimit() const { return m_timeLimit; }
    void SetTimeLimit(int ms) { m_timeLimit = ms; }

    TPreviewWordEvent OnPreviewWord;
    TNotifyEvent OnSearch;
    TNotifyEvent OnTimeout;

    /// Runs the search. Raises ETessick 30489 / 30490 without links, and whatever the word
    /// table or an expression raises; the engine leaves esSearch in every case.
    virtual void Execute();
    /// Reads the index properties anew at the next search.
    void Refresh();

    /// The result: bit b set when record MinIndex + b matches.
    const TwbBits& MatchBits() const { return m_match; }
    int WordsSearched() const { return m_searched; }
    int WordsIgnored() const { return m_ignored; }
    int WordsRecorded() const { return m_queryWords.Count(); }
    /// Milliseconds the last search took.
    qint64 ElapsedMs() const { return m_elapsedMs; }
    /// The words of the query recorded for ranking and verification.
    QStringList QueryWords() const;
    /// Whether a search of `searchFor` by `logic` would read nothing of the word table: each
    /// word it looks up is one this searcher found missing there or one whose set its cache
    /// holds, neither the word table nor the records having changed since (by their change
    /// versions). Answers for the plain logics (every word, any word, a phrase, nearness) and
    /// words without wildcards, by this searcher's present settings; false otherwise. For
    /// the caller that decides which files to lock before the search: what the search does
    /// read of the word table is read as always.
    virtual bool WordsKnownWithoutReading(const QString& searchFor, TSearchLogic logic);
    /// Forgets which words this searcher found missing from its word table, so that each is
    /// looked up again as by a searcher that never met it. For a measurement of a word's
    /// first search in a session (with FlushCache emptying the cached word sets); a search
    /// forgets them by itself whenever the word table or the records change.
    void ForgetMissingWords() { m_absentWords.clear(); }
    /// Makes the table of characters a query is split by (the engine's delimiters less the
    /// wildcard characters) for the present settings, as a search does first when they
    /// changed: for the program to make it before the first search.
    void PrepareQueryClasses();
    /// Reads the word counts kept beside the word table (the count file's header and block
    /// sums, and its log) as a search's first use of them does, holding them as the searcher
    /// holds them: for the program to do it before the first search. Nothing of a word is read,
    /// and a search reads them again when the word table moved on since.
    void PrepareWordCounts();

    void ProcessWord(QStringView word) override;
    void AddWord(QStringView word, bool fold) override;
    void ClearPrevious() override;

protected:
    /// What words fed by the text link are for.
    enum class Feed { None, Verify, Rank };

    virtual void Finish();
    virtual void Prepare();
    virtual void PreviewWord(QString& word);
    virtual void DoSearch();
    virtual void DoTimeout();
    virtual void SearchWord(const QString& word);
    virtual void InitResult();
    virtual void SearchText(const QString& text);
    virtual void ProcessSearchWord(QString word);
    virtual bool IsIgnored(const QString& word) const;
    /// A word of a record read while verifying (esVerify) or ranking.
    virtual void VerifyWord(QStringView word);
    virtual void RankWord(QStringView word);

    /// True when `word` (folded) is in the omit list of the index.
    bool IsOmitted(const QString& word) const { return m_omit.contains(word); }
    /// Saves the text link's position once per search, before the first record is read; Finish
    /// restores it.
    void SaveTextPosition();
    /// Inverts the match set; records that do not exist stay out of it.
    void InvertMatch();
    /// Splits a query text (folded already) into words with the search's delimiters.
    QStringList SplitQuery(const QString& folded);
    /// Delimiter characters removed from the search's copy of the delimiter set.
    virtual QString QueryDelimiterExceptions() const { return {}; }
    /// Fires OnTimeout, or halts, when the time limit has passed.
    void CheckTimeLimit();
    bool Halted() const { return States().Contains(TEngineState::esHalt); }
    /// The engine's main bit set (a word's set after ReadWordSet).
    TwbBits& WordBits();
    /// Loads `word`'s set into WordBits(): from the cache, or from the word table (and then
    /// into the cache). Answers false when the word is not in the index.
    bool LoadWordSet(const QString& word);
    /// Records a word of the query (word-pair keys are not recorded), with its set when the
    /// caller has it (kept for counting from the word counts; a word recorded without one
    /// leaves the query's sets incomplete).
    /// `scanned`: the caller sums the word's counts into the scanned words' counts instead
    /// (addScannedCounts), which leaves the sets complete. Answers whether the word was new.
    bool RecordQueryWord(const QString& word, const TwbBits* set = nullptr, bool scanned = false);
    /// Empties the query-word dictionary and the sets kept with it.
    void ClearQueryWords();
    /// Query position of a recorded word, or -1.
    int QueryPosition(QStringView word);
    fulltext::WordKeyAccess* KeyAccess() const;
    fulltext::RecordAccess* Records() const;

    TwbBits m_match{0};
    /// Query word -> low 16 bits its position in the query, high 16 bits its hit counter.
    TwbDictionary m_queryWords{40};
    /// The sets of the recorded query words, in the order recorded, for a ranking that counts
    /// from the word counts kept beside the word table (TtsRankSearch); complete while every
    /// recorded word's set was kept (at most kMaxQuerySets).
    struct QuerySet {
        QString word;
        std::unique_ptr<TwbBits> set;
    };
    static constexpr int kMaxQuerySets = 16;
    std::vector<QuerySet> m_querySets;
    /// Sets of earlier searches' query words, whose storage the next ones take over.
    std::vector<std::unique_ptr<TwbBits>> m_spareQuerySets;
    bool m_querySetsWhole = true;
    /// The words a wildcard or sounds-like scan recorded (hundreds, for a short prefix) are
    /// not kept as sets: per record (bit), the sum of their counts there (each word's count
    /// from the word counts, 1 where it stands once) and the number of them it holds, both
    /// saturating at 65,535 (a rank never goes above it). Valid for m_scannedWords words,
    /// which count among the recorded words whose sets are complete.
    std::vector<quint16> m_scannedHits, m_scannedPresent;
    int m_scannedWords = 0;
    std::vector<int> m_scannedBits;  ///< the bits counted, each once
    /// Adds the counts of the word whose stored set (`length` bytes) is in the buffer, with
    /// `multiples` its records where it stands twice or more; false when it cannot.
    bool addScannedCounts(int length, fulltext::WordMultiples& multiples);
    std::unique_ptr<TwbBits> m_scannedSet;  ///< the word's set, for addScannedCounts
    /// The word table's state when this search read its word sets (fulltext::WordCounts::
    /// TableStamp; empty: not known, or no counts kept).
    QByteArray m_countsStamp;
    int m_queryPos = 0;
    int m_searched = 0;
    int m_ignored = 0;
    TSearchLogic m_logic = slAnd;
    Feed m_feed = Feed::None;
    /// The words link's word field size while records are verified (0: ask the link).
    int m_feedFieldSize = 0;

private:
    QString m_searchFor;
    TSearchOptions m_options;
    int m_timeLimit = 0;
    QElapsedTimer m_clock;
    qint64 m_elapsedMs = 0;
    QSet<QString> m_omit;
    QString m_classesKey;
    QString m_wordScratch;  ///< a fed word being folded
    /// A word's set read without the cache (its count is not kept).
    std::optional<TwbBits> m_wordSetScratch;
    std::shared_ptr<const fulltext::CharClassTable> m_queryClasses;
    bool m_savedPosition = false;
    bool m_noRecords = false;  ///< the record table is empty
    mutable std::unique_ptr<fulltext::WordKeyAccess> m_keyAdapter;
    mutable QPointer<TtsWordsLink> m_keyAdapterFor;
    mutable std::unique_ptr<fulltext::RecordAccess> m_recordAdapter;
    mutable QPointer<TtsTextLink> m_recordAdapterFor;
    /// The records that exist, found at the first inversion and kept while the text link's
    /// change version stays (null before).
    std::unique_ptr<TwbBits> m_existing;
    quint64 m_existingVersion = 0;
    int m_existingMin = 0;
    /// The change versions of the record and word tables when the cache was last used.
    quint64 m_cacheRecords = 0;
    quint64 m_cacheWords = 0;
    /// Words looked up in the word table and not found there since its change versions were
    /// m_cacheRecords and m_cacheWords (kept only for a words link that has versions): looked
    /// up again, they are not read.
    QSet<QString> m_absentWords;
    const TtsWordsLink* m_absentFor = nullptr;
    static constexpr int kMaxAbsentWords = 1024;
};

/// Adds the search mode: a new search, narrowing the previous result, or widening it.
class TtsModeSearch : public TtsBasicSearch {
    Q_OBJECT
public:
    using TtsBasicSearch::TtsBasicSearch;

    TSearchMode SearchMode() const { return m_mode; }
    void SetSearchMode(TSearchMode mode) { m_mode = mode; }

protected:
    void InitResult() override;
    void Finish() override;
    /// The previous result kept while narrowing or widening (null otherwise).
    std::unique_ptr<TwbBits> m_previous;

private:
    TSearchMode m_mode = smSearch;
};

/// Adds wildcards (prefix and suffix scans of the word table) and sounds-like look-ups.
class TtsWildSearch : public TtsModeSearch {
    Q_OBJECT
public:
    using TtsModeSearch::TtsModeSearch;

    QChar AnyChar() const { return m_any; }
    /// Ignored when `c` already is AnyChar or OneChar.
    void SetAnyChar(QChar c);
    QChar OneChar() const { return m_one; }
    void SetOneChar(QChar c);
    /// Accent-insensitive matching of wildcard words.
    bool International() const { return m_international; }
    void SetInternational(bool on) { m_international = on; }

    bool WordsKnownWithoutReading(const QString& searchFor, TSearchLogic logic) override;

protected:
    void ProcessSearchWord(QString word) override;
    bool IsIgnored(const QString& word) const override;
    QString QueryDelimiterExceptions() const override { return QString(m_any) + m_one; }
    /// Scans the word table by key `kind` for keys matching `pattern` and combines the sets
    /// of the matching words into the match set.
    void PatternSearch(QString pattern, int kind);
    void SoundsLikeSearch(const QString& word);
    bool HasWildcard(const QString& word) const { return word.contains(m_any) || word.contains(m_one); }
    static QString AccentFold(QString text);

private:
    /// While a sounds-like search runs over keys stored cut: the whole key a row's word
    /// must have.
    QString m_wholeLikeKey;
    QChar m_any = u'*';
    QChar m_one = u'?';
    bool m_international = false;
};

/// Adds the checks that read the records: phrases, nearness and sub-fields.
namespace fulltext {
/// At most this many ASCII units begin the words a phrase check skips to.
inline constexpr int kMaxSkipTargets = 16;
}

class TtsProximitySearch : public TtsWildSearch {
    Q_OBJECT
public:
    using TtsWildSearch::TtsWildSearch;

    int NearWord() const { return m_nearWord; }
    /// Values below 1 are ignored.
    void SetNearWord(int n) {
        if (n >= 1) m_nearWord = n;
    }

protected:
    void SearchText(const QString& text) override;
    void VerifyWord(QStringView word) override;
    void ClearPrevious() override;
    /// While records are verified for a plain phrase or nearness, reads a field's text in one
    /// pass (see directVerify); otherwise leaves the text to be split word by word.
    bool ConsumeText(QStringView text) override;
    /// Reads every candidate record and keeps those in which the phrase is found (a phrase's
    /// candidates whose pair signatures lack one of its pairs are dropped unread).
    void Verify(const QString& text);

private:
    /// A record word's number: its place in the phrase as the query words tell it, or -1.
    int wordNumber(QStringView word);
    /// wordNumber worked out from the query words and the phrase.
    int lookUpWordNumber(QStringView word);
    /// Sets the counters of a field to their start; nothing when they hold them already (a
    /// record's fields, most of them empty, each start with one).
    void resetFieldCounters();
    /// For a phrase: the phrase's pairs (m_phrasePairs) and the word counts to read the
    /// records' pair signatures from, begun reading; null when no candidate can be dropped
    /// by them (no pairs without wildcards, other word rules, signatures not kept or not
    /// trusted).
    fulltext::WordCounts* beginPairFilter(fulltext::RecordAccess* records);
    /// With the pair filter begun: whether the phrase's candidates are answered from the word
    /// places kept beside the signatures, begun (a plain phrase without wildcards, over every
    /// field, whose words' numbers are their places in it).
    bool beginPlaces(fulltext::WordCounts* counts, bool subFields);
    /// For nearness of distinct words without wildcards, over every field of the stored
    /// records, whose numbers are their places in the query: the word counts to answer the
    /// candidates from the word places kept (CountCache::BeginNear), begun reading; null when
    /// they cannot be (other word rules, places not kept or not trusted).
    fulltext::WordCounts* beginNearPlaces(fulltext::RecordAccess* records, bool subFields);
    /// Works out, once a search, what directVerify reads every field with.
    void prepareDirect();
    /// The one-pass check of a field's text: the same words, numbers and counters as the text
    /// split word by word through VerifyWord, without handing each word on. Only for phrases
    /// without wildcards or repeated words, plain upper-case folding and no parse hook; a
    /// text holding surrogates is left to the word-by-word path.
    bool directVerify(QStringView text);

    int m_nearWord = 8;
    bool m_direct = false;  ///< directVerify applies to the records being verified
    QStringList m_phrase;
    bool m_phraseRepeats = false;
    bool m_phraseWild = false;  ///< a phrase word holds a wildcard
    /// Bit n set: a phrase word has n characters (n < 64; bit 63 stands for 63 or more).
    quint64 m_phraseLengths = 0;
    /// Per phrase word: the word number of its text while records are verified.
    std::vector<int> m_phraseNumbers;
    std::vector<char> m_wordWild;  ///< per phrase word: it holds a wildcard
    /// The phrase's adjacent pairs of words without wildcards (fulltext::PairHash).
    std::vector<quint64> m_phrasePairs;
    /// The rules the pair filter was begun with (fulltext::PairRulesOf).
    quint64 m_pairRules = 0;
    bool m_found = false;
    /// Phrase matching: partial[i] is set when the last i words read match the phrase's first
    /// i words (partial[0] always).
    std::vector<char> m_partial;
    int m_position = 0;
    std::vector<int> m_stored;  ///< per phrase word: its last position, or -1
    std::vector<char> m_seen;   ///< per phrase word: seen in the current field
    /// The field counters hold their start values (nothing read since resetFieldCounters).
    bool m_countersFresh = false;

    /// For directVerify, worked out by prepareDirect: each phrase word's folded text, length
    /// and word number.
    struct DirectWord {
        const char16_t* text;
        qsizetype size;
        int number;
    };
    std::vector<DirectWord> m_directWords;
    /// Phrases: while no partial match is open, the text is skipped to the next place where
    /// a word that opens one (numbered first) may begin: an ASCII unit that folds to the first
    /// unit of such a word, or any unit outside ASCII. With m_openSecond as well (one such
    /// word, of two units or more), only where such a unit is followed by one that folds to
    /// its second or by a unit outside ASCII. Both hold the units' keys (the unit with bit
    /// 0x20 set, one key for both cases of a letter).
    bool m_skipping = false;
    std::array<char16_t, fulltext::kMaxSkipTargets> m_openFirst{};
    std::array<char16_t, fulltext::kMaxSkipTargets> m_openSecond{};
    int m_openFirstCount = 0;
    int m_openSecondCount = 0;
};
