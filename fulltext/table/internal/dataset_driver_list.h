#pragma once

#include "fulltext/table/dataset_drivers.h"

#include <QMutex>

#include <vector>

namespace fulltext::internal {

/// The dataset driver registry's entries, in the order added (the built-in "TTable" first),
/// and the lock every reader and writer holds.
std::vector<DatasetDriver>& DatasetDrivers();
QMutex& DatasetDriverMutex();

}  // namespace fulltext::internal
