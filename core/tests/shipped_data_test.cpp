/*
 * Checks the database folders that ship with the program and the data generation routines behind
 * them. The folder tests verify the table files and then open the sample, the blank template and
 * the library through the data module and View definitions. Opening has a fixed order: connect the
 * database, install the callback that makes a table per View, then load the definitions, after
 * which locating a node also positions its View's table. The remaining tests feed small texts or
 * the fixed catalogue to the parsing routines and need no shipped database.
 */
#include "core/datagen/database_writer.h"
#include "core/datagen/package_catalogue.h"
#include "core/datagen/shipped_data.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/view_control.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_words_table_link.h"

#include "platform/base/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"
#include "platform/settings/ini_document.h"
#include "testsupport/temp_folder.h"

#include <QDir>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include "test_paths.h"

namespace {

const QString kBin = QStringLiteral(DOSSARA_SHIPPED_DIR);

/// Every table file of a folder passes the table layer's verify.
void ExpectFolderVerifies(const QString& folder) {
    const QStringList tables = db::TableNamesInFolder(folder);
    // Without this a missing or empty folder would pass, as the loop would have nothing to check.
    ASSERT_FALSE(tables.isEmpty()) << folder.toStdString();
    for (const QString& t : tables) {
        SCOPED_TRACE(t.toStdString());
        const db::VerifyResult r = db::VerifyTableFile(folder, t);
        EXPECT_EQ(r.Level, 0) << r.Problems.join(QStringLiteral("; ")).toStdString();
    }
}

/// Opens a shipped database through the main data module and its View definitions, with a
/// table per View as the per-View components will make them.
class ShippedDatabase : public testsupport::TempFolder {
protected:
    void SetUp() override {
        testsupport::TempFolder::SetUp();
        // Per-user settings go into the temporary folder, so a run does not depend on or change
        // those of the user running it.
        settings::SetConfigRoot(FilePath(QStringLiteral("config")));
    }
    void TearDown() override {
        // The View tables are closed before the data module that connected their database goes
        // away.
        tables.clear();
        module.reset();
    }
    void Open(const QString& folder) {
        module = std::make_unique<TMainDataMod>(nullptr, &views);
        module->ConnectDatabase(folder);
        // The folder is captured by copy because the callback stays in the View control after this
        // method returns. It must be set before the definitions are loaded, since the tests need
        // every View to have its table afterwards.
        views.CreateViewComponents = [this, folder](int v) {
            auto t = std::make_unique<TtsTable>();
            t->SetDatabaseName(folder);
            t->SetTableName(core::ViewTableFile(views.ViewDefs[size_t(v)].DataTableName));
            t->SetIndexFieldNames(QStringLiteral("NodeID"));
            t->Open();
            // The definition gets a plain pointer while the list below owns the table. Moving the
            // unique_ptr into the list does not move the table itself, so the pointer stays valid
            // until the tear-down clears the list.
            views.ViewDefs[size_t(v)].DataTable = t.get();
            tables.push_back(std::move(t));
        };
        ASSERT_TRUE(views.LoadViewDefinitions());
    }
    TViewControl views;
    std::unique_ptr<TMainDataMod> module;
    std::vector<std::unique_ptr<TtsTable>> tables;
};

TEST_F(ShippedDatabase, the_sample_opens_through_the_data_module_and_every_branch_locates_its_record) {
    const QString sample = QDir(kBin).filePath(QStringLiteral("Sample"));
    ExpectFolderVerifies(sample);
    Open(sample);
    ASSERT_EQ(views.GetViewCount(), 3);
    EXPECT_EQ(views.GetViewName(2), QStringLiteral("Package"));
    // Text, number, float, date and Boolean fields, masks and hints among the Views.
    QSet<QChar> types;
    int masks = 0;
    for (const TViewDef& v : views.ViewDefs)
        for (const TViewFieldDef& f : v.FieldDefs) {
            types.insert(f.FieldType);
            masks += f.FieldMask.isEmpty() ? 0 : 1;
        }
    // The set must match exactly: a missing type leaves a kind of field without an example in the
    // sample, and an unexpected one fails as well.
    EXPECT_EQ(types, (QSet<QChar>{u'S', u'N', u'F', u'D', u'B'}));
    EXPECT_GE(masks, 3);

    db::Table& h = *module->Hierarchy;
    EXPECT_GE(h.RecordCount(), 1000);
    // Maps each node to its parent, in order of node number. The walk is finished before any node
    // is located, because LocateNode moves the cursor of this same table.
    std::map<int, int> parents;
    int notes = 0;
    for (h.First(); !h.Eof(); h.Next()) parents[h.FieldByName("NodeID")->AsInteger()] = h.FieldByName("ParentNodeID")->AsInteger();
    int deepest = 0;
    for (const auto& [id, parent] : parents) {
        SCOPED_TRACE(id);
        // Locating a node has to place both the hierarchy and the table of the node's View on its
        // record; the two lines below read one field from each.
        ASSERT_TRUE(module->LocateNode(id));
        const int view = h.FieldByName("NodeType")->AsInteger();
        notes += views.ViewDefs[size_t(view)].DataTable->FieldByName("Note")->AsString().isEmpty() ? 0 : 1;
        // Counts the levels up to the root, whose parent is 0: a node under a child of a root has
        // depth 3. A parent number without a record makes at() throw, so an orphaned branch fails
        // the test.
        int depth = 1;
        for (int p = parent; p != 0; p = parents.at(p)) ++depth;
        deepest = std::max(deepest, depth);
    }
    EXPECT_GE(deepest, 3);
    EXPECT_EQ(notes, int(parents.size()));
    // The map is ordered, so its last key is the highest node number in use, and the next number
    // to give out must be one above it.
    EXPECT_EQ(views.NextNodeID, parents.rbegin()->first + 1);

    // The word indexes are built: a package's name is found in the hierarchy's word table.
    TtsWordsTableLink words;
    words.SetTable(module->HierarchyDict);
    words.Open();
    // The word is looked up in capitals, the form in which the word table is expected to hold it.
    EXPECT_TRUE(words.Locate(u"DPKG", 0));
}

TEST_F(ShippedDatabase, the_sample_view_definitions_load_and_save_back_unchanged) {
    const QString copy = FilePath(QStringLiteral("Copy"));
    QDir().mkpath(copy);
    // Works on a copy, since saving the definitions writes to the settings table and the shipped
    // file must stay as it is.
    db::CopyTableFile(QDir(kBin).filePath(QStringLiteral("Sample")), core::kSettingsTableName, copy, core::kSettingsTableName);
    db::Table registry;
    registry.SetDatabaseName(copy);
    registry.SetTableName(core::kSettingsTableName);
    registry.Open();
    // Takes every field of every row as text, in table order, so that any changed, added, lost or
    // moved row shows up in the comparison.
    auto rows = [&] {
        QStringList r;
        for (registry.First(); !registry.Eof(); registry.Next()) {
            QStringList cells;
            for (int i = 0; i < registry.FieldCount(); ++i) cells << registry.Fields(i)->AsString();
            r << cells.join(u'|');
        }
        return r;
    };
    core::SetSettingsTable(&registry);
    const QStringList before = rows();
    TViewControl control;
    ASSERT_TRUE(control.LoadViewDefinitions());
    // All the Views are saved within one batch, which is ended before the rows are read again.
    registry.StartBatch();
    for (int v = 0; v < control.GetViewCount(); ++v) control.SaveViewDefinition(v);
    registry.EndBatch(true);
    EXPECT_EQ(rows(), before);
    // The installed table is a local object, so the settings routines must let go of it before it
    // is destroyed.
    core::SetSettingsTable(nullptr);
}

TEST_F(ShippedDatabase, the_blank_template_opens_and_verifies) {
    const QString blank = QDir(kBin).filePath(QStringLiteral("Template/Blank"));
    ExpectFolderVerifies(blank);
    Open(blank);
    ASSERT_EQ(views.GetViewCount(), 1);
    EXPECT_EQ(module->Hierarchy->RecordCount(), 0);
    // With no records to count from, numbering starts at 1000 and not at 1.
    EXPECT_EQ(views.NextNodeID, 1000);
    EXPECT_TRUE(QFile::exists(QDir(blank).filePath(core::ViewDictTableFile(views.ViewDefs[0].DataTableName))));
}

TEST_F(ShippedDatabase, the_library_holds_icons_masks_macros_and_the_blank_template) {
    const QString library = QDir(kBin).filePath(QStringLiteral("Library"));
    ExpectFolderVerifies(library);
    TViewControl control;
    TMainDataMod m(nullptr, &control);
    m.ConnectLibrary(library);
    m.LoadViewImages();
    ASSERT_GE(m.ViewImageSmall.size(), 20u);
    // Small and large images share one index, so entry i of both lists belongs to the same icon
    // and is checked in one go.
    for (size_t i = 0; i < m.ViewImageSmall.size(); ++i) {
        EXPECT_EQ(m.ViewImageSmall[i].size(), QSize(16, 16));
        EXPECT_EQ(m.ViewImageLarge[i].size(), QSize(20, 20));
    }
    // A View made by hand is enough here, as only its glyph number matters. Glyph 3 exists because
    // at least 20 images were asserted above.
    control.ViewDefs.emplace_back();
    control.ViewDefs[0].GlyphIndex = 3;
    EXPECT_FALSE(control.GetViewSmallIcon(0).isNull());

    m.MaskLibrary->Open();
    EXPECT_GE(m.MaskLibrary->RecordCount(), 10);
    m.MacroLibrary->Open();
    EXPECT_GE(m.MacroLibrary->RecordCount(), 6);
    ASSERT_TRUE(m.MacroLibrary->FindKey({1}));
    // Ctrl is 0x4000 and Alt is 0x8000, so together with the letter this is Ctrl+Alt+D, stored as
    // 0xC044.
    EXPECT_EQ(m.MacroLibrary->FieldByName("Shortcut")->AsInteger(), 0x4000 | 0x8000 | 'D');
    // The index name is cleared before opening so that the search for 1 below goes by the record's
    // number.
    m.TemplateLib->SetIndexName(QString());
    m.TemplateLib->AfterOpen = nullptr;  // keep the shipped path as it is
    m.TemplateLib->Open();
    ASSERT_TRUE(m.TemplateLib->FindKey({1}));
    EXPECT_EQ(m.TemplateLib->FieldByName("Name")->AsString(), QStringLiteral("Blank"));
    // The stored path starts with a placeholder and not with a real folder, so the library does
    // not depend on where the program is installed.
    EXPECT_EQ(m.TemplateLib->FieldByName("Path")->AsString(), QStringLiteral("<TEMPLATES>/Blank"));
}

TEST(ShippedDataSources, shortcut_texts_give_key_codes_with_shift_bits) {
    // The key code sits in the low bits and the modifiers are added as bits: Shift 0x2000, Ctrl
    // 0x4000, Alt 0x8000. F5 is 0x74, so Shift+F5 gives 0x2074. Case does not matter. Modifiers
    // without a key, an unknown key name and an empty text all give 0.
    static const struct {
        const char* text;
        int code;
    } cases[] = {{"Ctrl+Alt+D", 0xC000 | 'D'}, {"Shift+F5", 0x2000 | 0x74}, {"ctrl+1", 0x4000 | '1'},
                 {"Alt+F12", 0x8000 | 0x7B}, {"Ctrl+Shift", 0}, {"Ctrl+Banana", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(datagen::ShortcutFromText(QString::fromLatin1(c.text)), c.code);
    }
}

TEST(ShippedDataSources, package_stanzas_keep_installed_packages_and_their_long_descriptions) {
    const QByteArray text =
        "Package: tzdata\nStatus: install ok installed\nPriority: required\nSection: localization\n"
        "Installed-Size: 2468\nMaintainer: GNU Libc Maintainers <debian-glibc@lists.debian.org>\n"
        "Architecture: all\nVersion: 2024a-0+deb12u1\nDescription: time zone and daylight-saving time data\n"
        " This package contains data required for the implementation of\n standard local time.\n .\n"
        " Second paragraph.\nHomepage: https://www.iana.org/time-zones\n\n"
        "Package: oldthing\nStatus: deinstall ok config-files\nSource: olds (1.0)\nVersion: 1\n\n"
        "Package: libfoo1\nStatus: install ok installed\nSource: foo (2.0-1)\nVersion: 2.0-1+b1\nEssential: yes\n";
    // With true only stanzas whose status says installed are kept, so "oldthing", removed but with
    // its configuration left, drops out and two of three remain. The last stanza ends without a
    // blank line and must still be counted.
    const auto installed = datagen::ParsePackageStanzas(text, true);
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[0].Package, QStringLiteral("tzdata"));
    // This stanza has no Source line, so the package's own name stands in. The third one has "foo
    // (2.0-1)", of which only the name before the bracket is kept.
    EXPECT_EQ(installed[0].Source, QStringLiteral("tzdata"));
    EXPECT_EQ(installed[0].InstalledSizeKiB, 2468);
    EXPECT_EQ(installed[0].Summary, QStringLiteral("time zone and daylight-saving time data"));
    // The blank that marks a continuation line is removed, and a line holding only a dot becomes
    // an empty line between paragraphs. The first line of the field is the summary and is not
    // repeated here.
    EXPECT_EQ(installed[0].Description, QStringLiteral("This package contains data required for the implementation "
                                                       "of\nstandard local time.\n\nSecond paragraph."));
    EXPECT_EQ(installed[0].Homepage, QStringLiteral("https://www.iana.org/time-zones"));
    EXPECT_EQ(installed[1].Source, QStringLiteral("foo"));
    EXPECT_TRUE(installed[1].Essential);
    EXPECT_EQ(datagen::ParsePackageStanzas(text, false).size(), 3u);
}

// Adds nothing to the temporary folder; it only gives the test a suite name of its own.
class CatalogueExtract : public testsupport::TempFolder {};

// The sample database is built from the fixed catalogue kept with the sources, never from the
// building machine's own package list: the file reads back, written again, to the same packages.
TEST_F(CatalogueExtract, the_fixed_catalogue_reads_back_equal_after_writing_it_again) {
    const auto packages = datagen::ReadCatalogueExtract(
        QDir::cleanPath(QStringLiteral(TEST_DATA_DIR "/../../../data/sample/packages.txt")));
    ASSERT_GT(packages.size(), 1000u);
    const auto installed = std::count_if(packages.begin(), packages.end(), [](const auto& p) { return p.Installed; });
    // Both kinds must be there in number: over 500 installed packages, and some that are not, so
    // the Installed flag is tested in both states.
    EXPECT_GT(installed, 500);
    EXPECT_LT(size_t(installed), packages.size()) << "packages of the archive, not installed, are kept too";
    const QString again = FilePath(QStringLiteral("again.txt"));
    datagen::WriteCatalogueExtract(packages, again);
    const auto reread = datagen::ReadCatalogueExtract(again);
    ASSERT_EQ(reread.size(), packages.size());
    // Packages are compared by position, so writing and reading must also keep their order.
    for (size_t i = 0; i < packages.size(); ++i) {
        const auto& a = packages[i];
        const auto& b = reread[i];
        SCOPED_TRACE(a.Package.toStdString());
        // The fields are compared in two groups, texts first and then sizes, flags and date, so a
        // failure shows which group differs. The descriptions hold line breaks, which have to
        // survive the text file.
        EXPECT_EQ(std::tie(a.Package, a.Source, a.Version, a.Architecture, a.Section, a.Priority, a.Maintainer,
                           a.Homepage, a.Summary, a.Description),
                  std::tie(b.Package, b.Source, b.Version, b.Architecture, b.Section, b.Priority, b.Maintainer,
                           b.Homepage, b.Summary, b.Description));
        EXPECT_EQ(std::tie(a.InstalledSizeKiB, a.ArchiveSizeBytes, a.Essential, a.Installed, a.InstalledOn),
                  std::tie(b.InstalledSizeKiB, b.ArchiveSizeBytes, b.Essential, b.Installed, b.InstalledOn));
    }
    // A missing file must raise an error; an empty list in its place could pass for a catalogue
    // without packages.
    EXPECT_THROW(datagen::ReadCatalogueExtract(FilePath(QStringLiteral("missing.txt"))), base::Exception);
}

class ViewSourceFiles : public testsupport::TempFolder {};

TEST_F(ViewSourceFiles, a_faulty_line_is_reported_with_its_place) {
    QFile f(FilePath(QStringLiteral("bad.views")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# comment\n[Field]\nFieldName=x\n");
    // Closed before the reader opens the file by name, so that the buffered text is on disk.
    f.close();
    // Written as try and catch because the message itself is checked, not only that something is
    // thrown.
    try {
        datagen::ReadViewSources(f.fileName());
        FAIL() << "no error";
    } catch (const base::Exception& e) {
        // Only the end of the message is compared, since what comes before the file name depends
        // on the temporary folder.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("bad.views:2: a field before the first View")))
            << e.Message().toStdString();
    }
}

}  // namespace
