/*
 * Loads and saves the default session's server aliases in an ini file, and provides the dialogs
 * that edit them and ask for a password. The alias dialog works on its own list, m_aliases, kept
 * in the same order as the rows of lstAliases. showAlias copies one entry into the fields and
 * storeAlias copies the fields back, both by way of m_row; m_showing keeps the filling of fields
 * from being taken for an edit. Only OK carries the list to the session and then to the file, so
 * Cancel changes neither.
 */
#include "platform/db/gui/server_alias_dialogs.h"

#include "platform/db/session.h"
#include "platform/settings/ini_file.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace dbgui {

namespace {

const QString kAliasFile = QStringLiteral("Aliases.ini");

}  // namespace

void LoadServerAliases() {
    settings::IniFile ini(kAliasFile);
    db::Session* session = db::Sessions::DefaultSession();
    // Each section is one alias, named by the section. Entries whose driver is not a server driver
    // are not added to the session.
    for (const QString& name : ini.ReadSections()) {
        db::ServerAlias a;
        a.Name = name;
        a.DriverName = ini.ReadString(name, QStringLiteral("Driver"));
        a.Host = ini.ReadString(name, QStringLiteral("Host"));
        a.Port = ini.ReadInteger(name, QStringLiteral("Port"));
        a.Database = ini.ReadString(name, QStringLiteral("Database"));
        a.User = ini.ReadString(name, QStringLiteral("User"));
        if (db::IsServerDriver(a.DriverName)) session->AddServerAlias(a);
    }
}

void SaveServerAliases() {
    settings::IniFile ini(kAliasFile);
    // Old sections go first, or an alias removed or renamed since the last save would come back at
    // the next load.
    for (const QString& name : ini.ReadSections()) ini.EraseSection(name);
    for (const db::ServerAlias& a : db::Sessions::DefaultSession()->ServerAliases()) {
        ini.WriteString(a.Name, QStringLiteral("Driver"), a.DriverName);
        ini.WriteString(a.Name, QStringLiteral("Host"), a.Host);
        ini.WriteInteger(a.Name, QStringLiteral("Port"), a.Port);
        ini.WriteString(a.Name, QStringLiteral("Database"), a.Database);
        ini.WriteString(a.Name, QStringLiteral("User"), a.User);
    }
}

void InstallServerLogIn() {
    // No value means the dialog was cancelled, which differs from an empty password accepted with
    // OK.
    db::SetPasswordPrompt([](const db::ServerAlias& alias) -> std::optional<QString> {
        TServerLogInDialog dialog(alias);
        if (ui::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
        return dialog.edtPassword->text();
    });
}

TServerAliasDialog::TServerAliasDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ServerAliasDialog"));
    setWindowTitle(QStringLiteral("Database Server Aliases"));
    lstAliases = ui::Make<QListWidget>(this, "lstAliases");
    edtName = ui::Make<QLineEdit>(this, "edtName");
    cbxDriver = ui::Make<QComboBox>(this, "cbxDriver");
    cbxDriver->addItems(db::ServerDriverNames());
    edtHost = ui::Make<QLineEdit>(this, "edtHost");
    edtHost->setPlaceholderText(QStringLiteral("this computer"));
    spnPort = ui::Make<QSpinBox>(this, "spnPort");
    spnPort->setRange(0, 65535);
    // The special text shows at the minimum, so port 0 reads as "the server's own".
    spnPort->setSpecialValueText(QStringLiteral("the server's own"));
    edtDatabase = ui::Make<QLineEdit>(this, "edtDatabase");
    edtUser = ui::Make<QLineEdit>(this, "edtUser");
    btnAdd = ui::Make<QPushButton>(this, "btnAdd", QStringLiteral("&Add"));
    btnRemove = ui::Make<QPushButton>(this, "btnRemove", QStringLiteral("&Remove"));
    btnOK = ui::Make<QPushButton>(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel", QStringLiteral("Cancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), edtName);
    form->addRow(QStringLiteral("&Driver:"), cbxDriver);
    form->addRow(QStringLiteral("&Host:"), edtHost);
    form->addRow(QStringLiteral("&Port:"), spnPort);
    form->addRow(QStringLiteral("Data&base:"), edtDatabase);
    form->addRow(QStringLiteral("&User:"), edtUser);
    form->addRow(new QLabel(QStringLiteral("The password is asked for when the alias is first used."), this));
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(btnAdd);
    listButtons->addWidget(btnRemove);
    listButtons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(lstAliases, 1);
    left->addLayout(listButtons);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(form, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(buttons);
    resize(560, 300);

    m_aliases = db::Sessions::DefaultSession()->ServerAliases();
    for (const db::ServerAlias& a : m_aliases) lstAliases->addItem(a.Name);

    // Order matters: storeAlias still writes to the row being left, because m_row changes only in
    // showAlias.
    connect(lstAliases, &QListWidget::currentRowChanged, this, [this](int row) {
        storeAlias();
        showAlias(row);
    });
    for (QLineEdit* e : {edtName, edtHost, edtDatabase, edtUser})
        connect(e, &QLineEdit::textEdited, this, [this] { storeAlias(); });
    connect(cbxDriver, &QComboBox::activated, this, [this] { storeAlias(); });
    // Unlike textEdited and activated, valueChanged also fires when showAlias sets the value;
    // m_showing makes storeAlias ignore that.
    connect(spnPort, &QSpinBox::valueChanged, this, [this] { storeAlias(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    lstAliases->setCurrentRow(m_aliases.empty() ? -1 : 0);
    // With no aliases the row stays -1 and no signal comes, so this call is what blanks and
    // disables the fields.
    showAlias(lstAliases->currentRow());
}

// A row outside the list, such as -1, gives an empty alias and disables the fields and Remove.
// m_row is set even then, so storeAlias has nowhere to write.
void TServerAliasDialog::showAlias(int row) {
    m_showing = true;
    m_row = row;
    const bool any = row >= 0 && row < int(m_aliases.size());
    const db::ServerAlias a = any ? m_aliases[size_t(row)] : db::ServerAlias{};
    edtName->setText(a.Name);
    // findText answers -1 for an unknown driver; the first driver is then shown.
    cbxDriver->setCurrentIndex(std::max(0, cbxDriver->findText(a.DriverName)));
    edtHost->setText(a.Host);
    spnPort->setValue(a.Port);
    edtDatabase->setText(a.Database);
    edtUser->setText(a.User);
    for (QWidget* w : std::initializer_list<QWidget*>{edtName, cbxDriver, edtHost, spnPort, edtDatabase, edtUser, btnRemove})
        w->setEnabled(any);
    m_showing = false;
}

// Runs at each keystroke. The trimmed text goes into the alias and the list but not back into the
// field, so a space typed between two words is not lost.
void TServerAliasDialog::storeAlias() {
    if (m_showing || m_row < 0 || m_row >= int(m_aliases.size())) return;
    db::ServerAlias& a = m_aliases[size_t(m_row)];
    a.Name = edtName->text().trimmed();
    a.DriverName = cbxDriver->currentText();
    a.Host = edtHost->text().trimmed();
    a.Port = spnPort->value();
    a.Database = edtDatabase->text().trimmed();
    a.User = edtUser->text().trimmed();
    if (QListWidgetItem* item = lstAliases->item(m_row)) item->setText(a.Name);
}

void TServerAliasDialog::btnAddClick() {
    storeAlias();
    db::ServerAlias a;
    QString name = QStringLiteral("New alias");
    // With "New alias" and "New alias 2" taken, the loop ends at "New alias 3". Case is ignored,
    // as in the check made on OK.
    for (int n = 2; std::any_of(m_aliases.begin(), m_aliases.end(),
                                [&](const db::ServerAlias& o) { return o.Name.compare(name, Qt::CaseInsensitive) == 0; });
         ++n)
        name = QStringLiteral("New alias %1").arg(n);
    a.Name = name;
    a.DriverName = db::ServerDriverNames().value(0);
    // The alias is added before its row is selected, because the selection runs showAlias, which
    // reads m_aliases at that row.
    m_aliases.push_back(a);
    lstAliases->addItem(a.Name);
    lstAliases->setCurrentRow(int(m_aliases.size()) - 1);
    edtName->setFocus();
    edtName->selectAll();
}

void TServerAliasDialog::btnRemoveClick() {
    const int row = lstAliases->currentRow();
    if (row < 0 || row >= int(m_aliases.size())) return;
    // Removing the item can change the current row and run the currentRowChanged handler while the
    // fields still hold the removed alias; the flag keeps storeAlias from writing them over a
    // neighbour.
    m_showing = true;
    m_aliases.erase(m_aliases.begin() + row);
    delete lstAliases->takeItem(row);
    m_showing = false;
    // A row number signalled during the removal may still count the removed item, so the row is
    // read afresh.
    m_row = -1;
    showAlias(lstAliases->currentRow());
}

void TServerAliasDialog::btnOKClick() {
    storeAlias();
    db::Session* session = db::Sessions::DefaultSession();
    QStringList names;
    // The whole list is checked before the session is touched, so a problem leaves the dialog open
    // and the session unchanged. Names compare without case: "Sales" and "SALES" count as given
    // twice. A name the session already knows is accepted if it is a server alias, since those are
    // replaced below.
    for (const db::ServerAlias& a : m_aliases) {
        QString problem;
        if (a.Name.isEmpty())
            problem = QStringLiteral("Every alias needs a name.");
        else if (names.contains(a.Name, Qt::CaseInsensitive))
            problem = QStringLiteral("The name \"%1\" is given twice.").arg(a.Name);
        else if (a.Database.isEmpty())
            problem = QStringLiteral("The alias \"%1\" names no database.").arg(a.Name);
        else if (session->IsAlias(a.Name) && !session->ServerAliasFor(a.Name))
            problem = QStringLiteral("\"%1\" is already the name of a database folder.").arg(a.Name);
        if (!problem.isEmpty()) {
            ui::Message(problem, ui::MessageKind::Warning, ui::Button::Ok);
            return;
        }
        names << a.Name;
    }
    // All of the session's server aliases go, so that removed and renamed ones do not remain
    // beside the new list.
    for (const db::ServerAlias& old : session->ServerAliases()) {
        db::server::Forget(old.Name);
        session->DeleteAlias(old.Name);
    }
    for (const db::ServerAlias& a : m_aliases) session->AddServerAlias(a);
    // Writes what the session holds, so it must follow AddServerAlias.
    SaveServerAliases();
    accept();
}

// The user name is shown but cannot be changed here; InstallServerLogIn reads edtPassword after
// the dialog is accepted.
TServerLogInDialog::TServerLogInDialog(const db::ServerAlias& alias, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ServerLogInDialog"));
    setWindowTitle(QStringLiteral("Database Login"));
    auto* heading = new QLabel(QStringLiteral("Database: %1").arg(alias.Name), this);
    heading->setObjectName(QStringLiteral("lblDatabase"));
    edtUser = ui::Make<QLineEdit>(this, "edtUser");
    edtUser->setText(alias.User);
    edtUser->setReadOnly(true);
    edtPassword = ui::Make<QLineEdit>(this, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    btnOK = ui::Make<QPushButton>(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel", QStringLiteral("Cancel"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("User Name:"), edtUser);
    form->addRow(QStringLiteral("Password:"), edtPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(heading);
    main->addLayout(form);
    main->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtPassword->setFocus();
}

}  // namespace dbgui
