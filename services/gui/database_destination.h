#pragma once

#include <QString>

/// Refuses `path` as the folder a database is saved, made or imported into, telling the user
/// why, and answers true: when it is the folder of the database open in this program (help
/// context 10128: the copy would overwrite the files being read), or when another program
/// has the database there open (services::RefuseDatabaseInUse: replacing it would leave that
/// program on files that are gone). Answers false, silently, otherwise. Asked before the
/// question whether to replace a database there.
bool RefuseDatabaseDestination(const QString& path);

/// "The database path you specified is the same as the path of the database you have open.
/// ..." (error box, help context 10128).
void ShowOpenFolderGuard();

namespace services {

/// The kind of core::UnfinishedWork a copy's side folder is noted under (its path: the side
/// folder).
inline const QString kUnfinishedCopySide = QStringLiteral("copy side folder");

/// Notes every copy's side folder as the program's unfinished work while it exists
/// (services::SetCopySideNote), and registers the start-up's cleaner of those a stopped copy
/// left (services::RemoveAbandonedCopy).
void InstallCopyCleaner();

}  // namespace services
