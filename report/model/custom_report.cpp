/*
 * Keeps a report's bands, groups, modules, columns and settings, and throws away generated pages
 * when they change. Changes to the lists mark name and type look-ups as stale and ask Reset to
 * drop the engine's pages, which it declines while the report is reading, producing or being
 * destroyed. In the other direction, two hooks wired into the engine call back when a page ends or
 * is ready. While a template is read, several setters just store values; Loaded then adds default
 * bands, converts older versions and hands out the units.
 */
#include "report/model/custom_report.h"

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/custom_engine.h"
#include "report/model/data_pipeline.h"
#include "report/model/group.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/report_utils.h"
#include "report/model/subreport.h"
#include "report/model/text_layout.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/format/format_settings.h"
#include "platform/stream/property_table.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/window_message.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The bit's place is the type's ordinal, so ordinal 3 gives 8. Ordinals have to stay below 16, or
// the bit is lost in the cast to quint16.
quint16 bandBit(TppBandType t) { return quint16(1u << int(t)); }

/// Creates a report object of aClass owned as the report's objects are, with a unique Name
/// and user name.
TppBand* createBand(TppCustomReport* aReport, TClass aClass) {
    // A report without an owner owns the band itself. newInstance answers null when the class has
    // no invokable constructor taking a TComponent*, and the cast then leads to the null result,
    // so callers test the pointer before using it.
    TComponent* owner = aReport->Owner() ? aReport->Owner() : aReport;
    QObject* made = aClass->newInstance(Q_ARG(TComponent*, owner));
    auto* band = qobject_cast<TppBand*>(made);
    if (!band) {
        delete made;
        return nullptr;
    }
    QString name;
    aReport->GetDefaultName(band, name);
    // The qualified call goes straight to TComponent's SetName and passes by any override in the
    // band classes.
    band->TComponent::SetName(name);
    return band;
}

}  // namespace

// The printer setup is made before the body runs because the default page is written into its
// PageDef. The plain TppCustomEngine installed at the end generates nothing; it answers page
// numbers and flags until ReplaceEngine brings another.
TppCustomReport::TppCustomReport(TComponent* AOwner)
    : TppRelative(AOwner), m_printerSetup(std::make_unique<TppPrinterSetup>(this)) {
    m_defaultBands = bandBit(TppBandType::btHeader) | bandBit(TppBandType::btDetail) | bandBit(TppBandType::btFooter);
    // Called on TppCommunicator directly because this class's own SetUserName ignores its
    // argument.
    TppCommunicator::SetUserName(QStringLiteral("Report"));
    SetDefaultPageDef(*m_printerSetup->PageDef());
    ReplaceEngine(std::make_unique<TppCustomEngine>(this));
}

void TppCustomReport::SetDefaultPageDef(TppPageDef& aPage) {
    // A Letter page with quarter-inch margins until the printer setup says otherwise.
    aPage.SetmmWidth(215900);
    aPage.SetmmHeight(279400);
    aPage.SetmmMarginLeft(6350);
    aPage.SetmmMarginRight(6350);
    aPage.SetmmMarginTop(6350);
    aPage.SetmmMarginBottom(6350);
}

// m_destroying goes up first: from then on Reset does nothing, SetDataPipeline leaves the objects'
// pipelines alone and RemoveGroup skips its captions and messages. The engine is released last,
// after a busy one was told to cancel, so calls that reach it while bands are being freed still
// find one.
TppCustomReport::~TppCustomReport() {
    m_destroying = true;
    SetComponentState(csDestroying, true);
    // The loop runs over a copy, since a module being deleted may lead to DetachModule, which
    // erases from m_modules and would break the iteration.
    for (const auto& m : std::vector<QPointer<TppReportModule>>(m_modules))
        if (m && m->FreedWithReport()) delete m.data();  // nothing else owns it
    SetDataPipeline(nullptr);
    SendDesignerMessage(report::PPM_REPORT_DESTROYING, this);
    FreePopupMenus();
    if (m_engine && m_engine->Busy()) m_engine->SetCancelled(true);
    FreeBandsAndGroups();
    SetParentReport(nullptr);
    m_template.reset();
    m_engine.reset();
}

// The assignment frees the engine held before together with its hooks. The new one has to be wired
// again, or DoEndPage, and with it the page limit, would no longer be reached.
void TppCustomReport::ReplaceEngine(std::unique_ptr<TppCustomEngine> aEngine) {
    m_engine = std::move(aEngine);
    WireEngine();
}

void TppCustomReport::WireEngine() {
    if (!m_engine) return;
    // The hooks hold a bare this pointer, which is enough because the report owns the engine
    // through m_engine.
    m_engine->OnEndPage = [this] { DoEndPage(); };
    m_engine->OnPageReady = [this] { PageReady(); };
}

// Each loop deletes the last entry and relies on its destruction to take it out of the list; an
// entry that stayed would be deleted a second time. Groups come first so that their own bands are
// gone before the second loop starts.
void TppCustomReport::FreeBandsAndGroups() {
    while (!m_groups.empty()) delete m_groups.back();  // each group frees its bands and leaves the list
    while (!m_bands.empty()) delete m_bands.back();
}

// Designer ------------------------------------------------------------------------------------

bool TppCustomReport::designerTakesMessages() const {
    if (!m_reportDesigner) return false;  // (no designer: the main report is not asked)
    // A child report has a Printing state of its own, so the main report is asked as well.
    // Messages are dropped, not kept for later, while either of them prints.
    const TppCustomReport* main = GetMainReport();
    return !Printing() && !(main && main->Printing());
}

void TppCustomReport::SendDesignerMessage(int aMsg, QObject* aObject) {
    if (!designerTakesMessages()) return;
    ui::SendMessage(m_reportDesigner, aMsg, report::kDesignerMarker, qintptr(aObject));
}

void TppCustomReport::SendDesignerValue(int aMsg, qintptr aValue) {
    if (!designerTakesMessages()) return;
    ui::SendMessage(m_reportDesigner, aMsg, report::kDesignerMarker, aValue);
}

// The test is made when the message is posted, not when it is delivered.
void TppCustomReport::PostDesignerMessage(int aMsg, QObject* aObject) {
    if (!designerTakesMessages()) return;
    ui::PostObjectMessage(m_reportDesigner, aMsg, report::kDesignerMarker, aObject);
}

void TppCustomReport::SetReportDesigner(QObject* aDesigner) {
    if (aDesigner == m_reportDesigner) return;
    // This message goes to the old designer and the one after the pointer changes goes to the new.
    // When there is no designer on one side, designerTakesMessages drops that side's message.
    SendDesignerMessage(report::PPM_DESIGNER_DETACHED, this);
    m_reportDesigner = aDesigner;
    SetParentForm(aDesigner);
    SendDesignerMessage(report::PPM_DESIGNER_ATTACHED, this);
}

void TppCustomReport::BeginDesignerUpdate() {
    AddState(ppsUpdating);
    SendDesignerMessage(report::PPM_BEGIN_UPDATE, this);
}

void TppCustomReport::EndDesignerUpdate() {
    RemoveState(ppsUpdating);
    SendDesignerMessage(report::PPM_END_UPDATE, this);
}

void TppCustomReport::CreateDesignControls() {
    // The creating bit is up just for the span of this AddState, which carries it to bands,
    // groups, engine and modules. The design bit stays until FreeDesignControls.
    AddState(ppsDesignControl | ppsCreatingDesignControls);
    RemoveState(ppsCreatingDesignControls);
}

void TppCustomReport::FreeDesignControls() {
    RemoveState(ppsDesignControl | ppsShowData);
    FreePopupMenus();
}

// One menu is kept per class name, built by aBuilder on the first request and shared by the
// objects of that class. The report then owns it and deletes it in FreePopupMenus. An entry whose
// menu was deleted elsewhere is passed over and a new entry is appended.
QObject* TppCustomReport::GetPopupMenu(const QObject* aObject, const std::function<QObject*()>& aBuilder) {
    if (!aObject) return nullptr;
    const QString className = QString::fromLatin1(aObject->metaObject()->className());
    for (auto& [name, menu] : m_popupMenus)
        if (name == className && menu) return menu;
    if (!aBuilder) return nullptr;
    QObject* menu = aBuilder();
    if (!menu) return nullptr;
    m_popupMenus.emplace_back(className, menu);
    return menu;
}

void TppCustomReport::FreePopupMenus() {
    // The list is emptied before the menus are deleted, so code run by their destruction finds no
    // half-freed entries.
    auto menus = std::move(m_popupMenus);
    m_popupMenus.clear();
    for (auto& entry : menus) delete entry.second.data();
}

int TppCustomReport::PopupMenuCount() const {
    // Entries of menus deleted elsewhere stay in the list as null pointers, so the list may be
    // longer than this count.
    int n = 0;
    for (const auto& entry : m_popupMenus)
        if (entry.second) ++n;
    return n;
}

void TppCustomReport::SetLanguage(TppLanguageType aLanguage) {
    // Refused while printing, so that the pages of one run do not mix the texts of two languages.
    if (Printing()) return;
    // The language modules (tsPrint, tsIDE, ...) are read for the language; a language
    // without module files is refused and the texts stay as they are.
    if (!ppGetResourceManager().SetLanguage(aLanguage)) return;
    m_language = aLanguage;
    m_languageIndex = 0;
    for (TppBand* b : m_bands) b->LanguageChanged();
    // The cached menus take their numbered captions again (items keep the number in "Tag").
    for (auto& entry : m_popupMenus) {
        if (!entry.second) continue;
        // findChildren searches the whole tree, so nested items are included. An object without a
        // Tag property reads as 0 and keeps its text.
        for (QObject* item : entry.second->findChildren<QObject*>()) {
            const int tag = item->property("Tag").toInt();
            if (tag > 0 && item->metaObject()->indexOfProperty("text") >= 0)
                item->setProperty("text", ppGetMessageText(tag));
        }
    }
    SendDesignerMessage(report::PPM_LANGUAGE_CHANGED, nullptr);
    SendNotify(this, ppopLanguageChange);
}

void TppCustomReport::SetParentReport(TppCustomReport* aReport) {
    // The subscription to the parent lets Notify clear the pointer when the parent is removed. A
    // new parent passes on its designer; with a null parent the designer set earlier stays.
    if (aReport == m_parentReport) return;
    if (m_parentReport) RemoveNotify(m_parentReport);
    m_parentReport = aReport;
    if (m_parentReport) {
        AddNotify(m_parentReport);
        SetReportDesigner(m_parentReport->ReportDesigner());
    }
}

// Generation hooks ----------------------------------------------------------------------------

void TppCustomReport::LayoutChanged() {
    // (A band with no object sized by it is not called: a script writing Columns in a loop
    // asks each band one question.)
    const quint64 flags = TppPrintable::ParentSizingGeneration();
    for (TppBand* b : m_bands)
        if (b->MaySizeObjects(flags)) b->RefreshLayout();
    PostDesignerMessage(report::PPM_REPORT_LAYOUT_CHANGED, nullptr);
    Reset();
}

// The assigned handler runs before the event is notified, and without a handler the notification
// still goes out.
void TppCustomReport::fireEvent(const std::function<void(QObject*)>& aHandler, int aEventID) {
    if (aHandler) aHandler(this);
    ppSendEventNotify(this, this, aEventID, nullptr);
}

void TppCustomReport::DoEndPage() {
    fireEvent(OnEndPage, report::ciReportEndPage);
    // The limit is tested after the handlers have run, so a limit changed by a handler counts for
    // this very page. Zero or less means no limit; with a limit of 3 the engine is told at the end
    // of absolute page 3.
    if (m_pageLimit > 0 && AbsolutePageNo() >= m_pageLimit) PageLimitReached();
}

void TppCustomReport::DoEndColumn() { fireEvent(OnEndColumn, report::ciReportEndColumn); }
void TppCustomReport::DoEndFirstPass() { fireEvent(OnEndFirstPass, report::ciReportEndFirstPass); }
void TppCustomReport::DoEndSecondPass() { fireEvent(OnEndSecondPass, report::ciReportEndSecondPass); }
void TppCustomReport::DoStartColumn() { fireEvent(OnStartColumn, report::ciReportStartColumn); }
void TppCustomReport::DoStartFirstPass() { fireEvent(OnStartFirstPass, report::ciReportStartFirstPass); }
void TppCustomReport::DoStartPage() { fireEvent(OnStartPage, report::ciReportStartPage); }
void TppCustomReport::DoStartSecondPass() { fireEvent(OnStartSecondPass, report::ciReportStartSecondPass); }

void TppCustomReport::EndGeneration() {
    for (TppBand* b : m_bands) b->EndReport();
}

void TppCustomReport::StartGeneration() {
    for (TppBand* b : m_bands) b->StartReport();
}

void TppCustomReport::InitPass() {
    for (TppBand* b : m_bands) b->InitPass();
    for (TppGroup* g : m_groups) g->InitPass();
}

void TppCustomReport::Reset() {
    // Pages must not be dropped while they are being produced, and during reading or destruction
    // the bands and settings are incomplete, so a change made then leaves the engine alone.
    if (Reading() || m_producing || m_destroying || !m_engine) return;
    // (Nothing to reset, the engine's state as its Invalidate left it and its page holding
    // nothing: a script moving an object at every pass of a loop resets the pages once.)
    if (m_engine->Invalidated() && (!m_engine->Page() || m_engine->Page()->Cleared())) return;
    m_engine->Invalidate();
}

// Without an engine the numbers are 0 and the flags false, but the current column is 1, because
// columns count from 1.
int TppCustomReport::AbsolutePageNo() const { return m_engine ? m_engine->AbsolutePageNo() : 0; }
int TppCustomReport::CurrentColumn() const { return m_engine ? m_engine->CurrentColumn() : 1; }
int TppCustomReport::AbsolutePageCount() const { return m_engine ? m_engine->AbsolutePageCount() : 0; }
int TppCustomReport::PageNo() const { return m_engine ? m_engine->GetPageNo() : 0; }
int TppCustomReport::PageCount() const { return m_engine ? m_engine->GetPageCount() : 0; }
bool TppCustomReport::FirstPass() const { return m_engine && m_engine->FirstPass(); }
bool TppCustomReport::SecondPass() const { return m_engine && m_engine->SecondPass(); }
bool TppCustomReport::DonePrinting() const { return m_engine && m_engine->DonePrinting(); }
void TppCustomReport::Stop() {
    if (m_engine) m_engine->Stop();
}
void TppCustomReport::PageLimitReached() {
    if (m_engine) m_engine->PageLimitReached();
}

// Bands and groups ----------------------------------------------------------------------------

TppBand* TppCustomReport::Bands(int aIndex) const {
    return aIndex >= 0 && aIndex < BandCount() ? m_bands.at(size_t(aIndex)) : nullptr;
}

int TppCustomReport::IndexOfBand(const TppBand* aBand) const {
    auto it = std::find(m_bands.begin(), m_bands.end(), aBand);
    return it == m_bands.end() ? -1 : int(it - m_bands.begin());
}

TppGroup* TppCustomReport::Groups(int aIndex) const {
    return aIndex >= 0 && aIndex < GroupCount() ? m_groups.at(size_t(aIndex)) : nullptr;
}

int TppCustomReport::IndexOfGroup(const TppGroup* aGroup) const {
    auto it = std::find(m_groups.begin(), m_groups.end(), aGroup);
    return it == m_groups.end() ? -1 : int(it - m_groups.begin());
}

TppBand* TppCustomReport::GetBand(TppBandType aBandType, int aGroupIndex) const {
    // Group bands are found through their group, and aGroupIndex matters for these two types
    // alone. The other types are answered from m_bandOfType, a table holding the first band of
    // each class.
    if (aBandType == TppBandType::btGroupHeader || aBandType == TppBandType::btGroupFooter) {
        TppGroup* g = Groups(aGroupIndex);
        if (!g) return nullptr;
        return aBandType == TppBandType::btGroupHeader ? static_cast<TppBand*>(g->HeaderBand())
                                                       : static_cast<TppBand*>(g->FooterBand());
    }
    const auto type = size_t(aBandType);
    if (type >= m_bandOfType.size()) return nullptr;
    // A differing generation means the band list has changed since the table was filled, so its
    // pointers may name removed bands. The whole table is then rebuilt in one go, and further
    // look-ups cost one array access until the next change.
    if (m_bandsOfTypeAt != m_bandsGeneration) {
        for (size_t t = 0; t < m_bandOfType.size(); ++t) {
            const TClass cls = report::BandClassOfType(TppBandType(t));
            m_bandOfType[t] = nullptr;
            // The class has to match exactly: a band of a derived class does not stand in for its
            // base type.
            for (TppBand* b : m_bands)
                if (b->metaObject() == cls) {
                    m_bandOfType[t] = b;
                    break;
                }
        }
        m_bandsOfTypeAt = m_bandsGeneration;
    }
    return m_bandOfType[type];
}

void TppCustomReport::bandsChanged() {
    // The counter is shared by all reports, and the first number given out is 1. Relaxed ordering
    // is enough, because the number has to be unique and does not order access to other memory.
    static std::atomic<quint64> counter{0};
    m_bandsGeneration = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    ppNamesChanged();
}

void TppCustomReport::SortBands() {
    // Bands with equal order keys keep their present order through the stable sort. A list already
    // in order leaves the generation, and with it the table of GetBand, untouched.
    const auto before = [](const TppBand* a, const TppBand* b) { return a->GetOrderKey() < b->GetOrderKey(); };
    if (std::is_sorted(m_bands.begin(), m_bands.end(), before)) return;  // (a stable sort would move none)
    std::stable_sort(m_bands.begin(), m_bands.end(), before);
    bandsChanged();
}

void TppCustomReport::AddBand(TppBand* aBand) {
    // A null band or one already listed is ignored, so a repeated call neither lists a band twice
    // nor resets the pages.
    if (!aBand || IndexOfBand(aBand) >= 0) return;
    m_bands.push_back(aBand);
    bandsChanged();  // what a look-up by user name finds may change
    if (Owner() && aBand->Owner() != Owner()) aBand->ChangeOwner(Owner());
    // A band read from a template (the title band among them) may bring sub-reports whose
    // child reports it read before it joined this report: they are this report's children.
    for (int i = 0; i < aBand->ObjectCount(); ++i)
        if (auto* sub = qobject_cast<TppSubReport*>(aBand->Objects(i)); sub && sub->Report() && sub->Report()->ParentReport() != this) {
            // Children that already name this report as parent are skipped, so SubReportLoaded
            // runs just for those that newly join.
            sub->Report()->SetParentReport(this);
            SubReportLoaded(sub->Report());
        }
    SortBands();
    if ((State() & ppsDesignControl) && !Reading()) PostDesignerMessage(report::PPM_BAND_ADDED, aBand);
    Reset();
}

void TppCustomReport::RemoveBand(TppBand* aBand) {
    // The band is taken off the list but not deleted here; its lifetime stays with the caller. A
    // band that is not listed changes nothing.
    const int index = IndexOfBand(aBand);
    if (index < 0) return;
    m_bands.erase(m_bands.begin() + index);
    bandsChanged();  // what a look-up by user name finds may change
    SortBands();
    // Sent rather than posted as in AddBand, since the band may be freed as soon as this method
    // returns.
    if ((State() & ppsDesignControl) && !Reading() && !m_destroying) SendDesignerMessage(report::PPM_BAND_REMOVED, aBand);
    Reset();
}

void TppCustomReport::AddGroup(TppGroup* aGroup) {
    if (!aGroup || IndexOfGroup(aGroup) >= 0) return;
    m_groups.push_back(aGroup);
    ppNamesChanged();  // what a look-up by user name finds may change
    if (Owner() && aGroup->Owner() != Owner()) aGroup->ChangeOwner(Owner());
    Reset();
}

void TppCustomReport::RemoveGroup(TppGroup* aGroup) {
    const int index = IndexOfGroup(aGroup);
    if (index < 0) return;
    m_groups.erase(m_groups.begin() + index);
    ppNamesChanged();  // what a look-up by user name finds may change
    // During destruction it is enough that the entry is gone, which lets FreeBandsAndGroups move
    // on to the next group. Captions and band order of groups about to be deleted are not worth
    // updating.
    if (m_destroying) return;
    // Groups behind the removed one move up by one index. Captions are refreshed and the bands
    // sorted before the designer is told, so that it finds the final order.
    for (TppGroup* g : m_groups) g->RefreshBandCaptions();
    SortBands();
    for (TppGroup* g : m_groups) {
        SendDesignerMessage(report::PPM_COMPONENT_ORDER_CHANGED, g->HeaderBand());
        SendDesignerMessage(report::PPM_COMPONENT_ORDER_CHANGED, g->FooterBand());
    }
    Reset();
}

void TppCustomReport::MoveGroup(TppGroup* aGroup, int aNewIndex) {
    const int index = IndexOfGroup(aGroup);
    if (index < 0 || index == aNewIndex) return;
    // aNewIndex is the group's place in the finished list. With groups A, B, C, moving A to 7
    // clamps to 2; taking A out leaves B, C, and inserting at 2 gives B, C, A. The upper bound is
    // taken before the erase, so it equals the shortened list's size and the insert stays within
    // range.
    aNewIndex = std::clamp(aNewIndex, 0, GroupCount() - 1);
    m_groups.erase(m_groups.begin() + index);
    ppNamesChanged();  // what a look-up by user name finds may change
    m_groups.insert(m_groups.begin() + aNewIndex, aGroup);
    ppNamesChanged();  // what a look-up by user name finds may change
    for (TppGroup* g : m_groups) g->RefreshBandCaptions();
    SortBands();
    for (TppGroup* g : m_groups) {
        SendDesignerMessage(report::PPM_COMPONENT_ORDER_CHANGED, g->HeaderBand());
        SendDesignerMessage(report::PPM_COMPONENT_ORDER_CHANGED, g->FooterBand());
    }
    Reset();
}

TppComponent* TppCustomReport::FindComponentByName(const QString& aName) const {
    // Answers the first match in band order. Just the objects on the bands are searched, not the
    // bands or groups themselves.
    for (TppBand* b : m_bands) {
        const int i = b->FindComponentByName(aName);
        if (i >= 0) return b->Objects(i);
    }
    return nullptr;
}

TppGroup* TppCustomReport::KeepTogetherGroup() const {
    // The last group that keeps together wins, provided no group after it starts a new page.
    // Groups set to keep, new page, keep give the third; keep, keep, new page give null, as the
    // new page cancels what was chosen before. A group with neither setting leaves the choice as
    // it is.
    TppGroup* chosen = nullptr;
    for (TppGroup* g : m_groups) {
        if (g->KeepTogether() && !g->NewPage()) chosen = g;
        else if (g->NewPage()) chosen = nullptr;
    }
    return chosen;
}

TppGroup* TppCustomReport::ResetPageNoGroup() const {
    // Both settings have to be on in the same group, and the first such group in list order is
    // taken.
    for (TppGroup* g : m_groups)
        if (g->NewPage() && g->ResetPageNo()) return g;
    return nullptr;
}

void TppCustomReport::CreateDefaultBands() {
    // A report that already has a band keeps exactly what it has, so a band left out of a template
    // on purpose is not added again on loading.
    if (!m_bands.empty()) return;
    // The two column bits follow the column count on each call that gets here, whatever
    // m_defaultBands held for them; the other bits stay as they were.
    if (m_columns < 2)
        m_defaultBands &= quint16(~(bandBit(TppBandType::btColumnHeader) | bandBit(TppBandType::btColumnFooter)));
    else
        m_defaultBands |= bandBit(TppBandType::btColumnHeader) | bandBit(TppBandType::btColumnFooter);
    for (int t = 0; t <= 9; ++t) {
        const auto type = TppBandType(t);
        // Group headers and footers come with their TppGroup, and GetBand would need a group index
        // to find them.
        if (type == TppBandType::btGroupHeader || type == TppBandType::btGroupFooter) continue;
        if (!(m_defaultBands & bandBit(type)) || GetBand(type)) continue;
        if (TppBand* band = createBand(this, report::BandClassOfType(type))) band->SetReport(this);
    }
}

// Columns -------------------------------------------------------------------------------------

int TppCustomReport::PrintableWidth() const {
    // The constructor's default page gives 215900 - 6350 - 6350 = 203200 mm-thousandths, which is
    // 8 inches.
    const TppPageDef* page = PageDef();
    return page->mmWidth() - page->mmMarginLeft() - page->mmMarginRight();
}

int TppCustomReport::PrintableHeight() const {
    const TppPageDef* page = PageDef();
    return page->mmHeight() - page->mmMarginTop() - page->mmMarginBottom();
}

bool TppCustomReport::CheckComponentWidths(int aWidth, int aMessage) {
    // Answers whether the caller may go on with the new width. Without a designer nobody is asked
    // and nothing is deleted. An object counts as beyond the limit by its left edge alone: one
    // that starts inside and reaches over the edge is kept.
    if (!m_reportDesigner) return true;
    std::vector<TppComponent*> beyond;
    for (TppBand* b : m_bands) {
        const int limit = b->PrintsInColumn() ? aWidth : PrintableWidth();
        for (int i = 0; i < b->ObjectCount(); ++i)
            if (b->Objects(i)->mmLeft() > limit) beyond.push_back(b->Objects(i));
    }
    if (beyond.empty()) return true;
    if (ui::Message(report::MessageText(aMessage), ui::MessageKind::Warning, ui::Button::Ok | ui::Button::Cancel) != ui::Button::Ok)
        return false;
    // Objects are deleted after the answer and from a separate list, so Cancel leaves all of them
    // in place and the deletions do not disturb the walk over the bands.
    for (TppComponent* c : beyond) delete c;
    return true;
}

bool TppCustomReport::askToDeleteColumnBands() {
    TppBand* header = GetBand(TppBandType::btColumnHeader);
    TppBand* footer = GetBand(TppBandType::btColumnFooter);
    const bool headerFull = header && header->ObjectCount() > 0;
    const bool footerFull = footer && footer->ObjectCount() > 0;
    // Empty column bands can go without a question. Otherwise the message depends on whether both
    // bands, the header alone or the footer alone hold objects.
    if (!headerFull && !footerFull) return true;
    const int message = headerFull && footerFull ? 293 : headerFull ? 294 : 295;
    return ui::Message(report::MessageText(message), ui::MessageKind::Warning, ui::Button::Ok | ui::Button::Cancel) ==
           ui::Button::Ok;
}

void TppCustomReport::SetColumns(int aValue) {
    const int oldColumns = m_columns;
    const int oldWidth = m_mmColumnWidth;
    m_columns = aValue <= 0 ? 1 : aValue;
    // While reading, the count alone is stored; the column width is streamed separately and the
    // bands may not be there yet.
    if (Reading()) return;
    bool confirmed = true;
    if (m_columns >= 2) {
        // Integer division drops the remainder: three columns on a printable width of 203200 are
        // 67733 wide each, leaving 1 mm-thousandth unused.
        m_mmColumnWidth = PrintableWidth() / m_columns;
        confirmed = CheckComponentWidths(m_mmColumnWidth, 292);
        // Column bands are made when a report that already has bands goes from one column to
        // several. An empty report gets them in CreateDefaultBands, and between two and more
        // columns nothing is added.
        if (confirmed && !(State() & ppsDesignControl) && oldColumns == 1 && !m_bands.empty()) {
            if (!GetBand(TppBandType::btColumnHeader))
                if (TppBand* b = createBand(this, &TppColumnHeaderBand::staticMetaObject)) b->SetReport(this);
            if (!GetBand(TppBandType::btColumnFooter))
                if (TppBand* b = createBand(this, &TppColumnFooterBand::staticMetaObject)) b->SetReport(this);
        }
    } else if (m_reportDesigner) {
        m_mmColumnWidth = PrintableWidth();
        if (oldColumns >= 2) confirmed = askToDeleteColumnBands();
        if (confirmed && !(State() & ppsDesignControl)) {
            // GetBand answers null when the band is absent, and deleting null does nothing.
            delete GetBand(TppBandType::btColumnHeader);
            delete GetBand(TppBandType::btColumnFooter);
        }
    }
    if (confirmed) {
        LayoutChanged();
    } else {
        // Count and width were changed before the question was asked, so both are put back
        // together when the answer is no. LayoutChanged is skipped, and the generated pages stay.
        m_columns = oldColumns;
        m_mmColumnWidth = oldWidth;
    }
}

float TppCustomReport::ColumnWidth() const {
    return ppFromMMThousandths(m_mmColumnWidth, m_units, report::kHorizontal, nullptr);
}

int TppCustomReport::spColumnWidth() const {
    return ppWholePixels(std::nearbyint(ppFromMMThousandths(m_mmColumnWidth, TppUnitType::utScreenPixels, report::kHorizontal, nullptr)));
}

void TppCustomReport::SetColumnWidth(float aValue) {
    if (Reading()) {
        // The value is kept as read, since the units it is expressed in may not be known yet.
        // Convert turns it into mm-thousandths for old templates.
        m_rawColumnWidth = aValue;
        m_hasRawColumnWidth = true;
        return;
    }
    const int oldColumns = m_columns;
    const int oldWidth = m_mmColumnWidth;
    int width = ppToMMThousandths(m_units, report::kHorizontal, nullptr, aValue);
    bool confirmed = true;
    width = std::min(width, PrintableWidth());
    if (width <= 0 && m_columns >= 2) {
        // SetColumns takes the width it finds as the one to go back to on refusal, and that is the
        // 0 set here. The width from before this call is therefore restored below. A refusal shows
        // in m_columns, which is then still not 1.
        m_mmColumnWidth = 0;
        SetColumns(1);
        if (m_columns != 1) confirmed = false;
        if (!confirmed) {
            m_columns = oldColumns;
            m_mmColumnWidth = oldWidth;
        }
        return;
    }
    m_mmColumnWidth = width;
    if (m_columns > 1) {
        confirmed = CheckComponentWidths(width, 292);
        if (confirmed && width > 0) {
            // A width of 101600 on a printable width of 203200 fits twice, so three columns become
            // two. A narrower width does not raise the count: with two columns and room for four,
            // two remain.
            const int fit = int(std::nearbyint(double(PrintableWidth()) / width));
            if (fit < m_columns) m_columns = std::max(fit, 1);
        }
    }
    if (confirmed)
        LayoutChanged();
    else {
        m_mmColumnWidth = oldWidth;
        m_columns = oldColumns;
    }
}

void TppCustomReport::RestoreColumnLayout(int aColumns, int aMMColumnWidth, const QStringList& aMMColumnPositions) {
    // The three values are taken as they are, with no question to the user and no check against
    // the page, so the caller has to pass a set that belongs together.
    m_columns = aColumns;
    m_mmColumnWidth = aMMColumnWidth;
    m_mmColumnPositions = aMMColumnPositions;
    LayoutChanged();
}

const QStringList& TppCustomReport::ShownColumnPositions() const {
    // The pixel units convert at the screen's resolution (no printer is asked); the other
    // units do not depend on it, so it is not asked for them.
    ColumnPositionsKept& kept = m_shownColumnPositions;
    const quint64 settings = format::SettingsGeneration();
    const bool pixels = m_units == TppUnitType::utScreenPixels || m_units == TppUnitType::utPrinterPixels;
    const int ppi = pixels ? report::ScreenPixelsPerInch() : 0;
    // The converted list is reused while the units, format settings, screen resolution and stored
    // positions are all the same as when it was made. The answer is a reference into this cache,
    // so a caller that needs the list beyond the next call has to copy it.
    if (kept.made && kept.units == m_units && kept.settings == settings && kept.ppi == ppi &&
        kept.from == m_mmColumnPositions)
        return kept.shown;
    // The conversion works in place, so it is given a copy and the stored mm-thousandths stay
    // exact.
    QStringList list = m_mmColumnPositions;
    ppConvertListFromMM(list, m_units, report::kHorizontal, nullptr);
    kept = {list, m_mmColumnPositions, m_units, settings, ppi, true};
    return kept.shown;
}

void TppCustomReport::SetColumnPositions(const QStringList& aPositions) {
    // Positions arrive in the report's current units and are stored in mm-thousandths, so a later
    // change of units does not alter them.
    QStringList list = aPositions;
    ppConvertListToMM(list, m_units, report::kHorizontal, nullptr);
    m_mmColumnPositions = list;
    Reset();
}

bool TppCustomReport::SetPageDef(const TppPageDef& aPageDef) {
    // A changed height alone leads to no question. When the user declines, the page definition is
    // left untouched and the answer is False.
    const int newWidth = aPageDef.mmWidth() - aPageDef.mmMarginLeft() - aPageDef.mmMarginRight();
    if (newWidth != PrintableWidth() && !CheckComponentWidths(newWidth, 328)) return false;
    PageDef()->Assign(const_cast<TppPageDef*>(&aPageDef));
    LayoutChanged();
    return true;
}

// Properties ----------------------------------------------------------------------------------

void TppCustomReport::SetDataPipeline(TppDataPipeline* aPipeline) {
    if (aPipeline == m_dataPipeline) return;
    TppDataPipeline* old = m_dataPipeline;
    // The old pipeline is unsubscribed and the new one subscribed; without that subscription
    // Notify would not learn of its removal and m_dataPipeline would dangle.
    if (old) RemoveNotify(old);
    m_dataPipeline = aPipeline;
    if (m_dataPipeline) AddNotify(m_dataPipeline);
    // During loading the objects carry the pipelines of the template and AutoStop has its own
    // streamed value, so neither may be overwritten here.
    if (Reading() || (State() & ppsTemplateLoading) || m_destroying) return;
    auto follows = [&](TppDataPipeline* current, const QString& field) {
        // An object that used the old pipeline moves with the report. The test of old keeps a
        // report that had no pipeline out of this case, where null would equal null; its objects
        // without a pipeline go to the next line and take the new one if their field is blank or
        // known to it. An object on a third pipeline stays there.
        if (current == old && old) return true;
        return !current && aPipeline && (field.isEmpty() || aPipeline->GetFieldDataType(field) != TppDataType::dtNotKnown);
    };
    for (TppBand* b : m_bands) {
        if (b->IsDetail() && b->PrintCount() > 0) continue;
        for (int i = 0; i < b->ObjectCount(); ++i) {
            TppComponent* c = b->Objects(i);
            if (c->IsDataAware() && c->ParentDataPipeline() && follows(c->DataPipeline(), c->DataField()))
                c->SetDataPipeline(aPipeline);
        }
    }
    for (TppGroup* g : m_groups)
        if (g->BreakType() == TppBreakType::btDataField && follows(g->DataPipeline(), g->BreakName()))
            g->SetDataPipeline(aPipeline);
    // AutoStop follows the pipeline: on without one, off with one. A caller wanting another value
    // has to set it after this call, as Transfer does.
    m_autoStop = m_dataPipeline == nullptr;
    Reset();
}

void TppCustomReport::SetPageLimit(int v) {
    m_pageLimit = v;
    Reset();
}

void TppCustomReport::SetPassSetting(TppPassSettingType v) {
    m_passSetting = v;
    // While reading, the value alone is stored, so loading a template does not mark the report as
    // modified.
    if (Reading()) return;
    SetModified(true);
    Reset();
}

void TppCustomReport::SetUnits(TppUnitType aUnits) {
    m_units = aUnits;
    // Printer setup, groups and bands each keep their own copy of the units, so they have to be
    // told together. Sizes are held in mm-thousandths and need no conversion.
    m_printerSetup->SetUnits(aUnits);
    for (TppGroup* g : m_groups) g->SetUnits(aUnits);
    for (TppBand* b : m_bands) b->SetUnits(aUnits);
    if (!Reading()) SendDesignerValue(report::PPM_UNITS_CHANGED, qintptr(aUnits));
}

void TppCustomReport::SetVersion(const QString& aVersion) {
    m_version = aVersion;
    m_versionNo = ppVersionToInt(aVersion);
    // Remembers that the template had a Version entry, which Loaded uses to tell a real version
    // from the one assumed by BeginLoading.
    if (Reading()) m_versionRead = true;
}

QString TppCustomReport::VersionNote() const {
    if (!m_readWithoutVersion) return {};
    return QStringLiteral("The template has no Version line, so it was read as a template of version 1.0 and "
                          "converted.");
}

// Names ---------------------------------------------------------------------------------------

void TppCustomReport::SetName(const QString& aName) {
    // The old name is taken before the base class replaces it, as the renaming below compares
    // against it.
    const QString oldName = Name();
    TppRelative::SetName(aName);
    // Only in the designer do names starting with the report's old name follow it: Invoice to Bill
    // turns InvoiceTitle into BillTitle. An empty old name is excluded because it is a prefix of
    // every name, and all objects would be renamed.
    if ((State() & ppsDesignControl) && !oldName.isEmpty() && oldName != aName) {
        auto rename = [&](TComponent* c) {
            if (c->Name().startsWith(oldName)) c->SetName(aName + c->Name().mid(oldName.size()));
        };
        for (TppGroup* g : m_groups) rename(g);
        for (TppBand* b : m_bands) {
            rename(b);
            for (int i = 0; i < b->ObjectCount(); ++i) rename(b->Objects(i));
        }
    }
    SendDesignerMessage(report::PPM_NAME_CHANGED, this);
}

// The user name of a report is fixed, as GetUserName shows, so a new one is ignored.
void TppCustomReport::SetUserName(const QString& aName) { Q_UNUSED(aName); }

void TppCustomReport::GetUserName(QString& aName) const { aName = QStringLiteral("Report"); }

TppCommunicator* TppCustomReport::FindUserName(const QString& aName) const {
    // With an index at hand, the objects are gathered once and later look-ups skip the walk until
    // the index has to be made again. They are handed over in the order the scan below visits
    // them: the report, each band followed by its objects, then the groups.
    if (report::UserNameIndex* index = report::UserNameIndex::For(this)) {
        if (!index->IsMade()) {
            std::vector<TppCommunicator*> objects{const_cast<TppCustomReport*>(this)};
            for (TppBand* b : m_bands) {
                objects.push_back(b);
                for (int i = 0; i < b->ObjectCount(); ++i) objects.push_back(b->Objects(i));
            }
            for (TppGroup* g : m_groups) objects.push_back(g);
            index->Make(objects);
        }
        return index->Find(aName);
    }
    // Without an index the names are compared one by one, ignoring case, and the first match is
    // the answer.
    auto same = [&](const TppCommunicator* c) {
        report::CountNameComparisons(1);
        return c->UserName().compare(aName, Qt::CaseInsensitive) == 0;
    };
    if (same(this)) return const_cast<TppCustomReport*>(this);
    for (TppBand* b : m_bands) {
        if (same(b)) return b;
        for (int i = 0; i < b->ObjectCount(); ++i)
            if (same(b->Objects(i))) return b->Objects(i);
    }
    for (TppGroup* g : m_groups)
        if (same(g)) return g;
    return nullptr;
}

void TppCustomReport::GetDefaultUserName(const QObject* aComponent, QString& aName) const {
    if (auto* band = qobject_cast<const TppBand*>(aComponent)) {
        aName = band->UserName();
        return;
    }
    // The three leading characters of the class name are dropped, so TppLabel gives the base
    // Label.
    const QString base = QString::fromLatin1(aComponent->metaObject()->className()).mid(3);
    // The smallest number no component of the class uses: one of 1 .. count + 1 is free, so
    // numbers above that need no look (one pass, however many components a band holds).
    std::vector<TppComponent*> same;
    for (TppBand* b : m_bands)
        for (int i = 0; i < b->ObjectCount(); ++i)
            if (TppComponent* c = b->Objects(i); c != aComponent && c->metaObject() == aComponent->metaObject()) same.push_back(c);
    // Slot 0 is unused, leaving slots 1 to count + 1, one more than there are components, so the
    // search below always ends. With Label1, Label2 and Label4 present there are five slots; 1, 2
    // and 4 are taken and the new name is Label3.
    std::vector<bool> used(same.size() + 2, false);
    for (const TppComponent* c : same) {
        const QString u = c->UserName();
        if (!u.startsWith(base)) continue;
        bool ok = false;
        // A name whose rest is not a whole number, such as LabelTotal or Label alone, fails the
        // conversion and takes up no number.
        const int n = u.mid(base.size()).toInt(&ok);
        if (ok && n > 0 && size_t(n) < used.size()) used[size_t(n)] = true;
    }
    int n = 1;
    while (used[size_t(n)]) ++n;
    aName = base + QString::number(n);
}

void TppCustomReport::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppRelative::Notify(aCommunicator, aOperation);
    // The second test keeps a null communicator from matching a report that has no pipeline.
    if (aCommunicator == m_dataPipeline && aCommunicator) {
        if (aOperation == ppopRemove) {
            // The pipeline is going away, so the pointer is dropped directly. AutoStop goes on, as
            // in SetDataPipeline with null.
            m_dataPipeline = nullptr;
            m_autoStop = true;
            Reset();
        } else if (aOperation == ppopDataChange) {
            Reset();
        }
    }
    if (aOperation == ppopRemove && aCommunicator == m_parentReport) m_parentReport = nullptr;
}

void TppCustomReport::AddState(TppCommunicatorStates aStates) {
    // The report's own state changes first, then that of its parts. RemoveState mirrors this, so a
    // state added here is taken back from the same kinds of objects.
    TppRelative::AddState(aStates);
    for (TppBand* b : m_bands) b->AddState(aStates);
    for (TppGroup* g : m_groups) g->AddState(aStates);
    if (m_engine) m_engine->AddState(aStates);
    // The modules share the report's states (a code module waits while a template loads),
    // except their own emptiness bit.
    for (const auto& m : std::vector<QPointer<TppReportModule>>(m_modules))
        if (m) m->AddState(aStates & TppCommunicatorStates(~ppsModule));
}

void TppCustomReport::RemoveState(TppCommunicatorStates aStates) {
    TppRelative::RemoveState(aStates);
    for (TppBand* b : m_bands) b->RemoveState(aStates);
    for (TppGroup* g : m_groups) g->RemoveState(aStates);
    if (m_engine) m_engine->RemoveState(aStates);
    for (const auto& m : std::vector<QPointer<TppReportModule>>(m_modules))
        if (m) m->RemoveState(aStates & TppCommunicatorStates(~ppsModule));
}

void TppCustomReport::ChangeOwner(TComponent* aNewOwner) {
    // Read before the base class changes it: groups and bands move along when they had the same
    // owner as the report, and those owned by something else stay.
    TComponent* old = Owner();
    TppRelative::ChangeOwner(aNewOwner);
    for (TppGroup* g : m_groups)
        if (g->Owner() == old) g->ChangeOwner(aNewOwner);
    for (TppBand* b : m_bands)
        if (b->Owner() == old) b->ChangeOwner(aNewOwner);
}

void TppCustomReport::Transfer(TPersistent* aSource) {
    auto* source = qobject_cast<TppCustomReport*>(aSource);
    if (!source || source == this) return;
    QPointer<QObject> designer = m_reportDesigner;
    // With the designer pointer cleared, the steps below send it no messages and
    // CheckComponentWidths asks nothing. The pointer is put back at the end.
    m_reportDesigner = nullptr;
    m_columns = source->m_columns;
    m_mmColumnPositions = source->m_mmColumnPositions;
    m_mmColumnWidth = source->m_mmColumnWidth;
    SetDataPipeline(source->m_dataPipeline);
    // Has to follow SetDataPipeline, which sets AutoStop by itself.
    m_autoStop = source->m_autoStop;
    m_modified = source->m_modified;
    m_pageLimit = source->m_pageLimit;
    m_passSetting = source->m_passSetting;
    m_saveAsTemplate = source->m_saveAsTemplate;
    m_units = source->m_units;
    m_printerSetup->Assign(source->m_printerSetup.get());
    OnEndColumn = source->OnEndColumn;
    OnEndFirstPass = source->OnEndFirstPass;
    OnEndPage = source->OnEndPage;
    OnEndSecondPass = source->OnEndSecondPass;
    OnStartColumn = source->OnStartColumn;
    OnStartFirstPass = source->OnStartFirstPass;
    OnStartPage = source->OnStartPage;
    OnStartSecondPass = source->OnStartSecondPass;
    OnEndColumnName = source->OnEndColumnName;
    OnEndFirstPassName = source->OnEndFirstPassName;
    OnEndPageName = source->OnEndPageName;
    OnEndSecondPassName = source->OnEndSecondPassName;
    OnStartColumnName = source->OnStartColumnName;
    OnStartFirstPassName = source->OnStartFirstPassName;
    OnStartPageName = source->OnStartPageName;
    OnStartSecondPassName = source->OnStartSecondPassName;
    m_language = source->m_language;
    m_readWithoutVersion = source->m_readWithoutVersion;
    FreeBandsAndGroups();
    // The bands and their objects move to this report's owner, each checked against the
    // owner's user names gathered once (after the old bands went).
    const report::OwnerUserNames ownerNames(Owner());
    // Each SetReport takes the band out of the source's list, so the walk goes from the end to
    // keep the remaining indexes valid. Group bands are passed over and come with their groups.
    for (int i = source->BandCount() - 1; i >= 0; --i) {
        TppBand* b = source->Bands(i);
        if (qobject_cast<TppGroupBand*>(b)) continue;
        b->SetReport(this);
        if (Owner() && b->Owner() != Owner()) b->ChangeOwner(Owner());
    }
    while (source->GroupCount() > 0) source->Groups(0)->SetReport(this);
    // The loaded modules: a module of a class this report already has hands over its
    // contents (the report's module stays, with its links); others move over. A module of
    // the report's that the loaded report has none of is emptied: what the report held
    // before (a code module's programs, a data module's views) is no part of the new one.
    std::vector<QPointer<TppReportModule>> untouched(m_modules);
    // A copy is walked, because handing a module to this report may change the source's list.
    for (const QPointer<TppReportModule>& m : std::vector<QPointer<TppReportModule>>(source->m_modules)) {
        if (!m) continue;
        if (TppReportModule* own = GetModuleOfClass(*m->metaObject()); own && own != m) {
            // A module that received contents is struck from the untouched list, or it would be
            // emptied again at the end.
            std::erase(untouched, own);
            own->Transfer(m);
            own->SetReport(this);
        } else {
            m->SetReport(this);
            if (Owner() && m->Owner() != Owner()) m->ChangeOwner(Owner());
        }
    }
    for (const QPointer<TppReportModule>& m : untouched)
        if (m && !m->IsEmpty()) m->Empty();
    m_reportDesigner = designer;
    Reset();
}

// Stream --------------------------------------------------------------------------------------

const stream::PropertyList& TppCustomReport::StreamProperties() const {
    using T = TppCustomReport;
    static const QStringList passes = EnumTypeOf(TppPassSettingType{}).values;
    static const QStringList units = EnumTypeOf(TppUnitType{}).values;
    static const QStringList languages = EnumTypeOf(TppLanguageType{}).values;
    auto event = [](QString T::*name) {
        return std::make_pair([name](const T& r) { return r.*name; }, [name](T& r, const QString& v) { r.*name = v; });
    };
    // The table is built on the first call and shared by all reports, so its accessors take the
    // report as a parameter and must not capture one.
    static const auto table = [&] {
        stream::PropertyTable<T> t(TppRelative::StreamProperties());
        // ColumnPositions streams the stored list with no unit conversion, and Language sets the
        // field without loading language texts or telling the bands.
        t.Boolean("AutoStop", &T::AutoStop, &T::SetAutoStop, true)
            .Integer("Columns", &T::Columns, &T::SetColumns, 1)
            .Strings("ColumnPositions", [](const T& r) { return r.m_mmColumnPositions; },
                     [](T& r, const QStringList& v) { r.m_mmColumnPositions = v; })
            .Reference("DataPipeline", &T::DataPipeline, [](T& r, TppDataPipeline* p) { r.SetDataPipeline(p); })
            .Enum("Language", &T::Language, [](T& r, TppLanguageType v) { r.m_language = v; }, languages,
                  TppLanguageType::lgDefault);
        const struct {
            const char* name;
            QString T::*field;
        } events[] = {{"OnEndColumn", &T::OnEndColumnName},         {"OnEndFirstPass", &T::OnEndFirstPassName},
                      {"OnEndPage", &T::OnEndPageName},             {"OnEndSecondPass", &T::OnEndSecondPassName},
                      {"OnStartColumn", &T::OnStartColumnName},     {"OnStartFirstPass", &T::OnStartFirstPassName},
                      {"OnStartPage", &T::OnStartPageName},         {"OnStartSecondPass", &T::OnStartSecondPassName}};
        // What is streamed is the name of each handler, not the handler itself.
        for (const auto& e : events) {
            auto [get, set] = event(e.field);
            t.Event(QString::fromLatin1(e.name), get, set);
        }
        // Version is written as 5.0 whatever the report was read from, and has no default, so that
        // it is not left out. On reading it goes through SetVersion.
        t.Integer("PageLimit", &T::PageLimit, &T::SetPageLimit, 0)
            .Enum("PassSetting", &T::PassSetting, &T::SetPassSetting, passes, TppPassSettingType::psOnePass)
            .Object("PrinterSetup", [](const T& r) -> const TppPrinterSetup& { return *r.m_printerSetup; })
            .Boolean("SaveAsTemplate", &T::SaveAsTemplate, &T::SetSaveAsTemplate, false)
            .Enum("Units", &T::Units, &T::SetUnits, units, TppUnitType::utInches)
            .String("Version", [](const T&) { return QStringLiteral("5.0"); }, &T::SetVersion, stream::kNoDefault);
        return t;
    }();
    return table;
}

void TppCustomReport::DefineProperties(stream::Filer& filer) {
    TppRelative::DefineProperties(filer);
    filer.DefineProperty(
        QStringLiteral("mmColumnWidth"), stream::kNumberKinds, [this](const stream::Value& v) { m_mmColumnWidth = ppReadMMValue(v); },
        [this] { return stream::Value::Integer(m_mmColumnWidth); }, true);
    // The entries below are for reading older templates. They are not declared while writing, so a
    // saved report carries mmColumnWidth and Units instead.
    if (filer.IsWriting()) return;
    filer.DefineProperty(QStringLiteral("ColumnWidth"), stream::kNumberKinds,
                         [this](const stream::Value& v) {
                             m_rawColumnWidth = float(v.AsExtended());
                             m_hasRawColumnWidth = true;
                         },
                         {}, false);
    filer.DefineProperty(QStringLiteral("RulerUnits"), stream::ValueKind::Ident,
                         [this](const stream::Value& v) {
                             // ReadNamed answers the place of the name in its list, which is used
                             // as an index here, so both lists must keep the same order: utInches
                             // is at 1 in each.
                             static const TppUnitType kUnits[] = {TppUnitType::utScreenPixels, TppUnitType::utInches,
                                                                  TppUnitType::utMillimeters};
                             m_units = kUnits[stream::ReadNamed(
                                 v, {QStringLiteral("utPixels"), QStringLiteral("utInches"), QStringLiteral("utMillimeters")})];
                         },
                         {}, false);
}

void TppCustomReport::GetStreamChildren(const std::function<void(const stream::Component&)>& proc) const {
    // Group bands are left out because they are streamed by their group; written here too, they
    // would appear twice.
    for (const TppBand* b : m_bands)
        if (!qobject_cast<const TppGroupBand*>(b)) proc(*b);
    for (const TppGroup* g : m_groups) proc(*g);
    // An empty module is not streamed with its report.
    for (const auto& m : m_modules)
        if (m && !m->IsEmpty()) proc(*m);
}

bool TppCustomReport::AdoptStreamChild(std::unique_ptr<stream::Component>& child) {
    QObject* owner = Owner() ? static_cast<QObject*>(Owner()) : this;
    // A group band is not accepted here and falls through to the False at the end, which leaves it
    // with the caller.
    if (auto* band = dynamic_cast<TppBand*>(child.get()); band && !qobject_cast<TppGroupBand*>(band)) {
        // The unique_ptr gives up the object before the QObject parent takes it over; otherwise
        // both would delete it.
        child.release();
        band->setParent(owner);
        band->SetReport(this);
        return true;
    }
    if (auto* group = dynamic_cast<TppGroup*>(child.get())) {
        child.release();
        group->setParent(owner);
        group->SetReport(this);
        return true;
    }
    if (auto* module = dynamic_cast<TppReportModule*>(child.get())) {
        child.release();
        module->setParent(owner);
        module->SetParentComponent(this);
        return true;
    }
    return false;
}

void TppCustomReport::BeginLoading() {
    TppRelative::BeginLoading();
    // Version 1.0 is assumed until a Version entry is read, so a template without one goes through
    // every conversion step.
    m_version = QStringLiteral("1.0");
    m_versionNo = 1000;
    m_versionRead = false;
}

void TppCustomReport::Loaded() {
    // The default bands are made before the conversion so that they pass through it like the bands
    // that were read.
    CreateDefaultBands();
    const QChar separator = QLocale().decimalPoint().at(0);
    if (separator != u'.')
        for (QString& line : m_mmColumnPositions) {
            const int dot = line.indexOf(u'.');
            if (dot >= 0) line[dot] = separator;
        }
    // Both flags are worked out from the version read, before it is overwritten with the current
    // one below.
    m_convertedFromPre50 = m_versionNo < kCurrentVersion;
    m_readWithoutVersion = m_convertedFromPre50 && !m_versionRead;
    if (m_convertedFromPre50) Convert(m_versionNo);
    m_version = QStringLiteral("5.0");
    m_versionNo = kCurrentVersion;
    TppRelative::Loaded();
    // Units may have been read before the bands and groups joined, or through RulerUnits, which
    // sets the field alone, so they are handed out again now.
    m_printerSetup->SetUnits(m_units);
    for (TppBand* b : m_bands) b->SetUnits(m_units);
    for (TppGroup* g : m_groups) g->SetUnits(m_units);
}

// The steps build on each other by version: a template of 1000 gets both blocks, one of 3500 just
// the AutoStop change, and one of 4100 or later neither. Bands and groups are given the old
// version in any case and decide for themselves.
void TppCustomReport::Convert(int aVersion) {
    if (aVersion < 4100) m_autoStop = false;
    if (aVersion < 3000) {
        m_printerSetup->SetUnits(m_units);
        // Done before the column width is worked out, since PrintableWidth depends on the paper
        // size.
        m_printerSetup->ConvertLoadedPaperSize();
        // Each line gives exactly one line, so a position keeps its column. A blank line stays
        // blank, and text that is no number becomes blank; 2.5 in inches becomes 63500.
        QStringList positions;
        for (const QString& line : m_mmColumnPositions) {
            if (line.isEmpty()) {
                positions << line;
                continue;
            }
            bool ok = false;
            const double v = line.toDouble(&ok);
            positions << (ok ? QString::number(ppToMMThousandths(m_units, report::kHorizontal, nullptr, float(v))) : QString());
        }
        m_mmColumnPositions = positions;
        if (m_hasRawColumnWidth) m_mmColumnWidth = ppToMMThousandths(m_units, report::kHorizontal, nullptr, m_rawColumnWidth);
        // Three columns of 76200 need 228600, more than a printable width of 203200, so each is
        // cut to 67733. The product is taken in 64 bits so that it cannot overflow. Explicit
        // positions leave the width as read.
        if (m_mmColumnPositions.isEmpty() && m_columns > 1 && qint64(m_columns) * m_mmColumnWidth > PrintableWidth())
            m_mmColumnWidth = PrintableWidth() / m_columns;
        m_passSetting = TppPassSettingType::psTwoPass;
    }
    // Bands in groups upgrade through their groups' bands, which are in the band list too.
    for (TppBand* b : m_bands) b->Convert(aVersion);
    for (TppGroup* g : m_groups) g->Convert(aVersion);
    m_modified = true;
}

// Template, child reports and modules ----------------------------------------------------------

TppReportTemplate* TppCustomReport::Template() {
    // Made on first use, so a report that is not saved or loaded through a template does without
    // one. SetTemplate copies into this object and does not keep the one passed in.
    if (!m_template) m_template = std::make_unique<TppReportTemplate>(this);
    return m_template.get();
}

void TppCustomReport::SetTemplate(TppReportTemplate* aTemplate) {
    if (aTemplate) Template()->Assign(aTemplate);
}

void TppCustomReport::GetChildReports(TppChildReportList& aList) const {
    for (TppBand* band : m_bands)
        for (int i = 0; i < band->ObjectCount(); ++i)
            if (auto* sub = qobject_cast<TppSubReport*>(band->Objects(i)); sub && sub->Report())
                aList.append({sub->UserName(), sub->Report()});
}

void TppCustomReport::GetAllChildReports(TppChildReportList& aList) const {
    // Each child is followed by its own descendants: a report with A, which holds A1, and B gives
    // A, A1, B.
    TppChildReportList direct;
    GetChildReports(direct);
    for (const auto& entry : direct) {
        aList.append(entry);
        entry.second->GetAllChildReports(aList);
    }
}

TppReportModule* TppCustomReport::Modules(int aIndex) const {
    // May be null for a valid index too, when the module was freed and its entry is still in the
    // list.
    return aIndex >= 0 && aIndex < ModuleCount() ? m_modules[size_t(aIndex)].data() : nullptr;
}

TppReportModule* TppCustomReport::GetModuleOfClass(const QMetaObject& aClass) const {
    // Modules of derived classes count as well, unlike the bands in GetBand.
    for (const auto& m : m_modules)
        if (m && m->metaObject()->inherits(&aClass)) return m;
    return nullptr;
}

bool TppCustomReport::HasCodeModule() const {
    // The class is compared by its name, so this code does not depend on the code module's header.
    for (const auto& m : m_modules)
        if (m && QLatin1String(m->metaObject()->className()) == QLatin1String("TraCodeModule")) return true;
    return false;
}

bool TppCustomReport::ParentHasCodeModule() const {
    // The walk starts at the parent; a code module of this report itself does not count.
    for (const TppCustomReport* r = m_parentReport; r; r = r->ParentReport())
        if (r->HasCodeModule()) return true;
    return false;
}

void TppCustomReport::AttachModule(TppReportModule* aModule) {
    if (!aModule) return;
    for (const auto& m : m_modules)
        if (m == aModule) return;
    m_modules.emplace_back(aModule);
}

void TppCustomReport::DetachModule(TppReportModule* aModule) {
    // Entries of modules already freed are cleared out on the same occasion.
    std::erase_if(m_modules, [aModule](const QPointer<TppReportModule>& m) { return !m || m == aModule; });
}

void TppCustomReport::ModuleModified(TppReportModule* aModule) {
    Q_UNUSED(aModule);
    SetModified(true);
    Reset();
}

void TppCustomReport::SignalPrintStart() {
    // The flag lets the event out once per run, however many times the method is called, until
    // SignalPrintEnd lowers it. The child reports are visited each time and each tests its own
    // flag.
    if (!m_printStartSignalled) {
        m_printStartSignalled = true;
        ppSendEventNotify(this, this, report::ciProducerBeforePrint, nullptr);
    }
    TppChildReportList children;
    GetChildReports(children);
    for (const auto& entry : children) entry.second->SignalPrintStart();
}

void TppCustomReport::SignalPrintEnd() {
    // A report that did not signal a start signals no end, so the two events come in pairs.
    if (m_printStartSignalled) {
        m_printStartSignalled = false;
        ppSendEventNotify(this, this, report::ciProducerAfterPrint, nullptr);
    }
    TppChildReportList children;
    GetChildReports(children);
    for (const auto& entry : children) entry.second->SignalPrintEnd();
}

void TppCustomReport::SetStatusMessage(const QString& aText) {
    // The text is stored before the handler runs, so it can be read back from there, and is kept
    // when no handler is assigned.
    m_statusMessage = aText;
    if (OnStatusMessage) OnStatusMessage(aText);
}
