// Every member an adapter lists is one a script can read: the code toolbox offers what
// TraRTTI::GetPropList gives, and a handler written from that list must not fail at run time
// on a member its object does not have.
//
// Drawn from the adapter registry: a report with one object of every component and band class
// the registry serves (registry_report.h), the report itself, and the objects its object members
// give one link on (a component's Font, Pen and Brush, the report's PrinterSetup and Template,
// a band's Report, a sub-report's child report). For each object, every name its class's
// adapter lists that the adapter describes as a property (not an event, an array, a method or a
// constructor) is read through the adapter; the read must answer. A second case reads the
// members through a script, by name, for the classes whose adapters are a table's parent.
//
// Left out: members listed but not described (none should be); arrays, methods and events
// (the call generators); members of objects two links on.

#include "platform/base/exception.h"
#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/tests/registry_report.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <set>
#include <vector>

namespace listed_members {

struct Listed {
    QString name;
    TraPropRec rec;
};

/// The properties aClass's adapter lists and describes (events, arrays, methods and
/// constructors left out), and the names it lists but cannot describe.
std::vector<Listed> listedProperties(TClass aClass, QStringList& aUndescribed) {
    std::vector<Listed> out;
    const TraRTTI* adapter = raGetRTTI(aClass);
    if (!adapter) return out;
    TraPropList names;
    adapter->GetPropList(aClass, names);
    QStringList sorted = names.Names();
    sorted.removeDuplicates();
    for (const QString& name : sorted) {
        Listed l;
        l.name = name;
        if (!adapter->GetPropRec(aClass, name, l.rec)) {
            aUndescribed << name;
            continue;
        }
        if (l.rec.EventID >= 0 || l.rec.IsArray || l.rec.IsConstructor || l.rec.Params ||
            l.rec.DataType == TraDataType::daMethod)
            continue;
        out.push_back(std::move(l));
    }
    return out;
}

TEST(ListedMembers, every_listed_property_of_every_registered_report_class_reads) {
    scripttest::RegistryReport r;
    std::vector<std::pair<QString, QObject*>> objects = r.named;
    objects.emplace_back(QStringLiteral("Report1"), r.report);
    // One link on: the objects the members give (each object once).
    std::set<QObject*> seen;
    for (const auto& [name, object] : objects) seen.insert(object);
    const size_t roots = objects.size();
    for (size_t i = 0; i < roots; ++i) {
        const auto [rootName, object] = objects[i];
        const TClass cls = object->metaObject();
        QStringList undescribed;
        for (const Listed& l : listedProperties(cls, undescribed)) {
            if (l.rec.DataType != TraDataType::daClass) continue;
            QVariant v;
            if (!raGetRTTI(cls)->GetPropValue(object, l.name, v)) continue;  // (reported below)
            QObject* part = v.value<QObject*>();
            if (part && seen.insert(part).second) objects.emplace_back(rootName + QLatin1Char('.') + l.name, part);
        }
    }

    QStringList failures;
    int reads = 0;
    for (const auto& [where, object] : objects) {
        const TClass cls = object->metaObject();
        const TraRTTI* adapter = raGetRTTI(cls);
        if (!adapter) continue;
        QStringList undescribed;
        for (const Listed& l : listedProperties(cls, undescribed)) {
            QVariant v;
            ++reads;
            if (!adapter->GetPropValue(object, l.name, v))
                failures << QStringLiteral("%1 (%2).%3").arg(where, QString::fromLatin1(cls->className()), l.name);
        }
        for (const QString& name : undescribed)
            failures << QStringLiteral("%1 (%2).%3: listed, not described")
                            .arg(where, QString::fromLatin1(cls->className()), name);
    }
    EXPECT_GT(reads, 500);  // (the walk reached the registry's classes)
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

/// A report's page-cache state is no member of the report (it is the bands', groups' and
/// components'): a handler naming it is refused when compiled, not failed when run; a band's
/// reads.
TEST(ListedMembers, page_cache_state_is_a_member_of_bands_and_components_not_of_the_report) {
    struct Row {
        const char* statement;
        bool compiles;
    };
    const Row rows[] = {
        {"N := Detail.CacheRecordSize", true},
        {"N := Detail.CachePosition", true},
        {"N := Shape1.CacheRecordSize", true},
        {"N := Detail.Report.CacheRecordSize", false},
        {"N := Detail.Report.CacheCount", false},
        {"N := TppReport(Detail.Report).CachePageCount", false},
    };
    for (const Row& row : rows) {
        scripttest::RegistryReport r;
        const QString text = QStringLiteral("//@ global\nprocedure Probe;\nvar N: Integer;\nbegin\n  %1;\nend;\n")
                                 .arg(QString::fromLatin1(row.statement));
        script::ReadCodeModuleText(*r.module, text);
        QString refusal;
        try {
            r.module->CompileAll(true);
        } catch (const base::Exception& e) {
            refusal = e.Message();
        }
        TraProgram* program = r.module->FindGlobalProgram(QStringLiteral("Probe"));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(refusal.isEmpty(), row.compiles) << row.statement << ": " << refusal.toStdString();
        if (!row.compiles) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("Expected: a member of Tpp"))) << refusal.toStdString();
        }
        if (refusal.isEmpty()) {
            const script::RunResult run = script::RunProgram(*program);
            EXPECT_EQ(run.outcome, script::Outcome::Done) << row.statement << ": " << run.failure.toStdString();
        }
    }
}

}  // namespace listed_members
