#pragma once

#include <QString>
#include <QStringList>

namespace db {

/// What recovering a database folder found wrong and did about it (a commit record naming a
/// file outside its folder, ...), one sentence each, for the program to tell the user after
/// connecting. Answers the sentences collected since the last call and forgets them.
QStringList TakeRecoveryNotices();

namespace internal {
/// Adds a sentence for TakeRecoveryNotices.
void AddRecoveryNotice(const QString& sentence);
}  // namespace internal

}  // namespace db
