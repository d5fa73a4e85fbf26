// Dates in the slot form: routines taking or giving a date, date variables and the
// assignment of a date, built in the form (parts on the tree switched off, so F takes a form
// only when all of it is the form's own) and giving what the node tree gives. Every date
// here is encoded from fixed numbers and shown with an explicit format: nothing depends on
// today's date, the time zone or the machine's locale.

#include "report/script/slot_form.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

namespace {

const char* kDatesMain = "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n";

struct DateCase {
    const char* name;
    const char* function;  ///< F(N: Integer): String, N = 3
    const char* expected;  ///< the result's text, or the failure's
};

const DateCase kDateCases[] = {
    {"a date routine's result straight into a date parameter",
     "function F(N: Integer): String;\nbegin\n  Result := FormatDateTime('yyyymmdd', EncodeDate(2024, 2, 29));\nend;\n",
     "20240229"},
    {"a date variable assigned and read back",
     "function F(N: Integer): String;\nvar\n  D: DateTime;\nbegin\n  D := EncodeDate(2023, 12, 31);\n"
     "  Result := FormatDateTime('yyyy-mm-dd', D);\nend;\n",
     "2023-12-31"},
    {"one date variable into another, of the Date and Time classes",
     "function F(N: Integer): String;\nvar\n  A: DateTime;\n  B: Date;\n  T: Time;\nbegin\n"
     "  A := EncodeDate(1999, 7, 4);\n  B := A;\n  T := EncodeTime(13, 45, 30, 0);\n"
     "  Result := FormatDateTime('yyyymmdd', B) + FormatDateTime('hhnnss', T);\nend;\n",
     "19990704134530"},
    {"DecodeDate writes back into Integer variables",
     "function F(N: Integer): String;\nvar\n  Y, M, D: Integer;\nbegin\n"
     "  DecodeDate(EncodeDate(1999, 7, 4 + N), Y, M, D);\n  Result := IntToStr(Y * 10000 + M * 100 + D);\nend;\n",
     "19990707"},
    {"EncodeTime and DecodeTime through a Time variable",
     "function F(N: Integer): String;\nvar\n  T: Time;\n  H, Mi, S, Ms: Integer;\nbegin\n"
     "  T := EncodeTime(13, 45, 30, 250);\n  DecodeTime(T, H, Mi, S, Ms);\n"
     "  Result := IntToStr(H) + ':' + IntToStr(Mi) + ':' + IntToStr(S) + '.' + IntToStr(Ms);\nend;\n",
     "13:45:30.250"},
    {"DayOfWeek in a loop over the months",
     "function F(N: Integer): String;\nvar\n  D: DateTime;\n  I: Integer;\nbegin\n  Result := '';\n"
     "  for I := 1 to 12 do\n  begin\n    D := EncodeDate(2024, I, 1);\n"
     "    Result := Result + IntToStr(DayOfWeek(D));\n  end;\nend;\n",
     "256247251361"},
    {"a date local in a recursive function keeps each call's value",
     "function F(N: Integer): String;\nvar\n  D: DateTime;\n  S: String;\nbegin\n"
     "  D := EncodeDate(2000 + N, 1, 1);\n  S := '';\n  if N > 0 then\n    S := F(N - 1);\n"
     "  Result := S + FormatDateTime('yy', D);\nend;\n",
     "00010203"},
    {"a date routine's failure names its line and column",
     "function F(N: Integer): String;\nvar\n  D: DateTime;\nbegin\n  D := EncodeDate(2024, 10 + N, 1);\n"
     "  Result := 'not reached';\nend;\n",
     ""},
};

QString datesModule(const char* aFunction) {
    return QStringLiteral("//@ global\n") + QString::fromLatin1(aFunction) + QString::fromLatin1(kDatesMain);
}

TEST(SlotDates, date_programs_run_in_the_form_as_on_the_tree) {
    script::SetSlotTreePartsEnabled(false);
    for (const DateCase& c : kDateCases) {
        SCOPED_TRACE(c.name);
        const script::RunResult r = slottest::runBothWays(datesModule(c.function));
        if (*c.expected) {
            EXPECT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
            EXPECT_EQ(r.text, QString::fromLatin1(c.expected));
        } else {
            EXPECT_EQ(r.outcome, script::Outcome::Failed);
            EXPECT_TRUE(r.failure.contains(QStringLiteral("line 5, column"))) << r.failure.toStdString();
        }
    }
    script::SetSlotTreePartsEnabled(true);
}

// A program past 32 K characters takes its form while it compiles, each statement's tree
// freed as it is built but for the nodes the form keeps (the date routines' own).
TEST(SlotDates, a_long_program_of_date_calls_built_while_it_compiles) {
    QString body;
    for (int i = 0; i < 500; ++i)
        body += QStringLiteral("  D := EncodeDate(2000 + N + %1, %2, %3);\n  Result := Result + FormatDateTime('yymmdd', D);\n")
                    .arg(i % 20)
                    .arg(1 + i % 12)
                    .arg(1 + i % 28);
    const QString function = QStringLiteral("function F(N: Integer): String;\nvar\n  D: DateTime;\nbegin\n  Result := '';\n") +
                             body + QStringLiteral("end;\n");
    ASSERT_GT(function.size(), 32 * 1024);
    script::SetSlotTreePartsEnabled(false);
    const script::RunResult r =
        slottest::runBothWays(QStringLiteral("//@ global\n") + function + QString::fromLatin1(kDatesMain));
    script::SetSlotTreePartsEnabled(true);
    ASSERT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
    EXPECT_EQ(r.text.size(), 500 * 6);
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("030101040202050303")));
}

// Date arithmetic and comparisons stay on the tree (a date's own operators: a date plus a
// number of days, a date compared only with a date or a Double), beside date calls built in
// the form: the same results both ways.
TEST(SlotDates, date_operators_on_the_tree_beside_date_calls_in_the_form) {
    const char* function =
        "function F(N: Integer): String;\nvar\n  A, B: DateTime;\nbegin\n  A := EncodeDate(2024, 2, 28);\n"
        "  B := A + N;\n  Result := FormatDateTime('yyyymmdd', B);\n  if B > A then\n"
        "    Result := Result + ' later';\n  if A = EncodeDate(2024, 2, 28) then\n    Result := Result + ' same';\nend;\n";
    const script::RunResult r = slottest::runBothWays(datesModule(function));
    EXPECT_EQ(r.text, QStringLiteral("20240302 later same"));
}

}  // namespace
