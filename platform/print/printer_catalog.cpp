/*
 * Hands out the one shared printer catalogue, creating the CUPS one on demand, and turns
 * "media-source" keywords into tray codes and readable names.
 */
#include "platform/print/printer_catalog.h"

#include "platform/print/internal/cups_catalog.h"
#include "platform/print/internal/installed_catalog.h"

#include <QHash>

namespace print {
std::unique_ptr<PrinterCatalog>& internal::InstalledCatalog() {
    static std::unique_ptr<PrinterCatalog> catalog;
    return catalog;
}

const PrinterCatalog& Catalog() {
    std::unique_ptr<PrinterCatalog>& installed = internal::InstalledCatalog();
    // Tested at each call, so clearing the pointer brings the CUPS catalogue back at the next one.
    // The reference returned lasts only until the pointer is replaced.
    if (!installed) installed = std::make_unique<internal::CupsCatalog>();
    return *installed;
}

int BinCodeOfMediaSource(const QString& keyword, int userIndex) {
    static const QHash<QString, int> codes = {
        {QStringLiteral("auto"), 7},          {QStringLiteral("manual"), 4},
        {QStringLiteral("main"), 1},          {QStringLiteral("top"), 1},
        {QStringLiteral("upper"), 1},         {QStringLiteral("tray-1"), 1},
        {QStringLiteral("lower"), 2},         {QStringLiteral("bottom"), 2},
        {QStringLiteral("tray-2"), 2},        {QStringLiteral("middle"), 3},
        {QStringLiteral("tray-3"), 3},        {QStringLiteral("envelope"), 5},
        {QStringLiteral("large-capacity"), 11}, {QStringLiteral("continuous"), 8},
    };
    const auto it = codes.constFind(keyword.toLower());
    // Unlisted keywords start at 256, clear of the table's codes: index 3 gives 259.
    return it != codes.constEnd() ? it.value() : 256 + userIndex;
}

QString BinNameOfMediaSource(const QString& keyword) {
    QStringList words = keyword.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // Each word has a first letter, as the split dropped empty parts: "tray--1" gives "Tray 1".
    for (QString& w : words) w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

}  // namespace print
