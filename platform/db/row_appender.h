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

    /// Writes the row and answers its row id; every value is null again afterwards.
    qint64 Append();

private:
    enum class Kind : unsigned char { Null, Text, Integer, Bytes };
    struct Value {
        Kind kind = Kind::Null;
        QStringView text;
        qint64 integer = 0;
        const void* data = nullptr;
        qsizetype length = 0;
    };

    std::shared_ptr<internal::TableFile> file() const;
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
};

}  // namespace db
