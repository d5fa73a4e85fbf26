#include "platform/richtext/rtf_writer.h"

#include "platform/richtext/code_page.h"
#include "platform/richtext/list_label.h"
#include "platform/richtext/picture.h"
#include "platform/richtext/rtf_reader.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QBuffer>
#include <QImage>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace richtext {

namespace {

constexpr qreal kTwipsPerUnit = 15.0;
/// Hanging indent of a bullet or number, in twips, as the rich-edit control writes it.
constexpr int kListHangTwips = 360;

int twips(qreal units) { return static_cast<int>(std::lround(units * kTwipsPerUnit)); }

QByteArray number(int n) { return QByteArray::number(n); }

QString numberSuffix(const QTextListFormat& lf) {
    return lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix() : QStringLiteral(".");
}

/// Appends text as RTF: ASCII as it is (with \\, \{ and \} escaped), tabs and line
/// separators as \tab and \line, other Windows-1252 characters as \'hh and everything
/// else (the object replacement character too) as \uN? per UTF-16 unit. Other controls
/// are left out.
void appendText(QByteArray& out, QStringView text) {
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c == QChar::LineSeparator) {
            out += "\\line ";
        } else if (c < 0x20 || c == 0x7F || c == QChar::ParagraphSeparator) {
            continue;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const int ansi = UnicodeToAnsi(c); ansi >= 0) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\'";
            out += kHex[ansi >> 4];
            out += kHex[ansi & 15];
        } else {
            out += "\\u" + number(static_cast<qint16>(c)) + '?';
        }
    }
}

QByteArray fontKind(QFont::StyleHint hint) {
    switch (hint) {
    case QFont::Serif: return "\\froman";
    case QFont::SansSerif: return "\\fswiss";
    case QFont::TypeWriter: return "\\fmodern";
    case QFont::Cursive: return "\\fscript";
    case QFont::Decorative: return "\\fdecor";
    default: return "\\fnil";
    }
}

class Writer {
public:
    explicit Writer(const QTextDocument& doc) : m_doc(doc) {
        const QFont base = doc.defaultFont();
        m_fonts.push_back({familyOf(base), base.styleHint(), 0});
    }

    QByteArray run();

private:
    struct FontRow {
        QString family;
        QFont::StyleHint hint;
        int charset;
    };

    static QString familyOf(const QFont& f) {
        const QStringList families = f.families();
        return families.isEmpty() ? f.family() : families.first();
    }
    int fontIndex(const QFont& f);
    int colorIndex(const QColor& c);
    int symbolFont();
    void collectLists();
    QByteArray listTables() const;
    /// A paragraph, "\\intbl" in a table cell (with its depth when nested), ended by `end`
    /// ("\\par", "\\cell" or "\\nestcell").
    void block(const QTextBlock& b, int depth = 0, const char* end = "\\par\r\n");
    /// The blocks and tables of a frame, in document order.
    void frame(const QTextFrame& f);
    void table(const QTextTable& t, int depth = 1);
    /// A cell's part of its row definition: merge marks, borders and padding.
    QByteArray cellDefinition(const QTextTableCell& cell, bool continued, int tableBorder);
    void runFormat(const QTextCharFormat& fmt);
    void picture(const QTextImageFormat& fmt);

    const QTextDocument& m_doc;
    std::vector<FontRow> m_fonts;
    std::vector<QColor> m_colors;  ///< \cf N is m_colors[N - 1]; 0 is automatic
    int m_symbolFont = -1;
    bool m_scriptOpen = false;  ///< the last run written was superscript or subscript
    struct ListEntry {
        int ls = 0;     ///< \ls number of the list
        int items = 0;  ///< items written so far
    };
    std::vector<const QTextList*> m_lists;  ///< the lists in document order; \ls N is m_lists[N - 1]
    std::unordered_map<const QTextList*, ListEntry> m_listEntries;
    QByteArray m_body;
};

int Writer::fontIndex(const QFont& f) {
    const QString family = familyOf(f);
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].charset == 0 && m_fonts[i].family == family) return static_cast<int>(i);
    m_fonts.push_back({family, f.styleHint(), 0});
    return static_cast<int>(m_fonts.size() - 1);
}

int Writer::symbolFont() {
    if (m_symbolFont < 0) {
        m_fonts.push_back({QStringLiteral("Symbol"), QFont::AnyStyle, 2});
        m_symbolFont = static_cast<int>(m_fonts.size() - 1);
    }
    return m_symbolFont;
}

int Writer::colorIndex(const QColor& c) {
    const QRgb rgb = c.rgb();
    for (std::size_t i = 0; i < m_colors.size(); ++i)
        if (m_colors[i].rgb() == rgb) return static_cast<int>(i + 1);
    m_colors.push_back(c);
    return static_cast<int>(m_colors.size());
}

void Writer::runFormat(const QTextCharFormat& fmt) {
    const QFont f = fmt.font().resolve(m_doc.defaultFont());
    qreal points = f.pointSizeF();
    if (points <= 0 && f.pixelSize() > 0) points = f.pixelSize() * 72.0 / 96.0;
    if (points <= 0) points = 12;
    m_body += "\\plain\\f" + number(fontIndex(f)) + "\\fs" + number(std::max(1, static_cast<int>(std::lround(points * 2))));
    if (f.weight() >= QFont::DemiBold) m_body += "\\b";
    if (f.italic()) m_body += "\\i";
    if (f.underline() || fmt.fontUnderline()) m_body += "\\ul";
    if (f.strikeOut()) m_body += "\\strike";
    // \plain alone does not end a raised or lowered run for every reader: one that follows
    // such a run says \nosupersub.
    const bool raised = fmt.verticalAlignment() == QTextCharFormat::AlignSuperScript;
    const bool lowered = fmt.verticalAlignment() == QTextCharFormat::AlignSubScript;
    if (raised) m_body += "\\super";
    else if (lowered) m_body += "\\sub";
    else if (m_scriptOpen) m_body += "\\nosupersub";
    m_scriptOpen = raised || lowered;
    if (const qreal offset = fmt.baselineOffset(); offset != 0) {
        const long halfPoints = std::lround(fmt.baselineOffset() * std::lround(points * 2) / 100.0);
        if (halfPoints > 0) m_body += "\\up" + number(static_cast<int>(halfPoints));
        if (halfPoints < 0) m_body += "\\dn" + number(static_cast<int>(-halfPoints));
    }
    if (f.capitalization() == QFont::AllUppercase) m_body += "\\caps";
    else if (f.capitalization() == QFont::SmallCaps) m_body += "\\scaps";
    if (fmt.foreground().style() != Qt::NoBrush) m_body += "\\cf" + number(colorIndex(fmt.foreground().color()));
    if (fmt.background().style() != Qt::NoBrush) m_body += "\\highlight" + number(colorIndex(fmt.background().color()));
    m_body += ' ';
}

void Writer::block(const QTextBlock& b, int depth, const char* end) {
    const QTextBlockFormat bf = b.blockFormat();
    QTextList* list = b.textList();
    const qreal indentWidth = m_doc.indentWidth();
    m_body += "\\pard";
    if (depth > 0) m_body += "\\intbl";
    if (depth > 1) m_body += "\\itap" + number(depth);

    const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (align & (Qt::AlignRight | Qt::AlignTrailing)) m_body += "\\qr";
    else if (align & Qt::AlignHCenter) m_body += "\\qc";
    else if (align & Qt::AlignJustify) m_body += "\\qj";

    int left = twips(bf.leftMargin() + bf.indent() * indentWidth);
    int first = twips(bf.textIndent());
    if (list) {
        ListEntry& listEntry = m_listEntries[list];
        ++listEntry.items;
        left += twips(list->format().indent() * indentWidth);
        first = -std::min(left, kListHangTwips);
        const QTextListFormat lf = list->format();
        switch (ShownListStyle(lf)) {
        case QTextListFormat::ListDecimal:
        case QTextListFormat::ListLowerAlpha:
        case QTextListFormat::ListUpperAlpha:
        case QTextListFormat::ListLowerRoman:
        case QTextListFormat::ListUpperRoman: {
            QByteArray kind = "\\pndec";
            if (ShownListStyle(lf) == QTextListFormat::ListLowerAlpha) kind = "\\pnlcltr";
            else if (ShownListStyle(lf) == QTextListFormat::ListUpperAlpha) kind = "\\pnucltr";
            else if (ShownListStyle(lf) == QTextListFormat::ListLowerRoman) kind = "\\pnlcrm";
            else if (ShownListStyle(lf) == QTextListFormat::ListUpperRoman) kind = "\\pnucrm";
            m_body += "{\\pntext\\f0 ";
            appendText(m_body, ListItemLabel(list->format(), listEntry.items - 1));
            m_body += "\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart" + number(ListStart(lf)) + kind;
            if (!lf.numberPrefix().isEmpty()) {
                m_body += "{\\pntxtb ";
                appendText(m_body, lf.numberPrefix());
                m_body += '}';
            }
            m_body += "{\\pntxta ";
            appendText(m_body, numberSuffix(lf));
            m_body += "}}";
            break;
        }
        default: {
            const QByteArray sym = number(symbolFont());
            m_body += "{\\pntext\\f" + sym + "\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + sym + "\\pnindent0{\\pntxtb\\'b7}}";
            break;
        }
        }
        m_body += "\\ls" + number(listEntry.ls);
    }
    if (first != 0) m_body += "\\fi" + number(first);
    if (left != 0) m_body += "\\li" + number(left);
    if (const int right = twips(bf.rightMargin())) m_body += "\\ri" + number(right);
    if (const int before = twips(bf.topMargin())) m_body += "\\sb" + number(before);
    if (const int after = twips(bf.bottomMargin())) m_body += "\\sa" + number(after);
    for (const QTextOption::Tab& tab : bf.tabPositions()) {
        if (tab.type == QTextOption::RightTab) m_body += "\\tqr";
        else if (tab.type == QTextOption::CenterTab) m_body += "\\tqc";
        else if (tab.type == QTextOption::DelimiterTab) m_body += "\\tqdec";
        m_body += "\\tx" + number(twips(tab.position));
    }

    bool any = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid()) continue;
        if (frag.charFormat().isImageFormat()) {
            // One picture per object replacement character of the fragment.
            for (qsizetype i = 0; i < frag.text().size(); ++i) picture(frag.charFormat().toImageFormat());
            any = true;
            continue;
        }
        runFormat(frag.charFormat());
        appendText(m_body, frag.text());
        any = true;
    }
    if (!any) runFormat(b.charFormat());
    m_body += end;
}

// A picture as \pict with its kind, its own size (\picw, \pich), the size shown
// (\picwgoal, \pichgoal, in twips) and its bytes in hexadecimal; an embedded object's
// picture inside the object's own RTF, as its \result. A picture that came from elsewhere
// (no bytes of its own) is written as the PNG of the image it shows.
void Writer::picture(const QTextImageFormat& fmt) {
    QByteArray data = fmt.property(kPictureDataProperty).toByteArray();
    int kind = fmt.intProperty(kPictureKindProperty);
    QSize source = fmt.property(kPictureSourceSizeProperty).toSize();
    if (data.isEmpty() || kind < static_cast<int>(PictureKind::Png) || kind > static_cast<int>(PictureKind::Emf)) {
        const QImage image = m_doc.resource(QTextDocument::ImageResource, QUrl(fmt.name())).value<QImage>();
        if (image.isNull()) return;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        kind = static_cast<int>(PictureKind::Png);
        source = image.size();
    }
    const qreal width = fmt.width() > 0 ? fmt.width() : source.width();
    const qreal height = fmt.height() > 0 ? fmt.height() : source.height();
    const QByteArray object = fmt.property(kObjectRtfProperty).toByteArray();
    if (!object.isEmpty()) m_body += object + "{\\result ";
    m_body += "{\\pict";
    switch (static_cast<PictureKind>(kind)) {
    case PictureKind::Png: m_body += "\\pngblip"; break;
    case PictureKind::Jpeg: m_body += "\\jpegblip"; break;
    case PictureKind::Emf: m_body += "\\emfblip"; break;
    case PictureKind::Wmf:
        m_body += "\\wmetafile" + number(fmt.hasProperty(kPictureMapModeProperty) ? fmt.intProperty(kPictureMapModeProperty) : 8);
        break;
    }
    if (source.isValid()) m_body += "\\picw" + number(source.width()) + "\\pich" + number(source.height());
    m_body += "\\picwgoal" + number(twips(width)) + "\\pichgoal" + number(twips(height)) + "\r\n";
    const QByteArray hex = data.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128) m_body += hex.mid(i, 128) + "\r\n";
    m_body += '}';
    if (!object.isEmpty()) m_body += "}}";
}

void Writer::frame(const QTextFrame& f) {
    for (auto it = f.begin(); !it.atEnd(); ++it) {
        if (const QTextFrame* child = it.currentFrame()) {
            if (const auto* t = qobject_cast<const QTextTable*>(child)) table(*t);
            else frame(*child);
            continue;
        }
        const QTextBlock b = it.currentBlock();
        // The empty paragraph that a document starting with a table keeps before it is not
        // written: a reader makes it again.
        if (b.position() == 0 && b.length() == 1 && !it.atEnd()) {
            auto next = it;
            ++next;
            if (!next.atEnd() && qobject_cast<const QTextTable*>(next.currentFrame())) continue;
        }
        block(b);
    }
}

// A table as rows of the word-processor form: the row's definition (space inside the cells,
// left edge, each cell's merge marks, borders, padding and right edge), then each cell's
// paragraphs, the last one ended by \cell, then \row. A cell that spans columns is one cell
// as wide as they are; one that spans rows is marked \clvmgf, and in the rows below it an
// empty cell marked \clvmrg stands for it. A table in a cell is written where it stands,
// its paragraphs marked with their depth (\itapN) and ended by \nestcell, each of its rows
// ended by its definition in \nesttableprops and \nestrow.
void Writer::table(const QTextTable& t, int depth) {
    const QTextTableFormat tf = t.format();
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    const int border = tf.border() > 0 ? std::max(1, twips(tf.border())) : 0;
    const int left = twips(tf.leftMargin());
    constexpr int kDefaultCellTwips = 1440;
    std::vector<int> edges;
    int x = left;
    for (int c = 0; c < t.columns(); ++c) {
        int width = kDefaultCellTwips;
        if (c < widths.size() && widths[c].type() == QTextLength::FixedLength)
            width = std::max(1, twips(widths[c].rawValue()));
        x += width;
        edges.push_back(x);
    }
    for (int r = 0; r < t.rows(); ++r) {
        QByteArray definition = "\\trowd\\trgaph" + number(twips(tf.cellPadding())) + "\\trleft" + number(left);
        std::vector<std::pair<QTextTableCell, bool>> cells;  // the cell and whether it spans down into this row
        for (int c = 0; c < t.columns();) {
            const QTextTableCell cell = t.cellAt(r, c);
            if (!cell.isValid()) {
                ++c;
                continue;
            }
            const int last = std::min(cell.column() + std::max(1, cell.columnSpan()), t.columns()) - 1;
            const bool continued = cell.row() != r;
            cells.emplace_back(cell, continued);
            definition += cellDefinition(cell, continued, border) + "\\cellx" + number(edges[std::max(last, c)]);
            c = std::max(last, c) + 1;
        }
        if (depth == 1) m_body += definition + "\r\n";
        const char* cellEnd = depth == 1 ? "\\cell\r\n" : "\\nestcell\r\n";
        for (const auto& [cell, continued] : cells) {
            if (continued) {
                m_body += "\\pard\\intbl";
                if (depth > 1) m_body += "\\itap" + number(depth);
                m_body += cellEnd;
                continue;
            }
            const QTextBlock last = t.document()->findBlock(cell.lastPosition());
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (const auto* inner = qobject_cast<const QTextTable*>(it.currentFrame())) {
                    table(*inner, depth + 1);
                    continue;
                }
                const QTextBlock b = it.currentBlock();
                if (!b.isValid()) continue;
                // The empty paragraph a cell keeps before a table that starts it is not
                // written: a reader makes it again.
                if (b.position() == cell.firstPosition() && b.length() == 1 && b != last) {
                    auto next = it;
                    ++next;
                    if (!next.atEnd() && qobject_cast<const QTextTable*>(next.currentFrame())) continue;
                }
                block(b, depth, b == last ? cellEnd : "\\par\r\n");
            }
        }
        if (depth == 1) m_body += "\\row\r\n";
        else m_body += "{\\*\\nesttableprops" + definition + "\\nestrow}{\\nonesttables\\par}\r\n";
    }
}

QByteArray Writer::cellDefinition(const QTextTableCell& cell, bool continued, int tableBorder) {
    QByteArray out;
    if (continued) out += "\\clvmrg";
    else if (cell.rowSpan() > 1) out += "\\clvmgf";
    const QTextTableCellFormat cf = cell.format().toTableCellFormat();
    const bool own = cf.hasProperty(QTextFormat::TableCellTopBorder) || cf.hasProperty(QTextFormat::TableCellLeftBorder) ||
                     cf.hasProperty(QTextFormat::TableCellBottomBorder) || cf.hasProperty(QTextFormat::TableCellRightBorder);
    if (!own) {
        if (tableBorder > 0)
            for (const char* side : {"t", "l", "b", "r"})
                out += QByteArray("\\clbrdr") + side + "\\brdrs\\brdrw" + number(tableBorder);
    } else {
        struct Side {
            const char* name;
            qreal width;
            QTextFrameFormat::BorderStyle style;
            QBrush brush;
        };
        const Side sides[] = {{"t", cf.topBorder(), cf.topBorderStyle(), cf.topBorderBrush()},
                              {"l", cf.leftBorder(), cf.leftBorderStyle(), cf.leftBorderBrush()},
                              {"b", cf.bottomBorder(), cf.bottomBorderStyle(), cf.bottomBorderBrush()},
                              {"r", cf.rightBorder(), cf.rightBorderStyle(), cf.rightBorderBrush()}};
        for (const Side& side : sides) {
            if (side.width <= 0 || side.style == QTextFrameFormat::BorderStyle_None) continue;
            QByteArray style = "\\brdrs";
            if (side.style == QTextFrameFormat::BorderStyle_Double) style = "\\brdrdb";
            else if (side.style == QTextFrameFormat::BorderStyle_Dotted) style = "\\brdrdot";
            else if (side.style == QTextFrameFormat::BorderStyle_Dashed) style = "\\brdrdash";
            const QColor colour = side.brush.style() != Qt::NoBrush ? side.brush.color() : QColor(Qt::black);
            out += QByteArray("\\clbrdr") + side.name + style + "\\brdrw" + number(std::max(1, twips(side.width))) +
                   "\\brdrcf" + number(colorIndex(colour));
        }
    }
    const std::pair<int, const char*> paddings[] = {{QTextFormat::TableCellTopPadding, "t"},
                                                    {QTextFormat::TableCellLeftPadding, "l"},
                                                    {QTextFormat::TableCellBottomPadding, "b"},
                                                    {QTextFormat::TableCellRightPadding, "r"}};
    for (const auto& [property, side] : paddings)
        if (cf.hasProperty(property))
            out += QByteArray("\\clpadf") + side + "3\\clpad" + side + number(twips(cf.doubleProperty(property)));
    return out;
}

void Writer::collectLists() {
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
        const QTextList* list = b.textList();
        if (list && m_listEntries.try_emplace(list, ListEntry{static_cast<int>(m_lists.size()) + 1}).second)
            m_lists.push_back(list);
    }
}

// Each list of the document as a one-level list of the list table, so that a reader of
// list tables keeps every list apart and its numbering whole:
//   {\list\listtemplateidN{\listlevel\levelnfcK\levelstartatS{\leveltext\'LL prefix \'00 suffix;}
//    {\levelnumbers\'PP;}}\listidN}   and   {\listoverride\listidN\listoverridecount0\lsN}
// The level text begins with its length; \'00 stands for the number.
QByteArray Writer::listTables() const {
    if (m_lists.empty()) return {};
    QByteArray table = "{\\*\\listtable";
    QByteArray overrides = "{\\*\\listoverridetable";
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        const QByteArray id = number(static_cast<int>(i + 1));
        const QTextListFormat lf = m_lists[i]->format();
        int nfc = 23;
        switch (ShownListStyle(lf)) {
        case QTextListFormat::ListDecimal: nfc = 0; break;
        case QTextListFormat::ListUpperRoman: nfc = 1; break;
        case QTextListFormat::ListLowerRoman: nfc = 2; break;
        case QTextListFormat::ListUpperAlpha: nfc = 3; break;
        case QTextListFormat::ListLowerAlpha: nfc = 4; break;
        default: break;
        }
        table += "{\\list\\listtemplateid" + id + "{\\listlevel\\levelnfc" + number(nfc) + "\\levelnfcn" + number(nfc) +
                 "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" + number(ListStart(lf)) + "{\\leveltext";
        if (nfc == 23) {
            table += "\\'01\\u8226 ?;}{\\levelnumbers;}";
        } else {
            // Prefix and suffix are kept short enough that the length stays one ASCII byte.
            const QString prefix = lf.numberPrefix().left(32);
            const QString suffix = numberSuffix(lf).left(32);
            static const char kHex[] = "0123456789abcdef";
            const int length = static_cast<int>(prefix.size() + 1 + suffix.size());
            table += "\\'";
            table += kHex[length >> 4];
            table += kHex[length & 15];
            appendText(table, prefix);
            table += "\\'00";
            appendText(table, suffix);
            const int position = static_cast<int>(prefix.size() + 1);
            table += ";}{\\levelnumbers\\'";
            table += kHex[position >> 4];
            table += kHex[position & 15];
            table += ";}";
        }
        table += "}\\listid" + id + '}';
        overrides += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + '}';
    }
    return table + "}\r\n" + overrides + "}\r\n";
}

QByteArray Writer::run() {
    collectLists();
    frame(*m_doc.rootFrame());

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f" + number(static_cast<int>(i)) + fontKind(m_fonts[i].hint) + "\\fcharset" + number(m_fonts[i].charset) + ' ';
        QString family = m_fonts[i].family;
        family.remove(u';');  // the semicolon ends the name
        appendText(out, family);
        out += ";}";
    }
    out += "}\r\n";
    if (!m_colors.empty()) {
        out += "{\\colortbl ;";
        for (const QColor& c : m_colors)
            out += "\\red" + number(c.red()) + "\\green" + number(c.green()) + "\\blue" + number(c.blue()) + ';';
        out += "}\r\n";
    }
    out += listTables();
    out += "\\uc1";
    out += m_body;
    out += "}\r\n";
    return out;
}

}  // namespace

QByteArray WriteRtf(const QTextDocument& doc) { return Writer(doc).run(); }

}  // namespace richtext
