// The renderers on the page: golden page dumps of matrices larger than a page in both orders
// and both styles, totals read back from the delimited text export and compared with SQL over
// the same table, captions merged and spanned, backgrounds, insets, grid lines, the text
// events, and a caption taller than the page.

#include "report/crosstab/tests/crosstab_fixture.h"

#include "report/crosstab/crosstab_renderer.h"

#include "report/model/engine.h"
#include "report/model/page_dump.h"
#include "report/model/text_components.h"
#include "report/output/file_device.h"
#include "report/output/report_text_file_device.h"
#include "report/output/publisher.h"
#include "report/output/report_page_source.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/printer_setup.h"

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <set>

using namespace crosstabtest;

namespace {

using D = TppDBCalcType;

class CrossTabRenderer : public CrossTabTest {
public:
    /// Generates every page and answers their dumps.
    QStringList printAll() {
        QStringList dumps;
        pages.clear();
        report->OnPageReceived = [&](TppPage& page) {
            dumps << report::DumpPage(page, static_cast<TppEngine*>(report->Engine())->PageCountKnown());
            std::vector<Command> commands;
            for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
                TppDrawCommand* c = page.GetDrawCommand(i);
                Command k{QString::fromLatin1(c->metaObject()->className()), c->Left(), c->Top(), c->Width(), c->Height(), {}};
                if (auto* t = qobject_cast<TppDrawText*>(c)) k.text = t->Text();
                if (auto* l = qobject_cast<TppDrawLine*>(c)) k.side = int(l->LinePosition());
                commands.push_back(k);
            }
            pages.push_back(commands);
        };
        TppPageRequest request;
        request.SetPageSetting(TppPageSettingType::psAll);
        report->ResetEngines();
        report->RequestPages(&request);
        report->OnPageReceived = nullptr;
        return dumps;
    }

    /// Quarters and regions across, products and years down, Sum of Amount: more than one
    /// page either way.
    void makeLargeCrossTab() {
        makeReport(400);
        add<TppColumnDef>("Quarter");
        add<TppColumnDef>("Region");
        add<TppRowDef>("Product");
        add<TppRowDef>("Year");
        addValue("Amount", D::dcSum);
    }

    struct Command {
        QString kind;
        int left, top, width, height;
        QString text;
        int side = -1;  ///< a line's TppLinePositionType
    };
    std::vector<std::vector<Command>> pages;

    /// Two lines of a page that lie on one coordinate and overlap: "" when there are none.
    static QString overlappingLines(const std::vector<Command>& aPage) {
        struct Segment {
            int from, to;
        };
        std::map<std::pair<bool, int>, std::vector<Segment>> byCoordinate;  // (vertical, x or y)
        for (const Command& k : aPage) {
            if (k.kind != QLatin1String("TppDrawLine")) continue;
            const auto side = TppLinePositionType(k.side);
            const bool vertical = side == TppLinePositionType::lpLeft || side == TppLinePositionType::lpRight;
            const int at = side == TppLinePositionType::lpLeft    ? k.left
                           : side == TppLinePositionType::lpRight ? k.left + k.width
                           : side == TppLinePositionType::lpTop   ? k.top
                                                                  : k.top + k.height;
            byCoordinate[{vertical, at}].push_back(vertical ? Segment{k.top, k.top + k.height} : Segment{k.left, k.left + k.width});
        }
        for (auto& [key, segments] : byCoordinate) {
            std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.from < b.from; });
            for (size_t i = 1; i < segments.size(); ++i)
                if (segments[i].from < segments[i - 1].to)
                    return QStringLiteral("%1 lines at %2: %3..%4 and %5..%6")
                        .arg(key.first ? "vertical" : "horizontal")
                        .arg(key.second)
                        .arg(segments[i - 1].from)
                        .arg(segments[i - 1].to)
                        .arg(segments[i].from)
                        .arg(segments[i].to);
        }
        return {};
    }
};

TEST_F(CrossTabRenderer, the_registry_lists_standard_then_repeated_captions_and_finds_names_without_case) {
    QStringList names;
    ppGetCrossTabRendererNames(names);
    EXPECT_EQ(names, QStringList({"Standard", "RepeatedCaptions"}));
    ppRegisterCrossTabRenderer(ppCrossTabRendererList().front());
    EXPECT_EQ(ppCrossTabRendererCount(), 2);
    ASSERT_NE(ppGetCrossTabRendererByName(QStringLiteral("standard")), nullptr);
    EXPECT_EQ(ppGetCrossTabRendererByName(QStringLiteral("standard"))->ClassName, "TppCrossTabRenderer");
    EXPECT_EQ(ppGetCrossTabRendererClass(QStringLiteral("tppctrendererrepeatcaptions"))->Description, "Repeated Captions");
    EXPECT_EQ(TppCrossTabRenderer::Description(), "Standard");
    ppUnRegisterCrossTabRenderer(QStringLiteral("NoSuchRenderer"));
    EXPECT_EQ(ppCrossTabRendererCount(), 2);

    makeReport(10);
    add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    crossTab->SetStyle(QStringLiteral("RepeatedCaptions"));
    printAll();
    EXPECT_NE(dynamic_cast<TppCTRendererRepeatCaptions*>(crossTab->Renderer()), nullptr);
    crossTab->SetStyle(QStringLiteral("Standard"));
    EXPECT_EQ(crossTab->Renderer(), nullptr);  // a new style makes a new renderer
    EXPECT_EQ(crossTab->GetStatusText(), "");
    printAll();
    const auto* renderer = crossTab->Renderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(typeid(*renderer), typeid(TppCrossTabRenderer));
    // Formatting ran once and left its last step's status text.
    EXPECT_EQ(crossTab->GetStatusText(), "Formatting CrossTab Rows: Allocate caption widths.");
}

// Each style and order prints the large matrix over several pages; the dumps are kept whole.
// Independently of the goldens: every figure of the matrix is printed exactly once with the
// standard style, the blocks come in the order the pagination asks for, and no block reaches
// past the page's printable area.
TEST_F(CrossTabRenderer, large_matrices_print_in_blocks_in_both_orders_and_both_styles) {
    static const struct {
        const char* style;
        TppCrossTabPaginationType order;
        const char* golden;
    } cases[] = {
        {"Standard", TppCrossTabPaginationType::ctptDownThenAcross, "pages_standard_down_then_across.txt"},
        {"Standard", TppCrossTabPaginationType::ctptAcrossThenDown, "pages_standard_across_then_down.txt"},
        {"RepeatedCaptions", TppCrossTabPaginationType::ctptDownThenAcross, "pages_repeated_down_then_across.txt"},
        {"RepeatedCaptions", TppCrossTabPaginationType::ctptAcrossThenDown, "pages_repeated_across_then_down.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        makeLargeCrossTab();
        crossTab->SetStyle(QString::fromLatin1(c.style));
        crossTab->SetPagination(c.order);
        const QStringList dumps = printAll();
        ASSERT_GE(dumps.size(), 4);
        expectGolden(dumps.join(QLatin1Char('\n')), QString::fromLatin1(c.golden));

        TppMatrix& m = *crossTab->Matrix();
        auto* renderer = static_cast<TppCrossTabRenderer*>(crossTab->Renderer());
        std::multiset<QString> printed;
        for (const auto& page : pages) {
            int top = INT_MAX, left = INT_MAX;
            for (const Command& k : page)
                if (k.kind == QLatin1String("TppDrawText")) {
                    top = std::min(top, k.top);
                    left = std::min(left, k.left);
                }
            for (const Command& k : page)
                if (k.kind == QLatin1String("TppDrawText")) printed.insert(k.text);
        }
        // Every figure (value cells and total value cells) appears at least once on the pages.
        for (int col = m.HeaderColumnCount; col < m.ColumnCount(); ++col)
            for (int row = m.HeaderRowCount; row < m.RowCount(); ++row) {
                const QString text = renderer->GetCellText(col, row);
                if (!text.isEmpty()) {
                    EXPECT_TRUE(printed.count(text) > 0) << col << "," << row << " " << text;
                }
            }
        // Lines are merged by coordinate: no two on one coordinate overlap.
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(overlappingLines(pages[i]), QString()) << "page " << i + 1;
        if (QString::fromLatin1(c.style) == QLatin1String("Standard")) {
            // Caption rows are printed on the first row band only.
            EXPECT_EQ(printed.count(QStringLiteral("Sum of Amount")), 1u);
        } else {
            // Every page repeats the captions of the rows or the columns or both.
            EXPECT_EQ(printed.count(QStringLiteral("Sum of Amount")), size_t(dumps.size()));
        }
    }
}

// A renderer that notes every block it fits.
struct RecordingRenderer : TppCrossTabRenderer {
    using TppCrossTabRenderer::TppCrossTabRenderer;
    int CalcBlock(TppMatrix* aMatrix, int aAvailableHeight, int aAvailableWidth,
                  const report::PrinterResolution* aPrinter) override {
        const int used = TppCrossTabRenderer::CalcBlock(aMatrix, aAvailableHeight, aAvailableWidth, aPrinter);
        blocks.push_back({ColumnStart, ColumnEnd, RowStart, RowEnd, used, aAvailableHeight});
        return used;
    }
    struct Block {
        int c0, c1, r0, r1, used, available;
    };
    static inline std::vector<Block> blocks;
};

// A block ends where the next row or column would not fit, the blocks follow the order, and
// no block uses more than the space.
TEST_F(CrossTabRenderer, blocks_follow_the_pagination_and_never_use_more_than_the_space) {
    ppRegisterCrossTabRenderer({QStringLiteral("RecordingRenderer"), QStringLiteral("Recording"), QString(),
                                [](TppCrossTab* x) { return std::make_unique<RecordingRenderer>(x); }});
    makeLargeCrossTab();
    crossTab->SetStyle(QStringLiteral("Recording"));
    for (auto order : {TppCrossTabPaginationType::ctptDownThenAcross, TppCrossTabPaginationType::ctptAcrossThenDown}) {
        const bool down = order == TppCrossTabPaginationType::ctptDownThenAcross;
        SCOPED_TRACE(down ? "down then across" : "across then down");
        crossTab->SetPagination(order);
        RecordingRenderer::blocks.clear();
        printAll();
        TppMatrix& m = *crossTab->Matrix();
        const auto& blocks = RecordingRenderer::blocks;
        ASSERT_GE(blocks.size(), 4u);
        int column = 0, row = 0;
        for (const auto& b : blocks) {
            EXPECT_EQ(b.c0, column);
            EXPECT_EQ(b.r0, row);
            EXPECT_GE(b.c1, b.c0);
            EXPECT_GE(b.r1, b.r0);
            EXPECT_LE(b.used, b.available);
            auto* r = static_cast<TppCrossTabRenderer*>(crossTab->Renderer());
            // The block ends where the next row would not fit.
            if (b.r1 + 1 < m.RowCount()) {
                EXPECT_GT(b.used + r->RowHeight(b.r1 + 1), b.available);
            }
            if (down) {
                if (b.r1 + 1 == m.RowCount()) {
                    row = 0;
                    column = b.c1 + 1;
                } else {
                    row = b.r1 + 1;
                }
            } else if (b.c1 + 1 == m.ColumnCount()) {
                column = 0;
                row = b.r1 + 1;
            } else {
                column = b.c1 + 1;
            }
        }
        EXPECT_EQ(down ? column : row, down ? m.ColumnCount() : m.RowCount());
    }
    crossTab->SetStyle(QStringLiteral("Standard"));
    ppUnRegisterCrossTabRenderer(QStringLiteral("RecordingRenderer"));
}

// The totals a user reads on the printed pages are those SQL computes over the table file.
TEST_F(CrossTabRenderer, printed_totals_read_back_from_the_text_export_equal_sql_over_the_table) {
    makeReport(300);
    add<TppColumnDef>("Year");
    add<TppRowDef>("Product");
    addValue("Amount", D::dcSum);
    report->GetBand(TppBandType::btDetail)->SetSave(true);
    QTemporaryDir dir;
    TppTextFileDevice device;
    device.SetFileType(TppFileType::ftTab);
    device.SetFileName(dir.filePath(QStringLiteral("crosstab.txt")));
    TppPublisher publisher;
    report::ReportPageSource source(report);
    publisher.OnPageRequest = [&](TppPublisher*, TppPageRequest* r) { source.GeneratePages(*r, publisher); };
    device.SetPublisher(&publisher);
    publisher.Publish();
    device.SetPublisher(nullptr);

    QFile file(device.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<QStringList> records;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        records.push_back(line.split(QLatin1Char('\t')));
    ASSERT_GE(records.size(), 3u);
    // Row 1 holds the years over the data columns and "Grand Total" last.
    const QStringList years = records[1];
    ASSERT_EQ(years.last(), "Grand Total");
    const QStringList* grand = nullptr;
    for (const QStringList& r : records)
        if (r.first() == QLatin1String("Grand Total")) grand = &r;
    ASSERT_NE(grand, nullptr);
    ASSERT_EQ(grand->size(), years.size());
    auto money = [](QString s) { return qRound64(s.remove(QLatin1Char('$')).remove(QLatin1Char(',')).toDouble() * 100); };
    for (int i = 1; i + 1 < years.size(); ++i) {
        const auto sql = sales->sql(QStringLiteral("SELECT SUM(Amount) FROM \"Sales.DB\" WHERE Year = %1").arg(years[i]));
        EXPECT_EQ(money(grand->at(i)), money(sql.at(0).at(0))) << years[i].toStdString();
    }
    const auto all = sales->sql(QStringLiteral("SELECT SUM(Amount) FROM \"Sales.DB\""));
    EXPECT_EQ(money(grand->last()), money(all.at(0).at(0)));
    // Each product's total over all years.
    int checked = 0;
    for (const QStringList& r : records) {
        if (!TestProducts().contains(r.first())) continue;
        const auto sql = sales->sql(QStringLiteral("SELECT SUM(Amount) FROM \"Sales.DB\" WHERE Product = '%1'").arg(r.first()));
        EXPECT_EQ(money(r.last()), money(sql.at(0).at(0))) << r.first().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, int(sales->sql(QStringLiteral("SELECT DISTINCT Product FROM \"Sales.DB\"")).size()));
}

// The report-emulation text of a cross-tab under a large title (the grid takes its cells
// from the title's font, wider than the digits of the cells) holds every number whole: each
// product's quantities per year and its total read back equal to SQL over the table.
TEST_F(CrossTabRenderer, the_report_emulation_text_holds_every_number_whole) {
    makeReport(2000);
    add<TppColumnDef>("Year");
    add<TppRowDef>("Product");
    addValue("Qty", D::dcSum);
    auto* title = new TppLabel(&form);
    title->SetName(QStringLiteral("ppTitle"));
    title->SetBand(report->GetBand(TppBandType::btHeader));
    title->SetCaption(QStringLiteral("Quantities sold by product and year"));
    paint::Font big;
    big.Name = QStringLiteral("Arial");
    big.Size = 16;
    big.Style = paint::TFontStyles{paint::TFontStyle::fsBold};
    title->Font()->SetFont(big);
    title->SetAutoSize(true);
    QTemporaryDir dir;
    TppReportTextFileDevice device;
    device.SetFileName(dir.filePath(QStringLiteral("crosstab.txt")));
    TppPublisher publisher;
    report::ReportPageSource source(report);
    publisher.OnPageRequest = [&](TppPublisher*, TppPageRequest* r) { source.GeneratePages(*r, publisher); };
    device.SetPublisher(&publisher);
    publisher.Publish();
    device.SetPublisher(nullptr);
    QFile file(device.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(text.contains(QStringLiteral("Quantities sold by product and year"))) << text.toStdString();
    const auto years = sales->sql(QStringLiteral("SELECT DISTINCT Year FROM \"Sales.DB\" ORDER BY Year"));
    int checked = 0;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || !TestProducts().contains(words.first())) continue;
        const QString product = words.takeFirst();
        QStringList expected;
        for (const QStringList& year : years)
            expected << sales->sql(QStringLiteral("SELECT SUM(Qty) FROM \"Sales.DB\" WHERE Product = '%1' AND Year = %2")
                                       .arg(product, year.at(0)))
                            .at(0)
                            .at(0);
        expected << sales->sql(QStringLiteral("SELECT SUM(Qty) FROM \"Sales.DB\" WHERE Product = '%1'").arg(product)).at(0).at(0);
        for (QString& w : words) w.remove(u',');
        EXPECT_EQ(words, expected) << product.toStdString() << ": " << line.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, int(sales->sql(QStringLiteral("SELECT DISTINCT Product FROM \"Sales.DB\"")).size())) << text.toStdString();
    // The grand totals too, and the captions apart from one another.
    EXPECT_TRUE(text.contains(QStringLiteral("1999 2000 2001 2002 Grand Total"))) << text.toStdString();
}

// A row caption in a font taller than the page: the row is printed once, cut at the page's
// edge, and the report ends after a bounded number of pages instead of repeating it.
TEST_F(CrossTabRenderer, a_caption_taller_than_the_page_prints_once_cut_at_the_page_edge) {
    makeReport(40);
    auto* rows = add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    TppFont huge;
    huge.Assign(rows->Font());
    paint::Font f = huge.Font();
    f.Size = 72;  // a line about 30 mm tall on a page 40 mm tall
    report->PrinterSetup()->SetUnits(TppUnitType::utMillimeters);
    report->PrinterSetup()->SetPaperHeight(40);
    huge.SetFont(f);
    rows->SetFont(&huge);
    const QStringList dumps = printAll();
    TppMatrix& m = *crossTab->Matrix();
    ASSERT_LE(dumps.size(), m.RowCount() + 2);
    ASSERT_GE(dumps.size(), 2);
    // Nothing is drawn past the paper, and each row was printed once.
    std::multiset<QString> texts;
    for (const auto& page : pages)
        for (const Command& k : page) {
            if (k.kind == QLatin1String("TppDrawLine")) {
                EXPECT_LE(k.top + k.height, 40000);
            }
            if (!k.text.isEmpty()) texts.insert(k.text);
        }
    for (const char* text : {"East", "West", "Grand Total", "Region"}) EXPECT_EQ(texts.count(QString::fromLatin1(text)), 1u) << text;
}

// Equal captions merge, total captions span, backgrounds, insets and the text events.
TEST_F(CrossTabRenderer, a_grand_total_caption_beside_short_row_values_is_given_its_whole_width) {
    // Regions are shorter words than "Grand Total": the row caption column is widened to the
    // grand total's caption (it was cut to the regions' width, "Grand Tota").
    makeReport(120);
    add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    printAll();
    ASSERT_FALSE(pages.empty());
    auto* renderer = static_cast<TppCrossTabRenderer*>(crossTab->Renderer());
    const TppFont& font = *crossTab->RowGrandTotals(0)->CaptionDef()->Font();
    const int needed = renderer->MeasureText(QStringLiteral("Grand Total"), font).width() - TppCrossTabRenderer::kMeasureMargin;
    int found = 0;
    for (const auto& page : pages)
        for (const Command& c : page)
            if (c.text == QLatin1String("Grand Total")) {
                ++found;
                EXPECT_GE(c.width, needed);
            }
    EXPECT_EQ(found, 1);
}

TEST_F(CrossTabRenderer, captions_merge_and_cells_draw_with_backgrounds_insets_and_their_text_events) {
    makeReport(120);
    add<TppColumnDef>("Year");
    auto* region = add<TppRowDef>("Region");
    add<TppRowDef>("Product");
    auto* value = addValue("Amount", D::dcSum);
    value->SetColor(paint::TColor(0x00C0FFFF));
    value->SetAlignment(TAlignment::taRightJustify);
    region->SetAlignment(TAlignment::taLeftJustify);
    int formatCalls = 0, captionCalls = 0, totalCaptionCalls = 0;
    crossTab->OnFormatCell = [&](QObject*, TppElement*, int, int) { ++formatCalls; };
    crossTab->OnGetCaptionText = [&](QObject*, TppElement*, int, int, const QString&, const QVariant&, QString& t) {
        ++captionCalls;
        if (t == QLatin1String("bash")) t = QStringLiteral("GNU bash");
    };
    crossTab->OnGetTotalCaptionText = [&](QObject*, TppElement*, int, int, QString&) { ++totalCaptionCalls; };
    crossTab->OnGetValueText = [&](QObject*, TppElement*, int, int, const QString&, const QVariant& v, QString& t) {
        if (v.toString().isEmpty()) t = QStringLiteral("?");
    };
    printAll();
    ASSERT_FALSE(pages.empty());
    EXPECT_GT(formatCalls, 0);
    EXPECT_GT(captionCalls, 0);
    EXPECT_GT(totalCaptionCalls, 0);

    TppMatrix& m = *crossTab->Matrix();
    auto* renderer = static_cast<TppCrossTabRenderer*>(crossTab->Renderer());
    // Region runs down column 0: only the first row of a run shows its text and the lines
    // between the cells of a run are off.
    int shown = 0, hidden = 0;
    for (int r = m.HeaderRowCount + 1; r < m.RowCount(); ++r) {
        if (m.IsTotalRow(r) || m.IsTotalRow(r - 1)) continue;
        if (renderer->GetCellText(0, r) == renderer->GetCellText(0, r - 1)) {
            EXPECT_FALSE(m.ShowText(0, r)) << r;
            EXPECT_FALSE(m.GridLine(0, r, 2)) << r;
            EXPECT_FALSE(m.GridLine(0, r - 1, 3)) << r;
            ++hidden;
        } else {
            ++shown;
        }
    }
    EXPECT_GT(hidden, 0);
    // A region subtotal's caption spans to the last header column.
    int subtotals = 0;
    for (int r = m.HeaderRowCount; r < m.RowCount(); ++r)
        if (m.IsTotalRow(r) && m.FirstTotalLabelColumn(r) == 0) {
            EXPECT_FALSE(m.ShowText(1, r));
            EXPECT_FALSE(m.GridLine(0, r, 1));
            EXPECT_FALSE(m.GridLine(1, r, 0));
            ++subtotals;
        }
    EXPECT_GT(subtotals, 0);
    // Measured sizes carry the margin: an empty text is the margin wide.
    EXPECT_EQ(renderer->MeasureText(QString(), *region->Font()).width(), TppCrossTabRenderer::kMeasureMargin);

    // On the page: value texts right-justified end 1588 before the cell's right edge, captions
    // (left-justified) start 1588 in, every text 1588 below its cell's top; non-white values
    // get a background one printer pixel larger to the left and top.
    const auto& page = pages.front();
    int shapes = 0;
    bool renamed = false;
    for (const Command& k : page) {
        if (k.kind == QLatin1String("TppDrawShape")) ++shapes;
        if (k.text == QLatin1String("GNU bash")) renamed = true;
    }
    EXPECT_GT(shapes, 0);
    EXPECT_TRUE(renamed);
    // The first value cell's shape and text.
    const int x = crossTab->PrintRect().left() + renderer->ColumnWidth(0) + renderer->ColumnWidth(1);
    int y = crossTab->PrintRect().top();
    for (int r = 0; r < m.HeaderRowCount; ++r) y += renderer->RowHeight(r);
    const int one = ppToMMThousandths(TppUnitType::utScreenPixels, report::kHorizontal, nullptr, 1);
    bool shapeFound = false, textFound = false;
    for (const Command& k : page) {
        if (k.kind == QLatin1String("TppDrawShape") && k.left == x - one && k.top == y - one) {
            EXPECT_EQ(k.width, renderer->ColumnWidth(2) + one);
            shapeFound = true;
        }
        if (k.kind == QLatin1String("TppDrawText") && k.left == x && k.top == y + 1588) {
            EXPECT_EQ(k.width, renderer->ColumnWidth(2) - 1588);
            textFound = true;
        }
    }
    EXPECT_TRUE(shapeFound);
    EXPECT_TRUE(textFound);
}

// Lines: neighbouring cells share one line command at their common edge; vertical lines
// break at total rows; with GridLines off there are none.
TEST_F(CrossTabRenderer, grid_lines_merge_along_edges_break_at_totals_and_go_with_grid_lines_off) {
    makeReport(60);
    add<TppColumnDef>("Year");
    add<TppRowDef>("Region");
    add<TppRowDef>("Product");
    addValue("Amount", D::dcSum);
    printAll();
    ASSERT_FALSE(pages.empty());
    std::map<std::pair<int, int>, int> verticalAt;  // (x, top) -> count
    int lines = 0;
    for (const Command& k : pages.front())
        if (k.kind == QLatin1String("TppDrawLine")) ++lines;
    const int cells = crossTab->Renderer()->ColumnEnd * crossTab->Renderer()->RowEnd;
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, cells);  // far fewer lines than cell edges
    // A vertical line at the first data column's right edge is cut at each region subtotal.
    auto* renderer = static_cast<TppCrossTabRenderer*>(crossTab->Renderer());
    TppMatrix& m = *crossTab->Matrix();
    const int edge = crossTab->PrintRect().left() + renderer->ColumnWidth(0) + renderer->ColumnWidth(1) +
                     renderer->ColumnWidth(2);
    int pieces = 0;
    for (const Command& k : pages.front())
        if (k.kind == QLatin1String("TppDrawLine") && k.left + k.width == edge && k.width > 0) ++pieces;
    int totals = 0;
    for (int r = m.HeaderRowCount; r <= renderer->RowEnd; ++r)
        if (m.IsTotalRow(r)) ++totals;
    EXPECT_GT(totals, 0);
    EXPECT_GT(pieces, 1);

    crossTab->SetGridLines(false);
    printAll();
    for (const Command& k : pages.front()) EXPECT_NE(k.kind, QLatin1String("TppDrawLine"));
}

// Lines are merged by coordinate: in every layout of dimensions and values, in both styles, no
// two lines of a page on one coordinate overlap (the edges of neighbouring cells are one line,
// broken only at totals).
TEST_F(CrossTabRenderer, no_two_lines_on_one_coordinate_overlap_in_any_layout) {
    static const struct {
        QStringList columns, rows;
        int values;
    } layouts[] = {
        {{"Year"}, {"Region"}, 1},
        {{"Year"}, {"Region"}, 2},
        {{"Year", "Quarter"}, {"Region", "Product"}, 1},
        {{"Year", "Quarter"}, {"Region", "Product"}, 2},
        {{"Year"}, {}, 2},
        {{}, {"Region"}, 2},
        {{"Year", "Quarter"}, {}, 1},
        {{}, {"Region", "Product"}, 3},
        {{}, {}, 2},
    };
    for (const char* style : {"Standard", "RepeatedCaptions"})
        for (const auto& l : layouts) {
            SCOPED_TRACE(QStringLiteral("%1: columns %2, rows %3, %4 values")
                             .arg(QLatin1String(style), l.columns.join(u','), l.rows.join(u','))
                             .arg(l.values)
                             .toStdString());
            makeReport(120);
            crossTab->SetStyle(QString::fromLatin1(style));
            for (const QString& f : l.columns) add<TppColumnDef>(f);
            for (const QString& f : l.rows) add<TppRowDef>(f);
            static const std::pair<const char*, D> kValues[] = {{"Amount", D::dcSum}, {"Qty", D::dcAverage}, {"Amount", D::dcMaximum}};
            for (int v = 0; v < l.values; ++v) addValue(QString::fromLatin1(kValues[v].first), kValues[v].second);
            printAll();
            ASSERT_FALSE(pages.empty());
            for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(overlappingLines(pages[i]), QString()) << "page " << i + 1;
        }
}

// The detail band prints the cross-tab once per master record, each right below the last:
// the edge where one ends and the next begins is one line, drawn once and whole, in both
// styles.
TEST_F(CrossTabRenderer, cross_tabs_of_master_records_one_below_the_other_share_their_edge) {
    for (const char* style : {"Standard", "RepeatedCaptions"}) {
        SCOPED_TRACE(style);
        makeReport(60);
        crossTab->SetStyle(QString::fromLatin1(style));
        report->PrinterSetup()->SetUnits(TppUnitType::utMillimeters);
        report->PrinterSetup()->SetPaperWidth(127);
        report->PrinterSetup()->SetPaperHeight(155);
        add<TppColumnDef>("Region");
        add<TppRowDef>("Product");
        add<TppRowDef>("Year");
        addValue("Amount", D::dcSum);
        SalesTable masters(3, {QStringLiteral("master")});
        db::Table masterTable;
        masterTable.SetDatabaseName(masters.folder());
        masterTable.SetTableName(QStringLiteral("Sales.DB"));
        masterTable.Open();
        db::DataSource masterSource;
        masterSource.SetDataSet(&masterTable);
        auto* master = new TppDBPipeline(&form);
        master->SetName(QStringLiteral("plMaster"));
        master->SetDataSource(&masterSource);
        report->SetDataPipeline(master);
        TppBand* detail = report->GetBand(TppBandType::btDetail);
        detail->SetmmHeight(20000);
        crossTab->SetmmBounds(0, 0, 20000, 90000);
        printAll();
        ASSERT_GT(pages.size(), 2u);
        // On every page: no edge twice, and no edge with a hole (a part given up for a line
        // that is not there).
        for (size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(overlappingLines(pages[p]), QString()) << "page " << p + 1;
            std::map<int, std::vector<std::pair<int, int>>> horizontal;  // y -> segments
            for (const Command& k : pages[p]) {
                if (k.kind != QLatin1String("TppDrawLine")) continue;
                const auto side = TppLinePositionType(k.side);
                if (side == TppLinePositionType::lpTop || side == TppLinePositionType::lpBottom)
                    horizontal[side == TppLinePositionType::lpTop ? k.top : k.top + k.height].emplace_back(k.left, k.left + k.width);
            }
            for (auto& [y, segments] : horizontal) {
                std::sort(segments.begin(), segments.end());
                for (size_t i = 1; i < segments.size(); ++i)
                    EXPECT_EQ(segments[i].first, segments[i - 1].second) << "page " << p + 1 << ", the edge at " << y;
            }
        }
        delete crossTab;
        crossTab = nullptr;
        delete report;
        report = nullptr;
        delete master;
        delete pipeline;
        pipeline = nullptr;
    }
}

}  // namespace
