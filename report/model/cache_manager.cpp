/*
 * Runs the page cache of a report. Init collects the cacheables and gives each a slot in the
 * stream for its record size; saving, restoring and truncating then bind each cacheable to its
 * current stream before handing it the page number. Failed writes come back as events: the first
 * moves the streams to files, a later one stops the job. Clear detaches the cacheables before the
 * streams they point to are freed.
 */
#include "report/model/cache_manager.h"

#include "report/model/band.h"
#include "report/model/cache_stream.h"
#include "report/model/cacheable.h"
#include "report/model/component.h"
#include "report/model/custom_engine.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/errors.h"
#include "report/model/group.h"
#include "report/model/report_utils.h"
#include "report/page/resource_manager.h"

#include <QFile>

#include <algorithm>

namespace {
constexpr qint64 kDefaultMemoryLimit = 16 * 1024 * 1024;
}

TppCacheManager::TppCacheManager(TppCustomReport* aReport, TComponent* AOwner)
    : TppCommunicator(AOwner), m_report(aReport), m_tempFolder(ppGetTempPath()),
      m_budget(std::make_shared<report::MemoryBudget>()) {
    m_budget->Limit = kDefaultMemoryLimit;
    EventNotifies().set(report::ciCacheFirstWriteFailure);
    EventNotifies().set(report::ciCacheSecondWriteFailure);
}

TppCacheManager::~TppCacheManager() {
    m_destroying = true;
    Clear();
}

qint64 TppCacheManager::MemoryLimit() const { return m_budget->Limit; }
// The limit is checked only when a memory stream grows, so lowering it leaves the bytes already
// held in place and makes the next growth fail.
void TppCacheManager::SetMemoryLimit(qint64 aBytes) { m_budget->Limit = aBytes; }
qint64 TppCacheManager::MemoryUsed() const { return m_budget->Used; }

void TppCacheManager::Reset() {
    Clear();
    Init();
}

void TppCacheManager::Init() {
    if (!m_report) return;
    // Pipelines keep a per-page state only when their class is a cacheable.
    registerCacheable(qobject_cast<TppCacheable*>(static_cast<QObject*>(m_report->DataPipeline())));
    if (TppBand* detail = m_report->GetBand(TppBandType::btDetail))
        registerCacheable(qobject_cast<TppCacheable*>(static_cast<QObject*>(detail->GetDataPipeline())));
    if (TppCustomEngine* engine = m_report->Engine()) registerCacheable(engine);
    for (int i = 0; i < m_report->GroupCount(); ++i) registerCacheable(m_report->Groups(i));
    for (int i = 0; i < m_report->BandCount(); ++i) {
        TppBand* band = m_report->Bands(i);
        registerCacheable(band);
        for (int k = 0; k < band->ObjectCount(); ++k) registerCacheable(band->Objects(k));
    }
    // Slots are all given out before the first bind, because bind passes on the slot count. Three
    // cacheables with 8-byte records get slots 0, 1 and 2 and must each be told a count of 3;
    // binding in the same loop would tell the first one 1.
    for (TppCacheable* c : m_cacheables) allocateSlot(c);
    for (TppCacheable* c : m_cacheables) bind(c);
}

// Nulls and repeats are ignored, so Init can pass on a failed cast, or a detail pipeline that is
// also the report's. The vector's order decides the slots.
void TppCacheManager::registerCacheable(TppCacheable* aCacheable) {
    if (!aCacheable || !m_registered.insert(aCacheable).second) return;
    m_cacheables.push_back(aCacheable);
    aCacheable->AddEventNotify(this);
}

void TppCacheManager::unregisterCacheable(TppCacheable* aCacheable) {
    aCacheable->SetCacheStream(nullptr);
    aCacheable->RemoveEventNotify(this);  // the partners' link goes with the subscription
    forget(aCacheable);
}

// Compares addresses after converting the stored pointers up to TppCommunicator, because the
// argument may be an object that is being freed and must not be cast down. The other cacheables
// keep their slots.
void TppCacheManager::forget(const TppCommunicator* aCacheable) {
    // From the end: the cacheables leave in the reverse of their order (Clear, a band
    // freeing its components from the last).
    const auto it = std::find_if(m_cacheables.rbegin(), m_cacheables.rend(),
                                 [&](TppCacheable* c) { return static_cast<const TppCommunicator*>(c) == aCacheable; });
    if (it == m_cacheables.rend()) return;
    m_registered.erase(*it);
    // A reverse iterator's base lies one past its element, so it is advanced once first: for the
    // last of three entries, base is the end and the next one's base is index 2.
    m_cacheables.erase(std::next(it).base());
}

TppCacheManager::Key* TppCacheManager::findKey(int aRecordSize) {
    for (Key& k : m_keys)
        if (k.recordSize == aRecordSize) return &k;
    return nullptr;
}

std::unique_ptr<report::CacheStream> TppCacheManager::newFileStream() {
    const QString name = ppGetTempFileName(m_tempFolder, QStringLiteral("cch"));
    if (name.isEmpty()) return nullptr;
    // Noted before opening, so that deleteTempFiles also finds the file when Open fails.
    m_tempFiles << name;
    auto stream = report::FileCacheStream::Open(name);
    if (stream) stream->WriteAllowed = WriteAllowed;
    return stream;
}

// A record size of zero or less takes no slot, and bind then gives a null stream and a count of 0.
// The first cacheable of a size creates the stream and takes slot 0, the next takes slot 1.
void TppCacheManager::allocateSlot(TppCacheable* aCacheable) {
    const int size = aCacheable->CacheRecordSize();
    if (size <= 0) return;
    if (Key* key = findKey(size)) {
        aCacheable->SetCachePosition(++key->highestSlot);
        return;
    }
    Key key;
    key.recordSize = size;
    if (m_mode == smTempFile) {
        key.stream = newFileStream();
        if (!key.stream) stopJob();
    } else {
        key.stream = std::make_unique<report::MemoryCacheStream>(m_budget);
        key.stream->WriteAllowed = WriteAllowed;
    }
    m_keys.push_back(std::move(key));
    aCacheable->SetCachePosition(0);
}

void TppCacheManager::bind(TppCacheable* aCacheable) {
    Key* key = findKey(aCacheable->CacheRecordSize());
    aCacheable->SetCacheStream(key ? key->stream.get() : nullptr);
    aCacheable->SetCacheCount(key ? key->highestSlot + 1 : 0);
    aCacheable->SetCachePageCount(m_highestPage);
}

// Loops over a copy, since unregistering erases from m_cacheables. Going backwards matches the
// search order in forget, which then finds each entry at once.
void TppCacheManager::Clear() {
    const std::vector<TppCacheable*> cacheables = m_cacheables;
    for (TppCacheable* c : cacheables) {
        c->ResetCache(0);
        c->SetCachePageCount(-1);
    }
    m_highestPage = -1;
    for (auto it = cacheables.rbegin(); it != cacheables.rend(); ++it) unregisterCacheable(*it);
    // Destroying the streams closes their files, which must come before the files are deleted:
    // Windows does not remove an open file.
    m_keys.clear();
    deleteTempFiles();
}

void TppCacheManager::deleteTempFiles() {
    for (const QString& name : std::as_const(m_tempFiles))
        if (QFile::exists(name)) QFile::remove(name);
    m_tempFiles.clear();
}

void TppCacheManager::SaveToCache(int aPageNo) {
    // A copy, because a failed write inside the loop can lead through EventNotify to Clear, which
    // empties m_cacheables.
    const std::vector<TppCacheable*> cacheables = m_cacheables;
    for (TppCacheable* c : cacheables) {
        bind(c);
        c->SaveToCache(aPageNo);
    }
    // Saving an earlier page again does not lower the mark: with pages 0 to 4 saved, saving page 2
    // leaves it at 4.
    m_highestPage = std::max(m_highestPage, aPageNo);
}

void TppCacheManager::RestoreFromCache(int aPageNo) {
    const std::vector<TppCacheable*> cacheables = m_cacheables;
    for (TppCacheable* c : cacheables) {
        bind(c);
        c->RestoreFromCache(aPageNo);
    }
}

void TppCacheManager::Truncate(int aPageNo) {
    aPageNo = std::max(aPageNo, 0);
    for (TppCacheable* c : m_cacheables) {
        bind(c);
        c->ResetCache(aPageNo);
        c->SetCachePageCount(aPageNo - 1);
    }
    // Each page takes one record per slot. With 8-byte records, 3 slots and 5 pages kept, the
    // stream is cut to 120 bytes and the marks from record 15 on are dropped. A shorter stream is
    // not extended.
    for (Key& k : m_keys) {
        const qint64 count = k.highestSlot + 1;
        if (k.stream->Size() > qint64(k.recordSize) * count * aPageNo)
            k.stream->SetSize(qint64(k.recordSize) * count * aPageNo);
        k.stream->ForgetFrom(count * aPageNo);
    }
    m_highestPage = aPageNo - 1;
}

void TppCacheManager::moveToFiles() {
    // Already in file mode, so there is no further storage to fall back on.
    if (m_mode == smTempFile) stopJob();
    m_mode = smTempFile;
    for (Key& k : m_keys) {
        auto* memory = dynamic_cast<report::MemoryCacheStream*>(k.stream.get());
        if (!memory) continue;
        std::unique_ptr<report::CacheStream> file = newFileStream();
        if (!file || !file->Write(memory->Data())) stopJob();
        file->Seek(file->Size());
        // Without the marks, IsWritten would answer false for the records just copied.
        file->TakeWrittenFrom(*memory);
        k.stream = std::move(file);
    }
    // The cacheables still point to the memory streams freed above.
    for (TppCacheable* c : m_cacheables) bind(c);
}

// Does not return, so callers may use a stream right after their check.
void TppCacheManager::stopJob() {
    if (m_report && m_report->Engine() && m_report->Engine()->Busy()) m_report->Engine()->SetCancelled(true);
    // The cache is useless once the job stops: free it so no file stays behind.
    Clear();
    throw EPrintError(report::MessageText(284));
}

void TppCacheManager::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppCommunicator::Notify(aCommunicator, aOperation);
    // The leaving object is only dropped from the lists; no call is made on it.
    if (aOperation == ppopRemove) forget(aCommunicator);
}

void TppCacheManager::EventNotify(TppCommunicator* aCommunicator, int aEventID, TraParamList* aParams) {
    TppCommunicator::EventNotify(aCommunicator, aEventID, aParams);
    if (aEventID == report::ciCacheFirstWriteFailure)
        moveToFiles();
    else if (aEventID == report::ciCacheSecondWriteFailure)
        stopJob();
}
