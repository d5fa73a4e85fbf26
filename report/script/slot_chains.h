#pragma once

// Plain properties of a named report object reached through plain object members, read and
// written in the slot form through the adapters' bound accesses (`Variable1.AsInteger`,
// `Label1.Font.Size := 8`): no value node is made or filled on the way, no QVariant is built
// where the access reaches a value of the slot's own type (see TraMemberAccess's typed
// accessors).
//
// The chain is the member read or written and the object members before it, the first of
// which belongs to a named object of the report: `Label1` (found again by its first member at
// every access, as the tree finds it), `Font` (a plain property giving an object), `Size`.
// Each access reads every link afresh, as the tree's member nodes do, so an object member
// that gives another object (or none) is followed at once. What the tree does at each link,
// and the chain with it:
//   - no object for a link (a renamed report object, a link giving none): the member's object
//     node holds none; a read of the last member gives what it gave last (its node's value),
//     a write writes nothing;
//   - no access for a class (no adapter): the link's node keeps the object it held, the last
//     member reads nothing and writes nothing;
//   - an access that answers false: as no access;
//   - a failure inside an access is placed at its member (then at the expression or the
//     statement, as the tree places it); a report object's refusal of a write (any other
//     exception) is a run failure with its text.
// The object members' nodes are kept holding what they gave (they are the tree's own, which
// other parts may read); the last member's value is kept by the read itself (`last`), whose
// node no other read shares.

#include "report/model/communicator.h"
#include "report/script/errors.h"
#include "report/script/members.h"
#include "report/script/slot_evaluators.h"
#include "report/script/slot_expressions.h"
#include "report/script/slot_statements.h"
#include "report/script/slot_values.h"
#include "report/script/values.h"

#include <QPointer>

#include <memory>
#include <typeinfo>

namespace script {
namespace slot {

/// A member's bound access for the class of the object it met last, kept while that class
/// and the adapter registry are the same (the member node's own, TraPropertyValue::BoundAccess,
/// asked again otherwise). The access lives while the registry is the same: the registry's
/// shared accesses hold it.
struct KeptAccess {
    const QMetaObject* cls = nullptr;
    quint64 generation = 0;
    const TraMemberAccess* access = nullptr;
    const TraMemberAccess* of(TraPropertyValue* aMember, QObject* aObject) {
        static const quint64* const registry = raRTTIRegistryGenerationPlace();
        const QMetaObject* objectClass = aObject->metaObject();
        if (objectClass == cls && generation == *registry)
            return access;
        access = aMember->BoundAccess(aObject);
        cls = objectClass;
        generation = *registry;
        return access;
    }
};

/// The links of a chain: the object members from the named object's first to the one giving
/// the object of the last member (none: the last member is the named object's own).
struct MemberChain {
    /// Each link's member node and its result (an object node of exactly TraClassValue).
    struct Link {
        TraPropertyValue* member = nullptr;
        TraClassValue* result = nullptr;
        KeptAccess bound;
    };
    std::unique_ptr<Link[]> links;
    size_t count = 0;
    TraPropertyValue* last = nullptr;  ///< the member read or written
    KeptAccess lastBound;              ///< its access

    /// What reach gives while the named object is held (none: reach through the links).
    QObject* heldLast = nullptr;
    const TraMemberAccess* heldAccess = nullptr;
    quint64 heldRegistry = 0;  ///< the adapter registry's generation heldAccess was found in
    const quint64* registry = raRTTIRegistryGenerationPlace();  ///< the registry's generation now

    /// The named object as its look-up keeps it (see TraObjectResolver::KeptAnswer), held
    /// while the look-up would give it again without looking: the names' generation the same,
    /// the object alive under the same parent. A rename or a new report object changes the
    /// generation, a free clears the pointer: the next access then looks again.
    QPointer<QObject> named;
    quint64 namedGeneration = 0;
    const QObject* namedParent = nullptr;

    /// The named object, as the first member's GetOwnerObject finds it.
    QObject* owner() {
        if (namedGeneration == ppNameGeneration())
            if (QObject* held = named.data(); held && held->parent() == namedParent)
                return held;
        return lookUp();
    }
    /// The named object looked up again, held when its look-up keeps it.
    [[gnu::noinline]] QObject* lookUp() {
        TraPropertyValue* first = count ? links[0].member : last;
        QObject* object = nullptr;
        try {
            object = first->GetOwnerObject();
        } catch (EScriptRunError& e) {
            place(e, first);
            throw;
        }
        namedGeneration = 0;
        quint64 generation = 0;
        const QObject* parent = nullptr;
        // (The chain's first owner is a named object node: see chainOf.)
        if (object && static_cast<TraClassValue*>(first->OwnerNode())->KeptAnswer(generation, parent) == object) {
            named = object;
            namedParent = parent;
            namedGeneration = generation;
        }
        return object;
    }
    /// The object of the last member and the last member's access for it; null when a link
    /// finds none (nothing to read or write; aAccess then unset). Failures placed at the
    /// link's member. While the named object is held and every link gives a part its object
    /// owns (TraMemberAccess::GivesOwnPart: `Label1.Font`), the last member's object and
    /// access are those the last full reach found: the same objects, so the same classes.
    [[gnu::always_inline]] QObject* reach(const TraMemberAccess*& aAccess) {
        if (heldLast && heldRegistry == *registry && namedGeneration == ppNameGeneration())
            if (QObject* held = named.data(); held && held->parent() == namedParent) {
                aAccess = heldAccess;
                return heldLast;
            }
        return reachAll(aAccess);
    }
    /// reach through every link, keeping what it found when the fast way may give it again.
    [[gnu::noinline]] QObject* reachAll(const TraMemberAccess*& aAccess) {
        heldLast = nullptr;
        bool ownParts = true;
        QObject* first = nullptr;
        QObject* object = reachLinks(ownParts, first);
        if (!object)
            return nullptr;
        aAccess = lastBound.of(last, object);
        // (The named object is held when owner() gave it or its look-up kept it.)
        if (aAccess && ownParts && namedGeneration == ppNameGeneration() && first == named.data() &&
            first->parent() == namedParent) {
            heldLast = object;
            heldAccess = aAccess;
            heldRegistry = *registry;
        }
        return object;
    }
    /// The object of the last member through every link (see reach), with the named object
    /// in aFirst; aOwnParts stays true when each link's access gave a part of the object it
    /// was asked of.
    QObject* reachLinks(bool& aOwnParts, QObject*& aFirst) {
        QObject* object = owner();
        aFirst = object;
        for (size_t i = 0; i < count; ++i) {
            Link& link = links[i];
            if (!object) {
                if (link.result->HeldObject())
                    link.result->TraClassValue::SetObject(nullptr);  // a member of no object is no object
                continue;
            }
            const TraMemberAccess* access = link.bound.of(link.member, object);
            QObject* given = nullptr;
            bool read = false;
            try {
                read = access && access->GetObjectValue(object, given);
            } catch (EScriptRunError& e) {
                place(e, link.member);
                throw;
            }
            if (!read) {
                aOwnParts = false;
                object = link.result->HeldObject();  // (the node keeps what it held)
                continue;
            }
            aOwnParts = aOwnParts && access->GivesOwnPart();
            // (A link's result node has no name: see chainOf.)
            object = link.result->HeldObject();
            if (object != given) {
                link.result->TraClassValue::SetObject(given);
                object = link.result->HeldObject();  // (a guarded reference: what the tree reads back)
            }
            if (object != given)
                aOwnParts = false;
        }
        return object;
    }
    static void place(EScriptRunError& e, TraPropertyValue* aMember) {
        if (!e.HasPosition())
            e.SetPosition(aMember->LineNo, aMember->CharPos);
    }
};

/// The value kinds of the chains: the slot's kind and its C++ type.
template <K Kind>
struct ChainValue;
template <>
struct ChainValue<K::Int> {
    using Type = qint32;
    static bool get(const TraMemberAccess& a, QObject* o, Type& v) { return a.GetInteger(o, v); }
    static bool set(const TraMemberAccess& a, QObject* o, const Type& v) { return a.SetInteger(o, v); }
    static Val made(const Type& v) { return Val::Int(v); }
    static const Type& of(const Val& v) { return v.i; }
};
template <>
struct ChainValue<K::Str> {
    using Type = QString;
    static bool get(const TraMemberAccess& a, QObject* o, Type& v) { return a.GetString(o, v); }
    static bool set(const TraMemberAccess& a, QObject* o, const Type& v) { return a.SetString(o, v); }
    static Val made(const Type& v) { return Val::Str(v); }
    static const Type& of(const Val& v) { return v.s; }
};
template <>
struct ChainValue<K::Bool> {
    using Type = bool;
    static bool get(const TraMemberAccess& a, QObject* o, Type& v) { return a.GetBoolean(o, v); }
    static bool set(const TraMemberAccess& a, QObject* o, const Type& v) { return a.SetBoolean(o, v); }
    static Val made(const Type& v) { return Val::Bool(v); }
    static const Type& of(const Val& v) { return v.b; }
};

/// A read of the chain's last member, a property of the slot kind Kind (its value node of
/// exactly TraIntegerValue, TraStringValue or TraBooleanValue).
template <K Kind>
struct ChainReadE final : Expr {
    using V = ChainValue<Kind>;
    Val eval(Val*) override {
        read();
        return V::made(last);
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        if constexpr (Kind == K::Int) {
            read();
            aOut = last;
            return true;
        } else {
            return Expr::evalInt(f, aOut, aOther);
        }
    }
    const QString* evalStr(Val* f, LazyVal& aOther) override {
        if constexpr (Kind == K::Str) {
            read();
            return &last;
        } else {
            return Expr::evalStr(f, aOther);
        }
    }
    /// The member read into `last` (kept when there is nothing to read).
    [[gnu::always_inline]] void read() {
        const TraMemberAccess* access = nullptr;
        QObject* object = chain.reach(access);
        if (!object || !access)
            return;
        typename V::Type value{};
        try {
            if (V::get(*access, object, value))
                last = std::move(value);
        } catch (EScriptRunError& e) {
            MemberChain::place(e, chain.last);
            throw;
        }
    }
    MemberChain chain;
    typename V::Type last{};  ///< what the member gave last (its node's value when built)
};

/// A write of the chain's last member, a property of the slot kind Kind, from a source of
/// that kind (`Label1.Font.Size := Label1.Font.Size + 1`): the source evaluated (no value:
/// nothing written), then the object reached and the value written through the access. A
/// value of another kind (which the builder's choice of source does not give) goes through
/// the member node's own assignment, as MemberWriteS writes it.
template <K Kind>
struct ChainWriteS final : Stmt {
    using V = ChainValue<Kind>;
    void run(Val* f) override {
        try {
            // (An Integer or String source gives its value in its own width, without a Val.)
            LazyVal other;
            if constexpr (Kind == K::Int) {
                qint32 value = 0;
                if (source->evalInt(f, value, other))
                    return write(value);
            } else if constexpr (Kind == K::Str) {
                if (const QString* value = source->evalStr(f, other))
                    return write(*value);
            } else {
                other.get() = source->eval(f);
            }
            const Val value = other.take();
            if (value.k == K::None)
                return;
            if (value.k != Kind) {
                ThrowAwayScope scope;
                chain.last->AssignValue(temporaryNode(value, W::Ext));
                return;
            }
            write(V::of(value));
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    void write(const typename V::Type& aValue) {
        const TraMemberAccess* access = nullptr;
        QObject* object = chain.reach(access);
        if (!object)
            return;
        TraPropertyValue* member = chain.last;
        if (access) {
            try {
                V::set(*access, object, aValue);
            } catch (EScriptRunError& e) {
                MemberChain::place(e, member);
                throw;
            } catch (const base::Exception& e) {
                EScriptRunError failure(e.Message());  // a write the object refuses ends the run at this member
                MemberChain::place(failure, member);
                throw failure;
            }
        }
        member->SendNotify(member, script::kOpValueAssigned);
    }
    MemberChain chain;
    ExprPtr source;
    int line = 0, column = 0;  ///< the assignment's place
};

}  // namespace slot
}  // namespace script
