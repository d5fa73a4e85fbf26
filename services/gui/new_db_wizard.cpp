/*
 * Makes a new database by copying a folder: a template, an existing database without its records,
 * or the template with ID 1 for a blank one. The start page leads to one page for each way, and
 * that page's Create handler checks the source, has acceptNewPath check the destination, calls
 * copyDatabase and ends in askOpen, which closes the wizard. A failed step returns early and
 * leaves the wizard open for another try. For an existing database the record tables are emptied
 * in a side folder before the copy is installed. m_made carries the folders noted by acceptNewPath
 * to copyDatabase, which tidies up after a failure.
 */
#include "services/gui/new_db_wizard.h"

#include "services/database_copy.h"
#include "services/gui/database_destination.h"
#include "services/repair_lib.h"

#include "core/command_registry.h"
#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/customize_hooks.h"
#include "core/gui/main_form.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/system_helpers.h"
#include "core/view_control.h"

#include "fulltext/table/ts_words_table_link.h"

#include "platform/db/folder_claim.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"
#include "platform/db/write_room.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// A help context of 0 leaves the property unset instead of storing 0, and an empty hint sets no
// tooltip.
QPushButton* makeButton(QWidget* page, const char* name, const QString& caption, int helpContext,
                        const QString& hint = {}) {
    auto* b = ui::Make<QPushButton>(page, name, caption);
    if (helpContext) b->setProperty("HelpContext", helpContext);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

// Word wrap lets the long explanations break into lines; without it a label asks for the width of
// its whole text and would force the dialog wide.
QLabel* makeText(QWidget* page, const char* name, const QString& text) {
    auto* l = ui::Make<QLabel>(page, name, text);
    l->setWordWrap(true);
    return l;
}

// The size is relative to the label's own font: 10 points become 12.
QLabel* makeTitle(QWidget* page, const char* name, const QString& text) {
    auto* l = ui::Make<QLabel>(page, name, text);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    l->setFont(f);
    return l;
}

// Path boxes get stretch 1 and take the spare width, while buttons keep their natural size. With
// stretchFirst the spare space goes to the left and the widgets sit at the right edge. The layout
// has no parent yet; the addLayout call of the caller takes ownership.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretchFirst = false) {
    auto* r = new QHBoxLayout;
    if (stretchFirst) r->addStretch();
    for (QWidget* w : widgets) r->addWidget(w, qobject_cast<QLineEdit*>(w) ? 1 : 0);
    return r;
}


}  // namespace

namespace services {

namespace {

/// The row of a word table that holds its index settings (which fields it indexes); empty
/// when the table has none.
QVariantList wordTableSettingsRow(const QString& folder, const QString& file) {
    // Opened read-only and local to this function, so the object is gone before the caller empties
    // the same file. An exception is not caught here; EmptyTableFiles counts it as a failure of
    // that table, before anything was removed from it.
    db::Table words;
    words.SetDatabaseName(folder);
    words.SetTableName(file);
    words.SetReadOnly(true);
    words.Open();
    db::Field* word = words.FindField(QStringLiteral("tsWord"));
    if (!word) return {};
    // The key is cut to the field's size, because the stored word can be no longer than that: with
    // a size of 10, the first 10 characters are searched.
    if (!words.Locate(QStringLiteral("tsWord"), {TtsWordsTableLink::PropertiesWord().left(word->Size())})) return {};
    QVariantList row;
    for (int i = 0; i < words.FieldCount(); ++i) row << words.Fields(i)->Value();
    return row;
}

// Appends the saved values by position, not by field name. That works because the row was read
// from the same file and emptying is expected to keep its fields in order. The double bound stops
// at the shorter of the table and the saved row.
void putBackRow(const QString& folder, const QString& file, const QVariantList& row) {
    db::Table words;
    words.SetDatabaseName(folder);
    words.SetTableName(file);
    words.Open();
    words.Append();
    for (int i = 0; i < words.FieldCount() && i < row.size(); ++i) words.Fields(i)->SetValue(row[i]);
    words.Post();
}

}  // namespace

// Collects the names of the tables that hold records and hands them to EmptyTableFiles. With two
// Views that makes 2 + 2 * 2 = 6 tables, 3 of them word tables. The settings table is not in the
// list, so the View definitions and preferences in it stay.
QStringList EmptyDatabaseTables(const QString& folder, QStringList* failed, bool* noRoom) {
    QStringList tables = {core::kHierarchyTable, core::kHierarchyDictTable};
    // Only marks which names need their settings row saved; a word table must be in `tables` as
    // well to be emptied.
    QStringList wordTables = {core::kHierarchyDictTable};
    try {
        db::Table settings;
        settings.SetDatabaseName(folder);
        settings.SetTableName(core::kSettingsTableName);
        settings.SetReadOnly(true);
        settings.Open();
        TViewControl views;
        // LoadViewDefinitions is given no table, so the folder's own settings table is made the
        // global one for the length of the call. The previous one may belong to a database that is
        // open in the program and has to come back.
        db::Table* previous = core::SettingsTable();
        core::SetSettingsTable(&settings);
        // Puts the global pointer back on a normal exit and on an exception. It is declared after
        // `settings` and so destroyed before it; the global pointer never refers to a destroyed
        // table.
        struct Restore {
            db::Table* previous;
            ~Restore() { core::SetSettingsTable(previous); }
        } restore{previous};
        views.LoadViewDefinitions();
        for (const TViewDef& v : views.ViewDefs) {
            tables << core::ViewTableFile(v.DataTableName) << core::ViewDictTableFile(v.DataTableName);
            wordTables << core::ViewDictTableFile(v.DataTableName);
        }
    } catch (const std::exception&) {
        // Without readable View definitions only the branch tables are emptied.
    }
    // The block above has ended, so the settings table object is gone before the files are
    // changed.
    return EmptyTableFiles(folder, tables, wordTables, failed, noRoom);
}

// Empties the named tables one by one and returns the file names of those that worked. An error is
// shown and noted in `failed`, and the loop goes on with the next table. Both out parameters may
// be null. noRoom is set to true but not reset, so the caller has to start it at false.
QStringList EmptyTableFiles(const QString& folder, const QStringList& tables, const QStringList& wordTables,
                            QStringList* failed, bool* noRoom) {
    QStringList emptied;
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString& name : tables) {
        QString file;
        // The names are compared without regard to case, as the folder may sit on a file system
        // that tells case apart. From here on the spelling found on disk is used.
        for (const QString& f : files)
            if (f.compare(name, Qt::CaseInsensitive) == 0) file = f;
        // A table without a file is skipped and does not count as failed. A name that comes twice,
        // for instance from two Views with the same data table, is emptied once.
        if (file.isEmpty() || emptied.contains(file)) continue;
        try {
            // A word table keeps the row of its index settings: it says which fields the
            // table indexes, and the database does not open without it.
            const QVariantList settingsRow =
                wordTables.contains(name, Qt::CaseInsensitive) ? wordTableSettingsRow(folder, file) : QVariantList();
            db::EmptyTableFile(folder, file);
            // The order matters: the settings row was read while it still existed, and it is put
            // back only after the packing, as the first row of the emptied table.
            db::Table CleanupTable;  // the table being emptied
            CleanupTable.SetDatabaseName(folder);
            CleanupTable.SetTableName(file);
            PackTable(CleanupTable);
            // The saved row is empty for ordinary tables and for word tables without a settings
            // row; nothing is appended then. If the append fails, the file lands in `failed`,
            // although its records are already gone.
            if (!settingsRow.isEmpty()) putBackRow(folder, file, settingsRow);
            emptied << file;
        } catch (const std::exception& e) {
            // The exception may not say that the disk is full, so the folder's write room is asked
            // as a second source. Either one adds the disk-full text to the message and sets
            // noRoom for the caller.
            const bool full = core::IsDiskFull(e) || db::CheckWriteRoom(folder).Room == db::WriteRoom::Full;
            ui::Message(QStringLiteral("Unable to empty table %1.").arg(QFileInfo(file).completeBaseName()) +
                            (full ? u' ' + core::DiskFullText() : QString()),
                        ui::MessageKind::Error, ui::Button::Ok, 10110);
            if (failed) *failed << file;
            if (noRoom && full) *noRoom = true;
        }
    }
    return emptied;
}

// Prepares the copy in the side folder, empties it there and installs it only when no table
// failed. The claim is declared here and handed to both the first and the last step, so it lives
// through the emptying in between.
TCopyOutcome CopyDatabaseEmpty(const QString& source, const QString& destination) {
    CopySide side;
    db::FolderClaim claim;
    TCopyOutcome outcome = PrepareDatabaseCopy(source, destination, side, claim);
    if (!outcome.Success) return outcome;
    QStringList failed;
    bool noRoom = false;
    // The list of emptied files is of no interest; `failed` decides. One failed table is enough to
    // give up, because the copy would still hold records, and the returned text names the first of
    // them.
    EmptyDatabaseTables(side.Path(), &failed, &noRoom);
    if (!failed.isEmpty())
        return CopyWriteFailure(destination, QStringLiteral("The table \"%1\" of the copy could not be emptied.").arg(failed.first()),
                                noRoom);
    return InstallDatabaseCopy(side.Path(), destination, claim);
}

}  // namespace services

// Builds the four pages, lays them out and connects them before the template list is filled, so
// the selection made at the end already goes through TemplateListChange. The main window is kept
// by reference and must outlive the wizard.
TNewDBWizard::TNewDBWizard(TMainForm& mainForm, std::vector<TTemplateItem> templates, QWidget* parent)
    : QDialog(parent), m_form(mainForm), m_templates(std::move(templates)) {
    setObjectName(QStringLiteral("NewDBWizard"));
    setWindowTitle(QStringLiteral("New Database"));
    setProperty("HelpContext", 62000);
    // Set before the connections, as each of the start page's three ways proposes a path from it.
    DefaultFolder = DefaultDatabaseFolder();
    Pages = ui::Make<QStackedWidget>(this, "Pages");
    StartPage = ui::Make<QWidget>(Pages, "StartPage");
    TemplatePage = ui::Make<QWidget>(Pages, "TemplatePage");
    ExistingPage = ui::Make<QWidget>(Pages, "ExistingPage");
    BlankPage = ui::Make<QWidget>(Pages, "BlankPage");
    for (QWidget* p : {StartPage, TemplatePage, ExistingPage, BlankPage}) Pages->addWidget(p);

    // ---- start page ----
    auto* startText = makeText(StartPage, "StartText",
                               QStringLiteral("You can create a new database in one of three ways. Select one of the "
                                              "options below to begin."));
    TemplateBtn = makeButton(StartPage, "TemplateBtn", QStringLiteral("Create new database from a template"), 62004);
    ExistingBtn = makeButton(StartPage, "ExistingBtn", QStringLiteral("Create new database from an existing database"), 62005);
    BlankBtn = makeButton(StartPage, "BlankBtn", QStringLiteral("Create blank database"), 62006);
    auto* templateText = makeText(StartPage, "TemplateText",
                                  QStringLiteral("A template is a pre-defined database layout, usually including the list "
                                                 "of categories. This option will create a ready to use database for you."));
    auto* existingText = makeText(StartPage, "ExistingText",
                                  QStringLiteral("You can create a new database from one of your own existing databases. "
                                                 "The field layout and preferences are kept, but no data is copied."));
    auto* blankText = makeText(StartPage, "BlankText",
                               QStringLiteral("This option will create a blank database, with only the standard fields "
                                              "defined. There will be no data in the database."));
    StartCancelBtn = makeButton(StartPage, "StartCancelBtn", QStringLiteral("&Cancel"), 62001, QStringLiteral("Cancel the create"));
    StartHelpBtn = makeButton(StartPage, "StartHelpBtn", QStringLiteral("Help"), 62000);

    // ---- template page ----
    auto* t1 = makeTitle(TemplatePage, "TemplateTitle", QStringLiteral("Create new database from a template"));
    auto* t1Text = makeText(TemplatePage, "TemplatePageText",
                            QStringLiteral("Select a template below; its description tells what kind of database it "
                                           "makes. Then enter the folder of the new database in New Database Path."));
    TemplateList = ui::Make<QListWidget>(TemplatePage, "TemplateList");
    TemplateList->setProperty("HelpContext", 62007);
    TemplateList->setCursor(Qt::PointingHandCursor);
    auto* descLabel = ui::Make<QLabel>(TemplatePage, "TemplateDescriptionLabel", QStringLiteral("Template Description"));
    TemplateDescription = ui::Make<QPlainTextEdit>(TemplatePage, "TemplateDescription");
    TemplateDescription->setReadOnly(true);
    TemplateDescription->setProperty("HelpContext", 62008);
    // Has no fixed help context: the topic depends on the selected template and is shown by
    // ShowTemplateHelp.
    TemplateHelpBtn = makeButton(TemplatePage, "TemplateHelpBtn", QStringLiteral("?"), 0,
                                 QStringLiteral("Show help for selected template"));
    DBPath1Label = ui::Make<QLabel>(TemplatePage, "DBPath1Label", QStringLiteral("New Database Path"));
    DBPath1 = ui::Make<QLineEdit>(TemplatePage, "DBPath1");
    DBPath1->setProperty("HelpContext", 62009);
    Browse1Btn = makeButton(TemplatePage, "Browse1Btn", QStringLiteral("..."), 62010,
                            QStringLiteral("Browse for a Dossara database folder"));
    auto* back1 = makeButton(TemplatePage, "Back1Btn", QStringLiteral("Back"), 62003, QStringLiteral("Go back to the first step"));
    auto* cancel1 = makeButton(TemplatePage, "Cancel1Btn", QStringLiteral("&Cancel"), 62001, QStringLiteral("Cancel the create"));
    auto* help1 = makeButton(TemplatePage, "Help1Btn", QStringLiteral("Help"), 62000);
    Create1Btn = makeButton(TemplatePage, "Create1Btn", QStringLiteral("Create database"), 62002,
                            QStringLiteral("Create the database"));

    // ---- existing-database page ----
    auto* t2 = makeTitle(ExistingPage, "ExistingTitle", QStringLiteral("Create new database from an existing database"));
    auto* t2Text = makeText(ExistingPage, "ExistingPageText",
                            QStringLiteral("The new database gets the Views, fields and preferences of the existing "
                                           "database, without its records."));
    auto* existingLabel = ui::Make<QLabel>(ExistingPage, "DBPath2ExistingLabel", QStringLiteral("Existing Database Path"));
    DBPath2Existing = ui::Make<QLineEdit>(ExistingPage, "DBPath2Existing");
    DBPath2Existing->setProperty("HelpContext", 62011);
    Browse2ExistingBtn = makeButton(ExistingPage, "Browse2ExistingBtn", QStringLiteral("..."), 0,
                                    QStringLiteral("Browse for a Dossara database folder"));
    auto* newLabel = ui::Make<QLabel>(ExistingPage, "DBPath2NewLabel", QStringLiteral("New Database Path"));
    DBPath2New = ui::Make<QLineEdit>(ExistingPage, "DBPath2New");
    DBPath2New->setProperty("HelpContext", 62013);
    Browse2NewBtn = makeButton(ExistingPage, "Browse2NewBtn", QStringLiteral("..."), 0,
                               QStringLiteral("Browse for a Dossara database folder"));
    auto* back2 = makeButton(ExistingPage, "Back2Btn", QStringLiteral("Back"), 62003, QStringLiteral("Go back to the first step"));
    auto* cancel2 = makeButton(ExistingPage, "Cancel2Btn", QStringLiteral("&Cancel"), 62001, QStringLiteral("Cancel the create"));
    auto* help2 = makeButton(ExistingPage, "Help2Btn", QStringLiteral("Help"), 62000);
    Create2Btn = makeButton(ExistingPage, "Create2Btn", QStringLiteral("Create database"), 62002,
                            QStringLiteral("Create the database"));

    // ---- blank page ----
    auto* t3 = makeTitle(BlankPage, "BlankTitle", QStringLiteral("Create blank database"));
    auto* t3Text = makeText(BlankPage, "BlankPageText",
                            QStringLiteral("The new database has only the standard fields and no records."));
    auto* blankLabel = ui::Make<QLabel>(BlankPage, "DBPath3Label", QStringLiteral("New Database Path"));
    DBPath3 = ui::Make<QLineEdit>(BlankPage, "DBPath3");
    DBPath3->setProperty("HelpContext", 62015);
    Browse3Btn = makeButton(BlankPage, "Browse3Btn", QStringLiteral("..."), 0, QStringLiteral("Browse for a Dossara database folder"));
    auto* back3 = makeButton(BlankPage, "Back3Btn", QStringLiteral("Back"), 62003, QStringLiteral("Go back to the first step"));
    auto* cancel3 = makeButton(BlankPage, "Cancel3Btn", QStringLiteral("&Cancel"), 62001, QStringLiteral("Cancel the create"));
    auto* help3 = makeButton(BlankPage, "Help3Btn", QStringLiteral("Help"), 62000);
    Create3Btn = makeButton(BlankPage, "Create3Btn", QStringLiteral("Create database"), 62002,
                            QStringLiteral("Create the database"));

    // ---- layouts ----
    {
        auto* l = new QVBoxLayout(StartPage);
        l->addWidget(startText);
        for (auto [button, text] : {std::pair{TemplateBtn, templateText}, std::pair{ExistingBtn, existingText},
                                    std::pair{BlankBtn, blankText}}) {
            l->addWidget(button);
            l->addWidget(text);
        }
        l->addStretch();
        l->addLayout(row({StartCancelBtn, StartHelpBtn}, true));
    }
    {
        auto* l = new QVBoxLayout(TemplatePage);
        l->addWidget(t1);
        l->addWidget(t1Text);
        l->addWidget(TemplateList, 1);
        auto* descRow = new QHBoxLayout;
        descRow->addWidget(descLabel);
        descRow->addStretch();
        descRow->addWidget(TemplateHelpBtn);
        l->addLayout(descRow);
        l->addWidget(TemplateDescription);
        l->addWidget(DBPath1Label);
        l->addLayout(row({DBPath1, Browse1Btn}));
        l->addLayout(row({back1, cancel1, help1, Create1Btn}, true));
    }
    {
        auto* l = new QVBoxLayout(ExistingPage);
        l->addWidget(t2);
        l->addWidget(t2Text);
        l->addWidget(existingLabel);
        l->addLayout(row({DBPath2Existing, Browse2ExistingBtn}));
        l->addWidget(newLabel);
        l->addLayout(row({DBPath2New, Browse2NewBtn}));
        l->addStretch();
        l->addLayout(row({back2, cancel2, help2, Create2Btn}, true));
    }
    {
        auto* l = new QVBoxLayout(BlankPage);
        l->addWidget(t3);
        l->addWidget(t3Text);
        l->addWidget(blankLabel);
        l->addLayout(row({DBPath3, Browse3Btn}));
        l->addStretch();
        l->addLayout(row({back3, cancel3, help3, Create3Btn}, true));
    }
    auto* main = new QVBoxLayout(this);
    main->addWidget(Pages);
    resize(584, 455);

    // ---- connections ----
    connect(TemplateBtn, &QPushButton::clicked, this, [this] {
        // The proposal starts from the first template; TemplateListChange below changes it to the
        // selected one's name as long as IsProposedPath accepts the text. Coming here again after
        // Back sets the box anew, so a path typed earlier is lost.
        DBPath1->setText(m_templates.empty() ? DefaultFolder : ProposedDatabaseFolder(DefaultFolder, m_templates.front().Name));
        Pages->setCurrentWidget(TemplatePage);
        TemplateList->setFocus();
        // TemplateListChange returns at once while m_busy is set. Clearing it here makes sure that
        // the call below brings the page in line with the current selection.
        m_busy = false;
        TemplateListChange();
    });
    connect(ExistingBtn, &QPushButton::clicked, this, [this] {
        DBPath2New->setText(DefaultFolder);
        // The source is proposed as the open database, or else the most recent one.
        // RecentMostRecent is a hook that may not be set, so it is tested before the call.
        DBPath2Existing->setText(Globals().DatabaseOpen ? Globals().CurrentFolder
                                                        : (m_form.RecentMostRecent ? m_form.RecentMostRecent().trimmed() : QString()));
        Pages->setCurrentWidget(ExistingPage);
        DBPath2Existing->setFocus();
    });
    connect(BlankBtn, &QPushButton::clicked, this, [this] {
        DBPath3->setText(DefaultFolder);
        Pages->setCurrentWidget(BlankPage);
        DBPath3->setFocus();
    });
    for (QPushButton* back : {back1, back2, back3})
        connect(back, &QPushButton::clicked, this, [this] { Pages->setCurrentWidget(StartPage); });
    // All of them end in reject, so RunNewDatabaseWizard returns false. Cancel removes nothing
    // from disk.
    for (QPushButton* cancel : {StartCancelBtn, cancel1, cancel2, cancel3})
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    for (QPushButton* help : {StartHelpBtn, help1, help2, help3})
        connect(help, &QPushButton::clicked, this, [help] { ui::HelpService::ShowContext(help->property("HelpContext").toInt()); });
    connect(TemplateList, &QListWidget::currentItemChanged, this, [this] { ui::RunGuarded(this, [this] { TemplateListChange(); }); });
    // TemplateFolder is read at the click, not when connecting, and so follows the selection.
    connect(TemplateHelpBtn, &QPushButton::clicked, this, [this] { ShowTemplateHelp(TemplateFolder); });
    // textChanged also fires for setText, so proposed and browsed paths update the Create buttons
    // just as typing does.
    for (QLineEdit* e : {DBPath1, DBPath2Existing, DBPath2New, DBPath3})
        connect(e, &QLineEdit::textChanged, this, [this] { updateCreateButtons(); });
    for (QLineEdit* e : {DBPath1, DBPath3})
        connect(e, &QLineEdit::editingFinished, this, [e] { e->setText(e->text().trimmed()); });
    // These two paths are normalized, not just trimmed. An empty box is left alone: it stays empty
    // and keeps Create2Btn disabled. The edit is captured by value because the loop variable ends
    // with the loop.
    for (QLineEdit* e : {DBPath2Existing, DBPath2New})
        connect(e, &QLineEdit::editingFinished, this, [e] {
            if (!e->text().trimmed().isEmpty()) e->setText(core::NormalizePath(e->text(), QStringLiteral("N")));
        });
    // Only the existing database passes false for allowEdit: it is a source that has to be there
    // already, while the other three boxes name the folder to be made.
    connect(Browse1Btn, &QPushButton::clicked, this, [this] { browse(DBPath1, true); });
    connect(Browse2ExistingBtn, &QPushButton::clicked, this, [this] { browse(DBPath2Existing, false); });
    connect(Browse2NewBtn, &QPushButton::clicked, this, [this] { browse(DBPath2New, true); });
    connect(Browse3Btn, &QPushButton::clicked, this, [this] { browse(DBPath3, true); });
    connect(Create1Btn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { Create1BtnClick(); }); });
    connect(Create2Btn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { Create2BtnClick(); }); });
    connect(Create3Btn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { Create3BtnClick(); }); });

    FillTemplateList(TemplateList, m_templates);
    // The path controls start disabled; selecting a usable template in the loop below enables them
    // through TemplateListChange.
    setPathControls(false);
    // Selects the first row whose flag at UserRole + 1 is not set. If each row has the flag, or
    // the list is empty, the loop selects nothing.
    for (int i = 0; i < TemplateList->count(); ++i)
        if (!TemplateList->item(i)->data(Qt::UserRole + 1).toBool()) {
            TemplateList->setCurrentRow(i);
            break;
        }
    updateCreateButtons();
    Pages->setCurrentWidget(StartPage);
}

// Finds the template by the ID stored in the item, so the list need not have the order of
// m_templates. The result points into that vector and is valid while the vector is unchanged. Null
// means no current item or no template with that ID; callers have to test for it.
const TTemplateItem* TNewDBWizard::selectedTemplate() const {
    const QListWidgetItem* item = TemplateList->currentItem();
    if (!item) return nullptr;
    const int id = item->data(Qt::UserRole).toInt();
    for (const TTemplateItem& t : m_templates)
        if (t.ID == id) return &t;
    return nullptr;
}

// The enabled state of DBPath1 doubles as the sign that a usable template is selected. It must
// change before updateCreateButtons, which reads it for Create1Btn. Disabling clears the
// description but keeps the path text.
void TNewDBWizard::setPathControls(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(DBPath1), static_cast<QWidget*>(DBPath1Label), static_cast<QWidget*>(Browse1Btn)})
        w->setEnabled(enabled);
    if (!enabled) TemplateDescription->clear();
    updateCreateButtons();
}

// Looks at the texts only, and a path of blanks counts as empty. Whether the folders exist is
// tested at the click, so typing does not touch the disk.
void TNewDBWizard::updateCreateButtons() {
    Create1Btn->setEnabled(DBPath1->isEnabled() && !DBPath1->text().trimmed().isEmpty());
    Create2Btn->setEnabled(!DBPath2Existing->text().trimmed().isEmpty() && !DBPath2New->text().trimmed().isEmpty());
    Create3Btn->setEnabled(!DBPath3->text().trimmed().isEmpty());
}

// Brings the template page in line with the selected template: proposed path, description, path
// controls and help button. Without a selection it only disables the controls.
void TNewDBWizard::TemplateListChange() {
    if (m_busy) return;
    const TTemplateItem* t = selectedTemplate();
    if (!t) {
        setPathControls(false);
        return;
    }
    // The message below runs its own event loop, in which another selection change could arrive;
    // m_busy makes that nested call return. Clear resets the flag on each way out, the early
    // return and exceptions included.
    m_busy = true;
    struct Clear {
        bool& busy;
        ~Clear() { busy = false; }
    } clear{m_busy};
    // Replaces the path only while it still is a proposal. A path the user typed survives a change
    // of template.
    if (IsProposedPath(DBPath1->text(), DefaultFolder)) DBPath1->setText(ProposedDatabaseFolder(DefaultFolder, t->Name));
    TemplateFolder = t->Path;
    // The controls are disabled before the message appears, so Create1Btn is already off while the
    // user reads it.
    if (t->Missing) {
        setPathControls(false);
        ui::Message(QStringLiteral("The template data for that template cannot be found. The data may have been moved "
                                   "or deleted. A database cannot be created with the template. Press F1 for help."),
                    ui::MessageKind::Error, ui::Button::Ok, 10114);
        return;
    }
    TemplateDescription->setPlainText(t->Description);
    setPathControls(true);
    const bool help = TemplateHasHelp(t->Path);
    TemplateHelpBtn->setEnabled(help);
    TemplateHelpBtn->setToolTip(help ? QStringLiteral("Help for the %1 template").arg(t->Name)
                                     : QStringLiteral("No help available for the %1 template").arg(t->Name));
}

// Works on copies of the path and of the last folder. When the chooser is cancelled, neither the
// box nor Globals().LastFolder changes. An accepted but blank folder updates LastFolder and leaves
// the box as it was.
void TNewDBWizard::browse(QLineEdit* edit, bool allowEdit) {
    QString folder = edit->text().trimmed();
    QString last = Globals().LastFolder;
    if (!core::BrowseForFolder(QStringLiteral("Choose Dossara folder"), folder, last, allowEdit)) return;
    Globals().LastFolder = last;
    if (!folder.trimmed().isEmpty()) edit->setText(folder);
}

// Checks the destination and gives the trimmed path back in `path`. On false the focus is in the
// box and the caller must stop. `path` is written in that case too, so only the return value tells
// whether it may be used.
bool TNewDBWizard::acceptNewPath(QLineEdit* edit, QString& path) {
    path = edit->text().trimmed();
    // A copy never lands on the open database (it would overwrite the files being read), nor
    // on one another program has open: refused before the question whether to replace it.
    if (RefuseDatabaseDestination(path)) {
        edit->setFocus();
        return false;
    }
    // Built before ValidateFolder, so that it describes the disk as it was before that call could
    // make the folder. It goes into m_made only after the folder is accepted; copyDatabase needs
    // it there when the copy fails.
    services::MadeFolders made(core::NormalizePath(path));
    if (!core::ValidateFolder(path)) {
        edit->setFocus();
        return false;
    }
    m_made = made;
    return true;
}

// With `empty` the records are left out, as for an existing database; templates are copied whole,
// with the contents they bring along. Reports its own errors, so a caller only has to return on
// false.
bool TNewDBWizard::copyDatabase(const QString& from, const QString& to, bool empty) {
    services::TCopyOutcome outcome;
    {
        // The inner block ends the hourglass before a message is shown; the user would otherwise
        // have to answer it under the wait cursor.
        ui::HourglassCursor hourglass;
        if (!empty) {
            outcome = services::CopyDatabaseFolder(from, to);
        } else {
            // The empty copy is made whole in a side folder and put in place at once: a stop
            // midway never leaves a database whose branches are gone and whose records are not.
            outcome = services::CopyDatabaseEmpty(from, to);
        }
    }
    if (outcome.Success) return true;
    // Runs before either message, so the folders made for this attempt are dealt with even while
    // the message waits. RemoveIfEmpty concerns empty folders, which leaves one with files in it
    // alone.
    if (m_made) m_made->RemoveIfEmpty();
    if (outcome.Code == services::CopyResult::kInUse) {
        services::ShowDatabaseInUse(to);  // another program opened it since the wizard asked
        return false;
    }
    // The code fills %1 first and the text goes in last. In the other order a "%1" inside the
    // error text would be taken for a placeholder.
    ui::Message(QStringLiteral("An error occurred while creating the database.\nThe error is code %1: %2\nThe database "
                               "cannot be created.\nPress F1 for help.")
                    .arg(outcome.Code)
                    .arg(outcome.Text),
                ui::MessageKind::Error, ui::Button::Ok, 10112);
    return false;
}

// Yes opens the new database; No opens `reopen` when the caller had to close a database. Template
// and blank copies leave it empty, since they close nothing, and No then changes nothing. The
// wizard is accepted after either answer, whether or not the opening worked.
void TNewDBWizard::askOpen(const QString& folder, const QString& question, const QString& reopen) {
    if (ui::Message(question, ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10111) == ui::Button::Yes)
        m_form.OpenDatabase(folder);
    else if (!reopen.isEmpty())
        m_form.OpenDatabase(reopen);
    accept();
}

void TNewDBWizard::Create1BtnClick() {
    const TTemplateItem* t = selectedTemplate();
    // The folder is tested again at the click, because it may have vanished since the templates
    // were read.
    if (!t || !core::IsDatabaseFolder(t->Path)) {
        // Refused before anything is made.
        ui::Message(QStringLiteral("The template data for that template cannot be found. The data may have been moved "
                                   "or deleted. A database cannot be created with the template. Press F1 for help."),
                    ui::MessageKind::Error, ui::Button::Ok, 10114);
        TemplateList->setFocus();
        return;
    }
    QString path;
    if (!acceptNewPath(DBPath1, path)) return;
    if (!copyDatabase(t->Path, path)) return;
    askOpen(path, QStringLiteral("The new database has been created. Do you want to open the new database now?"));
}

void TNewDBWizard::Create2BtnClick() {
    // Trimmed here again, so the checks do not depend on the box having lost the focus first.
    const QString existing = DBPath2Existing->text().trimmed();
    if (!core::IsDatabaseFolder(existing)) {
        ui::Message(QStringLiteral("The path \"%1\" does not exist or does not contain Dossara database files.").arg(existing),
                    ui::MessageKind::Error, ui::Button::Ok, 10013);
        DBPath2Existing->setFocus();
        return;
    }
    const QString wanted = DBPath2New->text().trimmed();
    // The text comparison catches paths that differ only in case, such as "C:\Data" and "c:\data";
    // IsSameFolder is asked about other spellings of one folder. Both come before acceptNewPath,
    // so nothing has been made on disk when the path is refused.
    if (wanted.compare(existing, Qt::CaseInsensitive) == 0 || services::IsSameFolder(wanted, existing)) {
        ui::Message(QStringLiteral("The new database path cannot be the same as the existing database path."),
                    ui::MessageKind::Error, ui::Button::Ok, 10131);
        DBPath2New->setFocus();
        return;
    }
    QString path;
    if (!acceptNewPath(DBPath2New, path)) return;
    if (!copyDatabase(existing, path, true)) return;
    // Must be read before CloseDatabase, while CurrentFolder still belongs to the open database.
    // It stays empty when none was open, and askOpen then has nothing to reopen.
    const QString previous = Globals().DatabaseOpen ? Globals().CurrentFolder : QString();
    // The new database can be opened only after the current one is closed. If closing is refused,
    // the method returns with the copy finished on disk, the old database still open and the
    // wizard still showing.
    if (Globals().DatabaseOpen) {
        m_form.CloseDatabase(false);
        if (Globals().DatabaseOpen) return;  // refused: a View holds unsaved changes
    }
    // Opens the copy once to run the FullRebuild hook on it, if one is set, and closes it again,
    // so the question below is asked with no database open. When the opening fails, both are
    // skipped and the question still comes.
    if (m_form.OpenDatabase(path)) {
        if (core::Customize().FullRebuild) core::Customize().FullRebuild();
        m_form.CloseDatabase(false);
    }
    askOpen(path, QStringLiteral("The new database has been created. Do you want to open the new database now?"), previous);
}

void TNewDBWizard::Create3BtnClick() {
    // The blank template is known by its ID 1, not by its name or place in the list. It is copied
    // whole, without the emptying that an existing database gets.
    const TTemplateItem* blank = nullptr;
    for (const TTemplateItem& t : m_templates)
        if (t.ID == 1) blank = &t;
    if (!blank || !core::IsDatabaseFolder(blank->Path)) {
        ui::Message(QStringLiteral("The \"Blank\" template is missing. A blank database cannot be created without this "
                                   "template.\nPress F1 for help."),
                    ui::MessageKind::Error, ui::Button::Ok, 10113);
        return;
    }
    QString path;
    if (!acceptNewPath(DBPath3, path)) return;
    if (!copyDatabase(blank->Path, path)) return;
    askOpen(path, QStringLiteral("The new blank database has been created. Do you want to open the new database now?"));
}

// True means that a database was made, even if the user chose not to open it. Without a data
// module the template list is empty: copying an existing database still works, while the blank
// page reports its template as missing.
bool RunNewDatabaseWizard(TMainForm& mainForm) {
    std::vector<TTemplateItem> templates;
    if (TMainDataMod* data = mainForm.DataModule()) templates = ReadTemplates(*data);
    auto wizard = std::make_unique<TNewDBWizard>(mainForm, std::move(templates));
    return ui::ExecModal(*wizard) == QDialog::Accepted;
}

void InstallNewDatabaseWizard(TMainForm* mainForm) {
    // The command may be called after the window is gone; the guarded pointer is null by then and
    // no wizard is started.
    QPointer<TMainForm> form(mainForm);
    core::RegisterCommand(QStringLiteral("A_FileNew"), [form] {
        if (form) RunNewDatabaseWizard(*form);
    });
}
