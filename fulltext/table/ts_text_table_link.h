#pragma once

#include "fulltext/ts_links.h"

#include "platform/db/key_order_reader.h"
#include "platform/db/keyed_reader.h"
#include "platform/db/change_stamp.h"
#include "platform/db/table.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <climits>
#include <functional>
#include <memory>
#include <optional>

class TCxBits;

/// The text link over a table of the table layer: walks the record table in key order and
/// feeds the fields named in FieldNames of each record to an engine. Records are numbered by
/// the integer field IndexFieldName.
///
/// The minimum and maximum record number are cached (unknown = INT_MIN) until the table or
/// the key changes; they come from OnMinIndex/OnMaxIndex when assigned, else from a cursor of
/// its own on the same table file, so that the table's own cursor (which may be editing the
/// record an updater reads) never moves.
///
/// States handled: entering esMake opens the table and saves its position (restored when
/// esMake is left) and forgets the cached range; entering esUpdate opens the table; entering
/// esSearch computes the range once when it is unknown.
class TtsTextDataSetLink : public TtsTextLink {
    Q_OBJECT
public:
    using TProcessFieldEvent = std::function<void(QObject* sender, TtsEngine* engine, db::Field* field)>;
    using TIndexValueEvent = std::function<int(QObject* sender)>;
    using TNotifyEvent = std::function<void(QObject* sender)>;

    static constexpr int kUnknown = INT_MIN;

    explicit TtsTextDataSetLink(QObject* owner = nullptr);
    ~TtsTextDataSetLink() override;

    db::Table* Table() const { return m_table; }
    void SetTable(db::Table* table);

    const QStringList& FieldNames() const { return m_fieldNames; }
    void SetFieldNames(const QStringList& names);
    /// Only these of FieldNames are read by searches that verify records (empty: all).
    const QStringList& SubFieldNames() const { return m_subFieldNames; }
    void SetSubFieldNames(const QStringList& names) { m_subFieldNames = names; }
    const QString& IndexFieldName() const { return m_indexFieldName; }
    /// On a closed table the name is checked against its field definitions (30484).
    void SetIndexFieldName(const QString& name);

    TProcessFieldEvent OnProcessField;
    TIndexValueEvent OnMinIndex;
    TIndexValueEvent OnMaxIndex;
    /// Fired after each record is read, however it was read (through the table or straight
    /// from its file): it hears that a record was read and changes none of its words, so it
    /// keeps no reading from the file and no build from its word places (the progress
    /// window's reading tick).
    TNotifyEvent AfterProcess;

    /// Records processed since the last reset.
    int RecordCounter() const { return m_counter; }

    void Open();
    void Close();
    /// The current record's number (30492 without IndexFieldName).
    int RecordIndex();
    int MinIndex() override;
    int MaxIndex() override;
    /// Forgets the cached range.
    void ForgetRange();
    /// Grows whenever the record table's change stamp differs from the one seen last.
    quint64 ChangeVersion() override;
    /// Sets the bit (n - minIndex) of every record n that exists in `set` (whose bits cover
    /// minIndex..minIndex + MaxBits) and clears the others. The numbers of the records are
    /// kept per table file for the process while nothing changes the file, and kept current
    /// across the writes an updater reports (NoteBeforeWrite, RecordsWritten), so that a
    /// search that needs them reads them from the file only after other changes.
    void MarkExistingRecords(TCxBits& set, int minIndex);
    /// Before an updater's table writes a record: remembers the file's stamp.
    void NoteBeforeWrite();
    /// After that write: record `left` (when not INT_MIN) no longer exists and `entered` (when
    /// not INT_MIN) does. The kept numbers follow when they were current before the write;
    /// otherwise they are read again when next needed.
    void RecordsWritten(int left, int entered);
    bool HasSubFields() const { return !m_subFieldNames.isEmpty(); }
    bool AtEnd() const;
    void First();
    void Next();
    void Last();
    /// Goes to the record `n` or the nearest after it; answers whether a key field exists
    /// (false, not moving, while the table holds an edit or insert).
    bool GotoRecord(int n);
    /// A record `n` enters the range (adding) or leaves it: below the minimum, or the
    /// minimum leaving, raises 30476 "Dictionary invalidated"; above the maximum raises the
    /// maximum. The first record to enter an empty range becomes its minimum and maximum.
    void ExtendRange(int n, bool adding);
    /// Saves and restores the table's position; calls nest.
    void SavePosition();
    void RestorePosition();
    /// Tells the engine the record's number and feeds it every field of FieldNames.
    void ProcessRecord(TtsEngine* engine);
    /// For a loop reading many records by number (the candidates of a search): feeds record
    /// `n` to the engine as GotoRecord + ProcessRecord would, reading its fields straight from
    /// the table's file without moving the table; `exists` tells whether record `n` exists.
    /// Answers false, doing nothing, when that cannot give the same (a process-field or
    /// after-process handler, fields other than alpha and memo, the table not in browse
    /// state, ordered by another index or limited to a range): the caller goes the usual way.
    /// The loop ends with EndDirectReads (also when it fails).
    bool ProcessRecordDirect(int n, TtsEngine* engine, bool& exists);
    /// The two halves of ProcessRecordDirect, for a loop that wants the record's text of only
    /// some of the records it reads: ReadRecordDirect reads record `n` (answers false, reading
    /// nothing, when ProcessRecordDirect would); ProcessDirectRecord feeds the record last read
    /// to the engine.
    bool ReadRecordDirect(int n, bool& exists);
    /// As ReadRecordDirect, but reads only whether record `n` exists (its key, none of its
    /// fields); no record is read for ProcessDirectRecord. Answered from the numbers of the
    /// existing records kept for the file (see MarkExistingRecords) while nothing changed
    /// it; once the look-ups at one state of the file reach a quarter of the record range,
    /// or a third search looks records up in that state, those numbers are read and kept.
    bool RecordExistsDirect(int n, bool& exists);
    /// RecordExistsDirect for each of `records` (in any order) into `exists` (resized to
    /// match): the records the kept numbers do not answer are looked up together, in one run
    /// over the key's index, rather than one look-up each. Answers false, doing nothing,
    /// when RecordExistsDirect would.
    bool RecordsExistDirect(const std::vector<qint64>& records, std::vector<bool>& exists);
    /// RecordExistsDirect answered from the kept numbers alone: answers false, reading
    /// nothing of the file, when they are not current for it (the caller looks the record up,
    /// which may read and keep them). With the index checks on, the answer is checked against
    /// the file as RecordExistsDirect's is.
    bool RecordExistsKept(int n, bool& exists);
    /// Makes and lets go the reader RecordExistsDirect looks records up by, so that its
    /// statements are prepared on the table's file (for a program that makes its searches
    /// ready when it opens a database), with its statement for many records (as
    /// RecordsExistDirect uses it); nothing when records are not looked up by key.
    void PrepareKeyReads();
    /// Whether the table holds an edit or an insert not posted yet (a move would post it).
    bool editing() const;
    /// Whether ReadRecordDirect can read records now (opens the table when it is closed).
    bool CanReadDirect();
    /// Calls `visit` with the number of every record, read straight from the table's file
    /// (its key field alone) as walking the table from first to last would find them; answers
    /// false, doing nothing, when the walk could find others (a range, another order).
    bool ForEachRecordDirect(const std::function<void(int)>& visit);
    void ProcessDirectRecord(TtsEngine* engine);
    void EndDirectReads();
    /// Feeds record `n` as stored in the table's file to the engine (nothing when there is no
    /// such record), also while the table holds an edit of it, without moving the table or
    /// disturbing a running loop of direct reads. Answers false, doing nothing, when the
    /// record cannot be read so (as for ProcessRecordDirect).
    bool ProcessStoredRecord(int n, TtsEngine* engine);
    /// For a loop that walks the records in key order from the first (or with `from`, from
    /// the first numbered `from` or more, as GotoRecord goes there) to the last (an index
    /// build): when the records can be read straight from the table's file (as
    /// ProcessRecordDirect tells, and the key ascending), answers true and stands on the
    /// first; then AtEnd, Next, RecordIndex and ProcessRecord go by the walk, which reads each
    /// record once and only its fields of FieldNames, and the table's cursor stays where it
    /// is. Answers false, doing nothing, otherwise: the loop moves the table. The walk ends
    /// with EndDirectWalk (also when the loop fails).
    bool StartDirectWalk(std::optional<int> from);
    void EndDirectWalk();

    /// Table property by number: 0 database name, 1 table name, 2 index name, 3 index field
    /// names, 4 the first index field, 5 "D" when the index on IndexFieldName is descending,
    /// else "A"; other numbers raise 30480.
    QString TableProperty(int number) const;
    /// Field lists of the table's indexes; unless `all`, only single-field indexes over
    /// integer fields. A closed table's definitions are read from its file first; when they
    /// cannot be read, EIndexNames ("Could not update index names").
    QStringList IndexList(bool all) const;

    void ReadProperties(TtsEngine* engine, stream::ValueReader& reader) override;
    void WriteProperties(TtsEngine* engine, stream::ValueWriter& writer) override;
    void Reset() override;
    void StateEntered(TtsBase* sender, TEngineState state) override;
    void StateLeft(TtsBase* sender, TEngineState state) override;
    /// Hands one field's value to the engine as the link does when no OnProcessField is set:
    /// a text holding rich text gives the words of its text, never its control words.
    void DefaultProcessField(TtsEngine* engine, db::Field* field);

private:
    void checkTable() const;
    void bind();
    /// When FieldNames hold a memo, has the table's file read by copying its pages
    /// (db::Table::CopyFilePages).
    void copyPagesOfLongRecords();
    void processWalkRecord(TtsEngine* engine);
    /// Feeds `record`'s fields, read by `reader` (IsNull and Text by field position), to the
    /// engine as ProcessRecord feeds the fields the table stands on.
    template <typename Reader>
    void feedRead(TtsEngine* engine, int record, const Reader& reader);
    /// Whether the table (opened when closed) is in browse state, unlimited and ordered by
    /// the integer key field alone, so that its rows can be read by record number straight
    /// from its file and be the ones a walk of the table finds.
    bool keyedByRecord();
    void computeRange();
    bool descendingKey() const;
    db::ChangeStamp stampNow() const;
    /// Forgets the cached range when the record table changed since it was worked out.
    void checkRangeCurrent();

    QPointer<db::Table> m_table;
    std::unique_ptr<db::KeyedReader> m_reader;  ///< ProcessRecordDirect's, while its loop runs
    std::unique_ptr<db::KeyedReader> m_keyReader;  ///< RecordExistsDirect's, while its loop runs
    bool m_keyReads = false;  ///< RecordExistsDirect's loop found the table keyed by record (until EndDirectReads)
    std::unique_ptr<db::KeyOrderReader> m_walk;  ///< StartDirectWalk's, while its loop runs
    int m_readerRecord = 0;                     ///< the record m_reader read last
    QStringList m_fieldNames;
    QStringList m_subFieldNames;
    QString m_indexFieldName;
    db::Field* m_keyField = nullptr;
    std::vector<db::Field*> m_fields;
    int m_counter = 0;
    int m_min = kUnknown;
    int m_max = kUnknown;
    int m_saveDepth = 0;
    db::Bookmark m_saved;
    db::ChangeStamp m_rangeStamp;    ///< the table's stamp when the range was worked out
    db::ChangeStamp m_versionStamp;  ///< the stamp ChangeVersion saw last
    quint64 m_version = 0;
    db::ChangeStamp m_beforeWrite;   ///< NoteBeforeWrite's stamp
    /// RecordExistsDirect's use of the kept numbers: their key for the open file, and the
    /// look-ups made one by one at the file's stamp `probesAt`.
    struct KeptRecords;
    /// Per table file and key field, for the process (shared by every link of the file).
    static QHash<QString, std::shared_ptr<KeptRecords>>& keptRecords();
    struct KeptUse {
        std::shared_ptr<KeptRecords> records;  ///< the file's entry this link used last
        quint64 serial = 0;
        const db::Field* field = nullptr;
        QString key;
        db::ChangeStamp probesAt;
        int probes = 0;
        int searches = 0;             ///< searches that looked records up at `probesAt`
        quint64 searchCounted = 0;    ///< the link's search last counted in `searches`
        bool checked = false;  ///< fulltext::IndexChecking: each kept answer checked against the file
    } m_kept;
    static constexpr int kKeptAfterProbes = 64;
    /// Searches that look records up at one stamp of the file before its numbers are read.
    static constexpr int kKeptAfterSearches = 3;
    quint64 m_searches = 0;  ///< searches this link has entered
    /// The key of the kept numbers of the table's file and key field.
    QString keptKey() const;
    /// Whether record `n` exists, from the kept numbers when they are current (reading them
    /// once the look-ups warrant it, unless `mayRead` is false); nothing when the caller must
    /// look it up.
    std::optional<bool> keptRecordExists(int n, bool mayRead = true);
    /// The kept numbers when they are current for the file, reading them once `lookUps` more
    /// look-ups at this stamp warrant it (unless `mayRead` is false); null when the caller
    /// must look the records up.
    const KeptRecords* currentKept(int lookUps, bool mayRead);
    /// With the index checks on: reports a kept answer for record `n` the file contradicts.
    void checkKept(qint64 n, bool exists);
    /// The kept numbers' answer for record `n` into `exists` (checked against the file with
    /// the index checks on); false when they give none.
    bool answerKept(int n, bool& exists, bool mayRead);
    /// Whether records are looked up by their key (the table keyed by record number), asked
    /// of the table until it says so and then kept (until EndDirectReads).
    bool keyReads();
    /// RecordExistsDirect's reader of the key, made when a record is looked up: while the
    /// kept numbers answer, a search needs none (making one cost more than a hundred checks).
    db::KeyedReader& keyReader();
};

class TtsTextBaseTableLink : public TtsTextDataSetLink {
    Q_OBJECT
public:
    using TtsTextDataSetLink::TtsTextDataSetLink;
};

class TtsCustomTextTableLink : public TtsTextBaseTableLink {
    Q_OBJECT
public:
    using TtsTextBaseTableLink::TtsTextBaseTableLink;
};

/// The text link of searches and updaters: FieldNames and IndexFieldName come from the
/// index properties.
class TtsTextTableLink : public TtsCustomTextTableLink {
    Q_OBJECT
public:
    using TtsCustomTextTableLink::TtsCustomTextTableLink;
};

/// The text link an index maker reads through: FieldNames and IndexFieldName are set on it.
class TtsMakeTextTableLink : public TtsCustomTextTableLink {
    Q_OBJECT
public:
    using TtsCustomTextTableLink::TtsCustomTextTableLink;
};
