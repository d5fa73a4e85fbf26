/*
 * Tells pipelines fed by a data view from the others, and opens the databases that a form's query
 * views name, handing their ownership to the caller.
 */
#include "app/report_run_data.h"

#include "report/data/query_data_view.h"
#include "report/model/data_pipeline.h"

#include "platform/db/database.h"

#include <QFileInfo>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace report_run {

bool IsDataViewPipeline(const QObject* aPipeline) {
    // The cast gives null for a null pointer or another class, so both answer false.
    const auto* pipeline = qobject_cast<const TppDataPipeline*>(aPipeline);
    return pipeline && pipeline->DataView();
}

void ConnectQueryDatabases(QObject* aForm, const QString& aFolder, std::vector<std::unique_ptr<QObject>>& aKeep) {
    for (TdaQueryDataView* view : aForm->findChildren<TdaQueryDataView*>()) {
        const QString name = view->SQL() ? view->SQL()->DatabaseName() : QString();
        // A view without SQL has an empty name here; a relative name is tested as a folder against
        // the working directory, not aFolder.
        if (name.isEmpty() || db::Database::FindDatabase(name) || QFileInfo(name).isDir()) continue;
        auto database = std::make_unique<db::Database>();
        database->SetDatabaseName(name);
        database->SetDirectory(aFolder);
        database->SetDriverName(QStringLiteral("STANDARD"));
        database->Open();
        // Stored only after Open returns: if it throws, this database is destroyed and aKeep holds
        // just the earlier ones.
        aKeep.push_back(std::move(database));
    }
}

}  // namespace report_run
