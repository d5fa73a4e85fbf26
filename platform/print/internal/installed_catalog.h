#pragma once

#include "platform/print/printer_catalog.h"

#include <memory>

namespace print::internal {

/// The catalogue print::Catalog() answers from; empty until the first call, which puts the
/// system's there. Only the printers' test support replaces it.
std::unique_ptr<PrinterCatalog>& InstalledCatalog();

}  // namespace print::internal
