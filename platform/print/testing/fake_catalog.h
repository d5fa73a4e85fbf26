#pragma once

#include "platform/print/internal/installed_catalog.h"
#include "platform/print/printer_catalog.h"

#include <functional>
#include <map>

namespace print {

/// Puts a catalogue in place of the system's (tests and benchmarks describe their own
/// printers); null goes back to the system's. Callers that cache what they read must read
/// again. The programs always use the system's catalogue.
inline void InstallCatalog(std::unique_ptr<PrinterCatalog> catalog) {
    internal::InstalledCatalog() = std::move(catalog);
}

}  // namespace print

namespace print::testing {

/// A printer catalogue described by the test: printers with their capabilities, a default,
/// and printers that print into PDF files. Installed with print::InstallCatalog; ScopedCatalog puts the system's back.
class FakeCatalog final : public PrinterCatalog {
public:
    std::vector<PrinterEntry> printers;
    QString defaultPrinter;
    std::map<QString, DriverCapabilities> capabilities;
    /// Printers whose documents go into a PDF file instead of a queue. A file name holding
    /// "%1" gives each document a file of its own, numbered from 1 in the order the documents
    /// are made (a document made but never printed leaves its number unused).
    std::map<QString, QString> pdfFiles;
    mutable int pdfDocuments = 0;
    std::map<QString, std::vector<QueueOption>> options;

    std::vector<PrinterEntry> Printers() const override { return printers; }
    QString DefaultPrinterName() const override { return defaultPrinter; }
    DriverCapabilities Capabilities(const QString& name) const override {
        const auto it = capabilities.find(name);
        return it != capabilities.end() ? it->second : DriverCapabilities{};
    }
    std::vector<QueueOption> Options(const QString& name) const override {
        const auto it = options.find(name);
        return it != options.end() ? it->second : std::vector<QueueOption>{};
    }
    QString PdfOutputFor(const QString& name) const override {
        const auto it = pdfFiles.find(name);
        if (it == pdfFiles.end()) return QString();
        return it->second.contains(QLatin1String("%1")) ? it->second.arg(++pdfDocuments) : it->second;
    }
};

/// Installs a catalogue for its lifetime and calls `reset` (the report library's printer
/// list reset) after installing and after removing it.
class ScopedCatalog {
public:
    ScopedCatalog(std::unique_ptr<PrinterCatalog> catalog, std::function<void()> reset)
        : m_reset(std::move(reset)) {
        InstallCatalog(std::move(catalog));
        if (m_reset) m_reset();
    }
    ~ScopedCatalog() {
        InstallCatalog(nullptr);
        if (m_reset) m_reset();
    }
    ScopedCatalog(const ScopedCatalog&) = delete;
    ScopedCatalog& operator=(const ScopedCatalog&) = delete;

private:
    std::function<void()> m_reset;
};

}  // namespace print::testing
