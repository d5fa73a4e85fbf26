// Script writes of the object links that place a report object (a band's Parent or Report, a
// component's Band or Region, and every other object member an adapter lets a script write):
// each write either moves the object so that it stands in exactly one holder's lists, or is
// refused with a run failure at its place; afterwards the report runs, its template is saved and
// read back, and the report is freed, all without a crash (the tests run under the sanitizers
// too) and with every list holding each object once.
//
// Grammar drawn (fixed seed): the target is any object of the report below; the member is any
// member of the target's class that the adapter registry lists as a writable object member
// (daClass, not read-only, not an array); the value is nil, the target itself, or any other
// object of the report: a main report's band, a group and its bands, a component, a region and
// the component in it, a sub-report, its child report, that report's band and component, and a
// second report's band. The members are those the registry lists for any class, with the
// unlisted members of the component and band tables, each asked of the target's adapter. The report: a header, a detail band holding Label1, Region1 (holding
// Label3) and SubReport1 (its child report's detail band holding Label2), a footer, Group1 with
// its header and footer bands; beside it a second report with its own detail band.
// Left out: unlisted members of tables other than the component's and the band's (a table's
// members are reached through its class only); objects a script makes (Create) and frees (their own generators draw those); data
// pipelines as values (a pipeline is no holder of report objects: its links are checked by the
// pipeline tests); members written through calls of methods (Assign and the like), which move
// no object; the designer's and the preview's windows (they free a report through the same
// report destructor that the cases here run).

#include "report/model/tests/report_fixtures.h"
#include "report/script/tests/labels_report.h"

#include "report/model/band_classes.h"
#include "report/model/group.h"
#include "report/model/region.h"
#include "report/model/report_adapters.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/script_adapter.h"
#include "report/model/subreport.h"
#include "report/model/report_template.h"
#include "report/model/text_components.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/script/run.h"

#include "platform/base/exception.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace object_moves_test {

using reporttest::dumpPage;
using reporttest::requestPages;

/// The report the cases write in (see the header).
struct MoveReport {
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppReport* other = new TppReport(&form);
    TppHeaderBand* header = new TppHeaderBand(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    TppFooterBand* footer = new TppFooterBand(&form);
    TppDetailBand* otherDetail = new TppDetailBand(&form);
    TppGroup* group = new TppGroup(&form);
    TppLabel* label1 = new TppLabel(&form);
    TppRegion* region = new TppRegion(&form);
    TppLabel* label3 = new TppLabel(&form);
    TppSubReport* sub = new TppSubReport(&form);
    TppLabel* label2 = new TppLabel(&form);
    TraCodeModule* module = nullptr;

    MoveReport() {
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
        report->SetName(QStringLiteral("ppReport1"));
        other->SetName(QStringLiteral("ppReport2"));
        named(header, "ppHeaderBand1", "Header");
        named(detail, "ppDetailBand1", "Detail");
        named(footer, "ppFooterBand1", "Footer");
        named(otherDetail, "ppDetailBand2", "OtherDetail");
        header->SetReport(report);
        detail->SetReport(report);
        footer->SetReport(report);
        otherDetail->SetReport(other);
        named(group, "ppGroup1", "Group1");
        group->SetReport(report);
        named(label1, "ppLabel1", "Label1");
        label1->SetBand(detail);
        named(region, "ppRegion1", "Region1");
        region->SetBand(detail);
        named(label3, "ppLabel3", "Label3");
        label3->SetBand(detail);
        label3->SetRegion(region);
        named(sub, "ppSubReport1", "SubReport1");
        sub->SetBand(detail);
        sub->CreateReport(report);
        sub->Report()->SetName(QStringLiteral("ppChildReport1"));
        sub->Report()->CreateDefaultBands();
        named(label2, "ppLabel2", "Label2");
        label2->SetBand(sub->Report()->GetDetailBand());
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
    }

    template <class T>
    static void named(T* o, const char* name, const char* userName) {
        o->SetName(QString::fromLatin1(name));
        o->SetUserName(QString::fromLatin1(userName));
    }

    /// Every object of the report a case draws from (nil apart).
    std::vector<QObject*> objects() const {
        std::vector<QObject*> all;
        for (QObject* o : {static_cast<QObject*>(report), static_cast<QObject*>(other), static_cast<QObject*>(header),
                           static_cast<QObject*>(detail), static_cast<QObject*>(footer), static_cast<QObject*>(otherDetail),
                           static_cast<QObject*>(group), static_cast<QObject*>(group->HeaderBand()),
                           static_cast<QObject*>(group->FooterBand()), static_cast<QObject*>(label1),
                           static_cast<QObject*>(region), static_cast<QObject*>(label3), static_cast<QObject*>(sub),
                           static_cast<QObject*>(sub->Report()), static_cast<QObject*>(sub->Report()->GetDetailBand()),
                           static_cast<QObject*>(label2)})
            if (o)
                all.push_back(o);
        return all;
    }
};

/// What is wrong with the lists of the reports given (and of everything they hold): a band
/// listed twice or in two reports, a component listed twice or in two bands, a group listed
/// twice, a band or component whose own link names another holder than the list it is in, a
/// relative in two parents' child lists. Empty when sound.
QString listFaults(const std::vector<TppCustomReport*>& aReports) {
    QString faults;
    QSet<const QObject*> bands, components, groups;
    std::vector<const TppCustomReport*> reports(aReports.begin(), aReports.end());
    for (std::size_t r = 0; r < reports.size() && r < 64; ++r) {
        const TppCustomReport* report = reports[r];
        for (int g = 0; g < report->GroupCount(); ++g) {
            if (groups.contains(report->Groups(g))) faults += QStringLiteral("group listed twice; ");
            groups.insert(report->Groups(g));
        }
        for (int b = 0; b < report->BandCount(); ++b) {
            const TppBand* band = report->Bands(b);
            if (bands.contains(band)) faults += QStringLiteral("band %1 listed twice; ").arg(band->objectName());
            bands.insert(band);
            if (band->Report() != report) faults += QStringLiteral("band %1 in another report's list; ").arg(band->objectName());
            for (int i = 0; i < band->ObjectCount(); ++i) {
                const TppComponent* c = band->Objects(i);
                if (components.contains(c)) faults += QStringLiteral("component %1 listed twice; ").arg(c->objectName());
                components.insert(c);
                if (c->Band() != band) faults += QStringLiteral("component %1 in another band's list; ").arg(c->objectName());
                if (auto* s = qobject_cast<const TppSubReport*>(c); s && s->Report()) reports.push_back(s->Report());
            }
        }
    }
    return faults;
}

/// The relatives that stand in more than one parent's child list, or in a list of a parent
/// that is not theirs.
QString childFaults(const std::vector<QObject*>& aObjects) {
    QString faults;
    QSet<const TppRelative*> seen;
    for (QObject* o : aObjects) {
        auto* parent = qobject_cast<TppRelative*>(o);
        for (int i = 0; parent && i < parent->ChildCount(); ++i) {
            const TppRelative* child = parent->Children(i);
            if (seen.contains(child)) faults += QStringLiteral("%1 has two parents; ").arg(child->objectName());
            seen.insert(child);
            if (child->Parent() != parent) faults += QStringLiteral("%1 in a foreign child list; ").arg(child->objectName());
        }
    }
    return faults;
}

struct Case {
    int target = 0;  ///< index in MoveReport::objects()
    QString member;
    int value = -1;  ///< index in MoveReport::objects(); -1 nil, -2 the target itself
};

/// Every member name the adapter registry lists for any class, and the members the component
/// and band tables hold without listing them (Region, Parent and the like).
QStringList registryMemberNames() {
    QStringList names;
    for (const TraRTTIEntry& e : raGetRTTIClassList()) {
        if (!e.Adapter) continue;
        TraPropList list;
        e.Adapter->GetPropList(e.Adapter->RefClass(), list);
        for (const QString& name : list.Names())
            if (!names.contains(name)) names << name;
    }
    for (const report::AdapterTable* table : {&TraTppComponentRTTI::Table(), &TraTppBandRTTI::Table()})
        for (const report::AdapterMember& m : table->Members())
            if (!names.contains(QString::fromLatin1(m.name))) names << QString::fromLatin1(m.name);
    return names;
}

/// The writable object members of aObject's class, as its adapter describes them.
QStringList writableObjectMembers(QObject* aObject) {
    static const QStringList candidates = registryMemberNames();
    QStringList names;
    const TraRTTI* adapter = raGetRTTI(aObject->metaObject());
    if (!adapter) return names;
    for (const QString& name : candidates) {
        TraPropRec rec;
        if (!adapter->GetPropRec(aObject->metaObject(), name, rec)) continue;
        if (rec.DataType != TraDataType::daClass || rec.ReadOnly || rec.IsArray || rec.IsConstructor) continue;
        if (!names.contains(name)) names << name;
    }
    return names;
}

/// Writes the case's member through the adapter as a script's assignment does; answers
/// whether the write was refused (with the refusal in aFailure).
bool writeCase(MoveReport& r, const Case& c, QString& aFailure) {
    const std::vector<QObject*> objects = r.objects();
    QObject* target = objects.at(std::size_t(c.target));
    QObject* value = c.value == -2 ? target : c.value < 0 ? nullptr : objects.at(std::size_t(c.value));
    QVariant v = QVariant::fromValue(value);
    try {
        raGetRTTI(target->metaObject())->SetPropValue(target, c.member, v);
    } catch (const base::Exception& e) {
        aFailure = e.Message();
        return true;
    }
    return false;
}

TEST(ObjectMoves, a_script_giving_a_band_a_sub_report_as_its_parent_fails_there_and_the_report_frees) {
    const QString text = QStringLiteral(
        "//@ global\n"
        "procedure Main;\n"
        "begin\n"
        "  Detail.Parent := SubReport1;\n"
        "end;\n");
    for (bool slotForms : {false, true}) {
        script::SetSlotFormsEnabled(slotForms);
        auto r = std::make_unique<MoveReport>();
        script::ReadCodeModuleText(*r->module, text);
        r->module->CompileAll(true);
        TraProgram* main = r->module->FindGlobalProgram(QStringLiteral("Main"));
        ASSERT_NE(main, nullptr);
        const script::RunResult result = script::RunProgram(*main);
        EXPECT_EQ(result.outcome, script::Outcome::Failed);
        EXPECT_TRUE(result.failure.contains(QStringLiteral("Cannot move Detail into SubReport1"))) << result.failure.toStdString();
        EXPECT_TRUE(result.failure.contains(QStringLiteral("line 3"))) << result.failure.toStdString();
        EXPECT_EQ(r->detail->Parent(), nullptr);
        EXPECT_EQ(r->sub->ChildCount(), 0);
        EXPECT_EQ(listFaults({r->report, r->other}), QString());
        // The report runs after it, and is freed once.
        std::vector<QString> pages;
        r->report->OnPageReceived = [&](TppPage& page) { pages.push_back(dumpPage(r->report, page)); };
        requestPages(r->report, TppPageSettingType::psAll);
        EXPECT_FALSE(pages.empty());
        r.reset();
    }
    script::SetSlotFormsEnabled(true);
}

TEST(ObjectMoves, writes_the_model_allows_still_move_the_object_to_one_holder) {
    MoveReport r;
    // A band moved to another report leaves the first one's list.
    QVariant other = QVariant::fromValue(static_cast<QObject*>(r.other));
    raGetRTTI(r.footer->metaObject())->SetPropValue(r.footer, QStringLiteral("Report"), other);
    EXPECT_EQ(r.footer->Report(), r.other);
    EXPECT_EQ(r.report->IndexOfBand(r.footer), -1);
    // A component moved into the sub-report's band (a band it does not hold).
    QVariant childBand = QVariant::fromValue(static_cast<QObject*>(r.sub->Report()->GetDetailBand()));
    raGetRTTI(r.label1->metaObject())->SetPropValue(r.label1, QStringLiteral("Band"), childBand);
    EXPECT_EQ(r.label1->Band(), r.sub->Report()->GetDetailBand());
    EXPECT_EQ(r.detail->ObjectCount(), 3);
    // nil takes a band out of the tree of parents it never joined.
    QVariant nil = QVariant::fromValue(static_cast<QObject*>(nullptr));
    raGetRTTI(r.detail->metaObject())->SetPropValue(r.detail, QStringLiteral("Parent"), nil);
    EXPECT_EQ(listFaults({r.report, r.other}), QString());
}

TEST(ObjectMoves, refused_moves_say_which_object_and_holder) {
    struct Row {
        const char* what;
        std::function<void(MoveReport&)> write;
        const char* failure;
    };
    const auto set = [](QObject* o, const char* member, QObject* value) {
        QVariant v = QVariant::fromValue(value);
        raGetRTTI(o->metaObject())->SetPropValue(o, QString::fromLatin1(member), v);
    };
    const Row rows[] = {
        {"a band into a sub-report", [&](MoveReport& r) { set(r.detail, "Parent", r.sub); },
         "Cannot move Detail into SubReport1: a band is placed in a report through its Report"},
        {"a band into its own sub-report's child report",
         [&](MoveReport& r) { set(r.detail, "Report", r.sub->Report()); }, "a band cannot be moved into a report it holds"},
        {"a sub-report into its own child report's band",
         [&](MoveReport& r) { set(r.sub, "Band", r.sub->Report()->GetDetailBand()); },
         "a component cannot be moved into a band it holds"},
        {"a group's band into another report", [&](MoveReport& r) { set(r.group->HeaderBand(), "Report", r.other); },
         "a group's band stays in its group's report"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MoveReport r;
        try {
            row.write(r);
            ADD_FAILURE() << "not refused";
        } catch (const base::Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(row.failure))) << e.Message().toStdString();
        }
        EXPECT_EQ(listFaults({r.report, r.other}), QString());
        EXPECT_EQ(childFaults(r.objects()), QString());
    }
}

TEST(ObjectMoves, generated_object_link_writes_leave_each_object_in_one_list_through_run_save_and_free) {
    std::vector<Case> cases;
    {
        MoveReport r;
        const std::vector<QObject*> objects = r.objects();
        for (int t = 0; t < int(objects.size()); ++t)
            for (const QString& member : writableObjectMembers(objects[std::size_t(t)]))
                for (int v = -2; v < int(objects.size()); ++v) cases.push_back({t, member, v});
    }
    ASSERT_FALSE(cases.empty());
    std::mt19937 random(174);
    std::shuffle(cases.begin(), cases.end(), random);
    // Every (target, member) is drawn with nil, itself and at least a few other values; the
    // rest of the cases are a fixed share of the whole.
    const std::size_t limit = std::min<std::size_t>(cases.size(), 360);
    std::vector<Case> drawn(cases.begin(), cases.begin() + std::ptrdiff_t(limit));
    for (const Case& c : cases)
        if (c.value < 0) drawn.push_back(c);
    QStringList membersSeen;
    int refused = 0, moved = 0;
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        const Case& c = drawn[n];
        auto r = std::make_unique<MoveReport>();
        const std::vector<QObject*> objects = r->objects();
        const QString label = QStringLiteral("%1.%2 := %3")
                                  .arg(objects[std::size_t(c.target)]->objectName(), c.member,
                                       c.value == -2 ? QStringLiteral("itself")
                                       : c.value < 0 ? QStringLiteral("nil")
                                                     : objects[std::size_t(c.value)]->objectName());
        SCOPED_TRACE(label.toStdString());
        if (!membersSeen.contains(c.member)) membersSeen << c.member;
        QString failure;
        if (writeCase(*r, c, failure)) {
            ++refused;
            EXPECT_TRUE(failure.startsWith(QStringLiteral("Cannot "))) << failure.toStdString();
        } else {
            ++moved;
        }
        EXPECT_EQ(listFaults({r->report, r->other}), QString());
        EXPECT_EQ(childFaults(r->objects()), QString());
        // Run again (a failure of the run itself is an answer; only a crash is not).
        try {
            requestPages(r->report, TppPageSettingType::psAll);
        } catch (const base::Exception&) {
        }
        EXPECT_EQ(listFaults({r->report, r->other}), QString());
        // Saved and read back into a new report.
        QByteArray bytes;
        try {
            bytes = r->report->Template()->SaveToBytes();
        } catch (const base::Exception&) {
        }
        if (!bytes.isEmpty()) {
            TComponent form;
            auto* loaded = new TppReport(&form);
            try {
                loaded->Template()->LoadFromBytes(bytes);
            } catch (const base::Exception&) {
            }
            EXPECT_EQ(listFaults({loaded}), QString());
        }
        r.reset();  // freed: a band or component freed twice fails here
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(moved, 0);
    for (const char* m : {"Parent", "Report", "Band", "Region"})
        EXPECT_TRUE(membersSeen.contains(QString::fromLatin1(m))) << m;
}

}  // namespace object_moves_test
