// Programs: headings and declarations, the lookup of names, syntax error texts, running,
// run failures, cancelling, and the lifetime of temporaries across a nested program run.

#include "report/script/program.h"

#include "report/script/enum_types.h"
#include "report/script/errors.h"
#include "report/script/expression.h"
#include "report/script/program_stream.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/values.h"
#include "report/script/tests/known_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <utility>

namespace {

std::unique_ptr<TraProgram> compiled(const QString& source) {
    auto p = std::make_unique<TraProgram>();
    p->SetSource(source);
    p->CompileProgram();
    return p;
}

QStringList errors(const TraProgram& p) {
    QStringList list;
    for (int i = 0; i < p.SyntaxErrorCount(); ++i)
        list << QStringLiteral("%1:%2 %3 %4")
                    .arg(p.SyntaxErrors(i)->LineNo)
                    .arg(p.SyntaxErrors(i)->CharPos)
                    .arg(p.SyntaxErrors(i)->ErrorCode)
                    .arg(p.SyntaxErrors(i)->Msg);
    return list;
}

TEST(ScriptProgram, a_heading_makes_parameters_and_the_result) {
    auto p = compiled(QStringLiteral("function F(a: Integer; var b: String; const c, d: Date): Integer;\nbegin\nend;"));
    ASSERT_TRUE(p->Compiled()) << errors(*p).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(p->IsFunctionType);
    EXPECT_EQ(p->ProgramName, QStringLiteral("F"));
    ASSERT_EQ(p->ParamCount(), 4);
    const struct {
        const char* name;
        TraDataType type;
        bool readOnly;
    } params[] = {{"a", TraDataType::daInteger, true},
                  {"b", TraDataType::daString, false},
                  {"c", TraDataType::daDate, true},
                  {"d", TraDataType::daDate, true}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(params[i].name);
        EXPECT_EQ(p->Params(i)->VarName, QLatin1String(params[i].name));
        EXPECT_EQ(p->Params(i)->DataType(), params[i].type);
        EXPECT_EQ(p->Params(i)->IsReadOnly, params[i].readOnly);
    }
    auto* result = dynamic_cast<TraVariableValue*>(p->ResultValue());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->VarName, QStringLiteral("Result"));
    EXPECT_EQ(p->FindVariable(QStringLiteral("RESULT")).node, result);
}

TEST(ScriptProgram, names_resolve_in_lookup_order) {
    auto p = compiled(QStringLiteral("function F(Result: String; a: Integer): Integer;\n"
                                     "const k = 3; clue = 'x';\nvar v: Integer;\nbegin\nend;"));
    ASSERT_TRUE(p->Compiled()) << errors(*p).join(QLatin1Char('\n')).toStdString();
    // "Result" of a function comes before a parameter of that name.
    EXPECT_EQ(p->FindIdentifier(QStringLiteral("result")).node, p->ResultValue());
    EXPECT_EQ(p->FindIdentifier(QStringLiteral("A")).node, p->Params(1));
    EXPECT_EQ(p->FindIdentifier(QStringLiteral("V")).node, p->Variables(0));
    EXPECT_EQ(p->FindIdentifier(QStringLiteral("K")).node, p->Constants(0));
    const struct {
        const char* name;
        const char* found;
    } names[] = {
        {"clRed", "TraIntegerValue 255"},
        {"dtScreen", "TraStringValue Screen"},
        {"Null", "TraVariantValue "},
        {"nil", "TraObjectValue nil"},
        {"utInches", "TraEnumValue utInches"},
        {"TRUE", "TraBooleanValue True"},
        {"TComponent", "TraClassValue TComponent"},
        {"Integer", "TraClassValue Integer"},
        {"nothing", ""},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        script::FoundValue found = p->FindIdentifier(QString::fromLatin1(n.name));
        EXPECT_EQ(found ? found.node->ClassName() + QLatin1Char(' ') + found.node->GetText() : QString(),
                  QString::fromUtf8(n.found));
        if (found) {
            EXPECT_NE(found.owned, nullptr);
        }
    }
}

TEST(ScriptProgram, a_failed_compile_keeps_only_its_errors) {
    auto p = compiled(QStringLiteral("function F(a: Integer): Integer;\nvar x: Integer;\nbegin\n  x := 1;\n  x := ;\nend;"));
    EXPECT_FALSE(p->Compiled());
    EXPECT_EQ(p->ParamCount(), 0);
    EXPECT_EQ(p->VariableCount(), 0);
    EXPECT_EQ(p->StatementCount(), 0);
    EXPECT_EQ(p->ResultValue(), nullptr);
    EXPECT_EQ(errors(*p), QStringList{"5:7 -1 Expected: identifier, number, string, type, '(', '-', '+' or 'not', "
                                      "but found ';' instead."});
    EXPECT_EQ(p->SyntaxErrors(0)->ErrorText(),
              QStringLiteral("Error: F, Line 5: Expected: identifier, number, string, type, '(', '-', '+' or 'not', "
                             "but found ';' instead."));
}

TEST(ScriptProgram, expected_token_messages_name_the_kinds_in_order) {
    TraParser lexer;
    lexer.Parse(QStringLiteral("x"));
    const TraToken* x = lexer.Tokens(0);
    EXPECT_EQ(script::BuildSyntaxErrorMessage(
                  x, {TraTokenType::ttDotDot, TraTokenType::ttColon, TraTokenType::ttComma}, script::kExpectedToken),
              QStringLiteral("Expected: ':', ',' or '..', but found 'x' instead."));
    EXPECT_EQ(script::BuildSyntaxErrorMessage(x, {TraTokenType::ttThen}, script::kExpectedToken),
              QStringLiteral("Expected: 'then', but found 'x' instead."));
    EXPECT_EQ(script::BuildSyntaxErrorMessage(x, {}, script::kMissingRightParen),
              QStringLiteral("Missing a right parenthesis."));
    EXPECT_EQ(script::BuildSyntaxErrorMessage(x, {}, script::kNotTypeIdentifier),
              QStringLiteral("'x' is not a type identifier."));
}

TEST(ScriptProgram, system_constants_and_enumerated_values) {
    int colour = 0;
    ASSERT_TRUE(FindColorConstant(QStringLiteral("clSilver"), colour));
    EXPECT_EQ(colour, 0xC0C0C0);
    ASSERT_TRUE(FindColorConstant(QStringLiteral("CLLTGRAY"), colour));
    EXPECT_EQ(colour, 0xC0C0C0);
    int misspelt = 0, spelt = 0;
    ASSERT_TRUE(FindColorConstant(QStringLiteral("clHightlightText"), misspelt));
    ASSERT_TRUE(FindColorConstant(QStringLiteral("clHighlightText"), spelt));
    EXPECT_EQ(misspelt, spelt);
    QString device;
    ASSERT_TRUE(FindDeviceTypeConstant(QStringLiteral("DTPRINTER"), device));
    EXPECT_EQ(device, QStringLiteral("Printer"));
    EXPECT_EQ(FindSystemConstant(QStringLiteral("clNotAColour")), nullptr);

    const struct {
        const char* name;
        bool found;
        const char* type;
        int ordinal;
    } values[] = {{"utInches", true, "TppUnitType", 1},
                  {"TRUE", true, "Boolean", 1},
                  {"soAscending", true, "TppSortOrderType", 0},
                  {"poLandscape", true, "TPrinterOrientation", 1},
                  {"xyz", false, "", -1}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        QString type;
        int ordinal = 7;
        EXPECT_EQ(FindEnumValue(QString::fromLatin1(v.name), type, ordinal), v.found);
        EXPECT_EQ(type, QLatin1String(v.type));
        EXPECT_EQ(ordinal, v.ordinal);
    }
}

TEST(ScriptProgram, enumerated_types_registered_later_are_found) {
    static const report::EnumType shades{QStringLiteral("TTestShade"), {QStringLiteral("shLight"), QStringLiteral("shDark")}};
    const size_t before = GetEnumTypeList().size();
    QString type;
    int ordinal = 0;
    FindEnumValue(QStringLiteral("utInches"), type, ordinal);  // builds the index
    static const report::EnumType clash{QStringLiteral("TTestClash"), {QStringLiteral("utInches")}};
    RegisterEnumType(shades.name, shades);
    RegisterEnumType(clash.name, clash);
    EXPECT_TRUE(FindEnumValue(QStringLiteral("utInches"), type, ordinal));
    EXPECT_EQ(type, QStringLiteral("TppUnitType"));  // the type registered first wins
    EXPECT_EQ(ordinal, 1);
    UnregisterEnumType(QStringLiteral("TTestClash"));
    EXPECT_TRUE(FindEnumValue(QStringLiteral("SHDARK"), type, ordinal));
    EXPECT_EQ(type, QStringLiteral("TTestShade"));
    EXPECT_EQ(ordinal, 1);
    EXPECT_EQ(FindTypeName(QStringLiteral("ttestshade")), TraDataType::daEnum);
    UnregisterEnumType(QStringLiteral("TTestShade"));
    UnregisterEnumType(QStringLiteral("TNeverRegistered"));
    EXPECT_EQ(GetEnumTypeList().size(), before);
    EXPECT_FALSE(FindEnumValue(QStringLiteral("shDark"), type, ordinal));
}

/// A value whose evaluation runs another program first, as a call of a script function
/// inside an expression does.
class RunsProgram : public TraValue {
public:
    explicit RunsProgram(TraProgram& program) : m_program(program) {}
    std::unique_ptr<TraValue> CreateSame() const override { return nullptr; }
    QString ClassName() const override { return QStringLiteral("RunsProgram"); }
    TraDataType DataType() const override { return TraDataType::daInteger; }
    TraValue* Evaluate() override {
        m_program.Execute();
        return script::MakeTemp<TraIntegerValue>(1);
    }

private:
    TraProgram& m_program;
};

TEST(ScriptProgram, temporaries_of_a_statement_survive_a_program_run_inside_it) {
    auto inner = compiled(QStringLiteral("procedure Inner;\nvar x: Integer;\nbegin\n  x := 1 + 1;\n  x := x * 3 + x;\nend;"));
    ASSERT_TRUE(inner->Compiled());
    // (program run) + (2 * 3): the right operand's product is a temporary made before the
    // left operand runs the program, whose statements free their own temporaries.
    TraExpression sum;
    sum.AllowAssignment = false;
    sum.Operator = TraTokenType::ttPlus;
    sum.SetValue1(script::FoundValue::Owned(std::make_unique<RunsProgram>(*inner)));
    auto product = std::make_unique<TraExpression>();
    product->AllowAssignment = false;
    product->Operator = TraTokenType::ttStar;
    product->SetValue1(script::FoundValue::Owned(std::make_unique<TraIntegerValue>(2)));
    product->SetValue2(script::FoundValue::Owned(std::make_unique<TraIntegerValue>(3)));
    TraExpression* productNode = product.get();
    sum.SetValue2(script::FoundValue::Owned(std::move(product)));

    script::ThrowAwayScope statement;
    TraValue* right = productNode->Execute();
    ASSERT_NE(right, nullptr);
    inner->Execute();
    EXPECT_TRUE(GetThrowAwayBin().Contains(right));
    EXPECT_EQ(right->GetText(), QStringLiteral("6"));
    TraValue* total = sum.Execute();
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->GetText(), QStringLiteral("7"));
}

TEST(ScriptProgram, a_run_failure_names_the_program_line_column_and_cause) {
    auto p = compiled(QStringLiteral("function Ratio: Extended;\nvar n: Integer;\nbegin\n  n := 0;\n"
                                     "  Result := 10 /\n    n;\nend;"));
    ASSERT_TRUE(p->Compiled());
    const script::RunResult r = script::RunProgram(*p);
    EXPECT_EQ(r.outcome, script::Outcome::Failed);
    EXPECT_EQ(r.failure, QStringLiteral("Run failure in Ratio, line 5, column 16: Division by zero"));
    try {
        p->Execute();
        ADD_FAILURE() << "no run failure";
    } catch (const EScriptRunError& e) {
        EXPECT_EQ(e.ProgramName(), QStringLiteral("Ratio"));
        EXPECT_EQ(e.LineNo(), 5);
        EXPECT_EQ(e.CharPos(), 15);
        EXPECT_EQ(e.Cause(), QStringLiteral("Division by zero"));
    }
}

TEST(ScriptProgram, loops_stop_when_the_cancel_flag_is_set_and_name_their_place) {
    const struct {
        const char* source;
        const char* where;
    } cases[] = {
        {"procedure P;\nbegin\n  while True do\n  begin\n  end;\nend;", "Cancelled in P, line 3, column 3"},
        {"procedure P;\nvar i: Integer;\nbegin\n  repeat\n    i := 1;\n  until False;\nend;",
         "Cancelled in P, line 4, column 3"},
        {"procedure P;\nvar i, n: Integer;\nbegin\n  n := 0;\n  for i := 1 to 10 do\n    n := i;\nend;",
         "Cancelled in P, line 5, column 3"},
        {"procedure P;\nvar i, n: Integer;\nbegin\n  for i := 1 to 10 do\n  begin\n    n := i;\n"
         "    while n > 0 do\n      n := n - 1;\n  end;\nend;",
         "Cancelled in P, line 4, column 3"},
    };
    for (bool slotForms : {true, false}) {
        script::SetSlotFormsEnabled(slotForms);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.source);
            auto p = compiled(QString::fromLatin1(c.source));
            ASSERT_TRUE(p->Compiled()) << errors(*p).join(QLatin1Char('\n')).toStdString();
            script::CancelFlag() = true;
            const script::RunResult r = script::RunProgram(*p);
            script::CancelFlag() = false;
            EXPECT_EQ(r.outcome, script::Outcome::Cancelled);
            EXPECT_EQ(r.failure, QString::fromLatin1(c.where));
        }
    }
    script::SetSlotFormsEnabled(true);
}

// Long programs compile and run without nesting a call per statement, arm or term (a chain
// of arms compiled by recursion overflowed the stack): 30,000 statements, case arms,
// else-ifs and terms of a sum.
TEST(ScriptProgram, long_programs_compile_and_run) {
    constexpr int n = 30000;
    QString statements, arms, chain, sum;
    for (int i = 0; i < n; ++i) {
        statements += QStringLiteral("  x := x + %1;\n").arg(i % 7);
        arms += QStringLiteral("    %1: x := %2;\n").arg(i).arg(i * 2);
        chain += QStringLiteral("  %1if k = %2 then\n    x := %3\n").arg(i ? QStringLiteral("else ") : QString()).arg(i).arg(i * 3);
        sum += i ? QStringLiteral(" + 1") : QStringLiteral("1");
    }
    const struct {
        const char* name;
        QString source;
        const char* result;
    } cases[] = {
        {"statements", QStringLiteral("function F: Integer;\nvar x: Integer;\nbegin\n  x := 0;\n") + statements +
                           QStringLiteral("  Result := x;\nend;\n"),
         "89995"},
        {"case arms", QStringLiteral("function F: Integer;\nvar x, k: Integer;\nbegin\n  k := 29998;\n  x := -1;\n"
                                     "  case k of\n") +
                          arms + QStringLiteral("  end;\n  Result := x;\nend;\n"),
         "59996"},
        {"else-ifs", QStringLiteral("function F: Integer;\nvar x, k: Integer;\nbegin\n  k := 29999;\n  x := -1;\n") +
                         chain + QStringLiteral("  ;\n  Result := x;\nend;\n"),
         "89997"},
        {"terms", QStringLiteral("function F: Integer;\nbegin\n  Result := ") + sum + QStringLiteral(";\nend;\n"), "30000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = compiled(c.source);
        ASSERT_TRUE(p->Compiled()) << errors(*p).join(QLatin1Char('\n')).toStdString();
        const script::RunResult r = script::RunProgram(*p);
        EXPECT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
        EXPECT_EQ(r.text, QString::fromLatin1(c.result));
    }
}

// The compiler frees the tokens of the statements it compiled: a long program never has
// more than a few blocks of tokens at once.
TEST(ScriptProgram, a_long_program_holds_only_a_few_blocks_of_tokens_while_compiling) {
    QString body;
    for (int i = 0; i < 20000; ++i)
        body += QStringLiteral("  if x > %1 then\n    x := x - %1\n  else\n    x := x + %2;\n").arg(i % 50).arg(i % 7);
    auto p = compiled(QStringLiteral("function F: Integer;\nvar x: Integer;\nbegin\n  x := 0;\n") + body +
                      QStringLiteral("  Result := x;\nend;\n"));
    ASSERT_TRUE(p->Compiled()) << errors(*p).join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(20000 * 14, 20 * TraParser::kBlockTokens);  // the program spans many blocks
    // The tokens read since tokens were last freed (512) and the last 64 kept, in the blocks
    // they lie in, and the block being read.
    EXPECT_LE(p->Lexer().PeakBlocks() * TraParser::kBlockTokens, 768);
    EXPECT_EQ(script::RunProgram(*p).text, QStringLiteral("26"));
}

// One statement as long as a program: its tokens are freed as the compiler reads it, but for
// those it still holds (its start, the operators waiting for their right operands, the open
// groups'), which are read again for the tree and the errors.
namespace {

/// A function whose body sets N by one statement of aTerms terms (eight a line), then gives N.
QString longStatementProgram(const QString& aHead, const std::function<QString(int)>& aTerm, int aTerms,
                             const QString& aTail) {
    QString text = QStringLiteral("function F: Integer;\nvar\n  N: Integer;\n  S: String;\nbegin\n  N := 3;\n"
                                  "  S := 'Quarry';\n  ") +
                   aHead;
    for (int i = 0; i < aTerms; ++i) {
        text += aTerm(i);
        if (i % 8 == 7)
            text += QStringLiteral("\n   ");
    }
    return text + aTail + QStringLiteral(";\n  Result := N;\nend;\n");
}

}  // namespace

TEST(ScriptProgram, a_long_statement_holds_only_a_few_blocks_of_tokens_and_compiles_as_a_short_one) {
    constexpr int kTerms = 30000;
    long groups = 3;
    for (int i = 0; i < kTerms; ++i)
        groups += ((3 % 7) * (i % 89 + 1) - (i % 89 + 1) / 2) % 5;
    const struct {
        const char* name;
        QString source;
        QString result;
    } cases[] = {
        {"sum of calls", longStatementProgram(QStringLiteral("N := N"), [](int) { return QStringLiteral(" + Length(S)"); },
                                              kTerms, {}),
         QString::number(3 + 6 * kTerms)},
        {"groups", longStatementProgram(QStringLiteral("N := N"),
                                        [](int i) {
                                            const QString k = QString::number(i % 89 + 1);
                                            return QStringLiteral(" + ((3 mod 7) * (%1 + 1 - 1) - (%1 div 2)) mod 5").arg(k);
                                        },
                                        kTerms, {}),
         QString::number(groups)},
        {"a chain inside one group", longStatementProgram(QStringLiteral("N := 2 * (0"),
                                                          [](int) { return QStringLiteral(" + 1"); }, kTerms,
                                                          QStringLiteral(")")),
         QString::number(2 * kTerms)},
        {"a condition", longStatementProgram(QStringLiteral("if (N = 0)"),
                                             [](int i) {
                                                 return i % 2 ? QStringLiteral(" and (Length(S) < %1)").arg(i % 9)
                                                              : QStringLiteral(" or (N > %1)").arg(i % 3 + 3);
                                             },
                                             kTerms, QStringLiteral(" or (N = 3) then N := 7")),
         QStringLiteral("7")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = compiled(c.source);
        ASSERT_TRUE(p->Compiled()) << errors(*p).join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(kTerms * 4, 40 * TraParser::kBlockTokens);  // the statement spans many blocks
        // The tokens read since tokens were last freed (512) and the last 64 kept, in the
        // blocks they lie in, and the blocks of the statement's start, of a token held and of
        // the one being read: blocks of a few tokens, so that what stands is close to what is
        // needed (blocks of 256 stood for 1,024 tokens and more).
        EXPECT_LE(p->Lexer().PeakBlocks() * TraParser::kBlockTokens, 832);
        EXPECT_EQ(script::RunProgram(*p).text, c.result);
    }
    // Errors at the end of a long statement are worded as in a short one and placed at the
    // token found (the ";" where an operand must come) or at the statement's start (the
    // incompatible types of a string added to the sum).
    const auto place = [](const QString& aText, qsizetype aAt) {
        const qsizetype lineStart = aText.lastIndexOf(QLatin1Char('\n'), aAt - 1) + 1;
        return std::pair<int, int>(int(aText.left(aAt).count(QLatin1Char('\n'))) + 1, int(aAt - lineStart));
    };
    for (const bool missingOperand : {true, false}) {
        SCOPED_TRACE(missingOperand ? "missing operand" : "incompatible types");
        const QString end = missingOperand ? QStringLiteral(" + ") : QStringLiteral(" + 'Harbour'");
        const auto term = [](int) { return QStringLiteral(" + 1"); };
        const QString longText = longStatementProgram(QStringLiteral("N := N"), term, kTerms, end);
        const QString shortText = longStatementProgram(QStringLiteral("N := N"), term, 3, end);
        auto p = compiled(longText);
        auto shortOne = compiled(shortText);
        ASSERT_EQ(p->SyntaxErrorCount(), 1) << errors(*p).join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(shortOne->SyntaxErrorCount(), 1);
        const TraSyntaxError& e = *p->SyntaxErrors(0);
        const TraSyntaxError& s = *shortOne->SyntaxErrors(0);
        EXPECT_EQ(e.Msg, s.Msg);
        EXPECT_EQ(e.TokenText, s.TokenText);
        const QString marker = missingOperand ? QStringLiteral(";\n  Result") : QStringLiteral("N := N");
        const auto [longLine, longColumn] = place(longText, longText.indexOf(marker));
        const auto [shortLine, shortColumn] = place(shortText, shortText.indexOf(marker));
        EXPECT_EQ(e.LineNo, longLine);
        EXPECT_EQ(s.LineNo, shortLine);
        EXPECT_EQ(e.CharPos - longColumn, s.CharPos - shortColumn);
    }
}

// Nesting is limited by depth, not by length: a long flat sum compiles, operators nested
// inside each other past the limit do not.
void nesting_counts_depth_not_length() {
    QString flat = QStringLiteral("1");
    QString nested = QStringLiteral("1");
    for (int i = 0; i < 3000; ++i) {
        flat += QStringLiteral(" * 1 + 1 - 1");
        if (i < 1100)
            nested = QStringLiteral("(1 + ") + nested + QStringLiteral(")");
    }
    auto ok = compiled(QStringLiteral("function F: Integer;\nbegin\n  Result := ") + flat + QStringLiteral(";\nend;"));
    ASSERT_TRUE(ok->Compiled()) << errors(*ok).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(script::RunProgram(*ok).text, QStringLiteral("1"));
    auto deep = compiled(QStringLiteral("function F: Integer;\nbegin\n  Result := ") + nested + QStringLiteral(";\nend;"));
    ASSERT_FALSE(deep->Compiled());
    EXPECT_TRUE(errors(*deep).join(QLatin1Char('\n')).contains(QStringLiteral("nested too deeply")));
}

TEST(ScriptProgram, nesting_counts_depth_not_length) {
    knownstack::onStack(knownstack::kDeepStack, nesting_counts_depth_not_length);
}

// Calls nested inside each other's arguments are nested expressions: past the limit they are a
// syntax error with a place, not a compiler that runs out of stack; within it they run.
void calls_nested_in_arguments_past_the_limit_are_refused() {
    struct Case {
        const char* name;
        const char* open;
        const char* close;
        const char* inner;
    };
    const Case cases[] = {
        {"a routine of one argument", "UpperCase(", ")", "'x'"},
        {"a routine of three arguments", "Copy(", ", 1, 5)", "'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int depth : {900, 20000}) {
            const QString text = QString::fromLatin1(c.inner);
            QString opens, closes;
            for (int i = 0; i < depth; ++i) {
                opens += QLatin1String(c.open);
                closes += QLatin1String(c.close);
            }
            const QString body = QStringLiteral("  S := ") + opens + text + closes + QStringLiteral(";\n  Result := Length(S);\n");
            auto p = compiled(QStringLiteral("function F: Integer;\nvar\n  S: String;\nbegin\n") + body +
                              QStringLiteral("end;\n"));
            if (depth < script::kMaxNesting) {
                ASSERT_TRUE(p->Compiled()) << errors(*p).join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(script::RunProgram(*p).text, QStringLiteral("1"));
            } else {
                ASSERT_FALSE(p->Compiled());
                EXPECT_TRUE(errors(*p).join(QLatin1Char('\n')).contains(QStringLiteral("nested too deeply")));
            }
        }
    }
}

TEST(ScriptProgram, calls_nested_in_arguments_past_the_limit_are_refused) {
    knownstack::onStack(knownstack::kDeepStack, calls_nested_in_arguments_past_the_limit_are_refused);
}

// Every expected-token message says what was expected, with the place of the token found.
TEST(ScriptProgram, syntax_errors_say_what_was_expected_and_where) {
    const struct {
        const char* source;
        const char* error;  ///< "line:position code message"
    } cases[] = {
        {"function F: Integer;\nvar L: TStringList;\nbegin\n  Result := L.Foo;\nend;",
         "4:14 -1 Expected: a member of TStringList, but found 'Foo' instead."},
        {"function F: Integer;\nvar L: TStringList;\nbegin\n  Result := L[1] + 1;\nend;", nullptr},
        {"function F: Integer;\nbegin\n  Result := 1 +;\nend;", nullptr},
        {"procedure P;\nbegin\n  if 1 = 1 then x\nend;", nullptr},
        {"procedure P;\nbegin\n  ShowMessage('a') 5;\nend;", nullptr},
        {"procedure P;\nvar i: Integer;\nbegin\n  for i := 1 to 2 do ;\nend;", nullptr},
        {"procedure P;\nvar i: Integer;\nbegin\n  case i of 1: ; end;\nend;", nullptr},
        {"procedure P;\nbegin\n  Frobnicate.Left := 1;\nend;", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto p = compiled(QString::fromLatin1(c.source));
        ASSERT_GT(p->SyntaxErrorCount(), 0);
        const TraSyntaxError* e = p->SyntaxErrors(0);
        EXPECT_GT(e->LineNo, 0);
        if (e->ErrorCode == script::kExpectedToken) {
            EXPECT_TRUE(e->Msg.startsWith(QStringLiteral("Expected: ")) && !e->Msg.startsWith(QStringLiteral("Expected: ,")))
                << e->Msg.toStdString();
        }
        if (c.error) {
            EXPECT_EQ(errors(*p).at(0), QString::fromLatin1(c.error));
        }
    }
}

// A lexical error is what a compile reports, alone, wherever it stands: after a syntax
// error, far past where the compiler stopped, or two of them many blocks of tokens apart
// (the compiler reads its tokens as a stream).
TEST(ScriptProgram, lexical_errors_are_reported_alone_wherever_they_stand) {
    QString filler;
    for (int i = 0; i < 3000; ++i)
        filler += QStringLiteral("  x := x + %1;\n").arg(i);
    const struct {
        const char* name;
        QString source;
        QStringList errors;
    } cases[] = {
        {"after a syntax error",
         QStringLiteral("function F: Integer;\nbegin\n  Result := ;\n  x := 'open\nend;"),
         {QStringLiteral("4:7 10 Parser error.")}},
        {"two, blocks apart",
         QStringLiteral("procedure P;\nvar x: Integer;\nbegin\n  x := 1 \u00e9 2;\n") + filler +
             QStringLiteral("  x := 'open\nend;"),
         {QStringLiteral("4:9 10 Parser error."), QStringLiteral("3005:7 10 Parser error.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = compiled(c.source);
        EXPECT_FALSE(p->Compiled());
        EXPECT_EQ(errors(*p), c.errors);
        EXPECT_EQ(p->ProgramType, TraTokenType::ttUnknown);
    }
}

// A time limit reaches the compiler: a cancel seen while compiling stops the compile with
// the place it reached; a flag left set by an earlier run does not stop a new compile.
TEST(ScriptProgram, a_cancel_reaches_the_compiler) {
    QString source = QStringLiteral("procedure P;\nvar x: Integer;\nbegin\n");
    for (int i = 0; i < 20000; ++i)
        source += QStringLiteral("  x := x + 1;\n");
    source += QStringLiteral("end;\n");
    script::CancelFlag() = true;
    auto stale = compiled(source);
    EXPECT_TRUE(stale->Compiled());
    script::CancelFlag() = false;

    TraProgram p;
    p.SetSource(source);
    // The flag is set once the compile has started (as a timer or a Cancel button sets it).
    p.OnCompileStart = [](TraProgram*, bool&) { script::CancelFlag() = true; };
    bool cancelled = false;
    try {
        p.CompileProgram();
    } catch (const script::CancelSignal& c) {
        cancelled = true;
        EXPECT_TRUE(c.compiling);
        EXPECT_EQ(c.programName, QStringLiteral("P"));
        EXPECT_GT(c.lineNo, 3);
        EXPECT_TRUE(c.Text().startsWith(QStringLiteral("Cancelled while compiling in P, line "))) << c.Text().toStdString();
    }
    script::CancelFlag() = false;
    p.OnCompileStart = nullptr;
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(p.Compiled());
    EXPECT_EQ(p.StatementCount(), 0);
    p.CompileProgram();
    EXPECT_TRUE(p.Compiled());

    // A text of lexical errors (every line an unterminated string) is lexed to its end for
    // them after the compiler stopped: the cancel reaches that too, and the listing of them.
    QString broken = QStringLiteral("procedure Q;\nbegin\n");
    for (int i = 0; i < 60000; ++i)
        broken += QStringLiteral("  'unclosed\n");
    broken += QStringLiteral("end;\n");
    TraProgram q;
    q.SetSource(broken);
    q.OnCompileStart = [](TraProgram*, bool&) { script::CancelFlag() = true; };
    cancelled = false;
    try {
        q.CompileProgram();
    } catch (const script::CancelSignal& c) {
        cancelled = true;
        EXPECT_TRUE(c.compiling);
        // (The place the lexing reached, as every other compile's cancel names it.)
        EXPECT_GT(c.lineNo, 2);
        EXPECT_TRUE(c.Text().startsWith(QStringLiteral("Cancelled while compiling in Q, line "))) << c.Text().toStdString();
    }
    script::CancelFlag() = false;
    q.OnCompileStart = nullptr;
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(q.Compiled());
    EXPECT_EQ(q.SyntaxErrorCount(), 0);
    q.CompileProgram();
    // (The first thousand kept, every one counted.)
    EXPECT_EQ(q.SyntaxErrorCount(), TraParser::kKeptErrors);
    EXPECT_EQ(q.SyntaxErrorTotal(), 60000);

    // Random bytes (no heading, so no program's name): the cancel names the line and column
    // the compile reached.
    std::mt19937 draw(165u);
    QByteArray bytes(1 << 20, '\0');
    for (char& b : bytes)
        b = char(draw() & 0xFF);
    TraProgram r;
    r.SetSource(QString::fromLatin1(bytes));
    r.OnCompileStart = [](TraProgram*, bool&) { script::CancelFlag() = true; };
    cancelled = false;
    try {
        r.CompileProgram();
    } catch (const script::CancelSignal& c) {
        cancelled = true;
        EXPECT_TRUE(c.compiling);
        EXPECT_GT(c.lineNo, 0);
        EXPECT_TRUE(c.Text().startsWith(QStringLiteral("Cancelled while compiling, line "))) << c.Text().toStdString();
        EXPECT_TRUE(c.Text().contains(QStringLiteral(", column "))) << c.Text().toStdString();
    }
    script::CancelFlag() = false;
    EXPECT_TRUE(cancelled);
}

TEST(ScriptProgram, default_sources_and_body_lines) {
    TraProgram f;
    f.ProgramName = QStringLiteral("Total");
    f.ProgramType = TraTokenType::ttFunction;
    f.CreateDefaultSource();
    EXPECT_EQ(f.Source(), QStringLiteral("function Total: Variant;\r\nbegin\r\n\r\n  Result := \r\n\r\nend;\r\n"));
    EXPECT_EQ(f.BodyStartLine(), 2);
    EXPECT_EQ(f.BodyEndLine(), 4);
    f.SetBodyText(QStringLiteral("  Result := 42;"));
    EXPECT_EQ(f.Source(), QStringLiteral("function Total: Variant;\r\nbegin\r\n  Result := 42;\r\nend;\r\n"));
    f.CompileProgram();
    ASSERT_TRUE(f.Compiled());
    EXPECT_EQ(script::RunProgram(f).text, QStringLiteral("42"));

    TraConstProgram c;
    c.ProgramName = QStringLiteral("GlobalConst");
    c.CreateDefaultSource();
    EXPECT_EQ(c.Source(), QStringLiteral("procedure GlobalConst;\r\nconst\r\n   \r\nbegin\r\n\r\nend;\r\n"));
}

TEST(ScriptProgram, the_source_is_kept_with_crlf_line_breaks_and_a_last_break) {
    struct Case {
        QString given;
        QString kept;
        QString heading;
        QString afterHeading;
    };
    const Case cases[] = {
        {QString(), QString(), QString(), QString()},
        {QStringLiteral("\n"), QStringLiteral("\r\n"), QString(), QString()},
        {QStringLiteral("procedure P;"), QStringLiteral("procedure P;\r\n"), QStringLiteral("procedure P;"), QString()},
        {QStringLiteral("procedure P;\nbegin\nend;"), QStringLiteral("procedure P;\r\nbegin\r\nend;\r\n"),
         QStringLiteral("procedure P;"), QStringLiteral("begin\r\nend;\r\n")},
        {QStringLiteral("procedure P;\rbegin\r\nend;\n\n"), QStringLiteral("procedure P;\r\nbegin\r\nend;\r\n\r\n"),
         QStringLiteral("procedure P;"), QStringLiteral("begin\r\nend;\r\n\r\n")},
        {QStringLiteral("procedure P;\r\r\nend;\r\n"), QStringLiteral("procedure P;\r\n\r\nend;\r\n"),
         QStringLiteral("procedure P;"), QStringLiteral("\r\nend;\r\n")},
    };
    for (const Case& c : cases) {
        TraProgram p;
        p.SetSource(c.given);
        EXPECT_EQ(p.Source(), c.kept) << c.given.toStdString();
        EXPECT_EQ(p.GetHeading(), c.heading) << c.given.toStdString();
        EXPECT_EQ(p.GetTextAfterHeading(), c.afterHeading) << c.given.toStdString();
    }
    // The same lines with other breaks are no change: the compiled tree stays.
    auto p = compiled(QStringLiteral("function F: Integer;\r\nbegin\r\n  Result := 1;\r\nend;\r\n"));
    ASSERT_TRUE(p->Compiled());
    p->SetSource(QStringLiteral("function F: Integer;\nbegin\n  Result := 1;\nend;"));
    EXPECT_TRUE(p->Compiled());
    EXPECT_EQ(p->StatementCount(), 1);
}

// A source whose every character is Latin-1 is kept in one byte a character and read in
// place by the compiler; any other is kept as UTF-16. Either way the program must give the
// same source back (whole, by line, through the program stream), the same results and the
// same errors at the same places (columns count characters). Each source is also compiled
// with a comment beyond Latin-1 after its end, which keeps it as UTF-16: the same again.
TEST(ScriptProgram, a_source_reads_back_and_compiles_the_same_in_either_form) {
    struct Case {
        const char* name;
        QString source;
        QString result;  ///< the run's answer, when it compiles
        QStringList errors;
        QStringList wideErrors = {};  ///< kept as UTF-16 (a comment added) when they differ
    };
    const QString mixed = QStringLiteral("function F: Integer;\rvar x: Integer;\n\r\nbegin\r\n  x := 3;\r\r  Result := x * 7;\nend;");
    const Case cases[] = {
        {"ASCII", QStringLiteral("function F: Integer;\r\nbegin\r\n  Result := Length('abc') + 1;\r\nend;\r\n"),
         QStringLiteral("4"), {}},
        {"Latin-1 accents in strings", QStringLiteral("function F: String;\nbegin\n  Result := 'Caf\u00e9 ' + 'Gr\u00f6\u00dfe \u00ff';\nend;"),
         QStringLiteral("Caf\u00e9 Gr\u00f6\u00dfe \u00ff"), {}},
        {"Latin-1 in a comment", QStringLiteral("function F: Integer;\n{ r\u00e9gl\u00e9 \u00e0 c\u00f4t\u00e9 }\nbegin\n  Result := 2;\nend;"),
         QStringLiteral("2"), {}},
        {"beyond Latin-1 in a string", QStringLiteral("function F: String;\nbegin\n  Result := '5 \u20ac';\nend;"),
         QStringLiteral("5 \u20ac"), {}},
        {"beyond Latin-1 in a comment", QStringLiteral("function F: Integer;\nbegin\n  {\u03a9} Result := 5;\nend;"),
         QStringLiteral("5"), {}},
        {"beyond 16 bits in a string", QStringLiteral("function F: String;\nbegin\n  Result := 'a\U0001F600b';\nend;"),
         QStringLiteral("a\U0001F600b"), {}},
        {"CR, LF and CR LF mixed", mixed, QStringLiteral("21"), {}},
        // (At the end of the text: of its one empty line, or of the comment the wide form adds.)
        {"empty", QString(), QString(), {QStringLiteral("1:0 12 Unexpected end of source.")},
         {QStringLiteral("1:3 12 Unexpected end of source.")}},
        {"an error after accents", QStringLiteral("function F: Integer;\nbegin\n  Result := Length('\u00e9\u00e8') + ;\nend;"), QString(),
         {QStringLiteral("3:27 -1 Expected: identifier, number, string, type, '(', '-', '+' or 'not', but found ';' instead.")}},
        {"an error after a character beyond 16 bits",
         QStringLiteral("function F: Integer;\nbegin\n  Result := Length('\U0001F600') + ;\nend;"), QString(),
         {QStringLiteral("3:26 -1 Expected: identifier, number, string, type, '(', '-', '+' or 'not', but found ';' instead.")}},
        {"a Latin-1 character outside a string", QStringLiteral("function F: Integer;\r\nbegin\r\n  Result := 1 \u00e9 2;\r\nend;"),
         QString(), {QStringLiteral("3:14 10 Parser error.")}},
    };
    // The source as kept: CR LF breaks and a last break.
    const auto keptForm = [](QString text) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    };
    const auto answer = [](TraProgram& p) {
        return p.Compiled() ? script::RunProgram(p).text : QString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString kept = keptForm(c.source);
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(wide ? "kept as UTF-16" : "as given");
            const QString given = wide ? c.source + QStringLiteral("{\u03a9}") : c.source;
            const QString keptGiven = wide ? keptForm(given) : kept;
            auto p = compiled(given);
            const QStringList& expectedErrors = wide && !c.wideErrors.isEmpty() ? c.wideErrors : c.errors;
            EXPECT_EQ(p->SourceText().IsLatin1(),
                      std::all_of(given.begin(), given.end(), [](QChar ch) { return ch.unicode() < 0x100; }));
            EXPECT_EQ(p->Source(), keptGiven);
            EXPECT_EQ(errors(*p), expectedErrors);
            EXPECT_EQ(answer(*p), c.result);
            // By line, and the heading, as the explorer and the editor read them.
            const QStringList lines = keptGiven.split(QStringLiteral("\r\n")).mid(0, keptGiven.count(QStringLiteral("\r\n")));
            ASSERT_EQ(p->LineCount(), lines.size());
            for (int i = 0; i <= lines.size(); ++i)
                EXPECT_EQ(p->SourceLine(i), i < lines.size() ? lines[i] : QString()) << i;
            EXPECT_EQ(p->GetHeading(), lines.value(0));
            EXPECT_EQ(p->GetTextAfterHeading(), lines.isEmpty() ? QString() : keptGiven.mid(lines[0].size() + 2));
            // The body as the editor shows it, and set again: no change.
            if (!given.isEmpty()) {
                p->SetBodyText(p->GetBodyText());
                EXPECT_EQ(p->Source(), keptGiven);
            }
            // The same text with other breaks is no change: the compiled program stays.
            const bool wasCompiled = p->Compiled();
            p->SetSource(given);
            EXPECT_EQ(p->Compiled(), wasCompiled);
            // Written to a program stream and read back.
            TraProgramWriter writer;
            writer.WriteProgram(*p);
            TraProgramReader reader(writer.Finish());
            std::unique_ptr<TraProgram> read;
            reader.OnProgramRead = [&](std::unique_ptr<TraProgram> q) { read = std::move(q); };
            reader.ReadPrograms();
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->Source(), keptGiven);
            EXPECT_TRUE(read->SourceText() == p->SourceText());
            read->Loading = false;
            read->CompileProgram();
            EXPECT_EQ(errors(*read), expectedErrors);
            EXPECT_EQ(answer(*read), c.result);
        }
    }
}

TEST(ScriptProgram, changing_the_source_drops_the_compiled_tree) {
    auto p = compiled(QStringLiteral("function F: Integer;\nvar x: Integer;\nbegin\n  Result := 1;\nend;"));
    ASSERT_TRUE(p->Compiled());
    EXPECT_EQ(p->StatementCount(), 1);
    p->SetSource(QStringLiteral("function F: Integer;\nbegin\n  Result := 2;\nend;"));
    EXPECT_FALSE(p->Compiled());
    EXPECT_TRUE(p->SourceModified);
    EXPECT_EQ(p->StatementCount(), 0);
    EXPECT_EQ(p->VariableCount(), 0);
    p->CompileProgram(true);
    ASSERT_TRUE(p->Compiled());
    EXPECT_EQ(script::RunProgram(*p).text, QStringLiteral("2"));
}

}  // namespace
