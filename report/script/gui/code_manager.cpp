/*
 * Runs the code workspace of the report designer, a page built the first time it is entered.
 * Entering it replaces the designer's menus and status panels with its own and picks the report to
 * work on; leaving it applies the edited text, saves the tree state and puts the designer's parts
 * back. The list selection drives everything: a change first applies the text of the old program,
 * then loads the selected slot's program and mode into the editor. Code that alters the list
 * itself switches m_listChangeHandling off first and back on afterwards, usually ending with one
 * explicit ShowSelection. The report's code module is created on demand and watched, so its
 * destruction clears the pointers held here.
 */
#include "report/script/gui/code_manager.h"

#include "report/script/code_module.h"
#include "report/script/gui/code_explorer.h"
#include "report/script/gui/code_toolbox.h"
#include "report/script/gui/script_gui_texts.h"
#include "report/script/program.h"
#include "report/designer/gui/designer_window.h"
#include "report/model/custom_report.h"
#include "report/model/report.h"
#include "report/model/subreport.h"
#include "report/model/report_template.h"
#include "report/model/template.h"
#include "report/page/resource_manager.h"

#include "platform/base/exception.h"
#include "platform/settings/ini_file.h"
#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Shared by LoadSettings and SaveSettings; both must use the same section and key names, or a
// saved layout is not found again.
const QString kSection = QStringLiteral("CodeManager");

/// The text with "..." appended when it lacks it.
QString withDots(const QString& aText) {
    return aText.endsWith(QLatin1String("...")) ? aText : aText + QStringLiteral("...");
}

/// The length of a line in the editor with its line break (0 for none), read from the
/// program's kept source without a copy of the whole.
int lineLength(const TraProgram* aProgram, int aLine) {
    // The extra 1 stands for the line break, so a line of 30 characters counts 31. A line index at
    // or past the line count gives 0 and never reaches SourceLine.
    return aLine < aProgram->LineCount() ? int(aProgram->SourceLine(aLine).size()) + 1 : 0;
}

}  // namespace

// TraProgramPopupMenu -----------------------------------------------------------------------------

TraProgramPopupMenu::TraProgramPopupMenu(TraCodeManager* aManager, TraCodeEditor* aEditor, QWidget* aParent)
    : TraCodeEditorPopupMenu(aEditor, aParent), m_manager(aManager) {
    setObjectName(QStringLiteral("TraProgramPopupMenu"));
    // New Function and New Procedure add a program beside those listed (the editor may hold
    // one already): the workspace creates it and the editor shows it.
    for (auto [name, kind] : {std::pair<const char*, int>{"mniNewFunction", 2}, {"mniNewProcedure", 1}}) {
        QAction* item = Item(name);
        // Drops whatever was connected to these two items before, so that a click runs just the
        // handler connected next and not two actions.
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        connect(item, &QAction::triggered, this, [this, kind = kind] {
            ui::RunGuarded(this, [&] {
                // The text being edited must be applied now: CreateProgram turns the list handler
                // off while it moves the selection, so the usual apply on a selection change would
                // not happen.
                m_manager->ApplyEditor();
                m_editor->SlotKind = kind;
                m_manager->CreateProgram(kind);
                QTextDocument* doc = m_editor->Edit()->document();
                // Blocks count from 0, so block 2 is the third line. The caret goes to its end,
                // ready for typing in the body; a source of three lines or fewer leaves the caret
                // where it is.
                if (m_editor->Program() && doc->blockCount() > 3) {
                    QTextCursor c(doc->findBlockByNumber(2));
                    c.movePosition(QTextCursor::EndOfBlock);
                    m_editor->Edit()->setTextCursor(c);
                }
            });
        });
    }
}

// Sets the items from the explorer's selection rather than from the editor's text. Save and Revert
// need a program, a writable editor and unsaved changes together; Delete needs just the first two.
// NewKind hands the selected slot kind on to the New item.
void TraProgramPopupMenu::UpdateItems() {
    TraCodeExplorer* explorer = m_manager->Explorer();
    const int kind = explorer->SelectedKind();
    const bool ro = m_editor->ReadOnly();
    const bool program = explorer->SelectedProgram() != nullptr;
    const bool item = explorer->SelectedItem() != nullptr;
    QAction* newItem = Item("mniNew");
    newItem->setVisible(kind != 1 && kind != 2);
    newItem->setEnabled(!ro && item && !program && kind != 2);
    NewKind = kind;
    // Tests one bit of the option set: with all options on (63) bit 32 is set and the two items
    // work, with 31 they stay grey.
    const bool globals = (explorer->Options() & roEditGlobalsBit) != 0;
    Item("mniNewFunction")->setVisible(kind == 1);
    Item("mniNewProcedure")->setVisible(kind == 1);
    Item("mniNewFunction")->setEnabled(globals);
    Item("mniNewProcedure")->setEnabled(globals);
    Item("mniCompile")->setEnabled(program);
    Item("mniDelete")->setEnabled(program && !ro);
    Item("mniSave")->setEnabled(program && !ro && m_editor->Modified());
    Item("mniRevert")->setEnabled(program && !ro && m_editor->Modified());
}

// TraCodeManagerMenu ------------------------------------------------------------------------------

TraCodeManagerMenu::TraCodeManagerMenu(TraCodeManager* aManager) : QObject(aManager), m_manager(aManager) {
    // The numbers given to addMenu and addItem are message ids, not captions. They are kept in
    // each action's data, and the captions appear when LanguageChanged runs at the end of this
    // constructor. The object names are the keys for Item, bind and UpdateMenu, so a renamed item
    // must be renamed there too.
    setObjectName(QStringLiteral("TraCodeManagerMenu"));
    QMenu* file = addMenu("mniCodeFile", 131);
    addItem(file, "mniCodeFileSave", 138, QKeySequence(Qt::CTRL | Qt::Key_S));
    addItem(file, "mniCodeFileSaveAs", 139);
    addItem(file, "mniCodeFileClose", 132);
    file->addSeparator();
    addItem(file, "mniCodeFileImport", 903);
    addItem(file, "mniCodeFileExport", 902);
    QMenu* edit = addMenu("mniCodeEdit", 120);
    addItem(edit, "mniCodeEditUndo", 130, QKeySequence(Qt::CTRL | Qt::Key_Z));
    edit->addSeparator();
    addItem(edit, "mniCodeEditCut", 123, QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(edit, "mniCodeEditCopy", 122, QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(edit, "mniCodeEditPaste", 125, QKeySequence(Qt::CTRL | Qt::Key_V));
    addItem(edit, "mniCodeEditDelete", 124, QKeySequence(Qt::CTRL | Qt::Key_D));
    addItem(edit, "mniCodeEditSelectAll", 127, QKeySequence(Qt::CTRL | Qt::Key_A));
    QMenu* view = addMenu("mniCodeView", 155);
    addItem(view, "mniCodeViewVariables", 907)->setCheckable(true);
    addItem(view, "mniCodeViewEvents", 901)->setCheckable(true);
    addItem(view, "mniCodeViewModule", 905)->setCheckable(true);
    view->addSeparator()->setObjectName(QStringLiteral("mniCodeViewLine1"));
    addItem(view, "mniCodeViewToolbox", 906)->setCheckable(true);
    addItem(view, "mniCodeViewMessages", 904)->setCheckable(true);
    QMenu* help = addMenu("mniCodeHelp", 142);
    addItem(help, "mniCodeHelpTopics", 144);
    help->addSeparator();
    addItem(help, "mniCodeHelpAbout", 143);

    TraCodeManager* m = m_manager;
    // Looks the action up by name, so it can be used only after the menus above are filled: Item
    // returns null for a name it does not find. The guard wraps the call because an exception must
    // not leave a Qt slot.
    const auto bind = [this](const char* name, std::function<void()> f) {
        connect(Item(QString::fromLatin1(name)), &QAction::triggered, this,
                [this, f = std::move(f)] { ui::RunGuarded(this, [&] { f(); }); });
    };
    bind("mniCodeFileSave", [m] {
        m->ApplyEditor();
        if (m->DesignerWindow() && m->DesignedReport()) m->DesignerWindow()->SaveReport(m->DesignedReport());
    });
    bind("mniCodeFileSaveAs", [m] {
        m->ApplyEditor();
        if (m->DesignerWindow() && m->DesignedReport()) m->DesignerWindow()->SaveReportAs(m->DesignedReport());
    });
    bind("mniCodeFileClose", [m] {
        if (m->Designer()) m->Designer()->close();
    });
    bind("mniCodeFileImport", [m] { m->ImportCode(); });
    bind("mniCodeFileExport", [m] { m->ExportCode(); });
    // Turns an editor operation into a menu command. The focus test runs at the moment of the
    // click or shortcut, so Ctrl+C pressed while another control has the focus does not act on the
    // editor's text.
    const auto editing = [m](void (TraCodeEditor::*op)()) {
        return [m, op] {
            if (m->Editor() && m->Editor()->Focused()) (m->Editor()->*op)();
        };
    };
    bind("mniCodeEditUndo", editing(&TraCodeEditor::Undo));
    bind("mniCodeEditCut", editing(&TraCodeEditor::Cut));
    bind("mniCodeEditCopy", editing(&TraCodeEditor::Copy));
    bind("mniCodeEditPaste", editing(&TraCodeEditor::Paste));
    bind("mniCodeEditDelete", editing(&TraCodeEditor::Delete));
    bind("mniCodeEditSelectAll", editing(&TraCodeEditor::SelectAll));
    // Choosing the view already shown does nothing. Otherwise the text is applied before SetView,
    // while the list item and program it belongs to are still in place.
    const auto view_ = [m](int v) {
        return [m, v] {
            if (m->Explorer() && m->Explorer()->View() != v) {
                m->ApplyEditor();
                m->Explorer()->SetView(v);
            }
        };
    };
    bind("mniCodeViewVariables", view_(0));
    bind("mniCodeViewEvents", view_(1));
    bind("mniCodeViewModule", view_(2));
    bind("mniCodeViewToolbox", [m] { m->ShowToolbox(!m->ToolboxPanel()->isVisible()); });
    bind("mniCodeViewMessages", [m] { m->Editor()->ShowMessages(!m->Editor()->MessagesShown()); });
    bind("mniCodeHelpTopics", [] { script::gui::ShowLibraryHelp(QStringLiteral("Marlisk.HLP"), QString()); });
    bind("mniCodeHelpAbout", [m] {
        std::unique_ptr<TppCustomAboutDialog> form(report::CreateForm<TppCustomAboutDialog>(nullptr));
        // No dialog is shown when no about form could be created.
        if (!form) return;
        report::ppSetFormReport(form.get(), m->DesignedReport());
        form->ShowModal();
    });
    for (QMenu* menu : m_menus)
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    LanguageChanged();
}

// The menu's own action gets the name and message id as well, because Item returns that action and
// LanguageChanged reads the id from it. The order of the calls is the order in which the menus
// appear in the menu bar.
QMenu* TraCodeManagerMenu::addMenu(const char* aName, int aText) {
    auto* menu = new QMenu(m_manager->Page());
    menu->setObjectName(QString::fromLatin1(aName));
    menu->menuAction()->setObjectName(QString::fromLatin1(aName));
    menu->menuAction()->setData(aText);
    m_menus << menu;
    return menu;
}

// The action starts without a caption; LanguageChanged fills it in from the id stored here. The
// action is returned so that callers can make it checkable.
QAction* TraCodeManagerMenu::addItem(QMenu* aMenu, const char* aName, int aText, const QKeySequence& aShortcut) {
    QAction* a = aMenu->addAction(QString());
    a->setObjectName(QString::fromLatin1(aName));
    a->setData(aText);
    if (!aShortcut.isEmpty()) a->setShortcut(aShortcut);
    return a;
}

// Searches the menus in order, a menu's own name before its entries, and returns the first match
// or null. Callers use the result unchecked, so names must match those given at creation.
QAction* TraCodeManagerMenu::Item(const QString& aName) const {
    for (QMenu* m : m_menus) {
        if (m->objectName() == aName) return m->menuAction();
        for (QAction* a : m->actions())
            if (a->objectName() == aName) return a;
    }
    return nullptr;
}

// Can be run again for each language change, as the ids stay in the action data and only the
// captions are replaced. Separators carry no id and are passed over.
void TraCodeManagerMenu::LanguageChanged() {
    for (QMenu* m : m_menus) {
        m->setTitle(report::MessageText(m->menuAction()->data().toInt()));
        for (QAction* a : m->actions()) {
            if (a->isSeparator()) continue;
            QString text = report::MessageText(a->data().toInt());
            if (a->objectName() == QLatin1String("mniCodeFileSaveAs") || a->objectName() == QLatin1String("mniCodeFileImport") ||
                a->objectName() == QLatin1String("mniCodeFileExport"))
                text = withDots(text);
            a->setText(text);
        }
    }
}

// Runs just before a menu opens, so the states need no upkeep in between. The File and Help menus
// have nothing that varies and fall through both tests.
void TraCodeManagerMenu::UpdateMenu(QMenu* aMenu) {
    TraCodeEditor* editor = m_manager->Editor();
    if (!editor) return;
    if (aMenu->objectName() == QLatin1String("mniCodeEdit")) {
        const bool focused = editor->Focused();
        Item(QStringLiteral("mniCodeEditUndo"))->setEnabled(focused && editor->CanUndo());
        Item(QStringLiteral("mniCodeEditPaste"))->setEnabled(focused && editor->CanPaste());
        for (const char* name : {"mniCodeEditCut", "mniCodeEditCopy", "mniCodeEditDelete", "mniCodeEditSelectAll"})
            Item(QString::fromLatin1(name))->setEnabled(focused);
    } else if (aMenu->objectName() == QLatin1String("mniCodeView")) {
        const int options = m_manager->Explorer()->Options();
        // The Variables view has no test of its own view bit here: it is offered when either
        // events or globals may be seen. With options 4, for example, Variables and Events show
        // and Module is hidden.
        const bool events = options & roViewEventsBit, globals = options & roViewGlobalsBit;
        Item(QStringLiteral("mniCodeViewEvents"))->setVisible(events);
        Item(QStringLiteral("mniCodeViewModule"))->setVisible(globals);
        Item(QStringLiteral("mniCodeViewVariables"))->setVisible(events || globals);
        if (QAction* line = aMenu->findChild<QAction*>(QStringLiteral("mniCodeViewLine1"))) line->setVisible(events || globals);
        const int view = m_manager->Explorer()->View();
        Item(QStringLiteral("mniCodeViewVariables"))->setChecked(view == 0);
        Item(QStringLiteral("mniCodeViewEvents"))->setChecked(view == 1);
        Item(QStringLiteral("mniCodeViewModule"))->setChecked(view == 2);
        // Asks whether the panel would show with the page visible, so the check mark reflects the
        // panel's own setting and not that of a window above it.
        Item(QStringLiteral("mniCodeViewToolbox"))->setChecked(m_manager->ToolboxPanel()->isVisibleTo(m_manager->Page()));
        Item(QStringLiteral("mniCodeViewMessages"))->setChecked(editor->MessagesShown());
    }
}

// TraCodeManager ------------------------------------------------------------------------------------

const TppDesignModuleClass* TraCodeManager::ModuleClass() {
    // A static local, so the returned pointer stays valid for the whole run and repeated calls
    // give the same class record.
    static const TppDesignModuleClass cls{
        QStringLiteral("TraCodeManager"),
        [](QWidget* aPage, TppComponentDesigner* aDesigner) -> TppDesignModule* {
            return new TraCodeManager(aPage, aDesigner);
        }};
    return &cls;
}

// Builds no widgets: they wait for the first activation, and until then m_built is false and the
// methods that need them return early. The text table is declared first because SetCaption already
// reads a message.
TraCodeManager::TraCodeManager(QWidget* aPage, TppComponentDesigner* aDesigner) : TppDesignModule(aPage, aDesigner) {
    script::gui::DeclareScriptGuiTexts();
    setObjectName(QStringLiteral("TraCodeManager"));
    // The page carries a guarded reference to its manager, which OfPage reads back under the same
    // property name.
    if (aPage) aPage->setProperty("TraCodeManager", script::gui::GuardedObject(this));
    SetCaption(report::MessageText(913));
    SetPageIndex(2);
    if (TppDesignerWindow* w = DesignerWindow())
        connect(w, &TppDesignerWindow::OrvelOptionsChanged, this, [this] { ui::RunGuarded(this, [&] { OptionsChanged(); }); });
    // Keeps a copy of the calculation dialog's registration. OptionsChanged may unregister that
    // dialog and needs the copy to register it again later.
    if (const report::FormClass* calc = report::ppGetFormClass(QString::fromLatin1(TppCustomCalcDialog::kClassName)))
        m_savedCalcDialog = *calc;
}

// Gives null for a null page and for a page whose property holds no manager.
TraCodeManager* TraCodeManager::OfPage(QWidget* aPage) {
    return aPage ? qobject_cast<TraCodeManager*>(script::gui::GuardedObjectOf(aPage->property("TraCodeManager"))) : nullptr;
}

TraCodeManager::~TraCodeManager() {
    // The designer's window can outlive this module, so its hidden menus and status panels are
    // brought back before the module goes.
    if (m_menuInstalled) installMenu(false);
    if (m_built) installStatusBar(false);
}

TppDesignerWindow* TraCodeManager::DesignerWindow() const { return qobject_cast<TppDesignerWindow*>(Designer()); }

// Resets both reports: the designed one, from which the tabs are filled, and the one whose code is
// shown. The latter may afterwards move to a subreport through the tabs, while the designed report
// stays.
void TraCodeManager::SetReport(TppCustomReport* aReport) {
    TppDesignModule::SetReport(aReport);
    m_designedReport = aReport;
    SetCodeReport(aReport);
    LanguageChanged(aReport ? aReport->Language() : TppLanguageType::lgDefault);
}

void TraCodeManager::LanguageChanged(TppLanguageType aLanguage) {
    TppDesignModule::LanguageChanged(aLanguage);
    if (!m_built) return;
    SetCaption(report::MessageText(913));
    m_menu->LanguageChanged();
    m_toolbox->LanguageChanged();
    m_explorer->LanguageChanged();
    m_popup->LanguageChanged();
}

// Creates a module for a report that has none, so merely opening a report in the workspace gives
// it one; deactivate removes it again if it is still empty. The report must not be null.
TraCodeModule* TraCodeManager::ensureModule(TppCustomReport* aReport) {
    TraCodeModule* module = GetCodeModule(aReport);
    if (!module) module = TppReportModule::CreateForReport<TraCodeModule>(aReport);
    module->CompileOnLoad = CompileOnLoad;
    return module;
}

// Drops the pointers without deleting anything. m_currentItem goes too, since it belongs to the
// list of that module.
void TraCodeManager::forgetModule() {
    m_codeModule = nullptr;
    m_currentItem = nullptr;
}

void TraCodeManager::SetCodeReport(TppCustomReport* aReport) {
    // Before the page exists the report is just remembered, and no module is created for it. An
    // existing module still gets the CompileOnLoad setting.
    if (!m_built) {
        m_codeReport = aReport;
        if (TraCodeModule* m = GetCodeModule(aReport)) m->CompileOnLoad = CompileOnLoad;
        return;
    }
    // Must come before m_codeModule changes: ApplyEditor works on the editor's present program and
    // does nothing once the module pointer is null.
    ApplyEditor();
    m_codeReport = aReport;
    m_currentItem = nullptr;
    if (aReport && aReport->BandCount() == 0) aReport->CreateDefaultBands();
    m_codeModule = aReport ? ensureModule(aReport) : nullptr;
    // Ends the watch on the previous module; otherwise its later destruction would clear the
    // pointers of the report shown now.
    disconnect(m_moduleWatch);
    if (m_codeModule)
        m_moduleWatch = connect(m_codeModule, &QObject::destroyed, this, [this] {
            // The module can be destroyed from elsewhere, for instance along with its report.
            // Saved tree states and the cached pointers are then useless and are dropped.
            m_codeReport = nullptr;
            m_explorer->ClearStates();
            forgetModule();
        });
    // Filling the explorer moves the selection several times. With handling off these changes are
    // ignored, and the single ShowSelection at the end loads the final one.
    m_listChangeHandling = false;
    m_editor->SetProgram(nullptr);
    m_explorer->SetReport(aReport);
    m_toolbox->SetReport(aReport);
    m_listChangeHandling = true;
    ShowSelection();
}

// Builds the widgets from the outside in: explorer above, editor and toolbox side by side below,
// report tabs at the bottom. The callbacks are connected after all parts exist, because they reach
// across from one part to another.
void TraCodeManager::buildPage() {
    QWidget* page = Page();
    m_pageSplitter = new QSplitter(Qt::Vertical, page);
    m_pageSplitter->setObjectName(QStringLiteral("splEditor"));
    m_pageSplitter->setChildrenCollapsible(false);
    m_explorerPanel = new QWidget(m_pageSplitter);
    m_explorerPanel->setObjectName(QStringLiteral("pnlExplorer"));
    m_explorer = new TraCodeExplorer(m_explorerPanel);
    m_explorer->setObjectName(QStringLiteral("TraCodeExplorer"));
    auto* el = new QVBoxLayout(m_explorerPanel);
    el->setContentsMargins(0, 0, 0, 0);
    el->addWidget(m_explorer);
    m_editorSplitter = new QSplitter(Qt::Horizontal, m_pageSplitter);
    m_editorSplitter->setObjectName(QStringLiteral("splToolboxPanel"));
    m_editor = new TraCodeEditor(m_editorSplitter);
    m_editor->setObjectName(QStringLiteral("TraCodeEditor"));
    m_toolboxPanel = new QWidget(m_editorSplitter);
    m_toolboxPanel->setObjectName(QStringLiteral("pnlToolbox"));
    m_toolbox = new TraToolBox(m_toolboxPanel);
    auto* tl = new QVBoxLayout(m_toolboxPanel);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(m_toolbox);
    m_editorSplitter->setStretchFactor(0, 1);
    // Gives the toolbox 250 pixels and the editor the rest, at least 100: a page 1000 wide yields
    // 750 and 250, one 300 wide yields 100 and 250. LoadSettings later replaces these sizes.
    m_editorSplitter->setSizes({std::max(100, page->width() - 250), 250});
    m_reportTabs = new QTabBar(page);
    m_reportTabs->setObjectName(QStringLiteral("tbsReports"));
    m_reportTabs->setShape(QTabBar::RoundedSouth);
    QFont small(QStringLiteral("Small Fonts"), 7);
    m_reportTabs->setFont(small);
    m_reportTabs->setFixedHeight(18);
    m_reportTabs->setContentsMargins(13, 0, 0, 0);
    m_reportTabs->hide();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pageSplitter, 1);
    layout->addWidget(m_reportTabs);
    m_pageSplitter->setSizes({std::max(100, page->height() / 2), std::max(100, page->height() / 2)});

    m_menu = new TraCodeManagerMenu(this);
    // One popup serves both the editor and the slot list; each of the two connections below maps
    // the click position from its own widget to the screen.
    m_popup = new TraProgramPopupMenu(this, m_editor, page);
    m_editor->Edit()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor->Edit(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_popup->popup(m_editor->Edit()->mapToGlobal(p)); });
    m_explorer->List()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_explorer->List(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_popup->popup(m_explorer->List()->viewport()->mapToGlobal(p)); });

    // The editor does not touch the module or the list itself. It reports through these callbacks,
    // and the slot to create comes from SlotKind, which ShowSelection keeps equal to the selected
    // item's kind.
    m_editor->OnCreateProgram = [this] { CreateProgram(m_editor->SlotKind); };
    m_editor->OnDeleteProgram = [this](TraProgram* p) { DeleteProgram(p); };
    m_editor->OnTextChanged = [this] { editorTextChanged(); };
    m_editor->OnAfterApply = [this] { markModified(); };
    m_editor->OnAfterCompile = [this] { m_explorer->RefreshStates(); };
    m_editor->OnCaretMoved = [this] { showCaret(); };
    m_editor->OnGotoProgram = [this](TraProgram* p) { gotoProgram(p); };
    m_editor->OnDragDrop = [this](int x, int y, const QString& text) { return DropCode(x, y, text); };
    m_explorer->OnListChange = [this] {
        if (!m_listChangeHandling) return;
        // Nothing to do when item and program are both the ones already shown. The program is
        // compared too, since the same item can gain or lose its program.
        if (m_explorer->SelectedItem() == m_currentItem && m_editor->Program() == m_explorer->SelectedProgram()) return;
        setStatusText(QString());
        ApplyEditor();
        ShowSelection();
    };
    m_explorer->OnBeforeRebuild = [this] {
        // The text is applied while the old items and the selection still exist; after that the
        // rebuild may change the list without each step reaching the editor.
        if (m_editor) ApplyEditor();
        m_listChangeHandling = false;
    };
    m_explorer->OnAfterRebuild = [this] {
        m_listChangeHandling = true;
        // The rebuild may have freed the item this pointed to, so it is cleared before the new
        // selection is read.
        m_currentItem = nullptr;
        ShowSelection();
    };
    connect(m_reportTabs, &QTabBar::currentChanged, this, [this](int i) { reportTabChanged(i); });
    // The page is visible already: what is added to it shows at once.
    m_pageSplitter->show();
    // Has to be set before OptionsChanged, which otherwise returns before passing the options to
    // the explorer and the editor.
    m_built = true;
    OptionsChanged();
}

void TraCodeManager::OptionsChanged() {
    TppDesignerWindow* w = DesignerWindow();
    if (!w) return;
    const TppOrvelInterfaceOptions iface = w->OrvelInterface();
    const QString calc = QString::fromLatin1(TppCustomCalcDialog::kClassName);
    // The dialog's registration follows the riDialog option even before the page is built. Without
    // the option the form is unregistered; with it the saved copy is registered, if there was one.
    if (iface.Contains(TppOrvelInterfaceOption::riDialog)) {
        if (m_savedCalcDialog) report::ppRegisterForm(calc, *m_savedCalcDialog);
    } else {
        report::ppUnRegisterForm(calc);
    }
    if (QTabWidget* pages = w->Pages()) {
        const int index = pages->indexOf(Page());
        if (index >= 0) pages->setTabVisible(index, iface.Contains(TppOrvelInterfaceOption::riNotebookTab));
    }
    if (!m_built) return;
    // The explorer's options come first because IsReadOnly is then asked of the explorer with the
    // new options in force.
    m_explorer->SetOptions(int(w->OrvelOptions().Bits()));
    m_editor->SetReadOnly(m_explorer->IsReadOnly());
}

void TraCodeManager::AllowActiveChange(bool& aAllow) {
    // Leaving or entering the page is not refused here; the call only serves as the moment to set
    // up or tear down.
    aAllow = true;
    // Called before the active flag flips: not active yet means the page is being entered.
    if (!Active()) activate();
    else deactivate();
}

// Finds the report to show and either restores the view left by deactivate or loads the report
// anew. Menus, status panels and tabs are in place before the report is chosen, because the choice
// is read from the tabs.
void TraCodeManager::activate() {
    bool justBuilt = false;
    if (!m_built) {
        buildPage();
        justBuilt = true;
        // Loading the settings sets the view, which should not fill the tree yet: the report is
        // chosen further down. The flag is lifted before that point.
        m_explorer->SuspendRebuild = true;
        LoadSettings();
    }
    installStatusBar(true);
    installMenu(true);
    FillReportTabs();
    TppCustomReport* current = DesignerWindow() ? DesignerWindow()->GetReport() : m_designedReport.data();
    // The old view is worth restoring only if the designer's current report is the one the
    // explorer still holds.
    if (m_codeReport && current == m_explorer->Report()) m_restoreView = true;
    if (justBuilt) m_explorer->SuspendRebuild = false;
    // The tab of the designer's current report.
    int tab = 0;
    for (int i = 0; i < m_reportTabs->count(); ++i)
        if (script::gui::GuardedObjectOf(m_reportTabs->tabData(i)) == current) tab = i;
    {
        // Without the block the index change would call reportTabChanged and load the report
        // there; the code below decides that itself.
        const QSignalBlocker block(m_reportTabs);
        m_reportTabs->setCurrentIndex(tab);
    }
    auto* target = qobject_cast<TppCustomReport*>(script::gui::GuardedObjectOf(m_reportTabs->tabData(tab)));
    if (!target) target = m_designedReport;
    // The module is tested as well, since deactivate deletes an empty one. In that case
    // SetCodeReport runs and creates a new module. The saved state is restored after the rebuild,
    // when the nodes it names exist again.
    if (m_restoreView && target == m_codeReport && m_codeModule) {
        m_listChangeHandling = false;
        m_explorer->Rebuild();
        m_explorer->RestoreState(0);
        // The report's data views and objects as they are now (a template may have been read
        // into the report meanwhile).
        m_toolbox->Explorer()->Rebuild();
        m_toolbox->Explorer()->RestoreState(0);
        m_listChangeHandling = true;
        ShowSelection();
    } else {
        SetCodeReport(target);
    }
    m_restoreView = false;
    setStatusText(QString());
}

void TraCodeManager::deactivate() {
    if (!m_built) return;
    if (m_codeReport) {
        // The editor lets go of its program here, after applying the text, because the module that
        // owns the program may be deleted below.
        if (m_editor && m_codeModule) {
            ApplyEditor();
            m_listChangeHandling = false;
            m_editor->SetProgram(nullptr);
            m_listChangeHandling = true;
        }
        m_currentItem = nullptr;
        // Slot 0 is the one activate restores from; it must be saved while the tree still shows
        // this report.
        m_explorer->SaveState(0);
        m_toolbox->Explorer()->SaveState(0);
        // A module that holds no program is removed, so a visit to the workspace leaves no empty
        // module in the report. The watch is disconnected first: its handler would set
        // m_codeReport to null, and the lines below still need it. The pointer is copied because
        // forgetModule clears the member.
        if (m_codeModule && m_codeModule->ProgramCount() == 0) {
            TraCodeModule* module = m_codeModule;
            disconnect(m_moduleWatch);
            forgetModule();
            delete module;
        }
        // If a subreport was chosen by tab, the designer is moved to that same report on leaving.
        if (TppDesignerWindow* w = DesignerWindow(); w && m_codeReport && w->GetReport() != m_codeReport)
            w->SelectReport(m_codeReport);
    }
    installMenu(false);
    installStatusBar(false);
}

void TraCodeManager::installMenu(bool aOn) {
    TppDesignerWindow* w = DesignerWindow();
    if (!w || !m_menu) return;
    QMenuBar* bar = w->menuBar();
    // A repeated call with the same value must stop here. A second install would record the
    // designer's menus as hidden, and they would stay hidden after removal.
    if (aOn == m_menuInstalled) return;
    m_menuInstalled = aOn;
    if (aOn) {
        m_hiddenDesignerMenus.clear();
        // The former visibility is kept per menu, so one that was already hidden stays hidden
        // afterwards. The workspace's own menus are added after this loop and so are not hidden by
        // it.
        for (QAction* a : bar->actions()) {
            m_hiddenDesignerMenus.append({a, a->isVisible()});
            a->setVisible(false);
        }
        for (QMenu* m : m_menu->Menus()) bar->addAction(m->menuAction());
    } else {
        for (QMenu* m : m_menu->Menus()) bar->removeAction(m->menuAction());
        for (const auto& [a, visible] : m_hiddenDesignerMenus)
            if (a) a->setVisible(visible);
        m_hiddenDesignerMenus.clear();
    }
}

void TraCodeManager::installStatusBar(bool aOn) {
    QStatusBar* bar = GetStatusBar();
    if (!bar) return;
    if (aOn) {
        // The two panels are made once and reused; later calls just show or hide them.
        if (m_statusPanels.isEmpty()) {
            for (int i = 0; i < 2; ++i) {
                auto* panel = new QLabel(bar);
                panel->setObjectName(QStringLiteral("CodeStatusPanel%1").arg(i));
                panel->setFixedWidth(65);
                if (i == 0) panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                bar->addWidget(panel);
                m_statusPanels << panel;
            }
        }
        m_hiddenStatusPanels.clear();
        for (QLabel* l : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            // Skips the workspace's own panels, so that the restore list holds only the designer's
            // labels. isVisibleTo gives the label's own setting even while the status bar is not
            // on screen.
            if (m_statusPanels.contains(l)) continue;
            m_hiddenStatusPanels.append({l, l->isVisibleTo(bar)});
            l->hide();
        }
        for (QLabel* p : m_statusPanels) p->show();
    } else {
        for (QLabel* p : m_statusPanels) p->hide();
        for (const auto& [w, visible] : m_hiddenStatusPanels)
            if (w) w->setVisible(visible);
        m_hiddenStatusPanels.clear();
    }
}

void TraCodeManager::setStatusText(const QString& aText) {
    // Text sent before the panels exist is dropped.
    if (!m_statusPanels.isEmpty()) m_statusPanels[0]->setText(aText);
}

void TraCodeManager::showCaret() {
    const QPoint caret = m_editor->CaretPosition();
    // The line comes first: y 12 and x 5 give "12: 5" and two blanks, which keep the right-aligned
    // text off the panel's edge.
    setStatusText(QStringLiteral("%1: %2  ").arg(caret.y()).arg(caret.x()));
}

void TraCodeManager::LoadSettings() {
    settings::IniFile ini(TppDesignerWindow::SettingsFileName());
    // Read before the m_built test because it also matters without widgets. The remaining values
    // need the splitters; each falls back to the present or a default size when its key is absent.
    CompileOnLoad = ini.ReadBool(kSection, QStringLiteral("CompileOnLoad"), true);
    if (!m_built) return;
    const QList<int> page = m_pageSplitter->sizes();
    const int editorTop = ini.ReadInteger(kSection, QStringLiteral("EditorTop"), page.value(0));
    const int total = page.value(0) + page.value(1);
    // The lower pane gets what is left, at least 50: with a total of 600, a stored 400 gives 400
    // and 200, while 580 gives 580 and 50. A total of 0 means there is no layout yet to divide, so
    // nothing is set.
    if (total > 0) m_pageSplitter->setSizes({editorTop, std::max(50, total - editorTop)});
    const QList<int> ex = m_explorer->Splitter()->sizes();
    const int listLeft = ini.ReadInteger(kSection, QStringLiteral("ListViewLeft"), ex.value(0));
    m_explorer->Splitter()->setSizes({listLeft, std::max(50, ex.value(0) + ex.value(1) - listLeft)});
    m_explorer->SetView(ini.ReadInteger(kSection, QStringLiteral("ExploreView"), 0));
    const int width = ini.ReadInteger(kSection, QStringLiteral("ToolBoxWidth"), 250);
    const QList<int> ed = m_editorSplitter->sizes();
    const int edTotal = ed.value(0) + ed.value(1);
    // Here the stored value is the right-hand part, so the editor gets the difference: 1000 in
    // total and a width of 250 leave 750.
    m_editorSplitter->setSizes({std::max(50, edTotal - width), width});
    const int treeHeight =
        ini.ReadInteger(kSection, QStringLiteral("ToolboxTreeHeight"), std::max(40, m_toolboxPanel->height() / 5));
    const QList<int> tb = m_toolbox->Explorer()->Splitter()->sizes();
    m_toolbox->Explorer()->Splitter()->setSizes({treeHeight, std::max(40, tb.value(0) + tb.value(1) - treeHeight)});
    ShowToolbox(ini.ReadBool(kSection, QStringLiteral("ToolBoxWindow"), true));
}

void TraCodeManager::SaveSettings() {
    // If the page was never built there is no layout to store, and the values from an earlier
    // session stay as they are.
    if (!m_built) return;
    settings::IniFile ini(TppDesignerWindow::SettingsFileName());
    ini.WriteInteger(kSection, QStringLiteral("EditorTop"), m_pageSplitter->sizes().value(0));
    ini.WriteInteger(kSection, QStringLiteral("ListViewLeft"), m_explorer->Splitter()->sizes().value(0));
    ini.WriteInteger(kSection, QStringLiteral("ExploreView"), m_explorer->View());
    // Asked relative to the page, so the toolbox still counts as shown when another page is in
    // front at the time of saving.
    ini.WriteBool(kSection, QStringLiteral("ToolBoxWindow"), m_toolboxPanel->isVisibleTo(Page()));
    ini.WriteInteger(kSection, QStringLiteral("ToolBoxWidth"), m_editorSplitter->sizes().value(1));
    ini.WriteInteger(kSection, QStringLiteral("ToolboxTreeHeight"), m_toolbox->Explorer()->Splitter()->sizes().value(0));
    ini.WriteBool(kSection, QStringLiteral("CompileOnLoad"), CompileOnLoad);
}

void TraCodeManager::CloseQuery(bool& aCanClose) {
    Q_UNUSED(aCanClose);
    // Applies the open text so that the closing report includes it; the answer in aCanClose is
    // left as the caller set it.
    ApplyEditor();
}

void TraCodeManager::ApplyEditor() {
    // Does nothing before the page is built or without a module, which is why callers need no test
    // of their own.
    if (m_editor && m_codeModule) m_editor->Apply();
}

void TraCodeManager::markModified() {
    if (m_codeModule) m_codeModule->SetModified(true);
}

TraProgram* TraCodeManager::SelectedProgram() const { return m_explorer ? m_explorer->SelectedProgram() : nullptr; }

// Carries the selected slot over to the editor: kind, mode, header length, program, then read-only
// state. Kind and mode are set before SetProgram so that they already fit the program being
// loaded. An empty slot passes a null program, but its kind is still needed to create one.
void TraCodeManager::ShowSelection() {
    if (!m_built) return;
    m_currentItem = m_explorer->SelectedItem();
    TraProgram* program = m_explorer->SelectedProgram();
    m_editor->SlotKind = m_explorer->SelectedKind();
    m_editor->HeaderLength = 0;
    if (dynamic_cast<TraDeclarationProgram*>(program)) {
        m_editor->BodyMode = true;
        // Declarations take the length of their second line, index 1, as the header; the handlers
        // below take their first line, index 0.
        m_editor->HeaderLength = lineLength(program, 1);
    } else if (m_explorer->View() != 0) {
        m_editor->BodyMode = false;
        // Types 19 and 20 are what CreateProgram gives to GlobalOnCreate and GlobalOnDestroy.
        // Other global programs keep a header length of 0; their first line may change, and
        // editorTextChanged copies it into the list.
        if (program && (dynamic_cast<TraEventHandler*>(program) || program->ChildType() == 19 || program->ChildType() == 20))
            m_editor->HeaderLength = lineLength(program, 0);
    } else {
        m_editor->BodyMode = true;
    }
    m_editor->SetProgram(program);
    m_editor->SetReadOnly(m_explorer->IsReadOnly());
}

// Makes a program for the selected slot or, for kinds 1 and 2, for a new list item, then attaches
// it and shows it. The refusals come before m_listChangeHandling is cleared, so an early return
// cannot leave it off.
void TraCodeManager::CreateProgram(int aKind) {
    if (!m_built || !m_codeModule || m_explorer->IsReadOnly()) return;
    m_listChangeHandling = false;
    TraCodeModule* module = m_codeModule;
    TraReportListView* list = m_explorer->List();
    QTreeWidgetItem* item = m_explorer->SelectedItem();
    TraProgram* created = nullptr;
    const auto makeGlobal = [&](TraTokenType type, const QString& base) {
        auto* p = new TraProgram();
        p->SetChildType(21);
        p->SetProgramType(type);
        // The unique name must be settled first, as the default source and the heading used for
        // the caption are made after it.
        p->ProgramName = module->UniqueProgramName(base);
        p->CreateDefaultSource();
        p->SetCodeModule(module);
        // Replaces the captured item, so the common code at the end attaches the program to the
        // new row and not to the one selected before.
        item = list->AddItem(p->GetHeading(), type == TraTokenType::ttFunction ? 2 : 1);
        return p;
    };
    switch (aKind) {
    case 0: {
        // A handler goes only into an existing, empty slot; otherwise nothing is created.
        if (!item || TraReportListView::ProgramOf(item)) break;
        auto* object = qobject_cast<TppCommunicator*>(m_explorer->SelectedObject());
        // In the Variables view the caption names the variable, so the event is fixed as OnCalc.
        // In the other views the item's caption is itself the event name.
        const QString event = m_explorer->View() == 0 ? QStringLiteral("OnCalc") : item->text(0);
        created = module->CreateEventHandler(object, event);
        break;
    }
    case 1:
        created = makeGlobal(TraTokenType::ttProcedure, QStringLiteral("GlobalProcedure"));
        break;
    case 2:
        created = makeGlobal(TraTokenType::ttFunction, QStringLiteral("GlobalFunction"));
        break;
    case 3:
    case 4: {
        TraProgram* p = aKind == 3 ? static_cast<TraProgram*>(new TraVarProgram()) : new TraConstProgram();
        p->ProgramName = item ? item->text(0) : QString();
        p->CreateDefaultSource();
        p->SetCodeModule(module);
        created = p;
        break;
    }
    case 5:
    case 6: {
        auto* p = new TraProgram();
        p->SetChildType(aKind == 5 ? 19 : 20);
        p->SetProgramType(TraTokenType::ttProcedure);
        p->ProgramName = aKind == 5 ? QStringLiteral("GlobalOnCreate") : QStringLiteral("GlobalOnDestroy");
        p->CreateDefaultSource();
        p->SetCodeModule(module);
        created = p;
        break;
    }
    default:
        break;
    }
    if (created) {
        module->SetModified(true);
        if (item) {
            TraReportListView::SetProgram(item, created);
            // Image 1 means not compiled, which holds for any program just created.
            item->setIcon(0, TraReportListView::StateImage(1));
            list->setCurrentItem(item);
        }
    }
    m_explorer->RefreshStates();
    m_listChangeHandling = true;
    ShowSelection();
}

void TraCodeManager::DeleteProgram(TraProgram* aProgram) {
    if (!aProgram || !m_codeModule) return;
    m_listChangeHandling = false;
    // Kind, item and view are read before anything is deleted, since the explorer derives them
    // from the selection.
    const int kind = m_explorer->SelectedKind();
    QTreeWidgetItem* item = m_explorer->SelectedItem();
    const int view = m_explorer->View();
    if (item && TraReportListView::ProgramOf(item) == aProgram) {
        // Fixed slots outlive their program: an event outside the Module view, the declarations
        // and the two global events just become empty, with image 0. Global procedures and
        // functions, and handlers listed in the Module view, exist as rows only through their
        // program, so the row goes.
        if ((kind == 0 && view != 2) || (kind >= 3 && kind <= 6)) {
            TraReportListView::SetProgram(item, nullptr);
            item->setIcon(0, TraReportListView::StateImage(0));
        } else {
            delete item;
        }
    }
    // The item may have been deleted just above, so the cached pointer must not be kept.
    m_currentItem = nullptr;
    // A program that belongs to a module is freed through it, so the module can drop its own
    // entry; only one without a module is deleted directly.
    if (TraCodeModule* owner = aProgram->CodeModule()) owner->FreeProgram(aProgram);
    else delete aProgram;
    m_explorer->RefreshStates();
    markModified();
    m_listChangeHandling = true;
    m_explorer->List()->setFocus();
}

void TraCodeManager::editorTextChanged() {
    // The item is only compared until it is known to be still in the list.
    if (m_currentItem && m_explorer->List()->indexOfTopLevelItem(m_currentItem) < 0) m_currentItem = nullptr;
    // Keeps the caption of a global procedure or function equal to its first line while it is
    // typed. In body mode the text is not led by such a heading, and items of other kinds have
    // fixed captions.
    if (m_explorer->View() == 2 && !m_editor->BodyMode && m_currentItem) {
        const int kind = TraReportListView::KindOf(m_currentItem);
        if (kind == 1 || kind == 2)
            m_currentItem->setText(0, m_editor->Edit()->document()->firstBlock().text());
    }
}

void TraCodeManager::gotoProgram(TraProgram* aProgram) {
    markModified();
    m_explorer->ShowProgram(aProgram);
}

bool TraCodeManager::AcceptsDrop(int aX, int aY) const {
    // m_built is tested first, because the explorer and the editor do not exist before the page is
    // built.
    return m_built && !m_explorer->IsReadOnly() && m_editor->AcceptsDrop(aX, aY);
}

bool TraCodeManager::DropCode(int aX, int aY, const QString& aText) {
    // False tells the caller that nothing was inserted: the text was empty or the position does
    // not accept a drop.
    if (aText.isEmpty() || !AcceptsDrop(aX, aY)) return false;
    m_editor->DropText(aX, aY, aText);
    return true;
}

void TraCodeManager::FillReportTabs() {
    if (!m_reportTabs) return;
    // Removing and adding tabs changes the current index, and each change would otherwise make
    // reportTabChanged load a report.
    const QSignalBlocker block(m_reportTabs);
    while (m_reportTabs->count() > 0) m_reportTabs->removeTab(0);
    if (!m_designedReport) {
        m_reportTabs->hide();
        return;
    }
    // The main report takes tab 0, which activate relies on as its default. The ampersand is
    // removed because a tab would take it as a shortcut mark. The tab data holds a guarded
    // reference to the report.
    m_reportTabs->setTabData(m_reportTabs->addTab(report::MessageText(374).remove(QLatin1Char('&'))),
                             script::gui::GuardedObject(m_designedReport.data()));
    // Goes depth first, so the subreports inside a subreport follow directly after it. For a main
    // report with subreports A and B, and C inside A, the tabs are main, A, C, B. Subreports
    // without a report get no tab.
    std::function<void(TppCustomReport*)> walk = [&](TppCustomReport* r) {
        for (int i = 0; i < r->BandCount(); ++i) {
            TppBand* band = r->Bands(i);
            for (int j = 0; j < band->ObjectCount(); ++j)
                if (auto* sub = qobject_cast<TppSubReport*>(band->Objects(j)); sub && sub->Report()) {
                    const int t = m_reportTabs->addTab(sub->UserName());
                    m_reportTabs->setTabData(t, script::gui::GuardedObject(sub->Report()));
                    walk(sub->Report());
                }
        }
    };
    walk(m_designedReport);
    // A report without subreports has a single tab and nothing to choose, so the bar stays hidden.
    m_reportTabs->setVisible(m_reportTabs->count() >= 2);
}

void TraCodeManager::reportTabChanged(int aIndex) {
    // Ignores the index change made by the failure path below and the index -1 that stands for no
    // tab.
    if (m_switchingTab || aIndex < 0) return;
    auto* target = qobject_cast<TppCustomReport*>(script::gui::GuardedObjectOf(m_reportTabs->tabData(aIndex)));
    TppCustomReport* previous = m_codeReport;
    int previousTab = -1;
    for (int i = 0; i < m_reportTabs->count(); ++i)
        if (script::gui::GuardedObjectOf(m_reportTabs->tabData(i)) == previous) previousTab = i;
    try {
        SetCodeReport(target);
    } catch (const base::Exception& e) {
        // When the new report cannot be shown, the previous one is loaded again and its tab
        // reselected, with m_switchingTab set so that this does not start another switch. The
        // exception is then passed on for the guard or caller to report.
        SetCodeReport(previous);
        m_switchingTab = true;
        m_reportTabs->setCurrentIndex(previousTab);
        m_switchingTab = false;
        throw;
    }
}

void TraCodeManager::ShowToolbox(bool aValue) {
    if (!m_toolboxPanel) return;
    m_toolboxPanel->setVisible(aValue);
}

void TraCodeManager::ImportCode() {
    if (!m_codeModule || !m_codeReport) return;
    ApplyEditor();
    m_listChangeHandling = false;
    // Loading can replace the module's programs, so the editor releases its own beforehand, after
    // its text has been applied.
    m_editor->SetProgram(nullptr);
    m_listChangeHandling = true;
    TppReportModuleTemplate* t = m_codeModule->Template();
    // Takes the settings of the report's own template but keeps the module template's location, so
    // the dialog works with the same kind of storage as the report.
    if (TppTemplate* reportTemplate = m_codeReport->Template()) t->AssignKeepingLocation(reportTemplate);
    // A cancelled dialog ends here, before the module is loaded or marked as changed.
    if (!t->ShowOpenDialog()) return;
    t->Load();
    m_explorer->Rebuild();
    markModified();
}

void TraCodeManager::ExportCode() {
    if (!m_codeModule || !m_codeReport) return;
    ApplyEditor();
    TppReportModuleTemplate* t = m_codeModule->Template();
    if (TppTemplate* reportTemplate = m_codeReport->Template()) t->AssignKeepingLocation(reportTemplate);
    // Splits the path after the last slash and cuts the name at its first dot: "jobs/sales.v2.rtm"
    // gives the folder "jobs/" and the name "sales", to which the text of message 919 is added.
    // This is the name the save dialog starts from.
    const QString name = t->FileName().section(QLatin1Char('/'), -1);
    const QString folder = t->FileName().left(t->FileName().size() - name.size());
    t->SetFileName(folder + name.section(QLatin1Char('.'), 0, 0) + report::MessageText(919));
    if (t->ShowSaveDialog()) t->Save();
}
