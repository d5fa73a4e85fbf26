#pragma once

#include "platform/db/field_def.h"

#include <QPointer>
#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <QVariant>

#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace db {

class Table;

namespace internal {
class TableFile;
}

/// Adds many rows to a table file one after another (the word rows of an index build): the
/// insert statement is made once, and each value is bound straight from the caller's text,
/// number or bytes, with no intermediate QVariant or string. The rows are what
/// `DirectRows::Insert` would write with the same values: text of an alpha field cut to its
/// size and "" stored as null, integers checked against the field's range, an empty BLOB
/// null, fields not listed null, required fields checked, the blank-key duplicate check of
/// a primary index made when a key field is null. Each row runs inside the file's
/// transaction (the running batch or database transaction, else one of its own), so a bulk
/// build starts a transaction around its rows. Autoincrement fields must be listed
/// (kInvalidParameter otherwise: the appender numbers nothing itself).
/// \code
///   db::RowAppender rows(table, "Word;Count;Blob");
///   rows.SetText(0, word);
///   rows.SetInteger(1, count);
///   rows.SetBytes(2, data, length);   // read at Append: keep it alive until then
///   rows.Append();
/// \endcode
/// Made for the table's definition while it is open; every call raises kTableClosed on a
/// closed table.
class RowAppender {
public:
    /// `fields`: ";"-separated (kFieldNotFound for an unknown name). kReadOnly when the table
    /// cannot be modified.
    RowAppender(Table& table, const QString& fields);
    ~RowAppender();
    RowAppender(const RowAppender&) = delete;
    RowAppender& operator=(const RowAppender&) = delete;

    /// Value `i` (the position in `fields`) of the next row. The text and the bytes are read
    /// when the row is appended, not copied before. kInvalidParameter for a value the field's
    /// type does not take (text for alpha and memo fields, integers for short, long and
    /// autoincrement fields, bytes for BLOB and bytes fields); kInvalidValue for an integer
    /// out of the field's range.
    void SetText(int i, QStringView text);
    void SetInteger(int i, qint64 value);
    void SetBytes(int i, const void* data, qsizetype length);
    void SetNull(int i);

    /// Writes the row and answers its row id; every value is null again afterwards. Rows
    /// still queued are written first.
    qint64 Append();

    /// Adds the row to the queue of rows written together, several in one statement (a bulk
    /// build spends less per row so). The values are copied now: the caller's text and bytes
    /// may go at once. Append's checks are made now too (a failed check raises and queues
    /// nothing); every value is null again afterwards. The queued rows reach the file in
    /// their order when kQueuedRows are queued, at Flush and at the next Append. A row whose
    /// primary key has a blank part is written at once (its duplicate check reads the file).
    /// Rows still queued when the appender is destroyed are dropped: a writer calls Flush
    /// before it commits.
    void Queue();
    /// Writes the queued rows, inside the file's transaction as Append writes (outside a
    /// running one, the flush is one write of its own). A failure raises: none of the flush's
    /// rows is written outside a running transaction; inside one, those of the failing
    /// statement are not. The queue is empty afterwards either way.
    void Flush();
    int QueuedRows() const { return m_queuedRows; }

    /// Rows written by one statement of a flush.
    static constexpr int kQueuedRows = 32;

private:
    enum class Kind : unsigned char { Null, Text, Integer, Bytes };
    struct Value {
        Kind kind = Kind::Null;
        QStringView text;
        qint64 integer = 0;
        const void* data = nullptr;
        qsizetype length = 0;
    };

    /// A value of a queued row: its text or bytes lie in m_queueBytes from `at` on.
    struct QueuedValue {
        Kind kind = Kind::Null;
        qint64 integer = 0;
        qsizetype at = 0;
        qsizetype length = 0;
    };

    std::shared_ptr<internal::TableFile> file() const;
    /// Raises for a required field left null; answers whether the row needs the blank-key
    /// duplicate check.
    bool checkRow() const;
    void bindQueued(sqlite3_stmt* s, int at, const QueuedValue& v) const;
    const TableDef& def() const;
    int checkedPosition(int i) const;
    /// The row as Post holds it (values in storage form), for the blank-key check.
    std::vector<QVariant> storageRow() const;
    void bind(sqlite3_stmt* s, int i);
    QString context() const;

    QPointer<Table> m_table;
    std::vector<int> m_fields;      ///< field positions of the values
    std::vector<Value> m_values;
    std::vector<bool> m_required;   ///< per value: its field is required
    std::vector<int> m_keyValues;   ///< values holding a field of the primary index
    bool m_hasPrimary = false;
    int m_missingRequired = -1;     ///< a required field not listed (every Append raises)
    QString m_sql;
    QByteArray m_padded;            ///< a bytes field's value padded to its size
    std::vector<QByteArray> m_utf8;  ///< per value: its text in UTF-8, kept for the capacity
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    QString m_queueSql;                ///< kQueuedRows rows in one INSERT
    std::vector<QueuedValue> m_queue;  ///< the queued rows' values, row after row
    std::vector<char> m_queueBytes;    ///< their texts (UTF-8) and bytes
    int m_queuedRows = 0;
};

}  // namespace db
