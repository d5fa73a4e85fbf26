/*
 * Shows a cross-tab definition as a grid of boxes in a scroll area and lets the user edit it with
 * the mouse. Layout stores the geometry in the elements themselves; paint then draws them into an
 * image and records their order, which later hit tests search. A second image adds the selection
 * and the drop marker, and the paint box copies it to the screen. Mouse and drop events end in
 * changes to the cross-tab or its elements, whose change handlers lead back to Refresh, so layout
 * has to run before paint and paint before a hit test.
 */
#include "report/crosstab/gui/crosstab_control.h"

#include "report/crosstab/crosstab.h"
#include "report/crosstab/elements.h"

#include "report/page/length_bounds.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"

#include "platform/paint/color.h"
#include "platform/paint/font_resolver.h"

#include <QDateTime>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <set>

namespace {

// Both margins serve twice: measure adds them to the text size as padding inside a box, and layout
// uses them as the border around the whole grid.
constexpr int kH = 16;  // horizontal margin
constexpr int kV = 10;  // vertical margin
// Compared with a strict less-than, so two presses exactly 750 ms apart are two single clicks.
constexpr int kDoubleClickMs = 750;

// Builds the Qt font for measuring and painting. The size loses its sign and is held between 1 and
// kMaxFontSize, because Qt rejects a point size of zero or less; widening to 64 bits first keeps
// the absolute value of the smallest int from overflowing. A null font gives the Qt default.
QFont screenFont(const TppFont* aFont) {
    if (!aFont) return QFont();
    const paint::Font& f = aFont->Font();
    QFont q(paint::InstalledFamily(f.Name));
    q.setPointSize(int(std::clamp<qint64>(std::abs(qint64(f.Size)), 1, report::kMaxFontSize)));
    q.setBold(f.Style.Contains(paint::TFontStyle::fsBold));
    q.setItalic(f.Style.Contains(paint::TFontStyle::fsItalic));
    q.setUnderline(f.Style.Contains(paint::TFontStyle::fsUnderline));
    return q;
}

// An empty name still splits into one empty line, so a box is at least one line of text high.
QStringList linesOf(TppElement* e) { return e->GetDesignName().split(QStringLiteral("<newline>")); }

// A value caption is not counted here; callers that may hold one pass it through Standin first.
bool isDefinition(const TppElement* e) {
    return qobject_cast<const TppColumnDef*>(e) || qobject_cast<const TppRowDef*>(e) || qobject_cast<const TppValueDef*>(e);
}

/// The total an element belongs to, null when none.
TppTotal* totalOf(TppElement* e) { return e ? qobject_cast<TppTotal*>(e->Parent()) : nullptr; }

}  // namespace

// TppCrossTabSelection ---------------------------------------------------------------------------

TppCrossTabSelection::TppCrossTabSelection(TppCrossTabControl* aControl) : m_control(aControl) {}

// Only the hooks are taken off; nothing is redrawn and OnChange stays silent. The OnElementChange
// handler captures this object, and the elements can outlive it, so leaving the handler in place
// would let an element call into freed memory.
TppCrossTabSelection::~TppCrossTabSelection() {
    for (auto& e : m_items)
        if (e) unhook(e);
}

// Null has two meanings: the index is out of range, or the element in that slot has been destroyed
// and its guarded pointer has cleared itself.
TppElement* TppCrossTabSelection::Items(int i) const {
    return i >= 0 && i < Count() ? m_items[size_t(i)].data() : nullptr;
}

int TppCrossTabSelection::IndexOf(TppElement* aElement) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)] == aElement) return i;
    return -1;
}

// Undoes both hooks that Add installs. An element has a single OnElementChange slot, and the
// selection occupies it for as long as the element is selected.
void TppCrossTabSelection::unhook(TppElement* aElement) {
    aElement->OnElementChange = nullptr;
    disconnect(aElement, nullptr, this, nullptr);
}

// The flags are rebuilt from the whole list rather than adjusted, so each change to m_items must
// be followed by this call. A value definition counts as a dimension through its base class, and
// its caption is counted explicitly; the caption and value cells of a total set the other flag.
void TppCrossTabSelection::recompute() {
    m_hasDimensions = false;
    m_hasTotals = false;
    for (auto& e : m_items) {
        if (!e) continue;
        if (qobject_cast<TppDimension*>(e.data()) || qobject_cast<TppValueCaptionDef*>(e.data())) m_hasDimensions = true;
        if (totalOf(e.data())) m_hasTotals = true;
    }
}

// Makes the element the sole selection, except when it is already the first item: then nothing
// changes and further selected items stay. A real change fires OnChange twice, once from Clear and
// once from Add. A null element only empties the selection, because Add ignores it.
void TppCrossTabSelection::Select(TppElement* aElement) {
    if (Count() > 0 && m_items.front() == aElement) return;
    Clear();
    Add(aElement);
}

void TppCrossTabSelection::Add(TppElement* aElement) {
    // Duplicates must be refused because the highlight is an inversion of the pixels: drawing it a
    // second time would make a selected box look unselected.
    if (!aElement || (Count() > 0 && m_items.front() == aElement) || IndexOf(aElement) >= 0) return;
    m_items.emplace_back(aElement);
    if (m_control) m_control->DrawSelected(aElement, true);
    // A change to a selected element is passed on to the control, which lays out the whole grid
    // again, since a new font or name can alter the size of many boxes.
    aElement->OnElementChange = [this](QObject*) {
        if (OnSelectedElementChange) OnSelectedElementChange(this);
    };
    // QObject clears guarded pointers before it emits destroyed, so the dying element is found by
    // its null entry. The captured raw pointer is only compared and must not be dereferenced here.
    // Using this object as the context ends the connection when the selection itself goes away.
    connect(aElement, &QObject::destroyed, this, [this, aElement] {
        m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [&](const QPointer<TppElement>& p) {
                          return p.isNull() || p.data() == aElement;
                      }),
                      m_items.end());
        recompute();
        if (OnChange) OnChange(this);
    });
    recompute();
    if (OnChange) OnChange(this);
}

void TppCrossTabSelection::Remove(TppElement* aElement) {
    const int i = IndexOf(aElement);
    if (i < 0) return;
    if (m_control) m_control->DrawSelected(aElement, false);
    unhook(aElement);
    m_items.erase(m_items.begin() + i);
    recompute();
    if (OnChange) OnChange(this);
}

// OnChange fires even if nothing was selected, so a listener has to cope with repeated notices of
// an empty selection.
void TppCrossTabSelection::Clear() {
    for (auto& e : m_items)
        if (e) {
            if (m_control) m_control->DrawSelected(e, false);
            unhook(e);
        }
    m_items.clear();
    recompute();
    if (OnChange) OnChange(this);
}

// A property is offered only if every selected element has it. With a column definition and a
// subtotal caption selected, Color is available but SortType is not, because the caption is no
// dimension. Value definitions are excluded from the sorting and null settings although they
// derive from TppDimension. An empty selection, a destroyed element or an unknown name gives
// false.
bool TppCrossTabSelection::HasProperty(const QString& aName) const {
    if (m_items.empty()) return false;
    for (const auto& p : m_items) {
        TppElement* e = p.data();
        if (!e) return false;
        bool has = false;
        if (aName == QLatin1String("Alignment") || aName == QLatin1String("Font") || aName == QLatin1String("Color") ||
            aName == QLatin1String("DataType"))
            has = true;
        else if (aName == QLatin1String("DisplayFormat"))
            has = e->HasDisplayFormat();
        else if (aName == QLatin1String("CalcType"))
            has = qobject_cast<TppValueCaptionDef*>(e) || qobject_cast<TppValueDef*>(e);
        else if (aName == QLatin1String("SortType") || aName == QLatin1String("NullOrder"))
            has = qobject_cast<TppDimension*>(e) && !qobject_cast<TppValueDef*>(e);
        else if (aName == QLatin1String("SkipNulls"))
            has = (qobject_cast<TppDimension*>(e) && !qobject_cast<TppValueDef*>(e)) || qobject_cast<TppValueCaptionDef*>(e);
        else if (aName == QLatin1String("Visible"))
            has = totalOf(e) != nullptr;
        if (!has) return false;
    }
    return true;
}

// Reads from the first selected element alone, so with mixed values the others are not reflected.
// The output is left untouched when the result is false. Enumerations travel as int, and the font
// as a pointer to the element's own object, which stays owned by that element. The type checks are
// looser than in HasProperty, for instance SortType answers for a value definition, so ask
// HasProperty first.
bool TppCrossTabSelection::GetPropValue(const QString& aName, QVariant& aValue) const {
    TppElement* e = Items(0);
    if (!e) return false;
    if (aName == QLatin1String("Alignment"))
        aValue = int(e->Alignment());
    else if (aName == QLatin1String("Font"))
        aValue = QVariant::fromValue(static_cast<QObject*>(e->Font()));
    else if (aName == QLatin1String("Color"))
        aValue = qlonglong(e->Color());
    else if (aName == QLatin1String("DisplayFormat"))
        aValue = e->DisplayFormat();
    else if (aName == QLatin1String("DataType"))
        aValue = int(e->GetDataType());
    else if (aName == QLatin1String("CalcType")) {
        if (auto* v = qobject_cast<TppValueDef*>(e))
            aValue = int(v->CalcType());
        else if (auto* c = qobject_cast<TppValueCaptionDef*>(e))
            aValue = int(c->CalcType());
        else
            return false;
    } else if (aName == QLatin1String("SortType")) {
        auto* d = qobject_cast<TppDimension*>(e);
        if (!d) return false;
        aValue = int(d->SortType());
    } else if (aName == QLatin1String("SkipNulls")) {
        if (auto* c = qobject_cast<TppValueCaptionDef*>(e))
            aValue = c->SkipNulls();
        else if (auto* d = qobject_cast<TppDimension*>(e))
            aValue = d->SkipNulls();
        else
            return false;
    } else if (aName == QLatin1String("NullOrder")) {
        auto* d = qobject_cast<TppDimension*>(e);
        if (!d) return false;
        aValue = int(d->NullOrder());
    } else if (aName == QLatin1String("Visible")) {
        TppTotal* t = totalOf(e);
        if (!t) return false;
        aValue = t->GetVisible();
    } else {
        return false;
    }
    return true;
}

// Applies one value to every selected element that supports it and skips the rest. The setters
// raise change notices that lead to Refresh, so the loop is bracketed to lay out and paint once at
// the end instead of once per element.
void TppCrossTabSelection::SetPropValue(const QString& aName, const QVariant& aValue) {
    if (m_control) m_control->BeginUpdate();
    // Visibility is a toggle here: aValue is not read, and each distinct total in the selection
    // flips its own state.
    if (aName == QLatin1String("Visible")) {
        if (m_control) m_control->ToggleTotals();
    } else {
        // The loop runs over a copy because the setters call out to handlers that could alter the
        // selection. The copied entries are guarded pointers, so an element destroyed on the way
        // shows up as null and is skipped.
        const auto items = m_items;
        for (const auto& p : items) {
            TppElement* e = p.data();
            if (!e) continue;
            if (aName == QLatin1String("Alignment"))
                e->SetAlignment(TAlignment(aValue.toInt()));
            else if (aName == QLatin1String("Font")) {
                // A variant that holds no TppFont is ignored, leaving the present font in place.
                if (auto* f = qobject_cast<TppFont*>(aValue.value<QObject*>())) e->SetFont(f);
            } else if (aName == QLatin1String("Color"))
                e->SetColor(paint::TColor(aValue.toLongLong()));
            else if (aName == QLatin1String("DisplayFormat"))
                e->SetDisplayFormat(aValue.toString());
            else if (aName == QLatin1String("CalcType")) {
                if (auto* v = qobject_cast<TppValueDef*>(e))
                    v->SetCalcType(TppDBCalcType(aValue.toInt()));
                else if (auto* c = qobject_cast<TppValueCaptionDef*>(e))
                    c->SetCalcType(TppDBCalcType(aValue.toInt()));
            } else if (aName == QLatin1String("SortType")) {
                if (auto* d = qobject_cast<TppDimension*>(e)) d->SetSortType(TppSortOrderType(aValue.toInt()));
            } else if (aName == QLatin1String("SkipNulls")) {
                if (auto* c = qobject_cast<TppValueCaptionDef*>(e))
                    c->SetSkipNulls(aValue.toBool());
                else if (auto* d = qobject_cast<TppDimension*>(e))
                    d->SetSkipNulls(aValue.toBool());
            } else if (aName == QLatin1String("NullOrder")) {
                if (auto* d = qobject_cast<TppDimension*>(e)) d->SetNullOrder(TppNullOrderType(aValue.toInt()));
            }
        }
    }
    if (m_control) m_control->EndUpdate();
}

// Paint box ----------------------------------------------------------------------------------

TppCrossTabPaintBox::TppCrossTabPaintBox(TppCrossTabControl* aControl, QWidget* aParent)
    : QWidget(aParent), m_control(aControl) {
    setObjectName(QStringLiteral("pbxDiagram"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Without tracking, Qt sends move events only while a button is held, and the hint for the box
    // under the pointer would not follow the mouse.
    setMouseTracking(true);
    setAcceptDrops(true);
}

// Image and widget share one coordinate system, as paint resizes the widget to the image, so the
// exposed rectangle serves as both source and target. The fill covers any part that lies beyond
// the image.
void TppCrossTabPaintBox::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    p.drawImage(event->rect(), m_control->WorkingImage(), event->rect());
}

void TppCrossTabPaintBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_control->MousePress(event->position().toPoint(), event->modifiers() & Qt::ControlModifier);
}

// Moves are forwarded whatever the buttons; MouseMove tells a drag from a hover by the state
// MousePress left behind.
void TppCrossTabPaintBox::mouseMoveEvent(QMouseEvent* event) {
    m_control->MouseMove(event->position().toPoint(), event->modifiers() & Qt::ControlModifier);
}

void TppCrossTabPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_control->MouseRelease(event->position().toPoint(), mapToGlobal(event->position().toPoint()));
}

// Qt delivers the following move and drop events only if the enter event was accepted, so this
// test keeps out drags that carry no field.
void TppCrossTabPaintBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(crosstab::kFieldMimeType))) event->acceptProposedAction();
}

// The move is accepted wherever the pointer is, and the marker alone shows whether the spot can
// take the field. A release on an unsuitable spot is turned away by the checks in FieldDrop and
// DropElement.
void TppCrossTabPaintBox::dragMoveEvent(QDragMoveEvent* event) {
    const QString alias = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(crosstab::kFieldMimeType)));
    m_control->FieldDragOver(event->position().toPoint(), alias);
    event->acceptProposedAction();
}

void TppCrossTabPaintBox::dragLeaveEvent(QDragLeaveEvent*) { m_control->ClearDropMarker(); }

void TppCrossTabPaintBox::dropEvent(QDropEvent* event) {
    const QString alias = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(crosstab::kFieldMimeType)));
    m_control->FieldDrop(event->position().toPoint(), alias);
    event->acceptProposedAction();
}

// TppCrossTabControl ------------------------------------------------------------------------------

TppCrossTabControl::TppCrossTabControl(TppCrossTab* aCrossTab, QWidget* aPanel)
    : m_crossTab(aCrossTab),
      m_newColumn(TppElement::CreateNamed<TppElement>(nullptr, report::MessageText(659))),
      m_newRow(TppElement::CreateNamed<TppElement>(nullptr, report::MessageText(660))),
      m_newValue(TppElement::CreateNamed<TppElement>(nullptr, report::MessageText(661))),
      m_selection(std::make_unique<TppCrossTabSelection>(this)) {
    // The placeholders are built without owner or parent and are not part of the cross-tab. Hence
    // they belong to no total, paint as visible, and must be tested with IsPlaceholder before
    // asking the cross-tab for their index.
    for (auto* e : {m_newColumn.get(), m_newRow.get(), m_newValue.get()}) e->SetColor(paint::clBtnFace);
    // A replaceable source of milliseconds. The click logic uses differences between readings
    // only, so a substitute may start at any value but must not run backwards.
    Clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The handler captures this control, so the destructor has to take it off again while the
    // cross-tab lives on.
    if (m_crossTab) m_crossTab->OnDefinitionsChanged = [this](QObject*) { Refresh(); };
    m_selection->OnChange = [this](TppCrossTabSelection* s) {
        if (OnSelectionChange) OnSelectionChange(s);
    };
    m_selection->OnSelectedElementChange = [this](TppCrossTabSelection*) { Refresh(); };
    m_scrollBox = new QScrollArea(aPanel);
    m_scrollBox->setObjectName(QStringLiteral("sbxDiagram"));
    m_scrollBox->setBackgroundRole(QPalette::Base);
    m_scrollBox->setStyleSheet(QStringLiteral("QScrollArea { background: white; border: none; }"));
    m_paintBox = new TppCrossTabPaintBox(this, m_scrollBox);
    m_scrollBox->setWidget(m_paintBox);
    // The scroll area must not stretch the paint box: paint gives it the exact size of the image,
    // and that size decides when scroll bars appear.
    m_scrollBox->setWidgetResizable(false);
    if (aPanel && aPanel->layout()) aPanel->layout()->addWidget(m_scrollBox);
    m_scrollBox->hide();
}

TppCrossTabControl::~TppCrossTabControl() {
    if (m_crossTab) m_crossTab->OnDefinitionsChanged = nullptr;
    // The notice is silenced before the selection goes, so no listener hears from a control that
    // is being torn down. The selection then takes its hooks off elements that belong to the
    // cross-tab. Deleting the scroll area last also deletes the paint box, its child.
    m_selection->OnChange = nullptr;
    m_selection.reset();
    delete m_scrollBox;
}

// The state is a flag and not a counter, so bracketed updates do not nest: an inner EndUpdate
// would end the outer one and repaint at once.
void TppCrossTabControl::EndUpdate() {
    m_updating = false;
    Refresh();
}

// During an update the geometry and image stay as they are, but the scroll box is shown in either
// case, which is what first reveals it after construction.
void TppCrossTabControl::Refresh() {
    if (!m_updating) {
        layout();
        paint();
    }
    if (m_scrollBox) m_scrollBox->show();
}

// Showing lays out and paints even during an update, so the widgets have a current image and size
// before they appear.
void TppCrossTabControl::SetVisible(bool aValue) {
    if (aValue) {
        layout();
        paint();
    }
    m_scrollBox->setVisible(aValue);
    m_paintBox->setVisible(aValue);
}

bool TppCrossTabControl::IsPlaceholder(const TppElement* aElement) const {
    return aElement && (aElement == m_newColumn.get() || aElement == m_newRow.get() || aElement == m_newValue.get());
}

// Searches the list left by the last paint, so a hit matches what is on screen. Empty grid cells
// are not in that list and give null.
TppElement* TppCrossTabControl::ElementAt(const QPoint& aPoint) const {
    for (TppElement* e : m_paintOrder) {
        // Boxes share their border line, hence the extra pixel. A box with Left 16 and Width 50
        // answers for x from 16 to 66, and its neighbour begins at 66; on the shared pixel the one
        // painted first wins.
        const QRect r(e->Left, e->Top, e->Width + 1, e->Height + 1);
        if (r.contains(aPoint)) return e;
    }
    return nullptr;
}

TppElement* TppCrossTabControl::PlaceholderAt(const QPoint& aPoint) const {
    TppElement* e = ElementAt(aPoint);
    return IsPlaceholder(e) ? e : nullptr;
}

// Caption and value of a value definition act as one box in a drag, so the caption is replaced by
// its owner. Anything else, null included, comes back unchanged.
TppElement* TppCrossTabControl::Standin(TppElement* aElement) {
    if (auto* c = qobject_cast<TppValueCaptionDef*>(aElement))
        if (auto* v = qobject_cast<TppValueDef*>(c->Parent())) return v;
    return aElement;
}

// Layout --------------------------------------------------------------------------------------

void TppCrossTabControl::measure(TppElement* e) {
    if (!e) return;
    // The font has to be built the same way as in paintElement, or the measured text would not fit
    // the drawn box.
    const QFontMetrics fm(screenFont(e->Font()));
    const QStringList lines = linesOf(e);
    // With a line height of 15, a name of two lines gives a TextHeight of 30 and a Height of 40; a
    // widest line of 60 pixels gives a Width of 76.
    e->TextHeight = int(lines.size()) * fm.height();
    int width = 0;
    for (const QString& l : lines) width = std::max(width, fm.horizontalAdvance(l));
    e->TextWidth = width;
    e->Height = kV + e->TextHeight;
    e->Width = kH + e->TextWidth;
}

// Works out all boxes anew: the sizes are first measured from the text, then the numbered steps
// enlarge and place them. Since the steps overwrite Width and Height in the elements, measuring
// must come first on each run, or earlier enlargements would pile up. Without a cross-tab the
// counts are zero and only the placeholders are placed.
void TppCrossTabControl::layout() {
    TppCrossTab* x = m_crossTab;
    m_emptyCells.clear();
    const int cdc = x ? x->ColumnDefCount() : 0;
    const int rdc = x ? x->RowDefCount() : 0;
    const int vdc = x ? x->ValueDefCount() : 0;
    // These shorthands dereference the cross-tab, so they may be used only inside loops bounded by
    // the counts above, which are zero when it is null.
    auto col = [&](int i) { return x->ColumnDefs(i); };
    auto row = [&](int i) { return x->RowDefs(i); };
    auto val = [&](int i) { return x->ValueDefs(i); };
    // Measure.
    for (int i = 0; i < cdc; ++i) {
        measure(col(i));
        for (int k = 0; k < col(i)->SubTotalCount(); ++k) {
            measure(col(i)->SubTotals(k)->CaptionDef());
            measure(col(i)->SubTotals(k)->TotalDef());
        }
    }
    for (int i = 0; i < rdc; ++i) {
        measure(row(i));
        for (int k = 0; k < row(i)->SubTotalCount(); ++k) {
            measure(row(i)->SubTotals(k)->CaptionDef());
            measure(row(i)->SubTotals(k)->TotalDef());
        }
    }
    for (int i = 0; i < vdc; ++i) {
        measure(val(i));
        measure(val(i)->CaptionDef());
    }
    for (int i = 0; x && i < x->RowGrandTotalCount(); ++i) {
        measure(x->RowGrandTotals(i)->CaptionDef());
        measure(x->RowGrandTotals(i)->TotalDef());
    }
    for (int i = 0; x && i < x->ColumnGrandTotalCount(); ++i) {
        measure(x->ColumnGrandTotals(i)->CaptionDef());
        measure(x->ColumnGrandTotals(i)->TotalDef());
    }
    for (auto* e : {m_newColumn.get(), m_newRow.get(), m_newValue.get()}) measure(e);

    // C is the height used so far by the column side and R the width used so far by the row side,
    // both without the leading margin. The next free position is therefore C + kV downwards and R
    // + kH to the right.
    int C = 0, R = 0;
    // 1. Column definitions stacked.
    for (int i = 0; i < cdc; ++i) {
        col(i)->Top = C + kV;
        C += col(i)->Height;
    }
    // 2. Subtotal captions of the outer column definitions.
    if (cdc >= 2 && vdc > 0)
        for (int i = 0; i + 1 < cdc; ++i) {
            // The subtotals of a column definition form one grid column with a single heading, so
            // only the caption of the first is placed and painted, however many values there are.
            TppElement* cap = col(i)->SubTotals(0)->CaptionDef();
            cap->Top = col(i + 1)->Top;
            int h = 0;
            for (int k = i + 1; k < cdc; ++k) h += col(k)->Height;
            cap->Height = h;
        }
    // 3. The column grand total caption spans the column area.
    TppElement* grandCaption = (cdc > 0 && vdc > 0) ? x->ColumnGrandTotals(0)->CaptionDef() : nullptr;
    if (grandCaption) {
        grandCaption->Top = kV;
        if (grandCaption->Height > C) {
            const int diff = grandCaption->Height - C;
            // Rounded up so that the shares cover the shortfall: 10 pixels over 3 definitions is 4
            // each, 12 in all.
            const int share = diff / cdc + (diff % cdc ? 1 : 0);
            int top = kV;
            for (int i = 0; i < cdc; ++i) {
                col(i)->Height += share;
                col(i)->Top = top;
                top += col(i)->Height;
            }
            // Taken from the placed boxes and not from the caption, because rounding can make the
            // area taller. With 40 pixels of definitions and a caption of 50, three shares of 4
            // give 52, and the caption is then set to that.
            C = top - kV;
        }
        grandCaption->Height = C;
    }
    // 4. "new column".
    m_newColumn->Top = C + kV;
    C += m_newColumn->Height;
    // 5. Row definitions side by side.
    int tallest = 0;
    for (int i = 0; i < rdc; ++i) {
        row(i)->Left = R + kH;
        R += row(i)->Width;
        tallest = std::max(tallest, row(i)->Height);
    }
    // 6. Row subtotal captions start under the next definition.
    if (rdc >= 2 && vdc > 0)
        for (int i = 0; i + 1 < rdc; ++i) {
            int widest = row(i + 1)->Width;
            for (int k = 0; k < row(i)->SubTotalCount(); ++k) widest = std::max(widest, row(i)->SubTotals(k)->CaptionDef()->Width);
            // The room from the next definition to the right edge of the row area. With R at 200
            // and that definition at 116 it is 100, so a caption of 130 lacks 30 pixels, and two
            // inner definitions grow by 15 each. Definitions further left keep their place.
            const int right = R + kH - row(i + 1)->Left;
            if (widest > right) {
                const int count = rdc - i - 1;
                const int diff = widest - right;
                const int share = diff / count + (diff % count ? 1 : 0);
                int left = row(i + 1)->Left;
                for (int k = i + 1; k < rdc; ++k) {
                    row(k)->Width += share;
                    row(k)->Left = left;
                    left += row(k)->Width;
                }
                R = left - kH;
            }
        }
    // 7. Row grand total captions start at the left margin.
    if (rdc > 0)
        for (int i = 0; i < x->RowGrandTotalCount(); ++i) {
            TppElement* cap = x->RowGrandTotals(i)->CaptionDef();
            cap->Left = kH;
            // R is updated inside the loop, so a second, wider caption is compared with the
            // already widened area and adds only what is still missing.
            if (cap->Width > R) {
                const int diff = cap->Width - R;
                const int share = diff / rdc + (diff % rdc ? 1 : 0);
                int left = kH;
                for (int k = 0; k < rdc; ++k) {
                    row(k)->Width += share;
                    row(k)->Left = left;
                    left += row(k)->Width;
                }
                R = left - kH;
            }
        }
    // The subtotal captions can be placed only now, because the grand total captions above may
    // have moved and widened the row definitions. Each reaches from the next definition to the
    // right edge of the row area.
    if (rdc >= 2 && vdc > 0)
        for (int i = 0; i + 1 < rdc; ++i)
            for (int k = 0; k < row(i)->SubTotalCount(); ++k) {
                TppElement* cap = row(i)->SubTotals(k)->CaptionDef();
                cap->Left = row(i + 1)->Left;
                cap->Width = R + kH - cap->Left;
            }
    // Kept before "new row" is added, so that the grand total captions in step 16 end under the
    // last row definition.
    const int rowArea = R;
    // 8. "new row".
    m_newRow->Left = R + kH;
    R += m_newRow->Width;
    // 9. Value rows: the block of value and caption, and the totals beside it.
    std::vector<int> blockHeight(size_t(vdc), 0);
    // One width for the whole value column: the column definitions, the values, both placeholders
    // in it and the row totals all take W, so it has to be the maximum of everything collected
    // below.
    int W = std::max(m_newColumn->Width, m_newValue->Width);
    for (int i = 0; i < vdc; ++i) {
        TppValueDef* v = val(i);
        TppElement* cap = v->CaptionDef();
        int h = v->Height + cap->Height;
        std::vector<TppElement*> beside;
        // These cells stand in the same grid row as the value block, so block and cells must come
        // out equally high. The innermost column definition is left out because its subtotals are
        // not shown.
        if (cdc > 0) beside.push_back(x->ColumnGrandTotals(i)->TotalDef());
        for (int k = 0; k + 1 < cdc; ++k) beside.push_back(col(k)->SubTotals(i)->TotalDef());
        for (TppElement* b : beside) h = std::max(h, b->Height);
        for (TppElement* b : beside) b->Height = h;
        const int lower = h - (v->Height + cap->Height);
        if (lower > 0) {
            // The slack is split without losing a pixel: with 7 to spare the value gets 3 and the
            // caption 4, so together they still equal the block height used for the rows.
            v->Height += lower / 2;
            cap->Height += lower - lower / 2;
        }
        blockHeight[size_t(i)] = h;
        // The row definitions begin level with the first value block, so the later blocks have no
        // say in their height.
        if (i == 0) tallest = std::max(tallest, h);
        W = std::max({W, v->Width, cap->Width});
        for (int k = 0; k < rdc; ++k) W = std::max(W, row(k)->SubTotals(i)->TotalDef()->Width);
        if (rdc > 0) W = std::max(W, x->RowGrandTotals(i)->TotalDef()->Width);
    }
    // 10. "new value" without values is as tall as the row side.
    if (vdc == 0) {
        // Without values this placeholder sits directly beside the row definitions, so both take
        // the greater of the two heights.
        const int h = std::max(m_newValue->Height, tallest);
        m_newValue->Height = h;
        tallest = h;
    }
    // 11. Widths and tops.
    for (int i = 0; i < cdc; ++i) {
        col(i)->Width = W;
        col(i)->Left = R + kH;
    }
    m_newColumn->Width = W;
    m_newColumn->Left = R + kH;
    for (int i = 0; i < rdc; ++i) {
        row(i)->Top = C + kV;
        row(i)->Height = tallest;
    }
    m_newRow->Top = C + kV;
    m_newRow->Height = tallest;
    // 12. Values below the columns.
    int y = C + kV;
    std::vector<int> valueTop(size_t(vdc), 0);
    for (int i = 0; i < vdc; ++i) {
        TppValueDef* v = val(i);
        TppElement* cap = v->CaptionDef();
        for (TppElement* e : {static_cast<TppElement*>(v), cap}) {
            e->Left = R + kH;
            e->Width = W;
        }
        // The caption goes above its value, and their heights add up to the block height, so the
        // next block starts without a gap.
        cap->Top = y;
        v->Top = y + cap->Height;
        valueTop[size_t(i)] = y;
        y += blockHeight[size_t(i)];
    }
    m_newValue->Left = R + kH;
    m_newValue->Width = W;
    m_newValue->Top = y;
    // Includes the "new value" box, so the row totals start below it.
    const int valueBottom = y + m_newValue->Height;
    int right = R + W + kH;
    // 13. Column subtotals, innermost first.
    if (cdc >= 2 && vdc > 0)
        for (int i = cdc - 2; i >= 0; --i) {
            int width = col(i)->SubTotals(0)->CaptionDef()->Width;
            for (int k = 0; k < vdc; ++k) width = std::max(width, col(i)->SubTotals(k)->TotalDef()->Width);
            TppElement* cap = col(i)->SubTotals(0)->CaptionDef();
            cap->Left = right;
            cap->Width = width;
            for (int k = 0; k < vdc; ++k) {
                TppElement* t = col(i)->SubTotals(k)->TotalDef();
                t->Left = right;
                t->Width = width;
                t->Top = valueTop[size_t(k)];
            }
            right += width;
            // Going outwards, each definition is stretched over the inner totals as well as its
            // own. With the value column from 100 to 180 and totals 40 and 50 wide, three
            // definitions become 170, 120 and 80 wide from the outermost in.
            col(i)->Width = right - col(i)->Left;
        }
    // 14. The column grand total.
    if (grandCaption) {
        int width = grandCaption->Width;
        for (int k = 0; k < vdc; ++k) width = std::max(width, x->ColumnGrandTotals(k)->TotalDef()->Width);
        grandCaption->Left = right;
        grandCaption->Width = width;
        for (int k = 0; k < vdc; ++k) {
            TppElement* t = x->ColumnGrandTotals(k)->TotalDef();
            t->Left = right;
            t->Width = width;
            t->Top = valueTop[size_t(k)];
        }
        right += width;
    }
    // 15. Row subtotals below the values, innermost first.
    int bottom = valueBottom;
    if (rdc >= 2 && vdc > 0) {
        // The innermost row definition has no subtotal rows on show, so it ends where the values
        // end.
        row(rdc - 1)->Height = valueBottom - row(rdc - 1)->Top;
        int added = 0;
        for (int i = rdc - 2; i >= 0; --i) {
            for (int k = 0; k < vdc; ++k) {
                TppElement* cap = row(i)->SubTotals(k)->CaptionDef();
                TppElement* t = row(i)->SubTotals(k)->TotalDef();
                const int h = std::max(cap->Height, t->Height);
                cap->Top = bottom;
                cap->Height = h;
                t->Top = bottom;
                t->Height = h;
                t->Left = R + kH;
                t->Width = W;
                bottom += h;
                added += h;
            }
            // The running sum includes the rows of inner definitions, so an outer one encloses
            // them. With values ending 100 pixels below the top and one subtotal row of 25 per
            // level, three definitions are 150, 125 and 100 high from the outermost in.
            row(i)->Height = valueBottom - row(i)->Top + added;
        }
    }
    // 16. Row grand totals.
    if (rdc > 0)
        for (int k = 0; k < vdc; ++k) {
            // Unlike the column side, where one caption serves all values, each value definition
            // has its own row with its own caption here.
            TppElement* cap = x->RowGrandTotals(k)->CaptionDef();
            TppElement* t = x->RowGrandTotals(k)->TotalDef();
            const int h = std::max(cap->Height, t->Height);
            cap->Left = kH;
            cap->Width = rowArea;
            cap->Top = bottom;
            cap->Height = h;
            t->Left = R + kH;
            t->Width = W;
            t->Top = bottom;
            t->Height = h;
            bottom += h;
        }
    // 17. The image.
    const QSize size(right + kH, bottom + kV);
    // Empty grid cells: above the row definitions and "new row", beside the value blocks.
    for (int i = 0; i < rdc; ++i) m_emptyCells.push_back(QRect(row(i)->Left, kV, row(i)->Width, C));
    m_emptyCells.push_back(QRect(m_newRow->Left, kV, m_newRow->Width, C));
    const QSize old = m_image.size();
    // DrawSelected reads scan lines as 32-bit pixels, so the format must stay at 32 bits per
    // pixel.
    m_image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    (void)old;
}

// Painting ------------------------------------------------------------------------------------

void TppCrossTabControl::paintEmpty(QPainter& p, const QRect& aRect) {
    // The outline uses the pen already set on the painter, which paint chose as the grid colour.
    p.setBrush(Qt::white);
    p.drawRect(aRect);
}

// Draws one box from the geometry layout stored, then appends it to the hit-test list, so an
// element becomes clickable by being painted. The grid pen is expected to be set, and each change
// of pen or font is undone before returning.
void TppCrossTabControl::paintElement(QPainter& p, TppElement* e, bool aPlaceholder) {
    if (!e) return;
    TppTotal* total = totalOf(e);
    // A hidden total keeps its place and is drawn white with grey text, so the user can still find
    // it and double-click to bring it back.
    const bool visible = !total || total->GetVisible();
    const QColor brush = visible ? paint::ToQColor(e->Color()) : QColor(Qt::white);
    QFont font = screenFont(e->Font());
    QColor textColor = e->Font() ? paint::ToQColor(e->Font()->Font().Color) : QColor(Qt::black);
    if (!visible) textColor = paint::ToQColor(paint::clBtnFace);
    // drawRect puts its right and bottom lines one pixel beyond the given size, so they fall on
    // the first line of the neighbouring box and the grid shows single lines.
    const QRect box(e->Left, e->Top, e->Width, e->Height);
    p.setBrush(brush);
    p.drawRect(box);
    if (qobject_cast<TppValueDef*>(e)) {
        p.save();
        // The border between value and caption is painted over with the fill colour so the two
        // look like one box. The line starts one pixel in to spare the left side.
        p.setPen(brush);
        p.drawLine(box.left() + 1, box.top(), box.right(), box.top());
        p.restore();
    } else if (qobject_cast<TppValueCaptionDef*>(e)) {
        p.save();
        p.setPen(brush);
        p.drawLine(box.left() + 1, box.bottom() + 1, box.right(), box.bottom() + 1);
        p.restore();
    }
    if (aPlaceholder) {
        p.save();
        QPen frame(paint::ToQColor(paint::clBtnShadow));
        frame.setWidth(3);
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(4, 4, -3, -3));
        p.restore();
    }
    p.save();
    p.setFont(font);
    p.setPen(textColor);
    const QFontMetrics fm(font);
    const QStringList lines = linesOf(e);
    // TextHeight comes from measure, and the spare height is split so the block of lines is
    // centred.
    int y = e->Top + (e->Height - e->TextHeight) / 2;
    for (const QString& line : lines) {
        const int w = fm.horizontalAdvance(line);
        int x = e->Left + (e->Width - w) / 2;
        // Eight pixels is half of the padding measure adds. A line of 60 in a box of 76 therefore
        // starts at 8 under any alignment, and the setting shows only for shorter lines or wider
        // boxes.
        if (e->Alignment() == TAlignment::taLeftJustify) x = e->Left + 8;
        if (e->Alignment() == TAlignment::taRightJustify) x = e->Left + e->Width - 8 - w;
        // drawText expects the baseline, while y is the top of the line, hence the ascent.
        p.drawText(x, y + fm.ascent(), line);
        y += fm.height();
    }
    p.restore();
    m_paintOrder.push_back(e);
}

// Redraws the base image and rebuilds the hit-test list. The conditions for drawing totals must
// match those in layout: a total drawn without being placed there would appear at a stale position
// and catch clicks.
void TppCrossTabControl::paint() {
    m_paintOrder.clear();
    m_image.fill(Qt::white);
    QPainter p(&m_image);
    const QColor grid = m_crossTab && m_crossTab->GridLines() ? QColor(Qt::black) : paint::ToQColor(paint::clBtnFace);
    p.setPen(grid);
    for (const QRect& r : m_emptyCells) paintEmpty(p, r);
    TppCrossTab* x = m_crossTab;
    const int cdc = x ? x->ColumnDefCount() : 0;
    const int rdc = x ? x->RowDefCount() : 0;
    const int vdc = x ? x->ValueDefCount() : 0;
    for (int i = 0; i < cdc; ++i) paintElement(p, x->ColumnDefs(i));
    paintElement(p, m_newColumn.get(), true);
    if (cdc >= 2 && vdc > 0)
        for (int i = cdc - 2; i >= 0; --i) {
            paintElement(p, x->ColumnDefs(i)->SubTotals(0)->CaptionDef());
            for (int k = 0; k < vdc; ++k) paintElement(p, x->ColumnDefs(i)->SubTotals(k)->TotalDef());
        }
    if (cdc > 0 && vdc > 0) {
        paintElement(p, x->ColumnGrandTotals(0)->CaptionDef());
        for (int k = 0; k < vdc; ++k) paintElement(p, x->ColumnGrandTotals(k)->TotalDef());
    }
    for (int i = 0; i < rdc; ++i) paintElement(p, x->RowDefs(i));
    paintElement(p, m_newRow.get(), true);
    if (rdc >= 2 && vdc > 0)
        for (int i = rdc - 2; i >= 0; --i)
            for (int k = 0; k < vdc; ++k) {
                paintElement(p, x->RowDefs(i)->SubTotals(k)->CaptionDef());
                paintElement(p, x->RowDefs(i)->SubTotals(k)->TotalDef());
            }
    if (rdc > 0)
        for (int k = 0; k < vdc; ++k) {
            paintElement(p, x->RowGrandTotals(k)->CaptionDef());
            paintElement(p, x->RowGrandTotals(k)->TotalDef());
        }
    for (int k = 0; k < vdc; ++k) {
        paintElement(p, x->ValueDefs(k)->CaptionDef());
        // The value must follow its caption: its outline redraws the shared border, which it then
        // paints over.
        paintElement(p, x->ValueDefs(k));
    }
    paintElement(p, m_newValue.get(), true);
    // The painter is closed before updateWorking copies the image, so the copy holds the finished
    // drawing.
    p.end();
    updateWorking();
    m_paintBox->resize(m_image.size());
    // Only the first paint scrolls to the corner; later refreshes leave the user's scroll position
    // alone.
    if (!m_scrolledOnce) {
        m_scrollBox->horizontalScrollBar()->setValue(0);
        m_scrollBox->verticalScrollBar()->setValue(0);
        m_scrolledOnce = true;
    }
    m_paintBox->update();
}

// Starts from a fresh copy of the base image each time. Inverting the selected boxes on the old
// working image would undo the highlight, and an earlier marker would stay visible.
void TppCrossTabControl::updateWorking() {
    m_working = m_image.copy();
    for (int i = 0; i < m_selection->Count(); ++i) DrawSelected(m_selection->Items(i), true);
    // A negative left edge means that no marker is set.
    if (m_marker.left() >= 0) {
        QPainter p(&m_working);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        const QRect& r = m_marker;
        if (m_markerHorizontal) {
            // The marker is a pair of triangles just outside the two ends of the insertion line,
            // pointing inwards. The line itself is not drawn.
            p.drawPolygon(QPolygon({QPoint(r.left() - 6, r.top() - 3), QPoint(r.left() - 6, r.top() + 3), QPoint(r.left() - 3, r.top())}));
            p.drawPolygon(QPolygon({QPoint(r.right() + 6, r.top() - 3), QPoint(r.right() + 6, r.top() + 3), QPoint(r.right() + 3, r.top())}));
        } else {
            p.drawPolygon(QPolygon({QPoint(r.left() - 3, r.top() - 6), QPoint(r.left() + 3, r.top() - 6), QPoint(r.left(), r.top() - 3)}));
            p.drawPolygon(QPolygon({QPoint(r.left() - 3, r.bottom() + 6), QPoint(r.left() + 3, r.bottom() + 6), QPoint(r.left(), r.bottom() + 3)}));
        }
    }
    if (m_paintBox) m_paintBox->update();
}

void TppCrossTabControl::DrawSelected(TppElement* aElement, bool aSelected) {
    if (!aElement || m_working.isNull()) return;
    // Stays inside the border, so highlighting leaves the grid lines as they are. Boxes too small
    // to have an interior are skipped by the next test.
    const QRect inner(aElement->Left + 2, aElement->Top + 2, aElement->Width - 3, aElement->Height - 3);
    if (!inner.isValid()) return;
    // The loops below write straight into pixel memory, so the rectangle must not reach beyond the
    // image.
    const QRect clipped = inner.intersected(m_working.rect());
    if (aSelected) {
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_working.scanLine(y));
            // Inverts the three colour bytes and forces the top byte to full: white 0xFFFFFFFF
            // becomes black 0xFF000000, and a second pass would turn it back.
            for (int x = clipped.left(); x <= clipped.right(); ++x) line[x] = (~line[x] & 0x00FFFFFF) | 0xFF000000;
        }
    } else {
        // Deselecting copies the base image back instead of inverting again, so it gives the right
        // result whether or not the box was highlighted.
        QPainter p(&m_working);
        p.drawImage(clipped.topLeft(), m_image, clipped);
    }
    if (m_paintBox) m_paintBox->update(clipped);
}

// Drops ---------------------------------------------------------------------------------------

QRect TppCrossTabControl::referenceRect(TppElement* e) const {
    QRect r(e->Left, e->Top, e->Width, e->Height);
    // Moves only the top edge, so the rectangle covers caption and value together.
    if (auto* v = qobject_cast<TppValueDef*>(e)) r.setTop(v->CaptionDef()->Top);
    return r;
}

void TppCrossTabControl::ClearDropMarker() {
    // Without this test each drag step over empty ground would rebuild the whole working image.
    if (m_marker.left() < 0) return;
    m_marker = QRect(-1, -1, 0, 0);
    m_markerKind = -1;
    updateWorking();
}

// Both draws the marker and decides whether a drop is allowed; DropElement relies on the result. A
// null source stands for a field coming from outside the grid. The old marker is removed first, so
// a refused target shows none, though its name still appears as the hint.
bool TppCrossTabControl::ShowDropMarker(TppElement* aTarget, TppElement* aSource) {
    ClearDropMarker();
    TppElement* target = Standin(aTarget);
    TppElement* source = Standin(aSource);
    if (target) setHint(target->GetName());
    if (!target || source == target) return false;
    // A value definition can be reordered among the values but cannot be turned into a row or
    // column; the opposite direction is allowed.
    if (qobject_cast<TppValueDef*>(source) && !qobject_cast<TppValueDef*>(target) && target != m_newValue.get()) return false;
    if (m_crossTab) {
        // The last definition dropped on the placeholder right behind it would end up where it
        // already is, so no marker is offered.
        if (target == m_newRow.get() && m_crossTab->RowDefCount() > 0 &&
            source == m_crossTab->RowDefs(m_crossTab->RowDefCount() - 1))
            return false;
        if (target == m_newColumn.get() && m_crossTab->ColumnDefCount() > 0 &&
            source == m_crossTab->ColumnDefs(m_crossTab->ColumnDefCount() - 1))
            return false;
    }
    if (!isDefinition(target) && !IsPlaceholder(target)) return false;
    int kind;
    if (qobject_cast<TppValueDef*>(target) || target == m_newValue.get())
        kind = 2;
    else if (qobject_cast<TppRowDef*>(target) || target == m_newRow.get())
        kind = 1;
    else
        kind = 0;
    const QRect r = referenceRect(target);
    bool before = true;
    // Within one kind the marker shows the direction of the move: dragging the first definition
    // onto the third marks the far edge of the third, dragging back marks the near edge. Other
    // sources and placeholders use the near edge.
    if (source && source->metaObject() == target->metaObject() && m_crossTab)
        before = m_crossTab->IndexOfChild(target) < m_crossTab->IndexOfChild(source);
    // Row definitions stand side by side and need a vertical insertion line; columns and values
    // are stacked and need a horizontal one.
    if (kind == 1) {
        m_markerHorizontal = false;
        const int x = before ? r.left() : r.left() + r.width();
        m_marker = QRect(x, r.top(), 1, r.height());
    } else {
        m_markerHorizontal = true;
        const int y = before ? r.top() : r.top() + r.height();
        m_marker = QRect(r.left(), y, r.width(), 1);
    }
    m_markerKind = kind;
    updateWorking();
    return true;
}

// Carries out a drop in one of three ways: a definition of the same class is moved, one of another
// class is removed and created anew for the same field, and a null source adds the field given by
// aFieldIndex. All calls into the cross-tab lie between BeginUpdate and EndUpdate so that the grid
// is not laid out halfway.
void TppCrossTabControl::DropElement(TppElement* aTarget, TppElement* aSource, int aFieldIndex) {
    if (!m_crossTab) return;
    TppElement* target = Standin(aTarget);
    TppElement* source = Standin(aSource);
    if (!ShowDropMarker(target, source)) return;
    BeginUpdate();
    TppCrossTab* x = m_crossTab;
    // Minus one stands for a placeholder, and a new definition then stays where the Add call puts
    // it.
    const int b = IsPlaceholder(target) ? -1 : x->IndexOfChild(target);
    if (source && source->metaObject() == target->metaObject()) {
        x->MoveDefinition(source, b);
    } else {
        struct Formatting {
            TAlignment alignment;
            paint::TColor color;
            QString displayFormat;
            std::unique_ptr<TppFont> font;
            bool visible;
        };
        std::unique_ptr<Formatting> copy;
        if (source) {
            copy = std::make_unique<Formatting>();
            // The formatting is copied before the removal, after which the source must no longer
            // be touched. The font is a separate object for the same reason.
            copy->alignment = source->Alignment();
            copy->color = source->Color();
            copy->displayFormat = source->DisplayFormat();
            copy->font = std::make_unique<TppFont>();
            copy->font->Assign(source->Font());
            copy->visible = source->Visible();
            int returned = -1;
            const int index = x->IndexOfChild(source);
            if (qobject_cast<TppColumnDef*>(source))
                returned = x->RemoveColumnDef(index);
            else if (qobject_cast<TppRowDef*>(source))
                returned = x->RemoveRowDef(index);
            else if (qobject_cast<TppValueDef*>(source))
                returned = x->RemoveValueDef(index);
            // The removal answers the index of the field that has become available, which replaces
            // the caller's argument; MouseRelease can therefore pass -1.
            aFieldIndex = returned;
            // The selection may still hold the removed element or its parts.
            if (m_selection) m_selection->Clear();
        }
        TppElement* made = nullptr;
        // An index outside the list adds nothing, and the steps below are skipped because there is
        // no new element.
        if (aFieldIndex >= 0 && aFieldIndex < x->AvailableFields().size()) {
            if (qobject_cast<TppColumnDef*>(target) || target == m_newColumn.get())
                made = x->AddColumnDef(aFieldIndex);
            else if (qobject_cast<TppRowDef*>(target) || target == m_newRow.get())
                made = x->AddRowDef(aFieldIndex);
            else
                made = x->AddValueDef(aFieldIndex);
        }
        if (made && b >= 0) x->MoveDefinition(made, b);
        // Formatting carries over only between rows and columns; a new value definition keeps the
        // formatting it was created with.
        if (made && copy && qobject_cast<TppDimension*>(made) && !qobject_cast<TppValueDef*>(made)) {
            made->SetAlignment(copy->alignment);
            made->SetColor(copy->color);
            made->SetDisplayFormat(copy->displayFormat);
            made->SetFont(copy->font.get());
            made->SetVisible(copy->visible);
        }
    }
    // The marker is reset directly, as EndUpdate rebuilds the working image anyway.
    m_marker = QRect(-1, -1, 0, 0);
    EndUpdate();
}

// The state of the clicked total decides the new one. Column totals share one caption, so the
// whole group is switched together; a row total has a line of its own and is switched alone.
// Elements that belong to no total are ignored.
void TppCrossTabControl::ToggleTotal(TppElement* aElement) {
    TppTotal* total = totalOf(aElement);
    if (!total || !m_crossTab) return;
    const bool show = !total->GetVisible();
    if (auto* sub = qobject_cast<TppSubTotal*>(total)) {
        if (auto* c = qobject_cast<TppColumnDef*>(sub->Parent()))
            c->ShowSubTotals(show);
        else
            sub->ShowTotal(show);
    } else if (auto* g = qobject_cast<TppGrandTotal*>(total)) {
        // Row and column grand totals are the same class, so membership in the column list tells
        // them apart.
        if (m_crossTab->IndexOfColumnGrandTotal(g) >= 0)
            m_crossTab->ShowGrandTotals(TppTotalType::ctttColumn, show);
        else
            g->ShowTotal(show);
    }
}

void TppCrossTabControl::ToggleTotals() {
    std::vector<TppElement*> distinct;
    std::set<TppTotal*> seen;
    for (int i = 0; i < m_selection->Count(); ++i) {
        TppElement* e = m_selection->Items(i);
        TppTotal* t = totalOf(e);
        if (!t) continue;
        // Column totals are represented by the first of their group. If two cells of the same
        // column subtotal are selected, both map to one entry and the group flips once; counted
        // separately, the second flip would cancel the first.
        if (auto* c = qobject_cast<TppColumnDef*>(t->Parent())) t = c->SubTotals(0);
        if (auto* g = qobject_cast<TppGrandTotal*>(t); g && m_crossTab && m_crossTab->IndexOfColumnGrandTotal(g) >= 0)
            t = m_crossTab->ColumnGrandTotals(0);
        if (seen.insert(t).second) distinct.push_back(t->CaptionDef());
    }
    // Toggling starts after the selection has been read, so notices raised by it cannot disturb
    // that loop.
    for (TppElement* e : distinct) ToggleTotal(e);
}

// Mouse -------------------------------------------------------------------------------------------

void TppCrossTabControl::setHint(const QString& aText) {
    m_hintText = aText;
    if (OnHint) OnHint(aText);
}

// Called on each release to advance the click state, and true when the last two presses form a
// double click. Presses at 0 and 400 ms on one spot do, and the count restarts at zero. Presses at
// 0 and 900 ms do not, but the second is kept as a possible first, so another at 1300 ms completes
// a pair.
bool TppCrossTabControl::doubleClickTest() {
    const qint64 now = Clock();
    if (m_presses == 1) {
        // A press held too long can no longer begin a double click.
        if (now - m_firstTime >= kDoubleClickMs) m_presses = 0;
        return false;
    }
    if (m_presses == 2) {
        // One pixel of movement on either axis is tolerated between the two presses.
        const bool near = std::abs(m_secondPos.x() - m_firstPos.x()) <= 1 && std::abs(m_secondPos.y() - m_firstPos.y()) <= 1;
        if (near && m_secondTime - m_firstTime < kDoubleClickMs) {
            m_presses = 0;
            return true;
        }
        m_firstTime = m_secondTime;
        m_firstPos = m_secondPos;
        m_presses = now - m_firstTime < kDoubleClickMs ? 1 : 0;
    }
    return false;
}

void TppCrossTabControl::MousePress(const QPoint& aPoint, bool aCtrl) {
    const qint64 now = Clock();
    if (m_presses == 0) {
        m_firstTime = now;
        m_firstPos = aPoint;
        m_presses = 1;
    } else {
        m_secondTime = now;
        m_secondPos = aPoint;
        m_presses = 2;
    }
    m_pressed = true;
    m_pressPoint = aPoint;
    m_ctrl = aCtrl;
    // Lets MouseRelease tell a click that has just selected the box from one on a box selected
    // earlier, which deselects it.
    m_selectedByPress = false;
    TppElement* e = ElementAt(aPoint);
    m_pressElement = e;
    // Placeholders are drop targets only and do not enter the selection.
    if (e && !IsPlaceholder(e) && m_selection->IndexOf(e) < 0) {
        if (aCtrl)
            m_selection->Add(e);
        else
            m_selection->Select(e);
        m_selectedByPress = true;
    }
    TppElement* standin = Standin(e);
    // A drag needs a single selected box that is a dimension; a value caption qualifies through
    // its value definition. Totals and multiple selections cannot be dragged.
    m_draggingOwn = e && !IsPlaceholder(e) && m_selection->Count() == 1 &&
                    qobject_cast<TppDimension*>(standin) != nullptr;
}

void TppCrossTabControl::MouseMove(const QPoint& aPoint, bool aCtrl) {
    m_ctrl = aCtrl;
    TppElement* e = ElementAt(aPoint);
    if (m_pressed && m_draggingOwn && aPoint != m_pressPoint) {
        // With no box under the pointer this only removes the marker.
        ShowDropMarker(e, m_pressElement);
        return;
    }
    setHint(e ? e->GetName() : QString());
}

// Ends a press in a fixed order: double click, drop on the field list, then plain click or drop
// inside the grid. A release without a press recorded here is ignored.
void TppCrossTabControl::MouseRelease(const QPoint& aPoint, const QPoint& aGlobal) {
    if (!m_pressed) return;
    m_pressed = false;
    ClearDropMarker();
    TppElement* under = ElementAt(aPoint);
    // The double-click test must stay first in the condition, since it has to record every
    // release, including those over boxes that are no totals.
    if (doubleClickTest() && under && totalOf(under)) {
        BeginUpdate();
        ToggleTotal(under);
        EndUpdate();
    }
    // A box released over the field list leaves the cross-tab.
    if (FieldListView && m_draggingOwn && aPoint != m_pressPoint) {
        // The field list is another widget, so the point has to pass through global coordinates.
        const QPoint local = FieldListView->mapFromGlobal(aGlobal);
        if (FieldListView->isVisible() && FieldListView->rect().contains(local)) {
            m_draggingOwn = false;
            if (OnDropOnFieldList) OnDropOnFieldList();
            return;
        }
    }
    if (aPoint == m_pressPoint) {
        // A click on empty ground clears the selection. A click on a box keeps it if this press
        // selected it and removes it if it was selected before, so the second click of a double
        // click also deselects the total.
        if (!under)
            m_selection->Clear();
        else if (!m_selectedByPress && m_selection->IndexOf(under) >= 0)
            m_selection->Remove(under);
    } else if (m_draggingOwn && under) {
        DropElement(under, m_pressElement, -1);
    }
    m_draggingOwn = false;
}

// Unknown fields are refused before any marker is drawn. The null source tells ShowDropMarker that
// the field comes from outside.
bool TppCrossTabControl::FieldDragOver(const QPoint& aPoint, const QString& aAlias) {
    if (!m_crossTab || m_crossTab->IndexOfAvailableField(aAlias) < 0) return false;
    return ShowDropMarker(ElementAt(aPoint), nullptr);
}

void TppCrossTabControl::FieldDrop(const QPoint& aPoint, const QString& aAlias) {
    ClearDropMarker();
    if (!m_crossTab) return;
    // An empty alias is filled in by the callback if one is set; if the result matches no
    // available field, the drop is ignored.
    const QString alias = aAlias.isEmpty() && OnGetDragField ? OnGetDragField() : aAlias;
    const int index = m_crossTab->IndexOfAvailableField(alias);
    if (index < 0) return;
    TppElement* target = ElementAt(aPoint);
    if (target) DropElement(target, nullptr, index);
}
