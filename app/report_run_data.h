#pragma once

// The data workspace's part of report-run: a run on a database folder points the query data
// views' databases at that folder, and their pipelines are fed by the views, not bound to
// tables.

#include <QString>

#include <memory>
#include <vector>

class QObject;

namespace report_run {

/// True for a pipeline that a data view of the template feeds.
bool IsDataViewPipeline(const QObject* aPipeline);
/// Opens, on aFolder, each database the query views of aForm name that is not open yet;
/// aKeep holds them for the run.
void ConnectQueryDatabases(QObject* aForm, const QString& aFolder, std::vector<std::unique_ptr<QObject>>& aKeep);

}  // namespace report_run
