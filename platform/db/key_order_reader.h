#pragma once

#include "platform/db/read_snapshot.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace db {

class Table;

namespace internal {
class OrderSql;
class TableFile;
struct SqlQuery;
}  // namespace internal

/// Walks every row of a table's file in the ascending order of an integer field (then of
/// the rows), reading chosen text fields straight from the file through one statement that
/// keeps stepping: the table's cursor does not move, no events run and no field objects are
/// filled. For a loop that reads a whole table in key order once (an index build), where a
/// cursor reads each batch of rows again into values of every field.
/// \code
///   db::KeyOrderReader reader(table, "NodeID", {"Title", "Body"});
///   for (reader.First(); !reader.AtEnd(); reader.Next()) feed(reader.Key(), reader.Text(0), reader.Text(1));
/// \endcode
///
/// The rows come in the order a cursor ordered by the key field alone walks them (null
/// keys first, equal keys by row), so the walk finds the rows such a cursor finds, as a
/// range set on a cursor is not applied. The reader keeps a read snapshot of the file (see
/// ReadSnapshot) while it lives and renews it now and then, so that writers of other
/// processes get their turn; whenever the snapshot's read ends (renewal, a write of this
/// process) the walk goes on from the row after the last one read, seeing the file as it
/// is then. Short-lived: it keeps the table's file open, so it must go before the table
/// closes. Raises the engine error of a failed read; a missing key field or one that is
/// not an integer, or a field that is not alpha or memo, raises kInvalidValue when the
/// reader is made.
class KeyOrderReader {
public:
    KeyOrderReader(const Table& table, const QString& keyField, const QStringList& fields);
    ~KeyOrderReader();
    KeyOrderReader(const KeyOrderReader&) = delete;
    KeyOrderReader& operator=(const KeyOrderReader&) = delete;

    /// Stands on the first row, or with `from` on the first whose key is `from` or more
    /// (as FindNearest finds it); AtEnd when there is none.
    void First(std::optional<qint64> from = std::nullopt);
    /// Moves to the next row; AtEnd after the last.
    void Next();
    bool AtEnd() const { return !m_row; }

    /// The key of the row (0 for a null key, as Field::AsInteger reads it).
    qint64 Key() const { return m_key; }
    /// True when field `i` (position in the list given) of the row is null.
    bool IsNull(int i) const { return m_sizes[std::size_t(i)] < 0; }
    /// The text of field `i` of the row (empty for null); valid until the next move.
    QStringView Text(int i) const;

    /// Rows read between two renewals of the snapshot at most (it is renewed only when its
    /// read has lasted long enough: see ReadSnapshot::Renew).
    static constexpr int kRenewEvery = 64;

private:
    /// Runs `queries` from the first on, standing on the first row any of them reads.
    void start(std::vector<internal::SqlQuery> queries);
    /// Steps the statement (and those after it) to the next row; false at the end.
    bool stepRow();
    void prepare(const internal::SqlQuery& q);
    void finalize() noexcept;
    void decode();

    std::shared_ptr<internal::TableFile> m_file;
    ReadSnapshot m_snapshot;
    std::unique_ptr<internal::OrderSql> m_order;  ///< over "SELECT rowid, key, fields... FROM t"
    sqlite3_stmt* m_stmt = nullptr;  ///< the reader's own, registered as an open scan
    std::vector<internal::SqlQuery> m_queries;  ///< the statements of the walk, in turn
    std::size_t m_query = 0;                    ///< the one m_stmt runs
    bool m_row = false;
    qint64 m_key = 0;
    QVariant m_keyValue;  ///< the key as stored (null, or a value not an integer) when m_keyStored is false
    bool m_keyStored = true;  ///< the key is the integer m_key
    qint64 m_rowId = 0;
    int m_sinceRenew = 0;
    std::vector<QString> m_texts;    ///< per field: decoding buffer, reused from row to row
    std::vector<qsizetype> m_sizes;  ///< per field: decoded length; -1 for null
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
};

}  // namespace db
