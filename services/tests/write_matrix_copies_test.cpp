// The database copies under the write matrix's faults: Save As (into a new folder and over
// another database), a new database as an empty copy of another, and a save as template
// that keeps one View's records; each cut short by a write failing at each point in turn,
// by a full disk with a little room left, and killed at each sync of the table layer. After
// each case the destination is the finished copy when the copy said so; otherwise it is what
// it was before, or marked incomplete so that the next open refuses it, saying why. The
// source is never changed.

#include "services/database_copy.h"
#include "services/gui/database_destination.h"
#include "services/gui/new_db_wizard.h"
#include "services/gui/template_import.h"
#include "services/gui/template_manager.h"
#include "services/gui/template_save.h"
#include "services/quorrel.h"

#include "core/globals.h"
#include "core/main_data_mod.h"
#include "core/startup.h"

#include "core/tests/record_operations.h"
#include "core/tests/small_database.h"

#include "platform/db/copy_mark.h"
#include "platform/db/db_error.h"
#include "platform/db/fault_injection.h"
#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"
#include "testsupport/child_process.h"
#include "testsupport/fault_sweep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "test_paths.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace {

using coretest::BranchCount;
using coretest::Column;

/// OK to every message, keeping their texts.
class KeepMessages : public ui::DialogService {
public:
    ui::Button Message(const ui::MessageRequest& request) override {
        texts << request.text;
        return request.kind == ui::MessageKind::Confirmation ? ui::Button::Yes : ui::Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }
    QStringList texts;
};

const QString kOtherBranch = QStringLiteral("The other database's author");

/// Empty when the folder holds the small database's branches and books; else what is wrong.
QString wholeCopy(const QString& folder) {
    if (const QString wrong = BranchCount(folder, QStringLiteral("Halldór Laxness"), 1); !wrong.isEmpty()) return wrong;
    if (const QString wrong = BranchCount(folder, kOtherBranch, 0); !wrong.isEmpty()) return wrong;
    const int books = int(Column(folder, coretest::kBooks, QStringLiteral("Title")).size());
    return books == 5 ? QString() : QStringLiteral("%1 books in the copy").arg(books);
}

/// One copy: `run` makes it from `source` into `destination`; `saved` names what a copy
/// reported done lacks. `intoOther`: the destination holds another database first.
/// `unchanged`, when given, names what a failed or killed copy left wrong (instead of
/// asking for the destination as it was).
struct CopyOperation {
    const char* name;
    bool intoOther;
    std::function<services::TCopyOutcome(const QString& source, const QString& destination)> run;
    std::function<QString(const QString& folder)> saved;
    std::function<QString(const QString& folder)> unchanged = {};
};

/// The template library the package import adds its row to (made fresh for each case).
QString g_library;
const QString kImportedName = QStringLiteral("Imported small database");

/// Rows of the library named as the imported template, after the open that puts back what
/// a killed program left half-written; -1 when the library cannot be opened.
int importedRows() {
    try {
        db::Table lib;
        lib.SetDatabaseName(g_library);
        lib.SetTableName(QStringLiteral("TemplateLib.db"));
        lib.Open();
        int n = 0;
        for (lib.First(); !lib.Eof(); lib.Next()) n += lib.FieldByName(QStringLiteral("Name"))->AsString() == kImportedName;
        return n;
    } catch (const std::exception&) {
        return -1;
    }
}

/// The package of the source exported and imported into the destination: the export
/// writes no table file (the faults reach only the import's library row), the import
/// unpacks the package and adds the template to the library.
services::TCopyOutcome exportAndImport(const QString& source, const QString& destination) {
    const QString packages = QFileInfo(destination).absolutePath() + QStringLiteral("/Packages");
    QDir(packages).removeRecursively();
    QDir().mkpath(packages);
    TQuorrel zip;
    zip.SetUnattended(true);
    const services::TExportOutcome exported =
        services::ExportTemplatePackage(zip, source, QStringLiteral("Small"), QImage(16, 16, QImage::Format_RGB32),
                                        QStringLiteral("Books and their authors."), packages);
    if (!exported.Error.isEmpty() || exported.Written != exported.Count)
        return {false, services::CopyResult::kAccessDenied, QStringLiteral("the export failed: ") + exported.Error};
    QDir().mkpath(destination);  // as the wizard's folder check makes it
    TMainDataMod data;
    data.ConnectLibrary(g_library);
    try {
        const services::TemplateImport imported =
            services::ImportTemplatePackage(data, zip, exported.ZipFile, destination, kImportedName,
                                            QImage(16, 16, QImage::Format_RGB32), QStringLiteral("Books and their authors."));
        if (imported == services::TemplateImport::NoRoom) {
            data.DisconnectLibrary();
            return services::CopyWriteFailure(g_library, QStringLiteral("no room for the template"), true);
        }
    } catch (const db::EDBEngineError& e) {
        data.DisconnectLibrary();
        return services::CopyWriteFailure(g_library, e.Message(), e.Code() == db::ErrorCode::kDiskFull);
    }
    data.DisconnectLibrary();
    return {};
}

const CopyOperation kCopies[] = {
    {"Save As into a new folder", false,
     [](const QString& s, const QString& d) { return services::CopyDatabaseFolder(s, d); }, wholeCopy},
    {"Save As over another database", true,
     [](const QString& s, const QString& d) { return services::CopyDatabaseFolder(s, d); }, wholeCopy},
    {"a new database as an empty copy", false,
     [](const QString& s, const QString& d) { return services::CopyDatabaseEmpty(s, d); },
     [](const QString& f) {
         const int branches = int(Column(f, core::kHierarchyTable, QStringLiteral("NodeID")).size());
         const int books = int(Column(f, coretest::kBooks, QStringLiteral("Title")).size());
         const int words = int(Column(f, core::ViewDictTableFile(QStringLiteral("Books")), QStringLiteral("tsWord")).size());
         // The word table keeps only the row of its index settings.
         return branches == 0 && books == 0 && words == 1
                    ? QString()
                    : QStringLiteral("%1 branches, %2 books and %3 words left").arg(branches).arg(books).arg(words);
     }},
    {"a template keeping the books", false,
     [](const QString& s, const QString& d) {
         return services::CopyTemplateDatabase(s, d, {QStringLiteral("Books"), QStringLiteral("Authors")}, {true, false});
     },
     [](const QString& f) {
         if (const QString wrong = BranchCount(f, QStringLiteral("Halldór Laxness"), 0); !wrong.isEmpty()) return wrong;
         const int authors = int(Column(f, core::ViewTableFile(QStringLiteral("Authors")), QStringLiteral("Name")).size());
         const int books = int(Column(f, coretest::kBooks, QStringLiteral("Title")).size());
         return authors == 0 && books == 5 ? QString()
                                           : QStringLiteral("%1 authors and %2 books in the template").arg(authors).arg(books);
     }},
    {"a template package exported and imported", false, exportAndImport,
     [](const QString& f) {
         if (const QString wrong = wholeCopy(f); !wrong.isEmpty()) return wrong;
         return importedRows() == 1 ? QString() : QStringLiteral("%1 library rows of the template").arg(importedRows());
     },
     // Not in the library; the files unpacked before the failure stay, and are whole.
     [](const QString& f) {
         if (importedRows() != 0) return QStringLiteral("%1 library rows of a failed import").arg(importedRows());
         if (!QFile::exists(QDir(f).filePath(core::kHierarchyTable))) return QString();
         const coretest::OpenCheck open = coretest::CheckOpen(f);
         if (!open.Refusal.isEmpty() || !open.Faults.isEmpty()) return open.Refusal + open.Faults.join(u'\n');
         return wholeCopy(f);
     }},
};

class WriteMatrixCopies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        settings::SetConfigRoot(s_dir->filePath("config"));
        coretest::MakeSmallDatabase(s_dir->filePath("Source"));
        // Another database: the small one with a branch of its own.
        const QString other = s_dir->filePath("Other");
        ASSERT_TRUE(coretest::CopyFolder(s_dir->filePath("Source"), other));
        db::Table h;
        h.SetDatabaseName(other);
        h.SetTableName(core::kHierarchyTable);
        h.Open();
        ASSERT_TRUE(h.FindKey({1000}));
        h.Edit();
        h.FieldByName(QStringLiteral("NodeName"))->SetAsString(kOtherBranch);
        h.Post();
        h.Close();
        // Its branch titles' index follows (the rename went past the index).
        core::BuildWordIndex(other, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
        // The shipped template library.
        const QDir shipped(QStringLiteral(DOSSARA_SHIPPED_DIR "/Library"));
        QDir().mkpath(s_dir->filePath("Library"));
        for (const QString& name : shipped.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), s_dir->filePath("Library/" + name)));
        g_library = s_dir->filePath("Lib");
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        auto service = std::make_unique<KeepMessages>();
        answers = service.get();
        previous = ui::SetDialogService(std::move(service));
        source = s_dir->filePath("Source");
        destination = s_dir->filePath("Copy");
        sourceBefore = coretest::CheckOpen(source).Design;
        sourceBooks = Column(source, coretest::kBooks, QStringLiteral("Title"));
    }
    void TearDown() override { ui::SetDialogService(std::move(previous)); }

    /// The destination as the copy finds it.
    void Prepare(const CopyOperation& op) {
        QDir(destination).removeRecursively();
        ASSERT_TRUE(coretest::CopyFolder(s_dir->filePath("Library"), g_library));
        if (op.intoOther) {
            ASSERT_TRUE(coretest::CopyFolder(s_dir->filePath("Other"), destination));
        }
    }

    struct Outcome {
        services::TCopyOutcome copy;
        bool fired = false;
        bool killed = false;
    };

    Outcome Run(const CopyOperation& op, const std::function<void(coretest::FaultHooks&)>& arm) {
        Outcome out;
        Prepare(op);
        answers->texts.clear();
        coretest::FaultHooks hooks;
        arm(hooks);
        out.copy = op.run(source, destination);
        out.fired = coretest::FaultHooks::Fired();
        return out;
    }

    /// What the next open finds: the copy when it said so; else the destination as before,
    /// or refused because it is marked incomplete. The source as it was.
    void Check(const CopyOperation& op, const Outcome& out) {
        EXPECT_EQ(coretest::CheckOpen(source).Design, sourceBefore);
        EXPECT_EQ(Column(source, coretest::kBooks, QStringLiteral("Title")), sourceBooks);
        const QString said = out.copy.Text + u'\n' + answers->texts.join(u'\n');
        if (out.copy.Success && !out.killed) {
            const coretest::OpenCheck open = coretest::CheckOpen(destination);
            ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
            EXPECT_EQ(open.Design, sourceBefore);
            const QStringList words = coretest::WordTableProblems(destination);
            EXPECT_TRUE(words.isEmpty()) << words.join(u'\n').toStdString();
            const QString lacks = op.saved(destination);
            EXPECT_TRUE(lacks.isEmpty()) << lacks.toStdString();
            return;
        }
        if (!out.killed) {
            EXPECT_FALSE(out.copy.Text.isEmpty()) << "a failed copy said nothing";
            // A full disk says so, whatever step it stopped.
            if (out.copy.Code == services::CopyResult::kDiskFull) {
                EXPECT_EQ(out.copy.Text, "There is not enough space on the disk.");
            }
        }
        if (op.unchanged) {
            const QString wrong = op.unchanged(destination);
            EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString() << "\n" << said.toStdString();
            return;
        }
        if (QFile::exists(QDir(destination).filePath(db::kIncompleteCopyMark))) return;  // the open refuses it, saying why
        if (!op.intoOther) {
            EXPECT_FALSE(QFile::exists(QDir(destination).filePath(core::kHierarchyTable))) << said.toStdString();
            return;
        }
        // The other database, whole and as it was.
        const coretest::OpenCheck open = coretest::CheckOpen(destination);
        ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString() << "\n" << said.toStdString();
        EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
        EXPECT_TRUE(BranchCount(destination, kOtherBranch, 1).isEmpty()) << said.toStdString();
        const QStringList words = coretest::WordTableProblems(destination);
        EXPECT_TRUE(words.isEmpty()) << words.join(u'\n').toStdString();
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    QString source, destination;
    QStringList sourceBefore, sourceBooks;
    KeepMessages* answers = nullptr;
    std::unique_ptr<ui::DialogService> previous;
};

TEST_F(WriteMatrixCopies, a_copy_that_a_failing_write_cuts_short_is_whole_or_not_there) {
    testsupport::FaultSweep sweep(int(std::size(kCopies)));
    for (const CopyOperation& op : kCopies) {
        SCOPED_TRACE(op.name);
        const Outcome clean = Run(op, [](coretest::FaultHooks&) {});
        ASSERT_TRUE(clean.copy.Success) << clean.copy.Text.toStdString();
        Check(op, clean);
        bool completed = false;
        const int limit = 4000;
        // The first writes and then a growing stride; under long loops also a write at random between each two.
        for (int n = sweep.Begin(1, testsupport::FaultSweep::Growing(2)); n <= limit && !completed; n = sweep.Next(n)) {
            SCOPED_TRACE(n);
            const Outcome out = Run(op, [n](coretest::FaultHooks& hooks) { hooks.FailNthWrite(n); });
            completed = !out.fired;
            if (completed) {
                EXPECT_TRUE(out.copy.Success) << out.copy.Text.toStdString();
            }
            Check(op, out);
            if (HasFatalFailure()) return;
        }
        EXPECT_TRUE(completed) << "the copy took more than " << limit << " writes";
    }
}

TEST_F(WriteMatrixCopies, a_copy_on_a_full_disk_is_whole_or_not_there_and_says_the_disk_is_full) {
    for (const CopyOperation& op : kCopies) {
        SCOPED_TRACE(op.name);
        for (long long room : coretest::kRoomLevels) {
            SCOPED_TRACE(room);
            const Outcome out = Run(op, [room](coretest::FaultHooks& hooks) { hooks.Starve(room); });
            if (!out.copy.Success) {
                EXPECT_EQ(out.copy.Code, services::CopyResult::kDiskFull) << out.copy.Text.toStdString();
            }
            Check(op, out);
            if (HasFatalFailure()) return;
        }
    }
}

// The killed program had a private folder of its own: the next program's start clears what
// its notes name, the side folder of its copy among them (in the destination, beside the
// database or what is left of it).
TEST_F(WriteMatrixCopies, a_program_killed_at_any_sync_of_a_copy_leaves_no_half_made_database) {
    services::InstallCopyCleaner();
    services::InstallPackageCleaners();
    const QString programs = s_dir->filePath("Programs");
    // The first sync and then a doubling stride; under long loops also a sync at random between each two.
    testsupport::FaultSweep sweep(int(std::size(kCopies)));
    for (const CopyOperation& op : kCopies) {
        SCOPED_TRACE(op.name);
        // Counted on a second clean run: the first in the process may also make what a
        // process makes once, which the killed children (forked after it) no longer do.
        int syncs = 0;
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_NO_FATAL_FAILURE(Prepare(op));
            syncs = 0;
            db::testing::SetSyncHook([&](int n) { syncs = n; });
            const services::TCopyOutcome clean = op.run(source, destination);
            db::testing::SetSyncHook({});
            ASSERT_TRUE(clean.Success) << clean.Text.toStdString();
        }
        ASSERT_GT(syncs, 0);
        for (int k = sweep.Begin(1, [](int k) { return 2 * k; }); k <= syncs; k = sweep.Next(k)) {
            SCOPED_TRACE(k);
            ASSERT_NO_FATAL_FAILURE(Prepare(op));
            testsupport::ChildProcess child([&](int, int) {
                QString taken = programs;
                if (!core::SetPrivateDirectory(taken)) return 1;
                Globals().PrivateFolder = taken;
                db::testing::SetSyncHook([k](int n) {
                    if (n == k) ::_exit(9);
                });
                op.run(source, destination);
                return 0;
            });
            ASSERT_TRUE(child.started());
            EXPECT_EQ(child.Wait(), 9);
            // The next program's start, and its end.
            const QString before = Globals().PrivateFolder;
            QString next = programs;
            ASSERT_TRUE(core::SetPrivateDirectory(next));
            Globals().PrivateFolder = next;
            core::ReleasePrivateDirectory();
            Globals().PrivateFolder = before;
            EXPECT_EQ(QDir(destination).entryList({QStringLiteral(".dossara-copy-*"), services::kUnpackFolder},
                                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
            Outcome killed;
            killed.killed = true;
            Check(op, killed);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
