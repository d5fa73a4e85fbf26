// Random programs reading, writing and comparing the bounds of a report's components (Left,
// Top, Width, Height: Single members in the component's own Units, kept in thousandths of a
// millimetre), with the component's Units changed between statements. Each access reaches its
// object one of the ways a handler reaches it: by the object's name, through a variable holding
// it (an alias), through an object variable cast to its class, through a routine's Sender
// parameter cast to its class, through a cast of a string list's object. Every way reaches the
// same object, so a program must end as the same program with every access by name: that
// reference runs on the node tree, the program itself on the tree and in the slot form (which
// must end alike, failures with the same text and place; the reference's failure is placed
// where its own text fails, so against it only the failure's text counts). A fixed seed makes
// the same programs on every run.
//
// Grammar drawn (F's statements in a report holding Label1, Label2 (font Courier) and
// Variable1 on one detail band; A1, A2 and V1 hold them, O1, O2 and O3 hold them as TObjects,
// L a list of the three objects in that order; K an Integer, D a Double, S a Single local, each
// set from a drawn literal at the start):
//   members: Left, Top, Width and Height of Label1 and Label2 (most accesses) and Variable1;
//   Units of the object an access reaches set to utMillimeters, utInches, utScreenPixels,
//     utPrinterPixels or utMMThousandths, now and then, reached any of the ways (by Sender
//     through a routine of each unit);
//   a member written from an expression of one, two or three leaves, with + - * between them
//     and parentheses around the first two or the last two (not the first two when the write
//     is a Sender routine's argument, which may not begin with a parenthesis); a leaf is a member (any object,
//     any way), K, D, S, the loop's I inside a for loop, or a literal: whole numbers, quarters,
//     fractions a float does not hold exactly (0.1, 7.7, 0.001), values near and past the
//     band's width in every unit (215.9, 216, 816, 5000, 99999), and past the Single range
//     (1e10, 3.4e38, 1e39) or below its precision (1e-7);
//   D or S set from such an expression;
//   a member read into the result (FloatToStr);
//   a member compared (> < = <> >= <=) with a literal (Integer or fractional) or with another
//     member (any object, any way), either side first, in an if with both branches marking the
//     result, or in a while bounded by a counter (J < 3) whose body writes a member;
//   a for loop of 1 to N now and then around one or two of these statements (the accesses
//     reached again and again, Units changed inside);
//   every fourth program's F past 32 K characters (its form built while it compiles);
//   at the end every object's bounds in thousandths (mmLeft, mmTop, mmWidth, mmHeight), D and S.
// Left out: division and unary minus (the operators' own generators), other members of the
//   components (the member-reach and member-write generators), a band's or group's bounds
//   (their Units do not change them), objects freed or renamed between accesses, a failed cast
//   (slot_member_chains_test's rows), the designer open or printing (the report here is never
//   shown or printed).

#include "report/script/tests/labels_report.h"
#include "report/script/tests/random_text.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <string>
#include <vector>

namespace bounds_reach {

const char* const kMembers[] = {"Left", "Top", "Width", "Height"};
constexpr int kMemberCount = 4;
const char* const kUnits[] = {"utMillimeters", "utInches", "utScreenPixels", "utPrinterPixels", "utMMThousandths"};
const char* const kLiterals[] = {"0",   "1",     "3",   "0.25", "2.5",  "0.1",   "7.7", "0.001",
                                 "100", "215.9", "216", "816",  "5000", "99999", "1e-7"};
/// Literals past the Single range (or a product's): drawn rarely, a program overflowing ends there.
const char* const kHugeLiterals[] = {"1e10", "3.4e38", "1e39"};
const char* const kCompared[] = {"0", "1", "100", "0.25", "0.1", "2.5", "216", "1e10"};
const char* const kOperators[] = {" + ", " - ", " * "};
const char* const kComparisons[] = {" > ", " < ", " = ", " <> ", " >= ", " <= "};
const char* const kIntegers[] = {"3", "0 - 2", "250", "100000"};
const char* const kDoubles[] = {"0.1", "2.5", "1e10", "0.3", "215.9"};
const char* const kSingles[] = {"0.1", "1.5", "7.7", "0.001", "250.5", "1e-7", "816", "3.4e38"};

class BoundsProgramMaker : scripttest::RandomText {
public:
    explicit BoundsProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// F's locals' starting values and statements, drawn once; then written with accesses as
    /// drawn (aByName false) or all by name.
    void draw() {
        m_integer = pick(kIntegers);
        m_double = pick(kDoubles);
        m_single = pick(kSingles);
        m_statements.clear();
        const int count = 4 + below(10);
        for (int i = 0; i < count; ++i) {
            if (below(6) == 0) {
                Statement loop;
                loop.kind = Kind::Loop;
                const int inner = 1 + below(2);
                for (int j = 0; j < inner; ++j) loop.inner.push_back(simple(true));
                m_statements.push_back(loop);
            } else {
                m_statements.push_back(simple(false));
            }
        }
    }

    std::string text(bool aByName) const {
        std::string body = "  K := " + m_integer + ";\n  D := " + m_double + ";\n  S := " + m_single + ";\n";
        for (const Statement& s : m_statements) body += line(s, aByName, "  ");
        return body;
    }

private:
    enum class Way { Name, Alias, Cast, Sender, Element };
    enum class Kind { Units, Write, Local, Read, If, While, Loop };
    enum class Leaf { Member, Integer, Double, Single, Counter, Literal };

    struct Access {
        Way way = Way::Name;
        int object = 0;  ///< 0 Label1, 1 Label2, 2 Variable1
        int member = 0;  ///< index in kMembers
    };
    struct Operand {
        Leaf leaf = Leaf::Literal;
        Access access;
        const char* literal = "";
    };
    /// Shapes: 0 a, 1 a o b, 2 a o b o c, 3 (a o b) o c, 4 a o (b o c).
    struct Expression {
        int shape = 0;
        std::vector<Operand> leaves;
        const char* operators[2] = {"", ""};
    };
    struct Comparison {
        Access left;
        bool withMember = false;
        Access right;
        const char* literal = "";
        const char* op = "";
        bool swapped = false;
    };
    struct Statement {
        Kind kind = Kind::Write;
        Access target;
        const char* units = "";
        Expression value;
        bool toDouble = true;  ///< Local: D (else S)
        Comparison condition;
        std::vector<Statement> inner;
    };

    Access access() {
        Access a;
        const int o = below(6);
        a.object = o < 5 ? o % 2 : 2;
        a.way = Way(below(5));
        a.member = below(kMemberCount);
        return a;
    }
    Expression expression(bool aInLoop) {
        Expression e;
        e.shape = below(5);
        const int leaves = e.shape == 0 ? 1 : e.shape == 1 ? 2 : 3;
        for (int i = 0; i < leaves; ++i) {
            Operand o;
            const int k = below(10);
            if (k < 4) {
                o.leaf = Leaf::Member;
                o.access = access();
            } else if (k == 4) {
                o.leaf = aInLoop && below(2) == 0 ? Leaf::Counter : Leaf::Integer;
            } else if (k == 5) {
                o.leaf = below(2) == 0 ? Leaf::Double : Leaf::Single;
            } else {
                o.leaf = Leaf::Literal;
                o.literal = below(10) == 0 ? pick(kHugeLiterals) : pick(kLiterals);
            }
            e.leaves.push_back(o);
        }
        e.operators[0] = pick(kOperators);
        e.operators[1] = pick(kOperators);
        return e;
    }
    Comparison comparison() {
        Comparison c;
        c.left = access();
        c.withMember = below(3) == 0;
        if (c.withMember)
            c.right = access();
        else
            c.literal = pick(kCompared);
        c.op = pick(kComparisons);
        c.swapped = below(4) == 0;
        return c;
    }
    Statement simple(bool aInLoop) {
        Statement s;
        const int k = below(14);
        s.kind = k < 2    ? Kind::Units
                 : k < 8  ? Kind::Write
                 : k < 9  ? Kind::Local
                 : k < 11 ? Kind::Read
                 : k < 13 ? Kind::If
                          : Kind::While;
        if (aInLoop && s.kind == Kind::While) s.kind = Kind::Write;
        s.target = access();
        s.units = pick(kUnits);
        s.value = expression(aInLoop);
        if (s.target.way == Way::Sender && s.value.shape == 3)
            s.value.shape = 4;  // an argument may not begin with a parenthesis
        s.toDouble = below(2) == 0;
        s.condition = comparison();
        return s;
    }

    static std::string objectName(int aObject) {
        return aObject == 0 ? "Label1" : aObject == 1 ? "Label2" : "Variable1";
    }
    static std::string className(int aObject) { return aObject == 2 ? "TppVariable" : "TppLabel"; }
    /// The letter of the Sender routines of the object's class.
    static std::string classLetter(int aObject) { return aObject == 2 ? "V" : "L"; }
    /// The object's expression by the access's way (Sender: by name, the caller passes it).
    static std::string object(const Access& aAccess, bool aByName) {
        if (aByName) return objectName(aAccess.object);
        switch (aAccess.way) {
            case Way::Name:
            case Way::Sender:
                return objectName(aAccess.object);
            case Way::Alias:
                return aAccess.object == 2 ? "V1" : aAccess.object == 0 ? "A1" : "A2";
            case Way::Cast:
                return className(aAccess.object) + "(O" + std::to_string(aAccess.object + 1) + ")";
            case Way::Element:
                return className(aAccess.object) + "(L.Objects[" + std::to_string(aAccess.object) + "])";
        }
        return {};
    }
    static bool bySender(const Access& aAccess, bool aByName) { return !aByName && aAccess.way == Way::Sender; }
    static std::string read(const Access& aAccess, bool aByName) {
        if (bySender(aAccess, aByName))
            return "Get" + classLetter(aAccess.object) + kMembers[aAccess.member] + "(" + objectName(aAccess.object) +
                   ")";
        return object(aAccess, aByName) + "." + kMembers[aAccess.member];
    }
    static std::string write(const Access& aAccess, const std::string& aValue, bool aByName) {
        if (bySender(aAccess, aByName))
            return "Put" + classLetter(aAccess.object) + kMembers[aAccess.member] + "(" + objectName(aAccess.object) +
                   ", " + aValue + ");";
        return object(aAccess, aByName) + "." + kMembers[aAccess.member] + " := " + aValue + ";";
    }
    static std::string operand(const Operand& aOperand, bool aByName) {
        switch (aOperand.leaf) {
            case Leaf::Member:
                return read(aOperand.access, aByName);
            case Leaf::Integer:
                return "K";
            case Leaf::Double:
                return "D";
            case Leaf::Single:
                return "S";
            case Leaf::Counter:
                return "I";
            case Leaf::Literal:
                return aOperand.literal;
        }
        return {};
    }
    static std::string expressionText(const Expression& aExpression, bool aByName) {
        std::vector<std::string> t;
        for (const Operand& o : aExpression.leaves) t.push_back(operand(o, aByName));
        const std::string o1 = aExpression.operators[0], o2 = aExpression.operators[1];
        switch (aExpression.shape) {
            case 0:
                return t[0];
            case 1:
                return t[0] + o1 + t[1];
            case 2:
                return t[0] + o1 + t[1] + o2 + t[2];
            case 3:
                return "(" + t[0] + o1 + t[1] + ")" + o2 + t[2];
            default:
                return t[0] + o1 + "(" + t[1] + o2 + t[2] + ")";
        }
    }
    static std::string comparisonText(const Comparison& aComparison, bool aByName) {
        const std::string left = read(aComparison.left, aByName);
        const std::string right =
            aComparison.withMember ? read(aComparison.right, aByName) : std::string(aComparison.literal);
        return aComparison.swapped ? right + aComparison.op + left : left + aComparison.op + right;
    }
    static std::string line(const Statement& aStatement, bool aByName, const std::string& aIndent) {
        const Statement& s = aStatement;
        switch (s.kind) {
            case Kind::Units:
                if (bySender(s.target, aByName))
                    return aIndent + "Put" + (s.units + 2) + classLetter(s.target.object) + "(" +
                           objectName(s.target.object) + ");\n";
                return aIndent + object(s.target, aByName) + ".Units := " + s.units + ";\n";
            case Kind::Write:
                return aIndent + write(s.target, expressionText(s.value, aByName), aByName) + "\n";
            case Kind::Local:
                return aIndent + (s.toDouble ? "D" : "S") + " := " + expressionText(s.value, aByName) + ";\n";
            case Kind::Read:
                return aIndent + "Result := Result + FloatToStr(" + read(s.target, aByName) + ") + ',';\n";
            case Kind::If:
                return aIndent + "if " + comparisonText(s.condition, aByName) +
                       " then Result := Result + 'y' else Result := Result + 'n';\n";
            case Kind::While:
                return aIndent + "J := 0;\n" + aIndent + "while (J < 3) and (" + comparisonText(s.condition, aByName) +
                       ") do\n" + aIndent + "begin\n" + aIndent + "  " +
                       write(s.target, expressionText(s.value, aByName), aByName) + "\n" + aIndent + "  J := J + 1;\n" +
                       aIndent + "end;\n" + aIndent + "Result := Result + IntToStr(J);\n";
            case Kind::Loop: {
                std::string text = aIndent + "for I := 1 to N do\n" + aIndent + "begin\n";
                for (const Statement& inner : s.inner) text += line(inner, aByName, aIndent + "  ");
                return text + aIndent + "end;\n";
            }
        }
        return {};
    }

    std::string m_integer, m_double, m_single;
    std::vector<Statement> m_statements;
};

/// The module: the Sender routines of every bound and of each unit for both classes, F with its
/// locals set up and aBody, and Main calling F(3). aLong: F past 32 K characters (a comment),
/// so that its form is built while it compiles.
QString moduleText(const std::string& aBody, bool aLong = false) {
    std::string text;
    for (const char* cls : {"TppLabel", "TppVariable"}) {
        const std::string letter = std::string(cls) == "TppLabel" ? "L" : "V";
        for (const char* member : kMembers) {
            text += "//@ global\nfunction Get" + letter + member +
                    "(Sender: TObject): Single;\nbegin\n  Result := " + cls + "(Sender)." + member + ";\nend;\n";
            text += "//@ global\nprocedure Put" + letter + member + "(Sender: TObject; X: Single);\nbegin\n  " + cls +
                    "(Sender)." + member + " := X;\nend;\n";
        }
        for (const char* units : kUnits)
            text += "//@ global\nprocedure Put" + std::string(units + 2) + letter + "(Sender: TObject);\nbegin\n  " +
                    cls + "(Sender).Units := " + units + ";\nend;\n";
    }
    text +=
        "//@ global\nfunction F(N: Integer): String;\nvar\n  I, J, K: Integer;\n  D: Double;\n  S: Single;\n"
        "  A1, A2: TppLabel;\n  V1: TppVariable;\n  O1, O2, O3: TObject;\n  L: TStringList;\nbegin\n  Result := '';\n"
        "  A1 := Label1; A2 := Label2; V1 := Variable1; O1 := Label1; O2 := Label2; O3 := Variable1;\n"
        "  L := TStringList.Create;\n"
        "  L.AddObject('one', Label1); L.AddObject('two', Label2); L.AddObject('var', Variable1);\n";
    if (aLong) text += "  { " + std::string(33 * 1024, '-') + " }\n";
    text += aBody;
    text += "  L.Free;\n  Result := Result + ' ';\n";
    for (const char* name : {"Label1", "Label2", "Variable1"})
        text += std::string("  Result := Result + IntToStr(") + name + ".mmLeft) + ' ' + IntToStr(" + name +
                ".mmTop) + ' ' + IntToStr(" + name + ".mmWidth) + ' ' + IntToStr(" + name + ".mmHeight) + ';';\n";
    text +=
        "  Result := Result + FloatToStr(D) + ' ' + FloatToStr(S);\nend;\n"
        "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n";
    return QString::fromStdString(text);
}

/// A run's end: its value, or its failure (aWithPlace false: without the failure's line and
/// column, which differ between a program and its by-name reference).
QString ending(const script::RunResult& aRun, bool aWithPlace = true) {
    if (aRun.outcome == script::Outcome::Done) return aRun.text;
    QString failure = aRun.failure;
    if (!aWithPlace) failure.remove(QRegularExpression(QStringLiteral("line \\d+, column \\d+")));
    return QStringLiteral("failed ") + failure;
}

TEST(BoundsReachGenerator, bounds_reached_every_way_in_every_unit_end_as_by_name_on_the_tree_and_in_the_form) {
    BoundsProgramMaker maker(20261217u);
    constexpr int kPrograms = 300;
    for (int n = 0; n < kPrograms; ++n) {
        maker.draw();
        const QString program = moduleText(maker.text(false), n % 4 == 3);
        const QString reference = moduleText(maker.text(true));
        SCOPED_TRACE(program.toStdString());
        bool referenceForm = false, treeForm = false, slotForm = false;
        const script::RunResult byName = slottest::runInReport(reference, false, referenceForm);
        const script::RunResult tree = slottest::runInReport(program, false, treeForm);
        const script::RunResult fast = slottest::runInReport(program, true, slotForm);
        EXPECT_EQ(ending(tree, false), ending(byName, false));
        EXPECT_EQ(ending(fast), ending(tree));
        EXPECT_EQ(fast.kind, tree.kind);
        EXPECT_TRUE(slotForm);
        if (HasFailure()) break;  // the first program that disagrees is the one to read
    }
}

}  // namespace bounds_reach
