// Every way a View customisation can be cut short by the disk: a write failing at each
// point in turn, a full disk, and a disk with a little room left. After each case the next
// open must find the database as it was or as the customisation left it, never the settings
// naming a column the table lacks; where the disk gave out even for the undo, the open must
// refuse the database and say why. The next open also finds every word table equal to a
// fresh build of it (coretest::CheckOpen), so a customisation cut short in its word-index
// rebuild, or whose rebuild was refused, is found when the open leaves the index stale.

#include "core/main_data_mod.h"
#include "core/table_restructure.h"
#include "core/system_helpers.h"
#include "core/tests/customisations.h"
#include "core/tests/small_database.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/word_table_build.h"
#include "platform/db/field.h"

#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"
#include "testsupport/fault_sweep.h"
#include "testsupport/temp_folder.h"
#include "test_paths.h"

#include <QDate>
#include <QDir>
#include <QProcess>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace {

/// Answers Yes to every question and OK to every other message, keeping their texts.
class YesToAll : public ui::DialogService {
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

class WriteMatrix : public testsupport::TempFolder {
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
    void TearDown() override { Close(); }

    /// A fresh copy of the small database, opened as the program opens it.
    void OpenCopy() {
        Close();
        ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
        module = std::make_unique<TMainDataMod>(nullptr, &views);
        searchData = std::make_unique<QObject>();
        tables = std::make_unique<core::ViewTables>(views, *module, *searchData);
        tables->Install();
        module->ConnectDatabase(folder);
        ASSERT_TRUE(views.LoadViewDefinitions());
        for (int i = 0; i < views.GetViewCount(); ++i) ASSERT_TRUE(tables->OpenViewTable(i)) << i;
    }
    void Close() {
        if (!tables) return;
        tables->FreeAllViews();
        views.Clear();
        module->DisconnectDatabase();
        tables.reset();
        searchData.reset();
        module.reset();
        core::SetSettingsTable(nullptr);
    }

    /// Runs one customisation on a fresh copy under the fault `arm` sets, saved as the end of
    /// customize mode saves it (its word index rebuilt after the columns); answers the
    /// messages shown. The save's error reaches the View window, which shows it: here it
    /// is only kept.
    QStringList Customise(const coretest::Customisation& c, const std::function<void(coretest::FaultHooks&)>& arm) {
        OpenCopy();
        auto service = std::make_unique<YesToAll>();
        YesToAll* answers = service.get();
        auto previous = ui::SetDialogService(std::move(service));
        {
            coretest::FaultHooks hooks;
            c.change(views);
            arm(hooks);
            try {
                coretest::SaveCustomisation(views, *tables, folder);
            } catch (const std::exception& e) {
                // What the program's last-resort handler shows.
                answers->texts << QStringLiteral("error: ") +
                                      (core::IsDiskFull(e) ? core::DiskFullText() : QString::fromUtf8(e.what()));
            }
            fired = coretest::FaultHooks::Fired();
        }
        const QStringList texts = answers->texts;
        ui::SetDialogService(std::move(previous));
        Close();
        return texts;
    }

    static inline std::unique_ptr<QTemporaryDir> s_pristine;
    QString folder;
    TViewControl views;
    std::unique_ptr<TMainDataMod> module;
    std::unique_ptr<QObject> searchData;
    std::unique_ptr<core::ViewTables> tables;
    bool fired = false;
};

TEST_F(WriteMatrix, a_customisation_that_a_failing_write_cuts_short_leaves_the_design_as_before_or_as_saved) {
    const QStringList before = coretest::CheckOpen(s_pristine->path()).Design;
    testsupport::FaultSweep sweep(coretest::kCustomisationCount);
    for (const coretest::Customisation& c : coretest::kCustomisations) {
        SCOPED_TRACE(c.name);
        Customise(c, [](coretest::FaultHooks&) {});
        const coretest::OpenCheck saved = coretest::CheckOpen(folder);
        ASSERT_TRUE(saved.Refusal.isEmpty()) << saved.Refusal.toStdString();
        ASSERT_NE(saved.Design, before);
        bool completed = false;
        const int limit = 4000;
        // The first writes and then a growing stride (the writes of one step are alike);
        // under long loops also a write at random between each two.
        for (int n = sweep.Begin(1, testsupport::FaultSweep::Growing(5)); n <= limit && !completed; n = sweep.Next(n)) {
            SCOPED_TRACE(n);
            const QStringList shown = Customise(c, [n](coretest::FaultHooks& hooks) { hooks.FailNthWrite(n); });
            completed = !fired;
            const coretest::OpenCheck open = coretest::CheckOpen(folder);
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
            // One write failing never leaves the settings and the table apart: the undo
            // that follows it has the disk.
            ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString() << "\n" << shown.join(u'\n').toStdString();
            // As before, as saved, or (a column change refused, and said so) with that field
            // as it was and the others changed.
            if (open.Design != before && open.Design != saved.Design) {
                EXPECT_FALSE(shown.isEmpty()) << open.Design.join(u'\n').toStdString();
            }
            if (open.Design == before && !completed) {
                EXPECT_FALSE(shown.isEmpty()) << "a failed save said nothing";
            }
        }
        EXPECT_TRUE(completed) << "the customisation took more than " << limit << " writes";
    }
}

TEST_F(WriteMatrix, a_customisation_on_a_full_disk_changes_nothing_or_is_refused_at_the_next_open) {
    const QStringList before = coretest::CheckOpen(s_pristine->path()).Design;
    for (const coretest::Customisation& c : coretest::kCustomisations) {
        SCOPED_TRACE(c.name);
        Customise(c, [](coretest::FaultHooks&) {});
        const QStringList saved = coretest::CheckOpen(folder).Design;
        for (long long room : coretest::kRoomLevels) {
            SCOPED_TRACE(room);
            const QStringList shown = Customise(c, [room](coretest::FaultHooks& hooks) { hooks.Starve(room); });
            const coretest::OpenCheck open = coretest::CheckOpen(folder);
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
            if (!open.Refusal.isEmpty()) continue;  // refused, saying why: the undo found no room either
            EXPECT_TRUE(open.Design == before || open.Design == saved) << open.Design.join(u'\n').toStdString();
            if (open.Design == before) {
                // A failed save names the full disk.
                EXPECT_FALSE(shown.filter(QStringLiteral("There is not enough space on the disk.")).isEmpty())
                    << shown.join(u'\n').toStdString();
            }
        }
    }
}

TEST_F(WriteMatrix, on_a_disk_that_is_full_from_the_start_the_settings_and_the_table_stay_as_they_were) {
    const QStringList before = coretest::CheckOpen(s_pristine->path()).Design;
    for (const coretest::Customisation& c : coretest::kCustomisations) {
        SCOPED_TRACE(c.name);
        const QStringList shown = Customise(c, [](coretest::FaultHooks& hooks) { hooks.DeviceFull(); });
        const coretest::OpenCheck open = coretest::CheckOpen(folder);
        ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
        EXPECT_EQ(open.Design, before);
        EXPECT_FALSE(shown.isEmpty());
    }
}

TEST_F(WriteMatrix, a_program_killed_at_any_sync_of_a_customisation_leaves_a_database_that_opens_as_before_or_as_saved) {
    const QStringList before = coretest::CheckOpen(s_pristine->path()).Design;
    auto run = [&](int change, int endAt, QString& out) {
        QProcess customiser;
        customiser.start(QStringLiteral(DOSSARA_CUSTOMISER), {folder, QString::number(change), QString::number(endAt)});
        EXPECT_TRUE(customiser.waitForFinished(60000));
        out = QString::fromUtf8(customiser.readAllStandardOutput()).trimmed();
        return customiser.exitCode();
    };
    for (int change = 0; change < coretest::kCustomisationCount; ++change) {
        SCOPED_TRACE(coretest::kCustomisations[change].name);
        ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
        QString out;
        ASSERT_EQ(run(change, 0, out), 0);
        const int syncs = out.toInt();
        ASSERT_GT(syncs, 0);
        const QStringList saved = coretest::CheckOpen(folder).Design;
        ASSERT_NE(saved, before);
        // Every sync: a stride passes over kills that land between two column steps.
        for (int k = 1; k <= syncs; ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
            EXPECT_EQ(run(change, k, out), 9);
            const coretest::OpenCheck open = coretest::CheckOpen(folder);
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
            // Also a kill between a column change and the settings rows: the open finishes
            // what the record of the change says, and the database opens as it was or as saved.
            EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
            EXPECT_TRUE(open.Design == before || open.Design == saved) << open.Design.join(u'\n').toStdString();
            EXPECT_TRUE(QDir(folder).entryList({".dossara-columns-*"}, QDir::Files | QDir::Hidden).isEmpty());
        }
    }
}

// The rebuild that follows the save refused (another program holds the word table): the
// record of the change stays, says so, and the next open builds the index over the new
// field, so that what is typed into it is found.
TEST_F(WriteMatrix, a_customisation_whose_index_rebuild_is_refused_has_its_index_built_at_the_next_open) {
    OpenCopy();
    const QString dict = core::ViewDictTableFile(QStringLiteral("Books"));
    auto service = std::make_unique<YesToAll>();
    YesToAll* answers = service.get();
    auto previous = ui::SetDialogService(std::move(service));
    {
        db::Table holder;  // a cursor of its own stands for another program's
        holder.SetDatabaseName(folder);
        holder.SetTableName(dict);
        holder.Open();
        coretest::kCustomisations[0].change(views);  // adds "Publisher"
        coretest::SaveCustomisation(views, *tables, folder);
        // A word typed into the new field, posted through the View's indexed table.
        TtsTable* books = views.ViewDefs[0].DataTable;
        ASSERT_TRUE(books->Locate(QStringLiteral("NodeID"), {1001}));
        books->Edit();
        books->FieldByName(QStringLiteral("Publisher"))->SetAsString(QStringLiteral("Vaka-Helgafell"));
        books->Post();
    }
    const QStringList shown = answers->texts;
    ui::SetDialogService(std::move(previous));
    Close();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The search index of the View \"Books\" could not be rebuilt")))
        << shown[0].toStdString();
    EXPECT_EQ(QDir(folder).entryList({".dossara-columns-*"}, QDir::Files | QDir::Hidden).size(), 1);

    const coretest::OpenCheck open = coretest::CheckOpen(folder);
    ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
    EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
    EXPECT_TRUE(QDir(folder).entryList({".dossara-columns-*"}, QDir::Files | QDir::Hidden).isEmpty());
    const fulltext::WordSets words = fulltext::ReadWordSets(folder, dict, 0);
    ASSERT_TRUE(words.count(QStringLiteral("HELGAFELL"))) << "the new field's words are not in the index";
    EXPECT_EQ(words.at(QStringLiteral("HELGAFELL")), std::vector<qint64>{1001});
}

// Generated design changes (coretest::GeneratedCustomisation, fixed seeds) saved by a program
// killed at a step drawn from those the save takes, the word-index rebuild included: the
// next open finds the design as before or as saved, no record left, and every word table
// equal to a fresh build of it. A longer sweep of seeds runs under DOSSARA_LONG_LOOPS=1.
TEST_F(WriteMatrix, generated_customisations_killed_at_drawn_steps_leave_every_word_index_equal_to_a_fresh_build) {
    const QStringList before = coretest::CheckOpen(s_pristine->path()).Design;
    auto run = [&](unsigned seed, int endAt, QString& out) {
        QProcess customiser;
        customiser.start(QStringLiteral(DOSSARA_CUSTOMISER),
                         {folder, QStringLiteral("g%1").arg(seed), QString::number(endAt)});
        EXPECT_TRUE(customiser.waitForFinished(60000));
        out = QString::fromUtf8(customiser.readAllStandardOutput()).trimmed();
        return customiser.exitCode();
    };
    const unsigned seeds = unsigned(testsupport::LoopLength(10, 25));
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::string drawn;
        coretest::GeneratedCustomisation(seed, drawn);
        SCOPED_TRACE(drawn);
        ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
        QString out;
        ASSERT_EQ(run(seed, 0, out), 0);
        const int steps = out.toInt();
        const coretest::OpenCheck saved = coretest::CheckOpen(folder);
        EXPECT_TRUE(saved.Faults.isEmpty()) << saved.Faults.join(u'\n').toStdString();
        if (steps <= 0) continue;
        std::mt19937 rng(seed);
        for (int kill = 0; kill < 2; ++kill) {
            const int k = 1 + int(rng() % unsigned(steps));
            SCOPED_TRACE(k);
            ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
            EXPECT_EQ(run(seed, k, out), 9);
            const coretest::OpenCheck open = coretest::CheckOpen(folder);
            EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
            EXPECT_TRUE(open.Design == before || open.Design == saved.Design) << open.Design.join(u'\n').toStdString();
            EXPECT_TRUE(QDir(folder).entryList({".dossara-columns-*"}, QDir::Files | QDir::Hidden).isEmpty());
        }
    }
}

}  // namespace
