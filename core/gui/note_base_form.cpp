/*
 * Runs the note window of one View: an RTF editor with a Save/Cancel toolbar, floating by itself
 * or docked in its View window. Stored text reaches the editor through ReloadNote and SetNoteLines
 * and goes back through SaveNote. A user's edit passes from noteChange, as a posted
 * UM_NOTETOOLBAR, to event(), which shows the toolbar and sets NoteModified in the View's
 * TViewDef; closeEvent refuses to close while that flag stands. m_loading is the shared guard: it
 * is on while code loads, docks or floats the note, so that noteChange and noteEnter ignore what
 * happens meanwhile.
 */
#include "core/gui/note_base_form.h"
#include "core/gui/dock_grip.h"
#include "core/gui/rich_note.h"

#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/explorer.h"
#include "core/gui/form_helpers.h"
#include "core/gui/main_form.h"
#include "core/gui/normal_place.h"
#include "core/gui/view_form.h"
#include "core/gui/view_windows.h"
#include "core/view_control.h"

#include "platform/base/scope_exit.h"
#include "platform/paint/font_resolver.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Qt::Window makes the note a top-level window although viewWindow is its parent, so it can float
// and is still deleted with its View window. The connections are made after the widgets they use,
// and UpdateDockCaption comes last because it needs A_Dock and m_floatingMinWidth.
TNoteBaseForm::TNoteBaseForm(int view, TViewControl& views, core::ViewTables& tables, core::ViewWindows& windows,
                             QWidget* viewWindow)
    : QWidget(viewWindow, Qt::Window), m_view(view), m_views(views), m_tables(tables), m_windows(windows) {
    setObjectName(QStringLiteral("NoteBaseForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Maximised when its layout is kept, a floating note keeps its normal place.
    new core::NormalPlaceKeeper(this);
    setWindowTitle(QStringLiteral("NoteBase"));
    setProperty("Tag", view);
    QFont f(paint::InstalledFamily(QStringLiteral("Arial")));
    f.setPixelSize(13);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The strip by which the note is dragged into its View window or out of it.
    auto* grip = new core::TDockGrip(this, this);
    // A note that is not a window of its own is docked, and the grip then gets the panel that
    // holds it. Null stands for floating, and also for a View whose window is gone.
    grip->DockedIn = [this]() -> QWidget* {
        TViewDef* v = def();
        auto* form = v ? qobject_cast<TViewBaseForm*>(v->ViewWindow.data()) : nullptr;
        return form && !isWindow() ? form->BottomDockPanel() : nullptr;
    };
    // A floating note gives its own size. A docked one gives the stored size if both sides are
    // above zero, else 340 by 300: a stored 500 by 0 counts as no size at all.
    grip->FloatingSize = [this] {
        if (isWindow()) return size();
        const TViewDef* v = def();
        const bool stored = v && v->NotePosition.Width > 0 && v->NotePosition.Height > 0;
        return stored ? QSize(v->NotePosition.Width, v->NotePosition.Height) : QSize(340, 300);
    };
    grip->FloatAt = [this, grip](const QPoint& topLeft) {
        ui::RunGuarded(this, [&] {
            // The size is read before undocking: once the note is a window, FloatingSize would
            // answer with its current size instead of the stored one.
            const QSize size = grip->FloatingSize();
            m_loading = true;
            base::ScopeExit restore([&] { m_loading = false; });
            if (!m_windows.UndockNoteWindow(m_view, false)) return;
            core::FloatWindowAt(this, topLeft, size);
            // Saved last, so the layout kept is the one at the drop point; when undocking is
            // refused, nothing is saved.
            m_windows.SaveNoteWindowLayout(m_view);
        });
    };
    layout->addWidget(grip);
    Note = ui::Make<core::RichNoteEdit>(this, "Note");
    Note->setProperty("HelpContext", 45000);
    Note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Note->setAcceptRichText(true);
    Note->setContextMenuPolicy(Qt::CustomContextMenu);
    Note->installEventFilter(this);
    layout->addWidget(Note, 1);

    ToolBar = ui::Make<QToolBar>(this, "ToolBar");
    A_Save = ui::Make<QAction>(this, "A_Save", QStringLiteral("&Save"));
    A_Save->setIcon(core::ThemeIcon(QStringLiteral("document-save")));
    A_Save->setToolTip(QStringLiteral("Save changes"));
    A_Cancel = ui::Make<QAction>(this, "A_Cancel", QStringLiteral("&Cancel"));
    A_Cancel->setIcon(core::ThemeIcon(QStringLiteral("edit-undo")));
    A_Cancel->setToolTip(QStringLiteral("Cancel changes"));
    auto* saveBtn = ui::Make<QToolButton>(ToolBar, "SaveBtn");
    saveBtn->setDefaultAction(A_Save);
    saveBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    saveBtn->setProperty("Tag", 45004);
    auto* cancelBtn = ui::Make<QToolButton>(ToolBar, "CancelBtn");
    cancelBtn->setDefaultAction(A_Cancel);
    cancelBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cancelBtn->setProperty("Tag", 45005);
    ToolBar->addWidget(saveBtn);
    ToolBar->addWidget(cancelBtn);
    ToolBar->addSeparator();
    auto* panel = ui::Make<QLabel>(ToolBar, "Panel1", QStringLiteral("Modified text not saved"));
    ToolBar->addWidget(panel);
    // The width at which both buttons and the label fit, with 40 pixels to spare.
    // UpdateDockCaption makes it the least width of a floating note.
    m_floatingMinWidth = saveBtn->sizeHint().width() + cancelBtn->sizeHint().width() + panel->sizeHint().width() + 40;
    ToolBar->hide();
    layout->addWidget(ToolBar);
    connect(A_Save, &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [this] {
            // A failed save leaves the toolbar up, so the user can try again or cancel.
            if (SaveNote()) showToolBar(false);
        });
    });
    connect(A_Cancel, &QAction::triggered, this, [this] { ui::RunGuarded(this, [this] { ReloadNote(); }); });

    FormPopupMenu = ui::Make<QMenu>(this, "FormPopupMenu");
    // The edit commands are the main window's own actions, shared rather than copied, so their
    // enabled state and shortcuts are the same in both places. Without a main window the menu
    // starts at the spelling entry.
    if (TMainForm* main = m_windows.MainForm()) {
        FormPopupMenu->addActions({main->A_EditUndo, main->A_EditCut, main->A_EditCopy, main->A_EditPaste,
                                   main->A_EditSelectAll});
        FormPopupMenu->addSeparator();
    }
    A_SpellCheck = ui::Make<QAction>(this, "A_SpellCheck", QStringLiteral("&Check spelling"));
    A_SpellCheck->setVisible(false);
    A_Dock = ui::Make<QAction>(this, "A_Dock", QStringLiteral("Doc&k"));
    A_Dock->setIcon(core::ThemeIcon(QStringLiteral("view-restore")));
    A_Close = ui::Make<QAction>(this, "A_Close", QStringLiteral("&Close notes"));
    A_Close->setIcon(core::ThemeIcon(QStringLiteral("window-close")));
    A_Help = ui::Make<QAction>(this, "A_Help", QStringLiteral("&Help"));
    A_Help->setIcon(core::ThemeIcon(QStringLiteral("help-browser")));
    A_Help->setToolTip(QStringLiteral("Help"));
    A_Help->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 answers here while the focus is in the note window or a child of it. The action has to be
    // added to the window itself for that, not just to the pop-up menu.
    A_Help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(A_Help);
    for (auto [action, name, context] : {std::tuple{A_SpellCheck, "M_PU_CheckSpelling", 45001},
                                         std::tuple{A_Dock, "M_PU_Dock", 45002},
                                         std::tuple{A_Close, "M_PU_Close", 45003}}) {
        action->setProperty("HelpContext", context);
        action->setProperty("MenuItemName", QString::fromLatin1(name));
        FormPopupMenu->addAction(action);
    }
    FormPopupMenu->addSeparator();
    A_Help->setProperty("HelpContext", 45000);
    FormPopupMenu->addAction(A_Help);
    connect(A_Dock, &QAction::triggered, this, [this] { ui::RunGuarded(this, [this] { dockClick(); }); });
    connect(A_Close, &QAction::triggered, this, [this] { ui::RunGuarded(this, [this] { close(); }); });
    connect(A_Help, &QAction::triggered, this, [] { ui::HelpService::ShowContext(45000); });
    connect(Note, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!m_customizing) FormPopupMenu->popup(Note->mapToGlobal(at));
    });
    // textChanged also fires when code replaces the text; noteChange sorts those cases out by
    // m_loading.
    connect(Note, &QTextEdit::textChanged, this, [this] { ui::RunGuarded(this, [this] { noteChange(); }); });

    if (TViewDef* v = def()) {
        v->NoteWindow = this;
        setWindowTitle(v->ViewName + QStringLiteral(" Notes"));
        const QImage icon = m_views.GetViewSmallIcon(view);
        if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    UpdateDockCaption();
}

TNoteBaseForm::~TNoteBaseForm() = default;

// Looks the View up anew at each call and gives null when the index is no longer valid, so callers
// test the result before they use it.
TViewDef* TNoteBaseForm::def() const {
    return m_views.CheckViewIndex(m_view) ? &m_views.ViewDefs[size_t(m_view)] : nullptr;
}

// ---- the note ----

QString TNoteBaseForm::NoteLines() const { return QString::fromLatin1(richtext::WriteRtf(*Note->document())); }

void TNoteBaseForm::SetNoteLines(const QString& text) {
    // The former value is put back rather than false, because ReloadNote calls this with the guard
    // already on and still needs it afterwards.
    const bool wasLoading = m_loading;
    m_loading = true;
    base::ScopeExit restore([&] { m_loading = wasLoading; });
    richtext::ReadRtf(text.toUtf8(), *Note->document());
    // Freshly loaded text counts as unchanged; SaveNote goes by this document flag to decide
    // whether there is anything to write.
    Note->document()->setModified(false);
    Note->moveCursor(QTextCursor::Start);
}

// Drops what the user typed and shows the stored note again, which is also how Cancel works. The
// inner block ends the guard before NoteModified is cleared and the toolbar hidden.
void TNoteBaseForm::ReloadNote() {
    {
        const bool wasLoading = m_loading;
        m_loading = true;
        base::ScopeExit restore([&] { m_loading = wasLoading; });
        QString text;
        m_tables.LoadViewNote(m_view, text);
        SetNoteLines(text);
        Note->viewport()->update();
    }
    if (TViewDef* v = def()) v->NoteModified = false;
    showToolBar(false);
}

// An unchanged note returns true without touching the table. On failure both the document's flag
// and NoteModified stay set, so the note still cannot be closed by the user and a second try
// writes it again.
bool TNoteBaseForm::SaveNote() {
    if (!Note->document()->isModified()) return true;
    if (!m_tables.SaveViewNote(m_view, NoteLines())) return false;
    Note->document()->setModified(false);
    if (TViewDef* v = def()) v->NoteModified = false;
    return true;
}

void TNoteBaseForm::SetNoteCustomizing(bool on) {
    m_customizing = on;
    Note->setReadOnly(on);
}

void TNoteBaseForm::SetNoteColor(const QColor& color) {
    QPalette p = Note->palette();
    p.setColor(QPalette::Base, color);
    Note->setPalette(p);
}

void TNoteBaseForm::UpdateDockCaption() {
    const bool docked = m_windows.IsNoteDocked(m_view);
    A_Dock->setText(docked ? QStringLiteral("Undoc&k notes") : QStringLiteral("Doc&k"));
    // A floating note never gets so small that its Save and Cancel buttons do not fit;
    // docked, the View window's splitter decides.
    setMinimumSize(docked ? QSize(0, 0) : QSize(m_floatingMinWidth, 120));
}

void TNoteBaseForm::showToolBar(bool show) { ToolBar->setVisible(show); }

void TNoteBaseForm::noteChange() {
    // A visible toolbar means the change is already known, so typing on posts nothing more. The
    // toolbar is shown from the posted message, after the editor has finished handling the
    // keystroke.
    if (m_loading || m_customizing || ToolBar->isVisible() || Globals().ProgramDocking) return;
    ui::PostMessage(this, UM_NOTETOOLBAR);
}

void TNoteBaseForm::noteEnter() {
    if (m_customizing || m_loading) return;
    // A note belongs to a record: with no branch selected there is nothing to write to.
    bool selected = false;
    // The explorer's selection decides when there is an explorer; otherwise the View's current
    // node does, where 0 or less means none. With neither, the note stays read-only.
    if (TExplorer* explorer = core::Explorer())
        selected = explorer->HasSelection();
    else if (TViewDef* v = def())
        selected = v->CurrentNodeID > 0;
    Note->setReadOnly(!selected);
}

void TNoteBaseForm::saveOrCancelMessage() {
    showToolBar(true);
    ui::Message(QStringLiteral("You must save or cancel your changes before you can continue."), ui::MessageKind::Error,
                ui::Button::Ok, 10067);
    Note->setFocus();
}

void TNoteBaseForm::dockClick() {
    // Changing the window's parent can move focus and activation; with the guard on, noteEnter
    // leaves the read-only state alone meanwhile.
    m_loading = true;
    base::ScopeExit restore([&] { m_loading = false; });
    if (m_windows.IsNoteDocked(m_view))
        m_windows.UndockNoteWindow(m_view, true);
    else
        m_windows.DockNoteWindow(m_view);
}

// Closes without asking: closeEvent sees m_forceClose, skips its check for changes and drops
// unsaved text. A caller that wants the text kept has to call SaveNote first.
void TNoteBaseForm::CloseWindow() {
    m_forceClose = true;
    close();
}

// ---- events ----

void TNoteBaseForm::showEvent(QShowEvent* event) {
    // Showing the window ends customizing. The editor's read-only state is left to noteEnter,
    // which sets it at the next focus or activation.
    m_customizing = false;
    QWidget::showEvent(event);
}

bool TNoteBaseForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Note && event->type() == QEvent::FocusIn) ui::RunGuarded(this, [this] { noteEnter(); });
    return QWidget::eventFilter(watched, event);
}

// Takes the program's own messages before QWidget sees them and reports them handled, even those
// with a number it does not know. Other events go on to QWidget.
bool TNoteBaseForm::event(QEvent* event) {
    if (ui::WindowMessage* m = ui::AsWindowMessage(event)) {
        ui::RunGuarded(this, [&] {
            switch (m->Msg) {
            case UM_NOTETOOLBAR:
                // A posted message can still arrive while the application shuts down, when the
                // View's data may no longer be usable.
                if (QCoreApplication::closingDown()) return;
                showToolBar(true);
                if (TViewDef* v = def()) v->NoteModified = true;
                return;
            case UM_SAVEORCANCEL:
                if (QCoreApplication::closingDown()) return;
                // A docked note has no window to restore or raise, so this is for a floating one.
                // The error message itself appears if WParam is 1; other values just bring the
                // note forward.
                if (isWindow()) {
                    if (isMinimized()) showNormal();
                    raise();
                    activateWindow();
                }
                if (m->WParam == 1) saveOrCancelMessage();
                return;
            case UM_BATCHUPDATE:
                // WParam 1 starts a batch and any other value ends it; in between, changes of the
                // text do not count as the user's.
                m_loading = m->WParam == 1;
                return;
            default:
                return;
            }
        });
        return true;
    }
    if (event->type() == QEvent::WindowActivate) ui::RunGuarded(this, [this] { noteEnter(); });
    return QWidget::event(event);
}

void TNoteBaseForm::closeEvent(QCloseEvent* event) {
    TViewDef* v = def();
    // Unsaved changes veto the close and bring up the toolbar with the message, unless CloseWindow
    // forced it.
    if (!m_forceClose && v && v->NoteModified) {
        event->ignore();
        ui::RunGuarded(this, [this] { saveOrCancelMessage(); });
        return;
    }
    // Left on for good: the close is accepted below and WA_DeleteOnClose then deletes the window.
    // The layout is saved before NoteWindowClosing, while the note is still in its place.
    m_loading = true;
    ui::RunGuarded(this, [this] { m_windows.SaveNoteWindowLayout(m_view); });
    if (m_forceClose && v) v->NoteModified = false;
    m_windows.NoteWindowClosing(m_view);
    event->accept();
}
