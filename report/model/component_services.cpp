/*
 * Creates report components on behalf of a communicator and lists those it can refer to. Creation
 * looks up the report behind the communicator, lets the installed designer creator try first when
 * that report has a designer, and otherwise instantiates the class through Qt's meta-object and
 * gives it default names. The installed creator is shared by the whole process. A pick list is
 * filled once in its constructor and holds plain pointers, so it must not outlive the components
 * it lists.
 */
#include "report/model/component_services.h"

#include "report/model/band.h"
#include "report/model/component.h"
#include "report/model/custom_report.h"

#include <QStringList>

#include <algorithm>

namespace report {

namespace {
DesignerComponentCreator& installedCreator() {
    // Built on first use, so a designer that installs its creator during static initialisation
    // finds the object ready.
    static DesignerComponentCreator creator;
    return creator;
}
}  // namespace

DesignerComponentCreator SetDesignerComponentCreator(DesignerComponentCreator aCreator) {
    // The old creator is handed back so that the caller can restore it; an empty function switches
    // designer creation off, as ppCreateComponent tests it before calling.
    DesignerComponentCreator old = std::move(installedCreator());
    installedCreator() = std::move(aCreator);
    return old;
}

}  // namespace report

namespace {

TppCustomReport* reportOf(TppCommunicator* aCommunicator) {
    if (auto* r = qobject_cast<TppCustomReport*>(aCommunicator)) return r;
    if (auto* b = qobject_cast<TppBand*>(aCommunicator)) return b->Report();
    if (auto* c = qobject_cast<TppComponent*>(aCommunicator)) return c->Band() ? c->Band()->Report() : nullptr;
    return nullptr;
}

}  // namespace

TComponent* ppCreateComponent(TppCommunicator* aCommunicator, TClass aClass) {
    if (!aCommunicator || !aClass) return nullptr;
    TppCustomReport* report = reportOf(aCommunicator);
    if (report && report->ReportDesigner() && report::installedCreator())
        if (TComponent* made = report::installedCreator()(report, aClass)) return made;
    TComponent* owner = report ? report->Owner() : aCommunicator->Owner();
    if (!owner) owner = report ? static_cast<TComponent*>(report) : static_cast<TComponent*>(aCommunicator);
    // newInstance finds only constructors marked Q_INVOKABLE that take a TComponent*; for another
    // class it answers null, and the function then ends with null below.
    QObject* created = aClass->newInstance(Q_ARG(TComponent*, owner));
    auto* component = qobject_cast<TComponent*>(created);
    if (!component) {
        delete created;
        return nullptr;
    }
    if (auto* communicator = qobject_cast<TppCommunicator*>(component)) {
        QString name;
        communicator->GetDefaultName(communicator, name);
        communicator->SetName(name);
        QString userName;
        communicator->GetDefaultUserName(communicator, userName);
        communicator->SetUserName(userName);
    }
    return component;
}

TppCommunicatorPickList::TppCommunicatorPickList(TppCommunicator* aCommunicator, TClass aClass) {
    if (!aCommunicator || !aClass) return;
    const QObject* scope = aCommunicator->Owner() ? static_cast<QObject*>(aCommunicator->Owner()) : aCommunicator;
    // A child report has no owner of its own (nor the components made in it): what it can
    // refer to are the components beside its main report, the report's pipelines and data
    // views among them.
    auto* report = qobject_cast<const TppCustomReport*>(scope);
    if (!report) report = qobject_cast<const TppCustomReport*>(aCommunicator);
    if (report && !report->Owner())
        if (const TppCustomReport* main = report->GetMainReport(); main && main != report && main->Owner())
            scope = main->Owner();
    for (QObject* child : scope->children()) {
        auto* c = qobject_cast<TppCommunicator*>(child);
        if (!c || !c->metaObject()->inherits(aClass)) continue;
        m_items.append({c->UserName().isEmpty() ? c->objectName() : c->UserName(), c});
    }
    // The sort is stable, so components with equal names keep their child order and IndexOf finds
    // the first of them.
    std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
}

int TppCommunicatorPickList::IndexOf(const QString& aName) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items.at(i).first.compare(aName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QStringList TppCommunicatorPickList::Names() const {
    QStringList out;
    for (const auto& item : m_items) out << item.first;
    return out;
}
