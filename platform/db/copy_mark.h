#pragma once

#include <QString>

namespace db {

/// A file of this name in a database folder marks the folder's files as being put in place
/// by a copy (a database saved or made there): until the copy removes it, the folder holds
/// a mix of old and new files and is not a database to open.
inline const QString kIncompleteCopyMark = QStringLiteral(".dossara-incomplete");

}  // namespace db
