/*
 * Lets the user edit a working copy of a cross-tab in a dialog made of a field list, a diagram, a
 * format bar and a pop-up menu, and copies the result back on OK. The form hands its cross-tab to
 * the panel when it is shown; the panel copies it and builds a new diagram control and field list
 * around the copy. Formatting from the bar, the menu and the dialogs goes by property name through
 * the control's selection, and a changed selection comes back to set the bar, while the menu reads
 * it on opening. A change of definitions in the copy reloads the field list. The form also keeps
 * its placement in an ini file, and the registration at the end declares captions that are fetched
 * here by number.
 */
#include "report/crosstab/gui/crosstab_designer.h"

#include "report/crosstab/crosstab.h"
#include "report/crosstab/crosstab_classes.h"
#include "report/crosstab/elements.h"
#include "report/crosstab/gui/crosstab_wizard.h"

#include "report/model/data_pipeline.h"
#include "report/model/pipeline_field.h"
#include "report/model/text_layout.h"
#include "report/output/gui/printer_font_dialog.h"
#include "report/output/printer.h"
#include "report/output/wizard.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"

#include "platform/paint/color.h"
#include "platform/settings/ini_file.h"
#include "platform/ui/dialog_service.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Fetches a caption by its message number. Widgets call this while they are being built and keep
// the resulting string, so a later change of language reaches them only if the caption is set
// again.
QString text(int aNumber) { return report::MessageText(aNumber); }

// The ini section shared by loadPlacement and savePlacement. With another name the placement saved
// so far would no longer be found and the defaults would apply.
const char* const kSection = "Crosstab Dialog";

/// The field list: drags a field's alias to the diagram; takes back boxes of the diagram.
class CrossTabFieldList : public QListWidget {
public:
    // Only the outgoing half of the drag is done here. A box coming back from the diagram does not
    // arrive as a Qt drop on this list: the control notices the release over its FieldListView and
    // calls OnDropOnFieldList, which Rebuild ties to RemoveSelected.
    explicit CrossTabFieldList(QWidget* parent) : QListWidget(parent) {
        setObjectName(QStringLiteral("lvwFields"));
        setDragEnabled(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, paint::ToQColor(paint::clBtnFace));
        setPalette(pal);
    }

protected:
    // Replaces the item data Qt would pack by default with the bare alias in UTF-8, which the
    // diagram must decode the same way. One item is enough because the list allows a single
    // selection; with no items the data stays empty and carries no field type.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        auto* data = new QMimeData;
        if (!items.isEmpty()) data->setData(QString::fromLatin1(crosstab::kFieldMimeType), items.first()->text().toUtf8());
        return data;
    }
    // Has to name the same type that mimeData fills in, so that the list's model announces what it
    // really delivers.
    QStringList mimeTypes() const override { return {QString::fromLatin1(crosstab::kFieldMimeType)}; }
};

}  // namespace

// Format bar --------------------------------------------------------------------------------------

TppCrossTabFormatBar::TppCrossTabFormatBar(TppCrossTabDesigner* aDesigner, QWidget* aParent)
    : QToolBar(aParent), m_designer(aDesigner) {
    setObjectName(QStringLiteral("tbrFormat"));
    setMovable(false);
    m_calc = new QComboBox(this);
    m_calc->setObjectName(QStringLiteral("cbxCalcType"));
    m_calc->setFixedWidth(80);
    // The position in this list is used directly as the CalcType value, 0 for text 1028 up to 4
    // for text 1032. Inserting or reordering entries would therefore assign other calculations.
    for (int n = 1028; n <= 1032; ++n) m_calc->addItem(text(n));
    addWidget(m_calc);
    m_displayFormat = button(QStringLiteral("btnDisplayFormat"), QStringLiteral("#.##"), false);
    addSeparator();
    m_sortAsc = button(QStringLiteral("btnSortAsc"), QStringLiteral("A\u2193"), true);
    m_sortDesc = button(QStringLiteral("btnSortDesc"), QStringLiteral("Z\u2193"), true);
    m_sortAsc->setAutoExclusive(true);
    m_sortDesc->setAutoExclusive(true);
    addSeparator();
    m_fontName = new QFontComboBox(this);
    m_fontName->setObjectName(QStringLiteral("cbxFontName"));
    m_fontName->setFixedWidth(140);
    addWidget(m_fontName);
    m_fontSize = new QComboBox(this);
    m_fontSize->setObjectName(QStringLiteral("cbxFontSize"));
    m_fontSize->setEditable(true);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) m_fontSize->addItem(QString::number(s));
    m_fontSize->setFixedWidth(50);
    addWidget(m_fontSize);
    m_bold = button(QStringLiteral("btnBold"), QStringLiteral("B"), true);
    m_italic = button(QStringLiteral("btnItalic"), QStringLiteral("I"), true);
    m_underline = button(QStringLiteral("btnUnderline"), QStringLiteral("U"), true);
    addSeparator();
    m_left = button(QStringLiteral("btnAlignLeft"), QStringLiteral("\u2261L"), true);
    m_center = button(QStringLiteral("btnAlignCenter"), QStringLiteral("\u2261C"), true);
    m_right = button(QStringLiteral("btnAlignRight"), QStringLiteral("\u2261R"), true);
    for (auto* b : {m_left, m_center, m_right}) b->setAutoExclusive(true);
    addSeparator();
    m_fontColor = button(QStringLiteral("btnFontColor"), QStringLiteral("A"), false);
    m_fillColor = button(QStringLiteral("btnFillColor"), QStringLiteral("\u25A7"), false);

    // The activated signal comes only from a choice by the user, not from setCurrentIndex. The
    // property is read back after it is set, so the box shows the value the first selected element
    // now reports, even where that differs from the choice.
    connect(m_calc, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_showing || !m_designer->Selection()) return;
        m_designer->Selection()->SetPropValue(QStringLiteral("CalcType"), index);
        QVariant v;
        if (m_designer->Selection()->GetPropValue(QStringLiteral("CalcType"), v)) m_calc->setCurrentIndex(v.toInt());
    });
    connect(m_displayFormat, &QToolButton::clicked, this, [this] { m_designer->DisplayFormatDialog(); });
    connect(m_sortAsc, &QToolButton::clicked, this, [this] {
        if (m_designer->Selection()) m_designer->Selection()->SetPropValue(QStringLiteral("SortType"), 0);
    });
    connect(m_sortDesc, &QToolButton::clicked, this, [this] {
        if (m_designer->Selection()) m_designer->Selection()->SetPropValue(QStringLiteral("SortType"), 1);
    });
    // Unlike clicked, these two signals also fire when the code sets the boxes, which is why
    // applyFont tests m_showing. They are connected after the size list is filled, so filling it
    // applies no font. The size box also reports changes while a number is being typed, and each
    // of them is applied.
    connect(m_fontName, &QFontComboBox::currentFontChanged, this, [this] { applyFont(); });
    connect(m_fontSize, &QComboBox::currentTextChanged, this, [this] { applyFont(); });
    for (auto* b : {m_bold, m_italic, m_underline}) connect(b, &QToolButton::clicked, this, [this] { applyFont(); });
    connect(m_left, &QToolButton::clicked, this, [this] { applyAlignment(TAlignment::taLeftJustify); });
    connect(m_center, &QToolButton::clicked, this, [this] { applyAlignment(TAlignment::taCenter); });
    connect(m_right, &QToolButton::clicked, this, [this] { applyAlignment(TAlignment::taRightJustify); });
    connect(m_fontColor, &QToolButton::clicked, this, [this] {
        QColorDialog dialog(paint::ToQColor(m_textColor), this);
        dialog.setObjectName(QStringLiteral("dlgFontColor"));
        if (ui::ExecModal(dialog) != QDialog::Accepted) return;
        const QColor c = dialog.selectedColor();
        // TColor holds red in the lowest byte, then green, then blue, the reverse of the usual RGB
        // number. Red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023.
        m_textColor = paint::TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
        applyFont();
    });
    connect(m_fillColor, &QToolButton::clicked, this, [this] { m_designer->ColorDialog(); });
    // Everything starts disabled and stays so until SelectionChanged finds a selection that knows
    // the matching property.
    EnableFontControls(false);
    EnableCalcType(false);
    EnableDisplayFormat(false);
    EnableSortType(false);
}

// Adds the button to the toolbar at once, so the order of the calls in the constructor is the
// order on screen.
QToolButton* TppCrossTabFormatBar::button(const QString& aName, const QString& aText, bool aCheckable) {
    auto* b = new QToolButton(this);
    b->setObjectName(aName);
    b->setText(aText);
    b->setCheckable(aCheckable);
    addWidget(b);
    return b;
}

void TppCrossTabFormatBar::EnableFontControls(bool aValue) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_fontName, m_fontSize, m_bold, m_italic, m_underline, m_left, m_center,
                                                      m_right, m_fontColor, m_fillColor})
        w->setEnabled(aValue);
}
void TppCrossTabFormatBar::EnableCalcType(bool aValue) { m_calc->setEnabled(aValue); }
void TppCrossTabFormatBar::EnableDisplayFormat(bool aValue) { m_displayFormat->setEnabled(aValue); }
void TppCrossTabFormatBar::EnableSortType(bool aValue) {
    m_sortAsc->setEnabled(aValue);
    m_sortDesc->setEnabled(aValue);
}

// Builds a complete font from the controls. Applying it changes every attribute of the selected
// elements together, even if the user touched only one button; in a mixed selection all take over
// the bar's name, size, styles and color.
std::unique_ptr<TppFont> TppCrossTabFormatBar::GetToolbarFont() const {
    auto font = std::make_unique<TppFont>();
    paint::Font f = font->Font();
    f.Name = m_fontName->currentFont().family();
    // An empty or non-numeric text converts to 0, and the lower bound turns that into size 1, so a
    // half-edited box cannot yield a size of zero or less.
    f.Size = std::max(1, m_fontSize->currentText().toInt());
    f.Style = {};
    if (m_bold->isChecked()) f.Style.Include(paint::TFontStyle::fsBold);
    if (m_italic->isChecked()) f.Style.Include(paint::TFontStyle::fsItalic);
    if (m_underline->isChecked()) f.Style.Include(paint::TFontStyle::fsUnderline);
    f.Color = m_textColor;
    font->SetFont(f);
    return font;
}

TAlignment TppCrossTabFormatBar::GetTextAlignment() const {
    if (m_left->isChecked()) return TAlignment::taLeftJustify;
    if (m_right->isChecked()) return TAlignment::taRightJustify;
    return TAlignment::taCenter;
}

// Setting the name and size fires the signals that lead to applyFont. Callers must therefore hold
// m_showing true, as SelectionChanged does, or showing a font would write it back to the
// selection. A null font leaves the bar as it is.
void TppCrossTabFormatBar::SetToolbarFont(const TppFont* aFont) {
    if (!aFont) return;
    const paint::Font& f = aFont->Font();
    m_fontName->setCurrentFont(QFont(f.Name));
    m_fontSize->setCurrentText(QString::number(f.Size));
    m_bold->setChecked(f.Style.Contains(paint::TFontStyle::fsBold));
    m_italic->setChecked(f.Style.Contains(paint::TFontStyle::fsItalic));
    m_underline->setChecked(f.Style.Contains(paint::TFontStyle::fsUnderline));
    m_textColor = f.Color;
}

void TppCrossTabFormatBar::SetTextAlignment(TAlignment aAlignment) {
    (aAlignment == TAlignment::taLeftJustify ? m_left : aAlignment == TAlignment::taRightJustify ? m_right : m_center)
        ->setChecked(true);
}

// The property receives a bare pointer to a font that is destroyed when this method returns, so a
// receiver must copy the font during the call and not keep the pointer.
void TppCrossTabFormatBar::applyFont() {
    if (m_showing || !m_designer->Selection() || m_designer->Selection()->Count() == 0) return;
    std::unique_ptr<TppFont> font = GetToolbarFont();
    m_designer->Selection()->SetPropValue(QStringLiteral("Font"), QVariant::fromValue(static_cast<QObject*>(font.get())));
}

void TppCrossTabFormatBar::applyAlignment(TAlignment aAlignment) {
    if (m_showing || !m_designer->Selection()) return;
    m_designer->Selection()->SetPropValue(QStringLiteral("Alignment"), int(aAlignment));
}

// Shows the state of the first selected element, while each group is enabled only if all selected
// elements know its property. A null selection disables every group. m_showing is raised for the
// whole run so that filling the controls does not change the elements, and it must be lowered on
// every way out, or the bar would stop applying fonts.
void TppCrossTabFormatBar::SelectionChanged(TppCrossTabSelection* s) {
    m_showing = true;
    const bool font = s && s->HasProperty(QStringLiteral("Font"));
    EnableFontControls(font);
    QVariant v;
    if (font) {
        if (s->GetPropValue(QStringLiteral("Font"), v)) SetToolbarFont(qobject_cast<TppFont*>(v.value<QObject*>()));
        if (s->GetPropValue(QStringLiteral("Alignment"), v)) SetTextAlignment(TAlignment(v.toInt()));
    }
    const bool calc = s && s->HasProperty(QStringLiteral("CalcType"));
    EnableCalcType(calc);
    if (calc && s->GetPropValue(QStringLiteral("CalcType"), v)) m_calc->setCurrentIndex(v.toInt());
    EnableDisplayFormat(s && s->HasProperty(QStringLiteral("DisplayFormat")));
    const bool sort = s && s->HasProperty(QStringLiteral("SortType"));
    EnableSortType(sort);
    if (sort && s->GetPropValue(QStringLiteral("SortType"), v)) (v.toInt() == 0 ? m_sortAsc : m_sortDesc)->setChecked(true);
    m_showing = false;
}

// Pop-up menu -------------------------------------------------------------------------------------

TppCrossTabDesignerMenu::TppCrossTabDesignerMenu(TppCrossTabDesigner* aDesigner) : QMenu(aDesigner), m_designer(aDesigner) {
    setObjectName(QStringLiteral("mnuDesigner"));
    // The tag is stored as the action's data, where Item finds it again, and forms its object
    // name. Tags identify commands independently of their position, so separators and submenus do
    // not shift them.
    auto add = [&](int tag, const QString& caption, bool checkable) {
        QAction* a = addAction(caption);
        a->setObjectName(QStringLiteral("mniTag%1").arg(tag));
        a->setData(tag);
        a->setCheckable(checkable);
        m_items << a;
        return a;
    };
    connect(add(0, text(669), true), &QAction::triggered, this, [this] { m_designer->SetTipsVisible(!m_designer->TipsVisible()); });
    addSeparator();
    connect(add(1, text(670) + QStringLiteral("..."), false), &QAction::triggered, this, [this] { m_designer->FontDialog(); });
    connect(add(2, text(671) + QStringLiteral("..."), false), &QAction::triggered, this, [this] { m_designer->ColorDialog(); });
    connect(add(3, text(672) + QStringLiteral("..."), false), &QAction::triggered, this, [this] { m_designer->DisplayFormatDialog(); });
    QAction* skip = add(4, text(1102), true);
    connect(skip, &QAction::triggered, this, [this, skip] {
        // The tick has already flipped: it is the new value.
        if (m_designer->Selection()) m_designer->Selection()->SetPropValue(QStringLiteral("SkipNulls"), skip->isChecked());
    });
    QMenu* nullOrder = addMenu(text(1108));
    // A submenu is represented by its menu action. It is not made by add, so it gets its name and
    // tag and is put into m_items by hand; without that Item(5) would be null.
    QAction* order = nullOrder->menuAction();
    order->setObjectName(QStringLiteral("mniTag5"));
    order->setData(5);
    m_items << order;
    m_first = nullOrder->addAction(text(1109));
    m_last = nullOrder->addAction(text(1110));
    // The tag doubles as the NullOrder value: 0 puts nulls first, 1 last. UpdateItems reads the
    // property with the same coding.
    for (int tag : {0, 1}) {
        QAction* a = tag == 0 ? m_first : m_last;
        a->setObjectName(tag == 0 ? QStringLiteral("mniNullFirst") : QStringLiteral("mniNullLast"));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, tag] {
            if (m_designer->Selection()) m_designer->Selection()->SetPropValue(QStringLiteral("NullOrder"), tag);
        });
    }
    connect(add(6, text(673), true), &QAction::triggered, this, [this] {
        if (m_designer->Selection()) m_designer->Selection()->SetPropValue(QStringLiteral("Visible"), true);
    });
    addSeparator();
    // Gridlines belong to the cross-tab and not to a selected element. The change bypasses the
    // selection, whose SetPropValue redraws the diagram itself, so the diagram is refreshed here
    // explicitly.
    connect(add(7, text(674), true), &QAction::triggered, this, [this] {
        if (!m_designer->CrossTab()) return;
        m_designer->CrossTab()->SetGridLines(!m_designer->CrossTab()->GridLines());
        if (m_designer->Control()) m_designer->Control()->Refresh();
    });
    // State is worked out only when the menu is about to open, so nothing has to keep it current
    // in between. This also overwrites ticks that Qt flipped on its own when an item was clicked.
    connect(this, &QMenu::aboutToShow, this, [this] { UpdateItems(); });
}

// Answers null for an unknown tag. UpdateItems uses the results unchecked, so the constructor must
// create all tags from 0 to 7.
QAction* TppCrossTabDesignerMenu::Item(int aTag) const {
    for (QAction* a : m_items)
        if (a->data().toInt() == aTag) return a;
    return nullptr;
}

void TppCrossTabDesignerMenu::UpdateItems() {
    TppCrossTabSelection* s = m_designer->Selection();
    auto has = [&](const char* name) { return s && s->HasProperty(QString::fromLatin1(name)); };
    Item(0)->setChecked(m_designer->TipsVisible());
    Item(1)->setEnabled(has("Font"));
    Item(2)->setEnabled(has("Color"));
    Item(3)->setEnabled(has("DisplayFormat"));
    QVariant v;
    const bool skip = has("SkipNulls");
    Item(4)->setEnabled(skip);
    // While nulls are skipped their order has no meaning, so a set SkipNulls disables the Null
    // Order submenu even if the selection knows that property.
    const bool skipped = skip && s->GetPropValue(QStringLiteral("SkipNulls"), v) && v.toBool();
    Item(4)->setChecked(skipped);
    Item(5)->setEnabled(!skipped && has("NullOrder"));
    // -1 matches neither choice, so both ticks are cleared when the selection has no NullOrder.
    int order = -1;
    if (has("NullOrder") && s->GetPropValue(QStringLiteral("NullOrder"), v)) order = v.toInt();
    m_first->setChecked(order == 0);
    m_last->setChecked(order == 1);
    const bool totals = s && s->HasTotals();
    Item(6)->setEnabled(totals);
    // The tick follows the first selected element whose parent is a total; further totals in a
    // mixed selection do not count.
    bool visible = false;
    if (totals)
        for (int i = 0; i < s->Count(); ++i)
            if (auto* t = qobject_cast<TppTotal*>(s->Items(i)->Parent())) {
                visible = t->GetVisible();
                break;
            }
    Item(6)->setChecked(visible);
    Item(7)->setChecked(m_designer->CrossTab() && m_designer->CrossTab()->GridLines());
}

// Designer panel ----------------------------------------------------------------------------------

TppCrossTabDesigner::TppCrossTabDesigner(QWidget* aParent) : QWidget(aParent), m_crossTab(std::make_unique<TppCrossTab>()) {
    setObjectName(QStringLiteral("pnlCrossTabDesigner"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Tips.
    m_tips = new QWidget(this);
    m_tips->setObjectName(QStringLiteral("pnlTips"));
    m_tips->setFixedHeight(83);
    int tipsWidth = 0;
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(text(663 + i), m_tips);
        l->setObjectName(QStringLiteral("lblTip%1").arg(i + 1));
        // The four lines sit 18 pixels apart at 8, 26, 44 and 62, within the fixed height of 83.
        // The width needed is the widest label plus its left edge and a margin: a tip 300 wide
        // needs 209 + 300 + 8 = 517.
        l->move(209, 8 + 18 * i);
        l->adjustSize();
        tipsWidth = std::max(tipsWidth, l->x() + l->width() + 8);
    }
    // The window is never narrower than its longest tip.
    m_tips->setMinimumWidth(tipsWidth);
    auto* picture = new QLabel(m_tips);
    picture->setObjectName(QStringLiteral("imgTips"));
    picture->setPixmap(QPixmap::fromImage(ppLoadBitmap(QStringLiteral("PPCROSSTABTIPS"))));
    picture->move(6, 3);
    picture->adjustSize();
    outer->addWidget(m_tips);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splFields"));
    splitter->setHandleWidth(3);
    // Field list.
    m_fieldPanel = new QWidget(splitter);
    m_fieldPanel->setObjectName(QStringLiteral("pnlFields"));
    auto* fieldLayout = new QVBoxLayout(m_fieldPanel);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    auto* fieldsHeader = new QLabel(QStringLiteral(" ") + text(637), m_fieldPanel);
    fieldsHeader->setFixedHeight(21);
    fieldLayout->addWidget(fieldsHeader);
    m_fieldPanel->resize(164, m_fieldPanel->height());
    // Layout panel.
    auto* layoutPanel = new QWidget(splitter);
    auto* layoutLayout = new QVBoxLayout(layoutPanel);
    layoutLayout->setContentsMargins(0, 0, 0, 0);
    layoutLayout->setSpacing(0);
    auto* layoutHeader = new QLabel(QStringLiteral(" ") + text(612), layoutPanel);
    layoutHeader->setFixedHeight(21);
    layoutLayout->addWidget(layoutHeader);
    m_diagramPanel = new QWidget(layoutPanel);
    m_diagramPanel->setObjectName(QStringLiteral("pnlDiagram"));
    auto* diagramLayout = new QVBoxLayout(m_diagramPanel);
    diagramLayout->setContentsMargins(0, 0, 0, 0);
    diagramLayout->setSpacing(0);
    m_formatBar = new TppCrossTabFormatBar(this, m_diagramPanel);
    diagramLayout->addWidget(m_formatBar);
    // An empty host for the diagram control. Rebuild can replace the control in it without
    // disturbing the format bar above.
    m_diagramHost = new QWidget(m_diagramPanel);
    m_diagramHost->setLayout(new QVBoxLayout);
    m_diagramHost->layout()->setContentsMargins(0, 0, 0, 0);
    diagramLayout->addWidget(m_diagramHost, 1);
    layoutLayout->addWidget(m_diagramPanel, 1);
    splitter->addWidget(m_fieldPanel);
    splitter->addWidget(layoutPanel);
    // Gives the extra width to the diagram when the window grows, while the field list keeps its
    // size.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({164, 600});
    outer->addWidget(splitter, 1);
    m_menu = new TppCrossTabDesignerMenu(this);
    m_diagramPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_diagramPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menu->popup(m_diagramPanel->mapToGlobal(p)); });
    // Comes last because it needs the field panel, the diagram host and the format bar to exist.
    Rebuild();
}

// The control holds a plain pointer to the working copy and so has to go first. The copy's
// callback captures this panel and is cleared so that it cannot call loadFieldList while the panel
// is being taken apart.
TppCrossTabDesigner::~TppCrossTabDesigner() {
    m_control.reset();
    if (m_crossTab) m_crossTab->OnDesignerDefinitionsChanged = nullptr;
}

// Edits go to the panel's own copy; the cross-tab passed in is only read. A null argument leaves
// the copy's content alone and just rebuilds the view on it.
void TppCrossTabDesigner::SetCrossTab(TppCrossTab* aCrossTab) {
    if (aCrossTab) {
        m_crossTab->Assign(aCrossTab);
        // Assign leaves out the style and pagination; the working copy shows the original's.
        m_crossTab->SetStyle(aCrossTab->Style());
        m_crossTab->SetPagination(aCrossTab->Pagination());
        // Has to follow the copying: the form's finish asks this copy for Modified() to learn
        // whether the user changed something, and loading must not count as a change.
        m_crossTab->Changed(false);
    }
    Rebuild();
}

// Replaces the control and the field list, and with them the old selection. The control goes first
// since its callbacks refer to the list. The available fields are refreshed before the list is
// loaded from them, and at the end the format bar is pointed at the new control and its selection.
void TppCrossTabDesigner::Rebuild() {
    m_control.reset();
    delete m_fieldList;
    m_fieldList = new CrossTabFieldList(m_fieldPanel);
    m_fieldPanel->layout()->addWidget(m_fieldList);
    m_fieldList->show();
    m_control = std::make_unique<TppCrossTabControl>(m_crossTab.get(), m_diagramHost);
    m_control->FieldListView = m_fieldList;
    // Serves as a fallback for a drop that carries no alias; with no current item it answers an
    // empty string.
    m_control->OnGetDragField = [this] {
        QListWidgetItem* item = m_fieldList->currentItem();
        return item ? item->text() : QString();
    };
    m_control->OnSelectionChange = [this](TppCrossTabSelection* s) { m_formatBar->SelectionChanged(s); };
    m_control->OnHint = [this](const QString& hint) {
        if (StatusBar) StatusBar->showMessage(hint);
    };
    m_control->OnDropOnFieldList = [this] { RemoveSelected(); };
    m_crossTab->OnDesignerDefinitionsChanged = [this](QObject*) { loadFieldList(); };
    m_crossTab->RefreshAvailableFields();
    loadFieldList();
    m_control->SetVisible(true);
    m_formatBar->SetControl(m_control.get());
    m_formatBar->SelectionChanged(m_control->Selection());
}

// Runs again on each change of the definitions. Painting is suspended so that the list is not seen
// empty between clearing and filling. The item text must be the plain alias, because mimeData
// sends it as the dragged field.
void TppCrossTabDesigner::loadFieldList() {
    if (!m_fieldList) return;
    m_fieldList->setUpdatesEnabled(false);
    m_fieldList->clear();
    for (const QString& alias : m_crossTab->AvailableFields()) m_fieldList->addItem(alias);
    m_fieldList->setUpdatesEnabled(true);
}

// Asks for the explicit hidden flag rather than isVisible, which would be false for shown tips as
// long as the window itself is not on screen, for example while the form is still loading its
// placement.
bool TppCrossTabDesigner::TipsVisible() const { return !m_tips->isHidden(); }
void TppCrossTabDesigner::SetTipsVisible(bool aValue) { m_tips->setVisible(aValue); }

// Removes the definitions behind the selected boxes. They are collected before the selection is
// cleared, and the selection is cleared before anything is removed, so that it does not refer to
// elements that are going away. The guarded pointers turn null if removing one definition destroys
// another.
void TppCrossTabDesigner::RemoveSelected() {
    TppCrossTabSelection* s = Selection();
    if (!s || !s->HasDimensions()) return;
    std::vector<QPointer<TppElement>> definitions;
    for (int i = 0; i < s->Count(); ++i) {
        // A value caption stands for its value definition. With a value and its caption both
        // selected, the same definition turns up twice and is kept once. Whatever is not a
        // dimension, such as a total, is passed over.
        TppElement* d = TppCrossTabControl::Standin(s->Items(i));
        if (!qobject_cast<TppDimension*>(d)) continue;
        if (std::find(definitions.begin(), definitions.end(), d) == definitions.end()) definitions.emplace_back(d);
    }
    // Holds back layout and painting until EndUpdate, so the diagram is not drawn between
    // removals.
    m_control->BeginUpdate();
    s->Clear();
    for (auto& d : definitions) {
        if (!d) continue;
        // Looked up anew in each pass, since a removal before it can shift the positions of those
        // that remain.
        const int index = m_crossTab->IndexOfChild(d);
        if (qobject_cast<TppColumnDef*>(d.data()))
            m_crossTab->RemoveColumnDef(index);
        else if (qobject_cast<TppRowDef*>(d.data()))
            m_crossTab->RemoveRowDef(index);
        else if (qobject_cast<TppValueDef*>(d.data()))
            m_crossTab->RemoveValueDef(index);
    }
    m_control->EndUpdate();
}

// Starts from the font of the first selected element and applies the result to all of them. The
// font handed over belongs to the dialog, which lives until the end of the method. No selection,
// no Font property or a cancelled dialog changes nothing.
void TppCrossTabDesigner::FontDialog() {
    TppCrossTabSelection* s = Selection();
    QVariant v;
    if (!s || !s->GetPropValue(QStringLiteral("Font"), v)) return;
    TppPrinterFontDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgFont"));
    dialog.SetFont(qobject_cast<TppFont*>(v.value<QObject*>()));
    dialog.SetPrinter(ppGetPrinter());
    if (!dialog.Execute()) return;
    s->SetPropValue(QStringLiteral("Font"), QVariant::fromValue(static_cast<QObject*>(dialog.Font())));
}

void TppCrossTabDesigner::ColorDialog() {
    TppCrossTabSelection* s = Selection();
    QVariant v;
    if (!s || !s->GetPropValue(QStringLiteral("Color"), v)) return;
    QColorDialog dialog(paint::ToQColor(paint::TColor(v.toLongLong())), this);
    dialog.setObjectName(QStringLiteral("dlgColor"));
    if (ui::ExecModal(dialog) != QDialog::Accepted) return;
    const QColor c = dialog.selectedColor();
    // Same byte order as in the format bar, passed as a 64-bit integer to match the way the
    // property is read above. Blue 255 with green 128 gives 255 * 65536 + 128 * 256 = 16744448.
    s->SetPropValue(QStringLiteral("Color"), qlonglong(c.red() | (c.green() << 8) | (c.blue() << 16)));
}

// Needs the data type as well as the format, because the formats on offer depend on the type. Both
// come from the first selected element, and the chosen format goes to the whole selection. If no
// format dialog can be created, the method ends without a change.
void TppCrossTabDesigner::DisplayFormatDialog() {
    TppCrossTabSelection* s = Selection();
    QVariant format, type;
    if (!s || !s->GetPropValue(QStringLiteral("DisplayFormat"), format) || !s->GetPropValue(QStringLiteral("DataType"), type)) return;
    std::unique_ptr<TppCustomFormatDialog> dialog(report::CreateForm<TppCustomFormatDialog>(QCoreApplication::instance()));
    if (!dialog) return;
    QStringList formats;
    ppGetDisplayFormats(TppDataType(type.toInt()), formats);
    dialog->SetDisplayFormat(format.toString());
    dialog->SetDisplayFormats(formats);
    if (dialog->ShowModal() != report::ModalResult::mrOk) return;
    QString chosen;
    dialog->GetDisplayFormat(chosen);
    s->SetPropValue(QStringLiteral("DisplayFormat"), chosen);
}

// Form --------------------------------------------------------------------------------------------

QString& TppCrossTabDesignerForm::SettingsFile() {
    static QString file = QStringLiteral("Marlisk.ini");
    return file;
}

TppCrossTabDesignerForm::TppCrossTabDesignerForm(QObject* aOwner) : TppForm(aOwner) {
    setObjectName(QStringLiteral("frmCrossTabDesigner"));
    setWindowTitle(text(662));
    resize(719, 555);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_designer = new TppCrossTabDesigner(this);
    layout->addWidget(m_designer, 1);
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(36);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->addStretch(1);
    auto* ok = new QPushButton(text(17), bottom);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(text(5), bottom);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(bottom);
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbrStatus"));
    status->showMessage(QStringLiteral("Ready."));
    status->hide();
    layout->addWidget(status);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        reject();
    });
    // Done last, as it adjusts the designer panel and finds the splitter by its object name.
    loadPlacement();
}

TppCrossTabDesignerForm::~TppCrossTabDesignerForm() = default;

// Finds the buttons by object name, so these names must stay the same as in the constructor; a
// mismatch would silently leave the old caption.
void TppCrossTabDesignerForm::LanguageChanged() {
    setWindowTitle(text(662));
    if (auto* ok = findChild<QPushButton*>(QStringLiteral("btnOK"))) ok->setText(text(17));
    if (auto* cancel = findChild<QPushButton*>(QStringLiteral("btnCancel"))) cancel->setText(text(5));
}

// Loading waits for the show because the cross-tab is not yet known in the constructor.
// m_configured remembers which one was loaded, so showing the form again with the same cross-tab
// does not overwrite edits in the working copy.
void TppCrossTabDesignerForm::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    if (auto* crossTab = qobject_cast<TppCrossTab*>(CrossTab()); crossTab && crossTab != m_configured) {
        m_configured = crossTab;
        m_designer->SetCrossTab(crossTab);
    }
}

// Works only once, however many ways of closing lead here. The placement is saved even on Cancel.
// Changes go back only after OK and only if the copy was modified, so an untouched cross-tab is
// not marked as changed.
void TppCrossTabDesignerForm::finish(bool aAccepted) {
    if (m_finished) return;
    m_finished = true;
    savePlacement();
    // Only OK keeps the changes; Cancel and the close box discard them.
    if (aAccepted && !m_cancelled && m_configured && m_designer->CrossTab()->Modified()) {
        m_configured->Assign(m_designer->CrossTab());
        m_configured->Changed(true);
    }
}

// Marks the cancellation before the base class handles the event, so that a finish reached from
// there already discards the changes.
void TppCrossTabDesignerForm::closeEvent(QCloseEvent* event) {
    m_cancelled = true;
    TppForm::closeEvent(event);
}

// finish runs before the base class closes the dialog, while the window's state and geometry are
// still those the user left.
void TppCrossTabDesignerForm::done(int r) {
    finish(r == QDialog::Accepted);
    TppForm::done(r);
}

void TppCrossTabDesignerForm::loadPlacement() {
    settings::IniFile ini(SettingsFile());
    const QString section = QString::fromLatin1(kSection);
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    int width = 790, height = 600;
    // Default size, used where nothing is saved. A screen 1024 wide gets 790 by 600, others a
    // proportional size: 1920 by 1080 gives 790 * 1920 / 1024 = 1481 and 555 * 1080 / 768 = 780.
    // Centering then puts it at left 219, top 150.
    if (screen.width() != 1024) {
        width = 790 * screen.width() / 1024;
        height = 555 * screen.height() / 768;
    }
    const int state = ini.ReadInteger(section, QStringLiteral("WindowState"), 0);
    QRect bounds((screen.width() - width) / 2, (screen.height() - height) / 2, width, height);
    // Saved bounds count only for a window closed in its normal state, and each missing value
    // falls back to the centered default. After closing maximized or minimized, the default bounds
    // are used; a minimized window thus reopens at normal size.
    if (state == 0) {
        bounds = QRect(ini.ReadInteger(section, QStringLiteral("Left"), bounds.left()),
                       ini.ReadInteger(section, QStringLiteral("Top"), bounds.top()),
                       ini.ReadInteger(section, QStringLiteral("Width"), width),
                       ini.ReadInteger(section, QStringLiteral("Height"), height));
    }
    setGeometry(bounds);
    // Set after the geometry, so that leaving the maximized state returns to the default bounds.
    if (state == 2) setWindowState(Qt::WindowMaximized);
    m_designer->FieldListPanel()->resize(ini.ReadInteger(section, QStringLiteral("Field List Width"), 185),
                                         m_designer->FieldListPanel()->height());
    // A splitter divides its width by its own size list, so the saved width is given to it as
    // well. Both numbers act as proportions when their sum differs from the space available.
    if (auto* splitter = m_designer->findChild<QSplitter*>(QStringLiteral("splFields")))
        splitter->setSizes({ini.ReadInteger(section, QStringLiteral("Field List Width"), 185), 600});
    m_designer->SetTipsVisible(ini.ReadBool(section, QStringLiteral("Tips Visible"), true));
}

void TppCrossTabDesignerForm::savePlacement() {
    settings::IniFile ini(SettingsFile());
    const QString section = QString::fromLatin1(kSection);
    // The codes are those loadPlacement expects: 0 normal, 1 minimized, 2 maximized.
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    ini.WriteInteger(section, QStringLiteral("WindowState"), state);
    // The geometry without the window frame, matching the setGeometry call on loading. Saving the
    // outer frame position instead would make the window drift by the frame's size each time.
    const QRect g = geometry();
    ini.WriteInteger(section, QStringLiteral("Left"), g.left());
    ini.WriteInteger(section, QStringLiteral("Top"), g.top());
    ini.WriteInteger(section, QStringLiteral("Width"), g.width());
    ini.WriteInteger(section, QStringLiteral("Height"), g.height());
    ini.WriteInteger(section, QStringLiteral("Field List Width"), m_designer->FieldListPanel()->width());
    ini.WriteBool(section, QStringLiteral("Tips Visible"), m_designer->TipsVisible());
}

// Registration ------------------------------------------------------------------------------------

namespace report {

// Makes the cross-tab windows available to the program. This should precede the creation of a
// designer form, whose constructor fetches its captions from the texts declared here.
void RegisterCrossTabWindows() {
    RegisterCrossTabClasses();
    // The numbers are the keys used by the text calls above, so a number may change only together
    // with its uses. 663 to 666 must stay consecutive, because the tips are fetched as 663 + i.
    DeclareTexts({
        {5, "Cancel"},
        {17, "OK"},
        {147, "&Landscape"},
        {148, "&Portrait"},
        {217, "Orientation"},
        {600, "Back"},
        {606, "Data Pipeline Name"},
        {607, "Do you want to preview the report or modify the report's design?"},
        {609, "Finish"},
        {612, "Layout"},
        {613, "Modify the report's design"},
        {614, "Next"},
        {617, "Please enter a title for your report."},
        {618, "Preview the report"},
        {625, "That is all the information needed to create your report."},
        {637, "Fields"},
        {659, "new column"},
        {660, "new row"},
        {661, "new value"},
        {662, "Configure Crosstab"},
        {663, "Drag fields from the list onto new column, new row or new value."},
        {664, "Drag a box onto another box to move it, or back to the list to remove it."},
        {665, "Double-click a total to show or hide it; Ctrl+click selects several boxes."},
        {666, "Format the selected boxes with the bar above or the right mouse button."},
        {669, "&Tips"},
        {670, "&Font"},
        {671, "&Color"},
        {672, "&Display Format"},
        {673, "&Visible"},
        {674, "&Gridlines"},
        {678, "CrossTab Wizard"},
        {679, "Data must be selected before continuing"},
        {680, "Specify the data and page orientation"},
        {1102, "&Skip Nulls"},
        {1108, "Null Order"},
        {1109, "First"},
        {1110, "Last"},
    });
    // Registers the form under its abstract class, so that code asking for the custom form gets
    // this one without knowing it.
    RegisterForm<TppCustomCrossTabDesignerForm, TppCrossTabDesignerForm>();
    ppRegisterWizard(ppWizardClass<TppCrossTabWizard>());
}

// Takes back the form and the wizard only; the classes and texts registered above stay in place.
void UnRegisterCrossTabWindows() {
    UnRegisterForm<TppCustomCrossTabDesignerForm>();
    ppUnregisterWizard(ppWizardClass<TppCrossTabWizard>());
}

}  // namespace report
