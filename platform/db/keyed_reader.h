#pragma once

#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <functional>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace db {

class Table;

namespace internal {
class TableFile;
}

/// Reads chosen text (and integer) fields of single rows found by the value of an integer field, straight
/// from the table's file through one prepared statement: the table's cursor does not move,
/// no events run and no field objects are filled. For loops that read many rows by key one
/// after another (the candidate records of a search); the loop keeps a ReadSnapshot so that
/// the rows read are those of one moment:
/// \code
///   db::ReadSnapshot snapshot(table);
///   db::KeyedReader reader(table, "NodeID", {"Title", "Body"});
///   for (qint64 key : candidates) if (reader.Read(key)) check(reader.Text(0), reader.Text(1));
/// \endcode
///
/// A row is the first in (key, row) order whose key field equals the value, as FindKey finds
/// it on an index of that field. When the key field alone has a unique index, the row whose
/// row number lies as far from the key as the rows last found through the index did is tried
/// first (records appended as their numbers are given out are stored that way: numbered like
/// their keys, or a fixed distance from them; where keys were given out to other tables
/// between them, the distance grows, and the row a probe came to tells it); after a few more
/// misses than hits the reader stops trying. Those
/// tries walk the rows in row order: a key a few rows after the last one read is reached by
/// stepping on from there rather than by a new search from the top of the table, so reading
/// keys in ascending order costs one pass where they lie close together. The walk stays
/// open between reads only while a ReadSnapshot holds the file's read transaction (it is
/// stopped before that transaction ends); without one every read ends its statement.
/// The reader sees the file as the
/// table's own cursors do (its committed rows and this process's open transaction) but knows nothing of a range set on
/// a cursor. Short-lived: it keeps the table's file open, so it must go before the table closes. Raises the engine
/// error of a failed read; a field that is not alpha, memo or an integer, or a missing field, raises kInvalidValue
/// when the reader is made.
class KeyedReader {
public:
    KeyedReader(const Table& table, const QString& keyField, const QStringList& fields);
    ~KeyedReader();
    KeyedReader(const KeyedReader&) = delete;
    KeyedReader& operator=(const KeyedReader&) = delete;

    /// Reads the row with key `key`; answers false (and no fields) when there is none.
    bool Read(qint64 key);
    /// Reads the rows of several keys, calling `found(i)` for each `keys[i]` that has a row,
    /// with the reader standing on that row (IsNull, Text and Integer answer for it until
    /// `found` returns), in no set order. Where the key has a unique index and rows lie a
    /// learnt distance from their keys (see above), the rows are read through one run of one
    /// statement in key order, not one run per key: a run costs its reset and the opening of
    /// its cursors, about as much as reading the row. A key whose row lies elsewhere is read
    /// as Read reads it. A reader of no fields over a unique key tells which keys exist
    /// through one run of one statement over the key's index, or by stepping its key walk
    /// where the keys lie close together (and for a few keys before that statement was
    /// prepared on the file). `found` must not read
    /// through this reader. Afterwards the reader stands on no row it answers for. Raises as
    /// Read does.
    void ReadEach(const std::vector<qint64>& keys, const std::function<void(std::size_t)>& found);
    /// Prepares on the table's file the statement ReadEach reads many keys by (where it has
    /// one), as its first use of many keys would: for a program that makes its readers ready
    /// when it opens a database.
    void PrepareReadEach();
    /// True when field `i` (position in the list given) of the row read is null.
    bool IsNull(int i) const;
    /// The text of field `i` of the row read (empty for null); valid until the next Read.
    QStringView Text(int i) const;
    /// The value of integer field `i` of the row read (0 for null).
    qint64 Integer(int i) const { return m_integers[std::size_t(i)]; }

    /// Calls `visit` with the value of integer field `keyField` of every row of the table's file
    /// (0 for a null), in no set order, reading that field alone straight from the file (through
    /// an index on it where there is one): the table's cursor does not move and no events run.
    /// Sees the rows as KeyedReader does, so a range set on a cursor is not applied. Raises the
    /// engine error of a failed read, kInvalidValue for a missing or non-integer field.
    static void ForEachInteger(const Table& table, const QString& keyField, const std::function<void(qint64)>& visit);
    /// The lowest and the highest value of integer field `keyField` over every row of the
    /// table's file (through an index on it where there is one: two steps down it, where a
    /// cursor read a batch of whole rows at each end); none for a file without rows. Raises as
    /// ForEachInteger.
    static std::optional<std::pair<qint64, qint64>> IntegerRange(const Table& table, const QString& keyField);

    /// Row-number probes that found their row, and those that did not (for tests).
    int ProbeHits() const { return m_probeHits; }
    int ProbeMisses() const { return m_probeMisses; }
    /// Probes that stepped on from the previous row instead of searching (for tests).
    int ProbeSteps() const { return m_probeSteps; }

    /// Rows a probe steps over at most before it searches instead: each row stepped over
    /// costs the copy of its fields, so a search wins beyond a few rows.
    static constexpr qint64 kStepRows = 4;
    /// Keys a reader of no fields steps over at most in its key walk before it searches:
    /// each entry stepped over is a step of the statement, and a search of the index (its
    /// upper pages cached) costs a handful of them.
    static constexpr qint64 kStepKeys = 8;
    /// Instructions (measured in a new program's first search) of a step of the key walk, of
    /// a search of it, and of a key in a run of the statement for many keys.
    static constexpr qint64 kStepCost = 1100;
    static constexpr qint64 kSeekCost = 4000;
    static constexpr qint64 kEachKeyCost = 2600;

private:
    void decode(sqlite3_stmt* s);
    /// No row read: IsNull answers true for every field.
    void standOnNoRow();
    /// Moves the row-order walk to the first row numbered `row` or more; answers whether it
    /// stands on the row numbered `row`.
    bool walkTo(qint64 row);
    bool stepWalk();
    /// Moves the row-order walk to the row a learnt distance from `key`, and when that row is
    /// of another key, to the row as far from `key` as the row it came to is from its own;
    /// answers whether it stands on a row of `key`.
    bool probe(qint64 key);
    static constexpr int kProbeMissesAllowed = 8;
    /// Keys ReadEach reads one by one rather than preparing its statement for many.
    static constexpr std::size_t kFewKeys = 16;
    /// A reader of no fields: moves the key walk to the first key `key` or more; answers
    /// whether it stands on `key`.
    bool seekKey(qint64 key);
    /// ReadEach of a reader of no fields over a unique key; `order` holds the places of
    /// `keys` in ascending key order.
    void eachKeyThere(const std::vector<qint64>& keys, const std::vector<std::size_t>& order,
                      const std::function<void(std::size_t)>& found);

    std::shared_ptr<internal::TableFile> m_file;
    QString m_sql;  ///< the row by key, through the key's index (statements cached by the file)
    /// The rows of a list of row numbers (db::internal::KeyList), with their keys; empty when
    /// the reader does not probe by row number.
    QString m_eachSql;
    /// The rows from a row number on, in row order (the reader's own statement); null when
    /// the key is not unique or probes stopped.
    sqlite3_stmt* m_walk = nullptr;
    QString m_walkSql;  ///< m_walk's text, under which it goes back to the file
    /// Gives m_walk back to the file's kept statements.
    void dropWalk() noexcept;
    qint64 m_walkRow = 0;  ///< row number (key, for a key walk) the walk stands on, while it is open
    /// A reader of no fields over a unique key: m_walk walks the key's index in key order
    /// (SELECT key ... WHERE key >= ? ORDER BY key) and a read only tells whether the key is there.
    bool m_keysOnly = false;
    qint64 m_walkFrom = 0;      ///< the key a key walk last sought
    qint64 m_walkVersion = 0;   ///< the file's row version when the key walk came to its key
    /// Key less row number of the rows found through the index: a probe for key k tries the
    /// row numbered k - m_offset. A new distance is a candidate until the next row found
    /// through the index agrees.
    qint64 m_offset = 0;
    std::optional<qint64> m_candidate;
    int m_probeHits = 0;
    int m_probeMisses = 0;
    int m_probeSteps = 0;
    bool m_row = false;
    std::vector<QString> m_texts;    ///< per field: decoding buffer, reused from row to row
    std::vector<qsizetype> m_sizes;  ///< per field: decoded length; -1 for null or no row
    std::vector<bool> m_integer;        ///< per field: an integer field
    std::vector<qint64> m_integers;     ///< per integer field: its value
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
};

}  // namespace db
