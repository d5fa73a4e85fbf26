#pragma once

// A report holding one object of every component and band class the adapter registry serves,
// with a code module: the set-up of the generators that draw their objects from the registry.

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/subreport.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"

#include <QString>

#include <set>
#include <utility>
#include <vector>

namespace scripttest {

struct RegistryReport {
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    TraCodeModule* module = nullptr;
    /// Each object's script name and the object (the detail band's first; the report is
    /// reached through Detail).
    std::vector<std::pair<QString, QObject*>> named;

    /// With aChildApart, a sub-report's child report is given settings apart from the report's
    /// (Columns, PageLimit, AutoStop), so that a root that reaches it instead of the report
    /// reads otherwise.
    explicit RegistryReport(bool aChildApart = true) {
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
        report->SetName(QStringLiteral("ppReport1"));
        report->SetUserName(QStringLiteral("Report1"));
        detail->SetReport(report);
        detail->SetUserName(QStringLiteral("Detail"));
        named.emplace_back(QStringLiteral("Detail"), detail);
        std::set<QString> seen{QStringLiteral("tppreport"), QStringLiteral("tppdetailband")};
        for (const TraRTTIEntry& e : raGetRTTIClassList()) {
            const TClass cls = e.Adapter->RefClass();
            const QString name = raClassName(cls);
            if (!seen.insert(name.toLower()).second)
                continue;
            const bool component = cls->inherits(&TppComponent::staticMetaObject);
            const bool band = cls->inherits(&TppBand::staticMetaObject);
            if ((!component && !band) || report::GetClass(name) != cls)
                continue;  // (only the classes a report holds, not their abstract bases)
            QObject* made = cls->newInstance(Q_ARG(TComponent*, &form));
            if (!made)
                continue;
            const QString userName = name.mid(name.startsWith(QLatin1String("Tpp")) ? 3 : 1) + QStringLiteral("1");
            made->setObjectName(QStringLiteral("pp") + userName);
            if (auto* c = qobject_cast<TppComponent*>(made)) {
                c->SetUserName(userName);
                c->SetBand(detail);
            } else if (auto* b = qobject_cast<TppBand*>(made)) {
                b->SetUserName(userName);
                b->SetReport(report);
            }
            named.emplace_back(userName, made);
            if (auto* sub = qobject_cast<TppSubReport*>(made); aChildApart && sub && sub->Report()) {
                sub->Report()->SetColumns(3);
                sub->Report()->SetPageLimit(7);
                sub->Report()->SetAutoStop(!report->AutoStop());
            }
        }
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
    }
};

}  // namespace scripttest
