/*
 * Runs a print job for a set of attached devices and keeps copies of finished pages for later
 * jobs. Publish starts the devices, merges what they ask for, and lets requestPages choose between
 * the cache and OnPageRequest. Pages from both sources pass through ReceivePage, which stores,
 * delivers and updates m_requestSatisfied, the flag that ends a request. Loops that start, feed or
 * end devices walk a copy of m_devices, because a device may attach or detach during the call.
 */
#include "report/output/publisher.h"

#include "report/output/device.h"
#include "report/page/page.h"

#include "platform/base/scope_exit.h"

#include <algorithm>
#include <exception>

TppPublisher::TppPublisher(TComponent* AOwner)
    : TppCommunicator(AOwner), m_mergedRequest(std::make_unique<TppPageRequest>()) {
    // Cached pages are copies, made command by command through the class registry.
    report::RegisterDrawCommands();
}

TppPublisher::~TppPublisher() {
    // The handlers called below may change m_devices, so the loop needs its own copy. Each link is
    // cleared first, so a handler finds the device already without a publisher.
    const std::vector<TppDevice*> devices = m_devices;
    for (TppDevice* d : devices) {
        d->m_publisher = nullptr;
        if (d->OnPublisherChange) d->OnPublisherChange(d);
    }
    clearCache();
}

QString TppPublisher::keyOf(int aPageNo) {
    // Padding to eight places makes the map's text order the page order: 2 gives seven blanks and
    // "2", which sorts before six blanks and "10". Store and look up through this function only.
    return QString::asprintf("%8d", aPageNo);
}

void TppPublisher::AddDevice(TppDevice* aDevice) {
    if (!aDevice) return;
    // A device covered by another one of its group is missing from m_devices, so the stacks are
    // searched too. Attaching a stacked device again changes nothing, not even its place.
    for (const auto& [group, stack] : m_exclusiveStacks)
        if (std::find(stack.begin(), stack.end(), aDevice) != stack.end()) return;
    if (aDevice->Exclusive()) {
        auto& stack = m_exclusiveStacks[aDevice->ExclusiveGroup().toLower()];
        // The former top leaves the job list but stays in the stack. After A and then B of one
        // group, the stack is {B, A} and only B is in m_devices.
        if (!stack.empty()) m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), stack.front()), m_devices.end());
        stack.insert(stack.begin(), aDevice);
    }
    if (std::find(m_devices.begin(), m_devices.end(), aDevice) == m_devices.end()) m_devices.push_back(aDevice);
    AddNotify(aDevice);
}

void TppPublisher::RemoveDevice(TppDevice* aDevice) {
    if (!aDevice) return;
    m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), aDevice), m_devices.end());
    if (aDevice->Exclusive()) {
        const auto it = m_exclusiveStacks.find(aDevice->ExclusiveGroup().toLower());
        if (it != m_exclusiveStacks.end()) {
            auto& stack = it->second;
            // Must be read before the erase. Only a departing top brings back the device below it;
            // that one goes to the end of m_devices, so it now comes last in a job.
            const bool wasTop = !stack.empty() && stack.front() == aDevice;
            stack.erase(std::remove(stack.begin(), stack.end(), aDevice), stack.end());
            if (wasTop && !stack.empty()) m_devices.push_back(stack.front());
        }
    }
    RemoveNotify(aDevice);
}

void TppPublisher::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    if (aOperation == TppOperationType::ppopRemove)
        if (auto* device = qobject_cast<TppDevice*>(aCommunicator)) {
            // A freed device: take it out of the list and its stack before the link goes.
            device->m_publisher = nullptr;
            m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), device), m_devices.end());
            // Searches every stack instead of asking the device for its group, as RemoveDevice
            // does.
            for (auto& [group, stack] : m_exclusiveStacks) {
                const bool wasTop = !stack.empty() && stack.front() == device;
                stack.erase(std::remove(stack.begin(), stack.end(), device), stack.end());
                if (wasTop && !stack.empty()) m_devices.push_back(stack.front());
            }
        }
    TppCommunicator::Notify(aCommunicator, aOperation);
}

void TppPublisher::Publish() {
    // Cleared before any device starts, so a StopDelivery that comes during StartJob still holds
    // for this job.
    m_deliveryStopped = false;
    const std::vector<TppDevice*> devices = m_devices;
    for (TppDevice* d : devices)
        if (d->Active()) d->StartJob();

    // While this is set, requestPages returns at once, so no pages are produced for a half-merged
    // request.
    m_merging = true;
    m_resetOnMerge = true;
    {
        const auto endMerge = base::ScopeExit([this] { m_merging = false; });
        for (TppDevice* d : std::vector<TppDevice*>(m_devices)) {
            if (!d->Active() || !d->Waiting()) continue;
            d->DoPageRequest();
            // The first waiting device's request replaces the old content; later ones are merged
            // into it. Once the setting is psAll, merging is skipped, as nothing can widen it.
            if (m_resetOnMerge) {
                m_mergedRequest->Assign(d->PageRequest());
                m_resetOnMerge = false;
            } else if (m_mergedRequest->PageSetting() != TppPageSettingType::psAll) {
                m_mergedRequest->Merge(*d->PageRequest());
            }
            // Cleared only when a device is waiting. With none, the flag keeps its earlier value,
            // and a true left by the last job makes requestPages do nothing.
            m_requestSatisfied = false;
        }
    }

    m_publishing = true;
    // Every active device ends its job, also when one before it fails to (a full disk):
    // the first failure is raised once all have ended.
    const auto endPublish = base::ScopeExit([this] {
        m_publishing = false;
        std::exception_ptr firstFailure;
        for (TppDevice* d : std::vector<TppDevice*>(m_devices)) {
            if (!d->Active()) continue;
            try {
                d->EndJob();
            } catch (...) {
                if (!firstFailure) firstFailure = std::current_exception();
            }
        }
        // Done before the rethrow, so a failed EndJob does not leave this job's request for the
        // next one.
        m_mergedRequest->Reset();
        m_resetOnMerge = true;
        if (firstFailure) std::rethrow_exception(firstFailure);
    });
    // Runs before the job ends: a file device then leaves no file of a failed run.
    const auto failJobs = base::ScopeFail([this] {
        for (TppDevice* d : std::vector<TppDevice*>(m_devices))
            if (d->Active()) d->JobFailed();
    });
    requestPages();
}

void TppPublisher::requestPages() {
    if (m_merging || m_requestSatisfied) return;
    // ReceivePage also sets this flag for each cached page, but the result of serveFromCache
    // overrides it. On false, the pages the report sends set it again.
    m_requestSatisfied = serveFromCache();
    if (!m_requestSatisfied && OnPageRequest) OnPageRequest(this, m_mergedRequest.get());
}

void TppPublisher::deliver(TppPage& aPage) {
    if (m_deliveryStopped) return;
    for (TppDevice* d : std::vector<TppDevice*>(m_devices))
        if (d->Active() && d->Waiting()) d->ReceivePage(aPage);
}

void TppPublisher::ReceivePage(TppPage& aPage) {
    // Stored before delivery, and independently of it: pages that arrive after StopDelivery can
    // still be cached.
    cachePage(aPage);
    deliver(aPage);
    m_requestSatisfied = m_mergedRequest->IsLastRequested(aPage);
    // The first last page fixes the count; it then stands until Reset or InvalidatePages.
    if (!m_pageCountKnown && aPage.LastPage()) {
        m_pageCountKnown = true;
        m_pageCount = aPage.AbsolutePageNo();
    }
}

void TppPublisher::cachePage(TppPage& aPage) {
    // A page being served is the cached object itself. Without the m_servingFromCache test, the
    // erase below would destroy it while it is still being copied and delivered.
    if (!m_cachePages || m_servingFromCache || !aPage.Final() || aPage.PassedOver()) return;
    const QString key = keyOf(aPage.AbsolutePageNo());
    m_cache.erase(key);
    auto copy = std::make_unique<TppPage>();
    copy->Assign(&aPage);
    copy->SetPassedOver(false);
    TppPage* added = copy.get();
    m_cache[key] = std::move(copy);
    if (m_cache.size() <= 1) return;
    for (auto& [k, cached] : m_cache) {
        if (cached.get() == added) continue;
        bool changed = false;
        // Counts only grow: if pages 1 and 2 were stored with a count of 2 and page 3 arrives with
        // 3, both are raised to 3.
        if (cached->AbsolutePageCount() < added->AbsolutePageCount()) {
            cached->SetAbsolutePageCount(added->AbsolutePageCount());
            changed = true;
        }
        // The page count a page shows is that of its own numbering: the report's, a group's
        // that starts its page numbers again, or a section's.
        if (cached->ControlGroupBreakNo() == added->ControlGroupBreakNo() &&
            cached->PageNumbering() == added->PageNumbering() && cached->PageCount() < added->PageCount()) {
            cached->SetPageCount(added->PageCount());
            changed = true;
        }
        if (changed && cached->HasPageCountCommands()) cached->UpdatePageCountCommands(nullptr);
    }
}

bool TppPublisher::serveFromCache() {
    if (!m_cachePages) return false;
    m_servingFromCache = true;
    const auto endServe = base::ScopeExit([this] { m_servingFromCache = false; });
    TppPageRequest& request = *m_mergedRequest;
    switch (request.PageSetting()) {
    case TppPageSettingType::psAll: {
        TppPage* first = GetCachedPage(1);
        // The cache must hold the whole report: with a count of 3 and two pages cached, the report
        // generates the request instead.
        if (!m_pageCountKnown || !first || int(m_cache.size()) != first->AbsolutePageCount()) return false;
        const int count = first->AbsolutePageCount();
        for (int i = 1; i <= count && !m_deliveryStopped; ++i) {
            TppPage* page = GetCachedPage(i);
            if (!page) return false;
            ReceivePage(*page);
        }
        // Also reached when delivery was stopped midway: the request then counts as served and the
        // report is not asked for the rest.
        return true;
    }
    case TppPageSettingType::psPageList: {
        // Served only when every listed page is cached; otherwise the report generates the
        // request, so each page reaches each device once.
        std::vector<TppPage*> pages;
        for (const QString& entry : request.PageList()) {
            // An entry that is not a number converts to 0, which is looked up like any other page
            // number.
            TppPage* page = GetCachedPage(entry.trimmed().toInt());
            if (!page) return false;
            pages.push_back(page);
        }
        if (pages.empty()) return false;
        for (TppPage* page : pages) {
            if (m_deliveryStopped) break;
            ReceivePage(*page);
        }
        return true;
    }
    case TppPageSettingType::psSinglePage:
        if (TppPage* page = GetCachedPage(request.PageRequested())) {
            ReceivePage(*page);
            return true;
        }
        return false;
    case TppPageSettingType::psFirstPage:
        if (TppPage* page = GetCachedPage(1)) {
            ReceivePage(*page);
            return true;
        }
        return false;
    case TppPageSettingType::psLastPage:
        // Without a known count, the highest cached page need not be the last one.
        if (!m_pageCountKnown) return false;
        if (TppPage* page = GetCachedPage(m_pageCount)) {
            ReceivePage(*page);
            return true;
        }
        return false;
    // Ranges are left to the report even when all their pages are cached.
    case TppPageSettingType::psPageRange: return false;
    }
    return false;
}

void TppPublisher::clearCache() {
    m_cache.clear();
}

void TppPublisher::Reset() {
    m_pageCountKnown = false;
    m_pageCount = 0;
    m_requestSatisfied = false;
    m_mergedRequest->Reset();
    m_resetOnMerge = true;
    clearCache();
}

// Unlike Reset, keeps the merged request and m_resetOnMerge, so a request already collected stays
// usable.
void TppPublisher::InvalidatePages() {
    m_pageCountKnown = false;
    m_pageCount = 0;
    m_requestSatisfied = false;
    clearCache();
}

void TppPublisher::ResetDevices() {
    for (TppDevice* d : std::vector<TppDevice*>(m_devices))
        if (d->Active()) d->Reset();
}

void TppPublisher::CancelJobs() {
    for (TppDevice* d : std::vector<TppDevice*>(m_devices))
        if (d->Active() && d->Waiting()) d->CancelJob();
}

void TppPublisher::SetStatus(const QString& aText) {
    for (TppDevice* d : std::vector<TppDevice*>(m_devices)) d->SetStatus(aText);
}

QString TppPublisher::GetStatus() const {
    // The first non-empty status in list order wins.
    for (TppDevice* d : m_devices)
        if (!d->Status().isEmpty()) return d->Status();
    return QString();
}

bool TppPublisher::HasOnlyScreenDevices() const {
    // Compares the exact class name, so a subclass with its own meta-object counts as another kind
    // of device. With no devices the answer is true.
    for (TppDevice* d : m_devices)
        if (QString::fromLatin1(d->metaObject()->className()).compare(QLatin1String("TppScreenDevice"), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// The cache keeps ownership. The pointer ends when the page is stored again or the cache is
// cleared, so don't hold it across either.
TppPage* TppPublisher::GetCachedPage(int aPageNo) const {
    const auto it = m_cache.find(keyOf(aPageNo));
    return it != m_cache.end() ? it->second.get() : nullptr;
}
