// Random routines taking a report object as Sender (`function R0(Sender: TObject; K: Integer)`),
// called again and again from a loop with the objects a handler hands on, each program run on
// the node tree and in the slot form, which must end alike (outcome, text, failure and its
// place). The classes come from the adapter registry: every class with an adapter is drawn in
// turn as the class a routine tests Sender against (`is`) and casts it to, so casts to the
// right class and to wrong ones (which give none) both come up. A fixed seed makes the same
// programs on every run.
//
// Grammar drawn (a report holding Label1, Label2 and Variable1; Main's locals L, a string
// list it made, and O, a TObject holding Label1):
//   a routine R0 or R1: a function of String or an Integer, or a procedure adding to the
//     global G; its statements: Sender's ClassName or 'nil'; `Sender is C` with C drawn from
//     the registry; C(Sender).ClassName (no object: the cast gives none); a label's, the
//     variable's or the string list's members read and written through a cast guarded by
//     `is`, or unguarded (a member of no object: its failure or its node's value, as the
//     tree gives it); Sender given another object or nil inside the routine; the string
//     list freed inside the routine and read after; a string list's item past its end
//     (a failure that ends the program through the call); a call of the routine from
//     itself with K - 1, with Sender or another object;
//   Main: the routine called in a loop of 1 to 3 or 4 with one argument (the same object
//     call after call) or turning over several (Label1, Label2, Variable1, L, O, nil, a
//     cast of O), once or twice a statement, K given N or an Integer a built-in call gives;
//     then R0 run again as an entry (nothing given to its Sender, as between calls on the
//     tree), its result or failure added.
// A second set (its own seed) draws besides: a var Integer parameter V (given the caller's
//   local M, read and written in the body, shown by Main at its end); the Result given and
//   read back in the body; a failure (a division by zero) at a depth of a recursion drawn,
//   while the routine's Sender is lent to the call under way; Sender freed and the routine
//   called again with it or another object; a call of the routine from its own body followed
//   by a read of Sender (what the inner call left it); casts of a named object or of an object
//   member given as Sender (`TppReport(Label1.Band.Report)`), the band leaving its report and
//   coming back between the calls.
// A third set (its own seed) draws routines of an enumerated parameter beside Sender
//   (`R0(Sender: TObject; E: T; K: Integer)`, T each enumerated type of the registry in turn,
//   its values by the names the registry finds them by) and an enumerated local read before or
//   after it is given a value, giving T, an Integer or nothing, called from two places in turn
//   with the same object or with others (the parameter's loan switching between the places'
//   formals while a member reached through Sender is kept), recursion to a depth drawn, past
//   the nesting limit now and then, a failure at a depth drawn, and Sender written inside
//   (left out there: enumerated var parameters and a Result of another enumerated type, which
//   call_parameter_generator_test and enum_result_callers_generator_test hold).
// Left out: `exit` and raised exceptions (the language has neither: a failure ends the
//   program through every call under way), event handlers called from the script (their parameters are filled by their
//   event; report_handler tests hold them), more than two object parameters, var object
//   parameters (call_parameter_generator_test holds them beside every kind), objects the
//   report makes during the run, and members other than the few of each class named above
//   (the member table holds every published member by Sender).

#include "report/script/tests/labels_report.h"
#include "report/script/tests/random_text.h"

#include "report/model/report_adapters.h"
#include "report/model/script_adapter.h"
#include "report/script/enum_types.h"
#include "report/script/object_adapters.h"
#include "report/script/slot_statements.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace sender_calls {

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
    explicit Maker(QStringList aClasses, unsigned aSeed = 170, bool aMore = false)
        : RandomText(aSeed), m_classes(std::move(aClasses)), m_more(aMore) {}

    /// The n-th program: the n-th class of the registry (in turn) is the one R0 tests and
    /// casts Sender to.
    QString program(size_t n) {
        m_shape = below(4) % 3;  // 0 an Integer function, 1 a String function, 2 a procedure
        for (bool& two : m_twoObjects)
            two = below(5) == 0;
        for (bool& var : m_varParameter)
            var = m_more && below(4) == 0;
        QString text;
        text += routine(0, m_classes[int(n % size_t(m_classes.size()))]);
        text += routine(1, m_classes[below(int(m_classes.size()))]);
        return text + mainText();
    }

private:
    QString routine(int aIndex, const QString& aClass) {
        const QString head = QStringLiteral("R%1(Sender: TObject; K: Integer%2%3)")
                                 .arg(aIndex)
                                 .arg(m_twoObjects[aIndex] ? QStringLiteral("; Other: TObject") : QString(),
                                      m_varParameter[aIndex] ? QStringLiteral("; var V: Integer") : QString());
        QString text = QStringLiteral("//@ global\n");
        if (m_shape == 2)
            text += QStringLiteral("procedure %1;\n").arg(head);
        else
            text += QStringLiteral("function %1: %2;\n").arg(head, m_shape == 0 ? QStringLiteral("Integer") : QStringLiteral("String"));
        // (Integer locals only, but for the String function's: the short way of a call whose
        // only kept node is its Sender takes the others.)
        text += m_more ? QStringLiteral("var\n  N, M: Integer;\nbegin\n  N := K;\n  M := K;\n")
                       : QStringLiteral("var\n  N: Integer;\nbegin\n  N := K;\n");
        text += QStringLiteral("  if Sender = nil then N := N * 3 + 1 else N := N * 3 + 2;\n");
        const int count = 1 + below(5);
        for (int i = 0; i < count; ++i)
            text += statement(aIndex, aClass) + QStringLiteral("  N := N mod 100003;\n");
        if (m_shape == 0)
            text += QStringLiteral("  Result := N;\n");
        else if (m_shape == 1)
            text += QStringLiteral("  Result := IntToStr(N) + ';';\n");
        else
            text += QStringLiteral("  Variable1.AsInteger := (Variable1.AsInteger * 7 + N) mod 100003;\n");
        return text + QStringLiteral("end;\n");
    }

    QString statement(int aIndex, const QString& aClass) {
        if (m_more && below(3) == 0)
            return moreStatement(aIndex);
        switch (below(14)) {
        case 0:
            return QStringLiteral("  if Sender = nil then N := N * 3 + 1 else N := N * 3 + Length(Sender.ClassName);\n");
        case 1:
            return QStringLiteral("  if Sender is %1 then N := N * 5 + 1 else N := N * 5 + 2;\n").arg(aClass);
        case 2:
            return QStringLiteral("  if %1(Sender) = nil then N := N + 7 else N := N + Length(%1(Sender).ClassName);\n").arg(aClass);
        case 3:
            return QStringLiteral("  if Sender is TppLabel then\n  begin\n    TppLabel(Sender).Font.Size := TppLabel(Sender).Font.Size mod 40 + K;\n"
                                  "    N := N * 7 + TppLabel(Sender).Font.Size + Length(TppLabel(Sender).Caption);\n  end;\n");
        case 4:
            return QStringLiteral("  if Sender is TppVariable then\n  begin\n    TppVariable(Sender).AsInteger := TppVariable(Sender).AsInteger mod 1000 + K;\n"
                                  "    N := N * 7 + TppVariable(Sender).AsInteger;\n  end;\n");
        case 5:
            return QStringLiteral("  if Sender is TStringList then\n  begin\n    TStringList(Sender).Add('k');\n"
                                  "    N := N * 7 + TStringList(Sender).Count;\n  end;\n");
        case 6:  // (unguarded: a member of no object where Sender is of another class)
            return QStringLiteral("  N := N + %1(Sender).Tag;\n").arg(below(2) ? QStringLiteral("TppLabel") : QStringLiteral("TppVariable"));
        case 7:
            return QStringLiteral("  Sender := %1;\n").arg(QString::fromLatin1(pick({"Label2", "nil", "Variable1", "Label1"})));
        case 8:
            return QStringLiteral("  if Sender is TStringList then\n  begin\n    TStringList(Sender).Free;\n"
                                  "    if Sender = nil then N := N + 11 else N := N + 13;\n  end;\n");
        case 9:
            if (below(4) == 0)
                return QStringLiteral("  if Sender is TStringList then\n    N := N + Length(TStringList(Sender).Strings[K + 5]);\n");
            return QStringLiteral("  N := N * 2 + K;\n");
        case 10:
        case 11: {
            const QString argument = below(2) ? QStringLiteral("Sender") : QString::fromLatin1(pick({"Label1", "Variable1", "nil"}));
            return QStringLiteral("  if K > 0 then\n  begin\n    %1\n  end;\n").arg(call(aIndex, argument, QStringLiteral("K - 1"), QStringLiteral("N")));
        }
        case 12:
            if (m_twoObjects[aIndex])
                return QStringLiteral("  if Other = nil then N := N + 17 else N := N + Length(Other.ClassName);\n  Other := Sender;\n");
            return QStringLiteral("  N := N + 19;\n");
        default:
            return QStringLiteral("  if Sender <> nil then N := N + Length(Sender.ClassName);\n");
        }
    }

    /// The second set's statements: the var parameter read and written, the Result given and
    /// read back, a failure at some depth of a recursion (while the routine's Sender is lent
    /// to the call under way), Sender freed and the routine called again with it or with
    /// another object, a call from the routine's own body followed by a read of Sender.
    QString moreStatement(int aIndex) {
        switch (below(6)) {
        case 0:
            if (m_varParameter[aIndex])
                return QStringLiteral("  V := V * 3 + N mod 7;\n  N := N + V mod 11;\n");
            return QStringLiteral("  N := N + 23;\n");
        case 1:
            if (m_shape == 0)
                return QStringLiteral("  Result := N mod 97;\n  N := N + Result;\n");
            if (m_shape == 1)
                return QStringLiteral("  Result := IntToStr(N mod 97);\n  N := N + Length(Result);\n");
            return QStringLiteral("  N := N + 29;\n");
        case 2:  // (a division by zero at the depth where K reaches the number drawn)
            return QStringLiteral("  N := N + 100 div (K - %1);\n").arg(below(3));
        case 3: {
            const QString argument = QString::fromLatin1(pick({"Sender", "Sender", "Label2", "Variable1"}));
            return QStringLiteral("  if Sender is TStringList then\n  begin\n    TStringList(Sender).Free;\n"
                                  "    if K > 0 then\n    begin\n      %1\n    end;\n  end;\n")
                .arg(call(aIndex, argument, QStringLiteral("K - 1"), QStringLiteral("N")));
        }
        case 4: {
            const QString argument = QString::fromLatin1(pick({"Sender", "Label1", "nil"}));
            return QStringLiteral("  if K > 0 then\n  begin\n    %1\n  end;\n"
                                  "  if Sender = nil then N := N + 31 else N := N + Length(Sender.ClassName);\n")
                .arg(call(aIndex, argument, QStringLiteral("K - 1"), QStringLiteral("N")));
        }
        default:
            return QStringLiteral("  if Sender is TppLabel then N := N + TppLabel(Sender).Tag mod 5 + 1;\n");
        }
    }

    /// A statement calling R<aRoutine> with aArgument as Sender, its result added to aInto
    /// (N, an Integer, or S, a String).
    QString call(int aRoutine, const QString& aArgument, const QString& aK, const QString& aInto) {
        // (A var parameter given the caller's local M.)
        const QString var = m_varParameter[aRoutine] ? QStringLiteral(", M") : QString();
        const QString args = QStringLiteral("%1, %2%3%4").arg(aArgument, aK, m_twoObjects[aRoutine] ? QStringLiteral(", Label2") : QString(), var);
        const QString routine = QStringLiteral("R%1(%2)").arg(aRoutine).arg(args);
        const bool integer = aInto == QLatin1String("N");
        if (m_shape == 0)
            return integer ? QStringLiteral("N := N + %1;").arg(routine) : QStringLiteral("S := S + IntToStr(%1) + ',';").arg(routine);
        if (m_shape == 1)
            return integer ? QStringLiteral("N := N + Length(%1);").arg(routine) : QStringLiteral("S := S + %1;").arg(routine);
        return routine + QLatin1Char(';');
    }

    QString mainText() {
        QString text = QStringLiteral("//@ global\nfunction Main: String;\nvar\n  S: String;\n  N%1: Integer;\n  L: TStringList;\n  O: TObject;\n"
                                      "begin\n  S := '';\n  Variable1.AsInteger := 0;\n  L := TStringList.Create;\n  O := Label1;\n%2")
                           .arg(m_more ? QStringLiteral(", M") : QString(), m_more ? QStringLiteral("  M := 0;\n") : QString());
        static const char* const kArguments[] = {"Label1", "Label2", "Variable1", "L", "O", "nil", "TppLabel(O)"};
        const int statements = 1 + below(3);
        for (int s = 0; s < statements; ++s) {
            const int routine = below(2);
            text += QStringLiteral("  for N := 1 to %1 do\n  begin\n").arg(3 + below(2));
            QString given = QString::fromLatin1(pick(kArguments));
            if (m_more && below(3) == 0) {
                // (A cast of a named object or of an object member as the argument, read as
                // one reach of its own; the band's Report among them, the band leaving its
                // report and coming back in turn between the calls.)
                given = QString::fromLatin1(
                    pick({"TppLabel(Label2)", "TObject(Label1.Band)", "TppReport(Label1.Band.Report)", "TppReport(Label2.Band.Report)"}));
                if (below(2) == 0) {
                    text.insert(text.lastIndexOf(QLatin1String("  for N := ")), QStringLiteral("  O := Label1.Band.Report;\n"));
                    text += QStringLiteral("    if N mod 2 = 0 then Label1.Band.Report := nil else Label1.Band.Report := TppReport(O);\n");
                }
            } else if (below(2) == 0) {
                // (Turning over objects: O given one of two, or nothing, in turn.)
                text += QStringLiteral("    if N mod 3 = 0 then O := %1 else if N mod 3 = 1 then O := %2 else O := nil;\n")
                            .arg(QString::fromLatin1(pick({"Label1", "Label2", "Variable1", "L"})),
                                 QString::fromLatin1(pick({"Label1", "Label2", "Variable1", "L"})));
                given = QStringLiteral("O");
            }
            // (K given the loop's N as it is, or an Integer a built-in call gives, which the
            // call reads as no argument it can take without running it.)
            const QString k = QString::fromLatin1(pick({"N", "N", "Length(IntToStr(N))", "N + Length(S) * 0"}));
            text += QStringLiteral("    ") + call(routine, given, k, QStringLiteral("S")) + QLatin1Char('\n');
            text += QStringLiteral("  end;\n");
        }
        return text + QStringLiteral("  Result := S + '|' + IntToStr(Variable1.AsInteger)%1;\nend;\n")
                          .arg(m_more ? QStringLiteral(" + '|' + IntToStr(M)") : QString());
    }

    QStringList m_classes;
    int m_shape = 0;
    bool m_twoObjects[2] = {false, false};
    bool m_more = false;  ///< the second set's statements and parameters drawn too
    bool m_varParameter[2] = {false, false};
};

/// An enumerated type of the registry with the values its names find (at least two; a name
/// another type registered first also has finds that one's).
struct EnumeratedType {
    QString name;
    QStringList values;
};

/// Every enumerated type of the registry but Boolean (its values are Booleans, not
/// enumerated slots) with at least two values found by their names, in registry order.
std::vector<EnumeratedType> registeredEnumeratedTypes() {
    std::vector<EnumeratedType> types;
    for (const TraEnumTypeEntry& e : GetEnumTypeList()) {
        if (!e.TypeInfo || e.Name.compare(QLatin1String("Boolean"), Qt::CaseInsensitive) == 0)
            continue;
        EnumeratedType type{e.Name, {}};
        for (const QString& value : e.TypeInfo->values) {
            QString typeName;
            int ordinal = -1;
            if (FindEnumValue(value, typeName, ordinal) && typeName.compare(e.Name, Qt::CaseInsensitive) == 0)
                type.values << value;
        }
        if (type.values.size() >= 2)
            types.push_back(type);
    }
    return types;
}

/// The third set's programs: R0 of Sender, an enumerated parameter and K, called from two
/// places of Main's loop in turn.
class EnumMaker : public scripttest::RandomText {
public:
    explicit EnumMaker(std::vector<EnumeratedType> aTypes) : RandomText(176), m_types(std::move(aTypes)) {}

    QString program(size_t n) {
        m_type = &m_types[n % m_types.size()];
        m_shape = below(3);  // 0 giving the type, 1 an Integer function, 2 a procedure
        m_recursion = false;
        QString text = QStringLiteral("//@ global\n");
        const QString head = QStringLiteral("R0(Sender: TObject; E: %1; K: Integer)").arg(m_type->name);
        if (m_shape == 2)
            text += QStringLiteral("procedure %1;\n").arg(head);
        else
            text += QStringLiteral("function %1: %2;\n").arg(head, m_shape == 0 ? m_type->name : QStringLiteral("Integer"));
        text += QStringLiteral("var\n  N: Integer;\n  F: %1;\nbegin\n  N := K;\n").arg(m_type->name);
        // (F read before it is given a value now and then: what its node holds.)
        if (below(3) != 0)
            text += QStringLiteral("  F := E;\n");
        const int count = 1 + below(4);
        for (int i = 0; i < count; ++i)
            text += statement() + QStringLiteral("  N := N mod 100003;\n");
        if (m_shape == 0)
            text += QStringLiteral("  if N mod 2 = 0 then Result := F else Result := %1;\n").arg(value());
        else if (m_shape == 1)
            text += QStringLiteral("  if F = %1 then Result := N * 2 else Result := N * 2 + 1;\n").arg(value());
        else
            text += QStringLiteral("  if F = E then N := N + 1;\n"
                                   "  Variable1.AsInteger := (Variable1.AsInteger * 7 + N) mod 100003;\n");
        text += QStringLiteral("end;\n");
        return text + mainText();
    }

private:
    QString value() { return m_type->values[below(int(m_type->values.size()))]; }

    QString statement() {
        switch (below(9)) {
        case 0:
            return QStringLiteral("  if E = %1 then N := N * 3 + 1 else N := N * 3 + 2;\n").arg(value());
        case 1:
            return QStringLiteral("  if F = %1 then F := %2 else F := E;\n").arg(value(), value());
        case 2:  // (a member reached through Sender, kept between calls with the same object)
            return QStringLiteral("  if Sender is TppLabel then N := N * 5 + TppLabel(Sender).Font.Size mod 7;\n");
        case 3:
            return QStringLiteral("  if Sender is TppLabel then TppLabel(Sender).Font.Size := N mod 30 + 8;\n");
        case 4:  // (a division by zero at the depth where K reaches the number drawn)
            return QStringLiteral("  N := N + 100 div (K - %1);\n").arg(below(4));
        case 5:
            return QStringLiteral("  Sender := %1;\n").arg(QString::fromLatin1(pick({"Label2", "nil", "Variable1"})));
        case 6:
        case 7: {
            if (m_recursion)  // (one call of itself: the depth grows by one a level)
                return QStringLiteral("  N := N + 3;\n");
            m_recursion = true;
            const QString sender = QString::fromLatin1(pick({"Sender", "Sender", "Label2", "nil"}));
            const QString e = below(2) ? QStringLiteral("F") : value();
            const QString call = QStringLiteral("R0(%1, %2, K - 1)").arg(sender, e);
            if (m_shape == 0)
                return QStringLiteral("  if K > 0 then\n    F := %1;\n").arg(call);
            if (m_shape == 1)
                return QStringLiteral("  if K > 0 then\n    N := N + %1;\n").arg(call);
            return QStringLiteral("  if K > 0 then\n    %1;\n").arg(call);
        }
        default:
            return QStringLiteral("  if Sender <> nil then N := N + Length(Sender.ClassName);\n");
        }
    }

    /// One place calling R0 with aObject, what it gives taken as its shape gives it.
    QString site(const QString& aObject) {
        // (K past the nesting limit now and then where R0 calls itself.)
        const QString k = m_recursion && below(6) == 0 ? QStringLiteral("N + 600") : QStringLiteral("N");
        const QString e = below(2) ? QStringLiteral("G") : value();
        const QString call = QStringLiteral("R0(%1, %2, %3)").arg(aObject, e, k);
        if (m_shape == 0) {
            if (below(2))
                return QStringLiteral("    G := %1;\n    if G = %2 then T := T * 3 + 1 else T := T * 3 + 2;\n").arg(call, value());
            return QStringLiteral("    if %1 = %2 then T := T * 3 + 1 else T := T * 3 + 2;\n").arg(call, value());
        }
        if (m_shape == 1)
            return QStringLiteral("    T := (T * 7 + %1) mod 100003;\n").arg(call);
        return QStringLiteral("    %1;\n").arg(call);
    }

    QString mainText() {
        QString text = QStringLiteral("//@ global\nfunction Main: String;\nvar\n  N, T: Integer;\n  G: %1;\n  O: TObject;\n"
                                      "begin\n  T := 0;\n  G := %2;\n  O := Label1;\n  Variable1.AsInteger := 0;\n")
                           .arg(m_type->name, value());
        text += QStringLiteral("  for N := 1 to %1 do\n  begin\n").arg(3 + below(3));
        // (Two places in turn: the same object, so that only the loan switches, or others.)
        static const char* const kObjects[] = {"Label1", "Label1", "Label2", "Variable1", "O", "nil"};
        const QString first = QString::fromLatin1(pick(kObjects));
        const QString second = below(2) ? first : QString::fromLatin1(pick(kObjects));
        text += site(first) + site(second);
        if (below(3) == 0)
            text += QStringLiteral("    if N mod 2 = 0 then O := Label2 else O := Label1;\n");
        text += QStringLiteral("    T := T mod 100003;\n  end;\n");
        return text + QStringLiteral("  Result := IntToStr(T) + '|' + IntToStr(Variable1.AsInteger) + '|' + "
                                     "IntToStr(Label1.Font.Size);\nend;\n");
    }

    std::vector<EnumeratedType> m_types;
    const EnumeratedType* m_type = nullptr;
    int m_shape = 0;
    bool m_recursion = false;
};

/// Main's end, then R0 run as an entry (its Sender given nothing), with slot forms on or off;
/// the text is Main's text (or failure) and R0's result (or failure) and the variable's value
/// after a '#'. aShort: R0's form takes the short way of a call whose only kept node is its
/// object parameter; aIntResult: its Integer Result goes to an Integer caller as a number
/// (no value made for it).
script::RunResult runWithEntry(const QString& aText, bool aSlotForms, bool& aShort, bool* aIntResult = nullptr,
                               bool* aKeptCall = nullptr) {
    script::SetSlotFormsEnabled(aSlotForms);
    slottest::WriteReport r;
    script::ReadCodeModuleText(*r.module, aText);
    r.module->CompileAll(true);
    script::RunResult result;
    if (TraProgram* main = r.module->FindGlobalProgram(QStringLiteral("Main")))
        result = script::RunProgram(*main);
    aShort = false;
    if (TraProgram* entry = r.module->FindGlobalProgram(QStringLiteral("R0"))) {
        const script::RunResult again = script::RunProgram(*entry);
        result.text += QStringLiteral("#") + (again.outcome == script::Outcome::Failed ? again.failure : again.text) +
                       QStringLiteral("#") + QString::number(r.variable->AsInteger());
        aShort = entry->SlotForm() && entry->SlotForm()->objectsOnly;
        if (aIntResult)
            *aIntResult = aShort && entry->SlotForm()->intResult;
        if (aKeptCall)
            *aKeptCall = aShort && entry->SlotForm()->keptCall;
    }
    script::SetSlotFormsEnabled(true);
    return result;
}

TEST(SenderCallGenerator, routines_given_objects_as_sender_end_alike_in_the_form) {
    script::RegisterObjectAdapters();
    report::RegisterReportAdapters();
    const QStringList classes = registeredClasses();
    ASSERT_GT(classes.size(), 10);
    Maker maker(classes);
    const size_t programs = size_t(classes.size()) + 60;
    int done = 0, short_ = 0, intResults = 0;
    for (size_t n = 0; n < programs; ++n) {
        const QString text = maker.program(n);
        SCOPED_TRACE(text.toStdString());
        bool treeShort = false, fastShort = false, intResult = false;
        const script::RunResult tree = runWithEntry(text, false, treeShort);
        const script::RunResult fast = runWithEntry(text, true, fastShort, &intResult);
        slottest::expectSameEnd(fast, tree);
        done += tree.outcome == script::Outcome::Done ? 1 : 0;
        short_ += fastShort ? 1 : 0;
        intResults += intResult ? 1 : 0;
        if (HasFailure())
            break;
    }
    // (A failure through a call ends some programs: most run to their end.)
    EXPECT_GT(done, int(programs / 2));
    // (Most routines take the short way: all but the String functions.)
    EXPECT_GT(short_, int(programs / 2));
    // (The Integer functions, about half: their calls in `N := N + R0(...)` take the Result
    // as a number, their calls in IntToStr as a value.)
    EXPECT_GT(intResults, int(programs / 4));
}

TEST(SenderCallGenerator, var_parameters_results_failures_in_recursion_and_freed_senders_end_alike) {
    script::RegisterObjectAdapters();
    report::RegisterReportAdapters();
    const QStringList classes = registeredClasses();
    ASSERT_GT(classes.size(), 10);
    Maker maker(classes, 171, true);
    const size_t programs = size_t(classes.size()) + 60;
    int done = 0, failed = 0, short_ = 0;
    for (size_t n = 0; n < programs; ++n) {
        const QString text = maker.program(n);
        SCOPED_TRACE(text.toStdString());
        bool treeShort = false, fastShort = false;
        const script::RunResult tree = runWithEntry(text, false, treeShort);
        const script::RunResult fast = runWithEntry(text, true, fastShort);
        slottest::expectSameEnd(fast, tree);
        done += tree.outcome == script::Outcome::Done ? 1 : 0;
        failed += tree.outcome == script::Outcome::Failed ? 1 : 0;
        short_ += fastShort ? 1 : 0;
        if (HasFailure())
            break;
    }
    // (Both ends come up often: runs to the end and failures through the calls.)
    EXPECT_GT(done, int(programs / 5));
    EXPECT_GT(failed, int(programs / 10));
    EXPECT_GT(short_, int(programs / 3));
}

TEST(SenderCallGenerator, enumerated_parameters_and_results_called_from_two_places_end_alike) {
    script::RegisterObjectAdapters();
    report::RegisterReportAdapters();
    const std::vector<EnumeratedType> types = registeredEnumeratedTypes();
    ASSERT_GT(types.size(), size_t(10));
    EnumMaker maker(types);
    const size_t programs = types.size() + 60;
    int done = 0, failed = 0, kept = 0;
    for (size_t n = 0; n < programs; ++n) {
        const QString text = maker.program(n);
        SCOPED_TRACE(text.toStdString());
        bool treeShort = false, fastShort = false, keptCall = false;
        const script::RunResult tree = runWithEntry(text, false, treeShort);
        const script::RunResult fast = runWithEntry(text, true, fastShort, nullptr, &keptCall);
        slottest::expectSameEnd(fast, tree);
        done += tree.outcome == script::Outcome::Done ? 1 : 0;
        failed += tree.outcome == script::Outcome::Failed ? 1 : 0;
        kept += keptCall ? 1 : 0;
        if (HasFailure())
            break;
    }
    // (Both ends come up: runs to the end and failures through the calls.)
    EXPECT_GT(done, int(programs / 4));
    EXPECT_GT(failed, int(programs / 20));
    // (Most routines leave Sender unwritten: their calls take the kept way.)
    EXPECT_GT(kept, int(programs / 3));
}

}  // namespace sender_calls
