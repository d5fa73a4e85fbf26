// What a new user met in the designer after the report programs' start-up, each seen where
// the user saw it: a label stock's page setup carried into the next report, pasted copies
// under their originals' names, a barcode refusing data without a word, a data component
// placed before the report had data, View > Show Data, the Page Setup picture of one column,
// the rich text editor's font box, Delete and Undelete leaving controls behind, the designer's
// language module and the Preview page's bar.

#include "assembled_fixture.h"

#include "report/crosstab/gui/crosstab_wizard.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/label_wizard.h"
#include "report/designer/gui/new_items_dialog.h"
#include "report/designer/gui/page_setup_dialog.h"
#include "report/designer/gui/report_wizard_dialog.h"
#include "report/designer/gui/report_tree_view.h"
#include "report/designer/gui/rtf_editor.h"
#include "report/designer/gui/tree_explorer.h"
#include "report/designer/gui/tree_windows.h"
#include "report/designer/docking/application_activity.h"
#include "report/designer/docking/custom_tool_window_skiffrow.h"
#include "report/model/db_pipeline.h"
#include "report/model/band.h"
#include "report/model/barcode.h"
#include "report/model/subreport.h"
#include "report/model/icon.h"
#include "report/model/rich_text.h"
#include "report/model/text_components.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "report/page/report_font.h"
#include "report/page/units.h"
#include "report/model/report_template.h"
#include "report/model/palette_registry.h"
#include "report/model/component_services.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "platform/stream/text_form.h"

#include "platform/paint/canvas.h"
#include "report/page/resource_manager.h"

#include "platform/print/testing/fake_catalog.h"

#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTabBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QTreeWidgetItemIterator>
#include <QScopeGuard>
#include <QFile>
#include <QMap>
#include <QGuiApplication>
#include <QTextEdit>
#include <QToolButton>

#include <random>

#include "test_paths.h"

namespace assembled {
namespace {

using testsupport::DialogAnswerer;

class NewUserFaults : public ::testing::Test {
protected:
    void SetUp() override { StartReportPrograms(); }

    /// Types into the Edit toolbar's text box and presses Enter.
    static void typeIntoEditBox(DesignSession& s, const QString& aText) {
        auto* box = s.window->findChild<QLineEdit*>(QStringLiteral("TextBox"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled());
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, aText);
        QTest::keyClick(box, Qt::Key_Return);
    }
};

/// The components of every band of the report.
QList<TppComponent*> componentsOf(TppCustomReport* aReport) {
    QList<TppComponent*> all;
    for (int i = 0; i < aReport->BandCount(); ++i)
        for (int k = 0; k < aReport->Bands(i)->ObjectCount(); ++k) all << aReport->Bands(i)->Objects(k);
    return all;
}

TEST_F(NewUserFaults, after_the_label_wizard_a_new_report_starts_from_the_default_page_setup) {
    DesignSession s(10);
    TppPrinterSetup* setup = s.report->PrinterSetup();
    setup->SetUnits(TppUnitType::utMMThousandths);
    const QList<float> before = {setup->PaperWidth(), setup->PaperHeight(), setup->MarginLeft(), setup->MarginTop()};
    const int columnWidth = s.report->mmColumnWidth();
    DialogAnswerer answers;
    answers.ExpectModal<TppNewDialog>([](TppNewDialog& d) {
        auto* wizards = d.findChild<QListWidget*>(QStringLiteral("lvwWizards"));
        wizards->setCurrentItem(wizards->findItems(QStringLiteral("Label Templates"), Qt::MatchExactly).value(0));
        d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    answers.ExpectModal<TppLabelTemplateWizardDialog>([](TppLabelTemplateWizardDialog& d) {
        d.rbLaserJet->click();
        d.lbxLabels->setCurrentItem(d.lbxLabels->findItems(QStringLiteral("5160 - Address"), Qt::MatchExactly).value(0));
        d.btnOK->click();
    });
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileNew")));
    ASSERT_EQ(s.report->Columns(), 3);  // the label sheet
    // File > New Report: one column on the page the report had before the labels.
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileNewReport")));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(s.report->Columns(), 1);
    EXPECT_TRUE(s.report->ColumnPositions().isEmpty());
    EXPECT_EQ(s.report->mmColumnWidth(), columnWidth);
    setup->SetUnits(TppUnitType::utMMThousandths);
    // Letter as the printer has it (its height rounded to a thousandth of a millimetre
    // otherwise than the built-in default), the default margins.
    const QList<float> after = {setup->PaperWidth(), setup->PaperHeight(), setup->MarginLeft(), setup->MarginTop()};
    for (qsizetype i = 0; i < before.size(); ++i) EXPECT_NEAR(after.at(i), before.at(i), 1.0) << i;
}

TEST_F(NewUserFaults, pasted_copies_get_user_names_of_their_own) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    TppComponent* original = s.Place(QStringLiteral("TppBarCode"), detail, 8, 2);
    ASSERT_NE(original, nullptr);
    s.window->ClearSelection(true);
    s.window->AddToSelection(original);
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditCopy")));
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditPaste")));
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditPaste")));
    QStringList names;
    for (TppComponent* c : componentsOf(s.report))
        if (qobject_cast<TppBarCode*>(c)) names << c->UserName();
    ASSERT_EQ(names.size(), 3);
    names.sort();
    EXPECT_EQ(names, (QStringList{"BarCode1", "BarCode2", "BarCode3"}));
    // The saved report keeps them.
    const QString text = s.TextForm();
    for (const QString& name : names) EXPECT_TRUE(text.contains(QStringLiteral("UserName = '%1'").arg(name))) << name.toStdString();
}

TEST_F(NewUserFaults, an_ean_13_barcode_given_letters_says_why_it_refuses_them) {
    DesignSession s(3);
    auto* barcode = qobject_cast<TppBarCode*>(s.Place(QStringLiteral("TppBarCode"), s.report->GetBand(TppBandType::btDetail)));
    ASSERT_NE(barcode, nullptr);
    DialogAnswerer answers;
    answers.ExpectModal<QDialog>([](QDialog& d) {
        auto* type = d.findChild<QComboBox*>(QStringLiteral("cbxBarCodeType"));
        type->setCurrentIndex(type->findText(QStringLiteral("EAN-13")));
        Q_EMIT type->activated(type->currentIndex());
        d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    ASSERT_TRUE(s.ChoosePopupItem(barcode, QStringLiteral("Configure")));
    ASSERT_EQ(barcode->BarCodeType(), TppBarCodeType::bcEAN_13);
    answers.ExpectMessage(QStringLiteral("EAN-13 barcodes must be 12 digits \\(13 with check digit\\)"), ui::Button::Ok);
    typeIntoEditBox(s, QStringLiteral("12AB"));
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_F(NewUserFaults, a_data_component_placed_before_the_report_has_data_is_offered_the_pipelines) {
    DesignSession s(3);
    s.report->SetDataPipeline(nullptr);
    TppComponent* barcode = s.Place(QStringLiteral("TppDBBarCode"), s.report->GetBand(TppBandType::btDetail));
    ASSERT_NE(barcode, nullptr);
    EXPECT_EQ(barcode->DataPipeline(), nullptr);
    auto* pipelines = s.window->findChild<QComboBox*>(QStringLiteral("PipelineBox"));
    ASSERT_NE(pipelines, nullptr);
    ASSERT_TRUE(pipelines->isVisible());
    const int at = pipelines->findText(QStringLiteral("plPackages"));
    ASSERT_GE(at, 0);
    pipelines->setCurrentIndex(at);
    Q_EMIT pipelines->textActivated(pipelines->itemText(at));
    QApplication::processEvents();
    EXPECT_EQ(barcode->DataPipeline(), s.pipeline);
    s.ChooseInValueBox(QStringLiteral("Package"));
    EXPECT_EQ(barcode->DataField(), "Package");
}

TEST_F(NewUserFaults, view_show_data_switches_between_field_names_and_data) {
    DesignSession s(3);
    TppComponent* text = s.Place(QStringLiteral("TppDBText"), s.report->GetBand(TppBandType::btDetail), 8, 2);
    ASSERT_NE(text, nullptr);
    s.ChooseInValueBox(QStringLiteral("Package"));
    s.window->ClearSelection(true);
    auto* control = qobject_cast<QWidget*>(text->DesignControl());
    ASSERT_NE(control, nullptr);
    const auto checked = [&] { return s.MenuItemShown(QStringLiteral("mniView"), QStringLiteral("mniViewShowData"))->isChecked(); };
    const bool first = checked();
    // Each choice switches the item, and the data text follows it: the package of the first
    // record or the field's name.
    QImage pictures[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniView"), QStringLiteral("mniViewShowData")));
        QApplication::processEvents();
        const bool on = i == 0 ? !first : first;
        EXPECT_EQ(checked(), on) << i;
        EXPECT_EQ((text->State() & ppsShowData) != 0, on) << i;
        pictures[i] = control->grab().toImage();
    }
    EXPECT_NE(pictures[0], pictures[1]);
}

TEST_F(NewUserFaults, the_page_setup_picture_of_one_column_draws_lines_across_the_page) {
    DesignSession s(3);
    DialogAnswerer answers;
    int runs = 0;
    answers.ExpectModal<TppPageSetupDialog>([&](TppPageSetupDialog& d) {
        auto* image = d.findChild<TppPageImage*>();
        ASSERT_NE(image, nullptr);
        const QImage picture = image->grab().toImage();
        testsupport::GrabToPng(&d, QStringLiteral("new_user_page_setup_one_column"));
        // The first row of text lines: the dark runs along it.
        const QRect page = image->PageRect();
        for (int y = page.top() + 4; y < page.bottom() && runs == 0; ++y) {
            bool dark = false;
            for (int x = page.left() + 2; x < page.right() - 3; ++x) {
                const bool now = qGray(picture.pixel(x, y)) < 80;
                if (now && !dark) ++runs;
                dark = now;
            }
        }
        d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    ASSERT_EQ(s.report->Columns(), 1);
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFilePageSetup")));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(runs, 1);
}

TEST_F(NewUserFaults, the_rich_text_font_box_names_the_font_the_text_asks_for) {
    DesignSession s(3);
    auto* rich =
        qobject_cast<TppCustomRichText*>(s.Place(QStringLiteral("TppRichText"), s.report->GetBand(TppBandType::btDetail)));
    ASSERT_NE(rich, nullptr);
    // A font no machine has: the box must name it all the same.
    rich->SetRichText(QByteArrayLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Kestrel Archive Sans;}}\\f0\\fs24 Shelf list\\par}"));
    DialogAnswerer answers;
    QString shown;
    answers.ExpectModal<TppRTFEditor>([&](TppRTFEditor& e) {
        e.Editor->moveCursor(QTextCursor::Start);
        e.RefreshFromSelection();
        shown = e.FontName->currentText();
        testsupport::GrabToPng(&e, QStringLiteral("new_user_rich_text_font_box"));
    });
    ASSERT_TRUE(s.ChoosePopupItem(rich, QStringLiteral("Edit")));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(shown, "Kestrel Archive Sans");
}

TEST_F(NewUserFaults, delete_and_undelete_leave_one_control_per_component) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    for (int i = 0; i < 6; ++i) ASSERT_NE(s.Place(QStringLiteral("TppLabel"), detail, 8 + i * 90, 2), nullptr);
    const auto controls = [&] {
        int n = 0;
        for (QObject* o : s.window->Workspace()->findChildren<QObject*>())
            n += QString::fromLatin1(o->metaObject()->className()) == QLatin1String("TppDesignControl");
        return n;
    };
    ASSERT_EQ(controls(), 6);
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditSelectAll")));
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditDelete")));
        EXPECT_EQ(controls(), 0);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditUndo")));
        EXPECT_EQ(detail->ObjectCount(), 6);
        EXPECT_EQ(controls(), 6);
    }
}

TEST_F(NewUserFaults, tool_windows_keep_clear_of_the_page_tabs_and_belong_to_the_design_page) {
    DesignSession s(5);
    s.window->move(120, 80);
    QApplication::processEvents();
    // The Data Tree shown for the first time floats below the page tabs, not over them.
    TppDataTreeWindow* tree = s.window->DataTreeWindow();
    ASSERT_NE(tree, nullptr);
    QMenu* menu = s.window->ToolbarManager()->ToolbarsMenu();
    Q_EMIT menu->aboutToShow();
    menu->findChild<QAction*>(QStringLiteral("mniToolbarDataTree"))->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(tree->Visible());
    ASSERT_EQ(tree->DockedTo(), nullptr);
    auto* tabs = s.window->findChild<QTabWidget*>(QStringLiteral("pgcDesigner"))->tabBar();
    EXPECT_GE(tree->window()->frameGeometry().top(), tabs->mapToGlobal(QPoint(0, tabs->height())).y());
    testsupport::GrabToPng(s.window, QStringLiteral("new_user_data_tree_first_shown"));

    // A data view made meanwhile shows in it when the Design page shows again.
    auto* sections = new TppDBPipeline(&s.form);
    sections->SetName(QStringLiteral("plSections"));
    sections->SetDataSource(&s.source);
    const auto listed = [&] {
        QStringList names;
        TppReportTreeView* view = tree->Explorer()->TreeView();
        for (int i = 0; i < view->topLevelItemCount(); ++i) names << view->topLevelItem(i)->text(0);
        return names.join(u'|');
    };
    const QString before = listed();
    EXPECT_FALSE(before.contains(QStringLiteral("plSections"))) << before.toStdString();

    // On another page the Design page's bars are away (the floating window too), and they
    // come back with it; each stays ticked in View > Toolbars.
    QWidget* floating = tree->window();
    // A bar docked and shown on the Design page.
    QWidget* top = nullptr;
    QString docked;
    for (const QString& name : s.window->ToolbarManager()->ToolbarNames()) {
        TppCustomToolWindowSkiffrow* bar = s.window->ToolbarManager()->FindToolbar(name);
        QWidget* w = s.window->ToolbarManager()->FindToolbarWidget(name);
        if (!top && bar && w && bar->DockedTo() && w->isVisible()) {
            top = w;
            docked = name;
        }
    }
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(s.window->SelectPage(QStringLiteral("Preview")));
    QApplication::processEvents();
    EXPECT_FALSE(floating->isVisible());
    EXPECT_FALSE(top->isVisible());
    EXPECT_TRUE(tree->Visible());
    // Another program activated and this one again: still away.
    skiffrow::ApplicationActivity::Instance().Drive(false);
    skiffrow::ApplicationActivity::Instance().Drive(true);
    QApplication::processEvents();
    EXPECT_FALSE(floating->isVisible());
    ASSERT_TRUE(s.window->SelectPage(QStringLiteral("Design")));
    QApplication::processEvents();
    EXPECT_TRUE(floating->isVisible());
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(listed().contains(QStringLiteral("plSections"))) << listed().toStdString() << " before: " << before.toStdString();

    // A toolbar taken out of its dock floats where it stood, below the menu bar.
    auto* standard = s.window->ToolbarManager()->FindToolbar(docked);
    ASSERT_NE(standard, nullptr);
    ASSERT_NE(standard->DockedTo(), nullptr);
    standard->SetDockedTo(nullptr);
    QApplication::processEvents();
    const QRect frame = standard->BarWidget()->window()->frameGeometry();
    EXPECT_GE(frame.top(), s.window->MainMenu()->mapToGlobal(QPoint(0, s.window->MainMenu()->height())).y());
    EXPECT_TRUE(s.window->frameGeometry().contains(frame.topLeft())) << frame.x() << "," << frame.y();
    testsupport::GrabToPng(s.window, QStringLiteral("new_user_toolbar_undocked"));
}

// The family of the two faults above: random edits (placing, copying, pasting, cutting,
// deleting and undeleting components of several classes) never leave two components under
// one user name, nor a design control without its component.
TEST_F(NewUserFaults, random_edits_keep_user_names_unique_and_one_control_per_component) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    detail->SetmmHeight(60000);
    const QStringList classes = {"TppLabel", "TppBarCode", "TppShape", "TppMemo", "TppDBText"};
    std::mt19937 random(1031);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto controls = [&] {
        int n = 0;
        for (QObject* o : s.window->Workspace()->findChildren<QObject*>())
            n += QString::fromLatin1(o->metaObject()->className()) == QLatin1String("TppDesignControl");
        return n;
    };
    for (int step = 0; step < 120; ++step) {
        const QList<TppComponent*> all = componentsOf(s.report);
        const int action = all.isEmpty() ? 0 : pick(6);
        QString done;
        switch (action) {
        case 0: {
            const QString cls = classes.at(pick(int(classes.size())));
            s.Place(cls, detail, 8 + pick(600), 2 + pick(150));
            done = QStringLiteral("place ") + cls;
            break;
        }
        case 1:
        case 2: {
            s.window->ClearSelection(true);
            for (int i = 0, n = 1 + pick(3); i < n; ++i) s.window->AddToSelection(all.at(pick(int(all.size()))));
            s.window->CopySelection();
            s.window->PasteSelection();
            done = QStringLiteral("copy and paste");
            break;
        }
        case 3:
            s.window->ClearSelection(true);
            s.window->AddToSelection(all.at(pick(int(all.size()))));
            s.window->CutSelection();
            if (pick(2) == 0) s.window->PasteSelection();
            done = QStringLiteral("cut");
            break;
        case 4:
            s.window->ClearSelection(true);
            for (int i = 0, n = 1 + pick(4); i < n; ++i) s.window->AddToSelection(all.at(pick(int(all.size()))));
            s.window->DeleteSelection();
            if (pick(2) == 0) s.window->Undelete();
            done = QStringLiteral("delete");
            break;
        default:
            s.window->SelectAll();
            s.window->CopySelection();
            s.window->PasteSelection();
            done = QStringLiteral("paste all");
            break;
        }
        QApplication::processEvents();
        const QList<TppComponent*> now = componentsOf(s.report);
        QSet<QString> names;
        for (TppComponent* c : now) {
            ASSERT_FALSE(names.contains(c->UserName().toLower()))
                << "step " << step << " (" << done.toStdString() << "): " << c->UserName().toStdString() << " twice";
            names.insert(c->UserName().toLower());
        }
        ASSERT_EQ(controls(), int(now.size())) << "step " << step << " (" << done.toStdString() << ")";
        if (now.size() > 60) {  // keep the report small: start over from a few
            s.window->SelectAll();
            s.window->DeleteSelection();
        }
    }
}

/// The rightmost column where the design surface's text drawing puts ink for the text in the
/// font, at the screen's resolution (-1 for none).
int inkRight(const paint::Font& aFont, const QString& aText) {
    const int ppi = report::ScreenPixelsPerInch();
    QImage wide(2000, 200, QImage::Format_RGB32);
    wide.fill(Qt::white);
    {
        QPainter painter(&wide);
        paint::Canvas canvas(painter, ppi, ppi);
        canvas.SetFont(aFont);
        canvas.SetBrush(paint::Brush{paint::clWhite, paint::TBrushStyle::bsClear});
        canvas.TextOut(0, 0, aText);
    }
    int right = -1;
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            if (qGray(wide.pixel(x, y)) < 160) right = std::max(right, x);
    return right;
}

// A label given its text in the Edit toolbar takes the width the surface needs to draw it:
// no last letter cut, the right edge kept for a right-aligned label, the centre for a centred
// one.
TEST_F(NewUserFaults, a_label_typed_in_the_edit_toolbar_shows_its_whole_text) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    struct Case {
        const char* text;
        TAlignment alignment;
    };
    const Case cases[] = {
        {"REGLABEL", TAlignment::taLeftJustify},
        {"WWW REGLABEL", TAlignment::taRightJustify},
        {"il", TAlignment::taCenter},
    };
    int left = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* label = qobject_cast<TppLabel*>(s.Place(QStringLiteral("TppLabel"), detail, left, 2));
        ASSERT_NE(label, nullptr);
        left += 220;
        ASSERT_TRUE(label->AutoSize());
        label->SetAlignment(c.alignment);
        label->SetspWidth(60);
        const int rightEdge = label->spLeft() + label->spWidth();
        const int centreTwice = 2 * label->spLeft() + label->spWidth();
        typeIntoEditBox(s, QString::fromLatin1(c.text));
        QApplication::processEvents();
        EXPECT_EQ(label->Text(), QString::fromLatin1(c.text));
        EXPECT_GT(label->spWidth(), inkRight(label->Font()->Font(), QString::fromLatin1(c.text)));
        EXPECT_LE(label->spWidth(), inkRight(label->Font()->Font(), QString::fromLatin1(c.text)) + 4);
        if (c.alignment == TAlignment::taRightJustify) {
            EXPECT_EQ(label->spLeft() + label->spWidth(), rightEdge);
        }
        if (c.alignment == TAlignment::taCenter) {
            EXPECT_LE(std::abs(2 * label->spLeft() + label->spWidth() - centreTwice), 1);
        }
    }
    testsupport::GrabToPng(s.window, QStringLiteral("designer_typed_labels"));
}

// The cross-tab wizard from File > New: its Data Pipeline box shows the pipeline it starts
// with before the list is opened (the report's; none for a report without one, where the
// single pipeline is not preselected), and a click on Next while the list is open keeps the
// pipeline shown and moves on.
TEST_F(NewUserFaults, the_crosstab_wizard_shows_its_pipeline_and_keeps_it_when_next_closes_the_list) {
    for (bool reportHasPipeline : {true, false}) {
        SCOPED_TRACE(reportHasPipeline);
        DesignSession s(10);
        if (!reportHasPipeline) s.report->SetDataPipeline(nullptr);
        DialogAnswerer answers;
        answers.ExpectModal<TppNewDialog>([](TppNewDialog& d) {
            auto* wizards = d.findChild<QListWidget*>(QStringLiteral("lvwWizards"));
            wizards->setCurrentItem(wizards->findItems(QStringLiteral("CrossTab Wizard"), Qt::MatchExactly).value(0));
            d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        QStringList shown;
        int page = -1;
        answers.ExpectModal<TppCrossTabWizardDialog>([&](TppCrossTabWizardDialog& d) {
            QComboBox* box = d.cbxDataName;
            shown << box->currentText();
            if (reportHasPipeline) testsupport::GrabToPng(&d, QStringLiteral("crosstab_wizard_data_pipeline"));
            if (box->currentIndex() < 0) {
                // Chosen from the list, as the user does.
                box->showPopup();
                ASSERT_TRUE(testsupport::WaitFor([box] { return box->view()->isVisible(); }, 5000));
                box->view()->setCurrentIndex(box->model()->index(0, 0));
                QTest::keyClick(box->view(), Qt::Key_Return);
                ASSERT_TRUE(testsupport::WaitFor([box] { return !box->view()->isVisible(); }, 5000));
            }
            shown << box->currentText();
            // Next while the list is open: the click closes the list, then Next moves on.
            box->showPopup();
            ASSERT_TRUE(testsupport::WaitFor([box] { return box->view()->isVisible(); }, 5000));
            QTest::mouseClick(d.btnNext, Qt::LeftButton);
            testsupport::WaitFor([box] { return !box->view()->isVisible(); }, 5000);
            shown << box->currentText();
            if (d.PageIndex() == 0) d.btnNext->click();
            page = d.PageIndex();
            d.btnCancel->click();
        });
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileNew")));
        EXPECT_EQ(answers.Pending(), 0);
        const QStringList expected = reportHasPipeline ? QStringList{"plPackages", "plPackages", "plPackages"}
                                                       : QStringList{"", "plPackages", "plPackages"};
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(page, 1);
    }
}

// The report's icon (what a script sets with Report.Icon.LoadFromFile) is the window icon of
// its job's print dialog; a report without one leaves the dialog the program's.
TEST_F(NewUserFaults, the_reports_icon_is_the_print_dialogs_window_icon) {
    QTemporaryDir out;
    print::testing::ScopedCatalog printers{OfficePrinter(out.filePath(QStringLiteral("printed.pdf"))),
                                           report::ResetPrinterList};
    for (bool withIcon : {true, false}) {
        SCOPED_TRACE(withIcon);
        DesignSession s(3);
        if (withIcon) s.report->Icon()->LoadFromFile(QStringLiteral(MODEL_TEST_DATA_DIR "/x-package-repository.png"));
        DialogAnswerer answers;
        QList<QSize> sizes;
        answers.ExpectModal<QDialog>([&](QDialog& d) {
            EXPECT_EQ(d.objectName(), "ppPrintDialog");
            sizes = d.windowIcon().availableSizes();
            if (withIcon) testsupport::GrabToPng(&d, QStringLiteral("print_dialog_with_report_icon"));
            d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFilePrint")));
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(sizes, withIcon ? QList<QSize>{QSize(48, 48)} : QApplication::windowIcon().availableSizes());
    }
}

TEST_F(NewUserFaults, a_floating_tool_window_left_open_shows_again_after_a_restart) {
    QTemporaryDir settingsFolder;
    QPoint where;
    {
        DesignSession first(3, settingsFolder.path());
        TppDataTreeWindow* tree = first.window->DataTreeWindow();
        ASSERT_NE(tree, nullptr);
        QMenu* menu = first.window->ToolbarManager()->ToolbarsMenu();
        Q_EMIT menu->aboutToShow();
        menu->findChild<QAction*>(QStringLiteral("mniToolbarDataTree"))->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(tree->window()->isVisible());
        ASSERT_EQ(tree->DockedTo(), nullptr);
        where = tree->window()->pos();
        first.window->close();
    }
    DesignSession second(3, settingsFolder.path());
    QApplication::processEvents();
    TppDataTreeWindow* tree = second.window->DataTreeWindow();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->Visible());
    EXPECT_EQ(tree->DockedTo(), nullptr);
    EXPECT_TRUE(tree->window() != second.window && tree->window()->isVisible());
    EXPECT_EQ(tree->window()->pos(), where);
}

// A toolbar left floating comes back above the designer after a restart: its window is the
// designer's own tool window for the window system (its transient parent), which keeps it
// over the designer, also when it was made before the designer had a window.
TEST_F(NewUserFaults, a_toolbar_left_floating_comes_back_above_the_designer) {
    QTemporaryDir settingsFolder;
    skiffrow::ApplicationActivity::Instance().Drive(true);
    QString name;
    {
        DesignSession first(3, settingsFolder.path());
        // A toolbar docked and shown, taken out of its dock.
        TppToolbarManager* bars = first.window->ToolbarManager();
        for (const QString& n : bars->ToolbarNames())
            if (TppCustomToolWindowSkiffrow* bar = bars->FindToolbar(n); name.isEmpty() && bar && bar->Visible() && bar->DockedTo())
                name = n;
        ASSERT_FALSE(name.isEmpty());
        bars->FindToolbar(name)->SetDockedTo(nullptr);
        QApplication::processEvents();
        first.window->close();
    }
    DesignSession second(3, settingsFolder.path());
    QApplication::processEvents();
    TppCustomToolWindowSkiffrow* bar = second.window->ToolbarManager()->FindToolbar(name);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->DockedTo(), nullptr) << name.toStdString();
    QWidget* floating = second.window->ToolbarManager()->FindToolbarWidget(name)->window();
    ASSERT_NE(floating, second.window);
    ASSERT_TRUE(testsupport::WaitFor([&] { return floating->isVisible(); }, 3000));
    ASSERT_NE(floating->windowHandle(), nullptr);
    EXPECT_EQ(floating->windowHandle()->transientParent(), second.window->windowHandle());
}

TEST_F(NewUserFaults, the_designer_texts_can_come_from_its_language_module) {
    EXPECT_TRUE(ppGetResourceManager().Modules().contains(QStringLiteral("tsIDE")));
    // The report wizard's last step (its texts, as its dialog declares them).
    report::DeclareReportWizardTexts();
    EXPECT_TRUE(ppGetMessageText(607).contains(QStringLiteral("preview the report or modify")));
}

TEST_F(NewUserFaults, the_preview_page_bar_shows_pictures) {
    DesignSession s(3);
    for (const char* name : {"spbPreviewPrint", "spbPreviewWhole", "spbPreviewWidth", "spbPreview100Percent",
                             "spbPreviewFirst", "spbPreviewPrior", "spbPreviewNext", "spbPreviewLast"}) {
        auto* button = s.window->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
    }
    s.Preview();
    ASSERT_TRUE(s.window->SelectPage(QStringLiteral("Preview")));
    testsupport::GrabToPng(s.window, QStringLiteral("new_user_preview_bar"));
    s.window->SelectPage(QStringLiteral("Design"));
}

// A floating tool window that holds an editor takes the keys when it is clicked: a name typed
// into the floating Report Tree's in-place editor renames the component, and the keys never
// reach the designer behind it (Ctrl+A there selected every component).
TEST_F(NewUserFaults, a_name_typed_into_the_floating_report_tree_renames_the_component) {
    DesignSession s(3);
    skiffrow::ApplicationActivity::Instance().Drive(true);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    TppComponent* label = s.Place(QStringLiteral("TppLabel"), detail, 8, 2);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(s.Place(QStringLiteral("TppLabel"), detail, 200, 2), nullptr);
    s.window->ClearSelection(true);
    TppReportTreeWindow* tree = s.window->ReportTreeWindow();
    ASSERT_NE(tree, nullptr);
    if (!tree->Visible()) {
        QMenu* menu = s.window->ToolbarManager()->ToolbarsMenu();
        Q_EMIT menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String("mniToolbarReportOutline")) a->trigger();
    }
    ASSERT_TRUE(tree->Visible());
    tree->SetDockedTo(nullptr);
    QApplication::processEvents();
    QWidget* floating = tree->window();
    ASSERT_NE(floating, s.window);
    ASSERT_TRUE(testsupport::WaitFor([&] { return floating->isVisible(); }));
    s.window->activateWindow();
    ASSERT_TRUE(testsupport::WaitFor([&] { return QGuiApplication::focusWindow() == s.window->windowHandle(); }));

    TppReportTreeView* objects = tree->ObjectTree();
    QTreeWidgetItem* node = nullptr;
    for (QTreeWidgetItemIterator it(objects); *it; ++it)
        if ((*it)->text(0) == label->UserName()) node = *it;
    ASSERT_NE(node, nullptr);
    objects->scrollToItem(node);
    QTest::mouseClick(objects->viewport(), Qt::LeftButton, {}, objects->visualItemRect(node).center());
    ASSERT_TRUE(testsupport::WaitFor([&] { return QGuiApplication::focusWindow() == floating->windowHandle(); }));
    // The keys as the keyboard sends them: to the active window, which hands them on.
    QWindow* keys = QGuiApplication::focusWindow();
    QTest::keyClick(keys, Qt::Key_F2);
    ASSERT_TRUE(testsupport::WaitFor([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("lblTitle")) QTest::keyClick(keys, c.toLatin1());
    QTest::keyClick(keys, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(label->UserName(), QStringLiteral("lblTitle"));
    EXPECT_LE(s.window->Selection().size(), 1) << "the designer behind took the keys";
    testsupport::GrabToPng(floating, QStringLiteral("new_user_floating_report_tree_renamed"));
    // Once the designer is active again, a press on the window's caption takes no focus.
    s.window->activateWindow();
    ASSERT_TRUE(testsupport::WaitFor([&] { return QGuiApplication::focusWindow() == s.window->windowHandle(); }));
    EXPECT_TRUE(floating->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

// A child report's Report > Data offers the pipelines a report prints from, not those the
// program keeps for itself.
TEST_F(NewUserFaults, a_child_reports_data_dialog_lists_no_hidden_pipeline) {
    DesignSession s(3);
    auto* hidden = new TppDBPipeline(&s.form);
    hidden->SetName(QStringLiteral("plFolder"));
    hidden->SetVisible(false);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    detail->SetmmHeight(30000);
    auto* sub = qobject_cast<TppSubReport*>(s.Place(QStringLiteral("TppSubReport"), detail, 8, 2));
    ASSERT_NE(sub, nullptr);
    s.window->SelectReport(sub->Report());
    QApplication::processEvents();
    DialogAnswerer answers;
    QStringList offered;
    answers.ExpectModal<QDialog>([&](QDialog& d) {
        auto* master = d.findChild<QListWidget*>(QStringLiteral("lbxMasterData"));
        ASSERT_NE(master, nullptr);
        for (int i = 0; i < master->count(); ++i) offered << master->item(i)->text();
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniReport"), QStringLiteral("mniReportData")));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(offered.contains(QStringLiteral("plPackages"))) << offered.join(u',').toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("plFolder"))) << offered.join(u',').toStdString();
}

// Page Setup applies its changes at once and Cancel takes them back: left by OK with nothing
// changed, or by Cancel, the report is as it was (Close asks nothing and the file stays as it
// is); a new paper shows on the Design page at once, and Close then asks and saves it.
TEST_F(NewUserFaults, page_setup_marks_the_report_only_for_a_change_and_the_page_takes_the_new_paper_at_once) {
    print::testing::ScopedCatalog printers{OfficePrinter(QString()), report::ResetPrinterList};
    DesignSession s(3);
    s.report->SetSaveAsTemplate(true);
    const QString file = s.dir.filePath(QStringLiteral("Packages.rtm"));
    s.report->Template()->SetFileName(file);
    s.report->Template()->SaveToFile();
    s.report->SetModified(false);
    const auto stored = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray saved = stored();
    ASSERT_FALSE(saved.isEmpty());
    // Ways of leaving the dialog that change nothing: every tab seen, then OK; a new
    // orientation, then Cancel; Escape.
    using Leave = std::function<void(TppPageSetupDialog&)>;
    const std::pair<const char*, Leave> unchanged[] = {
        {"OK", [](TppPageSetupDialog& d) {
             auto* tabs = d.findChild<QTabWidget*>();
             for (int i = 0; tabs && i < tabs->count(); ++i) tabs->setCurrentIndex(i);
             d.btnOK->click();
         }},
        {"Cancel after a change", [](TppPageSetupDialog& d) {
             d.rdbLandscape->click();
             d.btnCancel->click();
         }},
        {"Escape", [](TppPageSetupDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    const int widthBefore = s.window->Workspace()->width();
    for (const auto& [name, leave] : unchanged) {
        SCOPED_TRACE(name);
        DialogAnswerer answers;
        answers.ExpectModal<TppPageSetupDialog>(leave);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFilePageSetup")));
        QApplication::processEvents();
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_FALSE(s.report->Modified());
        EXPECT_EQ(s.window->Workspace()->width(), widthBefore);
    }
    // A new orientation: the Design page is as wide as the new page at once, as wide as it is
    // after the page is left and entered again.
    {
        DialogAnswerer answers;
        answers.ExpectModal<TppPageSetupDialog>([](TppPageSetupDialog& d) {
            d.rdbLandscape->click();
            d.btnOK->click();
        });
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFilePageSetup")));
        QApplication::processEvents();
        EXPECT_EQ(answers.Pending(), 0);
    }
    EXPECT_TRUE(s.report->Modified());
    testsupport::GrabToPng(s.window, QStringLiteral("designer_landscape_after_page_setup"));
    const int widthAtOnce = s.window->Workspace()->width();
    EXPECT_GT(widthAtOnce, widthBefore);
    ASSERT_TRUE(s.window->SelectPage(QStringLiteral("Calc")));
    QApplication::processEvents();
    ASSERT_TRUE(s.window->SelectPage(QStringLiteral("Design")));
    QApplication::processEvents();
    EXPECT_EQ(s.window->Workspace()->width(), widthAtOnce);
    EXPECT_EQ(stored(), saved);
    // Close asks about the change; Yes writes it.
    {
        DialogAnswerer answers;
        answers.ExpectMessage(QStringLiteral("Packages\\.rtm"), ui::Button::Yes);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileClose")));
        EXPECT_EQ(answers.Pending(), 0);
    }
    EXPECT_NE(stored(), saved);
    EXPECT_TRUE(stream::ObjectBinaryToText(stored()).contains("poLandscape"));
}

// File > Open keeps the opened file's name in the title, as Save does.
TEST_F(NewUserFaults, the_title_names_the_file_opened) {
    DesignSession s(3);
    s.report->SetSaveAsTemplate(true);
    const QString first = s.dir.filePath(QStringLiteral("first.rtm"));
    const QString second = s.dir.filePath(QStringLiteral("second.rtm"));
    // The file opened was written by a report not kept as a template (report-design keeps its
    // report as one whatever the file says).
    for (const QString& file : {second, first}) {
        s.report->SetSaveAsTemplate(file == first);
        s.report->Template()->SetFileName(file);
        s.report->Template()->SaveToFile();
    }
    s.report->SetModified(false);
    EXPECT_EQ(s.window->windowTitle(), QStringLiteral("Marlisk: ") + first);
    {
        DialogAnswerer answers;
        answers.ExpectFileToOpen(second);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileOpen")));
        EXPECT_EQ(answers.Pending(), 0);
    }
    EXPECT_EQ(s.window->windowTitle(), QStringLiteral("Marlisk: ") + second);
    EXPECT_TRUE(s.report->SaveAsTemplate());
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileSave")));
    EXPECT_EQ(s.window->windowTitle(), QStringLiteral("Marlisk: ") + second);
}

// An icon the report's code loads as the job starts (BeforePrint) is the window icon of the
// job's dialogs: the preview form of a job on the screen, and the print dialog opened from the
// designer's Preview page after that page ran the code.
TEST_F(NewUserFaults, an_icon_the_reports_code_loads_in_before_print_reaches_the_jobs_dialogs) {
    QTemporaryDir out, folder;
    print::testing::ScopedCatalog printers{OfficePrinter(out.filePath(QStringLiteral("printed.pdf"))),
                                           report::ResetPrinterList};
    script::SetScriptFolders({folder.path()});
    const auto restoreFolders = qScopeGuard([] { script::SetScriptFolders({}); });
    const QString picture = folder.filePath(QStringLiteral("report.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MODEL_TEST_DATA_DIR "/x-package-repository.png"), picture));
    DesignSession s(3);
    auto* module = TppReportModule::CreateForReport<TraCodeModule>(s.report);
    TraEventHandler* handler = module->CreateEventHandler(s.report, QStringLiteral("BeforePrint"));
    ASSERT_NE(handler, nullptr);
    handler->SetSource(QStringLiteral("procedure %1BeforePrint;\r\nbegin\r\n  Report.Icon.LoadFromFile('%2');\r\nend;\r\n")
                           .arg(s.report->UserName(), picture));
    module->CompileAll(true);
    ASSERT_TRUE(s.report->Icon()->Empty());
    // The designer's Preview page runs the code; its Print button opens the print dialog.
    DialogAnswerer unexpected;
    ASSERT_TRUE(s.window->SelectPage(QStringLiteral("Preview")));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !s.window->Viewer()->GetBusy() && s.window->Viewer()->GetAbsolutePageNo() > 0; }));
    ASSERT_EQ(s.report->Icon()->Width(), 48);
    {
        DialogAnswerer answers;
        QList<QSize> sizes;
        answers.ExpectModal<QDialog>([&](QDialog& d) {
            EXPECT_EQ(d.objectName(), "ppPrintDialog");
            sizes = d.windowIcon().availableSizes();
            testsupport::GrabToPng(&d, QStringLiteral("print_dialog_icon_from_before_print"));
            d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        testsupport::GrabToPng(s.window, QStringLiteral("designer_preview_page_before_print"));
        testsupport::Click(s.window, "spbPreviewPrint");
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(sizes, QList<QSize>{QSize(48, 48)});
    }
    ASSERT_TRUE(s.window->SelectPage(QStringLiteral("Design")));
    // A job on the screen: its preview form, made before the code ran, takes the icon then.
    s.report->SetDeviceType(QStringLiteral("Screen"));
    s.report->SetModalPreview(false);
    TppProducer producer;
    report::ReportPageSource source(s.report);
    producer.SetPageSource(&source);
    producer.Print();
    auto* form = dynamic_cast<QWidget*>(producer.PreviewForm());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !s.report->Icon()->Empty(); }));
    EXPECT_EQ(form->windowIcon().availableSizes(), QList<QSize>{QSize(48, 48)});
    producer.PreviewForm()->Close();
    EXPECT_TRUE(testsupport::WaitFor([&] { return producer.PreviewForm() == nullptr; }));
    producer.SetPageSource(nullptr);
}

// The Objects tab of the Code Toolbox names the class of every class-valued member, of every
// object of the report of every registered component class.
TEST_F(NewUserFaults, the_code_toolbox_names_the_class_of_class_valued_members) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    detail->SetmmHeight(60000);
    const TppRegList& registry = ppGetComponentRegList();
    ASSERT_GT(registry.Count(), 10);
    for (int i = 0; i < registry.Count(); ++i) {
        const QString name = registry.Items(i).Name;
        const TClass cls = report::GetClass(name);
        ASSERT_NE(cls, nullptr) << name.toStdString();
        auto* c = qobject_cast<TppComponent*>(ppCreateComponent(s.report, cls));
        ASSERT_NE(c, nullptr) << name.toStdString();
        c->SetBand(detail);
        c->SetmmBounds(0, (i % 8) * 20000, 4000, 15000);
    }
    ASSERT_TRUE(s.window->SelectPage(QStringLiteral("Calc")));
    QApplication::processEvents();
    auto* toolTabs = s.window->findChild<QTabBar*>(QStringLiteral("tbsToolbox"));
    auto* tree = s.window->findChild<QTreeWidget*>(QStringLiteral("tvwToolbox"));
    auto* list = s.window->findChild<QTreeWidget*>(QStringLiteral("lvwToolbox"));
    ASSERT_TRUE(toolTabs && tree && list);
    toolTabs->setCurrentIndex(1);
    QApplication::processEvents();
    QStringList seen;
    int classMembers = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        tree->setCurrentItem(*it);
        QApplication::processEvents();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = list->topLevelItem(row);
            const QString type = item->text(1);
            SCOPED_TRACE(((*it)->text(0) + QLatin1Char('.') + item->text(0)).toStdString());
            EXPECT_NE(type, QStringLiteral("QObject"));
            EXPECT_FALSE(type.isEmpty());
            if (type.startsWith(QLatin1Char('T'))) ++classMembers;
        }
        seen << (*it)->text(0);
        if (HasFailure()) break;
    }
    EXPECT_GT(classMembers, 20);
    tree->setCurrentItem(tree->topLevelItem(0));
    QApplication::processEvents();
    testsupport::GrabToPng(s.window, QStringLiteral("code_toolbox_objects_of_the_report"));
    // The report's own: its search dialog and cache manager.
    tree->setCurrentItem(tree->topLevelItem(0));
    QApplication::processEvents();
    QMap<QString, QString> types;
    for (int row = 0; row < list->topLevelItemCount(); ++row) types.insert(list->topLevelItem(row)->text(0), list->topLevelItem(row)->text(1));
    EXPECT_EQ(types.value(QStringLiteral("AutoSearchDialog")), QStringLiteral("TForm")) << seen.join(u',').toStdString();
    EXPECT_EQ(types.value(QStringLiteral("CacheManager")), QStringLiteral("TppCacheManager"));
    s.window->SelectPage(QStringLiteral("Design"));
}

}  // namespace
}  // namespace assembled
