// Random programs of a string list's operations on sorted and unsorted lists, as the class
// library defines them (a sorted list keeps its order: Add puts a line in its place and
// ignores one it holds, a line put at a place of the caller's choosing is refused with
// "Operation not allowed on sorted list"; an index outside the list is refused with "List
// index out of bounds (n)"; the library's errors reach the script unchanged and end it). Every
// program runs on the node tree and in the slot form, which must end alike; all of them are
// compiled into one Free Pascal program (its own TStringList, whose errors each program's
// call catches and prints), which must print the same: a program's result, or its failure's
// text (Free Pascal names an index "List index (n) out of bounds", read as ours). A fixed seed
// makes the same programs on every run.
//
// Grammar drawn (Main's statements over L, a new list, K an Integer, S a String; the list
// sorted or not as the program goes, every operation drawn on either):
//   Sorted set True or False; Add of a word (its index printed); Insert of a word at an index;
//   Move between two indexes; Exchange of two indexes; an item written (L[I] := W and
//   L.Strings[I] := W); a named value written (a name held or new, a value not empty); a
//   named value read; Delete at an index; IndexOf of a word (printed); Find of a word on a
//   sorted list (its found flag and position); Sort; Clear; Count printed;
//   indexes from the list's Count as it stands (0, the last, the middle, Count itself, and
//     past the end or below 0 now and then), so that some fail;
//   words lower case, some equal (a sorted list ignores the one it holds), names and values
//     of letters joined by "=";
//   Main prints what the statements printed, then the lines, then the Count.
// Left out: Find on an unsorted list (the class library searches it as if sorted, Free
//   Pascal 3.2 refuses it; this language searches it line by line), a Move to the same place
//   on a sorted list (Free Pascal takes the line out and then refuses to put it back; the
//   class library does nothing, as this language), an empty named value written (the class
//   library deletes the item, Free Pascal 3.2 keeps "name="), words equal but for their case
//   (the class library's sort is not stable), lines with objects (AddObject, Objects: read by
//   slot_objects_test and the object generator) and Text, Assign and AddStrings (the object
//   generator), Duplicates other than the default (no script sets it).

#include "report/script/slot_form.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <string>

namespace list_generator {

const char* const kWords[] = {"fig", "pear", "apple", "plum", "kiwi", "date", "lime", "fig", "pear", "quince"};
const char* const kNames[] = {"ka", "kb", "kiwi", "kz"};
const char* const kValues[] = {"x", "yy", "zed"};

class ListProgramMaker : scripttest::RandomText {
public:
    explicit ListProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// Main<aSuffix>'s text: a function giving a String.
    std::string main(const std::string& aSuffix) {
        std::string text = "function Main" + aSuffix +
                           ": String;\nvar\n  L: TStringList;\n  K, J: Integer;\n  B: Boolean;\n  S: String;\nbegin\n"
                           "  Result := '';\n  L := TStringList.Create;\n";
        m_sorted = below(2) == 0;
        if (m_sorted)
            text += "  L.Sorted := True;\n";
        for (int i = below(4); i < 4; ++i)
            text += "  L.Add(" + word() + ");\n";
        const int steps = 6 + below(16);
        for (int i = 0; i < steps; ++i)
            text += "  " + statement() + "\n";
        text += "  for K := 0 to L.Count - 1 do\n    Result := Result + L[K] + ' ';\n"
                "  Result := Result + '#' + IntToStr(L.Count);\n  L.Free;\nend;\n";
        return text;
    }

private:
    /// An index from the list's Count as it stands: mostly within, now and then outside.
    std::string index() {
        switch (below(9)) {
        case 0:
            return "0";
        case 1:
            return "L.Count - 1";
        case 2:
            return "L.Count div 2";
        case 3:
            return "(L.Count + 1) div 3";
        case 4:
            return "L.Count";  // (an insert's last place; past the end for the others)
        case 5:
            return below(4) == 0 ? "L.Count + 2" : "0";
        case 6:
            return below(6) == 0 ? "-1" : "L.Count - 2";
        default:
            return "(L.Count * 2) div 3";
        }
    }
    std::string word() { return std::string("'") + pick(kWords) + "'"; }
    std::string printed(const std::string& aInteger) { return "Result := Result + IntToStr(" + aInteger + ") + ',';"; }

    std::string statement() {
        int drawn = below(17);
        // (On a sorted list the refused operations are drawn a third as often, so that most
        // programs run on past them.)
        if (m_sorted && drawn >= 3 && drawn <= 8 && drawn != 5 && below(3) != 0)
            drawn = 11;
        switch (drawn) {
        case 0:
            m_sorted = below(2) == 0;
            return std::string("L.Sorted := ") + (m_sorted ? "True" : "False") + ";";
        case 1:
        case 2:
            return "K := L.Add(" + word() + "); " + printed("K");
        case 3:
            return "L.Insert(" + index() + ", " + word() + ");";
        case 4: {
            // (On a sorted list never to the same place: left out, see the header.)
            const std::string from = index();
            return "L.Move(" + from + ", " + (m_sorted ? "(" + from + ") + 1" : index()) + ");";
        }
        case 5:
            return "L.Exchange(" + index() + ", " + index() + ");";
        case 6:
            return "L[" + index() + "] := " + word() + ";";
        case 7:
            return "L.Strings[" + index() + "] := " + word() + ";";
        case 8:
            return std::string("L.Values['") + pick(kNames) + "'] := '" + pick(kValues) + "';";
        case 9:
            return std::string("S := L.Values['") + pick(kNames) + "']; Result := Result + S + ',';";
        case 10:
            return "L.Delete(" + index() + ");";
        case 11:
        case 12:
            return "K := L.IndexOf(" + word() + "); " + printed("K");
        case 13:
            if (!m_sorted)
                return "K := L.IndexOf(" + word() + "); " + printed("K");
            return "J := -1; B := L.Find(" + word() + ", J); if B then Result := Result + 'found' + IntToStr(J) + ',' "
                   "else Result := Result + 'not' + IntToStr(J) + ',';";
        case 14:
            return "L.Sort;";
        case 15:
            return below(4) == 0 ? "L.Clear;" : printed("L.Count");
        default:
            return "K := L.Add(" + word() + "); " + printed("L.IndexOf(L[K])");
        }
    }

    bool m_sorted = false;  ///< what the statements drawn so far left (Find only on a sorted list)
};

/// A program's end as both print it: its result, or "failed " and its failure's cause.
QString ending(const script::RunResult& aRun) {
    if (aRun.outcome == script::Outcome::Done)
        return aRun.text;
    static const QRegularExpression cause(QStringLiteral("column \\d+: (.*)$"));
    const QRegularExpressionMatch m = cause.match(aRun.failure);
    return QStringLiteral("failed ") + (m.hasMatch() ? m.captured(1) : aRun.failure);
}

TEST(ListGenerator, random_list_programs_on_sorted_and_unsorted_lists_end_as_free_pascal_ends_them) {
    ListProgramMaker maker(20261216u);
    constexpr int kPrograms = 200;
    std::string pascal = "program lists;\n{$mode objfpc}{$H+}\nuses Classes, SysUtils;\n\n";
    std::string calls;
    QString ours;
    script::SetSlotTreePartsEnabled(false);  // (a routine's form covers all its statements, or there is none)
    int failed = 0;
    for (int n = 0; n < kPrograms; ++n) {
        const std::string suffix = std::to_string(n);
        const std::string program = maker.main(suffix);
        SCOPED_TRACE(program);
        const std::string module =
            "//@ global\n" + program + "//@ global\nfunction Main: String;\nbegin\n  Result := Main" + suffix + ";\nend;\n";
        const script::RunResult r = slottest::runBothWays(QString::fromStdString(module));
        EXPECT_NE(int(r.outcome), int(script::Outcome::Cancelled));
        failed += r.outcome == script::Outcome::Failed;
        ours += QString::fromStdString("P" + suffix + ": ") + ending(r) + QLatin1Char('\n');
        pascal += program + "\n";
        calls += "  try\n    S := Main" + suffix + ";\n    writeln('P" + suffix +
                 ": ', S);\n  except\n    on E: Exception do\n      writeln('P" + suffix + ": failed ', E.Message);\n  end;\n";
    }
    script::SetSlotTreePartsEnabled(true);
    // (Both the refusals and the programs that run through are drawn often.)
    EXPECT_GT(failed, kPrograms / 10);
    EXPECT_LT(failed, kPrograms * 9 / 10);
    pascal += "var\n  S: String;\nbegin\n" + calls + "end.\n";
    std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("lists"), pascal);
    if (!theirs)
        return;
    static const QRegularExpression index(QStringLiteral("List index \\((-?\\d+)\\) out of bounds"));
    theirs->replace(index, QStringLiteral("List index out of bounds (\\1)"));
    const QStringList theirLines = theirs->split(QLatin1Char('\n'));
    const QStringList ourLines = ours.split(QLatin1Char('\n'));
    ASSERT_EQ(theirLines.size(), ourLines.size());
    for (qsizetype i = 0; i < ourLines.size(); ++i)
        EXPECT_EQ(theirLines[i], ourLines[i]);
}

}  // namespace list_generator
