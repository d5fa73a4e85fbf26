#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

namespace fulltext::internal {

/// The string tables TCxStringResource finds, by upper-case name (the library's own two from
/// the start), and the lock every reader and writer holds.
QHash<QString, QByteArray>& StringResources();
QMutex& StringResourceMutex();

}  // namespace fulltext::internal
