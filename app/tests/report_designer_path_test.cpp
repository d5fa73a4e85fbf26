// Dossara's View > Report Explorer > New report, as a user goes: File > New in the designer,
// the report wizard over one of the database's tables, the preview, Save into the explorer,
// and the report opened again from the explorer's list. The report library is installed by
// the program's own start-up sequence (startReportLibrary), nothing registered by hand.

#include "core/command_registry.h"
#include "core/gui/report_container.h"
#include "core/tests/designer_watch.h"
#include "core/tests/sample_main_window.h"

#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/open_save_dialog.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/gui/designer_window.h"
#include "report/designer/gui/new_items_dialog.h"
#include "report/designer/gui/report_wizard_dialog.h"
#include "report/designer/setup/report_library_setup.h"
#include "report/model/page_dump.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/output/gui/viewer.h"
#include "report/output/screen_device.h"
#include "report/page/page.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>

#include <sqlite3.h>

namespace coretest {
namespace {

using testsupport::DialogAnswerer;

/// What Dossara's start-up does for the reports: the report library, the explorer's window,
/// and the View > Report Explorer command.
void startReportLibrary() {
    report::InstallReportLibrary();
    report::RegisterReportExplorerForm();
    core::InstallReportExplorer();
}

QStringList sqlRows(const QString& aFile, const QString& aQuery) {
    QStringList rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(aFile.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        ADD_FAILURE() << "cannot open " << aFile.toStdString();
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, aQuery.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(handle);
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

/// The texts the designer's Preview page shows, page after page.
QStringList previewTexts(TppDesignerWindow& d) {
    QStringList texts;
    EXPECT_TRUE(d.SelectPage(QStringLiteral("Preview")));
    TppViewer* viewer = d.Viewer();
    const auto shown = [viewer] { return viewer && !viewer->GetBusy() && viewer->ScreenDevice()->DisplayedPage(); };
    EXPECT_TRUE(testsupport::WaitFor(shown, 20000));
    if (!shown()) return texts;
    int last = 0;
    while (viewer->GetAbsolutePageNo() > last) {
        const int no = last = viewer->GetAbsolutePageNo();
        for (const QString& line : report::DumpPage(*viewer->ScreenDevice()->DisplayedPage()).split(u'\n')) {
            const qsizetype q = line.indexOf(u'"');
            if (line.trimmed().startsWith(QLatin1String("Text")) && q >= 0)
                texts << line.mid(q + 1, line.lastIndexOf(u'"') - q - 1);
        }
        viewer->NextPage();
        testsupport::WaitFor([&] { return !viewer->GetBusy() && viewer->GetAbsolutePageNo() != no; }, 2000);
    }
    d.SelectPage(QStringLiteral("Design"));
    return texts;
}

/// Whether `aPart` appears in `aWhole` in its order (other texts may come between).
bool inOrder(const QStringList& aPart, const QStringList& aWhole) {
    qsizetype at = 0;
    for (const QString& s : aPart) {
        at = aWhole.indexOf(s, at);
        if (at < 0) return false;
        ++at;
    }
    return true;
}

class DesignerFromTheExplorer : public SampleMainWindow {
protected:
    void SetUp() override {
        PrepareMainWindow();
        startReportLibrary();
        OpenSample();
    }
    void TearDown() override {
        form.reset();
        core::RemoveReportExplorer();
    }
    /// Closes the designer once it shows, after running `body` on it.
    void whenDesignerShows(std::function<void(TppDesignerWindow&)> body) { WhenDesignerShows(form.get(), std::move(body)); }
};

// Disabled until the explorer's designer offers the open database's tables to its wizards:
// today its data list holds only "<None>", so the wizard builds a report without fields.
TEST_F(DesignerFromTheExplorer, DISABLED_the_report_wizard_over_a_table_previews_its_rows_and_the_saved_report_opens_again) {
    const QString tables = sample + QStringLiteral("/tsTable.db");
    const QStringList values = sqlRows(tables, QStringLiteral("SELECT TableName, TableAlias FROM \"tsTable.db\""));
    ASSERT_FALSE(values.isEmpty());
    DialogAnswerer answers;
    QByteArray saved;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        whenDesignerShows([&](TppDesignerWindow& d) {
            answers.ExpectModal<TppNewDialog>([](TppNewDialog& n) {
                auto* wizards = n.findChild<QListWidget*>(QStringLiteral("lvwWizards"));
                wizards->setCurrentItem(wizards->findItems(QStringLiteral("Report Wizard"), Qt::MatchExactly).value(0));
                testsupport::Click(&n, "btnOK");
            });
            answers.ExpectModal<TppReportWizardDialog>([](TppReportWizardDialog& r) {
                QStringList names;
                for (int i = 0; i < r.cbxDataName->count(); ++i) names << r.cbxDataName->itemText(i);
                ASSERT_TRUE(names.contains(QStringLiteral("Table"))) << names.join(", ").toStdString();
                r.cbxDataName->setCurrentIndex(r.cbxDataName->findText(QStringLiteral("Table")));
                Q_EMIT r.cbxDataName->activated(r.cbxDataName->currentIndex());
                for (int i = 0; i < r.lbxFieldsAvailable->count(); ++i)
                    if (const QString f = r.lbxFieldsAvailable->item(i)->text(); f == "TableName" || f == "TableAlias")
                        r.lbxFieldsAvailable->item(i)->setSelected(true);
                QStringList fields;
                for (int i = 0; i < r.lbxFieldsAvailable->count(); ++i) fields << r.lbxFieldsAvailable->item(i)->text();
                EXPECT_TRUE(fields.contains(QStringLiteral("TableName"))) << fields.join(", ").toStdString();
                testsupport::Click(&r, "spbSelectField");
                testsupport::GrabToPng(&r, QStringLiteral("dossara_report_wizard_tables"));
                testsupport::Click(&r, "btnFinish");
            });
            QMenu* file = d.Menu(QStringLiteral("mniFile"));
            Q_EMIT file->aboutToShow();
            QAction* fileNew = d.MenuItem(QStringLiteral("mniFileNew"));
            ASSERT_TRUE(fileNew->isEnabled());
            fileNew->trigger();
            EXPECT_EQ(answers.Pending(), 0);
            // The preview shows the table's rows, field after field, in the table's order.
            const QStringList texts = previewTexts(d);
            EXPECT_TRUE(inOrder(values, texts)) << texts.join(" | ").toStdString();
            grab(&d, QStringLiteral("dossara_wizard_report_designed"));
            answers.ExpectModal<TppOpenSaveDialog>([](TppOpenSaveDialog& s) {
                auto* name = testsupport::FindControl<QLineEdit>(&s, "edtItemName");
                name->setText(QStringLiteral("Tables"));
                testsupport::Click(&s, "btnOK");
            });
            Q_EMIT file->aboutToShow();
            d.MenuItem(QStringLiteral("mniFileSave"))->trigger();
            saved = qobject_cast<TppReport*>(d.GetReport())->Template()->SaveToBytes();
        });
        testsupport::Click(&w, "spbNewReport");
        ASSERT_EQ(w.ItemList()->GetSelectedName(), "Tables");
        // Opened again in the designer from the explorer: the same report, the same preview.
        whenDesignerShows([&](TppDesignerWindow& d) {
            EXPECT_EQ(QString::fromUtf8(qobject_cast<TppReport*>(d.GetReport())->Template()->SaveToBytes()),
                      QString::fromUtf8(saved));
            EXPECT_TRUE(inOrder(values, previewTexts(d)));
        });
        ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileDesign")));
        w.close();
    });
    form->A_ViewReports->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(saved.isEmpty());
}

}  // namespace
}  // namespace coretest
