#pragma once

// The bases of the compiled script tree. A program is compiled into a tree of nodes and run
// by walking it. Every node is a TraCommunicator (two-way notification links), a
// TraRelative (parent, owned children, the role each child plays: ChildType), a
// TraCompilable (builds itself from the program's tokens), a TraStatement (runs) and, for
// everything that holds or computes a value, a TraValue.
//
// Ownership: a node owns its children (Add takes a child, Take hands it back); subclasses
// file some children in role fields (a condition, the operands), which point into the
// owned children. Temporaries made while a script runs are owned by the throw-away bin.

#include "report/model/script_adapter.h"
#include "report/script/tokens.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class TraCommunicator;
class TraProgram;
class TraRelative;
class TraToken;
class TraStatement;
class TraValue;

/// Notification operations.
namespace script {
inline constexpr int kOpFreeing = 0;         ///< the sender is being freed
inline constexpr int kOpHandlerRenamed = 3;  ///< an event handler's name changed
inline constexpr int kOpSourceChanged = 6;   ///< a program's source changed
inline constexpr int kOpValueAssigned = 7;   ///< a value node was assigned

/// Changes whenever an object node may come to hold another object or a name (or goes), and
/// whenever a variable or an expression's operand comes to hold another node (an unnamed
/// object node that read null given an object through a loan, TraClassValue::HoldThrough,
/// need not tell it: no reader keeps an object found through a node that reads null): a reader that
/// found a variable's object through unnamed object nodes may take that object again without
/// reading the nodes while this is the same and the object lives (a freed object's guard
/// reads null). Shared by all threads: counted atomically, read without ordering.
inline std::atomic<quint64> g_objectHoldings{1};
inline quint64 ObjectHoldingsGeneration() {
    return g_objectHoldings.load(std::memory_order_relaxed);
}
inline void ObjectHoldingsChanged() {
    g_objectHoldings.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace script

namespace script {

/// A field few nodes set, kept in a table beside the nodes: in the node it is one byte that
/// tells whether the table holds its value, looked up by the field's own address (a long
/// program has millions of nodes, and each such field would take a word or two in every
/// one). The table is shared by all threads under a lock; it is only looked at for a field
/// that was set.
template <class T>
class SideField {
public:
    SideField() = default;
    SideField(const SideField&) = delete;
    SideField& operator=(const SideField&) = delete;
    ~SideField() {
        if (m_set)
            reset();
    }
    bool IsSet() const { return m_set; }
    /// The value, or an empty one when not set.
    T Get() const {
        if (!m_set)
            return T();
        Table& t = table();
        std::lock_guard lock(t.mutex);
        return t.values.at(this);
    }
    void Set(T aValue) {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        t.values.insert_or_assign(this, std::move(aValue));
        m_set = true;
    }
    void Reset() {
        if (m_set)
            reset();
    }

private:
    struct Table {
        std::mutex mutex;
        std::unordered_map<const SideField*, T> values;
    };
    /// Made once and never freed: nodes may outlive static objects at the program's exit.
    static Table& table() {
        static Table* t = new Table;
        return *t;
    }
    void reset() {
        T old;  // freed outside the lock (a handler may hold what frees nodes)
        {
            Table& t = table();
            std::lock_guard lock(t.mutex);
            auto it = t.values.find(this);
            old = std::move(it->second);
            t.values.erase(it);
            m_set = false;
        }
    }
    bool m_set = false;
};

/// A set of token kinds in one byte. The few distinct sets that compiles use are numbered in
/// a table shared by all nodes (0 is the empty set); once the table's 254 numbers are taken,
/// a further set is kept beside the node (looked up by the field's address, under a lock).
class SideTokenTypes {
public:
    SideTokenTypes() = default;
    SideTokenTypes(const SideTokenTypes&) = delete;
    SideTokenTypes& operator=(const SideTokenTypes&) = delete;
    ~SideTokenTypes() {
        if (m_id == kBeside)
            dropBeside();
    }
    SideTokenTypes& operator=(TraTokenTypes aTypes);
    operator TraTokenTypes() const { return m_id == 0 ? TraTokenTypes() : get(); }
    bool Contains(TraTokenType aKind) const { return m_id != 0 && get().Contains(aKind); }

private:
    static constexpr std::uint8_t kBeside = 0xFF;
    TraTokenTypes get() const;
    void dropBeside();
    std::uint8_t m_id = 0;  ///< 0 empty, a number of the shared table, or kBeside
};

}  // namespace script

/// A notification handler, kept beside the node: few nodes have one, and a long program has
/// millions of nodes.
class TraNotifyHandler : public script::SideField<std::function<void(TraCommunicator* self, TraCommunicator* sender, int operation)>> {
public:
    using Function = std::function<void(TraCommunicator* self, TraCommunicator* sender, int operation)>;
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, TraNotifyHandler> && std::is_constructible_v<Function, F &&>)
    TraNotifyHandler& operator=(F&& aFunction) {
        Function function(std::forward<F>(aFunction));
        if (function)
            Set(std::move(function));
        else
            Reset();
        return *this;
    }
    explicit operator bool() const { return IsSet(); }
    void operator()(TraCommunicator* aSelf, TraCommunicator* aSender, int aOperation) const {
        const Function function = Get();
        function(aSelf, aSender, aOperation);
    }
};

/// A node with two-way notification links to partner nodes. Freeing it tells every partner
/// (operation 0), which drop it from their lists.
class TraCommunicator {
public:
    TraCommunicator() = default;
    TraCommunicator(const TraCommunicator&) = delete;
    TraCommunicator& operator=(const TraCommunicator&) = delete;
    virtual ~TraCommunicator();

    /// Links both ways; answers the partner's index in the list.
    int AddNotify(TraCommunicator* aPartner);
    /// Unlinks both ways; the list is freed when it becomes empty.
    void RemoveNotify(TraCommunicator* aPartner);
    /// Notifies every partner, from the last to the first.
    void SendNotify(TraCommunicator* aSender, int aOperation) {
        if (m_partners)
            notifyPartners(aSender, aOperation);
    }
    /// Runs OnNotify; operation 0 then drops the sender from the list.
    virtual void Notify(TraCommunicator* aSender, int aOperation);
    int NotifyCount() const;
    /// The partners in order, empty while there are none.
    std::vector<TraCommunicator*> NotifyList() const;
    bool HasNotifyList() const { return m_partners != 0; }

private:
    void notifyPartners(TraCommunicator* aSender, int aOperation);
    void dropPartner(TraCommunicator* aPartner);
    /// The partners in the order they were linked. A variable that many expressions read has
    /// as many partners, so finding and dropping one must not scan the list: holes mark
    /// dropped partners (squeezed out when they are half the list) and, past a few entries,
    /// an index gives each partner's place.
    class PartnerList {
    public:
        int Count() const { return m_count; }
        bool Contains(TraCommunicator* aPartner) const { return find(aPartner) >= 0; }
        void Append(TraCommunicator* aPartner);
        /// False when the partner was not listed.
        bool Drop(TraCommunicator* aPartner);
        std::vector<TraCommunicator*> Partners() const;

    private:
        std::ptrdiff_t find(TraCommunicator* aPartner) const;
        void squeeze();
        void makeIndex();
        void indexAt(std::size_t aPlace);
        std::vector<TraCommunicator*> m_items;  ///< null for a dropped partner
        /// Each partner's place, made past kIndexed entries (most lists hold one or two): an
        /// open-addressed table of places in m_items (4 bytes a slot, at most half full when
        /// made, at most three quarters before it is made again: a variable that a long
        /// program reads everywhere has as many entries),
        /// looked up by the partner's address. A place whose partner was dropped is passed
        /// over; the table is made again when it fills.
        std::vector<std::uint32_t> m_index;
        std::size_t m_indexUsed = 0;
        int m_count = 0;
        static constexpr std::size_t kIndexed = 16;
        static constexpr std::uint32_t kNoPlace = 0xFFFFFFFFu;
    };
    /// No partner (0), the one partner (its address with the lowest bit set: most nodes that
    /// have partners have one, an operand and its variable) or a PartnerList of several.
    std::uintptr_t m_partners = 0;
    TraCommunicator* onePartner() const {
        return (m_partners & 1u) ? reinterpret_cast<TraCommunicator*>(m_partners & ~std::uintptr_t(1)) : nullptr;
    }
    PartnerList* partnerList() const {
        return (m_partners & 1u) ? nullptr : reinterpret_cast<PartnerList*>(m_partners);
    }
    /// Drops a partner from either form; false when it was not listed.
    bool unlist(TraCommunicator* aPartner);

public:
    /// Declared last, so that its one byte shares a word with the first fields of TraRelative.
    TraNotifyHandler OnNotify;
};

namespace script {

/// Room from the pool that nodes come from (see TraRelative's operator new): slabs cut in
/// steps of 8 bytes, without the general heap's header and 16-byte steps, for the small
/// objects a long program has millions of. Room above 512 bytes, and all room under the
/// address sanitizer, comes from the general heap. PoolFree takes the size PoolAllocate was
/// given.
void* PoolAllocate(std::size_t aSize);
void PoolFree(void* aRoom, std::size_t aSize) noexcept;
/// The nodes (TraRelative and its descendants) made with new and not freed yet, in every
/// program: what a compile leaves standing.
std::int64_t LiveNodeCount();
/// The most nodes alive at once since the last call (the first: since the process began);
/// the next span starts at the nodes alive now. What a compile needs at once.
std::int64_t PeakNodeCount();

/// A list of nodes in one word (a long program has millions of nodes, most with no child or
/// one or two): null while empty, the one node in place, or (the lowest bit set) a block
/// holding the count, the room and the pointers, grown by doubling from two (a block of two
/// takes 24 bytes of the node pool). Once a list has a block it keeps it.
class NodeList {
public:
    using Item = TraRelative*;
    NodeList() = default;
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;
    ~NodeList() {
        if (isBlock())
            PoolFree(block(), sizeof(Block) + block()->capacity * sizeof(Item));
    }

    std::size_t size() const { return isBlock() ? block()->size : (m_word ? 1 : 0); }
    bool empty() const { return size() == 0; }
    Item operator[](std::size_t aIndex) const { return begin()[aIndex]; }
    Item back() const { return end()[-1]; }
    Item* begin() const { return isBlock() ? block()->items() : const_cast<Item*>(&m_word); }
    Item* end() const {
        return isBlock() ? block()->items() + block()->size : const_cast<Item*>(&m_word) + (m_word ? 1 : 0);
    }
    std::reverse_iterator<Item*> rbegin() const { return std::reverse_iterator<Item*>(end()); }
    std::reverse_iterator<Item*> rend() const { return std::reverse_iterator<Item*>(begin()); }

    void push_back(Item aItem) { insert(end(), aItem); }
    void pop_back() {
        if (isBlock())
            --block()->size;
        else
            m_word = nullptr;
    }
    void clear() {
        if (isBlock())
            block()->size = 0;
        else
            m_word = nullptr;
    }
    void erase(Item* aAt) {
        if (!isBlock()) {
            m_word = nullptr;
            return;
        }
        std::copy(aAt + 1, end(), aAt);
        --block()->size;
    }
    void insert(Item* aAt, Item aItem);

private:
    /// The block's head; the pointers (capacity of them) follow it.
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
        Item* items() { return reinterpret_cast<Item*>(this + 1); }
    };
    static_assert(sizeof(Block) % alignof(Item) == 0);
    bool isBlock() const { return (reinterpret_cast<std::uintptr_t>(m_word) & 1u) != 0; }
    Block* block() const { return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(m_word) & ~std::uintptr_t(1)); }
    Item m_word = nullptr;  ///< the one node, or the block's address with the lowest bit set
};

}  // namespace script

/// A node of the tree: parent, owned children, and the role it plays in its parent.
class TraRelative : public TraCommunicator {
public:
    ~TraRelative() override;

    /// Nodes come from a pool of slabs in steps of 8 bytes, without the general heap's
    /// header and 16-byte steps (a long program has millions of nodes). A freed node's room
    /// is kept for the next node of its size.
    static void* operator new(std::size_t aSize);
    static void operator delete(void* aNode, std::size_t aSize) noexcept;

    int ChildType() const { return m_childType; }
    /// Changes the role; a node with a parent is filed anew (a plain child moves to the end
    /// of the plain child list).
    void SetChildType(int aChildType);
    TraRelative* Parent() const { return m_parent; }

    /// The plain children (subclasses may add their role children to this view).
    virtual int ChildCount() const { return int(m_children.size()); }
    virtual TraRelative* Children(int aIndex) const { return m_children[size_t(aIndex)]; }
    int IndexOfChild(const TraRelative* aChild) const;
    /// Every owned child (plain and role children), in adoption order.
    int OwnedCount() const { return int(m_owned.size()); }
    TraRelative* Owned(int aIndex) const { return m_owned[size_t(aIndex)]; }

    /// Takes ownership of a child and files it by its ChildType. Answers the child.
    template <class T>
    T* Add(std::unique_ptr<T> aChild) {
        T* raw = aChild.get();
        adopt(std::unique_ptr<TraRelative>(aChild.release()));
        return raw;
    }
    /// Unfiles a child and hands it back; null when it is not a child of this node.
    std::unique_ptr<TraRelative> Take(TraRelative* aChild);
    /// Frees the children, the last first.
    void FreeChildren();
    bool FreeingChildren() const { return m_freeingChildren; }
    /// The node as a statement, or null (a dynamic_cast without its cost on the run's path).
    virtual TraStatement* AsStatement() { return nullptr; }
    /// The node as a value node, or null (likewise: a variable files its value node anew
    /// whenever a call's frame is put back).
    virtual TraValue* AsValue() { return nullptr; }
    /// The node as a program, or null; whether it compiles (both without a dynamic_cast:
    /// a named object's look-up climbs to its program at every access).
    virtual TraProgram* AsProgram() { return nullptr; }
    virtual bool IsCompilable() const { return false; }

protected:
    /// Files a new child by its role; the base appends it to the plain list.
    virtual void AddChild(TraRelative* aChild);
    /// Unfiles a child; answers its former index in the plain list, or 0 for a role child,
    /// -1 when unknown.
    virtual int RemoveChild(TraRelative* aChild);
    /// Inserts a plain child at an index of the plain list.
    void InsertPlain(int aIndex, TraRelative* aChild);

private:
    void adopt(std::unique_ptr<TraRelative> aChild);

    // The small fields first: they share a word with the notification handler's byte.
    bool m_freeingChildren = false;
    int m_childType = 0;
    script::NodeList m_owned;     ///< every child, in adoption order (owned: freed by FreeChildren)
    script::NodeList m_children;  ///< the plain children, in order
    TraRelative* m_parent = nullptr;
};

/// A node that builds itself from the program's tokens.
class TraCompilable : public TraRelative {
public:
    bool IsCompilable() const override { return true; }
    // Both are kept beside the node (only nodes that compile expressions set them).
    script::SideTokenTypes EndTokens;    ///< kinds in front of which the node stops, leaving them to its caller
    script::SideTokenTypes StartTokens;  ///< kinds that may follow a name in member access and calls

    /// Compiles from the program's token cursor; aToken is the token in front of the node
    /// or its first token. Errors are added to the program as syntax errors.
    virtual void Compile(TraProgram& aProgram, TraToken* aToken) = 0;
};

/// The program a node belongs to, or null.
TraProgram* FindEnclosingProgram(const TraRelative* aNode);

/// A node that runs. Its position (of the token that starts it) names the place of a run
/// failure.
class TraStatement : public TraCompilable {
public:
    TraValue* ResultValue() const { return m_resultValue; }
    /// Frees the old result value and adopts the new one (ChildType 10, a reference).
    void SetResultValue(std::unique_ptr<TraValue> aValue);
    void FreeResultValue();

    /// Runs the node; answers the value it gives, or null.
    virtual TraValue* Execute() = 0;
    TraStatement* AsStatement() override { return this; }

    int LineNo = 0;   ///< line of the node's first token, from 1; 0 when unknown
    int CharPos = 0;  ///< character position of that token in its line, from 0
    void SetPosition(const TraToken* aToken);

protected:
    void AddChild(TraRelative* aChild) override;
    int RemoveChild(TraRelative* aChild) override;

private:
    TraValue* m_resultValue = nullptr;
};

/// A node that holds or computes a value.
class TraValue : public TraStatement {
public:
    TraValue* AsValue() override { return this; }
    bool HasPropertyValue = false;
    bool IsPublished = true;
    bool IsReadOnly = false;
    bool IsReference = false;  ///< an operand that is only pointed to (a variable, a constant)

    bool ThrowAway() const { return m_throwAway; }

    void Compile(TraProgram& aProgram, TraToken* aToken) override;
    TraValue* Execute() override;

    /// A new empty node of the same class (the virtual constructor).
    virtual std::unique_ptr<TraValue> CreateSame() const = 0;
    virtual QString GetText() const;
    virtual void CopyFrom(const TraValue& aSource);
    /// Applies an arithmetic or logical operator with this node as the left operand; a new
    /// throw-away node, or null when the right operand does not fit.
    virtual TraValue* Operate(TraValue* aOther, TraTokenType aOperator);
    /// Applies a relational operator; a new throw-away Boolean node, or null.
    virtual TraValue* Compare(TraValue* aOther, TraTokenType aOperator);
    virtual TraDataType DataType() const { return TraDataType::daUnknown; }
    /// The node's storage, or null.
    virtual void* ValueAddress() { return nullptr; }
    /// The node that holds the current value.
    virtual TraValue* Evaluate() { return this; }
    virtual bool IsConstant() const { return true; }
    virtual bool NeedsEvaluation() const { return false; }
    /// Takes the source's value converted to this node's kind; false when the kind was not
    /// taken. Partners are told (operation 7) in any case.
    virtual bool AssignValue(TraValue* aSource);
    /// Converts the source's value into this node's kind and stores it, telling nobody;
    /// false (the value unchanged) when the kind is not accepted. Throws EScriptRunError when
    /// an accepted value cannot be converted (a number outside the Integer range).
    virtual bool ConvertFrom(TraValue* aSource);
    /// The class name ("TraIntegerValue").
    virtual QString ClassName() const = 0;

    /// The value class a node was made as, set by the constructors of the value classes and
    /// kept by their descendants (a node tagged Integer is a TraIntegerValue or descends from
    /// one): the running tree reads its values through it instead of chains of dynamic_cast
    /// (with this compiler each failed step of one, and each typeid comparison between two
    /// different classes, compares the classes' names). Days is a date kind's node
    /// (script::DayNumberValue).
    /// (Object: a class node of exactly TraClassValue, a named report object's or one holding
    /// an object.)
    enum class Tag : unsigned char { Other, Integer, String, Boolean, Enum, Extended, Double, Char, Days, Variant, Object };
    Tag ValueTag() const { return m_tag; }

protected:
    Tag m_tag = Tag::Other;

private:
    friend class TraThrowAwayBin;
    bool m_throwAway = false;
};

/// A named variable, parameter or constant: wraps the value node that holds its content.
class TraVariableValue : public TraValue {
public:
    TraVariableValue() { IsReference = true; }
    /// A variable named aName holding aValue (may be null).
    TraVariableValue(const QString& aName, std::unique_ptr<TraValue> aValue);

    QString VarName;
    /// A value parameter: read-only as a formal (the call gives nothing back to its argument),
    /// yet the routine may write its own copy, which lives until the call ends.
    bool IsOwnCopy = false;
    /// Whether an assignment may write the variable: not read-only, or the routine's own copy.
    bool Writable() const { return !IsReadOnly || IsOwnCopy; }
    TraValue* Value() const { return m_value; }
    void SetValue(std::unique_ptr<TraValue> aValue);

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraVariableValue>(); }
    QString ClassName() const override { return QStringLiteral("TraVariableValue"); }
    QString GetText() const override;
    void CopyFrom(const TraValue& aSource) override;
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    TraDataType DataType() const override;
    void* ValueAddress() override;
    TraValue* Evaluate() override { return m_value; }
    bool IsConstant() const override { return false; }
    bool NeedsEvaluation() const override;
    bool AssignValue(TraValue* aSource) override;
    void Notify(TraCommunicator* aSender, int aOperation) override;

protected:
    void AddChild(TraRelative* aChild) override;
    int RemoveChild(TraRelative* aChild) override;

private:
    TraValue* m_value = nullptr;
};

/// The bin of temporaries: values made while a statement runs (operator results). It owns
/// them; a running statement marks the bin's size when it starts and frees what was added
/// since when it ends, so a temporary lives until its statement has finished, also while a
/// script function called inside that statement runs statements of its own.
class TraThrowAwayBin {
public:
    ~TraThrowAwayBin();
    /// Takes a value (its ThrowAway flag set); answers it.
    TraValue* Add(std::unique_ptr<TraValue> aValue);
    /// Hands a value back to a new owner (its ThrowAway flag cleared); null when absent.
    std::unique_ptr<TraValue> Remove(TraValue* aValue);
    bool Contains(const TraValue* aValue) const;
    int Count() const { return int(m_values.size()); }
    /// The current size, to free back to after a statement.
    int Mark() const { return Count(); }
    /// Frees the values added after the mark, the newest first.
    void EmptyTo(int aMark);
    void Empty() { EmptyTo(0); }
    /// A temporary of the exact class TraIntegerValue (Tag::Integer), TraBooleanValue
    /// (Tag::Boolean) or TraStringValue (Tag::String) that an earlier statement left, as it
    /// was made (no parent, children, partners or flags), now in the bin again; null when
    /// none is kept. Operators take their results from here, so a loop does not allocate a
    /// node per operation.
    TraValue* Reuse(TraValue::Tag aTag);
    /// The same for a temporary of the exact class TraVariantValue (its value as it was left:
    /// the caller sets it).
    TraValue* ReuseVariant();

private:
    /// Keeps a freed temporary for Reuse when it is one of those classes and unchanged.
    bool keepSpare(std::unique_ptr<TraValue>& aValue);

    std::vector<std::unique_ptr<TraValue>> m_values;
    std::vector<std::unique_ptr<TraValue>> m_spareIntegers;
    std::vector<std::unique_ptr<TraValue>> m_spareBooleans;
    std::vector<std::unique_ptr<TraValue>> m_spareStrings;
    std::vector<std::unique_ptr<TraValue>> m_spareVariants;
};

/// The one shared bin.
TraThrowAwayBin& GetThrowAwayBin();

namespace script {

/// Frees the temporaries a statement made when it ends (also when it fails).
class ThrowAwayScope {
public:
    ThrowAwayScope() : m_bin(GetThrowAwayBin()), m_mark(m_bin.Mark()) {}
    ~ThrowAwayScope() {
        if (m_bin.Count() > m_mark)
            m_bin.EmptyTo(m_mark);
    }
    ThrowAwayScope(const ThrowAwayScope&) = delete;
    ThrowAwayScope& operator=(const ThrowAwayScope&) = delete;

private:
    TraThrowAwayBin& m_bin;
    int m_mark;
};

/// What a name lookup found: a node owned elsewhere (a variable, a declared constant) or a
/// new node the finder hands over (a system constant, an enumerated value, a class value).
struct FoundValue {
    TraValue* node = nullptr;
    std::unique_ptr<TraValue> owned;
    explicit operator bool() const { return node != nullptr; }
    static FoundValue Reference(TraValue* aNode) { return FoundValue{aNode, nullptr}; }
    static FoundValue Owned(std::unique_ptr<TraValue> aNode) {
        TraValue* raw = aNode.get();
        return FoundValue{raw, std::move(aNode)};
    }
};

/// Puts a new value into the bin and answers it.
template <class T, class... Args>
T* MakeTemp(Args&&... args) {
    auto value = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = value.get();
    GetThrowAwayBin().Add(std::move(value));
    return raw;
}

}  // namespace script

/// A new empty value of a data type (integer 0, "", a space, now, today, false, a variant
/// holding 0, a class value of no class, an enumerated value of ordinal 0); false and null
/// for daUnknown and daMethod.
bool CreateValueOfType(TraDataType aDataType, std::unique_ptr<TraValue>& aValue);
