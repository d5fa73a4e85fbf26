/*
 * Scripts reach report objects by member name, and the static tables here answer for them: what a
 * class has, how a member is described, and which functions read, write or call it. A Table
 * function builds its class's members on the first call, mostly with the shared builders;
 * AdapterTable then looks a name up and lists, describes, reads, writes or calls what it finds.
 * The DOSSARA_TABLE_ADAPTER_BODY lines tie an adapter to its model class and parent adapter.
 * RegisterReportAdapters must have put the adapters into the registry before scripts can use them;
 * a repeated call returns early while they are still there.
 */
#include "report/model/report_adapters.h"

#include "report/model/report_adapter_kit.h"

#include "report/model/auto_search_field.h"
#include "report/model/object_moves.h"
#include "report/model/band_classes.h"
#include "report/model/barcode_adapters.h"
#include "report/model/rich_text_adapters.h"
#include "report/model/communicator.h"
#include "report/model/custom_report.h"
#include "report/model/custom_engine.h"
#include "report/model/engine.h"
#include "report/model/report_template.h"
#include "report/model/graphic_components.h"
#include "report/model/graphic_objects.h"
#include "report/model/group.h"
#include "report/model/icon.h"
#include "report/model/image_components.h"
#include "report/model/memo.h"
#include "report/model/region.h"
#include "report/model/report.h"
#include "report/model/subreport.h"
#include "report/page/page_def.h"
#include "report/page/printer_setup.h"
#include "report/page/units.h"
#include "report/model/stretchable.h"
#include "report/model/template_adapters.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"

using namespace report::adapterkit;

namespace report {

namespace {

// Both the class names of AdapterClassNamed and the member names of AdapterTable::Find are
// compared here, so one rule, that of raNameIs, decides when two names are the same.
bool is(const QString& a, const char* b) { return raNameIs(a, b); }


}  // namespace

// Turns the class name written in a member or parameter into a meta-object in three steps: the
// class registry, then the fixed list below, then QObject's own. A null result therefore means
// that no name was given, not that the name was unknown.
TClass AdapterClassNamed(const char* aName) {
    // The pointer is tested before its first character, so a null name is not read. An empty one
    // is turned away here too, as it would otherwise run through all the comparisons and come out
    // as QObject.
    if (!aName || !*aName) return nullptr;
    // The registry is asked first, so a class registered under the name wins over the list below,
    // which serves names the registry does not know.
    if (const TClass cls = GetClass(QString::fromLatin1(aName))) return cls;
    // A class that tables name but the registry may not hold needs its line here; without it the
    // name falls through to QObject and a member of that class is described as a plain object.
    if (is(QString::fromLatin1(aName), "TppCustomReport")) return &TppCustomReport::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TppBand")) return &TppBand::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TppGroup")) return &TppGroup::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TppComponent")) return &TppComponent::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TppDataPipeline")) return &TppDataPipeline::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TPen")) return &TPen::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TBrush")) return &TBrush::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TppStretchable")) return &TppStretchable::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TppReport")) return &TppReport::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TppAutoSearchField")) return &TppAutoSearchField::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TppPageDef")) return &TppPageDef::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TppPrinterSetup")) return &TppPrinterSetup::staticMetaObject;
    if (is(QString::fromLatin1(aName), "TIcon")) return &TIcon::staticMetaObject;
    // An unknown name still stands for some object. "TForm", the declared class of the report's
    // ReportDesigner, has no line above, so unless the registry knows it the answer is QObject,
    // and Describe keeps the declared name beside it.
    return &QObject::staticMetaObject;
}

// Searches the members in table order and gives the first whose name matches, so a second entry of
// the same name would never be reached. The pointer leads into the table's own list: it stays good
// as long as the table does, which for the static tables below is until the program ends. An
// unknown name gives null, and every caller here tests for that.
const AdapterMember* AdapterTable::Find(const QString& aName) const {
    for (const AdapterMember& m : m_members)
        if (is(aName, m.name)) return &m;
    return nullptr;
}

// Adds the names of either the events or everything else, as aEvents asks, in table order. Members
// marked as not listed are left out, yet Find still finds them: a script can read the report's
// AbsolutePage although no list shows it.
void AdapterTable::List(TraPropList& aList, bool aEvents) const {
    for (const AdapterMember& m : m_members) {
        // The second test compares two truth values: with aEvents true a property gives false !=
        // true and is skipped, and with aEvents false an event gives true != false and is skipped.
        if (!m.listed || (m.kind == AdapterMember::Event) != aEvents) continue;
        // Just methods are added as methods; properties, arrays and events all go in with AddProp.
        if (m.kind == AdapterMember::Method) aList.AddMethod(QString::fromLatin1(m.name));
        else aList.AddProp(QString::fromLatin1(m.name));
    }
}

// Builds a fresh parameter list, owned by the caller, from the member's table entry. An unknown
// name and a plain property give null, while a method or event without parameters, such as Stop,
// gives an empty list, so callers can tell the two cases apart. A result is an ordinary last
// entry: GetBand yields BandType, GroupIndex and Result.
std::unique_ptr<TraParamList> AdapterTable::Params(const QString& aName) const {
    const AdapterMember* m = Find(aName);
    if (!m || m->kind == AdapterMember::Property) return nullptr;
    auto list = std::make_unique<TraParamList>();
    // The type name of a parameter is used in one of two ways: for a class it is resolved to a
    // meta-object, for an enumeration it is passed on as text. For GetBand, "TppBand" takes the
    // first way and "TppBandType" the second; GroupIndex, an Integer, uses neither.
    for (const AdapterMember::Param& p : m->params)
        list->AddParam(QString::fromLatin1(p.name), p.type,
                       p.type == TraDataType::daClass ? AdapterClassNamed(p.typeName) : nullptr,
                       p.type == TraDataType::daEnum ? QString::fromLatin1(p.typeName) : QString(), false, p.isVar);
    return list;
}

// Fills aRec by the kind of the member and answers false, with the record untouched, when the
// table has no such name. A property's record is made from the table entry alone by static
// functions, while arrays, methods and events go through aRtti, the adapter the table belongs to.
bool AdapterTable::Describe(const TraRTTI& aRtti, const QString& aName, TraPropRec& aRec) const {
    const AdapterMember* m = Find(aName);
    if (!m) return false;
    // The record carries the name as the table spells it, not as the caller asked for it.
    const QString name = QString::fromLatin1(m->name);
    switch (m->kind) {
    case AdapterMember::Property:
        if (m->type == TraDataType::daClass) {
            // AdapterClassNamed may have fallen back to QObject here, which is why the declared
            // name is written into the record once this call has filled it.
            TraRTTI::ClassPropToRec(name, AdapterClassNamed(m->typeName), m->readOnly, aRec);
            // The class the member is declared with, also where no class of that name is
            // known here (a form, the cache manager): lists name it.
            aRec.TypeName = QString::fromLatin1(m->typeName);
        }
        else if (m->type == TraDataType::daEnum) TraRTTI::EnumPropToRec(name, QString::fromLatin1(m->typeName), m->readOnly, aRec);
        else TraRTTI::PropToRec(name, m->type, m->readOnly, aRec);
        break;
    case AdapterMember::Array:
        aRtti.ArrayPropToRec(name, aRec);
        // Set after ArrayPropToRec has filled the record, so that the table's own mark is what
        // counts.
        aRec.ReadOnly = m->readOnly;
        break;
    case AdapterMember::Method:
        aRtti.MethodToRec(name, true, aRec);
        break;
    case AdapterMember::Event:
        aRtti.EventToRec(name, m->eventId, true, aRec);
        break;
    }
    return true;
}

// Reads a property through its getter. It answers false, leaving aValue as it was, for an unknown
// name, for another kind of member, for a property without a getter and for a null object. Arrays
// are read through Call, since they need an index.
bool AdapterTable::Get(QObject* aObject, const QString& aName, QVariant& aValue) const {
    const AdapterMember* m = Find(aName);
    if (!m || m->kind != AdapterMember::Property || !m->get || !aObject) return false;
    aValue = m->get(aObject);
    return true;
}

// Writes a property through its setter. A true answer means that a setter was there and has run,
// not that the value was taken: the report's ColumnPositions, for one, ignores a value from which
// no lines can be had, and the answer is still true.
bool AdapterTable::Set(QObject* aObject, const QString& aName, const QVariant& aValue) const {
    const AdapterMember* m = Find(aName);
    // A missing setter is not tested here as Get tests for a missing getter; the last line of the
    // method turns it into false.
    if (!m || m->kind != AdapterMember::Property || !aObject) return false;
    // The presence of a setter decides, not the member's readOnly mark, which Describe reports. A
    // builder or table entry that makes a member writable therefore has to see to both.
    if (m->set) m->set(aObject, aValue);
    return m->set != nullptr;
}

// Gives an access made from the member's own functions, so that its reads and writes need no
// search of the table by name. The member is taken as found: its kind is not looked at, only
// whether it has a getter.
TraMemberAccessPtr TableMemberAccess(const TraRTTI& aAdapter, const AdapterMember& aMember) {
    // A property without a reader is read by the parent adapter (Get answers false here):
    // asked by name.
    if (!aMember.get) return raAccessByName(aAdapter, QString::fromLatin1(aMember.name));
    // The setter may be empty here, as it is for members made by readOnly or objectProp alone. The
    // typed readers and writers go along, so a value of a plain width can pass without a QVariant.
    return raAccessOf(aMember.get, aMember.set, aMember.typed, aMember.typedWrites);
}

// Runs an array access or a method. Arguments and result share aParams: the member's function
// reads the first entries and writes its result into the last one, index 1 for an array made by
// indexed and index 2 for GetBand. On a false answer the parameters are untouched.
bool AdapterTable::Call(QObject* aObject, const QString& aName, TraParamList& aParams) const {
    const AdapterMember* m = Find(aName);
    // The kind is tested beside the function, so that an event or a property is refused here even
    // if its entry carried one.
    if (!m || !m->call || !aObject || (m->kind != AdapterMember::Array && m->kind != AdapterMember::Method))
        return false;
    m->call(aObject, aParams);
    return true;
}

}  // namespace report

// Each of these lines names an adapter, the model class it describes and its parent adapter. The
// chain for a detail band runs from TppDetailBand over TppCustomBand to TppBand, which is why the
// detail band's table holds neither Height nor OverFlow: the tables of its parents have them. When
// a model class gets another base, the third name has to follow.
DOSSARA_TABLE_ADAPTER_BODY(TraTppCustomReportRTTI, TppCustomReport, TraTppRelativeRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppBandRTTI, TppBand, TraTppCacheableRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppCustomBandRTTI, TppCustomBand, TraTppBandRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppPageBandRTTI, TppPageBand, TraTppCustomBandRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppFooterBandRTTI, TppFooterBand, TraTppPageBandRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppReportBandRTTI, TppReportBand, TraTppCustomBandRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppColumnFooterBandRTTI, TppColumnFooterBand, TraTppCustomBandRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppGroupBandRTTI, TppGroupBand, TraTppCustomBandRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppGroupHeaderBandRTTI, TppGroupHeaderBand, TraTppGroupBandRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppDetailBandRTTI, TppDetailBand, TraTppCustomBandRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppStretchableRTTI, TppStretchable, TraTppComponentRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppSystemVariableRTTI, TppSystemVariable, TraTppCustomTextRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppGroupRTTI, TppGroup, TraTppCacheableRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppComponentRTTI, TppComponent, TraTppPrintableRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppCustomTextRTTI, TppCustomText, TraTppComponentRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppVariableRTTI, TppVariable, TraTppCustomTextRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppDBTextRTTI, TppDBText, TraTppCustomTextRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppDBCalcRTTI, TppDBCalc, TraTppDBTextRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppCustomGraphicRTTI, TppCustomGraphic, TraTppComponentRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppShapeRTTI, TppShape, TraTppCustomGraphicRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppLineRTTI, TppLine, TraTppCustomGraphicRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppCustomRegionRTTI, TppCustomRegion, TraTppStretchableRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppCustomMemoRTTI, TppCustomMemo, TraTppStretchableRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppDBMemoRTTI, TppDBMemo, TraTppCustomMemoRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppSubReportRTTI, TppSubReport, TraTppStretchableRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppBandedReportRTTI, TppBandedReport, TraTppCustomReportRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppReportRTTI, TppReport, TraTppBandedReportRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppPrinterSetupRTTI, TppPrinterSetup, TraTObjectRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppCustomImageRTTI, TppCustomImage, TraTppComponentRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppDBImageRTTI, TppDBImage, TraTppCustomImageRTTI)
DOSSARA_TABLE_ADAPTER_BODY(TraTppAutoSearchFieldRTTI, TppAutoSearchField, TraTppRelativeRTTI)


const report::AdapterTable& TraTppCustomReportRTTI::Table() {
    using R = TppCustomReport;
    // The static is set up once, on the first call, and is constant from then on, so pointers from
    // Find stay good. A lambda builds the list because entries are added and changed after the
    // braces, which a plain initializer could not do.
    static const report::AdapterTable table([] {
        // A trailing false hides an entry from lists, as for the second names Page and
        // AbsolutePage, which read the same values as PageNo and AbsolutePageNo. The setters
        // follow readWrite's rule: those of Integers and enumerations may take an int, while
        // Boolean and Single ones take the QVariant and convert it themselves. Getters such as
        // PageNo's are left without the withoutEffects mark, so a statement that names them twice
        // reads them twice; add the mark only after checking the getter.
        std::vector<M> list = {
            // The producer's events, passed on by the report.
            eventMember("AfterPrint", report::ciProducerAfterPrint),
            eventMember("BeforePrint", report::ciProducerBeforePrint),
            eventMember("OnCancel", report::ciProducerCancel),
            eventMember("OnCancelDialogCreate", report::ciProducerCancelDialogCreate),
            eventMember("OnCancelDialogClose", report::ciProducerCancelDialogClose),
            eventMember("OnPreviewFormCreate", report::ciProducerPreviewFormCreate),
            eventMember("OnPreviewFormClose", report::ciProducerPreviewFormClose),
            eventMember("OnPrintDialogCreate", report::ciProducerPrintDialogCreate),
            eventMember("OnPrintDialogClose", report::ciProducerPrintDialogClose),
            eventMember("OnSaveText", report::ciProducerSaveText),
            eventMember("OnEndColumn", report::ciReportEndColumn),
            eventMember("OnEndFirstPass", report::ciReportEndFirstPass),
            eventMember("OnEndPage", report::ciReportEndPage),
            eventMember("OnEndSecondPass", report::ciReportEndSecondPass),
            eventMember("OnStartColumn", report::ciReportStartColumn),
            eventMember("OnStartFirstPass", report::ciReportStartFirstPass),
            eventMember("OnStartPage", report::ciReportStartPage),
            eventMember("OnStartSecondPass", report::ciReportStartSecondPass),
            readOnly<R>("AbsolutePageNo", D::daInteger, [](R& r) { return r.AbsolutePageNo(); }),
            readOnly<R>("AbsolutePage", D::daInteger, [](R& r) { return r.AbsolutePageNo(); }, false),
            readOnly<R>("AbsolutePageCount", D::daInteger, [](R& r) { return r.AbsolutePageCount(); }),
            indexed<R>("Bands", "TppBand", [](R& r, int i) { return static_cast<QObject*>(r.Bands(i)); }),
            readOnly<R>("BandCount", D::daInteger, [](R& r) { return r.BandCount(); }),
            readOnly<R>("CurrentColumn", D::daInteger, [](R& r) { return r.CurrentColumn(); }),
            readOnly<R>("FirstPass", D::daBoolean, [](R& r) { return r.FirstPass(); }),
            indexed<R>("Groups", "TppGroup", [](R& r, int i) { return static_cast<QObject*>(r.Groups(i)); }),
            readOnly<R>("GroupCount", D::daInteger, [](R& r) { return r.GroupCount(); }),
            withoutEffects(
                objectProp<R>("MainReport", "TppCustomReport", [](R& r) { return static_cast<QObject*>(r.MainReport()); })),
            withoutEffects(objectProp<R>("ParentReport", "TppCustomReport",
                                         [](R& r) { return static_cast<QObject*>(r.ParentReport()); }, false)),
            readOnly<R>("PageNo", D::daInteger, [](R& r) { return r.PageNo(); }),
            readOnly<R>("Page", D::daInteger, [](R& r) { return r.PageNo(); }, false),
            readOnly<R>("PageCount", D::daInteger, [](R& r) { return r.PageCount(); }),
            // The bands the engine has counted so far in this job: page bands (header, footer)
            // and report bands (title, summary); 0 outside a job.
            readOnly<R>("PageBandCount", D::daInteger, [](R& r) { return r.Engine() ? r.Engine()->PageBandCount() : 0; }),
            readOnly<R>("ReportBandCount", D::daInteger,
                        [](R& r) { return r.Engine() ? r.Engine()->ReportBandCount() : 0; }),
            // The job's date and time (0 outside a job).
            withoutEffects(readOnly<R>("PrintDateTime", D::daDateTime,
                                       [](R& r) { return r.Engine() ? r.Engine()->PrintDateTime() : 0.0; })),
            shownInPlace<R>(stringsMember<R>("ColumnPositions", [](R& r) { return r.ColumnPositions(); },
                                             [](R& r, const QStringList& l) { r.SetColumnPositions(l); }),
                            [](R& r) { return &r.ShownColumnPositions(); }),
            // (Made on the first read and kept until the report is freed: a part it owns.)
            ownPart(objectProp<R>("Template", "TppReportTemplate",
                                  [](R& r) { return static_cast<QObject*>(r.Template()); })),
            readOnly<R>("SecondPass", D::daBoolean, [](R& r) { return r.SecondPass(); }),
            withoutEffects(readWrite<R>("AutoStop", D::daBoolean, [](R& r) { return r.AutoStop(); },
                                        [](R& r, const QVariant& v) { r.SetAutoStop(v.toBool()); })),
            withoutEffects(readWrite<R>("Columns", D::daInteger, [](R& r) { return r.Columns(); },
                                        [](R& r, int v) { r.SetColumns(v); })),
            withoutEffects(readWrite<R>("PageLimit", D::daInteger, [](R& r) { return r.PageLimit(); },
                                        [](R& r, int v) { r.SetPageLimit(v); })),
            readWrite<R>("PassSetting", D::daEnum, [](R& r) { return int(r.PassSetting()); },
                         [](R& r, int v) { r.SetPassSetting(TppPassSettingType(v)); }, true,
                         "TppPassSettingType"),
            readOnly<R>("DonePrinting", D::daBoolean, [](R& r) { return r.DonePrinting(); }, false),
            readOnly<R>("PrintingAsSubReport", D::daBoolean,
                        [](R& r) { return r.ParentReport() != nullptr && r.Printing(); }, false),
            objectProp<R>("Engine", "TppCustomEngine", [](R& r) { return static_cast<QObject*>(r.Engine()); }, false),
            readOnly<R>("mmColumnWidth", D::daInteger, [](R& r) { return r.mmColumnWidth(); }, false),
            readOnly<R>("spColumnWidth", D::daInteger, [](R& r) { return r.spColumnWidth(); }, false),
            // Nothing writes Modified: a script reads it.
            readOnly<R>("Modified", D::daBoolean, [](R& r) { return r.Modified(); }, false),
            objectProp<R>("ReportDesigner", "TForm", [](R& r) { return r.ReportDesigner(); }, false),
            readWrite<R>("ColumnWidth", D::daSingle, [](R& r) { return r.ColumnWidth(); },
                         [](R& r, const QVariant& v) { r.SetColumnWidth(v.toFloat()); }),
            readWrite<R>("SaveAsTemplate", D::daBoolean, [](R& r) { return r.SaveAsTemplate(); },
                         [](R& r, const QVariant& v) { r.SetSaveAsTemplate(v.toBool()); }),
            readWrite<R>("Units", D::daEnum, [](R& r) { return int(r.Units()); },
                         [](R& r, int v) { r.SetUnits(TppUnitType(v)); }, true, "TppUnitType"),
            // The producer part the report carries.
            readOnly<R>("Printing", D::daBoolean, [](R& r) { return r.Printing(); }, false),
            readOnly<R>("Producing", D::daBoolean, [](R& r) { return r.Producing(); }, false),
            readOnly<R>("Language", D::daEnum, [](R& r) { return int(r.Language()); }, true, "TppLanguageType"),
            readOnly<R>("LanguageIndex", D::daInteger, [](R& r) { return r.LanguageIndex(); }, false),
            // (Made with the report and never replaced: a part it owns.)
            ownPart(objectProp<R>("PrinterSetup", "TppPrinterSetup",
                                  [](R& r) { return static_cast<QObject*>(r.PrinterSetup()); })),
            readOnly<R>("Version", D::daString, [](R& r) { return r.Version(); }, false),
            readOnly<R>("VersionNo", D::daInteger, [](R& r) { return r.VersionNo(); }, false),
        };
        {
            // The report's data pipeline, read and written.
            M pipe = objectProp<R>("DataPipeline", "TppDataPipeline",
                                   [](R& r) { return static_cast<QObject*>(r.DataPipeline()); });
            // objectProp makes a member that can only be read. Writing takes both changes: this
            // mark, for Describe, and the setter below, for AdapterTable::Set.
            pipe.readOnly = false;
            pipe.set = [](QObject* o, const QVariant& v) {
                // The cast gives null for nil and for an object that is no pipeline, so either
                // assignment reaches SetDataPipeline as null instead of being ignored.
                as<R>(o)->SetDataPipeline(qobject_cast<TppDataPipeline*>(v.value<QObject*>()));
            };
            list.push_back(pipe);
        }
        {
            // GetBand(BandType, GroupIndex): a group's header or footer band, else the report's
            // first band of the type.
            M getBand{"GetBand", M::Method};
            // This keeps the method out of lists; Params, Describe and Call do not look at the
            // mark and serve it all the same.
            getBand.listed = false;
            // The order is fixed by the function below, which reads entries 0 and 1 and writes
            // entry 2.
            getBand.params = {{"BandType", D::daEnum, "TppBandType"}, {"GroupIndex", D::daInteger},
                              {"Result", D::daClass, "TppBand"}};
            // Picks the band in one of two ways. With two groups, a btGroupHeader and index 1 give
            // the header band of the second group, and index 2 gives null. For every other type
            // the group index is read but plays no part, and the report looks the band up by type.
            getBand.call = [](QObject* o, TraParamList& p) {
                R* r = as<R>(o);
                const auto type = TppBandType(argument(p, 0).toInt());
                const int group = argument(p, 1).toInt();
                QObject* band = nullptr;
                // Each group has a header and a footer of its own, so for these two types the type
                // alone would not say which band is meant.
                if (type == TppBandType::btGroupHeader || type == TppBandType::btGroupFooter) {
                    // The range is tested before Groups is asked, because the group it gives is
                    // used at once without a test for null.
                    if (group >= 0 && group < r->GroupCount()) {
                        TppGroup* g = r->Groups(group);
                        band = type == TppBandType::btGroupHeader ? static_cast<QObject*>(g->HeaderBand())
                                                                  : static_cast<QObject*>(g->FooterBand());
                    }
                } else {
                    band = r->GetBand(type);
                }
                // The result is written on every path, so a group index out of range gives the
                // script a null object rather than an entry nobody has set.
                p.SetParamValue(2, object(band));
            };
            list.push_back(getBand);
        }
        // Stop and PageLimitReached need no parameters: their lists stay empty, and the functions
        // neither read an argument nor set a result. They are made by hand because the shared
        // builders cover events, properties and arrays but not methods.
        M stop{"Stop", M::Method};
        stop.call = [](QObject* o, TraParamList&) { as<R>(o)->Stop(); };
        list.push_back(stop);
        M limit{"PageLimitReached", M::Method};
        limit.call = [](QObject* o, TraParamList&) { as<R>(o)->PageLimitReached(); };
        list.push_back(limit);
        // eventMember makes events without parameters, so the one of OnSaveText is added
        // afterwards. The trailing true marks Text as a var parameter, which lets a handler hand a
        // changed text back. The entry is found by name, so new members may be put anywhere in the
        // list above.
        for (M& m : list)
            if (report::is(QString::fromLatin1(m.name), "OnSaveText")) m.params = {{"Text", D::daString, "", true}};
        return list;
    }());
    return table;
}

// Holds what all bands share. The getters are given a TppBand, so those that need more than it
// offers ask for the derived class and fall back to 0 when the band is of another kind.
const report::AdapterTable& TraTppBandRTTI::Table() {
    using B = TppBand;
    // Entries that need a change after their builder has returned, such as Report and Saves, are
    // made by small lambdas called on the spot, so the whole table can still be one constant list.
    static const report::AdapterTable table({
        eventMember("AfterPrint", report::ciBandAfterPrint),
        eventMember("BeforePrint", report::ciBandBeforePrint),
        eventMember("AfterGenerate", report::ciBandAfterGenerate),
        eventMember("BeforeGenerate", report::ciBandBeforeGenerate),
        readWrite<B>("Visible", D::daBoolean, [](B& b) { return b.Visible(); },
                     [](B& b, const QVariant& v) { b.SetVisible(v.toBool()); }),
        readWrite<B>("Height", D::daSingle, [](B& b) { return b.Height(); },
                     [](B& b, const QVariant& v) { b.SetHeight(v.toFloat()); }),
        readOnly<B>("ObjectCount", D::daInteger, [](B& b) { return b.ObjectCount(); }),
        indexed<B>("Objects", "TppComponent", [](B& b, int i) { return static_cast<QObject*>(b.Objects(i)); }),
        [] {
            // (A band's report changes only through SetReport and the band's end, each of which
            // changes the names.)
            M m = whileNamesHold(
                withoutEffects(objectProp<B>("Report", "TppCustomReport", [](B& b) { return static_cast<QObject*>(b.Report()); })));
            // The builder left the member read-only, so the mark is lifted together with adding
            // the setter. The marks set by whileNamesHold and withoutEffects concern the read and
            // stay as they are.
            m.readOnly = false;
            m.set = [](QObject* o, const QVariant& v) {
                // Null when the script assigns nil or an object that is no report; the check and
                // SetReport are then both given that null.
                auto* report = qobject_cast<TppCustomReport*>(v.value<QObject*>());
                // The check has to come before SetReport, while the band still belongs to its
                // present report.
                report::CheckBandReportWrite(as<B>(o), report);
                as<B>(o)->SetReport(report);
            };
            return m;
        }(),
        readWrite<B>("Save", D::daBoolean, [](B& b) { return b.Save(); },
                     [](B& b, const QVariant& v) { b.SetSave(v.toBool()); }),
        readWrite<B>("PrintHeight", D::daEnum, [](B& b) { return int(b.PrintHeight()); },
                     [](B& b, int v) { b.SetPrintHeight(TppPrintHeightType(v)); }, true,
                     "TppPrintHeightType"),
        readOnly<B>("VariableCount", D::daInteger, [](B& b) { return bandVariableCount(b); }),
        indexed<B>("Variables", "TppComponent", [](B& b, int i) {
            // Taken by reference, so reading one variable does not copy the vector. The band keeps
            // the vector while its objects are unchanged, so the reference must not be held beyond
            // this read.
            const auto& vars = bandVariables(b);
            // With three variables the indexes 0 to 2 give an object, and -1 or 3 gives null
            // instead of reading outside the vector. The size is compared as an int, since a
            // negative index compared with an unsigned size would count as a huge number.
            return i >= 0 && i < int(vars.size()) ? static_cast<QObject*>(vars[std::size_t(i)]) : nullptr;
        }),
        readWrite<B>("Caption", D::daString, [](B& b) { return b.Caption(); },
                     [](B& b, const QVariant& v) { b.SetCaption(v.toString()); }, false),
        readOnly<B>("Index", D::daInteger, [](B& b) { return b.Index(); }, false),
        // The number of the band class's caption text (0 for a band without one).
        readOnly<B>("CaptionIndex", D::daInteger,
                    [](B& b) {
                        // DescriptionTextNo is asked of TppBasicBand, while this getter is handed
                        // a TppBand, hence the cast and the test of its result.
                        auto* basic = qobject_cast<TppBasicBand*>(&b);
                        return basic ? basic->DescriptionTextNo() : 0;
                    },
                    false),
        // Whether what the band generates now is drawn: false in the counting pass of a
        // two-pass job and outside a job.
        readOnly<B>("DrawPage", D::daBoolean, [](B& b) { return bandDrawsPage(b); }, false),
        // Whether the band is the last of its report's bands.
        readOnly<B>("LastBand", D::daBoolean,
                    [](B& b) { return b.Report() && b.Report()->BandCount() > 0 && b.Index() == b.Report()->BandCount() - 1; },
                    false),
        // The band's place in the report's band order, as the text bands are ordered by.
        readOnly<B>("Rank", D::daString, [](B& b) { return b.GetOrderKey(); }, false),
        // Where the band's latest print starts on its page, in mm-thousandths and in screen
        // pixels; its height in screen pixels, written through the band's setter.
        readOnly<B>("mmTop", D::daInteger,
                    [](B& b) {
                        // BandTop is reached through TppCustomBand; a band of another kind reads
                        // as 0, which a script cannot tell from a band at position 0.
                        auto* c = qobject_cast<TppCustomBand*>(&b);
                        return c ? c->BandTop() : 0;
                    },
                    false),
        readOnly<B>("spTop", D::daInteger,
                    [](B& b) {
                        // The same position as mmTop, turned into whole screen pixels at the
                        // moment of the read, so the two cannot drift apart.
                        auto* c = qobject_cast<TppCustomBand*>(&b);
                        return c ? screenPixels(c->BandTop()) : 0;
                    },
                    false),
        readWrite<B>("spHeight", D::daInteger, [](B& b) { return screenPixels(b.mmHeight()); },
                     [](B& b, int v) { b.SetSpHeight(v); }, false),
        // Described as lengths a script might set, but nothing writes them: read-only.
        readOnly<B>("mmBottomOffset", D::daInteger, [](B& b) { return b.mmBottomOffset(); }, false),
        readOnly<B>("mmHeight", D::daInteger, [](B& b) { return b.mmHeight(); }, false),
        readOnly<B>("mmPrintPosition", D::daInteger, [](B& b) { return b.mmPrintPosition(); }, false),
        readOnly<B>("mmWidth", D::daInteger, [](B& b) { return b.mmWidth(); }, false),
        readOnly<B>("spWidth", D::daInteger, [](B& b) { return b.GetSpWidth(); }, false),
        readOnly<B>("Units", D::daEnum, [](B& b) { return int(b.Units()); }, false, "TppUnitType"),
        readOnly<B>("SaveCount", D::daInteger, [](B& b) { return b.SaveCount(); }, false),
        [] {
            // indexed has no argument for hiding a member, so the mark is cleared on the finished
            // entry.
            M m = indexed<B>("Saves", "TppComponent", [](B& b, int i) { return static_cast<QObject*>(b.Saves(i)); });
            m.listed = false;
            return m;
        }(),
    });
    return table;
}

const report::AdapterTable& TraTppCustomBandRTTI::Table() {
    using B = TppCustomBand;
    // Many of these members are views of three values: BandOverFlow, BandTop and RunningBottom.
    // With a top of 20000 and a running bottom of 32500, SpaceUsed is 12500, that is 12.5 mm;
    // PartialAdjustment is also 12500 while the band overflows and 0 otherwise. MaxStretchable's
    // getter gives a QVariant, for which readOnly sets no typed reader, so it is read through the
    // general getter, unlike CurrentObject. Getters that go through Report test it first, as a
    // band may have none.
    static const report::AdapterTable table({
        readOnly<B>("OverFlow", D::daBoolean, [](B& b) { return b.BandOverFlow(); }),
        readOnly<B>("MaxStretchable", D::daClass, [](B& b) { return object(b.TallestStretchable()); }, false,
                    "TppStretchable"),
        // The band's generation state on the current page (positions in mm-thousandths):
        // Count is the running number of its latest output on the page; a band that overflows
        // is out of space, generated in part and not complete.
        readOnly<B>("Count", D::daInteger, [](B& b) { return b.OutputNo(); }),
        readOnly<B>("AllObjectsPrinted", D::daBoolean, [](B& b) { return !b.BandOverFlow(); }, false),
        readOnly<B>("GenerationComplete", D::daBoolean, [](B& b) { return !b.BandOverFlow(); }, false),
        readOnly<B>("OutOfSpace", D::daBoolean, [](B& b) { return b.BandOverFlow(); }, false),
        readOnly<B>("PartialGeneration", D::daBoolean, [](B& b) { return b.BandOverFlow(); }, false),
        readOnly<B>("Generating", D::daBoolean, [](B& b) { return b.Report() && b.Report()->Printing(); }, false),
        readOnly<B>("CurrentPosition", D::daInteger, [](B& b) { return b.RunningBottom(); }, false),
        readOnly<B>("CumulativeCurrentPosition", D::daInteger, [](B& b) { return b.RunningBottom(); }, false),
        readOnly<B>("PageBottom", D::daInteger, [](B& b) { return b.AvailableBottom(); }, false),
        readOnly<B>("StartingPosition", D::daInteger, [](B& b) { return b.BandTop(); }, false),
        readOnly<B>("SpaceUsed", D::daInteger, [](B& b) { return b.RunningBottom() - b.BandTop(); }, false),
        // The component the band is generating or handing to the page right now.
        objectProp<B>("CurrentObject", "TppComponent", [](B& b) { return static_cast<QObject*>(b.CurrentObject()); },
                      false),
        // The room the band's continuation takes up again on the next page: the space used
        // on this one while the band overflows, else 0.
        readOnly<B>("PartialAdjustment", D::daInteger,
                    [](B& b) { return b.BandOverFlow() ? b.RunningBottom() - b.BandTop() : 0; }, false),
        // Printed as a section of another report (a child report while it prints).
        readOnly<B>("PrintingSection", D::daBoolean,
                    [](B& b) { return b.Report() && b.Report()->ParentReport() && b.Report()->Printing(); }, false),
        // The band stopped at its fixed print position and goes on on the next page.
        readOnly<B>("PrintPositionBreak", D::daBoolean,
                    [](B& b) { return b.mmPrintPosition() > 0 && b.BandOverFlow(); }, false),
    });
    return table;
}

const report::AdapterTable& TraTppPageBandRTTI::Table() {
    using B = TppPageBand;
    // PrintHeight appears again here without a setter, although the TppBand table has it as
    // writable, so Set on this table answers false for it.
    static const report::AdapterTable table({
        readOnly<B>("PrintHeight", D::daEnum, [](B& b) { return int(b.PrintHeight()); }, true, "TppPrintHeightType"),
    });
    return table;
}

const report::AdapterTable& TraTppFooterBandRTTI::Table() {
    // The class adds no members of its own, but its adapter still needs a table. With an empty one
    // Find gives null for every name, so Describe, Get, Set and Call answer false and Params gives
    // null.
    static const report::AdapterTable table(std::vector<M>{});
    return table;
}

const report::AdapterTable& TraTppReportBandRTTI::Table() {
    using B = TppReportBand;
    // NewPage is writable yet hidden from lists. Its setter takes the QVariant because readWrite
    // accepts an int setter for Integers and enumerations only.
    static const report::AdapterTable table({
        readWrite<B>("NewPage", D::daBoolean, [](B& b) { return b.NewPage(); },
                     [](B& b, const QVariant& v) { b.SetNewPage(v.toBool()); }, false),
    });
    return table;
}

const report::AdapterTable& TraTppColumnFooterBandRTTI::Table() {
    using B = TppColumnFooterBand;
    // The entry is the same as the one for page bands, but this adapter's parent is that of
    // TppCustomBand, not of TppPageBand, so the page band's table is not on its chain and the
    // entry is needed here too.
    static const report::AdapterTable table({
        readOnly<B>("PrintHeight", D::daEnum, [](B& b) { return int(b.PrintHeight()); }, true, "TppPrintHeightType"),
    });
    return table;
}

const report::AdapterTable& TraTppGroupBandRTTI::Table() {
    using B = TppGroupBand;
    // Description here is the band's caption text; the Description of the group itself is a
    // different value, read through Group.
    static const report::AdapterTable table({
        objectProp<B>("Group", "TppGroup", [](B& b) { return static_cast<QObject*>(b.Group()); }),
        readOnly<B>("Description", D::daString, [](B& b) { return b.GetCaptionText(); }, false),
        // The band prints for a new group instance (not a reprint), and that flag as the
        // page cache holds it for the page being made (as the page began).
        readOnly<B>("Generation", D::daBoolean, [](B& b) { return b.NewBreak(); }, false),
        readOnly<B>("SaveGeneration", D::daBoolean, [](B& b) { return b.SavedNewBreak(); }, false),
    });
    return table;
}

const report::AdapterTable& TraTppGroupHeaderBandRTTI::Table() {
    using B = TppGroupHeaderBand;
    // The three conditions are tested in this order because the band may have no group. A group
    // without NewPage reads as false even while it is breaking.
    static const report::AdapterTable table({
        // The break of a group that starts each instance on a new page has been made.
        readOnly<B>("AlreadyPageBreak", D::daBoolean,
                    [](B& b) { return b.Group() && b.Group()->NewPage() && b.Group()->Breaking(); }),
    });
    return table;
}

const report::AdapterTable& TraTppStretchableRTTI::Table() {
    using S = TppStretchable;
    // PartialAdjustment and mmOverFlowOffset read the same offset but differ once the overflow is
    // over: with an offset of 7000 both give 7000 while OverFlow is true, and afterwards the first
    // gives 0 whatever offset is still held.
    static const report::AdapterTable table({
        readOnly<S>("CurrentPosition", D::daInteger, [](S& s) { return s.CurrentPosition(); }, false),
        readOnly<S>("mmBottomOffset", D::daInteger, [](S& s) { return s.mmBottomOffset(); }, false),
        readOnly<S>("mmOverFlowOffset", D::daInteger, [](S& s) { return s.mmOverFlowOffset(); }, false),
        readOnly<S>("mmStopPosition", D::daInteger, [](S& s) { return s.mmStopPosition(); }, false),
        readOnly<S>("PageBottom", D::daInteger, [](S& s) { return s.PageBottom(); }, false),
        readOnly<S>("ShifterCount", D::daInteger, [](S& s) { return s.ShifterCount(); }, false),
        readWrite<S>("Stretch", D::daBoolean, [](S& s) { return s.Stretch(); },
                     [](S& s, const QVariant& v) { s.SetStretch(v.toBool()); }, false),
        readWrite<S>("KeepTogether", D::daBoolean, [](S& s) { return s.KeepTogether(); },
                     [](S& s, const QVariant& v) { s.SetKeepTogether(v.toBool()); }, false),
        // It may still wait for the next page to be kept together (cleared once it has).
        readOnly<S>("KeptTogether", D::daBoolean, [](S& s) { return s.KeptTogether(); }, false),
        // Generated in part: its content goes on on the next page, from its overflow offset.
        readOnly<S>("PartialGeneration", D::daBoolean, [](S& s) { return s.OverFlow(); }, false),
        readOnly<S>("PartialAdjustment", D::daInteger, [](S& s) { return s.OverFlow() ? s.mmOverFlowOffset() : 0; },
                    false),
        [] {
            M m = objectProp<S>("ShiftRelativeTo", "TppStretchable",
                                [](S& s) { return static_cast<QObject*>(s.ShiftRelativeTo()); }, false);
            m.readOnly = false;
            m.set = [](QObject* o, const QVariant& v) {
                // Assigning nil, or a component that cannot stretch, hands null to
                // SetShiftRelativeTo, as the cast yields null for both.
                as<S>(o)->SetShiftRelativeTo(qobject_cast<TppStretchable*>(v.value<QObject*>()));
            };
            return m;
        }(),
    });
    return table;
}

const report::AdapterTable& TraTppSystemVariableRTTI::Table() {
    using V = TppSystemVariable;
    static const report::AdapterTable table({
        [] {
            M m = readOnly<V>("VarType", D::daEnum, [](V& v) { return int(v.VarType()); }, true, "TppVarType");
            m.set = [](QObject* o, const QVariant& v) { as<V>(o)->SetVarType(TppVarType(v.toInt())); };
            return m;
        }(),
    });
    return table;
}

const report::AdapterTable& TraTppDetailBandRTTI::Table() {
    using B = TppDetailBand;
    static const report::AdapterTable table({
        readWrite<B>("BandsPerRecord", D::daInteger, [](B& b) { return b.BandsPerRecord(); },
                     [](B& b, int v) { b.SetBandsPerRecord(v); }),
        // How often the band has printed for the current record in this job.
        readOnly<B>("BandsPerRecordCount", D::daInteger,
                    [](B& b) {
                        // Null at any step ends in 0: a band without a report, a report without an
                        // engine, or an engine that is not a TppEngine, the class asked for
                        // DetailPrints. The cast itself accepts a null engine.
                        auto* engine = b.Report() ? qobject_cast<TppEngine*>(b.Report()->Engine()) : nullptr;
                        return engine ? engine->DetailPrints() : 0;
                    }),
        [] {
            M m = objectProp<B>("DataPipeline", "TppDataPipeline",
                                [](B& b) { return static_cast<QObject*>(b.DataPipeline()); });
            // Unlike a group's DataPipeline, which its table leaves read-only, the detail band's
            // can be assigned, so the entry gets this mark and a setter.
            m.readOnly = false;
            m.set = [](QObject* o, const QVariant& v) {
                as<B>(o)->SetDataPipeline(qobject_cast<TppDataPipeline*>(v.value<QObject*>()));
            };
            return m;
        }(),
        readWrite<B>("PrintCount", D::daInteger, [](B& b) { return b.PrintCount(); },
                     [](B& b, int v) { b.SetPrintCount(v); }),
    });
    return table;
}

const report::AdapterTable& TraTppGroupRTTI::Table() {
    using G = TppGroup;
    // Built by a lambda since one event gets its parameter afterwards. Some names share a getter:
    // BreakValue and CurrentValue read the same text, GroupNo and Index the same number. Report,
    // DataPipeline and the two bands have no setter here, so a script reads them but cannot assign
    // them through the group.
    static const report::AdapterTable table([] {
        std::vector<M> list = {
            eventMember("AfterGroupBreak", report::ciGroupAfterGroupBreak),
            eventMember("BeforeGroupBreak", report::ciGroupBeforeGroupBreak),
            eventMember("BeforeHeader", report::ciGroupBeforeHeader, false),
            eventMember("BeforeFooter", report::ciGroupBeforeFooter, false),
            eventMember("OnGetBreakValue", report::ciGroupGetBreakValue),
            readWrite<G>("BreakName", D::daString, [](G& g) { return g.BreakName(); },
                         [](G& g, const QVariant& v) { g.SetBreakName(v.toString()); }),
            readOnly<G>("BreakNo", D::daInteger, [](G& g) { return g.BreakNo(); }),
            objectProp<G>("DataPipeline", "TppDataPipeline", [](G& g) { return static_cast<QObject*>(g.DataPipeline()); }),
            readOnly<G>("FirstPage", D::daBoolean, [](G& g) { return g.FirstPage(); }),
            objectProp<G>("FooterBand", "TppBand", [](G& g) { return static_cast<QObject*>(g.FooterBand()); }),
            objectProp<G>("HeaderBand", "TppBand", [](G& g) { return static_cast<QObject*>(g.HeaderBand()); }),
            readWrite<G>("KeepTogether", D::daBoolean, [](G& g) { return g.KeepTogether(); },
                         [](G& g, const QVariant& v) { g.SetKeepTogether(v.toBool()); }),
            readWrite<G>("NewPage", D::daBoolean, [](G& g) { return g.NewPage(); },
                         [](G& g, const QVariant& v) { g.SetNewPage(v.toBool()); }),
            objectProp<G>("Report", "TppCustomReport", [](G& g) { return static_cast<QObject*>(g.Report()); }),
            readWrite<G>("BreakType", D::daEnum, [](G& g) { return int(g.BreakType()); },
                         [](G& g, int v) { g.SetBreakType(TppBreakType(v)); }, true, "TppBreakType"),
            readWrite<G>("HeaderForOrphanedFooter", D::daBoolean, [](G& g) { return g.HeaderForOrphanedFooter(); },
                         [](G& g, const QVariant& v) { g.SetHeaderForOrphanedFooter(v.toBool()); }),
            readWrite<G>("NewColumn", D::daBoolean, [](G& g) { return g.NewColumn(); },
                         [](G& g, const QVariant& v) { g.SetNewColumn(v.toBool()); }),
            readWrite<G>("NewColumnThreshold", D::daSingle, [](G& g) { return g.NewColumnThreshold(); },
                         [](G& g, const QVariant& v) { g.SetNewColumnThreshold(v.toFloat()); }),
            readWrite<G>("NewPageThreshold", D::daSingle, [](G& g) { return g.NewPageThreshold(); },
                         [](G& g, const QVariant& v) { g.SetNewPageThreshold(v.toFloat()); }),
            readWrite<G>("ReprintOnSubsequentColumn", D::daBoolean, [](G& g) { return g.ReprintOnSubsequentColumn(); },
                         [](G& g, const QVariant& v) { g.SetReprintOnSubsequentColumn(v.toBool()); }),
            readWrite<G>("ReprintOnSubsequentPage", D::daBoolean, [](G& g) { return g.ReprintOnSubsequentPage(); },
                         [](G& g, const QVariant& v) { g.SetReprintOnSubsequentPage(v.toBool()); }),
            readWrite<G>("ResetPageNo", D::daBoolean, [](G& g) { return g.ResetPageNo(); },
                         [](G& g, const QVariant& v) { g.SetResetPageNo(v.toBool()); }),
            objectProp<G>("BreakComponent", "TppComponent", [](G& g) { return static_cast<QObject*>(g.BreakComponent()); },
                          false),
            readOnly<G>("Breaking", D::daBoolean, [](G& g) { return g.Breaking(); }, false),
            readOnly<G>("BreakValue", D::daString, [](G& g) { return g.BreakValue(); }, false),
            readOnly<G>("CurrentValue", D::daString, [](G& g) { return g.BreakValue(); }, false),
            readOnly<G>("Description", D::daString, [](G& g) { return g.Description(); }, false),
            readOnly<G>("FirstColumn", D::daInteger, [](G& g) { return g.FirstColumn(); }, false),
            readOnly<G>("FirstPageNo", D::daInteger, [](G& g) { return g.FirstPageNo(); }, false),
            readOnly<G>("GroupNo", D::daInteger, [](G& g) { return g.GroupNo(); }, false),
            readOnly<G>("Index", D::daInteger, [](G& g) { return g.GroupNo(); }, false),
            readOnly<G>("KeptTogether", D::daBoolean, [](G& g) { return g.KeptTogether(); }, false),
            readOnly<G>("LastPageNo", D::daInteger, [](G& g) { return g.LastPageNo(); }, false),
            readOnly<G>("mmNewColumnThreshold", D::daInteger, [](G& g) { return g.mmNewColumnThreshold(); }, false),
            readOnly<G>("mmNewPageThreshold", D::daInteger, [](G& g) { return g.mmNewPageThreshold(); }, false),
            readOnly<G>("PageNo", D::daInteger, [](G& g) { return g.PageNo(); }, false),
            readOnly<G>("PageCount", D::daInteger, [](G& g) { return g.PageCount(); }, false),
            readOnly<G>("PriorValue", D::daString, [](G& g) { return g.PriorValue(); }, false),
            readOnly<G>("Units", D::daEnum, [](G& g) { return int(g.Units()); }, false, "TppUnitType"),
        };
        // Index 4 is OnGetBreakValue, the fifth entry after AfterGroupBreak, BeforeGroupBreak,
        // BeforeHeader and BeforeFooter. An entry put in front of it would shift it and give the
        // parameter to the wrong member, so new ones belong after it, or this index has to change.
        // BreakValue is a var parameter, through which a handler hands its value back.
        list[4].params = {{"BreakValue", D::daString, "", true}};
        return list;
    }());
    return table;
}

namespace report {

// Safe to call repeatedly in the sense that a second run is cut short: one adapter serves as the
// marker, and finding it in the registry ends the call before anything is added twice.
void RegisterReportAdapters() {
    // Once per registry: after the registry was freed (the shut-down step), the next call
    // registers them again, instead of leaving the scripts that follow with the root
    // adapters only.
    const TraRTTI& last = RTTIInstance<TraTppPrinterSetupRTTI>();
    // The entry is recognized by the address of its adapter, which relies on RTTIInstance giving
    // the same object that raRegisterRTTI puts into the list.
    for (const TraRTTIEntry& e : raGetRTTIClassList())
        if (e.Adapter == &last) return;
    // These three have no test of their own at this point; the early return above covers them as
    // well, so they run again together with the rest once the registry has been freed.
    RegisterPrintableAdapters();
    RegisterPipelineAdapters();
    RegisterTemplateAdapters();
    // The order is not strictly parents first: TraTppStretchableRTTI comes before its parent
    // TraTppComponentRTTI, and TraTppSystemVariableRTTI before TraTppCustomTextRTTI. An adapter
    // with a table above still needs its line here to get into the registry.
    raRegisterRTTI<TraTppCustomReportRTTI>();
    raRegisterRTTI<TraTppBandRTTI>();
    raRegisterRTTI<TraTppCustomBandRTTI>();
    raRegisterRTTI<TraTppPageBandRTTI>();
    raRegisterRTTI<TraTppFooterBandRTTI>();
    raRegisterRTTI<TraTppReportBandRTTI>();
    raRegisterRTTI<TraTppColumnFooterBandRTTI>();
    raRegisterRTTI<TraTppGroupBandRTTI>();
    raRegisterRTTI<TraTppGroupHeaderBandRTTI>();
    raRegisterRTTI<TraTppDetailBandRTTI>();
    raRegisterRTTI<TraTppStretchableRTTI>();
    raRegisterRTTI<TraTppSystemVariableRTTI>();
    raRegisterRTTI<TraTppGroupRTTI>();
    raRegisterRTTI<TraTppComponentRTTI>();
    raRegisterRTTI<TraTppCustomTextRTTI>();
    raRegisterRTTI<TraTppVariableRTTI>();
    raRegisterRTTI<TraTppAutoSearchFieldRTTI>();
    raRegisterRTTI<TraTppCustomImageRTTI>();
    raRegisterRTTI<TraTppDBImageRTTI>();
    raRegisterRTTI<TraTppCustomGraphicRTTI>();
    raRegisterRTTI<TraTppLineRTTI>();
    raRegisterRTTI<TraTppShapeRTTI>();
    raRegisterRTTI<TraTppDBTextRTTI>();
    raRegisterRTTI<TraTppDBCalcRTTI>();
    raRegisterRTTI<TraTppBarCodeRTTI>();
    raRegisterRTTI<TraTppCustomRichTextRTTI>();
    raRegisterRTTI<TraTppDBRichTextRTTI>();
    raRegisterRTTI<TraTppCustomRegionRTTI>();
    raRegisterRTTI<TraTIconRTTI>();
    raRegisterRTTI<TraTppCustomMemoRTTI>();
    raRegisterRTTI<TraTppDBMemoRTTI>();
    raRegisterRTTI<TraTppSubReportRTTI>();
    raRegisterRTTI<TraTppBandedReportRTTI>();
    raRegisterRTTI<TraTppReportRTTI>();
    // This has to stay the last registration, because its presence is taken to mean that all the
    // others have been made. A new adapter belongs above it; if another one is to come last, the
    // marker at the top of the function has to name that one.
    raRegisterRTTI<TraTppPrinterSetupRTTI>();
}

}  // namespace report
