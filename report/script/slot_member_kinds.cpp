// Report objects' members of the kinds the slot form keeps apart from its numbers and texts
// (enumerated values, Chars, dates) and Currency members, read and written through the
// adapters' bound accesses (see slot_member_kinds.h): the conversions of the tree's member
// nodes, restated on the buffer an access reads and writes.

#include "report/script/slot_member_kinds.h"

#include "report/page/class_library.h"
#include "report/script/calls.h"
#include "report/script/value_reading.h"

#include <QVariant>

#include <limits>

namespace script {
namespace slot {

void KindChainReadNodeE::load(const TraMemberAccess& aAccess, QObject* aObject) {
    // A date's and a Char's value through the access's typed reads: what the parameter
    // bridge would load into the node from the buffer (its toDouble; the first code point of
    // its text), without the buffer and the bridge's search of the node's class.
    switch (kind) {
    case TraDataType::daDateTime:
    case TraDataType::daDate:
    case TraDataType::daTime: {
        double days = 0;
        if (chainAccess(*chain, [&] { return aAccess.GetNumber(aObject, days); }))
            static_cast<DayNumberValue*>(held.get())->SetValue(days);
        return;
    }
    case TraDataType::daChar: {
        char32_t code = 0;
        if (chainAccess(*chain, [&] { return aAccess.GetChar(aObject, code); }))
            static_cast<TraCharValue*>(held.get())->SetValue(code);
        return;
    }
    default:
        break;
    }
    if (held->ValueTag() == TraValue::Tag::Enum) {
        // (An enumerated member's node: the bridge's load of it, the buffer's toInt, through
        // the access's Integer read, without the buffer and the bridge's class tests.)
        qint32 ordinal = 0;
        if (chainAccess(*chain, [&] { return aAccess.GetInteger(aObject, ordinal); }))
            static_cast<TraEnumValue*>(held.get())->SetOrd(ordinal);
        return;
    }
    QVariant buffer;
    if (!chainAccess(*chain, [&] { return aAccess.Get(aObject, buffer); }))
        return;
    if (kind == TraDataType::daVariant) {
        // (A Variant member's node takes the buffer as it is, as the bridge loads it.)
        static_cast<TraVariantValue*>(held.get())->SetValue(std::move(buffer));
        return;
    }
    TraParamRec rec;
    rec.DataType = kind;
    rec.Value = &buffer;
    raLoadValueFromParam(rec, held.get());
}

QChar bufferChar(char32_t aCode) {
    // (A code of one UTF-16 unit that is no surrogate is its own text's first unit.)
    if (aCode < 0xD800 || (aCode >= 0xE000 && aCode <= 0xFFFF))
        return QChar(char16_t(aCode));
    const QString text = reading::charText(aCode);
    return text.isEmpty() ? QChar() : text.at(0);
}

void DaysChainWriteS::run(Val* f) {
    try {
        const Val v = source->eval(f);
        if (v.k != K::Int && v.k != K::Ext)
            return;
        // (A date's node takes an Integer's value and an Extended's, Single's, Double's or
        // date's as its day number in double.)
        const double days = v.k == K::Int ? double(v.i) : static_cast<double>(v.x);
        chain->at(memberLine, memberColumn);
        const TraMemberAccess* access = nullptr;
        QObject* object = chain->reach(f, access);
        if (!object || !access)
            return;
        chainAccess(*chain, [&] { return access->SetNumber(object, days, false); });
    } catch (EScriptRunError& e) {
        annotate(e, line, column);
        throw;
    }
}

void CharChainWriteS::run(Val* f) {
    if (!source) {
        write(f, constantCode);  // (a literal: no node, nothing thrown away)
        return;
    }
    ThrowAwayScope scope;
    char32_t code = 0;
    if (source->pureChar(f, code)) {
        write(f, code);
        return;
    }
    try {
        TraValue* right = source->value(f);
        if (!right)
            return;
        chain->at(memberLine, memberColumn);
        const TraMemberAccess* access = nullptr;
        QObject* object = chain->reach(f, access);
        if (!object)
            return;
        // (The member's Char node's conversion: nothing written for a value it takes none of.)
        const std::optional<char32_t> converted = chainAccess(*chain, [&] { return reading::readChar(right); });
        if (!converted || !access)
            return;
        chainAccess(*chain, [&] { return access->SetChar(object, bufferChar(*converted)); });
    } catch (EScriptRunError& e) {
        annotate(e, line, column);
        throw;
    }
}

void CharChainWriteS::write(Val* f, char32_t aCode) {
    try {
        chain->at(memberLine, memberColumn);
        const TraMemberAccess* access = nullptr;
        QObject* object = chain->reach(f, access);
        if (!object || !access)
            return;
        chainAccess(*chain, [&] { return access->SetChar(object, bufferChar(aCode)); });
    } catch (EScriptRunError& e) {
        annotate(e, line, column);
        throw;
    }
}

void EnumChainWriteS::run(Val* f) {
    ThrowAwayScope scope;
    try {
        // (An enumerated variable's slot: its ordinal, which any enumerated member's
        // conversion takes as it is; a constant's ordinal taken when built.)
        bool atHand = sourceSlot >= 0 || constant;
        qint32 called = 0;  // (a call's Result's ordinal, when atHand through sourceCall)
        TraValue* right = nullptr;
        if (sourceCall) {
            atHand = sourceCall->ordinalCall(f, called, right);
            if (right)  // (lent: a copy, as the source's own read gives, for the object is reached next)
                right = script::CopyToTemp(right);
        }
        else if (!atHand)
            right = source->value(f);
        if (!right && !atHand)
            return;
        chain->at(memberLine, memberColumn);
        const TraMemberAccess* access = nullptr;
        QObject* object = chain->reach(f, access);
        if (!object || !access)
            return;
        int ordinal = 0;
        if (constant) {
            ordinal = constantOrdinal;
        } else if (sourceCall && atHand) {
            ordinal = called;
        } else if (sourceSlot >= 0) {
            ordinal = f[sourceSlot].i;
        } else {
            if (!taker->ConvertFrom(right))
                return;
            ordinal = static_cast<TraEnumValue*>(taker.get())->Ord();
        }
        // (The buffer the member node fills is the ordinal's int: the access's Integer write
        // takes the same, without a buffer where the member's setter has a typed write.)
        try {
            access->SetInteger(object, ordinal);
        } catch (EScriptRunError& e) {
            chain->place(e, chain->last);
            throw;
        } catch (const base::Exception& e) {
            EScriptRunError failure(e.Message());  // a write the object refuses ends the run at this member
            chain->place(failure, chain->last);
            throw failure;
        }
    } catch (EScriptRunError& e) {
        annotate(e, line, column);
        throw;
    }
}

bool GetCurrencyMember(const TraMemberAccess& aAccess, QObject* aObject, long double& aValue) {
    QVariant buffer;
    if (!aAccess.Get(aObject, buffer))
        return false;
    // (As the parameter bridge loads a Currency node: a currency's count, else a number's
    // rounded; then read as the slots read such a node.)
    const qint64 count = buffer.metaType() == QMetaType::fromType<TCurrency>() ? buffer.value<TCurrency>().TenThousandths
                                                                                : qRound64(buffer.toDouble() * 10000);
    aValue = static_cast<long double>(count) / 10000;
    return true;
}

bool SetCurrencyMember(const TraMemberAccess& aAccess, QObject* aObject, long double aValue) {
    // (The Currency node's conversion: toCurrency's count, its failure out of range.)
    const qint64 scaled = roundedInt64(aValue * 10000);
    const qint64 count = scaled != std::numeric_limits<qint64>::min() ? scaled : reading::toCurrency(aValue);
    QVariant buffer = QVariant::fromValue(TCurrency{count});
    return aAccess.Set(aObject, buffer);
}

void Target::assignDays(Val& aSlot, TraValue* aSource) const {
    TraValue* taker = dateTaker();
    if (!taker->ConvertFrom(aSource))
        return;
    const double days = static_cast<DayNumberValue*>(taker)->Value();
    if (aSlot.w == W::Dbl)
        aSlot.d = days;
    else
        aSlot.x = days;
}

}  // namespace slot
}  // namespace script
