/*
 * Builds the member table through which scripts reach a TppProducer: its events by id, its
 * settings, and the objects and state of the running job. Small helper functions turn a name, a
 * type and a pair of lambdas into a table entry, and the table function gathers these entries once
 * and keeps them for the life of the program. The entries hold no producer of their own; each read
 * or write receives the object as a plain QObject, casts it and calls the producer's public
 * accessor, so the producer's own checks still apply. RegisterProducerAdapter makes the adapter
 * known to the script runtime.
 */
#include "report/output/producer_adapters.h"

#include "report/model/communicator.h"
#include "report/model/icon.h"
#include "report/output/printer.h"
#include "report/output/publisher.h"

namespace {

using M = report::AdapterMember;
using D = TraDataType;
using P = TppProducer;

// Ignores case and reads the second name as Latin-1, so "onsavetext" and "OnSaveText" are equal.
bool is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// Yields null for an object of another class. The accessors below dereference the result directly,
// so their entries must be called with a TppProducer.
P* producer(QObject* o) { return qobject_cast<P*>(o); }
// Keeps the static type QObject* in the variant, which is the type a reader has to ask for with
// value<QObject*>(). A null pointer stays a null pointer, as for PreviewForm when no preview is
// open.
QVariant object(QObject* o) { return QVariant::fromValue(o); }

M eventMember(const char* name, int id) {
    M m{name, M::Event};
    // The id ties the script event to the one the producer sends, so it has to be the matching
    // ciProducer constant.
    m.eventId = id;
    return m;
}

// The getter's result must convert to a QVariant, which is why enum properties pass theirs through
// int() and give the enum's name as typeName.
template <class F>
M readOnly(const char* name, D type, F get, bool listed = true, const char* typeName = "") {
    M m{name, M::Property, type, typeName};
    m.listed = listed;
    // The getter is captured by value because the entry outlives this call. It runs on each read,
    // so a script sees the producer's present state.
    m.get = [get](QObject* o) { return QVariant(get(*producer(o))); };
    return m;
}

template <class F, class S>
M readWrite(const char* name, D type, F get, S set, bool listed = true, const char* typeName = "") {
    // Starts from the read-only entry, so type, type name and listing are set in one place; only
    // the write side is added here.
    M m = readOnly(name, type, get, listed, typeName);
    m.readOnly = false;
    m.set = [set](QObject* o, const QVariant& v) { set(*producer(o), v); };
    return m;
}

// For properties whose value is an object: cls is the class name shown to scripts. Entries are
// unlisted unless the caller asks otherwise, as Icon and PrinterSetup do.
template <class F>
M objectProp(const char* name, const char* cls, F get, bool listed = false) {
    M m{name, M::Property, D::daClass, cls};
    m.listed = listed;
    // A read can do work in the accessor: Icon makes an empty icon on first use, and Printer
    // applies the producer's printer setup to the global printer.
    m.get = [get](QObject* o) { return object(get(*producer(o))); };
    return m;
}

}  // namespace

DOSSARA_TABLE_ADAPTER_BODY(TraTppProducerRTTI, TppProducer, TraTppRelativeRTTI)

const report::AdapterTable& TraTppProducerRTTI::Table() {
    // A function-local static, so the list is built on the first call and later calls return the
    // same table.
    static const report::AdapterTable table([] {
        std::vector<M> list = {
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
            readWrite("AllowPrintToArchive", D::daBoolean, [](P& p) { return p.AllowPrintToArchive(); },
                      [](P& p, const QVariant& v) { p.SetAllowPrintToArchive(v.toBool()); }),
            readWrite("AllowPrintToFile", D::daBoolean, [](P& p) { return p.AllowPrintToFile(); },
                      [](P& p, const QVariant& v) { p.SetAllowPrintToFile(v.toBool()); }),
            readWrite("ArchiveFileName", D::daString, [](P& p) { return p.ArchiveFileName(); },
                      [](P& p, const QVariant& v) { p.SetArchiveFileName(v.toString()); }),
            objectProp("CancelDialog", "TppCustomCancelDialog", [](P& p) { return (QObject*)p.CancelDialog(); }),
            readOnly("Converted", D::daBoolean, [](P& p) { return p.Converted(); }, false),
            readOnly("ConvertedFromPre40", D::daBoolean, [](P& p) { return p.ConvertedFromPre40(); }, false),
            readOnly("CurrentPage", D::daInteger, [](P& p) { return p.CurrentPage(); }, false),
            readWrite("DeviceType", D::daString, [](P& p) { return p.DeviceType(); },
                      [](P& p, const QVariant& v) { p.SetDeviceType(v.toString()); }),
            // Nothing in the job reads a change made from a script: read-only.
            readOnly("EnableProcessMessages", D::daBoolean, [](P& p) { return p.EnableProcessMessages(); }, false),
            objectProp("FileDevice", "TppFileDevice", [](P& p) { return (QObject*)p.FileDevice(); }),
            [] {
                // The producer's icon object; an icon assigned to it is copied into it.
                M m = objectProp("Icon", "TIcon", [](P& p) { return (QObject*)p.Icon(); }, true);
                // objectProp adds only a getter, so write access is opened by hand here.
                m.readOnly = false;
                // A null object, or one that is not a TIcon, casts to null, and SetIcon then
                // empties the picture. The assigned icon stays with its owner, as only its picture
                // is taken.
                m.set = [](QObject* o, const QVariant& v) { producer(o)->SetIcon(qobject_cast<TIcon*>(v.value<QObject*>())); };
                return m;
            }(),
            [] {
                M m = readOnly("Language", D::daEnum, [](P& p) { return int(p.Language()); }, true, "TppLanguageType");
                m.set = [](QObject* o, const QVariant& v) { producer(o)->SetLanguage(TppLanguageType(v.toInt())); };
                return m;
            }(),
            readOnly("LanguageIndex", D::daInteger, [](P& p) { return p.LanguageIndex(); }, false),
            readWrite("ModalCancelDialog", D::daBoolean, [](P& p) { return p.ModalCancelDialog(); },
                      [](P& p, const QVariant& v) { p.SetModalCancelDialog(v.toBool()); }),
            readWrite("ModalPreview", D::daBoolean, [](P& p) { return p.ModalPreview(); },
                      [](P& p, const QVariant& v) { p.SetModalPreview(v.toBool()); }),
            objectProp("PreviewForm", "TppCustomPreviewer", [](P& p) { return (QObject*)p.PreviewForm(); }),
            objectProp("PrinterSetup", "TppPrinterSetup", [](P& p) { return (QObject*)p.PrinterSetup(); }, true),
            objectProp("Printer", "TppPrinter", [](P& p) { return (QObject*)p.GetPrinter(); }),
            objectProp("PrintDialog", "TppCustomPrintDialog", [](P& p) { return (QObject*)p.PrintDialog(); }),
            readOnly("Printing", D::daBoolean, [](P& p) { return p.Printing(); }, false),
            readOnly("Producing", D::daBoolean, [](P& p) { return p.Producing(); }, false),
            objectProp("PrinterDevice", "TppPrinterDevice", [](P& p) { return (QObject*)p.PrinterDevice(); }),
            objectProp("Publisher", "TppPublisher", [](P& p) { return (QObject*)p.Publisher(); }),
            readWrite("SavePrinterSetup", D::daBoolean, [](P& p) { return p.SavePrinterSetup(); },
                      [](P& p, const QVariant& v) { p.SetSavePrinterSetup(v.toBool()); }),
            readWrite("ShowAutoSearchDialog", D::daBoolean, [](P& p) { return p.ShowAutoSearchDialog(); },
                      [](P& p, const QVariant& v) { p.SetShowAutoSearchDialog(v.toBool()); }),
            readWrite("ShowCancelDialog", D::daBoolean, [](P& p) { return p.ShowCancelDialog(); },
                      [](P& p, const QVariant& v) { p.SetShowCancelDialog(v.toBool()); }),
            readWrite("ShowPrintDialog", D::daBoolean, [](P& p) { return p.ShowPrintDialog(); },
                      [](P& p, const QVariant& v) { p.SetShowPrintDialog(v.toBool()); }),
            readWrite("TextFileName", D::daString, [](P& p) { return p.TextFileName(); },
                      [](P& p, const QVariant& v) { p.SetTextFileName(v.toString()); }),
            readWrite("TextFileType", D::daEnum, [](P& p) { return int(p.TextFileType()); },
                      [](P& p, const QVariant& v) { p.SetTextFileType(TppFileType(v.toInt())); }, true, "TppFileType"),
            readOnly("Version", D::daString, [](P& p) { return p.Version(); }, false),
            readOnly("VersionNo", D::daInteger, [](P& p) { return p.VersionNo(); }, false),
        };
        // Gives OnSaveText its one parameter, a string marked as passed by reference so that a
        // handler can change the exported text. This must happen before the list is returned,
        // since the table made from it is const.
        for (M& m : list)
            if (is(QString::fromLatin1(m.name), "OnSaveText")) m.params = {{"Text", D::daString, "", true}};
        return list;
    }());
    return table;
}

namespace report {

void RegisterProducerAdapter() {
    static bool done = false;
    if (done) return;
    // Set before registering, so a call that arrives during the registration returns at once as
    // well.
    done = true;
    raRegisterRTTI<TraTppProducerRTTI>();
}

}  // namespace report
