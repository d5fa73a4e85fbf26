#pragma once

// The master/detail fixture of the report tests that check what a job printed against what
// SQL answers on the same files: small tables of our own (Masters.DB, Details.DB) and a
// report over the masters whose detail band may hold a sub-report over the linked details.

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/db_pipeline.h"
#include "report/model/group.h"
#include "report/model/report.h"
#include "report/model/subreport.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"

#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QTemporaryDir>

#include <map>
#include <vector>

namespace reporttest {


constexpr int kMm = 1000;

struct DetailRow {
    int mid;
    QString tag;
    QString colour;
};

/// Masters.DB (MID, Tag) and Details.DB (MID, DNo, Tag, Colour, Amount) in a folder of their
/// own; the detail's primary index is MID;DNo unless another order is asked for.
struct Tables {
    QTemporaryDir dir;

    Tables(int aMasters, const std::vector<DetailRow>& aDetails, bool aDetailByTag = false) {
        db::TableDef m;
        m.Fields = {{"MID", db::FieldType::ftInteger, 0, true}, {"Tag", db::FieldType::ftString, 20, false}};
        m.Indexes = {{"", "MID", db::IndexOption::ixPrimary}};
        db::TableDef d;
        d.Fields = {{"MID", db::FieldType::ftInteger, 0, true},
                    {"DNo", db::FieldType::ftInteger, 0, true},
                    {"Tag", db::FieldType::ftString, 20, false},
                    {"Colour", db::FieldType::ftString, 20, false},
                    {"Amount", db::FieldType::ftInteger, 0, false}};
        d.Indexes = {{"", "MID;DNo", db::IndexOption::ixPrimary}};
        if (aDetailByTag) d.Indexes.push_back({"ByTag", "Tag", db::IndexOption::ixCaseInsensitive});
        db::CreateTableFile(dir.path(), "Masters.DB", m, true);
        db::CreateTableFile(dir.path(), "Details.DB", d, true);
        db::Table masters, details;
        for (auto [t, name] : {std::pair{&masters, "Masters.DB"}, std::pair{&details, "Details.DB"}}) {
            t->SetDatabaseName(dir.path());
            t->SetTableName(QString::fromLatin1(name));
            t->Open();
        }
        for (int i = 1; i <= aMasters; ++i) {
            masters.Append();
            masters.Fields(0)->SetValue(i);
            masters.Fields(1)->SetValue(QStringLiteral("MASTER %1").arg(i));
            masters.Post();
        }
        int no = 0;
        for (const DetailRow& r : aDetails) {
            details.Append();
            details.Fields(0)->SetValue(r.mid);
            details.Fields(1)->SetValue(++no);
            details.Fields(2)->SetValue(r.tag);
            details.Fields(3)->SetValue(r.colour);
            details.Fields(4)->SetValue(no);
            details.Post();
        }
    }
    QString file(const char* aName) const { return dir.filePath(QString::fromLatin1(aName)); }
    /// The detail tags SQL gives, in key order.
    QStringList detailTags() const {
        return sqlColumn(file("Details.DB"), QStringLiteral("SELECT Tag FROM \"Details.DB\" ORDER BY MID, DNo"));
    }
};

/// n rows under each of the masters 1..aMasters, tagged "R<master>-<row>".
inline std::vector<DetailRow> rowsPerMaster(int aMasters, int aRows, int aGroupSize = 0) {
    std::vector<DetailRow> rows;
    for (int m = 1; m <= aMasters; ++m)
        for (int r = 1; r <= aRows; ++r)
            rows.push_back({m, QStringLiteral("R%1-%2").arg(m).arg(r, 2, 10, QLatin1Char('0')),
                            aGroupSize > 0 ? QStringLiteral("G%1").arg((r - 1) / aGroupSize) : QStringLiteral("G")});
    return rows;
}

/// A report over the masters whose detail band holds a sub-report over the linked details.
struct MasterDetailReport {
    Tables& tables;
    db::Table masterTable, detailTable;
    db::DataSource masterSource, detailSource;
    TComponent form;
    TppDBPipeline* plMaster = nullptr;
    TppDBPipeline* plDetail = nullptr;
    TppReport* report = nullptr;
    TppDetailBand* detail = nullptr;
    TppSubReport* sub = nullptr;
    TppChildReport* child = nullptr;
    TppBand* rows = nullptr;

    explicit MasterDetailReport(Tables& aTables, int aPageHeight = 120 * kMm) : tables(aTables) {
        for (auto [t, name] : {std::pair{&masterTable, "Masters.DB"}, std::pair{&detailTable, "Details.DB"}}) {
            t->SetDatabaseName(tables.dir.path());
            t->SetTableName(QString::fromLatin1(name));
        }
        masterSource.SetDataSet(&masterTable);
        detailSource.SetDataSet(&detailTable);
        plMaster = new TppDBPipeline(&form);
        plMaster->SetName("plMaster");
        plMaster->SetDataSource(&masterSource);
        plDetail = new TppDBPipeline(&form);
        plDetail->SetName("plDetail");
        plDetail->SetDataSource(&detailSource);
        plDetail->SetMasterDataPipeline(plMaster);
        plDetail->AddMasterFieldLink(QStringLiteral("MID"), QStringLiteral("MID"));
        report = new TppReport(&form);
        report->SetName("rptMasters");
        TppPageDef* page = report->PageDef();
        page->SetmmWidth(210 * kMm);
        page->SetmmHeight(aPageHeight);
        for (auto set : {&TppPageDef::SetmmMarginLeft, &TppPageDef::SetmmMarginRight, &TppPageDef::SetmmMarginTop,
                         &TppPageDef::SetmmMarginBottom})
            (page->*set)(10 * kMm);
        report->SetDataPipeline(plMaster);
        report->SetAutoStop(false);
        detail = addBand<TppDetailBand>(report, "ppDetail", 16 * kMm);
        auto* tag = place<TppDBText>(detail, "ppMasterTag", 0, 0, 5 * kMm, 60 * kMm);
        tag->SetDataPipeline(plMaster);
        tag->SetDataField("Tag");
    }
    ~MasterDetailReport() { delete report; }

    /// The child sub-report in aBand, rows of 5 mm printing the detail's Tag.
    TppSubReport* addSub(TppBand* aBand, TppPrintBehaviorType aBehavior, int aTop, int aHeight = 10 * kMm) {
        sub = place<TppSubReport>(aBand, "ppSub", 0, aTop, aHeight, 180 * kMm);
        sub->CreateReport(report);
        sub->SetPrintBehavior(aBehavior);
        child = sub->Report();
        child->SetName("rptDetails");
        child->SetDataPipeline(plDetail);
        child->SetAutoStop(false);
        child->CreateDefaultBands();
        rows = child->GetBand(TppBandType::btDetail);
        rows->SetmmHeight(5 * kMm);
        auto* text = place<TppDBText>(rows, "ppDetailTag", 0, 0, 4 * kMm, 40 * kMm);
        text->SetDataPipeline(plDetail);
        text->SetDataField("Tag");
        return sub;
    }

    /// A group of aReport (the report or the child) breaking on aField of aPipeline.
    TppGroup* addGroup(TppCustomReport* aReport, TppDBPipeline* aPipeline, const char* aField) {
        auto* group = new TppGroup(&form);
        group->SetReport(aReport);
        group->SetDataPipeline(aPipeline);
        group->SetBreakName(QString::fromLatin1(aField));
        return group;
    }

    /// The texts of every page of a complete job, page by page.
    std::vector<QStringList> print() { return printPages(TppPageSettingType::psAll); }
    /// The texts of the pages a request for page aPage alone hands on (one, the page asked for).
    std::vector<QStringList> printAlone(int aPage) { return printPages(TppPageSettingType::psSinglePage, aPage); }
    std::vector<QStringList> printPages(TppPageSettingType aSetting, int aPage = 0) {
        std::vector<QStringList> pages;
        report->OnPageReceived = [&](TppPage& p) {
            QStringList texts;
            for (int i = 0; i < p.GetDrawCommandCount(); ++i)
                if (auto* t = qobject_cast<TppDrawText*>(p.GetDrawCommand(i))) texts << t->Text();
            pages.push_back(texts);
        };
        requestPages(report, aSetting, aPage);
        report->OnPageReceived = nullptr;
        return pages;
    }
    QStringList warnings() const { return report->Engine()->Warnings(); }
};

/// The texts of all pages that match a prefix, in order.
inline QStringList matching(const std::vector<QStringList>& aPages, const QString& aPrefix) {
    QStringList out;
    for (const QStringList& page : aPages)
        for (const QString& t : page)
            if (t.startsWith(aPrefix)) out << t;
    return out;
}


/// Parts.DB (MID, DNo, PNo, Tag "P<mid>.<dno>.<pno>"): the rows under each detail row, linked to
/// the details on MID and DNo.
struct Parts {
    db::Table table;
    db::DataSource source;
    TppDBPipeline* pipeline = nullptr;

    Parts(const Tables& aTables, TComponent* aOwner, TppDataPipeline* aDetails, const std::map<std::pair<int, int>, int>& aCounts) {
        db::TableDef d;
        d.Fields = {{"MID", db::FieldType::ftInteger, 0, true},
                    {"DNo", db::FieldType::ftInteger, 0, true},
                    {"PNo", db::FieldType::ftInteger, 0, true},
                    {"Tag", db::FieldType::ftString, 20, false}};
        d.Indexes = {{"", "MID;DNo;PNo", db::IndexOption::ixPrimary}};
        db::CreateTableFile(aTables.dir.path(), "Parts.DB", d, true);
        table.SetDatabaseName(aTables.dir.path());
        table.SetTableName(QStringLiteral("Parts.DB"));
        table.Open();
        for (const auto& [at, count] : aCounts)
            for (int p = 1; p <= count; ++p) {
                table.Append();
                table.Fields(0)->SetValue(at.first);
                table.Fields(1)->SetValue(at.second);
                table.Fields(2)->SetValue(p);
                table.Fields(3)->SetValue(QStringLiteral("P%1.%2.%3").arg(at.first).arg(at.second).arg(p));
                table.Post();
            }
        table.Close();
        source.SetDataSet(&table);
        pipeline = new TppDBPipeline(aOwner);
        pipeline->SetName("plParts");
        pipeline->SetDataSource(&source);
        pipeline->SetMasterDataPipeline(aDetails);
        pipeline->AddMasterFieldLink(QStringLiteral("MID"), QStringLiteral("MID"));
        pipeline->AddMasterFieldLink(QStringLiteral("DNo"), QStringLiteral("DNo"));
    }
    QStringList tags(const Tables& aTables) const {
        return sqlColumn(aTables.file("Parts.DB"), QStringLiteral("SELECT Tag FROM \"Parts.DB\" ORDER BY MID, DNo, PNo"));
    }
};

}  // namespace reporttest
