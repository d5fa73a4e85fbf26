/*
 * Steps one SELECT of rowid, key and text columns through a statement of its own and decodes each
 * row into reused buffers as soon as it is reached. First and Next hand a list of queries to
 * start, and stepRow goes on to the next query when one runs out. The key and rowid that decode
 * keeps are also the place from which Next resumes when the statement is found no longer running.
 */
#include "platform/db/key_order_reader.h"

#include "platform/db/db_error.h"
#include "platform/db/internal/order_sql.h"
#include "platform/db/internal/sqlite_util.h"
#include "platform/db/internal/table_file.h"
#include "platform/db/table.h"

#include <sqlite3.h>

namespace db {

KeyOrderReader::KeyOrderReader(const Table& table, const QString& keyField, const QStringList& fields)
    : m_snapshot(table), m_order(std::make_unique<internal::OrderSql>()) {
    m_file = ReadSnapshot::FileOf(table);
    const QString ctx = QStringLiteral("Table: %1").arg(table.TableName());
    if (!m_file) Raise(ErrorCode::kTableClosed, ctx);
    const TableDef& def = table.Definition();
    const int key = def.FieldIndex(keyField);
    if (key < 0 || !IsIntegerType(def.Fields[std::size_t(key)].DataType))
        Raise(ErrorCode::kInvalidValue, QStringLiteral("%1. %2 is not an integer field.").arg(ctx, keyField));
    const QString keyColumn = internal::Quote(def.Fields[std::size_t(key)].Name);
    // decode reads by position: rowid is column 0, the key column 1, and text field i column i +
    // 2.
    QStringList columns{QStringLiteral("rowid"), keyColumn};
    for (const QString& name : fields) {
        const int f = def.FieldIndex(name);
        if (f < 0 || !IsTextType(def.Fields[std::size_t(f)].DataType))
            Raise(ErrorCode::kInvalidValue, QStringLiteral("%1. %2 is not a text field.").arg(ctx, name));
        columns << internal::Quote(def.Fields[std::size_t(f)].Name);
    }
    // The order and the statements of a cursor ordered by the key field alone.
    m_order->SetOrder(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), m_file->RowTable()),
                      m_file->RowTable(), {keyColumn}, false);
    m_texts.resize(std::size_t(fields.size()));
    // Until a row is decoded, each field reads as null.
    m_sizes.assign(std::size_t(fields.size()), -1);
}

KeyOrderReader::~KeyOrderReader() { finalize(); }

// The scan is taken off the file's list before the statement is destroyed, so the list never holds
// a dead pointer. Calling this again does nothing.
void KeyOrderReader::finalize() noexcept {
    if (!m_stmt) return;
    m_file->RemoveOpenScan(m_stmt);
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void KeyOrderReader::prepare(const internal::SqlQuery& q) {
    finalize();
    // The reader's own statement: it stays open between moves, which a statement shared
    // through the file's cache must not.
    const QByteArray sql = q.sql.toUtf8();
    sqlite3* db = m_file->Db();
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), 0, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), QStringLiteral("Table: %1").arg(m_file->Path()));
    }
    m_file->AddOpenScan(m_stmt);
    const int next = internal::BindAll(m_stmt, q.binds);
    sqlite3_bind_int64(m_stmt, next, -1);  // "LIMIT ?": every row
}

// m_row is cleared first, so a failed prepare or step leaves the reader at its end rather than on
// a stale row.
void KeyOrderReader::start(std::vector<internal::SqlQuery> queries) {
    m_queries = std::move(queries);
    m_query = 0;
    m_row = false;
    if (m_queries.empty()) {
        finalize();
        return;
    }
    prepare(m_queries.front());
    m_row = stepRow();
    if (m_row) decode();
}

// Loops because a query may yield no rows at all.
bool KeyOrderReader::stepRow() {
    while (m_stmt) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) {
            sqlite3* db = m_file->Db();
            // Taken before finalize, since later SQLite calls may replace the connection's error
            // code.
            const int code = sqlite3_extended_errcode(db);
            finalize();
            internal::RaiseSqlite(db, code, QStringLiteral("Table: %1").arg(m_file->Path()));
        }
        if (++m_query >= m_queries.size()) {
            finalize();
            return false;
        }
        prepare(m_queries[m_query]);
    }
    return false;
}

void KeyOrderReader::First(std::optional<qint64> from) {
    m_sinceRenew = 0;
    // The key is given without a rowid and inclusively, so all rows whose key equals `from` are
    // walked.
    if (from) start(m_order->Beyond(true, {QVariant(qlonglong(*from))}, true));
    else start({m_order->FromEnd(true)});
}

void KeyOrderReader::Next() {
    if (!m_row) return;
    // Comes before the busy check, so a renewal that ends the read is noticed in this same call.
    if (++m_sinceRenew >= kRenewEvery) {
        m_sinceRenew = 0;
        m_snapshot.Renew();
    }
    if (!m_stmt || !sqlite3_stmt_busy(m_stmt)) {
        // The snapshot's read ended (and reset the statement): on from the row after the
        // last one read, in the file as it is now.
        const QVariant key = m_keyStored ? QVariant(qlonglong(m_key)) : m_keyValue;
        // After key 7 in row 12, this goes on with rows of key 7 above row 12, then with greater
        // keys.
        start(m_order->Beyond(true, {key, QVariant(qlonglong(m_rowId))}, false));
        return;
    }
    m_row = stepRow();
    if (m_row) decode();
}

QStringView KeyOrderReader::Text(int i) const {
    const qsizetype size = m_sizes[std::size_t(i)];
    // The buffer may be longer than the text, so the view is cut to the decoded length.
    return size < 0 ? QStringView() : QStringView(m_texts[std::size_t(i)].constData(), size);
}

void KeyOrderReader::decode() {
    sqlite3_stmt* s = m_stmt;
    m_rowId = sqlite3_column_int64(s, 0);
    // Asked before the value is read, because SQLite leaves the type undefined after a conversion.
    const int keyType = sqlite3_column_type(s, 1);
    m_keyStored = keyType == SQLITE_INTEGER;
    if (m_keyStored) {
        m_key = sqlite3_column_int64(s, 1);
    } else {
        // kept as stored, so that the walk goes on after it in the file's own order
        m_keyValue = internal::ColumnValue(s, 1);
        // A text key such as "12ab" reads as 12 here, which would be the wrong place to resume
        // from; m_keyValue keeps the text itself.
        m_key = keyType == SQLITE_NULL ? 0 : sqlite3_column_int64(s, 1);
    }
    for (std::size_t f = 0; f < m_texts.size(); ++f) {
        const int column = int(f) + 2;
        const int type = sqlite3_column_type(s, column);
        if (type == SQLITE_NULL) {
            m_sizes[f] = -1;
            continue;
        }
        m_sizes[f] = internal::DecodeTextColumn(s, column, m_texts[f], m_decoder);
    }
}

}  // namespace db
