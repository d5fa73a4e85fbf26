#pragma once

#include "fulltext/pair_signature.h"
#include "fulltext/word_multiples.h"

#include "platform/db/change_stamp.h"
#include "platform/db/derived_file.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QMetaObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace db {
class Table;
}

namespace fulltext {

/// One record's changed count of one word, as the updater hands it over: `count` 0 or 1
/// leaves no entry (the word table's set tells whether the record holds the word).
struct CountChange {
    QString word;
    int record = 0;
    int count = 0;
};

/// One record's changed signature of adjacent word pairs (fulltext::PairSignatureBuilder), as
/// the updater hands it over: none when the record is gone (or renumbered away).
struct PairChange {
    int record = 0;
    std::optional<QByteArray> signature;
    /// With a signature: the record's word places (fulltext::RecordPositions).
    QByteArray positions;
};

/// The records' signatures of adjacent word pairs made by one set of rules (PairRules; 0:
/// none kept), ascending by record: record i's signature is bytes [ends[i - 1], ends[i]).
struct PairSignatures {
    quint64 rules = 0;
    std::vector<int> records;
    std::vector<quint32> ends;
    QByteArray bytes;
    /// Adds a record's signature (records added ascending).
    void Add(int record, const QByteArray& signature) {
        records.push_back(record);
        bytes.append(signature);
        ends.push_back(quint32(bytes.size()));
    }
    /// One word's places in the records, as the count file keeps them (CountCache): per record
    /// holding the word, ascending, the record's distance from the one before (the first: the
    /// record zigzag-coded), the length in bytes of its places and the places (each as
    /// fulltext::RecordPositions has them).
    struct WordPlaces {
        QByteArray bytes;
        int last = 0;
    };
    /// Whether the records' word places are kept with the signatures (each record's given to
    /// AddPositions, ascending), and per word (its UTF-16 units) its places.
    bool withPositions = false;
    /// Looked up by a word's units without making a string of them.
    struct WordHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view word) const { return std::hash<std::u16string_view>()(word); }
    };
    std::unordered_map<std::u16string, WordPlaces, WordHash, std::equal_to<>> positions;
    /// Adds a record's word places (fulltext::RecordPositions), after its signature; places
    /// that do not decode, or records not ascending, leave none kept. (The maker gathers them
    /// by AddPlaces; this is the reference that the gathering keeps the same.)
    void AddPositions(int record, const QByteArray& recordPositions);

    /// A word's places gathered by AddPlaces: its units (gatheredUnits from `at`, `size` of
    /// them) and its places in the records as WordPlaces keeps them.
    struct GatheredWord {
        quint64 hash = 0;
        quint32 at = 0, size = 0;
        int last = 0;  ///< the last record added
        /// The record being added when the word was last met (AddPlaces' count of records),
        /// and that record's first and last place of it (indexes of the record's words).
        quint32 met = 0, first = 0, end = 0;
        std::string bytes;
    };
    /// The places AddPlaces gathered, per word in the order first met (kept beside
    /// `positions`: a count file is composed from the one or the other), in blocks of
    /// kGatheredBlock words that never move as more are added.
    static constexpr std::size_t kGatheredBlock = 4096;
    std::vector<std::vector<GatheredWord>> gathered;
    std::size_t gatheredCount = 0;
    std::vector<char16_t> gatheredUnits;
    GatheredWord& Gathered(std::size_t i) { return gathered[i / kGatheredBlock][i % kGatheredBlock]; }
    const GatheredWord& Gathered(std::size_t i) const { return gathered[i / kGatheredBlock][i % kGatheredBlock]; }
    /// Adds a record's word places as the builder met its words (PairSignatureBuilder::Places,
    /// their units in `chars`), keeping the same as AddPositions of the record's TakeBoth:
    /// each distinct word looked up once by its hash in a table of the words gathered, its
    /// places appended to the word's without the record's encoding between.
    void AddPlaces(int record, const char16_t* chars, const PairSignatureBuilder::Place* words, std::size_t count);

private:
    std::u16string m_word;  ///< AddPositions' word being looked up
    /// The index (Gathered) of the word of `units` (added when it is new).
    quint32 gatheredIndex(quint64 hash, const char16_t* units, quint32 size);
    /// The open-addressed table of `gathered`: per slot the upper half of a word's hash and its
    /// index + 1 (0: empty), at most half full.
    std::vector<quint64> m_slots;
    std::vector<quint32> m_nextPlace;  ///< per word of the record: its word's next place (or none)
    std::vector<quint32> m_met;        ///< the record's distinct words
    quint32 m_recordsGathered = 0;
};

/// How often each word stands in each record of an index, where it stands more than once:
/// a cache derived from the records beside the word table, which keeps which records hold a
/// word but not how often. A ranking by count takes the count of a word in a record from
/// here (2 or more), or else from the word's set (1 when the record is in it, 0 otherwise),
/// instead of reading and splitting the record. It is this program's own: no other program
/// reads it, and the word table's stored format is untouched.
///
/// The same cache keeps, per record, a signature of the adjacent word pairs the record holds
/// (fulltext::PairSignatureBuilder), so that a phrase search reads only the records that may
/// hold the phrase's pairs (TtsProximitySearch::Verify). The signatures hold for the same stamp
/// as the counts, and for the word-splitting rules they were made by (PairRules): a search
/// whose rules differ reads every record.
///
/// Kept in a base file beside the word table (".<word table file>.counts"), written whole and
/// renamed into place (db::WriteWholeFile), and a log beside it (".<word table file>.counts-log")
/// that the updater appends each save's changes to, so that a save does not rewrite the
/// base. Neither has a journal or a lock: a reader finds each whole, or a record of the log cut
/// short, which it takes as distrust. The base holds, per word, the records where it stands
/// twice or more with their counts (EncodeMultiples), the records' pair signatures, and a
/// stamp, the word table's db::FileIdentity for which they hold. Its form (integers
/// little-endian):
///
/// | offset | size   | meaning                                                            |
/// |--------|--------|--------------------------------------------------------------------|
/// | 0      | 8      | "DXCOUNT4"                                                         |
/// | 8      | 4      | S, the stamp's length in bytes                                     |
/// | 12     | 4      | N, the number of words                                             |
/// | 16     | 8      | the header's checksum: of bytes 8 to 16, 24 to D and the block sums |
/// | 24     | 4      | P, the pair signatures' offset (0: none kept)                      |
/// | 28     | 4      | R, the number of records with a signature                          |
/// | 32     | 8      | the rules the signatures were made by (PairRules; 0: none kept)    |
/// | 40     | 4      | Q, the word places' offset (0: none kept; only with signatures)    |
/// | 44     | 4      | W, the number of words with places                                 |
/// | 48     | 4      | E, where the body (D to E) ends and its blocks' sums begin         |
/// | 52     | 4      | K, the body's block size in bytes (4 KB; 0: 16 KB, files before)   |
/// | 56     | S      | the stamp, then zeros to a multiple of 4                           |
/// | D      | 16 * N | per word, ascending by UTF-16 unit: the word's offset, its length  |
/// |        |        | in UTF-16 units, its value's offset and length in bytes (each 4)   |
/// | ...    |        | the words (UTF-16, at even offsets) and the values                 |
/// | P      | 8 * R  | per record, ascending: the record (signed) and the offset of its   |
/// |        |        | signature (each 4); a signature ends where the next begins, the    |
/// |        |        | last at the word places (or the file's end)                        |
/// | Q      | 16 * W | per word met in a record, ascending by UTF-16 unit, as at D, its   |
/// |        |        | value its places in each record (PairSignatures::WordPlaces)       |
/// | ...    |        | those words (UTF-16, at any offset) and values, to E               |
/// | E      | 8 * B  | per block of K bytes of the body from D, its checksum              |
/// |        |        | (count_file::BlockChecksum, seeded with the block's number)        |
///
/// The header and the block sums are checked when the file is read; each block of the body
/// when a search first reads bytes of it (read from the file, not through the mapping), so
/// that a search checks the few blocks it reads: a one-word search in a new program checked
/// the whole file (25 MB at 100,000 branches, the word places most of it) before it answered,
/// most of its time. A word's look-up halves the directory and the words, a block at each of
/// its first steps: blocks of 4 KB made that a quarter of what 16 KB blocks cost a first
/// search (files written with 16 KB blocks are read as they are). A block that does not check leaves the file damaged: the search that
/// met it counts from the records, and the cache is distrusted from then on, as for a file
/// whose checksum differs. A walk over the whole file (a merge, the index check) checks every
/// block first.
///
/// The word places are made with the signatures (fulltext::PairSignatureBuilder), by the same
/// rules, and hold for the same records: a plain phrase search answers a candidate from them
/// without reading it (PhraseAt), where every phrase word has places kept for the record.
/// A search finds a word's entry through every 64th word, kept when the base is read, and reads
/// the entries, the words and the places it needs in blocks of its own, as for the signatures;
/// the check of the base lets their mapped pages go.
///
/// A record the base has no signature for is read by a phrase search (an empty signature: the
/// record holds no pair). A search finds a record's entry through every 128th entry's record,
/// kept when the base is read, and reads the entries and signatures it needs in blocks (1 KB, doubled while the
/// records asked for follow one another, up to 64 KB) into
/// memory of its own rather than through the mapping, and the check of the base lets their
/// mapped pages go as it passes them: the signatures (megabytes) do not stay resident in a
/// search session.
///
/// The log: "DXCLOG03", then the base's checksum (its bytes 16 to 24) and the base's size in
/// bytes (8 each), which tie it to that one base; then records, each its payload's length (4),
/// the payload's Checksum (8) and the payload: the stamp's length (4), the stamp, the number
/// of changed counts (4), per changed count the word's length in UTF-16 units (4), the word,
/// the record (4, signed) and the count (4; below 2: the record holds the word once or not at
/// all); then the rules of the signatures that follow (8; 0: the saving program could not make
/// them), their number (4), and per record the record (4, signed), the signature's length (4;
/// 0xFFFFFFFF: no signature kept) and the signature. The counts and signatures are the base's
/// with the records' changes made in order, and hold for the last record's stamp (the base's
/// when the log has none); signatures changed by other rules than the base's leave every
/// signature distrusted (the counts stay). A log tied to another base is left over from a base
/// written since (a build, or a merge killed before it removed the log) and is not read; a log
/// one of whose records does not check (cut short, damaged) leaves the whole cache distrusted.
/// When the log would grow past an eighth of the base, the save merges the two: the base
/// written whole with the new stamp, then the log removed.
///
/// A base of another form, cut short, or whose checksum differs reads as having no stamp:
/// distrusted, as a stamp of another state is. The index maker writes the base whole after a
/// build and removes the log (Rebuild); the updater's hooks change the words of each record they change
/// (OwnWriteBegins, OwnWriteEnded). A search trusts it only when the stamp equals the word
/// table's identity now; otherwise (another program or an older build changed the words
/// without it, a kill came between the word table's commit and the cache's, a write of the
/// cache failed) it reads the records, until the next build writes the cache again. No
/// failure of the cache ever reaches the user's save: a cache that cannot be brought up to
/// date is left as it is, and its stamp then names a state the word table left.
///
/// The updater's changes are written after the word table committed, with the word table's
/// new identity, and only when the cache held for the word table before this program's
/// first write and the word table's change counter moved on by exactly this program's own
/// commits since (so no other program's write came between). A change inside a transaction
/// of the record table's database (which commits the word table later) is written at the
/// next write or search, once the transaction ended with the word table's rows as this
/// program left them (db::ChangeStamp unchanged: not rolled back).
///
/// When the transaction ends (db::Database::TransactionEnded), the change is settled and
/// written at once, so that the counts are current after every save of the records core
/// (which writes a View's record inside such a transaction) also for the next program.
///
/// Whenever this program leaves the counts behind the word table it knows the rule that
/// made it (BehindRule): with the index checks on (fulltext::IndexChecking), a search that
/// finds the counts distrusted while every commit of the word table since they were last
/// current was this program's own, with no rule named, is a critical message, and so is a
/// change of this program after which the counts differ from a fresh build's (the
/// updater's check, CheckCountsAfterChange).
///
/// One object per word table file in the process (For), shared by every link over it.
class CountCache : public std::enable_shared_from_this<CountCache> {
public:
    /// Why this program left the counts behind the word table (None: it did not, or it
    /// never knew them current).
    enum class BehindRule {
        None,
        WriteFailed,          ///< a write of the word table failed
        RolledBack,           ///< the transaction holding the change was rolled back
        OtherWriter,          ///< another program's commit came between this program's writes
        CountsWithoutCommit,  ///< counts changed with no commit of the word table
        FileNotWritten,       ///< the count file or its log could not be written
        NotCurrentBefore,     ///< the counts were not current when the change began
        Damaged,              ///< a block of the count file did not check
    };
    /// The rule's text, for messages.
    static const char* RuleText(BehindRule rule);
    /// The rule by which this program last left the counts behind (None since they were
    /// last seen current).
    BehindRule Behind() const { return m_behind; }
    /// Whether the counts hold for the word table as `open` has it now.
    bool Current(const db::Table& open);
    /// The same, as a program started now reads them: the files read afresh.
    static bool CurrentAfresh(const db::Table& open);
    /// Whether a change of this program is noted and not yet written: the database
    /// transaction it joined still runs on `open`, or its last write is still to come.
    bool ChangeUnderWay(const db::Table& open) const;
    /// The cache of the word table file at `wordTablePath`.
    static std::shared_ptr<CountCache> For(const QString& wordTablePath);
    /// The cache file's path for the word table file at `wordTablePath` (the base).
    static QString PathFor(const QString& wordTablePath);
    /// The path of the log of changes beside the base.
    static QString LogPathFor(const QString& wordTablePath);

    /// Replaces the whole cache of the word table at `wordTablePath` with `multiples` (word ->
    /// (record, count) with count 2 or more, in any order), stamped with the word table's
    /// identity now. Never raises: a cache that could not be written is left distrusted.
    static void Rebuild(const QString& wordTablePath, QHash<QString, std::vector<std::pair<int, int>>>& multiples);
    /// The same with the records' pair signatures (`pairs.rules` 0: none kept).
    static void Rebuild(const QString& wordTablePath, QHash<QString, std::vector<std::pair<int, int>>>& multiples,
                        const PairSignatures& pairs);
    /// The same, stamped with `built`, the word table's identity as the build left it: a
    /// change another program wrote since (past the counts) leaves them distrusted, not
    /// trusted without it. A null `built` stamps the identity now.
    static void Rebuild(const QString& wordTablePath, QHash<QString, std::vector<std::pair<int, int>>>& multiples,
                        const PairSignatures& pairs, const db::FileIdentity& built);

    /// How the counts kept for the word table at `wordTablePath` differ from those a fresh
    /// build wrote for the word table at `freshWordTablePath`: the first difference as a
    /// sentence, or empty when they are equal or not trusted (their stamp is not the word
    /// table's identity now: a search then reads the records). For the index checks that
    /// compare a word table with a fresh build of it.
    static QString DifferenceFromFresh(const QString& wordTablePath, const QString& freshWordTablePath);

    /// The word table file's absolute path.
    const QString& TablePath() const { return m_tablePath; }
    /// The word table's identity now (empty when its file cannot be read): with `open`, the
    /// word table's Table that has it open, the identity of the file it reads (through the
    /// kept descriptor, with no look-up of the path).
    QByteArray TableStamp(const db::Table* open = nullptr);
    /// Begins reading the counts of the word table as it was at `tableStamp` (TableStamp
    /// taken when the word sets were read): answers false, reading nothing, when the cache
    /// does not hold for it. Ends with EndReading.
    bool BeginReading(const QByteArray& tableStamp);
    /// The same, for the word table as `open` has it: with the index checks on, counts
    /// found distrusted are checked to be so by a rule (class comment).
    bool BeginReading(const QByteArray& tableStamp, const db::Table& open);
    void EndReading();
    /// Between BeginReading and EndReading: the records where `word` stands twice or more,
    /// ascending, with their counts (none listed when none), read from the base where it lies
    /// as far as they are asked for (the base kept while they are listed). False when the
    /// value cannot be read.
    bool Multiples(QStringView word, WordMultiples& out);
    /// Between BeginReading and EndReading: whether the records' pair signatures are kept, made
    /// by `rules` (PairRules), and hold for the records as stored (no change of this program's
    /// is waiting for its transaction's end).
    bool PairsReadable(quint64 rules) const;
    /// While PairsReadable: whether `record` may hold every one of the `count` pairs
    /// (PairHash); true for a record without a signature.
    bool MayHoldPairs(int record, const quint64* pairs, int count);
    /// Between BeginReading and EndReading, while PairsReadable(`rules`): begins answering the
    /// phrase of `words` (folded and cut, in order, two or more) from the word places kept;
    /// false (nothing begun) when none are kept.
    bool BeginPhrase(quint64 rules, const QStringList& words);
    /// After BeginPhrase, for records asked ascending: 1 when the phrase's words stand at
    /// consecutive places of `record` within one field, 0 when they do not, -1 when the places
    /// of one of its words in the record are not kept (the record is to be read).
    int PhraseAt(int record);
    /// The same for nearness: begins answering, for records asked through PhraseAt, whether
    /// the distinct `words` (folded and cut, two or more) stand within `nearWord` places of
    /// each other as the nearness check reads a field (every word seen within the last
    /// `nearWord` words, at a place of one of them). PhraseAt then answers 1 when they do
    /// at consecutive places (no field's end can lie between), 0 when no places of the
    /// record bring them that near (a field's end only sets places further apart), -1 when
    /// they stand near only across places a field's end may lie between, or the places of a
    /// word are not kept (the record is to be read).
    bool BeginNear(quint64 rules, const QStringList& words, int nearWord);

    /// The updater is about to write the word table `table` (before its transaction).
    void OwnWriteBegins(const db::Table& table);
    /// The updater wrote the word table (committed, or inside an open transaction); `changes`
    /// are the counts its change gave, `pairChanges` the records' new pair signatures, made
    /// by `pairRules` (0: the updater could not make them). With `endOfChange`, the change is
    /// complete and the cache is brought up to it when that can be done, and then
    /// `afterChange` runs (at once, or when the database transaction the change joined
    /// ends; the updater's index check). Never raises.
    void OwnWriteEnded(const db::Table& table, std::vector<CountChange> changes, bool endOfChange, quint64 pairRules = 0,
                       std::vector<PairChange> pairChanges = {}, std::function<void()> afterChange = {}) noexcept;
    /// The updater's write failed: what was noted is dropped and the cache is left as it is
    /// (distrusted once the word table moved on).
    void OwnWriteFailed() noexcept {
        if (m_tracking) m_behind = BehindRule::WriteFailed;
        m_tracking = false;
        m_changes.clear();
        m_pairChanges.clear();
        m_openWrite = {};
    }


    /// Encodes (record, count) pairs ascending by record: per pair the record's distance from
    /// the previous one (the first from 0, zigzag) and the count, each as an unsigned LEB128.
    static QByteArray EncodeMultiples(const std::vector<std::pair<int, int>>& pairs);
    /// Decodes EncodeMultiples' bytes; false for bytes that do not decode (nothing kept).
    static bool DecodeMultiples(const QByteArray& bytes, std::vector<std::pair<int, int>>& out);

    /// The bytes of a word table's count file: `entries` ascending by word (UTF-16 units),
    /// each word's EncodeMultiples value, the records' pair signatures (none when null) and
    /// `stamp`.
    static QByteArray Compose(const QByteArray& stamp, const std::vector<std::pair<QString, QByteArray>>& entries,
                              const PairSignatures* pairs = nullptr);
    /// The checksum of the file's bytes after its first 24.
    static quint64 Checksum(const char* bytes, qint64 size);

    explicit CountCache(QString wordTablePath);

    /// A count file as read: mapped whole and checked, and left as it is (a new file takes
    /// the name's place; this one's pages stay readable).
    class Image;
    /// A log as read: the changes of its records by word, and the stamp of its last record.
    struct Log;
    /// The base and its log as read, and the stamp they hold for (empty: distrusted).
    struct State {
        std::shared_ptr<Image> base;
        std::shared_ptr<const Log> log;
        QByteArray stamp;
        /// The rules the records' pair signatures hold by (0: none kept, or distrusted).
        quint64 pairRules = 0;
    };

private:
    /// The base file now (re-read only when the file at the path changed); null when it is
    /// missing or not a whole count file.
    std::shared_ptr<Image> image();
    /// The base and its log now (each re-read only when its file changed; a log that grew
    /// by appends is read from where it was read up to).
    State state();
    /// Brings m_log up to the log file beside `base`.
    void readLog(const Image& base);
    /// Writes the changes noted with the word table's identity now when only this program's
    /// own commits came since tracking began; otherwise drops them (the cache stays
    /// distrusted). Never raises.
    void flush(const db::Table& table) noexcept;
    /// Resolves a transaction that was open at the last write and has ended since.
    void settleTransaction(const db::Table& table);
    /// After a write that joined a database transaction: settles and writes the change when
    /// the transaction ends. False when no database transaction holds the table.
    bool settleWhenTransactionEnds(const db::Table& table);
    /// Notes the word table's state while the counts hold for it (checked by BeginReading).
    void noteCurrent(const db::Table& table);

    QString m_tablePath;
    QString m_countsPath;      ///< PathFor(m_tablePath)
    QByteArray m_countsNative;  ///< m_countsPath as the file system names it
    QString m_logPath;          ///< LogPathFor(m_tablePath)
    QByteArray m_logNative;
    std::shared_ptr<Image> m_image;
    std::shared_ptr<Log> m_log;
    /// The state read last (its stamp tells whether a search may use it without a look).
    State m_last;
    /// The state being read by a search (BeginReading to EndReading).
    State m_reading;
    /// Tracking this program's writes: the cache held for m_from, the word table's identity
    /// before the first of them, and m_commits commits of this program came since.
    bool m_tracking = false;
    db::FileIdentity m_from;
    int m_commits = 0;
    /// The word table's change stamp when the write under way began.
    db::ChangeStamp m_beforeWrite;
    /// The word table's change stamp after a write made inside a transaction that had not
    /// ended then (null: none).
    db::ChangeStamp m_openWrite;
    /// Connected to the end of the database transaction m_openWrite joined.
    QMetaObject::Connection m_transactionEnd;
    /// What runs once the change under way is complete (OwnWriteEnded's `afterChange`).
    std::function<void()> m_afterChange;
    BehindRule m_behind = BehindRule::None;
    /// The word table's change stamp when the counts were last seen current (null: never).
    db::ChangeStamp m_currentAt;
    std::vector<CountChange> m_changes;
    /// The records' pair signatures noted with m_changes, and the rules they were made by (0:
    /// not made, or made by different rules).
    std::vector<PairChange> m_pairChanges;
    quint64 m_pairRules = 0;
    /// While reading: the blocks of the base's signatures read (PairBlocks).
    struct PairBlocks;
    std::unique_ptr<PairBlocks> m_pairBlocks;
    /// While a phrase is answered from the word places (BeginPhrase).
    struct PhraseReading;
    std::unique_ptr<PhraseReading> m_phrase;
};

}  // namespace fulltext
