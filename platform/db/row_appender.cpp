/*
 * Inserts rows into a table through SQL statements built once from a field list, with values
 * addressed by their position in that list. The setters check and hold one row; Append() writes it
 * at once and gives its row id, while Queue() copies it into a buffer that Flush() writes out,
 * many rows to a statement when the queue is full. Text and bytes are held as views until then, so
 * the caller's data must outlive the Append() or Queue() call that uses it. Both calls end by
 * blanking the row, so a position not set again is null in the next one.
 */
#include "platform/db/row_appender.h"

#include "platform/base/text_cut.h"
#include "platform/db/db_error.h"
#include "platform/db/table.h"
#include "platform/db/internal/row_writes.h"
#include "platform/db/internal/table_file.h"
#include "platform/db/internal/table_impl.h"

#include <sqlite3.h>

#include <algorithm>

namespace db {

using internal::TableFile;

RowAppender::RowAppender(Table& table, const QString& fields) : m_table(&table) {
    table.checkActive();
    const TableDef& def = table.m_def;
    // A temporary IndexDef serves only to split the field list as index definitions are split.
    for (const QString& n : IndexDef{QString(), fields, {}}.FieldList()) {
        const int at = def.FieldIndex(n);
        if (at < 0) Raise(ErrorCode::kFieldNotFound, QStringLiteral("Field: %1").arg(n));
        m_fields.push_back(at);
    }
    if (m_fields.empty()) Raise(ErrorCode::kInvalidParameter, QStringLiteral("Appending rows needs fields."));
    if (!table.CanModify()) Raise(ErrorCode::kReadOnly, table.d->ctx());
    for (int f = 0; f < int(def.Fields.size()); ++f) {
        const FieldDef& fd = def.Fields[size_t(f)];
        const bool listed = std::find(m_fields.begin(), m_fields.end(), f) != m_fields.end();
        if (listed) continue;
        if (fd.DataType == FieldType::ftAutoInc)
            Raise(ErrorCode::kInvalidParameter, QStringLiteral("Appended rows must give autoincrement field %1.").arg(fd.Name));
        // Only remembered here: checkRow() raises it for each row, so an appender with such a gap
        // can be made but cannot write.
        if (fd.Required && m_missingRequired < 0) m_missingRequired = f;
    }
    QStringList cols, marks;
    for (int f : m_fields) {
        const FieldDef& fd = def.Fields[size_t(f)];
        cols << internal::Quote(fd.Name);
        marks << QStringLiteral("?");
        m_required.push_back(fd.Required);
    }
    // Positions in the row, not field numbers: with fields B, A listed and key A, m_keyValues
    // holds 1. A key field that is not listed is left out, and checkRow() sees that by the shorter
    // count.
    if (const IndexDef* pk = def.PrimaryIndex()) {
        m_hasPrimary = true;
        for (const QString& n : pk->FieldList()) {
            const auto it = std::find(m_fields.begin(), m_fields.end(), def.FieldIndex(n));
            if (it != m_fields.end()) m_keyValues.push_back(int(it - m_fields.begin()));
        }
    }
    const QString row = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    m_sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table.d->file->RowTable(), cols.join(QLatin1Char(',')), row);
    QStringList rows;
    for (int r = 0; r < kQueuedRows; ++r) rows << row;
    // The same row marks repeated kQueuedRows times, so this statement fits a full queue only; two
    // columns and three rows would give (?,?),(?,?),(?,?).
    m_queueSql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table.d->file->RowTable(), cols.join(QLatin1Char(',')), rows.join(QLatin1Char(',')));
    m_values.resize(m_fields.size());
    m_utf8.resize(m_fields.size());
}

// Writes nothing: a run of Queue() calls has to end with Flush(), or the rows still queued are
// lost.
RowAppender::~RowAppender() = default;

// Asked anew for each write, so that a table closed or freed since the constructor raises here;
// the shared pointer returned keeps the file object alive during the write.
std::shared_ptr<TableFile> RowAppender::file() const {
    if (!m_table) Raise(ErrorCode::kTableClosed, QStringLiteral("Table: (freed)"));
    m_table->checkActive();
    return m_table->d->file;
}

const TableDef& RowAppender::def() const {
    if (!m_table) Raise(ErrorCode::kTableClosed, QStringLiteral("Table: (freed)"));
    m_table->checkActive();
    return m_table->m_def;
}

QString RowAppender::context() const { return m_table ? m_table->d->ctx() : QStringLiteral("Table: (freed)"); }

// Has to run before a position indexes m_fields or m_values, which have the same size.
int RowAppender::checkedPosition(int i) const {
    if (i < 0 || i >= int(m_values.size())) Raise(ErrorCode::kInvalidParameter, QStringLiteral("Value %1 does not exist.").arg(i));
    return i;
}

void RowAppender::SetText(int i, QStringView text) {
    const FieldDef& fd = def().Fields[size_t(m_fields[size_t(checkedPosition(i))])];
    if (!IsTextType(fd.DataType)) Raise(ErrorCode::kInvalidParameter, QStringLiteral("Field %1 takes no text.").arg(fd.Name));
    Value& v = m_values[size_t(i)];
    // cut as a post cuts it: never between the two halves of a surrogate pair
    if (fd.DataType == FieldType::ftString) text = text.first(base::CutLength(text, fd.Size));
    // Empty text is stored as null, so a required field given an empty string fails in checkRow().
    v = text.isEmpty() ? Value{} : Value{Kind::Text, text, 0, nullptr, 0};
}

void RowAppender::SetInteger(int i, qint64 value) {
    const FieldDef& fd = def().Fields[size_t(m_fields[size_t(checkedPosition(i))])];
    // The 32-bit range holds for integer and autoincrement fields; smallint narrows it. 40000
    // passes for an integer field and raises for a smallint one, leaving the earlier value in
    // place.
    qint64 low = -2147483648LL, high = 2147483647LL;
    switch (fd.DataType) {
    case FieldType::ftSmallint:
        low = -32768, high = 32767;
        break;
    case FieldType::ftInteger:
    case FieldType::ftAutoInc:
        break;
    default:
        Raise(ErrorCode::kInvalidParameter, QStringLiteral("Field %1 takes no integer.").arg(fd.Name));
    }
    if (value < low || value > high)
        Raise(ErrorCode::kInvalidValue, QStringLiteral("Field: %1. %2 is out of range.").arg(fd.Name).arg(value));
    m_values[size_t(i)] = Value{Kind::Integer, {}, value, nullptr, 0};
}

void RowAppender::SetBytes(int i, const void* data, qsizetype length) {
    const FieldDef& fd = def().Fields[size_t(m_fields[size_t(checkedPosition(i))])];
    switch (fd.DataType) {
    case FieldType::ftBlob:
    case FieldType::ftGraphic:
    case FieldType::ftBytes:
        break;
    default:
        Raise(ErrorCode::kInvalidParameter, QStringLiteral("Field %1 takes no bytes.").arg(fd.Name));
    }
    // Only the pointer is kept. A length of zero or less makes the value null, whatever the
    // pointer.
    m_values[size_t(i)] = length > 0 ? Value{Kind::Bytes, {}, 0, data, length} : Value{};
}

void RowAppender::SetNull(int i) { m_values[size_t(checkedPosition(i))] = Value{}; }

void RowAppender::bind(sqlite3_stmt* s, int i) {
    const Value& v = m_values[size_t(i)];
    // SQLite counts parameters from 1, the row's values from 0.
    const int at = i + 1;
    switch (v.kind) {
    case Kind::Null:
        sqlite3_bind_null(s, at);
        break;
    case Kind::Text: {
        // converted as QString::toUtf8 converts, into a buffer kept from row to row
        QByteArray& utf8 = m_utf8[size_t(i)];
        // requiredSpace() is an upper bound, so the length bound is taken from where the encoder
        // stopped. SQLITE_STATIC makes SQLite read the buffer in place, which is why each position
        // has its own: it must stay unchanged until the statement has run.
        utf8.resize(m_encoder.requiredSpace(v.text.size()));
        char* end = m_encoder.appendToBuffer(utf8.data(), v.text);
        sqlite3_bind_text(s, at, utf8.constData(), int(end - utf8.constData()), SQLITE_STATIC);
        break;
    }
    case Kind::Integer:
        sqlite3_bind_int64(s, at, v.integer);
        break;
    case Kind::Bytes: {
        const FieldDef& fd = m_table->m_def.Fields[size_t(m_fields[size_t(i)])];
        if (fd.DataType == FieldType::ftBytes) {
            // padded or cut to the field's size, as a post stores it
            m_padded = QByteArray(static_cast<const char*>(v.data), std::min<qsizetype>(v.length, fd.Size));
            if (m_padded.size() < fd.Size) m_padded.append(QByteArray(fd.Size - m_padded.size(), '\0'));
            sqlite3_bind_blob64(s, at, m_padded.constData(), sqlite3_uint64(m_padded.size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_blob64(s, at, v.data, sqlite3_uint64(v.length), SQLITE_STATIC);
        }
        break;
    }
    }
}

// Widens the row to all fields of the table, in the table's order; unlisted and null ones stay
// invalid variants.
std::vector<QVariant> RowAppender::storageRow() const {
    std::vector<QVariant> row(m_table->m_def.Fields.size());
    for (size_t i = 0; i < m_values.size(); ++i) {
        const Value& v = m_values[i];
        QVariant& out = row[size_t(m_fields[i])];
        switch (v.kind) {
        case Kind::Null: break;
        case Kind::Text: out = v.text.toString(); break;
        case Kind::Integer: out = qlonglong(v.integer); break;
        case Kind::Bytes: out = QByteArray(static_cast<const char*>(v.data), v.length); break;
        }
    }
    return row;
}

// Raises when a required value is missing; otherwise answers whether a part of the primary key is
// null, in which case the caller must look for a duplicate itself. With key A, B and only A
// listed, one position is less than two fields, so every row counts as blank. Without a primary
// key the answer is false.
bool RowAppender::checkRow() const {
    const TableDef& def = m_table->m_def;
    if (m_missingRequired >= 0) internal::RaiseRequired(def.Fields[size_t(m_missingRequired)], context());
    for (size_t i = 0; i < m_values.size(); ++i)
        if (m_required[i] && m_values[i].kind == Kind::Null) internal::RaiseRequired(def.Fields[size_t(m_fields[i])], context());
    // SQLite's unique index takes two nulls for different values, the table does not.
    bool blankKey = m_hasPrimary && qsizetype(m_keyValues.size()) < def.PrimaryIndex()->FieldList().size();
    for (int k : m_keyValues) blankKey = blankKey || m_values[size_t(k)].kind == Kind::Null;
    return blankKey;
}

qint64 RowAppender::Append() {
    const auto shared = file();
    TableFile& f = *shared;
    Table& t = *m_table;
    const TableDef& def = t.m_def;
    // Blanks the row on every way out, a raise included, so values of a failed row cannot slip
    // into the next.
    struct Clear {
        std::vector<Value>& values;
        ~Clear() { std::fill(values.begin(), values.end(), Value{}); }
    } clear{m_values};
    const bool blankKey = checkRow();
    // Queued rows go first, which keeps the order of the calls and lets the duplicate check below
    // find them.
    Flush();
    qint64 rowId = 0;
    internal::RunWrite(shared, t.m_databaseName, [&] {
        if (blankKey) internal::CheckBlankKeyDuplicate(f, def, storageRow(), 0, context());
        sqlite3_stmt* s = f.Statement(m_sql);
        internal::StatementReset reset(s);
        for (int i = 0; i < int(m_values.size()); ++i) bind(s, i);
        if (sqlite3_step(s) != SQLITE_DONE) internal::RaiseSqlite(f.Db(), sqlite3_extended_errcode(f.Db()), context());
        // Read before any other insert on this connection can replace it.
        rowId = sqlite3_last_insert_rowid(f.Db());
    });
    return rowId;
}

void RowAppender::Queue() {
    file();  // raises on a closed table
    struct Clear {
        std::vector<Value>& values;
        ~Clear() { std::fill(values.begin(), values.end(), Value{}); }
    } clear{m_values};
    // A blank key needs the duplicate check that only Append() makes, so such a row is written at
    // once, after the rows queued before it.
    if (checkRow()) {
        Append();
        return;
    }
    const TableDef& def = m_table->m_def;
    for (size_t i = 0; i < m_values.size(); ++i) {
        const Value& v = m_values[i];
        // Holds an offset, not a pointer, since m_queueBytes may move as it grows. For "ab", 7,
        // "é" in an empty queue, the offsets are 0, 2, 2 and the lengths 2, 0, 2.
        QueuedValue q{v.kind, v.integer, qsizetype(m_queueBytes.size()), 0};
        switch (v.kind) {
        case Kind::Null:
        case Kind::Integer:
            break;
        case Kind::Text: {
            // converted as QString::toUtf8 converts
            m_queueBytes.resize(size_t(q.at + m_encoder.requiredSpace(v.text.size())));
            char* end = m_encoder.appendToBuffer(m_queueBytes.data() + q.at, v.text);
            q.length = end - (m_queueBytes.data() + q.at);
            // Gives back the unused part of the bound, so the next value starts right behind this
            // one.
            m_queueBytes.resize(size_t(q.at + q.length));
            break;
        }
        case Kind::Bytes: {
            const FieldDef& fd = def.Fields[size_t(m_fields[i])];
            const auto* data = static_cast<const char*>(v.data);
            // a bytes field's value padded or cut to its size, as a post stores it
            const qsizetype taken = fd.DataType == FieldType::ftBytes ? std::min<qsizetype>(v.length, fd.Size) : v.length;
            q.length = fd.DataType == FieldType::ftBytes ? qsizetype(fd.Size) : v.length;
            m_queueBytes.insert(m_queueBytes.end(), data, data + taken);
            // In a bytes field of size 4, two bytes are copied and two zeros added here; of six
            // bytes, four are copied and nothing is added. For blobs this changes nothing.
            m_queueBytes.resize(size_t(q.at + q.length), '\0');
            break;
        }
        }
        m_queue.push_back(q);
    }
    // An error raised from this flush may concern any of the queued rows, not just the one given
    // last.
    if (++m_queuedRows >= kQueuedRows) Flush();
}

// Binds straight into m_queueBytes without a copy, so nothing may be queued until the statement
// has run.
void RowAppender::bindQueued(sqlite3_stmt* s, int at, const QueuedValue& v) const {
    switch (v.kind) {
    case Kind::Null:
        sqlite3_bind_null(s, at);
        break;
    case Kind::Integer:
        sqlite3_bind_int64(s, at, v.integer);
        break;
    case Kind::Text:
        sqlite3_bind_text(s, at, m_queueBytes.data() + v.at, int(v.length), SQLITE_STATIC);
        break;
    case Kind::Bytes:
        sqlite3_bind_blob64(s, at, m_queueBytes.data() + v.at, sqlite3_uint64(v.length), SQLITE_STATIC);
        break;
    }
}

void RowAppender::Flush() {
    // Returns before file() is asked, so an empty flush does not raise on a closed table.
    if (m_queuedRows == 0) return;
    // emptied either way: a failed statement's rows are not written again by the next flush
    struct Empty {
        RowAppender& a;
        ~Empty() {
            a.m_queue.clear();
            a.m_queueBytes.clear();
            a.m_queuedRows = 0;
        }
    } empty{*this};
    const auto shared = file();
    TableFile& f = *shared;
    const int columns = int(m_values.size());
    internal::RunWrite(shared, m_table->m_databaseName, [&] {
        int row = 0;
        auto write = [&](const QString& sql, int rows) {
            sqlite3_stmt* s = f.Statement(sql);
            internal::StatementReset reset(s);
            // Parameters restart at 1 for each statement while the queue runs on: with two columns
            // and row 2, i = 1 binds m_queue[5] to parameter 2.
            for (int i = 0; i < rows * columns; ++i) bindQueued(s, i + 1, m_queue[size_t(row * columns + i)]);
            if (sqlite3_step(s) != SQLITE_DONE) internal::RaiseSqlite(f.Db(), sqlite3_extended_errcode(f.Db()), context());
            row += rows;
        };
        // A full queue takes one statement and leaves row at kQueuedRows, so the loop below is
        // skipped; a part-filled one goes row by row through the single-row statement, within the
        // same RunWrite().
        if (m_queuedRows == kQueuedRows) write(m_queueSql, kQueuedRows);
        while (row < m_queuedRows) write(m_sql, 1);
    });
}

}  // namespace db
