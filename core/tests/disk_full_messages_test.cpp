// Every writing operation of the records core that meets a full disk says "There is not
// enough space on the disk.", in the message its own window or routine shows, and never the
// engine error's advice to exit and restart: saving a note, adding a branch with its
// record, a global update, adding a column to a View, rebuilding the report dictionary and
// rebuilding the search indexes (with no room, and with 100 KB and 150 KB left, where the
// new word tables run out of room part-way). The database is whole afterwards.

#include "core/gui/global_update.h"
#include "core/gui/last_resort.h"
#include "core/gui/qs_make.h"
#include "core/report_dictionary.h"
#include "core/search_data.h"
#include "core/system_helpers.h"
#include "core/tests/sample_database.h"
#include "core/tests/small_database.h"

#include "platform/format/gui/masked_line_edit.h"
#include "platform/ui/run_guarded.h"
#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QListWidget>

#include <functional>

namespace {

using testsupport::FindControl;

/// Keeps every message (OK to each); a modal dialog is shown and handed to `OnModal`.
class DiskFullAnswers : public coretest::RecordedMessages {
public:
    int ExecModal(QObject& dialog) override {
        if (auto* d = qobject_cast<QDialog*>(&dialog)) d->show();
        if (OnModal) OnModal(dialog);
        return 0;
    }
    std::function<void(QObject&)> OnModal;
};

class DiskFullMessages : public coretest::SampleDatabase {
protected:
    void SetUp() override {
        coretest::SampleDatabase::SetUp();
        Globals().CurrentFolder = folder;
        core::WriteRegBool("Preferences", "Messages", "Confirmation", "GlobalUpdate: Confirm Start", false);
        search = std::make_unique<TSearchData>(*module);
        search->Views = &views;
        search->Tables = tables.get();
        core::InstallWriteFailureTexts();  // as the program installs it at start-up
    }
    void TearDown() override {
        ui::SetExceptionDescriber({});
        search.reset();
        Globals().CurrentFolder.clear();
        coretest::SampleDatabase::TearDown();
    }

    /// A global update of a text field of the first View, through its dialog.
    void GlobalUpdate() {
        TGlobalUpdate dialog(views, *tables, module.get());
        dialog.show();
        FindControl<QListWidget>(&dialog, "ViewList")->setCurrentRow(0);
        auto* fields = FindControl<QListWidget>(&dialog, "FieldList");
        const auto& defs = views.ViewDefs[0].FieldDefs;
        for (int row = 0; row < fields->count(); ++row)
            if (defs[size_t(fields->item(row)->data(Qt::UserRole).toInt())].FieldName == "SectionName")
                fields->setCurrentRow(row);
        FindControl<format::MaskedLineEdit>(&dialog, "NewValueEdit")->SetText("Reading room");
        ASSERT_TRUE(testsupport::Click(&dialog, "StartBtn"));
    }

    /// Tools > Rebuild Search Indexes: Build in its window, then Close.
    void RebuildIndexes(DiskFullAnswers& service) {
        service.OnModal = [](QObject& o) {
            auto* make = qobject_cast<TQSMake*>(&o);
            ASSERT_NE(make, nullptr);
            make->A_Build->trigger();
            make->A_Close->trigger();
        };
        core::RunIndexBuild(*search, nullptr, false);
    }

    /// A new text field added to the first View and saved, as ending a customisation saves it.
    void AddColumn() {
        TViewFieldDef f = coretest::SmallField(QStringLiteral("Shelfmark"), u'S', 30, views.GetViewFieldCount(0));
        f.IsNew = true;
        views.ViewDefs[0].FieldDefs.push_back(f);
        try {
            views.SaveViewDefinition(0);
        } catch (const std::exception& e) {
            core::ShowTableUpdateError(e, core::kSettingsTableName, QStringLiteral("The changes to the View were not saved."));
        }
        views.LoadFieldDefs(0);
    }

    std::unique_ptr<TSearchData> search;
};

TEST_F(DiskFullMessages, every_writing_operation_on_a_full_disk_says_so_and_leaves_the_database_whole) {
    struct Case {
        const char* name;
        long long room;  ///< a level of coretest::FaultHooks::Starve
        std::function<void(DiskFullAnswers&)> run;
    };
    const Case cases[] = {
        {"saving a note", -2, [&](DiskFullAnswers&) { EXPECT_FALSE(tables->SaveViewNote(0, "A note that finds no room")); }},
        {"adding a branch with its record", -2,
         [&](DiskFullAnswers&) { EXPECT_EQ(tables->AddBranchWithRecord(1000, "A branch that finds no room", 0, 0), 0); }},
        {"a global update", -2, [&](DiskFullAnswers&) { GlobalUpdate(); }},
        {"adding a column to a View", -2, [&](DiskFullAnswers&) { AddColumn(); }},
        {"rebuilding the report dictionary", -2,
         [&](DiskFullAnswers&) { EXPECT_FALSE(core::RebuildReportDictionary(*module, views, true)); }},
        {"rebuilding the search indexes", -2, [&](DiskFullAnswers& s) { RebuildIndexes(s); }},
        {"rebuilding the search indexes with 100 KB free", 100 * 1024, [&](DiskFullAnswers& s) { RebuildIndexes(s); }},
        {"rebuilding the search indexes with 120 KB free", 120 * 1024, [&](DiskFullAnswers& s) { RebuildIndexes(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int branches = module->Hierarchy->RecordCount();
        auto owned = std::make_unique<DiskFullAnswers>();
        DiskFullAnswers& service = *owned;
        auto previous = ui::SetDialogService(std::move(owned));
        {
            coretest::FaultHooks hooks;
            hooks.Starve(c.room);
            // What would reach the program's last-resort handler is shown by it, as there.
            core::RunLastResort([&] { c.run(service); });
        }
        const QStringList shown = service.texts;
        ui::SetDialogService(std::move(previous));
        EXPECT_TRUE(shown.filter(core::DiskFullText()).size() == 1) << shown.join("\n | ").toStdString();
        for (const QString& text : shown) {
            EXPECT_FALSE(text.contains("Exit Dossara")) << text.toStdString();
            EXPECT_FALSE(coretest::QuotesErrorCode(text, db::ErrorCode::kDiskFull)) << text.toStdString();
        }
        EXPECT_EQ(module->Hierarchy->RecordCount(), branches);
        if (HasFailure()) break;
    }
    // Whole afterwards: the database opens, with every branch's record and word table.
    Close();
    const coretest::OpenCheck open = coretest::CheckOpen(folder);
    EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
    EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join('\n').toStdString();
}

}  // namespace
