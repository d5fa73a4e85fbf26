/*
 * Holds a page's geometry in thousandths of a millimetre and converts it whenever a length is read
 * or set in the current unit. The margin and paper size setters refill a shared candidate from the
 * live definition, change one value there and let the validation hook judge it before the live one
 * is touched. Paper names are matched against the size tables of the selected printer, so a new
 * printer leads to a new name search. Stored lengths take another path on reading and go straight
 * into the live definition.
 */
#include "report/page/printer_setup.h"

#include "report/page/length_bounds.h"
#include "report/page/printer_list.h"

#include "platform/format/format_settings.h"
#include "platform/stream/property_table.h"

#include <cmath>
#include <limits>

namespace report {
namespace {
std::function<const PrinterResolution*()>& globalPrinterProvider() {
    static std::function<const PrinterResolution*()> provider;
    return provider;
}
}  // namespace

void SetGlobalPrinterResolution(std::function<const PrinterResolution*()> aProvider) {
    globalPrinterProvider() = std::move(aProvider);
}

const PrinterResolution* GlobalPrinterResolution() {
    return globalPrinterProvider() ? globalPrinterProvider()() : nullptr;
}
}  // namespace report

namespace {

const QString kDefault = QStringLiteral("Default");
const QString kCustom = QStringLiteral("Custom");

/// "Current" in any case (a printer's or bin's name that means the default); a name of
/// another length is not compared.
bool isCurrent(const QString& aName) {
    return aName.size() == 7 && aName.compare(QLatin1String("Current"), Qt::CaseInsensitive) == 0;
}

/// A stored length: an integer, or a float of older versions, rounded.
int readRoundedMM(const stream::Value& v) { return report::ReadBoundedLength(v, true); }

}  // namespace

TppPrinterSetup::TppPrinterSetup(TComponent* aOwner)
    : m_pageDef(std::make_unique<TppPageDef>()), m_candidate(std::make_unique<TppPageDef>()), m_owner(aOwner) {
    // The decimal separator picks the starting paper: with a point it is 215.9 by about 279.4 mm,
    // otherwise 210 by 297 mm. The name stays "Custom" until PaperName() derives one from the
    // size.
    if (format::Settings().decimalSeparator == QLatin1Char('.')) {
        m_pageDef->SetmmWidth(215900);
        m_pageDef->SetmmHeight(279401);
    } else {
        m_pageDef->SetmmWidth(210000);
        m_pageDef->SetmmHeight(297000);
    }
    m_pageDef->SetmmMarginBottom(6350);
    m_pageDef->SetmmMarginLeft(6350);
    m_pageDef->SetmmMarginRight(6350);
    m_pageDef->SetmmMarginTop(6350);
}

TppPrinterSetup::~TppPrinterSetup() = default;

bool TppPrinterSetup::ownerReading() const {
    return m_owner && m_owner->HasState(TComponent::csLoading | TComponent::csReading);
}

bool TppPrinterSetup::Active() const {
    return m_activeFlag && !ownerReading();
}

// Only printer pixels depend on a device, so the other units get null here. Once OnGetPrinter is
// set its answer is final: if it leaves the pointer null, the global provider is not asked.
const report::PrinterResolution* TppPrinterSetup::conversionPrinter() const {
    if (m_units != TppUnitType::utPrinterPixels) return nullptr;
    if (OnGetPrinter) {
        const report::PrinterResolution* printer = nullptr;
        OnGetPrinter(const_cast<TppPrinterSetup*>(this), printer);
        return printer;
    }
    return report::GlobalPrinterResolution();
}

float TppPrinterSetup::fromMM(int value, int resolution) const {
    return ppFromMMThousandths(value, m_units, resolution, conversionPrinter());
}

int TppPrinterSetup::toMM(float value, int resolution) const {
    return ppToMMThousandths(m_units, resolution, conversionPrinter(), value);
}

// Each length is converted along its own axis, because a printer's horizontal and vertical
// resolutions may differ. A stored margin of 6350 reads as 0.25 in inches.
float TppPrinterSetup::MarginBottom() const { return fromMM(m_pageDef->mmMarginBottom(), report::kVertical); }
float TppPrinterSetup::MarginLeft() const { return fromMM(m_pageDef->mmMarginLeft(), report::kHorizontal); }
float TppPrinterSetup::MarginRight() const { return fromMM(m_pageDef->mmMarginRight(), report::kHorizontal); }
float TppPrinterSetup::MarginTop() const { return fromMM(m_pageDef->mmMarginTop(), report::kVertical); }
float TppPrinterSetup::PaperHeight() const { return fromMM(m_pageDef->mmHeight(), report::kVertical); }
float TppPrinterSetup::PaperWidth() const { return fromMM(m_pageDef->mmWidth(), report::kHorizontal); }
float TppPrinterSetup::PrintableHeight() const { return fromMM(m_pageDef->PrintableHeight(), report::kVertical); }
float TppPrinterSetup::PrintableWidth() const { return fromMM(m_pageDef->PrintableWidth(), report::kHorizontal); }

// The hook gets the candidate itself, so corrections it makes there are copied into the live
// definition too. The paper name is derived only after that copy, since PaperNameBySize reads the
// live size, and OnPageDefChange comes last so that its listener sees both. A refusal leaves the
// live definition and the name untouched.
bool TppPrinterSetup::validateAndApply(bool derivePaperName) {
    bool accept = true;
    if (Active() && OnValidatePageDef) OnValidatePageDef(this, m_candidate.get(), accept);
    if (!accept) return false;
    m_pageDef->Assign(m_candidate.get());
    if (derivePaperName) m_paperName = PaperNameBySize();
    if (Active() && OnPageDefChange) OnPageDefChange(this);
    return true;
}

void TppPrinterSetup::SetMarginBottom(float v) {
    // Written as !(v >= 0) rather than v < 0 so that NaN is turned away along with negative
    // values; zero is allowed.
    if (!(v >= 0)) return;
    m_candidate->Assign(m_pageDef.get());
    m_candidate->SetmmMarginBottom(report::BoundedLength(toMM(v, report::kVertical)));
    validateAndApply(false);
}

void TppPrinterSetup::SetMarginLeft(float v) {
    if (!(v >= 0)) return;
    m_candidate->Assign(m_pageDef.get());
    m_candidate->SetmmMarginLeft(report::BoundedLength(toMM(v, report::kHorizontal)));
    validateAndApply(false);
}

void TppPrinterSetup::SetMarginRight(float v) {
    if (!(v >= 0)) return;
    m_candidate->Assign(m_pageDef.get());
    m_candidate->SetmmMarginRight(report::BoundedLength(toMM(v, report::kHorizontal)));
    validateAndApply(false);
}

void TppPrinterSetup::SetMarginTop(float v) {
    if (!(v >= 0)) return;
    m_candidate->Assign(m_pageDef.get());
    m_candidate->SetmmMarginTop(report::BoundedLength(toMM(v, report::kVertical)));
    validateAndApply(false);
}

void TppPrinterSetup::SetPaperHeight(float v) {
    // A size set while the owner is being read is only remembered, in its original unit, and is
    // not checked or converted until ConvertLoadedPaperSize runs.
    if (ownerReading()) {
        m_loadedPaperHeight = v;
        return;
    }
    if (!(v >= 0)) return;
    m_candidate->Assign(m_pageDef.get());
    m_candidate->SetmmHeight(report::BoundedLength(toMM(v, report::kVertical)));
    validateAndApply(true);
}

void TppPrinterSetup::SetPaperWidth(float v) {
    if (ownerReading()) {
        m_loadedPaperWidth = v;
        return;
    }
    if (!(v >= 0)) return;
    m_candidate->Assign(m_pageDef.get());
    m_candidate->SetmmWidth(report::BoundedLength(toMM(v, report::kHorizontal)));
    validateAndApply(true);
}

// Converts with the unit in force at the time of the call, so that unit must be set first. The
// optionals tell a size never read from one read as zero, and clearing them makes a second call do
// nothing. No hook runs and the cached paper name stays.
void TppPrinterSetup::ConvertLoadedPaperSize() {
    if (m_loadedPaperHeight) m_pageDef->SetmmHeight(report::BoundedLength(toMM(*m_loadedPaperHeight, report::kVertical)));
    if (m_loadedPaperWidth) m_pageDef->SetmmWidth(report::BoundedLength(toMM(*m_loadedPaperWidth, report::kHorizontal)));
    m_loadedPaperHeight.reset();
    m_loadedPaperWidth.reset();
}

TppPrinterInfo* TppPrinterSetup::PrinterInfo() const {
    return ppGetPrinterList()->FindPrinter(m_printerName);
}

// Compares in tenths of a millimetre, treating the printer's entries as upright. A landscape page
// is therefore turned first: 2970 by 2100 becomes 2100 by 2970.
QString TppPrinterSetup::PaperNameBySize() {
    const TppPrinterInfo* info = PrinterInfo();
    if (!info) return m_paperName;
    const TppPrinterCapabilities& caps = info->Capabilities();
    const report::PrinterResolution* printer = conversionPrinter();
    int width = ppToTenthsMM(m_units, report::kHorizontal, printer, PaperWidth());
    int height = ppToTenthsMM(m_units, report::kVertical, printer, PaperHeight());
    if (m_orientation == TPrinterOrientation::poLandscape) std::swap(width, height);
    for (int i = 0; i < caps.PaperWidths.size() && i < caps.PaperHeights.size(); ++i) {
        // Each side may be off by up to 10 tenths, which is 1 mm: 2159 matches an entry of 2150
        // but not one of 2148. The first match wins, and an entry without a name at its index
        // gives "Custom".
        if (std::abs(caps.PaperWidths.at(i).toInt() - width) <= 10 &&
            std::abs(caps.PaperHeights.at(i).toInt() - height) <= 10)
            return i < caps.PaperNames.size() ? caps.PaperNames.at(i) : kCustom;
    }
    return kCustom;
}

QString TppPrinterSetup::PaperName() {
    // The derived name replaces the cached "Custom", so later calls skip the search unless nothing
    // matched. This write is why the getter is not const.
    if (m_paperName == kCustom) m_paperName = PaperNameBySize();
    return m_paperName;
}

void TppPrinterSetup::SetPaperName(const QString& aName) {
    // While the setup is inactive the name is only stored: no size is looked up and no hook runs.
    // "Custom" names no particular paper, so it leaves the geometry alone even when active.
    if (!Active() || aName == kCustom) {
        m_paperName = aName;
        return;
    }
    // Has to come before the size lookup, which swaps width and height according to m_orientation.
    // The test is case-sensitive.
    if (aName.contains(QLatin1String("Envelope"))) m_orientation = TPrinterOrientation::poLandscape;
    m_candidate->Assign(m_pageDef.get());
    if (const TppPrinterInfo* info = PrinterInfo()) {
        const TppPrinterCapabilities& caps = info->Capabilities();
        const int i = int(caps.PaperNames.indexOf(aName));
        // The index is checked against each size list, as their lengths may differ from that of
        // the names. A name that is not found leaves the candidate at the present geometry, yet it
        // is still offered and, if accepted, stored.
        if (i >= 0 && i < caps.PaperWidths.size() && i < caps.PaperHeights.size()) {
            const report::PrinterResolution* printer = conversionPrinter();
            float width = ppFromTenthsMM(caps.PaperWidths.at(i).toInt(), m_units, report::kHorizontal, printer);
            float height = ppFromTenthsMM(caps.PaperHeights.at(i).toInt(), m_units, report::kVertical, printer);
            if (m_orientation == TPrinterOrientation::poLandscape) std::swap(width, height);
            m_candidate->SetmmWidth(report::BoundedLength(toMM(width, report::kHorizontal)));
            m_candidate->SetmmHeight(report::BoundedLength(toMM(height, report::kVertical)));
        }
    }
    bool accept = true;
    if (OnValidatePageDef) OnValidatePageDef(this, m_candidate.get(), accept);
    if (!accept) return;
    m_pageDef->Assign(m_candidate.get());
    m_paperName = aName;
    if (OnPageDefChange) OnPageDefChange(this);
}

// Turning the page swaps only paper width and height, 210000 by 297000 becoming 297000 by 210000;
// the margins keep their sides. The equality test is essential, since a second swap for the same
// orientation would turn the page back.
void TppPrinterSetup::SetOrientation(TPrinterOrientation v) {
    if (v == m_orientation) return;
    m_candidate->Assign(m_pageDef.get());
    m_candidate->SetmmWidth(m_pageDef->mmHeight());
    m_candidate->SetmmHeight(m_pageDef->mmWidth());
    bool accept = true;
    if (Active() && OnValidatePageDef) OnValidatePageDef(this, m_candidate.get(), accept);
    if (!accept) return;
    m_orientation = v;
    const int width = m_pageDef->mmWidth();
    m_pageDef->SetmmWidth(m_pageDef->mmHeight());
    m_pageDef->SetmmHeight(width);
    if (Active() && OnPageDefChange) OnPageDefChange(this);
}

void TppPrinterSetup::printerChanged() {
    if (Active() && OnPrinterChange) OnPrinterChange(this);
}

void TppPrinterSetup::SetPrinterName(const QString& aName) {
    const QString& name = isCurrent(aName) ? kDefault : aName;
    const TppPrinterInfo* entry = ppGetPrinterList()->FindPrinter(name);
    // "Default" is always taken, also while the print system names no default printer: the
    // printer chosen before must not stand in for it (printing then says there is none).
    const bool isDefault = name.compare(kDefault, Qt::CaseInsensitive) == 0;
    if (!entry && !isDefault) return;
    // Past the return above, any name but the default has an entry, so the dereference is never
    // reached with null. An entry whose own name differs means the lookup fell back to another
    // printer, and "Default" is stored.
    m_printerName = isDefault || entry->Name() != name ? kDefault : name;
    if (!Active()) return;
    // The present size is looked up among the new printer's papers and, when found, applied again,
    // so the page takes that printer's exact dimensions. If the printer has an entry but no such
    // paper, the name becomes "Custom" and the size stays.
    SetPaperName(PaperNameBySize());
    printerChanged();
}

void TppPrinterSetup::SetBinName(const QString& aName) {
    // (The name taken as given, no copy of it: "Current" in any case is the default.)
    const QString& name = isCurrent(aName) ? kDefault : aName;
    if (name == m_binName) return;
    m_binName = name;
    printerChanged();
}

// As in the other simple setters, an unchanged value returns early, so OnPrinterChange is raised
// only for a real change.
void TppPrinterSetup::SetCollation(bool v) {
    if (v == m_collation) return;
    m_collation = v;
    printerChanged();
}

void TppPrinterSetup::SetCopies(int v) {
    if (v < 1 || v > kMaxCopies || v == m_copies) return;
    m_copies = v;
    printerChanged();
}

void TppPrinterSetup::SetDocumentName(const QString& v) {
    if (v == m_documentName) return;
    m_documentName = v;
    printerChanged();
}

void TppPrinterSetup::SetDuplex(TppDuplexType v) {
    if (v == m_duplex) return;
    m_duplex = v;
    printerChanged();
}

QString TppPrinterSetup::GetPrinterDescription() const {
    if (m_printerName.compare(kDefault, Qt::CaseInsensitive) == 0) return ppGetPrinterList()->GetDefaultPrinterName();
    return m_printerName;
}

QStringList TppPrinterSetup::GetPrinterNames() const {
    return ppGetPrinterList()->Names();
}

QStringList TppPrinterSetup::GetPaperNames() const {
    const TppPrinterInfo* info = PrinterInfo();
    return (info ? info : ppGetNoPrinterInfo())->Capabilities().PaperNames;
}

QStringList TppPrinterSetup::GetBinNames() const {
    const TppPrinterInfo* info = PrinterInfo();
    return (info ? info : ppGetNoPrinterInfo())->Capabilities().BinNames;
}

void TppPrinterSetup::Assign(TPersistent* Source) {
    auto* s = qobject_cast<TppPrinterSetup*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // The fields are copied directly because the setters could call hooks, and SetOrientation
    // would also swap the paper's sides. The printer name must be in place before PrinterInfo()
    // looks it up below.
    m_collation = s->m_collation;
    m_copies = s->m_copies;
    m_documentName = s->m_documentName;
    m_duplex = s->m_duplex;
    m_orientation = s->m_orientation;
    m_pageDef->Assign(s->m_pageDef.get());
    m_printerName = s->m_printerName;
    m_binName = s->m_binName;
    m_units = s->m_units;
    // The name is derived again from the size for this setup's printer; without a printer
    // entry nothing could derive it, and resetting it would lose the source's paper name.
    m_paperName = PrinterInfo() ? kCustom : s->m_paperName;
}

bool TppPrinterSetup::IsSamePage(const TppPrinterSetup& aOther) const {
    return GetPrinterDescription() == aOther.GetPrinterDescription() && m_orientation == aOther.m_orientation;
}

bool TppPrinterSetup::IsEqual(const TppPrinterSetup& aOther) const {
    // Resolved names are compared, so "Default" equals the default printer chosen by name. Units
    // and the cached paper name are left out: the same geometry shown in inches and in millimetres
    // counts as equal.
    return GetPrinterDescription() == aOther.GetPrinterDescription() && m_binName == aOther.m_binName &&
           m_collation == aOther.m_collation && m_copies == aOther.m_copies &&
           m_documentName == aOther.m_documentName && m_duplex == aOther.m_duplex &&
           m_orientation == aOther.m_orientation && m_pageDef->SameAs(*aOther.m_pageDef);
}

const stream::PropertyList& TppPrinterSetup::StreamProperties() const {
    using T = TppPrinterSetup;
    // The table is built once and shared by all instances. Copies below 1 pass the range check on
    // reading and are then dropped by SetCopies, so a stored 0 keeps the present count, while
    // 10000 is out of range.
    static const auto table =
        stream::PropertyTable<T>()
            .String("BinName", &T::BinName, &T::SetBinName)
            .Boolean("Collation", &T::Collation, &T::SetCollation, true)
            .Integer("Copies", &T::Copies, &T::SetCopies, 1)
            .Within(std::numeric_limits<int>::min(), kMaxCopies)
            .String("DocumentName", &T::DocumentName, &T::SetDocumentName)
            .Enum("Duplex", &T::Duplex, &T::SetDuplex, EnumTypeOf(TppDuplexType{}).values, TppDuplexType::dpNone)
            .Enum("Orientation", &T::Orientation, &T::SetOrientation, EnumTypeOf(TPrinterOrientation{}).values,
                  TPrinterOrientation::poPortrait)
            .String("PaperName", [](const T& s) { return const_cast<T&>(s).PaperName(); }, &T::SetPaperName)
            .String("PrinterName", &T::PrinterName, &T::SetPrinterName);
    return table;
}

void TppPrinterSetup::DefineProperties(stream::Filer& filer) {
    const struct {
        const char* name;
        int (TppPageDef::*get)() const;
        void (TppPageDef::*set)(int);
    } lengths[] = {{"mmMarginBottom", &TppPageDef::mmMarginBottom, &TppPageDef::SetmmMarginBottom},
                   {"mmMarginLeft", &TppPageDef::mmMarginLeft, &TppPageDef::SetmmMarginLeft},
                   {"mmMarginRight", &TppPageDef::mmMarginRight, &TppPageDef::SetmmMarginRight},
                   {"mmMarginTop", &TppPageDef::mmMarginTop, &TppPageDef::SetmmMarginTop},
                   {"mmPaperHeight", &TppPageDef::mmHeight, &TppPageDef::SetmmHeight},
                   {"mmPaperWidth", &TppPageDef::mmWidth, &TppPageDef::SetmmWidth}};
    // Reading uses the page definition's own setters, so it raises no hook and leaves the paper
    // name alone. As the lengths follow the published properties, they also replace the result of
    // any swap that a stored Orientation caused.
    for (const auto& l : lengths) {
        const auto get = l.get;
        const auto set = l.set;
        filer.DefineProperty(
            QString::fromLatin1(l.name), stream::kNumberKinds, [this, set](const stream::Value& v) { (m_pageDef.get()->*set)(readRoundedMM(v)); },
            [this, get] { return stream::Value::Integer((m_pageDef.get()->*get)()); }, true);
    }
}
