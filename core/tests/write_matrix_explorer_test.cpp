// The explorer's moves and deletes under the write matrix's faults: each run in the records
// manager's main window on the small database, cut short by a write failing at each point in
// turn, by a full disk with a little room left, and killed at each sync. After each case the
// next open finds every branch with its record and below a branch that is there, every word
// table readable, the change there when the explorer did it and not half there when it said
// it failed.

#include "core/tests/explorer_operations.h"
#include "core/tests/small_database.h"
#include "core/command_registry.h"

#include "platform/db/fault_injection.h"
#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"
#include "testsupport/fault_sweep.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include "test_paths.h"

namespace {

using coretest::ExplorerOperation;
using coretest::kExplorerOperations;

/// Yes or OK to every message, keeping their texts.
class KeepMessages : public ui::DialogService {
public:
    ui::Button Message(const ui::MessageRequest& request) override {
        texts << request.text;
        return request.buttons.testFlag(ui::Button::Yes) ? ui::Button::Yes : ui::Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }
    QStringList texts;
};

class WriteMatrixExplorer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        settings::SetConfigRoot(s_dir->filePath("config"));
        coretest::MakeSmallDatabase(s_dir->filePath("Pristine"));
        // The shipped Library: the main window reads its libraries at start-up.
        const QString library = s_dir->filePath("Library");
        QDir().mkpath(library);
        const QDir shipped(QStringLiteral(DOSSARA_SHIPPED_DIR "/Library"));
        for (const QString& name : shipped.entryList(QDir::Files)) QFile::copy(shipped.filePath(name), library + "/" + name);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        auto service = std::make_unique<KeepMessages>();
        answers = service.get();
        previous = ui::SetDialogService(std::move(service));
        program = std::make_unique<coretest::ExplorerProgram>(s_dir->filePath("Library"));
        folder = s_dir->filePath("Db");
    }
    void TearDown() override {
        program.reset();
        core::ClearCommands();
        ViewControl().Clear();
        Globals().DatabaseOpen = false;
        Globals().CurrentFolder.clear();
        ui::SetDialogService(std::move(previous));
    }

    struct Outcome {
        bool reported = false;  ///< the explorer did the change, as far as its tree shows
        bool fired = false;     ///< the armed write failure was reached
        int writesLeft = 0;     ///< writes the armed failure still waited for
        QStringList shown;      ///< the messages shown
    };

    /// Runs one operation on a fresh copy of the small database under the fault `arm` sets.
    Outcome Run(const ExplorerOperation& op, const std::function<void(coretest::FaultHooks&)>& arm) {
        Outcome out;
        EXPECT_TRUE(coretest::CopyFolder(s_dir->filePath("Pristine"), folder));
        answers->texts.clear();
        TExplorer* explorer = program->Open(folder);
        EXPECT_TRUE(explorer) << answers->texts.join(u'\n').toStdString();
        if (!explorer) return out;
        {
            coretest::FaultHooks hooks;
            arm(hooks);
            try {
                out.reported = op.run(*explorer);
            } catch (const std::exception& e) {
                answers->texts << QStringLiteral("error: ") + QString::fromUtf8(e.what());
            }
            out.fired = coretest::FaultHooks::Fired();
            out.writesLeft = db::testing::WritesUntilFailure();
        }
        try {
            program->Close();
        } catch (const std::exception& e) {
            answers->texts << QStringLiteral("closing: ") + QString::fromUtf8(e.what());
        }
        out.shown = answers->texts;
        return out;
    }

    /// The next open's findings: consistent, the word tables readable, and the change there
    /// when it was reported done, not half there when it was reported failed.
    void Check(const ExplorerOperation& op, const Outcome& out) {
        const coretest::OpenCheck open = coretest::CheckOpen(folder);
        ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString() << "\n" << out.shown.join(u'\n').toStdString();
        EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString() << "\n"
                                           << out.shown.join(u'\n').toStdString();
        const QStringList words = coretest::WordTableProblems(folder);
        EXPECT_TRUE(words.isEmpty()) << words.join(u'\n').toStdString();
        if (out.reported) {
            const QString lacks = op.saved(folder);
            EXPECT_TRUE(lacks.isEmpty()) << lacks.toStdString() << "\n" << out.shown.join(u'\n').toStdString();
        } else {
            const QString half = op.unchanged(folder);
            EXPECT_TRUE(half.isEmpty()) << half.toStdString() << "\n" << out.shown.join(u'\n').toStdString();
            EXPECT_FALSE(out.shown.isEmpty()) << "a failed change said nothing";
        }
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    QString folder;
    std::unique_ptr<coretest::ExplorerProgram> program;
    KeepMessages* answers = nullptr;
    std::unique_ptr<ui::DialogService> previous;
};

TEST_F(WriteMatrixExplorer, a_move_or_delete_that_a_failing_write_cuts_short_leaves_the_database_whole) {
    testsupport::FaultSweep sweep(coretest::kExplorerOperationCount);
    for (const ExplorerOperation& op : kExplorerOperations) {
        SCOPED_TRACE(op.name);
        // The clean run counts the writes the change takes.
        const int armed = 1000000;
        const Outcome clean = Run(op, [&](coretest::FaultHooks& hooks) { hooks.FailNthWrite(armed); });
        ASSERT_TRUE(clean.reported) << clean.shown.join(u'\n').toStdString();
        ASSERT_FALSE(clean.fired);
        Check(op, clean);
        const int writes = armed - clean.writesLeft;
        ASSERT_GT(writes, 0);
        bool completed = false;
        const int limit = 4000;
        // Each case opens the database in the main window: the first writes, then a tripling
        // stride, and the last ones (the commit); under long loops also a write at random between each two.
        auto next = [&](int n) { return n >= writes - 2 ? n + 1 : std::min(3 * n, writes - 2); };
        for (int n = sweep.Begin(1, next); n <= limit && !completed; n = sweep.Next(n)) {
            SCOPED_TRACE(n);
            const Outcome out = Run(op, [n](coretest::FaultHooks& hooks) { hooks.FailNthWrite(n); });
            completed = !out.fired;
            Check(op, out);
            if (HasFatalFailure()) return;
        }
        EXPECT_TRUE(completed) << "the change took more than " << limit << " writes";
    }
}

TEST_F(WriteMatrixExplorer, a_move_or_delete_on_a_full_disk_leaves_the_database_whole) {
    // Full, a few pages, and about the change; long loops add the other levels.
    std::vector<long long> rooms = {-2, 4096, 65536};
    for (long long room : coretest::kRoomLevels)
        if (std::find(rooms.begin(), rooms.end(), room) == rooms.end()) rooms.push_back(room);
    testsupport::FaultSweep sweep(coretest::kExplorerOperationCount);
    for (const ExplorerOperation& op : kExplorerOperations) {
        SCOPED_TRACE(op.name);
        for (int i = sweep.Begin(0, testsupport::FaultSweep::FirstRounds(3)); i < int(rooms.size());
             i = sweep.Next(i)) {
            const long long room = rooms[size_t(i)];
            SCOPED_TRACE(room);
            const Outcome out = Run(op, [room](coretest::FaultHooks& hooks) { hooks.Starve(room); });
            Check(op, out);
            if (!out.reported) {
                EXPECT_FALSE(out.shown.filter(QStringLiteral("There is not enough space on the disk.")).isEmpty())
                    << out.shown.join(u'\n').toStdString();
            }
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(WriteMatrixExplorer, a_program_killed_at_any_sync_of_a_move_or_delete_leaves_the_database_whole) {
    program.reset();  // the helper program opens the database on its own
    auto run = [&](int operation, int endAt, QString& out) {
        QProcess helper;
        helper.start(QStringLiteral(DOSSARA_EXPLORER_OPERATOR),
                     {folder, s_dir->filePath("Library"), s_dir->filePath("config-helper"), QString::number(operation),
                      QString::number(endAt)});
        EXPECT_TRUE(helper.waitForFinished(60000));
        out = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
        return helper.exitCode();
    };
    // Each case starts the helper program: the first sync, then a tripling stride, and the
    // last; under long loops also a sync at random between each two.
    testsupport::FaultSweep sweep(coretest::kExplorerOperationCount);
    for (int operation = 0; operation < coretest::kExplorerOperationCount; ++operation) {
        const ExplorerOperation& op = kExplorerOperations[operation];
        SCOPED_TRACE(op.name);
        ASSERT_TRUE(coretest::CopyFolder(s_dir->filePath("Pristine"), folder));
        QString out;
        ASSERT_EQ(run(operation, 0, out), 0);
        const int syncs = out.toInt();
        ASSERT_GT(syncs, 0);
        ASSERT_TRUE(op.saved(folder).isEmpty()) << op.saved(folder).toStdString();
        for (int k = sweep.Begin(1, [&](int k) { return k == syncs ? k + 1 : std::min(3 * k, syncs); }); k <= syncs;
             k = sweep.Next(k)) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(coretest::CopyFolder(s_dir->filePath("Pristine"), folder));
            EXPECT_EQ(run(operation, k, out), 9);
            // Killed, the change reported nothing: the database is whole, and the change
            // there whole or not at all.
            const coretest::OpenCheck open = coretest::CheckOpen(folder);
            ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
            const QStringList words = coretest::WordTableProblems(folder);
            EXPECT_TRUE(words.isEmpty()) << words.join(u'\n').toStdString();
            const QString saved = op.saved(folder), unchanged = op.unchanged(folder);
            EXPECT_TRUE(saved.isEmpty() || unchanged.isEmpty()) << saved.toStdString() << "\n" << unchanged.toStdString();
        }
    }
}

}  // namespace
