// The record operations under the same faults as a View customisation: adding a branch with
// its record, copying one, a global update of a column, and rebuilding the search indexes,
// each cut short by a write failing at each point in turn and by a full disk with a little
// room left. After each case the next open finds every branch with its record, every word
// table readable, and what the operation reported saved there; what it reported failed is
// not half there.

#include "core/global_update.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/tests/small_database.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/word_table_files.h"
#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"
#include "testsupport/loop_length.h"
#include "testsupport/temp_folder.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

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

/// The values of one column of a table file, in the file's order.
QStringList Column(const QString& folder, const QString& file, const QString& column) {
    QStringList values;
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(file);
    t.SetReadOnly(true);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) values << t.FieldByName(column)->AsString();
    return values;
}

/// Every word table of the small database opens after the program's recovery of an
/// interrupted build; the problems found otherwise.
QStringList WordTableProblems(const QString& folder) {
    QStringList problems;
    for (const QString& file : {core::kHierarchyDictTable, core::ViewDictTableFile(QStringLiteral("Books")),
                                core::ViewDictTableFile(QStringLiteral("Authors"))}) {
        try {
            fulltext::RecoverWordTable(folder, file);
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(file);
            t.SetReadOnly(true);
            t.Open();
            t.First();
        } catch (const std::exception& e) {
            problems << QStringLiteral("the word table %1 cannot be opened: %2").arg(file, QString::fromUtf8(e.what()));
        }
    }
    return problems;
}

struct Session {
    TViewControl& views;
    TMainDataMod& module;
    core::ViewTables& tables;
    QString folder;
};

/// One operation: `run` answers whether it reported success; `saved` names what of a
/// reported success the next open lacks, `unchanged` what a reported failure left half done.
struct Operation {
    const char* name;
    std::function<bool(Session&)> run;
    std::function<QString(const QString& folder)> saved;
    std::function<QString(const QString& folder)> unchanged;
};

const QString kBooks = core::ViewTableFile(QStringLiteral("Books"));

QString BranchCount(const QString& folder, const QString& name, int expected) {
    const int n = int(Column(folder, core::kHierarchyTable, QStringLiteral("NodeName")).count(name));
    return n == expected ? QString() : QStringLiteral("%1 branches named \"%2\", expected %3").arg(n).arg(name).arg(expected);
}

const Operation kOperations[] = {
    {"adding a branch with its record",
     [](Session& s) { return s.tables.AddBranchWithRecord(1003, QStringLiteral("Map: Collected and Last Poems"), 0, 0) > 0; },
     [](const QString& f) { return BranchCount(f, QStringLiteral("Map: Collected and Last Poems"), 1); },
     [](const QString& f) { return BranchCount(f, QStringLiteral("Map: Collected and Last Poems"), 0); }},
    {"copying a branch with its record",
     [](Session& s) { return s.tables.AddBranchWithRecord(1005, QStringLiteral("Things Fall Apart, second copy"), 0, 1006) > 0; },
     [](const QString& f) {
         const QString count = BranchCount(f, QStringLiteral("Things Fall Apart, second copy"), 1);
         if (!count.isEmpty()) return count;
         const int titles = int(Column(f, kBooks, QStringLiteral("Title")).count(QStringLiteral("Things Fall Apart")));
         return titles == 2 ? QString() : QStringLiteral("the copied record is not there (%1 titles)").arg(titles);
     },
     [](const QString& f) { return BranchCount(f, QStringLiteral("Things Fall Apart, second copy"), 0); }},
    {"a global update of a column",
     [](Session& s) {
         core::GlobalUpdateRequest request;
         request.column = QStringLiteral("Shelf");
         request.newText = QStringLiteral("Reading room");
         const core::GlobalUpdateResult r = core::RunGlobalUpdate(*s.views.ViewDefs[0].DataTable, request, s.module.DSDB,
                                                                  [](int, int) { return true; });
         return !r.failed && r.changed == r.visited;
     },
     [](const QString& f) {
         const QStringList shelves = Column(f, kBooks, QStringLiteral("Shelf"));
         return shelves.count(QStringLiteral("Reading room")) == shelves.size()
                    ? QString()
                    : QStringLiteral("shelves after the update: ") + shelves.join(u',');
     },
     // Record by record: a failure ends the run with the records before it changed (and says
     // so); each record is whole, as the open checks.
     [](const QString&) { return QString(); }},
    {"rebuilding the search indexes",
     [](Session& s) {
         s.tables.CloseDictTables();
         core::BuildWordIndex(s.folder, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
         core::BuildWordIndex(s.folder, kBooks, core::ViewDictTableFile(QStringLiteral("Books")),
                              core::TextFieldNames(db::ReadTableDef(s.folder, kBooks)));
         return true;
     },
     [](const QString& f) {
         // The rebuilt index of Books holds the words of its titles.
         return Column(f, core::ViewDictTableFile(QStringLiteral("Books")), QStringLiteral("tsWord"))
                        .contains(QStringLiteral("ICELAND'S"), Qt::CaseInsensitive) ||
                        Column(f, core::ViewDictTableFile(QStringLiteral("Books")), QStringLiteral("tsWord"))
                            .contains(QStringLiteral("BELL"), Qt::CaseInsensitive)
                    ? QString()
                    : QStringLiteral("the rebuilt index lacks the titles' words");
     },
     [](const QString&) { return QString(); }},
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
                    answers->texts << QStringLiteral("error: ") + QString::fromUtf8(e.what());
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
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        const Outcome clean = Run(op, [](coretest::FaultHooks&) {});
        ASSERT_TRUE(clean.reported) << clean.shown.join(u'\n').toStdString();
        Check(op, clean);
        bool completed = false;
        const int limit = 4000;
        // Every write in the long run; in the ordinary run the first ones and then a
        // growing stride.
        const bool every = testsupport::LoopLength(0, 1) == 1;
        for (int n = 1; n <= limit && !completed; n += every ? 1 : std::max(1, n / 4)) {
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
    // Full, and room for nothing, a few pages, and about the change.
    const long long rooms[] = {-2, 0, 4096, 16384, 65536};
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        for (long long room : rooms) {
            SCOPED_TRACE(room);
            const Outcome out = Run(op, [room](coretest::FaultHooks& hooks) {
                if (room < -1)
                    hooks.DeviceFull();
                else
                    hooks.Room(room);
            });
            Check(op, out);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
