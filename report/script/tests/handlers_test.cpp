// Event handlers in reports: headings and default sources made from the event's parameters,
// handlers that follow their object (rename, free), the adapters' members and event ids,
// and a report over a real table whose code module hides labels from a band's BeforePrint,
// keeps a running total in a variable's OnCalc, changes texts in OnGetText, counts pages in
// the report's OnStartPage and changes a group's break value; the totals are checked
// against SQL over the same table.

#include "report/script/code_module.h"

#include "report/model/auto_search_field.h"
#include "report/model/band_classes.h"
#include "report/model/graphic_components.h"
#include "report/model/icon.h"
#include "report/model/image_components.h"
#include "report/model/memo.h"
#include "report/model/region.h"
#include "report/model/rich_text.h"
#include "report/model/subreport.h"
#include "report/page/printer_setup.h"
#include "report/model/data_pipeline.h"
#include "report/model/db_pipeline.h"
#include "report/model/pipeline_adapters.h"
#include "report/model/custom_engine.h"
#include "report/model/engine.h"
#include "report/model/group.h"
#include "report/model/report.h"
#include "report/model/report_adapters.h"
#include "report/model/report_template.h"
#include "report/model/template_adapters.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/script/members.h"
#include "report/script/object_adapters.h"
#include "report/script/run.h"

#include "platform/db/data_source.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include "test_paths.h"

using namespace reporttest;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

struct HandlerFixture : ReportTest {
    TComponent form;
    TppReport* report = nullptr;
    TppDetailBand* detail = nullptr;
    TppVariable* variable = nullptr;
    TppGroup* group = nullptr;
    TraCodeModule* module = nullptr;

    void SetUp() override {
        ReportTest::SetUp();
        script::RegisterObjectAdapters();
        report = new TppReport(&form);
        report->SetName(QStringLiteral("ppReport1"));
        detail = addBand<TppDetailBand>(report, QStringLiteral("ppDetailBand1"), 6000);
        variable = place<TppVariable>(detail, QStringLiteral("ppVariable1"), 0, 0, 5000, 30000);
        group = new TppGroup(&form);
        group->SetName(QStringLiteral("ppGroup1"));
        group->SetReport(report);
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
    }
};

}  // namespace

TEST_F(HandlerFixture, headings_and_default_sources_come_from_the_event_parameters) {
    struct Case {
        TppCommunicator* object;
        const char* event;
        QString source;
    };
    const Case cases[] = {
        {variable, "OnCalc",
         QStringLiteral("procedure Variable1OnCalc(var Value: Variant);\r\nbegin\r\n\r\n  Value := \r\n\r\nend;\r\n")},
        {group, "OnGetBreakValue",
         QStringLiteral("procedure %1OnGetBreakValue(var BreakValue: String);\r\nbegin\r\n\r\n  BreakValue := "
                        "\r\n\r\nend;\r\n").arg(group->UserName())},
        {detail, "BeforePrint",
         QStringLiteral("procedure %1BeforePrint;\r\nbegin\r\n\r\nend;\r\n").arg(detail->UserName())},
        {report, "OnSaveText",
         QStringLiteral("procedure %1OnSaveText(var Text: String);\r\nbegin\r\n\r\n  Text := \r\n\r\nend;\r\n")
             .arg(report->UserName())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        TraEventHandler* h = module->CreateEventHandler(c.object, QString::fromLatin1(c.event));
        ASSERT_TRUE(h);
        EXPECT_EQ(h->Source(), c.source);
        EXPECT_EQ(h->GetHeading(), c.source.section(kCrLf, 0, 0) + kCrLf);
        EXPECT_EQ(module->CreateEventHandler(c.object, QString::fromLatin1(c.event)), nullptr);  // one per event
    }
    EXPECT_EQ(module->EventHandlers().size(), 4u);
}

TEST_F(HandlerFixture, handlers_follow_their_object_through_rename_and_free) {
    TraEventHandler* h = module->CreateEventHandler(variable, QStringLiteral("OnCalc"));
    ASSERT_TRUE(h);
    h->SetSource(QStringLiteral("procedure Variable1OnCalc(var Value: Variant);\r\nbegin\r\n  Value := 5;\r\nend;"));
    module->CompileAll(true);
    variable->SetUserName(QStringLiteral("Total"));
    EXPECT_EQ(h->ComponentName(), QStringLiteral("Total"));
    EXPECT_EQ(h->ProgramName, QStringLiteral("TotalOnCalc"));
    EXPECT_EQ(h->Source(), QStringLiteral("procedure TotalOnCalc(var Value: Variant);\r\nbegin\r\n  Value := 5;\r\nend;\r\n"));

    // The handler's var parameter comes back to the sender.
    module->CompileAll(true);
    TraParamList params;
    params.AddParam(QStringLiteral("Value"), TraDataType::daVariant, nullptr, QString(), false, true);
    QVariant value = 1;
    params.SetParamValuePtr(0, &value);
    ppSendEventNotify(variable, variable, report::ciVariableCalc, &params);
    EXPECT_EQ(value.toInt(), 5);

    // A heading with more parameters than the event passes gets only those the event has.
    h->SetSource(QStringLiteral("procedure TotalOnCalc(var Value: Variant; Extra: Integer);\r\nbegin\r\n"
                                "  Value := Extra + 7;\r\nend;"));
    module->CompileAll(true);
    ppSendEventNotify(variable, variable, report::ciVariableCalc, &params);
    EXPECT_EQ(value.toInt(), 7);

    delete variable;
    variable = nullptr;
    EXPECT_TRUE(module->EventHandlers().empty());
}

TEST_F(HandlerFixture, adapters_describe_members_with_kind_type_access_listing_and_event_id) {
    struct Row {
        TClass cls;
        const char* name;
        TraDataType type;
        bool readOnly;
        bool listed;
        int eventId;
    };
    using D = TraDataType;
    const Row rows[] = {
        {&TppReport::staticMetaObject, "OnStartPage", D::daMethod, true, true, report::ciReportStartPage},
        {&TppReport::staticMetaObject, "OnSaveText", D::daMethod, true, true, report::ciProducerSaveText},
        {&TppReport::staticMetaObject, "PageNo", D::daInteger, true, true, -1},
        {&TppReport::staticMetaObject, "Page", D::daInteger, true, false, -1},
        {&TppReport::staticMetaObject, "AutoStop", D::daBoolean, false, true, -1},
        {&TppDetailBand::staticMetaObject, "BeforePrint", D::daMethod, true, true, report::ciBandBeforePrint},
        {&TppDetailBand::staticMetaObject, "Visible", D::daBoolean, false, true, -1},
        {&TppDetailBand::staticMetaObject, "BandsPerRecord", D::daInteger, false, true, -1},
        {&TppGroupFooterBand::staticMetaObject, "Group", D::daClass, true, true, -1},
        {&TppGroupFooterBand::staticMetaObject, "BeforePrint", D::daMethod, true, true, report::ciBandBeforePrint},
        {&TppSummaryBand::staticMetaObject, "NewPage", D::daBoolean, false, false, -1},
        {&TppGroup::staticMetaObject, "OnGetBreakValue", D::daMethod, true, true, report::ciGroupGetBreakValue},
        {&TppGroup::staticMetaObject, "BeforeHeader", D::daMethod, true, false, report::ciGroupBeforeHeader},
        {&TppGroup::staticMetaObject, "BreakNo", D::daInteger, true, true, -1},
        {&TppVariable::staticMetaObject, "OnCalc", D::daMethod, true, true, report::ciVariableCalc},
        {&TppVariable::staticMetaObject, "OnGetText", D::daMethod, true, true, report::ciTextGetText},
        {&TppVariable::staticMetaObject, "AsInteger", D::daInteger, false, true, -1},
        {&TppLabel::staticMetaObject, "Band", D::daClass, false, true, -1},
        {&TppLabel::staticMetaObject, "Caption", D::daString, false, true, -1},
        // The report: the producer's events, pages, passes and settings.
        {&TppReport::staticMetaObject, "AfterPrint", D::daMethod, true, true, report::ciProducerAfterPrint},
        {&TppReport::staticMetaObject, "OnPrintDialogClose", D::daMethod, true, true, report::ciProducerPrintDialogClose},
        {&TppReport::staticMetaObject, "OnEndSecondPass", D::daMethod, true, true, report::ciReportEndSecondPass},
        {&TppReport::staticMetaObject, "AbsolutePage", D::daInteger, true, false, -1},
        {&TppReport::staticMetaObject, "GetBand", D::daMethod, true, false, -1},
        {&TppReport::staticMetaObject, "Stop", D::daMethod, true, true, -1},
        {&TppReport::staticMetaObject, "DonePrinting", D::daBoolean, true, false, -1},
        {&TppReport::staticMetaObject, "Modified", D::daBoolean, true, false, -1},
        {&TppReport::staticMetaObject, "ColumnWidth", D::daSingle, false, true, -1},
        {&TppReport::staticMetaObject, "PrintingAsSubReport", D::daBoolean, true, false, -1},
        {&TppReport::staticMetaObject, "Version", D::daString, true, false, -1},
        {&TppReport::staticMetaObject, "Language", D::daEnum, true, true, -1},
        // Bands.
        {&TppDetailBand::staticMetaObject, "AfterGenerate", D::daMethod, true, true, report::ciBandAfterGenerate},
        {&TppDetailBand::staticMetaObject, "Height", D::daSingle, false, true, -1},
        {&TppDetailBand::staticMetaObject, "Save", D::daBoolean, false, true, -1},
        {&TppDetailBand::staticMetaObject, "Caption", D::daString, false, false, -1},
        {&TppDetailBand::staticMetaObject, "mmHeight", D::daInteger, true, false, -1},
        {&TppDetailBand::staticMetaObject, "Units", D::daEnum, true, false, -1},
        {&TppDetailBand::staticMetaObject, "VariableCount", D::daInteger, true, true, -1},
        {&TppDetailBand::staticMetaObject, "PrintCount", D::daInteger, false, true, -1},
        {&TppDetailBand::staticMetaObject, "DataPipeline", D::daClass, false, true, -1},
        {&TppDetailBand::staticMetaObject, "OverFlow", D::daBoolean, true, true, -1},
        {&TppDetailBand::staticMetaObject, "MaxStretchable", D::daClass, true, false, -1},
        // Groups.
        {&TppGroup::staticMetaObject, "AfterGroupBreak", D::daMethod, true, true, report::ciGroupAfterGroupBreak},
        {&TppGroup::staticMetaObject, "BeforeFooter", D::daMethod, true, false, report::ciGroupBeforeFooter},
        {&TppGroup::staticMetaObject, "BreakType", D::daEnum, false, true, -1},
        {&TppGroup::staticMetaObject, "NewColumn", D::daBoolean, false, true, -1},
        {&TppGroup::staticMetaObject, "NewPageThreshold", D::daSingle, false, true, -1},
        {&TppGroup::staticMetaObject, "ResetPageNo", D::daBoolean, false, true, -1},
        {&TppGroup::staticMetaObject, "PriorValue", D::daString, true, false, -1},
        {&TppGroup::staticMetaObject, "Units", D::daEnum, true, false, -1},
        // Components, stretching components, variables.
        {&TppLabel::staticMetaObject, "BandType", D::daEnum, true, false, -1},
        {&TppLabel::staticMetaObject, "ParentDataPipeline", D::daBoolean, false, true, -1},
        {&TppLabel::staticMetaObject, "ResetGroup", D::daClass, true, true, -1},
        {&TppLabel::staticMetaObject, "Region", D::daClass, false, false, -1},
        {&TppMemo::staticMetaObject, "Stretch", D::daBoolean, false, false, -1},
        {&TppMemo::staticMetaObject, "CurrentPosition", D::daInteger, true, false, -1},
        {&TppRegion::staticMetaObject, "ShiftRelativeTo", D::daClass, false, false, -1},
        {&TppVariable::staticMetaObject, "OnReset", D::daMethod, true, true, report::ciVariableReset},
        {&TppVariable::staticMetaObject, "AsDate", D::daDate, false, true, -1},
        {&TppVariable::staticMetaObject, "AsCurrency", D::daCurrency, false, true, -1},
        {&TppVariable::staticMetaObject, "CalcType", D::daEnum, false, true, -1},
        {&TppVariable::staticMetaObject, "ResetComponent", D::daClass, false, true, -1},
        {&TppSystemVariable::staticMetaObject, "VarType", D::daEnum, true, true, -1},
        // Texts, data texts, calculations, shapes, lines and images.
        {&TppLabel::staticMetaObject, "Color", D::daInteger, false, true, -1},
        {&TppLabel::staticMetaObject, "AutoSize", D::daBoolean, true, true, -1},
        {&TppLabel::staticMetaObject, "Description", D::daString, true, true, -1},
        {&TppDBText::staticMetaObject, "FieldValue", D::daVariant, true, true, -1},
        {&TppDBText::staticMetaObject, "SuppressRepeatedValues", D::daBoolean, false, true, -1},
        {&TppDBText::staticMetaObject, "OnGetText", D::daMethod, true, true, report::ciTextGetText},
        {&TppDBCalc::staticMetaObject, "Clear", D::daMethod, true, true, -1},
        {&TppDBCalc::staticMetaObject, "Value", D::daVariant, true, true, -1},
        {&TppDBCalc::staticMetaObject, "DBCalcType", D::daEnum, false, true, -1},
        {&TppShape::staticMetaObject, "Shape", D::daEnum, false, true, -1},
        {&TppLine::staticMetaObject, "Style", D::daEnum, false, true, -1},
        {&TppImage::staticMetaObject, "MaintainAspectRatio", D::daBoolean, false, true, -1},
        {&TppDBImage::staticMetaObject, "OnGetPicture", D::daMethod, true, true, report::ciImageGetPicture},
        // Auto-search fields and templates.
        {&TppAutoSearchField::staticMetaObject, "Value", D::daVariant, true, true, -1},
        {&TppAutoSearchField::staticMetaObject, "ValueCount", D::daInteger, true, true, -1},
        {&TppReportTemplate::staticMetaObject, "New", D::daMethod, true, true, -1},
        {&TppReportTemplate::staticMetaObject, "FileExtension", D::daString, false, false, -1},
        {&TppReportTemplate::staticMetaObject, "Report", D::daClass, true, false, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.cls->className()) + "." + r.name);
        TraPropRec rec;
        ASSERT_TRUE(raGetClassManager().GetPropRec(r.cls, QString::fromLatin1(r.name), rec));
        EXPECT_EQ(rec.DataType, r.type);
        EXPECT_EQ(rec.ReadOnly, r.readOnly);
        EXPECT_EQ(rec.EventID, r.eventId);
        TraPropList props, events;
        raGetClassManager().GetPropList(r.cls, props);
        raGetClassManager().GetEventList(r.cls, events);
        const bool listed = props.Names().contains(QString::fromLatin1(r.name), Qt::CaseInsensitive) ||
                            events.Names().contains(QString::fromLatin1(r.name), Qt::CaseInsensitive);
        EXPECT_EQ(listed, r.listed);
    }
}

namespace {

QVariant readMember(QObject* aObject, const char* aName) {
    QVariant v;
    EXPECT_TRUE(raGetRTTI(aObject->metaObject())->GetPropValue(aObject, QString::fromLatin1(aName), v)) << aName;
    return v;
}

void writeMember(QObject* aObject, const char* aName, QVariant aValue) {
    raGetRTTI(aObject->metaObject())->SetPropValue(aObject, QString::fromLatin1(aName), aValue);
}

/// Calls an array or method member with the arguments; answers the last parameter's value.
QVariant callMember(QObject* aObject, const char* aName, const QVariantList& aArgs, bool aGet = true) {
    const TraRTTI* rtti = raGetRTTI(aObject->metaObject());
    std::unique_ptr<TraParamList> params = rtti->GetParams(QString::fromLatin1(aName));
    EXPECT_TRUE(params) << aName;
    if (!params) return {};
    std::vector<QVariant> buffers(std::size_t(params->Count()));
    for (int i = 0; i < params->Count(); ++i) {
        if (i < aArgs.size()) buffers[std::size_t(i)] = aArgs[i];
        params->BindParamValue(i, &buffers[std::size_t(i)]);
    }
    EXPECT_TRUE(rtti->CallMethod(aObject, QString::fromLatin1(aName), aGet, *params)) << aName;
    QVariant result;
    params->GetParamValue(params->Count() - 1, result);
    return result;
}

}  // namespace

TEST_F(HandlerFixture, report_band_group_and_variable_members_read_and_write_the_objects) {
    auto* second = new TppGroup(&form);
    second->SetName(QStringLiteral("ppGroup2"));
    second->SetReport(report);
    ASSERT_EQ(report->GroupCount(), 2);

    // GetBand: the header band of the second group, or the report's first band of a type.
    EXPECT_EQ(callMember(report, "GetBand", {int(TppBandType::btGroupHeader), 1}).value<QObject*>(),
              static_cast<QObject*>(second->HeaderBand()));
    EXPECT_EQ(callMember(report, "GetBand", {int(TppBandType::btGroupFooter), 0}).value<QObject*>(),
              static_cast<QObject*>(group->FooterBand()));
    EXPECT_EQ(callMember(report, "GetBand", {int(TppBandType::btGroupHeader), 2}).value<QObject*>(), nullptr);
    EXPECT_EQ(callMember(report, "GetBand", {int(TppBandType::btDetail), 0}).value<QObject*>(),
              static_cast<QObject*>(detail));
    EXPECT_EQ(readMember(report, "Page"), readMember(report, "PageNo"));
    EXPECT_EQ(readMember(report, "AbsolutePage"), readMember(report, "AbsolutePageNo"));

    // An assignment to an element of Bands, Groups, Objects or Variables reads it and changes
    // nothing.
    QObject* firstBand = report->Bands(0);
    EXPECT_EQ(callMember(report, "Bands", {0, QVariant::fromValue<QObject*>(group)}, false).value<QObject*>(),
              firstBand);
    EXPECT_EQ(report->Bands(0), firstBand);
    EXPECT_EQ(callMember(report, "Groups", {1, QVariant()}, false).value<QObject*>(), static_cast<QObject*>(second));
    EXPECT_EQ(callMember(detail, "Objects", {0, QVariant()}, false).value<QObject*>(), static_cast<QObject*>(variable));
    EXPECT_EQ(callMember(detail, "Variables", {0, QVariant()}).value<QObject*>(), static_cast<QObject*>(variable));
    EXPECT_EQ(readMember(detail, "VariableCount").toInt(), 1);

    // Writes go through the setters; members nothing writes stay as they are.
    writeMember(detail, "Height", 1.0f);
    EXPECT_EQ(detail->mmHeight(), 25400);
    const int mm = detail->mmHeight();
    writeMember(detail, "mmHeight", 1000);
    EXPECT_EQ(detail->mmHeight(), mm);
    writeMember(group, "NewColumn", true);
    EXPECT_TRUE(group->NewColumn());
    writeMember(group, "BreakType", int(TppBreakType::btCustomField));
    EXPECT_EQ(group->BreakType(), TppBreakType::btCustomField);

    // A label's AutoSize is described read-only, but writing it is handled.
    auto* label = place<TppLabel>(detail, QStringLiteral("ppLabel1"), 0, 6000, 5000, 30000);
    writeMember(label, "AutoSize", true);
    EXPECT_TRUE(label->AutoSize());
    writeMember(label, "Color", 0x00FF00);
    EXPECT_EQ(int(label->Color()), 0x00FF00);

    // AsDate stores one date-time value that AsDateTime and AsTime read back unchanged.
    variable->SetDataType(TppDataType::dtDateTime);
    writeMember(variable, "AsDate", 46000.25);
    EXPECT_DOUBLE_EQ(readMember(variable, "AsDateTime").toDouble(), 46000.25);
    EXPECT_DOUBLE_EQ(readMember(variable, "AsTime").toDouble(), 46000.25);
    variable->SetDataType(TppDataType::dtCurrency);
    writeMember(variable, "AsCurrency", QVariant::fromValue(TCurrency{123450}));
    EXPECT_DOUBLE_EQ(variable->AsCurrency(), 12.345);
    EXPECT_EQ(readMember(variable, "AsCurrency").value<TCurrency>().TenThousandths, 123450);
}

TEST_F(HandlerFixture, auto_search_fields_and_templates_through_their_adapters) {
    TppAutoSearchField field;
    field.SetDataType(TppDataType::dtString);
    field.SetSearchExpression(QStringLiteral("gawk,sed"));
    EXPECT_EQ(readMember(&field, "ValueCount").toInt(), 2);
    EXPECT_EQ(readMember(&field, "Value").toString(), QStringLiteral("gawk"));
    EXPECT_EQ(callMember(&field, "Values", {1, QVariant()}).toString(), QStringLiteral("sed"));
    EXPECT_TRUE(callMember(&field, "Values", {5, QVariant()}).toString().isEmpty());

    TppReportTemplate* t = report->Template();
    ASSERT_TRUE(t);
    EXPECT_EQ(raGetRTTI(t->metaObject()), &RTTIInstance<TraTppReportTemplateRTTI>());
    EXPECT_EQ(readMember(t, "Report").value<QObject*>(), static_cast<QObject*>(report));
    writeMember(t, "FileExtension", QStringLiteral("rtx"));
    EXPECT_EQ(t->FileExtension(), QStringLiteral("rtx"));

    // LoadFromFile follows the scripts' folder rule: a file elsewhere is a run failure and
    // the report keeps its bands.
    QTemporaryDir allowed, elsewhere;
    script::SetScriptFolders({allowed.path()});
    t->SetFileName(elsewhere.filePath(QStringLiteral("other.rtm")));
    const int bands = report->BandCount();
    TraParamList none;
    EXPECT_ANY_THROW(raGetRTTI(t->metaObject())->CallMethod(t, QStringLiteral("LoadFromFile"), true, none));
    EXPECT_EQ(report->BandCount(), bands);

    // New empties the report.
    EXPECT_TRUE(raGetRTTI(t->metaObject())->CallMethod(t, QStringLiteral("New"), true, none));
    EXPECT_EQ(report->GroupCount(), 0);
}

// A handler reads a memo's text as a stream (MemoStream, handed to a rich text's
// LoadFromRTFStream) and loads the report's icon from a picture file of the script folder; a
// file elsewhere is a run failure and the icon stays as it was.
TEST_F(HandlerFixture, a_handler_streams_a_memos_text_and_loads_the_reports_icon) {
    auto* memo = place<TppMemo>(detail, QStringLiteral("ppMemo1"), 0, 0, 5000, 50000);
    memo->SetUserName(QStringLiteral("Memo1"));
    memo->SetLines({QStringLiteral("Packages kept by section"), QStringLiteral("second line, same memo")});
    auto* rich = place<TppRichText>(detail, QStringLiteral("ppRichText1"), 0, 0, 5000, 50000);
    rich->SetUserName(QStringLiteral("RichText1"));
    QTemporaryDir allowed, elsewhere;
    script::SetScriptFolders({allowed.path()});
    const auto restoreFolders = qScopeGuard([] { script::SetScriptFolders({}); });
    const QString picture = allowed.filePath(QStringLiteral("report.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MODEL_TEST_DATA_DIR "/x-package-repository.png"), picture));
    ASSERT_TRUE(QFile::copy(picture, elsewhere.filePath(QStringLiteral("report.png"))));
    EXPECT_TRUE(report->Icon()->Empty());

    TraEventHandler* h = module->CreateEventHandler(detail, QStringLiteral("BeforePrint"));
    ASSERT_TRUE(h);
    h->SetSource(QStringLiteral("procedure %1BeforePrint;\r\nbegin\r\n"
                                "  RichText1.LoadFromRTFStream(Memo1.MemoStream);\r\n"
                                "  Report.Icon.LoadFromFile('%2');\r\n"
                                "end;\r\n")
                     .arg(detail->UserName(), picture));
    module->CompileAll(true);
    ppSendEventNotify(detail, detail, report::ciBandBeforePrint, nullptr);
    EXPECT_TRUE(QString::fromUtf8(rich->GetRichText()).contains(QStringLiteral("second line, same memo")))
        << rich->GetRichText().toStdString();
    EXPECT_EQ(report->Icon()->Width(), 48);
    EXPECT_EQ(report->Icon()->Picture().Data().size(), QFileInfo(picture).size());

    // A picture outside the script folders: a run failure, the icon as it was.
    TIcon* icon = report->Icon();
    TraParamList params;
    params.AddParam(QStringLiteral("FileName"), TraDataType::daString, nullptr, QString(), false, false);
    QVariant outside = elsewhere.filePath(QStringLiteral("report.png"));
    params.SetParamValuePtr(0, &outside);
    icon->SetPicture(paint::Picture());
    EXPECT_ANY_THROW(raGetRTTI(icon->metaObject())->CallMethod(icon, QStringLiteral("LoadFromFile"), true, params));
    EXPECT_TRUE(icon->Empty());
    // What the report's adapter reads is the report's icon.
    TraPropRec rec;
    ASSERT_TRUE(raGetRTTI(report->metaObject())->GetPropRec(report->metaObject(), QStringLiteral("Icon"), rec));
    QVariant read;
    ASSERT_TRUE(raGetRTTI(report->metaObject())->GetPropValue(report, QStringLiteral("Icon"), read));
    EXPECT_EQ(read.value<QObject*>(), static_cast<QObject*>(report->Icon()));
}

namespace {

/// aPipeline, named plPackages, over aTable's packages through aData and aSource, as aReport's
/// pipeline.
void FeedPackages(const PackagesTable& aTable, db::Table& aData, db::DataSource& aSource, TppDBPipeline* aPipeline,
                  TppReport* aReport) {
    aData.SetDatabaseName(aTable.dir.path());
    aData.SetTableName(QStringLiteral("Packages.DB"));
    aSource.SetDataSet(&aData);
    aPipeline->SetName(QStringLiteral("plPackages"));
    aPipeline->SetDataSource(&aSource);
    aReport->SetDataPipeline(aPipeline);
}

/// A report and its pipeline over the packages table, owned by one form.
struct PackagesReport {
    PackagesTable table;
    db::Table data;
    db::DataSource source;
    TComponent form;
    TppDBPipeline* pipeline = new TppDBPipeline(&form);
    TppReport* report = new TppReport(&form);
};

/// The packages listed with a code module: the detail band's BeforePrint shows LARGE beside
/// packages over 5000 kB, the variable's OnCalc keeps the running total of Size and its
/// OnGetText writes "sum " before it, and the report's OnStartPage counts the pages into a
/// label of the summary.
struct ScriptedReport : PackagesReport {

    /// aSizeRead: how the handlers read the current record's Size.
    explicit ScriptedReport(const char* aSizeRead = "plPackages.FieldValues['Size']") {
        script::RegisterObjectAdapters();
        data.SetDatabaseName(table.dir.path());
        data.SetTableName(QStringLiteral("Packages.DB"));
        data.SetIndexName(QStringLiteral("BySection"));
        source.SetDataSet(&data);
        pipeline->SetName(QStringLiteral("plPackages"));
        pipeline->SetDataSource(&source);
        report->SetName(QStringLiteral("ppReport1"));
        report->SetDataPipeline(pipeline);
        auto* detail = addBand<TppDetailBand>(report, QStringLiteral("ppDetailBand1"), 6000);
        detail->SetSave(true);
        auto* name = place<TppDBText>(detail, QStringLiteral("ppName"), 0, 500, 5000, 80000);
        name->SetDataPipeline(pipeline);
        name->SetDataField(QStringLiteral("Package"));
        name->SetSave(true);
        auto* big = place<TppLabel>(detail, QStringLiteral("ppBig"), 90000, 500, 5000, 20000);
        big->SetCaption(QStringLiteral("LARGE"));
        big->SetSave(true);
        auto* total = place<TppVariable>(detail, QStringLiteral("ppVariable1"), 120000, 500, 5000, 40000);
        total->SetDataType(TppDataType::dtInteger);
        total->SetSave(true);
        auto* summary = addBand<TppSummaryBand>(report, QStringLiteral("ppSummaryBand1"), 8000);
        summary->SetSave(true);
        auto* pages = place<TppLabel>(summary, QStringLiteral("ppPageLabel"), 0, 500, 5000, 40000);
        pages->SetCaption(QStringLiteral("pages"));
        pages->SetSave(true);
        auto* records = place<TppLabel>(summary, QStringLiteral("ppRecordLabel"), 50000, 500, 5000, 40000);
        records->SetCaption(QStringLiteral("records"));
        records->SetSave(true);

        auto* module = TppReportModule::CreateForReport<TraCodeModule>(report);
        script::ReadCodeModuleText(*module, QStringLiteral(
            "//@ var\nprocedure Variables;\nvar\n  Pages: Integer;\n  Records: Integer;\nbegin\nend;\n"
            "//@ handler %1 BeforePrint\nprocedure %1BeforePrint;\nbegin\n"
            "  %3.Visible := %8 > 5000;\nend;\n"
            "//@ handler %2 OnCalc\nprocedure %2OnCalc(var Value: Variant);\nbegin\n"
            "  Value := Value + %8;\nend;\n"
            "//@ handler %2 OnGetText\nprocedure %2OnGetText(var Text: String);\nbegin\n"
            "  Text := 'sum ' + Text;\nend;\n"
            "//@ handler %4 OnStartPage\nprocedure %4OnStartPage;\nbegin\n  Pages := Pages + 1;\n"
            "  %5.Caption := 'pages ' + IntToStr(Pages);\nend;\n"
            "//@ handler plPackages OnNext\nprocedure plPackagesOnNext;\nbegin\n"
            "  Records := Records + 1;\nend;\n"
            "//@ handler %6 BeforePrint\nprocedure %6BeforePrint;\nbegin\n"
            "  %7.Caption := 'records ' + IntToStr(Records);\nend;\n"
            "//@ handler %4 OnSaveText\nprocedure %4OnSaveText(var Text: String);\nbegin\n"
            "  if Text = 'LARGE' then Text := 'large';\nend;\n")
            .arg(detail->UserName(), total->UserName(), big->UserName(), report->UserName(), pages->UserName(),
                 summary->UserName(), records->UserName(), QString::fromLatin1(aSizeRead)));
        module->BindEventHandlers();
        module->CompileAll(true);
        for (TraProgram* p : module->Programs())
            EXPECT_TRUE(p->Compiled()) << p->ProgramName.toStdString();
    }
    QString sql(const char* aQuery) const { return table.sql(QString::fromLatin1(aQuery)).at(0).at(0); }
    QString largeCount() const { return sql("SELECT COUNT(*) FROM \"Packages.DB\" WHERE Size > 5000"); }
    QString sum() const { return sql("SELECT SUM(Size) FROM \"Packages.DB\""); }
    QString count() const { return sql("SELECT COUNT(*) FROM \"Packages.DB\""); }
};

}  // namespace

TEST_F(ReportTest, a_code_module_drives_a_report_over_a_table_and_its_totals_equal_sql) {
    // Fields read as the code toolbox writes them (Pipeline['Field']) and through FieldValues.
    for (const char* sizeRead : {"plPackages.FieldValues['Size']", "plPackages['Size']"}) {
        SCOPED_TRACE(sizeRead);
        ScriptedReport r(sizeRead);
        TraCodeModule* module = GetCodeModule(r.report);
        module->RunStartPrograms();
        std::vector<QString> dumps;
        r.report->OnPageReceived = [&](TppPage& page) { dumps.push_back(dumpPage(r.report, page)); };
        requestPages(r.report, TppPageSettingType::psAll);
        module->RunEndPrograms();
        ASSERT_FALSE(dumps.empty());

        QStringList texts;
        for (const QString& d : dumps) texts << textsOf(d);
        EXPECT_EQ(QString::number(texts.count(QStringLiteral("LARGE"))), r.largeCount());
        // The running total of the last record is the table's sum.
        QString lastSum;
        for (const QString& t : texts)
            if (t.startsWith(QStringLiteral("sum "))) lastSum = t;
        EXPECT_EQ(lastSum, QStringLiteral("sum ") + r.sum());
        EXPECT_TRUE(texts.contains(QStringLiteral("pages %1").arg(dumps.size())));
        // The pipeline's OnNext fired once for every record: First reaches the first, each Next
        // the following one and the last Next goes past the end.
        EXPECT_TRUE(texts.contains(QStringLiteral("records ") + r.count())) << texts.join(u'|').toStdString();
        // Without a producer nothing is saved as text: the labels keep their caption.
        EXPECT_FALSE(texts.contains(QStringLiteral("large")));
    }
}

TEST_F(ReportTest, a_variables_OnCalc_handler_sets_what_each_record_prints_by_the_data_type) {
    // One variable in the detail band over the packages; each record prints what the
    // handler left, converted to the variable's data type. k counts the records from 1.
    struct Case {
        TppDataType type;
        const char* body;
        std::function<QString(int)> expected;
    };
    const auto number = [](int k) { return QString::number(k); };
    const Case cases[] = {
        {TppDataType::dtInteger, "Value := Value + 1;", number},
        {TppDataType::dtInteger, "Value := Value - 3;", [](int k) { return QString::number(-3 * k); }},
        {TppDataType::dtInteger, "Value := Value;", [](int) { return QStringLiteral("0"); }},
        {TppDataType::dtInteger, "Value := Value + 1;\n  Value := Value - 1;", [](int) { return QStringLiteral("0"); }},
        // A text in an Integer variable is converted: '12' gives 12, each record again.
        {TppDataType::dtInteger, "Value := '12';", [](int) { return QStringLiteral("12"); }},
        {TppDataType::dtInteger, "Value := IntToStr(Value + 2);", [](int k) { return QString::number(2 * k); }},
        {TppDataType::dtString, "Value := Value + 'a';", [](int k) { return QString(k, u'a'); }},
        // An Integer handed back into a variable whose value is a text ('' then '2', '3', ...).
        {TppDataType::dtString, "Value := Length(Value + 'ab');", [](int k) { return QString::number(k == 1 ? 2 : 3); }},
        // A field's length read where the read lands (FieldValues) and through the default
        // property agree on every record.
        {TppDataType::dtInteger,
         "Value := Value + Length(plPackages.FieldValues['Name']) - Length(plPackages['Name']) + 1;", number},
        // A field's Variant inside an expression: joined to a text, compared with the same
        // field read through the default property.
        {TppDataType::dtInteger,
         "Value := Value + Length(plPackages.FieldValues['Name'] + 'x') - Length(plPackages['Name']);", number},
        {TppDataType::dtInteger,
         "if plPackages.FieldValues['Name'] = plPackages['Name'] then Value := Value + 1;", number},
        {TppDataType::dtDouble, "Value := Value + 0.5;", [](int k) { return QString::number(k * 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        PackagesTable table;
        db::Table data;
        db::DataSource source;
        TComponent form;
        auto* pipeline = new TppDBPipeline(&form);
        auto* report = new TppReport(&form);
        script::RegisterObjectAdapters();
        FeedPackages(table, data, source, pipeline, report);
        auto* detail = addBand<TppDetailBand>(report, QStringLiteral("ppDetailBand1"), 6000);
        auto* total = place<TppVariable>(detail, QStringLiteral("ppVariable1"), 0, 500, 5000, 40000);
        total->SetDataType(c.type);
        auto* module = TppReportModule::CreateForReport<TraCodeModule>(report);
        script::ReadCodeModuleText(*module, QStringLiteral("//@ handler %1 OnCalc\nprocedure %1OnCalc(var Value: Variant);\n"
                                                           "begin\n  %2\nend;\n")
                                                .arg(total->UserName(), QString::fromLatin1(c.body)));
        module->BindEventHandlers();
        module->CompileAll(true);
        module->RunStartPrograms();
        QStringList texts;
        report->OnPageReceived = [&](TppPage& page) { texts << textsOf(dumpPage(report, page)); };
        requestPages(report, TppPageSettingType::psAll);
        module->RunEndPrograms();
        QStringList expected;
        for (int k = 1; k <= int(table.sizeOf.size()); ++k) expected << c.expected(k);
        EXPECT_EQ(texts, expected);
    }
}

TEST_F(ReportTest, report_run_runs_the_handlers_of_a_template_with_a_code_module) {
    ScriptedReport r;
    const QString templateFile = r.table.dir.filePath(QStringLiteral("scripted.rtm"));
    r.report->Template()->SetFileName(templateFile);
    r.report->Template()->SaveToFile();
    r.data.Close();
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    const QString out = r.table.dir.filePath(QStringLiteral("out.txt"));
    run.start(QStringLiteral(REPORT_RUN), {templateFile, out, QStringLiteral("--data"), r.table.dir.path(),
                                           QStringLiteral("--pipeline"), QStringLiteral("plPackages=Packages.DB"),
                                           QStringLiteral("--export"), QStringLiteral("TextFile"),
                                           QStringLiteral("--file-type"), QStringLiteral("tab")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString runOutput = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << runOutput.toStdString();
    // The pipeline report-run makes is found by its name: its OnNext handler is bound.
    EXPECT_FALSE(runOutput.contains(QStringLiteral("Unable to load"))) << runOutput.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The handlers bound to the report itself run too: the producer's OnSaveText, passed on
    // by the report, changes every saved LARGE, and OnStartPage counts the pages.
    EXPECT_EQ(text.count(QStringLiteral("LARGE")), 0) << text.toStdString();
    EXPECT_EQ(QString::number(text.count(QStringLiteral("\tlarge\t"))), r.largeCount()) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("pages [1-9]")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("sum ") + r.sum())) << text.toStdString();
    // Every record of the table came out once, in the index's order, with its running total,
    // and OnNext counted them all (the summary's line follows the records).
    QStringList records = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(records.isEmpty());
    const QString summary = records.takeLast();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("pages "))) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(QStringLiteral("\trecords ") + r.count())) << summary.toStdString();
    const std::vector<QStringList> rows =
        r.table.sql(QStringLiteral("SELECT Package, (SELECT SUM(b.Size) FROM \"Packages.DB\" b WHERE b.Section < a.Section "
                                   "OR (b.Section = a.Section AND b.No <= a.No)) FROM \"Packages.DB\" a ORDER BY Section, No"));
    ASSERT_EQ(QString::number(rows.size()), r.count());
    ASSERT_EQ(records.size(), qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const QStringList fields = records.at(qsizetype(i)).split(u'\t');
        EXPECT_EQ(fields.first(), rows[i].at(0)) << i;
        EXPECT_EQ(fields.last(), QStringLiteral("sum ") + rows[i].at(1)) << i;
    }
    expectGolden(text, QStringLiteral("scripted_report.txt"));
}

TEST_F(ReportTest, a_cancelled_script_ends_the_job_as_cancelled_without_an_error) {
    ScriptedReport r;
    TraCodeModule* module = GetCodeModule(r.report);
    TraEventHandler* h = module->EventHandlers().empty() ? nullptr : dynamic_cast<TraEventHandler*>(module->EventHandlers()[0]);
    ASSERT_TRUE(h);
    // The band's BeforePrint never ends by itself.
    h->SetSource(h->GetHeading() + QStringLiteral("var\r\n  N: Integer;\r\nbegin\r\n  while True do\r\n    N := N + 1;\r\nend;"));
    module->CompileAll(true);
    ASSERT_TRUE(h->Compiled());
    int pendingCalls = 0;
    raPendingMessagesHandler() = [&] {
        // What the cancel dialog's button does, seen while pending messages are processed.
        if (++pendingCalls == 3) script::CancelFlag() = true;
    };
    module->RunStartPrograms();
    std::vector<QString> dumps;
    r.report->OnPageReceived = [&](TppPage& page) { dumps.push_back(dumpPage(r.report, page)); };
    EXPECT_NO_THROW(requestPages(r.report, TppPageSettingType::psAll));
    module->RunEndPrograms();
    raPendingMessagesHandler() = nullptr;
    EXPECT_EQ(pendingCalls, 3);
    // The job stopped at the first record: at most the band being printed then came out.
    int details = 0;
    for (const QString& d : dumps)
        for (const QString& t : textsOf(d))
            if (t.startsWith(QStringLiteral("sum "))) ++details;
    EXPECT_LE(details, 1);
    EXPECT_FALSE(r.report->Engine()->Busy());
    script::CancelFlag() = false;
}

TEST_F(HandlerFixture, graphic_region_memo_subreport_report_and_printer_setup_adapters) {
    using D = TraDataType;
    struct Row {
        TClass cls;
        const char* name;
        TraDataType type;
        bool readOnly;
        bool listed;
        int eventId;
    };
    const Row rows[] = {
        {&TppShape::staticMetaObject, "Brush", D::daClass, false, true, -1},
        {&TppLine::staticMetaObject, "Pen", D::daClass, false, true, -1},
        {&TppRegion::staticMetaObject, "ObjectCount", D::daInteger, true, true, -1},
        {&TppRegion::staticMetaObject, "Objects", D::daUnknown, true, true, -1},
        {&TppRegion::staticMetaObject, "ParentWidth", D::daBoolean, true, true, -1},
        {&TppRegion::staticMetaObject, "MaxStretchable", D::daClass, true, true, -1},
        {&TppMemo::staticMetaObject, "Lines", D::daClass, false, true, -1},
        {&TppMemo::staticMetaObject, "Leading", D::daSingle, false, true, -1},
        {&TppMemo::staticMetaObject, "PrintLines", D::daClass, true, true, -1},
        {&TppMemo::staticMetaObject, "spLeading", D::daInteger, true, true, -1},
        {&TppMemo::staticMetaObject, "Text", D::daString, false, true, -1},
        {&TppDBMemo::staticMetaObject, "AutoDisplay", D::daBoolean, false, true, -1},
        {&TppSubReport::staticMetaObject, "Report", D::daClass, true, true, -1},
        {&TppSubReport::staticMetaObject, "PrintBehavior", D::daEnum, false, true, -1},
        {&TppSubReport::staticMetaObject, "CreateReport", D::daUnknown, true, true, -1},
        {&TppReport::staticMetaObject, "DetailBand", D::daClass, true, true, -1},
        {&TppReport::staticMetaObject, "GroupFooter", D::daUnknown, true, true, -1},
        {&TppReport::staticMetaObject, "OnAutoSearchDialogCreate", D::daMethod, true, true,
         report::ciReportAutoSearchDialogCreate},
        {&TppReport::staticMetaObject, "OnGetAutoSearchValues", D::daMethod, true, true,
         report::ciReportGetAutoSearchValues},
        {&TppReport::staticMetaObject, "CachePages", D::daBoolean, false, true, -1},
        {&TppReport::staticMetaObject, "AutoSearchFieldCount", D::daInteger, true, true, -1},
        {&TppPrinterSetup::staticMetaObject, "Copies", D::daInteger, false, true, -1},
        {&TppPrinterSetup::staticMetaObject, "PrintableWidth", D::daSingle, true, true, -1},
        {&TppPrinterSetup::staticMetaObject, "Orientation", D::daEnum, false, true, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.cls->className()) + "." + r.name);
        TraPropRec rec;
        ASSERT_TRUE(raGetClassManager().GetPropRec(r.cls, QString::fromLatin1(r.name), rec));
        if (r.type != D::daUnknown) {
            EXPECT_EQ(rec.DataType, r.type);
        }
        EXPECT_EQ(rec.ReadOnly, r.readOnly);
        EXPECT_EQ(rec.EventID, r.eventId);
        TraPropList props, events;
        raGetClassManager().GetPropList(r.cls, props);
        raGetClassManager().GetEventList(r.cls, events);
        const bool listed = props.Names().contains(QString::fromLatin1(r.name), Qt::CaseInsensitive) ||
                            events.Names().contains(QString::fromLatin1(r.name), Qt::CaseInsensitive);
        EXPECT_EQ(listed, r.listed);
    }

    // Reads and writes through a script.
    auto* shape = place<TppShape>(detail, QStringLiteral("ppShape1"), 0, 40000, 5000, 5000);
    auto* memo = place<TppMemo>(detail, QStringLiteral("ppMemo1"), 0, 50000, 5000, 30000);
    TppCustomReport* header = report;
    Q_UNUSED(header);
    TraEventHandler* h = module->CreateEventHandler(report, QStringLiteral("OnStartPage"));
    ASSERT_TRUE(h);
    h->SetSource(h->GetHeading() + QStringLiteral(
        "begin\r\n"
        "  %1.Brush.Color := clRed;\r\n"
        "  %1.Pen.Width := 3;\r\n"
        "  %2.Lines.Add('first');\r\n"
        "  %2.Lines.Add('second');\r\n"
        "  %2.Text := %2.Text + ' line';\r\n"
        "  %3.PrinterSetup.Copies := 4;\r\n"
        "  %3.CachePages := True;\r\n"
        "  if %3.DetailBand = %3.Detail then %2.Lines.Add(IntToStr(%2.Lines.Count));\r\n"
        "end;").arg(shape->UserName(), memo->UserName(), report->UserName()));
    module->CompileAll(true);
    ASSERT_TRUE(h->Compiled());
    ppSendEventNotify(report, report, report::ciReportStartPage, nullptr);
    EXPECT_EQ(shape->Brush().Color, paint::clRed);
    EXPECT_EQ(shape->Pen().Width, 3);
    EXPECT_EQ(memo->Lines(), (QStringList{QStringLiteral("first"), QStringLiteral("second line"), QStringLiteral("2")}));
    EXPECT_EQ(report->PrinterSetup()->Copies(), 4);
    EXPECT_TRUE(report->CachePages());
    EXPECT_EQ(readMember(report, "DetailBand").value<QObject*>(), static_cast<QObject*>(detail));
    EXPECT_EQ(callMember(report, "GroupHeader", {0, QVariant()}).value<QObject*>(),
              static_cast<QObject*>(group->HeaderBand()));
    // A read-only member writes nothing.
    writeMember(report->PrinterSetup(), "PrintableWidth", 1.0f);
    EXPECT_NE(report->PrinterSetup()->PrintableWidth(), 1.0f);
}

TEST_F(HandlerFixture, a_member_call_keeps_its_record_only_for_the_class_it_was_found_for) {
    TraMethodCall call;
    call.PropertyName = QStringLiteral("FieldValues");
    const TraPropRec* found = call.MethodRecord(&TppDataPipeline::staticMetaObject);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->IsArray);
    EXPECT_EQ(call.MethodRecord(&TppDataPipeline::staticMetaObject), found);
    // Another class is asked again: a label has no such member.
    EXPECT_FALSE(call.MethodRecord(&TppLabel::staticMetaObject));
    ASSERT_TRUE(call.MethodRecord(&TppDataPipeline::staticMetaObject));
    EXPECT_TRUE(call.MethodRecord(&TppDataPipeline::staticMetaObject)->IsArray);
}

namespace {

// Pipelines with fixed field values (the field's name): the plain one is served by the
// pipeline adapter's direct read of FieldValues; the other has an adapter of its own that
// answers FieldValues otherwise, and the direct read must not stand in for it.
class NamePipeline : public TppDataPipeline {
public:
    bool GetActive() const override { return true; }
    TppDataType GetFieldDataType(const QString&) const override { return TppDataType::dtString; }
    bool GetFieldNames(QStringList& aList) const override {
        aList = {QStringLiteral("Name")};
        return true;
    }
    QString GetFieldNameForAlias(const QString& aAlias) const override { return aAlias; }
    QVariant GetFieldValue(const QString& aField) const override { return aField.toLower(); }
};

class UpperNamePipeline : public NamePipeline {
    Q_OBJECT
};

class UpperNamePipelineRTTI : public TraTppDataPipelineRTTI {
    Q_OBJECT
public:
    TClass RefClass() const override { return &UpperNamePipeline::staticMetaObject; }
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override {
        if (aGet && aName.compare(QLatin1String("FieldValues"), Qt::CaseInsensitive) == 0 && aParams.Count() > 1) {
            aParams.SetParamValue(1, aParams.Param(0).Value->toString().toUpper());
            return true;
        }
        return TraTppDataPipelineRTTI::CallMethod(aObject, aName, aGet, aParams);
    }
};

}  // namespace

TEST_F(HandlerFixture, a_direct_field_read_gives_what_the_adapter_gives_and_only_for_its_own_adapter) {
    raRegisterRTTI<UpperNamePipelineRTTI>();
    auto unregister = qScopeGuard([] { raUnRegisterRTTI(RTTIInstance<UpperNamePipelineRTTI>()); });
    auto* plain = new NamePipeline;
    plain->setParent(&form);
    plain->SetName(QStringLiteral("plPlain"));
    plain->SetUserName(QStringLiteral("plPlain"));
    auto* upper = new UpperNamePipeline;
    upper->setParent(&form);
    upper->SetName(QStringLiteral("plUpper"));
    upper->SetUserName(QStringLiteral("plUpper"));
    auto* label = place<TppLabel>(detail, QStringLiteral("ppLabel1"), 0, 10000, 5000, 30000);
    TraEventHandler* h = module->CreateEventHandler(report, QStringLiteral("OnStartPage"));
    ASSERT_TRUE(h);
    h->SetSource(h->GetHeading() + QStringLiteral(
        "begin\r\n"
        "  %1.Caption := %1.Caption + plPlain.FieldValues['Name'] + '/' + plUpper.FieldValues['Name'] + ';';\r\n"
        "end;").arg(label->UserName()));
    module->CompileAll(true);
    ASSERT_TRUE(h->Compiled());
    // The second run reads through the records the first one kept.
    for (int run = 0; run < 2; ++run) {
        label->SetCaption(QString());
        ppSendEventNotify(report, report, report::ciReportStartPage, nullptr);
        EXPECT_EQ(label->Caption(), QStringLiteral("name/NAME;")) << run;
    }
    // Without its own adapter the same object is read as a plain pipeline.
    raUnRegisterRTTI(RTTIInstance<UpperNamePipelineRTTI>());
    unregister.dismiss();
    label->SetCaption(QString());
    ppSendEventNotify(report, report, report::ciReportStartPage, nullptr);
    EXPECT_EQ(label->Caption(), QStringLiteral("name/name;"));
}

// A caption a handler sets is the caption it reads back (the printable's cached caption is
// emptied only where the designer makes it again); a caption loaded before the run is read
// as stored.
TEST_F(HandlerFixture, a_caption_set_in_a_handler_reads_back) {
    auto* first = place<TppLabel>(detail, QStringLiteral("Label1"), 0, 0, 5000, 30000);
    auto* second = place<TppLabel>(detail, QStringLiteral("Label2"), 0, 6000, 5000, 30000);
    auto* stored = place<TppLabel>(detail, QStringLiteral("Label3"), 0, 12000, 5000, 30000);
    stored->SetCaption(QStringLiteral("stored"));
    TraEventHandler* h = module->CreateEventHandler(report, QStringLiteral("OnStartPage"));
    ASSERT_TRUE(h);
    h->SetSource(h->GetHeading() + QStringLiteral(
        "begin\r\n"
        "  Label1.Caption := 'set';\r\n"
        "  Label2.Caption := '[' + Label1.Caption + '|' + Label3.Caption + ']';\r\n"
        "end;"));
    module->CompileAll(true);
    ASSERT_TRUE(h->Compiled());
    ppSendEventNotify(report, report, report::ciReportStartPage, nullptr);
    EXPECT_EQ(first->Caption(), QStringLiteral("set"));
    EXPECT_EQ(second->Caption(), QStringLiteral("[set|stored]"));
}

// A hidden pipeline beside the report (a container's own) is not offered to a handler: a
// handler naming it does not compile, one naming a visible pipeline does.
TEST_F(HandlerFixture, a_handler_does_not_reach_a_hidden_pipeline) {
    auto* shown = new NamePipeline;
    shown->setParent(&form);
    shown->SetName(QStringLiteral("plShown"));
    shown->SetUserName(QStringLiteral("plShown"));
    auto* hidden = new NamePipeline;
    hidden->setParent(&form);
    hidden->SetName(QStringLiteral("plFolder"));
    hidden->SetUserName(QStringLiteral("plFolder"));
    hidden->SetVisible(false);
    auto* label = place<TppLabel>(detail, QStringLiteral("ppLabel1"), 0, 10000, 5000, 30000);
    TraEventHandler* h = module->CreateEventHandler(report, QStringLiteral("OnStartPage"));
    ASSERT_TRUE(h);
    for (const char* pipeline : {"plShown", "plFolder"}) {
        SCOPED_TRACE(pipeline);
        h->SetSource(h->GetHeading() + QStringLiteral("begin\r\n  %1.Caption := %2.FieldValues['Name'];\r\nend;")
                                           .arg(label->UserName(), QString::fromUtf8(pipeline)));
        try {
            module->CompileAll(true);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(h->Compiled(), hidden->UserName() != QLatin1String(pipeline));
    }
}

#include "handlers_test.moc"

namespace {

/// A report over the packages whose detail band holds a label (10 mm from the left, 20 mm wide)
/// and the package's name, or (aHidden) the label alone, hidden: pages with nothing drawn. Its
/// code module's global Move (run through Move0, Move2, Move4, Move8) steps the label right by a
/// quarter millimetre and makes it 10 mm wider than its left, Steps times, through a variable,
/// and gives its left; Show shows it.
struct MovedLabelReport : PackagesReport {
    TppLabel* label = nullptr;
    TraCodeModule* module = nullptr;

    explicit MovedLabelReport(bool aHidden = false) {
        script::RegisterObjectAdapters();
        FeedPackages(table, data, source, pipeline, report);
        auto* detail = addBand<TppDetailBand>(report, QStringLiteral("ppDetailBand1"), 6000);
        if (!aHidden) {
            auto* name = place<TppDBText>(detail, QStringLiteral("ppName"), 40000, 500, 5000, 60000);
            name->SetDataPipeline(pipeline);
            name->SetDataField(QStringLiteral("Package"));
        }
        label = place<TppLabel>(detail, QStringLiteral("ppMoved"), 10000, 500, 5000, 20000);
        label->SetCaption(QStringLiteral("moved"));
        label->SetVisible(!aHidden);
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
        script::ReadCodeModuleText(*module, QStringLiteral("//@ global\nfunction Move(Steps: Integer): Integer;\nvar\n"
                                                           "  I: Integer;\n  A: TppLabel;\nbegin\n  A := %1;\n"
                                                           "  A.Units := utMillimeters;\n  for I := 1 to Steps do\n  begin\n"
                                                           "    A.Left := A.Left + 0.25;\n    A.Width := A.Left + 10;\n  end;\n"
                                                           "  Result := Round(A.Left * 1000);\nend;\n"
                                                           "//@ global\nfunction Show: Integer;\nbegin\n  %1.Visible := True;\n"
                                                           "  Result := 0;\nend;\n"
                                                           "//@ global\nfunction Move0: Integer;\nbegin\n  Result := Move(0);\nend;\n"
                                                           "//@ global\nfunction Move2: Integer;\nbegin\n  Result := Move(2);\nend;\n"
                                                           "//@ global\nfunction Move4: Integer;\nbegin\n  Result := Move(4);\nend;\n"
                                                           "//@ global\nfunction Move8: Integer;\nbegin\n  Result := Move(8);\nend;\n")
                                                .arg(label->UserName()));
        module->CompileAll(true);
    }
    /// Move's answer for Steps (0, 2, 4 or 8), or Show's (-1), run as a program of the module is run.
    QString move(int aSteps) {
        const QString name = aSteps < 0 ? QStringLiteral("Show") : QStringLiteral("Move%1").arg(aSteps);
        TraProgram* p = module->FindGlobalProgram(name);
        if (!p)
            return QStringLiteral("no ") + name;
        const script::RunResult r = script::RunProgram(*p);
        return r.outcome == script::Outcome::Done ? r.text : r.failure;
    }
    std::vector<QString> pages() {
        std::vector<QString> dumps;
        report->OnPageReceived = [&](TppPage& page) { dumps.push_back(dumpPage(report, page)); };
        requestPages(report, TppPageSettingType::psAll);
        report->OnPageReceived = nullptr;
        return dumps;
    }
};

}  // namespace

TEST_F(ReportTest, a_script_moving_a_label_step_by_step_prints_it_where_it_moved_in_this_run_and_the_next) {
    // Each step writes the label's bounds: the first write after a run clears the pages made,
    // the next ones meet a report with nothing made. Every run after the moves prints the label
    // where the last step left it, as a report whose label was placed there before any run.
    MovedLabelReport moved;
    const std::vector<QString> unmoved = moved.pages();
    ASSERT_FALSE(unmoved.empty());
    const struct {
        int steps;
        const char* left;
        int mmLeft, mmWidth;
    } runs[] = {{8, "12000", 12000, 22000}, {4, "13000", 13000, 23000}, {0, "13000", 13000, 23000}, {2, "13500", 13500, 23500}};
    std::vector<QString> before = unmoved;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.steps);
        EXPECT_EQ(moved.move(run.steps), QString::fromLatin1(run.left));
        EXPECT_EQ(moved.label->mmLeft(), run.mmLeft);
        EXPECT_EQ(moved.label->mmWidth(), run.mmWidth);
        const std::vector<QString> pages = moved.pages();

        MovedLabelReport placed;
        placed.label->SetmmLeft(run.mmLeft);
        placed.label->SetmmWidth(run.mmWidth);
        const std::vector<QString> expected = placed.pages();
        ASSERT_EQ(pages.size(), expected.size());
        // (Without the page numbers' line: a run after no edit knows the page count.)
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(body(pages[i]), body(expected[i])) << i;
        if (run.steps > 0) {
            EXPECT_NE(pages, before);  // the move shows on the pages
        }
        before = pages;
    }
}

TEST_F(ReportTest, a_hidden_label_shown_and_moved_by_a_script_after_a_run_prints_in_the_next) {
    // The first run draws nothing (its one label hidden), so its page holds nothing either: only
    // the engine's own state tells that the run's pages stand, and showing and moving the label
    // must drop them.
    MovedLabelReport hidden(true);
    const std::vector<QString> blank = hidden.pages();
    ASSERT_FALSE(blank.empty());
    auto* engine = static_cast<TppEngine*>(hidden.report->Engine());
    ASSERT_TRUE(engine->Initialized());
    ASSERT_GT(engine->AbsolutePageCount(), 0);
    EXPECT_EQ(hidden.move(-1), QStringLiteral("0"));
    // (The run's pages and their count are dropped, as by any edit after a run.)
    EXPECT_FALSE(engine->Initialized());
    EXPECT_EQ(engine->AbsolutePageCount(), 0);
    EXPECT_EQ(hidden.move(4), QStringLiteral("11000"));
    const std::vector<QString> pages = hidden.pages();

    MovedLabelReport placed(true);
    placed.label->SetVisible(true);
    placed.label->SetmmLeft(11000);
    placed.label->SetmmWidth(21000);
    const std::vector<QString> expected = placed.pages();
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(body(pages[i]), body(expected[i])) << i;
    EXPECT_NE(pages, blank);
}
