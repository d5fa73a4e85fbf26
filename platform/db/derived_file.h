#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace db {

/// What a table file holds now, as a stamp that another program reads the same: the file
/// (device and inode), its size and modification time, and SQLite's file change counter,
/// which every commit of a write to the file moves on by one. Equal stamps mean the file was
/// not written in between (a rebuilt file put in its place has another inode, time or
/// counter). Empty when the file cannot be read.
struct FileIdentity {
    QByteArray stamp;        ///< the whole identity, compared as bytes
    quint32 changes = 0;     ///< the file change counter alone
    quint64 file = 0;        ///< the inode alone
    bool IsNull() const { return stamp.isEmpty(); }
};
FileIdentity ReadFileIdentity(const QString& path);

/// A file of keyed values that a part of the system works out of a table and keeps beside
/// it for itself (no other program reads it), with a stamp saying which state of the table
/// the values belong to. Stored as an SQLite file (rollback journal, full sync, as the table
/// layer's files, written through the table layer's file system so that its failure hooks
/// reach it):
///
/// | table   | columns                                   | meaning                        |
/// |---------|-------------------------------------------|--------------------------------|
/// | `stamp` | `id` INTEGER PRIMARY KEY (always 1), `value` BLOB | the stamp of the values  |
/// | `kv`    | `key` TEXT PRIMARY KEY, `value` BLOB (without row ids) | one value per key   |
///
/// The values and the stamp change together in one Write. A file that is damaged, of
/// another shape or cannot be opened reads as having no stamp and no values; the owner then
/// distrusts it and builds it anew (Write with Clear). Reads take a read transaction of
/// their own unless a Read is held.
class DerivedFile {
public:
    /// Opens the file at `path`; when `create`, makes it when missing. Null when it cannot be
    /// opened (a missing file without `create`, a read-only folder, a damaged file).
    static std::unique_ptr<DerivedFile> Open(const QString& path, bool create);
    ~DerivedFile();
    DerivedFile(const DerivedFile&) = delete;
    DerivedFile& operator=(const DerivedFile&) = delete;

    const QString& Path() const { return m_path; }
    /// The stamp written with the values (empty when none or on a read failure).
    QByteArray Stamp();
    /// The value of `key`, or nothing; nothing as well when the read fails.
    std::optional<QByteArray> Value(QStringView key);

    /// Holds one read transaction while it lives (nested holds share it), so that a stamp
    /// and the values read after it are of one moment.
    class Read {
    public:
        explicit Read(DerivedFile& file);
        ~Read();
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

    private:
        DerivedFile& m_file;
        bool m_began = false;
    };

    /// A write transaction: the values and the stamp written through it are kept together
    /// by Commit, or dropped together when it goes without (or when Commit fails, which
    /// raises the engine error). Starting it raises the engine error (the file busy, a
    /// read-only file).
    class Write {
    public:
        explicit Write(DerivedFile& file);
        ~Write();
        Write(const Write&) = delete;
        Write& operator=(const Write&) = delete;

        /// Removes every value and the stamp.
        void Clear();
        void Put(QStringView key, const QByteArray& value);
        void Remove(QStringView key);
        void SetStamp(const QByteArray& stamp);
        void Commit();

    private:
        DerivedFile& m_file;
        bool m_open = false;
    };

private:
    struct Handles;
    DerivedFile(QString path, std::unique_ptr<Handles> handles);
    QString m_path;
    std::unique_ptr<Handles> m_h;
    int m_reads = 0;
};

}  // namespace db
