/*
 * Turns a document into plain text that tests can compare as one string. DescribeDocument walks
 * the blocks in document order and writes a paragraph line for each, then a line per text
 * fragment, whose formatting runAttributes spells out. Attributes are appended in a fixed order,
 * so equal structure gives equal text. Changing that order or a spelling breaks the strings that
 * tests expect.
 */
#include "platform/richtext/tests/document_text.h"

#include "platform/richtext/picture.h"
#include "platform/richtext/rtf_reader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextList>

#include <cmath>

namespace richtext::test {

namespace {

// A layout unit is 1/96 inch and a twip 1/1440 inch, hence the factor 15: 48 units give 720.
// Rounding hides the small floating-point errors of converted margins.
QString twips(qreal units) { return QString::number(std::lround(units * 15)); }

QString listName(QTextListFormat::Style style) {
    switch (style) {
    case QTextListFormat::ListDisc: return QStringLiteral("disc");
    case QTextListFormat::ListCircle: return QStringLiteral("circle");
    case QTextListFormat::ListSquare: return QStringLiteral("square");
    case QTextListFormat::ListDecimal: return QStringLiteral("decimal");
    case QTextListFormat::ListLowerAlpha: return QStringLiteral("lower-alpha");
    case QTextListFormat::ListUpperAlpha: return QStringLiteral("upper-alpha");
    case QTextListFormat::ListLowerRoman: return QStringLiteral("lower-roman");
    case QTextListFormat::ListUpperRoman: return QStringLiteral("upper-roman");
    // Other styles, ListStyleUndefined among them, show as a question mark instead of failing.
    default: return QStringLiteral("?");
    }
}

QString runAttributes(const QTextCharFormat& f, const QFont& base) {
    QString out;
    const QStringList families = f.fontFamilies().toStringList();
    out += families.isEmpty() ? base.family() : families.first();
    // fontPointSize() returns 0 when the property is not set, so the property itself is tested
    // before the base font's size is used.
    out += u' ' + QString::number(f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : base.pointSizeF());
    // Weights from 600 up count as bold, so DemiBold and Bold read the same here.
    if (f.fontWeight() >= QFont::DemiBold) out += QStringLiteral(" b");
    if (f.fontItalic()) out += QStringLiteral(" i");
    if (f.fontUnderline()) out += QStringLiteral(" u");
    if (f.fontStrikeOut()) out += QStringLiteral(" s");
    // A brush of style NoBrush means that the run sets no colour. Black set explicitly still
    // shows, as fg=#000000.
    if (f.foreground().style() != Qt::NoBrush) out += QStringLiteral(" fg=") + f.foreground().color().name();
    if (f.background().style() != Qt::NoBrush) out += QStringLiteral(" bg=") + f.background().color().name();
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) out += QStringLiteral(" sup");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) out += QStringLiteral(" sub");
    if (f.baselineOffset() != 0) out += QStringLiteral(" raise=") + QString::number(f.baselineOffset()) + u'%';
    if (f.fontCapitalization() == QFont::AllUppercase) out += QStringLiteral(" caps");
    if (f.fontCapitalization() == QFont::SmallCaps) out += QStringLiteral(" scaps");
    return out;
}

}  // namespace

QString DescribeDocument(const QTextDocument& doc) {
    QString out;
    int listNumber = 0;
    // Lists are told apart by object, not by format: two lists of the same style get different
    // numbers, and a list that resumes after another one keeps its own, as in list0, list1, list0.
    QList<const QTextList*> lists;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        out += u'P';
        // currentTable() gives the innermost table around the block, so in a nested table the row
        // and column are those of the inner one.
        if (QTextTable* table = QTextCursor(b).currentTable()) {
            const QTextTableCell cell = table->cellAt(b.position());
            out += QStringLiteral(" cell=%1,%2").arg(cell.row()).arg(cell.column());
        }
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignRight) out += QStringLiteral(" right");
        else if (a & Qt::AlignHCenter) out += QStringLiteral(" center");
        else if (a & Qt::AlignJustify) out += QStringLiteral(" justify");
        if (bf.leftMargin() != 0) out += QStringLiteral(" li=") + twips(bf.leftMargin());
        // A hanging indent is negative: -24 units show as fi=-360.
        if (bf.textIndent() != 0) out += QStringLiteral(" fi=") + twips(bf.textIndent());
        if (bf.rightMargin() != 0) out += QStringLiteral(" ri=") + twips(bf.rightMargin());
        if (bf.topMargin() != 0) out += QStringLiteral(" sb=") + twips(bf.topMargin());
        if (bf.bottomMargin() != 0) out += QStringLiteral(" sa=") + twips(bf.bottomMargin());
        for (const QTextOption::Tab& t : bf.tabPositions()) {
            out += QStringLiteral(" tab=") + twips(t.position);
            if (t.type == QTextOption::RightTab) out += u'R';
            else if (t.type == QTextOption::CenterTab) out += u'C';
            else if (t.type == QTextOption::DelimiterTab) out += u'D';
        }
        if (const QTextList* list = b.textList()) {
            qsizetype n = lists.indexOf(list);
            if (n < 0) {
                lists.append(list);
                // listNumber equals the size of the list before the append, so n is the index that
                // indexOf will find for the later items.
                n = listNumber++;
            }
            const QTextListFormat lf = list->format();
            out += QStringLiteral(" list%1=").arg(n) + listName(lf.style());
            if (lf.hasProperty(kListStartProperty)) out += QStringLiteral(" start=") + QString::number(lf.intProperty(kListStartProperty));
            // An unset suffix stands for the default full stop, while one set to an empty string
            // is a real difference and shows as "number=#". A prefix "(" with a suffix ")" gives
            // "number=(#)".
            const QString suffix = lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix() : QStringLiteral(".");
            if (!lf.numberPrefix().isEmpty() || suffix != u'.') out += QStringLiteral(" number=") + lf.numberPrefix() + u'#' + suffix;
        }
        out += u'\n';
        bool any = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            QString text = frag.text();
            // Tabs and line separators inside a run are spelled out, which keeps the run on one
            // output line and makes them visible in a failed comparison.
            text.replace(u'\t', QLatin1String("\\t"));
            text.replace(QChar::LineSeparator, QLatin1String("\\n"));
            out += QStringLiteral("  \"") + text + QStringLiteral("\" ") + runAttributes(frag.charFormat(), doc.defaultFont());
            if (frag.charFormat().isImageFormat()) {
                static const char* const kKinds[] = {"?", "png", "jpeg", "wmf", "emf"};
                const int kind = frag.charFormat().intProperty(kPictureKindProperty);
                // The stored kind indexes kKinds. A missing property reads as 0, and it or a value
                // outside 1 to 4 gives "?" rather than a read past the array.
                out += QStringLiteral(" picture=") + QLatin1String(kKinds[kind >= 1 && kind <= 4 ? kind : 0]);
            }
            out += u'\n';
            any = true;
        }
        // A block without fragments has no run to carry its font, so the size comes from the
        // block's own character format, or from the default font if that sets none.
        if (!any) out += QStringLiteral("  (empty ") + QString::number(b.charFormat().hasProperty(QTextFormat::FontPointSize) ? b.charFormat().fontPointSize()
                                                                                                     : doc.defaultFont().pointSizeF()) + QStringLiteral(")\n");
    }
    return out;
}

}  // namespace richtext::test
