// Components that print below another (ShiftRelativeTo): every stretchable kind as the anchor
// and as the dependent (memo, data memo, rich text, region, child sub-report), in pairs and in
// chains of three, short and running over pages, in the title, the detail and the summary.
// Each component prints in a column of its own, so its draw commands are told apart by their
// left edge: a dependent prints all of its content, and on a page where both print it lies
// below its anchor. The component ledger checks the same jobs for what was not drawn whole.

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/data_pipeline.h"
#include "report/model/memo.h"
#include "report/model/record_traversal.h"
#include "report/model/region.h"
#include "report/model/report.h"
#include "report/model/rich_text.h"
#include "report/model/subreport.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/page/draw_command.h"
#include "report/page/draw_rich_text.h"
#include "report/page/page.h"
#include "report/page/page_def.h"

#include "platform/richtext/rtf_writer.h"

#include <QTextCursor>
#include <QTextDocument>

#include <climits>
#include <map>

using namespace reporttest;

namespace {

constexpr int kMm = 1000;
constexpr int kColumn = 62 * kMm;  ///< each component's column: its left edge is its index × this

/// Rows held in memory, one text field "Text", walked by the engine.
class RowsPipeline : public TppDataPipeline, public report::RecordTraversal {
public:
    explicit RowsPipeline(TComponent* AOwner, QStringList aRows) : TppDataPipeline(AOwner), rows(std::move(aRows)) {}
    bool GetActive() const override { return true; }
    TppDataType GetFieldDataType(const QString& f) const override {
        return f == QLatin1String("Text") ? TppDataType::dtString : TppDataType::dtNotKnown;
    }
    QVariant GetFieldValue(const QString& f) const override {
        return f == QLatin1String("Text") && m_index < rows.size() ? QVariant(rows.at(m_index)) : QVariant();
    }
    void OpenTraversal() override { m_index = 0; }
    void CloseTraversal() override {}
    bool AtEnd() const override { return m_index >= rows.size(); }
    void First() override { m_index = 0; }
    void Next() override { m_index = std::min<qsizetype>(m_index + 1, rows.size()); }
    void Prior() override { m_index = std::max<qsizetype>(m_index - 1, 0); }
    int Bookmark() const override { return int(m_index); }
    using TppDataPipeline::GotoBookmark;
    void GotoBookmark(int b) override { m_index = b; }

    QStringList rows;

private:
    qsizetype m_index = 0;
};

enum class Kind { Memo, DBMemo, RichText, Region, SubReport };

const char* nameOf(Kind k) {
    switch (k) {
    case Kind::Memo: return "memo";
    case Kind::DBMemo: return "data memo";
    case Kind::RichText: return "rich text";
    case Kind::Region: return "region";
    case Kind::SubReport: return "child sub-report";
    }
    return "";
}

QStringList linesOf(const QString& aTag, int aCount) {
    QStringList lines;
    for (int i = 1; i <= aCount; ++i) lines << QStringLiteral("%1 line %2").arg(aTag).arg(i);
    return lines;
}

QByteArray rtfOf(const QStringList& aParagraphs) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    for (int i = 0; i < aParagraphs.size(); ++i) {
        if (i > 0) cursor.insertBlock();
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("Liberation Serif")});
        f.setFontPointSize(12);
        cursor.insertText(aParagraphs.at(i), f);
    }
    return richtext::WriteRtf(doc);
}

/// One component of a kind in column aColumn of a band: what it must print, and the
/// stretchable that others anchor to.
struct Placed {
    Kind kind;
    TppStretchable* component = nullptr;
    QStringList texts;  ///< every text it must print, in order (memo lines, rows, captions)
};

/// A report of one detail print (no pipeline) whose chosen band holds the components.
struct AnchorReport {
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppBand* band = nullptr;
    std::vector<Placed> placed;
    int m_nextTop = 2 * kMm;

    explicit AnchorReport(TppBandType aHost) {
        report->SetName("rptAnchors");
        addBand<TppDetailBand>(report, "ppDetail", 6 * kMm);
        if (aHost == TppBandType::btTitle) addBand<TppTitleBand>(report, "ppTitle", 6 * kMm);
        if (aHost == TppBandType::btSummary) addBand<TppSummaryBand>(report, "ppSummary", 6 * kMm);
        auto* footer = addBand<TppFooterBand>(report, "ppFooter", 8 * kMm);
        place<TppLabel>(footer, "ppFooterText", 0, 1 * kMm, 5 * kMm, 60 * kMm)->SetCaption("FOOTER");
        band = report->GetBand(aHost);
        band->SetPrintHeight(TppPrintHeightType::phDynamic);
        place<TppLabel>(band, "ppHostText", 190 * kMm, 0, 4 * kMm, 10 * kMm)->SetCaption("HOST");
    }
    ~AnchorReport() { delete report; }

    /// Adds a component of aKind in the next column, aLong: it runs over a page or more.
    TppStretchable* add(Kind aKind, bool aLong) {
        const int column = int(placed.size());
        const QString tag = QStringLiteral("C%1").arg(column);
        const QString name = QStringLiteral("pp%1").arg(tag);
        // Each below the one before in the design (an anchor keeps the design distance).
        const int left = column * kColumn, top = m_nextTop, width = 60 * kMm;
        m_nextTop += (aKind == Kind::Region ? 20 : 10) * kMm + 2 * kMm;
        const int count = aLong ? 120 : 3;
        Placed p{aKind};
        switch (aKind) {
        case Kind::Memo: {
            auto* memo = place<TppMemo>(band, name, left, top, 10 * kMm, width);
            memo->SetLines(linesOf(tag, count));
            memo->SetStretch(true);
            p.component = memo;
            p.texts = memo->Lines();
            break;
        }
        case Kind::DBMemo: {
            auto* memo = place<TppDBMemo>(band, name, left, top, 10 * kMm, width);
            const QStringList lines = linesOf(tag, count);
            memo->OnGetMemo = [lines](QObject*, QStringList& aLines) { aLines = lines; };
            memo->SetStretch(true);
            p.component = memo;
            p.texts = lines;
            break;
        }
        case Kind::RichText: {
            auto* rich = place<TppRichText>(band, name, left, top, 10 * kMm, width);
            rich->SetRichText(rtfOf(linesOf(tag, count)));
            rich->SetStretch(true);
            p.component = rich;
            break;
        }
        case Kind::Region: {
            auto* region = place<TppRegion>(band, name, left, top, 20 * kMm, width);
            auto* label = place<TppLabel>(band, name + QStringLiteral("Caption"), left + 1 * kMm, top + 1 * kMm, 4 * kMm, 40 * kMm);
            label->SetCaption(tag + QStringLiteral(" region"));
            region->AddObject(label);
            auto* memo = place<TppMemo>(band, name + QStringLiteral("Memo"), left + 1 * kMm, top + 6 * kMm, 10 * kMm, 50 * kMm);
            memo->SetLines(linesOf(tag, count));
            memo->SetStretch(true);
            region->AddObject(memo);
            p.component = region;
            p.texts = QStringList{tag + QStringLiteral(" region")} + memo->Lines();
            break;
        }
        case Kind::SubReport: {
            auto* sub = place<TppSubReport>(band, name, left, top, 10 * kMm, width);
            sub->CreateReport(report);
            sub->SetParentWidth(false);
            sub->SetmmWidth(width);
            TppChildReport* child = sub->Report();
            child->SetName(QStringLiteral("rpt%1").arg(tag));
            auto* rows = new RowsPipeline(&form, linesOf(tag, aLong ? 60 : 5));
            rows->SetName(QStringLiteral("pl%1").arg(tag));
            child->SetDataPipeline(rows);
            child->SetAutoStop(false);
            child->CreateDefaultBands();
            TppBand* detail = child->GetBand(TppBandType::btDetail);
            detail->SetmmHeight(5 * kMm);
            auto* text = place<TppDBText>(detail, name + QStringLiteral("Row"), 0, 0, 4 * kMm, 50 * kMm);
            text->SetDataPipeline(rows);
            text->SetDataField("Text");
            p.component = sub;
            p.texts = rows->rows;
            break;
        }
        }
        placed.push_back(p);
        return p.component;
    }

    /// What a draw command printed.
    struct Command {
        int top = 0, bottom = 0;
        QStringList texts;      ///< a memo's lines, or a text's
        int characters = 0;     ///< a rich text's
    };
    /// Per page, per column: the draw commands printed there.
    using Columns = std::map<int, std::vector<Command>>;
    struct Printed {
        std::vector<Columns> columns;
        size_t pageCount() const { return columns.size(); }
    };

    Printed print() {
        Printed out;
        report->OnPageReceived = [&](TppPage& page) {
            Columns columns;
            for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
                const TppDrawCommand* c = page.GetDrawCommand(i);
                const int left = c->Left() - report->PageDef()->mmMarginLeft();
                if (left < 0 || left >= 186 * kMm) continue;  // the host's text
                if (qobject_cast<const TppFooterBand*>(c->Band())) continue;
                Command command{c->Top(), c->Top() + c->Height()};
                if (auto* t = qobject_cast<const TppDrawText*>(c))
                    command.texts = t->IsMemo() ? t->WrappedText() : QStringList{t->Text()};
                if (auto* r = qobject_cast<const TppDrawRichText*>(c)) command.characters = r->EndCharPos() - r->StartCharPos();
                columns[left / kColumn].push_back(command);
            }
            out.columns.push_back(std::move(columns));
        };
        requestPages(report, TppPageSettingType::psAll);
        report->OnPageReceived = nullptr;
        return out;
    }
};

/// The texts a column printed over the pages, in order (a memo's lines one by one).
QStringList textsOf(const AnchorReport::Printed& aPrinted, int aColumn) {
    QStringList texts;
    for (const AnchorReport::Columns& page : aPrinted.columns) {
        const auto it = page.find(aColumn);
        if (it == page.end()) continue;
        std::vector<AnchorReport::Command> onPage = it->second;
        std::stable_sort(onPage.begin(), onPage.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
        for (const AnchorReport::Command& c : onPage) texts << c.texts;
    }
    return texts;
}

/// The characters of a rich text printed over the pages.
int richCharacters(const AnchorReport::Printed& aPrinted, int aColumn) {
    int characters = 0;
    for (const AnchorReport::Columns& page : aPrinted.columns)
        if (const auto it = page.find(aColumn); it != page.end())
            for (const AnchorReport::Command& c : it->second) characters += c.characters;
    return characters;
}

/// Where both print on a page, every command of aBelow lies below every command of aAbove.
void expectBelow(const AnchorReport::Printed& aPrinted, int aAbove, int aBelow) {
    for (size_t p = 0; p < aPrinted.columns.size(); ++p) {
        const AnchorReport::Columns& page = aPrinted.columns[p];
        const auto above = page.find(aAbove), below = page.find(aBelow);
        if (above == page.end() || below == page.end()) continue;
        int bottom = 0, top = INT_MAX;
        for (const AnchorReport::Command& c : above->second) bottom = std::max(bottom, c.bottom);
        for (const AnchorReport::Command& c : below->second) top = std::min(top, c.top);
        EXPECT_GE(top, bottom - 10) << "page " << p + 1 << ": column " << aBelow << " starts above the bottom of column " << aAbove;
    }
}

void expectWhole(const AnchorReport& aReport, const AnchorReport::Printed& aPrinted) {
    for (size_t i = 0; i < aReport.placed.size(); ++i) {
        const Placed& p = aReport.placed[i];
        SCOPED_TRACE(QStringLiteral("column %1, a %2").arg(i).arg(nameOf(p.kind)).toStdString());
        if (p.kind == Kind::RichText) {
            EXPECT_GT(richCharacters(aPrinted, int(i)), 0);
            continue;
        }
        QStringList printed = textsOf(aPrinted, int(i));
        if (p.kind == Kind::Region) {
            // The region's static caption prints again on each page the region goes on to.
            const QString caption = p.texts.first();
            printed.removeAll(caption);
            printed.prepend(caption);
        }
        EXPECT_EQ(printed.join('\n').toStdString(), p.texts.join('\n').toStdString());
    }
    EXPECT_TRUE(aReport.report->Engine()->Warnings().isEmpty()) << aReport.report->Engine()->Warnings().join('\n').toStdString();
}

const Kind kKinds[] = {Kind::Memo, Kind::DBMemo, Kind::RichText, Kind::Region, Kind::SubReport};

}  // namespace

TEST_F(ReportTest, a_component_anchored_to_any_stretchable_kind_prints_whole_below_it) {
    for (Kind anchorKind : kKinds)
        for (Kind dependentKind : kKinds)
            for (bool longAnchor : {false, true}) {
                SCOPED_TRACE(QStringLiteral("a %1 below a %2%3")
                                 .arg(nameOf(dependentKind), nameOf(anchorKind), longAnchor ? " that runs over a page" : "")
                                 .toStdString());
                AnchorReport r(TppBandType::btDetail);
                TppStretchable* anchor = r.add(anchorKind, longAnchor);
                TppStretchable* dependent = r.add(dependentKind, false);
                dependent->SetShiftRelativeTo(anchor);
                const AnchorReport::Printed printed = r.print();
                ASSERT_GT(printed.pageCount(), 0u);
                EXPECT_EQ(printed.pageCount() > 1, longAnchor);
                expectWhole(r, printed);
                expectBelow(printed, 0, 1);
            }
}

TEST_F(ReportTest, chains_of_anchors_print_every_link_in_the_title_the_detail_and_the_summary) {
    static const struct {
        Kind first, second, third;
        bool longSecond;
    } chains[] = {
        {Kind::Memo, Kind::Memo, Kind::Memo, false},           {Kind::Memo, Kind::Region, Kind::SubReport, true},
        {Kind::Region, Kind::DBMemo, Kind::RichText, true},    {Kind::SubReport, Kind::Memo, Kind::Region, false},
        {Kind::RichText, Kind::SubReport, Kind::DBMemo, true}, {Kind::DBMemo, Kind::RichText, Kind::Memo, false},
    };
    for (TppBandType host : {TppBandType::btTitle, TppBandType::btDetail, TppBandType::btSummary})
        for (const auto& chain : chains) {
            SCOPED_TRACE(QStringLiteral("%1 → %2 → %3 in band type %4")
                             .arg(nameOf(chain.first), nameOf(chain.second), nameOf(chain.third))
                             .arg(int(host))
                             .toStdString());
            AnchorReport r(host);
            TppStretchable* first = r.add(chain.first, false);
            TppStretchable* second = r.add(chain.second, chain.longSecond);
            TppStretchable* third = r.add(chain.third, false);
            second->SetShiftRelativeTo(first);
            third->SetShiftRelativeTo(second);
            const AnchorReport::Printed printed = r.print();
            expectWhole(r, printed);
            expectBelow(printed, 0, 1);
            expectBelow(printed, 1, 2);
        }
}

TEST_F(ReportTest, a_region_shifted_below_a_memo_takes_its_components_with_it) {
    AnchorReport r(TppBandType::btDetail);
    TppStretchable* memo = r.add(Kind::Memo, false);
    auto* region = qobject_cast<TppRegion*>(r.add(Kind::Region, false));
    region->SetShiftRelativeTo(memo);
    const AnchorReport::Printed printed = r.print();
    ASSERT_EQ(printed.pageCount(), 1u);
    // The frame and its components: the caption 1 mm below the frame's top, as designed.
    const std::vector<AnchorReport::Command>& commands = printed.columns.at(0).at(1);
    int frameTop = INT_MAX, captionTop = INT_MAX;
    for (const AnchorReport::Command& c : commands) {
        if (c.texts.isEmpty()) frameTop = std::min(frameTop, c.top);
        if (c.texts == QStringList{"C1 region"}) captionTop = c.top;
    }
    ASSERT_NE(frameTop, INT_MAX);
    ASSERT_NE(captionTop, INT_MAX);
    EXPECT_NEAR(captionTop - frameTop, 1 * kMm, 300);
    expectWhole(r, printed);
    expectBelow(printed, 0, 1);
}

TEST_F(ReportTest, a_dependent_designed_over_its_anchor_still_prints_below_its_bottom) {
    // The dependent's design top lies 3 mm inside its anchor's design height: it prints below
    // the anchor's actual bottom, short or running over a page, never over its last lines.
    for (Kind anchorKind : kKinds)
        for (bool longAnchor : {false, true}) {
            SCOPED_TRACE(QStringLiteral("a memo designed over a %1%2")
                             .arg(nameOf(anchorKind), longAnchor ? " that runs over a page" : "")
                             .toStdString());
            AnchorReport r(TppBandType::btDetail);
            TppStretchable* anchor = r.add(anchorKind, longAnchor);
            TppStretchable* dependent = r.add(Kind::Memo, false);
            dependent->SetmmTop(anchor->mmTop() + anchor->mmHeight() - 3 * kMm);
            dependent->SetShiftRelativeTo(anchor);
            const AnchorReport::Printed printed = r.print();
            expectWhole(r, printed);
            expectBelow(printed, 0, 1);
        }
}

TEST_F(ReportTest, a_child_below_an_anchor_whose_other_dependent_runs_over_pages_prints_whole) {
    // Two dependents of one anchor: a long text, and a child designed 1 mm below the anchor.
    // The child prints below the text (the anchor's room holds both), so it finds its start
    // at the foot of a page, page after page, as long as the text goes on: it waits there
    // each time and prints whole below the text's end. Page heights a few tenths of a mm
    // apart put the text's last line on the first page at every height within a line of
    // the foot.
    for (Kind anchorKind : {Kind::SubReport, Kind::RichText})
        for (Kind longKind : {Kind::Memo, Kind::DBMemo})
            for (int height = 200 * kMm; height <= 204 * kMm; height += 400) {
                SCOPED_TRACE(QStringLiteral("a child and a long %1 below a %2, page %3 mm")
                                 .arg(nameOf(longKind), nameOf(anchorKind))
                                 .arg(height / double(kMm))
                                 .toStdString());
                AnchorReport r(TppBandType::btDetail);
                r.report->PageDef()->SetmmHeight(height);
                TppStretchable* anchor = r.add(anchorKind, false);
                TppStretchable* text = r.add(longKind, true);
                TppStretchable* child = r.add(Kind::SubReport, false);
                child->SetmmTop(anchor->mmTop() + anchor->mmHeight() + 1 * kMm);
                text->SetShiftRelativeTo(anchor);
                child->SetShiftRelativeTo(anchor);
                const AnchorReport::Printed printed = r.print();
                EXPECT_GT(printed.pageCount(), 2u);
                expectWhole(r, printed);
                expectBelow(printed, 0, 1);
                expectBelow(printed, 1, 2);
            }
}
