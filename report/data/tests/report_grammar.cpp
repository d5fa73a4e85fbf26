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

bool Shape::HasSection() const {
    return std::any_of(subs.begin(), subs.end(),
                       [](const SubShape& s) { return s.present && s.kind == SubKind::Section; });
}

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
        if (s.kind == SubKind::Fixed && s.traverseAllData) q << QStringLiteral("TraverseAllData");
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
        if (s.after)
            q << (s.after == 1 ? QStringLiteral("text ShiftWithParent below")
                               : QStringLiteral("memo ShiftRelativeTo below"));
        QStringList counts;
        for (int c : s.rowsPerKey) counts << QString::number(c);
        q << QStringLiteral("rows %1").arg(counts.join(QLatin1Char(' ')));
        q.removeAll(QString());
        p << QStringLiteral("[%1: %2]").arg(QLatin1String(kPlaceName[i]), q.join(QStringLiteral(", ")));
    }
    if (nested) p << QStringLiteral("a child in the detail child's rows, up to %1 rows under each").arg(nested);
    return p.join(QStringLiteral(", "));
}

Shape DrawShape(unsigned aSeed, const std::set<Feature>& aLeftOut) {
    Draw d(aSeed);
    Shape s;
    s.seed = aSeed;
    s.twoPass = d.Chance(40);
    s.columns = d.Chance(20) ? 2 : 1;
    s.masterQuery = d.Chance(40);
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
    s.titleMemo = s.title && d.Chance(40) ? (d.Chance(30) ? d.Between(20, 70) : d.Between(1, 8)) : 0;
    s.summaryMemo = s.summary && d.Chance(40) ? (d.Chance(30) ? d.Between(20, 70) : d.Between(1, 8)) : 0;
    s.headerMemo = s.header && d.Chance(30) ? d.Between(1, 3) : 0;
    s.masterMemo = d.Chance(30);
    s.masterDynamic = d.Chance(80);
    s.richTexts = d.Chance(25);
    s.group = d.Chance(50);
    s.keepTogether = s.group && d.Chance(35);
    s.groupNewPage = s.group && d.Chance(30);
    s.resetPageNo = s.groupNewPage && d.Chance(50);
    s.groupHeaderMemo = s.group && d.Chance(25) ? d.Between(1, 6) : 0;
    s.groupFooterMemo = s.group && d.Chance(25) ? d.Between(1, 6) : 0;
    s.pageHeight = d.Between(90, 200) * kMm;
    const int masters = d.Between(1, 8);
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
        u.kind = kind <= 3 ? SubKind::Child : kind <= 4 ? SubKind::Section : SubKind::Fixed;
        u.traverseAllData = d.Chance(50);
        u.resetPageNo = d.Chance(70);
        u.newPrintJob = d.Chance(30);
        u.query = d.Chance(50);
        u.criteria = u.query && d.Chance(40);
        u.amountAbove = d.Between(0, 80);
        u.orderByOther = u.query && d.Chance(20);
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
        u.height = u.kind == SubKind::Fixed ? 2 * kChildFrame + d.Between(8, 60) * kMm : d.Between(4, 8) * kMm;
        u.after = d.Chance(35) ? d.Between(1, 2) : 0;
        const int keys = where == Place::Detail                                         ? masters
                         : (where == Place::GroupHeader || where == Place::GroupFooter) ? group
                                                                                        : 1;
        const int many = (where == Place::Title || where == Place::Summary) ? 60 : 30;
        for (int k = 0; k < keys; ++k) u.rowsPerKey.push_back(drawRowCount(d, many));
        if ((where == Place::GroupHeader || where == Place::GroupFooter) && !s.group) u.present = false;
    }
    // Rules of the grammar, after every draw (so a seed keeps its other draws).
    if (s.HasSection()) s.columns = 1;
    // A fixed box fits on a page below a title, a header and a group header.
    for (const SubShape& u : s.subs)
        if (u.present && u.kind == SubKind::Fixed) s.pageHeight = std::max(s.pageHeight, u.top + u.height + 80 * kMm);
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
    if (aLeftOut.count(Feature::TitleTallerThanPage)) {
        s.titleMemo = std::min(s.titleMemo, 8);
        s.subs[0].present = false;
    }
    if (aLeftOut.count(Feature::ReportGroupKeepTogether)) s.keepTogether = false;
    if (aLeftOut.count(Feature::TwoColumnReport)) s.columns = 1;
    if (aLeftOut.count(Feature::ReportGroupResetPageNo)) s.resetPageNo = false;
    if (aLeftOut.count(Feature::StaticDetailBand)) s.masterDynamic = true;
    if (aLeftOut.count(Feature::SummaryTallerThanPage)) {
        s.summaryMemo = std::min(s.summaryMemo, 8);
        s.footerLast = true;
    }
    if (aLeftOut.count(Feature::FixedBoxTraverseAllData))
        for (SubShape& u : s.subs) u.traverseAllData = false;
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
    // Drawn last, from a stream of its own, so that a seed keeps every draw above.
    Draw nd(aSeed * 2654435761u + 97u);
    const SubShape& det = s.subs[size_t(Place::Detail)];
    const int nested = nd.Chance(60) ? nd.Between(1, 4) : 0;
    if (!aLeftOut.count(Feature::NestedSubReport) && det.present && det.kind == SubKind::Child && !det.drillDown &&
        det.rowsDynamic && det.columns == 1 && s.masterDynamic)
        s.nested = nested;
    return s;
}

void PrepareGrammar() {
    report::InitializeOutputUnit();
    report::data::InitializeDataUnit();
    report::RegisterReportClasses();
    report::RegisterPipelineClasses();
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    report::SetScreenPixelsPerInch(96);
}

const std::vector<KnownOpen>& KnownOpenFaults() {
    static const std::vector<KnownOpen> list;  // every feature is drawn
    return list;
}
}  // namespace reportgrammar
