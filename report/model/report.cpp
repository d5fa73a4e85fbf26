/*
 * Drives page generation for a report and holds the settings its template keeps. The constructor
 * makes the page cache and then the engine; WireEngine connects the two, so the cache follows the
 * engine as it initializes, starts pages and saves state. RequestPages runs the engine with
 * Printing set and turns its failures into print errors, and PageReady passes the current page to
 * OnPageReceived. Template reading fills the settings directly and parks outdated properties in
 * legacy fields, of which Convert later uses the row spacing. Child reports get their own engine
 * but no page cache here.
 */
#include "report/model/report.h"

#include "report/model/icon.h"

#include "report/model/auto_search_field.h"
#include "report/model/band_classes.h"
#include "report/model/cache_manager.h"
#include "report/model/custom_engine.h"
#include "report/model/engine.h"
#include "report/model/errors.h"
#include "report/model/script_adapter.h"
#include "report/page/resource_manager.h"

#include "report/page/units.h"

#include "platform/stream/property_table.h"

// The cache manager is built before the engine, because WireEngine leaves the hooks unset while
// there is none.
TppReport::TppReport(TComponent* AOwner)
    : TppBandedReport(AOwner), m_cacheManager(std::make_unique<TppCacheManager>(this)) {
    ReplaceEngine(std::make_unique<TppEngine>(this));
}

void TppReport::RequestPages(QObject* aPageRequest) {
    TppCustomEngine* engine = Engine();
    if (!engine || engine->Busy()) return;
    SetPrinting(true);
    // Turns Printing off on every exit. It is declared outside the try, so Printing is still on
    // while the handlers below reset the engine.
    struct NotPrinting {
        TppReport* r;
        ~NotPrinting() { r->SetPrinting(false); }
    } notPrinting{this};
    SortBands();  // the page style sorts first while pages are generated
    try {
        engine->RequestPages(aPageRequest);
    } catch (const EPrintError&) {
        // An exception can leave the engine marked busy, and a busy engine makes the next
        // RequestPages return at once. EPrintError is caught first so that its text passes on
        // without the general message in front.
        engine->SetBusy(false);
        engine->Invalidate();
        throw;
    } catch (const std::exception& e) {
        engine->SetBusy(false);
        engine->Invalidate();
        // base::Exception carries its text as a QString; other exceptions offer only what(), read
        // in the local 8-bit encoding.
        const auto* b = dynamic_cast<const base::Exception*>(&e);
        throw EPrintError(report::MessageText(1023) + QStringLiteral("\r\n\r\n") +
                          (b ? b->Message() : QString::fromLocal8Bit(e.what())));
    }
    // Cancelling can end the request without an exception, so the engine is invalidated here too.
    if (engine->Cancelled()) engine->Invalidate();
}

void TppReport::PageReady() {
    if (OnPageReceived && Engine() && Engine()->Page()) OnPageReceived(*Engine()->Page());
}

void TppReport::WireEngine() {
    TppBandedReport::WireEngine();
    TppCustomEngine* engine = Engine();
    if (!engine || !m_cacheManager) return;
    engine->OnInitialize = [this] { m_cacheManager->Reset(); };
    // A page starts from the state saved under the page before it: page 5 restores state 4 and
    // later saves its own as 5. Page 1 asks for state 0.
    engine->OnPageStart = [this] { m_cacheManager->RestoreFromCache(AbsolutePageNo() - 1); };
    engine->OnSaveCache = [this] { m_cacheManager->SaveToCache(AbsolutePageNo()); };
}

// Made on first use even through a const report, hence the mutable member. The report keeps
// ownership, and SetIcon copies the picture into this icon instead of keeping the caller's
// pointer.
TIcon* TppReport::Icon() const {
    if (!m_icon) m_icon = std::make_unique<TIcon>();
    return m_icon.get();
}

void TppReport::SetIcon(TIcon* aIcon) { Icon()->SetPicture(aIcon ? aIcon->Picture() : paint::Picture()); }

TppReport::~TppReport() {
    // The cache manager was given this report, so it goes first, while the other members and the
    // base class are still whole.
    m_cacheManager.reset();
}

void TppReport::SetCachePages(bool aValue) {
    if (Printing() || aValue == m_cachePages) return;
    m_cachePages = aValue;
    SetModified(true);
    LayoutChanged();
}

void TppReport::Transfer(TPersistent* aSource) {
    // The base part is taken from whatever source is given; the settings below need a TppReport.
    TppBandedReport::Transfer(aSource);
    auto* source = qobject_cast<TppReport*>(aSource);
    if (!source || source == this) return;
    m_allowPrintToArchive = source->m_allowPrintToArchive;
    m_archiveFileName = source->m_archiveFileName;
    m_deviceType = source->m_deviceType;
    m_modalCancelDialog = source->m_modalCancelDialog;
    m_modalPreview = source->m_modalPreview;
    m_savePrinterSetup = source->m_savePrinterSetup;
    m_showAutoSearchDialog = source->m_showAutoSearchDialog;
    m_showCancelDialog = source->m_showCancelDialog;
    m_showPrintDialog = source->m_showPrintDialog;
    m_allowPrintToFile = source->m_allowPrintToFile;
    m_textFileName = source->m_textFileName;
    m_textFileType = source->m_textFileType;
    m_legacyDataSource = source->m_legacyDataSource;
    m_legacyOnPrintingComplete = source->m_legacyOnPrintingComplete;
    m_legacyLandscape = source->m_legacyLandscape;
    m_legacyRowSpacing = source->m_legacyRowSpacing;
    // The loaded report's icon, none when it has none: a script's icon of the report before
    // is no part of it.
    SetIcon(source->m_icon.get());
    // Sets the field directly, since SetCachePages would ignore the value during printing and
    // would mark the report modified.
    if (source->m_cachePages != m_cachePages) {
        m_cachePages = source->m_cachePages;
        LayoutChanged();
    }
}

void TppReport::RegenerateFrom(int aPageNo) {
    auto* engine = qobject_cast<TppEngine*>(Engine());
    if (!engine || engine->Busy() || !engine->Initialized()) return;
    // Pages count from 1, so 0 or a negative number means the whole report. The cache is cut
    // before the engine is told, so that its page-start hook cannot restore an outdated state.
    aPageNo = std::max(aPageNo, 1);
    if (m_cacheManager) m_cacheManager->Truncate(aPageNo);
    engine->RegenerateFrom(aPageNo);
}

void TppReport::ResetEngines() {
    if (Engine()) Engine()->Invalidate();
}

void TppReport::Convert(int aVersion) {
    TppBandedReport::Convert(aVersion);
    // Templates before version 3000 kept the gap between rows as a report property. It becomes the
    // detail band's bottom offset, converted from the report's units to thousandths of a
    // millimetre; with no detail band it is not applied.
    if (aVersion < 3000 && m_legacyRowSpacing != 0)
        if (TppBand* detail = GetDetailBand())
            detail->SetmmBottomOffset(ppToMMThousandths(Units(), report::kVertical, nullptr, float(m_legacyRowSpacing)));
}

const stream::PropertyList& TppReport::StreamProperties() const {
    using T = TppReport;
    // Built once and shared by all reports. Each default given here equals the member's initial
    // value in the class, so change both together. CachePages is written straight to the field, as
    // its setter would mark the report modified and change the layout during loading.
    static const auto table = stream::PropertyTable<T>(TppBandedReport::StreamProperties())
        .Boolean("AllowPrintToArchive", &T::AllowPrintToArchive, &T::SetAllowPrintToArchive, false)
        .Boolean("AllowPrintToFile", &T::AllowPrintToFile, &T::SetAllowPrintToFile, false)
        .String("ArchiveFileName", &T::ArchiveFileName, &T::SetArchiveFileName)
        .Boolean("CachePages", &T::CachePages, [](T& r, bool v) { r.m_cachePages = v; }, false)
        .String("DeviceType", &T::DeviceType, &T::SetDeviceType, "Screen")
        .Boolean("ModalCancelDialog", &T::ModalCancelDialog, &T::SetModalCancelDialog, true)
        .Boolean("ModalPreview", &T::ModalPreview, &T::SetModalPreview, true)
        .Boolean("SavePrinterSetup", &T::SavePrinterSetup, &T::SetSavePrinterSetup, false)
        .Boolean("ShowAutoSearchDialog", &T::ShowAutoSearchDialog, &T::SetShowAutoSearchDialog, false)
        .Boolean("ShowCancelDialog", &T::ShowCancelDialog, &T::SetShowCancelDialog, true)
        .Boolean("ShowPrintDialog", &T::ShowPrintDialog, &T::SetShowPrintDialog, true)
        .String("TextFileName", &T::TextFileName, &T::SetTextFileName)
        .Enum("TextFileType", &T::TextFileType, &T::SetTextFileType, EnumTypeOf(TppFileType{}).values,
              TppFileType::ftComma);
    return table;
}

void TppReport::DefineProperties(stream::Filer& filer) {
    TppBandedReport::DefineProperties(filer);
    // The names below are defined for reading only, so saving a template again drops them.
    if (filer.IsWriting()) return;
    // No reader is given for these four: their values are accepted, whatever the kind, and
    // discarded.
    for (const char* name : {"AllowPrintCancel", "PreviewPages", "SuppressFormFeed", "Viewer"})
        filer.DefineProperty(QString::fromLatin1(name), stream::kAnyValueKind, {}, {}, false);
    // Only the name is kept; the reference is not resolved to an object here.
    filer.DefineProperty(
        QStringLiteral("DataSource"), stream::kReferenceKinds,
        [this](const stream::Value& v) { m_legacyDataSource = stream::ReferenceName(v); }, {}, false);
    filer.DefineProperty(QStringLiteral("OnPrintingComplete"), stream::ValueKind::Ident | stream::ValueKind::Nil,
                         [this](const stream::Value& v) { m_legacyOnPrintingComplete = v.AsText(); }, {}, false);
    filer.DefineProperty(QStringLiteral("Orientation"), stream::ValueKind::Ident,
                         [this](const stream::Value& v) {
                             // Index 1 in the list is poLandscape; any other result means
                             // portrait.
                             m_legacyLandscape = stream::ReadNamed(v, {QStringLiteral("poPortrait"), QStringLiteral("poLandscape")}) == 1;
                         },
                         {}, false);
    // Goes straight into the page limit instead of a legacy field, so it takes effect without
    // Convert.
    filer.DefineProperty(QStringLiteral("NoDataPages"), stream::ValueKind::Integer,
                         [this](const stream::Value& v) { SetPageLimit(stream::ReadInt(v)); }, {}, false);
    filer.DefineProperty(QStringLiteral("RowSpacing"), stream::kNumberKinds,
                         [this](const stream::Value& v) { m_legacyRowSpacing = double(v.AsExtended()); }, {}, false);
}

// The band mask has one bit per TppBandType value, at the position of its ordinal, and only the
// detail bit is set.
TppChildReport::TppChildReport(TComponent* AOwner) : TppBandedReport(AOwner) {
    // A child report has no page header or footer of its own.
    SetDefaultBands(quint16(1u << int(TppBandType::btDetail)));
    ReplaceEngine(std::make_unique<TppEngine>(this));
}

void TppChildReport::SetChildDefaultBands(quint16 aBands) { SetDefaultBands(aBands); }

void TppChildReport::SetModified(bool aValue) {
    TppBandedReport::SetModified(aValue);
    // Only a change to true travels up; clearing the flag leaves the parent as it is. A child
    // saved as its own template keeps its changes to itself.
    if (aValue && ParentReport() && !SaveAsTemplate()) ParentReport()->SetModified(true);
}

const stream::PropertyList& TppChildReport::StreamProperties() const {
    static const auto table = stream::PropertyTable<TppChildReport>(TppBandedReport::StreamProperties());
    return table;
}

// Auto-search criteria ---------------------------------------------------------------------------

// The owned objects are walked in place (a criterion is a component, so those Components()
// lists are the same), with no list made at each count: a script reads the count in a loop.
int TppReport::AutoSearchFieldCount() const {
    int n = 0;
    for (QObject* c : children())
        if (qobject_cast<TppAutoSearchField*>(c)) ++n;
    return n;
}

// The index counts criteria, not owned objects: n++ runs only when the cast succeeds. With a
// field, a band and a field owned, index 1 skips the first field, passes over the band and returns
// the second field. A negative index or one past the end gives null.
TppAutoSearchField* TppReport::AutoSearchFields(int aIndex) const {
    int n = 0;
    for (QObject* c : children())
        if (auto* f = qobject_cast<TppAutoSearchField*>(c); f && n++ == aIndex) return f;
    return nullptr;
}

TppAutoSearchField* TppReport::CreateAutoSearchCriteria(const QString& aDataPipelineName, const QString& aFieldName,
                                                        TppSearchOperatorType aOperator, const QString& aExpression,
                                                        bool aMandatory) {
    // Constructing it with the report as owner is what makes AutoSearchFields find it. All its
    // values are set before the event goes out, so subscribers see a complete criterion.
    auto* field = new TppAutoSearchField(this);
    field->SetDataPipelineName(aDataPipelineName);
    field->SetFieldName(aFieldName);
    field->SetSearchOperator(aOperator);
    field->SetSearchExpression(aExpression);
    field->SetMandatory(aMandatory);
    TraParamList params;
    const int index = params.AddParam(QStringLiteral("aAutoSearchField"), TraDataType::daClass,
                                      &TppAutoSearchField::staticMetaObject, QString(), false, false);
    // The parameter list is given the address of this local, so it has to live until the event has
    // been sent.
    QVariant value = QVariant::fromValue<QObject*>(field);
    params.SetParamValuePtr(index, &value);
    ppSendEventNotify(this, this, report::ciReportAutoSearchFieldCreated, &params);
    return field;
}
