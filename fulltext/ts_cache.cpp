#include "fulltext/ts_cache.h"

#include "fulltext/cx_container.h"
#include "fulltext/cx_pack.h"
#include "fulltext/cx_strings.h"
#include "fulltext/ts_engine.h"
#include "fulltext/errors.h"
#include "fulltext/internal/cache_blocks.h"

#include "platform/base/assert.h"


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace fulltext::cache_blocks;

// ---------------------------------------------------------------------------------------
// TtsCustomCache

TtsCustomCache::TtsCustomCache(QObject* owner) : TtsBaseCache(owner) {
    m_rawSets.MakeHead();
    m_collectingSets.MakeHead();
    m_dict.OnDisposeData = [this](fulltext::CxData d) {
        if (d) FreeBlock(asBlock(d));
    };
    m_notifyMask = m_notifyMask.With(TEngineState::esCollect);
}

TtsCustomCache::~TtsCustomCache() {
    AnnounceRemoval();
    freeEveryBlock();
    releaseFreeLists();
}

void TtsCustomCache::SetMemoryLimit(int value) {
    m_memoryLimitBytes = value <= 0xFFFFF ? qint64(value) * 1024 : qint64(value);
}

void TtsCustomCache::SetAltMemMgr(bool on) {
    if (on == m_altMemMgr) return;
    if (!on) releaseFreeLists();
    m_altMemMgr = on;
    m_notifyMask = on ? m_notifyMask.With(TEngineState::esCollect) : m_notifyMask.Without(TEngineState::esCollect);
}

fulltext::Block TtsCustomCache::AllocBlock(int size) {
    if (size < 12) size = 12;
    const int rounded = roundUp16(size);
    void* block = nullptr;
    if (m_altMemMgr) {
        if (rounded <= 128) {
            void*& head = m_small[std::size_t(rounded / 16 - 1)];
            if (head) {
                block = head;
                head = nextOf(block);
            }
        } else if (const std::size_t at = std::size_t(rounded / 16 - 9); at < m_chains.size() && m_chains[at].head) {
            Chain& c = m_chains[at];
            block = c.head;
            c.head = nextOf(block);
            --c.length;
        }
        if (block) m_freeBytes -= rounded;
    }
    if (!block) {
        block = std::malloc(std::size_t(rounded));
        if (!block) throw std::bad_alloc();
    }
    auto* b = static_cast<fulltext::Block>(block);
    fulltext::WriteInt32(b + 8, size);
    account(rounded, 0);
    return b;
}

void TtsCustomCache::FreeBlock(fulltext::Block block) {
    if (!block) return;
    const int rounded = roundUp16(std::max(12, std::abs(fulltext::BlockSize(block))));
    account(-rounded, 0);
    if (!m_altMemMgr) {
        std::free(block);
        return;
    }
    if (rounded <= 128) {
        void*& head = m_small[std::size_t(rounded / 16 - 1)];
        setNext(block, head);
        head = block;
    } else {
        const std::size_t at = std::size_t(rounded / 16 - 9);
        if (at >= m_chains.size()) {
            const std::size_t from = m_chains.size();
            m_chains.resize(at + 1);
            for (std::size_t i = from; i <= at; ++i) m_chains[i].size = int(i + 9) * 16;
        }
        Chain& c = m_chains[at];
        setNext(block, c.head);
        c.head = block;
        ++c.length;
    }
    account(0, rounded);
}

void TtsCustomCache::releaseFreeLists() {
    for (void*& head : m_small) {
        while (head) {
            void* next = nextOf(head);
            std::free(head);
            head = next;
        }
    }
    for (Chain& c : m_chains) {
        while (c.head) {
            void* next = nextOf(c.head);
            std::free(c.head);
            c.head = next;
        }
    }
    m_chains.clear();
    m_freeBytes = 0;
}

void TtsCustomCache::freeEveryBlock() {
    m_dict.Clear();  // disposes (frees) every block
}

int TtsCustomCache::DirtyCount() const {
    int dirty = 0;
    m_dict.ForEach([&](const TCxDictNode& n) {
        if (n.Data && fulltext::IsDirty(asBlock(n.Data))) ++dirty;
        return true;
    });
    return dirty;
}

bool TtsCustomCache::Lookup(QStringView word, fulltext::Block& oldBlock, bool create, int newestStamp,
                            fulltext::Block& block) {
    ++m_access;
    oldBlock = nullptr;
    block = nullptr;
    TwbDictNode* node = m_dict.Lookup(word);
    if (!node) {
        if (!create) return false;
        if (m_rawSize < 12) throw ETessick(fulltext::msgInvalidBlockSize);
        block = AllocBlock(m_rawSize);
        std::memset(block + 12, 0, std::size_t(m_rawSize - 12));
        fulltext::WriteInt32(block + 4, 0);
        fulltext::SetBlockStamp(block, m_access);
        touchRaw(m_dict.AddAfterMiss(word.toString(), asData(block)));
        ++m_additions;
        return false;
    }
    ++m_hits;
    fulltext::Block current = asBlock(node->Data);
    if (!current) return true;  // an omitted word
    const std::int32_t stamp = fulltext::BlockStamp(current);
    if (std::abs(stamp) > newestStamp) return true;  // already handled for this record
    const bool dirty = stamp < 0;
    if (node->Collecting) {
        collectingToRaw(node);
        current = asBlock(node->Data);
    }
    // The form is told by the block's count field (negative for a compressed set), never by
    // its size alone: a compressed set can take exactly the raw size.
    if (!fulltext::IsCompressedBlock(current) && fulltext::BlockSize(current) == m_rawSize) {
        block = current;
    } else {
        // A compressed set, or a raw one of another run's size: a fresh raw block takes its
        // place; the caller expands the old one into it and frees the old one.
        block = AllocBlock(m_rawSize);
        std::memset(block + 12, 0, std::size_t(m_rawSize - 12));
        fulltext::WriteInt32(block + 4, 0);
        node->Data = asData(block);
        oldBlock = current;
    }
    fulltext::SetBlockStamp(block, dirty ? -m_access : m_access);
    touchRaw(node);
    return true;
}

void TtsCustomCache::AddEntry(const QString& word, fulltext::Block block) {
    ++m_access;
    if (block) fulltext::SetBlockStamp(block, m_access);
    TwbDictNode* node = m_dict.AddWord(word, asData(block));
    if (block && !fulltext::IsCompressedBlock(block)) touchRaw(node);
    ++m_additions;
}

bool TtsCustomCache::HoldsSet(QStringView word) {
    const TwbDictNode* node = m_dict.Lookup(word);
    return node && asBlock(node->Data) != nullptr;
}

void TtsCustomCache::RemoveWord(QStringView word) {
    if (!m_dict.Lookup(word)) return;
    m_dict.RemoveEntry(word);
    ++m_removals;
}

void TtsCustomCache::Iterate(bool freeBlocks, bool reset, const TVisitor& visitor) {
    if (visitor) {
        bool changed = false;
        m_dict.VisitNodes([&](TwbDictNode& node, bool& remove) {
            if (node.Collecting) finishCollecting(&node);
            fulltext::CxData& data = node.Data;
            fulltext::Block b = asBlock(data);
            visitor(node.Name, b, remove);
            if (remove) ++m_removals;
            else if (asData(b) != data) changed = true;
            data = asData(b);
        });
        if (changed && !freeBlocks && !reset) relinkRawSets();
    }
    if (freeBlocks) {
        m_dict.VisitNodes([&](TwbDictNode& node, bool&) {
            if (node.Data) FreeBlock(asBlock(node.Data));
            node.Data = 0;
            node.Collecting = false;
        });
    }
    if (reset) {
        releaseFreeLists();
        m_dict.Clear();
        m_access = m_threshold = m_flushMark = 0;
        m_hits = m_additions = m_removals = 0;
    }
}

void TtsCustomCache::relinkRawSets() {
    std::vector<std::pair<std::int32_t, TwbDictNode*>> raw;
    m_dict.ForEach([&](const TCxDictNode& n) {
        auto* node = static_cast<TwbDictNode*>(const_cast<TCxDictNode*>(&n));
        node->UnlinkFromList();
        const fulltext::Block b = asBlock(n.Data);
        if (b && node->Collecting) node->LinkLast(m_collectingSets);
        else if (b && !fulltext::IsCompressedBlock(b)) raw.push_back({std::abs(fulltext::BlockStamp(b)), node});
        return true;
    });
    std::stable_sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& r : raw) r.second->LinkLast(m_rawSets);
}

void TtsCustomCache::CheckMemory(TtsEngine* engine) {
    // While a build collects, its sets grow through a row of block sizes, and the blocks they
    // leave behind pile up on the free lists, where only a set of the same size takes them
    // again (at 290,000 records more than the sets themselves). Once the lists hold more
    // than a quarter of the bytes in use they go back to the heap, which serves every size.
    if (m_freeBytes > kFreeListSlack && m_freeBytes * 4 > m_bytesInUse && engine &&
        engine->States().Contains(TEngineState::esCollect))
        releaseFreeLists();
    if (m_memoryLimitBytes <= 0 || m_bytesInUse <= m_memoryLimitBytes || !engine) return;
    m_threshold += (m_access - m_threshold) / 2;

    // The raw sets used longest ago are compressed.
    TtsBaseBits* bits = engine->Bits();
    if (engine->BufferSize() < bits->CompressedMax()) engine->SetBufferSize(bits->CompressedMax());
    const qint64 before = m_bytesInUse;
    // The raw-set list is in order of last use: its front holds every raw set used at or
    // before the threshold.
    int previousStamp = 0;
    for (fulltext::EntryListLink* link = m_rawSets.NextInList(); link != &m_rawSets;) {
        auto* node = static_cast<TwbDictNode*>(link);
        link = link->NextInList();
        fulltext::Block b = asBlock(node->Data);
        if (!b || node->Collecting || fulltext::IsCompressedBlock(b)) {
            node->UnlinkFromList();  // compressed, dropped or collecting since
            continue;
        }
        const int stamp = std::abs(fulltext::BlockStamp(b));
        // Out of order, the pass could stop before sets it should compress: only memory
        // would be kept longer, so a release build goes on.
        DOSSARA_ASSERT(stamp >= previousStamp, (void)0);
        previousStamp = stamp;
        if (stamp > m_threshold) break;
        if (fulltext::BlockSize(b) != bits->RawSize()) continue;  // a set of another run's size
        const int size = bits->Compress(b, engine->Buffer());
        fulltext::Block compressed = AllocBlock(size);
        std::memcpy(compressed, engine->Buffer(), std::size_t(size));
        FreeBlock(b);
        node->Data = asData(compressed);
        node->UnlinkFromList();
    }
    // Every collecting set used at or before the threshold: a list gives back its unused
    // room, a window is compressed when that is smaller. Sets used since go to the back of
    // the list; the pass ends where the first of them now stands.
    fulltext::EntryListLink* movedFirst = nullptr;
    for (fulltext::EntryListLink* link = m_collectingSets.NextInList(); link != &m_collectingSets && link != movedFirst;) {
        auto* node = static_cast<TwbDictNode*>(link);
        link = link->NextInList();
        fulltext::Block b = asBlock(node->Data);
        if (!b || !node->Collecting) {
            node->UnlinkFromList();  // finished or dropped since
            continue;
        }
        if (std::abs(fulltext::BlockStamp(b)) > m_threshold) {
            node->LinkLast(m_collectingSets);
            if (!movedFirst) movedFirst = node;
            continue;
        }
        node->UnlinkFromList();
        if (readField(b, kFormAt) == kWindow) {
            fillScratch(b);
            const int size = TtsBits::CompressSet(m_scratch, m_compressOut.data(), readField(b, kFirstAt),
                                                  readField(b, kLastAt));
            clearScratch(b);
            if (roundUp16(size) < fulltext::BlockSize(b)) {
                fulltext::Block compressed = AllocBlock(size);
                std::memcpy(compressed, m_compressOut.data(), std::size_t(size));
                fulltext::SetBlockStamp(compressed, fulltext::BlockStamp(b));
                FreeBlock(b);
                node->Data = asData(compressed);
                node->Collecting = false;
                continue;
            }
        }
        const int used = usedBytes(b);
        if (roundUp16(used) < fulltext::BlockSize(b)) node->Data = asData(moveCollecting(b, roundUp16(used)));
    }
    const qint64 freed = before - m_bytesInUse;

    if (engine->States().Contains(TEngineState::esCollect)) {
        // While an index build collects, nothing is written: when compressing freed less than
        // 1,000,000 bytes the limit grows instead, by 1,000,000 bytes or, once that is less, by
        // a quarter of itself. Growing geometrically keeps the number of checks (each one
        // compressing every set not used since the threshold) logarithmic in the memory a
        // build needs, and a quarter keeps the limit within a quarter above what fixed steps
        // would reach (growing by the whole limit could double the peak of a large build).
        if (freed < 1000000) m_memoryLimitBytes += std::max<qint64>(1000000, m_memoryLimitBytes / 4);
        return;
    }
    if (double(m_threshold - m_flushMark) > double(m_access - m_flushMark) * kFlushPercent &&
        qobject_cast<TtsReadEngine*>(engine)) {
        m_flushMark = int(std::lround((1.0 - kFlushPercent) * double(m_access - m_flushMark) + m_flushMark));
        engine->FlushOld();
    }
}

fulltext::CacheStatistics TtsCustomCache::Statistics() const {
    fulltext::CacheStatistics s;
    s.thresholdStamp = m_threshold;
    s.bytesInUse = int(std::min<qint64>(m_bytesInUse, INT_MAX));
    s.accessCounter = m_access;
    s.freeListBytes = int(std::min<qint64>(m_freeBytes, INT_MAX));
    s.flushMark = m_flushMark;
    m_dict.ForEach([&](const TCxDictNode& n) {
        const fulltext::Block b = asBlock(n.Data);
        if (!b) {
            ++s.entriesWithoutSet;
            return true;
        }
        if (fulltext::IsCompressedBlock(b)) ++s.compressedEntries;
        else ++s.rawEntries;
        if (fulltext::IsDirty(b)) ++s.dirtyEntries;
        return true;
    });
    return s;
}

void TtsCustomCache::StateEntered(TtsBase* sender, TEngineState state) {
    TtsBaseCache::StateEntered(sender, state);
    auto* engine = qobject_cast<TtsEngine*>(sender);
    if (engine && engine->Bits() &&
        (state == TEngineState::esMake || state == TEngineState::esUpdate || state == TEngineState::esSearch))
        m_rawSize = engine->Bits()->RawSize();
    if (state == TEngineState::esMake) {
        // A build meets every word of the records (and with word pairs every pair, ten times
        // as many keys): the slot count keeps growing with them, so that a look-up walks a
        // few nodes, not a chain of ten or more cache misses.
        m_dict.MaxHashSize = kBuildMaxSlots;
        m_dict.GrowthPercent = kBuildGrowthPercent;
        m_dict.OddGrowth = true;
        m_dict.Resize(10000);
    } else if (state == TEngineState::esUpdate) {
        m_dict.MaxHashSize = 50000;
        m_dict.GrowthPercent = 300;
        m_dict.OddGrowth = false;
        m_dict.Resize(5000);
    }
}

void TtsCustomCache::StateLeft(TtsBase* sender, TEngineState state) {
    TtsBaseCache::StateLeft(sender, state);
    if (state == TEngineState::esCollect && m_altMemMgr) releaseFreeLists();
}
