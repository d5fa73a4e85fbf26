#pragma once

// Steps over the member chains of slot_chains.h: sums, differences and products of number
// members computed in double where that is exact (`A.Width := A.Top - A.Left + 1`,
// `X := X + A.Width`, `if A.Left > 100`), each step in double when its rounding error is 0,
// else the same steps again in Extended as the operators compute them; and the statements
// that write a chain's last member or call its Assign.

#include "report/script/slot_chains.h"

namespace script {
namespace slot {

/// One step of + - * in double (aOut), true when it is exact: a sum or difference whose
/// rounding error (Knuth's two-sum) is 0, a product of two values a float holds (24 bits by 24
/// fit in a double's 53, and their exponents in its range; an infinity's is none). Where every step of an expression
/// is exact, its double is the exact value, which each step in Extended (64 bits, a wider
/// range) gives as exactly: the same number, stored or compared alike. Infinities and NaN are
/// never exact.
[[gnu::always_inline]] inline bool ExactDoubleStep(TraTokenType aOp, double a, double b, double& aOut) {
    if (aOp == TraTokenType::ttStar) {
        aOut = a * b;
        return static_cast<double>(static_cast<float>(a)) == a && static_cast<double>(static_cast<float>(b)) == b &&
               std::isfinite(aOut);
    }
    if (aOp == TraTokenType::ttMinus)
        b = -b;
    const double s = a + b;
    const double bb = s - a;
    const double error = (a - (s - bb)) + (b - bb);
    aOut = s;
    return error == 0;
}

/// + - * of numbers a double holds (a Single or Double member's read through a chain, an
/// Integer or number slot, an Integer or a constant a double holds), nested, as the operators'
/// evalNum gives it (`A.Width := A.Top - A.Left + 1`, `X := X + A.Width`): the operands read in
/// the operators' order, the steps in double; when a step is not exact (ExactDoubleStep) the
/// same steps again in Extended over the values read, as the operators compute them (an
/// overflow failing at its operator). Everything but evalNum is the operators' own.
struct ExactNumE final : Expr {
    struct Step {
        enum class What : unsigned char { Member, Slot, Number, Op };
        What what = What::Op;
        TraTokenType op = TraTokenType::ttPlus;
        bool swapped = false;  ///< Op: its right operand was read first (it is the lower of the two)
        int leaf = 0;          ///< a leaf's place among the values read
        ChainReadE<K::Ext>* member = nullptr;
        int slot = 0;
        long double number = 0;  ///< a constant (a double holds it)
        double value = 0;        ///< the constant in double (findShape sets it)
        int line = 0, column = 0;  ///< Op: the operator's place; a leaf: its operator's
    };
    Val eval(Val* f) override { return original->eval(f); }
    bool evalTrue(Val* f) override { return original->evalTrue(f); }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override { return original->evalInt(f, aOut, aOther); }
    bool callsScripts() const override { return original->callsScripts(); }
    long double evalNum(Val* f, bool& aNumber, LazyVal&) override {
        aNumber = true;
        long double extended = 0;
        double value = 0;
        return evalExact(f, value, extended) ? static_cast<long double>(value) : extended;
    }
    /// The shape of the steps: two leaves and their operator, that and a third leaf with its
    /// operator (`A.Left + 0.25`, `A.Top - A.Left + 1`), a leaf and the operator of two more
    /// (`A.Left + (A.Top - 1)`), or any other (a stack).
    enum class Shape : unsigned char { Other, Pair, Triple, TripleRight };
    /// True with the value in double (aValue) when every step is exact; else false with the
    /// value in Extended (aExtended). Failures as the operators'. (A flag, not a NaN in an
    /// Extended: the exact way never touches the 80-bit unit.)
    [[gnu::always_inline]] bool evalExact(Val* f, double& aValue, long double& aExtended) {
        switch (shape) {
        case Shape::Pair:
            return evalExactAs<Shape::Pair>(f, aValue, aExtended);
        case Shape::Triple:
            return evalExactAs<Shape::Triple>(f, aValue, aExtended);
        case Shape::TripleRight:
            return evalExactAs<Shape::TripleRight>(f, aValue, aExtended);
        default:
            return evalExactAs<Shape::Other>(f, aValue, aExtended);
        }
    }
    /// evalExact for steps of the shape Of (which shape is): a statement made for one shape
    /// runs only its own straight code.
    template <Shape Of>
    [[gnu::always_inline]] bool evalExactAs(Val* f, double& aValue, long double& aExtended) {
        double leaves[Of == Shape::Other ? kLeaves : 3];
        long double wide[Of == Shape::Other ? kLeaves : 3];  // (a leaf's value a double does not hold: an Extended's)
        quint32 wideLeaves = 0;
        bool exact = true;
        const Step* at = steps.data();
        try {
            switch (Of) {
            case Shape::Pair: {
                // a op b: straight, no stack.
                const Step* s = steps.data();
                at = s;
                const double a = leaf(f, s[0], leaves, wide, wideLeaves, exact);
                at = s + 1;
                const double b = leaf(f, s[1], leaves, wide, wideLeaves, exact);
                exact = opStep(s[2], a, b, aValue) && exact;
                break;
            }
            case Shape::Triple: {
                // (a op b) op c: straight, no stack.
                const Step* s = steps.data();
                at = s;
                const double a = leaf(f, s[0], leaves, wide, wideLeaves, exact);
                at = s + 1;
                const double b = leaf(f, s[1], leaves, wide, wideLeaves, exact);
                double ab = 0;
                exact = opStep(s[2], a, b, ab) && exact;
                at = s + 3;
                const double c = leaf(f, s[3], leaves, wide, wideLeaves, exact);
                exact = opStep(s[4], ab, c, aValue) && exact;
                break;
            }
            case Shape::TripleRight: {
                // a op (b op c), the operands read in that order: straight, no stack.
                const Step* s = steps.data();
                at = s;
                const double a = leaf(f, s[0], leaves, wide, wideLeaves, exact);
                at = s + 1;
                const double b = leaf(f, s[1], leaves, wide, wideLeaves, exact);
                at = s + 2;
                const double c = leaf(f, s[2], leaves, wide, wideLeaves, exact);
                double bc = 0;
                exact = opStep(s[3], b, c, bc) && exact;
                exact = opStep(s[4], a, bc, aValue) && exact;
                break;
            }
            default: {
                double stack[kDepth];
                int top = 0;
                for (const Step& step : steps) {
                    at = &step;
                    if (step.what == Step::What::Op) {
                        const double b = stack[--top];
                        const double a = stack[--top];
                        exact = opStep(step, a, b, stack[top]) && exact;
                        ++top;
                    } else {
                        stack[top++] = leaf(f, step, leaves, wide, wideLeaves, exact);
                    }
                }
                aValue = stack[0];
                break;
            }
            }
        } catch (EScriptRunError& e) {
            annotate(e, at->line, at->column);
            throw;
        }
        if (exact)
            return true;
        for (int i = 0; i < leafCount; ++i)
            if (!(wideLeaves & (1u << i)))
                wide[i] = leaves[i];
        aExtended = extended(wide);
        return false;
    }
    /// An operator's step on its two operands in the order they were read (aLeft, aRight),
    /// taken the other way round where the step was built swapped.
    [[gnu::always_inline]] static bool opStep(const Step& aStep, double aLeft, double aRight, double& aValue) {
        return ExactDoubleStep(aStep.op, aStep.swapped ? aRight : aLeft, aStep.swapped ? aLeft : aRight, aValue);
    }
    /// A leaf's value in double (kept in aLeaves at its place); one a double does not hold
    /// kept in aWide, marked in aWideLeaves, and aExact cleared.
    [[gnu::always_inline]] static double leaf(Val* f, const Step& step, double* aLeaves, long double* aWide,
                                              quint32& aWideLeaves, bool& aExact) {
        switch (step.what) {
        case Step::What::Member: {
            bool held = true;
            const double d = step.member->readDouble(f, aWide[step.leaf], held);
            if (!held) {
                aExact = false;
                aWideLeaves |= 1u << step.leaf;
            }
            return aLeaves[step.leaf] = d;
        }
        case Step::What::Slot: {
            const Val& v = f[step.slot];
            double d;
            if (v.k == K::Int) {
                d = v.i;
            } else if (v.w == W::Dbl) {
                d = v.d;
            } else if (v.w == W::Sgl) {
                d = v.g;
            } else {
                const long double x = slotNumber(v);
                d = static_cast<double>(x);
                if (static_cast<long double>(d) != x) {
                    aExact = false;
                    aWide[step.leaf] = x;
                    aWideLeaves |= 1u << step.leaf;
                }
            }
            return aLeaves[step.leaf] = d;
        }
        default:
            return step.value;
        }
    }
    /// Sets shape from the steps (once they are made).
    void findShape() {
        const auto isLeaf = [&](size_t i) { return steps[i].what != Step::What::Op; };
        if (steps.size() == 3 && isLeaf(0) && isLeaf(1) && !isLeaf(2))
            shape = Shape::Pair;
        else if (steps.size() == 5 && isLeaf(0) && isLeaf(1) && !isLeaf(2) && isLeaf(3) && !isLeaf(4))
            shape = Shape::Triple;
        else if (steps.size() == 5 && isLeaf(0) && isLeaf(1) && isLeaf(2) && !isLeaf(3) && !isLeaf(4))
            shape = Shape::TripleRight;
        else
            shape = Shape::Other;
        for (Step& step : steps)
            if (step.what == Step::What::Number)
                step.value = static_cast<double>(step.number);
    }
    /// The steps in Extended over the values read (as the operators' evalNum computes them).
    [[gnu::noinline]] long double extended(const long double* leaves) const {
        long double stack[kDepth];
        int top = 0;
        for (const Step& step : steps) {
            switch (step.what) {
            case Step::What::Member:
            case Step::What::Slot:
                stack[top++] = leaves[step.leaf];
                break;
            case Step::What::Number:
                stack[top++] = step.number;
                break;
            case Step::What::Op: {
                long double r = stack[--top];
                long double l = stack[--top];
                if (step.swapped)
                    std::swap(l, r);
                const long double x = step.op == TraTokenType::ttPlus    ? l + r
                                      : step.op == TraTokenType::ttMinus ? l - r
                                                                         : l * r;
                if (std::isinf(x) || std::isnan(x)) {
                    try {
                        fail("Floating point overflow");
                    } catch (EScriptRunError& e) {
                        annotate(e, step.line, step.column);
                        throw;
                    }
                }
                stack[top++] = x;
                break;
            }
            }
        }
        return stack[0];
    }
    static constexpr int kDepth = 8;    ///< the operands waiting at most (a deeper expression is not made one)
    static constexpr int kLeaves = 16;  ///< the values read at most
    ExprPtr original;  ///< the operators (owning the member reads the steps point at)
    std::vector<Step> steps;
    int leafCount = 0;  ///< the values read (at most kLeaves)
    Shape shape = Shape::Other;
};

/// A number member's read compared with an Integer constant (`if A.Left > 100`): the
/// member's value in double where a double holds it (a Single's or a Double's, and the
/// constant's), compared there; anything else as the comparison it was made from compares
/// it (a value read as an Extended, an infinity or NaN through the general comparison).
struct MemberCompareConstE final : Expr {
    Val eval(Val* f) override { return general->eval(f); }
    /// (The member's read and the reach's guard read inline: read, readDouble and reach are
    /// always inlined.)
    bool evalTrue(Val* f) override {
        long double wide = 0;
        bool held = true;
        const double d = read(f, wide, held);
        if (held && std::isfinite(d)) [[likely]]
            return holdsFor(d);
        bool answer = false;
        LazyVal other;
        return rest(d, wide, held, answer, other) && answer;
    }
    bool evalBool(Val* f, bool& aOut, LazyVal& aOther) override {
        long double wide = 0;
        bool held = true;
        const double d = read(f, wide, held);
        if (held && std::isfinite(d)) [[likely]] {
            aOut = holdsFor(d);
            return true;
        }
        return rest(d, wide, held, aOut, aOther);
    }
    /// The member's read (readDouble), a failure placed at the comparison.
    [[gnu::always_inline]] double read(Val* f, long double& aWide, bool& aHeld) {
        try {
            return member->readDouble(f, aWide, aHeld);
        } catch (EScriptRunError& e) {
            annotate(e, general->line, general->column);
            throw;
        }
    }
    /// Whether the relation holds for a finite double (the constant's double is exact).
    [[gnu::always_inline]] bool holdsFor(double aValue) const {
        return (holds >> unsigned(ThreeWayOrder(aValue, constant) + 1)) & 1u;
    }
    /// A value read that is no finite double: as the comparison it was made from compares it.
    [[gnu::noinline]] bool rest(double aValue, long double aWide, bool aHeld, bool& aOut, LazyVal& aOther) {
        const CompareConstE& c = *general;
        try {
            const long double number = aHeld ? static_cast<long double>(aValue) : aWide;
            if (std::isfinite(number)) {
                aOut = c.op != TraTokenType::ttIs &&
                       RelationHolds(ThreeWayOrder(number, static_cast<long double>(c.constant)), c.op);
                return true;
            }
            aOther.get() = Val::Ext(number);
            return c.generalAnswer(aOut, aOther);
        } catch (EScriptRunError& e) {
            annotate(e, c.line, c.column);
            throw;
        }
    }
    /// Made from aGeneral, whose left operand is aMember.
    void take(std::unique_ptr<CompareConstE> aGeneral, ChainReadE<K::Ext>* aMember) {
        general = std::move(aGeneral);
        member = aMember;
        constant = static_cast<double>(general->constant);
        for (int order = -1; order <= 1; ++order)
            if (general->op != TraTokenType::ttIs && RelationHolds(order, general->op))
                holds |= 1u << unsigned(order + 1);
    }
    std::unique_ptr<CompareConstE> general;  ///< what this was made from (owning the member's read)
    ChainReadE<K::Ext>* member = nullptr;    ///< its left operand
    double constant = 0;                     ///< the constant (a double holds every Integer)
    unsigned holds = 0;  ///< bit 0 below, 1 equal, 2 above: where the relation holds
};

/// `X := <exact source>` for a writable number slot X whose source is computed in double
/// where that is exact (`X := X + A.Width`): the value written into X's width as the
/// assignment writes it (ExactNumE's evalNum, then the slot's write), without its general
/// layers. The assignment it was made from owns the source.
/// Made for the shape Of of its source's steps.
template <ExactNumE::Shape Of>
struct ExactSlotAssignS final : Stmt {
    /// (The source's steps and the reach's guard read inline: evalExactAs, readDouble and
    /// reach are always inlined.)
    void run(Val* f) override {
        try {
            double value = 0;
            long double extended = 0;
            Val& x = f[slot];
            if (exact->template evalExactAs<Of>(f, value, extended)) {
                if (x.w == W::Dbl) {
                    x.d = value;  // (an exact value is finite: it fits)
                    return;
                }
                extended = value;
            }
            writeNumber(x, extended);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    std::unique_ptr<AssignS> assignment;  ///< what this was made from (owning the source)
    ExactNumE* exact = nullptr;           ///< its source
    int slot = 0;
    int line = 0;
    quint16 column = 0;  ///< (see kWideColumn)
};

/// `X.Assign(Y)` as a statement, X and Y objects however reached (Y a root or a root's
/// object members, `Label2.Font`): what the tree's call does, in its order, without its
/// nodes. X's object first (none: nothing done, Y not reached); the method's record and the
/// parameter list the adapter gives for X's class found once per class and adapter registry
/// (no record or no adapter: nothing done); then Y's object, given to the Source parameter as
/// the formal passes it; then the adapter's CallMethod. A parameter list of another shape
/// than one Source without a Result calls through the member's node (kept for it), as the
/// tree calls. Failures placed at the member, then at the statement.
struct ChainAssignS final : Stmt {
    void run(Val* f) override {
        try {
            call(f);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    void call(Val* f) {
        MemberChain& way = *chain;
        way.at(memberLine, memberColumn);
        const TraMemberAccess* access = nullptr;
        QObject* object = way.reach(f, access);
        if (!object)
            return;
        if (object->metaObject() != asked || generation != *way.registry)
            resolve(object);
        if (!rtti)
            return;
        if (!own) {
            general(object);
            return;
        }
        source.at(source.last.line, source.last.column);
        bool ownParts = true;
        QObject* given = source.reachLinks(source.root.object(f, source), ownParts);
        buffer = QVariant::fromValue(given);
        list->BindParamValue(0, &buffer);
        bool done = false;
        try {
            done = rtti->CallMethod(object, way.last.name, true, *list);
        } catch (EScriptRunError& e) {
            way.place(e, way.last);
            throw;
        } catch (const base::Exception& e) {
            EScriptRunError failure(e.Message());  // an adapter's failure ends the run at this member
            way.place(failure, way.last);
            throw failure;
        }
        (void)done;
    }
    /// The record and list for aObject's class (rtti null: nothing to call).
    [[gnu::noinline]] void resolve(QObject* aObject) {
        asked = aObject->metaObject();
        generation = *chain->registry;
        rtti = nullptr;
        own = false;
        list.reset();
        if (!member->MethodRecord(asked))
            return;
        rtti = raGetRTTI(asked);
        if (!rtti)
            return;
        const TraPropRec* rec = member->MethodRecord(asked);
        list = rec->Params ? std::make_unique<TraParamList>(*rec->Params) : rtti->GetParams(chain->last.name);
        own = list && list->Count() == 1 && list->IndexOf(QStringLiteral("Result")) < 0 && !list->Param(0).IsVar;
    }
    /// The call through the member's node, its argument run on the tree.
    [[gnu::noinline]] void general(QObject* aObject) {
        try {
            if (const TraPropRec* rec = member->MethodRecord(asked))
                raGetClassManager().CallMethod(*rec, aObject, true, *member);
        } catch (EScriptRunError& e) {
            chain->place(e, chain->last);
            throw;
        }
    }
    std::shared_ptr<MemberChain> chain;  ///< X's object (its last member the method)
    MemberChain source;  ///< Y's object: its root and links (no last member)
    TraMethodCall* member = nullptr;  ///< the call's node (kept: its record, and the general call)
    int line = 0, column = 0;  ///< the statement's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
    const QMetaObject* asked = nullptr;
    quint64 generation = 0;
    const TraRTTI* rtti = nullptr;
    bool own = false;
    std::unique_ptr<TraParamList> list;
    QVariant buffer;
};

/// The node of a property's kind a value of another kind is converted in before a chain
/// writes it, as the tree converts it into the member's value node (null: not converted).
TraValue* ChainConverted(K aKind, W aWidth, const Val& aValue);

/// A write of the chain's last member, a property of the slot kind Kind, from a source of
/// a kind the builder chose (`Label1.Font.Size := Label1.Font.Size + 1`): the source
/// evaluated (no value: nothing written), then the object reached and the value written
/// through the access. A value of another kind (an Integer operation past 32 bits) is
/// converted as the tree converts it into the member's node first (failing as it fails, a
/// kind it does not take writing nothing).
template <K Kind>
struct ChainWriteS final : Stmt {
    using V = ChainValue<Kind>;
    /// (The write of a source of the member's own width inlined with the chain's reach; a
    /// value of another kind is written out of line.)
    void run(Val* f) override {
        try {
            // (An Integer, String or number source gives its value in its own width, without a Val.)
            LazyVal other;
            if constexpr (Kind == K::Int) {
                qint32 value = 0;
                if (source->evalInt(f, value, other))
                    return write(f, value);
            } else if constexpr (Kind == K::Str) {
                if (const QString* value = source->evalStr(f, other))
                    return write(f, *value);
            } else if constexpr (Kind == K::Ext) {
                if (exact) {
                    long double extended = 0;
                    double value = 0;
                    if (exact->evalExact(f, value, extended))
                        return writeExact(f, value);
                    return write(f, extended);
                }
                bool number = false;
                const long double value = source->evalNum(f, number, other);
                if (number)
                    return write(f, value);
            } else if constexpr (Kind == K::Bool) {
                bool value = false;
                if (source->evalBool(f, value, other))
                    return write(f, value);
            } else {
                other.get() = source->eval(f);
            }
            writeOther(f, other);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// A source's value not of the member's own width (in aOther, none when the source gave
    /// none): converted as the tree's member converts it, then written.
    [[gnu::noinline]] void writeOther(Val* f, LazyVal& aOther) {
        Val value = aOther.take();
        if (value.k == K::None)
            return;
        if constexpr (Kind == K::Ext) {
            if (value.k == K::Int)
                return write(f, static_cast<long double>(value.i));
        }
        if (value.k != Kind) {
            // Converted as the tree's member converts it into its node, once it found
            // its object (none: nothing converted, nothing written).
            chain->at(memberLine, memberColumn);
            const TraMemberAccess* access = nullptr;
            QObject* object = chain->reach(f, access);
            if (!object || !access)
                return;
            ThrowAwayScope scope;
            TraValue* converted = nullptr;
            try {
                converted = ChainConverted(Kind, width, value);
            } catch (EScriptRunError& e) {
                chain->place(e, chain->last);
                throw;
            }
            if (!converted)
                return;  // a value the property's kind does not take writes nothing
            value = readNode(converted);
            if (value.k == Kind)
                set(*access, object, V::of(value));
            return;
        }
        write(f, V::of(value));
    }
    [[gnu::always_inline]] void write(Val* f, const typename V::Type& aValue) {
        chain->at(memberLine, memberColumn);
        const TraMemberAccess* access = nullptr;
        QObject* object = chain->reach(f, access);
        if (object && access)
            set(*access, object, aValue);
    }
    /// write of a number a double holds exactly (the same checks and the same value written).
    [[gnu::always_inline]] void writeExact(Val* f, double aValue) requires(Kind == K::Ext) {
        chain->at(memberLine, memberColumn);
        const TraMemberAccess* access = nullptr;
        QObject* object = chain->reach(f, access);
        if (!object || !access)
            return;
        placed([&] {
            if (width == W::Sgl && std::fabs(aValue) > static_cast<double>(std::numeric_limits<float>::max()))
                fail("Floating point overflow");
            if (width == W::Sgl)
                access->SetNumber(object, static_cast<float>(aValue), true);
            else
                access->SetNumber(object, aValue, false);
        });
    }
    [[gnu::always_inline]] void set(const TraMemberAccess& aAccess, QObject* aObject, const typename V::Type& aValue) {
        placed([&] { V::set(aAccess, aObject, aValue, width); });
    }
    /// Runs a write of the member; a failure of it is placed at the member.
    template <class Write>
    [[gnu::always_inline]] void placed(Write&& aWrite) {
        try {
            aWrite();
        } catch (EScriptRunError& e) {
            chain->place(e, chain->last);
            throw;
        } catch (const base::Exception& e) {
            EScriptRunError failure(e.Message());  // a write the object refuses ends the run at this member
            chain->place(failure, chain->last);
            throw failure;
        }
    }
    std::shared_ptr<MemberChain> chain;
    ExprPtr source;
    ExactNumE* exact = nullptr;  ///< the source when it is one (a number member's)
    int line = 0, column = 0;  ///< the assignment's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
    W width = W::Ext;
};

/// A number member's write whose source is computed in double where that is exact
/// (`A.Left := A.Left + 0.25`, `A.Width := A.Top - A.Left + 1`): what the ChainWriteS it was
/// made from does for that source, in the same order with the same failures, the member's
/// width known when built (Single: a float written, past a float's range the overflow placed
/// at the member; else the double), without the other kinds' ways. A source that is not exact
/// is written by the ChainWriteS itself. Made for the shape Of of the source's steps.
template <bool Single, ExactNumE::Shape Of>
struct ExactChainWriteS final : Stmt {
    void run(Val* f) override {
        try {
            long double extended = 0;
            double value = 0;
            if (exact->template evalExactAs<Of>(f, value, extended)) [[likely]]
                return write(f, value);
            wide(f, extended);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    [[gnu::always_inline]] void write(Val* f, double aValue) {
        chain->at(memberLine, memberColumn);
        const TraMemberAccess* access = nullptr;
        QObject* object = chain->reach(f, access);
        if (!object || !access)
            return;
        try {
            if constexpr (Single) {
                if (std::fabs(aValue) > static_cast<double>(std::numeric_limits<float>::max())) [[unlikely]]
                    fail("Floating point overflow");
                // (The float's value given as it is when a float holds it: the same double.)
                if (static_cast<double>(static_cast<float>(aValue)) != aValue) [[unlikely]]
                    aValue = FloatOf(aValue);
                access->SetNumber(object, aValue, true);
            } else {
                access->SetNumber(object, aValue, false);
            }
        } catch (EScriptRunError& e) {
            chain->place(e, chain->last);
            throw;
        } catch (const base::Exception& e) {
            refused(e);
        }
    }
    /// A write the object refuses ends the run at this member.
    [[gnu::noinline, noreturn]] void refused(const base::Exception& e) {
        EScriptRunError failure(e.Message());
        chain->place(failure, chain->last);
        throw failure;
    }
    /// A value not exact in double: written by the statement this was made from.
    [[gnu::noinline]] void wide(Val* f, long double aValue) { general->write(f, aValue); }
    /// Made from aGeneral (its source exact, its width Single when Single).
    explicit ExactChainWriteS(std::unique_ptr<ChainWriteS<K::Ext>> aGeneral)
        : general(std::move(aGeneral)), chain(general->chain.get()), exact(general->exact), line(general->line),
          column(general->column), memberLine(general->memberLine), memberColumn(general->memberColumn) {}
    std::unique_ptr<ChainWriteS<K::Ext>> general;  ///< what this was made from (owning the chain and the source)
    MemberChain* chain;
    ExactNumE* exact;
    int line, column;              ///< the assignment's place
    int memberLine, memberColumn;  ///< the member's
};

}  // namespace slot
}  // namespace script
