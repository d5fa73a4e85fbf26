#pragma once

// Expressions and simple statements. One TraExpression node per operator; the operands
// (literals, names, groups) are its Value1 and Value2. The same class is a whole simple
// statement: an assignment (Operator ttColonEqual, target Value1, expression Value2) or an
// expression standing alone.
//
// Grouping, left-associative at each level:
//   expression = term { (+ - or = <> < > <= >= is) term }
//   term       = factor { (* / div mod and) factor }
//   factor     = [+ - not] primary
//   primary    = literal | name | "(" expression ")"
// Relational operators sit on the level of + and -: a = b + c is (a = b) + c.
//
// Running: the right operand runs first, then the left; there is no short-circuit.

#include "report/script/node.h"

#include <cstdint>

/// A name that resolved to a variable holding an object or class value: a new value of the
/// same kind referring to the same object or class, linked to the variable so that member
/// access works on it. Anything else is handed back as it is.
script::FoundValue ObjectValueOfVariable(script::FoundValue aNode);

/// Whether the node is a parameter declared const, which its routine may only read: an
/// assignment to it, or passing it to a var parameter, is a syntax error at its name.
bool IsConstParameter(const TraValue* aNode);

/// Whether two data types may meet in an operator or an assignment.
bool TypesCompatible(TraDataType aType1, TraDataType aType2);

class TraExpression : public TraValue {
public:
    TraExpression() = default;
    ~TraExpression() override;

    bool AllowAssignment = true;  ///< a statement (may be an assignment); false inside expressions

private:
    /// The kind of a node the compiler built (a TraDataType), known once its operands are
    /// set (saves walking a long chain of operators again for every new operator);
    /// kNoBuiltType until then. Bits of one byte beside AllowAssignment: a long program has
    /// millions of operator nodes.
    static constexpr std::uint8_t kNoBuiltType = 0x3F;
    std::uint8_t m_builtType : 6 = kNoBuiltType;
    void setBuiltType(TraDataType aType) { m_builtType = std::uint8_t(aType) & kNoBuiltType; }
    /// Whether the right operand's value is a result a call node holds (a routine's or a
    /// member's) while the left side calls a program, which may run that node again and
    /// change it: the right value is then copied before the left side runs. kRightUnknown
    /// until first asked (operands set again make it so).
    static constexpr std::uint8_t kRightUnknown = 2;
    std::uint8_t m_rightHeld : 2 = kRightUnknown;
    bool keepsRight();

public:
    TraTokenType Operator = TraTokenType::ttUnknown;
    TraDataType ReturnDataType = TraDataType::daUnknown;

    TraValue* Value1() const { return m_value1; }
    TraValue* Value2() const { return m_value2; }
    /// Sets an operand: a found node that is owned elsewhere is only pointed to (and
    /// linked, so that freeing it clears the operand); a new node becomes a child.
    void SetValue1(script::FoundValue aValue);
    void SetValue2(script::FoundValue aValue);
    bool IsUnaryOperator() const;
    /// The right operand; for a unary operator the operand (Value1).
    TraValue* GetValue2() const { return IsUnaryOperator() ? m_value1 : m_value2; }

    void Compile(TraProgram& aProgram, TraToken* aToken) override;
    TraValue* Execute() override;
    TraValue* Evaluate() override { return Execute(); }
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraExpression>(); }
    QString ClassName() const override { return QStringLiteral("TraExpression"); }
    QString GetText() const override;
    TraDataType DataType() const override;
    bool IsConstant() const override { return false; }
    bool NeedsEvaluation() const override { return true; }
    int ChildCount() const override;
    TraRelative* Children(int aIndex) const override;
    void Notify(TraCommunicator* aSender, int aOperation) override;

protected:
    void AddChild(TraRelative* aChild) override;
    int RemoveChild(TraRelative* aChild) override;

private:
    void setOperand(int aRole, script::FoundValue aValue);
    void clearOperand(int aRole);
    /// A binary operator whose node may continue a chain on its left (a + b + c ...).
    bool IsChainLink() const;
    /// Runs a chain of operators on the left spine by iteration.
    TraValue* executeChain();
    static constexpr int kShortChain = 32;  ///< chains up to this length run by recursion
    TraValue* m_value1 = nullptr;
    TraValue* m_value2 = nullptr;
};

/// The operand a lone-operand expression stands for: aNode is a TraExpression with one
/// operand and no operator, and so is every TraExpression it holds in turn (a name or literal,
/// perhaps in parentheses). Answers the innermost operand, with the expression holding it in
/// aHolder; null (aHolder too) when aNode is no such expression.
TraValue* LoneOperand(TraValue* aNode, TraExpression*& aHolder);

/// Whether the nodes a node owns (itself included) call a program of the module.
bool CallsProgram(TraRelative* aRoot);
