// What the data workspace, the scripting language and the cross-tab call on reports: child
// report lists, modules, data view and field members, auto-search criteria and the events
// the report sends its subscribers.

#include "report/model/auto_search_field.h"
#include "report/model/band_classes.h"
#include "report/model/component_services.h"
#include "report/model/graphic_components.h"
#include "report/model/text_components.h"
#include "report/model/data_view.h"
#include "report/model/module.h"
#include "report/model/pipeline_field.h"
#include "report/model/report_adapters.h"
#include "report/model/script_adapter.h"
#include "report/model/subreport.h"
#include "report/model/tests/report_fixtures.h"

using namespace reporttest;

namespace {

/// Listens to a communicator's events and writes down their ids (and a first object
/// parameter's name).
class EventLog : public TppCommunicator {
public:
    // Sets every bit of the event mask, so no event is missing from the log for want of a
    // subscription. A log entry that is absent therefore means that the event did not reach this
    // listener.
    explicit EventLog(TComponent* aOwner = nullptr) : TppCommunicator(aOwner) { EventNotifies().set(); }
    void EventNotify(TppCommunicator* aSender, int aEventID, TraParamList* aParams) override {
        QString entry = QString::number(aEventID);
        // Only the first parameter is looked at. If it holds an object, the entry becomes the id,
        // a colon and the object's name at the moment the event arrives. A parameter that is no
        // object gives a null pointer, and the entry stays the bare id.
        if (aParams && aParams->Count() > 0) {
            QVariant v;
            aParams->GetParamValue(0, v);
            if (auto* o = v.value<QObject*>()) entry += u':' + o->objectName();
        }
        // Both lists grow together, so ids[i] and senders[i] describe the same event.
        ids << entry;
        senders << aSender;
    }
    QStringList ids;
    QList<TppCommunicator*> senders;
};

// An empty module class with a meta object of its own. Without Q_OBJECT its staticMetaObject would
// be the one of TppReportModule, and the search for a code module would find any module at all.
class TraCodeModule : public TppReportModule {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TraCodeModule(TComponent* aOwner = nullptr) : TppReportModule(aOwner) {}
};

// The counterpart of TraCodeModule: equally empty, but of another class, so a look-up by class can
// tell the two apart. HasCodeModule must stay false for a report that holds only this one.
class TdaDataModule : public TppReportModule {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TdaDataModule(TComponent* aOwner = nullptr) : TppReportModule(aOwner) {}
};

// Puts a sub-report on the parent's detail band and gives its child report the default bands, so
// the result can serve as the parent of a further call. A parent without a detail band gets the
// default bands first. The sub-reports of one parent all lie at the same position, which does not
// matter here because these tests lay out no pages.
TppSubReport* addSubReport(TppCustomReport* aParent, const QString& aName) {
    TppBand* detail = aParent->GetBand(TppBandType::btDetail);
    if (!detail) {
        aParent->CreateDefaultBands();
        detail = aParent->GetBand(TppBandType::btDetail);
    }
    auto* sub = place<TppSubReport>(detail, aName, 0, 0, 5000, 50000);
    // The user name is set to the same text as the name; it is the text expected in the child
    // report lists.
    sub->SetUserName(aName);
    // Must come before the next line, which already uses the child report made here.
    sub->CreateReport(aParent);
    sub->Report()->CreateDefaultBands();
    return sub;
}

}  // namespace

TEST_F(ReportTest, child_reports_are_listed_directly_or_depth_first_and_each_knows_its_main_report) {
    TComponent form;
    auto* report = new TppReport(&form);
    report->CreateDefaultBands();
    // Binaries -> (Depends -> Recommends), Sources
    TppSubReport* binaries = addSubReport(report, "Binaries");
    // Each level hangs on the child report of the level above, not on the sub-report component
    // itself.
    TppSubReport* depends = addSubReport(binaries->Report(), "Depends");
    TppSubReport* recommends = addSubReport(depends->Report(), "Recommends");
    TppSubReport* sources = addSubReport(report, "Sources");

    // Reduces a list to the names in its pairs; the second half of a pair is the child report.
    const auto names = [](const TppChildReportList& list) {
        QStringList out;
        for (const auto& e : list) out << e.first;
        return out;
    };
    TppChildReportList direct, all, inner;
    report->GetChildReports(direct);
    report->GetAllChildReports(all);
    // Asked of an inner report, the list starts below it: neither Binaries itself nor its
    // neighbour Sources is in it.
    binaries->Report()->GetAllChildReports(inner);
    EXPECT_EQ(names(direct), QStringList({"Binaries", "Sources"}));
    EXPECT_EQ(names(all), QStringList({"Binaries", "Depends", "Recommends", "Sources"}));
    EXPECT_EQ(names(inner), QStringList({"Depends", "Recommends"}));
    // Depth first gives Binaries 0, Depends 1, Recommends 2, Sources 3, so index 2 is the
    // innermost report and index 3 is back at the top level.
    EXPECT_EQ(all[2].second, recommends->Report());
    EXPECT_EQ(all[3].second, sources->Report());
    // MainReport climbs the whole chain, from Recommends over Depends and Binaries to the top,
    // while ParentReport goes up a single step.
    EXPECT_EQ(recommends->Report()->MainReport(), report);
    EXPECT_EQ(recommends->Report()->ParentReport(), depends->Report());
    TppChildReport loose;
    EXPECT_EQ(loose.MainReport(), nullptr);
}

TEST_F(ReportTest, modules_are_found_by_class_and_code_modules_up_the_parent_chain) {
    TComponent form;
    auto* report = new TppReport(&form);
    report->CreateDefaultBands();
    TppSubReport* outer = addSubReport(report, "Outer");
    TppSubReport* inner = addSubReport(outer->Report(), "Inner");

    // The base class matches any module, so a null here shows that a new report has none.
    EXPECT_EQ(report->GetModuleOfClass(TppReportModule::staticMetaObject), nullptr);
    auto* data = TppReportModule::CreateForReport<TdaDataModule>(report);
    EXPECT_EQ(report->GetModuleOfClass(TdaDataModule::staticMetaObject), data);
    EXPECT_EQ(report->GetModuleOfClass(TppReportModule::staticMetaObject), data);  // derived classes count
    EXPECT_EQ(report->GetModuleOfClass(TraCodeModule::staticMetaObject), nullptr);
    EXPECT_FALSE(report->HasCodeModule());

    // The code module sits on the middle report of three. That separates the cases: the report
    // itself, the one below that inherits the answer, and the one above that must not notice.
    auto* code = TppReportModule::CreateForReport<TraCodeModule>(outer->Report());
    EXPECT_TRUE(outer->Report()->HasCodeModule());
    EXPECT_FALSE(report->HasCodeModule());
    EXPECT_TRUE(inner->Report()->ParentHasCodeModule());
    EXPECT_FALSE(outer->Report()->ParentHasCodeModule());  // its own does not count
    EXPECT_FALSE(report->ParentHasCodeModule());

    // Deleting a module takes it out of its report, and the answer of the report below changes
    // with it, so nothing may keep an old result.
    delete code;
    EXPECT_FALSE(outer->Report()->HasCodeModule());
    EXPECT_FALSE(inner->Report()->ParentHasCodeModule());
    // Detaching does not delete: the module leaves the report's list and is still there for the
    // test to delete.
    data->SetReport(nullptr);
    EXPECT_EQ(report->ModuleCount(), 0);
    delete data;
}

TEST_F(ReportTest, a_data_view_starts_incomplete_with_all_actions_and_adopts_pipelines) {
    TComponent form;
    auto* view = new TdaDataView(&form);
    EXPECT_FALSE(view->Complete());
    // 510 is 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256: bits 1 to 8 are set and bit 0 is clear.
    EXPECT_EQ(view->AvailableActions(), 510);
    EXPECT_EQ(view->EnabledActions(), 510);
    EXPECT_EQ(view->DesignAction(), 0);
    EXPECT_TRUE(view->Description().isEmpty());
    EXPECT_EQ(view->GetTypeName(), QStringLiteral("TdaDataView"));
    auto* first = new TppTestPipeline(&form);
    auto* second = new TppTestPipeline(&form);
    // The result is the index of the pipeline in the view, counted from 0.
    EXPECT_EQ(view->AddDataPipeline(first), 0);
    EXPECT_EQ(view->AddDataPipeline(second), 1);
    EXPECT_EQ(first->DataView(), view);
    // Removal works on both sides: the pipeline forgets its view, and the view is left with the
    // second one alone.
    view->RemoveDataPipeline(first);
    EXPECT_EQ(first->DataView(), nullptr);
    EXPECT_EQ(view->ChildCount(), 1);
    TppField field;
    EXPECT_FALSE(field.AutoSearch());
    field.SetAutoSearch(true);
    EXPECT_TRUE(field.AutoSearch());
}

TEST_F(ReportTest, an_auto_search_criterion_made_by_the_report_is_announced_to_its_subscribers) {
    TComponent form;
    auto* report = new TppReport(&form);
    EventLog log(&form);
    // Subscribes before the criteria are made; they are announced as they are created.
    report->AddEventNotify(&log);
    TppAutoSearchField* name = report->CreateAutoSearchCriteria(
        "plPackages", "Package", TppSearchOperatorType::soLike, "lib%", false);
    // The name comes after the creation, so the log entry cannot be counted on to hold it; below,
    // only the id at its start is compared.
    name->setObjectName("asPackage");
    TppAutoSearchField* size = report->CreateAutoSearchCriteria(
        "plPackages", "Size", TppSearchOperatorType::soGreaterThan, "1000", true);
    ASSERT_EQ(log.ids.size(), 2);
    EXPECT_TRUE(log.ids[0].startsWith("66"));
    EXPECT_EQ(log.senders[0], report);
    EXPECT_EQ(report->AutoSearchFieldCount(), 2);
    EXPECT_EQ(report->AutoSearchFields(0), name);
    EXPECT_EQ(report->AutoSearchFields(1), size);
    // With two criteria, index 2 is one past the end and answers null instead of failing.
    EXPECT_EQ(report->AutoSearchFields(2), nullptr);
    EXPECT_EQ(size->SearchOperator(), TppSearchOperatorType::soGreaterThan);
    EXPECT_TRUE(size->Mandatory());
    // A deleted criterion leaves the report's list by itself.
    delete size;
    EXPECT_EQ(report->AutoSearchFieldCount(), 1);
}

TEST_F(ReportTest, the_auto_search_members_find_the_criteria_among_the_reports_other_objects_in_order) {
    report::RegisterReportAdapters();  // as the script library does before a script runs
    TComponent form;
    auto* report = new TppReport(&form);
    const TraRTTI* adapter = raGetRTTI(report->metaObject());
    ASSERT_NE(adapter, nullptr);
    // Reads a property as a script would. The check inside matters: an invalid variant turns into
    // 0 or an empty text, so an unknown property would otherwise look just like a report without
    // criteria.
    const auto read = [&](const char* aName) {
        QVariant v;
        EXPECT_TRUE(adapter->GetPropValue(report, QString::fromLatin1(aName), v)) << aName;
        return v;
    };
    // None yet: nothing to describe.
    EXPECT_EQ(report->AutoSearchFieldCount(), 0);
    EXPECT_EQ(read("AutoSearchFieldCount").toInt(), 0);
    EXPECT_EQ(read("AutoSearchDescription").toString(), QString());
    // Criteria between bands, a component of another class and an object that is no component.
    report->CreateDefaultBands();
    TppAutoSearchField* first = report->CreateAutoSearchCriteria(
        "plPackages", "Package", TppSearchOperatorType::soLike, "lib%", false);
    new QObject(report);
    new TppLabel(report);
    TppAutoSearchField* second = report->CreateAutoSearchCriteria(
        "plPackages", "Size", TppSearchOperatorType::soGreaterThan, "1000", true);
    new TppDetailBand(report);
    TppAutoSearchField* third = report->CreateAutoSearchCriteria(
        "plPackages", "Section", TppSearchOperatorType::soEqual, "libs", false);
    third->SetShowAllValues(true);
    const QList<TppAutoSearchField*> expected{first, second, third};
    ASSERT_EQ(report->AutoSearchFieldCount(), 3);
    EXPECT_EQ(read("AutoSearchFieldCount").toInt(), 3);
    // The expected texts are collected from the criteria themselves, so the test fixes how they
    // are joined and not how a description is worded.
    QStringList lines;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(report->AutoSearchFields(i), expected[i]) << i;
        QString line;
        expected[i]->GetDescription(line);
        EXPECT_FALSE(line.isEmpty());
        lines << line;
    }
    EXPECT_EQ(report->AutoSearchFields(3), nullptr);
    EXPECT_EQ(report->AutoSearchFields(-1), nullptr);
    // The descriptions stand one to a line with a break between them and none after the last.
    EXPECT_EQ(read("AutoSearchDescription").toString(), lines.join(QStringLiteral("\r\n")));
    EXPECT_EQ(read("GetAutoSearchDescriptionAsString").toString(), lines.join(QStringLiteral("\r\n")));
    // One left: its line alone, no break.
    delete first;
    delete third;
    EXPECT_EQ(report->AutoSearchFieldCount(), 1);
    EXPECT_EQ(report->AutoSearchFields(0), second);
    // lines[1] was taken from the second criterion while all three existed; its text does not
    // depend on its neighbours.
    EXPECT_EQ(read("AutoSearchDescription").toString(), lines[1]);
}

TEST_F(ReportTest, print_start_and_end_reach_the_report_and_its_child_reports_once_each) {
    TComponent form;
    auto* report = new TppReport(&form);
    report->CreateDefaultBands();
    TppSubReport* sub = addSubReport(report, "Depends");
    EventLog main(&form), child(&form);
    report->AddEventNotify(&main);
    sub->Report()->AddEventNotify(&child);
    // Start and end are each signalled twice, yet the logs hold one "1" for the start and one "0"
    // for the end: a repeated signal is swallowed.
    report->SignalPrintStart();
    report->SignalPrintStart();
    report->SignalPrintEnd();
    report->SignalPrintEnd();
    EXPECT_EQ(main.ids, QStringList({"1", "0"}));
    EXPECT_EQ(child.ids, QStringList({"1", "0"}));
    // The child report sends the event in its own name, not in that of the main report.
    EXPECT_EQ(child.senders.first(), sub->Report());
}

TEST_F(ReportTest, components_made_for_a_report_take_the_first_free_names_of_their_class) {
    TComponent form;
    auto* report = new TppReport(&form);
    report->CreateDefaultBands();
    auto* first = qobject_cast<TppLabel*>(ppCreateComponent(report, &TppLabel::staticMetaObject));
    ASSERT_TRUE(first);
    first->SetBand(report->GetBand(TppBandType::btDetail));
    // Asked through a band, the component is still the report's.
    auto* second = qobject_cast<TppLabel*>(ppCreateComponent(report->GetBand(TppBandType::btDetail), &TppLabel::staticMetaObject));
    ASSERT_TRUE(second);
    second->SetBand(report->GetBand(TppBandType::btDetail));
    auto* shape = ppCreateComponent(report, &TppShape::staticMetaObject);
    EXPECT_EQ(first->Owner(), &form);
    EXPECT_EQ(QStringList({first->Name(), second->Name(), shape->Name()}), QStringList({"ppLabel1", "ppLabel2", "ppShape1"}));
    EXPECT_EQ(QStringList({first->UserName(), second->UserName()}), QStringList({"Label1", "Label2"}));
    // Frees number 1 while ppLabel2 lives on. The next label must fill the gap and take 1, not go
    // on with 3.
    delete first;
    auto* third = qobject_cast<TppLabel*>(ppCreateComponent(report, &TppLabel::staticMetaObject));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Name(), QStringLiteral("ppLabel1"));
    EXPECT_EQ(third->UserName(), QStringLiteral("Label1"));

    // With a designer attached, the designer's creation is used.
    DesignerRecorder designer;
    report->SetReportDesigner(&designer);
    QList<TClass> asked;
    const auto previous = report::SetDesignerComponentCreator([&](TppCustomReport* r, TClass c) -> TComponent* {
        asked << c;
        auto* made = new TppLabel(r->Owner());
        made->SetName("ppPlacedByDesigner");
        return made;
    });
    EXPECT_EQ(ppCreateComponent(report, &TppLabel::staticMetaObject)->Name(), QStringLiteral("ppPlacedByDesigner"));
    EXPECT_EQ(asked, QList<TClass>({&TppLabel::staticMetaObject}));
    // The creator is shared by the whole program and this one refers to locals of the test, so the
    // previous one has to be put back before they go.
    report::SetDesignerComponentCreator(previous);
    // The designer was declared after the form and is destroyed before it, so the report must let
    // go of it first.
    report->SetReportDesigner(nullptr);
    EXPECT_EQ(ppCreateComponent(nullptr, &TppLabel::staticMetaObject), nullptr);
}

TEST_F(ReportTest, a_pick_list_offers_the_pipelines_a_report_can_use_by_user_name) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* packages = new TppTestPipeline(&form);
    packages->SetUserName("Packages");
    auto* authors = new TppTestPipeline(&form);
    authors->SetUserName("authors");
    auto* sections = new TppDataPipeline(&form);
    sections->SetUserName("Sections");
    new TppLabel(&form);  // not a pipeline
    TppCommunicatorPickList pipelines(report, &TppDataPipeline::staticMetaObject);
    // The order ignores case: by character codes "Packages" would come before "authors". IndexOf
    // ignores case as well, which is why "PACKAGES" is found below.
    EXPECT_EQ(pipelines.Names(), QStringList({"authors", "Packages", "Sections"}));
    EXPECT_EQ(pipelines.Objects(pipelines.IndexOf("PACKAGES")), packages);
    EXPECT_EQ(pipelines.IndexOf("Orders"), -1);
    TppCommunicatorPickList tests(report, &TppTestPipeline::staticMetaObject);
    // Sections is a plain TppDataPipeline, so the narrower class leaves it out.
    EXPECT_EQ(tests.Names(), QStringList({"authors", "Packages"}));
    EXPECT_EQ(TppCommunicatorPickList(nullptr, &TppDataPipeline::staticMetaObject).Count(), 0);
}

TEST_F(ReportTest, components_pass_status_texts_to_their_report_and_take_screen_pixels) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* detail = addBand<TppDetailBand>(report, "ppDetailBand1", 10000);
    auto* label = place<TppLabel>(detail, "ppLabel1", 0, 0, 5000, 20000);
    QStringList shown;
    report->OnStatusMessage = [&](const QString& t) { shown << t; };
    label->SetStatusMessage("Calculating totals");
    EXPECT_EQ(label->GetStatusMessage(), QStringLiteral("Calculating totals"));
    EXPECT_EQ(shown, QStringList({"Calculating totals"}));
    TppLabel loose;
    loose.SetStatusMessage("nowhere");  // without a band nothing happens
    EXPECT_TRUE(loose.GetStatusMessage().isEmpty());

    label->SetSpHeight(96);  // one inch at 96 pixels per inch
    label->SetSpWidth(48);
    // An inch is 25400 micrometres: 96 pixels give 25400, and 48 give half of that, 12700.
    EXPECT_EQ(label->mmHeight(), 25400);
    EXPECT_EQ(label->mmWidth(), 12700);
    EXPECT_EQ(label->GetSpHeight(), 96);
    detail->SetSpHeight(48);
    EXPECT_EQ(detail->mmHeight(), 12700);
    // Letter with quarter-inch margins: 8 inches of printable width.
    EXPECT_EQ(detail->GetSpWidth(), 768);
}

#include "report_services_test.moc"
