// The Database Settings and Preview Data dialogs, driven by object name: the settings dialog on
// a folder with a "ReportDB" database and, when wanted, a data dictionary; the preview on a
// data view whose pipeline reads a table of 25 records.

#include "report/designer/data/data_settings_dialog.h"
#include "report/designer/data/data_tab_unit.h"
#include "report/designer/data/preview_data_dialog.h"

#include "report/data/data_dictionary.h"
#include "report/data/data_view.h"
#include "report/data/tests/dictionary_fixture.h"
#include "report/model/custom_data_pipeline.h"
#include "report/model/db_pipeline.h"
#include "report/model/report_classes.h"

#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/gui/table_model.h"
#include "platform/db/sql/query_component.h"
#include "platform/db/table.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using testsupport::Click;
using testsupport::DialogAnswerer;
using testsupport::FindControl;
using testsupport::WaitFor;

namespace {

QStringList items(QComboBox* aBox) {
    QStringList out;
    for (int i = 0; i < aBox->count(); ++i) out << aBox->itemText(i);
    return out;
}

void choose(QComboBox* aBox, const QString& aText) {
    const int at = aBox->findText(aText);
    ASSERT_GE(at, 0) << aText.toStdString();
    aBox->setCurrentIndex(at);
    Q_EMIT aBox->activated(at);
}

class DataSettingsDialog : public data_test::DictionaryFolder {
protected:
    void SetUp() override {
        DictionaryFolder::SetUp();
        report::data::RegisterDataTab();
        Database = new db::Database(&Form);
        Database->setObjectName("ReportDB");
        Database->SetDatabaseName("ReportDB");
        Database->SetDirectory(Folder());
        Communicator = Tables.pipeline;  // an object of the form: the dialog offers the form's components
        Settings = std::make_unique<TppDataSettings>(nullptr);
        Settings->SetDatabaseName("ReportDB");
        Settings->SetDatabaseType(TppDatabaseType::dtParadox);
        Settings->SetSQLType(TppSQLType::sqBDELocal);
    }
    void TearDown() override { report::data::UnRegisterDataTab(); }

    /// Opens the dialog on the settings; `drive` works it while it is shown.
    report::ModalResult run(std::function<void(TdaDataSettingsDialog&)> drive) {
        Answers.ExpectModal<TdaDataSettingsDialog>(std::move(drive));
        std::unique_ptr<TppCustomDataSettingsDialog> form(report::CreateForm<TppCustomDataSettingsDialog>(nullptr));
        EXPECT_NE(form, nullptr);
        if (!form) return report::ModalResult::mrNone;
        form->Communicator = Communicator;
        form->SetDataSettings(Settings.get());
        return form->ShowModal();
    }

    db::Database* Database = nullptr;
    TppCommunicator* Communicator = nullptr;
    std::unique_ptr<TppDataSettings> Settings;
    DialogAnswerer Answers;
};

TEST_F(DataSettingsDialog, shows_the_settings_and_the_sessions_database_types_and_writes_them_on_ok) {
    auto* dictionary = new TppDataDictionary(&Form);
    dictionary->SetUserName("ReportDictionary");
    dictionary->SetTablePipeline(Tables.pipeline);
    dictionary->SetFieldPipeline(Fields.pipeline);
    Settings->SetUseDataDictionary(true);
    Settings->SetDataDictionary(dictionary);
    const auto result = run([&](TdaDataSettingsDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Database Settings");
        EXPECT_EQ(items(FindControl<QComboBox>(&d, "cbxSessionType")), QStringList({"BDESession"}));
        EXPECT_EQ(FindControl<QComboBox>(&d, "cbxDatabaseName")->currentText(), "ReportDB");
        // Only the session's types, without "dt", in sorted order.
        EXPECT_EQ(items(FindControl<QComboBox>(&d, "cbxDatabaseType")),
                  QStringList({"InterBase", "MSAccess", "MSSQLServer", "Oracle", "Other", "Paradox", "SybaseASA",
                               "SybaseASE"}));
        EXPECT_EQ(FindControl<QComboBox>(&d, "cbxDatabaseType")->currentText(), "Paradox");
        EXPECT_EQ(FindControl<QComboBox>(&d, "cbxSQLType")->currentText(), "Local SQL");
        EXPECT_TRUE(FindControl<QCheckBox>(&d, "ckbDataDictionary")->isChecked());
        EXPECT_EQ(FindControl<QComboBox>(&d, "cbxDataDictionary")->currentText(), "ReportDictionary");
        testsupport::GrabToPng(&d, "data_settings_dialog");

        // The SQL type follows the database type.
        static const struct {
            const char* type;
            const char* sql;
        } cases[] = {{"Oracle", "SQL1"}, {"MSSQLServer", "SQL2"}, {"Paradox", "Local SQL"}, {"InterBase", "SQL2"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.type);
            choose(FindControl<QComboBox>(&d, "cbxDatabaseType"), c.type);
            EXPECT_EQ(FindControl<QComboBox>(&d, "cbxSQLType")->currentText(), c.sql);
        }
        // Clicking the label toggles its box.
        QTest::mouseClick(FindControl<QLabel>(&d, "lblEditSQLAsText"), Qt::LeftButton);
        EXPECT_TRUE(FindControl<QCheckBox>(&d, "ckbEditSQLAsText")->isChecked());
        Click(&d, "btnOK");
    });
    EXPECT_EQ(result, report::ModalResult::mrOk);
    EXPECT_EQ(Settings->DatabaseName(), "ReportDB");
    EXPECT_EQ(Settings->DatabaseType(), TppDatabaseType::dtInterBase);
    EXPECT_EQ(Settings->SQLType(), TppSQLType::sqSQL2);
    EXPECT_TRUE(Settings->AllowEditSQL());
    EXPECT_TRUE(Settings->UseDataDictionary());
    EXPECT_EQ(Settings->DataDictionary(), dictionary);
}

TEST_F(DataSettingsDialog, an_unlisted_database_and_no_dictionary_leave_their_boxes_empty_and_ok_stores_none) {
    Settings->SetDatabaseName("Elsewhere");
    Settings->SetUseDataDictionary(true);
    const auto result = run([&](TdaDataSettingsDialog& d) {
        EXPECT_EQ(FindControl<QComboBox>(&d, "cbxDatabaseName")->currentText(), "");
        EXPECT_TRUE(items(FindControl<QComboBox>(&d, "cbxDatabaseName")).contains("ReportDB"));
        EXPECT_FALSE(FindControl<QCheckBox>(&d, "ckbDataDictionary")->isEnabled());
        EXPECT_FALSE(FindControl<QLabel>(&d, "lblUseDataDictionary")->isEnabled());
        EXPECT_FALSE(FindControl<QCheckBox>(&d, "ckbDataDictionary")->isChecked());
        EXPECT_FALSE(FindControl<QComboBox>(&d, "cbxDataDictionary")->isEnabled());
        // Typing a listed name selects it and its type.
        FindControl<QComboBox>(&d, "cbxDatabaseName")->setEditText("ReportDB");
        EXPECT_EQ(FindControl<QComboBox>(&d, "cbxDatabaseName")->currentText(), "ReportDB");
        Click(&d, "btnOK");
    });
    EXPECT_EQ(result, report::ModalResult::mrOk);
    EXPECT_EQ(Settings->DatabaseName(), "ReportDB");
    EXPECT_FALSE(Settings->UseDataDictionary());
    EXPECT_EQ(Settings->DataDictionary(), nullptr);
}

TEST_F(DataSettingsDialog, cancel_leaves_the_settings_as_they_were) {
    const auto result = run([&](TdaDataSettingsDialog& d) {
        choose(FindControl<QComboBox>(&d, "cbxDatabaseType"), "Oracle");
        Click(&d, "btnCancel");
    });
    EXPECT_EQ(result, report::ModalResult::mrCancel);
    EXPECT_EQ(Settings->DatabaseType(), TppDatabaseType::dtParadox);
    EXPECT_EQ(Settings->SQLType(), TppSQLType::sqBDELocal);
}

// ---- Preview Data ----------------------------------------------------------------------------

class PreviewData : public ::testing::Test {
protected:
    void SetUp() override {
        report::RegisterPipelineClasses();
        report::data::RegisterDataTab();
        db::CreateTableFile(Dir.path(), "Releases.db",
                            {{{"No", db::FieldType::ftInteger, 0, true}, {"Name", db::FieldType::ftString, 30, false}},
                             {{"", "No", db::IndexOption::ixPrimary}}});
        Table.SetDatabaseName(Dir.path());
        Table.SetTableName("Releases.db");
        Table.Open();
        // Debian's release names, oldest first.
        static const char* const names[25] = {"buzz",    "rex",    "bo",     "hamm",     "slink",
                                               "potato",  "woody",  "sarge",  "etch",     "lenny",
                                               "squeeze", "wheezy", "jessie", "stretch",  "buster",
                                               "bullseye", "bookworm", "trixie", "forky", "duke",
                                               "sid",     "experimental", "stable", "testing", "unstable"};
        for (int i = 0; i < 25; ++i) data_test::AppendRow(Table, {{"No", i + 1}, {"Name", names[i]}});
        Source.SetDataSet(&Table);
        View = new TdaCustomDataView(&Form);
        View->SetDescription("Releases");
        auto* pipeline = new TppDBPipeline(&Form);
        pipeline->SetName("plReleases");
        pipeline->SetDataSource(&Source);
        View->AddDataPipeline(pipeline);
    }
    void TearDown() override { report::data::UnRegisterDataTab(); }

    /// A view of the form whose one pipeline shows the data source.
    TdaCustomDataView* viewOf(db::DataSource& aSource, const QString& aDescription) {
        auto* view = new TdaCustomDataView(&Form);
        view->SetDescription(aDescription);
        auto* pipeline = new TppDBPipeline(&Form);
        pipeline->SetDataSource(&aSource);
        view->AddDataPipeline(pipeline);
        return view;
    }

    QTemporaryDir Dir;
    db::Table Table;
    db::DataSource Source;
    TComponent Form;
    TdaCustomDataView* View = nullptr;
    DialogAnswerer Answers;
};

/// Types into the record box and leaves it.
void enterRecord(TdaPreviewDataDialog& d, const QString& aText) {
    auto* box = FindControl<QLineEdit>(&d, "edtRecordNo");
    box->setText(aText);
    Q_EMIT box->returnPressed();
}

TEST_F(PreviewData, the_record_box_and_buttons_move_within_the_records) {
    Answers.ExpectModal<TdaPreviewDataDialog>([&](TdaPreviewDataDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Preview Data - Releases");
        EXPECT_EQ(FindControl<QLabel>(&d, "lblRecordCount")->text(), "of 25");
        EXPECT_EQ(FindControl<QLineEdit>(&d, "edtRecordNo")->text(), "1");
        testsupport::GrabToPng(&d, "preview_data_dialog");
        static const struct {
            const char* action;  ///< a button, or "=<text>" typed into the record box
            int record;
            const char* name;
        } steps[] = {
            {"=30", 25, "unstable"}, {"=0", 1, "buzz"},    {"btnNext", 2, "rex"},     {"btnLast", 25, "unstable"},
            {"btnPrior", 24, "testing"}, {"btnFirst", 1, "buzz"}, {"=12", 12, "wheezy"}, {"=-4", 1, "buzz"},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.action);
            const QString action = QString::fromLatin1(s.action);
            if (action.startsWith('=')) enterRecord(d, action.mid(1));
            else Click(&d, action);
            EXPECT_EQ(d.RecordNo(), s.record);
            EXPECT_EQ(FindControl<QLineEdit>(&d, "edtRecordNo")->text(), QString::number(s.record));
            EXPECT_EQ(d.DataSet()->FieldByName("Name")->AsString(), s.name);
        }
        // Text that is no number is refused and the current number comes back.
        Answers.ExpectMessage("^Invalid Number\\.$", ui::Button::Ok, ui::MessageKind::Error);
        enterRecord(d, "x");
        EXPECT_EQ(FindControl<QLineEdit>(&d, "edtRecordNo")->text(), "1");
        EXPECT_EQ(d.RecordNo(), 1);
        Click(&d, "btnOK");
    });
    View->Preview();
    EXPECT_TRUE(View->Active());
}

// A query the dialog opens shows its first rows before the rest of its answer is read; the
// count follows on the event loop's turns, or at once when a move needs it.
TEST_F(PreviewData, a_query_shows_its_first_rows_at_once_and_its_count_when_its_answer_is_read) {
    // More than a query reads on opening and at the one turn of the event loop the dialog
    // gets before it is handed to the test.
    constexpr int kBuilds = db::sql::Query::FirstRows + 3 * db::sql::Query::RowsPerTurn;
    db::CreateTableFile(Dir.path(), "Builds.db",
                        {{{"No", db::FieldType::ftInteger, 0, true}, {"Name", db::FieldType::ftString, 30, false}},
                         {{"", "No", db::IndexOption::ixPrimary}}});
    {
        db::Table builds;
        builds.SetDatabaseName(Dir.path());
        builds.SetTableName("Builds.db");
        builds.Open();
        builds.StartBatch();
        for (int i = 1; i <= kBuilds; ++i)
            data_test::AppendRow(builds, {{"No", i}, {"Name", QStringLiteral("%1 build %2").arg(Table.Lookup("No", {1 + i % 25}, "Name").toString()).arg(i)}});
        builds.EndBatch(true);
    }
    struct Case {
        const char* name;
        bool waitForCount;  ///< let the event loop read the rest before moving
    };
    static const Case kCases[] = {{"the count read on the event loop's turns", true},
                                  {"the last record asked before the count is known", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        db::sql::Query query;
        query.SetDatabaseName(Dir.path());
        query.SetSQLText("SELECT No, Name FROM \"Builds.db\" ORDER BY Name DESC");
        db::DataSource source;
        source.SetDataSet(&query);
        TdaCustomDataView* view = viewOf(source, "Builds");
        Answers.ExpectModal<TdaPreviewDataDialog>([&](TdaPreviewDataDialog& d) {
            auto* count = FindControl<QLabel>(&d, "lblRecordCount");
            auto* grid = FindControl<QAbstractItemView>(&d, "grdData");
            // The first rows show before the count.
            EXPECT_FALSE(query.AllRowsRead());
            EXPECT_EQ(d.RecordCount(), -1);
            EXPECT_EQ(count->text(), "");
            EXPECT_EQ(d.RecordNo(), 1);
            EXPECT_EQ(grid->model()->rowCount(), db::gui::TableModel::PageRows);
            EXPECT_EQ(grid->model()->index(0, 1).data().toString(), query.FieldByName("Name")->AsString());
            // The columns fit the rows read, without reading the rest.
            const QString firstName = query.FieldByName("Name")->AsString();
            EXPECT_GE(FindControl<QTableView>(&d, "grdData")->columnWidth(1),
                      QFontMetrics(grid->font()).horizontalAdvance(firstName) + 4);
            EXPECT_FALSE(query.AllRowsRead());
            if (c.waitForCount) {
                EXPECT_TRUE(WaitFor([&] { return count->text() == QStringLiteral("of %1").arg(kBuilds); }));
                testsupport::GrabToPng(&d, "preview_data_dialog_query");
            }
            Click(&d, "btnLast");
            EXPECT_EQ(count->text(), QStringLiteral("of %1").arg(kBuilds));
            EXPECT_EQ(d.RecordNo(), kBuilds);
            EXPECT_EQ(FindControl<QLineEdit>(&d, "edtRecordNo")->text(), QString::number(kBuilds));
            const QString last = d.DataSet()->FieldByName("Name")->AsString();
            Click(&d, "btnFirst");
            Click(&d, "btnNext");
            EXPECT_EQ(d.RecordNo(), 2);
            Click(&d, "btnOK");
            // The rows shown are the whole answer in its order.
            QStringList names;
            for (query.First(); !query.Eof(); query.Next()) names << query.FieldByName("Name")->AsString();
            ASSERT_EQ(names.size(), kBuilds);
            EXPECT_EQ(names.last(), last);
            QStringList sorted = names;
            std::sort(sorted.begin(), sorted.end(), std::greater<>());
            EXPECT_EQ(names, sorted);
        });
        view->Preview();
        EXPECT_FALSE(query.ReadInSteps());  // the dialog's setting was for its own open only
        view->SetActive(false);
    }
}

// Columns are as wide as their titles and the texts of the first rows, so a name is shown
// whole; a long note is cut at a bound rather than making its column wider than the dialog.
TEST_F(PreviewData, columns_fit_their_titles_and_texts_within_a_bound) {
    db::CreateTableFile(Dir.path(), "Ports.db",
                        {{{"No", db::FieldType::ftInteger, 0, true},
                          {"Architecture", db::FieldType::ftString, 40, false},
                          {"Note", db::FieldType::ftMemo, 0, false}},
                         {{"", "No", db::IndexOption::ixPrimary}}});
    db::Table ports;
    ports.SetDatabaseName(Dir.path());
    ports.SetTableName("Ports.db");
    ports.Open();
    // Debian's ports with a line on each; the last note runs far past any column.
    static const char* const rows[][2] = {
        {"amd64", "64-bit PC"},
        {"arm64", "64-bit ARMv8"},
        {"armhf", "ARM EABI hard-float"},
        {"mips64el", "MIPS 64-bit little-endian, first released with stretch"},
        {"ppc64el", "POWER Processors, little-endian 64-bit"},
        {"s390x", "System z, the 64-bit successor of s390, whose 31-bit user space was dropped after "
                  "jessie; it runs in logical partitions and under z/VM on IBM mainframes, and its "
                  "installer boots from a reader, a tape or an FTP server as well as from disk"},
    };
    int no = 0;
    for (const auto& r : rows) data_test::AppendRow(ports, {{"No", ++no}, {"Architecture", r[0]}, {"Note", r[1]}});
    db::DataSource source;
    source.SetDataSet(&ports);
    TdaCustomDataView* view = viewOf(source, "Ports");
    Answers.ExpectModal<TdaPreviewDataDialog>([&](TdaPreviewDataDialog& d) {
        auto* grid = FindControl<QTableView>(&d, "grdData");
        testsupport::GrabToPng(&d, "preview_data_dialog_columns");
        const QFontMetrics metrics(grid->font());
        auto shownWhole = [&](int column, const QString& text) {
            // The grid draws a text 2 pixels in from either side of its cell.
            return grid->columnWidth(column) >= metrics.horizontalAdvance(text) + 4;
        };
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            SCOPED_TRACE(c);
            EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c));  // the title whole
        }
        for (const auto& r : rows) EXPECT_TRUE(shownWhole(1, r[0])) << r[0];
        EXPECT_TRUE(shownWhole(2, rows[4][1]));
        // The longest note is cut at the bound: the dialog still shows every column.
        EXPECT_FALSE(shownWhole(2, rows[5][1]));
        int total = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c) total += grid->columnWidth(c);
        EXPECT_LE(total, grid->viewport()->width());
        // A short number column takes no more room than its title.
        EXPECT_LT(grid->columnWidth(0), 60);
        Click(&d, "btnOK");
    });
    view->Preview();
    view->SetActive(false);
}

TEST_F(PreviewData, a_pipeline_without_a_data_source_shows_an_empty_grid_and_of_0) {
    auto* view = new TdaCustomDataView(&Form);
    view->SetDescription("Nothing");
    view->AddDataPipeline(new TppCustomDataPipeline(&Form));
    Answers.ExpectModal<TdaPreviewDataDialog>([&](TdaPreviewDataDialog& d) {
        EXPECT_EQ(FindControl<QLabel>(&d, "lblRecordCount")->text(), "of 0");
        EXPECT_EQ(d.DataSet(), nullptr);
        Click(&d, "btnNext");
        EXPECT_EQ(d.RecordNo(), 0);
        Click(&d, "btnOK");
    });
    view->Preview();
}

}  // namespace
