#pragma once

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
/// | "running" | locked (an open-file-description write lock) by the build while it runs  |
///
/// Installing: the new file (synced) is renamed over the old one, which replaces it in one
/// step, the folder is synced and the build folder removed. Only when a journal lies beside
/// the old file (it may be hot) is "ready" written (synced) first, the old table file and its
/// journal deleted and the new file renamed into the folder. Recovery after a
/// kill: a build folder with "ready" is installed; one without it is deleted unless a
/// running build holds "running" or its table open (a program started beside a rebuild
/// leaves that rebuild alone).

/// The build folder of word table `tableName` in `folder`.
QString BuildFolder(const QString& folder, const QString& tableName);

/// The lock of a running build on its build folder's "running" entry, from just after the
/// folder is made until the built table is installed or the build given up; the lock goes
/// when the object does (also when the program is killed). A hold that could not be taken
/// (the folder unwritable) holds nothing: the build's open table still marks it running.
class BuildHold {
public:
    explicit BuildHold(const QString& buildFolder);
    ~BuildHold();
    BuildHold(const BuildHold&) = delete;
    BuildHold& operator=(const BuildHold&) = delete;

private:
    int m_fd = -1;
};

/// Finishes or discards an interrupted build of the word table (see above); does nothing
/// when there is no build folder.
void RecoverWordTable(const QString& folder, const QString& tableName);

/// Installs the complete, closed table of the build folder over the word table.
void InstallBuiltWordTable(const QString& folder, const QString& tableName);

}  // namespace fulltext
