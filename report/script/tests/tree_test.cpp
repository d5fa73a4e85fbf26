// The bases of the compiled tree: children filed by their role, freeing, notification
// links, variables, and the bin of temporaries.

#include "report/script/expression.h"
#include "report/script/node.h"
#include "report/script/values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include <vector>

namespace {

/// A value that records when it is freed.
class Probe : public TraIntegerValue {
public:
    Probe(int id, std::vector<int>& freed) : TraIntegerValue(id), m_freed(freed) {}
    // Value() is read while the base part is still whole, so the id recorded is the one the node
    // held to its end.
    ~Probe() override { m_freed.push_back(Value()); }

private:
    // Belongs to the test; the vector has to be declared before whatever owns the probes, because
    // their destructors write to it.
    std::vector<int>& m_freed;
};

TEST(ScriptNodes, a_new_role_files_the_child_anew) {
    TraExpression parent;
    auto* a = parent.Add(std::make_unique<TraIntegerValue>(1));
    auto* b = parent.Add(std::make_unique<TraIntegerValue>(2));
    auto* c = parent.Add(std::make_unique<TraIntegerValue>(3));
    EXPECT_EQ(parent.IndexOfChild(a), 0);
    // The plain list was a, b, c and is now b, c, a, which is why b and c each move down one index
    // below.
    a->SetChildType(0);  // same role: moves to the end of the plain list
    EXPECT_EQ(parent.IndexOfChild(b), 0);
    EXPECT_EQ(parent.IndexOfChild(c), 1);
    EXPECT_EQ(parent.IndexOfChild(a), 2);
    // A child is filed in one place at a time: as left operand it is still owned by parent but has
    // left the plain list, so its index there is -1.
    b->SetChildType(11);  // becomes the left operand
    EXPECT_EQ(parent.Value1(), b);
    EXPECT_EQ(parent.IndexOfChild(b), -1);
    // Taking the second role has to vacate the first. If Value1 kept its pointer, one node would
    // be filed under two roles.
    b->SetChildType(10);  // becomes the result value
    EXPECT_EQ(parent.Value1(), nullptr);
    EXPECT_EQ(parent.ResultValue(), b);
    // Only the filing changed through all of this; the parent stayed the same.
    EXPECT_EQ(b->Parent(), &parent);
}

// Probes 1, 2, 3 are added and 2 is taken out and freed, leaving 1 and 3. The parent's destructor
// then works from the back, which gives 2, 3, 1 in all.
TEST(ScriptNodes, freeing_a_parent_frees_every_child_once_the_last_first) {
    std::vector<int> freed;
    {
        TraExpression parent;
        for (int i = 1; i <= 3; ++i)
            parent.Add(std::make_unique<Probe>(i, freed));
        // The cast holds because nothing but probes was added to this parent.
        Probe* second = static_cast<Probe*>(parent.Children(1));
        // Take hands back the owning pointer, and reset frees the node at once. Had it stayed
        // listed, the parent would free it a second time at the end of the block.
        parent.Take(second).reset();  // freed on its own: leaves the list
        EXPECT_EQ(freed, std::vector<int>{2});
        EXPECT_EQ(parent.ChildCount(), 2);
    }
    EXPECT_EQ(freed, (std::vector<int>{2, 3, 1}));
}

TEST(ScriptNodes, notification_links_are_two_way_and_dissolve_when_a_partner_is_freed) {
    TraIntegerValue a(1);
    {
        TraIntegerValue b(2);
        a.AddNotify(&b);
        // A repeated link answers the index of the entry already there, here 0, and the count
        // stays at 1.
        EXPECT_EQ(a.AddNotify(&b), 0);  // listed once
        EXPECT_EQ(a.NotifyCount(), 1);
        // The link was made from a alone, yet b lists a as well.
        EXPECT_EQ(b.NotifyCount(), 1);
    }
    // b took itself off a's list as it was freed; otherwise a would be left with a pointer to a
    // dead node.
    EXPECT_EQ(a.NotifyCount(), 0);
    EXPECT_FALSE(a.HasNotifyList());
    TraIntegerValue c(3);
    a.AddNotify(&c);
    // Unlinked from the side that did not make the link: either partner can dissolve it, and both
    // lists go.
    c.RemoveNotify(&a);
    EXPECT_FALSE(a.HasNotifyList());
    EXPECT_FALSE(c.HasNotifyList());
}

TEST(ScriptNodes, a_node_with_many_partners_keeps_them_in_order_through_links_and_unlinks) {
    // A variable read by many operands: links and unlinks in the orders a compile and a
    // teardown make, checked step by step against a plain list. The list passes from one
    // partner to a short list to an indexed one and back as it grows and shrinks.
    struct Round {
        const char* name;
        int partners;
        // With 300 partners and stride 3, indexes 0, 3, ... 297 go first, 100 in all. Stride 1
        // skips this early step altogether.
        int stride;  // unlink every stride-th partner first, then the rest from the last
        bool freeThem;  // a partner freed instead of unlinked
    };
    const Round rounds[] = {
        {"one partner", 1, 1, false},
        {"a short list", 12, 2, false},
        {"past the index, from the last", 300, 1, false},
        {"past the index, every third first", 300, 3, false},
        {"past the index, freed", 300, 7, true},
    };
    for (const Round& round : rounds) {
        TraIntegerValue hub(0);
        std::vector<std::unique_ptr<TraIntegerValue>> pool;
        // The expected partners in order, as plain pointers. After each change to the hub the same
        // change is made here, and check compares the two.
        std::vector<TraCommunicator*> model;
        // A failed ASSERT leaves only this lambda, so the round goes on after it; the step name
        // tells where the lists first parted.
        auto check = [&](const char* step) {
            ASSERT_EQ(hub.NotifyList(), model) << round.name << ", " << step;
            ASSERT_EQ(hub.NotifyCount(), int(model.size())) << round.name << ", " << step;
            ASSERT_EQ(hub.HasNotifyList(), !model.empty()) << round.name << ", " << step;
        };
        // Partner i must still be linked, since erasing a search result that found nothing would
        // be undefined. The address is taken before the reset and afterwards only compared, never
        // followed. A freed partner leaves a null slot in the pool, so the other indexes stay
        // valid.
        auto unlink = [&](std::size_t i) {
            TraCommunicator* partner = pool[i].get();
            if (round.freeThem)
                pool[i].reset();
            else
                hub.RemoveNotify(partner);
            model.erase(std::find(model.begin(), model.end(), partner));
        };
        for (int i = 0; i < round.partners; ++i) {
            pool.push_back(std::make_unique<TraIntegerValue>(i));
            // The answer is the index of the new partner, which for a growing list is the number
            // linked before it.
            EXPECT_EQ(hub.AddNotify(pool.back().get()), i) << round.name;
            model.push_back(pool.back().get());
        }
        EXPECT_EQ(hub.AddNotify(pool.front().get()), 0) << round.name;  // listed once
        check("linked");
        for (std::size_t i = 0; i < pool.size(); i += std::size_t(round.stride))
            if (round.stride > 1)
                unlink(i);
        check("every stride-th unlinked");
        // Linked again while holes stand in the list: found and listed at the end.
        for (std::size_t i = 0; i < pool.size(); i += std::size_t(round.stride) * 2)
            if (round.stride > 1 && pool[i]) {
                // Takes every second one of those just unlinked. For 12 partners and stride 2,
                // indexes 0, 4 and 8 come back, and the order becomes 1, 3, 5, 7, 9, 11, 0, 4, 8.
                // In the freeing round these slots are null and nothing is linked again.
                hub.AddNotify(pool[i].get());
                model.push_back(pool[i].get());
            }
        check("some linked again");
        // The last ones unlinked, then new partners linked in the places they left.
        for (int n = 0; n < round.partners / 10 && !model.empty(); ++n) {
            // The last partner in the list need not be the last in the pool: after the relinking
            // with stride 3 it is number 294. Null slots cannot match, because the model holds no
            // null.
            const auto last = std::find_if(pool.begin(), pool.end(), [&](const auto& p) { return p.get() == model.back(); });
            unlink(std::size_t(last - pool.begin()));
        }
        check("the last ones unlinked");
        for (int n = 0; n < round.partners / 5; ++n) {
            // The pool may move its pointers as it grows, but the nodes stay where they are, so
            // the addresses in the hub and the model remain good. 300 partners gain 60 new ones
            // here, 12 gain 2, and a single one gains none.
            pool.push_back(std::make_unique<TraIntegerValue>(round.partners + n));
            hub.AddNotify(pool.back().get());
            model.push_back(pool.back().get());
        }
        check("new ones linked");
        // The decrement sits in the condition, so the unsigned index reaches 0 and the loop ends
        // without using a wrapped value. Slots that were freed or are no longer linked are passed
        // over, as unlink requires.
        for (std::size_t i = pool.size(); i-- > 0;)
            if (pool[i] && std::find(model.begin(), model.end(), pool[i].get()) != model.end()) {
                unlink(i);
                // The full comparison runs only at indexes divisible by 50; the check after the
                // loop covers the end state.
                if (i % 50 == 0)
                    check("unlinking the rest");
            }
        check("all unlinked");
    }
}

TEST(ScriptNodes, an_operand_owned_elsewhere_clears_itself_from_the_expression_when_freed) {
    TraExpression e;
    auto variable = std::make_unique<TraVariableValue>(QStringLiteral("x"), std::make_unique<TraIntegerValue>(4));
    // A reference gives the expression the operand without ownership, so the variable keeps no
    // parent and the test still frees it.
    e.SetValue1(script::FoundValue::Reference(variable.get()));
    EXPECT_EQ(e.Value1(), variable.get());
    EXPECT_EQ(variable->Parent(), nullptr);
    // The variable goes before the expression that reads it, so the expression must be told or it
    // would keep a dangling operand.
    variable.reset();
    EXPECT_EQ(e.Value1(), nullptr);
    // With its operand gone, the expression yields no value instead of failing.
    EXPECT_EQ(e.Execute(), nullptr);
}

TEST(ScriptNodes, a_variable_wraps_its_value_and_a_read_only_one_refuses_assignment) {
    TraVariableValue v(QStringLiteral("Total"), std::make_unique<TraIntegerValue>(5));
    EXPECT_EQ(v.DataType(), TraDataType::daInteger);
    EXPECT_EQ(v.GetText(), QStringLiteral("Total: 5"));
    // Evaluating hands out the held value itself, not a copy of it.
    EXPECT_EQ(v.Evaluate(), v.Value());
    EXPECT_TRUE(v.Value()->IsReference);
    TraIntegerValue nine(9);
    EXPECT_TRUE(v.AssignValue(&nine));
    EXPECT_EQ(v.GetText(), QStringLiteral("Total: 9"));
    v.IsReadOnly = true;
    TraIntegerValue one(1);
    // A refusal is reported through the answer alone, and the old value 9 stays.
    EXPECT_FALSE(v.AssignValue(&one));
    EXPECT_EQ(v.GetText(), QStringLiteral("Total: 9"));

    TraVariableValue copy;
    copy.CopyFrom(v);
    EXPECT_EQ(copy.GetText(), QStringLiteral("Total: 9"));
    // The copy must hold a value object of its own, since each variable owns the one it wraps and
    // a shared one would be freed twice.
    EXPECT_NE(copy.Value(), v.Value());
}

TEST(ScriptNodes, a_temporary_lives_until_the_scope_of_its_statement_ends) {
    TraThrowAwayBin& bin = GetThrowAwayBin();
    // The bin is shared beyond this test, so counts are taken relative to what it already holds.
    const int start = bin.Count();
    TraIntegerValue two(2), three(3);
    TraValue* outer = nullptr;
    {
        script::ThrowAwayScope statement;
        outer = two.Operate(&three, TraTokenType::ttStar);
        {
            script::ThrowAwayScope inner;  // a statement of a function called meanwhile
            two.Operate(&two, TraTokenType::ttPlus);
            // Both products are in the bin: the 6 of the outer statement and the 4 of the inner
            // one.
            EXPECT_EQ(bin.Count(), start + 2);
        }
        // The inner scope's end may free only what was added while it stood. If it emptied the
        // whole bin, a function call in the middle of a statement would destroy the caller's
        // operands.
        ASSERT_TRUE(bin.Contains(outer));
        EXPECT_EQ(outer->GetText(), QStringLiteral("6"));
    }
    EXPECT_EQ(bin.Count(), start);
    std::unique_ptr<TraValue> kept;
    {
        script::ThrowAwayScope statement;
        TraValue* t = two.Operate(&three, TraTokenType::ttPlus);
        // Remove passes ownership to the caller, so the end of the scope no longer frees the node,
        // and its throw-away mark is cleared with it.
        kept = bin.Remove(t);
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->ThrowAway());
    EXPECT_EQ(kept->GetText(), QStringLiteral("5"));
}

}  // namespace

namespace {

TEST(ScriptNodes, a_child_list_keeps_order_through_every_change_of_its_form) {
    // The list holds one node in place and moves to a block from the second; each script
    // of changes is checked against a vector after every step.
    enum class Op { Append, InsertFront, InsertMiddle, EraseFront, EraseBack, PopBack, Clear };
    struct Case {
        const char* name;
        std::vector<Op> ops;
    };
    const std::vector<Case> cases = {
        {"one then none", {Op::Append, Op::PopBack, Op::Append, Op::EraseFront}},
        {"one in place becomes a block", {Op::Append, Op::InsertFront, Op::Append}},
        {"a block shrinks to one and grows again", {Op::Append, Op::Append, Op::EraseFront, Op::Append}},
        {"insert in front of the one in place", {Op::Append, Op::InsertFront, Op::EraseBack, Op::EraseBack}},
        {"growth past the first block",
         {Op::Append, Op::Append, Op::Append, Op::InsertMiddle, Op::Append, Op::InsertFront, Op::EraseFront,
          Op::InsertMiddle}},
        {"cleared in both forms", {Op::Append, Op::Clear, Op::Append, Op::Append, Op::Clear, Op::Append}},
    };
    // The lists under test hold plain pointers, and these nodes serve every case again, so neither
    // clearing nor destroying a list may free them.
    std::vector<std::unique_ptr<TraIntegerValue>> nodes;
    for (int i = 0; i < 16; ++i)
        nodes.push_back(std::make_unique<TraIntegerValue>(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script::NodeList list;
        std::vector<TraRelative*> model;
        size_t next = 0;
        for (Op op : c.ops) {
            // A node is drawn at every step, even one that only removes. The longest script has 8
            // steps, so with 16 nodes none appears twice in a list.
            TraRelative* node = nodes[next++ % nodes.size()].get();
            switch (op) {
            case Op::Append:
                list.push_back(node);
                model.push_back(node);
                break;
            case Op::InsertFront:
                list.insert(list.begin(), node);
                model.insert(model.begin(), node);
                break;
            case Op::InsertMiddle:
                // Both sides take the position from the size before the insertion: with 3 nodes
                // the new one goes to index 1.
                list.insert(list.begin() + list.size() / 2, node);
                model.insert(model.begin() + std::ptrdiff_t(model.size() / 2), node);
                break;
            case Op::EraseFront:
                list.erase(list.begin());
                model.erase(model.begin());
                break;
            case Op::EraseBack:
                // The erasing and popping steps need a list that is not empty; the order of steps
                // in each case sees to that.
                list.erase(list.end() - 1);
                model.pop_back();
                break;
            case Op::PopBack:
                list.pop_back();
                model.pop_back();
                break;
            case Op::Clear:
                list.clear();
                model.clear();
                break;
            }
            ASSERT_EQ(list.size(), model.size());
            EXPECT_EQ(std::vector<TraRelative*>(list.begin(), list.end()), model);
            // Walking backwards is compared separately, since the reverse iterators must also
            // follow the list from its place inside the object to the block.
            EXPECT_EQ(std::vector<TraRelative*>(list.rbegin(), list.rend()),
                      std::vector<TraRelative*>(model.rbegin(), model.rend()));
            if (!model.empty()) {
                EXPECT_EQ(list.back(), model.back());
            }
        }
    }
}

TEST(ScriptNodes, token_sets_and_handlers_belong_to_their_node_alone) {
    const TraTokenTypes ends{TraTokenType::ttSemiColon, TraTokenType::ttEnd};
    std::vector<std::unique_ptr<TraExpression>> nodes;
    for (int i = 0; i < 8; ++i) {
        auto node = std::make_unique<TraExpression>();
        EXPECT_TRUE(TraTokenTypes(node->EndTokens).IsEmpty());
        EXPECT_FALSE(node->EndTokens.Contains(TraTokenType::ttSemiColon));
        EXPECT_FALSE(node->OnNotify);
        // Nodes with and without a set and a handler alternate, so a value that reached a
        // neighbour would show in the loop below.
        if (i % 2 == 0) {
            node->EndTokens = ends + TraTokenType::ttComma;
            node->OnNotify = [](TraCommunicator*, TraCommunicator*, int) {};
        }
        nodes.push_back(std::move(node));
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i]->EndTokens.Contains(TraTokenType::ttEnd), i % 2 == 0);
        EXPECT_EQ(bool(nodes[i]->OnNotify), i % 2 == 0);
        // StartTokens was never assigned, so it must be empty even on the nodes whose EndTokens
        // are filled.
        EXPECT_TRUE(TraTokenTypes(nodes[i]->StartTokens).IsEmpty());
    }
    // Emptied fields and freed nodes leave nothing behind for a node made in their place.
    nodes[0]->EndTokens = TraTokenTypes();
    nodes[0]->OnNotify = TraNotifyHandler::Function();
    EXPECT_FALSE(nodes[0]->EndTokens.Contains(TraTokenType::ttEnd));
    EXPECT_FALSE(nodes[0]->OnNotify);
    // Nodes 2, 4 and 6 still carry a set and a handler as they are freed; node 0 was emptied by
    // hand. Both ways must leave a new node blank.
    nodes.clear();
    for (int i = 0; i < 8; ++i) {
        TraExpression fresh;
        EXPECT_FALSE(fresh.EndTokens.Contains(TraTokenType::ttSemiColon));
        EXPECT_FALSE(fresh.OnNotify);
    }
}

TEST(ScriptNodes, more_distinct_token_sets_than_the_shared_table_numbers_keep_their_kinds) {
    // 400 distinct sets (more than the 254 the shared table numbers), each with the kinds
    // of its number's bits; every node reads back its own, also after others are freed.
    constexpr int kSets = 400;
    // Bit 0 is always on, so no set is empty, and the number starts at bit 20, so different
    // numbers give different sets. For example, 3 gives 0x300001.
    const auto setOf = [](int i) {
        return TraTokenTypes::FromBits((std::uint64_t(i) << 20) | 1u);
    };
    std::vector<std::unique_ptr<TraExpression>> nodes;
    for (int i = 1; i <= kSets; ++i) {
        nodes.push_back(std::make_unique<TraExpression>());
        nodes.back()->EndTokens = setOf(i);
        // The ends use numbers 1 to 400 and the starts 401 to 800, so no two fields hold an equal
        // set and a mix-up between them would show.
        nodes.back()->StartTokens = setOf(kSets + i);
    }
    // Frees the nodes of odd number; those of even number must still read back what they were
    // given.
    for (int i = 1; i <= kSets; i += 2)
        nodes[size_t(i - 1)].reset();
    for (int i = 1; i <= kSets; ++i) {
        if (!nodes[size_t(i - 1)])
            continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(TraTokenTypes(nodes[size_t(i - 1)]->EndTokens).Bits(), setOf(i).Bits());
        EXPECT_EQ(TraTokenTypes(nodes[size_t(i - 1)]->StartTokens).Bits(), setOf(kSets + i).Bits());
        // The number i + 1 is odd, so this set was last held by a node freed above: 3 by the ends
        // of node 3, and 401 by the starts of node 1. It must be usable again.
        nodes[size_t(i - 1)]->EndTokens = setOf(i + 1);
        EXPECT_EQ(TraTokenTypes(nodes[size_t(i - 1)]->EndTokens).Bits(), setOf(i + 1).Bits());
    }
    for (int i = 0; i < kSets; ++i) {
        TraExpression fresh;
        EXPECT_TRUE(TraTokenTypes(fresh.EndTokens).IsEmpty());
        EXPECT_TRUE(TraTokenTypes(fresh.StartTokens).IsEmpty());
    }
}

}  // namespace

namespace {

TEST(ScriptNodes, nodes_of_every_size_are_aligned_for_their_class_and_keep_their_values_when_rooms_are_used_again) {
    // Nodes of sizes that are and are not multiples of 16 made in turn, some freed, then
    // made again into the freed rooms: each is aligned for its class (an Extended holds a
    // long double) and holds its own value.
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<TraValue>(int)> make;
        std::function<QString(int)> text;
        std::size_t align;
    };
    const std::vector<Kind> kinds = {
        {"Integer", [](int i) { return std::make_unique<TraIntegerValue>(i); }, [](int i) { return QString::number(i); },
         alignof(TraIntegerValue)},
        {"Extended", [](int i) { return std::make_unique<TraExtendedValue>(i + 0.5L); },
         [](int i) { return QString::number(i) + QStringLiteral(".5"); }, alignof(TraExtendedValue)},
        {"String", [](int i) { return std::make_unique<TraStringValue>(QStringLiteral("s%1").arg(i)); },
         [](int i) { return QStringLiteral("s%1").arg(i); }, alignof(TraStringValue)},
        {"Expression", [](int) { return std::make_unique<TraExpression>(); }, [](int) { return QString(); },
         alignof(TraExpression)},
    };
    std::vector<std::pair<size_t, std::unique_ptr<TraValue>>> made;  // kind, node; value = index
    const auto make = [&](size_t at) {
        // The kind follows from the index, so making an index again gives the same kind and the
        // same expected text.
        const size_t kind = at % kinds.size();
        made[at] = {kind, kinds[kind].make(int(at))};
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made[at].second.get()) % kinds[kind].align, 0u)
            << kinds[kind].name;
    };
    made.resize(2000);
    for (size_t i = 0; i < made.size(); ++i)
        make(i);
    // A step of 3 over 4 kinds in turn frees nodes of every kind: indexes 0, 3, 6 and 9 are an
    // Integer, an Expression, a String and an Extended.
    for (size_t i = 0; i < made.size(); i += 3)
        made[i].second.reset();
    for (size_t i = 0; i < made.size(); i += 3)
        make(i);  // the same places again, into the freed rooms
    // Nodes that were never freed are read as well, which would show a remade node written over
    // its neighbour.
    for (size_t i = 0; i < made.size(); ++i) {
        const Kind& kind = kinds[made[i].first];
        // An expression is made without a value to compare, so only its alignment is checked.
        if (std::string(kind.name) == "Expression")
            continue;
        EXPECT_EQ(made[i].second->GetText(), kind.text(int(i))) << kind.name << " " << i;
    }
}

}  // namespace
