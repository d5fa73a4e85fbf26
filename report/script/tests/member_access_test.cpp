// An adapter's bound member access (TraRTTI::MemberAccess) against its reads and writes by
// name (GetPropValue, SetPropValue), over every property its class lists: for each object of
// a table of report objects and script objects, each listed name is read both ways (same
// answer, same value) and written both ways, into two objects set up alike, with a sample
// value of the property's kind; afterwards every listed property of the two objects reads
// the same. Dates, times and any property whose read changes between two reads by name are
// left out of the comparison (a report variable's date members read the clock).

#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/page/report_font.h"
#include "report/script/object_adapters.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <functional>
#include <memory>

namespace member_access_test {

struct AccessCase {
    const char* name;
    /// Makes the object (owned by aOwner) in the state both sides start from.
    std::function<QObject*(TComponent& aOwner)> make;
};

const AccessCase kAccessCases[] = {
    {"a report variable (a table adapter)",
     [](TComponent& aOwner) -> QObject* {
         auto* v = new TppVariable(&aOwner);
         v->SetUserName(QStringLiteral("Variable1"));
         return v;
     }},
    {"a label (the printable adapter over the published properties)",
     [](TComponent& aOwner) -> QObject* {
         auto* l = new TppLabel(&aOwner);
         l->SetUserName(QStringLiteral("Label1"));
         l->SetCaption(QStringLiteral("Harbour"));
         return l;
     }},
    {"a label's font (its styles the adapter's own)",
     [](TComponent& aOwner) -> QObject* { return (new TppLabel(&aOwner))->Font(); }},
    {"a string list",
     [](TComponent& aOwner) -> QObject* {
         auto* list = new TStringList(&aOwner);
         list->SetText(QStringLiteral("k1=Granite\nLantern"));
         return list;
     }},
};

/// A value of the property's kind other than the usual default.
QVariant sampleOf(const TraPropRec& aRec) {
    switch (aRec.DataType) {
    case TraDataType::daInteger:
        return 7;
    case TraDataType::daString:
        return QStringLiteral("Kestrel");
    case TraDataType::daBoolean:
        return true;
    case TraDataType::daSingle:
    case TraDataType::daDouble:
    case TraDataType::daExtended:
    case TraDataType::daCurrency:
        return 2.5;
    case TraDataType::daChar:
        return QVariant::fromValue(QChar(u'q'));
    case TraDataType::daEnum:
        // (A variable's data type made dtInteger: a date kind would have its members read
        // the clock.)
        return aRec.TypeName == QLatin1String("TppDataType") ? 4 : 1;
    case TraDataType::daVariant:
        return QStringLiteral("41");
    default:
        return {};  // objects, dates and the rest: not written
    }
}

/// Whether aName's value can be compared between reads: not a date, time or date and time (a
/// report variable's date members read the clock unless its data type is a date), and
/// reading it twice gives the same.
bool steady(const TraRTTI& aAdapter, QObject* aObject, const QString& aName) {
    TraPropRec rec;
    if (aAdapter.GetPropRec(aObject->metaObject(), aName, rec) &&
        (rec.DataType == TraDataType::daDate || rec.DataType == TraDataType::daTime ||
         rec.DataType == TraDataType::daDateTime))
        return false;
    QVariant a, b;
    const bool first = aAdapter.GetPropValue(aObject, aName, a);
    const bool second = aAdapter.GetPropValue(aObject, aName, b);
    return first == second && a == b;
}

class MemberAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
    }
};

TEST_F(MemberAccess, the_bound_access_reads_and_writes_what_the_adapter_reads_and_writes_by_name) {
    for (const AccessCase& c : kAccessCases) {
        SCOPED_TRACE(c.name);
        TComponent owner;
        QObject* object = c.make(owner);
        const TraRTTI* adapter = raGetRTTI(object->metaObject());
        ASSERT_NE(adapter, nullptr);
        TraPropList list;
        adapter->GetPropList(object->metaObject(), list);
        ASSERT_FALSE(list.Names().isEmpty());
        int compared = 0, written = 0;
        for (const QString& name : list.Names()) {
            SCOPED_TRACE(name.toStdString());
            if (!steady(*adapter, object, name))
                continue;
            const TraMemberAccessPtr access = adapter->MemberAccess(object->metaObject(), name);
            ASSERT_NE(access, nullptr);
            QVariant byName, bound;
            const bool readByName = adapter->GetPropValue(object, name, byName);
            EXPECT_EQ(access->Get(object, bound), readByName);
            EXPECT_EQ(bound, byName);
            compared += readByName ? 1 : 0;

            TraPropRec rec;
            if (!adapter->GetPropRec(object->metaObject(), name, rec) || rec.ReadOnly || rec.IsArray)
                continue;
            QVariant sample = sampleOf(rec);
            if (!sample.isValid())
                continue;
            TComponent ownerA, ownerB;
            QObject* a = c.make(ownerA);
            QObject* b = c.make(ownerB);
            QVariant forName = sample, forAccess = sample;
            EXPECT_EQ(access->Set(b, forAccess), adapter->SetPropValue(a, name, forName));
            ++written;
            for (const QString& other : list.Names()) {
                if (!steady(*adapter, a, other) || !steady(*adapter, b, other))
                    continue;
                QVariant va, vb;
                EXPECT_EQ(adapter->GetPropValue(a, other, va), adapter->GetPropValue(b, other, vb)) << other.toStdString();
                if (va.metaType().id() != QMetaType::QObjectStar && !va.canConvert<QObject*>()) {
                    EXPECT_EQ(va, vb) << other.toStdString();
                }
            }
        }
        EXPECT_GT(compared, 0);
        EXPECT_GT(written, 0);
    }
}

}  // namespace member_access_test

namespace member_access_test {

// A string list's Count, bound as the list's own read: in a script's width and through Get,
// whatever the spelling of the name, the count the adapter gives by name as lines come and go.
TEST_F(MemberAccess, a_string_lists_count_is_read_from_the_list_as_lines_come_and_go) {
    TComponent owner;
    auto* list = new TStringList(&owner);
    const TraRTTI* adapter = raGetRTTI(list->metaObject());
    ASSERT_NE(adapter, nullptr);
    const QString texts[] = {QString(), QStringLiteral("Thistle"), QStringLiteral("Alder\nBracken\nCopper\n"), QString()};
    for (const char* spelling : {"Count", "count", "COUNT"}) {
        SCOPED_TRACE(spelling);
        const QString name = QString::fromLatin1(spelling);
        const TraMemberAccessPtr access = adapter->MemberAccess(list->metaObject(), name);
        ASSERT_NE(access, nullptr);
        for (const QString& text : texts) {
            list->SetText(text);
            QVariant byName, bound;
            ASSERT_TRUE(adapter->GetPropValue(list, name, byName));
            ASSERT_TRUE(access->Get(list, bound));
            EXPECT_EQ(bound, byName);
            qint32 count = -1;
            ASSERT_TRUE(access->GetInteger(list, count));
            EXPECT_EQ(count, list->Count());
            EXPECT_EQ(count, byName.toInt());
        }
    }
}

}  // namespace member_access_test
