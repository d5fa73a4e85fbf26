/*
 * Joins the main window, data module, search data and View tables into one working program, and
 * fills process-wide seams with callbacks and pointers that lead back to them. The constructor
 * links the members first, then installs the windows and tools that use them; the destructor
 * empties the seams again. Because the seams are shared by the process, a second manager alive at
 * the same time would overwrite the first one's entries, and the end of either would clear them
 * for both.
 */
#include "app/records_manager.h"

#include "core/folder_chooser.h"
#include "core/gui/customize_hooks.h"
#include "core/gui/explorer.h"
#include "core/gui/global_update.h"
#include "core/gui/memo_dialogs.h"
#include "core/gui/printer_setup_dialog.h"
#include "core/gui/qs_search.h"
#include "core/gui/rebuild_forms.h"
#include "core/gui/report_container.h"
#include "core/gui/tree_note_form.h"
#include "core/gui/view_form.h"
#include "core/gui/view_list_form.h"
#include "core/view_control.h"
#include "core/view_layer.h"

#include "services/gui/about_box.h"
#include "services/gui/directory_browse.h"
#include "services/gui/icon_manager.h"
#include "services/gui/macro_manager.h"
#include "services/gui/mask_manager.h"
#include "services/gui/new_db_wizard.h"
#include "services/gui/preferences.h"
#include "services/gui/repair_wizard.h"
#include "services/gui/save_db.h"
#include "services/gui/shortcut_wizard.h"
#include "services/gui/startup_wizard.h"
#include "services/gui/template_manager.h"
#include "services/gui/template_save.h"
#include "services/quorrel.h"

#include "platform/ui/cursor.h"

namespace app {

// Members are built in the header's order, so m_data and m_searchData already exist when
// m_viewTables takes them.
RecordsManager::RecordsManager() : m_viewTables(ViewControl(), m_data, m_searchData) {
    TMainForm* mainForm = &m_mainForm;
    m_mainForm.SetDataModule(&m_data);
    m_viewTables.Install();
    // The link back is set here because the search data is built before the tables.
    m_searchData.Tables = &m_viewTables;
    m_searchData.Views = &ViewControl();
    core::InstallSearchCommands(m_searchData, mainForm);
    InstallViewWindows(ViewControl(), m_viewTables, mainForm, &m_data);
    core::InstallExplorer(mainForm);
    core::InstallTreeNotes(mainForm, m_viewTables);
    core::InstallViewListWindows(mainForm);
    core::InstallMemoDialogs(m_viewTables, m_data, mainForm);
    core::InstallPrinterSetup(mainForm);
    core::InstallGlobalUpdate(ViewControl(), m_viewTables, &m_data, mainForm);
    core::InstallCustomizeLibraries(m_data);
    core::Customize().FullRebuild = [this] {
        // The callback returns nothing; the caller finds the outcome in FullRebuildSucceeded.
        core::Customize().FullRebuildSucceeded = core::RebuildDatabase(m_searchData, &m_mainForm);
    };

    // Every window that asks for a folder shows "Browse for Folder".
    core::SetFolderChooser([](const QString& title, QString& folder, QString& lastFolder, bool allowEdit) {
        return BrowseForFolder(title, folder, lastFolder, allowEdit);
    });

    // The shared zip component with its published defaults, owned by the main window;
    // the template package export and import reach it through services::Quorrel().
    auto* quorrel = new TQuorrel(mainForm);
    quorrel->setObjectName(QStringLiteral("Quorrel"));
    // The seam gets a bare pointer, so it has to be set to null before the main window deletes the
    // component.
    services::SetQuorrel(quorrel);
    // Each call makes a new hourglass cursor, which lives until the last holder of the shared
    // pointer lets go.
    services::SetBusyIndicator([] { return std::make_shared<ui::HourglassCursor>(); });

    m_recent.setObjectName(QStringLiteral("RecentFileList"));
    m_recent.SetFileMenu(m_mainForm.FileMenu());
    m_recent.SetIniFileName(QStringLiteral("\\SOFTWARE\\Dossara\\"));
    // Needs no reset in the destructor: m_recent is declared last, so it goes before the window it
    // points to.
    m_recent.OnClick = [mainForm](QAction* item) { mainForm->RecentFileClick(item); };
    m_recent.Loaded();
    // This callback and the next sit in the main window, which outlives m_recent, so the
    // destructor clears them.
    m_mainForm.RecentMostRecent = [this] { return m_recent.MostRecent(); };
    m_mainForm.RecentAddFile = [this](const QString& folder) { m_recent.AddFile(folder); };
    // dossara /REPAIR: the "Check and Repair" wizard.
    InstallRepairWizard(mainForm);
    InstallSaveDatabaseAs(mainForm);
    InstallShortcutWizard(mainForm);
    InstallNewDatabaseWizard(mainForm);
    InstallTemplateManager(mainForm);
    InstallSaveTemplate(mainForm);
    InstallStartupWizard(mainForm);
    InstallPreferences(mainForm, &m_viewTables);
    InstallMaskManager(mainForm);
    InstallMacroManager(mainForm);
    InstallIconManager(mainForm, &m_viewTables);
    InstallAbout(mainForm);
    core::InstallReportExplorer();
}

// The body runs while every member is still alive; afterwards they go in reverse order, m_recent
// first and m_mainForm last. A seam that the constructor newly fills with a pointer to a member
// needs its reset here.
RecordsManager::~RecordsManager() {
    m_mainForm.RecentMostRecent = {};
    m_mainForm.RecentAddFile = {};
    core::SetFolderChooser({});
    services::SetQuorrel(nullptr);
    services::SetBusyIndicator({});
    ViewLayer() = TViewLayer{};
    // Only the named callbacks of the view control are emptied, whereas the view layer above is
    // replaced whole.
    ViewControl().FreeAllViews = {};
    ViewControl().CreateViewComponents = {};
    ViewControl().ApplyFieldRestructure = {};
    ViewControl().UndoFieldRestructure = {};
    ViewControl().DropFieldColumn = {};
    // Also drops FullRebuild, which holds this object's address.
    core::Customize() = core::CustomizeHooks{};
}

}  // namespace app
