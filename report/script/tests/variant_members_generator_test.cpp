// Variant members of report objects (a DB text's FieldValue, a DB calc's Value, a variable's
// Value: every member of kind Variant the adapter registry lists for a class a report holds),
// written with a Variant of every kind and read back both ways: as a Variant (into a Variant
// local, and compared) and as a typed value (an Integer by mod, div and +, a number by * and
// Trunc, a text by Length and concatenation, a Boolean by if). The slot form reads such a
// member into a node it keeps on the member's chain and takes an Integer Variant's mod and
// div without the general Variant arithmetic; the node tree reads it through its member node
// and the general path. Drawn from the adapter registry: a report with one object of every
// report component and band class the registry serves; each Variant member of every object,
// reached by name, through a variable, through a routine's Sender cast to its class and
// through a string list's object cast to it; a writable member written from a Variant local
// holding an Integer, a number with quarters, a numeric text, a text that is no number, a
// Boolean, a Char, a Currency or Null, or straight from an Integer, a Double or a text; where
// the object's class lists an enumerated DataType, the object given each of that type's
// values in turn first (the kinds a variable's Value holds). An Integer Variant taken div or
// mod an Integer (its own arithmetic, shared by both forms) is also taken div or mod the same
// number written as a Double (the general path): the two must agree. Each routine runs on the node tree and in
// the slot form, each in a report of its own: both must end alike (value, failure text and
// place). Conversion failures (a text that is no number read as a number, a value the
// variable's data type refuses) are part of what must end alike. A fixed seed makes the same
// routines on every run.
//
// Left out: date kinds (a variable of a date data type, dates held in a Variant: their text
// follows the format settings, and the tree's date rules have generators of their own);
// Variants holding objects (their numbers depend on the order objects were made in); the
// objects' other members; reads inside one statement with writes of the same member (the
// member-write generator's re-entry shapes).

#include "report/script/tests/registry_report.h"

#include "report/model/script_adapter.h"
#include "report/page/enum_type.h"
#include "report/script/enum_types.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace variant_members {

struct Member {
    QString named;  ///< how a script reaches the object by name
    QString cls;    ///< the object's class's script name
    QString name;   ///< the Variant member
    bool writes = false;
    QStringList dataTypes;  ///< the values of the class's enumerated DataType, if it lists one
};

std::vector<Member> variantMembers(const scripttest::RegistryReport& r) {
    std::vector<Member> found;
    std::vector<std::pair<QString, QObject*>> objects = r.named;
    objects.emplace_back(QStringLiteral("TppReport(Detail.Report)"), r.report);
    for (const auto& [named, object] : objects) {
        const TClass cls = object->metaObject();
        const TraRTTI* adapter = raGetRTTI(cls);
        if (!adapter)
            continue;
        TraPropList names;
        adapter->GetPropList(cls, names);
        QStringList sorted = names.Names();
        sorted.removeDuplicates();
        std::sort(sorted.begin(), sorted.end());
        QStringList dataTypes;
        TraPropRec typeRec;
        if (adapter->GetPropRec(cls, QStringLiteral("DataType"), typeRec) && typeRec.DataType == TraDataType::daEnum &&
            !typeRec.ReadOnly)
            if (const report::EnumType* t = ::FindEnumType(typeRec.TypeName))
                for (const QString& v : t->values)
                    if (!v.contains(QLatin1String("Date")) && !v.contains(QLatin1String("Time")))
                        dataTypes << v;
        for (const QString& name : sorted) {
            TraPropRec rec;
            if (!adapter->GetPropRec(cls, name, rec) || rec.IsArray || rec.EventID >= 0 || rec.Params ||
                rec.IsConstructor || rec.DataType != TraDataType::daVariant)
                continue;
            found.push_back({named, raClassName(cls), name, !rec.ReadOnly, dataTypes});
        }
    }
    return found;
}

/// A Variant local V given one kind of value at pass I (Pascal text), or a typed source.
const char* const kSources[] = {
    "V := I * 5 - 7",    "V := I * 0.25",  "V := '12'",  "V := 'abc'", "V := I mod 2 = 0",
    "V := 'x'",          "V := Cy",        "V := Null",  "V := -7",    "V := 2147483647",
};
const char* const kTyped[] = {"I * 3 - 4", "I * 0.5", "'7' + IntToStr(I)", "'t' + IntToStr(I)"};

/// The reads of member M (a Pascal expression), each one statement adding to Result.
const char* const kReads[] = {
    "W := %1; Result := Result + ';' + W",
    "X := %1 mod 1024; Result := Result + ';' + IntToStr(X)",
    "X := %1 div 3; Result := Result + ';' + IntToStr(X)",
    "X := %1 + 1; Result := Result + ';' + IntToStr(X)",
    "X := %1 mod -1; Result := Result + ';' + IntToStr(X)",
    "X := %1 mod 0; Result := Result + ';' + IntToStr(X)",
    "X := Trunc(%1 * 4); Result := Result + ';' + IntToStr(X)",
    "D := %1 * 4; Result := Result + ';' + FloatToStr(D)",
    "X := Length(%1); Result := Result + ';' + IntToStr(X)",
    "S := %1; Result := Result + ';' + S",
    "S := %1 + 'q'; Result := Result + ';' + S",
    "if %1 = 0 then Result := Result + ';z' else Result := Result + ';n'",
    "if %1 then Result := Result + ';t' else Result := Result + ';f'",
    "W := %1 mod 5; Result := Result + ';' + W",
    // (An Integer divisor takes the Integer Variant's own arithmetic, a number's the general
    // path: the two must agree.)
    "X := %1 div 3; Y := %1 div 3.0; if X <> Y then Result := Result + ';DIFFERS div' else Result := Result + ';' + IntToStr(X)",
    "X := %1 mod 7; Y := %1 mod 7.0; if X <> Y then Result := Result + ';DIFFERS mod' else Result := Result + ';' + IntToStr(X)",
    "X := %1 mod -1; Y := %1 mod -1.0; if X <> Y then Result := Result + ';DIFFERS mod -1' else Result := Result + ';' + IntToStr(X)",
    "X := %1 div -2; Y := %1 div -2.0; if X <> Y then Result := Result + ';DIFFERS div -2' else Result := Result + ';' + IntToStr(X)",
};

QString routine(const QString& aName, const Member& aMember, const QString& aReach, const QString& aDataType,
                const QString& aWrite, const QStringList& aReads) {
    QString root;
    QString vars = QStringLiteral("  I, X, Y: Integer;\n  D: Double;\n  S: String;\n  V, W: Variant;\n  Cy: Currency;\n");
    QString prologue = aDataType.isEmpty() ? QString() : QStringLiteral("  %1.DataType := %2;\n").arg(aMember.named, aDataType);
    QString epilogue;
    QString text;
    const auto passBody = [&](const QString& root, const QString& indent) {
        QString body;
        if (!aWrite.isEmpty())
            body += indent + aWrite.arg(root + QLatin1Char('.') + aMember.name) + QStringLiteral(";\n");
        for (const QString& read : aReads)
            body += indent + read.arg(root + QLatin1Char('.') + aMember.name) + QStringLiteral(";\n");
        return body;
    };
    QString loop;
    if (aReach == QLatin1String("sender")) {
        text += QStringLiteral("//@ global\nfunction S%1(Sender: TObject; I: Integer): String;\nvar\n  X, Y: Integer;\n  D: Double;\n"
                               "  S: String;\n  V, W: Variant;\n  Cy: Currency;\nbegin\n  Result := '';\n  Cy := I * 1.5;\n%2end;\n")
                    .arg(aName, passBody(aMember.cls + QStringLiteral("(Sender)"), QStringLiteral("  ")));
        loop = QStringLiteral("    Result := Result + '|' + S%1(%2, I);\n").arg(aName, aMember.named);
    } else {
        if (aReach == QLatin1String("name")) {
            root = aMember.named;
        } else if (aReach == QLatin1String("alias")) {
            vars += QStringLiteral("  A: %1;\n").arg(aMember.cls);
            prologue += QStringLiteral("  A := %1;\n").arg(aMember.named);
            root = QStringLiteral("A");
        } else {
            vars += QStringLiteral("  L: TStringList;\n");
            prologue += QStringLiteral("  L := TStringList.Create;\n  L.AddObject('x', %1);\n").arg(aMember.named);
            epilogue = QStringLiteral("  L.Free;\n");
            root = QStringLiteral("%1(L.Objects[0])").arg(aMember.cls);
        }
        loop = QStringLiteral("    Cy := I * 1.5;\n    Result := Result + '|';\n") + passBody(root, QStringLiteral("    "));
    }
    text += QStringLiteral("//@ global\nfunction %1: String;\nvar\n%2begin\n  Result := '';\n%3  for I := 1 to 3 do\n  begin\n"
                           "%4  end;\n%5end;\n")
                .arg(aName, vars, prologue, loop, epilogue);
    return text;
}

struct Outcome {
    int outcome;
    QString text;
    QString failure;
    bool operator==(const Outcome&) const = default;
};

}  // namespace variant_members

TEST(VariantMembers, written_with_every_kind_and_read_both_ways_alike_on_the_tree_and_in_the_slot_form) {
    using namespace variant_members;
    std::vector<Member> members;
    {
        scripttest::RegistryReport r(false);
        members = variantMembers(r);
    }
    // (A DB text's, a DB calc's and a variable's at least.)
    ASSERT_GE(members.size(), 3u);
    int checked = 0, done = 0, written = 0;
    unsigned seed = 176;
    for (const Member& member : members) {
        SCOPED_TRACE((member.named + QLatin1Char('.') + member.name).toStdString());
        std::mt19937 draw(seed++);
        const auto below = [&](unsigned aCount) { return unsigned(draw() % aCount); };
        QStringList names, texts;
        int made = 0;
        const int sources = int(std::size(kSources) + std::size(kTyped));
        for (const QString& reach : {QStringLiteral("name"), QStringLiteral("alias"), QStringLiteral("sender"), QStringLiteral("list")}) {
            // Every written kind once a reach (each with reads drawn), plus reads alone.
            // (Each of the class's data types in turn, with the reads drawn.)
            const int types = std::max(1, int(member.dataTypes.size()));
            for (int source = -1; source < (member.writes ? sources : 0); ++source)
            for (int again = 0; again < types + 1; ++again) {
                QString write;
                if (source >= int(std::size(kSources)))
                    write = QStringLiteral("%1 := ") + QString::fromLatin1(kTyped[source - int(std::size(kSources))]);
                else if (source >= 0)
                    write = QString::fromLatin1(kSources[source]) + QStringLiteral("; %1 := V");
                const QString dataType = member.dataTypes.isEmpty() ? QString() : member.dataTypes[again % types];
                QStringList reads;
                for (int k = 0; k < 2 + int(below(3)); ++k)
                    reads << QString::fromLatin1(kReads[below(unsigned(std::size(kReads)))]);
                const QString name = QStringLiteral("R%1").arg(++made);
                names << name;
                texts << routine(name, member, reach, dataType, write, reads);
                written += !write.isEmpty();
            }
        }
        std::vector<std::vector<Outcome>> both;
        for (const bool slotForms : {false, true}) {
            script::SetSlotFormsEnabled(slotForms);
            std::vector<Outcome> outcomes;
            for (int i = 0; i < names.size(); ++i) {
                scripttest::RegistryReport own(false);
                script::ReadCodeModuleText(*own.module, texts[i]);
                own.module->CompileAll(true);
                TraProgram* p = own.module->FindGlobalProgram(names[i]);
                const script::RunResult result = p && p->Compiled() ? script::RunProgram(*p) : script::RunResult{};
                outcomes.push_back({p && p->Compiled() ? int(result.outcome) : -1, result.text, result.failure});
            }
            both.push_back(std::move(outcomes));
        }
        script::SetSlotFormsEnabled(true);
        ASSERT_EQ(both[0].size(), both[1].size());
        for (size_t i = 0; i < both[0].size(); ++i) {
            ++checked;
            EXPECT_NE(both[0][i].outcome, -1) << "does not compile:\n" << texts[int(i)].toStdString();
            EXPECT_FALSE(both[0][i].text.contains(QLatin1String("DIFFERS")) || both[1][i].text.contains(QLatin1String("DIFFERS")))
                << both[0][i].text.toStdString() << "\n" << texts[int(i)].toStdString();
            if (both[0][i].outcome == int(script::Outcome::Done))
                ++done;
            if (both[0][i] == both[1][i])
                continue;
            ADD_FAILURE() << names[int(i)].toStdString() << ": tree " << both[0][i].outcome << " '"
                          << both[0][i].text.toStdString() << "' '" << both[0][i].failure.toStdString() << "', slot form "
                          << both[1][i].outcome << " '" << both[1][i].text.toStdString() << "' '"
                          << both[1][i].failure.toStdString() << "'\n"
                          << texts[int(i)].toStdString();
        }
    }
    EXPECT_GT(written, 40);
    // (Some routines run to their end, some fail at a conversion: both are held.)
    EXPECT_GT(done, checked / 5) << checked;
    EXPECT_LT(done, checked) << checked;
    std::printf("%d routines over %zu Variant members, %d written, %d ran to their end\n", checked, members.size(),
                written, done);
}
