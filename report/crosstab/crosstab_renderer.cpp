/*
 * Turns a calculated matrix into draw commands for one page at a time. CalcBlock first measures
 * the cell texts and balances caption sizes against the figures, as long as FormatNeeded is set,
 * and then finds the last row and column that fit from RowStart and ColumnStart.
 * CreateDrawCommands relies on that result, so it has to follow CalcBlock for the same block: it
 * walks the cells, collects shapes, texts and lines in member lists and hands them to the page in
 * that order. Sizes live in two places, the header cells of the matrix and the vectors
 * ColumnWidths and RowHeights for the data area, and ColumnWidth and RowHeight hide the
 * difference. The repeating variant reserves room for the header cells on later blocks and draws
 * them again in front of the data.
 */
#include "report/crosstab/crosstab_renderer.h"

#include "report/crosstab/crosstab.h"
#include "report/crosstab/elements.h"

#include "report/model/band.h"
#include "report/model/text_layout.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/paint/text_metrics.h"

#include <QSize>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>
#include <utility>

namespace {

QString message(int aNumber) { return report::MessageText(aNumber); }

/// Pixels of the measuring device to mm-thousandths.
int pixelsToMM(const report::PrinterResolution* aPrinter, int aSelector, int aPixels) {
    // Without a printer the pixels count as screen pixels, the same choice metricsFor makes for
    // its resolution; the two have to agree or the measured sizes come out in the wrong scale.
    return ppToMMThousandths(aPrinter ? TppUnitType::utPrinterPixels : TppUnitType::utScreenPixels, aSelector, aPrinter,
                             float(aPixels));
}

/// A line as the edge it draws: its direction, the coordinate it lies on and its extent along it.
struct Edge {
    // True when the edge runs from top to bottom: at is then an x and from and to are y values;
    // for a horizontal edge it is the other way round.
    bool vertical;
    int at, from, to;
};

// A line command holds the rectangle of a cell and a position that says which side of it is drawn.
// With Left 100 and Width 50, lpRight gives an edge at 150 and lpLeft one at 100, so the right
// side of one cell and the left side of its neighbour compare as equal.
Edge edgeOf(const TppDrawLine& l) {
    switch (l.LinePosition()) {
    case TppLinePositionType::lpLeft: return {true, l.Left(), l.Top(), l.Top() + l.Height()};
    case TppLinePositionType::lpRight: return {true, l.Left() + l.Width(), l.Top(), l.Top() + l.Height()};
    case TppLinePositionType::lpTop: return {false, l.Top(), l.Left(), l.Left() + l.Width()};
    case TppLinePositionType::lpBottom: break;
    }
    // lpBottom leaves the switch and is answered here, which also gives the function a result on
    // every path.
    return {false, l.Top() + l.Height(), l.Left(), l.Left() + l.Width()};
}

int screenPixelsToMM(int aSelector, int aPixels) {
    return ppToMMThousandths(TppUnitType::utScreenPixels, aSelector, nullptr, float(aPixels));
}

}  // namespace

// TppCustomCrossTabRenderer ---------------------------------------------------------------------

TppCustomCrossTabRenderer::TppCustomCrossTabRenderer(TppCrossTab* aCrossTab) : CrossTab(aCrossTab) {}

TppCustomCrossTabRenderer::~TppCustomCrossTabRenderer() = default;

// The base class does no fitting: it remembers the matrix and the printer for later calls and
// reports no height used.
int TppCustomCrossTabRenderer::CalcBlock(TppMatrix* aMatrix, int, int, const report::PrinterResolution* aPrinter) {
    Matrix = aMatrix;
    Printer = aPrinter;
    return 0;
}

void TppCustomCrossTabRenderer::CreateDrawCommands(TppPage*, TppMatrix* aMatrix, int, int) { Matrix = aMatrix; }

// Lets the application handle its messages after each status text, so code of the application can
// run in the middle of the formatting.
void TppCustomCrossTabRenderer::SetStatus(const QString& aText) {
    StatusText = aText;
    if (CrossTab) CrossTab->ProcessMessages();
}

// TppCrossTabRenderer ---------------------------------------------------------------------------

TppCrossTabRenderer::TppCrossTabRenderer(TppCrossTab* aCrossTab)
    : TppCustomCrossTabRenderer(aCrossTab), m_defaultFont(std::make_unique<TppFont>()) {
    StatusText = message(76);
}

TppCrossTabRenderer::~TppCrossTabRenderer() = default;

QString TppCrossTabRenderer::Description() { return message(490); }

TppElement* TppCrossTabRenderer::NamedElement(int c, int r) const {
    const int index = Matrix->GetElementIndex(c, r);
    return index < 0 ? nullptr : CrossTab->GetElement(index);
}

// Falls back to element 0, so a cell without an element of its own still has one to ask for font,
// colour and alignment.
TppElement* TppCrossTabRenderer::CellElement(int c, int r) const {
    const int index = Matrix->GetElementIndex(c, r);
    return CrossTab->GetElement(index < 0 ? 0 : index);
}

const TppFont& TppCrossTabRenderer::FontOf(TppElement* aElement) const {
    return aElement && aElement->Font() ? *aElement->Font() : *m_defaultFont;
}

// A linear search over the fonts met so far, each built once. The resolution is not part of the
// comparison, so an entry belongs to the printer it was made for; CalcBlock empties the list
// before it formats. The metrics sit behind pointers, which keeps a returned reference valid when
// the list grows.
const paint::TextMetrics& TppCrossTabRenderer::metricsFor(const paint::Font& aFont) {
    for (const auto& [font, metrics] : m_metrics)
        if (font == aFont) return *metrics;
    const int dpiX = Printer ? Printer->PixelsPerInchX() : report::ScreenPixelsPerInch();
    const int dpiY = Printer ? Printer->PixelsPerInchY() : report::ScreenPixelsPerInch();
    m_metrics.emplace_back(aFont, std::make_unique<paint::TextMetrics>(aFont, dpiX, dpiY));
    return *m_metrics.back().second;
}

// The width depends on the text but the height on the font alone, so an empty text still gives its
// row a normal height. Both are rounded to whole device pixels before the conversion, and the
// margin is added afterwards in mm-thousandths.
QSize TppCrossTabRenderer::MeasureText(const QString& aText, const TppFont& aFont) {
    const paint::TextMetrics& metrics = metricsFor(aFont.Font());
    const int width = int(std::lround(metrics.TextWidth(aText)));
    const int height = int(std::lround(metrics.Height()));
    return QSize(pixelsToMM(Printer, report::kHorizontal, width) + kMeasureMargin,
                 pixelsToMM(Printer, report::kVertical, height) + kMeasureMargin);
}

// An empty caption is measured as a single W, which keeps its cell from shrinking to the bare
// margin. The size goes into the cell of the matrix, where the later balancing steps read and
// enlarge it.
void TppCrossTabRenderer::MeasureCaptionCell(int c, int r) {
    QString text = GetCellText(c, r);
    if (text.isEmpty()) text = QStringLiteral("W");
    const QSize size = MeasureText(text, FontOf(CellElement(c, r)));
    Matrix->SetWidth(c, r, size.width());
    Matrix->SetHeight(c, r, size.height());
}

// Data columns are found in ColumnWidths, counted from the first one after the headers: with 2
// header columns, column 5 is entry 3. A column without an entry has width 0, and drawCells skips
// it.
int TppCrossTabRenderer::ColumnWidth(int c) const {
    const TppMatrix& m = *Matrix;
    if (c >= m.HeaderColumnCount) {
        const size_t i = size_t(c - m.HeaderColumnCount);
        return i < ColumnWidths.size() ? ColumnWidths[i] : 0;
    }
    // The representative cell of a header column; when the matrix has no such row, the
    // widest cell of the column (the formatting makes them equal).
    int width = 0;
    const int r = m.HeaderColumnCount - 1;
    if (r < m.RowCount())
        width = m.Width(c, r);
    else
        for (int i = 0; i < m.RowCount(); ++i) width = std::max(width, m.Width(c, i));
    // A header column never reports 0: one that was not measured gets the width of 75 screen
    // pixels.
    return width != 0 ? width : screenPixelsToMM(report::kHorizontal, 75);
}

// The counterpart of ColumnWidth: data rows come from RowHeights, counted from the first row after
// the headers, and header rows from the cells of the matrix, with 20 screen pixels in place of 0.
int TppCrossTabRenderer::RowHeight(int r) const {
    const TppMatrix& m = *Matrix;
    if (r >= m.HeaderRowCount) {
        const size_t i = size_t(r - m.HeaderRowCount);
        return i < RowHeights.size() ? RowHeights[i] : 0;
    }
    int height = 0;
    const int c = m.HeaderRowCount - 1;
    if (c < m.ColumnCount())
        height = m.Height(c, r);
    else
        for (int i = 0; i < m.ColumnCount(); ++i) height = std::max(height, m.Height(i, r));
    return height != 0 ? height : screenPixelsToMM(report::kVertical, 20);
}

// Cell text ---------------------------------------------------------------------------------------

QString TppCrossTabRenderer::GetCellText(int c, int r) {
    // The text is built anew on every call, and measuring, merging and drawing all ask for it. The
    // CrossTab calls behind it therefore run several times per cell, and an answer that changes
    // between them leaves sizes and merged captions out of step with what is printed.
    const TppMatrix& m = *Matrix;
    // Total captions lie where a total column crosses the header rows or a total row crosses the
    // header columns; the figures of those columns and rows are ordinary values.
    const bool totalCaption =
        (r < m.HeaderRowCount && m.IsTotalColumn(c)) || (c < m.HeaderColumnCount && m.IsTotalRow(r));
    return totalCaption ? totalCaptionText(c, r) : valueText(c, r);
}

QString TppCrossTabRenderer::valueText(int c, int r) {
    const TppMatrix& m = *Matrix;
    const bool caption = m.IsCaptionCell(c, r);
    // A null caption shows a standard text and a null figure shows nothing. Both return before the
    // DoGet calls, so those never see a null cell.
    if (m.IsNull(c, r)) return caption ? message(68) : QString();
    const QVariant value = m.Value(c, r);
    const TppDataType type = ppDataTypeOfVarType(value);
    TppElement* element = NamedElement(c, r);
    QString format;
    // A display format made for another type is dropped rather than applied: the format stays
    // empty, and ppFormatValue and the calls below receive it that way.
    if (element && ppCompatibleDataTypes(element->GetDataType(), type)) format = element->DisplayFormat();
    // The formatting reads currency as a number.
    const QVariant formatted =
        value.metaType() == QMetaType::fromType<TCurrency>() ? QVariant(double(crosstab::ToFloat(value))) : value;
    QString text = ppFormatValue(format, type, formatted);
    // The caption test comes first, so a header cell that lies in a total column or row counts as
    // a caption. The calls get the value as stored, not the double made for formatting currency.
    if (caption)
        CrossTab->DoGetCaptionText(element, c, r, format, value, text);
    else if (m.IsTotalColumn(c) || m.IsTotalRow(r))
        CrossTab->DoGetTotalValueText(element, c, r, format, value, text);
    else
        CrossTab->DoGetValueText(element, c, r, format, value, text);
    return text;
}

// Builds the caption from up to two parts. With caption East and value caption Amount a subtotal
// reads "East Amount", while a grand total drops the first part and reads "Amount". Without a
// value caption, a subtotal gets the caption followed by the text of message 70 and a grand total
// the caption alone.
QString TppCrossTabRenderer::totalCaptionText(int c, int r) {
    const TppMatrix& m = *Matrix;
    const QString caption = m.Caption(c, r);
    const QString valueCaption = m.ValueCaption(c, r);
    TppElement* element = NamedElement(c, r);
    auto* captionDef = qobject_cast<TppTotalCaptionDef*>(element);
    // A grand total is recognised by the owner of the caption element, so a cell without a
    // TppTotalCaptionDef is treated as a subtotal.
    const bool grand = captionDef && qobject_cast<TppGrandTotal*>(captionDef->Parent());
    QString text;
    if (!valueCaption.isEmpty()) {
        text = grand ? ppBlankText(valueCaption) : ppBlankText(caption) + QLatin1Char(' ') + ppBlankText(valueCaption);
    } else if (!m.IsNull(c, r) && caption.isEmpty()) {
        // A cell that has a value but no caption is shown as a value. valueText makes its own
        // CrossTab call, which is why DoGetTotalCaptionText is left out here.
        return valueText(c, r);
    } else {
        text = grand ? ppBlankText(caption) : ppBlankText(caption) + QLatin1Char(' ') + message(70);
    }
    CrossTab->DoGetTotalCaptionText(element, c, r, text);
    return text;
}

// Formatting --------------------------------------------------------------------------------------

void TppCrossTabRenderer::AddHeight(int c, int aFirstRow, int aCount, int aAmount) {
    // Spreads an amount over consecutive rows and gives the last one the remainder, so nothing is
    // lost in the division: 10 over 3 rows adds 3, 3 and 4. An empty run is left at once, before
    // the division.
    if (aCount <= 0) return;
    TppMatrix& m = *Matrix;
    const int share = aAmount / aCount;
    // A run in the data area has no cell heights of its own, so the amount goes to RowHeights.
    // This lets FormatRows pass c + 1 even from the last header column and reach the data rows.
    const bool toRows = c >= m.HeaderColumnCount && aFirstRow >= m.HeaderRowCount;
    for (int i = 0; i < aCount; ++i) {
        const int amount = i < aCount - 1 ? share : aAmount - share * (aCount - 1);
        const int r = aFirstRow + i;
        if (toRows) {
            const size_t k = size_t(r - m.HeaderRowCount);
            // Rows that were never measured have no entry and are passed over.
            if (k < RowHeights.size()) RowHeights[k] += amount;
        } else {
            m.SetHeight(c, r, m.Height(c, r) + amount);
        }
    }
}

// The same distribution for columns: the last one takes the remainder, and a run in the data area
// changes ColumnWidths. FormatColumns depends on that when it passes the row after the last header
// row.
void TppCrossTabRenderer::AddWidth(int aFirstColumn, int r, int aCount, int aAmount) {
    if (aCount <= 0) return;
    TppMatrix& m = *Matrix;
    const int share = aAmount / aCount;
    const bool toColumns = aFirstColumn >= m.HeaderColumnCount && r >= m.HeaderRowCount;
    for (int i = 0; i < aCount; ++i) {
        const int amount = i < aCount - 1 ? share : aAmount - share * (aCount - 1);
        const int c = aFirstColumn + i;
        if (toColumns) {
            const size_t k = size_t(c - m.HeaderColumnCount);
            if (k < ColumnWidths.size()) ColumnWidths[k] += amount;
        } else {
            m.SetWidth(c, r, m.Width(c, r) + amount);
        }
    }
}

// Sizes the data area: a column becomes as wide as its widest text and a row as tall as its
// tallest, totals included. It has to run before FormatColumns and FormatRows, which compare the
// captions with these vectors and enlarge them.
void TppCrossTabRenderer::FormatValues() {
    SetStatus(message(77));
    TppMatrix& m = *Matrix;
    ColumnWidths.clear();
    RowHeights.clear();
    // With neither column nor row definitions there are no group captions to format, and CalcBlock
    // calls neither of the other two passes. The measuring then starts at cell 0, 0 and the
    // vectors count from there.
    const bool noDimensions = CrossTab->ColumnDefCount() == 0 && CrossTab->RowDefCount() == 0;
    const int c0 = noDimensions ? 0 : m.HeaderColumnCount;
    const int r0 = noDimensions ? 0 : m.HeaderRowCount;
    for (int c = c0; c < m.ColumnCount(); ++c)
        for (int r = r0; r < m.RowCount(); ++r) {
            // The status changes at every tenth column and row only, since each change also
            // processes messages.
            if (c % 10 == 0 && r % 10 == 0) {
                QString status = message(78);
                // The first replacement removes the first placeholder, so the second search finds
                // the next one: column first, then row.
                status.replace(status.indexOf(QLatin1String("<count>")), 7, QString::number(c));
                status.replace(status.indexOf(QLatin1String("<count>")), 7, QString::number(r));
                SetStatus(status);
            }
            const QSize size = MeasureText(GetCellText(c, r), FontOf(CellElement(c, r)));
            const size_t ci = size_t(c - c0), ri = size_t(r - r0);
            if (ColumnWidths.size() <= ci) ColumnWidths.resize(ci + 1, 0);
            if (RowHeights.size() <= ri) RowHeights.resize(ri + 1, 0);
            ColumnWidths[ci] = std::max(ColumnWidths[ci], size.width());
            RowHeights[ri] = std::max(RowHeights[ri], size.height());
        }
    // No caption pass follows in this case, so the measured sizes are also written to the cells of
    // column 0.
    if (noDimensions && m.ColumnCount() > 0)
        for (int r = 0; r < m.RowCount(); ++r) {
            m.SetHeight(0, r, size_t(r) < RowHeights.size() ? RowHeights[size_t(r)] : 0);
            m.SetWidth(0, r, ColumnWidths.empty() ? 0 : ColumnWidths[0]);
        }
}

// The order of the steps matters. Texts are measured before anything is compared; merging decides
// through ShowText where a caption starts, and the width step reads its runs from that; the field
// labels come after it because they are laid over the final column widths. FormatValues must have
// filled ColumnWidths before.
void TppCrossTabRenderer::FormatColumns() {
    TppMatrix& m = *Matrix;
    const int hc = m.HeaderColumnCount, hr = m.HeaderRowCount, cc = m.ColumnCount(), rc = m.RowCount();
    const int columnDefs = CrossTab->ColumnDefCount();
    const int valueDefs = CrossTab->ValueDefCount();
    const bool rowDefs = CrossTab->RowDefCount() > 0;

    // 1. Caption text sizes.
    SetStatus(message(84));
    for (int c = rowDefs ? hc : 0; c < cc; ++c)
        for (int r = 0; r < hr; ++r) MeasureCaptionCell(c, r);
    if (valueDefs == 1)
        MeasureCaptionCell(0, 0);
    else if (!rowDefs)
        for (int r = hr; r < rc; ++r) MeasureCaptionCell(0, r);

    // 2. Equal captions side by side merge into one.
    SetStatus(message(85));
    // The grand total column is the last one and stays out of the merging.
    const int g = CrossTab->HasColumnGrandTotal() ? 1 : 0;
    // The last header row is left out: captions there belong to single columns and stay separate
    // even when their texts are equal.
    for (int r = 0; r < hr - 1; ++r) {
        QString previous;
        // Starts at -2 so that reset + 1 is no column until a total has been met.
        int reset = -2;
        for (int c = hc; c < cc - g; ++c) {
            if (m.IsTotalColumn(c)) {
                // A total of a level above this row ends the run: its cell belongs to the total's
                // own caption, and the caption after it has to be shown again even if the text is
                // the same. Totals of this level or deeper, and those without a level, lie inside
                // the group and may merge.
                const int level = m.Level(c, hr - 1);
                if (level != -1 && level < r) {
                    reset = c;
                    previous.clear();
                    continue;
                }
            }
            const QString text = GetCellText(c, r);
            // Sides are numbered 0 left, 1 right, 2 top, 3 bottom. With 1996, 1996, 1997 in three
            // columns, the second hides its text and left line, the first loses its right line,
            // and the third starts a new caption.
            if (text == previous) {
                m.SetShowText(c, r, false);
                m.SetGridLine(c, r, 0, false);
                // Right after a total and in the first data column the left neighbour is not part
                // of the run, so its right line stays. An empty text can get here in both places,
                // because previous starts empty and is cleared at a total.
                if (c != reset + 1 && c != hc) m.SetGridLine(c - 1, r, 1, false);
            }
            previous = text;
        }
    }

    // 3. A total caption spans down to the last header row.
    SetStatus(message(86));
    // The cells under the label keep their text but hide it, and the line between each pair is
    // removed from both sides, since either cell alone would still draw it.
    for (int c = 0; c < cc; ++c) {
        if (!m.IsTotalColumn(c)) continue;
        const int first = m.FirstTotalLabelRow(c);
        for (int r = first + 1; r < hr; ++r) {
            m.SetShowText(c, r, false);
            m.SetGridLine(c, r, 2, false);
            m.SetGridLine(c, r - 1, 3, false);
        }
    }

    // 4. Caption widths against the widths below them.
    SetStatus(message(87));
    if (columnDefs > 0) {
        SetStatus(message(88));
        for (int c = hc; c < cc; ++c) {
            // The label of a total and the figures under it share one column, so both take the
            // larger width. The run logic further down then leaves total columns out.
            if (!m.IsTotalColumn(c)) continue;
            const int label = m.FirstTotalLabelRow(c);
            const size_t k = size_t(c - hc);
            if (k >= ColumnWidths.size()) continue;
            const int width = std::max(m.Width(c, label), ColumnWidths[k]);
            m.SetWidth(c, label, width);
            ColumnWidths[k] = width;
        }
    }
    if (hr >= 2) {
        // Goes from the top row down because a caption wider than its span pushes the excess into
        // the row below, which the next turn then compares in its widened state. From the last
        // header row the excess lands in ColumnWidths.
        for (int r = 1; r < hr; ++r) {
            int start = -1, captionWidth = 0, spanWidth = 0, count = 0;
            auto below = [&](int c) {
                if (r < hr - 1) return m.Width(c, r + 1);
                const size_t k = size_t(c - hc);
                return k < ColumnWidths.size() ? ColumnWidths[k] : 0;
            };
            // Ends the current run and widens whichever side is narrower. A caption of 900 over
            // three columns of 200 spans 600, so the missing 300 is shared out as 100 for each
            // column below.
            auto close = [&] {
                if (captionWidth > 0 && count > 0) {
                    if (captionWidth < spanWidth)
                        AddWidth(start, r, count, spanWidth - captionWidth);
                    else if (captionWidth > spanWidth)
                        AddWidth(start, r + 1, count, captionWidth - spanWidth);
                }
                captionWidth = 0;
                count = 0;
            };
            for (int c = hc; c < cc; ++c) {
                // A total column ends the run. Hidden cells to its right find count at 0 and join
                // no run until the next shown caption.
                if (m.IsTotalColumn(c)) {
                    close();
                } else if (m.ShowText(c, r)) {
                    close();
                    start = c;
                    captionWidth = m.Width(c, r);
                    spanWidth = below(c);
                    count = 1;
                } else if (count > 0) {
                    spanWidth += below(c);
                    ++count;
                }
            }
            close();
        }
    }

    // 5. Caption heights of the column captions and of the total captions beside them.
    SetStatus(message(91));
    if (cc > hc && hr > 1) {
        // H holds the tallest ordinary caption of each header row, T the tallest total caption for
        // each row from 1 on. Row 0 carries the field labels and is sized in the next step.
        std::vector<int> H(size_t(hr), 0);
        std::vector<int> T(size_t(std::max(columnDefs - 1, 0)), 0);
        bool anyTotal = false;
        for (int c = hc; c < cc; ++c) {
            const bool total = m.IsTotalColumn(c);
            anyTotal = anyTotal || total;
            for (int r = 1; r < hr; ++r)
                if (!total) H[size_t(r)] = std::max(H[size_t(r)], m.Height(c, r));
            if (total)
                for (size_t k = 0; k < T.size(); ++k)
                    if (int(k) + 1 < hr) T[k] = std::max(T[k], m.Height(c, int(k) + 1));
        }
        for (int c = hc; c < cc; ++c)
            if (!m.IsTotalColumn(c))
                for (int r = 1; r < hr; ++r) m.SetHeight(c, r, H[size_t(r)]);
        // A total label starting in row k + 1 spans down to the last header row, so a difference
        // is spread over all those rows, on the side that is shorter. With H 400, T 700 and three
        // rows left, each row of the ordinary columns grows by 100.
        for (size_t k = 0; k < T.size(); ++k) {
            if (int(k) + 1 >= hr) break;
            const int h = H[k + 1];
            // Without any total column T holds zeros; taking h instead makes both comparisons
            // false.
            const int t = anyTotal ? T[k] : h;
            const int rows = hr - 1 - int(k);
            for (int c = hc; c < cc; ++c) {
                const bool total = m.IsTotalColumn(c);
                if (h < t && !total) AddHeight(c, int(k) + 1, rows, t - h);
                if (t < h && total) AddHeight(c, int(k) + 1, rows, h - t);
            }
        }
    }

    // 6. The field labels of the column definitions in row 0.
    SetStatus(message(89));
    {
        const int last = std::min(hc + columnDefs, cc);
        int tallest = 0;
        for (int c = 0; c < last; ++c) tallest = std::max(tallest, m.Height(c, 0));
        for (int c = 0; c < last; ++c) m.SetHeight(c, 0, tallest);
        // The labels are measured and taken out first and set again below, because a label can
        // need several columns and then moves the ones after it to the right.
        std::vector<int> needed;
        for (int k = 0; k < columnDefs && hc + k < cc; ++k) {
            MeasureCaptionCell(hc + k, 0);
            needed.push_back(m.Width(hc + k, 0));
            m.SetValue(hc + k, 0, QString());
            m.SetShowText(hc + k, 0, false);
        }
        // Each label takes as many columns as its text needs: one of 1200 over columns of 500 adds
        // up 500, 1000 and 1500, covers three columns and leaves the fourth to the next label.
        // Labels for which no column is left are not set again.
        int j = hc;
        for (size_t k = 0; k < needed.size() && j < cc; ++k) {
            const QString name = CrossTab->ColumnDefs(int(k))->GetName();
            m.SetValue(j, 0, name);
            m.SetShowText(j, 0, true);
            m.SetElementIndex(j, 0, 0);
            m.SetWidth(j, 0, ColumnWidth(j));
            int accumulated = ColumnWidth(j);
            while (j < cc && accumulated < needed[k]) {
                m.SetGridLine(j, 0, 1, false);
                ++j;
                if (j < cc) {
                    // The covered column gets the same name with its text hidden; drawCell extends
                    // a caption only into hidden cells with an equal text.
                    m.SetValue(j, 0, name);
                    m.SetShowText(j, 0, false);
                    m.SetWidth(j, 0, accumulated);
                    m.SetGridLine(j, 0, 0, false);
                    accumulated += ColumnWidth(j);
                }
            }
            ++j;
        }
        // The columns behind the last label lose the lines between them, so the rest of row 0
        // looks like one empty cell.
        for (int c = j; c < cc - 1; ++c) {
            m.SetGridLine(c, 0, 1, false);
            m.SetGridLine(c + 1, 0, 0, false);
        }
    }

    // 7. The value names in column 0 are equally wide.
    if (!rowDefs && valueDefs > 1) {
        SetStatus(message(90));
        int widest = 0;
        for (int r = 0; r < rc; ++r) widest = std::max(widest, m.Width(0, r));
        for (int r = 0; r < rc; ++r) m.SetWidth(0, r, widest);
    }
}

// The counterpart of FormatColumns for the captions at the left, with RowHeights in the place of
// ColumnWidths. It runs after FormatColumns, whose row 0 it leaves alone when there are column
// definitions.
void TppCrossTabRenderer::FormatRows() {
    TppMatrix& m = *Matrix;
    const int hc = m.HeaderColumnCount, hr = m.HeaderRowCount, rc = m.RowCount();
    const int rowDefs = CrossTab->RowDefCount();
    const int valueDefs = CrossTab->ValueDefCount();
    const bool columnDefs = CrossTab->ColumnDefCount() > 0;

    // 1. Caption text sizes.
    SetStatus(message(79));
    // With column definitions row 0 is skipped: FormatColumns has already made its heights equal,
    // and measuring again would undo that.
    for (int c = 0; c < hc; ++c)
        for (int r = columnDefs ? 1 : 0; r < rc; ++r) MeasureCaptionCell(c, r);

    // 2. Equal captions one below the other merge into one.
    SetStatus(message(80));
    // The grand total rows at the bottom stay out of the merging.
    const int g = CrossTab->VisibleRowGrandTotalCount();
    for (int c = 0; c < hc; ++c) {
        QString previous;
        int reset = -2;
        // Counts the ordinary rows since the last total or forced break, to find where the rows of
        // one group end when each group has a row per value definition.
        int counter = 0;
        for (int r = hr; r < rc - g; ++r) {
            const bool total = m.IsTotalRow(r);
            bool takesPart = true;
            if (total) {
                const int level = m.Level(hc - 1, r);
                // The row test mirrors the one for columns: a total takes part in columns left of
                // its level and ends the run in the others.
                takesPart = level == -1 || level > c;
                if (takesPart) counter = 0;
            } else {
                ++counter;
            }
            // Keeps neighbouring groups apart although their captions are equal. With two value
            // definitions the rows count 1, 2, 3; at 3 the remainder of 2 by 2 is 0 and a new
            // caption starts. The last branch sets the counter to 1 for that row, so the next
            // break comes two rows later.
            if (valueDefs > 1 && c >= hc - 2 && takesPart && counter > 1 && (counter - 1) % valueDefs == 0) {
                takesPart = false;
                counter = 0;
            }
            if (takesPart) {
                const QString text = GetCellText(c, r);
                if (text == previous) {
                    m.SetShowText(c, r, false);
                    m.SetGridLine(c, r, 2, false);
                    if (r != reset + 1 && r != hr) m.SetGridLine(c, r - 1, 3, false);
                }
                previous = text;
            } else if (total) {
                reset = r;
                previous.clear();
            } else {
                // The row starts a new caption: it keeps its text and lines, and the rows after it
                // are compared with it.
                previous = GetCellText(c, r);
                ++counter;
            }
        }
    }

    // 3. A total caption spans to the last header column.
    SetStatus(message(81));
    // The label of a total row stretches right to the last header column; the line between two of
    // its cells is removed from both sides.
    for (int r = 0; r < rc; ++r) {
        if (!m.IsTotalRow(r)) continue;
        const int first = m.FirstTotalLabelColumn(r);
        for (int c = first + 1; c < hc; ++c) {
            m.SetShowText(c, r, false);
            m.SetGridLine(c, r, 0, false);
            m.SetGridLine(c - 1, r, 1, false);
        }
    }

    // 4. Caption heights against the heights beside them.
    SetStatus(message(81));
    SetStatus(message(82));
    // A total row is one line of label and figures, so both take the larger height before the runs
    // are compared.
    for (int r = hr; r < rc; ++r) {
        if (!m.IsTotalRow(r)) continue;
        const int label = m.FirstTotalLabelColumn(r);
        const size_t k = size_t(r - hr);
        if (k >= RowHeights.size()) continue;
        const int height = std::max(m.Height(label, r), RowHeights[k]);
        m.SetHeight(label, r, height);
        RowHeights[k] = height;
    }
    // Goes from left to right because a caption taller than its rows passes the excess to the
    // column at its right, which is compared next. Out of the last header column the excess ends
    // up in RowHeights.
    for (int c = 0; c < hc; ++c) {
        int start = -1, captionHeight = 0, spanHeight = 0, count = 0;
        auto beside = [&](int r) {
            if (c < hc - 1) return m.Height(c + 1, r);
            const size_t k = size_t(r - hr);
            return k < RowHeights.size() ? RowHeights[k] : 0;
        };
        auto close = [&] {
            if (captionHeight > 0 && count > 0) {
                if (captionHeight < spanHeight)
                    AddHeight(c, start, count, spanHeight - captionHeight);
                else if (captionHeight > spanHeight)
                    AddHeight(c + 1, start, count, captionHeight - spanHeight);
            }
            captionHeight = 0;
            count = 0;
        };
        // The first data row exists only when the matrix has more rows than headers, so it is
        // tested before its text is read.
        QString runText = hr < rc ? GetCellText(c, hr) : QString();
        for (int r = hr; r < rc; ++r) {
            const QString text = GetCellText(c, r);
            // ShowText alone is not enough to find the end of a run: a hidden cell with another
            // text, such as one a total label stretches into, would otherwise add its height to
            // the caption above it.
            if (text != runText) {
                // A new text closes the run; the row starts the next one when it shows its text.
                close();
                runText = text;
            }
            if (m.ShowText(c, r)) {
                close();
                start = r;
                captionHeight = m.Height(c, r);
                spanHeight = beside(r);
                count = 1;
            } else if (count > 0) {
                spanHeight += beside(r);
                ++count;
            }
        }
        close();
    }

    // 5. Caption widths of the row captions and of the total captions beside them.
    SetStatus(message(83));
    if (hc > 0) {
        // W holds the widest ordinary caption of each header column. Totals are kept apart because
        // their labels may stretch over several columns.
        std::vector<int> W(size_t(hc), 0);
        // Total captions starting in every row definition's column, the last one's too: a
        // "Grand Total" beside one row dimension of short values was cut to the column.
        std::vector<int> T(size_t(std::max(rowDefs, 0)), 0);
        bool anyTotal = false;
        for (int r = 0; r < rc; ++r) {
            const bool total = m.IsTotalRow(r);
            anyTotal = anyTotal || total;
            for (int c = 0; c < hc; ++c) {
                if (!total) W[size_t(c)] = std::max(W[size_t(c)], m.Width(c, r));
                else if (size_t(c) + 1 < T.size() || (size_t(c) + 1 == T.size() && m.ShowText(c, r)))
                    T[size_t(c)] = std::max(T[size_t(c)], m.Width(c, r));  // the last: captions that start there
            }
        }
        // With a single value definition its caption stands in cell 0, 0 above all header columns,
        // so together they must be at least that wide. If it needs 1000 and two columns add up to
        // 700, each grows by 150.
        if (valueDefs == 1) {
            int sum = 0;
            for (int w : W) sum += w;
            const int wanted = m.Width(0, 0);
            if (sum < wanted) {
                const int difference = wanted - sum;
                const int share = difference / hc;
                for (int c = 0; c < hc; ++c) W[size_t(c)] += c < hc - 1 ? share : difference - share * (hc - 1);
            }
        }
        // Gives every cell of a header column the same width, total rows included, since
        // ColumnWidth may read it from a single row.
        for (int c = 0; c < hc; ++c)
            for (int r = 0; r < rc; ++r) m.SetWidth(c, r, W[size_t(c)]);
        // A total label that starts in column k has the columns from k to the last header column
        // to itself. If it needs 900 and two columns offer 600, the ordinary rows gain 150 in each
        // of them; the cells of the total rows are left as they are.
        for (size_t k = 0; k < T.size() && int(k) < hc; ++k) {
            int s = 0;
            for (int c = int(k); c < hc; ++c) s += W[size_t(c)];
            // Without any total row T holds zeros, and s in its place means nothing is added.
            const int t = anyTotal ? T[k] : s;
            if (s < t)
                for (int r = 0; r < rc; ++r)
                    if (!m.IsTotalRow(r)) AddWidth(int(k), r, hc - int(k), t - s);
        }
    }

    // 6. Without column definitions the header rows are equally tall across.
    SetStatus(message(83));
    // FormatColumns does not run in this case, so the header rows get their common height here,
    // over the header columns and the first data column.
    if (!columnDefs)
        for (int r = 0; r < hr; ++r) {
            int tallest = 0;
            for (int c = 0; c <= hc && c < m.ColumnCount(); ++c) tallest = std::max(tallest, m.Height(c, r));
            for (int c = 0; c <= hc && c < m.ColumnCount(); ++c) m.SetHeight(c, r, tallest);
        }
}

// Fitting a block -------------------------------------------------------------------------------

int TppCrossTabRenderer::fitRows(int aUsed, int aAvailable) {
    // Adds whole rows from RowStart until the next would pass the available height, and returns
    // the height used including aUsed. With 1000 available, 200 used and rows of 300, two rows
    // fit, RowEnd is RowStart + 1 and the result is 800.
    int used = aUsed;
    RowEnd = RowStart;
    const int rows = Matrix->RowCount();
    while (RowEnd < rows) {
        const int h = RowHeight(RowEnd);
        if (used + h > aAvailable) break;
        used += h;
        ++RowEnd;
    }
    // RowEnd is inclusive, so it steps back from the row that did not fit. RowEnd < RowStart means
    // an empty block.
    --RowEnd;
    if (RowEnd < RowStart && ForceFit && RowStart < rows) {
        // Not even one row fits a fresh page: it is printed cut at the edge.
        RowEnd = RowStart;
        // Reports the whole space as used, since the cut row reaches down to the edge.
        used = aAvailable;
    }
    return used;
}

int TppCrossTabRenderer::fitColumns(int aUsed, int aAvailable) {
    // The same for columns and ColumnEnd: whole columns as long as they fit, and a first one cut
    // at the edge when ForceFit asks for it.
    int used = aUsed;
    ColumnEnd = ColumnStart;
    const int columns = Matrix->ColumnCount();
    while (ColumnEnd < columns) {
        const int w = ColumnWidth(ColumnEnd);
        if (used + w > aAvailable) break;
        used += w;
        ++ColumnEnd;
    }
    --ColumnEnd;
    if (ColumnEnd < ColumnStart && ForceFit && ColumnStart < columns) {
        ColumnEnd = ColumnStart;
        used = aAvailable;
    }
    return used;
}

int TppCrossTabRenderer::CalcBlock(TppMatrix* aMatrix, int aAvailableHeight, int aAvailableWidth,
                                   const report::PrinterResolution* aPrinter) {
    // RowStart and ColumnStart choose the block and must be set before the call. The space is
    // remembered because CreateDrawCommands derives the clipping edges from it.
    Matrix = aMatrix;
    Printer = aPrinter;
    m_availableHeight = aAvailableHeight;
    m_availableWidth = aAvailableWidth;
    // The sizes hold for the whole matrix, so they are worked out once and reused by the blocks
    // that follow. FormatValues comes first because the other two passes start from its widths and
    // heights.
    if (FormatNeeded) {
        m_metrics.clear();
        FormatValues();
        if (CrossTab->ColumnDefCount() > 0) FormatColumns();
        if (CrossTab->RowDefCount() > 0) FormatRows();
        FormatNeeded = false;
    }
    const int used = fitRows(0, aAvailableHeight);
    fitColumns(0, aAvailableWidth);
    return used;
}

int TppCrossTabRenderer::headerRowsHeight() const {
    int height = 0;
    for (int r = 0; r < Matrix->HeaderRowCount; ++r) height += RowHeight(r);
    return height;
}

int TppCrossTabRenderer::headerColumnsWidth() const {
    int width = 0;
    for (int c = 0; c < Matrix->HeaderColumnCount; ++c) width += ColumnWidth(c);
    return width;
}

int TppCTRendererRepeatCaptions::CalcBlock(TppMatrix* aMatrix, int aAvailableHeight, int aAvailableWidth,
                                           const report::PrinterResolution* aPrinter) {
    // The first block contains the headers as ordinary rows and columns, so nothing has to be
    // reserved, and formatting is left to the base class. Further blocks need the sizes it made.
    if ((ColumnStart == 0 && RowStart == 0) || FormatNeeded || !Matrix)
        return TppCrossTabRenderer::CalcBlock(aMatrix, aAvailableHeight, aAvailableWidth, aPrinter);
    m_availableHeight = aAvailableHeight;
    m_availableWidth = aAvailableWidth;
    int rowsUsed = 0;
    // Header rows are repeated above a block that starts further down, header columns beside one
    // that starts further right; each direction is decided on its own. Their size counts as used
    // before the first data row or column is fitted.
    if (RowStart > 0) {
        rowsUsed = headerRowsHeight();
        if (rowsUsed >= aAvailableHeight) rowsUsed = 0;
    }
    int columnsUsed = 0;
    if (ColumnStart > 0) {
        columnsUsed = headerColumnsWidth();
        if (columnsUsed >= aAvailableWidth) columnsUsed = 0;
    }
    const int used = fitRows(rowsUsed, aAvailableHeight);
    fitColumns(columnsUsed, aAvailableWidth);
    return used;
}

// Drawing -----------------------------------------------------------------------------------------

int TppCrossTabRenderer::Line::start() const { return vertical ? command->Top() : command->Left(); }

int TppCrossTabRenderer::Line::end() const {
    return vertical ? command->Top() + command->Height() : command->Left() + command->Width();
}

// Moves only the far end. The start stays, so an end before it would make the size negative;
// addLine calls this only with an end beyond the present one.
void TppCrossTabRenderer::Line::extendTo(int aEnd) {
    if (vertical)
        command->SetHeight(aEnd - command->Top());
    else
        command->SetWidth(aEnd - command->Left());
}

// Moves the lines with the ownership of their commands. Committed lines follow stricter rules in
// addLine and are no longer stretched over a gap.
void TppCrossTabRenderer::commit(std::multimap<QString, Line>& aPending, std::multimap<QString, Line>& aCommitted) {
    for (auto& [key, line] : aPending) aCommitted.emplace(key, line);
    aPending.clear();
}

// Depends on a CalcBlock for the same block, which sets the last row and column and the available
// space. The commands are first collected in the member lists and reach the page at the end, in
// three layers.
void TppCrossTabRenderer::CreateDrawCommands(TppPage* aPage, TppMatrix* aMatrix, int aLeft, int aTop) {
    Matrix = aMatrix;
    m_clipLeft = aLeft;
    m_clipTop = aTop;
    m_clipRight = aLeft + m_availableWidth;
    m_clipBottom = aTop + m_availableHeight;
    // Empties the lists on every way out, an exception from a call made while drawing included.
    // Commands already passed on were replaced by null in their list, and deleting null does
    // nothing.
    struct Working {
        TppCrossTabRenderer* r;
        ~Working() {
            // Commands not handed to the page yet belong to nobody else.
            for (TppDrawShape* s : r->m_shapes) delete s;
            for (TppDrawText* t : r->m_texts) delete t;
            for (auto* list : {&r->m_pendingVertical, &r->m_committedVertical, &r->m_pendingHorizontal,
                               &r->m_committedHorizontal})
                for (auto& entry : *list) delete entry.second.command;
            r->m_shapes.clear();
            r->m_texts.clear();
            r->m_pendingVertical.clear();
            r->m_committedVertical.clear();
            r->m_pendingHorizontal.clear();
            r->m_committedHorizontal.clear();
        }
    } working{this};
    // The numbers are taken ahead because drawing goes column by column and leaves out empty
    // texts; numbers taken at the first text of a row would not follow the order of the rows.
    m_rowSaveNo.clear();
    if (TppBand* band = CrossTab->Band(); aPage && band && band->Save()) {
        // One record per printed row, in the order of the rows (repeated header rows first).
        if (RowStart > 0)
            for (int r = 0; r < Matrix->HeaderRowCount; ++r) m_rowSaveNo[r] = aPage->TakeBandOutputNo();
        for (int r = RowStart; r <= RowEnd; ++r) m_rowSaveNo[r] = aPage->TakeBandOutputNo();
    }
    // Copies, because DrawBlock moves the position it is given.
    int left = aLeft, top = aTop;
    DrawBlock(aPage, left, top);
    // Each command carries the cross-tab's band, as a component's own commands do.
    QObject* band = CrossTab->Band();
    // Backgrounds go to the page before the texts, and lines come last, so a fill is not laid over
    // a text of the block.
    for (TppDrawShape*& s : m_shapes) {
        s->SetBand(band);
        // The pointer leaves the list before the page gets the command, so the guard above cannot
        // delete it a second time.
        std::exchange(s, nullptr)->SetPage(aPage);
    }
    m_shapes.clear();
    for (TppDrawText*& t : m_texts) {
        t->SetBand(band);
        std::exchange(t, nullptr)->SetPage(aPage);
    }
    m_texts.clear();
    commit(m_pendingVertical, m_committedVertical);
    commit(m_pendingHorizontal, m_committedHorizontal);
    // The edges the page holds already in the same look: where the block meets another one
    // on this page (the cross-tab printed for the previous master record ends where this one
    // starts, a cross-tab of another band right above), the shared edge is drawn once.
    std::map<std::pair<bool, int>, std::vector<std::pair<int, int>>> drawn;
    // A new line with its default look serves as the pattern. addLine changes nothing but position
    // and size, so only lines of this look can replace one of the grid.
    const TppDrawLine look;
    auto sameLook = [&](const TppDrawLine& l) {
        return l.Pen() == look.Pen() && l.Weight() == look.Weight() && l.LineStyle() == look.LineStyle();
    };
    if (aPage && CrossTab->GridLines())
        for (int i = 0; i < aPage->GetDrawCommandCount(); ++i)
            if (auto* l = qobject_cast<TppDrawLine*>(aPage->GetDrawCommand(i)); l && sameLook(*l)) {
                const Edge e = edgeOf(*l);
                drawn[{e.vertical, e.at}].emplace_back(e.from, e.to);
            }
    // The same map also collects the lines of this block as they are handed over, so overlapping
    // lines within the block are drawn once as well.
    for (auto* list : {&m_committedVertical, &m_committedHorizontal}) {
        for (auto& entry : *list) {
            TppDrawLine* line = std::exchange(entry.second.command, nullptr);
            if (!CrossTab->GridLines()) {
                delete line;
                continue;
            }
            const Edge e = edgeOf(*line);
            auto& covered = drawn[{e.vertical, e.at}];
            std::sort(covered.begin(), covered.end());
            std::vector<std::pair<int, int>> parts;
            int from = e.from;
            // Cuts the covered stretches out of the edge; it relies on the sorting. An edge from 0
            // to 1000 with 200 to 500 and 400 to 700 covered leaves 0 to 200 and 700 to 1000.
            for (const auto& [a, b] : covered) {
                if (b <= from) continue;
                if (a >= e.to) break;
                if (a > from) parts.emplace_back(from, a);
                from = std::max(from, b);
            }
            if (from < e.to) parts.emplace_back(from, e.to);
            for (size_t k = 0; k < parts.size(); ++k) {
                // The first remaining stretch reuses the command, further ones need a command of
                // their own. Only the extent along the line is replaced afterwards, so the side
                // and its coordinate stay the same.
                TppDrawLine* part = line;
                if (k > 0) {
                    part = new TppDrawLine(nullptr);
                    part->SetLinePosition(line->LinePosition());
                    part->SetLeft(line->Left());
                    part->SetTop(line->Top());
                    part->SetWidth(line->Width());
                    part->SetHeight(line->Height());
                }
                if (e.vertical) {
                    part->SetTop(parts[k].first);
                    part->SetHeight(parts[k].second - parts[k].first);
                } else {
                    part->SetLeft(parts[k].first);
                    part->SetWidth(parts[k].second - parts[k].first);
                }
                part->SetBand(band);
                part->SetPage(aPage);
            }
            // The edge is completely there already; no part took the command over, so it is freed
            // here.
            if (parts.empty()) delete line;
            covered.emplace_back(e.from, e.to);
        }
        list->clear();
    }
}

void TppCrossTabRenderer::DrawBlock(TppPage* aPage, int& aLeft, int& aTop) {
    drawCells(aPage, ColumnStart, ColumnEnd, RowStart, RowEnd, aLeft, aTop);
}

void TppCrossTabRenderer::drawCells(TppPage* aPage, int aFirstColumn, int aLastColumn, int aFirstRow, int aLastRow,
                                    int& aLeft, int& aTop) {
    // Draws column by column and returns the position behind the last cell drawn, which DrawBlock
    // of the repeating renderer uses to place the next area.
    int x = aLeft;
    int y = aTop;
    for (int c = aFirstColumn; c <= aLastColumn; ++c) {
        int w = ColumnWidth(c);
        // Columns without a width are passed over, while one that starts at or beyond the edge of
        // the block ends the loop; the last one before it is cut.
        if (w == 0) continue;
        w = std::min(w, m_clipRight - x);
        if (w <= 0) break;
        y = aTop;
        for (int r = aFirstRow; r <= aLastRow; ++r) {
            int h = RowHeight(r);
            if (h == 0) continue;
            h = std::min(h, m_clipBottom - y);
            if (h <= 0) break;
            drawCell(aPage, c, r, x, y, w, h);
            y += h;
        }
        x += w;
    }
    aLeft = x;
    aTop = y;
}

void TppCrossTabRenderer::drawCell(TppPage* aPage, int c, int r, int x, int y, int w, int h) {
    TppMatrix& m = *Matrix;
    TppElement* element = CellElement(c, r);
    // Called before colour, font and alignment are read, so a change made to the element there
    // shows in this very cell.
    CrossTab->DoFormatCell(element, c, r);

    // Background.
    if (element && element->Color() != paint::clWhite) {
        const int p = pixelsToMM(Printer, report::kHorizontal, 1);
        const int q = pixelsToMM(Printer, report::kVertical, 1);
        auto* shape = new TppDrawShape(nullptr);
        shape->SetShapeType(TShapeType::stRectangle);
        paint::Brush brush = shape->Brush();
        brush.Color = element->Color();
        shape->SetBrush(brush);
        paint::Pen pen = shape->Pen();
        pen.Style = paint::TPenStyle::psClear;
        shape->SetPen(pen);
        // One pixel over the neighbour to the left and above, never out of the block (at the
        // top of a page, in its margin).
        const int left = std::max(x - p, m_clipLeft), top = std::max(y - q, m_clipTop);
        shape->SetLeft(left);
        shape->SetTop(top);
        shape->SetWidth(x + w - left);
        shape->SetHeight(y + h - top);
        m_shapes.push_back(shape);
    }

    // Grid lines.
    if (CrossTab->GridLines()) {
        // A pending line is lengthened to the next cell without asking whether the two touch.
        // Committing the lines at a total stops them there, so they do not run on through cells
        // that have switched theirs off.
        if (m.IsTotalRow(r))
            commit(m_pendingVertical, m_committedVertical);
        else if (m.IsTotalColumn(c))
            commit(m_pendingHorizontal, m_committedHorizontal);
        bool flags[4];
        if (m.IsCaptionCell(c, r)) {
            for (int side = 0; side < 4; ++side) flags[side] = m.GridLine(c, r, side);
        } else {
            // Figures have no grid settings of their own. Left and right follow the last header
            // row of the column, top and bottom the last header column of the row, which continues
            // the grid of the captions into the data area.
            auto flag = [&](int cc, int rr, int side) { return m.StringCell(cc, rr) && m.GridLine(cc, rr, side); };
            flags[0] = flag(c, m.HeaderRowCount - 1, 0);
            flags[1] = flag(c, m.HeaderRowCount - 1, 1);
            flags[2] = flag(m.HeaderColumnCount - 1, r, 2);
            flags[3] = m.HeaderColumnCount == 0 || flag(m.HeaderColumnCount - 1, r, 3);
        }
        for (int side = 0; side < 4; ++side)
            if (flags[side]) addLine(c, r, x, y, w, h, side);
    }

    // Text.
    const bool caption = m.IsCaptionCell(c, r);
    // The hidden part of a merged caption has its background and lines by now; its text is drawn
    // by the cell that shows it.
    if (caption && !m.ShowText(c, r)) return;
    const QString text = GetCellText(c, r);
    if (text.isEmpty()) return;
    int width = w, height = h;
    if (caption) {
        // Extends the caption over the cells the formatting merged with it: captions with hidden
        // text that equals this one, and none beyond the last row of the block. The tallest column
        // of the run decides the height.
        auto growDown = [&](int column) {
            int grown = h;
            for (int below = r + 1; below <= RowEnd; ++below) {
                if (!m.IsCaptionCell(column, below) || m.ShowText(column, below) || GetCellText(column, below) != text)
                    break;
                grown += m.Height(column, below);
            }
            height = std::max(height, grown);
        };
        growDown(c);
        for (int next = c + 1; next <= ColumnEnd; ++next) {
            if (!m.IsCaptionCell(next, r) || m.ShowText(next, r) || GetCellText(next, r) != text) break;
            width += m.Width(next, r);
            growDown(next);
        }
        // A merged caption never reaches past the space of the block.
        width = std::min(width, m_clipRight - x);
        height = std::min(height, m_clipBottom - y);
    }
    auto* draw = new TppDrawText(nullptr);
    const TAlignment alignment = element ? element->Alignment() : TAlignment::taLeftJustify;
    draw->SetAlignment(alignment);
    draw->SetFont(const_cast<TppFont*>(&FontOf(element)));
    draw->SetLeft(x);
    draw->SetTop(y + kTextInset);
    draw->SetWidth(width);
    // The text starts an inset below its cell's top: cut by that much more at the block's
    // foot, it never reaches past the space the block was given (the page's footer).
    draw->SetHeight(std::max(std::min(height, m_clipBottom - y - kTextInset), 0));
    draw->SetAutoSize(false);
    draw->SetTransparent(true);
    // A left-aligned text moves away from the line at its left and a right-aligned one ends before
    // the line at its right; other alignments use the full width.
    if (alignment == TAlignment::taLeftJustify)
        draw->SetLeft(x + kTextInset);
    else if (alignment == TAlignment::taRightJustify)
        draw->SetWidth(width - kTextInset);
    draw->SetText(text);
    // With the band's Save on, each printed row of the matrix is one record of a text export
    // and each column one field.
    if (TppBand* band = CrossTab->Band(); band && band->Save()) {
        draw->SetBandSave(true);
        draw->SetComponentSave(true);
        draw->SetComponentSaveNo(c);
        // Rows numbered in advance keep their number. A row without one takes it now from the
        // page, or uses its own index when there is no page.
        auto [it, added] = m_rowSaveNo.try_emplace(r, 0);
        if (added) it->second = aPage ? aPage->TakeBandOutputNo() : r;
        draw->SetBandSaveNo(it->second);
    }
    m_texts.push_back(draw);
}

void TppCrossTabRenderer::addLine(int, int, int x, int y, int w, int h, int aSide) {
    // Cut at the block's edge as the cells are (a cell cut at the page's foot).
    h = std::max(std::min(h, m_clipBottom - y), 0);
    w = std::max(std::min(w, m_clipRight - x), 0);
    // A cell that starts at or beyond the clipping edge has no visible side.
    if (y >= m_clipBottom || x >= m_clipRight) return;
    const bool vertical = aSide < 2;
    // The coordinate the side lies on is the key of the line. A cell at x 100 with width 50 has
    // its right side at 150, the key of its neighbour's left side, so the shared edge becomes one
    // line.
    const int coordinate = aSide == 0 ? x : aSide == 1 ? x + w : aSide == 2 ? y : y + h;
    const int s = vertical ? y : x;
    const int n = vertical ? h : w;
    const QString key = QString::number(coordinate);
    auto& pending = vertical ? m_pendingVertical : m_pendingHorizontal;
    auto& committed = vertical ? m_committedVertical : m_committedHorizontal;
    // At most one line is pending per coordinate. Cells of height 200 one below the other lengthen
    // it from 200 to 400 and so on, which makes a single command of a whole column edge.
    if (auto it = pending.find(key); it != pending.end()) {
        Line& line = it->second;
        if (s >= line.start() && line.end() < s + n) line.extendTo(s + n);
        return;
    }
    // Several committed lines may lie on one coordinate. One that covers the side makes it
    // superfluous, one that overlaps it is lengthened; a line that merely touches it is left alone
    // and a new one begins.
    for (auto [it, end] = committed.equal_range(key); it != end; ++it) {
        Line& line = it->second;
        if (line.start() <= s && line.end() >= s + n) return;
        if (line.end() > s && line.end() < s + n) {
            line.extendTo(s + n);
            return;
        }
    }
    // The command takes the rectangle of the cell, and the position picks the side to draw; edgeOf
    // later reads it back the same way.
    auto* command = new TppDrawLine(nullptr);
    command->SetLeft(x);
    command->SetTop(y);
    command->SetWidth(w);
    command->SetHeight(h);
    static const TppLinePositionType kPositions[] = {TppLinePositionType::lpLeft, TppLinePositionType::lpRight,
                                                     TppLinePositionType::lpTop, TppLinePositionType::lpBottom};
    command->SetLinePosition(kPositions[aSide]);
    pending.emplace(key, Line{command, vertical});
}

// Draws the repeated headers around the block. With header columns 500 wide and header rows 300
// tall, the corner starts at 0, 0, the row captions at 0, 300, the column captions at 500, 0 and
// the block itself at 500, 300.
void TppCTRendererRepeatCaptions::DrawBlock(TppPage* aPage, int& aLeft, int& aTop) {
    int x = aLeft, y = aTop;
    const int hc = Matrix->HeaderColumnCount, hr = Matrix->HeaderRowCount;
    if (ColumnStart > 0 && hc > 0) {
        if (RowStart > 0 && hr > 0) {
            // drawCells moves both coordinates, but after each area only one of them counts, so it
            // works on copies.
            int cx = x, cy = y;
            drawCells(aPage, 0, hc - 1, 0, hr - 1, cx, cy);
            y = cy;
        }
        int cx = x, cy = y;
        drawCells(aPage, 0, hc - 1, RowStart, RowEnd, cx, cy);
        x = cx;
        // Back to the top: the column captions stand beside the corner, not under it.
        y = aTop;
    }
    if (RowStart > 0 && hr > 0) {
        int cx = x, cy = y;
        drawCells(aPage, ColumnStart, ColumnEnd, 0, hr - 1, cx, cy);
        y = cy;
    }
    aLeft = x;
    aTop = y;
    TppCrossTabRenderer::DrawBlock(aPage, aLeft, aTop);
}

// Registry ----------------------------------------------------------------------------------------

void ppRegisterCrossTabRenderers() {
    // The class name is the key of the entry and has to be repeated exactly when it is
    // unregistered. The function in the entry makes a new renderer for the cross-tab it is given.
    ppRegisterCrossTabRenderer({QStringLiteral("TppCrossTabRenderer"), TppCrossTabRenderer::Name(),
                                TppCrossTabRenderer::Description(),
                                [](TppCrossTab* x) { return std::make_unique<TppCrossTabRenderer>(x); }});
    ppRegisterCrossTabRenderer({QStringLiteral("TppCTRendererRepeatCaptions"), TppCTRendererRepeatCaptions::Name(),
                                TppCTRendererRepeatCaptions::Description(),
                                [](TppCrossTab* x) { return std::make_unique<TppCTRendererRepeatCaptions>(x); }});
}

void ppUnRegisterCrossTabRenderers() {
    ppUnRegisterCrossTabRenderer(QStringLiteral("TppCrossTabRenderer"));
    ppUnRegisterCrossTabRenderer(QStringLiteral("TppCTRendererRepeatCaptions"));
}
