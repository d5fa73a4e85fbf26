/*
 * Publishes folders as standard aliases of the default session and deletes them again when the
 * object goes.
 */
#include "report/data/workspace_databases.h"

#include "platform/db/session.h"

#include <QDir>

namespace report::data {

WorkspaceDatabases::~WorkspaceDatabases() {
    db::Session* session = db::Sessions::DefaultSession();
    for (const QString& name : m_names) session->DeleteAlias(name);
}

QString WorkspaceDatabases::AddFolder(const QString& aFolder) {
    const QString name = uniqueName(FolderDatabaseName(aFolder));
    db::Sessions::DefaultSession()->AddStandardAlias(name, QDir::cleanPath(aFolder));
    m_names << name;
    return name;
}

QString WorkspaceDatabases::uniqueName(const QString& aName) const {
    const db::Session* session = db::Sessions::DefaultSession();
    QString name = aName;
    // The session is asked rather than m_names, so aliases added elsewhere count too: with
    // "Sample" and "Sample (2)" taken, the answer is "Sample (3)".
    for (int n = 2; session->IsAlias(name); ++n) name = QStringLiteral("%1 (%2)").arg(aName).arg(n);
    return name;
}

QString FolderDatabaseName(const QString& aFolder) {
    const QString name = QDir(QDir::cleanPath(aFolder)).dirName();
    // A root such as "/" has no last part, so its path serves.
    return name.isEmpty() ? QDir::cleanPath(aFolder) : name;
}

}  // namespace report::data
