#include "platform/db/table_salvage.h"
#include "platform/db/table_utils.h"

#include "platform/base/scope_exit.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/internal/fault_injection.h"
#include "platform/db/internal/table_file.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <unistd.h>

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

    /// The first page of the b-tree of `rowTable`; 0 when it cannot be read.
    qint64 RootPage(const QString& rowTable) {
        if (!m_ok) return 0;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?", -1, &st,
                               nullptr) != SQLITE_OK)
            return 0;
        internal::StatementPtr guard(st);
        const QByteArray name = rowTable.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        return sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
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

/// The rows of the table whose b-tree starts at `root` that SQLite answers although the
/// file holds them only in part. A file cut short in the middle of a page is read by SQLite
/// with the missing bytes as zeros, so a row whose cell, or whose overflow chain, reaches
/// past the file's end comes back with blanked or made-up fields and no error. The pages
/// are read here as SQLite reads them (zeros past the end) to find those rows, by the row
/// number SQLite gives them.
class CutRowFinder {
public:
    explicit CutRowFinder(const QString& path) : m_file(path) {
        if (!m_file.open(QIODevice::ReadOnly)) return;
        m_length = m_file.size();
        const QByteArray header = m_file.read(100);
        if (header.size() < 100) return;
        m_pageSize = (uchar(header[16]) << 8) | uchar(header[17]);
        if (m_pageSize == 1) m_pageSize = 65536;
        if (m_pageSize < 512 || (m_pageSize & (m_pageSize - 1)) != 0) return;
        m_usable = m_pageSize - uchar(header[20]);
        m_pages = (m_length + m_pageSize - 1) / m_pageSize;
    }

    /// The cut rows of the b-tree at `root`; none when the file ends on a page boundary
    /// (SQLite then finds every missing page itself).
    std::vector<qint64> Find(qint64 root) {
        std::vector<qint64> cut;
        if (m_pages == 0 || m_length % m_pageSize == 0 || root < 1 || root > m_pages) return cut;
        std::vector<qint64> pending{root};
        std::vector<bool> seen(size_t(m_pages) + 1, false);
        while (!pending.empty()) {
            const qint64 page = pending.back();
            pending.pop_back();
            if (page < 1 || page > m_pages || seen[size_t(page)]) continue;
            seen[size_t(page)] = true;
            const QByteArray data = read(page);
            const int hdr = page == 1 ? 100 : 0;
            const int type = uchar(data[hdr]);
            const int cells = u16(data, hdr + 3);
            if (type == 0x05) {  // interior page of a table
                pending.push_back(u32(data, hdr + 8));
                for (int i = 0; i < cells; ++i) {
                    const int at = u16(data, hdr + 12 + 2 * i);
                    if (at + 4 <= m_pageSize) pending.push_back(u32(data, at));
                }
            } else if (type == 0x0D) {  // leaf page of a table
                for (int i = 0; i < cells; ++i) {
                    const int pointer = hdr + 8 + 2 * i;
                    const int at = u16(data, pointer);
                    qint64 rowid = 0;
                    if (cellIsCut(page, data, at, pointer, rowid)) cut.push_back(rowid);
                }
            }
        }
        return cut;
    }

private:
    QByteArray read(qint64 page) {
        QByteArray data(int(m_pageSize), '\0');
        m_file.seek((page - 1) * m_pageSize);
        const QByteArray got = m_file.read(m_pageSize);
        std::copy(got.begin(), got.end(), data.begin());
        return data;
    }
    /// Bytes of `page` that the file holds.
    qint64 present(qint64 page) const { return std::clamp<qint64>(m_length - (page - 1) * m_pageSize, 0, m_pageSize); }
    static int u16(const QByteArray& d, int at) {
        return at + 2 <= d.size() && at >= 0 ? (uchar(d[at]) << 8) | uchar(d[at + 1]) : 0;
    }
    static qint64 u32(const QByteArray& d, int at) {
        if (at < 0 || at + 4 > d.size()) return 0;
        return (qint64(uchar(d[at])) << 24) | (uchar(d[at + 1]) << 16) | (uchar(d[at + 2]) << 8) | uchar(d[at + 3]);
    }
    /// A varint at `at`; `at` moves past it.
    static qint64 varint(const QByteArray& d, int& at) {
        quint64 v = 0;
        for (int i = 0; i < 9; ++i) {
            const uchar b = at < d.size() && at >= 0 ? uchar(d[at]) : 0;
            ++at;
            if (i == 8) return qint64((v << 8) | b);
            v = (v << 7) | (b & 0x7f);
            if (!(b & 0x80)) break;
        }
        return qint64(v);
    }
    /// Whether the cell at `at` of the leaf `page` (its pointer at `pointer`) reaches past
    /// the file's end, itself or through its overflow pages; `rowid` as SQLite reads it.
    bool cellIsCut(qint64 page, const QByteArray& data, int at, int pointer, qint64& rowid) {
        int pos = at;
        const qint64 payload = varint(data, pos);
        rowid = varint(data, pos);
        const qint64 maxLocal = m_usable - 35;
        qint64 local = payload;
        if (payload > maxLocal) {
            const qint64 minLocal = (m_usable - 12) * 32 / 255 - 23;
            const qint64 k = minLocal + (payload - minLocal) % (m_usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        const qint64 end = pos + local + (payload > local ? 4 : 0);
        if (pointer + 2 > present(page) || end > present(page)) return true;
        // The overflow chain, page by page, as far as the payload needs it.
        qint64 left = payload - local;
        qint64 next = payload > local ? u32(data, int(pos + local)) : 0;
        for (int guard = 0; left > 0 && guard < 1000000; ++guard) {
            if (next < 1 || next > m_pages) return false;  // SQLite reports this one as damaged
            const qint64 used = std::min<qint64>(left, m_usable - 4);
            if (4 + used > present(next)) return true;
            const QByteArray over = read(next);
            next = u32(over, 0);
            left -= used;
        }
        return false;
    }

    QFile m_file;
    qint64 m_length = 0;
    qint64 m_pageSize = 0;
    qint64 m_usable = 0;
    qint64 m_pages = 0;
};

const QString kSidePrefix = QStringLiteral(".dossara-salvage-");
const QString kFinished = QStringLiteral("finished");

/// Writes the side folder's mark that its table is finished (and on the disk), with what
/// the salvage found: "<rows kept> <rows lost> <more lost>".
void markFinished(const QString& side, const SalvageResult& result) {
    QFile mark(QDir(side).filePath(kFinished));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;  // found unmarked: not used
    mark.write(QByteArray::number(result.RowsKept) + ' ' + QByteArray::number(result.RowsLost) + ' ' +
               QByteArray::number(result.MoreLost ? 1 : 0) + '\n');
    mark.flush();
    ::fsync(mark.handle());
    mark.close();
    SyncFolderEntries(side);
}

/// The process that made a side folder ".dossara-salvage-<pid>-<id>"; 0 for a folder of
/// another form (made by an earlier version, which named no process).
qint64 sideFolderProcess(const QString& name) {
    const QStringList parts = name.mid(kSidePrefix.size()).split(u'-');
    bool ok = false;
    const qint64 pid = parts.size() == 2 ? parts[0].toLongLong(&ok) : 0;
    return ok ? pid : 0;
}

bool processRuns(qint64 pid) { return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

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
        const QString rowTable = reader.RowTable(name);
        if (!reader.Prepare(rowTable, columns)) {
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
            // Rows read as if whole that the damage cut short: left out, and named.
            // Several cut cells may read as one row number (0, where the number itself
            // was cut away): each cell is a row lost.
            std::map<qint64, int> cut;
            for (const qint64 id : CutRowFinder(path).Find(reader.RootPage(rowTable))) ++cut[id];
            for (const auto& [id, cells] : cut) {
                if (rows.erase(id) == 0) continue;
                result.CutRows.push_back(id);
                result.RowsLost += cells;
            }
        }
    }

    // The new file, made in a side folder so that its row table has the table's own name.
    const QString side = NewSideFolder(folder);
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
    // From here on the side folder holds the finished table: a repair that finds it after a
    // kill puts it in place.
    markFinished(side, result);

    // The damaged file gets a second name first (with its journal, which belongs to it
    // alone and must never meet the new rows), then the new one takes the table's name in
    // one rename over it: at every moment the folder holds the old table or the new one.
    const bool keep = keepDamaged || result.RowsLost > 0 || result.MoreLost;
    const QString keptName = DamagedCopyName(folder, name);
    const QString keptPath = QDir(folder).filePath(keptName);
    if (!LinkFileDurably(path, keptPath)) Raise(ErrorCode::kIoError, ctx);
    QStringList journalsMoved;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (!QFileInfo::exists(path + QLatin1String(suffix))) continue;
        if (!RenameFileDurably(path + QLatin1String(suffix), keptPath + QLatin1String(suffix))) {
            for (const QString& moved : journalsMoved) RenameFileDurably(keptPath + moved, path + moved);
            QFile::remove(keptPath);
            Raise(ErrorCode::kIoError, ctx);
        }
        journalsMoved << QLatin1String(suffix);
    }
    internal::LockTableWrite(lockFd, false);
    lockHeld = false;
    internal::ForgetLockDescriptorFd(lockFd);
    internal::ForgetLockDescriptor(newPath);  // the sync's descriptor of the file under its side name
    if (!RenameFileDurably(newPath, path)) {
        for (const QString& moved : journalsMoved) RenameFileDurably(keptPath + moved, path + moved);
        QFile::remove(keptPath);
        Raise(ErrorCode::kIoError, ctx);
    }
    if (keep) {
        result.KeptAs = keptName;
    } else {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(keptPath + QLatin1String(suffix));
    }
    return result;
}

QString DamagedCopyName(const QString& folder, const QString& name) {
    const QString base = name + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(candidate)); ++n) candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

QStringList DamagedCopies(const QString& folder, const QString& tableName) {
    const QString prefix = tableName + QStringLiteral(".damaged-");
    QStringList copies;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!entry.startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QString lower = entry.toLower();
        if (lower.endsWith(QStringLiteral("-journal")) || lower.endsWith(QStringLiteral("-wal")) ||
            lower.endsWith(QStringLiteral("-shm")))
            continue;
        copies << entry;
    }
    // Newest first: the stamp sorts by time, a "-<n>" of the same second after it.
    std::sort(copies.begin(), copies.end(), std::greater<QString>());
    return copies;
}

std::optional<SalvageResult> RestoreInterruptedSalvage(const QString& folder, const QString& tableName,
                                                       const TableDef& fallback) {
    if (!FindTableFile(folder, tableName).isEmpty()) return std::nullopt;
    const QString target = QDir(folder).filePath(tableName);
    // The finished table of an interrupted salvage, of a process that has ended.
    QString unmarked;
    for (const QString& sideName : QDir(folder).entryList({kSidePrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (processRuns(sideFolderProcess(sideName))) continue;
        const QString side = QDir(folder).filePath(sideName);
        const QString built = FindTableFile(side, tableName);
        if (built.isEmpty() || QFileInfo::exists(QDir(side).filePath(built) + QStringLiteral("-journal"))) continue;
        QFile mark(QDir(side).filePath(kFinished));
        if (!mark.open(QIODevice::ReadOnly)) {
            // Unfinished; or an earlier version's, which named no process and marked nothing.
            if (unmarked.isEmpty() && sideFolderProcess(sideName) == 0) unmarked = QDir(side).filePath(built);
            continue;
        }
        const QList<QByteArray> counts = mark.readAll().trimmed().split(' ');
        mark.close();
        if (!RenameFileDurably(QDir(side).filePath(built), target)) Raise(ErrorCode::kIoError, QStringLiteral("Table: %1").arg(target));
        QDir(side).removeRecursively();
        SalvageResult result;
        result.RowsKept = counts.value(0).toInt();
        result.RowsLost = counts.value(1).toInt();
        result.MoreLost = counts.value(2).toInt() != 0;
        const QStringList copies = DamagedCopies(folder, tableName);
        if (!copies.isEmpty()) result.KeptAs = copies.first();
        return result;
    }
    // Else the damaged file itself, which the interrupted salvage kept: rebuilt again (the
    // same rows come back), the copy kept; an earlier version's side folder of the same
    // salvage goes.
    const QStringList copies = DamagedCopies(folder, tableName);
    if (!copies.isEmpty()) {
        if (!LinkFileDurably(QDir(folder).filePath(copies.first()), target))
            Raise(ErrorCode::kIoError, QStringLiteral("Table: %1").arg(target));
        SalvageResult result;
        try {
            result = SalvageTableFile(folder, tableName, fallback, false);
        } catch (...) {
            // Not rebuilt (a full disk): the table's name goes again, the copy stays as it was,
            // so the folder is as it was before.
            QFile::remove(target);
            SyncFolderEntries(folder);
            throw;
        }
        // The copy the salvage kept again under a new name is the same file as the one found.
        if (!result.KeptAs.isEmpty()) {
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(QDir(folder).filePath(result.KeptAs) + QLatin1String(suffix));
        }
        result.KeptAs = copies.first();
        if (!unmarked.isEmpty()) QDir(QFileInfo(unmarked).absolutePath()).removeRecursively();
        return result;
    }
    // An earlier version's side folder names no process and marks nothing: its table, whole
    // and without a journal, is what that salvage made before it could put it in place.
    if (!unmarked.isEmpty()) {
        try {
            if (VerifyTableFile(QFileInfo(unmarked).absolutePath(), QFileInfo(unmarked).fileName()).Level != 0)
                return std::nullopt;
        } catch (const EDBEngineError&) {
            return std::nullopt;
        }
        const QString side = QFileInfo(unmarked).absolutePath();
        if (!RenameFileDurably(unmarked, target)) Raise(ErrorCode::kIoError, QStringLiteral("Table: %1").arg(target));
        QDir(side).removeRecursively();
        SalvageResult result;
        Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(tableName);
        t.SetReadOnly(true);
        t.Open();
        result.RowsKept = t.RecordCount();
        result.MoreLost = true;  // what it could not read is not known any more
        return result;
    }
    return std::nullopt;
}

void ReplaceKeepingOld(const QString& folder, const QString& name, const QString& newFilePath, const QString& keptName) {
    const QString path = QDir(folder).filePath(name);
    const QString keptPath = QDir(folder).filePath(keptName);
    const QString ctx = QStringLiteral("Table: %1").arg(path);
    if (TableFile::IsOpenInProcess(path)) Raise(ErrorCode::kTableBusy, ctx);
    const int lockFd = internal::LockDescriptor(path);
    if (lockFd < 0 || !internal::LockTableWrite(lockFd, true)) Raise(ErrorCode::kTableBusy, ctx);
    bool lockHeld = true;
    base::ScopeExit unlock([&] {
        if (lockHeld) internal::LockTableWrite(lockFd, false);
    });
    if (!LinkFileDurably(path, keptPath)) Raise(ErrorCode::kIoError, ctx);
    QStringList journalsMoved;
    auto undo = [&] {
        for (const QString& moved : journalsMoved) RenameFileDurably(keptPath + moved, path + moved);
        QFile::remove(keptPath);
        Raise(ErrorCode::kIoError, ctx);
    };
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (!QFileInfo::exists(path + QLatin1String(suffix))) continue;
        if (!RenameFileDurably(path + QLatin1String(suffix), keptPath + QLatin1String(suffix))) undo();
        journalsMoved << QLatin1String(suffix);
    }
    internal::LockTableWrite(lockFd, false);
    lockHeld = false;
    internal::ForgetLockDescriptorFd(lockFd);
    internal::ForgetLockDescriptor(newFilePath);
    if (!RenameFileDurably(newFilePath, path)) undo();
}

QString NewSideFolder(const QString& folder) {
    const QString side = QDir(folder).filePath(kSidePrefix + QStringLiteral("%1-%2")
                                                                 .arg(QCoreApplication::applicationPid())
                                                                 .arg(QUuid::createUuid().toString(QUuid::Id128)));
    if (!QDir().mkpath(side)) Raise(ErrorCode::kIoError, QStringLiteral("Folder: %1").arg(side));
    return side;
}

void RemoveAbandonedSalvageFolders(const QString& folder) {
    for (const QString& sideName : QDir(folder).entryList({kSidePrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const qint64 pid = sideFolderProcess(sideName);
        if (pid == 0 || processRuns(pid)) continue;
        QDir(QDir(folder).filePath(sideName)).removeRecursively();
    }
}

}  // namespace db
