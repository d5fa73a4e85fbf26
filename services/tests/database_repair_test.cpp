// Check and Repair over a table of damages to a small database: after the repair the
// database opens with every branch's record, and each damage keeps the rows it must keep.

#include "services/gui/database_repair.h"
#include "services/repair_log.h"

#include "core/tests/small_database.h"

#include "platform/ui/dialog_service.h"
#include "testsupport/temp_folder.h"

#include <QFile>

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
            lost << outcome.Lost;
            if (outcome.Repaired.isEmpty()) break;
        }
        EXPECT_TRUE(services::CheckDatabase(folder).Faults.empty());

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

}  // namespace
