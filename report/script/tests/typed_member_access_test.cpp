// The bound accesses' typed accessors (GetInteger, GetString, GetBoolean, GetNumber,
// GetObjectValue and their writes; an enumeration's ordinal through GetInteger and
// SetInteger) against the adapters' reads and writes by name, drawn from the adapter
// registry itself: one object of every report component and band class the
// registry describes (made as a report holds them: components on a detail band, bands in a
// report), the report, and every property each one's adapter lists. Each property is read in
// its script width through the access a script binds and by name (the same value, converted
// as a node of that kind converts the buffer); each writable one is written in its width
// through the access into one object and by name into another made alike, after which every
// listed property of the two reads the same by name.
//
// The parts an object member gives (a font, the report's printer setup and page definition:
// objects outside the report tree) are read and written the same way, one link deep.
//
// Left out: characters, dates and times, Currency and Variant members (their values reach a
// script otherwise; slot_member_kinds_test holds characters' and dates'), events, methods and arrays, properties whose two reads by
// name differ (a clock, a count that moves), objects' identity after a write (two objects
// made alike hold parts of their own), and values two objects written apart took from the
// clock at their writes.

#include "platform/base/day_time.h"
#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/page/units.h"
#include "report/script/object_adapters.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QVariant>

#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace typed_member_access_test {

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
            // (Bounds and tag apart, so that a member read through another's function shows.)
            c->SetmmLeft(1000);
            c->SetmmTop(2000);
            c->SetmmWidth(30000);
            c->SetmmHeight(4000);
            c->SetTag(5);
        } else if (auto* b = qobject_cast<TppBand*>(object)) {
            b->SetUserName(QStringLiteral("Band1"));
            b->SetReport(report);
        }
    }
};

/// The classes a report holds that the registry has an adapter for: components and bands
/// (those of the class registry, not abstract bases), and the report.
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

bool typedKind(TraDataType aKind) {
    switch (aKind) {
    case TraDataType::daInteger:
    case TraDataType::daEnum:
    case TraDataType::daString:
    case TraDataType::daBoolean:
    case TraDataType::daSingle:
    case TraDataType::daDouble:
    case TraDataType::daClass: return true;
    default: return false;
    }
}

/// Whether two values read from objects written apart are the clock's readings at those
/// writes (a variable given a date kind takes the time of the change): each a date-time,
/// date or time of day within [aBefore, aAfter]. Written apart, they differ by the time
/// between the writes, which a slow machine makes a millisecond or more.
bool clockReadings(const QVariant& aOne, const QVariant& aOther, double aBefore, double aAfter) {
    const auto fromClock = [&](const QVariant& v) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) return false;
        const double beforeDay = std::floor(aBefore), afterDay = std::floor(aAfter);
        return (d >= aBefore && d <= aAfter) || (d >= beforeDay && d <= afterDay && d == std::floor(d)) ||
               (beforeDay == afterDay && d >= aBefore - beforeDay && d <= aAfter - afterDay);
    };
    return fromClock(aOne) && fromClock(aOther);
}

bool steady(const TraRTTI& aAdapter, QObject* aObject, const QString& aName) {
    QVariant a, b;
    try {
        const bool first = aAdapter.GetPropValue(aObject, aName, a);
        const bool second = aAdapter.GetPropValue(aObject, aName, b);
        return first && second && a == b;
    } catch (...) {
        return false;
    }
}

/// The access's read in the property's width, as the buffer a node of that kind takes: the
/// value as a QVariant of that kind, or invalid when the access answers false.
QVariant typedRead(const TraMemberAccess& aAccess, QObject* aObject, TraDataType aKind) {
    switch (aKind) {
    case TraDataType::daInteger:
    case TraDataType::daEnum: {
        qint32 v = 0;
        return aAccess.GetInteger(aObject, v) ? QVariant(v) : QVariant();
    }
    case TraDataType::daString: {
        QString v;
        return aAccess.GetString(aObject, v) ? QVariant(v) : QVariant();
    }
    case TraDataType::daBoolean: {
        bool v = false;
        return aAccess.GetBoolean(aObject, v) ? QVariant(v) : QVariant();
    }
    case TraDataType::daClass: {
        QObject* v = nullptr;
        return aAccess.GetObjectValue(aObject, v) ? QVariant::fromValue(v) : QVariant();
    }
    default: {
        double v = 0;
        return aAccess.GetNumber(aObject, v) ? QVariant(v) : QVariant();
    }
    }
}

/// The buffer's value converted as a node of aKind converts it.
QVariant converted(const QVariant& aBuffer, TraDataType aKind) {
    switch (aKind) {
    case TraDataType::daInteger:
    case TraDataType::daEnum: return aBuffer.toInt();
    case TraDataType::daString: return aBuffer.toString();
    case TraDataType::daBoolean: return aBuffer.toBool();
    case TraDataType::daClass: return QVariant::fromValue(aBuffer.value<QObject*>());
    default: return aBuffer.toDouble();
    }
}

/// The samples written: the first, or (aSecond) another of each kind: an Integer a setter
/// may refuse or bound (a negative count), an enumeration's first ordinal, false.
struct Sample {
    qint32 integer, ordinal;  // (ordinals every enumeration has)
    const char* text;
    bool boolean;
    double number;
};
constexpr Sample kSamples[] = {{7, 1, "Kestrel", true, 2.5}, {-3, 0, "", false, -0.75}};

/// Writes a sample of the kind through the access's typed write; its answer.
bool typedWrite(const TraMemberAccess& aAccess, QObject* aObject, TraDataType aKind, const Sample& aSample) {
    switch (aKind) {
    case TraDataType::daInteger: return aAccess.SetInteger(aObject, aSample.integer);
    case TraDataType::daEnum: return aAccess.SetInteger(aObject, aSample.ordinal);
    case TraDataType::daString: return aAccess.SetString(aObject, QString::fromLatin1(aSample.text));
    case TraDataType::daBoolean: return aAccess.SetBoolean(aObject, aSample.boolean);
    case TraDataType::daSingle: return aAccess.SetNumber(aObject, aSample.number, true);
    default: return aAccess.SetNumber(aObject, aSample.number, false);
    }
}

/// The same sample as the buffer a node of that kind fills.
QVariant sampleBuffer(TraDataType aKind, const Sample& aSample) {
    switch (aKind) {
    case TraDataType::daInteger: return aSample.integer;
    case TraDataType::daEnum: return aSample.ordinal;
    case TraDataType::daString: return QString::fromLatin1(aSample.text);
    case TraDataType::daBoolean: return aSample.boolean;
    case TraDataType::daSingle: return float(aSample.number);
    default: return aSample.number;
    }
}

/// Runs aWork; whether it answered true, false, or threw (2).
int outcome(const std::function<bool()>& aWork) {
    try {
        return aWork() ? 1 : 0;
    } catch (...) {
        return 2;
    }
}

class TypedMemberAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
    }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }
    void compareEveryMember(const Sample& aSample);
};

/// The object members of the world's object that give an object which is no part of the report
/// tree (a printer setup, a font, a page definition): the parts reached one link deep.
QStringList partLinks(const World& aWorld) {
    QStringList links;
    const TraRTTI* adapter = raGetRTTI(aWorld.object->metaObject());
    if (!adapter) return links;
    TraPropList list;
    adapter->GetPropList(aWorld.object->metaObject(), list);
    for (const QString& name : list.Names()) {
        TraPropRec rec;
        if (!adapter->GetPropRec(aWorld.object->metaObject(), name, rec) || rec.EventID >= 0 || rec.IsArray ||
            rec.IsConstructor || rec.Params || rec.DataType != TraDataType::daClass)
            continue;
        if (!steady(*adapter, aWorld.object, name)) continue;
        QVariant v;
        adapter->GetPropValue(aWorld.object, name, v);
        QObject* part = v.value<QObject*>();
        if (!part || qobject_cast<TppCommunicator*>(part) || !raGetRTTI(part->metaObject())) continue;
        links << name;
    }
    return links;
}

/// The world's object, or the part its member aLink gives.
QObject* reached(const World& aWorld, const QString& aLink) {
    if (aLink.isEmpty()) return aWorld.object;
    QVariant v;
    raGetRTTI(aWorld.object->metaObject())->GetPropValue(aWorld.object, aLink, v);
    return v.value<QObject*>();
}

void TypedMemberAccess::compareEveryMember(const Sample& aSample) {
    int read = 0, written = 0, partsRead = 0, partsWritten = 0;
    std::vector<std::pair<TClass, QString>> reaches;
    for (const TClass cls : heldClasses()) {
        reaches.emplace_back(cls, QString());
        for (const QString& link : partLinks(World(cls))) reaches.emplace_back(cls, link);
    }
    for (const auto& [cls, link] : reaches) {
        SCOPED_TRACE(raClassName(cls).toStdString() + (link.isEmpty() ? "" : "." + link.toStdString()));
        World world(cls);
        QObject* object = reached(world, link);
        ASSERT_NE(object, nullptr);
        const TraRTTI* adapter = raGetRTTI(object->metaObject());
        ASSERT_NE(adapter, nullptr);
        TraPropList list;
        adapter->GetPropList(object->metaObject(), list);
        for (const QString& name : list.Names()) {
            SCOPED_TRACE(name.toStdString());
            TraPropRec rec;
            if (!adapter->GetPropRec(object->metaObject(), name, rec) || rec.EventID >= 0 || rec.IsArray ||
                rec.IsConstructor || rec.Params || !typedKind(rec.DataType))
                continue;
            if (!steady(*adapter, object, name)) continue;
            const TraMemberAccessPtr access = adapter->MemberAccess(object->metaObject(), name);
            ASSERT_NE(access, nullptr);
            QVariant byName;
            ASSERT_TRUE(adapter->GetPropValue(object, name, byName));
            EXPECT_EQ(typedRead(*access, object, rec.DataType), converted(byName, rec.DataType));
            ++(link.isEmpty() ? read : partsRead);

            if (rec.ReadOnly || rec.DataType == TraDataType::daClass) continue;
            const double before = base::DateTimeToDays(QDateTime::currentDateTime());
            World a(cls), b(cls);
            QObject* partA = reached(a, link);
            QObject* partB = reached(b, link);
            ASSERT_TRUE(partA && partB);
            QVariant buffer = sampleBuffer(rec.DataType, aSample);
            const int byNameOutcome = outcome([&] { return adapter->SetPropValue(partA, name, buffer); });
            const int typedOutcome = outcome([&] { return typedWrite(*access, partB, rec.DataType, aSample); });
            const double after = base::DateTimeToDays(QDateTime::currentDateTime());
            EXPECT_EQ(typedOutcome, byNameOutcome);
            ++(link.isEmpty() ? written : partsWritten);
            for (const QString& other : list.Names()) {
                TraPropRec otherRec;
                if (!adapter->GetPropRec(partA->metaObject(), other, otherRec) || otherRec.EventID >= 0 ||
                    otherRec.IsArray || otherRec.Params || otherRec.DataType == TraDataType::daClass ||
                    otherRec.DataType == TraDataType::daDate || otherRec.DataType == TraDataType::daTime ||
                    otherRec.DataType == TraDataType::daDateTime)
                    continue;  // (two objects made apart read the clock apart)
                if (!steady(*adapter, partA, other) || !steady(*adapter, partB, other)) continue;
                QVariant va, vb;
                adapter->GetPropValue(partA, other, va);
                adapter->GetPropValue(partB, other, vb);
                if (va != vb && clockReadings(va, vb, before, after)) continue;
                EXPECT_EQ(va, vb) << "after writing " << name.toStdString() << ", " << other.toStdString();
            }
        }
    }
    // (Every class's members, not a handful: the registry holds some thirty classes.)
    EXPECT_GT(read, 600);
    EXPECT_GT(written, 300);
    // (Parts: fonts, the report's printer setup and page definition, ...)
    EXPECT_GT(partsRead, 100);
    EXPECT_GT(partsWritten, 50);
}

TEST_F(TypedMemberAccess, every_listed_member_reads_and_writes_in_its_width_what_the_adapter_does_by_name) {
    compareEveryMember(kSamples[0]);
}

// The other samples, at another screen resolution (screen-pixel lengths are converted with
// the resolution of the moment).
TEST_F(TypedMemberAccess, every_listed_member_writes_other_samples_alike_at_another_screen_resolution) {
    report::SetScreenPixelsPerInch(120);
    compareEveryMember(kSamples[1]);
}

// Every object member whose access says it gives a part its object owns (GivesOwnPart: a
// script's chain then keeps the part while the object lives instead of reading the member
// again), of every class a report holds and of the parts those give one link deep (the
// report's printer setup's page definition): the part is the object the member gives by name,
// it is the same at every read, also after the member is written by name with another
// object's part (an assignment copies into it) and after every writable member of the part
// is written by name with what it reads, and it goes with its object (never outlives it).
// Left out: members whose read by name gives no object in a fresh report.
TEST_F(TypedMemberAccess, every_member_giving_an_own_part_gives_the_same_object_while_its_object_lives) {
    std::set<QString> found;
    int checked = 0;
    const auto check = [&](QObject* aObject, QObject* aOther, const QString& aWhere) {
        const TraRTTI* adapter = raGetRTTI(aObject->metaObject());
        if (!adapter) return std::vector<std::pair<QObject*, QObject*>>{};
        std::vector<std::pair<QObject*, QObject*>> parts;
        TraPropList list;
        adapter->GetPropList(aObject->metaObject(), list);
        QStringList names = list.Names();
        names.removeDuplicates();
        for (const QString& name : names) {
            TraPropRec rec;
            if (!adapter->GetPropRec(aObject->metaObject(), name, rec) || rec.EventID >= 0 || rec.IsArray ||
                rec.IsConstructor || rec.Params || rec.DataType != TraDataType::daClass)
                continue;
            const TraMemberAccessPtr access = adapter->MemberAccess(aObject->metaObject(), name);
            if (!access || !access->GivesOwnPart()) continue;
            const QString where = aWhere + QLatin1Char('.') + name;
            QObject* part = nullptr;
            if (!access->GetObjectValue(aObject, part)) {
                ADD_FAILURE() << qPrintable(where) << ": not read through its access";
                continue;
            }
            QVariant v;
            adapter->GetPropValue(aObject, name, v);
            if (!part && !v.value<QObject*>()) continue;
            found.insert(name);
            ++checked;
            EXPECT_EQ(v.value<QObject*>(), part) << qPrintable(where) << ": read by name";
            QObject* again = nullptr;
            access->GetObjectValue(aObject, again);
            EXPECT_EQ(again, part) << qPrintable(where) << ": read again";
            if (!rec.ReadOnly && aOther) {
                QObject* otherPart = nullptr;
                access->GetObjectValue(aOther, otherPart);
                QVariant given = QVariant::fromValue(otherPart);
                adapter->SetPropValue(aObject, name, given);
                access->GetObjectValue(aObject, again);
                EXPECT_EQ(again, part) << qPrintable(where) << ": read after another object's part was assigned";
            }
            if (part != aObject) {
                if (const TraRTTI* partAdapter = raGetRTTI(part->metaObject())) {
                    TraPropList partList;
                    partAdapter->GetPropList(part->metaObject(), partList);
                    for (const QString& member : partList.Names()) {
                        TraPropRec partRec;
                        if (!partAdapter->GetPropRec(part->metaObject(), member, partRec) || partRec.ReadOnly ||
                            partRec.EventID >= 0 || partRec.IsArray || partRec.IsConstructor || partRec.Params ||
                            partRec.DataType == TraDataType::daClass)
                            continue;
                        QVariant value;
                        if (!partAdapter->GetPropValue(part, member, value)) continue;
                        try {
                            partAdapter->SetPropValue(part, member, value);
                        } catch (...) {
                        }
                    }
                }
                access->GetObjectValue(aObject, again);
                EXPECT_EQ(again, part) << qPrintable(where) << ": read after its members were written";
            }
            QObject* otherPart = nullptr;
            if (aOther) access->GetObjectValue(aOther, otherPart);
            parts.emplace_back(part, otherPart);
        }
        return parts;
    };
    for (const TClass cls : heldClasses()) {
        std::vector<QPointer<QObject>> kept;
        {
            World w(cls), other(cls);
            const QString where = raClassName(cls);
            for (const auto& [part, otherPart] : check(w.object, other.object, where)) {
                if (part == w.object) continue;
                kept.emplace_back(part);
                for (const auto& [inner, otherInner] : check(part, otherPart, where + QStringLiteral(" part")))
                    if (inner != part) kept.emplace_back(inner);
            }
        }
        // (Freed with its object: a part the object owns.)
        for (const QPointer<QObject>& part : kept)
            EXPECT_TRUE(part.isNull()) << qPrintable(raClassName(cls)) << ": a part outlives its object";
    }
    for (const char* expected : {"Font", "Pen", "Brush", "PrinterSetup", "PageDef", "ActiveReport", "Template"})
        EXPECT_TRUE(found.count(QString::fromLatin1(expected))) << expected;
    EXPECT_GT(checked, 10);
}

}  // namespace typed_member_access_test
