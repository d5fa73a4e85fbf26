#pragma once

// The databases the data workspace offers beside the database components of a report's owner:
// aliases of the database engine's default session, under names a user knows them by. Whoever
// opens the workspace on its databases (the records manager's report container) adds them for
// as long as the workspace is open; every such alias is added here, so that one list holds
// them whatever their kind.

#include <QString>
#include <QStringList>

namespace report::data {

/// The aliases one workspace added to the engine's default session; they leave the session
/// when this object is freed.
class WorkspaceDatabases {
public:
    WorkspaceDatabases() = default;
    ~WorkspaceDatabases();
    WorkspaceDatabases(const WorkspaceDatabases&) = delete;
    WorkspaceDatabases& operator=(const WorkspaceDatabases&) = delete;

    /// A folder of table files as a standard alias named after the folder (FolderDatabaseName);
    /// a name some other alias already holds gets " (2)", " (3)", ... Answers the name given.
    QString AddFolder(const QString& aFolder);

    /// The names added, in order.
    QStringList Names() const { return m_names; }

private:
    QString uniqueName(const QString& aName) const;

    QStringList m_names;
};

/// The name a user knows a database folder by: the folder's own name ("Sample" for
/// "/home/ann/Sample/").
QString FolderDatabaseName(const QString& aFolder);

}  // namespace report::data
