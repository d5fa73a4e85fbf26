/*
 * Checks helpers for settings, template records, engine errors and system information against real
 * files in a temporary folder where tables are needed. The logic word tests change one settings
 * row through the store and through a separate SQLite connection, then read it back to see that a
 * remembered value never outlives its row. The template tests share a small table of three
 * records, whose current record is part of the input. Messages are expected beforehand through a
 * DialogAnswerer, in the order in which they will appear.
 */
#include "core/library_helpers.h"

#include "core/file_helpers.h"

#include "core/settings_store.h"
#include "core/system_helpers.h"
#include "core/tests/settings_fixture.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/table.h"
#include "testsupport/dialog_answerer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>

namespace {

using coretest::SettingsFixture;

// The stored list replaces the defaults from the front, position by position: "und;oder" supplies
// the first two words, and the remaining three stay "not", "like" and "near".
TEST_F(SettingsFixture, logic_words_are_completed_with_the_defaults) {
    QStringList words;
    core::GetLogicTokens(words);
    EXPECT_EQ(words, (QStringList{"and", "or", "not", "like", "near"}));
    core::WriteRegString("Preferences", "QuickSearch", "SearchOption", "DefaultLogicTokens", "und;oder");
    words.clear();
    core::GetLogicTokens(words);
    EXPECT_EQ(words, (QStringList{"und", "oder", "not", "like", "near"}));
}

/// The logic words row changed by another program: a connection of its own writes the
/// settings file, with the check value right or wrong.
void writeElsewhere(const QString& folder, const QString& value, bool rightCheck) {
    // Bypasses the settings store on purpose, so the program gets no notice of the change. It only
    // updates, so the row must already have been written through the store; the check for one
    // changed row catches a missing one.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + "/" + core::kSettingsTableName).constData(), &other), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other,
                                 "UPDATE \"Registry.DB\" SET Value = ?1, CRC = ?2 WHERE Section = 'Preferences' AND "
                                 "Key1 = 'QuickSearch' AND Key2 = 'SearchOption' AND Variable = 'DefaultLogicTokens'",
                                 -1, &st, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    // The check value is computed from the text alone. Adding 1 makes it wrong for certain, which
    // is how a damaged row is imitated.
    sqlite3_bind_int(st, 2, core::RegCRC32(value) + (rightCheck ? 0 : 1));
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(other), 1);
    sqlite3_finalize(st);
    sqlite3_close(other);
}

TEST_F(SettingsFixture, logic_words_read_before_every_search_follow_every_change_of_their_row) {
    // Kept between reads while the settings file stands: every kind of change is seen by
    // the next read, and a damaged row is reported at every read as before.
    auto words = [] {
        QStringList w;
        core::GetLogicTokens(w);
        return w.join(u';');
    };
    EXPECT_EQ(words(), "and;or;not;like;near");
    // Nothing changed since the read before, so this one may be answered from the kept words and
    // must give the same result.
    EXPECT_EQ(words(), "and;or;not;like;near");
    core::WriteRegString("Preferences", "QuickSearch", "SearchOption", "DefaultLogicTokens", "und;oder");
    EXPECT_EQ(words(), "und;oder;not;like;near");
    writeElsewhere(Path(), "et;ou;non", true);
    EXPECT_EQ(words(), "et;ou;non;like;near");
    EXPECT_EQ(words(), "et;ou;non;like;near");
    {
        testsupport::DialogAnswerer answers;
        // Two messages for two reads: a damaged row must not be remembered as already reported.
        // Its words are not used either, so both reads return the plain defaults instead of "y"
        // and "o".
        answers.ExpectMessage("The Registry has been damaged or tampered with", ui::Button::Ok, ui::MessageKind::Error)
            .ExpectMessage("The Registry has been damaged or tampered with", ui::Button::Ok, ui::MessageKind::Error);
        writeElsewhere(Path(), "y;o", false);
        EXPECT_EQ(words(), "and;or;not;like;near");
        EXPECT_EQ(words(), "and;or;not;like;near");
        EXPECT_EQ(answers.Messages().size(), 2u);
    }
    // Writing through the store gives the row a matching check value again, so the same text that
    // was refused above is now accepted.
    core::WriteRegString("Preferences", "QuickSearch", "SearchOption", "DefaultLogicTokens", "y;o");
    EXPECT_EQ(words(), "y;o;not;like;near");
    // another settings table (another database opened): its own row
    core::SetSettingsTable(nullptr);
    // The store was detached first, since it would otherwise still point at the table destroyed
    // here. The new table object opens the same file, and the outside change that follows must be
    // seen through it.
    table.reset();
    table = std::make_unique<db::Table>();
    table->SetDatabaseName(Path());
    table->SetTableName(core::kSettingsTableName);
    table->Open();
    core::SetSettingsTable(table.get());
    writeElsewhere(Path(), "a;b", true);
    EXPECT_EQ(words(), "a;b;not;like;near");
}

// Builds a template table with three records on disk. Tests refer to them by ID: 1 Blank, 2
// Recipes, 3 Books.
class LibraryTables : public testsupport::TempFolder {
protected:
    void SetUp() override {
        testsupport::TempFolder::SetUp();
        db::TableDef def;
        def.Fields = {{"ID", db::FieldType::ftInteger, 0, false},
                      {"Name", db::FieldType::ftString, 30, false},
                      {"Description", db::FieldType::ftMemo, 0, false},
                      {"Path", db::FieldType::ftString, 255, false}};
        // The primary index on ID is what lets the tests jump to a record with FindKey.
        def.Indexes = {{"", "ID", db::IndexOption::ixPrimary | db::IndexOption::ixUnique}};
        db::CreateTableFile(Path(), "TemplateLib.db", def);
        templates.SetDatabaseName(Path());
        templates.SetTableName("TemplateLib.db");
        templates.Open();
        add(1, "Blank", FilePath("Template/Blank"));
        add(2, "Recipes", FilePath("Template/Recipes"));
        add(3, "Books", FilePath("Template/Books"));
    }
    // Description is not set, so it stays null in the new record. The copy test relies on this for
    // record 1.
    void add(int id, const QString& name, const QString& path) {
        templates.Append();
        templates.FieldByName("ID")->SetAsInteger(id);
        templates.FieldByName("Name")->SetAsString(name);
        templates.FieldByName("Path")->SetAsString(path);
        templates.Post();
    }
    db::Table templates;
};

TEST_F(LibraryTables, template_names_and_folders_must_be_unique_and_the_position_is_kept) {
    // Recipes is the current record throughout. It is the one passed over when skipCurrent is
    // true, as when a template is saved under its own name.
    ASSERT_TRUE(templates.FindKey({2}));
    struct Case {
        const char* name;
        QString folder;
        bool skipCurrent;
        char answer;
        const char* message;  ///< nullptr: none
    };
    // The answer is 'N' for a name already taken, 'P' for a folder already taken and '*' for
    // neither. Outer blanks and case do not count: " recipes " clashes with Recipes, and
    // "TEMPLATE/books" with the folder of Books. With skipCurrent, the name and folder of Recipes
    // itself are accepted.
    const Case cases[] = {
        {" recipes ", FilePath("elsewhere"), false, 'N',
         "^There is already a template named \"RECIPES\"\\. Template names must be unique\\.$"},
        {"Recipes", FilePath("elsewhere"), true, '*', nullptr},
        {"New", FilePath("TEMPLATE/books"), false, 'P', "^A template named \"Books\" is already in folder \""},
        {"New", FilePath("Template/Recipes"), true, '*', nullptr},
        {"New", FilePath("Template/New"), false, '*', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::DialogAnswerer answers;
        if (c.message) answers.ExpectMessage(c.message, ui::Button::Ok, ui::MessageKind::Error);
        EXPECT_EQ(core::CheckTemplateUnique(templates, c.name, c.folder, c.skipCurrent), QChar(c.answer));
        // The check has to look at other records, yet must leave the table where it was; the next
        // case depends on that too.
        EXPECT_EQ(templates.FieldByName("ID")->AsInteger(), 2);
        if (c.message) {
            EXPECT_EQ(answers.Messages().at(0).helpContext, c.answer == 'N' ? 10093 : 10094);
        }
    }
}

TEST_F(LibraryTables, record_fields_copy_by_position_and_text_fields_are_listed) {
    // The old entry shows that the list is replaced, not added to. String and memo fields count as
    // text; the integer ID is left out.
    QStringList names{"stale"};
    core::GetTextFieldNames(templates, names);
    EXPECT_EQ(names, (QStringList{"Name", "Description", "Path"}));

    db::Table copy;
    copy.SetDatabaseName(Path());
    copy.SetTableName("Copy.db");
    // Fields are copied by position, so the target gets the same definitions in the same order.
    copy.FieldDefs() = templates.Definition().Fields;
    copy.CreateTable();
    copy.Open();
    ASSERT_TRUE(templates.FindKey({3}));
    templates.Edit();
    templates.FieldByName("Description")->SetAsString("About books");
    templates.Post();
    // The caller opens the new record and posts it; the copy only fills in the fields between the
    // two. Path holds a value beforehand so that the copy meets a field already in use.
    copy.Append();
    copy.FieldByName("Path")->SetAsString("will be cleared");
    core::CopyRecordFields(templates, copy);
    copy.Post();
    EXPECT_EQ(copy.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(copy.FieldByName("Name")->AsString(), "Books");
    EXPECT_EQ(copy.FieldByName("Description")->AsString(), "About books");
    // Record 1 never had a description, and its copy must hold null too, not the text copied from
    // record 3 before.
    ASSERT_TRUE(templates.FindKey({1}));
    copy.Append();
    core::CopyRecordFields(templates, copy);
    copy.Post();
    EXPECT_TRUE(copy.FieldByName("Description")->IsNull());
}

TEST(SystemHelpers, engine_texts_and_version) {
    EXPECT_EQ(core::GetEngineErrorText(db::ErrorCode::kKeyViolation), "9729: Key violation.");
    // A code without a known text still gives a message that names the number.
    EXPECT_EQ(core::GetEngineErrorText(4242), "Unknown error, code is 4242.");
    EXPECT_FALSE(core::GetVersionString("ProductVersion").isEmpty());
    EXPECT_TRUE(core::GetVersionString("ProductVersion").contains('.')) << core::GetVersionString("ProductVersion");
    EXPECT_EQ(core::GetVersionString("NoSuchValue"), "<Unknown>");
    EXPECT_EQ(core::GetComCtlVersionText(), QStringLiteral("%1.%2").arg(QT_VERSION_MAJOR).arg(QT_VERSION_MINOR));
    testsupport::DialogAnswerer answers;
    // No answer has been registered yet, so a message at this point would be unexpected. The
    // warning for 99.1 is registered only after this call.
    core::CheckComCtlVersion(4, 72);  // older than what runs: silent
    answers.ExpectMessage("^This program requires version 99\\.1 \\(or higher\\)", ui::Button::Ok,
                          ui::MessageKind::Warning);
    core::CheckComCtlVersion(99, 1);
}

TEST(SystemHelpers, macro_dates_special_folders_and_waiting) {
    // Codes outside the known ones, here 0 and 7, give an empty text and no error. Code 5 gives a
    // time as two-digit hours, minutes and seconds.
    EXPECT_EQ(core::GetMacroDateText(0), "");
    EXPECT_EQ(core::GetMacroDateText(7), "");
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(core::GetMacroDateText(5)).hasMatch())
        << core::GetMacroDateText(5);
    EXPECT_FALSE(core::GetMacroDateText(3).isEmpty());

    EXPECT_EQ(core::GetSpecialFolder(nullptr, core::SpecialFolderId::kPersonal),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(core::GetSpecialFolder(nullptr, 9999), "");

    bool handled = false;
    // A zero timer fires only when events are processed. Its flag being set shows that the wait
    // keeps handling events, while the elapsed time shows that it still lasts the full 30
    // milliseconds.
    QTimer::singleShot(0, [&] { handled = true; });
    QElapsedTimer timer;
    timer.start();
    core::DelayWithMessages(30);
    EXPECT_GE(timer.elapsed(), 30);
    EXPECT_TRUE(handled);
}

TEST(SystemHelpers, table_update_errors_quote_the_engine_code_or_the_message) {
    testsupport::DialogAnswerer answers;
    // An engine error is quoted with its code in brackets before the engine text, which begins
    // with the code as well, so 9729 appears twice. An ordinary exception has no code and only its
    // message is quoted.
    answers
        .ExpectMessage("^An error occurred while updating the Hierarchy table: \"\\[9729\\] 9729: Key violation\\.\"\\. "
                       "Try again\\.\n\nPress F1 for more information\\.$",
                       ui::Button::Ok, ui::MessageKind::Error)
        .ExpectMessage("the Views table: \"disk gone\"\\. ", ui::Button::Ok, ui::MessageKind::Error);
    core::ShowTableUpdateError(db::EDBEngineError(db::ErrorCode::kKeyViolation), "Hierarchy", "Try again.");
    // With no advice given, the sentence still ends in a full stop and a blank.
    core::ShowTableUpdateError(base::Exception("disk gone"), "Views", "");
    EXPECT_EQ(answers.Messages().at(0).helpContext, 10004);
}

}  // namespace
