/*
 * Builds and runs the window of one View: a title strip, a scrolling area of field controls and a
 * dock area for the View's note, working on the shared definition that def() looks up. The first
 * edit reaches fieldChanged, which marks the record modified and shows the Save/Cancel bar;
 * SaveRecord then validates before storing, and CancelRecord fills the fields again. ValidateField
 * posts its complaints back to the window, where event() hands them to handleMessage. Node changes
 * arrive the same way and may lead through LinkToBranch. InstallViewWindows connects these windows
 * to the View layer.
 */
#include "core/system_helpers.h"
#include "core/gui/view_form.h"

#include "core/date_helpers.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/dock_grip.h"
#include "core/gui/form_helpers.h"
#include "core/gui/normal_place.h"
#include "core/gui/key_filters.h"
#include "core/gui/main_form.h"
#include "core/gui/note_base_form.h"
#include "core/gui/toolbar_state.h"
#include "core/gui/view_customizer.h"
#include "core/command_registry.h"
#include "core/internal/format_bridge.h"
#include "core/main_data_mod.h"
#include "core/mask_helpers.h"
#include "core/text_helpers.h"
#include "core/view_control.h"
#include "core/view_layer.h"

#include "platform/base/day_time.h"
#include "platform/base/scope_exit.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "platform/db/field.h"
#include "platform/db/db_error.h"
#include "platform/format/gui/masked_line_edit.h"
#include "platform/paint/font_resolver.h"
#include "platform/ui/help.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace {

QColor toColor(core::ColorCode code, const QWidget* w) { return core::ViewColor(code, w); }

/// The split area between the fields and the docked note: once it has shared out a new
/// height (the stretching field area takes all of a change, the note keeping what it had),
/// the note's share is given back at once, so that no size the window passes through leaves
/// the division behind it (a window maximised and restored shows its areas as they were).
class NoteSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;
    // Called after the splitter has laid out its children for a new size; may be left empty.
    std::function<void()> Resized;

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The base class must share out the new height first: Resized reads the resulting sizes
        // and corrects them, so calling it earlier would correct the old division.
        QSplitter::resizeEvent(event);
        if (Resized) Resized();
    }
};

}  // namespace

// The actions are built before the window because the toolbar buttons take them as default
// actions. For an index that is not a View, construction stops after the bare widgets, and the
// methods that may run in that state test CheckViewIndex before they use def().
TViewBaseForm::TViewBaseForm(int view, TViewControl& views, core::ViewTables& tables, QWidget* parent,
                             TMainDataMod* data)
    : QWidget(parent, Qt::Window), m_view(view), m_views(views), m_tables(tables), m_data(data),
      m_windows(views, tables, parent, data) {
    setObjectName(QStringLiteral("ViewBaseForm"));
    setProperty("viewIndex", view);
    setProperty("Tag", view);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ViewBase"));
    QFont f(paint::InstalledFamily(QStringLiteral("Arial")));
    f.setPixelSize(13);
    setFont(f);
    buildActions();
    buildWindow();
    new core::NormalPlaceKeeper(this);
    // resizeEvent restarts this single-shot timer, so a drag that sends many resizes ends in one
    // layout write, 250 ms after the last of them.
    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(250);
    connect(m_layoutTimer, &QTimer::timeout, this, [this] {
        ui::RunGuarded(this, [this] {
            // Checked again when the timer fires, because the window may have been docked or gone
            // into customize mode during the 250 ms wait; a docked size or a design in progress
            // must not be stored as the window's layout.
            if (m_views.CheckViewIndex(m_view) && isWindow() && m_views.CustomizingWindow != this)
                m_windows.SaveViewWindowLayout(m_view);
        });
    });
    if (!m_views.CheckViewIndex(view)) return;
    TViewDef& v = def();
    // From here on the rest of the program finds the window through the definition. The modified
    // flags are cleared with it, since a new window starts with no pending edit.
    v.ViewWindow = this;
    v.RecordModified = false;
    v.NoteModified = false;
    setWindowTitle(v.ViewName);
    const QImage icon = m_views.GetViewSmallIcon(view);
    if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    SetViewFormColor(v.ViewFormColor);
    m_titlePanel->setVisible(v.ViewTitleVisible);
    // Comes after the strip's visibility is set, because applyTitleHeight leaves a hidden strip
    // alone.
    SetTitleHeight(core::ReadTitlePanelHeight(view));
    const core::ViewRect& r = v.ViewPosition;
    // A stored position that is empty or tiny still gives a usable window: a width of 0 becomes
    // 100 and a height of 0 becomes 80.
    resize(std::max(r.Width, 100), std::max(r.Height, 80));
    m_undockSize = size();
    CreateAllFieldControls();
    ApplyTabOrder();
    core::AttachViewCustomize(this, m_views, m_tables);
    // The View's own note window docks into the bottom of the window when dropped on it.
    core::AddDockSite(
        {this,
         [this] {
             // Where the note would go: its share of the area below the toolbar.
             const QWidget* area = m_hider->parentWidget();
             const QRect r(area->mapTo(this, QPoint(0, 0)), area->size());
             // The share is kept in hundred-thousandths of the area's height, and 0 stands for no
             // stored share, which takes a quarter: an area 400 high with share 0 gives int(400 *
             // 25000 / 100000) = 100 pixels. An unknown View is treated the same way.
             const int share = m_views.CheckViewIndex(m_view) ? std::clamp(def().NoteDockHeight, 0, 100000) : 0;
             const int h = std::clamp(int(r.height() * double(share > 0 ? share : 25000) / 100000.0), 24, r.height());
             // QRect::bottom() is the last row inside the rectangle, so one is added to make the
             // strip end exactly at the area's lower edge.
             return QRect(r.left(), r.bottom() + 1 - h, r.width(), h);
         },
         [this](QWidget* client) {
             // Accepts a drop only from a floating note of this same View, with drag docking
             // switched on in the preferences and the window not being customized.
             auto* note = qobject_cast<TNoteBaseForm*>(client);
             return note && note->isWindow() && note->ViewIndex() == m_view && m_views.CheckViewIndex(m_view) &&
                    UserPrefs().AllowDragDock && m_views.CustomizingWindow != this;
         },
         [this](QWidget*) { ui::RunGuarded(this, [this] { m_windows.DockNoteWindow(m_view); }); }});
    updateCommands();
}

TViewBaseForm::~TViewBaseForm() = default;

// Does no range check, so callers need a valid m_view. The reference points into the shared
// ViewDefs, so a change made through it is seen by the other users of the definition.
TViewDef& TViewBaseForm::def() const { return m_views.ViewDefs[size_t(m_view)]; }

// Creates the commands and the two pop-up menus. An action made with a null handler is left
// unconnected by the helper, as What's this? needs a lambda that looks at m_popupControl, the
// control eventFilter noted when it opened the field menu.
void TViewBaseForm::buildActions() {
    auto make = [this](const char* name, const QString& caption, const QString& hint, int helpContext,
                       const QString& icon, void (TViewBaseForm::*handler)()) {
        auto* a = ui::Make<QAction>(this, name, caption);
        if (!hint.isEmpty()) a->setToolTip(hint);
        a->setProperty("HelpContext", helpContext);
        if (!icon.isEmpty()) a->setIcon(core::ThemeIcon(icon));
        if (handler) connect(a, &QAction::triggered, this, [this, handler] { ui::RunGuarded(this, [&] { (this->*handler)(); }); });
        return a;
    };
    A_ViewCategoryNotes = make("A_ViewCategoryNotes", QStringLiteral("&Notes"), QStringLiteral("Show notes"), 40032,
                               QStringLiteral("accessories-text-editor"), &TViewBaseForm::FormPU_ShowNotesClick);
    A_SearchTerms = make("A_SearchTerms", QStringLiteral("&Search Terms"), QStringLiteral("Enter additional search terms"),
                         40035, QStringLiteral("edit-find"), &TViewBaseForm::FormPU_SearchTermsClick);
    A_CrossRef = make("A_CrossRef", QStringLiteral("Cross &Reference"), QStringLiteral("Enter cross reference"), 40036,
                      QStringLiteral("go-jump"), &TViewBaseForm::FormPU_CrossRefClick);
    A_Dock = make("A_Dock", QStringLiteral("Doc&k View"), QStringLiteral("Dock to the main window"), 40034,
                  QStringLiteral("view-restore"), &TViewBaseForm::FormPU_DockClick);
    A_Customize = make("A_Customize", QStringLiteral("&Customize"), QStringLiteral("Customize View and View fields"),
                       40033, QStringLiteral("preferences-desktop"), &TViewBaseForm::FormPU_CustomizeClick);
    A_CloseView = make("A_CloseView", QStringLiteral("C&lose View"), QStringLiteral("Close this view"), 40037,
                       QStringLiteral("window-close"), &TViewBaseForm::FormPU_CloseClick);
    A_FormHelp = make("A_FormHelp", QStringLiteral("&Help"), QStringLiteral("Help"), 40005,
                      QStringLiteral("help-browser"), &TViewBaseForm::HelpBtnClick);
    A_FieldWhatsThis = make("A_FieldWhatsThis", QStringLiteral("&What's this?"), {}, 40039,
                            QStringLiteral("help-faq"), nullptr);
    connect(A_FieldWhatsThis, &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [this] {
            if (TMainForm* main = m_windows.MainForm(); main && m_popupControl) main->ShowControlHelp(m_popupControl);
        });
    });
    A_FieldSpellcheck = make("A_FieldSpellcheck", QStringLiteral("&Check spelling"), QStringLiteral("Check spelling"),
                             40038, QStringLiteral("tools-check-spelling"), nullptr);
    A_FieldSpellcheck->setVisible(false);

    FormPUMenu = ui::Make<QMenu>(this, "FormPUMenu");
    FormPUMenu->addActions({A_ViewCategoryNotes, A_SearchTerms, A_CrossRef});
    FormPUMenu->addSeparator();
    FormPUMenu->addAction(A_Dock);
    // The menu has an action of its own because its caption differs from the toolbar's. It
    // forwards its trigger to A_Customize and copies the enabled state whenever that action
    // changes, so updateCommands has to set A_Customize alone.
    QAction* customizeItem = FormPUMenu->addAction(A_Customize->icon(), QStringLiteral("&Customize View"));
    customizeItem->setObjectName(QStringLiteral("FormPU_Customize"));
    connect(customizeItem, &QAction::triggered, A_Customize, &QAction::trigger);
    connect(A_Customize, &QAction::changed, customizeItem, [this, customizeItem] {
        customizeItem->setEnabled(A_Customize->isEnabled());
    });
    FormPUMenu->addAction(A_CloseView);
    FormPUMenu->addSeparator();
    FormPUMenu->addAction(A_FormHelp);

    FieldPUMenu = ui::Make<QMenu>(this, "FieldPUMenu");
    // The edit commands belong to the main window and are shared, not copied, so their enabled
    // state is the main window's. Without a main window the menu holds just the window's own
    // entries.
    if (TMainForm* main = m_windows.MainForm()) {
        FieldPUMenu->addAction(main->A_EditUndo);
        FieldPUMenu->addSeparator();
        FieldPUMenu->addActions({main->A_EditCut, main->A_EditCopy, main->A_EditPaste, main->A_EditSelectAll});
        FieldPUMenu->addSeparator();
    }
    FieldPUMenu->addAction(A_FieldSpellcheck);
    FieldPUMenu->addSeparator()->setVisible(false);
    FieldPUMenu->addAction(A_FieldWhatsThis);
    PUDummy = ui::Make<QMenu>(this, "PUDummy");
}

// Lays out, from top to bottom, the drag grip, the toolbar and the client area. Inside the client
// area one splitter parts the title from the rest, and a second one parts the fields from the
// docked note. The Save/Cancel bar lies outside these layouts and floats over the field area.
void TViewBaseForm::buildWindow() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_grip = new core::TDockGrip(this, this);
    m_grip->CanDrag = [this] { return m_views.CustomizingWindow != this; };
    // Null while the window floats, or when there is no main window; otherwise the tab widget
    // whose page this window is.
    m_grip->DockedIn = [this]() -> QWidget* {
        TMainForm* main = m_windows.MainForm();
        return main && !isWindow() ? main->MainPages : nullptr;
    };
    // A docked window has the size of its page, so the size remembered in m_undockSize is offered
    // instead.
    m_grip->FloatingSize = [this] { return isWindow() ? size() : m_undockSize; };
    m_grip->FloatAt = [this](const QPoint& topLeft) { ui::RunGuarded(this, [&] { FloatAt(topLeft); }); };
    layout->addWidget(m_grip);

    m_toolBar = ui::Make<QToolBar>(this, "ViewFormToolBar");
    m_toolBar->setIconSize(QSize(20, 20));
    layout->addWidget(m_toolBar);
    const struct {
        const char* name;
        QAction* action;
        int tag;
    } buttons[] = {{"ShowNotesBtn", A_ViewCategoryNotes, 40019}, {"ShowSearchTermsBtn", A_SearchTerms, 40020},
                   {"ShowCrossRefBtn", A_CrossRef, 40021},       {"DockBtn", A_Dock, 40022},
                   {"CustomizeBtn", A_Customize, 40023},         {"CloseBtn", A_CloseView, 40024},
                   {"HelpBtn", A_FormHelp, 40005}};
    for (const auto& b : buttons) {
        auto* button = ui::Make<QToolButton>(m_toolBar, b.name);
        button->setDefaultAction(b.action);
        button->setAutoRaise(true);
        button->setFixedSize(26, 26);
        button->setProperty("Tag", b.tag);
        m_toolBar->addWidget(button);
    }

    auto* client = new QWidget(this);
    auto* grid = new QGridLayout(client);
    grid->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(client, 1);
    m_noData = ui::Make<QLabel>(client, "NoDataLabel", QStringLiteral("There is no data available for this level"));
    m_noData->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_noData, 0, 0);
    // Shares one grid cell with the no-data label and is made after it, so it lies on top and its
    // filled background covers the label. ShowFieldArea therefore only has to hide or show this
    // panel to switch between the message and the fields.
    m_hider = ui::Make<QWidget>(client, "HiderPanel");
    m_hider->setAutoFillBackground(true);
    grid->addWidget(m_hider, 0, 0);

    auto* hiderLayout = new QVBoxLayout(m_hider);
    hiderLayout->setContentsMargins(0, 0, 0, 0);
    hiderLayout->setSpacing(0);
    // Title strip above the split area; the splitter between them is the title splitter.
    // Like the split area below it, the title splitter gives the strip its height back after
    // each new height it shares out: a window made smaller than its strips squeezes the
    // title strip, and one made larger again shows it at its own height.
    auto* titleSplitter = new NoteSplitter(Qt::Vertical, m_hider);
    titleSplitter->setObjectName(QStringLiteral("TitleSplitter"));
    // (Queued: given back while the window's resize or change of state is still being handled,
    // the new division raced the window manager's maximise.)
    titleSplitter->Resized = [this] {
        QMetaObject::invokeMethod(this, [this] { ui::RunGuarded(this, [this] { applyTitleHeight(); }); }, Qt::QueuedConnection);
    };
    m_titleSplitter = titleSplitter;
    m_titleSplitter->setHandleWidth(3);
    m_titleSplitter->setChildrenCollapsible(false);
    hiderLayout->addWidget(m_titleSplitter);
    m_titlePanel = ui::Make<QWidget>(m_titleSplitter, "TitlePanel");
    m_titlePanel->setMinimumHeight(24);
    auto* titleLayout = new QVBoxLayout(m_titlePanel);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    m_title = ui::Make<QPlainTextEdit>(m_titlePanel, "TitleMemo");
    m_title->setReadOnly(true);
    m_title->setProperty("HelpContext", 40001);
    m_title->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_title->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_title->setFocusPolicy(Qt::NoFocus);
    m_title->document()->setDocumentMargin(2);
    titleLayout->addWidget(m_title);
    m_titleSplitter->addWidget(m_titlePanel);

    auto* splitPanel = new NoteSplitter(Qt::Vertical, m_titleSplitter);
    splitPanel->setObjectName(QStringLiteral("SplitPanel"));
    splitPanel->Resized = [this] {
        // The callback is set before the dock panel is created further down, so a resize that
        // arrives in between must find nothing to do.
        if (m_dockPanel) ui::RunGuarded(this, [this] { ApplyNoteDockHeight(); });
    };
    m_splitPanel = splitPanel;
    m_splitPanel->setHandleWidth(8);
    m_splitPanel->setChildrenCollapsible(false);
    m_titleSplitter->addWidget(m_splitPanel);
    m_titleSplitter->setStretchFactor(0, 0);
    m_titleSplitter->setStretchFactor(1, 1);
    m_scroll = ui::Make<QScrollArea>(m_splitPanel, "ScrollBox");
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setMinimumHeight(1);
    // Made without a parent because QScrollArea::setWidget takes ownership of it.
    m_fieldArea = new QWidget;
    m_fieldArea->setObjectName(QStringLiteral("FieldArea"));
    m_scroll->setWidget(m_fieldArea);
    // The scroll area does not size its content; fitFieldArea does that when eventFilter sees the
    // viewport resized.
    m_scroll->setWidgetResizable(false);
    m_splitPanel->addWidget(m_scroll);
    m_dockPanel = ui::Make<QWidget>(m_splitPanel, "BottomDockPanel");
    auto* dockLayout = new QVBoxLayout(m_dockPanel);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    m_splitPanel->addWidget(m_dockPanel);
    // The field area takes the whole of a height change and the dock area none;
    // ApplyNoteDockHeight then restores the note's proportion.
    m_splitPanel->setStretchFactor(0, 1);
    m_splitPanel->setStretchFactor(1, 0);
    // Handle 0 of a QSplitter is never shown; handle 1 is the bar between the first and second
    // widget. It exists only once both widgets have been added, so the naming has to stay below
    // the addWidget calls.
    m_splitPanel->handle(1)->setObjectName(QStringLiteral("DockSplitter"));
    m_titleSplitter->handle(1)->setObjectName(QStringLiteral("TitleSplitterHandle"));
    m_dockPanel->hide();
    // QSplitter sends splitterMoved when the handle is dragged and not for setSizes, so the
    // corrections made by ApplyNoteDockHeight do not come back here as a new share chosen by the
    // user.
    connect(m_splitPanel, &QSplitter::splitterMoved, this, [this] { ui::RunGuarded(this, [this] { dockSplitterMoved(); }); });
    // The user's move of the title splitter gives the strip its new height.
    connect(m_titleSplitter, &QSplitter::splitterMoved, this, [this] {
        // A hidden or collapsed strip says nothing about the wanted height, so it is skipped. The
        // least value of 24 matches the panel's minimum height and SetTitleHeight.
        if (m_titlePanel->isVisible() && m_titlePanel->height() > 0) m_titleHeight = std::max(24, m_titlePanel->height());
    });

    // These areas are watched for right clicks, which open the window's menu; the dock panel is
    // watched for resizes too, after which the note's share is applied again.
    for (QWidget* w : {static_cast<QWidget*>(m_noData), m_hider, m_fieldArea, m_dockPanel}) w->installEventFilter(this);
    m_splitPanel->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);

    // A child of the field area, so it scrolls with the controls and is placed in their
    // coordinates.
    m_saveCancel = ui::Make<QToolBar>(m_fieldArea, "SaveCancelToolBar");
    m_saveCancel->setStyleSheet(QStringLiteral("QToolBar { background: yellow; border: 1px inset gray; }"));
    auto* save = ui::Make<QAction>(this, "A_Save", QStringLiteral("&Save"));
    save->setToolTip(QStringLiteral("Save changes"));
    auto* cancel = ui::Make<QAction>(this, "A_Cancel", QStringLiteral("&Cancel"));
    cancel->setToolTip(QStringLiteral("Cancel changes"));
    connect(save, &QAction::triggered, this, [this] { ui::RunGuarded(this, [this] { SaveRecord(); }); });
    connect(cancel, &QAction::triggered, this, [this] { ui::RunGuarded(this, [this] { CancelRecord(); }); });
    auto* saveBtn = ui::Make<QToolButton>(m_saveCancel, "SaveBtn");
    saveBtn->setDefaultAction(save);
    saveBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    saveBtn->setProperty("Tag", 40002);
    auto* cancelBtn = ui::Make<QToolButton>(m_saveCancel, "CancelBtn");
    cancelBtn->setDefaultAction(cancel);
    cancelBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cancelBtn->setProperty("Tag", 40003);
    m_saveCancel->addWidget(saveBtn);
    m_saveCancel->addWidget(cancelBtn);
    m_saveCancel->adjustSize();
    m_saveCancel->hide();
}

void TViewBaseForm::SetViewFormColor(core::ColorCode color) {
    // The window, the field area and the dock area hold palettes of their own, so the colour is
    // set on each of the three; without autoFillBackground the child widgets would not paint it.
    for (QWidget* w : {static_cast<QWidget*>(this), m_fieldArea, m_dockPanel}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, toColor(color, this));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
}

void TViewBaseForm::SetTitleColor(core::ColorCode color) {
    QPalette p = m_title->palette();
    // A text edit paints its background with the Base role, not with Window as the panels do.
    p.setColor(QPalette::Base, toColor(color, m_title));
    m_title->setPalette(p);
}

void TViewBaseForm::SetTitleVisible(bool visible) { m_titlePanel->setVisible(visible); }

// Records the wanted height first, then divides the splitter. m_titleHeight keeps the wish even if
// the window is too small for it now, so applyTitleHeight can return to it later.
void TViewBaseForm::SetTitleHeight(int height) {
    const int h = std::max(24, height);
    m_titleHeight = h;
    QList<int> sizes = m_titleSplitter->sizes();
    // Before the first layout both sizes may be 0. Then a height of 40 gives a total of 41 and the
    // split 40 and 1, so the lower part still gets a pixel.
    const int total = std::max(sizes.value(0) + sizes.value(1), height + 1);
    m_titlePanel->resize(m_titlePanel->width(), h);
    m_titleSplitter->setSizes({h, std::max(1, total - h)});
    applyTitleHeight();
}

// Moves the splitter towards m_titleHeight without changing that wish. With a wish of 60 and a
// least height of 1 below, a total of 200 gives the strip 60, and a total of 50 gives min(60, 49)
// = 49. A total of 20 would need 24 for the strip, leaving nothing below, so the division stays as
// it is.
void TViewBaseForm::applyTitleHeight() {
    // isVisibleTo asks whether the strip would show once the window does, so the height can be
    // applied before the window is on screen.
    if (!m_titlePanel || !m_splitPanel || !m_titlePanel->isVisibleTo(this)) return;
    const QList<int> sizes = m_titleSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0) return;
    // The split area keeps its least height (the field area's pixel, the docked note's
    // least); the strip takes what it wants of the rest and never less than its own least.
    const int least = std::max(1, m_splitPanel->minimumSizeHint().height());
    const int title = std::max(24, std::min(m_titleHeight, total - least));
    if (sizes.value(0) != title && total - title >= 1) m_titleSplitter->setSizes({title, total - title});
}

// The height the strip is to have (the user's, or the stored one): a window too small for it
// squeezes it for a while, which changes nothing kept.
int TViewBaseForm::TitleHeight() const { return m_titleHeight; }

// Takes the note into the dock area. The height is applied at once and again from the event queue,
// because showing the panel makes the splitter lay out anew after this call returns.
void TViewBaseForm::NoteDocked(QWidget* note) {
    m_dockPanel->layout()->addWidget(note);
    m_dockPanel->show();
    ApplyNoteDockHeight();
    queueNoteDockHeight();
}

// Several events of one layout pass can ask for the note's height; the flag folds them into one
// queued call.
void TViewBaseForm::queueNoteDockHeight() {
    if (m_dockHeightQueued) return;
    m_dockHeightQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the height is applied, so a resize caused by applying it can queue
            // another pass. This comes to rest because ApplyNoteDockHeight does nothing when the
            // sizes already agree.
            m_dockHeightQueued = false;
            ui::RunGuarded(this, [this] { ApplyNoteDockHeight(); });
        },
        Qt::QueuedConnection);
}

void TViewBaseForm::NoteUndocked() {
    // The window kept its height while the note was docked: only the dock area goes.
    m_dockPanel->hide();
}

// Turns the stored share into pixels, the reverse of dockSplitterMoved: with 600 pixels and a
// share of 25000 the fields get 600 - 150 = 450 and the note 150. The fields keep at least one
// pixel, even for a share of 100000.
void TViewBaseForm::ApplyNoteDockHeight() {
    if (!m_dockPanel->isVisibleTo(this)) return;
    const QList<int> sizes = m_splitPanel->sizes();
    const int s = sizes.value(0) + sizes.value(1);
    if (s <= 0) return;
    const int share = std::clamp(def().NoteDockHeight, 0, 100000);
    const int field = std::max(1, int(std::lround(s - double(s) * share / 100000.0)));
    if (sizes.value(0) != field || sizes.value(1) != s - field) m_splitPanel->setSizes({field, std::max(0, s - field)});
}

void TViewBaseForm::dockSplitterMoved() {
    if (m_loading || !m_dockPanel->isVisibleTo(this)) return;
    const QList<int> sizes = m_splitPanel->sizes();
    const int s = sizes.value(0) + sizes.value(1);
    if (s <= 0) return;
    // Stores the division as a proportion, so it holds for other window heights: a note 150 high
    // out of 600 is stored as 25000.
    def().NoteDockHeight = int(double(sizes.value(1)) / s * 100000.0);
}

// ---- ViewWindowLink ----

void TViewBaseForm::SetTitleStripText(const QString& text) { m_title->setPlainText(text); }

void TViewBaseForm::CancelEdits() { CancelRecord(); }

void TViewBaseForm::CloseWindow() {
    // Lets closeEvent skip its refusal, so the window closes even with unsaved changes or in
    // customize mode. Callers have to deal with pending edits before they call this.
    m_closing = true;
    close();
}

// ---- validation and the record ----

void TViewBaseForm::beepOnError() const {
    if (UserPrefs().BeepOnFieldError) QApplication::beep();
}

// Checks one field's text against its type and may rewrite it in the control. It returns false
// when the value must not be stored. Complaints are posted, not shown here, so a message box opens
// after the focus change or save that led to the check, not in the middle of it. Types without a
// case are accepted.
bool TViewBaseForm::ValidateField(int field) {
    TViewFieldDef& f = def().FieldDefs[size_t(field)];
    const QString text = GetFieldText(field);
    bool ok = true;
    switch (f.FieldType.unicode()) {
    case u'D': {
        // An empty date is a valid value and skips the age check.
        if (core::IsBlankDate(text)) break;
        if (!core::IsValidDateText(text)) {
            ui::PostMessage(this, UM_BADDATE, m_view, field);
            ok = false;
            break;
        }
        const QString full = core::ExpandDateYear(text, true);
        const double days = base::DateToDays(core::DateTextToDate(full));
        const QString onOld = UserPrefs().OnOldDate;
        const bool isError = onOld.compare(QLatin1String("Error"), Qt::CaseInsensitive) == 0;
        // A date equal to the oldest one passes. For older dates "Ignore" accepts silently,
        // "Error" posts the message and refuses, and other settings post it and accept the value.
        if (days < UserPrefs().OldestDate && onOld.compare(QLatin1String("Ignore"), Qt::CaseInsensitive) != 0) {
            // OldDateWarned is set once the message has been shown, so a warning is not repeated
            // when SaveRecord checks the field again. With "Error" the message comes each time,
            // since the value stays refused.
            if (!f.OldDateWarned || isError) ui::PostMessage(this, UM_OLDDATE, m_view, field);
            ok = !isError;
        }
        break;
    }
    case u'F': {
        if (text.isEmpty()) {
            SetFieldText(field, QStringLiteral("0"));
            break;
        }
        // A masked control also shows the mask's own characters, so the number is taken out of the
        // text before it is parsed.
        const QString number = f.FieldMask.isEmpty() ? text : core::NumberFromMaskedText(text, f.FieldMask);
        if (core::ParseFloat(number)) {
            SetFieldText(field, number);
        } else {
            ui::PostMessage(this, UM_BADFLOAT, m_view, field);
            ok = false;
        }
        break;
    }
    case u'N': {
        QString t = text.trimmed();
        if (t.isEmpty()) {
            SetFieldText(field, QStringLiteral("0"));
            break;
        }
        // The whole 32-bit range is stored, -2147483648 included.
        const bool negative = t.startsWith(u'-');
        // The sign gives way to a zero so that the rest can be compared as digits.
        if (negative) t[0] = u'0';
        // Padded to 12 places, equally long digit strings sort as their numbers do, so no
        // conversion can overflow. 2147483648 becomes 002147483648, which is above the positive
        // limit and refused; -2147483648 becomes the same text but is compared with the negative
        // limit, which it does not exceed.
        if (t.rightJustified(12, u'0') > (negative ? QLatin1String("002147483648") : QLatin1String("002147483647"))) {
            ui::PostMessage(this, UM_NUMBERTOOLARGE, m_view, field);
            ok = false;
        } else {
            SetFieldText(field, core::RemoveBlanks(text));
        }
        break;
    }
    default:
        break;
    }
    if (!ok) beepOnError();
    return ok;
}

// Checks the fields in order and stops at the first bad one, marking it with state E, so nothing
// is written unless the whole record passes. Returns true only after the record has been stored,
// and callers move the focus on only then.
bool TViewBaseForm::SaveRecord() {
    TViewDef& v = def();
    for (int i = 0; i < int(v.FieldDefs.size()); ++i) {
        const TViewFieldDef& f = v.FieldDefs[size_t(i)];
        // Hidden fields and fields marked for deletion are not checked, so one the user cannot
        // reach does not block the save.
        if (!f.FieldIsVisible || f.MarkedForDelete) continue;
        // A changed value its mask does not accept (a required position left empty) is
        // never stored: the save stops as leaving the field would have.
        if (auto* e = qobject_cast<format::MaskedLineEdit*>(f.EditControl.data());
            e && e->IsMasked() && e->Modified() && e->FirstInvalidPosition() >= 0) {
            // Called directly, not posted, so the focus, the error state and the message are done
            // before the save returns.
            handleMessage(UM_BADMASK, m_view, i);
            return false;
        }
        if (!ValidateField(i)) {
            ApplyFieldState(i, u'E');
            return false;
        }
        if (f.FieldType == u'D' && f.EditControl) SetFieldText(i, GetFieldText(i));
    }
    m_saveCancel->hide();
    if (!m_tables.SaveViewRecord(m_view, false)) {
        // Nothing was written (the user was told why): the edit stays as it is.
        m_saveCancel->show();
        return false;
    }
    v.RecordModified = false;
    ApplyAllFieldsState(u'N');
    // fieldExit validates a field whose control counts as modified, so without this a saved field
    // would be checked and marked as changed again on being left.
    for (const TViewFieldDef& f : v.FieldDefs)
        if (auto* e = qobject_cast<format::MaskedLineEdit*>(f.EditControl.data())) e->SetModified(false);
    m_lastChanged.clear();
    return true;
}

// Gives up the edit: the control changed first is reset, then the fields are filled from the table
// again. fieldChanged also uses it to put back the stored record when changes are refused.
void TViewBaseForm::CancelRecord() {
    // Resetting the edit changes its text; while m_loading is set, fieldChanged and fieldExit
    // ignore that.
    m_loading = true;
    if (auto* e = qobject_cast<format::MaskedLineEdit*>(m_lastChanged.data())) e->Reset();
    m_loading = false;
    m_saveCancel->hide();
    m_tables.FillViewFields(m_view, false);
    def().RecordModified = false;
    ApplyAllFieldsState(u'N');
    for (const TViewFieldDef& f : def().FieldDefs)
        if (auto* e = qobject_cast<format::MaskedLineEdit*>(f.EditControl.data())) e->SetModified(false);
    m_lastChanged.clear();
}

void TViewBaseForm::ShowFieldArea(bool show) {
    m_hider->setVisible(show);
    // Kept in a flag because the panel's own visibility is also false while the window itself is
    // hidden; updateCommands reads it to decide whether there is a record to work on.
    m_fieldAreaShown = show;
    updateCommands();
}

// Places the bar by the control's geometry in field-area coordinates, trying below, then to the
// right, then above. In an area 300 wide and 130 high, with a bar of 80 x 24 and a control at (10,
// 100) of 120 x 22, below would end at 147 and fail; to the right it starts at 132 and ends at
// 212, which fits. A control 220 wide would end it at 312, so the bar goes above, to y = 75.
void TViewBaseForm::ShowSaveCancelBar(QWidget* control) {
    if (!control) return;
    m_saveCancel->adjustSize();
    const QRect c = control->geometry();
    const QSize bar = m_saveCancel->size();
    // The field area can be smaller or larger than the visible part, and the bar may use the
    // larger of the two.
    const int areaBottom = std::max(m_fieldArea->height(), m_scroll->viewport()->height());
    const int areaRight = std::max(m_fieldArea->width(), m_scroll->viewport()->width());
    QPoint at(c.left() + 1, c.bottom() + 2);
    if (at.y() + bar.height() > areaBottom) {
        at = QPoint(c.right() + 3, c.top() - 1);
        if (at.x() + bar.width() > areaRight) at = QPoint(c.left() + 1, c.top() - bar.height() - 1);
    }
    m_saveCancel->hide();
    m_saveCancel->raise();
    m_saveCancel->move(at);
    m_saveCancel->show();
}

// ---- field events ----

void TViewBaseForm::fieldChanged(QWidget* control) {
    if (m_loading) return;
    TViewDef& v = def();
    // Only the first change of a record does the work below; the flag stays set until the record
    // is saved or cancelled.
    if (v.RecordModified) return;
    if (core::RefuseReadOnly(QStringLiteral("a record cannot be changed"))) {
        // Every save would fail: the record shows what is stored again.
        m_lastChanged = control;
        CancelRecord();
        return;
    }
    const int field = FieldIndexOfName(control->objectName());
    // A new value deserves a new warning about an old date.
    if (field >= 0 && field < int(v.FieldDefs.size())) v.FieldDefs[size_t(field)].OldDateWarned = false;
    v.RecordModified = true;
    ShowSaveCancelBar(control);
    m_lastChanged = control;
}

// Validates a text field when the focus leaves it, if its control was changed. It shows state C
// for an accepted value and E for a refused one; nothing is stored here. An index outside the
// fields, such as the one for a control that is no field, is ignored.
void TViewBaseForm::fieldExit(int field) {
    if (m_loading || field < 0 || field >= int(def().FieldDefs.size())) return;
    TViewFieldDef& f = def().FieldDefs[size_t(field)];
    auto* e = qobject_cast<format::MaskedLineEdit*>(f.EditControl.data());
    if (!e || !e->Modified()) return;
    // Cleared on each leave, so an old date is announced here again, while the check in
    // SaveRecord, which does not clear it, stays quiet once the warning has been shown.
    f.OldDateWarned = false;
    if (ValidateField(field)) {
        ApplyFieldState(field, u'C');
        if (f.FieldType == u'D') SetFieldText(field, GetFieldText(field));
    } else {
        ApplyFieldState(field, u'E');
    }
}

// Filters a typed character; setting key to a null QChar swallows it. While the Save/Cancel bar is
// visible, Enter saves and moves on and Escape cancels, whatever the field's type. Otherwise only
// the two number types are filtered. The field index must be valid, as it is not checked here.
void TViewBaseForm::fieldKeyPress(int field, QChar& key) {
    if (m_saveCancel->isVisible() && (key == u'\r' || key == QChar(27))) {
        const bool enter = key == u'\r';
        key = QChar();
        if (enter) {
            if (SaveRecord()) focusNextChild();
        } else {
            CancelRecord();
        }
        return;
    }
    const TViewFieldDef& f = def().FieldDefs[size_t(field)];
    auto* edit = qobject_cast<QLineEdit*>(f.EditControl.data());
    if (!edit || key.isNull()) return;
    if (f.FieldType == u'F') {
        const int point = f.FieldMask.indexOf(u'.');
        // The mask already holds the decimal point, so typing one jumps past it: with the mask
        // 999.99 the point is at 3 and the cursor goes to 4.
        if (key == u'.' && point >= 0) {
            key = QChar();
            edit->setCursorPosition(point + 1);
            return;
        }
        key = core::FilterNumberKey(key, edit, false);
    } else if (f.FieldType == u'N') {
        key = core::FilterNumberKey(key, edit, true);
    }
}

// Watches the layout areas and the field controls. Layout events end in fitFieldArea or a queued
// note height, right clicks in one of the two menus, and focus changes in validation or in moving
// the Save/Cancel bar. Returning true keeps the event from the watched widget.
bool TViewBaseForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::Resize) fitFieldArea();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_splitPanel) {
        // The splitter shares out its new height after this event: the note's share is
        // applied once that is done.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) &&
            m_dockPanel->isVisibleTo(this))
            queueNoteDockHeight();
        return QWidget::eventFilter(watched, event);
    }
    // The splitter also shares out its height again on its own (the note's least height
    // changed, the window came back from the manager): whatever moved the dock area, the
    // note's share decides where it ends.
    if (watched == m_dockPanel && event->type() == QEvent::Resize && m_dockPanel->isVisibleTo(this)) queueNoteDockHeight();
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::ContextMenu) {
        // The cast to a mouse event is reached only for a button release, as the test for a
        // context menu event comes first.
        const bool right = event->type() == QEvent::ContextMenu ||
                           static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        if (!right) return QWidget::eventFilter(watched, event);
        // Customize mode has menus of its own.
        if (m_views.CustomizingWindow == this) return QWidget::eventFilter(watched, event);
        const QPoint global = QCursor::pos();
        if (FieldIndexOfName(watched->objectName()) >= 0 && watched->objectName().startsWith(QLatin1String("FE_"))) {
            // The menu is opened by the release of the button. The context menu event that belongs
            // to the same click is swallowed, so the control does not open a standard menu of its
            // own as well.
            if (event->type() == QEvent::ContextMenu) return true;
            m_popupControl = qobject_cast<QWidget*>(watched);
            FieldPUMenu->popup(global);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            popupFormMenu(global);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusOut) {
        // Only leaving for another control counts: a message box or pop-up menu taking the
        // focus would otherwise check the field again and repeat its message without end.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        const int field = FieldIndexOfName(watched->objectName());
        ui::RunGuarded(this, [&] { fieldExit(field); });
    } else if (event->type() == QEvent::FocusIn) {
        const int field = FieldIndexOfName(watched->objectName());
        const bool text = field >= 0 && field < int(def().FieldDefs.size()) && def().FieldDefs[size_t(field)].FieldType == u'S';
        A_FieldSpellcheck->setEnabled(text);
        // With an edit pending, the bar follows the focus to the control entered.
        if (def().RecordModified)
            if (auto* w = qobject_cast<QWidget*>(watched)) ShowSaveCancelBar(w);
    } else if (event->type() == QEvent::KeyPress && qobject_cast<QCheckBox*>(watched) && m_saveCancel->isVisible()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ui::RunGuarded(this, [&] {
                if (SaveRecord()) focusNextChild();
            });
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            ui::RunGuarded(this, [&] { CancelRecord(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- messages ----

bool TViewBaseForm::event(QEvent* event) {
    if (ui::WindowMessage* m = ui::AsWindowMessage(event)) {
        ui::RunGuarded(this, [&] { handleMessage(m->Msg, m->WParam, m->LParam); });
        return true;
    }
    // Activating the window makes its View the current one, which the commands run through the
    // registry work on.
    if (event->type() == QEvent::WindowActivate && m_views.CheckViewIndex(m_view)) m_views.SetCurrentViewIndex(m_view);
    return QWidget::event(event);
}

void TViewBaseForm::bringToFront(bool restore) {
    // As the main window's BringViewToFront: a docked window's page becomes the current one.
    if (!isWindow()) {
        if (TMainForm* main = m_windows.MainForm()) main->MainPages->setCurrentWidget(this);
        return;
    }
    // With restore false a minimised window stays minimised, as when nodeChanged brings the active
    // View forward; a field that needs correcting asks for true.
    if (restore && isMinimized()) showNormal();
    raise();
    activateWindow();
}

void TViewBaseForm::focusField(int field) {
    bringToFront(true);
    if (QWidget* w = fieldControl(field)) w->setFocus();
}

// Carries out the messages posted to the window. For the field messages lParam is the field's
// index, which is checked before use because the definition may have changed between posting and
// handling. For a node change lParam is a View index, and for UM_SAVEORCANCEL it tells whether the
// note is meant.
void TViewBaseForm::handleMessage(int msg, qintptr wParam, qintptr lParam) {
    if (!m_views.CheckViewIndex(m_view)) return;
    TViewDef& v = def();
    const int field = int(lParam);
    const bool fieldOk = field >= 0 && field < int(v.FieldDefs.size());
    auto quoted = [&] { return u'"' + GetFieldText(field) + u'"'; };
    switch (msg) {
    case UM_NODECHANGED:
        nodeChanged(int(lParam));
        return;
    case UM_VIEWTOOLBAR:
        m_toolBar->setVisible(wParam != 0);
        return;
    case UM_PREFSCHANGED: {
        TMainForm* main = m_windows.MainForm();
        core::LoadToolbarState(m_toolBar, QStringLiteral("Views Form"), main ? main->A_TBViewForm : nullptr);
        return;
    }
    case UM_BADDATE:
        if (!fieldOk) return;
        ui::Message(quoted() + QStringLiteral(" is not a valid date."), ui::MessageKind::Error, ui::Button::Ok, 10002);
        focusField(field);
        return;
    case UM_OLDDATE: {
        if (!fieldOk) return;
        const QString onOld = UserPrefs().OnOldDate;
        const bool warn = onOld.compare(QLatin1String("Warn"), Qt::CaseInsensitive) == 0;
        ui::Message(quoted() + QStringLiteral(" is older than the oldest acceptable date (") +
                        core::FormatShortDate(base::DaysToDate(UserPrefs().OldestDate)) + QStringLiteral(")."),
                    warn ? ui::MessageKind::Warning : ui::MessageKind::Error, ui::Button::Ok, 10030);
        // Tells ValidateField that the user has seen the message for this value.
        v.FieldDefs[size_t(field)].OldDateWarned = true;
        if (onOld.compare(QLatin1String("Error"), Qt::CaseInsensitive) == 0) focusField(field);
        return;
    }
    case UM_NUMBERTOOLARGE:
        if (!fieldOk) return;
        ui::Message(quoted() + QStringLiteral(" is too large to store in a Number field. \n"
                                              "The largest positive or negative number allowed is 2147483647."),
                    ui::MessageKind::Error, ui::Button::Ok, 10098);
        focusField(field);
        return;
    case UM_BADFLOAT: {
        if (!fieldOk) return;
        const TViewFieldDef& f = v.FieldDefs[size_t(field)];
        QString text = GetFieldText(field);
        if (!f.FieldMask.isEmpty()) text = core::NumberFromMaskedText(text, f.FieldMask);
        if (!text.contains(u'*'))
            ui::Message(u'"' + text + QStringLiteral("\" is not a valid floating point number."), ui::MessageKind::Error,
                        ui::Button::Ok, 10100);
        else
            ui::Message(QStringLiteral("The mask for this field is not long enough to show the field contents (the "
                                       "missing digits are shown as \"*\"). You must either fix the mask, or enter a "
                                       "new value for this field."),
                        ui::MessageKind::Error, ui::Button::Ok, 10099);
        focusField(field);
        return;
    }
    case UM_SAVEORCANCEL:
        bringToFront(true);
        if (lParam == 1) {
            // The unsaved change is in the note, so the request goes on to the note's window, with
            // lParam 0 so that it is handled there.
            if (v.NoteWindow) ui::PostMessage(v.NoteWindow, UM_SAVEORCANCEL, wParam, 0);
        } else if (wParam == 1) {
            ui::Message(QStringLiteral("You must save or cancel your changes before you can continue."),
                        ui::MessageKind::Error, ui::Button::Ok, 10067);
            if (m_lastChanged) m_lastChanged->setFocus();
        }
        return;
    case UM_BADMASK:
        if (!fieldOk) return;
        focusField(field);
        ApplyFieldState(field, u'E');
        ShowSaveCancelBar(fieldControl(field));
        ui::Message(QStringLiteral("There is an invalid character in this masked field, or required data is missing. "
                                   "Correct the field data, or press the Escape key to clear the field."),
                    ui::MessageKind::Error, ui::Button::Ok, 10056);
        return;
    default:
        return;
    }
}

// Reacts to a new current node in the View branchView. -1 means there is none, which hides the
// fields. A node of this View is filled in directly; for another View's node the window looks for
// a record of its own on the path above it, if Views are linked.
void TViewBaseForm::nodeChanged(int branchView) {
    TViewDef& v = def();
    if (branchView == -1) {
        ShowFieldArea(false);
        return;
    }
    if (branchView == m_view) {
        if (UserPrefs().BringActiveToFront) bringToFront(false);
        ShowFieldArea(true);
        // Filling would overwrite what the user has typed, so a record or note with pending edits
        // is left alone.
        if (!v.RecordModified && !v.NoteModified) m_tables.FillViewFields(m_view, true);
        // The title shows which View holds the current node: TitleColorFG for that one,
        // TitleColorBG for the others.
        if (v.ViewTitleVisible) SetTitleColor(v.TitleColorFG);
        return;
    }
    if (UserPrefs().LinkViews) LinkToBranch(branchView);
    if (v.ViewTitleVisible) SetTitleColor(v.TitleColorBG);
}

// Finds the node of this View that belongs to the branch's current node by following ParentNodeID
// upwards until a NodeType equals this View. If the branch stands on node 12 with parent 5, and 5
// is of this View, the walk visits 12 and 5 and shows 5. If a parent is not found first, the field
// area is hidden.
void TViewBaseForm::LinkToBranch(int branchView) {
    if (!m_data || !m_views.CheckViewIndex(branchView) || !m_data->Hierarchy || !m_data->Hierarchy->Active()) return;
    db::Table& h = *m_data->Hierarchy;
    const db::Bookmark mark = h.GetBookmark();
    // The hierarchy table is shared and the walk moves its cursor, so the position is put back on
    // each way out, including an exception.
    base::ScopeExit restore([&] {
        if (h.BookmarkValid(mark)) h.GotoBookmark(mark);
    });
    const int start = m_views.ViewDefs[size_t(branchView)].CurrentNodeID;
    bool match = false;
    int reached = -1;
    if (start > 0) {
        // A damaged table whose parents form a ring ends the walk instead of looping.
        std::set<int> seen;
        for (int id = start; seen.insert(id).second;) {
            if (!h.FindKey({id})) break;
            reached = id;
            if (h.FieldByName(QStringLiteral("NodeType"))->AsInteger() == m_view) {
                match = true;
                break;
            }
            id = h.FieldByName(QStringLiteral("ParentNodeID"))->AsInteger();
        }
    } else if (!h.Eof() || !h.Bof()) {
        match = true;
        reached = h.FieldByName(QStringLiteral("NodeID"))->AsInteger();
    }
    TViewDef& v = def();
    if (match && reached == v.CurrentNodeID) return;
    if (!match) {
        ShowFieldArea(false);
        return;
    }
    ShowFieldArea(true);
    // FillViewFields is given only the View's index, so the node to show has to be in the
    // definition before the call.
    v.CurrentNodeID = reached;
    m_tables.FillViewFields(m_view, true);
}

void TViewBaseForm::closeEvent(QCloseEvent* event) {
    const bool known = m_views.CheckViewIndex(m_view);
    // Refuses to close while this View has unsaved changes or is being customized. CloseWindow
    // sets m_closing to get past this.
    if (!m_closing && known &&
        (m_tables.FindUnsavedChanges(true) == m_view || m_views.CustomizingWindow == this)) {
        event->ignore();
        if (m_views.CustomizingWindow != this) m_tables.FindUnsavedChanges(false);
        QApplication::beep();
        return;
    }
    event->accept();
    m_layoutTimer->stop();
    if (!known) return;
    // Hiding the window and removing its page can resize it; with this set, resizeEvent does not
    // start the layout timer again.
    m_placing = true;
    ui::RunGuarded(this, [this] {
        // The note closes with its View: it shows this View's record.
        if (auto* note = qobject_cast<TNoteBaseForm*>(def().NoteWindow.data())) {
            // The layouts of the note and then of the window are saved while both still stand
            // where the user left them, before the note is closed and the window hidden.
            m_windows.SaveNoteWindowLayout(m_view);
            note->CloseWindow();
        }
        m_windows.SaveViewWindowLayout(m_view);
        if (TMainForm* main = m_windows.MainForm()) main->RemoveViewWindowItem(m_view);
    });
    hide();
    if (!isWindow()) {
        const core::ProgramDockingScope docking;
        if (TMainForm* main = m_windows.MainForm()) {
            const int page = main->MainPages->indexOf(this);
            // removeTab takes the page out of the tab widget without deleting it; the window goes
            // through WA_DeleteOnClose.
            if (page >= 0) main->MainPages->removeTab(page);
        }
    }
}

void TViewBaseForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shownOnce || !m_views.CheckViewIndex(m_view)) return;
    m_shownOnce = true;
    m_lastChanged.clear();
}

void TViewBaseForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_views.CheckViewIndex(m_view)) return;
    // A floating window keeps its size in the View definition: written once the resizing
    // pauses (a drag sends a resize for each mouse move; a write takes some 20 ms).
    if (!m_placing && !m_closing && isWindow() && isVisible() && m_views.CustomizingWindow != this)
        m_layoutTimer->start();
}

QRect TViewBaseForm::NormalPlace() const { return core::NormalPlaceOf(this); }

// Right clicks that no filtered child has taken open the window's menu here; customize mode keeps
// them for itself.
void TViewBaseForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && m_views.CustomizingWindow != this) {
        popupFormMenu(event->globalPosition().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TViewBaseForm::popupFormMenu(const QPoint& global) {
    updateCommands();
    FormPUMenu->popup(global);
}

// Brings the commands in line with the present state. Notes, search terms and cross references
// need a shown record, and the commands kept in the registry need to be registered there. The dock
// command names what it will do next, so this must run after the window docks or floats.
void TViewBaseForm::updateCommands() {
    const bool record = m_fieldAreaShown;
    A_ViewCategoryNotes->setEnabled(record);
    A_SearchTerms->setEnabled(record && core::HasCommand(QStringLiteral("A_SearchTerms")));
    A_CrossRef->setEnabled(record && core::HasCommand(QStringLiteral("A_CrossRef")));
    A_Customize->setEnabled(core::HasCommand(QStringLiteral("A_Customize")));
    A_Dock->setEnabled(m_windows.MainForm() != nullptr);
    A_Dock->setText(isWindow() ? QStringLiteral("Doc&k View") : QStringLiteral("Undoc&k View"));
    A_Dock->setToolTip(isWindow() ? QStringLiteral("Dock to the main window") : QStringLiteral("Undock from the main window"));
}

// ---- commands ----

void TViewBaseForm::FormPU_ShowNotesClick() { m_windows.ShowNoteWindow(m_view); }

void TViewBaseForm::FormPU_SearchTermsClick() {
    // The search-terms and cross-reference dialogs and customize mode work on the current View.
    m_views.SetCurrentViewIndex(m_view);
    core::RunCommand(QStringLiteral("A_SearchTerms"));
}

void TViewBaseForm::FormPU_CrossRefClick() {
    m_views.SetCurrentViewIndex(m_view);
    core::RunCommand(QStringLiteral("A_CrossRef"));
}

void TViewBaseForm::FormPU_CustomizeClick() {
    m_views.SetCurrentViewIndex(m_view);
    core::RunCommand(QStringLiteral("A_Customize"));
}

void TViewBaseForm::FormPU_DockClick() { SetDocked(isWindow()); }

void TViewBaseForm::SetDocked(bool dock) {
    // Customize mode keeps the window where it is, so a request to dock or undock is dropped.
    if (m_views.CustomizingWindow == this) return;
    if (dock)
        m_windows.DockViewWindow(m_view);
    else
        m_windows.UndockViewWindow(m_view, 0, 0);
    updateCommands();
}

void TViewBaseForm::FloatAt(const QPoint& topLeft) {
    if (isWindow() || m_views.CustomizingWindow == this) return;
    // Copied first so that undocking and the placing below use one and the same size.
    const QSize size = m_undockSize;
    m_windows.UndockViewWindow(m_view, size.height(), size.width());
    {
        const bool placing = m_placing;
        // The placing sends resizes that must not start the layout timer; the place is saved once
        // at the end instead. The former value is restored, so the call can be nested in another
        // placing.
        m_placing = true;
        base::ScopeExit placed([&] { m_placing = placing; });
        core::FloatWindowAt(this, topLeft, size);
    }
    updateCommands();
    m_windows.SaveViewWindowLayout(m_view);
}

void TViewBaseForm::FormPU_CloseClick() {
    // Asked before close(), so a View with pending edits is reported and stays open without a
    // close event being sent.
    if (m_tables.FindUnsavedChanges(true) == m_view) {
        m_tables.FindUnsavedChanges(false);
        return;
    }
    close();
}

void TViewBaseForm::HelpBtnClick() {
    // The help button's Tag names the topic: the customize topic while the View is designed.
    const QWidget* button = findChild<QWidget*>(QStringLiteral("HelpBtn"));
    const int topic = button ? button->property("Tag").toInt() : 0;
    ui::HelpService::ShowContext(topic > 0 ? topic : 40005);
}

// ---- the View layer's window entry points ----

void InstallViewWindows(TViewControl& views, core::ViewTables& tables, QWidget* host, TMainDataMod* data) {
    TViewLayer& layer = ViewLayer();
    // Held by a shared pointer because several of the layer's functions use it; it lives as long
    // as one of them does. views and tables are captured by reference and have to outlive the
    // layer's use of these functions.
    auto windows = std::make_shared<core::ViewWindows>(views, tables, host, data);
    layer.OpenViewTable = [&views, &tables](int view) {
        // The layer's function gives no result here, so a table that does not open is reported by
        // an exception naming the View.
        if (!tables.OpenViewTable(view))
            throw db::EDBEngineError(db::ErrorCode::kIoError, QStringLiteral("The table of the View \"%1\" did not open.")
                                                       .arg(views.GetViewName(view)));
    };
    layer.OpenViewDictTable = [&tables](int view) { tables.OpenViewDictTable(view); };
    layer.ShowViewWindow = [windows](int view) { windows->ShowViewWindow(view); };
    layer.ShowStartupViews = [windows]() { windows->ShowStartupViews(); };
    layer.PostToViewWindows = [&tables](int msg, qintptr wParam, qintptr lParam) {
        tables.PostToViewWindows(msg, wParam, lParam);
    };
    layer.CloseAllViewWindows = [windows]() { windows->CloseAllViewWindows(); };
    layer.SetAllWindowsDragMode = [](bool automatic) { core::SetAllWindowsDragMode(automatic); };
    // A floating View window dropped on the main window's pages docks as a page.
    if (auto* main = qobject_cast<TMainForm*>(host)) {
        core::AddDockSite({main->MainPages,
                           {},
                           [&views](QWidget* client) {
                               auto* form = qobject_cast<TViewBaseForm*>(client);
                               return form && form->isWindow() && views.CheckViewIndex(form->ViewIndex()) &&
                                      UserPrefs().AllowDragDock && views.CustomizingWindow != form;
                           },
                           [](QWidget* client) {
                               if (auto* form = qobject_cast<TViewBaseForm*>(client))
                                   ui::RunGuarded(form, [form] { form->SetDocked(true); });
                           }});
    }
    // -1 means that no View has unsaved changes.
    layer.FindUnsavedChanges = [&tables]() { return tables.FindUnsavedChanges(false) != -1; };
    views.CreateFieldControls = [&views](int view, int field) {
        if (!views.CheckFieldIndex(view, field)) return;
        if (auto* form = qobject_cast<TViewBaseForm*>(views.ViewDefs[size_t(view)].ViewWindow.data())) {
            form->CreateFieldControls(field);
            // Qt puts a newly made widget at the end of the tab order, so the order is set again
            // after a field's controls are created.
            form->ApplyTabOrder();
        }
    };
}
