// A cast of an object member as a chain's root (`TppReport(Detail.Report).Columns`,
// `TFont(Label1.Font).Size`, `TppReport(TppDetailBand(Detail).Report).PageLimit`), read and
// written in statements that read it once each: the slot form reads such a root in one small
// frame (the named object as held, the object member through the access kept for its object's
// class, the cast's class by the answers kept for the classes it met last); the node tree
// reads it afresh through its nodes. Drawn from the adapter registry: a report with one object
// of every report component and band class the registry serves, each object's every object
// member its adapter lists (the member's object: a report, a band, a font, a printer setup, or
// none), that member cast to the registered classes its object is or descends from (the
// object's own class, one drawn other), to one it is not (a failed cast) and, for a member
// giving none, to the member's own class (a nil root); the member's object reached by name, by
// a cast of the named object first, given to a routine's Sender, and tested by `is`; the cast
// class's Integer, Boolean and String members read and its Integer members written (drawn a
// few of each). Some routines change the root between their passes (the named object renamed,
// freed, another object given its name; a member that is written given none and given another
// named object of its class, every member of that class read), each in a report of its own. Each routine runs on the node tree and in the slot form, in reports of
// their own, in the same order: both must end alike (value, failure text and place). A fixed
// seed makes the same programs on every run.
//
// Left out: members of other kinds (numbers, dates, enumerated, Char, Currency, Variant,
// objects as values: the member generators hold them); casts of variables and of a list's
// element (their own generators); roots read more than once in one statement
// (cast_root_once_generator_test); changes inside a statement (the same); an object's Parent
// given another object between passes (a band given the sub-report as its Parent leaves the
// report's memory corrupt when it is freed: a fault of the model's Parent write, apart from
// the scripts' reading).

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/graphic_components.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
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
#include <memory>
#include <set>
#include <vector>

namespace cast_root_reach {

/// The report and one object of every component and band class the registry serves.
using RegistryReport = scripttest::RegistryReport;

/// A member of a class read folded into an Integer ('i' Integer, 's' String, 'b' Boolean), or
/// an Integer member written ('w').
struct Member {
    QString name;
    char kind;
};

/// The registered adapter's record of aName for aClass.
bool recordOf(TClass aClass, const QString& aName, TraPropRec& aRec) {
    const TraRTTI* adapter = raGetRTTI(aClass);
    return adapter && adapter->GetPropRec(aClass, aName, aRec) && !aRec.IsArray && aRec.EventID < 0 && !aRec.Params;
}

/// The names aClass's adapter lists, sorted, each once.
QStringList namesOf(TClass aClass) {
    const TraRTTI* adapter = raGetRTTI(aClass);
    if (!adapter)
        return {};
    TraPropList names;
    adapter->GetPropList(aClass, names);
    QStringList sorted = names.Names();
    sorted.removeDuplicates();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

/// The reads and writes of aClass's members of the kinds folded here.
std::vector<Member> membersOf(TClass aClass) {
    std::vector<Member> members;
    for (const QString& name : namesOf(aClass)) {
        TraPropRec rec;
        if (!recordOf(aClass, name, rec))
            continue;
        switch (rec.DataType) {
        case TraDataType::daInteger:
            members.push_back({name, 'i'});
            if (!rec.ReadOnly)
                members.push_back({name, 'w'});
            break;
        case TraDataType::daString: members.push_back({name, 's'}); break;
        case TraDataType::daBoolean: members.push_back({name, 'b'}); break;
        default: break;
        }
    }
    return members;
}

/// An object member of a named object: its name, its declared class, whether it is written,
/// and the class of the object it gives in a new report (null: none).
struct ObjectMember {
    QString name;
    TClass declared = nullptr;
    bool writable = false;
    TClass given = nullptr;
};

/// The object members aObject's adapter lists.
std::vector<ObjectMember> objectMembersOf(QObject* aObject) {
    std::vector<ObjectMember> members;
    const TClass cls = aObject->metaObject();
    const TraRTTI* adapter = raGetRTTI(cls);
    for (const QString& name : namesOf(cls)) {
        TraPropRec rec;
        if (!recordOf(cls, name, rec) || rec.DataType != TraDataType::daClass)
            continue;
        QVariant value;
        if (!adapter->GetPropValue(aObject, name, value))
            continue;
        QObject* given = value.value<QObject*>();
        members.push_back({name, rec.ClassType, !rec.ReadOnly, given ? given->metaObject() : nullptr});
    }
    return members;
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

/// The routines of one named object: each a global Integer function of its own.
class ReachMaker : scripttest::RandomText {
public:
    ReachMaker(unsigned aSeed, QString aName, QString aOwnClass, QString aSwap,
               std::vector<std::pair<QString, TClass>> aObjects)
        : RandomText(aSeed),
          m_name(std::move(aName)),
          m_ownClass(std::move(aOwnClass)),
          m_swap(std::move(aSwap)),
          m_objects(std::move(aObjects)) {}

    /// The functions for the object members of the named object (every cast drawn for each),
    /// their names in aNames in the order they run; those with a change between passes into
    /// aAlone (name and text), each run in a report of its own.
    QString module(const std::vector<ObjectMember>& aMembers, QStringList& aNames,
                   std::vector<std::pair<QString, QString>>& aAlone) {
        QString text;
        for (const ObjectMember& m : aMembers) {
            // The casts: the given object's own registered class and one other it descends
            // from; a class it is not; the declared class for a member giving none.
            std::vector<TClass> casts;
            if (m.given) {
                const std::vector<TClass> all = castsOf(m.given);
                if (all.empty())
                    continue;
                casts.push_back(all.back());
                casts.push_back(all[size_t(below(int(all.size())))]);
                casts.push_back(m.given->inherits(&TppShape::staticMetaObject) ? &TppLabel::staticMetaObject
                                                                               : &TppShape::staticMetaObject);
            } else if (m.declared && raGetRTTI(m.declared)) {
                casts.push_back(m.declared);
            } else {
                continue;
            }
            for (TClass cast : casts) {
                const QString cls = raClassName(cast);
                const std::vector<Member> members = membersOf(cast);
                // (A cast its object is not of reads what the class's own object would.)
                const std::vector<Member> drawn = draw(members, 3);
                // By name, and through a cast of the named object to its own class first.
                for (const bool castFirst : {false, true}) {
                    const QString root = rootText(cls, m.name, castFirst);
                    for (const Member& member : drawn)
                        add(text, aNames, function(root, member, QString(), QString()));
                }
                // Given to a routine's Sender (read there through a cast of it) and tested by `is`.
                if (!drawn.empty())
                    add(text, aNames, function(rootText(cls, m.name, false), drawn.front(), cls, QString()));
                add(text, aNames, isFunction(m.name, cls));
            }
            // A change between passes, drawn, for each member, and for a member written the
            // member given none and given another named object (read through the member's own
            // class, which both fit): each in a report of its own.
            QStringList changes{QStringLiteral("Renamed"), QStringLiteral("Freed"), QStringLiteral("Swapped")};
            changes = QStringList{changes[below(int(changes.size()))]};
            if (m.writable)
                changes << QStringLiteral("Detached");
            // (Replaced by another named object of the member's class, of another class than
            // the one it gives when there is one: its members differ.)
            QString other;
            for (const auto& [name, cls] : m_objects)
                if (m.writable && m.declared && raGetRTTI(m.declared) && name != m_name && cls->inherits(m.declared) &&
                    (other.isEmpty() || cls != m.given))
                    other = name;
            // (Parent left out: see the header.)
            if (!other.isEmpty() && m.name.compare(QLatin1String("Parent"), Qt::CaseInsensitive) != 0)
                changes << QStringLiteral("Replaced");
            for (const QString& change : changes) {
                const TClass cast = change == QLatin1String("Replaced") && raGetRTTI(m.declared) ? m.declared : casts.front();
                const std::vector<Member> own = membersOf(cast);
                if (own.empty())
                    continue;
                // (Given another object: every member read, many of the two objects' alike.)
                std::vector<Member> drawn{own[size_t(below(int(own.size())))]};
                if (change == QLatin1String("Replaced"))
                    drawn = own;
                for (const Member& member : drawn) {
                    QString one;
                    QStringList names;
                    add(one, names, function(rootText(raClassName(cast), m.name, below(2) == 0), member, QString(), change,
                                             m.name, other));
                    aAlone.emplace_back(names.front(), one);
                }
            }
        }
        return text;
    }
    /// The changes a routine may call between passes: each gives 0.
    QString helpers() const {
        QString text;
        text += QStringLiteral("//@ global\nfunction Renamed: Integer;\nbegin\n  %1.UserName := 'Elsewhere';\n  Result := 0;\nend;\n")
                    .arg(m_name);
        text += QStringLiteral("//@ global\nfunction Freed: Integer;\nbegin\n  %1.Free;\n  Result := 0;\nend;\n").arg(m_name);
        return text;
    }

private:
    std::vector<Member> draw(const std::vector<Member>& aFrom, int aCount) {
        std::vector<Member> drawn;
        for (int i = 0; i < aCount && !aFrom.empty(); ++i)
            drawn.push_back(aFrom[size_t(below(int(aFrom.size())))]);
        return drawn;
    }
    QString rootText(const QString& aClass, const QString& aMember, bool aCastFirst) const {
        const QString owner = aCastFirst ? QStringLiteral("%1(%2)").arg(m_ownClass, m_name) : m_name;
        return QStringLiteral("%1(%2.%3)").arg(aClass, owner, aMember);
    }
    void add(QString& aText, QStringList& aNames, const QString& aFunction) {
        aText += aFunction;
        aNames << QStringLiteral("R%1").arg(m_made);
    }
    /// The statement reading or writing aMember of aRoot into X (a Boolean into B, then N).
    static QString statement(const QString& aRoot, const Member& aMember) {
        const QString r = aRoot + QLatin1Char('.') + aMember.name;
        switch (aMember.kind) {
        case 'i': return QStringLiteral("    X := %1 mod 1024;\n").arg(r);
        case 's': return QStringLiteral("    X := Length(%1);\n").arg(r);
        case 'b': return QStringLiteral("    if %1 then X := 2 else X := 1;\n").arg(r);
        default: return QStringLiteral("    %1 := I mod 3 + 1;\n    X := %1 mod 1024;\n").arg(r);
        }
    }
    /// A function of three passes over aMember of aRoot (through a routine's Sender of class
    /// aSender when given), aChange (a helper's name, "Swapped": another object given the
    /// root's name, "Detached": the member written nil) between the passes.
    QString function(const QString& aRoot, const Member& aMember, const QString& aSender, const QString& aChange,
                     const QString& aObjectMember = QString(), const QString& aOther = QString()) {
        const QString name = QStringLiteral("R%1").arg(++m_made);
        QString text;
        QString body;
        if (!aSender.isEmpty()) {
            text += QStringLiteral("//@ global\nfunction S%1(Sender: TObject; I: Integer): Integer;\nvar\n  X: Integer;\nbegin\n  X := 0;\n%2  Result := X;\nend;\n")
                        .arg(m_made)
                        .arg(statement(QStringLiteral("%1(Sender)").arg(aSender), aMember));
            body = QStringLiteral("    X := S%1(%2, I);\n").arg(m_made).arg(aRoot);
        } else {
            body = statement(aRoot, aMember);
        }
        QString between;
        if (aChange == QLatin1String("Swapped"))
            between = QStringLiteral("    if I = 2 then X := X + Renamed;\n    if I = 2 then %1.UserName := '%2';\n").arg(m_swap, m_name);
        else if (aChange == QLatin1String("Detached"))
            between = QStringLiteral("    if I = 2 then %1.%2 := nil;\n").arg(m_name, aObjectMember);
        else if (aChange == QLatin1String("Replaced"))
            between = QStringLiteral("    if I = 2 then %1.%2 := %3;\n").arg(m_name, aObjectMember, aOther);
        else if (!aChange.isEmpty())
            between = QStringLiteral("    if I = 2 then X := X + %1;\n").arg(aChange);
        text += QStringLiteral("//@ global\nfunction %1: Integer;\nvar\n  I, N, X: Integer;\nbegin\n  N := 0;\n  X := 0;\n"
                               "  for I := 1 to 3 do\n  begin\n%2    N := (N * 31 + X) mod 1000003;\n%3  end;\n  Result := N;\nend;\n")
                    .arg(name, body, between);
        return text;
    }
    /// A function testing the member's object by `is` through a cast of it to TObject.
    QString isFunction(const QString& aMember, const QString& aClass) {
        const QString name = QStringLiteral("R%1").arg(++m_made);
        return QStringLiteral("//@ global\nfunction %1: Integer;\nvar\n  I, N: Integer;\nbegin\n  N := 0;\n"
                              "  for I := 1 to 3 do\n  begin\n    if TObject(%2.%3) is %4 then N := N * 2 + 1 else N := N * 2;\n  end;\n"
                              "  Result := N;\nend;\n")
            .arg(name, m_name, aMember, aClass);
    }

    QString m_name;      ///< the named object
    QString m_ownClass;  ///< its registered class
    QString m_swap;      ///< another object given its name (the object renamed first)
    std::vector<std::pair<QString, TClass>> m_objects;  ///< every named object and its class
    int m_made = 0;
};

struct Outcome {
    int outcome;
    QString text;
    QString failure;
    bool operator==(const Outcome&) const = default;
};

Outcome run(TraCodeModule& aModule, const QString& aRoutine) {
    TraProgram* p = aModule.FindGlobalProgram(aRoutine);
    if (!p)
        return {-1, aRoutine, QStringLiteral("(missing)")};
    const script::RunResult result = script::RunProgram(*p);
    return {int(result.outcome), result.text, result.failure};
}

}  // namespace cast_root_reach

TEST(CastRootReach, every_object_member_of_the_registry_cast_as_a_root_runs_alike_on_the_tree_and_in_the_form) {
    using namespace cast_root_reach;
    int checked = 0, done = 0, roots = 0;
    size_t objects = 0;
    {
        RegistryReport r;
        objects = r.named.size();
    }
    unsigned seed = 1741;
    for (size_t o = 0; o < objects; ++o) {
        QString name, ownClass, swap;
        std::vector<ObjectMember> members;
        std::vector<std::pair<QString, TClass>> all;
        {
            RegistryReport r;
            for (const auto& [n, object] : r.named)
                all.emplace_back(n, object->metaObject());
            name = r.named[o].first;
            QObject* object = r.named[o].second;
            const std::vector<TClass> casts = castsOf(object->metaObject());
            ownClass = casts.empty() ? QStringLiteral("TObject") : raClassName(casts.back());
            swap = r.named[(o + 1) % objects].first;
            members = objectMembersOf(object);
        }
        if (members.empty())
            continue;
        roots += int(members.size());
        SCOPED_TRACE(name.toStdString());
        std::vector<std::vector<Outcome>> both;
        QStringList names;
        QString text;
        for (const bool slotForms : {false, true}) {
            script::SetSlotFormsEnabled(slotForms);
            std::vector<Outcome> outcomes;
            RegistryReport r;
            ReachMaker maker(seed, name, ownClass, swap, all);
            names.clear();
            std::vector<std::pair<QString, QString>> alone;
            text = maker.helpers() + maker.module(members, names, alone);
            script::ReadCodeModuleText(*r.module, text);
            r.module->CompileAll(true);
            for (const QString& routine : names)
                outcomes.push_back(run(*r.module, routine));
            for (const auto& [routine, function] : alone) {
                RegistryReport own;
                const QString ownText = maker.helpers() + function;
                script::ReadCodeModuleText(*own.module, ownText);
                own.module->CompileAll(true);
                outcomes.push_back(run(*own.module, routine));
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
            const int at = text.indexOf(QStringLiteral("function %1:").arg(names[int(i)]));
            const int next = text.indexOf(QStringLiteral("//@ global"), at);
            ADD_FAILURE() << names[int(i)].toStdString() << ": tree " << both[0][i].outcome << " '"
                          << both[0][i].text.toStdString() << "' '" << both[0][i].failure.toStdString() << "', slot form "
                          << both[1][i].outcome << " '" << both[1][i].text.toStdString() << "' '"
                          << both[1][i].failure.toStdString() << "'\n"
                          << text.mid(at, next < 0 ? -1 : next - at).toStdString();
        }
    }
    EXPECT_GT(roots, 50);
    EXPECT_GT(checked, 1000);
    // (Most routines run to their end: a generator making programs that fail would hold nothing.)
    EXPECT_GT(done, checked * 3 / 4) << checked;
    std::printf("%d object members, %d routines, %d ran to their end\n", roots, checked, done);
}

// An object member's plain function (TraMemberAccess::ObjectReader, what a chain reads each
// object member through where one is given) gives what the member's access gives, for every
// object member of every object of the registry's report, the report and the objects those
// members give.
TEST(CastRootReach, every_object_member_read_as_a_plain_function_gives_what_its_access_gives) {
    using namespace cast_root_reach;
    RegistryReport r;
    std::vector<QObject*> objects{r.report};
    for (const auto& [name, object] : r.named)
        objects.push_back(object);
    std::set<QObject*> seen;
    int readers = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        QObject* object = objects[i];
        if (!seen.insert(object).second)
            continue;
        const TClass cls = object->metaObject();
        const TraRTTI* adapter = raGetRTTI(cls);
        for (const QString& name : namesOf(cls)) {
            TraPropRec rec;
            if (!recordOf(cls, name, rec) || rec.DataType != TraDataType::daClass)
                continue;
            const TraMemberAccessPtr access = adapter->MemberAccess(cls, name);
            QObject* given = nullptr;
            if (!access || !access->GetObjectValue(object, given))
                continue;
            if (given && i < 200)
                objects.push_back(given);
            if (!access->ObjectReader())
                continue;
            ++readers;
            EXPECT_EQ(access->ObjectReader()(object), given) << name.toStdString() << " of " << raClassName(cls).toStdString();
        }
    }
    EXPECT_GE(readers, 40);  // (50 in the registry now)
    std::printf("%d object members read as plain functions\n", readers);
}
