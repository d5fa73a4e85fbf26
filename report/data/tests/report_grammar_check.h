/*
 * Compares a printed report, given as a list of texts with page and position, against answers that
 * the caller puts into the public fields beforehand. Walk makes one pass over the texts,
 * recognises each by the form of its tag, and keeps the current master, group and last rows as
 * state, so misplaced texts are named at once. The same pass collects maps of what printed under
 * which parent, and the check methods compare these with the answers after the loop.
 * CheckPagesHoldBody is a separate entry that needs no answers. Differences go through fault()
 * into the shared Outcome.
 */
#pragma once

// The checker of the report grammar: reads the texts of a printed report in page order and
// names what differs from SQL's answers (report_grammar.h lists what is checked).

#include "report/data/tests/report_grammar_parts.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace reportgrammar {

/// Walks the printed items and names what differs from SQL.
class Checker {
public:
    // Both arguments are kept as references, so the shape and the outcome must outlive the
    // checker. The answers are not passed here: the fields below have to be filled before Walk
    // runs.
    Checker(const Shape& aShape, Outcome& aOut) : s(aShape), out(aOut) {}

    const Shape& s;
    Outcome& out;
    // The ids in the order they must print. Walk compares them position by position, so a
    // different order is a fault even when the set of masters is right.
    std::vector<int> masterIds;
    // Finds the group a row, a footer or a page belongs to when only the master is known. It needs
    // an entry for each id in masterIds, since a lookup of a missing id would insert group 0.
    std::map<int, int> groupOfMaster;
    // In footer order: the n-th footer printed is compared with the n-th entry here, whatever
    // group the footer names.
    std::vector<std::tuple<int, int, double>> groups;  // group, masters, sum of Weight
    std::array<SubAnswers, kPlaces> subs;
    // Looked up by the memo's full code. A code without an entry, or with false, has its lines
    // checked for order and repeats but may stop before its last line.
    std::map<QString, bool> memoStretches;  // memo code (or code prefix letter) → all its lines print
    // The order within a band matters: an answer's anchor is an index into the same vector, and
    // the two negative values used are -1 for no anchor and -2 for the band's sub-report.
    std::array<std::vector<AnchorAnswer>, kPlaces> anchors;  // the anchor sets, and rich texts, of each band
    std::array<InnerAnswers, kPlaces> inner;                 // the sub-report inside each place's sub-report
    std::array<int, kPlaces> rowRichLines{};  // lines of the rich text in each child's rows (0: not read whole)
    std::array<InnerAnswers, kPlaces> deep;   // the third level: under each row of the sub-report inside, its rows
    /// The rows of the child in the rows of an anchor set's child: (child code, "key.no") → tags.
    std::map<std::pair<QString, QString>, QStringList> chainNested;

    /// A line of a content run, where it printed.
    struct Line {
        // Lines count from 1, and "of" is the total that the printed text itself claims. Walk also
        // stores plain rows in this form with line and of at 0, because there only the position is
        // used.
        int line = 0, of = 0, page = 0, top = 0, bottom = 0, column = 0;
    };
    /// The column of the report a line printed in (0 in a report of one column).
    int columnOf(const Item& aItem) const {
        // The border between the columns is 105 mm from the left: in a report of several columns a
        // box at 110 mm is in column 1 and one at 20 mm in column 0. Positions are compared by
        // page and then column, so this value must grow in reading order.
        return s.columns > 1 && aItem.left >= 10 * kMm + 95 * kMm ? 1 : 0;
    }

    // Keeps the first 40 faults and drops the rest, so one early slip that upsets everything after
    // it cannot flood the outcome. An outcome with 40 faults may therefore stand for more.
    void fault(const QString& aText) {
        if (out.faults.size() < 40) out.faults << aText;
    }

    // The items must be in page order and their page numbers must lie in 0 to aPages, because the
    // vectors per page have aPages + 1 slots and are indexed by page without a check. Slot 0 lets
    // pages count from 1. The answers must already be in place, as the anchor codes are gathered
    // from them before the loop.
    void Walk(const std::vector<Item>& aItems, int aPages) {
        static const QRegularExpression rowTag(QStringLiteral("^([TDXYU])(\\d+)\\.(\\d+)$"));
        static const QRegularExpression masterTag(QStringLiteral("^M(\\d+)$"));
        static const QRegularExpression groupTag(QStringLiteral("^G(\\d+)$"));
        static const QRegularExpression afterTag(QStringLiteral("^A(\\d+)$"));
        static const QRegularExpression memoLine(QStringLiteral("^(.+)~(\\d+)~(\\d+)$"));
        static const QRegularExpression pageSet(QStringLiteral("^Page (\\d+) of (\\d+)$"));
        static const QRegularExpression pageNo(QStringLiteral("^Page (\\d+)$"));
        static const QRegularExpression nestedTag(QStringLiteral("^N([TDXYU])(\\d+)\\.(\\d+)\\.(\\d+)$"));
        static const QRegularExpression deepTag(QStringLiteral("^Q([TDXYU])(\\d+\\.\\d+\\.\\d+)\\.(\\d+)$"));
        static const QRegularExpression chainNestedTag(QStringLiteral("^J([TDXYU])(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)$"));
        std::map<QString, QStringList> nestedPrinted;  // a parent → the inner rows printed under it
        std::map<QString, int> nestedSeen;             // an inner row → its prints
        std::array<QString, kPlaces> lastNestedOf;     // the last inner row of each place
        std::map<QString, QStringList> deepPrinted;    // an inner row → the rows of the third level under it
        // Needed because a row of the nested child names its parent as print and row, while the
        // parent itself prints as a memo-like line such as KD1S~2~5. This remembers which of those
        // lines came last.
        std::map<QString, std::pair<QString, int>> lastChainRow;  // an anchor set's child → (print, row) last printed
        std::map<std::pair<QString, QString>, QStringList> chainNestedPrinted;
        std::array<QString, kPlaces> lastRowOf;        // the last row of each place's sub-report
        // Rows nested in a child group header print before the row they name, so the name is held
        // here until the next row of that place arrives and can be compared.
        std::array<QString, kPlaces> headerParent;     // a group header's inner rows wait for this row
        std::map<std::pair<QString, QString>, std::vector<Line>> runs;  // (code, print) → its lines
        std::map<std::pair<int, int>, Line> subLast;  // (place, key) → the last line of that sub-report print
        std::map<int, int> groupHeaders;              // group → its headers printed
        // Codes of anchor sets have the same form as ordinary memo codes, so this set is what
        // tells the two apart in the loop.
        std::set<QString> anchorCodes;
        for (const auto& set : anchors)
            for (const AnchorAnswer& a : set) anchorCodes.insert(a.code);
        // The count of masters that printed in their right place so far. It doubles as the phase
        // of the report: 0 means still in the title, and masterIds.size() means all masters are
        // done and the summary may print.
        size_t next = 0;
        // State carried from one text to the next; -1 means none yet. The child totals print no
        // key of their own, so lastPlace and lastKey are the sole way to tell whose totals they
        // are.
        int master = -1, group = -1, lastPlace = -1, lastKey = -1;
        size_t groupFooters = 0;
        std::map<QString, int> seen;
        std::map<std::pair<int, int>, QStringList> printed;
        std::map<std::pair<int, int>, size_t> runIndex;  // child group footers seen per print
        std::set<std::pair<int, int>> summaries;
        std::map<QString, std::vector<std::pair<int, int>>> memos;  // code → (line, of)
        std::map<QString, int> afters;
        std::set<QString> afterDone;
        // The group a page counts for, -1 while nothing on the page has told. checkPages later
        // fills the gaps from the pages before.
        std::vector<int> pageGroup(size_t(aPages) + 1, -1);
        std::vector<std::vector<std::pair<int, int>>> pageSets(size_t(aPages) + 1);
        std::vector<std::set<QString>> pageMarks(size_t(aPages) + 1);
        std::vector<bool> titleContent(size_t(aPages) + 1, false);  // rows or memo lines of the title
        const auto instance = [&](int aPlace, int aKey) { return std::pair{aPlace, aKey}; };
        for (size_t i = 0; i < aItems.size(); ++i) {
            const QString& t = aItems[i].text;
            const int page = aItems[i].page;
            // Reads the n texts after the current one and moves the loop index past them, so they
            // are not classified again as rows or page marks. Past the end of the items it yields
            // empty strings, which then fail the comparison instead of reading out of range.
            const auto take = [&](int n) {
                QStringList f;
                for (int k = 1; k <= n; ++k)
                    f << (i + size_t(k) < aItems.size() ? aItems[i + size_t(k)].text : QString());
                i += size_t(n);
                return f;
            };
            QRegularExpressionMatch m;
            const auto placeOfLetter = [](QChar aLetter) {
                return int(QByteArray(kPlaceLetter, kPlaces).indexOf(aLetter.toLatin1()));
            };
            // The print of a band a line belongs to: its master, its group, or 0.
            const auto printOf = [&](int aPlace) {
                switch (Place(aPlace)) {
                    case Place::Detail:
                        return master;
                    case Place::GroupHeader:
                        return group;
                    case Place::GroupFooter:
                        return master >= 0 ? groupOfMaster[master] : -1;
                    default:
                        return 0;
                }
            };
            // The branches are tried in order and each one refills m, so a branch must read its
            // captures before another match is made. Anchor codes and the two-letter W codes have
            // to come first, since the next branch accepts any code of the form code~line~of.
            if ((m = memoLine.match(t)).hasMatch() &&
                (anchorCodes.count(m.captured(1)) ||
                 (m.captured(1).size() == 2 && m.captured(1).at(0) == u'W' && placeOfLetter(m.captured(1).at(1)) >= 0))) {
                const QString code = m.captured(1);
                const int where = placeOfLetter(code.at(1));
                // A run is keyed by the print it belongs to. A rich text in a child's rows (W)
                // belongs to the last row printed, so its key is that row's tag, such as D7.2; the
                // others use the number of their band's print, such as 7 under master M7.
                const QString print = code.at(0) == u'W' ? lastRowOf[size_t(where)] : QString::number(printOf(where));
                if (Place(where) == Place::Title) titleContent[size_t(page)] = true;
                runs[{code, print}].push_back({m.captured(2).toInt(), m.captured(3).toInt(), page, aItems[i].top, aItems[i].bottom, columnOf(aItems[i])});
                if (code.at(0) == u'K' && code.endsWith(u'S')) lastChainRow[code] = {print, m.captured(2).toInt()};
                // A rich text can reach lower than the row that holds it, so its last line moves
                // the end of the sub-report down. The key is cut from the row's tag: D7.2 gives
                // 7.2, and the part before the point gives 7.
                if (code.at(0) == u'W' && s.subs[size_t(where)].present)
                    subLast[{where, print.mid(1).section(u'.', 0, 0).toInt()}] = runs[{code, print}].back();
            } else if ((m = memoLine.match(t)).hasMatch()) {
                memos[m.captured(1)].push_back({m.captured(2).toInt(), m.captured(3).toInt()});
                // the title's memo, or the memo of a row of the title's sub-report
                const QString code = m.captured(1);
                if (code == QLatin1String("tm") || (code.size() > 1 && code.at(0) == u'T' && code.at(1).isDigit()))
                    titleContent[size_t(page)] = true;
                // a one-line memo below a sub-report carries the master's after-text
            } else if ((m = masterTag.match(t)).hasMatch()) {
                const int id = m.captured(1).toInt();
                // A master that is out of order does not advance next. With ids 1, 2, 3 and M1, M3
                // printed, M3 is named as out of order, next stays at 1, and the end of the walk
                // also reports 1 of 3 masters printed.
                if (++seen[t] > 1)
                    fault(QStringLiteral("master %1 printed again (page %2)").arg(t).arg(page));
                else if (next >= masterIds.size() || masterIds[next] != id)
                    fault(QStringLiteral("master %1 printed out of order (page %2)").arg(t).arg(page));
                else
                    ++next;
                // Set even for a wrong master, so that the rows below it are judged against what
                // really stands above them on the paper.
                master = id;
                if (pageGroup[size_t(page)] < 0) pageGroup[size_t(page)] = groupOfMaster[id];
            } else if ((m = groupTag.match(t)).hasMatch()) {
                group = m.captured(1).toInt();
                // Reports at the second header and stays silent at later ones, so a header that
                // repeats on many pages gives one fault.
                if (++groupHeaders[group] == 2)
                    fault(QStringLiteral("the header of group G%1 printed again (page %2)").arg(group).arg(page));
                // The first group header on a page decides the page's group, even over a group
                // taken earlier from a master or a row; later headers on that page change nothing.
                // With the end of group 1 at the top and then headers G2 and G3, the page counts
                // for group 2.
                if (pageGroup[size_t(page)] < 0 || pageMarks[size_t(page)].count(QStringLiteral("G")) == 0)
                    pageGroup[size_t(page)] = group;
                pageMarks[size_t(page)].insert(QStringLiteral("G"));
            } else if ((m = deepTag.match(t)).hasMatch() && deep[size_t(placeOfLetter(m.captured(1).at(0)))].present) {
                const int where = placeOfLetter(m.captured(1).at(0));
                const QString parent = QStringLiteral("N%1%2").arg(m.captured(1), m.captured(2));
                if (lastNestedOf[size_t(where)] != parent)
                    fault(QStringLiteral("row %1 of the third level printed under nested row %2 (page %3)")
                              .arg(t, lastNestedOf[size_t(where)])
                              .arg(page));
                deepPrinted[parent] << t;
                if (Place(where) == Place::Title) titleContent[size_t(page)] = true;
                // The deepest rows also count as part of the outer sub-report, so a text shifted
                // below it must start under them too.
                subLast[{where, m.captured(2).section(u'.', 0, 0).toInt()}] = {0, 0, page, aItems[i].top, aItems[i].bottom, columnOf(aItems[i])};
            } else if ((m = chainNestedTag.match(t)).hasMatch()) {
                const QString code = QStringLiteral("K%1%2S").arg(m.captured(1), m.captured(2));
                const QString print = m.captured(3);
                const int row = m.captured(4).toInt();
                const auto last = lastChainRow.find(code);
                if (last == lastChainRow.end() || last->second != std::pair{print, row})
                    fault(QStringLiteral("row %1 of the child in the rows of %2 printed under row %3 of print %4 (page %5)")
                              .arg(t, code)
                              .arg(last == lastChainRow.end() ? 0 : last->second.second)
                              .arg(last == lastChainRow.end() ? QString() : last->second.first)
                              .arg(page));
                // The key has the form of chainNested, the code and then print and row, here KD1S
                // with 3.2, so checkChainNested can look up one map in the other.
                chainNestedPrinted[{code, QStringLiteral("%1.%2").arg(print).arg(row)}] << t;
                if (Place(placeOfLetter(m.captured(1).at(0))) == Place::Title) titleContent[size_t(page)] = true;
            } else if ((m = nestedTag.match(t)).hasMatch() && inner[size_t(placeOfLetter(m.captured(1).at(0)))].present) {
                const int where = placeOfLetter(m.captured(1).at(0));
                const InnerAnswers& n = inner[size_t(where)];
                // From ND3.1.2 come three names: the row D3.1, the whole print D3 and the key 3.
                // Which of the first two is the parent depends on the band of the child report
                // that holds the inner sub-report.
                const QString row = QStringLiteral("%1%2.%3").arg(m.captured(1), m.captured(2), m.captured(3));
                const QString instance = m.captured(1) + m.captured(2);
                const int key = m.captured(2).toInt();
                QString parent = row;
                // The host band decides when the inner rows may print. In the rows or in a group
                // footer they follow the row they name; in a group header they come before it; in
                // the child's title they come before all rows and in its summary after them.
                switch (n.host) {
                    case ChildBand::Rows:
                    case ChildBand::GroupFooter:
                        if (lastRowOf[size_t(where)] != row)
                            fault(QStringLiteral("nested row %1 printed under row %2 (page %3)").arg(t, lastRowOf[size_t(where)]).arg(page));
                        break;
                    case ChildBand::GroupHeader:
                        // The row is not printed yet, so nothing can be compared here. The row
                        // branch does it when the next row of this place arrives.
                        headerParent[size_t(where)] = row;
                        break;
                    case ChildBand::Title:
                    case ChildBand::Summary: {
                        parent = instance;
                        const auto doneIt = printed.find({where, key});
                        const QStringList done = doneIt == printed.end() ? QStringList{} : doneIt->second;
                        const auto expected = subs[size_t(where)].rows.find(key);
                        const int all = expected == subs[size_t(where)].rows.end() ? 0 : int(expected->second.size());
                        // In the title no row of this key may have printed yet. In the summary all
                        // rows must have printed, but that can be asked just where the sub-report
                        // prints all its rows: with 5 answered and 3 printed, a full one is at
                        // fault and a cut one is not.
                        if (n.host == ChildBand::Title ? !done.isEmpty() : (subs[size_t(where)].full && done.size() < all))
                            fault(QStringLiteral("nested row %1 of the child's %2 printed after %3 of its rows (page %4)")
                                      .arg(t, n.host == ChildBand::Title ? QStringLiteral("title") : QStringLiteral("summary"))
                                      .arg(done.size())
                                      .arg(page));
                        break;
                    }
                }
                nestedPrinted[parent] << t;
                ++nestedSeen[t];
                lastNestedOf[size_t(where)] = t;
                if (Place(where) == Place::Title) titleContent[size_t(page)] = true;  // a page of the title's
                subLast[{where, key}] = {0, 0, page, aItems[i].top, aItems[i].bottom, columnOf(aItems[i])};
            } else if ((m = rowTag.match(t)).hasMatch()) {
                const int where = int(QByteArray(kPlaceLetter, kPlaces).indexOf(m.captured(1).toLatin1().at(0)));
                const int key = m.captured(2).toInt();
                // Must be set before the texts inside the row are read, since nested rows and the
                // row's rich text find their parent through it.
                lastRowOf[size_t(where)] = t;
                // A box that prints what it holds may end between a group header and its row.
                if (!headerParent[size_t(where)].isEmpty() && headerParent[size_t(where)] != t &&
                    subs[size_t(where)].full)
                    fault(QStringLiteral("the rows nested in the child group header of %1 printed before row %2 (page %3)")
                              .arg(headerParent[size_t(where)], t)
                              .arg(page));
                // Cleared whether it matched or not, so one mismatch is not reported again at each
                // following row.
                headerParent[size_t(where)].clear();
                subLast[{where, key}] = {0, 0, page, aItems[i].top, aItems[i].bottom, columnOf(aItems[i])};
                lastPlace = where;
                lastKey = key;
                ++seen[t];
                if (Place(where) == Place::Title) titleContent[size_t(page)] = true;
                printed[instance(where, key)] << t;
                const SubShape& owner = s.subs[size_t(where)];
                // A fixed sub-report with traverseAllData and after 1 is exempt from the check
                // below: its rows may go on after the shifted text has printed.
                const bool boxByBox = owner.kind == SubKind::Fixed && owner.traverseAllData && owner.after == 1;
                if (!boxByBox && afterDone.count(QStringLiteral("%1/%2").arg(where).arg(key)))
                    fault(QStringLiteral("row %1 printed after the text shifted below its sub-report (page %2)")
                              .arg(t)
                              .arg(page));
                // The tag says which key the row belongs to, and the state says where the paper
                // has got to. D5.1 needs M5 as the last master, while a title row needs no master
                // before it and a summary row needs all of them.
                bool own = true;
                switch (Place(where)) {
                    case Place::Detail:
                        own = master == key;
                        break;
                    case Place::GroupHeader:
                        own = group == key;
                        break;
                    case Place::GroupFooter:
                        own = master >= 0 && groupOfMaster[master] == key;
                        break;
                    case Place::Title:
                        own = next == 0;
                        break;
                    case Place::Summary:
                        own = next == masterIds.size();
                        break;
                }
                if (!own)
                    fault(QStringLiteral("%1 row %2 printed under master M%3, group G%4, after %5 masters (page %6)")
                              .arg(QLatin1String(kPlaceName[where]), t)
                              .arg(master)
                              .arg(group)
                              .arg(next)
                              .arg(page));
                // A group band's rows belong to their group's pages.
                const bool groupRow = Place(where) == Place::GroupHeader || Place(where) == Place::GroupFooter;
                // A row settles the group of a page that starts in the middle of a group, where no
                // header prints. For a group band the row's key is the group itself; other rows
                // ask the current master.
                if (pageGroup[size_t(page)] < 0 && groupRow) pageGroup[size_t(page)] = key;
                if (pageGroup[size_t(page)] < 0 && master >= 0) pageGroup[size_t(page)] = groupOfMaster[master];
            } else if ((m = afterTag.match(t)).hasMatch()) {
                const int id = m.captured(1).toInt();
                ++afters[t];
                // Noted as place and key, the same form the row branch looks up, so a later row of
                // this sub-report is seen to print too late.
                afterDone.insert(QStringLiteral("%1/%2").arg(int(Place::Detail)).arg(id));
                if (master != id)
                    fault(QStringLiteral("%1 printed under master M%2 (page %3)").arg(t).arg(master).arg(page));
            } else if (t.startsWith(QLatin1String("A:"))) {
                const int where = int(QByteArray(kPlaceLetter, kPlaces).indexOf(t.mid(2).toLatin1().at(0)));
                // This text carries just the letter of its band, so the key comes from the current
                // state: the last header's group, the last master's group for a footer, or 0
                // elsewhere.
                const int key = Place(where) == Place::GroupHeader                  ? group
                                : Place(where) == Place::GroupFooter && master >= 0 ? groupOfMaster[master]
                                                                                    : 0;
                ++afters[t];
                afterDone.insert(QStringLiteral("%1/%2").arg(where).arg(key));
                if (Place(where) == Place::Title) titleContent[size_t(page)] = true;
            } else if (t == QLatin1String("GF")) {
                // The three texts after GF are the group's name, its count of masters and its sum.
                // They are taken even when no group is left to compare, so they do not end up as
                // page marks.
                const QStringList f = take(3);
                if (groupFooters >= groups.size()) {
                    fault(QStringLiteral("a group footer more than SQL's groups: %1 (page %2)")
                              .arg(f.join(QLatin1Char(' ')))
                              .arg(page));
                    continue;
                }
                // Footers are matched by position, and the index moves on even when the contents
                // differ. If one footer is missing, the next is compared with the missing one's
                // group and named as wrong.
                const auto [g, count, sum] = groups[groupFooters++];
                if (f.value(0) != QStringLiteral("G%1").arg(g) || f.value(1).toDouble() != count ||
                    f.value(2).toDouble() != sum)
                    fault(QStringLiteral("group footer says %1; SQL answers G%2 with %3 masters, %4 (page %5)")
                              .arg(f.join(QLatin1Char(' ')))
                              .arg(g)
                              .arg(count)
                              .arg(sum)
                              .arg(page));
                if (master >= 0 && groupOfMaster[master] != g)
                    fault(QStringLiteral("the footer of group G%1 printed under master M%2 (page %3)")
                              .arg(g)
                              .arg(master)
                              .arg(page));
            } else if (t == QLatin1String("CS") || t == QLatin1String("CF")) {
                const bool footer = t == QLatin1String("CF");
                // Without a row there is no owner, so the shape that tells how many texts follow
                // is unknown, and nothing more is taken.
                if (lastPlace < 0) {
                    fault(QStringLiteral("a child %1 before any row (page %2)")
                              .arg(footer ? "group footer" : "summary")
                              .arg(page));
                    continue;
                }
                subLast[{lastPlace, lastKey}] = {0, 0, page, aItems[i].top, aItems[i].bottom, columnOf(aItems[i])};
                // The title's child footers and summary are the title's content on their page.
                if (Place(lastPlace) == Place::Title && next == 0) titleContent[size_t(page)] = true;
                const SubShape& u = s.subs[size_t(lastPlace)];
                // Count and sum always follow. With lastRowTexts a footer adds the group value and
                // the last row's tag, so 4 in all, and a summary adds the last row's tag, so 3. A
                // wrong number here would shift how the following texts are read.
                const QStringList f = take((footer ? 2 : 2) + (u.lastRowTexts ? (footer ? 2 : 1) : 0));
                // The run index is passed by reference: each child group footer of this print
                // moves it on, so the next footer meets the next group.
                checkChildTotals(footer, lastPlace, lastKey, f, runIndex[instance(lastPlace, lastKey)], page);
                if (!footer && !summaries.insert(instance(lastPlace, lastKey)).second)
                    fault(QStringLiteral("the child summary of %1 %2 printed again (page %3)")
                              .arg(QLatin1String(kPlaceName[lastPlace]))
                              .arg(lastKey)
                              .arg(page));
            } else if ((m = pageSet.match(t)).hasMatch()) {
                pageSets[size_t(page)].push_back({m.captured(1).toInt(), m.captured(2).toInt()});
            } else if ((m = pageNo.match(t)).hasMatch()) {
                // The -1 tells checkPages that the text gave no total, so the number of pages is
                // left unchecked.
                pageSets[size_t(page)].push_back({m.captured(1).toInt(), -1});  // "Page n": no count
            } else {
                // What matches no tag is kept as a mark of its page. checkPages looks here for
                // HDR, FTR, TITLE and SUMMARY; other marks have no effect there.
                pageMarks[size_t(page)].insert(t);
            }
        }
        if (next != masterIds.size()) fault(QStringLiteral("%1 of %2 masters printed").arg(next).arg(masterIds.size()));
        if (s.group && !masterIds.empty() && groupFooters != groups.size())
            fault(QStringLiteral("%1 group footers, SQL answers %2 groups").arg(groupFooters).arg(groups.size()));
        // All texts have been read at this point, which the checks below rely on, since they ask
        // whether a parent printed anywhere. As fault() keeps the first 40, the order of the calls
        // also decides which faults are shown when there are many.
        checkRows(printed, summaries);
        checkInner(nestedPrinted, seen, printed);
        checkDeep(deepPrinted, nestedSeen);
        checkChainNested(chainNestedPrinted, runs);
        checkRuns(runs, subLast, seen);
        checkMemos(memos, seen);
        checkAfters(afters, seen);
        checkPages(aPages, pageGroup, pageSets, pageMarks, titleContent);
    }


    /// Under every parent that printed once, the rows of the sub-report inside: once each,
    /// in order, all of them where the parent's print is whole (else the first ones).
    void checkInner(const std::map<QString, QStringList>& aPrinted, const std::map<QString, int>& aSeen,
                    const std::map<std::pair<int, int>, QStringList>& aRows) {
        for (int i = 0; i < kPlaces; ++i) {
            const InnerAnswers& n = inner[size_t(i)];
            if (!n.present) continue;
            for (const auto& [parent, want] : n.under) {
                // Two kinds of parent share the map: a whole print such as D3 for the child's
                // title and summary, and a row such as D3.1 for the other bands. A whole print
                // counts as printed once it has a row, a row when it was seen exactly once.
                const bool instance = n.host == ChildBand::Title || n.host == ChildBand::Summary;
                const auto it = aPrinted.find(parent);
                const QStringList got = it == aPrinted.end() ? QStringList{} : it->second;
                bool parentPrinted = false;
                if (instance) {
                    const auto rows = aRows.find({i, parent.mid(1).toInt()});
                    parentPrinted = rows != aRows.end() && !rows->second.isEmpty();
                } else {
                    const auto seenIt = aSeen.find(parent);
                    parentPrinted = seenIt != aSeen.end() && seenIt->second == 1;
                    // The header's inner rows print before their row, so a sub-report that is cut
                    // off may show them and never reach the row. That is the one case where rows
                    // under an unprinted parent are allowed.
                    const bool cutAfterHeader = n.host == ChildBand::GroupHeader && !subs[size_t(i)].full;
                    if (seenIt == aSeen.end() && !got.isEmpty() && !cutAfterHeader)
                        fault(QStringLiteral("under row %1, which did not print: %2").arg(parent, got.join(QLatin1Char(' '))));
                }
                // The prefix test accepts an empty list, and rejects a list longer than the answer
                // because mid() then returns the whole answer. With the answer a b c, printing a b
                // passes as a prefix, and a c does not.
                const bool whole = got == want, prefix = got == want.mid(0, got.size());
                // Three strengths of check: a parent listed in either prints all its rows or none,
                // a printed parent in a full sub-report prints all, and otherwise the first rows
                // in order are enough.
                const bool ok = n.either.count(parent) ? (got.isEmpty() || whole)
                                : parentPrinted && n.full ? whole
                                                          : prefix;
                if (!ok)
                    fault(QStringLiteral("under %1 %2 (%3 inside the %4 band's sub-report): printed %5 (%6); SQL answers %7 (%8)")
                              .arg(instance ? QStringLiteral("the child report of") : QStringLiteral("row"), parent)
                              .arg(QLatin1String(n.host == ChildBand::Rows ? "rows" : n.host == ChildBand::Title ? "title" : n.host == ChildBand::Summary ? "summary" : n.host == ChildBand::GroupHeader ? "group header" : "group footer"))
                              .arg(QLatin1String(kPlaceName[i]))
                              .arg(got.size())
                              .arg(got.mid(0, 8).join(QLatin1Char(' ')))
                              .arg(want.size())
                              .arg(want.mid(0, 8).join(QLatin1Char(' '))));
            }
            // The loop above visits the parents that were answered, so rows under an unknown
            // parent show up just here. The map holds all places, hence the test of the first
            // letter.
            for (const auto& [parent, got] : aPrinted)
                if (parent.at(0) == QLatin1Char(kPlaceLetter[i]) && !n.under.count(parent))
                    fault(QStringLiteral("under %1: %2 rows SQL does not have").arg(parent).arg(got.size()));
        }
    }

    /// Under every row of a sub-report inside a sub-report that printed once, the rows of the
    /// third level: once each, in order, all of them where every level grows with its rows.
    void checkDeep(const std::map<QString, QStringList>& aPrinted, const std::map<QString, int>& aNestedSeen) {
        for (int i = 0; i < kPlaces; ++i) {
            const InnerAnswers& d = deep[size_t(i)];
            if (!d.present) continue;
            for (const auto& [parent, want] : d.under) {
                const auto it = aPrinted.find(parent);
                const QStringList got = it == aPrinted.end() ? QStringList{} : it->second;
                const auto seenIt = aNestedSeen.find(parent);
                // A nested row that printed twice has its third level printed twice as well, so
                // the strict comparison is left to parents seen once.
                const bool parentPrinted = seenIt != aNestedSeen.end() && seenIt->second == 1;
                if (seenIt == aNestedSeen.end() && !got.isEmpty()) {
                    fault(QStringLiteral("under nested row %1, which did not print: %2").arg(parent, got.join(QLatin1Char(' '))));
                    continue;
                }
                // An unprinted parent has already passed or left the loop above, so a missing
                // parent with no rows ends here as an empty prefix and is no fault.
                const bool ok = parentPrinted && d.full ? got == want : got == want.mid(0, got.size());
                if (!ok)
                    fault(QStringLiteral("under nested row %1 (the third level in the %2 band): printed %3 (%4); SQL answers %5 (%6)")
                              .arg(parent, QLatin1String(kPlaceName[i]))
                              .arg(got.size())
                              .arg(got.mid(0, 8).join(QLatin1Char(' ')))
                              .arg(want.size())
                              .arg(want.mid(0, 8).join(QLatin1Char(' '))));
            }
            for (const auto& [parent, got] : aPrinted)
                if (parent.at(1) == QLatin1Char(kPlaceLetter[i]) && !d.under.count(parent))
                    fault(QStringLiteral("under nested row %1: %2 rows of the third level SQL does not have").arg(parent).arg(got.size()));
        }
    }

    /// Under every row of an anchor set's child, the rows of the child in its rows: once
    /// each, whole and in order.
    void checkChainNested(const std::map<std::pair<QString, QString>, QStringList>& aPrinted,
                          const std::map<std::pair<QString, QString>, std::vector<Line>>& aRuns) {
        for (const auto& [at, want] : chainNested) {
            const auto it = aPrinted.find(at);
            const QStringList got = it == aPrinted.end() ? QStringList{} : it->second;
            // Its parent row printed: the child's run under that print holds the row.
            const QString print = at.second.section(u'.', 0, 0);
            const int row = at.second.section(u'.', 1, 1).toInt();
            const auto run = aRuns.find({at.first, print});
            const bool parentPrinted =
                run != aRuns.end() && std::count_if(run->second.begin(), run->second.end(), [&](const Line& l) { return l.line == row; }) == 1;
            // There is no middle way here: a printed parent needs all its rows in order, and any
            // other parent must have none.
            if (parentPrinted ? got != want : !got.isEmpty())
                fault(QStringLiteral("under row %1 of %2 (print %3): the child in its rows printed %4 (%5); SQL answers %6 (%7)")
                          .arg(row)
                          .arg(at.first, print)
                          .arg(got.size())
                          .arg(got.mid(0, 8).join(QLatin1Char(' ')))
                          .arg(want.size())
                          .arg(want.mid(0, 8).join(QLatin1Char(' '))));
        }
        for (const auto& [at, got] : aPrinted)
            if (!chainNested.count(at))
                fault(QStringLiteral("under row %1 of %2: %3 rows SQL does not have").arg(at.second, at.first).arg(got.size()));
    }

    /// Every page holds something of the report's body: a page with nothing but its page
    /// header and footer (the report's or a section's) and their page numbers is a page the
    /// report did not ask for.
    void CheckPagesHoldBody(const std::vector<QStringList>& aPageTexts) {
        // The pattern must cover a text from end to end, so a body text that merely contains HDR
        // does not count as a page band. A new kind of band text has to be added here, or a page
        // holding nothing else would pass as having a body.
        static const QRegularExpression frame(QStringLiteral("^(HDR|FTR|SEC.*|SF.*|CCH|CCF|Page \\d+( of \\d+)?|hm~\\d+~\\d+)$"));
        for (size_t p = 0; p < aPageTexts.size(); ++p) {
            const QStringList& texts = aPageTexts[p];
            // One text outside the pattern is enough for a page to pass. A page without texts is
            // reported too, since all_of is true for an empty list.
            if (std::all_of(texts.begin(), texts.end(), [](const QString& t) { return frame.match(t).hasMatch(); }))
                fault(QStringLiteral("page %1 of %2 holds nothing but its page bands (%3)")
                          .arg(p + 1)
                          .arg(aPageTexts.size())
                          .arg(texts.join(QLatin1Char(' '))));
        }
    }

    /// Every member of an anchor set (and every rich text of a band) prints its lines once,
    /// whole and in order, under every print of its band; one that shifts relative to
    /// another starts below the other's last line.
    void checkRuns(const std::map<std::pair<QString, QString>, std::vector<Line>>& aRuns,
                   const std::map<std::pair<int, int>, Line>& aSubLast, const std::map<QString, int>& aSeen) {
        // Indexed by the number of the answer's kind, so the order here must follow that
        // enumeration.
        static const char* const kinds[] = {"memo", "DB memo", "rich text", "region", "child"};
        const auto broken = [](const std::vector<Line>& aLines) {
            for (size_t k = 0; k < aLines.size(); ++k)
                if (aLines[k].line != (k == 0 ? 1 : aLines[k - 1].line + 1) && aLines[k].line != 1) return true;
            return false;
        };
        const auto lineList = [](const std::vector<Line>& aLines) {
            QStringList l;
            for (const Line& x : aLines) l << QString::number(x.line);
            return l.mid(0, 30).join(QLatin1Char(' '));
        };
        // Gathers the pairs of code and print that were answered. The second loop uses it to name
        // runs that printed without an answer.
        std::set<std::pair<QString, QString>> expected;
        for (int i = 0; i < kPlaces; ++i)
            for (const AnchorAnswer& a : anchors[size_t(i)])
                for (const auto& [key, lines] : a.lines) {
                    const std::pair<QString, QString> at{a.code, QString::number(key)};
                    expected.insert(at);
                    const auto it = aRuns.find(at);
                    const std::vector<Line> got = it == aRuns.end() ? std::vector<Line>{} : it->second;
                    const QString what =
                        QStringLiteral("%1 %2 of the %3 band%4")
                            .arg(QLatin1String(kinds[int(a.kind)]), a.code)
                            .arg(QLatin1String(kPlaceName[i]))
                            .arg(a.anchor == -1   ? QString()
                                 : a.anchor == -2 ? QStringLiteral(" (below its sub-report)")
                                                  : QStringLiteral(" (below %1)").arg(anchors[size_t(i)][size_t(a.anchor)].code));
                    const QString print = Place(i) == Place::Detail    ? QStringLiteral("master M%1").arg(key)
                                          : Place(i) == Place::Title   ? QStringLiteral("the title")
                                          : Place(i) == Place::Summary ? QStringLiteral("the summary")
                                                                       : QStringLiteral("group G%1").arg(key);
                    const int of = lines >= 0 ? lines : got.empty() ? 0 : got.front().of;
                    bool whole = int(got.size()) == of && !broken(got);
                    for (const Line& x : got) whole = whole && x.of == of;
                    // An answer of -1 means the length is unknown but something must print.
                    // Without this test an empty run would pass, as 0 lines of 0.
                    if (lines == -1 && got.empty()) whole = false;
                    if (!whole) {
                        fault(QStringLiteral("%1 under %2 printed lines %3 of %4").arg(what, print, lineList(got)).arg(of));
                        continue;
                    }
                    // Below what it shifts relative to.
                    if (got.empty() || a.anchor == -1) continue;
                    // Stays empty when the anchor left no trace on the paper. The position is then
                    // not judged, and a missing anchor is reported by its own check.
                    std::optional<Line> below;
                    QString anchorName;
                    if (a.anchor == -2) {
                        const auto last = aSubLast.find({i, key});
                        if (last != aSubLast.end()) below = last->second;
                        anchorName = QStringLiteral("its sub-report");
                    } else {
                        const QString anchorCode = anchors[size_t(i)][size_t(a.anchor)].code;
                        const auto last = aRuns.find({anchorCode, QString::number(key)});
                        if (last != aRuns.end() && !last->second.empty()) below = last->second.back();
                        anchorName = anchorCode;
                    }
                    const Line& first = got.front();
                    const auto place = [](const Line& l) { return std::pair{l.page, l.column}; };
                    // Page and column are compared first: page 2, column 0 comes after page 1,
                    // column 1, even though it may stand higher up. Within one column the start
                    // may lie up to 300 units above the anchor's end, so with the end at 50000 a
                    // top of 49700 passes and 49699 does not.
                    if (below && (place(first) < place(*below) || (place(first) == place(*below) && first.top < below->bottom - 300)))
                        fault(QStringLiteral("%1 under %2 starts on page %3 at %4 mm, above the end of %5 (page %6, %7 mm)")
                                  .arg(what, print)
                                  .arg(first.page)
                                  .arg(first.top / double(kMm))
                                  .arg(anchorName)
                                  .arg(below->page)
                                  .arg(below->bottom / double(kMm)));
                }
        for (const auto& [at, got] : aRuns) {
            if (at.first.at(0) == u'W') {
                // The rich text in a child's rows: whole once under every row where the rows grow.
                const int where = int(QByteArray(kPlaceLetter, kPlaces).indexOf(at.first.at(1).toLatin1()));
                const int want = rowRichLines[size_t(where)];
                const auto seenIt = aSeen.find(at.second);
                const bool once = seenIt != aSeen.end() && seenIt->second == 1;
                // For a row seen once, both the number of lines and the last line must equal the
                // wanted count. With 4 wanted, 1 2 3 is too short. For rows printed more often, or
                // with no count known, the order alone is checked.
                if (broken(got) || (want > 0 && once && (int(got.size()) != want || got.back().line != want)))
                    fault(QStringLiteral("the rich text in the rows of the %1 band's child under row %2 printed lines %3 of %4")
                              .arg(QLatin1String(kPlaceName[where]), at.second, lineList(got))
                              .arg(want));
                continue;
            }
            if (!expected.count(at))
                fault(QStringLiteral("%1 printed under print %2 of its band, which SQL does not have: lines %3")
                          .arg(at.first, at.second, lineList(got)));
        }
        // The loop above sees runs that exist, so a row whose rich text is missing altogether has
        // to be found from the rows. The seen map also holds masters such as M3; the letter, the
        // digit and the point leave just the rows of this place.
        for (int i = 0; i < kPlaces; ++i) {
            if (rowRichLines[size_t(i)] == 0) continue;
            const QString code = QStringLiteral("W%1").arg(kPlaceLetter[i]);
            for (const auto& [row, count] : aSeen)
                if (count == 1 && row.size() > 1 && row.at(0) == QLatin1Char(kPlaceLetter[i]) && row.at(1).isDigit() &&
                    row.contains(u'.') && !row.contains(u'~') && !aRuns.count({code, row}))
                    fault(QStringLiteral("the rich text in the rows of the %1 band's child did not print under row %2")
                              .arg(QLatin1String(kPlaceName[i]), row));
        }
    }

    // Compares the totals a child report printed with totals worked out from its answered rows.
    // aRun counts the child group footers already met in this print and is moved on here, so it
    // must be the same counter for all footers of one place and key.
    void checkChildTotals(bool aFooter, int aPlace, int aKey, const QStringList& f, size_t& aRun, int aPage) {
        const SubAnswers& a = subs[size_t(aPlace)];
        const SubShape& u = s.subs[size_t(aPlace)];
        const std::vector<Row> rows = a.rows.count(aKey) ? a.rows.at(aKey) : std::vector<Row>{};
        // The runs of one SG value in the view's order (the child group's prints).
        std::vector<std::vector<Row>> runs;
        for (const Row& r : rows) {
            // A new run starts when sg changes from the row before, not for each distinct value.
            // Rows with sg 1 1 2 1 give three runs and so expect three footers, the last with one
            // row.
            if (runs.empty() || runs.back().front().sg != r.sg) runs.emplace_back();
            runs.back().push_back(r);
        }
        const QString where = QStringLiteral("%1 %2").arg(QLatin1String(kPlaceName[aPlace])).arg(aKey);
        if (a.refused) return;
        if (aFooter) {
            // Without a fixed order the rows could fall into other runs, so a footer cannot be
            // matched with a group. The summary is still checked, as count and sum do not depend
            // on the order.
            if (!a.ordered) return;
            if (aRun >= runs.size()) {
                fault(QStringLiteral("%1: a child group footer more than SQL's groups: %2 (page %3)")
                          .arg(where, f.join(QLatin1Char(' ')))
                          .arg(aPage));
                return;
            }
            const std::vector<Row>& run = runs[aRun++];
            double sum = 0;
            for (const Row& r : run) sum += r.amount;
            QStringList want{QString::number(run.size()), QString::number(sum)};
            if (u.lastRowTexts) want << QString::number(run.front().sg) << run.back().tag;
            // Count and sum are compared as numbers, so a different way of writing the same number
            // is no fault; the group value and the tag are compared as text.
            if (f.value(0).toDouble() != run.size() || f.value(1).toDouble() != sum ||
                (u.lastRowTexts && (f.value(2) != want[2] || f.value(3) != run.back().tag)))
                fault(QStringLiteral("%1: child group footer says %2; SQL answers %3 (page %4)")
                          .arg(where, f.join(QLatin1Char(' ')), want.join(QLatin1Char(' ')))
                          .arg(aPage));
            return;
        }
        double sum = 0;
        for (const Row& r : rows) sum += r.amount;
        // The tag of the last row can be foretold just when the rows are ordered. In any order it
        // must still begin with this print's own prefix, such as D3. for key 3 in the detail band,
        // which catches a text left over from another print.
        const bool tagWrong = u.lastRowTexts && a.ordered && !rows.empty() && f.value(2) != rows.back().tag;
        const bool tagForeign =
            u.lastRowTexts && !f.value(2).startsWith(QStringLiteral("%1%2.").arg(kPlaceLetter[aPlace]).arg(aKey));
        if (f.value(0).toDouble() != rows.size() || f.value(1).toDouble() != sum || tagWrong || tagForeign)
            fault(
                QStringLiteral("%1: child summary says %2; SQL answers %3 rows, %4%5 (page %6)")
                    .arg(where, f.join(QLatin1Char(' ')))
                    .arg(rows.size())
                    .arg(sum)
                    .arg(u.lastRowTexts && !rows.empty() ? QStringLiteral(", last %1").arg(rows.back().tag) : QString())
                    .arg(aPage));
    }

    void checkRows(const std::map<std::pair<int, int>, QStringList>& aPrinted,
                   const std::set<std::pair<int, int>>& aSummaries) {
        for (int i = 0; i < kPlaces; ++i) {
            const SubAnswers& a = subs[size_t(i)];
            if (!a.present) {
                continue;
            }
            // The keys whose band printed: every master, every group, the title and summary once.
            std::vector<int> keys;
            // The title and the summary have the one key 0, and just when there are masters;
            // without masters no rows are expected from them.
            if (Place(i) == Place::Detail)
                keys = masterIds;
            else if (Place(i) == Place::GroupHeader || Place(i) == Place::GroupFooter)
                for (const auto& [g, c, w] : groups) keys.push_back(g);
            else if (!masterIds.empty())
                keys = {0};
            std::set<int> keySet(keys.begin(), keys.end());
            // Looks for rows under keys that no band has, which the loop over the expected keys
            // would not meet.
            for (const auto& [inst, tags] : aPrinted)
                if (inst.first == i && !keySet.count(inst.second))
                    fault(QStringLiteral("%1 rows printed for key %2, which prints no band: %3")
                              .arg(QLatin1String(kPlaceName[i]))
                              .arg(inst.second)
                              .arg(tags.mid(0, 6).join(QLatin1Char(' '))));
            for (int key : keys) {
                QStringList want;
                if (a.rows.count(key))
                    for (const Row& r : a.rows.at(key)) want << r.tag;
                const auto it = aPrinted.find({i, key});
                const QStringList got = it == aPrinted.end() ? QStringList{} : it->second;
                const QString where = QStringLiteral("%1 %2").arg(QLatin1String(kPlaceName[i])).arg(key);
                const auto show = [](const QStringList& l) {
                    return QStringLiteral("%1 (%2%3)")
                        .arg(l.size())
                        .arg(l.mid(0, 6).join(QLatin1Char(' ')))
                        .arg(l.size() > 6 ? " ..." : "");
                };
                if (a.collapsed) {
                    if (!got.isEmpty())
                        fault(QStringLiteral("%1: a collapsed drill-down printed %2").arg(where, show(got)));
                    continue;
                }
                if (a.refused) {
                    // Refused with a message: no row of another key, none twice.
                    if (QSet<QString>(got.begin(), got.end()).size() != got.size() ||
                        !std::all_of(got.begin(), got.end(), [&](const QString& t) { return want.contains(t); }))
                        fault(QStringLiteral("%1: refused, yet printed %2; SQL answers %3")
                                  .arg(where, show(got), show(want)));
                    continue;
                }
                // Repeats are looked for before the comparison, so a row printed twice is named as
                // that and not as a difference from the answer.
                if (QSet<QString>(got.begin(), got.end()).size() != got.size())
                    fault(QStringLiteral("%1: rows printed more than once: %2; SQL answers %3")
                              .arg(where, show(got), show(want)));
                else if (a.full) {
                    QStringList g = got, w = want;
                    // Without an order in the query any sequence is right, so both lists are
                    // sorted and compared as sets of the same rows.
                    if (!a.ordered) {
                        g.sort();
                        w.sort();
                    }
                    if (g != w)
                        fault(QStringLiteral("%1: printed %2; SQL answers %3").arg(where, show(got), show(want)));
                } else if (a.ordered ? want.mid(0, got.size()) != got
                                     : !std::all_of(got.begin(), got.end(),
                                                    [&](const QString& t) { return want.contains(t); })) {
                    fault(QStringLiteral("%1: printed %2, not the first rows SQL answers %3")
                              .arg(where, show(got), show(want)));
                }
                const SubShape& u = s.subs[size_t(i)];
                // A summary can be missed just where the rows run to their end and there is at
                // least one; a cut sub-report may stop before it.
                if (a.full && u.summary && !want.isEmpty() && !aSummaries.count({i, key}))
                    fault(QStringLiteral("%1: the child summary is missing").arg(where));
            }
        }
    }

    void checkMemos(const std::map<QString, std::vector<std::pair<int, int>>>& aMemos,
                    const std::map<QString, int>& aSeen) {
        for (const auto& [code, lines] : aMemos) {
            // Runs: each starts at line 1 and goes on line by line.
            std::vector<std::vector<int>> runs;
            int of = 0;
            bool broken = false;
            for (const auto& [line, n] : lines) {
                of = n;
                if (line == 1)
                    runs.emplace_back();
                else if (runs.empty() || runs.back().back() != line - 1)
                    broken = true;
                if (!runs.empty()) runs.back().push_back(line);
            }
            const auto stretch = memoStretches.find(code);
            const bool complete = stretch != memoStretches.end() && stretch->second;
            QStringList shown;
            for (const auto& [line, n] : lines) shown << QString::number(line);
            if (broken) {
                fault(QStringLiteral("memo %1 printed its lines %2 of %3")
                          .arg(code, shown.mid(0, 40).join(QLatin1Char(' ')))
                          .arg(of));
                continue;
            }
            // In a complete memo each run must end at its total. With a total of 3, the runs 1 2 3
            // and 1 2 give one fault for the second, and the loop stops at the first short run.
            if (complete)
                for (const std::vector<int>& r : runs)
                    if (r.back() != of) {
                        fault(QStringLiteral("memo %1 printed %2 of its %3 lines (%4)")
                                  .arg(code)
                                  .arg(r.size())
                                  .arg(of)
                                  .arg(shown.mid(0, 40).join(QLatin1Char(' '))));
                        break;
                    }
            // A memo of a master or a row prints once with it; the title's and summary's once.
            const bool once = aSeen.count(code) || code == QLatin1String("tm") || code == QLatin1String("sm");
            if (once && runs.size() > 1) fault(QStringLiteral("memo %1 printed %2 times").arg(code).arg(runs.size()));
        }
        // Memos that must print and did not.
        for (const auto& [code, complete] : memoStretches)
            if (complete && !aMemos.count(code) && (code == QLatin1String("tm") || code == QLatin1String("sm")) &&
                !masterIds.empty())
                fault(QStringLiteral("memo %1 did not print").arg(code));
    }

    // Must be filled before Walk, which compares it as one of its last steps. A count of 0 demands
    // that the text does not print.
    std::map<QString, int> expectedAfters;  // after-text → prints
    void checkAfters(const std::map<QString, int>& aAfters, const std::map<QString, int>& aSeen) {
        for (const auto& [text, count] : expectedAfters) {
            const auto it = aAfters.find(text);
            const int got = it == aAfters.end() ? 0 : it->second;
            // A master's after-text prints once when the master printed.
            if (text.startsWith(QLatin1Char('A')) && !text.startsWith(QLatin1String("A:")) &&
                !aSeen.count(QStringLiteral("M") + text.mid(1)))
                continue;
            if (got != count)
                fault(QStringLiteral("%1, shifted below a sub-report, printed %2 times, not %3")
                          .arg(text)
                          .arg(got)
                          .arg(count));
        }
    }

    // Works out for each page which bands and which page number it should carry, from the marks
    // and groups that Walk collected. Reports with sections are left out, as is a print of no
    // pages.
    void checkPages(int aPages, const std::vector<int>& aPageGroup,
                    const std::vector<std::vector<std::pair<int, int>>>& aSets,
                    const std::vector<std::set<QString>>& aMarks, const std::vector<bool>& aTitleContent) {
        if (s.HasSection() || aPages == 0) return;
        const bool resetGroup = s.group && s.groupNewPage && s.resetPageNo;
        std::vector<int> groupOfPage(size_t(aPages) + 1, -1);
        int carried = -1;
        // A page that gave no group belongs to the group of the page before it, such as a page
        // filled by one long memo. Pages before the first known group are then given the first
        // group, so with groups present no page stays at -1.
        for (int p = 1; p <= aPages; ++p) {
            if (aPageGroup[size_t(p)] >= 0) carried = aPageGroup[size_t(p)];
            groupOfPage[size_t(p)] = carried;
        }
        if (!groups.empty())
            for (int p = 1; p <= aPages && groupOfPage[size_t(p)] < 0; ++p)
                groupOfPage[size_t(p)] = std::get<0>(groups.front());
        for (int p = 1; p <= aPages; ++p) {
            const std::set<QString>& marks = aMarks[size_t(p)];
            const bool first = p == 1, last = p == aPages;
            const bool summaryHere = marks.count(QStringLiteral("SUMMARY")) > 0;
            // A page that ends inside the title prints no header.
            const bool titleHere = marks.count(QStringLiteral("TITLE")) > 0 || aTitleContent[size_t(p)];
            // Forbidden and required are not opposites here. A header switched off for the first
            // or last page must not print there, but a missing one is reported just for the pages
            // in between, and not where the title is on the page.
            if (s.header) {
                const bool absent = (first && !s.headerFirst) || (last && !s.headerLast);
                if (absent && marks.count(QStringLiteral("HDR")))
                    fault(QStringLiteral("page %1 of %2 prints the header").arg(p).arg(aPages));
                if (!first && !last && !titleHere && !marks.count(QStringLiteral("HDR")))
                    fault(QStringLiteral("page %1 of %2 has no header").arg(p).arg(aPages));
            }
            if (s.footer) {
                const bool absent = (first && !s.footerFirst) || (last && !s.footerLast);
                if (absent && marks.count(QStringLiteral("FTR")))
                    fault(QStringLiteral("page %1 of %2 prints the footer").arg(p).arg(aPages));
                // A middle page with the summary may lack its footer if the report runs in one
                // pass and has no footer on the last page. In all other cases a middle page needs
                // one.
                if (!first && !last && !marks.count(QStringLiteral("FTR")) &&
                    (s.footerLast || s.twoPass || !summaryHere))
                    fault(QStringLiteral("page %1 of %2 has no footer").arg(p).arg(aPages));
            }
            int no = p, count = aPages;
            // With numbering that restarts per group, take the title on page 1, group 1 on pages 2
            // and 3, and group 2 on page 4. Page 3 then looks back to 2 and forward to 3 and must
            // say Page 2 of 2, and page 4 must say Page 1 of 1.
            if (resetGroup) {
                const int g = groupOfPage[size_t(p)];
                int firstOf = p, lastOf = p;
                // The first group's pages start on the page of its header; the title's pages
                // before it are numbered among themselves (1 of 1 for a title of one page).
                int firstGroupPage = 1;
                if (s.title)
                    while (firstGroupPage < aPages && !aMarks[size_t(firstGroupPage)].count(QStringLiteral("G")))
                        ++firstGroupPage;
                if (p < firstGroupPage) {
                    no = p;
                    count = firstGroupPage - 1;
                } else {
                    while (firstOf > firstGroupPage && groupOfPage[size_t(firstOf - 1)] == g) --firstOf;
                    while (lastOf < aPages && groupOfPage[size_t(lastOf + 1)] == g) ++lastOf;
                    no = p - firstOf + 1;
                    count = lastOf - firstOf + 1;
                }
            }
            for (const auto& [n, m] : aSets[size_t(p)])
                if (n != no || (m >= 0 && (s.twoPass ? m != count : (m < n || m > count))))
                    fault(QStringLiteral("page %1 of %2 says Page %3%4; it is page %5 of %6%7")
                              .arg(p)
                              .arg(aPages)
                              .arg(n)
                              .arg(m >= 0 ? QStringLiteral(" of %1").arg(m) : QString())
                              .arg(no)
                              .arg(count)
                              .arg(resetGroup ? " of its group" : ""));
        }
    }
};

}  // namespace reportgrammar
