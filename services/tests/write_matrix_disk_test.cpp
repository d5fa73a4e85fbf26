// The write matrix on a full disk: every writing operation, run with little or no room left,
// either does its work or tells the user that the disk is full ("There is not enough space on
// the disk."), and leaves nothing half made behind.
//
// The cases come from a generator with a fixed seed over this grammar:
//  - the operation: Save As into a new folder and over another database, a new database
//    from a template (the Getting Started wizard) and as an empty copy of another, Save as
//    template (its copy and clean-up), a template package's export and import, Check and
//    Repair of a table cut short, a global update, adding a branch with its record, saving
//    a note, rebuilding the search indexes, and adding a field to a View;
//  - the room: the table layer's full-device hook (a full device, and room for 0, 4 KB,
//    16 KB and 64 KB of growth), or a small real file system (a tmpfs of the test's own)
//    with 0, 16 KB, 70 KB, 128 KB, 256 KB and 1 MB left, where the system's own ENOSPC meets
//    every write of the program (not only the table layer's);
//  - the state of the database: as made; after its search indexes were rebuilt from the
//    menu and a branch was added; or grown to 2,000 more books (titles: lines of the
//    project's documents), whose word counts beside its word tables are larger than the
//    room the write check asks for, so that a copy meets the full disk on such a file.
// What the cases check: an operation that did not do its work said that the disk is full in
// what it showed or reported, and never an engine's I/O error; no partial file, side folder,
// note, mark or lock file stays, no empty folder the operation made, no library row without
// its template and no template without its row, no ".damaged" file when nothing was
// repaired; the database opens whole.
// Left out: two programs at once (the two-program tests), edits through the View window
// and moves and deletes through the explorer (core's write matrix, with the same hook), and
// kills (the cases at the end of this file and the copies' own matrix).

#include "services/database_copy.h"
#include "services/gui/database_repair.h"
#include "services/gui/new_db_wizard.h"
#include "services/gui/save_db.h"
#include "services/gui/startup_wizard.h"
#include "services/gui/template_import.h"
#include "services/gui/template_manager.h"
#include "services/gui/template_save.h"
#include "services/quorrel.h"
#include "services/repair_log.h"

#include "core/global_update.h"
#include "core/globals.h"
#include "core/gui/last_resort.h"
#include "core/main_data_mod.h"
#include "core/startup.h"
#include "core/system_helpers.h"
#include "core/tests/customisations.h"
#include "core/tests/record_operations.h"
#include "core/tests/sample_database.h"
#include "core/tests/small_database.h"
#include "core/view_tables.h"

#include "platform/db/copy_mark.h"
#include "platform/db/fault_injection.h"
#include "platform/db/guards.h"
#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/run_guarded.h"
#include "testsupport/child_process.h"
#include "testsupport/fault_sweep.h"
#include "testsupport/small_volume.h"
#include "testsupport/widget_helpers.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QListWidget>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "test_paths.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>

namespace diskmatrix {

const QString kDiskFull = QStringLiteral("There is not enough space on the disk.");

/// Messages kept (OK to each, Yes to each question: make the folder, use it); the
/// wizards' windows are filled by `OnModal`.
class Answers : public coretest::RecordedMessages {
public:
    ui::Button Message(const ui::MessageRequest& request) override {
        coretest::RecordedMessages::Message(request);
        return request.kind == ui::MessageKind::Confirmation ? ui::Button::Yes : ui::Button::Ok;
    }
    int ExecModal(QObject& dialog) override {
        auto* d = qobject_cast<QDialog*>(&dialog);
        if (OnModal) OnModal(dialog);
        return d ? d->result() : 0;
    }
    std::function<void(QObject&)> OnModal;
};

/// The folders of one case, all on one disk.
struct Layout {
    QString root;      ///< the disk's folder
    QString db;        ///< the database the operations work on
    QString library;   ///< TemplateLib.db
    QString tpl;       ///< a template of the library (the small database)
    QString out;       ///< where copies, templates and packages go
    QString package;   ///< a package of the template, for the import
    QString priv;      ///< the program's private folder
};

/// What an operation did: its work done, and what it showed or reported to the user.
struct Said {
    bool done = false;
    QStringList texts;
};

/// The open database of the session operations.
struct Session {
    TViewControl views;
    std::unique_ptr<TMainDataMod> module;
    QObject searchData;
    std::unique_ptr<core::ViewTables> tables;
    explicit Session(const QString& folder) {
        module = std::make_unique<TMainDataMod>(nullptr, &views);
        tables = std::make_unique<core::ViewTables>(views, *module, searchData);
        tables->Install();
        module->ConnectDatabase(folder);
        views.LoadViewDefinitions();
        for (int i = 0; i < views.GetViewCount(); ++i) tables->OpenViewTable(i);
    }
    ~Session() {
        try {
            tables->FreeAllViews();
            views.Clear();
            module->DisconnectDatabase();
        } catch (const std::exception&) {
        }
        core::SetSettingsTable(nullptr);
    }
};

struct Operation {
    const char* name;
    std::function<Said(const Layout&, Answers&, const std::function<void()>& starve)> run;
};

/// Runs `body` as the program runs an event handler: what it raises is shown by the
/// last-resort handler, which names a full disk.
bool asTheProgramDoes(const std::function<bool()>& body) {
    bool done = false;
    if (!core::RunLastResort([&] { done = body(); })) return false;
    return done;
}

Said sessionOperation(const Layout& l, Answers& answers, const std::function<void()>& starve,
                      const std::function<bool(Session&)> body) {
    Said said;
    {
        Session s(l.db);
        starve();
        said.done = asTheProgramDoes([&] { return body(s); });
        coretest::FaultHooks::Disarm();
    }
    said.texts = answers.texts;
    return said;
}

/// The room levels and a copy made under them: a failed copy's text is what its window quotes.
Said copyOutcome(const services::TCopyOutcome& outcome, const Answers& answers) {
    Said said{outcome.Success, answers.texts};
    if (!outcome.Success) said.texts << outcome.Text;
    return said;
}

QImage picture() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    return image;
}

/// File > Save database as: the open database `db` into `target`, through the dialog.
Said saveAs(const QString& db, const QString& target, Answers& a, const std::function<void()>& starve) {
    Globals().CurrentFolder = db;
    a.OnModal = [&](QObject& o) {
        auto& d = dynamic_cast<TSaveDB&>(o);
        d.DBPath->setText(target);
        d.OKBtnClick();
    };
    QString path;
    bool openNew = false;
    starve();
    Said said;
    said.done = SaveDatabaseAs(path, openNew);
    said.texts = a.texts;
    return said;
}

const Operation kOperations[] = {
    {"Save As into a new folder",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         return saveAs(l.db, l.out + "/Copy/Of the books", a, starve);
     }},
    {"Save As over another database",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         coretest::CopyFolder(l.tpl, l.out + "/Other");
         return saveAs(l.db, l.out + "/Other", a, starve);
     }},
    {"a new database from a template (Getting Started)",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         TMainDataMod data;
         data.ConnectLibrary(l.library);
         a.OnModal = [&](QObject& o) {
             auto& w = dynamic_cast<TStartupWizard&>(o);
             w.show();
             testsupport::Click(&w, "NewDBBtn");
             w.TemplateList->setCurrentRow(0);
             w.DBPath->setText(l.out + "/New/Database");
             starve();
             w.CreateBtnClick();
         };
         QString folder;
         Said said;
         said.done = RunStartupWizard(data, folder) && !folder.isEmpty();
         coretest::FaultHooks::Disarm();
         data.DisconnectLibrary();
         said.texts = a.texts;
         return said;
     }},
    {"a new database as an empty copy",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         const services::MadeFolders made(l.out + "/Empty");
         QDir().mkpath(l.out + "/Empty");  // as the wizard's folder check makes it
         starve();
         const services::TCopyOutcome outcome = services::CopyDatabaseEmpty(l.db, l.out + "/Empty");
         coretest::FaultHooks::Disarm();
         if (!outcome.Success) made.RemoveIfEmpty();  // as the wizard does
         return copyOutcome(outcome, a);
     }},
    {"Save as template (its copy and clean-up)",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         const services::MadeFolders made(l.out + "/Template");
         QDir().mkpath(l.out + "/Template");
         starve();
         const services::TCopyOutcome outcome = services::CopyTemplateDatabase(
             l.db, l.out + "/Template", {QStringLiteral("Books"), QStringLiteral("Authors")}, {true, false});
         coretest::FaultHooks::Disarm();
         if (!outcome.Success) made.RemoveIfEmpty();  // as the dialog does
         return copyOutcome(outcome, a);
     }},
    {"a template package's export",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         TQuorrel zip;
         zip.SetUnattended(true);
         starve();
         const services::TExportOutcome outcome = services::ExportTemplatePackage(
             zip, l.tpl, QStringLiteral("Small books"), picture(), QStringLiteral("Books and their authors."), l.out);
         coretest::FaultHooks::Disarm();
         Said said{outcome.Count > 0 && outcome.Written == outcome.Count, a.texts};
         if (!said.done) said.texts << outcome.Error;
         return said;
     }},
    {"a template package's import",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         TMainDataMod data;
         data.ConnectLibrary(l.library);
         TQuorrel zip;
         zip.SetUnattended(true);
         zip.SetZipFilename(l.package);
         const QString folder = l.out + "/Imported/Small books";
         const services::MadeFolders made(folder);
         QDir().mkpath(folder);  // as the wizard's folder check makes it
         starve();
         Said said;
         try {
             const services::TemplateImport r = services::ImportTemplatePackage(
                 data, zip, l.package, folder, QStringLiteral("Imported books"), picture(), QStringLiteral("Books."), &made);
             said.done = r == services::TemplateImport::Complete;
             if (r == services::TemplateImport::NoRoom) said.texts << kDiskFull;
             if (r == services::TemplateImport::NotUnpacked) said.texts << QStringLiteral("a file could not be unpacked");
         } catch (const std::exception& e) {
             said.texts << (core::IsDiskFull(e) ? kDiskFull : QString::fromUtf8(e.what()));
         }
         coretest::FaultHooks::Disarm();
         data.DisconnectLibrary();
         said.texts << a.texts;
         return said;
     }},
    {"Check and Repair of a table cut short",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         QFile books(QDir(l.db).filePath(coretest::kBooks));
         books.resize(books.size() - 4096);
         const services::TDatabaseCheck check = services::CheckDatabase(l.db);
         services::TRepairLog log = services::TRepairLog::InFile(l.priv + "/RepairLog.txt");
         int counter = 1;
         starve();
         const services::TRepairOutcome outcome = services::RepairDatabase(l.db, check, log, counter);
         coretest::FaultHooks::Disarm();
         Said said{outcome.NotRepaired.isEmpty(), a.texts};
         said.texts << outcome.NotRepaired;
         // A repair that could not write must not look like one that found nothing to do.
         if (!said.done && outcome.DiskFull && outcome.Repaired.isEmpty()) said.texts << QStringLiteral("repaired: none");
         return said;
     }},
    {"a global update",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         return sessionOperation(l, a, starve, [](Session& s) {
             core::GlobalUpdateRequest request;
             request.column = QStringLiteral("Shelf");
             request.newText = QStringLiteral("Reading room");
             const core::GlobalUpdateResult r = core::RunGlobalUpdate(*s.views.ViewDefs[0].DataTable, request,
                                                                      s.module->DSDB, [](int, int) { return true; });
             return !r.failed && r.changed == r.visited;
         });
     }},
    {"adding a branch with its record",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         return sessionOperation(l, a, starve, [](Session& s) {
             return s.tables->AddBranchWithRecord(1003, QStringLiteral("Map: Collected and Last Poems"), 0, 0) > 0;
         });
     }},
    {"saving a note",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         return sessionOperation(l, a, starve, [](Session& s) {
             return s.tables->SaveViewNote(0, QStringLiteral("Lent to the reading circle until spring."));
         });
     }},
    {"rebuilding the search indexes",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         return sessionOperation(l, a, starve, [&](Session& s) {
             s.tables->CloseDictTables();
             core::BuildWordIndex(l.db, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
             core::BuildWordIndex(l.db, coretest::kBooks, core::ViewDictTableFile(QStringLiteral("Books")),
                                  core::TextFieldNames(db::ReadTableDef(l.db, coretest::kBooks)));
             return true;
         });
     }},
    {"adding a field to a View",
     [](const Layout& l, Answers& a, const std::function<void()>& starve) {
         return sessionOperation(l, a, starve, [&](Session& s) {
             coretest::kCustomisations[0].change(s.views);
             return !coretest::SaveCustomisation(s.views, *s.tables, l.db).Failed;
         });
     }},
};

/// The states of the database the operations meet.
enum class State { AsMade, RebuiltAndAdded, Grown };

/// Puts the database in `state`: after its indexes were rebuilt from the menu, a branch
/// was added through the program, so the index follows an edit.
void prepareState(const QString& folder, State state) {
    if (state != State::RebuiltAndAdded) return;
    Session s(folder);
    s.tables->CloseDictTables();
    core::BuildWordIndex(folder, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
    core::BuildWordIndex(folder, coretest::kBooks, core::ViewDictTableFile(QStringLiteral("Books")),
                         core::TextFieldNames(db::ReadTableDef(folder, coretest::kBooks)));
    s.tables->OpenDictTables();
    s.tables->AddBranchWithRecord(1000, QStringLiteral("Independent People"), 0, 0);
}

/// The rows of TemplateLib.db: name -> path.
std::map<QString, QString> libraryRows(const QString& library) {
    std::map<QString, QString> rows;
    db::Table lib;
    lib.SetDatabaseName(library);
    lib.SetTableName(core::kTemplateLibTable);
    lib.SetReadOnly(true);
    lib.Open();
    for (lib.First(); !lib.Eof(); lib.Next())
        rows[lib.FieldByName(QStringLiteral("Name"))->AsString()] = lib.FieldByName(QStringLiteral("Path"))->AsString();
    return rows;
}

/// What an operation left that it must not have: files and folders of unfinished work, empty
/// folders it made, a library row without its template or a template without its row, a
/// database that does not open whole. Empty when nothing.
QStringList leftovers(const Layout& l, const Operation& op, const Said& said) {
    QStringList wrong;
    static const QStringList kUnfinished = {QStringLiteral(".part-"), QStringLiteral(".dossara-copy-"),
                                            QStringLiteral(".dossara-room-"), services::kImportMark,
                                            QStringLiteral(".dossara-building-"), QStringLiteral(".dossara-customising"),
                                            QStringLiteral(".writing"), QStringLiteral(".dossara-writing-"),
                                            QStringLiteral(".dossara-commit-"), QStringLiteral("-journal.held"), services::kUnpackFolder,
                                            QStringLiteral(".dossara-incomplete"), QStringLiteral(".dossara-salvage-")};
    const bool repaired = QString::fromUtf8(op.name).startsWith(QLatin1String("Check and Repair")) && said.done;
    QDirIterator it(l.root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (path.startsWith(l.priv) || name == QLatin1String(".filler")) continue;
        for (const QString& mark : kUnfinished)
            if (name.contains(mark)) wrong << QStringLiteral("left: ") + path;
        if (name.contains(QLatin1String(".damaged-")) && !repaired) wrong << QStringLiteral("a damaged copy with no repair: ") + path;
        if (QRegularExpression(QStringLiteral("\\.zip\\.[A-Za-z0-9]{6}$")).match(name).hasMatch())
            wrong << QStringLiteral("a temporary archive: ") + path;
        if (QRegularExpression(QStringLiteral("\\.build$")).match(name).hasMatch()) wrong << QStringLiteral("a build folder: ") + path;
        if (it.fileInfo().isDir() && path.startsWith(l.out + u'/') &&
            QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            wrong << QStringLiteral("an empty folder: ") + path;
    }
    // The library lists exactly the templates that are whole.
    for (const auto& [name, path] : libraryRows(l.library))
        if (!core::IsDatabaseFolder(path)) wrong << QStringLiteral("a library row without its template: ") + name;
    const QString imported = l.out + "/Imported/Small books";
    if (QFileInfo::exists(imported) && !libraryRows(l.library).count(QStringLiteral("Imported books")))
        wrong << QStringLiteral("an imported template that the library does not list");
    // The database and the copies open whole (a folder the repair left damaged is its own check).
    QStringList databases = {l.out + "/Copy/Of the books", l.out + "/Other", l.out + "/New/Database", l.out + "/Empty",
                             l.out + "/Template", imported};
    if (!QString::fromUtf8(op.name).startsWith(QLatin1String("Check and Repair"))) databases << l.db;
    for (const QString& folder : databases) {
        if (!QFileInfo::exists(QDir(folder).filePath(core::kHierarchyTable))) continue;
        const coretest::OpenCheck open = coretest::CheckOpen(folder);
        if (!open.Refusal.isEmpty()) wrong << folder + QStringLiteral(": ") + open.Refusal;
        for (const QString& fault : open.Faults) wrong << folder + QStringLiteral(": ") + fault;
    }
    return wrong;
}

/// What the user was told that is wrong: an operation that did not do its work names the
/// full disk; no engine I/O error is ever quoted.
QStringList wrongWords(const Said& said) {
    QStringList wrong;
    const QString all = said.texts.join(QStringLiteral("\n | "));
    if (!said.done && !all.contains(kDiskFull)) wrong << QStringLiteral("the disk is not named: ") + all;
    if (coretest::QuotesErrorCode(all, db::ErrorCode::kIoError) || all.contains(QLatin1String("I/O error")))
        wrong << QStringLiteral("an I/O error quoted: ") + all;
    return wrong;
}

/// One case of the matrix.
struct Case {
    int operation;
    long long room;  ///< a level of coretest::FaultHooks::Starve, or the bytes left on a small volume
    bool realVolume;
    State state;
    QString Name() const {
        return QStringLiteral("%1, %2 %3, %4")
            .arg(QString::fromUtf8(kOperations[operation].name),
                 realVolume ? QStringLiteral("a small volume with") : QStringLiteral("the full-device hook at"))
            .arg(room)
            .arg(state == State::AsMade  ? QStringLiteral("the database as made")
                 : state == State::Grown ? QStringLiteral("the database grown to 2,000 more books")
                                         : QStringLiteral("the database rebuilt from the menu and added to"));
    }
};

const long long kHookRooms[] = {-2, 0, 4096, 16384, 65536};
const long long kVolumeRooms[] = {0, 16 * 1024, 70 * 1024, 128 * 1024, 256 * 1024, 1024 * 1024};

/// The cases, drawn with a fixed seed: for each operation and state, one level of the hook
/// and one of a small volume with more room than the write check asks for and less than an
/// operation takes (70 KB to 256 KB), where operations start and then run out; under long
/// loops one more of each, drawn from all the levels.
std::vector<Case> drawCases(bool withVolume, bool longLoops) {
    std::mt19937 random(20240611);
    std::vector<Case> cases;
    for (int op = 0; op < int(std::size(kOperations)); ++op)
        for (State state : {State::AsMade, State::RebuiltAndAdded, State::Grown}) {
            cases.push_back({op, kHookRooms[random() % std::size(kHookRooms)], false, state});
            if (withVolume) cases.push_back({op, kVolumeRooms[2 + random() % 3], true, state});
            if (!longLoops) continue;
            cases.push_back({op, kHookRooms[random() % std::size(kHookRooms)], false, state});
            if (withVolume) cases.push_back({op, kVolumeRooms[random() % std::size(kVolumeRooms)], true, state});
        }
    std::shuffle(cases.begin(), cases.end(), random);
    return cases;
}

class WriteMatrixDisk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        settings::SetConfigRoot(s_dir->filePath("config"));
        core::InstallWriteFailureTexts();
        coretest::MakeSmallDatabase(s_dir->filePath("Pristine"));
        growDatabase(s_dir->filePath("Grown"));
        // The template library: the shipped tables with one row, the small database's template.
        const QDir shipped(QStringLiteral(DOSSARA_SHIPPED_DIR "/Library"));
        QDir().mkpath(s_dir->filePath("Library"));
        for (const QString& name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), s_dir->filePath("Library/" + name));
        // The package of the small database, exported once.
        QDir().mkpath(s_dir->filePath("Packages"));
        TQuorrel zip;
        zip.SetUnattended(true);
        const services::TExportOutcome exported = services::ExportTemplatePackage(
            zip, s_dir->filePath("Pristine"), QStringLiteral("Small books"), picture(), QStringLiteral("Books."),
            s_dir->filePath("Packages"));
        ASSERT_EQ(exported.Written, exported.Count) << exported.Error.toStdString();
        s_package = exported.ZipFile;
    }
    static void TearDownTestSuite() {
        ui::SetExceptionDescriber({});
        s_dir.reset();
    }

    /// The small database with 2,000 more books below its first author, titled by lines of
    /// the project's documents (real, distinct text), its word indexes built again.
    static void growDatabase(const QString& folder) {
        coretest::MakeSmallDatabase(folder);
        QStringList titles;
        for (const QString& doc : QDir(QStringLiteral(DOSSARA_SOURCE_DIR "/docs/areas")).entryList({"*.md"}, QDir::Files, QDir::Name)) {
            QFile f(QStringLiteral(DOSSARA_SOURCE_DIR "/docs/areas/") + doc);
            if (!f.open(QIODevice::ReadOnly)) continue;
            for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
                const QString title = line.simplified().left(60);
                if (title.size() > 20 && !titles.contains(title)) titles << title;
                if (titles.size() == 2000) break;
            }
            if (titles.size() == 2000) break;
        }
        ASSERT_EQ(titles.size(), 2000);
        db::Table h, books;
        for (auto [t, name] : {std::pair{&h, core::kHierarchyTable}, std::pair{&books, coretest::kBooks}}) {
            t->SetDatabaseName(folder);
            t->SetTableName(name);
            t->Open();
        }
        {
            db::Batch hb(h), bb(books);
            for (int i = 0; i < int(titles.size()); ++i) {
                h.Append();
                h.FieldByName("NodeID")->SetAsInteger(3000 + i);
                h.FieldByName("ParentNodeID")->SetAsInteger(1000);
                h.FieldByName("NodeName")->SetAsString(titles[i]);
                h.FieldByName("NodeType")->SetAsInteger(0);
                h.Post();
                books.Append();
                books.FieldByName("NodeID")->SetAsInteger(3000 + i);
                books.FieldByName("Title")->SetAsString(titles[i]);
                books.FieldByName("Pages")->SetAsInteger(100 + i);
                books.FieldByName("Shelf")->SetAsString(QStringLiteral("G-%1").arg(i));
                books.Post();
            }
            hb.Commit();
            bb.Commit();
        }
        h.Close();
        books.Close();
        core::BuildWordIndex(folder, coretest::kBooks, core::ViewDictTableFile(QStringLiteral("Books")),
                             core::TextFieldNames(db::ReadTableDef(folder, coretest::kBooks)));
        core::BuildWordIndex(folder, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
    }

    /// Lays the case's folders out below `root` (the template's library row pointing there).
    static Layout layOut(const QString& root, State state) {
        Layout l{root, root + "/Db", root + "/Library", root + "/Templates/Small", root + "/Out", root + "/Packages/Small books.zip",
                 root + "/Private"};
        coretest::CopyFolder(s_dir->filePath(state == State::Grown ? "Grown" : "Pristine"), l.db);
        coretest::CopyFolder(s_dir->filePath("Pristine"), l.tpl);
        coretest::CopyFolder(s_dir->filePath("Library"), l.library);
        QDir().mkpath(l.out);
        QDir().mkpath(l.priv);
        QDir().mkpath(QFileInfo(l.package).absolutePath());
        QFile::copy(s_package, l.package);
        prepareState(l.db, state);
        db::Table lib;
        lib.SetDatabaseName(l.library);
        lib.SetTableName(core::kTemplateLibTable);
        lib.Open();
        lib.SetIndexName(QString());
        for (lib.First(); !lib.Eof();) lib.Delete();
        lib.Append();
        lib.FieldByName("ID")->SetAsInteger(1);
        lib.FieldByName("Name")->SetAsString("Small");
        lib.FieldByName("Path")->SetAsString(l.tpl);
        lib.FieldByName("Description")->SetAsString("Books and their authors.");
        lib.Post();
        lib.Close();
        Globals().LibraryFolder = l.library;
        Globals().TemplateFolder = root + "/Templates";
        Globals().PrivateFolder = l.priv;
        Globals().DatabaseOpen = false;
        return l;
    }

    /// Runs one case where `root` is the disk; answers what is wrong, one line each.
    static QStringList runCase(const Case& c, const QString& root, const std::function<void()>& starve) {
        const Layout l = layOut(root, c.state);
        auto service = std::make_unique<Answers>();
        Answers& answers = *service;
        auto previous = ui::SetDialogService(std::move(service));
        Said said;
        {
            coretest::FaultHooks disarm;  // also when the operation stops half-way
            said = kOperations[c.operation].run(l, answers, starve);
        }
        ui::SetDialogService(std::move(previous));
        Globals().CurrentFolder.clear();
        QStringList wrong = wrongWords(said);
        wrong << leftovers(l, kOperations[c.operation], said);
        return wrong;
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_package;
};

TEST_F(WriteMatrixDisk, every_writing_operation_on_a_full_disk_names_the_disk_and_leaves_nothing_half_made) {
    const bool volume = testsupport::SmallVolume::Available();
    if (!volume) std::cerr << "No small volume on this machine: the full-device hook alone.\n";
    int index = 0;
    int failures = 0;
    const testsupport::FaultSweep sweep;
    for (const Case& c : drawCases(volume, sweep.Long())) {
        SCOPED_TRACE(c.Name().toStdString());
        const QString root = s_dir->filePath(QStringLiteral("Case%1").arg(index++));
        QDir().mkpath(root);
        QStringList wrong;
        if (!c.realVolume) {
            wrong = runCase(c, root, [&] {
                if (c.room < -1) db::testing::SetDeviceFull(true);
                else db::testing::SetDeviceRoom(c.room);
            });
        } else {
            // The whole case on a volume of its own: 8 MB, filled up to the room left.
            const std::optional<QString> answer = testsupport::SmallVolume::Run(root, 8 * 1024 * 1024, [&] {
                const long long room = c.room;
                return runCase(c, root, [room, root] { testsupport::SmallVolume::LeaveFree(root, room); }).join(u'\n');
            });
            ASSERT_TRUE(answer.has_value()) << "the case ended without answering";
            if (!answer->isEmpty()) wrong = answer->split(u'\n');
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
        QDir(root).removeRecursively();
        if (!wrong.isEmpty() && ++failures == 12) return;  // enough to go on
    }
}

/// Waits until the child has ended without reaping it: it stays a zombie, as a killed
/// program whose parent has not looked yet does, while the next program starts.
void waitLeavingZombie(const testsupport::ChildProcess& child) {
    siginfo_t info{};
    ::waitid(P_PID, id_t(child.pid()), &info, WEXITED | WNOWAIT);
}

/// The next program's start: it takes the private folder of the one that ended and clears
/// what its notes name; then it ends.
void nextStart(const QString& programs) {
    QString next = programs;
    ASSERT_TRUE(core::SetPrivateDirectory(next));
    core::ReleasePrivateDirectory();
}

TEST_F(WriteMatrixDisk, a_template_import_killed_at_any_step_is_finished_or_undone_at_the_next_start) {
    services::InstallPackageCleaners();
    const QString root = s_dir->filePath(QStringLiteral("Killed import"));
    const QString programs = root + "/Programs";
    const QString folder = root + "/Out/Imported/Small books";
    // Run once whole, counting the table layer's syncs.
    int syncs = 0;
    // The wizard's Finish: the folder made, the package unpacked into it and added.
    const auto import = [&](const Layout& l, const services::ImportProgress& progress) {
        TMainDataMod data;
        data.ConnectLibrary(l.library);
        TQuorrel zip;
        zip.SetUnattended(true);
        zip.SetZipFilename(l.package);
        const services::MadeFolders made(folder);
        QDir().mkpath(folder);
        const services::TemplateImport r =
            services::ImportTemplatePackage(data, zip, l.package, folder, "Imported books", picture(), "Books.", &made, progress);
        data.DisconnectLibrary();
        return r;
    };
    {
        QDir(root).removeRecursively();
        const Layout l = layOut(root, State::AsMade);
        db::testing::SetSyncHook([&](int n) { syncs = n; });
        EXPECT_EQ(import(l, {}), services::TemplateImport::Complete);
        db::testing::SetSyncHook({});
    }
    ASSERT_GT(syncs, 0);
    // The kill points: each step of the import, then each sync of the library row.
    const int steps = 4;
    for (int point = 0; point < steps + syncs; ++point) {
        SCOPED_TRACE(point < steps ? QStringLiteral("killed after step %1").arg(point).toStdString()
                                   : QStringLiteral("killed at sync %1").arg(point - steps + 1).toStdString());
        QDir(root).removeRecursively();
        const Layout l = layOut(root, State::AsMade);
        testsupport::ChildProcess child([&](int, int) {
            QString taken = programs;
            if (!core::SetPrivateDirectory(taken)) return 1;
            Globals().PrivateFolder = taken;
            if (point >= steps)
                db::testing::SetSyncHook([&](int n) {
                    if (n == point - steps + 1) ::_exit(9);
                });
            import(l, [&](services::ImportStep step) {
                if (int(step) == point) ::_exit(9);
            });
            return 0;
        });
        ASSERT_TRUE(child.started());
        waitLeavingZombie(child);
        nextStart(programs);
        EXPECT_EQ(child.Wait(), 9);
        const std::map<QString, QString> rows = libraryRows(l.library);
        if (rows.count(QStringLiteral("Imported books"))) {
            // Finished: the template whole, without the package's own files.
            EXPECT_TRUE(core::IsDatabaseFolder(folder));
            for (const char* f : {"Image.bmp", "Desc.txt", "FileList.txt"})
                EXPECT_FALSE(QFileInfo::exists(folder + "/" + f)) << f;
        } else {
            // Undone: nothing of it, not even the folders made for it.
            EXPECT_FALSE(QFileInfo::exists(l.out + "/Imported")) << QDir(folder).entryList().join(u' ').toStdString();
        }
        const QStringList wrong = leftovers(l, kOperations[6], Said{true, {}});
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
        if (HasFailure()) return;
    }
}

TEST_F(WriteMatrixDisk, a_package_export_killed_at_any_file_leaves_nothing_after_the_next_start) {
    services::InstallPackageCleaners();
    const QString root = s_dir->filePath(QStringLiteral("Killed export"));
    const QString programs = root + "/Programs";
    int files = 0;
    for (int k = 1; files == 0 || k <= files; ++k) {
        SCOPED_TRACE(k);
        QDir(root).removeRecursively();
        const Layout l = layOut(root, State::AsMade);
        testsupport::ChildProcess child([&](int, int toParent) {
            QString taken = programs;
            if (!core::SetPrivateDirectory(taken)) return 1;
            Globals().PrivateFolder = taken;
            TQuorrel zip;
            zip.SetUnattended(true);
            int started = 0;
            zip.OnProgress = [&](TQuorrel*, ProgrType type, const QString&, std::int64_t) {
                if (type == ProgrType::ptFileStart && ++started == k) ::_exit(9);
            };
            const services::TExportOutcome outcome = services::ExportTemplatePackage(
                zip, l.tpl, QStringLiteral("Small books"), picture(), QStringLiteral("Books."), l.out);
            const char count = char(outcome.Count);
            (void)!::write(toParent, &count, 1);
            return 0;
        });
        ASSERT_TRUE(child.started());
        waitLeavingZombie(child);
        nextStart(programs);
        const int code = child.Wait();
        if (code == 0) {
            // Fewer files than the kill point: the export ran whole; that is the count.
            files = int(child.Receive());
            ASSERT_GT(files, 0);
            EXPECT_LT(files, k);
            break;
        }
        EXPECT_EQ(code, 9);
        EXPECT_EQ(QDir(l.out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList())
            << "left beside the archive";
        if (HasFailure()) return;
        if (k > 64) break;
    }
}

}  // namespace diskmatrix
