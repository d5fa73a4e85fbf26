// Every operation that replaces or empties a database folder, beside another program on
// that folder (a real second process: the two-program tests' neighbour, or a child holding
// the settings table as the settings-table editor does).
//
// Generated over the whole of what decides the outcome: the operations that replace or
// empty a folder (Save As and a new database from a template, which copy a database over
// it; a new database as an empty copy; Save as Template; a template package imported into
// it) times the other program's state (not running; the database open and searching; open
// and saving notes; its settings table open in the settings-table editor; starting to open
// it as the operation starts). Every case is run (the product is small), in a fixed order.
// Left out: Check and Repair (its claim is the same, taken in the wizard, and is tried by
// the repair wizard's tests), the other program killed meanwhile (the claim's locks go with
// the program; the table layer's tests kill holders), and several other programs at once.
//
// What must hold in every case: an operation beside a program that has the database open is
// refused, saying so, and replaces nothing (each table file keeps its identity and no side
// folder or mark stays); one that is not refused leaves a database that opens whole; and
// each save the other program reported done is in the database afterwards.

#include "services/database_copy.h"
#include "services/gui/new_db_wizard.h"
#include "services/gui/template_import.h"
#include "services/gui/template_manager.h"
#include "services/gui/template_save.h"
#include "services/quorrel.h"
#include "services/tests/folder_checks.h"

#include "core/main_data_mod.h"
#include "core/tests/small_database.h"
#include "core/tests/two_programs.h"

#include "platform/db/copy_mark.h"
#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"
#include "testsupport/child_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include "test_paths.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

/// One operation that replaces or empties the database in `target` with one made from `source`.
struct ReplacingOperation {
    const char* name;
    std::function<services::TCopyOutcome(const QString& source, const QString& target)> run;
};

QString s_package;  ///< the small database's template package (made once)
QString s_library;  ///< the template library the import adds its row to

/// The small database's package imported into `target` under `title`, as the import wizard
/// imports it, its library row added to s_library.
services::TemplateImport importInto(const QString& target, const QString& title, const services::ImportProgress& progress = {}) {
    TMainDataMod data;
    data.ConnectLibrary(s_library);
    TQuorrel zip;
    zip.SetUnattended(true);
    zip.SetZipFilename(s_package);
    const services::TemplateImport imported =
        services::ImportTemplatePackage(data, zip, s_package, target, title, QImage(16, 16, QImage::Format_RGB32),
                                        QStringLiteral("Books."), nullptr, progress);
    data.DisconnectLibrary();
    return imported;
}

services::TCopyOutcome importPackage(const QString&, const QString& target) {
    const services::TemplateImport imported = importInto(target, QStringLiteral("Imported"));
    if (imported == services::TemplateImport::InUse)
        return {false, services::CopyResult::kInUse, services::DatabaseInUseText(target)};
    if (imported == services::TemplateImport::TooManyFiles)
        return {false, services::CopyResult::kTooManyFiles, services::TooManyFilesToClaimText(target)};
    if (imported != services::TemplateImport::Complete && imported != services::TemplateImport::Incomplete)
        return {false, services::CopyResult::kAccessDenied, QStringLiteral("not imported")};
    return {};
}

const ReplacingOperation kOperations[] = {
    {"Save As (and a new database from a template)",
     [](const QString& s, const QString& t) { return services::CopyDatabaseFolder(s, t); }},
    {"a new database as an empty copy", [](const QString& s, const QString& t) { return services::CopyDatabaseEmpty(s, t); }},
    {"Save as Template",
     [](const QString& s, const QString& t) {
         return services::CopyTemplateDatabase(s, t, {QStringLiteral("Books"), QStringLiteral("Authors")}, {true, false});
     }},
    {"a template package imported", importPackage},
};

enum class Other { NotRunning, Searching, Saving, SettingsEditor, StartsOpening };
const std::pair<Other, const char*> kOthers[] = {
    {Other::NotRunning, "no other program"},
    {Other::Searching, "another program searching it"},
    {Other::Saving, "another program saving notes in it"},
    {Other::SettingsEditor, "the settings-table editor on its settings table"},
    {Other::StartsOpening, "another program starting to open it as the operation starts"},
};

/// "<file> <device>:<inode>" of every table file of the folder: a file replaced gets another.
QStringList identities(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name)) {
        struct stat st = {};
        if (::stat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st) == 0)
            out << QStringLiteral("%1 %2:%3").arg(name).arg(st.st_dev).arg(st.st_ino);
    }
    return out;
}

/// Empty when each book the other program's runs saved holds the note of its last save
/// reported done (the runs write "zebu note <n>" into book 1001 + n % 2); else what is not.
QString savesLanded(const QString& folder, const std::vector<coretest::OtherRun>& runs) {
    int last[2] = {-1, -1};
    for (size_t n = 0; n < runs.size(); ++n)
        if (runs[n].done) last[n % 2] = int(n);
    coretest::OpenProgram program(folder);
    if (!program.opened) return QStringLiteral("the database does not open");
    for (int book = 0; book < 2; ++book) {
        if (last[book] < 0) continue;
        program.views.ViewDefs[0].CurrentNodeID = 1001 + book;
        QString note;
        program.tables.LoadViewNote(0, note);
        const QString wanted = QStringLiteral("zebu note %1").arg(last[book]);
        if (note != wanted) return QStringLiteral("book %1 holds \"%2\", not \"%3\"").arg(1001 + book).arg(note, wanted);
    }
    return {};
}

class BesideAnotherProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        settings::SetConfigRoot(s_dir->filePath("config"));
        coretest::MakeSmallDatabase(s_dir->filePath("Source"));
        servicestest::copyFolder(QStringLiteral(DOSSARA_SHIPPED_DIR "/Library"), s_dir->filePath("Library"));
        s_library = s_dir->filePath("Library");
        TQuorrel zip;
        zip.SetUnattended(true);
        const services::TExportOutcome exported =
            services::ExportTemplatePackage(zip, s_dir->filePath("Source"), QStringLiteral("Small"),
                                            QImage(16, 16, QImage::Format_RGB32), QStringLiteral("Books."), s_dir->path());
        ASSERT_TRUE(exported.Error.isEmpty()) << exported.Error.toStdString();
        s_package = exported.ZipFile;
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        auto service = std::make_unique<coretest::MessageLog>();
        previous = ui::SetDialogService(std::move(service));
        source = s_dir->filePath("Source");
        target = s_dir->filePath("Target");
    }
    void TearDown() override { ui::SetDialogService(std::move(previous)); }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    QString source, target;
    std::unique_ptr<ui::DialogService> previous;
};

TEST_F(BesideAnotherProgram, every_operation_that_replaces_a_database_is_refused_while_another_program_has_it_open) {
    const int saves = coretest::NeighbourWork("saves notes of the same books");
    const int searches = coretest::NeighbourWork("searches");
    ASSERT_GE(saves, 0);
    ASSERT_GE(searches, 0);
    for (const ReplacingOperation& op : kOperations) {
        for (const auto& [other, otherName] : kOthers) {
            SCOPED_TRACE(std::string(op.name) + " beside " + otherName);
            // The target holds a database: the small one, whose books the other program saves.
            ASSERT_TRUE(coretest::CopyFolder(source, target));
            const QStringList before = identities(target);
            QProcess neighbour;
            std::unique_ptr<testsupport::ChildProcess> editor;
            auto startNeighbour = [&](int work, const char* ms) {
                neighbour.start(QStringLiteral(DOSSARA_NEIGHBOUR), {target, QString::number(work), QString::fromLatin1(ms)});
                ASSERT_TRUE(neighbour.waitForStarted());
            };
            switch (other) {
            case Other::NotRunning: break;
            case Other::Searching:
            case Other::Saving:
                ASSERT_EQ(coretest::StartNeighbour(neighbour, QStringLiteral(DOSSARA_NEIGHBOUR),
                                                   {target, QString::number(other == Other::Saving ? saves : searches),
                                                    QStringLiteral("1500")}),
                          QByteArray("ready"));
                break;
            case Other::SettingsEditor:
                // Holds the settings table open until told, then writes a row (its next save).
                editor = std::make_unique<testsupport::ChildProcess>([this](int in, int out) {
                    db::Table registry;
                    registry.SetDatabaseName(target);
                    registry.SetTableName(core::kSettingsTableName);
                    registry.Open();
                    testsupport::ChildProcess::ChildSend(out, 'o');
                    testsupport::ChildProcess::ChildReceive(in);
                    core::WriteSettingsRow(registry, QStringLiteral("Wizards"), QStringLiteral("Editor"),
                                           QStringLiteral("Control"), QStringLiteral("Saved"), QStringLiteral("TRUE"));
                    return 0;
                });
                ASSERT_EQ(editor->Receive(), 'o');
                break;
            case Other::StartsOpening: ASSERT_NO_FATAL_FAILURE(startNeighbour(saves, "800")); break;
            }

            const services::TCopyOutcome outcome = op.run(source, target);

            bool ended = true;
            std::vector<coretest::OtherRun> runs;
            bool otherOpened = false;
            if (other == Other::Searching || other == Other::Saving || other == Other::StartsOpening) {
                // (An operation that lets window messages through may have seen it end.)
                if (neighbour.state() != QProcess::NotRunning) {
                    ASSERT_TRUE(neighbour.waitForFinished(120000));
                }
                const QByteArray output = neighbour.readAllStandardOutput();
                otherOpened = other != Other::StartsOpening || output.startsWith("ready");
                runs = coretest::RunsOf(output, ended);
                EXPECT_TRUE(ended) << output.toStdString();
                for (size_t i = 0; i < runs.size(); ++i) {
                    const QString said = runs[i].messages.join(QStringLiteral(" | "));
                    // Never on files replaced under it.
                    EXPECT_FALSE(said.contains(QStringLiteral("replaced or removed"))) << said.toStdString();
                    // Beside a refused operation every save goes through; one that opened
                    // after a copy meets the new database (an empty copy has no books).
                    if (other != Other::StartsOpening) {
                        EXPECT_TRUE(runs[i].done) << "run " << i << ": " << said.toStdString();
                    }
                }
            }
            if (editor) {
                editor->Send('s');
                EXPECT_EQ(editor->Wait(), 0);
                otherOpened = true;
            }
            const bool mustRefuse = other == Other::Searching || other == Other::Saving || other == Other::SettingsEditor;
            if (mustRefuse) {
                EXPECT_FALSE(outcome.Success) << "replaced under the other program";
            }
            if (!outcome.Success) {
                EXPECT_EQ(outcome.Code, services::CopyResult::kInUse) << outcome.Text.toStdString();
                EXPECT_TRUE(coretest::NamesAnotherProgram(outcome.Text)) << outcome.Text.toStdString();
                // Nothing replaced: every table file the one it was, nothing half-made.
                EXPECT_EQ(identities(target), before);
                EXPECT_FALSE(QFile::exists(QDir(target).filePath(db::kIncompleteCopyMark)));
                EXPECT_TRUE(QDir(target).entryList({QStringLiteral(".dossara-copy-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
            } else {
                EXPECT_NE(other, Other::SettingsEditor);
                EXPECT_FALSE(QFile::exists(QDir(target).filePath(db::kIncompleteCopyMark)));
            }
            // The database there opens whole, with every save the other program reported.
            const coretest::OpenCheck open = coretest::CheckOpen(target);
            EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join('\n').toStdString();
            if (otherOpened && (other == Other::Saving || other == Other::StartsOpening)) {
                const QString lost = savesLanded(target, runs);
                EXPECT_TRUE(lost.isEmpty()) << lost.toStdString();
            }
            if (editor) {
                EXPECT_EQ(coretest::Column(target, core::kSettingsTableName, QStringLiteral("Key1")).count("Editor"), 1);
            }
            if (HasFatalFailure()) return;
        }
    }
}

// An operation's claim keeps a descriptor per table file: a destination of more table files
// than the program may hold open is refused saying so (never as a database another program
// has open), and nothing of it is replaced. Run in a second program whose limit of open
// files is low; every operation that claims a folder.
TEST_F(BesideAnotherProgram, a_destination_of_more_tables_than_the_program_may_hold_open_is_refused_as_such) {
    ASSERT_TRUE(coretest::CopyFolder(source, target));
    for (int i = 0; i < 200; ++i) {
        QFile f(QDir(target).filePath(QStringLiteral("Extra%1.db").arg(i, 3, 10, QChar(u'0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QStringList before = identities(target);
    for (const ReplacingOperation& op : kOperations) {
        SCOPED_TRACE(op.name);
        testsupport::ChildProcess child([&](int, int out) {
            auto service = std::make_unique<coretest::MessageLog>();
            coretest::MessageLog* log = service.get();
            ui::SetDialogService(std::move(service));
#if defined(DOSSARA_INSTRUMENTED)
            // (The undefined-behaviour checker reads an object's type through a pipe the first
            // time it meets it: once the descriptors run out it takes the message service for
            // a broken object. Met once here, its type is known.)
            ui::Message(QString());
            log->texts.clear();
#endif
            struct rlimit limit = {};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() + 40);
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
            const services::TCopyOutcome outcome = op.run(source, target);
            const bool asked = services::RefuseDatabaseInUse(target);
            const QString said = outcome.Text + u'|' + log->texts.join(u'|');
            testsupport::ChildProcess::ChildSend(out, outcome.Success ? 's' : outcome.Code == services::CopyResult::kInUse ? 'u' : 'f');
            testsupport::ChildProcess::ChildSend(out, asked ? 'r' : 'n');
            testsupport::ChildProcess::ChildSend(
                out, said.contains(QStringLiteral("more table files than this program can keep open")) ? 'y' : 'n');
            testsupport::ChildProcess::ChildSend(out, coretest::NamesAnotherProgram(said) ? 'a' : '-');
            return 0;
        });
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.Receive(), 'f') << "refused, not as in use";
        EXPECT_EQ(child.Receive(), 'r') << "the question before the operation refuses too";
        EXPECT_EQ(child.Receive(), 'y') << "saying why";
        EXPECT_EQ(child.Receive(), '-') << "without naming another program";
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(identities(target), before);
        EXPECT_TRUE(QDir(target).entryList({QStringLiteral(".dossara-copy-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
    }
}

// The operation's claim holds off a program that starts opening the folder while the copy
// runs (deterministically: it is started at the copy's first file and ends before the copy
// goes on): its open is refused saying another program is using the database, and once the
// copy has ended it opens the new database and saves there.
TEST_F(BesideAnotherProgram, a_program_opening_the_folder_during_a_copy_is_held_off_until_the_copy_has_ended) {
    const int saves = coretest::NeighbourWork("saves notes of the same books");
    ASSERT_TRUE(coretest::CopyFolder(source, target));
    // Started when the first copied file is about to take its name (the old database's files
    // are held) and when every new file is in place (those are held).
    std::vector<QByteArray> during;
    bool placing = false;
    const services::TCopyOutcome outcome = services::CopyDatabaseFolder(source, target, [&](const services::TCopyStep& s) {
        const bool firstPlacing = s.Stage == services::TCopyStep::stPlacing && !std::exchange(placing, true);
        if (!firstPlacing && s.Stage != services::TCopyStep::stDone) return;
        QProcess neighbour;
        neighbour.start(QStringLiteral(DOSSARA_NEIGHBOUR), {target, QString::number(saves), QStringLiteral("0"), QStringLiteral("1")});
        neighbour.waitForFinished(120000);
        during.push_back(neighbour.readAllStandardOutput());
    });
    ASSERT_TRUE(outcome.Success) << outcome.Text.toStdString();
    ASSERT_EQ(during.size(), 2u);
    for (const QByteArray& output : during) {
        EXPECT_FALSE(output.startsWith("ready")) << output.toStdString();
        EXPECT_TRUE(coretest::NamesAnotherProgram(QString::fromUtf8(output))) << output.toStdString();
    }
    // Afterwards it opens the new database and its save lands.
    QProcess after;
    ASSERT_EQ(coretest::StartNeighbour(after, QStringLiteral(DOSSARA_NEIGHBOUR),
                                       {target, QString::number(saves), QStringLiteral("0"), QStringLiteral("1")}),
              QByteArray("ready"));
    ASSERT_TRUE(after.waitForFinished(120000));
    bool ended = false;
    const std::vector<coretest::OtherRun> runs = coretest::RunsOf(after.readAllStandardOutput(), ended);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].done) << runs[0].messages.join(" | ").toStdString();
    const QString lost = savesLanded(target, runs);
    EXPECT_TRUE(lost.isEmpty()) << lost.toStdString();
}

}  // namespace

namespace {

/// What another program (a child process) meets when it opens the table `file` of `folder`:
/// "opened", "held" (refused: another program claims the folder) or the error's text.
QString otherProgramOpens(const QString& folder, const QString& file) {
    testsupport::ChildProcess other([folder, file](int, int) {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(file);
        try {
            t.Open();
            return 0;
        } catch (const db::EDBEngineError& e) {
            return e.Code() == db::ErrorCode::kTableLocked ? 1 : 2;
        }
    });
    switch (other.Wait()) {
    case 0: return QStringLiteral("opened");
    case 1: return QStringLiteral("held");
    default: return QStringLiteral("failed otherwise");
    }
}

}  // namespace

// A template package imported into a new folder: from the moment its tables have names there
// until the import has ended (the library told), another program that opens them is held
// off, so it never works in a half-made database that the import may still take away. Once
// the import has ended they open.
TEST_F(BesideAnotherProgram, a_package_imported_into_a_new_folder_is_held_until_the_import_has_ended) {
    const QString folder = s_dir->filePath("Imported/New template");
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList met;
    const services::TemplateImport imported =
        importInto(folder, QStringLiteral("Held while imported"), [&](services::ImportStep step) {
            if (step == services::ImportStep::isMarked) return;
            for (const QString& file : {core::kHierarchyTable, core::kSettingsTableName})
                met << QStringLiteral("%1 %2: %3").arg(int(step)).arg(file, otherProgramOpens(folder, file));
        });
    ASSERT_EQ(imported, services::TemplateImport::Complete);
    ASSERT_FALSE(met.isEmpty());
    for (const QString& m : met) EXPECT_TRUE(m.endsWith(QStringLiteral(": held"))) << m.toStdString();
    EXPECT_EQ(otherProgramOpens(folder, core::kHierarchyTable), QStringLiteral("opened"));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(services::kUnpackFolder)));
}
