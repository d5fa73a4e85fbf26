/*
 * Turns a seed into a random but repeatable report layout for tests, puts that layout into words,
 * and sorts failure messages into families. DrawShape first draws the plain layout, then adjusts
 * it to the rules and to the features the caller leaves out, and after that adds nested
 * sub-reports, page setups, anchored elements and box sizes from further random streams derived
 * from the same seed. Later steps rely on what earlier ones settled, so their order matters.
 * Describe reads the finished Shape and changes nothing. PrepareGrammar does the registrations for
 * the report, data and output units.
 */
#include "report/data/tests/report_grammar.h"

#include "report/data/data_texts.h"
#include "report/data/engine_plugin.h"
#include "report/model/report_classes.h"
#include "report/output/producer.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/units.h"
#include "report/data/tests/report_grammar_parts.h"

#include "platform/stream/class_registry.h"

#include <algorithm>

namespace reportgrammar {

// Looks through the three levels of sub-reports. An inner one counts when the levels around it are
// present, because a shape keeps drawn values for parts that are switched off. The answer depends
// on how far DrawShape has come: it asks once before the inner levels are drawn and again after
// them.
bool Shape::HasSection() const {
    return std::any_of(subs.begin(), subs.end(), [](const SubShape& s) {
        return s.present && (s.kind == SubKind::Section || (s.inner.present && s.inner.kind == SubKind::Section) ||
                             (s.inner.present && s.inner.deep.present && s.inner.deep.kind == SubKind::Section));
    });
}

// Finds the page setup that holds at a level: 0 is the report, 1 the sub-report of the place, 2
// the one inside it, 3 and more the third level. A level decides if it is a section with a setup
// of its own; otherwise the question goes one level up. A child at level 2 inside such a section
// gets the section's setup, and with no such section the search ends at Page().
PageSetup Shape::SetupOf(int aPlace, int aLevel) const {
    if (aLevel <= 0) return Page();
    const SubShape& u = subs[size_t(aPlace)];
    SubKind kind = u.kind;
    bool own = u.ownSetup;
    PageSetup setup = u.setup;
    if (aLevel == 2) {
        kind = u.inner.kind;
        own = u.inner.ownSetup;
        setup = u.inner.setup;
    } else if (aLevel >= 3) {
        kind = u.inner.deep.kind;
        own = u.inner.deep.ownSetup;
        setup = u.inner.deep.setup;
    }
    // Each step lowers aLevel by one, so the recursion ends at the check for 0 at the latest.
    // Presence is not looked at here; the caller passes a level that exists in the shape.
    return kind == SubKind::Section && own ? setup : SetupOf(aPlace, aLevel - 1);
}

namespace {

QString describeSetup(const PageSetup& p) {
    // Width and height, then the margins in the order left, right, top, bottom. The division is
    // between integers and drops parts of a millimetre. FamilyOf looks for the words " mm, margins
    // " too, so the wording matters beyond this text.
    return QStringLiteral("%1 x %2 mm, margins %3 %4 %5 %6 mm")
        .arg(p.width / kMm)
        .arg(p.height / kMm)
        .arg(p.left / kMm)
        .arg(p.right / kMm)
        .arg(p.top / kMm)
        .arg(p.bottom / kMm);
}

}  // namespace

// The report's own page: the width and the four margins are fixed and the height is the drawn one.
// A height of 90 mm leaves 70 mm between the margins.
PageSetup Shape::Page() const {
    return {210 * kMm, pageHeight, 10 * kMm, 10 * kMm, 10 * kMm, 10 * kMm};
}

// Writes the shape as one line, starting with the seed from which it can be drawn again. Settings
// appear mainly where they have an effect: what belongs to a group, for example, is named when
// there is a group, although the shape may hold values for it otherwise.
QString Shape::Describe() const {
    QStringList p;
    p << QStringLiteral("seed %1: %2, %3 column(s), page %4 mm")
             .arg(seed)
             .arg(twoPass ? "two passes" : "one pass")
             .arg(columns)
             .arg(pageHeight / kMm);
    p << (masterQuery ? QStringLiteral("masters through a query view%1")
                            .arg(masterCriteria ? QStringLiteral(" where Weight > %1").arg(weightAbove) : QString())
                      : QStringLiteral("masters through a table pipeline"));
    QStringList groups;
    // The group number of each master in order: "1 1 2" says that the first two masters share a
    // group.
    for (int g : groupOf) groups << QString::number(g);
    p << QStringLiteral("%1 masters in groups %2").arg(groupOf.size()).arg(groups.join(QLatin1Char(' ')));
    if (group)
        p << QStringLiteral("report group%1%2%3")
                 .arg(keepTogether ? " KeepTogether" : "")
                 .arg(groupNewPage ? " NewPage" : "")
                 .arg(resetPageNo ? " ResetPageNo" : "");
    if (title) p << QStringLiteral("title%1 (memo %2 lines)").arg(titleNewPage ? " NewPage" : "").arg(titleMemo);
    if (summary)
        p << QStringLiteral("summary%1 (memo %2 lines)").arg(summaryNewPage ? " NewPage" : "").arg(summaryMemo);
    if (header)
        p << QStringLiteral("header%1%2 (memo %3)")
                 .arg(headerFirst ? "" : " not on first page")
                 .arg(headerLast ? "" : " not on last page")
                 .arg(headerMemo);
    if (footer)
        p << QStringLiteral("footer%1%2")
                 .arg(footerFirst ? "" : " not on first page")
                 .arg(footerLast ? "" : " not on last page");
    if (group && (groupHeaderMemo || groupFooterMemo))
        p << QStringLiteral("group memos %1/%2 lines").arg(groupHeaderMemo).arg(groupFooterMemo);
    p << QStringLiteral("detail band %1%2")
             .arg(masterDynamic ? "dynamic" : "static")
             .arg(masterMemo ? " with memo" : "");
    if (richTexts) p << QStringLiteral("rich texts");
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& s = subs[size_t(i)];
        if (!s.present) continue;
        QStringList q;
        q << kindName(s.kind);
        if (s.kind == SubKind::Fixed && s.traverseAllData) {
            // Indexed by boxRoom, so the four texts have to stay in the order of the values 0 to 3
            // that DrawShape gives it.
            static const char* const rooms[] = {"room as drawn", "room of one band", "room of two bands",
                                                "room of one to two bands"};
            q << QStringLiteral("TraverseAllData") << QLatin1String(rooms[s.boxRoom]);
            if (s.group) q << QStringLiteral("group header %1 mm, footer %2 mm").arg(s.groupHeaderHeight / double(kMm)).arg(s.groupFooterHeight / double(kMm));
            if (s.columnHeaderHeight) q << QStringLiteral("column header %1 mm").arg(s.columnHeaderHeight / kMm);
            if (s.columnFooterHeight) q << QStringLiteral("column footer %1 mm").arg(s.columnFooterHeight / kMm);
        }
        if (s.kind == SubKind::Section)
            q << (s.resetPageNo ? QStringLiteral("ResetPageNo") : QStringLiteral("report's numbers"))
              << (s.newPrintJob ? QStringLiteral("NewPrintJob") : QString());
        q << (s.query ? QStringLiteral("query view") : QStringLiteral("table pipeline"));
        if (s.criteria) q << QStringLiteral("where Amount > %1").arg(s.amountAbove);
        q << (s.orderByOther ? QStringLiteral("ordered by Amount") : QStringLiteral("ordered by its link"));
        if (s.drillDown)
            q << (s.expandAll ? QStringLiteral("drill-down ExpandAll") : QStringLiteral("drill-down collapsed"));
        if (s.columns > 1) q << QStringLiteral("%1 columns").arg(s.columns);
        if (s.title) q << QStringLiteral("title %1 mm").arg(s.titleHeight / kMm);
        if (s.summary) q << QStringLiteral("summary %1 mm").arg(s.summaryHeight / kMm);
        q << QStringLiteral("rows %1 mm %2%3")
                 .arg(s.rowHeight / kMm)
                 .arg(s.rowsDynamic ? "dynamic" : "static")
                 .arg(s.rowMemo ? " with memo" : "");
        if (s.group)
            q << QStringLiteral("group on SG of %1%2%3%4")
                     .arg(s.subGroupSize)
                     .arg(s.keepTogether ? " KeepTogether" : "")
                     .arg(s.groupNewPage ? " NewPage" : "")
                     .arg(s.groupResetPageNo ? " ResetPageNo" : "");
        if (!s.lastRowTexts) q << QStringLiteral("no last-row texts");
        q << QStringLiteral("at %1 mm, %2 mm high").arg(s.top / kMm).arg(s.height / kMm);
        // after is 0 for nothing below, 1 for a text that shifts with its parent and 2 for a memo
        // that shifts relative to the sub-report.
        if (s.after)
            q << (s.after == 1 ? QStringLiteral("text ShiftWithParent below")
                               : QStringLiteral("memo ShiftRelativeTo below"));
        // One number for each time the sub-report is printed: per master in the detail band, per
        // group in the group bands, one in the title or summary.
        QStringList counts;
        for (int c : s.rowsPerKey) counts << QString::number(c);
        q << QStringLiteral("rows %1").arg(counts.join(QLatin1Char(' ')));
        if (s.rowRich) q << QStringLiteral("a rich text in its rows");
        if (s.ownSetup) q << QStringLiteral("own setup %1").arg(describeSetup(s.setup));
        if (s.inner.present) {
            const InnerShape& n = s.inner;
            // Indexed by the numeric value of ChildBand, so the texts have to keep the order of
            // that enumeration.
            static const char* const hosts[] = {"title", "rows", "summary", "group header", "group footer"};
            q << QStringLiteral("holding a %1 of %2 column(s) in its %3, up to %4 rows under each%5")
                     .arg(kindName(n.kind))
                     .arg(n.columns)
                     .arg(QLatin1String(hosts[int(n.host)]))
                     .arg(n.most)
                     .arg(n.ownSetup ? QStringLiteral(", own setup ") + describeSetup(n.setup) : QString());
            // No band is named here, since the third level stands in the rows of the sub-report
            // around it.
            if (n.deep.present)
                q << QStringLiteral("whose rows hold a %1 of %2 column(s), up to %3 rows under each%4")
                         .arg(kindName(n.deep.kind))
                         .arg(n.deep.columns)
                         .arg(n.deep.most)
                         .arg(n.deep.ownSetup ? QStringLiteral(", own setup ") + describeSetup(n.deep.setup) : QString());
        }
        // The missing NewPrintJob above leaves an empty entry, which would show as two commas in a
        // row when the parts are joined.
        q.removeAll(QString());
        p << QStringLiteral("[%1: %2]").arg(QLatin1String(kPlaceName[i]), q.join(QStringLiteral(", ")));
    }
    // The number in front of an element is its index in the set, the same number a later "below"
    // refers to: "2 memo (3 lines) below 0" hangs under the first element of its band.
    for (int i = 0; i < kPlaces; ++i) {
        if (anchors[size_t(i)].empty()) continue;
        // Indexed by the numeric value of StretchKind; a kind added there needs its text at the
        // same position.
        static const char* const kinds[] = {"memo", "DB memo", "rich text", "region", "child"};
        QStringList q;
        for (size_t k = 0; k < anchors[size_t(i)].size(); ++k) {
            const Anchored& a = anchors[size_t(i)][k];
            QString what = QStringLiteral("%1 %2").arg(k).arg(QLatin1String(kinds[int(a.kind)]));
            if (a.kind == StretchKind::Child) {
                QStringList counts;
                for (int c : a.rowsPerKey) counts << QString::number(c);
                what += QStringLiteral(" (rows %1%2%3)")
                            .arg(counts.join(QLatin1Char(' ')))
                            .arg(a.keepTogether ? QStringLiteral(", KeepTogether group on its rows") : QString())
                            .arg(a.nested ? QStringLiteral(", a child of up to %1 rows in its rows").arg(a.nested) : QString());
            } else if (a.kind != StretchKind::DBMemo) {
                what += QStringLiteral(" (%1 lines)").arg(a.lines);
            }
            // The anchor -1 stands for an element on its own, -2 for one below the band's
            // sub-report, and 0 or more for the index of another element in the same set.
            what += a.anchor == -1   ? QString()
                    : a.anchor == -2 ? QStringLiteral(" below the sub-report")
                                     : QStringLiteral(" below %1").arg(a.anchor);
            q << what;
        }
        p << QStringLiteral("[%1 anchors: %2]").arg(QLatin1String(kPlaceName[i]), q.join(QStringLiteral("; ")));
    }
    if (setupLate) p << QStringLiteral("the report's page set after its sub-reports were made");
    return p.join(QStringLiteral(", "));
}

// Builds the shape for a seed. The values come from a sequence, so one more or one fewer draw
// changes whatever is drawn after it from the same stream; that is why later additions have
// streams of their own. Features left out are taken away after the plain layout has been drawn, so
// that part of the draws is the same for a seed whatever aLeftOut holds.
Shape DrawShape(unsigned aSeed, const std::set<Feature>& aLeftOut) {
    Draw d(aSeed);
    Shape s;
    s.seed = aSeed;
    s.twoPass = d.Chance(40);
    s.columns = d.Chance(20) ? 2 : 1;
    s.masterQuery = d.Chance(40);
    // The && also decides whether a number is drawn at all: without a query view the second Chance
    // is not called. Changing such a condition moves the later draws of this stream.
    s.masterCriteria = s.masterQuery && d.Chance(40);
    s.weightAbove = d.Between(0, 55);
    s.title = d.Chance(50);
    s.titleNewPage = s.title && d.Chance(30);
    s.summary = d.Chance(50);
    s.summaryNewPage = s.summary && d.Chance(30);
    s.header = d.Chance(50);
    s.headerFirst = d.Chance(70);
    s.headerLast = d.Chance(70);
    s.footer = d.Chance(50);
    s.footerFirst = d.Chance(70);
    s.footerLast = d.Chance(70);
    // Two ranges: mostly 1 to 8 lines, sometimes 20 to 70, which may need more than a page. The
    // caps at 8 lines further down cut the long range and leave the short one as it was drawn.
    s.titleMemo = s.title && d.Chance(40) ? (d.Chance(30) ? d.Between(20, 70) : d.Between(1, 8)) : 0;
    s.summaryMemo = s.summary && d.Chance(40) ? (d.Chance(30) ? d.Between(20, 70) : d.Between(1, 8)) : 0;
    s.headerMemo = s.header && d.Chance(30) ? d.Between(1, 3) : 0;
    s.masterMemo = d.Chance(30);
    s.masterDynamic = d.Chance(80);
    s.richTexts = d.Chance(25);
    s.group = d.Chance(50);
    s.keepTogether = s.group && d.Chance(35);
    s.groupNewPage = s.group && d.Chance(30);
    // Depends on groupNewPage, which itself depends on the group, so page numbers restart only
    // where a group begins a page.
    s.resetPageNo = s.groupNewPage && d.Chance(50);
    s.groupHeaderMemo = s.group && d.Chance(25) ? d.Between(1, 6) : 0;
    s.groupFooterMemo = s.group && d.Chance(25) ? d.Between(1, 6) : 0;
    s.pageHeight = d.Between(90, 200) * kMm;
    const int masters = d.Between(1, 8);
    // The numbers start at 1 and rise by at most one from master to master, so no group is empty.
    // Four masters may get 1 1 2 3, and group then ends as 3, the number of groups. It counts even
    // when the report has no group band, and the row counts below use it.
    int group = 1;
    for (int i = 0; i < masters; ++i) {
        if (i > 0 && d.Chance(40)) ++group;
        s.groupOf.push_back(group);
    }
    for (int i = 0; i < kPlaces; ++i) {
        SubShape& u = s.subs[size_t(i)];
        const Place where = Place(i);
        u.present = where == Place::Detail ? d.Chance(85) : d.Chance(30);
        const int kind = d.Between(1, 6);
        // Of six numbers, three give a child, one a section and two a fixed box.
        u.kind = kind <= 3 ? SubKind::Child : kind <= 4 ? SubKind::Section : SubKind::Fixed;
        u.traverseAllData = d.Chance(50);
        u.resetPageNo = d.Chance(70);
        u.newPrintJob = d.Chance(30);
        u.query = d.Chance(50);
        u.criteria = u.query && d.Chance(40);
        u.amountAbove = d.Between(0, 80);
        u.orderByOther = u.query && d.Chance(20);
        // Drill-down is kept to a child in the detail band; a later step that turns children into
        // sections leaves such a one alone for this reason.
        u.drillDown = where == Place::Detail && u.kind == SubKind::Child && d.Chance(20);
        u.expandAll = d.Chance(50);
        u.columns = u.kind != SubKind::Fixed && d.Chance(20) ? 2 : 1;
        u.title = d.Chance(50);
        u.summary = d.Chance(60);
        u.titleHeight = d.Between(4, 12) * kMm;
        u.rowHeight = d.Between(4, 9) * kMm;
        u.summaryHeight = d.Between(4, 10) * kMm;
        u.rowsDynamic = d.Chance(75);
        u.rowMemo = d.Chance(30);
        u.group = d.Chance(40);
        u.keepTogether = u.group && d.Chance(40);
        u.groupNewPage = u.group && d.Chance(20);
        u.groupResetPageNo = u.groupNewPage && d.Chance(50);
        u.subGroupSize = d.Between(1, 12);
        u.lastRowTexts = d.Chance(80);
        u.top = d.Between(5, 9) * kMm;
        // A fixed box gets its final size here, 8 to 60 mm inside its two frame edges, unless a
        // rule below changes it. The other kinds start with a low 4 to 8 mm.
        u.height = u.kind == SubKind::Fixed ? 2 * kChildFrame + d.Between(8, 60) * kMm : d.Between(4, 8) * kMm;
        u.after = d.Chance(35) ? d.Between(1, 2) : 0;
        // How often the sub-report is printed, and so how many row counts it needs. With five
        // masters in two groups that is 5 in the detail band, 2 in a group header or footer and 1
        // in the title or summary.
        const int keys = where == Place::Detail                                         ? masters
                         : (where == Place::GroupHeader || where == Place::GroupFooter) ? group
                                                                                        : 1;
        const int many = (where == Place::Title || where == Place::Summary) ? 60 : 30;
        for (int k = 0; k < keys; ++k) u.rowsPerKey.push_back(drawRowCount(d, many));
        // Switched off after its values are drawn, not before, so that the places after it get the
        // same numbers with and without a group.
        if ((where == Place::GroupHeader || where == Place::GroupFooter) && !s.group) u.present = false;
    }
    // Rules of the grammar, after every draw (so a seed keeps its other draws).
    // A fixed box fits on a page below a title, a header and a group header.
    for (const SubShape& u : s.subs)
        if (u.present && u.kind == SubKind::Fixed) s.pageHeight = std::max(s.pageHeight, u.top + u.height + 80 * kMm);
    // Criteria and the other order depend on the query view, so the three are cleared together.
    // Places other than 1 to 3 keep theirs.
    if (aLeftOut.count(Feature::LinkedQueryView))
        for (int i = 1; i <= 3; ++i)
            s.subs[size_t(i)].query = s.subs[size_t(i)].criteria = s.subs[size_t(i)].orderByOther = false;
    for (int i = 0; i < kPlaces; ++i) {
        SubShape& u = s.subs[size_t(i)];
        if (aLeftOut.count(Feature::ShiftBelowSubReport)) u.after = 0;
        if (aLeftOut.count(Feature::ChildGroupKeepTogether)) u.keepTogether = false;
        if (aLeftOut.count(Feature::DetailOrderedByOther) && i >= 1 && i <= 3) u.orderByOther = false;
        if (aLeftOut.count(Feature::LastRowInChildFooters)) u.lastRowTexts = false;
    }
    // Asked before resetPageNo may itself be cleared a few lines below, so the title is shortened
    // whenever the group was drawn with new page numbers.
    if (aLeftOut.count(Feature::TitlePagesNumbered) && s.resetPageNo) {
        s.titleMemo = std::min(s.titleMemo, 8);
        s.subs[0].present = false;
    }
    if (aLeftOut.count(Feature::TitleTallerThanPage)) {
        s.titleMemo = std::min(s.titleMemo, 8);
        s.subs[0].present = false;
    }
    if (aLeftOut.count(Feature::ReportGroupKeepTogether)) s.keepTogether = false;
    if (aLeftOut.count(Feature::TwoColumnReport)) s.columns = 1;
    if (aLeftOut.count(Feature::ReportGroupResetPageNo)) s.resetPageNo = false;
    if (aLeftOut.count(Feature::StaticDetailBand)) s.masterDynamic = true;
    if (aLeftOut.count(Feature::HeaderOffLastPage)) s.headerLast = true;
    // With long summaries left out, the footer is also put back on the last page.
    if (aLeftOut.count(Feature::SummaryTallerThanPage)) {
        s.summaryMemo = std::min(s.summaryMemo, 8);
        s.footerLast = true;
    }
    if (aLeftOut.count(Feature::FixedBoxTraverseAllData))
        for (SubShape& u : s.subs) u.traverseAllData = false;
    // Takes memos out of the bands that hold a section. Rich texts are a setting of the whole
    // report, so a section in any place switches them off. The sub-reports inside are not drawn
    // yet at this point, so the outer level decides.
    if (aLeftOut.count(Feature::MemoBesideSection)) {
        const auto section = [&](Place aPlace) {
            return s.subs[size_t(aPlace)].present && s.subs[size_t(aPlace)].kind == SubKind::Section;
        };
        if (section(Place::Title)) s.titleMemo = 0;
        if (section(Place::Summary)) s.summaryMemo = 0;
        if (section(Place::GroupHeader)) s.groupHeaderMemo = 0;
        if (section(Place::GroupFooter)) s.groupFooterMemo = 0;
        if (section(Place::Detail)) s.masterMemo = false;
        if (s.HasSection()) s.richTexts = false;
    }
    for (SubShape& u : s.subs)
        if (aLeftOut.count(Feature::MemosInFixedBoxes) && u.kind == SubKind::Fixed) u.rowMemo = false;
    // Drawn last, from streams of their own, so that a seed keeps every draw above: the
    // sub-reports inside sub-reports, the printer setups and the anchor sets.
    const auto keysOf = [&](Place aPlace) {
        return aPlace == Place::Detail                                           ? int(s.groupOf.size())
               : (aPlace == Place::GroupHeader || aPlace == Place::GroupFooter) ? group
                                                                                 : 1;
    };
    // Makes six draws on whichever stream it is given. Callers draw a setup even where it ends up
    // unused, which keeps the following draws in place. The smallest page with the widest margins
    // leaves 110 by 50 mm.
    const auto drawSetup = [](Draw& aDraw) {
        PageSetup p;
        p.width = aDraw.Between(150, 260) * kMm;
        p.height = aDraw.Between(90, 280) * kMm;
        p.left = aDraw.Between(5, 20) * kMm;
        p.right = aDraw.Between(5, 20) * kMm;
        p.top = aDraw.Between(5, 20) * kMm;
        p.bottom = aDraw.Between(5, 20) * kMm;
        return p;
    };
    // Unsigned arithmetic wraps, so any seed gives a valid second one: seed 1 gives 2654435858,
    // and with 32 bits seed 2 gives 1013904323.
    Draw nd(aSeed * 2654435761u + 97u);
    for (int i = 0; i < kPlaces; ++i) {
        SubShape& u = s.subs[size_t(i)];
        InnerShape& n = u.inner;
        // From here to rowRichLines each place takes the same number of draws, even if it has no
        // sub-report. The conditions come afterwards and take none.
        n.present = nd.Chance(45);
        const int kind = nd.Between(1, 4);
        n.kind = kind <= 2 ? SubKind::Child : kind == 3 ? SubKind::Section : SubKind::Fixed;
        const int host = nd.Between(1, 10);
        // Half of the ten numbers put the inner sub-report into the rows; title, summary and group
        // header get one each and the group footer two.
        n.host = host <= 5 ? ChildBand::Rows
                 : host <= 6 ? ChildBand::Title
                 : host <= 7 ? ChildBand::Summary
                 : host <= 8 ? ChildBand::GroupHeader
                             : ChildBand::GroupFooter;
        n.columns = nd.Chance(25) ? 2 : 1;
        n.most = nd.Between(1, 4);
        n.ownSetup = nd.Chance(30);
        n.setup = drawSetup(nd);
        u.ownSetup = nd.Chance(25);
        u.setup = drawSetup(nd);
        u.rowRich = nd.Chance(20);
        u.rowRichLines = nd.Chance(20) ? nd.Between(15, 40) : nd.Between(1, 5);
        // What a sub-report inside holds on to: its parent's rows in the order of their link.
        if (!u.present || u.orderByOther || aLeftOut.count(Feature::NestedSubReport)) n.present = false;
        // The band that holds the inner sub-report has to exist, so it is switched on in the
        // sub-report around it even if it was drawn without one.
        if (n.present && n.host == ChildBand::Title) u.title = true;
        if (n.present && n.host == ChildBand::Summary) u.summary = true;
        if (n.present && (n.host == ChildBand::GroupHeader || n.host == ChildBand::GroupFooter)) u.group = true;
        if (aLeftOut.count(Feature::ChildOwnSetup)) u.ownSetup = n.ownSetup = false;
        if (aLeftOut.count(Feature::NestedSection) && n.kind == SubKind::Section) n.kind = SubKind::Child;
        // A fixed box or a section inside stands in a band that grows; a fixed box holding
        // one is tall enough for it below its child's title and above its summary.
        if (n.host == ChildBand::Rows && !u.rowsDynamic && n.kind != SubKind::Child) n.kind = SubKind::Child;
        // So is a child in a static detail band holding a fixed box (the band's height is its
        // room), where the box inside is drawn.
        const bool staticChild = u.kind == SubKind::Child && Place(i) == Place::Detail && !s.masterDynamic &&
                                 n.kind == SubKind::Fixed && !aLeftOut.count(Feature::NestedInBox);
        if (n.present && (u.kind == SubKind::Fixed || staticChild)) {
            // The least the rows must leave for what is inside: 15 mm within the frame of a box,
            // 10 mm for the other kinds. With a title of 12 mm, a summary of 10, rows of 9 and a
            // child inside, the height below comes to 12 + 10 + 9 + 10 + 12 = 53 mm plus the frame
            // edges.
            const int room = n.kind == SubKind::Fixed ? 2 * kChildFrame + 15 * kMm : 10 * kMm;
            u.height = std::max(u.height, 2 * kChildFrame + (u.title ? u.titleHeight : 0) +
                                              (u.summary ? u.summaryHeight : 0) + u.rowHeight + room + 12 * kMm);
            s.pageHeight = std::max(s.pageHeight, u.top + u.height + 80 * kMm);
        }
        // Wider than staticChild above: here it is enough that the room cannot grow, whatever kind
        // the inner sub-report is.
        const bool boxed = u.kind == SubKind::Fixed || (Place(i) == Place::Detail && !s.masterDynamic);
        if (boxed && aLeftOut.count(Feature::NestedInBox)) n.present = false;
        // Moves it out of the summary, group header and group footer into the rows. The bands
        // switched on for it above stay on.
        if (aLeftOut.count(Feature::InnerBelowRows) && n.host != ChildBand::Rows && n.host != ChildBand::Title)
            n.host = ChildBand::Rows;
        if (aLeftOut.count(Feature::InnerInSectionTitle) && u.kind == SubKind::Section && n.host == ChildBand::Title)
            n.host = ChildBand::Rows;
        if (aLeftOut.count(Feature::RichTextInChildRows)) u.rowRich = false;
        if (aLeftOut.count(Feature::RichTextInFixedBox) && u.kind == SubKind::Fixed) u.rowRich = false;
    }
    // The third level, from a stream of its own: a sub-report in the rows of the sub-report
    // inside a sub-report; sections with rows in children of two columns, and sections in
    // sections, drawn more often than the draws above would make them.
    Draw dd(aSeed * 3266489917u + 71u);
    for (int i = 0; i < kPlaces; ++i) {
        SubShape& u = s.subs[size_t(i)];
        InnerShape& n = u.inner;
        DeepShape& d = n.deep;
        d.present = dd.Chance(40);
        const int kind = dd.Between(1, 5);
        d.kind = kind <= 2 ? SubKind::Section : kind <= 4 ? SubKind::Child : SubKind::Fixed;
        d.columns = dd.Chance(25) ? 2 : 1;
        d.most = dd.Between(1, 5);
        d.ownSetup = dd.Chance(40);
        d.setup = drawSetup(dd);
        // Drawn before it is known whether the third level stays, because the continue below would
        // otherwise skip them and shift the draws of the next place.
        const bool innerColumns = dd.Chance(40), outerColumns = dd.Chance(30);
        const bool innerSection = dd.Chance(30), outerSection = dd.Chance(25), outerSectionColumns = dd.Chance(30);
        // In the rows of the sub-report inside (a child or a section: a fixed box inside is
        // the second level's), in rows that grow with it.
        if (!u.present || !n.present || n.host != ChildBand::Rows || n.kind == SubKind::Fixed || u.kind == SubKind::Fixed ||
            !u.rowsDynamic || aLeftOut.count(Feature::DeepSubReport))
            d.present = false;
        // What follows changes the two levels around the third one, so it must not run for a place
        // without it.
        if (!d.present) continue;
        if (aLeftOut.count(Feature::ChildOwnSetup)) d.ownSetup = false;
        if (aLeftOut.count(Feature::NestedSection) && d.kind == SubKind::Section) d.kind = SubKind::Child;
        // Rows with and without rows of their own in a child of two columns around them.
        if (innerColumns && n.kind == SubKind::Child) n.columns = 2;
        if (outerColumns && u.kind == SubKind::Child) u.columns = 2;
        // Sections in sections, with setups of their own or not.
        if (d.kind == SubKind::Section && innerSection && !aLeftOut.count(Feature::NestedSection)) n.kind = SubKind::Section;
        // The outer sub-report becomes a section as well. Its columns come from a draw of their
        // own, replacing those it had as a child. A drill-down is passed over, since it exists for
        // children alone.
        if (n.kind == SubKind::Section && outerSection && !u.drillDown) {
            u.kind = SubKind::Section;
            u.columns = outerSectionColumns ? 2 : 1;
        }
        if (aLeftOut.count(Feature::SectionInColumns) && (d.kind == SubKind::Section || n.kind == SubKind::Section)) {
            n.columns = 1;
            u.columns = 1;
        }
        if (aLeftOut.count(Feature::ShiftBesideDeepSection) && d.kind == SubKind::Section && u.after == 1) u.after = 0;
    }
    // Drawn after the loop, as the last number of its stream, so it disturbs no other draw. Chance
    // stands first in the condition and is called whether or not the feature is left out.
    s.setupLate = nd.Chance(30) && !aLeftOut.count(Feature::ChildSetupLate);
    // By now the three levels are settled, so HasSection sees sections at any depth, and one of
    // them anywhere brings the whole report down to a single column.
    if (aLeftOut.count(Feature::SectionInColumns)) {
        for (SubShape& u : s.subs)
            if (u.inner.present && u.inner.kind == SubKind::Section && u.columns > 1) u.columns = 1;
        if (s.HasSection()) s.columns = 1;
    }
    Draw ad(aSeed * 2246822519u + 13u);
    for (int i = 0; i < kPlaces; ++i) {
        const Place where = Place(i);
        std::vector<Anchored>& set = s.anchors[size_t(i)];
        const int count = ad.Chance(40) ? ad.Between(1, 4) : 0;
        bool dbMemo = false;
        for (int k = 0; k < count; ++k) {
            Anchored a;
            a.kind = StretchKind(ad.Between(0, kStretchKinds - 1));
            // A band gets one DB memo at most; a second one becomes a plain memo.
            if (a.kind == StretchKind::DBMemo && dbMemo) a.kind = StretchKind::Memo;
            dbMemo = dbMemo || a.kind == StretchKind::DBMemo;
            // The first element goes below the sub-report for 1 to 40 and stands on its own
            // otherwise. Later ones stand on their own up to 15, go below the sub-report up to 25,
            // below the element before up to 70, and below any earlier one after that. For k = 2,
            // a 50 gives anchor 1. An anchor is less than its own index, so the chains cannot form
            // a circle.
            const int r = ad.Between(1, 100);
            // Mostly chains (below the one before), also trees and members of their own.
            a.anchor = k == 0 ? (r <= 40 ? -2 : -1) : r <= 15 ? -1 : r <= 25 ? -2 : r <= 70 ? k - 1 : ad.Between(0, k - 1);
            a.lines = ad.Chance(15) ? ad.Between(20, 60) : ad.Between(1, 6);
            // Drawn for every kind, not just for children, so changing an element's kind does not
            // move the draws after it.
            for (int key = 0; key < keysOf(where); ++key) a.rowsPerKey.push_back(drawRowCount(ad, 14));
            set.push_back(a);
        }
        // The band must print, grow with its content and not be given to a section or to a
        // fixed box that continues box by box.
        const SubShape& u = s.subs[size_t(i)];
        // For the detail band this asks for a dynamic one, as a static band would not grow with
        // the elements; the others merely have to be there.
        const bool bandPrints = where == Place::Detail  ? s.masterDynamic
                                : where == Place::Title ? s.title
                                : where == Place::Summary ? s.summary
                                                          : s.group;
        const bool bandTaken = u.present && (u.kind == SubKind::Section || (u.kind == SubKind::Fixed && u.traverseAllData));
        if (!bandPrints || bandTaken || aLeftOut.count(Feature::AnchorSets)) set.clear();
        if (u.present && u.after == 1 && aLeftOut.count(Feature::AnchorsBesideShiftWithParent)) set.clear();
        if (s.columns > 1 && aLeftOut.count(Feature::AnchorsInColumns)) set.clear();
        if (aLeftOut.count(Feature::SeveralChildrenInBand)) {
            // The band's own sub-report counts as the first child, and then each child in the set
            // becomes a memo; without it the first one stays. Elements are changed rather than
            // removed, because anchors are indexes into this set.
            int children = u.present ? 1 : 0;
            for (Anchored& a : set)
                if (a.kind == StretchKind::Child && ++children > 1) a.kind = StretchKind::Memo;
        }
        // A title of more than a page beside a ResetPageNo group.
        if (where == Place::Title && s.resetPageNo && aLeftOut.count(Feature::TitlePagesNumbered)) set.clear();
        // Runs after the kinds are final, since two of the rules ask what kind the anchor has. An
        // anchor that is not allowed becomes -1, and the element then stands on its own in the
        // band.
        for (Anchored& a : set) {
            if (a.anchor >= 0 && set[size_t(a.anchor)].kind == StretchKind::Child &&
                aLeftOut.count(Feature::DependentOverPages))
                a.anchor = -1;
            // Below the band's sub-report when it is a child or a fixed box.
            if (a.anchor == -2 && !(u.present && u.kind != SubKind::Section)) a.anchor = -1;
            if (a.anchor >= 0 && aLeftOut.count(Feature::AnchorOnContent) &&
                set[size_t(a.anchor)].kind != StretchKind::Child)
                a.anchor = -1;
            if (a.kind == StretchKind::Region && aLeftOut.count(Feature::ShiftedRegion)) a.anchor = -1;
        }
    }
    // The children of the anchor sets: a KeepTogether group on their rows, and a child of
    // their own in the rows, from a stream of their own.
    Draw cd(aSeed * 2654435789u + 29u);
    for (std::vector<Anchored>& set : s.anchors)
        for (Anchored& a : set) {
            // The three draws come before the kind is looked at, so an element turned from a child
            // into a memo above does not shift those of the elements after it.
            const bool keep = cd.Chance(50), nested = cd.Chance(40);
            const int most = cd.Between(1, 4);
            if (a.kind != StretchKind::Child || aLeftOut.count(Feature::ChainChildGroups)) continue;
            a.keepTogether = keep;
            // 0 means no child in its rows; otherwise the number is the most rows that child may
            // have, 1 to 4.
            a.nested = nested ? most : 0;
        }
    // A fixed box going on box by box holds each band of its child on an empty box: a band
    // taller than the box's room between its header and footer fits on no page of the box
    // (the engine names it among its warnings, and the shape is not one a designer makes).
    // Its room is drawn against the tallest of them (from a stream of its own, so a seed
    // keeps every draw above): exactly one, exactly two, between one and two, or as drawn;
    // with the child's group bands of drawn heights and a column header and footer or not.
    Draw bd(aSeed * 2246822531u + 53u);
    for (SubShape& u : s.subs) {
        // (The child's group footer holds texts 4 mm high.)
        const int room = bd.Between(0, 3), groupHeader = bd.Between(2, 9) * kMm, groupFooter = bd.Between(4, 9) * kMm;
        const int columnHeader = bd.Chance(30) ? bd.Between(2, 6) * kMm : 0;
        const int columnFooter = bd.Chance(30) ? bd.Between(2, 6) * kMm : 0;
        const int between = bd.Between(1, 99);  // per cent of a band above one
        if (!u.present || u.kind != SubKind::Fixed || !u.traverseAllData) continue;
        // (A box holding a sub-report of its own keeps the room that one needs.)
        u.boxRoom = aLeftOut.count(Feature::BoxRooms) || u.inner.present ? 0 : room;
        if (u.boxRoom != 0) {
            // One line of a long rich text a box, row by row, needs more pages than the run's
            // limit: such rows hold a short one.
            u.rowRichLines = std::min(u.rowRichLines, 5);
            u.groupHeaderHeight = groupHeader;
            u.groupFooterHeight = groupFooter;
            u.columnHeaderHeight = columnHeader;
            u.columnFooterHeight = columnFooter;
        }
        // The tallest band decides, counting only bands the child has. With rows of 6 mm, a title
        // of 11 mm and no summary or group it is 11 mm.
        int tallest = u.rowHeight;
        if (u.title) tallest = std::max(tallest, u.titleHeight);
        if (u.summary) tallest = std::max(tallest, u.summaryHeight);
        if (u.group) tallest = std::max({tallest, u.groupHeaderHeight, u.groupFooterHeight});
        // The part of the box no band can use: its two frame edges and the column header and
        // footer, which take room in each box.
        const int frame = 2 * kChildFrame + u.columnHeaderHeight + u.columnFooterHeight;
        // Only this case keeps a larger drawn height. The next three replace it, and so may make
        // the box lower than drawn.
        if (u.boxRoom == 0) u.height = std::max(u.height, frame + tallest);
        if (u.boxRoom == 1) u.height = frame + tallest;
        if (u.boxRoom == 2) u.height = frame + 2 * tallest;
        // between is at most 99, so the extra room stays below a second band; the minimum of a
        // tenth of a millimetre keeps it above one. A band of 4 mm with between = 1 would add 0.04
        // mm and gets 0.1 mm instead.
        if (u.boxRoom == 3) u.height = frame + tallest + std::max(kMm / 10, tallest * between / 100);
        s.pageHeight = std::max(s.pageHeight, u.top + u.height + 80 * kMm);
    }
    return s;
}

// The registrations come before anything is built from a shape, as streaming finds classes by
// their registered names.
void PrepareGrammar() {
    report::InitializeOutputUnit();
    report::data::InitializeDataUnit();
    report::RegisterReportClasses();
    report::RegisterPipelineClasses();
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    // A fixed resolution instead of the machine's own, so that sizes converted through it come out
    // the same everywhere.
    report::SetScreenPixelsPerInch(96);
}

// Gives the family of the first rule whose text occurs in the message, case included. Messages
// often hold several of these texts, so special ones must stand before general ones: one that
// speaks of a "nested row" under a "master" belongs to the sub-reports inside sub-reports, because
// "master" is asked for near the end. A new rule has to be placed with that in mind.
QString FamilyOf(const QString& f) {
    const auto has = [&](const char* aText) { return f.contains(QLatin1String(aText)); };
    if (has("ParentPrinterSetup")) return QStringLiteral("printer setup");
    if (has("holds nothing but its page bands")) return QStringLiteral("pages with nothing of the body");
    if (has("third level")) return QStringLiteral("a sub-report in the rows of a sub-report inside a sub-report");
    if (has("the child in the rows of") || has("the child in its rows")) return QStringLiteral("anchors (ShiftRelativeTo)");
    if (has(" mm, margins ")) return QStringLiteral("page size and margins");
    if (has("of its header and footer")) return QStringLiteral("a section's page without its header or footer");
    if (has("below the room of the page") || has("in the top margin")) return QStringLiteral("drawn in the margin or over the footer");
    if (has("says Page") || has("the header") || has("the footer") || has("has no header") || has("has no footer"))
        return QStringLiteral("page numbers and page bands");
    if (has("rich text in the rows")) return QStringLiteral("rich text in a child's rows");
    if (has("nested row") || has("under row") || has("under the child report of") || has("nested in the child"))
        return QStringLiteral("sub-report inside a sub-report");
    if (has(" band (below") || has(" band under ") || has("anchor sets") || has("under print "))
        return QStringLiteral("anchors (ShiftRelativeTo)");
    if (has("header of group")) return QStringLiteral("group header printed again");
    if (has("alone holds") || has("alone:")) return QStringLiteral("a page made on its own");
    if (has("group footer") || has("child summary")) return QStringLiteral("totals");
    if (has("memo ")) return QStringLiteral("memos");
    if (has("shifted below") || has("after the text shifted")) return QStringLiteral("text shifted below a sub-report");
    if (has("warning") || has("run failed") || has("page limit") || has("archive")) return QStringLiteral("errors and runaways");
    if (has("master")) return QStringLiteral("masters");
    // The family for whatever no rule above recognises, so each message gets one.
    return QStringLiteral("rows");
}

// The list is created on the first call and lives until the program ends, so the reference stays
// valid for callers. Being empty, it excuses no failure.
const std::vector<KnownOpen>& KnownOpenFaults() {
    // None open: a text shifting with its parent below a sub-report holding a section at the
    // third level (seed 3317) prints on every page, also on each page made on its own.
    static const std::vector<KnownOpen> list;
    return list;
}
}  // namespace reportgrammar
