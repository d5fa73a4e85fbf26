#pragma once

// The checker of the report grammar: reads the texts of a printed report in page order and
// names what differs from SQL's answers (report_grammar.h lists what is checked).

#include "report/data/tests/report_grammar_parts.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace reportgrammar {

/// Walks the printed items and names what differs from SQL.
class Checker {
public:
    Checker(const Shape& aShape, Outcome& aOut) : s(aShape), out(aOut) {}

    const Shape& s;
    Outcome& out;
    std::vector<int> masterIds;
    std::map<int, int> groupOfMaster;
    std::vector<std::tuple<int, int, double>> groups;  // group, masters, sum of Weight
    std::array<SubAnswers, kPlaces> subs;
    std::map<QString, bool> memoStretches;  // memo code (or code prefix letter) → all its lines print
    std::map<QString, QStringList> nestedRows;  // a row of the detail band's child → SQL's rows under it

    void fault(const QString& aText) {
        if (out.faults.size() < 40) out.faults << aText;
    }

    void Walk(const std::vector<Item>& aItems, int aPages) {
        static const QRegularExpression rowTag(QStringLiteral("^([TDXYU])(\\d+)\\.(\\d+)$"));
        static const QRegularExpression masterTag(QStringLiteral("^M(\\d+)$"));
        static const QRegularExpression groupTag(QStringLiteral("^G(\\d+)$"));
        static const QRegularExpression afterTag(QStringLiteral("^A(\\d+)$"));
        static const QRegularExpression memoLine(QStringLiteral("^(.+)~(\\d+)~(\\d+)$"));
        static const QRegularExpression pageSet(QStringLiteral("^Page (\\d+) of (\\d+)$"));
        static const QRegularExpression nestedTag(QStringLiteral("^N(\\d+)\\.(\\d+)\\.(\\d+)$"));
        std::map<QString, QStringList> nestedPrinted;  // a row of the detail child → rows printed under it
        QString lastDetailRow;
        size_t next = 0;
        int master = -1, group = -1, lastPlace = -1, lastKey = -1;
        size_t groupFooters = 0;
        std::map<QString, int> seen;
        std::map<std::pair<int, int>, QStringList> printed;
        std::map<std::pair<int, int>, size_t> runIndex;  // child group footers seen per print
        std::set<std::pair<int, int>> summaries;
        std::map<QString, std::vector<std::pair<int, int>>> memos;  // code → (line, of)
        std::map<QString, int> afters;
        std::set<QString> afterDone;
        std::vector<int> pageGroup(size_t(aPages) + 1, -1);
        std::vector<std::vector<std::pair<int, int>>> pageSets(size_t(aPages) + 1);
        std::vector<std::set<QString>> pageMarks(size_t(aPages) + 1);
        std::vector<bool> titleContent(size_t(aPages) + 1, false);  // rows or memo lines of the title
        const auto instance = [&](int aPlace, int aKey) { return std::pair{aPlace, aKey}; };
        for (size_t i = 0; i < aItems.size(); ++i) {
            const QString& t = aItems[i].text;
            const int page = aItems[i].page;
            const auto take = [&](int n) {
                QStringList f;
                for (int k = 1; k <= n; ++k)
                    f << (i + size_t(k) < aItems.size() ? aItems[i + size_t(k)].text : QString());
                i += size_t(n);
                return f;
            };
            QRegularExpressionMatch m;
            if ((m = memoLine.match(t)).hasMatch()) {
                memos[m.captured(1)].push_back({m.captured(2).toInt(), m.captured(3).toInt()});
                // the title's memo, or the memo of a row of the title's sub-report
                const QString code = m.captured(1);
                if (code == QLatin1String("tm") || (code.size() > 1 && code.at(0) == u'T' && code.at(1).isDigit()))
                    titleContent[size_t(page)] = true;
                // a one-line memo below a sub-report carries the master's after-text
            } else if ((m = masterTag.match(t)).hasMatch()) {
                const int id = m.captured(1).toInt();
                if (++seen[t] > 1)
                    fault(QStringLiteral("master %1 printed again (page %2)").arg(t).arg(page));
                else if (next >= masterIds.size() || masterIds[next] != id)
                    fault(QStringLiteral("master %1 printed out of order (page %2)").arg(t).arg(page));
                else
                    ++next;
                master = id;
                if (pageGroup[size_t(page)] < 0) pageGroup[size_t(page)] = groupOfMaster[id];
            } else if ((m = groupTag.match(t)).hasMatch()) {
                group = m.captured(1).toInt();
                if (pageGroup[size_t(page)] < 0 || pageMarks[size_t(page)].count(QStringLiteral("G")) == 0)
                    pageGroup[size_t(page)] = group;
                pageMarks[size_t(page)].insert(QStringLiteral("G"));
            } else if (s.nested && (m = nestedTag.match(t)).hasMatch()) {
                const QString parent = QStringLiteral("D%1.%2").arg(m.captured(1), m.captured(2));
                nestedPrinted[parent] << t;
                if (parent != lastDetailRow)
                    fault(QStringLiteral("nested row %1 printed under row %2 (page %3)").arg(t, lastDetailRow).arg(page));
            } else if ((m = rowTag.match(t)).hasMatch()) {
                const int where = int(QByteArray(kPlaceLetter, kPlaces).indexOf(m.captured(1).toLatin1().at(0)));
                const int key = m.captured(2).toInt();
                if (Place(where) == Place::Detail) lastDetailRow = t;
                lastPlace = where;
                lastKey = key;
                ++seen[t];
                if (Place(where) == Place::Title) titleContent[size_t(page)] = true;
                printed[instance(where, key)] << t;
                const SubShape& owner = s.subs[size_t(where)];
                const bool boxByBox = owner.kind == SubKind::Fixed && owner.traverseAllData && owner.after == 1;
                if (!boxByBox && afterDone.count(QStringLiteral("%1/%2").arg(where).arg(key)))
                    fault(QStringLiteral("row %1 printed after the text shifted below its sub-report (page %2)")
                              .arg(t)
                              .arg(page));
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
                if (pageGroup[size_t(page)] < 0 && groupRow) pageGroup[size_t(page)] = key;
                if (pageGroup[size_t(page)] < 0 && master >= 0) pageGroup[size_t(page)] = groupOfMaster[master];
            } else if ((m = afterTag.match(t)).hasMatch()) {
                const int id = m.captured(1).toInt();
                ++afters[t];
                afterDone.insert(QStringLiteral("%1/%2").arg(int(Place::Detail)).arg(id));
                if (master != id)
                    fault(QStringLiteral("%1 printed under master M%2 (page %3)").arg(t).arg(master).arg(page));
            } else if (t.startsWith(QLatin1String("A:"))) {
                const int where = int(QByteArray(kPlaceLetter, kPlaces).indexOf(t.mid(2).toLatin1().at(0)));
                const int key = Place(where) == Place::GroupHeader                  ? group
                                : Place(where) == Place::GroupFooter && master >= 0 ? groupOfMaster[master]
                                                                                    : 0;
                ++afters[t];
                afterDone.insert(QStringLiteral("%1/%2").arg(where).arg(key));
            } else if (t == QLatin1String("GF")) {
                const QStringList f = take(3);
                if (groupFooters >= groups.size()) {
                    fault(QStringLiteral("a group footer more than SQL's groups: %1 (page %2)")
                              .arg(f.join(QLatin1Char(' ')))
                              .arg(page));
                    continue;
                }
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
                if (lastPlace < 0) {
                    fault(QStringLiteral("a child %1 before any row (page %2)")
                              .arg(footer ? "group footer" : "summary")
                              .arg(page));
                    continue;
                }
                // The title's child footers and summary are the title's content on their page.
                if (Place(lastPlace) == Place::Title && next == 0) titleContent[size_t(page)] = true;
                const SubShape& u = s.subs[size_t(lastPlace)];
                const QStringList f = take((footer ? 2 : 2) + (u.lastRowTexts ? (footer ? 2 : 1) : 0));
                checkChildTotals(footer, lastPlace, lastKey, f, runIndex[instance(lastPlace, lastKey)], page);
                if (!footer && !summaries.insert(instance(lastPlace, lastKey)).second)
                    fault(QStringLiteral("the child summary of %1 %2 printed again (page %3)")
                              .arg(QLatin1String(kPlaceName[lastPlace]))
                              .arg(lastKey)
                              .arg(page));
            } else if ((m = pageSet.match(t)).hasMatch()) {
                pageSets[size_t(page)].push_back({m.captured(1).toInt(), m.captured(2).toInt()});
            } else {
                pageMarks[size_t(page)].insert(t);
            }
        }
        if (next != masterIds.size()) fault(QStringLiteral("%1 of %2 masters printed").arg(next).arg(masterIds.size()));
        if (s.group && !masterIds.empty() && groupFooters != groups.size())
            fault(QStringLiteral("%1 group footers, SQL answers %2 groups").arg(groupFooters).arg(groups.size()));
        checkRows(printed, summaries);
        // Under every row of the detail band's child that printed once, its own rows once each,
        // in order.
        for (const auto& [row, want] : nestedRows) {
            const auto it = seen.find(row);
            const QStringList got = nestedPrinted.count(row) ? nestedPrinted.at(row) : QStringList{};
            if (it != seen.end() && it->second == 1 && got != want)
                fault(QStringLiteral("under row %1: printed %2 (%3); SQL answers %4 (%5)")
                          .arg(row)
                          .arg(got.size())
                          .arg(got.join(QLatin1Char(' ')))
                          .arg(want.size())
                          .arg(want.join(QLatin1Char(' '))));
        }
        for (const auto& [row, got] : nestedPrinted)
            if (!nestedRows.count(row)) fault(QStringLiteral("under row %1: %2 rows SQL does not have").arg(row).arg(got.size()));
        checkMemos(memos, seen);
        checkAfters(afters, seen);
        checkPages(aPages, pageGroup, pageSets, pageMarks, titleContent);
    }

    void checkChildTotals(bool aFooter, int aPlace, int aKey, const QStringList& f, size_t& aRun, int aPage) {
        const SubAnswers& a = subs[size_t(aPlace)];
        const SubShape& u = s.subs[size_t(aPlace)];
        const std::vector<Row> rows = a.rows.count(aKey) ? a.rows.at(aKey) : std::vector<Row>{};
        // The runs of one SG value in the view's order (the child group's prints).
        std::vector<std::vector<Row>> runs;
        for (const Row& r : rows) {
            if (runs.empty() || runs.back().front().sg != r.sg) runs.emplace_back();
            runs.back().push_back(r);
        }
        const QString where = QStringLiteral("%1 %2").arg(QLatin1String(kPlaceName[aPlace])).arg(aKey);
        if (a.refused) return;
        if (aFooter) {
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
            if (f.value(0).toDouble() != run.size() || f.value(1).toDouble() != sum ||
                (u.lastRowTexts && (f.value(2) != want[2] || f.value(3) != run.back().tag)))
                fault(QStringLiteral("%1: child group footer says %2; SQL answers %3 (page %4)")
                          .arg(where, f.join(QLatin1Char(' ')), want.join(QLatin1Char(' ')))
                          .arg(aPage));
            return;
        }
        double sum = 0;
        for (const Row& r : rows) sum += r.amount;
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
            if (Place(i) == Place::Detail)
                keys = masterIds;
            else if (Place(i) == Place::GroupHeader || Place(i) == Place::GroupFooter)
                for (const auto& [g, c, w] : groups) keys.push_back(g);
            else if (!masterIds.empty())
                keys = {0};
            std::set<int> keySet(keys.begin(), keys.end());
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
                if (QSet<QString>(got.begin(), got.end()).size() != got.size())
                    fault(QStringLiteral("%1: rows printed more than once: %2; SQL answers %3")
                              .arg(where, show(got), show(want)));
                else if (a.full) {
                    QStringList g = got, w = want;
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

    void checkPages(int aPages, const std::vector<int>& aPageGroup,
                    const std::vector<std::vector<std::pair<int, int>>>& aSets,
                    const std::vector<std::set<QString>>& aMarks, const std::vector<bool>& aTitleContent) {
        if (s.HasSection() || aPages == 0) return;
        const bool resetGroup = s.group && s.groupNewPage && s.resetPageNo;
        std::vector<int> groupOfPage(size_t(aPages) + 1, -1);
        int carried = -1;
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
                if (!first && !last && !marks.count(QStringLiteral("FTR")) &&
                    (s.footerLast || s.twoPass || !summaryHere))
                    fault(QStringLiteral("page %1 of %2 has no footer").arg(p).arg(aPages));
            }
            int no = p, count = aPages;
            if (resetGroup) {
                const int g = groupOfPage[size_t(p)];
                int firstOf = p, lastOf = p;
                // The first group's pages start on the page of its header; the title's pages
                // before it number each on their own.
                int firstGroupPage = 1;
                if (s.title)
                    while (firstGroupPage < aPages && !aMarks[size_t(firstGroupPage)].count(QStringLiteral("G")))
                        ++firstGroupPage;
                if (p < firstGroupPage) {
                    for (const auto& [n, m] : aSets[size_t(p)])
                        if (n != 1 || m != 1)
                            fault(QStringLiteral("title page %1 of %2 says Page %3 of %4; it is page 1 of 1").arg(p).arg(aPages).arg(n).arg(m));
                    continue;
                }
                while (firstOf > firstGroupPage && groupOfPage[size_t(firstOf - 1)] == g) --firstOf;
                while (lastOf < aPages && groupOfPage[size_t(lastOf + 1)] == g) ++lastOf;
                no = p - firstOf + 1;
                count = lastOf - firstOf + 1;
            }
            for (const auto& [n, m] : aSets[size_t(p)])
                if (n != no || (s.twoPass ? m != count : (m < n || m > count)))
                    fault(QStringLiteral("page %1 of %2 says Page %3 of %4; it is page %5 of %6%7")
                              .arg(p)
                              .arg(aPages)
                              .arg(n)
                              .arg(m)
                              .arg(no)
                              .arg(count)
                              .arg(resetGroup ? " of its group" : ""));
        }
    }
};

}  // namespace reportgrammar
