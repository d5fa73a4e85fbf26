#pragma once

// An Integer slot's remainder by a constant compared with a constant (`if I mod 2 = 0`: a
// handler's every other record), as one step.

#include "report/script/slot_expressions.h"

namespace script {
namespace slot {

/// `X mod C rel K` for an Integer slot X and constants C (neither 0 nor -1) and K, made from
/// the comparison (CompareConstE) of the remainder (SlotConstArithE): while X holds an Integer
/// the remainder is taken in 32 bits (it always fits) and compared by the relation fixed when
/// built, what the comparison's typed way gives; anything else is the comparison's own.
struct SlotModCompareE final : Expr {
    Val eval(Val* f) override { return general->eval(f); }
    bool evalTrue(Val* f) override {
        const Val& x = f[slot];
        if (x.k == K::Int) [[likely]]
            return holdsFor(x.i % divisor);
        return general->evalTrue(f);
    }
    bool evalBool(Val* f, bool& aOut, LazyVal& aOther) override {
        const Val& x = f[slot];
        if (x.k == K::Int) [[likely]] {
            aOut = holdsFor(x.i % divisor);
            return true;
        }
        return general->evalBool(f, aOut, aOther);
    }
    /// Whether the relation holds for the remainder: the bit of its ordering.
    [[gnu::always_inline]] bool holdsFor(qint32 aValue) const {
        return (holds >> unsigned(ThreeWayOrder(aValue, constant) + 1)) & 1u;
    }
    /// Made from aGeneral, whose left operand is aRemainder (a SlotConstArithE of mod).
    static std::unique_ptr<SlotModCompareE> from(std::unique_ptr<CompareConstE> aGeneral, const SlotConstArithE& aRemainder) {
        auto made = std::make_unique<SlotModCompareE>();
        made->slot = aRemainder.slot;
        made->divisor = aRemainder.constant;
        made->constant = aGeneral->constant;
        for (int order = -1; order <= 1; ++order)
            if (aGeneral->op != TraTokenType::ttIs && RelationHolds(order, aGeneral->op))
                made->holds |= 1u << unsigned(order + 1);
        made->general = std::move(aGeneral);
        return made;
    }
    std::unique_ptr<CompareConstE> general;  ///< what this was made from
    int slot = 0;
    qint32 divisor = 2;
    qint32 constant = 0;
    unsigned holds = 0;  ///< bit 0 below, 1 equal, 2 above: where the relation holds
};

}  // namespace slot
}  // namespace script
