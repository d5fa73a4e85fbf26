/*
 * Keeps one page's draw commands through filling, clearing and streaming, and decides which pages
 * a device's request covers. Commands arrive through TppDrawCommand::SetPage, which calls
 * AddDrawCommand; that also files them in the click and page-count lists by what they answer at
 * that moment. Clearing either frees a command or parks it among the spares, which
 * TakeSpareCommand hands out for the next filling. After streaming, Loaded must run to file the
 * commands afresh. In a page request, IsRequested may move the wanted page number, and
 * IsLastRequested then compares against the moved number.
 */
#include "report/page/page.h"

#include "report/page/report_texts.h"
#include "report/page/resource_manager.h"

#include "platform/stream/property_table.h"

#include <algorithm>

namespace {
// Drops the list itself once its last entry goes, because a null list is what HasPageCountCommands
// and Cleared read as "none".
void eraseFrom(std::unique_ptr<std::vector<TppDrawCommand*>>& list, TppDrawCommand* c) {
    if (!list) return;
    list->erase(std::remove(list->begin(), list->end(), c), list->end());
    if (list->empty()) list.reset();
}
}  // namespace

TppPage::TppPage(TComponent* AOwner) : TComponent(AOwner), m_printerSetup(std::make_unique<TppPrinterSetup>(this)) {}

namespace {
/// The most commands a page keeps for reuse (a few pages' worth of a dense list).
constexpr size_t kMaxSpareCommands = 4096;
}  // namespace

TppPage::~TppPage() {
    ClearDrawCommands();
    // Clearing has just put m_spareNext back to 0, so this frees every spare still held. Spares
    // taken earlier belong to their takers or were cleared with the page's commands.
    for (size_t i = m_spareNext; i < m_spare.size(); ++i) delete m_spare[i];
}

void TppPage::SetPrinterSetup(TppPrinterSetup* aPrinterSetup) {
    if (aPrinterSetup) m_printerSetup->Assign(aPrinterSetup);
}

void TppPage::SetPageDef(TppPageDef* aPageDef) {
    if (aPageDef) m_printerSetup->PageDef()->Assign(aPageDef);
}

void TppPage::Reset() {
    ClearDrawCommands();
    // The next TakeBandOutputNo gives 1 again.
    m_bandOutputs = 0;
    m_absolutePageNo = 0;
    m_absolutePageCount = 0;
    m_passedOver = false;
    m_controlGroupBreakNo = 0;
    m_documentName.clear();
    m_final = false;
    m_languageIndex = 0;
    m_lastPage = false;
    m_pageCount = 0;
    m_pageNo = 0;
    m_pageNumbering.clear();
    m_separateJob.clear();
}

void TppPage::clearMade() {
    std::vector<TppDrawCommand*> commands;
    // The list is emptied before any command is reset or deleted, so the page no longer refers to
    // a command while it goes away.
    commands.swap(m_drawCommands);
    m_clickList.reset();
    m_pageCountList.reset();
    // Spares already taken now belong to their takers and may be among the commands cleared below,
    // so their entries must go before those are pushed back, or one command could be listed twice.
    // With five spares and three taken, the two left move to the front and the newly reset ones
    // follow.
    m_spare.erase(m_spare.begin(), m_spare.begin() + std::ptrdiff_t(m_spareNext));
    m_spareNext = 0;
    for (TppDrawCommand* c : commands) {
        c->m_page = nullptr;
        // ResetForReuse runs last, only for a reusable command that still has room among the
        // spares; when it answers false the command is deleted.
        if (c->m_reusable && m_spare.size() < kMaxSpareCommands && c->ResetForReuse())
            m_spare.push_back(c);
        else
            delete c;
    }
    // The engine fills the same page again and again: the list keeps its room.
    commands.clear();
    // clear() keeps the capacity, and the swap hands it back to the page. It is skipped if
    // commands joined the page during the loop, since they would be lost with the local vector.
    if (m_drawCommands.empty()) m_drawCommands.swap(commands);
}

TppDrawCommand* TppPage::TakeSpareCommand(const QMetaObject* aClass) {
    // Only the spare next in turn is looked at. One of another class gives null and stays in
    // place, so the order of the spares is kept.
    if (m_spareNext == m_spare.size() || m_spare[m_spareNext]->metaObject() != aClass) return nullptr;
    return m_spare[m_spareNext++];
}

TppDrawCommand* TppPage::GetClickCommand(int aIndex) const {
    if (!m_clickList || aIndex < 0 || aIndex >= int(m_clickList->size())) return nullptr;
    return m_clickList->at(size_t(aIndex));
}

void TppPage::AddDrawCommand(TppDrawCommand* aCommand) {
    if (!aCommand) return;
    m_drawCommands.push_back(aCommand);
    // Both questions are asked once, on joining. A command whose answer changes later is not
    // refiled until Loaded runs.
    if (aCommand->IsPageCountDependent()) {
        if (!m_pageCountList) m_pageCountList = std::make_unique<std::vector<TppDrawCommand*>>();
        m_pageCountList->push_back(aCommand);
    }
    if (aCommand->HasClickHandler()) {
        if (!m_clickList) m_clickList = std::make_unique<std::vector<TppDrawCommand*>>();
        m_clickList->push_back(aCommand);
        aCommand->SetClickable(true);
    }
    // The page owns its commands through its list, not as their QObject parent: a command
    // made for no page (owned by its printable) lets go of that owner here.
    if (aCommand->parent()) aCommand->setParent(nullptr);
}

void TppPage::RemoveDrawCommand(TppDrawCommand* aCommand) {
    m_drawCommands.erase(std::remove(m_drawCommands.begin(), m_drawCommands.end(), aCommand), m_drawCommands.end());
    eraseFrom(m_clickList, aCommand);
    eraseFrom(m_pageCountList, aCommand);
}

void TppPage::UpdatePageCountCommands(report::PageDevice* aDevice) {
    if (!m_pageCountList) return;
    // Works on a copy, so the loop stays valid if a command joins or leaves the page-count list
    // meanwhile.
    const std::vector<TppDrawCommand*> commands = *m_pageCountList;
    // The text is made again even without a device; the device only decides whether a changed
    // command is redrawn.
    for (TppDrawCommand* c : commands)
        if (c->UpdatePageCountText() && aDevice) aDevice->RedrawCommand(*c);
}

// Uses the absolute page number and count, not PageNo and PageCount, which may follow a section's
// own numbering.
QString TppPage::GetPageOfText() const {
    report::DeclareFoundationTexts();
    return QStringLiteral("%1 %2 %3 %4")
        .arg(ppGetMessageText(18))
        .arg(m_absolutePageNo)
        .arg(ppGetMessageText(16))
        .arg(m_absolutePageCount);
}

QString TppPage::GetPageText() const {
    report::DeclareFoundationTexts();
    return ppGetMessageText(18) + QLatin1Char(' ') + QString::number(m_absolutePageNo);
}

void TppPage::Assign(TPersistent* Source) {
    auto* source = qobject_cast<TppPage*>(Source);
    if (!source) {
        TComponent::Assign(Source);
        return;
    }
    m_absolutePageNo = source->m_absolutePageNo;
    m_absolutePageCount = source->m_absolutePageCount;
    m_passedOver = source->m_passedOver;
    m_controlGroupBreakNo = source->m_controlGroupBreakNo;
    m_documentName = source->m_documentName;
    m_final = source->m_final;
    m_firstPage = source->m_firstPage;
    m_languageIndex = source->m_languageIndex;
    m_lastPage = source->m_lastPage;
    m_passSetting = source->m_passSetting;
    m_pageCount = source->m_pageCount;
    m_pageNo = source->m_pageNo;
    m_printDateTime = source->m_printDateTime;
    m_pageNumbering = source->m_pageNumbering;
    m_separateJob = source->m_separateJob;
    m_printerSetup->Assign(source->m_printerSetup.get());
    // The printer setup is copied into the existing object, but the old commands are cleared,
    // since the copies are appended one by one.
    ClearDrawCommands();
    for (TppDrawCommand* c : source->m_drawCommands) {
        // The copy is made from the command's runtime class name, looked up in the class registry,
        // so it gets the same derived class as the original.
        const TClass cls = report::GetClass(QString::fromLatin1(c->metaObject()->className()));
        if (!cls) continue;
        QObject* created = cls->newInstance(Q_ARG(TComponent*, nullptr));
        auto* copy = qobject_cast<TppDrawCommand*>(created);
        if (!copy) {
            delete created;
            continue;
        }
        // The properties are copied before the command joins, because AddDrawCommand files it by
        // its answers at that time. SetPage also makes this page the owner of the copy, which was
        // created without one.
        copy->Assign(c);
        copy->SetPage(this);
    }
}

const stream::PropertyList& TppPage::StreamProperties() const {
    using T = TppPage;
    // Built once and shared by all pages. PassedOver and Final are not in the table, although
    // Assign copies them.
    static const auto table = stream::PropertyTable<T>()
        .Integer("AbsolutePageNo", &T::AbsolutePageNo, &T::SetAbsolutePageNo, 0)
        .Integer("AbsolutePageCount", &T::AbsolutePageCount, &T::SetAbsolutePageCount, 0)
        .Integer("ControlGroupBreakNo", &T::ControlGroupBreakNo, &T::SetControlGroupBreakNo, 0)
        .String("DocumentName", &T::DocumentName, &T::SetDocumentName)
        .Boolean("FirstPage", &T::FirstPage, &T::SetFirstPage, false)
        .Integer("LanguageIndex", &T::LanguageIndex, &T::SetLanguageIndex, 0)
        .Boolean("LastPage", &T::LastPage, &T::SetLastPage, false)
        .Integer("PageNo", &T::PageNo, &T::SetPageNo, 0)
        .Integer("PageCount", &T::PageCount, &T::SetPageCount, 0)
        .Enum("PassSetting", &T::PassSetting, &T::SetPassSetting, EnumTypeOf(TppPassSettingType{}).values,
              TppPassSettingType::psOnePass)
        .Date("PrintDateTime", &T::PrintDateTime, &T::SetPrintDateTime, 0.0)
        .Object("PrinterSetup", [](const T& p) -> const TppPrinterSetup& { return *p.m_printerSetup; });
    return table;
}

void TppPage::GetStreamChildren(const std::function<void(const stream::Component&)>& proc) const {
    for (const TppDrawCommand* c : m_drawCommands) proc(*c);
}

bool TppPage::AdoptStreamChild(std::unique_ptr<stream::Component>& child) {
    auto* command = dynamic_cast<TppDrawCommand*>(child.get());
    if (!command) return false;
    // Ownership is released only after the cast has succeeded; on false the caller's pointer still
    // holds the child. From here the page frees the command.
    child.release();
    command->SetPage(this);
    return true;
}

void TppPage::BeginLoading() {
    SetComponentState(csLoading | csReading, true);
}

void TppPage::Loaded() {
    SetComponentState(csLoading | csReading, false);
    // The commands are the same objects in the same order; only the lists are rebuilt.
    // ClearDrawCommands would not do here, as it frees the commands or turns them into spares.
    const std::vector<TppDrawCommand*> commands = m_drawCommands;
    m_drawCommands.clear();
    m_clickList.reset();
    m_pageCountList.reset();
    for (TppDrawCommand* c : commands) AddDrawCommand(c);
}

// TppPageRequest ---------------------------------------------------------------------------

TppPageRequest::TppPageRequest(QObject* parent) : TPersistent(parent) {}

void TppPageRequest::Assign(TPersistent* Source) {
    auto* s = qobject_cast<TppPageRequest*>(Source);
    if (!s) return;
    m_pageList = s->m_pageList;
    m_pageRequested = s->m_pageRequested;
    m_pageSetting = s->m_pageSetting;
    m_pageRange = s->m_pageRange;
}

void TppPageRequest::Reset() {
    m_pageList.clear();
    m_pageRange = AllPages;
    m_pageRequested = 1;
    m_pageSetting = TppPageSettingType::psAll;
}

bool TppPageRequest::IsRequested(const TppPage& aPage) {
    bool requested = false;
    switch (m_pageSetting) {
    case TppPageSettingType::psAll: requested = true; break;
    case TppPageSettingType::psPageList:
        // Entries are compared as text, so "3" matches page 3 but "03" does not.
        requested = m_pageList.contains(QString::number(aPage.AbsolutePageNo()));
        break;
    case TppPageSettingType::psSinglePage:
        // The end is known only at the last page, so a number too high is corrected there: a
        // request for page 9 of 5 becomes 5 when page 5 is asked about, and that page is then
        // wanted. A number below 1 becomes 1 at page 1.
        if (aPage.LastPage() && aPage.AbsolutePageCount() < m_pageRequested)
            m_pageRequested = aPage.AbsolutePageCount();
        else if (m_pageRequested < 1 && aPage.AbsolutePageNo() == 1)
            m_pageRequested = 1;
        requested = aPage.AbsolutePageNo() == m_pageRequested;
        break;
    case TppPageSettingType::psFirstPage: requested = aPage.FirstPage(); break;
    case TppPageSettingType::psLastPage: requested = aPage.LastPage(); break;
    case TppPageSettingType::psPageRange: requested = false; break;
    }
    // Odd and even narrow the choice made above and go by the absolute number: a list of 2 and 3
    // with OddPages leaves only page 3.
    if (m_pageRange == OddPages) return requested && aPage.AbsolutePageNo() % 2 != 0;
    if (m_pageRange == EvenPages) return requested && aPage.AbsolutePageNo() % 2 == 0;
    return requested;
}

bool TppPageRequest::IsLastRequested(const TppPage& aPage) const {
    switch (m_pageSetting) {
    case TppPageSettingType::psAll:
    case TppPageSettingType::psLastPage: return aPage.LastPage();
    case TppPageSettingType::psPageList: return m_pageList.isEmpty();
    // Relies on IsRequested having been asked about this page first, as it may have just moved the
    // number to the last page.
    case TppPageSettingType::psSinglePage: return aPage.AbsolutePageNo() == m_pageRequested;
    case TppPageSettingType::psFirstPage: return aPage.FirstPage();
    case TppPageSettingType::psPageRange: return false;
    }
    return false;
}

void TppPageRequest::Merge(const TppPageRequest& aRequest) {
    const TppPageSettingType other = aRequest.m_pageSetting;
    // Only a single-page or first-page request can be merged page by page; any other kind widens
    // this request to all pages.
    if (other != TppPageSettingType::psSinglePage && other != TppPageSettingType::psFirstPage) {
        m_pageSetting = TppPageSettingType::psAll;
        return;
    }
    // Two different pages become a list: page 3 merged with page 7 gives "3" and "7". A first-page
    // request takes part with its PageRequested, which is 1 unless it was set.
    if ((m_pageSetting == TppPageSettingType::psSinglePage && m_pageRequested != aRequest.m_pageRequested) ||
        (m_pageSetting == TppPageSettingType::psFirstPage && aRequest.m_pageRequested != 1)) {
        m_pageSetting = TppPageSettingType::psPageList;
        m_pageList << QString::number(m_pageRequested) << QString::number(aRequest.m_pageRequested);
        return;
    }
    if (m_pageSetting == TppPageSettingType::psPageList) {
        const QString page = QString::number(aRequest.m_pageRequested);
        // A page already listed is not added twice.
        if (!m_pageList.contains(page)) m_pageList << page;
    }
}
