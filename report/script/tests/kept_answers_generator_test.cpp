// No read the adapters answer goes stale, drawn from the adapter registry itself: one object
// of every report component and band class the registry describes (made as a report holds
// them), the report, and the objects their object members give (a printer setup, a font, a
// pen), every member each one's adapter lists. For every member that can be written, an
// object has every member read first (so whatever a read keeps is kept), then that member
// written; then every member is read again, by name and through the access a script binds,
// and must read what an object made alike, given only the write, reads. A string-list member
// is compared by the lines its list shows.
//
// Left out: events, methods, arrays and constructors; members of kinds Char, date and time,
// Currency and Variant (a value of the clock's or of no fixed kind); objects other than
// string lists, compared only by the lines a list shows; members whose two reads of one
// object differ (a count that moves); writes that fail or that the object refuses (their
// outcome is compared, not what follows); inputs that are no member (a band's objects, the
// format settings, the screen): the table in kept_answers_test.cpp changes those.
//
// The second generator changes the report's tree instead (an object's place among its band's
// objects and among the report's bands): in a report whose detail band holds the object between
// two labels, beside a summary band, each change of the tree (an object leaving its band, freed,
// moved to the other band, to the back or the front; a band of every band class the registry
// describes joining the report; a band leaving it or freed) is made after every member of the
// object, the report and its bands was read, and each is read again and must read what a
// report given only the change reads. An object member is compared by its class and user name.
// Left out there: members of other kinds than Integer, Boolean and object; members of the
// component and band tables the adapters do not list, other than the tables of every component
// and every band (Index, ParentIndex, ...); group bands (made by their groups); changes of the
// report's groups.

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/report.h"
#include "report/model/report_adapters.h"
#include "report/model/report_classes.h"
#include "report/model/script_adapter.h"
#include "report/model/text_components.h"
#include "report/script/object_adapters.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <functional>
#include <map>
#include <set>

namespace kept_answers_generator_test {

/// A report with a detail band and one object of a class (the report or the band itself when
/// the class is theirs), owned by a form.
struct World {
    TComponent form;
    TppReport* report = nullptr;
    TppDetailBand* detail = nullptr;
    QObject* object = nullptr;
    explicit World(TClass aClass) {
        report = new TppReport(&form);
        report->SetName(QStringLiteral("ppReport1"));
        detail = new TppDetailBand(&form);
        detail->SetReport(report);
        if (aClass == &TppReport::staticMetaObject) {
            object = report;
            return;
        }
        if (aClass == &TppDetailBand::staticMetaObject) {
            object = detail;
            return;
        }
        object = aClass->newInstance(Q_ARG(TComponent*, &form));
        if (auto* c = qobject_cast<TppComponent*>(object)) {
            c->SetUserName(QStringLiteral("Object1"));
            c->SetBand(detail);
        } else if (auto* b = qobject_cast<TppBand*>(object)) {
            b->SetUserName(QStringLiteral("Band1"));
            b->SetReport(report);
        }
    }
    /// The object itself (empty part) or what its object member aPart gives.
    QObject* part(const QString& aPart) const {
        if (aPart.isEmpty()) return object;
        const TraRTTI* adapter = raGetRTTI(object->metaObject());
        QVariant v;
        if (!adapter || !adapter->GetPropValue(object, aPart, v)) return nullptr;
        return v.value<QObject*>();
    }
};

std::vector<TClass> heldClasses() {
    std::vector<TClass> out{&TppReport::staticMetaObject, &TppDetailBand::staticMetaObject};
    std::set<TClass> seen(out.begin(), out.end());
    for (const TraRTTIEntry& e : raGetRTTIClassList()) {
        const TClass cls = e.Adapter->RefClass();
        if (seen.count(cls)) continue;
        if (!cls->inherits(&TppComponent::staticMetaObject) && !cls->inherits(&TppBand::staticMetaObject)) continue;
        if (report::GetClass(raClassName(cls)) != cls) continue;
        seen.insert(cls);
        out.push_back(cls);
    }
    return out;
}

bool readKind(TraDataType aKind) {
    switch (aKind) {
    case TraDataType::daInteger:
    case TraDataType::daString:
    case TraDataType::daBoolean:
    case TraDataType::daSingle:
    case TraDataType::daDouble:
    case TraDataType::daEnum:
    case TraDataType::daClass: return true;
    default: return false;
    }
}

/// A value of the kind to write, unlike what a fresh object holds.
QVariant sample(TraDataType aKind) {
    switch (aKind) {
    case TraDataType::daInteger: return qint32(7);
    case TraDataType::daString: return QStringLiteral("Kestrel");
    case TraDataType::daBoolean: return true;
    case TraDataType::daSingle: return 2.5f;
    case TraDataType::daDouble: return 2.5;
    case TraDataType::daEnum: return 1;
    default: return {};
    }
}

/// What a member reads, comparable between two objects: a value as it is, a string list's
/// lines, nothing for another object; a failed read as "(failed)".
QVariant comparable(const QVariant& aValue, TraDataType aKind) {
    if (aKind != TraDataType::daClass) return aValue;
    QStringList lines;
    if (raStringsLines() && raStringsLines()(aValue.value<QObject*>(), lines)) return lines;
    return QVariant();
}

QVariant readByName(const TraRTTI& aAdapter, QObject* aObject, const QString& aName, TraDataType aKind) {
    try {
        QVariant v;
        if (!aAdapter.GetPropValue(aObject, aName, v)) return QStringLiteral("(no read)");
        return comparable(v, aKind);
    } catch (...) {
        return QStringLiteral("(failed)");
    }
}

/// The read through the access a script binds (its typed reading where it has one).
QVariant readBound(const TraRTTI& aAdapter, QObject* aObject, const QString& aName, TraDataType aKind) {
    const TraMemberAccessPtr access = aAdapter.MemberAccess(aObject->metaObject(), aName);
    if (!access) return QStringLiteral("(no access)");
    try {
        switch (aKind) {
        case TraDataType::daInteger: {
            qint32 v = 0;
            return access->GetInteger(aObject, v) ? QVariant(v) : readByName(aAdapter, aObject, aName, aKind);
        }
        case TraDataType::daString: {
            QString v;
            return access->GetString(aObject, v) ? QVariant(v) : readByName(aAdapter, aObject, aName, aKind);
        }
        case TraDataType::daBoolean: {
            bool v = false;
            return access->GetBoolean(aObject, v) ? QVariant(v) : readByName(aAdapter, aObject, aName, aKind);
        }
        case TraDataType::daClass: {
            QObject* v = nullptr;
            return access->GetObjectValue(aObject, v) ? comparable(QVariant::fromValue(v), aKind)
                                                      : readByName(aAdapter, aObject, aName, aKind);
        }
        case TraDataType::daSingle:
        case TraDataType::daDouble: {
            double v = 0;
            return access->GetNumber(aObject, v) ? QVariant(v) : readByName(aAdapter, aObject, aName, aKind);
        }
        default: return readByName(aAdapter, aObject, aName, aKind);
        }
    } catch (...) {
        return QStringLiteral("(failed)");
    }
}

bool isStringList(QObject* aObject) {
    QStringList lines;
    return aObject && raStringsLines() && raStringsLines()(aObject, lines);
}

struct Member {
    QString name;
    TraDataType kind;
    bool writable;
};

std::vector<Member> membersOf(const TraRTTI& aAdapter, QObject* aObject) {
    std::vector<Member> out;
    TraPropList list;
    aAdapter.GetPropList(aObject->metaObject(), list);
    for (const QString& name : list.Names()) {
        TraPropRec rec;
        if (!aAdapter.GetPropRec(aObject->metaObject(), name, rec) || rec.EventID >= 0 || rec.IsArray ||
            rec.IsConstructor || rec.Params || !readKind(rec.DataType))
            continue;
        if (name == QLatin1String("Name") || name == QLatin1String("UserName")) continue;  // (the world's own)
        out.push_back({name, rec.DataType, !rec.ReadOnly && rec.DataType != TraDataType::daClass});
    }
    return out;
}

/// Every member's read of the part (by name and bound); members whose two reads differ are
/// left out (absent).
std::map<QString, std::pair<QVariant, QVariant>> readAll(const World& aWorld, const QString& aPart,
                                                         const std::vector<Member>& aMembers) {
    std::map<QString, std::pair<QVariant, QVariant>> out;
    QObject* object = aWorld.part(aPart);
    if (!object) return out;
    const TraRTTI* adapter = raGetRTTI(object->metaObject());
    if (!adapter) return out;
    for (const Member& m : aMembers) {
        const QVariant first = readByName(*adapter, object, m.name, m.kind);
        const QVariant second = readByName(*adapter, object, m.name, m.kind);
        if (first != second) continue;
        out[m.name] = {first, readBound(*adapter, object, m.name, m.kind)};
    }
    return out;
}

int writeOutcome(const World& aWorld, const QString& aPart, const Member& aMember) {
    QObject* object = aWorld.part(aPart);
    const TraRTTI* adapter = object ? raGetRTTI(object->metaObject()) : nullptr;
    if (!adapter) return 3;
    QVariant value = sample(aMember.kind);
    try {
        return adapter->SetPropValue(object, aMember.name, value) ? 1 : 0;
    } catch (...) {
        return 2;
    }
}

class KeptAnswersGenerator : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
    }
};

TEST_F(KeptAnswersGenerator, every_member_read_after_a_write_reads_what_an_object_given_only_the_write_reads) {
    int writes = 0, compared = 0;
    std::set<QString> stringLists;
    for (const TClass cls : heldClasses()) {
        SCOPED_TRACE(raClassName(cls).toStdString());
        World probe(cls);
        ASSERT_NE(probe.object, nullptr);
        const TraRTTI* adapter = raGetRTTI(probe.object->metaObject());
        ASSERT_NE(adapter, nullptr);
        // The object itself, then the parts its object members give (one link).
        std::vector<QString> parts{QString()};
        for (const Member& m : membersOf(*adapter, probe.object)) {
            if (m.kind != TraDataType::daClass) continue;
            QObject* part = probe.part(m.name);
            if (part && raGetRTTI(part->metaObject()) && !isStringList(part))
                parts.push_back(m.name);
        }
        for (const QString& part : parts) {
            SCOPED_TRACE(part.isEmpty() ? std::string("(itself)") : part.toStdString());
            QObject* partObject = probe.part(part);
            const TraRTTI* partAdapter = raGetRTTI(partObject->metaObject());
            const std::vector<Member> members = membersOf(*partAdapter, partObject);
            for (const Member& m : members)
                if (m.kind == TraDataType::daClass) {
                    QVariant v;
                    if (partAdapter->GetPropValue(partObject, m.name, v) && isStringList(v.value<QObject*>()))
                        stringLists.insert(raClassName(partObject->metaObject()) + QLatin1Char('.') + m.name);
                }
            for (const Member& written : members) {
                if (!written.writable) continue;
                SCOPED_TRACE(written.name.toStdString());
                World kept(cls), fresh(cls);
                readAll(kept, part, members);  // whatever a read keeps is kept now
                const int keptOutcome = writeOutcome(kept, part, written);
                const int freshOutcome = writeOutcome(fresh, part, written);
                EXPECT_EQ(keptOutcome, freshOutcome);
                if (keptOutcome != 1 || freshOutcome != 1) continue;
                ++writes;
                const auto after = readAll(kept, part, members);
                const auto once = readAll(fresh, part, members);
                for (const auto& [name, reads] : after) {
                    const auto other = once.find(name);
                    if (other == once.end()) continue;
                    EXPECT_EQ(reads.first, other->second.first) << name.toStdString() << " by name";
                    EXPECT_EQ(reads.second, other->second.second) << name.toStdString() << " bound";
                    ++compared;
                }
            }
        }
    }
    // (Some thirty classes, each with tens of members; the memo's lines among the lists.)
    EXPECT_GT(writes, 300);
    EXPECT_GT(compared, 20000);
    EXPECT_TRUE(stringLists.count(QStringLiteral("TppDBMemo.Lines")));
    EXPECT_TRUE(stringLists.count(QStringLiteral("TppReport.ColumnPositions")));
}

/// A report whose detail band holds a label, the object and a label, beside a summary band
/// (the band of the class itself when the object is a band, between them).
struct TreeWorld {
    TComponent form;
    TppReport* report = nullptr;
    TppDetailBand* detail = nullptr;
    TppSummaryBand* summary = nullptr;
    TppComponent* before = nullptr;
    TppComponent* after = nullptr;
    QObject* object = nullptr;
    explicit TreeWorld(TClass aClass) {
        report = new TppReport(&form);
        report->SetName(QStringLiteral("ppReport1"));
        detail = new TppDetailBand(&form);
        detail->SetUserName(QStringLiteral("Detail"));
        detail->SetReport(report);
        summary = new TppSummaryBand(&form);
        summary->SetUserName(QStringLiteral("Summary"));
        summary->SetReport(report);
        before = label("Before");
        object = aClass == &TppDetailBand::staticMetaObject ? static_cast<QObject*>(detail)
                                                             : aClass->newInstance(Q_ARG(TComponent*, &form));
        if (auto* c = qobject_cast<TppComponent*>(object)) {
            c->SetUserName(QStringLiteral("Object1"));
            c->SetBand(detail);
        } else if (auto* b = qobject_cast<TppBand*>(object); b && b != detail) {
            b->SetUserName(QStringLiteral("Band1"));
            b->SetReport(report);
        }
        after = label("After");
    }
    TppComponent* label(const char* aName) {
        auto* l = new TppLabel(&form);
        l->SetUserName(QString::fromLatin1(aName));
        l->SetBand(detail);
        return l;
    }
    /// The objects whose members are read: the object, the report and its bands.
    std::vector<QObject*> readObjects() const {
        std::vector<QObject*> out{object, report};
        for (int i = 0; i < report->BandCount(); ++i)
            if (report->Bands(i) != object) out.push_back(report->Bands(i));
        return out;
    }
};

/// An object as two reports' objects compare: its class and user name.
QString labelOf(QObject* aObject) {
    if (!aObject) return QStringLiteral("nil");
    QString name;
    if (auto* c = qobject_cast<TppCommunicator*>(aObject)) c->GetUserName(name);
    return raClassName(aObject->metaObject()) + QLatin1Char(':') + name;
}

/// The names of the tree's members an object's adapter reads: what it lists, and every member
/// of the component and band tables (listed or not).
std::vector<Member> treeMembersOf(const TraRTTI& aAdapter, QObject* aObject) {
    std::vector<Member> out;
    std::set<QString> seen;
    auto take = [&](const QString& aName) {
        if (!seen.insert(aName).second) return;
        TraPropRec rec;
        if (!aAdapter.GetPropRec(aObject->metaObject(), aName, rec) || rec.EventID >= 0 || rec.IsArray ||
            rec.IsConstructor || rec.Params)
            return;
        if (rec.DataType != TraDataType::daInteger && rec.DataType != TraDataType::daBoolean &&
            rec.DataType != TraDataType::daClass)
            return;
        out.push_back({aName, rec.DataType, false});
    };
    TraPropList list;
    aAdapter.GetPropList(aObject->metaObject(), list);
    for (const QString& name : list.Names()) take(name);
    for (const report::AdapterTable* table : {&TraTppComponentRTTI::Table(), &TraTppBandRTTI::Table()})
        for (const report::AdapterMember& m : table->Members())
            if (m.kind == report::AdapterMember::Property) take(QString::fromLatin1(m.name));
    return out;
}

/// Every tree member of every object read, by name and bound, keyed by object and member;
/// members whose two reads differ are left out.
std::map<QString, QString> readTree(const TreeWorld& aWorld) {
    std::map<QString, QString> out;
    for (QObject* object : aWorld.readObjects()) {
        const TraRTTI* adapter = raGetRTTI(object->metaObject());
        if (!adapter) continue;
        for (const Member& m : treeMembersOf(*adapter, object)) {
            auto text = [&](bool aBound) -> QString {
                if (m.kind != TraDataType::daClass) {
                    const QVariant v = aBound ? readBound(*adapter, object, m.name, m.kind)
                                              : readByName(*adapter, object, m.name, m.kind);
                    return v.toString();
                }
                try {
                    if (aBound) {
                        const TraMemberAccessPtr access = adapter->MemberAccess(object->metaObject(), m.name);
                        QObject* given = nullptr;
                        if (access && access->GetObjectValue(object, given)) return labelOf(given);
                    }
                    QVariant v;
                    if (!adapter->GetPropValue(object, m.name, v)) return QStringLiteral("(no read)");
                    return labelOf(v.value<QObject*>());
                } catch (...) {
                    return QStringLiteral("(failed)");
                }
            };
            const QString first = text(false);
            if (first != text(false)) continue;
            const QString key = labelOf(object) + QLatin1Char('.') + m.name;
            out[key + QStringLiteral(" by name")] = first;
            out[key + QStringLiteral(" bound")] = text(true);
        }
    }
    return out;
}

struct TreeChange {
    QString what;
    std::function<void(TreeWorld&)> make;
};

/// The changes of the tree: the object's and its neighbours' places, and a band of every band
/// class the registry describes joining the report.
std::vector<TreeChange> treeChanges(const std::vector<TClass>& aClasses) {
    std::vector<TreeChange> out{
        {QStringLiteral("the label before leaves the band"), [](TreeWorld& w) { w.before->SetBand(nullptr); }},
        {QStringLiteral("the label before moves to the summary"), [](TreeWorld& w) { w.before->SetBand(w.summary); }},
        {QStringLiteral("the label before is freed"), [](TreeWorld& w) { delete w.before; }},
        {QStringLiteral("the label after goes to the back"), [](TreeWorld& w) { w.detail->SendToBack(w.after); }},
        {QStringLiteral("the label before goes to the front"), [](TreeWorld& w) { w.detail->BringToFront(w.before); }},
        {QStringLiteral("the object goes to the back"),
         [](TreeWorld& w) {
             if (auto* c = qobject_cast<TppComponent*>(w.object); c && c->Band()) c->Band()->SendToBack(c);
         }},
        {QStringLiteral("the object moves to the summary"),
         [](TreeWorld& w) {
             if (auto* c = qobject_cast<TppComponent*>(w.object)) c->SetBand(w.summary);
         }},
        {QStringLiteral("the detail band leaves the report"), [](TreeWorld& w) { w.detail->SetReport(nullptr); }},
        {QStringLiteral("the summary band is freed"), [](TreeWorld& w) { delete w.summary; }},
        {QStringLiteral("the object leaves its band or report"),
         [](TreeWorld& w) {
             if (auto* c = qobject_cast<TppComponent*>(w.object)) c->SetBand(nullptr);
             else if (auto* b = qobject_cast<TppBand*>(w.object); b && b != w.detail) b->SetReport(nullptr);
         }},
    };
    for (const TClass cls : aClasses) {
        if (!cls->inherits(&TppBand::staticMetaObject) || cls->inherits(&TppGroupBand::staticMetaObject)) continue;
        out.push_back({QStringLiteral("a band joins: ") + raClassName(cls), [cls](TreeWorld& w) {
                           auto* b = qobject_cast<TppBand*>(cls->newInstance(Q_ARG(TComponent*, &w.form)));
                           ASSERT_NE(b, nullptr);
                           b->SetUserName(QStringLiteral("Joined"));
                           b->SetReport(w.report);
                       }});
    }
    return out;
}

TEST_F(KeptAnswersGenerator, every_tree_member_read_after_a_change_of_the_tree_reads_what_a_report_given_only_the_change_reads) {
    const std::vector<TClass> classes = heldClasses();
    const std::vector<TreeChange> changes = treeChanges(classes);
    int compared = 0, changed = 0;
    std::set<QString> readNames;
    for (const TClass cls : classes) {
        if (cls->inherits(&TppGroupBand::staticMetaObject) || cls == &TppReport::staticMetaObject) continue;
        SCOPED_TRACE(raClassName(cls).toStdString());
        for (const TreeChange& change : changes) {
            SCOPED_TRACE(change.what.toStdString());
            TreeWorld kept(cls), fresh(cls), unchanged(cls);
            const auto first = readTree(kept);  // whatever a read keeps is kept now
            change.make(kept);
            change.make(fresh);
            const auto after = readTree(kept);
            const auto once = readTree(fresh);
            EXPECT_EQ(after.size(), once.size());
            for (const auto& [key, value] : after) {
                const auto other = once.find(key);
                if (other == once.end()) continue;
                EXPECT_EQ(value, other->second) << key.toStdString();
                ++compared;
                readNames.insert(key.section(QLatin1Char('.'), -1));
                const auto was = first.find(key);
                if (was != first.end() && was->second != value) ++changed;
            }
        }
    }
    EXPECT_GT(compared, 20000);
    EXPECT_GT(changed, 1000);  // (the changes change what is read)
    for (const char* name : {"Index bound", "Position bound", "FooterBand bound", "SummaryBand bound", "BandCount bound"})
        EXPECT_TRUE(readNames.count(QString::fromLatin1(name))) << name;
}

}  // namespace kept_answers_generator_test
