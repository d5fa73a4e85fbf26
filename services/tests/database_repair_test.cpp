// Check and Repair over a table of damages to a small database: after the repair the
// database opens with every branch's record, and each damage keeps the rows it must keep.

#include "services/gui/database_repair.h"
#include "services/repair_log.h"

#include "platform/db/write_room.h"

#include "core/tests/small_database.h"
#include "services/tests/folder_checks.h"

#include "platform/ui/dialog_service.h"
#include "testsupport/small_volume.h"
#include "testsupport/temp_folder.h"

#include "test_paths.h"

#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace {

const QString kViews = QStringLiteral("Views");

/// Runs `body` with the folder's settings table open for writing as the settings table.
void WithSettings(const QString& folder, const std::function<void(db::Table&)>& body) {
    db::Table settings;
    settings.SetDatabaseName(folder);
    settings.SetTableName(core::kSettingsTableName);
    settings.Open();
    coretest::SettingsTableUse use(&settings);
    body(settings);
}

/// Deletes every settings row of View `view` (its layout, count and fields).
void DeleteViewSettings(const QString& folder, int view) {
    WithSettings(folder, [&](db::Table& settings) {
        for (settings.First(); !settings.Eof();) {
            if (settings.FieldByName("Section")->AsString() == kViews &&
                settings.FieldByName("Key1")->AsString() == core::ViewKeyNumber(view))
                settings.Delete();
            else
                settings.Next();
        }
    });
}

/// "NodeID|value|..." of the rows of a View table, over the columns named.
QStringList Rows(const QString& folder, const QString& file, const QStringList& columns) {
    QStringList rows;
    if (db::FindTableFile(folder, file).isEmpty()) return rows;
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(file);
    t.SetReadOnly(true);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList values{t.FieldByName("NodeID")->AsString()};
        for (const QString& c : columns) values << t.FieldByName(c)->AsString();
        rows << values.join(u'|');
    }
    rows.sort();
    return rows;
}

const QStringList kBookColumns{"Title", "Pages", "Shelf"};
const QStringList kAuthorColumns{"Name", "Born", "Country"};

struct DamageCase {
    const char* name;
    std::function<void(const QString& folder)> damage;
    bool booksKept;        ///< every Books record survives the repair
    int lostBranches;      ///< branches the repair must name as left without their record
    const char* inDesign;  ///< a line the repaired design must hold (empty: none)
};

const DamageCase kDamages[] = {
    {"a field whose column the table lacks",
     [](const QString& folder) {
         WithSettings(folder, [](db::Table&) {
             core::WriteRegString(kViews, "00", "Field_03", "FieldName", "Publisher");
             core::WriteRegString(kViews, "00", "Field_03", "FieldType", "S");
             core::WriteRegInt(kViews, "00", "Field_03", "FieldLength", 40);
             core::WriteRegInt(kViews, "00", "Fields", "Count", 4);
         });
     },
     true, 0, "Books.DB|Publisher|"},
    {"a column no field names",
     [](const QString& folder) { db::AddTableField(folder, "Books.DB", {"Binding", db::FieldType::ftString, 20, false}); },
     true, 0, "0|Binding|S|20"},
    {"a field of another type than its column",
     [](const QString& folder) {
         WithSettings(folder, [](db::Table&) { core::WriteRegString(kViews, "00", "Field_01", "FieldType", "S"); });
     },
     true, 0, "0|Pages|N|"},
    {"the settings of the first View gone",
     [](const QString& folder) { DeleteViewSettings(folder, 0); }, true, 0, "0|Title|S|60"},
    {"a field count of the largest integer",
     [](const QString& folder) {
         WithSettings(folder, [](db::Table&) { core::WriteRegInt(kViews, "01", "Fields", "Count", 2147483647); });
     },
     true, 0, "1|Country|S|30"},
    {"the View count past the Views stored",
     [](const QString& folder) {
         WithSettings(folder, [](db::Table&) { core::WriteRegInt(kViews, "Control", "Counts", "ViewCount", 5); });
     },
     true, 0, ""},
    {"the Books table gone", [](const QString& folder) { QFile::remove(QDir(folder).filePath("Books.DB")); }, false, 5,
     ""},
};

class DatabaseRepair : public testsupport::TempFolder {};

TEST_F(DatabaseRepair, each_damage_is_repaired_keeping_the_rows_it_must_and_naming_what_is_lost) {
    const QString pristine = FilePath("Pristine");
    coretest::MakeSmallDatabase(pristine);
    const QStringList books = Rows(pristine, "Books.DB", kBookColumns);
    const QStringList authors = Rows(pristine, "Authors.DB", kAuthorColumns);
    ASSERT_EQ(books.size(), 5);
    for (const DamageCase& d : kDamages) {
        SCOPED_TRACE(d.name);
        const QString folder = FilePath("Db");
        ASSERT_TRUE(coretest::CopyFolder(pristine, folder));
        d.damage(folder);
        ASSERT_FALSE(coretest::CheckOpen(folder).Refusal.isEmpty() && d.lostBranches == 0 &&
                     coretest::CheckOpen(folder).Design == coretest::CheckOpen(pristine).Design)
            << "the damage changed nothing";

        // As the wizard runs it: checked and repaired until nothing more can be.
        services::TRepairLog log = services::TRepairLog::InFile(FilePath("repair.log"));
        int counter = 0;
        QStringList lost;
        for (int round = 0; round < 3; ++round) {
            const services::TDatabaseCheck check = services::CheckDatabase(folder);
            if (check.Faults.empty()) break;
            const services::TRepairOutcome outcome = services::RepairDatabase(folder, check, log, counter);
            for (const QString& l : outcome.Lost)
                if (!lost.contains(l)) lost << l;  // found again by the next round's check
            if (outcome.Repaired.isEmpty()) break;
        }
        // Nothing is left but the branches said lost.
        for (const services::TDatabaseFault& f : services::CheckDatabase(folder).Faults) {
            EXPECT_EQ(f.Kind, services::TDatabaseFault::fkBranchesWithoutRecord) << f.Reason.toStdString();
            EXPECT_TRUE(lost.contains(f.Reason)) << f.Reason.toStdString();
        }

        const coretest::OpenCheck open = coretest::CheckOpen(folder);
        ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
        EXPECT_EQ(Rows(folder, "Authors.DB", kAuthorColumns), authors) << "the second View lost records";
        if (d.booksKept) {
            EXPECT_EQ(Rows(folder, "Books.DB", kBookColumns), books);
        }
        if (QString(d.inDesign).size() > 0) {
            EXPECT_FALSE(open.Design.filter(QString::fromLatin1(d.inDesign)).isEmpty()) << open.Design.join(u'\n').toStdString();
        }
        if (d.lostBranches == 0) {
            EXPECT_TRUE(lost.isEmpty()) << lost.join(u'\n').toStdString();
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(lost.size(), 1);
            EXPECT_TRUE(lost[0].startsWith(QStringLiteral("Lost: %1 branches of View 1").arg(d.lostBranches))) << lost[0].toStdString();
            QFile file(log.FileName());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const char* title : {"Independent People", "Things Fall Apart", "Arrow of God"})
                EXPECT_TRUE(text.contains(QString::fromUtf8(title))) << title;
            EXPECT_EQ(open.Faults.size(), d.lostBranches);
        }
    }
}

/// A Books table cut short in the middle of a page, where SQLite reads the missing bytes as
/// zeros and answers a cut row as if whole.
struct CutCase {
    const char* name;
    bool longShelf;   ///< the last book's shelf mark spills onto overflow pages, cut there
    int bytesKept;    ///< of the page the file now ends in
};

const CutCase kCuts[] = {
    {"the leaf page cut through its first cell", false, 4096 - 20},
    {"the leaf page cut through its first cells", false, 4096 - 90},
    {"the leaf page cut through its cell pointers", false, 10},
    {"an overflow page of the last row cut", true, 200},
    {"the leaf page cut through a row that spills", true, 4096 - 20},
};

TEST_F(DatabaseRepair, a_table_cut_short_in_a_page_keeps_no_half_read_row_and_names_each_one_it_leaves_out) {
    const QString pristine = FilePath("Pristine");
    coretest::MakeSmallDatabase(pristine);
    for (const CutCase& c : kCuts) {
        SCOPED_TRACE(c.name);
        const QString folder = FilePath("Db");
        ASSERT_TRUE(coretest::CopyFolder(pristine, folder));
        const QString file = QDir(folder).filePath("Books.DB");
        const QString rowTable = servicestest::sqlite(file, "SELECT value FROM dossara_table WHERE key = 'rowtable'");
        if (c.longShelf)
            servicestest::sqlite(file, QStringLiteral("UPDATE \"%1\" SET Shelf = '%2' WHERE rowid = (SELECT max(rowid) FROM \"%1\")")
                                           .arg(rowTable, QString(6000, u'x')));
        const QStringList books = Rows(folder, "Books.DB", kBookColumns);
        const int pageSize = servicestest::sqlite(file, "PRAGMA page_size").toInt();
        ASSERT_EQ(pageSize, 4096);
        // The page the file is to end in: the table's leaf, or the last page (an overflow
        // page of the row just made long).
        const qint64 pages = QFileInfo(file).size() / pageSize;
        const qint64 leaf = servicestest::sqlite(file, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = '%1'").arg(rowTable)).toLongLong();
        ASSERT_GT(leaf, 1);
        const qint64 endPage = c.longShelf && c.bytesKept < 1000 ? pages : leaf;
        ASSERT_TRUE(QFile::resize(file, (endPage - 1) * pageSize + c.bytesKept));

        services::TRepairLog log = services::TRepairLog::InFile(FilePath(QStringLiteral("repair-%1.log").arg(QString::fromUtf8(c.name).replace(' ', '-'))));
        int counter = 0;
        QStringList lost;
        for (int round = 0; round < 3; ++round) {
            const services::TDatabaseCheck check = services::CheckDatabase(folder);
            if (check.Faults.empty()) break;
            const services::TRepairOutcome outcome = services::RepairDatabase(folder, check, log, counter);
            for (const QString& l : outcome.Lost)
                if (!lost.contains(l)) lost << l;  // found again by the next round's check
            if (outcome.Repaired.isEmpty()) break;
        }
        // Nothing is left but the branches said lost.
        for (const services::TDatabaseFault& f : services::CheckDatabase(folder).Faults) {
            EXPECT_EQ(f.Kind, services::TDatabaseFault::fkBranchesWithoutRecord) << f.Reason.toStdString();
            EXPECT_TRUE(lost.contains(f.Reason)) << f.Reason.toStdString();
        }
        const coretest::OpenCheck open = coretest::CheckOpen(folder);
        ASSERT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
        QFile logFile(log.FileName());
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(logFile.readAll());
        // Every row kept is a row as it was, never one with blanked fields; every book not
        // kept is named, by its branch, as left without its record.
        const QStringList kept = Rows(folder, "Books.DB", kBookColumns);
        int missing = 0;
        for (const QString& row : kept) EXPECT_TRUE(books.contains(row)) << "kept half: " << row.toStdString();
        for (const QString& row : books) {
            if (kept.contains(row)) continue;
            ++missing;
            const QString title = row.section(u'|', 1, 1);
            EXPECT_TRUE(text.contains(title)) << "not named: " << title.toStdString() << "\n" << text.toStdString();
        }
        EXPECT_GT(missing, 0) << "the cut lost no row";
        EXPECT_EQ(open.Faults.size(), missing) << open.Faults.join(u'\n').toStdString();
        // Each case cuts a row that SQLite reads as if whole: it is named as cut short, and
        // the rows counted lost are the books gone (unless the log says more may be).
        EXPECT_TRUE(text.contains("which the damage cut short")) << text.toStdString();
        const QRegularExpressionMatch m = QRegularExpression("(\\d+) rows could not be read").match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        if (text.contains("rows past those read may be lost")) {
            EXPECT_LE(m.captured(1).toInt(), missing) << text.toStdString();
        } else {
            EXPECT_EQ(m.captured(1).toInt(), missing) << text.toStdString();
        }
    }
}

}  // namespace

// Check and Repair of the sample with a table cut in half (and with a table missing whose
// damaged copy an earlier repair kept), on a volume of its own with little room left: a
// repair that makes nothing leaves the folder as it was (no damaged copy made or named as the
// table, no side folder); one that rebuilt the table keeps its damaged copy. The rooms run
// from none to more than the rebuild needs, around what the repair asks for before it starts.
TEST_F(DatabaseRepair, on_a_full_disk_a_repair_that_makes_nothing_leaves_no_damaged_copy) {
    if (!testsupport::SmallVolume::Available()) GTEST_SKIP() << "this machine makes no small volumes";
    const QString sample = QStringLiteral(DOSSARA_SHIPPED_DIR "/Sample");
    const qint64 tableSize = QFileInfo(QDir(sample).filePath("Packages.DB")).size();
    ASSERT_GT(tableSize, 0);
    // What the repair asks for before it rebuilds the table: the table cut in half and its word
    // table, each twice, and a journal's room.
    const qint64 wordTableSize = QFileInfo(QDir(sample).filePath("PackagesDict.DB")).size();
    const qint64 asked = db::kWriteRoomBytes + 2 * (tableSize / 2 / 4096 * 4096) + 2 * wordTableSize;
    const qint64 rooms[] = {0, 16 << 10, 70 << 10, tableSize / 2, tableSize, asked - 8192, asked + 8192,
                            asked + tableSize / 4, asked + tableSize, 3 * tableSize + (1 << 20)};
    for (const bool missing : {false, true}) {
        for (const qint64 room : rooms) {
            SCOPED_TRACE(QStringLiteral("%1, %2 bytes left").arg(missing ? "missing, its damaged copy kept" : "cut in half").arg(room).toStdString());
            const QString root = FilePath(QStringLiteral("Volume%1-%2").arg(missing).arg(room));
            QDir().mkpath(root);
            const std::optional<QString> answer = testsupport::SmallVolume::Run(root, 64 * 1024 * 1024, [&] {
                const QString folder = root + QStringLiteral("/Db");
                servicestest::copyFolder(sample, folder);
                const QString file = QDir(folder).filePath("Packages.DB");
                if (!QFile(file).resize(QFileInfo(file).size() / 2 / 4096 * 4096)) return QStringLiteral("not cut");
                if (missing && !QFile::rename(file, file + QStringLiteral(".damaged-20260101-000000")))
                    return QStringLiteral("not moved aside");
                const QStringList before = servicestest::fingerprint(folder);
                const services::TDatabaseCheck check = services::CheckDatabase(folder);
                if (check.Faults.empty()) return QStringLiteral("the table was not found damaged");
                if (!testsupport::SmallVolume::LeaveFree(root, room)) return QStringLiteral("the volume did not fill");
                services::TRepairLog log = services::TRepairLog::InFile(root + QStringLiteral("/RepairLog.txt"));
                int counter = 0;
                const services::TRepairOutcome outcome = services::RepairDatabase(folder, check, log, counter);
                QStringList wrong;
                const bool rebuilt = std::any_of(outcome.Repaired.begin(), outcome.Repaired.end(),
                                                 [](const QString& r) { return r.contains(QStringLiteral("\"Packages.DB\"")); });
                for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                    if (name.contains(QStringLiteral(".dossara-salvage-"))) wrong << QStringLiteral("left: ") + name;
                    if (name.contains(QStringLiteral(".damaged-")) && !rebuilt && !before.join(u'\n').contains(name))
                        wrong << QStringLiteral("a damaged copy, the table not rebuilt: ") + name;
                }
                if (outcome.Repaired.isEmpty()) {
                    if (!outcome.DiskFull)
                        wrong << QStringLiteral("nothing repaired and the disk not named: ") + outcome.NotRepaired.join(QStringLiteral(" | "));
                    if (servicestest::fingerprint(folder) != before) wrong << QStringLiteral("nothing repaired, yet the folder changed");
                }
                return wrong.join(u'\n');
            });
            ASSERT_TRUE(answer.has_value()) << "the volume's child ended without answering";
            EXPECT_EQ(*answer, QString());
            QDir(root).removeRecursively();
        }
    }
}
