#pragma once

#include <QByteArray>
#include <QString>

namespace db {

class Table;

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

/// The identity of the table file at `path` now. Read through the process's kept descriptor
/// of the file (as the table layer's whole-table locks are): a descriptor opened and closed
/// here would drop every lock SQLite holds on the file in this process, and another program
/// would then write the table under this one's transaction.
FileIdentity ReadFileIdentity(const QString& path);
/// The identity of the file `table` has open (equal to ReadFileIdentity of its path while
/// the path names that file), through the same kept descriptor, with no look-up of the path:
/// a search asks it of every word table it reads. ReadFileIdentity(FilePath()) for a closed
/// table or one in memory.
FileIdentity ReadFileIdentity(const Table& table);

/// Puts `bytes` in place as the whole of the file at `path`: written to a new file beside it
/// ("<file>.<process id>.new") and renamed over it, so that a reader, another program or the
/// next start finds the old file or the new one, never a part of either, also after a kill
/// (the new files of processes no longer running are removed at the next write). Not synced:
/// after a crash of the machine the file may be cut short or hold zeros, which its reader
/// must tell (a checksum). For files a part of the system works out of tables and keeps for
/// itself: they are never a table and have no journal. False when it could not be written
/// (the old file then stays as it was).
bool WriteWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace db
