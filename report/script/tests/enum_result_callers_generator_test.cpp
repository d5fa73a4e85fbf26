// Callers of a module function giving an enumerated value, drawn from the adapter registry:
// every enumerated type a published member of a class of the adapter registry has (each drawn
// in turn, its values by their names from the enumerated-type registry), given as the Result
// of functions of four shapes: the Result assigned in a branch (if and case), assigned in a
// loop left early (the language has no Exit), never assigned (what the call's Result holds then), and recursive (the Result
// a call of itself, compared within); each shape once with an Integer parameter only and once
// with an object parameter too (the objects' short way of a call), now and then failing
// (division by zero) at a place inside. Their callers use the call where an enumerated value
// is taken: assigned to an enumerated local and to the caller's own enumerated Result,
// given to an enumerated parameter of a function called with its own call as the argument,
// compared with a constant by every relation on either side and with a second call, as a
// case selector, given to an enumerated value formal and to a Variant formal, and now and then
// as the compiler refuses (Ord, an Integer formal, an Integer compared). Every program runs
// on the node tree and in the slot form, which must end alike (outcome, text, failure and its
// place); programs the compiler refuses must be refused alike. A fixed seed makes the same
// programs on every run.
//
// Left out: an enumerated member written from the call and a Result given a member's value
// (the report objects' enumerated members by every reach, written from a module function's
// Result and read into a function's Result, are slot_member_kinds_test's), a cancel during the callee (the
// cancel moments are cancel_moments_test's; a cancel ends the call as a failure does here),
// enumerated types no adapter's member has (call_parameter_generator_test draws the whole
// enumerated-type registry) and more than four parameters (the call ways are chosen for up to
// four).

#include "report/script/tests/slot_form_runner.h"

#include "report/model/report_adapters.h"
#include "report/model/report_classes.h"
#include "report/model/script_adapter.h"
#include "report/script/code_module.h"
#include "report/script/enum_types.h"
#include "report/script/object_adapters.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <random>
#include <vector>

namespace enum_result_callers {
namespace {

struct EnumType {
    QString name;
    QStringList values;
};

/// Every enumerated type a published member of the adapter registry's classes has, with
/// named values (at least two), once each, in name order.
std::vector<EnumType> publishedEnumTypes() {
    std::map<QString, EnumType> found;
    for (const TraRTTIEntry& e : raGetRTTIClassList()) {
        if (!e.Adapter)
            continue;
        const TClass cls = e.Adapter->RefClass();
        TraPropList list;
        e.Adapter->GetPropList(cls, list);
        for (const QString& m : list.Names()) {
            TraPropRec rec;
            if (!e.Adapter->GetPropRec(cls, m, rec) || rec.DataType != TraDataType::daEnum)
                continue;
            const report::EnumType* type = FindEnumType(rec.TypeName);
            if (!type || type->values.size() < 2 || rec.TypeName.compare(QLatin1String("Boolean"), Qt::CaseInsensitive) == 0)
                continue;
            found.emplace(rec.TypeName.toLower(), EnumType{rec.TypeName, type->values});
        }
    }
    std::vector<EnumType> out;
    for (auto& [key, type] : found)
        out.push_back(type);
    return out;
}

enum class Shape { Branch, Loop, Unassigned, Recursive };

class Generator {
public:
    explicit Generator(std::vector<EnumType> aTypes) : m_types(std::move(aTypes)), m_random(173) {}

    /// The n-th module: the n-th type, the shape n / types (each type under each shape in turn).
    QString module(size_t n) {
        const EnumType& own = m_types[n % m_types.size()];
        const auto shape = Shape((n / m_types.size()) % 4);
        const EnumType& other = m_types[pick(m_types.size())];
        const auto value = [&] { return own.values[pick(own.values.size())]; };
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        const auto op = [&] { return QString::fromLatin1(ops[pick(6)]); };
        const QString first = own.values.front(), last = own.values.back();
        QString text;
        text += QStringLiteral("//@ global\nfunction Name(X: %1): String;\nbegin\n  case X of\n").arg(own.name);
        for (int i = 0; i < own.values.size(); ++i)
            text += QStringLiteral("    %1: Result := '%2';\n").arg(own.values[i]).arg(i);
        text += QStringLiteral("  else\n    Result := '?';\n  end;\nend;\n");
        text += QStringLiteral("//@ global\nfunction ByVariant(V: Variant): String;\nbegin\n  Result := 'v';\n  if V = 1 then\n    Result := 'v1';\nend;\n");
        text += QStringLiteral("//@ global\nfunction ByInteger(I: Integer): String;\nbegin\n  Result := IntToStr(I);\nend;\n");
        // (A failure at a place inside the callee, now and then.)
        const int failAt = pick(3) == 0 ? int(pick(6)) : -1;
        const QString failing = failAt >= 0 ? QStringLiteral("  if N = %1 then\n    Z := 1 div (N - N);\n").arg(failAt) : QString();
        // The callee, K (an Integer parameter) and KO (an object one too), of the shape.
        for (const bool object : {false, true}) {
            const QString name = object ? QStringLiteral("KO") : QStringLiteral("K");
            const QString params = object ? QStringLiteral("O: TObject; N: Integer") : QStringLiteral("N: Integer");
            const QString self = object ? QStringLiteral("KO(O, N - 1)") : QStringLiteral("K(N - 1)");
            text += QStringLiteral("//@ global\nfunction %1(%2): %3;\nvar\n  Z: Integer;\nbegin\n%4")
                        .arg(name, params, own.name, failing);
            switch (shape) {
            case Shape::Branch:
                if (pick(2) == 0)
                    text += QStringLiteral("  if N mod 3 = 0 then\n    Result := %1\n  else if N mod 3 = 1 then\n    Result := %2\n"
                                           "  else\n    Result := %3;\n")
                                .arg(value(), value(), value());
                else
                    text += QStringLiteral("  case N mod 4 of\n    0: Result := %1;\n    1, 2: Result := %2;\n  else\n    Result := %3;\n  end;\n")
                                .arg(value(), value(), value());
                break;
            case Shape::Loop:
                // (The language has no Exit: a loop left early, the Result given on its way.)
                text += QStringLiteral("  Result := %1;\n  Z := 0;\n  while Z < N do\n  begin\n    if Z mod 2 = 0 then\n      Result := %2\n"
                                       "    else\n      Result := %3;\n    if Z > 2 then\n      Z := N;\n    Z := Z + 1;\n  end;\n")
                            .arg(value(), value(), value());
                break;
            case Shape::Unassigned:
                text += QStringLiteral("  Z := N * 2;\n");
                break;
            case Shape::Recursive:
                text += QStringLiteral("  if N <= 0 then\n    Result := %1\n  else if %2 %3 %4 then\n    Result := %5\n  else\n    Result := %2;\n")
                            .arg(value(), self, op(), value(), value());
                break;
            }
            text += QStringLiteral("end;\n");
        }
        // A function of an enumerated parameter, called with its own call as the argument (a
        // call made while another through the same node passes its arguments).
        text += QStringLiteral("//@ global\nfunction KE(P: %1; N: Integer): %1;\nbegin\n  if N mod 3 = 0 then\n    Result := P\n"
                               "  else\n    Result := K(N);\nend;\n")
                    .arg(own.name);
        // A caller giving the call on as its own enumerated Result.
        text += QStringLiteral("//@ global\nfunction Again(N: Integer): %1;\nbegin\n  Result := K(N);\n  if Result = %2 then\n"
                               "    Result := KO(nil, N + 1);\nend;\n")
                    .arg(own.name, value());
        // The caller.
        text += QStringLiteral("//@ global\nfunction Main: String;\nvar\n  S: String;\n  L: %1;\n  I: Integer;\n  O: TObject;\nbegin\n"
                               "  S := '';\n  L := %2;\n  O := TStringList.Create;\n")
                    .arg(own.name, value());
        const auto call = [&](const QString& aN) {
            switch (pick(5)) {
            case 0: return QStringLiteral("K(%1)").arg(aN);
            case 1: return QStringLiteral("KO(O, %1)").arg(aN);
            case 2: return QStringLiteral("KO(nil, %1)").arg(aN);
            case 3: return QStringLiteral("(K(%1))").arg(aN);
            default: return QStringLiteral("Again(%1)").arg(aN);
            }
        };
        const auto use = [&](const QString& aN) -> QString {
            switch (pick(11)) {
            case 0: return QStringLiteral("  L := %1;\n  S := S + Name(L);\n").arg(call(aN));
            case 1: return QStringLiteral("  if %1 %2 %3 then S := S + 'y' else S := S + 'n';\n").arg(call(aN), op(), value());
            case 2: return QStringLiteral("  if %1 %2 %3 then S := S + 'Y' else S := S + 'N';\n").arg(value(), op(), call(aN));
            case 3: return QStringLiteral("  if %1 %2 %3 then S := S + 'c' else S := S + 'C';\n").arg(call(aN), op(), call(aN));
            case 4:
                return QStringLiteral("  case %1 of\n    %2: S := S + 'a';\n    %3: S := S + 'b';\n  else\n    S := S + 'e';\n  end;\n")
                    .arg(call(aN), first, last);
            case 5: return QStringLiteral("  S := S + Name(%1);\n").arg(call(aN));
            case 6: return QStringLiteral("  S := S + ByVariant(%1);\n").arg(call(aN));
            case 7: return QStringLiteral("  if (%1 = %2) and (L = %3) then S := S + '&';\n").arg(call(aN), value(), value());
            case 8: return QStringLiteral("  L := Again(%1);\n  S := S + Name(L);\n").arg(aN);
            case 9:
                switch (pick(4)) {
                case 0: return QStringLiteral("  L := KE(KE(%1, %2 + 1), %2);\n  S := S + Name(L);\n").arg(call(aN), aN);
                case 1: return QStringLiteral("  if KE(%1, %2) %3 %4 then S := S + 'k';\n").arg(call(aN), aN, op(), value());
                case 2:
                    return QStringLiteral("  case KE(KE(%1, %2), %2 + 2) of\n    %3: S := S + 'A';\n  else\n    S := S + 'E';\n  end;\n")
                        .arg(value(), aN, last);
                default: return QStringLiteral("  S := S + Name(KE(%1, %2));\n").arg(call(aN), aN);
                }
            default:
                // (Now and then what the compiler refuses: Ord, an Integer formal, an Integer
                // compared, another type's constant.)
                switch (pick(8)) {
                case 0: return QStringLiteral("  S := S + IntToStr(Ord(%1));\n").arg(call(aN));
                case 1: return QStringLiteral("  S := S + ByInteger(%1);\n").arg(call(aN));
                case 2: return QStringLiteral("  if %1 = 1 then S := S + 'i';\n").arg(call(aN));
                case 3: return QStringLiteral("  if %1 = %2 then S := S + 'o';\n").arg(call(aN), other.values[0]);
                default: return QStringLiteral("  S := S + Name(%1);\n").arg(call(aN));
                }
            }
        };
        const int uses = 2 + int(pick(4));
        for (int u = 0; u < uses; ++u)
            text += use(QString::number(int(pick(7))));
        text += QStringLiteral("  for I := 0 to 5 do\n  begin\n%1  end;\n").arg(use(QStringLiteral("I")));
        text += QStringLiteral("  O.Free;\n  Result := S;\nend;\n");
        return text;
    }

private:
    size_t pick(size_t aCount) { return size_t(std::uniform_int_distribution<size_t>(0, aCount - 1)(m_random)); }

    std::vector<EnumType> m_types;
    std::mt19937 m_random;
};

script::RunResult runRefusedAlike(const QString& aText, bool aSlotForms, bool& aUsed) {
    try {
        return slottest::runMain(aText, aSlotForms, aUsed);
    } catch (const std::exception& e) {
        script::SetSlotFormsEnabled(true);
        script::RunResult refused;
        refused.outcome = script::Outcome::Failed;
        refused.failure = QString::fromUtf8(e.what());
        return refused;
    }
}

TEST(EnumResultCallers, every_published_enumeration_as_a_result_used_by_its_callers_ends_alike_in_the_form) {
    script::RegisterCodeModuleClasses();
    report::RegisterReportClasses();
    script::RegisterObjectAdapters();
    report::RegisterReportAdapters();
    std::vector<EnumType> types = publishedEnumTypes();
    ASSERT_GT(types.size(), 10u);
    const size_t programs = types.size() * 4;  // (each type under each shape)
    Generator g(std::move(types));
    int ran = 0, failed = 0;
    for (size_t n = 0; n < programs; ++n) {
        const QString text = g.module(n);
        SCOPED_TRACE(text.toStdString());
        bool treeUsed = false, slotUsed = false;
        const script::RunResult tree = runRefusedAlike(text, false, treeUsed);
        const script::RunResult fast = runRefusedAlike(text, true, slotUsed);
        slottest::expectSameEnd(fast, tree);
        if (tree.outcome == script::Outcome::Done) {
            ++ran;
            EXPECT_TRUE(slotUsed);
        } else if (tree.failure.contains(QLatin1String("Division by zero"))) {
            ++failed;
        } else if (std::getenv("ENUM_RESULT_CALLERS_SHOW")) {
            std::fprintf(stderr, "refused: %s\n%s\n", qPrintable(tree.failure), qPrintable(text));
        }
        if (HasFailure())
            break;
    }
    // (Most programs compile and run; some fail inside the callee.)
    EXPECT_GT(ran, int(programs / 3));
    EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace enum_result_callers
