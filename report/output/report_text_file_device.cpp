#include "report/output/report_text_file_device.h"

#include "report/model/text_layout.h"
#include "report/output/output_texts.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/base/assert.h"
#include "platform/paint/text_metrics.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

paint::Font courierNew(int size) {
    paint::Font font;
    font.Name = QStringLiteral("Courier New");
    font.Size = size;
    return font;
}

qreal zeroWidth(const paint::Font& font) {
    const int ppi = report::ScreenPixelsPerInch();
    return paint::TextMetrics(font, ppi, ppi).TextWidth(QStringLiteral("0"));
}

/// What the page shows of a text: the characters (all of them when the text is auto-sized
/// or fits its width in its own font; otherwise those inside its width, which are the first
/// ones of a left-justified text, the last ones of a right-justified one and the middle ones
/// of a centred one) and where they stand on the page, in mm-thousandths.
struct Shown {
    QString text;
    double left = 0;
    double right = 0;
};

/// The text as one line of the file: each line break (CR LF, CR, LF, the Unicode line and
/// paragraph separators) and every other control character (a tab) one blank.
QString oneLine(const QString& aText) {
    QString out;
    out.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (c == u'\r' && i + 1 < aText.size() && aText.at(i + 1) == u'\n') continue;  // CR LF: one blank
        const bool breaks = c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                            c.category() == QChar::Separator_Paragraph;
        out += breaks ? QChar(u' ') : c;
    }
    return out;
}

/// `aSpan`: the characters of the text's cell span. A word-wrapped text (a memo's lines on
/// the page) is one line in its cell: cut to its span, unless it is auto-sized.
Shown shownPart(const TppDrawText& aText, int aSpan) {
    Shown shown{oneLine(aText.Text()), double(aText.Left()), double(aText.Left() + aText.Width())};
    if (aText.WordWrap()) {
        if (!aText.AutoSize() && shown.text.size() > aSpan) shown.text.truncate(aSpan);
        return shown;
    }
    if (shown.text.isEmpty()) return shown;
    const paint::TextMetrics own(aText.Font()->Font(), report::ScreenPixelsPerInch(), report::ScreenPixelsPerInch());
    // Layout units are 1/7200 inch; widths of the page are mm-thousandths.
    const auto widthOf = [&](const QString& part) { return own.WidthUnits(part) * 25400.0 / 7200.0; };
    const auto fits = [&](const QString& part) { return widthOf(part) <= aText.Width() + 0.5; };
    if (!aText.AutoSize()) {
        bool fromLeft = true;
        while (!shown.text.isEmpty() && !fits(shown.text)) {
            switch (aText.Alignment()) {
            case TAlignment::taRightJustify: shown.text.remove(0, 1); break;
            case TAlignment::taCenter:
                if (fromLeft) shown.text.remove(0, 1);
                else shown.text.chop(1);
                fromLeft = !fromLeft;
                break;
            default: shown.text.chop(1); break;
            }
        }
    }
    const double width = widthOf(shown.text);
    switch (aText.Alignment()) {
    case TAlignment::taRightJustify: shown.left = shown.right - width; break;
    case TAlignment::taCenter:
        shown.left = aText.Left() + (aText.Width() - width) / 2;
        shown.right = shown.left + width;
        break;
    default: shown.right = shown.left + width; break;
    }
    return shown;
}

}  // namespace

TppReportTextFileDevice::TppReportTextFileDevice(TComponent* AOwner) : TppFileDevice(AOwner) {}

QString TppReportTextFileDevice::Description() const {
    report::DeclareOutputTexts();
    return ppGetMessageText(12);
}

void TppReportTextFileDevice::ReceivePage(TppPage& aPage) {
    TppFileDevice::ReceivePage(aPage);
    if (!PageIsRequested() || !OutputStream()) return;
    UpdatePageStatus(&aPage);
    if (!PageWithheld()) writePage(aPage);
}

void TppReportTextFileDevice::writePage(TppPage& aPage) {
    std::map<QString, TppDrawText*> texts;
    for (int i = 0; i < aPage.GetDrawCommandCount(); ++i)
        if (auto* text = qobject_cast<TppDrawText*>(aPage.GetDrawCommand(i)))
            texts[QString::asprintf("%8d%8d", text->Top(), text->Left())] = text;
    if (texts.empty()) return;

    int size = m_fontSize;
    if (m_fontSizeFromText) {
        const qreal width = zeroWidth(texts.begin()->second->Font()->Font());
        size = zeroWidth(courierNew(8)) >= width ? 8 : zeroWidth(courierNew(10)) >= width ? 10 : 12;
    }
    const int ppi = report::ScreenPixelsPerInch();
    const paint::TextMetrics cell(courierNew(size), ppi, ppi);
    const int paperWidth = aPage.PageDef()->mmWidth();
    const int paperHeight = aPage.PageDef()->mmHeight();
    int cellWidth = 0;
    int cellHeight = 0;
    if (m_gridFromFont) {
        cellWidth = qRound(ppFromScreenPixels(qRound(cell.TextWidth(QStringLiteral("0"))), TppUnitType::utMMThousandths,
                                              report::kHorizontal, nullptr));
        cellHeight = qRound(ppFromScreenPixels(qRound(cell.Height()), TppUnitType::utMMThousandths, report::kVertical, nullptr));
        if (cellWidth > 0) m_charsPerLine = paperWidth / cellWidth;
        if (cellHeight > 0) m_linesPerPage = paperHeight / cellHeight;
    } else {
        cellWidth = m_charsPerLine > 0 ? paperWidth / m_charsPerLine : 0;
        cellHeight = m_linesPerPage > 0 ? paperHeight / m_linesPerPage : 0;
    }
    if (cellWidth <= 0 || cellHeight <= 0) return;

    int row = 1;
    QString line(m_charsPerLine, QLatin1Char(' '));
    // Of the texts written into the line so far: where the characters of the last one end in
    // the line, and how far right any of them reaches on the page.
    int lastEnd = 0;
    double lastPageRight = -std::numeric_limits<double>::max();
    const auto writeLine = [&] {
        QString out = line;
        while (out.endsWith(QLatin1Char(' '))) out.chop(1);
        // A row of the page is one line of the file.
        DOSSARA_ASSERT(!out.contains(u'\n') && !out.contains(u'\r'), out = oneLine(out));
        if (!out.isEmpty()) WriteOut(out.toUtf8());
        if (!(aPage.LastPage() && row == m_linesPerPage)) WriteOut("\r\n", 2);
        ++row;
        line = QString(m_charsPerLine, QLatin1Char(' '));
        lastEnd = 0;
        lastPageRight = -std::numeric_limits<double>::max();
    };
    const auto put = [&](int aIndex, const QString& aText) {
        if (aIndex > line.size()) line += QString(aIndex - line.size(), QLatin1Char(' '));
        line.replace(aIndex, aText.size(), aText);
    };
    auto it = texts.begin();
    while (it != texts.end() && row <= m_linesPerPage) {
        TppDrawText* text = it->second;
        if (text->Top() / cellHeight + 1 == row) {
            int column = text->Left() / cellWidth + 1;
            const int span = text->Width() / cellWidth + 1;
            // What the page shows of the text is written whole: where the grid's cells are
            // wider than the text's own characters, its span grows, away from the side the
            // text is aligned to (a right-justified number keeps its last digit in place).
            const Shown seen = shownPart(*text, span);
            const QString& shown = seen.text;
            const int grown = int(shown.size()) - span;
            if (grown > 0 && text->Alignment() == TAlignment::taRightJustify) column = std::max(1, column - grown);
            else if (grown > 0 && text->Alignment() == TAlignment::taCenter) column = std::max(1, column - grown / 2);
            const QString cellText = ppPadText(shown, std::max(span, int(shown.size())), int(text->Alignment()));
            const int blanks = int(cellText.size() - shown.size());
            int start = column - 1 + (text->Alignment() == TAlignment::taRightJustify ? blanks
                                      : text->Alignment() == TAlignment::taCenter     ? blanks / 2
                                                                                      : 0);
            if (seen.left >= lastPageRight - 0.5) {
                // Apart from the texts before it on the page, apart in the file too: where the
                // grid's cells would run it into them (a cross-tab's columns of numbers), it
                // moves right, with a blank between where the page has a gap.
                const int from = lastEnd + (lastEnd > 0 && seen.left > lastPageRight + 0.5 ? 1 : 0);
                start = std::max(start, from);
                put(start, shown);
            } else {
                // Texts that overlap on the page: the later one overwrites the earlier.
                put(column - 1, cellText);
            }
            lastEnd = start + int(shown.size());
            lastPageRight = std::max(lastPageRight, seen.right);
            ++it;
        } else {
            writeLine();
        }
    }
    while (row <= m_linesPerPage) writeLine();
}
