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
