// Repeated values of data texts and the headers of a page that starts with a group footer,
// over the package list as a table file, checked against SQL over the same file.

#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/group.h"
#include "report/model/report.h"
#include "report/model/tests/pipeline_fixture.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/page/page_def.h"

#include "platform/db/data_source.h"

#include <QRegularExpression>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace reporttest;

namespace {

/// One text of a page dump, with the width that tells its component.
struct Shown {
    int width = 0;
    QString text;
};

std::vector<Shown> shownTexts(const QString& dump) {
    static const QRegularExpression line(QStringLiteral("^  Text -?\\d+ -?\\d+ (\\d+) \\d+ \"([^\"]*)\""));
    std::vector<Shown> out;
    for (const QString& l : dump.split(u'\n')) {
        const auto m = line.match(l);
        if (m.hasMatch()) out.push_back({m.captured(1).toInt(), m.captured(2)});
    }
    return out;
}

constexpr int kSectionWidth = 30000, kPackageWidth = 60000;

struct RepeatCase {
    bool suppress;
    bool reprint;
    bool dynamic;  ///< the detail is a dynamic band with the package below the section
    bool twoPass;
    int pageHeight = 0;  ///< 0: the case's own (see the test)
};

std::string caseName(const RepeatCase& c) {
    return std::string(c.suppress ? "suppress" : "print_all") + (c.reprint ? "_reprint" : "") + (c.dynamic ? "_dynamic" : "_static") +
           (c.twoPass ? "_two_pass" : "") + (c.pageHeight ? "_" + std::to_string(c.pageHeight) : "");
}

}  // namespace

// Each package row prints its section only where SQL says the section changed from the row
// before (or on every row without suppression); with ReprintOnSubsequent also on the first
// row of a page. The pages come out the same when asked for again one by one, backwards,
// from the page cache. In the dynamic band a row that does not fit at a page's foot moves
// on as a whole, its section with it (six rows a page: the second and third sections start
// at the top of a page).
TEST_F(ReportTest, repeated_values_print_where_sql_sees_a_change_in_every_combination) {
    std::vector<RepeatCase> cases = {
        {false, false, false, false}, {true, false, false, false}, {true, true, false, false}, {false, true, false, false},
        {true, false, true, false},   {true, true, true, false},   {false, false, true, false}, {true, true, false, true},
        {true, false, true, true},
    };
    // And random shapes (a fixed seed): any combination on pages of any height, so that every
    // section starts somewhere on a page, at its top and at its foot.
    std::mt19937 random(105);
    for (int i = 0; i < 24; ++i) {
        const unsigned bits = random();
        cases.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                         int(std::uniform_int_distribution<int>(50, 130)(random)) * 1000});
    }
    PackagesTable table;
    const std::vector<QStringList> rows = table.sql(
        R"(SELECT Package, Section, Section IS NOT LAG(Section) OVER (ORDER BY No) FROM "Packages.DB" ORDER BY No)");
    ASSERT_EQ(rows.size(), 76u);
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(caseName(c));
        db::Table packages;
        packages.SetDatabaseName(table.dir.path());
        packages.SetTableName(QStringLiteral("Packages.DB"));
        db::DataSource source;
        source.SetDataSet(&packages);
        TComponent form;
        auto* pl = new TppDBPipeline(&form);
        pl->SetName("plPackages");
        pl->SetDataSource(&source);
        auto* report = new TppReport(&form);
        report->SetDataPipeline(pl);
        report->PageDef()->SetmmMarginTop(10000);
        report->PageDef()->SetmmMarginBottom(10000);
        // Static: 12 rows of 6 mm a page. Dynamic: 6 rows of 10 mm and 8 mm left over, where
        // the section fits and the package below it does not.
        report->PageDef()->SetmmHeight(c.pageHeight ? c.pageHeight : c.dynamic ? 88000 : 92000);
        if (c.twoPass) report->SetPassSetting(TppPassSettingType::psTwoPass);
        auto* detail = addBand<TppDetailBand>(report, "ppDetailBand1", c.dynamic ? 10000 : 6000);
        if (c.dynamic) detail->SetPrintHeight(TppPrintHeightType::phDynamic);
        auto* section = place<TppDBText>(detail, "ppSection", 0, 0, 5000, kSectionWidth);
        section->SetDataPipeline(pl);
        section->SetDataField("Section");
        section->SetSuppressRepeatedValues(c.suppress);
        section->SetReprintOnSubsequent(c.reprint);
        auto* package = place<TppDBText>(detail, "ppPackage", 40000, c.dynamic ? 5000 : 0, 5000, kPackageWidth);
        package->SetDataPipeline(pl);
        package->SetDataField("Package");
        std::vector<QString> dumps;
        report->OnPageReceived = [&](TppPage& page) { dumps.push_back(dumpPage(report, page)); };
        requestPages(report, TppPageSettingType::psAll);
        const std::vector<QString> pages = dumps;
        ASSERT_GE(pages.size(), 4u);

        size_t row = 0;
        for (const QString& page : pages) {
            QString pendingSection;
            bool firstOnPage = true;
            for (const Shown& s : shownTexts(page)) {
                if (s.width == kSectionWidth) pendingSection = s.text;
                if (s.width != kPackageWidth) continue;
                ASSERT_LT(row, rows.size());
                const QStringList& r = rows[row];
                EXPECT_EQ(s.text, r[0]);
                const bool shown = !c.suppress || r[2] == QLatin1String("1") || (c.reprint && firstOnPage);
                EXPECT_EQ(pendingSection, shown ? r[1] : QString()) << r[0].toStdString();
                pendingSection.clear();
                firstOnPage = false;
                ++row;
            }
        }
        EXPECT_EQ(row, rows.size());

        for (int p = int(pages.size()); p >= 1; --p) {
            dumps.clear();
            requestPages(report, TppPageSettingType::psSinglePage, p);
            ASSERT_EQ(dumps.size(), 1u);
            EXPECT_EQ(body(dumps.front()), body(pages[size_t(p - 1)])) << "page " << p;
        }
        delete report;
    }
}

namespace {

/// The package list with each package's initial, ordered by section, initial and number: two
/// levels of groups.
struct InitialsTable {
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("Initials.DB")); }

    InitialsTable() {
        std::vector<QVariantList> rows;
        for (const QStringList& cols : packageRows())
            rows.push_back({int(rows.size()) + 1, cols[0], cols[1].left(1).toUpper(), cols[1]});
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantList& a, const QVariantList& b) {
            return std::pair(a[1].toString(), a[2].toString()) < std::pair(b[1].toString(), b[2].toString());
        });
        for (size_t i = 0; i < rows.size(); ++i) rows[i][0] = int(i) + 1;
        db::TableDef def;
        def.Fields = {{"No", db::FieldType::ftInteger, 0, true},
                      {"Section", db::FieldType::ftString, 20, false},
                      {"Initial", db::FieldType::ftString, 1, false},
                      {"Package", db::FieldType::ftString, 60, false}};
        def.Indexes = {{"", "No", db::IndexOption::ixPrimary}};
        pipeline_test::MakeTable(dir.path(), "Initials.DB", def, rows);
    }
};

// Widths telling the bands' texts apart.
constexpr int kSectionHead = 30001, kInitialHead = 30002, kInitialFoot = 30003, kSectionFoot = 30004;
constexpr int kInitialCount = 20003, kSectionCount = 20004, kDetail = 60000;

}  // namespace

// A page that starts with a group's footer repeats the header of that group (with
// HeaderForOrphanedFooter) and of the groups around it, never of an inner group that has
// ended. Over page heights that put every kind of footer at a page's top, with the option
// on and off; the counts in the footers are SQL's.
TEST_F(ReportTest, a_page_starting_with_a_group_footer_repeats_the_headers_still_open) {
    InitialsTable table;
    std::map<QString, QString> sectionCount, initialCount;
    for (const QStringList& r :
         pipeline_test::SqlRows(table.file(), R"(SELECT Section, COUNT(*) FROM "Initials.DB" GROUP BY Section)"))
        sectionCount[r[0]] = r[1];
    for (const QStringList& r : pipeline_test::SqlRows(
             table.file(), R"(SELECT Section || '/' || Initial, COUNT(*) FROM "Initials.DB" GROUP BY Section, Initial)"))
        initialCount[r[0]] = r[1];
    int innerOrphans = 0, outerOrphans = 0;
    for (const bool headerForOrphan : {true, false}) {
        for (int bodyHeight = 40000; bodyHeight <= 84000; bodyHeight += 2000) {
            SCOPED_TRACE(testing::Message() << (headerForOrphan ? "on " : "off ") << bodyHeight);
            db::Table initials;
            initials.SetDatabaseName(table.dir.path());
            initials.SetTableName(QStringLiteral("Initials.DB"));
            db::DataSource source;
            source.SetDataSet(&initials);
            TComponent form;
            auto* pl = new TppDBPipeline(&form);
            pl->SetName("plInitials");
            pl->SetDataSource(&source);
            auto* report = new TppReport(&form);
            report->SetDataPipeline(pl);
            report->PageDef()->SetmmMarginTop(10000);
            report->PageDef()->SetmmMarginBottom(10000);
            report->PageDef()->SetmmHeight(bodyHeight + 20000);
            auto* detail = addBand<TppDetailBand>(report, "ppDetailBand1", 6000);
            auto* name = place<TppDBText>(detail, "ppPackage", 10000, 500, 5000, kDetail);
            name->SetDataPipeline(pl);
            name->SetDataField("Package");
            const auto group = [&](const char* groupName, const char* field, int headWidth, int footWidth,
                                   int countWidth) {
                auto* g = new TppGroup(&form);
                g->SetName(groupName);
                g->SetReport(report);
                g->SetDataPipeline(pl);
                g->SetBreakName(field);
                g->SetHeaderForOrphanedFooter(headerForOrphan);
                g->HeaderBand()->SetmmHeight(7000);
                auto* head = place<TppDBText>(g->HeaderBand(), QStringLiteral("ppHead") + field, 0, 1000, 5000, headWidth);
                head->SetDataPipeline(pl);
                head->SetDataField(field);
                g->FooterBand()->SetmmHeight(7000);
                auto* foot = place<TppDBText>(g->FooterBand(), QStringLiteral("ppFoot") + field, 0, 1000, 5000, footWidth);
                foot->SetDataPipeline(pl);
                foot->SetDataField(field);
                auto* count = place<TppDBCalc>(g->FooterBand(), QStringLiteral("ppCount") + field, 70000, 1000, 5000,
                                               countWidth);
                count->SetDataPipeline(pl);
                count->SetDataField("Package");
                count->SetDBCalcType(TppDBCalcType::dcCount);
                count->SetDisplayFormat("0");
                count->SetResetGroup(g);
                return g;
            };
            group("ppSectionGroup", "Section", kSectionHead, kSectionFoot, kSectionCount);
            group("ppInitialGroup", "Initial", kInitialHead, kInitialFoot, kInitialCount);
            std::vector<QString> pages;
            report->OnPageReceived = [&](TppPage& page) { pages.push_back(dumpPage(report, page)); };
            requestPages(report, TppPageSettingType::psAll);
            ASSERT_GE(pages.size(), 2u);

            int details = 0;
            QString section, lastFootSection, lastFootInitial;
            for (size_t p = 0; p < pages.size(); ++p) {
                const std::vector<Shown> shown = shownTexts(pages[p]);
                // The headers above the page's first band that is not a header.
                QStringList heads;
                size_t i = 0;
                for (; i < shown.size() && (shown[i].width == kSectionHead || shown[i].width == kInitialHead); ++i)
                    heads << (shown[i].width == kSectionHead ? QStringLiteral("S:") : QStringLiteral("I:")) + shown[i].text;
                if (p > 0 && i < shown.size() && shown[i].width == kInitialFoot) {
                    ++innerOrphans;
                    const QString expectedSection = QStringLiteral("S:") + section;
                    EXPECT_EQ(heads, headerForOrphan ? QStringList({expectedSection, QStringLiteral("I:") + shown[i].text})
                                                     : QStringList({expectedSection}))
                        << "page " << p + 1;
                }
                if (p > 0 && i < shown.size() && shown[i].width == kSectionFoot) {
                    ++outerOrphans;
                    EXPECT_EQ(heads, headerForOrphan ? QStringList({QStringLiteral("S:") + shown[i].text}) : QStringList())
                        << "page " << p + 1;
                }
                for (size_t k = 0; k < shown.size(); ++k) {
                    const Shown& s = shown[k];
                    if (s.width == kSectionHead) section = s.text;
                    if (s.width == kDetail) ++details;
                    if (s.width == kInitialFoot) lastFootInitial = s.text;
                    if (s.width == kInitialCount) {
                        EXPECT_EQ(s.text, initialCount[section + u'/' + lastFootInitial]) << section.toStdString();
                    }
                    if (s.width == kSectionFoot) lastFootSection = s.text;
                    if (s.width == kSectionCount) {
                        EXPECT_EQ(s.text, sectionCount[lastFootSection]);
                    }
                }
            }
            EXPECT_EQ(details, 76);
            delete report;
        }
    }
    EXPECT_GT(innerOrphans, 0);
    EXPECT_GT(outerOrphans, 0);
}
