/*
 * Builds and tears down the script's node tree and supplies the memory, links and temporary values
 * it runs on. A node's room comes from a size-sorted pool or the general heap, and its size and
 * node count must be the same at allocation and release. Parents own children through `m_owned`,
 * while the virtual `AddChild` and `RemoveChild` decide whether a child sits in the plain list or
 * in a slot such as a statement's result value. Partner links are two-sided: adding or removing
 * one updates both ends, and a dying communicator tells its partners to forget it. Temporary
 * values go into a bin that is emptied back to a mark and keeps some simple nodes for reuse.
 */
#include "report/script/node.h"

#include "report/script/parser.h"
#include "report/script/program.h"
#include "report/script/values.h"

#include <algorithm>
#include <utility>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <typeinfo>

namespace {

// The low four address bits vary little between heap objects, so they are shifted out. The
// multiplication spreads the rest upwards and the last step folds the high half down, because
// callers mask off only the low bits of the result.
std::size_t partnerHash(const TraCommunicator* aPartner) {
    std::uint64_t h = std::uint64_t(reinterpret_cast<std::uintptr_t>(aPartner) >> 4) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h ^ (h >> 32));
}

/// The distinct token sets of end and start token fields, numbered from 1, and the sets kept
/// beside their field once the numbers are taken. Made once and never freed: nodes may
/// outlive static objects at the program's exit.
struct TokenSetTable {
    std::mutex mutex;
    // Atomic so that `get` can read a numbered set without the mutex. An entry does not change
    // once its number is given out, and entry 0 stays zero, which makes number 0 read as the empty
    // set.
    std::array<std::atomic<std::uint64_t>, 255> sets{};  ///< by number; 0 unused
    unsigned count = 1;                                  ///< the next free number
    // Keyed by the address of the field, so an entry belongs to a field at one place in memory and
    // has to be erased when that field takes another set.
    std::unordered_map<const script::SideTokenTypes*, TraTokenTypes> beside;
};

TokenSetTable& tokenSets() {
    static TokenSetTable* table = new TokenSetTable;
    return *table;
}

/// The pool of nodes: a free list for each size (in steps of 8 bytes, up to kLargest) and
/// the slab new rooms are cut from. A size that is a multiple of 16 is cut at a 16-byte
/// boundary (a class aligned to 16 has such a size); the others need 8. Made once and never
/// freed: nodes may outlive static objects at the program's exit. Under the address
/// sanitizer every node comes from the general heap, so that it still sees a freed node
/// used.
class NodePool {
public:
    static constexpr std::size_t kLargest = 512;
    static constexpr std::size_t kSlab = 64 * 1024;

    static NodePool& Get() {
        static NodePool* pool = new NodePool;
        return *pool;
    }
    std::int64_t LiveNodes() {
        std::lock_guard lock(m_mutex);
        return m_liveNodes;
    }
    /// The most nodes alive at once since the last call (which starts the next span at the
    /// nodes alive now).
    std::int64_t TakePeak() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_peakNodes, m_liveNodes);
    }
    /// aNodes: 1 when the room is for a node (counted by LiveNodes), else 0.
    void* Allocate(std::size_t aSize, int aNodes = 0) {
        // Sizes are rounded up to whole steps of 8 bytes: 20 bytes give (20 + 7) / 8 = 3, a room
        // of 24. `Free` repeats this sum to find the list, so it must be told the size that was
        // asked for here.
        const std::size_t step = (aSize + 7) / 8;
        std::lock_guard lock(m_mutex);
        m_liveNodes += aNodes;
        m_peakNodes = std::max(m_peakNodes, m_liveNodes);
        // A freed room of the same step is used first, the latest freed before older ones; the
        // slab is cut only when that list is empty.
        if (FreeRoom* room = m_free[step]) {
            m_free[step] = room->next;
            return room;
        }
        const std::size_t bytes = step * 8;
        // Cuts are multiples of 8, so the address is either on a 16-byte boundary or 8 past one,
        // and the remainder is also the distance to the next boundary. For a room of 48 bytes at
        // an address ending in 8, 8 bytes are skipped; a room of 24 is cut where the slab stands.
        std::size_t skip = (bytes % 16 == 0) ? (reinterpret_cast<std::uintptr_t>(m_slabAt) & 15u) : 0;
        // When the slab is too short for this room, its remaining bytes are given up and a new
        // slab begins. Rooms already cut from the old one stay valid, since slabs are not
        // returned.
        if (!m_slabAt || m_slabLeft < skip + bytes) {
            m_slabAt = static_cast<char*>(::operator new(kSlab));
            m_slabLeft = kSlab;
            skip = 0;
        }
        char* room = m_slabAt + skip;
        m_slabAt += skip + bytes;
        m_slabLeft -= skip + bytes;
        return room;
    }
    void Free(void* aRoom, std::size_t aSize, int aNodes = 0) noexcept {
        const std::size_t step = (aSize + 7) / 8;
        std::lock_guard lock(m_mutex);
        m_liveNodes -= aNodes;
        // The link to the next free room is written into the freed room itself, so the list needs
        // no memory of its own. The node's destructor must have finished, because this overwrites
        // its first bytes.
        m_free[step] = new (aRoom) FreeRoom{m_free[step]};
    }

private:
    struct FreeRoom {
        FreeRoom* next;
    };
    std::mutex m_mutex;
    std::int64_t m_liveNodes = 0;  ///< counted under the lock the pool takes anyway
    std::int64_t m_peakNodes = 0;  ///< see TakePeak
    std::array<FreeRoom*, kLargest / 8 + 1> m_free{};
    char* m_slabAt = nullptr;
    std::size_t m_slabLeft = 0;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolNodes = false;
#else
constexpr bool kPoolNodes = true;
#endif

}  // namespace

namespace {

/// Nodes from the general heap (under the address sanitizer, or larger than the pool cuts).
std::atomic<std::int64_t> heapNodes{0};
std::atomic<std::int64_t> heapPeak{0};  ///< the most of heapNodes since PeakNodeCount last asked

/// Room from the pool, or from the general heap where the pool does not serve; aNodes is 1
/// when the room is for a node (counted by LiveNodeCount), else 0.
void* allocate(std::size_t aSize, int aNodes) {
    if (!kPoolNodes || aSize > NodePool::kLargest) {
        // `fetch_add` answers the count before the addition, so `aNodes` is added again to get the
        // count now. The loop then raises the peak to it: a failed exchange reloads `peak`, and
        // the loop ends once the peak is at least `now`, whichever thread put it there.
        const std::int64_t now = heapNodes.fetch_add(aNodes, std::memory_order_relaxed) + aNodes;
        for (std::int64_t peak = heapPeak.load(std::memory_order_relaxed);
             now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed);) {
        }
        return ::operator new(aSize);
    }
    return NodePool::Get().Allocate(aSize, aNodes);
}

void release(void* aRoom, std::size_t aSize, int aNodes) noexcept {
    // This must be the same test as in `allocate`, so that a room goes back to the place it came
    // from and the matching counter falls.
    if (!kPoolNodes || aSize > NodePool::kLargest) {
        heapNodes.fetch_sub(aNodes, std::memory_order_relaxed);
        ::operator delete(aRoom);
        return;
    }
    NodePool::Get().Free(aRoom, aSize, aNodes);
}

}  // namespace

void* script::PoolAllocate(std::size_t aSize) {
    return allocate(aSize, 0);
}

void script::PoolFree(void* aRoom, std::size_t aSize) noexcept {
    release(aRoom, aSize, 0);
}

std::int64_t script::LiveNodeCount() {
    return NodePool::Get().LiveNodes() + heapNodes.load(std::memory_order_relaxed);
}

std::int64_t script::PeakNodeCount() {
    // (The two peaks added bound the peak from above; nearly every node comes from one.)
    return NodePool::Get().TakePeak() +
           heapPeak.exchange(heapNodes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void* TraRelative::operator new(std::size_t aSize) {
    return allocate(aSize, 1);
}

void TraRelative::operator delete(void* aNode, std::size_t aSize) noexcept {
    release(aNode, aSize, 1);
}

// Equal sets share one number: the first distinct set gets 1, the next 2, and another field given
// the first set gets 1 again. Numbers are not given back, so once they run out a new set is kept
// in `beside` under the field's address.
script::SideTokenTypes& script::SideTokenTypes::operator=(TraTokenTypes aTypes) {
    // Done before the lock below is taken, because `dropBeside` locks the same mutex and
    // `std::mutex` cannot be locked twice by one thread.
    if (m_id == kBeside)
        dropBeside();
    m_id = 0;
    if (aTypes.IsEmpty())
        return *this;
    TokenSetTable& table = tokenSets();
    std::lock_guard lock(table.mutex);
    for (unsigned id = 1; id < table.count; ++id) {
        if (table.sets[id].load(std::memory_order_relaxed) == aTypes.Bits()) {
            m_id = std::uint8_t(id);
            return *this;
        }
    }
    if (table.count < kBeside) {
        table.sets[table.count].store(aTypes.Bits(), std::memory_order_release);
        m_id = std::uint8_t(table.count++);
        return *this;
    }
    table.beside.insert_or_assign(this, aTypes);
    m_id = kBeside;
    return *this;
}

// A numbered set is read without the lock, as its entry is final. The map needs the lock, since
// another field's insertion may rehash it during the search.
TraTokenTypes script::SideTokenTypes::get() const {
    TokenSetTable& table = tokenSets();
    if (m_id != kBeside)
        return TraTokenTypes::FromBits(table.sets[m_id].load(std::memory_order_acquire));
    std::lock_guard lock(table.mutex);
    return table.beside.at(this);
}

void script::SideTokenTypes::dropBeside() {
    TokenSetTable& table = tokenSets();
    std::lock_guard lock(table.mutex);
    table.beside.erase(this);
    m_id = 0;
}

// Short lists are searched straight through. Once there is an index, it holds places in `m_items`
// and is probed slot by slot from the hash until an empty slot proves the partner absent. That
// search ends because `Append` leaves at least a quarter of the slots empty.
std::ptrdiff_t TraCommunicator::PartnerList::find(TraCommunicator* aPartner) const {
    if (m_index.empty()) {
        auto it = std::find(m_items.begin(), m_items.end(), aPartner);
        return it == m_items.end() ? -1 : it - m_items.begin();
    }
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t slot = partnerHash(aPartner) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t place = m_index[slot];
        if (place == kNoPlace)
            return -1;
        // `Drop` leaves its slot in the index, so a place may point past the end, at a null or at
        // another partner. Such a slot is passed over rather than taken as the end, since the
        // partner sought may lie further along the probe.
        if (place < m_items.size() && m_items[place] == aPartner)
            return std::ptrdiff_t(place);
    }
}

void TraCommunicator::PartnerList::indexAt(std::size_t aPlace) {
    const std::size_t mask = m_index.size() - 1;
    std::size_t slot = partnerHash(m_items[aPlace]) & mask;
    while (m_index[slot] != kNoPlace)
        slot = (slot + 1) & mask;
    m_index[slot] = std::uint32_t(aPlace);
    ++m_indexUsed;
}

void TraCommunicator::PartnerList::Append(TraCommunicator* aPartner) {
    m_items.push_back(aPartner);
    ++m_count;
    // Slots of dropped partners still count as used. With 64 slots, the 48th use still fits (48 *
    // 4 <= 64 * 3); the 49th rebuilds the index from the live partners, the new one included, as
    // it is already in `m_items` and in `m_count`.
    if (!m_index.empty() && (m_indexUsed + 1) * 4 <= m_index.size() * 3)
        indexAt(m_items.size() - 1);
    else if (!m_index.empty() || m_items.size() > kIndexed)
        makeIndex();
}

// The size stays a power of two, which the masks in `find` and `indexAt` rely on, and is at least
// twice the live count: 40 partners make 64 too small, so 128 slots are taken.
void TraCommunicator::PartnerList::makeIndex() {
    std::size_t size = 64;
    while (size < std::size_t(m_count) * 2)
        size *= 2;
    m_index.assign(size, kNoPlace);
    m_indexUsed = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i])
            indexAt(i);
}

// Without an index the partner is simply erased. With one, erasing would shift the places the
// index holds, so a null is left in the hole; the order of the others, which notification follows,
// is kept either way.
bool TraCommunicator::PartnerList::Drop(TraCommunicator* aPartner) {
    const std::ptrdiff_t at = find(aPartner);
    if (at < 0)
        return false;
    --m_count;
    if (m_index.empty()) {
        m_items.erase(m_items.begin() + at);
        return true;
    }
    m_items[std::size_t(at)] = nullptr;
    if (std::size_t(at) + 1 == m_items.size())
        while (!m_items.empty() && !m_items.back())
            m_items.pop_back();
    // Bounds the holes: with 100 places and 49 partners left, 98 < 100 and the list is packed.
    if (std::size_t(m_count) * 2 < m_items.size())
        squeeze();
    return true;
}

// Packing moves partners to new places, so the old index is worthless and is thrown away. It is
// built again only if the list is still longer than `kIndexed`; otherwise `find` returns to the
// plain search.
void TraCommunicator::PartnerList::squeeze() {
    m_items.erase(std::remove(m_items.begin(), m_items.end(), nullptr), m_items.end());
    m_index.clear();
    m_index.shrink_to_fit();
    m_indexUsed = 0;
    if (m_items.size() > kIndexed)
        makeIndex();
}

std::vector<TraCommunicator*> TraCommunicator::PartnerList::Partners() const {
    std::vector<TraCommunicator*> partners;
    partners.reserve(std::size_t(m_count));
    for (TraCommunicator* p : m_items)
        if (p)
            partners.push_back(p);
    return partners;
}

TraCommunicator::~TraCommunicator() {
    if (!m_partners)
        return;
    // Tell every partner, the last first; each drops this communicator from its list.
    if (TraCommunicator* one = onePartner()) {
        // Cleared before the call, so a handler that asks this communicator for its partners finds
        // none.
        m_partners = 0;
        one->Notify(this, script::kOpFreeing);
        return;
    }
    // The walk goes over a copy, because a handler run by `Notify` may change the list and move
    // its storage.
    const std::vector<TraCommunicator*> partners = partnerList()->Partners();
    for (auto it = partners.rbegin(); it != partners.rend(); ++it)
        (*it)->Notify(this, script::kOpFreeing);
    delete partnerList();
    m_partners = 0;
}

int TraCommunicator::NotifyCount() const {
    if (!m_partners)
        return 0;
    return onePartner() ? 1 : partnerList()->Count();
}

std::vector<TraCommunicator*> TraCommunicator::NotifyList() const {
    if (!m_partners)
        return {};
    if (TraCommunicator* one = onePartner())
        return {one};
    return partnerList()->Partners();
}

// Answers -1 for null or itself, 0 for a partner already listed, else the partner's position.
// `m_partners` is zero for none, the partner's address with the low bit set for one, and the plain
// address of a `PartnerList` from the second on, so a single link costs no allocation.
int TraCommunicator::AddNotify(TraCommunicator* aPartner) {
    if (!aPartner || aPartner == this)
        return -1;
    if (!m_partners) {
        m_partners = reinterpret_cast<std::uintptr_t>(aPartner) | 1u;
    } else if (TraCommunicator* one = onePartner()) {
        if (one == aPartner)
            return 0;
        auto list = std::make_unique<PartnerList>();
        list->Append(one);
        list->Append(aPartner);
        m_partners = reinterpret_cast<std::uintptr_t>(list.release());
    } else {
        if (partnerList()->Contains(aPartner))
            return 0;
        partnerList()->Append(aPartner);
    }
    // Makes the link two-sided. A adding B lists B and calls B, which lists A and calls A again; A
    // finds B listed and answers 0, which ends the exchange. Listing before this call is what
    // stops the recursion.
    aPartner->AddNotify(this);
    return NotifyCount() - 1;
}

// Removes one side only. A list that falls to one partner stays a list; it is deleted when the
// last one goes, so that zero in `m_partners` keeps meaning none.
bool TraCommunicator::unlist(TraCommunicator* aPartner) {
    if (!m_partners)
        return false;
    if (TraCommunicator* one = onePartner()) {
        if (one != aPartner)
            return false;
        m_partners = 0;
        return true;
    }
    PartnerList* list = partnerList();
    if (!list->Drop(aPartner))
        return false;
    if (list->Count() == 0) {
        delete list;
        m_partners = 0;
    }
    return true;
}

// The two sides call each other until `unlist` finds nothing more to remove, so the third call
// ends it.
void TraCommunicator::RemoveNotify(TraCommunicator* aPartner) {
    if (unlist(aPartner))
        aPartner->RemoveNotify(this);
}

void TraCommunicator::notifyPartners(TraCommunicator* aSender, int aOperation) {
    if (TraCommunicator* one = onePartner()) {
        one->Notify(aSender, aOperation);
        return;
    }
    const std::vector<TraCommunicator*> partners = partnerList()->Partners();
    for (auto it = partners.rbegin(); it != partners.rend(); ++it)
        (*it)->Notify(aSender, aOperation);
}

// The handler runs before the link is dropped, so it still finds the sender listed. When the
// sender's destructor sends the message, its derived parts are already destroyed, and a handler
// may use it only as a `TraCommunicator`. Only this side is unlisted, as the sender disposes of
// its own.
void TraCommunicator::Notify(TraCommunicator* aSender, int aOperation) {
    if (OnNotify)
        OnNotify(this, aSender, aOperation);
    if (aOperation == script::kOpFreeing)
        dropPartner(aSender);
}

void TraCommunicator::dropPartner(TraCommunicator* aPartner) {
    unlist(aPartner);
}

TraRelative::~TraRelative() {
    FreeChildren();
}

// `AddChild` of the parent sorts a child by its type, so a type changed in place would leave it in
// the wrong slot. The child is therefore taken out, changed and adopted again, which also moves it
// to the end of the parent's lists.
void TraRelative::SetChildType(int aChildType) {
    if (!m_parent) {
        m_childType = aChildType;
        return;
    }
    TraRelative* parent = m_parent;
    std::unique_ptr<TraRelative> self = parent->Take(this);
    m_childType = aChildType;
    parent->adopt(std::move(self));
}

int TraRelative::IndexOfChild(const TraRelative* aChild) const {
    auto it = std::find(m_children.begin(), m_children.end(), aChild);
    return it == m_children.end() ? -1 : int(it - m_children.begin());
}

// `m_owned` gets every adopted child, whichever slot `AddChild` then picks. The parent is set
// before `AddChild`, so an override already sees it.
void TraRelative::adopt(std::unique_ptr<TraRelative> aChild) {
    if (!aChild)
        return;
    TraRelative* raw = aChild.get();
    m_owned.push_back(raw);  // may throw: the child is still owned by aChild then
    aChild.release();
    raw->m_parent = this;
    AddChild(raw);
}

std::unique_ptr<TraRelative> TraRelative::Take(TraRelative* aChild) {
    // The child taken is mostly one just added: look from the end.
    auto back = std::find(m_owned.rbegin(), m_owned.rend(), aChild);
    if (back == m_owned.rend())
        return nullptr;
    RemoveChild(aChild);
    // A reverse iterator's `base()` lies one element behind the one it stands for, so `std::next`
    // is needed to erase the child itself: for the last child, `back.base()` is the end and
    // `std::next(back).base()` is that child.
    m_owned.erase(std::next(back).base());
    std::unique_ptr<TraRelative> child(aChild);
    child->m_parent = nullptr;
    return child;
}

// Each child leaves both lists and loses its parent before it is destroyed, so nothing run by its
// destructor can find it here. The loop asks `m_owned` afresh each time, as the list may change
// meanwhile.
void TraRelative::FreeChildren() {
    m_freeingChildren = true;
    while (!m_owned.empty()) {
        std::unique_ptr<TraRelative> child(m_owned.back());
        m_owned.pop_back();
        // Children are freed from the last, so the plain one is found at the end.
        auto plain = std::find(m_children.rbegin(), m_children.rend(), child.get());
        if (plain != m_children.rend())
            m_children.erase(std::next(plain).base());
        child->m_parent = nullptr;
        child.reset();
    }
    m_children.clear();
    m_freeingChildren = false;
}

// The list has three forms: an empty word, one node in the word itself, or a tagged pointer to a
// block. Three insertions into an empty list give the word, then a block of capacity 2 with the
// first node moved in, then one of capacity 4. A null or odd item cannot stand in the word and
// goes to a block at once.
void script::NodeList::insert(Item* aAt, Item aItem) {
    const bool inPlace = (reinterpret_cast<std::uintptr_t>(aItem) & 1u) == 0 && aItem;
    if (!isBlock() && !m_word && inPlace) {
        m_word = aItem;  // the first node is kept in place
        return;
    }
    // Taken as a number before any growth, because `aAt` points into storage that growing
    // replaces.
    const std::size_t at = std::size_t(aAt - begin());
    const std::uint32_t count = std::uint32_t(size());
    if (!isBlock() || count == block()->capacity) {
        Block* old = isBlock() ? block() : nullptr;
        const std::uint32_t capacity = old ? old->capacity * 2 : 2;
        const Item one = old ? nullptr : m_word;
        auto* grown = static_cast<Block*>(PoolAllocate(sizeof(Block) + capacity * sizeof(Item)));
        grown->size = count;
        grown->capacity = capacity;
        if (old) {
            std::copy(old->items(), old->items() + count, grown->items());
            PoolFree(old, sizeof(Block) + old->capacity * sizeof(Item));
        } else if (one) {
            grown->items()[0] = one;
        }
        m_word = reinterpret_cast<Item>(reinterpret_cast<std::uintptr_t>(grown) | 1u);
    }
    Item* items = block()->items();
    // Copied from the back, since source and target overlap: with 3 items and `at` 1, item 2 moves
    // to 3 before item 1 moves to 2.
    std::copy_backward(items + at, items + count, items + count + 1);
    items[at] = aItem;
    ++block()->size;
}

void TraRelative::AddChild(TraRelative* aChild) {
    m_children.push_back(aChild);
}

int TraRelative::RemoveChild(TraRelative* aChild) {
    auto back = std::find(m_children.rbegin(), m_children.rend(), aChild);
    if (back == m_children.rend())
        return -1;
    auto it = std::next(back).base();
    const int index = int(it - m_children.begin());
    m_children.erase(it);
    return index;
}

// Moves a child within the plain list without adding it twice; ownership is untouched. The index
// counts in the list after removal: in A, B, C, placing A at 2 gives B, C, A, and larger indexes
// also mean the end.
void TraRelative::InsertPlain(int aIndex, TraRelative* aChild) {
    auto it = std::find(m_children.begin(), m_children.end(), aChild);
    if (it != m_children.end())
        m_children.erase(it);
    aIndex = std::clamp(aIndex, 0, int(m_children.size()));
    m_children.insert(m_children.begin() + aIndex, aChild);
}

// The search begins at the parent, so a program node asks for the one around it. A parent that is
// not compilable ends the search with null.
TraProgram* FindEnclosingProgram(const TraRelative* aNode) {
    for (TraRelative* p = aNode ? aNode->Parent() : nullptr; p; p = p->Parent()) {
        if (TraProgram* program = p->AsProgram())
            return program;
        if (!p->IsCompilable())
            return nullptr;
    }
    return nullptr;
}

void TraStatement::SetResultValue(std::unique_ptr<TraValue> aValue) {
    FreeResultValue();
    if (!aValue)
        return;
    // Must come before `Add`: the type 10 is what makes `AddChild` put the value in the result
    // slot and not among the plain children.
    aValue->SetChildType(10);
    aValue->IsReference = true;
    Add(std::move(aValue));
}

void TraStatement::FreeResultValue() {
    // `Take` reaches `RemoveChild`, which clears `m_resultValue` before the value is destroyed.
    if (m_resultValue)
        Take(m_resultValue).reset();
}

void TraStatement::SetPosition(const TraToken* aToken) {
    if (!aToken)
        return;
    LineNo = aToken->LineNo;
    CharPos = aToken->CharPos;
}

void TraStatement::AddChild(TraRelative* aChild) {
    if (aChild->ChildType() == 10) {
        if (auto* value = dynamic_cast<TraValue*>(aChild)) {
            m_resultValue = value;
            return;
        }
    }
    TraCompilable::AddChild(aChild);
}

int TraStatement::RemoveChild(TraRelative* aChild) {
    if (aChild && aChild == m_resultValue) {
        m_resultValue = nullptr;
        return 0;
    }
    return TraCompilable::RemoveChild(aChild);
}

void TraValue::Compile(TraProgram&, TraToken*) {}

TraValue* TraValue::Execute() {
    return Evaluate();
}

QString TraValue::GetText() const {
    return ClassName();
}

// The result value is copied deeply: `CreateSame` makes an empty node of the same class and its
// own `CopyFrom` fills it. A source without a result leaves the one here in place.
void TraValue::CopyFrom(const TraValue& aSource) {
    SetChildType(aSource.ChildType());
    if (aSource.ResultValue()) {
        std::unique_ptr<TraValue> copy = aSource.ResultValue()->CreateSame();
        copy->CopyFrom(*aSource.ResultValue());
        SetResultValue(std::move(copy));
    }
    IsPublished = aSource.IsPublished;
    IsReadOnly = aSource.IsReadOnly;
    IsReference = aSource.IsReference;
}

TraValue* TraValue::Operate(TraValue*, TraTokenType) {
    return nullptr;
}

TraValue* TraValue::Compare(TraValue*, TraTokenType) {
    return nullptr;
}

// Partners are told after the conversion, so they read the new value, and they are told whether or
// not it was taken.
bool TraValue::AssignValue(TraValue* aSource) {
    const bool taken = ConvertFrom(aSource);
    SendNotify(this, script::kOpValueAssigned);
    return taken;
}

bool TraValue::ConvertFrom(TraValue*) {
    return false;
}

TraVariableValue::TraVariableValue(const QString& aName, std::unique_ptr<TraValue> aValue) : VarName(aName) {
    IsReference = true;
    SetValue(std::move(aValue));
}

void TraVariableValue::SetValue(std::unique_ptr<TraValue> aValue) {
    if (m_value)
        Take(m_value).reset();
    if (!aValue)
        return;
    aValue->IsReference = true;
    // A value that served as a result still carries type 10 and would land in the result slot;
    // with 0, `AddChild` makes it the variable's value.
    if (aValue->ChildType() == 10)
        aValue->SetChildType(0);
    Add(std::move(aValue));
}

QString TraVariableValue::GetText() const {
    return VarName + QStringLiteral(": ") + (m_value ? m_value->GetText() : QString());
}

void TraVariableValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto* other = dynamic_cast<const TraVariableValue*>(&aSource)) {
        VarName = other->VarName;
        IsOwnCopy = other->IsOwnCopy;
        if (other->Value()) {
            std::unique_ptr<TraValue> copy = other->Value()->CreateSame();
            copy->CopyFrom(*other->Value());
            SetValue(std::move(copy));
        }
    }
}

TraValue* TraVariableValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    return m_value ? m_value->Operate(aOther, aOperator) : nullptr;
}

TraValue* TraVariableValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    return m_value ? m_value->Compare(aOther, aOperator) : nullptr;
}

TraDataType TraVariableValue::DataType() const {
    return m_value ? m_value->DataType() : TraDataType::daUnknown;
}

void* TraVariableValue::ValueAddress() {
    return m_value ? m_value->ValueAddress() : nullptr;
}

bool TraVariableValue::NeedsEvaluation() const {
    return m_value && m_value->NeedsEvaluation();
}

bool TraVariableValue::AssignValue(TraValue* aSource) {
    if (!Writable() || !m_value)
        return false;
    return m_value->AssignValue(aSource);
}

void TraVariableValue::Notify(TraCommunicator* aSender, int aOperation) {
    TraValue::Notify(aSender, aOperation);
    // A partner's assignment is passed on to this variable's value. Its own value is left out,
    // because that value's `AssignValue` sends the same message and would be assigned to itself.
    if (aOperation == script::kOpValueAssigned && m_value && aSender != m_value) {
        if (auto* value = dynamic_cast<TraValue*>(aSender))
            m_value->AssignValue(value);
    }
}

void TraVariableValue::AddChild(TraRelative* aChild) {
    if (aChild->ChildType() == 10) {
        TraValue::AddChild(aChild);
        return;
    }
    if (auto* value = aChild->AsValue()) {
        m_value = value;
        script::ObjectHoldingsChanged();
        return;
    }
    TraValue::AddChild(aChild);
}

int TraVariableValue::RemoveChild(TraRelative* aChild) {
    if (aChild == ResultValue())
        return TraValue::RemoveChild(aChild);
    if (aChild && aChild == m_value) {
        m_value = nullptr;
        script::ObjectHoldingsChanged();
        return 0;
    }
    return TraValue::RemoveChild(aChild);
}

TraThrowAwayBin::~TraThrowAwayBin() {
    Empty();
}

TraValue* TraThrowAwayBin::Add(std::unique_ptr<TraValue> aValue) {
    TraValue* raw = aValue.get();
    if (!raw || raw->m_throwAway)  // the flag is set exactly while the bin holds the value
        return raw;
    raw->m_throwAway = true;
    m_values.push_back(std::move(aValue));
    return raw;
}

std::unique_ptr<TraValue> TraThrowAwayBin::Remove(TraValue* aValue) {
    auto it = std::find_if(m_values.begin(), m_values.end(), [aValue](const auto& p) { return p.get() == aValue; });
    if (it == m_values.end())
        return nullptr;
    std::unique_ptr<TraValue> value = std::move(*it);
    m_values.erase(it);
    value->m_throwAway = false;
    return value;
}

bool TraThrowAwayBin::Contains(const TraValue* aValue) const {
    return std::any_of(m_values.begin(), m_values.end(), [aValue](const auto& p) { return p.get() == aValue; });
}

// The mark is an earlier size of the bin. With 5 values and mark 3, the fifth and then the fourth
// go. Each is out of the bin before it is destroyed, so the bin is consistent if a destructor uses
// it.
void TraThrowAwayBin::EmptyTo(int aMark) {
    while (int(m_values.size()) > aMark) {
        std::unique_ptr<TraValue> value = std::move(m_values.back());
        m_values.pop_back();
        if (!keepSpare(value))
            value.reset();
    }
}

// Takes ownership and answers true, or leaves `aValue` alone and answers false. The exact class is
// tested besides the tag, so a subclass node is not handed out as a plain one. The number or text
// inside is not reset, so whoever reuses the node must set it.
bool TraThrowAwayBin::keepSpare(std::unique_ptr<TraValue>& aValue) {
    constexpr size_t kMaxSpare = 64;
    TraValue* v = aValue.get();
    std::vector<std::unique_ptr<TraValue>>* spare = nullptr;
    if (v->ValueTag() == TraValue::Tag::Integer && typeid(*v) == typeid(TraIntegerValue))
        spare = &m_spareIntegers;
    else if (v->ValueTag() == TraValue::Tag::Boolean && typeid(*v) == typeid(TraBooleanValue))
        spare = &m_spareBooleans;
    else if (v->ValueTag() == TraValue::Tag::String && typeid(*v) == typeid(TraStringValue))
        spare = &m_spareStrings;
    else if (v->ValueTag() == TraValue::Tag::Variant && typeid(*v) == typeid(TraVariantValue))
        spare = &m_spareVariants;
    if (!spare || spare->size() >= kMaxSpare)
        return false;
    // Only a node without links, made again as a new one of its class would be.
    if (v->Parent() || v->ChildCount() != 0 || v->ResultValue() || v->HasNotifyList() || v->OnNotify)
        return false;
    if (spare == &m_spareBooleans)
        static_cast<TraBooleanValue*>(v)->TypeName = QStringLiteral("Boolean");
    if (v->ChildType() != 0)
        v->SetChildType(0);  // without a parent only the field changes
    v->HasPropertyValue = false;
    v->IsPublished = true;
    v->IsReadOnly = false;
    v->IsReference = false;
    v->LineNo = 0;
    v->CharPos = 0;
    v->EndTokens = TraTokenTypes();
    v->StartTokens = TraTokenTypes();
    // Cleared so that `Add`, called when the node is reused, enters it in the bin again.
    v->m_throwAway = false;
    spare->push_back(std::move(aValue));
    return true;
}

// The node goes back into the bin, which owns it until emptied below its place. Null means there
// is no spare and the caller has to make one; variants have their own function.
TraValue* TraThrowAwayBin::Reuse(TraValue::Tag aTag) {
    std::vector<std::unique_ptr<TraValue>>* found = nullptr;
    switch (aTag) {
    case TraValue::Tag::Integer:
        found = &m_spareIntegers;
        break;
    case TraValue::Tag::Boolean:
        found = &m_spareBooleans;
        break;
    case TraValue::Tag::String:
        found = &m_spareStrings;
        break;
    default:
        return nullptr;
    }
    std::vector<std::unique_ptr<TraValue>>& spare = *found;
    if (spare.empty())
        return nullptr;
    std::unique_ptr<TraValue> value = std::move(spare.back());
    spare.pop_back();
    return Add(std::move(value));
}

TraValue* TraThrowAwayBin::ReuseVariant() {
    if (m_spareVariants.empty())
        return nullptr;
    std::unique_ptr<TraValue> value = std::move(m_spareVariants.back());
    m_spareVariants.pop_back();
    return Add(std::move(value));
}

TraThrowAwayBin& GetThrowAwayBin() {
    static TraThrowAwayBin bin;
    return bin;
}

// `aValue` is emptied first, so a false answer leaves it null and never an older value. Date and
// time kinds start from the current clock functions, not from zero.
bool CreateValueOfType(TraDataType aDataType, std::unique_ptr<TraValue>& aValue) {
    aValue.reset();
    switch (aDataType) {
    case TraDataType::daInteger:
        aValue = std::make_unique<TraIntegerValue>(0);
        break;
    case TraDataType::daSingle:
        aValue = std::make_unique<TraSingleValue>(0.0f);
        break;
    case TraDataType::daDouble:
        aValue = std::make_unique<TraDoubleValue>(0.0);
        break;
    case TraDataType::daExtended:
        aValue = std::make_unique<TraExtendedValue>(0.0L);
        break;
    case TraDataType::daCurrency:
        aValue = std::make_unique<TraCurrencyValue>(qint64(0));
        break;
    case TraDataType::daChar:
        aValue = std::make_unique<TraCharValue>(U' ');
        break;
    case TraDataType::daString:
        aValue = std::make_unique<TraStringValue>(QString());
        break;
    case TraDataType::daDateTime:
        aValue = std::make_unique<TraDateTimeValue>(script::NowDays());
        break;
    case TraDataType::daDate:
        aValue = std::make_unique<TraDateValue>(script::TodayDays());
        break;
    case TraDataType::daTime:
        aValue = std::make_unique<TraTimeValue>(script::TimeOfDayDays());
        break;
    case TraDataType::daBoolean:
        aValue = std::make_unique<TraBooleanValue>(false);
        break;
    case TraDataType::daVariant:
        aValue = std::make_unique<TraVariantValue>(QVariant(0));
        break;
    case TraDataType::daObject:
    case TraDataType::daClass:
        aValue = std::make_unique<TraClassValue>();
        break;
    case TraDataType::daEnum:
        aValue = std::make_unique<TraEnumValue>(QString(), 0);
        break;
    case TraDataType::daUnknown:
    case TraDataType::daMethod:
        return false;
    }
    return aValue != nullptr;
}
