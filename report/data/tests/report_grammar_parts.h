#pragma once

// The pieces the report grammar's draw, run and check share: lengths, the seeded draw, the
// memo-line form and what a printed page is read as.

#include "report/data/tests/report_grammar.h"
#include "report/output/tests/shape_support.h"

#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace reportgrammar {

inline constexpr int kMm = 1000;
inline constexpr int kChildFrame = 6 * kMm;  ///< the child's header and footer (sections, fixed boxes)
/// Far above what a shape needs (a rich text of many lines in each row of a fixed box going
/// on box by box, one box a page, needs over 400): reaching it is a runaway.
inline constexpr int kPageLimit = 1000;
inline constexpr int kFooterHeight = 6 * kMm;

inline const char kPlaceLetter[kPlaces] = {'T', 'D', 'X', 'Y', 'U'};
inline const char* const kPlaceName[kPlaces] = {"title", "detail", "group header", "group footer", "summary"};

/// Draws from a seed the same way on every machine.
using shapesupport::Draw;

inline int drawRowCount(Draw& d, int aMany) {
    const int r = d.Between(1, 100);
    return r <= 15 ? 0 : r <= 35 ? 1 : r <= 70 ? d.Between(2, 5) : d.Between(6, aMany);
}

/// Memo lines "<code>~<i>~<n>": one word each, so wrapping never joins two.
inline QStringList memoLines(const QString& aCode, int aCount) {
    QStringList lines;
    for (int i = 1; i <= aCount; ++i) lines << QStringLiteral("%1~%2~%3").arg(aCode).arg(i).arg(aCount);
    return lines;
}

inline QString kindName(SubKind k) {
    return k == SubKind::Child     ? QStringLiteral("child")
           : k == SubKind::Section ? QStringLiteral("section")
                                   : QStringLiteral("fixed");
}

/// One printed text: a line of a text, a memo or a rich text, with its page and the top and
/// bottom of the command that drew it (mm-thousandths).
struct Item {
    int page = 0;
    QString text;
    int top = 0, bottom = 0;
    int left = 0;
};

/// Expected rows of one sub-report print (one link key).
struct Row {
    QString tag;
    int sg = 0;
    double amount = 0;
};

/// The answers SQL gives for one sub-report, and how its prints are read.
struct SubAnswers {
    bool present = false;
    bool full = true;  ///< every row prints (else the first rows, in order)
    bool collapsed = false;
    bool ordered = true;                   ///< rows come in the view's order (linked or unlinked by link fields)
    bool refused = false;  ///< the walk refused a view not ordered by its link, naming the view and the field
    std::map<int, std::vector<Row>> rows;  ///< link key → rows in the view's order
};

/// What SQL and the shape say one member of an anchor set prints: its lines
/// "K<place><index><kind>~<i>~<n>" once under every print of its band.
struct AnchorAnswer {
    QString code;  ///< "K<place letter><index><kind letter>"
    StretchKind kind = StretchKind::Memo;
    int anchor = -1;           ///< as Anchored::anchor
    std::map<int, int> lines;  ///< the band's print (master, group, 0) → lines; -1: a whole run of any length
};

/// The kind letter of an anchor set member's code.
inline char kindLetter(StretchKind aKind) {
    static const char letters[kStretchKinds] = {'M', 'B', 'R', 'G', 'S'};
    return letters[int(aKind)];
}

/// What SQL says the sub-report inside a place's sub-report prints: under each of its
/// parents (a row tag, or "<place letter><key>" for the title and summary of the child
/// report of that key) the tags "N<place letter><key>.<no>.<nn>" in order.
struct InnerAnswers {
    bool present = false;
    bool full = false;  ///< every row prints under every parent that printed (else the first rows)
    ChildBand host = ChildBand::Rows;
    std::map<QString, QStringList> under;
    std::set<QString> either;  ///< parents (of a child report without rows) under which all or none print
};

}  // namespace reportgrammar
