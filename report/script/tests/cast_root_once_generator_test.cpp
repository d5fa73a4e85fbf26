// Statements reading a member of a cast root more than once (`TppReport(Detail.Report).PrintDateTime`
// twice in `N := Trunc(R) * 4 + Trunc(Frac(R) * 4)`): the slot form reads such a root once per
// run of the statement when nothing between its reads could change what it reaches; the node
// tree reads it afresh at every read. Drawn from the adapter registry: a report with one
// object of every report component and band class the registry serves (the report reached
// through its detail band, `Detail.Report`, and through the report's ActiveReport and
// MainReport), each root cast to every registered class its object's class is or descends
// from (and to one it is not: a failed cast), with every member read of that class's adapter
// in statements of one to three reads, inside a loop of three passes; some statements with
// something between their reads or their passes that frees, renames or replaces the root (the
// named object's Free, a write to the band's Report, a rename, another object given the root's
// name, the band given the sub-report's child report, whose members differ, each in a global
// routine called inside the statement or as a statement of the loop).
// Each routine runs on the node tree and in the slot form in a report of its own, in the same
// order: both must end alike (value, failure text and place). A fixed seed makes the same
// programs on every run.
//
// The same routines reach the roots in two more ways for their date members (a day number read
// twice in a statement of reads without effects is kept for its second read, whatever the root):
// the root without a cast (`Detail.Report.PrintDateTime`, `Label1.Left`: the members of the
// class the root is declared with), and a cast of a variable given the root first
// (`O := Detail.Report; ... TppReport(O).PrintDateTime`); there each routine's first read is
// a date member's, and a writable one is given a day first and moved on at each pass.
//
// A second test holds the registry's rule the once-read relies on: a member registered as read
// without effects for a class is so for every registered class descending from it.
//
// Left out: members of the kinds a statement does not fold into an Integer or a Boolean
// (enumerated, Char, Currency, Variant, object members as values, arrays, methods, events);
// roots through a list's element (their index keeps the re-read); casts of variables (read in
// place already) but for routines reading date members; the named object's Free between the
// reads of a cast of a variable (the variable then holds a freed object); writes of members
// (the write generators).

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/graphic_components.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/subreport.h"
#include "report/script/code_module.h"
#include "report/script/tests/registry_report.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/random_text.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace cast_root_once {

/// The report and one object of every component and band class the registry serves.
using RegistryReport = scripttest::RegistryReport;

/// A member read folded into an Integer (or a Boolean for 'b').
struct Read {
    QString member;
    char kind;  ///< 'i' Integer, 'n' number, 'd' date, 's' String, 'b' Boolean
    bool writes = false;
};

/// The member reads of a class, drawn from its adapter (sorted by name).
std::vector<Read> readsOf(TClass aClass) {
    std::vector<Read> reads;
    const TraRTTI* adapter = raGetRTTI(aClass);
    if (!adapter)
        return reads;
    TraPropList names;
    adapter->GetPropList(aClass, names);
    QStringList sorted = names.Names();
    sorted.removeDuplicates();
    std::sort(sorted.begin(), sorted.end());
    for (const QString& name : sorted) {
        TraPropRec rec;
        if (!adapter->GetPropRec(aClass, name, rec) || rec.IsArray || rec.EventID >= 0 || rec.Params)
            continue;
        char kind = 0;
        switch (rec.DataType) {
        case TraDataType::daInteger: kind = 'i'; break;
        case TraDataType::daSingle:
        case TraDataType::daDouble:
        case TraDataType::daExtended: kind = 'n'; break;
        case TraDataType::daDateTime:
        case TraDataType::daDate:
        case TraDataType::daTime: kind = 'd'; break;
        case TraDataType::daString: kind = 's'; break;
        case TraDataType::daBoolean: kind = 'b'; break;
        default: break;
        }
        if (kind)
            reads.push_back({name, kind, !rec.ReadOnly});
    }
    return reads;
}

/// The registered classes aClass is or descends from (each once, by name).
std::vector<TClass> castsOf(TClass aClass) {
    std::vector<TClass> casts;
    std::set<QString> seen;
    for (const TraRTTIEntry& e : raGetRTTIClassList()) {
        const TClass cls = e.Adapter->RefClass();
        if (aClass->inherits(cls) && seen.insert(raClassName(cls).toLower()).second)
            casts.push_back(cls);
    }
    return casts;
}

/// How a routine reaches its root's members: through a cast of the root, the root itself (the
/// members of the class it is declared with), or a cast of a variable given the root first.
enum class Via { Cast, Plain, Variable };

/// The routines of one root: each a global Integer function of its own.
class OnceMaker : scripttest::RandomText {
public:
    OnceMaker(unsigned aSeed, QString aRoot, QString aRootName, QString aSwap, Via aVia = Via::Cast)
        : RandomText(aSeed), m_root(std::move(aRoot)), m_rootName(std::move(aRootName)), m_swap(std::move(aSwap)),
          m_via(aVia) {}

    /// The functions for the casts of the root (each cast class with every member read), their
    /// names in aNames in the order they run; those with a change between reads into aAlone
    /// (name and text), each run in a report of its own.
    QString module(const std::vector<TClass>& aCasts, QStringList& aNames, std::vector<std::pair<QString, QString>>& aAlone) {
        QString text = helpers();
        int made = 0;
        for (TClass cast : aCasts) {
            const QString cls = raClassName(cast);
            const std::vector<Read> reads = readsOf(cast);
            for (size_t m = 0; m < reads.size(); ++m) {
                // (Not through a cast: the routines whose first read is a date member's.)
                if (m_via != Via::Cast && reads[m].kind != 'd')
                    continue;
                const QString name = QStringLiteral("R%1").arg(++made);
                text += function(name, cls, reads, m, QString());
                aNames << name;
            }
            // A cast its object is not of: no object, the reads give what they gave last.
            if (m_via == Via::Cast && !reads.empty() && below(3) == 0) {
                const QString name = QStringLiteral("R%1").arg(++made);
                text += function(name, QStringLiteral("TppShape"), readsOf(&TppShape::staticMetaObject), 0, QString());
                aNames << name;
            }
            // Something between the reads (a call inside the statement) or between passes: for
            // a member registered as read without effects (a statement of its reads alone is
            // read once) every change both ways, for one other member drawn one of them.
            const char* const kChanges[] = {"Renamed", "Detached", "Freed", "Swapped", "Replaced"};
            const TraRTTI* adapter = raGetRTTI(cast);
            for (size_t m = 0; m < reads.size(); ++m) {
                const TraMemberAccessPtr access = adapter ? adapter->MemberAccess(cast, reads[m].member) : nullptr;
                if (!access || !access->ReadsWithoutEffects() || (m_via != Via::Cast && reads[m].kind != 'd'))
                    continue;
                for (const char* change : kChanges)
                    for (const bool inside : {false, true}) {
                        if (m_via == Via::Variable && QLatin1String(change) == QLatin1String("Freed"))
                            continue;
                        const QString name = QStringLiteral("R%1").arg(++made);
                        aAlone.emplace_back(name, function(name, cls, reads, m, QString::fromLatin1(change), inside));
                    }
            }
            if (m_via == Via::Cast && !reads.empty()) {
                const QString change = QString::fromLatin1(pick(kChanges));
                const QString name = QStringLiteral("R%1").arg(++made);
                const size_t m = size_t(below(int(reads.size())));
                aAlone.emplace_back(name, function(name, cls, reads, m, change, below(2) == 0));
            }
        }
        return text;
    }
    /// The changes a routine may call between reads: each gives 0.
    QString helpers() const {
        QString text;
        text += QStringLiteral("//@ global\nfunction Renamed: Integer;\nbegin\n  %1.UserName := 'Elsewhere';\n  Result := 0;\nend;\n")
                    .arg(m_rootName);
        text += QStringLiteral("//@ global\nfunction Detached: Integer;\nbegin\n  Detail.Report := nil;\n  Result := 0;\nend;\n");
        text += QStringLiteral("//@ global\nfunction Freed: Integer;\nbegin\n  %1.Free;\n  Result := 0;\nend;\n").arg(m_rootName);
        text += QStringLiteral("//@ global\nfunction Replaced: Integer;\nbegin\n  Detail.Report := SubReport1.Report;\n  Result := 0;\nend;\n");
        return text;
    }

private:
    /// The read of reads[aAt] through the root cast to aClass, folded into an Integer (a
    /// Boolean for a Boolean member).
    QString folded(const QString& aClass, const Read& aRead) const {
        const QString r = m_via == Via::Plain ? m_root + QLatin1Char('.') + aRead.member
                          : aClass + QLatin1Char('(') + (m_via == Via::Variable ? QStringLiteral("O") : m_root) +
                                QStringLiteral(").") + aRead.member;
        switch (aRead.kind) {
        case 'i': return r;
        case 'n': return QStringLiteral("Trunc(%1 * 4)").arg(r);
        case 'd': return QStringLiteral("(Trunc(%1) * 4 + Trunc(Frac(%1) * 4))").arg(r);
        case 's': return QStringLiteral("Length(%1)").arg(r);
        default: return r;
        }
    }
    /// A function reading reads[aFirst] and up to two more members of the class in one
    /// statement, three passes, aChange (a routine's name, or "Swapped": another object
    /// given the root's name) between the reads (aInside) or between the passes.
    QString function(const QString& aName, const QString& aClass, const std::vector<Read>& aReads, size_t aFirst,
                     const QString& aChange, bool aInside = false) {
        if (aReads.empty())
            return QStringLiteral("//@ global\nfunction %1: Integer;\nbegin\n  Result := 0;\nend;\n").arg(aName);
        const Read& first = aReads[aFirst];
        const bool boolean = first.kind == 'b';
        std::vector<QString> parts{folded(aClass, first)};
        const int more = below(3);
        for (int i = 0; i < more; ++i) {
            // (Another read of the same kind: a Boolean with Booleans, the others with any but them.)
            const Read& other = aReads[size_t(below(int(aReads.size())))];
            if ((other.kind == 'b') == boolean)
                parts.push_back(below(2) == 0 ? folded(aClass, first) : folded(aClass, other));
        }
        if (parts.size() == 1)
            parts.push_back(folded(aClass, first));  // (a root read at least twice)
        QString call;
        QString between;
        if (!aChange.isEmpty()) {
            const QString routine = aChange == QLatin1String("Swapped") ? QStringLiteral("Renamed") : aChange;
            if (aInside) {
                // Inside the statement: the call's Result joins the reads.
                call = boolean ? QStringLiteral("(%1 = 0)").arg(routine) : routine;
            } else {
                between = QStringLiteral("    if I = 2 then X := %1;\n").arg(routine);
            }
            if (aChange == QLatin1String("Swapped"))
                between += QStringLiteral("    if I = 2 then %1.UserName := '%2';\n").arg(m_swap, m_rootName);
        }
        QString value;
        const QString join = boolean ? QStringLiteral(" and ") : QStringLiteral(" + ");
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                value += join;
            if (i == 1 && !call.isEmpty())
                value += call + join;
            value += parts[i];
        }
        QString body;
        if (boolean)
            body = QStringLiteral("    B := %1;\n    if B then N := N * 3 + 1 else N := N * 3;\n").arg(value);
        else
            body = QStringLiteral("    X := %1;\n    N := (N * 31 + X mod 1024) mod 1000003;\n").arg(value);
        QString start = m_via == Via::Variable ? QStringLiteral("  O := %1;\n").arg(m_root) : QString();
        // (Not through a cast, a writable date member is given a day and moved on at each
        // pass: a day number kept past its statement's run would show the day before.)
        if (m_via != Via::Cast && first.kind == 'd' && first.writes) {
            const QString ref = m_via == Via::Plain ? m_root + QLatin1Char('.') + first.member
                                                    : aClass + QStringLiteral("(O).") + first.member;
            start += QStringLiteral("  %1 := 45000.25;\n").arg(ref);
            between += QStringLiteral("    %1 := %1 + 1.5;\n").arg(ref);
        }
        return QStringLiteral("//@ global\nfunction %1: Integer;\nvar\n  I, N, X: Integer;\n  B: Boolean;\n  O: TObject;\nbegin\n"
                              "%4  N := 0;\n  for I := 1 to 3 do\n  begin\n%2%3  end;\n  Result := N;\nend;\n")
            .arg(aName, body, between, start);
    }

    QString m_root;      ///< the cast's operand
    QString m_rootName;  ///< the named object it starts at
    QString m_swap;      ///< another object given the root's name (the root renamed first)
    Via m_via;
};

struct Outcome {
    int outcome;
    QString text;
    QString failure;
    bool operator==(const Outcome&) const = default;
};

}  // namespace cast_root_once

namespace cast_root_once {

/// Every root's routines reaching it aVia, each run on the tree and in the slot form: both end
/// alike. aChecked and aDone count the routines and those that ran to their end.
void checkRoots(Via aVia, unsigned aSeed, int& checked, int& done) {
    size_t objects = 0;
    {
        RegistryReport r;
        objects = r.named.size();
    }
    // Roots: the report through its band (and through the report's own object members), each
    // named object of the report by its name.
    struct Root {
        int object;  ///< an index into RegistryReport::named (the report's: -1)
        QString operand;
    };
    std::vector<Root> roots;
    roots.push_back({-1, QStringLiteral("Detail.Report")});
    roots.push_back({-1, QStringLiteral("TppReport(Detail.Report).ActiveReport")});
    roots.push_back({-1, QStringLiteral("TppReport(Detail.Report).MainReport")});
    for (size_t i = 0; i < objects; ++i)
        roots.push_back({int(i), QString()});
    unsigned seed = aSeed;
    for (const Root& root : roots) {
        script::SetSlotFormsEnabled(true);
        QString rootName;
        std::vector<TClass> casts;
        {
            RegistryReport r;
            QObject* object = root.object < 0 ? static_cast<QObject*>(r.report) : r.named[size_t(root.object)].second;
            rootName = root.object < 0 ? QStringLiteral("Detail") : r.named[size_t(root.object)].first;
            casts = castsOf(object->metaObject());
            // (Without a cast: the class the root is declared with, the report's member's
            // TppCustomReport, a named object's own.)
            if (aVia == Via::Plain)
                casts = {root.object < 0 ? &TppCustomReport::staticMetaObject : object->metaObject()};
        }
        const QString operand = root.object < 0 ? root.operand : rootName;
        SCOPED_TRACE(operand.toStdString());
        std::vector<std::vector<Outcome>> both;
        QStringList names;
        QString text;
        for (const bool slotForms : {false, true}) {
            script::SetSlotFormsEnabled(slotForms);
            RegistryReport r;
            OnceMaker maker(seed, operand, rootName, r.named.back().first, aVia);
            names.clear();
            std::vector<std::pair<QString, QString>> alone;
            text = maker.module(casts, names, alone);
            script::ReadCodeModuleText(*r.module, text);
            r.module->CompileAll(true);
            std::vector<Outcome> outcomes;
            for (const QString& routine : names) {
                TraProgram* p = r.module->FindGlobalProgram(routine);
                if (!p) {
                    outcomes.push_back({-1, routine, QStringLiteral("(missing)")});
                    continue;
                }
                const script::RunResult result = script::RunProgram(*p);
                outcomes.push_back({int(result.outcome), result.text, result.failure});
            }
            // A change stays: each routine with one in a report of its own.
            for (const auto& [routine, function] : alone) {
                RegistryReport own;
                const QString ownText = maker.helpers() + function;
                script::ReadCodeModuleText(*own.module, ownText);
                own.module->CompileAll(true);
                TraProgram* p = own.module->FindGlobalProgram(routine);
                const script::RunResult result = p ? script::RunProgram(*p) : script::RunResult{};
                outcomes.push_back({p ? int(result.outcome) : -1, result.text, result.failure});
                names << routine;
                text += function;
            }
            both.push_back(std::move(outcomes));
        }
        script::SetSlotFormsEnabled(true);
        ++seed;
        ASSERT_EQ(both[0].size(), both[1].size());
        for (size_t i = 0; i < both[0].size(); ++i) {
            ++checked;
            if (both[0][i].outcome == int(script::Outcome::Done))
                ++done;
            if (both[0][i] == both[1][i])
                continue;
            // The routine's text, to show what differs.
            const int at = text.indexOf(QStringLiteral("function %1:").arg(names[int(i)]));
            const int next = text.indexOf(QStringLiteral("//@ global"), at);
            ADD_FAILURE() << names[int(i)].toStdString() << ": tree " << both[0][i].outcome << " '"
                          << both[0][i].text.toStdString() << "' '" << both[0][i].failure.toStdString() << "', slot form "
                          << both[1][i].outcome << " '" << both[1][i].text.toStdString() << "' '"
                          << both[1][i].failure.toStdString() << "'\n"
                          << text.mid(at, next < 0 ? -1 : next - at).toStdString();
        }
    }
}

}  // namespace cast_root_once

TEST(CastRootOnce, every_cast_root_of_the_registry_reads_alike_on_the_tree_and_read_once) {
    using namespace cast_root_once;
    int checked = 0, done = 0;
    checkRoots(Via::Cast, 1731, checked, done);
    EXPECT_GT(checked, 1000);
    // (Most routines run to their end: a generator making programs that fail would hold nothing.)
    EXPECT_GT(done, checked * 3 / 4) << checked;
    std::printf("%d routines, %d ran to their end\n", checked, done);
}

TEST(CastRootOnce, date_members_read_twice_read_alike_on_the_tree_and_kept_however_the_root_is_reached) {
    using namespace cast_root_once;
    for (const Via via : {Via::Plain, Via::Variable}) {
        SCOPED_TRACE(via == Via::Plain ? "without a cast" : "a cast of a variable");
        int checked = 0, done = 0;
        checkRoots(via, 2741, checked, done);
        EXPECT_GT(checked, 50);
        EXPECT_GT(done, checked * 3 / 4) << checked;
        std::printf("%d routines, %d ran to their end\n", checked, done);
    }
}

TEST(CastRootOnce, a_member_read_without_effects_is_so_for_every_class_descending_from_its_own) {
    cast_root_once::RegistryReport r;  // (the registrations)
    int marked = 0;
    for (const TraRTTIEntry& base : raGetRTTIClassList()) {
        const TClass baseClass = base.Adapter->RefClass();
        TraPropList names;
        base.Adapter->GetPropList(baseClass, names);
        for (const QString& name : names.Names()) {
            const TraMemberAccessPtr access = base.Adapter->MemberAccess(baseClass, name);
            if (!access || !access->ReadsWithoutEffects())
                continue;
            ++marked;
            for (const TraRTTIEntry& derived : raGetRTTIClassList()) {
                const TClass derivedClass = derived.Adapter->RefClass();
                if (!derivedClass->inherits(baseClass))
                    continue;
                const TraRTTI* adapter = raGetRTTI(derivedClass);
                const TraMemberAccessPtr own = adapter ? adapter->MemberAccess(derivedClass, name) : nullptr;
                EXPECT_TRUE(own && own->ReadsWithoutEffects())
                    << name.toStdString() << " of " << raClassName(derivedClass).toStdString() << " (read without effects for "
                    << raClassName(baseClass).toStdString() << ")";
            }
        }
    }
    EXPECT_GE(marked, 5);  // (the report's roots and PrintDateTime at least)
}
