// The RTF reader's tables, drawing objects and lists.
#include "platform/richtext/rtf_reader_state.h"

namespace richtext::rtf_reading {

// Tables: a paragraph marked \intbl goes into the current cell of the outermost table, one
// marked \itapN into the current cell of the table N deep; \cell ends a cell of the
// outermost table and \row a row, \nestcell and \nestrow those of the nested ones, whose
// row definitions come after their cells in \nesttableprops. A row definition read in a
// group inside a row of the table (a document converter writes nested tables so, without
// \itap) starts a table nested in that row's cell. Each table is made when its first
// content arrives and grows a row or a column when the content needs one.
int Reader::paragraphDepth(const ParaProps& para) const {
    if (para.itap > 0) return std::min(para.itap, kMaxTableDepth);
    if (!para.intbl && !m_levels[0].rowDefined) return 0;
    return cellLevel() + 1;
}

int Reader::cellLevel() const {
    int index = 0;
    while (index + 1 < static_cast<int>(m_levels.size()) && m_levels[index + 1].implicit &&
           (m_levels[index + 1].rowDefined || m_levels[index + 1].inCell))
        ++index;
    return index;
}

void Reader::closeLevels(int depth) {
    while (static_cast<int>(m_levels.size()) > std::max(depth, 1)) {
        TableLevel& l = m_levels.back();
        if (l.table) {
            flushText();
            mergeCells(l);
            m_cursor.setPosition(l.table->lastPosition() + 1);
        }
        m_levels.pop_back();
        m_pendingPar = false;
        m_blockHasText = true;  // the paragraph after a nested table belongs to the cell
        m_list = nullptr;
    }
    if (depth == 0 && m_levels[0].table) {
        flushText();
        TableLevel& l = m_levels[0];
        mergeCells(l);
        m_cursor.setPosition(l.table->lastPosition() + 1);
        l.table = nullptr;
        l.rects.clear();
        l.inCell = false;
        l.rowDone = false;
        l.cells.clear();
        l.edges.clear();
        l.cellIndex = 0;
        l.nextColumn = 0;
        m_pendingPar = false;
        m_blockHasText = false;
        m_list = nullptr;
    }
    if (m_defLevel >= static_cast<int>(m_levels.size())) m_defLevel = -1;
}

void Reader::reachLevel(int index) {
    index = std::min(index, kMaxTableDepth - 1);
    for (int i = 0; i <= index; ++i) {
        if (i >= static_cast<int>(m_levels.size())) m_levels.emplace_back();
        if (!m_levels[i].inCell) enterCell(i);
    }
}

int Reader::rowDefinitionLevel() {
    const std::size_t depth = m_stack.size();
    for (int i = static_cast<int>(m_levels.size()) - 1; i >= 0; --i) {
        TableLevel& l = m_levels[i];
        if (l.table && !l.rowDone && depth > l.defDepth && i + 1 < kMaxTableDepth) {
            // Inside a row of this table, in a group of its own: a table in the current cell.
            closeLevels(i + 1);
            reachLevel(i);
            m_levels.emplace_back();
            m_levels.back().implicit = true;
            return i + 1;
        }
        if (i == 0 || (l.implicit && depth >= l.defDepth)) {
            closeLevels(i + 1);
            return i;
        }
    }
    return 0;
}

void Reader::addEdges(TableLevel& l, const RowDef& def) {
    for (const CellDef& cell : def.cells) {
        const int x = cell.right;
        const auto at = std::lower_bound(l.edges.begin(), l.edges.end(), x - kEdgeSlack);
        if (at != l.edges.end() && std::abs(*at - x) <= kEdgeSlack) continue;
        if (static_cast<int>(l.edges.size()) >= kMaxTableColumns) {
            l.byEdges = false;
            return;
        }
        const int k = static_cast<int>(at - l.edges.begin());
        if (k >= static_cast<int>(l.edges.size())) {
            l.table->appendColumns(1);
        } else {
            // The new edge splits column k: a new column after it, and every cell of the rows
            // before that covers column k covers the new one too.
            l.table->insertColumns(k + 1, 1);
            for (CellRect& rect : l.rects) {
                if (rect.column > k) ++rect.column;
                else if (rect.column + rect.columns - 1 >= k) ++rect.columns;
            }
        }
        l.edges.insert(l.edges.begin() + k, x);
    }
}

void Reader::enterCell(int index) {
    flushText();
    TableLevel& l = m_levels[index];
    const RowDef& def = l.def;
    if (!l.table) {
        QTextTableFormat tf;
        tf.setBorder(0);
        tf.setCellSpacing(0);
        tf.setCellPadding(0);
        tf.setBorderCollapse(true);
        const int columns = std::clamp(static_cast<int>(def.cells.size()), 1, kMaxTableColumns);
        l.table = m_cursor.insertTable(1, columns, tf);
        l.row = 0;
        l.rowDone = false;
        l.cells.clear();
        l.rects.clear();
        l.cellIndex = 0;
        l.nextColumn = 0;
        l.edges.clear();
        l.byEdges = def.fresh && !def.cells.empty() && static_cast<int>(def.cells.size()) <= kMaxTableColumns &&
                    std::is_sorted(def.cells.begin(), def.cells.end(),
                                   [](const CellDef& a, const CellDef& b) { return a.right + kEdgeSlack < b.right; });
        if (l.byEdges)
            for (const CellDef& c : def.cells) l.edges.push_back(c.right);
    } else if (l.rowDone) {
        l.table->appendRows(1);
        ++l.row;
        l.rowDone = false;
        l.cells.clear();
        l.cellIndex = 0;
        l.nextColumn = 0;
    }
    const int c = l.cellIndex;
    int first = l.nextColumn;
    int last = first;
    bool placed = false;
    if (l.byEdges && def.fresh && c < static_cast<int>(def.cells.size())) {
        // Placed by its edges: a cell as wide as two columns spans them.
        if (c == 0) addEdges(l, def);
        auto column = [&](int x) {
            const auto at = std::lower_bound(l.edges.begin(), l.edges.end(), x - kEdgeSlack);
            return at != l.edges.end() && std::abs(*at - x) <= kEdgeSlack ? static_cast<int>(at - l.edges.begin()) : -1;
        };
        const int right = column(def.cells[c].right);
        if (l.byEdges && right >= first && right < l.table->columns()) {
            last = right;
            placed = true;
        }
    }
    if (!placed) {
        // Placed after the cell before it.
        if (l.byEdges && c < static_cast<int>(def.cells.size())) l.byEdges = false;
        first = last = std::min(first, kMaxTableColumns - 1);
        if (first >= l.table->columns()) {
            l.table->appendColumns(first - l.table->columns() + 1);
            l.byEdges = false;
        }
    }
    m_cursor = l.table->cellAt(l.row, first).firstCursorPosition();
    l.cells.push_back({first, last});
    l.rects.push_back({l.row, first, 1, last - first + 1});
    l.nextColumn = last + 1;
    l.inCell = true;
    m_pendingPar = false;
    m_blockHasText = false;
    m_list = nullptr;
}

void Reader::endCell(int index) {
    closeLevels(index + 1);
    if (index >= static_cast<int>(m_levels.size()) || !m_levels[index].inCell) {
        // A cell beyond its row's definition that holds nothing is no cell (some writers end
        // a row that holds a nested table with more cells than it defines).
        if (index < static_cast<int>(m_levels.size())) {
            TableLevel& l = m_levels[index];
            if (l.table && !l.rowDone && l.def.fresh && !l.def.cells.empty() &&
                l.cellIndex >= static_cast<int>(l.def.cells.size())) {
                ++l.cellIndex;
                return;
            }
        }
        reachLevel(index);
    }
    TableLevel& l = m_levels[index];
    flushText();
    if (!m_pendingPar) applyParagraph(top().para, top().chr);
    m_pendingPar = false;
    l.inCell = false;
    ++l.cellIndex;
}

void Reader::endRow(int index) {
    closeLevels(index + 1);
    if (index >= static_cast<int>(m_levels.size())) return;
    TableLevel& l = m_levels[index];
    if (!l.table || l.rowDone) {  // a row without a cell
        l.rowDefined = false;
        l.def.fresh = false;
        return;
    }
    if (l.inCell) endCell(index);
    finishRow(index);
    m_pendingPar = false;
}

// The row's definition (given before its cells or again after them) sets the widths, the
// space inside the cells, the left edge and the border of the table, and each cell's own
// borders, padding and merges.
int Reader::cellRoom(int index) const {
    if (index < 0 || index >= static_cast<int>(m_levels.size()) || m_levels[index].cells.empty()) return 0;
    const TableLevel& l = m_levels[index];
    const RowCell& cell = l.cells.back();
    int left = 0, right = 0;
    if (l.byEdges && cell.last < static_cast<int>(l.edges.size())) {
        left = cell.first > 0 ? l.edges[cell.first - 1] : l.def.trleft;
        right = l.edges[cell.last];
    } else {
        const int i = static_cast<int>(l.cells.size()) - 1;
        if (i >= static_cast<int>(l.def.cells.size())) return 0;
        left = i > 0 ? l.def.cells[i - 1].right : l.def.trleft;
        right = l.def.cells[i].right;
    }
    return right - left - 2 * std::max(0, l.def.trgaph);
}

void Reader::finishRow(int index) {
    TableLevel& l = m_levels[index];
    const RowDef& def = l.def;
    QTextTable* table = l.table;
    if (l.row == 0 && !l.byEdges && def.fresh && static_cast<int>(def.cells.size()) == table->columns() &&
        std::is_sorted(def.cells.begin(), def.cells.end(),
                       [](const CellDef& a, const CellDef& b) { return a.right + kEdgeSlack < b.right; })) {
        // A definition given after the cells of the first row: its edges are the table's.
        l.edges.clear();
        for (const CellDef& c : def.cells) l.edges.push_back(c.right);
        l.byEdges = true;
    }
    QTextTableFormat tf = table->format();
    QList<QTextLength> widths;
    int previous = def.trleft;
    if (l.byEdges) {
        for (const int x : l.edges) {
            widths.append(QTextLength(QTextLength::FixedLength, std::max(1, x - previous) / kTwipsPerUnit));
            previous = std::max(previous, x);
        }
    } else {
        for (const CellDef& c : def.cells) {
            widths.append(QTextLength(QTextLength::FixedLength, std::max(1, c.right - previous) / kTwipsPerUnit));
            previous = std::max(previous, c.right);
        }
    }
    // A table in a cell is no wider than the cell (a converter may give it the page's width).
    if (const int room = cellRoom(index - 1); room > 0 && !widths.isEmpty()) {
        qreal total = 0;
        for (const QTextLength& w : widths) total += w.rawValue();
        if (total * kTwipsPerUnit > room + kEdgeSlack)
            for (QTextLength& w : widths)
                w = QTextLength(QTextLength::FixedLength, std::max<qreal>(1, std::round(w.rawValue() * kTwipsPerUnit * room / (total * kTwipsPerUnit))) / kTwipsPerUnit);
    }
    if (!widths.isEmpty()) {
        while (widths.size() < table->columns()) widths.append(QTextLength());
        widths.resize(table->columns());
        tf.setColumnWidthConstraints(widths);
    }
    tf.setCellPadding(std::max(0, def.trgaph) / kTwipsPerUnit);
    tf.setLeftMargin(std::max(0, def.trleft) / kTwipsPerUnit);
    tf.setBorder(def.borderSides > 0 ? std::max(15, def.borderWidth) / kTwipsPerUnit : 0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderBrush(QBrush(Qt::black));
    table->setFormat(tf);

    if (def.fresh) {
        auto colour = [this](int index) {
            return index > 0 && index < static_cast<int>(m_colors.size()) && m_colors[index].isValid() ? m_colors[index]
                                                                                                       : QColor(Qt::black);
        };
        const int count = std::min(static_cast<int>(l.cells.size()), static_cast<int>(def.cells.size()));
        // Each cell's own borders and padding.
        for (int i = 0; i < count; ++i) {
            const CellDef& d = def.cells[i];
            QTextTableCell cell = table->cellAt(l.row, l.cells[i].first);
            if (cell.row() != l.row) continue;
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            for (int side = Top; side <= Right; ++side) {
                const BorderDef& b = d.border[side];
                const qreal width = b.given && b.style != 0 ? (b.width > 0 ? b.width : 15) / kTwipsPerUnit : 0;
                const auto style = static_cast<QTextFrameFormat::BorderStyle>(width > 0 ? b.style : 0);
                const QBrush brush(colour(b.colour));
                switch (side) {
                case Top: cf.setTopBorder(width), cf.setTopBorderStyle(style), cf.setTopBorderBrush(brush); break;
                case Left: cf.setLeftBorder(width), cf.setLeftBorderStyle(style), cf.setLeftBorderBrush(brush); break;
                case Bottom:
                    cf.setBottomBorder(width), cf.setBottomBorderStyle(style), cf.setBottomBorderBrush(brush);
                    break;
                default: cf.setRightBorder(width), cf.setRightBorderStyle(style), cf.setRightBorderBrush(brush); break;
                }
                if (d.padding[side] >= 0 && d.paddingUnit[side] == 3) {
                    const qreal pad = std::min(d.padding[side], 1440) / kTwipsPerUnit;
                    switch (side) {
                    case Top: cf.setTopPadding(pad); break;
                    case Left: cf.setLeftPadding(pad); break;
                    case Bottom: cf.setBottomPadding(pad); break;
                    default: cf.setRightPadding(pad); break;
                    }
                }
            }
            cell.setFormat(cf);
        }
        // Cells merged across (\clmrg joins a cell to the one before it) and down (\clvmrg
        // joins a cell to the one above, as wide as it): their rectangles grow.
        auto rectAt = [&](int row, int column) -> CellRect* {
            for (CellRect& r : l.rects)
                if (row >= r.row && row < r.row + r.rows && column >= r.column && column < r.column + r.columns) return &r;
            return nullptr;
        };
        auto drop = [&](CellRect* rect) { l.rects.erase(l.rects.begin() + (rect - l.rects.data())); };
        for (int i = 1; i < count; ++i) {
            if (!def.cells[i].merged) continue;
            CellRect* before = rectAt(l.row, l.cells[i - 1].first);
            CellRect* cell = rectAt(l.row, l.cells[i].first);
            if (!before || !cell || before == cell || before->row != l.row || before->rows != 1 || cell->row != l.row ||
                cell->rows != 1 || cell->column != before->column + before->columns)
                continue;
            before->columns += cell->columns;
            drop(cell);
        }
        for (int i = 0; i < count && l.row > 0; ++i) {
            if (!def.cells[i].vmerged) continue;
            CellRect* cell = rectAt(l.row, l.cells[i].first);
            CellRect* above = rectAt(l.row - 1, l.cells[i].first);
            if (!cell || !above || cell == above || cell->row != l.row || cell->rows != 1 || above->column != cell->column ||
                above->columns != cell->columns || above->row + above->rows != l.row)
                continue;
            ++above->rows;
            drop(cell);
        }
    }
    l.rowDone = true;
    l.rowDefined = false;
    l.def.fresh = false;
    l.cellIndex = 0;
}

void Reader::mergeCells(TableLevel& l) {
    if (!l.table) return;
    for (const CellRect& r : l.rects)
        if ((r.rows > 1 || r.columns > 1) && r.row + r.rows <= l.table->rows() && r.column + r.columns <= l.table->columns())
            l.table->mergeCells(r.row, r.column, r.rows, r.columns);
    l.rects.clear();
}

void Reader::tableWord(Word w, int param, RowDef& def) {
    CellDef& next = def.next;
    auto border = [&]() -> BorderDef* {
        if (def.openSide >= Top && def.openSide <= Right) return &next.border[def.openSide];
        return nullptr;
    };
    auto openBorder = [&](int side) {
        ++def.borderSides;
        def.openSide = side;
        if (side <= Right) next.border[side] = BorderDef{true, 0, 0, 0};
    };
    switch (w) {
    case Word::Cellx:
        next.right = clampInt(param, -31680, 31680);
        if (static_cast<int>(def.cells.size()) < kMaxTableColumns) def.cells.push_back(next);
        next = CellDef{};
        def.openSide = -1;
        break;
    case Word::Trgaph:
    case Word::Trpaddl: def.trgaph = clampInt(param, 0, 1440); break;
    case Word::Trleft: def.trleft = clampInt(param, -31680, 31680); break;
    case Word::TrBrdr: openBorder(4); break;
    case Word::ClBrdrT: openBorder(Top); break;
    case Word::ClBrdrL: openBorder(Left); break;
    case Word::ClBrdrB: openBorder(Bottom); break;
    case Word::ClBrdrR: openBorder(Right); break;
    case Word::Brdrnone:
        if (def.openSide >= 0) --def.borderSides;
        if (BorderDef* b = border()) b->style = 0;
        def.openSide = -1;
        break;
    case Word::Brdrw:
        if (def.openSide >= 0) def.borderWidth = std::max(def.borderWidth, clampInt(param, 0, 1440));
        if (BorderDef* b = border()) b->width = clampInt(param, 0, 1440);
        break;
    case Word::Brdrcf:
        if (BorderDef* b = border()) b->colour = std::max(0, param);
        break;
    case Word::BrdrSolid:
        if (BorderDef* b = border()) b->style = QTextFrameFormat::BorderStyle_Solid;
        break;
    case Word::BrdrDouble:
        if (BorderDef* b = border()) b->style = QTextFrameFormat::BorderStyle_Double;
        break;
    case Word::BrdrDotted:
        if (BorderDef* b = border()) b->style = QTextFrameFormat::BorderStyle_Dotted;
        break;
    case Word::BrdrDashed:
        if (BorderDef* b = border()) b->style = QTextFrameFormat::BorderStyle_Dashed;
        break;
    case Word::ClPadT: next.padding[Top] = clampInt(param, 0, 31680); break;
    case Word::ClPadL: next.padding[Left] = clampInt(param, 0, 31680); break;
    case Word::ClPadB: next.padding[Bottom] = clampInt(param, 0, 31680); break;
    case Word::ClPadR: next.padding[Right] = clampInt(param, 0, 31680); break;
    case Word::ClPadFT: next.paddingUnit[Top] = param; break;
    case Word::ClPadFL: next.paddingUnit[Left] = param; break;
    case Word::ClPadFB: next.paddingUnit[Bottom] = param; break;
    case Word::ClPadFR: next.paddingUnit[Right] = param; break;
    case Word::ClMgf: next.mergeFirst = true; break;
    case Word::ClMrg: next.merged = true; break;
    case Word::ClVmgf: next.vmergeFirst = true; break;
    case Word::ClVmrg: next.vmerged = true; break;
    default: break;
    }
}

// A shape's position: its size is the size its picture is shown at.
void Reader::shapeWord(Word w, int param) {
    if (!m_shape) return;
    const int v = clampInt(param, -31680 * 4, 31680 * 4);
    switch (w) {
    case Word::ShpLeft: m_shape->left = v; break;
    case Word::ShpTop: m_shape->top = v; break;
    case Word::ShpRight: m_shape->right = v; break;
    case Word::ShpBottom: m_shape->bottom = v; break;
    default: break;
    }
}

/// The numbering of a list level: its kind from \levelnfc, the text around its own number
/// from \leveltext (a length, then text in which characters 0..8 stand for the numbers of
/// the levels). A level that shows neither a number nor a bullet is no list.
ListNumbering levelNumbering(const ListLevel& level, int ilvl) {
    ListNumbering numbering;
    numbering.start = level.start;
    QString text;
    if (level.hasText && !level.text.isEmpty())
        text = level.text.mid(1, std::min<qsizetype>(level.text.at(0).unicode(), level.text.size() - 1));
    auto isPlaceholder = [](QChar c) { return c.unicode() < 9; };
    auto showsSomething = [&] {
        return std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return !isPlaceholder(c) && !c.isSpace(); });
    };
    qsizetype own = -1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isPlaceholder(text.at(i)) && (own < 0 || text.at(i).unicode() == ilvl)) own = i;
    const bool numbered = level.nfc != 23 && level.nfc != 255 && (own >= 0 || !level.hasText);
    if (!numbered) {
        if (showsSomething()) numbering.style = QTextListFormat::ListDisc;
        return numbering;
    }
    switch (level.nfc) {
    case 1: numbering.style = QTextListFormat::ListUpperRoman; break;
    case 2: numbering.style = QTextListFormat::ListLowerRoman; break;
    case 3: numbering.style = QTextListFormat::ListUpperAlpha; break;
    case 4: numbering.style = QTextListFormat::ListLowerAlpha; break;
    default: numbering.style = QTextListFormat::ListDecimal; break;
    }
    if (own >= 0) {
        const bool first = std::none_of(text.cbegin(), text.cbegin() + own, isPlaceholder);
        numbering.before = first ? text.left(own) : QString();
        qsizetype end = own + 1;
        while (end < text.size() && !isPlaceholder(text.at(end))) ++end;
        numbering.after = text.mid(own + 1, end - own - 1);
    }
    return numbering;
}

ListNumbering Reader::listNumbering(const ParaProps& para) const {
    if (para.ls > 0) {
        const auto loIndex = m_listByOverride.find(para.ls);
        const ListOverride* lo = loIndex != m_listByOverride.end() ? &m_listOverrides[loIndex->second] : nullptr;
        const auto defIndex = lo ? m_listById.find(lo->listId) : m_listById.end();
        if (defIndex != m_listById.end()) {
            const ListDef* def = &m_listDefs[defIndex->second];
            if (!def->levels.empty()) {
                const int ilvl = std::min(para.ilvl, static_cast<int>(def->levels.size()) - 1);
                ListNumbering numbering = levelNumbering(def->levels[static_cast<std::size_t>(ilvl)], para.ilvl);
                numbering.byLs = true;
                if (const auto start = lo->starts.find(para.ilvl); start != lo->starts.end()) numbering.start = start->second;
                return numbering;
            }
        }
    }
    ListNumbering numbering;
    if (para.pnList != QTextListFormat::ListStyleUndefined) {
        numbering.style = para.pnList;
        numbering.start = para.pnStart;
        numbering.before = para.pnBefore;
        numbering.after = para.pnAfter;
    } else if (para.ls > 0) {
        numbering.style = QTextListFormat::ListDisc;  // a list the document does not define
        numbering.byLs = true;
    }
    return numbering;
}

/// The number in a list item's label ("4.", "(iv)", "C)"), read in the list's own style.
std::optional<int> labelNumber(QString label, const ListNumbering& numbering) {
    label.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!numbering.before.isEmpty() && label.startsWith(numbering.before)) label.remove(0, numbering.before.size());
    if (!numbering.after.isEmpty() && label.endsWith(numbering.after)) label.chop(numbering.after.size());
    if (label.isEmpty() || label.size() > 8) return std::nullopt;
    switch (numbering.style) {
    case QTextListFormat::ListDecimal: {
        bool ok = false;
        const int n = label.toInt(&ok);
        return ok && n >= 0 && n <= 32767 ? std::optional<int>(n) : std::nullopt;
    }
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
        if (label.size() == 1 && label.at(0).isLetter() && label.at(0).unicode() < 128)
            return label.at(0).toUpper().unicode() - u'A' + 1;
        return std::nullopt;
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman: {
        int total = 0;
        int previous = 0;
        for (qsizetype i = label.size() - 1; i >= 0; --i) {
            static const QString kLetters = QStringLiteral("IVXLCDM");
            static const int kValues[] = {1, 5, 10, 50, 100, 500, 1000};
            const qsizetype at = kLetters.indexOf(label.at(i).toUpper());
            if (at < 0) return std::nullopt;
            const int v = kValues[at];
            total += v < previous ? -v : v;
            previous = std::max(previous, v);
        }
        return total > 0 ? std::optional<int>(total) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

QTextList* Reader::listFor(const ParaProps& para, const ListNumbering& numbering) {
    QTextListFormat lf;
    lf.setStyle(numbering.style);
    lf.setIndent(1);
    if (isNumbered(numbering.style)) {
        lf.setNumberPrefix(numbering.before);
        lf.setNumberSuffix(numbering.after);
        if (numbering.start != 1) lf.setProperty(kListStartProperty, numbering.start);
    }
    const QTextBlock block = m_cursor.block();
    if (numbering.byLs) {
        // Numbered through \ls: one list per level, running on through the document.
        const std::pair<int, int> key(para.ls, para.ilvl);
        m_lsLists.erase(m_lsLists.upper_bound(key), m_lsLists.lower_bound({para.ls, 9}));  // levels are 0..8
        QTextList*& list = m_lsLists[key];
        if (list && sameNumbering(list->format(), lf)) {
            list->add(block);
        } else {
            // The label the writer showed for the first item tells where the list starts,
            // also when its list table does not say it.
            if (const std::optional<int> shown = labelNumber(m_listText, numbering);
                shown && *shown != numbering.start && isNumbered(numbering.style)) {
                if (*shown == 1) lf.clearProperty(kListStartProperty);
                else lf.setProperty(kListStartProperty, *shown);
            }
            list = m_cursor.createList(lf);
        }
        return list;
    }
    if (m_list && sameNumbering(m_list->format(), lf)) {
        m_list->add(block);
        return m_list;
    }
    return m_cursor.createList(lf);
}

}  // namespace richtext::rtf_reading
