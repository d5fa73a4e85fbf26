#pragma once

// The records manager's way into the report library: View > Report Explorer makes the report
// container over the open database's folder, runs the report explorer on the database's
// report tables (tsFolder.db, tsItem.DB, with the data dictionary tsTable.db and tsField.db)
// and frees everything again when the explorer closes.

#include "report/page/class_library.h"

#include <QString>

namespace db {
class DataSource;
class Database;
class Table;
}  // namespace db
class TppBDEPipeline;
class TppDataDictionary;
class TppDesigner;
class TppReport;
class TppReportExplorer;

/// The container: it owns every report object one Report Explorer command needs and is never
/// shown. Made with the database folder, it sets up its components as the records manager's
/// report store wants them; Run connects `ReportDB`, runs the explorer and tells the user when
/// either fails.
class TReportExplorer : public TComponent {
    Q_OBJECT
public:
    explicit TReportExplorer(const QString& aFolder, TComponent* AOwner = nullptr);
    ~TReportExplorer() override;

    /// Connects ReportDB, runs the explorer modally; shows the container's messages
    /// (help 10003, 10143) on failure. ReportDB is disconnected afterwards in every case.
    void Run();

    // The components of the container (the names the form gives them).
    db::Database* ReportDB = nullptr;
    db::Table* tblFolder = nullptr;
    db::DataSource* dsFolder = nullptr;
    TppBDEPipeline* plFolder = nullptr;
    db::Table* tblItem = nullptr;
    db::DataSource* dsItem = nullptr;
    TppBDEPipeline* plItem = nullptr;
    db::Table* tblTable = nullptr;
    db::DataSource* dsTable = nullptr;
    TppBDEPipeline* plTable = nullptr;
    db::Table* tblField = nullptr;
    db::DataSource* dsField = nullptr;
    TppBDEPipeline* plField = nullptr;
    TppDataDictionary* ppDataDictionary = nullptr;
    TppReport* ppReport = nullptr;
    TppDesigner* ppDesigner = nullptr;
    TppReportExplorer* ppReportExplorer = nullptr;

private:
    QString m_folder;
};

namespace core {

/// Runs one Report Explorer command on the open database (Globals().CurrentFolder): the
/// container is made, run and freed.
void RunReportExplorer();

/// Registers RunReportExplorer as the handler of A_ViewReports (an empty registration is made
/// by RemoveReportExplorer).
void InstallReportExplorer();
void RemoveReportExplorer();

}  // namespace core
