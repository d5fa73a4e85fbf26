/*
 * Builds a two-column report over the sample's Packages table through the query objects, stores
 * it, and runs test steps on it inside the Report Explorer. The query is completed first, because
 * the text components take their fields from its selection and its pipeline. A stored report
 * becomes both a template file and a tsItem.DB row, and the explorer steps then find that row by
 * its name in the root folder. Page counts come from running an external program and reading its
 * text output.
 */
#include "app/tests/package_report.h"

#include "core/gui/main_form.h"

#include "report/data/data_view.h"
#include "report/data/engine_plugin.h"
#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/report_explorer.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/text_components.h"

#include "platform/base/day_time.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include "testsupport/dialog_answerer.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace coretest {
namespace {

/// The index of the entry named `aName` in `aList`; -1 when none.
template <typename List, typename NameOf>
int indexOfName(const List& aList, const QString& aName, NameOf aNameOf) {
    // Compares names exactly, case included, and returns the first match. The getter passed in
    // lets the same search serve tables and fields.
    for (int i = 0; i < int(aList.size()); ++i)
        if (aNameOf(aList[i]) == aName) return i;
    return -1;
}

}  // namespace

PackageReport BuildPackageReport(TComponent& aOwner, const QString& aPriority, bool aAskPriority, int aBandHeight) {
    // Stays all null until the last step, so each early return hands back null parts even though
    // the objects created by then remain with aOwner.
    PackageReport made;
    auto* r = new TppReport(&aOwner);
    r->SetName(QStringLiteral("ppReport"));
    auto* module = TppReportModule::CreateForReport<TdaDataModule>(r);
    auto* view = new TdaBDEQueryDataView(&aOwner);
    view->SetParent(module);
    view->SetReport(r);
    TdaSQL* sql = view->SQL();
    sql->SetDatabaseName(QStringLiteral("Sample"));
    sql->SetDatabaseType(TppDatabaseType::dtParadox);
    sql->SetSQLType(TppSQLType::sqBDELocal);
    view->CreateDataPipelines();
    const auto tableName = [](const TdaTable* t) { return t->TableName(); };
    const auto fieldName = [](const TdaField* f) { return f->FieldName(); };
    sql->SelectTable(indexOfName(sql->UnselectedTables(), QStringLiteral("Packages.DB"), tableName), -1);
    // A gtest ASSERT cannot be used in a function that returns a value, so an EXPECT is paired
    // with a plain return. A missing table, searched as index -1, is meant to show up here.
    EXPECT_EQ(sql->SelectedTableCount(), 1);
    if (sql->SelectedTableCount() != 1) return made;
    // The index is looked up again for each field, so it stays right if selecting one changes the
    // list of available fields.
    for (const char* field : {"Package", "Priority"})
        sql->SelectField(indexOfName(sql->AvailableSelectFields(), QString::fromLatin1(field), fieldName));
    sql->AddOrderByField(indexOfName(sql->AvailableOrderByFields(), QStringLiteral("Package"), fieldName));
    TdaCriteria* priority = sql->AddCriteria(indexOfName(sql->AvailableCriteriaFields(), QStringLiteral("Priority"), fieldName));
    EXPECT_NE(priority, nullptr);
    if (!priority) return made;
    if (aAskPriority) priority->Field()->SetAutoSearch(true);
    priority->SetValue(aPriority);
    EXPECT_TRUE(sql->ValidateSQL());
    view->AssignSQL(nullptr);
    // The report and its texts share this pipeline, so each text shows the record the detail band
    // is being printed for.
    r->SetDataPipeline(view->DataPipelines(0));
    auto* detail = new TppDetailBand(&aOwner);
    detail->SetName(QStringLiteral("ppDetailBand1"));
    detail->SetReport(r);
    detail->SetmmHeight(aBandHeight);
    for (int i = 0; i < sql->SelectFieldCount(); ++i) {
        auto* text = new TppDBText(&aOwner);
        text->SetName(QStringLiteral("ppDBText%1").arg(i + 1));
        text->SetBand(detail);
        // The first value moves by 90000 per field: 10000 for Package (i = 0), 100000 for Priority
        // (i = 1).
        text->SetmmBounds(10000 + 90000 * i, 500, 5000, 85000);
        text->SetDataPipeline(view->DataPipelines(0));
        text->SetDataField(sql->SelectFields(i)->SQLFieldName());
    }
    made = {r, view, detail};
    return made;
}

void SaveReport(TppReport& aReport, const QString& aFile, const QString& aDatabase, const QString& aName,
                const QDateTime& aModified) {
    aReport.Template()->SetFileName(aFile);
    aReport.Template()->SaveToFile();
    // The row is filled from the file just written, so both hold the same bytes. If the file
    // cannot be opened, the assertion leaves before a row is appended.
    QFile file(aFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    db::Table items;
    items.SetDatabaseName(aDatabase);
    items.SetTableName(QStringLiteral("tsItem.DB"));
    items.Open();
    items.Append();
    items.FieldByName(QStringLiteral("FolderId"))->SetAsInteger(kppRootFolder);
    items.FieldByName(QStringLiteral("Name"))->SetAsString(aName);
    items.FieldByName(QStringLiteral("ItemType"))->SetAsInteger(kppReportItem);
    // Read once and kept, since a second readAll would find the file at its end and return
    // nothing.
    const QByteArray bytes = file.readAll();
    items.FieldByName(QStringLiteral("Size"))->SetAsInteger(int(bytes.size()));
    items.FieldByName(QStringLiteral("Modified"))->SetAsDateTime(base::DateTimeToDays(aModified));
    items.FieldByName(QStringLiteral("Template"))->SetAsBytes(bytes);
    items.Post();
}

void InReportExplorer(TMainForm& aMainWindow, testsupport::DialogAnswerer& aAnswers, const QString& aItem,
                      std::function<void(TppReportExplorerForm&)> aBody) {
    // The handler is registered before the action is triggered, because it has to be waiting when
    // the explorer opens.
    aAnswers.ExpectModal<TppReportExplorerForm>([aItem, body = std::move(aBody)](TppReportExplorerForm& w) {
        w.SelectFolder(kppRootFolder);
        w.ItemList()->SelectItem(aItem);
        EXPECT_EQ(w.ItemList()->GetSelectedName(), aItem);
        w.SetTreeFocused(false);
        // The body is skipped when the item was not selected, but the window is still closed so
        // that the modal call can return.
        if (w.ItemList()->GetSelectedName() == aItem) body(w);
        w.close();
    });
    aMainWindow.A_ViewReports->trigger();
}

QString ProgramOutput(const QString& aProgram, const QStringList& aArguments) {
    QProcess p;
    p.start(aProgram, aArguments);
    // Waits at most 60 seconds. A program that cannot be started yields an empty string.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfPageCount(const QString& aFile) {
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(ProgramOutput(QStringLiteral("pdfinfo"), {aFile}));
    // A line such as "Pages:   7" gives 7; empty output has no match and gives -1.
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

}  // namespace coretest
