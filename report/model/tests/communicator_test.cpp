#include "report/model/communicator.h"
#include "report/model/component_list.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

/// Records what it is told, as "<receiver>:<sender>:<op>" and "<receiver>:event<id>".
struct Journal {
    QStringList entries;
};

class TppProbe : public TppCommunicator {
public:
    TppProbe(const QString& name, Journal* journal, TComponent* owner = nullptr) : TppCommunicator(owner), m_journal(journal) {
        setObjectName(name);
    }
    void Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) override {
        if (m_journal)
            m_journal->entries << QStringLiteral("%1:%2:%3").arg(objectName(), aCommunicator ? aCommunicator->objectName() : "nil").arg(int(aOperation));
        if (unlinkOnNotify) RemoveNotify(aCommunicator);
        TppCommunicator::Notify(aCommunicator, aOperation);
        // Last, and once: it may free this object, as an event handler frees its program.
        if (afterNotify) std::exchange(afterNotify, nullptr)();
    }
    void EventNotify(TppCommunicator* aCommunicator, int aEventID, TraParamList* aParams) override {
        if (m_journal) m_journal->entries << QStringLiteral("%1:event%2").arg(objectName()).arg(aEventID);
        TppCommunicator::EventNotify(aCommunicator, aEventID, aParams);
    }
    void GetNotifyOrder(QString& aKey) const override { aKey = order; }
    void StateChange(TppCommunicatorStates aStates) override { stateChanges << aStates; }

    bool unlinkOnNotify = false;
    std::function<void()> afterNotify;
    QString order;
    QList<TppCommunicatorStates> stateChanges;

private:
    Journal* m_journal;
};

/// A label-like class with the library's two-letter prefix, for user names.
class TppLabel : public TppCommunicator {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppLabel(TComponent* AOwner = nullptr) : TppCommunicator(AOwner) {}
};

QStringList partners(const TppCommunicator& c) {
    QStringList out;
    for (int i = 0; i < c.NotifyCount(); ++i) out << c.NotifyItems(i)->objectName();
    return out;
}

TEST(Communicator, links_are_kept_on_both_sides_whatever_the_order_of_calls) {
    struct Case {
        const char* steps;  // a letter per call: L link A-B, l link B-A, U unlink A-B, u unlink B-A
        QStringList aPartners, bPartners;
    };
    static const Case cases[] = {
        {"L", {"B"}, {"A"}},
        {"LL", {"B"}, {"A"}},
        {"Ll", {"B"}, {"A"}},
        {"LU", {}, {}},
        {"Lu", {}, {}},
        {"LUU", {}, {}},
        {"U", {}, {}},
        {"LUL", {"B"}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        TppProbe a("A", nullptr), b("B", nullptr);
        for (const char* s = c.steps; *s; ++s) {
            switch (*s) {
            case 'L': a.AddNotify(&b); break;
            case 'l': b.AddNotify(&a); break;
            case 'U': a.RemoveNotify(&b); break;
            case 'u': b.RemoveNotify(&a); break;
            }
        }
        EXPECT_EQ(partners(a), c.aPartners);
        EXPECT_EQ(partners(b), c.bPartners);
    }
}

TEST(Communicator, freeing_an_object_tells_every_partner_with_remove_only) {
    Journal journal;
    TppProbe b("B", &journal), c("C", &journal), d("D", &journal);
    auto a = std::make_unique<TppProbe>("A", &journal);
    a->AddNotify(&b);
    a->AddNotify(&c);
    a->AddEventNotify(&d);
    a.reset();
    // Partners are told from the last linked to the first; each forgets A.
    EXPECT_EQ(journal.entries, (QStringList{"D:A:0", "C:A:0", "B:A:0"}));
    EXPECT_EQ(b.NotifyCount(), 0);
    EXPECT_EQ(c.NotifyCount(), 0);
    EXPECT_EQ(d.NotifyCount(), 0);
}

TEST(Communicator, send_notify_walks_backwards_so_receivers_may_unlink_themselves) {
    Journal journal;
    TppProbe a("A", &journal), b("B", &journal), c("C", &journal), d("D", &journal);
    for (TppProbe* p : {&b, &c, &d}) {
        a.AddNotify(p);
        p->unlinkOnNotify = true;
    }
    a.SendNotify(&a, ppopDataChange);
    EXPECT_EQ(journal.entries, (QStringList{"D:A:2", "C:A:2", "B:A:2"}));
    EXPECT_EQ(a.NotifyCount(), 0);
}

TEST(Communicator, events_reach_subscribers_that_want_the_id_in_list_order) {
    Journal journal;
    TppProbe sender("S", &journal), first("first", &journal), second("second", &journal), deaf("deaf", &journal);
    first.EventNotifies().set(32);
    first.EventNotifies().set(40);
    second.EventNotifies().set(32);
    second.EventNotifies().set(67);
    sender.AddEventNotify(&first);
    sender.AddEventNotify(&deaf);
    sender.AddEventNotify(&second);
    struct Case {
        int id;
        QStringList expected;
    };
    static const Case cases[] = {
        {32, {"first:event32", "second:event32"}},
        {67, {"second:event67"}},  // only the last one wants it
        {40, {"first:event40"}},   // only the first one wants it
        {0, {}},
        {255, {}},
        {256, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        journal.entries.clear();
        ppSendEventNotify(&sender, &sender, c.id, nullptr);
        EXPECT_EQ(journal.entries, c.expected);
    }
    // Subscribers are partners; unsubscribing unlinks.
    EXPECT_EQ(partners(sender), (QStringList{"first", "deaf", "second"}));
    sender.RemoveEventNotify(&first);
    EXPECT_EQ(partners(sender), (QStringList{"deaf", "second"}));
    EXPECT_EQ(first.NotifyCount(), 0);
}

TEST(Communicator, a_lone_subscriber_gets_what_it_wants_and_one_it_adds_waits_for_the_next_event) {
    Journal journal;
    TppProbe sender("S", &journal), lone("lone", &journal), late("late", &journal);
    lone.EventNotifies().set(32);
    late.EventNotifies().set(32);
    sender.AddEventNotify(&lone);
    struct Case {
        int id;
        QStringList expected;
    };
    static const Case cases[] = {
        {32, {"lone:event32"}}, {67, {}}, {0, {}}, {-1, {}}, {256, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        journal.entries.clear();
        ppSendEventNotify(&sender, &sender, c.id, nullptr);
        EXPECT_EQ(journal.entries, c.expected);
    }
    // A subscriber the lone one adds while it is told is told from the next event on.
    lone.OnEventNotify = [&](QObject*, TppCommunicator*, int, TraParamList*) { sender.AddEventNotify(&late); };
    journal.entries.clear();
    ppSendEventNotify(&sender, &sender, 32, nullptr);
    EXPECT_EQ(journal.entries, (QStringList{"lone:event32"}));
    lone.OnEventNotify = nullptr;
    journal.entries.clear();
    ppSendEventNotify(&sender, &sender, 32, nullptr);
    EXPECT_EQ(journal.entries, (QStringList{"lone:event32", "late:event32"}));
    // One that leaves while it is told is not told again.
    sender.RemoveEventNotify(&late);
    lone.OnEventNotify = [&](QObject*, TppCommunicator*, int, TraParamList*) { sender.RemoveEventNotify(&lone); };
    journal.entries.clear();
    ppSendEventNotify(&sender, &sender, 32, nullptr);
    ppSendEventNotify(&sender, &sender, 32, nullptr);
    EXPECT_EQ(journal.entries, (QStringList{"lone:event32"}));
    EXPECT_EQ(sender.EventNotifyCount(), 0);
}

TEST(Communicator, subscribers_with_an_order_key_are_told_in_key_order) {
    Journal journal;
    TppProbe sender("S", &journal), plain("plain", &journal), b("b", &journal), a("a", &journal);
    for (TppProbe* p : {&plain, &b, &a}) p->EventNotifies().set(33);
    b.order = "Key2";
    a.order = "key1";
    sender.AddEventNotify(&b);
    sender.AddEventNotify(&plain);
    sender.AddEventNotify(&a);
    ppSendEventNotify(&sender, &sender, 33, nullptr);
    EXPECT_EQ(journal.entries, (QStringList{"plain:event33", "a:event33", "b:event33"}));
}

TEST(Communicator, freeing_a_partner_during_an_event_send_skips_it) {
    Journal journal;
    TppProbe sender("S", &journal);
    auto victim = std::make_unique<TppProbe>("victim", &journal);
    TppProbe killer("killer", &journal);
    killer.EventNotifies().set(40);
    victim->EventNotifies().set(40);
    sender.AddEventNotify(&killer);
    sender.AddEventNotify(victim.get());
    killer.OnEventNotify = [&](QObject*, TppCommunicator*, int, TraParamList*) { victim.reset(); };
    ppSendEventNotify(&sender, &sender, 40, nullptr);
    EXPECT_EQ(journal.entries, (QStringList{"killer:event40", "S:victim:0"}));
}

TEST(Communicator, a_notification_may_free_the_sender_the_partner_told_or_another_partner) {
    // A is linked to B, C and D in that order, and B to C; A is freed, or sends a data
    // change, and one partner frees an object when told. Nothing freed is told afterwards
    // (the sanitizer build sees any read of freed memory), and no survivor keeps a link to a
    // freed object.
    struct Case {
        const char* name;
        bool freeA;  // else A sends ppopDataChange
        char freer;  // the partner that frees when told
        char victim;
        QStringList journal;
    };
    static const Case cases[] = {
        {"freed A, C frees itself", true, 'C', 'C', {"D:A:0", "C:A:0", "B:C:0", "B:A:0"}},
        {"freed A, D frees B not yet told", true, 'D', 'B', {"D:A:0", "C:B:0", "C:A:0"}},
        {"freed A, C frees D already told", true, 'C', 'D', {"D:A:0", "C:A:0", "B:A:0"}},
        {"change, C frees itself", false, 'C', 'C', {"D:A:2", "C:A:2", "B:C:0", "A:C:0", "B:A:2"}},
        {"change, D frees B not yet told", false, 'D', 'B', {"D:A:2", "C:B:0", "A:B:0", "C:A:2"}},
        {"change, D frees the sender", false, 'D', 'A', {"D:A:2", "D:A:0", "C:A:0", "B:A:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        std::map<char, std::unique_ptr<TppProbe>> objects;
        for (char n : {'A', 'B', 'C', 'D'}) objects[n] = std::make_unique<TppProbe>(QString(QChar(n)), &journal);
        for (char n : {'B', 'C', 'D'}) objects['A']->AddNotify(objects[n].get());
        objects['B']->AddNotify(objects['C'].get());
        objects[c.freer]->afterNotify = [&objects, &c] { objects[c.victim].reset(); };
        if (c.freeA)
            objects['A'].reset();
        else
            objects['A']->SendNotify(objects['A'].get(), ppopDataChange);
        EXPECT_EQ(journal.entries, c.journal);
        for (const auto& entry : objects) {
            const TppProbe* object = entry.second.get();
            for (int i = 0; object && i < object->NotifyCount(); ++i)
                EXPECT_TRUE(std::any_of(objects.begin(), objects.end(),
                                        [&](const auto& o) { return o.second.get() == object->NotifyItems(i); }))
                    << entry.first << " keeps a link to a freed object";
        }
    }
}

TEST(Communicator, state_changes_are_reported_only_when_a_bit_changes) {
    TppProbe p("P", nullptr);
    p.AddState(ppsDesignControl | ppsShowData);
    p.AddState(ppsShowData);
    p.RemoveState(ppsPasting);
    p.RemoveState(ppsShowData | ppsPasting);
    EXPECT_EQ(p.State(), ppsDesignControl);
    EXPECT_EQ(p.stateChanges, (QList<TppCommunicatorStates>{ppsDesignControl | ppsShowData, ppsShowData | ppsPasting}));
}

TEST(Communicator, user_names_stay_unique_among_the_owners_components) {
    TComponent form;
    TppLabel taken(&form), other(&form);
    taken.SetUserName("Label");
    auto* label2 = new TppLabel(&form);
    label2->SetUserName("Label2");
    struct Case {
        const char* requested;
        const char* expected;
    };
    static const Case cases[] = {
        {"Label", "Label1"},     // taken: the first free number
        {"Label2", ""},          // taken and ends in a digit: unchanged
        {"2x", ""},              // not an identifier
        {"Heading", "Heading"},  // free
        {"label", "label1"},     // names compare case-insensitively
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        TppLabel fresh(&form);
        fresh.SetUserName(c.requested);
        EXPECT_EQ(fresh.UserName(), QString::fromLatin1(c.expected));
    }
    other.SetUserName("Label");
    EXPECT_EQ(other.UserName(), "Label1");
}

/// The default name as the owner's names decide it: the class name without "T" and the first
/// number whose name no other component of the owner has (compared without regard to case).
QString referenceDefaultName(const QObject* aScope, const QObject* aComponent) {
    const QString base = QString::fromLatin1(aComponent->metaObject()->className()).mid(1);
    QStringList used;
    for (const QObject* c : aScope->children())
        if (c != aComponent) used << c->objectName();
    for (int n = 1;; ++n)
        if (!used.contains(base + QString::number(n), Qt::CaseInsensitive)) return base + QString::number(n);
}

TEST(Communicator, default_names_take_the_first_number_free_among_the_owners_names) {
    struct Case {
        QStringList names;  // of the owner's other components
        const char* expected;
    };
    static const Case cases[] = {
        {{}, "ppLabel1"},
        {{"ppLabel1", "ppLabel2"}, "ppLabel3"},
        {{"ppLabel2", "ppLabel3"}, "ppLabel1"},                   // a gap at the start
        {{"ppLabel1", "ppLabel3"}, "ppLabel2"},                   // a gap in the middle
        {{"PPLABEL1", "pplabel2"}, "ppLabel3"},                   // case-blind
        {{"ppLabel01", "ppLabel0", "ppLabel-1"}, "ppLabel1"},     // not the written form of a number
        {{"ppLabel1x", "xppLabel1", "ppLabel 1"}, "ppLabel1"},    // more or less than the name
        {{"ppLabel", "ppLabel1", "ppLabel99999999999"}, "ppLabel2"},  // huge numbers leave the small ones
        {{"ppMemo1", "ppLabel1", "ppMemo2"}, "ppLabel2"},          // other classes' names do not count
        {{"ppLabel\u00b9"}, "ppLabel1"},                         // a superscript one is no digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(u' ').toStdString());
        TComponent form;
        for (const QString& name : c.names) {
            auto* other = new TppCommunicator(&form);
            other->setObjectName(name);
        }
        auto* label = new TppLabel(&form);
        QString name;
        label->GetDefaultName(label, name);
        EXPECT_EQ(name, QString::fromLatin1(c.expected));
        EXPECT_EQ(name, referenceDefaultName(&form, label));
    }
    // The component's own name does not count; without an owner the object's own children do.
    TComponent form;
    auto* label = new TppLabel(&form);
    label->setObjectName("ppLabel1");
    QString name;
    label->GetDefaultName(label, name);
    EXPECT_EQ(name, "ppLabel1");
    TppLabel ownerless;
    (new TppLabel(&ownerless))->setObjectName("ppLabel1");
    ownerless.GetDefaultName(&ownerless, name);
    EXPECT_EQ(name, "ppLabel2");
}

TEST(Communicator, default_names_in_a_large_owner_are_those_of_a_name_by_name_search) {
    // 3,000 components named in a scrambled order with gaps, case changes and strangers; each
    // new component takes the next default name as it would be found one candidate at a time.
    TComponent form;
    for (int i = 0; i < 3000; ++i) {
        const int n = (i * 7919) % 3001 + 1;  // a permutation of 1..3001
        if (n % 97 == 0) continue;            // gaps
        auto* c = new TppLabel(&form);
        c->setObjectName((n % 5 == 0 ? QStringLiteral("PPLABEL%1") : QStringLiteral("ppLabel%1")).arg(n));
        if (n % 11 == 0) (new TppCommunicator(&form))->setObjectName(QStringLiteral("ppLabel0%1").arg(n));
    }
    for (int round = 0; round < 40; ++round) {
        auto* fresh = new TppLabel(&form);
        QString name;
        fresh->GetDefaultName(fresh, name);
        if (round % 8 == 0) {
            ASSERT_EQ(name, referenceDefaultName(&form, fresh));
        }
        fresh->setObjectName(name);
    }
    QString next;
    TppLabel* last = new TppLabel(&form);
    last->GetDefaultName(last, next);
    EXPECT_EQ(next, referenceDefaultName(&form, last));
}

TEST(Communicator, renaming_the_component_carries_a_derived_user_name_along) {
    TComponent form;
    TppLabel label(&form);
    label.SetName("ppLabel1");
    EXPECT_EQ(label.UserName(), "Label1");
    label.SetName("ppTitle");
    EXPECT_EQ(label.UserName(), "Title");
    label.SetUserName("Heading");
    label.SetName("ppCaption");
    EXPECT_EQ(label.UserName(), "Heading");
}

TEST(Communicator, moving_to_an_owner_with_the_same_user_name_gives_a_default_one) {
    TComponent formA, formB;
    TppLabel resident(&formB);
    resident.SetUserName("Label1");
    auto* mover = new TppLabel(&formA);
    mover->SetUserName("Label1");
    mover->ChangeOwner(&formB);
    EXPECT_EQ(mover->Owner(), &formB);
    EXPECT_EQ(mover->UserName(), "Label2");
}

TEST(Communicator, partners_are_told_of_a_user_name_change) {
    Journal journal;
    TppProbe watcher("W", &journal);
    TppLabel label;
    label.setObjectName("L");
    label.AddNotify(&watcher);
    label.SetUserName("Total");
    EXPECT_EQ(journal.entries, (QStringList{"W:L:3"}));
}

TEST(ComponentList, holds_components_without_owning_them_and_drops_freed_ones) {
    TppComponentList list;
    auto a = std::make_unique<TppLabel>();
    auto b = std::make_unique<TppLabel>();
    TppLabel c;
    EXPECT_EQ(list.Add(a.get()), 0);
    EXPECT_EQ(list.Add(b.get()), 1);
    EXPECT_EQ(list.Add(a.get()), 0);
    list.Add(&c);
    EXPECT_EQ(list.Count(), 3);
    a.reset();  // freed elsewhere
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), b.get());
    EXPECT_EQ(list.Remove(b.get()), 0);
    EXPECT_NE(b, nullptr);  // removed, not freed
    EXPECT_EQ(list.Items(0), &c);
    EXPECT_EQ(list.Items(1), nullptr);
}

}  // namespace

#include "communicator_test.moc"
