// The calculated fields of templates made before version 4: read from the template, they
// become the variables that print the same; the report then prints the package list of the
// test data with its page numbers, checked against SQL over the same table file.

#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/tests/pipeline_fixture.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/page/page_def.h"

#include "platform/db/data_source.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include <QRegularExpression>

using namespace reporttest;

namespace {

// Written as the report library of that time wrote its text form: a page number at the
// right of the header, a custom calculation typed by a field type beside each package,
// the page set at the foot.
const char kOldTemplate[] =
    "object ppReport1: TppReport\n"
    "  Version = '3.6'\n"
    "  object ppHeaderBand1: TppHeaderBand\n"
    "    mmHeight = 8000\n"
    "    object ppPageCalc: TppCalc\n"
    "      UserName = 'PageNumber'\n"
    "      CalcType = ctPageNo\n"
    "      Alignment = taRightJustify\n"
    "      AutoSize = False\n"
    "      Transparent = True\n"
    "      mmHeight = 5000\n"
    "      mmLeft = 150000\n"
    "      mmTop = 1000\n"
    "      mmWidth = 30001\n"
    "    end\n"
    "  end\n"
    "  object ppDetailBand1: TppDetailBand\n"
    "    mmHeight = 6000\n"
    "    object ppPackage: TppDBText\n"
    "      DataField = 'Package'\n"
    "      mmHeight = 5000\n"
    "      mmLeft = 10000\n"
    "      mmTop = 500\n"
    "      mmWidth = 60000\n"
    "    end\n"
    "    object ppSizeCalc: TppCalc\n"
    "      UserName = 'SizeText'\n"
    "      CalcType = ctCustom\n"
    "      DataType = ftInteger\n"
    "      DisplayFormat = '#,0'\n"
    "      OnCalc = ppSizeCalcCalc\n"
    "      mmHeight = 5000\n"
    "      mmLeft = 100000\n"
    "      mmTop = 500\n"
    "      mmWidth = 20000\n"
    "    end\n"
    "  end\n"
    "  object ppFooterBand1: TppFooterBand\n"
    "    mmHeight = 8000\n"
    "    object ppPagesCalc: TppCalc\n"
    "      CalcType = ctPageSetDesc\n"
    "      mmHeight = 5000\n"
    "      mmLeft = 10000\n"
    "      mmTop = 1000\n"
    "      mmWidth = 60002\n"
    "    end\n"
    "  end\n"
    "end\n";

}  // namespace

TEST_F(ReportTest, an_old_templates_calculated_fields_become_variables_that_print_the_same) {
    auto read = stream::ReadComponent(kOldTemplate);
    auto* report = dynamic_cast<TppReport*>(read.get());
    ASSERT_TRUE(report);

    // Each calculation is replaced in place, under its own name, with its look.
    auto* page = qobject_cast<TppSystemVariable*>(report->FindComponentByName("ppPageCalc"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->VarType(), TppVarType::vtPageNo);
    EXPECT_EQ(page->UserName(), "PageNumber");
    EXPECT_EQ(page->Alignment(), TAlignment::taRightJustify);
    EXPECT_TRUE(page->Transparent());
    EXPECT_EQ(page->mmLeft(), 150000);
    EXPECT_EQ(page->mmWidth(), 30001);
    auto* size = qobject_cast<TppVariable*>(report->FindComponentByName("ppSizeCalc"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->DataType(), TppDataType::dtInteger);
    EXPECT_EQ(size->DisplayFormat(), "#,0");
    EXPECT_EQ(size->UserName(), "SizeText");
    TppBand* detail = report->GetDetailBand();
    ASSERT_EQ(detail->ObjectCount(), 2);
    EXPECT_EQ(detail->Objects(1), size);
    auto* pages = qobject_cast<TppSystemVariable*>(report->FindComponentByName("ppPagesCalc"));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->VarType(), TppVarType::vtPageSetDesc);
    for (int i = 0; i < report->BandCount(); ++i)
        for (int k = 0; k < report->Bands(i)->ObjectCount(); ++k)
            EXPECT_FALSE(qobject_cast<TppCalc*>(report->Bands(i)->Objects(k))) << report->Bands(i)->Objects(k)->Name().toStdString();
    // Saved again, the template holds the variables.
    const QString saved = QString::fromUtf8(stream::ObjectBinaryToText(stream::WriteComponent(*report)));
    EXPECT_FALSE(saved.contains("TppCalc"));
    EXPECT_TRUE(saved.contains("object ppPageCalc: TppSystemVariable"));
    EXPECT_TRUE(saved.contains("object ppSizeCalc: TppVariable"));

    // Printed over the package list: every package in SQL's order, each page numbered at the
    // head and "Page n of N" at the foot.
    PackagesTable table;
    db::Table packages;
    packages.SetDatabaseName(table.dir.path());
    packages.SetTableName(QStringLiteral("Packages.DB"));
    db::DataSource source;
    source.SetDataSet(&packages);
    auto* pl = new TppDBPipeline(report);
    pl->SetName("plPackages");
    pl->SetDataSource(&source);
    report->SetDataPipeline(pl);
    qobject_cast<TppDBText*>(report->FindComponentByName("ppPackage"))->SetDataPipeline(pl);
    report->PageDef()->SetmmHeight(120000);
    std::vector<QString> dumps;
    report->OnPageReceived = [&](TppPage& p) { dumps.push_back(dumpPage(report, p)); };
    requestPages(report, TppPageSettingType::psAll);
    ASSERT_GE(dumps.size(), 3u);
    static const QRegularExpression text(QStringLiteral("^  Text -?\\d+ -?\\d+ (\\d+) \\d+ \"([^\"]*)\""));
    QStringList printed;
    for (size_t p = 0; p < dumps.size(); ++p) {
        QString number, set;
        for (const QString& line : dumps[p].split(u'\n')) {
            const auto m = text.match(line);
            if (!m.hasMatch()) continue;
            if (m.captured(1) == "30001") number = m.captured(2);
            if (m.captured(1) == "60002") set = m.captured(2);
            if (m.captured(1) == "60000") printed << m.captured(2);
        }
        EXPECT_EQ(number, QString::number(p + 1));
        EXPECT_EQ(set, QStringLiteral("Page %1 of %2").arg(p + 1).arg(dumps.size()));
    }
    EXPECT_EQ(printed, sqlColumn(table.file(), R"(SELECT Package FROM "Packages.DB" ORDER BY No)"));
}
