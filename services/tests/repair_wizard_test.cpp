// The "Check and Repair" wizard on copies of the sample database and the shipped library:
// every check of Step 1, the database list of Step 2, the table checks of Step 3 against
// sqlite3's own integrity check, the repair log, the search indexes and report dictionary of
// Step 4 with their rebuild, and dossara /REPAIR through the real main window.

#include "services/gui/database_repair.h"
#include "services/gui/directory_browse.h"
#include "services/tests/folder_checks.h"
#include "services/gui/repair_wizard.h"
#include "services/repair_log.h"

#include "core/command_registry.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/tests/sample_main_window.h"
#include "core/tests/small_database.h"
#include "core/view_control.h"
#include "core/win_registry.h"

#include "platform/db/table.h"
#include "platform/settings/ini_document.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include "test_paths.h"

namespace {

using testsupport::DialogAnswerer;
using servicestest::sqlite;

// The tests read from this folder and copy out of it; the damage is done to copies under a
// temporary folder, so the shipped files stay as they are for the next test.
const QString kBin = QStringLiteral(DOSSARA_SHIPPED_DIR);

void copyFolder(const QString& from, const QString& to) { servicestest::copyFolder(from, to, true); }

// Writes `count` bytes of 0x5A from `offset` on. ReadWrite matters: WriteOnly alone would empty
// the file first, and the test would meet a short file instead of a damaged page. A failed ASSERT
// here returns from this helper and marks the test failed, but the caller runs on.
void overwrite(const QString& file, qint64 offset, int count) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    f.write(QByteArray(count, '\x5a'));
}

// One pattern serves both ways of answering: DialogAnswerer expects a message that matches it, and
// RepairAnswers uses it to tell the repair's question from other confirmations. It is a regular
// expression, so the brackets of "problem(s)" are escaped and the number of problems is left open.
const QString kRepairQuestion = "^Check and Repair found \\d+ problem\\(s\\) in this database and can try to repair them";

/// Overwrites every byte of a file with zeros, keeping its size.
void zeroFile(const QString& path) {
    // The size is read before the file is opened, because Truncate empties it; read afterwards it
    // would be 0 and the file would end up empty instead of full of zeros.
    QFile file(path);
    const qint64 size = file.size();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, '\0'));
}

/// Cuts a table file to half its pages.
void cutInHalf(const QString& path) { ASSERT_TRUE(QFile(path).resize(QFileInfo(path).size() / 2 / 4096 * 4096)); }

// Header makes the file unreadable as a database from its first bytes. IndexPage and RowPage leave
// page 1 alone, so the file still opens and its schema still reads, and the damage shows only when
// the B-tree itself is walked.
enum class Damage { Header, IndexPage, RowPage };

/// Damages a table file as a crash or a bad disk would: the file header, the B-tree page of
/// its last index, or the root page of its rows (cell pointers into garbage).
void damage(const QString& file, Damage how) {
    // The first 100 bytes of an SQLite file are its header. This case comes first because it needs
    // no question put to the file, while the two page cases must ask SQLite for the page size and
    // the root page while the file is still sound.
    if (how == Damage::Header) {
        overwrite(file, 0, 100);
        return;
    }
    const int page = sqlite(file, QStringLiteral("PRAGMA page_size")).toInt();
    const QString type = how == Damage::IndexPage ? QStringLiteral("index") : QStringLiteral("table");
    // The condition on `sql` leaves out the indexes SQLite makes by itself for keys, whose `sql`
    // is NULL, so the index found is one created by a statement. The highest root page is taken
    // where there are several.
    const int root = sqlite(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = '%1' AND sql IS NOT "
                                                 "NULL ORDER BY rootpage DESC LIMIT 1")
                                      .arg(type))
                         .toInt();
    // Page 1 holds the schema, so a root found must be greater than 1. A query that found nothing,
    // or printed an error, turns into 0 through toInt and is stopped here before the offset below
    // becomes negative.
    ASSERT_GT(root, 1) << file.toStdString();
    // Pages count from 1, so root 5 with pages of 4096 bytes starts at 4 * 4096 = 16384. The 8
    // bytes skipped are the header of a leaf page: it still looks like a B-tree page, while the 64
    // bytes after it, room for 32 two-byte cell pointers, now point nowhere useful. The cast keeps
    // the product in 64 bits.
    overwrite(file, qint64(root - 1) * page + 8, 64);
}

/// The program's folders in a temporary folder: the shipped library and templates, a network
/// and a private folder, per-user settings of this test alone.
class RepairWizardTest : public ::testing::Test {
protected:
    // Tests that loop over cases call prepare again with a name of their own for each case, so the
    // damage of one case is not met by the next.
    void SetUp() override { prepare("program"); }

    /// Makes the program's folders under `name` and a new wizard on them.
    void prepare(const QString& name) {
        ASSERT_TRUE(m_dir.isValid());
        // The old wizard goes before the globals and settings move to the new folders, so no
        // wizard lives across the change. Pointers into its lists are dead from here on.
        wizard.reset();
        // The trailing slash lets the tests build paths by plain concatenation, as in program +
        // "Library".
        program = m_dir.filePath(name) + "/";
        // The settings root moves before the WriteWinRegString calls below, so that the paths and
        // the recent list are written under this test's folder and not into the user's own
        // settings.
        settings::SetConfigRoot(program + "config");
        copyFolder(kBin + "/Library", program + "Library");
        copyFolder(kBin + "/Template", program + "Template");
        QDir().mkpath(program + "Network");
        QDir().mkpath(program + "Private/1");
        TGlobals& g = Globals();
        g.ProgramFolder = program;
        g.LibraryFolder = program + "Library";
        g.TemplateFolder = program + "Template";
        g.NetworkFolder = program + "Network";
        g.PrivateFolder = program + "Private/1";
        g.LastFolder = program;
        core::WriteWinRegString("Paths", "LibraryPath", program + "Library");
        core::WriteWinRegString("Paths", "TemplatePath", program + "Template");
        // The recent list starts empty; checkTables and the Step 2 test fill it with what they
        // need.
        core::WriteWinRegString("RecentFiles", "Num", "0");
        // Built last, once folders, globals and settings are in place. What a test changes after
        // this point, such as a broken library or a new recent list, has to be noticed by the
        // wizard when a step runs.
        wizard = std::make_unique<TRepairWizard>();
        wizard->show();
    }
    // Globals and the folder chooser outlive a test in the same process, so what a test may have
    // set is put back here. The wizard is destroyed first, while the folders it works on still
    // exist.
    void TearDown() override {
        wizard.reset();
        core::SetFolderChooser({});
        Globals().DatabaseOpen = false;
    }

    /// A copy of the sample database under `name`.
    QString sampleCopy(const QString& name) {
        // The copy lies directly in the program's folder, which makes that folder the database's
        // parent. The repair tests rely on this when they look in `program` for "Db backup *"
        // beside the database "Db".
        const QString folder = program + name;
        copyFolder(kBin + "/Sample", folder);
        return folder;
    }

    // The control is looked up in the current wizard at the time of the call. A pointer kept from
    // it must be fetched again once `wizard` has been replaced.
    QTreeWidget* list(const char* name) { return testsupport::FindControl<QTreeWidget>(wizard.get(), name); }
    // The wizard's lists share one layout: column 0 the caption, 1 the status, 2 the message.
    // topLevelItem gives null for a row out of range, so a test asserts the row count before it
    // asks for a row by number.
    static QString status(QTreeWidget* l, int row) { return l->topLevelItem(row)->text(1); }
    static QString message(QTreeWidget* l, int row) { return l->topLevelItem(row)->text(2); }
    /// The row of `l` whose first column is `caption`.
    static QTreeWidgetItem* row(QTreeWidget* l, const QString& caption) {
        // Compares the whole caption and takes the first match. A miss records a failure that
        // names the caption and returns null, so a caller that cannot be sure of the row asserts
        // the pointer before using it.
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            if (l->topLevelItem(i)->text(0) == caption) return l->topLevelItem(i);
        ADD_FAILURE() << "no row " << caption.toStdString();
        return nullptr;
    }
    bool usable(const char* name) { return testsupport::IsUsable(wizard.get(), name); }
    QWidget* page() { return wizard->PageControl->currentWidget(); }

    /// Runs Step 1 and, when it passes, goes on to Step 2.
    void toStep2() {
        ASSERT_TRUE(testsupport::Click(wizard.get(), "StartBtn"));
        // A failed check in Step 1 stops here with the wizard's own status text, which names the
        // row at fault; without it the test would fail later on an empty list with no hint of the
        // cause.
        ASSERT_TRUE(usable("Step1NextBtn")) << wizard->Step1Status->text().toStdString();
        ASSERT_TRUE(testsupport::Click(wizard.get(), "Step1NextBtn"));
        ASSERT_EQ(page(), wizard->Step2);
    }

    /// Steps 1 and 2 with `folder` as the only recent database, then Step 3.
    void checkTables(const QString& folder) {
        // Written after the wizard was built, so the list of Step 2 has to come from settings read
        // when the user gets there.
        core::WriteWinRegString("RecentFiles", "Num", "1");
        core::WriteWinRegString("RecentFiles", "File1", folder);
        // With favorites and templates switched off the list holds the one recent database, which
        // the count below proves. Step 2 selects its first row by itself, so Next needs no
        // selection from the test.
        wizard->ShowFavorites->setChecked(false);
        wizard->ShowTemplates->setChecked(false);
        toStep2();
        ASSERT_EQ(wizard->DatabaseList->topLevelItemCount(), 1);
        // This click runs the whole check, asks whether to repair and makes the repair before it
        // returns. Whoever answers the question must therefore be installed before checkTables is
        // called, and the results can be read straight after it.
        ASSERT_TRUE(testsupport::Click(wizard.get(), "Step2NextBtn"));
        ASSERT_EQ(page(), wizard->Step3);
    }

    // Opened without the Text flag, so the line ends stay CRLF and a line ended by a bare LF would
    // not be split. The last CRLF leaves an empty piece behind it, which is dropped; "a\r\nb\r\n"
    // gives two lines. A log that does not exist gives no lines.
    QStringList logLines() const {
        QFile f(wizard->LogFileName);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        if (lines.value(lines.size() - 1).isEmpty()) lines.removeLast();
        return lines;
    }

    // Declared before the wizard, hence destroyed after it: the folder is removed only once
    // nothing of the wizard is left.
    QTemporaryDir m_dir;
    QString program;
    // Tests replace it to run Check and Repair again on the same folders, which prepare would not
    // do, since that moves to folders of another name.
    std::unique_ptr<TRepairWizard> wizard;
};

// The checks run in a fixed order and stop at the first failure, and the table below uses this:
// with failing row 3, rows 0 to 2 must say "OK", row 3 "Error" and rows 4 to 7 "Not checked".
TEST_F(RepairWizardTest, step_1_checks_every_row_for_real_and_never_leaves_the_user_stuck) {
    struct Case {
        const char* name;
        std::function<void(const QString& program)> breakIt;
        int failingRow;  // -1: every row passes
        const char* reason;  // a piece of the failing row's message
    } cases[] = {
        {"sound", [](const QString&) {}, -1, ""},
        {"private folder gone", [](const QString& p) { QDir(p + "Private/1").removeRecursively(); }, 1,
         "does not exist"},
        {"network folder not writable",
         [](const QString& p) {
             // A file in the folder's place makes writing fail for whoever runs the test. Taking
             // the write permission away would not stop a user with full rights.
             QDir(p + "Network").removeRecursively();
             QFile f(p + "Network");  // a file where the folder should be
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         2, "Network\" cannot be written"},
        {"library table missing", [](const QString& p) { QFile::remove(p + "Library/MaskLib.db"); }, 3, "MaskLib.db"},
        {"library table damaged", [](const QString& p) { damage(p + "Library/MacroLib.db", Damage::Header); }, 5,
         "Severe corruption detected"},
        {"no library folder anywhere",
         [](const QString& p) {
             // The folder, the setting and the global are dealt with together. A blank path alone
             // would be filled in again from a library found elsewhere, as the next test shows,
             // and then this row would pass.
             QDir(p + "Library").removeRecursively();
             core::WriteWinRegString("Paths", "LibraryPath", "");
             Globals().LibraryFolder = p + "Library";
         },
         0, "LibraryPath: no Library folder holding TemplateLib.db was found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(QString::fromUtf8(c.name).replace(' ', '-'));
        // The break comes after prepare has built and shown the wizard, so the wizard must look at
        // the disk when Start is clicked.
        c.breakIt(program);
        ASSERT_TRUE(testsupport::Click(wizard.get(), "StartBtn"));
        EXPECT_EQ(page(), wizard->Step1);
        QTreeWidget* rows = list("Step1List");
        ASSERT_EQ(rows->topLevelItemCount(), 8);
        EXPECT_TRUE(usable("Step1CloseBtn"));
        // The sound case is the control: all eight rows must pass and Next must open. Its
        // `continue` skips the checks below, which would index the list with a failing row of -1.
        if (c.failingRow < 0) {
            for (int i = 0; i < 8; ++i) EXPECT_EQ(status(rows, i), "OK") << i;
            EXPECT_TRUE(usable("Step1NextBtn"));
            EXPECT_TRUE(wizard->Step1Status->text().startsWith("No problems were detected"));
            // The engine check leaves nothing behind in the private folder.
            EXPECT_TRUE(QDir(program + "Private/1").entryList(QDir::Files | QDir::Hidden).isEmpty());
            testsupport::GrabToPng(wizard.get(), "repair_wizard_step1");
            continue;
        }
        for (int i = 0; i < c.failingRow; ++i) EXPECT_EQ(status(rows, i), "OK") << i;
        EXPECT_EQ(status(rows, c.failingRow), "Error");
        EXPECT_TRUE(message(rows, c.failingRow).contains(QString::fromUtf8(c.reason)))
            << message(rows, c.failingRow).toStdString();
        for (int i = c.failingRow + 1; i < 8; ++i) EXPECT_EQ(status(rows, i), "Not checked") << i;
        EXPECT_FALSE(wizard->Step1NextBtn->isEnabled());
        // The status text has to quote the caption of the failing row, so a user knows which check
        // to look at without searching the list.
        EXPECT_TRUE(wizard->Step1Status->text().contains("\"" + rows->topLevelItem(c.failingRow)->text(0) + "\""))
            << wizard->Step1Status->text().toStdString();
        // SQLite is asked as well, to show that the table really was damaged and the wizard did
        // not report an error for some other reason.
        if (QString(c.name) == "library table damaged") {
            testsupport::GrabToPng(wizard.get(), "repair_wizard_step1_error");
            EXPECT_NE(sqlite(program + "Library/MacroLib.db", "PRAGMA integrity_check"), "ok");
        }
        // After a failure Close is the way out: it must work and end the dialog as rejected, with
        // Next disabled.
        ASSERT_TRUE(testsupport::Click(wizard.get(), "Step1CloseBtn"));
        EXPECT_EQ(wizard->result(), QDialog::Rejected);
    }
}

// A null in the table means that the good path is kept; text replaces it. The two settings are
// broken together and one at a time, and in the last case not at all, where nothing may be
// reported as repaired.
TEST_F(RepairWizardTest, step_1_rewrites_a_blank_or_stale_path_with_the_folder_it_finds) {
    struct Case {
        const char* library;
        const char* templates;
        int icon;  // status image of the first row
    } cases[] = {
        {"", "", TRepairWizard::stReset},
        {"/no/such/folder", nullptr, TRepairWizard::stReset},
        {nullptr, "   ", TRepairWizard::stReset},
        {nullptr, nullptr, TRepairWizard::stOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.library ? c.library : "kept") << "|" << (c.templates ? c.templates : "kept"));
        core::WriteWinRegString("Paths", "LibraryPath", c.library ? QString(c.library) : program + "Library");
        core::WriteWinRegString("Paths", "TemplatePath", c.templates ? QString(c.templates) : program + "Template");
        // One wizard goes through all four cases, so the flag and the page are set back by hand.
        // Otherwise the resets of the first three cases would leave RepairsMade true and the last
        // case, which repairs nothing, would fail; Start also sits on the Welcome page.
        wizard->RepairsMade = false;
        wizard->PageControl->setCurrentWidget(wizard->Welcome);
        ASSERT_TRUE(testsupport::Click(wizard.get(), "StartBtn"));
        QTreeWidget* rows = list("Step1List");
        // QIcon has no comparison of its own. Copies of one icon share a cache key, so equal keys
        // show that the row carries that very status image.
        EXPECT_EQ(rows->topLevelItem(0)->icon(0).cacheKey(), wizard->StatusImages[size_t(c.icon)].cacheKey());
        // Both settings are checked whichever of them was broken: the broken one must be found
        // again and the good one must stay as it was.
        EXPECT_EQ(core::ReadWinRegString("Paths", "LibraryPath", ""), program + "Library");
        EXPECT_EQ(core::ReadWinRegString("Paths", "TemplatePath", ""), program + "Template");
        EXPECT_EQ(wizard->RepairsMade, c.icon == TRepairWizard::stReset);
        EXPECT_TRUE(usable("Step1NextBtn"));
    }
}

// The settings below have holes on purpose. A blank recent entry, a favorite without a name and
// one without a path must be left out, without ending the reading of the entries after them: File3
// still has to appear.
TEST_F(RepairWizardTest, step_2_lists_recent_favourite_and_template_databases) {
    const QString sample = sampleCopy("Sample");
    core::WriteWinRegString("RecentFiles", "Num", "3");
    // This folder is not created, nor is "Club" below. Step 2 lists what the settings name and
    // leaves it to later steps to find out what is there.
    core::WriteWinRegString("RecentFiles", "File1", program + "Other");
    core::WriteWinRegString("RecentFiles", "File2", "  ");
    core::WriteWinRegString("RecentFiles", "File3", sample);
    core::WriteWinRegInt("Favorites", "Count", 3);
    core::WriteWinRegString("Favorites", "Name1", "Club");
    core::WriteWinRegString("Favorites", "Path1", program + "Club");
    core::WriteWinRegString("Favorites", "Name2", "");
    core::WriteWinRegString("Favorites", "Path2", program + "Nameless");
    core::WriteWinRegString("Favorites", "Name3", "Pathless");
    // The spaces and the lower case test the comparison: the entry must still be recognised as the
    // recent row already listed, which then changes its label from "Recent" to "Most Recent" and
    // keeps its own spelling instead of being listed twice.
    wizard->Hooks.MostRecent = [&] { return " " + sample.toLower() + " "; };
    toStep2();
    // Reads the list afresh at each call, because the check boxes and Browse change it; the two
    // columns are joined so that folder and origin are compared together.
    auto rows = [&] {
        QStringList r;
        for (int i = 0; i < wizard->DatabaseList->topLevelItemCount(); ++i)
            r << wizard->DatabaseList->topLevelItem(i)->text(0) + " | " + wizard->DatabaseList->topLevelItem(i)->text(1);
        return r;
    };
    const QStringList recentRows = {program + "Other | Recent", sample + " | Most Recent"};
    const QStringList favouriteRows = {program + "Club | Favorite: Club"};
    const QStringList templateRows = {program + "Template/Blank | Template: Blank"};
    // The order counts too: recent databases first, in the order of their numbers, then favorites,
    // then templates.
    EXPECT_EQ(rows(), recentRows + favouriteRows + templateRows);
    EXPECT_EQ(wizard->DatabaseList->currentItem(), wizard->DatabaseList->topLevelItem(0));
    EXPECT_TRUE(usable("Step2NextBtn"));
    testsupport::GrabToPng(wizard.get(), "repair_wizard_step2");

    // Each click switches one kind of row off and the list is filled again. The first row must be
    // selected afterwards, or Next would go dead after a change of filter.
    wizard->ShowFavorites->click();
    EXPECT_EQ(rows(), recentRows + templateRows);
    EXPECT_TRUE(wizard->DatabaseList->topLevelItem(0)->isSelected());
    wizard->ShowTemplates->click();
    EXPECT_EQ(rows(), recentRows);

    // Next only while a row is selected.
    wizard->DatabaseList->clearSelection();
    // isEnabled is asked of the button itself, right after the selection changes, so the wizard
    // has to react to the change of selection and not just to a click on a row.
    EXPECT_FALSE(wizard->Step2NextBtn->isEnabled());
    wizard->DatabaseList->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(wizard->Step2NextBtn->isEnabled());

    // "Browse for database": the program's folder chooser; a database folder is added and
    // selected, any other folder is refused with the reason.
    core::SetFolderChooser(BrowseForFolder);
    {
        DialogAnswerer answers;
        // The answers are used up in the order given. The first click on Browse takes the first
        // dialog and the error message, the second click takes the second dialog, so both clicks
        // must happen while `answers` lives.
        answers.ExpectModal<TDirectoryBrowse>([&](TDirectoryBrowse& d) {
            d.CurrentDir->setText(program + "Library");
            testsupport::Click(&d, "OKBtn");
        });
        answers.ExpectMessage("does not exist, or is missing required files", ui::Button::Ok, ui::MessageKind::Error);
        answers.ExpectModal<TDirectoryBrowse>([&](TDirectoryBrowse& d) {
            d.CurrentDir->setText(program + "Template/Blank");
            testsupport::Click(&d, "OKBtn");
        });
        ASSERT_TRUE(testsupport::Click(wizard.get(), "BrowseBtn"));
        // A refused folder leaves the list as it was, without a row for it.
        EXPECT_EQ(rows(), recentRows);
        ASSERT_TRUE(testsupport::Click(wizard.get(), "BrowseBtn"));
    }
    // The template rows are switched off by now, so Template/Blank is not in the list yet and
    // comes in as a row of its own. It lands behind the two recent rows, at index 2, and is
    // selected ready for Next.
    EXPECT_EQ(rows(), recentRows + QStringList{program + "Template/Blank | Chosen folder"});
    EXPECT_EQ(wizard->DatabaseList->selectedItems().value(0), wizard->DatabaseList->topLevelItem(2));
    EXPECT_TRUE(wizard->Step2NextBtn->isEnabled());
}

// Three tables are damaged in three different ways, and sqlite3 is then asked about every table of
// the folder, so the test catches damage the wizard misses as well as sound tables it blames.
TEST_F(RepairWizardTest, step_3_verdicts_agree_with_sqlite_and_the_log_names_each_damaged_table) {
    const QString folder = sampleCopy("Damaged");
    damage(folder + "/Sources.DB", Damage::Header);
    damage(folder + "/Hierarchy.DB", Damage::IndexPage);
    damage(folder + "/Sections.DB", Damage::RowPage);
    // A run earlier the same day: its lines stay, the new ones are appended.
    {
        // The log's name is known as soon as the wizard is built, so a line can be put there
        // before the run. If the wizard opened the log by truncating it, lines[0] below would no
        // longer match.
        QFile earlier(wizard->LogFileName);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("0\tS3_Index\t1\tE\tearlier run\r\n");
    }
    EXPECT_EQ(QFileInfo(wizard->LogFileName).fileName(),
              "RepairLog" + QDate::currentDate().toString("yyyyMMdd") + ".txt");
    EXPECT_EQ(QFileInfo(wizard->LogFileName).absolutePath(), QDir::cleanPath(program));
    {
        DialogAnswerer answers;
        // Cancel leaves the damage in place, so the files sqlite3 reads below are the ones the
        // wizard has judged.
        answers.ExpectMessage(kRepairQuestion, ui::Button::Cancel, ui::MessageKind::Confirmation);
        checkTables(folder);
    }
    EXPECT_FALSE(wizard->RepairsMade);
    EXPECT_TRUE(wizard->RepairedItems.isEmpty());
    EXPECT_EQ(wizard->NotRepairedItems.size(), 3);

    QTreeWidget* rows = list("Step3List");
    // QDir's name filters ignore case unless told otherwise, so "*.db" finds "Sources.DB" as well
    // as "tsField.db". The list must also come out in the order of the grid, because both are
    // walked with one index.
    const QStringList files = QDir(folder).entryList({"*.db"}, QDir::Files, QDir::Name);
    ASSERT_EQ(rows->topLevelItemCount(), files.size() + 1);
    QStringList damaged;
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        EXPECT_EQ(rows->topLevelItem(i)->text(0), "Table \"" + files[i] + "\" indexes");
        // The wizard's verdict is held against an independent one. The list of damaged tables is
        // built from sqlite3's answers and not from the rows under test.
        const bool sqliteSound = sqlite(folder + "/" + files[i], "PRAGMA integrity_check") == "ok";
        EXPECT_EQ(status(rows, i), sqliteSound ? "OK" : "Error");
        if (!sqliteSound) {
            damaged << files[i];
            EXPECT_FALSE(message(rows, i).trimmed().isEmpty());
        }
    }
    // Guards the loop above: had the damage missed its target, both sides would have agreed on
    // "OK" and the test would have proved nothing.
    EXPECT_EQ(damaged, (QStringList{"Hierarchy.DB", "Sections.DB", "Sources.DB"}));
    EXPECT_EQ(message(rows, files.indexOf("Sources.DB")),
              "Severe corruption detected: Table structure (header) is damaged.");
    EXPECT_EQ(rows->topLevelItem(files.size())->text(0), "Registry table indexes");
    EXPECT_EQ(status(rows, files.size()), "OK");

    // Field by field: counter, step and check, "1", "E", message; two lines per table.
    const QStringList lines = logLines();
    // One earlier line and two for each damaged table: 1 + 2 * 3 = 7. Sound tables leave no trace
    // in the log.
    ASSERT_EQ(lines.size(), 1 + 2 * damaged.size()) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0], "0\tS3_Index\t1\tE\tearlier run");
    for (int t = 0; t < damaged.size(); ++t) {
        for (int k = 0; k < 2; ++k) {
            // Line k of table t is at 1 + 2 * t + k, so the second line of the third table is at 1
            // + 4 + 1 = 6, the last one. Both lines of a table carry its counter, which starts at
            // 0 for this run and does not go on from the earlier one.
            const QStringList fields = lines[1 + 2 * t + k].split('\t');
            ASSERT_EQ(fields.size(), 5);
            EXPECT_EQ(fields[0], QString::number(t));
            EXPECT_EQ(fields[1], "S3_Index");
            EXPECT_EQ(fields[2], "1");
            EXPECT_EQ(fields[3], "E");
            if (k == 0)
                EXPECT_EQ(fields[4], "Table \"" + damaged[t] + "\" is damaged");
            else  // every problem the verify found, on the one line
                EXPECT_EQ(fields[4], rows->topLevelItem(files.indexOf(damaged[t]))->toolTip(2).trimmed().replace('\n', "; "));
        }
    }
    EXPECT_TRUE(wizard->Step3Status->text().contains(QDir::toNativeSeparators(wizard->LogFileName)));
    EXPECT_TRUE(usable("Step3NextBtn"));
    EXPECT_TRUE(usable("Step3CloseBtn"));
    testsupport::GrabToPng(wizard.get(), "repair_wizard_step3");
}

TEST_F(RepairWizardTest, step_3_on_two_damaged_tables_and_on_a_folder_without_tables) {
    {
        SCOPED_TRACE("two damaged tables");
        const QString folder = sampleCopy("Two");
        damage(folder + "/Packages.DB", Damage::RowPage);
        damage(folder + "/tsField.db", Damage::Header);
        // Lives in this block only. The second block prepares no answer, because the folder
        // without tables is not expected to lead to the repair's question.
        DialogAnswerer answers;
        answers.ExpectMessage(kRepairQuestion, ui::Button::Cancel, ui::MessageKind::Confirmation);
        checkTables(folder);
        QStringList counters;
        for (const QString& line : logLines()) counters << line.section('\t', 0, 0);
        // Two damaged tables with two lines each: the counter rises by one from table to table and
        // not from line to line.
        EXPECT_EQ(counters, (QStringList{"0", "0", "1", "1"}));
    }
    {
        SCOPED_TRACE("no tables");
        // The first run has written to this log. It is removed so that the check for its absence
        // below speaks for the second run alone; the new wizard starts without the results of the
        // first.
        QFile::remove(wizard->LogFileName);
        wizard = std::make_unique<TRepairWizard>();
        wizard->show();
        const QString empty = program + "Empty";
        QDir().mkpath(empty);
        // Opening the file for writing creates it, and closing it at once leaves it empty. The
        // folder then holds something, but nothing that counts as a table.
        QFile(empty + "/notes.txt").open(QIODevice::WriteOnly);
        checkTables(empty);
        QTreeWidget* rows = list("Step3List");
        ASSERT_EQ(rows->topLevelItemCount(), 1);
        EXPECT_EQ(rows->topLevelItem(0)->text(0), "Registry table indexes");
        // The settings row is there even without a table, and fails because there is no registry
        // table to check. That failure goes into the list, not into the log.
        EXPECT_EQ(status(rows, 0), "Error");
        EXPECT_FALSE(QFile::exists(wizard->LogFileName));
        EXPECT_TRUE(usable("Step3CloseBtn"));
    }
}

/// The rows of the table's file that sqlite3 itself still reads, looked up one row number
/// at a time (1 to `last`), printed as the sqlite3 program prints them. The schema is made
/// writable, SQLite's allowance for damaged files (else a truncated file reads as nothing).
QString rowsSqliteReads(const QString& file, const QString& table, int last) {
    QString script = "PRAGMA writable_schema=ON;\n";
    // One query for each row keeps the errors apart: sqlite3 reports a query that runs into a bad
    // page on its error output and goes on with the next. A single SELECT over the table would
    // stop at the first bad page and hide the rows behind it. Numbers without a row print nothing.
    for (int id = 1; id <= last; ++id) script += QString("SELECT * FROM \"%1\" WHERE rowid = %2;\n").arg(table).arg(id);
    QProcess p;
    p.start("sqlite3", {"-readonly", file});
    p.write(script.toUtf8());
    // sqlite3 reads its script until the input ends. Without this it would go on waiting for more,
    // and waitForFinished would use up its whole two minutes.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A missing file gives an empty array, the same as an empty file, so the caller keeps a separate
// note of whether the file was there.
QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(RepairWizardTest, step_3_repairs_each_damage_after_the_backup_keeping_every_row_sqlite_reads) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const QString& path)> damageIt;
        const char* keptAs;   // the name pattern of the damaged file kept beside the new one; "" none
        const char* logSays;  // a piece of the log line of the repair
    };
    // The cases cover what a repair may meet: lost pages, a bad page, a missing index, a missing
    // file, a file that is no database, and a sound database under the wrong name. The truncation
    // takes six tenths rounded down to whole pages: of 101 pages, 413696 bytes, 245760 stay, which
    // is 60 pages.
    const Case cases[] = {
        {"truncated file", "Packages.DB",
         [](const QString& path) { ASSERT_TRUE(QFile(path).resize(QFileInfo(path).size() * 6 / 10 / 4096 * 4096)); },
         "Packages.DB.damaged-*", "rows kept"},
        {"garbage page", "Packages.DB",
         [](const QString& path) {
             // dbstat lists the pages of a table. The 101st leaf in page order lies well inside
             // the rows, so rows before and after it should survive and the repair has to step
             // over the gap.
             const int page = sqlite(path, "SELECT pageno FROM dbstat WHERE name = 'Packages.DB' AND pagetype = 'leaf' "
                                           "ORDER BY pageno LIMIT 1 OFFSET 100")
                                  .toInt();
             // A sqlite3 built without dbstat, or a table with fewer leaves, gives 0 here and
             // stops the case before anything is overwritten.
             ASSERT_GT(page, 1);
             overwrite(path, qint64(page - 1) * 4096 + 8, 64);
         },
         "Packages.DB.damaged-*", "rows kept"},
        {"dropped index", "Packages.DB",
         [](const QString& path) { EXPECT_EQ(sqlite(path, "DROP INDEX \"Packages.DB:\""), ""); }, "",
         "indexes of table \"Packages.DB\" have been rebuilt (2637 rows)"},
        {"deleted table", "Sources.DB", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, "",
         "was missing and has been made anew, empty"},
        {"deleted dictionary", "PackagesDict.DB", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, "",
         "has been built again from \"Packages.DB\""},
        {"not a database", "Sections.DB",
         [](const QString& path) {
             // Plain text in the table's place has no SQLite header and nothing to recover. The
             // repair must say so, keep the file aside and make an empty table.
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray("These are the notes of a user, saved over a table by mistake.\n").repeated(200));
         },
         "Sections.DB.damaged-*", "no row could be read"},
        {"table replaced by another's file", "Sources.DB",
         [](const QString& path) {
             // QFile::copy does not replace an existing file, so the old one goes first. The copy
             // is a sound database, which an integrity check would pass; what gives it away is
             // that it holds the table of another file.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::copy(QFileInfo(path).path() + "/Sections.DB", path));
         },
         "Sources.DB.wrong-*", "and the table made anew, empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(QString::fromUtf8(c.name).replace(' ', '-'));
        const QString folder = sampleCopy("Db");
        const QString file = QString::fromUtf8(c.file);
        const QString path = folder + "/" + file;
        // A word index is derived from another table, so the repair builds it again and there are
        // no rows to carry over. For this case the row comparisons are skipped and the number of
        // words is checked instead.
        const bool wordTable = file.contains("Dict");
        // Asked before the damage, since afterwards the table may no longer be able to tell. The
        // ten extra numbers read below leave a margin behind the highest row.
        const int last = wordTable ? 0 : sqlite(path, QString("SELECT max(rowid) FROM \"%1\"").arg(file)).toInt();
        const QString original = wordTable ? QString() : rowsSqliteReads(path, file, last + 10);
        c.damageIt(path);
        const bool present = QFile::exists(path);
        const QByteArray damagedBytes = bytesOf(path);
        // This is the measure for the repair: what sqlite3 still reads after the damage and before
        // the wizard touches the file. A deleted table gives an empty text, which matches the
        // empty table the repair makes.
        const QString survivors = present && !wordTable ? rowsSqliteReads(path, file, last + 10) : QString();
        // Losing an index costs no row, so here the measure must equal the sound table, and the
        // repair has to give back everything.
        if (QString(c.name) == "dropped index") {
            EXPECT_EQ(survivors, original);
        }
        // Checks the case itself: damage that cost no row, or all of them, would not show whether
        // the repair keeps what can be read and drops the rest.
        if (QString(c.name) == "garbage page" || QString(c.name) == "truncated file") {
            EXPECT_NE(survivors, original);  // rows were lost, and some survive
            EXPECT_FALSE(survivors.isEmpty());
        }

        DialogAnswerer answers;
        // Yes means repair with a backup, which the checks below then look for.
        answers.ExpectMessage(kRepairQuestion, ui::Button::Yes, ui::MessageKind::Confirmation);
        checkTables(folder);
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_TRUE(wizard->RepairsMade);
        EXPECT_TRUE(wizard->NotRepairedItems.isEmpty()) << wizard->NotRepairedItems.join('\n').toStdString();

        // The backup holds the folder as the damage left it.
        const QStringList backups = QDir(program).entryList({"Db backup *"}, QDir::Dirs);
        ASSERT_EQ(backups.size(), 1);
        // The backup is made before the first repair, so a deleted table must be missing from it
        // too. Finding the table there would mean that the repair had come first.
        EXPECT_EQ(QFile::exists(program + backups[0] + "/" + file), present);
        if (present) {
            EXPECT_EQ(bytesOf(program + backups[0] + "/" + file), damagedBytes);
        }

        // The table reads whole again, with exactly the rows sqlite3 could still read.
        EXPECT_EQ(sqlite(path, "PRAGMA integrity_check"), "ok");
        if (wordTable) {
            EXPECT_GT(sqlite(path, QString("SELECT count(*) FROM \"%1\"").arg(file)).toInt(), 100);
        } else {
            // Ordered by row number, because the survivors were read by rising number. The two
            // texts then agree only if no readable row was lost, added or changed.
            EXPECT_EQ(sqlite(path, QString("SELECT * FROM \"%1\" ORDER BY rowid").arg(file)), survivors);
        }
        const QStringList kept =
            QDir(folder).entryList({file + ".damaged-*", file + ".wrong-*"}, QDir::Files);
        // The first list was taken with both name patterns, so this also catches a file kept under
        // the wrong one. Where nothing should be kept, the list must be empty.
        EXPECT_EQ(kept, *c.keptAs ? QDir(folder).entryList({QString::fromUtf8(c.keptAs)}, QDir::Files) : QStringList());
        EXPECT_EQ(kept.size(), *c.keptAs ? 1 : 0) << kept.join(", ").toStdString();
        if (!kept.isEmpty()) {
            // The file kept beside the new table must be the damaged one byte for byte, so that
            // someone can still try to get more out of it.
            EXPECT_EQ(bytesOf(folder + "/" + kept[0]), damagedBytes);
        }

        // The log says what was done; the row says it was repaired; nothing is left to find.
        const QStringList lines = logLines();
        // File and action must stand on the same log line; finding them on two different lines
        // would prove nothing about this table.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(file) && l.contains(QString::fromUtf8(c.logSays));
        })) << lines.join('\n').toStdString();
        QTreeWidgetItem* fileRow = nullptr;
        for (int i = 0; i < list("Step3List")->topLevelItemCount(); ++i)
            if (list("Step3List")->topLevelItem(i)->text(0).startsWith("Table \"" + file + "\""))
                fileRow = list("Step3List")->topLevelItem(i);
        ASSERT_NE(fileRow, nullptr);
        EXPECT_EQ(fileRow->text(1), "Repaired");
        // What is left is what the repair lost (branches whose records could not be read),
        // and the wizard said so.
        const services::TDatabaseCheck after = services::CheckDatabase(folder);
        for (const services::TDatabaseFault& f : after.Faults) {
            EXPECT_EQ(f.Kind, services::TDatabaseFault::fkBranchesWithoutRecord) << f.Reason.toStdString();
            EXPECT_TRUE(wizard->LostItems.contains(f.Reason)) << f.Reason.toStdString();
        }
        if (QString(c.name) == "garbage page") testsupport::GrabToPng(wizard.get(), "repair_wizard_step3_repaired");
    }
}

// A repair never calls sound a database the program cannot use, or whose records it leaves
// without a branch; and one that cannot write changes nothing and says the disk is full:
// in the wizard (a message, Step 3's status, Step 4) as well as in the log.
TEST_F(RepairWizardTest, step_3_and_4_say_what_is_lost_and_that_the_disk_is_full_and_point_to_the_backup) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> damageIt;
        bool backup;      // Yes to the backup
        long long room;   // bytes the disk takes; -1 no limit
        const char* lost;  // a piece of Step 3's status
    };
    const Case cases[] = {
        {"Registry.DB zeroed", [](const QString& f) { zeroFile(f + "/Registry.DB"); }, true, -1,
         "the names and layouts of 3 Views"},
        {"Hierarchy.DB missing", [](const QString& f) { ASSERT_TRUE(QFile::remove(f + "/Hierarchy.DB")); }, false, -1,
         "have no branch in \"Hierarchy.DB\""},
        {"Packages.DB cut in half on a full disk", [](const QString& f) { cutInHalf(f + "/Packages.DB"); }, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(QString::fromUtf8(c.name).replace(' ', '-'));
        const QString folder = sampleCopy("Db");
        c.damageIt(folder);
        // Taken after the damage and before the wizard runs, so for the full disk "nothing
        // changed" means the damaged state, down to the last file.
        const QStringList before = servicestest::fingerprint(folder);
        DialogAnswerer answers;
        answers.ExpectMessage(kRepairQuestion, c.backup ? ui::Button::Yes : ui::Button::No, ui::MessageKind::Confirmation);
        // Expected after the repair's question, because the lack of space comes up once the user
        // has agreed to the repair.
        if (c.room >= 0)
            answers.ExpectMessage("^There is not enough space on the disk\\.\n\nNo repairs were made: the database is as "
                                  "it was\\.",
                                  ui::Button::Ok, ui::MessageKind::Error);
        // The steps of checkTables are written out here so that the disk can be full for the click
        // on Next in Step 2 alone. The settings written here and the checks of Step 1 still need
        // to write.
        core::WriteWinRegString("RecentFiles", "Num", "1");
        core::WriteWinRegString("RecentFiles", "File1", folder);
        wizard->ShowFavorites->setChecked(false);
        wizard->ShowTemplates->setChecked(false);
        toStep2();
        {
            // The database's disk is full (the program's own folders are elsewhere).
            coretest::FaultHooks hooks;
            // A limit of 0 lets no byte through, so the repair fails at its first write.
            if (c.room >= 0) hooks.Room(c.room);
            ASSERT_TRUE(testsupport::Click(wizard.get(), "Step2NextBtn"));
        }
        EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join('\n').toStdString();
        const QString status = wizard->Step3Status->text();
        if (c.room >= 0) {
            EXPECT_TRUE(status.startsWith("There is not enough space on the disk. No repairs were made.")) << status.toStdString();
            EXPECT_EQ(servicestest::fingerprint(folder), before);
            EXPECT_FALSE(wizard->RepairsMade);
        } else {
            // The same piece of text is looked for in the status here and in the log below, so a
            // loss shown on the screen cannot be missing from the record.
            EXPECT_TRUE(status.contains(QString::fromUtf8(c.lost))) << status.toStdString();
            // Where to get back what was lost: the backup made before the repair.
            if (c.backup) {
                const QStringList backups = QDir(program).entryList({"Db backup *"}, QDir::Dirs);
                ASSERT_EQ(backups.size(), 1);
                EXPECT_TRUE(status.contains(QDir::toNativeSeparators(program + backups[0]))) << status.toStdString();
                EXPECT_FALSE(QFileInfo::exists(program + backups[0] + "/.dossara-incomplete"));
            } else {
                // Without a backup of its own the wizard has no folder to name, and gives the
                // general advice to restore an earlier copy.
                EXPECT_TRUE(status.contains("restore the database from a backup copy")) << status.toStdString();
            }
            const QStringList lines = logLines();
            EXPECT_FALSE(lines.filter(QString::fromUtf8(c.lost)).isEmpty()) << lines.join('\n').toStdString();
        }
        // Step 4 never calls the database sound.
        ASSERT_TRUE(testsupport::Click(wizard.get(), "Step3NextBtn"));
        const QString step4 = wizard->Step4Status->text();
        // The tables Step 4 looks at may be in order, but its text must still carry over what Step
        // 3 could not mend.
        EXPECT_TRUE(step4.contains("but the database is not")) << step4.toStdString();
        if (c.room < 0 && c.backup) testsupport::GrabToPng(wizard.get(), "repair_wizard_step4_lost");
        if (c.room >= 0) {
            ASSERT_TRUE(testsupport::Click(wizard.get(), "Step4CloseBtn"));
        }
        if (QString(c.name) == "Hierarchy.DB missing") {
            // By now the wizard is on Step 4; it is turned back so that the picture shows the
            // losses reported in Step 3.
            wizard->PageControl->setCurrentWidget(wizard->Step3);
            testsupport::GrabToPng(wizard.get(), "repair_wizard_step3_lost");
        }
    }
}

/// Answers the repair's question with `repair` (Yes: with a backup, No: without), any other
/// question No, and every other message OK; keeps the texts.
class RepairAnswers : public ui::DialogService {
public:
    // Unlike DialogAnswerer it expects no fixed list of messages, which suits cases where the
    // number and kind of messages differ. The caller looks at what was asked through `texts`.
    explicit RepairAnswers(ui::Button repair) : m_repair(repair) {}
    ui::Button Message(const ui::MessageRequest& request) override {
        texts << request.text;
        if (request.kind != ui::MessageKind::Confirmation) return ui::Button::Ok;
        // Declining the other questions turns down the rebuild that Step 4 may offer, so what Step
        // 3 has counted is not changed behind the test's back.
        return QRegularExpression(kRepairQuestion).match(request.text).hasMatch() ? m_repair : ui::Button::No;
    }
    // An empty result stands for a chooser that was cancelled, and ExecModal returns 0 without
    // showing the dialog, so nothing can wait for a user.
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }
    QStringList texts;

private:
    ui::Button m_repair;
};

// What Step 3 leaves is counted once, and every place says the same numbers: the Error rows
// of the grid hold exactly the problems not repaired, Step 3 and the log's closing line say
// "<r> repair(s) made, <m> problem(s) not repaired[, <l> loss(es)]", Step 4 names the same
// m (or the l losses), and the closing message lists m sentences. A row says "Repaired"
// only when this run repaired its table.
TEST_F(RepairWizardTest, what_step_3_leaves_is_one_count_in_the_rows_step_3_step_4_and_the_log) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> damageIt;
        ui::Button repair;
        bool again;  ///< Check and Repair run a second time on what the first left
    };
    const auto packagesCut = [](const QString& f) { cutInHalf(f + "/Packages.DB"); };
    const Case cases[] = {
        {"Registry.DB zeroed", [](const QString& f) { zeroFile(f + "/Registry.DB"); }, ui::Button::Yes, false},
        {"Hierarchy.DB missing", [](const QString& f) { ASSERT_TRUE(QFile::remove(f + "/Hierarchy.DB")); }, ui::Button::No, false},
        {"Packages.DB cut in half", packagesCut, ui::Button::No, false},
        {"Packages.DB cut in half, repaired a second time", packagesCut, ui::Button::No, true},
        {"Packages.DB cut in half, no repair asked for", packagesCut, ui::Button::Cancel, false},
        {"Registry.DB zeroed, no repair asked for", [](const QString& f) { zeroFile(f + "/Registry.DB"); }, ui::Button::Cancel,
         false},
    };
    // The part about losses is optional. "3 repair(s) made, 1 problem(s) not repaired" leaves the
    // third capture empty, which is read as 0 losses below. This pattern takes the numbers from
    // the text that the user sees, and the lists and the log are then measured against them.
    const QRegularExpression countsPattern("(\\d+) repair\\(s\\) made, (\\d+) problem\\(s\\) not repaired(?:, (\\d+) loss\\(es\\))?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(QString::fromUtf8(c.name).replace(' ', '-').replace(',', ""));
        const QString folder = sampleCopy("Db");
        c.damageIt(folder);
        // The second run works on the folder the first one left, with a new wizard. prepare is not
        // called in between, as it would switch to new folders.
        for (int run = 0; run < (c.again ? 2 : 1); ++run) {
            SCOPED_TRACE(run == 0 ? "first run" : "second run");
            if (run > 0) {
                wizard = std::make_unique<TRepairWizard>();
                wizard->show();
            }
            auto owned = std::make_unique<RepairAnswers>(c.repair);
            // The reference is taken before the pointer is moved away. The object stays where it
            // is, owned by the dialog service, until the previous service is put back at the end
            // of the run.
            RepairAnswers& answers = *owned;
            auto previous = ui::SetDialogService(std::move(owned));
            checkTables(folder);
            const QString step3 = wizard->Step3Status->text();
            const QRegularExpressionMatch counts = countsPattern.match(step3);
            ASSERT_TRUE(counts.hasMatch()) << step3.toStdString();
            const int repaired = counts.captured(1).toInt(), left = counts.captured(2).toInt(),
                      lost = counts.captured(3).isEmpty() ? 0 : counts.captured(3).toInt();
            std::printf("%s, run %d: %s\n", c.name, run + 1, qPrintable(counts.captured(0)));
            // The grid: an Error row for each of the m problems and for nothing else.
            int errorRows = 0, repairedRows = 0;
            QStringList errorReasons;
            for (int i = 0; i < list("Step3List")->topLevelItemCount(); ++i) {
                QTreeWidgetItem* r = list("Step3List")->topLevelItem(i);
                if (r->text(1) == "Repaired") ++repairedRows;
                if (r->text(1) != "Error") continue;
                ++errorRows;
                // The first line of the tool tip names the row's main problem. `contains` is used
                // instead of equality, because an entry of NotRepairedItems may put words of its
                // own around the reason.
                const QString first = r->toolTip(2).trimmed().section('\n', 0, 0);
                // Here all the lines are collected, not just the first, since a counted problem
                // may match a later line of a row's tool tip.
                errorReasons << r->toolTip(2).trimmed().split('\n');
                EXPECT_TRUE(std::any_of(wizard->NotRepairedItems.begin(), wizard->NotRepairedItems.end(),
                                        [&](const QString& item) { return item.contains(first); }))
                    << "an Error row that no problem counts: " << r->text(0).toStdString() << ": " << first.toStdString();
            }
            for (const QString& item : wizard->NotRepairedItems)
                EXPECT_TRUE(std::any_of(errorReasons.begin(), errorReasons.end(),
                                        [&](const QString& reason) { return item.contains(reason); }))
                    << "a problem counted that no Error row shows: " << item.toStdString();
            // The two searches go in opposite directions: no row without a problem, and no problem
            // without a row. The equal numbers then rule out two problems hiding behind one row.
            EXPECT_EQ(errorRows, left);
            if (repaired == 0) {
                EXPECT_EQ(repairedRows, 0);
            }
            EXPECT_FALSE(answers.texts.filter(QRegularExpression(kRepairQuestion)).isEmpty());
            EXPECT_EQ(int(wizard->NotRepairedItems.size()), left) << wizard->NotRepairedItems.join('\n').toStdString();
            EXPECT_EQ(int(wizard->LostItems.size()), lost) << wizard->LostItems.join('\n').toStdString();
            // The log's closing line of a repair says the same; a run without the repair logs
            // each problem (the faults and, for a damaged table, its two lines) and no counts.
            const QStringList closing = logLines().filter("Check and Repair of");
            if (c.repair == ui::Button::Cancel) {
                EXPECT_TRUE(closing.isEmpty());
            } else {
                // Both runs write to the same log, so the second must find two closing lines, and
                // the last of them is its own.
                ASSERT_EQ(closing.size(), run + 1);
                EXPECT_TRUE(closing.last().endsWith(counts.captured(0) + ".")) << closing.last().toStdString();
            }
            // Step 4 names the same count, whatever it says of its own tables first.
            ASSERT_TRUE(testsupport::Click(wizard.get(), "Step3NextBtn"));
            const QString step4 = wizard->Step4Status->text();
            // Problems left come before losses: with 1 problem and 2 losses, the text about the
            // problem is the one required. With neither, Step 4 must not mention Step 3 at all.
            if (left > 0)
                EXPECT_TRUE(step4.contains(QStringLiteral(" %1 problem(s) of Step 3 could not be repaired").arg(left)))
                    << step4.toStdString();
            else if (lost > 0)
                EXPECT_TRUE(step4.contains(QStringLiteral("Step 3 found %1 loss(es)").arg(lost))) << step4.toStdString();
            else
                EXPECT_FALSE(step4.contains("of Step 3")) << step4.toStdString();
            if (c.repair == ui::Button::Cancel) {
                wizard->PageControl->setCurrentWidget(wizard->Step3);
                list("Step3List")->scrollToBottom();  // the settings row is the last
                testsupport::GrabToPng(wizard.get(), QString::fromUtf8(c.name).replace(' ', '_').replace(',', "") + "_step3");
                wizard->PageControl->setCurrentWidget(wizard->Step4);
                testsupport::GrabToPng(wizard.get(), QString::fromUtf8(c.name).replace(' ', '_').replace(',', "") + "_step4");
            }
            // Putting the previous service back destroys the answers of this run, so nothing may
            // read `answers` after this line.
            ui::SetDialogService(std::move(previous));
            if (run > 0) {
                // The first run has mended what could be mended. A second one that still counted
                // repairs would be repeating work or counting it wrongly.
                EXPECT_EQ(repaired, 0);
                wizard->PageControl->setCurrentWidget(wizard->Step3);
                testsupport::GrabToPng(wizard.get(), "repair_wizard_step3_second_run");
            }
        }
    }
}

// Another program has the database open (a table of it): the repair claims the folder before
// its backup and its first repair, is refused, says so, and changes nothing; with the other
// program gone the same repair goes through.
TEST_F(RepairWizardTest, a_database_another_program_has_open_is_not_repaired_and_the_repair_says_so) {
    prepare("in-use");
    const QString folder = sampleCopy("Db");
    cutInHalf(folder + "/Packages.DB");
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Taken after the cut, so the comparison below means that the damaged table was left exactly
    // as the repair found it.
    const QByteArray damaged = bytes(folder + "/Packages.DB");
    // The table held open is not the damaged one. A refusal therefore shows that the repair claims
    // the whole folder, not just the file it wants to mend.
    const auto other = servicestest::holdTableOpen(folder, "Sources.DB");
    ASSERT_TRUE(other);
    {
        auto owned = std::make_unique<RepairAnswers>(ui::Button::No);
        RepairAnswers& answers = *owned;
        auto previous = ui::SetDialogService(std::move(owned));
        checkTables(folder);
        // the answers are read below: keep them while they are
        const auto answered = ui::SetDialogService(std::move(previous));
        EXPECT_FALSE(answers.texts.filter(QRegularExpression(kRepairQuestion)).isEmpty());
        // Required exactly once, and with the advice at the very end of the text: the user must
        // not be told again for each table.
        EXPECT_EQ(answers.texts.filter(QRegularExpression("cannot be repaired now: it is open in another program\\. Close "
                                                          "the database in the other program, then run Check and Repair "
                                                          "again\\.$"))
                      .size(),
                  1)
            << answers.texts.join('\n').toStdString();
        EXPECT_FALSE(wizard->RepairsMade);
        EXPECT_FALSE(wizard->NotRepairedItems.filter("another program has the database open").isEmpty())
            << wizard->NotRepairedItems.join('\n').toStdString();
    }
    EXPECT_EQ(bytes(folder + "/Packages.DB"), damaged);
    EXPECT_TRUE(QDir(folder).entryList({"*.damaged-*"}, QDir::Files).isEmpty());
    // The byte makes the other program let go and end. Waiting for its exit makes sure that the
    // table is closed before the second try, which could otherwise be refused as well.
    other->Send('x');
    ASSERT_EQ(other->Wait(), 0);

    wizard = std::make_unique<TRepairWizard>();
    wizard->show();
    auto owned = std::make_unique<RepairAnswers>(ui::Button::No);
    auto previous = ui::SetDialogService(std::move(owned));
    checkTables(folder);
    ui::SetDialogService(std::move(previous));
    EXPECT_TRUE(wizard->RepairsMade);
    // Changed bytes show that this time the table was rewritten; the only difference from the
    // first try is that the other program has ended.
    EXPECT_NE(bytes(folder + "/Packages.DB"), damaged);
}

TEST_F(RepairWizardTest, step_4_offers_the_rebuild_for_missing_or_damaged_indexes_and_dictionary) {
    const QString folder = sampleCopy("Support");
    QFile::remove(folder + "/PackagesDict.DB");
    damage(folder + "/tsField.db", Damage::Header);
    QStringList rebuilt;
    DialogAnswerer step3;
    // Cancel in Step 3 leaves both damages standing; otherwise there would be nothing left for
    // Step 4 to find and offer.
    step3.ExpectMessage(kRepairQuestion, ui::Button::Cancel, ui::MessageKind::Confirmation);
    // The hook stands in for the full rebuild, notes the folder and reports success. It builds
    // nothing itself, so the repaired word table and dictionary table checked below must come from
    // the wizard's own work.
    wizard->Hooks.FullRebuild = [&](const QString& f) {
        rebuilt << f;
        return true;
    };
    checkTables(folder);
    const QString question = "search indexes or report dictionary tables of this database are missing, damaged or out of date";
    {
        SCOPED_TRACE("declined");
        DialogAnswerer answers;
        answers.ExpectMessage(question, ui::Button::No, ui::MessageKind::Confirmation);
        ASSERT_TRUE(testsupport::Click(wizard.get(), "Step3NextBtn"));
        EXPECT_EQ(page(), wizard->Step4);
        QTreeWidget* rows = list("Step4List");
        ASSERT_EQ(rows->topLevelItemCount(), 6);  // three Views, the branch titles, two dictionary tables
        EXPECT_EQ(row(rows, "Search index of View \"Package\"")->text(1), "Error");
        EXPECT_TRUE(row(rows, "Search index of View \"Package\"")->text(2).contains("PackagesDict.DB"));
        EXPECT_EQ(row(rows, "Report dictionary table \"tsField.db\"")->text(1), "Error");
        EXPECT_EQ(row(rows, "Report dictionary table \"tsTable.db\"")->text(1), "OK");
        EXPECT_EQ(row(rows, "Branch title search index")->text(1), "OK");
        EXPECT_TRUE(usable("Step4CloseBtn"));
        EXPECT_FALSE(wizard->RepairsMade);
        EXPECT_TRUE(rebuilt.isEmpty());
        // Declining must leave the folder alone: no call to the hook, no repair noted, and the
        // missing word table still missing.
        EXPECT_FALSE(QFile::exists(folder + "/PackagesDict.DB"));
    }
    {
        SCOPED_TRACE("accepted");
        DialogAnswerer answers;
        answers.ExpectMessage(question, ui::Button::Yes, ui::MessageKind::Confirmation);
        // Called directly because the wizard already shows Step 4 and the button belongs to the
        // page before it. Going through Next again repeats the check, so the question comes a
        // second time.
        wizard->Step3NextBtnClick();
        QTreeWidget* rows = list("Step4List");
        EXPECT_EQ(row(rows, "Search index of View \"Package\"")->text(1), "Repaired");
        EXPECT_EQ(row(rows, "Report dictionary table \"tsField.db\"")->text(1), "Repaired");
        // This table was sound and must keep its "OK"; "Repaired" is kept for rows that had
        // failed.
        EXPECT_EQ(row(rows, "Report dictionary table \"tsTable.db\"")->text(1), "OK");
        EXPECT_TRUE(wizard->RepairsMade);
        // One rebuild for the whole database, although two rows had failed.
        EXPECT_EQ(rebuilt, QStringList{folder});
        for (const char* file : {"PackagesDict.DB", "tsField.db"})
            EXPECT_EQ(sqlite(folder + "/" + file, "PRAGMA integrity_check"), "ok") << file;
        // The word table was built from the View table's rows again.
        EXPECT_GT(sqlite(folder + "/PackagesDict.DB", "SELECT count(*) FROM \"PackagesDict.DB\"").toInt(), 100);
        EXPECT_TRUE(usable("Step4CloseBtn"));
        EXPECT_FALSE(wizard->Step4NextBtn->isEnabled());
        testsupport::GrabToPng(wizard.get(), "repair_wizard_step4");
    }
}

// A word index that does not index every text field of its View's table (a customisation
// whose rebuild never ran) is not called sound: Step 4 names the fields whose words it
// lacks, and its rebuild makes it index them, keeping the rest of its settings.
TEST_F(RepairWizardTest, step_4_finds_a_search_index_that_lacks_a_field_and_builds_it_again_over_every_field) {
    const QString folder = sampleCopy("Stale");
    // The text fields are read from the table's own definition, so the test follows the sample if
    // its fields change.
    const QStringList fields = core::TextFieldNames(db::ReadTableDef(folder, "Packages.DB"));
    ASSERT_GT(fields.size(), 4);
    const QString left = fields.last();
    // The index is built over all the fields but the last. The resulting file is sound as a
    // database, so an integrity check has nothing to say; only the list of indexed fields shows
    // what is missing.
    core::BuildWordIndex(folder, "Packages.DB", "PackagesDict.DB", fields.mid(0, fields.size() - 1));
    // Makes sure that the fault is really there before the wizard is judged on finding it.
    ASSERT_FALSE(core::WordIndexFieldsProblem(folder, "PackagesDict.DB", "Packages.DB").isEmpty());
    wizard->Hooks.FullRebuild = [](const QString&) { return true; };
    // No answer is prepared for Step 3: it checks the tables themselves, which are intact, so it
    // should have nothing to ask.
    checkTables(folder);
    QTreeWidget* rows = list("Step4List");
    {
        SCOPED_TRACE("declined");
        DialogAnswerer answers;
        answers.ExpectMessage("are missing, damaged or out of date", ui::Button::No, ui::MessageKind::Confirmation);
        ASSERT_TRUE(testsupport::Click(wizard.get(), "Step3NextBtn"));
        EXPECT_EQ(answers.Pending(), 0);
        QTreeWidgetItem* package = row(rows, "Search index of View \"Package\"");
        ASSERT_TRUE(package);
        EXPECT_EQ(package->text(1), "Error");
        EXPECT_EQ(package->text(2), QStringLiteral("The search index \"PackagesDict.DB\" is out of date: the words of the "
                                                   "field(s) \"%1\" of the table \"Packages.DB\" are not in it.")
                                        .arg(left));
        // Even with its tables readable, Step 4 must not call the indexes sound while the words of
        // a field are missing.
        EXPECT_FALSE(wizard->Step4Status->text().contains("are sound")) << wizard->Step4Status->text().toStdString();
        testsupport::GrabToPng(wizard.get(), "repair_wizard_step4_stale_index_found");
    }
    {
        SCOPED_TRACE("accepted");
        DialogAnswerer answers;
        answers.ExpectMessage("are missing, damaged or out of date", ui::Button::Yes, ui::MessageKind::Confirmation);
        wizard->Step3NextBtnClick();
        EXPECT_EQ(answers.Pending(), 0);
    }
    // The row is looked up again instead of using the pointer from before, since the second pass
    // may have filled the list anew.
    QTreeWidgetItem* package = row(rows, "Search index of View \"Package\"");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->text(1), "Repaired");
    EXPECT_FALSE(wizard->Step4Status->text().contains("are sound")) << wizard->Step4Status->text().toStdString();
    EXPECT_TRUE(wizard->RepairsMade);
    EXPECT_EQ(core::WordIndexFieldsProblem(folder, "PackagesDict.DB", "Packages.DB"), QString());
    // The list of fields alone could be put right without indexing anything. This compares the
    // words with the rows of the table, so it proves that the index was really built again.
    EXPECT_EQ(fulltext::WordTableDifference(folder, "Packages.DB", "PackagesDict.DB", fields, 0), QString());
    testsupport::GrabToPng(wizard.get(), "repair_wizard_step4_stale_index");
}

/// The real main window on a copy of the sample database with the wizard installed.
class RepairFromMainWindow : public coretest::SampleMainWindow {
protected:
    void SetUp() override {
        // Comes first, because the lines below need the main window and the folder of the sample
        // that it provides.
        PrepareMainWindow();
        core::RegisterCommand("RepairFromCommandLine", {});
        InstallRepairWizard(form.get());
        core::WriteWinRegString("RecentFiles", "Num", "1");
        core::WriteWinRegString("RecentFiles", "File1", sample);
        // Step 1 fails when the private folder is missing or the network folder cannot be written
        // to, so both are made here before the wizard can run.
        QDir().mkpath(Globals().ProgramFolder + "Private/1");
        Globals().PrivateFolder = Globals().ProgramFolder + "Private/1";
        QDir().mkpath(Globals().ProgramFolder + "Network");
        Globals().NetworkFolder = Globals().ProgramFolder + "Network";
        copyFolder(kBin + "/Template", Globals().ProgramFolder + "Template");
        Globals().TemplateFolder = Globals().ProgramFolder + "Template";
        // The stored paths agree with the globals, so Step 1 has nothing to reset and a run
        // without damage ends with no repairs made.
        core::WriteWinRegString("Paths", "LibraryPath", Globals().LibraryFolder);
        core::WriteWinRegString("Paths", "TemplatePath", Globals().TemplateFolder);
    }
    // Commands, view control and globals are shared by the whole process and would reach into the
    // next test. The window is closed before it is destroyed, and only then are the globals
    // cleared.
    void TearDown() override {
        core::ClearCommands();
        if (form) form->close();
        form.reset();
        ViewControl().Clear();
        Globals().DatabaseOpen = false;
        Globals().CurrentFolder.clear();
    }

    /// Walks the wizard through every step on the sample and closes it on Step 4.
    static void walk(TRepairWizard& w, bool pictures) {
        if (pictures) testsupport::GrabToPng(&w, "repair_wizard_welcome");
        ASSERT_TRUE(testsupport::Click(&w, "StartBtn"));
        ASSERT_TRUE(testsupport::IsUsable(&w, "Step1NextBtn")) << w.Step1Status->text().toStdString();
        ASSERT_TRUE(testsupport::Click(&w, "Step1NextBtn"));
        ASSERT_TRUE(testsupport::Click(&w, "Step2NextBtn"));
        ASSERT_TRUE(testsupport::Click(&w, "Step3NextBtn"));
        EXPECT_EQ(w.PageControl->currentWidget(), w.Step4);
        for (int i = 0; i < w.Step4List->topLevelItemCount(); ++i)
            EXPECT_EQ(w.Step4List->topLevelItem(i)->text(1), "OK") << w.Step4List->topLevelItem(i)->text(0).toStdString();
        ASSERT_TRUE(testsupport::Click(&w, "Step4CloseBtn"));
    }
};

TEST_F(RepairFromMainWindow, repair_switch_runs_the_wizard_and_ends_with_the_restart_message) {
    DialogAnswerer answers;
    QString checked;
    // The program's splash window, as its start-up shows it: gone before the wizard shows.
    QPointer<QWidget> splash = new QWidget;
    splash->setObjectName("SplashScreen");
    splash->show();
    // Starts as true so that a wizard that never opened also fails the check at the end.
    bool splashShown = true;
    answers.ExpectModal<TRepairWizard>([&](TRepairWizard& w) {
        splashShown = splash && splash->isVisible();
        walk(w, true);
        checked = w.Step3Path->text();
    });
    // Nothing was repaired: the message says so, and the program ends as the switch asks.
    answers.ExpectMessage("^No repairs were made\\.\nThe program will shut down now\\.\nYou can run Dossara again "
                          "immediately\\.$",
                          ui::Button::Ok, ui::MessageKind::Information);
    form->SetSplash(splash);
    // The splash window and the switch are handed over before the window is shown, because the
    // start-up that reads them begins with show.
    form->SetParameters({"/REPAIR"});
    form->show();
    // The program works through its event loop here. The hidden main window is the sign that it
    // has shut down, and a minute is allowed for the whole walk with its checks.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !form->isVisible(); }, 60000));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(checked, sample);
    EXPECT_FALSE(Globals().DatabaseOpen);
    EXPECT_FALSE(splashShown);
    delete splash;
}

TEST_F(RepairFromMainWindow, the_last_message_says_what_was_repaired_and_what_was_not) {
    // A View table deleted, the number of Views failing its check value (the Views, and so
    // the missing table, are known only once it is repaired), and a setting of the main
    // window failing its check value (reported, not rewritten).
    ASSERT_TRUE(QFile::remove(sample + "/Sources.DB"));
    // The check value moves by one while the value stays, so the two no longer agree, although the
    // stored number itself is still right.
    EXPECT_EQ(sqlite(sample + "/Registry.DB", "UPDATE \"Registry.DB\" SET CRC = CRC + 1 WHERE Variable = 'ViewCount'"), "");
    // This setting is in no way needed to find the tables. It is the counterpart of the one above:
    // a check value that fails but is reported and left alone.
    EXPECT_EQ(sqlite(sample + "/Registry.DB", "INSERT INTO \"Registry.DB\" (Section, Key1, Key2, Variable, Value, CRC) "
                                              "VALUES ('Forms', 'Main', 'Layout', 'MainPagesWidth', '300', 1)"),
              "");
    DialogAnswerer answers;
    // The answers follow the course of events: the wizard opens, the repair's question comes up
    // while it is open, and the closing message appears after it has been closed.
    answers.ExpectModal<TRepairWizard>([&](TRepairWizard& w) {
        ASSERT_TRUE(testsupport::Click(&w, "StartBtn"));
        ASSERT_TRUE(testsupport::Click(&w, "Step1NextBtn"));
        ASSERT_TRUE(testsupport::Click(&w, "Step2NextBtn"));
        // The three repairs are the number of Views, the table made anew, and the one the pattern
        // of the closing message leaves open as "- .*". The one problem left is the setting.
        EXPECT_TRUE(w.Step3Status->text().startsWith("3 repair(s) made, 1 problem(s) not repaired"))
            << w.Step3Status->text().toStdString();
        ASSERT_TRUE(testsupport::Click(&w, "Step3CloseBtn"));
    });
    answers.ExpectMessage(kRepairQuestion, ui::Button::No, ui::MessageKind::Confirmation);
    answers.ExpectMessage("^Repairs made:\n- The number of Views fails its check value\\. The number of Views has been "
                          "set to the 3 Views stored\\.\n- The table \"Sources.DB\" was missing and has been made anew, "
                          "empty\\.\n- .*\n\nNot repaired:\n- Not repaired: 1 settings fail their check value .*\n\n"
                          // The branches whose records went with the table are named.
                          "Lost: \\d+ branches of View \\d+ have no record in \"Sources\\.DB\"; they are named in the repair "
                          "log\\.\n\n"
                          // And where to get them back.
                          "To get back what was lost, restore the database from a backup copy\\.\n\n"
                          "Dossara must be restarted for the repairs to take effect\\.",
                          ui::Button::Ok, ui::MessageKind::Information);
    // Returns after the closing message has been answered, so the checks below see the final state
    // of the database and the log.
    RunRepairWizard(*form, false);
    EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join('\n').toStdString();
    EXPECT_EQ(sqlite(sample + "/Sources.DB", "SELECT count(*) FROM \"Sources.DB\""), "0");
    const services::TDatabaseCheck after = services::CheckDatabase(sample);
    // Left: the settings reported, and the branches said lost.
    ASSERT_EQ(after.Faults.size(), 2u);
    EXPECT_EQ(after.Faults[0].Kind, services::TDatabaseFault::fkSettings);
    EXPECT_EQ(after.Faults[1].Kind, services::TDatabaseFault::fkBranchesWithoutRecord);
    // No backup was asked for.
    EXPECT_TRUE(QDir(QFileInfo(sample).path()).entryList({"Sample backup *"}, QDir::Dirs).isEmpty());
    // Each fault is logged once, on the line that says what was done about it.
    QFile log(services::TRepairLog(Globals().ProgramFolder).FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const char* fault : {"settings fail their check value", "The number of Views fails its check value"})
        EXPECT_EQ(lines.filter(QString::fromLatin1(fault)).size(), 1) << fault << "\n" << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("Not repaired: 1 settings fail their check value").size(), 1);
}

TEST_F(RepairFromMainWindow, an_open_database_is_closed_first_or_nothing_happens) {
    OpenSample();
    const QString question = "Repairs cannot be done while a database is open\\.\nDo you want to close the database "
                             "and continue with repairs\\?";
    {
        DialogAnswerer answers;
        // Only this question is prepared. After No the wizard must not open, and the database
        // stays open with the window still there.
        answers.ExpectMessage(question, ui::Button::No, ui::MessageKind::Confirmation);
        RunRepairWizard(*form, false);
        EXPECT_TRUE(Globals().DatabaseOpen);
        EXPECT_TRUE(form->isVisible());
    }
    {
        // Nothing repaired and not started from the command line: the program goes on.
        DialogAnswerer answers;
        answers.ExpectMessage(question, ui::Button::Yes, ui::MessageKind::Confirmation);
        answers.ExpectModal<TRepairWizard>([&](TRepairWizard& w) {
            // Looked at from inside the wizard: the database must be closed by the time the wizard
            // appears, not just by the end.
            EXPECT_FALSE(Globals().DatabaseOpen);
            walk(w, false);
        });
        RunRepairWizard(*form, false);
        EXPECT_EQ(answers.Pending(), 0);
        // The database is not opened again after the wizard; the main window stays, ready for the
        // user to open one.
        EXPECT_FALSE(Globals().DatabaseOpen);
        EXPECT_TRUE(form->isVisible());
    }
}

}  // namespace
