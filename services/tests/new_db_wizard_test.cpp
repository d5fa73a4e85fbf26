// File > New database through the real main window on a copy of the sample database and
// the shipped library: the proposed folders, a template whose folder is missing, the empty
// copy of an existing database, the blank database, and the refusals.

#include "services/database_copy.h"
#include "services/gui/new_db_wizard.h"
#include "services/gui/picture_editor.h"
#include "services/tests/folder_checks.h"

#include "core/command_registry.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/customize_hooks.h"
#include "core/main_data_mod.h"
#include "core/settings_store.h"
#include "core/tests/sample_main_window.h"
#include "core/view_control.h"

#include "platform/db/field.h"
#include "platform/db/folder_claim.h"
#include "platform/db/table.h"

#include "testsupport/child_process.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include "test_paths.h"

namespace {

using testsupport::DialogAnswerer;
using servicestest::sqlite;
using servicestest::copyFolder;
using servicestest::fingerprint;

// Every test but the last drives the wizard through the main window's own File > New action; the
// last runs the copy steps directly. SetUp gives each test a private home folder, an open sample
// database and a template library of three known records, and TearDown resets the process-wide
// state that the next test would otherwise inherit.
class NewDatabase : public coretest::SampleMainWindow {
protected:
    void SetUp() override {
        // Documents (and so the proposed folders) below a home folder of this test.
        savedHome = qgetenv("HOME");
        // Must come before the documents folder is asked for, since Qt derives it from HOME;
        // otherwise the proposed folders would lie in the real user's home.
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Stops the test before its body if the documents folder still lies elsewhere, for
        // instance through a desktop setting that overrides HOME.
        ASSERT_TRUE(documents.startsWith(m_dir.path()));
        PrepareMainWindow();
        // Templates: the shipped Blank (ID 1), "Club: Members" and one whose folder is gone.
        templates = m_dir.filePath("Templates");
        copyFolder(QStringLiteral(DOSSARA_SHIPPED_DIR "/Template/Blank"), templates + "/Blank");
        // The club template is a second copy of the Blank folder, so the two differ in name and
        // path but not in content.
        copyFolder(QStringLiteral(DOSSARA_SHIPPED_DIR "/Template/Blank"), templates + "/Club");
        InstallNewDatabaseWizard(form.get());
        OpenSample();
        db::Table& lib = *data->TemplateLib;
        data->OpenTemplateLib();
        lib.SetIndexName(QString());
        // There is no Next in this loop: each Delete brings the following record under the cursor,
        // and a Next as well would skip every second one.
        for (lib.First(); !lib.Eof();) lib.Delete();
        auto add = [&](int id, const QString& name, const QString& path, const QString& description) {
            lib.Append();
            lib.FieldByName("ID")->SetAsInteger(id);
            lib.FieldByName("Name")->SetAsString(name);
            lib.FieldByName("Path")->SetAsString(path);
            lib.FieldByName("Description")->SetAsString(description);
            lib.Post();
        };
        add(1, "Blank", templates + "/Blank", "An empty database with the standard fields.");
        add(2, "Club: Members", templates + "/Club", "The members of a club.");
        // This folder is never created, which is what makes the template a missing one.
        add(3, "Gone", templates + "/Gone", "A template whose folder was deleted.");
        lib.Close();
    }
    void TearDown() override {
        qputenv("HOME", savedHome);
        // A test may have put a lambda here that refers to its own local variables. Those are gone
        // by now, so the hook is cleared before closing the form could call it.
        core::Customize().FullRebuild = {};
        core::ClearCommands();
        // The form is null when SetUp stopped before the main window was prepared.
        if (form) form->close();
        form.reset();
        ViewControl().Clear();
        Globals().DatabaseOpen = false;
        Globals().CurrentFolder.clear();
    }

    // Queues the wizard first and then, through `then`, the messages that appear while it is open,
    // in the order they will come up. The action returns only when the modal wizard has closed, so
    // `fill` has to end with a click that closes it. The caller owns `answers` and can read the
    // recorded messages afterwards.
    void run(std::function<void(TNewDBWizard&)> fill, DialogAnswerer& answers, const std::function<void()>& then = {}) {
        answers.ExpectModal<TNewDBWizard>(std::move(fill));
        if (then) then();
        // A fatal failure here leaves only this helper, not the calling test.
        ASSERT_TRUE(testsupport::TriggerAction(form.get(), "A_FileNew"));
        // Nothing may be left over: a message that was expected but never shown fails the test
        // too.
        EXPECT_EQ(answers.Pending(), 0);
    }

    QByteArray savedHome;
    QString documents;
    QString templates;
};

TEST_F(NewDatabase, proposes_unique_valid_folders_and_keeps_a_typed_path) {
    // Takes the first choice of folder name away, so the wizard has to move on to "Blank_1".
    QDir().mkpath(documents + "/Dossara/Blank");
    const QString proposed = documents + "/Dossara/";
    DialogAnswerer answers;
    run(
        [&](TNewDBWizard& w) {
            grab(&w, "new_db_start");
            testsupport::Click(&w, "TemplateBtn");
            ASSERT_EQ(w.TemplateList->count(), 3);
            EXPECT_EQ(w.TemplateList->currentItem()->text(), "Blank");
            EXPECT_EQ(w.DBPath1->text(), proposed + "Blank_1");
            EXPECT_EQ(w.TemplateDescription->toPlainText(), "An empty database with the standard fields.");
            w.TemplateList->setCurrentRow(1);
            // The proposal follows the chosen template while the path is untouched. The colon is
            // not allowed in folder names everywhere, so it becomes an underscore.
            EXPECT_EQ(w.DBPath1->text(), proposed + "Club_ Members");
            EXPECT_FALSE(w.TemplateHelpBtn->isEnabled());
            EXPECT_EQ(w.TemplateHelpBtn->toolTip(), "No help available for the Club: Members template");
            grab(&w, "new_db_template");
            // The template whose folder is gone: refused at once, the path disabled.
            w.TemplateList->setCurrentRow(2);
            EXPECT_FALSE(w.DBPath1->isEnabled());
            EXPECT_FALSE(w.Create1Btn->isEnabled());
            EXPECT_TRUE(w.TemplateDescription->toPlainText().isEmpty());
            // A path typed elsewhere stays when another template is chosen.
            w.TemplateList->setCurrentRow(0);
            w.DBPath1->setText(m_dir.filePath("Elsewhere"));
            w.TemplateList->setCurrentRow(1);
            EXPECT_EQ(w.DBPath1->text(), m_dir.filePath("Elsewhere"));
            testsupport::Click(&w, "Cancel1Btn");
        },
        answers, [&] {
            answers.ExpectMessage("^The template data for that template cannot be found\\.", ui::Button::Ok,
                                  ui::MessageKind::Error);
        });
    EXPECT_EQ(answers.Messages().at(0).helpContext, 10114);
    // Cancelling leaves no folder behind, even for a path that was typed in.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("Elsewhere")));
}

// File > New database from a template: each template's icon stands on the list's own ground,
// whether the library holds it as the picture file it shipped with, as a bitmap stored by the
// template tools, or as a bitmap whose see-through part was stored black.
TEST_F(NewDatabase, the_template_icons_are_drawn_on_a_transparent_ground) {
    const QImage icon = core::ThemeImage(QStringLiteral("x-office-document"), 32).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    // The bottom left corner must be see-through in the source picture, or the test could not tell
    // a transparent ground from a filled one.
    ASSERT_LT(qAlpha(icon.pixel(0, 31)), 128);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    QByteArray blackGround;
    QBuffer old(&blackGround);
    old.open(QIODevice::WriteOnly);
    // RGB32 has no alpha channel, so the saved bitmap holds no record of which pixels were
    // see-through.
    icon.convertToFormat(QImage::Format_RGB32).save(&old, "BMP");
    // Handed out in record order: the PNG to Blank, the bitmap with its transparency to "Club:
    // Members" and the black one to Gone. The pixel checks below pick out the black one by the
    // name Gone, so this order must match the library's.
    const QByteArray stored[] = {png, services::BitmapBytes(icon), blackGround};
    db::Table& lib = *data->TemplateLib;
    data->OpenTemplateLib();
    lib.SetIndexName(QString());
    int row = 0;
    for (lib.First(); !lib.Eof(); lib.Next(), ++row) {
        lib.Edit();
        lib.FieldByName("Icon")->SetAsBytes(stored[row]);
        lib.Post();
    }
    lib.Close();
    DialogAnswerer answers;
    run(
        [&](TNewDBWizard& w) {
            testsupport::Click(&w, "TemplateBtn");
            ASSERT_EQ(w.TemplateList->count(), 3);
            for (int i = 0; i < w.TemplateList->count(); ++i) {
                QListWidgetItem* item = w.TemplateList->item(i);
                SCOPED_TRACE(item->text().toStdString());
                // One fixed pixel format lets the alpha values be compared directly with those of
                // the source icon.
                const QImage shown = item->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
                ASSERT_EQ(shown.size(), QSize(32, 32));
                int wrong = 0;
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) {
                        const QRgb was = icon.pixel(x, y);
                        const QRgb now = shown.pixel(x, y);
                        // See-through where the icon is; its opaque pixels drawn (the missing
                        // template's picture carries the missing mark in its lower left quarter).
                        const bool marked = item->text() == "Gone" && x < 16 && y >= 16;
                        if (marked) continue;
                        // The bitmap stored black kept the colours of its faint edge pixels
                        // (only what was wholly see-through came out black): those are left out.
                        const bool storedBlack = item->text() == "Gone";
                        if (storedBlack && qAlpha(was) > 0 && qAlpha(was) < 128) continue;
                        // Compared by which side of 128 the alpha falls on, so small drawing
                        // differences pass: 200 shown as 255 is right, 0 shown as 255 is wrong.
                        // For the bitmap stored black, a wholly see-through pixel must come back
                        // with alpha exactly 0.
                        const bool right = storedBlack && qAlpha(was) == 0 ? qAlpha(now) == 0
                                                                           : (qAlpha(was) < 128) == (qAlpha(now) < 128);
                        // The count goes up for each wrong pixel, but only the first three are
                        // written out, so a wholly wrong icon does not flood the log with up to
                        // 1024 failures.
                        if (!right && ++wrong <= 3)
                            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << was << " shown as " << now;
                    }
                EXPECT_EQ(wrong, 0);
            }
            grab(&w, "new_db_template_icons");
            testsupport::Click(&w, "Cancel1Btn");
        },
        answers);
}

TEST_F(NewDatabase, from_a_template_and_blank_the_copy_is_made_and_opened_on_request) {
    const QString club = m_dir.filePath("My club");
    {
        // Each run has an answerer of its own, gone before the next begins, so no expectation
        // carries over.
        DialogAnswerer answers;
        run(
            [&](TNewDBWizard& w) {
                testsupport::Click(&w, "TemplateBtn");
                w.TemplateList->setCurrentRow(1);
                w.DBPath1->setText(club);
                testsupport::Click(&w, "Create1Btn");
            },
            answers, [&] {
                // The folder does not exist yet, so the wizard asks before creating it; the
                // question about opening comes only after the copy is made.
                answers.ExpectMessage("^Folder \".*My club\" does not exist - do you want to create it\\?$", ui::Button::Yes);
                answers.ExpectMessage("^The new database has been created\\. Do you want to open the new database now\\?$",
                                      ui::Button::Yes, ui::MessageKind::Confirmation);
            });
    }
    EXPECT_EQ(Globals().CurrentFolder, QDir::cleanPath(club));
    // The copy is already open in the main window here, so opening it must not change anything the
    // fingerprint covers.
    EXPECT_EQ(fingerprint(club), fingerprint(templates + "/Club"));
    const QString blank = m_dir.filePath("Blank one");
    {
        DialogAnswerer answers;
        run(
            [&](TNewDBWizard& w) {
                testsupport::Click(&w, "BlankBtn");
                // The blank page proposes just the parent folder, with no name added, unlike the
                // template page.
                EXPECT_EQ(w.DBPath3->text(), documents + "/Dossara/");
                w.DBPath3->setText(blank);
                testsupport::Click(&w, "Create3Btn");
            },
            answers, [&] {
                answers.ExpectMessage("does not exist - do you want to create it", ui::Button::Yes);
                answers.ExpectMessage("^The new blank database has been created\\. Do you want to open the new database "
                                      "now\\?$",
                                      ui::Button::No, ui::MessageKind::Confirmation);
            });
    }
    EXPECT_EQ(Globals().CurrentFolder, QDir::cleanPath(club));  // No: the open one stays
    EXPECT_EQ(fingerprint(blank), fingerprint(templates + "/Blank"));
}

TEST_F(NewDatabase, an_empty_copy_holds_no_records_and_the_previous_database_opens_again) {
    const QString copy = m_dir.filePath("Empty copy");
    // The folder exists beforehand, so no question about creating it is expected below; an
    // existing empty folder is accepted as the target.
    QDir().mkpath(copy);
    QString rebuiltIn;
    // Notes which database is open at the moment of the rebuild. Together with the check of the
    // current folder afterwards this shows that the wizard switches to the copy and then back to
    // the sample.
    core::Customize().FullRebuild = [&] { rebuiltIn = Globals().CurrentFolder; };
    DialogAnswerer answers;
    run(
        [&](TNewDBWizard& w) {
            testsupport::Click(&w, "ExistingBtn");
            EXPECT_EQ(w.DBPath2Existing->text(), Globals().CurrentFolder);
            EXPECT_EQ(w.DBPath2New->text(), documents + "/Dossara/");
            w.DBPath2New->setText(copy);
            grab(&w, "new_db_existing");
            testsupport::Click(&w, "Create2Btn");
        },
        answers, [&] {
            answers.ExpectMessage("^The new database has been created\\. Do you want to open the new database now\\?$",
                                  ui::Button::No, ui::MessageKind::Confirmation);
        });
    EXPECT_EQ(rebuiltIn, QDir::cleanPath(copy));
    EXPECT_EQ(Globals().CurrentFolder, QDir::cleanPath(sample));
    // Every View table and Hierarchy: no rows. Every word table: no words, only its row of
    // index settings (which fields it indexes), as the source has it.
    const QStringList recordTables = {"Hierarchy.DB", "HierarchyDict.db", "Packages.DB", "PackagesDict.DB", "Sections.DB",
                                      "SectionsDict.DB", "Sources.DB", "SourcesDict.DB"};
    // Matches words that begin with two characters of code 127 followed by Prop. In SQLite ||
    // binds tighter than LIKE, so the three parts are joined into one pattern first.
    const QString settingsRow = "tsWord LIKE char(127) || char(127) || 'Prop%'";
    // The names keep the mixed case of the files, which matters on a case-sensitive file system;
    // the test for "Dict" ignores case.
    for (const QString& t : recordTables) {
        SCOPED_TRACE(t.toStdString());
        const QString from = " FROM \"" + t + "\"";
        // The source table must hold rows, or a count of zero in the copy would prove nothing.
        EXPECT_GT(sqlite(sample + "/" + t, "SELECT count(*)" + from).toInt(), 0);
        if (t.contains("Dict", Qt::CaseInsensitive)) {
            EXPECT_EQ(sqlite(copy + "/" + t, "SELECT count(*)" + from + " WHERE NOT (" + settingsRow + ")"), "0");
            // quote() turns the word into an SQL literal, and grouping by it gives one line for
            // each settings word with its number of rows, so a lost or doubled row shows up as a
            // difference.
            const QString settings = "SELECT quote(tsWord), count(*)" + from + " WHERE " + settingsRow + " GROUP BY 1";
            EXPECT_EQ(sqlite(copy + "/" + t, settings), sqlite(sample + "/" + t, settings));
            // Two empty answers would also be equal, so the settings row has to be really there.
            EXPECT_FALSE(sqlite(copy + "/" + t, settings).isEmpty());
        } else {
            EXPECT_EQ(sqlite(copy + "/" + t, "SELECT count(*)" + from), "0");
        }
        // Emptying must leave a sound SQLite file, not just one that counts no rows.
        EXPECT_EQ(sqlite(copy + "/" + t, "PRAGMA integrity_check"), "ok");
    }
    // Limited to the Views section, and sorted so that the order of storage cannot make equal
    // contents look different.
    const QString settingsRows = "SELECT Section, Key1, Key2, Variable, Value FROM \"Registry.DB\" WHERE Section = 'Views' "
                                 "ORDER BY 1, 2, 3, 4";
    // The View definitions are the source's (the open for the rebuild writes only window places).
    const QString views = sqlite(sample + "/Registry.DB", settingsRows);
    // Makes sure the comparison below is over a substantial set of definitions and not between two
    // empty results.
    EXPECT_GT(views.count('\n'), 1000);
    EXPECT_EQ(sqlite(copy + "/Registry.DB", settingsRows), views);
}

TEST_F(NewDatabase, the_open_folder_and_the_same_folder_are_refused_and_nothing_changes) {
    const QStringList before = fingerprint(sample);
    const QString guard = "^The database path you specified is the same as the path of the database you have open\\.";
    DialogAnswerer answers;
    run(
        [&](TNewDBWizard& w) {
            testsupport::Click(&w, "TemplateBtn");
            // The trailing slash makes the text differ from the open folder's path, so a plain
            // comparison of strings would miss the match.
            w.DBPath1->setText(sample + "/");
            testsupport::Click(&w, "Create1Btn");
            // A refusal keeps the wizard open, so the path can be corrected or another way chosen.
            EXPECT_TRUE(w.isVisible());
            testsupport::Click(&w, "Back1Btn");
            testsupport::Click(&w, "ExistingBtn");
            // The existing path still holds its proposal, the open sample. Both paths are now the
            // open database, and the message about equal paths comes before the one about the open
            // database.
            w.DBPath2New->setText(sample);
            testsupport::Click(&w, "Create2Btn");  // the same as the existing path
            // The new path is still the open database, yet the message is about the existing path:
            // that one is checked first.
            w.DBPath2Existing->setText(m_dir.filePath("Nothing here"));
            testsupport::Click(&w, "Create2Btn");
            testsupport::Click(&w, "Cancel2Btn");
        },
        answers, [&] {
            answers.ExpectMessage(guard, ui::Button::Ok, ui::MessageKind::Error);
            answers.ExpectMessage("^The new database path cannot be the same as the existing database path\\.$",
                                  ui::Button::Ok, ui::MessageKind::Error);
            answers.ExpectMessage("does not exist or does not contain Dossara database files\\.$", ui::Button::Ok,
                                  ui::MessageKind::Error);
        });
    ASSERT_EQ(answers.Messages().size(), 3u);
    EXPECT_EQ(answers.Messages()[0].helpContext, 10128);
    EXPECT_EQ(answers.Messages()[1].helpContext, 10131);
    EXPECT_EQ(answers.Messages()[2].helpContext, 10013);
    // Three refused attempts aimed at the sample must leave its fingerprint as it was.
    EXPECT_EQ(fingerprint(sample), before);
}

}  // namespace

namespace {

TEST_F(NewDatabase, an_empty_copy_killed_midway_is_never_opened_with_orphaned_records) {
    // The steps the wizard takes for an empty copy, in a child process killed at a chosen
    // point: after the first table was emptied, with every table emptied, while the files
    // are put in place.
    struct Case {
        const char* name;
        int emptiedTables;  ///< tables emptied before the kill; -1: all, then killed while placing
        // A part of the message, not all of it. In the first two cases nothing has been placed in
        // the target; in the third some files are there, so the open reports an incomplete
        // database instead.
        const char* nextOpenSays;
    };
    static const Case cases[] = {
        {"after Hierarchy was emptied", 1, "does not exist, or is missing required files"},
        {"with every table emptied", 8, "does not exist, or is missing required files"},
        {"while the files are put in place", -1, "is incomplete"},
    };
    // With the sample closed, DatabaseOpen can be true below only if the half-made copy was
    // opened.
    form->CloseDatabase(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own folder, such as "after-Hierarchy-was-emptied", so no case finds
        // the remains of another.
        const QString target = m_dir.filePath(QString::fromUtf8(c.name).replace(' ', '-'));
        testsupport::ChildProcess child([&](int, int toParent) {
            // Tells the parent that the chosen point is reached and then waits there. As the
            // process is killed and never returns, no destructor of the side copy or the claim
            // gets to tidy up, just as in a real crash.
            auto stop = [&] {
                (void)!::write(toParent, "k", 1);
                // pause() returns after a handled signal, hence the loop.
                for (;;) ::pause();  // killed here
            };
            services::CopySide side;
            db::FolderClaim claim;
            // A child that returns, here or further down, has not sent the byte the parent waits
            // for, so the wrong course shows up in the parent.
            if (!services::PrepareDatabaseCopy(sample, target, side, claim).Success) return 1;
            if (c.emptiedTables < 0) {
                services::EmptyDatabaseTables(side.Path());
                int placed = 0;
                services::InstallDatabaseCopy(side.Path(), target, claim, [&](const services::TCopyStep& s) {
                    // Stops at the third placing step, when the installation has begun but is not
                    // finished.
                    if (s.Stage == services::TCopyStep::stPlacing && ++placed == 3) stop();
                });
                return 2;
            }
            const QStringList tables = {"Hierarchy.DB", "HierarchyDict.db", "Packages.DB", "PackagesDict.DB",
                                        "Sections.DB",  "SectionsDict.DB",  "Sources.DB",  "SourcesDict.DB"};
            // The list starts with Hierarchy, so a count of 1 empties that table alone and 8
            // empties them all. The work is done in the side copy, not in the target.
            services::EmptyTableFiles(side.Path(), tables.mid(0, c.emptiedTables), {});
            stop();
            return 3;
        });
        ASSERT_TRUE(child.started());
        // Waits for the child's byte, so the kill cannot come before the chosen point.
        ASSERT_EQ(child.Receive(), 'k');
        child.Kill();
        // The child must be gone before the target is opened, so that no lock or open file of its
        // own affects the result.
        child.Wait();
        DialogAnswerer answers;
        // Escaped because the expectation is a regular expression and the text is meant literally.
        answers.ExpectMessage(QRegularExpression::escape(c.nextOpenSays), ui::Button::Ok, ui::MessageKind::Error);
        EXPECT_FALSE(form->OpenDatabase(target));
        EXPECT_FALSE(Globals().DatabaseOpen);
    }
}

}  // namespace
