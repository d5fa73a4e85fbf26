// The word dictionary of the word cache (TwbDictionary) and the pool its nodes come from.

#include "fulltext/ts_cache.h"

#include "fulltext/internal/cache_blocks.h"

#include "platform/base/assert.h"

#include <cstring>
#include <new>

using namespace fulltext::cache_blocks;

namespace {

/// Copies the `length` (at most TwbDictNode::kShortName) characters of `chars` to the front
/// of `out`, which is zero, with fixed-size moves (two that may overlap) instead of a call
/// to memcpy with a size known only now: every look-up of a short word does it.
inline void copyShort(std::uint64_t* out, const QChar* chars, qsizetype length) {
    auto* to = reinterpret_cast<unsigned char*>(out);
    const auto* from = reinterpret_cast<const unsigned char*>(chars);
    const std::size_t n = std::size_t(length) * sizeof(char16_t);
    if (n >= 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n == 2) {
        std::memcpy(to, from, 2);
    }
}

/// Starts loading every cache line of `node` (up to three: a node is not aligned to them).
inline void prefetchNode(const TCxDictNode* node) {
    const auto* p = reinterpret_cast<const char*>(node);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + sizeof(TwbDictNode) - 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// NodePool and the nodes' own allocation

namespace {

/// Bytes in front of a node: where it goes back to (its pool, or null for the heap).
constexpr std::size_t kNodeHeader = 16;

fulltext::NodePool*& poolOfNode(void* node) {
    return *reinterpret_cast<fulltext::NodePool**>(static_cast<char*>(node) - kNodeHeader);
}

}  // namespace

void* fulltext::NodePool::Allocate() {
    ++m_live;
    if (m_free) {
        void* slot = m_free;
        m_free = nextOf(slot);
        return slot;
    }
    if (m_next == m_end) {
        void* chunk = ::operator new(kChunkBytes, std::align_val_t(64));
        try {
            m_chunks.push_back(chunk);
        } catch (const std::exception&) {  // bad_alloc or length_error of the chunk list
            ::operator delete(chunk, std::align_val_t(64));
            --m_live;
            throw;
        }
        m_next = static_cast<char*>(chunk);
        m_end = m_next + kChunkBytes;
    }
    void* slot = m_next;
    m_next += kSlotBytes;
    return slot;
}

void fulltext::NodePool::Release(void* slot) {
    setNext(slot, m_free);
    m_free = slot;
    if (--m_live == 0) releaseChunks();
}

void fulltext::NodePool::releaseChunks() {
    for (void* chunk : m_chunks) ::operator delete(chunk, std::align_val_t(64));
    m_chunks.clear();
    m_free = nullptr;
    m_next = m_end = nullptr;
    m_live = 0;
}

void* TwbDictNode::operator new(std::size_t size) {
    char* block = static_cast<char*>(::operator new(size + kNodeHeader));
    void* node = block + kNodeHeader;
    poolOfNode(node) = nullptr;
    return node;
}

void* TwbDictNode::operator new(std::size_t size, fulltext::NodePool& pool) {
    static_assert(sizeof(TwbDictNode) + kNodeHeader <= fulltext::NodePool::kSlotBytes);
    DOSSARA_ASSERT(size + kNodeHeader <= fulltext::NodePool::kSlotBytes, return operator new(size));
    char* slot = static_cast<char*>(pool.Allocate());
    void* node = slot + kNodeHeader;
    poolOfNode(node) = &pool;
    return node;
}

void TwbDictNode::operator delete(void* node, std::size_t) {
    if (!node) return;
    void* block = static_cast<char*>(node) - kNodeHeader;
    if (fulltext::NodePool* pool = poolOfNode(node)) pool->Release(block);
    else ::operator delete(block);
}

void TwbDictNode::operator delete(void* node, fulltext::NodePool& pool) {
    pool.Release(static_cast<char*>(node) - kNodeHeader);
}

// ---------------------------------------------------------------------------------------
// TwbDictionary

TwbDictionary::~TwbDictionary() {
    TCxDictionary::Clear();
}

TwbDictionary::TwbDictionary(int hashSize) : TCxDictionary(hashSize) {
    HashProc = &TwbDictionary::ElfHash;
    static const bool registered = [] {
        fulltext::RegisterCxClass(QStringLiteral("TwbDictionary"), QStringLiteral("TCxDictionary"));
        fulltext::RegisterCxClass(QStringLiteral("TwbDictNode"), QStringLiteral("TCxDictNode"));
        return true;
    }();
    (void)registered;
}

std::uint32_t TwbDictionary::ElfHash(QStringView word, std::uint32_t slotCount) {
    return slotCount == 0 ? 0 : ElfHashValue(word) % slotCount;
}

int TwbDictionary::Equal(QStringView a, QStringView b) const {
    if (m_codePageCompare) return QString::localeAwareCompare(a, b);
    return a.compare(b, Qt::CaseSensitive);
}

std::unique_ptr<TCxDictNode> TwbDictionary::MakeNode(const QString& name, fulltext::CxData data) {
    return makeNode(name, data, ElfHashValue(name));
}

std::unique_ptr<TwbDictNode> TwbDictionary::makeNode(const QString& name, fulltext::CxData data, std::uint32_t hash) {
    std::unique_ptr<TwbDictNode> node(new (*m_pool) TwbDictNode(name, data));
    node->Hash = hash;
    if (name.size() <= TwbDictNode::kShortName) {
        node->ShortLength = std::uint32_t(name.size());
        std::copy(name.utf16(), name.utf16() + name.size(), node->ShortName);
    }
    return node;
}

TwbDictNode* TwbDictionary::Lookup(QStringView word) {
    const bool elf = !m_codePageCompare && HashProc == &TwbDictionary::ElfHash;
    return Lookup(word, elf ? ElfHashValue(word) : 0);
}

TwbDictNode* TwbDictionary::Lookup(QStringView word, std::uint32_t h) {
    TCxDictNode* previous = nullptr;
    TCxDictNode* node = nullptr;
    if (m_codePageCompare || HashProc != &TwbDictionary::ElfHash) {
        m_missSlot = SlotOf(word);
        node = FindInSlot(word, m_missSlot, previous);
    } else {
        // The common case without a virtual call per node; names are read only where the
        // whole hash value agrees.
        const std::uint32_t slotCount = std::uint32_t(m_slots.size());
        if (slotCount != m_modDivisor) {
            m_modDivisor = slotCount;
            m_modMagic = ~std::uint64_t(0) / slotCount + 1;
        }
        m_missHash = h;
        // h mod slotCount without a division (exact for 32-bit operands).
        m_missSlot = std::uint32_t((static_cast<unsigned __int128>(m_modMagic * h) * slotCount) >> 64);
        const qsizetype length = word.size();
        const QChar* chars = word.data();
        if (length <= TwbDictNode::kShortName) {
            // The word zero-padded as the nodes keep it, compared as three 8-byte words.
            static_assert(sizeof(TwbDictNode::ShortName) == 3 * sizeof(std::uint64_t));
            std::uint64_t padded[3] = {0, 0, 0};
            copyShort(padded, chars, length);
            auto sameName = [&padded](const TwbDictNode* w) {
                std::uint64_t kept[3];
                std::memcpy(kept, w->ShortName, sizeof kept);
                return ((kept[0] ^ padded[0]) | (kept[1] ^ padded[1]) | (kept[2] ^ padded[2])) == 0;
            };
            for (TCxDictNode* n = m_slots[m_missSlot].get(); n; n = n->Next.get()) {
                const auto* w = static_cast<TwbDictNode*>(n);
                if (w->Hash == h && w->ShortLength == std::uint32_t(length) && sameName(w)) {
                    node = n;
                    break;
                }
                previous = n;
            }
        } else {
            for (TCxDictNode* n = m_slots[m_missSlot].get(); n; n = n->Next.get()) {
                if (static_cast<TwbDictNode*>(n)->Hash == h && n->Name.size() == length &&
                    std::equal(chars, chars + length, n->Name.constData())) {
                    node = n;
                    break;
                }
                previous = n;
            }
        }
    }
    if (!node) return nullptr;
    MoveToHead(m_missSlot, previous);
    return static_cast<TwbDictNode*>(m_slots[m_missSlot].get());
}

TwbDictNode* TwbDictionary::AddAfterMiss(const QString& word, fulltext::CxData data) {
    // The hash the look-up took, not worked out again (only the ELF look-up has it).
    const bool elf = !m_codePageCompare && HashProc == &TwbDictionary::ElfHash;
    auto* node = static_cast<TwbDictNode*>(
        LinkAtHead(m_missSlot, makeNode(word, data, elf ? m_missHash : ElfHashValue(word))));
    ++m_count;
    growIfDue();
    return node;
}

TwbDictNode* TwbDictionary::AddWord(const QString& word, fulltext::CxData data) {
    AddEntry(word, data);  // the new node heads its slot's chain
    auto* node = static_cast<TwbDictNode*>(m_slots[SlotOf(word)].get());
    growIfDue();
    return node;
}

void TwbDictionary::growIfDue() {
    const qint64 slotCount = HashSize();
    if (qint64(m_count) * 100 <= slotCount * GrowthPercent) return;
    qint64 grown = std::min<qint64>(slotCount * GrowthFactor / 100, MaxHashSize);
    if (OddGrowth && grown % 2 == 0) grown += grown < MaxHashSize ? 1 : -1;
    if (grown <= slotCount) return;
    if (m_codePageCompare || HashProc != &TwbDictionary::ElfHash) {
        Resize(int(grown));
        return;
    }
    // Resize's rehash, in its order (slot by slot, chain by chain, each node heading its new
    // chain), from the hash values the nodes keep instead of hashing every name again.
    std::vector<std::unique_ptr<TCxDictNode>> old = std::move(m_slots);
    m_slots = std::vector<std::unique_ptr<TCxDictNode>>(std::size_t(grown));
    ClearOccupied();
    const std::uint32_t newSlotCount = std::uint32_t(grown);
    constexpr std::size_t kAhead = 8;  // chain heads loaded ahead, so that their misses overlap
    for (std::size_t at = 0; at < old.size(); ++at) {
        if (at + kAhead < old.size())
            if (const TCxDictNode* ahead = old[at + kAhead].get()) __builtin_prefetch(ahead);
        std::unique_ptr<TCxDictNode> n = std::move(old[at]);
        while (n) {
            std::unique_ptr<TCxDictNode> rest = std::move(n->Next);
            const std::uint32_t slot = static_cast<TwbDictNode*>(n.get())->Hash % newSlotCount;
            LinkAtHead(slot, std::move(n));
            n = std::move(rest);
        }
    }
}

bool TwbDictionary::Prefetch(const QStringView* words, int count, std::uint32_t* hashes) const {
    const std::uint32_t slotCount = std::uint32_t(m_slots.size());
    if (m_codePageCompare || HashProc != &TwbDictionary::ElfHash || slotCount == 0) return false;
    // The slot of a hash as Lookup takes it, by a multiplication instead of a division (three
    // divisions a word cost as much as the hashing).
    const std::uint64_t magic = ~std::uint64_t(0) / slotCount + 1;
    auto slotOf = [magic, slotCount](std::uint32_t h) {
        return std::uint32_t((static_cast<unsigned __int128>(magic * h) * slotCount) >> 64);
    };
    // A pass per step, so that the loads of one pass overlap: the chain heads, the nodes
    // heading them (the one a word is found in most often; see Lookup), then the set each
    // of those holds when its hash agrees, or else the node after it.
    for (int i = 0; i < count; ++i) {
        hashes[i] = ElfHashValue(words[i]);
        __builtin_prefetch(&m_slots[slotOf(hashes[i])]);
    }
    for (int i = 0; i < count; ++i) {
        const TCxDictNode* head = m_slots[slotOf(hashes[i])].get();
        if (head) prefetchNode(head);
    }
    for (int i = 0; i < count; ++i) {
        const auto* head = static_cast<const TwbDictNode*>(m_slots[slotOf(hashes[i])].get());
        if (!head) continue;
        if (head->Hash == hashes[i]) {
            __builtin_prefetch(reinterpret_cast<const void*>(head->Data));
        } else if (const TCxDictNode* next = head->Next.get()) {
            prefetchNode(next);
        }
    }
    return true;
}

void TwbDictionary::VisitAll(const TVisitProc& visit) {
    VisitNodes([&](TwbDictNode& node, bool& remove) { visit(node.Name, node.Data, remove); });
}

void TwbDictionary::VisitNodes(const TNodeVisitProc& visit) {
    // Nodes lie scattered in memory: the heads of the chains a few slots on are loaded ahead,
    // and nearer on what the visitor reads of them (their set and name), so that the cache
    // misses of successive slots overlap.
    constexpr std::uint32_t kNodeAhead = 8;
    constexpr std::uint32_t kDataAhead = 4;
    // The walk stops once every node has been seen (the nodes kept so far are all there
    // are): a dictionary of a few words (the query's) has most of its slots empty, and an
    // empty one (a cache with nothing to flush) has nothing to walk. It begins at the first
    // slot a node was linked into since the dictionary was last empty.
    qint64 kept = 0;
    const std::uint32_t end = EndOccupied();
    for (std::uint32_t slot = FirstOccupied(); slot < end && kept < qint64(m_count); ++slot) {
        if (slot + kNodeAhead < end)
            if (const TCxDictNode* ahead = m_slots[slot + kNodeAhead].get()) __builtin_prefetch(ahead);
        if (slot + kDataAhead < end)
            if (const TCxDictNode* ahead = m_slots[slot + kDataAhead].get()) {
                if (ahead->Data) __builtin_prefetch(reinterpret_cast<const void*>(ahead->Data));
                __builtin_prefetch(ahead->Name.constData());
            }
        TCxDictNode* previous = nullptr;
        TCxDictNode* node = m_slots[slot].get();
        while (node) {
            bool remove = false;
            visit(*static_cast<TwbDictNode*>(node), remove);
            if (!remove) {
                ++kept;
                previous = node;
                node = node->Next.get();
                continue;
            }
            std::unique_ptr<TCxDictNode> gone = Unlink(slot, previous);
            --m_count;
            DoDisposeData(gone->Data);
            node = previous ? previous->Next.get() : m_slots[slot].get();
        }
    }
    if (m_count == 0) ClearOccupied();
}
