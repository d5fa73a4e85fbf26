/*
 * Ties a module, the root of its own tree of children, to the report that hosts it. SetReport
 * moves the module between hosts, and Notify reacts to what the report announces. Emptying the
 * module or loading a template replaces its contents, so both paths remember the report beforehand
 * and set it again afterwards.
 */
#include "report/model/module.h"

TppReportModule::TppReportModule(TComponent* AOwner) : TppRelative(AOwner) { AddState(ppsModule); }

TppReportModule::~TppReportModule() {
    // Set before detaching, so that anything the host triggers meanwhile finds SetModified doing
    // nothing and OnChildRemoving silent.
    SetComponentState(csDestroying, true);
    if (TppReportModuleHost* h = host()) h->DetachModule(this);
    m_report = nullptr;
    m_template.reset();
}

TppReportModuleHost* TppReportModule::host() const { return dynamic_cast<TppReportModuleHost*>(m_report.data()); }

// host() is derived from m_report, so the old host is detached before the assignment and the new
// one attached after it. The same report again is a no-op, which avoids a second attach.
void TppReportModule::SetReport(TppRelative* aReport) {
    if (aReport == m_report.data()) return;
    if (TppRelative* old = Report()) {
        if (TppReportModuleHost* h = host()) h->DetachModule(this);
        RemoveNotify(old);
    }
    m_report = aReport;
    ppNamesChanged();  // the module's scripts reach the objects of another report
    if (aReport) {
        AddNotify(aReport);
        if (TppReportModuleHost* h = host()) h->AttachModule(this);
    }
}

// A parent that is not a module host is ignored and the present report stays; null detaches.
void TppReportModule::SetParent(TppRelative* aParent) {
    if (!aParent || dynamic_cast<TppReportModuleHost*>(aParent)) SetReport(aParent);
}

// Changes made while reading, loading or destroying do not count. True reaches the host even when
// the flag was already set; false just clears the flag.
void TppReportModule::SetModified(bool aValue) {
    if (HasState(csReading | csLoading | csDestroying)) return;
    m_modified = aValue;
    if (aValue)
        if (TppReportModuleHost* h = host()) h->ModuleModified(this);
}

std::unique_ptr<TppReportModuleTemplate> TppReportModule::CreateTemplate() {
    return std::make_unique<TppReportModuleTemplate>(this);
}

TppReportModuleTemplate* TppReportModule::Template() {
    if (!m_template) m_template = CreateTemplate();
    return m_template.get();
}

void TppReportModule::SetTemplate(TppTemplate* aTemplate) {
    if (aTemplate) Template()->Assign(aTemplate);
}

void TppReportModule::LanguageChanged() {
    if (OnLanguageChanged) OnLanguageChanged(this);
}

void TppReportModule::AddChild(TppRelative* aChild) {
    if (!aChild || IndexOfChild(aChild) >= 0) return;
    // ppsModule marks a module without children: the constructor sets it, the first child clears
    // it, and RemoveChild restores it after the last.
    if (State() & ppsModule) RemoveState(ppsModule);
    TppRelative::AddChild(aChild);
    SetModified(true);
    if (OnChildAdded) OnChildAdded(aChild);
}

void TppReportModule::InsertChild(int aIndex, TppRelative* aChild) {
    if (!aChild || IndexOfChild(aChild) >= 0) return;
    if (State() & ppsModule) RemoveState(ppsModule);
    TppRelative::InsertChild(aIndex, aChild);
    SetModified(true);
    if (OnChildAdded) OnChildAdded(aChild);
}

int TppReportModule::RemoveChild(TppRelative* aChild) {
    if (IndexOfChild(aChild) < 0) return -1;
    // Called while the child is still in the list, so a handler can look up its place.
    if (OnChildRemoving && !HasState(csDestroying)) OnChildRemoving(aChild);
    const int index = TppRelative::RemoveChild(aChild);
    if (ChildCount() == 0) AddState(ppsModule);
    SetModified(true);
    return index;
}

void TppReportModule::Transfer(TPersistent* aSource) {
    auto* source = qobject_cast<TppReportModule*>(aSource);
    TppRelative::Transfer(aSource);
    if (source) SetReport(source->Report());
}

void TppReportModule::Empty() {
    TppRelative* report = Report();
    // Makes a blank object of the same run-time class, which needs an invokable constructor taking
    // a TComponent*; without one the contents stay as they are.
    std::unique_ptr<QObject> fresh(metaObject()->newInstance(Q_ARG(TComponent*, nullptr)));
    if (auto* empty = qobject_cast<TppRelative*>(fresh.get())) Transfer(empty);
    // Transfer also took over the blank module's report, hence the one saved above is set again.
    SetReport(report);
}

void TppReportModule::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppRelative::Notify(aCommunicator, aOperation);
    if (!aCommunicator || static_cast<QObject*>(aCommunicator) != m_report.data()) return;
    switch (aOperation) {
    // The report is going away: the pointer is dropped without calling DetachModule on it.
    case ppopRemove: m_report = nullptr; break;
    case ppopReportReset: ReportDestroying(); break;
    case ppopLanguageChange: LanguageChanged(); break;
    default: break;
    }
}

// ---- module template ----

TppReportModuleTemplate::TppReportModuleTemplate(TppReportModule* aModule) : report::RelativeTemplate(aModule) {}

TppReportModule* TppReportModuleTemplate::Module() const { return qobject_cast<TppReportModule*>(Owner()); }

bool TppReportModuleTemplate::PreserveSettings() {
    // Must run before TakeContents, which hands this report back to the module once the loaded
    // contents have replaced its own.
    m_report = Module() ? Module()->Report() : nullptr;
    return report::RelativeTemplate::PreserveSettings();
}

void TppReportModuleTemplate::TakeContents(TppRelative& aLoaded) {
    report::RelativeTemplate::TakeContents(aLoaded);
    if (TppReportModule* m = Module()) m->SetReport(m_report);
}

void TppReportModuleTemplate::New() {
    if (TppReportModule* m = Module()) m->Empty();
    TppTemplate::New();
}
