/*
 * Opens, places, docks, floats, refreshes and closes View windows and their note windows. Each
 * call turns a View index into its definition, and the definition's ViewWindow and NoteWindow
 * pointers tell which windows are open. Whether a window is docked is read from the widget itself:
 * one that is not a window of its own is docked. The definition also receives the positions and
 * docked flags, which the save methods then write to the settings. Opening keeps a fixed order of
 * fill, place, title strip, dock, show and note, because docking records the place that placing
 * has just set.
 */
#include "core/gui/view_windows.h"

#include "core/globals.h"
#include "core/main_data_mod.h"
#include "core/gui/form_helpers.h"
#include "core/gui/main_form.h"
#include "core/gui/normal_place.h"
#include "core/gui/note_base_form.h"
#include "core/gui/toolbar_state.h"
#include "core/gui/view_form.h"
#include "core/settings_store.h"
#include "core/view_control.h"
#include "core/view_tables.h"

#include "platform/base/scope_exit.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/ui/window_message.h"

#include <QApplication>
#include <QLayout>
#include <QPalette>
#include <QScreen>
#include <QTabWidget>

namespace core {

namespace {

const QString kViews = QStringLiteral("Views");
const QString kLayout = QStringLiteral("Layout");
const QString kTitlePanelHeight = QStringLiteral("TitlePanelHeight");

// A null settings table counts as closed, so callers fall back to a default or skip the write with
// one test.
bool settingsOpen() { return SettingsTable() && SettingsTable()->Active(); }

QRect rectOf(const ViewRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }
// ViewRect is filled top, left, height, width, while QRect takes left, top, width, height.
// QRect(10, 20, 500, 300) therefore becomes {20, 10, 300, 500}.
ViewRect viewRectOf(const QRect& r) { return ViewRect{r.top(), r.left(), r.height(), r.width()}; }

}  // namespace

// The earlier value is kept instead of assuming false, so a scope nested in another leaves the
// flag set until the outer one ends.
ProgramDockingScope::ProgramDockingScope() : m_before(Globals().ProgramDocking) { Globals().ProgramDocking = true; }
ProgramDockingScope::~ProgramDockingScope() { Globals().ProgramDocking = m_before; }

// A stored height of zero or less gives 24 too, so a visible strip does not collapse.
int ReadTitlePanelHeight(int view) {
    if (!settingsOpen()) return 24;
    const int h = ReadRegInt(kViews, ViewKeyNumber(view), kLayout, kTitlePanelHeight, 24);
    return h > 0 ? h : 24;
}


QColor ViewColor(ColorCode code, const QWidget* w) {
    // Red sits in the lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128, blue
    // 255.
    if (code >= 0) return QColor(code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF);
    // The system colours of the widget's kind, never its own palette: that may already be
    // painted in a changed or error colour.
    const QPalette p = w ? QApplication::palette(w) : QApplication::palette();
    // Negative codes are system colours and only their low byte selects the palette role:
    // 0x8000000F gives 15, the button face.
    switch (unsigned(code) & 0xFFu) {
    case 5:  // window background
        return p.color(QPalette::Base);
    case 8:  // window text
        return p.color(QPalette::Text);
    case 15:  // button face
        return p.color(QPalette::Button);
    default:
        return p.color(QPalette::Window);
    }
}

ViewWindows::ViewWindows(TViewControl& views, ViewTables& tables, QWidget* host, TMainDataMod* data)
    : m_views(views), m_tables(tables), m_host(host), m_data(data) {}

// Null both when the host has been destroyed and when it is another kind of widget; callers then
// leave out docking and the Windows menu.
TMainForm* ViewWindows::MainForm() const { return qobject_cast<TMainForm*>(m_host.data()); }

TViewDef* ViewWindows::viewAt(int view) const {
    return m_views.CheckViewIndex(view) ? &m_views.ViewDefs[size_t(view)] : nullptr;
}

// Falls back from the widget's own screen to the primary one, and to 1024 by 768 when there is no
// screen at all.
QSize ViewWindows::screenSize(const QWidget* w) const {
    QScreen* screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

// On a 1024 by 768 screen the largest left that passes is 1014 and the largest top is 757.
bool ViewWindows::IsOnScreen(const QRect& r, const QSize& screen) {
    return r.height() <= screen.height() && r.width() <= screen.width() && r.top() >= 0 &&
           r.top() < screen.height() - 10 && r.left() <= screen.width() - 10;
}

// 500 by 300 on 1024 by 768 gives left 262 and top 234. A size larger than the screen gives a
// negative corner: a width of 1200 there starts at -88.
QRect ViewWindows::Centred(const QSize& size, const QSize& screen) {
    return QRect((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2, size.width(),
                 size.height());
}

namespace {
// Accepts a null definition, so it can be chained onto viewAt; a bad index and a closed window
// both come out as null.
TViewBaseForm* viewForm(const TViewDef* v) { return v ? qobject_cast<TViewBaseForm*>(v->ViewWindow.data()) : nullptr; }
TNoteBaseForm* noteForm(const TViewDef* v) { return v ? qobject_cast<TNoteBaseForm*>(v->NoteWindow.data()) : nullptr; }
}  // namespace

// Asks the live widget and not ViewIsDocked, so a closed View answers false whatever the
// definition says.
bool ViewWindows::IsViewDocked(int view) const {
    TViewBaseForm* form = viewForm(viewAt(view));
    return form && !form->isWindow();
}

bool ViewWindows::IsNoteDocked(int view) const {
    TNoteBaseForm* note = noteForm(viewAt(view));
    return note && !note->isWindow();
}

void ViewWindows::bringToFront(QWidget* form, bool restore) const {
    // The main window's BringViewToFront: a docked window's page becomes the current one.
    if (!form->isWindow()) {
        if (TMainForm* main = MainForm()) main->MainPages->setCurrentWidget(form);
        return;
    }
    // show() and raise() leave a minimised window minimised, so it has to be restored first when
    // the caller wants that.
    if (restore && form->isMinimized()) form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
}

// ---- showing ----

void ViewWindows::ShowViewWindow(int view) {
    TViewDef* v = viewAt(view);
    if (!v) return;
    if (TViewBaseForm* open = viewForm(v)) {
        bringToFront(open, false);
        return;
    }
    // The placing and docking calls below find this window through the definition's ViewWindow,
    // not through this local pointer, so the definition must refer to it by then.
    auto* form = new TViewBaseForm(view, m_views, m_tables, m_host, m_data);
    // The scope exit runs only when the function ends, after the note is shown; the guard turns
    // null if the window has been destroyed by then.
    QPointer<TViewBaseForm> guard(form);
    form->SetPlacing(true);
    base::ScopeExit placed([&] {
        if (guard) guard->SetPlacing(false);
    });
    m_tables.FillViewFields(view, true);
    // Has to come before docking: DockViewWindow copies the window's present place into
    // ViewPosition and would otherwise overwrite the stored one with an unplaced window's bounds.
    PlaceViewWindow(view);
    ApplyTitlePanel(view);
    if (v->DockViewOnShow) DockViewWindow(view);
    TMainForm* main = MainForm();
    LoadToolbarState(form->ToolBar(), QStringLiteral("Views Form"), main ? main->A_TBViewForm : nullptr);
    form->show();
    // Listed in the Windows menu also while its page is not the one shown.
    if (main) main->AddViewWindowItem(view);
    // Comes last because ShowNoteWindow needs the open View window and may dock the note into it.
    if (v->ShowNoteOnStart) ShowNoteWindow(view);
}

void ViewWindows::ShowStartupViews() {
    for (int i = 0; i < m_views.GetViewCount(); ++i)
        if (m_views.ViewDefs[size_t(i)].ShowViewOnStart) ShowViewWindow(i);
}

bool ViewWindows::ShowNoteWindow(int view) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    if (!form) return false;
    if (TNoteBaseForm* note = noteForm(v)) {
        if (note->isWindow()) {
            note->show();
            note->raise();
            note->activateWindow();
            const QRect r = note->geometry();
            // A note that lies off the screen, for instance after the resolution shrank, keeps its
            // size and is centred.
            if (!IsOnScreen(r, screenSize(note))) note->setGeometry(Centred(r.size(), screenSize(note)));
        } else {
            // A docked note has no window of its own, so the View window holding it comes forward,
            // restored if it was minimised.
            bringToFront(form, true);
        }
        return true;
    }
    auto* note = new TNoteBaseForm(view, m_views, m_tables, form->Windows(), form);
    m_tables.PositionViewTable(view);
    // Opens a batch update around loading, docking and placing. The scope exit sends the matching
    // 0 on every way out, unless the note is already gone.
    ui::SendMessage(note, UM_BATCHUPDATE, 1, 0);
    base::ScopeExit resume([note = QPointer<TNoteBaseForm>(note)] {
        if (note) ui::SendMessage(note, UM_BATCHUPDATE, 0, 0);
    });
    note->SetNoteColor(ViewColor(v->NoteFormColor, note));
    note->ReloadNote();
    // Docking goes first: PlaceNoteWindow returns at once for a docked note, so only a floating
    // one takes NotePosition.
    if (v->DockNoteOnStart) DockNoteWindow(view);
    PlaceNoteWindow(view);
    note->show();
    return true;
}

void ViewWindows::CloseNoteWindow(int view) {
    if (TNoteBaseForm* note = noteForm(viewAt(view))) {
        note->close();
        // Delivers events posted during the close, so their handlers run before the caller goes
        // on.
        QCoreApplication::sendPostedEvents();
    }
}

void ViewWindows::CloseAllViewWindows() {
    TMainForm* main = MainForm();
    const core::WindowUpdatesLock updatesLock(main);
    for (int i = 0; i < m_views.GetViewCount(); ++i) {
        TViewDef& v = m_views.ViewDefs[size_t(i)];
        // The note closes before its View window, which may be holding it and which
        // NoteWindowClosing needs in order to release the dock area.
        if (TNoteBaseForm* note = noteForm(&v)) note->CloseWindow();
        if (TViewBaseForm* form = viewForm(&v)) form->CloseWindow();
        if (main) main->RemoveViewWindowItem(i);
        QCoreApplication::sendPostedEvents();
    }
}

// ---- placing ----

void ViewWindows::PlaceViewWindow(int view) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    if (!form) return;
    const QSize screen = screenSize(form);
    if (UserPrefs().RestoreScreenLayout) {
        QRect r = rectOf(v->ViewPosition);
        // Only the place is replaced; the stored size is kept.
        if (!IsOnScreen(r, screen)) r = Centred(r.size(), screen);
        PlaceForm(form, r);
    } else {
        PlaceForm(form, Centred(QSize(std::min(500, screen.width()), std::min(300, screen.height())), screen));
    }
    // UndockViewWindow falls back on this size when it is called with 0 for height or width.
    form->SetUndockSize(form->size());
    if (v->ViewTitleVisible) form->SetTitleHeight(ReadTitlePanelHeight(view));
}

// Unlike PlaceViewWindow, this applies the stored position whatever RestoreScreenLayout says. A
// docked window takes only the size, for when it floats again.
void ViewWindows::ApplyViewPosition(int view) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    if (!form) return;
    QRect r = rectOf(v->ViewPosition);
    if (!IsOnScreen(r, screenSize(form))) r = Centred(r.size(), screenSize(form));
    if (form->isWindow())
        PlaceForm(form, r);
    else
        form->SetUndockSize(r.size());
}

void ViewWindows::PlaceNoteWindow(int view) {
    TViewDef* v = viewAt(view);
    TNoteBaseForm* note = noteForm(v);
    if (!note || !note->isWindow()) return;
    const QSize screen = screenSize(note);
    if (UserPrefs().RestoreScreenLayout) {
        QRect r = rectOf(v->NotePosition);
        if (!IsOnScreen(r, screen)) r = Centred(r.size(), screen);
        PlaceForm(note, r);
    } else {
        // On a 1024 by 768 screen this gives left 342 and top 234.
        PlaceForm(note, Centred(QSize(340, 300), screen));
    }
}

void ViewWindows::ApplyTitlePanel(int view) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    if (!form) return;
    form->SetTitleVisible(v->ViewTitleVisible);
    // A hidden strip gets neither height nor colour here; both are set on the next call that finds
    // it visible.
    if (!v->ViewTitleVisible) return;
    form->SetTitleHeight(ReadTitlePanelHeight(view));
    form->SetTitleColor(v->TitleColorFG);
}

// ---- docking ----

void ViewWindows::DockViewWindow(int view) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    TMainForm* main = MainForm();
    // A window that is already docked must stop here, or the bounds of its page would overwrite
    // the floating position.
    if (!form || !main || !form->isWindow()) return;
    const ProgramDockingScope docking;
    m_tables.SendToNoteWindows(UM_BATCHUPDATE, 1, 0);
    base::ScopeExit resume([&] { m_tables.SendToNoteWindows(UM_BATCHUPDATE, 0, 0); });
    form->SetPlacing(true);
    // Scope exits run in reverse order: placing ends first, then the note windows resume, and the
    // ProgramDocking flag goes back last.
    base::ScopeExit placed([&] { form->SetPlacing(false); });
    // A maximised (or minimised) window keeps the place it has in its normal state, and
    // floats again in that state.
    const QRect place = form->NormalPlace();
    // Recorded before the flags change, since afterwards the page control decides the widget's
    // bounds.
    v->ViewPosition = viewRectOf(place);
    form->SetUndockSize(place.size());
    // Changing the window flags hides the widget, which is why show() is called again once it is a
    // page.
    form->setWindowFlags(Qt::Widget);
    if (form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        form->setWindowState(Qt::WindowNoState);
    const int page = main->MainPages->addTab(form, form->windowIcon(), v->ViewName);
    main->MainPages->setCurrentIndex(page);
    form->show();
    v->ViewIsDocked = true;
}

bool ViewWindows::UndockViewWindow(int view, int height, int width) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    if (!form || form->isWindow()) return false;
    const ProgramDockingScope docking;
    m_tables.SendToNoteWindows(UM_BATCHUPDATE, 1, 0);
    base::ScopeExit resume([&] { m_tables.SendToNoteWindows(UM_BATCHUPDATE, 0, 0); });
    form->SetPlacing(true);
    base::ScopeExit placed([&] { form->SetPlacing(false); });
    if (TMainForm* main = MainForm()) {
        const int page = main->MainPages->indexOf(form);
        // removeTab takes the page out without deleting it, so the form lives on and can be given
        // a new parent.
        if (page >= 0) main->MainPages->removeTab(page);
    }
    // Height and width fall back separately: height 0 and width 600 with an undock size of 500 by
    // 300 give 600 by 300.
    const QSize size(width > 0 ? width : form->UndockSize().width(), height > 0 ? height : form->UndockSize().height());
    // The window floats but still belongs to the host. setParent hides it, hence the show() below.
    form->setParent(m_host, Qt::Window);
    PlaceForm(form, QRect(v->ViewPosition.Left, v->ViewPosition.Top, size.width(), size.height()));
    form->show();
    v->ViewIsDocked = false;
    return true;
}

void ViewWindows::DockNoteWindow(int view) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    TNoteBaseForm* note = noteForm(v);
    if (!form || !note || !note->isWindow()) return;
    const ProgramDockingScope docking;
    // Read before the flags change, because that hides the note. A note docked while
    // ShowNoteWindow is still building it stays hidden until that method shows it.
    const bool visible = note->isVisible();
    note->setWindowFlags(Qt::Widget);
    form->NoteDocked(note);
    if (visible) note->show();
    v->NoteIsDocked = true;
    note->UpdateDockCaption();
}

bool ViewWindows::UndockNoteWindow(int view, bool place) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    TNoteBaseForm* note = noteForm(v);
    if (!form || !note || note->isWindow()) return false;
    const ProgramDockingScope docking;
    if (QLayout* layout = form->BottomDockPanel()->layout()) layout->removeWidget(note);
    note->setParent(form, Qt::Window);
    form->NoteUndocked();
    v->NoteIsDocked = false;
    // Without `place` the note floats wherever it is, and the caller sets its bounds.
    if (place) PlaceNoteWindow(view);
    note->show();
    note->UpdateDockCaption();
    return true;
}

void ViewWindows::NoteWindowClosing(int view) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    TNoteBaseForm* note = noteForm(v);
    // A floating note takes no room in the View window, so there is nothing to release.
    // NoteIsDocked is left as it was.
    if (form && note && !note->isWindow()) form->NoteUndocked();
}

// ---- refreshing ----

void ViewWindows::RefreshViewWindow(int view) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    if (!form) return;
    const QImage icon = m_views.GetViewSmallIcon(view);
    // A View without an icon gets an empty one, which clears the icon shown before.
    form->setWindowIcon(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)));
    form->SetViewFormColor(v->ViewFormColor);
    form->setWindowTitle(v->ViewName);
    if (TMainForm* main = MainForm()) {
        const int page = main->MainPages->indexOf(form);
        // The index is -1 for a floating window, which has no tab to update.
        if (page >= 0) {
            main->MainPages->setTabText(page, v->ViewName);
            main->MainPages->setTabIcon(page, form->windowIcon());
        }
    }
    form->ApplyNoteDockHeight();
    ApplyTitlePanel(view);
    if (TNoteBaseForm* note = noteForm(v)) note->SetNoteColor(ViewColor(v->NoteFormColor, note));
    form->RebuildFieldControls();
}

void ViewWindows::RefreshAllViewWindows() {
    for (int i = 0; i < m_views.GetViewCount(); ++i) RefreshViewWindow(i);
}

void ViewWindows::RefreshOpenViewFields() {
    for (int i = 0; i < m_views.GetViewCount(); ++i)
        if (TViewBaseForm* form = viewForm(viewAt(i))) form->RebuildFieldControls();
}

bool ViewWindows::ReloadViewDefinition(int view) {
    TViewDef* v = viewAt(view);
    if (!v) return false;
    // Controls are freed before the field definitions are cleared, so that none outlives the
    // definition it was made for.
    if (TViewBaseForm* form = viewForm(v)) form->FreeAllFieldControls();
    v->FieldDefs.clear();
    m_views.LoadViewLayout(view);
    ApplyViewPosition(view);
    RefreshViewWindow(view);
    // Tab order is applied only now because RefreshViewWindow has just rebuilt the controls it
    // refers to.
    if (TViewBaseForm* form = viewForm(v)) form->ApplyTabOrder();
    return true;
}

// ---- layout ----

void ViewWindows::SaveViewWindowLayout(int view) {
    TViewDef* v = viewAt(view);
    TViewBaseForm* form = viewForm(v);
    if (!form) return;
    // Maximised, minimised or full screen when the program ends, it keeps its normal place.
    if (form->isWindow()) v->ViewPosition = viewRectOf(form->NormalPlace());
    // The definition in memory has its position by now even if nothing can be written. A docked
    // window keeps the ViewPosition recorded when it docked.
    if (!settingsOpen()) return;
    std::optional<DatabaseWrite> write;
    beginLayoutWrite(write);
    // With the strip hidden, the stored height stays as it was.
    if (v->ViewTitleVisible) m_views.SaveLayoutValue(view, kTitlePanelHeight, QString::number(form->TitleHeight()));
    m_views.SaveViewLayout(view);
    if (write) write->Commit();
}

// Fills the caller's optional, so the transaction lasts until the caller commits. Without a
// connected database it stays empty and the rows are written without one.
void ViewWindows::beginLayoutWrite(std::optional<DatabaseWrite>& write) const {
    // The definition is some hundred settings rows: one transaction for all of them.
    if (m_data && m_data->DSDB && m_data->DSDB->Connected()) write.emplace(*m_data->DSDB);
}

void ViewWindows::SaveNoteWindowLayout(int view) {
    TViewDef* v = viewAt(view);
    TNoteBaseForm* note = noteForm(v);
    if (!note) return;
    // A docked note keeps its last floating position.
    if (note->isWindow()) v->NotePosition = viewRectOf(NormalPlaceOf(note));
    if (!settingsOpen()) return;
    std::optional<DatabaseWrite> write;
    beginLayoutWrite(write);
    m_views.SaveViewLayout(view);
    if (write) write->Commit();
}

}  // namespace core
