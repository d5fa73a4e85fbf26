#include "platform/print/internal/cups_catalog.h"

#include <QHash>
#include <QPageSize>
#include <QPrinterInfo>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <unistd.h>

#include <functional>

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

// The queue's options and tray names come from its PPD, which libcups still reads through
// the calls it marks as old; a queue without a PPD (a driverless IPP printer) has none here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

/// Opens the queue's PPD (a copy libcups fetches for the call) for `use`; false without one.
bool withPpd(const QString& printerName, const std::function<void(ppd_file_t*)>& use) {
    const QByteArray name = printerName.toUtf8();
    const char* file = cupsGetPPD2(CUPS_HTTP_DEFAULT, name.constData());
    if (!file) return false;
    const QByteArray path(file);
    ppd_file_t* ppd = ppdOpenFile(path.constData());
    ::unlink(path.constData());
    if (!ppd) return false;
    use(ppd);
    ppdClose(ppd);
    return true;
}

/// The wording of the PPD's trays (its InputSlot choices, in its order) and of its default.
struct PpdTrays {
    QStringList names;
    QString defaultName;
};

PpdTrays ppdTrays(const QString& printerName) {
    PpdTrays trays;
    withPpd(printerName, [&](ppd_file_t* ppd) {
        const ppd_option_t* slot = ppdFindOption(ppd, "InputSlot");
        if (!slot) return;
        for (int c = 0; c < slot->num_choices; ++c) {
            const ppd_choice_t& choice = slot->choices[c];
            const QString text = choice.text[0] ? QString::fromUtf8(choice.text) : QString::fromUtf8(choice.choice);
            trays.names << text;
            if (qstrcmp(choice.choice, slot->defchoice) == 0) trays.defaultName = text;
        }
    });
    return trays;
}

}  // namespace

std::vector<QueueOption> CupsCatalog::Options(const QString& printerName) const {
    std::vector<QueueOption> options;
    withPpd(printerName, [&](ppd_file_t* ppd) {
        for (int g = 0; g < ppd->num_groups; ++g) {
            const ppd_group_t& group = ppd->groups[g];
            addGroup(group, group.text[0] ? QString::fromUtf8(group.text) : QString::fromUtf8(group.name), options);
        }
    });
    return options;
}
#pragma GCC diagnostic pop

std::vector<PrinterEntry> CupsCatalog::Printers() const {
    // The device of each queue, which Qt does not give: the scheduler lists it among the
    // queue's attributes.
    QHash<QString, QString> devices;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i)
        if (const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options))
            devices.insert(QString::fromUtf8(dests[i].name), QString::fromUtf8(uri));
    cupsFreeDests(count, dests);
    std::vector<PrinterEntry> printers;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        printers.push_back({info.printerName(), info.isRemote(), info.makeAndModel(), info.description(), info.location(),
                            devices.value(info.printerName())});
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
    const QPageSize defaultSize = info.defaultPageSize();
    if (defaultSize.isValid() && caps.paperNames.contains(defaultSize.name())) caps.defaultPaperName = defaultSize.name();
    // The scheduler lists a PPD queue's trays in the PPD's order, under keywords of its own
    // ("Lower" becomes "bottom"): the PPD's wording names them when the two lists agree.
    const QStringList sources = mediaSources(printerName);
    const PpdTrays trays = sources.isEmpty() ? PpdTrays{} : ppdTrays(printerName);
    const bool ownNames = trays.names.size() == sources.size() && !trays.names.contains(QString());
    int userIndex = 0;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString& source = sources.at(i);
        const int code = print::BinCodeOfMediaSource(source, userIndex);
        if (code >= 256) ++userIndex;
        caps.binNames << (ownNames ? trays.names.at(i) : print::BinNameOfMediaSource(source));
        caps.binCodes.push_back(code);
        caps.binKeywords << source;
    }
    if (ownNames) caps.defaultBinName = trays.defaultName;
    for (int dpi : info.supportedResolutions()) caps.resolutionsDpi.push_back(dpi);
    return caps;
}

}  // namespace print::internal
