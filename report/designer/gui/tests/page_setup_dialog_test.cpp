// The page setup dialog driven by name on a report over a described printer catalogue: edits
// apply on leaving and on OK, arrows step by the report's unit, a bad number keeps the dialog
// open, a new printer reloads papers and trays, and Cancel or the close button put everything
// back.

#include "report/designer/gui/page_setup_dialog.h"

#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/output/gui/up_down.h"
#include "report/page/page_def.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "report/page/units.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include "platform/print/testing/fake_catalog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

namespace {

// Describes two printers with no paper or tray name in common, so a list left over from the former
// printer is easy to tell from a reloaded one.
std::unique_ptr<print::testing::FakeCatalog> twoPrinters() {
    auto catalog = std::make_unique<print::testing::FakeCatalog>();
    catalog->printers = {{QStringLiteral("Office Laser"), false}, {QStringLiteral("Label Writer"), false}};
    catalog->defaultPrinter = QStringLiteral("Office Laser");
    print::DriverCapabilities office;
    // Names, codes and sizes are parallel lists: entry i of each describes the same paper. Sizes
    // are in tenths of a millimetre, so Letter's 2159 by 2794 is 215.9 by 279.4 mm, or 8.5 by 11
    // inches.
    office.paperNames = {QStringLiteral("Letter"), QStringLiteral("A4"), QStringLiteral("Legal")};
    office.paperCodes = {1, 9, 5};
    office.paperSizesTenthsMm = {QSize(2159, 2794), QSize(2100, 2970), QSize(2159, 3556)};
    office.binNames = {QStringLiteral("Automatic"), QStringLiteral("Manual Feed"), QStringLiteral("Lower Tray")};
    office.binCodes = {7, 4, 2};
    office.resolutionsDpi = {600};
    catalog->capabilities[QStringLiteral("Office Laser")] = office;
    print::DriverCapabilities labels;
    labels.paperNames = {QStringLiteral("Label 4 x 6")};
    labels.paperCodes = {300};
    labels.paperSizesTenthsMm = {QSize(1016, 1524)};
    labels.binNames = {QStringLiteral("Roll")};
    labels.binCodes = {1};
    labels.resolutionsDpi = {203};
    // Capabilities are looked up by printer name, so the key must be spelled exactly as in the
    // printer list above.
    catalog->capabilities[QStringLiteral("Label Writer")] = labels;
    return catalog;
}

// Each test starts from a report in inches with one detail band, on Letter paper of the first
// printer. The literal sizes and margins in the tests rest on these settings.
class PageSetupDialog : public ::testing::Test {
protected:
    void SetUp() override {
        report::SetScreenPixelsPerInch(96);
        report::InstallPageSetupDialog();
        report = new TppReport(&owner);
        report->SetUnits(TppUnitType::utInches);
        detail = new TppDetailBand(&owner);
        detail->SetReport(report);
        report->PrinterSetup()->SetPrinterName(QStringLiteral("Office Laser"));
        // Set after the printer, since paper names belong to the printer's own list.
        report->PrinterSetup()->SetPaperName(QStringLiteral("Letter"));
        report->PrinterSetup()->SetDocumentName(QStringLiteral("Package list"));
    }
    void TearDown() override {
        delete report;
        report::UnInstallPageSetupDialog();
        report::SetScreenPixelsPerInch(0);
    }

    /// Runs the dialog on the report, handing it to `fill`.
    /// Runs the dialog on the report, handing it to `fill`; `warnings` "Invalid Value" boxes
    /// are expected while it runs.
    void run(std::function<void(TppPageSetupDialog&)> fill, int warnings = 0) {
        // Queued before the dialog is shown, because ShowPageSetupDialog returns only after it has
        // closed. Pending events are handled before `fill` so that it meets a settled window.
        answerer.ExpectModal<TppPageSetupDialog>([fill](TppPageSetupDialog& d) {
            QCoreApplication::processEvents();
            fill(d);
        });
        // One expectation is queued for each warning, so with the check on Pending() below, a
        // missing warning fails the test just as a dialog that never opened does.
        for (int i = 0; i < warnings; ++i)
            answerer.ExpectMessage(QStringLiteral("^Invalid Value$"), ui::Button::Ok, ui::MessageKind::Warning);
        // The member `report` does not hide the namespace here: a name before :: is looked up
        // among namespaces and types only.
        report::ShowPageSetupDialog(report);
        EXPECT_EQ(answerer.Pending(), 0);
    }

    // Declared first, so the printer catalogue is in place before the other members are built and
    // is removed only after they are destroyed.
    print::testing::ScopedCatalog catalog{twoPrinters(), report::ResetPrinterList};
    testsupport::DialogAnswerer answerer;
    TComponent owner;
    TppReport* report = nullptr;
    TppDetailBand* detail = nullptr;
};

// setText() does not emit editingFinished, so the signal is sent by hand to stand for the user
// leaving the edit.
void leave(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    Q_EMIT edit->editingFinished();
}

// Clicks two pixels inside the upper or lower edge, well within the half that steps up or down.
void arrow(TppUpDown* upDown, bool up) {
    QTest::mouseClick(upDown, Qt::LeftButton, {}, QPoint(upDown->width() / 2, up ? 2 : upDown->height() - 2));
}

TEST_F(PageSetupDialog, opens_on_the_printer_tab_with_the_reports_setup) {
    run([](TppPageSetupDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Page Setup");
        EXPECT_EQ(d.pgcPageSetup->currentIndex(), 0);
        EXPECT_EQ(d.pgcPageSetup->tabText(1), "Paper Size");
        EXPECT_EQ(d.cbxPrinterName->currentText(), "Office Laser");
        EXPECT_EQ(d.edtDocumentName->text(), "Package list");
        EXPECT_EQ(d.edtCopies->text(), "1");
        EXPECT_EQ(d.cbxDuplex->count(), 3);
        EXPECT_EQ(d.cbxPaperName->currentText(), "Letter");
        EXPECT_EQ(d.edtPaperWidth->text(), "8.5");
        EXPECT_EQ(d.edtPaperHeight->text(), "11");
        EXPECT_TRUE(d.rdbPortrait->isChecked());
        QStringList trays;
        for (int i = 0; i < d.lbxPaperSource->count(); ++i) trays << d.lbxPaperSource->item(i)->text();
        // "Default" is put ahead of the printer's three trays, so a tray's row in the list is one
        // more than its place in the catalogue.
        EXPECT_EQ(trays, (QStringList{"Default", "Automatic", "Manual Feed", "Lower Tray"}));
        // One column: the positions grid is 5 empty, greyed columns, and the width is off.
        EXPECT_EQ(d.grdColumnPositions->columnCount(), 5);
        EXPECT_FALSE(d.grdColumnPositions->isEnabled());
        EXPECT_FALSE(d.edtColumnWidth->isEnabled());
        testsupport::GrabToPng(&d, QStringLiteral("page_setup_printer"));
        d.btnOK->click();
    });
}

// Each case acts on the open dialog and is checked before OK is clicked, which proves that an edit
// reaches the report at once and not on closing.
TEST_F(PageSetupDialog, edits_and_arrows_change_the_report_at_once) {
    struct Case {
        const char* what;
        std::function<void(TppPageSetupDialog&)> act;
        std::function<void(TppCustomReport&, TppPageSetupDialog&)> check;
    };
    const Case cases[] = {
        {"three columns of 2.5 inches from a left margin of 0.25",
         [](TppPageSetupDialog& d) {
             // With three columns of 2.5 from a margin of 0.25 the positions are 0.25, 0.25 + 2.5
             // = 2.75 and 2.75 + 2.5 = 5.25.
             leave(d.edtLeftMargin, "0.25");
             leave(d.edtColumns, "3");
             leave(d.edtColumnWidth, "2.5");
         },
         [](TppCustomReport& r, TppPageSetupDialog& d) {
             EXPECT_EQ(r.Columns(), 3);
             EXPECT_EQ(r.ColumnPositions(), (QStringList{"0.25", "2.75", "5.25"}));
             // The grid has one leading column besides the three positions, so column n of the
             // report is grid column n. Row 0 holds the headings and row 1 the positions.
             EXPECT_EQ(d.grdColumnPositions->columnCount(), 4);
             EXPECT_EQ(d.grdColumnPositions->item(0, 2)->text(), "Column 2");
             EXPECT_EQ(d.grdColumnPositions->item(1, 3)->text(), "5.25");
             EXPECT_TRUE(d.edtColumnWidth->isEnabled());
         }},
        {"a position typed into the grid",
         [](TppPageSetupDialog& d) {
             leave(d.edtColumns, "2");
             // Setting the item's text raises the table's change signal without opening an editor.
             // Grid column 2 is the second position, which is entry 1 of the report's list.
             d.grdColumnPositions->item(1, 2)->setText("4.5");
         },
         [](TppCustomReport& r, TppPageSetupDialog&) { EXPECT_EQ(r.ColumnPositions().value(1), "4.5"); }},
        {"the width arrow steps by half an inch",
         [](TppPageSetupDialog& d) { arrow(d.udPaperWidth, true); },
         [](TppCustomReport& r, TppPageSetupDialog& d) {
             // One step from 8.5 gives 9, a width that no paper of this printer has, so the paper
             // name turns to "Custom".
             EXPECT_FLOAT_EQ(r.PrinterSetup()->PaperWidth(), 9.0f);
             EXPECT_EQ(d.edtPaperWidth->text(), "9");
             EXPECT_EQ(d.cbxPaperName->currentText(), "Custom");
         }},
        {"the margin arrows step down",
         [](TppPageSetupDialog& d) {
             leave(d.edtTopMargin, "1");
             arrow(d.udTopMargin, false);
         },
         [](TppCustomReport& r, TppPageSetupDialog&) { EXPECT_FLOAT_EQ(r.PrinterSetup()->MarginTop(), 0.5f); }},
        {"row spacing goes to the detail band",
         [](TppPageSetupDialog& d) {
             leave(d.edtRowSpacing, "0.125");
             // The step is added to the typed value without rounding to a multiple of it: 0.125 +
             // 0.5 = 0.625.
             arrow(d.udRowSpacing, true);
         },
         [](TppCustomReport& r, TppPageSetupDialog&) {
             EXPECT_FLOAT_EQ(r.GetBand(TppBandType::btDetail)->BottomOffset(), 0.625f);
         }},
        {"copies, collation, duplex, tray and document name",
         [](TppPageSetupDialog& d) {
             leave(d.edtCopies, "3");
             // Copies step by one and not by the report's unit: 3 becomes 4. The 0 typed at the
             // end of this case is ignored, so 4 is what the check finds.
             arrow(d.udCopies, true);
             // The label itself takes the click and switches collation off.
             QTest::mouseClick(d.lblCollation, Qt::LeftButton);
             d.cbxDuplex->setCurrentIndex(2);
             // Changing the index from code does not emit activated, which stands for a user's
             // choice, so it is sent by hand. The tray's itemClicked below is sent for the same
             // reason.
             Q_EMIT d.cbxDuplex->activated(2);
             // Row 2 is "Manual Feed", since "Default" takes row 0.
             QListWidgetItem* manual = d.lbxPaperSource->item(2);
             d.lbxPaperSource->setCurrentItem(manual);
             Q_EMIT d.lbxPaperSource->itemClicked(manual);
             leave(d.edtDocumentName, "Labels");
             leave(d.edtCopies, "0");  // ignored
         },
         [](TppCustomReport& r, TppPageSetupDialog&) {
             TppPrinterSetup* s = r.PrinterSetup();
             EXPECT_EQ(s->Copies(), 4);
             EXPECT_FALSE(s->Collation());
             EXPECT_EQ(s->Duplex(), TppDuplexType::dpVertical);
             EXPECT_EQ(s->BinName(), "Manual Feed");
             EXPECT_EQ(s->DocumentName(), "Labels");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework calls these only once around the whole test. Calling them here gives each
        // case a fresh report, and the calls stay paired with the framework's own. The handler
        // reads `report` when it runs, so it sees the new one.
        TearDown();
        SetUp();
        run([&](TppPageSetupDialog& d) {
            c.act(d);
            c.check(*report, d);
            d.btnOK->click();
        });
    }
}

// Tab or Shift+Tab while a column position is edited in place (F2) ends the edit as Enter does:
// the position is stored and its cell stays current, and no other position is opened for
// editing.
TEST_F(PageSetupDialog, tab_in_a_column_positions_editor_stores_it_and_opens_no_other_editor) {
    struct Case {
        int column;
        Qt::Key key;
        const char* text;
    };
    // Both start on a cell with another position on the side the key would move to, so an editor
    // wrongly opened there would be noticed. Tab goes from 2 towards 3, Shift+Tab from 3 towards
    // 2.
    const Case cases[] = {{2, Qt::Key_Tab, "4.5"}, {3, Qt::Key_Backtab, "6"}};
    run([&](TppPageSetupDialog& d) {
        leave(d.edtColumns, "3");
        // The grid's page must be the current one and the window active, or the grid cannot take
        // the focus and the keys would not reach it.
        d.pgcPageSetup->setCurrentWidget(d.grdColumnPositions->parentWidget());
        d.show();
        d.activateWindow();
        QApplication::setActiveWindow(&d);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            d.grdColumnPositions->setCurrentCell(1, c.column);
            d.grdColumnPositions->setFocus();
            // Read anew in each round, so the second round also expects the 4.5 stored by the
            // first, and only the edited entry may differ.
            QStringList expected = report->ColumnPositions();
            ASSERT_EQ(expected.size(), 3);
            // Grid column 2 is entry 1 of the list, because of the grid's leading column.
            expected[c.column - 1] = QString::fromLatin1(c.text);
            // No letters after: in this grid a letter typed on a cell starts its edit.
            const testsupport::InPlaceEditEnd end = testsupport::EditInPlaceThenTab(d.grdColumnPositions, c.text, "", c.key);
            ASSERT_TRUE(end.opened);
            EXPECT_EQ(end.editorOpenAfter, QString());
            EXPECT_EQ(end.currentAfter, c.text);
            EXPECT_EQ(report->ColumnPositions(), expected);
        }
        testsupport::GrabToPng(&d, QStringLiteral("page_setup_column_positions"));
        d.btnOK->click();
    });
    // The first position is skipped because no case edits it. The two others still hold the typed
    // values after OK.
    EXPECT_EQ(report->ColumnPositions().mid(1), (QStringList{"4.5", "6"}));
}

TEST_F(PageSetupDialog, arrows_step_by_the_reports_unit) {
    struct Case {
        TppUnitType units;
        float step;
    };
    // The step is a fixed amount for each unit and not one length converted: half an inch is 12.7
    // mm, but millimetres step by 5. 5000 thousandths of a millimetre are the same 5 mm.
    const Case cases[] = {{TppUnitType::utInches, 0.5f},
                          {TppUnitType::utMillimeters, 5},
                          {TppUnitType::utScreenPixels, 50},
                          {TppUnitType::utPrinterPixels, 300},
                          {TppUnitType::utMMThousandths, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.units));
        report->SetUnits(c.units);
        // Read after the unit is changed, so that it is in the same unit as the step added to it.
        const float before = report->PrinterSetup()->PaperHeight();
        run([&](TppPageSetupDialog& d) {
            EXPECT_FLOAT_EQ(d.SpinStep(), c.step);
            arrow(d.udPaperHeight, true);
            d.btnOK->click();
        });
        // A hundredth of a step is allowed for rounding when the height is stored: 0.005 inch, or
        // 50 thousandths of a millimetre.
        EXPECT_NEAR(report->PrinterSetup()->PaperHeight(), before + c.step, c.step / 100);
        // The step left a custom height behind, so Letter is chosen again to give the next unit
        // the same starting page.
        report->PrinterSetup()->SetPaperName(QStringLiteral("Letter"));
    }
}

TEST_F(PageSetupDialog, a_value_that_is_not_a_number_keeps_the_dialog_open) {
    run([](TppPageSetupDialog& d) {
        d.pgcPageSetup->setCurrentIndex(1);
        // The edit needs the focus, because the text is still being typed and no editingFinished
        // has been sent; OK itself has to take it in.
        d.edtPaperWidth->setFocus();
        d.edtPaperWidth->setText("abc");
        d.btnOK->click();  // OK takes the text still being typed, and refuses it
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.edtPaperWidth->text(), "8.5");  // the width shown again
        d.pgcPageSetup->setCurrentIndex(4);
        d.edtLeftMargin->setFocus();
        d.edtLeftMargin->setText("1,x");
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        // The two refusals differ: the paper width goes back to its last good value, while the
        // margin leaves the entry for the user to correct. Each one uses up one of the two
        // expected warnings.
        EXPECT_EQ(d.edtLeftMargin->text(), "1,x");  // a margin keeps what was typed
        d.edtLeftMargin->setText("0.75");
        d.btnOK->click();  // now taken, and the dialog closes
    }, 2);
    EXPECT_FLOAT_EQ(report->PrinterSetup()->PaperWidth(), 8.5f);
    EXPECT_FLOAT_EQ(report->PrinterSetup()->MarginLeft(), 0.75f);
}

// A real warning box takes the focus from the edit whose entry it refuses, which leaves that
// edit a second time with the entry still in it; the user sees one "Invalid Value" for one
// entry, however the entry was left (OK clicked with the mouse, Tab to the next edit), and the
// click on OK keeps the dialog open.
TEST_F(PageSetupDialog, a_refused_entry_shows_one_warning_while_the_box_takes_the_focus) {
    // Runs just before a question box would be asked. An answered box never takes the focus by
    // itself, so the hook clears it from the dialog's edit, which makes that edit finish a second
    // time while its first refusal is still being handled.
    const auto previous = ui::SetBeforeAsking([] {
        if (QWidget* focused = QApplication::focusWidget(); focused && focused->window()->inherits("TppPageSetupDialog"))
            focused->clearFocus();
    });
    // Restores the former hook however the test ends, also when an assertion leaves it early;
    // otherwise later tests would lose their focus too.
    const auto restore = qScopeGuard([&previous] { ui::SetBeforeAsking(previous); });
    static const struct {
        const char* name;
        bool tab;  ///< left with Tab, else by OK
    } ways[] = {{"OK clicked", false}, {"Tab pressed", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        run([&way](TppPageSetupDialog& d) {
            d.pgcPageSetup->setCurrentIndex(1);
            d.activateWindow();
            QApplication::setActiveWindow(&d);
            d.edtPaperWidth->setFocus();
            ASSERT_TRUE(d.edtPaperWidth->hasFocus());
            d.edtPaperWidth->selectAll();
            // Typed as keys over the selected "8.5", so the edit goes through the same focus and
            // key handling as with a user.
            QTest::keyClicks(d.edtPaperWidth, QStringLiteral("abc"));
            if (way.tab) {
                QTest::keyClick(d.edtPaperWidth, Qt::Key_Tab);
                // The good value is already back when the warning closes, so the OK that follows
                // finds nothing to refuse.
                EXPECT_EQ(d.edtPaperWidth->text(), "8.5");  // the width shown again
                d.btnOK->click();  // nothing is refused now: the dialog closes
                return;
            }
            // Clicked with the mouse, as a user does (the press may move the focus).
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
            // The first click was spent on the refusal. Only the second, with 8.5 shown again,
            // closes the dialog.
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.edtPaperWidth->text(), "8.5");
            QTest::mouseClick(d.btnOK, Qt::LeftButton);  // nothing is refused now: the dialog closes
        }, 1);
        EXPECT_FLOAT_EQ(report->PrinterSetup()->PaperWidth(), 8.5f);
    }
}

TEST_F(PageSetupDialog, cancel_and_the_close_button_put_everything_back) {
    // A value other than zero, so that putting the offset back cannot be mistaken for clearing it.
    detail->SetBottomOffset(0.25f);
    // Gathers the setup as text, so one comparison covers it all and a failure shows which entry
    // differs. It takes the report and the detail band as they are at each call.
    const auto before = [this] {
        TppPrinterSetup* s = report->PrinterSetup();
        return QStringList{s->PrinterName(), s->PaperName(), QString::number(int(s->Orientation())),
                           QString::number(s->PageDef()->mmMarginLeft()), QString::number(s->PageDef()->mmWidth()),
                           QString::number(report->Columns()), report->ColumnPositions().join(u','),
                           QString::number(report->mmColumnWidth()), QString::number(detail->mmBottomOffset())};
    };
    const QStringList original = before();
    for (bool closeButton : {false, true}) {
        SCOPED_TRACE(closeButton ? "close button" : "Cancel");
        run([&](TppPageSetupDialog& d) {
            leave(d.edtColumns, "2");
            leave(d.edtColumnWidth, "3");
            leave(d.edtLeftMargin, "1");
            leave(d.edtRowSpacing, "0.5");
            d.rdbLandscape->click();
            // Confirms that the edits reached the report, as otherwise the comparison after
            // closing would pass without anything having been undone.
            EXPECT_EQ(report->Columns(), 2);
            EXPECT_EQ(report->PrinterSetup()->Orientation(), TPrinterOrientation::poLandscape);
            // A value half typed when Cancel takes the focus is not applied.
            d.edtTopMargin->setText("2");
            // The focus moves to Cancel before the edit reports that it is finished. That order is
            // what makes the dialog pass over the half-typed 2 and keep the margin at 0.25.
            d.btnCancel->setFocus();
            Q_EMIT d.edtTopMargin->editingFinished();
            EXPECT_FLOAT_EQ(report->PrinterSetup()->MarginTop(), 0.25f);
            if (closeButton) d.close();
            else d.btnCancel->click();
        });
        // Also serves the second round, which starts from the restored report and is compared with
        // the same snapshot.
        EXPECT_EQ(before(), original);
    }
}

TEST_F(PageSetupDialog, a_new_printer_reloads_papers_and_trays) {
    run([](TppPageSetupDialog& d) {
        const int labelWriter = d.cbxPrinterName->findText("Label Writer");
        ASSERT_GE(labelWriter, 0);
        d.cbxPrinterName->setCurrentIndex(labelWriter);
        // Sent by hand because setCurrentIndex does not emit activated; this is the signal of a
        // user's choice.
        Q_EMIT d.cbxPrinterName->activated(labelWriter);
        // "Default" and the one tray of this printer, so the first printer's trays are gone and
        // not merely added to.
        EXPECT_EQ(d.lbxPaperSource->count(), 2);
        EXPECT_EQ(d.lbxPaperSource->item(1)->text(), "Roll");
        EXPECT_GE(d.cbxPaperName->findText("Label 4 x 6"), 0);
        EXPECT_EQ(d.cbxPaperName->findText("Legal"), -1);
        EXPECT_EQ(d.cbxPaperName->currentText(), "Custom");  // Letter is not among its papers
        d.btnOK->click();
    });
    EXPECT_EQ(report->PrinterSetup()->PrinterName(), "Label Writer");
}

TEST_F(PageSetupDialog, a_landscape_letter_page_is_drawn_wider_than_high_and_centred) {
    run([](TppPageSetupDialog& d) {
        d.pgcPageSetup->setCurrentIndex(1);
        d.rdbLandscape->click();
        // Taken in the preview's own coordinates, so its centre can be compared with half the
        // preview's size. One pixel is allowed for integer halving.
        const QRect page = d.ppPageImage->PageRect();
        EXPECT_GT(page.width(), page.height());
        EXPECT_NEAR(page.center().x(), d.ppPageImage->width() / 2, 1);
        EXPECT_NEAR(page.center().y(), d.ppPageImage->height() / 2, 1);
        leave(d.edtColumns, "2");
        testsupport::GrabToPng(&d, QStringLiteral("page_setup_landscape"));
        d.pgcPageSetup->setCurrentIndex(3);
        testsupport::GrabToPng(&d, QStringLiteral("page_setup_layout"));
        d.btnOK->click();
    });
    EXPECT_EQ(report->PrinterSetup()->Orientation(), TPrinterOrientation::poLandscape);
}

TEST_F(PageSetupDialog, without_a_detail_band_row_spacing_is_left_alone) {
    // The band is deleted before the dialog opens, and the pointer cleared so that the fixture
    // does not keep a dangling one. TearDown deletes only the report, so nothing is freed twice.
    delete detail;
    detail = nullptr;
    run([](TppPageSetupDialog& d) {
        EXPECT_EQ(d.edtRowSpacing->text(), "0");
        // Without a detail band there is nowhere to store the spacing, so the arrow leaves the
        // text at 0.
        arrow(d.udRowSpacing, true);
        EXPECT_EQ(d.edtRowSpacing->text(), "0");
        // Shows that the other arrows still work: the left margin goes from 0.25 to 0.25 + 0.5 =
        // 0.75.
        arrow(d.udLeftMargin, true);
        EXPECT_EQ(d.edtLeftMargin->text(), "0.75");
        d.btnOK->click();
    });
    EXPECT_FLOAT_EQ(report->PrinterSetup()->MarginLeft(), 0.75f);
}

}  // namespace
