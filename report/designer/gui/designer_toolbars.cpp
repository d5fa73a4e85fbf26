/*
 * Builds the designer's toolbars and tool windows and puts them under one manager that docks them,
 * lists them in a menu and stores their state. SetDocks starts the work: it copies the registry's
 * component names, makes the palette toolbars and their buttons, then makes the fixed bars and
 * loads their stored state. The list m_entries ties a name to a widget and its bar; the menu, the
 * searches and the show and hide methods walk it. A later registry change reaches Changed, which
 * touches just the buttons that differ. Message numbers kept as Tag properties let a language
 * change look hints up again.
 */
#include "report/designer/gui/designer_toolbars.h"

#include "report/designer/gui/tree_windows.h"

#include "report/designer/docking/custom_tool_window_skiffrow.h"
#include "report/designer/docking/tool_window_positions.h"
#include "report/designer/docking/toolbar_sep_skiffrow.h"
#include "report/model/palette_registry.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"

#include "platform/settings/ini_file.h"

#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QMainWindow>

#include <algorithm>

// Keeps the message number as the Tag as well as showing its text, so that rehint can fetch the
// text again in another language. A number of 0 or less gives no hint. With a null bar the button
// has no parent, and the caller must place or delete it.
TppToolbarButton* ppMakeToolbarButton(TppSkiffrow* aBar, const QString& aName, const QString& aGlyph, int aHint) {
    auto* b = new TppToolbarButton;
    b->setObjectName(aName);
    b->SetGlyph(ppDesignerGlyph(aGlyph));
    b->setProperty("Tag", aHint);
    if (aHint > 0) b->SetHint(ppGetMessageText(aHint));
    b->resize(23, 22);
    if (aBar) aBar->AddControl(b);
    return b;
}

namespace {

void separator(TppSkiffrow* bar) { bar->AddControl(new TppToolbarSepSkiffrow); }

/// Hints again from the Tags of the bar's buttons.
void rehint(TppSkiffrow* bar) {
    // A button without a Tag reads as 0 and keeps its hint. Color buttons are passed over because
    // the toolbars that have them call LanguageChanged on them directly.
    for (auto* b : bar->Client()->findChildren<TppToolbarButton*>())
        if (int tag = b->property("Tag").toInt(); tag > 0 && !qobject_cast<TppColorButton*>(b)) b->SetHint(ppGetMessageText(tag));
}

}  // namespace

// Standard -----------------------------------------------------------------------------------

TppStandardToolbar::TppStandardToolbar(QMainWindow* aOwner, const QString& aName) : TppToolbar(aOwner, aName) {
    BeginUpdate();
    New = ppMakeToolbarButton(this, QStringLiteral("New"), QStringLiteral("PPNEW"), 156);
    Open = ppMakeToolbarButton(this, QStringLiteral("Open"), QStringLiteral("PPOPEN"), 361);
    Save = ppMakeToolbarButton(this, QStringLiteral("Save"), QStringLiteral("PPSAVE"), 362);
    separator(this);
    PageSetup = ppMakeToolbarButton(this, QStringLiteral("PageSetup"), QStringLiteral("PPPAGESETUP"), 218);
    Print = ppMakeToolbarButton(this, QStringLiteral("Print"), QStringLiteral("PPPRINT"), 22);
    PrintPreview = ppMakeToolbarButton(this, QStringLiteral("PrintPreview"), QStringLiteral("PPPRINTPREVIEW"), 23);
    separator(this);
    Cut = ppMakeToolbarButton(this, QStringLiteral("Cut"), QStringLiteral("PPCUT"), 365);
    Copy = ppMakeToolbarButton(this, QStringLiteral("Copy"), QStringLiteral("PPCOPY"), 366);
    Paste = ppMakeToolbarButton(this, QStringLiteral("Paste"), QStringLiteral("PPPASTE"), 367);
    EndUpdate();
    // Sets the caption and hints for the first time. During construction this runs the version of
    // this class, not one from a class derived from it.
    LanguageChanged(0);
}

void TppStandardToolbar::LanguageChanged(int aLanguageIndex) {
    TppToolbar::LanguageChanged(aLanguageIndex);
    SetCaption(ppGetMessageText(490));
    rehint(this);
}

// Format -------------------------------------------------------------------------------------

TppCustomFormatToolbar::TppCustomFormatToolbar(QMainWindow* aOwner, const QString& aName)
    : TppToolbar(aOwner, aName), m_font(std::make_unique<TppFont>()) {
    // The same name and size that CreateControls puts in the boxes, so font and controls agree
    // from the start. The toolbar owns this font, and GetToolbarFont hands it out.
    m_font->SetName(QStringLiteral("Arial"));
    m_font->SetSize(10);
}

TppCustomFormatToolbar::~TppCustomFormatToolbar() = default;

// Called from the constructor of the derived toolbar, not from this class's own. The font and
// alignment methods use the controls without testing them, so this must have run before any of
// those is called.
void TppCustomFormatToolbar::CreateControls() {
    BeginUpdate();
    FontName = new TppFontComboBox;
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setFixedWidth(148);
    FontName->SetFontName(QStringLiteral("Arial"));
    FontName->setProperty("Tag", 168);
    AddControl(FontName);
    FontSize = new QComboBox;
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setEditable(true);
    // A size missing from the list, such as 13, can be typed in; it takes effect without becoming
    // a list item.
    FontSize->setInsertPolicy(QComboBox::NoInsert);
    FontSize->setFixedWidth(51);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) FontSize->addItem(QString::number(s));
    FontSize->setEditText(QStringLiteral("10"));
    FontSize->setProperty("Tag", 169);
    AddControl(FontSize);
    FontNameButton = new TppFontButton;
    FontNameButton->setObjectName(QStringLiteral("FontNameButton"));
    FontNameButton->setProperty("Tag", 168);
    FontNameButton->resize(23, 22);
    FontSizeButton = new TppFontButton;
    FontSizeButton->setObjectName(QStringLiteral("FontSizeButton"));
    FontSizeButton->SetShowsSize(true);
    FontSizeButton->setProperty("Tag", 169);
    FontSizeButton->resize(23, 22);
    // The two font buttons are registered as alternates of the boxes instead of being added as
    // controls of their own. They carry the same Tags as the boxes, so both forms show the same
    // hint.
    AddAlternateControls(FontName, FontNameButton);
    AddAlternateControls(FontSize, FontSizeButton);
    separator(this);
    Bold = ppMakeToolbarButton(this, QStringLiteral("Bold"), QStringLiteral("PPBOLD"), 160);
    // Bold, Italic and Underline get a group each and may be up with nothing else down, so the
    // three styles combine freely.
    Bold->SetGroupIndex(1);
    Bold->SetAllowAllUp(true);
    Italic = ppMakeToolbarButton(this, QStringLiteral("Italic"), QStringLiteral("PPITALIC"), 171);
    Italic->SetGroupIndex(2);
    Italic->SetAllowAllUp(true);
    Underline = ppMakeToolbarButton(this, QStringLiteral("Underline"), QStringLiteral("PPUNDERLINE"), 179);
    Underline->SetGroupIndex(3);
    Underline->SetAllowAllUp(true);
    separator(this);
    AlignLeft = ppMakeToolbarButton(this, QStringLiteral("AlignLeft"), QStringLiteral("PPALIGNLEFT"), 173);
    AlignCenter = ppMakeToolbarButton(this, QStringLiteral("AlignCenter"), QStringLiteral("PPALIGNCENTER"), 229);
    AlignRight = ppMakeToolbarButton(this, QStringLiteral("AlignRight"), QStringLiteral("PPALIGNRIGHT"), 176);
    // One shared group, unlike the style buttons, because the three alignments exclude each other.
    for (TppToolbarButton* b : {AlignLeft, AlignCenter, AlignRight}) b->SetGroupIndex(4);
    separator(this);
    FontColor = new TppColorButton;
    FontColor->setObjectName(QStringLiteral("FontColor"));
    FontColor->SetColorType(0);
    FontColor->SetPaletteEnabled(false);
    FontColor->resize(34, 22);
    AddControl(FontColor);
    HighlightColor = new TppColorButton;
    HighlightColor->setObjectName(QStringLiteral("HighlightColor"));
    HighlightColor->SetColorType(3);
    HighlightColor->SetPaletteEnabled(false);
    HighlightColor->resize(34, 22);
    AddControl(HighlightColor);
    EndUpdate();
}

void TppCustomFormatToolbar::LanguageChanged(int aLanguageIndex) {
    TppToolbar::LanguageChanged(aLanguageIndex);
    SetCaption(ppGetMessageText(200));
    rehint(this);
    // The boxes are not toolbar buttons, so rehint does not reach them and their tooltips are set
    // from the Tags here. The null tests, here and for the color buttons, allow a call before
    // CreateControls.
    for (QWidget* w : std::initializer_list<QWidget*>{FontName, FontSize, FontNameButton, FontSizeButton})
        if (w) w->setToolTip(ppGetMessageText(w->property("Tag").toInt()));
    for (TppColorButton* b : {FontColor, HighlightColor})
        if (b) b->LanguageChanged(aLanguageIndex);
}

// Left is the fallback: it is returned when neither of the other two buttons is down, even if the
// left button is up as well.
TAlignment TppCustomFormatToolbar::GetTextAlignment() const {
    if (AlignRight->Down()) return TAlignment::taRightJustify;
    if (AlignCenter->Down()) return TAlignment::taCenter;
    return TAlignment::taLeftJustify;
}

void TppCustomFormatToolbar::SetTextAlignment(TAlignment aAlignment) {
    AlignLeft->SetDown(aAlignment == TAlignment::taLeftJustify);
    AlignCenter->SetDown(aAlignment == TAlignment::taCenter);
    AlignRight->SetDown(aAlignment == TAlignment::taRightJustify);
}

// Gathers the state of the controls into the toolbar's own font and returns a pointer to it. The
// toolbar keeps ownership and the next call overwrites the contents, so a caller that wants to
// keep the values must copy them.
TppFont* TppCustomFormatToolbar::GetToolbarFont() {
    m_font->SetName(FontName->currentText());
    bool ok = false;
    const int size = FontSize->currentText().trimmed().toInt(&ok);
    // Text that is not a positive whole number leaves the previous size in place. With a stored
    // size of 10, typing "0", "abc" or "10.5" still yields 10, while " 12 " is trimmed and yields
    // 12.
    if (ok && size > 0) m_font->SetSize(size);
    // Starts from the style already held, so flags other than the three set below are kept.
    paint::TFontStyles style = m_font->Style();
    auto setStyle = [&style](paint::TFontStyle s, bool on) {
        if (on) style.Include(s);
        else style.Exclude(s);
    };
    setStyle(paint::TFontStyle::fsBold, Bold->Down());
    setStyle(paint::TFontStyle::fsItalic, Italic->Down());
    setStyle(paint::TFontStyle::fsUnderline, Underline->Down());
    m_font->SetStyle(style);
    m_font->SetColor(FontColor->SelectedColor());
    return m_font.get();
}

// Shows a font in the controls; a null font leaves them as they are. The toolbar's own font is not
// written here, because GetToolbarFont reads the controls again when it is asked.
void TppCustomFormatToolbar::SetToolbarFont(const TppFont* aFont) {
    if (!aFont) return;
    FontName->SetFontName(aFont->Name());
    {
        // Setting the edit text emits the combo box's change signals, which listeners could not
        // tell from typing by the user. The block ends with this scope.
        const QSignalBlocker block(FontSize);
        FontSize->setEditText(QString::number(aFont->Size()));
    }
    Bold->SetDown(aFont->Style().Contains(paint::TFontStyle::fsBold));
    Italic->SetDown(aFont->Style().Contains(paint::TFontStyle::fsItalic));
    Underline->SetDown(aFont->Style().Contains(paint::TFontStyle::fsUnderline));
    FontColor->SetPaletteColor(aFont->Color(), false);
    FontNameButton->SetFont(aFont);
    FontSizeButton->SetFont(aFont);
}

void TppCustomFormatToolbar::SetHighlightPaletteColor(paint::TColor aColor, bool aClear) {
    HighlightColor->SetPaletteColor(aColor, aClear);
}

TppFormatToolbar::TppFormatToolbar(QMainWindow* aOwner, const QString& aName) : TppCustomFormatToolbar(aOwner, aName) {
    // Called here because a call from the base constructor would not reach this class's
    // CreateControls. The controls have to exist before LanguageChanged can give them hints.
    CreateControls();
    LanguageChanged(0);
}

void TppFormatToolbar::CreateControls() {
    // The base controls go in first, so the two ordering buttons follow the color buttons on the
    // bar.
    TppCustomFormatToolbar::CreateControls();
    BeginUpdate();
    separator(this);
    BringToFront = ppMakeToolbarButton(this, QStringLiteral("BringToFront"), QStringLiteral("PPBRINGTOFRONT"), 161);
    SendToBack = ppMakeToolbarButton(this, QStringLiteral("SendToBack"), QStringLiteral("PPSENDTOBACK"), 177);
    EndUpdate();
}

void TppFormatToolbar::LanguageChanged(int aLanguageIndex) { TppCustomFormatToolbar::LanguageChanged(aLanguageIndex); }

// Edit ---------------------------------------------------------------------------------------

TppEditToolbar::TppEditToolbar(QMainWindow* aOwner, const QString& aName) : TppToolbar(aOwner, aName) {
    BeginUpdate();
    PipelineBox = new QComboBox;
    PipelineBox->setObjectName(QStringLiteral("PipelineBox"));
    PipelineBox->setFixedWidth(150);
    PipelineBox->setMaxVisibleItems(10);
    PipelineBox->hide();
    AddControl(PipelineBox);
    Panel = new QWidget;
    Panel->setObjectName(QStringLiteral("EditPanel"));
    Panel->setFixedSize(200, 22);
    // TextBox and ValueBox are children of the panel and cover the same 200 by 22 area, so one of
    // them at most may be shown. ShowEditor does the switching, while the bar handles the panel as
    // one control.
    TextBox = new QLineEdit(Panel);
    TextBox->setObjectName(QStringLiteral("TextBox"));
    TextBox->setGeometry(0, 0, 200, 22);
    ValueBox = new QComboBox(Panel);
    ValueBox->setObjectName(QStringLiteral("ValueBox"));
    ValueBox->setGeometry(0, 0, 200, 22);
    ValueBox->setMaxVisibleItems(10);
    ValueBox->hide();
    AddControl(Panel);
    EndUpdate();
    // Puts the bar in its resting state: an empty, disabled text box and no combo boxes.
    ShowEditor(nullptr);
    LanguageChanged(0);
}

void TppEditToolbar::LanguageChanged(int aLanguageIndex) {
    TppToolbar::LanguageChanged(aLanguageIndex);
    SetCaption(ppGetMessageText(264));
}

// Chooses the boxes to show by comparing the pointer with the bar's own controls. TextBox appears
// alone; ValueBox replaces it; PipelineBox appears together with ValueBox, since the two are used
// as a pair. Null or any other widget gives the resting state, and only that case clears the text.
void TppEditToolbar::ShowEditor(QWidget* aControl) {
    BeginUpdate();
    auto paint = [this](paint::TColor c) {
        QPalette pal = TextBox->palette();
        // Setting the role without naming a color group covers the enabled and disabled states
        // alike, so the button-face color shows while the box is disabled.
        pal.setColor(QPalette::Base, paint::ToQColor(c));
        TextBox->setPalette(pal);
    };
    if (aControl == TextBox) {
        PipelineBox->hide();
        ValueBox->hide();
        TextBox->setEnabled(true);
        paint(paint::clWindow);
        TextBox->show();
    } else if (aControl == ValueBox) {
        TextBox->hide();
        ValueBox->show();
        PipelineBox->hide();
    } else if (aControl == PipelineBox) {
        TextBox->hide();
        ValueBox->show();
        PipelineBox->show();
    } else {
        PipelineBox->hide();
        ValueBox->hide();
        TextBox->clear();
        TextBox->setEnabled(false);
        paint(paint::clBtnFace);
        TextBox->show();
    }
    // The boxes shown take their places (the pipeline box before the panel).
    Rearrange();
    EndUpdate();
}

// Draw ---------------------------------------------------------------------------------------

TppDrawToolbar::TppDrawToolbar(QMainWindow* aOwner, const QString& aName) : TppToolbar(aOwner, aName) {
    BeginUpdate();
    FillColor = new TppColorButton;
    FillColor->setObjectName(QStringLiteral("FillColor"));
    FillColor->SetColorType(2);
    LineColor = new TppColorButton;
    LineColor->setObjectName(QStringLiteral("LineColor"));
    LineColor->SetColorType(1);
    for (TppColorButton* b : {FillColor, LineColor}) {
        b->SetPaletteEnabled(false);
        b->resize(34, 22);
        AddControl(b);
    }
    LineThickness = new TppLineThicknessButton;
    LineThickness->setObjectName(QStringLiteral("LineThickness"));
    LineThickness->setProperty("Tag", 488);
    LineStyle = new TppLineStyleButton;
    LineStyle->setObjectName(QStringLiteral("LineStyle"));
    LineStyle->setProperty("Tag", 489);
    // The list type is spelled out because the two pointers have different classes, from which the
    // loop could not deduce a common element type.
    for (TppCustomPaletteButton* b : std::initializer_list<TppCustomPaletteButton*>{LineThickness, LineStyle}) {
        b->SetPaletteEnabled(false);
        b->resize(23, 22);
        AddControl(b);
    }
    EndUpdate();
    LanguageChanged(0);
}

void TppDrawToolbar::LanguageChanged(int aLanguageIndex) {
    TppToolbar::LanguageChanged(aLanguageIndex);
    SetCaption(ppGetMessageText(487));
    rehint(this);
    FillColor->LanguageChanged(aLanguageIndex);
    LineColor->LanguageChanged(aLanguageIndex);
}

// Align, Size, Nudge -------------------------------------------------------------------------

TppActionToolbar::TppActionToolbar(QMainWindow* aOwner, const QString& aName, int aCaption, const QList<Action>& aActions)
    : TppToolbar(aOwner, aName), m_caption(aCaption), m_actions(aActions) {
    BeginUpdate();
    for (int i = 0; i < aActions.size(); ++i) {
        const Action& a = aActions.at(i);
        TppToolbarButton* b = ppMakeToolbarButton(this, QString::fromLatin1(a.glyph), QString::fromLatin1(a.glyph), a.hint);
        b->setProperty("Action", i);
        // OnAction is looked up at the click, so it may be assigned after construction. The last
        // action is stored before the handler runs, which lets the handler read it.
        b->OnClick = [this, i, b] {
            m_lastAction = i;
            if (OnAction) OnAction(b, i);
        };
        m_buttons << b;
        if (a.separatorAfter) separator(this);
    }
    EndUpdate();
    LanguageChanged(0);
}

void TppActionToolbar::LanguageChanged(int aLanguageIndex) {
    TppToolbar::LanguageChanged(aLanguageIndex);
    SetCaption(ppGetMessageText(m_caption));
    rehint(this);
}

// The order of the rows fixes the action numbers: PPALIGNLEFTEDGES is 0 and PPSPACEHORIZONTALLY is
// 6. A row put in the middle renumbers those after it, so whatever handles OnAction must change
// with it.
TppAlignToolbar::TppAlignToolbar(QMainWindow* aOwner, const QString& aName)
    : TppActionToolbar(aOwner, aName, 484,
                       {{"PPALIGNLEFTEDGES", 103, false},
                        {"PPALIGNVERTICALCENTERS", 106, false},
                        {"PPALIGNRIGHTEDGES", 104, true},
                        {"PPALIGNTOPEDGES", 105, false},
                        {"PPALIGNHORIZONTALCENTERS", 102, false},
                        {"PPALIGNBOTTOMEDGES", 101, true},
                        {"PPSPACEHORIZONTALLY", 113, false},
                        {"PPSPACEVERTICALLY", 114, true},
                        {"PPCENTERHORIZONTALLY", 107, false},
                        {"PPCENTERVERTICALLY", 108, false}}) {}

// Actions 0 and 1 shrink and grow the width, 2 and 3 the height; the separator stands between the
// pairs.
TppSizeToolbar::TppSizeToolbar(QMainWindow* aOwner, const QString& aName)
    : TppActionToolbar(aOwner, aName, 485,
                       {{"PPSHRINKWIDTH", 112, false},
                        {"PPGROWWIDTH", 110, true},
                        {"PPSHRINKHEIGHT", 111, false},
                        {"PPGROWHEIGHT", 109, false}}) {}

// Up, down, left and right are actions 0 to 3, with the vertical pair set apart from the
// horizontal one.
TppNudgeToolbar::TppNudgeToolbar(QMainWindow* aOwner, const QString& aName)
    : TppActionToolbar(aOwner, aName, 486,
                       {{"PPNUDGEUP", 467, false},
                        {"PPNUDGEDOWN", 468, true},
                        {"PPNUDGELEFT", 469, false},
                        {"PPNUDGERIGHT", 470, false}}) {}

// Toolbar manager ----------------------------------------------------------------------------

TppToolbarManager::TppToolbarManager(QMainWindow* aDesignerWindow)
    : TppRegListSubscriber(aDesignerWindow), m_window(aDesignerWindow), m_menu(new QMenu) {
    m_menu->setObjectName(QStringLiteral("ToolbarsMenu"));
    // Bars are also shown and hidden by other paths, such as HideFloatingWindows, so the check
    // marks are read afresh each time the menu opens.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        for (QAction* a : m_menu->actions())
            for (const Entry& e : m_entries)
                if (e.name == a->data().toString() && e.bar) a->setChecked(e.bar->Visible());
    });
    ppGetComponentRegList().AddSubscriber(this);
}

// Unsubscribes first, so that no registry change can reach the manager while its bars are being
// deleted.
TppToolbarManager::~TppToolbarManager() {
    ppGetComponentRegList().RemoveSubscriber(this);
    m_menu->clear();
    // The lists hold guarded pointers. A bar that the window has already destroyed reads as null,
    // and deleting null does nothing.
    for (const QPointer<QWidget>& w : m_fixed) delete w.data();
    for (const QPointer<TppToolbar>& t : m_paletteToolbars) delete t.data();
    delete m_menu;
}

void TppToolbarManager::addEntry(const QString& aName, QWidget* aWidget, TppCustomToolWindowSkiffrow* aBar) {
    // The order of the entries matters: it is the order in the menu, and getPaletteToolbar places
    // a new bar after the last entry.
    m_entries.append({aName, aWidget, aBar});
}

// Finds the entry by its widget pointer, so callers remove the entry before they delete the
// widget.
void TppToolbarManager::removeEntry(QWidget* aWidget) {
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).widget == aWidget) {
            m_entries.removeAt(i);
            return;
        }
}

// The steps depend on each other. Palette and fixed bars dock to the first dock, the palettes are
// made from the registry copy, and the menu comes last because it lists the entries made by both.
void TppToolbarManager::SetDocks(TppDock* aTop, TppDock* aBottom, TppDock* aLeft, TppDock* aRight) {
    m_docks[0] = aTop;
    m_docks[1] = aBottom;
    m_docks[2] = aLeft;
    m_docks[3] = aRight;
    m_copy = registryCopy();
    createPaletteToolbars();
    createFixedToolbars();
    BuildToolbarsMenu();
}

// The name is matched without regard to case. An entry whose widget is gone is passed over, so its
// bar pointer is not handed out.
TppCustomToolWindowSkiffrow* TppToolbarManager::FindToolbar(const QString& aName) const {
    for (const Entry& e : m_entries)
        if (e.name.compare(aName, Qt::CaseInsensitive) == 0 && e.widget) return e.bar;
    return nullptr;
}

QWidget* TppToolbarManager::FindToolbarWidget(const QString& aName) const {
    for (const Entry& e : m_entries)
        if (e.name.compare(aName, Qt::CaseInsensitive) == 0) return e.widget;
    return nullptr;
}

QStringList TppToolbarManager::ToolbarNames() const {
    QStringList names;
    for (const Entry& e : m_entries)
        if (e.widget) names << e.name;
    return names;
}

QStringList TppToolbarManager::PaletteNames() const { return m_paletteNames; }

// Keeps the registry's order and leaves out the hidden classes, so to the rest of the manager a
// hidden class looks like one that was not registered.
QStringList TppToolbarManager::registryCopy() const {
    QStringList names;
    const TppRegList& list = ppGetComponentRegList();
    for (int i = 0; i < list.Count(); ++i)
        if (!m_hidden.contains(list.Items(i).Name, Qt::CaseInsensitive)) names << list.Items(i).Name;
    return names;
}

// Gives the caption alone. The entries and m_paletteNames keep the untranslated name, which
// therefore stays valid as a key when the language changes. A palette other than these three is
// shown under its own name.
QString TppToolbarManager::translatedPalette(const QString& aPalette) const {
    if (aPalette == QLatin1String("Standard Components")) return ppGetMessageText(464);
    if (aPalette == QLatin1String("Data Components")) return ppGetMessageText(465);
    if (aPalette == QLatin1String("Advanced Components")) return ppGetMessageText(466);
    return aPalette;
}

void TppToolbarManager::createPaletteToolbars() {
    for (const QPointer<TppToolbar>& t : m_paletteToolbars) {
        removeEntry(t);
        delete t.data();
    }
    m_paletteToolbars.clear();
    m_paletteNames.clear();
    // The old buttons went with their bars. While this pointer is null, addComponentButton places
    // buttons by Position alone; the select button and separator are moved in front of them
    // afterwards.
    m_selectButton = nullptr;
    m_componentButton = nullptr;
    for (const QString& name : m_copy) addComponentButton(name);
    // With nothing registered, one bar is still made so that the select button has a place.
    if (m_copy.isEmpty()) getPaletteToolbar(QStringLiteral("Standard Components"));
    TppToolbar* first = m_paletteToolbars.value(0);
    if (!first) return;
    first->BeginUpdate();
    auto* select = ppMakeToolbarButton(first, QStringLiteral("SelectObject"), QStringLiteral("PPSELECTOBJECT"), 273);
    select->SetGroupIndex(1);
    select->SetAllowAllUp(true);
    select->SetDown(true);
    select->OnClick = [this, select] { ComponentButtonClick(select); };
    // The new button was added at the end, so it is moved to the front. The separator takes index
    // 1, and is made only when there are component names to divide it from.
    first->MoveControlTo(select, 0);
    if (!m_copy.isEmpty()) {
        auto* sep = new TppToolbarSepSkiffrow;
        sep->setObjectName(QStringLiteral("SelectSeparator"));
        first->AddControl(sep);
        first->MoveControlTo(sep, 1);
    }
    first->EndUpdate();
    // Set after the buttons are placed. From now on addComponentButton leaves room for two
    // controls at the front of this bar.
    m_selectButton = select;
}

// Returns the bar of a palette, making it on first use. m_paletteNames and m_paletteToolbars run
// in parallel: an index into one is valid for the other, so they must be changed together.
TppToolbar* TppToolbarManager::getPaletteToolbar(const QString& aPalette) {
    const int at = m_paletteNames.indexOf(aPalette);
    if (at >= 0) return m_paletteToolbars.at(at);
    // The object name drops the spaces, giving "StandardComponents", while the entry below keeps
    // "Standard Components".
    auto* bar = new TppToolbar(m_window, QString(aPalette).remove(QLatin1Char(' ')));
    bar->SetCaption(translatedPalette(aPalette));
    TppCustomToolWindowSkiffrow* previous = m_entries.isEmpty() ? nullptr : m_entries.last().bar;
    // A new bar goes directly to the right of the last entry's bar if that is docked: with
    // position 100 and width 80, it gets 180 in the same row. Otherwise it starts at row 0,
    // position 0. Both values are set before docking, so the bar enters the dock with its place
    // known.
    if (previous && previous->Docked()) {
        bar->SetDockRowQuietly(previous->DockRow());
        bar->SetDockPosQuietly(previous->DockPos() + previous->BarWidget()->width());
    } else {
        bar->SetDockRowQuietly(0);
        bar->SetDockPosQuietly(0);
    }
    addEntry(aPalette, bar, bar);
    m_paletteToolbars << bar;
    m_paletteNames << aPalette;
    bar->SetDockedTo(m_docks[0]);
    return bar;
}

void TppToolbarManager::addComponentButton(const QString& aClassName) {
    const TppRegComponent* reg = ppFindRegComponent(aClassName);
    // A name that is not registered, or is registered without a class, gets no button and no
    // palette bar.
    if (!reg || !reg->ComponentClass) return;
    TppToolbar* bar = getPaletteToolbar(reg->Palette);
    // A palette first seen after the fixed bars exist takes the row of the last entry, which can
    // be 1 or 2. This brings it back to row 0.
    if (bar->DockRow() != 0) bar->SetDockRow(0);
    auto* b = new TppToolbarButton;
    b->setObjectName(aClassName);
    // The component buttons share group 1 with the select button.
    b->SetGroupIndex(1);
    b->SetAllowAllUp(true);
    b->resize(23, 22);
    b->OnClick = [this, b] { ComponentButtonClick(b); };
    bar->AddControl(b);
    const bool selectHere = m_selectButton && TppSkiffrow::ToolbarOf(m_selectButton) == bar;
    // On the bar with the select button, that button and the separator take indexes 0 and 1, so
    // Position 3 means index 5 there and index 3 on other bars.
    bar->MoveControlTo(b, reg->Position + (selectHere ? 2 : 0));
    b->SetGlyph(ppDesignerGlyph(aClassName.toUpper()));
    QString hint;
    // A message number comes before a literal text, and the class name serves when the result is
    // empty. Only a numbered hint leaves a Tag, so only such hints follow a language change.
    if (reg->HintNumber > 0) {
        hint = ppGetMessageText(reg->HintNumber);
        b->setProperty("Tag", reg->HintNumber);
    } else {
        hint = reg->HintText;
    }
    if (hint.isEmpty()) hint = QString::fromLatin1(reg->ComponentClass->className());
    b->SetHint(hint);
}

// Looks through the palette bars for the button whose object name is the class name, and stops at
// the first one found. The spelling matches because the name comes from the same copy that named
// the button.
void TppToolbarManager::removeComponentButton(const QString& aClassName) {
    for (int i = 0; i < m_paletteToolbars.size(); ++i) {
        TppToolbar* bar = m_paletteToolbars.at(i);
        if (!bar) continue;
        auto* b = bar->Client()->findChild<TppToolbarButton*>(aClassName, Qt::FindDirectChildrenOnly);
        if (!b) continue;
        // If the component being removed is the chosen one, the choice falls back to the select
        // button, and the handler gets an empty name so that it stops using the component.
        if (m_componentButton == b) {
            m_componentButton = nullptr;
            if (m_selectButton) m_selectButton->SetDown(true);
            if (OnComponentButton) OnComponentButton(QString());
        }
        bar->RemoveControl(b);
        delete b;
        // A bar left without controls is deleted. The select button counts as a control, so its
        // bar remains even when the last component has gone.
        bool empty = true;
        for (const QPointer<QWidget>& w : bar->ControlOrder())
            if (w) empty = false;
        if (empty) {
            // The entry and both parallel lists are updated before the bar is deleted, so none of
            // them refers to it afterwards.
            removeEntry(bar);
            m_paletteToolbars.removeAt(i);
            m_paletteNames.removeAt(i);
            delete bar;
        }
        return;
    }
}

// Compares the old names with the new ones: going from A, B to B, C adds C, removes A and leaves
// B's button alone. Adding comes first, so a bar whose only component is replaced by another of
// the same palette is kept instead of being deleted and rebuilt.
void TppToolbarManager::Changed() {
    const QStringList old = m_copy;
    m_copy = registryCopy();
    for (const QString& name : m_copy)
        if (!old.contains(name, Qt::CaseInsensitive)) addComponentButton(name);
    for (const QString& name : old)
        if (!m_copy.contains(name, Qt::CaseInsensitive)) removeComponentButton(name);
    // Palette bars may have come or gone, and the menu's actions refer to the bars.
    BuildToolbarsMenu();
    TppRegListSubscriber::Changed();
}

// Before SetDocks the list is just stored, and the first registry copy takes it into account.
// Afterwards it is treated as a registry change, which removes newly hidden buttons and brings
// back those no longer hidden.
void TppToolbarManager::SetHiddenClasses(const QStringList& aClassNames) {
    m_hidden = aClassNames;
    if (m_docks[0]) Changed();
}

void TppToolbarManager::createFixedToolbars() {
    struct Fixed {
        const char* name;
        int row;
        bool visible;
    };
    // Row and position come before docking, as for the palette bars. Adding the bar to m_fixed
    // gives it to the destructor to delete and to LanguageChanged to translate.
    auto place = [this](TppToolbar* bar, int row, bool visible) {
        bar->SetDockRowQuietly(row);
        bar->SetDockPosQuietly(0);
        bar->SetDockedTo(m_docks[0]);
        bar->SetVisible(visible);
        addEntry(bar->objectName(), bar, bar);
        m_fixed << bar;
    };
    for (TppToolWindow* tool : {static_cast<TppToolWindow*>(new TppReportTreeWindow(m_window, QStringLiteral("ReportOutline"))),
                                static_cast<TppToolWindow*>(new TppDataTreeWindow(m_window, QStringLiteral("DataTree")))}) {
        // Unlike the toolbars, these two windows are given a row but no dock here, and they start
        // hidden. The menu picks a spot for them when they are first shown floating.
        tool->SetDockRowQuietly(2);
        tool->SetDockPosQuietly(0);
        tool->SetVisible(false);
        addEntry(tool->objectName(), tool, tool);
        m_fixed << tool;
    }
    place(new TppStandardToolbar(m_window, QStringLiteral("Standard")), 2, false);
    auto* format = new TppFormatToolbar(m_window, QStringLiteral("Format"));
    place(format, 1, true);
    place(new TppEditToolbar(m_window, QStringLiteral("Edit")), 1, true);
    auto* draw = new TppDrawToolbar(m_window, QStringLiteral("Draw"));
    place(draw, 2, false);
    place(new TppAlignToolbar(m_window, QStringLiteral("Align")), 2, false);
    place(new TppSizeToolbar(m_window, QStringLiteral("Size")), 2, false);
    place(new TppNudgeToolbar(m_window, QStringLiteral("Nudge")), 2, false);
    // Save and Load address these buttons by index: 0 font, 1 highlight, 2 line, 3 fill. A change
    // of order here would store each color under another one's key.
    m_colorButtons = {format->FontColor, format->HighlightColor, draw->LineColor, draw->FillColor};
    // Comes last because it restores the bars just made, and returns early unless the four color
    // buttons are in the list.
    Load();
}

// Rebuilds the menu from the entries. Clearing it first deletes the old actions together with
// their connections.
void TppToolbarManager::BuildToolbarsMenu() {
    m_menu->clear();
    for (const Entry& e : m_entries) {
        if (!e.widget || !e.bar) continue;
        QAction* a = m_menu->addAction(e.widget->windowTitle());
        a->setObjectName(QStringLiteral("mniToolbar") + QString(e.name).remove(QLatin1Char(' ')));
        a->setData(e.name);
        a->setCheckable(true);
        a->setChecked(e.bar->Visible());
        TppCustomToolWindowSkiffrow* bar = e.bar;
        // The action may outlive the bar. The guarded pointer is tested first, and the plain bar
        // pointer is used only when the widget still exists.
        QPointer<QWidget> w = e.widget;
        connect(a, &QAction::triggered, this, [this, bar, w] {
            if (!w) return;
            // Shown floating for the first time, or where it would cover the designer's menu,
            // toolbars or page tabs (Data, Calc, Design, Preview): at the left of the designer,
            // below all of them, beside the workspace rather than over any of them.
            if (!bar->Visible() && !bar->DockedTo()) {
                const QWidget* below = m_window->centralWidget() ? m_window->centralWidget() : m_window;
                // Starts from the top of the central widget and moves down past the page tabs if
                // they are showing. With the central widget at 90 and tabs from 90 to 114, the
                // result is 114. Without a central widget it starts at 0.
                int top = below->mapTo(m_window, QPoint(0, 0)).y();
                if (const auto* pages = m_window->findChild<QTabWidget*>(QStringLiteral("pgcDesigner"));
                    pages && pages->tabBar()->isVisible())
                    top = std::max(top, pages->tabBar()->mapTo(m_window, QPoint(0, pages->tabBar()->height())).y());
                // The band of the window above `top`, on the screen.
                const QRect covered(m_window->mapToGlobal(QPoint(0, 0)), QSize(m_window->width(), top));
                const QRect at(QPoint(bar->FloatLeft(), bar->FloatTop()), w->size());
                // removeAll both tests and clears the mark, so a window without a stored place is
                // positioned on its first showing only. After that it keeps its own position,
                // unless that would overlap the covered band.
                if (m_unplaced.removeAll(w) > 0 || at.intersects(covered))
                    bar->SetFloatPosition(m_window->mapToGlobal(QPoint(3, top)));
            }
            bar->SetVisible(!bar->Visible());
        });
    }
}

bool TppToolbarManager::SelectMode() const { return m_selectButton && m_selectButton->Down(); }

// Keeps one choice at a time: either the select button or one component button is down. The first
// two lines release the previous choice, the rest press the new one and record it, with null
// standing for select mode. The handler is then told the component's class name, or an empty
// string for select mode.
void TppToolbarManager::ComponentButtonClick(TppToolbarButton* Sender) {
    if (m_componentButton && m_componentButton != Sender) m_componentButton->SetDown(false);
    else if (m_selectButton && m_selectButton != Sender && m_selectButton->Down()) m_selectButton->SetDown(false);
    if (Sender == m_selectButton) {
        m_selectButton->SetDown(true);
        m_componentButton = nullptr;
    } else {
        // The group allows all buttons to be up, so a second click on the chosen button could
        // release it. Pressing it again here keeps the component chosen.
        Sender->SetDown(true);
        m_componentButton = Sender;
        if (m_selectButton) m_selectButton->SetDown(false);
    }
    if (OnComponentButton) OnComponentButton(m_componentButton ? m_componentButton->objectName() : QString());
}

// Goes through the click method, so the handler hears of the return to select mode just as it does
// after a click.
void TppToolbarManager::ResetSelectButton() {
    if (m_selectButton) ComponentButtonClick(m_selectButton);
}

// The fixed bars translate themselves. The palette bars are plain toolbars, so their captions and
// numbered hints are renewed here. The menu is rebuilt last because its items copy the window
// titles.
void TppToolbarManager::LanguageChanged(int aLanguageIndex) {
    m_languageIndex = aLanguageIndex;
    for (const QPointer<QWidget>& w : m_fixed)
        if (auto* bar = qobject_cast<TppToolbar*>(w.data())) bar->LanguageChanged(aLanguageIndex);
        else if (auto* tool = qobject_cast<TppToolWindow*>(w.data())) tool->LanguageChanged(aLanguageIndex);
    for (int i = 0; i < m_paletteToolbars.size(); ++i) {
        TppToolbar* bar = m_paletteToolbars.at(i);
        if (!bar) continue;
        bar->SetCaption(translatedPalette(m_paletteNames.at(i)));
        for (auto* b : bar->Client()->findChildren<TppToolbarButton*>())
            if (int tag = b->property("Tag").toInt(); tag > 0) b->SetHint(ppGetMessageText(tag));
    }
    BuildToolbarsMenu();
}

// Besides the floating bars, this lists the color palettes torn off from the color buttons. Those
// have no entry of their own and have to be reached through the buttons.
QList<QWidget*> TppToolbarManager::FloatingWindows() const {
    QList<QWidget*> list;
    for (const Entry& e : m_entries)
        if (e.widget && e.bar && e.bar->Visible() && !e.bar->Docked()) list << e.widget;
    for (TppColorButton* b : m_colorButtons)
        if (TppColorPalette* p = b->ColorPalette(); p && p->TornOffWindow() && p->TornOffWindow()->Visible())
            list << p->TornOffWindow()->BarWidget();
    return list;
}

// Takes the docked bars off the screen while another page is open and brings back the same ones
// later. They are hidden as widgets, not through the bar's SetVisible, and only those actually on
// screen are noted, so the return does not show a bar that was already hidden.
void TppToolbarManager::ShowForDesignPage(bool aDesignPage) {
    // Floating bars through the form's own rule, so that activating the application does not
    // bring them back over another page.
    ppSetFloatingBarsAway(m_window, !aDesignPage);
    if (!aDesignPage) {
        if (!m_awayFromDesign.isEmpty()) return;  // already away
        for (const Entry& e : m_entries)
            if (e.widget && e.bar && e.bar->Visible() && e.bar->Docked() && e.widget->isVisible()) {
                m_awayFromDesign << e.widget;
                e.widget->hide();
            }
        return;
    }
    // A bar deleted in the meantime reads as null here and is skipped.
    for (const QPointer<QWidget>& w : m_awayFromDesign)
        if (w) w->show();
    m_awayFromDesign.clear();
}

// Changes the captions of visible floating bars only; docked ones are left alone.
void TppToolbarManager::SetActive(bool aActive) {
    for (const Entry& e : m_entries)
        if (e.widget && e.bar && e.bar->Visible() && !e.bar->Docked()) e.bar->SetInactiveCaption(!aActive);
}

// Notes which bars it hides so that ShowFloatingWindows can bring back exactly those. The two
// calls belong in pairs: a second hide in a row finds nothing floating and leaves the list empty.
void TppToolbarManager::HideFloatingWindows() {
    m_remembered.clear();
    for (const Entry& e : m_entries)
        if (e.widget && e.bar && e.bar->Visible() && !e.bar->Docked()) {
            m_remembered << e.widget;
            e.bar->SetVisible(false);
        }
}

// Shows the bars noted by HideFloatingWindows or by Load, then forgets them, so a repeated call
// changes nothing.
void TppToolbarManager::ShowFloatingWindows() {
    for (const Entry& e : m_entries)
        if (e.widget && m_remembered.contains(e.widget)) {
            e.bar->SetInactiveHidden(false);
            e.bar->SetVisible(true);
        }
    m_remembered.clear();
}

// Does nothing without a file name. Otherwise it reads the color buttons by index, so SetDocks
// must have run first.
void TppToolbarManager::Save() {
    if (IniFileName.isEmpty()) return;
    ppSaveToolWindowPositions(m_window, IniFileName);
    settings::IniFile ini(IniFileName);
    for (const QPointer<QWidget>& w : m_fixed)
        if (auto* tool = qobject_cast<TppToolWindow*>(w.data())) tool->SaveSettings(ini);
    // Two values are stored per button, the color and whether "no color" is chosen, so that Load
    // can restore both.
    auto write = [&ini](const QString& section, const QString& colorKey, const QString& clearKey, TppColorButton* b) {
        ini.WriteInteger(section, colorKey, b->SelectedColor());
        ini.WriteBool(section, clearKey, b->SelectedNoColor());
    };
    write(QStringLiteral("Format"), QStringLiteral("FontColor"), QStringLiteral("FontIsClear"), m_colorButtons.at(0));
    write(QStringLiteral("Format"), QStringLiteral("HighlightColor"), QStringLiteral("HighlightIsClear"), m_colorButtons.at(1));
    write(QStringLiteral("Draw"), QStringLiteral("LineColor"), QStringLiteral("LineIsClear"), m_colorButtons.at(2));
    write(QStringLiteral("Draw"), QStringLiteral("FillColor"), QStringLiteral("FillIsClear"), m_colorButtons.at(3));
}

// Restores what Save wrote, in a fixed order: positions first, then the lists that depend on them,
// then the tool windows' own settings and the colors.
void TppToolbarManager::Load() {
    if (IniFileName.isEmpty() || m_colorButtons.size() < 4) return;
    ppLoadToolWindowPositions(m_window, IniFileName);
    settings::IniFile ini(IniFileName);
    m_unplaced.clear();
    // A missing section reads as 0, so on a first run the tool windows count as unplaced. The menu
    // then chooses their position when they are first shown.
    for (const QPointer<QWidget>& w : m_fixed)
        if (qobject_cast<TppToolWindow*>(w.data()) && ini.ReadInteger(w->objectName(), QStringLiteral("Rev"), 0) != 2)
            m_unplaced << w;
    m_remembered.clear();
    // Taken after the positions are loaded, so that ShowFloatingWindows can show the bars that
    // were floating in the stored layout.
    for (QWidget* w : FloatingWindows()) m_remembered << w;
    for (const QPointer<QWidget>& w : m_fixed)
        if (auto* tool = qobject_cast<TppToolWindow*>(w.data())) tool->LoadSettings(ini);
    auto read = [&ini](const QString& section, const QString& colorKey, const QString& clearKey, TppColorButton* b,
                       paint::TColor color, bool clear) {
        // The arguments passed in are used when a key is absent. On a first run, font and line get
        // the window text color, while highlight and fill get white with "no color" chosen.
        b->SetSelectedColor(ini.ReadInteger(section, colorKey, color), ini.ReadBool(section, clearKey, clear));
    };
    read(QStringLiteral("Format"), QStringLiteral("FontColor"), QStringLiteral("FontIsClear"), m_colorButtons.at(0),
         paint::clWindowText, false);
    read(QStringLiteral("Format"), QStringLiteral("HighlightColor"), QStringLiteral("HighlightIsClear"), m_colorButtons.at(1),
         paint::clWhite, true);
    read(QStringLiteral("Draw"), QStringLiteral("LineColor"), QStringLiteral("LineIsClear"), m_colorButtons.at(2),
         paint::clWindowText, false);
    read(QStringLiteral("Draw"), QStringLiteral("FillColor"), QStringLiteral("FillIsClear"), m_colorButtons.at(3),
         paint::clWhite, true);
}
