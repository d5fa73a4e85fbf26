/*
 * Runs a step-by-step check and repair of the program's setup and of one database, each step a
 * page whose Next button starts the next. Step 1 checks folders, engine and library tables; Step 2
 * has the user choose a folder, kept in m_folder for the steps after it; Step 3 checks and repairs
 * that folder's tables; Step 4 checks and rebuilds its word and report dictionary tables. Results
 * go into list rows through SetRowStatus and into RepairedItems, NotRepairedItems and LostItems,
 * which RunRepairWizard reads once the dialog has closed. RunRepairWizard also closes an open
 * database first.
 */
#include "services/gui/repair_wizard.h"

#include "services/database_copy.h"
#include "services/gui/database_repair.h"
#include "services/repair_lib.h"
#include "services/repair_log.h"

#include "core/command_registry.h"
#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/customize_hooks.h"
#include "core/gui/main_form.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "core/view_control.h"
#include "core/win_registry.h"

#include "fulltext/table/word_table_build.h"

#include "platform/base/exception.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/folder_claim.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

constexpr int kHelpContext = 62000;
// Column numbers of the lists made by makeCheckList. Column 0 holds the caption and the status
// icon, so these two must follow the order of the header labels there.
constexpr int kStatusColumn = 1;
constexpr int kMessageColumn = 2;

// The order matters: StartBtnClick checks entry i in row 4 + i of Step1List, so entry 0 belongs to
// the icon library row and entry 3 to the template library row. checkLibraryDirectory also takes
// the files it requires from this list.
const QStringList kLibraryTables = {core::kIconLibTable, core::kMacroLibTable, core::kMaskLibTable,
                                    core::kTemplateLibTable};

// An exception of the platform layer carries its text as a QString, which is taken as it is. The
// what() text of other exceptions is read as UTF-8.
QString textOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const base::Exception*>(&e)) return own->Message();
    return QString::fromUtf8(e.what());
}

/// The file of `folder` named `name` in any case; empty when there is none.
QString findFile(const QString& folder, const QString& name) {
    // The name is returned as it is spelled on disk, so callers can open the file where names are
    // case-sensitive. Hidden and system files count too. Should two names differ only in case, the
    // first one listed wins.
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
    return {};
}

/// True when a file can be made (and removed again) in `folder`.
bool canWriteIn(const QString& folder) {
    // QTemporaryFile puts unique characters in place of the X's, so no existing file is
    // overwritten, and it removes its file when probe goes out of scope. The folder test comes
    // first, so an empty or missing folder answers false without a probe.
    if (!QFileInfo(folder).isDir()) return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".dossara-repair-XXXXXX")));
    return probe.open() && probe.write("probe", 5) == 5;
}

// Strips slashes of either kind from the end but leaves at least one character: "data//" becomes
// "data", while "/" stays "/".
QString withoutSlash(QString folder) {
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) folder.chop(1);
    return folder;
}

/// The folder-location routine of the registry check: looks for the shipped folder `name`
/// ("Library" or "Template") beside the program, under the user's data folder and where the
/// program found it at start-up, and answers the first that holds `mustHold` (a table file,
/// or, with `holdsDatabase`, a database folder of that name).
bool locateFolder(const QString& name, const QString& current, const QString& mustHold, bool holdsDatabase,
                  QString& found) {
    // The name is appended to ProgramFolder without a separator, so ProgramFolder has to end in
    // one. The order of the candidates is the order of preference: a folder beside the program
    // wins over the user's copy, and the place known from start-up comes last.
    const QString userData =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("dossara"));
    const QStringList candidates = {Globals().ProgramFolder + name, QDir(userData).filePath(name), current};
    for (const QString& c : candidates) {
        // An empty candidate must not reach QFileInfo or QDir as a path, and a folder that exists
        // but lacks the required table or database is passed over as well. The search then goes on
        // to the next candidate.
        if (c.trimmed().isEmpty() || !QFileInfo(c).isDir()) continue;
        const bool holds = holdsDatabase ? core::IsDatabaseFolder(QDir(c).filePath(mustHold))
                                         : !findFile(c, mustHold).isEmpty();
        if (holds) {
            // `found` is set only on success, as an absolute, cleaned path without a slash at its
            // end. checkRegistryEntries writes this text to the registry unchanged.
            found = withoutSlash(QDir::cleanPath(QFileInfo(c).absoluteFilePath()));
            return true;
        }
    }
    return false;
}

/// A template's folder as TemplateLib.db stores it: "<TEMPLATES>" at its start stands for the
/// template folder (the data module rewrites such paths when it opens the table).
QString templatePath(const QString& stored) {
    // The marker is recognised in any case and after leading blanks. With the template folder
    // "/t/", a stored "<TEMPLATES>\Blank" gives the rest "\Blank", then "/Blank", and the result
    // "/t/Blank"; "<TEMPLATES>Blank" gives the same because the slash is added. A path without the
    // marker is returned untouched.
    static const QString marker = QStringLiteral("<TEMPLATES>");
    if (!stored.trimmed().startsWith(marker, Qt::CaseInsensitive)) return stored;
    QString rest = stored.trimmed().mid(marker.size());
    rest.replace(u'\\', u'/');
    if (!rest.isEmpty() && !rest.startsWith(u'/')) rest.prepend(u'/');
    return withoutSlash(Globals().TemplateFolder) + rest;
}

QTreeWidget* makeCheckList(QWidget* page, const char* name) {
    auto* list = ui::Make<QTreeWidget>(page, name);
    list->setRootIsDecorated(false);
    // StartBtnClick, checkAndRepairDatabase and the Step 4 methods read and write these cells by
    // column number, so a new column can only go at the end unless kStatusColumn and
    // kMessageColumn change too.
    list->setHeaderLabels({QStringLiteral("Checking..."), QStringLiteral("Status"), QStringLiteral("Message")});
    list->setColumnWidth(0, 200);
    list->setColumnWidth(1, 100);
    list->setColumnWidth(2, 200);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

QTreeWidgetItem* addCheckRow(QTreeWidget* list, const QString& caption) {
    // The list given to the constructor becomes the row's owner, and clearing the list deletes the
    // row. A row pointer must therefore not be kept across a clear().
    return new QTreeWidgetItem(list, {caption, QStringLiteral("Not checked"), QString()});
}

QLabel* makeTitle(QWidget* page, const char* name, const QString& text) {
    auto* label = ui::Make<QLabel>(page, name, text);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    label->setFont(f);
    return label;
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

/// One table of Step 4: a word table (rebuilt from its record table) or a report
/// dictionary table.
struct SupportTable {
    // Shown as the row's text and also used as its key: checkSupportTables recognises a row from
    // its last run by this caption, so captions must differ from one another.
    QString Caption;
    QString FileName;
    QString RecordTable;  ///< the record table of a word table; empty for a dictionary table
    // Empty for the word table of a View. The rebuild then takes the text fields of the record
    // table as they are at that moment, through core::TextFieldNames.
    QStringList Fields;   ///< the indexed fields of a word table
    db::TableDef Definition;  ///< the layout of a dictionary table
};

/// The word tables and report dictionary tables of the database in `folder`, the Views read
/// from its settings table. Raises the table layer's error when the settings table cannot be
/// read.
std::vector<SupportTable> supportTablesOf(const QString& folder) {
    std::vector<SupportTable> tables;
    // Opened read-only, since this function only needs the View definitions. An exception from
    // Open() goes to the caller; checkSupportTables turns it into a "View definitions" row.
    db::Table settings;
    settings.SetDatabaseName(folder);
    settings.SetTableName(core::kSettingsTableName);
    settings.SetReadOnly(true);
    settings.Open();
    TViewControl views;
    // LoadViewDefinitions is given no table; it works through the program-wide settings table,
    // which is pointed at the local one for the duration. The Restore object puts the former
    // pointer back on return and on an exception. It is declared after `settings`, so it is
    // destroyed first and the global pointer does not outlive the local table.
    db::Table* previous = core::SettingsTable();
    core::SetSettingsTable(&settings);
    struct Restore {
        db::Table* previous;
        ~Restore() { core::SetSettingsTable(previous); }
    } restore{previous};
    views.LoadViewDefinitions();
    // Each View gives one word table. The names of the index file and of the record table are both
    // derived from the View's DataTableName, so the two always belong together.
    for (int v = 0; v < views.GetViewCount(); ++v) {
        const QString name = views.ViewDefs[size_t(v)].DataTableName;
        SupportTable t;
        t.Caption = QStringLiteral("Search index of View \"%1\"").arg(views.GetViewName(v));
        t.FileName = core::ViewDictTableFile(name);
        t.RecordTable = core::ViewTableFile(name);
        tables.push_back(t);
    }
    // These tables do not depend on the View definitions and are added for each database. The
    // branch title index names its one field outright, unlike the View indexes, and the dictionary
    // tables carry their layout so that they can be created from nothing.
    tables.push_back({QStringLiteral("Branch title search index"), core::kHierarchyDictTable, core::kHierarchyTable,
                      {QStringLiteral("NodeName")}, {}});
    tables.push_back({QStringLiteral("Report dictionary table \"%1\"").arg(core::kTsTableTable), core::kTsTableTable, {},
                      {}, core::TsTableTableDef()});
    tables.push_back({QStringLiteral("Report dictionary table \"%1\"").arg(core::kTsFieldTable), core::kTsFieldTable, {},
                      {}, core::TsFieldTableDef()});
    return tables;
}

/// Whether the table exists and verifies; `reason` says why not.
bool checkSupportTable(const QString& folder, const SupportTable& t, QString& reason) {
    // The tests go from cheap to costly: the file exists, the table verifies, the index fits its
    // record table. The first failure sets `reason` and ends the check. `reason` must come in
    // empty, because the last test reads it even when no record table was found to compare with.
    const QString file = findFile(folder, t.FileName);
    if (file.isEmpty()) {
        reason = QStringLiteral("The table \"%1\" is missing.").arg(t.FileName);
        return false;
    }
    db::Table table;
    table.SetDatabaseName(folder);
    table.SetTableName(file);
    QString error;
    if (!services::VerifyTable(table, error)) {
        reason = error;
        return false;
    }
    // A word index must index the fields of its record table as they are now (a
    // customisation whose rebuild never ran leaves it indexing those of before).
    if (!t.RecordTable.isEmpty()) {
        const QString records = findFile(folder, t.RecordTable);
        // WordIndexFieldsProblem answers an empty text when the fields agree. Without a record
        // table there is nothing to compare, and the index passes on its own soundness alone.
        if (!records.isEmpty()) reason = core::WordIndexFieldsProblem(folder, file, records, t.Fields);
        if (!reason.isEmpty()) return false;
    }
    return true;
}

/// Whether a word table that opens sound only indexes other fields than it should: it is
/// then built again in place, keeping the rest of its settings.
bool onlyOutOfDate(const QString& folder, const SupportTable& t) {
    // False for a dictionary table, for a missing file on either side and for a table that does
    // not verify. In those cases rebuildSupportTables deletes whatever is there and creates the
    // table anew; only a true answer leads to the rebuild in place.
    if (t.RecordTable.isEmpty()) return false;
    const QString file = findFile(folder, t.FileName);
    const QString records = findFile(folder, t.RecordTable);
    if (file.isEmpty() || records.isEmpty()) return false;
    db::Table table;
    table.SetDatabaseName(folder);
    table.SetTableName(file);
    QString error;
    return services::VerifyTable(table, error) && !core::WordIndexFieldsProblem(folder, file, records, t.Fields).isEmpty();
}

}  // namespace

TRepairWizard::TRepairWizard(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RepairWizard"));
    setWindowTitle(QStringLiteral("Check and Repair"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    LogFileName = services::TRepairLog(Globals().ProgramFolder).FileName();
    // The position of an icon in this list is the status number that SetRowStatus looks up, so the
    // order has to match the values of the Status enumeration.
    for (const char* icon : {"emblem-default", "view-refresh", "dialog-error", "edit-undo", "system-run"})
        StatusImages.push_back(core::ThemeIcon(QLatin1String(icon)));

    PageControl = ui::Make<QStackedWidget>(this, "PageControl");
    Welcome = ui::Make<QWidget>(PageControl, "Welcome");
    Step1 = ui::Make<QWidget>(PageControl, "Step1");
    Step2 = ui::Make<QWidget>(PageControl, "Step2");
    Step3 = ui::Make<QWidget>(PageControl, "Step3");
    Step4 = ui::Make<QWidget>(PageControl, "Step4");
    EmptyPage = ui::Make<QWidget>(PageControl, "EmptyPage");
    for (QWidget* page : {Welcome, Step1, Step2, Step3, Step4, EmptyPage}) PageControl->addWidget(page);

    // A help context of 0 means the button gets no "HelpContext" property at all.
    auto makeButton = [](QWidget* page, const char* name, const QString& caption, int helpContext) {
        auto* b = ui::Make<QPushButton>(page, name, caption);
        if (helpContext) b->setProperty("HelpContext", helpContext);
        return b;
    };

    // ---- Welcome ----
    WelcomePicture = ui::Make<QLabel>(Welcome, "WelcomePicture");
    WelcomePicture->setPixmap(core::ThemeIcon(QStringLiteral("applications-utilities")).pixmap(96, 96));
    OopsLabel = makeTitle(Welcome, "OopsLabel", QStringLiteral("Oops..."));
    WelcomeMemo = ui::Make<QPlainTextEdit>(Welcome, "WelcomeMemo");
    WelcomeMemo->setReadOnly(true);
    WelcomeMemo->setPlainText(QStringLiteral(
        "This Wizard will examine your Dossara setup and your databases to find and correct problems.\n\n"
        "An attempt to repair problems can occasionally make the problems worse, or can create new problems. For "
        "this reason, you should be sure you have a good backup of the database you are about to check. You will be "
        "given the opportunity later in this process to make a backup, or you can stop and make your own backup "
        "now."));
    StartBtn = makeButton(Welcome, "StartBtn", QStringLiteral("I'm ready, let's get started"), 62004);
    WelcomeHelpBtn = makeButton(Welcome, "WelcomeHelpBtn", QStringLiteral("Help"), kHelpContext);
    WelcomeCloseBtn = makeButton(Welcome, "WelcomeCloseBtn", QStringLiteral("&Close"), 0);

    // ---- Step 1 ----
    auto* step1Title = makeTitle(Step1, "Step1Title", QStringLiteral("Step 1: Check the basic configuration."));
    Step1List = makeCheckList(Step1, "Step1List");
    // The rows are addressed by number in StartBtnClick: 0 to 3 for the settings, engine, program
    // and library folder checks, 4 to 7 for the library tables. A caption that is moved or
    // inserted here needs the same change there.
    for (const char* caption : {"User settings entries", "Database engine configuration", "Program directory",
                                "Library directory", "Icon Library table", "Macro Text Library table",
                                "Mask Library table", "Template Library table"})
        addCheckRow(Step1List, QString::fromLatin1(caption));
    Step1Status = ui::Make<QLabel>(Step1, "Step1Status");
    Step1Status->setWordWrap(true);
    Step1NextBtn = makeButton(Step1, "Step1NextBtn", QStringLiteral("&Next"), 64001);
    Step1HelpBtn = makeButton(Step1, "Step1HelpBtn", QStringLiteral("Help"), kHelpContext);
    Step1CloseBtn = makeButton(Step1, "Step1CloseBtn", QStringLiteral("&Close"), 62001);
    // Both stay disabled until StartBtnClick has run its checks. Close is then enabled in either
    // case, Next only when every check passed.
    Step1NextBtn->setEnabled(false);
    Step1CloseBtn->setEnabled(false);

    // ---- Step 2 ----
    auto* step2Title = makeTitle(Step2, "Step2Title", QStringLiteral("Step 2: Select the database you want to check."));
    auto* step2Info = ui::Make<QLabel>(
        Step2, "Step2Info",
        QStringLiteral("These are the databases that you have used recently, or that are in your Favorites List, or "
                       "that are in the Template Library. Select the database you want to check.    If the database "
                       "you want is not here, click the Browse button to find it."));
    step2Info->setWordWrap(true);
    DatabaseList = ui::Make<QTreeWidget>(Step2, "DatabaseList");
    DatabaseList->setRootIsDecorated(false);
    DatabaseList->setHeaderLabels({QStringLiteral("Database Path"), QStringLiteral("Kind")});
    DatabaseList->setColumnWidth(0, 330);
    DatabaseList->setColumnWidth(1, 190);
    DatabaseList->setSelectionMode(QAbstractItemView::SingleSelection);
    ShowFavorites = ui::Make<QCheckBox>(Step2, "ShowFavorites", QStringLiteral("Show Favorites"));
    ShowTemplates = ui::Make<QCheckBox>(Step2, "ShowTemplates", QStringLiteral("Show templates"));
    // Set before the toggled signals are connected further down, so building the dialog does not
    // already fill the database list and read the registry and the template library.
    ShowFavorites->setChecked(true);
    ShowTemplates->setChecked(true);
    BrowseBtn = makeButton(Step2, "BrowseBtn", QStringLiteral("Browse for database"), 0);
    Step2NextBtn = makeButton(Step2, "Step2NextBtn", QStringLiteral("&Next"), 0);
    Step2HelpBtn = makeButton(Step2, "Step2HelpBtn", QStringLiteral("Help"), kHelpContext);
    Step2CloseBtn = makeButton(Step2, "Step2CloseBtn", QStringLiteral("&Close"), 0);

    // ---- Step 3 ----
    auto* step3Title = makeTitle(Step3, "Step3Title", QStringLiteral("Step 3: Check the databases."));
    auto* step3Caption = ui::Make<QLabel>(Step3, "Step3Caption", QStringLiteral("Database being checked is:"));
    Step3Path = ui::Make<QLabel>(Step3, "Step3Path");
    Step3List = makeCheckList(Step3, "Step3List");
    Step3Status = ui::Make<QLabel>(Step3, "Step3Status");
    Step3Status->setWordWrap(true);
    // Lets the user mark and copy the paths in this text, which names the repair log and the
    // backup folder.
    Step3Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Step3NextBtn = makeButton(Step3, "Step3NextBtn", QStringLiteral("&Next"), 0);
    Step3HelpBtn = makeButton(Step3, "Step3HelpBtn", QStringLiteral("Help"), kHelpContext);
    Step3CloseBtn = makeButton(Step3, "Step3CloseBtn", QStringLiteral("&Close"), 0);

    // ---- Step 4 ----
    auto* step4Title =
        makeTitle(Step4, "Step4Title", QStringLiteral("Step 4: Check the Search Indexes and Report Dictionary."));
    auto* step4Caption = ui::Make<QLabel>(Step4, "Step4Caption", QStringLiteral("Database being checked is:"));
    Step4Path = ui::Make<QLabel>(Step4, "Step4Path");
    Step4List = makeCheckList(Step4, "Step4List");
    Step4Status = ui::Make<QLabel>(Step4, "Step4Status");
    Step4Status->setWordWrap(true);
    Step4NextBtn = makeButton(Step4, "Step4NextBtn", QStringLiteral("&Next"), 0);
    Step4HelpBtn = makeButton(Step4, "Step4HelpBtn", QStringLiteral("Help"), kHelpContext);
    Step4CloseBtn = makeButton(Step4, "Step4CloseBtn", QStringLiteral("&Close"), 0);
    Step4NextBtn->setEnabled(false);
    Step4CloseBtn->setEnabled(false);

    // ---- layouts ----
    {
        auto* text = new QVBoxLayout;
        text->addWidget(OopsLabel);
        text->addWidget(WelcomeMemo);
        auto* top = new QHBoxLayout;
        top->addWidget(WelcomePicture, 0, Qt::AlignTop);
        top->addLayout(text, 1);
        auto* l = new QVBoxLayout(Welcome);
        l->addLayout(top, 1);
        l->addLayout(buttonRow({StartBtn, WelcomeHelpBtn, WelcomeCloseBtn}));
    }
    {
        auto* l = new QVBoxLayout(Step1);
        l->addWidget(step1Title);
        l->addWidget(Step1List, 1);
        l->addWidget(Step1Status);
        l->addLayout(buttonRow({Step1NextBtn, Step1HelpBtn, Step1CloseBtn}));
    }
    {
        auto* l = new QVBoxLayout(Step2);
        l->addWidget(step2Title);
        l->addWidget(step2Info);
        l->addWidget(DatabaseList, 1);
        auto* options = new QHBoxLayout;
        options->addWidget(ShowFavorites);
        options->addWidget(ShowTemplates);
        options->addStretch();
        options->addWidget(BrowseBtn);
        l->addLayout(options);
        l->addLayout(buttonRow({Step2NextBtn, Step2HelpBtn, Step2CloseBtn}));
    }
    // The stretch of 1 gives the path label all the width that its caption leaves.
    auto pathRow = [](QLabel* caption, QLabel* path) {
        auto* row = new QHBoxLayout;
        row->addWidget(caption);
        row->addWidget(path, 1);
        return row;
    };
    {
        auto* l = new QVBoxLayout(Step3);
        l->addWidget(step3Title);
        l->addLayout(pathRow(step3Caption, Step3Path));
        l->addWidget(Step3List, 1);
        l->addWidget(Step3Status);
        l->addLayout(buttonRow({Step3NextBtn, Step3HelpBtn, Step3CloseBtn}));
    }
    {
        auto* l = new QVBoxLayout(Step4);
        l->addWidget(step4Title);
        l->addLayout(pathRow(step4Caption, Step4Path));
        l->addWidget(Step4List, 1);
        l->addWidget(Step4Status);
        l->addLayout(buttonRow({Step4NextBtn, Step4HelpBtn, Step4CloseBtn}));
    }
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(PageControl);
    resize(562, 335);
    PageControl->setCurrentWidget(Welcome);

    // ---- connections ----
    connect(StartBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { StartBtnClick(); }); });
    connect(Step1NextBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { Step1NextBtnClick(); }); });
    connect(Step2NextBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { Step2NextBtnClick(); }); });
    connect(Step3NextBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { Step3NextBtnClick(); }); });
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { BrowseBtnClick(); }); });
    for (QCheckBox* box : {ShowFavorites, ShowTemplates})
        connect(box, &QCheckBox::toggled, this, [this] { ui::RunGuarded(this, [this] { FillDatabaseList(); }); });
    // Next follows the selection, including the moment FillDatabaseList clears the list and no row
    // is selected. Step2NextBtnClick tests for an empty selection again on its own.
    connect(DatabaseList, &QTreeWidget::itemSelectionChanged, this,
            [this] { Step2NextBtn->setEnabled(!DatabaseList->selectedItems().isEmpty()); });
    for (QPushButton* help : {WelcomeHelpBtn, Step1HelpBtn, Step2HelpBtn, Step3HelpBtn, Step4HelpBtn})
        connect(help, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(kHelpContext); });
    for (QPushButton* close : {WelcomeCloseBtn, Step1CloseBtn, Step2CloseBtn, Step3CloseBtn, Step4CloseBtn})
        connect(close, &QPushButton::clicked, this, [this] { reject(); });
}

void TRepairWizard::SetRowStatus(QTreeWidgetItem* row, int status, const QString& message) {
    // A lost row has its own status text but shares the error icon. The range test leaves the icon
    // alone for a status that has no picture.
    const int image = status == stLost ? stError : status;
    if (image >= 0 && size_t(image) < StatusImages.size()) row->setIcon(0, StatusImages[size_t(image)]);
    // A status without a case of its own, such as stRunning, leaves the status text as it was. The
    // words written here are also read back: StartBtnClick, checkAndRepairDatabase and
    // checkSupportTables compare this cell with "Error", so a changed wording has to be changed
    // there too.
    switch (status) {
    case stOK:
        row->setText(kStatusColumn, QStringLiteral("OK"));
        break;
    case stRepaired:
    case stReset:  // a path set again is a repair the row reports
        row->setText(kStatusColumn, QStringLiteral("Repaired"));
        break;
    case stError:
        row->setText(kStatusColumn, QStringLiteral("Error"));
        break;
    case stLost:
        row->setText(kStatusColumn, QStringLiteral("Lost"));
        break;
    default:
        break;
    }
    if (!message.isNull()) {
        // A reason of several lines (each problem the verify found) shows its first line;
        // the whole reason is the row's tool tip.
        const QStringList lines = message.trimmed().split(u'\n');
        // A null message leaves the message cell and its tool tip alone, whereas an empty one that
        // is not null clears them. A message of three lines "a", "b", "c" is shown as "a (and 2
        // more)".
        row->setText(kMessageColumn, lines.size() > 1 ? QStringLiteral("%1 (and %2 more)").arg(lines[0]).arg(lines.size() - 1)
                                                      : message);
        // Set for one-line messages as well, because checkAndRepairDatabase takes the full reason
        // of a row back from its tool tip and not from the shortened cell.
        row->setToolTip(kMessageColumn, message);
    }
    // The row shows its state while the next check runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---- Step 1 ----

void TRepairWizard::StartBtnClick() {
    PageControl->setCurrentWidget(Step1);
    Step1NextBtn->setEnabled(false);
    Step1CloseBtn->setEnabled(false);
    Step1Status->clear();
    // Puts each row back to its first state, so that a row the checks do not reach reads "Not
    // checked" and not an earlier result.
    for (int i = 0; i < Step1List->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = Step1List->topLevelItem(i);
        row->setIcon(0, QIcon());
        row->setText(kStatusColumn, QStringLiteral("Not checked"));
        row->setText(kMessageColumn, QString());
    }
    auto row = [this](int i) { return Step1List->topLevelItem(i); };
    ui::HourglassCursor hourglass;
    // The && chain stops at the first failed check, and the rows after it stay "Not checked". The
    // order is needed: checkRegistryEntries can store a new LibraryPath, which libraryFolder()
    // then reads for the later checks, and checkLibraryDirectory makes sure the library tables
    // exist before checkLibraryTable opens them.
    bool passed = checkRegistryEntries(row(0)) && checkEngineConfiguration(row(1)) && checkProgramDirectory(row(2)) &&
                  checkLibraryDirectory(row(3));
    // Runs only while `passed` holds, so one damaged library table ends Step 1 as well. For
    // example, if the macro table (i = 1, row 5) fails, rows 6 and 7 are not checked.
    for (int i = 0; passed && i < kLibraryTables.size(); ++i) passed = checkLibraryTable(row(4 + i), kLibraryTables[i]);
    Step1CloseBtn->setEnabled(true);
    if (passed) {
        Step1NextBtn->setEnabled(true);
        Step1Status->setText(QStringLiteral("No problems were detected, or all detected problems have been repaired. "
                                            "Click the Next button to continue with Step 2: Select database to check."));
        return;
    }
    // Since the checks stop at the first failure, one Error row at most is found here. Its caption
    // and message are repeated below the list, and Next stays disabled, which makes Close the only
    // way on.
    for (int i = 0; i < Step1List->topLevelItemCount(); ++i)
        if (row(i)->text(kStatusColumn) == QStringLiteral("Error")) {
            Step1Status->setText(QStringLiteral("The check \"%1\" failed: %2 Correct this problem, then run Check and "
                                                "Repair again.")
                                     .arg(row(i)->text(0), row(i)->text(kMessageColumn)));
            break;
        }
}

// The registry is asked first because checkRegistryEntries may just have written a new path there,
// while Globals() still holds the folder from start-up. A stored path that is empty or no longer a
// folder is ignored.
QString TRepairWizard::libraryFolder() const {
    const QString stored = core::ReadWinRegString(QStringLiteral("Paths"), QStringLiteral("LibraryPath"), QString());
    if (!stored.trimmed().isEmpty() && QFileInfo(stored).isDir()) return stored;
    return Globals().LibraryFolder;
}

bool TRepairWizard::checkRegistryEntries(QTreeWidgetItem* row) {
    SetRowStatus(row, stRunning);
    int status = stOK;
    QStringList messages;
    // Handles one path setting and adds to the shared `status` and `messages`, so that the row
    // sums up both settings. A stored path that is an existing folder passes without a look at
    // what it holds; only an empty or dead path starts a search.
    auto check = [&](const QString& value, const QString& folderName, const QString& current, const QString& mustHold,
                     bool holdsDatabase) {
        const QString stored = core::ReadWinRegString(QStringLiteral("Paths"), value, QString());
        if (!stored.trimmed().isEmpty() && QFileInfo(stored).isDir()) return;
        QString found;
        if (locateFolder(folderName, current, mustHold, holdsDatabase, found) &&
            core::WriteWinRegString(QStringLiteral("Paths"), value, found)) {
            // An error of the setting checked before must stay visible, so a success does not
            // replace stError. With LibraryPath not found and TemplatePath set again, the row ends
            // as Error with both messages.
            if (status != stError) status = stReset;
            // RunRepairWizard reads this flag after the dialog has closed and then asks for a
            // restart and ends the program.
            RepairsMade = true;
            messages << QStringLiteral("%1 set to %2.").arg(value, found);
            RepairedItems << QStringLiteral("The setting %1 was set to \"%2\".").arg(value, found);
        } else {
            status = stError;
            messages << QStringLiteral("%1: no %2 folder holding %3 was found.").arg(value, folderName, mustHold);
        }
    };
    check(QStringLiteral("LibraryPath"), QStringLiteral("Library"), Globals().LibraryFolder, core::kTemplateLibTable,
          false);
    check(QStringLiteral("TemplatePath"), QStringLiteral("Template"), Globals().TemplateFolder, QStringLiteral("Blank"),
          true);
    // A setting that was set again still lets Step 1 go on: only stError makes the method answer
    // false.
    SetRowStatus(row, status, messages.join(u' '));
    return status != stError;
}

// Tests the table engine by using it: a small table is created in the private folder, one row is
// written and read back, and the table is verified. `reason` stays empty as long as all goes well,
// and the first thing that goes wrong fills it.
bool TRepairWizard::checkEngineConfiguration(QTreeWidgetItem* row) {
    SetRowStatus(row, stRunning);
    const QString folder = Globals().PrivateFolder;
    const QString name = QStringLiteral("RepairCheck.DB");
    QString reason;
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir()) {
        reason = QStringLiteral("The private folder \"%1\" does not exist.").arg(folder);
    } else {
        try {
            db::Table table;
            table.SetDatabaseName(folder);
            table.SetTableName(name);
            // A table of this name can be left from a run that ended early, and it has to go
            // before CreateTable makes a new one.
            if (table.Exists()) table.DeleteTable();
            table.FieldDefs() = {{QStringLiteral("ID"), db::FieldType::ftInteger, 0, true},
                                 {QStringLiteral("Text"), db::FieldType::ftString, 40, false}};
            table.IndexDefs() = {{QString(), QStringLiteral("ID"), db::IndexOption::ixPrimary}};
            table.CreateTable();
            const QString written = QStringLiteral("Check and Repair");
            table.Open();
            table.Append();
            table.FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
            table.FieldByName(QStringLiteral("Text"))->SetAsString(written);
            table.Post();
            // Closing and opening again makes the row come from the stored table and not from the
            // state of the cursor that wrote it. The last Close comes before VerifyTable, which
            // gets a closed table.
            table.Close();
            table.Open();
            table.First();
            const bool readBack = !table.Eof() && table.FieldByName(QStringLiteral("Text"))->AsString() == written;
            table.Close();
            QString error;
            if (!readBack)
                reason = QStringLiteral("A row written to a table in \"%1\" could not be read back.").arg(folder);
            else if (!services::VerifyTable(table, error))
                reason = error;
        } catch (const std::exception& e) {
            reason = textOf(e);
        }
        // `table` has gone out of scope by now. Removing the test table is only tidying up: a
        // failure here is swallowed so that it neither hides nor replaces the result of the test
        // itself.
        try {
            db::DeleteTableFile(folder, name);
        } catch (const std::exception&) {
        }
    }
    if (!reason.isEmpty()) {
        SetRowStatus(row, stError, reason);
        return false;
    }
    SetRowStatus(row, stOK, QString());
    return true;
}

// The program folder only has to be readable, while the network and private folders must also
// accept a new file. The tests form one chain, so the message names the first folder that fails.
bool TRepairWizard::checkProgramDirectory(QTreeWidgetItem* row) {
    SetRowStatus(row, stRunning);
    const TGlobals& g = Globals();
    QString reason;
    const QDir program(g.ProgramFolder);
    if (g.ProgramFolder.isEmpty() || !program.exists() || !program.isReadable() ||
        (program.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty() &&
         !QFileInfo(g.ProgramFolder).isReadable()))
        reason = QStringLiteral("The program folder \"%1\" cannot be read.").arg(g.ProgramFolder);
    else if (!canWriteIn(g.NetworkFolder))
        reason = QStringLiteral("The network folder \"%1\" cannot be written.").arg(g.NetworkFolder);
    else if (!canWriteIn(g.PrivateFolder))
        reason = QStringLiteral("The private folder \"%1\" cannot be written.").arg(g.PrivateFolder);
    if (!reason.isEmpty()) {
        SetRowStatus(row, stError, reason);
        return false;
    }
    SetRowStatus(row, stOK, QString());
    return true;
}

// Reports one kind of problem at a time: missing tables first, then tables that cannot be written,
// then a folder that takes no new files. Within the first two kinds all the tables concerned are
// named in one message.
bool TRepairWizard::checkLibraryDirectory(QTreeWidgetItem* row) {
    SetRowStatus(row, stRunning);
    const QString folder = libraryFolder();
    QString reason;
    if (!QFileInfo(folder).isDir()) {
        reason = QStringLiteral("The library folder \"%1\" does not exist.").arg(folder);
    } else {
        QStringList missing, readOnly;
        for (const QString& table : kLibraryTables) {
            const QString file = findFile(folder, table);
            if (file.isEmpty()) {
                missing << table;
                continue;
            }
            QFile f(QDir(folder).filePath(file));
            // The file was just found, so opening it ReadWrite creates nothing, and this mode does
            // not empty a file either. It only shows whether writing is permitted; the file is
            // closed when `f` goes out of scope.
            if (!f.open(QIODevice::ReadWrite)) readOnly << table;
        }
        if (!missing.isEmpty())
            reason = QStringLiteral("The library folder \"%1\" does not hold %2.").arg(folder, missing.join(QStringLiteral(", ")));
        else if (!readOnly.isEmpty())
            reason = QStringLiteral("%1 cannot be written.").arg(readOnly.join(QStringLiteral(", ")));
        else if (!canWriteIn(folder))
            reason = QStringLiteral("The library folder \"%1\" cannot be written.").arg(folder);
    }
    if (!reason.isEmpty()) {
        SetRowStatus(row, stError, reason);
        return false;
    }
    SetRowStatus(row, stOK, QString());
    return true;
}

// The index check comes second and only for a table that verified. VerifyTable reports its
// failures through `reason`, whereas CheckTableIndexes can also raise, so its exception is turned
// into the row's reason here.
bool TRepairWizard::checkLibraryTable(QTreeWidgetItem* row, const QString& tableName) {
    SetRowStatus(row, stRunning);
    const QString folder = libraryFolder();
    db::Table table;
    table.SetDatabaseName(folder);
    // findFile gives the spelling on disk. It finds the file because StartBtnClick runs
    // checkLibraryDirectory first and stops when a table is missing.
    table.SetTableName(findFile(folder, tableName));
    QString reason, indexText;
    bool sound = services::VerifyTable(table, reason);
    if (sound) {
        try {
            sound = services::CheckTableIndexes(table, reason, indexText);
            if (!sound) reason = QStringLiteral("Index %1: %2").arg(indexText, reason);
        } catch (const std::exception& e) {
            sound = false;
            reason = textOf(e);
        }
    }
    SetRowStatus(row, sound ? stOK : stError, sound ? QString() : reason);
    return sound;
}

// ---- Step 2 ----

void TRepairWizard::Step1NextBtnClick() {
    FillDatabaseList();
    PageControl->setCurrentWidget(Step2);
    Step2CloseBtn->setEnabled(true);
    Step2NextBtn->setEnabled(!DatabaseList->selectedItems().isEmpty());
}

void TRepairWizard::FillDatabaseList() {
    // The list is built anew from the registry and the template library each time an option is
    // toggled, so rows added by BrowseBtnClick go as well. The same path may be listed more than
    // once, for example as a recent file and as a favourite, with the Kind column telling the rows
    // apart.
    DatabaseList->clear();
    // Trimmed and put in upper case on both sides of the comparison below, so a difference in case
    // or outer blanks does not hide the match. Without the hook no row is marked "Most Recent".
    const QString mostRecent = Hooks.MostRecent ? Hooks.MostRecent().trimmed().toUpper() : QString();
    // The recent-file list stores its count as decimal text.
    const int recent =
        core::ReadWinRegString(QStringLiteral("RecentFiles"), QStringLiteral("Num"), QStringLiteral("0")).trimmed().toInt();
    // The stored entries are numbered from 1. A gap is skipped without ending the loop, so with a
    // count of 3 and an empty File2 the rows for File1 and File3 still appear. A count that is no
    // number reads as 0 and gives no rows.
    for (int i = 1; i <= recent; ++i) {
        const QString path = core::ReadWinRegString(QStringLiteral("RecentFiles"), QStringLiteral("File%1").arg(i), QString());
        if (path.trimmed().isEmpty()) continue;
        const bool most = !mostRecent.isEmpty() && path.trimmed().toUpper() == mostRecent;
        new QTreeWidgetItem(DatabaseList, {path, most ? QStringLiteral("Most Recent") : QStringLiteral("Recent")});
    }
    if (ShowFavorites->isChecked()) {
        const int count = core::ReadWinRegInt(QStringLiteral("Favorites"), QStringLiteral("Count"), 0);
        for (int i = 1; i <= count; ++i) {
            const QString name = core::ReadWinRegString(QStringLiteral("Favorites"), QStringLiteral("Name%1").arg(i), QString());
            const QString path = core::ReadWinRegString(QStringLiteral("Favorites"), QStringLiteral("Path%1").arg(i), QString());
            // A favourite needs both its name and its path; half an entry is left out.
            if (name.trimmed().isEmpty() || path.trimmed().isEmpty()) continue;
            new QTreeWidgetItem(DatabaseList, {path, QStringLiteral("Favorite: ") + name});
        }
    }
    if (ShowTemplates->isChecked()) addTemplateRows();
    // Selects the first row so that Next can be used at once. Recent files are added first, so
    // this is the first recent one when there are any.
    if (DatabaseList->topLevelItemCount() > 0) DatabaseList->setCurrentItem(DatabaseList->topLevelItem(0));
    Step2NextBtn->setEnabled(!DatabaseList->selectedItems().isEmpty());
}

void TRepairWizard::addTemplateRows() {
    // Walks the table in the order of its "Name" index, which is why the rows come out sorted by
    // name. It leaves that index selected, so a caller sharing the table with the program has to
    // set the old one again.
    auto addRows = [this](db::Table& table) {
        table.SetIndexName(QStringLiteral("Name"));
        for (table.First(); !table.Eof(); table.Next())
            new QTreeWidgetItem(DatabaseList, {templatePath(table.FieldByName(QStringLiteral("Path"))->AsString()),
                                               QStringLiteral("Template: ") +
                                                   table.FieldByName(QStringLiteral("Name"))->AsString()});
    };
    try {
        // With a data module the program's own template table is used. Its connection, its open
        // state and its index are noted first and put back afterwards, so that the rest of the
        // program finds the table as it left it. What was already connected or open stays so.
        if (Hooks.Data) {
            TMainDataMod& data = *Hooks.Data;
            const bool connected = data.LibraryDB->Connected();
            if (!connected) data.ConnectLibrary(libraryFolder());
            const bool wasOpen = data.TemplateLib->Active();
            data.OpenTemplateLib();
            const QString index = data.TemplateLib->IndexName();
            addRows(*data.TemplateLib);
            data.TemplateLib->SetIndexName(index);
            if (!wasOpen) data.TemplateLib->Close();
            if (!connected) data.DisconnectLibrary();
            return;
        }
        // Without a data module a separate read-only table is opened on the library folder; it
        // lives only until the end of this block.
        const QString folder = libraryFolder();
        db::Table table;
        table.SetDatabaseName(folder);
        table.SetTableName(findFile(folder, core::kTemplateLibTable));
        table.SetReadOnly(true);
        table.Open();
        addRows(table);
    } catch (const std::exception& e) {
        // A damaged or missing template library leaves the other rows; Step 1 names the fault.
        new QTreeWidgetItem(DatabaseList, {QString(), QStringLiteral("Templates: ") + textOf(e)});
    }
}

void TRepairWizard::BrowseBtnClick() {
    QString folder;
    QString last = Globals().LastFolder;
    if (!core::BrowseForFolder(QStringLiteral("Browse for database"), folder, last, true)) return;
    // Remembered even when the chosen folder turns out to hold no database, so the next browse
    // starts there. Cancelling returns before this line and leaves the old folder.
    Globals().LastFolder = last;
    if (!core::IsDatabaseFolder(folder)) {
        ui::Message(QStringLiteral("The database directory \"%1\" does not exist, or is missing required files.").arg(folder),
                    ui::MessageKind::Error, ui::Button::Ok);
        return;
    }
    auto* row = new QTreeWidgetItem(DatabaseList, {folder, QStringLiteral("Chosen folder")});
    // Selecting the new row enables Next through the selection signal.
    DatabaseList->setCurrentItem(row);
    DatabaseList->scrollToItem(row);
}

// ---- Step 3 ----

void TRepairWizard::Step2NextBtnClick() {
    const QList<QTreeWidgetItem*> selected = DatabaseList->selectedItems();
    if (selected.isEmpty()) return;
    PageControl->setCurrentWidget(Step3);
    // The folder the rest of the wizard works on. Step 4 reads it from here and not from the list.
    m_folder = withoutSlash(selected.first()->text(0).trimmed());
    Step3Path->setText(m_folder);
    Step3NextBtn->setEnabled(false);
    Step3CloseBtn->setEnabled(false);
    Step3Status->clear();
    Step3List->clear();
    // What a Check and Repair killed while it made a backup of this database left beside it.
    core::RemoveHalfMadeBackups(m_folder);

    // QDir matches name filters without regard to case unless told otherwise, so "MAIN.DB" is
    // listed too. Sorting by name fixes the order of the rows.
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("*.db")}, QDir::Files | QDir::Hidden | QDir::System,
                                                       QDir::Name);
    std::map<QString, QTreeWidgetItem*> rows;
    for (const QString& file : files)
        rows[file] = addCheckRow(Step3List, QStringLiteral("Table \"") + file + QStringLiteral("\" indexes"));
    // Added last, below the table rows. checkAndRepairDatabase inserts rows for missing tables
    // just above it and points from this row to the one of the settings file "above", so it has to
    // stay at the end.
    QTreeWidgetItem* registryRow = addCheckRow(Step3List, QStringLiteral("Registry table indexes"));

    ui::HourglassCursor hourglass;
    services::TRepairLog log = services::TRepairLog::InFile(LogFileName);
    std::optional<services::TTableCheck> registry;
    // Two callbacks keep the list current: the first receives the result of a table, the second
    // the name of a table whose check begins. A result for a file that has no row is passed over,
    // but still counts in `checks`.
    const std::vector<services::TTableCheck> checks = services::CheckDatabaseTables(
        m_folder, log, LogCounter,
        [&](const services::TTableCheck& check) {
            // The result of the settings table is kept apart, since it decides two things further
            // on: what the registry row shows and whether the folder counts as a database at all.
            if (check.FileName.compare(core::kSettingsTableName, Qt::CaseInsensitive) == 0) registry = check;
            if (auto it = rows.find(check.FileName); it != rows.end())
                SetRowStatus(it->second, check.Sound ? stOK : stError, check.Reason);
        },
        [&](const QString& file) {
            if (auto it = rows.find(file); it != rows.end()) SetRowStatus(it->second, stRunning);
        });
    if (!QFileInfo(m_folder).isDir())
        SetRowStatus(registryRow, stError, QStringLiteral("The folder \"%1\" does not exist.").arg(m_folder));
    else if (!registry)
        SetRowStatus(registryRow, stError, QStringLiteral("The folder holds no settings table (%1).").arg(core::kSettingsTableName));
    else
        SetRowStatus(registryRow, registry->Sound ? stOK : stError, registry->Reason);

    int damaged = 0;
    for (const services::TTableCheck& c : checks) damaged += c.Sound ? 0 : 1;
    const bool database = QFileInfo(m_folder).isDir() && registry;
    // These lists run through the whole wizard, so the numbers for this database are differences.
    // If Step 1 left one repair and this step adds three, the list holds 4 and `repaired` is 4 - 1
    // = 3.
    const QStringList repairedBefore = RepairedItems, lostBefore = LostItems;
    m_backup.clear();
    m_diskFull = false;
    m_repairTried = false;
    // One count of what is left, the same in the rows, here, in Step 4, in the log and in
    // the closing message: the problems still found after the repair (each in an Error
    // row), and apart from them what no repair gives back (each in a Lost row or beside
    // its table's repair).
    const int left = database ? checkAndRepairDatabase(registryRow, rows) : 0;
    const int repaired = int(RepairedItems.size() - repairedBefore.size());
    const QStringList lost = LostItems.mid(lostBefore.size());
    // Kept for Step3NextBtnClick, which repeats the same two counts after its own result.
    m_problemsLeft = left;
    m_lostLeft = int(lost.size());
    const QString counts = QStringLiteral("%1 repair(s) made, %2 problem(s) not repaired").arg(repaired).arg(left) +
                           (lost.isEmpty() ? QString() : QStringLiteral(", %1 loss(es)").arg(lost.size()));
    // Set once the folder was claimed for a repair, so this line is written even when the repair
    // then failed or its backup could not be made, but not when the user declined.
    if (m_repairTried) {
        log.Write(LogCounter++, QStringLiteral("Check and Repair of \"%1\": %2.").arg(m_folder, counts));
    }
    // What the repair could not keep, and where to get it back, below the counts.
    QString lostText;
    // The first few here (the list above keeps its room), every one in the log and in the
    // closing message.
    constexpr int kLostShown = 3;
    QStringList shown = lost.mid(0, kLostShown);
    // With five losses, three sentences are shown, followed by "... and 2 more". With three or
    // fewer this line is left out.
    if (lost.size() > kLostShown)
        shown << QStringLiteral("... and %1 more (the repair log names them).").arg(lost.size() - kLostShown);
    // Problems without a loss still bring the backup advice, only without any sentence above it.
    // With neither, the text stays empty and nothing is added to the status below.
    if (!lost.isEmpty() || left > 0) lostText = u'\n' + shown.join(u'\n') + (shown.isEmpty() ? QString() : QStringLiteral("\n")) + BackupAdvice();
    if (!database)
        Step3Status->setText(QStringLiteral("This folder holds no database. Click Close, or go on to Step 4."));
    else if (m_diskFull)
        Step3Status->setText(QStringLiteral("There is not enough space on the disk. %1 Free some space and run Check and "
                                            "Repair again: %2. The repair log \"%3\" says what was found and done.")
                                 .arg(repaired > 0 ? QStringLiteral("Some repairs were made before the disk was full; the "
                                                                    "others were not tried.")
                                                   : QStringLiteral("No repairs were made."))
                                 .arg(counts)
                                 .arg(QDir::toNativeSeparators(LogFileName)) +
                             lostText);
    else if (repaired > 0 || left > 0 || !lost.isEmpty())
        Step3Status->setText(QStringLiteral("%1. The repair log \"%2\" says what was found and done.")
                                 .arg(counts)
                                 .arg(QDir::toNativeSeparators(LogFileName)) +
                             lostText);
    else if (log.Written())
        Step3Status->setText(QStringLiteral("%1 problem(s) found. What was found is written to the repair log "
                                            "\"%2\".")
                                 .arg(damaged)
                                 .arg(QDir::toNativeSeparators(LogFileName)));
    else
        Step3Status->setText(QStringLiteral("All %1 tables are sound. Click the Next button to continue with Step 4: "
                                            "Check the Search Indexes and Report Dictionary.")
                                 .arg(checks.size()));
    // Both buttons come back whatever was found, so a database with problems left, or a folder
    // that holds none, can still go on to Step 4.
    Step3NextBtn->setEnabled(true);
    Step3CloseBtn->setEnabled(true);
}

// Checks the database as a whole, asks the user, claims the folder, makes the backup if wanted,
// repairs in rounds and settles the rows. Returns the number of problems still there, without the
// losses. Each way out after the question goes through `settle`, so that the rows, the lists and
// the returned count agree.
int TRepairWizard::checkAndRepairDatabase(QTreeWidgetItem* registryRow, std::map<QString, QTreeWidgetItem*>& rows) {
    using services::TDatabaseFault;
    services::TRepairLog log = services::TRepairLog::InFile(LogFileName);
    services::TDatabaseCheck check = services::CheckDatabase(m_folder);
    // Finds the row that shows a fault. Faults inside the settings table go to the registry row,
    // others to the row of their file in any case of letters. A table without a file has no row
    // yet, so one is made above the registry row and entered in `rows`, where the next fault of
    // that table finds it.
    auto rowOf = [&](const TDatabaseFault& f) {
        if (TDatabaseFault::InSettings(f.Kind)) return registryRow;
        for (auto& [file, row] : rows)
            if (file.compare(f.FileName, Qt::CaseInsensitive) == 0) return row;
        auto* row = new QTreeWidgetItem({QStringLiteral("Table \"") + f.FileName + u'"', QStringLiteral("Not checked"), QString()});
        Step3List->insertTopLevelItem(Step3List->indexOfTopLevelItem(registryRow), row);
        rows[f.FileName] = row;
        return row;
    };
    // Every row that shows a fault now: those of the table checks, and those of the faults.
    std::set<QTreeWidgetItem*> faulty;
    for (auto& [file, row] : rows)
        if (row->text(kStatusColumn) == QStringLiteral("Error")) faulty.insert(row);
    if (registryRow->text(kStatusColumn) == QStringLiteral("Error")) faulty.insert(registryRow);
    auto show = [&](const std::vector<TDatabaseFault>& faults, Status status) {
        std::map<QTreeWidgetItem*, QStringList> reasons;
        // A table can have several faults. They are gathered per row and joined with line breaks,
        // so SetRowStatus shows the first and counts the others instead of each fault overwriting
        // the one before.
        for (const TDatabaseFault& f : faults) reasons[rowOf(f)] << f.Reason;
        for (auto& [row, texts] : reasons) SetRowStatus(row, status, texts.join(u'\n'));
        return reasons;
    };
    // From here on `faulty` holds every row that was wrong before the repair. `settle` goes
    // through it later to decide which of them were mended.
    for (auto& [row, texts] : show(check.Faults, stError)) faulty.insert(row);
    // No question is asked and nothing is changed when the database check finds no fault. The rows
    // keep what the table checks wrote into them.
    if (check.Faults.empty()) return 0;
    // The table checks have logged the damaged files. The other faults are logged once: by
    // the repair's line for each (which names the fault and what was done), or here when no
    // repair is made.
    auto logFaults = [&] {
        for (const TDatabaseFault& f : check.Faults)
            if (f.Kind != TDatabaseFault::fkDamaged && f.Kind != TDatabaseFault::fkIndexDamaged) log.Write(LogCounter++, f.Reason);
    };
    const QStringList repairedBefore = RepairedItems;
    const qsizetype lostBefore = LostItems.size();
    auto addLost = [&](const QString& sentence) {
        // Compares only with what was added since this method began. The same loss is reported
        // both by the repair and by the check that follows it, and must count once.
        if (!LostItems.mid(lostBefore).contains(sentence)) LostItems << sentence;
    };
    // What is left once the repair has ended (or was not made): each problem still found
    // goes into its row as an Error and into NotRepairedItems, once, with the sentence that
    // says why it was not repaired; what no repair gives back (a lost branch or record) goes
    // into LostItems and shows beside its table's repair, or as Lost. A row is an Error only
    // for a problem counted here: the settings row, whose table check is the settings
    // table's, says "Not checked" while that table's own row shows its fault. Answers the
    // problems.
    auto settle = [&](const std::vector<TDatabaseFault>& remaining, const QStringList& why) {
        // Losses are kept out of the problem count: a repair can succeed and still be unable to
        // bring back a record that is gone.
        std::vector<TDatabaseFault> problems, losses;
        for (const TDatabaseFault& f : remaining) (TDatabaseFault::Lost(f.Kind) ? losses : problems).push_back(f);
        const auto still = show(problems, stError);
        int uncounted = 0;  // Error rows of the table checks that no fault of the database check names
        // Whether the row of the settings table file shows a fault of that file.
        const bool settingsFileShown = std::any_of(problems.begin(), problems.end(), [&](const TDatabaseFault& f) {
            return f.FileName.compare(core::kSettingsTableName, Qt::CaseInsensitive) == 0 && rowOf(f) != registryRow;
        });
        for (const TDatabaseFault& f : problems) {
            // The plain sentence is the fallback. A failed repair supplies its own in `why`,
            // recognised by containing the fault's reason word for word, and that one is preferred
            // because it also says why the repair failed.
            QString sentence = QStringLiteral("Not repaired: ") + f.Reason;
            for (const QString& w : why)
                if (w.contains(f.Reason)) {
                    sentence = w;
                    break;
                }
            NotRepairedItems << sentence;
        }
        std::map<QTreeWidgetItem*, QStringList> lostOf;
        for (const TDatabaseFault& f : losses) {
            addLost(f.Reason);
            lostOf[rowOf(f)] << f.Reason;
        }
        const QStringList repairedNow = RepairedItems.mid(repairedBefore.size());
        // The sentence of this run's repair of a row's table; empty when none names it.
        auto repairOf = [&](QTreeWidgetItem* row) {
            // Looks for the file name with its quotation marks. For "Main.db" a sentence about
            // "OldMain.db" therefore does not match, which a search for the bare name would allow.
            for (auto& [file, fileRow] : rows)
                if (fileRow == row)
                    for (const QString& item : repairedNow)
                        if (item.contains(u'"' + file + u'"', Qt::CaseInsensitive)) return item;
            return QString();
        };
        // Rows to bring up to date: those wrong before the repair and those with a loss. A row in
        // `still` has already been marked as an Error by `show` and is skipped below.
        std::set<QTreeWidgetItem*> rowsLeft = faulty;
        for (auto& [row, texts] : lostOf) rowsLeft.insert(row);
        for (QTreeWidgetItem* row : rowsLeft) {
            if (still.count(row)) continue;
            const QString repair = repairOf(row);
            const auto lostHere = lostOf.find(row);
            // A row counts as mended when a repair names its file, or when it was wrong before, is
            // no longer, and this run repaired something. Take a row that had a fault, with one
            // repair made that names only another table: it gets the plain "Repaired". With no
            // repairs at all, or for a row that had no fault, the branch below applies.
            if (repair.isEmpty() && (repairedNow.isEmpty() || !faulty.count(row))) {
                // Nothing of this run mended it: what it lost stays said as lost.
                if (lostHere != lostOf.end()) {
                    SetRowStatus(row, stLost, lostHere->second.join(u'\n'));
                } else if (row == registryRow && settingsFileShown) {
                    // The icon and text are set directly because SetRowStatus has no case for "Not
                    // checked". The fault is already counted in the file's own row, and counting
                    // it here again would make the total one too high.
                    row->setIcon(0, QIcon());
                    row->setText(kStatusColumn, QStringLiteral("Not checked"));
                    // the last row: the file's row is above it
                    const QString text = QStringLiteral("See the row of %1 above.").arg(core::kSettingsTableName);
                    row->setText(kMessageColumn, text);
                    row->setToolTip(kMessageColumn, text);
                } else if (faulty.count(row)) {
                    // A table check found what the database check did not: counted all the same.
                    const QString reason = row->toolTip(kMessageColumn).trimmed().section(u'\n', 0, 0);
                    // Takes the first line of the reason from the tool tip, where SetRowStatus
                    // keeps the full text. The row keeps its Error status, so it must be part of
                    // the returned count.
                    NotRepairedItems << QStringLiteral("Not repaired: %1: %2").arg(row->text(0), reason);
                    ++uncounted;
                }
                continue;
            }
            // The row says what was done to its table (the whole sentence in its tool tip).
            QString done = repair.isEmpty() ? QStringLiteral("Repaired") : repair;
            // A repaired table that lost something says both: the repair comes first, as the line
            // shown in the cell, and the losses follow in the tool tip.
            if (lostHere != lostOf.end()) done += u'\n' + lostHere->second.join(u'\n');
            SetRowStatus(row, stRepaired, done);
        }
        // The faults of the database check plus the Error rows that only a table check found. With
        // two faults left and one such row the answer is 3.
        return int(problems.size()) + uncounted;
    };

    // Worked out before the question because the question names the folder. The same value is used
    // for the copy, so the user finds the backup where the message said.
    const QString backup = core::RepairBackupFolder(withoutSlash(m_folder), QDateTime::currentDateTime());
    const ui::Button answer = ui::Message(
        QStringLiteral("Check and Repair found %1 problem(s) in this database and can try to repair them now.\n\nAn attempt "
                       "to repair problems can occasionally make the problems worse. Do you want a backup copy of the "
                       "database made first, in \"%2\"?\n\nYes: make the backup, then repair. No: repair without a backup. "
                       "Cancel: make no repairs.")
            .arg(check.Faults.size())
            .arg(QDir::toNativeSeparators(backup)),
        ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No | ui::Button::Cancel);
    auto nothingRepaired = [&](const QString& why) {
        logFaults();
        QStringList sentences;
        // Puts the common cause behind each fault, as in "reason (no repair was asked for)". The
        // sentence contains the fault's reason, so `settle` picks it up in place of its fallback
        // text.
        for (const TDatabaseFault& f : check.Faults) sentences << QStringLiteral("%1 (%2)").arg(f.Reason, why);
        return settle(check.Faults, sentences);
    };
    // Cancel and any answer other than Yes or No end here, before the folder is claimed or
    // anything is written to it.
    if (answer != ui::Button::Yes && answer != ui::Button::No) return nothingRepaired(QStringLiteral("no repair was asked for"));
    // The folder is claimed for the backup and the repair: no other program has a table of it
    // open meanwhile, nor opens one (a table replaced under it would lose its writes).
    db::FolderClaim claim;
    // The claim is held by a local object declared outside this block, so it lasts through the
    // backup and all repair rounds until the method returns.
    try {
        claim.Take(m_folder);
    } catch (const db::EDBEngineError& e) {
        // Running out of file handles needs different advice from a folder in use, hence the
        // separate message. Any other engine error is reported as the database being open in
        // another program.
        if (e.Code() == db::ErrorCode::kTooManyOpenFiles) {
            ui::Message(services::TooManyFilesToClaimText(m_folder) + QStringLiteral(" No repairs were made."),
                        ui::MessageKind::Error, ui::Button::Ok);
            return nothingRepaired(QStringLiteral("the database's tables cannot all be held open"));
        }
        ui::Message(QStringLiteral("The database in \"%1\" cannot be repaired now: it is open in another program. Close "
                                   "the database in the other program, then run Check and Repair again.")
                        .arg(QDir::toNativeSeparators(m_folder)),
                    ui::MessageKind::Error, ui::Button::Ok);
        return nothingRepaired(QStringLiteral("another program has the database open"));
    }
    // Set only after the claim succeeded and before the backup, so a run that ends at the backup
    // still gets its summary line in the log.
    m_repairTried = true;
    if (answer == ui::Button::Yes) {
        ui::HourglassCursor hourglass;
        QString error;
        // The backup has to be complete before the first repair. When it fails, the method gives
        // up rather than change a database whose user asked for a copy first.
        if (!services::BackUpDatabaseFolder(m_folder, backup, error)) {
            ui::Message(QStringLiteral("The backup copy of the database could not be made: %1\nNo repairs were made.").arg(error),
                        ui::MessageKind::Error, ui::Button::Ok);
            return nothingRepaired(QStringLiteral("the backup could not be made"));
        }
        log.Write(LogCounter++, QStringLiteral("A backup copy of the database was made in \"%1\".").arg(backup));
        // Kept only after the copy succeeded, because BackupAdvice sends the user to this folder
        // whenever it is not empty.
        m_backup = backup;
    }

    ui::HourglassCursor hourglass;
    // A repaired settings table can name more tables (its Views), so the check runs again
    // after each round; a fault is tried once.
    std::set<std::pair<int, QString>> tried;
    QStringList why;  // the sentences of the repairs that failed
    // At most three rounds. If round 0 mends the settings table and the new check then finds a
    // View's table missing, round 1 tries that one. Each round works on the faults the last check
    // found, less those tried before.
    for (int round = 0; round < 3; ++round) {
        services::TDatabaseCheck todo = check;
        // A fault is known by its kind and its file name in upper case. If a repair did not help,
        // the same pair turns up in the next check and is left out here, which keeps the loop from
        // trying it again.
        std::erase_if(todo.Faults, [&](const TDatabaseFault& f) { return tried.count({f.Kind, f.FileName.toUpper()}) > 0; });
        if (todo.Faults.empty()) break;
        for (const TDatabaseFault& f : todo.Faults) tried.insert({f.Kind, f.FileName.toUpper()});
        const services::TRepairOutcome outcome = services::RepairDatabase(m_folder, todo, log, LogCounter);
        RepairedItems << outcome.Repaired;
        // Collected over all rounds, since the reason a repair failed in the first round is still
        // needed when `settle` runs at the end.
        why << outcome.NotRepaired;
        for (const QString& lost : outcome.Lost) addLost(lost);  // found again by the next round's check
        if (!outcome.Repaired.isEmpty()) RepairsMade = true;
        // Checked again before either way out of the loop below, so `check` describes the database
        // as it is after the repair also when the disk was full or nothing could be mended.
        check = services::CheckDatabase(m_folder);
        if (outcome.DiskFull) {
            m_diskFull = true;
            break;
        }
        // A round that mended nothing cannot have brought new tables to light, so another one
        // would find nothing new to try.
        if (outcome.Repaired.isEmpty()) break;
    }
    if (m_diskFull)
        ui::Message(QStringLiteral("There is not enough space on the disk.\n\n%1 Free some space on the disk and run "
                                   "Check and Repair again.")
                        .arg(RepairedItems.size() == repairedBefore.size()
                                 ? QStringLiteral("No repairs were made: the database is as it was.")
                                 : QStringLiteral("The repairs made before the disk was full are whole; the others were "
                                                  "not tried.")),
                    ui::MessageKind::Error, ui::Button::Ok);
    // What is still wrong and was not said so already.
    for (const TDatabaseFault& f : check.Faults)
        if (!tried.count({f.Kind, f.FileName.toUpper()}) && !TDatabaseFault::Lost(f.Kind))
            log.Write(LogCounter++, QStringLiteral("Not repaired: %1").arg(f.Reason));
    // Uses the last check and not the first, so only what is still wrong counts as left.
    return settle(check.Faults, why);
}

// ---- Step 4 ----

void TRepairWizard::Step3NextBtnClick() {
    PageControl->setCurrentWidget(Step4);
    Step4Path->setText(m_folder);
    Step4NextBtn->setEnabled(false);
    Step4CloseBtn->setEnabled(false);
    Step4Status->clear();
    // Close is enabled again on every way out of this method, whether by one of the early returns,
    // at the end or through an exception. Without this the page could be left with no usable Close
    // button.
    struct EnableClose {
        QPushButton* close;
        ~EnableClose() { close->setEnabled(true); }
    } enableClose{Step4CloseBtn};
    // What Step 3 left, with the counts it said, after whatever Step 4 says of its own tables.
    const QString step3Left =
        m_problemsLeft > 0
            ? QStringLiteral("%1 problem(s) of Step 3 could not be repaired%2 (the repair log says which). %3")
                  .arg(m_problemsLeft)
                  .arg(m_lostLeft > 0 ? QStringLiteral(", and there are %1 loss(es)").arg(m_lostLeft) : QString())
                  .arg(BackupAdvice())
        : m_lostLeft > 0 ? QStringLiteral("Step 3 found %1 loss(es) that no repair gives back (the repair log names them). %2")
                               .arg(m_lostLeft)
                               .arg(BackupAdvice())
                         : QString();
    // Puts the leftovers of Step 3, if any, behind the result of Step 4, so that a good result
    // here is not taken for a sound database.
    auto say = [&](const QString& text) { Step4Status->setText(step3Left.isEmpty() ? text : text + u' ' + step3Left); };
    if (checkSupportTables()) {
        if (m_problemsLeft > 0)
            Step4Status->setText(QStringLiteral("The search indexes and the report dictionary are sound, but the database "
                                                "is not: ") +
                                 step3Left);
        else if (m_lostLeft > 0)
            Step4Status->setText(QStringLiteral("The search indexes and the report dictionary are sound, but the database "
                                                "is not as it was: ") +
                                 step3Left);
        else
            Step4Status->setText(QStringLiteral("The search indexes and the report dictionary are sound. Click Close to "
                                                "end the Check and Repair wizard."));
        return;
    }
    // checkSupportTables answers false both for damaged tables and for unreadable View
    // definitions. The second case is recognised by its single row, so this caption must be the
    // one written there. A rebuild is not offered then, because the tables to rebuild are not
    // known.
    if (Step4List->topLevelItemCount() == 1 && Step4List->topLevelItem(0)->text(0) == QStringLiteral("View definitions")) {
        say(QStringLiteral("The View definitions of this database cannot be read, so its search indexes cannot be checked."));
        return;
    }
    if (ui::Message(QStringLiteral("Some search indexes or report dictionary tables of this database are missing, "
                                   "damaged or out of date.\nDo you want to rebuild them now? The rebuild can take some "
                                   "time."),
                    ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No) != ui::Button::Yes) {
        say(QStringLiteral("The search indexes and the report dictionary were not rebuilt."));
        return;
    }
    // The check is run again after the rebuild, and it is this second result that decides what is
    // reported. Rows that were wrong before and pass now show "Repaired".
    rebuildSupportTables();
    const bool sound = checkSupportTables();
    (sound ? RepairedItems : NotRepairedItems)
        << (sound ? QStringLiteral("The search indexes and the report dictionary were rebuilt.")
                  : QStringLiteral("The search indexes and the report dictionary were rebuilt, but not every table "
                                   "of them is sound."));
    if (sound && step3Left.isEmpty())
        Step4Status->setText(QStringLiteral("The search indexes and the report dictionary have been rebuilt. Click "
                                            "Close to end the Check and Repair wizard."));
    else
        say(sound ? QStringLiteral("The search indexes and the report dictionary have been rebuilt.")
                  : QStringLiteral("The rebuild did not repair every table; the rows above say why."));
}

// Fills Step4List anew and checks every table without stopping at the first failure, so the user
// sees all that is wrong before deciding on the rebuild.
bool TRepairWizard::checkSupportTables() {
    // A row that was not sound before and is now shows "Repaired".
    QStringList failedBefore;
    // The captions of the failed rows have to be collected before clear() deletes the rows. On the
    // first run the list is empty and nothing is collected, so sound tables show "OK".
    for (int i = 0; i < Step4List->topLevelItemCount(); ++i)
        if (Step4List->topLevelItem(i)->text(kStatusColumn) == QStringLiteral("Error"))
            failedBefore << Step4List->topLevelItem(i)->text(0);
    Step4List->clear();
    std::vector<SupportTable> tables;
    try {
        tables = supportTablesOf(m_folder);
    } catch (const std::exception& e) {
        // Leaves this as the only row of the list, which is how Step3NextBtnClick tells this case
        // from damaged tables.
        SetRowStatus(addCheckRow(Step4List, QStringLiteral("View definitions")), stError, textOf(e));
        return false;
    }
    bool sound = true;
    for (const SupportTable& t : tables) {
        QTreeWidgetItem* row = addCheckRow(Step4List, t.Caption);
        SetRowStatus(row, stRunning);
        QString reason;
        if (checkSupportTable(m_folder, t, reason))
            SetRowStatus(row, failedBefore.contains(t.Caption) ? stRepaired : stOK, QString());
        else {
            SetRowStatus(row, stError, reason);
            sound = false;
        }
    }
    return sound;
}

// Works in two stages: the tables that fail their check are made usable one by one, then the full
// rebuild hook goes over the whole database. The list of tables is read afresh here and not taken
// from the rows.
void TRepairWizard::rebuildSupportTables() {
    ui::HourglassCursor hourglass;
    // Set before the work starts, so the program asks for a restart even if the rebuild ends part
    // of the way through.
    RepairsMade = true;
    // The tables the rebuild cannot open are made again first: a word table from its record
    // table, a dictionary table empty (the full rebuild then fills it).
    for (const SupportTable& t : supportTablesOf(m_folder)) {
        QString reason;
        if (checkSupportTable(m_folder, t, reason)) continue;
        // Each table gets a guarded call of its own. The `return` inside ends only the lambda, and
        // the loop goes on with the next table.
        ui::RunGuarded(this, [&] {
            if (onlyOutOfDate(m_folder, t)) {
                const QString records = findFile(m_folder, t.RecordTable);
                // An empty Fields means the text fields of the record table as it is now, which is
                // what the index is expected to cover after a customisation.
                const QStringList fields =
                    t.Fields.isEmpty() ? core::TextFieldNames(db::ReadTableDef(m_folder, records)) : t.Fields;
                core::RebuildWordIndexOver(m_folder, records, findFile(m_folder, t.FileName), fields);
                return;
            }
            const QString existing = findFile(m_folder, t.FileName);
            // A damaged file has to go before a table of the same name is created. The new one
            // gets the name from the definition, whatever the spelling of the old file was.
            if (!existing.isEmpty()) db::DeleteTableFile(m_folder, existing);
            if (t.RecordTable.isEmpty()) {
                db::Table table;
                table.SetDatabaseName(m_folder);
                table.SetTableName(t.FileName);
                table.FieldDefs() = t.Definition.Fields;
                table.IndexDefs() = t.Definition.Indexes;
                table.CreateTable();
            } else {
                const QString records = findFile(m_folder, t.RecordTable);
                QStringList fields = t.Fields;
                if (fields.isEmpty()) fields = core::TextFieldNames(db::ReadTableDef(m_folder, records));
                core::BuildWordIndex(m_folder, records, t.FileName, fields);
            }
        });
    }
    // Comes after the loop because the hook opens the database, and its support tables have to
    // exist by then. Without the hook, dictionary tables made above stay empty. Its answer is not
    // used here; the check that follows in Step3NextBtnClick judges the result.
    if (Hooks.FullRebuild) Hooks.FullRebuild(m_folder);
    // In test builds: every word index now equals a fresh build of it.
    if (fulltext::IndexChecking())
        for (const SupportTable& t : supportTablesOf(m_folder)) {
            if (t.RecordTable.isEmpty()) continue;
            const QString records = findFile(m_folder, t.RecordTable);
            const QString file = findFile(m_folder, t.FileName);
            // A missing file on either side leaves nothing to compare; checkSupportTables reports
            // a missing index in its row.
            if (records.isEmpty() || file.isEmpty()) continue;
            const QStringList fields =
                t.Fields.isEmpty() ? core::TextFieldNames(db::ReadTableDef(m_folder, records)) : t.Fields;
            fulltext::CheckWordTableAfterRecovery(m_folder, records, file, fields, 0,
                                                  "Check and Repair's rebuild of the search indexes");
        }
}

// m_backup is set only after a successful backup of this run, so the first text never names a
// folder that was not made.
QString TRepairWizard::BackupAdvice() const {
    if (!m_backup.isEmpty())
        return QStringLiteral("The backup copy made before the repair is in \"%1\"; what was lost can be taken from it.")
            .arg(QDir::toNativeSeparators(m_backup));
    return QStringLiteral("To get back what was lost, restore the database from a backup copy.");
}

// ---- running ----

void RunRepairWizard(TMainForm& mainForm, bool FromCommandLine) {
    // The repair replaces tables, so the program must not have a database open. Declining the
    // question leaves everything as it is, even when the call came from the command line.
    if (Globals().DatabaseOpen) {
        if (ui::Message(QStringLiteral("Repairs cannot be done while a database is open.\nDo you want to close the "
                                       "database and continue with repairs?"),
                        ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
            return;
        mainForm.CloseDatabase(true);
        if (Globals().DatabaseOpen) return;  // refused: a View holds unsaved changes
    }
    // The wizard stays alive after its dialog has closed, because the lists and flags it gathered
    // are read below.
    auto wizard = std::make_unique<TRepairWizard>(&mainForm);
    wizard->LogFileName = services::TRepairLog(Globals().ProgramFolder).FileName();
    wizard->LogCounter = 0;
    wizard->RepairsMade = false;
    wizard->Hooks.MostRecent = mainForm.RecentMostRecent;
    wizard->Hooks.Data = mainForm.DataModule();
    // The main window can be destroyed while the rebuild runs. The QPointer then turns null, which
    // is why it is tested before opening the database and again before closing it.
    QPointer<TMainForm> form(&mainForm);
    wizard->Hooks.FullRebuild = [form](const QString& folder) {
        // Answers false when the window is gone or the database does not open, and nothing is
        // rebuilt then. Otherwise the database is open only for the rebuild and is closed again,
        // as the wizard needs it.
        if (!form || !form->OpenDatabase(folder)) return false;
        if (core::Customize().FullRebuild) core::Customize().FullRebuild();
        if (form) form->CloseDatabase(true);
        return true;
    };
    ui::ExecModal(*wizard);
    // Started from the command line, the program ends here even when nothing was repaired. Opened
    // otherwise, it goes on running unless a repair was made.
    if (FromCommandLine || wizard->RepairsMade) {
        // What was and was not repaired, then why the program ends.
        QString text;
        if (!wizard->RepairedItems.isEmpty())
            text += QStringLiteral("Repairs made:\n- ") + wizard->RepairedItems.join(QStringLiteral("\n- ")) + QStringLiteral("\n\n");
        if (!wizard->NotRepairedItems.isEmpty())
            text += QStringLiteral("Not repaired:\n- ") + wizard->NotRepairedItems.join(QStringLiteral("\n- ")) +
                    QStringLiteral("\n\n");
        if (!wizard->LostItems.isEmpty())
            text += wizard->LostItems.join(QStringLiteral("\n")) + QStringLiteral("\n\n");
        // The advice also follows when tables could not be repaired and nothing is listed as lost.
        if (!wizard->LostItems.isEmpty() || !wizard->NotRepairedItems.isEmpty())
            text += wizard->BackupAdvice() + QStringLiteral("\n\n");
        text += wizard->RepairsMade ? QStringLiteral("Dossara must be restarted for the repairs to take effect. \n")
                                    : QStringLiteral("No repairs were made.\n");
        text += QStringLiteral("The program will shut down now.\nYou can run Dossara again immediately.");
        ui::Message(text, ui::MessageKind::Information, ui::Button::Ok);
        mainForm.close();
    }
}

void InstallRepairWizard(TMainForm* mainForm) {
    // The registered command can outlive the main window. The QPointer makes the call do nothing
    // then, where a plain pointer would dangle.
    QPointer<TMainForm> form(mainForm);
    core::RegisterCommand(QStringLiteral("RepairFromCommandLine"), [form] {
        if (form) RunRepairWizard(*form, true);
    });
}
