/*
 * Lets the user redesign a View window in place: field controls are dragged, resized, nudged by
 * key, added, hidden or marked for deletion. FormPU_CustomizeClick opens the session by floating
 * the window, filtering the events of its field controls and filling the Customize() hooks,
 * through which other dialogs have controls rebuilt. Edits go into the definition in memory;
 * EndCustomize saves them or not and then reloads the stored definition either way. A save is
 * followed by a rebuild of the word indexes, unless the column changes failed with nothing
 * changed. The hooks capture the customizer, so they must be cleared when a session ends.
 */
#include "core/gui/view_customizer.h"

#include "core/command_registry.h"
#include "core/globals.h"
#include "core/gui/dock_grip.h"
#include "core/gui/action_icons.h"
#include "core/gui/customize_hooks.h"
#include "core/gui/customize_warn.h"
#include "core/gui/explorer.h"
#include "core/gui/field_properties.h"
#include "core/gui/form_helpers.h"
#include "core/gui/hidden_fields.h"
#include "core/gui/customize_toolbar.h"
#include "core/gui/note_base_form.h"
#include "core/gui/main_form.h"
#include "core/gui/view_form.h"
#include "core/gui/view_properties.h"
#include "core/gui/view_windows.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/system_helpers.h"
#include "core/view_control.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "platform/db/database.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/window_frame.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace core {

namespace {

constexpr int kHandGrab1 = 1;
constexpr int kHandGrab2 = 2;
constexpr int kEditField = 5;
constexpr int kCheckBox = 6;
// Side of the square at a control's bottom right corner in which a press resizes the control and
// does not move it.
constexpr int kResizeGripPx = 6;

// Falls back to a standard shape when the numbered cursor is not available, so designing works
// without the program's own cursors.
QCursor customCursor(int number, Qt::CursorShape fallback) {
    return ui::HasCursor(number) ? ui::CursorFor(number) : QCursor(fallback);
}

}  // namespace

// The window is the parent and frees the customizer. The View index is taken once, so a customizer
// serves the same View for its whole life.
ViewCustomizer::ViewCustomizer(TViewBaseForm* window, TViewControl& views, ViewTables& tables)
    : QObject(window), m_window(window), m_views(views), m_tables(tables), m_view(window->ViewIndex()) {
    setObjectName(QStringLiteral("ViewCustomizer"));
    // The View window's own command makes its View current and runs the program's
    // "A_Customize" command, which reaches the current View's customizer; a window without
    // that command gets one here.
    A_Customize = window->findChild<QAction*>(QStringLiteral("A_Customize"));
    if (!A_Customize) {
        A_Customize = new QAction(QStringLiteral("&Customize"), window);
        A_Customize->setObjectName(QStringLiteral("A_Customize"));
        A_Customize->setToolTip(QStringLiteral("Customize this view"));
        connect(A_Customize, &QAction::triggered, this, [this] { ui::RunGuarded(m_window, [&] { FormPU_CustomizeClick(); }); });
        window->addAction(A_Customize);
        m_ownAction = true;
    }
    CustomPUMenu = new QMenu(window);
    CustomPUMenu->setObjectName(QStringLiteral("CustomPUMenu"));
    // This filter keeps the window open during a session; the filters on the field area and its
    // controls come with prepareAllControls.
    window->installEventFilter(this);
}

ViewCustomizer::~ViewCustomizer() {
    // Still set when the window is destroyed in the middle of a session, without EndCustomize. The
    // shared hooks hold lambdas that capture this object and would otherwise outlive it.
    if (m_customizing) {
        Globals().CustomizeMode = false;
        // Compared with parent() and cleared only if it is this window, so another window's entry
        // stays.
        if (m_views.CustomizingWindow == parent()) m_views.CustomizingWindow = nullptr;
        Customize().RebuildFieldControl = {};
        Customize().RefreshViewWindow = {};
        Customize().ApplyTabOrder = {};
        Customize().SetDesignCursors = {};
    }
}

TMainForm* ViewCustomizer::mainForm() const {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TMainForm*>(top)) return main;
    return nullptr;
}

QWidget* ViewCustomizer::fieldArea() const {
    return m_window ? m_window->findChild<QWidget*>(QStringLiteral("FieldArea")) : nullptr;
}

// Goes by the name prefix and by being a direct child of the field area. A control that
// freeFieldControls has put up for deletion has lost its name and no longer counts.
bool ViewCustomizer::isFieldControl(const QObject* o) const {
    if (!o || !o->isWidgetType()) return false;
    const QString name = o->objectName();
    return (name.startsWith(QLatin1String("FE_")) || name.startsWith(QLatin1String("FL_"))) &&
           static_cast<const QWidget*>(o)->parentWidget() == fieldArea();
}

// Gives -1 for no control; callers pass the result through CheckFieldIndex before using it as an
// index.
int ViewCustomizer::fieldOf(const QWidget* control) const {
    return control ? TViewBaseForm::FieldIndexOfName(control->objectName()) : -1;
}

// ---- starting ----

void ViewCustomizer::FormPU_CustomizeClick() {
    // A second start during a session does nothing, so the remembered window state is not
    // overwritten.
    if (m_customizing || !m_window || !m_views.CheckViewIndex(m_view)) return;
    // Designing fills the controls with samples, and ending it clears the modified flags, so edits
    // still pending would be lost.
    if (m_tables.FindUnsavedChanges(false) != -1) return;
    if (RefuseReadOnly(QStringLiteral("a View cannot be customized"))) return;
    ShowCustomizeWarning(m_window);
    // Must be set before the controls are filled: showSamples does nothing without it, and
    // eventFilter lets everything pass.
    m_customizing = true;
    Globals().CustomizeMode = true;
    // The name before any renaming: EndCustomize needs it to find the window's old menu item.
    m_viewName = m_views.GetViewName(m_view);
    // No docking while designing: a docked window floats (at the larger of its own and its
    // stored size) and is centred; its page is remembered for docking it again.
    m_pageIndex = -1;
    if (Customize().FloatViewWindow) {
        m_wasDocked = Customize().FloatViewWindow(m_view);
    } else {
        ViewWindows& windows = m_window->Windows();
        m_wasDocked = false;
        if (windows.IsViewDocked(m_view)) {
            // Read before undocking, while the window still has a page.
            if (TMainForm* main = mainForm()) m_pageIndex = main->GetViewPageIndex(m_view);
            const ViewRect stored = m_views.GetViewPosition(m_view);
            // Each dimension is taken by itself: docked at 500 high and 300 wide with 400 by 350
            // stored, the window floats at 500 by 350.
            m_wasDocked = windows.UndockViewWindow(m_view, std::max(m_window->height(), stored.Height),
                                                   std::max(m_window->width(), stored.Width));
        }
    }
    if (m_wasDocked) CenterOnScreen(m_window);
    if (QWidget* hider = m_window->findChild<QWidget*>(QStringLiteral("HiderPanel"))) {
        // EndCustomize gives the panel back this visibility.
        m_hiderVisible = hider->isVisible();
        hider->show();
    }
    // A floating note is closed while the View is designed (it comes back afterwards); a
    // docked one turns read-only, so that nothing typed into it is dropped unasked.
    m_noteClosed = false;
    {
        ViewWindows& windows = m_window->Windows();
        if (m_views.ViewDefs[size_t(m_view)].NoteWindow && !windows.IsNoteDocked(m_view)) {
            windows.CloseNoteWindow(m_view);
            m_noteClosed = true;
        }
        // The pointer is read afresh after the possible close above; for a null one the cast gives
        // null and the call is skipped.
        if (auto* note = qobject_cast<TNoteBaseForm*>(m_views.ViewDefs[size_t(m_view)].NoteWindow.data()))
            note->SetNoteCustomizing(true);
    }
    // The floating window has no border icons while it is designed (it cannot be closed,
    // minimised or maximised meanwhile); it gets them back when customizing ends.
    m_windowFlags = m_window->windowFlags();
    if (m_window->isWindow())
        ui::SetFrameButtons(m_window, (m_windowFlags & ~(Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                                          Qt::WindowCloseButtonHint)) |
                                          Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_window->setWindowTitle(m_viewName + QStringLiteral(" ---- CUSTOMIZING"));
    // 40004 is the help context that the popup menu's Help opens too; EndCustomize sets 40005
    // again.
    if (QWidget* help = m_window->findChild<QWidget*>(QStringLiteral("HelpBtn"))) help->setProperty("Tag", 40004);
    m_toolbarEnabled.clear();
    if (auto* bar = m_window->findChild<QToolBar*>(QStringLiteral("ViewFormToolBar"))) {
        // Every button but Help is disabled.
        const auto disable = [this, bar](QAction* a) {
            const QWidget* button = bar->widgetForAction(a);
            if (a->objectName() == QLatin1String("A_FormHelp") ||
                (button && button->objectName() == QLatin1String("HelpBtn")))
                return;
            m_toolbarEnabled.emplace_back(a, a->isEnabled());
            a->setEnabled(false);
        };
        for (QAction* a : bar->actions()) disable(a);
        // Buttons embedded in the bar can carry actions of their own that the bar's list does not
        // contain.
        for (QObject* child : bar->children())
            if (auto* button = qobject_cast<QWidget*>(child))
                for (QAction* a : button->actions()) disable(a);
    }
    if (auto* bar = m_window->findChild<QToolBar*>(QStringLiteral("SaveCancelToolBar"))) bar->hide();
    prepareAllControls();
    showSamples();
    m_views.CustomizingWindow = m_window.data();
    UpdateDockGrips();  // no docking while the View is designed
    installHooks();
    auto* toolbox = CustomizeToolbar();
    // The toolbox is created once and used again by later sessions for as long as
    // CustomizeToolbar() returns it.
    if (!toolbox) {
        toolbox = new TCustomizeToolbar(m_views, m_tables, m_window->window());
        SetCustomizeToolbar(toolbox);
    }
    QList<QWidget*> keep{m_window.data(), toolbox};
    EnableFloatingForms(keep, false);
    toolbox->ShowToolbox();
}

void ViewCustomizer::installHooks() {
    // Each hook compares the View it is called for with this one, so calls about other Views are
    // ignored.
    const int view = m_view;
    Customize().RebuildFieldControl = [this, view](int v, int field, bool refill) {
        if (v == view) rebuildFieldControl(field, refill);
    };
    Customize().ApplyTabOrder = [this, view](int v) {
        if (v == view && m_window) m_window->ApplyTabOrder();
    };
    Customize().SetDesignCursors = [this, view](int v) {
        if (v == view) prepareAllControls();
    };
    Customize().RefreshViewWindow = [this, view](int v) {
        if (v != view || !m_window) return;
        m_window->setWindowTitle(m_views.GetViewName(view) + QStringLiteral(" ---- CUSTOMIZING"));
        if (QWidget* area = fieldArea()) {
            QPalette p = area->palette();
            // The lowest byte is red, then green, then blue: 0x0000FF gives (255, 0, 0). A
            // negative code stands for the palette's button colour.
            const core::ColorCode code = m_views.GetViewFormColor(view);
            p.setColor(QPalette::Window, code >= 0 ? QColor(code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF)
                                                   : QApplication::palette().color(QPalette::Button));
            area->setPalette(p);
        }
        if (QWidget* title = m_window->findChild<QWidget*>(QStringLiteral("TitleMemo")))
            title->setVisible(m_views.GetViewTitleVisible(view));
        // Rebuilt without samples field by field, as a single showSamples afterwards fills all of
        // them.
        for (int f = 0; f < m_views.GetViewFieldCount(view); ++f) rebuildFieldControl(f, false);
        showSamples();
    };
}

// ---- controls ----

void ViewCustomizer::prepareControl(QWidget* control) {
    if (!control) return;
    // Runs again on controls already prepared, so the filter is taken off first and is never
    // installed twice.
    control->removeEventFilter(this);
    control->installEventFilter(this);
    control->setCursor(customCursor(kHandGrab1, Qt::OpenHandCursor));
    // Stops the control's own menu; its right-button events still arrive and let eventFilter open
    // the design menu.
    control->setContextMenuPolicy(Qt::PreventContextMenu);
}

// May be called at any time in a session, and has to be after controls were created by other code,
// since a control without the filter cannot be dragged.
void ViewCustomizer::prepareAllControls() {
    QWidget* area = fieldArea();
    if (!area) return;
    area->removeEventFilter(this);
    area->installEventFilter(this);
    for (QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (isFieldControl(w)) prepareControl(w);
}

// Takes the edit, label and check box of a field out of use and clears the definition's pointers
// to them. An index out of range does nothing.
void ViewCustomizer::freeFieldControls(int field) {
    if (!m_views.CheckFieldIndex(m_view, field)) return;
    TViewFieldDef& f = m_views.ViewDefs[size_t(m_view)].FieldDefs[size_t(field)];
    for (QPointer<QObject>* p : {&f.EditControl, &f.LabelControl, &f.CheckBoxControl}) {
        if (auto* w = qobject_cast<QWidget*>(p->data())) {
            // Freed after the current event: the control may be the one being handled.
            w->hide();
            // Without its name the old control is not found by name any more while it waits for
            // deletion, and its successor can carry that name.
            w->setObjectName(QString());
            w->removeEventFilter(this);
            w->deleteLater();
        }
        *p = nullptr;
    }
}

// Replaces a field's controls by new ones made from its definition in memory. A field marked for
// deletion loses its controls and gets none. With refill the samples are shown again; a caller
// that rebuilds several fields passes false and does this once itself.
void ViewCustomizer::rebuildFieldControl(int field, bool refill) {
    if (!m_window || !m_views.CheckFieldIndex(m_view, field)) return;
    freeFieldControls(field);
    // Held by reference, so the loop below reads the pointers as they stand after
    // CreateFieldControls.
    const TViewFieldDef& f = m_views.ViewDefs[size_t(m_view)].FieldDefs[size_t(field)];
    if (f.MarkedForDelete) return;
    m_window->CreateFieldControls(field);
    // A right edge at 590 in an area 600 wide widens it to 630, as 590 + 40 is more than 600. The
    // area is never made smaller here.
    QWidget* area = fieldArea();
    for (QObject* o : {f.EditControl.data(), f.LabelControl.data(), f.CheckBoxControl.data()})
        if (auto* w = qobject_cast<QWidget*>(o)) {
            // A rebuild queued by storeControl could run after the session ended; the control then
            // stays an ordinary one.
            if (m_customizing) prepareControl(w);
            w->show();
            // The field area grows to hold a control placed or moved beyond it.
            if (area && (w->geometry().right() + 40 > area->width() || w->geometry().bottom() + 40 > area->height()))
                area->resize(std::max(area->width(), w->geometry().right() + 40),
                             std::max(area->height(), w->geometry().bottom() + 40));
        }
    if (refill && m_customizing) showSamples();
}

void ViewCustomizer::showSamples() {
    if (m_customizing) m_tables.ShowCustomizeSamples(m_view);
}

// Copies the place of a control that the user moved or sized into the field's definition in
// memory; nothing reaches the table before EndCustomize saves. A label's place is stored whole, a
// field's size only when sized is true.
void ViewCustomizer::storeControl(QWidget* control, bool sized) {
    const int field = fieldOf(control);
    if (!m_views.CheckFieldIndex(m_view, field)) return;
    TViewFieldDef& f = m_views.ViewDefs[size_t(m_view)].FieldDefs[size_t(field)];
    const QRect g = control->geometry();
    if (control->objectName().startsWith(QLatin1String("FL_"))) {
        // A label placed by hand keeps its exact place.
        f.LabelPosition = {g.top(), g.left(), g.height(), g.width()};
        f.LabelUseBasic = false;
        f.LabelRelative = 4;
        return;
    }
    f.FieldPosition.Top = g.top();
    f.FieldPosition.Left = g.left();
    // After a mere move the defined height and width stand, even if the control itself is drawn at
    // another size.
    if (sized) {
        f.FieldPosition.Height = g.height();
        f.FieldPosition.Width = g.width();
    }
    // The label follows its field by its placement rule.
    QTimer::singleShot(0, this, [this, field] {
        // Queued because storeControl is reached from the control's own mouse or key event, and
        // the rebuild replaces that control. With this object as the timer's context the call
        // lapses if the customizer goes first.
        rebuildFieldControl(field, false);
        showSamples();
    });
}

// Takes the bounds of the existing controls into the definition just before a save. A field
// without controls keeps the bounds it has; for type 'B' the check box is the field's control, for
// others the edit.
void ViewCustomizer::storeFieldControlBounds() {
    if (!m_views.CheckViewIndex(m_view)) return;
    for (TViewFieldDef& f : m_views.ViewDefs[size_t(m_view)].FieldDefs) {
        auto* field = qobject_cast<QWidget*>(f.FieldType == u'B' ? f.CheckBoxControl.data() : f.EditControl.data());
        if (field) {
            const QRect g = field->geometry();
            f.FieldPosition = {g.top(), g.left(), g.height(), g.width()};
        }
        if (auto* label = qobject_cast<QWidget*>(f.LabelControl.data())) {
            const QRect g = label->geometry();
            f.LabelPosition = {g.top(), g.left(), g.height(), g.width()};
        }
    }
}

// Moves or sizes a control by a few pixels and stores the result at once. A control at left 5
// nudged by -8 stops at 0, and neither side shrinks below 1, so it can always be reached again.
void ViewCustomizer::NudgeControl(QWidget* control, int dx, int dy, bool resize) {
    if (!control || !m_customizing) return;
    QRect g = control->geometry();
    if (resize) {
        g.setWidth(std::max(1, g.width() + dx));
        g.setHeight(std::max(1, g.height() + dy));
    } else {
        g.moveTo(std::max(0, g.left() + dx), std::max(0, g.top() + dy));
    }
    control->setGeometry(g);
    storeControl(control, resize);
}

// ---- tools and fields ----

void ViewCustomizer::SetPlacingFieldType(QChar letter) {
    // Ignored outside a session, so the final reset to the pointer must come before m_customizing
    // is cleared.
    if (!m_customizing) return;
    QWidget* area = fieldArea();
    // '*' is the pointer tool, which moves and sizes; 'B' places a check box and 'S' an edit field
    // on the next click. Other letters leave the current tool as it is.
    if (letter == u'*') {
        m_placing = letter;
        if (area) area->unsetCursor();
    } else if (letter == u'B') {
        m_placing = letter;
        if (area) area->setCursor(customCursor(kCheckBox, Qt::CrossCursor));
    } else if (letter == u'S') {
        m_placing = letter;
        if (area) area->setCursor(customCursor(kEditField, Qt::IBeamCursor));
    }
}

// Sets or takes back the mark only, so choosing the command twice restores the field. The controls
// stay until the field is next rebuilt.
void ViewCustomizer::ToggleFieldDelete(int field) {
    if (!m_views.CheckFieldIndex(m_view, field)) return;
    const bool marked = !m_views.GetFieldMarkedForDelete(m_view, field);
    m_views.SetFieldMarkedForDelete(m_view, field, marked);
    if (TCustomizeToolbar* toolbox = CustomizeToolbar()) toolbox->MarkFieldItem(field, marked);
}

void ViewCustomizer::PlaceNewField(int x, int y) {
    const QChar letter = m_placing;
    // The tool is read and then put back before the dialog opens, so one click places at most one
    // field, also when the dialog is cancelled.
    SetPlacingFieldType(u'*');
    if (TCustomizeToolbar* toolbox = CustomizeToolbar()) toolbox->SelectPointerTool();
    const int count = m_views.GetViewFieldCount(m_view);
    // The field index is -1 as there is none yet, and the place is passed as top, then left.
    const int field = ShowFieldProperties(m_views, m_tables, m_view, -1, y, x, letter, true, m_window);
    // Fields count from 0: with 5 fields a new one has index 5 or more, and a lower result means
    // there is nothing to build.
    if (field >= count) {
        rebuildFieldControl(field, false);
        showSamples();
    }
}

// Refills one menu for each use; clear() deletes the earlier actions together with their
// connections. A null control, or one that belongs to no field, gets the View's properties in
// place of the field commands.
QMenu* ViewCustomizer::PopupMenuFor(QWidget* control) {
    CustomPUMenu->clear();
    m_menuControl = control;
    const int field = fieldOf(control);
    QAction* props = CustomPUMenu->addAction(QString());
    props->setObjectName(QStringLiteral("A_Properties"));
    if (control && m_views.CheckFieldIndex(m_view, field)) {
        const TViewFieldDef& f = m_views.ViewDefs[size_t(m_view)].FieldDefs[size_t(field)];
        // A field with a hidden label is named by its field name, as the user sees no caption for
        // it.
        const QString caption = u'"' + (f.LabelIsVisible ? f.LabelCaption : f.FieldName) + u'"';
        props->setText(caption + QStringLiteral(" field &properties"));
        props->setProperty("HelpContext", 40026);
        // Captures the field's index and not its control, which may be rebuilt while the dialog is
        // open.
        connect(props, &QAction::triggered, this, [this, field] {
            ui::RunGuarded(m_window, [&] {
                ShowFieldProperties(m_views, m_tables, m_view, field, 0, 0, u'S', false, m_window);
                showSamples();
                // Controls that were replaced meanwhile need the filter and the design cursor
                // again.
                prepareAllControls();
            });
        });
        CustomPUMenu->addSeparator()->setObjectName(QStringLiteral("CustomPU_Divider"));
        QAction* del = CustomPUMenu->addAction(QStringLiteral("&Delete field \"") + f.LabelCaption + u'"');
        del->setObjectName(QStringLiteral("CustomPU_DeleteField"));
        connect(del, &QAction::triggered, this, [this, field] { ToggleFieldDelete(field); });
        QAction* hide = CustomPUMenu->addAction(QStringLiteral("&Hide field \"") + f.LabelCaption + u'"');
        hide->setObjectName(QStringLiteral("A_HideField"));
        connect(hide, &QAction::triggered, this, [this, field] {
            m_views.SetFieldIsVisible(m_view, field, false);
            if (TCustomizeToolbar* toolbox = CustomizeToolbar()) toolbox->FillFieldMenu();
        });
    } else {
        props->setText(m_views.GetViewName(m_view) + QStringLiteral(" &properties"));
        props->setProperty("HelpContext", 40025);
        connect(props, &QAction::triggered, this, [this] {
            ui::RunGuarded(m_window, [&] {
                if (ShowViewProperties(m_views, m_view, m_window)) {
                    const ViewRect r = m_views.GetViewPosition(m_view);
                    // The window is placed anew only if the dialog changed its bounds, and the
                    // toolbox then follows it.
                    if (core::FormPlace(m_window) != QRect(r.Left, r.Top, r.Width, r.Height)) {
                        core::PlaceForm(m_window, QRect(r.Left, r.Top, r.Width, r.Height));
                        if (TCustomizeToolbar* toolbox = CustomizeToolbar()) toolbox->PlaceBesideView();
                    }
                }
                showSamples();
                prepareAllControls();
            });
        });
    }
    // Hidden fields, Save changes, Cancel changes and Help, whatever the menu was opened on.
    CustomPUMenu->addSeparator()->setObjectName(QStringLiteral("CustomPU_Divider1"));
    // Builds the commands that do not depend on the control; each runs guarded, so an error in one
    // is handled at the View window.
    const auto item = [this](const char* name, const QString& caption, const QString& hint, int helpContext,
                             const QString& icon, std::function<void()> run) {
        QAction* a = CustomPUMenu->addAction(ThemeIcon(icon), caption);
        a->setObjectName(QLatin1String(name));
        if (!hint.isEmpty()) a->setToolTip(hint);
        a->setProperty("HelpContext", helpContext);
        connect(a, &QAction::triggered, this, [this, run = std::move(run)] { ui::RunGuarded(m_window, run); });
        return a;
    };
    item("A_HiddenFields", QStringLiteral("H&idden fields..."), QStringLiteral("Display list of hidden fields"), 40027,
         QStringLiteral("edit-find-replace"), [this] { ShowHiddenFields(m_views, m_view, m_window); });
    CustomPUMenu->addSeparator();
    // Save and Cancel go through the toolbox's buttons when it is there, as its own do.
    const auto finish = [this](bool keep) {
        if (TCustomizeToolbar* toolbox = CustomizeToolbar()) {
            QAbstractButton* button = keep ? toolbox->OKBtn : toolbox->CancelBtn;
            if (button) {
                button->click();
                return;
            }
        }
        EndCustomize(keep);
    };
    // The helper is copied into both actions, as the local one is gone when the user chooses a
    // command.
    item("A_CustomSave", QStringLiteral("&Save changes"), {}, 40029, QStringLiteral("document-save"),
         [finish] { finish(true); });
    item("A_CustomCancel", QStringLiteral("&Cancel changes"), {}, 40030, QStringLiteral("process-stop"),
         [finish] { finish(false); });
    CustomPUMenu->addSeparator();
    item("A_CustomizeHelp", QStringLiteral("&Help"), {}, 40004, QStringLiteral("help-browser"),
         [] { ui::HelpService::ShowContext(40004); });
    return CustomPUMenu;
}

// ---- ending ----

void ViewCustomizer::reloadViewDefinition() {
    if (!m_window) return;
    // Freed while the old field list still stands, because the loaded definition may have fewer
    // fields and their controls would then be missed.
    for (int f = 0; f < m_views.GetViewFieldCount(m_view); ++f) freeFieldControls(f);
    m_views.LoadViewLayout(m_view);
    const TViewDef& v = m_views.ViewDefs[size_t(m_view)];
    m_window->setWindowTitle(v.ViewName);
    m_window->CreateAllFieldControls();
    m_window->ApplyTabOrder();
}

// Ends the session with a save (keep) or without one. The order matters: the tool is reset while
// the session is still on, bounds are read while the controls exist, the definition is reloaded
// before the window is docked again, and the indexes are rebuilt last.
void ViewCustomizer::EndCustomize(bool keep) {
    if (!m_customizing || !m_window) return;
    SetPlacingFieldType(u'*');
    if (TCustomizeToolbar* toolbox = CustomizeToolbar()) toolbox->SelectPointerTool();
    // From here on eventFilter passes events through and showSamples does nothing, so the steps
    // below act on an ordinary window.
    m_customizing = false;
    if (m_window->isWindow()) ui::SetFrameButtons(m_window, m_windowFlags);
    m_window->setWindowTitle(m_viewName);
    if (QWidget* help = m_window->findChild<QWidget*>(QStringLiteral("HelpBtn"))) help->setProperty("Tag", 40005);
    if (QWidget* area = fieldArea()) {
        area->unsetCursor();
        area->removeEventFilter(this);
    }
    EnableFloatingForms({}, true);
    ui::HourglassCursor hourglass;
    // From here the View's layout may be written again; pending changes reach the table only
    // through the save below.
    m_views.CustomizingWindow = nullptr;
    UpdateDockGrips();
    Customize().RebuildFieldControl = {};
    Customize().RefreshViewWindow = {};
    Customize().ApplyTabOrder = {};
    Customize().SetDesignCursors = {};
    // A column that could not be made ends the save there: its message was shown, and the
    // index rebuild that follows a save would only meet the same cause again. The rebuild
    // still follows the columns that did change, which the word table must follow.
    TViewControl::ColumnOutcome columns;
    if (keep) {
        // The last chance to read the controls, as reloadViewDefinition frees them.
        storeFieldControlBounds();
        try {
            columns = m_views.SaveViewDefinition(m_view, true);
        } catch (const std::exception& e) {
            // Nothing of the design was kept (the columns went back with the rows): the View
            // shows what is stored.
            core::ShowTableUpdateError(e, core::kSettingsTableName, QStringLiteral("The changes to the View were not saved."));
            // Goes on as a cancel: the menus are left alone and the indexes are not rebuilt.
            keep = false;
        }
    }
    // Needed in every case: after a cancel or a failed save it replaces the edits in memory by the
    // stored design, and after a save it makes the controls from what was stored.
    reloadViewDefinition();
    if (TExplorer* explorer = Explorer()) ui::PostMessage(explorer, ui::kWmUser + 199, 0, 0);
    if (keep) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<TMainForm*>(top)) {
                main->BuildViewsMenu();
                // The item is removed under the name it had before customizing; the new one is
                // added after the reload, so a renamed View appears under its new name.
                main->RemoveViewWindowItem(m_view, m_viewName);
                main->AddViewWindowItem(m_view);
            }
    }
    for (auto& [action, enabled] : m_toolbarEnabled)
        if (action) action->setEnabled(enabled);
    m_toolbarEnabled.clear();
    if (QWidget* hider = m_window->findChild<QWidget*>(QStringLiteral("HiderPanel"))) hider->setVisible(m_hiderVisible);
    // A window floated through the hook is docked through its counterpart; otherwise it also
    // returns to the page it had.
    if (m_wasDocked) {
        if (Customize().DockViewWindow) {
            Customize().DockViewWindow(m_view);
        } else {
            m_window->Windows().DockViewWindow(m_view);
            if (TMainForm* main = mainForm()) main->SetViewPageIndex(m_view, m_pageIndex);
        }
    }
    // The note closed for customizing comes back floating; an open one is editable again.
    if (m_noteClosed) {
        m_noteClosed = false;
        ViewWindows& windows = m_window->Windows();
        windows.ShowNoteWindow(m_view);
        // ShowNoteWindow may bring the note up docked, but it was floating when the session closed
        // it.
        if (windows.IsNoteDocked(m_view)) windows.UndockNoteWindow(m_view, true);
    }
    if (auto* note = qobject_cast<TNoteBaseForm*>(m_views.ViewDefs[size_t(m_view)].NoteWindow.data()))
        note->SetNoteCustomizing(false);
    // What the controls held were samples and no edits of the record, so both flags are cleared
    // before the fields are filled again.
    m_views.SetRecordModified(m_view, false);
    m_views.SetNoteModified(m_view, false);
    m_tables.FillViewFields(m_view, true);
    // Without a failure the rebuild runs after every save. With one it runs only if some columns
    // had changed before it, and is skipped if none had.
    if (keep && (!columns.Failed || columns.Changed)) {
        // Whether the rebuild built this View's word index (the full rebuild leaves out the
        // Views that are not searchable), and whether it failed.
        bool covered = false;
        bool failed = false;
        if (Customize().FullRebuild) {
            Customize().FullRebuild();
            failed = !Customize().FullRebuildSucceeded;
            covered = !failed && m_views.GetViewIsSearchable(m_view);
        } else {
            // Reports one result for all Views, so a failure in another View also counts as a
            // failure here.
            failed = !RebuildWordIndexes(m_views, m_tables);
            covered = !failed;
        }
        if (columns.IndexRecord) finishIndexRecord(*columns.IndexRecord, covered, failed);
    } else if (columns.IndexRecord) {
        columns.IndexRecord->Done();  // no column changed: the word index stays as it is
    }
    Globals().CustomizeMode = false;
}

// Settles the record in one of three ways. A covered View's record is done. If the rebuild went
// well but left this View out, its index is built here alone, and success counts as covered. If a
// rebuild failed, the record is released and the user is warned.
void ViewCustomizer::finishIndexRecord(ColumnChangeRecord& record, bool covered, bool failed) {
    // The record of the column changes goes only once the View's word index indexes the
    // table's fields; otherwise the next open builds it (core/column_change_record.h).
    if (!covered && !failed) {
        const TViewDef& v = m_views.ViewDefs[size_t(m_view)];
        // A View without an open table is looked for in the current folder.
        const QString folder = v.DataTable ? v.DataTable->DatabaseName() : Globals().CurrentFolder;
        const QString tableFile = ViewTableFile(v.DataTableName);
        // The word tables are closed while their file is built anew. The catch below lets the
        // function go on to open them again after an error.
        m_tables.CloseDictTables();
        try {
            RebuildWordIndexOver(folder, tableFile, ViewDictTableFile(v.DataTableName),
                                 TextFieldNames(db::ReadTableDef(folder, tableFile)));
            // Reached only if the rebuild threw nothing; otherwise covered stays false and the
            // record is released below.
            covered = true;
        } catch (const std::exception& e) {
            ui::Message(QStringLiteral("The search index of the View \"") + v.ViewName +
                            QStringLiteral("\" could not be rebuilt: ") + QString::fromUtf8(e.what()),
                        ui::MessageKind::Error, ui::Button::Ok, 10139);
        }
        m_tables.OpenDictTables();
        m_tables.ReloadSearchIndexes();
    }
    if (covered) {
        record.Done();
        return;
    }
    record.Release();
    ui::Message(QStringLiteral("The search index of the View \"%1\" does not follow its fields yet: words typed into its "
                               "new fields are not found by a search until it is rebuilt. It is rebuilt the next time the "
                               "database is opened, or now with Rebuild Search Indexes on the Tools menu.")
                    .arg(m_views.GetViewName(m_view)),
                ui::MessageKind::Warning, ui::Button::Ok, 10139);
}

// ---- events ----

void ViewCustomizer::finishDrag() {
    QWidget* control = m_dragged;
    // Cleared before storing, so later move and release events no longer belong to a drag.
    m_dragged = nullptr;
    // Pairs with the override cursor set on the press; a missing call would leave the drag cursor
    // on for the whole application.
    QApplication::restoreOverrideCursor();
    // A click without movement stores nothing. Storing would turn a label that follows a placement
    // rule into one with a fixed place.
    if (control && control->geometry() != m_dragGeometry) storeControl(control, m_dragResize);
}

// Turns mouse and key events of the field area and its controls into design actions. Returning
// true keeps an event from the control, so a field cannot be edited or clicked in the usual way
// during a session.
bool ViewCustomizer::eventFilter(QObject* watched, QEvent* event) {
    // The window is this object's parent, compared as a QObject: it may be in its destructor
    // while its children go, when the typed pointer must not be used.
    if (watched == parent()) {
        if (m_customizing && event->type() == QEvent::Close) {
            // A View window being customised stays open until Save or Cancel.
            event->ignore();
            QApplication::beep();
            return true;
        }
        return false;
    }
    if (!m_customizing) return false;
    QWidget* area = fieldArea();
    const bool onArea = watched == area;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!onArea && !isFieldControl(watched)) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            PopupMenuFor(onArea ? nullptr : control)->popup(me->globalPosition().toPoint());
            return true;
        }
        if (me->button() != Qt::LeftButton) return true;
        if (m_placing != u'*') {
            // The place must be in the area's coordinates: a press at (5, 5) inside a control at
            // (100, 40) gives (105, 45).
            const QPoint at = onArea ? me->position().toPoint() : control->mapToParent(me->position().toPoint());
            ui::RunGuarded(m_window, [&] { PlaceNewField(at.x(), at.y()); });
            return true;
        }
        if (onArea) return true;
        // Gives the control the keyboard, so that the arrow keys can nudge it afterwards.
        control->setFocus(Qt::MouseFocusReason);
        m_dragged = control;
        // The pointer is followed in screen coordinates, as positions relative to the control
        // would shift while it moves.
        m_dragStart = me->globalPosition().toPoint();
        m_dragGeometry = control->geometry();
        const QPoint p = me->position().toPoint();
        // On a control 100 by 20 with a grip of 6, a press at x of at least 94 and y of at least
        // 14 resizes; elsewhere it moves.
        m_dragResize = p.x() >= control->width() - kResizeGripPx && p.y() >= control->height() - kResizeGripPx;
        QApplication::setOverrideCursor(m_dragResize ? QCursor(Qt::SizeFDiagCursor)
                                                     : customCursor(kHandGrab2, Qt::ClosedHandCursor));
        return true;
    }
    case QEvent::MouseMove: {
        // Moves without a drag are swallowed as well, so that an edit does not react to them.
        if (!m_dragged || m_dragged != control) return true;
        const QPoint d = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragStart;
        // Starts from the geometry at the press and not from the last event, so clamping at 0 or 1
        // adds up no error and the control meets the pointer again on the way back.
        QRect g = m_dragGeometry;
        if (m_dragResize) {
            g.setWidth(std::max(1, g.width() + d.x()));
            g.setHeight(std::max(1, g.height() + d.y()));
        } else {
            g.moveTo(std::max(0, g.left() + d.x()), std::max(0, g.top() + d.y()));
        }
        control->setGeometry(g);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragged && m_dragged == control) finishDrag();
        return true;
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(event);
        PopupMenuFor(onArea ? nullptr : control)->popup(ce->globalPos());
        return true;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (onArea) return false;
        // Ctrl makes the step 8 pixels, and Shift sizes instead of moving: Ctrl+Shift+Right widens
        // the control by 8.
        const int step = ke->modifiers().testFlag(Qt::ControlModifier) ? 8 : 1;
        const bool resize = ke->modifiers().testFlag(Qt::ShiftModifier);
        switch (ke->key()) {
        case Qt::Key_Left: NudgeControl(control, -step, 0, resize); return true;
        case Qt::Key_Right: NudgeControl(control, step, 0, resize); return true;
        case Qt::Key_Up: NudgeControl(control, 0, -step, resize); return true;
        case Qt::Key_Down: NudgeControl(control, 0, step, resize); return true;
        case Qt::Key_Tab:
        // Passed on, so that the focus can still walk from control to control.
        case Qt::Key_Backtab: return false;
        default: return true;  // typed text is not taken while designing
        }
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // Keys on a field control stop here, except Tab; those of the area itself go through.
        return !onArea && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab;
    default:
        return false;
    }
}

// ---- attaching and rebuilding ----

ViewCustomizer* AttachViewCustomize(TViewBaseForm* window, TViewControl& views, ViewTables& tables) {
    // Owned by the window through its QObject parent, so the returned pointer is valid only as
    // long as the window lives.
    auto* customizer = new ViewCustomizer(window, views, tables);
    if (customizer->OwnsCustomizeAction())
        if (auto* menu = window->findChild<QMenu*>(QStringLiteral("FormPU"))) menu->addAction(customizer->A_Customize);
    RegisterCommand(QStringLiteral("A_Customize"), [&views] {
        if (!views.CheckViewIndex(views.CurrentView)) return;
        // Finds the customizer of whichever View is current when the command runs, by its object
        // name, so the command does not depend on the window it was registered for.
        auto* window = qobject_cast<QWidget*>(views.ViewDefs[size_t(views.CurrentView)].ViewWindow.data());
        if (auto* current = window ? window->findChild<ViewCustomizer*>(QStringLiteral("ViewCustomizer")) : nullptr)
            ui::RunGuarded(window, [&] { current->FormPU_CustomizeClick(); });
    });
    return customizer;
}

// Builds the word index of each View with an open table from its text fields. A failure is shown
// and the loop goes on with the next View; the result is false if at least one failed.
bool RebuildWordIndexes(TViewControl& views, ViewTables& tables) {
    bool all = true;
    // Closed for the whole loop, as the files behind these tables are rebuilt, and opened again
    // after it even when a View failed.
    tables.CloseDictTables();
    for (int i = 0; i < views.GetViewCount(); ++i) {
        TtsTable* table = views.GetViewTable(i);
        // A View without an open table is passed over and does not count as a failure.
        if (!table) continue;
        const QString folder = table->DatabaseName();
        const QString name = views.ViewDefs[size_t(i)].DataTableName;
        const QString tableFile = ViewTableFile(name);
        try {
            RebuildWordIndexOver(folder, tableFile, ViewDictTableFile(name), TextFieldNames(db::ReadTableDef(folder, tableFile)));
        } catch (const std::exception& e) {
            all = false;
            ui::Message(QStringLiteral("The search index of the View \"") + views.GetViewName(i) +
                            QStringLiteral("\" could not be rebuilt: ") + QString::fromUtf8(e.what()),
                        ui::MessageKind::Error, ui::Button::Ok, 10139);
        }
    }
    tables.OpenDictTables();
    tables.ReloadSearchIndexes();
    return all;
}

}  // namespace core
