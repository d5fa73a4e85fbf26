#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

namespace db {

// Handles for parts of the system that open SQLite connections of their own over table
// files (the SQL layer attaches them; see RegisterSqlExtensions).

struct SqliteConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteStatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using SqliteConnectionPtr = std::unique_ptr<sqlite3, SqliteConnectionCloser>;
using SqliteStatementPtr = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

/// Text from its UTF-8 bytes exactly as stored: a leading byte-order mark stays a U+FEFF
/// character (QString::fromUtf8 drops it, and a later save would lose it).
QString TextFromUtf8(QByteArrayView utf8);
/// The same text written into `out`, which keeps its room when it is not shared and the
/// text fits (a report fills the same strings with a new record's texts page after page).
void TextFromUtf8Into(QByteArrayView utf8, QString& out);

/// A column of the statement's current row as a storage value: null, qlonglong, double,
/// QString (from UTF-8, as TextFromUtf8) or QByteArray.
QVariant SqliteColumnValue(sqlite3_stmt* s, int column);

}  // namespace db
