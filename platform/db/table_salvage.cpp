#include "platform/db/table_salvage.h"
#include "platform/db/table_utils.h"

#include "platform/base/scope_exit.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/internal/fault_injection.h"
#include "platform/db/internal/table_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace db {

using internal::Quote;
using internal::TableFile;

namespace {

/// The damaged file, read through SQLite as it lies on the disk (no locks, no journal
/// played back: the journal may itself be part of the damage), with SQLite's allowance for
/// damaged files (a writable schema: pages past a truncated end read as missing, not the
/// whole file as malformed).
class DamagedReader {
public:
    explicit DamagedReader(const QString& path) {
        const QByteArray uri = "file:" + QUrlPath(path) + "?immutable=1";
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(uri.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        m_db.reset(raw);
        m_ok = rc == SQLITE_OK;
        if (!m_ok) return;
        internal::RegisterExtensions(raw);
        // SQLite refuses a file shorter than its header says (a truncated one) as a whole
        // unless the schema is writable; reading it so gives the pages that are there.
        sqlite3_exec(raw, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    }

    /// The name of the row table as the file records it; `fallback` when that cannot be read.
    QString RowTable(const QString& fallback) {
        QString name = fallback;
        if (!m_ok) return name;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), "SELECT value FROM dossara_table WHERE key = 'rowtable'", -1, &st, nullptr) !=
            SQLITE_OK)
            return name;
        internal::StatementPtr guard(st);
        if (sqlite3_step(st) == SQLITE_ROW) name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        return name;
    }

    /// Prepares the three reads over `columns` of `rowTable`; false when the table cannot be
    /// read at all.
    bool Prepare(const QString& rowTable, const QStringList& columns) {
        if (!m_ok) return false;
        QStringList quoted;
        for (const QString& c : columns) quoted << Quote(c);
        const QString select = QStringLiteral("SELECT rowid, %1 FROM %2").arg(quoted.join(u','), Quote(rowTable));
        return prepare(m_forward, select + QStringLiteral(" ORDER BY rowid")) &&
               prepare(m_backward, select + QStringLiteral(" ORDER BY rowid DESC")) &&
               prepare(m_one, select + QStringLiteral(" WHERE rowid = ?"));
    }

    sqlite3_stmt* Forward() const { return m_forward.get(); }
    sqlite3_stmt* Backward() const { return m_backward.get(); }
    sqlite3_stmt* One() const { return m_one.get(); }

private:
    static QByteArray QUrlPath(const QString& path) {
        // Percent-encode what a URI gives a meaning to.
        QByteArray out;
        for (const char c : QFile::encodeName(QFileInfo(path).absoluteFilePath())) {
            if (c == '%' || c == '?' || c == '#')
                out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
        return out;
    }
    bool prepare(internal::StatementPtr& st, const QString& sql) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK) return false;
        st.reset(raw);
        return true;
    }

    internal::ConnectionPtr m_db;
    bool m_ok = false;
    internal::StatementPtr m_forward, m_backward, m_one;
};

/// A row read: its values as SQLite stored them (copied, so the statement may move on).
struct SavedRow {
    std::vector<sqlite3_value*> values;
    SavedRow() = default;
    SavedRow(const SavedRow&) = delete;
    SavedRow(SavedRow&& o) noexcept : values(std::move(o.values)) { o.values.clear(); }
    ~SavedRow() {
        for (sqlite3_value* v : values) sqlite3_value_free(v);
    }
};

SavedRow saveRow(sqlite3_stmt* st, int columns) {
    SavedRow row;
    for (int c = 1; c <= columns; ++c) row.values.push_back(sqlite3_value_dup(sqlite3_column_value(st, c)));
    return row;
}

}  // namespace

SalvageResult SalvageTableFile(const QString& folder, const QString& tableName, const TableDef& fallback,
                               bool keepDamaged) {
    const QString found = FindTableFile(folder, tableName);
    const QString name = found.isEmpty() ? tableName : found;
    const QString path = QDir(folder).filePath(name);
    const QString ctx = QStringLiteral("Table: %1").arg(path);
    if (!QFileInfo::exists(path)) Raise(ErrorCode::kTableNotFound, ctx);
    if (TableFile::IsOpenInProcess(path)) Raise(ErrorCode::kTableBusy, ctx);
    const int lockFd = internal::LockDescriptor(path);
    if (lockFd < 0 || !internal::LockTableWrite(lockFd, true)) Raise(ErrorCode::kTableBusy, ctx);
    bool lockHeld = true;
    base::ScopeExit unlock([&] {
        if (lockHeld) internal::LockTableWrite(lockFd, false);
    });

    TableDef def = fallback;
    try {
        def = ReadTableDef(folder, name);
    } catch (const EDBEngineError&) {
        // The stored definition is part of the damage: the caller's stands in for it.
    }
    QStringList columns;
    for (const FieldDef& f : def.Fields) columns << f.Name;

    SalvageResult result;
    std::map<qint64, SavedRow> rows;
    {
        DamagedReader reader(path);
        if (!reader.Prepare(reader.RowTable(name), columns)) {
            result.MoreLost = true;
        } else {
            // Forward until the first unreadable page.
            qint64 lastForward = 0;
            int rc;
            while ((rc = sqlite3_step(reader.Forward())) == SQLITE_ROW) {
                lastForward = sqlite3_column_int64(reader.Forward(), 0);
                rows.emplace(lastForward, saveRow(reader.Forward(), int(columns.size())));
            }
            if (rc != SQLITE_DONE) {
                // Backward from the end until the same or another unreadable page.
                std::optional<qint64> firstBackward;
                while (sqlite3_step(reader.Backward()) == SQLITE_ROW) {
                    const qint64 id = sqlite3_column_int64(reader.Backward(), 0);
                    if (id <= lastForward) break;
                    firstBackward = id;
                    rows.emplace(id, saveRow(reader.Backward(), int(columns.size())));
                }
                // Between the two, row number by row number. Without an end read from the
                // back, the look-ups go on until 10,000 numbers in a row give nothing.
                constexpr qint64 kGiveUpAfter = 10000;
                qint64 failedSinceRow = 0;
                qint64 misses = 0;
                const qint64 end = firstBackward ? *firstBackward : std::numeric_limits<qint64>::max();
                for (qint64 id = lastForward + 1; id < end && misses < kGiveUpAfter; ++id) {
                    sqlite3_stmt* one = reader.One();
                    sqlite3_reset(one);
                    sqlite3_bind_int64(one, 1, id);
                    const int step = sqlite3_step(one);
                    if (step == SQLITE_ROW) {
                        rows.emplace(id, saveRow(one, int(columns.size())));
                        result.RowsLost += int(failedSinceRow);
                        failedSinceRow = 0;
                        misses = 0;
                    } else {
                        ++misses;
                        if (step != SQLITE_DONE) ++failedSinceRow;
                    }
                }
                if (failedSinceRow > 0) {
                    if (firstBackward)
                        result.RowsLost += int(failedSinceRow);
                    else
                        result.MoreLost = true;
                }
                if (rows.empty()) result.MoreLost = true;
            }
        }
    }

    // The new file, made in a side folder so that its row table has the table's own name.
    const QString side = QDir(folder).filePath(QStringLiteral(".dossara-salvage-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    if (!QDir().mkpath(side)) Raise(ErrorCode::kIoError, ctx);
    base::ScopeExit removeSide([&] { QDir(side).removeRecursively(); });
    CreateTableFile(side, name, def);
    const QString newPath = QDir(side).filePath(name);
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(newPath).constData(), &raw, SQLITE_OPEN_READWRITE,
                                       internal::LayerVfsName());
        internal::ConnectionPtr conn(raw);
        if (rc != SQLITE_OK) Raise(ErrorCode::kIoError, ctx);
        sqlite3_extended_result_codes(raw, 1);
        internal::RegisterExtensions(raw);
        internal::Exec(raw, QStringLiteral("PRAGMA journal_mode=DELETE"), ctx);
        internal::Exec(raw, QStringLiteral("BEGIN IMMEDIATE"), ctx);
        QStringList quoted{QStringLiteral("rowid")}, marks{QStringLiteral("?")};
        for (const QString& c : columns) {
            quoted << Quote(c);
            marks << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(Quote(name), quoted.join(u','), marks.join(u','));
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            internal::RaiseSqlite(raw, sqlite3_errcode(raw), ctx);
        internal::StatementPtr insert(st);
        for (const auto& [id, row] : rows) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, id);
            for (size_t c = 0; c < row.values.size(); ++c) sqlite3_bind_value(st, int(c) + 2, row.values[c]);
            const int step = sqlite3_step(st);
            if (step == SQLITE_DONE)
                ++result.RowsKept;
            else if ((step & 0xff) == SQLITE_CONSTRAINT)
                ++result.RowsLost;  // a key that damaged rows repeat
            else
                internal::RaiseSqlite(raw, step, ctx);
        }
        insert.reset();
        internal::Exec(raw, QStringLiteral("COMMIT"), ctx);
    }
    SyncTableFile(side, name);

    // The damaged file steps aside (with its journal, which belongs to it alone), then the
    // new one takes its name.
    const bool keep = keepDamaged || result.RowsLost > 0 || result.MoreLost;
    const QString keptName = name + QStringLiteral(".damaged-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString keptPath = QDir(folder).filePath(keptName);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(keptPath).constData()) != 0)
        Raise(ErrorCode::kIoError, ctx);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            ::rename(QFile::encodeName(path + QLatin1String(suffix)).constData(),
                     QFile::encodeName(keptPath + QLatin1String(suffix)).constData());
    internal::LockTableWrite(lockFd, false);
    lockHeld = false;
    internal::ForgetLockDescriptorFd(lockFd);
    internal::ForgetLockDescriptor(newPath);  // the sync's descriptor of the file under its side name
    if (::rename(QFile::encodeName(newPath).constData(), QFile::encodeName(path).constData()) != 0) {
        ::rename(QFile::encodeName(keptPath).constData(), QFile::encodeName(path).constData());
        Raise(ErrorCode::kIoError, ctx);
    }
    if (keep) {
        result.KeptAs = keptName;
    } else {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(keptPath + QLatin1String(suffix));
    }
    return result;
}

}  // namespace db
