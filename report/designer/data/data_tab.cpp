/*
 * Runs the designer's data page: a command menu, tool windows for the data views of the report's
 * data module, and the wizards that make and edit those views. Menu commands and window callbacks
 * arrive at TdaDataManager, which passes creating and editing to TdaDataWizardManager. That one
 * keeps a current view for the length of a run, and the wizard fetches it, or has it made, through
 * a callback. The controls are built when the page is first activated; until then the window and
 * settings methods return early. Views, modules and wizards can be freed at any time, so both
 * classes listen for removals.
 */
#include "report/designer/data/data_tab.h"

#include "report/designer/data/data_view_tool_win.h"
#include "report/designer/gui/designer_window.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/page/resource_manager.h"

#include "platform/settings/ini_file.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

/// The caption of a File command: the text, with "..." added when it has none yet.
QString commandCaption(int aTextId) {
    QString text = ppGetMessageText(aTextId);
    if (!text.contains(QStringLiteral("..."))) text += QStringLiteral("...");
    return text;
}

// Both tables are indexed by a command's tag, 0 to 6, and must keep the order of the actions in
// createControls. Tag 5, for example, is text 706, mniImportFromFile and ImportFromFileCommand.
constexpr int kCommandTextIds[7] = {701, 708, 705, 707, 702, 706, 703};
const char* const kCommandNames[7] = {"mniDataSettings", "mniNew",            "mniImport",      "mniMerge",
                                      "mniExport",       "mniImportFromFile", "mniExportToFile"};

// A null description or one without a class is turned down as well, so a dialog's selection can be
// passed in unchecked.
bool isDataWizardClass(const TppWizardClass* aClass) {
    return aClass && aClass->Class && aClass->Class->inherits(&TdaCustomDataWizard::staticMetaObject);
}

}  // namespace

// Wizard manager -------------------------------------------------------------------------------

TdaDataWizardManager::TdaDataWizardManager(TdaDataManager* aDataTab)
    : TppCommunicator(nullptr), m_dataTab(aDataTab), m_dataSettings(std::make_unique<TppDataSettings>(this)) {}

TdaDataWizardManager::~TdaDataWizardManager() {
    m_dataSettings->SetDataDictionary(nullptr);
    for (const QPointer<TdaCustomDataWizard>& wizard : m_wizards)
        if (wizard) {
            // Unsubscribed before the delete, so that no removal notice reaches Notify, which
            // erases from the list this loop is walking.
            wizard->RemoveNotify(this);
            // Only wizards GetWizard made have this object as parent; those found on other owners
            // live on.
            if (wizard->parent() == this) delete wizard.data();
        }
}

// The subscription moves with the pointer, so Notify hears of the removal of the current module
// and no longer of the former one.
void TdaDataWizardManager::SetDataModule(TdaDataModule* aModule) {
    if (m_dataModule == aModule) return;
    if (m_dataModule) m_dataModule->RemoveNotify(this);
    m_dataModule = aModule;
    if (m_dataModule) m_dataModule->AddNotify(this);
}

// The values are copied into the manager's own settings object, whose address therefore stays the
// same for wizards and dialogs. Null changes nothing.
void TdaDataWizardManager::SetDataSettings(TppDataSettings* aSettings) {
    if (aSettings) m_dataSettings->Assign(aSettings);
}

TClass TdaDataWizardManager::SessionClass() const { return daFindSessionClass(m_dataSettings->SessionType()); }

// Freed wizards leave null entries until Notify sweeps them out, so the list's size would count
// too many.
int TdaDataWizardManager::HeldWizardCount() const {
    int n = 0;
    for (const auto& wizard : m_wizards) n += wizard ? 1 : 0;
    return n;
}

// Subscribes to the view as SetDataModule does to the module: a view freed during a wizard's run
// then clears m_dataView, which callers test after Execute.
void TdaDataWizardManager::setCurrentView(TdaDataView* aView) {
    if (m_dataView == aView) return;
    if (m_dataView) m_dataView->RemoveNotify(this);
    m_dataView = aView;
    if (m_dataView) m_dataView->AddNotify(this);
}

void TdaDataWizardManager::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppCommunicator::Notify(aCommunicator, aOperation);
    if (aOperation != TppOperationType::ppopRemove) return;
    QObject* gone = aCommunicator;
    if (m_dataView.Is(gone)) m_dataView = nullptr;
    if (m_dataModule.Is(gone)) {
        // Cleared before the tab is told, because the tab calls this manager's
        // SetDataModule(nullptr) in turn, which then finds nothing to do.
        m_dataModule = nullptr;
        if (m_dataTab) m_dataTab->SetDataModule(nullptr);
    }
    std::erase_if(m_wizards, [gone](const QPointer<TdaCustomDataWizard>& w) {
        return !w || static_cast<QObject*>(w.data()) == gone;
    });
}

void TdaDataWizardManager::prepare(TdaCustomDataWizard* aWizard, int aStartAction) {
    aWizard->StartAction = aStartAction;
    aWizard->LanguageIndex = m_languageIndex;
    // The view is fetched only when the wizard asks, so for a new view nothing is created until
    // that moment.
    aWizard->OnGetDataView = [this](QObject* Sender, TdaDataView*& aDataView) { GetDataViewForWizard(Sender, aDataView); };
    aWizard->OnValidateName = [](QObject*, const QString&, bool& aValid) { aValid = true; };
    aWizard->SessionClass = SessionClass();
    aWizard->SetDataSettings(m_dataSettings.get());
    // A held wizard is used again, so the follow-up of its last run must not carry over into this
    // one.
    aWizard->FollowUp = 0;
}

// Compares the exact class: a wizard that merely derives from a registered class gets null.
const TppWizardClass* TdaDataWizardManager::wizardClassOf(TClass aClass) const {
    TppWizardClassList list;
    ppGetWizardClasses(list, &TdaCustomDataWizard::staticMetaObject);
    for (const auto& [caption, cls] : list)
        if (cls->Class == aClass) return cls;
    return nullptr;
}

// Searches in three steps: the wizards already held, those placed on the module's owner or the
// data modules, and last a new one from the description's Create. Whatever is found or made stays
// in m_wizards, so the next call for the same class is answered by the first step. Null means the
// description is no data wizard or nothing could be made.
TdaCustomDataWizard* TdaDataWizardManager::GetWizard(const TppWizardClass* aClass) {
    if (!isDataWizardClass(aClass)) return nullptr;
    auto held = [&]() -> TdaCustomDataWizard* {
        for (const auto& wizard : m_wizards)
            if (wizard && wizard->metaObject() == aClass->Class) return wizard;
        return nullptr;
    };
    if (TdaCustomDataWizard* wizard = held()) return wizard;
    // The data wizards placed on the designer, the module's owner or the data modules.
    QList<QObject*> places;
    if (m_dataModule && m_dataModule->Owner()) places << m_dataModule->Owner();
    for (QObject* module : report::data::DataModules())
        if (!places.contains(module)) places << module;
    for (QObject* place : places)
        for (QObject* child : place->children())
            if (auto* wizard = qobject_cast<TdaCustomDataWizard*>(child)) {
                // A wizard met on an earlier search would otherwise be listed and subscribed a
                // second time.
                if (std::any_of(m_wizards.begin(), m_wizards.end(), [wizard](const auto& w) { return w == wizard; }))
                    continue;
                wizard->AddNotify(this);
                // Every data wizard found is taken in, whatever its class; held() picks the one
                // asked for afterwards.
                m_wizards.push_back(wizard);
            }
    if (TdaCustomDataWizard* wizard = held()) return wizard;
    if (!aClass->Create) return nullptr;
    auto* wizard = qobject_cast<TdaCustomDataWizard*>(aClass->Create(nullptr));
    if (!wizard) return nullptr;
    // The parent marks the wizard as the manager's own, which is what the destructor goes by when
    // it decides what to delete.
    wizard->setParent(this);
    wizard->AddNotify(this);
    m_wizards.push_back(wizard);
    return wizard;
}

// Wizards obtained from GetWizard are in the list and are kept for the next run; only one that is
// not listed is deleted.
void TdaDataWizardManager::ReleaseWizard(TdaCustomDataWizard* aWizard) {
    if (!aWizard) return;
    if (std::any_of(m_wizards.begin(), m_wizards.end(), [aWizard](const auto& w) { return w == aWizard; })) return;
    delete aWizard;
}

// Answers the current view. If there is none, the sender's class leads to its description, and
// that together with the session class leads to the view class to create. When one of these
// lookups fails, aDataView keeps the value it came with. During an edit the view has been set
// beforehand, so nothing is created.
void TdaDataWizardManager::GetDataViewForWizard(QObject* Sender, TdaDataView*& aDataView) {
    if (!m_dataView) {
        auto* wizard = qobject_cast<TdaCustomDataWizard*>(Sender);
        if (!wizard) return;
        const TppWizardClass* wizardClass = wizardClassOf(wizard->metaObject());
        TClass viewClass = wizardClass ? daFindDataViewClassForWizard(SessionClass(), wizardClass) : nullptr;
        if (!viewClass) return;
        setCurrentView(CreateDataView(viewClass));
    }
    aDataView = m_dataView;
}

TdaDataView* TdaDataWizardManager::CreateDataView(TClass aClass) {
    if (!aClass || !m_dataModule) return nullptr;
    // Needs an invokable constructor that takes a TComponent*; without one newInstance gives null,
    // and the method answers null.
    QObject* made = aClass->newInstance(Q_ARG(TComponent*, m_dataModule->Owner()));
    auto* view = qobject_cast<TdaDataView*>(made);
    if (!view) {
        delete made;
        return nullptr;
    }
    // A component name of its own ("daQueryDataView1"), unique in the owner: the view is
    // stored under it, and the Search dialog gives each view's criteria a tab by it.
    QString name;
    view->GetDefaultName(view, name);
    view->SetName(name);
    view->SetParent(m_dataModule);
    if (auto* report = qobject_cast<TppCustomReport*>(m_dataModule->Report())) view->SetReport(report);
    return view;
}

// Offers view classes and wizards in a dialog and runs the chosen wizard, whose request for a view
// creates it. True means a complete view was made and put into aDataView; otherwise aDataView is
// not changed.
bool TdaDataWizardManager::NewDataView(TdaDataView*& aDataView) {
    std::unique_ptr<TppCustomNewDialog> dialog(report::CreateForm<TppCustomNewDialog>(nullptr));
    if (!dialog) return false;
    report::ppSetFormLanguageIndex(dialog.get(), m_languageIndex);
    TdaDataViewClassList viewClasses;
    daGetDataViewClasses(viewClasses);
    TppWizardClassList items;
    // The list given to the dialog holds plain pointers to these descriptions, so they are kept in
    // a member that outlives the dialog and are freed at the next call.
    m_itemClasses.clear();
    for (const auto& [name, cls] : viewClasses) {
        auto description = std::make_unique<TppWizardClass>();
        description->Class = cls;
        description->Caption = [name = name] { return name; };
        description->Bitmap = [cls = cls] {
            // A temporary view is made just to ask which bitmap it uses; an empty image is shown
            // when the class cannot be created.
            const std::unique_ptr<TdaDataView> view = daCreateDataViewOfClass(cls);
            return view ? ppLoadBitmap(view->GetBitmap()) : QImage();
        };
        items.append({name, description.get()});
        m_itemClasses.push_back(std::move(description));
    }
    dialog->SetItemClasses(items);
    TppWizardClassList wizards;
    daGetDataWizards(SessionClass(), wizards);
    dialog->SetWizardClasses(wizards);

    int followUp = 0;
    if (dialog->ShowModal() == report::ModalResult::mrOk) {
        const TppWizardClass* chosen = dialog->GetSelectedItem();
        if (isDataWizardClass(chosen)) {
            if (TdaCustomDataWizard* wizard = GetWizard(chosen)) {
                prepare(wizard, 0);
                if (wizard->Execute()) {
                    if (auto* view = qobject_cast<TdaCustomDataView*>(m_dataView.data())) {
                        QString description;
                        wizard->GetDescription(description);
                        view->Template()->DatabaseSettings()->SetName(description);
                    }
                    followUp = wizard->FollowUp;
                } else if (m_dataView) {
                    // A cancelled run takes the view it had made with it. The removal reaches
                    // Notify, which clears m_dataView, so the check below finds no view.
                    delete m_dataView.data();
                }
                ReleaseWizard(wizard);
            }
        }
    }
    bool result = false;
    if (m_dataView && m_dataView->Complete()) {
        result = true;
        aDataView = m_dataView;
        // Follow-up 1 goes straight on to editing the new view and 2 to its preview. The result
        // stays true however that edit ends, since the view exists.
        if (followUp == 1) EditDataView(aDataView);
        else if (followUp == 2) {
            aDataView->Preview();
            setCurrentView(nullptr);
        }
    }
    // Needed for the next run: GetDataViewForWizard creates a view only while no current one is
    // set.
    setCurrentView(nullptr);
    return result;
}

// Uses the wizard registered for the view's designer class and falls back on the view's own design
// dialog when there is none. The result is false when there is no view or the wizard was
// cancelled; the fallback counts as a change whatever was done in it.
bool TdaDataWizardManager::EditDataView(TdaDataView* aView) {
    if (!aView) return false;
    setCurrentView(aView);
    bool result = false;
    int followUp = 0;
    auto* view = qobject_cast<TdaCustomDataView*>(aView);
    const TppWizardClass* designer = view ? wizardClassOf(view->DesignerClass()) : nullptr;
    TdaCustomDataWizard* wizard = designer ? GetWizard(designer) : nullptr;
    if (wizard) {
        prepare(wizard, aView->DesignAction());
        if (wizard->Execute()) {
            QString description;
            wizard->GetDescription(description);
            // The view may have been freed while the wizard ran; m_dataView is null then, whereas
            // the local pointer would still hold the old address.
            if (view && m_dataView) view->Template()->DatabaseSettings()->SetName(description);
            result = true;
            followUp = wizard->FollowUp;
        }
        ReleaseWizard(wizard);
    } else {
        aView->RunDesignDialog();
        result = true;
    }
    // Only the preview is acted on here, and only if the view still exists and is complete.
    if (followUp == 2 && m_dataView && m_dataView->Complete()) m_dataView->Preview();
    setCurrentView(nullptr);
    return result;
}

// Data page ------------------------------------------------------------------------------------

const TppDesignModuleClass* TdaDataManager::ModuleClass() {
    // Made once and kept, so the pointer handed out stays valid while the program runs.
    static const TppDesignModuleClass moduleClass{
        QStringLiteral("TdaDataManager"),
        [](QWidget* aPage, TppComponentDesigner* aDesigner) -> TppDesignModule* {
            return new TdaDataManager(aPage, aDesigner);
        }};
    return &moduleClass;
}

TdaDataManager::TdaDataManager(QWidget* aPage, TppComponentDesigner* aDesigner)
    : TppDesignModule(aPage, aDesigner), m_wizardManager(std::make_unique<TdaDataWizardManager>(this)) {
    SetCaption(ppGetMessageText(742));
    SetPageIndex(1);
    // Leaves the module on its page, where Of finds it again from the designer window.
    if (aPage) aPage->setProperty("DesignModule", QVariant::fromValue<QObject*>(this));
}

TdaDataManager* TdaDataManager::Of(TppDesignerWindow* aWindow) {
    if (!aWindow) return nullptr;
    // A page without the property yields a null object, fails the cast and is passed over.
    for (int i = 0; i < aWindow->Pages()->count(); ++i)
        if (auto* tab = qobject_cast<TdaDataManager*>(aWindow->Pages()->widget(i)->property("DesignModule").value<QObject*>()))
            return tab;
    return nullptr;
}

TdaDataManager::~TdaDataManager() {
    // This callback and the module's two below capture this object, so they are taken off before
    // it goes.
    if (TppDataSettings* settings = designerSettings()) settings->OnChange = nullptr;
    // The window must let go of the menu before it is deleted below, but only if it is showing
    // this one and not another page's.
    if (m_designerWindow && m_mainMenu && m_designerWindow->MainMenu() == m_mainMenu) m_designerWindow->SetMainMenu(nullptr);
    // The windows belong to the workspace; the list lets go of them.
    for (const auto& window : m_toolWindows)
        if (window) window->DetachDataView();
    m_toolWindows.clear();
    if (m_dataModule) {
        m_dataModule->OnChildRemoving = nullptr;
        m_dataModule->OnLanguageChanged = nullptr;
    }
    m_dataModule = nullptr;
    m_wizardManager.reset();
    delete m_mainMenu;
}

TppReport* TdaDataManager::MainReport() const { return qobject_cast<TppReport*>(Report()); }

TppDataSettings* TdaDataManager::designerSettings() const {
    return m_designerWindow ? qobject_cast<TppDataSettings*>(m_designerWindow->DataSettings) : nullptr;
}

// Gives null for a tag out of range and before the menu has been built.
QAction* TdaDataManager::Command(int aTag) const { return m_commands.value(aTag); }

void TdaDataManager::createControls() {
    m_mainMenu = new QMenuBar(m_designerWindow);
    m_mainMenu->setObjectName(QStringLiteral("mnuDataMain"));
    m_mainMenu->hide();
    m_fileMenu = m_mainMenu->addMenu(ppGetMessageText(704));
    m_fileMenu->setObjectName(QStringLiteral("mniDataFile"));
    using CommandFn = void (TdaDataManager::*)();
    static const CommandFn actions[7] = {&TdaDataManager::DataSettingsCommand, &TdaDataManager::NewDataView,
                                       &TdaDataManager::ImportCommand,       &TdaDataManager::MergeCommand,
                                       &TdaDataManager::ExportCommand,       &TdaDataManager::ImportFromFileCommand,
                                       &TdaDataManager::ExportToFileCommand};
    for (int tag = 0; tag < 7; ++tag) {
        QAction* command = m_fileMenu->addAction(commandCaption(kCommandTextIds[tag]));
        command->setObjectName(QString::fromLatin1(kCommandNames[tag]));
        command->setProperty("Tag", tag);
        const CommandFn action = actions[tag];
        connect(command, &QAction::triggered, this, [this, action] { ui::RunGuarded(m_designerWindow, [&] { (this->*action)(); }); });
        m_commands << command;
        // Separators follow tags 0, 1 and 4 and are stored in that order, so index 0 belongs to
        // the settings command and index 2 to the two file commands. AllowActiveChange and
        // FileMenuClick rely on these positions.
        if (tag == 0 || tag == 1 || tag == 4) {
            QAction* separator = m_fileMenu->addSeparator();
            separator->setObjectName(QStringLiteral("mniSeparator%1").arg(tag));
            m_separators << separator;
        }
    }
    // The state that decides on the file commands can change between two openings of the menu, so
    // it is checked at each one.
    connect(m_fileMenu, &QMenu::aboutToShow, this, [this] { FileMenuClick(); });

    m_scrollBox = ui::Make<QMdiArea>(Page(), "sbxDataViews");
    m_scrollBox->setBackground(QApplication::palette().color(QPalette::Dark));
    m_scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* layout = Page()->layout() ? Page()->layout() : new QVBoxLayout(Page());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollBox);
    // Made while the page may be on screen already: shown explicitly.
    m_scrollBox->show();
}

void TdaDataManager::SetReport(TppCustomReport* aReport) {
    if (aReport && !qobject_cast<TppCustomReport*>(aReport)) return;
    TppDesignModule::SetReport(aReport);
    // Without controls there is no text to change yet; the first activation calls this method
    // again once they exist.
    if (!m_scrollBox) return;
    if (TppReport* report = MainReport()) LanguageChanged(report->LanguageIndex());
}

// The language passed in goes to the base class only; the texts follow the main report's index, or
// 0 without a main report.
void TdaDataManager::LanguageChanged(TppLanguageType aLanguage) {
    TppDesignModule::LanguageChanged(aLanguage);
    LanguageChanged(MainReport() ? MainReport()->LanguageIndex() : 0);
}

void TdaDataManager::LanguageChanged(int aIndex) {
    SetCaption(ppGetMessageText(742));
    m_wizardManager->SetLanguageIndex(aIndex);
    if (m_fileMenu) m_fileMenu->setTitle(ppGetMessageText(704));
    for (int tag = 1; tag < m_commands.size(); ++tag) m_commands.at(tag)->setText(commandCaption(kCommandTextIds[tag]));
    for (const auto& window : m_toolWindows)
        if (window) window->LanguageChanged(aIndex);
}

void TdaDataManager::ReportLanguageChanged() {
    if (TppReport* report = MainReport()) LanguageChanged(report->LanguageIndex());
}

void TdaDataManager::LoadSettings() {
    if (!m_scrollBox) return;
    const settings::IniFile ini(report::data::kDataSettingsFile);
    m_wizardManager->DataSettings()->LoadFromIniFile(ini, m_dataModule);
}

void TdaDataManager::SaveSettings() {
    // The stored settings are loaded only after the controls are made, so a page that was never
    // opened does not write its unloaded defaults over the file.
    if (!m_scrollBox) return;
    settings::IniFile ini(report::data::kDataSettingsFile);
    m_wizardManager->DataSettings()->SaveToIniFile(ini);
}

void TdaDataManager::DesignerSettingsChanged() { m_wizardManager->SetDataSettings(designerSettings()); }

// Serves both directions, with Active() still telling the state before the change. When the page
// is being left, window placements and the edited settings are stored. When it is about to show,
// the controls are made on the first visit, and then module, menu, settings and windows are
// brought up to date. Either way the change is allowed.
void TdaDataManager::AllowActiveChange(bool& aAllow) {
    aAllow = true;
    auto* window = qobject_cast<TppDesignerWindow*>(Designer());
    if (!window) return;
    if (Active()) {
        StorePlacements();
        // Edits were made on the wizard manager's copy; this is where they get back to the
        // designer.
        if (TppDataSettings* settings = designerSettings()) settings->Assign(m_wizardManager->DataSettings());
        return;
    }
    if (!m_scrollBox) {
        m_designerWindow = window;
        createControls();
        SetReport(window->MainReport());
        LoadSettings();
        if (TppDataSettings* settings = designerSettings())
            settings->OnChange = [this](QObject*) { DesignerSettingsChanged(); };
    }
    SetDataModule(GetDataModule());
    m_shownReport = window->GetReport();
    window->SetMainMenu(m_mainMenu);
    if (MainReport()) {
        if (TppDataSettings* settings = designerSettings()) {
            // dtOther is treated as not yet known, so the type is looked up from the session type
            // and database name before the settings are copied.
            if (settings->DatabaseType() == TppDatabaseType::dtOther)
                settings->SetDatabaseType(daGetDatabaseType(m_dataModule ? m_dataModule->Owner() : nullptr,
                                                            settings->SessionType(), settings->DatabaseName()));
            m_wizardManager->SetDataSettings(settings);
        }
        m_commands.at(0)->setVisible(window->AllowDataSettingsChange);
        m_separators.at(0)->setVisible(window->AllowDataSettingsChange);
    }
    if (QStatusBar* bar = GetStatusBar()) bar->showMessage(ppGetMessageText(180));
    // Settles the page's sizes first, because new windows are placed by the viewport's width.
    if (Page()->layout()) Page()->layout()->activate();
    // SetDataModule opens windows only when the module changes; views added to the same module in
    // the meantime get theirs here.
    OpenMissingToolWindows();
}

// Creates a module when the report has none, so showing the page is enough to give a report one.
TdaDataModule* TdaDataManager::GetDataModule() {
    TppReport* report = MainReport();
    if (!report) return nullptr;
    if (TdaDataModule* module = daGetDataModule(report)) return module;
    return TppReportModule::CreateForReport<TdaDataModule>(report);
}

void TdaDataManager::SetDataModule(TdaDataModule* aModule) {
    if (m_dataModule == aModule) return;
    if (m_dataModule) {
        m_dataModule->OnChildRemoving = nullptr;
        m_dataModule->OnLanguageChanged = nullptr;
    }
    // Runs while m_dataModule is still the former module, as each window stores its placement when
    // it is closed.
    CloseToolWindows();
    m_dataModule = aModule;
    m_wizardManager->SetDataModule(aModule);
    if (!m_dataModule) return;
    OpenToolWindows();
    m_dataModule->OnChildRemoving = [this](TppRelative* aChild) { DataViewRemoved(aChild); };
    m_dataModule->OnLanguageChanged = [this](TppReportModule*) { ReportLanguageChanged(); };
}

// Tool windows ---------------------------------------------------------------------------------

QList<TdaDataViewToolWin*> TdaDataManager::ToolWindows() const {
    QList<TdaDataViewToolWin*> out;
    for (const auto& window : m_toolWindows)
        if (window) out << window;
    return out;
}

TdaDataViewToolWin* TdaDataManager::ToolWindowOf(TdaDataView* aView) const {
    if (!aView) return nullptr;
    for (const auto& window : m_toolWindows)
        if (window && static_cast<QObject*>(window->DataView()) == static_cast<QObject*>(aView)) return window;
    return nullptr;
}

// Does not look whether the view already has a window; callers that may meet one ask ToolWindowOf
// first, or a view would end up with two.
TdaDataViewToolWin* TdaDataManager::OpenToolWindow(TdaDataView* aView) {
    if (!m_scrollBox || !aView) return nullptr;
    auto* window = new TdaDataViewToolWin(m_scrollBox);
    m_scrollBox->addSubWindow(window);
    window->SetDataView(aView);
    window->OnDelete = [this](TdaDataViewToolWin* Sender) { DeleteDataView(Sender); };
    window->OnAction = [this](TdaDataViewToolWin* Sender) { DataViewAction(Sender); };
    window->resize(kToolWindowWidth, window->height());
    PlaceToolWindow(window);
    window->show();
    m_toolWindows << window;
    return window;
}

// Puts the window 10 pixels to the right of the rightmost one: with right edges at 310 and 560 it
// goes to 570. If the area is only 500 wide, that lies outside, and it goes to 475, where a strip
// of 25 pixels stays in sight.
void TdaDataManager::PlaceToolWindow(TdaDataViewToolWin* aWindow) {
    int left = 10;
    bool any = false;
    int right = 0;
    for (const auto& window : m_toolWindows)
        if (window && window != aWindow) {
            // The first edge is taken as it is, so a window lying wholly left of the area, with a
            // negative edge, is not counted as ending at 0.
            right = any ? std::max(right, window->x() + window->width()) : window->x() + window->width();
            any = true;
        }
    if (any) left = right + 10;
    const int clientWidth = m_scrollBox->viewport()->width();
    if (left >= clientWidth) left = clientWidth - 25;
    aWindow->move(left, 10);
}

void TdaDataManager::OpenToolWindows() {
    if (!m_scrollBox || !m_dataModule) return;
    const int clientWidth = m_scrollBox->viewport()->width();
    const int clientHeight = m_scrollBox->viewport()->height();
    for (int i = 0; i < m_dataModule->DataViewCount(); ++i) {
        TdaDataView* view = m_dataModule->DataViews(i);
        TdaDataViewToolWin* window = OpenToolWindow(view);
        auto* custom = qobject_cast<TdaCustomDataView*>(view);
        // A width of 0 or less means no placement was stored; the place OpenToolWindow chose then
        // stays.
        if (!window || !custom || custom->Width() <= 0) continue;
        int left = custom->Left();
        int top = custom->Top();
        // A stored position may come from a larger area: left 900 in an area 600 wide becomes 575.
        if (left >= clientWidth) left = clientWidth - 25;
        if (top >= clientHeight) top = clientHeight - 25;
        window->setGeometry(left, top, custom->Width(), custom->Height());
    }
}

void TdaDataManager::OpenMissingToolWindows() {
    if (!m_dataModule) return;
    for (int i = 0; i < m_dataModule->DataViewCount(); ++i)
        if (!ToolWindowOf(m_dataModule->DataViews(i))) OpenToolWindow(m_dataModule->DataViews(i));
}

// Takes a window out without storing its placement, so it also suits a view that is being
// destroyed. List, view and callbacks are cut off first, so nothing reaches the window while it
// waits for its deletion.
void TdaDataManager::dropWindow(TdaDataViewToolWin* aWindow) {
    m_toolWindows.removeAll(aWindow);
    aWindow->DetachDataView();
    aWindow->OnAction = nullptr;
    aWindow->OnDelete = nullptr;
    aWindow->hide();
    // QMdiArea does not delete what it removes; the window still has to be freed below.
    if (m_scrollBox) m_scrollBox->removeSubWindow(aWindow);
    // Later: the window may be the one whose menu asked for this.
    aWindow->deleteLater();
}

void TdaDataManager::CloseToolWindow(TdaDataViewToolWin* aWindow) {
    if (!aWindow) return;
    // Has to come before dropWindow, which detaches the view.
    aWindow->StorePlacement();
    dropWindow(aWindow);
}

void TdaDataManager::CloseToolWindows() {
    for (TdaDataViewToolWin* window : ToolWindows()) CloseToolWindow(window);
    // Also sweeps out entries whose window is already gone, which ToolWindows leaves out.
    m_toolWindows.clear();
}

void TdaDataManager::StorePlacements() {
    for (TdaDataViewToolWin* window : ToolWindows()) window->StorePlacement();
}

void TdaDataManager::DataViewRemoved(TppRelative* aChild) {
    // The view may be in its destructor: only its address is compared, nothing is stored.
    for (TdaDataViewToolWin* window : ToolWindows())
        if (window->ShowsView(aChild)) dropWindow(window);
}

// Tool-window callbacks ------------------------------------------------------------------------

void TdaDataManager::DeleteDataView(TdaDataViewToolWin* Sender) {
    if (!Sender || !Sender->DataView()) return;
    // Nothing more is needed for the window: the module's OnChildRemoving leads to
    // DataViewRemoved, which drops it. Sender is only waiting for its deletion afterwards.
    delete Sender->DataView();
    if (m_dataModule) m_dataModule->SetModified(true);
}

void TdaDataManager::DataViewAction(TdaDataViewToolWin* Sender) {
    TdaDataView* view = Sender ? Sender->DataView() : nullptr;
    if (!view) return;
    // Action 8 just shows the preview; another value goes on to the edit, where a wizard receives
    // it as its StartAction.
    if (view->DesignAction() == 8) view->Preview();
    else EditDataView(view);
}

void TdaDataManager::EditDataView(TdaDataView* aView) {
    // The view is deactivated before the edit starts, and stays so even if the edit is cancelled.
    aView->SetActive(false);
    if (!m_wizardManager->EditDataView(aView)) return;
    // The window is looked up after the edit and by address alone, so one that went away meanwhile
    // is simply not found.
    if (TdaDataViewToolWin* window = ToolWindowOf(aView)) window->Refresh();
    if (m_dataModule) m_dataModule->SetModified(true);
}

// Commands -------------------------------------------------------------------------------------

void TdaDataManager::DataSettingsCommand() {
    if (!m_dataModule) return;
    std::unique_ptr<TppCustomDataSettingsDialog> form(report::CreateForm<TppCustomDataSettingsDialog>(nullptr));
    if (!form) return;
    // Comes before SetDataSettings, which fills the dialog at once and reads the owner and
    // dictionaries from here.
    form->Communicator = m_dataModule.data();
    report::ppSetFormLanguageIndex(form.get(), m_shownReport ? m_shownReport->LanguageIndex() : 0);
    // The dialog works on the wizard manager's copy, so the next wizard sees the change at once
    // and the designer when the page is left.
    form->SetDataSettings(m_wizardManager->DataSettings());
    form->ShowModal();
}

void TdaDataManager::NewDataView() {
    if (!m_dataModule || !MainReport()) return;
    TdaDataView* view = nullptr;
    if (!m_wizardManager->NewDataView(view) || !view) return;
    if (auto* report = qobject_cast<TppCustomReport*>(view->Report())) m_shownReport = report;
    if (!ToolWindowOf(view)) OpenToolWindow(view);
    m_dataModule->SetModified(true);
}

// Ties the first view to a report after an import. An ordinary import gives it the main report in
// any case. An import from a file gives it a report that has no data pipeline yet, the main one
// before the shown one; if both have one, the view is left as it came.
void TdaDataManager::giveFirstViewAReport(bool aFromFile) {
    if (!m_dataModule || m_dataModule->DataViewCount() == 0) return;
    TdaDataView* first = m_dataModule->DataViews(0);
    TppReport* main = MainReport();
    if (!aFromFile) {
        first->SetReport(main);
        return;
    }
    if (main && !main->DataPipeline()) first->SetReport(main);
    else if (m_shownReport && !m_shownReport->DataPipeline()) first->SetReport(m_shownReport);
}

void TdaDataManager::importInto(bool aFromFile) {
    if (!m_dataModule || !MainReport()) return;
    TppTemplate* module = m_dataModule->Template();
    module->AssignKeepingLocation(MainReport()->Template());
    // Set after the report's template has been taken over, so the file choice stands wherever the
    // report itself is kept.
    if (aFromFile) module->SetSaveTo(TppSaveToType::stFile);
    if (!module->ShowOpenDialog()) return;
    module->Load();
    // Loading can replace the module's views, so all windows are closed and made anew from what it
    // holds now.
    CloseToolWindows();
    OpenToolWindows();
    giveFirstViewAReport(aFromFile);
    m_dataModule->SetModified(true);
}

void TdaDataManager::ImportCommand() { importInto(false); }

void TdaDataManager::ImportFromFileCommand() { importInto(true); }

void TdaDataManager::MergeCommand() {
    if (!m_dataModule || !MainReport()) return;
    // Loading goes into a temporary module so that the views already present are kept; the loaded
    // ones are then moved over before it is freed.
    auto merged = std::make_unique<TdaDataModule>(m_dataModule->Owner());
    merged->Template()->AssignKeepingLocation(MainReport()->Template());
    if (!merged->Template()->ShowOpenDialog()) return;
    merged->Template()->Load();
    QList<TdaDataView*> views;
    // Listed before the move, since afterwards the temporary module can no longer tell which views
    // came with it.
    for (int i = 0; i < merged->DataViewCount(); ++i) views << merged->DataViews(i);
    daMoveDataViews(m_dataModule, merged.get());
    for (TdaDataView* view : views)
        if (!ToolWindowOf(view)) OpenToolWindow(view);
    m_dataModule->SetModified(true);
}

// Suggests a name derived from the report's own, lets the user confirm it in the save dialog and
// saves the module's template. Depending on SaveTo the name is a file name or a database name, and
// it is written back to the place it was read from.
void TdaDataManager::exportModule(bool aToFile) {
    if (!m_dataModule || !MainReport()) return;
    TppTemplate* module = m_dataModule->Template();
    module->AssignKeepingLocation(MainReport()->Template());
    if (aToFile) {
        module->SetSaveTo(TppSaveToType::stFile);
        module->SetFormat(TppFormatType::ftASCII);
    }
    QString name = module->SaveTo() == TppSaveToType::stFile ? module->FileName() : module->DatabaseSettings()->Name();
    if (aToFile) {
        name += QStringLiteral(" data");
    } else {
        // Cut in the file's own name: a point in a folder's name is not an extension.
        const int slash = int(name.lastIndexOf(QLatin1Char('/')));
        // The first point counts, not the last: "/a.b/sales.v2.rtm" is cut to "/a.b/sales".
        // Without a slash the search starts at 0, as lastIndexOf then gives -1.
        const int point = int(name.indexOf(QLatin1Char('.'), slash + 1));
        if (point >= 0) name.truncate(point);
        name += ppGetMessageText(742);
    }
    if (module->SaveTo() == TppSaveToType::stFile) module->SetFileName(name);
    else module->DatabaseSettings()->SetName(name);
    if (!module->ShowSaveDialog()) return;
    // Before the save, so that the stored views carry the windows' present places; a cancelled
    // export does not get this far.
    StorePlacements();
    module->Save();
}

void TdaDataManager::ExportCommand() { exportModule(false); }

void TdaDataManager::ExportToFileCommand() { exportModule(true); }

void TdaDataManager::FileMenuClick() {
    if (m_commands.size() < 7) return;
    // The two file commands appear only for a shown report kept in a database, and only if the
    // designer allows saving to files. The separator above them goes with them, so the menu does
    // not end in a bare line.
    const bool visible = m_designerWindow && m_designerWindow->AllowSaveToFile && m_shownReport &&
                         m_shownReport->Template()->SaveTo() == TppSaveToType::stDatabase;
    m_commands.at(5)->setVisible(visible);
    m_commands.at(6)->setVisible(visible);
    m_separators.at(2)->setVisible(visible);
}
