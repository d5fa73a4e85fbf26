/*
 * Keeps a process-wide list of connected folder databases, groups writes to several table files
 * into one transaction, and finds, recognises, creates and reads table files in a folder. A
 * database's settings can change only while it is disconnected; connecting settles the folder and
 * enters the object in the list that name lookups search. In a transaction, files that join are
 * collected, and ending it hands the whole collection on to be committed or rolled back. The free
 * functions share one case-insensitive name lookup, so a table name leads to the same file whether
 * it is created, opened or read.
 */
#include "platform/db/database.h"

#include "platform/base/run_quietly.h"
#include "platform/base/scope_exit.h"
#include "platform/db/db_error.h"
#include "platform/db/db_log.h"
#include "platform/db/internal/fault_injection.h"
#include "platform/db/internal/multi_file_commit.h"
#include "platform/db/internal/table_file.h"
#include "platform/db/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

// Debug lines (every query run, grid reads) are off unless the logging rules ask for them
// (QT_LOGGING_RULES="dossara.db.debug=true").
Q_LOGGING_CATEGORY(lcDb, "dossara.db", QtInfoMsg)

namespace db {

using internal::TableFile;

namespace {

// A static inside a function is built on first use, so a Database created during static
// initialisation finds it ready. The pointers are not owned, and their order is the order of
// connecting.
std::vector<Database*>& connectedDatabases() {
    static std::vector<Database*> list;
    return list;
}

}  // namespace

Database::Database(QObject* parent) : QObject(parent) {}

Database::~Database() {
    // Freeing a database during a transaction rolls the transaction back. TransactionEnded
    // handlers can still run then, since the QObject part is intact until this body ends.
    base::RunQuietly(lcDb(), "closing the database's tables as it is freed", [this] { SetConnected(false); });
}

void Database::SetDatabaseName(const QString& name) {
    if (m_connected) Raise(ErrorCode::kTableOpen, QStringLiteral("Database: %1").arg(m_databaseName));
    m_databaseName = name;
}

void Database::SetDirectory(const QString& folder) {
    if (m_connected) Raise(ErrorCode::kTableOpen, QStringLiteral("Database: %1").arg(m_databaseName));
    m_directory = folder;
}

void Database::SetParams(const QStringList& params) {
    if (m_connected) Raise(ErrorCode::kTableOpen, QStringLiteral("Database: %1").arg(m_databaseName));
    m_params = params;
    for (const QString& p : params) {
        // "PATH=" has five characters, so "path=/data/lib" gives "/data/lib". With several PATH
        // entries the last one wins; with none the folder stays as it was.
        if (p.startsWith(QLatin1String("PATH="), Qt::CaseInsensitive)) m_directory = p.mid(5);
    }
}

void Database::SetDriverName(const QString& name) {
    if (m_connected) Raise(ErrorCode::kTableOpen, QStringLiteral("Database: %1").arg(m_databaseName));
    m_driverName = name;
}

void Database::SetAliasName(const QString& name) {
    if (m_connected) Raise(ErrorCode::kTableOpen, QStringLiteral("Database: %1").arg(m_databaseName));
    m_aliasName = name;
}

void Database::SetSessionName(const QString& name) {
    if (m_connected) Raise(ErrorCode::kTableOpen, QStringLiteral("Database: %1").arg(m_databaseName));
    m_sessionName = name;
}

QList<Database*> Database::ConnectedDatabases() {
    QList<Database*> list;
    for (Database* d : connectedDatabases()) list << d;
    return list;
}

void Database::SetConnected(bool connected) {
    if (connected == m_connected) return;
    auto& list = connectedDatabases();
    if (connected) {
        // The folder is taken from the first that is set: the directory, the alias's path, the
        // database name. The name therefore doubles as a folder path when nothing else is given.
        QString folder = m_directory;
        if (folder.isEmpty() && !m_aliasName.isEmpty()) {
            Session* session = Sessions::FindSession(m_sessionName);
            if (!session || !session->IsAlias(m_aliasName))
                Raise(ErrorCode::kUnknownAlias, QStringLiteral("Alias: %1").arg(m_aliasName));
            folder = session->GetAliasPath(m_aliasName);
        }
        if (folder.isEmpty()) folder = m_databaseName;
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            Raise(ErrorCode::kDatabaseNotFound, QStringLiteral("Database: %1").arg(folder));
        m_directory = folder;
        // Recovery runs before the database is marked connected and listed, so if it raises, the
        // object stays disconnected and lookups do not find it.
        internal::RecoverInterruptedCommits(folder);
        m_connected = true;
        list.push_back(this);
    } else {
        // Comes before the flag and the list change, so handlers of TransactionEnded still see a
        // connected database.
        if (m_inTransaction) Rollback();
        m_connected = false;
        std::erase(list, this);
    }
}

Database* Database::FindDatabase(const QString& databaseName) {
    // When two connected databases carry the same name, the one that connected first answers.
    for (Database* d : connectedDatabases()) {
        // Case folding keeps the length: names of other lengths differ without a compare
        // (every row a table writes asks, with a folder's path that shares the start).
        if (d->m_databaseName.size() == databaseName.size() &&
            d->m_databaseName.compare(databaseName, Qt::CaseInsensitive) == 0)
            return d;
    }
    return nullptr;
}

QString Database::ResolveFolder(const QString& databaseName) {
    if (Database* d = FindDatabase(databaseName)) return d->m_directory;
    return Sessions::DefaultSession()->DatabaseFolder(databaseName);
}

void Database::StartTransaction() {
    if (!m_connected) Raise(ErrorCode::kTableClosed, QStringLiteral("Database: %1").arg(m_databaseName));
    if (m_inTransaction) Raise(ErrorCode::kTransactionActive);
    // Only the flag is set here; a file becomes part of the transaction when it joins through
    // JoinTransaction.
    m_inTransaction = true;
}

// Expects a running transaction. A file is entered once however often it is written, and the
// shared pointer keeps it alive until the transaction ends, even if its table is closed before.
void Database::JoinTransaction(const std::shared_ptr<internal::TableFile>& file) {
    for (const auto& f : m_transactionFiles) {
        if (f == file) return;
    }
    file->heldByDatabase = true;
    m_transactionFiles.push_back(file);
}

void Database::Commit() {
    if (!m_inTransaction) Raise(ErrorCode::kNoTransaction);
    // The file list and the flag are taken off the object before anything can raise, so a failed
    // commit leaves no open transaction, and a handler that starts a new one begins with an empty
    // list.
    auto files = std::move(m_transactionFiles);
    m_transactionFiles.clear();
    m_inTransaction = false;
    // Sends the signal on success and when CommitTogether raises. Declared after `files`, it runs
    // while those files are still held and, on success, after they have noted the commit. The
    // lambda is noexcept, so a handler that raises would end the program.
    base::ScopeExit ended([this]() noexcept { emit TransactionEnded(); });
    for (const auto& f : files) f->heldByDatabase = false;
    internal::CommitTogether(files);
    for (const auto& f : files) f->NoteDatabaseCommit();
}

void Database::Rollback() {
    if (!m_inTransaction) Raise(ErrorCode::kNoTransaction);
    auto files = std::move(m_transactionFiles);
    m_transactionFiles.clear();
    m_inTransaction = false;
    // The signal follows only after this loop, so handlers run when each file has been rolled
    // back, not halfway through.
    for (const auto& f : files) {
        f->heldByDatabase = false;
        f->RollbackWrite();
        f->BumpLocalVersion();
    }
    emit TransactionEnded();
}

QStringList Database::GetTableNames() const { return TableNamesInFolder(m_directory); }

QString FindTableFile(const QString& folder, const QString& tableName) {
    QDir dir(folder);
    // An exact match wins without listing the folder. With both ORDERS and orders on a
    // case-sensitive disk, "orders" gives orders, while "Orders" gives whichever sorts first. A
    // subfolder of that name does not count.
    if (dir.exists(tableName) && QFileInfo(dir.filePath(tableName)).isFile()) return tableName;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& e : entries) {
        if (e.compare(tableName, Qt::CaseInsensitive) == 0) return e;
    }
    return {};
}

QString TableFilePath(const QString& folder, const QString& tableName) {
    const QString found = FindTableFile(folder, tableName);
    return QDir(folder).filePath(found.isEmpty() ? tableName : found);
}

bool IsTableFile(const QString& path) {
    // An SQLite file starts with a 100-byte header whose first 16 bytes are this text with its
    // closing zero; the explicit length keeps that zero in the comparison. Other files are turned
    // away here without opening a connection.
    const auto head = internal::ReadFileHead(path, 100);
    if (!head || head->size() < 100 || !head->startsWith(QByteArray("SQLite format 3\0", 16))) return false;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite can hand back a handle even when opening fails, so it is owned before the result is
    // checked.
    internal::ConnectionPtr conn(raw);
    if (rc != SQLITE_OK) return false;
    sqlite3_busy_timeout(raw, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT 1 FROM dossara_table WHERE key = 'rowtable'", -1, &st, nullptr) != SQLITE_OK)
        return sqlite3_extended_errcode(raw) == SQLITE_READONLY_ROLLBACK;
    // Declared after `conn`, so the statement is finalized before the connection closes.
    internal::StatementPtr guard(st);
    const int step = sqlite3_step(st);
    // a table left with a journal by a crash reads only after a writer rolled it back
    return step == SQLITE_ROW || sqlite3_extended_errcode(raw) == SQLITE_READONLY_ROLLBACK;
}

QStringList TableNamesInFolder(const QString& folder) {
    QStringList names;
    QDir dir(folder);
    // Hidden files are not listed, which keeps out the dot-named temporary files of
    // CreateTableFile.
    for (const QString& e : dir.entryList(QDir::Files, QDir::Name)) {
        if (e.endsWith(QLatin1String("-journal"))) continue;
        if (IsTableFile(dir.filePath(e))) names << e;
    }
    return names;
}

// Builds the table under a temporary name and renames it into place when complete, so the final
// name shows either the old file or the finished new one. When replacing, the spelling on disk is
// kept: creating "orders" over ORDERS writes ORDERS.
void CreateTableFile(const QString& folder, const QString& tableName, const TableDef& def, bool replace) {
    def.Validate();
    if (tableName.isEmpty() || tableName.contains(QLatin1Char('/')))
        Raise(ErrorCode::kInvalidParameter, QStringLiteral("Table name: %1").arg(tableName));
    if (!QFileInfo(folder).isDir()) Raise(ErrorCode::kDatabaseNotFound, QStringLiteral("Database: %1").arg(folder));
    const QString existing = FindTableFile(folder, tableName);
    const QString path = QDir(folder).filePath(existing.isEmpty() ? tableName : existing);
    const QString ctx = QStringLiteral("Table: %1").arg(path);
    // The row table takes the file's name as it will be on disk.
    const QString rowTable = existing.isEmpty() ? tableName : existing;
    int lockFd = -1;
    if (!existing.isEmpty()) {
        if (!replace) Raise(ErrorCode::kTableExists, ctx);
        if (TableFile::IsOpenInProcess(path)) Raise(ErrorCode::kTableBusy, ctx);
        // The write lock is taken before building starts and kept past the rename, so it covers
        // the whole replacement.
        lockFd = internal::LockDescriptor(path);
        if (lockFd < 0 || !internal::LockTableWrite(lockFd, true)) Raise(ErrorCode::kTableBusy, ctx);
    }
    // Placed in the target folder because a rename is atomic only within one file system. The
    // random id keeps two creations of the same table apart.
    const QString temp = QDir(folder).filePath(QStringLiteral(".%1.%2.new").arg(tableName, QUuid::createUuid().toString(QUuid::Id128)));
    {
        // Runs only when an exception leaves the block. It is declared before `conn`, so the
        // connection is closed before the files are removed.
        base::ScopeFail cleanup([&] {
            QFile::remove(temp);
            QFile::remove(temp + QStringLiteral("-journal"));
            if (lockFd >= 0) internal::LockTableWrite(lockFd, false);
        });
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       internal::LayerVfsName());
        internal::ConnectionPtr conn(raw);
        if (rc != SQLITE_OK) {
            Raise(QFileInfo(folder).isWritable() ? ErrorCode::kIoError : ErrorCode::kReadOnly,
                  QStringLiteral("%1 cannot be created: %2").arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
        }
        sqlite3_extended_result_codes(raw, 1);
        // Must precede the index statements: a case-insensitive index names a collation that
        // SQLite has to know when the index is created.
        internal::RegisterExtensions(raw);
        const bool unsynced = internal::InUnsyncedFolder(temp);
        // Journal mode and synchronous are set before BEGIN because SQLite does not let them
        // change inside a transaction.
        internal::Exec(raw, unsynced ? QStringLiteral("PRAGMA journal_mode=MEMORY") : QStringLiteral("PRAGMA journal_mode=DELETE"),
                       ctx);
        if (unsynced) internal::Exec(raw, QStringLiteral("PRAGMA synchronous=OFF"), ctx);
        internal::Exec(raw, QStringLiteral("BEGIN IMMEDIATE"), ctx);
        internal::WriteDefinition(raw, rowTable, def, ctx);
        internal::Exec(raw, internal::CreateRowTableSql(rowTable, def), ctx);
        for (const auto& ix : def.Indexes) internal::Exec(raw, internal::CreateIndexSql(rowTable, def, ix), ctx);
        internal::Exec(raw, QStringLiteral("COMMIT"), ctx);
        // Closes the connection before the rename, since SQLite would go on using the old path for
        // its journal.
        conn.reset();
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
            Raise(ErrorCode::kIoError, ctx);
    }
    // The replaced file is gone; its descriptor only kept the lock.
    if (lockFd >= 0) internal::ForgetLockDescriptorFd(lockFd);
}

void RegisterSqlExtensions(sqlite3* connection) { internal::RegisterExtensions(connection); }

TableFileUse::TableFileUse(const QString& folder, const QString& tableName) {
    const QString found = FindTableFile(folder, tableName);
    if (tableName.isEmpty() || found.isEmpty())
        Raise(ErrorCode::kTableNotFound, QStringLiteral("Table: %1").arg(QDir(folder).filePath(tableName)));
    // If this raises, the destructor does not run, so Release is called only for an open that
    // succeeded.
    m_file = TableFile::Open(QDir(folder).filePath(found), TableFile::Mode::Shared, true);
}

TableFileUse::~TableFileUse() {
    if (m_file) m_file->Release(TableFile::Mode::Shared);
}

QString TableFileUse::FilePath() const { return m_file->Path(); }

QString TableFileUse::RowTableName() const { return m_file->RowTableName(); }

const TableDef& TableFileUse::Definition() const { return m_file->Def(); }

TableDef ReadTableDef(const QString& folder, const QString& tableName) {
    const QString found = FindTableFile(folder, tableName);
    if (found.isEmpty()) Raise(ErrorCode::kTableNotFound, QStringLiteral("Table: %1").arg(QDir(folder).filePath(tableName)));
    auto file = TableFile::Open(QDir(folder).filePath(found), TableFile::Mode::Shared, true);
    // Copied while the file is still open, so the result does not depend on the file after
    // Release.
    TableDef def = file->Def();
    file->Release(TableFile::Mode::Shared);
    return def;
}

}  // namespace db
