/*
 * Keeps named data in hash slots, each owning a chain of nodes linked through unique_ptr. A lookup
 * hashes the name to a slot and walks that chain with the equality routine, so names that compare
 * equal must hash alike. HashProc and the equality routine must be settled before entries are
 * added, since changing them moves no node. Linking widens a range of occupied slots that removal
 * does not narrow; ForEach walks that range and serves searching by data, copying and storing.
 */
#include "fulltext/cx_dictionary.h"

#include "fulltext/char_rules.h"
#include "fulltext/cx_strings.h"

#include "platform/stream/value_reader.h"
#include "platform/stream/value_writer.h"

#include <QIODevice>

#include <bit>

namespace {

// Three-way result, 0 for equal: a shorter name that is a prefix of the other sorts first. It
// folds with the same UpperChar as DictionaryHash, which keeps equal names in one slot.
int equalIgnoringCase(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = fulltext::UpperChar(a[i].unicode());
        const char16_t y = fulltext::UpperChar(b[i].unicode());
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

TCxDictionary::TCxDictionary(int hashSize)
    : HashProc(&TCxDictionary::DictionaryHash), EqualProc(&equalIgnoringCase) {
    m_slots.resize(std::size_t(std::max(hashSize, 1)));
}

// Virtual calls made from here no longer reach a descendant's overrides, so a descendant with its
// own DoDisposeData has to clear in its own destructor.
TCxDictionary::~TCxDictionary() {
    TCxDictionary::Clear();
}

std::uint32_t TCxDictionary::DictionaryHash(QStringView name, std::uint32_t slotCount) {
    std::uint32_t h = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const std::uint32_t b = fulltext::UpperChar(name[i].unicode());
        // The rotation makes position count: AB gives 65 xor 132 = 197, slot 7 of 10, while BA
        // gives 66 xor 130 = 192, slot 2.
        h ^= std::rotl(b, int(i % 32));
    }
    return slotCount == 0 ? 0 : h % slotCount;
}

int TCxDictionary::Equal(QStringView a, QStringView b) const {
    return OnEqual ? OnEqual(a, b) : EqualProc(a, b);
}

std::unique_ptr<TCxDictNode> TCxDictionary::MakeNode(const QString& name, fulltext::CxData data) {
    return std::make_unique<TCxDictNode>(name, data);
}

// `previous` is meaningful only on a hit; after a miss it is the chain's last node.
TCxDictNode* TCxDictionary::FindInSlot(QStringView name, std::uint32_t slot, TCxDictNode*& previous) const {
    previous = nullptr;
    for (TCxDictNode* n = m_slots[slot].get(); n; n = n->Next.get()) {
        if (Equal(n->Name, name) == 0) return n;
        previous = n;
    }
    return nullptr;
}

void TCxDictionary::MoveToHead(std::uint32_t slot, TCxDictNode* previous) {
    if (!previous) return;
    std::unique_ptr<TCxDictNode> node = std::move(previous->Next);
    // The tail must be saved before node->Next is overwritten, or it would be freed. With A, B, C
    // and `previous` at A, the chain becomes B, A, C.
    previous->Next = std::move(node->Next);
    node->Next = std::move(m_slots[slot]);
    m_slots[slot] = std::move(node);
}

TCxDictNode* TCxDictionary::LinkAtHead(std::uint32_t slot, std::unique_ptr<TCxDictNode> node) {
    m_firstOccupied = std::min(m_firstOccupied, slot);
    m_lastOccupied = std::max(m_lastOccupied, slot);
    node->Next = std::move(m_slots[slot]);
    m_slots[slot] = std::move(node);
    return m_slots[slot].get();
}

// Taking node->Next out leaves the returned node owning nothing behind it, so freeing it spares
// the chain. The count is the caller's to adjust.
std::unique_ptr<TCxDictNode> TCxDictionary::Unlink(std::uint32_t slot, TCxDictNode* previous) {
    std::unique_ptr<TCxDictNode>& link = previous ? previous->Next : m_slots[slot];
    std::unique_ptr<TCxDictNode> node = std::move(link);
    link = std::move(node->Next);
    return node;
}

void TCxDictionary::AddEntry(const QString& name, fulltext::CxData data) {
    const std::uint32_t slot = SlotOf(name);
    TCxDictNode* previous = nullptr;
    if (FindInSlot(name, slot, previous)) throw ECxContainerError(54);
    LinkAtHead(slot, MakeNode(name, data));
    ++m_count;
}

void TCxDictionary::RemoveEntry(QStringView name) {
    const std::uint32_t slot = SlotOf(name);
    TCxDictNode* previous = nullptr;
    if (!FindInSlot(name, slot, previous)) return;
    std::unique_ptr<TCxDictNode> node = Unlink(slot, previous);
    --m_count;
    // Disposal comes last, so the dispose routine already sees the dictionary without the entry.
    DoDisposeData(node->Data);
}

bool TCxDictionary::FindEntry(QStringView name, fulltext::CxData& data) {
    const std::uint32_t slot = SlotOf(name);
    TCxDictNode* previous = nullptr;
    TCxDictNode* node = FindInSlot(name, slot, previous);
    if (!node) return false;
    data = node->Data;
    MoveToHead(slot, previous);
    return true;
}

void TCxDictionary::SetEntryData(QStringView name, fulltext::CxData data) {
    TCxDictNode* previous = nullptr;
    if (TCxDictNode* node = FindInSlot(name, SlotOf(name), previous)) node->Data = data;
}

// The routine must not add, remove or find entries in this dictionary: each of these can relink or
// free the node the walk stands on.
const TCxDictNode* TCxDictionary::ForEach(const TForEachProc& routine) const {
    for (std::uint32_t slot = FirstOccupied(), end = EndOccupied(); slot < end; ++slot)
        for (const TCxDictNode* n = m_slots[slot].get(); n; n = n->Next.get())
            if (!routine(*n)) return n;
    return nullptr;
}

bool TCxDictionary::NameOfData(fulltext::CxData data, QString& name) const {
    // The test is inverted because ForEach stops at the first false, here the first match.
    const TCxDictNode* n = ForEach([data](const TCxDictNode& node) { return node.Data != data; });
    if (!n) return false;
    name = n->Name;
    return true;
}

void TCxDictionary::Resize(int newHashSize) {
    if (newHashSize <= 0) throw ECxContainerError(53);
    if (std::size_t(newHashSize) == m_slots.size()) return;
    std::vector<std::unique_ptr<TCxDictNode>> old = std::move(m_slots);
    m_slots = std::vector<std::unique_ptr<TCxDictNode>>(std::size_t(newHashSize));
    // The range describes the old slots; relinking builds it anew. The count stays, as no node is
    // dropped.
    ClearOccupied();
    // Old entries are taken slot by slot, chain by chain, each heading its new chain: the
    // order re-adding them would give, without copying a node.
    for (auto& head : old) {
        std::unique_ptr<TCxDictNode> n = std::move(head);
        while (n) {
            // LinkAtHead overwrites n->Next, so the rest of the chain is detached first.
            std::unique_ptr<TCxDictNode> rest = std::move(n->Next);
            const std::uint32_t slot = SlotOf(n->Name);
            LinkAtHead(slot, std::move(n));
            n = std::move(rest);
        }
    }
}

void TCxDictionary::FreeAllNodes() {
    for (auto& head : m_slots) {
        std::unique_ptr<TCxDictNode> n = std::move(head);
        while (n) n = std::move(n->Next);  // iterative: long chains never recurse
    }
    m_count = 0;
    ClearOccupied();
}

// Every data value is disposed while all nodes are still linked and counted; only then are the
// nodes freed.
void TCxDictionary::Clear() {
    for (auto& head : m_slots)
        for (TCxDictNode* n = head.get(); n; n = n->Next.get()) DoDisposeData(n->Data);
    FreeAllNodes();
}

void TCxDictionary::Assign(const TCxDictionary& source) {
    // Clearing would otherwise empty the source before it is read.
    if (&source == this) return;
    Clear();
    source.ForEach([this](const TCxDictNode& n) {
        AddEntry(n.Name, n.Data);
        return true;
    });
}

// Surplus objects are ignored. A repeated line raises 54 and leaves the lines before it added.
void TCxDictionary::Assign(const QStringList& lines, const std::vector<fulltext::CxData>& objects) {
    Clear();
    for (qsizetype i = 0; i < lines.size(); ++i)
        AddEntry(lines[i], std::size_t(i) < objects.size() ? objects[std::size_t(i)] : 0);
}

// Values gather in the writer and reach the device in one write, so an entry that cannot be stored
// raises before anything is written.
void TCxDictionary::StoreToStream(QIODevice& device) {
    stream::ValueWriter writer;
    writer.WriteString(ClassName());
    writer.WriteString(NodeClassName());
    writer.WriteInteger(HashSize());
    writer.WriteListBegin();
    ForEach([&](const TCxDictNode& n) {
        writer.WriteString(n.Name);
        DoStoreData(writer, n.Data);
        return true;
    });
    writer.WriteListEnd();
    device.write(writer.Data());
}

void TCxDictionary::LoadFromStream(QIODevice& device) {
    Clear();
    stream::ValueReader reader(device.readAll());
    const QString className = reader.ReadString();
    if (!fulltext::IsCxClassRegistered(className)) throw ECxContainerError(57, {className});
    if (className != ClassName()) throw ECxContainerError(61);
    const QString nodeClassName = reader.ReadString();
    if (!fulltext::IsCxClassRegistered(nodeClassName)) throw ECxContainerError(58, {nodeClassName});
    if (nodeClassName != NodeClassName()) throw ECxContainerError(62);
    const qint64 hashSize = reader.ReadInteger();
    // Checked as 64 bits before narrowing to int; the upper bound of 16777216 slots keeps a
    // damaged stream from demanding a huge table.
    if (hashSize <= 0 || hashSize > (1 << 24)) throw ECxContainerError(53);
    Resize(int(hashSize));
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        // Read in its own statement because the evaluation order of call arguments is unspecified,
        // and the name precedes its data in the stream.
        const QString name = reader.ReadString();
        AddEntry(name, DoLoadData(reader));
    }
    reader.ReadListEnd();
}
