/*
 * Prints a list report over a package table through one search criterion and compares the text
 * that comes out with what SQL selects from the same table file. The fixture sets up the
 * criterion, page source and producer; a test then sets the criterion, queues its answer to the
 * modal search dialog, prints and reads the result back. The preview test follows the same path to
 * the screen, where a button asks for the search again. The last test uses neither report nor
 * dialog and puts single values straight to the criterion.
 */
#include "report/output/report_page_source.h"
#include "testsupport/qt_printers.h"

#include "report/model/auto_search_field.h"
#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/tests/pipeline_fixture.h"
#include "report/model/text_components.h"
#include "report/output/gui/auto_search_dialog.h"
#include "report/output/gui/output_forms.h"
#include "report/output/gui/print_preview.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/screen_device.h"
#include "report/output/tests/output_fixtures.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/units.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"

#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using outputtest::textRecords;
using testsupport::Click;

/// Rows of an SQL query over a table file, each row's columns joined by one blank.
QStringList sqlLines(const QString& file, const QString& sql) {
    // The joined form has to match what textRecords returns, as the tests compare the two lists
    // line by line.
    QStringList lines;
    for (const QStringList& row : pipeline_test::SqlRows(file, sql)) lines << row.join(QLatin1Char(' '));
    return lines;
}

/// The list report over the Debian packages table (package, section, installed size) whose
/// pipeline carries one search criterion owned by the report.
class AutoSearchReport : public outputtest::PackageListReport {
protected:
    void SetUp() override {
        PackageListReport::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        report::RegisterOutputForms();
        criterion = new TppAutoSearchField(report);
        criterion->SetDataPipelineName("plPackages");

        pages = std::make_unique<report::ReportPageSource>(report);
        producer.SetPageSource(pages.get());
        // The print and cancel dialogs are off so that an unattended run does not stop at them.
        // The search dialog stays on because the tests answer it.
        producer.SetShowPrintDialog(false);
        producer.SetShowCancelDialog(false);
        producer.SetShowAutoSearchDialog(true);
        producer.SetDeviceType("ReportTextFile");
    }

    // Leaves the show-all setting alone, so a criterion that was last printed with all values
    // keeps that until the dialog or the test clears it.
    void setCriterion(const QString& field, TppDataType type, TppSearchOperatorType op, const QString& expression) {
        criterion->SetFieldName(field);
        criterion->SetFieldAlias(field);
        criterion->SetDataType(type);
        criterion->SetSearchOperator(op);
        criterion->SetSearchExpression(expression);
    }

    /// The records SQL selects from the same table file, as the report prints them.
    QStringList selected(const QString& where) {
        // The condition goes into the statement as it stands, so it must be complete SQL; "1" is
        // passed for every record. The fixed order matters because the lists are compared by
        // position.
        return sqlLines(QDir(Path()).filePath("Packages.db"),
                        QStringLiteral("SELECT Package, Section, Size FROM \"Packages.db\" WHERE %1 ORDER BY Package").arg(where));
    }

    TppAutoSearchField* criterion = nullptr;
    std::unique_ptr<report::ReportPageSource> pages;
    // Declared after pages and so destroyed before it, which keeps the page source alive for as
    // long as the producer holds its plain pointer.
    TppProducer producer;
};

TEST_F(AutoSearchReport, the_values_entered_in_the_dialog_select_the_records_the_report_prints) {
    struct Case {
        const char* field;
        TppDataType type;
        TppSearchOperatorType op;
        QStringList typed;  ///< one value, two for a range, the items of a list
        const char* where;
    };
    using S = TppSearchOperatorType;
    const Case cases[] = {
        {"Section", TppDataType::dtString, S::soEqual, {"interpreters"}, "Section = 'interpreters'"},
        {"Package", TppDataType::dtString, S::soLike, {"lib%"}, "Package LIKE 'lib%'"},
        {"Size", TppDataType::dtInteger, S::soBetween, {"100", "500"}, "Size BETWEEN 100 AND 500"},
        {"Size", TppDataType::dtInteger, S::soGreaterThan, {"5000"}, "Size > 5000"},
        // Typed with a thousands separator, as the dialog allows.
        {"Size", TppDataType::dtInteger, S::soGreaterThan, {"12,000"}, "Size > 12000"},
        {"Size", TppDataType::dtInteger, S::soBetween, {"1,000", "2,500"}, "Size BETWEEN 1000 AND 2500"},
        {"Section", TppDataType::dtString, S::soInList, {"admin", "introspection", "perl"}, "Section IN ('admin', 'introspection', 'perl')"},
        {"Section", TppDataType::dtString, S::soNotEqual, {"devel"}, "Section <> 'devel'"},
    };
    // Gives each case a file of its own, search0.txt to search7.txt, so a case that printed
    // nothing cannot be measured against the output of the one before.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The expression starts empty, so the selection can come only from what is typed into the
        // dialog.
        setCriterion(c.field, c.type, c.op, QString());
        testsupport::DialogAnswerer answers;
        // The answer must be queued before Print, because the dialog is modal and holds Print
        // until it is closed.
        answers.ExpectModal<TppAutoSearchDialog>([&](TppAutoSearchDialog& d) {
            ASSERT_EQ(d.Panels().size(), 1u);
            TppAutoSearchPanel* panel = d.Panels().front();
            // A list is built item by item through the same edit, with a click on the add button
            // after each. The other operators read the edit as it stands when OK is clicked.
            if (c.op == S::soInList) {
                for (const QString& item : c.typed) {
                    panel->findChild<QLineEdit*>("edtValue")->setText(item);
                    Click(panel, "btnAdd");
                }
            } else {
                panel->findChild<QLineEdit*>("edtValue")->setText(c.typed.value(0));
                // The second edit is filled only if the panel has one. For a single value,
                // value(1) is past the end and gives an empty string instead of failing.
                if (auto* high = panel->findChild<QLineEdit*>("edtValue2")) high->setText(c.typed.value(1));
            }
            // A ticked box would override the typed values and print every record, as the next
            // test shows.
            panel->chkShowAll->setChecked(false);
            // Comparing addresses picks out the first case, which works because c refers to the
            // array element itself and not to a copy.
            if (&c == &cases[0]) testsupport::GrabToPng(&d, "auto_search_report_dialog");
            Click(&d, "btnOK");
        });
        const QString file = FilePath(QStringLiteral("search%1.txt").arg(n++));
        producer.SetTextFileName(file);
        producer.Print();
        const QStringList expected = selected(c.where);
        // Two empty lists would compare equal, so the condition must select at least one record
        // for the case to prove anything.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(textRecords(file), expected);
    }
}

// The four prints build on each other: the criterion is set to "admin" once, and each step starts
// from the state the step before left behind.
TEST_F(AutoSearchReport, cancel_prints_nothing_and_show_all_values_prints_every_record) {
    setCriterion("Section", TppDataType::dtString, TppSearchOperatorType::soEqual, "admin");
    {
        // The block limits the answerer to one print, so the next step queues its own answer
        // afresh.
        testsupport::DialogAnswerer answers;
        answers.ExpectModal<TppAutoSearchDialog>([](TppAutoSearchDialog& d) { Click(&d, "btnCancel"); });
        producer.SetTextFileName(FilePath("cancelled.txt"));
        producer.Print();
    }
    // The missing file shows that cancelling takes effect before any output is written, and the
    // second check that the producer is free for the next job.
    EXPECT_FALSE(QFile::exists(FilePath("cancelled.txt")));
    EXPECT_FALSE(producer.Producing());

    {
        testsupport::DialogAnswerer answers;
        answers.ExpectModal<TppAutoSearchDialog>([](TppAutoSearchDialog& d) {
            // The criterion still holds "admin" here; the ticked box has to win over it.
            d.Panels().front()->chkShowAll->setChecked(true);
            Click(&d, "btnOK");
        });
        producer.SetTextFileName(FilePath("all.txt"));
        producer.Print();
    }
    EXPECT_EQ(textRecords(FilePath("all.txt")), selected("1"));

    // Without the dialog the criterion's stored value still decides.
    criterion->SetShowAllValues(false);
    // No answer is queued for this print or the next, so both also rely on no dialog opening.
    producer.SetShowAutoSearchDialog(false);
    producer.SetTextFileName(FilePath("stored.txt"));
    producer.Print();
    EXPECT_EQ(textRecords(FilePath("stored.txt")), selected("Section = 'admin'"));

    // A program without the search form prints with the stored values instead of refusing.
    report::UnRegisterOutputForms();
    producer.SetShowAutoSearchDialog(true);
    producer.SetTextFileName(FilePath("formless.txt"));
    producer.Print();
    // Registration is not tied to the fixture, so the forms are put back for the tests that
    // follow.
    report::RegisterOutputForms();
    EXPECT_EQ(textRecords(FilePath("formless.txt")), selected("Section = 'admin'"));
}

TEST_F(AutoSearchReport, the_preview_search_button_asks_again_and_regenerates_the_pages) {
    setCriterion("Section", TppDataType::dtString, TppSearchOperatorType::soEqual, "admin");
    producer.SetDeviceType("Screen");
    // A modal preview would hold Print until it was closed; this way Print returns and the test
    // can work the open window.
    producer.SetModalPreview(false);
    {
        testsupport::DialogAnswerer answers;
        // OK on the untouched dialog keeps the stored value "admin".
        answers.ExpectModal<TppAutoSearchDialog>([](TppAutoSearchDialog& d) { Click(&d, "btnOK"); });
        producer.Print();
    }
    auto* preview = dynamic_cast<TppPrintPreview*>(producer.PreviewForm());
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->spbAutoSearch->isVisibleTo(preview));
    // The packages shown on the displayed page, in print order.
    const QStringList allPackages = sqlLines(QDir(Path()).filePath("Packages.db"), "SELECT Package FROM \"Packages.db\"");
    // Keeps only the draw texts that equal some package name, so other texts on the page drop out.
    // It is empty while no page is displayed, which the waits below rely on.
    auto packagesShown = [&] {
        QStringList out;
        TppPage* page = preview->Viewer()->ScreenDevice()->DisplayedPage();
        if (!page) return out;
        for (int i = 0; i < page->GetDrawCommandCount(); ++i)
            if (auto* t = dynamic_cast<TppDrawText*>(page->GetDrawCommand(i)); t && allPackages.contains(t->Text()))
                out << t->Text();
        return out;
    };
    // Takes each line up to its first blank, so "foo admin 12" gives "foo". This holds because the
    // package is the first column selected.
    auto packagesOf = [&](const QString& where) {
        QStringList out;
        for (const QString& line : selected(where)) out << line.section(QLatin1Char(' '), 0, 0);
        return out;
    };
    // Pages may arrive after Print has returned, so the event loop is run until one is displayed,
    // for ten seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !packagesShown().isEmpty(); }, 10000));
    QStringList shown = packagesShown();
    // Only the displayed page can be read, so it is compared with as many leading names as it
    // shows: with 20 on the page, the first 20 that SQL gives.
    EXPECT_EQ(shown, packagesOf("Section = 'admin'").mid(0, shown.size()));

    {
        testsupport::DialogAnswerer answers;
        answers.ExpectModal<TppAutoSearchDialog>([](TppAutoSearchDialog& d) {
            d.Panels().front()->findChild<QLineEdit*>("edtValue")->setText("devel");
            Click(&d, "btnOK");
        });
        Click(preview, "spbAutoSearch");
    }
    EXPECT_EQ(criterion->SearchExpression(), "devel");
    // Between the click and the new page the display may be empty or still hold the old page, so
    // the wait needs both conditions.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !packagesShown().isEmpty() && packagesShown() != shown; }, 10000));
    shown = packagesShown();
    EXPECT_EQ(shown, packagesOf("Section = 'devel'").mid(0, shown.size()));
    testsupport::GrabToPng(preview, "auto_search_report_preview");

    // Cancelled, the search leaves the pages as they are.
    {
        testsupport::DialogAnswerer answers;
        answers.ExpectModal<TppAutoSearchDialog>([](TppAutoSearchDialog& d) { Click(&d, "btnCancel"); });
        Click(preview, "spbAutoSearch");
    }
    EXPECT_EQ(criterion->SearchExpression(), "devel");
    EXPECT_EQ(packagesShown(), shown);
    // Deleted while the producer and the page source, both members of the fixture, are still
    // alive.
    delete preview;
}

TEST(AutoSearchCriterion, record_values_are_compared_as_the_database_compares_them) {
    using S = TppSearchOperatorType;
    struct Case {
        TppDataType type;
        S op;
        const char* expression;
        QVariant value;
        bool accepted;
    };
    // The text "1/1/2000" means the same day whether the day or the month is read first.
    const QDate newYear(2000, 1, 1);
    // In the integer rows, 9 is below 10 by value although "9" sorts after "10" as text. A range
    // or list is one expression with commas between its items, and the rejected 5 for not between
    // "5,10" shows that the bounds belong to the range.
    const Case cases[] = {
        {TppDataType::dtString, S::soEqual, "Admin", QString("admin"), false},  // texts are case-sensitive
        {TppDataType::dtString, S::soLike, "AD%", QString("admin"), true},     // like ignores case
        {TppDataType::dtString, S::soLike, "a_min", QString("admin"), true},
        {TppDataType::dtString, S::soNotLike, "a%", QString("devel"), true},
        {TppDataType::dtString, S::soLessThan, "b", QVariant(), false},  // a null meets no comparison
        {TppDataType::dtString, S::soNotEqual, "x", QVariant(), false},
        {TppDataType::dtString, S::soBlank, "", QString(""), true},
        {TppDataType::dtString, S::soBlank, "", QVariant(), true},
        {TppDataType::dtString, S::soNotBlank, "", QString("x"), true},
        {TppDataType::dtInteger, S::soLessThan, "10", 9, true},
        {TppDataType::dtInteger, S::soLessThan, "10", 100, false},  // by value, not as text
        {TppDataType::dtInteger, S::soNotBetween, "5,10", 11, true},
        {TppDataType::dtInteger, S::soNotBetween, "5,10", 5, false},
        {TppDataType::dtInteger, S::soNotInList, "1,2,3", 4, true},
        {TppDataType::dtDate, S::soLessThanOrEqualTo, "1/1/2000", newYear, true},
        {TppDataType::dtDate, S::soGreaterThan, "1/1/2000", newYear.addDays(1), true},
        {TppDataType::dtDate, S::soGreaterThan, "1/1/2000", newYear, false},
    };
    // The criterion gets an owner but no pipeline, as Accepts needs only its own settings and the
    // value passed in.
    TComponent owner;
    auto* field = new TppAutoSearchField(&owner);
    for (const Case& c : cases) {
        // The expression and the value go in through one arg call, so a percent sign in an
        // expression such as "AD%" cannot be taken for a place marker.
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(int(c.op)).arg(c.expression, c.value.toString()).toStdString());
        field->SetDataType(c.type);
        field->SetSearchOperator(c.op);
        field->SetSearchExpression(c.expression);
        // One criterion serves all the cases, and the previous round left this setting on, so it
        // has to be cleared before the comparison counts.
        field->SetShowAllValues(false);
        EXPECT_EQ(field->Accepts(c.value), c.accepted);
        field->SetShowAllValues(true);
        // With all values shown, even the values rejected above must pass, nulls included.
        EXPECT_TRUE(field->Accepts(c.value));
    }
}

}  // namespace
