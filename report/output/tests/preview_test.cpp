/*
 * Drives the preview window and the print dialog with clicks and keys as a user would, and checks
 * the page box, zoom, scrolling, cancelling and the resulting print request. A producer takes its
 * pages from a fake report, or from the package report in one fixture, and shows them in the
 * preview. Where the preview is not modal, Print returns while it is open, so the tests wait for
 * page 1 before acting and, after closing, until the producer has let go of the form. The print
 * dialog puts its answers into a page request and the printer's setup, where the tests read them.
 */
#include "report/output/gui/print_preview.h"
#include "report/model/errors.h"
#include "testsupport/qt_printers.h"

#include "report/output/gui/output_forms.h"
#include "report/output/gui/print_dialog.h"
#include "report/output/gui/up_down.h"
#include "report/output/gui/viewer.h"
#include "report/output/printer.h"
#include "report/output/producer.h"
#include "report/output/tests/output_fixtures.h"
#include "report/output/tests/recording_device.h"
#include "report/page/page.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "report/page/units.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"

#include "platform/print/testing/fake_catalog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

using outputtest::FakeReport;
using outputtest::pdfPrinter;
using print::testing::FakeCatalog;
using print::testing::ScopedCatalog;
using testsupport::Click;
using testsupport::FindControl;
using testsupport::WaitFor;

class Preview : public outputtest::OutputFormsTest {
protected:
    /// Opens the preview of `report` without waiting and answers its form.
    TppPrintPreview* open(TppProducer& producer, FakeReport& report) {
        // The producer must have its page source before Print, and the preview must not be modal,
        // or Print would not return until the form was closed.
        producer.SetPageSource(&report);
        producer.SetModalPreview(false);
        producer.Print();
        // Gives null if the producer shows no preview or one of another class; the tests assert on
        // it before going on.
        auto* form = dynamic_cast<TppPrintPreview*>(producer.PreviewForm());
        // A fixed size, smaller than a Letter page at 100 %, so that there is something to scroll.
        if (form) form->resize(620, 520);
        return form;
    }
    static QString pageBox(TppPrintPreview* form) { return form->mskPreviewPage->text(); }
    // Answers to modal forms and message boxes. They must be queued before the click that opens
    // the box, because that click does not return while the box is open.
    testsupport::DialogAnswerer answers;
};

TEST_F(Preview, buttons_and_keys_move_between_pages_and_stop_at_both_ends) {
    ScopedCatalog scoped(std::make_unique<FakeCatalog>(), report::ResetPrinterList);
    // Declared before the producer, which points to it, so that the producer is destroyed first.
    FakeReport report(5);
    TppProducer producer;
    TppPrintPreview* form = open(producer, report);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitFor([&] { return pageBox(form) == "1"; }));
    EXPECT_TRUE(form->StatusBar->currentMessage().contains("Page 1")) << form->StatusBar->currentMessage().toStdString();

    // On the first page Prior has nowhere to go and must leave the number alone, neither 0 nor a
    // jump to the end.
    Click(form, "spbPreviewPrior");
    EXPECT_EQ(pageBox(form), "1");
    Click(form, "spbPreviewNext");
    EXPECT_EQ(pageBox(form), "2");
    // With Ctrl the keys change the page; Page Down without it scrolls within the page, as the
    // zoom test shows.
    QTest::keyClick(form, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(pageBox(form), "5");
    // The same stop at the other end: Next on page 5 of 5 stays there.
    Click(form, "spbPreviewNext");
    EXPECT_EQ(pageBox(form), "5");
    QTest::keyClick(form, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(pageBox(form), "4");
    QTest::keyClick(form, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(pageBox(form), "1");
    QTest::keyClick(form, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(pageBox(form), "2");
    Click(form, "spbPreviewLast");
    EXPECT_EQ(pageBox(form), "5");
    Click(form, "spbPreviewFirst");
    EXPECT_EQ(pageBox(form), "1");

    // Setting the text changes nothing by itself; the Return sent next makes the preview go to the
    // page.
    form->mskPreviewPage->setText("3");
    QTest::keyClick(form->mskPreviewPage, Qt::Key_Return);
    EXPECT_EQ(pageBox(form), "3");
    // The box would say 3 from the typing alone, so the page really displayed is checked as well.
    EXPECT_EQ(form->Viewer()->ScreenDevice()->DisplayedPage()->AbsolutePageNo(), 3);
    form->Close();
    // The producer lets go of the form some time after Close, so the test runs the event loop
    // until then, while report and producer still exist.
    EXPECT_TRUE(WaitFor([&] { return producer.PreviewForm() == nullptr; }));
}

TEST_F(Preview, zoom_buttons_and_percentages_size_the_page) {
    ScopedCatalog scoped(std::make_unique<FakeCatalog>(), report::ResetPrinterList);
    FakeReport report(3);
    TppProducer producer;
    TppPrintPreview* form = open(producer, report);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitFor([&] { return pageBox(form) == "1"; }));
    TppViewer* viewer = form->Viewer();
    // The room for the page, taken once and used as the measure for both the whole page and the
    // page width settings.
    const QSize box = viewer->ScrollBoxSize();

    // Whole page: the page fits the box without scrolling.
    EXPECT_EQ(viewer->ZoomSetting(), TppZoomSettingType::zsWholePage);
    EXPECT_TRUE(form->spbPreviewWhole->isChecked());
    EXPECT_LE(viewer->ScreenDevice()->Bitmap().height(), box.height());
    // A Letter page is 1056 pixels high at 100 %, more than the whole window, so fitting it must
    // bring the zoom below 100.
    EXPECT_LT(viewer->GetCalculatedZoom(), 100);
    testsupport::GrabToPng(form, QStringLiteral("report_preview_whole_page"));

    Click(form, "spbPreview100Percent");
    EXPECT_EQ(viewer->GetCalculatedZoom(), 100);
    EXPECT_EQ(form->mskPreviewPercentage->text(), "100 %");
    EXPECT_TRUE(form->spbPreview100Percent->isChecked());
    EXPECT_FALSE(form->spbPreviewWhole->isChecked());
    // Letter at 96 pixels per inch is 816 pixels wide.
    EXPECT_NEAR(viewer->ScreenDevice()->PageRect().width(), 816, 1);
    testsupport::GrabToPng(form, QStringLiteral("report_preview_100_percent"));

    // Page Down scrolls the page by the height of the box.
    QTest::keyClick(form, Qt::Key_PageDown);
    EXPECT_GT(viewer->ScrollBox()->verticalScrollBar()->value(), 0);

    Click(form, "spbPreviewWidth");
    EXPECT_EQ(viewer->ZoomSetting(), TppZoomSettingType::zsPageWidth);
    // The bitmap may not exceed the box, and the page itself must fill over three quarters of it,
    // so a page left too small fails too. For a box 600 wide the page must be wider than 450.
    EXPECT_LE(viewer->ScreenDevice()->Bitmap().width(), box.width());
    EXPECT_GT(viewer->ScreenDevice()->PageRect().width(), box.width() * 3 / 4);

    // The entry typed and the zoom expected: 400 is held to the upper limit of 250, 50 is taken as
    // it is, and text that is no number gives 100. That case follows 50, so the 100 cannot be left
    // over from the one before.
    struct Case {
        QString entry;
        int zoom;
    } cases[] = {{"400", 250}, {"50", 50}, {"abc", 100}};
    for (const Case& c : cases) {
        form->mskPreviewPercentage->setText(c.entry);
        QTest::keyClick(form->mskPreviewPercentage, Qt::Key_Return);
        EXPECT_EQ(viewer->ZoomSetting(), TppZoomSettingType::zsPercentage) << c.entry.toStdString();
        EXPECT_EQ(viewer->GetCalculatedZoom(), c.zoom) << c.entry.toStdString();
        // The box is rewritten with the zoom in force, so a typed "400" reads "250 %" afterwards.
        EXPECT_EQ(form->mskPreviewPercentage->text(), QString::number(c.zoom) + " %");
        // A typed percentage leaves the page width mode, so its button must not stay down.
        EXPECT_FALSE(form->spbPreviewWidth->isChecked());
    }
    form->Close();
    EXPECT_TRUE(WaitFor([&] { return producer.PreviewForm() == nullptr; }));
}

// The form sees the page keys before its controls: Left and Right move the page by the
// width of the box, Up and Down by its height, wherever the focus is (the page, the page
// box, the zoom box, a button).
TEST_F(Preview, the_arrow_keys_move_the_page_by_the_box_wherever_the_focus_is) {
    ScopedCatalog scoped(std::make_unique<FakeCatalog>(), report::ResetPrinterList);
    FakeReport report(2);
    TppProducer producer;
    TppPrintPreview* form = open(producer, report);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitFor([&] { return pageBox(form) == "1"; }));
    TppViewer* viewer = form->Viewer();
    // 250 %: the page is wider and higher than the box.
    form->mskPreviewPercentage->setText("250");
    // The new zoom applies on Return, and the sizes read below depend on it.
    QTest::keyClick(form->mskPreviewPercentage, Qt::Key_Return);
    QScrollBar* across = viewer->ScrollBox()->horizontalScrollBar();
    QScrollBar* down = viewer->ScrollBox()->verticalScrollBar();
    // The viewport is the visible part without the scroll bars. It is measured after zooming,
    // since scroll bars that appear take room from it.
    const int width = viewer->ScrollBox()->viewport()->width();
    const int height = viewer->ScrollBox()->viewport()->height();
    // Two full steps must fit before the end of the range; with a shorter one the bar would stop
    // early and the exact 2 * width below could not be reached.
    ASSERT_GT(across->maximum(), 2 * width);
    ASSERT_GT(down->maximum(), 2 * height);
    // One widget of each kind that might take the arrow keys for itself: the scroll area, two edit
    // boxes where Left and Right move the cursor, and a button where arrows may move the focus.
    QWidget* const focused[] = {viewer->ScrollBox(), form->mskPreviewPage, form->mskPreviewPercentage, form->spbPreviewClose};
    for (QWidget* w : focused) {
        SCOPED_TRACE(w->objectName().toStdString());
        // Each round starts from the top left corner, so the expected positions do not depend on
        // the widget before.
        across->setValue(0);
        down->setValue(0);
        QTest::keyClick(w, Qt::Key_Right);
        EXPECT_EQ(across->value(), width);
        QTest::keyClick(w, Qt::Key_Right);
        EXPECT_EQ(across->value(), 2 * width);
        QTest::keyClick(w, Qt::Key_Left);
        EXPECT_EQ(across->value(), width);
        QTest::keyClick(w, Qt::Key_Down);
        EXPECT_EQ(down->value(), height);
        QTest::keyClick(w, Qt::Key_Up);
        EXPECT_EQ(down->value(), 0);
    }
    // The boxes still take what they are for.
    form->mskPreviewPage->setText("2");
    // Return must still get through to the page box even though the form looks at the keys first.
    QTest::keyClick(form->mskPreviewPage, Qt::Key_Return);
    EXPECT_EQ(pageBox(form), "2");
    form->Close();
    EXPECT_TRUE(WaitFor([&] { return producer.PreviewForm() == nullptr; }));
}

TEST_F(Preview, close_during_a_long_generation_cancels_and_a_second_click_closes) {
    ScopedCatalog scoped(std::make_unique<FakeCatalog>(), report::ResetPrinterList);
    FakeReport report(40);
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetModalPreview(false);
    // Null until Print has returned. The callback below tests it, so pages generated while the
    // preview is still opening do not trigger the click.
    TppPrintPreview* form = nullptr;
    QString captionWhileBusy;
    bool closedWhileBusy = false;
    // Runs inside the generation, after each page. At page 3 it presses the button whose caption
    // is then "Cancel", as a user would who grew tired of waiting.
    report.afterPage = [&](int pageNo) {
        if (pageNo != 3 || !form) return;
        captionWhileBusy = form->spbPreviewClose->text();
        form->spbPreviewClose->click();
        // Read right after the click: during generation the button may only cancel, not take away
        // the window the viewer is still working for.
        closedWhileBusy = !form->isVisible();
    };
    // Ask for the last page: the report generates every page up to it.
    QObject::connect(&producer, &QObject::destroyed, [] {});
    producer.Print();
    form = dynamic_cast<TppPrintPreview*>(producer.PreviewForm());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitFor([&] { return pageBox(form) == "1"; }));
    // The click returns only when the generation has ended, here through the cancel at page 3, so
    // the results can be checked without waiting.
    Click(form, "spbPreviewLast");
    EXPECT_EQ(captionWhileBusy, "Cancel");
    EXPECT_FALSE(closedWhileBusy);
    EXPECT_TRUE(form->isVisible());
    // Cancelling must stop the report before it has produced all 40 pages, and page 40 must not be
    // shown.
    EXPECT_LT(report.generated.size(), 40u);
    EXPECT_NE(pageBox(form), "40");
    // After the cancel the form is usable again: the caption is back and the page box takes input.
    EXPECT_EQ(form->spbPreviewClose->text(), "Close");
    EXPECT_TRUE(form->mskPreviewPage->isEnabled());

    // No job is running now, so the same button closes the form.
    Click(form, "spbPreviewClose");
    EXPECT_TRUE(WaitFor([&] { return producer.PreviewForm() == nullptr; }));
}

// A job that fails as the preview first asks for pages (its data cannot be opened) closes the
// preview at once and tells why; no blank preview waits to be closed first.
TEST_F(Preview, a_preview_whose_first_pages_fail_closes_at_once_and_tells_why) {
    ScopedCatalog scoped(std::make_unique<FakeCatalog>(), report::ResetPrinterList);
    FakeReport report(3);
    // Thrown after the first page generated, from within the request the preview makes as it
    // opens.
    report.afterPage = [](int) { throw EPrintError(QStringLiteral("Database not found. Sample")); };
    TppProducer producer;
    producer.SetPageSource(&report);
    // Modal, so Print runs the whole life of the preview and the error has to come out of that
    // call.
    producer.SetModalPreview(true);
    // Starts as true, so the test also fails if the handler never runs and leaves it unchanged.
    bool openAfterFailure = true;
    answers.ExpectModal<TppPrintPreview>([&](TppPrintPreview& form) { openAfterFailure = form.isVisible(); });
    try {
        producer.Print();
        // Reached only if Print returns normally, which would mean that the error was swallowed.
        ADD_FAILURE() << "the failure was not told";
    } catch (const EPrintError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Database not found. Sample")));
    }
    EXPECT_FALSE(openAfterFailure);
    // The producer must have let go of the form even though Print ended in an exception.
    EXPECT_EQ(producer.PreviewForm(), nullptr);
}

TEST_F(Preview, printing_from_the_preview_prints_without_the_search_dialog_and_keeps_the_settings) {
    const QString pdf = FilePath("preview.pdf");
    ScopedCatalog scoped(pdfPrinter(pdf), report::ResetPrinterList);
    FakeReport report(3);
    TppProducer producer;
    // Both dialogs are turned off so that the print below runs through without waiting for an
    // answer.
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    // Printing from the preview must not bring up the search dialog, though this setting asks for
    // one. No answer is queued for it, and the setting must still be on afterwards.
    producer.SetShowAutoSearchDialog(true);
    TppPrintPreview* form = open(producer, report);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitFor([&] { return pageBox(form) == "1"; }));
    EXPECT_TRUE(form->spbAutoSearch->isVisible());
    // Moves off page 1 first, so that a print job that set the page back to the start would show.
    Click(form, "spbPreviewNext");
    Click(form, "spbPreviewPrint");
    // The file is checked directly after the click, so the job has to be finished when the click
    // returns.
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    // Printing goes to another device for the duration of the job; afterwards the producer must be
    // back on the screen, or the preview could not go on.
    EXPECT_EQ(producer.DeviceType(), "Screen");
    EXPECT_TRUE(producer.ShowAutoSearchDialog());
    EXPECT_EQ(producer.CurrentPage(), 2);
    // The preview keeps its page and still navigates.
    EXPECT_EQ(pageBox(form), "2");
    Click(form, "spbPreviewNext");
    EXPECT_EQ(pageBox(form), "3");
    form->Close();
    EXPECT_TRUE(WaitFor([&] { return producer.PreviewForm() == nullptr; }));
}

/// The packages list report of the engine, a dozen pages long, in a preview window.
class PreviewOfPackages : public outputtest::PackagePagesReport {
protected:
    void SetUp() override {
        PackagePagesReport::SetUp();
        // If the base set-up stopped early there is no producer to configure.
        if (HasFatalFailure()) return;
        producer->SetModalPreview(false);
    }
    // As a member it is in place before SetUp and outlasts TearDown, where the producer is
    // destroyed.
    ScopedCatalog printers{std::make_unique<FakeCatalog>(), report::ResetPrinterList};
};

// A page number past the end typed into the page box shows the last page; the box and the
// status bar say its number, and Next and Prior go on from it.
TEST_F(PreviewOfPackages, a_page_past_the_end_typed_into_the_page_box_shows_the_last_page) {
    producer->Print();
    auto* form = dynamic_cast<TppPrintPreview*>(producer->PreviewForm());
    ASSERT_NE(form, nullptr);
    form->resize(620, 520);
    auto pageBox = [form] { return form->mskPreviewPage->text(); };
    ASSERT_TRUE(WaitFor([&] { return pageBox() == "1"; }));

    // Forty lies well past the end of a report of about a dozen pages.
    form->mskPreviewPage->setText("40");
    QTest::keyClick(form->mskPreviewPage, Qt::Key_Return);
    // The engine finds the end only by generating up to it, so wait until the viewer is no longer
    // busy before looking at the page.
    ASSERT_TRUE(WaitFor([&] { return !form->Viewer()->GetBusy(); }));
    const TppPage* shown = form->Viewer()->ScreenDevice()->DisplayedPage();
    ASSERT_TRUE(shown->LastPage());
    // The number is copied out because the page on display changes with the navigation below.
    const int last = shown->AbsolutePageNo();
    EXPECT_GT(last, 10);
    EXPECT_EQ(pageBox(), QString::number(last));
    // One argument fills both places, since arg replaces every occurrence of the same marker: with
    // 12 pages this reads "Page 12 of 12".
    EXPECT_EQ(form->StatusBar->currentMessage(), QStringLiteral("Page %1 of %1").arg(last));
    testsupport::GrabToPng(form, "preview_page_past_the_end");

    Click(form, "spbPreviewNext");
    EXPECT_EQ(pageBox(), QString::number(last));
    Click(form, "spbPreviewPrior");
    // Prior counts from the page shown, not from the number typed: with 12 pages it gives 11, not
    // 39.
    EXPECT_EQ(pageBox(), QString::number(last - 1));
    EXPECT_EQ(form->StatusBar->currentMessage(), QStringLiteral("Page %1 of %2").arg(last - 1).arg(last));
    Click(form, "spbPreviewNext");
    EXPECT_EQ(pageBox(), QString::number(last));
    form->Close();
    EXPECT_TRUE(WaitFor([&] { return producer->PreviewForm() == nullptr; }));
}

// The print dialog -------------------------------------------------------------------------

class PrintDialog : public Preview {
protected:
    void SetUp() override {
        Preview::SetUp();
        // The fake catalogue has to be in place before the printer is made and given its name.
        scoped = std::make_unique<ScopedCatalog>(pdfPrinter(FilePath("out.pdf")), report::ResetPrinterList);
        printer = std::make_unique<TppPrinter>();
        setup.SetPrinterName(QStringLiteral("Office Laser"));
        setup.SetCopies(2);
        setup.SetCollation(true);
        printer->SetPrinterSetup(&setup);
        dialog = std::make_unique<TppPrintDialog>();
        // The dialog only borrows the printer and the request; the fixture owns both and must keep
        // them alive longer than the dialog.
        dialog->Printer = printer.get();
        dialog->SetPageRequest(&request);
        dialog->AllowPrintToFile = true;
        dialog->AllowPrintToArchive = true;
        dialog->TextFileName = FilePath("export.txt");
        dialog->ArchiveFileName = FilePath("pages.raf");
    }
    void TearDown() override {
        // Explicit order: the dialog points to the printer, and the printer works with the
        // catalogue, so each goes before what it uses.
        dialog.reset();
        printer.reset();
        scoped.reset();
        Preview::TearDown();
    }
    std::unique_ptr<ScopedCatalog> scoped;
    std::unique_ptr<TppPrinter> printer;
    TppPrinterSetup setup;
    TppPageRequest request;
    std::unique_ptr<TppPrintDialog> dialog;
};

TEST_F(PrintDialog, page_ranges_copies_and_collation_reach_the_request_and_the_setup) {
    // Init fills the controls from the printer's setup, so everything set in SetUp has to be there
    // before this call.
    dialog->Init();
    dialog->show();
    EXPECT_EQ(dialog->cbxPrinters->currentText(), "Office Laser");
    EXPECT_EQ(dialog->edtCopies->text(), "2");
    EXPECT_TRUE(dialog->cbxCollate->isChecked());
    testsupport::GrabToPng(dialog.get(), QStringLiteral("report_print_dialog"));

    // Unchecking Collate changes the setup at once.
    dialog->cbxCollate->click();
    EXPECT_FALSE(printer->PrinterSetup()->Collation());

    // A text that is not a number becomes 1 when the box is left.
    dialog->edtCopies->setFocus();
    // The bad text stays while the box has the focus; moving the focus to another control is what
    // corrects it.
    dialog->edtCopies->setText("abc");
    dialog->rdbAll->setFocus();
    EXPECT_EQ(dialog->edtCopies->text(), "1");
    // The arrows stop at 1 and 999.
    QTest::mouseClick(dialog->udCopies, Qt::LeftButton, {}, QPoint(7, dialog->udCopies->height() - 3));
    // The click went 3 pixels above the lower edge, onto the down arrow, and the value must not
    // fall to 0.
    EXPECT_EQ(dialog->edtCopies->text(), "1");
    dialog->edtCopies->setText("999");
    // Three pixels below the upper edge is the up arrow; from 999 it must not go on to 1000.
    QTest::mouseClick(dialog->udCopies, Qt::LeftButton, {}, QPoint(7, 3));
    EXPECT_EQ(dialog->edtCopies->text(), "999");
    dialog->edtCopies->setText("3");

    // A click into the range box chooses Pages; an empty range keeps the dialog open.
    QTest::mouseClick(dialog->edtPageRange, Qt::LeftButton);
    EXPECT_TRUE(dialog->rdbPages->isChecked());
    // The pattern is anchored and the full stop escaped, so only exactly this message is accepted.
    answers.ExpectMessage(QStringLiteral("^No pages entered\\.$"), ui::Button::Ok, ui::MessageKind::Warning);
    Click(dialog.get(), "btnOK");
    // A result of 0 means that the dialog has not been accepted.
    EXPECT_EQ(dialog->result(), 0);

    // An OK that stays open (copies that are no number) leaves no range behind: All is all.
    QTest::keyClicks(dialog->edtPageRange, "7");
    dialog->edtCopies->setText("x");
    answers.ExpectMessage(QStringLiteral("^'x' is not a valid integer value\\.$"), ui::Button::Ok, ui::MessageKind::Warning);
    Click(dialog.get(), "btnOK");
    EXPECT_EQ(dialog->result(), 0);
    dialog->edtCopies->setText("3");
    dialog->rdbAll->click();
    Click(dialog.get(), "btnOK");
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    // The rejected OK had already seen the range "7"; that must not turn this request into a page
    // list.
    EXPECT_EQ(request.PageSetting(), TppPageSettingType::psAll);
    // The same dialog is shown again. Without this the Accepted from before would satisfy the next
    // check even if OK did nothing.
    dialog->setResult(0);
    dialog->show();

    // The "7" from before is still in the box. Typing the new range also switches the choice from
    // All back to Pages.
    dialog->edtPageRange->clear();
    QTest::keyClicks(dialog->edtPageRange, "2-4,1");
    dialog->cbxPrintWhat->setCurrentIndex(1);
    Click(dialog.get(), "btnOK");
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    EXPECT_EQ(request.PageSetting(), TppPageSettingType::psPageList);
    // The range 2-4 is spelled out into single pages and the 1 behind it comes first, so the list
    // is in page order.
    EXPECT_EQ(request.PageList(), (QStringList{"1", "2", "3", "4"}));
    // The index chosen in the Print What box above is handed on as the page range.
    EXPECT_EQ(request.PageRange(), 1);
    EXPECT_EQ(printer->PrinterSetup()->Copies(), 3);
    EXPECT_FALSE(dialog->PrintToFile);
    EXPECT_FALSE(dialog->PrintToArchive);
}

TEST_F(PrintDialog, printing_to_a_file_offers_every_file_device_and_checks_the_name) {
    dialog->Init();
    dialog->show();
    QStringList types;
    for (int i = 0; i < dialog->cbxPrintToFileTypes->count(); ++i) types << dialog->cbxPrintToFileTypes->itemText(i);
    // The order matters below, where the types are chosen by index: 0 is the archive and 1 the
    // text file.
    EXPECT_EQ(types, (QStringList{"Archive File", "Text File", "Report Emulation Text File"}))
        << types.join(", ").toStdString();
    EXPECT_FALSE(dialog->edtPrintToFileName->isEnabled());
    dialog->cbxPrintToFile->click();
    EXPECT_TRUE(dialog->edtPrintToFileName->isEnabled());
    // The archive is the first type, so its name is proposed first; choosing the text file swaps
    // in the other name.
    EXPECT_EQ(dialog->edtPrintToFileName->text(), FilePath("pages.raf"));
    dialog->cbxPrintToFileTypes->setCurrentIndex(1);
    EXPECT_EQ(dialog->edtPrintToFileName->text(), FilePath("export.txt"));

    dialog->edtPrintToFileName->selectAll();
    // Empties the box by keyboard, as a user would, so that the dialog's handling of edits runs.
    QTest::keyClick(dialog->edtPrintToFileName, Qt::Key_Delete);
    answers.ExpectMessage(QStringLiteral("^Please specify file name before continuing\\.$"), ui::Button::Ok,
                          ui::MessageKind::Warning);
    Click(dialog.get(), "btnOK");
    EXPECT_EQ(dialog->result(), 0);
    // The same with a page range: the dialog stays open rather than failing after it closed.
    dialog->rdbPages->click();
    // The range is valid, so the empty file name is the only thing left to complain about.
    dialog->edtPageRange->setText(QStringLiteral("2-4"));
    answers.ExpectMessage(QStringLiteral("^Please specify file name before continuing\\.$"), ui::Button::Ok,
                          ui::MessageKind::Warning);
    Click(dialog.get(), "btnOK");
    EXPECT_EQ(dialog->result(), 0);
    // Both warnings must have appeared; one that never came would still be waiting here.
    EXPECT_EQ(answers.Pending(), 0);

    // The typed name reaches TextFileName at once, without OK, because the text file is the chosen
    // type.
    QTest::keyClicks(dialog->edtPrintToFileName, FilePath("list.csv"));
    EXPECT_EQ(dialog->TextFileName, FilePath("list.csv"));
    dialog->rdbCurrentPage->click();
    Click(dialog.get(), "btnOK");
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    EXPECT_TRUE(dialog->PrintToFile);
    EXPECT_FALSE(dialog->PrintToArchive);
    // The type chosen in the list ends up as the name of the device to print with.
    EXPECT_EQ(dialog->DeviceType, "TextFile");
    EXPECT_EQ(request.PageSetting(), TppPageSettingType::psSinglePage);
}

TEST_F(PrintDialog, without_file_output_the_panel_is_hidden_and_the_form_lower) {
    dialog->Init();
    // The height with the file panel, from the fixture's dialog, which allows both kinds of file
    // output.
    const int withPanel = dialog->height();
    // Neither kind of file output is allowed on this one, so it shows what a new dialog does by
    // itself.
    TppPrintDialog plain;
    plain.Printer = printer.get();
    plain.SetPageRequest(&request);
    plain.Init();
    plain.show();
    EXPECT_FALSE(plain.pnlPrintToFile->isVisible());
    EXPECT_LT(plain.height(), withPanel);
    // The buttons must move up with the lower edge: still below the Print What box, yet not cut
    // off by the shorter form.
    EXPECT_GT(plain.btnOK->geometry().bottom(), plain.cbxPrintWhat->geometry().bottom());
    EXPECT_LE(plain.btnOK->geometry().bottom(), plain.height());
}

}  // namespace
