// Round and Trunc of a date member's day number, of Frac or Int of it, and of those with an
// Integer constant by + - * (`Trunc(Frac(R.PrintDateTime) * 4)`): the slot form takes the
// Integer from the day number in double where every step is exact there, and computes it in
// Extended otherwise. Two generators with fixed seeds hold that it gives what the Extended
// steps give:
//   - the steps themselves, for every shape (Frac, Int or neither; + - * with the constant on
//     either side, or none; Round and Trunc) over drawn day numbers (zeros of both signs,
//     halves and quarters, ordinary dates and times, neighbours of whole numbers, both ends of
//     the Integer range and past them, around 2^53 and 2^63, the largest and subnormal
//     doubles, infinities, NaN, random bit patterns) and drawn constants (0, powers of two of
//     both signs, odd numbers of few and many bits, the Integer range's ends): where the double
//     way answers, its Integer is the one the Extended steps give (the routine's, the
//     operator's and Round's or Trunc's own functions), and an ordinary date's day number
//     with a constant of few odd bits is answered in double;
//   - scripts drawn from the adapter registry: every date member of every class a report
//     holds (a report's through its band, `Detail.Report`), reached by name, through a cast
//     of the named object and through a cast of a TObject variable, folded in each shape and
//     given drawn days where the member is written; each routine runs on the node tree and in
//     the slot form, in a report of its own for each way: both end alike (value, failure text
//     and place).
// Left out: an Extended that is not a date's (its Round and Trunc keep the Extended way, and
// a day number is always a double); Round and Trunc of other routines of a day number (Sqrt,
// Ln ...: not taken in double); a date plus or minus days inside Round or Trunc (a date's
// own operators); Sender parameters and a list's elements as roots (the same read, reached
// by the chains the other generators hold); the print date and time is read as a fresh
// report holds it.

#include "report/script/slot_member_kinds.h"
#include "report/script/errors.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/registry_report.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <bit>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace day_number_whole {

using script::slot::DaysWholeE;
using script::slot::OneNumberE;
using script::slot::RoundTruncE;

/// What the Extended steps give: the routine's value, the operator's (its overflow a
/// failure), Round's or Trunc's Integer or failure; nullopt with the failure's cause.
std::optional<qint32> extendedSteps(const DaysWholeE::Steps& s, double aDays, QString& aFailure) {
    long double x = aDays;
    if (s.routine) {
        long double r = 0;
        OneNumberE::apply(s.fn, x, r);
        x = r;
    }
    if (s.operation) {
        const long double c = s.constant;
        const long double l = s.constantLeft ? c : x;
        const long double r = s.constantLeft ? x : c;
        x = s.op == TraTokenType::ttPlus ? l + r : s.op == TraTokenType::ttMinus ? l - r : l * r;
        if (std::isinf(x) || std::isnan(x)) {
            aFailure = QStringLiteral("Floating point overflow");
            return std::nullopt;
        }
    }
    try {
        return RoundTruncE::whole(x, s.round);
    } catch (EScriptRunError& e) {
        aFailure = e.Cause();
        return std::nullopt;
    }
}

/// Day numbers of every class the header lists, drawn.
class DayDraws {
public:
    explicit DayDraws(unsigned aSeed) : m_random(aSeed) {}
    double next() {
        const auto u = [&] { return std::uniform_real_distribution<double>(0, 1)(m_random); };
        const auto k = [&](qint64 aMost) { return double(qint64(m_random() % quint64(2 * aMost + 1)) - aMost); };
        switch (m_random() % 14) {
        case 0: return (m_random() % 2) ? 0.0 : -0.0;
        case 1: return k(1000000) + double(m_random() % 4) / 4;  // halves and quarters
        case 2: return 30000 + k(20000) + u();                    // an ordinary date and time
        case 3: return -(1 + u() * 700000);                       // before the epoch
        case 4: {  // next to a whole number
            const double w = k(100000000);
            return std::nextafter(w, (m_random() % 2) ? 1e300 : -1e300);
        }
        case 5: {  // both ends of the Integer range and past them
            const double ends[] = {2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0};
            const double steps[] = {-1, -0.5, -0.25, 0, 0.25, 0.5, 1, 1.5};
            const double e = ends[m_random() % 4] + steps[m_random() % 8];
            return (m_random() % 3) ? e : std::nextafter(e, (m_random() % 2) ? 1e300 : -1e300);
        }
        case 6: {  // around 2^53 and 2^63
            const double p = (m_random() % 2) ? 0x1p53 : 0x1p63;
            const double d = p + k(4) * ((m_random() % 2) ? 1 : p / 0x1p52);
            return (m_random() % 2) ? d : -d;
        }
        case 7: {  // the largest, huge, subnormal
            const double v[] = {std::numeric_limits<double>::max(), 1e300, 1e18, 4.9e-324, 2.2e-310,
                                std::numeric_limits<double>::min()};
            const double d = v[m_random() % 6];
            return (m_random() % 2) ? d : -d;
        }
        case 8: {  // not finite
            const double v[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
            return v[m_random() % 3];
        }
        case 9: return std::bit_cast<double>(quint64(m_random()) << 32 | quint64(m_random()));
        case 10: return u() * ((m_random() % 2) ? 1 : -1);                   // a fraction alone
        case 11: return std::ldexp(u(), int(m_random() % 80) - 10);          // any scale
        case 12: return k(1 << 20) + std::ldexp(double(m_random() % 1024), -10) + 0x1p-30;
        default: return 45000 + double(m_random() % 86400) / 86400;         // a time to the second
        }
    }
    qint32 constant() {
        switch (m_random() % 7) {
        case 0: return 0;
        case 1: return qint32(1u << (m_random() % 31)) * ((m_random() % 2) ? 1 : -1);  // a power of two
        case 2: return qint32(m_random() % 100) * 2 + 1;                                // few odd bits
        case 3: return qint32(m_random() | 1u) / ((m_random() % 2) ? 1 : -1);           // many
        case 4: return (m_random() % 2) ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max();
        case 5: {
            const qint32 v[] = {4, 24, 1440, 86400, -1, 1, 3};
            return v[m_random() % 7];
        }
        default: return qint32(m_random());
        }
    }

private:
    std::mt19937 m_random;
};

/// Every shape of the steps.
std::vector<DaysWholeE::Steps> allShapes() {
    std::vector<DaysWholeE::Steps> shapes;
    for (const int routine : {0, 1, 2})
        for (const int operation : {0, 1, 2, 3})
            for (const bool left : {false, true})
                for (const bool round : {false, true}) {
                    if (operation == 0 && left)
                        continue;
                    DaysWholeE::Steps s;
                    s.routine = routine != 0;
                    s.fn = routine == 2 ? OneNumberE::Fn::Int : OneNumberE::Fn::Frac;
                    s.operation = operation != 0;
                    s.op = operation == 1 ? TraTokenType::ttPlus : operation == 2 ? TraTokenType::ttMinus : TraTokenType::ttStar;
                    s.constantLeft = left;
                    s.round = round;
                    shapes.push_back(s);
                }
    return shapes;
}

std::string describe(const DaysWholeE::Steps& s, double aDays) {
    char days[64];
    std::snprintf(days, sizeof days, "%.17g (%a)", aDays, aDays);
    std::string text = s.round ? "Round(" : "Trunc(";
    std::string inner = s.routine ? std::string(s.fn == OneNumberE::Fn::Frac ? "Frac(" : "Int(") + days + ")" : days;
    if (s.operation) {
        const char* op = s.op == TraTokenType::ttPlus ? " + " : s.op == TraTokenType::ttMinus ? " - " : " * ";
        const std::string c = std::to_string(s.constant);
        inner = s.constantLeft ? c + op + inner : inner + op + c;
    }
    return text + inner + ")";
}

}  // namespace day_number_whole

TEST(DayNumberWhole, the_double_steps_give_the_extended_steps_integer_for_every_shape_and_drawn_day) {
    using namespace day_number_whole;
    DayDraws draws(8117);
    int answered = 0;
    for (int draw = 0; draw < 4000; ++draw) {
        const double days = draws.next();
        const qint32 constant = draws.constant();
        for (DaysWholeE::Steps s : allShapes()) {
            s.constant = constant;
            s.settle();
            QString failure;
            const std::optional<qint32> expected = extendedSteps(s, days, failure);
            qint32 got = 0;
            if (!s.exact(days, got))
                continue;  // (left to the Extended steps)
            ++answered;
            ASSERT_TRUE(expected.has_value()) << describe(s, days) << ": answered " << got << " where the Extended steps fail with "
                                              << failure.toStdString();
            ASSERT_EQ(*expected, got) << describe(s, days);
        }
    }
    EXPECT_GT(answered, 4000);  // (a generator whose draws the double way never answers would hold nothing)
}

TEST(DayNumberWhole, an_ordinary_date_with_a_constant_of_few_odd_bits_is_answered_in_double) {
    using namespace day_number_whole;
    // (Those the print date's fold and the like read at every pass: they must not fall back.)
    std::mt19937 random(2203);
    for (int draw = 0; draw < 2000; ++draw) {
        const double days = 20000 + double(random() % 40000) + double(random() % 86400000) / 86400000;
        for (const qint32 constant : {4, -4, 24, 1440, 86400, 1, 0}) {
            for (DaysWholeE::Steps s : allShapes()) {
                // (Int of a day number times a large constant is past the Integer range.)
                // (Nor is a sum of a fraction and a whole number other than 0 a double's.)
                if (!s.routine || (s.fn == OneNumberE::Fn::Int && s.operation && s.op == TraTokenType::ttStar &&
                                   std::abs(constant) > 24) ||
                    (s.fn == OneNumberE::Fn::Frac && s.operation && s.op != TraTokenType::ttStar && constant != 0))
                    continue;
                s.constant = constant;
                s.settle();
                qint32 got = 0;
                ASSERT_TRUE(s.exact(days, got)) << day_number_whole::describe(s, days);
                QString failure;
                ASSERT_EQ(day_number_whole::extendedSteps(s, days, failure), std::optional<qint32>(got))
                    << day_number_whole::describe(s, days);
            }
        }
    }
}

namespace day_number_whole {

/// The date members of a class, drawn from its adapter (name, written).
std::vector<std::pair<QString, bool>> dateMembersOf(TClass aClass) {
    std::vector<std::pair<QString, bool>> members;
    const TraRTTI* adapter = raGetRTTI(aClass);
    if (!adapter)
        return members;
    TraPropList names;
    adapter->GetPropList(aClass, names);
    QStringList sorted = names.Names();
    sorted.removeDuplicates();
    std::sort(sorted.begin(), sorted.end());
    for (const QString& name : sorted) {
        TraPropRec rec;
        if (!adapter->GetPropRec(aClass, name, rec) || rec.IsArray || rec.EventID >= 0 || rec.Params)
            continue;
        if (rec.DataType == TraDataType::daDateTime || rec.DataType == TraDataType::daDate ||
            rec.DataType == TraDataType::daTime)
            members.emplace_back(name, !rec.ReadOnly);
    }
    return members;
}

/// Routines folding one date member in drawn shapes.
class FoldMaker : scripttest::RandomText {
public:
    explicit FoldMaker(unsigned aSeed) : RandomText(aSeed) {}
    /// A routine reading aMember through aReach (the member's text), given aDays first where
    /// it is written, folding each shape drawn.
    QString routine(const QString& aName, const QString& aStart, const QString& aRead, bool aWritten) {
        static const char* const kDays[] = {"45000.25",      "45000.7",     "-0.5",         "-1.25",
                                            "0",             "36525.99999", "2147483647.5", "2147483648.0",
                                            "-2147483648.5", "-2147483649.0", "1E15",         "9007199254740993.0",
                                            "1E300",         "-1E300",      "0.1",          "1E-310",
                                            "45000 + 1 / 3", "-45000.75",   "4503599627370495.5"};
        static const char* const kConstants[] = {"4", "24", "1440", "86400", "3", "0", "1", "2147483647", "7"};
        static const char* const kOps[] = {" * ", " + ", " - "};
        QString body;
        const int statements = 3 + below(4);
        for (int i = 0; i < statements; ++i) {
            if (aWritten)
                body += QStringLiteral("  %1 := %2;\n").arg(aRead, QString::fromLatin1(pick(kDays)));
            QString inner = aRead;
            const int routine = below(3);
            if (routine == 1)
                inner = QStringLiteral("Frac(%1)").arg(inner);
            else if (routine == 2)
                inner = QStringLiteral("Int(%1)").arg(inner);
            if (routine != 0 && below(4) != 0) {
                const QString c = QString::fromLatin1(pick(kConstants));
                const QString op = QString::fromLatin1(pick(kOps));
                inner = below(3) == 0 ? c + op + inner : inner + op + c;
            }
            const QString whole = below(2) == 0 ? QStringLiteral("Trunc") : QStringLiteral("Round");
            body += QStringLiteral("  X := %1(%2);\n  N := (N * 31 + X mod 1024) mod 1000003;\n").arg(whole, inner);
        }
        return QStringLiteral("//@ global\nfunction %1: Integer;\nvar\n  N, X: Integer;\n  O: TObject;\nbegin\n  N := 0;\n%2%3"
                              "  Result := N;\nend;\n")
            .arg(aName, aStart, body);
    }
};

struct Outcome {
    int outcome;
    QString text;
    QString failure;
    bool operator==(const Outcome&) const = default;
};

}  // namespace day_number_whole

TEST(DayNumberWhole, date_members_of_the_registry_fold_alike_on_the_tree_and_in_the_slot_form) {
    using namespace day_number_whole;
    // The routines: every date member of every object (the report's through its band), each
    // reach, several drawn.
    QStringList names;
    QString text;
    {
        scripttest::RegistryReport r;
        FoldMaker maker(3301);
        std::vector<std::pair<QString, QObject*>> roots{{QStringLiteral("Detail.Report"), r.report}};
        for (const auto& named : r.named)
            roots.push_back(named);
        for (const auto& [root, object] : roots) {
            const QString cls = raClassName(object->metaObject());
            for (const auto& [member, written] : dateMembersOf(object->metaObject())) {
                for (int reach = 0; reach < 3; ++reach) {
                    QString start;
                    QString read;
                    if (reach == 0) {
                        read = root + QLatin1Char('.') + member;
                    } else if (reach == 1) {
                        read = QStringLiteral("%1(%2).%3").arg(cls, root, member);
                    } else {
                        start = QStringLiteral("  O := %1;\n").arg(root);
                        read = QStringLiteral("%1(O).%2").arg(cls, member);
                    }
                    for (int n = 0; n < 12; ++n) {
                        const QString name = QStringLiteral("F%1").arg(names.size() + 1);
                        text += maker.routine(name, start, read, written);
                        names << name;
                    }
                }
            }
        }
    }
    ASSERT_FALSE(names.isEmpty());
    if (std::getenv("DAY_NUMBER_WHOLE_SHOW"))
        std::printf("%s\n", text.toUtf8().constData());
    std::vector<std::vector<Outcome>> both;
    for (const bool slotForms : {false, true}) {
        script::SetSlotFormsEnabled(slotForms);
        scripttest::RegistryReport r;
        script::ReadCodeModuleText(*r.module, text);
        r.module->CompileAll(true);
        std::vector<Outcome> outcomes;
        for (const QString& routine : names) {
            TraProgram* p = r.module->FindGlobalProgram(routine);
            const script::RunResult result = p ? script::RunProgram(*p) : script::RunResult{};
            outcomes.push_back({p ? int(result.outcome) : -1, result.text, result.failure});
        }
        both.push_back(std::move(outcomes));
    }
    script::SetSlotFormsEnabled(true);
    int done = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (both[0][size_t(i)].outcome == int(script::Outcome::Done))
            ++done;
        if (both[0][size_t(i)] == both[1][size_t(i)])
            continue;
        const int at = text.indexOf(QStringLiteral("function %1:").arg(names[i]));
        const int next = text.indexOf(QStringLiteral("//@ global"), at);
        ADD_FAILURE() << names[i].toStdString() << ": tree " << both[0][size_t(i)].outcome << " '"
                      << both[0][size_t(i)].text.toStdString() << "' '" << both[0][size_t(i)].failure.toStdString()
                      << "', slot form " << both[1][size_t(i)].outcome << " '" << both[1][size_t(i)].text.toStdString()
                      << "' '" << both[1][size_t(i)].failure.toStdString() << "'\n"
                      << text.mid(at, next < 0 ? -1 : next - at).toStdString();
    }
    // (Some routines end in a refusal, a day past the Integer range: both ways alike. A
    // generator whose routines all failed would hold little.)
    EXPECT_GT(done, 0);
    std::printf("%lld routines, %d ran to their end\n", static_cast<long long>(names.size()), done);
}
