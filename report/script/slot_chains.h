#pragma once

// Plain properties of an object reached through plain object members, read and written in
// the slot form through the adapters' bound accesses: one way for every way a script reaches
// an object (`Variable1.AsInteger`, `V.AsInteger` of a variable or a parameter holding it,
// `TppLabel(Sender).Font.Size`, `TFont(L.Objects[I]).Size := 8`). No value node is made or
// filled on the way, no QVariant is built where the access reaches a value of the slot's own
// type (see TraMemberAccess's typed accessors); each member keeps the access found for the
// class of the object it met last (as Lua resolves a name through a metatable once), so a
// member costs about what the adapter's getter costs, however its object was reached.
//
// The chain is its root (the object the first member belongs to), the object members after
// it and the member read or written:
//   - a named report object (`Label1`), looked up as the tree looks it up, held while the
//     look-up would give it again without looking (the names' generation the same, the
//     object alive under the same parent);
//   - an object variable, parameter or global (`V`, `Sender`), read from its node at every
//     access (a frame's call puts its own object there);
//   - a class cast of a root (`TFont(X)`, `X as TFont`): the root's object when its class is
//     the class or descends from it, else none (never a failure);
//   - an element of a list's objects (`L.Objects[I]`, a TList's `L.Items[I]` or `L[I]`) at
//     an index without effects, read through the list itself when the list's class is served
//     by the general lists' adapters, else through its adapter's method.
// Each access reads every link afresh, as the tree's member nodes do, so an object member
// that gives another object (or none) is followed at once. What the tree does at each link,
// and the chain with it:
//   - no object for a link (a renamed report object, nil, a failed cast, a link giving none):
//     a read of the last member gives what it gave last, a write writes nothing; a list
//     element of no list gives the object it gave last (its node's value on the tree);
//   - no access for a class (no adapter): the link keeps the object it held, the last member
//     reads nothing and writes nothing;
//   - an access that answers false: as no access;
//   - a failure inside an access is placed at its member (then at the expression or the
//     statement, as the tree places it); a report object's refusal of a write (any other
//     exception) is a run failure with its text.
// The chain keeps what the tree's nodes keep (each link's object, the last member's value)
// itself, so a statement's member nodes need not stay once the form is built: only a named
// object's node (one for each name, made for the form) and a variable's holder remain.

#include "report/model/communicator.h"
#include "report/script/errors.h"
#include "report/script/members.h"
#include "report/script/object_adapters.h"
#include "report/script/slot_evaluators.h"
#include "report/script/slot_expressions.h"
#include "report/script/slot_statements.h"
#include "report/script/slot_values.h"
#include "report/script/values.h"

#include <QPointer>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <typeinfo>

namespace script {
namespace slot {

/// A member's bound access for the class of the object it met last, kept while that class
/// and the adapter registry are the same (MemberAccessFor asked again otherwise). The access
/// lives while the registry is the same: the registry's shared accesses hold it.
struct KeptAccess {
    const QMetaObject* cls = nullptr;
    quint64 generation = 0;
    const TraMemberAccess* access = nullptr;
    /// Whether access reads without effects (TraMemberAccess::ReadsWithoutEffects; false for none).
    bool pure = false;
    const TraMemberAccess* of(const QString& aName, QObject* aObject) {
        static const quint64* const registry = raRTTIRegistryGenerationPlace();
        const QMetaObject* objectClass = aObject->metaObject();
        if (objectClass == cls && generation == *registry)
            return access;
        access = MemberAccessFor(aObject, aName);
        pure = access && access->ReadsWithoutEffects();
        cls = objectClass;
        generation = *registry;
        return access;
    }
    /// The same, the registry's generation now given (a chain's: no look at a static).
    [[gnu::always_inline]] const TraMemberAccess* of(const QString& aName, QObject* aObject, quint64 aRegistry) {
        if (aObject->metaObject() == cls && generation == aRegistry)
            return access;
        return of(aName, aObject);
    }
};

/// The once-read of the chains of one statement that reads a cast root more than once
/// (`C := Trunc(TppReport(Detail.Report).PrintDateTime) * 4 + Trunc(Frac(TppReport(Detail.Report).PrintDateTime) * 4)`):
/// the statement (OnceRootS) starts a new run of it; a chain of the statement reads its root
/// and links at its first read in the run and takes what they gave again at its later reads
/// while every member read of the run so far was without effects (pure). What the builder proves of the
/// statement (Builder::onceRootStatement: no call, no write before its end, member reads whose
/// registrations say they are without effects) and what the chains tell at run time (the
/// accesses each read met) together: nothing between the reads could change, rename or free
/// what the root reaches.
struct OnceGroup {
    quint64 run = 0;
    bool pure = true;
};

/// A member's name and place in the first statement that built its chain (see
/// MemberChain::place).
struct ChainMember {
    QString name;
    int line = 0, column = 0;
};

struct MemberChain;

/// A list's element read through its adapter's method (aMember, with the get flag), as the
/// tree's call of it does; aPrevious when the adapter does not answer.
QObject* AdapterElement(QObject* aList, const QString& aMember, qint32 aIndex, QObject* aPrevious);

/// Whether an object's class is a class or descends from it, kept for the two classes asked
/// last (a handler's Sender given a label and a variable in turn asks of both every call).
struct ClassAnswers {
    const QMetaObject* asked[2] = {nullptr, nullptr};
    bool answer[2] = {false, false};
    [[gnu::always_inline]] bool fits(const QMetaObject* aObjectClass, TClass aClass) {
        if (aObjectClass == asked[0])
            return answer[0];
        if (aObjectClass == asked[1])
            return answer[1];
        return ask(aObjectClass, aClass);
    }
    [[gnu::noinline]] bool ask(const QMetaObject* aObjectClass, TClass aClass) {
        asked[1] = asked[0];
        answer[1] = answer[0];
        asked[0] = aObjectClass;
        answer[0] = aObjectClass->inherits(aClass);
        return answer[0];
    }
};

/// Where a chain's objects start (see the header).
struct ChainRoot {
    enum class Kind : unsigned char { Named, Variable, Cast, Element, Member };
    Kind kind = Kind::Named;
    /// Whether the root gives, for as long as it is held (see held), the same object: a
    /// named object (only a look-up of its name, which is held, finds it).
    bool stable() const { return kind == Kind::Named; }

    // Named: the named object's node (made for the form) and the program it is looked up in.
    TraClassValue* named = nullptr;
    const TraProgram* program = nullptr;
    const TraRelative* programFrom = nullptr;
    QPointer<QObject> held;
    quint64 heldGeneration = 0;
    const QObject* heldParent = nullptr;

    // Variable: the expression whose operand is the variable (the form's holder of it).
    TraExpression* holder = nullptr;

    // Cast: the class (none: TObject, every object fits) and the answers for the classes last asked.
    TClass cls = nullptr;
    ClassAnswers answers;

    // Element: the index, the member, the way the list's class was found served and what
    // the element's node would hold.
    ExprPtr index;
    bool constantIndex = false;  ///< an Integer literal (`L.Objects[1]`): its value, no evaluator run
    qint32 indexValue = 0;
    ChainMember member;
    enum class Way : unsigned char { Unknown, Strings, List, Adapter };
    Way way = Way::Unknown;
    const QMetaObject* wayClass = nullptr;
    quint64 wayGeneration = 0;
    QPointer<QObject> wayList;  ///< the list last read (of wayClass while it lives)
    QPointer<QObject> element;

    // Member: an object member of a root (`Detail.Report` cast: `TppReport(Detail.Report)`),
    // read as a chain's link reads it (its name in `member`, what it gave last in `element`)
    // with the access found for the class of the object it met last.
    KeptAccess bound;
    /// A quick member root whose access gives what it gives while the names hold (a band's
    /// Report): the object it last read the member of (null: none kept) and the names'
    /// generation from before that read. While both hold, and the registry, what it gave is
    /// taken again without the read (quickMember).
    const QObject* keptFrom = nullptr;
    quint64 keptNames = 0;

    /// A cast's operand, an element's list, a member's object.
    std::unique_ptr<ChainRoot> inner;

    /// Whether the root is a cast or an object member over casts, object members and a named
    /// object only (`TppReport(Detail.Report)`, `TppLabel(Label1)`): read by quickObject, each
    /// link in one small frame, without the index or a variable's node to look at. Decided
    /// once when built (settle).
    bool quick = false;
    /// Sets quick (called when the root is built, its operand settled before it).
    void settle() {
        quick = (kind == Kind::Cast || kind == Kind::Member) &&
                (inner->kind == Kind::Named || inner->quick);
    }
    /// The object of a quick root, as object gives it (the same reads, answers and failures
    /// in the same order): the named object held taken as held, an object member read
    /// through the access kept for the class of its object, a cast's class asked by the
    /// answers kept for the classes it met last.
    [[gnu::noinline]] QObject* quickObject(MemberChain& aChain, QObject* aFitted = nullptr) {
        if (kind == Kind::Member)
            return quickMember(aChain);
        // A cast (settle made no other kind quick).
        QObject* const o = inner->kind == Kind::Named    ? inner->namedObject()
                           : inner->kind == Kind::Member ? inner->quickMember(aChain)
                                                         : inner->quickObject(aChain);
        return o && cls && o != aFitted && !fitsClass(o) ? nullptr : o;
    }
    /// A quick member root's object (see quickObject).
    [[gnu::always_inline]] QObject* quickMember(MemberChain& aChain);
    /// A named root's object as object gives it.
    [[gnu::always_inline]] QObject* namedObject() {
        QObject* const h = held.data();
        return heldGeneration == ppNameGeneration() && h && h->parent() == heldParent ? h : lookUp();
    }
    /// The root's object: quickObject for a quick root, else object.
    [[gnu::always_inline]] QObject* read(Val* f, MemberChain& aChain, QObject* aFitted = nullptr) {
        return quick ? quickObject(aChain, aFitted) : object(f, aChain, aFitted);
    }

    /// Whether reading the root's object runs no access with effects (a named object's look-up
    /// and a variable's read have none; a member's access as it was found last).
    bool readsPure() const {
        switch (kind) {
        case Kind::Named:
        case Kind::Variable:
            return true;
        case Kind::Cast:
            return inner->readsPure();
        case Kind::Member:
            return bound.pure && inner->readsPure();
        case Kind::Element:
            return false;
        }
        return false;
    }
    /// Whether a root may be read once per statement (OnceGroup): a cast or an object member
    /// over named objects, variables and casts (a root of a variable alone, or a cast of one,
    /// is read in place already; an element's index is left out).
    bool readOnceFits() const {
        if (kind != Kind::Cast && kind != Kind::Member)
            return false;
        if (ofVariable())
            return false;
        for (const ChainRoot* r = inner.get(); r; r = r->inner.get())
            if (r->kind == Kind::Element)
                return false;
        return true;
    }
    /// Whether the root is a variable or a cast of one.
    [[gnu::always_inline]] bool ofVariable() const {
        return kind == Kind::Variable || (kind == Kind::Cast && inner->kind == Kind::Variable);
    }
    /// The object of a root ofVariable, as object gives it; aPlain as variableObject tells it.
    [[gnu::always_inline]] QObject* variableRootObject(QObject* aFitted, bool& aPlain) {
        if (kind == Kind::Variable)
            return variableObject(aPlain);
        QObject* o = inner->variableObject(aPlain);
        return o && cls && o != aFitted && !fitsClass(o) ? nullptr : o;
    }
    /// Whether the named object is held (its look-up would give it again without looking).
    [[gnu::always_inline]] bool holds() const {
        return heldGeneration == ppNameGeneration() && held && held->parent() == heldParent;
    }
    /// The root's object (null: none); failures placed at the member they arose in. A cast
    /// whose operand gives aFitted (an object alive that passed this cast before, so of a
    /// class that passes it) takes it without asking its class again.
    /// (Flattened: the guards' reads and a cast's element inlined, not called. A small tree,
    /// out of line itself: its guarded pointers' reads stay inline whatever the unit's size.)
    DOSSARA_FLATTEN QObject* object(Val* f, MemberChain& aChain, QObject* aFitted = nullptr) {
        switch (kind) {
        case Kind::Named:
            return holds() ? held.data() : lookUp();
        case Kind::Variable:
            return variableObject();
        case Kind::Cast: {
            // (The operand's object read here, not through a call of the operand's own object:
            // a cast's operand is a variable (Sender) or a list's element nearly always.)
            QObject* o = inner->kind == Kind::Variable  ? inner->variableObject()
                         : inner->kind == Kind::Element ? inner->elementObject(f, aChain)
                                                        : inner->object(f, aChain);
            return o && cls && o != aFitted && !fitsClass(o) ? nullptr : o;
        }
        case Kind::Element:
            return elementObject(f, aChain);
        case Kind::Member:
            return memberObject(f, aChain);
        }
        return nullptr;
    }
    [[gnu::always_inline]] QObject* variableObject() const {
        bool plain;
        return variableObject(plain);
    }
    /// The same; aPlain tells whether it was read from an unnamed object node (one whose
    /// every change ObjectHoldingsChanged tells, as it tells the variable's).
    [[gnu::always_inline]] QObject* variableObject(bool& aPlain) const {
        aPlain = false;
        TraValue* operand = holder->Value1();  // (null: a global freed)
        TraValue* node = operand ? static_cast<TraVariableValue*>(operand)->Value() : nullptr;
        if (!node)
            return nullptr;
        // (The tag tells a class node without reading its class.)
        if (node->ValueTag() == TraValue::Tag::Object && static_cast<TraClassValue*>(node)->ObjectName().isEmpty()) {
            aPlain = true;
            return static_cast<TraClassValue*>(node)->HeldObject();
        }
        return ObjectOfNode(node);
    }

    /// The guard a named or variable root holds aObject (its object now) by; null for none.
    const QPointer<QObject>* guardOf(QObject* aObject) const {
        if (!aObject)
            return nullptr;
        if (kind == Kind::Named)
            return held.data() == aObject ? &held : nullptr;
        if (kind != Kind::Variable)
            return nullptr;
        TraValue* operand = holder->Value1();
        TraValue* node = operand ? static_cast<TraVariableValue*>(operand)->Value() : nullptr;
        if (!node || node->ValueTag() != TraValue::Tag::Object)
            return nullptr;
        const QPointer<QObject>& guard = static_cast<TraClassValue*>(node)->HeldGuard();
        return guard.data() == aObject ? &guard : nullptr;
    }
    bool fitsClass(QObject* aObject) { return answers.fits(aObject->metaObject(), cls); }
    /// The named object looked up again (as a member's GetOwnerObject finds it), held when
    /// its look-up keeps it.
    [[gnu::noinline]] QObject* lookUp() {
        if (!program || programFrom != named->Parent()) {
            program = FindEnclosingProgram(named);
            programFrom = named->Parent();
        }
        QObject* object = program ? named->ResolveByNameIn(program) : nullptr;
        if (!object)
            object = ObjectOfNode(named->Execute());
        heldGeneration = 0;
        quint64 generation = 0;
        const QObject* parent = nullptr;
        if (object && named->KeptAnswer(generation, parent) == object) {
            held = object;
            heldParent = parent;
            heldGeneration = generation;
        }
        return object;
    }
    [[gnu::always_inline]] QObject* elementObject(Val* f, MemberChain& aChain);
    QObject* memberObject(Val* f, MemberChain& aChain);
    /// Whether this is an element at a fixed index of a variable's list (see listedObject).
    bool listedItem() const { return kind == Kind::Element && constantIndex && inner->kind == Kind::Variable; }
    /// Such an element's object as elementObject gives it, without a failure and without
    /// changing what the element keeps, when its list is the string list the way was last
    /// found for (registry aRegistry) and the index lies in it; else null (ask elementObject).
    [[gnu::always_inline]] QObject* listedObject(quint64 aRegistry) const {
        QObject* list = inner->variableObject();
        if (!list || list != wayList.data() || wayGeneration != aRegistry || way != Way::Strings)
            return nullptr;
        const TStrings* strings = static_cast<const TStrings*>(list);
        return indexValue >= 0 && indexValue < strings->Count() ? strings->ObjectAt(indexValue) : nullptr;
    }
    /// The way for aList when it is not the list the way was last asked for, or the registry
    /// changed since: asked again unless the list is of the class it was found for.
    [[gnu::noinline]] void settleWay(QObject* aList, quint64 aRegistry) {
        if (way == Way::Unknown || wayGeneration != aRegistry || aList->metaObject() != wayClass)
            findWay(aList);
        if (wayList.data() != aList)
            wayList = aList;
    }
    /// How the list's elements are read: through the list itself when its class is served by
    /// exactly the general lists' adapters (whose methods read them so), else its adapter's.
    [[gnu::noinline]] void findWay(QObject* aList) {
        wayClass = aList->metaObject();
        wayGeneration = raRTTIRegistryGeneration();
        const TraRTTI* rtti = raGetRTTI(wayClass);
        const bool strings = rtti && (typeid(*rtti) == typeid(TraTStringsRTTI) ||
                                      typeid(*rtti) == typeid(TraTStringListRTTI));
        if (strings && qobject_cast<TStrings*>(aList) && member.name.compare(QLatin1String("Objects"), Qt::CaseInsensitive) == 0)
            way = Way::Strings;
        else if (rtti && typeid(*rtti) == typeid(TraTListRTTI) && qobject_cast<TList*>(aList))
            way = Way::List;
        else
            way = Way::Adapter;
    }
};

/// The links of a chain from its root: the object members to the one giving the object of
/// the last member (none: the last member is the root's own).
struct MemberChain {
    struct Link {
        ChainMember member;
        KeptAccess bound;
        QPointer<QObject> held;  ///< what the link gave last (its node's object on the tree)
    };
    ChainRoot root;
    std::unique_ptr<Link[]> links;
    size_t count = 0;
    ChainMember last;    ///< the member read or written
    KeptAccess lastBound;
    bool method = false;  ///< the last member is a method called (no access of its own: reach gives none)

    /// One chain serves every statement of a program reaching its member the same way (the
    /// same root, members and element indexes, each member at the same place relative to the
    /// last); each statement gives its own last member's place (at) before it reaches, and a
    /// failure is placed at the member's place in that statement. What the chain keeps of each
    /// link (the object it gave last) is the way's, as a shared member node keeps it.
    void at(int aLine, int aColumn) {
        atLine = aLine;
        atColumn = aColumn;
    }
    /// Places a failure that arose in aMember at its place in the statement running.
    void place(EScriptRunError& e, const ChainMember& aMember) const {
        if (e.HasPosition())
            return;
        const int line = aMember.line - last.line + atLine;
        e.SetPosition(line, aMember.line == last.line ? aMember.column - last.column + atColumn : aMember.column);
    }
    int atLine = 0, atColumn = 0;

    /// What reach gives while the root gives the same object: the last member's object and
    /// access the last full reach found, when every link gave a part its object owns
    /// (TraMemberAccess::GivesOwnPart: `Label1.Font`): the same objects, so the same classes.
    QObject* heldLast = nullptr;
    const TraMemberAccess* heldAccess = nullptr;
    QPointer<QObject> heldFirst;  ///< the root's object then
    quint64 heldRegistry = 0;  ///< the adapter registry's generation heldAccess was found in
    const quint64* registry = raRTTIRegistryGenerationPlace();  ///< the registry's generation now
    /// ObjectHoldingsGeneration() when the root (of a variable, read from unnamed object
    /// nodes) last gave heldFirst; 0: not known so.
    quint64 heldHoldings = 0;
    /// Set with heldLast when a link of the last full reach gave what it gives while the names
    /// hold (TraMemberAccess::GivesWhileNamesHold: `Shape1.Band`, `A.Band`), with
    /// ppNameGeneration() then (heldNames): heldLast is taken only while that number holds.
    bool heldByNames = false;
    quint64 heldNames = 0;
    /// Set with heldLast when the last link gave a string list showing its object's lines
    /// (TraMemberAccess::ShownLinesReader: `Memo1.Lines`): heldLast, that list, is taken only
    /// while viewHolds(), that is while the link's read would give it again and leave it as it
    /// is. heldShown and heldWrites: the link's reader and whether the list writes back;
    /// heldRenames: StringsViewRenames() then.
    bool heldView = false;
    bool heldWrites = false;
    TraMemberAccess::LinesRead heldShown = nullptr;
    quint64 heldRenames = 0;
    /// Whether the list heldLast is what the last link's read would give now, left as it is:
    /// alive, still its object's child under its name (none renamed since), and showing, as
    /// given, the lines the object would show (the same shared lines, no line's object, not
    /// sorting itself, writing back as the member does), read without effects. (Then the
    /// read's refresh of the list would change nothing: the list may be held by the script,
    /// changed through it, sorted, given objects or freed, and each of those fails a test.)
    [[gnu::noinline]] bool viewHolds() const {
        QObject* const list = links[count - 1].held.data();
        QObject* const owner = count > 1 ? links[count - 2].held.data() : heldFirst.data();
        if (!list || !owner || list->parent() != owner ||
            heldRenames != StringsViewRenames().load(std::memory_order_relaxed))
            return false;
        const QStringList* const lines = heldShown(owner);
        return lines && static_cast<const TStrings*>(list)->ShowsAsGiven(*lines, heldWrites);
    }
    /// Whether heldLast may be taken as far as its links' names (and a list they gave) go.
    [[gnu::always_inline]] bool namesHold() const {
        return (!heldByNames || heldNames == ppNameGeneration()) && (!heldView || viewHolds());
    }
    /// The root's operand when the root is a cast of a list's item at a fixed index in a
    /// variable's list (`TFont(L.Objects[0])`; see ChainRoot::listedObject), set with heldLast.
    const ChainRoot* listed = nullptr;

    /// The object of the last member and the last member's access for it; null when a link
    /// finds none (nothing to read or write; aAccess then unset). Failures placed at the
    /// member they arose in.
    [[gnu::always_inline]] QObject* reach(Val* f, const TraMemberAccess*& aAccess) {
        // (A named root first, then the way most other accesses take: a variable's object (or
        // a cast of it) that no object node or variable has changed since the last full reach
        // kept it, alive, in the same adapter registry. heldHoldings is set only for a root of
        // a variable and the count is never 0, so that test answers for no other root; what it
        // answers is what the variable's branch below answers first, without its kinds read.)
        if (root.stable()) {
            // (A named object held needs no look at all: held as holds() tells, read once.)
            if (heldLast && heldRegistry == *registry && root.heldGeneration == ppNameGeneration()) {
                QObject* const held = root.held.data();
                if (held && held == heldFirst.data() && held->parent() == root.heldParent &&
                    (!heldByNames || heldNames == root.heldGeneration) && (!heldView || viewHolds())) [[likely]] {
                    aAccess = heldAccess;
                    return heldLast;
                }
            }
            return reachFrom(root.object(f, *this), aAccess);
        }
        if (heldHoldings == ObjectHoldingsGeneration() && heldLast && heldRegistry == *registry && heldFirst.data() &&
            namesHold()) [[likely]] {
            aAccess = heldAccess;
            return heldLast;
        }
        // (The root's object when the last full reach kept it passed the root's cast then: an
        // object alive keeps its class.)
        QObject* const kept = heldFirst.data();
        if (root.ofVariable()) {
            // (A variable's object, or a cast of it, that no object node or variable has
            // changed since the last full reach kept it, the same object while it lives, of the
            // same class, so passing the same cast, was taken by the first test above.)
            const quint64 holdings = ObjectHoldingsGeneration();
            // (A variable's object read in place: most chains not named start at a variable.)
            bool plain = false;
            QObject* first = root.variableRootObject(kept, plain);
            if (heldLast && heldRegistry == *registry && first && first == kept && namesHold()) {
                heldHoldings = plain ? holdings : 0;
                aAccess = heldAccess;
                return heldLast;
            }
            QObject* const object = reachFrom(first, aAccess);
            heldHoldings = plain && heldLast ? holdings : 0;
            return object;
        }
        // (A cast or an object member over a named object, read in one small frame; a
        // statement reading it once takes its own way.)
        if (root.quick && !group) {
            QObject* const first = root.quickObject(*this, kept);
            if (heldLast && heldRegistry == *registry && first && first == kept && namesHold()) {
                aAccess = heldAccess;
                return heldLast;
            }
            return reachFrom(first, aAccess);
        }
        // (A cast of a list's item at a fixed index that gives that object again needs no
        // more: the item read straight from the list the way was found for.)
        if (listed && heldLast && kept && heldRegistry == *registry && namesHold() &&
            listed->listedObject(*registry) == kept) {
            aAccess = heldAccess;
            return heldLast;
        }
        if (group) [[unlikely]]
            return reachOnce(f, aAccess, kept);
        QObject* first = root.object(f, *this, kept);
        if (heldLast && heldRegistry == *registry && first && first == kept && namesHold()) {
            aAccess = heldAccess;
            return heldLast;
        }
        return reachFrom(first, aAccess);
    }

    /// The statement whose run this chain's root is read once in (see OnceGroup); null: read
    /// at every reach.
    OnceGroup* group = nullptr;
    quint64 onceRun = 0;  ///< the group's run in which the chain reached onceLast
    /// What the first reach of that run gave (not guarded: taken only while nothing could
    /// free it) and its access.
    QObject* onceLast = nullptr;
    const TraMemberAccess* onceAccess = nullptr;
    /// The statement whose run a date member's day number read through this chain is kept in
    /// (slot_member_kinds.h, DaysChainE): every chain of a statement read once, whatever its
    /// root; null: read at every read.
    OnceGroup* keep = nullptr;
    quint64 daysRun = 0;  ///< the keep's run in which daysKept was read (0: none)
    double daysKept = 0;
    /// Whether the accesses of the last reach (the root's, the links', the last member's) read
    /// without effects. (A link with no object read nothing: its kept access is not run.)
    bool readsPure() const {
        if (method || !lastBound.pure || !root.readsPure())
            return false;
        for (size_t i = 0; i < count; ++i)
            if (!links[i].bound.pure)
                return false;
        return true;
    }
    /// reach of a chain read once per statement: the root and links read at the first reach
    /// of the group's run, what they gave taken again while every member read of the run was
    /// pure (the same objects read by the same accesses would give the same again).
    [[gnu::noinline]] QObject* reachOnce(Val* f, const TraMemberAccess*& aAccess, QObject* aKept) {
        OnceGroup& g = *group;
        if (onceRun == g.run && g.pure) [[likely]] {
            if (onceLast)
                aAccess = onceAccess;
            return onceLast;
        }
        QObject* const first = root.read(f, *this, aKept);
        QObject* object;
        if (heldLast && heldRegistry == *registry && first && first == aKept && namesHold()) {
            aAccess = heldAccess;
            object = heldLast;
        } else {
            object = reachFrom(first, aAccess);
        }
        if (!readsPure())
            g.pure = false;
        // (Kept once the reach is whole: a failure on the way keeps nothing.)
        onceLast = object;
        onceAccess = object ? aAccess : nullptr;
        onceRun = g.run;
        return object;
    }
    /// reach through every link from the root's object, keeping what it found when the fast
    /// way may give it again.
    [[gnu::noinline]] QObject* reachFrom(QObject* aFirst, const TraMemberAccess*& aAccess) {
        heldLast = nullptr;
        bool ownParts = true;
        bool byNames = false;
        const quint64 names = ppNameGeneration();  // (before the links are read)
        const quint64 renames = StringsViewRenames().load(std::memory_order_relaxed);
        const TraMemberAccess* shown = nullptr;
        QObject* object = reachLinks(aFirst, ownParts, &byNames, &shown);
        if (!object)
            return nullptr;
        aAccess = method ? nullptr : lastBound.of(last.name, object);
        if ((aAccess || method) && ownParts && aFirst && (!byNames || names == ppNameGeneration()) &&
            (!root.stable() || (root.holds() && root.held.data() == aFirst))) {
            heldLast = object;
            heldView = shown != nullptr;
            if (shown) {
                heldShown = shown->ShownLinesReader();
                heldWrites = shown->ShownWritable();
                heldRenames = renames;
            }
            heldByNames = byNames;
            heldNames = names;
            heldAccess = aAccess;
            heldFirst = aFirst;
            heldRegistry = *registry;
            listed = root.kind == ChainRoot::Kind::Cast && root.inner->listedItem() ? root.inner.get() : nullptr;
        }
        return object;
    }
    /// The object of the last member through every link from aFirst; aOwnParts stays true
    /// when each link's access gave a part of the object it was asked of, or (given aByNames)
    /// gave what it gives while the names hold, aByNames then set when one did, or (given
    /// aShown, the last link only) gave a string list showing its object's lines, aShown then
    /// that link's access.
    QObject* reachLinks(QObject* aFirst, bool& aOwnParts, bool* aByNames = nullptr,
                        const TraMemberAccess** aShown = nullptr) {
        QObject* object = aFirst;
        for (size_t i = 0; i < count; ++i) {
            Link& link = links[i];
            if (!object) {
                link.held = nullptr;  // a member of no object is no object
                continue;
            }
            const TraMemberAccess* access = link.bound.of(link.member.name, object);
            QObject* given = nullptr;
            bool read = false;
            try {
                if (const TraMemberAccess::ObjectRead reader = access ? access->ObjectReader() : nullptr) {
                    given = reader(object);
                    read = true;
                } else {
                    read = access && access->GetObjectValue(object, given);
                }
            } catch (EScriptRunError& e) {
                place(e, link.member);
                throw;
            }
            if (!read) {
                aOwnParts = false;
                object = link.held.data();  // (the node keeps what it held)
                continue;
            }
            if (aOwnParts && !access->GivesOwnPart()) {
                if (aByNames && access->GivesWhileNamesHold())
                    *aByNames = true;
                else if (aShown && i + 1 == count && access->ShownLinesReader() && qobject_cast<TStrings*>(given))
                    *aShown = access;
                else
                    aOwnParts = false;
            }
            if (link.held.data() != given)
                link.held = given;
            object = given;
        }
        return object;
    }
};

[[gnu::always_inline]] inline QObject* ChainRoot::quickMember(MemberChain& aChain) {
    // (memberObject's reads, its operand a named object or another quick root.)
    QObject* const object = inner->kind == Kind::Named ? inner->namedObject() : inner->quickObject(aChain);
    if (!object) {
        element = nullptr;
        keptFrom = nullptr;
        return nullptr;
    }
    // (The same object, the names and the registry unchanged since its member was read through
    // an access giving what it gives while the names hold: the read would give it again. An
    // object freed changes the names: keptFrom is never a freed object's place met again.)
    const quint64 names = ppNameGeneration();
    const quint64 registry = *aChain.registry;
    if (object == keptFrom && names == keptNames && registry == bound.generation)
        return element.data();
    keptFrom = nullptr;
    const TraMemberAccess* access = bound.of(member.name, object, registry);
    QObject* given = nullptr;
    bool read = false;
    try {
        if (const TraMemberAccess::ObjectRead reader = access ? access->ObjectReader() : nullptr) {
            given = reader(object);
            read = true;
        } else {
            read = access && access->GetObjectValue(object, given);
        }
    } catch (EScriptRunError& e) {
        aChain.place(e, member);
        throw;
    }
    if (!read)
        return element.data();
    if (element.data() != given)
        element = given;
    if (access->GivesWhileNamesHold() && given && bound.generation == registry) {
        keptFrom = object;
        keptNames = names;
    }
    return given;
}

inline QObject* ChainRoot::memberObject(Val* f, MemberChain& aChain) {
    // (As a chain's link: no object, none held; an access answering false, what it held.)
    QObject* object = inner->kind == Kind::Variable ? inner->variableObject() : inner->object(f, aChain);
    keptFrom = nullptr;  // (element read again here: see quickMember)
    if (!object) {
        element = nullptr;
        return nullptr;
    }
    const TraMemberAccess* access = bound.of(member.name, object);
    QObject* given = nullptr;
    bool read = false;
    try {
        read = access && access->GetObjectValue(object, given);
    } catch (EScriptRunError& e) {
        aChain.place(e, member);
        throw;
    }
    if (!read)
        return element.data();
    if (element.data() != given)
        element = given;
    return given;
}

[[gnu::always_inline]] inline QObject* ChainRoot::elementObject(Val* f, MemberChain& aChain) {
    // (The list first: the tree runs the index only for a member of an object.)
    QObject* list = inner->kind == Kind::Variable ? inner->variableObject() : inner->object(f, aChain);
    if (!list)
        return element.data();  // (the element's node keeps what it held)
    qint32 at = indexValue;
    if (!constantIndex) {
        LazyVal other;
        if (!index->evalInt(f, at, other))
            return element.data();  // (an index of another kind: built only for Integers)
    }
    try {
        // (The list the way was last asked for, alive, is of the class it was found for.)
        if (list != wayList.data() || wayGeneration != *aChain.registry)
            settleWay(list, *aChain.registry);
        QObject* given = nullptr;
        switch (way) {
        case Way::Strings:
            given = static_cast<TStrings*>(list)->ObjectAt(at);
            break;
        case Way::List:
            given = static_cast<TList*>(list)->Items(at);
            break;
        default:
            given = AdapterElement(list, member.name, at, element.data());
            break;
        }
        if (element.data() != given)
            element = given;  // (a guarded pointer's assignment takes a reference: only when it changes)
        if (way != Way::Adapter)
            return given;  // (read through the list's own guard: alive)
    } catch (EScriptRunError& e) {
        aChain.place(e, member);
        throw;
    } catch (const base::Exception& e) {
        EScriptRunError failure(e.Message());
        aChain.place(failure, member);
        throw failure;
    }
    return element.data();
}

/// A statement whose chains read their roots once per run (see OnceGroup).
struct OnceRootS final : Stmt {
    void run(Val* f) override {
        ++group.run;
        group.pure = true;
        body->run(f);
    }
    OnceGroup group;
    std::unique_ptr<Stmt> body;
};

/// A class test of a chain's root (`Sender is TppLabel`): True when the root's object is of
/// the class or descends from it, False when it has none, as the object node's comparison
/// answers; the answers for the two classes asked last kept (ClassAnswers).
struct ChainIsE final : Expr {
    Val eval(Val* f) override { return Val::Bool(holds(f)); }
    bool evalTrue(Val* f) override { return holds(f); }
    bool holds(Val* f) {
        chain->at(chain->last.line, chain->last.column);
        ChainRoot& root = chain->root;
        // (A variable's object read in place: `Sender is TppLabel`.)
        QObject* object = root.kind == ChainRoot::Kind::Variable ? root.variableObject() : root.read(f, *chain);
        if (!object)
            return false;
        return answers.fits(object->metaObject(), cls);
    }
    std::shared_ptr<MemberChain> chain;  ///< its root (no members; its last the test's place)
    TClass cls = nullptr;
    ClassAnswers answers;
};

/// A named report object or an object variable given to a routine's object value parameter
/// (`Bump(Label1, 0)`, `Bump(V, 0)`: a handler's Sender): the root's object (found as a
/// chain finds it, a named one held while its look-up would give it again) put into the
/// formal as the formal's own conversion of an object node puts it (the object taken,
/// partners told), without the named node's look-up through its program at every call.
struct ObjectPassE final : Expr {
    Val eval(Val*) override { return {}; }  // (as an object node read: no value the form carries)
    void pass(Val* f, TraValue* aFormal) override {
        // (The usual pass, a named object held given to an object formal, kept short; the
        // same checks in the same order as passAny's.)
        ChainRoot& root = chain.root;
        if (root.kind == ChainRoot::Kind::Named && aFormal && aFormal->ValueTag() == TraValue::Tag::Object &&
            !aFormal->ResultValue() && static_cast<TraClassValue*>(aFormal)->ObjectName().isEmpty()) {
            QObject* const held = root.held.data();
            if (root.heldGeneration == ppNameGeneration() && held && held->parent() == root.heldParent) {
                auto* formal = static_cast<TraClassValue*>(aFormal);
                if (formal->HeldObject() != held)
                    formal->SetHeld(root.held);
                aFormal->SendNotify(aFormal, script::kOpValueAssigned);
                return;
            }
        } else if (root.quick && aFormal && aFormal->ValueTag() == TraValue::Tag::Object && !aFormal->ResultValue() &&
                   static_cast<TraClassValue*>(aFormal)->ObjectName().isEmpty()) {
            // (A quick cast or member root, `TppReport(Detail.Report)`: passAny's way for it,
            // which holds no guard for such a root's object. The formal's checks have no
            // effects: their order against the read is not seen.)
            // (The tag is exactly a class node's, whose SetObject changes nothing for the object
            // it holds.)
            auto* formal = static_cast<TraClassValue*>(aFormal);
            if (QObject* const object = root.quickObject(chain); formal->HeldObject() != object)
                formal->SetObject(object);
            aFormal->SendNotify(aFormal, script::kOpValueAssigned);
            return;
        }
        passAny(f, aFormal);
    }
    [[gnu::noinline]] void passAny(Val* f, TraValue* aFormal) {
        ChainRoot& root = chain.root;
        // (A named object held, or a variable's object, read in place; a named object held
        // comes with the guard it is held by.)
        QObject* object;
        const QPointer<QObject>* heldBy = nullptr;
        if (root.kind == ChainRoot::Kind::Named && root.holds()) {
            object = root.held.data();
            heldBy = &root.held;
        } else {
            object = root.kind == ChainRoot::Kind::Variable ? root.variableObject() : root.read(f, chain);
        }
        if (!aFormal)
            return;
        // (The tag is exactly a class node's: no typeid chase through the vtable.)
        if (aFormal->ValueTag() == TraValue::Tag::Object && !aFormal->ResultValue() &&
            static_cast<TraClassValue*>(aFormal)->ObjectName().isEmpty()) {
            // (Through the guard the root holds it by, when it holds one: no new guard taken.)
            if (const QPointer<QObject>* guard = heldBy ? heldBy : chain.root.guardOf(object))
                static_cast<TraClassValue*>(aFormal)->SetHeld(*guard);
            else
                static_cast<TraClassValue*>(aFormal)->SetObject(object);
            aFormal->SendNotify(aFormal, script::kOpValueAssigned);
            return;
        }
        ThrowAwayScope scope;
        aFormal->AssignValue(passedNode(object));
    }
    bool passesNode() const override { return true; }
    TraValue* passedNode(Val* f) override { return passedNode(chain.root.read(f, chain)); }
    static TraValue* passedNode(QObject* aObject) {
        auto* node = MakeTemp<TraClassValue>();
        node->SetObject(aObject);
        return node;
    }
    MemberChain chain;  ///< its root (no members)
};

/// A Currency member read as the tree's Currency node takes its buffer (a currency's count, or
/// a number's rounded to ten-thousandths) and given as that node is read: count / 10000, an
/// Extended (slot_member_kinds.cpp).
bool GetCurrencyMember(const TraMemberAccess& aAccess, QObject* aObject, long double& aValue);
/// A number written to a Currency member as the tree's Currency node converts it (rounded to
/// ten-thousandths, ties to even; out of range the conversion's failure) and hands it on.
bool SetCurrencyMember(const TraMemberAccess& aAccess, QObject* aObject, long double aValue);

/// aValue as a float holds it (rounded), in double. (Out of line, so that a caller testing
/// whether a float holds the value already branches on it: the value goes on at once where it
/// does, without waiting for the two conversions.)
[[gnu::noinline, gnu::cold]] inline double FloatOf(double aValue) {
    return static_cast<float>(aValue);
}

/// The value kinds of the chains: the slot's kind, the C++ type a read gives and the
/// property's own width (a number property's: Single, Double or Extended).
template <K Kind>
struct ChainValue;
template <>
struct ChainValue<K::Int> {
    using Type = qint32;
    static bool get(const TraMemberAccess& a, QObject* o, Type& v, W) { return a.GetInteger(o, v); }
    static bool set(const TraMemberAccess& a, QObject* o, const Type& v, W) { return a.SetInteger(o, v); }
    static Val made(const Type& v) { return Val::Int(v); }
    static const Type& of(const Val& v) { return v.i; }
};
template <>
struct ChainValue<K::Str> {
    using Type = QString;
    static bool get(const TraMemberAccess& a, QObject* o, Type& v, W) { return a.GetString(o, v); }
    static bool set(const TraMemberAccess& a, QObject* o, const Type& v, W) { return a.SetString(o, v); }
    static Val made(const Type& v) { return Val::Str(v); }
    static const Type& of(const Val& v) { return v.s; }
};
template <>
struct ChainValue<K::Bool> {
    using Type = bool;
    static bool get(const TraMemberAccess& a, QObject* o, Type& v, W) { return a.GetBoolean(o, v); }
    static bool set(const TraMemberAccess& a, QObject* o, const Type& v, W) { return a.SetBoolean(o, v); }
    static Val made(const Type& v) { return Val::Bool(v); }
    static const Type& of(const Val& v) { return v.b; }
};
/// A number property, read as its node of its width holds it (a Single's float, a Double's
/// double) and written in that width, as the tree converts a value into its node first.
template <>
struct ChainValue<K::Ext> {
    using Type = long double;
    static bool get(const TraMemberAccess& a, QObject* o, Type& v, W w) {
        if (w == W::Ext)
            return a.GetExtended(o, v);  // (whole: a double would drop its last bits)
        if (w == W::Cur)
            return GetCurrencyMember(a, o, v);
        double d = 0;
        if (!a.GetNumber(o, d))
            return false;
        v = w == W::Sgl ? static_cast<long double>(static_cast<float>(d)) : static_cast<long double>(d);
        return true;
    }
    static bool set(const TraMemberAccess& a, QObject* o, const Type& v, W w) {
        if (w == W::Cur)
            return SetCurrencyMember(a, o, v);
        if (w != W::Ext && std::fabs(v) > (w == W::Sgl ? static_cast<long double>(std::numeric_limits<float>::max())
                                                        : static_cast<long double>(std::numeric_limits<double>::max())))
            fail("Floating point overflow");
        if (w == W::Ext)
            return a.SetExtended(o, v);
        return w == W::Sgl ? a.SetNumber(o, static_cast<float>(v), true) : a.SetNumber(o, static_cast<double>(v), false);
    }
    static Val made(const Type& v) { return Val::Ext(v); }
    static const Type& of(const Val& v) { return v.x; }
};

/// A read of the chain's last member, a property of the slot kind Kind (its value node of
/// exactly TraIntegerValue, TraStringValue, TraBooleanValue, or for Ext a Single, Double or
/// Extended of width `width`).
template <K Kind>
struct ChainReadE final : Expr {
    using V = ChainValue<Kind>;
    Val eval(Val* f) override {
        read(f);
        return V::made(last);
    }
    bool readsNumberMember() const override { return Kind == K::Ext; }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        if constexpr (Kind == K::Int) {
            read(f);
            aOut = last;
            return true;
        } else {
            return Expr::evalInt(f, aOut, aOther);
        }
    }
    long double evalNum(Val* f, bool& aNumber, LazyVal& aOther) override {
        if constexpr (Kind == K::Ext) {
            read(f);
            aNumber = true;
            return last;
        } else {
            return Expr::evalNum(f, aNumber, aOther);
        }
    }
    const QString* evalStr(Val* f, LazyVal& aOther) override {
        if constexpr (Kind == K::Str) {
            read(f);
            return &last;
        } else {
            return Expr::evalStr(f, aOther);
        }
    }
    bool evalTrue(Val* f) override {
        if constexpr (Kind == K::Bool) {
            read(f);
            return last;
        } else {
            return Expr::evalTrue(f);
        }
    }
    bool evalBool(Val* f, bool& aOut, LazyVal& aOther) override {
        if constexpr (Kind == K::Bool) {
            read(f);
            aOut = last;
            return true;
        } else {
            return Expr::evalBool(f, aOut, aOther);
        }
    }
    /// A number member's value as a double (its read as evalNum's, in the width the value
    /// came in: a Single's or a Double's value, or what it gave last); aExact false when what
    /// it gave last is an Extended a double does not hold (the double then unset).
    [[gnu::always_inline]] double readDouble(Val* f, long double& aValue, bool& aExact) requires(Kind == K::Ext) {
        MemberChain& way = *chain;
        way.at(line, column);
        const TraMemberAccess* access = nullptr;
        QObject* object = way.reach(f, access);
        double d = 0;
        try {
            if ((width == W::Ext || width == W::Cur) && object && access) {
                // An Extended member (its value whole) or a Currency member (its count / 10000
                // in an Extended): given as a double only where a double holds it.
                long double x = 0;
                if (width == W::Ext ? access->GetExtended(object, x) : GetCurrencyMember(*access, object, x)) {
                    d = static_cast<double>(x);
                    if (static_cast<long double>(d) != x) {
                        last = x;
                        fresh = false;
                        aValue = x;
                        aExact = false;
                        return d;
                    }
                    recent = d;
                    fresh = true;
                    return d;
                }
            } else if (object && access && access->GetNumber(object, d)) {
                if (width == W::Sgl && static_cast<double>(static_cast<float>(d)) != d) [[unlikely]]
                    d = FloatOf(d);
                recent = d;
                fresh = true;
                return d;
            }
        } catch (EScriptRunError& e) {
            way.place(e, way.last);
            throw;
        }
        if (fresh)
            return recent;
        d = static_cast<double>(last);
        if (static_cast<long double>(d) != last) {
            aValue = last;
            aExact = false;
        }
        return d;
    }
    /// The member read into `last` (kept when there is nothing to read).
    [[gnu::always_inline]] void read(Val* f) {
        MemberChain& way = *chain;
        way.at(line, column);
        const TraMemberAccess* access = nullptr;
        QObject* object = way.reach(f, access);
        if constexpr (Kind == K::Ext) {
            if (fresh) {
                last = recent;
                fresh = false;
            }
        }
        if (!object || !access)
            return;
        try {
            if constexpr (Kind == K::Str) {
                // (Read into what it gave last, which a getter answering false leaves as it
                // was: a getter giving the same shared text again takes no count of it.)
                V::get(*access, object, last, width);
            } else {
                typename V::Type value{};
                if (V::get(*access, object, value, width))
                    last = std::move(value);
            }
        } catch (EScriptRunError& e) {
            way.place(e, way.last);
            throw;
        }
    }
    std::shared_ptr<MemberChain> chain;
    int line = 0, column = 0;  ///< the member's place
    typename V::Type last{};  ///< what the member gave last (its node's value when built), unless fresh
    double recent = 0;  ///< a number member: what readDouble gave last, which is `last` when fresh
    bool fresh = false;
    W width = W::Ext;
};

/// The class's answer to ClassName, asked of its adapter as the tree's call asks it (the
/// method's record for the class, the adapter's CallMethod with the parameter list it gives,
/// the Result loaded as into a String node); null when the class's adapter does not answer
/// (no record, no adapter, a call that answers false or gives no Result). Failures thrown as
/// the tree's call throws them (an adapter's other exception a run failure with its text).
std::optional<QString> ChainClassNameAnswer(QObject* aObject, const QString& aMember);

/// `X.ClassName` of a chain's object, however it was reached: the answer of the object's
/// adapter, asked once per class (and adapter registry) and kept for it, as ClassName answers
/// for the class alone. No object, or an adapter that does not answer: what it gave last (the
/// call node's Result on the tree).
struct ChainClassNameE final : Expr {
    Val eval(Val* f) override {
        read(f);
        return Val::Str(last);
    }
    const QString* evalStr(Val* f, LazyVal&) override {
        read(f);
        return &last;
    }
    [[gnu::always_inline]] void read(Val* f) {
        MemberChain& way = *chain;
        way.at(line, column);
        const TraMemberAccess* access = nullptr;
        QObject* object = way.reach(f, access);
        if (!object)
            return;
        const QMetaObject* cls = object->metaObject();
        for (Kept& k : kept)
            if (k.cls == cls && k.generation == *way.registry) {
                if (k.answered)
                    last = k.answer;
                return;
            }
        ask(object);
    }
    [[gnu::noinline]] void ask(QObject* aObject) {
        std::optional<QString> given;
        try {
            given = ChainClassNameAnswer(aObject, chain->last.name);
        } catch (EScriptRunError& e) {
            chain->place(e, chain->last);
            throw;
        }
        kept[1] = std::move(kept[0]);
        Kept& k = kept[0];
        k.cls = aObject->metaObject();
        k.generation = *chain->registry;
        k.answered = given.has_value();
        k.answer = given.value_or(QString());
        if (k.answered)
            last = k.answer;
    }
    std::shared_ptr<MemberChain> chain;
    int line = 0, column = 0;  ///< the member's place
    QString last;  ///< what the call gave last (its Result node's value when built)
    /// The two classes asked last and their answers (a handler's Sender given a label and a
    /// variable in turn asks of both).
    struct Kept {
        const QMetaObject* cls = nullptr;
        quint64 generation = 0;
        bool answered = false;
        QString answer;
    };
    Kept kept[2];
};

}  // namespace slot
}  // namespace script
