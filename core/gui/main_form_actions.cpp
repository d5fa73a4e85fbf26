/*
 * Builds the main window's commands, menus, toolbars, splitter and status bar, and keeps them in
 * step with the open database and the selected view. QAction objects are the shared currency:
 * createActions must run first, then createMenus, then createToolbars, because the menus need the
 * actions and the View toolbar needs a popup made with the menus. A click either runs a command
 * looked up by the action's object name or calls a handler of this window. Availability is decided
 * centrally by EnableDatabaseActions, which works from two lists filled while the actions are
 * created.
 */
#include "core/gui/main_form.h"
#include "core/gui/internal/main_form_shared.h"

#include "core/command_registry.h"
#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/form_helpers.h"
#include "core/gui/last_resort.h"
#include "core/gui/toolbar_state.h"
#include "core/date_helpers.h"
#include "core/library_helpers.h"
#include "core/log.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "core/system_helpers.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/web_link.h"
#include "core/win_registry.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_update.h"

#include "platform/db/copy_mark.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/recovery_notices.h"
#include "platform/db/table.h"
#include "platform/format/date_time_format.h"
#include "platform/format/date_time_parse.h"
#include "platform/format/errors.h"
#include "platform/format/format_settings.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/window_message.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <cstdio>

using namespace core::mainform;

// ---------------------------------------------------------------------------------------
// Actions, menus, toolbars

QAction* TMainForm::makeAction(const char* name, const QString& caption, int helpContext, const QString& icon,
                               const QKeySequence& shortcut) {
    auto* a = new QAction(caption, this);
    // The object name is more than a label: bindRegistered uses it as the command key and compares
    // it with its gated list, setActionUsable looks it up, and createToolbars derives button names
    // from it. Renaming an action here means changing all of those with it.
    a->setObjectName(QLatin1String(name));
    QString hint = caption;
    // The hint is the caption without its mnemonic mark and without a trailing ellipsis, so "&New
    // database..." becomes "New database". The ampersand goes first, and only an ellipsis at the
    // very end is cut.
    hint.remove(QLatin1Char('&'));
    if (hint.endsWith(QLatin1String("..."))) hint.chop(3);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    // A zero context leaves the property unset, which reads back as 0, so code that asks for it
    // sees no help topic.
    if (helpContext) a->setProperty("HelpContext", helpContext);
    if (!icon.isEmpty()) a->setIcon(core::ThemeIcon(icon));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    return a;
}

// Hands an action over to the command registry. The command is looked up by name at each click, so
// its handler may be registered after this call. Being in m_registered also makes setActionUsable
// check that a handler exists before it enables the action.
void TMainForm::bindRegistered(QAction* action) {
    m_registered.push_back(action);
    connect(action, &QAction::triggered, this, [this, action] {
        core::RunLastResort([&] {
            // These commands first give unsavedChanges() the chance to stop them; when it returns
            // true the command does not run. A new command that must not start over pending edits
            // has to be added here by its object name.
            static const QStringList gated = {
                QStringLiteral("A_FileNew"), QStringLiteral("A_FileSaveAs"), QStringLiteral("A_FileSaveTemplate"),
                QStringLiteral("A_RebuildIndex"), QStringLiteral("A_RebuildReport"), QStringLiteral("A_GlobalUpdate"),
                QStringLiteral("A_EditFind"), QStringLiteral("A_HelpGetStarted")};
            if (gated.contains(action->objectName()) && unsavedChanges()) return;
            const bool macro = action == A_MacroManager;
            // Macro text is switched off while the macro manager's command runs and gets its
            // earlier value back afterwards, not simply true, so a user who had it off keeps it
            // off. The shortcuts are loaded after the command returns, so they are read once its
            // work is done.
            const bool macroWas = MacroTextEnabled;
            if (macro) MacroTextEnabled = false;
            core::RunCommand(action->objectName());
            if (macro) {
                MacroTextEnabled = macroWas;
                LoadMacroShortcuts();
            }
            // The follow-up work runs whenever the command returns, whatever the user chose in it,
            // so it has to be harmless when nothing changed. Preferences are applied before the
            // status is refreshed because the link picture is drawn from them.
            if (action == A_Preferences) ApplyPreferences(false);
            if (action == A_FileNew || action == A_Preferences || action == A_ViewReports) RefreshStatus();
        });
    });
}

// Sets an action's enabled state, but a registered action without a command stays disabled even
// when enable is true. The registry is asked on each call, so after commands are registered later
// this has to run again for their actions to become usable.
void TMainForm::setActionUsable(QAction* action, bool enable) {
    const bool registered = std::find(m_registered.begin(), m_registered.end(), action) != m_registered.end();
    // A command of another part that is not built yet stays disabled and says so in its hint.
    const bool unbuilt = registered && !core::HasCommand(action->objectName());
    if (unbuilt) enable = false;
    if (registered) {
        // The first call stores the plain hint in a property, and later calls build on that copy.
        // Without it the suffix would pile up with each call, and the plain text could not come
        // back once the command exists. Both the status tip and the tooltip are rewritten from the
        // copy, so a hint changed later on a registered action is overwritten here.
        QVariant hint = action->property("BuiltHint");
        if (!hint.isValid()) {
            hint = action->statusTip();
            action->setProperty("BuiltHint", hint);
        }
        const QString shown = unbuilt ? hint.toString() + QStringLiteral(" (not available yet)") : hint.toString();
        action->setStatusTip(shown);
        action->setToolTip(shown);
    }
    action->setEnabled(enable);
}

// Creates each action once and connects it. Menus and toolbars share these same objects, so one
// change of text, visibility or enabled state shows everywhere the action appears.
void TMainForm::createActions() {
    using QKS = QKeySequence;
    // File
    A_FileNew = makeAction("A_FileNew", QStringLiteral("&New database..."), 30100, QStringLiteral("document-new"));
    A_FileOpen = makeAction("A_FileOpen", QStringLiteral("&Open database..."), 30101, QStringLiteral("document-open"));
    A_FileClose = makeAction("A_FileClose", QStringLiteral("&Close database"), 30106, QStringLiteral("window-close"));
    A_FileShortcut = makeAction("A_FileShortcut", QStringLiteral("&Shortcut..."), 30107, QStringLiteral("go-jump"));
    A_FileFavorites = makeAction("A_FileFavorites", QStringLiteral("&Favorites"), 30105, QStringLiteral("emblem-favorite"));
    A_FileSaveAs = makeAction("A_FileSaveAs", QStringLiteral("Save database &as..."), 30102,
                              QStringLiteral("document-save-as"));
    A_FileSaveTemplate = makeAction("A_FileSaveTemplate", QStringLiteral("Save database as &Template..."), 30103,
                                    QStringLiteral("document-save"));
    A_FilePrintSetup = makeAction("A_FilePrintSetup", QStringLiteral("&Printer setup"), 30104,
                                  QStringLiteral("document-page-setup"));
    A_FileExit = makeAction("A_FileExit", QStringLiteral("E&xit"), 30108, QStringLiteral("application-exit"));
    // Edit
    A_EditUndo = makeAction("A_EditUndo", QStringLiteral("&Undo"), 30206, QStringLiteral("edit-undo"), QKS(QKS::Undo));
    A_EditCut = makeAction("A_EditCut", QStringLiteral("Cu&t"), 30201, QStringLiteral("edit-cut"), QKS(QKS::Cut));
    A_EditCopy = makeAction("A_EditCopy", QStringLiteral("&Copy"), 30202, QStringLiteral("edit-copy"), QKS(QKS::Copy));
    A_EditPaste = makeAction("A_EditPaste", QStringLiteral("&Paste"), 30203, QStringLiteral("edit-paste"), QKS(QKS::Paste));
    A_EditSelectAll = makeAction("A_EditSelectAll", QStringLiteral("Select &All"), 30207,
                                 QStringLiteral("edit-select-all"), QKS(QKS::SelectAll));
    A_SpellCheck = makeAction("A_SpellCheck", QStringLiteral("&Spell Check"), 30200, QStringLiteral("tools-check-spelling"));
    A_EditFind = makeAction("A_EditFind", QStringLiteral("&Find..."), 30204, QStringLiteral("edit-find"),
                            QKS(Qt::CTRL | Qt::Key_F));
    A_EditFindNext = makeAction("A_EditFindNext", QStringLiteral("Find &Next"), 30205, QStringLiteral("go-next"),
                                QKS(Qt::Key_F3));
    A_EditReplace = makeAction("A_EditReplace", QStringLiteral("&Replace"), 30208, QStringLiteral("edit-find-replace"));
    // View
    A_ViewView = makeAction("A_ViewView", QStringLiteral("&View fields"), 30300, QStringLiteral("x-office-document"));
    A_ViewList = makeAction("A_ViewList", QStringLiteral("View xxx list"), 0, QStringLiteral("x-office-spreadsheet"));
    A_ViewNotes = makeAction("A_ViewNotes", QStringLiteral("&Notes"), 30301, QStringLiteral("accessories-text-editor"));
    A_ViewReports = makeAction("A_ViewReports", QStringLiteral("&Report Explorer"), 30302,
                               QStringLiteral("document-print-preview"));
    A_ViewSearch = makeAction("A_ViewSearch", QStringLiteral("Advanced &Search"), 30303, QStringLiteral("system-search"));
    A_ViewToolbarCustomize = makeAction("A_ViewToolbarCustomize", QStringLiteral("&Customize..."), 30306,
                                        QStringLiteral("preferences-desktop"));
    A_TBFile = makeAction("A_TBFile", QStringLiteral("File toolbar"), 30305, QStringLiteral("view-restore"));
    A_TBEdit = makeAction("A_TBEdit", QStringLiteral("Edit toolbar"), 30305, QStringLiteral("view-restore"));
    A_TBView = makeAction("A_TBView", QStringLiteral("View toolbar"), 30305, QStringLiteral("view-restore"));
    A_TBTools = makeAction("A_TBTools", QStringLiteral("Tools toolbar"), 30305, QStringLiteral("view-restore"));
    A_TBHelp = makeAction("A_TBHelp", QStringLiteral("Help toolbar"), 30305, QStringLiteral("view-restore"));
    A_TBExplorer = makeAction("A_TBExplorer", QStringLiteral("Explorer toolbar"), 30305, QStringLiteral("view-restore"));
    A_TBViewForm = makeAction("A_TBViewForm", QStringLiteral("View form toolbar"), 30305, QStringLiteral("view-restore"));
    // The toolbar entries start checked, as a new toolbar is visible by default. Setting the check
    // mark from code sends no triggered signal, so nothing is toggled here or when other code
    // adjusts the mark later.
    for (QAction* a : {A_TBFile, A_TBEdit, A_TBView, A_TBTools, A_TBHelp, A_TBExplorer, A_TBViewForm}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    // Tools
    A_Preferences = makeAction("A_Preferences", QStringLiteral("&Preferences..."), 30400,
                               QStringLiteral("preferences-system"));
    A_GlobalUpdate = makeAction("A_GlobalUpdate", QStringLiteral("&Global Update"), 30408, QStringLiteral("system-run"));
    A_RebuildIndex = makeAction("A_RebuildIndex", QStringLiteral("Rebuild Search &Indexes"), 30044,
                                QStringLiteral("view-refresh"));
    A_RebuildReport = makeAction("A_RebuildReport", QStringLiteral("Rebuild Report &Dictionary"), 30042,
                                 QStringLiteral("accessories-dictionary"));
    A_Repair = makeAction("A_Repair", QStringLiteral("Check and &Repair database"), 30045,
                          QStringLiteral("system-software-update"));
    A_TLManager = makeAction("A_TLManager", QStringLiteral("&Template Library Manager"), 30404,
                             QStringLiteral("applications-office"));
    A_MaskManager = makeAction("A_MaskManager", QStringLiteral("&Mask Library Manager"), 30405,
                               QStringLiteral("preferences-desktop-keyboard"));
    A_MacroManager = makeAction("A_MacroManager", QStringLiteral("M&acro Text Library Manager"), 30406,
                                QStringLiteral("preferences-desktop-keyboard-shortcuts"));
    A_IconManager = makeAction("A_IconManager", QStringLiteral("View &Icon Library Manager"), 30407,
                               QStringLiteral("preferences-desktop-theme"));
    // Windows
    A_WindowsCloseAll = makeAction("A_WindowsCloseAll", QStringLiteral("&Close All"), 30500, QStringLiteral("window-close"));
    A_WindowsExplorer = makeAction("A_WindowsExplorer", QStringLiteral("&Explorer"), 30501,
                                   QStringLiteral("system-file-manager"));
    // Help
    A_HelpContents = makeAction("A_HelpContents", QStringLiteral("&Contents"), 0, QStringLiteral("help-contents"));
    A_HelpIndex = makeAction("A_HelpIndex", QStringLiteral("&Search for help on..."), 0, QStringLiteral("help-faq"));
    A_HelpTutorial = makeAction("A_HelpTutorial", QStringLiteral("&Tutorial"), 0, QStringLiteral("help-browser"));
    A_HelpGetStarted = makeAction("A_HelpGetStarted", QStringLiteral("&Getting started wizard"), 0,
                                  QStringLiteral("dialog-information"));
    A_HelpDocMan = makeAction("A_HelpDocMan", QStringLiteral("&File and Document Management"), 0,
                              QStringLiteral("system-file-manager"));
    A_HelpCD = makeAction("A_HelpCD", QStringLiteral("&CD Management"), 0, QStringLiteral("media-optical"));
    A_HelpBlank = makeAction("A_HelpBlank", QStringLiteral("The &Blank database"), 0, QStringLiteral("document-new"));
    A_HelpAbout = makeAction("A_HelpAbout", QStringLiteral("&About Dossara"), 0, QStringLiteral("help-about"));
    A_OnlineMain = makeAction("A_OnlineMain", QStringLiteral("&Dossara on the Web"), 0, QStringLiteral("web-browser"));
    A_OnlineSupport = makeAction("A_OnlineSupport", QStringLiteral("&Support"), 0, QStringLiteral("help-faq"));

    // Hidden commands.
    for (QAction* a : {A_SpellCheck, A_EditFindNext, A_EditReplace, A_Repair, A_WindowsExplorer, A_ViewList})
        a->setVisible(false);

    // Commands of other parts of the program.
    for (QAction* a : {A_FileNew, A_FileShortcut, A_FileSaveAs, A_FileSaveTemplate, A_FilePrintSetup, A_EditFind,
                       A_ViewNotes, A_ViewReports, A_ViewSearch, A_ViewToolbarCustomize, A_ViewList, A_Preferences,
                       A_GlobalUpdate, A_RebuildIndex, A_RebuildReport, A_TLManager, A_MaskManager, A_MacroManager,
                       A_IconManager, A_WindowsExplorer, A_HelpGetStarted, A_HelpAbout, A_TBExplorer})
        bindRegistered(a);
    // The explorer entry is a registered command, so its click goes through bindRegistered and it
    // is left out of the toggle table below.
    A_TBExplorer->setCheckable(true);

    // Commands of this window.
    connect(A_FileOpen, &QAction::triggered, this, [this] { core::RunLastResort([this] { FileOpenClick(); }); });
    connect(A_FileClose, &QAction::triggered, this, [this] { core::RunLastResort([this] { CloseDatabase(true); }); });
    connect(A_FileExit, &QAction::triggered, this, [this] { CloseProgram(); });
    // The edit actions carry only the name of a slot. editCommand finds the focused control when
    // the click happens, so one action serves every edit control.
    connect(A_EditUndo, &QAction::triggered, this, [this] { editCommand("undo"); });
    connect(A_EditCut, &QAction::triggered, this, [this] { editCommand("cut"); });
    connect(A_EditCopy, &QAction::triggered, this, [this] { editCommand("copy"); });
    connect(A_EditPaste, &QAction::triggered, this, [this] { editCommand("paste"); });
    connect(A_EditSelectAll, &QAction::triggered, this, [this] { editCommand("selectAll"); });
    connect(A_EditReplace, &QAction::triggered, this, [] { ui::Message(QStringLiteral("Not implemented yet.")); });
    connect(A_Repair, &QAction::triggered, this,
            [] { ui::Message(QStringLiteral("The Repair Wizard is not quite ready yet.")); });
    connect(A_ViewView, &QAction::triggered, this, [] {
        core::RunLastResort([] {
            const int view = ViewControl().CurrentView;
            // ShowViewWindow is a hook that may be unset, and the current view may be negative
            // when none is selected, so both are tested before the call.
            if (ViewLayer().ShowViewWindow && view >= 0) ViewLayer().ShowViewWindow(view);
        });
    });
    connect(A_WindowsCloseAll, &QAction::triggered, this, [this] {
        core::RunLastResort([this] {
            // Pending edits are dealt with before any view window closes; if unsavedChanges()
            // returns true, all windows stay open.
            if (unsavedChanges()) return;
            if (ViewLayer().CloseAllViewWindows) ViewLayer().CloseAllViewWindows();
        });
    });
    // The table holds the addresses of the toolbar members, not their values, because
    // createToolbars has not filled them yet. Each handler reads the member at the click. The
    // pairs are copied into the lambdas, since the table itself is gone when this method returns.
    const std::pair<QAction*, QToolBar**> toggles[] = {{A_TBFile, &FileToolbar},   {A_TBEdit, &EditToolBar},
                                                       {A_TBView, &ViewToolBar},   {A_TBTools, &ToolsToolbar},
                                                       {A_TBHelp, &HelpToolBar}};
    for (const auto& [action, bar] : toggles)
        connect(action, &QAction::triggered, this, [this, action = action, bar = bar] { ToggleToolbar(*bar, action); });
    // The view forms have their own toolbars in their own windows, so the new state is posted to
    // those windows as 1 or 0 instead of hiding a bar here.
    connect(A_TBViewForm, &QAction::triggered, this, [](bool checked) {
        if (ViewLayer().PostToViewWindows) ViewLayer().PostToViewWindows(UM_VIEWTOOLBAR, checked ? 1 : 0, 0);
    });
    connect(A_HelpContents, &QAction::triggered, this, [] { ui::HelpService::ShowContext(3000); });
    connect(A_HelpIndex, &QAction::triggered, this, [] { ui::HelpService::ShowContents(); });
    connect(A_HelpTutorial, &QAction::triggered, this, [] { ui::HelpService::ShowContext(64012); });
    const std::pair<QAction*, const char*> helpFiles[] = {
        {A_HelpDocMan, "FileFolder.hlp"}, {A_HelpCD, "CD.hlp"}, {A_HelpBlank, "Blank.hlp"}};
    for (const auto& [action, file] : helpFiles) {
        connect(action, &QAction::triggered, this, [file = file] {
            // The help service works with one current help file. It is switched for this one
            // display and then put back, so that later context lookups, such as those of
            // ShowControlHelp, go to the usual file again.
            const QString previous = ui::HelpService::HelpFile();
            ui::HelpService::SetHelpFile(Globals().ProgramFolder + QStringLiteral("Help/") + QLatin1String(file));
            ui::HelpService::ShowContents();
            ui::HelpService::SetHelpFile(previous);
        });
    }
    connect(A_OnlineMain, &QAction::triggered, this,
            [this] { OnlineClick(QStringLiteral("Web_Main"), QStringLiteral("www.dossara.org")); });
    connect(A_OnlineSupport, &QAction::triggered, this,
            [this] { OnlineClick(QStringLiteral("Web_Support"), QStringLiteral("www.dossara.org/support")); });

    // Actions that make sense only with a database open. An action missing here is not disabled
    // when the database closes: New and Open must stay out, as they are the way to get a database.
    // Edit commands are included, so they are off without a database too, also in the text popup
    // menu.
    m_databaseActions = {A_FileSaveAs,   A_FileSaveTemplate, A_FileClose,    A_FileShortcut, A_SpellCheck,
                         A_EditCopy,     A_EditCut,          A_EditPaste,    A_EditFind,     A_EditFindNext,
                         A_EditUndo,     A_EditSelectAll,    A_EditReplace,  A_ViewView,     A_ViewNotes,
                         A_ViewReports,  A_ViewSearch,       A_TBExplorer,   A_TBViewForm,   A_ViewToolbarCustomize,
                         A_GlobalUpdate, A_RebuildIndex,     A_RebuildReport};
}

void TMainForm::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // Creates a menu, names it and hangs it under the given parent, or on the menu bar when the
    // parent is null. The window owns every menu, wherever it is attached.
    auto menu = [&](QMenu* parentMenu, const char* name, const QString& title) {
        auto* m = new QMenu(title, this);
        m->setObjectName(QLatin1String(name));
        if (parentMenu)
            parentMenu->addMenu(m);
        else
            bar->addMenu(m);
        return m;
    };
    M_File = menu(nullptr, "M_File", QStringLiteral("&File"));
    M_File->addAction(A_FileNew);
    M_File->addAction(A_FileOpen);
    M_File->addAction(A_FileClose);
    M_File->addSeparator();
    M_File->addAction(A_FileShortcut);
    // Favorites is a submenu and not a plain entry, so A_FileFavorites only lends it its icon. The
    // help context is set on the menu's own action because that action is the entry shown in the
    // File menu.
    M_Favorites = menu(M_File, "M_Favorites", QStringLiteral("&Favorites"));
    M_Favorites->setIcon(A_FileFavorites->icon());
    M_Favorites->menuAction()->setProperty("HelpContext", 30105);
    // A disabled entry keeps the submenu from opening empty while there are no favorites.
    auto* none = M_Favorites->addAction(QStringLiteral("None"));
    none->setObjectName(QStringLiteral("M_FavoritesNone"));
    none->setEnabled(false);
    M_File->addSeparator();
    M_File->addAction(A_FileSaveAs);
    M_File->addAction(A_FileSaveTemplate);
    M_File->addSeparator();
    M_File->addAction(A_FilePrintSetup);
    M_File->addSeparator();
    M_File->addAction(A_FileExit);

    M_Edit = menu(nullptr, "M_Edit", QStringLiteral("&Edit"));
    for (QAction* a : {A_EditUndo}) M_Edit->addAction(a);
    M_Edit->addSeparator();
    for (QAction* a : {A_EditCut, A_EditCopy, A_EditPaste, A_EditSelectAll}) M_Edit->addAction(a);
    M_Edit->addSeparator();
    for (QAction* a : {A_SpellCheck, A_EditFind, A_EditFindNext, A_EditReplace}) M_Edit->addAction(a);

    M_View = menu(nullptr, "M_View", QStringLiteral("&View"));
    M_View->addAction(A_ViewView);
    M_ShowView = menu(M_View, "M_ShowView", QStringLiteral("Show view"));
    M_ShowView->menuAction()->setProperty("HelpContext", 30304);
    M_ShowView->setIcon(core::ThemeIcon(QStringLiteral("window-new")));
    M_View->addAction(A_ViewList);
    M_View->addAction(A_ViewNotes);
    M_View->addAction(A_ViewReports);
    M_View->addAction(A_ViewSearch);
    M_View->addSeparator();
    M_Toolbars = menu(M_View, "M_Toolbars", QStringLiteral("&Toolbars"));
    M_Toolbars->menuAction()->setProperty("HelpContext", 30305);
    M_Toolbars->setIcon(core::ThemeIcon(QStringLiteral("view-restore")));
    // A toolbar added later needs its toggle in this list, in the checkable list of createActions
    // and in one of the handlers there.
    for (QAction* a : {A_TBFile, A_TBEdit, A_TBView, A_TBTools, A_TBHelp, A_TBExplorer, A_TBViewForm})
        M_Toolbars->addAction(a);
    M_Toolbars->addSeparator();
    M_Toolbars->addAction(A_ViewToolbarCustomize);

    M_Tools = menu(nullptr, "M_Tools", QStringLiteral("&Tools"));
    M_Tools->addAction(A_Preferences);
    M_Tools->addAction(A_GlobalUpdate);
    M_Tools->addSeparator();
    QMenu* maintenance = menu(M_Tools, "M_Maintenance", QStringLiteral("&Maintenance"));
    maintenance->setIcon(core::ThemeIcon(QStringLiteral("applications-system")));
    for (QAction* a : {A_RebuildIndex, A_RebuildReport, A_Repair}) maintenance->addAction(a);
    QMenu* libraries = menu(M_Tools, "M_Libraries", QStringLiteral("&Libraries"));
    libraries->setIcon(core::ThemeIcon(QStringLiteral("applications-office")));
    for (QAction* a : {A_TLManager, A_MaskManager, A_MacroManager, A_IconManager}) libraries->addAction(a);

    M_Windows = menu(nullptr, "M_Windows", QStringLiteral("&Windows"));
    M_Windows->addAction(A_WindowsCloseAll);
    M_Windows->addSeparator();
    M_Windows->addAction(A_WindowsExplorer);

    M_Help = menu(nullptr, "M_Help", QStringLiteral("&Help"));
    for (QAction* a : {A_HelpContents, A_HelpIndex, A_HelpTutorial, A_HelpGetStarted}) M_Help->addAction(a);
    QMenu* helpOn = menu(M_Help, "M_HelpOn", QStringLiteral("Get help &on..."));
    helpOn->setIcon(core::ThemeIcon(QStringLiteral("help-contents")));
    for (QAction* a : {A_HelpDocMan, A_HelpCD, A_HelpBlank}) helpOn->addAction(a);
    M_Help->addSeparator();
    QMenu* online = menu(M_Help, "M_Online", QStringLiteral("Online..."));
    online->setIcon(core::ThemeIcon(QStringLiteral("web-browser")));
    for (QAction* a : {A_OnlineMain, A_OnlineSupport}) online->addAction(a);
    M_Help->addSeparator();
    M_Help->addAction(A_HelpAbout);

    // Created empty here; createToolbars attaches it to the View button as its drop-down, so this
    // method has to run before that one.
    PU_Views = new QMenu(this);
    PU_Views->setObjectName(QStringLiteral("PU_Views"));

    WhatsThis = new QMenu(this);
    WhatsThis->setObjectName(QStringLiteral("WhatsThis"));
    QAction* whatsThis = WhatsThis->addAction(QStringLiteral("&What's this?"));
    whatsThis->setObjectName(QStringLiteral("M_WhatsThis"));
    whatsThis->setIcon(core::ThemeIcon(QStringLiteral("help-faq")));
    // The lambda reads m_popupControl when the entry is clicked, so whoever opens the menu must
    // set that member to the control under the pointer first. When it is null, ShowControlHelp
    // does nothing.
    connect(whatsThis, &QAction::triggered, this, [this] { ShowControlHelp(m_popupControl); });

    PU_TextEdit = new QMenu(this);
    PU_TextEdit->setObjectName(QStringLiteral("PU_TextEdit"));
    // These are the same action objects as in the Edit menu, so their enabled state and shortcuts
    // match it without further work. Only the help entry below is separate, because it has its own
    // object name.
    for (QAction* a : {A_EditUndo, A_EditCut, A_EditCopy, A_EditPaste, A_EditSelectAll}) PU_TextEdit->addAction(a);
    PU_TextEdit->addSeparator();
    QAction* editWhatsThis = PU_TextEdit->addAction(whatsThis->icon(), QStringLiteral("&What's this?"));
    editWhatsThis->setObjectName(QStringLiteral("M_EditWhatsThis"));
    connect(editWhatsThis, &QAction::triggered, this, [this] { ShowControlHelp(m_popupControl); });
}

// Finds the help topic of a control from its HelpContext property and, when that is missing or 0,
// from its Tag. Toolbar buttons get only a Tag: the New button has no HelpContext, so its Tag
// 30002 is used. When both are 0 no help opens.
void TMainForm::ShowControlHelp(QObject* control) {
    if (!control) return;
    int context = control->property("HelpContext").toInt();
    if (context == 0) context = control->property("Tag").toInt();
    if (context != 0) ui::HelpService::ShowContext(context);
}

void TMainForm::createToolbars() {
    // Builds one bar from pairs of an action and a tag. The tag goes on the button and not on the
    // action, because the same action can appear in several places while the tag belongs to this
    // button alone.
    auto toolbar = [&](const char* name, const QString& title, std::initializer_list<std::pair<QAction*, int>> buttons) {
        auto* t = new QToolBar(title, this);
        t->setObjectName(QLatin1String(name));
        t->setProperty("Tag", 1);
        t->setIconSize(QSize(24, 24));
        // The bars may be moved only within the top area; they cannot be docked at the sides or
        // the bottom.
        t->setAllowedAreas(Qt::TopToolBarArea);
        for (const auto& [action, tag] : buttons) {
            t->addAction(action);
            // The button exists only after addAction has made it, and Qt returns null when an
            // action has no widget in the bar. The name swaps the two-character prefix, so
            // A_FileNew gives TB_FileNew.
            if (QWidget* button = t->widgetForAction(action)) {
                button->setObjectName(QStringLiteral("TB_") + action->objectName().mid(2));
                button->setProperty("Tag", tag);
                button->setFixedSize(27, 26);
            }
        }
        addToolBar(Qt::TopToolBarArea, t);
        return t;
    };
    FileToolbar = toolbar("FileToolbar", QStringLiteral("File"),
                          {{A_FileNew, 30002}, {A_FileOpen, 30003}, {A_FileSaveAs, 30004}, {A_FileShortcut, 30005},
                           {A_FilePrintSetup, 30007}});
    EditToolBar = toolbar("EditToolBar", QStringLiteral("Edit"),
                          {{A_EditUndo, 30020}, {A_EditCopy, 30021}, {A_EditCut, 30022}, {A_EditPaste, 30023},
                           {A_SpellCheck, -9999}, {A_EditFind, 30025}});
    ViewToolBar = toolbar("ViewToolBar", QStringLiteral("View"),
                          {{A_ViewView, 30030}, {A_ViewNotes, 30031}, {A_ViewReports, 30032}, {A_ViewSearch, 30033}});
    // The View button has two parts: a click on the button itself triggers A_ViewView, and the
    // arrow opens PU_Views. It is 39 pixels wide instead of 27 to leave room for the arrow, so
    // this must come after the common size is set.
    if (auto* viewButton = qobject_cast<QToolButton*>(ViewToolBar->widgetForAction(A_ViewView))) {
        viewButton->setMenu(PU_Views);
        viewButton->setPopupMode(QToolButton::MenuButtonPopup);
        viewButton->setFixedSize(39, 26);
    }
    ToolsToolbar = toolbar("ToolsToolbar", QStringLiteral("Tools"),
                           {{A_Preferences, 30040}, {A_GlobalUpdate, 30046}, {A_RebuildIndex, 30044},
                            {A_RebuildReport, 30042}, {A_Repair, -9999}});
    HelpToolBar = toolbar("HelpToolBar", QStringLiteral("Help"), {{A_HelpContents, 30000}, {A_HelpIndex, 30001}});
}

namespace {

/// The main window's splitter: after each change of its size it lets the window lay the
/// View pages out at their width again.
class MainSplitterWidget : public QSplitter {
public:
    MainSplitterWidget(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}
    std::function<void()> AfterResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The base class lays out the children first, so the callback sees their new sizes. The
        // callback is tested because calling an empty std::function throws, and a resize may
        // arrive before one is set.
        QSplitter::resizeEvent(event);
        if (AfterResize) AfterResize();
    }
};

}  // namespace

void TMainForm::createCentre() {
    auto* splitter = new MainSplitterWidget(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("MainSplitter"));
    // The View pages keep their width when the window changes size (the dock panel takes
    // the difference); a width the window could not give yet is given once it can.
    splitter->AfterResize = [this] { applyPagesWidth(); };
    MainSplitter = splitter;
    MainSplitter->setHandleWidth(3);
    // Neither side can be dragged shut, so the minimum widths set below hold during a drag as
    // well.
    MainSplitter->setChildrenCollapsible(false);
    LeftDockPanel = ui::Make<QWidget>(MainSplitter, "LeftDockPanel");
    LeftDockPanel->setProperty("HelpContext", 30000);
    // Put away while nothing is docked in it; never narrower than this while something is.
    LeftDockPanel->setMinimumWidth(kMinDockPanelWidthPx);
    MainPages = ui::Make<QTabWidget>(MainSplitter, "MainPages");
    MainPages->setProperty("HelpContext", 30000);
    MainPages->setTabPosition(QTabWidget::East);
    MainPages->setMinimumWidth(4);
    // The order of these two calls gives the dock panel index 0 and the pages index 1, which the
    // stretch factors below rely on. With factors 1 and 0, extra width goes to the dock panel.
    MainSplitter->addWidget(LeftDockPanel);
    MainSplitter->addWidget(MainPages);
    MainSplitter->setStretchFactor(0, 1);
    MainSplitter->setStretchFactor(1, 0);
    setCentralWidget(MainSplitter);
    // Qt sends this signal when the handle is moved, not when the window is resized, so the width
    // remembered here is one the user chose. It replaces any half-width setting, and
    // applyPagesWidth can return to it after later resizes.
    connect(MainSplitter, &QSplitter::splitterMoved, this, [this] {
        m_pagesHalf = false;
        m_pagesWidth = MainPages->width();
    });
    connect(MainPages, &QTabWidget::currentChanged, this, [this](int index) {
        // Each page carries its view index in its Tag, since tab positions need not match view
        // indexes. When the last tab goes, Qt reports index -1, widget() returns null and the
        // current view is left alone.
        if (QWidget* page = MainPages->widget(index)) ViewControl().SetCurrentViewIndex(page->property("Tag").toInt());
    });

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setProperty("HelpContext", 30043);
    StatusFolder = ui::Make<QLabel>(status, "StatusFolder");
    // Fixed widths keep the status fields in place when their text changes. The link field, at 26
    // by 20, leaves room for the 20 by 20 picture that updateLinkPicture draws.
    StatusFolder->setFixedWidth(250);
    StatusLink = ui::Make<QLabel>(status, "StatusLink");
    StatusLink->setFixedSize(26, 20);
    StatusInfo = ui::Make<QLabel>(status, "StatusInfo");
    StatusInfo->setFixedWidth(50);
    status->addWidget(StatusFolder);
    status->addWidget(StatusLink);
    status->addWidget(StatusInfo);
}

// Call this after a database opens or closes and after commands are registered. Database actions
// follow the flag; other registered actions are enabled whenever they have a handler. With false,
// Save as is disabled while Preferences stays usable. Actions in neither list, such as Open and
// Exit, are not touched.
void TMainForm::EnableDatabaseActions(bool enable) {
    for (QAction* a : m_databaseActions) setActionUsable(a, enable);
    M_ShowView->setEnabled(enable);
    // Commands that need no database but a handler.
    for (QAction* a : m_registered)
        if (std::find(m_databaseActions.begin(), m_databaseActions.end(), a) == m_databaseActions.end())
            setActionUsable(a, true);
    // View fields follows the explorer's selection.
    if (enable) UpdateViewFieldsAction(ViewControl().CurrentView);
}

// Names the action after the selected view and enables it only when that view can be shown. For a
// view called Clients the caption becomes "&View Clients fields" and the tooltip the same without
// the mnemonic mark. The view name is read only after CheckViewIndex has accepted the index.
void TMainForm::UpdateViewFieldsAction(int view) {
    const bool usable = Globals().DatabaseOpen && view != -1 && ViewLayer().ShowViewWindow &&
                        ViewControl().CheckViewIndex(view);
    if (usable) {
        const QString name = ViewControl().GetViewName(view);
        A_ViewView->setText(QStringLiteral("&View ") + name + QStringLiteral(" fields"));
        A_ViewView->setToolTip(QStringLiteral("View ") + name + QStringLiteral(" fields"));
    } else {
        A_ViewView->setText(QStringLiteral("&View fields"));
        A_ViewView->setToolTip(QStringLiteral("View fields"));
    }
    A_ViewView->setEnabled(usable);
}

void TMainForm::ToggleToolbar(QToolBar* toolbar, QAction* action) {
    if (!toolbar) return;
    // A checkable action flips its mark before it sends triggered, so isChecked() is already the
    // state the user wants.
    toolbar->setVisible(action->isChecked());
}

void TMainForm::editCommand(const char* method) {
    // The focus widget is taken from the whole application, so it need not belong to this window.
    // The slot is called by name, which works across the edit classes without a common base for
    // cut, paste and the rest; isEditControl keeps the call away from widgets that lack those
    // slots.
    QWidget* w = QApplication::focusWidget();
    if (w && isEditControl(w)) QMetaObject::invokeMethod(w, method);
}

// Opens a web page whose address can be replaced in the registry: the value valueName under URL
// wins, and defaultAddress is used when there is none. The default addresses come without a
// scheme, so the type is set to http on the shared link component first.
void TMainForm::OnlineClick(const QString& valueName, const QString& defaultAddress) {
    MainURL->SetURLType(TURLType::utHttp);
    MainURL->SetURL(core::ReadWinRegString(QStringLiteral("URL"), valueName, defaultAddress));
    // The link component leaves failures to its caller: the user is told, not only the log.
    if (!MainURL->Execute())
        ui::Message(QStringLiteral("The link \"%1\" could not be opened. No web browser could be started on this "
                                   "computer; you can open the address in a browser yourself.")
                        .arg(MainURL->FullAddress()),
                    ui::MessageKind::Warning, ui::Button::Ok);
}

// Exit takes the same path as the window's own close button: close() sends a close event, whose
// handler may still refuse.
void TMainForm::CloseProgram() { close(); }

void TMainForm::RefreshStatus() {
    updateLinkPicture();
    statusBar()->update();
}

// Shows whether the views are linked, taken from the user preferences, or nothing while no
// database is open. It must run again after either of these changes; RefreshStatus is the usual
// way to do that.
void TMainForm::updateLinkPicture() {
    if (!Globals().DatabaseOpen) {
        StatusLink->clear();
        return;
    }
    const QIcon icon = core::ThemeIcon(UserPrefs().LinkViews ? QStringLiteral("emblem-default")
                                                             : QStringLiteral("emblem-generic"));
    StatusLink->setPixmap(icon.pixmap(20, 20));
    StatusLink->setToolTip(UserPrefs().LinkViews ? QStringLiteral("Views linked") : QStringLiteral("Views not linked"));
}
