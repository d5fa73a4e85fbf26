#pragma once

// Entries of the dataset driver registry that a test adds or takes away: the programs index
// only the built-in "TTable" entry, so only tests change the registry.

#include "fulltext/table/internal/dataset_driver_list.h"

#include <QMutexLocker>

namespace fulltext {

/// Removes the entry of that name (the built-in one included).
inline void UnregisterDatasetDriver(const QString& name) {
    QMutexLocker lock(&internal::DatasetDriverMutex());
    std::erase_if(internal::DatasetDrivers(),
                  [&](const DatasetDriver& d) { return d.Name.compare(name, Qt::CaseInsensitive) == 0; });
}

/// Adds an entry, replacing one of the same name; later entries are asked first.
inline void RegisterDatasetDriver(const DatasetDriver& driver) {
    UnregisterDatasetDriver(driver.Name);
    QMutexLocker lock(&internal::DatasetDriverMutex());
    internal::DatasetDrivers().push_back(driver);
}

}  // namespace fulltext
