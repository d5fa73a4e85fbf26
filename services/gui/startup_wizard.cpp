/*
 * Leads a new user from a welcome page over a choice of template to a folder, and creates a
 * database there by copying the template's folder. The pages share DBPath: choosing a template may
 * fill it with a proposed path, CreateBtnClick validates it and copies into it, and
 * RunStartupWizard reads it as the result after the dialog closes. An accepted dialog with an
 * empty path means that the user skipped the help. The dialog does not open the database; that is
 * left to whoever ran it. Two callers are installed, a startup hook and a Help command.
 */
#include "services/gui/startup_wizard.h"

#include "services/database_copy.h"
#include "services/gui/database_destination.h"

#include "core/command_registry.h"
#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/main_form.h"
#include "core/main_data_mod.h"

#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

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

// A context of 0 leaves the property unset. The template help button uses this, since its help
// depends on the chosen template.
QPushButton* makeButton(QWidget* page, const char* name, const QString& caption, int helpContext) {
    auto* b = ui::Make<QPushButton>(page, name, caption);
    if (helpContext) b->setProperty("HelpContext", helpContext);
    return b;
}

// A read-only edit without a frame looks like plain text on the page but can scroll when the text
// is longer than the space.
QPlainTextEdit* makeMemo(QWidget* page, const char* name, const QString& text, int helpContext) {
    auto* m = ui::Make<QPlainTextEdit>(page, name);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setPlainText(text);
    m->setProperty("HelpContext", helpContext);
    return m;
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* r = new QHBoxLayout;
    r->addStretch();
    for (QPushButton* b : buttons) r->addWidget(b);
    return r;
}

}  // namespace

// CustomizeWindowHint with only the title hint leaves out the close button a dialog normally has.
// The templates are moved into m_templates, and selectedTemplate hands out pointers into that
// vector, so it must not be changed while such a pointer is in use.
TStartupWizard::TStartupWizard(std::vector<TTemplateItem> templates, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_templates(std::move(templates)) {
    setObjectName(QStringLiteral("StartupWizard"));
    setWindowTitle(QStringLiteral("Getting Started Wizard"));
    setProperty("HelpContext", 64014);
    // Needed before the template list is filled at the end of the constructor, because selecting a
    // row runs TemplateListChange, which reads it.
    DefaultFolder = DefaultDatabaseFolder();
    Pages = ui::Make<QStackedWidget>(this, "Pages");
    StartPage = ui::Make<QWidget>(Pages, "StartPage");
    TemplatePage = ui::Make<QWidget>(Pages, "TemplatePage");
    NewDBPage = ui::Make<QWidget>(Pages, "NewDBPage");
    for (QWidget* p : {StartPage, TemplatePage, NewDBPage}) Pages->addWidget(p);

    // ---- start page ----
    auto* title = ui::Make<QLabel>(StartPage, "WelcomeTitle", QStringLiteral("Welcome to Dossara!"));
    // Works on a copy of the label's font, so the title grows in proportion to the user's font: 10
    // points become 16.
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.6);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: red"));
    auto* picture = ui::Make<QLabel>(StartPage, "ProductPicture");
    picture->setPixmap(core::ThemeIcon(QStringLiteral("x-office-address-book")).pixmap(64, 64));
    auto* memo = makeMemo(
        StartPage, "WelcomeMemo",
        QStringLiteral("This wizard will help you to get started using Dossara. There are three options available: click "
                       "the \"Help me get started using Dossara\" button for a getting started guide and a tutorial, or "
                       "click the \"Help me create a database\" button to have the wizard lead you through the process of "
                       "creating a database to store your data, or click \"Skip this help, just start Dossara\" if you "
                       "don't want the wizard's help. "),
        64014);
    GetGoingBtn = makeButton(StartPage, "GetGoingBtn", QStringLiteral("Help me get started using Dossara"), 64004);
    NewDBBtn = makeButton(StartPage, "NewDBBtn", QStringLiteral("Help me create a database"), 64003);
    StartDSBtn = makeButton(StartPage, "StartDSBtn", QStringLiteral("Skip this help, just start Dossara"), 64006);
    for (QPushButton* b : {GetGoingBtn, NewDBBtn, StartDSBtn}) b->setStyleSheet(QStringLiteral("color: blue"));

    // ---- template page ----
    auto* templateMemo = makeMemo(
        TemplatePage, "TemplateMemo",
        QStringLiteral("A new database will be created from a template. The available templates are shown below. Click on "
                       "a template icon to select it and read the description to see what kind of database would be "
                       "created. Some templates also have specific help; click the \"More help for this template\" "
                       "button to see this help.  When you have selected the template you want to use, click the Next "
                       "button. You can also click the Back button to return to the previous screen. "),
        64007);
    TemplateList = ui::Make<QListWidget>(TemplatePage, "TemplateList");
    TemplateList->setProperty("HelpContext", 64008);
    TemplateList->setCursor(Qt::PointingHandCursor);
    TemplateList->setToolTip(QStringLiteral("Click on an icon to select the template"));
    auto* descLabel = ui::Make<QLabel>(TemplatePage, "TemplateDescLabel", QStringLiteral("Template Description"));
    TemplateDesc = ui::Make<QPlainTextEdit>(TemplatePage, "TemplateDesc");
    TemplateDesc->setReadOnly(true);
    TemplateDesc->setProperty("HelpContext", 64009);
    TemplateHelpBtn = makeButton(TemplatePage, "TemplateHelpBtn", QStringLiteral("More help for this template"), 0);
    TemplateBackBtn = makeButton(TemplatePage, "TemplateBackBtn", QStringLiteral("Back"), 64002);
    TemplateHelpPageBtn = makeButton(TemplatePage, "TemplateHelpPageBtn", QStringLiteral("&Help"), 64000);
    NextBtn = makeButton(TemplatePage, "NextBtn", QStringLiteral("Next"), 64001);

    // ---- new-database page ----
    auto* newMemo = makeMemo(
        NewDBPage, "NewDBMemo",
        QStringLiteral("You must now select the path where you would like the database to be stored. Enter the full path "
                       "to the folder in the \"New Database Path\" field below. You can also click the Browse button to "
                       "select a folder from a list. If the folder you specify does not exist, it will be created for "
                       "you. Once you have entered the new database path, click the Create Database button to create and "
                       "open the database. You can also click the Back button to return to the previous screen."),
        64007);
    UsingTemplate = ui::Make<QLabel>(NewDBPage, "UsingTemplate");
    UsingTemplate->setProperty("HelpContext", 64019);
    auto* pathLabel = ui::Make<QLabel>(NewDBPage, "DBPathLabel", QStringLiteral("New Database Path"));
    DBPath = ui::Make<QLineEdit>(NewDBPage, "DBPath");
    DBPath->setProperty("HelpContext", 64010);
    BrowseBtn = makeButton(NewDBPage, "BrowseBtn", QStringLiteral("Browse"), 64011);
    NewDBBackBtn = makeButton(NewDBPage, "NewDBBackBtn", QStringLiteral("Back"), 64002);
    NewDBHelpBtn = makeButton(NewDBPage, "NewDBHelpBtn", QStringLiteral("&Help"), 64017);
    CreateBtn = makeButton(NewDBPage, "CreateBtn", QStringLiteral("Create database"), 64018);
    // DBPath is empty at this point and no signal has been sent, so the button's state is set by
    // hand to match.
    CreateBtn->setEnabled(false);

    // ---- layouts ----
    {
        auto* top = new QHBoxLayout;
        top->addWidget(picture, 0, Qt::AlignTop);
        top->addWidget(title, 1);
        auto* l = new QVBoxLayout(StartPage);
        l->addLayout(top);
        l->addWidget(memo, 1);
        for (QPushButton* b : {GetGoingBtn, NewDBBtn, StartDSBtn}) l->addWidget(b);
    }
    {
        auto* descRow = new QHBoxLayout;
        descRow->addWidget(descLabel);
        descRow->addStretch();
        descRow->addWidget(TemplateHelpBtn);
        // Only the list has a stretch factor, so extra height goes to the templates and the
        // description keeps its preferred size.
        auto* l = new QVBoxLayout(TemplatePage);
        l->addWidget(templateMemo);
        l->addWidget(TemplateList, 1);
        l->addLayout(descRow);
        l->addWidget(TemplateDesc);
        l->addLayout(buttonRow({TemplateBackBtn, TemplateHelpPageBtn, NextBtn}));
    }
    {
        auto* path = new QHBoxLayout;
        path->addWidget(DBPath, 1);
        path->addWidget(BrowseBtn);
        auto* l = new QVBoxLayout(NewDBPage);
        l->addWidget(newMemo, 1);
        l->addWidget(UsingTemplate);
        l->addWidget(pathLabel);
        l->addLayout(path);
        l->addLayout(buttonRow({NewDBBackBtn, NewDBHelpBtn, CreateBtn}));
    }
    auto* main = new QVBoxLayout(this);
    main->addWidget(Pages);
    resize(540, 420);

    // ---- connections ----
    connect(GetGoingBtn, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(64022); });
    // Sets the path afresh at each press, replacing one typed on an earlier visit. It starts from
    // the first template; the explicit TemplateListChange at the end then adjusts it to the
    // selected one, which may be another and for which no change signal arrives.
    connect(NewDBBtn, &QPushButton::clicked, this, [this] {
        DBPath->setText(m_templates.empty() ? DefaultFolder : ProposedDatabaseFolder(DefaultFolder, m_templates.front().Name));
        Pages->setCurrentWidget(TemplatePage);
        TemplateList->setFocus();
        TemplateListChange();
    });
    // Clearing the path before accepting is what marks this as a skip. Without it a path left from
    // the other pages would be returned as the folder to open.
    connect(StartDSBtn, &QPushButton::clicked, this, [this] {
        DBPath->clear();
        accept();
    });
    connect(TemplateList, &QListWidget::currentItemChanged, this, [this] { ui::RunGuarded(this, [this] { TemplateListChange(); }); });
    connect(TemplateHelpBtn, &QPushButton::clicked, this, [this] { ShowTemplateHelp(TemplatePath); });
    connect(TemplateBackBtn, &QPushButton::clicked, this, [this] { Pages->setCurrentWidget(StartPage); });
    // Takes a copy of the name because replace changes the string in place: "R & D" becomes "R &&
    // D" in the copy, while TemplateName keeps its own spelling.
    connect(NextBtn, &QPushButton::clicked, this, [this] {
        QString name = TemplateName;
        UsingTemplate->setText(QStringLiteral("Using template \"%1\"").arg(name.replace(u'&', QStringLiteral("&&"))));
        Pages->setCurrentWidget(NewDBPage);
        DBPath->setFocus();
    });
    connect(NewDBBackBtn, &QPushButton::clicked, this, [this] { Pages->setCurrentWidget(TemplatePage); });
    for (QPushButton* help : {TemplateHelpPageBtn, NewDBHelpBtn})
        connect(help, &QPushButton::clicked, this, [help] { ui::HelpService::ShowContext(help->property("HelpContext").toInt()); });
    // Follows changes made by code as well as typing, so a proposed path enables the button too.
    // Blanks alone leave it off.
    connect(DBPath, &QLineEdit::textChanged, this, [this] { CreateBtn->setEnabled(!DBPath->text().trimmed().isEmpty()); });
    connect(DBPath, &QLineEdit::editingFinished, this, [this] { DBPath->setText(DBPath->text().trimmed()); });
    // The chooser gets the path from the edit as its folder. When it returns false, both the edit
    // and the remembered folder stay as they were.
    connect(BrowseBtn, &QPushButton::clicked, this, [this] {
        QString folder = DBPath->text().trimmed();
        QString last = Globals().LastFolder;
        if (core::BrowseForFolder(QStringLiteral("Select Dossara database folder"), folder, last, true)) {
            Globals().LastFolder = last;
            DBPath->setText(folder);
        }
    });
    connect(CreateBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { CreateBtnClick(); }); });

    // Done after the connections on purpose: making the first row current sends the change signal,
    // which fills the description, TemplatePath and TemplateName. Filling the list earlier would
    // leave them empty until the user picked another template.
    FillTemplateList(TemplateList, m_templates);
    if (TemplateList->count() > 0) TemplateList->setCurrentRow(0);
    else TemplateDesc->clear();
    Pages->setCurrentWidget(StartPage);
}

// Finds the template by the ID in the item's UserRole data, not by row, so the order of the list
// need not match the vector. Returns null without a current item or a matching ID; with a repeated
// ID the first one wins.
const TTemplateItem* TStartupWizard::selectedTemplate() const {
    const QListWidgetItem* item = TemplateList->currentItem();
    if (!item) return nullptr;
    for (const TTemplateItem& t : m_templates)
        if (t.ID == item->data(Qt::UserRole).toInt()) return &t;
    return nullptr;
}

// Brings description, path proposal and help button in line with the selected template, and
// remembers its path and name for the help and Next buttons. Runs from the list's signal and when
// the user enters the template page.
void TStartupWizard::TemplateListChange() {
    const TTemplateItem* t = selectedTemplate();
    if (!t) {
        TemplateDesc->clear();
        TemplateHelpBtn->setEnabled(false);
        return;
    }
    // Replaces the path only while IsProposedPath still takes it for a proposal. A folder the user
    // has entered instead survives a change of template.
    if (IsProposedPath(DBPath->text(), DefaultFolder)) DBPath->setText(ProposedDatabaseFolder(DefaultFolder, t->Name));
    TemplateDesc->setPlainText(t->Description);
    TemplatePath = t->Path;
    TemplateName = t->Name;
    const bool help = TemplateHasHelp(t->Path);
    TemplateHelpBtn->setEnabled(help);
    TemplateHelpBtn->setToolTip(help ? QStringLiteral("Help for the %1 template").arg(t->Name)
                                     : QStringLiteral("No help available for the %1 template").arg(t->Name));
}

// Goes from checks that change nothing to the copy itself, and accepts only after the copy
// succeeded. Each failure returns with the dialog open, so the user can correct the path or the
// template and press the button again.
void TStartupWizard::CreateBtnClick() {
    if (DBPath->text().trimmed().isEmpty()) {
        ui::Message(QStringLiteral("You must specify the folder where you want to store your database."),
                    ui::MessageKind::Error, ui::Button::Ok, 10117);
        DBPath->setFocus();
        return;
    }
    const TTemplateItem* t = selectedTemplate();
    if (!t || !core::IsDatabaseFolder(t->Path)) {
        // Refused before anything is made.
        ui::Message(QStringLiteral("The template data for that template cannot be found. The data may have been moved "
                                   "or deleted. A database cannot be created with the template. Press F1 for help."),
                    ui::MessageKind::Error, ui::Button::Ok, 10114);
        return;
    }
    // A working copy: the calls below use this variable, and the edit keeps what the user typed
    // until the database exists.
    QString path = DBPath->text().trimmed();
    // Run from the Help menu with a database open: never over it, nor over one another
    // program has open.
    if (RefuseDatabaseDestination(path)) {
        DBPath->setFocus();
        return;
    }
    // Built before ValidateFolder and the copy run, so that it describes the path as it was before
    // either could make a folder there. Building it later would make new folders look like ones
    // that were already present.
    const services::MadeFolders made(core::NormalizePath(path));
    // No message is shown at this point; the focus just returns to the path.
    if (!core::ValidateFolder(path)) {
        DBPath->setFocus();
        return;
    }
    services::TCopyOutcome outcome;
    {
        // The inner block ends the hourglass together with the copy, so it is gone before one of
        // the messages below waits for the user.
        ui::HourglassCursor hourglass;
        outcome = services::CopyDatabaseFolder(t->Path, path);
    }
    // Stands before the in-use branch, which returns early, so that both ways of failing pass
    // through the clean-up.
    if (!outcome.Success) made.RemoveIfEmpty();
    if (outcome.Code == services::CopyResult::kInUse) {
        services::ShowDatabaseInUse(path);  // another program opened it since the wizard asked
        return;
    }
    if (!outcome.Success) {
        // The error text is inserted last. If it holds something like "%1", no later arg call is
        // left to replace it.
        ui::Message(QStringLiteral("An error occurred while creating the database.\nThe error is code %1: %2\nThe "
                                   "database cannot be created.\nPress F1 for help.")
                        .arg(outcome.Code)
                        .arg(outcome.Text),
                    ui::MessageKind::Error, ui::Button::Ok, 10112);
        return;
    }
    // Must come before accept: RunStartupWizard takes the folder from this edit, and so gets the
    // path that was really used for the copy.
    DBPath->setText(path);
    accept();
}

// Return value and Folder are read together. False with an empty folder means the dialog was not
// accepted, true with an empty folder means the help was skipped, and true with a path names the
// database just created. Folder is cleared first, so a caller's old value never comes back.
bool RunStartupWizard(TMainDataMod& data, QString& Folder) {
    Globals().LastFolder.clear();
    Folder.clear();
    // The templates are read once, before the dialog is built, and stay the same while it is
    // shown. The dialog must live until its path has been read below.
    auto wizard = std::make_unique<TStartupWizard>(ReadTemplates(data));
    const bool ok = ui::ExecModal(*wizard) == QDialog::Accepted;
    Folder = ok ? wizard->DBPath->text().trimmed() : QString();
    return ok;
}

// Both callbacks hold the window through a QPointer and check it, and its data module, before use,
// because they can be called after the window is gone.
void InstallStartupWizard(TMainForm* mainForm) {
    QPointer<TMainForm> form(mainForm);
    // Without a window or data module the hook answers true and leaves the folder untouched, the
    // same answer as for a user who skipped the help. It does not open the new database but passes
    // the folder back to its caller.
    core::SetStartupWizard([form](QString& folder) {
        if (!form || !form->DataModule()) return true;
        return RunStartupWizard(*form->DataModule(), folder);
    });
    // Unlike the hook, the command opens the database itself. The test for an empty folder keeps
    // whatever is open in place when the user chose to skip.
    core::RegisterCommand(QStringLiteral("A_HelpGetStarted"), [form] {
        if (!form || !form->DataModule()) return;
        QString folder;
        if (RunStartupWizard(*form->DataModule(), folder) && !folder.isEmpty()) form->OpenDatabase(folder);
    });
}
