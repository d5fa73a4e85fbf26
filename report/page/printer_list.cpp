/*
 * Builds the list of installed printers from the catalogue, finds entries by name and evens out
 * the paper and tray lists a driver reports. The global list is made on first request and stays
 * unchanged until a reset frees it; the reset calls the listeners first, as they may hold pointers
 * to its entries. An entry reads its capabilities only when asked and then keeps them. Name
 * searches keep their last answer per thread, tied to the list that gave it.
 */
#include "report/page/printer_list.h"

#include "report/page/paper_tables.h"

#include "platform/print/printer_catalog.h"

#include <atomic>

namespace {

// Returns the owning pointer by reference, so that ppGetPrinterList can fill it and
// ResetPrinterList can empty it.
std::unique_ptr<TppPrinterList>& globalList() {
    static std::unique_ptr<TppPrinterList> list;
    return list;
}

// Listeners are only added, so whatever a listener captures must stay valid for as long as a reset
// can happen.
std::vector<std::function<void()>>& resetListeners() {
    static std::vector<std::function<void()>> listeners;
    return listeners;
}

const QString kDefault = QStringLiteral("Default");
const QString kCustom = QStringLiteral("Custom");

/// How many printer lists were made: a list is known by its address and this count when it was
/// last asked (a list made later at a freed list's address changes the count).
std::atomic<quint64> g_listsMade{0};

/// The answer a list gave last for a name, in this thread: a list never changes once built, so
/// asking it the same name again gives the same entry (a page setup asks its printer's entry
/// at every change of paper).
struct KeptFind {
    // Only compared, not followed, so it may outlast the list it points to.
    const TppPrinterList* list = nullptr;
    quint64 made = 0;
    QString name;
    TppPrinterInfo* entry = nullptr;

    // The name must match in case too, although the search ignores case: asking for "default"
    // after "Default" just searches again. Making any new list also drops the kept answer.
    bool holds(const TppPrinterList* aList, const QString& aName) const {
        return list == aList && made == g_listsMade.load(std::memory_order_relaxed) && name == aName;
    }
    // A null entry is kept as well, so a name that is not found is not searched for at each
    // request.
    TppPrinterInfo* keep(const TppPrinterList* aList, const QString& aName, TppPrinterInfo* aEntry) {
        list = aList;
        made = g_listsMade.load(std::memory_order_relaxed);
        name = aName;
        entry = aEntry;
        return aEntry;
    }
};

// Two are needed because the answers differ: for an unknown name FindListedPrinter keeps null,
// while FindPrinter keeps the default printer.
thread_local KeptFind t_listedFind;
thread_local KeptFind t_find;

}  // namespace

// TppPrinterCapabilities --------------------------------------------------------------------

TppPrinterCapabilities::TppPrinterCapabilities(const QString& aPrinterName, const print::DriverCapabilities& aDriver)
    : PrinterName(aPrinterName), PaperNames(aDriver.paperNames), BinNames(aDriver.binNames),
      Resolutions(aDriver.resolutionsDpi) {
    for (int code : aDriver.paperCodes) PaperCodes << QString::number(code);
    for (const QSize& size : aDriver.paperSizesTenthsMm) {
        PaperWidths << QString::number(size.width());
        PaperHeights << QString::number(size.height());
    }
    for (int code : aDriver.binCodes) BinCodes << QString::number(code);
    reconcilePapers();
    reconcileBins();
}

// Brings names, widths and heights to the order and length of the codes, which decide what papers
// there are. An empty driver ends with one paper: step 2 adds "Custom" with 256, step 3 gives it 0
// by 0, and step 4 spares it.
void TppPrinterCapabilities::reconcilePapers() {
    // 1. Names follow the codes.
    while (PaperNames.size() > PaperCodes.size()) PaperNames.removeLast();
    // With too few names it is unknown which are missing, so all are rebuilt from the codes rather
    // than matched to the wrong ones.
    if (PaperCodes.size() > PaperNames.size()) {
        PaperNames.clear();
        for (int i = 0; i < PaperCodes.size(); ++i) {
            const int code = PaperCodes.at(i).toInt();
            QString name = report::PaperTableName(code);
            if (name == QLatin1String("Unknown")) {
                // Widths and heights are tenths, and the whole division drops the rest: 2159 and
                // 2794 give "215 x 279 mm".
                if (i < PaperWidths.size() && i < PaperHeights.size())
                    name = QStringLiteral("%1 x %2 mm").arg(PaperWidths.at(i).toInt() / 10).arg(PaperHeights.at(i).toInt() / 10);
                else
                    name = QStringLiteral("Unknown: %1").arg(code);
            }
            PaperNames << name;
        }
    }
    // 2. The custom entry: code 256, else the first name with "CUSTOM" or "USER".
    int custom = int(PaperCodes.indexOf(QStringLiteral("256")));
    if (custom < 0) {
        for (int i = 0; i < PaperNames.size(); ++i) {
            const QString upper = PaperNames.at(i).toUpper();
            if (upper.contains(QLatin1String("CUSTOM")) || upper.contains(QLatin1String("USER"))) {
                custom = i;
                break;
            }
        }
    }
    if (custom >= 0 && custom < PaperNames.size()) {
        // The exact text matters, since steps 4 and 5 find the entry by it. The code the driver
        // gave stays.
        PaperNames[custom] = kCustom;
    } else {
        PaperNames << kCustom;
        PaperCodes << QStringLiteral("256");
        custom = int(PaperNames.size()) - 1;
    }
    // 3. Sizes the driver left out come from the table.
    for (int i = 0; i < PaperCodes.size(); ++i) {
        if (i < PaperWidths.size() && i < PaperHeights.size()) continue;
        // Sizes are missing only at the end of the lists, so appending puts each at its code's
        // index. With codes 1 and 9 and one size, code 9 gets 2100 and 2970.
        const QSize size = report::PaperTableSizeTenthsMm(PaperCodes.at(i).toInt());
        if (i < PaperWidths.size()) PaperWidths[i] = QString::number(size.width());
        else PaperWidths << QString::number(size.width());
        if (i < PaperHeights.size()) PaperHeights[i] = QString::number(size.height());
        else PaperHeights << QString::number(size.height());
    }
    // 4. Papers without a size are dropped, except "Custom".
    for (int i = int(PaperCodes.size()) - 1; i >= 0; --i) {
        // The loop runs from the end so that a removal does not shift the indexes still to be
        // visited.
        if (PaperNames.at(i) == kCustom) continue;
        if (PaperWidths.at(i) != QLatin1String("0") && PaperHeights.at(i) != QLatin1String("0")) continue;
        PaperCodes.removeAt(i);
        PaperWidths.removeAt(i);
        PaperHeights.removeAt(i);
        PaperNames.removeAt(i);
        if (i < custom) --custom;
    }
    // 5. "Custom" stands last.
    custom = int(PaperNames.indexOf(kCustom));
    if (custom >= 0 && custom != PaperNames.size() - 1) {
        for (QStringList* list : {&PaperNames, &PaperCodes, &PaperWidths, &PaperHeights}) list->move(custom, list->size() - 1);
    }
}

// Trays have no table to fill gaps from, so both lists are cut to the shorter one. "Default" is
// then added to both at the front, which keeps names and codes paired.
void TppPrinterCapabilities::reconcileBins() {
    while (BinNames.size() > BinCodes.size()) BinNames.removeLast();
    while (BinCodes.size() > BinNames.size()) BinCodes.removeLast();
    if (!BinNames.contains(kDefault)) {
        BinNames.prepend(kDefault);
        BinCodes.prepend(QStringLiteral("7"));
    }
}

// TppPrinterInfo ----------------------------------------------------------------------------

TppPrinterInfo::TppPrinterInfo(QString aName, QString aDriver, QString aDevice, QString aPort, bool aLocal)
    : m_name(std::move(aName)), m_driver(std::move(aDriver)), m_device(std::move(aDevice)), m_port(std::move(aPort)),
      m_local(aLocal) {}

const TppPrinterCapabilities& TppPrinterInfo::Capabilities() const {
    if (!m_capabilities) {
        print::DriverCapabilities driver;
        // "Default" has an empty device and the placeholder has "None"; for both the catalogue is
        // not asked, and the empty lists reconcile to one "Custom" paper and one "Default" tray.
        if (!m_device.isEmpty() && m_device != QLatin1String("None")) driver = print::Catalog().Capabilities(m_device);
        m_capabilities = std::make_unique<TppPrinterCapabilities>(m_name, driver);
    }
    return *m_capabilities;
}

// TppPrinterList ----------------------------------------------------------------------------

TppPrinterList::TppPrinterList() {
    g_listsMade.fetch_add(1, std::memory_order_relaxed);
    const print::PrinterCatalog& catalog = print::Catalog();
    for (const print::PrinterEntry& p : catalog.Printers()) {
        // The catalogue's name serves as both name and device, which is what lets
        // PrinterNameOfDevice find the default printer below.
        auto entry = std::make_unique<TppPrinterInfo>(p.name, p.makeAndModel, p.name, p.deviceUri, !p.network);
        entry->SetDescription(p.description);
        entry->SetLocation(p.location);
        m_entries.push_back(std::move(entry));
    }
    m_entries.insert(m_entries.begin(), std::make_unique<TppPrinterInfo>(kDefault, QString(), QString(), QString(), true));
    m_defaultDevice = catalog.DefaultPrinterName();
    // The list never changes once built (a reset builds another): its names and the default
    // printer's name are found here once.
    for (const auto& e : m_entries) m_names << e->Name();
    // Takes the part before the first comma, or the whole text without one: "Laser,x,y" gives
    // "Laser". The search after it needs the entries, so it must follow the loop that fills them.
    const QString device = m_defaultDevice.section(QLatin1Char(','), 0, 0);
    m_defaultName = device.isEmpty() ? QString() : PrinterNameOfDevice(device);
}

QStringList TppPrinterList::Names() const { return m_names; }

TppPrinterInfo* TppPrinterList::findName(const QString& aName) const {
    // An empty name stands for no default printer or no matching device, so callers can pass such
    // results straight in and get null.
    if (aName.isEmpty()) return nullptr;
    for (const auto& e : m_entries)
        if (e->Name().compare(aName, Qt::CaseInsensitive) == 0) return e.get();
    return nullptr;
}

QString TppPrinterList::GetDefaultPrinterName() const { return m_defaultName; }

QString TppPrinterList::PrinterNameOfDevice(const QString& aDevice) const {
    for (const auto& e : m_entries)
        if (!e->Device().isEmpty() && e->Device() == aDevice) return e->Name();
    return QString();
}

TppPrinterInfo* TppPrinterList::FindListedPrinter(const QString& aName) const {
    if (t_listedFind.holds(this, aName)) return t_listedFind.entry;
    const auto find = [this, &aName]() -> TppPrinterInfo* {
        const bool isDefault = aName.compare(kDefault, Qt::CaseInsensitive) == 0 ||
                               aName.compare(QLatin1String("Current"), Qt::CaseInsensitive) == 0;
        if (TppPrinterInfo* hit = findName(isDefault ? GetDefaultPrinterName() : aName)) return hit;
        if (aName.contains(QLatin1String("on"))) {
            // "Laser on USB" is cut at index 5 to "Laser". Without " on" the device stays empty,
            // which matches no entry and ends in null.
            const int at = int(aName.indexOf(QLatin1String(" on")));
            const QString device = at >= 0 ? aName.left(at) : QString();
            if (TppPrinterInfo* hit = findName(PrinterNameOfDevice(device))) return hit;
        }
        return nullptr;
    };
    return t_listedFind.keep(this, aName, find());
}

TppPrinterInfo* TppPrinterList::FindPrinter(const QString& aName) const {
    if (t_find.holds(this, aName)) return t_find.entry;
    TppPrinterInfo* hit = FindListedPrinter(aName);
    return t_find.keep(this, aName, hit ? hit : findName(GetDefaultPrinterName()));
}

TppPrinterList* ppGetPrinterList() {
    // (The list's place asked once: a printer setup's PrinterDescription asks for the list at
    // every read.)
    std::unique_ptr<TppPrinterList>& list = globalList();
    if (!list) list = std::make_unique<TppPrinterList>();
    return list.get();
}

TppPrinterInfo* ppGetNoPrinterInfo() {
    // Stands outside the list, so a reset does not free it and its pointer stays valid. All
    // callers share it, so a change through SetUsable shows everywhere.
    static TppPrinterInfo placeholder(QStringLiteral("No Printer Installed"), QStringLiteral("None"),
                                      QStringLiteral("None"), QString(), true);
    return &placeholder;
}

namespace report {

void ResetPrinterList() {
    // The old list still exists here, so listeners can let go of its entries; a list they ask for
    // now is the one about to be freed. A listener must not register another, as that could move
    // the vector under this loop.
    for (const auto& listener : resetListeners()) listener();
    globalList().reset();
}

void OnPrinterListReset(std::function<void()> aListener) {
    resetListeners().push_back(std::move(aListener));
}

}  // namespace report
