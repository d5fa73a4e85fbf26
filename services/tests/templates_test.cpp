// Templates through the real main window on copies of the sample database: File > Save
// database as Template, the Template Library Manager with its package export and delete,
// and the package import wizard, including hostile packages.

#include "services/gui/new_db_wizard.h"
#include "services/gui/picture_editor.h"
#include "services/gui/repair_wizard.h"
#include "services/tests/folder_checks.h"
#include "services/gui/template_import.h"
#include "services/gui/template_manager.h"
#include "services/gui/template_save.h"
#include "services/tests/user_clicks.h"
#include "services/tests/zip_fixtures.h"

#include "core/command_registry.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/gui/customize_hooks.h"
#include "core/gui/explorer.h"
#include "core/gui/qs_search.h"
#include "core/gui/rebuild_forms.h"
#include "core/main_data_mod.h"
#include "core/search_data.h"
#include "core/settings_store.h"
#include "core/tests/sample_main_window.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/view_tables.h"
#include "core/win_registry.h"

#include "fulltext/table/ts_words_table_link.h"

#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/folder_claim.h"
#include "platform/db/table.h"
#include "platform/zip/zip_dll.h"

#include "testsupport/child_process.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QFileInfo>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>
#include "test_paths.h"

namespace {

using testsupport::DialogAnswerer;
using servicestest::sqlite;
using servicestest::copyFolder;
using servicestest::fingerprint;

/// Every row of every table file of a folder, one text per table, for comparing folders.
std::map<QString, QString> tableRows(const QString& folder) {
    // Each table file is queried as an SQLite database whose table bears the file's own name, so
    // the name goes into the query quoted. Ordering by rowid makes row order part of the
    // comparison: two folders with equal rows stored in another order compare unequal.
    std::map<QString, QString> rows;
    // QDir matches name filters without regard to case unless told otherwise, and the map is keyed
    // by the name as it stands on disk. A table that came back from a package with its name in
    // other letter case would therefore count as a difference.
    for (const QString& name : QDir(folder).entryList({"*.db", "*.DB"}, QDir::Files, QDir::Name))
        rows[name] = sqlite(folder + "/" + name, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(name));
    return rows;
}

// A blue picture with a yellow upper left quarter. The bottom-left pixel stays blue, which the
// import test needs, as it expects exactly that colour to become transparent. Tests pass different
// sizes, such as 48 by 40 or 24 by 20, and then recognise a stored picture by its size.
QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, QColor(240, 200, 40));
    return image;
}

// Fixture that gives each test a main window with the sample database open, a template folder and
// a private folder of its own below m_dir, and a template library holding just the row "Blank".
// Tests work by triggering the window's actions and answering the dialogs those open. The rebuild
// hook counts its runs, so tests can check how often a rebuild happened and that its window could
// be closed.
class Templates : public coretest::SampleMainWindow {
protected:
    // The order matters: HOME is redirected before the main window is prepared, the hooks and
    // commands are installed before the sample is opened, and the library is emptied last, when
    // the data module is ready for it.
    void SetUp() override {
        // Kept so that TearDown can put it back. The variable belongs to the whole process, and
        // later tests would otherwise run with a home folder that has been removed.
        savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        // The desktop trash of this test's home (under test mode's data folder).
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        PrepareMainWindow();
        // Both folders lie inside the test's temporary folder. Tests rely on the private folder
        // starting empty: they list the files below it to prove that a wizard's preview files came
        // and went.
        Globals().TemplateFolder = m_dir.filePath("Templates");
        Globals().PrivateFolder = m_dir.filePath("Private");
        QDir().mkpath(Globals().PrivateFolder);
        templates = Globals().TemplateFolder;
        // A real copy on disk, since the library row added at the end of SetUp points at it and
        // tests copy from it, offer it as an import target and count its files.
        copyFolder(QStringLiteral(DOSSARA_SHIPPED_DIR "/Template/Blank"), templates + "/Blank");
        // The two objects refer to each other: the tables are built on the search object, which
        // then gets a plain pointer back to them. Neither pointer owns anything, so both objects
        // must live until TearDown has taken the window and the hooks away.
        search = std::make_unique<TSearchData>(*data);
        tables = std::make_unique<core::ViewTables>(ViewControl(), *data, *search);
        tables->Install();
        search->Tables = tables.get();
        search->Views = &ViewControl();
        // These hooks capture the fixture itself. They sit in an object that outlives the test,
        // which is why TearDown replaces the whole view layer by a fresh one.
        ViewLayer().OpenViewTable = [this](int v) { tables->OpenViewTable(v); };
        ViewLayer().OpenViewDictTable = [this](int v) { tables->OpenViewDictTable(v); };
        core::InstallExplorer(form.get());
        core::InstallSearchCommands(*search, form.get());
        // The program's full rebuild; its "Rebuild" window is closed by the user's click.
        core::Customize().FullRebuild = [this] {
            // The closer has to exist before the rebuild starts, because RebuildDatabase does not
            // return until its window has been closed. Its counts are read afterwards: Closed for
            // a window the click dismissed, Stuck for one that did not take the click.
            servicestest::RebuildCloser closer;
            ++rebuilds;
            core::Customize().FullRebuildSucceeded = core::RebuildDatabase(*search, form.get());
            rebuildsClosedByUser += closer.Closed;
            rebuildsStuck += closer.Stuck;
        };
        InstallTemplateManager(form.get());
        InstallSaveTemplate(form.get());
        InstallNewDatabaseWizard(form.get());
        OpenSample();
        // The library is emptied and filled again so that row counts in the tests start from a
        // known one. With "Blank" as row 1, adding the club template gives 2 rows and importing a
        // package gives 3.
        resetLibrary();
        addTemplate(1, "Blank", templates + "/Blank", "An empty database with one View of notes.", picture(16, 16));
    }
    // Takes things down in the reverse sense of SetUp: first the hooks and commands that point
    // into this fixture, then the window, then the View hooks, and last the tables and the search
    // object. Freeing the search object earlier would leave the window or the tables with a
    // dangling reference.
    void TearDown() override {
        qputenv("HOME", savedHome);
        core::Customize().FullRebuild = {};
        ViewLayer() = TViewLayer{};
        core::ClearCommands();
        if (form) form->close();
        form.reset();
        ViewControl().FreeAllViews = {};
        ViewControl().CreateViewComponents = {};
        ViewControl().ApplyFieldRestructure = {};
        ViewControl().Clear();
        // The tables go before the search object because they were built on a reference to it.
        tables.reset();
        search.reset();
        Globals().DatabaseOpen = false;
        Globals().CurrentFolder.clear();
    }

    // Empties the library through the data module's own table object and closes it again, so that
    // the next user can open it afresh.
    void resetLibrary() {
        db::Table& lib = *data->TemplateLib;
        data->OpenTemplateLib();
        lib.SetIndexName(QString());
        // The loop has no Next because a delete leaves the cursor on the following row. Adding one
        // would skip every second row and leave half the library behind.
        for (lib.First(); !lib.Eof();) lib.Delete();
        lib.Close();
    }
    // Adds one library row and closes the table, so the row is on disk before the manager or
    // library() opens it. The id is the caller's to choose and must be free: SetUp uses 1,
    // makeClubTemplate 2, and the deletion test 3 and 4.
    void addTemplate(int id, const QString& name, const QString& path, const QString& description, const QImage& icon) {
        db::Table& lib = *data->TemplateLib;
        data->OpenTemplateLib();
        lib.Append();
        lib.FieldByName("ID")->SetAsInteger(id);
        lib.FieldByName("Name")->SetAsString(name);
        lib.FieldByName("Path")->SetAsString(path);
        lib.FieldByName("Description")->SetAsString(description);
        // The icon is stored as the bytes of a BMP file. The manager test reads the field back
        // with Qt's BMP decoder to see that a new picture arrived.
        lib.FieldByName("Icon")->SetAsBytes(services::BitmapBytes(icon));
        lib.Post();
        lib.Close();
    }
    /// name -> path of the library's rows.
    std::map<QString, QString> library() {
        // Reads through a table object of its own and not the data module's, so the result is what
        // the file holds and the shared cursor is not moved. The table closes when it leaves
        // scope. Rows with equal names would fall together in the map, and asking for an absent
        // name with [] yields an empty path, so tests of absence use count().
        std::map<QString, QString> rows;
        db::Table lib;
        lib.SetDatabaseName(Globals().LibraryFolder);
        lib.SetTableName("TemplateLib.db");
        lib.Open();
        for (lib.First(); !lib.Eof(); lib.Next()) rows[lib.FieldByName("Name")->AsString()] = lib.FieldByName("Path")->AsString();
        return rows;
    }
    /// Selects the grid row of a template by name.
    static void selectTemplate(TTLManager& m, const QString& name) {
        // Column 1 of the grid holds the name. Selecting the cell makes the manager show that row,
        // and the assertion checks this through the name box; it also catches a name that is not
        // in the grid. A failed assertion leaves just this helper, not the calling test.
        for (int r = 0; r < m.ImgGrid->rowCount(); ++r)
            if (m.ImgGrid->item(r, 1)->text() == name) m.ImgGrid->setCurrentCell(r, 1);
        ASSERT_EQ(m.TemplateName->text(), name);
    }
    // Runs the manager from its menu action to its close. The handler is registered before the
    // action is triggered, because the trigger returns only after the modal window has ended, so
    // `fill` must close the manager itself. Nothing may be pending afterwards: an expected
    // question that was never asked fails here, with the prompts that did appear printed.
    void runManager(DialogAnswerer& answers, std::function<void(TTLManager&)> fill) {
        answers.ExpectModal<TTLManager>(std::move(fill));
        ASSERT_TRUE(testsupport::TriggerAction(form.get(), "A_TLManager"));
        EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join('\n').toStdString();
    }
    /// A template folder of the sample's 11 files and a help file: 12 files.
    QString makeClubTemplate() {
        // The folder is a full copy of the open sample, so it is a working database that shares no
        // file with it. The help file is the one thing the sample lacks; tests use it to recognise
        // this folder, in an imported copy or in the trash. The colon in the name is deliberate,
        // as it cannot go into a package's file name unchanged.
        const QString club = templates + "/Club";
        copyFolder(sample, club);
        ziptest::WriteFile(club + "/Club.hlp", ziptest::RepositoryText(4000));
        addTemplate(2, "Club: Members", club, "The members of a club.\nOne line each.", picture(48, 40));
        return club;
    }

    QByteArray savedHome;
    QString templates;
    // Declared ahead of the tables, so that members destroyed in reverse order would also free the
    // tables first, as TearDown does explicitly.
    std::unique_ptr<TSearchData> search;
    std::unique_ptr<core::ViewTables> tables;
    // Counts runs of the rebuild hook over the whole test. A test with several saves compares
    // against the count it noted before each one.
    int rebuilds = 0;
    int rebuildsClosedByUser = 0;
    int rebuildsStuck = 0;  ///< "Rebuild" windows whose Close the user could not click
};

TEST_F(Templates, export_packs_every_file_under_its_bare_name_and_import_gives_the_same_tables) {
    const QString club = makeClubTemplate();
    // The number the rest of the test builds on: 14 files of the folder plus FileList.txt,
    // Image.bmp and Desc.txt make the 17 entries that the message and the archive listing must
    // show.
    ASSERT_EQ(QDir(club).entryList(QDir::Files).size(), 14);
    // Taken before the export, to prove at the end that the export only read the template folder.
    const QStringList before = fingerprint(club);
    const QString out = m_dir.filePath("Out");
    QDir().mkpath(out);
    // The file name comes from the template's name "Club: Members" with the colon replaced by an
    // underscore and the blank kept.
    const QString zip = out + "/Club_ Members.zip";
    const QString imported = m_dir.filePath("Imported/Club");

    DialogAnswerer answers;
    runManager(answers, [&](TTLManager& m) {
        ASSERT_EQ(m.ImgGrid->rowCount(), 2);
        EXPECT_EQ(m.ImgGrid->item(0, 1)->text(), "Blank");
        selectTemplate(m, "Club: Members");
        EXPECT_EQ(m.DBPath->text(), club);
        EXPECT_EQ(m.DescMemo->toPlainText(), "The members of a club.\nOne line each.");
        EXPECT_FALSE(m.A_Save->isEnabled());
        grab(&m, "template_manager");
        // Answers are queued ahead of the action that needs them: triggering the export does not
        // return until the folder choice and the closing message have been dealt with.
        answers.ExpectFolder(out);
        answers.ExpectMessage("^Template export complete - 17 files were compressed\\.$", ui::Button::Ok,
                              ui::MessageKind::Information);
        ASSERT_TRUE(testsupport::TriggerAction(&m, "A_Export"));

        // The import wizard opens on top of the manager, so its handler is registered from inside
        // the manager's handler and runs nested in it.
        answers.ExpectModal<TTemplateImportWizard>([&](TTemplateImportWizard& w) {
            EXPECT_FALSE(w.NextBtn->isEnabled());
            grab(&w, "template_import_start");
            w.ZipPath->setText(zip);
            ASSERT_TRUE(testsupport::Click(&w, "NextBtn"));
            ASSERT_EQ(w.Pages->currentWidget(), w.NewTemplatePage);
            // The wizard knows nothing of the name in the library; it proposes one from the
            // package's file name, underscore included. Description and picture come out of the
            // package itself.
            EXPECT_EQ(w.TemplateName->text(), "Club_ Members");
            EXPECT_EQ(w.DescMemo->toPlainText(), "The members of a club.\nOne line each.");
            EXPECT_EQ(w.Picture().size(), QSize(48, 40));
            // Shown as the library shows it: the picture's transparent colour (its bottom-left
            // pixel) lets the page through, no magenta square.
            const QImage shown = w.TemplateImage->pixmap().toImage();
            ASSERT_FALSE(shown.isNull());
            EXPECT_EQ(qAlpha(shown.pixel(0, shown.height() - 1)), 0);
            // A folder of its own, named after the package, below the template folder.
            EXPECT_EQ(w.TemplateFolder->text(), templates + "/" + QFileInfo(zip).fileName().section(u'.', 0, 0));
            grab(&w, "template_import_new");
            // Name and folder are changed from the proposals to show that the typed values count.
            // Neither "Imported" nor "Imported/Club" exists yet, so one Yes has to create both
            // levels.
            w.TemplateName->setText("Imported Club");
            w.TemplateFolder->setText(imported);
            answers.ExpectMessage("^Folder \".*\" does not exist - do you want to create it\\?$", ui::Button::Yes);
            ASSERT_TRUE(testsupport::Click(&w, "FinishBtn"));
        });
        ASSERT_TRUE(testsupport::TriggerAction(&m, "A_Import"));
        // After the import the manager stands on the new row and the grid has grown from 2 rows to
        // 3.
        EXPECT_EQ(m.TemplateName->text(), "Imported Club");
        EXPECT_EQ(m.ImgGrid->rowCount(), 3);
        testsupport::TriggerAction(&m, "A_Close");
    });
    EXPECT_EQ(answers.Messages().at(0).helpContext, 10148);

    // The archive: 17 entries under bare names, the list of the 14 files, a picture.
    ASSERT_TRUE(ziptest::HaveProgram("unzip"));
    // This listing mode of unzip prints one entry name per line and nothing else, so the lines can
    // be counted and compared as they are. A separate program reads the archive, which tests the
    // format and not just the agreement of export and import.
    const ziptest::RunResult list = ziptest::RunProgram("unzip", {"-Z1", zip});
    ASSERT_EQ(list.exitCode, 0) << list.output.toStdString();
    const QStringList entries = list.output.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(entries.size(), 17);
    for (const QString& e : entries) EXPECT_FALSE(e.contains('/')) << e.toStdString();
    QStringList expected = QDir(club).entryList(QDir::Files);
    expected << "FileList.txt" << "Image.bmp" << "Desc.txt";
    // Both lists are sorted the same way because the order of entries in the archive is not part
    // of the test. The comparison after it still minds letter case.
    expected.sort(Qt::CaseInsensitive);
    QStringList got = entries;
    got.sort(Qt::CaseInsensitive);
    EXPECT_EQ(got, expected);
    QProcess unzip;
    // The entry is piped out as raw bytes, which keeps its line ends as they were stored.
    unzip.start("unzip", {"-p", zip, "FileList.txt"});
    unzip.waitForFinished();
    const QByteArray fileList = unzip.readAllStandardOutput();
    // As many bare line feeds as CR LF pairs means that no line ends in a lone line feed. There
    // are 14 lines and not 17, since the list names the template's files and leaves out the three
    // the package adds.
    EXPECT_EQ(fileList.count("\r\n"), 14);
    EXPECT_EQ(fileList.count('\n'), 14);
    QStringList listed = QString::fromUtf8(fileList).split("\r\n", Qt::SkipEmptyParts);
    listed.sort(Qt::CaseInsensitive);
    QStringList clubFiles = QDir(club).entryList(QDir::Files);
    clubFiles.sort(Qt::CaseInsensitive);
    EXPECT_EQ(listed, clubFiles);
    // The same process object runs three times in turn; each run must have finished before the
    // next start.
    unzip.start("unzip", {"-p", zip, "Image.bmp"});
    unzip.waitForFinished();
    EXPECT_EQ(QImage::fromData(unzip.readAllStandardOutput(), "BMP").size(), QSize(48, 40));
    unzip.start("unzip", {"-p", zip, "Desc.txt"});
    unzip.waitForFinished();
    // The memo's line feed becomes CR LF in the package, and the last line gets one too.
    EXPECT_EQ(unzip.readAllStandardOutput(), "The members of a club.\r\nOne line each.\r\n");
    // The template folder was never written.
    EXPECT_EQ(fingerprint(club), before);

    // The import: the same tables, the package files gone, the library row added.
    EXPECT_EQ(tableRows(imported), tableRows(club));
    EXPECT_EQ(fingerprint(imported).filter("Club.hlp"), before.filter("Club.hlp"));
    // Again 14 files: the three package files served the import and were not left among the
    // template's own.
    EXPECT_EQ(QDir(imported).entryList(QDir::Files).size(), 14);
    EXPECT_EQ(library()["Imported Club"], imported);
    // The preview files went with the wizard.
    EXPECT_EQ(ziptest::FilesBelow(Globals().PrivateFolder), QStringList());
}

// Without windows: a child forked from a process that has painted windows could not paint.
TEST(TemplateExport, a_killed_export_leaves_nothing_once_the_next_program_starts_and_exports) {
    // A plain test without the fixture, so no window is ever made here. The child stops half-way
    // through an export and is killed; this process then plays the next program to start.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString club = dir.filePath("Club");
    copyFolder(QStringLiteral(DOSSARA_SHIPPED_DIR "/Sample"), club);
    const QString out = dir.filePath("Out");
    QDir().mkpath(out);
    // Where programs take their private folders at start-up.
    const QString programs = dir.filePath("Programs");
    // Used by both the child and this process, so the second export aims at the very archive name
    // the killed one was writing.
    auto exportClub = [&](TQuorrel& zip) {
        return services::ExportTemplatePackage(zip, club, "Club", picture(16, 16), "The members of a club.", out);
    };
    testsupport::ChildProcess child([&](int, int toParent) {
        QString privateFolder = programs;
        // The argument is changed in place: the common folder goes in and the program's own
        // numbered folder below it comes out, such as Programs/1.
        if (!core::SetPrivateDirectory(privateFolder)) return 1;
        Globals().PrivateFolder = privateFolder;
        TQuorrel zip;
        int started = 0;
        zip.OnProgress = [&](TQuorrel*, ProgrType type, const QString&, std::int64_t) {
            // The counter rises only for file starts, because the first condition ends the test
            // for other events. At the third start two files have been packed and the third has
            // been announced, so the archive is certainly incomplete.
            if (type != ProgrType::ptFileStart || ++started != 3) return;
            (void)!::write(toParent, "k", 1);
            // The child must never leave this loop by itself. If it went on, the export would
            // finish and clean up, and there would be no leftovers to test.
            for (;;) ::pause();  // killed here, with the package files made and the archive half written
        };
        exportClub(zip);
        return 0;
    });
    ASSERT_TRUE(child.started());
    // Blocks until the child reports that it has reached its stopping point. Without this wait the
    // kill could come before any file was made.
    ASSERT_EQ(child.Receive(), 'k');
    // Every working file of the export is inside the program's private folder.
    const QStringList working = ziptest::FilesBelow(programs);
    EXPECT_EQ(working.filter(QRegularExpression("^1/package-\\w+/(FileList\\.txt|Image\\.bmp|Desc\\.txt)$")).size(), 3)
        << working.join(' ').toStdString();
    child.Kill();
    // A child ended by a signal is reported as the negative signal number, so this tells a kill
    // from an ordinary exit.
    EXPECT_EQ(child.Wait(), -SIGKILL);

    // The next program to start takes the killed one's private folder and empties it; its
    // export into the same folder removes the half-written archive the killed one left.
    const QString before = Globals().PrivateFolder;
    QString next = programs;
    ASSERT_TRUE(core::SetPrivateDirectory(next));
    // Getting number 1 again shows that the dead program's folder counts as free. The listing
    // after it includes hidden files and allows nothing but the new program's own temporary
    // folder.
    EXPECT_EQ(next, programs + "/1");
    EXPECT_EQ(QDir(next).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"Temp.1"}));
    Globals().PrivateFolder = next;
    TQuorrel zip;
    const services::TExportOutcome again = exportClub(zip);
    EXPECT_EQ(again.Written, again.Count);
    // Hidden files are listed too, since the archive is written under a hidden name until it is
    // complete. The finished package must be the only thing left.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"Club.zip"}));
    core::ReleasePrivateDirectory();
    // The private folder is a global setting that later tests in this process use as well, so it
    // goes back to what it was.
    Globals().PrivateFolder = before;
    EXPECT_EQ(QDir(programs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Without windows, as above. Two programs were running: one is killed while it writes a
// package archive, makes a backup copy of a database and shows an import's preview; the
// other still runs with work of its own. The next program to start clears what the killed
// one left (the half-written archive and its note, the half-made backup folder, its private
// folder with the preview) and keeps every file of the running one.
TEST(TemplateExport, leftovers_of_a_killed_program_go_at_the_next_start_and_a_running_programs_work_stays) {
    // Called before the children are forked, so that they and this process have the cleaners
    // alike. Unlike in the test above, nothing is exported again here: the start of the next
    // program has to remove the half-written archive by itself.
    services::InstallPackageCleaners();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString club = dir.filePath("Club");
    copyFolder(QStringLiteral(DOSSARA_SHIPPED_DIR "/Sample"), club);
    const QString out = dir.filePath("Out");
    QDir().mkpath(out);
    const QString programs = dir.filePath("Programs");
    const QString before = Globals().PrivateFolder;

    // Work of a program: a backup folder being made (marked incomplete) and a preview
    // folder in its private folder; `name` tells them apart.
    auto startWork = [&](const QString& name, std::vector<std::unique_ptr<core::UnfinishedWork>>& notes) {
        const QString backup = dir.filePath(name + " backup 20260101-120000");
        QDir().mkpath(backup);
        notes.push_back(std::make_unique<core::UnfinishedWork>(core::kUnfinishedFolder, backup));
        // Opening a temporary file object for writing and dropping it at once leaves an empty
        // file, which is all the marker needs to be.
        QFile(backup + "/.dossara-incomplete").open(QIODevice::WriteOnly);
        // Closed, and so flushed to disk, when the function returns. That is before the child
        // reports to the parent, which can rely on finding the file.
        QFile part(backup + "/Registry.DB");
        part.open(QIODevice::WriteOnly);
        part.write("half a table");
        QDir().mkpath(Globals().PrivateFolder + "/preview-" + name);
        QFile(Globals().PrivateFolder + "/preview-" + name + "/Image.bmp").open(QIODevice::WriteOnly);
    };
    auto program = [&](const QString& name, bool exportToo) {
        // The returned function outlives this call, so the name and the flag are captured by
        // value; as references they would dangle. Everything else belongs to the test body, which
        // lasts longer than both children.
        return [&, name, exportToo](int, int toParent) {
            QString privateFolder = programs;
            if (!core::SetPrivateDirectory(privateFolder)) return 1;
            Globals().PrivateFolder = privateFolder;
            std::vector<std::unique_ptr<core::UnfinishedWork>> notes;
            startWork(name, notes);
            // The program that is to survive just holds its work and waits. The other goes on into
            // an export and stops at its third file, as in the test above.
            if (!exportToo) {
                (void)!::write(toParent, "r", 1);
                for (;;) ::pause();
            }
            TQuorrel zip;
            int started = 0;
            zip.OnProgress = [&](TQuorrel*, ProgrType type, const QString&, std::int64_t) {
                if (type != ProgrType::ptFileStart || ++started != 3) return;
                (void)!::write(toParent, "k", 1);
                for (;;) ::pause();  // killed here, the archive half written
            };
            services::ExportTemplatePackage(zip, club, "Club", picture(16, 16), "The members of a club.", out);
            return 0;
        };
    };
    // The children are started one after the other, each awaited before the next. This makes the
    // folder numbers certain: the program to be killed has Programs/1 and the running one
    // Programs/2, which the checks below depend on.
    testsupport::ChildProcess killed(program("Killed", true));
    ASSERT_TRUE(killed.started());
    ASSERT_EQ(killed.Receive(), 'k');
    testsupport::ChildProcess running(program("Running", false));
    ASSERT_TRUE(running.started());
    ASSERT_EQ(running.Receive(), 'r');
    // The archive grows under this hidden name and gets its real one when complete. Checking that
    // it exists now keeps the later check for an empty folder from passing for want of anything to
    // remove.
    ASSERT_TRUE(QFileInfo::exists(out + "/.Club.zip.writing"));
    killed.Kill();
    EXPECT_EQ(killed.Wait(), -SIGKILL);
    // Taken by the running program: its folder, its backup, its preview.
    auto filesOf = [&](const QString& folder) { return ziptest::FilesBelow(folder); };
    // A list of the running program's files, to be compared unchanged after the next program has
    // cleaned up. It is first checked to hold the preview, so that the comparison is not between
    // two empty lists.
    const QStringList runningFiles = filesOf(programs + "/2");
    ASSERT_FALSE(runningFiles.filter("preview-Running").isEmpty()) << runningFiles.join(' ').toStdString();

    // The next program takes the killed one's folder and clears what its notes name.
    QString next = programs;
    ASSERT_TRUE(core::SetPrivateDirectory(next));
    Globals().PrivateFolder = next;
    EXPECT_EQ(next, programs + "/1");
    EXPECT_EQ(QDir(next).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"Temp.1"}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Killed backup 20260101-120000")));
    // Not even Club.zip may be here: the export never finished, and nothing has exported since.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The running program's work is all there.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Running backup 20260101-120000/Registry.DB")));
    EXPECT_EQ(filesOf(programs + "/2"), runningFiles);
    core::ReleasePrivateDirectory();

    // Once it has ended too, the next start clears its folder and removes it.
    running.Kill();
    EXPECT_EQ(running.Wait(), -SIGKILL);
    // The variable was overwritten with Programs/1 by the earlier call, so it needs the common
    // folder again before it is passed in.
    next = programs;
    ASSERT_TRUE(core::SetPrivateDirectory(next));
    Globals().PrivateFolder = next;
    EXPECT_EQ(next, programs + "/1");
    // The new program takes number 1, yet number 2 has to go as well. The clean-up thus covers the
    // folders of other ended programs and not just the one being taken over.
    EXPECT_FALSE(QFileInfo::exists(programs + "/2"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Running backup 20260101-120000")));
    core::ReleasePrivateDirectory();
    Globals().PrivateFolder = before;
    EXPECT_EQ(QDir(programs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(Templates, import_refuses_unreadable_packages_and_hostile_entries_stay_inside_the_folder) {
    const QByteArray bmp = services::BitmapBytes(picture(32, 32));
    // Builds an archive directly from names and contents, which allows entries that an export
    // would never produce, and returns its path for the wizard's input box.
    auto package = [&](const QString& file, std::vector<ziptest::RawEntry> entries) {
        ziptest::WriteFile(m_dir.filePath(file), ziptest::BuildArchive(entries));
        return m_dir.filePath(file);
    };
    // Has a picture and a file list but no Desc.txt, which is enough for the package to be
    // refused.
    const QString noDesc = package("nodesc.zip", {{"Image.bmp", bmp}, {"FileList.txt", "Registry.DB\r\n"}});
    const QString notZip = m_dir.filePath("text.zip");
    ziptest::WriteFile(notZip, "this is no zip archive");
    // Besides one ordinary table file, the entries try three ways out of the target folder: a
    // leading "..", an absolute path, and a path that climbs out after a subfolder. The file list
    // names one of them too. The file name mixes letter case and has a second dot, to test the
    // proposed template name.
    const QString hostile = package(
        "HOSTILE members.v2.zip",
        {{"Image.bmp", bmp},
         {"Desc.txt", "Arrives from elsewhere.\r\n"},
         {"FileList.txt", "Registry.DB\r\n../escape.txt\r\n"},
         {"Registry.DB", "not really a table"},
         {"../escape.txt", "outside"},
         {"/tmp/dossara-template-escape.txt", "absolute"},
         {"sub/../../up.txt", "up"}});
    // The outer folder is made here and the inner one is left to the import. An entry that climbed
    // one level, such as "../escape.txt", would land in the outer folder, where the listing at the
    // end would show it.
    const QString outer = m_dir.filePath("outer");
    const QString inner = outer + "/inner";
    QDir().mkpath(outer);

    DialogAnswerer answers;
    runManager(answers, [&](TTLManager& m) {
        answers.ExpectModal<TTemplateImportWizard>([&](TTemplateImportWizard& w) {
            // The three kinds, an incomplete package, a file that is no archive and a path without
            // a file, all get the same message and leave the wizard on its first page, ready for
            // the next try.
            for (const QString& bad : {noDesc, notZip, m_dir.filePath("missing.zip")}) {
                SCOPED_TRACE(bad.toStdString());
                w.ZipPath->setText(bad);
                answers.ExpectMessage("^The specified ZIP file cannot be read, or is not a valid Dossara template "
                                      "package file\\.$",
                                      ui::Button::Ok, ui::MessageKind::Error);
                testsupport::Click(&w, "NextBtn");
                EXPECT_EQ(w.Pages->currentWidget(), w.StartPage);
            }
            // Next shows the preview; Back removes its files.
            w.ZipPath->setText(hostile);
            testsupport::Click(&w, "NextBtn");
            ASSERT_EQ(w.Pages->currentWidget(), w.NewTemplatePage);
            // "HOSTILE members.v2.zip" is cut at its first dot, and each word gets a capital
            // followed by small letters.
            EXPECT_EQ(w.TemplateName->text(), "Hostile Members");
            // The picture must be unpacked for the preview. One copy is expected, so going back
            // and forward again may not pile up preview files.
            EXPECT_EQ(ziptest::FilesBelow(Globals().PrivateFolder).filter("Image.bmp").size(), 1);
            testsupport::Click(&w, "BackBtn");
            EXPECT_EQ(ziptest::FilesBelow(Globals().PrivateFolder), QStringList());
            testsupport::Click(&w, "NextBtn");
            ASSERT_EQ(w.Pages->currentWidget(), w.NewTemplatePage);
            // A folder another template uses, and the open database, are refused before
            // anything is extracted.
            w.TemplateFolder->setText(templates + "/Blank");
            answers.ExpectMessage("^A template named .* is already in folder", ui::Button::Ok);
            testsupport::Click(&w, "FinishBtn");
            w.TemplateFolder->setText(sample);
            answers.ExpectMessage("^The database path you specified is the same as the path of the database you have "
                                  "open\\.",
                                  ui::Button::Ok, ui::MessageKind::Error);
            testsupport::Click(&w, "FinishBtn");
            // The count stays at 9, so the refusal came before any entry was written into the
            // other template's folder.
            EXPECT_EQ(QDir(templates + "/Blank").entryList(QDir::Files).size(), 9);
            // The hostile entries land inside the folder or nowhere; the listed escape is
            // not accepted as a file of the template.
            w.TemplateFolder->setText(inner);
            answers.ExpectMessage("does not exist - do you want to create it", ui::Button::Yes);
            answers.ExpectMessage("^At least one required file is missing or could not be extracted from the template ZIP "
                                  "file\\. The imported template may not be usable\\.$",
                                  ui::Button::Ok, ui::MessageKind::Warning);
            testsupport::Click(&w, "FinishBtn");
        });
        ASSERT_TRUE(testsupport::TriggerAction(&m, "A_Import"));
        EXPECT_EQ(m.TemplateName->text(), "Hostile Members");
        testsupport::TriggerAction(&m, "A_Close");
    });
    QStringList below = ziptest::FilesBelow(outer);
    // The listing may name the inner folder itself as well as what lies in it. Anything else below
    // the outer folder has escaped.
    for (const QString& f : below) EXPECT_TRUE(f == "inner" || f.startsWith("inner/")) << f.toStdString();
    EXPECT_TRUE(below.contains("inner/Registry.DB"));
    EXPECT_FALSE(below.contains("inner/FileList.txt"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/dossara-template-escape.txt"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("escape.txt")));
    EXPECT_EQ(library()["Hostile Members"], inner);
    for (const ui::MessageRequest& r : answers.Messages())
        if (r.text.startsWith("The specified ZIP")) {
            EXPECT_EQ(r.helpContext, 10149);
        }
    // The missing-file warning is the last message of the run, so it is found at the end of the
    // list.
    EXPECT_EQ(answers.Messages().back().helpContext, 10150);
}

// A package of more table files than a database holds (a hostile one) is refused as such
// before anything is extracted, and the folder made for it goes again.
TEST_F(Templates, a_package_of_more_tables_than_a_database_holds_is_refused_as_such) {
    // The list names a single table, while the archive holds many more. The refusal therefore has
    // to come from counting the archive's entries and not from trusting the list.
    std::vector<ziptest::RawEntry> entries = {{"Image.bmp", services::BitmapBytes(picture(32, 32))},
                                              {"Desc.txt", "Too many tables.\r\n"},
                                              {"FileList.txt", "T0000.db\r\n"}};
    // The loop includes its upper bound, so there is one table file more than the limit, the
    // smallest number that must be refused. Names run T0000.db, T0001.db and so on, and one byte
    // of content is enough, as nothing is to be unpacked.
    for (int i = 0; i <= db::kMaxDatabaseTables; ++i) entries.push_back({QStringLiteral("T%1.db").arg(i, 4, 10, QChar(u'0')).toUtf8(), "x"});
    const QString zipFile = m_dir.filePath("Many Tables.zip");
    ziptest::WriteFile(zipFile, ziptest::BuildArchive(entries));
    const QString outer = m_dir.filePath("many");
    const std::map<QString, QString> libraryBefore = library();
    DialogAnswerer answers;
    runManager(answers, [&](TTLManager& m) {
        answers.ExpectModal<TTemplateImportWizard>([&](TTemplateImportWizard& w) {
            w.ZipPath->setText(zipFile);
            testsupport::Click(&w, "NextBtn");
            ASSERT_EQ(w.Pages->currentWidget(), w.NewTemplatePage);
            // Neither level of this path exists. The import creates both after the Yes and has to
            // remove both again, which the check on the upper folder verifies.
            w.TemplateFolder->setText(outer + "/tables");
            answers.ExpectMessage("does not exist - do you want to create it", ui::Button::Yes);
            answers.ExpectMessage(QStringLiteral("^The template cannot be imported: the template ZIP file holds more "
                                                 "tables than a database can hold \\(at most %1\\)\\. Nothing was "
                                                 "extracted")
                                      .arg(db::kMaxDatabaseTables),
                                  ui::Button::Ok, ui::MessageKind::Error);
            testsupport::Click(&w, "FinishBtn");
            // After the refusal the wizard stays on its page, so the test has to cancel it to get
            // back to the manager.
            EXPECT_EQ(w.Pages->currentWidget(), w.NewTemplatePage);
            testsupport::Click(&w, "CancelBtn");
        });
        ASSERT_TRUE(testsupport::TriggerAction(&m, "A_Import"));
        testsupport::TriggerAction(&m, "A_Close");
    });
    EXPECT_FALSE(QFileInfo::exists(outer));
    EXPECT_EQ(library(), libraryBefore);
}

TEST_F(Templates, a_package_that_finds_no_room_on_the_disk_is_not_added_and_leaves_no_file_behind) {
    // The package's files are more than the disk takes: the import says the disk is full,
    // adds nothing to the library and takes away what it unpacked; with room again, the same
    // Finish imports it whole.
    const QByteArray bmp = services::BitmapBytes(picture(32, 32));
    // The two files ask for 150 KB and 90 KB of text, 240 KB together, against the 100 KB of room
    // granted below. The first file by itself is already too large.
    const QString zipFile = m_dir.filePath("Reading Circle.zip");
    ziptest::WriteFile(zipFile, ziptest::BuildArchive({{"Image.bmp", bmp},
                                                      {"Desc.txt", "The books a reading circle has read.\r\n"},
                                                      {"FileList.txt", "Circle.hlp\r\nNotes.txt\r\n"},
                                                      {"Circle.hlp", ziptest::RepositoryText(150 * 1024)},
                                                      {"Notes.txt", ziptest::RepositoryText(90 * 1024)}}));
    const QString folder = m_dir.filePath("circle");
    DialogAnswerer answers;
    runManager(answers, [&](TTLManager& m) {
        answers.ExpectModal<TTemplateImportWizard>([&](TTemplateImportWizard& w) {
            w.ZipPath->setText(zipFile);
            testsupport::Click(&w, "NextBtn");
            ASSERT_EQ(w.Pages->currentWidget(), w.NewTemplatePage);
            w.TemplateFolder->setText(folder);
            answers.ExpectMessage("does not exist - do you want to create it", ui::Button::Yes);
            answers.ExpectMessage("^The template cannot be imported: There is not enough space on the disk\\. Nothing was "
                                  "added to the template library\\.",
                                  ui::Button::Ok, ui::MessageKind::Error);
            // The limit is set just around this one Finish and lifted with -1 straight afterwards.
            // It is a setting of the zip code and not of the wizard, so leaving it in place would
            // affect every later extraction in the process.
            zipdll::testing::SetExtractRoom(100 * 1024);
            testsupport::Click(&w, "FinishBtn");
            zipdll::testing::SetExtractRoom(-1);
            EXPECT_TRUE(w.isVisible());
            // The folder made for the import went with what was unpacked into it.
            EXPECT_FALSE(QFileInfo::exists(folder));
            EXPECT_EQ(library().count("Reading Circle"), 0u);
            // With room again: the folder is made again.
            answers.ExpectMessage("does not exist - do you want to create it", ui::Button::Yes);
            // The folder question comes a second time because the failed try removed the folder.
            // Nothing else is typed in again: the wizard has kept its fields.
            testsupport::Click(&w, "FinishBtn");
        });
        ASSERT_TRUE(testsupport::TriggerAction(&m, "A_Import"));
        testsupport::TriggerAction(&m, "A_Close");
    });
    EXPECT_EQ(library()["Reading Circle"], folder);
    // Just the two listed files; picture, description and file list do not remain in the imported
    // folder.
    EXPECT_EQ(ziptest::FilesBelow(folder), (QStringList{"Circle.hlp", "Notes.txt"}));
}

TEST_F(Templates, a_package_whose_file_cannot_be_unpacked_is_not_added_and_leaves_nothing) {
    // A file of the package fails its check when unpacked (its stored bytes were changed
    // after it was packed): nothing is added, nothing stays, not even the folder made for it.
    const QByteArray bmp = services::BitmapBytes(picture(32, 32));
    const QByteArray notes = ziptest::RepositoryText(4000);
    QByteArray archive = ziptest::BuildArchive({{"Image.bmp", bmp},
                                                {"Desc.txt", "The books a reading circle has read.\r\n"},
                                                {"FileList.txt", "Notes.txt\r\n"},
                                                {"Notes.txt", notes}});
    // Finds the file's contents inside the archive by their first 64 bytes. This works because
    // they are stored there unchanged; were they compressed, the search would fail and the
    // assertion would stop the test.
    const qsizetype at = archive.indexOf(notes.left(64));
    ASSERT_GE(at, 0);
    // Flips one bit of the eleventh byte; a letter "a" (0x61), for instance, would become "A"
    // (0x41). The length and the archive's structure stay intact, so the package opens and
    // previews normally and the damage shows only when the file's checksum is tested.
    archive[at + 10] = char(archive[at + 10] ^ 0x20);
    const QString zipFile = m_dir.filePath("Reading Circle.zip");
    ziptest::WriteFile(zipFile, archive);
    const QString folder = m_dir.filePath("Circles/circle");
    DialogAnswerer answers;
    runManager(answers, [&](TTLManager& m) {
        answers.ExpectModal<TTemplateImportWizard>([&](TTemplateImportWizard& w) {
            w.ZipPath->setText(zipFile);
            testsupport::Click(&w, "NextBtn");
            ASSERT_EQ(w.Pages->currentWidget(), w.NewTemplatePage);
            w.TemplateFolder->setText(folder);
            answers.ExpectMessage("does not exist - do you want to create it", ui::Button::Yes);
            answers.ExpectMessage("^The template cannot be imported: at least one file could not be extracted from the "
                                  "template ZIP file\\. Nothing was added to the template library\\.$",
                                  ui::Button::Ok, ui::MessageKind::Error);
            testsupport::Click(&w, "FinishBtn");
            EXPECT_TRUE(w.isVisible());
            // The failed Finish leaves the wizard open, so the test closes it; otherwise the
            // manager's action would never return.
            w.reject();
        });
        ASSERT_TRUE(testsupport::TriggerAction(&m, "A_Import"));
        testsupport::TriggerAction(&m, "A_Close");
    });
    EXPECT_EQ(library().count("Reading Circle"), 0u);
    // The target was Circles/circle with neither level present, so the upper folder must be gone
    // too.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("Circles")));
}

TEST_F(Templates, the_manager_checks_what_is_saved_and_refuses_to_close_with_changes) {
    makeClubTemplate();
    const QString noDatabase = m_dir.filePath("Empty");
    QDir().mkpath(noDatabase);
    DialogAnswerer answers;
    runManager(answers, [&](TTLManager& m) {
        // Add starts a new row in edit mode. Until it is saved or cancelled, deleting and moving
        // to another row are switched off.
        ASSERT_TRUE(testsupport::TriggerAction(&m, "A_Add"));
        EXPECT_TRUE(m.A_Save->isEnabled());
        EXPECT_FALSE(m.A_Delete->isEnabled());
        EXPECT_FALSE(m.ImgGrid->isEnabled());
        struct Case {
            QString path, name, message;
            int helpContext;
        };
        // Each case breaks one rule and expects its own message and help page. A name of one blank
        // counts as empty, and "club: MEMBERS" clashes with "Club: Members", so names are compared
        // without regard to case. The third case also uses a folder that is taken, which shows
        // that the name is checked before the folder.
        const Case cases[] = {
            {"", "New", "^You must enter a template path\\.$", 10091},
            {noDatabase, "New", "^The folder referred to by the template path does not contain a Dossara database\\.$",
             10095},
            {templates + "/Club", " ", "^You must enter a template name\\.$", 10092},
            {sample, "club: MEMBERS", "^There is already a template named", 10093},
            {templates + "/Club", "Another", "is already in folder", 10094},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message.toStdString());
            m.DBPath->setText(c.path);
            m.TemplateName->setText(c.name);
            answers.ExpectMessage(c.message, ui::Button::Ok);
            testsupport::TriggerAction(&m, "A_Save");
            EXPECT_EQ(answers.Messages().back().helpContext, c.helpContext);
            // A refused save must not drop the entry: the row stays in edit mode, and the next
            // case simply overwrites its fields.
            EXPECT_TRUE(m.A_Save->isEnabled());
        }
        // The last case has left the row unsaved, so Close must be refused and the window stay
        // open.
        answers.ExpectMessage("^You must save or cancel your changes before you can continue\\.$", ui::Button::Ok,
                              ui::MessageKind::Error);
        testsupport::TriggerAction(&m, "A_Close");
        EXPECT_TRUE(m.isVisible());
        EXPECT_EQ(answers.Messages().back().helpContext, 10067);

        // The path is typed with a superfluous "/./" at its end. The library must hold it in plain
        // form, which is checked after the manager has closed.
        m.DBPath->setText(sample + "/./");
        m.TemplateName->setText("Sample packages");
        m.DescMemo->setPlainText("Debian packages by section.");
        testsupport::TriggerAction(&m, "A_Save");
        EXPECT_FALSE(m.A_Save->isEnabled());
        EXPECT_EQ(m.TemplateName->text(), "Sample packages");
        EXPECT_EQ(m.ImgGrid->rowCount(), 3);

        // Editing the shown row, then cancelling, puts the row back.
        m.TemplateName->setText("Renamed");
        EXPECT_TRUE(m.A_Cancel->isEnabled());
        testsupport::TriggerAction(&m, "A_Cancel");
        EXPECT_EQ(m.TemplateName->text(), "Sample packages");
        // Moves away from the saved row to "Blank", the one template that may be neither deleted
        // nor asked for help, as its folder has no help file.
        testsupport::TriggerAction(&m, "A_First");
        EXPECT_EQ(m.TemplateName->text(), "Blank");
        answers.ExpectMessage("^You cannot delete the blank template\\.$", ui::Button::Ok, ui::MessageKind::Error);
        testsupport::TriggerAction(&m, "A_Delete");
        EXPECT_EQ(answers.Messages().back().helpContext, 10096);
        answers.ExpectMessage("^No help is available for that template\\.$", ui::Button::Ok);
        testsupport::TriggerAction(&m, "A_TemplateHelp");
        testsupport::TriggerAction(&m, "A_Last");
        EXPECT_EQ(m.TemplateName->text(), "Sample packages");
        // A new picture from the Graphic Loader's pop-up menu puts the row in edit mode.
        answers.ExpectModal<TLoadGraphic>([&](TLoadGraphic& d) {
            // The clipboard is filled inside the handler, right before the paste that needs it.
            // The size of 24 by 20 differs from those of the other pictures, so it identifies this
            // one when the library is read later.
            QApplication::clipboard()->setImage(picture(24, 20));
            d.PU_Edit->findChild<QAction*>("PU_Paste")->trigger();
            EXPECT_EQ(d.StatusBar->currentMessage(), "Image from clipboard");
            testsupport::Click(&d, "OKBtn");
        });
        QTest::mouseDClick(m.TemplateImage, Qt::LeftButton);
        EXPECT_TRUE(m.A_Save->isEnabled());
        testsupport::TriggerAction(&m, "A_Save");
        EXPECT_FALSE(m.A_Save->isEnabled());
        testsupport::TriggerAction(&m, "A_Close");
    });
    {
        // Reads the icon through a separate table object after the manager has closed, to see what
        // was really saved. The braces close the table before library() opens the same file.
        db::Table lib;
        lib.SetDatabaseName(Globals().LibraryFolder);
        lib.SetTableName("TemplateLib.db");
        lib.Open();
        ASSERT_TRUE(lib.Locate("Name", {"Sample packages"}));
        EXPECT_EQ(QImage::fromData(lib.FieldByName("Icon")->AsBytes(), "BMP").size(), QSize(24, 20));
    }
    EXPECT_EQ(library()["Sample packages"], sample);
    EXPECT_EQ(library().size(), 3u);
}

TEST_F(Templates, deleting_keeps_a_folder_in_use_and_sends_any_other_to_the_trash) {
    const QString club = makeClubTemplate();
    // Two folders that must survive although their template is deleted: the open database's own,
    // and one that the user has among the favourites.
    addTemplate(3, "Open one", sample, "Points at the open database.", picture(32, 32));
    const QString favourite = m_dir.filePath("Favourite");
    copyFolder(templates + "/Blank", favourite);
    addTemplate(4, "Favourite one", favourite, "A favourite database.", picture(32, 32));
    // Favourites are kept as a count and numbered name and path pairs. They are written before the
    // manager opens, so that the delete finds them.
    core::WriteWinRegInt("Favorites", "Count", 1);
    core::WriteWinRegString("Favorites", "Name1", "Mine");
    core::WriteWinRegString("Favorites", "Path1", favourite);
    DialogAnswerer answers;
    runManager(answers, [&](TTLManager& m) {
        for (const char* name : {"Open one", "Favourite one"}) {
            selectTemplate(m, name);
            answers.ExpectMessage("so it is kept: only the template is removed from the library", ui::Button::Yes,
                                  ui::MessageKind::Confirmation);
            testsupport::TriggerAction(&m, "A_Delete");
        }
        selectTemplate(m, "Club: Members");
        // Asked twice: No must leave the folder alone, and the same question answered Yes must
        // then remove it.
        answers.ExpectMessage("^Deleted templates cannot be recovered\\.\n\nAre you sure you want to delete this "
                              "template\\?$",
                              ui::Button::No, ui::MessageKind::Confirmation);
        testsupport::TriggerAction(&m, "A_Delete");
        EXPECT_TRUE(QFileInfo::exists(club));
        answers.ExpectMessage("^Deleted templates cannot be recovered\\.", ui::Button::Yes, ui::MessageKind::Confirmation);
        testsupport::TriggerAction(&m, "A_Delete");
        // Of the four rows three have been removed, the two kept folders' rows included, which
        // leaves "Blank".
        EXPECT_EQ(m.ImgGrid->rowCount(), 1);
        testsupport::TriggerAction(&m, "A_Close");
    });
    EXPECT_EQ(answers.Messages().at(0).helpContext, 10097);
    EXPECT_TRUE(QFileInfo::exists(sample + "/Registry.DB"));
    EXPECT_TRUE(QFileInfo::exists(favourite + "/Registry.DB"));
    EXPECT_FALSE(QFileInfo::exists(club));
    // The trash holds it.
    bool trashed = false;
    // Searches the whole temporary folder, hidden folders included, because HOME and with it the
    // trash lie below it. Club.hlp exists only in the deleted template, so finding it under a path
    // with "Trash" shows that the folder was moved and not destroyed.
    for (QDirIterator it(m_dir.path(), {"Club.hlp"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        trashed = trashed || it.next().contains("Trash");
    EXPECT_TRUE(trashed);
    EXPECT_EQ(library().size(), 1u);
}

/// What another program (a child process) meets when it opens the table `file` of `folder`:
/// "opened", "held" (refused: another program claims the folder), "missing" or "failed".
QString otherProgramOpens(const QString& folder, const QString& file) {
    // A separate process is needed, since the claim on a folder is meant to hold off other
    // programs. The child can hand back just an exit code, so the outcome is coded as 0 to 3 and
    // turned into a word by the parent.
    testsupport::ChildProcess other([folder, file](int, int) {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(file);
        try {
            t.Open();
            return 0;
        } catch (const db::EDBEngineError& e) {
            if (e.Code() == db::ErrorCode::kTableLocked) return 1;
            return e.Code() == db::ErrorCode::kTableNotFound ? 2 : 3;
        }
    });
    // The last branch also takes in a child that ended by a signal, whose result is negative.
    switch (other.Wait()) {
    case 0: return QStringLiteral("opened");
    case 1: return QStringLiteral("held");
    case 2: return QStringLiteral("missing");
    default: return QStringLiteral("failed");
    }
}

// Delete claims the template's folder before its question and holds it until the folder is
// gone: a program that opens the template's database while the question shows is held off
// (and so never works in a folder about to go to the trash); answered No, Escape or the close
// box, the folder stays and opens again. A program that has it open already keeps it: the
// question says so and only the library row goes.
TEST_F(Templates, delete_holds_the_folder_from_its_question_until_it_is_gone) {
    // The three ways to leave the question. None stands for closing it without pressing a button
    // and must count as No.
    struct Case {
        const char* name;
        ui::Button answer;
        bool removed;
    };
    const Case cases[] = {
        {"Yes", ui::Button::Yes, true},
        {"No", ui::Button::No, false},
        {"Escape or the close box", ui::Button::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made afresh for each case, as the case before either deleted the folder or cleared it
        // away at its end.
        const QString club = makeClubTemplate();
        QString during;
        DialogAnswerer answers;
        runManager(answers, [&](TTLManager& m) {
            selectTemplate(m, "Club: Members");
            // The callback runs while the question is on the screen, which is the moment under
            // test: the other program must be held off before the user has answered anything.
            answers.ExpectMessage("^Deleted templates cannot be recovered\\.\n\nAre you sure you want to delete this "
                                  "template\\?$",
                                  c.answer, ui::MessageKind::Confirmation,
                                  [&] { during = otherProgramOpens(club, "Registry.DB"); });
            testsupport::TriggerAction(&m, "A_Delete");
            testsupport::TriggerAction(&m, "A_Close");
        });
        EXPECT_EQ(during, "held");
        EXPECT_EQ(QFileInfo::exists(club), !c.removed);
        EXPECT_EQ(library().count("Club: Members"), c.removed ? 0u : 1u);
        // Asked again after the manager has closed. "opened" proves that a No gives up the claim;
        // a forgotten claim would still report "held".
        EXPECT_EQ(otherProgramOpens(club, "Registry.DB"), c.removed ? "missing" : "opened");
        if (!c.removed) {
            // Taken away for the next case.
            resetLibrary();
            addTemplate(1, "Blank", templates + "/Blank", "An empty database with one View of notes.", picture(16, 16));
            QDir(club).removeRecursively();
        }
    }

    // Open in another program before Delete: kept, the other program's next write lands.
    const QString club = makeClubTemplate();
    // The child keeps the registry table open and waits in the middle, so the delete happens while
    // the folder is in use. It writes only after the parent's signal, which comes when the manager
    // has closed.
    testsupport::ChildProcess other([club](int in, int out) {
        db::Table registry;
        registry.SetDatabaseName(club);
        registry.SetTableName("Registry.DB");
        registry.Open();
        testsupport::ChildProcess::ChildSend(out, 'o');
        testsupport::ChildProcess::ChildReceive(in);
        core::WriteSettingsRow(registry, "Wizards", "Other", "Control", "Saved", "TRUE");
        return 0;
    });
    ASSERT_EQ(other.Receive(), 'o');
    DialogAnswerer answers;
    runManager(answers, [&](TTLManager& m) {
        selectTemplate(m, "Club: Members");
        answers.ExpectMessage("open here or in another program.*so it is kept: only the template is removed",
                              ui::Button::Yes, ui::MessageKind::Confirmation);
        testsupport::TriggerAction(&m, "A_Delete");
        testsupport::TriggerAction(&m, "A_Close");
    });
    EXPECT_EQ(library().count("Club: Members"), 0u);
    other.Send('s');
    EXPECT_EQ(other.Wait(), 0);
    // The value is read from the folder's own file: the late write reached the kept database and
    // not a copy that had been moved away from under the program.
    EXPECT_EQ(sqlite(club + "/Registry.DB", "SELECT Value FROM \"Registry.DB\" WHERE Key1 = 'Other'"), "TRUE");
}

// Where the user has no trash folder (no data folder to hold one), Delete never makes a
// trash elsewhere (on the folder's volume, in the working folder, which is the open
// database's): it asks whether to delete the folder for good instead, and No keeps it.
TEST_F(Templates, delete_without_a_trash_folder_asks_and_puts_nothing_beside_the_database) {
    const QString club = makeClubTemplate();
    // Hidden entries are included in both listings, since a trash folder made beside the data
    // would have a hidden name.
    const QStringList databaseBefore = QDir(sample).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QStringList templatesBefore = QDir(templates).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // No data folder: a file stands where the trash's data folder would be made.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + "/Trash";
    // With a plain file in the way, no folder can be created at this path, and the delete finds no
    // trash to use.
    QDir(trash).removeRecursively();
    { QFile blocker(trash); ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); }
    QDir::setCurrent(sample);  // the open database's folder, as the program has it
    DialogAnswerer answers;
    runManager(answers, [&](TTLManager& m) {
        selectTemplate(m, "Club: Members");
        // Two questions follow each other: Yes to the delete itself, then No to deleting for good.
        // The second callback checks that the claim on the folder is still held between them.
        answers.ExpectMessage("^Deleted templates cannot be recovered", ui::Button::Yes, ui::MessageKind::Confirmation);
        answers.ExpectMessage("cannot be moved to the trash: you have no trash folder it can go to\\.\n\nDo you want "
                              "to delete it for good\\?",
                              ui::Button::No, ui::MessageKind::Confirmation,
                              [&] { EXPECT_EQ(otherProgramOpens(club, "Registry.DB"), "held"); });
        testsupport::TriggerAction(&m, "A_Delete");
        testsupport::TriggerAction(&m, "A_Close");
    });
    // The blocking file goes once the manager has closed. The rest checks that No changed nothing:
    // folder, library row and both listings are as before, and the folder can be opened again.
    QFile::remove(trash);
    EXPECT_TRUE(QFileInfo::exists(club + "/Registry.DB"));
    EXPECT_EQ(library().count("Club: Members"), 1u);
    EXPECT_EQ(QDir(sample).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), databaseBefore);
    EXPECT_EQ(QDir(templates).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), templatesBefore);
    EXPECT_EQ(otherProgramOpens(club, "Registry.DB"), "opened");
}

/// The branches of `folder`'s Hierarchy.DB as "NodeID ParentNodeID" lines.
QString tree(const QString& folder) {
    return sqlite(folder + "/Hierarchy.DB", "SELECT NodeID, ParentNodeID FROM \"Hierarchy.DB\" ORDER BY NodeID");
}

/// The tree the template should hold: each branch of a kept View below its nearest ancestor
/// of a kept View, computed by a recursive query over the source's Hierarchy.DB.
QString predictedTree(const QString& folder, const QString& keptTypes) {
    // Starts with each kept branch and its parent and climbs while the parent is not kept. Take 1
    // (type 0) at the root, 2 (type 1) below 1 and 3 (type 2) below 2. Keeping type 2 climbs
    // (3,2), (3,1), (3,0) and gives "3 0". Keeping 0 and 2 stops at (3,1), as 1 is kept, and gives
    // "1 0" and "3 1". The last condition drops the steps in between.
    return sqlite(folder + "/Hierarchy.DB",
                  QStringLiteral("WITH RECURSIVE up(id, p) AS ("
                                 " SELECT NodeID, ParentNodeID FROM \"Hierarchy.DB\" WHERE NodeType IN (%1)"
                                 " UNION ALL SELECT up.id, h.ParentNodeID FROM up JOIN \"Hierarchy.DB\" h ON h.NodeID = up.p"
                                 " WHERE h.NodeType NOT IN (%1))"
                                 " SELECT id, p FROM up WHERE p = 0 OR p IN"
                                 " (SELECT NodeID FROM \"Hierarchy.DB\" WHERE NodeType IN (%1)) ORDER BY id")
                      .arg(keptTypes));
}

TEST_F(Templates, save_as_template_keeps_the_ticked_views_and_moves_their_branches_up) {
    struct Case {
        const char* folder;
        std::vector<int> ticked;
    };
    // The numbers are View indexes, which are also the node types in Hierarchy.DB. The first case
    // drops every level above the packages; the second drops the middle one.
    const Case cases[] = {{"Packages only", {2}}, {"Sections and packages", {0, 2}}};
    QStringList dataTables;
    for (int v = 0; v < ViewControl().GetViewCount(); ++v) dataTables << ViewControl().GetViewTableName(v);
    // The table names below are picked by View index, so the order is pinned here. Another order
    // in the sample would make the later checks look at the wrong tables.
    ASSERT_EQ(dataTables, QStringList({"Sections", "Sources", "Packages"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = m_dir.filePath(QLatin1String(c.folder));
        // The fixture's counter goes on across the cases, so each case compares with the value at
        // its own start.
        const int rebuildsBefore = rebuilds;
        DialogAnswerer answers;
        answers.ExpectModal<TSaveTemplate>([&](TSaveTemplate& d) {
            servicestest::ShowModalAsExec(d);
            ASSERT_EQ(d.CopyViewList->count(), 3);
            EXPECT_EQ(d.CopyViewList->item(0)->text(), ViewControl().GetViewName(0));
            // Refusals first: the open database's folder, a name in use.
            d.DBPath->setText(sample);
            d.TemplateName->setText("New");
            answers.ExpectMessage("^The database path you specified is the same", ui::Button::Ok, ui::MessageKind::Error);
            testsupport::Click(&d, "OKBtn");
            EXPECT_EQ(answers.Messages().back().helpContext, 10128);
            d.DBPath->setText(folder);
            d.TemplateName->setText("BLANK");
            answers.ExpectMessage("^There is already a template named", ui::Button::Ok);
            testsupport::Click(&d, "OKBtn");
            d.TemplateName->setText(QLatin1String(c.folder));
            d.Description->setPlainText("Made from the sample.");
            for (int v : c.ticked) d.CopyViewList->item(v)->setCheckState(Qt::Checked);
            grab(&d, "save_template");
            answers.ExpectMessage("does not exist - do you want to create it", ui::Button::Yes);
            testsupport::Click(&d, "OKBtn");
            EXPECT_EQ(d.Status->text(), "Done");
        });
        ASSERT_TRUE(testsupport::TriggerAction(form.get(), "A_FileSaveTemplate"));
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(rebuilds, rebuildsBefore + 1);
        EXPECT_EQ(rebuildsStuck, 0);
        EXPECT_EQ(rebuildsClosedByUser, rebuilds);

        QStringList kept;
        // The kept types become a list for the query, such as "0,2".
        for (int v : c.ticked) kept << QString::number(v);
        const QString predicted = predictedTree(sample, kept.join(','));
        // An empty prediction would match an empty result and prove nothing, so it is ruled out
        // first.
        EXPECT_FALSE(predicted.isEmpty());
        EXPECT_EQ(tree(folder), predicted);
        // Emptied Views keep only the row of their index settings.
        for (int v = 0; v < 3; ++v) {
            const bool ticked = std::find(c.ticked.begin(), c.ticked.end(), v) != c.ticked.end();
            const QString table = dataTables[v];
            // A ticked View keeps as many rows as the sample has, and an unticked one has none.
            EXPECT_EQ(sqlite(folder + "/" + table + ".DB", QStringLiteral("SELECT count(*) FROM \"%1.DB\"").arg(table)),
                      ticked ? sqlite(sample + "/" + table + ".DB", QStringLiteral("SELECT count(*) FROM \"%1.DB\"").arg(table))
                             : "0");
            if (!ticked) {
                EXPECT_EQ(sqlite(folder + "/" + table + "Dict.DB", QStringLiteral("SELECT count(*) FROM \"%1Dict.DB\"").arg(table)),
                          "1");
            }
        }
        // No word of a dropped record is left: every word of every word table occurs in
        // what the template keeps.
        QString keptText = sqlite(folder + "/Hierarchy.DB", "SELECT NodeName FROM \"Hierarchy.DB\"");
        for (int v : c.ticked)
            keptText += sqlite(folder + "/" + dataTables[v] + ".DB", QStringLiteral("SELECT * FROM \"%1.DB\"").arg(dataTables[v]));
        keptText = keptText.toLower();
        int words = 0;
        QStringList strays;
        for (const QString& dict : QDir(folder).entryList({"*Dict.DB", "*Dict.db"}, QDir::Files)) {
            for (const QString& w : sqlite(folder + "/" + dict, QStringLiteral("SELECT tsWord FROM \"%1\"").arg(dict)).split('\n')) {
                // The dictionaries also hold one row for their index settings under a fixed word.
                // It is no word of the data and is passed over.
                if (w.isEmpty() || w == TtsWordsTableLink::PropertiesWord()) continue;
                ++words;
                // A plain substring test in lower case. It can miss a stray word that happens to
                // be part of a kept one, but it never reports a word that is really there.
                if (!keptText.contains(w.toLower())) strays << dict + ": " + w;
            }
        }
        // Makes sure the dictionaries were filled at all; with no words to check, the test for
        // strays would pass by itself.
        EXPECT_GT(words, 100);
        EXPECT_TRUE(strays.isEmpty()) << strays.mid(0, 20).join(", ").toStdString();
        // The library row, and the open database open again; the template is no recent file.
        EXPECT_EQ(library()[QLatin1String(c.folder)], folder);
        EXPECT_TRUE(Globals().DatabaseOpen);
        EXPECT_EQ(Globals().CurrentFolder, sample);
        EXPECT_FALSE(services::IsLiveDatabaseFolder(folder));
    }
}

}  // namespace

namespace {

TEST_F(Templates, the_wizards_that_rebuild_run_to_their_end_through_their_buttons) {
    // Each wizard shown modal as the program shows it and driven by the user's clicks: its
    // "Rebuild" window must take the click on Close and hand back to the wizard.
    {
        SCOPED_TRACE("New database from an existing database");
        const QString copy = m_dir.filePath("Empty copy");
        DialogAnswerer answers;
        answers.ExpectModal<TNewDBWizard>([&](TNewDBWizard& w) {
            servicestest::ShowModalAsExec(w);
            // Clicks here go through ClickAsUser and not the plain Click helper, because the point
            // is whether a window shown modally really receives them.
            ASSERT_TRUE(servicestest::ClickAsUser(w.ExistingBtn));
            w.DBPath2New->setText(copy);
            answers.ExpectMessage("does not exist - do you want to create it", ui::Button::Yes);
            // Answering No leaves the sample as the open database, which the second part of the
            // test needs.
            answers.ExpectMessage("^The new database has been created\\. Do you want to open the new database now\\?$",
                                  ui::Button::No, ui::MessageKind::Confirmation);
            ASSERT_TRUE(servicestest::ClickAsUser(w.Create2Btn));
            EXPECT_EQ(w.result(), QDialog::Accepted);
        });
        ASSERT_TRUE(testsupport::TriggerAction(form.get(), "A_FileNew"));
        EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join('\n').toStdString();
        EXPECT_EQ(rebuilds, 1);
        EXPECT_EQ(rebuildsStuck, 0);
        EXPECT_EQ(rebuildsClosedByUser, 1);
        // The new database takes over the structure but no branch, so its tree is empty.
        EXPECT_EQ(sqlite(copy + "/Hierarchy.DB", "SELECT count(*) FROM \"Hierarchy.DB\""), "0");
        EXPECT_EQ(Globals().CurrentFolder, sample);
    }
    {
        SCOPED_TRACE("Check and Repair, Step 4");
        Globals().NetworkFolder = m_dir.filePath("Network");
        QDir().mkpath(Globals().NetworkFolder);
        // The repair wizard is given the same library and template folders through the stored
        // settings as through the globals, and the sample as the one recent file.
        core::WriteWinRegString("Paths", "LibraryPath", Globals().LibraryFolder);
        core::WriteWinRegString("Paths", "TemplatePath", Globals().TemplateFolder);
        core::WriteWinRegString("RecentFiles", "Num", "1");
        core::WriteWinRegString("RecentFiles", "File1", sample);
        // One table is taken away so that there is something to repair: this is what brings up the
        // question about missing search tables and, with it, the second rebuild.
        ASSERT_TRUE(QFile::remove(sample + "/tsTable.db"));
        DialogAnswerer answers;
        answers.ExpectMessage("^Repairs cannot be done while a database is open", ui::Button::Yes,
                              ui::MessageKind::Confirmation);
        answers.ExpectModal<TRepairWizard>([&](TRepairWizard& w) {
            servicestest::ShowModalAsExec(w);
            ASSERT_TRUE(servicestest::ClickAsUser(w.StartBtn));
            ASSERT_TRUE(servicestest::ClickAsUser(w.Step1NextBtn)) << w.Step1Status->text().toStdString();
            // Favourites and templates are left out, so the wizard goes on with the sample alone.
            w.ShowFavorites->setChecked(false);
            w.ShowTemplates->setChecked(false);
            ASSERT_TRUE(servicestest::ClickAsUser(w.Step2NextBtn));
            ASSERT_TRUE(servicestest::ClickAsUser(w.Step3NextBtn));
            EXPECT_EQ(w.PageControl->currentWidget(), w.Step4);
            ASSERT_TRUE(servicestest::ClickAsUser(w.Step4CloseBtn));
            // Leaving by the Close button of the last step reports Rejected. This is the normal
            // end here and does not cancel the repair offered afterwards.
            EXPECT_EQ(w.result(), QDialog::Rejected);
        });
        answers.ExpectMessage("search indexes or report dictionary tables of this database are missing", ui::Button::Yes,
                              ui::MessageKind::Confirmation);
        answers.ExpectMessage("^Repairs made:\n- The search indexes and the report dictionary were rebuilt\\.\n\nDossara "
                              "must be restarted for the repairs to take effect\\.",
                              ui::Button::Ok, ui::MessageKind::Information);
        RunRepairWizard(*form, false);
        EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join('\n').toStdString();
        // One rebuild from the first part plus one from this repair. Each of the two windows must
        // have been closed by a click.
        EXPECT_EQ(rebuilds, 2);
        EXPECT_EQ(rebuildsStuck, 0);
        EXPECT_EQ(rebuildsClosedByUser, 2);
        // Hierarchy.db and the three Views.
        EXPECT_EQ(sqlite(sample + "/tsTable.db", "SELECT count(*) FROM \"tsTable.db\""), "4");
    }
}

}  // namespace
