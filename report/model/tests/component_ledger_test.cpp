// The component ledger: the faults it finds on a page (a draw command in the margins or over
// the footers) and in a band instance (a component not drawn whole, or never drawn), the
// rules that leave a component out without blame, and a whole job whose component kind loses
// its dependents the way a kind that replaced the stretchable's generation did: the ledger
// names them and the test main fails the job.

#include "report/model/component_ledger.h"

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"

#include "testsupport/qt_warnings.h"

using namespace reporttest;

namespace {

// Lengths in these tests are thousandths of a millimetre, so 5 * kMm is 5 mm.
constexpr int kMm = 1000;

/// A memo kind that places its own text and never its dependents (as memos and regions once
/// did, replacing the stretchable's generation).
class TppSelfishMemo : public TppMemo {
public:
    using TppMemo::TppMemo;
    // Handles the memo alone and doesn't call TppMemo::Generate(), so a component shifted relative
    // to this memo gets no turn to generate from here. That gap is what the whole-job test below
    // relies on.
    void Generate() override {
        auto* band = qobject_cast<TppCustomBand*>(Band());
        const int top = band->DesignTop(this);
        SetPrintRect(QRect(band->BandLeft() + mmLeft(), top, mmWidth(), mmHeight()));
        SetSpaceUsed(mmHeight());
        // Noting the placement and setting the completion flag make the memo itself count as drawn
        // whole. Without them the ledger would have grounds to blame the memo as well as its
        // dependent.
        band->NotePlaced(this);
        SetGenerationComplete(true);
    }
};

}  // namespace

TEST_F(ReportTest, the_component_ledger_finds_draw_commands_in_the_margins_and_over_the_footers) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* detail = addBand<TppDetailBand>(report, "ppDetail", 5 * kMm);
    auto* footer = addBand<TppFooterBand>(report, "ppFooter", 10 * kMm);
    auto* row = place<TppLabel>(detail, "ppRow", 0, 0, 4 * kMm, 40 * kMm);
    auto* foot = place<TppLabel>(footer, "ppFoot", 0, 0, 4 * kMm, 40 * kMm);
    // The page is 100 mm wide and 150 mm high with 10 mm margins, so printing may run from 10 to
    // 140 mm down and from 10 to 90 mm across.
    TppPageDef def;
    def.SetmmHeight(150 * kMm);
    def.SetmmWidth(100 * kMm);
    for (auto set : {&TppPageDef::SetmmMarginTop, &TppPageDef::SetmmMarginBottom, &TppPageDef::SetmmMarginLeft,
                     &TppPageDef::SetmmMarginRight})
        (def.*set)(10 * kMm);
    // 150 mm less the 10 mm margin and the 10 mm footer gives 130 mm. A detail row must end by
    // there, while a footer may go on to 140 mm.
    const int bodyBottom = 130 * kMm;  // the footer takes 130 to 140 mm
    // What decides is top plus height against the limit of the command's band. A row at 126 mm
    // ends at 130 and just fits; at 128 mm it ends at 132 and is a fault. A footer at 131 mm ends
    // at 135 and is fine, but at 138 mm it ends at 142, inside the margin. The last case repeats
    // the 128 mm row with a warning that names its band, which excuses it.
    static const struct {
        const char* what;
        bool footerBand;
        int top, height;
        QString warning;
        bool fault;
    } cases[] = {
        {"a row in the body", false, 20 * kMm, 4 * kMm, {}, false},
        {"a row ending on the body's bottom", false, 126 * kMm, 4 * kMm, {}, false},
        {"a row over the footer", false, 128 * kMm, 4 * kMm, {}, true},
        {"a row in the top margin", false, 8 * kMm, 4 * kMm, {}, true},
        {"a row in the bottom margin", false, 141 * kMm, 4 * kMm, {}, true},
        {"a footer below the body", true, 131 * kMm, 4 * kMm, {}, false},
        {"a footer in the bottom margin", true, 138 * kMm, 4 * kMm, {}, true},
        {"a row over the footer the run named", false, 128 * kMm, 4 * kMm, "Page 1: ppDetail is taller than the room", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TppPage page;
        auto* text = new TppDrawText();
        text->SetBand(c.footerBand ? static_cast<TppBand*>(footer) : detail);
        text->SetComponent(c.footerBand ? static_cast<QObject*>(foot) : row);
        // From 10 mm with a width of 40 mm the text stays between the side margins, so only its
        // vertical position can cause a fault.
        text->SetLeft(10 * kMm);
        text->SetTop(c.top);
        text->SetWidth(40 * kMm);
        text->SetHeight(c.height);
        text->SetPage(&page);
        const QStringList warnings = c.warning.isEmpty() ? QStringList() : QStringList{c.warning};
        const QStringList faults = report::ComponentLedger::CheckPageBounds(page, def, bodyBottom, warnings);
        // One command gives at most one fault: the row at 141 mm is past both the body and the
        // bottom margin, yet is counted once.
        EXPECT_EQ(faults.size(), c.fault ? 1 : 0) << faults.join('\n').toStdString();
    }
    delete report;
}

TEST_F(ReportTest, the_component_ledger_blames_what_a_band_instance_did_not_draw_whole_and_no_rule_left_out) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* detail = addBand<TppDetailBand>(report, "ppDetail", 20 * kMm);
    detail->SetPrintHeight(TppPrintHeightType::phDynamic);
    auto* label = place<TppLabel>(detail, "ppLabel", 0, 0, 4 * kMm, 40 * kMm);
    auto* memo = place<TppMemo>(detail, "ppMemo", 0, 5 * kMm, 4 * kMm, 40 * kMm);
    memo->SetStretch(true);
    auto* below = place<TppMemo>(detail, "ppBelow", 0, 10 * kMm, 4 * kMm, 40 * kMm);
    // This link makes ppBelow a dependent of the memo, so hiding the memo also excuses ppBelow
    // from being drawn.
    below->SetShiftRelativeTo(memo);
    // Placement stamps are compared with this number: 100 or more belongs to this band instance,
    // less is left from before it.
    const quint64 start = 100;
    // The flags vary one reason at a time. A memo never placed is blamed even though its
    // completion flag is set, unless it has no text to print.
    static const struct {
        const char* what;
        bool memoPlaced, memoComplete, memoText, memoVisible, belowComplete;
        QString warning;
        QStringList blamed;
    } cases[] = {
        {"everything drawn", true, true, true, true, true, {}, {}},
        {"a memo not printed to its end", true, false, true, true, true, {}, {"ppMemo"}},
        {"a dependent never generated", true, true, true, true, false, {}, {"ppBelow"}},
        {"a memo with text never placed", false, true, true, true, true, {}, {"ppMemo"}},
        {"an empty memo never placed", false, true, false, true, true, {}, {}},
        {"a hidden memo and its dependent", false, false, true, false, false, {}, {}},
        {"a memo the run named", true, false, true, true, true, "a line of the memo ppMemo is taller than the page", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A stamp equal to the start still counts as placed, so the label is blamed in none of the
        // cases.
        label->SetPlacedInPrint(start);
        // Gives 101 for a memo placed in this instance, or 99 for a stale placement from an
        // earlier one.
        memo->SetPlacedInPrint(c.memoPlaced ? start + 1 : start - 1);
        memo->SetGenerationComplete(c.memoComplete);
        memo->SetLines(c.memoText ? QStringList{"Some text"} : QStringList());
        memo->SetVisible(c.memoVisible);
        // ppBelow has text in every case, so being empty can't be what excuses it.
        below->SetLines({"More text"});
        below->SetGenerationComplete(c.belowComplete);
        below->SetPlacedInPrint(c.belowComplete ? start + 2 : 0);
        const QStringList warnings = c.warning.isEmpty() ? QStringList() : QStringList{c.warning};
        const QStringList faults = report::ComponentLedger::CheckBandInstance(*detail, start, warnings);
        QStringList blamed;
        // A fault begins with the component's name, so its first word is enough to compare; the
        // full text is shown if the check fails.
        for (const QString& f : faults) blamed << f.section(u' ', 0, 0);
        EXPECT_EQ(blamed, c.blamed) << faults.join('\n').toStdString();
    }
    delete report;
}

TEST_F(ReportTest, a_kind_that_loses_its_dependents_fails_the_job_naming_them) {
    TComponent form;
    auto* report = new TppReport(&form);
    report->SetName("rptSelfish");
    auto* detail = addBand<TppDetailBand>(report, "ppDetail", 10 * kMm);
    detail->SetPrintHeight(TppPrintHeightType::phDynamic);
    auto* memo = place<TppSelfishMemo>(detail, "ppSelfish", 0, 0, 4 * kMm, 40 * kMm);
    memo->SetLines({"Anchor"});
    auto* below = place<TppMemo>(detail, "ppBelow", 0, 5 * kMm, 4 * kMm, 40 * kMm);
    below->SetLines({"Below the anchor"});
    // Ties ppBelow to the memo that ignores its dependents; this is how it gets lost.
    below->SetShiftRelativeTo(memo);
    // Must be set up before the pages are requested, since the warning comes during that run. The
    // text includes the report, band and component names set above, so they have to change
    // together.
    testsupport::ExpectQtWarning lost(QStringLiteral("Component ledger: rptSelfish: page 1: ppBelow in ppDetail is not printed whole"));
    requestPages(report, TppPageSettingType::psAll);
    EXPECT_EQ(lost.Seen(), 1);
    // The loss is also kept in the engine's own warnings, under different wording, and has to be
    // read before the report is deleted.
    EXPECT_TRUE(report->Engine()->Warnings().join('\n').contains("Components lost: page 1: ppBelow"))
        << report->Engine()->Warnings().join('\n').toStdString();
    delete report;
}
