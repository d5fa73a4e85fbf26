/*
 * Turns a compiled program, or one subtree of it, into indented text with one line per item and
 * two spaces per level. TreeText() writes the heading, the declarations and the body, while
 * NodeText() starts at a given node and depth. Both drive a Writer, whose node() finds the dynamic
 * type of a node and either prints it or hands it to a method for its kind, which calls node()
 * again for the parts one or more levels deeper. The text grows in visiting order, so the order of
 * the calls is the order of the output.
 */
#include "report/script/tree_text.h"
#include "report/script/members.h"

#include "report/script/expression.h"
#include "report/script/program.h"
#include "report/script/statements.h"
#include "report/script/values.h"

namespace script {
namespace {

// Collects the output of one walk. Depth is passed down as an argument and not stored, so a nested
// call can't disturb the indentation of its caller.
class Writer {
public:
    QString text;

    void line(int depth, const QString& s) { text += QString(depth * 2, QLatin1Char(' ')) + s + QLatin1Char('\n'); }

    void statements(const TraRelative* parent, int depth) {
        for (int i = 0; i < parent->ChildCount(); ++i)
            node(parent->Children(i), depth);
    }

    // The first matching type decides the label. A value of no special type falls to the last
    // line, where daInteger with the text 14 gives "Integer 14".
    QString valueLabel(const TraValue* v) {
        // Quotes inside the text are doubled, so it's prints as 'it''s' and the closing quote
        // stays unambiguous. The QString copy is needed because replace() edits in place.
        if (auto* s = dynamic_cast<const TraStringValue*>(v))
            return QStringLiteral("String '") + QString(s->Value()).replace(QLatin1String("'"), QLatin1String("''")) +
                   QLatin1Char('\'');
        if (auto* b = dynamic_cast<const TraBooleanValue*>(v))
            return QStringLiteral("Boolean ") + b->GetText();
        if (auto* e = dynamic_cast<const TraEnumValue*>(v))
            return QStringLiteral("Enum ") + e->TypeName + QLatin1Char('.') + e->GetText();
        if (auto* c = dynamic_cast<const TraClassValue*>(v)) {
            // A class value can stand for a simple type, an object or a class. They are tested in
            // that order, so the class name is used only when neither of the others is set.
            if (c->SimpleTypeCast != TraDataType::daUnknown)
                return QStringLiteral("cast ") + DataTypeName(c->SimpleTypeCast);
            if (!c->ObjectName().isEmpty())
                return QStringLiteral("object ") + c->ObjectName();
            return QStringLiteral("class ") + c->GetText();
        }
        if (auto* o = dynamic_cast<const TraObjectValue*>(v))
            return QStringLiteral("object ") + o->ObjectName();
        if (auto* var = dynamic_cast<const TraVariantValue*>(v)) {
            if (IsNullVariant(var->Value()))
                return QStringLiteral("Variant Null");
            return QStringLiteral("Variant ") + var->GetText();
        }
        return DataTypeName(v->DataType()) + QLatin1Char(' ') + v->GetText();
    }

    // The ChildType() numbers 13 and 14 are tested again in declaration(), so a change to them
    // must be made in both places.
    QString variableLabel(const TraVariableValue* v) {
        switch (v->ChildType()) {
        case 10:
            return QStringLiteral("result ") + v->VarName;
        case 13:
            return QStringLiteral("param ") + v->VarName;
        case 14:
            return QStringLiteral("const ") + v->VarName;
        default:
            return QStringLiteral("var ") + v->VarName;
        }
    }

    // The unary kinds have no entry in the reserved-word list, so TokenSpelling() would give an
    // empty text. Naming them here also keeps "unary -" distinct from the binary "-".
    static QString operatorName(TraTokenType op) {
        switch (op) {
        case TraTokenType::ttUnaryPlus:
            return QStringLiteral("unary +");
        case TraTokenType::ttUnaryMinus:
            return QStringLiteral("unary -");
        default:
            return TokenSpelling(op);
        }
    }

    void expression(const TraExpression* e, int depth) {
        // A condition or bound holds its tree's root as its only operand: show the root.
        auto* inner = dynamic_cast<const TraExpression*>(e->Value1());
        // The recursion removes several nested wrappers in a row. A wrapper around something other
        // than an expression, such as a lone variable, is kept and prints as "node" with the
        // operand below it.
        if (!e->AllowAssignment && e->Operator == TraTokenType::ttUnknown && inner && !e->Value2())
            return expression(inner, depth);
        if (e->Operator == TraTokenType::ttColonEqual)
            line(depth, QStringLiteral("assign"));
        else if (e->Operator != TraTokenType::ttUnknown)
            line(depth, QStringLiteral("op ") + operatorName(e->Operator));
        else
            line(depth, e->AllowAssignment ? QStringLiteral("statement") : QStringLiteral("node"));
        // An absent operand is skipped here, as node() would print "(none)" for it; a one-operand
        // expression thus shows one child.
        if (e->Value1())
            node(e->Value1(), depth + 1);
        if (e->Value2())
            node(e->Value2(), depth + 1);
    }

    void ifStatement(const TraIfStatement* s, int depth) {
        line(depth, QStringLiteral("if"));
        line(depth + 1, QStringLiteral("condition"));
        if (s->Condition())
            node(s->Condition(), depth + 2);
        line(depth + 1, QStringLiteral("then"));
        statements(s, depth + 2);
        // An else branch is itself a TraIfStatement: with a condition it is an "else if", without
        // one a plain else whose children are the statements. Each "else if" nests two levels
        // deeper, so an "if" at depth 2 puts "else" at 3 and the next "if" at 4.
        if (auto* e = dynamic_cast<const TraIfStatement*>(s->ElseBranch())) {
            line(depth + 1, QStringLiteral("else"));
            if (e->Condition())
                ifStatement(e, depth + 2);
            else
                statements(e, depth + 2);
        }
    }

    void caseStatement(const TraCaseStatement* s, int depth) {
        line(depth, QStringLiteral("case"));
        line(depth + 1, QStringLiteral("selector"));
        if (s->Selector())
            node(s->Selector(), depth + 2);
        // The arms form a chain through ElseBranch(), and the first arm is the case statement
        // itself, which is why the selector is read from s. The loop prints them all at one level
        // instead of nesting them.
        for (const TraCaseStatement* arm = s; arm; arm = dynamic_cast<const TraCaseStatement*>(arm->ElseBranch())) {
            // The else arm is marked by a single label, a variable named "else". The size is
            // checked first so that an arm without labels isn't indexed.
            const auto* marker = arm->Labels().size() == 1 ? dynamic_cast<const TraVariableValue*>(arm->Labels()[0])
                                                           : nullptr;
            if (marker && marker->VarName == QLatin1String("else")) {
                line(depth + 1, QStringLiteral("else"));
            } else {
                line(depth + 1, QStringLiteral("arm"));
                for (const TraValue* label : arm->Labels())
                    node(label, depth + 2);
            }
            line(depth + 2, QStringLiteral("do"));
            statements(arm, depth + 3);
        }
    }

    /// A declaration prints the variable's type or the constant's value; a use its name.
    void declaration(const TraVariableValue* v, int depth) {
        // With ChildType() 14 and the integer value 10, a name Max gives "const Max: Integer 10";
        // a variable Max with that value gives "var Max: Integer". The read-only suffix is kept
        // for parameters, whatever the flag says on other kinds.
        const QString shown = !v->Value()            ? QStringLiteral("(none)")
                              : v->ChildType() == 14 ? valueLabel(v->Value())
                                                     : DataTypeName(v->Value()->DataType());
        line(depth, variableLabel(v) + QStringLiteral(": ") + shown +
                        (v->IsReadOnly && v->ChildType() == 13 ? QStringLiteral(" read-only") : QString()));
    }

    // Tests the kinds in turn and stops at the first match, so a more specific type must be tested
    // before any base type it has in this list.
    void node(const TraRelative* n, int depth) {
        if (!n) {
            line(depth, QStringLiteral("(none)"));
            return;
        }
        if (auto* e = dynamic_cast<const TraExpression*>(n))
            return expression(e, depth);
        if (auto* v = dynamic_cast<const TraVariableValue*>(n)) {
            line(depth, variableLabel(v));
            return;
        }
        if (auto* m = dynamic_cast<const TraPropertyValue*>(n)) {
            // When several flags are set the first in this chain names the node: an indexed member
            // that is also a method prints as "indexed".
            line(depth, (m->IsConstructor ? QStringLiteral("constructor ")
                         : m->IsArray     ? QStringLiteral("indexed ")
                         : m->IsMethod    ? QStringLiteral("method ")
                                          : QStringLiteral("member ")) +
                            m->PropertyName);
            // The owner and the arguments share one depth, so their order matters: the owner, if
            // there is one, comes first.
            if (m->OwnerNode())
                node(m->OwnerNode(), depth + 1);
            for (int i = 0; i < m->ArgumentCount(); ++i)
                node(m->Arguments(i), depth + 1);
            return;
        }
        if (auto* c = dynamic_cast<const TraCastValue*>(n)) {
            line(depth, QStringLiteral("cast ") + (c->SimpleTypeCast != TraDataType::daUnknown
                                                       ? DataTypeName(c->SimpleTypeCast)
                                                       : c->GetText()));
            node(c->Operand(), depth + 1);
            return;
        }
        if (auto* r = dynamic_cast<const TraSubrangeValue*>(n)) {
            line(depth, QStringLiteral("range"));
            node(r->Value1(), depth + 1);
            node(r->Value2(), depth + 1);
            return;
        }
        if (auto* s = dynamic_cast<const TraIfStatement*>(n))
            return ifStatement(s, depth);
        if (auto* c = dynamic_cast<const TraCaseStatement*>(n))
            return caseStatement(c, depth);
        if (auto* f = dynamic_cast<const TraForLoop*>(n)) {
            line(depth, f->IsDownTo ? QStringLiteral("for downto") : QStringLiteral("for to"));
            // These three are printed even when null, as "(none)", so the control variable, start
            // and end keep fixed positions.
            node(f->ControlVariable(), depth + 1);
            node(f->StartValue(), depth + 1);
            node(f->EndValue(), depth + 1);
            line(depth + 1, QStringLiteral("do"));
            statements(f, depth + 2);
            return;
        }
        if (auto* w = dynamic_cast<const TraWhileLoop*>(n)) {
            line(depth, QStringLiteral("while"));
            node(w->Condition(), depth + 1);
            line(depth + 1, QStringLiteral("do"));
            statements(w, depth + 2);
            return;
        }
        if (auto* r = dynamic_cast<const TraRepeatLoop*>(n)) {
            line(depth, QStringLiteral("repeat"));
            // The body comes before the condition, as in the source, and "until" sits at the depth
            // of the body's statements.
            statements(r, depth + 1);
            line(depth + 1, QStringLiteral("until"));
            node(r->Condition(), depth + 2);
            return;
        }
        // Tested last, so a node that matches a kind above has already returned and isn't reduced
        // to a one-line label.
        if (auto* v = dynamic_cast<const TraValue*>(n))
            return line(depth, valueLabel(v));
        // A kind not handled above still leaves a visible line, but its children are not printed.
        line(depth, QStringLiteral("?"));
    }
};

}  // namespace

QString NodeText(const TraRelative* aNode, int aDepth) {
    Writer w;
    w.node(aNode, aDepth);
    return w.text;
}

QString TreeText(const TraProgram& aProgram) {
    const int statements = aProgram.StatementCount();  // first: a freed tree is compiled again
    Writer w;
    QString heading = (aProgram.ProgramType == TraTokenType::ttFunction ? QStringLiteral("function ")
                                                                         : QStringLiteral("procedure ")) +
                      aProgram.ProgramName;
    // The cast gives null when there is no result variable, and the heading then ends without a
    // type.
    auto* result = dynamic_cast<const TraVariableValue*>(aProgram.ResultValue());
    if (result && result->Value())
        heading += QStringLiteral(": ") + DataTypeName(result->Value()->DataType());
    w.line(0, heading);
    // Parameters, constants and variables share the depth of "body" and are told apart by their
    // labels alone.
    for (int i = 0; i < aProgram.ParamCount(); ++i)
        w.declaration(aProgram.Params(i), 1);
    for (int i = 0; i < aProgram.ConstantCount(); ++i)
        w.declaration(aProgram.Constants(i), 1);
    for (int i = 0; i < aProgram.VariableCount(); ++i)
        w.declaration(aProgram.Variables(i), 1);
    w.line(1, QStringLiteral("body"));
    for (int i = 0; i < statements; ++i)
        w.node(aProgram.Statements(i), 2);
    return w.text;
}

}  // namespace script
