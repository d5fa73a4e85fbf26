#pragma once

#include "platform/db/server.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace dbgui {

/// The engine's server aliases as the user keeps them: added, edited and removed here, kept
/// in the settings file "Aliases.ini" of the user's configuration folder (never a password),
/// and loaded into the engine's default session when a program starts.
void LoadServerAliases();
void SaveServerAliases();

/// Makes the log-in dialog the way every server alias asks for its password.
void InstallServerLogIn();

/// The list of server aliases with Add, Edit and Remove; OK keeps the changes (saved at
/// once), Cancel drops them.
class TServerAliasDialog : public QDialog {
    Q_OBJECT
public:
    explicit TServerAliasDialog(QWidget* parent = nullptr);

    QListWidget* lstAliases = nullptr;
    QLineEdit* edtName = nullptr;
    QComboBox* cbxDriver = nullptr;
    QLineEdit* edtHost = nullptr;
    QSpinBox* spnPort = nullptr;
    QLineEdit* edtDatabase = nullptr;
    QLineEdit* edtUser = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    /// The aliases as the dialog holds them now.
    const std::vector<db::ServerAlias>& Aliases() const { return m_aliases; }

private:
    void showAlias(int row);
    void storeAlias();
    void btnAddClick();
    void btnRemoveClick();
    void btnOKClick();

    std::vector<db::ServerAlias> m_aliases;
    int m_row = -1;
    bool m_showing = false;
};

/// Asks for the password of an alias (its user can be changed for this run).
class TServerLogInDialog : public QDialog {
    Q_OBJECT
public:
    explicit TServerLogInDialog(const db::ServerAlias& alias, QWidget* parent = nullptr);

    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

}  // namespace dbgui
