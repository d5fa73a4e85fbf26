// The slot form of an expression nested deeper than the builder's evaluators go (see
// slot_deep.h): built by iteration, with a stack of its own instead of a call per level.

#include "report/script/slot_builder.h"
#include "report/script/slot_deep.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace script {
namespace slotbuild {

namespace {

/// A part of the expression built so far: an operand's evaluator, or an operator over one or
/// two parts (indexes into the same list).
struct Piece {
    ExprPtr operand;
    TraExpression* op = nullptr;
    int left = -1, right = -1;  ///< right: -1 for a unary operator
    bool rightFirst = true;
    bool variableRead = false;  ///< an operand that is a plain read of a variable
    int line = 0;               ///< an operand's: the place of the operator around it
    int column = 0;
    bool placed = false;
};

}  // namespace

ExprPtr Builder::deepExpression(TraExpression* aRoot) {
    // Where an operand's failure is placed: the operator around it (parentheses alone place
    // nothing, as the nested form's group gives its operand's evaluator itself).
    struct Place {
        int line = 0, column = 0;
        bool placed = false;
    };
    struct Frame {
        TraValue* node;
        TraExpression* owner;  ///< the expression whose operand node is (see expression)
        bool first;
        Place around;          ///< the place of the operator around node
        size_t base = 0;       ///< results when the frame began
        int stage = 0;
    };
    // (In blocks: a long chain's pieces are not copied as they grow, beside the steps made
    // from them below.)
    std::deque<Piece> pieces;
    std::vector<int> results;
    std::vector<Frame> frames;
    const auto operand = [&](ExprPtr aExpr, const Place& aAround) {
        Piece p;
        p.variableRead = aExpr->isVariableRead();
        p.operand = std::move(aExpr);
        p.line = aAround.line;
        p.column = aAround.column;
        p.placed = aAround.placed;
        pieces.push_back(std::move(p));
        results.push_back(int(pieces.size() - 1));
    };
    const auto push = [&](TraValue* aNode, TraExpression* aOwner, bool aFirst, const Place& aAround) {
        frames.push_back(Frame{aNode, aOwner, aFirst, aAround, results.size(), 0});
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
                    operand(std::move(read), f.around);
                    return true;
                }
                keepParts(mark);
                if (ExprPtr tree = treeExpression(f.node)) {
                    operand(std::move(tree), f.around);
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
            operand(std::make_unique<NoneE>(), frame.around);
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
            operand(std::move(built), frame.around);
            frames.pop_back();
            continue;
        }
        auto* e = static_cast<TraExpression*>(node);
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
                operand(std::make_unique<NoneE>(), frame.around);
                frames.pop_back();
                continue;
            }
            frame.stage = 1;
            const Place around = frame.around;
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
                operand(std::make_unique<NoneE>(), frame.around);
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
        Piece p;
        p.op = e;
        if (!unary) {
            p.right = results.back();
            results.pop_back();
        }
        p.left = results.back();
        results.pop_back();
        p.rightFirst = unary || !pieces[size_t(p.right)].variableRead;
        pieces.push_back(std::move(p));
        results.push_back(int(pieces.size() - 1));
        frames.pop_back();
    }
    if (results.size() != 1)
        return nullptr;
    // The steps in the order the nested evaluators run them: an operator's right operand
    // first unless it is a variable's read, then the left one, then the operator.
    auto deep = std::make_unique<DeepE>();
    size_t opCount = 0;
    for (const Piece& p : pieces)
        opCount += p.op ? 1 : 0;
    deep->ops = std::make_unique<OpE[]>(opCount);
    deep->steps.reserve(pieces.size());  // a step a piece
    size_t opsMade = 0, height = 0;
    std::vector<int> todo{results.front()};  // a piece, or ~piece for its operator's step
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        if (at < 0) {
            const Piece& p = pieces[size_t(~at)];
            OpE& made = deep->ops[opsMade];
            made.setOp(p.op->Operator);
            made.relational = IsRelational(p.op->Operator);
            made.unary = p.right < 0;
            made.rightFirst = p.rightFirst;
            DeepE::Step step;
            step.op = quint32(opsMade++);
            step.line = p.op->LineNo;
            step.column = p.op->CharPos;
            deep->steps.push_back(step);
            height -= made.unary ? 0 : 1;
            continue;
        }
        Piece& p = pieces[size_t(at)];
        if (!p.op) {
            DeepE::Step step;
            step.operand = p.operand.release();
            step.line = p.line;
            step.column = p.column;
            step.placed = p.placed;
            deep->steps.push_back(step);
            deep->height = std::max(deep->height, ++height);
            continue;
        }
        todo.push_back(~at);
        if (p.right < 0) {
            todo.push_back(p.left);
        } else if (p.rightFirst) {
            todo.push_back(p.left);
            todo.push_back(p.right);
        } else {
            todo.push_back(p.right);
            todo.push_back(p.left);
        }
    }
    deep->steps.shrink_to_fit();  // (pieces a failed part left behind made no step)
    return deep;
}

}  // namespace slotbuild
}  // namespace script
