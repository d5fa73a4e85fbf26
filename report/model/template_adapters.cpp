/*
 * Gives scripts access by name to the properties and methods of report templates. Each adapter
 * compares a name with its own names and hands the rest to its base class, so a lookup can climb
 * from the report template's adapter through the template's and the custom template's to
 * TraTObjectRTTI. Listing, describing, reading and writing are separate chains of name tests that
 * have to agree on names and types. The adapter of the database settings stands beside that line,
 * directly on TraTObjectRTTI. Registration runs from base to derived, and unregistration in
 * reverse.
 */
#include "report/model/template_adapters.h"

#include "report/model/custom_report.h"
#include "report/model/report_template.h"

namespace {

// The name tests of these adapters go through here, so a single rule of equality, that of
// raNameIs, holds for them.
bool is(const QString& a, const char* b) { return raNameIs(a, b); }

// The pointer is stored as QObject* whatever the object's class, the type a setter asks for with
// value<QObject*>() before it casts down.
QVariant obj(QObject* o) { return QVariant::fromValue(o); }

// Feeds both the list and GetPropRec, which describes a name from here as a string unless an
// earlier branch answers it. Reading and writing have their own branches, so a new name needs one
// in each.
const char* const kSettingsNames[] = {"DataPipeline", "Name", "NameField", "TemplateField"};
// Serves the list alone; GetPropRec, GetPropValue and SetPropValue name each of these properties
// themselves.
const char* const kCustomNames[] = {"DatabaseSettings", "Description", "FileName", "Format", "Offset", "Owner", "SaveTo"};
const char* const kTemplateNames[] = {"FileExtension", "FileFilter", "Root", "ReadOnly"};
// Shared by the list, GetPropRec and GetParams. CallMethod does not use it, so a method added here
// also needs a branch there.
const char* const kTemplateMethods[] = {"LoadFromDatabase", "LoadFromFile", "New", "SaveToDatabase", "SaveToFile"};

}  // namespace

// ---- database settings ----

void TraTppTemplateDBSettingsRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTObjectRTTI::GetPropList(aClass, aPropList);
    for (const char* n : kSettingsNames) aPropList.AddProp(QString::fromLatin1(n));
}

bool TraTppTemplateDBSettingsRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    // Has to come before the loop: DataPipeline is in kSettingsNames too, and the loop would
    // describe it as a string instead of an object.
    if (is(aName, "DataPipeline")) {
        ClassPropToRec(QStringLiteral("DataPipeline"), &TppDataPipeline::staticMetaObject, false, aPropRec);
        return true;
    }
    for (const char* n : kSettingsNames)
        if (is(aName, n)) {
            PropToRec(QString::fromLatin1(n), TraDataType::daString, false, aPropRec);
            return true;
        }
    return TraTObjectRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTppTemplateDBSettingsRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    // A null object or one of another class fails the cast and goes to the base adapter, as does a
    // name without a branch here. True is returned once aValue has been filled.
    if (auto* s = qobject_cast<TppTemplateDBSettings*>(aObject)) {
        if (is(aName, "DataPipeline")) aValue = obj(s->DataPipeline());
        else if (is(aName, "Name")) aValue = s->Name();
        else if (is(aName, "NameField")) aValue = s->NameField();
        else if (is(aName, "TemplateField")) aValue = s->TemplateField();
        else return TraTObjectRTTI::GetPropValue(aObject, aName, aValue);
        return true;
    }
    return TraTObjectRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppTemplateDBSettingsRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (auto* s = qobject_cast<TppTemplateDBSettings*>(aObject)) {
        // A value that holds no object, or an object that is no pipeline, casts to null, and null
        // is then what the setter receives.
        if (is(aName, "DataPipeline")) s->SetDataPipeline(qobject_cast<TppDataPipeline*>(aValue.value<QObject*>()));
        else if (is(aName, "Name")) s->SetName(aValue.toString());
        else if (is(aName, "NameField")) s->SetNameField(aValue.toString());
        else if (is(aName, "TemplateField")) s->SetTemplateField(aValue.toString());
        else return TraTObjectRTTI::SetPropValue(aObject, aName, aValue);
        return true;
    }
    return TraTObjectRTTI::SetPropValue(aObject, aName, aValue);
}

// ---- custom template ----

void TraTppCustomTemplateRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTObjectRTTI::GetPropList(aClass, aPropList);
    for (const char* n : kCustomNames) aPropList.AddProp(QString::fromLatin1(n));
}

bool TraTppCustomTemplateRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (is(aName, "DatabaseSettings")) {
        // The true marks the property read-only, in step with SetPropValue, which refuses this
        // name and Owner.
        ClassPropToRec(QStringLiteral("DatabaseSettings"), &TppTemplateDBSettings::staticMetaObject, true, aPropRec);
        return true;
    }
    if (is(aName, "Owner")) {
        ClassPropToRec(QStringLiteral("Owner"), &TComponent::staticMetaObject, true, aPropRec);
        return true;
    }
    if (is(aName, "Format")) {
        // The record carries the name of the enum type, while GetPropValue and SetPropValue pass
        // the value itself as a plain int.
        EnumPropToRec(QStringLiteral("Format"), QStringLiteral("TppFormatType"), false, aPropRec);
        return true;
    }
    if (is(aName, "SaveTo")) {
        EnumPropToRec(QStringLiteral("SaveTo"), QStringLiteral("TppSaveToType"), false, aPropRec);
        return true;
    }
    if (is(aName, "Offset")) {
        PropToRec(QStringLiteral("Offset"), TraDataType::daInteger, false, aPropRec);
        return true;
    }
    if (is(aName, "Description") || is(aName, "FileName")) {
        // The record gets the name as spelled here, not as the caller passed it.
        PropToRec(is(aName, "FileName") ? QStringLiteral("FileName") : QStringLiteral("Description"), TraDataType::daString,
                  false, aPropRec);
        return true;
    }
    return TraTObjectRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTppCustomTemplateRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (auto* t = qobject_cast<TppCustomTemplate*>(aObject)) {
        if (is(aName, "DatabaseSettings")) aValue = obj(t->DatabaseSettings());
        else if (is(aName, "Description")) aValue = t->Description();
        else if (is(aName, "FileName")) aValue = t->FileName();
        else if (is(aName, "Format")) aValue = int(t->Format());
        else if (is(aName, "Offset")) aValue = t->Offset();
        else if (is(aName, "Owner")) aValue = obj(t->Owner());
        else if (is(aName, "SaveTo")) aValue = int(t->SaveTo());
        else return TraTObjectRTTI::GetPropValue(aObject, aName, aValue);
        return true;
    }
    return TraTObjectRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppCustomTemplateRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    // Format and SaveTo are clamped to 0..1 before the cast to their enum: a script that writes 7
    // sets 1, one that writes -3 sets 0, and text that is no number becomes 0 through toInt.
    // Offset is passed on without a limit. DatabaseSettings and Owner return false at once,
    // without asking the base adapter.
    if (auto* t = qobject_cast<TppCustomTemplate*>(aObject)) {
        if (is(aName, "Description")) t->SetDescription(aValue.toString());
        else if (is(aName, "FileName")) t->SetFileName(aValue.toString());
        else if (is(aName, "Format")) t->SetFormat(TppFormatType(qBound(0, aValue.toInt(), 1)));
        else if (is(aName, "Offset")) t->SetOffset(aValue.toInt());
        else if (is(aName, "SaveTo")) t->SetSaveTo(TppSaveToType(qBound(0, aValue.toInt(), 1)));
        else if (is(aName, "DatabaseSettings") || is(aName, "Owner")) return false;  // read-only
        else return TraTObjectRTTI::SetPropValue(aObject, aName, aValue);
        return true;
    }
    return TraTObjectRTTI::SetPropValue(aObject, aName, aValue);
}

// ---- template ----

void TraTppTemplateRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppCustomTemplateRTTI::GetPropList(aClass, aPropList);
    // FileExtension, FileFilter, Root and ReadOnly work when named but are not listed.
    for (const char* m : kTemplateMethods) aPropList.AddMethod(QString::fromLatin1(m));
}

bool TraTppTemplateRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    for (const char* m : kTemplateMethods)
        if (is(aName, m)) {
            MethodToRec(QString::fromLatin1(m), false, aPropRec);
            return true;
        }
    if (is(aName, "Root")) {
        ClassPropToRec(QStringLiteral("Root"), &QObject::staticMetaObject, true, aPropRec);
        return true;
    }
    if (is(aName, "ReadOnly")) {
        PropToRec(QStringLiteral("ReadOnly"), TraDataType::daBoolean, true, aPropRec);
        return true;
    }
    // Root and ReadOnly have been answered above, so only FileExtension and FileFilter can match
    // here and be described as strings.
    for (const char* n : kTemplateNames)
        if (is(aName, n)) {
            PropToRec(QString::fromLatin1(n), TraDataType::daString, false, aPropRec);
            return true;
        }
    return TraTppCustomTemplateRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTppTemplateRTTI::GetParams(const QString& aName) const {
    // A null list goes with methods that take no arguments: CallMethod reads nothing from aParams
    // for these names.
    for (const char* m : kTemplateMethods)
        if (is(aName, m)) return nullptr;
    return TraTppCustomTemplateRTTI::GetParams(aName);
}

bool TraTppTemplateRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    // True means that the name was found and its operation was run; it says nothing about the
    // outcome of the operation. aGet and aParams matter only when the call goes on to the base
    // adapter.
    if (auto* t = qobject_cast<TppTemplate*>(aObject)) {
        if (is(aName, "LoadFromDatabase")) t->LoadFromDatabase();
        else if (is(aName, "LoadFromFile") || is(aName, "SaveToFile")) {
            // The template's file follows the scripts' folder rule.
            const QString path = raCheckScriptPath(t->FileName());
            // LoadFromFile and SaveToFile are given no path, so the checked one has to be stored
            // in the template before they run. FileName may therefore read differently after the
            // call; an unchanged path leaves the property alone.
            if (path != t->FileName()) t->SetFileName(path);
            if (is(aName, "LoadFromFile")) t->LoadFromFile();
            else t->SaveToFile();
        } else if (is(aName, "New")) t->New();
        else if (is(aName, "SaveToDatabase")) t->SaveToDatabase();
        else return TraTppCustomTemplateRTTI::CallMethod(aObject, aName, aGet, aParams);
        return true;
    }
    return TraTppCustomTemplateRTTI::CallMethod(aObject, aName, aGet, aParams);
}

bool TraTppTemplateRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (auto* t = qobject_cast<TppTemplate*>(aObject)) {
        if (is(aName, "FileExtension")) aValue = t->FileExtension();
        else if (is(aName, "FileFilter")) aValue = t->FileFilter();
        else if (is(aName, "Root")) aValue = obj(t->Root());
        else if (is(aName, "ReadOnly")) aValue = t->IsReadOnly();
        else return TraTppCustomTemplateRTTI::GetPropValue(aObject, aName, aValue);
        return true;
    }
    return TraTppCustomTemplateRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppTemplateRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    // Root and ReadOnly are refused here, matching their read-only mark in GetPropRec. Names
    // without a branch climb to the custom template's setter, where Format and SaveTo are clamped.
    if (auto* t = qobject_cast<TppTemplate*>(aObject)) {
        if (is(aName, "FileExtension")) t->SetFileExtension(aValue.toString());
        else if (is(aName, "FileFilter")) t->SetFileFilter(aValue.toString());
        else if (is(aName, "Root") || is(aName, "ReadOnly")) return false;
        else return TraTppCustomTemplateRTTI::SetPropValue(aObject, aName, aValue);
        return true;
    }
    return TraTppCustomTemplateRTTI::SetPropValue(aObject, aName, aValue);
}

// ---- report template ----

TClass TraTppReportTemplateRTTI::RefClass() const { return &TppReportTemplate::staticMetaObject; }

bool TraTppReportTemplateRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    // Answered ahead of the inherited names and typed as a plain TComponent. There is no
    // SetPropValue at this level, so a write to Report passes the setters of both template
    // adapters unmatched and ends at TraTObjectRTTI.
    if (is(aName, "Report")) {
        ClassPropToRec(QStringLiteral("Report"), &TComponent::staticMetaObject, true, aPropRec);
        return true;
    }
    return TraTppTemplateRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTppReportTemplateRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (auto* t = qobject_cast<TppReportTemplate*>(aObject); t && is(aName, "Report")) {
        aValue = obj(t->Report());
        return true;
    }
    return TraTppTemplateRTTI::GetPropValue(aObject, aName, aValue);
}

namespace report {

void RegisterTemplateAdapters() {
    raRegisterRTTI<TraTppTemplateDBSettingsRTTI>();
    raRegisterRTTI<TraTppCustomTemplateRTTI>();
    raRegisterRTTI<TraTppTemplateRTTI>();
    raRegisterRTTI<TraTppReportTemplateRTTI>();
}

// Has to name the same adapters as RegisterTemplateAdapters, so one added there needs its line
// here. Each derived adapter goes before the one it builds on.
void UnRegisterTemplateAdapters() {
    raUnRegisterRTTI(RTTIInstance<TraTppReportTemplateRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTppTemplateRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTppCustomTemplateRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTppTemplateDBSettingsRTTI>());
}

}  // namespace report
