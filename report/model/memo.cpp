#include "report/model/memo.h"
#include "report/page/length_bounds.h"

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/engine.h"
#include "report/model/internal/component_properties.h"
#include "report/model/text_layout.h"
#include "report/page/draw_command.h"
#include "report/page/resource_manager.h"

#include "platform/base/exception.h"
#include "platform/paint/canvas.h"
#include "platform/paint/color.h"

#include <QBuffer>

#include <cmath>
#include <cstring>

// TppCustomMemo -------------------------------------------------------------------------------

TppCustomMemo::TppCustomMemo(TComponent* AOwner) : TppStretchable(AOwner) {
    SetDrawCommandClass(&TppDrawText::staticMetaObject);
}

QStringList TppCustomMemo::GetLines() {
    RefreshText();
    return m_lines;
}

const QStringList* TppCustomMemo::LinesAsRefreshed() {
    // (RefreshText only redraws, and redraws nothing outside a designer's display or while
    // printing: see InvalidateDesignControl.)
    if ((State() & ppsDesignControl) && !IsPrinting()) return nullptr;
    return &m_lines;
}

void TppCustomMemo::SetLines(const QStringList& aLines) {
    m_lines = aLines;
    InvalidateDesignControl();
}

QString TppCustomMemo::Text() const {
    // One line is its own text (none, when it is empty: what joining gives).
    if (m_lines.size() == 1) return m_lines.front().isEmpty() ? QString() : m_lines.front();
    // Else the text joined last is kept (per thread) while the lines are the same shared list:
    // the copy kept here holds it, so a change of the memo's lines changes a copy.
    struct Kept {
        QStringList lines;
        QString text;
        bool made = false;
    };
    thread_local Kept kept;
    if (kept.made && kept.lines.constData() == m_lines.constData() && kept.lines.size() == m_lines.size())
        return kept.text;
    kept.text = m_lines.join(QStringLiteral("\r\n"));
    kept.lines = m_lines;
    kept.made = true;
    return kept.text;
}

void TppCustomMemo::SetText(const QString& aText) {
    // A text without line breaks is one line, as splitting it gives (without a copy); looked
    // for in one pass over the text.
    bool returns = false, breaks = false;
    for (const QChar c : aText) {
        if (c == QLatin1Char('\r')) {
            returns = true;
            break;
        }
        if (c == QLatin1Char('\n')) breaks = true;
    }
    if (!returns && !breaks) {
        if (aText.isEmpty()) {
            SetLines(QStringList());
        } else if (m_lines.size() == 1 && m_lines.isDetached()) {
            // (One line held by the memo alone: the line given the text in place, the list the
            // one a new list of it would be.)
            m_lines.front() = aText;
            InvalidateDesignControl();
        } else {
            SetLines(QStringList{aText});
        }
        return;
    }
    QString text = aText;
    if (returns) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    SetLines(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
}

void TppCustomMemo::RefreshText() { InvalidateDesignControl(); }

void TppCustomMemo::SetCharWrap(bool v) {
    m_charWrap = v;
    InvalidateDesignControl();
}

void TppCustomMemo::SetmmLeading(int v) {
    m_mmLeading = v;
    InvalidateDesignControl();
}

void TppCustomMemo::SetTabStopPositions(const QStringList& v) {
    m_tabStops = v;
    InvalidateDesignControl();
}

int TppCustomMemo::LineHeight() const {
    int lineHeight = 0;
    ppGetLinesPerHeight(*Font(), m_mmLeading, mmHeight(), lineHeight, GetPrinter());
    return lineHeight;
}

void TppCustomMemo::PaintDesignControl(paint::Canvas& aCanvas) {
    const int w = spWidth(), h = spHeight();
    const QRectF own(0, 0, w, h);
    if (!Transparent()) {
        aCanvas.SetBrush(paint::Brush{Color(), paint::TBrushStyle::bsSolid});
        aCanvas.FillRect(own);
    }
    aCanvas.SetBrush(paint::Brush{paint::clWhite, paint::TBrushStyle::bsClear});
    aCanvas.SetFont(Font()->Font());
    const QString text = GetLines().join(QLatin1Char('\n'));
    if (text.isEmpty()) {
        // A memo without text and caption shows its name, so that it can be found.
        const QString caption = GetCaption();
        aCanvas.TextRect(own, 0, 0, caption.isEmpty() ? UserName() : caption);
    } else {
        QStringList lines;
        int pos = 0;
        ppWordWrap(text, QRect(mmLeft(), mmTop(), mmWidth(), mmHeight()), *Font(), m_mmLeading, false, lines,
                   &m_tabStops, GetPrinter(), pos, m_charWrap);
        std::vector<qreal> tabs;
        for (const QString& stop : m_tabStops)
            tabs.push_back(ppToScreenPixels(TppUnitType::utMMThousandths, report::kHorizontal, nullptr, stop.toFloat()));
        const int leading = ppToScreenPixels(TppUnitType::utMMThousandths, report::kVertical, nullptr, float(m_mmLeading));
        const qreal lineHeight = leading + aCanvas.Metrics().Height();
        const qsizetype count = lines.size();
        // Lines beyond the height come closer together, so that every one shows.
        qreal step = lineHeight;
        if (lineHeight > 0 && count > qsizetype(h / lineHeight))
            step -= std::round((count * lineHeight - h) / qreal(count));
        for (qsizetype i = 0; i < count; ++i) {
            const QString& line = lines.at(i);
            const qreal width = aCanvas.Metrics().TabbedTextWidth(line, tabs);
            qreal x = 0;
            if (Alignment() == TAlignment::taRightJustify) x = w - width;
            else if (Alignment() == TAlignment::taCenter) x = std::round((w - width) / 2);
            const qreal y = i * step;
            if (width > w) aCanvas.TextRect(own, x, y, line);
            else aCanvas.TabbedTextOut(x, y, line, tabs);
        }
    }
    aCanvas.SetPen(paint::Pen{paint::clBlack, 1, paint::TPenStyle::psSolid});
    aCanvas.Rectangle(own);
}

void TppCustomMemo::InitGeneration() {
    TppStretchable::InitGeneration();
    m_charPos = 0;
    m_printLines.clear();
}

void TppCustomMemo::CalcSpaceUsed() {
    // The stretchable's print has placed the rectangle: its top, and for a stretching print
    // its bottom at the lowest position this print may reach.
    const QString text = GetLines().join(QLatin1Char('\n'));
    const int top = PrintRect().top();
    m_printLines.clear();
    if (!Stretching()) {
        // In one piece at the design height: what does not fit the rectangle is dropped.
        m_charPos = 0;
        int pos = 0;
        ppWordWrap(text, QRect(0, 0, mmWidth(), mmHeight()), *Font(), m_mmLeading, true, m_printLines, &m_tabStops,
                   GetPrinter(), pos, m_charWrap);
        SetOverFlow(false);
        return;
    }
    const bool continuing = m_charPos > 0;
    const int available = std::max(PageBottom() - top, 0);
    int pos = m_charPos;
    ppWordWrap(text, QRect(0, 0, mmWidth(), available), *Font(), m_mmLeading, true, m_printLines, &m_tabStops,
               GetPrinter(), pos, m_charWrap);
    if (m_printLines.isEmpty() && pos >= 0 && !text.isEmpty()) {
        // In a child's room below the parent's content the page is not a fresh one, even
        // going on: the parent's next page gives more room.
        const TppCustomReport* owner = GetOwnerReport();
        const auto* ownEngine = owner ? qobject_cast<const TppEngine*>(owner->Engine()) : nullptr;
        // Nor below group headers reprinted at its top: the band takes their room.
        if (continuing && !(ownEngine && (ownEngine->SliceMayGrow() || ownEngine->ReprintMayGiveWay()))) {
            // Not one line fits even at the top of a fresh page: a line is taller than the
            // page body. The rest cannot be printed anywhere; stop rather than ask for pages
            // without end, and say so.
            if (TppCustomReport* r = GetReport(); r && r->GetMainReport() && r->GetMainReport()->Engine()) {
                TppCustomEngine* engine = r->GetMainReport()->Engine();
                engine->AddWarning(QStringLiteral("Page %1: a line of the memo %2 is taller than the page; the rest of its text is not printed.")
                                       .arg(engine->AbsolutePageNo())
                                       .arg(Name()));
            }
            SetOverFlow(false);
            m_charPos = 0;
            SetSpaceUsed(0);
            return;
        }
        // Not one line fits here: the band waits for the next page, keeping its place in the
        // text (starting over would print the lines already printed a second time).
        SetOutOfSpace(true);
        return;
    }
    if (pos < 0 || pos >= text.size()) {
        SetOverFlow(false);
        m_charPos = 0;
    } else {
        SetOverFlow(true);
        m_charPos = pos;
    }
    SetSpaceUsed(int(m_printLines.size()) * LineHeight());
}

void TppCustomMemo::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppStretchable::PropertiesToDrawCommand(aDrawCommand);
    auto* t = qobject_cast<TppDrawText*>(aDrawCommand);
    if (!t) return;
    const QRect r = PrintRect();
    t->SetAlignment(Alignment());
    t->SetColor(Color());
    t->SetLeft(r.left());
    t->SetTop(r.top());
    t->SetWidth(r.right() - r.left());
    t->SetHeight(r.bottom() - r.top());
    t->SetFont(Font());
    t->SetIsMemo(true);
    t->SetLeading(m_mmLeading);
    t->SetLineHeight(LineHeight());
    t->SetTransparent(Transparent());
    t->SetWordWrap(true);
    t->SetTabStopPositions(m_tabStops);
    t->SetWrappedText(m_printLines);
    t->SetText(m_printLines.join(QLatin1Char('\n')));
    t->SetComponent(this);
}

void TppCustomMemo::SaveToCache(int aPageNo) {
    QByteArray r = StretchableCacheRecord();
    const qint32 pos = m_charPos;
    r.append(reinterpret_cast<const char*>(&pos), sizeof pos);
    WriteCacheRecord(aPageNo, r);
}

void TppCustomMemo::RestoreFromCache(int aPageNo) {
    QByteArray r;
    if (!ReadCacheRecord(aPageNo, r) || r.size() < kCacheRecordSize) return;
    TakeStretchableCacheRecord(r);
    qint32 pos = 0;
    std::memcpy(&pos, r.constData() + kStretchableRecordSize, sizeof pos);
    m_charPos = std::max(0, int(pos));
}

const stream::PropertyList& TppCustomMemo::StreamProperties() const {
    using T = TppCustomMemo;
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        report::internal::AddTextAppearanceProperties(t);
        t.Boolean("CharWrap", &T::CharWrap, &T::SetCharWrap, false)
            .Integer("mmLeading", &T::mmLeading, &T::SetmmLeading, 0)
            .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
            .Strings("TabStopPositions", &T::TabStopPositions, &T::SetTabStopPositions)
            .Boolean("ReprintOnOverFlow", &T::ReprintOnOverFlow, &T::SetReprintOnOverFlow, false)
            .Boolean("ShiftWithParent", &T::ShiftWithParent, &T::SetShiftWithParent, false)
            .Boolean("Visible", &T::Visible, &T::SetVisible, true);
        return t;
    }(TppStretchable::StreamProperties());
    return table;
}

// TppMemo -------------------------------------------------------------------------------------

TppMemo::TppMemo(TComponent* AOwner) : TppCustomMemo(AOwner) {}

const stream::PropertyList& TppMemo::StreamProperties() const {
    using T = TppMemo;
    static const auto table = stream::PropertyTable<T>(TppCustomMemo::StreamProperties())
        .Strings("Lines", &T::Lines, &T::SetLines);
    return table;
}

// TppDBMemo -----------------------------------------------------------------------------------

TppDBMemo::TppDBMemo(TComponent* AOwner) : TppCustomMemo(AOwner) {}

void TppDBMemo::RefreshText() {
    if (m_autoDisplay) {
        QStringList lines;
        if (OnGetMemo) {
            OnGetMemo(this, lines);
        } else if (DataPipeline() && !DataField().isEmpty()) {
            try {
                QBuffer buffer;
                buffer.open(QIODevice::WriteOnly);
                DataPipeline()->GetFieldAsStream(DataField(), buffer);
                // Memo fields come as a stream; other fields (and other pipelines) as a value.
                QString text = buffer.data().isEmpty() ? DataPipeline()->GetFieldValue(DataField()).toString()
                                                       : QString::fromUtf8(buffer.data());
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                if (!text.isEmpty()) lines = text.split(QLatin1Char('\n'));
            } catch (const base::Exception&) {
                lines = QStringList{report::MessageText(399)};
            }
        }
        SetLines(lines);
    }
    TppCustomMemo::RefreshText();
}

const QStringList* TppDBMemo::LinesAsRefreshed() {
    // (Reloaded from OnGetMemo or the field at every refresh; without either, emptied: no
    // change when the lines are empty already.)
    const QStringList* lines = TppCustomMemo::LinesAsRefreshed();
    if (m_autoDisplay && (OnGetMemo || (DataPipeline() && !DataField().isEmpty()) || (lines && !lines->isEmpty())))
        return nullptr;
    return lines;
}

const stream::PropertyList& TppDBMemo::StreamProperties() const {
    using T = TppDBMemo;
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        t.Boolean("AutoDisplay", &T::AutoDisplay, &T::SetAutoDisplay, true);
        report::internal::AddDataProperties(t);
        t.Event("OnGetMemo", [](const T& c) { return c.OnGetMemoName; }, [](T& c, const QString& n) { c.OnGetMemoName = n; });
        return t;
    }(TppCustomMemo::StreamProperties());
    return table;
}
