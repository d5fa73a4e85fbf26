#pragma once

#include "fulltext/word_multiples.h"
#include "platform/db/read_snapshot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>
#include <vector>

class TCxBits;
class TtsEngine;

namespace fulltext {

/// How often words stand in the records of an index, where a word stands in a record more
/// than once: a cache kept beside the word table (see fulltext::CountCache), which holds
/// for one state of the word table. A ranking by count takes a record's counts from here and
/// from the query words' sets instead of reading the record.
class WordCounts {
public:
    virtual ~WordCounts() = default;
    /// The word table's state now, as the cache's stamps name it (empty: unknown).
    virtual QByteArray TableStamp() = 0;
    /// Begins reading the counts for the word table at `tableStamp`; false (nothing to
    /// read) when the cache does not hold for it. Ends with EndReading.
    virtual bool BeginReading(const QByteArray& tableStamp) = 0;
    virtual void EndReading() = 0;
    /// The records where `word` stands twice or more, ascending, with their counts (decoded
    /// as far as they are asked for); false when they cannot be read.
    virtual bool Multiples(QStringView word, WordMultiples& out) = 0;
    /// Between BeginReading and EndReading: whether the records' signatures of adjacent word
    /// pairs (fulltext::PairSignatureBuilder) are kept, made by `rules` (fulltext::PairRules),
    /// and hold for the records as stored.
    virtual bool PairsReadable(quint64 rules) {
        (void)rules;
        return false;
    }
    /// While PairsReadable: whether `record` may hold every one of the `count` pairs
    /// (fulltext::PairHash); true when its signature is not known.
    virtual bool MayHoldPairs(int record, const quint64* pairs, int count) {
        (void)record, (void)pairs, (void)count;
        return true;
    }
    /// While PairsReadable(`rules`): begins answering the phrase of `words` (folded and cut,
    /// two or more) from the records' word places kept beside the signatures; false when none
    /// are kept.
    virtual bool BeginPhrase(quint64 rules, const QStringList& words) {
        (void)rules, (void)words;
        return false;
    }
    /// After BeginPhrase, records asked ascending: 1 when the phrase's words stand at
    /// consecutive places of `record` within one field, 0 when not, -1 when not known (the
    /// record is to be read).
    virtual int PhraseAt(int record) {
        (void)record;
        return -1;
    }
    /// While PairsReadable(`rules`): begins answering nearness of the distinct `words` (folded
    /// and cut, two or more) within `nearWord` words through PhraseAt, from the word places
    /// kept: 1 when they stand that near at consecutive places, 0 when at no places, -1 when
    /// the record is to be read (see CountCache::BeginNear); false when no places are kept.
    virtual bool BeginNear(quint64 rules, const QStringList& words, int nearWord) {
        (void)rules, (void)words, (void)nearWord;
        return false;
    }
};

/// Key scans over a word table: what the wildcard and sounds-like searches need beyond the
/// row operations of TtsWordsLink. A words link that supports these scans implements this
/// interface as well; the searches find it on their words link.
class WordKeyAccess {
public:
    /// Keys a word table can be walked by.
    enum KeyKind { kkNone = 0, kkWord = 1, kkLike = 2, kkReverse = 3 };

    virtual ~WordKeyAccess() = default;

    /// True when the table keeps the reversed words (tsReverse) with their index.
    virtual bool HasReverse() const = 0;
    /// Selects the key the table is walked by. Raises ETessick 30483 "Like not available" for
    /// kkLike and 30502 "Reverse not available" for kkReverse when the table lacks them.
    virtual void SetKeyKind(int kind) = 0;
    /// Goes to the first word row whose key under the selected kind is at least `prefix`, cut
    /// at its first character that is chr(1) or `wildcard`; an empty prefix goes to the first
    /// row. The properties row is never landed on.
    virtual void PartialLookup(QStringView prefix, QChar wildcard) = 0;
    /// The current row's key under the selected kind (the word, its sounds-like key, or the
    /// reversed word).
    virtual QString CurrentKey() const = 0;
    /// Units the table keeps of a sounds-like key (longer keys are stored cut at a character
    /// boundary); 0 when keys are kept whole.
    virtual int LikeKeySize() const { return 0; }
    /// Keeps the word table at one read snapshot while the answer lives, for a loop over
    /// many word rows (short loops only: see db::ReadSnapshot); holds nothing by default.
    virtual db::ReadSnapshot HoldReads() { return {}; }
    /// The word counts kept beside the word table, or null when there is no such cache.
    virtual WordCounts* Counts() { return nullptr; }
};

/// Record access for the searches that read records (phrase, nearness and sub-field checks,
/// ranking, navigation). A text link that can go to records implements this as well.
class RecordAccess {
public:
    virtual ~RecordAccess() = default;

    /// Goes to the record whose key is `index`; answers whether it exists.
    virtual bool GotoRecord(int index) = 0;
    /// The key of the current record; INT_MIN when there is none.
    virtual int RecordIndex() = 0;
    /// Nested position keeping: the outermost save is restored by its matching restore.
    virtual void SavePosition() = 0;
    virtual void RestorePosition() = 0;
    /// Sets the bit (index - minIndex) of every existing record in `set` (whose bits cover
    /// minIndex..minIndex + MaxBits) and clears the others.
    virtual void MarkExistingRecords(TCxBits& set, int minIndex) = 0;
    /// True when searches are restricted to some of the indexed fields.
    virtual bool HasSubFields() const = 0;
    /// True when every field is handed to the engine as the text link does without a handler
    /// of its owner (so that a record's words are those the index maker and updater read).
    virtual bool PlainFields() const { return false; }
    /// True when the records a check reads are the stored records of the whole table, found by
    /// their keys (no range or handler narrows or changes them): what the index was made from.
    virtual bool StoredRecords() { return false; }
    /// Feeds the current record's indexed fields to `engine`, field by field: for each field
    /// the engine's ClearPrevious() and then its ParseString() (while the engine searches,
    /// only the sub-fields when there are any).
    virtual void ProcessRecord(TtsEngine* engine) = 0;
    /// Goes to the record whose key is `index` and feeds it to `engine` as ProcessRecord does;
    /// answers whether it exists. For loops over many records (inside HoldReads), which end
    /// with EndRecordLoop; the current record is unspecified until then.
    virtual bool ProcessRecordAt(int index, TtsEngine* engine) {
        if (!GotoRecord(index)) return false;
        ProcessRecord(engine);
        return true;
    }
    /// For a loop that reads every record but feeds only some to an engine: reads the record
    /// whose key is `index` (answers whether it exists); ProcessReadRecord then feeds that
    /// record as ProcessRecord does. The loop ends with EndRecordLoop; by default the record
    /// table goes to the record.
    virtual bool ReadRecordAt(int index) { return GotoRecord(index); }
    /// For the same loops: whether the record whose key is `index` exists, reading as little
    /// of it as can be (by default it is read); ProcessReadRecord is not to follow.
    virtual bool RecordExistsAt(int index) { return ReadRecordAt(index); }
    /// For the same loops: whether each of the records whose keys are `indexes` exists, as
    /// RecordExistsAt tells one by one, into `exists` (resized to match), told together where
    /// that costs less than asking one by one; answers false, telling nothing, where they are
    /// not (the caller asks one by one). What it tells holds while RecordsVersion stays as
    /// it was when it was asked.
    virtual bool RecordsExistAt(const std::vector<qint64>& indexes, std::vector<bool>& exists) {
        (void)indexes;
        (void)exists;
        return false;
    }
    /// Grows whenever a record of the table changed since it was last asked (by this program,
    /// or by another once its commit is seen); 0 when that is not known.
    virtual quint64 RecordsVersion() { return 0; }
    virtual void ProcessReadRecord(TtsEngine* engine) { ProcessRecord(engine); }
    virtual void EndRecordLoop() {}
    /// Keeps the record table at one read snapshot while the answer lives, for a loop over
    /// many records (short loops only: see db::ReadSnapshot); holds nothing by default or
    /// while the table is closed.
    virtual db::ReadSnapshot HoldReads() { return {}; }
};

}  // namespace fulltext
