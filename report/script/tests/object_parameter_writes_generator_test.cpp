// Random routines taking a report object as Sender, some of whose statements write their Sender
// node and some only read through it, called again and again from a loop: each program runs on
// the node tree and in the slot form, which must end alike (outcome, text, failure and its
// place); the form's record of whether the routine can write its Sender node
// (SlotProgram::objectParameterUnwritten) must say so for every routine drawing a write and
// must leave it out for every routine drawing only reads; and every call the record lets leave
// its Sender node unchecked is checked all the same (SetObjectParameterRecordCheck) and must
// find it as the record promised. The classes tested against and cast to come from the
// adapter registry, in turn. A fixed seed makes the same programs on every run.
//
// Grammar drawn (a report holding Label1, Label2 and Variable1; the module's routines R0, P,
// a function taking an object by value, and V, a procedure taking one by var):
//   writes of the Sender node: an assignment of nil, of a report object, of a cast of
//     itself, of a cast of another object; Sender passed to V's var parameter (V giving it nil,
//     another object, or nothing); an assignment to a class cast of Sender
//     (`TObject(Sender) := nil`: the cast's target reaches Sender, so it counts as one; the
//     form runs such an assignment on the tree, and the routine keeps no parameter then);
//     each guarded by a condition drawn, or not;
//   reads through it: `Sender is C` and C(Sender).ClassName with C drawn from the registry;
//     a label's Tag read and written through a cast guarded by `is` (the member written, not
//     the node); Sender compared with a report object and with nil; Sender given to P by
//     value; R0 called from its own body with Sender or another object (the inner call puts
//     the node back);
//   Main: R0 called in a loop of 2 to 4 with one object (the same call after call) or turning
//     over several (Label1, Label2, Variable1, nil); then R0 run as an entry (nothing given to
//     its Sender, as between calls on the tree), its result or failure added.
// Left out: `with` statements and routines inside routines (the language has neither: `with`
//   is an undeclared identifier, a routine inside another a syntax error); event handlers
//   (their event fills their parameters: they keep the put-back, see
//   sender_call_generator_test); routines with object locals or a second object parameter
//   (their call keeps more nodes and never leaves the parameter as the call leaves it);
//   failures through a call (sender_call_generator_test draws them).

#include "report/script/tests/labels_report.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/tree_parts_check.h"

#include "report/model/report_adapters.h"
#include "report/model/script_adapter.h"
#include "report/script/object_adapters.h"
#include "report/script/object_parameter_writes.h"
#include "report/script/slot_statements.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace object_parameter_writes {

/// Every class the adapter registry holds with a name.
QStringList registeredClasses() {
    QStringList names;
    for (const TraRTTIEntry& e : raGetRTTIClassList()) {
        if (!e.Adapter)
            continue;
        const QString name = raClassName(e.Adapter->RefClass());
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

class Maker : public scripttest::RandomText {
public:
    explicit Maker(QStringList aClasses) : RandomText(174), m_classes(std::move(aClasses)) {}

    /// The n-th program; aWrites: whether R0 draws a write of its Sender node; aThroughCast:
    /// the write drawn is an assignment to a cast of Sender, which the form runs on the tree
    /// (so the routine keeps no object parameter between calls).
    QString program(size_t n, bool& aWrites, bool& aThroughCast) {
        m_throughCast = false;
        const QString cls = m_classes[int(n % size_t(m_classes.size()))];
        aWrites = below(2) == 0;
        const int statements = 1 + below(3);
        const int writeAt = aWrites ? below(statements) : -1;
        QString body;
        for (int s = 0; s < statements; ++s)
            body += s == writeAt ? write() : read(cls);
        QString text = QStringLiteral("//@ global\nfunction P(O: TObject): Integer;\nbegin\n"
                                      "  if O = nil then Result := 1 else Result := Length(O.ClassName);\nend;\n");
        text += QStringLiteral("//@ global\nprocedure V(var O: TObject);\nbegin\n%1end;\n")
                    .arg(QString::fromLatin1(pick({"", "  O := nil;\n", "  O := Label2;\n", "  if O = Label1 then O := Variable1;\n"})));
        text += QStringLiteral("//@ global\nfunction R0(Sender: TObject; K: Integer): Integer;\nvar\n  N: Integer;\n"
                               "begin\n  N := K;\n%1  Result := N;\nend;\n")
                    .arg(body);
        aThroughCast = m_throughCast;
        return text + mainText();
    }

private:
    /// A statement writing the Sender node, guarded by a condition or not.
    QString write() {
        QString statement;
        switch (below(7)) {
        case 0:
            statement = QStringLiteral("Sender := nil;");
            break;
        case 1:
            statement = QStringLiteral("Sender := %1;").arg(QString::fromLatin1(pick({"Label1", "Label2", "Variable1"})));
            break;
        case 2:
            statement = QStringLiteral("Sender := TppLabel(Sender);");
            break;
        case 3:
            statement = QStringLiteral("Sender := TppLabel(Label2);");
            break;
        case 4:
        case 5:
            statement = QStringLiteral("V(Sender);");
            break;
        default:
            statement = QStringLiteral("TObject(Sender) := %1;").arg(QString::fromLatin1(pick({"nil", "Label2"})));
            m_throughCast = true;
            break;
        }
        const char* const guards[] = {"", "if K mod 2 = 0 then ", "if Sender <> nil then ", "if Sender is TppLabel then "};
        return QStringLiteral("  %1%2\n  if Sender = nil then N := N + 7 else N := N + Length(Sender.ClassName);\n")
            .arg(QString::fromLatin1(pick(guards)), statement);
    }

    /// A statement reading through Sender only.
    QString read(const QString& aClass) {
        switch (below(7)) {
        case 0:
            return QStringLiteral("  if Sender is %1 then N := N + 3 else N := N + 5;\n").arg(aClass);
        case 1:
            return QStringLiteral("  if Sender <> nil then N := N + Length(%1(Sender).ClassName);\n").arg(aClass);
        case 2:
            return QStringLiteral("  if Sender is TppLabel then\n  begin\n    TppLabel(Sender).Tag := K * 3;\n"
                                  "    N := N + TppLabel(Sender).Tag mod 7;\n  end;\n");
        case 3:
            return QStringLiteral("  if Sender = %1 then N := N + 11;\n  if Sender = nil then N := N + 13;\n")
                .arg(QString::fromLatin1(pick({"Label1", "Label2", "Variable1"})));
        case 4:
            return QStringLiteral("  N := N + P(Sender);\n");
        case 5:
            return QStringLiteral("  if K > 0 then N := N + R0(%1, K - 1);\n")
                .arg(QString::fromLatin1(pick({"Sender", "Label2", "nil"})));
        default:
            return QStringLiteral("  if Sender <> nil then N := N + Length(Sender.ClassName) mod 5;\n");
        }
    }

    QString mainText() {
        QString text = QStringLiteral("//@ global\nfunction Main: String;\nvar\n  S: String;\n  I: Integer;\n"
                                      "begin\n  S := '';\n");
        const int loops = 1 + below(2);
        for (int l = 0; l < loops; ++l) {
            text += QStringLiteral("  for I := 1 to %1 do\n  begin\n").arg(2 + below(3));
            if (below(2) == 0) {
                text += QStringLiteral("    S := S + IntToStr(R0(%1, I)) + ',';\n")
                            .arg(QString::fromLatin1(pick({"Label1", "Label2", "Variable1", "nil"})));
            } else {
                // (Turning over objects, the Integer result taken as a number.)
                text += QStringLiteral("    if I mod 3 = 0 then S := S + IntToStr(R0(Label1, I) + 0) + ','\n"
                                       "    else if I mod 3 = 1 then S := S + IntToStr(R0(Variable1, I) + 0) + ','\n"
                                       "    else S := S + IntToStr(R0(nil, I) + 0) + ',';\n");
            }
            text += QStringLiteral("  end;\n");
        }
        return text + QStringLiteral("  Result := S + '|' + IntToStr(Label1.Tag) + '|' + IntToStr(Label2.Tag);\nend;\n");
    }

    QStringList m_classes;
    bool m_throughCast = false;
};

/// Main's end, then R0 run as an entry (its Sender given nothing), with slot forms on or off;
/// the text is Main's text (or failure), then R0's result (or failure). aForm: R0's form takes
/// the short way of a call keeping its object parameter; aUnwritten: its record.
script::RunResult runWithEntry(const QString& aText, bool aSlotForms, bool& aForm, bool& aUnwritten) {
    script::SetSlotFormsEnabled(aSlotForms);
    slottest::WriteReport r;
    script::ReadCodeModuleText(*r.module, aText);
    r.module->CompileAll(true);
    script::RunResult result;
    if (TraProgram* main = r.module->FindGlobalProgram(QStringLiteral("Main")))
        result = script::RunProgram(*main);
    aForm = false;
    aUnwritten = false;
    if (TraProgram* entry = r.module->FindGlobalProgram(QStringLiteral("R0"))) {
        const script::RunResult again = script::RunProgram(*entry);
        result.text += QStringLiteral("#") + (again.outcome == script::Outcome::Failed ? again.failure : again.text);
        aForm = entry->SlotForm() && entry->SlotForm()->keepsObjectParameter;
        aUnwritten = aForm && entry->SlotForm()->objectParameterUnwritten;
    }
    script::SetSlotFormsEnabled(true);
    return result;
}

TEST(ObjectParameterWritesGenerator, the_record_of_sender_writes_holds_and_tree_and_form_end_alike) {
    script::RegisterObjectAdapters();
    report::RegisterReportAdapters();
    const QStringList classes = registeredClasses();
    ASSERT_GT(classes.size(), 10);
    Maker maker(classes);
    const size_t programs = size_t(classes.size()) + 60;
    int kept = 0, unwritten = 0, writing = 0;
    script::SetObjectParameterRecordCheck(true);
    for (size_t n = 0; n < programs; ++n) {
        bool writes = false, throughCast = false;
        const QString text = maker.program(n, writes, throughCast);
        SCOPED_TRACE(text.toStdString());
        bool treeForm = false, treeUnwritten = false, form = false, recordUnwritten = false;
        // (An assignment to a cast runs on the tree in the form.)
        std::optional<slottest::ExpectTreeParts> treeParts;
        if (throughCast)
            treeParts.emplace();
        const script::RunResult tree = runWithEntry(text, false, treeForm, treeUnwritten);
        const script::RunResult fast = runWithEntry(text, true, form, recordUnwritten);
        slottest::expectSameEnd(fast, tree);
        EXPECT_EQ(tree.outcome, script::Outcome::Done) << tree.failure.toStdString();
        EXPECT_EQ(form, !throughCast);
        // (A write drawn: the record must not promise none. Reads only: it must see that.)
        EXPECT_EQ(recordUnwritten, !writes);
        kept += form ? 1 : 0;
        unwritten += recordUnwritten ? 1 : 0;
        writing += writes ? 1 : 0;
        if (HasFailure())
            break;
    }
    // (Every call the record let go unchecked found the node as the record promised.)
    EXPECT_EQ(script::ObjectParameterRecordFaults(), 0);
    script::SetObjectParameterRecordCheck(false);
    EXPECT_GT(writing, int(programs / 4));
    EXPECT_GT(unwritten, int(programs / 4));
    EXPECT_GT(kept, int(programs / 2));
}

}  // namespace object_parameter_writes
