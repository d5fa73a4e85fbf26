#include "report/model/communicator.h"

#include "platform/base/assert.h"
#include "platform/stream/property_table.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

namespace report {

bool IsValidIdent(const QString& aName) {
    if (aName.isEmpty()) return false;
    auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
    if (!letter(aName.front())) return false;
    return std::all_of(aName.begin(), aName.end(), [&](QChar c) { return letter(c) || (c >= u'0' && c <= u'9'); });
}

}  // namespace report

namespace {

bool contains(const std::unique_ptr<std::vector<TppCommunicator*>>& list, const TppCommunicator* c) {
    return list && std::find(list->begin(), list->end(), c) != list->end();
}

/// Removes c; answers whether it was there. An emptied list is freed. Searched from the end:
/// partners leave in the reverse of the order they came (a band frees its components from
/// the last, the page cache lets go of them so), which is then one step each however long
/// the list (the page cache of a report of many components is every component's partner).
bool erase(std::unique_ptr<std::vector<TppCommunicator*>>& list, const TppCommunicator* c) {
    if (!list) return false;
    auto it = std::find(list->rbegin(), list->rend(), c);
    if (it == list->rend()) return false;
    list->erase(std::next(it).base());
    if (list->empty()) list.reset();
    return true;
}

qsizetype sizeOf(const std::unique_ptr<std::vector<TppCommunicator*>>& list) { return list ? qsizetype(list->size()) : 0; }

std::atomic<quint64> g_nameGeneration{1};

/// One walk over a communicator's partners that calls out to them (SendNotify, the notices
/// of a freed object): the partners as they stood when it began, and the communicator
/// walked. A notification may free the sender or any partner (an event handler frees its
/// program and with it its own communicator); a communicator being freed blanks itself out
/// of every walk under way on its thread, so the walk passes over it instead of calling it.
class Walk {
public:
    Walk(TppCommunicator* owner, const std::vector<TppCommunicator*>& partners) : m_owner(owner), m_size(partners.size()) {
        if (m_size > std::size(m_inline)) {
            m_heap = partners;
            m_partners = m_heap.data();
        } else {
            std::copy(partners.begin(), partners.end(), m_partners);
        }
        m_outer = t_innermost;
        t_innermost = this;
    }
    ~Walk() { t_innermost = m_outer; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    /// Null once the walked communicator is freed.
    TppCommunicator* Owner() const { return m_owner; }
    size_t Size() const { return m_size; }
    /// Null once that partner is freed.
    TppCommunicator* Partner(size_t i) const { return m_partners[i]; }

    /// c is being freed: no walk calls it or goes on walking its partners.
    static void Forget(const TppCommunicator* c) {
        for (Walk* w = t_innermost; w; w = w->m_outer) {
            if (w->m_owner == c) w->m_owner = nullptr;
            w->blank(c);
        }
    }
    /// a and b are no longer partners: a walk of either passes over the other.
    static void Unlinked(const TppCommunicator* a, const TppCommunicator* b) {
        for (Walk* w = t_innermost; w; w = w->m_outer) {
            if (w->m_owner == a) w->blank(b);
            if (w->m_owner == b) w->blank(a);
        }
    }

private:
    void blank(const TppCommunicator* c) {
        std::replace(m_partners, m_partners + m_size, const_cast<TppCommunicator*>(c),
                     static_cast<TppCommunicator*>(nullptr));
    }

    // Walks nest on the stack: each notification may start another.
    static thread_local Walk* t_innermost;

    TppCommunicator* m_owner;
    size_t m_size;
    TppCommunicator* m_inline[8];
    TppCommunicator** m_partners = m_inline;
    std::vector<TppCommunicator*> m_heap;
    Walk* m_outer;
};

thread_local Walk* Walk::t_innermost = nullptr;

}  // namespace

quint64 ppNameGeneration() {
    return g_nameGeneration.load(std::memory_order_relaxed);
}

void ppNamesChanged() {
    g_nameGeneration.fetch_add(1, std::memory_order_relaxed);
}

TppCommunicator::TppCommunicator(TComponent* AOwner) : TComponent(AOwner) {
    ppNamesChanged();
}

TppCommunicator::~TppCommunicator() {
    report::UserNameIndex::Freed(this);
    report::OwnerUserNames::Freed(this);
    ppNamesChanged();
    SetComponentState(csDestroying, true);
    Walk::Forget(this);
    m_subscribers.reset();
    if (!m_notifyList) return;
    // Every link goes before any partner is told, so whatever a notification frees (another
    // partner, the partner told) finds no link to this object, and the walk passes over it.
    const std::unique_ptr<std::vector<TppCommunicator*>> partners = std::move(m_notifyList);
    for (TppCommunicator* partner : *partners) {
        erase(partner->m_notifyList, this);
        erase(partner->m_subscribers, this);
    }
    const Walk walk(this, *partners);
    for (size_t i = walk.Size(); i-- > 0;)
        if (TppCommunicator* partner = walk.Partner(i)) partner->Notify(this, ppopRemove);
}

void TppCommunicator::SetUserName(const QString& aName) {
    if (!report::IsValidIdent(aName)) return;
    const QString old = m_userName;
    if (IsValidUserName(aName)) {
        m_userName = aName;
        report::UserNameIndex::UserNameChanged(this, old);
        ppNamesChanged();
        SendNotify(this, ppopUserNameChange);
        return;
    }
    const QChar last = aName.back();
    if (last >= u'1' && last <= u'9') return;
    for (int n = 1;; ++n) {
        const QString candidate = aName + QString::number(n);
        TppCommunicator* found = FindUserName(candidate);
        if (!found || found == this) {
            m_userName = candidate;
            report::UserNameIndex::UserNameChanged(this, old);
                ppNamesChanged();
            SendNotify(this, ppopUserNameChange);
            return;
        }
    }
}

void TppCommunicator::ChangeOwner(TComponent* aNewOwner) {
    if (aNewOwner == Owner()) return;
    bool clash = false;
    report::OwnerUserNames* names = report::OwnerUserNames::For(aNewOwner);
    if (names) {
        clash = !m_userName.isEmpty() && names->Contains(m_userName);
    } else if (aNewOwner && !m_userName.isEmpty()) {
        for (QObject* c : aNewOwner->children()) {
            auto* other = qobject_cast<TppCommunicator*>(c);
            report::CountNameComparisons(1);
            if (other && other != this && other->UserName().compare(m_userName, Qt::CaseInsensitive) == 0) {
                clash = true;
                break;
            }
        }
    }
    setParent(aNewOwner);
    if (clash) {
        // Chosen once the object is among the new owner's components, so it is free there.
        QString name;
        GetDefaultUserName(this, name);
        const QString old = m_userName;
        m_userName = name;
        report::UserNameIndex::UserNameChanged(this, old);
    }
    if (names) names->Add(m_userName);
    ppNamesChanged();
}

namespace report {

namespace {
OwnerUserNames* g_ownerUserNames = nullptr;  // the innermost living index (GUI thread only)
std::atomic<quint64> g_nameComparisons{0};
}  // namespace

quint64 NameComparisons() { return g_nameComparisons.load(std::memory_order_relaxed); }

void CountNameComparisons(quint64 aCount) { g_nameComparisons.fetch_add(aCount, std::memory_order_relaxed); }

OwnerUserNames::OwnerUserNames(TComponent* aOwner) : m_owner(aOwner), m_outer(g_ownerUserNames) {
    if (m_owner)
        for (QObject* c : m_owner->children())
            if (auto* other = qobject_cast<TppCommunicator*>(c)) Add(other->UserName());
    g_ownerUserNames = this;
}

OwnerUserNames::~OwnerUserNames() { g_ownerUserNames = m_outer; }

OwnerUserNames* OwnerUserNames::For(const TComponent* aOwner) {
    for (OwnerUserNames* n = g_ownerUserNames; n; n = n->m_outer)
        if (aOwner && n->m_owner == aOwner) return n;
    return nullptr;
}

namespace {
UserNameIndex* g_userNameIndex = nullptr;  // the innermost living index (GUI thread only)

/// The object whose FindUserName answers for aObject: up the parent communicators to the
/// first report (a report's own objects are looked up among its bands, their objects and
/// its groups; a child report's among its own).
const TppCommunicator* nameDomain(const TppCommunicator* aObject) {
    const TppCommunicator* c = aObject;
    while (!c->inherits("TppCustomReport")) {
        TppCommunicator* parent = c->ParentCommunicator();
        if (!parent) break;
        c = parent;
    }
    return c;
}
}  // namespace

UserNameIndex::UserNameIndex(const TppCommunicator* aRoot) : m_root(aRoot), m_outer(g_userNameIndex) {
    g_userNameIndex = this;
}

UserNameIndex::~UserNameIndex() { g_userNameIndex = m_outer; }

UserNameIndex* UserNameIndex::For(const TppCommunicator* aRoot) {
    for (UserNameIndex* i = g_userNameIndex; i; i = i->m_outer)
        if (aRoot && i->m_root == aRoot) return i;
    return nullptr;
}

void UserNameIndex::Make(const std::vector<TppCommunicator*>& aObjects) {
    m_made = true;
    m_byName.clear();
    CountNameComparisons(aObjects.size());
    for (TppCommunicator* c : aObjects)
        if (const QString key = c->UserName().toLower(); !key.isEmpty() && !m_byName.contains(key)) m_byName.insert(key, c);
}

TppCommunicator* UserNameIndex::Find(const QString& aUserName) const {
    CountNameComparisons(1);
    return m_byName.value(aUserName.toLower(), nullptr);
}

void UserNameIndex::UserNameChanged(TppCommunicator* aObject, const QString& aOld) {
    if (!g_userNameIndex) return;
    UserNameIndex* index = For(nameDomain(aObject));
    if (!index || !index->m_made) return;
    if (const QString old = aOld.toLower(); !old.isEmpty() && index->m_byName.value(old) == aObject) index->m_byName.remove(old);
    if (const QString key = aObject->UserName().toLower(); !key.isEmpty() && !index->m_byName.contains(key))
        index->m_byName.insert(key, aObject);
}

void UserNameIndex::Freed(TppCommunicator* aObject) {
    for (UserNameIndex* i = g_userNameIndex; i; i = i->m_outer) {
        if (!i->m_made) continue;
        // Its name, if it holds one; else a walk (freeing during a load is rare).
        const QString key = aObject->UserName().toLower();
        if (i->m_byName.value(key) == aObject) {
            i->m_byName.remove(key);
            continue;
        }
        for (auto it = i->m_byName.begin(); it != i->m_byName.end();)
            it = it.value() == aObject ? i->m_byName.erase(it) : std::next(it);
    }
}

bool OwnerUserNames::Contains(const QString& aUserName) const {
    CountNameComparisons(1);
    return m_names.contains(aUserName.toLower());
}

void OwnerUserNames::Add(const QString& aUserName) {
    if (!aUserName.isEmpty()) ++m_names[aUserName.toLower()];
}

void OwnerUserNames::Freed(const TppCommunicator* aObject) {
    if (aObject->UserName().isEmpty()) return;
    for (OwnerUserNames* n = g_ownerUserNames; n; n = n->m_outer) {
        if (n->m_owner != aObject->Owner()) continue;
        const auto it = n->m_names.find(aObject->UserName().toLower());
        if (it != n->m_names.end() && --it.value() <= 0) n->m_names.erase(it);
    }
}

}  // namespace report

void TppCommunicator::GetDefaultName(const QObject* aComponent, QString& aName) const {
    const QObject* scope = Owner() ? static_cast<const QObject*>(Owner()) : this;
    const QString base = QString::fromLatin1(aComponent->metaObject()->className()).mid(1);
    // One walk over the owner's components marks the numbers n for which base + n is taken
    // (names compared without regard to case, so "PPLABEL3" takes 3; "ppLabel03" takes
    // nothing, as the number is written without leading zeros). k names take at most k
    // numbers, so the smallest free one is at most k + 1.
    const QObjectList& children = scope->children();
    report::CountNameComparisons(quint64(children.size()));
    std::vector<bool> taken(size_t(children.size()) + 2, false);
    const qsizetype baseLength = base.size();
    for (const QObject* c : children) {
        if (c == aComponent) continue;
        const QString name = c->objectName();
        const qsizetype digits = name.size() - baseLength;
        if (digits < 1 || digits > 9 || name.at(baseLength) == u'0') continue;
        size_t n = 0;
        bool number = true;
        for (qsizetype i = baseLength; number && i < name.size(); ++i) {
            const char16_t ch = name.at(i).unicode();
            number = ch >= u'0' && ch <= u'9';
            n = n * 10 + size_t(ch - u'0');
        }
        if (!number || n >= taken.size()) continue;
        if (QStringView(name).left(baseLength).compare(base, Qt::CaseInsensitive) == 0) taken[n] = true;
    }
    size_t n = 1;
    while (taken[n]) ++n;
    aName = base + QString::number(n);
}

void TppCommunicator::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    if (OnNotify) OnNotify(this, aCommunicator, aOperation);
    if (aOperation == ppopRemove) {
        erase(m_notifyList, aCommunicator);
        erase(m_subscribers, aCommunicator);
    }
}

void TppCommunicator::EventNotify(TppCommunicator* aCommunicator, int aEventID, TraParamList* aParams) {
    if (OnEventNotify) OnEventNotify(this, aCommunicator, aEventID, aParams);
}

void TppCommunicator::RemoveState(TppCommunicatorStates aStates) {
    const bool anySet = (m_state & aStates) != 0;
    m_state &= TppCommunicatorStates(~aStates);
    if (anySet) StateChange(aStates);
}

void TppCommunicator::AddState(TppCommunicatorStates aStates) {
    const bool anyNew = (m_state & aStates) != aStates;
    m_state |= aStates;
    if (anyNew) StateChange(aStates);
}

bool TppCommunicator::IsValidUserName(const QString& aName) const {
    if (!report::IsValidIdent(aName)) return false;
    TppCommunicator* found = FindUserName(aName);
    return !found || found == this;
}

TppCommunicator* TppCommunicator::findUserNameAmong(const TComponent* scope, const QString& aName) const {
    for (QObject* child : scope->children()) {
        report::CountNameComparisons(1);
        auto* c = qobject_cast<TppCommunicator*>(child);
        if (c && !c->HasState(csDestroying) && c->m_userName.compare(aName, Qt::CaseInsensitive) == 0) return c;
    }
    return nullptr;
}

TppCommunicator* TppCommunicator::FindUserName(const QString& aName) const {
    if (TppCommunicator* parent = ParentCommunicator()) return parent->FindUserName(aName);
    if (Owner()) return findUserNameAmong(Owner(), aName);
    // Without an owner the tree's objects are owned by this root.
    if (m_userName.compare(aName, Qt::CaseInsensitive) == 0) return const_cast<TppCommunicator*>(this);
    return findUserNameAmong(this, aName);
}

void TppCommunicator::GetDefaultUserName(const QObject* aComponent, QString& aName) const {
    if (TppCommunicator* parent = ParentCommunicator()) {
        parent->GetDefaultUserName(aComponent, aName);
        return;
    }
    const QString base = QString::fromLatin1(aComponent->metaObject()->className()).mid(3);
    for (int n = 1;; ++n) {
        const QString candidate = base + QString::number(n);
        TppCommunicator* found = FindUserName(candidate);
        if (!found || found == aComponent) {
            aName = candidate;
            return;
        }
    }
}

QString TppCommunicator::UserNameFromName(const QString& aName) const {
    const QString cls = QString::fromLatin1(metaObject()->className());
    if (aName.size() >= 2 && cls.size() >= 3 && aName.left(2) == cls.mid(1, 2)) return aName.mid(2);
    return aName;
}

void TppCommunicator::SetName(const QString& aName) {
    const QString oldName = Name();
    const bool follows = m_userName.isEmpty() || m_userName == oldName || m_userName == oldName.mid(2);
    TComponent::SetName(aName);
    if ((!HasState(csReading | csLoading) || (m_state & ppsPasting)) && follows) SetUserName(UserNameFromName(aName));
}

TppCommunicator* TppCommunicator::NotifyItems(int aIndex) const {
    if (!m_notifyList || aIndex < 0 || aIndex >= int(m_notifyList->size())) return nullptr;
    return m_notifyList->at(size_t(aIndex));
}

TppCommunicator* TppCommunicator::EventNotifyItems(int aIndex) const {
    if (!m_subscribers || aIndex < 0 || aIndex >= int(m_subscribers->size())) return nullptr;
    return m_subscribers->at(size_t(aIndex));
}

int TppCommunicator::AddNotify(TppCommunicator* aCommunicator) {
    if (!aCommunicator || aCommunicator == this) return -1;
    // Partners are linked both ways or not at all, so the shorter list tells: a component
    // joining the page cache of a report of many does not walk the cache's list.
    const bool linked = sizeOf(m_notifyList) <= sizeOf(aCommunicator->m_notifyList)
                            ? contains(m_notifyList, aCommunicator)
                            : contains(aCommunicator->m_notifyList, this);
    if (!linked) {
        if (!m_notifyList) m_notifyList = std::make_unique<std::vector<TppCommunicator*>>();
        m_notifyList->push_back(aCommunicator);
        if (!aCommunicator->m_notifyList) aCommunicator->m_notifyList = std::make_unique<std::vector<TppCommunicator*>>();
        aCommunicator->m_notifyList->push_back(this);
        return int(m_notifyList->size()) - 1;
    }
    const auto& list = *m_notifyList;
    return int(std::find(list.begin(), list.end(), aCommunicator) - list.begin());
}

void TppCommunicator::RemoveNotify(TppCommunicator* aCommunicator) {
    if (!aCommunicator) return;
    if (erase(m_notifyList, aCommunicator)) {
        Walk::Unlinked(this, aCommunicator);
        erase(aCommunicator->m_notifyList, this);
        // A subscriber is always a partner; the link is gone, so is the subscription.
        erase(m_subscribers, aCommunicator);
        erase(aCommunicator->m_subscribers, this);
    }
}

void TppCommunicator::SendNotify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    if (!m_notifyList) return;
    // A partner unlinked or freed by an earlier notification is not told; once this object
    // is freed the walk stops.
    const Walk walk(this, *m_notifyList);
    for (size_t i = walk.Size(); i-- > 0 && walk.Owner();)
        if (TppCommunicator* partner = walk.Partner(i)) partner->Notify(aCommunicator, aOperation);
}

void TppCommunicator::AddEventNotify(TppCommunicator* aSubscriber) {
    if (!aSubscriber || aSubscriber == this) return;
    if (!contains(m_subscribers, aSubscriber)) {
        if (!m_subscribers) m_subscribers = std::make_unique<std::vector<TppCommunicator*>>();
        QString key;
        aSubscriber->GetNotifyOrder(key);
        m_subscribers->push_back(aSubscriber);
        if (!key.isEmpty()) {
            std::stable_sort(m_subscribers->begin(), m_subscribers->end(),
                             [](const TppCommunicator* a, const TppCommunicator* b) {
                                 QString ka, kb;
                                 a->GetNotifyOrder(ka);
                                 b->GetNotifyOrder(kb);
                                 return ka.compare(kb, Qt::CaseInsensitive) < 0;
                             });
        }
    }
    AddNotify(aSubscriber);
    // a subscriber that is not a partner would not be told when this object is freed (the
    // shorter of the two lists is asked: partners are linked both ways)
    DOSSARA_ASSERT(sizeOf(m_notifyList) <= sizeOf(aSubscriber->m_notifyList) ? contains(m_notifyList, aSubscriber)
                                                                             : contains(aSubscriber->m_notifyList, this),
                   (void)0);
}

void TppCommunicator::RemoveEventNotify(TppCommunicator* aSubscriber) {
    erase(m_subscribers, aSubscriber);
    RemoveNotify(aSubscriber);
}

bool TppCommunicator::PublishesUserName() const { return StreamProperties().Find(QStringLiteral("UserName")) != nullptr; }

void TppCommunicator::Loaded() {
    SetComponentState(csLoading | csReading, false);
    if (PublishesUserName() && m_userName.isEmpty()) SetUserName(UserNameFromName(Name()));
}

const stream::PropertyList& TppCommunicator::StreamProperties() const {
    static const auto table = stream::PropertyTable<TppCommunicator>().Integer(
        "Tag", [](const TppCommunicator& c) { return c.Tag(); }, [](TppCommunicator& c, int v) { c.SetTag(v); }, 0);
    return table;
}

namespace {

/// The index of the first subscriber that wants the id, or -1. Kept out of the send itself,
/// which runs for every band and record and mostly ends at its first checks.
[[gnu::noinline]] int firstWanting(std::span<TppCommunicator* const> aSubscribers, int aEventID) {
    for (size_t k = 0; k < aSubscribers.size(); ++k)
        if (aSubscribers[k]->EventNotifies().test(size_t(aEventID))) return int(k);
    return -1;
}

}  // namespace

bool ppHasEventNotify(const TppCommunicator* aCommunicator, int aEventID) {
    if (!aCommunicator || aEventID < 0 || aEventID > 255) return false;
    for (const TppCommunicator* s : aCommunicator->EventSubscribers())
        if (s->EventNotifies().test(size_t(aEventID))) return true;
    return false;
}

void ppSendEventNotify(TppCommunicator* aCommunicator, TppCommunicator* aSender, int aEventID, TraParamList* aParams) {
    if (!aCommunicator || aEventID < 0 || aEventID > 255) return;
    const int count = aCommunicator->EventNotifyCount();
    if (count == 0) return;
    if (count == 1) {
        // One subscriber (a script handler on its object, a variable on its band): it wants
        // the id or not; nothing to copy or to find again.
        TppCommunicator* s = aCommunicator->EventSubscribers().front();
        if (s->EventNotifies().test(size_t(aEventID))) s->EventNotify(aSender, aEventID, aParams);
        return;
    }
    // Most events of a printing report reach none of the subscribers (each wants a few ids):
    // then nothing is copied. A handler runs only for a subscriber that wants the id, so
    // none can change the list before this finds none.
    const int first = firstWanting(aCommunicator->EventSubscribers(), aEventID);
    if (first < 0) return;
    // The last subscriber is the first that wants it (a script handler subscribed after the
    // others): the walk below would tell it alone, with no one after it, so it is told
    // without the copy.
    if (first == count - 1) {
        aCommunicator->EventSubscribers().back()->EventNotify(aSender, aEventID, aParams);
        return;
    }
    // The list as it stands when the event starts (a handler may change it), on the stack for
    // the few subscribers an object usually has: this runs for every band and record.
    constexpr int kInline = 16;
    TppCommunicator* inlineCopy[kInline];
    std::vector<TppCommunicator*> heapCopy;
    TppCommunicator** subscribers = inlineCopy;
    if (count > kInline) {
        heapCopy.resize(size_t(count));
        subscribers = heapCopy.data();
    }
    std::ranges::copy(aCommunicator->EventSubscribers(), subscribers);
    for (int k = 0; k < count; ++k) {
        TppCommunicator* s = subscribers[k];
        // Only a subscriber still in the list (as an earlier handler left it) is touched: one
        // that left may be freed.
        const auto now = aCommunicator->EventSubscribers();
        if (std::ranges::find(now, s) != now.end() && s->EventNotifies().test(size_t(aEventID)))
            s->EventNotify(aSender, aEventID, aParams);
    }
}
