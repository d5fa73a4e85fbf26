#include "report/script/slot_form.h"

#include "report/script/object_parameter_writes.h"

#include "report/script/slot_evaluators.h"

#include <QVarLengthArray>

#include <algorithm>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

namespace script {

using namespace slot;

namespace {

// ---- Frames ----------------------------------------------------------------------------

/// The frames of running calls: slots taken from chunks that never move, the newest last.
class SlotStack {
public:
    struct Mark {
        size_t chunk;
        size_t top;
    };
    Mark mark() const { return {m_chunk, m_top}; }
    Val* push(size_t aCount) {
        if (m_top + aCount <= m_size) {
            Val* frame = m_base + m_top;
            m_top += aCount;
            return frame;
        }
        return pushNewChunk(aCount);
    }
    void popTo(Mark aMark) {
        if (aMark.chunk != m_chunk) {
            m_chunk = aMark.chunk;
            m_base = m_chunks[m_chunk].get();
            m_size = m_sizes[m_chunk];
        }
        m_top = aMark.top;
    }

private:
    Val* pushNewChunk(size_t aCount) {
        if (m_chunks.empty() || m_top + aCount > m_sizes[m_chunk]) {
            if (!m_chunks.empty())
                ++m_chunk;
            if (m_chunk == m_chunks.size() || m_sizes[m_chunk] < aCount) {
                const size_t size = std::max<size_t>(kChunk, aCount);
                m_chunks.insert(m_chunks.begin() + ptrdiff_t(m_chunk), std::make_unique<Val[]>(size));
                m_sizes.insert(m_sizes.begin() + ptrdiff_t(m_chunk), size);
            }
            m_top = 0;
        }
        m_base = m_chunks[m_chunk].get();
        m_size = m_sizes[m_chunk];
        Val* frame = m_base + m_top;
        m_top += aCount;
        return frame;
    }

    static constexpr size_t kChunk = 1024;
    Val* m_base = nullptr;  ///< the current chunk
    size_t m_size = 0;      ///< its size
    std::vector<std::unique_ptr<Val[]>> m_chunks;
    std::vector<size_t> m_sizes;
    size_t m_chunk = 0;
    size_t m_top = 0;
};

SlotStack g_slotStack;

inline SlotStack& slotStack() {
    return g_slotStack;
}

/// A class node (exactly: its tag) holding an object without a name (an object parameter's
/// formal), whose content SavedValue keeps as an object.
bool plainObjectNode(TraValue* aNode) {
    return aNode->ValueTag() == TraValue::Tag::Object && !aNode->ResultValue() &&
           static_cast<TraClassValue*>(aNode)->ObjectName().isEmpty() &&
           static_cast<TraClassValue*>(aNode)->SimpleTypeCast == TraDataType::daUnknown;
}

/// An object node's guard, class and flags, kept while a call runs (apart from SavedValue,
/// whose other contents are several times their size) and put back as SavedValue::RestoreTo
/// puts an object node's content back: in place when the node is still an object node of the
/// same role, else as a copy.
struct KeptObjectNode {
    QPointer<QObject> guard;
    TClass cls;
    int childType;
    bool published, readOnly, reference;

    static KeptObjectNode Of(TraClassValue* aNode) {
        return KeptObjectNode{aNode->HeldGuard(), aNode->ClassRef, aNode->ChildType(),
                              aNode->IsPublished, aNode->IsReadOnly, aNode->IsReference};
    }
    void RestoreTo(TraValue* aNode) const {
        if (!TraClassValue::RestoreInPlace(aNode, childType, cls, guard, published, readOnly, reference)) {
            TraClassValue source;
            source.SetChildType(childType);
            source.IsPublished = published;
            source.IsReadOnly = readOnly;
            source.IsReference = reference;
            source.ClassRef = cls;
            source.SetHeld(guard);
            SavedValue(&source).RestoreTo(aNode);
        }
    }
};

/// Whether a call of aForm may leave its object parameter as the call leaves it (see
/// runBetweenCalls): a routine of the module (not an event handler, whose parameters its
/// event fills before it runs) whose only kept node is that parameter. Nothing but a call
/// gives such a routine's parameter a value, and a call gives it one first.
bool leavesObjectParameter(const SlotProgram& aForm) {
    return aForm.keepsObjectParameter;
}

/// Such a parameter's node made to read nothing, its class and flags as they are (as a call
/// that found it reading nothing puts it back).
void forgetObjectParameter(TraValue* aNode) {
    if (!aNode || !plainObjectNode(aNode))
        return;
    auto* const node = static_cast<TraClassValue*>(aNode);
    if (!node->HeldObject())
        return;
    const TClass cls = node->ClassRef;
    const int childType = node->ChildType();
    const bool published = node->IsPublished, readOnly = node->IsReadOnly, reference = node->IsReference;
    if (!node->EndLoanToNothing(childType, cls, published, readOnly, reference))
        KeptObjectNode{QPointer<QObject>(), cls, childType, published, readOnly, reference}.RestoreTo(node);
}

}  // namespace

[[gnu::always_inline]] inline void SlotProgram::runBody(Val* f) {
    size_t current = 0;
    // (The statements read once: a run never changes the body, and each statement's virtual
    // run would otherwise make the vector's bounds be read again at every statement.)
    const size_t statements = body.size();
    const std::unique_ptr<Stmt>* const statement = body.data();
    try {
        for (; current < statements; ++current)
            statement[current]->run(f);
    } catch (EScriptRunError& e) {
        if (!e.HasPosition() && current < positions.size())
            e.SetPosition(positions[current].first, positions[current].second);
        if (!e.HasProgram())
            e.SetProgramName(program.ProgramName);
        throw;
    } catch (CancelSignal& c) {
        if (current < positions.size())
            c.SetPosition(positions[current].first, positions[current].second);
        c.SetProgramName(program.ProgramName);
        throw;
    }
}

void SlotProgram::runEntry() {
    // (A routine's object parameter left holding its last call's object, see
    // invokeObjects: nothing was given to it for this run, so it reads nothing, as between
    // calls on the tree.)
    if (!active && leavesObjectParameter(*this))
        forgetObjectParameter(frameVariables[0]->Value());
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    const size_t count = kinds.size();
    Val* f = stack.push(count);
    Val* const outer = active;
    struct Release {
        SlotProgram& form;
        Val* previous;
        SlotStack& stack;
        SlotStack::Mark mark;
        Val* frame;
        size_t count;
        ~Release() {
            form.active = previous;
            for (size_t i = 0; i < count; ++i)
                frame[i].s = QString();
            stack.popTo(mark);
        }
    } release{*this, outer, stack, mark, f, count};
    for (size_t i = 0; i < count; ++i) {
        if (outer) {
            f[i] = outer[i];
        } else {
            initSlot(f[i], nodes[i], kinds[i], widths[i]);
        }
    }
    active = f;
    // The values stay where the node tree leaves them, also after a failure: in the running
    // call's frame, or in the program's nodes (its parameters, variables and Result). Each
    // slot goes back into a node of its own kind, which cannot fail.
    struct WriteBack {
        SlotProgram& form;
        Val* outer;
        Val* frame;
        size_t count;
        ~WriteBack() {
            for (size_t i = 0; i < count; ++i) {
                if (outer)
                    outer[i] = frame[i];
                else
                    storeFrameNode(form.nodes[i], slotValue(frame[i]));
            }
        }
    } writeBack{*this, outer, f, count};
    runBody(f);
}

/// The values of a program's parameter, variable and Result nodes that a call may change
/// (SlotProgram::frameVariables), kept while a call runs and put back afterwards (as the node
/// tree's frame does). Kept on the stack for the usual few. An object node without a name (an
/// object parameter or local: a handler's Sender) keeps its object's guard, class and flags
/// here, put back as SavedValue puts them back, without SavedValue's other contents.
class NodeFrame {
public:
    explicit NodeFrame(const std::vector<TraVariableValue*>& aVariables) : m_variables(aVariables) {
        for (size_t k = 0; k < m_variables.size(); ++k) {
            TraValue* node = m_variables[k]->Value();
            if (node && plainObjectNode(node)) {
                m_objects.push_back(KeptObject{KeptObjectNode::Of(static_cast<TraClassValue*>(node)), k});
            } else {
                m_values.emplace_back(k, SavedValue(node));
            }
        }
    }
    ~NodeFrame() {
        for (const auto& [k, value] : m_values)
            if (TraValue* v = m_variables[k]->Value())
                value.RestoreTo(v);
        for (const KeptObject& kept : m_objects)
            if (TraValue* v = m_variables[kept.index]->Value())
                kept.state.RestoreTo(v);
    }
    NodeFrame(const NodeFrame&) = delete;
    NodeFrame& operator=(const NodeFrame&) = delete;

private:
    /// An object node's guard, class and flags (kept apart from the other nodes' contents,
    /// whose SavedValue is several times its size).
    struct KeptObject {
        KeptObjectNode state;
        size_t index;  ///< of its variable
    };
    const std::vector<TraVariableValue*>& m_variables;
    QVarLengthArray<KeptObject, 4> m_objects;
    QVarLengthArray<std::pair<size_t, SavedValue>, 4> m_values;
};

namespace {

/// An enumerated Result's ordinal (its slot, see resultInNode) to the call's node, as the
/// tree's call assigns its Result node: the ordinal taken, partners told. A caller reads it
/// there as an enumerated value, never as an Integer; one that takes ordinals (aOrdinal) gets
/// it there too (true) when the node holds it as it stands, an enumerated node's ordinal.
inline bool giveEnumResult(const SlotProgram& aForm, TraOrvelProgramCallValue& aCall, const Val* f,
                           qint32* aOrdinal = nullptr) {
    TraValue* taker = aCall.ResultValue();
    if (!taker)
        return false;
    const qint32 ordinal = f[aForm.resultSlot].i;
    if (taker->ValueTag() == TraValue::Tag::Enum) {
        static_cast<TraEnumValue*>(taker)->SetOrd(ordinal);
        if (aOrdinal)
            *aOrdinal = ordinal;
        return aOrdinal != nullptr;
    }
    const auto* node = static_cast<const TraEnumValue*>(aForm.nodes[size_t(aForm.resultSlot)]);
    TraEnumValue result(node->TypeName, ordinal);
    taker->AssignValue(&result);
    return false;
}

}  // namespace

bool SlotProgram::invoke(TraOrvelProgramCallValue& aCall, Val* aResult, const qint32* aIntegers,
                         qint32* aIntResult, qint32* aOrdinal) {
    // (Room of its own rather than an optional, whose whole room was cleared at every call.)
    alignas(NodeFrame) unsigned char nodeRoom[sizeof(NodeFrame)];
    struct NodeFrameEnd {
        NodeFrame* frame;
        ~NodeFrameEnd() {
            if (frame)
                frame->~NodeFrame();
        }
    } nodeFrame{usesNodes ? new (nodeRoom) NodeFrame(frameVariables) : nullptr};
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    const size_t count = kinds.size();
    Val* f = stack.push(count);
    struct Release {
        SlotProgram& form;
        Val* previous;
        SlotStack& stack;
        SlotStack::Mark mark;
        Val* frame;
        size_t count;
        ~Release() {
            form.active = previous;
            if (form.hasStrings)
                for (size_t i = 0; i < count; ++i)
                    frame[i].s = QString();
            stack.popTo(mark);
        }
    } release{*this, active, stack, mark, f, count};

    // A new frame starts from the values of the call it is made from.
    if (active) {
        for (size_t i = 0; i < count; ++i) {
            f[i].k = kinds[i];
            f[i].w = widths[i];
            f[i].i = active[i].i;  // an Integer, or a Boolean in the same bytes
        }
        if (hasStrings)
            for (size_t i = 0; i < count; ++i)
                if (kinds[i] == K::Str)
                    f[i].s = active[i].s;
        if (hasExtended)
            for (size_t i = 0; i < count; ++i)
                if (kinds[i] == K::Ext)
                    copySlotNumber(f[i], active[i]);
    } else {
        for (size_t i = 0; i < count; ++i)
            initSlot(f[i], nodes[i], kinds[i], widths[i]);
    }
    const int passed = std::min({aCall.ParamCount(), aCall.ArgumentCount(), int(paramSlots.size())});
    for (int i = 0; i < passed; ++i) {
        const int slot = paramSlots[size_t(i)];
        if (slot < 0) {
            // A parameter kept in its node (a Variant) takes the argument as the tree's call
            // gives it (the node was saved with the others above).
            TraValue* formal = aCall.Params(i)->Value();
            TraValue* parameter = program.Params(i)->Value();
            if (!parameter || !formal)
                continue;
            if (formal->ValueTag() == TraValue::Tag::Char && parameter->ValueTag() == TraValue::Tag::Char &&
                !formal->ResultValue())
                static_cast<TraCharValue*>(parameter)->SetValue(static_cast<TraCharValue*>(formal)->Value());  // (as AssignTo)
            else if (plainObjectNode(formal) && parameter->ValueTag() == TraValue::Tag::Object) {
                // An object parameter (a handler's Sender): the object, partners told (as AssignTo).
                // (Held through the argument node's guard: the argument node keeps the object
                // for the whole call unless the call is re-entered through the same place,
                // which first gives the parameter a guard of its own.)
                static_cast<TraClassValue*>(parameter)->HoldThrough(static_cast<TraClassValue*>(formal));
                parameter->SendNotify(parameter, kOpValueAssigned);
            } else
                SavedValue(formal).AssignTo(parameter);
            continue;
        }
        if (aIntegers && kinds[size_t(slot)] == K::Int) {
            f[slot].i = aIntegers[i];
            continue;
        }
        TraValue* formal = aCall.Params(i)->Value();
        if (formal && formal->ValueTag() == TraValue::Tag::Integer && kinds[size_t(slot)] == K::Int)
            f[slot].i = static_cast<TraIntegerValue*>(formal)->Value();
        else if (formal && formal->ValueTag() == TraValue::Tag::Char && kinds[size_t(slot)] == K::Chr &&
                 !formal->ResultValue())
            f[slot].i = qint32(static_cast<TraCharValue*>(formal)->Value());  // (a Char's code)
        else
            convertInto(kinds[size_t(slot)], readFrameNode(formal), f[slot]);  // (a date's day number too)
    }
    active = f;

    runBody(f);

    bool delivered = resultSlot >= 0 && !resultInNode && deliverResult(aCall, f, aResult, aIntResult);
    if (resultInNode && resultSlot >= 0)
        delivered = giveEnumResult(*this, aCall, f, aOrdinal);  // (before the nodes are put back)
    else if (resultInNode && aCall.ResultValue())
        if (TraValue* result = program.ResultValue() ? program.ResultValue()->Execute() : nullptr) {
            // As the tree's call, before the node is put back (a Char node given a Char: its
            // code, partners told, as its AssignValue).
            TraValue* taker = aCall.ResultValue();
            if (taker->ValueTag() == TraValue::Tag::Char && result->ValueTag() == TraValue::Tag::Char &&
                !result->ResultValue())
                static_cast<TraCharValue*>(taker)->SetValue(static_cast<TraCharValue*>(result)->Value());
            else
                taker->AssignValue(result);
        }
    // var parameters go back to the call's formals
    const int back = hasVarParams ? std::min(aCall.ParamCount(), int(paramSlots.size())) : 0;
    for (int i = 0; i < back; ++i) {
        if (paramReadOnly[size_t(i)] || !aCall.Params(i)->Value())
            continue;
        if (const int slot = paramSlots[size_t(i)]; slot >= 0)
            storeFrameNode(aCall.Params(i)->Value(), slotValue(f[slot]));  // (an enumerated one's ordinal)
        else if (TraValue* parameter = program.Params(i)->Value())
            aCall.Params(i)->Value()->AssignValue(parameter);  // before the node is put back
    }
    return delivered;
}

namespace {

/// A new frame's slots from the program's nodes (no run of it under way).
[[gnu::always_inline]] inline void frameFromNodes(Val* f, size_t aCount, const K* aKinds, const W* aWidths,
                                                  TraValue* const* aNodes, bool aIntegerNodes) {
    if (aIntegerNodes) {
        for (size_t i = 0; i < aCount; ++i) {
            f[i].k = K::Int;
            f[i].w = aWidths[i];
            f[i].i = static_cast<TraIntegerValue*>(aNodes[i])->Value();
        }
        return;
    }
    for (size_t i = 0; i < aCount; ++i) {
        TraValue* node = aNodes[i];
        if (aKinds[i] == K::Int && node && node->ValueTag() == TraValue::Tag::Integer) {
            f[i].k = K::Int;
            f[i].w = aWidths[i];
            f[i].i = static_cast<TraIntegerValue*>(node)->Value();
        } else if (aKinds[i] == K::Int && node && node->ValueTag() == TraValue::Tag::Enum) {
            // (An enumerated parameter's or local's ordinal, as initSlot reads it from its node.)
            f[i].k = K::Int;
            f[i].w = aWidths[i];
            f[i].i = static_cast<TraEnumValue*>(node)->Ord();
        } else {
            initSlot(f[i], node, aKinds[i], aWidths[i]);
        }
    }
}

/// The routine's one object parameter (aOne) given the call's formal: the object, partners
/// told (as AssignTo), held through the formal's guard; any other value assigned.
[[gnu::always_inline]] inline void passOneObject(TraClassValue* aOne, TraValue* aFormal) {
    if (plainObjectNode(aFormal)) {
        aOne->HoldThrough(static_cast<TraClassValue*>(aFormal));
        aOne->SendNotify(aOne, kOpValueAssigned);
    } else {
        SavedValue(aFormal).AssignTo(aOne);
    }
}

}  // namespace

[[gnu::always_inline]] inline bool SlotProgram::runObjects(TraOrvelProgramCallValue& aCall, Val* aResult,
                                                           const qint32* aIntegers, qint32* aIntResult,
                                                           TraClassValue* aOne, qint32* aOrdinal) {
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    const size_t count = kinds.size();
    Val* const f = stack.push(count);
    Val* const previous = active;
    // (The per-slot tables read through locals: the frame's byte-wide stores would otherwise
    // make each vector's start be read again at every slot.)
    const K* const slotKinds = kinds.data();
    const W* const slotWidths = widths.data();
    if (previous) {
        for (size_t i = 0; i < count; ++i) {
            f[i].k = slotKinds[i];
            f[i].w = slotWidths[i];
            f[i].i = previous[i].i;  // an Integer, or a Boolean in the same bytes
        }
    } else {
        frameFromNodes(f, count, slotKinds, slotWidths, nodes.data(), integerNodes);
    }
    struct Release {
        SlotProgram& form;
        Val* previous;
        SlotStack& stack;
        SlotStack::Mark mark;
        ~Release() {
            form.active = previous;
            stack.popTo(mark);
        }
    } release{*this, previous, stack, mark};
    const int* const paramSlot = paramSlots.data();
    const int passed = std::min({aCall.ParamCount(), aCall.ArgumentCount(), int(paramSlots.size())});
    for (int i = 0; i < passed; ++i) {
        const int slot = paramSlot[i];
        if (slot >= 0 && aIntegers) {
            f[slot].i = aIntegers[i];
            continue;
        }
        if (slot < 0 && aOne) {
            // (The one object parameter: its node known, checked by invokeObjects.)
            if (TraValue* formal = aCall.Params(i)->Value())
                passOneObject(aOne, formal);
            continue;
        }
        if (slot < 0) {
            TraValue* formal = aCall.Params(i)->Value();
            TraValue* parameter = program.Params(i)->Value();
            if (!parameter || !formal)
                continue;
            if (plainObjectNode(formal) && parameter->ValueTag() == TraValue::Tag::Object) {
                // An object parameter (a handler's Sender): the object, partners told (as
                // AssignTo), held through the argument node's guard (see invoke).
                static_cast<TraClassValue*>(parameter)->HoldThrough(static_cast<TraClassValue*>(formal));
                parameter->SendNotify(parameter, kOpValueAssigned);
            } else {
                SavedValue(formal).AssignTo(parameter);
            }
            continue;
        }
        TraValue* formal = aCall.Params(i)->Value();
        if (formal && formal->ValueTag() == TraValue::Tag::Integer)
            f[slot].i = static_cast<TraIntegerValue*>(formal)->Value();
        else
            convertInto(slotKinds[slot], readFrameNode(formal), f[slot]);
    }
    active = f;
    runBody(f);
    if (resultSlot < 0)
        return false;
    if (resultInNode)  // (an enumerated Result: to the call's node, and to aOrdinal)
        return giveEnumResult(*this, aCall, f, aOrdinal);
    if (aIntResult && slotKinds[resultSlot] == K::Int) {  // (deliverResult's first way, in place)
        *aIntResult = f[resultSlot].i;
        return true;
    }
    return deliverResult(aCall, f, aResult, aIntResult);
}

namespace {

/// Ends a kept call's frame: no run of the routine was under way before it.
struct KeptFrameRelease {
    SlotProgram& form;
    SlotStack& stack;
    SlotStack::Mark mark;
    ~KeptFrameRelease() {
        form.active = nullptr;
        stack.popTo(mark);
    }
};

/// invokeObjects between a routine's calls (no run of it under way) when the call may leave
/// the routine's object parameter as it leaves it (leavesObjectParameter). On the tree the
/// parameter's node reads nothing between calls (the frame puts it back so after each), and
/// no one reads it then: the next call gives it its argument first, a run as an entry
/// (runEntry) forgets it first. So the node is left as the call leaves it while it is still
/// the plain object node of the same class and flags, holding the call's object through the
/// loan of the call's formal (TraClassValue::HoldThrough), or whatever the routine gave it.
/// The next call through the same formal finds the loan in place: it takes no guard and
/// tells no change of holdings, so the members the routine reaches through the parameter
/// keep what they found (a Sender given the same object call after call). A node changed in
/// kind, class or flags is put back to reading nothing with its own class and flags, as the
/// tree's frame puts it back.
/// runObjects for runBetweenCalls: no run of the routine under way (the frame made from the
/// nodes), the call giving every parameter its argument (one argument per formal at least),
/// aOne the routine's one object parameter (checked by invokeObjects). The same frame, the
/// same parameters given in the same order and the same result, without the general way's
/// checks of what these already answer: the call's argument count read once less, the
/// running frame not looked at, each formal's node read only where it is used.
[[gnu::always_inline]] inline bool runKept(SlotProgram& aForm, TraOrvelProgramCallValue& aCall, Val* aResult,
                                           const qint32* aIntegers, qint32* aIntResult, TraClassValue* aOne,
                                           qint32* aOrdinal) {
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    const K* const slotKinds = aForm.kinds.data();
    const size_t count = aForm.kinds.size();
    Val* const f = stack.push(count);
    const KeptFrameRelease release{aForm, stack, mark};
    const int* const paramSlot = aForm.paramSlots.data();
    // (At most as many arguments as the call's formals and the program's parameters: the
    // arguments are at least as many, see invokeObjects.)
    const int passed = std::min(aCall.ParamCount(), int(aForm.paramSlots.size()));
    const bool everyArgument = aIntegers && size_t(passed) == aForm.paramSlots.size();
    if (everyArgument && !aForm.keptSlotArguments.empty()) {
        // (Every slot an Integer read from its Integer node, an ordinal from its enumerated
        // node, or given its argument (an enumerated one's ordinal): the frame made and the
        // Integers given in one pass, as frameFromNodes and the loop below make and give
        // them; then the object.)
        const qint8* const argument = aForm.keptSlotArguments.data();
        const W* const widths = aForm.widths.data();
        TraValue* const* const nodes = aForm.nodes.data();
        for (size_t i = 0; i < count; ++i) {
            f[i].k = K::Int;
            f[i].w = widths[i];
            const qint8 a = argument[i];
            f[i].i = a >= 0                               ? aIntegers[a]
                     : a == SlotProgram::kFromIntegerNode ? static_cast<TraIntegerValue*>(nodes[i])->Value()
                                                          : static_cast<TraEnumValue*>(nodes[i])->Ord();
        }
        if (TraValue* formal = aCall.Params(aForm.keptObjectArgument)->Value())
            passOneObject(aOne, formal);
    } else if (frameFromNodes(f, count, slotKinds, aForm.widths.data(), aForm.nodes.data(), aForm.integerNodes);
               everyArgument && aForm.keptObjectArgument >= 0) {
        // (Every parameter given, the Integers at hand: each into the slot the form names,
        // then the object, as the loop below gives them. Nothing reads the frame before the
        // body runs, so the Integers going first is not seen.)
        const quint8 integers = aForm.keptIntegerCount;
        for (quint8 k = 0; k < integers; ++k)
            f[aForm.keptIntegerSlots[k]].i = aIntegers[aForm.keptIntegerArgs[k]];
        if (TraValue* formal = aCall.Params(aForm.keptObjectArgument)->Value())
            passOneObject(aOne, formal);
    } else
    for (int i = 0; i < passed; ++i) {
        const int slot = paramSlot[i];
        if (slot >= 0) {
            if (aIntegers) {
                f[slot].i = aIntegers[i];
                continue;
            }
            TraValue* formal = aCall.Params(i)->Value();
            if (formal && formal->ValueTag() == TraValue::Tag::Integer)
                f[slot].i = static_cast<TraIntegerValue*>(formal)->Value();
            else
                convertInto(slotKinds[slot], readFrameNode(formal), f[slot]);
            continue;
        }
        if (TraValue* formal = aCall.Params(i)->Value())
            passOneObject(aOne, formal);
    }
    aForm.active = f;
    aForm.runBody(f);
    const int resultSlot = aForm.resultSlot;
    if (aIntResult && aForm.intResult) {  // (deliverResult's first way, in place: an Integer slot)
        *aIntResult = f[resultSlot].i;
        return true;
    }
    if (resultSlot < 0)
        return false;
    if (aForm.resultInNode)  // (an enumerated Result: to the call's node, and to aOrdinal)
        return giveEnumResult(aForm, aCall, f, aOrdinal);
    if (aIntResult && slotKinds[resultSlot] == K::Int) {  // (deliverResult's first way, in place)
        *aIntResult = f[resultSlot].i;
        return true;
    }
    return aForm.deliverResult(aCall, f, aResult, aIntResult);
}

/// runKept for a routine that cannot write its object parameter's node
/// (objectParameterUnwritten) while the record is checked (ObjectParameterRecordCheck): after
/// the call, counted as a fault unless the node is still the plain object node of the same
/// class and flags holding its argument's object; then put back as runBetweenCalls puts back
/// a node that was written.
[[gnu::noinline]] bool runKeptChecked(SlotProgram& aForm, TraOrvelProgramCallValue& aCall, Val* aResult,
                                      const qint32* aIntegers, qint32* aIntResult, TraClassValue* aParam,
                                      qint32* aOrdinal) {
    int argument = -1;
    for (size_t i = 0; i < aForm.paramSlots.size() && argument < 0; ++i)
        if (aForm.paramSlots[i] < 0)
            argument = int(i);
    struct Checked {
        TraOrvelProgramCallValue& call;
        int argument;
        TraClassValue* node;
        TClass cls;
        int childType;
        bool published, readOnly, reference;
        ~Checked() {
            const bool same = node->ClassRef == cls && node->ChildType() == childType && node->IsPublished == published &&
                              node->IsReadOnly == readOnly && node->IsReference == reference &&
                              node->ObjectName().isEmpty() && node->SimpleTypeCast == TraDataType::daUnknown &&
                              node->ValueTag() == TraValue::Tag::Object;
            TraValue* formal = argument >= 0 && argument < call.ParamCount() ? call.Params(argument)->Value() : nullptr;
            const bool holds = !formal || !plainObjectNode(formal) ||
                               static_cast<TraClassValue*>(formal)->HeldObject() == node->HeldObject();
            if (!same || !holds)
                detail::NoteObjectParameterRecordFault();
            if (same)
                return;
            if (!node->EndLoanToNothing(childType, cls, published, readOnly, reference))
                KeptObjectNode{QPointer<QObject>(), cls, childType, published, readOnly, reference}.RestoreTo(node);
        }
    } checked{aCall, argument, aParam, aParam->ClassRef, aParam->ChildType(), aParam->IsPublished,
              aParam->IsReadOnly, aParam->IsReference};
    return runKept(aForm, aCall, aResult, aIntegers, aIntResult, aParam, aOrdinal);
}

/// runBetweenCalls for a routine that can write its object parameter's node, or while the
/// record is checked: the node put back to reading nothing with its own class and flags when
/// the call changed it in name, type cast, class or flags. (Out of line: the usual call, whose
/// routine cannot write the node, runs runKept where runBetweenCalls is inlined.)
[[gnu::noinline]] bool runBetweenChecked(SlotProgram& aForm, TraOrvelProgramCallValue& aCall, Val* aResult,
                                         const qint32* aIntegers, qint32* aIntResult, TraClassValue* aParam,
                                         qint32* aOrdinal) {
    if (aForm.objectParameterUnwritten)
        return runKeptChecked(aForm, aCall, aResult, aIntegers, aIntResult, aParam, aOrdinal);
    struct Between {
        TraClassValue* node;
        TClass cls;
        int childType;
        bool published, readOnly, reference;
        ~Between() {
            // (The node is a class node without a result for good: its name and type cast
            // are what an assignment may have changed.)
            if (node->ClassRef == cls && node->ChildType() == childType && node->IsPublished == published &&
                node->IsReadOnly == readOnly && node->IsReference == reference && node->ObjectName().isEmpty() &&
                node->SimpleTypeCast == TraDataType::daUnknown)
                return;
            if (!node->EndLoanToNothing(childType, cls, published, readOnly, reference))
                KeptObjectNode{QPointer<QObject>(), cls, childType, published, readOnly, reference}.RestoreTo(node);
        }
    } between{aParam, aParam->ClassRef, aParam->ChildType(), aParam->IsPublished, aParam->IsReadOnly,
              aParam->IsReference};
    return runKept(aForm, aCall, aResult, aIntegers, aIntResult, aParam, aOrdinal);
}

[[gnu::always_inline]] inline bool runBetweenCalls(SlotProgram& aForm, TraOrvelProgramCallValue& aCall, Val* aResult,
                                                   const qint32* aIntegers, qint32* aIntResult, TraClassValue* aParam,
                                                   qint32* aOrdinal) {
    // (No statement of the routine can write the node: the call leaves it the plain object
    // node of the same class and flags it found, holding its argument's object or what a
    // call of the routine from its own body gave back to it.)
    if (aForm.objectParameterUnwritten && !ObjectParameterRecordCheck()) [[likely]]
        return runKept(aForm, aCall, aResult, aIntegers, aIntResult, aParam, aOrdinal);
    return runBetweenChecked(aForm, aCall, aResult, aIntegers, aIntResult, aParam, aOrdinal);
}

}  // namespace

bool SlotProgram::invokeObjects(TraOrvelProgramCallValue& aCall, Val* aResult, const qint32* aIntegers,
                                qint32* aIntResult, qint32* aOrdinal) {
    // What invoke does for such a program, its node frame kept here: each object parameter's
    // guard, class and flags, put back in place as NodeFrame puts them back.
    struct Kept {
        TraClassValue* node;
        KeptObjectNode state;
    };
    const size_t kept = frameVariables.size();
    if (kept == 1) {
        // (The one object parameter most such programs have, a handler's Sender: kept and put
        // back without the frame's loops.)
        TraValue* node = frameVariables[0]->Value();
        if (!node || !plainObjectNode(node))
            return invoke(aCall, aResult, aIntegers, aIntResult, aOrdinal);
        auto* const param = static_cast<TraClassValue*>(node);
        if (!active && keepsObjectParameter) {  // (leavesObjectParameter)
            // (A call that gives every parameter its argument, as a call compiled without
            // errors does: one argument per formal, a formal per parameter. One that does not
            // leaves the parameter without one, reading nothing as on the tree.)
            if (size_t(aCall.ArgumentCount()) >= paramSlots.size())
                return runBetweenCalls(*this, aCall, aResult, aIntegers, aIntResult, param, aOrdinal);
            forgetObjectParameter(param);
        }
        if (!param->HeldObject()) {
            // (A node that reads null before the call, as between a routine's calls: its flags
            // and class kept, no guard; put back to holding nothing, the loan ended in one
            // step when the node still holds through it.)
            struct Empty {
                TraClassValue* node;
                TClass cls;
                int childType;
                bool published, readOnly, reference;
                ~Empty() {
                    if (!node->EndLoanToNothing(childType, cls, published, readOnly, reference))
                        KeptObjectNode{QPointer<QObject>(), cls, childType, published, readOnly, reference}.RestoreTo(
                            node);
                }
            } empty{param, param->ClassRef, param->ChildType(), param->IsPublished, param->IsReadOnly,
                    param->IsReference};
            return runObjects(aCall, aResult, aIntegers, aIntResult, param, aOrdinal);
        }
        struct One {
            TraClassValue* node;
            KeptObjectNode state;
            ~One() { state.RestoreTo(node); }
        } one{static_cast<TraClassValue*>(node), KeptObjectNode::Of(static_cast<TraClassValue*>(node))};
        return runObjects(aCall, aResult, aIntegers, aIntResult, one.node, aOrdinal);
    }
    TraClassValue* keptNodes[kObjectParameters];
    for (size_t k = 0; k < kept; ++k) {
        TraValue* node = frameVariables[k]->Value();
        if (!node || !plainObjectNode(node))
            return invoke(aCall, aResult, aIntegers, aIntResult, aOrdinal);
        keptNodes[k] = static_cast<TraClassValue*>(node);
    }
    // (Room for the kept nodes, each made only when kept: no guard made and destroyed for
    // the parameters a program does not have.)
    struct Frame {
        alignas(Kept) unsigned char room[sizeof(Kept) * kObjectParameters];
        size_t count = 0;
        Kept* at(size_t k) { return std::launder(reinterpret_cast<Kept*>(room) + k); }
        ~Frame() {
            for (size_t k = 0; k < count; ++k) {
                at(k)->state.RestoreTo(at(k)->node);
                at(k)->~Kept();
            }
        }
    } frame;
    for (size_t k = 0; k < kept; ++k) {
        TraClassValue* node = keptNodes[k];
        new (frame.room + sizeof(Kept) * k) Kept{node, KeptObjectNode::Of(node)};
        frame.count = k + 1;
    }
    return runObjects(aCall, aResult, aIntegers, aIntResult, nullptr, aOrdinal);
}

bool SlotProgram::invokeKept(TraOrvelProgramCallValue& aCall, Val* aResult, const qint32* aIntegers,
                             qint32* aIntResult, qint32* aOrdinal) {
    // (What invokeObjects checks before runBetweenCalls, and runBetweenCalls and runKept
    // before the frame made over keptSlotArguments: the rest the form answered when built,
    // keptCall, and the caller, no run under way.)
    const size_t parameters = paramSlots.size();
    TraValue* const node = frameVariables[0]->Value();
    if (!node || !plainObjectNode(node) || ObjectParameterRecordCheck() || size_t(aCall.ArgumentCount()) < parameters ||
        size_t(aCall.ParamCount()) < parameters) [[unlikely]]
        return invokeObjects(aCall, aResult, aIntegers, aIntResult, aOrdinal);
    auto* const param = static_cast<TraClassValue*>(node);
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    const size_t count = kinds.size();
    Val* const f = stack.push(count);
    const KeptFrameRelease release{*this, stack, mark};
    // (runKept's frame over keptSlotArguments, then the object.)
    const qint8* const argument = keptSlotArguments.data();
    const W* const slotWidths = widths.data();
    TraValue* const* const slotNodes = nodes.data();
    for (size_t i = 0; i < count; ++i) {
        f[i].k = K::Int;
        f[i].w = slotWidths[i];
        const qint8 a = argument[i];
        f[i].i = a >= 0                  ? aIntegers[a]
                 : a == kFromIntegerNode ? static_cast<TraIntegerValue*>(slotNodes[i])->Value()
                                         : static_cast<TraEnumValue*>(slotNodes[i])->Ord();
    }
    if (TraValue* formal = aCall.Params(keptObjectArgument)->Value())
        passOneObject(param, formal);
    active = f;
    runBody(f);
    // (runKept's result: every slot an Integer slot.)
    if (aIntResult && intResult) {
        *aIntResult = f[resultSlot].i;
        return true;
    }
    if (resultSlot < 0)
        return false;
    if (resultInNode)
        return giveEnumResult(*this, aCall, f, aOrdinal);
    if (aIntResult) {
        *aIntResult = f[resultSlot].i;
        return true;
    }
    return deliverResult(aCall, f, aResult, aIntResult);
}

bool SlotProgram::invokeIntegers(TraOrvelProgramCallValue& aCall, Val* aResult, const qint32* aIntegers,
                                 qint32* aIntResult) {
    // What invoke does for such a program: the frame a copy of the running one's (Integers
    // and Booleans in the same bytes) or made from the nodes, the parameters from the
    // arguments, nothing to clear.
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    const size_t count = kinds.size();
    Val* const f = stack.push(count);
    Val* const previous = active;
    if (previous) {
        for (size_t i = 0; i < count; ++i) {
            f[i].k = kinds[i];
            f[i].w = widths[i];
            f[i].i = previous[i].i;
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            TraValue* node = nodes[i];
            if (kinds[i] == K::Int && node && node->ValueTag() == TraValue::Tag::Integer) {
                f[i].k = K::Int;
                f[i].w = widths[i];
                f[i].i = static_cast<TraIntegerValue*>(node)->Value();
            } else {
                initSlot(f[i], node, kinds[i], widths[i]);
            }
        }
    }
    for (size_t i = 0; i < paramSlots.size(); ++i)
        f[paramSlots[i]].i = aIntegers[i];
    struct Release {
        SlotProgram& form;
        Val* previous;
        SlotStack& stack;
        SlotStack::Mark mark;
        ~Release() {
            form.active = previous;
            stack.popTo(mark);
        }
    } release{*this, previous, stack, mark};
    active = f;
    runBody(f);
    return resultSlot >= 0 && deliverResult(aCall, f, aResult, aIntResult);
}

void SlotProgram::invokeNumbers(TraOrvelProgramCallValue& aCall, Val* aResult) {
    // What invoke does for such a program: the frame a copy of the running one's (every
    // value in the number's bytes) or made from the nodes, the parameters from the formals,
    // no strings to clear.
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    const size_t count = kinds.size();
    Val* const f = stack.push(count);
    Val* const previous = active;
    if (previous) {
        for (size_t i = 0; i < count; ++i) {
            f[i].k = kinds[i];
            f[i].w = widths[i];
            copySlotNumber(f[i], previous[i]);
        }
    } else {
        for (size_t i = 0; i < count; ++i)
            initSlot(f[i], nodes[i], kinds[i], widths[i]);
    }
    struct Release {
        SlotProgram& form;
        Val* previous;
        SlotStack& stack;
        SlotStack::Mark mark;
        ~Release() {
            form.active = previous;
            stack.popTo(mark);
        }
    } release{*this, previous, stack, mark};
    for (size_t i = 0; i < paramSlots.size(); ++i) {
        Val& slot = f[paramSlots[i]];
        TraValue* formal = aCall.Params(int(i))->Value();
        const TraValue::Tag tag = formal->ValueTag();
        if (tag == TraValue::Tag::Integer && slot.k == K::Int)
            slot.i = static_cast<TraIntegerValue*>(formal)->Value();
        else if (tag == TraValue::Tag::Double && slot.k == K::Ext && slot.w == W::Dbl)
            slot.d = static_cast<TraDoubleValue*>(formal)->Value();  // the same double
        else
            convertInto(slot.k, readNode(formal), slot);
    }
    active = f;
    runBody(f);
    deliverResult(aCall, f, aResult, nullptr);
}

long double SlotProgram::invokeDirect(const Number* aArguments, K& aKind, qint32& aInt) {
    // What invokeNumbers does, with the parameters' values at hand: the frame a copy of the
    // running one's or made from the nodes, the parameters' slots from the arguments, no
    // formals, no strings to clear (a number slot never holds one, and a frame's slots are
    // left without strings when it ends, as invokeIntegers relies on).
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    Val* const f = stack.push(directSlots.size());
    Val* const previous = active;
    for (const DirectSlot& made : directSlots) {
        Val& slot = f[made.slot];
        slot.k = made.k;
        slot.w = made.w;
        switch (made.make) {
        case Make::Int:
            slot.i = aArguments[made.argument].i;
            continue;
        case Make::Dbl:
            slot.d = aArguments[made.argument].d;
            continue;
        case Make::Ext:
            slot.x = aArguments[made.argument].x;
            continue;
        case Make::Chr:
            slot.i = aArguments[made.argument].i;
            continue;
        default:
            break;
        }
        if (previous) {
            copySlotNumber(slot, previous[made.slot]);
            continue;
        }
        switch (made.make) {
        case Make::NodeInt:
            slot.i = static_cast<TraIntegerValue*>(made.node)->Value();
            break;
        case Make::NodeDbl:
            slot.d = static_cast<TraDoubleValue*>(made.node)->Value();
            break;
        case Make::NodeExt:
            slot.x = static_cast<TraExtendedValue*>(made.node)->Value();
            break;
        case Make::NodeChr:
            slot.i = qint32(static_cast<TraCharValue*>(made.node)->Value());
            break;
        default:
            initSlot(slot, made.node, made.k, made.w);
            break;
        }
    }
    struct Release {
        SlotProgram& form;
        Val* previous;
        SlotStack& stack;
        SlotStack::Mark mark;
        ~Release() {
            form.active = previous;
            stack.popTo(mark);
        }
    } release{*this, previous, stack, mark};
    active = f;
    runBody(f);
    const Val& result = f[resultSlot];
    aKind = result.k;
    if (result.k == K::Ext)
        return slotNumber(result);
    aInt = result.k == K::Bool ? (result.b ? 1 : 0) : result.i;
    return 0;
}

bool SlotProgram::deliverResult(TraOrvelProgramCallValue& aCall, Val* f, Val* aResult, qint32* aIntResult) {
    Val& result = f[resultSlot];
    if (aIntResult && kinds[size_t(resultSlot)] == K::Int) {
        *aIntResult = result.i;
        return true;
    }
    if (aResult)
        *aResult = result.k == K::Ext ? slotValue(result) : std::move(result);
    else if (aCall.ResultValue())
        storeNode(aCall.ResultValue(), slotValue(result));
    return false;
}

void RunSlotProgram(SlotProgram& aForm, TraOrvelProgramCallValue& aCall) {
    aForm.invoke(aCall, nullptr);
}

void RunSlotProgramAsEntry(SlotProgram& aForm) {
    aForm.runEntry();
}

void FreeSlotProgram(SlotProgram* aForm) {
    delete aForm;
}

}  // namespace script
