#pragma once

// String tables a test (or fuzz target) makes findable by name: the programs find only the
// library's own tables, so only tests add any. Header-only, so that a fuzz target needs no
// test library.

#include "fulltext/internal/string_resources.h"

#include <QMutexLocker>

namespace fulltext {

/// Makes a string table findable by name (replacing one of the same name).
inline void RegisterStringResource(const QString& name, const QByteArray& data) {
    QMutexLocker lock(&internal::StringResourceMutex());
    internal::StringResources().insert(name.toUpper(), data);
}

}  // namespace fulltext
