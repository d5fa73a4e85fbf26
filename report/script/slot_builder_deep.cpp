// The slot form of an expression nested deeper than the builder's evaluators go (see
// slot_deep.h): built by iteration, with a stack of its own instead of a call per level.

#include "report/script/slot_builder.h"
#include "report/script/slot_deep.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace script {
namespace slotbuild {

namespace {

/// A part of the expression built so far: an operand's evaluator, or an operator over one or
/// two parts (indexes into the same list). 24 bytes: a long chain has a part for every
/// operand and operator, all standing until the steps are made.
class Piece {
public:
    Piece() = default;
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    Piece(Piece&& aOther) noexcept
        : m_part(std::exchange(aOther.m_part, nullptr)), m_first(aOther.m_first), m_second(aOther.m_second),
          m_isOperator(aOther.m_isOperator), m_rightFirst(aOther.m_rightFirst),
          m_variableRead(aOther.m_variableRead), m_placed(aOther.m_placed) {}
    Piece& operator=(Piece&&) = delete;
    ~Piece() {
        if (!m_isOperator)
            delete static_cast<Expr*>(m_part);
    }
    /// An operand placed at the operator around it (line and column).
    static Piece Operand(ExprPtr aExpr, int aLine, int aColumn, bool aPlaced) {
        Piece p;
        p.m_variableRead = aExpr->isVariableRead();
        p.m_part = aExpr.release();
        p.m_first = aLine;
        p.m_second = aColumn;
        p.m_placed = aPlaced;
        return p;
    }
    /// An operator over the parts aLeft and aRight (-1 for a unary operator).
    static Piece Operator(TraExpression* aOp, int aLeft, int aRight, bool aRightFirst) {
        Piece p;
        p.m_isOperator = true;
        p.m_part = aOp;
        p.m_first = aLeft;
        p.m_second = aRight;
        p.m_rightFirst = aRightFirst;
        return p;
    }
    bool isOperator() const { return m_isOperator; }
    TraExpression* op() const { return m_isOperator ? static_cast<TraExpression*>(m_part) : nullptr; }
    int left() const { return m_first; }
    int right() const { return m_second; }
    bool rightFirst() const { return m_rightFirst; }
    bool variableRead() const { return m_variableRead; }  ///< an operand that is a plain read of a variable
    int line() const { return m_first; }
    int column() const { return m_second; }
    bool placed() const { return m_placed; }
    /// An operand's evaluator, handed over.
    Expr* takeOperand() { return static_cast<Expr*>(std::exchange(m_part, nullptr)); }

private:
    void* m_part = nullptr;  ///< an operand's evaluator (owned) or an operator's node
    int m_first = -1;        ///< an operator's left part, an operand's line
    int m_second = -1;       ///< an operator's right part, an operand's column
    bool m_isOperator = false;
    bool m_rightFirst = true;
    bool m_variableRead = false;
    bool m_placed = false;
};
static_assert(sizeof(Piece) <= 24);

/// Whether operators stand at most kShallow levels inside each other in aRoot (operands that
/// are not operators count afresh, as the builder counts them). The walk goes down left
/// operands first and stops past kShallow levels, so a long chain is looked at only kShallow
/// links deep from each link: a node is walked from at most kShallow of its operators.
constexpr int kShallow = 32;
bool shallowOperation(TraExpression* aRoot) {
    std::vector<std::pair<TraExpression*, int>> todo{{aRoot, 1}};
    while (!todo.empty()) {
        auto [e, level] = todo.back();
        todo.pop_back();
        if (level > kShallow)
            return false;
        for (TraValue* v : {e->Value2(), e->Value1()})
            if (v && typeid(*v) == typeid(TraExpression))
                todo.emplace_back(static_cast<TraExpression*>(v), level + 1);
    }
    return true;
}

}  // namespace

ExprPtr Builder::deepExpression(TraExpression* aRoot) {
    // Where an operand's failure is placed: the operator around it (parentheses alone place
    // nothing, as the nested form's group gives its operand's evaluator itself).
    struct Place {
        int line = 0, column = 0;
        bool placed = false;
    };
    // (32 bytes: a long chain stands as deep in frames as it is long, its left operands
    // first.)
    struct Frame {
        TraValue* node;
        TraExpression* owner;  ///< the expression whose operand node is (see expression)
        std::uint32_t base;    ///< results when the frame began
        int line, column;      ///< the place of the operator around node
        std::uint8_t stage;
        bool first;
        bool placed;
        Place around() const { return Place{line, column, placed}; }
    };
    static_assert(sizeof(Frame) <= 32);
    // (In blocks: a long chain's pieces are not copied as they grow, beside the steps made
    // from them below.)
    std::deque<Piece> pieces;
    std::vector<int> results;
    std::deque<Frame> frames;  // (in blocks too: not copied as it grows)
    const auto operand = [&](ExprPtr aExpr, const Place& aAround) {
        pieces.push_back(Piece::Operand(std::move(aExpr), aAround.line, aAround.column, aAround.placed));
        results.push_back(int(pieces.size() - 1));
    };
    const auto push = [&](TraValue* aNode, TraExpression* aOwner, bool aFirst, const Place& aAround) {
        frames.push_back(Frame{aNode, aOwner, std::uint32_t(results.size()), aAround.line, aAround.column, 0, aFirst,
                               aAround.placed});
    };
    // A part the form cannot take: as the nested form does, the operator holding it is built
    // over value nodes, or runs on the tree, when its value is of a covered kind, else the one
    // around that, and so on; the root is left to the caller (which tries the tree for it).
    const auto failUp = [&]() -> bool {
        const bool leaf = typeid(*frames.back().node) != typeid(TraExpression);
        for (bool tried = leaf;;) {
            const Frame f = frames.back();
            frames.pop_back();
            results.resize(f.base);
            if (frames.empty())
                return false;
            if (!tried) {
                // (Over Char, Variant or object values: its value nodes' own operators.)
                const PartsMark mark = partsMark();
                if (ExprPtr read = nodeRead(f.node, f.owner, f.first)) {
                    operand(std::move(read), f.around());
                    return true;
                }
                keepParts(mark);
                if (ExprPtr tree = treeExpression(f.node)) {
                    operand(std::move(tree), f.around());
                    return true;
                }
            }
            tried = false;
        }
    };
    push(aRoot, nullptr, true, Place{});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        TraValue* node = frame.node;
        if (!node) {
            operand(std::make_unique<NoneE>(), frame.around());
            frames.pop_back();
            continue;
        }
        if (typeid(*node) != typeid(TraExpression)) {
            // An operand: built as an operator's operand is, its own operators afresh.
            const int operators = m_operators;
            m_operators = 0;
            ExprPtr built = expression(node, frame.owner, frame.first);
            m_operators = operators;
            if (!built) {
                if (!failUp())
                    return nullptr;
                continue;
            }
            operand(std::move(built), frame.around());
            frames.pop_back();
            continue;
        }
        auto* e = static_cast<TraExpression*>(node);
        if (frame.stage == 0 && frame.owner && shallowOperation(e)) {
            // A part of few levels (a term of a long chain, a group in it): built as the
            // nested form builds it, one operand of the list, its own operators afresh.
            const PartsMark mark = partsMark();
            const int operators = m_operators;
            m_operators = 0;
            ExprPtr built = expression(node, frame.owner, frame.first);
            m_operators = operators;
            if (built) {
                operand(std::move(built), frame.around());
                frames.pop_back();
                continue;
            }
            keepParts(mark);  // (its operators taken one by one below, as before)
        }
        const TraTokenType op = e->Operator;
        if (op == TraTokenType::ttUnknown) {
            // Parentheses: the part inside in their place.
            if (frame.stage == 1) {
                frames.pop_back();
                continue;
            }
            if (e->Value2() || !e->Value1()) {
                if (e->Value1() || e->Value2()) {
                    if (!failUp())
                        return nullptr;
                    continue;
                }
                operand(std::make_unique<NoneE>(), frame.around());
                frames.pop_back();
                continue;
            }
            frame.stage = 1;
            const Place around = frame.around();
            push(e->Value1(), e, true, around);
            continue;
        }
        const bool unary = isUnary(op);
        const Place own{e->LineNo, e->CharPos, true};
        if (frame.stage == 0) {
            if (!IsRelational(op) && !unary && !isArithmetic(op)) {
                if (!failUp())
                    return nullptr;
                continue;
            }
            if (!e->Value1()) {
                operand(std::make_unique<NoneE>(), frame.around());
                frames.pop_back();
                continue;
            }
            frame.stage = 1;
            push(e->Value1(), e, true, own);
            continue;
        }
        if (frame.stage == 1 && !unary && e->Value2()) {
            frame.stage = 2;
            push(e->Value2(), e, false, own);
            continue;
        }
        // Both operands built: the operator over them.
        if (!unary && !e->Value2())
            operand(std::make_unique<NoneE>(), own);
        int right = -1;
        if (!unary) {
            right = results.back();
            results.pop_back();
        }
        const int left = results.back();
        results.pop_back();
        pieces.push_back(Piece::Operator(e, left, right, unary || !pieces[size_t(right)].variableRead()));
        results.push_back(int(pieces.size() - 1));
        frames.pop_back();
    }
    if (results.size() != 1)
        return nullptr;
    // The steps in the order the nested evaluators run them: an operator's right operand
    // first unless it is a variable's read, then the left one, then the operator.
    auto deep = std::make_unique<DeepE>();
    DeepOps ops;
    std::vector<int> todo{results.front()};  // a piece, or ~piece for its operator's step
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        if (at < 0) {
            const Piece& p = pieces[size_t(~at)];
            const bool unary = p.right() < 0;
            DeepE::Step step;
            step.op = ops.number(p.op()->Operator, unary, p.rightFirst());
            step.line = p.op()->LineNo;
            step.column = p.op()->CharPos;
            deep->steps.push_back(step);
            continue;
        }
        Piece& p = pieces[size_t(at)];
        if (!p.isOperator()) {
            DeepE::Step step;
            step.operand = p.takeOperand();
            step.line = p.line();
            step.column = p.column();
            step.placed = p.placed();
            deep->steps.push_back(step);
            continue;
        }
        todo.push_back(~at);
        if (p.right() < 0) {
            todo.push_back(p.left());
        } else if (p.rightFirst()) {
            todo.push_back(p.left());
            todo.push_back(p.right());
        } else {
            todo.push_back(p.right());
            todo.push_back(p.left());
        }
    }
    deep->ops = ops.make();
    return deep;
}

DeepE* FoldedChain::deep() {
    if (m_deep)
        return m_deep.get();
    m_deep = std::make_unique<DeepE>();
    // The steps of after as they are, those of ahead before them, highest link first, taken
    // block by block (the parts and the steps do not stand whole together).
    std::deque<DeepE::Step>& steps = m_deep->steps;
    steps = std::move(after);
    m_deep->ahead = ahead.size();
    m_deep->texts = std::move(texts);
    m_deep->days = days;
    while (!ahead.empty()) {
        steps.push_front(ahead.front());
        ahead.pop_front();
    }
    m_deep->ops = ops.make();
    return m_deep.get();
}

}  // namespace slotbuild
}  // namespace script
