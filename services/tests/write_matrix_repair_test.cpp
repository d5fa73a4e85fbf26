// Check and Repair under the write matrix's faults: the check and repair of a database,
// over each kind of damage it repairs (a table cut short, a zeroed table, a missing table,
// a damaged word table, a zeroed settings table, a missing or zeroed Hierarchy.DB), with and without
// the backup first, cut short by a write failing at each point in turn, run on a full disk
// at several levels, and killed at each sync and each rename of a table file. After each
// case the folder holds every table it held before (the old one or the repaired one); a
// repair that could not write changed nothing and said the disk is full; and the repair
// run again (as the user would) gives exactly what a repair that was never interrupted
// gives: every row it keeps, the database open with every branch's record, or the outcome
// saying what is lost.
//
// The database is the small one of the write matrix with 160 more books (so that a table
// cut short keeps some rows and loses others).

#include "services/gui/database_repair.h"
#include "services/repair_log.h"
#include "services/tests/folder_checks.h"

#include "core/tests/small_database.h"

#include "core/globals.h"
#include "core/startup.h"

#include "platform/db/copy_mark.h"
#include "platform/db/fault_injection.h"
#include "platform/db/table_salvage.h"
#include "platform/settings/ini_document.h"
#include "testsupport/child_process.h"
#include "testsupport/fault_sweep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace repairmatrix {

const QString kBooks = QStringLiteral("Books.DB");

/// "NodeID|Title|Pages|Shelf" of every row of Books.DB, sorted; empty when it cannot be read.
QStringList bookRows(const QString& folder) {
    QStringList rows;
    try {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(db::FindTableFile(folder, kBooks));
        t.SetReadOnly(true);
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            rows << QStringList{t.FieldByName("NodeID")->AsString(), t.FieldByName("Title")->AsString(),
                                t.FieldByName("Pages")->AsString(), t.FieldByName("Shelf")->AsString()}
                        .join(u'|');
    } catch (const std::exception&) {
        return {};
    }
    rows.sort();
    return rows;
}

/// Table files of the folder, in upper case.
QStringList tableFiles(const QString& folder) {
    QStringList names = QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files);
    for (QString& n : names) n = n.toUpper();
    names.sort();
    return names;
}

void overwriteWithZeros(const QString& file) {
    QFile f(file);
    const qint64 size = f.size();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, '\0'));
}

/// Cuts Books.DB to the first `1/parts` of its pages.
void cut(const QString& folder, int parts) {
    const QString file = QDir(folder).filePath(kBooks);
    ASSERT_TRUE(QFile::resize(file, QFileInfo(file).size() / parts / 4096 * 4096));
}

/// Cuts Books.DB by its last page: the rows of the other leaf pages can still be read.
void cutShort(const QString& folder) {
    const QString file = QDir(folder).filePath(kBooks);
    ASSERT_TRUE(QFile::resize(file, QFileInfo(file).size() - 4096));
}

struct Damage {
    const char* name;
    std::function<void(const QString& folder)> apply;
    bool backup;  ///< the backup copy is made before the repair
};

const Damage kDamages[] = {
    {"Books.DB cut short", cutShort, false},
    {"Books.DB cut short, with the backup", cutShort, true},
    {"Books.DB cut in half", [](const QString& f) { cut(f, 2); }, false},
    {"Books.DB zeroed", [](const QString& f) { overwriteWithZeros(QDir(f).filePath(kBooks)); }, false},
    {"Books.DB missing", [](const QString& f) { ASSERT_TRUE(QFile::remove(QDir(f).filePath(kBooks))); }, false},
    {"the word table of Books damaged",
     [](const QString& f) {
         QFile w(QDir(f).filePath(core::ViewDictTableFile(QStringLiteral("Books"))));
         ASSERT_TRUE(w.open(QIODevice::ReadWrite));
         w.seek(0);
         w.write(QByteArray(100, 'Z'));
     },
     false},
    {"Registry.DB zeroed", [](const QString& f) { overwriteWithZeros(QDir(f).filePath(core::kSettingsTableName)); }, false},
    {"Registry.DB zeroed, with the backup",
     [](const QString& f) { overwriteWithZeros(QDir(f).filePath(core::kSettingsTableName)); }, true},
    // A settings table of the wrong shape: another table's file in its place.
    {"Registry.DB holding another table",
     [](const QString& f) {
         const QString registry = QDir(f).filePath(core::kSettingsTableName);
         ASSERT_TRUE(QFile::remove(registry));
         ASSERT_TRUE(QFile::copy(QDir(f).filePath(core::kTsTableTable), registry));
     },
     false},
    {"Hierarchy.DB missing", [](const QString& f) { ASSERT_TRUE(QFile::remove(QDir(f).filePath(core::kHierarchyTable))); },
     false},
    {"Hierarchy.DB zeroed", [](const QString& f) { overwriteWithZeros(QDir(f).filePath(core::kHierarchyTable)); }, false},
};

/// What a whole Check and Repair ended with.
struct Outcome {
    services::TRepairOutcome last;  ///< the last round's outcome
    QStringList repaired;           ///< every round's Repaired sentences
    QStringList lost;               ///< every round's Lost sentences
    bool diskFull = false;
};

/// Check and Repair as the wizard runs it: the backup first when asked for, then the check
/// and the repair, again after each round that repaired something.
Outcome checkAndRepair(const QString& folder, bool backup, const QString& logFile) {
    Outcome out;
    if (backup) {
        QString error;
        const QString copy = folder + QStringLiteral(" backup");
        QDir(copy).removeRecursively();
        if (!services::BackUpDatabaseFolder(folder, copy, error)) return out;
    }
    services::TRepairLog log = services::TRepairLog::InFile(logFile);
    int counter = 0;
    for (int round = 0; round < 3; ++round) {
        const services::TDatabaseCheck check = services::CheckDatabase(folder);
        if (check.Faults.empty()) break;
        out.last = services::RepairDatabase(folder, check, log, counter);
        out.repaired << out.last.Repaired;
        out.lost << out.last.Lost;
        if (out.last.DiskFull) {
            out.diskFull = true;
            break;
        }
        if (out.last.Repaired.isEmpty()) break;
    }
    return out;
}

class WriteMatrixRepair : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        settings::SetConfigRoot(s_dir->filePath("config"));
        const QString pristine = s_dir->filePath("Pristine");
        coretest::MakeSmallDatabase(pristine);
        // More books below the first author, so that the table spans many pages.
        {
            db::Table h, books;
            for (auto [t, name] : {std::pair{&h, core::kHierarchyTable}, std::pair{&books, kBooks}}) {
                t->SetDatabaseName(pristine);
                t->SetTableName(name);
                t->Open();
            }
            for (int i = 0; i < 160; ++i) {
                const QString title = QStringLiteral("Collected volume %1 of the long shelf of works").arg(i);
                h.Append();
                h.FieldByName("NodeID")->SetAsInteger(2000 + i);
                h.FieldByName("ParentNodeID")->SetAsInteger(1000);
                h.FieldByName("NodeName")->SetAsString(title);
                h.FieldByName("NodeType")->SetAsInteger(0);
                h.Post();
                books.Append();
                books.FieldByName("NodeID")->SetAsInteger(2000 + i);
                books.FieldByName("Title")->SetAsString(title);
                books.FieldByName("Pages")->SetAsInteger(100 + i);
                books.FieldByName("Shelf")->SetAsString(QStringLiteral("L-%1").arg(i));
                books.Post();
            }
        }
        core::BuildWordIndex(pristine, kBooks, core::ViewDictTableFile(QStringLiteral("Books")),
                             core::TextFieldNames(db::ReadTableDef(pristine, kBooks)));
        core::BuildWordIndex(pristine, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
        // What a repair that runs to its end gives for each damage.
        for (const Damage& d : kDamages) {
            const QString folder = s_dir->filePath("Clean");
            ASSERT_TRUE(coretest::CopyFolder(pristine, folder));
            d.apply(folder);
            Expected e;
            e.damagedTables = tableFiles(folder);
            const Outcome out = checkAndRepair(folder, d.backup, s_dir->filePath("clean.log"));
            e.rows = bookRows(folder);
            e.lost = out.lost;
            e.tables = tableFiles(folder);
            const coretest::OpenCheck open = coretest::CheckOpen(folder);
            e.opens = open.Refusal.isEmpty() && open.Faults.isEmpty();
            e.open = open.Refusal + open.Faults.join(u'\n');
            s_expected.push_back(e);
        }
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    struct Expected {
        QStringList damagedTables;  ///< the table files of the damaged folder
        QStringList rows;           ///< Books.DB after a repair that ran to its end
        QStringList lost;           ///< what that repair said was lost
        QStringList tables;         ///< the table files after it
        bool opens = false;         ///< the database opens after it with every branch's record
        QString open;               ///< else why not
    };

    /// A damaged copy of the pristine database in "Db" (its old backup removed).
    QString prepare(const Damage& d) {
        const QString folder = s_dir->filePath("Db");
        QDir(folder + " backup").removeRecursively();
        EXPECT_TRUE(coretest::CopyFolder(s_dir->filePath("Pristine"), folder));
        d.apply(folder);
        return folder;
    }

    QString logFile() const { return s_dir->filePath("repair.log"); }

    /// Right after an interrupted repair: every table the damaged folder held is there.
    void CheckInterrupted(const QString& folder, const Expected& e) {
        const QStringList now = tableFiles(folder);
        for (const QString& t : e.damagedTables) EXPECT_TRUE(now.contains(t)) << t.toStdString() << " is gone";
    }

    /// The repair run again to its end gives what an uninterrupted one gives, and the
    /// database opens whole or the repair said what is lost.
    void CheckFinished(const QString& folder, const Damage& d, const Expected& e, QStringList lostBefore) {
        const Outcome again = checkAndRepair(folder, false, logFile());
        EXPECT_FALSE(again.diskFull);
        const QStringList lost = lostBefore + again.lost;
        EXPECT_EQ(bookRows(folder), e.rows) << "the rows differ from those an uninterrupted repair keeps";
        EXPECT_EQ(tableFiles(folder), e.tables);
        const coretest::OpenCheck open = coretest::CheckOpen(folder);
        // Every row the uninterrupted repair keeps is there (above); a database that does not
        // open whole is one the repair said was not (what a killed run said died with it).
        if (!open.Refusal.isEmpty() || !open.Faults.isEmpty()) {
            EXPECT_FALSE(lost.isEmpty()) << "nothing said lost over: " << open.Refusal.toStdString()
                                         << open.Faults.join(u'\n').toStdString();
        }
        // Nothing is left to find that the repair did not say.
        const services::TDatabaseCheck after = services::CheckDatabase(folder);
        for (const services::TDatabaseFault& f : after.Faults)
            EXPECT_TRUE(services::TDatabaseFault::Lost(f.Kind)) << d.name << ": " << f.Reason.toStdString();
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::vector<Expected> s_expected;
};

TEST_F(WriteMatrixRepair, an_uninterrupted_repair_keeps_what_can_be_read_and_says_what_is_lost) {
    for (size_t i = 0; i < std::size(kDamages); ++i) {
        const Damage& d = kDamages[i];
        const Expected& e = s_expected[i];
        SCOPED_TRACE(d.name);
        const QString name = QString::fromUtf8(d.name);
        if (name.startsWith("Books.DB cut short")) {
            EXPECT_GT(e.rows.size(), 0);
            EXPECT_LT(e.rows.size(), 165);
        }
        if (name.startsWith("the word table")) {
            EXPECT_EQ(e.rows.size(), 165);
            EXPECT_TRUE(e.lost.isEmpty()) << e.lost.join(u'\n').toStdString();
        } else {
            EXPECT_FALSE(e.lost.isEmpty()) << "a repair over " << d.name << " said nothing was lost";
        }
        if (name.startsWith("Registry.DB")) {
            // Zeroed or of another table's shape, the settings are lost: the Views are
            // defined again over the tables that hold their branches' records, and every
            // record is reachable again; their names and layouts are said lost. Never are
            // the other table's rows taken for settings.
            EXPECT_FALSE(e.lost.filter("the names and layouts of 2 Views").isEmpty()) << e.lost.join(u'\n').toStdString();
            EXPECT_EQ(e.rows.size(), 165);
            EXPECT_TRUE(e.opens) << e.open.toStdString();
        }
        if (name.startsWith("Hierarchy.DB")) {
            EXPECT_FALSE(e.lost.filter("have no branch in \"Hierarchy.DB\"").isEmpty()) << e.lost.join(u'\n').toStdString();
        }
    }
}

TEST_F(WriteMatrixRepair, a_repair_that_a_failing_write_cuts_short_leaves_every_table_and_finishes_when_run_again) {
    testsupport::FaultSweep sweep(int(std::size(kDamages)), testsupport::FaultSweep::kDefaultExtraPoints, 2);
    for (size_t i = 0; i < std::size(kDamages); ++i) {
        const Damage& d = kDamages[i];
        SCOPED_TRACE(d.name);
        bool completed = false;
        // A tripling stride (the first writes, those of the salvage and those of the word
        // tables); under long loops also a write at random in one gap of two (each point repairs the database).
        for (int n = sweep.Begin(1, [](int n) { return n * 3; });
             n <= 3000 && !completed; n = sweep.Next(n)) {
            SCOPED_TRACE(n);
            const QString folder = prepare(d);
            Outcome out;
            {
                coretest::FaultHooks hooks;
                hooks.FailNthWrite(n);
                out = checkAndRepair(folder, d.backup, logFile());
                completed = !coretest::FaultHooks::Fired();
            }
            CheckInterrupted(folder, s_expected[i]);
            CheckFinished(folder, d, s_expected[i], out.lost);
            if (HasFatalFailure()) return;
        }
        EXPECT_TRUE(completed);
    }
}

TEST_F(WriteMatrixRepair, a_repair_on_a_full_disk_changes_nothing_it_cannot_finish_and_says_the_disk_is_full) {
    // A full disk, no room, a few pages and more than a journal; long loops add two more a damage.
    const std::vector<long long> levels = {-2, 0, 256 * 1024, 4096, 32 * 1024, 128 * 1024, 512 * 1024};
    testsupport::FaultSweep sweep(int(std::size(kDamages)), 2 * int(std::size(kDamages)));
    for (size_t i = 0; i < std::size(kDamages); ++i) {
        const Damage& d = kDamages[i];
        SCOPED_TRACE(d.name);
        for (int level = sweep.Begin(0, testsupport::FaultSweep::FirstRounds(3)); level < int(levels.size());
             level = sweep.Next(level)) {
            const long long room = levels[size_t(level)];
            SCOPED_TRACE(room);
            const QString folder = prepare(d);
            const QStringList before = servicestest::fingerprint(folder);
            Outcome out;
            {
                coretest::FaultHooks hooks;
                hooks.Starve(room);
                out = checkAndRepair(folder, d.backup, logFile());
            }
            CheckInterrupted(folder, s_expected[i]);
            if (out.diskFull) {
                EXPECT_FALSE(out.last.NotRepaired.filter("There is not enough space on the disk.").isEmpty())
                    << out.last.NotRepaired.join(u'\n').toStdString();
                if (out.repaired.isEmpty() && room < 64 * 1024) {
                    EXPECT_EQ(servicestest::fingerprint(folder), before) << "a repair that could not write changed the folder";
                }
            }
            CheckFinished(folder, d, s_expected[i], out.lost);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(WriteMatrixRepair, a_repair_killed_at_any_sync_or_rename_leaves_the_old_table_or_the_repaired_one) {
    // A tripling stride, and the last step; under long loops also a step at random in one gap of two
    // (each point repairs the database in a child).
    testsupport::FaultSweep sweep(int(std::size(kDamages)), testsupport::FaultSweep::kDefaultExtraPoints, 2);
    for (size_t i = 0; i < std::size(kDamages); ++i) {
        const Damage& d = kDamages[i];
        SCOPED_TRACE(d.name);
        int steps = 0;
        {
            const QString folder = prepare(d);
            db::testing::SetStepHook([&](int n) { steps = n; });
            checkAndRepair(folder, d.backup, logFile());
            db::testing::SetStepHook({});
        }
        ASSERT_GT(steps, 0);
        for (int k = sweep.Begin(1, [&](int k) { return k * 3 > steps && k < steps ? steps : k * 3; }); k <= steps;
             k = sweep.Next(k)) {
            SCOPED_TRACE(k);
            const QString folder = prepare(d);
            testsupport::ChildProcess child([&](int, int) {
                db::testing::SetStepHook([k](int n) {
                    if (n == k) ::_exit(9);
                });
                checkAndRepair(folder, d.backup, logFile());
                return 0;
            });
            ASSERT_TRUE(child.started());
            EXPECT_EQ(child.Wait(), 9);
            CheckInterrupted(folder, s_expected[i]);
            CheckFinished(folder, d, s_expected[i], {});
            if (HasFatalFailure()) return;
        }
    }
}

// The backup copy killed before each file it copies and before its mark goes: the half-made
// folder is marked incomplete (never a backup that looks whole), the database is as it was,
// and the next program's start removes the folder.
TEST_F(WriteMatrixRepair, a_backup_killed_at_any_file_is_marked_half_made_and_goes_at_the_next_start) {
    const QString folder = prepare(kDamages[0]);
    const QString backup = folder + QStringLiteral(" backup killed");
    const QString programs = s_dir->filePath("Programs");
    const QString privateBefore = Globals().PrivateFolder;
    const auto digest = [](const QString& dir) {
        QStringList parts;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile f(QDir(dir).filePath(name));
            parts << name + u'=' + (f.open(QIODevice::ReadOnly) ? QString::number(qHash(f.readAll())) : QString());
        }
        return parts;
    };
    const QStringList before = digest(folder);
    int steps = 0;
    {
        QString error;
        services::testing::SetBackupStepHook([&](int n) { steps = n; });
        ASSERT_TRUE(services::BackUpDatabaseFolder(folder, backup, error)) << error.toStdString();
        services::testing::SetBackupStepHook({});
        EXPECT_FALSE(QFileInfo::exists(QDir(backup).filePath(db::kIncompleteCopyMark)));
        EXPECT_EQ(digest(backup), before);  // a finished backup holds every file as it is
        QDir(backup).removeRecursively();
    }
    ASSERT_GT(steps, 2);
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        testsupport::ChildProcess child([&](int, int) {
            QString mine = programs;
            if (!core::SetPrivateDirectory(mine)) return 1;
            Globals().PrivateFolder = mine;
            services::testing::SetBackupStepHook([k](int n) {
                if (n == k) ::_exit(9);
            });
            QString error;
            services::BackUpDatabaseFolder(folder, backup, error);
            return 0;
        });
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.Wait(), 9);
        EXPECT_TRUE(QFileInfo::exists(QDir(backup).filePath(db::kIncompleteCopyMark)));
        EXPECT_EQ(digest(folder), before);
        // The next program to start clears what the killed one left.
        QString next = programs;
        ASSERT_TRUE(core::SetPrivateDirectory(next));
        Globals().PrivateFolder = next;
        EXPECT_FALSE(QFileInfo::exists(backup));
        core::ReleasePrivateDirectory();
        Globals().PrivateFolder = privateBefore;
        QDir(backup).removeRecursively();  // a failed check leaves no trace for the next step
    }
}

// The state an earlier version left when killed while it put a rebuilt table in place: the
// table's name empty, the damaged file beside it, the rebuilt table in a side folder that
// names no process. The repair puts the rows back instead of making the table anew, empty.
TEST_F(WriteMatrixRepair, a_repair_finds_the_table_an_interrupted_repair_left_aside_and_puts_it_back) {
    const Damage& damage = kDamages[0];
    for (const bool sideFolderKept : {true, false}) {
        SCOPED_TRACE(sideFolderKept ? "the rebuilt table in its side folder" : "only the damaged file");
        const QString folder = prepare(damage);
        // The rebuilt table, made as a salvage makes it, in a side folder of the old form.
        const QString scratch = s_dir->filePath("Scratch");
        ASSERT_TRUE(coretest::CopyFolder(folder, scratch));
        db::SalvageTableFile(scratch, kBooks, db::ReadTableDef(s_dir->filePath("Pristine"), kBooks), false);
        ASSERT_TRUE(QFile::rename(QDir(folder).filePath(kBooks), QDir(folder).filePath(kBooks + ".damaged-20260101-120000")));
        if (sideFolderKept) {
            const QString side = QDir(folder).filePath(".dossara-salvage-0123456789abcdef0123456789abcdef");
            QDir().mkpath(side);
            ASSERT_TRUE(QFile::rename(QDir(scratch).filePath(kBooks), QDir(side).filePath(kBooks)));
        }
        EXPECT_FALSE(coretest::CheckOpen(folder).Refusal.isEmpty());

        const Outcome out = checkAndRepair(folder, false, logFile());
        EXPECT_FALSE(out.repaired.filter("an interrupted repair had left it aside").isEmpty())
            << out.repaired.join(u'\n').toStdString();
        EXPECT_TRUE(out.repaired.filter("made anew, empty").isEmpty()) << out.repaired.join(u'\n').toStdString();
        EXPECT_EQ(bookRows(folder), s_expected[0].rows);
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(kBooks + ".damaged-20260101-120000")));
        EXPECT_TRUE(QDir(folder).entryList({".dossara-salvage-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
        EXPECT_TRUE(coretest::CheckOpen(folder).Refusal.isEmpty());
    }
}

// The word table of a record table that could not be rebuilt for want of room is left as
// it was: never deleted and then reported missing.
TEST_F(WriteMatrixRepair, a_repair_on_a_full_disk_keeps_an_intact_word_table_and_says_the_disk_is_full) {
    for (long long room : {0LL, 32LL * 1024, 256LL * 1024}) {
        SCOPED_TRACE(room);
        const QString folder = prepare(kDamages[0]);
        const QString words = QDir(folder).filePath(core::ViewDictTableFile(QStringLiteral("Books")));
        const QStringList before = servicestest::fingerprint(folder);
        Outcome out;
        {
            coretest::FaultHooks hooks;
            hooks.Room(room);
            out = checkAndRepair(folder, false, logFile());
        }
        ASSERT_TRUE(QFile::exists(words));
        if (room < 64 * 1024) {
            EXPECT_TRUE(out.diskFull);
            EXPECT_EQ(servicestest::fingerprint(folder), before);
            EXPECT_TRUE(out.repaired.isEmpty());
            for (const QString& text : out.last.NotRepaired)
                EXPECT_TRUE(text.contains("There is not enough space on the disk.")) << text.toStdString();
        }
        const services::TDatabaseCheck check = services::CheckDatabase(folder);
        for (const services::TDatabaseFault& f : check.Faults)
            EXPECT_FALSE(f.Reason.contains("is missing")) << f.Reason.toStdString();
    }
}

}  // namespace repairmatrix
