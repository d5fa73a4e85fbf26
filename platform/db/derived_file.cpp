#include "platform/db/derived_file.h"

#include "platform/db/internal/fault_injection.h"
#include "platform/db/internal/sqlite_util.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace db {

FileIdentity ReadFileIdentity(const QString& path) {
    FileIdentity id;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return id;
    struct stat st {};
    unsigned char header[8] = {};
    const bool ok = ::fstat(fd, &st) == 0 && ::pread(fd, header, sizeof header, 24) == ssize_t(sizeof header);
    ::close(fd);
    if (!ok) return id;
    // offset 24: the file change counter; 28: the page count (both big-endian)
    id.changes = (quint32(header[0]) << 24) | (quint32(header[1]) << 16) | (quint32(header[2]) << 8) | quint32(header[3]);
    id.file = quint64(st.st_ino);
    const qint64 values[] = {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec)};
    id.stamp = QByteArray(reinterpret_cast<const char*>(values), sizeof values) +
               QByteArray(reinterpret_cast<const char*>(header), sizeof header);
    return id;
}

struct DerivedFile::Handles {
    internal::ConnectionPtr db;
    internal::StatementPtr stamp, value, put, remove, setStamp;
};

namespace {

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) return nullptr;
    return s;
}

void bindText(sqlite3_stmt* s, int at, QStringView text) {
    sqlite3_bind_text16(s, at, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

}  // namespace

std::unique_ptr<DerivedFile> DerivedFile::Open(const QString& path, bool create) {
    if (!create && !QFile::exists(path)) return nullptr;
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, internal::LayerVfsName());
    auto h = std::make_unique<Handles>();
    h->db.reset(raw);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(raw, 2000);
    sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(raw, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    rc = sqlite3_exec(raw,
                      "CREATE TABLE IF NOT EXISTS stamp(id INTEGER PRIMARY KEY, value BLOB);"
                      "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value BLOB) WITHOUT ROWID;",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return nullptr;
    h->stamp.reset(prepare(raw, "SELECT value FROM stamp WHERE id = 1"));
    h->value.reset(prepare(raw, "SELECT value FROM kv WHERE key = ?1"));
    h->put.reset(prepare(raw, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)"));
    h->remove.reset(prepare(raw, "DELETE FROM kv WHERE key = ?1"));
    h->setStamp.reset(prepare(raw, "INSERT OR REPLACE INTO stamp(id, value) VALUES(1, ?1)"));
    if (!h->stamp || !h->value || !h->put || !h->remove || !h->setStamp) return nullptr;
    return std::unique_ptr<DerivedFile>(new DerivedFile(path, std::move(h)));
}

DerivedFile::DerivedFile(QString path, std::unique_ptr<Handles> handles) : m_path(std::move(path)), m_h(std::move(handles)) {}

DerivedFile::~DerivedFile() = default;

QByteArray DerivedFile::Stamp() {
    sqlite3_stmt* s = m_h->stamp.get();
    internal::StatementReset reset(s);
    if (sqlite3_step(s) != SQLITE_ROW) return {};
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
}

std::optional<QByteArray> DerivedFile::Value(QStringView key) {
    sqlite3_stmt* s = m_h->value.get();
    internal::StatementReset reset(s);
    bindText(s, 1, key);
    if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
}

DerivedFile::Read::Read(DerivedFile& file) : m_file(file) {
    if (m_file.m_reads++ > 0 || !sqlite3_get_autocommit(m_file.m_h->db.get())) return;
    m_began = sqlite3_exec(m_file.m_h->db.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // the read lock is taken by the first read
    if (m_began) m_file.Stamp();
}

DerivedFile::Read::~Read() {
    --m_file.m_reads;
    if (m_began) sqlite3_exec(m_file.m_h->db.get(), "COMMIT", nullptr, nullptr, nullptr);
}

DerivedFile::Write::Write(DerivedFile& file) : m_file(file) {
    internal::Exec(m_file.m_h->db.get(), QStringLiteral("BEGIN IMMEDIATE"), m_file.m_path);
    m_open = true;
}

DerivedFile::Write::~Write() {
    if (m_open) sqlite3_exec(m_file.m_h->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void DerivedFile::Write::Clear() {
    internal::Exec(m_file.m_h->db.get(), QStringLiteral("DELETE FROM kv; DELETE FROM stamp;"), m_file.m_path);
}

namespace {
void run(sqlite3* db, sqlite3_stmt* s, const QString& context) {
    internal::StatementReset reset(s);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) internal::RaiseSqlite(db, sqlite3_extended_errcode(db), context);
}
}  // namespace

void DerivedFile::Write::Put(QStringView key, const QByteArray& value) {
    sqlite3_stmt* s = m_file.m_h->put.get();
    bindText(s, 1, key);
    sqlite3_bind_blob(s, 2, value.constData(), int(value.size()), SQLITE_STATIC);
    run(m_file.m_h->db.get(), s, m_file.m_path);
}

void DerivedFile::Write::Remove(QStringView key) {
    sqlite3_stmt* s = m_file.m_h->remove.get();
    bindText(s, 1, key);
    run(m_file.m_h->db.get(), s, m_file.m_path);
}

void DerivedFile::Write::SetStamp(const QByteArray& stamp) {
    sqlite3_stmt* s = m_file.m_h->setStamp.get();
    sqlite3_bind_blob(s, 1, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
    run(m_file.m_h->db.get(), s, m_file.m_path);
}

void DerivedFile::Write::Commit() {
    sqlite3* db = m_file.m_h->db.get();
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_open = false;
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), m_file.m_path);
    }
    m_open = false;
}

}  // namespace db
