#pragma once

// The records manager's main window with everything the program gives it at start-up: its
// data module, the search data and the View tables, the View, explorer, tree-note, memo and
// global-update windows, the folder chooser, the shared zip component, the recent-file list,
// and the database tools of services/gui (repair, save as, shortcut, new database, template
// manager and save, start-up wizard, preferences, the library managers, about) behind the
// main window's commands. The dossara program makes one after the start-up initialisation;
// tests make one the same way.

#include "core/gui/main_form.h"
#include "core/main_data_mod.h"
#include "core/search_data.h"
#include "core/view_tables.h"
#include "services/gui/recent_file_list.h"

namespace app {

class RecordsManager {
public:
    RecordsManager();
    /// Takes back every seam it filled, before the windows go.
    ~RecordsManager();
    RecordsManager(const RecordsManager&) = delete;
    RecordsManager& operator=(const RecordsManager&) = delete;

    TMainForm& MainForm() { return m_mainForm; }
    TMainDataMod& Data() { return m_data; }

private:
    TMainForm m_mainForm;
    TMainDataMod m_data{&m_mainForm};
    TSearchData m_searchData{m_data};
    core::ViewTables m_viewTables;
    TRecentFileList m_recent{&m_mainForm};
};

}  // namespace app
