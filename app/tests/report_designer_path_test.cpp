// Dossara's View > Report Explorer > New report, as a user goes: File > New in the designer,
// the report wizard over one of the database's tables, the preview, Save into the explorer,
// and the report opened again from the explorer's list. The report library is installed by
// the program's own start-up sequence (startReportLibrary), nothing registered by hand.

#include "core/command_registry.h"
#include "core/gui/report_container.h"
#include "core/tests/designer_watch.h"
#include "core/tests/sample_main_window.h"

#include "report/data/gui/query_designer.h"
#include "report/data/gui/query_wizard.h"
#include "report/designer/data/data_tab.h"
#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/open_save_dialog.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/gui/designer_window.h"
#include "report/designer/gui/new_items_dialog.h"
#include "report/designer/gui/report_wizard_dialog.h"
#include "report/designer/gui/small_design_dialogs.h"
#include "report/designer/setup/report_library_setup.h"
#include "report/model/band_classes.h"
#include "report/model/image_components.h"
#include "report/model/page_dump.h"
#include "report/model/text_components.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/subreport.h"
#include "report/output/gui/auto_search_dialog.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/screen_device.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"
#include "report/script/code_module.h"
#include "report/script/gui/code_editor.h"
#include "report/script/gui/code_explorer.h"
#include "report/script/gui/code_manager.h"
#include "report/script/program.h"

#include "platform/print/testing/fake_catalog.h"
#include "report/page/printer_list.h"

#include "platform/base/scope_exit.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <sqlite3.h>

#include "test_paths.h"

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
        // On the last page Next does nothing: nothing to wait for.
        const bool lastPage = viewer->ScreenDevice()->DisplayedPage()->LastPage();
        viewer->NextPage();
        testsupport::WaitFor([&] { return lastPage || (!viewer->GetBusy() && viewer->GetAbsolutePageNo() != no); });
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

/// Selects the one line of that text (the list's own selection, as a click leaves it).
void pick(QListWidget* aList, const QString& aText) {
    const QList<QListWidgetItem*> found = aList->findItems(aText, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << aText.toStdString();
    aList->clearSelection();
    aList->setCurrentItem(found.first());
    found.first()->setSelected(true);
}

/// The New Items dialog answers with the wizard of that caption.
void chooseWizard(DialogAnswerer& aAnswers, const QString& aCaption) {
    aAnswers.ExpectModal<TppNewDialog>([aCaption](TppNewDialog& n) {
        auto* wizards = n.findChild<QListWidget*>(QStringLiteral("lvwWizards"));
        const QList<QListWidgetItem*> found = wizards->findItems(aCaption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << aCaption.toStdString();
        wizards->setCurrentItem(found.first());
        testsupport::Click(&n, "btnOK");
    });
}

/// The code workspace of the designer's Calc page (shown).
TraCodeManager* calcPage(TppDesignerWindow& d) {
    if (!d.SelectPage(QStringLiteral("Calc"))) return nullptr;
    return TraCodeManager::OfPage(d.Pages()->currentWidget());
}

/// Writes a global procedure (Module view, Programs) and the report's BeforePrint handler
/// (Events view) as a user does through the list's pop-up menu and the editor, and leaves
/// the handler selected.
void writePrograms(TppDesignerWindow& d, const QString& aProcedureLine) {
    TraCodeManager* m = calcPage(d);
    ASSERT_NE(m, nullptr);
    TraCodeExplorer* e = m->Explorer();
    e->SetView(2);
    QTreeWidgetItem* programs = e->Tree()->FindNodeByName(report::MessageText(962));
    ASSERT_NE(programs, nullptr);
    e->Tree()->setCurrentItem(programs);
    Q_EMIT m->ProgramPopup()->aboutToShow();
    m->ProgramPopup()->Item("mniNewProcedure")->trigger();
    ASSERT_NE(m->Editor()->Program(), nullptr);
    QTest::keyClicks(m->Editor()->Edit(), aProcedureLine);
    m->ApplyEditor();

    e->SetView(1);
    ASSERT_GT(e->Tree()->topLevelItemCount(), 0);
    e->Tree()->setCurrentItem(e->Tree()->topLevelItem(0));  // the report
    const QList<QTreeWidgetItem*> events = e->List()->findItems(QStringLiteral("BeforePrint"), Qt::MatchExactly);
    ASSERT_EQ(events.size(), 1);
    e->List()->setCurrentItem(events.first());
    Q_EMIT m->ProgramPopup()->aboutToShow();
    ASSERT_TRUE(m->ProgramPopup()->Item("mniNew")->isEnabled());
    m->ProgramPopup()->Item("mniNew")->trigger();
    ASSERT_NE(m->Editor()->Program(), nullptr);
    QTest::keyClicks(m->Editor()->Edit(), QStringLiteral("  Report.PageLimit := 5;"));
    m->ApplyEditor();
    EXPECT_EQ(e->SelectedProgram(), m->Editor()->Program());
}

/// Data > File > New > Query Wizard, as a user goes: a data view "plSections" over the
/// sections table, every field, sorted by name.
void makeSectionsView(TppDesignerWindow& d, DialogAnswerer& answers) {
    ASSERT_TRUE(d.SelectPage(QStringLiteral("Data")));
    TdaDataManager* data = TdaDataManager::Of(&d);
    ASSERT_NE(data, nullptr);
    chooseWizard(answers, QStringLiteral("Query Wizard"));
    answers.ExpectModal<TdaQueryWizardDialog>([](TdaQueryWizardDialog& f) {
        auto step = [&f] { return f.PageControl()->currentWidget(); };
        auto available = [&] { return testsupport::FindControl<QListWidget>(step(), "lbxAvailable"); };
        pick(available(), QStringLiteral("Archive section"));
        testsupport::Click(step(), "btnSelect");
        while (step()->objectName() != QLatin1String("tshSort")) testsupport::Click(&f, "btnNext");
        testsupport::Click(step(), "rbnOption2");
        pick(available(), QStringLiteral("Archive section.Section"));
        testsupport::Click(step(), "btnSelect");
        testsupport::Click(&f, "btnNext");
        auto* description = testsupport::FindControl<QLineEdit>(step(), "edtDescription");
        description->setText(QStringLiteral("Sections"));
        Q_EMIT description->editingFinished();
        testsupport::Click(step(), "rbnModify");
        testsupport::Click(&f, "btnFinish");
    });
    answers.ExpectModal<TdaQueryDesignerForm>([](TdaQueryDesignerForm& f) { testsupport::Click(&f, "btnOK"); });
    data->FileMenuClick();
    QAction* dataNew = data->FileMenu()->findChild<QAction*>(QStringLiteral("mniNew"));
    ASSERT_NE(dataNew, nullptr);
    ASSERT_TRUE(dataNew->isEnabled());
    dataNew->trigger();
    ASSERT_EQ(answers.Pending(), 0);
}

class DesignerFromTheExplorer : public SampleMainWindow {
protected:
    void SetUp() override {
        // A machine without printers: the report keeps the paper its container gives it.
        printers = std::make_unique<print::testing::ScopedCatalog>(std::make_unique<print::testing::FakeCatalog>(),
                                                                   report::ResetPrinterList);
        PrepareMainWindow();
        startReportLibrary();
        OpenSample();
    }
    void TearDown() override {
        form.reset();
        core::RemoveReportExplorer();
        printers.reset();
    }
    /// Closes the designer once it shows, after running `body` on it.
    void whenDesignerShows(std::function<void(TppDesignerWindow&)> body) { WhenDesignerShows(form.get(), std::move(body)); }

public:
    void WhenShows(std::function<void(TppDesignerWindow&)> body) { whenDesignerShows(std::move(body)); }
    auto& Form() { return *form; }

    std::unique_ptr<print::testing::ScopedCatalog> printers;
};

// The report wizard offers the report's data: a user of the open database first makes a data
// view over one of its tables on the Data page, then builds the report over it.
TEST_F(DesignerFromTheExplorer, the_report_wizard_over_a_table_previews_its_rows_and_the_saved_report_opens_again) {
    const QStringList values =
        sqlRows(sample + QStringLiteral("/Sections.DB"),
                QStringLiteral("SELECT SectionName, PackageCount FROM \"Sections.DB\" ORDER BY SectionName"));
    ASSERT_GT(values.size(), 20);
    DialogAnswerer answers;
    QByteArray saved;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        whenDesignerShows([&](TppDesignerWindow& d) {
            d.resize(1000, 700);
            ASSERT_NO_FATAL_FAILURE(makeSectionsView(d, answers));

            // Design > File > New > Report Wizard over the view: the section and its package count.
            ASSERT_TRUE(d.SelectPage(QStringLiteral("Design")));
            chooseWizard(answers, QStringLiteral("Report Wizard"));
            // The new data view changed the report: the wizard replaces it only after asking.
            answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::No);
            answers.ExpectModal<TppReportWizardDialog>([this](TppReportWizardDialog& r) {
                QStringList names;
                for (int i = 0; i < r.cbxDataName->count(); ++i) names << r.cbxDataName->itemText(i);
                ASSERT_TRUE(names.contains(QStringLiteral("plSections"))) << names.join(", ").toStdString();
                r.cbxDataName->setCurrentIndex(r.cbxDataName->findText(QStringLiteral("plSections")));
                Q_EMIT r.cbxDataName->activated(r.cbxDataName->currentIndex());
                QStringList fields;
                for (int i = 0; i < r.lbxFieldsAvailable->count(); ++i) {
                    fields << r.lbxFieldsAvailable->item(i)->text();
                    r.lbxFieldsAvailable->item(i)->setSelected(fields.last() == "Section" || fields.last() == "Packages");
                }
                ASSERT_TRUE(fields.contains(QStringLiteral("Packages"))) << fields.join(", ").toStdString();
                testsupport::Click(&r, "spbSelectField");
                grab(&r, QStringLiteral("dossara_report_wizard_tables"));
                testsupport::Click(&r, "btnFinish");
            });
            QMenu* file = d.Menu(QStringLiteral("mniFile"));
            Q_EMIT file->aboutToShow();
            QAction* fileNew = d.MenuItem(QStringLiteral("mniFileNew"));
            ASSERT_TRUE(fileNew->isEnabled());
            fileNew->trigger();
            EXPECT_EQ(answers.Pending(), 0);
            // The preview shows the table's rows, field after field, in the view's order.
            const QStringList texts = previewTexts(d);
            EXPECT_TRUE(inOrder(values, texts)) << texts.join(" | ").toStdString();
            grab(&d, QStringLiteral("dossara_wizard_report_designed"));
            answers.ExpectModal<TppOpenSaveDialog>([](TppOpenSaveDialog& s) {
                auto* name = testsupport::FindControl<QLineEdit>(&s, "edtItemName");
                name->setText(QStringLiteral("Sections"));
                testsupport::Click(&s, "btnOK");
            });
            Q_EMIT file->aboutToShow();
            d.MenuItem(QStringLiteral("mniFileSave"))->trigger();
            saved = qobject_cast<TppReport*>(d.GetReport())->Template()->SaveToBytes();
        });
        testsupport::Click(&w, "spbNewReport");
        ASSERT_EQ(w.ItemList()->GetSelectedName(), "Sections");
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

// The Calc page keeps the designer between reports: programs written there belong to the
// report, and closing the report (saved or not) frees them while the page still lists them.
// Opening the designer again must find a page that forgot them.
TEST_F(DesignerFromTheExplorer, programs_written_on_the_calc_page_are_forgotten_with_their_closed_report) {
    DialogAnswerer answers;
    QString savedSource;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        // A new report: a procedure and a handler, closed without saving.
        whenDesignerShows([&](TppDesignerWindow& d) {
            d.resize(1000, 700);
            writePrograms(d, QStringLiteral("  ShowMessage('never kept');"));
            answers.ExpectMessage(QStringLiteral("."), ui::Button::No);
        });
        testsupport::Click(&w, "spbNewReport");
        // Another new report: written again and saved into the explorer, then closed.
        whenDesignerShows([&](TppDesignerWindow& d) {
            TraCodeManager* m = calcPage(d);
            ASSERT_NE(m, nullptr);
            // Nothing of the closed report is listed.
            for (int view = 0; view < 3; ++view) {
                m->Explorer()->SetView(view);
                EXPECT_EQ(m->Explorer()->SelectedProgram(), nullptr) << view;
            }
            writePrograms(d, QStringLiteral("  ShowMessage('kept');"));
            answers.ExpectModal<TppOpenSaveDialog>([](TppOpenSaveDialog& s) {
                testsupport::FindControl<QLineEdit>(&s, "edtItemName")->setText(QStringLiteral("Calculated"));
                testsupport::Click(&s, "btnOK");
            });
            m->MainMenu()->Item(QStringLiteral("mniCodeFileSave"))->trigger();
            TraCodeModule* module = m->CodeModule();
            ASSERT_NE(module, nullptr);
            ASSERT_FALSE(module->EventHandlers().empty());
            savedSource = module->EventHandlers().front()->Source();
        });
        testsupport::Click(&w, "spbNewReport");
        ASSERT_EQ(w.ItemList()->GetSelectedName(), "Calculated");
        // Opened again from the explorer's list: the page shows the saved handler, not a freed one.
        whenDesignerShows([&](TppDesignerWindow& d) {
            TraCodeManager* m = calcPage(d);
            ASSERT_NE(m, nullptr);
            m->OptionsChanged();
            m->Explorer()->SetView(1);
            m->Explorer()->Tree()->setCurrentItem(m->Explorer()->Tree()->topLevelItem(0));
            const QList<QTreeWidgetItem*> events =
                m->Explorer()->List()->findItems(QStringLiteral("BeforePrint"), Qt::MatchExactly);
            ASSERT_EQ(events.size(), 1);
            m->Explorer()->List()->setCurrentItem(events.first());
            TraProgram* handler = m->Explorer()->SelectedProgram();
            ASSERT_NE(handler, nullptr);
            EXPECT_EQ(handler->Source(), savedSource);
            EXPECT_TRUE(handler->Source().contains(QStringLiteral("Report.PageLimit := 5;")));
            grab(&d, QStringLiteral("dossara_calc_page_reopened"));
        });
        ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileDesign")));
        // And once more without any change: closing asks nothing.
        whenDesignerShows([&](TppDesignerWindow& d) { ASSERT_NE(calcPage(d), nullptr); });
        ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileDesign")));
        w.close();
    });
    form->A_ViewReports->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(savedSource.isEmpty());
}

/// The labels of every band of the designer's report.
int labelsOf(TppDesignerWindow& d) {
    int count = 0;
    auto* r = qobject_cast<TppReport*>(d.GetReport());
    for (int i = 0; r && i < r->BandCount(); ++i)
        for (int k = 0; k < r->Bands(i)->ObjectCount(); ++k) count += qobject_cast<TppLabel*>(r->Bands(i)->Objects(k)) != nullptr;
    return count;
}

/// Opens the menu as the user does and chooses its item.
void choose(TppDesignerWindow& d, const char* aMenu, const char* aItem) {
    QMenu* menu = d.Menu(QString::fromLatin1(aMenu));
    ASSERT_NE(menu, nullptr);
    Q_EMIT menu->aboutToShow();
    QAction* item = d.MenuItem(QString::fromLatin1(aItem));
    ASSERT_NE(item, nullptr) << aItem;
    ASSERT_TRUE(item->isEnabled()) << aItem;
    item->trigger();
}

// A report loaded from a file (one report-design wrote: it does not save itself as a
// template) and then changed is not lost when the designer closes: File > Close asks, and the
// answer Yes keeps the changed report in the explorer.
TEST_F(DesignerFromTheExplorer, changes_after_load_from_file_are_asked_for_at_close_and_kept) {
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("labels.rtm"));
    {
        TComponent owner;
        auto* r = new TppReport(&owner);
        r->SetName(QStringLiteral("ppReport"));
        r->CreateDefaultBands();
        TppBand* detail = r->GetBand(TppBandType::btDetail);
        for (int i = 0; i < 6; ++i) {
            auto* label = new TppLabel(&owner);
            label->SetName(QStringLiteral("ppLabel%1").arg(i + 1));
            label->SetBand(detail);
            label->SetCaption(QStringLiteral("Shelf mark %1").arg(i + 1));
            label->SetmmBounds(i * 30000, 1000, 5000, 25000);
        }
        ASSERT_FALSE(r->SaveAsTemplate());
        r->Template()->SetFileName(file);
        r->Template()->SaveToFile();
    }
    DialogAnswerer answers;
    int loaded = 0;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        whenDesignerShows([&](TppDesignerWindow& d) {
            answers.ExpectFileToOpen(file);
            choose(d, "mniFile", "mniFileLoadFromFile");
            loaded = labelsOf(d);
            ASSERT_EQ(loaded, 6);
            // One label deleted, another moved.
            auto* r = qobject_cast<TppReport*>(d.GetReport());
            TppBand* detail = r->GetBand(TppBandType::btDetail);
            d.ClearSelection(true);
            d.AddToSelection(detail->Objects(0));
            choose(d, "mniEdit", "mniEditDelete");
            detail->Objects(0)->SetmmLeft(100000);
            ASSERT_EQ(labelsOf(d), 5);
            answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::Yes);
            answers.ExpectModal<TppOpenSaveDialog>([](TppOpenSaveDialog& s) {
                testsupport::FindControl<QLineEdit>(&s, "edtItemName")->setText(QStringLiteral("Shelf marks"));
                testsupport::Click(&s, "btnOK");
            });
            choose(d, "mniFile", "mniFileClose");
            EXPECT_EQ(answers.Pending(), 0);
        });
        testsupport::Click(&w, "spbNewReport");
        ASSERT_EQ(w.ItemList()->GetSelectedName(), "Shelf marks");
        // Opened again: the report as it was left, not as the file had it.
        whenDesignerShows([&](TppDesignerWindow& d) {
            EXPECT_EQ(labelsOf(d), 5);
            auto* r = qobject_cast<TppReport*>(d.GetReport());
            TppBand* detail = r->GetBand(TppBandType::btDetail);
            ASSERT_GT(detail->ObjectCount(), 0);
            EXPECT_EQ(detail->Objects(0)->mmLeft(), 100000);
        });
        ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileDesign")));
        w.close();
    });
    form->A_ViewReports->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(loaded, 6);
}

// Pictures loaded into images are kept with the report in the explorer's item table: saved
// from the designer into tsItem.DB and opened again from the explorer, each picture comes
// back byte for byte.
TEST_F(DesignerFromTheExplorer, pictures_of_images_saved_into_the_explorer_open_again_byte_for_byte) {
    const QStringList files = {QStringLiteral(MODEL_TEST_DATA_DIR "/x-package-repository.png"),
                               QStringLiteral(MODEL_TEST_DATA_DIR "/pictures/shapes.wmf"),
                               QStringLiteral(MODEL_TEST_DATA_DIR "/pictures/shapes.emf")};
    QList<QByteArray> bytes;
    qsizetype total = 0;
    for (const QString& f : files) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.toStdString();
        bytes << file.readAll();
        total += bytes.last().size();
    }
    DialogAnswerer answers;
    int reopened = 0;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        whenDesignerShows([&](TppDesignerWindow& d) {
            auto* r = qobject_cast<TppReport*>(d.GetReport());
            ASSERT_NE(r, nullptr);
            TppBand* detail = r->GetBand(TppBandType::btDetail);
            ASSERT_NE(detail, nullptr);
            for (int i = 0; i < files.size(); ++i) {
                auto* image = new TppImage(r->Owner());
                image->SetName(QStringLiteral("ppPicture%1").arg(i + 1));
                image->SetBand(detail);
                image->SetmmBounds(i * 30000, 0, 15000, 25000);
                image->SetPicture(*paint::Picture::FromData(bytes.at(i)));
            }
            answers.ExpectModal<TppOpenSaveDialog>([](TppOpenSaveDialog& s) {
                testsupport::FindControl<QLineEdit>(&s, "edtItemName")->setText(QStringLiteral("Pictures"));
                testsupport::Click(&s, "btnOK");
            });
            choose(d, "mniFile", "mniFileSave");
            EXPECT_EQ(answers.Pending(), 0);
        });
        testsupport::Click(&w, "spbNewReport");
        ASSERT_EQ(w.ItemList()->GetSelectedName(), "Pictures");
        // The item's template holds the pictures.
        const QStringList size = sqlRows(sample + QStringLiteral("/tsItem.DB"),
                                         QStringLiteral("SELECT length(Template) FROM \"tsItem.DB\" WHERE Name = 'Pictures'"));
        ASSERT_EQ(size.size(), 1);
        EXPECT_GT(size.first().toLongLong(), total);
        whenDesignerShows([&](TppDesignerWindow& d) {
            auto* r = qobject_cast<TppReport*>(d.GetReport());
            ASSERT_NE(r, nullptr);
            for (int i = 0; i < files.size(); ++i) {
                auto* image = qobject_cast<TppImage*>(r->FindComponentByName(QStringLiteral("ppPicture%1").arg(i + 1)));
                ASSERT_NE(image, nullptr) << i;
                EXPECT_EQ(image->Picture().Data(), bytes.at(i)) << files.at(i).toStdString();
                reopened += image->Picture().Data() == bytes.at(i);
            }
        });
        ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileDesign")));
        w.close();
    });
    form->A_ViewReports->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(reopened, 3);
}

/// The report tabs of the designer: their texts, "Main" first.
QStringList reportTabs(TppDesignerWindow& d) {
    QStringList texts;
    auto* tabs = testsupport::FindControl<QTabBar>(&d, "tbsReport");
    for (int i = 0; tabs && i < tabs->count(); ++i) texts << tabs->tabText(i);
    return texts;
}

/// The pipelines the Report > Data dialog offers the designer's current report.
QStringList dataDialogPipelines(TppDesignerWindow& d, DialogAnswerer& answers) {
    QStringList offered;
    answers.ExpectModal<TppDataDialog>([&](TppDataDialog& f) {
        for (int i = 0; i < f.lbxMasterData->count(); ++i) offered << f.lbxMasterData->item(i)->text();
        testsupport::Click(&f, "btnCancel");
    });
    choose(d, "mniReport", "mniReportData");
    return offered;
}

// A sub-report placed in the title band, as in any other band, keeps its tab when the report
// is saved into the explorer and opened again: its child report is designed on that tab and
// its Data dialog offers the report's data views.
TEST_F(DesignerFromTheExplorer, a_sub_report_in_the_title_band_keeps_its_tab_when_the_report_is_opened_again) {
    DialogAnswerer answers;
    QStringList tabsBefore;
    QStringList tabsAfter;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        whenDesignerShows([&](TppDesignerWindow& d) {
            d.resize(1000, 700);
            ASSERT_NO_FATAL_FAILURE(makeSectionsView(d, answers));
            ASSERT_TRUE(d.SelectPage(QStringLiteral("Design")));
            choose(d, "mniReport", "mniReportTitle");
            auto* r = qobject_cast<TppReport*>(d.GetReport());
            ASSERT_NE(r, nullptr);
            TppBand* title = r->GetBand(TppBandType::btTitle);
            ASSERT_NE(title, nullptr);
            d.SetPaletteComponentClass(QStringLiteral("TppSubReport"));
            d.PlaceComponent(20, d.BandTop(title) + 4);
            ASSERT_EQ(title->ObjectCount(), 1);
            tabsBefore = reportTabs(d);
            ASSERT_EQ(tabsBefore.size(), 2) << tabsBefore.join(", ").toStdString();
            answers.ExpectModal<TppOpenSaveDialog>([](TppOpenSaveDialog& s) {
                testsupport::FindControl<QLineEdit>(&s, "edtItemName")->setText(QStringLiteral("Titled"));
                testsupport::Click(&s, "btnOK");
            });
            choose(d, "mniFile", "mniFileSave");
            EXPECT_EQ(answers.Pending(), 0);
        });
        testsupport::Click(&w, "spbNewReport");
        ASSERT_EQ(w.ItemList()->GetSelectedName(), "Titled");
        whenDesignerShows([&](TppDesignerWindow& d) {
            auto* r = qobject_cast<TppReport*>(d.GetReport());
            ASSERT_NE(r, nullptr);
            const QStringList mainOffers = dataDialogPipelines(d, answers);
            EXPECT_TRUE(mainOffers.contains(QStringLiteral("plSections"))) << mainOffers.join(", ").toStdString();
            tabsAfter = reportTabs(d);
            auto* tabs = testsupport::FindControl<QTabBar>(&d, "tbsReport");
            ASSERT_NE(tabs, nullptr);
            EXPECT_TRUE(tabs->isVisible());
            ASSERT_EQ(tabsAfter.size(), 2) << tabsAfter.join(", ").toStdString();
            TppBand* title = r->GetBand(TppBandType::btTitle);
            ASSERT_NE(title, nullptr);
            ASSERT_EQ(title->ObjectCount(), 1);
            auto* sub = qobject_cast<TppSubReport*>(title->Objects(0));
            ASSERT_NE(sub, nullptr);
            ASSERT_NE(sub->Report(), nullptr);
            // The child report is designed on its tab, and offered the same data.
            tabs->setCurrentIndex(1);
            EXPECT_EQ(d.GetReport(), sub->Report());
            EXPECT_TRUE(d.BandStrip(sub->Report()->GetDetailBand()));
            EXPECT_EQ(dataDialogPipelines(d, answers), mainOffers);
            grab(&d, QStringLiteral("dossara_title_subreport_reopened"));
            tabs->setCurrentIndex(0);
            EXPECT_EQ(d.GetReport(), r);
            // Showing the child report on its tab counts as a change of the report (its
            // template settings are copied to the child), so closing may ask to save.
            if (r->Modified()) answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::No);
        });
        ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileDesign")));
        w.close();
    });
    form->A_ViewReports->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(tabsAfter, tabsBefore);
}

/// Saves a report of six labels to the file, after `adjust` has set it up.
void saveLabelReport(const QString& aFile, const std::function<void(TppReport&)>& adjust) {
    TComponent owner;
    auto* r = new TppReport(&owner);
    r->SetName(QStringLiteral("ppReport"));
    r->CreateDefaultBands();
    auto* label = new TppLabel(&owner);
    label->SetName(QStringLiteral("ppLabel1"));
    label->SetBand(r->GetBand(TppBandType::btDetail));
    label->SetCaption(QStringLiteral("Shelf mark"));
    adjust(*r);
    r->Template()->SetFileName(aFile);
    r->Template()->SaveToFile();
}

/// Opens the file in the designer of View > Report Explorer > New report and runs `body` on
/// the designer before it is closed.
void designFile(DesignerFromTheExplorer& aTest, DialogAnswerer& aAnswers, const QString& aFile,
                std::function<void(TppDesignerWindow&)> body);

// A report that asks for search values keeps that in its template: the template loads, the
// designer's Preview asks for the values before its first page, with a panel for the
// criterion, and offers the Auto Search button, which asks again.
TEST_F(DesignerFromTheExplorer, a_report_asking_for_search_values_loads_and_its_preview_offers_the_search_dialog) {
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("search.rtm"));
    saveLabelReport(file, [](TppReport& r) { r.SetShowAutoSearchDialog(true); });
    DialogAnswerer answers;
    bool searched = false;
    designFile(*this, answers, file, [&](TppDesignerWindow& d) {
        auto* r = qobject_cast<TppReport*>(d.GetReport());
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->ShowAutoSearchDialog());
        // The criterion its data view makes for a search field.
        r->CreateAutoSearchCriteria(QStringLiteral("plCustomer"), QStringLiteral("Company"), TppSearchOperatorType(0),
                                    QStringLiteral("A"), false);
        // The Preview page asks for the values before it shows the first page.
        answers.ExpectModal<TppAutoSearchDialog>([&](TppAutoSearchDialog& s) {
            searched = true;
            EXPECT_EQ(s.findChildren<TppAutoSearchPanel*>().size(), 1);
            // An "equal to" criterion takes the panel with one edit box, opening the sentence.
            auto* panel = s.findChild<TppSimpleSearchPanel*>();
            ASSERT_NE(panel, nullptr);
            EXPECT_STREQ(panel->metaObject()->className(), "TppSimpleSearchPanel");
            EXPECT_EQ(panel->lblOpening->text(), "Show all data where the");
            EXPECT_EQ(panel->edtValue->text(), "A");
            testsupport::Click(&s, "btnOK");
        });
        ASSERT_TRUE(d.SelectPage(QStringLiteral("Preview")));
        auto* button = d.findChild<QToolButton*>(QStringLiteral("spbPreviewAutoSearch"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisibleTo(&d));
        bool askedAgain = false;
        answers.ExpectModal<TppAutoSearchDialog>([&](TppAutoSearchDialog& s) {
            askedAgain = true;
            testsupport::Click(&s, "btnCancel");
        });
        button->click();
        EXPECT_TRUE(askedAgain);
        d.SelectPage(QStringLiteral("Design"));

        // Cancel in the dialog asked on entering stays on the page the user came from.
        answers.ExpectModal<TppAutoSearchDialog>([&](TppAutoSearchDialog& s) { testsupport::Click(&s, "btnCancel"); });
        EXPECT_FALSE(d.SelectPage(QStringLiteral("Preview")));
        EXPECT_EQ(d.Pages()->tabText(d.Pages()->currentIndex()), "Design");
    });
    EXPECT_TRUE(searched);
}

// The designer prints a report as the report says: the progress and cancel dialog is shown
// (nothing switches it off), the printer chosen in Page Setup is the job's, and a report that
// asks for no cancel dialog gets none.
TEST_F(DesignerFromTheExplorer, the_designer_prints_with_the_reports_own_dialogs_and_printer) {
    QTemporaryDir files;
    const QString plain = files.filePath(QStringLiteral("plain.rtm"));
    const QString quiet = files.filePath(QStringLiteral("quiet.rtm"));
    saveLabelReport(plain, [](TppReport&) {});
    saveLabelReport(quiet, [](TppReport& r) {
        r.SetShowCancelDialog(false);
        r.SetShowPrintDialog(false);
        r.SetTextFileName(QStringLiteral("shelf.txt"));
    });
    DialogAnswerer answers;
    bool opened = false;
    designFile(*this, answers, plain, [&](TppDesignerWindow& d) {
        opened = true;
        TppProducer* producer = d.Viewer()->Report();
        ASSERT_NE(producer, nullptr);
        EXPECT_TRUE(producer->ShowCancelDialog());
        EXPECT_TRUE(producer->ShowPrintDialog());
        // Page Setup chose another printer: the Preview and File > Print take it.
        auto* r = qobject_cast<TppReport*>(d.GetReport());
        r->PrinterSetup()->SetPrinterName(QStringLiteral("Colour Laser"));
        ASSERT_TRUE(d.SelectPage(QStringLiteral("Preview")));
        EXPECT_EQ(producer->PrinterSetup()->PrinterName(), r->PrinterSetup()->PrinterName());
        d.SelectPage(QStringLiteral("Design"));
    });
    EXPECT_TRUE(opened);
    designFile(*this, answers, quiet, [&](TppDesignerWindow& d) {
        TppProducer* producer = d.Viewer()->Report();
        ASSERT_NE(producer, nullptr);
        EXPECT_FALSE(producer->ShowCancelDialog());
        EXPECT_FALSE(producer->ShowPrintDialog());
        EXPECT_EQ(producer->TextFileName(), QStringLiteral("shelf.txt"));
    });
}

// A report in another language shows the texts of that language's modules: opening it in the
// designer reads tsPrint and tsIDE for it.
TEST_F(DesignerFromTheExplorer, a_report_in_another_language_loads_that_languages_texts) {
    QTemporaryDir files;
    {
        QFile module(files.filePath(QStringLiteral("tsPrint.fra")));
        ASSERT_TRUE(module.open(QIODevice::WriteOnly));
        module.write("; French texts of the output forms\n43024=Impression\n");
    }
    TppResourceManager& texts = ppGetResourceManager();
    const QStringList folders = texts.SearchFolders();
    texts.SetSearchFolders({files.path()});
    const auto restore = base::ScopeExit([&] {
        texts.SetLanguage(TppLanguageType::lgDefault);
        texts.SetSearchFolders(folders);
    });
    const QString file = files.filePath(QStringLiteral("french.rtm"));
    saveLabelReport(file, [](TppReport& r) { r.SetLanguage(TppLanguageType(4)); });
    texts.SetLanguage(TppLanguageType::lgDefault);
    ASSERT_EQ(ppGetMessageText(24), QStringLiteral("Printing"));
    DialogAnswerer answers;
    bool opened = false;
    designFile(*this, answers, file, [&](TppDesignerWindow& d) {
        opened = true;
        EXPECT_EQ(d.GetReport()->Language(), TppLanguageType(4));
        EXPECT_EQ(ppGetMessageText(24), QStringLiteral("Impression"));
    });
    EXPECT_TRUE(opened);
}

void designFile(DesignerFromTheExplorer& aTest, DialogAnswerer& aAnswers, const QString& aFile,
                std::function<void(TppDesignerWindow&)> body) {
    aAnswers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        aTest.WhenShows([&](TppDesignerWindow& d) {
            aAnswers.ExpectFileToOpen(aFile);
            choose(d, "mniFile", "mniFileLoadFromFile");
            body(d);
        });
        testsupport::Click(&w, "spbNewReport");
        w.close();
    });
    aTest.Form().A_ViewReports->trigger();
    EXPECT_EQ(aAnswers.Pending(), 0);
}

}  // namespace
}  // namespace coretest
