/*
 * Shows and edits the note of a View's current record in one window that is either docked in the
 * main window's left panel or floating. InstallTreeNotes keeps the main window and the tables in
 * file-level pointers and fills the hooks through which other code reaches the window;
 * ShowTreeNotes creates nothing before that. An edit by the user makes the window post a message
 * to itself, whose handling shows the toolbar and marks the note modified. The visible toolbar is
 * the sign of a pending edit and blocks an ordinary close until Save or Cancel hides it.
 */
#include "core/gui/tree_note_form.h"

#include "core/command_registry.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/dock_grip.h"
#include "core/gui/explorer.h"
#include "core/gui/form_helpers.h"
#include "core/gui/main_form.h"
#include "core/gui/rich_note.h"
#include "core/gui/view_windows.h"
#include "core/log.h"
#include "core/main_data_mod.h"
#include "core/settings_store.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Posted by noteChange to the form itself and handled in event().
constexpr int UM_NOTETOOLBAR = ui::kWmUser + 113;

const QString kForms = QStringLiteral("Forms");
const QString kTreeNoteForm = QStringLiteral("TreeNoteForm");
const QString kLayout = QStringLiteral("Layout");
/// The floating window's size when no usable one is stored, and the least taken from the
/// settings (the toolbar's buttons and a few lines of the note fit).
constexpr QSize kDefaultFloatingSize(320, 240);
constexpr QSize kMinFloatingSize(160, 120);

// A QPointer, as the form frees itself on closing: it then turns null, and the next ShowTreeNotes
// builds a new window.
QPointer<TTreeNoteForm> g_treeNotes;
QPointer<TMainForm> g_mainForm;
// Not owned and not cleared here, so the tables given to InstallTreeNotes must outlive later calls
// of ShowTreeNotes.
core::ViewTables* g_tables = nullptr;

/// Sets a flag for a scope and gives it back its value afterwards.
class FlagScope {
public:
    // Keeps the earlier value instead of assuming false, so a scope opened while the flag is
    // already true leaves it true.
    FlagScope(bool& flag, bool value) : m_flag(flag), m_was(flag) { flag = value; }
    ~FlagScope() { m_flag = m_was; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// Gives the panel a vertical layout without margins on first use. SetDocked uses the result
// unchecked, so a layout already on the panel must be a QVBoxLayout.
QVBoxLayout* panelLayout(QWidget* panel) {
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    return qobject_cast<QVBoxLayout*>(panel->layout());
}

}  // namespace

// Builds the window without a parent; ShowTreeNotes then makes it a tool window of the main
// window. A null main window is allowed for: the shared edit commands are left out of the menu,
// and docking and help do nothing.
TTreeNoteForm::TTreeNoteForm(TMainForm* mainForm, core::ViewTables& tables)
    : QWidget(nullptr), m_mainForm(mainForm), m_tables(tables) {
    setObjectName(QStringLiteral("TreeNoteForm"));
    setWindowTitle(QStringLiteral("Tree Notes"));
    // An accepted close frees the form, so no pointer to it may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    setFont(font);

    Note = ui::Make<core::RichNoteEdit>(this, "Note");
    Note->setProperty("HelpContext", 45000);
    Note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stays read-only until updateReadOnly finds a selected branch whose note may be edited here.
    Note->setReadOnly(true);
    Note->setAcceptRichText(true);
    Note->setContextMenuPolicy(Qt::CustomContextMenu);
    ToolBar = ui::Make<QToolBar>(this, "ToolBar");
    ToolBar->setIconSize(QSize(16, 16));
    SaveBtn = ui::Make<QToolButton>(ToolBar, "SaveBtn");
    SaveBtn->setIcon(core::ThemeIcon(QStringLiteral("document-save")));
    SaveBtn->setToolTip(QStringLiteral("Save"));
    SaveBtn->setProperty("Tag", 45004);
    CancelBtn = ui::Make<QToolButton>(ToolBar, "CancelBtn");
    CancelBtn->setIcon(core::ThemeIcon(QStringLiteral("edit-undo")));
    CancelBtn->setToolTip(QStringLiteral("Cancel"));
    CancelBtn->setProperty("Tag", 45005);
    Panel1 = ui::Make<QLabel>(ToolBar, "Panel1", QStringLiteral("Modified text not saved"));
    Panel1->setContentsMargins(6, 0, 6, 0);
    ToolBar->addWidget(SaveBtn);
    ToolBar->addWidget(CancelBtn);
    ToolBar->addSeparator();
    ToolBar->addWidget(Panel1);
    // Hidden stands for "no pending edit": noteChange, closeEvent and CloseWindow test the toolbar
    // itself, so hiding or showing it changes how they act.
    ToolBar->hide();

    const auto action = [this](const char* name, const char* icon, const QString& caption, int help) {
        auto* a = new QAction(icon ? core::ThemeIcon(QString::fromLatin1(icon)) : QIcon(), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("HelpContext", help);
        addAction(a);
        return a;
    };
    A_SpellCheck = action("A_SpellCheck", nullptr, QStringLiteral("&Check spelling"), 45001);
    A_SpellCheck->setVisible(false);
    A_Dock = action("A_Dock", "window-new", QStringLiteral("&Dock general notes"), 45002);
    A_Dock->setToolTip(QStringLiteral("Dock to view form"));
    A_Close = action("A_Close", "window-close", QStringLiteral("&Close general notes"), 45003);
    A_Help = action("A_Help", "help-browser", QStringLiteral("&What's this?"), 0);

    FormPopupMenu = ui::Make<QMenu>(this, "FormPopupMenu");
    if (m_mainForm) {
        FormPopupMenu->addActions({m_mainForm->A_EditUndo, m_mainForm->A_EditCut, m_mainForm->A_EditCopy,
                                   m_mainForm->A_EditPaste, m_mainForm->A_EditSelectAll});
        FormPopupMenu->addSeparator();
    }
    FormPopupMenu->addActions({A_SpellCheck, A_Dock, A_Close});
    FormPopupMenu->addSeparator();
    FormPopupMenu->addAction(A_Help);

    // The strip by which the window is dragged into the left dock panel or out of it.
    auto* grip = new core::TDockGrip(this, this);
    grip->DockedIn = [this]() -> QWidget* { return Docked() && m_mainForm ? m_mainForm->LeftDockPanel : nullptr; };
    grip->FloatingSize = [this] { return Docked() ? storedFloatingBounds().size() : size(); };
    grip->FloatAt = [this](const QPoint& topLeft) {
        ui::RunGuarded(this, [&] {
            // SetDocked(false) first floats the window at its stored place; FloatWindowAt then
            // moves it to the point the drag asks for, with the stored size.
            const QSize size = storedFloatingBounds().size();
            SetDocked(false);
            core::FloatWindowAt(this, topLeft, size);
        });
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(grip);
    layout->addWidget(Note, 1);
    layout->addWidget(ToolBar);
    // The stored floating bounds hold, however small.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    Note->setMinimumSize(0, 0);

    connect(Note, &QTextEdit::textChanged, this, [this] { noteChange(); });
    connect(Note, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FormPopupMenu->popup(Note->viewport()->mapToGlobal(pos)); });
    connect(SaveBtn, &QToolButton::clicked, this, [this] { ui::RunGuarded(this, [this] { SaveBtnClick(); }); });
    connect(CancelBtn, &QToolButton::clicked, this, [this] { ui::RunGuarded(this, [this] { CancelBtnClick(); }); });
    connect(A_Dock, &QAction::triggered, this, [this] { ui::RunGuarded(this, [this] { SetDocked(!Docked()); }); });
    connect(A_Close, &QAction::triggered, this, [this] { close(); });
    connect(A_Help, &QAction::triggered, this, [this] {
        if (m_mainForm) m_mainForm->ShowControlHelp(Note);
    });
    // Lets eventFilter see the editor gain the focus, when the read-only state is worked out
    // afresh before the user types.
    Note->installEventFilter(this);
    m_tables.TreeNotesWindow = this;  // a QPointer: cleared when the window goes
}

TTreeNoteForm::~TTreeNoteForm() = default;

// A tool window counts as a window even with the main window as its parent, so only a form
// embedded in the dock panel is docked.
bool TTreeNoteForm::Docked() const { return !isWindow(); }

// Runs after each ShowBranchNotes, on window activation and when the editor gets the focus, since
// the selection or the View's own note window may have changed in between.
void TTreeNoteForm::updateReadOnly() {
    TExplorer* explorer = core::Explorer();
    Note->setReadOnly(!explorer || !explorer->HasSelection() || !ViewControl().CheckViewIndex(m_view) ||
                      ViewControl().IsNoteWindowOpen(m_view));
}

// An invalid View, or one whose current node is -1, empties the editor and sets m_view to -1.
// Otherwise the note is loaded, but only when the explorer exists and is not loading; if it is,
// m_view takes the new View while text and caption stay as they were.
void TTreeNoteForm::ShowBranchNotes(int view) {
    // Clearing or filling the editor emits textChanged at once; without the flag noteChange would
    // take it for typing and bring up the toolbar.
    FlagScope loading(m_loading, true);
    m_view = view;
    if (!ViewControl().CheckViewIndex(view) || ViewControl().GetViewCurrentNodeID(view) == -1) {
        m_view = -1;
        Note->clear();
        // SaveBtnClick decides by the document's modified flag whether there is text to store.
        Note->document()->setModified(false);
        setWindowTitle(QStringLiteral("Notes"));
    } else if (TExplorer* explorer = core::Explorer(); explorer && !explorer->Loading()) {
        QString note;
        m_tables.LoadViewNote(view, note);
        core::LoadNoteText(Note, note);
        setWindowTitle(ViewControl().GetViewName(view) + QStringLiteral(" Notes"));
        QPalette p = Note->palette();
        p.setColor(QPalette::Base, core::ViewColor(ViewControl().GetNoteFormColor(view), Note));
        Note->setPalette(p);
        const QImage icon = ViewControl().GetViewSmallIcon(view);
        // A View without a small icon leaves the window's previous icon in place.
        if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    updateReadOnly();
    Note->viewport()->update();
}

void TTreeNoteForm::noteChange() {
    // A toolbar already shown means the edit is known. isHidden() tells the toolbar's own state,
    // where isVisible() would also be false while a parent is hidden.
    if (m_loading || !ToolBar->isHidden() || Globals().ProgramDocking || m_view < 0) return;
    // Posted, so that the toolbar appears after the editor has finished the change. Several may be
    // queued before the first is handled; repeating the handling does no harm.
    ui::PostMessage(this, UM_NOTETOOLBAR);
}

void TTreeNoteForm::SaveBtnClick() {
    // Undoing back to the stored text makes the document unmodified although the toolbar is shown;
    // then nothing is written and just the View's flag is cleared.
    if (Note->document()->isModified()) {
        if (m_tables.SaveViewNote(m_view, core::NoteTextToStore(Note))) {
            Note->document()->setModified(false);
            ShowBranchNotes(m_view);
        }
    } else {
        ViewControl().SetNoteModified(m_view, false);
    }
    ToolBar->hide();
}

// Drops the edit by loading the stored note over it; the flag and the toolbar are reset first, so
// the reload starts from the unchanged state.
void TTreeNoteForm::CancelBtnClick() {
    ViewControl().SetNoteModified(m_view, false);
    ToolBar->hide();
    ShowBranchNotes(m_view);
}

void TTreeNoteForm::saveOrCancelMessage() {
    // Shown before the message, so the buttons the user is told to use are already there.
    ToolBar->show();
    ui::Message(QStringLiteral("You must save or cancel your changes before you can continue."), ui::MessageKind::Error,
                ui::Button::Ok, 10067);
    Note->setFocus();
}

bool TTreeNoteForm::event(QEvent* e) {
    if (ui::WindowMessage* m = ui::AsWindowMessage(e)) {
        // Messages that arrive while the application shuts down are swallowed without touching the
        // Views.
        if (QCoreApplication::closingDown()) return true;
        ui::RunGuarded(this, [&] {
            if (m->Msg == UM_NOTETOOLBAR) {
                ToolBar->show();
                ViewControl().SetNoteModified(m_view, true);
            } else if (m->Msg == UM_SAVEORCANCEL) {
                if (!Docked()) {
                    if (isMinimized()) showNormal();
                    raise();
                }
                // A WParam of 1 also asks for the message; other values just bring a floating
                // window forward.
                if (m->WParam == 1) saveOrCancelMessage();
            }
        });
        return true;
    }
    if (e->type() == QEvent::WindowActivate) updateReadOnly();
    return QWidget::event(e);
}

bool TTreeNoteForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Note && e->type() == QEvent::FocusIn && !m_loading) updateReadOnly();
    return QWidget::eventFilter(watched, e);
}

// A pending edit refuses the close unless CloseWindow has set m_forceClose. The layout is stored
// here, while the window still has its place.
void TTreeNoteForm::closeEvent(QCloseEvent* e) {
    if (!m_forceClose && !ToolBar->isHidden()) {
        e->ignore();
        saveOrCancelMessage();
        return;
    }
    saveLayout();
    e->accept();
}

void TTreeNoteForm::CloseWindow() {
    m_forceClose = true;
    // The pending text is dropped, so the View must no longer count as having a modified note.
    if (!ToolBar->isHidden()) ViewControl().SetNoteModified(m_view, false);
    // A docked form is deleted at once without a close event, which is why the layout is stored
    // here first; a caller must not touch the form afterwards. A floating one gets there through
    // closeEvent.
    if (Docked()) {
        saveLayout();
        delete this;
        return;
    }
    close();
}

// A failed write is logged and not passed on, so that it cannot stop the window from closing.
void TTreeNoteForm::saveLayout() {
    try {
        const core::SettingsLayoutWrites layout;  // another program's newer rows stand
        core::WriteRegBool(kForms, kTreeNoteForm, kLayout, QStringLiteral("Docked"), Docked());
        // A docked form leaves "Position" alone, which keeps the last floating place for
        // undocking.
        if (!Docked()) {
            const QRect g = core::FormPlace(this);
            QRect bounds;
            // Right and bottom are stored as left plus width and top plus height: a window of 320
            // by 240 at (50, 60) gives 50, 60, 370, 300. storedFloatingBounds subtracts them to
            // get 320 by 240 back, where QRect's own width() would say 321.
            bounds.setCoords(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
            core::WriteRegRect(kForms, kTreeNoteForm, kLayout, QStringLiteral("Position"), bounds);
        }
    } catch (const std::exception& error) {
        qCWarning(lcCore) << "the tree-notes layout was not stored:" << error.what();
    }
}

QRect TTreeNoteForm::storedFloatingBounds() const {
    const QRect stored = core::ReadRegRect(kForms, kTreeNoteForm, kLayout, QStringLiteral("Position"),
                                           QStringLiteral("50,50,100,100"));
    const QRect bounds(stored.left(), stored.top(), stored.right() - stored.left(), stored.bottom() - stored.top());
    // A stored place too small for a usable window (nothing stored yet: 50 by 50 pixels, or a
    // damaged row) gives the usual size, at (-1, -1): centred.
    const bool usable = bounds.width() >= kMinFloatingSize.width() && bounds.height() >= kMinFloatingSize.height();
    // SetDocked recognises the unusable case by this corner alone, so a usable place stored at
    // exactly (-1, -1) is centred as well.
    return usable ? bounds : QRect(QPoint(-1, -1), kDefaultFloatingSize);
}

// Docking a docked form just renews the action's caption; floating a floating one places it again
// at its stored bounds. Without a main window nothing happens.
void TTreeNoteForm::SetDocked(bool dock) {
    if (!m_mainForm) return;
    FlagScope loading(m_loading, true);
    if (dock) {
        if (!Docked()) {
            // Together with m_loading this keeps noteChange quiet while the form changes its
            // parent.
            FlagScope docking(Globals().ProgramDocking, true);
            hide();
            setParent(m_mainForm->LeftDockPanel);
            panelLayout(m_mainForm->LeftDockPanel)->addWidget(this, 0);
            // Keeps the panel from squeezing the note to nothing; floating sets it back to 0 so
            // that small stored bounds can hold.
            setMinimumHeight(120);
            show();
        }
        A_Dock->setText(QStringLiteral("&Undock general notes"));
        return;
    }
    const QRect bounds = storedFloatingBounds();
    const bool usable = bounds.topLeft() != QPoint(-1, -1);
    if (Docked()) {
        FlagScope docking(Globals().ProgramDocking, true);
        if (parentWidget() && parentWidget()->layout()) parentWidget()->layout()->removeWidget(this);
        hide();
        // setParent leaves a widget hidden, so the show() further down is needed.
        setParent(m_mainForm, Qt::Tool);
        setMinimumHeight(0);
    }
    core::PlaceForm(this, usable ? bounds : QRect(QPoint(0, 0), bounds.size()));
    show();
    A_Dock->setText(QStringLiteral("&Dock general notes"));
    // A stored place can lie off every screen, for instance after a monitor was removed.
    if (!usable || !core::IsOnScreen(this)) core::CenterOnScreen(this);
}

namespace core {

TTreeNoteForm* TreeNotes() { return g_treeNotes.data(); }

// An existing window is only brought forward, and its note is not loaded again; a new one is
// placed first and then filled.
void ShowTreeNotes(bool lockUpdates) {
    if (g_treeNotes) {
        if (!g_treeNotes->Docked()) {
            if (g_treeNotes->isMinimized()) g_treeNotes->showNormal();
            g_treeNotes->raise();
        }
        return;
    }
    if (!g_mainForm || !g_tables) return;
    auto* form = new TTreeNoteForm(g_mainForm, *g_tables);
    // Set before the form is placed, so that hooks run by the docking already find the window.
    g_treeNotes = form;
    if (lockUpdates) form->setUpdatesEnabled(false);
    // Starts as a floating tool window, from which SetDocked either docks it or just places it.
    form->setParent(g_mainForm, Qt::Tool);
    form->ToolBar->hide();
    if (UserPrefs().RestoreScreenLayout) {
        bool docked = false;
        // A setting that cannot be read leaves docked false, and the window opens floating.
        try {
            docked = ReadRegBool(kForms, kTreeNoteForm, kLayout, QStringLiteral("Docked"), false);
        } catch (const std::exception& error) {
            qCWarning(lcCore) << "the tree-notes layout was not read:" << error.what();
        }
        form->SetDocked(docked);
    } else {
        form->resize(kDefaultFloatingSize);
        form->show();
        CenterOnScreen(form);
    }
    if (lockUpdates) form->setUpdatesEnabled(true);
    // Without a selected branch -1 is passed on, which empties the editor.
    int view = -1;
    if (TExplorer* explorer = Explorer(); explorer && explorer->HasSelection()) view = explorer->CurrentViewIndex();
    form->ShowBranchNotes(view);
}

// The hooks look up g_treeNotes and g_mainForm when they are called, so they stay valid while the
// window is closed and opened again.
void InstallTreeNotes(TMainForm* mainForm, ViewTables& tables) {
    g_mainForm = mainForm;
    g_tables = &tables;
    tables.TreeNotesDocked = [] { return g_treeNotes && g_treeNotes->Docked(); };
    tables.BringMainWindowToTop = [] {
        if (g_mainForm) BringFormToFront(g_mainForm);
    };
    RegisterCommand(QStringLiteral("A_ViewNotes"), [] { ShowTreeNotes(false); });
    ViewLayer().IsTreeNotesOpen = [] { return !g_treeNotes.isNull(); };
    // A floating tree-notes window dropped on the left dock area docks at the bottom of the
    // dock panel.
    mainForm->AddLeftDockSite(
        [](QWidget* client) {
            // Only a floating tree-notes window qualifies, and only while the user allows docking
            // by dragging.
            auto* notes = qobject_cast<TTreeNoteForm*>(client);
            return notes && !notes->Docked() && UserPrefs().AllowDragDock;
        },
        [](QWidget* client) {
            if (auto* notes = qobject_cast<TTreeNoteForm*>(client))
                ui::RunGuarded(notes, [notes] { notes->SetDocked(true); });
        });
    ViewLayer().CloseTreeNotes = [] {
        if (g_treeNotes) g_treeNotes->CloseWindow();
    };
}

}  // namespace core
