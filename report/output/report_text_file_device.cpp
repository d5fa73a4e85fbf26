#include "report/output/report_text_file_device.h"

#include "report/model/text_layout.h"
#include "report/output/output_texts.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/paint/text_metrics.h"

#include <algorithm>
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

/// The characters of the text that its page shows: all of them when the text is auto-sized
/// or fits its width in its own font; otherwise those inside its width, which are the first
/// ones of a left-justified text, the last ones of a right-justified one and the middle ones
/// of a centred one.
QString shownPart(const TppDrawText& aText) {
    const QString& text = aText.Text();
    if (aText.AutoSize() || aText.WordWrap() || text.isEmpty()) return text;
    const paint::TextMetrics own(aText.Font()->Font(), report::ScreenPixelsPerInch(), report::ScreenPixelsPerInch());
    // Layout units are 1/7200 inch; widths of the page are mm-thousandths.
    const auto fits = [&](const QString& part) { return own.WidthUnits(part) * 25400.0 / 7200.0 <= aText.Width() + 0.5; };
    if (fits(text)) return text;
    QString part = text;
    bool fromLeft = true;
    while (!part.isEmpty() && !fits(part)) {
        switch (aText.Alignment()) {
        case TAlignment::taRightJustify: part.remove(0, 1); break;
        case TAlignment::taCenter:
            if (fromLeft) part.remove(0, 1);
            else part.chop(1);
            fromLeft = !fromLeft;
            break;
        default: part.chop(1); break;
        }
    }
    return part;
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
    if (!SkipPage()) writePage(aPage);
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
    const auto writeLine = [&] {
        QString out = line;
        while (out.endsWith(QLatin1Char(' '))) out.chop(1);
        if (!out.isEmpty()) OutputStream()->write(out.toUtf8());
        if (!(aPage.LastPage() && row == m_linesPerPage)) OutputStream()->write("\r\n");
        ++row;
        line = QString(m_charsPerLine, QLatin1Char(' '));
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
            const QString shown = shownPart(*text);
            const int grown = int(shown.size()) - span;
            if (grown > 0 && text->Alignment() == TAlignment::taRightJustify) column = std::max(1, column - grown);
            else if (grown > 0 && text->Alignment() == TAlignment::taCenter) column = std::max(1, column - grown / 2);
            const QString cellText = ppPadText(shown, std::max(span, int(shown.size())), int(text->Alignment()));
            if (column - 1 > line.size()) line += QString(column - 1 - line.size(), QLatin1Char(' '));
            line.replace(column - 1, cellText.size(), cellText);
            ++it;
        } else {
            writeLine();
        }
    }
    while (row <= m_linesPerPage) writeLine();
}
