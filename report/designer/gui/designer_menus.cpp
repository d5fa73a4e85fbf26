// The designer window's menus, toolbars and status bar (same class as designer_commands.cpp,
// split by what it holds): the main menu's items with their texts and enabled states, the
// docks, toolbars and palettes with the Edit toolbar's value and text boxes, and the status
// panels.

#include "report/designer/gui/designer_window.h"

#include "report/designer/docking/designer_bars.h"
#include "report/designer/gui/design_dialog_commands.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/doc_history.h"
#include "report/designer/gui/palette_buttons.h"
#include "report/designer/gui/ruler.h"
#include "report/model/band_classes.h"
#include "report/model/custom_data_pipeline.h"
#include "report/model/graphic_components.h"
#include "report/model/pipeline_field.h"
#include "report/model/palette_registry.h"
#include "report/model/region.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/subreport.h"
#include "report/output/dialog_registry.h"
#include "report/output/gui/viewer.h"
#include "report/output/wizard.h"
#include "report/page/printer_setup.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/base/exception.h"
#include "platform/base/scope_exit.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"
#include "platform/stream/value_reader.h"
#include "platform/stream/value_writer.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/help.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSet>
#include <QStatusBar>
#include <QTabBar>

namespace {

// Looks a text up by message number at each call and keeps no copy, so a text set through it
// changes with the language only when LanguageChanged or a refresh sets it again.
QString caption(int n) { return ppGetMessageText(n); }

/// The band types of the Report menu's band toggles.
struct BandToggle {
    // The object name of the menu item, by which MenuItem finds it again.
    const char* name;
    // The message number of the item's text, passed to caption.
    int text;
    TppBandType type;
};
// One row drives the whole life of a toggle: buildMenus makes the item from it, LanguageChanged
// sets its text and menuOpening its enabled state and check mark. A new band type therefore needs
// just a new row here, with an object name no other item uses.
const BandToggle kBandToggles[] = {
    {"mniReportTitle", 150, TppBandType::btTitle},     {"mniReportSummary", 149, TppBandType::btSummary},
    {"mniReportHeader", 193, TppBandType::btHeader},   {"mniReportFooter", 190, TppBandType::btFooter},
    {"mniReportPageStyle", 691, TppBandType::btPageStyle},
};

/// The dialog forms a menu item needs; the item is enabled only while one is registered.
bool formRegistered(const char* aAbstractClass) {
    // The registry is asked at the moment of the call, so a form registered after the menus were
    // built enables its item the next time the menu opens.
    return report::ppGetFormClass(QString::fromLatin1(aAbstractClass)) != nullptr;
}

}  // namespace

// Menus ---------------------------------------------------------------------------------------

QAction* TppDesignerWindow::MenuItem(const QString& aName) const { return findChild<QAction*>(aName); }

// Searches all descendants of the window by object name and gives null for an unknown one. A
// submenu has two names: "mnuUnits" is the QMenu found here, while "mniReportUnits" is the action
// that opens it and is found by MenuItem.
QMenu* TppDesignerWindow::Menu(const QString& aName) const { return findChild<QMenu*>(aName); }

// Creates the items without texts and lets LanguageChanged fill them in at the end. The toolbar
// manager must exist before this runs, because its toolbar list becomes a submenu of View; so must
// the page and report tabs, which LanguageChanged writes to.
void TppDesignerWindow::buildMenus() {
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("mnuMain"));
    setMenuBar(m_menuBar);
    // Makes a top-level menu. The object name does double duty: lookups use it, and menuOpening
    // picks its branch by it, so renaming a menu here without changing that method would leave its
    // items with stale states.
    auto menu = [this](const char* name, int group) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        m->setProperty("GroupIndex", group);
        m_menuBar->addMenu(m);
        connect(m, &QMenu::aboutToShow, this, [this, m] { menuOpening(m); });
        return m;
    };
    // Makes one item and ties it to its command. The window is the parent of the action, which is
    // what lets MenuItem find it and what frees it; the returned pointer lets the caller set
    // further properties such as checkable.
    auto item = [this](QMenu* m, const char* name, std::function<void()> command, QKeySequence key = {}) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        // With window context the shortcut works while the menu is closed, as long as the action
        // is enabled. The enabled state it obeys is the one menuOpening set last, which is why
        // UpdateMenus can refresh the states without a menu being opened.
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        m->addAction(a);
        // A failure of a command is told in its own words; nothing reaches the event loop.
        connect(a, &QAction::triggered, this, [this, command = std::move(command)] { ui::RunGuarded(this, command); });
        return a;
    };
    QMenu* file = menu("mniFile", 10);
    item(file, "mniFileNew", [this] { FileNew(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    item(file, "mniFileNewReport", [this] { FileNewReport(); });
    item(file, "mniFileOpen", [this] { FileOpen(); }, QKeySequence(Qt::CTRL | Qt::Key_O));
    item(file, "mniFileClose", [this] { FileClose(); });
    file->addSeparator();
    item(file, "mniFileSave", [this] { FileSave(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    item(file, "mniFileSaveAs", [this] { FileSaveAs(); });
    // The development tool's own items; removeDevelopmentItems takes them out again.
    file->addSeparator()->setObjectName(QStringLiteral("mniFileLine2"));
    item(file, "mniFileSaveForm", [] {});
    QAction* subSep = file->addSeparator();
    // This separator and the next are named so that menuOpening can hide them together with the
    // items they set apart; otherwise a bare line would stay in the menu.
    subSep->setObjectName(QStringLiteral("mniFileSubreportSeparator"));
    item(file, "mniFileLoadSubreport", [this] { LoadSubreport(); });
    item(file, "mniFileSaveSubreport", [this] { SaveSubreport(); });
    QAction* fileSep = file->addSeparator();
    fileSep->setObjectName(QStringLiteral("mniFileFileSeparator"));
    // The first pair of file commands acts on the main report and the second on the report being
    // edited. The lambdas capture the window, not the report, so they use whichever report is set
    // when the item is clicked.
    item(file, "mniFileLoadFromFile", [this] { LoadFromFile(m_mainReport); });
    item(file, "mniFileSaveToFile", [this] { SaveToFile(m_mainReport); });
    item(file, "mniFileLoadSubreportFromFile", [this] { LoadFromFile(m_currentReport); });
    item(file, "mniFileSaveSubReportToFile", [this] { SaveToFile(m_currentReport); });
    file->addSeparator();
    item(file, "mniFilePageSetup", [this] { PageSetup(); });
    item(file, "mniFilePrint", [this] { PrintReport(); }, QKeySequence(Qt::CTRL | Qt::Key_P));
    item(file, "mniFilePrintToFileSetup", [this] { PrintToFileSetup(); });

    QMenu* edit = menu("mniEdit", 20);
    item(edit, "mniEditUndo", [this] { Undelete(); });
    item(edit, "mniEditRedo", [] {})->setEnabled(false);
    edit->addSeparator();
    item(edit, "mniEditCut", [this] { CutSelection(); }, QKeySequence(Qt::CTRL | Qt::Key_X));
    item(edit, "mniEditCopy", [this] { CopySelection(); }, QKeySequence(Qt::CTRL | Qt::Key_C));
    item(edit, "mniEditPaste", [this] { PasteSelection(); }, QKeySequence(Qt::CTRL | Qt::Key_V));
    item(edit, "mniEditDelete", [this] { DeleteSelection(); }, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    item(edit, "mniEditSelectAll", [this] { SelectAll(); }, QKeySequence(Qt::CTRL | Qt::Key_A));
    edit->addSeparator();
    item(edit, "mniEditBringToFront", [this] { BringSelectionToFront(); });
    item(edit, "mniEditSendToBack", [this] { SendSelectionToBack(); });

    QMenu* view = menu("mniView", 30);
    // The submenu belongs to the toolbar manager; what gets the name here is the action that
    // addMenu returns for it.
    QAction* toolbars = view->addMenu(m_toolbarManager->ToolbarsMenu());
    toolbars->setObjectName(QStringLiteral("mniViewToolbars"));
    item(view, "mniViewRulers", [this] { toggleRulers(); });
    MenuItem(QStringLiteral("mniViewRulers"))->setCheckable(true);
    // The mark set here is a starting value. Later openings of the View menu take it from
    // m_rulersVisible.
    MenuItem(QStringLiteral("mniViewRulers"))->setChecked(true);
    item(view, "mniViewGridOptions", [this] { GridOptions(); });
    item(view, "mniViewShowData", [this] {
        if (!m_currentReport) return;
        // The report, its bands and their components show data or their field names alike
        // (each reads its own state); their pictures are drawn again.
        const bool show = (m_currentReport->State() & ppsShowData) == 0;
        // The direction is decided once, from the current report's own bit, and then applied to
        // report, bands and components alike. If the report's bit is clear while one component
        // already has it set, all of them end up set, so mixed states even out instead of being
        // flipped one by one.
        const auto apply = [show](TppCommunicator* aObject) {
            if (show) aObject->AddState(ppsShowData);
            else aObject->RemoveState(ppsShowData);
        };
        apply(m_currentReport);
        for (int i = 0; i < m_currentReport->BandCount(); ++i) {
            TppBand* band = m_currentReport->Bands(i);
            apply(band);
            for (int k = 0; k < band->ObjectCount(); ++k) {
                apply(band->Objects(k));
                band->Objects(k)->InvalidateDesignControl();
            }
        }
        // The invalidated component pictures are redrawn with this repaint, requested once after
        // the loops instead of once per component.
        m_workspace->update();
    })->setCheckable(true);
    view->addSeparator()->setObjectName(QStringLiteral("mniViewLine3"));
    item(view, "mniViewObjectInspector", [] {});

    QMenu* rep = menu("mniReport", 40);
    item(rep, "mniReportData", [this] { ReportData(); });
    rep->addSeparator();
    for (const BandToggle& t : kBandToggles) {
        const int type = int(t.type);
        QAction* a = item(rep, t.name, [] {});
        a->setCheckable(true);
        a->setProperty("Text", t.text);
        // Commands given to the item helper take no argument, but ToggleBand needs the new check
        // state. The empty command's connection is therefore dropped and replaced by one that
        // receives the bool of `triggered`: checking an item passes true, unchecking it passes
        // false.
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, [this, type](bool on) { ToggleBand(type, on); });
    }
    rep->addSeparator();
    item(rep, "mniReportGroups", [this] { ReportGroups(); }, QKeySequence(Qt::CTRL | Qt::Key_G));
    rep->addSeparator();
    // An action group is exclusive by default, so checking Portrait clears Landscape and the
    // reverse. The pass and unit groups below rely on the same behaviour.
    auto* orientation = new QActionGroup(this);
    for (const auto& [name, o] : {std::pair{"mniReportPortrait", TPrinterOrientation::poPortrait},
                                  std::pair{"mniReportLandscape", TPrinterOrientation::poLandscape}}) {
        // `o = o` makes a real variable of the structured binding, which a C++17 lambda cannot
        // capture directly. The comparison inside keeps a click on the orientation already in
        // force from marking the report as modified.
        QAction* a = item(rep, name, [this, o = o] {
            if (m_currentReport && m_currentReport->PrinterSetup()->Orientation() != o) {
                m_currentReport->PrinterSetup()->SetOrientation(o);
                Modified();
            }
        });
        a->setCheckable(true);
        orientation->addAction(a);
    }
    rep->addSeparator();
    // The command flips the main report's own flag and does not read the item's check mark.
    // menuOpening later sets the mark from that flag, so the report remains the source of the
    // value.
    QAction* cache = item(rep, "mniReportCachePages", [this] {
        if (m_mainReport) m_mainReport->SetCachePages(!m_mainReport->CachePages());
    });
    cache->setCheckable(true);
    cache->setChecked(true);
    auto* pass = new QMenu(this);
    pass->setObjectName(QStringLiteral("mnuPassSetting"));
    QAction* passItem = rep->addMenu(pass);
    passItem->setObjectName(QStringLiteral("mniReportPassSetting"));
    auto* passGroup = new QActionGroup(this);
    // The tag is cast straight to TppPassSettingType, so 0 and 1 have to remain the values of
    // psOnePass and psTwoPass, the two names menuOpening compares against when it sets the check
    // marks.
    for (const auto& [name, tag] : {std::pair{"mniPassSettingOnePass", 0}, std::pair{"mniPassSettingTwoPass", 1}}) {
        QAction* a = item(pass, name, [this, tag = tag] {
            if (m_mainReport) m_mainReport->SetPassSetting(TppPassSettingType(tag));
        });
        a->setCheckable(true);
        a->setProperty("Tag", tag);
        passGroup->addAction(a);
    }
    auto* units = new QMenu(this);
    units->setObjectName(QStringLiteral("mnuUnits"));
    QAction* unitsItem = rep->addMenu(units);
    unitsItem->setObjectName(QStringLiteral("mniReportUnits"));
    auto* unitGroup = new QActionGroup(this);
    // The items stand in menu order, not in the order of the enum, so each carries its TppUnitType
    // value as a tag. Choosing Inches, for example, passes 1 to SetUnits, and at the next opening
    // the item whose tag equals int(Units()), again 1, gets the check mark.
    for (const auto& [name, unit] : {std::pair{"mniUnitsScreenPixels", 0}, std::pair{"mniUnitsPrinterPixels", 3},
                                     std::pair{"mniUnitsInches", 1}, std::pair{"mniUnitsMillimeters", 2},
                                     std::pair{"mniUnitsThousandthsOfMM", 4}}) {
        QAction* a = item(units, name, [this, unit = unit] {
            if (m_currentReport) m_currentReport->SetUnits(TppUnitType(unit));
            // The status bar prints positions and sizes in the report's units, so its numbers have
            // to be worked out again after a change.
            refreshStatusBar();
        });
        a->setCheckable(true);
        a->setProperty("Tag", unit);
        unitGroup->addAction(a);
    }
    // Opening this submenu refreshes its own check marks. The pass submenu has no such connection,
    // because its marks are set along with the rest of the Report menu.
    connect(units, &QMenu::aboutToShow, this, [this, units] { menuOpening(units); });
    QMenu* help = menu("mniHelp", 50);
    item(help, "mniHelpContents", [this] { HelpTopics(); });
    item(help, "mniHelpAbout", [this] { About(); });
    // Has to come last: texts are assigned by looking items up by name, and the two submenus are
    // used there without a null test.
    LanguageChanged();
}

// Deleting a QAction also takes it out of its menu. Deleting null does nothing, so a second call
// is harmless. Afterwards MenuItem returns null for these four names, which the `enable`, `show`
// and `set` helpers all tolerate.
void TppDesignerWindow::removeDevelopmentItems() {
    // Saving the form and the object inspector serve only the development tool: the end-user
    // designer never shows them.
    for (const char* name : {"mniFileLine2", "mniFileSaveForm", "mniViewLine3", "mniViewObjectInspector"})
        delete MenuItem(QString::fromLatin1(name));
}

// Gives the menus, sheet tabs and status bar their texts in the current language. It does nothing
// before the menu bar exists or while m_restoring is set, so the texts stay as they were until a
// call made after that flag is cleared.
void TppDesignerWindow::LanguageChanged() {
    if (!m_menuBar || m_restoring) return;
    // Without a main report the manager receives language index 0.
    if (m_toolbarManager) m_toolbarManager->LanguageChanged(m_mainReport ? m_mainReport->LanguageIndex() : 0);
    // One name may belong to an action or to a menu, so both are tried, and a name that matches
    // neither is skipped. Top-level menus such as "mniFile" are reached through setTitle, ordinary
    // items through setText.
    const auto set = [this](const char* name, const QString& text) {
        if (QAction* a = MenuItem(QString::fromLatin1(name))) a->setText(text);
        if (QMenu* m = Menu(QString::fromLatin1(name))) m->setTitle(text);
    };
    set("mniFile", caption(131));
    set("mniFileNew", caption(133) + QStringLiteral("..."));
    // The ellipsis tells the user that a dialog will follow, so it is added only when the blank
    // report wizard has a class to open. menuOpening works the text out again, since the wizard
    // can be registered or changed later.
    const TppWizardClass* blank = ppGetBlankReportWizard();
    set("mniFileNewReport", caption(572) + (blank && blank->Class ? QStringLiteral("...") : QString()));
    set("mniFileOpen", caption(134));
    set("mniFileClose", caption(132));
    set("mniFileSave", caption(138));
    set("mniFileSaveAs", caption(139));
    set("mniFileLoadSubreport", caption(696));
    set("mniFileSaveSubreport", caption(697));
    set("mniFileLoadFromFile", caption(698));
    set("mniFileSaveToFile", caption(699));
    set("mniFileLoadSubreportFromFile", caption(700));
    set("mniFileSaveSubReportToFile", caption(1101));
    set("mniFilePageSetup", caption(135));
    set("mniFilePrint", caption(136));
    set("mniFilePrintToFileSetup", caption(137));
    set("mniEdit", caption(120));
    set("mniEditUndo", caption(129));
    set("mniEditRedo", caption(126));
    set("mniEditCut", caption(123));
    set("mniEditCopy", caption(122));
    set("mniEditPaste", caption(125));
    set("mniEditDelete", caption(124));
    set("mniEditSelectAll", caption(127));
    set("mniEditBringToFront", caption(121));
    set("mniEditSendToBack", caption(128));
    set("mniView", caption(155));
    set("mniViewToolbars", caption(499));
    m_toolbarManager->ToolbarsMenu()->setTitle(caption(499));
    set("mniViewRulers", caption(158));
    set("mniViewGridOptions", caption(344) + QStringLiteral("..."));
    set("mniViewShowData", caption(159));
    set("mniReport", caption(145));
    set("mniReportData", caption(394));
    // The band items take their message numbers from the same table that created them.
    for (const BandToggle& t : kBandToggles) set(t.name, caption(t.text));
    set("mniReportGroups", caption(146));
    set("mniReportPortrait", caption(148));
    set("mniReportLandscape", caption(147));
    set("mniReportCachePages", caption(1113));
    set("mniReportPassSetting", caption(1114));
    // This lookup and the one for "mnuUnits" are not tested for null, so both submenus must have
    // been created, under these exact names, before the method runs past its first line.
    Menu(QStringLiteral("mnuPassSetting"))->setTitle(caption(1114));
    set("mniPassSettingOnePass", caption(1115));
    set("mniPassSettingTwoPass", caption(1116));
    set("mniReportUnits", caption(151));
    Menu(QStringLiteral("mnuUnits"))->setTitle(caption(151));
    set("mniUnitsScreenPixels", caption(387));
    set("mniUnitsPrinterPixels", caption(388));
    set("mniUnitsInches", caption(152));
    set("mniUnitsMillimeters", caption(153));
    set("mniUnitsThousandthsOfMM", caption(389));
    set("mniHelp", caption(142));
    set("mniHelpContents", caption(144));
    set("mniHelpAbout", caption(143));
    // The sheets are located by their widgets and not by fixed positions, so the texts stay right
    // if the order of the tabs changes.
    m_pages->setTabText(m_pages->indexOf(m_designSheet), caption(185));
    m_pages->setTabText(m_pages->indexOf(m_previewSheet), caption(186));
    // Tab 0 stands for the main report; menuOpening treats a higher index as a subreport. The
    // other tabs keep the texts they have.
    if (m_reportTabs->count() > 0) m_reportTabs->setTabText(0, caption(374));
    // The panels mix translated labels with values, so they are composed anew.
    refreshStatusBar();
}

// Brings states and check marks up to date without opening a menu, which matters for shortcuts.
// Help is not in the list, so the state of About is set when that menu opens.
void TppDesignerWindow::UpdateMenus() {
    for (const char* name : {"mniFile", "mniEdit", "mniView", "mniReport", "mnuUnits"}) menuOpening(Menu(QString::fromLatin1(name)));
}

// Sets the items of one menu from the current state of the reports, just before it is shown or
// when UpdateMenus asks. The object name selects the branch; a null menu or an unknown name
// changes nothing. Checks are read from the reports and the window, not remembered here.
void TppDesignerWindow::menuOpening(QMenu* aMenu) {
    if (!aMenu) return;
    const QString name = aMenu->objectName();
    auto enable = [this](const char* item, bool on) {
        if (QAction* a = MenuItem(QString::fromLatin1(item))) a->setEnabled(on);
    };
    auto show = [this](const char* item, bool on) {
        if (QAction* a = MenuItem(QString::fromLatin1(item))) a->setVisible(on);
    };
    if (name == QLatin1String("mniFile")) {
        // A template kept in a file can always be saved, so its database settings are not asked
        // for. One kept in a database needs valid settings. With no current report the value stays
        // false, which disables Open along with Save and Save As.
        bool canSave = false;
        bool toDatabase = false;
        if (m_currentReport) {
            TppReportTemplate* t = m_currentReport->Template();
            toDatabase = t->SaveTo() == TppSaveToType::stDatabase;
            // Checking the settings can throw. That counts as "cannot save", so the menu still
            // opens, with the three items disabled.
            try {
                canSave = !toDatabase || t->IsDatabaseSettingsValid();
            } catch (const std::exception&) {
                canSave = false;
            }
        }
        for (const char* item : {"mniFileOpen", "mniFileSave", "mniFileSaveAs"}) enable(item, canSave);
        // The separate file commands are offered as an extra way out for templates that live in a
        // database, and only if AllowSaveToFile permits it. For a template already kept in a file
        // they are hidden.
        const bool fileItems = AllowSaveToFile && toDatabase;
        for (const char* item : {"mniFileLoadFromFile", "mniFileSaveToFile", "mniFileFileSeparator"}) show(item, fileItems);
        // A subreport is being edited when the report tabs are visible and a tab after the first
        // is current. With tab 2 current and a file-based template, the subreport load and save
        // items appear, but their "file" variants stay hidden because fileItems is false.
        const bool child = m_reportTabs->isVisible() && m_reportTabs->currentIndex() > 0;
        for (const char* item : {"mniFileLoadSubreport", "mniFileSaveSubreport", "mniFileSubreportSeparator"}) show(item, child);
        for (const char* item : {"mniFileLoadSubreportFromFile", "mniFileSaveSubReportToFile"}) show(item, child && fileItems);
        const TppWizardClass* blank = ppGetBlankReportWizard();
        if (QAction* a = MenuItem(QStringLiteral("mniFileNewReport")))
            a->setText(caption(572) + (blank && blank->Class ? QStringLiteral("...") : QString()));
        enable("mniFileNew", m_currentReport && report::ppGetFormClass(QString::fromLatin1(TppCustomNewDialog::kClassName)));
        // The wizard entry itself is enough to enable the item. Its Class decides just the
        // ellipsis, so an entry without a class gives an enabled item without dots.
        enable("mniFileNewReport", m_currentReport && blank);
        enable("mniFilePageSetup", m_currentReport && formRegistered("TppCustomPageSetupDialog"));
        enable("mniFilePrintToFileSetup", m_currentReport && formRegistered("TppCustomPrintToFileSetupDialog"));
        enable("mniFilePrint", m_mainReport != nullptr);
    } else if (name == QLatin1String("mniEdit")) {
        // The Edit menu serves two targets, the toolbar's text box and the selected components.
        // The box is recognized by the object name of the focus widget, so that name must be kept;
        // the focus widget can be null and is tested first.
        const bool textFocused = m_toolbarManager && QApplication::focusWidget() &&
                                 QApplication::focusWidget()->objectName() == QLatin1String("TextBox");
        const QMimeData* data = QApplication::clipboard()->mimeData();
        // With the text box focused, any text on the clipboard can be pasted. Otherwise the
        // clipboard must hold the designer's own format, so plain text copied from another program
        // leaves Paste disabled.
        enable("mniEditPaste", data && (textFocused ? data->hasText() : data->hasFormat(ClipboardMimeType())));
        if (QAction* a = MenuItem(QStringLiteral("mniEditUndo"))) {
            // Undo has three outcomes. With the text box focused and m_editUndoText filled, it
            // shows message 130 and is enabled; with the box focused and that text empty, it shows
            // 129 and is disabled; without the focus it shows 129 and follows m_undoAvailable.
            a->setText(textFocused && !m_editUndoText.isEmpty() ? caption(130) : caption(129));
            a->setEnabled(textFocused ? !m_editUndoText.isEmpty() : m_undoAvailable);
        }
    } else if (name == QLatin1String("mniView")) {
        if (QAction* a = MenuItem(QStringLiteral("mniViewRulers"))) a->setChecked(m_rulersVisible);
        if (QAction* a = MenuItem(QStringLiteral("mniViewShowData"))) {
            a->setEnabled(m_currentReport != nullptr);
            // Reads the same bit of the current report that the Show Data command tests, so the
            // mark predicts what the next click will do: checked means the bit will be removed.
            a->setChecked(m_currentReport && (m_currentReport->State() & ppsShowData) != 0);
        }
        enable("mniViewGridOptions", m_mainReport && formRegistered("TppCustomGridDialog"));
    } else if (name == QLatin1String("mniReport")) {
        for (const BandToggle& t : kBandToggles)
            if (QAction* a = MenuItem(QString::fromLatin1(t.name))) {
                a->setEnabled(m_currentReport != nullptr);
                // A band is present when GetBand returns non-null. setChecked emits `toggled` but
                // not `triggered`, so bringing the mark up to date here does not run ToggleBand
                // and add or remove a band.
                a->setChecked(m_currentReport && m_currentReport->GetBand(t.type));
            }
        // Page caching and the pass setting are stored in the main report, so they are disabled
        // while a subreport is edited. Their marks are still set below from the main report.
        const bool main = m_currentReport && m_currentReport == m_mainReport;
        enable("mniReportCachePages", main);
        enable("mniReportPassSetting", main);
        if (m_mainReport) {
            MenuItem(QStringLiteral("mniReportCachePages"))->setChecked(m_mainReport->CachePages());
            MenuItem(QStringLiteral("mniPassSettingOnePass"))->setChecked(m_mainReport->PassSetting() == TppPassSettingType::psOnePass);
            MenuItem(QStringLiteral("mniPassSettingTwoPass"))->setChecked(m_mainReport->PassSetting() == TppPassSettingType::psTwoPass);
        }
        if (m_currentReport) {
            const bool portrait = m_currentReport->PrinterSetup()->Orientation() == TPrinterOrientation::poPortrait;
            MenuItem(QStringLiteral("mniReportPortrait"))->setChecked(portrait);
            MenuItem(QStringLiteral("mniReportLandscape"))->setChecked(!portrait);
        }
        enable("mniReportData", m_currentReport && formRegistered("TppCustomDataDialog"));
        enable("mniReportGroups", m_currentReport && formRegistered("TppCustomGroupDialog"));
        enable("mniReportPortrait", m_currentReport != nullptr);
        enable("mniReportLandscape", m_currentReport != nullptr);
        // Keeps the unit marks right for UpdateMenus as well, where the submenu itself is not
        // opened.
        menuOpening(Menu(QStringLiteral("mnuUnits")));
    } else if (name == QLatin1String("mnuUnits")) {
        // Without a current report the condition is false for each item, so no unit is marked.
        for (QAction* a : aMenu->actions())
            a->setChecked(m_currentReport && int(m_currentReport->Units()) == a->property("Tag").toInt());
    } else if (name == QLatin1String("mniHelp")) {
        enable("mniHelpAbout", formRegistered("TppCustomAboutDialog"));
    }
}

// Toolbars ------------------------------------------------------------------------------------

void TppDesignerWindow::buildToolbars() {
    // Makes a dock owned by the window and named for later lookup.
    auto dock = [this](TppDockPosition p, const char* name) {
        auto* d = new TppDock(this, p);
        d->setObjectName(QString::fromLatin1(name));
        return d;
    };
    TppDock* top = dock(ppdpTop, "TopDock");
    TppDock* bottom = dock(ppdpBottom, "BottomDock");
    TppDock* left = dock(ppdpLeft, "LeftDock");
    TppDock* right = dock(ppdpRight, "RightDock");
    // The menus need this manager for their toolbar list, so buildToolbars has to run before
    // buildMenus.
    m_toolbarManager = new TppToolbarManager(this);
    m_toolbarManager->setObjectName(QStringLiteral("ToolbarManager"));
    m_toolbarManager->IniFileName = SettingsFileName();
    m_toolbarManager->SetDocks(top, bottom, left, right);
    // A default format for the time before a text component has been selected. refreshToolbars
    // later overwrites it with the selection's font, and showCurrentFormat puts whatever it holds
    // back on the toolbar.
    m_currentFont = std::make_unique<TppFont>();
    m_currentFont->SetName(QStringLiteral("Arial"));
    m_currentFont->SetSize(10);
    // Comes after the docks and the font are set up. It uses the toolbars it looks up by name
    // without testing them, so the manager must have them by this point.
    wireToolbars();
}

// A call made before buildToolbars has no effect and the list is not remembered.
void TppDesignerWindow::SetHiddenPaletteClasses(const QStringList& aClassNames) {
    if (m_toolbarManager) m_toolbarManager->SetHiddenClasses(aClassNames);
}

// Connects the toolbar controls to the same commands the menus use. The handlers capture plain
// pointers to the toolbars, so toolbars that were replaced later would need wiring again.
void TppDesignerWindow::wireToolbars() {
    TppToolbarManager* tm = m_toolbarManager;
    // A click on a component button creates nothing here; it just records the class name in
    // m_paletteClass.
    tm->OnComponentButton = [this](const QString& aClass) { m_paletteClass = aClass; };
    bindTreeWindows();
    auto* standard = qobject_cast<TppStandardToolbar*>(tm->FindToolbarWidget(QStringLiteral("Standard")));
    standard->New->OnClick = [this] { FileNew(); };
    standard->Open->OnClick = [this] { FileOpen(); };
    standard->Save->OnClick = [this] { FileSave(); };
    standard->PageSetup->OnClick = [this] { PageSetup(); };
    standard->Print->OnClick = [this] { PrintReport(); };
    // Preview is a page of the same tab widget, so the button simply switches to it.
    standard->PrintPreview->OnClick = [this] { m_pages->setCurrentWidget(m_previewSheet); };
    standard->Cut->OnClick = [this] { CutSelection(); };
    standard->Copy->OnClick = [this] { CopySelection(); };
    standard->Paste->OnClick = [this] { PasteSelection(); };
    auto* format = qobject_cast<TppFormatToolbar*>(tm->FindToolbarWidget(QStringLiteral("Format")));
    // `textActivated` is sent when the user picks an entry, not when code changes the box. That
    // lets refreshToolbars show the selection's font without applying it back to the components.
    connect(format->FontName, &QComboBox::textActivated, this, [this] { FontNameChanged(); });
    connect(format->FontSize, &QComboBox::textActivated, this, [this] { FontSizeChanged(); });
    // Covers a size typed by hand, which need not be in the list.
    connect(format->FontSize->lineEdit(), &QLineEdit::returnPressed, this, [this] { FontSizeChanged(); });
    format->FontNameButton->OnClick = [this, format] {
        format->FontName->SetFontName(format->FontNameButton->Font()->Name());
        FontNameChanged();
    };
    // Copies the button's size into the box and then calls the handler itself, because changing
    // the edit text from code does not send `textActivated`. The font name button above works the
    // same way.
    format->FontSizeButton->OnClick = [this, format] {
        format->FontSize->setEditText(QString::number(format->FontSizeButton->Font()->Size()));
        FontSizeChanged();
    };
    // The three style buttons share one handler and are told apart by index: 0 bold, 1 italic, 2
    // underline.
    format->Bold->OnClick = [this] { FontStyleClicked(0); };
    format->Italic->OnClick = [this] { FontStyleClicked(1); };
    format->Underline->OnClick = [this] { FontStyleClicked(2); };
    format->AlignLeft->OnClick = [this] { AlignmentClicked(TAlignment::taLeftJustify); };
    format->AlignCenter->OnClick = [this] { AlignmentClicked(TAlignment::taCenter); };
    format->AlignRight->OnClick = [this] { AlignmentClicked(TAlignment::taRightJustify); };
    // Clicking the button applies the colour it already shows; picking another from its palette
    // applies the new one. Both read SelectedColor at that moment.
    format->FontColor->OnClick = [this, format] { ApplyFontColor(format->FontColor->SelectedColor()); };
    format->FontColor->OnColorChange = [this, format](QObject*) { ApplyFontColor(format->FontColor->SelectedColor()); };
    // "No colour" is passed as a separate flag because a colour value alone cannot say that the
    // background is to be clear. Fill and line colour below do the same.
    auto highlight = [this, format] {
        ApplyHighlightColor(format->HighlightColor->SelectedColor(), format->HighlightColor->SelectedNoColor());
    };
    format->HighlightColor->OnClick = highlight;
    format->HighlightColor->OnColorChange = [highlight](QObject*) { highlight(); };
    format->BringToFront->OnClick = [this] { BringSelectionToFront(); };
    format->SendToBack->OnClick = [this] { SendSelectionToBack(); };
    auto* draw = qobject_cast<TppDrawToolbar*>(tm->FindToolbarWidget(QStringLiteral("Draw")));
    auto fill = [this, draw] { ApplyFillColor(draw->FillColor->SelectedColor(), draw->FillColor->SelectedNoColor()); };
    draw->FillColor->OnClick = fill;
    draw->FillColor->OnColorChange = [fill](QObject*) { fill(); };
    auto line = [this, draw] { ApplyLineColor(draw->LineColor->SelectedColor(), draw->LineColor->SelectedNoColor()); };
    draw->LineColor->OnClick = line;
    draw->LineColor->OnColorChange = [line](QObject*) { line(); };
    // The thickness palette hands over a width together with a style, whereas the style palette
    // below changes the style alone.
    draw->LineThickness->OnPaletteButtonClick = [this, draw](QObject*) {
        ApplyLineThickness(draw->LineThickness->LineThickness(), draw->LineThickness->LineStyle());
    };
    draw->LineStyle->OnPaletteButtonClick = [this, draw](QObject*) { ApplyLineStyle(draw->LineStyle->LineStyle()); };
    auto* align = qobject_cast<TppActionToolbar*>(tm->FindToolbarWidget(QStringLiteral("Align")));
    // The Align, Size and Nudge toolbars report an action number, which is passed on unchanged, so
    // the numbers of each toolbar and its command have to agree.
    align->OnAction = [this](QObject*, int a) { AlignSelection(a); };
    auto* size = qobject_cast<TppActionToolbar*>(tm->FindToolbarWidget(QStringLiteral("Size")));
    size->OnAction = [this](QObject*, int a) { SizeSelection(a); };
    auto* nudge = qobject_cast<TppActionToolbar*>(tm->FindToolbarWidget(QStringLiteral("Nudge")));
    nudge->OnAction = [this](QObject*, int a) { NudgeSelection(a); };
    auto* edit = qobject_cast<TppEditToolbar*>(tm->FindToolbarWidget(QStringLiteral("Edit")));
    // Both signals stay connected for every component, and m_editKind decides which one counts:
    // editTextChanged acts on kind 0 with each keystroke, editTextCommit on kind 1 when Return is
    // pressed or the box loses focus.
    connect(edit->TextBox, &QLineEdit::textEdited, this, [this](const QString& t) { editTextChanged(t); });
    connect(edit->TextBox, &QLineEdit::editingFinished, this, [this] { editTextCommit(); });
    connect(edit->PipelineBox, &QComboBox::textActivated, this, [this, edit](const QString& aName) {
        if (m_fillingEditor || !m_currentComponent) return;
        // The box holds names, so the list is built again for this component to turn the chosen
        // name back into a pipeline. The toolbar is then refilled, because the fields offered in
        // ValueBox depend on the pipeline.
        TppDataPipelineList list(m_currentComponent);
        m_currentComponent->SetDataPipeline(list.GetDataPipelineForName(aName));
        Q_UNUSED(edit);
        refreshEditToolbar();
        Modified();
    });
    // One box serves three edit kinds: a field of the current pipeline (2), a pipeline (3) or an
    // item of a fixed list (4). The m_fillingEditor test ignores changes made while the toolbar is
    // being filled.
    connect(edit->ValueBox, &QComboBox::textActivated, this, [this](const QString& aText) {
        if (m_fillingEditor || !m_currentComponent) return;
        TppComponent* c = m_currentComponent;
        if (m_editKind == 2) {
            auto* pipeline = qobject_cast<TppCustomDataPipeline*>(c->DataPipeline());
            if (!pipeline) return;
            // The box shows aliases, but the component stores field names. If "Unit Price" is the
            // alias of UnitPrice, then UnitPrice is stored; if the pipeline knows no such alias,
            // the chosen text itself is taken as the field name.
            QString field = pipeline->GetFieldNameForAlias(aText);
            if (field.isEmpty()) field = aText;
            c->SetDataField(field);
            // The optional callback runs after the field has been set, so it sees the new value.
            if (OnAssignField) OnAssignField(c);
        } else if (m_editKind == 4) {
            const stream::PropertyInfo* info = c->StreamProperties().Find(c->DefaultPropName());
            auto* edit = qobject_cast<TppEditToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Edit")));
            // The position in the list is what counts, not the displayed text. Index 2 writes the
            // identifier names.at(2), so DefaultPropItems must list its entries in the same order
            // as info->names. An index outside the names, or a property without a setter, writes
            // nothing.
            const int index = edit ? edit->ValueBox->currentIndex() : -1;
            if (info && info->set && index >= 0 && index < info->names.size())
                info->set(*c, stream::Value::Ident(info->names.at(index)));
        } else if (m_editKind == 3) {
            TppDataPipelineList list(c);
            c->SetDataPipeline(list.GetDataPipelineForName(aText));
        }
        Modified();
    });
}

// Shows the stored format, which need not belong to a selected component.
void TppDesignerWindow::showCurrentFormat() {
    if (!m_toolbarManager) return;
    auto* format = qobject_cast<TppFormatToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Format")));
    if (!format) return;
    format->SetToolbarFont(m_currentFont.get());
    format->SetTextAlignment(m_currentAlignment);
}

void TppDesignerWindow::refreshToolbars() {
    // Nothing is refreshed while updates are being batched (m_updateCount above 0), so a refresh
    // is needed once the count is back to 0. The other tests cover closing down and the time
    // before reports or toolbars exist.
    if (m_destroying || !m_currentReport || !m_mainReport || !m_toolbarManager || m_updateCount > 0) return;
    // Each pointer gets the first selected component of its kind, and the toolbars show that one's
    // values for the whole selection. One component can fill several roles: a selected graphic
    // that is not a line and has no font colour is both filler and graphic.
    TppComponent *text = nullptr, *filler = nullptr, *line = nullptr, *graphic = nullptr;
    for (TppComponent* c : Selection()) {
        if (!text && c->HasFontColor()) text = c;
        // A component with a font colour is left to the highlight palette, and a line has no area
        // to fill, so neither may become the filler.
        if (!filler && !c->HasFontColor() && (c->HasColor() || qobject_cast<TppCustomGraphic*>(c)) && !qobject_cast<TppLine*>(c))
            filler = c;
        if (!line && qobject_cast<TppLine*>(c)) line = c;
        if (!graphic && qobject_cast<TppCustomGraphic*>(c)) graphic = c;
    }
    auto* format = qobject_cast<TppFormatToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Format")));
    auto* draw = qobject_cast<TppDrawToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Draw")));
    // Palettes without a fitting component in the selection are disabled. Line colour is available
    // for either a line or a filler, since both can have an outline.
    draw->LineThickness->SetPaletteEnabled(line != nullptr);
    draw->LineStyle->SetPaletteEnabled(graphic != nullptr);
    format->FontColor->SetPaletteEnabled(text != nullptr);
    format->HighlightColor->SetPaletteEnabled(text != nullptr);
    draw->FillColor->SetPaletteEnabled(filler != nullptr);
    draw->LineColor->SetPaletteEnabled(filler != nullptr || line != nullptr);
    if (text && text->Font()) {
        // Copies the font's values instead of keeping the component's pointer, so the current
        // format survives when that component is deleted.
        m_currentFont->Assign(text->Font());
        m_currentAlignment = text->Alignment();
        format->SetToolbarFont(text->Font());
        format->SetTextAlignment(text->Alignment());
        paint::TColor back;
        // Both variables are filled by GetBackground and have no value before that call.
        bool clear;
        text->GetBackground(back, clear);
        format->SetHighlightPaletteColor(back, clear);
    }
    if (auto* l = qobject_cast<TppLine*>(line)) {
        draw->LineThickness->SetLineThickness(l->Weight());
        draw->LineThickness->SetLineStyle(l->Style());
        draw->LineColor->SetPaletteColor(l->Pen().Color, false);
    }
    if (auto* g = qobject_cast<TppCustomGraphic*>(graphic)) draw->LineStyle->SetLineStyle(g->Pen().Style);
    // Runs after the line has set its colour, so when a line and another graphic are selected
    // together, the palette ends up showing the pen of that other graphic. Clear brush and pen
    // styles are shown as "no colour".
    if (auto* g = qobject_cast<TppCustomGraphic*>(filler)) {
        draw->FillColor->SetPaletteColor(g->Brush().Color, g->Brush().Style == paint::TBrushStyle::bsClear);
        draw->LineColor->SetPaletteColor(g->Pen().Color, g->Pen().Style == paint::TPenStyle::psClear);
    } else if (filler) {
        // A filler that is not a graphic has a background but no pen to read, so the line palette
        // is left as it is.
        paint::TColor back;
        bool clear;
        filler->GetBackground(back, clear);
        draw->FillColor->SetPaletteColor(back, clear);
    }
    refreshEditToolbar();
}

namespace {

/// The text the Edit toolbar shows for a component's default property: its caption, or the
/// published text property of that name (a barcode's Data).
QString textPropertyOf(TppComponent* aComponent, const QString& aName) {
    if (aName == QLatin1String("Caption")) return aComponent->GetCaption();
    // Properties other than Caption are read through the component's published property table. An
    // unknown property, or one without a getter, gives an empty text.
    const stream::PropertyInfo* info = aComponent->StreamProperties().Find(aName);
    return info && info->get ? info->get(*aComponent).AsText() : QString();
}

// The writing counterpart of textPropertyOf. An unknown property or one without a setter is passed
// over silently, so callers that need the stored text have to read it back.
void setTextProperty(TppComponent* aComponent, const QString& aName, const QString& aText) {
    if (aName == QLatin1String("Caption")) {
        aComponent->SetCaption(aText);
        return;
    }
    const stream::PropertyInfo* info = aComponent->StreamProperties().Find(aName);
    if (info && info->set) info->set(*aComponent, stream::Value::Text(aText));
}

}  // namespace

void TppDesignerWindow::refreshEditToolbar() {
    if (!m_toolbarManager) return;
    auto* edit = qobject_cast<TppEditToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Edit")));
    // While this flag is set, the editor handlers ignore changes, so filling the boxes cannot
    // write values back to the component. The scope guard clears it on each of the early returns
    // below.
    m_fillingEditor = true;
    const auto done = base::ScopeExit([this] { m_fillingEditor = false; });
    edit->BeginUpdate();
    // Guards run in reverse order, so EndUpdate happens before m_fillingEditor is cleared, and
    // signals it may cause are still ignored.
    const auto end = base::ScopeExit([edit] { edit->EndUpdate(); });
    QList<TppComponent*> sel = Selection();
    // The toolbar edits one component at a time; an empty or multiple selection gives null and
    // hides the editor.
    TppComponent* c = sel.size() == 1 ? sel.first() : nullptr;
    // The kind selects the editor and its behaviour: 0 is text applied while typing, 1 text
    // applied on commit, 2 a pipeline with a field, 3 a pipeline alone and 4 a fixed list. -1
    // means there is nothing to edit.
    m_editKind = c ? c->DefaultPropEditType() : -1;
    // A field can be chosen only for a data-aware component, and kind 1 below needs the name of a
    // property to write to. Without these the kind falls back to -1.
    if (c && m_editKind == 2 && !c->IsDataAware()) m_editKind = -1;
    if (c && m_editKind == 1 && c->DefaultPropName().isEmpty()) m_editKind = -1;
    if (!c || m_editKind < 0) {
        edit->ShowEditor(nullptr);
        return;
    }
    edit->TextBox->setToolTip(c->GetDefaultPropHint());
    if (m_editKind == 0 || m_editKind == 1) {
        const QString prop = c->DefaultPropName();
        edit->TextBox->setText(textPropertyOf(c, prop));
        edit->ShowEditor(edit->TextBox);
        return;
    }
    if (m_editKind == 4) {
        // A list the component supplies; the property is the ordinal of the chosen item.
        edit->ValueBox->clear();
        edit->ValueBox->setToolTip(c->GetDefaultPropHint());
        edit->ValueBox->addItems(c->DefaultPropItems());
        const stream::PropertyInfo* info = c->StreamProperties().Find(c->DefaultPropName());
        // Translates the stored identifier into a position: with names a, b, c and the value b the
        // index is 1. A value not among the names gives -1, which leaves the box without a choice.
        edit->ValueBox->setCurrentIndex(info && info->get ? int(info->names.indexOf(info->get(*c).AsText())) : -1);
        edit->ShowEditor(edit->ValueBox);
        return;
    }
    TppDataPipelineList list(c);
    if (m_editKind == 2) {
        edit->PipelineBox->clear();
        edit->PipelineBox->setToolTip(caption(606));
        for (int i = 0; i < list.Count(); ++i) edit->PipelineBox->addItem(list.Names(i));
        // Stays -1 when the component's pipeline is not in the list, so the box shows no choice
        // instead of a wrong one.
        int current = -1;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i) == c->DataPipeline()) current = i;
        edit->PipelineBox->setCurrentIndex(current);
        edit->ValueBox->clear();
        if (auto* pipeline = qobject_cast<TppCustomDataPipeline*>(c->DataPipeline())) {
            QStringList aliases;
            pipeline->GetFieldAliases(aliases);
            // Sorting has to come before the box is filled and the index looked up, because both
            // must refer to the same order.
            aliases.sort(Qt::CaseInsensitive);
            edit->ValueBox->addItems(aliases);
            edit->ValueBox->setCurrentIndex(aliases.indexOf(pipeline->GetFieldAlias(c->DataField())));
        }
        edit->ShowEditor(edit->PipelineBox);
    } else {
        // Here the pipeline itself is the value being chosen, so its names go into ValueBox, and
        // the handler turns the chosen name back into a pipeline.
        edit->ValueBox->clear();
        for (int i = 0; i < list.Count(); ++i) edit->ValueBox->addItem(list.Names(i));
        edit->ShowEditor(edit->ValueBox);
    }
}

// Applies text as it is typed, for kind 0. The bounds are recalculated after the text is set,
// since the component's size may depend on it.
void TppDesignerWindow::editTextChanged(const QString& aText) {
    if (m_fillingEditor || !m_currentComponent || m_editKind != 0) return;
    TppComponent* c = m_currentComponent;
    const QString prop = c->DefaultPropName();
    setTextProperty(c, prop, aText);
    recalcBounds();
    Modified();
}

void TppDesignerWindow::editTextCommit() {
    if (m_fillingEditor || !m_currentComponent || m_editKind != 1) return;
    auto* edit = qobject_cast<TppEditToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Edit")));
    TppComponent* c = m_currentComponent;
    const QString prop = c->DefaultPropName();
    const QString text = edit->TextBox->text();
    // The box also finishes editing when it just loses the focus. Returning on an unchanged text
    // keeps that from marking the report as modified.
    if (text == textPropertyOf(c, prop)) return;
    setTextProperty(c, prop, text);
    m_fillingEditor = true;
    // Reads the text back from the component, so the box shows what was really stored if the
    // property altered or refused the input.
    edit->TextBox->setText(textPropertyOf(c, prop));
    m_fillingEditor = false;
    recalcBounds();
    Modified();
}

// Status bar ----------------------------------------------------------------------------------

void TppDesignerWindow::refreshStatusBar() {
    // Five panels are needed: the selection and four measures. Without a report the first one
    // still changes to message 180, while the others keep their last texts.
    if (!m_currentReport || m_updateCount > 0 || m_statusPanels.size() < 5) {
        if (!m_currentReport && !m_statusPanels.isEmpty()) m_statusPanels[0]->setText(caption(180));
        return;
    }
    QList<TppComponent*> sel = Selection();
    if (sel.isEmpty()) m_statusPanels[0]->setText(caption(180));
    else if (sel.size() == 1) m_statusPanels[0]->setText(caption(269) + QStringLiteral(": ") + sel.first()->GetDescription());
    else m_statusPanels[0]->setText(caption(270) + QStringLiteral(": ") + QString::number(sel.size()));
    const QRect b = sel.isEmpty() ? QRect() : m_bounds->geometry();
    const TppUnitType units = m_currentReport->Units();
    // Converts screen pixels to the report's units by way of thousandths of a millimetre. At 96
    // pixels per inch, 48 pixels become 12700 and show as 0.5 in inches. The format gives up to
    // seven significant digits and drops trailing zeros.
    auto in = [units](int pixels, int selector) {
        const int mm = ppToMMThousandths(TppUnitType::utScreenPixels, selector, nullptr, float(pixels));
        return QString::number(double(ppFromMMThousandths(mm, units, selector, nullptr)), 'g', 7);
    };
    // The vertical position is measured from the top of the band that holds the selection's upper
    // edge: bounds starting at 250 in a band that begins at 200 give 50. It stays 0 when no band
    // is found there.
    int top = 0;
    if (!sel.isEmpty())
        if (TppBand* band = BandAt(b.top())) top = b.top() - BandTop(band);
    m_statusPanels[1]->setText(caption(181) + QStringLiteral(": ") + in(sel.isEmpty() ? 0 : b.left(), report::kHorizontal));
    m_statusPanels[2]->setText(caption(182) + QStringLiteral(": ") + in(top, report::kVertical));
    m_statusPanels[3]->setText(caption(183) + QStringLiteral(": ") + in(b.width(), report::kHorizontal));
    m_statusPanels[4]->setText(caption(184) + QStringLiteral(": ") + in(b.height(), report::kVertical));
}

// Returns the labels' present texts in panel order and does not refresh them first.
QStringList TppDesignerWindow::StatusTexts() const {
    QStringList texts;
    for (QLabel* l : m_statusPanels) texts << l->text();
    return texts;
}
