#pragma once

#include "platform/db/folder_claim.h"

#include <QString>

// A benchmark writes its database the way the program replaces a database folder: it holds
// the program's claim of the folder (db::FolderClaim) while it puts the new database in
// place, so that
//  - it refuses, with a message that says so, when a program (the records manager, another
//    benchmark reading it) has a table of the folder open, or another benchmark is writing
//    it;
//  - a program or benchmark that opens a table of the folder meanwhile is refused (the table
//    layer's "Table is locked") instead of reading a database half written.
// The database is written beside the folder first (SideFolderOf, a folder no program opens)
// and its files take their names in the folder while the claim holds them.
namespace benchdata {

class DatabaseWriteHold {
public:
    DatabaseWriteHold() = default;
    ~DatabaseWriteHold() { Release(); }
    DatabaseWriteHold(const DatabaseWriteHold&) = delete;
    DatabaseWriteHold& operator=(const DatabaseWriteHold&) = delete;

    /// Claims `folder` (made when missing) for writing: every table file in it, and its
    /// writer's mark "bench.writer", which each writer holds while it writes. False, with
    /// the message in Refusal(), when another program has a table of the folder open or
    /// claims it (nothing is held then).
    bool Take(const QString& folder);
    /// Puts the database written in `side` in the claimed folder: the folder's old files go,
    /// each file of `side` takes its name in the folder (a table file held by the claim
    /// first), the version stamp "bench.stamp" last; `side` is removed. False, with the
    /// message in Refusal(), when a file could not be placed.
    bool Install(const QString& side);
    /// Ends the claim (the destructor does it too).
    void Release() noexcept;
    const QString& Refusal() const { return m_refusal; }

private:
    db::FolderClaim m_claim;
    QString m_folder;
    QString m_refusal;
};

/// Where a benchmark writes the database of `folder` before it installs it: a folder beside
/// it, of this process alone.
QString SideFolderOf(const QString& folder);

}  // namespace benchdata
