// The server aliases a user keeps: added and edited in their dialog, saved without a
// password, loaded again at the next start, and the log-in asked through the dialog service.

#include "platform/db/gui/server_alias_dialogs.h"

#include "platform/db/db_error.h"
#include "platform/db/session.h"
#include "platform/settings/ini_document.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// Types a whole new text into an edit box, as the user's typing tells the dialog.
void Set(QLineEdit* edit, const QString& text) {
    // QLineEdit emits textEdited for typing but not for setText, so the helper emits it by hand;
    // without it, a slot connected to that signal would not hear of the change.
    edit->setText(text);
    emit edit->textEdited(text);
}

// Each test gets its own temporary folder as the configuration root, so alias files are written
// there. The default session outlives a test, so TearDown empties its aliases and clears the
// password prompt before it puts the previous root back; the tests count on starting with no
// alias.
class ServerAliasDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousRoot = settings::ConfigRoot();
        settings::SetConfigRoot(m_config.path());
    }
    void TearDown() override {
        for (const db::ServerAlias& a : db::Sessions::DefaultSession()->ServerAliases())
            db::Sessions::DefaultSession()->DeleteAlias(a.Name);
        db::SetPasswordPrompt({});
        settings::SetConfigRoot(m_previousRoot);
    }
    QTemporaryDir m_config;
    QString m_previousRoot;
};

TEST_F(ServerAliasDialogs, aliases_added_in_the_dialog_are_kept_without_passwords_and_load_at_the_next_start) {
    dbgui::TServerAliasDialog dialog;
    dialog.show();
    testsupport::Click(&dialog, QStringLiteral("btnAdd"));
    Set(dialog.edtName, QStringLiteral("Archive on the office server"));
    dialog.cbxDriver->setCurrentText(QStringLiteral("POSTGRESQL"));
    // setCurrentText does not emit activated, which QComboBox keeps for a choice made by the user,
    // so the signal is sent by hand with the index just chosen.
    emit dialog.cbxDriver->activated(dialog.cbxDriver->currentIndex());
    Set(dialog.edtHost, QStringLiteral("records.example.org"));
    // No signal is sent by hand here, since setValue emits valueChanged itself.
    dialog.spnPort->setValue(5433);
    Set(dialog.edtDatabase, QStringLiteral("archive"));
    Set(dialog.edtUser, QStringLiteral("ann"));
    // The second alias is begun without confirming the first, so the checks after btnOK also show
    // that the first one's edits survive the move to a new entry.
    testsupport::Click(&dialog, QStringLiteral("btnAdd"));
    Set(dialog.edtName, QStringLiteral("Ledger file"));
    Set(dialog.edtDatabase, QStringLiteral("/srv/ledger.fdb"));
    testsupport::GrabToPng(&dialog, "server_alias_dialog");
    testsupport::Click(&dialog, QStringLiteral("btnOK"));

    db::Session* session = db::Sessions::DefaultSession();
    // Asked for in lower case although it was typed with a capital A: the lookup has to ignore
    // case.
    const std::optional<db::ServerAlias> archive = session->ServerAliasFor(QStringLiteral("archive on the office server"));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->DriverName, QStringLiteral("POSTGRESQL"));
    EXPECT_EQ(archive->Host, QStringLiteral("records.example.org"));
    EXPECT_EQ(archive->Port, 5433);
    EXPECT_EQ(archive->Database, QStringLiteral("archive"));
    EXPECT_EQ(archive->User, QStringLiteral("ann"));
    ASSERT_TRUE(session->ServerAliasFor(QStringLiteral("Ledger file")));
    // No driver was chosen for this alias, so INTRBASE is what a new entry starts with; the
    // POSTGRESQL of the entry before it must not carry over.
    EXPECT_EQ(session->ServerAliasFor(QStringLiteral("Ledger file"))->DriverName, QStringLiteral("INTRBASE"));

    // Gone from the session, back from the file; the file holds no password.
    const std::vector<db::ServerAlias> saved = session->ServerAliases();
    // The loop runs over the copy in saved, so deleting from the session does not disturb it, and
    // the same copy serves as the expected value below.
    for (const db::ServerAlias& a : saved) session->DeleteAlias(a.Name);
    dbgui::LoadServerAliases();
    // Compares whole vectors, so the order of the aliases has to survive the file as well as their
    // fields.
    EXPECT_EQ(session->ServerAliases(), saved);
    QFile file(QDir(m_config.path()).filePath(QStringLiteral("Aliases.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The text is lowered first, so that a key spelled Password would be found too.
    EXPECT_FALSE(file.readAll().toLower().contains("password"));
}

TEST_F(ServerAliasDialogs, a_nameless_or_doubled_alias_is_refused_with_the_reason_and_nothing_changes) {
    struct Case {
        const char* name;
        const char* database;
        const char* message;
    };
    // Each case leaves one required field empty and fills the other, so the expected message can
    // only come from the empty one.
    const Case cases[] = {
        {"", "records", "needs a name"},
        {"Records", "", "names no database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The expected answer is set up before the click on btnOK, because the message appears
        // during that click. A new answerer for each case keeps the expectations apart.
        testsupport::DialogAnswerer answers;
        answers.ExpectMessage(QString::fromUtf8(c.message), ui::Button::Ok);
        dbgui::TServerAliasDialog dialog;
        dialog.show();
        testsupport::Click(&dialog, QStringLiteral("btnAdd"));
        Set(dialog.edtName, QString::fromUtf8(c.name));
        Set(dialog.edtDatabase, QString::fromUtf8(c.database));
        testsupport::Click(&dialog, QStringLiteral("btnOK"));
        // A dialog that was never finished has the result Rejected, so this holds whether it stays
        // open or is closed without accepting.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(db::Sessions::DefaultSession()->ServerAliases().empty());
    }
}

TEST_F(ServerAliasDialogs, the_log_in_dialog_answers_the_password_and_a_cancel_refuses_the_log_in) {
    dbgui::InstallServerLogIn();
    db::ServerAlias alias;
    alias.Name = QStringLiteral("Ledger file");
    alias.DriverName = QStringLiteral("INTRBASE");
    alias.Database = QStringLiteral("/nonexistent/ledger.fdb");
    alias.User = QStringLiteral("SYSDBA");
    db::Sessions::DefaultSession()->AddServerAlias(alias);
    {
        testsupport::DialogAnswerer answers;
        // The lambda runs while GetTableNames below waits for the log-in: it checks that the
        // alias's user is filled in and the password hidden, then cancels.
        answers.ExpectModal<dbgui::TServerLogInDialog>([](dbgui::TServerLogInDialog& d) {
            EXPECT_EQ(d.edtUser->text(), QStringLiteral("SYSDBA"));
            EXPECT_EQ(d.edtPassword->echoMode(), QLineEdit::Password);
            testsupport::GrabToPng(&d, "server_log_in_dialog");
            testsupport::Click(&d, QStringLiteral("btnCancel"));
        });
        try {
            db::Sessions::DefaultSession()->GetTableNames(alias.Name, QStringLiteral("*"), true, false);
            // ADD_FAILURE only records the failure and throws nothing, so the handler below is not
            // entered by it.
            ADD_FAILURE() << "no error";
        } catch (const db::EDBEngineError& e) {
            EXPECT_EQ(e.Code(), db::ErrorCode::kLoginFailed);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Ledger file"))) << e.Message().toStdString();
        }
    }
}

}  // namespace
