// The record operations under the same faults as a View customisation: adding a branch with
// its record, copying one, a global update of a column, and rebuilding the search indexes,
// each cut short by a write failing at each point in turn and by a full disk with a little
// room left. After each case the next open finds every branch with its record, every word
// table readable, and what the operation reported saved there; what it reported failed is
// not half there.

#include "core/global_update.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/system_helpers.h"
#include "core/tests/record_operations.h"
#include "core/tests/small_database.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/word_table_files.h"
#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"
#include "testsupport/fault_sweep.h"
#include "testsupport/temp_folder.h"
#include "test_paths.h"

#include <QProcess>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

using coretest::Operation;
using coretest::Session;
using coretest::kOperations;
using coretest::WordTableProblems;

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

class WriteMatrixOperations : public testsupport::TempFolder {
protected:
    static void SetUpTestSuite() {
        s_pristine = std::make_unique<QTemporaryDir>();
        coretest::MakeSmallDatabase(s_pristine->path());
    }
    static void TearDownTestSuite() { s_pristine.reset(); }

    void SetUp() override {
        testsupport::TempFolder::SetUp();
        settings::SetConfigRoot(FilePath(QStringLiteral("config")));
        folder = FilePath(QStringLiteral("Db"));
    }

    struct Outcome {
        bool reported = false;  ///< the operation said it was done
        bool fired = false;     ///< the armed write failure was reached
        QStringList shown;      ///< the messages shown
    };

    /// Runs one operation on a fresh copy of the small database under the fault `arm` sets.
    Outcome Run(const Operation& op, const std::function<void(coretest::FaultHooks&)>& arm) {
        Outcome out;
        EXPECT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
        auto service = std::make_unique<KeepMessages>();
        KeepMessages* answers = service.get();
        auto previous = ui::SetDialogService(std::move(service));
        {
            TViewControl views;
            TMainDataMod module(nullptr, &views);
            QObject searchData;
            core::ViewTables tables(views, module, searchData);
            tables.Install();
            module.ConnectDatabase(folder);
            EXPECT_TRUE(views.LoadViewDefinitions());
            for (int i = 0; i < views.GetViewCount(); ++i) EXPECT_TRUE(tables.OpenViewTable(i)) << i;
            Session session{views, module, tables, folder};
            {
                coretest::FaultHooks hooks;
                arm(hooks);
                try {
                    out.reported = op.run(session);
                } catch (const std::exception& e) {
                    // What the last-resort handler would show.
                    answers->texts << QStringLiteral("error: ") +
                                          (core::IsDiskFull(e) ? core::DiskFullText() : QString::fromUtf8(e.what()));
                }
                out.fired = coretest::FaultHooks::Fired();
            }
            try {
                tables.FreeAllViews();
                views.Clear();
                module.DisconnectDatabase();
            } catch (const std::exception& e) {
                answers->texts << QStringLiteral("closing: ") + QString::fromUtf8(e.what());
            }
            core::SetSettingsTable(nullptr);
        }
        out.shown = answers->texts;
        ui::SetDialogService(std::move(previous));
        return out;
    }

    /// The next open's findings after `out`: consistent, the word tables readable, and the
    /// operation there when it said so, not half there when it said it failed.
    void Check(const Operation& op, const Outcome& out) {
        const coretest::OpenCheck open = coretest::CheckOpen(folder);
        ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString() << "\n" << out.shown.join(u'\n').toStdString();
        EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
        const QStringList words = WordTableProblems(folder);
        EXPECT_TRUE(words.isEmpty()) << words.join(u'\n').toStdString() << "\n" << out.shown.join(u'\n').toStdString();
        if (out.reported) {
            const QString lacks = op.saved(folder);
            EXPECT_TRUE(lacks.isEmpty()) << lacks.toStdString();
        } else {
            const QString half = op.unchanged(folder);
            EXPECT_TRUE(half.isEmpty()) << half.toStdString();
            EXPECT_FALSE(out.shown.isEmpty()) << "a failed operation said nothing";
        }
    }

    static inline std::unique_ptr<QTemporaryDir> s_pristine;
    QString folder;
};

TEST_F(WriteMatrixOperations, an_operation_that_a_failing_write_cuts_short_leaves_the_database_whole) {
    testsupport::FaultSweep sweep(coretest::kOperationCount);
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        const Outcome clean = Run(op, [](coretest::FaultHooks&) {});
        ASSERT_TRUE(clean.reported) << clean.shown.join(u'\n').toStdString();
        Check(op, clean);
        bool completed = false;
        const int limit = 4000;
        // The first writes and then a growing stride; under long loops also a write at random between each two.
        for (int n = sweep.Begin(1, testsupport::FaultSweep::Growing(4)); n <= limit && !completed; n = sweep.Next(n)) {
            SCOPED_TRACE(n);
            const Outcome out = Run(op, [n](coretest::FaultHooks& hooks) { hooks.FailNthWrite(n); });
            completed = !out.fired;
            Check(op, out);
            if (HasFatalFailure()) return;
        }
        EXPECT_TRUE(completed) << "the operation took more than " << limit << " writes";
    }
}

TEST_F(WriteMatrixOperations, an_operation_on_a_full_disk_leaves_the_database_whole) {
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        for (long long room : coretest::kRoomLevels) {
            SCOPED_TRACE(room);
            const Outcome out = Run(op, [room](coretest::FaultHooks& hooks) { hooks.Starve(room); });
            Check(op, out);
            // What did not get done names the full disk, as the program's window or its
            // last-resort handler says it.
            if (!out.reported) {
                EXPECT_FALSE(out.shown.filter(QStringLiteral("There is not enough space on the disk.")).isEmpty())
                    << out.shown.join(u'\n').toStdString();
            }
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace

namespace {

TEST_F(WriteMatrixOperations, a_program_killed_at_any_sync_of_an_operation_leaves_the_database_whole) {
    auto run = [&](int operation, int endAt, QString& out) {
        QProcess operator_;
        operator_.start(QStringLiteral(DOSSARA_OPERATOR), {folder, QString::number(operation), QString::number(endAt)});
        EXPECT_TRUE(operator_.waitForFinished(60000));
        out = QString::fromUtf8(operator_.readAllStandardOutput()).trimmed();
        return operator_.exitCode();
    };
    // A fixed sample of the syncs; under long loops also a sync at random between each two.
    testsupport::FaultSweep sweep(coretest::kOperationCount);
    for (int operation = 0; operation < coretest::kOperationCount; ++operation) {
        SCOPED_TRACE(kOperations[operation].name);
        ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
        QString out;
        ASSERT_EQ(run(operation, 0, out), 0);
        const int syncs = out.toInt();
        // The index rebuild writes its new word table unsynced in a side folder and puts it
        // in place with one rename, and its word counts beside it as one file renamed into
        // place: no sync of the table layer to be killed at.
        if (QString::fromUtf8(kOperations[operation].name).contains("rebuilding")) EXPECT_EQ(syncs, 0);
        else ASSERT_GT(syncs, 0);
        for (int k = sweep.Begin(1, testsupport::FaultSweep::Growing(3)); k <= syncs; k = sweep.Next(k)) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
            EXPECT_EQ(run(operation, k, out), 9);
            // Killed, the operation reported nothing: the database is whole, either way.
            const coretest::OpenCheck open = coretest::CheckOpen(folder);
            ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
            const QStringList words = WordTableProblems(folder);
            EXPECT_TRUE(words.isEmpty()) << words.join(u'\n').toStdString();
            // The branch rows and their records go together: the name is there once or not.
            const QString added = coretest::BranchCount(folder, QStringLiteral("Map: Collected and Last Poems"), 1);
            const QString notAdded = coretest::BranchCount(folder, QStringLiteral("Map: Collected and Last Poems"), 0);
            EXPECT_TRUE(added.isEmpty() || notAdded.isEmpty()) << added.toStdString();
        }
    }
}

}  // namespace
