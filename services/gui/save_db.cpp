/*
 * Copies the open database to a folder the user picks and, if wanted, opens the copy. The command
 * registered at the end checks that a database is open and has no unsaved changes, saves the
 * window layout, then calls SaveDatabaseAs. That function runs the dialog, which accepts only a
 * destination that passed its checks, and then copies from Globals().CurrentFolder. The dialog
 * itself copies nothing; it hands back the path, the checkbox state and the record behind Made(),
 * which is used to tidy up after a failed copy.
 */
#include "services/gui/save_db.h"

#include "services/gui/database_destination.h"

#include "services/database_copy.h"

#include "core/command_registry.h"
#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/main_form.h"
#include "core/view_layer.h"

#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TSaveDB::TSaveDB(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SaveDB"));
    setWindowTitle(QStringLiteral("Save database as..."));
    DBPath = ui::Make<QLineEdit>(this, "DBPath");
    DBPath->setProperty("HelpContext", 31000);
    BrowseBtn = ui::Make<QPushButton>(this, "BrowseBtn");
    BrowseBtn->setIcon(core::ThemeIcon(QStringLiteral("folder-open")));
    BrowseBtn->setToolTip(QStringLiteral("Browse for a Dossara database folder"));
    OpenNew = ui::Make<QCheckBox>(this, "OpenNew", QStringLiteral("Open database in new location"));
    OpenNew->setProperty("HelpContext", 31001);
    OKBtn = ui::Make<QPushButton>(this, "OKBtn", QStringLiteral("&OK"));
    OKBtn->setToolTip(QStringLiteral("Save the database"));
    OKBtn->setProperty("HelpContext", 32003);
    OKBtn->setDefault(true);
    CancelBtn = ui::Make<QPushButton>(this, "CancelBtn", QStringLiteral("&Cancel"));
    CancelBtn->setToolTip(QStringLiteral("Do not save the database"));
    CancelBtn->setProperty("HelpContext", 31004);
    HelpBtn = ui::Make<QPushButton>(this, "HelpBtn", QStringLiteral("Help"));
    HelpBtn->setProperty("HelpContext", 31005);
    auto* label = ui::Make<QLabel>(this, "DBPathLabel", QStringLiteral("New Database Path"));
    label->setBuddy(DBPath);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(DBPath, 1);
    pathRow->addWidget(BrowseBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(pathRow);
    layout->addWidget(OpenNew);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(421, 179);

    // OK goes through OKBtnClick instead of straight to accept(), so a refused path leaves the
    // dialog open.
    connect(OKBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(31005); });
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { BrowseBtnClick(); }); });
    connect(DBPath, &QLineEdit::editingFinished, this, [this] { DBPath->setText(DBPath->text().trimmed()); });
}

// Each failed check returns before accept() with the focus back on the path, so the user can
// correct it and try again.
void TSaveDB::OKBtnClick() {
    QString path = DBPath->text().trimmed();
    if (path.isEmpty()) {
        ui::Message(QStringLiteral("You must enter a database path."), ui::MessageKind::Error, ui::Button::Ok, 10015);
        DBPath->setFocus();
        return;
    }
    // A copy never lands on its own source (that would read and overwrite one file at once),
    // nor on a database another program has open (the copy claims the folder for itself).
    if (RefuseDatabaseDestination(path)) {
        DBPath->setFocus();
        return;
    }
    // Constructed before ValidateFolder runs, so it starts from the disk as it was before that
    // call. Keep this order.
    services::MadeFolders made(core::NormalizePath(path));
    if (!core::ValidateFolder(path)) {
        DBPath->setFocus();
        return;
    }
    // Stored only once all checks have passed. The field then gets the checked path, because
    // SaveDatabaseAs reads its destination from there.
    m_made = made;
    DBPath->setText(path.trimmed());
    accept();
}

// Works on local copies: cancelling the chooser changes neither the field nor LastFolder.
void TSaveDB::BrowseBtnClick() {
    QString folder = DBPath->text().trimmed();
    QString last = Globals().LastFolder;
    if (!core::BrowseForFolder(QStringLiteral("Choose Dossara folder"), folder, last, true)) return;
    Globals().LastFolder = last;
    if (!folder.trimmed().isEmpty()) DBPath->setText(folder);
}

// Path and OpenNew seed the dialog and return the user's choices. Cancel leaves both untouched,
// but after a failed copy they already hold the new values, so callers must go by the result.
bool SaveDatabaseAs(QString& Path, bool& OpenNew) {
    auto dialog = std::make_unique<TSaveDB>();
    dialog->DBPath->setText(Path);
    dialog->OpenNew->setChecked(OpenNew);
    if (ui::ExecModal(*dialog) != QDialog::Accepted) return false;
    Path = dialog->DBPath->text().trimmed();
    OpenNew = dialog->OpenNew->isChecked();
    services::TCopyOutcome outcome;
    {
        // The inner block ends the hourglass before any message below is shown.
        ui::HourglassCursor hourglass;
        outcome = services::CopyDatabaseFolder(Globals().CurrentFolder, Path);
    }
    if (outcome.Success) return true;
    // Runs ahead of the branches below so that every kind of failure gets it; Made() can be null.
    if (dialog->Made()) dialog->Made()->RemoveIfEmpty();
    if (outcome.Code == services::CopyResult::kSameFolder) {
        ShowOpenFolderGuard();
        return false;
    }
    if (outcome.Code == services::CopyResult::kInUse) {
        // Another program opened the database there since the dialog asked.
        services::ShowDatabaseInUse(Path);
        return false;
    }
    // The code fills %1 first and the text goes in last, so a percent sign within the text is not
    // taken for a placeholder.
    ui::Message(QStringLiteral("An error occurred while creating the database.\nThe error is code %1: %2\nThe database "
                               "cannot be created.\nPress F1 for help.")
                    .arg(outcome.Code)
                    .arg(outcome.Text),
                ui::MessageKind::Error, ui::Button::Ok, 10014);
    return false;
}

void InstallSaveDatabaseAs(TMainForm* mainForm) {
    // The QPointer turns null when the form is destroyed, so the registered command can outlive it
    // and then does nothing.
    QPointer<TMainForm> form(mainForm);
    core::RegisterCommand(QStringLiteral("A_FileSaveAs"), [form] {
        if (!form || !Globals().DatabaseOpen) return;
        if (ViewLayer().FindUnsavedChanges && ViewLayer().FindUnsavedChanges()) return;
        QString path;
        bool openNew = true;
        // The copy carries the window layout as it is now, as closing would have written it.
        form->SaveWindowLayout();
        // SaveDatabaseAs must stay first in the condition, since it sets openNew and path. The
        // form is tested again because it could have been destroyed while the modal dialog ran.
        if (SaveDatabaseAs(path, openNew) && openNew && form) form->OpenDatabase(path);
    });
}
