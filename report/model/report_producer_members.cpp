// The producer's members of a report's script adapter. A report is what scripts print: its
// producer settings are the report's own (kept in its template, taken by every producer that
// prints it), and the objects of a running job (devices, dialogs, publisher, printer) are read
// from the producer printing the report, through that producer's own adapter; outside a job
// they are nil.

#include "report/model/report_adapters.h"
#include "report/model/report_adapter_kit.h"

#include "report/model/communicator.h"
#include "report/model/icon.h"
#include "report/model/report.h"

namespace report {

namespace {

using M = AdapterMember;
using D = TraDataType;
using R = TppReport;

R& reportOf(QObject* o) { return *qobject_cast<R*>(o); }

/// The value the producer printing the report has for the member; aFallback without one.
QVariant fromProducer(R& aReport, const char* aName, const QVariant& aFallback) {
    QObject* producer = aReport.Producer();
    if (!producer) return aFallback;
    const TraRTTI* rtti = raGetRTTI(producer->metaObject());
    QVariant value;
    if (rtti && rtti->GetPropValue(producer, QString::fromLatin1(aName), value)) return value;
    return aFallback;
}

/// Hands a new setting to the producer printing the report (it ignores it while printing).
void toProducer(R& aReport, const char* aName, const QVariant& aValue) {
    QObject* producer = aReport.Producer();
    if (!producer) return;
    if (const TraRTTI* rtti = raGetRTTI(producer->metaObject())) {
        QVariant value = aValue;
        rtti->SetPropValue(producer, QString::fromLatin1(aName), value);
    }
}

/// A setting of the report, written to the report and to the producer printing it.
template <class G, class S>
M setting(const char* aName, D aType, G aGet, S aSet, const char* aTypeName = "") {
    M m{aName, M::Property, aType, aTypeName};
    m.readOnly = false;
    m.get = [aGet](QObject* o) { return QVariant(aGet(reportOf(o))); };
    const char* name = aName;
    m.set = [aSet, name](QObject* o, const QVariant& v) {
        aSet(reportOf(o), v);
        toProducer(reportOf(o), name, v);
    };
    return m;
}

/// A text setting of the report, as setting gives it, with typed reads and writes beside the
/// buffer's: a script's text read and written without a QVariant, and the producer printing the
/// report (if any) told as setting's write tells it.
template <class G, class S>
M textSetting(const char* aName, G aGet, S aSet) {
    M m = setting(aName, D::daString, [aGet](R& r) { return aGet(r); },
                  [aSet](R& r, const QVariant& v) { aSet(r, v.toString()); });
    m.typed.string = [aGet](QObject* o) -> QString { return aGet(adapterkit::served<R>(o)); };
    const char* name = aName;
    m.typedWrites.string = [aSet, name](QObject* o, const QString& v) {
        R& r = adapterkit::served<R>(o);
        aSet(r, v);
        if (r.Producer()) toProducer(r, name, QVariant(v));
    };
    return m;
}

/// A Boolean setting of the report, as setting gives it, with a typed read and write beside the
/// buffer's (as textSetting's): a script's Boolean read and written without a QVariant.
template <class G, class S>
M booleanSetting(const char* aName, G aGet, S aSet) {
    M m = setting(aName, D::daBoolean, [aGet](R& r) { return aGet(r); },
                  [aSet](R& r, const QVariant& v) { aSet(r, v.toBool()); });
    m.typed.boolean = [aGet](QObject* o) -> bool { return aGet(adapterkit::served<R>(o)); };
    const char* name = aName;
    m.typedWrites.boolean = [aSet, name](QObject* o, bool v) {
        R& r = adapterkit::served<R>(o);
        aSet(r, v);
        if (r.Producer()) toProducer(r, name, QVariant(v));
    };
    return m;
}

/// An object of the running job, nil outside one.
M jobObject(const char* aName, const char* aClass, bool aListed = false) {
    M m{aName, M::Property, D::daClass, aClass};
    m.listed = aListed;
    const char* name = aName;
    m.get = [name](QObject* o) { return fromProducer(reportOf(o), name, QVariant::fromValue<QObject*>(nullptr)); };
    return m;
}

/// A read-only value of the running job; aFallback outside one.
M jobValue(const char* aName, D aType, const QVariant& aFallback) {
    M m{aName, M::Property, aType};
    m.listed = false;
    const char* name = aName;
    m.get = [name, aFallback](QObject* o) { return fromProducer(reportOf(o), name, aFallback); };
    return m;
}

}  // namespace

std::vector<AdapterMember> ReportProducerMembers() {
    M converted{"Converted", M::Property, D::daBoolean};
    converted.listed = false;
    converted.get = [](QObject* o) { return QVariant(reportOf(o).ConvertedFromPre50()); };
    converted.typed.boolean = [](QObject* o) { return adapterkit::served<R>(o).ConvertedFromPre50(); };
    M convertedPre40 = converted;
    convertedPre40.name = "ConvertedFromPre40";
    convertedPre40.get = [](QObject* o) { return QVariant(reportOf(o).VersionNo() < 4000); };
    convertedPre40.typed.boolean = [](QObject* o) { return adapterkit::served<R>(o).VersionNo() < 4000; };
    return {
        booleanSetting("AllowPrintToArchive", [](R& r) { return r.AllowPrintToArchive(); },
                       [](R& r, bool v) { r.SetAllowPrintToArchive(v); }),
        booleanSetting("AllowPrintToFile", [](R& r) { return r.AllowPrintToFile(); },
                       [](R& r, bool v) { r.SetAllowPrintToFile(v); }),
        textSetting("ArchiveFileName", [](R& r) { return r.ArchiveFileName(); },
                    [](R& r, const QString& v) { r.SetArchiveFileName(v); }),
        jobObject("CancelDialog", "TppCustomCancelDialog"),
        converted,
        convertedPre40,
        jobValue("CurrentPage", D::daInteger, 0),
        textSetting("DeviceType", [](R& r) { return r.DeviceType(); },
                    [](R& r, const QString& v) { r.SetDeviceType(v); }),
        jobValue("EnableProcessMessages", D::daBoolean, true),
        jobObject("FileDevice", "TppFileDevice"),
        [] {
            // The report's icon object; an icon assigned to it is copied into it.
            M m{"Icon", M::Property, D::daClass, "TIcon"};
            m.readOnly = false;
            m.get = [](QObject* o) { return QVariant::fromValue<QObject*>(reportOf(o).Icon()); };
            // (Made with the report and never replaced: a part the report owns.)
            m.typed.object = [](QObject* o) -> QObject* { return reportOf(o).Icon(); };
            m.typed.ownPart = true;
            m.set = [](QObject* o, const QVariant& v) {
                reportOf(o).SetIcon(qobject_cast<TIcon*>(v.value<QObject*>()));
                toProducer(reportOf(o), "Icon", QVariant::fromValue<QObject*>(reportOf(o).Icon()));
            };
            return m;
        }(),
        booleanSetting("ModalCancelDialog", [](R& r) { return r.ModalCancelDialog(); },
                       [](R& r, bool v) { r.SetModalCancelDialog(v); }),
        booleanSetting("ModalPreview", [](R& r) { return r.ModalPreview(); },
                       [](R& r, bool v) { r.SetModalPreview(v); }),
        jobObject("PreviewForm", "TppCustomPreviewer"),
        jobObject("Printer", "TppPrinter"),
        jobObject("PrintDialog", "TppCustomPrintDialog"),
        jobObject("PrinterDevice", "TppPrinterDevice"),
        jobObject("Publisher", "TppPublisher"),
        booleanSetting("SavePrinterSetup", [](R& r) { return r.SavePrinterSetup(); },
                       [](R& r, bool v) { r.SetSavePrinterSetup(v); }),
        booleanSetting("ShowAutoSearchDialog", [](R& r) { return r.ShowAutoSearchDialog(); },
                       [](R& r, bool v) { r.SetShowAutoSearchDialog(v); }),
        booleanSetting("ShowCancelDialog", [](R& r) { return r.ShowCancelDialog(); },
                       [](R& r, bool v) { r.SetShowCancelDialog(v); }),
        booleanSetting("ShowPrintDialog", [](R& r) { return r.ShowPrintDialog(); },
                       [](R& r, bool v) { r.SetShowPrintDialog(v); }),
        textSetting("TextFileName", [](R& r) { return r.TextFileName(); },
                    [](R& r, const QString& v) { r.SetTextFileName(v); }),
        [] {
            M m = setting("TextFileType", D::daEnum, [](R& r) { return int(r.TextFileType()); },
                          [](R& r, const QVariant& v) { r.SetTextFileType(TppFileType(v.toInt())); }, "TppFileType");
            // The ordinal read and written without a QVariant (the buffer an enumerated node
            // fills is the ordinal's int), the producer told as setting's write tells it.
            m.typed.integer = [](QObject* o) -> qint32 { return int(adapterkit::served<R>(o).TextFileType()); };
            m.typedWrites.integer = [](QObject* o, qint32 v) {
                R& r = adapterkit::served<R>(o);
                r.SetTextFileType(TppFileType(v));
                if (r.Producer()) toProducer(r, "TextFileType", QVariant(v));
            };
            return m;
        }(),
    };
}

}  // namespace report
