#include "report/output/tests/nested_shapes.h"

#include "report/output/tests/shape_support.h"

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/db_pipeline.h"
#include "report/model/group.h"
#include "report/model/memo.h"
#include "report/model/palette_registry.h"
#include "report/model/rich_text.h"
#include "report/model/report.h"
#include "report/model/row_ledger.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/archive_reader.h"
#include "report/page/draw_command.h"
#include "report/page/draw_rich_text.h"
#include "report/page/page.h"
#include "report/page/page_def.h"

#include "platform/db/data_source.h"
#include "platform/db/table.h"
#include "platform/stream/class_registry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace nestedshapes {

namespace {

using shapesupport::addBand;
using shapesupport::Draw;
using shapesupport::kMm;
using shapesupport::place;

constexpr int kFrame = 6 * kMm;     ///< a section's header and footer
constexpr int kBoxFrame = 5 * kMm;  ///< a fixed box's header and footer
constexpr int kText = 4 * kMm;      ///< a text's and a memo's design height
constexpr int kTextWidth = 18 * kMm;
constexpr int kPageLimit = 900;  ///< far above what any shape needs
constexpr int kMostReports = 7;  ///< the main report and up to six sub-reports

QChar letterOf(int aReport) {
    return QChar(u'A' + aReport);
}

QString kindName(Kind aKind) {
    switch (aKind) {
        case Kind::Child:
            return QStringLiteral("child");
        case Kind::Section:
            return QStringLiteral("section");
        case Kind::Fixed:
            return QStringLiteral("fixed");
    }
    return {};
}

QString hostName(Host aHost) {
    switch (aHost) {
        case Host::Detail:
            return QStringLiteral("detail");
        case Host::Title:
            return QStringLiteral("title");
        case Host::Summary:
            return QStringLiteral("summary");
        case Host::GroupHeader:
            return QStringLiteral("group header");
        case Host::GroupFooter:
            return QStringLiteral("group footer");
    }
    return {};
}

bool isLeafBox(const Node& n) {
    return n.kind == Kind::Fixed && !n.traverseAllData && n.level > 0;
}

/// Report aIndex is a fixed box going on box by box, or lies inside one.
bool insideBox(const Shape& s, int aIndex) {
    for (int i = aIndex; i > 0; i = s.reports[size_t(i)].parent)
        if (s.reports[size_t(i)].kind == Kind::Fixed) return true;
    return false;
}

Paper drawPaper(Draw& d, const Paper& aAvoid, const Paper& aMain) {
    for (;;) {
        const int margin = d.Between(5, 15) * kMm;
        const Paper p{d.Between(150, 250) * kMm, d.Between(150, 320) * kMm, margin,
                      d.Between(5, 15) * kMm,    d.Between(5, 15) * kMm,    margin};
        if (p.height != aAvoid.height && p.height != aMain.height && p.width != aAvoid.width) return p;
    }
}

/// The settings of report aIndex itself (its parent, host and kind drawn already).
void drawBody(Shape& s, int aIndex, Draw& d) {
    const int width = s.WidthOf(aIndex);
    Node& n = s.reports[size_t(aIndex)];
    if (width / 2 >= 45 * kMm && d.Chance(35)) n.columns = 2;
    n.rowHeight = d.Between(4, 9) * kMm;
    static constexpr int kMost[] = {9, 10, 7, 4};
    n.most = kMost[n.level];
    if (isLeafBox(n)) {
        n.boxHeight = 2 * kBoxFrame + n.rowHeight * d.Between(1, 4) + d.Between(0, 3) * kMm;
        return;
    }
    if (n.kind == Kind::Fixed && n.level > 0) n.boxHeight = 2 * kBoxFrame + d.Between(22, 45) * kMm;
    const bool box = n.kind == Kind::Fixed && n.level > 0;
    n.title = !box && d.Chance(30);
    n.summary = !box && d.Chance(30);
    n.group = d.Chance(40);
    if (n.group) {
        n.keepTogether = d.Chance(45);
        n.groupNewPage = !n.keepTogether && d.Chance(35);
    }
    n.dynamicRows = d.Chance(40);
    n.dbMemoPages = d.Chance(15);
}

/// The chain of report aIndex's detail band.
void drawChain(Shape& s, int aIndex, Draw& d) {
    Node& n = s.reports[size_t(aIndex)];
    if (isLeafBox(n)) return;
    const int sub = n.held[size_t(Host::Detail)];
    if (sub >= 0 && s.reports[size_t(sub)].kind == Kind::Section) return;  // a section's band holds nothing beside it
    if (!d.Chance(sub >= 0 ? 60 : 45)) return;
    const int memos = d.Between(sub >= 0 ? 0 : 1, 3);
    for (int k = 0; k < memos; ++k) n.chain.push_back(d.Chance(50) ? Link::Memo : Link::DBMemo);
    if (sub >= 0) {
        // A fixed box that does not go on has nothing shifting relative to it.
        const Node& held = s.reports[size_t(sub)];
        const int at = isLeafBox(held) ? int(n.chain.size()) : d.Between(0, int(n.chain.size()));
        n.chain.insert(n.chain.begin() + at, Link::Sub);
    }
    for (Link l : n.chain)
        if (l == Link::Memo) n.memoLines.push_back(d.Chance(12) ? d.Between(15, 70) : d.Between(0, 6));
}

/// The sub-reports held in report aIndex's bands, then theirs.
void drawHeld(Shape& s, int aIndex, Draw& d) {
    const Node n = s.reports[size_t(aIndex)];
    if (n.level >= 3 || isLeafBox(n)) return;
    const bool boxed = insideBox(s, aIndex);
    std::vector<int> made;
    for (Host host : {Host::Detail, Host::Title, Host::Summary, Host::GroupHeader, Host::GroupFooter}) {
        if ((host == Host::GroupHeader || host == Host::GroupFooter) && !n.group) continue;
        if ((host == Host::Title || host == Host::Summary) && n.kind == Kind::Fixed && n.level > 0)
            continue;  // a box has neither
        static constexpr int kDetail[] = {85, 60, 40};
        static constexpr int kOther[] = {20, 14, 9};
        const int chance = host == Host::Detail ? kDetail[n.level] : kOther[n.level];
        if (int(s.reports.size()) >= kMostReports || !d.Chance(chance)) continue;
        Node c;
        c.parent = aIndex;
        c.host = host;
        c.level = n.level + 1;
        const int pick = d.Between(1, 100);
        c.kind = boxed ? Kind::Child : pick <= 40 ? Kind::Child : pick <= 75 ? Kind::Section : Kind::Fixed;
        if (c.kind == Kind::Fixed) c.traverseAllData = d.Chance(50);
        if (c.kind == Kind::Section) {
            c.ownPaper = d.Chance(55);
            c.paper = drawPaper(d, s.PaperOf(aIndex), s.reports[0].paper);
            c.paperLate = d.Chance(40);
            c.resetPageNo = d.Chance(60);
            c.newPrintJob = d.Chance(20);
        }
        if (host == Host::Title) s.reports[size_t(aIndex)].title = true;
        if (host == Host::Summary) s.reports[size_t(aIndex)].summary = true;
        s.reports.push_back(c);
        const int k = int(s.reports.size()) - 1;
        s.reports[size_t(aIndex)].held[size_t(host)] = k;
        drawBody(s, k, d);
        made.push_back(k);
    }
    drawChain(s, aIndex, d);
    for (int k : made) drawHeld(s, k, d);
}

/// The classes on the report palette that may stand beside a section in its band: all but
/// the sub-report (one to a band), the region and the cross-tab (see the header).
std::vector<QString> companionClasses() {
    std::vector<QString> out;
    const TppRegList& list = ppGetComponentRegList();
    for (int i = 0; i < list.Count(); ++i) {
        const QString name = list.Items(i).Name;
        if (name == QLatin1String("TppSubReport") || name == QLatin1String("TppRegion") ||
            name == QLatin1String("TppCrossTab"))
            continue;
        if (stream::ClassRegistry::Global().Contains(name)) out.push_back(name);
    }
    return out;
}

constexpr int kBesideLeft = 24 * kMm;  ///< the first companion beside a section
constexpr int kBesideStep = 22 * kMm;

/// The room of a band of report aIndex holding a sub-report in aHost: a column's in the rows
/// and group bands.
int bandWidth(const Shape& s, int aIndex, Host aHost) {
    const Node& n = s.reports[size_t(aIndex)];
    const int width = s.WidthOf(aIndex);
    return aHost == Host::Title || aHost == Host::Summary ? width : width / n.columns;
}

/// What the grammar gained after the seeds a sweep found, from a draw of its own so that the
/// shapes drawn before keep their tables and trees: boxes without a header or footer, a
/// section's paper equal to an outer one's, and companions beside every section.
void widen(Shape& s, Draw& d) {
    const std::vector<QString> classes = companionClasses();
    for (size_t i = 1; i < s.reports.size(); ++i) {
        Node& n = s.reports[i];
        if (n.kind == Kind::Section) n.paperBySetup = d.Chance(50);
        if (n.kind == Kind::Fixed) {
            n.boxHeader = d.Chance(65);
            n.boxFooter = d.Chance(65);
        }
        if (n.kind == Kind::Section && d.Chance(40)) {
            // The papers of the reports outside it that differ from its parent's.
            const Paper parent = s.PaperOf(n.parent);
            std::vector<int> from;
            if (!(s.reports[0].paper == parent)) from.push_back(0);
            for (int a = n.parent; a > 0; a = s.reports[size_t(a)].parent)
                if (s.reports[size_t(a)].kind == Kind::Section && s.reports[size_t(a)].ownPaper &&
                    !(s.reports[size_t(a)].paper == parent))
                    from.push_back(a);
            if (!from.empty()) {
                n.paperOf = from[size_t(d.Between(0, int(from.size()) - 1))];
                n.ownPaper = true;
                n.paper = s.PaperOf(n.paperOf);
            }
        }
    }
    int id = 0;
    for (size_t i = 0; i < s.reports.size(); ++i)
        for (int h = 0; h < kHosts; ++h) {
            const int held = s.reports[i].held[size_t(h)];
            if (held < 0 || s.reports[size_t(held)].kind != Kind::Section || classes.empty() || !d.Chance(70)) continue;
            const int fits = std::max(0, (bandWidth(s, int(i), Host(h)) - kBesideLeft - kTextWidth) / kBesideStep + 1);
            int beside = 0;
            const int count = d.Between(1, 3);
            for (int k = 0; k < count; ++k) {
                Mate m;
                m.className = classes[size_t(d.Between(0, int(classes.size()) - 1))];
                m.place = Place(d.Between(0, 2));
                if (m.place == Place::Beside && beside++ >= fits) m.place = Place::Below;
                m.id = ++id;
                m.lines = d.Between(0, 3);
                s.reports[i].mates[size_t(h)].push_back(m);
            }
        }
}

/// Report aIndex (a child) holds a section that prints pages of its own: through children and
/// sections, at any depth, with no fixed box on the way.
bool holdsPrintingSection(const Shape& s, int aIndex) {
    for (size_t k = 1; k < s.reports.size(); ++k) {
        if (s.reports[k].kind != Kind::Section) continue;
        int i = s.reports[k].parent;
        while (i > 0 && i != aIndex && s.reports[size_t(i)].kind != Kind::Fixed) i = s.reports[size_t(i)].parent;
        if (i == aIndex) return true;
    }
    return false;
}

/// Report aIndex and the reports inside it that print on its pages (not through a section)
/// still hold their content at the widths the shape gives them: a column of at least 45 mm
/// where there are two, 40 mm otherwise, and the companions beside their sections.
bool contentFits(const Shape& s, int aIndex) {
    const Node& n = s.reports[size_t(aIndex)];
    if (s.WidthOf(aIndex) / n.columns < (n.columns > 1 ? 45 * kMm : 40 * kMm)) return false;
    for (int h = 0; h < kHosts; ++h) {
        int beside = 0;
        for (const Mate& m : n.mates[size_t(h)])
            if (m.place == Place::Beside) ++beside;
        if (beside > 0 && kBesideLeft + kBesideStep * (beside - 1) + kTextWidth > bandWidth(s, aIndex, Host(h)))
            return false;
        const int held = n.held[size_t(h)];
        if (held >= 0 && s.reports[size_t(held)].kind != Kind::Section && !contentFits(s, held)) return false;
    }
    return true;
}

/// What the grammar gained after companions of sections, from a draw of its own again (the
/// shapes drawn before keep theirs): companions above or beside a child whose report holds a
/// section deeper down, whose pages they print before. Those beside it stand at the band's
/// right, the child narrowed to leave them room.
void widenChildren(Shape& s, Draw& d) {
    const std::vector<QString> classes = companionClasses();
    int id = 0;
    for (const Node& n : s.reports)
        for (const auto& mates : n.mates) id += int(mates.size());
    for (size_t i = 1; i < s.reports.size(); ++i) {
        Node& n = s.reports[i];
        if (n.kind != Kind::Child || insideBox(s, int(i)) || !holdsPrintingSection(s, int(i)) || classes.empty())
            continue;
        Node& parent = s.reports[size_t(n.parent)];
        if (n.host == Host::Detail && !parent.chain.empty()) continue;  // a chain shifts relative to it instead
        if (!d.Chance(60)) continue;
        std::vector<Mate>& mates = parent.mates[size_t(n.host)];
        const int count = d.Between(1, 3);
        int beside = 0;
        for (int k = 0; k < count; ++k) {
            Mate m;
            m.className = classes[size_t(d.Between(0, int(classes.size()) - 1))];
            m.place = d.Chance(50) ? Place::Beside : Place::Above;
            if (m.place == Place::Beside) ++beside;
            m.id = ++id;
            m.lines = d.Between(0, 3);
            mates.push_back(m);
        }
        if (beside == 0) continue;
        n.besideRoom = kBesideStep * beside + kMm;
        if (contentFits(s, int(i))) continue;
        n.besideRoom = 0;
        for (Mate& m : mates) m.place = Place::Above;
    }
}

// ---------------------------------------------------------------------------------------
// The tables and what SQL answers.

struct Row {
    int id = 0, parent = 0, no = 0, grp = 0;
    QString tag, gtag, ftag;
    QStringList memo;
    QString code, rich;  ///< what a DB text and a DB rich text beside a section print
    QStringList note;    ///< a DB memo's lines beside a section
};

/// How report aIndex's rows are linked: the report whose rows they hang under and its field
/// (none for the main report and the main report's title and summary sub-reports).
struct LinkSpec {
    int master = -1;
    QString field;
};

/// A DB memo's lines beside a section, of row aId of report aLetter.
QStringList noteOf(QChar aLetter, int aId, int aLines) {
    QStringList out;
    for (int k = 1; k <= aLines; ++k) out << QStringLiteral("q%1n%2.%3").arg(aLetter).arg(aId).arg(k);
    return out;
}

/// The texts a companion of report aReport prints over aRow (none: a shape, a line, a
/// picture, a number, or a text of no lines).
QStringList companionTexts(const Mate& m, QChar aLetter, const Row& aRow) {
    const QString own = QStringLiteral("q%1%2").arg(aLetter).arg(m.id);
    if (m.className == QLatin1String("TppLabel") || m.className == QLatin1String("TppRichText")) return {own};
    if (m.className == QLatin1String("TppMemo")) {
        QStringList out;
        for (int k = 1; k <= m.lines; ++k) out << QStringLiteral("%1.%2").arg(own).arg(k);
        return out;
    }
    if (m.className == QLatin1String("TppDBMemo")) return aRow.note;
    if (m.className == QLatin1String("TppDBText")) return {aRow.code};
    if (m.className == QLatin1String("TppDBRichText")) return {aRow.rich};
    return {};
}

LinkSpec linkOf(const Shape& s, int aIndex) {
    if (aIndex == 0) return {};
    const Node& n = s.reports[size_t(aIndex)];
    switch (n.host) {
        case Host::Detail:
            return {n.parent, QStringLiteral("ID")};
        case Host::GroupHeader:
        case Host::GroupFooter:
            return {n.parent, QStringLiteral("Grp")};
        case Host::Title:
        case Host::Summary:
            return linkOf(s, n.parent);
    }
    return {};
}

/// One text the report should print, with the sections (report, print) it prints inside; or
/// (with an empty text) the place of a print that has no rows.
struct Expected {
    enum Silent { kText, kEmptyBox, kEmptySection, kNoText };  ///< kNoText: a companion without a text
    QString text;
    std::vector<std::pair<int, int>> sections;
    Silent silent = kText;
};

/// One text printed, with its page (0-based).
struct Printed {
    QString text;
    int page = 0;
};

class Expectation {
public:
    Expectation(const Shape& aShape, const std::vector<std::map<int, std::vector<Row>>>& aRows)
        : m_shape(aShape), m_rows(aRows), m_prints(aShape.reports.size(), 0) {}

    std::vector<Expected> Run() {
        walk(0, 0, {});
        return std::move(m_out);
    }

private:
    void push(const QString& aText, const std::vector<std::pair<int, int>>& aSections) {
        m_out.push_back({aText, aSections, Expected::kText});
    }

    void walk(int aReport, int aKey, std::vector<std::pair<int, int>> aSections) {
        const Node& n = m_shape.reports[size_t(aReport)];
        const auto found = m_rows[size_t(aReport)].find(aKey);
        if (found == m_rows[size_t(aReport)].end() || found->second.empty()) {
            // No rows: nothing prints. A fixed box still takes its room (and moves to the next
            // page when the page has not enough left), so a page may hold nothing but it.
            if (isLeafBox(n)) m_out.push_back({QString(), aSections, Expected::kEmptyBox});
            if (n.kind == Kind::Section && aReport > 0)
                m_out.push_back({QString(), aSections, Expected::kEmptySection});
            return;
        }
        const std::vector<Row>& rows = found->second;
        const QChar L = letterOf(aReport);
        if (n.kind == Kind::Section && aReport > 0) aSections.push_back({aReport, m_prints[size_t(aReport)]++});
        if (isLeafBox(n)) {
            // Only the box's first page prints: the rows its room holds, in each column.
            const int fit = (n.boxHeight - (n.boxHeader ? kBoxFrame : 0) - (n.boxFooter ? kBoxFrame : 0)) / n.rowHeight *
                            n.columns;
            for (size_t r = 0; r < rows.size() && int(r) < fit; ++r) push(rows[r].tag, aSections);
            return;
        }
        const auto held = [&](Host h) { return n.held[size_t(h)]; };
        // The sub-report of a band with what the band holds beside it: above or beside it
        // first, below it after it.
        const auto mate = [&](const Mate& m, const Row& aRow) {
            const QStringList texts = companionTexts(m, L, aRow);
            if (texts.isEmpty()) m_out.push_back({QString(), aSections, Expected::kNoText});
            for (const QString& t : texts) push(t, aSections);
        };
        const auto hosted = [&](Host h, int aKeyOf, const Row& aRow) {
            for (const Mate& m : n.mates[size_t(h)])
                if (m.place != Place::Below) mate(m, aRow);
            walk(held(h), aKeyOf, aSections);
            for (const Mate& m : n.mates[size_t(h)])
                if (m.place == Place::Below) mate(m, aRow);
        };
        if (n.title) {
            push(QStringLiteral("t%1").arg(L), aSections);
            if (held(Host::Title) >= 0) hosted(Host::Title, aKey, rows.front());
        }
        size_t r = 0;
        while (r < rows.size()) {
            size_t end = r + 1;
            if (n.group)
                while (end < rows.size() && rows[end].grp == rows[r].grp) ++end;
            else
                end = rows.size();
            if (n.group) {
                push(rows[r].gtag, aSections);
                if (held(Host::GroupHeader) >= 0) hosted(Host::GroupHeader, rows[r].grp, rows[r]);
            }
            for (size_t k = r; k < end; ++k) {
                const Row& row = rows[k];
                push(row.tag, aSections);
                size_t memo = 0;
                bool subInChain = false;
                for (Link l : n.chain) {
                    if (l == Link::Memo) {
                        for (int line = 1; line <= n.memoLines[memo]; ++line)
                            push(QStringLiteral("p%1%2.%3").arg(L).arg(memo).arg(line), aSections);
                        ++memo;
                    } else if (l == Link::DBMemo) {
                        for (const QString& line : row.memo) push(line, aSections);
                    } else {
                        subInChain = true;
                        walk(held(Host::Detail), row.id, aSections);
                    }
                }
                if (!subInChain && held(Host::Detail) >= 0) hosted(Host::Detail, row.id, row);
            }
            if (n.group) {
                push(rows[end - 1].ftag, aSections);
                if (held(Host::GroupFooter) >= 0) hosted(Host::GroupFooter, rows[end - 1].grp, rows[end - 1]);
            }
            r = end;
        }
        if (n.summary) {
            push(QStringLiteral("s%1").arg(L), aSections);
            if (held(Host::Summary) >= 0) hosted(Host::Summary, aKey, rows.back());
        }
    }

    const Shape& m_shape;
    const std::vector<std::map<int, std::vector<Row>>>& m_rows;
    std::vector<int> m_prints;
    std::vector<Expected> m_out;
};

// ---------------------------------------------------------------------------------------
// The report.

/// Builds the report of a shape over its pipelines.
class Builder {
public:
    Builder(const Shape& aShape, TComponent& aForm, const std::vector<TppDBPipeline*>& aPipelines, Outcome& aOut)
        : m_shape(aShape), m_form(aForm), m_pipelines(aPipelines), m_out(aOut) {}

    TppReport* Main() {
        const Node& n = m_shape.reports[0];
        auto* report = new TppReport(&m_form);
        report->SetName(QStringLiteral("rptNested"));
        report->SetUnits(TppUnitType::utMillimeters);
        TppPageDef* page = report->PageDef();
        page->SetmmWidth(n.paper.width);
        page->SetmmHeight(n.paper.height);
        page->SetmmMarginLeft(n.paper.left);
        page->SetmmMarginRight(n.paper.right);
        page->SetmmMarginTop(n.paper.top);
        page->SetmmMarginBottom(n.paper.bottom);
        report->SetDataPipeline(m_pipelines[0]);
        report->SetAutoStop(false);
        report->SetPageLimit(kPageLimit);
        if (m_shape.twoPass) report->SetPassSetting(TppPassSettingType::psTwoPass);
        if (m_shape.header)
            label(addBand<TppHeaderBand>(report, &m_form, name(), 8 * kMm), QStringLiteral("PH"), 0, 2 * kMm);
        addBand<TppDetailBand>(report, &m_form, name(), n.rowHeight);
        if (m_shape.footer) {
            TppBand* footer = addBand<TppFooterBand>(report, &m_form, name(), 8 * kMm);
            label(footer, QStringLiteral("PF"), 0, 2 * kMm);
            pageNumbers(footer);
        }
        body(0, report);
        return report;
    }

private:
    QString name() { return QStringLiteral("c%1").arg(++m_names); }

    TppLabel* label(TppBand* aBand, const QString& aText, int aLeft, int aTop) {
        auto* l = place<TppLabel>(aBand, QStringLiteral("label%1").arg(aText.left(3)) + name(), aLeft, aTop, kText,
                                  kTextWidth);
        l->SetCaption(aText);
        return l;
    }
    void pageNumbers(TppBand* aBand) {
        place<TppSystemVariable>(aBand, QStringLiteral("pages") + name(), 20 * kMm, 2 * kMm, kText, 40 * kMm)
            ->SetVarType(TppVarType::vtPageSetDesc);
    }
    TppDBText* dataText(TppBand* aBand, int aReport, const QString& aField) {
        auto* t = place<TppDBText>(aBand, QStringLiteral("text%1%2").arg(letterOf(aReport)).arg(aField) + name(), 0, 0,
                                   kText, kTextWidth);
        t->SetDataPipeline(m_pipelines[size_t(aReport)]);
        t->SetDataField(aField);
        return t;
    }

    /// Gives a section's child report a printer setup of its own.
    void ownPaper(TppSubReport* aSub, const Paper& p, bool aBySetup) {
        if (!aBySetup) aSub->SetParentPrinterSetup(false);
        shapesupport::setPaper(aSub->Report()->PrinterSetup(), p.width, p.height, p.left, p.right, p.top, p.bottom);
    }

    int subHeight(int aReport) const {
        const Node& n = m_shape.reports[size_t(aReport)];
        return n.kind == Kind::Fixed ? n.boxHeight : kText;
    }

    /// The sub-report of report aReport in aBand at aTop, and its child report.
    TppSubReport* sub(int aReport, TppBand* aBand, TppCustomReport* aParent, int aTop) {
        const Node& n = m_shape.reports[size_t(aReport)];
        auto* s = place<TppSubReport>(aBand, QStringLiteral("sub%1").arg(letterOf(aReport)), 0, aTop,
                                      subHeight(aReport), m_shape.WidthOf(aReport));
        s->CreateReport(aParent);
        s->SetPrintBehavior(n.kind == Kind::Child     ? TppPrintBehaviorType::pbChild
                            : n.kind == Kind::Section ? TppPrintBehaviorType::pbSection
                                                      : TppPrintBehaviorType::pbFixed);
        s->SetTraverseAllData(n.traverseAllData);
        if (n.kind == Kind::Section) {
            s->SetResetPageNo(n.resetPageNo);
            s->SetNewPrintJob(n.newPrintJob);
            if (n.ownPaper && !n.paperLate) ownPaper(s, n.paper, n.paperBySetup);
        }
        TppChildReport* child = s->Report();
        child->SetName(QStringLiteral("rpt%1").arg(letterOf(aReport)));
        child->SetUnits(TppUnitType::utMillimeters);
        child->SetDataPipeline(m_pipelines[size_t(aReport)]);
        child->SetAutoStop(false);
        child->CreateDefaultBands();
        const QChar L = letterOf(aReport);
        for (int i = 0; i < child->BandCount(); ++i) {
            TppBand* b = child->Bands(i);
            if (b->BandType() != TppBandType::btHeader && b->BandType() != TppBandType::btFooter) continue;
            const bool header = b->BandType() == TppBandType::btHeader;
            if (n.kind == Kind::Fixed) {
                // A box's own header and footer, drawn again on every page the box goes on.
                const bool shown = header ? n.boxHeader : n.boxFooter;
                b->SetmmHeight(shown ? kBoxFrame : 0);
                if (shown) label(b, QStringLiteral("%1%2").arg(header ? QStringLiteral("BH") : QStringLiteral("BF")).arg(L), 0, 0);
                continue;
            }
            b->SetmmHeight(n.kind == Kind::Section ? kFrame : kBoxFrame);
            if (n.kind != Kind::Section) continue;
            label(b,
                  QStringLiteral("%1%2")
                      .arg(b->BandType() == TppBandType::btHeader ? QStringLiteral("SH") : QStringLiteral("SF"))
                      .arg(L),
                  0, kMm);
            if (b->BandType() == TppBandType::btFooter) pageNumbers(b);
        }
        body(aReport, child);
        if (n.kind == Kind::Section && n.ownPaper && n.paperLate) ownPaper(s, n.paper, n.paperBySetup);
        if (n.kind == Kind::Section && n.ownPaper && !n.paperBySetup && s->ParentPrinterSetup())
            m_out.faults.push_back(
                {QStringLiteral("setup"),
                 QStringLiteral("the section %1 keeps ParentPrinterSetup with a setup of its own").arg(L)});
        return s;
    }

    /// A band of report aReport that prints a text and may hold a sub-report below it.
    template <class T>
    TppBand* textBand(TppCustomReport* aReport, TppBand* aBand, int aIndex, Host aHost, const QString& aText,
                      const QString& aField) {
        const Node& n = m_shape.reports[size_t(aIndex)];
        TppBand* b = aBand ? aBand : addBand<T>(aReport, &m_form, name(), 0);
        b->SetVisible(true);
        if (aField.isEmpty())
            label(b, aText, 0, 0);
        else
            dataText(b, aIndex, aField);
        const int held = n.held[size_t(aHost)];
        b->SetmmHeight(5 * kMm);
        if (held >= 0) {
            b->SetPrintHeight(TppPrintHeightType::phDynamic);
            b->SetmmHeight(hosted(aIndex, aHost, b, aReport, 5 * kMm));
        }
        return b;
    }

    /// Report aIndex's sub-report in its band aBand of kind aHost, at aTop, with what is
    /// designed beside it there; answers the band's height below them.
    int hosted(int aIndex, Host aHost, TppBand* aBand, TppCustomReport* aReport, int aTop) {
        const Node& n = m_shape.reports[size_t(aIndex)];
        const int held = n.held[size_t(aHost)];
        const std::vector<Mate>& mates = n.mates[size_t(aHost)];
        // Each stacked one stands below the lines the one above it may stretch to (three), as
        // nothing shifts relative to it.
        const auto room = [](const Mate& m) {
            return m.className.contains(QLatin1String("Memo")) || m.className.contains(QLatin1String("RichText"))
                       ? 11 * kMm
                       : kText + kMm;
        };
        int y = aTop;
        for (const Mate& m : mates)
            if (m.place == Place::Above) {
                companion(m, aIndex, aBand, 0, y);
                y += room(m);
            }
        const int subTop = y;
        // Beside a section: at its top, to the right of its left part; beside a child: in the
        // room its band leaves at its right, and put in before it, so that on a page they
        // share its texts draw first.
        const Node& h = m_shape.reports[size_t(held)];
        int beside = 0;
        if (h.kind == Kind::Child)
            for (const Mate& m : mates)
                if (m.place == Place::Beside)
                    companion(m, aIndex, aBand,
                              bandWidth(m_shape, aIndex, aHost) - h.besideRoom + kMm + kBesideStep * beside++, subTop);
        sub(held, aBand, aReport, y);
        y += subHeight(held) + kMm;
        if (h.kind != Kind::Child)
            for (const Mate& m : mates)
                if (m.place == Place::Beside) companion(m, aIndex, aBand, kBesideLeft + kBesideStep * beside++, subTop);
        for (const Mate& m : mates)
            if (m.place == Place::Below) {
                companion(m, aIndex, aBand, 0, y);
                y += room(m);
            }
        return y;
    }

    /// A component of the palette class of aMate at the given place in aBand of report aIndex.
    void companion(const Mate& aMate, int aIndex, TppBand* aBand, int aLeft, int aTop) {
        std::unique_ptr<stream::Component> made = stream::ClassRegistry::Global().Create(aMate.className);
        auto* c = dynamic_cast<TppComponent*>(made.get());
        if (!c) {
            m_out.faults.push_back({QStringLiteral("setup"), QStringLiteral("%1 is no component").arg(aMate.className)});
            return;
        }
        made.release();
        c->setParent(&m_form);
        c->SetName(QStringLiteral("mate%1").arg(aMate.id));
        c->SetBand(aBand);
        c->SetmmBounds(aLeft, aTop, kText, kTextWidth);
        const QString own = QStringLiteral("q%1%2").arg(letterOf(aIndex)).arg(aMate.id);
        const QString& cls = aMate.className;
        if (c->IsDataAware()) {
            c->SetDataPipeline(m_pipelines[size_t(aIndex)]);
            c->SetDataField(cls == QLatin1String("TppDBMemo")       ? QStringLiteral("Note")
                            : cls == QLatin1String("TppDBRichText") ? QStringLiteral("Rich")
                            : cls == QLatin1String("TppDBCalc")     ? QStringLiteral("No")
                                                                    : QStringLiteral("Code"));
        }
        if (auto* l = qobject_cast<TppLabel*>(c)) l->SetCaption(own);
        if (auto* m = qobject_cast<TppMemo*>(c)) {
            QStringList lines;
            for (int k = 1; k <= aMate.lines; ++k) lines << QStringLiteral("%1.%2").arg(own).arg(k);
            m->SetLines(lines);
        }
        if (auto* r = qobject_cast<TppRichText*>(c)) r->SetRichText(QStringLiteral("{\\rtf1\\ansi %1}").arg(own).toLatin1());
        if (auto* s = dynamic_cast<TppStretchable*>(c)) s->SetStretch(true);
    }

    void body(int aIndex, TppCustomReport* aReport) {
        const Node& n = m_shape.reports[size_t(aIndex)];
        const QChar L = letterOf(aIndex);
        // Title and summary.
        auto* title = qobject_cast<TppTitleBand*>(aReport->GetBand(TppBandType::btTitle));
        if (n.title)
            textBand<TppTitleBand>(aReport, title, aIndex, Host::Title, QStringLiteral("t%1").arg(L), {});
        else if (title)
            title->SetVisible(false);
        auto* summary = qobject_cast<TppSummaryBand*>(aReport->GetBand(TppBandType::btSummary));
        if (n.summary)
            textBand<TppSummaryBand>(aReport, summary, aIndex, Host::Summary, QStringLiteral("s%1").arg(L), {});
        else if (summary)
            summary->SetVisible(false);
        // The group.
        if (n.group) {
            auto* group = new TppGroup(&m_form);
            group->SetName(QStringLiteral("group%1").arg(L));
            group->SetReport(aReport);
            group->SetDataPipeline(m_pipelines[size_t(aIndex)]);
            group->SetBreakName(QStringLiteral("Grp"));
            group->SetReprintOnSubsequentPage(false);
            group->SetReprintOnSubsequentColumn(false);
            group->SetHeaderForOrphanedFooter(false);
            group->SetKeepTogether(n.keepTogether);
            group->SetNewPage(n.groupNewPage);
            textBand<TppGroupHeaderBand>(aReport, group->HeaderBand(), aIndex, Host::GroupHeader, {},
                                         QStringLiteral("GTag"));
            textBand<TppGroupFooterBand>(aReport, group->FooterBand(), aIndex, Host::GroupFooter, {},
                                         QStringLiteral("FTag"));
        }
        // The rows: the row's text, then the chain (or the band's sub-report alone).
        TppBand* rows = aReport->GetBand(TppBandType::btDetail);
        dataText(rows, aIndex, QStringLiteral("Tag"));
        const int held = n.held[size_t(Host::Detail)];
        const int width = std::min(28 * kMm, n.columns > 1 ? m_shape.WidthOf(aIndex) / 2 : m_shape.WidthOf(aIndex));
        int top = 5 * kMm;
        TppStretchable* before = nullptr;
        size_t memo = 0;
        for (Link l : n.chain) {
            TppStretchable* made = nullptr;
            int height = kText;
            if (l == Link::Memo) {
                auto* m = place<TppMemo>(rows, QStringLiteral("memo%1%2").arg(L).arg(memo), 0, top, kText, width);
                QStringList lines;
                for (int k = 1; k <= n.memoLines[memo]; ++k)
                    lines << QStringLiteral("p%1%2.%3").arg(L).arg(memo).arg(k);
                ++memo;
                m->SetLines(lines);
                m->SetStretch(true);
                made = m;
            } else if (l == Link::DBMemo) {
                auto* m = place<TppDBMemo>(rows, QStringLiteral("dbmemo%1").arg(L) + name(), 0, top, kText, width);
                m->SetDataPipeline(m_pipelines[size_t(aIndex)]);
                m->SetDataField(QStringLiteral("Memo"));
                m->SetStretch(true);
                made = m;
            } else {
                made = sub(held, rows, aReport, top);
                height = subHeight(held);
            }
            if (before) made->SetShiftRelativeTo(before);
            before = made;
            top += height + kMm;
        }
        if (held >= 0 && n.chain.empty()) top = hosted(aIndex, Host::Detail, rows, aReport, top);
        const bool hosts = held >= 0 || !n.chain.empty();
        rows->SetmmHeight(hosts ? top : n.rowHeight);
        rows->SetPrintHeight(hosts || (n.dynamicRows && !isLeafBox(n)) ? TppPrintHeightType::phDynamic
                                                                       : TppPrintHeightType::phStatic);
        if (n.columns > 1) {
            aReport->SetColumns(n.columns);
            aReport->SetColumnWidth(float(m_shape.WidthOf(aIndex) / n.columns) / kMm);
            for (auto kind : {TppBandType::btColumnHeader, TppBandType::btColumnFooter})
                if (TppBand* b = aReport->GetBand(kind)) b->SetmmHeight(0);
        }
    }

    const Shape& m_shape;
    TComponent& m_form;
    const std::vector<TppDBPipeline*>& m_pipelines;
    Outcome& m_out;
    int m_names = 0;
};

// ---------------------------------------------------------------------------------------
// The checks.

bool isMark(const QString& t) {
    static const QRegularExpression mark(QStringLiteral("^(PH|PF|[SB][HF][A-Z]|Page \\d+ of \\d+)$"));
    return mark.match(t).hasMatch();
}

std::optional<std::pair<int, int>> pageSetOf(const QString& t) {
    static const QRegularExpression pageSet(QStringLiteral("^Page (\\d+) of (\\d+)$"));
    if (const QRegularExpressionMatch m = pageSet.match(t); m.hasMatch())
        return std::pair{m.captured(1).toInt(), m.captured(2).toInt()};
    return std::nullopt;
}

/// The report whose row, group, title, summary or memo a printed text is (-1: none).
int reportOfText(const QString& t) {
    if (t.size() < 2 || !QStringLiteral("rhftspm").contains(t.at(0)) || t.at(1) < u'A' || t.at(1) > u'Z') return -1;
    return t.at(1).unicode() - u'A';
}

QString show(const QStringList& aTexts, int aMost = 8) {
    QStringList shown = aTexts.mid(0, aMost);
    if (aTexts.size() > aMost) shown << QStringLiteral("... (%1 in all)").arg(aTexts.size());
    return shown.join(QLatin1Char(' '));
}

/// The texts of one family (by their first letter) in order.
QStringList familyOf(const std::vector<QString>& aTexts, const QString& aLetters) {
    QStringList out;
    for (const QString& t : aTexts)
        if (!t.isEmpty() && aLetters.contains(t.at(0))) out << t;
    return out;
}

/// Where two sequences first differ, with a little of each around it.
QString firstDifference(const QStringList& aWant, const QStringList& aGot) {
    qsizetype i = 0;
    while (i < aWant.size() && i < aGot.size() && aWant[i] == aGot[i]) ++i;
    const qsizetype from = std::max<qsizetype>(0, i - 2);
    return QStringLiteral("at %1: expected %2; printed %3")
        .arg(i)
        .arg(show(aWant.mid(from, 6), 6), show(aGot.mid(from, 6), 6));
}

void compareTexts(const Shape& s, const std::vector<Expected>& aWant, const std::vector<Printed>& aGot, Outcome& out) {
    std::vector<QString> want, got;
    for (const Expected& e : aWant)
        if (e.silent == Expected::kText) want.push_back(e.text);
    for (const Printed& p : aGot) got.push_back(p.text);
    if (want == got) return;
    // The rows: each exactly once, per report.
    std::map<QString, int> wantRows, gotRows;
    for (const QString& t : want)
        if (t.startsWith(u'r')) ++wantRows[t];
    for (const QString& t : got)
        if (t.startsWith(u'r')) ++gotRows[t];
    std::map<int, QStringList> lost, repeated, unexpected;
    std::map<QString, int> pageOf;
    for (const Printed& p : aGot) pageOf.try_emplace(p.text, p.page + 1);
    for (const auto& [tag, n] : wantRows) {
        const auto g = gotRows.find(tag);
        if (g == gotRows.end())
            lost[reportOfText(tag)] << tag;
        else if (g->second > 1)
            repeated[reportOfText(tag)] << QStringLiteral("%1 (%2 times)").arg(tag).arg(g->second);
    }
    for (const auto& [tag, n] : gotRows)
        if (!wantRows.count(tag))
            unexpected[reportOfText(tag)] << QStringLiteral("%1 (page %2)").arg(tag).arg(pageOf[tag]);
    const auto pathOf = [&](int aReport) {
        return aReport >= 0 && aReport < int(s.reports.size()) ? s.PathOf(aReport) : QStringLiteral("?");
    };
    for (const auto& [r, tags] : lost)
        out.faults.push_back(
            {QStringLiteral("rows lost: %1").arg(pathOf(r)),
             QStringLiteral("report %1 (%2) lost rows %3").arg(letterOf(r)).arg(pathOf(r), show(tags))});
    for (const auto& [r, tags] : repeated)
        out.faults.push_back(
            {QStringLiteral("rows repeated: %1").arg(pathOf(r)),
             QStringLiteral("report %1 (%2) printed rows again: %3").arg(letterOf(r)).arg(pathOf(r), show(tags))});
    for (const auto& [r, tags] : unexpected)
        out.faults.push_back({QStringLiteral("rows unexpected: %1").arg(pathOf(r)),
                              QStringLiteral("report %1 (%2) printed rows SQL does not give it there: %3")
                                  .arg(letterOf(r))
                                  .arg(pathOf(r), show(tags))});
    const bool rowsOk = lost.empty() && repeated.empty() && unexpected.empty();
    const QStringList wantTags = familyOf(want, QStringLiteral("r")), gotTags = familyOf(got, QStringLiteral("r"));
    if (rowsOk && wantTags != gotTags)
        out.faults.push_back(
            {QStringLiteral("rows out of order"),
             QStringLiteral("rows out of order or under another parent, %1").arg(firstDifference(wantTags, gotTags))});
    const QStringList wantBands = familyOf(want, QStringLiteral("rhfts")),
                      gotBands = familyOf(got, QStringLiteral("rhfts"));
    if (rowsOk && wantBands != gotBands)
        out.faults.push_back(
            {QStringLiteral("band texts"),
             QStringLiteral("titles, summaries or group texts differ, %1").arg(firstDifference(wantBands, gotBands))});
    const QStringList wantMemo = familyOf(want, QStringLiteral("pm")), gotMemo = familyOf(got, QStringLiteral("pm"));
    if (wantMemo != gotMemo)
        out.faults.push_back(
            {QStringLiteral("memo lines"),
             QStringLiteral("memo lines lost, repeated or out of order, %1").arg(firstDifference(wantMemo, gotMemo))});
    // What a band holds beside a section: each text as often as its band printed.
    std::map<QString, int> wantMates, gotMates;
    for (const QString& t : want)
        if (t.startsWith(u'q')) ++wantMates[t];
    for (const QString& t : got)
        if (t.startsWith(u'q')) ++gotMates[t];
    if (wantMates != gotMates) {
        QStringList differ;
        for (const auto& [t, n] : wantMates)
            if (gotMates[t] != n) differ << QStringLiteral("%1 (%2 times, printed %3)").arg(t).arg(n).arg(gotMates[t]);
        for (const auto& [t, n] : gotMates)
            if (!wantMates.count(t)) differ << QStringLiteral("%1 (printed %2 times, page %3)").arg(t).arg(n).arg(pageOf[t]);
        out.faults.push_back({QStringLiteral("companion texts"),
                              QStringLiteral("texts beside a section lost or repeated: %1").arg(show(differ))});
    }
    if (rowsOk && wantBands == gotBands && wantMemo == gotMemo && wantMates == gotMates) {
        const QStringList w(want.begin(), want.end()), g(got.begin(), got.end());
        qsizetype at = 0;
        while (at < w.size() && at < g.size() && w[at] == g[at]) ++at;
        const bool mate = (at < w.size() && w[at].startsWith(u'q')) || (at < g.size() && g[at].startsWith(u'q'));
        if (mate)
            out.faults.push_back(
                {QStringLiteral("companion order"),
                 QStringLiteral("what a band holds beside a section printed out of design order (above or beside "
                                "it before its pages, below it after them), %1")
                     .arg(firstDifference(w, g))});
        else
            out.faults.push_back(
                {QStringLiteral("shift order"),
                 QStringLiteral("what shifts relative to a memo printed before its lines, %1").arg(firstDifference(w, g))});
    }
}

/// Where the texts printed agree with the expected ones up to a run of texts beside a section
/// ("q...") that holds the same texts in another order, the expected run takes the printed
/// order: a band's components draw in their design stacking order on each page, so a memo
/// going on to the next page puts its rest after the label printed below it.
void alignCompanions(std::vector<Expected>& aWant, const std::vector<Printed>& aGot) {
    std::vector<size_t> at;  // the texts among the expected prints
    for (size_t i = 0; i < aWant.size(); ++i)
        if (aWant[i].silent == Expected::kText) at.push_back(i);
    const auto mate = [](const QString& t) { return t.startsWith(u'q'); };
    size_t i = 0;
    while (i < at.size() && i < aGot.size()) {
        if (aWant[at[i]].text == aGot[i].text) {
            ++i;
            continue;
        }
        if (!mate(aWant[at[i]].text) || !mate(aGot[i].text)) return;
        size_t end = i;
        while (end < at.size() && end < aGot.size() && mate(aWant[at[end]].text) && mate(aGot[end].text)) ++end;
        const bool wantEnds = end == at.size() || !mate(aWant[at[end]].text);
        const bool gotEnds = end == aGot.size() || !mate(aGot[end].text);
        if (!wantEnds || !gotEnds) return;
        QStringList w, g;
        for (size_t k = i; k < end; ++k) {
            w << aWant[at[k]].text;
            g << aGot[k].text;
        }
        w.sort();
        g.sort();
        if (w != g) return;
        for (size_t k = i; k < end; ++k) aWant[at[k]].text = aGot[k].text;
        i = end;
    }
}

/// Nothing drawn on a page lies over anything else drawn there (the shapes place every
/// component apart): a band printed over another is a fault.
void checkOverprint(const std::vector<report::ArchivePage>& aPages, Outcome& out) {
    struct Box {
        int left, top, right, bottom;
        QString what;
    };
    const auto mm = [](int v) { return QString::number(v / double(kMm), 'f', 1); };
    int found = 0;
    for (size_t p = 0; p < aPages.size() && found < 3; ++p) {
        const TppPage& page = *aPages[p].page;
        std::vector<Box> boxes;
        for (int k = 0; k < page.GetDrawCommandCount(); ++k) {
            const TppDrawCommand* c = page.GetDrawCommand(k);
            QString what = QString::fromLatin1(c->metaObject()->className());
            if (auto* t = qobject_cast<const TppDrawText*>(c)) {
                const QStringList lines = t->IsMemo() ? t->WrappedText() : QStringList{t->Text()};
                if (lines.join(QString()).isEmpty()) continue;  // an empty text draws nothing
                what = QStringLiteral("\"%1\"").arg(lines.first());
            }
            if (c->Width() <= 0 || c->Height() <= 0) continue;
            boxes.push_back({c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height(), what});
        }
        constexpr int kSlack = 100;  // a tenth of a millimetre
        for (size_t a = 0; a < boxes.size() && found < 3; ++a)
            for (size_t b = a + 1; b < boxes.size() && found < 3; ++b) {
                const Box& x = boxes[a];
                const Box& y = boxes[b];
                if (x.left + kSlack < y.right && y.left + kSlack < x.right && x.top + kSlack < y.bottom &&
                    y.top + kSlack < x.bottom) {
                    ++found;
                    out.faults.push_back(
                        {QStringLiteral("overprint"),
                         QStringLiteral("page %1: %2 at %3 to %4 mm (left %5) lies over %6 at %7 to %8 mm (left %9)")
                             .arg(p + 1)
                             .arg(x.what, mm(x.top), mm(x.bottom), mm(x.left), y.what, mm(y.top), mm(y.bottom),
                                  mm(y.left))});
                }
            }
    }
}

/// The numbering a page of the given sections (outermost first) shows. A section copies its
/// child's page onto its parent's and, without ResetPageNo, gives it the parent engine's page
/// numbers; so going outwards the outermost section without ResetPageNo decides: the numbers
/// of the report holding it ({-1, 0} for the main report, else that section's print), and
/// with ResetPageNo on all of them the innermost section's own. nullopt where a child or a
/// fixed box stands between two of them (its engine's numbers are a slice's: the rules leave
/// that open).
std::optional<std::pair<int, int>> numberingOf(const Shape& s, const std::vector<std::pair<int, int>>& aSections) {
    for (size_t j = 0; j < aSections.size(); ++j) {
        const int parent = s.reports[size_t(aSections[j].first)].parent;
        if (parent != (j == 0 ? 0 : aSections[j - 1].first)) return std::nullopt;
    }
    for (size_t j = 0; j < aSections.size(); ++j)
        if (!s.reports[size_t(aSections[j].first)].resetPageNo) return j == 0 ? std::pair{-1, 0} : aSections[j - 1];
    return aSections.empty() ? std::pair{-1, 0} : aSections.back();
}

/// Catches the warnings the report library writes while it lives (the engine's ledgers say
/// so when a row is lost or a component is drawn where it may not be): each becomes a fault.
class WarningCatcher {
public:
    WarningCatcher() : m_previous(qInstallMessageHandler(&WarningCatcher::handle)) { s_current = this; }
    ~WarningCatcher() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    const QStringList& Warnings() const { return m_warnings; }

private:
    static void handle(QtMsgType aType, const QMessageLogContext& aContext, const QString& aMessage) {
        if (aType == QtDebugMsg || aType == QtInfoMsg) {
            if (s_current && s_current->m_previous) s_current->m_previous(aType, aContext, aMessage);
            return;
        }
        if (s_current) s_current->m_warnings << aMessage;
    }

    static inline WarningCatcher* s_current = nullptr;
    QtMessageHandler m_previous;
    QStringList m_warnings;
};

/// Keeps the engine's ledgers off while it lives.
class LedgerOff {
public:
    LedgerOff() : m_was(report::RowLedger::Checking()) { report::RowLedger::SetChecking(false); }
    ~LedgerOff() { report::RowLedger::SetChecking(m_was); }
    LedgerOff(const LedgerOff&) = delete;
    LedgerOff& operator=(const LedgerOff&) = delete;

private:
    bool m_was;
};

}  // namespace

// ---------------------------------------------------------------------------------------

QString Shape::PathOf(int aIndex) const {
    if (aIndex <= 0) return QStringLiteral("main");
    QStringList path;
    for (int i = aIndex; i > 0; i = reports[size_t(i)].parent) {
        const Node& n = reports[size_t(i)];
        QString step = kindName(n.kind);
        if (n.kind == Kind::Fixed && n.traverseAllData) step += QStringLiteral("+all");
        if (n.columns > 1) step += QStringLiteral("2");
        path.prepend(step);
    }
    return path.join(QLatin1Char('>'));
}

Paper Shape::PaperOf(int aIndex) const {
    for (int i = aIndex; i > 0; i = reports[size_t(i)].parent)
        if (reports[size_t(i)].kind == Kind::Section && reports[size_t(i)].ownPaper) return reports[size_t(i)].paper;
    return reports[0].paper;
}

int Shape::WidthOf(int aIndex) const {
    const Node& n = reports[size_t(aIndex)];
    if (aIndex == 0 || n.kind == Kind::Section) {
        const Paper p = PaperOf(aIndex);
        return p.width - p.left - p.right;
    }
    const Node& parent = reports[size_t(n.parent)];
    const int outer = WidthOf(n.parent);
    if (n.host == Host::Title || n.host == Host::Summary) return outer - n.besideRoom;
    return (parent.columns > 1 ? outer / parent.columns : outer) - n.besideRoom;
}

QString Shape::Describe() const {
    QStringList parts;
    const Node& m = reports[0];
    parts << QStringLiteral("seed %1: %2 pass").arg(seed).arg(twoPass ? QStringLiteral("two") : QStringLiteral("one"));
    parts << QStringLiteral("page %1 mm").arg(m.paper.height / kMm);
    if (header) parts << QStringLiteral("header");
    if (footer) parts << QStringLiteral("footer");
    for (size_t i = 0; i < reports.size(); ++i) {
        const Node& n = reports[i];
        QStringList d;
        if (i == 0) {
            d << QStringLiteral("A=main");
        } else {
            QString kind = kindName(n.kind);
            if (n.kind == Kind::Fixed) kind += n.traverseAllData ? QStringLiteral(" going on") : QStringLiteral(" box");
            d << QStringLiteral("%1=%2 in %3.%4")
                     .arg(letterOf(int(i)))
                     .arg(kind)
                     .arg(letterOf(n.parent))
                     .arg(hostName(n.host));
            if (n.kind == Kind::Section) {
                if (n.ownPaper)
                    d << QStringLiteral("own paper %1x%2%3%4")
                             .arg(n.paper.width / kMm)
                             .arg(n.paper.height / kMm)
                             .arg(n.paperOf < 0    ? QString()
                                  : n.paperOf == 0 ? QStringLiteral(" (the main report's)")
                                                   : QStringLiteral(" (%1's)").arg(letterOf(n.paperOf)))
                             .arg(QString(n.paperLate ? QStringLiteral(" given late") : QString()) +
                                  (n.paperBySetup ? QStringLiteral(" by its page setup") : QString()));
                d << (n.resetPageNo ? QStringLiteral("ResetPageNo") : QStringLiteral("parent's numbers"));
                if (n.newPrintJob) d << QStringLiteral("NewPrintJob");
            }
            if (n.kind == Kind::Fixed) d << QStringLiteral("box %1 mm").arg(n.boxHeight / kMm);
            if (n.kind == Kind::Fixed && !n.boxHeader) d << QStringLiteral("no box header");
            if (n.kind == Kind::Fixed && !n.boxFooter) d << QStringLiteral("no box footer");
        }
        if (n.columns > 1) d << QStringLiteral("2 columns");
        if (n.title) d << QStringLiteral("title");
        if (n.summary) d << QStringLiteral("summary");
        if (n.group)
            d << QStringLiteral("group%1").arg(n.keepTogether   ? QStringLiteral(" KeepTogether")
                                               : n.groupNewPage ? QStringLiteral(" NewPage")
                                                                : QString());
        d << (n.dynamicRows ? QStringLiteral("dynamic rows") : QStringLiteral("rows %1 mm").arg(n.rowHeight / kMm));
        if (!n.chain.empty()) {
            QStringList links;
            size_t memo = 0;
            for (Link l : n.chain)
                links << (l == Link::Memo ? QStringLiteral("memo(%1)").arg(n.memoLines[memo++])
                          : l == Link::DBMemo
                              ? (n.dbMemoPages ? QStringLiteral("DBmemo(long)") : QStringLiteral("DBmemo"))
                              : QStringLiteral("sub"));
            d << QStringLiteral("chain ") + links.join(QLatin1Char('>'));
        }
        for (int h = 0; h < kHosts; ++h) {
            QStringList mates;
            for (const Mate& m : n.mates[size_t(h)])
                mates << QStringLiteral("%1 q%2%3 %4")
                             .arg(m.className.mid(3) +
                                  (m.className == QLatin1String("TppMemo") ? QStringLiteral("(%1)").arg(m.lines) : QString()))
                             .arg(letterOf(int(i)))
                             .arg(m.id)
                             .arg(m.place == Place::Above    ? QStringLiteral("above")
                                  : m.place == Place::Beside ? QStringLiteral("beside")
                                                             : QStringLiteral("below"));
            if (!mates.isEmpty())
                d << QStringLiteral("beside the %1's %2: %3")
                         .arg(hostName(Host(h)), kindName(reports[size_t(n.held[size_t(h)])].kind),
                              mates.join(QStringLiteral(", ")));
        }
        parts << d.join(QStringLiteral(", "));
    }
    return parts.join(QStringLiteral("; "));
}

Shape DrawShape(unsigned aSeed, bool aWide) {
    Draw d(aSeed);
    Shape s;
    s.seed = aSeed;
    s.twoPass = d.Chance(30);
    s.header = d.Chance(50);
    s.footer = d.Chance(60);
    Node main;
    main.kind = Kind::Child;
    main.paper = {210 * kMm, d.Between(140, 297) * kMm, 10 * kMm, 10 * kMm, 10 * kMm, 10 * kMm};
    s.reports.push_back(main);
    drawBody(s, 0, d);
    drawHeld(s, 0, d);
    if (aWide) {
        Draw wide(aSeed ^ 0x9e3779b9u);
        widen(s, wide);
        Draw children(aSeed ^ 0x85ebca6bu);
        widenChildren(s, children);
    }
    return s;
}

const std::map<unsigned, QString>& KnownOpenSeeds() {
    // The kinds of each seed's faults, as the sweep names them; a path names the report whose
    // rows or pages are wrong ("child2>section": a section in a child of two columns).
    //
    // Found by the sweep of seeds 1 to 3,000 once companions stood beside sections:
    // (none open: the sweep's companion-order and blank-page families are mended and their seeds
    // run in the tests of widened seeds)
    static const std::map<unsigned, QString> seeds = {
    };
    return seeds;
}

QStringList Outcome::Texts(int aMost) const {
    QStringList out;
    for (const Fault& f : faults) {
        if (out.size() >= aMost) break;
        out << QStringLiteral("[%1] %2").arg(f.kind, f.text);
    }
    return out;
}

Outcome RunShape(const Shape& aShape, const QString& aFolder) {
    Outcome out;
    const Shape& s = aShape;
    const size_t count = s.reports.size();

    // The tables, one per report: Parent (the key of its parent row), No, ID, Grp, the texts.
    Draw values(s.seed ^ 0x2545f491u);
    Draw notes(s.seed ^ 0x7f4a7c15u);  // the companions' fields, apart from the rows drawn before
    std::vector<std::vector<QVariantList>> tables(count);
    std::vector<std::vector<int>> ids(count), grps(count);
    db::TableDef def;
    def.Fields = {{"Parent", db::FieldType::ftInteger, 0, true}, {"No", db::FieldType::ftInteger, 0, true},
                  {"ID", db::FieldType::ftInteger, 0, true},     {"Grp", db::FieldType::ftInteger, 0, false},
                  {"Tag", db::FieldType::ftString, 20, false},   {"GTag", db::FieldType::ftString, 20, false},
                  {"FTag", db::FieldType::ftString, 20, false},  {"Memo", db::FieldType::ftMemo, 0, false},
                  {"Code", db::FieldType::ftString, 20, false},  {"Note", db::FieldType::ftMemo, 0, false},
                  {"Rich", db::FieldType::ftMemo, 0, false}};
    def.Indexes = {{"", "Parent;No", db::IndexOption::ixPrimary}};
    for (size_t i = 0; i < count; ++i) {
        const Node& n = s.reports[i];
        const QChar L = letterOf(int(i));
        const LinkSpec link = linkOf(s, int(i));
        std::vector<int> keys{0};
        if (link.master >= 0) {
            const std::vector<int>& from =
                link.field == QLatin1String("ID") ? ids[size_t(link.master)] : grps[size_t(link.master)];
            keys = from;
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        }
        int id = 0, grp = 0;
        for (int key : keys) {
            int rows = 0;
            if (i == 0)
                rows = values.Chance(4) ? 0 : values.Between(1, n.most);
            else if (!values.Chance(25))
                rows = values.Chance(85) ? values.Between(1, std::min(3, n.most)) : values.Between(1, n.most);
            if (tables[i].size() > 300) rows = 0;  // keeps the deepest shapes small
            int run = 0;
            for (int no = 1; no <= rows; ++no) {
                if (run == 0) {
                    ++grp;
                    run = values.Between(1, 3);
                }
                --run;
                ++id;
                const int lines = n.dbMemoPages && values.Chance(30) ? values.Between(15, 80) : values.Between(0, 4);
                QStringList memo;
                for (int k = 1; k <= lines; ++k) memo << QStringLiteral("m%1%2.%3").arg(L).arg(id).arg(k);
                tables[i].push_back({key, no, id, grp, QStringLiteral("r%1%2").arg(L).arg(id),
                                     QStringLiteral("h%1%2").arg(L).arg(grp), QStringLiteral("f%1%2").arg(L).arg(grp),
                                     memo.join(QLatin1Char('\n')), QStringLiteral("q%1c%2").arg(L).arg(id),
                                     noteOf(L, id, notes.Between(0, 3)).join(QLatin1Char('\n')),
                                     QStringLiteral("{\\rtf1\\ansi q%1r%2}").arg(L).arg(id)});
                ids[i].push_back(id);
                grps[i].push_back(grp);
            }
        }
        shapesupport::makeTable(aFolder, QStringLiteral("T%1.DB").arg(i), def, tables[i]);
    }

    // What SQL answers: every table's rows by key, in key order.
    std::vector<std::map<int, std::vector<Row>>> byKey(count);
    for (size_t i = 0; i < count; ++i) {
        const QString file = QDir(aFolder).filePath(QStringLiteral("T%1.DB").arg(i));
        for (const QStringList& r : shapesupport::sqlRows(
                 file,
                 QStringLiteral("SELECT ID, Parent, No, Grp, Tag, GTag, FTag, Memo, Code, Rich, Note FROM \"T%1.DB\" "
                                "ORDER BY Parent, No")
                     .arg(i))) {
            Row row{r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt(), r.at(4), r.at(5), r.at(6), {}};
            if (!r.at(7).isEmpty()) row.memo = r.at(7).split(QLatin1Char('\n'));
            row.code = r.at(8);
            static const QRegularExpression richMark(QStringLiteral("q[A-Z][0-9a-z.]+"));
            row.rich = richMark.match(r.at(9)).captured(0);
            if (!r.at(10).isEmpty()) row.note = r.at(10).split(QLatin1Char('\n'));
            byKey[i][row.parent].push_back(row);
            ++out.rows;
        }
    }
    std::vector<Expected> expected = Expectation(s, byKey).Run();

    // The pipelines and the report; what the library warns of meanwhile is a fault. The
    // engine's own ledgers of rows and components stay off: the checks here are the rules'.
    const auto catcher = std::make_unique<WarningCatcher>();
    const LedgerOff ledgerOff;
    const auto caught = [&] {
        for (const QString& w : catcher->Warnings()) out.faults.push_back({QStringLiteral("library warning"), w});
    };
    std::vector<std::unique_ptr<db::Table>> tableSets;
    std::vector<std::unique_ptr<db::DataSource>> sources;
    TComponent form;
    std::vector<TppDBPipeline*> pipelines;
    for (size_t i = 0; i < count; ++i) {
        tableSets.push_back(std::make_unique<db::Table>());
        tableSets.back()->SetDatabaseName(aFolder);
        tableSets.back()->SetTableName(QStringLiteral("T%1.DB").arg(i));
        sources.push_back(std::make_unique<db::DataSource>());
        sources.back()->SetDataSet(tableSets.back().get());
        auto* pl = new TppDBPipeline(&form);
        pl->SetName(QStringLiteral("pl%1").arg(letterOf(int(i))));
        pl->SetDataSource(sources.back().get());
        pipelines.push_back(pl);
    }
    for (size_t i = 1; i < count; ++i) {
        const LinkSpec link = linkOf(s, int(i));
        if (link.master < 0) continue;
        pipelines[i]->SetMasterDataPipeline(pipelines[size_t(link.master)]);
        pipelines[i]->AddMasterFieldLink(link.field, QStringLiteral("Parent"));
    }
    Builder builder(s, form, pipelines, out);
    TppReport* report = builder.Main();
    const auto dropReport = std::unique_ptr<TppReport>(report);  // before the pipelines it walks

    const QString archiveFile = QDir(aFolder).filePath(QStringLiteral("nested.raf"));
    bool ran = true;
    try {
        shapesupport::printArchive(report, archiveFile);
    } catch (const std::exception& e) {
        out.faults.push_back({QStringLiteral("error"), QString::fromUtf8(e.what())});
        ran = false;
    }
    caught();
    if (!ran) return out;
    for (const QString& w : report->Engine()->Warnings()) out.faults.push_back({QStringLiteral("warning"), w});

    QFile archive(archiveFile);
    if (!archive.open(QIODevice::ReadOnly)) {
        out.faults.push_back({QStringLiteral("error"), QStringLiteral("no archive")});
        return out;
    }
    const auto pages = report::ReadArchive(archive.readAll());
    if (!pages.ok()) {
        out.faults.push_back({QStringLiteral("error"), QStringLiteral("archive: %1").arg(pages.error().text)});
        return out;
    }
    out.pages = int(pages->size());
    if (out.pages >= kPageLimit)
        out.faults.push_back(
            {QStringLiteral("page limit"), QStringLiteral("the run reached the page limit (%1)").arg(kPageLimit)});

    // The pages' texts: the marks of page bands, and everything else in page order.
    std::vector<Printed> printed;
    std::vector<QStringList> marks(pages->size()), tokens(pages->size());
    std::vector<bool> drawn(pages->size(), false);  // a page draws something beside its texts (a shape, a picture)
    static const QRegularExpression token(QStringLiteral("^[rhftspmq][A-Z]"));
    static const QRegularExpression richToken(QStringLiteral("q[A-Z][0-9a-z.]+"));
    for (size_t p = 0; p < pages->size(); ++p) {
        const TppPage& page = *(*pages)[p].page;
        for (int k = 0; k < page.GetDrawCommandCount(); ++k) {
            QStringList lines;
            if (auto* t = qobject_cast<TppDrawText*>(page.GetDrawCommand(k)))
                lines = t->IsMemo() ? t->WrappedText() : QStringList{t->Text()};
            else if (auto* r = qobject_cast<TppDrawRichText*>(page.GetDrawCommand(k)))
                for (auto it = richToken.globalMatch(QString::fromLatin1(r->RichTextStream())); it.hasNext();)
                    lines << it.next().captured(0);
            if (!qobject_cast<TppDrawText*>(page.GetDrawCommand(k)) && !qobject_cast<TppDrawRichText*>(page.GetDrawCommand(k)))
                drawn[p] = true;
            for (const QString& line : lines) {
                if (line.isEmpty()) continue;
                if (!isMark(line)) drawn[p] = true;
                if (isMark(line)) {
                    marks[p] << line;
                } else if (token.match(line).hasMatch()) {
                    // (what prints no text of the shape's own, a number or a date, is held to
                    // the overprint check alone)
                    tokens[p] << line;
                    printed.push_back({line, int(p)});
                }
            }
        }
    }
    checkOverprint(*pages, out);
    // For looking into one seed (the sweep's NESTED_SHAPES_DUMP): what each page printed, then
    // what the rules expect, in order.
    if (qEnvironmentVariableIsSet("NESTED_SHAPES_DUMP")) {
        std::fprintf(stderr, "%s\n", qPrintable(s.Describe()));
        for (size_t p = 0; p < pages->size(); ++p)
            std::fprintf(stderr, "page %d: %s | %s\n", int(p + 1), qPrintable(marks[p].join(u' ')),
                         qPrintable(tokens[p].join(u' ')));
        QStringList w;
        for (const Expected& e : expected)
            if (e.silent == Expected::kText) w << e.text;
        std::fprintf(stderr, "expected: %s\n", qPrintable(w.join(u' ')));
    }
    alignCompanions(expected, printed);
    compareTexts(s, expected, printed, out);

    // No page holds nothing but page header and footer texts, unless it holds a fixed box
    // without rows (the box moves whole to the next page): where the expected texts show such
    // a box between the texts printed before and after the page (the texts printed so far as
    // expected), the page is the box's.
    std::vector<QString> want;
    std::vector<const Expected*> texts;                     // the texts of the expectation, without the empty prints
    std::map<size_t, std::set<Expected::Silent>> silentAt;  // texts before it → the empty prints there
    std::map<size_t, std::vector<std::pair<int, int>>> boxSectionsAt;  // texts before it → the sections of an empty box there
    std::map<size_t, std::set<std::vector<std::pair<int, int>>>> drawnSectionsAt;  // ... of companions without a text there
    for (const Expected& e : expected) {
        if (e.silent == Expected::kText) {
            want.push_back(e.text);
            texts.push_back(&e);
        } else {
            silentAt[want.size()].insert(e.silent);
            if (e.silent == Expected::kEmptyBox) boxSectionsAt.emplace(want.size(), e.sections);
            if (e.silent == Expected::kNoText) drawnSectionsAt[want.size()].insert(e.sections);
        }
    }
    size_t sameSoFar = 0;
    while (sameSoFar < want.size() && sameSoFar < printed.size() && want[sameSoFar] == printed[sameSoFar].text)
        ++sameSoFar;
    bool blank = false;
    // A page that holds only an empty box is a page of the sections around the box: their
    // numbers count it.
    std::map<size_t, std::vector<std::pair<int, int>>> boxPageSections;
    size_t before = 0;  // texts printed before the page
    for (size_t p = 0; p < pages->size(); ++p) {
        if (!tokens[p].isEmpty()) {
            before += size_t(tokens[p].size());
            continue;
        }
        if (drawn[p]) {
            // What a band holds beside a section, without a text: a page of the sections
            // around it.
            const auto at = silentAt.find(before);
            // (where companions of several reports' bands stand there, the one whose innermost
            // section the page's own section header or footer names)
            if (before <= sameSoFar && at != silentAt.end() && at->second.count(Expected::kNoText)) {
                int named = -1;
                for (const QString& m : marks[p])
                    if (m.size() == 3 && m.startsWith(u'S')) named = m.at(2).unicode() - u'A';
                for (const auto& sections : drawnSectionsAt[before])
                    if ((sections.empty() ? -1 : sections.back().first) == named) boxPageSections[p] = sections;
            }
            continue;
        }
        const auto at = silentAt.find(before);
        const bool known = before <= sameSoFar && at != silentAt.end();
        if (known && at->second.count(Expected::kEmptyBox)) {
            boxPageSections[p] = boxSectionsAt[before];
            continue;
        }
        blank = true;
        const QString cause = known && at->second.count(Expected::kEmptySection)
                                  ? QStringLiteral("a section without rows")
                                  : QStringLiteral("other");
        out.faults.push_back(
            {QStringLiteral("blank page: %1, %2")
                 .arg(cause, p + 1 == pages->size() ? QStringLiteral("the last") : QStringLiteral("inside")),
             QStringLiteral("page %1 of %2 holds only %3 (after %4)")
                 .arg(p + 1)
                 .arg(pages->size())
                 .arg(marks[p].isEmpty() ? QStringLiteral("nothing") : marks[p].join(QLatin1Char(' ')),
                      before == 0 ? QStringLiteral("nothing") : printed[before - 1].text)});
    }

    // Every page on its paper: a section's page on its child report's, else the main report's.
    for (size_t p = 0; p < pages->size(); ++p) {
        if (tokens[p].isEmpty() && marks[p].isEmpty()) continue;  // a blank page: whose it is cannot be told
        int section = 0;
        for (const QString& m : marks[p])
            if (m.startsWith(u'S') && m.size() == 3) {
                const int r = m.at(2).unicode() - u'A';
                if (r > 0 && r < int(count) && s.reports[size_t(r)].level > s.reports[size_t(section)].level)
                    section = r;
            }
        const Paper want = s.PaperOf(section);
        const TppPageDef* got = (*pages)[p].page->PageDef();
        const auto near = [](int a, int b) { return std::abs(a - b) <= 50; };
        if (!near(got->mmWidth(), want.width) || !near(got->mmHeight(), want.height) ||
            !near(got->mmMarginLeft(), want.left) || !near(got->mmMarginRight(), want.right) ||
            !near(got->mmMarginTop(), want.top) || !near(got->mmMarginBottom(), want.bottom)) {
            const auto mm = [](int v) { return QString::number(v / double(kMm)); };
            out.faults.push_back(
                {QStringLiteral("paper: %1").arg(s.PathOf(section)),
                 QStringLiteral("page %1 (%2) is %3 x %4 mm, margins %5 %6 %7 %8; its paper is %9 x %10 mm, margins "
                                "%11 %12 %13 %14")
                     .arg(p + 1)
                     .arg(section == 0 ? QStringLiteral("the main report's")
                                       : QStringLiteral("section %1's").arg(letterOf(section)))
                     .arg(mm(got->mmWidth()), mm(got->mmHeight()), mm(got->mmMarginLeft()), mm(got->mmMarginRight()),
                          mm(got->mmMarginTop()), mm(got->mmMarginBottom()), mm(want.width), mm(want.height))
                     .arg(mm(want.left), mm(want.right), mm(want.top), mm(want.bottom))});
        }
    }

    // Page numbers, where the texts printed as expected (each page then knows its sections).
    if (sameSoFar == want.size() && want.size() == printed.size() && !blank) {
        std::vector<std::vector<std::pair<int, int>>> sectionsOf(pages->size());
        for (size_t k = 0; k < printed.size(); ++k)
            if (sectionsOf[size_t(printed[k].page)].empty()) sectionsOf[size_t(printed[k].page)] = texts[k]->sections;
        for (const auto& [p, sections] : boxPageSections) sectionsOf[p] = sections;
        // The pages of each numbering: a section's print, or the whole report.
        std::map<std::pair<int, int>, std::vector<int>> pagesOf;
        for (size_t p = 0; p < pages->size(); ++p) {
            pagesOf[{-1, 0}].push_back(int(p));
            for (const auto& section : sectionsOf[p]) pagesOf[section].push_back(int(p));
        }
        for (size_t p = 0; p < pages->size(); ++p) {
            if (tokens[p].isEmpty() && !boxPageSections.count(p)) continue;  // whose page it is cannot be told
            const auto numbering = numberingOf(s, sectionsOf[p]);
            if (!numbering) continue;
            const bool sectionPage = !sectionsOf[p].empty();
            std::optional<std::pair<int, int>> shown;
            for (const QString& m : marks[p])
                if (const auto set = pageSetOf(m)) shown = set;
            if (!shown) {
                if (sectionPage || s.footer)
                    out.faults.push_back(
                        {QStringLiteral("page numbers"), QStringLiteral("page %1 shows no page number").arg(p + 1)});
                continue;
            }
            const std::vector<int>& of = pagesOf[*numbering];
            const int no = int(std::find(of.begin(), of.end(), int(p)) - of.begin()) + 1;
            const int total = int(of.size());
            const bool last = no == total;
            const auto [n, m] = *shown;
            const bool countOk = s.twoPass ? m == total : m >= n && m <= total && (!last || m == total);
            if (n != no || !countOk)
                out.faults.push_back(
                    {QStringLiteral("page numbers"),
                     QStringLiteral("page %1 (%2) says page %3 of %4; it is page %5 of %6")
                         .arg(p + 1)
                         .arg(numbering->first < 0
                                  ? QStringLiteral("the report's numbers")
                                  : QStringLiteral("section %1's numbers").arg(letterOf(numbering->first)))
                         .arg(n)
                         .arg(m)
                         .arg(no)
                         .arg(total)});
        }
    }
    return out;
}

}  // namespace nestedshapes
