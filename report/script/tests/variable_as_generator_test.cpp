// Random programs writing and reading a report variable's typed members (AsBoolean, AsChar,
// AsCurrency, AsDateTime, AsDate, AsDouble, AsExtended, AsInteger, AsSingle, AsString, AsTime,
// Value, DataType) in every order, reached every way a handler reaches a variable, checked
// against a model of the variable built from its documented rules, not from the code:
//   - the variable keeps one field per kind: Boolean, Char, Currency (the amount times 10,000,
//     a 64-bit integer), Integer (32 bits), one date-time day number (a Double) shared by
//     AsDateTime, AsDate and AsTime, Double, Extended (the 80-bit float), Single, String; a new
//     variable is a dtString variable whose fields are cleared (the date-time field holds the
//     moment it was made, so it is never read before a write);
//   - each As member writes its own field, converted into that field's kind (a Single rounded
//     to single precision, a Currency rounded to the nearest 1/10,000 with ties to even), and
//     switches DataType to its kind (AsDate and AsTime to dtDateTime); each As member reads its
//     own field, whatever DataType is;
//   - DataType written selects another field and changes no field;
//   - Value reads the field DataType selects, as a variant, and writes the variant converted
//     into that field;
//   - the script's own rules around them: a fractional literal and a division are Extended,
//     arithmetic is done in extended precision and gives an Integer when the result has no
//     fractional part and lies in the Integer range (past it, an exact Extended), FloatToStr
//     shows 15 significant digits, a Single or Extended in a variant is a Double.
// The model shares only FloatToStr's formatting with the code under test.
//
// Ways an access reaches Variable1 (a detail band's variable in a report): by name, through a
// TppVariable variable (V1), through a cast of a TObject variable (TppVariable(O1)), through a
// routine's Sender parameter (GetAsDouble(Variable1), PutAsDouble(Variable1, X): the routine's
// parameter has the member's own type), through a cast of a string list's object
// (TppVariable(L.Objects[0])). Each program runs on the node tree and in the slot form; both
// must give the model's text. A fixed seed makes the same programs on every run.
//
// Left out: reading AsChar or the date-time field before either was written (their starting
// values are a NUL character and the current moment); writes the conversions refuse or leave
// undefined (a fractional value to AsInteger, an Integer or Extended argument to a TDateTime
// parameter, a Double to Value of a dtInteger, dtBoolean or dtChar variable, any Value write
// of a kind the selected field does not take); empty and null variants; DataType dtVariant;
// the variable's calculation and reset events and its text (the report is never generated),
// and Text written; several variables (every way reaches the one variable).
// Every program builds no part of its forms to run on the node tree (tree_parts_check.cpp).

#include "report/script/tests/labels_report.h"
#include "report/script/tests/random_text.h"
#include "report/script/values.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace variable_as {

enum class Kind { Boolean, Char, Currency, DateTime, Date, Double, Extended, Integer, Single, String, Time, Value, Type };
const char* const kMembers[] = {"AsBoolean", "AsChar",    "AsCurrency", "AsDateTime", "AsDate",  "AsDouble", "AsExtended",
                                "AsInteger", "AsSingle",  "AsString",   "AsTime",     "Value",   "DataType"};
constexpr int kMemberCount = 13;
/// The parameter and result type of each member's Sender routines (DataType has none).
const char* const kRoutineTypes[] = {"Boolean", "Char",   "Currency", "TDateTime", "TDateTime", "Double", "Extended",
                                     "Integer", "Single", "String",   "TDateTime", "Variant",   ""};

/// The data types, in the order the designer's type selector lists them.
enum class Type { Boolean, Date, Time, DateTime, Integer, Single, Double, Extended, Currency, Char, String };
const char* const kTypes[] = {"dtBoolean", "dtDate",     "dtTime",     "dtDateTime", "dtInteger", "dtSingle",
                              "dtDouble",  "dtExtended", "dtCurrency", "dtChar",     "dtString"};

/// A number source: its text and its value as the script computes it. Integer sources stay
/// Integer (K, K * 3, whole literals); the others are Extended (fractional literals, divisions)
/// or Double (D).
struct Number {
    const char* text;
    long double value;
    bool integer;
    bool isDouble;  ///< the Double local D
};

class VariableModel {
public:
    bool b = false;
    QString c;  ///< empty until written
    std::int64_t currency = 0;
    std::int32_t integer = 0;
    double dateTime = 0;
    bool dateTimeWritten = false;
    double dbl = 0;
    long double extended = 0;
    float single = 0;
    QString string;
    Type type = Type::String;

    /// The selected field as a variant read for FloatToStr: a float variant is a Double.
    long double valueAsFloat() const {
        switch (type) {
            case Type::Integer:
                return integer;
            case Type::Single:
                return double(single);
            case Type::Double:
                return dbl;
            case Type::Extended:
                return double(extended);
            case Type::Currency:
                return double(currency) / 10000.0;
            default:
                return dateTime;
        }
    }
};

/// FloatToStr as the script shows a number.
std::string floatText(long double aValue) { return script::FormatGeneral(aValue, 15).toStdString(); }

/// x * 3 - 1 as the script computes it: each step in extended precision; a whole result is an
/// Integer within the Integer range and stays exact past it, so no step changes the value.
long double timesThreeLessOne(long double aValue) { return aValue * 3 - 1; }

std::int64_t currencyOf(long double aValue) { return std::int64_t(std::nearbyint(aValue * 10000.0L)); }

class ProgramMaker : scripttest::RandomText {
public:
    explicit ProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// Draws a program's body into text() and its expected result into expected().
    void draw() {
        m_model = VariableModel();
        m_text.clear();
        m_expected.clear();
        const int k = 2 + below(5);
        m_k = k;
        static const char* const kDoubles[] = {"0.3", "45000.75", "2.5", "46373.0625"};
        m_dText = pick(kDoubles);
        m_d = std::strtod(m_dText, nullptr);
        m_text += "  K := " + std::to_string(k) + ";\n  D := " + m_dText + ";\n";
        const int count = 6 + below(14);
        for (int i = 0; i < count; ++i) statement();
        // every field that can be read, at the end
        for (Kind kind : {Kind::Boolean, Kind::Integer, Kind::Double, Kind::Single, Kind::Extended, Kind::Currency,
                          Kind::String})
            read(kind, Way::Name);
        if (!m_model.c.isEmpty()) read(Kind::Char, Way::Name);
        if (m_model.dateTimeWritten) read(Kind::DateTime, Way::Name);
    }

    const std::string& text() const { return m_text; }
    const std::string& expected() const { return m_expected; }

private:
    enum class Way { Name, Alias, Cast, Sender, Element };

    static std::string object(Way aWay) {
        switch (aWay) {
            case Way::Alias:
                return "V1";
            case Way::Cast:
                return "TppVariable(O1)";
            case Way::Element:
                return "TppVariable(L.Objects[0])";
            default:
                return "Variable1";
        }
    }
    static std::string readText(Kind aKind, Way aWay) {
        if (aWay == Way::Sender && aKind != Kind::Type)
            return std::string("Get") + kMembers[int(aKind)] + "(Variable1)";
        return object(aWay) + "." + kMembers[int(aKind)];
    }
    std::string writeText(Kind aKind, Way aWay, const std::string& aValue) {
        // (An argument may not begin with a sign: a negative literal is written as 0 minus it,
        // the same value of the same kind.)
        if (aWay == Way::Sender && aKind != Kind::Type)
            return std::string("  Put") + kMembers[int(aKind)] + "(Variable1, " + (aValue[0] == '-' ? "0 " : "") +
                   aValue + ");\n";
        return "  " + object(aWay) + "." + kMembers[int(aKind)] + " := " + aValue + ";\n";
    }
    Way way() { return Way(below(5)); }

    Number number(bool aIntegerOnly) {
        static const Number kIntegers[] = {{"5", 5, true, false},
                                           {"-7", -7, true, false},
                                           {"0", 0, true, false},
                                           {"2147483647", 2147483647, true, false},
                                           {"123456", 123456, true, false}};
        static const Number kFractions[] = {{"2.7", 0, false, false},       {"0.1", 0, false, false},
                                            {"1.23456", 0, false, false},   {"-0.5", 0, false, false},
                                            {"100000.5", 0, false, false},  {"1e-7", 0, false, false},
                                            {"3.4028235e38", 0, false, false}};
        const int k = below(aIntegerOnly ? 7 : 14);
        if (k < 5) return kIntegers[k];
        if (k == 5) return {"K", (long double)m_k, true, false};
        if (k == 6) return {"K * 3", (long double)(m_k * 3), true, false};
        if (k == 7) return {"1 / 3", 1.0L / 3.0L, false, false};
        if (k == 8) return {"2 / 7", 2.0L / 7.0L, false, false};
        if (k == 9) return {"D", (long double)m_d, false, true};
        Number n = kFractions[below(7)];
        n.value = std::strtold(n.text, nullptr);
        return n;
    }

    void write(Kind aKind, Way aWay) {
        VariableModel& m = m_model;
        switch (aKind) {
            case Kind::Boolean: {
                const bool v = below(2) == 0;
                m_text += writeText(aKind, aWay, v ? "True" : "False");
                m.b = v;
                m.type = Type::Boolean;
                return;
            }
            case Kind::Char: {
                static const char* const kChars[] = {"a", "Z", "7", "%"};
                const char* c = pick(kChars);
                m_text += writeText(aKind, aWay, std::string("'") + c + "'");
                m.c = QString::fromLatin1(c);
                m.type = Type::Char;
                return;
            }
            case Kind::String: {
                static const char* const kStrings[] = {"abc", "", "Total 12", "x y"};
                if (below(4) == 0) {
                    m_text += writeText(aKind, aWay, "IntToStr(K)");
                    m.string = QString::number(m_k);
                } else {
                    const char* s = pick(kStrings);
                    m_text += writeText(aKind, aWay, std::string("'") + s + "'");
                    m.string = QString::fromLatin1(s);
                }
                m.type = Type::String;
                return;
            }
            case Kind::Integer: {
                const Number n = number(true);
                m_text += writeText(aKind, aWay, n.text);
                m.integer = std::int32_t(n.value);
                m.type = Type::Integer;
                return;
            }
            case Kind::Double:
            case Kind::Single:
            case Kind::Extended:
            case Kind::Currency: {
                Number n = number(false);
                if (aKind == Kind::Currency && std::fabs(n.value) > 1e14L) n = {"2.7", 2.7L, false, false};
                if (aKind == Kind::Single && std::fabs(n.value) > 3.4e38L) n = {"0.1", 0.1L, false, false};
                if (aKind != Kind::Extended && n.value == 1e-7L && aKind == Kind::Currency) n = {"0.1", 0.1L, false, false};
                m_text += writeText(aKind, aWay, n.text);
                if (aKind == Kind::Double) {
                    m.dbl = double(n.value);
                    m.type = Type::Double;
                } else if (aKind == Kind::Single) {
                    m.single = float(n.value);
                    m.type = Type::Single;
                } else if (aKind == Kind::Extended) {
                    m.extended = n.value;
                    m.type = Type::Extended;
                } else {
                    m.currency = currencyOf(n.value);
                    m.type = Type::Currency;
                }
                return;
            }
            case Kind::DateTime:
            case Kind::Date:
            case Kind::Time: {
                // a TDateTime parameter takes only a date kind or a Double
                const int k = below(aWay == Way::Sender ? 2 : 4);
                double v = 0;
                if (k == 0) {
                    m_text += writeText(aKind, aWay, "D");
                    v = m_d;
                } else if (k == 1) {
                    m_text += writeText(aKind, aWay, "EncodeDate(2026, 12, 17)");
                    v = double(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 17)));
                } else if (k == 2) {
                    m_text += writeText(aKind, aWay, "45000.75");
                    v = 45000.75;
                } else {
                    m_text += writeText(aKind, aWay, "K");
                    v = m_k;
                }
                m.dateTime = v;
                m.dateTimeWritten = true;
                m.type = Type::DateTime;
                return;
            }
            case Kind::Type: {
                Type t = Type(below(11));
                if ((t == Type::Char && m.c.isEmpty()) ||
                    ((t == Type::Date || t == Type::Time || t == Type::DateTime) && !m.dateTimeWritten))
                    t = Type::Double;
                m_text += writeText(aKind, aWay == Way::Sender ? Way::Name : aWay, kTypes[int(t)]);
                m.type = t;
                return;
            }
            case Kind::Value:
                writeValue(aWay);
                return;
        }
    }

    /// Value written with a source the selected field takes.
    void writeValue(Way aWay) {
        VariableModel& m = m_model;
        switch (m.type) {
            case Type::Boolean: {
                const bool v = below(2) == 0;
                m_text += writeText(Kind::Value, aWay, v ? "True" : "False");
                m.b = v;
                return;
            }
            case Type::Char:
                m_text += writeText(Kind::Value, aWay, "'k'");
                m.c = QStringLiteral("k");
                return;
            case Type::String:
                if (below(2) == 0) {
                    m_text += writeText(Kind::Value, aWay, "K");
                    m.string = QString::number(m_k);
                } else {
                    m_text += writeText(Kind::Value, aWay, "'via value'");
                    m.string = QStringLiteral("via value");
                }
                return;
            case Type::Integer:
                m_text += writeText(Kind::Value, aWay, "K * 3");
                m.integer = m_k * 3;
                return;
            case Type::Date:
            case Type::Time:
            case Type::DateTime:
                m_text += writeText(Kind::Value, aWay, "D");
                m.dateTime = m_d;
                return;
            default: {
                const bool fromK = below(2) == 0;
                m_text += writeText(Kind::Value, aWay, fromK ? "K" : "D");
                const long double v = fromK ? (long double)m_k : (long double)m_d;
                if (m.type == Type::Single) m.single = float(double(v));
                if (m.type == Type::Double) m.dbl = double(v);
                if (m.type == Type::Extended) m.extended = double(v);
                if (m.type == Type::Currency) m.currency = currencyOf(double(v));
                return;
            }
        }
    }

    void append(const std::string& aExpression, const std::string& aExpected) {
        m_text += "  Result := Result + " + aExpression + " + ',';\n";
        m_expected += aExpected + ",";
    }

    void read(Kind aKind, Way aWay) {
        const VariableModel& m = m_model;
        const std::string r = readText(aKind, aWay);
        switch (aKind) {
            case Kind::Boolean:
                m_text += "  if " + r + " then Result := Result + 'T,' else Result := Result + 'F,';\n";
                m_expected += m.b ? "T," : "F,";
                return;
            case Kind::Char:
                append(r, m.c.toStdString());
                return;
            case Kind::String:
                append("'[' + " + r + " + ']'", "[" + m.string.toStdString() + "]");
                return;
            case Kind::Integer:
                append("IntToStr(" + r + ")", std::to_string(m.integer));
                return;
            case Kind::Double:
            case Kind::Single:
            case Kind::Extended:
            case Kind::Currency:
            case Kind::DateTime:
            case Kind::Date:
            case Kind::Time: {
                const long double v = aKind == Kind::Double     ? (long double)m.dbl
                                      : aKind == Kind::Single   ? (long double)m.single
                                      : aKind == Kind::Extended ? m.extended
                                      : aKind == Kind::Currency ? (long double)m.currency / 10000.0L
                                                                : (long double)m.dateTime;
                if (below(2) == 0 && aKind != Kind::DateTime && aKind != Kind::Date && aKind != Kind::Time)
                    append("FloatToStr(" + r + " * 3 - 1)", floatText(timesThreeLessOne(v)));
                else
                    append("FloatToStr(" + r + ")", floatText(v));
                return;
            }
            case Kind::Type: {
                const Type t = Type(below(11));
                m_text += "  if " + readText(aKind, aWay == Way::Sender ? Way::Name : aWay) + " = " + kTypes[int(t)] +
                          " then Result := Result + 'Y,' else Result := Result + 'N,';\n";
                m_expected += t == m.type ? "Y," : "N,";
                return;
            }
            case Kind::Value:
                switch (m.type) {
                    case Type::Boolean:
                        append(r, m.b ? "True" : "False");
                        return;
                    case Type::Char:
                        append(r, m.c.toStdString());
                        return;
                    case Type::String:
                        append("'[' + " + r + " + ']'", "[" + m.string.toStdString() + "]");
                        return;
                    default:
                        append("FloatToStr(" + r + ")", floatText(m.valueAsFloat()));
                        return;
                }
        }
    }

    bool readable(Kind aKind) const {
        if (aKind == Kind::Char) return !m_model.c.isEmpty();
        if (aKind == Kind::DateTime || aKind == Kind::Date || aKind == Kind::Time) return m_model.dateTimeWritten;
        if (aKind == Kind::Value) {
            const Type t = m_model.type;
            if (t == Type::Char) return !m_model.c.isEmpty();
            if (t == Type::Date || t == Type::Time || t == Type::DateTime) return m_model.dateTimeWritten;
        }
        return true;
    }

    void statement() {
        const Kind kind = Kind(below(kMemberCount));
        const Way w = way();
        if (below(2) == 0)
            write(kind, w);
        else if (readable(kind))
            read(kind, w);
        else
            write(kind, w);
    }

    VariableModel m_model;
    int m_k = 0;
    const char* m_dText = "";
    double m_d = 0;
    std::string m_text, m_expected;
};

/// The module: a Get and a Put routine of every member but DataType, F with its locals set up
/// and aBody, and Main calling F.
QString moduleText(const std::string& aBody) {
    std::string text;
    for (int i = 0; i < kMemberCount; ++i) {
        if (std::string(kRoutineTypes[i]).empty()) continue;
        const std::string member = kMembers[i], type = kRoutineTypes[i];
        text += "//@ global\nfunction Get" + member + "(Sender: TObject): " + type +
                ";\nbegin\n  Result := TppVariable(Sender)." + member + ";\nend;\n";
        text += "//@ global\nprocedure Put" + member + "(Sender: TObject; X: " + type +
                ");\nbegin\n  TppVariable(Sender)." + member + " := X;\nend;\n";
    }
    text +=
        "//@ global\nfunction F: String;\nvar\n  K: Integer;\n  D: Double;\n  V1: TppVariable;\n  O1: TObject;\n"
        "  L: TStringList;\nbegin\n  Result := '';\n  V1 := Variable1; O1 := Variable1;\n"
        "  L := TStringList.Create;\n  L.AddObject('var', Variable1);\n";
    text += aBody;
    text += "  L.Free;\nend;\n//@ global\nfunction Main: String;\nbegin\n  Result := F;\nend;\n";
    return QString::fromStdString(text);
}

QString ending(const script::RunResult& aRun) {
    return aRun.outcome == script::Outcome::Done ? aRun.text : QStringLiteral("failed ") + aRun.failure;
}

TEST(VariableAsGenerator, typed_members_written_and_read_in_every_order_every_way_end_as_the_model_says) {
    ProgramMaker maker(20261217u);
    constexpr int kPrograms = 400;
    for (int n = 0; n < kPrograms; ++n) {
        maker.draw();
        const QString program = moduleText(maker.text());
        SCOPED_TRACE(program.toStdString());
        bool treeForm = false, slotForm = false;
        const script::RunResult tree = slottest::runInReport(program, false, treeForm);
        const script::RunResult fast = slottest::runInReport(program, true, slotForm);
        const QString expected = QString::fromStdString(maker.expected());
        EXPECT_EQ(ending(tree), expected);
        EXPECT_EQ(ending(fast), expected);
        if (HasFailure()) break;  // the first program that disagrees is the one to read
    }
}

}  // namespace variable_as
