// The designer as a user meets it after the report programs' start-up: the label wizard from
// File > New, a cross-tab configured from its pop-up, a rich text written in its editor and
// kept, a barcode given its data and printed, a sub-report designed on its own tab and made
// to drill down, memos anchored below one another, and a variable's running total written
// in the Calculations dialog.

#include "assembled_fixture.h"

#include "report/crosstab/crosstab.h"
#include "report/crosstab/gui/crosstab_control.h"
#include "report/crosstab/gui/crosstab_designer.h"
#include "report/crosstab/elements.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/label_wizard.h"
#include "report/designer/gui/new_items_dialog.h"
#include "report/designer/gui/rtf_editor.h"
#include "report/designer/gui/small_design_dialogs.h"
#include "report/designer/gui/tree_windows.h"
#include "report/designer/docking/dock_skiffrow.h"
#include "report/model/band.h"
#include "report/model/barcode.h"
#include "report/model/memo.h"
#include "report/model/report_template.h"
#include "report/model/rich_text.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/gui/cancel_dialog.h"
#include "report/page/printer_list.h"
#include "report/script/gui/calc_dialog.h"
#include "report/script/gui/code_editor.h"

#include "platform/richtext/rtf_reader.h"
#include "platform/settings/ini_file.h"

#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>

namespace assembled {
namespace {

using testsupport::DialogAnswerer;

// Fixture shared by the tests below. A test opens its own DesignSession, whose argument sets how
// many packages the report runs over, and queues in a DialogAnswerer what to do in each dialog
// before it triggers the action that opens it. Pending() read as 0 afterwards shows that every
// queued dialog did appear. The results are then checked against the model, the dumped pages and
// direct SQL on the same table.
class UserPaths : public ::testing::Test {
protected:
    void SetUp() override { StartReportPrograms(); }

    /// Types into the Edit toolbar's text box and presses Enter.
    static void typeIntoEditBox(DesignSession& s, const QString& aText) {
        // The box edits whatever component is selected, so a test calls this right after placing
        // the component. The ASSERTs here return from this helper only: the calling test runs on
        // after a failure.
        auto* box = s.window->findChild<QLineEdit*>(QStringLiteral("TextBox"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled());
        box->setFocus();
        // Typing replaces the selected text; without this the new text would be added to the
        // caption or data already in the box.
        box->selectAll();
        QTest::keyClicks(box, aText);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Declared before the printer catalog because the catalog's initializer takes a path inside
    // this directory. Members are destroyed in reverse order, so the directory also outlives the
    // catalog.
    QTemporaryDir out;
    // Replaces the printers for the length of one test by one whose output goes to printed.pdf in
    // the test's directory. The barcode test opens that same path, so the two names must stay
    // equal.
    print::testing::ScopedCatalog printers{OfficePrinter(out.filePath(QStringLiteral("printed.pdf"))),
                                           report::ResetPrinterList};
};

/// Left and top (mm-thousandths) of a page dump's line.
QPoint origin(const QString& aLine) {
    // The numbers are the second and third words of the line: one starting "Text 4826 12700" gives
    // (4826, 12700). A line with fewer than three words gives (-1, -1), which matches no expected
    // position.
    const QStringList parts = aLine.split(QLatin1Char(' '));
    return parts.size() > 2 ? QPoint(parts.at(1).toInt(), parts.at(2).toInt()) : QPoint(-1, -1);
}

// Goes from File > New through both wizard dialogs to the previewed labels. The session has 40
// packages and a page takes 3 x 10 labels, so the first page must be full with 30 texts and the
// second must hold the other 10.
TEST_F(UserPaths, the_label_wizard_puts_the_labels_of_a_page_where_the_stock_places_them) {
    DesignSession s(40);
    DialogAnswerer answers;
    // Both dialogs are queued before the menu item is chosen, in the order they open: OK in the
    // first one leads on to the label wizard.
    answers.ExpectModal<TppNewDialog>([](TppNewDialog& d) {
        auto* wizards = d.findChild<QListWidget*>(QStringLiteral("lvwWizards"));
        QStringList captions;
        for (int i = 0; i < wizards->count(); ++i) captions << wizards->item(i)->text();
        // The report wizards in the order their units register them.
        EXPECT_EQ(captions.mid(0, 3), (QStringList{"Report Wizard", "Report", "Label Templates"}));
        EXPECT_TRUE(captions.contains(QStringLiteral("CrossTab Wizard"))) << captions.join(", ").toStdString();
        wizards->setCurrentItem(wizards->findItems(QStringLiteral("Label Templates"), Qt::MatchExactly).value(0));
        testsupport::GrabToPng(&d, QStringLiteral("assembled_new_items"));
        d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    answers.ExpectModal<TppLabelTemplateWizardDialog>([](TppLabelTemplateWizardDialog& d) {
        d.rbLaserJet->click();
        // The ASSERT below leaves this lambda only, so if the stock is not found the dialog's OK
        // is not clicked by it.
        const QList<QListWidgetItem*> found = d.lbxLabels->findItems(QStringLiteral("5160 - Address"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        d.lbxLabels->setCurrentItem(found.first());
        d.btnOK->click();
    });
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileNew")));
    EXPECT_EQ(answers.Pending(), 0);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    ASSERT_NE(detail, nullptr);
    // The detail band is the label; the column bands the columns bring take no room.
    for (int i = 0; i < s.report->BandCount(); ++i) {
        TppBand* band = s.report->Bands(i);
        if (band != detail) {
            EXPECT_EQ(band->mmHeight(), 0) << band->metaObject()->className();
        }
    }
    EXPECT_EQ(s.report->GetBand(TppBandType::btHeader), nullptr);
    EXPECT_EQ(s.report->GetBand(TppBandType::btFooter), nullptr);
    // A data text in the label's corner showing the package.
    TppComponent* text = s.Place(QStringLiteral("TppDBText"), detail, 0, 0);
    ASSERT_NE(text, nullptr);
    // Sets the position to exactly 0,0 after the placing, since the printed origins are compared
    // with the corners of the labels and an offset of the text inside its label would shift all of
    // them.
    text->SetspLeft(0);
    text->SetspTop(0);
    s.ChooseInValueBox(QStringLiteral("Package"));
    EXPECT_EQ(text->DataField(), "Package");

    const QStringList pages = s.Preview();
    ASSERT_EQ(pages.size(), 2);
    // Avery 5160 on Letter: 3 columns of 10 labels of 2.63 x 1 inch, top margin 0.5 inch,
    // columns at 0.19, 2.94 and 5.69 inches.
    const QStringList first = CommandsOf(pages.at(0), QStringLiteral("Text"));
    ASSERT_EQ(first.size(), 30);
    EXPECT_EQ(CommandsOf(pages.at(1), QStringLiteral("Text")).size(), 10);
    // Positions are compared in tenths of a millimetre: adding 50 and dividing by 100 rounds the
    // thousandths. The first column's 4826 becomes 48, and the second row's 12700 + 25400 = 38100
    // becomes 381. A set drops duplicates, so two labels printed on one spot would leave fewer
    // than the 30 expected entries.
    QSet<QPair<int, int>> expected, printed;
    for (int column : {4826, 74676, 144526})
        for (int row = 0; row < 10; ++row) expected.insert({(column + 50) / 100, (12700 + row * 25400 + 50) / 100});
    for (const QString& line : first) {
        const QPoint at = origin(line);
        printed.insert({(at.x() + 50) / 100, (at.y() + 50) / 100});
    }
    EXPECT_EQ(printed, expected);
    // The labels carry the table's packages in its order.
    QStringList packages = Sql(s.dir.filePath(QStringLiteral("Packages.DB")),
                               QStringLiteral("SELECT Package FROM \"Packages.DB\" ORDER BY No"));
    // The texts of the two pages are joined in the order they were dumped, so this also checks
    // that the second page goes on with the 31st package, with none lost or repeated at the page
    // break.
    EXPECT_EQ(TextsOf(pages.at(0)) + TextsOf(pages.at(1)), packages);
}

TEST_F(UserPaths, a_cross_tab_configured_from_its_pop_up_shows_the_sums_of_the_table) {
    DesignSession s(76);  // four sections
    // Must be set before the configuration dialog opens, so that it uses a settings file in this
    // session's own folder.
    TppCrossTabDesignerForm::SettingsFile() = s.config.filePath(QStringLiteral("Marlisk.ini"));
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniReport"), QStringLiteral("mniReportSummary")));
    TppBand* summary = s.report->GetBand(TppBandType::btSummary);
    ASSERT_NE(summary, nullptr);
    auto* crossTab = qobject_cast<TppCrossTab*>(s.Place(QStringLiteral("TppCrossTab"), summary));
    ASSERT_NE(crossTab, nullptr);
    // The cross-tab may already have taken the report's pipeline when it was placed; the value box
    // is used only if it has not. Either way the next line insists on the session's pipeline, as
    // the field names dropped later come from it.
    if (!crossTab->DataPipeline()) s.ChooseInValueBox(s.pipeline->UserName());
    ASSERT_EQ(crossTab->DataPipeline(), s.pipeline);

    TppPopupMenu* menu = s.OpenPopup(crossTab);
    ASSERT_NE(menu, nullptr);
    for (const char* item : {"Configure", "Draw", "Pagination", "ParentWidth"}) {
        SCOPED_TRACE(item);
        QAction* a = menu->ItemByName(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << menu->ItemNames().join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(a->isVisible());
        EXPECT_TRUE(a->isEnabled());
    }
    EXPECT_TRUE(menu->ItemByName(QStringLiteral("Draw"))->isChecked());

    DialogAnswerer answers;
    answers.ExpectModal<TppCrossTabDesignerForm>([](TppCrossTabDesignerForm& f) {
        TppCrossTabControl* c = f.Designer()->Control();
        // A field is dropped on a point, so the middle of the target element is computed from its
        // rectangle. The value element is asked for after the row field has been dropped, and its
        // centre therefore belongs to the layout as it is then.
        const auto centre = [](const TppElement* e) { return QPoint(e->Left + e->Width / 2, e->Top + e->Height / 2); };
        c->FieldDrop(centre(c->NewRowElement()), QStringLiteral("Section"));
        c->FieldDrop(centre(c->NewValueElement()), QStringLiteral("Size"));
        testsupport::GrabToPng(&f, QStringLiteral("assembled_configure_crosstab"));
        f.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    ASSERT_TRUE(s.ChoosePopupItem(crossTab, QStringLiteral("Configure")));
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(crossTab->RowDefCount(), 1);
    ASSERT_EQ(crossTab->ValueDefCount(), 1);

    const QStringList pages = s.Preview();
    ASSERT_FALSE(pages.isEmpty());
    QStringList texts = TextsOf(pages.join(QLatin1Char('\n')));
    // Printed sums may carry thousands separators while SQL returns bare digits: "1,234" must
    // become "1234" before the two can be compared.
    texts.replaceInStrings(QStringLiteral(","), QString());
    const QStringList sums = Sql(s.dir.filePath(QStringLiteral("Packages.DB")),
                                 QStringLiteral("SELECT Section, SUM(Size) FROM \"Packages.DB\" GROUP BY Section"));
    // With a single section its sum would equal the grand total, and the check after the loop
    // would then pass even if no total were printed.
    ASSERT_GT(sums.size(), 1);
    int total = 0;
    for (const QString& row : sums) {
        // A result row is its columns joined by a bar, so the first part is the section's name and
        // the second its sum, which is also added up for the grand total.
        const QStringList parts = row.split(QLatin1Char('|'));
        EXPECT_TRUE(texts.contains(parts.at(0))) << parts.at(0).toStdString();
        EXPECT_TRUE(texts.contains(parts.at(1))) << row.toStdString();
        total += parts.at(1).toInt();
    }
    // The grand total of the sizes closes the table.
    EXPECT_TRUE(texts.contains(QString::number(total))) << texts.join(QStringLiteral(" | ")).toStdString();
    testsupport::GrabToPng(s.window, QStringLiteral("assembled_crosstab_designed"));
}

TEST_F(UserPaths, rich_text_written_in_its_editor_is_kept_with_the_report_and_opens_again) {
    const QString file = out.filePath(QStringLiteral("notes.rtm"));
    // Checks the same document at each stage: as the component keeps it, as it is read back from
    // the saved file and as the editor shows it again. It looks at the parsed document and not at
    // the RTF text, so a different but equivalent encoding passes.
    const auto checkDocument = [](const QTextDocument& aDocument) {
        EXPECT_EQ(aDocument.toPlainText(), "Packages of the week\nadduser\nappstream");
        QTextCursor title(aDocument.findBlockByNumber(0));
        // A cursor reports the format of the character before it, so it has to step past the first
        // letter to read the title's own format.
        title.movePosition(QTextCursor::NextCharacter);
        EXPECT_GE(title.charFormat().fontWeight(), QFont::Bold);
        EXPECT_EQ(title.charFormat().foreground().color(), QColor(0x80, 0x00, 0x00));
        EXPECT_EQ(aDocument.findBlockByNumber(0).textList(), nullptr);
        ASSERT_NE(aDocument.findBlockByNumber(1).textList(), nullptr);
        // Comparing the list pointers shows that both packages are items of one list; two separate
        // bulleted lists would look alike but fail here.
        EXPECT_EQ(aDocument.findBlockByNumber(1).textList(), aDocument.findBlockByNumber(2).textList());
    };
    {
        DesignSession s;
        auto* rich = qobject_cast<TppCustomRichText*>(
            s.Place(QStringLiteral("TppRichText"), s.report->GetBand(TppBandType::btHeader)));
        ASSERT_NE(rich, nullptr);
        DialogAnswerer answers;
        // The handler takes the answerer by reference because more dialogs open while the editor
        // is still up: the font dialog and the question on closing are queued from inside it, each
        // just before the action that brings it.
        answers.ExpectModal<TppRTFEditor>([&answers](TppRTFEditor& e) {
            QTextEdit* editor = e.Editor;
            editor->setFocus();
            QTest::keyClicks(editor, QStringLiteral("Packages of the week"));
            // The title bold from the toolbar and maroon through Edit > Font...
            QTextCursor cursor = editor->textCursor();
            // Keeping the anchor at the end of the typed text while moving to the block's start
            // selects the whole title, which the bold button and the font dialog then both act on.
            cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
            editor->setTextCursor(cursor);
            e.BoldButton->click();
            answers.ExpectModal<QDialog>([](QDialog& d) {
                EXPECT_EQ(d.objectName(), "FontDialog");
                auto* colors = d.findChild<QComboBox*>(QStringLiteral("cbxColor"));
                colors->setCurrentIndex(colors->findText(QStringLiteral("Maroon")));
                testsupport::GrabToPng(&d, QStringLiteral("assembled_rich_text_font"));
                d.accept();
            });
            e.EditFontItem->trigger();
            // Moving without keeping the anchor drops the selection. If the title were still
            // selected, the Return below would replace it.
            cursor.movePosition(QTextCursor::End);
            editor->setTextCursor(cursor);
            QTest::keyClick(editor, Qt::Key_Return);
            // A bulleted list of two packages, plain and black.
            QTextCharFormat plain;
            // The paragraph made by Return goes on in the title's bold maroon, so weight and
            // colour are set back explicitly before the packages are typed.
            plain.setFontWeight(QFont::Normal);
            plain.setForeground(QColor(Qt::black));
            editor->setCurrentCharFormat(plain);
            // Bullets are switched on before the first package; Return inside a list item then
            // starts the next item of the same list, which is what checkDocument requires.
            e.BulletsButton->click();
            QTest::keyClicks(editor, QStringLiteral("adduser"));
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, QStringLiteral("appstream"));
            testsupport::GrabToPng(&e, QStringLiteral("assembled_rich_text_editor"));
            // Queued before the exit is triggered, because the changed text makes the editor ask.
            // Yes is the answer that hands the text to the component, which is read right after.
            answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::Yes);
            e.FileExitItem->trigger();
        });
        ASSERT_TRUE(s.ChoosePopupItem(rich, QStringLiteral("Edit")));
        EXPECT_EQ(answers.Pending(), 0);
        // The component holds what was typed, and the surface shows it.
        const QByteArray rtf = rich->GetRichText();
        ASSERT_FALSE(rtf.isEmpty());
        QTextDocument kept;
        richtext::ReadRtf(rtf, kept);
        checkDocument(kept);
        testsupport::GrabToPng(s.window, QStringLiteral("assembled_rich_text_surface"));
        answers.ExpectFileToSave(file);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileSaveAs")));
        EXPECT_TRUE(QFileInfo::exists(file));
    }
    DesignSession s;
    DialogAnswerer answers;
    answers.ExpectFileToOpen(file);
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileOpen")));
    // Opening the file builds the components anew, so the rich text is looked up by its type in
    // all bands. The search keeps the last match; the saved report had one such component placed
    // in it.
    TppCustomRichText* rich = nullptr;
    for (int i = 0; i < s.report->BandCount(); ++i)
        for (int k = 0; k < s.report->Bands(i)->ObjectCount(); ++k)
            if (auto* r = qobject_cast<TppCustomRichText*>(s.report->Bands(i)->Objects(k))) rich = r;
    ASSERT_NE(rich, nullptr);
    QTextDocument reopened;
    richtext::ReadRtf(rich->GetRichText(), reopened);
    checkDocument(reopened);
    // The editor opens on the same text; closing it unchanged asks nothing and changes nothing.
    const QByteArray before = rich->GetRichText();
    answers.ExpectModal<TppRTFEditor>([&](TppRTFEditor& e) {
        checkDocument(*e.Editor->document());
        e.FileExitItem->trigger();
    });
    s.DoubleClick(rich);
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(rich->GetRichText(), before);
}

// Follows the data from the Edit toolbar into the component, then onto the design surface and
// through the print dialog into a PDF, which is rendered and decoded by outside programs. What is
// compared at the end is therefore what a scanner would read.
TEST_F(UserPaths, a_barcode_given_its_data_in_the_designer_is_drawn_and_prints_that_data) {
    const QString data = QStringLiteral("PKG-0426");
    DesignSession s(3);
    auto* barcode = qobject_cast<TppBarCode*>(s.Place(QStringLiteral("TppBarCode"), s.report->GetBand(TppBandType::btHeader)));
    ASSERT_NE(barcode, nullptr);
    auto* box = s.window->findChild<QLineEdit*>(QStringLiteral("TextBox"));
    EXPECT_EQ(box->toolTip(), "Data to be encoded");
    typeIntoEditBox(s, data);
    EXPECT_EQ(barcode->Data(), data);
    // Configure from a double-click: no check digit, so that the symbol holds the data alone.
    DialogAnswerer answers;
    answers.ExpectModal<QDialog>([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "ppBarCodeDialog");
        auto* type = d.findChild<QComboBox*>(QStringLiteral("cbxBarCodeType"));
        EXPECT_EQ(type->currentText(), "Code 39");
        d.findChild<QCheckBox*>(QStringLiteral("ckbCalcCheckDigit"))->setChecked(false);
        d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    s.DoubleClick(barcode);
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(barcode->CalcCheckDigit());
    // On the surface: bars, not an empty frame.
    auto* control = qobject_cast<QWidget*>(barcode->DesignControl());
    const QImage surface = control->grab().toImage();
    // Counts the dark pixels along one row, a third of the way down the control. More than a fifth
    // of the width must be dark: a control 200 pixels wide needs at least 41. An empty frame would
    // cross the row only at its two sides.
    int dark = 0;
    for (int x = 0; x < surface.width(); ++x)
        if (qGray(surface.pixel(x, surface.height() / 3)) < 80) ++dark;
    EXPECT_GT(dark, surface.width() / 5);
    testsupport::GrabToPng(s.window, QStringLiteral("assembled_barcode_surface"));

    // Both dialogs of the print job are queued before the menu item is chosen. The second handler
    // presses nothing: it waits for the dialog to go by itself, so printing has ended before the
    // PDF is looked for.
    answers.ExpectModal<QDialog>([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "ppPrintDialog");
        d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    // The report asks for its progress and cancel dialog, which closes itself when the job ends.
    answers.ExpectModal<TppCancelDialog>(
        [](TppCancelDialog& d) { EXPECT_TRUE(testsupport::WaitFor([&] { return !d.isVisible(); })); });
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFilePrint")));
    EXPECT_EQ(answers.Pending(), 0);
    const QString pdf = out.filePath(QStringLiteral("printed.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    QProcess render;
    // Renders the first page only, at 300 dots per inch so that the narrow bars stay distinct. If
    // the program cannot be started, waitForFinished returns false and the test stops there.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                                              QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                              QStringLiteral("-png"), pdf, out.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    // The program adds a page number to the given name, with as many digits as the page count
    // calls for, hence the pattern. The directory is new for this test, so no image of an earlier
    // run can match.
    const QStringList images = QDir(out.path()).entryList({QStringLiteral("page*.png")});
    ASSERT_EQ(images.size(), 1);
    QProcess decode;
    decode.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), out.filePath(images.first())});
    ASSERT_TRUE(decode.waitForFinished(60000));
    // The decoder prints the symbology, a colon and the data, here "CODE-39:PKG-0426", and a line
    // end that is trimmed off. A check character in the symbol would show up as one more character
    // of data and fail the comparison.
    EXPECT_EQ(QString::fromUtf8(decode.readAllStandardOutput()).trimmed(), QStringLiteral("CODE-39:") + data);
}

TEST_F(UserPaths, a_sub_report_gets_a_tab_on_which_its_report_is_designed) {
    DesignSession s(5);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    auto* sub = qobject_cast<TppSubReport*>(s.Place(QStringLiteral("TppSubReport"), detail, 200, 2));
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->Report(), nullptr);
    auto* tabs = s.window->findChild<QTabBar*>(QStringLiteral("tbsReport"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(tabs->isVisible());
    ASSERT_EQ(tabs->count(), 2);
    // Tab 0 is the main report and tab 1 the sub-report's. The window's current report must follow
    // the tab, since the label placed next has to land in the child's detail band.
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(s.window->GetReport(), sub->Report());
    TppBand* childDetail = sub->Report()->GetBand(TppBandType::btDetail);
    ASSERT_NE(childDetail, nullptr);
    TppComponent* note = s.Place(QStringLiteral("TppLabel"), childDetail);
    ASSERT_NE(note, nullptr);
    typeIntoEditBox(s, QStringLiteral("Checked by the archive"));
    EXPECT_EQ(note->GetCaption(), "Checked by the archive");
    testsupport::GrabToPng(s.window, QStringLiteral("assembled_sub_report_tab"));
    // Back to the main report before previewing, so that the child is printed through its parent
    // and not on its own.
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(s.window->GetReport(), s.report);

    const QStringList pages = s.Preview();
    ASSERT_FALSE(pages.isEmpty());
    // The child's detail prints once under each of the five packages.
    EXPECT_EQ(TextsOf(pages.join(QLatin1Char('\n'))).count(QStringLiteral("Checked by the archive")), 5);
}

TEST_F(UserPaths, a_sub_report_given_its_drill_down_component_from_its_pop_up_prints_collapsed) {
    DesignSession s(5);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    TppComponent* package = s.Place(QStringLiteral("TppDBText"), detail, 8, 2);
    ASSERT_NE(package, nullptr);
    s.ChooseInValueBox(QStringLiteral("Package"));
    ASSERT_EQ(package->DataField(), "Package");
    auto* sub = qobject_cast<TppSubReport*>(s.Place(QStringLiteral("TppSubReport"), detail, 300, 2));
    ASSERT_NE(sub, nullptr);
    // The child's detail holds a note, written on the sub-report's tab.
    auto* tabs = s.window->findChild<QTabBar*>(QStringLiteral("tbsReport"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_NE(s.Place(QStringLiteral("TppLabel"), sub->Report()->GetBand(TppBandType::btDetail)), nullptr);
    typeIntoEditBox(s, QStringLiteral("Checked by the archive"));
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    const QStringList packages = Sql(s.dir.filePath(QStringLiteral("Packages.DB")),
                                     QStringLiteral("SELECT Package FROM \"Packages.DB\" ORDER BY No"));
    ASSERT_EQ(packages.size(), 5);

    // DrillDown...: "<None>" and the band's other components, each a user name and what it
    // shows; the package text is chosen.
    DialogAnswerer answers;
    QStringList offered;
    // Collects the offered entries in the list outside, because they are compared only after the
    // dialog has closed. Entry 0 is "<None>", so index 1 is the first real component.
    answers.ExpectModal<TppDrillDownDialog>([&](TppDrillDownDialog& d) {
        QApplication::processEvents();
        for (int i = 0; i < d.cbxSelectionList->count(); ++i) offered << d.cbxSelectionList->itemText(i);
        EXPECT_EQ(d.cbxSelectionList->currentText(), "<None>");
        d.cbxSelectionList->setCurrentIndex(1);
        testsupport::GrabToPng(&d, QStringLiteral("assembled_drill_down_dialog"));
        d.btnOK->click();
    });
    ASSERT_TRUE(s.ChoosePopupItem(sub, QStringLiteral("DrillDown")));
    EXPECT_EQ(answers.Pending(), 0);
    // The sub-report itself must not be offered, though it lies in the same band. The comparison
    // is of the whole list, so any extra entry fails.
    EXPECT_EQ(offered, QStringList({QStringLiteral("<None>"), package->UserName() + QStringLiteral(": Package")}));
    EXPECT_EQ(sub->DrillDownComponent(), package);
    TppPopupMenu* popup = s.OpenPopup(sub);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->ItemByName(QStringLiteral("DrillDown"))->isChecked());
    EXPECT_TRUE(popup->ItemByName(QStringLiteral("ExpandAll"))->isEnabled());

    // The preview prints every package and no sub-report: each is collapsed until clicked.
    QStringList texts = TextsOf(s.Preview().join(QLatin1Char('\n')));
    // The whole list is compared, so this checks two things at once: each package is printed once
    // and in order, and the note appears nowhere.
    EXPECT_EQ(texts, packages);

    // Opened again, the dialog shows the choice; "<None>" takes it away and the notes print.
    answers.ExpectModal<TppDrillDownDialog>([&](TppDrillDownDialog& d) {
        QApplication::processEvents();
        EXPECT_EQ(d.cbxSelectionList->currentIndex(), 1);
        d.cbxSelectionList->setCurrentIndex(0);
        d.btnOK->click();
    });
    ASSERT_TRUE(s.ChoosePopupItem(sub, QStringLiteral("DrillDown")));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(sub->DrillDownComponent(), nullptr);
    texts = TextsOf(s.Preview().join(QLatin1Char('\n')));
    EXPECT_EQ(texts.count(QStringLiteral("Checked by the archive")), 5);
}

TEST_F(UserPaths, shift_relative_to_from_the_pop_up_offers_the_anchors_that_make_no_loop) {
    DesignSession s(5);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    auto* notes = qobject_cast<TppMemo*>(s.Place(QStringLiteral("TppMemo"), detail, 8, 2));
    auto* more = qobject_cast<TppMemo*>(s.Place(QStringLiteral("TppMemo"), detail, 300, 2));
    ASSERT_TRUE(notes && more);
    // Opens the dialog for one memo, notes what it offers, picks the entry at aChoice and
    // confirms. An empty aPicture means no screenshot. The ASSERT inside leaves only this lambda,
    // so the checks after a call still run.
    const auto choose = [&](TppMemo* aMemo, const QStringList& aOffered, int aChoice, const QString& aPicture) {
        DialogAnswerer answers;
        QStringList offered;
        answers.ExpectModal<TppShiftDialog>([&](TppShiftDialog& d) {
            QApplication::processEvents();
            for (int i = 0; i < d.cbxSelectionList->count(); ++i) offered << d.cbxSelectionList->itemText(i);
            d.cbxSelectionList->setCurrentIndex(aChoice);
            if (!aPicture.isEmpty()) testsupport::GrabToPng(&d, aPicture);
            d.btnOK->click();
        });
        ASSERT_TRUE(s.ChoosePopupItem(aMemo, QStringLiteral("ShiftRelativeTo")));
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(offered, aOffered);
    };
    // The second memo below the first; the first then cannot go below the second.
    choose(more, {QStringLiteral("<None>"), notes->UserName()}, 1, QStringLiteral("assembled_shift_dialog"));
    EXPECT_EQ(more->ShiftRelativeTo(), notes);
    // The test sets no stretching itself: a memo that another one is anchored to has to be
    // stretching once the dialog is confirmed.
    EXPECT_TRUE(notes->Stretch());
    EXPECT_TRUE(s.OpenPopup(more)->ItemByName(QStringLiteral("ShiftRelativeTo"))->isChecked());
    // Offering the second memo here would allow a loop, with each memo waiting for the other's
    // bottom edge. Only "<None>" may be left, and confirming it must not disturb the anchor set
    // before.
    choose(notes, {QStringLiteral("<None>")}, 0, QString());
    EXPECT_EQ(notes->ShiftRelativeTo(), nullptr);
    EXPECT_EQ(more->ShiftRelativeTo(), notes);
    // The anchor is kept with the report.
    EXPECT_TRUE(s.TextForm().contains(QStringLiteral("ShiftRelativeTo = ") + notes->Name()));
}

TEST_F(UserPaths, on_the_design_surface_ctrl_a_c_and_v_select_copy_and_paste_as_the_edit_menu_does) {
    DesignSession s(5);
    QClipboard* clipboard = QApplication::clipboard();
    // Emptied first, so that any format found after Ctrl+C was put there by this copy.
    clipboard->clear();
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    ASSERT_NE(s.Place(QStringLiteral("TppLabel"), detail, 8, 2), nullptr);
    ASSERT_NE(s.Place(QStringLiteral("TppLabel"), detail, 200, 2), nullptr);
    // Placing a component may leave it selected. Starting from no selection makes the count of 2
    // the work of Ctrl+A alone.
    s.window->ClearSelection(true);
    s.window->activateWindow();
    QApplication::setActiveWindow(s.window);
    auto* keys = s.window->findChild<QLineEdit*>(QStringLiteral("KeyboardEdit"));
    ASSERT_NE(keys, nullptr);
    // The keys go to a line edit, which has its own meaning for Ctrl+A, C and V. The test shows
    // that the designer takes them first: components are selected and copied, not the text of this
    // field.
    keys->setFocus();
    QApplication::processEvents();
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(s.window->Selection().size(), 2);
    QTest::keyClick(keys, Qt::Key_C, Qt::ControlModifier);
    ASSERT_NE(clipboard->mimeData(), nullptr);
    EXPECT_FALSE(clipboard->mimeData()->formats().isEmpty());
    QTest::keyClick(keys, Qt::Key_V, Qt::ControlModifier);
    // The two labels placed above and their two pasted copies.
    EXPECT_EQ(detail->ObjectCount(), 4);
    EXPECT_EQ(keys->text(), QString());  // nothing went into the keyboard editor itself
}

TEST_F(UserPaths, a_tool_window_opens_beside_the_workspace_and_comes_back_docked_at_its_width) {
    // Lives outside both sessions, because the second one has to find the settings the first one
    // left in it.
    QTemporaryDir settingsFolder;
    const QString toolbars = QStringLiteral("mniToolbarDataTree");
    {
        DesignSession first(5, settingsFolder.path());
        // Away from the screen's corner, positions inside the window and on the screen differ, so
        // the geometry checks below would notice one being used for the other.
        first.window->move(120, 80);
        QApplication::processEvents();
        // Shown for the first time from View > Toolbars: floating inside the designer, below
        // its menu and toolbars, not over them.
        TppDataTreeWindow* tree = first.window->DataTreeWindow();
        ASSERT_NE(tree, nullptr);
        ASSERT_FALSE(tree->Visible());
        QMenu* menu = first.window->ToolbarManager()->ToolbarsMenu();
        // The menu is never popped up here, so its signal is sent by hand to let it prepare its
        // items before one is looked up.
        Q_EMIT menu->aboutToShow();
        QAction* show = menu->findChild<QAction*>(toolbars);
        ASSERT_NE(show, nullptr);
        show->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(tree->Visible());
        ASSERT_EQ(tree->DockedTo(), nullptr);
        // While the tree floats, its top-level window is the floating frame. All the rectangles
        // compared here are in screen coordinates, with the workspace's corner mapped to them
        // first.
        const QRect frame = tree->window()->frameGeometry();
        const QRect workspace(first.window->Workspace()->mapToGlobal(QPoint(0, 0)), first.window->Workspace()->size());
        const QRect designer = first.window->frameGeometry();
        EXPECT_TRUE(designer.contains(frame.topLeft())) << frame.x() << "," << frame.y();
        EXPECT_GE(frame.top(), first.window->menuBar()->mapToGlobal(QPoint(0, first.window->menuBar()->height())).y());
        EXPECT_LE(frame.left(), workspace.left() + 10);
        // Docked on the left and widened by the user.
        auto* left = first.window->findChild<TppDockSkiffrow*>(QStringLiteral("LeftDock"));
        ASSERT_NE(left, nullptr);
        tree->SetDockedTo(left);
        // Sized after docking, so that the width set is the docked one; the height is passed on as
        // it is. The 2 pixels allowed in the checks leave room for borders.
        tree->SetClientSize(QSize(260, tree->ClientSize().height()));
        QApplication::processEvents();
        EXPECT_EQ(tree->DockedTo(), left);
        EXPECT_NEAR(tree->Client()->width(), 260, 2);
        testsupport::GrabToPng(first.window, QStringLiteral("assembled_data_tree_docked"));
        // Closed before the second session starts on the same folder, which must then find the
        // docking and the width in the saved settings.
        first.window->close();
    }
    // Started again: the window is docked where it was, as wide as it was.
    DesignSession second(5, settingsFolder.path());
    TppDataTreeWindow* tree = second.window->DataTreeWindow();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->Visible());
    ASSERT_NE(tree->DockedTo(), nullptr);
    EXPECT_EQ(tree->DockedTo()->objectName(), "LeftDock");
    EXPECT_NEAR(tree->Client()->width(), 260, 2);
    // A detail band over two inches high, so that its ruler shows numbers past 0.
    second.report->GetBand(TppBandType::btDetail)->SetmmHeight(63500);
    QApplication::processEvents();
    testsupport::GrabToPng(second.window, QStringLiteral("assembled_data_tree_restored"));
    // The path is asked for while the window is still open; the file is read only after closing,
    // when it has been written again.
    const QString iniFile = second.window->SettingsFileName();
    second.window->close();
    QApplication::processEvents();
    // What the second run saved is still that width.
    settings::IniFile ini(iniFile);
    // A missing entry reads as 0, far outside the 258 to 262 that pass, so an unsaved width fails
    // as well.
    EXPECT_NEAR(ini.ReadInteger(QStringLiteral("DataTree"), QStringLiteral("ClientWidth"), 0), 260, 2);
}

TEST_F(UserPaths, a_running_total_written_in_the_calculations_dialog_is_what_the_preview_shows) {
    DesignSession s(12);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    // Placed well to the right; the filter at the end of the test relies on this to tell the
    // variable's texts from others on the page.
    auto* variable = qobject_cast<TppVariable*>(s.Place(QStringLiteral("TppVariable"), detail, 300, 0));
    ASSERT_NE(variable, nullptr);
    s.ChooseInValueBox(QStringLiteral("Integer"));
    EXPECT_EQ(variable->DataType(), TppDataType::dtInteger);

    TppPopupMenu* menu = s.OpenPopup(variable);
    ASSERT_NE(menu, nullptr);
    for (const char* item : {"DisplayFormat", "LookAhead", "Calculations", "Timing"}) {
        SCOPED_TRACE(item);
        ASSERT_NE(menu->ItemByName(QString::fromLatin1(item)), nullptr) << menu->ItemNames().join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(menu->ItemByName(QString::fromLatin1(item))->isVisible());
    }
    EXPECT_EQ(menu->ItemByName(QStringLiteral("Calculations"))->text(), "Calculations...");

    DialogAnswerer answers;
    answers.ExpectModal<TraCalcDialog>([&](TraCalcDialog& d) {
        EXPECT_EQ(d.Variable(), variable);
        // A click into the empty editor makes the handler; its body then adds the size.
        QTest::mouseClick(d.Editor()->Edit()->viewport(), Qt::LeftButton, {}, QPoint(30, 10));
        ASSERT_NE(d.Handler(), nullptr);
        // Replaces the handler's body, with %1 filled in by the pipeline's user name. Value keeps
        // its result from one package to the next, which is what makes this a running total and
        // not the size alone.
        d.Editor()->Edit()->setPlainText(QStringLiteral("  Value := Value + %1['Size'];").arg(s.pipeline->UserName()));
        testsupport::GrabToPng(&d, QStringLiteral("assembled_calculations"));
        d.btnOK->click();
    });
    ASSERT_TRUE(s.ChoosePopupItem(variable, QStringLiteral("Calculations")));
    EXPECT_EQ(answers.Pending(), 0);

    const QStringList pages = s.Preview();
    ASSERT_FALSE(pages.isEmpty());
    const QStringList sizes = Sql(s.dir.filePath(QStringLiteral("Packages.DB")),
                                  QStringLiteral("SELECT Size FROM \"Packages.DB\" ORDER BY No"));
    QStringList totals;
    int total = 0;
    // Each entry is the sum so far: sizes of 10, 20 and 5 would give 10, 30 and 35.
    for (const QString& size : sizes) totals << QString::number(total += size.toInt());
    QStringList shown;
    // Keeps the texts that start more than 50 mm from the left, where the variable stands, and
    // strips the thousands separators. As whole lists are compared, there must be one total per
    // package, and a page break may neither restart the sum nor count a package twice.
    for (const QString& page : pages)
        for (const QString& line : CommandsOf(page, QStringLiteral("Text")))
            if (origin(line).x() > 50000) shown << TextsOf(line).value(0).remove(QLatin1Char(','));
    EXPECT_EQ(shown, totals);
}

}  // namespace
}  // namespace assembled
