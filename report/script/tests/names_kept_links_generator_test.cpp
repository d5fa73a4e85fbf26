// Object members whose answer a chain keeps while the names' generation holds (an access whose
// GivesWhileNamesHold: a component's Band, a report's band of a kind, a band's Report), drawn
// from the adapter registry: a report with one object of every report component and band class the registry
// serves, and for every such member of every registered class an object of the report holds
// (the report reached through its detail band, `TppReport(Detail.Report)`), routines writing
// and reading through the member (`Shape1.Band.Tag := ...`, then every Integer and Boolean
// member of the class the member gives, read and folded) in a loop of four passes, the object
// reached by name, through a variable, through a routine's Sender cast to its class and
// through a string list's object cast to it; between passes (or inside the folding statement,
// through a call) what the member gives is changed: the component moved to another band or to
// none, the band given no report, freed or renamed, the component freed, a band's report
// taken from it, given back or renamed, or nothing changed.
// Each routine runs on the node tree and in the slot form in a report of its own: both must
// end alike (value, failure text and place). A fixed seed makes the same programs on every
// run.
//
// Left out: members of the kinds a statement does not fold into an Integer or a Boolean
// (enumerated, Char, dates, Currency, Variant, object members as values), arrays, methods and
// events of the class the member gives; a band made by a script (no constructor a script can
// reach for bands); group bands (made by their groups).

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/script/code_module.h"
#include "report/script/tests/registry_report.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/model/graphic_components.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace names_kept_links {

/// The report and one object of every component and band class the registry serves.
struct RegistryReport : scripttest::RegistryReport {
    RegistryReport() : scripttest::RegistryReport(false) {}
    /// The script name of a band the report holds besides its detail band (empty: none).
    QString otherBand() const {
        for (const auto& [name, object] : named)
            if (object != detail && object->inherits("TppBand"))
                return name;
        return {};
    }
};

/// The object members of aClass (listed by its adapter) whose access gives what it gives while
/// the names hold, with the class each gives.
std::vector<std::pair<QString, TClass>> keptLinksOf(TClass aClass) {
    std::vector<std::pair<QString, TClass>> links;
    const TraRTTI* adapter = raGetRTTI(aClass);
    if (!adapter)
        return links;
    TraPropList names;
    adapter->GetPropList(aClass, names);
    QStringList sorted = names.Names();
    sorted.removeDuplicates();
    std::sort(sorted.begin(), sorted.end());
    for (const QString& name : sorted) {
        TraPropRec rec;
        if (!adapter->GetPropRec(aClass, name, rec) || rec.IsArray || rec.EventID >= 0 || rec.Params ||
            rec.DataType != TraDataType::daClass || !rec.ClassType)
            continue;
        const TraMemberAccessPtr access = adapter->MemberAccess(aClass, name);
        if (access && access->GivesWhileNamesHold())
            links.emplace_back(name, rec.ClassType);
    }
    return links;
}

/// The Integer ('i') and Boolean ('b') members of aClass its adapter lists (sorted by name).
std::vector<std::pair<QString, char>> readsOf(TClass aClass) {
    std::vector<std::pair<QString, char>> reads;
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
        if (rec.DataType == TraDataType::daInteger)
            reads.emplace_back(name, 'i');
        else if (rec.DataType == TraDataType::daBoolean)
            reads.emplace_back(name, 'b');
    }
    return reads;
}

/// One routine's text: aObject (a component or the report, of class aClass, reached by name as
/// aNamed) reached aReach, its member aLink written (Tag) and read (every read of aReads)
/// over four passes, aChange (a global routine's name, or empty) called after the second
/// pass, or inside the folding statement (aInside).
QString routine(const QString& aName, const QString& aClass, const QString& aNamed, const QString& aLink,
                const std::vector<std::pair<QString, char>>& aReads, const QString& aReach, const QString& aChange,
                bool aInside) {
    // The Integer reads folded into one statement; each Boolean read an if of its own adding
    // to aTarget.
    const auto through = [&](const QString& root) {
        QString fold = QStringLiteral("%1.%2.Tag").arg(root, aLink);
        for (const auto& [member, kind] : aReads)
            if (kind == 'i')
                fold += QStringLiteral(" + %1.%2.%3 mod 1024").arg(root, aLink, member);
        return fold;
    };
    const auto tests = [&](const QString& root, const QString& aTarget, const QString& aIndent) {
        QString ifs;
        int weight = 2;
        for (const auto& [member, kind] : aReads)
            if (kind == 'b')
                ifs += QStringLiteral("%1if %2.%3.%4 then %5 := %5 + %6;\n")
                           .arg(aIndent, root, aLink, member, aTarget)
                           .arg(weight++);
        return ifs;
    };
    QString text;
    QString root;
    QString vars = QStringLiteral("  I, N, X: Integer;\n");
    QString prologue;
    QString epilogue;
    const QString call = aInside && !aChange.isEmpty() ? QStringLiteral(" + %1").arg(aChange) : QString();
    QString body;
    if (aReach == QLatin1String("sender")) {
        text += QStringLiteral("//@ global\nfunction S%1(Sender: TObject; I: Integer): Integer;\nbegin\n"
                               "  %2(Sender).%3.Tag := I * 7 + 1;\n  Result := (%4) mod 1000003;\n%5end;\n")
                    .arg(aName, aClass, aLink, through(aClass + QStringLiteral("(Sender)")),
                         tests(aClass + QStringLiteral("(Sender)"), QStringLiteral("Result"), QStringLiteral("  ")));
        body = QStringLiteral("    X := S%1(%2, I)%3;\n").arg(aName, aNamed, call);
    } else {
        if (aReach == QLatin1String("name")) {
            root = aNamed;
        } else if (aReach == QLatin1String("alias")) {
            vars += QStringLiteral("  A: %1;\n").arg(aClass);
            prologue = QStringLiteral("  A := %1;\n").arg(aNamed);
            root = QStringLiteral("A");
        } else {
            vars += QStringLiteral("  L: TStringList;\n");
            prologue = QStringLiteral("  L := TStringList.Create;\n  L.AddObject('x', %1);\n").arg(aNamed);
            epilogue = QStringLiteral("  L.Free;\n");
            root = QStringLiteral("%1(L.Objects[0])").arg(aClass);
        }
        body = QStringLiteral("    %1.%2.Tag := I * 7 + N mod 5;\n    X := %3%4;\n%5")
                   .arg(root, aLink, through(root), call, tests(root, QStringLiteral("X"), QStringLiteral("    ")));
    }
    const QString between =
        aChange.isEmpty() || aInside ? QString() : QStringLiteral("    if I = 2 then N := N + %1;\n").arg(aChange);
    text += QStringLiteral("//@ global\nfunction %1: Integer;\nvar\n%2begin\n%3  N := 0;\n  for I := 1 to 4 do\n  begin\n"
                           "%4    N := (N * 31 + X mod 1024) mod 1000003;\n%5  end;\n%6  Result := N;\nend;\n")
                .arg(aName, vars, prologue, body, between, epilogue);
    return text;
}

struct Outcome {
    int outcome;
    QString text;
    QString failure;
    bool operator==(const Outcome&) const = default;
};

}  // namespace names_kept_links

TEST(NamesKeptLinks, every_member_kept_while_the_names_hold_reads_alike_on_the_tree_and_kept) {
    using namespace names_kept_links;
    struct Root {
        QString named;  ///< how a script reaches it by name
        QString cls;    ///< its class's script name
        QString link;
        TClass gives = nullptr;
        bool component = false;
        bool band = false;
    };
    std::vector<Root> roots;
    QString otherBand;  // (a band a component is moved to)
    {
        RegistryReport r;
        otherBand = r.otherBand();
        std::vector<std::pair<QString, QObject*>> objects = r.named;
        objects.emplace_back(QStringLiteral("TppReport(Detail.Report)"), r.report);
        for (const auto& [name, object] : objects) {
            const TClass cls = object->metaObject();
            for (const auto& [link, gives] : keptLinksOf(cls))
                roots.push_back({name, raClassName(cls), link, gives, object->inherits("TppComponent"),
                                 object->inherits("TppBand")});
        }
    }
    ASSERT_FALSE(otherBand.isEmpty());
    // (Every component class and the report: one each at least.)
    ASSERT_GT(roots.size(), 20u);
    int checked = 0, done = 0;
    unsigned seed = 1741;
    for (const Root& root : roots) {
        SCOPED_TRACE((root.named + QLatin1Char('.') + root.link).toStdString());
        std::mt19937 draw(seed++);
        const auto below = [&](unsigned aCount) { return draw() % aCount; };
        // The changes: global functions giving 0.
        QStringList changes{QString()};
        QString helpers;
        const auto helper = [&](const QString& aName, const QString& aBody) {
            helpers += QStringLiteral("//@ global\nfunction %1: Integer;\nbegin\n%2  Result := 0;\nend;\n").arg(aName, aBody);
            changes << aName;
        };
        if (root.component) {
            helper(QStringLiteral("Moved"), QStringLiteral("  %1.Band := %2;\n").arg(root.named, otherBand));
            helper(QStringLiteral("Unbanded"), QStringLiteral("  %1.Band := nil;\n").arg(root.named));
            helper(QStringLiteral("MovedFreed"),
                   QStringLiteral("  %1.Band := %2;\n  %2.Free;\n").arg(root.named, otherBand));
            helper(QStringLiteral("Renamed"), QStringLiteral("  %1.Band.UserName := 'Elsewhere';\n").arg(root.named));
            helper(QStringLiteral("Freed"), QStringLiteral("  %1.Free;\n").arg(root.named));
        } else if (root.band) {
            // (The band's report: the band given none, given it back (the same report, reached
            // through the detail band or another band), the report renamed, the band freed.)
            const QString other = root.named == QLatin1String("Detail") ? otherBand : QStringLiteral("Detail");
            helper(QStringLiteral("Detached"), QStringLiteral("  %1.Report := nil;\n").arg(root.named));
            helper(QStringLiteral("Returned"),
                   QStringLiteral("  %1.Report := nil;\n  %1.Report := %2.Report;\n").arg(root.named, other));
            helper(QStringLiteral("Renamed"),
                   QStringLiteral("  if %1.Report <> nil then %1.Report.UserName := 'Elsewhere';\n").arg(root.named));
            if (root.named != QLatin1String("Detail"))
                helper(QStringLiteral("Freed"), QStringLiteral("  %1.Free;\n").arg(root.named));
        } else {
            // (The band the member gives, reached by its name where the report holds one.)
            helper(QStringLiteral("Detached"),
                   QStringLiteral("  if %1.%2 <> nil then %1.%2.Report := nil;\n").arg(root.named, root.link));
            helper(QStringLiteral("Renamed"),
                   QStringLiteral("  if %1.%2 <> nil then %1.%2.UserName := 'Elsewhere';\n").arg(root.named, root.link));
            if (root.link.compare(QLatin1String("Detail"), Qt::CaseInsensitive) != 0 &&
                root.link.compare(QLatin1String("DetailBand"), Qt::CaseInsensitive) != 0)
                helper(QStringLiteral("Freed"), QStringLiteral("  if %1.%2 <> nil then %1.%2.Free;\n").arg(root.named, root.link));
        }
        const std::vector<std::pair<QString, char>> reads = readsOf(root.gives);
        QStringList names;
        QStringList texts;
        int made = 0;
        for (const QString& reach : {QStringLiteral("name"), QStringLiteral("alias"), QStringLiteral("sender"), QStringLiteral("list")}) {
            // (The report is reached by name through its band: a variable, Sender or list of it.)
            for (const QString& change : changes) {
                const bool inside = !change.isEmpty() && below(3) == 0;
                // (A few reads drawn each time, so that a long class does not make long lines.)
                std::vector<std::pair<QString, char>> some;
                for (const auto& read : reads)
                    if (below(3) == 0)
                        some.push_back(read);
                const QString name = QStringLiteral("R%1").arg(++made);
                names << name;
                texts << routine(name, root.cls, root.named, root.link, some, reach, change, inside);
            }
        }
        std::vector<std::vector<Outcome>> both;
        for (const bool slotForms : {false, true}) {
            script::SetSlotFormsEnabled(slotForms);
            std::vector<Outcome> outcomes;
            for (int i = 0; i < names.size(); ++i) {
                RegistryReport own;  // (a change stays: each routine in a report of its own)
                script::ReadCodeModuleText(*own.module, helpers + texts[i]);
                own.module->CompileAll(true);
                TraProgram* p = own.module->FindGlobalProgram(names[i]);
                const script::RunResult result = p ? script::RunProgram(*p) : script::RunResult{};
                outcomes.push_back({p ? int(result.outcome) : -1, result.text, result.failure});
            }
            both.push_back(std::move(outcomes));
        }
        script::SetSlotFormsEnabled(true);
        ASSERT_EQ(both[0].size(), both[1].size());
        for (size_t i = 0; i < both[0].size(); ++i) {
            ++checked;
            if (both[0][i].outcome == int(script::Outcome::Done))
                ++done;
            if (both[0][i] == both[1][i])
                continue;
            ADD_FAILURE() << names[int(i)].toStdString() << ": tree " << both[0][i].outcome << " '"
                          << both[0][i].text.toStdString() << "' '" << both[0][i].failure.toStdString() << "', slot form "
                          << both[1][i].outcome << " '" << both[1][i].text.toStdString() << "' '"
                          << both[1][i].failure.toStdString() << "'\n"
                          << helpers.toStdString() << texts[int(i)].toStdString();
        }
    }
    EXPECT_GT(checked, 200);
    // (Most routines run to their end: a generator making programs that fail would hold nothing.)
    EXPECT_GT(done, checked / 2) << checked;
    std::printf("%d routines over %zu kept members, %d ran to their end\n", checked, roots.size(), done);
}

TEST(NamesKeptLinks, the_registry_marks_the_bands_of_components_and_reports) {
    using namespace names_kept_links;
    RegistryReport r;  // (the registrations)
    // A component's band and the report's bands of each kind: what the slot form keeps.
    std::set<QString> kept;
    for (const TClass cls : {static_cast<TClass>(&TppReport::staticMetaObject), static_cast<TClass>(&TppShape::staticMetaObject),
                             static_cast<TClass>(&TppDetailBand::staticMetaObject)})
        for (const auto& [link, gives] : keptLinksOf(cls))
            kept.insert(raClassName(cls) + QLatin1Char('.') + link);
    EXPECT_TRUE(kept.count(QStringLiteral("TppShape.Band")));
    EXPECT_TRUE(kept.count(QStringLiteral("TppReport.DetailBand")));
    EXPECT_TRUE(kept.count(QStringLiteral("TppReport.Detail")));
    EXPECT_TRUE(kept.count(QStringLiteral("TppReport.SummaryBand")));
    EXPECT_TRUE(kept.count(QStringLiteral("TppDetailBand.Report")));
    // A member whose answer changes without the names changing is never marked.
    EXPECT_FALSE(kept.count(QStringLiteral("TppShape.Font")));
    EXPECT_FALSE(kept.count(QStringLiteral("TppReport.ActiveReport")));
}
