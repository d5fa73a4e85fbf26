// View > Report Explorer in the real main window on a copy of the sample database: the explorer
// opens over the database's report tables, a folder and a report made in it are rows of
// tsFolder.db and tsItem.DB, and a database that cannot be opened or a report store that fails
// the explorer's check is told to the user.

#include "core/command_registry.h"
#include "core/gui/report_container.h"
#include "core/tests/designer_watch.h"
#include "core/tests/sample_main_window.h"

#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/open_save_dialog.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/gui/designer_forms.h"
#include "report/designer/gui/designer_texts.h"
#include "report/designer/gui/designer_window.h"
#include "report/model/db_pipeline.h"
#include "report/model/report_classes.h"
#include "report/output/dialog_registry.h"
#include "report/output/gui/output_forms.h"
#include "report/output/producer.h"
#include "report/page/units.h"

#include "platform/db/database.h"
#include "platform/settings/ini_file.h"
#include "platform/ui/help.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <sqlite3.h>

namespace coretest {
namespace {

using testsupport::DialogAnswerer;

/// Rows of a query on one table file, each row its columns joined with "|".
QStringList Sql(const QString& aFolder, const QString& aTableFile, const QString& aQuery) {
    QStringList rows;
    sqlite3* handle = nullptr;
    const QByteArray path = (aFolder + u'/' + aTableFile).toUtf8();
    if (sqlite3_open_v2(path.constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        ADD_FAILURE() << "cannot open " << path.constData();
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, aQuery.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(handle) << " in " << aQuery.toStdString();
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
            rows << columns.join(u'|');
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

class ReportExplorerCommand : public SampleMainWindow {
protected:
    void SetUp() override {
        PrepareMainWindow();
        report::SetScreenPixelsPerInch(96);
        report::RegisterOutputForms();
        report::RegisterReportClasses();
        report::RegisterPipelineClasses();
        report::InstallRegisteredTemplateDialogs();
        report::RegisterDesignerForms();
        report::DeclareDesignerTexts();
        report::RegisterReportExplorerForm();
        core::InstallReportExplorer();
        ui::SetBeeper([this] { ++beeps; });
        OpenSample();
    }
    void TearDown() override {
        form.reset();
        ui::SetBeeper({});
        core::RemoveReportExplorer();
        report::SetScreenPixelsPerInch(0);
    }
    /// Closes the designer once it shows, after running `body` on it.
    void whenDesignerShows(std::function<void(TppDesignerWindow&)> body) { WhenDesignerShows(form.get(), std::move(body)); }
    int beeps = 0;
};

TEST_F(ReportExplorerCommand, opens_over_the_database_and_writes_a_new_folder_and_report_to_its_tables) {
    ASSERT_TRUE(form->A_ViewReports->isEnabled());
    DialogAnswerer answers;
    int sales = -1;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        EXPECT_EQ(w.windowTitle(), "Report Explorer");
        EXPECT_EQ(db::Database::FindDatabase("ReportDB")->Directory(), Globals().CurrentFolder);
        // New Folder under All Folders, named in place.
        testsupport::Click(&w, "spbNewFolder");
        QLineEdit* editor = w.FolderTree()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "New Folder");
        editor->setText("Sales");
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        sales = w.SelectedFolder();
        EXPECT_EQ(Sql(sample, "tsFolder.db", "SELECT FolderId, Name, ParentId FROM \"tsFolder.db\""),
                  QStringList{QString::number(sales) + "|Sales|0"});

        // New Report in Sales: the designer opens on "New Report"; Save asks for the name in
        // the explorer's own dialog, in Sales, and writes the row.
        whenDesignerShows([&](TppDesignerWindow& d) {
            answers.ExpectModal<TppOpenSaveDialog>([&](TppOpenSaveDialog& dialog) {
                EXPECT_EQ(dialog.Mode, 1);
                EXPECT_EQ(dialog.Folder, sales);
                EXPECT_EQ(testsupport::FindControl<QLineEdit>(&dialog, "edtItemName")->text(), "New Report");
                testsupport::Click(&dialog, "btnOK");
            });
            d.FileSave();
        });
        testsupport::Click(&w, "spbNewReport");
        EXPECT_EQ(w.ItemList()->topLevelItemCount(), 1);
        EXPECT_EQ(w.ItemList()->GetSelectedName(), "New Report");
        // The tree keeps the focus: the status bar counts the folder's items.
        EXPECT_EQ(w.StatusTexts().first(), "1 items");
        grab(&w, QStringLiteral("dossara_report_explorer"));
        w.close();
    });
    form->A_ViewReports->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    const QStringList items = Sql(sample, "tsItem.DB",
                                  "SELECT FolderId, Name, ItemType, Size = length(Template), Size > 0, "
                                  "Modified IS NOT NULL FROM \"tsItem.DB\"");
    EXPECT_EQ(items, QStringList{QString::number(sales) + "|New Report|1|1|1|1"});
    // The container is gone with the command: no ReportDB is left connected.
    EXPECT_EQ(db::Database::FindDatabase("ReportDB"), nullptr);
    EXPECT_EQ(beeps, 0);

    // A second run finds both again.
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        w.SelectFolder(sales);
        EXPECT_EQ(w.ItemList()->topLevelItemCount(), 1);
        w.close();
    });
    form->A_ViewReports->trigger();
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_F(ReportExplorerCommand, opens_the_designer_where_it_was_left_with_its_saved_size) {
    // The designer was last closed small, near the corner of the screen.
    {
        settings::IniFile ini(TppDesignerWindow::SettingsFileName());
        const QString pos = QStringLiteral("Designer Position");
        ini.WriteInteger(pos, "WindowState", 0);
        ini.WriteInteger(pos, "Left", 7);
        ini.WriteInteger(pos, "Top", 9);
        ini.WriteInteger(pos, "Width", 500);
        ini.WriteInteger(pos, "Height", 300);
    }
    DialogAnswerer answers;
    QList<QRect> shown;  // the window with its frame
    QList<QSize> sizes;  // without
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        // New Report opens the designer where it was left, at its saved size; the user moves it.
        whenDesignerShows([&](TppDesignerWindow& d) {
            shown << d.frameGeometry();
            sizes << d.size();
            grab(&d, QStringLiteral("dossara_designer_from_explorer"));
            d.move(3, 4);
        });
        testsupport::Click(&w, "spbNewReport");
        // Opened again, it stands where the user moved it.
        whenDesignerShows([&](TppDesignerWindow& d) {
            shown << d.frameGeometry();
            sizes << d.size();
        });
        testsupport::Click(&w, "spbNewReport");
        w.close();
    });
    form->A_ViewReports->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(sizes, (QList<QSize>{QSize(500, 300), QSize(500, 300)}));
    EXPECT_EQ(shown[0].topLeft(), QPoint(7, 9));
    EXPECT_EQ(shown[1].topLeft(), QPoint(3, 4));
}

TEST_F(ReportExplorerCommand, tells_of_a_database_that_cannot_be_opened_and_of_a_failed_check) {
    DialogAnswerer answers;
    // The database folder is gone from under the open database.
    const QString moved = sample + "-moved";
    ASSERT_TRUE(QDir().rename(sample, moved));
    answers.ExpectMessage("Unable to connect to the database", ui::Button::Ok, ui::MessageKind::Error);
    form->A_ViewReports->trigger();
    ASSERT_TRUE(QDir().rename(moved, sample));
    ASSERT_EQ(answers.Messages().size(), 1u);
    EXPECT_EQ(answers.Messages()[0].helpContext, 10003);
    EXPECT_EQ(answers.Messages()[0].text,
              "Unable to connect to the database. There may be a configuration problem.\r"
              "The database engine's error message is \"10502: Database not found.\".\r"
              "The database in \"" + Globals().CurrentFolder + "\" cannot be opened.\r"
              "Press F1 for help.");
    EXPECT_EQ(beeps, 0);

    // No item table: the explorer's check fails, with a beep.
    ASSERT_TRUE(QFile::remove(sample + "/tsItem.DB"));
    answers.ExpectMessage("Unable to start the Report Explorer", ui::Button::Ok, ui::MessageKind::Error);
    form->A_ViewReports->trigger();
    ASSERT_EQ(answers.Messages().size(), 2u);
    EXPECT_EQ(answers.Messages()[1].helpContext, 10143);
    EXPECT_EQ(answers.Messages()[1].text,
              "Unable to start the Report Explorer. The error is \"ItemPipeline: 'plItem' could not be opened.\". "
              "Press F1 for Help.");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(db::Database::FindDatabase("ReportDB"), nullptr);
    EXPECT_EQ(answers.Pending(), 0);
}

}  // namespace
}  // namespace coretest
