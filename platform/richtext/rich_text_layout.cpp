#include "platform/richtext/rich_text_layout.h"

#include "platform/richtext/document_range.h"
#include "platform/richtext/list_label.h"
#include "platform/richtext/rtf_reader.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace richtext {

namespace {

/// Layout units per inch.
constexpr qreal kUnitsPerInch = 96.0;
/// Dots per metre of the reference device: 96 dpi.
constexpr int kReferenceDotsPerMetre = 3780;
/// Rounding slack when comparing a line's bottom with the space offered.
constexpr qreal kSlack = 0.01;

qreal scaleX(const QPaintDevice& device) { return device.logicalDpiX() / kUnitsPerInch; }
qreal scaleY(const QPaintDevice& device) { return device.logicalDpiY() / kUnitsPerInch; }

/// The table row that holds position `pos`, as the characters it spans and the room it takes;
/// rows that a cell spanning down binds together count as one.
struct TableRow {
    int first = 0;   ///< position of its first cell's first character
    int last = 0;    ///< its last character: the one before the next row, or the table's end
    qreal top = 0;   ///< layout units, from the document's top
    qreal bottom = 0;
};

TableRow tableRow(const QTextDocument& doc, const QTextTable& table, int pos) {
    const RowRange rows = RowGroup(table, table.cellAt(pos).row());
    const QTextTableFormat tf = table.format();
    // The top of a row: the highest top of the cells that start in it, above their content
    // by their padding and border (the text layout gives the first paragraph of a cell no
    // space above it).
    auto rowTop = [&](int r) {
        qreal top = std::numeric_limits<qreal>::max();
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            const qreal padding = cf.hasProperty(QTextFormat::TableCellTopPadding) ? cf.topPadding() : tf.cellPadding();
            const qreal border = cf.hasProperty(QTextFormat::TableCellTopBorder) ? cf.topBorder() : tf.border();
            qreal content = 0;
            auto it = cell.begin();
            if (const QTextFrame* inner = it.atEnd() ? nullptr : it.currentFrame()) {
                // A table that starts the cell: the top of its first row.
                const auto* nested = qobject_cast<const QTextTable*>(inner);
                content = nested ? tableRow(doc, *nested, nested->firstPosition()).top - nested->format().border() -
                                       nested->format().topMargin()
                                 : doc.documentLayout()->frameBoundingRect(const_cast<QTextFrame*>(inner)).top();
            } else {
                content = doc.documentLayout()->blockBoundingRect(doc.findBlock(cell.firstPosition())).top();
            }
            top = std::min(top, content - padding - border);
        }
        return top;
    };
    auto firstPosition = [&](int r) {
        int first = std::numeric_limits<int>::max();
        for (int c = 0; c < table.columns(); ++c) first = std::min(first, table.cellAt(r, c).firstPosition());
        return first;
    };
    TableRow out;
    out.first = firstPosition(rows.first);
    out.top = rowTop(rows.first);
    if (rows.last + 1 < table.rows()) {
        // Where the next row starts, and the table's bottom border and margin, which a page
        // that ends the table here draws.
        out.last = firstPosition(rows.last + 1) - 1;
        out.bottom = rowTop(rows.last + 1) + tf.border() + tf.bottomMargin();
    } else {
        // The table's own height below the top of its first row (the layout places the frame's
        // bounding rectangle at its first cell's content).
        out.last = table.lastPosition();
        const QRectF frame = doc.documentLayout()->frameBoundingRect(const_cast<QTextTable*>(&table));
        const qreal top = rows.first == 0 ? out.top : rowTop(0);
        out.bottom = top - tf.border() - tf.topMargin() + frame.height() - tf.bottomMargin();
    }
    return out;
}

/// The widest top or bottom border of a table's cells, the table's own border included.
qreal widestBorder(const QTextTable& table) {
    qreal widest = table.format().border();
    for (int r = 0; r < table.rows(); ++r)
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            if (cell.row() != r || cell.column() != c) continue;
            const QTextTableCellFormat f = cell.format().toTableCellFormat();
            widest = std::max({widest, f.topBorder(), f.bottomBorder()});
        }
    return widest;
}

/// A copy of `doc`. QTextDocument::clone gives a document with no text the paragraph format
/// of the original, list and all, and the copy then names a list it does not have (a crash
/// in clone itself); such a paragraph is copied without its list: it shows nothing either way.
std::unique_ptr<QTextDocument> copyOf(const QTextDocument& doc) {
    if (!doc.isEmpty()) return std::unique_ptr<QTextDocument>(doc.clone());
    auto copy = std::make_unique<QTextDocument>();
    copy->rootFrame()->setFrameFormat(doc.rootFrame()->frameFormat());
    const QTextBlock first = doc.begin();
    QTextBlockFormat bf = first.blockFormat();
    bf.clearProperty(QTextFormat::ObjectIndex);
    QTextCursor c(copy.get());
    c.setBlockFormat(bf);
    c.setBlockCharFormat(first.charFormat());
    c.setCharFormat(first.charFormat());
    copy->setDefaultFont(doc.defaultFont());
    copy->setDefaultTextOption(doc.defaultTextOption());
    copy->setDocumentMargin(doc.documentMargin());
    return copy;
}

}  // namespace

/// A laid-out range: what fitted, where its first line starts, and the document it was
/// laid out in (the layout's own, or a copy that starts at the range when the range
/// starts inside a line).
struct RichTextLayout::Span {
    FitResult result;   ///< in layout units
    qreal top = 0;      ///< top of the first line in `doc`
    qreal width = 0;
    QTextDocument* doc = nullptr;
    std::unique_ptr<QTextDocument> tail;
};

RichTextLayout::RichTextLayout(const QTextDocument& doc)
    : m_reference(1, 1, QImage::Format_ARGB32_Premultiplied), m_doc(copyOf(doc)) {
    m_doc->setDefaultFont(doc.defaultFont());
    m_doc->setIndentWidth(doc.indentWidth());
    prepare(*m_doc);
}

RichTextLayout::RichTextLayout(QByteArrayView rtf)
    : m_reference(1, 1, QImage::Format_ARGB32_Premultiplied), m_doc(std::make_unique<QTextDocument>()) {
    ReadRtf(rtf, *m_doc);
    prepare(*m_doc);
}

RichTextLayout::~RichTextLayout() = default;

void RichTextLayout::prepare(QTextDocument& doc) {
    m_reference.setDotsPerMeterX(kReferenceDotsPerMetre);
    m_reference.setDotsPerMeterY(kReferenceDotsPerMetre);
    doc.setUndoRedoEnabled(false);
    doc.setDocumentMargin(0);
    doc.documentLayout()->setPaintDevice(&m_reference);
    TakeOverListNumbers(doc);
}

int RichTextLayout::textLength() const { return std::max(0, m_doc->characterCount() - 1); }

RichTextLayout::Span RichTextLayout::span(qreal widthUnits, qreal heightUnits, int from, bool drawing) {
    Span s;
    s.width = std::max<qreal>(1, widthUnits);
    const int length = textLength();
    from = std::clamp(from, 0, length);
    const int asked = from;
    // The mark that starts a table belongs to the table: a page that starts on it starts at
    // the table's first row.
    if (from + 1 < length)
        if (const QTextTable* t = OutermostTable(*m_doc, from + 1); t && t->firstPosition() == from + 1) ++from;
    s.doc = m_doc.get();
    if (from >= length && length > 0) {  // nothing left
        s.result.lastChar = length - 1;
        s.result.complete = true;
        return s;
    }
    // Setting the width lays the whole document out again, even at the width it has: only
    // a new width does, so the pages of a long text are measured against one layout.
    if (s.doc->textWidth() != s.width) s.doc->setTextWidth(s.width);
    (void)s.doc->size();  // lays the whole document out (once per width)

    int offset = 0;
    if (from > 0 && (s.doc->rootFrame()->childFrames().isEmpty() || !OutermostTable(*s.doc, from))) {
        const QTextBlock b = s.doc->findBlock(from);
        const QTextLine line = b.layout()->lineForTextPosition(from - b.position());
        if (line.isValid() && line.textStart() != from - b.position()) {
            // Starts inside a line: lay out a copy without the text before it.
            QTextBlockFormat bf = b.blockFormat();
            bf.clearProperty(QTextFormat::ObjectIndex);
            bf.setTextIndent(0);
            s.tail = copyOf(*m_doc);
            prepare(*s.tail);
            QTextCursor c(s.tail.get());
            c.setPosition(from, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            c.setBlockFormat(bf);
            s.doc = s.tail.get();
            s.doc->setTextWidth(s.width);
            (void)s.doc->size();
            offset = from;
        }
    }
    const int start = from - offset;
    const int docLength = std::max(0, s.doc->characterCount() - 1);

    s.result.lastChar = from - 1;
    bool started = false;
    bool overflow = false;
    const bool tables = !s.doc->rootFrame()->childFrames().isEmpty();  // a text without tables asks no block
    std::unordered_map<const QTextTable*, qreal> slacks;
    for (QTextBlock b = s.doc->findBlock(start); b.isValid() && !overflow; b = b.next()) {
        if (const QTextTable* table = tables ? OutermostTable(*s.doc, b.position()) : nullptr) {
            // A table row is placed whole, as a line is: it fits or it goes to the next page.
            const TableRow row = tableRow(*s.doc, *table, b.position());
            if (!started) {
                s.top = row.top - table->format().border() - table->format().topMargin();  // its top border too
                started = true;
            }
            const qreal bottom = row.bottom - s.top;
            // A page cut to these rows lays them out again as a table of its own, whose first and
            // last rows take their borders whole: fitting keeps room for the widest border at
            // both ends, and drawing such a page may use that room.
            auto slack = slacks.find(table);
            if (slack == slacks.end()) slack = slacks.emplace(table, 2 * widestBorder(*table) + 1).first;
            if (drawing ? bottom > heightUnits + slack->second + kSlack : bottom + slack->second > heightUnits + kSlack) {
                overflow = true;
                break;
            }
            s.result.height = bottom;
            s.result.lastChar = std::min(row.last, docLength - 1) + offset;
            b = s.doc->findBlock(row.last);  // the row's last block; the loop goes on after it
            continue;
        }
        const QTextLayout* tl = b.layout();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const int lineStart = b.position() + line.textStart();
            if (lineStart < start) continue;
            const qreal top = tl->position().y() + line.y();
            if (!started) {
                s.top = top;
                started = true;
            }
            const qreal bottom = top + line.height() - s.top;
            if (bottom > heightUnits + kSlack) {
                overflow = true;
                // Only the empty paragraph that ends the document is left over.
                if (!b.next().isValid() && b.length() == 1) {
                    s.result.complete = true;
                    s.result.lastChar = std::max(s.result.lastChar, docLength - 1 + offset);
                }
                break;
            }
            s.result.height = bottom;
            const bool lastLine = i == tl->lineCount() - 1;
            const int lastPos = lastLine ? b.position() + b.length() - 1 : lineStart + line.textLength() - 1;
            s.result.lastChar = std::min(lastPos, docLength - 1) + offset;
        }
    }
    if (!overflow) s.result.complete = true;
    if (s.result.lastChar < from) s.result.lastChar = asked - 1;  // nothing fitted, not even the mark
    return s;
}

qreal RichTextLayout::measureHeight(qreal width, const QPaintDevice& device, int from) {
    const Span s = span(width / scaleX(device), std::numeric_limits<qreal>::max(), from);
    return s.result.height * scaleY(device);
}

FitResult RichTextLayout::fit(const QRectF& rect, const QPaintDevice& device, int from) {
    FitResult r = span(rect.width() / scaleX(device), rect.height() / scaleY(device), from).result;
    r.height *= scaleY(device);
    return r;
}

FitResult RichTextLayout::draw(QPainter& painter, const QRectF& rect, int from) {
    const QPaintDevice& device = *painter.device();
    const qreal sx = scaleX(device);
    const qreal sy = scaleY(device);
    Span s = span(rect.width() / sx, rect.height() / sy, from, true);
    if (s.result.height > 0) {
        const QRectF clip(0, s.top, s.width, s.result.height);
        painter.save();
        painter.translate(rect.topLeft());
        painter.scale(sx, sy);
        painter.translate(0, -s.top);
        painter.setClipRect(clip, Qt::IntersectClip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        s.doc->documentLayout()->draw(&painter, context);
        // A copy that starts inside a line counts its characters from there.
        const int offset = s.doc == m_doc.get() ? 0 : from;
        DrawListNumbers(painter, *s.doc, &m_reference, from - offset, s.result.lastChar - offset);
        painter.restore();
    }
    FitResult r = s.result;
    r.height *= sy;
    return r;
}

}  // namespace richtext
