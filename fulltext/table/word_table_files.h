#pragma once

#include <QByteArray>
#include <QString>

namespace fulltext {

/// Index builds write a new word table into a build folder beside the real one and move it
/// into place when it is complete, so that a build killed half-way leaves the old word table
/// as it was.
///
/// Build folder "<folder>/.<table>.build/":
///
/// | entry     | meaning                                                                  |
/// |-----------|--------------------------------------------------------------------------|
/// | <table>   | the new word table (a table file named as the real one)                  |
/// | "ready"   | present once the new table is complete and closed: it replaces the old    |
///
/// Installing: the new file (synced) is renamed over the old one, which replaces it in one
/// step, the folder is synced and the build folder removed. A build holds the old table
/// alone from its start until the rename is done, so no other writer (another program, or
/// another table of this one) writes the old table in between and loses its change with it.
/// Only when a journal lies beside the old file (it may be hot) is "ready" written (synced)
/// first, the journal deleted and the new file renamed over the old one all the same (under
/// the old file's whole-table lock), so a program opening the table finds one of the two at
/// every moment. Recovery after a
/// kill: a build folder with "ready" is installed; one without it is deleted unless a build
/// runs now: a build holds the lock file ".dossara-building-<table>.lock" beside the tables
/// (an open-file-description lock, gone with the program; named so that nothing takes it for
/// a table file) from before it makes the build folder until its table is installed or the
/// build given up, so a program opening the database meanwhile leaves the folder alone, in
/// every step of the build. The lock file goes when the build lets it go, and one that a
/// killed program left goes when the database is next opened (RemoveUnheldBuildLocks),
/// without a race with a program about to take it (base::TakeLockFile). (A build of an
/// older program, which takes no lock, is known by its table held open.)

/// The build folder of word table `tableName` in `folder`.
QString BuildFolder(const QString& folder, const QString& tableName);

/// Held by a build of word table `tableName` in `folder` for its whole life (see above).
class WordTableBuildLock {
public:
    WordTableBuildLock(const QString& folder, const QString& tableName);
    ~WordTableBuildLock();
    WordTableBuildLock(const WordTableBuildLock&) = delete;
    WordTableBuildLock& operator=(const WordTableBuildLock&) = delete;
    /// False when another build (of this program or another) holds it, or the lock file
    /// cannot be made.
    bool Held() const { return m_fd >= 0; }

private:
    QByteArray m_path;
    int m_fd = -1;
};

/// Removes the build lock files in `folder` that no program holds (left by programs that
/// ended). Held ones stay.
void RemoveUnheldBuildLocks(const QString& folder);

/// Finishes or discards an interrupted build of the word table (see above): true when it
/// did either; false when there is no build folder or a build runs now.
bool RecoverWordTable(const QString& folder, const QString& tableName);

/// Installs the complete, closed table of the build folder over the word table. With
/// `oldHeld` this process holds the old word table alone (the build's hold) and keeps it
/// through the install: the new table replaces it in one rename under the hold (a journal
/// beside it is dropped after "ready" is written), so no other writer's change lands in the
/// old table between the hold's end and the install. The holder is closed afterwards.
void InstallBuiltWordTable(const QString& folder, const QString& tableName, bool oldHeld = false);

}  // namespace fulltext
