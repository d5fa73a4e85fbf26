/*
 * Turns a table definition into the SQL for its row table and indexes, and records the same
 * definition inside the file. WriteDefinition fills three tables that TableFile::readDefinition()
 * reads back when the file is opened. The row table's columns are then compared with that record,
 * so both have to be made from one definition, with the same names, types and field order.
 */
#include "platform/db/internal/table_file.h"

#include "platform/db/db_error.h"
#include "platform/db/internal/values.h"

#include <QStringList>

namespace db::internal {

// checkRowsMatchDefinition() compares these names with the column types in the file, so changing a
// mapping makes existing files with such a field fail with kCorruptFile.
QString ColumnType(FieldType type) {
    switch (type) {
    case FieldType::ftString:
    case FieldType::ftMemo:
    case FieldType::ftFmtMemo:
        return QStringLiteral("TEXT");
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftAutoInc:
    case FieldType::ftBoolean:
    case FieldType::ftDate:
        return QStringLiteral("INTEGER");
    case FieldType::ftFloat:
    case FieldType::ftCurrency:
    case FieldType::ftBCD:
    case FieldType::ftTime:
    case FieldType::ftDateTime:
        return QStringLiteral("REAL");
    default:
        return QStringLiteral("BLOB");
    }
}

QString SqliteIndexName(const QString& rowTable, const IndexDef& index) {
    // For a row table Orders, an index ByName becomes "Orders:ByName" and the primary one
    // "Orders:". The prefix matters because index names are shared across a whole SQLite database.
    return rowTable + QLatin1Char(':') + (index.Options.testFlag(IndexOption::ixPrimary) ? QString() : index.Name);
}

QString CreateRowTableSql(const QString& rowTable, const TableDef& def) {
    QStringList cols;
    // Neither NOT NULL nor a primary key is declared here: CheckRequired tests required fields,
    // and the primary key is a separate unique index.
    for (const auto& f : def.Fields) cols << Quote(f.Name) + QLatin1Char(' ') + ColumnType(f.DataType);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(Quote(rowTable), cols.join(QStringLiteral(", ")));
}

QString CreateIndexSql(const QString& rowTable, const TableDef& def, const IndexDef& index) {
    QStringList cols;
    const bool nocase = index.Options.testFlag(IndexOption::ixCaseInsensitive);
    const bool desc = index.Options.testFlag(IndexOption::ixDescending);
    for (const QString& name : index.FieldList()) {
        const FieldDef& f = def.Fields[size_t(def.FieldIndex(name))];
        QString col = Quote(f.Name);
        // Only text columns take the collation: a case-insensitive index on a text Name and an
        // integer No gives "Name" COLLATE DOSSARA_NOCASE ASC, "No" ASC. The connection needs
        // RegisterExtensions first.
        if (nocase && IsTextType(f.DataType)) col += QStringLiteral(" COLLATE DOSSARA_NOCASE");
        col += desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
        cols << col;
    }
    const bool unique = index.Options.testFlag(IndexOption::ixPrimary) || index.Options.testFlag(IndexOption::ixUnique);
    // A single arg() call fills all the places in one pass, so a %1 inside a field name is left
    // alone.
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), Quote(SqliteIndexName(rowTable, index)), Quote(rowTable),
             cols.join(QStringLiteral(", ")));
}

void WriteDefinition(sqlite3* db, const QString& rowTable, const TableDef& def, const QString& ctx) {
    Exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS dossara_table (key TEXT PRIMARY KEY, value TEXT)"), ctx);
    Exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS dossara_fields (pos INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                            "type TEXT NOT NULL, size INTEGER NOT NULL, required INTEGER NOT NULL)"),
         ctx);
    Exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS dossara_indexes (pos INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                            "fields TEXT NOT NULL, options INTEGER NOT NULL)"),
         ctx);
    // Clearing the rows lets the same function replace an existing definition. Until the inserts
    // below finish the file has no complete one, so callers should have a transaction open, as
    // CreateMemory does.
    Exec(db, QStringLiteral("DELETE FROM dossara_table; DELETE FROM dossara_fields; DELETE FROM dossara_indexes"), ctx);
    // The row table's name is a text value here, so single quotes are doubled instead of using
    // Quote(), which is for identifiers.
    Exec(db, QStringLiteral("INSERT INTO dossara_table VALUES ('format', '1'), ('rowtable', %1)")
                 .arg(QLatin1Char('\'') + QString(rowTable).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'')),
         ctx);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO dossara_fields VALUES (?, ?, ?, ?, ?)", -1, &raw, nullptr) != SQLITE_OK)
        RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    StatementPtr fieldStmt(raw);
    int pos = 0;
    for (const auto& f : def.Fields) {
        Bind(raw, 1, qlonglong(pos++));
        Bind(raw, 2, f.Name);
        Bind(raw, 3, FieldTypeName(f.DataType));
        Bind(raw, 4, qlonglong(f.Size));
        Bind(raw, 5, qlonglong(f.Required ? 1 : 0));
        const int rc = sqlite3_step(raw);
        // A statement must be reset before its parameters can be bound again for the next field.
        sqlite3_reset(raw);
        if (rc != SQLITE_DONE) RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    }
    // fieldStmt still owns the first statement; raw is only reused to receive the second.
    raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO dossara_indexes VALUES (?, ?, ?, ?)", -1, &raw, nullptr) != SQLITE_OK)
        RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    StatementPtr indexStmt(raw);
    pos = 0;
    for (const auto& ix : def.Indexes) {
        Bind(raw, 1, qlonglong(pos++));
        Bind(raw, 2, ix.Options.testFlag(IndexOption::ixPrimary) ? QString() : ix.Name);
        Bind(raw, 3, ix.FieldList().join(QLatin1Char(';')));
        // readDefinition() turns the number back with IndexOptions::fromInt, so the option bits
        // are part of the file format.
        Bind(raw, 4, qlonglong(ix.Options.toInt()));
        const int rc = sqlite3_step(raw);
        sqlite3_reset(raw);
        if (rc != SQLITE_DONE) RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    }
}

}  // namespace db::internal
