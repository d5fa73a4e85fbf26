#include "platform/print/internal/cups_catalog.h"

#include <QPageSize>
#include <QPrinterInfo>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <unistd.h>

namespace print::internal {
namespace {

/// The "media-source" values the queue supports, in its order; empty without a server.
QStringList mediaSources(const QString& printerName) {
    QStringList sources;
    const QByteArray name = printerName.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) return sources;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t* attr = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_SOURCE)) {
            for (int i = 0; i < ippGetCount(attr); ++i)
                if (const char* s = ippGetString(attr, i, nullptr)) sources << QString::fromUtf8(s);
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return sources;
}

// The settings the printer setup chooses itself (paper, tray, duplex, resolution).
bool chosenBySetup(const char* keyword) {
    for (const char* own : {"PageSize", "PageRegion", "InputSlot", "ManualFeed", "Duplex", "Resolution"})
        if (qstrcmp(keyword, own) == 0) return true;
    return false;
}

void addGroup(const ppd_group_t& group, const QString& groupText, std::vector<QueueOption>& options) {
    for (int i = 0; i < group.num_options; ++i) {
        const ppd_option_t& option = group.options[i];
        if (chosenBySetup(option.keyword) || option.num_choices < 1) continue;
        QueueOption entry;
        entry.keyword = QString::fromUtf8(option.keyword);
        entry.text = option.text[0] ? QString::fromUtf8(option.text) : entry.keyword;
        entry.group = groupText;
        entry.defaultChoice = QString::fromUtf8(option.defchoice);
        for (int c = 0; c < option.num_choices; ++c) {
            entry.choices << QString::fromUtf8(option.choices[c].choice);
            entry.choiceTexts << (option.choices[c].text[0] ? QString::fromUtf8(option.choices[c].text) : entry.choices.last());
        }
        options.push_back(std::move(entry));
    }
    for (int i = 0; i < group.num_subgroups; ++i) addGroup(group.subgroups[i], groupText, options);
}

}  // namespace

// The queue's options come from its PPD, which libcups still reads through the calls it
// marks as old; a queue without a PPD (a driverless IPP printer) has none of its own here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::vector<QueueOption> CupsCatalog::Options(const QString& printerName) const {
    std::vector<QueueOption> options;
    const QByteArray name = printerName.toUtf8();
    const char* file = cupsGetPPD2(CUPS_HTTP_DEFAULT, name.constData());
    if (!file) return options;
    const QByteArray path(file);
    ppd_file_t* ppd = ppdOpenFile(path.constData());
    ::unlink(path.constData());  // a copy libcups made for this call
    if (!ppd) return options;
    for (int g = 0; g < ppd->num_groups; ++g) {
        const ppd_group_t& group = ppd->groups[g];
        addGroup(group, group.text[0] ? QString::fromUtf8(group.text) : QString::fromUtf8(group.name), options);
    }
    ppdClose(ppd);
    return options;
}
#pragma GCC diagnostic pop

std::vector<PrinterEntry> CupsCatalog::Printers() const {
    std::vector<PrinterEntry> printers;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        printers.push_back({info.printerName(), info.isRemote()});
    return printers;
}

QString CupsCatalog::DefaultPrinterName() const {
    return QPrinterInfo::defaultPrinterName();
}

DriverCapabilities CupsCatalog::Capabilities(const QString& printerName) const {
    DriverCapabilities caps;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull()) return caps;
    int customCode = 256;
    for (const QPageSize& size : info.supportedPageSizes()) {
        const QSizeF mm = size.size(QPageSize::Millimeter);
        caps.paperNames << size.name();
        int code = size.windowsId();
        // Sizes without a code in the Windows table get user codes above the custom one.
        if (code <= 0 || code == 256) code = ++customCode;
        caps.paperCodes.push_back(code);
        caps.paperSizesTenthsMm.emplace_back(qRound(mm.width() * 10), qRound(mm.height() * 10));
    }
    const QStringList sources = mediaSources(printerName);
    int userIndex = 0;
    for (const QString& source : sources) {
        const int code = print::BinCodeOfMediaSource(source, userIndex);
        if (code >= 256) ++userIndex;
        caps.binNames << print::BinNameOfMediaSource(source);
        caps.binCodes.push_back(code);
        caps.binKeywords << source;
    }
    for (int dpi : info.supportedResolutions()) caps.resolutionsDpi.push_back(dpi);
    return caps;
}

}  // namespace print::internal
