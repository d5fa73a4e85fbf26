/*
 * Builds table files for the report tests, reads them back, sets up paper and prints a report to
 * an archive. makeTable writes through db::Table, while sqlRows queries the finished file with
 * sqlite3 itself, so a report can be checked against rows that did not pass through the program's
 * own table reader. The helpers keep no state between calls.
 */
#include "report/output/tests/shape_support.h"

#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/page/printer_setup.h"

#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <sqlite3.h>

namespace shapesupport {

std::vector<QStringList> sqlRows(const QString& aFile, const QString& aQuery) {
    std::vector<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(aFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand out a handle even when it fails, so it must be closed here too;
        // closing a null handle does nothing.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    // A query that does not compile leaves st null: the loop is skipped, finalizing null does
    // nothing, and the caller gets no rows, just as for an empty result.
    if (sqlite3_prepare_v2(db, aQuery.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            rows.push_back(row);
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

void makeTable(const QString& aFolder, const QString& aName, const db::TableDef& aDef,
               const std::vector<QVariantList>& aRows) {
    db::CreateTableFile(aFolder, aName, aDef, true);
    db::Table t;
    t.SetDatabaseName(aFolder);
    t.SetTableName(aName);
    t.Open();
    t.StartBatch();
    for (const QVariantList& row : aRows) {
        t.Append();
        // Values go to fields by position, so a row shorter than the definition leaves its last
        // fields unset.
        for (int i = 0; i < row.size(); ++i) t.Fields(i)->SetValue(row.at(i));
        t.Post();
    }
    t.EndBatch(true);
}

void setPaper(TppPrinterSetup* aSetup, int aWidth, int aHeight, int aLeft, int aRight, int aTop, int aBottom) {
    // The units come first so that the values below are set as millimetres. The cast to float
    // keeps fractions: 12500 becomes 12.5, where an integer division would give 12.
    aSetup->SetUnits(TppUnitType::utMillimeters);
    aSetup->SetPaperWidth(float(aWidth) / kMm);
    aSetup->SetPaperHeight(float(aHeight) / kMm);
    aSetup->SetMarginLeft(float(aLeft) / kMm);
    aSetup->SetMarginRight(float(aRight) / kMm);
    aSetup->SetMarginTop(float(aTop) / kMm);
    aSetup->SetMarginBottom(float(aBottom) / kMm);
}

void printArchive(TppReport* aReport, const QString& aFile) {
    TppProducer producer;
    report::ReportPageSource source(aReport);
    producer.SetPageSource(&source);
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    producer.SetArchiveFileName(aFile);
    producer.SetDeviceType(QStringLiteral("ArchiveFile"));
    producer.Print();
}

}  // namespace shapesupport
