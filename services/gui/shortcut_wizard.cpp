/*
 * Asks for a name and a place in a modal dialog, then writes a launcher that starts the program on
 * the open database. The constructor builds three stacked pages and wires their widgets; the two
 * Create handlers check the input, fill ShortcutFolder and ShortcutName, and only then accept.
 * RunShortcutWizard owns the dialog: it applies the stored start-page setting before showing it
 * and reads the two strings after OK. The launcher is therefore written outside the dialog, which
 * itself makes at most a missing target folder. The registered command is the route from the main
 * window and does nothing without an open database.
 */
#include "services/gui/shortcut_wizard.h"

#include "core/command_registry.h"
#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/main_form.h"
#include "core/settings_store.h"

#include "platform/shell/launcher.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Shared by the read and the write of "WizardOn" in RunShortcutWizard, so both address the same
// setting.
const QString kSection = QStringLiteral("Wizards");

// Keeps the help context as a dynamic property on the button. The Help buttons' click handler
// reads it back from there, so a Help button made without it would ask for context 0.
QPushButton* makeButton(QWidget* page, const char* name, const QString& caption, int helpContext) {
    auto* b = ui::Make<QPushButton>(page, name, caption);
    b->setProperty("HelpContext", helpContext);
    return b;
}

QLabel* makeText(QWidget* page, const char* name, const QString& text) {
    auto* l = ui::Make<QLabel>(page, name, text);
    l->setWordWrap(true);
    return l;
}

// The leading stretch takes the spare width and pushes the buttons to the right edge. The row has
// no parent here; the page layout becomes its owner when the caller passes it to addLayout.
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

}  // namespace

// Builds the widgets first, then the layouts, then the connections, and brings the location page
// in line with its radio buttons last. The connections and LocationGroupClick use widgets of
// several pages, so all of them must exist by then.
TShortcutWizard::TShortcutWizard(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ShortcutWizard"));
    setWindowTitle(QStringLiteral("Create Dossara Shortcut"));
    Pages = ui::Make<QStackedWidget>(this, "Pages");
    StartPage = ui::Make<QWidget>(Pages, "StartPage");
    LocationPage = ui::Make<QWidget>(Pages, "LocationPage");
    DesktopPage = ui::Make<QWidget>(Pages, "DesktopPage");
    for (QWidget* p : {StartPage, LocationPage, DesktopPage}) Pages->addWidget(p);

    // ---- start page ----
    auto* startText = makeText(StartPage, "StartText",
                               QStringLiteral("A shortcut will let you run Dossara and re-open the currently open database "
                                              "in one step. The shortcut can be created on your desktop or in a location "
                                              "you choose."));
    CreateOnDesktopBtn = makeButton(StartPage, "CreateOnDesktopBtn", QStringLiteral("Create the shortcut on the desktop"), 63004);
    CreateUserLocBtn =
        makeButton(StartPage, "CreateUserLocBtn", QStringLiteral("Create the shortcut in a location I choose"), 63005);
    DoNotShowWiz = ui::Make<QCheckBox>(StartPage, "DoNotShowWiz", QStringLiteral("Do not show this wizard next time"));
    DoNotShowWiz->setProperty("HelpContext", 63006);
    StartCancelBtn = makeButton(StartPage, "StartCancelBtn", QStringLiteral("&Cancel"), 63001);
    StartHelpBtn = makeButton(StartPage, "StartHelpBtn", QStringLiteral("Help"), 63000);

    // ---- location page ----
    auto* locationText =
        makeText(LocationPage, "LocationText", QStringLiteral("The shortcut will be created in the location you choose below."));
    auto* name1Label = ui::Make<QLabel>(LocationPage, "DBName1Label", QStringLiteral("Database Name"));
    DBName1 = ui::Make<QLineEdit>(LocationPage, "DBName1");
    DBName1->setProperty("HelpContext", 63008);
    auto* group = ui::Make<QGroupBox>(LocationPage, "LocationGroup", QStringLiteral("Create the shortcut... "));
    group->setProperty("HelpContext", 63007);
    OnDesktop = ui::Make<QRadioButton>(group, "OnDesktop", QStringLiteral("On the desktop"));
    InStartMenu = ui::Make<QRadioButton>(group, "InStartMenu", QStringLiteral("In the applications menu"));
    InFolder = ui::Make<QRadioButton>(group, "InFolder", QStringLiteral("In a specific folder"));
    // Set before the toggled signals are connected, so no handler runs for it. The call to
    // LocationGroupClick near the end of the constructor makes up for that.
    OnDesktop->setChecked(true);
    DBPathLabel = ui::Make<QLabel>(LocationPage, "DBPathLabel", QStringLiteral("Folder Path"));
    DBPath = ui::Make<QLineEdit>(LocationPage, "DBPath");
    DBPath->setProperty("HelpContext", 63009);
    DBPathBrowseBtn = makeButton(LocationPage, "DBPathBrowseBtn", QStringLiteral("..."), 63010);
    DBPathBrowseBtn->setToolTip(QStringLiteral("Browse for a Dossara database folder"));
    Create1Btn = makeButton(LocationPage, "Create1Btn", QStringLiteral("Create Shortcut"), 63002);
    Back1Btn = makeButton(LocationPage, "Back1Btn", QStringLiteral("Back"), 63003);
    Cancel1Btn = makeButton(LocationPage, "Cancel1Btn", QStringLiteral("&Cancel"), 63001);
    Help1Btn = makeButton(LocationPage, "Help1Btn", QStringLiteral("Help"), 63000);

    // ---- desktop page ----
    auto* desktopText = makeText(DesktopPage, "DesktopText",
                                 QStringLiteral("The database needs a name. This will also be the name of the shortcut."));
    auto* name2Label = ui::Make<QLabel>(DesktopPage, "DBName2Label", QStringLiteral("Database Name"));
    DBName2 = ui::Make<QLineEdit>(DesktopPage, "DBName2");
    DBName2->setProperty("HelpContext", 63008);
    Create2Btn = makeButton(DesktopPage, "Create2Btn", QStringLiteral("Create Shortcut"), 63002);
    Back2Btn = makeButton(DesktopPage, "Back2Btn", QStringLiteral("Back"), 63003);
    Cancel2Btn = makeButton(DesktopPage, "Cancel2Btn", QStringLiteral("&Cancel"), 63001);
    Help2Btn = makeButton(DesktopPage, "Help2Btn", QStringLiteral("Help"), 63000);
    // Both name fields start empty, which matches the rule that a Create button needs a name. The
    // textChanged handlers enable the buttons later.
    Create1Btn->setEnabled(false);
    Create2Btn->setEnabled(false);

    // ---- layouts ----
    {
        auto* l = new QVBoxLayout(StartPage);
        l->addWidget(startText);
        l->addWidget(CreateOnDesktopBtn);
        l->addWidget(CreateUserLocBtn);
        l->addStretch();
        l->addWidget(DoNotShowWiz);
        l->addLayout(buttonRow({StartCancelBtn, StartHelpBtn}));
    }
    {
        // The radio buttons are children of the group box, and Qt makes radio buttons with the
        // same parent exclude one another. Moving one to another parent would let two be checked
        // together.
        auto* g = new QVBoxLayout(group);
        g->addWidget(OnDesktop);
        g->addWidget(InStartMenu);
        g->addWidget(InFolder);
        auto* path = new QHBoxLayout;
        path->addWidget(DBPath, 1);
        path->addWidget(DBPathBrowseBtn);
        auto* l = new QVBoxLayout(LocationPage);
        l->addWidget(locationText);
        l->addWidget(name1Label);
        l->addWidget(DBName1);
        l->addWidget(group);
        l->addWidget(DBPathLabel);
        l->addLayout(path);
        l->addStretch();
        l->addLayout(buttonRow({Back1Btn, Create1Btn, Cancel1Btn, Help1Btn}));
    }
    {
        auto* l = new QVBoxLayout(DesktopPage);
        l->addWidget(desktopText);
        l->addWidget(name2Label);
        l->addWidget(DBName2);
        l->addStretch();
        l->addLayout(buttonRow({Back2Btn, Create2Btn, Cancel2Btn, Help2Btn}));
    }
    auto* main = new QVBoxLayout(this);
    main->addWidget(Pages);
    resize(512, 352);

    // ---- connections ----
    connect(CreateOnDesktopBtn, &QPushButton::clicked, this, [this] {
        Pages->setCurrentWidget(DesktopPage);
        DBName2->setFocus();
    });
    connect(CreateUserLocBtn, &QPushButton::clicked, this, [this] {
        Pages->setCurrentWidget(LocationPage);
        OnDesktop->setFocus();
    });
    // Going back changes only the visible page. Names, path and radio choice stay as entered when
    // the user returns.
    for (QPushButton* back : {Back1Btn, Back2Btn})
        connect(back, &QPushButton::clicked, this, [this] { Pages->setCurrentWidget(StartPage); });
    for (QPushButton* cancel : {StartCancelBtn, Cancel1Btn, Cancel2Btn})
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // The button pointer is captured by value, because the loop variable is gone by the time of a
    // click.
    for (QPushButton* help : {StartHelpBtn, Help1Btn, Help2Btn})
        connect(help, &QPushButton::clicked, this, [help] { ui::HelpService::ShowContext(help->property("HelpContext").toInt()); });
    // A change of choice emits toggled twice, once for the button going off and once for the one
    // going on. Testing `on` runs the update a single time, when the new choice is already
    // checked.
    for (QRadioButton* r : {OnDesktop, InStartMenu, InFolder})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) LocationGroupClick();
        });
    // Name and path both feed the same test, so either edit can turn Create1Btn on or off.
    connect(DBName1, &QLineEdit::textChanged, this, [this] { updateCreate1(); });
    connect(DBPath, &QLineEdit::textChanged, this, [this] { updateCreate1(); });
    connect(DBName2, &QLineEdit::textChanged, this,
            [this] { Create2Btn->setEnabled(!DBName2->text().trimmed().isEmpty()); });
    // Trims once editing ends rather than on each keystroke, which would make it impossible to
    // type a space between two words. The enabling tests trim for themselves, so this setText does
    // not change a button's state.
    for (QLineEdit* e : {DBName1, DBPath, DBName2})
        connect(e, &QLineEdit::editingFinished, this, [e] { e->setText(e->text().trimmed()); });
    connect(Create1Btn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { Create1BtnClick(); }); });
    connect(Create2Btn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { Create2BtnClick(); }); });
    connect(DBPathBrowseBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [this] { DBPathBrowseBtnClick(); }); });
    // Hides the path widgets for the preset desktop choice and computes the state of Create1Btn
    // for the first time.
    LocationGroupClick();
    Pages->setCurrentWidget(StartPage);
}

// Without the start page DesktopPage cannot be reached, since only a button on StartPage leads
// there. A desktop shortcut is then made through the OnDesktop choice on LocationPage.
void TShortcutWizard::SetStartPageOn(bool on) {
    Back1Btn->setVisible(on);
    Back2Btn->setVisible(on);
    Pages->setCurrentWidget(on ? StartPage : LocationPage);
}

// Fits the path widgets to the choice: the desktop needs none, the applications menu shows label
// and edit, a specific folder also shows the browse button. Hidden text in DBPath is kept, so
// switching to the desktop and back does not lose it.
void TShortcutWizard::LocationGroupClick() {
    const bool desktop = OnDesktop->isChecked();
    DBPathLabel->setVisible(!desktop);
    DBPath->setVisible(!desktop);
    DBPathBrowseBtn->setVisible(InFolder->isChecked());
    DBPathLabel->setText(InStartMenu->isChecked() ? QStringLiteral("Applications menu sub-folder") : QStringLiteral("Folder Path"));
    updateCreate1();
    DBName1->setFocus();
}

// A name is required for each choice, a path only away from the desktop. With the name "Sales",
// InFolder checked and an empty path, named is true and located false, so the button stays off;
// checking OnDesktop turns it on. Blanks alone count as empty.
void TShortcutWizard::updateCreate1() {
    const bool named = !DBName1->text().trimmed().isEmpty();
    const bool located = OnDesktop->isChecked() || !DBPath->text().trimmed().isEmpty();
    Create1Btn->setEnabled(named && located);
}

// Works on copies of the folder and of the last folder used. When the chooser returns false,
// neither the global nor the edit has been touched.
void TShortcutWizard::DBPathBrowseBtnClick() {
    QString folder = InStartMenu->isChecked() ? core::GetSpecialFolder(this, core::SpecialFolderId::kStartMenu) : QString();
    QString last = Globals().LastFolder;
    if (!core::BrowseForFolder(QStringLiteral("Choose applications menu folder"), folder, last, true)) return;
    Globals().LastFolder = last;
    // A blank result does not overwrite a path that was already typed.
    if (!folder.trimmed().isEmpty()) DBPath->setText(folder);
}

// Checks name, then path, and returns with the dialog open and the focus in the field at fault.
// The two result strings are filled before the question about a missing folder, so after a No they
// hold values although nothing was accepted; the next attempt sets them again.
void TShortcutWizard::Create1BtnClick() {
    const QString name = DBName1->text().trimmed();
    const QString path = DBPath->text().trimmed();
    if (name.isEmpty()) {
        ui::Message(QStringLiteral("You must specify a database name."), ui::MessageKind::Error, ui::Button::Ok, 10116);
        DBName1->setFocus();
        return;
    }
    // The name becomes the shortcut's name, so "Sales/2020" is refused here instead of being taken
    // as a folder and a file.
    if (!shell::IsSingleFileName(name)) {
        ui::Message(QStringLiteral("The database name \"%1\" cannot be the name of a shortcut: it must not hold \"/\" or "
                                   "a line break.")
                        .arg(name),
                    ui::MessageKind::Error, ui::Button::Ok, 10116);
        DBName1->setFocus();
        return;
    }
    if (!OnDesktop->isChecked() && path.isEmpty()) {
        ui::Message(QStringLiteral("You must specify a database path."), ui::MessageKind::Error, ui::Button::Ok, 10015);
        DBPath->setFocus();
        return;
    }
    // The menu choice treats the path as a sub-folder: "Office/Data" ends up below the start menu
    // folder. For a specific folder a relative path is resolved against the current directory, and
    // cleanPath folds steps such as "/home/a/../b" into "/home/b".
    if (OnDesktop->isChecked())
        ShortcutFolder = core::GetSpecialFolder(this, core::SpecialFolderId::kDesktopDirectory);
    else if (InStartMenu->isChecked())
        ShortcutFolder = QDir(core::GetSpecialFolder(this, core::SpecialFolderId::kStartMenu)).filePath(path);
    else
        ShortcutFolder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    ShortcutName = name;
    // The desktop is accepted without a look at the disk and is never offered for creation. The
    // other two choices go on to the question below when the folder is missing.
    if (QFileInfo(ShortcutFolder).isDir() || OnDesktop->isChecked()) {
        accept();
        return;
    }
    const QString kind = InStartMenu->isChecked() ? QStringLiteral("Applications menu folder") : QStringLiteral("Folder");
    if (ui::Message(QStringLiteral("%1 \"%2\" does not exist - do you want to create it?").arg(kind, ShortcutFolder),
                    ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10033) != ui::Button::Yes)
        return;
    // mkpath also makes missing parent folders. Its result is not used; the test that follows
    // decides, and it also fails when a plain file stands at that path.
    QDir().mkpath(ShortcutFolder);
    if (!QFileInfo(ShortcutFolder).isDir()) {
        ui::Message(QStringLiteral("Unable to create the folder. Press F1 for help."), ui::MessageKind::Error,
                    ui::Button::Ok, 10034);
        return;
    }
    accept();
}

// The short route from the start page: the folder is fixed to the desktop, so only the name needs
// checking and no question about creating a folder arises.
void TShortcutWizard::Create2BtnClick() {
    const QString name = DBName2->text().trimmed();
    if (name.isEmpty() || !shell::IsSingleFileName(name)) {
        ui::Message(name.isEmpty() ? QStringLiteral("You must specify a database name.")
                                   : QStringLiteral("The database name \"%1\" cannot be the name of a shortcut: it must "
                                                    "not hold \"/\" or a line break.")
                                         .arg(name),
                    ui::MessageKind::Error, ui::Button::Ok, 10116);
        DBName2->setFocus();
        return;
    }
    ShortcutFolder = core::GetSpecialFolder(this, core::SpecialFolderId::kDesktopDirectory);
    ShortcutName = name;
    accept();
}

// The dialog stays alive until the end of the function, because the strings and the checkbox are
// read after it has closed. False means cancelled or not written; only the second case shows a
// message.
bool RunShortcutWizard(const QString& programFile) {
    auto wizard = std::make_unique<TShortcutWizard>();
    wizard->ShortcutName.clear();
    wizard->ShortcutFolder.clear();
    // The default of true shows the start page when no value has been stored yet.
    const bool wizardOn = core::ReadRegBool(kSection, QStringLiteral("Shortcut"), QStringLiteral("Control"),
                                            QStringLiteral("WizardOn"), true);
    // The box is worded the other way round from the setting, so it is negated here and again when
    // stored. A stored false gives a ticked box, and leaving it ticked stores false again.
    wizard->DoNotShowWiz->setChecked(!wizardOn);
    wizard->SetStartPageOn(wizardOn);
    bool created = false;
    if (ui::ExecModal(*wizard) == QDialog::Accepted) {
        shell::Launcher launcher;
        launcher.Name = wizard->ShortcutName;
        launcher.Program = programFile;
        // Switch and folder form one list element, so a folder with a space, such as "/home/My
        // Data", remains part of a single argument.
        launcher.Arguments = {QStringLiteral("/DB:") + Globals().CurrentFolder};
        launcher.WorkingFolder = Globals().CurrentFolder;
        QString error;
        created = shell::WriteLauncher(wizard->ShortcutFolder, launcher, error);
        if (created)
            ui::Message(QStringLiteral("Shortcut created (it may take a few seconds for the new shortcut to become visible)."),
                        ui::MessageKind::Information, ui::Button::Ok, 10115);
        else
            ui::Message(QStringLiteral("The shortcut could not be created.\n%1").arg(error), ui::MessageKind::Error,
                        ui::Button::Ok);
    }
    // Placed after the branch on the result, so ticking the box counts even when the user cancels
    // or the launcher cannot be written.
    core::WriteRegBool(kSection, QStringLiteral("Shortcut"), QStringLiteral("Control"), QStringLiteral("WizardOn"),
                       !wizard->DoNotShowWiz->isChecked());
    return created;
}

// The registered command may outlive the window. QPointer turns null when the form is destroyed,
// which the command tests before running. The test for an open database is needed because the
// launcher is built from the current folder.
void InstallShortcutWizard(TMainForm* mainForm) {
    QPointer<TMainForm> form(mainForm);
    core::RegisterCommand(QStringLiteral("A_FileShortcut"), [form] {
        if (form && Globals().DatabaseOpen) RunShortcutWizard(QCoreApplication::applicationFilePath());
    });
}
