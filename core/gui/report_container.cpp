/*
 * Builds the whole set of report objects for one explorer command, runs the explorer on a database
 * folder and takes everything down again. The constructor only wires: each table goes through a
 * data source into a pipeline, and the pipelines feed the data dictionary, the report's template
 * store and the explorer. Run then gives ReportDB its folder, connects it, points the designer at
 * that folder and opens the explorer, with scope guards undoing the connection and the printer
 * hook on the way out. The command handler makes a fresh container each time, so no report state
 * is carried from one command to the next.
 */
#include "core/gui/report_container.h"

#include "core/command_registry.h"
#include "core/globals.h"
#include "core/system_helpers.h"

#include "report/data/data_dictionary.h"
#include "report/data/data_settings.h"
#include "report/data/workspace_databases.h"
#include "report/designer/explorer/report_explorer.h"
#include "report/designer/gui/designer.h"
#include "report/model/band.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/page/printer_setup.h"

#include "platform/base/scope_exit.h"
#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/table.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/help.h"

#include <QApplication>

namespace {

// The tables refer to their database by this name and not by pointer, so ReportDB must carry the
// same name or they would not find it.
const QString kReportDB = QStringLiteral("ReportDB");

// Leaves the table closed: the folder it lies in is not known to ReportDB until Run sets the path.
db::Table* makeTable(TComponent* aOwner, const char* aName, const QString& aTableName) {
    auto* t = new db::Table(aOwner);
    t->setObjectName(QString::fromLatin1(aName));
    t->SetDatabaseName(kReportDB);
    t->SetTableName(aTableName);
    return t;
}

db::DataSource* makeSource(TComponent* aOwner, const char* aName, db::Table* aTable) {
    auto* s = new db::DataSource(aOwner);
    s->setObjectName(QString::fromLatin1(aName));
    s->SetDataSet(aTable);
    return s;
}

// Last link of a chain. The component name and the user name are separate: plTable has the user
// name "Table", while plFolder repeats its component name.
TppBDEPipeline* makePipeline(TComponent* aOwner, const char* aName, db::DataSource* aSource, const QString& aUserName) {
    auto* p = new TppBDEPipeline(aOwner);
    p->SetName(QString::fromLatin1(aName));
    p->SetDataSource(aSource);
    p->SetUserName(aUserName);
    p->SetVisible(false);
    return p;
}

}  // namespace

// The order of creation follows the references: pipelines before the dictionary and the report,
// both of those before the designer, and the designer before the explorer. Nothing is connected
// here; the folder is merely kept for Run.
TReportExplorer::TReportExplorer(const QString& aFolder, TComponent* AOwner) : TComponent(AOwner), m_folder(aFolder) {
    setObjectName(QStringLiteral("ReportExplorer"));
    ReportDB = new db::Database(this);
    ReportDB->setObjectName(kReportDB);
    ReportDB->SetDatabaseName(kReportDB);
    ReportDB->SetDriverName(QStringLiteral("STANDARD"));
    ReportDB->SetSessionName(QStringLiteral("Default"));

    tblFolder = makeTable(this, "tblFolder", QStringLiteral("tsFolder.db"));
    dsFolder = makeSource(this, "dsFolder", tblFolder);
    plFolder = makePipeline(this, "plFolder", dsFolder, QStringLiteral("plFolder"));
    tblItem = makeTable(this, "tblItem", QStringLiteral("tsItem.DB"));
    dsItem = makeSource(this, "dsItem", tblItem);
    plItem = makePipeline(this, "plItem", dsItem, QStringLiteral("plItem"));
    tblTable = makeTable(this, "tblTable", QStringLiteral("tsTable.db"));
    dsTable = makeSource(this, "dsTable", tblTable);
    plTable = makePipeline(this, "plTable", dsTable, QStringLiteral("Table"));
    tblField = makeTable(this, "tblField", QStringLiteral("tsField.db"));
    dsField = makeSource(this, "dsField", tblField);
    plField = makePipeline(this, "plField", dsField, QStringLiteral("Field"));

    // The data dictionary over tsTable.db and tsField.db; every field name at its default.
    ppDataDictionary = new TppDataDictionary(this);
    ppDataDictionary->SetName(QStringLiteral("ppDataDictionary"));
    {
        TppBasicDataSettings builder;
        builder.SetSessionType(report::data::kDefaultSessionType);
        builder.SetDatabaseName(kReportDB);
        ppDataDictionary->SetBuilderSettings(&builder);
    }
    ppDataDictionary->SetTablePipeline(plTable);
    ppDataDictionary->SetFieldPipeline(plField);
    ppDataDictionary->SetUserName(QStringLiteral("DataDictionary"));

    // The report: its templates are rows of tsItem.DB.
    ppReport = new TppReport(this);
    ppReport->SetName(QStringLiteral("ppReport"));
    ppReport->SetUserName(QStringLiteral("Report"));
    ppReport->SetAutoStop(false);
    if (TppPrinterSetup* setup = ppReport->PrinterSetup()) {
        setup->SetBinName(QStringLiteral("Default"));
        setup->SetDocumentName(QStringLiteral("Report"));
        setup->SetPrinterName(QStringLiteral("Default"));
        setup->SetPaperName(QStringLiteral("Letter 8 1/2 x 11 in"));
        // The paper sizes below are in thousandths of a millimetre, so the unit is switched for
        // the assignments and put back afterwards. 215900 is 215.9 mm or 8.5 inches, 279401 is 11
        // inches to within rounding, and each margin of 6350 is a quarter inch.
        const TppUnitType units = setup->Units();
        setup->SetUnits(TppUnitType::utMMThousandths);
        setup->SetPaperWidth(215900);
        setup->SetPaperHeight(279401);
        setup->SetMarginBottom(6350);
        setup->SetMarginLeft(6350);
        setup->SetMarginRight(6350);
        setup->SetMarginTop(6350);
        setup->SetUnits(units);
    }
    // The template store uses plItem, the same pipeline the explorer lists its items from, so what
    // the explorer shows and what the report loads or saves are the same rows. The Name column
    // identifies a report and the Template column holds it.
    TppReportTemplate* t = ppReport->Template();
    t->SetSaveTo(TppSaveToType::stDatabase);
    t->DatabaseSettings()->SetDataPipeline(plItem);
    t->DatabaseSettings()->SetNameField(QStringLiteral("Name"));
    t->DatabaseSettings()->SetTemplateField(QStringLiteral("Template"));
    ppReport->SetAllowPrintToFile(true);
    ppReport->SetTextFileName(QStringLiteral("Dossara.txt"));
    ppReport->SetTextFileType(TppFileType::ftTab);
    // The bands must exist before their heights can be set, and a getter may return null, hence
    // the checks. The heights are thousandths of a millimetre too: 13229 is about 13.2 mm.
    ppReport->CreateDefaultBands();
    if (TppBand* b = ppReport->GetHeaderBand()) b->SetmmHeight(13229);
    if (TppBand* b = ppReport->GetDetailBand()) b->SetmmHeight(28840);
    if (TppBand* b = ppReport->GetFooterBand()) b->SetmmHeight(13229);
    // Comes after the last setup step, so that the defaults assigned above do not count as a
    // change to the report.
    ppReport->SetModified(false);

    // The designer with data settings over ReportDB and the dictionary.
    ppDesigner = new TppDesigner(this);
    ppDesigner->SetName(QStringLiteral("ppDesigner"));
    ppDesigner->SetCaption(QStringLiteral("Marlisk"));
    ppDesigner->SetAllowDataSettingsChange(true);
    {
        TppDataSettings settings;
        settings.SetSessionType(report::data::kDefaultSessionType);
        // A provisional name: Run replaces it with the one the data workspace gives the folder.
        // The rest of these settings stays in force.
        settings.SetDatabaseName(kReportDB);
        settings.SetAllowEditSQL(true);
        settings.SetDatabaseType(TppDatabaseType::dtParadox);
        settings.SetDataDictionary(ppDataDictionary);
        settings.SetSQLType(TppSQLType::sqBDELocal);
        settings.SetUseDataDictionary(true);
        ppDesigner->SetDataSettings(&settings);
    }
    ppDesigner->SetReport(ppReport);
    ppDesigner->SetWindowLeft(100);
    ppDesigner->SetWindowTop(50);
    ppDesigner->SetWindowWidth(600);
    ppDesigner->SetWindowHeight(400);
    ppDesigner->SetPosition(TppFormPosition::poScreenCenter);

    // The explorer: Open previews, Design is its own command.
    ppReportExplorer = new TppReportExplorer(this);
    ppReportExplorer->SetName(QStringLiteral("ppReportExplorer"));
    ppReportExplorer->SetDesigner(ppDesigner);
    ppReportExplorer->SetFolderPipeline(plFolder);
    ppReportExplorer->SetItemPipeline(plItem);
    ppReportExplorer->SetItemAction(TppItemActionType::iaOpenToPreview);
    ppReportExplorer->SetFormCaption(QStringLiteral("Report Explorer"));
    ppReportExplorer->SetFormPosition(TppFormPosition::poScreenCenter);
    ppReportExplorer->SetFormLeft(100);
    ppReportExplorer->SetFormTop(50);
    ppReportExplorer->SetFormWidth(600);
    ppReportExplorer->SetFormHeight(400);

    // As after reading a form: the designer's window takes its own saved size ("Designer
    // Position" of Marlisk.ini, or its default) over the one given above; it opens centred.
    ppDesigner->Loaded();
}

TReportExplorer::~TReportExplorer() {
    // The explorer and the designer go before the tables they read.
    delete ppReportExplorer;
    // The designer refers to ppReport through SetReport, so it has to go before the report does.
    // The components not deleted here are left to their owner's clean-up, which follows this body.
    delete ppDesigner;
    delete ppReport;
}

// Reports both kinds of failure to the user itself and returns nothing, so a caller cannot tell a
// failed run from a finished one.
void TReportExplorer::Run() {
    // Declared first and therefore run last, after the printer hook is restored and the workspace
    // object is gone. It also covers the early return and an exception.
    const auto disconnect = base::ScopeExit([this] { ReportDB->SetConnected(false); });
    // The path is a connection parameter, so the database is closed before it changes and opened
    // afterwards. A folder C:\Data gives the parameter PATH=C:\Data.
    ReportDB->SetConnected(false);
    ReportDB->SetParams({QStringLiteral("PATH=") + m_folder});
    try {
        ReportDB->SetConnected(true);
    } catch (const db::EDBEngineError& e) {
        // The first entry of the engine's error list is preferred; the exception's own code serves
        // when that list is empty.
        const int code = e.ErrorCount() > 0 ? e.Errors(0).ErrorCode : e.Code();
        // Both places are filled by one call of arg, so a percent sign with a digit inside the
        // engine's text is not taken for a place to fill.
        const QString text = QStringLiteral("Unable to connect to the database. There may be a configuration problem.\r"
                                            "The database engine's error message is \"%1\".\r"
                                            "The database in \"%2\" cannot be opened.\r"
                                            "Press F1 for help.")
                                 .arg(core::GetEngineErrorText(code), m_folder);
        ui::Message(text, ui::MessageKind::Error, ui::Button::Ok, 10003);
        return;
    }
    // The open database is a database of the data workspace, under its folder's name: new data
    // views of the designer read its tables.
    report::data::WorkspaceDatabases databases;
    // The local databases object lives until Run ends, and so spans the whole time the explorer
    // and the designer are open.
    ppDesigner->DataSettings()->SetDatabaseName(databases.AddFolder(m_folder));
    // Print and Print Preview run through a producer with the container's output settings.
    const report::ReportPrinter previous = report::SetExplorerReportPrinter([](TppReport* aReport, const QString& aDevice) {
        TppProducer producer;
        report::ReportPageSource pages(aReport);
        producer.SetPageSource(&pages);  // the report's own producer settings and printer
        // The container offers both files; a report without file names of its own writes the
        // container's.
        producer.SetAllowPrintToArchive(true);
        producer.SetAllowPrintToFile(true);
        if (aReport->ArchiveFileName().isEmpty()) producer.SetArchiveFileName(QStringLiteral("Dossara.raf"));
        // The tab-separated type goes together with the default name: a report that names its own
        // text file keeps its own file type as well.
        if (aReport->TextFileName().isEmpty()) {
            producer.SetTextFileName(QStringLiteral("Dossara.txt"));
            producer.SetTextFileType(TppFileType::ftTab);
        }
        producer.SetDeviceType(aDevice);
        // Modal, so that Print comes back after the preview has closed; the producer and the page
        // source are locals of this call and must outlast the preview.
        producer.SetModalPreview(true);
        producer.Print();
    });
    // The printer hook is set through a free function and would outlive this container, so the
    // earlier one is put back however Run ends.
    const auto restorePrinter = base::ScopeExit([previous] { report::SetExplorerReportPrinter(previous); });
    if (!ppReportExplorer->Execute()) {
        ui::Beep();
        ui::Message(QStringLiteral("Unable to start the Report Explorer. The error is \"%1\". Press F1 for Help.")
                        .arg(ppReportExplorer->ErrorMessage()),
                    ui::MessageKind::Error, ui::Button::Ok, 10143);
    }
}

namespace core {

void RunReportExplorer() {
    // The folder is read when the command runs, not when it is installed, so a database opened in
    // between is the one used.
    TReportExplorer container(Globals().CurrentFolder);
    container.Run();
}

void InstallReportExplorer() { RegisterCommand(QStringLiteral("A_ViewReports"), [] { RunReportExplorer(); }); }

void RemoveReportExplorer() { RegisterCommand(QStringLiteral("A_ViewReports"), {}); }

}  // namespace core
