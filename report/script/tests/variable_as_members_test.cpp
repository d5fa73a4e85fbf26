// A report variable's As members written and read in turn: each one keeps its value in a field
// of its own kind (AsInteger beside AsDouble beside AsExtended ...), makes that kind the
// variable's DataType (AsDate and AsTime the date-time), and Value reads and writes the field
// of the DataType in force. An Extended keeps every bit an Extended holds. Each row runs with
// the variable reached four ways: by its name (Variable1), through a variable holding it,
// through a cast of a TObject, and through a routine's Sender cast to TppVariable; each way
// runs on the node tree and in the slot form, which must end alike and give the row's text.
// All the rows, every way, compiled into one Free Pascal program over a class that keeps the
// values as the report variable does (a field a kind, the Extended one an Extended), must
// print what they gave here.

#include "report/script/tests/labels_report.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>

namespace variable_as_members {

struct AsCase {
    const char* name;
    const char* statements;  ///< "V." stands for the variable, reached each way
    const char* expected;    ///< the result's text
};

// Locals of every row: X a Double, E an Extended, S a String, C a Char, Cu a Currency,
// D a TDateTime, I an Integer, W a Variant, U an Extended. (Free Pascal divides Integers, and
// folds a quotient of constants, in double precision, where this language divides in
// Extended: the rows divide the Extended U by I.)
const AsCase kCases[] = {
    {"double_beside_integer",
     "V.AsInteger := 5;\n  V.AsDouble := 2.7;\n  Result := IntToStr(V.AsInteger) + ' ' + FloatToStr(V.AsDouble) + ' ' + "
     "TypeText(V.DataType);",
     "5 2.7 dtDouble"},
    {"integer_after_double",
     "V.AsDouble := 2.7;\n  V.AsInteger := 5;\n  Result := IntToStr(V.AsInteger) + ' ' + FloatToStr(V.AsDouble) + ' ' + "
     "TypeText(V.DataType);",
     "5 2.7 dtInteger"},
    {"double_tenth", "V.AsDouble := 0.1;\n  Result := FloatToStr(V.AsDouble);", "0.1"},
    {"double_read_into_a_double", "V.AsDouble := 0.1;\n  X := V.AsDouble * 3;\n  Result := FloatToStr(X);",
     "0.3"},
    {"extended_third", "I := 3;\n  U := 1;\n  V.AsExtended := U / I;\n  Result := FloatToStr(V.AsExtended * 3 - 1) + ' ' + TypeText(V.DataType);",
     "0 dtExtended"},
    {"extended_into_an_extended", "I := 3;\n  U := 1;\n  V.AsExtended := U / I;\n  E := V.AsExtended;\n  Result := FloatToStr(E * 3 - 1);",
     "0"},
    {"extended_from_an_extended", "I := 3;\n  U := 1;\n  E := 2 * U / I;\n  V.AsExtended := E;\n  Result := FloatToStr(V.AsExtended * 3 - 2);", "0"},
    {"extended_grows_in_place",
     "I := 3;\n  U := 1;\n  V.AsExtended := U / I;\n  V.AsExtended := V.AsExtended + U / I;\n  Result := FloatToStr(V.AsExtended * 3 - 2);",
     "0"},
    {"extended_compared", "I := 3;\n  U := 1;\n  V.AsExtended := U / I;\n  if V.AsExtended * 3 = 1 then Result := 'one' else Result := 'not one';",
     "one"},
    {"extended_into_a_double",
     "I := 3;\n  U := 1;\n  V.AsExtended := U / I;\n  X := V.AsExtended;\n  Result := FloatToStr(X) + ' ' + FloatToStr(V.AsDouble);",
     "0.333333333333333 0"},
    {"single_beside_double",
     "V.AsSingle := 0.1;\n  V.AsDouble := 0.25;\n  X := V.AsSingle;\n  Result := FloatToStr(X) + ' ' + "
     "FloatToStr(V.AsDouble) + ' ' + TypeText(V.DataType);",
     "0.100000001490116 0.25 dtDouble"},
    {"currency_rounds_to_ten_thousandths",
     "V.AsCurrency := 1.23456;\n  Cu := V.AsCurrency;\n  Result := CurrToStr(Cu) + ' ' + TypeText(V.DataType);",
     "1.2346 dtCurrency"},
    {"currency_beside_extended",
     "I := 3;\n  U := 1;\n  V.AsExtended := U / I;\n  V.AsCurrency := 7.5;\n  Result := CurrToStr(V.AsCurrency) + ' ' + "
     "FloatToStr(V.AsExtended * 3 - 1);",
     "7.5 0"},
    {"string_and_char_apart",
     "V.AsString := 'abc';\n  V.AsChar := 'x';\n  C := V.AsChar;\n  Result := V.AsString + C + ' ' + TypeText(V.DataType);",
     "abcx dtChar"},
    {"boolean_beside_integer",
     "V.AsBoolean := True;\n  V.AsInteger := 0;\n  if V.AsBoolean then Result := 'T' else Result := 'F';\n"
     "  Result := Result + IntToStr(V.AsInteger) + ' ' + TypeText(V.DataType);",
     "T0 dtInteger"},
    {"date_and_time_are_one_date_time",
     "V.AsInteger := 9;\n  V.AsDate := EncodeDate(2001, 2, 3);\n  D := V.AsTime;\n  X := D;\n"
     "  Result := FloatToStr(X) + ' ' + TypeText(V.DataType);\n  V.AsTime := 0.75;\n  D := V.AsDateTime;\n  X := D;\n"
     "  Result := Result + ' ' + FloatToStr(X) + ' ' + TypeText(V.DataType) + ' ' + IntToStr(V.AsInteger);",
     "36925 dtDateTime 0.75 dtDateTime 9"},
    {"every_member_keeps_its_own",
     "V.AsBoolean := True;\n  V.AsChar := 'q';\n  V.AsCurrency := 2.5;\n  V.AsDateTime := 40000.5;\n"
     "  V.AsDouble := 0.1;\n  I := 3;\n  U := 1;\n  V.AsExtended := U / I;\n  V.AsInteger := -7;\n  V.AsSingle := 1.5;\n  V.AsString := 'end';\n"
     "  D := V.AsDateTime;\n  X := D;\n  C := V.AsChar;\n"
     "  if V.AsBoolean then Result := 'T' else Result := 'F';\n"
     "  Result := Result + ' ' + C + ' ' + CurrToStr(V.AsCurrency) + ' ' + FloatToStr(X) + ' ' + FloatToStr(V.AsDouble) +\n"
     "    ' ' + FloatToStr(V.AsExtended * 3 - 1) + ' ' + IntToStr(V.AsInteger) + ' ' + FloatToStr(V.AsSingle) + ' ' +\n"
     "    V.AsString + ' ' + TypeText(V.DataType);",
     "T q 2.5 40000.5 0.1 0 -7 1.5 end dtString"},
    {"every_member_in_the_other_order",
     "V.AsString := 'start';\n  V.AsSingle := 0.5;\n  V.AsInteger := 12;\n  I := 3;\n  U := 1;\n  V.AsExtended := 2 * U / I;\n"
     "  V.AsDouble := 1.1;\n  V.AsDateTime := 2.25;\n  V.AsCurrency := 0.3;\n  V.AsChar := 'k';\n  V.AsBoolean := False;\n"
     "  D := V.AsDate;\n  X := D;\n  C := V.AsChar;\n"
     "  if V.AsBoolean then Result := 'T' else Result := 'F';\n"
     "  Result := Result + ' ' + C + ' ' + CurrToStr(V.AsCurrency) + ' ' + FloatToStr(X) + ' ' + FloatToStr(V.AsDouble) +\n"
     "    ' ' + FloatToStr(V.AsExtended * 3 - 2) + ' ' + IntToStr(V.AsInteger) + ' ' + FloatToStr(V.AsSingle) + ' ' +\n"
     "    V.AsString + ' ' + TypeText(V.DataType);",
     "F k 0.3 2.25 1.1 0 12 0.5 start dtBoolean"},
    {"value_reads_the_field_in_force",
     "V.AsInteger := 5;\n  V.AsDouble := 2.5;\n  W := V.Value;\n  X := W;\n  Result := FloatToStr(X);\n"
     "  V.AsInteger := 7;\n  W := V.Value;\n  I := W;\n  Result := Result + ' ' + IntToStr(I);\n"
     "  V.AsString := 'txt';\n  W := V.Value;\n  S := W;\n  Result := Result + ' ' + S;",
     "2.5 7 txt"},
    {"value_writes_the_field_in_force",
     "V.AsInteger := 3;\n  V.AsDouble := 1.5;\n  V.Value := 4;\n"
     "  Result := FloatToStr(V.AsDouble) + ' ' + IntToStr(V.AsInteger) + ' ' + TypeText(V.DataType);\n"
     "  V.AsInteger := 3;\n  W := 8;\n  V.Value := W;\n  Result := Result + ' ' + FloatToStr(V.AsDouble) + ' ' + "
     "IntToStr(V.AsInteger);",
     "4 3 dtDouble 4 8"},
    {"data_type_chooses_what_value_reads",
     "V.AsInteger := 5;\n  V.AsDouble := 2.5;\n  V.DataType := dtInteger;\n  W := V.Value;\n  I := W;\n"
     "  Result := IntToStr(I);\n  V.DataType := dtDouble;\n  W := V.Value;\n  X := W;\n"
     "  Result := Result + ' ' + FloatToStr(X);",
     "5 2.5"},
    {"value_of_an_extended",
     "V.AsExtended := 0.5;\n  W := V.Value;\n  X := W;\n  V.Value := 0.25;\n"
     "  Result := FloatToStr(X) + ' ' + FloatToStr(V.AsExtended) + ' ' + TypeText(V.DataType);",
     "0.5 0.25 dtExtended"},
};

/// The ways the rows reach the variable: the text "V." becomes, and whether the row runs in
/// a routine given the variable as Sender.
struct Way {
    const char* name;
    const char* reach;
    bool sender;
};
const Way kWays[] = {
    {"by_name", "Variable1.", false},
    {"variable", "V.", false},
    {"cast", "TppVariable(O).", false},
    {"sender", "TppVariable(Sender).", true},
};

const char* const kLocals = "  X: Double;\n  E, U: Extended;\n  S: String;\n  C: Char;\n  Cu: Currency;\n  D: TDateTime;\n"
                            "  I: Integer;\n  W: Variant;\n";

const char* const kTypeText =
    "function TypeText(T: TppDataType): String;\nbegin\n  case T of\n    dtBoolean: Result := 'dtBoolean';\n"
    "    dtDate: Result := 'dtDate';\n    dtTime: Result := 'dtTime';\n    dtDateTime: Result := 'dtDateTime';\n"
    "    dtInteger: Result := 'dtInteger';\n    dtSingle: Result := 'dtSingle';\n    dtDouble: Result := 'dtDouble';\n"
    "    dtExtended: Result := 'dtExtended';\n    dtCurrency: Result := 'dtCurrency';\n    dtChar: Result := 'dtChar';\n"
    "    dtString: Result := 'dtString';\n  end;\nend;\n";

std::string replaced(std::string aText, const std::string& aFrom, const std::string& aTo) {
    for (size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size()))
        aText.replace(at, aFrom.size(), aTo);
    return aText;
}

/// The row's routines reaching the variable aWay: Rows (given the variable as Sender, for the
/// Sender way) and F giving the row's result. aStart: F's first statement (Free Pascal makes
/// its Variable1 there).
std::string rowRoutines(const AsCase& aCase, const Way& aWay, const std::string& aMark, const std::string& aSuffix,
                        const std::string& aStart) {
    const std::string statements = replaced(aCase.statements, "V.", aWay.reach);
    const std::string name = std::string(aCase.name) + "_" + aWay.name + aSuffix;
    std::string text;
    if (aWay.sender)
        text += aMark + "function Rows_" + name + "(Sender: TObject): String;\nvar\n" + kLocals +
                "begin\n  Result := '';\n  " + statements + "\nend;\n";
    text += aMark + "function F_" + name + ": String;\nvar\n" + kLocals + "  V: TppVariable;\n  O: TObject;\nbegin\n" +
            aStart + "  Result := '';\n  V := Variable1;\n  O := Variable1;\n  " +
            (aWay.sender ? "Result := Rows_" + name + "(Variable1);" : statements) + "\nend;\n";
    return text;
}

/// The Free Pascal class standing for the report variable: a field for each kind, each As
/// member writing its field and the data type, Value the field of the data type as a Variant.
const char* const kPascalVariable = R"(type
  TppDataType = (dtBoolean, dtDate, dtTime, dtDateTime, dtInteger, dtSingle, dtDouble, dtExtended, dtCurrency,
    dtChar, dtString);
  TppVariable = class
  private
    FDataType: TppDataType;
    FBoolean: Boolean;
    FChar: Char;
    FCurrency: Currency;
    FInteger: Integer;
    FDateTime: TDateTime;
    FDouble: Double;
    FExtended: Extended;
    FSingle: Single;
    FString: String;
    procedure SetAsBoolean(A: Boolean);
    procedure SetAsChar(A: Char);
    procedure SetAsCurrency(A: Currency);
    procedure SetAsDateTime(A: TDateTime);
    procedure SetAsDouble(A: Double);
    procedure SetAsExtended(A: Extended);
    procedure SetAsInteger(A: Integer);
    procedure SetAsSingle(A: Single);
    procedure SetAsString(A: String);
    function GetValue: Variant;
    procedure SetValue(A: Variant);
  public
    constructor Create;
    property AsBoolean: Boolean read FBoolean write SetAsBoolean;
    property AsChar: Char read FChar write SetAsChar;
    property AsCurrency: Currency read FCurrency write SetAsCurrency;
    property AsDateTime: TDateTime read FDateTime write SetAsDateTime;
    property AsDate: TDateTime read FDateTime write SetAsDateTime;
    property AsTime: TDateTime read FDateTime write SetAsDateTime;
    property AsDouble: Double read FDouble write SetAsDouble;
    property AsExtended: Extended read FExtended write SetAsExtended;
    property AsInteger: Integer read FInteger write SetAsInteger;
    property AsSingle: Single read FSingle write SetAsSingle;
    property AsString: String read FString write SetAsString;
    property DataType: TppDataType read FDataType write FDataType;
    property Value: Variant read GetValue write SetValue;
  end;

constructor TppVariable.Create;
begin
  FDataType := dtString;
end;
procedure TppVariable.SetAsBoolean(A: Boolean); begin FBoolean := A; FDataType := dtBoolean; end;
procedure TppVariable.SetAsChar(A: Char); begin FChar := A; FDataType := dtChar; end;
procedure TppVariable.SetAsCurrency(A: Currency); begin FCurrency := A; FDataType := dtCurrency; end;
procedure TppVariable.SetAsDateTime(A: TDateTime); begin FDateTime := A; FDataType := dtDateTime; end;
procedure TppVariable.SetAsDouble(A: Double); begin FDouble := A; FDataType := dtDouble; end;
procedure TppVariable.SetAsExtended(A: Extended); begin FExtended := A; FDataType := dtExtended; end;
procedure TppVariable.SetAsInteger(A: Integer); begin FInteger := A; FDataType := dtInteger; end;
procedure TppVariable.SetAsSingle(A: Single); begin FSingle := A; FDataType := dtSingle; end;
procedure TppVariable.SetAsString(A: String); begin FString := A; FDataType := dtString; end;
function TppVariable.GetValue: Variant;
begin
  case FDataType of
    dtBoolean: Result := FBoolean;
    dtDate, dtTime, dtDateTime: Result := FDateTime;
    dtInteger: Result := FInteger;
    dtSingle: Result := FSingle;
    dtDouble: Result := FDouble;
    dtExtended: Result := FExtended;
    dtCurrency: Result := FCurrency;
    dtChar: Result := FChar;
    dtString: Result := FString;
  end;
end;
procedure TppVariable.SetValue(A: Variant);
begin
  if VarIsNull(A) or VarIsEmpty(A) then
    Exit;
  case FDataType of
    dtBoolean: FBoolean := A;
    dtDate, dtTime, dtDateTime: FDateTime := A;
    dtInteger: FInteger := A;
    dtSingle: FSingle := A;
    dtDouble: FDouble := A;
    dtExtended: FExtended := A;
    dtCurrency: FCurrency := A;
    dtChar: FChar := String(A)[1];
    dtString: FString := A;
  end;
end;

var
  Variable1: TppVariable;

)";

TEST(VariableAsMembers, each_as_member_keeps_its_kind_every_way_as_free_pascal_does) {
    slottest::TreeParts treeParts(false);  // (F takes a form only when all of it is the form's)
    std::string pascal = "program asmembers;\n{$mode objfpc}{$H+}\nuses SysUtils, Variants;\n\n";
    pascal += kPascalVariable;
    pascal += kTypeText;
    std::string calls;
    QString ours;
    for (const AsCase& c : kCases) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(std::string(c.name) + " " + way.name);
            const std::string module = "//@ global\n" + std::string(kTypeText) +
                                       rowRoutines(c, way, "//@ global\n", "", "") +
                                       "//@ global\nfunction Main: String;\nbegin\n  Result := F_" + c.name + "_" +
                                       way.name + ";\nend;\n";
            bool treeForm = false, slotForm = false;
            const script::RunResult tree = slottest::runInReport(QString::fromStdString(module), false, treeForm);
            const script::RunResult fast = slottest::runInReport(QString::fromStdString(module), true, slotForm);
            slottest::expectSameEnd(fast, tree);
            EXPECT_EQ(tree.outcome, script::Outcome::Done) << tree.failure.toStdString();
            EXPECT_EQ(tree.text.toStdString(), c.expected) << module;
            const std::string line = std::string(c.name) + " " + way.name;
            ours += QString::fromStdString(line) + QStringLiteral(": ") + tree.text + QLatin1Char('\n');
            pascal += rowRoutines(c, way, "", "", "  Variable1 := TppVariable.Create;\n") + "\n";
            calls += "  writeln('" + line + ": ', F_" + c.name + "_" + way.name + ");\n";
        }
    }
    pascal += "begin\n" + calls + "end.\n";
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("asmembers"), pascal);
    if (theirs) {
        EXPECT_EQ(theirs->toStdString(), ours.toStdString());
    }
}

}  // namespace variable_as_members
