// The grid lines of generated cross-tabs on generated pages: on no page do two line commands
// draw the same segment, or overlap on one coordinate (the collinear edges of neighbouring
// cells are one line, and so is the edge two blocks on one page share). A fixed seed draws
// the same shapes on every run.
//
// Grammar drawn:
//   definitions: column definitions 0 to 3 and row definitions 0 to 4 less the columns over
//     Year, Quarter, Region and Product (each field once), value definitions 1 to 4 over
//     Amount (Sum, Average, Minimum, Maximum), Qty (Sum, Count) and Product (Count), with the
//     totals the cross-tab makes for them; the Sales table of 40 to 400 rows;
//   the renderer: every style of the renderer registry (ppGetCrossTabRendererNames), both
//     paginations;
//   the report: every pass setting (TppPassSettingType's values);
//   the place: the title, detail or summary band, at the band's top or below a label 5 to
//     40 mm high; in the detail band, half the time, a master pipeline of 2 to 4 records, so
//     that the band prints the cross-tab once per record, each below the last on one page;
//     the paper 120 to 297 mm high and 100 to 210 mm wide, so that blocks continue across
//     and down;
//   the cross-tab: as made, or written as a template in the text form and read again;
//   element colours: none, or the value definitions' in a colour (backgrounds beside lines);
//   totals: each total definition and total caption hidden or shown; dimensions sorted up
//     or down.
// Checks, per page: no two lines of one direction on one coordinate overlap or are the same
//   segment; no two lines give the same stroke on a printer of 600 dots an inch; every line
//   lies within the page.
// Left out: cross-tabs in sub-reports and in group bands (a band that prints once or once a
//   record is what decides the blocks here); OnFormatCell handlers changing elements; Draw
//   off (no lines); lines of other components on the page; the paper changed after the
//   cross-tab is placed.
// GRID_LINES_SEED draws other shapes; GRID_LINES_ROUNDS sets how many (CI: 24).

#include "report/crosstab/crosstab_renderer.h"
#include "report/crosstab/tests/crosstab_fixture.h"

#include "report/model/band_classes.h"
#include "report/model/text_components.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/printer_setup.h"
#include "report/page/units.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include "testsupport/loop_length.h"

#include <map>
#include <tuple>
#include <random>

using namespace crosstabtest;

namespace {

using D = TppDBCalcType;

struct Segment {
    bool vertical;
    int at;        ///< the x of a vertical line, the y of a horizontal one
    int from, to;  ///< its extent along the other axis
};

Segment segmentOf(const TppDrawLine& l) {
    const auto side = l.LinePosition();
    const bool vertical = side == TppLinePositionType::lpLeft || side == TppLinePositionType::lpRight;
    const int at = side == TppLinePositionType::lpLeft    ? l.Left()
                   : side == TppLinePositionType::lpRight ? l.Left() + l.Width()
                   : side == TppLinePositionType::lpTop   ? l.Top()
                                                          : l.Top() + l.Height();
    return vertical ? Segment{true, at, l.Top(), l.Top() + l.Height()} : Segment{false, at, l.Left(), l.Left() + l.Width()};
}

/// What is wrong with the lines of a page: the same segment twice, two lines on one coordinate
/// that overlap; empty when nothing is.
QStringList lineFaults(TppPage& aPage) {
    QStringList faults;
    std::map<std::pair<bool, int>, std::vector<std::pair<int, int>>> lines;
    for (int i = 0; i < aPage.GetDrawCommandCount(); ++i)
        if (auto* l = qobject_cast<TppDrawLine*>(aPage.GetDrawCommand(i))) {
            const Segment s = segmentOf(*l);
            lines[{s.vertical, s.at}].emplace_back(s.from, s.to);
        }
    for (auto& [key, segments] : lines) {
        std::sort(segments.begin(), segments.end());
        for (size_t i = 1; i < segments.size(); ++i) {
            const char* direction = key.first ? "vertical" : "horizontal";
            if (segments[i] == segments[i - 1])
                faults << QStringLiteral("%1 line at %2 from %3 to %4 drawn twice")
                              .arg(QLatin1String(direction))
                              .arg(key.second)
                              .arg(segments[i].first)
                              .arg(segments[i].second);
            else if (segments[i].first < segments[i - 1].second)
                faults << QStringLiteral("%1 lines at %2 overlap: %3..%4 and %5..%6")
                              .arg(QLatin1String(direction))
                              .arg(key.second)
                              .arg(segments[i - 1].first)
                              .arg(segments[i - 1].second)
                              .arg(segments[i].first)
                              .arg(segments[i].second);
        }
    }
    // As a printer of 600 dots an inch strokes them: one stroke a line, from the edge's
    // first dot to the dot after its last.
    auto dot = [](int mm) { return int(double(mm) * 600 / 25400); };
    std::map<std::tuple<bool, int, int, int>, int> strokes;
    for (int i = 0; i < aPage.GetDrawCommandCount(); ++i)
        if (auto* l = qobject_cast<TppDrawLine*>(aPage.GetDrawCommand(i))) {
            const Segment s = segmentOf(*l);
            if (++strokes[{s.vertical, dot(s.at), dot(s.from), dot(s.to)}] == 2)
                faults << QStringLiteral("%1 stroke at dot %2 from %3 to %4 drawn twice")
                              .arg(QLatin1String(s.vertical ? "vertical" : "horizontal"))
                              .arg(dot(s.at))
                              .arg(dot(s.from))
                              .arg(dot(s.to));
        }
    return faults;
}

class CrossTabGridLines : public CrossTabTest {
public:
    std::mt19937 random;
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); }
    std::unique_ptr<SalesTable> masters;
    std::unique_ptr<db::Table> masterTable;
    db::DataSource masterSource;
    TppDBPipeline* masterPipeline = nullptr;
};

TEST_F(CrossTabGridLines, no_page_of_a_generated_cross_tab_draws_a_line_twice) {
    random.seed(unsigned(testsupport::EnvironmentInt("GRID_LINES_SEED", 16402)));
    const int rounds = testsupport::EnvironmentInt("GRID_LINES_ROUNDS", testsupport::LoopLength(24, 120));
    QStringList styles;
    ppGetCrossTabRendererNames(styles);
    ASSERT_GE(styles.size(), 2);
    int pagesChecked = 0, lineCount = 0;
    for (int round = 0; round < rounds; ++round) {
        makeReport(40 + below(361));
        const int paperHeight = 120000 + 1000 * below(178), paperWidth = 100000 + 1000 * below(111);
        report->PrinterSetup()->SetUnits(TppUnitType::utMillimeters);
        report->PrinterSetup()->SetPaperWidth(float(paperWidth) / 1000);
        report->PrinterSetup()->SetPaperHeight(float(paperHeight) / 1000);
        QStringList fields = {"Year", "Quarter", "Region", "Product"};
        std::shuffle(fields.begin(), fields.end(), random);
        const int columns = below(4), rows = below(5 - std::max(columns, 1));
        for (const QString& f : fields.mid(0, columns)) add<TppColumnDef>(f);
        for (const QString& f : fields.mid(columns, rows)) add<TppRowDef>(f);
        static const std::pair<const char*, D> kValues[] = {
            {"Amount", D::dcSum}, {"Amount", D::dcAverage}, {"Amount", D::dcMinimum}, {"Amount", D::dcMaximum},
            {"Qty", D::dcSum},    {"Qty", D::dcCount},      {"Product", D::dcCount}};
        const bool coloured = below(2);
        for (int i = 1 + below(4); i > 0; --i) {
            const auto& v = kValues[below(int(std::size(kValues)))];
            TppValueDef* value = addValue(QString::fromLatin1(v.first), v.second);
            if (coloured) value->SetColor(paint::clYellow);
        }
        // Totals hidden (their definition, their caption, or both) and dimensions sorted
        // down, as a user sets them in the cross-tab's dialog.
        int hidden = 0;
        if (below(2))
            for (TppElement* e : crossTab->findChildren<TppElement*>())
                if ((qobject_cast<TppTotalDef*>(e) || qobject_cast<TppTotalCaptionDef*>(e)) && below(3) == 0) {
                    e->SetVisible(false);
                    ++hidden;
                }
        for (TppDimension* d : crossTab->findChildren<TppDimension*>())
            if (!qobject_cast<TppValueDef*>(d) && below(4) == 0) d->SetSortType(TppSortOrderType::soDescending);
        const QString style = styles.at(below(int(styles.size())));
        crossTab->SetStyle(style);
        const auto order = below(2) ? TppCrossTabPaginationType::ctptAcrossThenDown : TppCrossTabPaginationType::ctptDownThenAcross;
        crossTab->SetPagination(order);
        crossTab->SetGridLines(true);
        // Half the time the cross-tab as a template keeps it: written in the text form and
        // read again, and the one read printed.
        const bool stored = below(2);
        if (stored) {
            stream::ReadOptions options;
            options.findComponent = [this](const QString& name) -> stream::Component* {
                return name == QLatin1String("plSales") ? pipeline : nullptr;
            };
            std::unique_ptr<stream::Component> read =
                stream::ReadComponent(stream::ObjectBinaryToText(stream::WriteComponent(*crossTab)), options);
            auto* loaded = dynamic_cast<TppCrossTab*>(read.get());
            ASSERT_NE(loaded, nullptr);
            read.release();
            delete crossTab;
            crossTab = loaded;
        }

        static const TppBandType kHosts[] = {TppBandType::btTitle, TppBandType::btDetail, TppBandType::btSummary};
        const TppBandType host = kHosts[below(3)];
        TppBand* band = report->GetBand(host);
        if (!band) {
            band = host == TppBandType::btTitle ? static_cast<TppBand*>(new TppTitleBand(&form))
                                                : static_cast<TppBand*>(new TppSummaryBand(&form));
            band->SetReport(report);
        }
        band->SetmmHeight(60000);
        crossTab->SetBand(band);
        int top = 0;
        if (below(2)) {
            auto* label = new TppLabel(&form);
            label->SetCaption(QStringLiteral("Above the cross-tab"));
            label->SetBand(band);
            const int height = 5000 + 1000 * below(36);
            label->SetmmBounds(0, 0, height, 50000);
            top = height;
        }
        crossTab->SetmmBounds(0, top, 20000, 90000);
        // The detail band prints once per master record: the cross-tab again below the last.
        int masterCount = 0;
        if (host == TppBandType::btDetail && below(2)) {
            masterCount = 2 + below(3);
            masters = std::make_unique<SalesTable>(masterCount, QStringList{QStringLiteral("master")});
            masterTable = std::make_unique<db::Table>();
            masterTable->SetDatabaseName(masters->folder());
            masterTable->SetTableName(QStringLiteral("Sales.DB"));
            masterTable->Open();
            masterSource.SetDataSet(masterTable.get());
            masterPipeline = new TppDBPipeline(&form);
            masterPipeline->SetName(QStringLiteral("plMaster"));
            masterPipeline->SetDataSource(&masterSource);
            report->SetDataPipeline(masterPipeline);
            band->SetmmHeight(20000 + top);
        }
        const QStringList passes = EnumTypeOf(TppPassSettingType{}).values;
        const int pass = below(int(passes.size()));
        report->SetPassSetting(TppPassSettingType(pass));

        const QString shape = QStringLiteral("round %1: columns %2, rows %3, %4, %5, in the %6 band at %7 mm, paper %8 x %9 mm, %10 totals hidden, %11 masters, %12%13")
                                  .arg(round)
                                  .arg(fields.mid(0, columns).join(u','), fields.mid(columns, rows).join(u','), style,
                                       order == TppCrossTabPaginationType::ctptAcrossThenDown ? QStringLiteral("across then down")
                                                                                              : QStringLiteral("down then across"),
                                       QLatin1String(host == TppBandType::btTitle    ? "title"
                                                     : host == TppBandType::btDetail ? "detail"
                                                                                     : "summary"))
                                  .arg(top / 1000)
                                  .arg(paperWidth / 1000)
                                  .arg(paperHeight / 1000)
                                  .arg(hidden)
                                  .arg(masterCount)
                                  .arg(passes.at(pass), stored ? QStringLiteral(", stored and read again") : QString());
        SCOPED_TRACE(shape.toStdString());
        int pageNo = 0;
        report->OnPageReceived = [&](TppPage& page) {
            ++pageNo;
            ++pagesChecked;
            for (int i = 0; i < page.GetDrawCommandCount(); ++i)
                if (auto* l = qobject_cast<TppDrawLine*>(page.GetDrawCommand(i))) {
                    ++lineCount;
                    EXPECT_TRUE(l->Left() >= 0 && l->Top() >= 0 && l->Left() + l->Width() <= paperWidth &&
                                l->Top() + l->Height() <= paperHeight)
                        << "page " << pageNo << ": a line outside the paper: " << l->Left() << "," << l->Top() << " "
                        << l->Width() << "x" << l->Height();
                }
            const QStringList faults = lineFaults(page);
            EXPECT_TRUE(faults.isEmpty()) << "page " << pageNo << ":\n" << faults.join(u'\n').toStdString();
        };
        TppPageRequest request;
        request.SetPageSetting(TppPageSettingType::psAll);
        report->ResetEngines();
        report->RequestPages(&request);
        report->OnPageReceived = nullptr;
        EXPECT_GT(pageNo, 0);
        // The next round starts from a new report.
        delete crossTab;
        crossTab = nullptr;
        qDeleteAll(form.findChildren<TppLabel*>(Qt::FindDirectChildrenOnly));
        delete report;
        report = nullptr;
        qDeleteAll(form.findChildren<TppBand*>(Qt::FindDirectChildrenOnly));
        delete pipeline;
        pipeline = nullptr;
        delete masterPipeline;
        masterPipeline = nullptr;
        masterTable.reset();
        masters.reset();
    }
    EXPECT_GT(pagesChecked, rounds);
    EXPECT_GT(lineCount, 0);
}

}  // namespace
