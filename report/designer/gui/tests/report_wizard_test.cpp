// The report wizard driven through its pages over a Customer table: the report it builds (its
// stream text, its first page on the screen, its printed values against SQL over the same
// table), every layout with every style, and the page rules.

#include "report/designer/gui/report_wizard.h"
#include "testsupport/qt_printers.h"

#include "report/designer/gui/report_wizard_dialog.h"
#include "report/designer/gui/report_wizard_styles.h"
#include "report/designer/gui/wizard_pictures.h"
#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/graphic_components.h"
#include "report/model/group.h"
#include "report/model/pipeline_field.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/report_template.h"
#include "report/model/report_utils.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/output/screen_device.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "report/page/units.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"

#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/print/testing/fake_catalog.h"
#include "platform/stream/text_form.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <set>
#include "test_paths.h"

namespace {

using testsupport::Click;
using testsupport::GrabToPng;

// Reads the table file straight through SQLite and not through the db layer, so the expected
// values do not come from the code the report itself uses. Values arrive as text in the column
// order of the query; a NULL gives an empty string.
std::vector<QStringList> sqlRows(const QString& file, const QString& query) {
    std::vector<QStringList> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // A query that failed to prepare leaves st null, so no row is read and the caller gets an
    // empty result next to the failed expectation.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        rows.push_back(row);
    }
    // The statement has to go before the connection: sqlite3_close refuses to close while a
    // statement is open. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

/// Selects the items of a list with these texts (and only those).
void selectItems(QListWidget* aList, const QStringList& aTexts) {
    // A text the list does not hold is passed over without a failure, so a misspelt name shows up
    // only in later checks.
    aList->clearSelection();
    for (int i = 0; i < aList->count(); ++i)
        if (aTexts.contains(aList->item(i)->text())) aList->item(i)->setSelected(true);
}

QStringList itemsOf(const QListWidget* aList) {
    QStringList texts;
    for (int i = 0; i < aList->count(); ++i) texts << aList->item(i)->text();
    return texts;
}

/// Share of pixels whose colour differs by more than a small amount in any channel.
double differingShare(const QImage& a, const QImage& b) {
    // Images of different size cannot be compared pixel by pixel and count as wholly different.
    if (a.size() != b.size()) return 1;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The limit lets small shade differences pass, such as those at the edges of letters:
            // 200 against 240 is equal, 200 against 241 differs, and one channel is enough.
            if (std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40 || std::abs(qBlue(p) - qBlue(q)) > 40)
                ++differing;
        }
    // The width is widened to double before the multiplication, so a large page cannot overflow
    // int.
    return double(differing) / (double(a.width()) * a.height());
}

// Holds a Customer table in a temporary folder, a pipeline over it and a wizard whose callbacks
// answer from that pipeline. Tests get a report in two ways: run() drives the dialog and the
// wizard's GetReport() gives the result, while build() sets the choices on the wizard and skips
// the dialog. OnCreateReport and build() both call newReport(), which keeps the reports for
// TearDown to delete.
class ReportWizardTest : public testsupport::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        report::InitializeOutputUnit();
        report::RegisterReportClasses();
        report::RegisterPipelineClasses();
        // Fixes the pixel density, so widths, heights and rendered pages do not vary with the
        // display. At 96 pixels per inch one pixel is 25400 / 96, about 265 thousandths of a
        // millimetre, the size to set against the tolerances further down.
        report::SetScreenPixelsPerInch(96);
        report::RegisterReportWizard();
        QFile f(QStringLiteral(TEST_DATA_DIR "/customers.tsv"));
        // An ASSERT failing here skips the test body, and TearDown still runs; no report has been
        // made by then, so its loop does nothing.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) rows.push_back(QString::fromUtf8(line).split(QLatin1Char('\t')));
        // The second index sorts by State and then Company. The grouped report needs that order,
        // and the SQL it is compared with asks for the same one.
        createTable("Customer.db", {{"CustNo", db::FieldType::ftInteger, 0, true},
                                    {"Company", db::FieldType::ftString, 30, false},
                                    {"City", db::FieldType::ftString, 15, false},
                                    {"State", db::FieldType::ftString, 2, false},
                                    {"Phone", db::FieldType::ftString, 15, false}},
                    "CustNo", {{"ixState", "State;Company", {}}});
        table.SetDatabaseName(Path());
        table.SetTableName("Customer.db");
        // A group breaks where State changes from one row to the next, so unsorted rows would give
        // the same state several headers.
        table.SetIndexName("ixState");  // the report groups by state
        table.Open();
        table.StartBatch();
        int custNo = 1001;
        // Keys count up from 1001 and stay unique. A file row has its four texts in the order of
        // table fields 1 to 4, field 0 being the number, hence the i + 1 below.
        for (const QStringList& row : rows) {
            table.Append();
            table.Fields(0)->SetValue(custNo++);
            for (int i = 0; i < 4; ++i) table.Fields(i + 1)->SetValue(row.at(i));
            table.Post();
        }
        table.EndBatch(true);
        source.setObjectName("dsCustomer");
        source.SetDataSet(&table);
        pipeline = new TppDBPipeline(&form);
        pipeline->SetName("plCustomer");
        pipeline->SetUserName("Customer");
        pipeline->SetDataSource(&source);
        wizard = new TppReportWizard(&form);
        // The wizard obtains the data names, the fields of a name and the new report through these
        // callbacks. A name other than Customer gets no fields, and the report comes from
        // newReport(), so that TearDown can delete it.
        wizard->OnGetDataNames = [](QObject*, QStringList& names) { names << "Customer"; };
        wizard->OnGetFields = [this](QObject*, const QString& name, TppFieldList& fields) {
            if (name != "Customer") return;
            for (int i = 0; i < pipeline->FieldCount(); ++i) {
                TppField* field = pipeline->GetField(i);
                fields.append({field->FieldAlias(), field});
            }
        };
        wizard->OnCreateReport = [this](QObject*, const QString&, QObject*& created) {
            created = newReport();
        };
    }

    // The reports refer to the pipeline, which was created on form, so they are deleted here,
    // before the members go. The pixel density is global and is set back to 0.
    void TearDown() override {
        for (TppReport* r : reports) delete r;
        report::UnRegisterReportWizard();
        report::SetScreenPixelsPerInch(0);
    }

    void createTable(const QString& aName, std::vector<db::FieldDef> aFields, const QString& aKey,
                     std::vector<db::IndexDef> aMore = {}) {
        db::TableDef def;
        def.Fields = std::move(aFields);
        def.Indexes = {{"", aKey, db::IndexOption::ixPrimary}};
        for (const db::IndexDef& index : aMore) def.Indexes.push_back(index);
        db::CreateTableFile(Path(), aName, def, true);
    }

    // The name counts from the reports made so far, rptCustomer1, rptCustomer2 and so on, so that
    // two reports on the same form do not share one.
    TppReport* newReport() {
        auto* r = new TppReport(&form);
        r->SetName(QStringLiteral("rptCustomer%1").arg(reports.size() + 1));
        r->SetDataPipeline(pipeline);
        reports.push_back(r);
        return r;
    }

    /// Runs the wizard, the dialog driven by aDrive; answers Execute's result.
    bool run(const std::function<void(TppReportWizardDialog&)>& aDrive) {
        // Queued before Execute, which returns after the driver has closed the dialog: true for
        // Finish, false for Cancel, as the cases below expect.
        answerer.ExpectModal<TppReportWizardDialog>([aDrive](TppReportWizardDialog& d) { aDrive(d); });
        return wizard->Execute();
    }

    // Searches by field name, not by alias, so a field is still found after a test has changed its
    // alias. An unknown name gives null.
    TppField* field(const QString& aName) const {
        for (int i = 0; i < pipeline->FieldCount(); ++i)
            if (pipeline->GetField(i)->FieldName() == aName) return pipeline->GetField(i);
        return nullptr;
    }

    /// The components of a class in a band.
    template <class T>
    static std::vector<T*> componentsIn(const TppBand* aBand) {
        // A null band gives an empty list, so an absent band shows up as a wrong count and not as
        // a crash. qobject_cast accepts derived classes too, so asking for TppCustomText also
        // finds the kinds of text derived from it.
        std::vector<T*> found;
        for (int i = 0; aBand && i < aBand->ObjectCount(); ++i)
            if (auto* c = qobject_cast<T*>(aBand->Objects(i))) found.push_back(c);
        return found;
    }

    /// The first page of the report, its print date set to a fixed text.
    QImage renderPage1(TppReport* aReport) {
        // The handler paints the first page received and ignores later ones. The print date
        // changes from run to run, so its text is replaced before the device draws the page;
        // otherwise a picture comparison would depend on the clock.
        TppScreenDevice device;
        bool done = false;
        aReport->OnPageReceived = [&](TppPage& page) {
            if (done) return;
            for (int i = 0; i < page.GetDrawCommandCount(); ++i)
                if (auto* v = qobject_cast<TppDrawVar*>(page.GetDrawCommand(i)); v && v->VarType() == TppVarType::vtPrintDateTime)
                    v->SetText(QStringLiteral("11/12/2026 10:00:00"));
            device.ReceivePage(page);
            done = true;
        };
        TppPageRequest request;
        request.SetPageSetting(TppPageSettingType::psSinglePage);
        request.SetPageRequested(1);
        aReport->RequestPages(&request);
        // The handler holds references to locals of this method, so it is removed before they go
        // out of scope.
        aReport->OnPageReceived = nullptr;
        return device.Bitmap().convertToFormat(QImage::Format_RGB32);
    }

    /// Builds a report without the dialog from these choices.
    TppReport* build(const QStringList& aFields, const QStringList& aGroups, TppReportLayoutType aLayout,
                     TppReportStyleType aStyle) {
        wizard->SetDataName("Customer");
        // One wizard serves several builds in a test, so both lists are emptied before the new
        // fields go in. The field pointers come from field(), which gives null for an unknown
        // name.
        wizard->SelectedFields.clear();
        wizard->GroupFields.clear();
        for (const QString& name : aFields) wizard->SelectedFields.append({name, field(name)});
        for (const QString& name : aGroups) wizard->GroupFields.append({name, field(name)});
        wizard->Layout = aLayout;
        wizard->Style = aStyle;
        TppReport* r = newReport();
        // The default bands are in place before BuildReport fills them.
        r->CreateDefaultBands();
        wizard->Report = r;
        wizard->BuildReport();
        return r;
    }

    std::vector<QStringList> rows;  ///< company, city, state, phone
    db::Table table;
    db::DataSource source;
    TComponent form;
    TppDBPipeline* pipeline = nullptr;
    TppReportWizard* wizard = nullptr;
    std::vector<TppReport*> reports;
    testsupport::DialogAnswerer answerer;
};

/// The standard run: Company, City, State and Phone; group State; Stepped; portrait; Corporate.
void driveStandard(TppReportWizardDialog& d) {
    EXPECT_EQ(d.nbkWizard->currentIndex(), 0);
    EXPECT_EQ(d.cbxDataName->currentText(), "Customer");
    GrabToPng(&d, "report_wizard_page0_fields");
    // Moving the fields one at a time makes the order of the selected list the order of the
    // clicks.
    for (const char* name : {"Company", "City", "State", "Phone"}) {
        selectItems(d.lbxFieldsAvailable, {name});
        Click(&d, "spbSelectField");
    }
    EXPECT_EQ(itemsOf(d.lbxFieldsSelected), (QStringList{"Company", "City", "State", "Phone"}));
    GrabToPng(&d, "report_wizard_page0_selected");
    Click(&d, "btnNext");
    EXPECT_EQ(d.nbkWizard->currentIndex(), 1);
    // Grouping is offered for the selected fields, so CustNo is not in the list.
    EXPECT_EQ(itemsOf(d.lbxGroupFieldsAvailable), (QStringList{"Company", "City", "State", "Phone"}));
    selectItems(d.lbxGroupFieldsAvailable, {"State"});
    Click(&d, "spbSelectGroupField");
    EXPECT_EQ(itemsOf(d.lbxGroupFieldsSelected), (QStringList{"State"}));
    GrabToPng(&d, "report_wizard_page1_groups");
    Click(&d, "btnNext");
    // With a group chosen, Next goes from page 1 to page 3, the group layouts, and passes over
    // page 2, the layouts without groups. Without a group it is the reverse: page 2 is shown and
    // page 3 passed over.
    EXPECT_EQ(d.nbkWizard->currentIndex(), 3);
    EXPECT_TRUE(d.rdbLayoutStepped->isChecked());
    GrabToPng(&d, "report_wizard_page3_group_layouts");
    Click(&d, "btnNext");
    EXPECT_EQ(d.nbkWizard->currentIndex(), 4);
    EXPECT_EQ(d.lbxStyles->currentItem()->text(), "Corporate");
    GrabToPng(&d, "report_wizard_page4_styles");
    Click(&d, "btnNext");
    EXPECT_EQ(d.nbkWizard->currentIndex(), 5);
    EXPECT_EQ(d.edtDescription->text(), "Customer-1 Report");
    GrabToPng(&d, "report_wizard_page5_finish");
    Click(&d, "btnFinish");
}

TEST_F(ReportWizardTest, the_wizard_builds_a_grouped_customer_report_as_the_golden_files_show) {
    ASSERT_TRUE(run(driveStandard));
    TppReport* r = qobject_cast<TppReport*>(wizard->GetReport());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(wizard->GetReportName(), "Customer-1 Report");
    EXPECT_EQ(wizard->FinishAction, 1);
    EXPECT_EQ(wizard->Layout, TppReportLayoutType::rlStepped);
    ASSERT_EQ(r->GroupCount(), 1);
    EXPECT_EQ(r->Groups(0)->BreakName(), "State");
    // The state is shown in its group header, the other fields side by side in the detail
    // band under their labels in the page header; the footer has the date and page number.
    EXPECT_EQ(componentsIn<TppDBText>(r->Groups(0)->HeaderBand()).size(), 1u);
    EXPECT_EQ(componentsIn<TppDBText>(r->GetBand(TppBandType::btDetail)).size(), 3u);
    EXPECT_EQ(componentsIn<TppLabel>(r->GetBand(TppBandType::btHeader)).size(), 3u);
    EXPECT_EQ(componentsIn<TppSystemVariable>(r->GetBand(TppBandType::btFooter)).size(), 2u);
    EXPECT_EQ(componentsIn<TppLine>(r->GetBand(TppBandType::btHeader)).size(), 2u);

    // The stream text of the report.
    const QString file = FilePath("customers.rtm");
    r->Template()->SetFileName(file);
    r->Template()->SaveToFile();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(stream::ObjectBinaryToText(saved.readAll()));
    // The temporary folder may have another path in the next run, so it is replaced by a fixed
    // mark before the comparison.
    text.replace(Path(), QStringLiteral("<folder>"));
    const QString golden = QStringLiteral(TEST_DATA_DIR "/report_wizard_customers.txt");
    // With the variable set, the current output becomes the golden text and is then read back, so
    // such a run cannot fail on this comparison. The new golden file has to be checked by eye.
    if (qEnvironmentVariableIsSet("DOSSARA_UPDATE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    QFile in(golden);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "golden text missing";
    EXPECT_EQ(text, QString::fromUtf8(in.readAll()));

    // Page 1 through the screen device.
    const QImage page = renderPage1(r);
    QDir().mkpath(QStringLiteral("screenshots"));
    page.save(QStringLiteral("screenshots/report_wizard_customers_page1.png"));
    const QString goldenPicture = QStringLiteral(TEST_DATA_DIR "/report_wizard_customers_page1.png");
    if (qEnvironmentVariableIsSet("DOSSARA_UPDATE_GOLDEN")) page.save(goldenPicture);
    const QImage expected(goldenPicture);
    ASSERT_FALSE(expected.isNull()) << "golden picture missing";
    // Fewer than one pixel in a hundred may differ by more than the limit in differingShare, which
    // leaves room for small differences in how letters are drawn.
    EXPECT_LT(differingShare(page, expected.convertToFormat(QImage::Format_RGB32)), 0.01);
}

TEST_F(ReportWizardTest, the_printed_values_equal_sql_over_the_table_in_order_and_per_group) {
    ASSERT_TRUE(run(driveStandard));
    auto* r = qobject_cast<TppReport*>(wizard->GetReport());
    ASSERT_NE(r, nullptr);
    const QString pdf = FilePath("customers.pdf");
    // For its scope this replaces the printers of the machine by one fake printer that writes its
    // output to a PDF file, so the test does not depend on an installed printer. It must live
    // until Print() has returned.
    print::testing::ScopedCatalog scoped(
        [&] {
            auto catalog = std::make_unique<print::testing::FakeCatalog>();
            catalog->printers = {{QStringLiteral("Office Laser"), false}};
            catalog->defaultPrinter = QStringLiteral("Office Laser");
            print::DriverCapabilities caps;
            // The three lists are parallel: entry 0 is A4 in all of them, 2100 by 2970 tenths of a
            // millimetre, and entry 1 is Letter.
            caps.paperNames = {QStringLiteral("A4"), QStringLiteral("Letter")};
            caps.paperCodes = {9, 1};
            caps.paperSizesTenthsMm = {QSize(2100, 2970), QSize(2159, 2794)};
            catalog->capabilities[QStringLiteral("Office Laser")] = caps;
            catalog->pdfFiles[QStringLiteral("Office Laser")] = pdf;
            return catalog;
        }(),
        report::ResetPrinterList);
    TppProducer producer;
    report::ReportPageSource pages(r);
    producer.SetPageSource(&pages);
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    producer.SetDeviceType("Printer");
    producer.Print();
    QProcess p;
    // The -layout option keeps the columns of a row on one line, parted by runs of spaces, which
    // the parsing below needs; the lone dash sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString printed = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_FALSE(printed.isEmpty());

    // What SQL says: the states in order, each followed by its companies with city and phone.
    QStringList expected;
    // Starts empty, so the first row already counts as a change of state. A header line is
    // expected at each change: two rows of CA and one of CO give CA, two companies, CO, one
    // company.
    QString state;
    for (const QStringList& row : sqlRows(FilePath("Customer.db"),
                                          "SELECT State, Company, City, Phone FROM \"Customer.db\" ORDER BY State, Company")) {
        if (row.at(0) != state) expected << row.at(0);
        state = row.at(0);
        expected << QStringList{row.at(1), row.at(2), row.at(3)}.join(QLatin1Char('|'));
    }
    // The table holds five states, so five header lines come on top of one line for each row.
    ASSERT_EQ(expected.size(), 5 + int(rows.size()));
    // What was printed: a line with the state alone, or a line of company, city and phone.
    QStringList got;
    // Two or more blanks part the cells and a single one belongs to the value, so a phone number
    // such as (555) 123-4567 stays one cell.
    const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    for (const QString& line : printed.split(QLatin1Char('\n'))) {
        const QStringList cells = line.trimmed().split(gap, Qt::SkipEmptyParts);
        // Keeps just the data lines. The title, the date and the page number fall through, and so
        // does the row of labels, which has three cells but no phone number in the third.
        if (cells.size() == 1 && QRegularExpression(QStringLiteral("^[A-Z]{2}$")).match(cells.at(0)).hasMatch())
            got << cells.at(0);
        else if (cells.size() == 3 && QRegularExpression(QStringLiteral("^\\(\\d{3}\\) \\d{3}-\\d{4}$")).match(cells.at(2)).hasMatch())
            got << cells.join(QLatin1Char('|'));
    }
    // Comparing the whole lists checks the order, the grouping, and that no row is missing or
    // printed twice.
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(printed.contains(QLatin1String("Page 1")));
}

TEST_F(ReportWizardTest, every_layout_with_every_style_builds_and_renders_on_one_contact_sheet) {
    // The order matters: the first two layouts are those without groups, and the grouped flag
    // below is derived from the index.
    const TppReportLayoutType layouts[] = {
        TppReportLayoutType::rlVertical, TppReportLayoutType::rlTabular,  TppReportLayoutType::rlStepped,
        TppReportLayoutType::rlBlock,    TppReportLayoutType::rlOutline1, TppReportLayoutType::rlOutline2,
        TppReportLayoutType::rlAlignLeft1, TppReportLayoutType::rlAlignLeft2};
    const TppReportStyleType styles[] = {TppReportStyleType::rsBold,      TppReportStyleType::rsCasual,
                                         TppReportStyleType::rsCompact,   TppReportStyleType::rsCorporate,
                                         TppReportStyleType::rsFormal,    TppReportStyleType::rsSoftGray};
    const QSize cell(300, 200);
    // Six styles across and eight layouts down make 1800 by 1600 pixels.
    QImage sheet(cell.width() * 6, cell.height() * 8, QImage::Format_RGB32);
    sheet.fill(Qt::darkGray);
    QPainter painter(&sheet);
    for (int l = 0; l < 8; ++l)
        for (int s = 0; s < 6; ++s) {
            SCOPED_TRACE(ppReportLayoutClassName(layouts[l]).toStdString() + " " + ppReportStyleClassName(styles[s]).toStdString());
            const bool grouped = l >= 2;
            TppReport* r = build({"Company", "City", "State", "Phone"}, grouped ? QStringList{"State"} : QStringList{},
                                 layouts[l], styles[s]);
            // Every layout gives its labels a band and every data component lies inside its band.
            EXPECT_EQ(componentsIn<TppLabel>(r->GetBand(TppBandType::btTitle)).size(), 1u);
            for (int b = 0; b < r->BandCount(); ++b) {
                const TppBand* band = r->Bands(b);
                // The extra 1 takes up rounding in whole thousandths of a millimetre.
                for (const TppComponent* c : componentsIn<TppComponent>(band))
                    EXPECT_LE(c->mmTop() + c->mmHeight(), band->mmHeight() + 1) << c->objectName().toStdString();
            }
            const QImage page = renderPage1(r);
            ASSERT_FALSE(page.isNull());
            // The top part of the page: title, labels and the first rows.
            const QImage top = page.copy(0, 0, page.width(), page.width() * 2 / 3).scaled(cell - QSize(6, 6), Qt::KeepAspectRatio,
                                                                                       Qt::SmoothTransformation);
            // The scaled page fits a cell less 6 pixels, so an offset of 3 keeps it off its
            // neighbours. Layout 2 with style 3 goes to x 903, y 403.
            painter.drawImage(s * cell.width() + 3, l * cell.height() + 3, top);
            // Each one also at a readable size, to look at closely.
            QDir().mkpath(QStringLiteral("screenshots/report_wizard_sheet"));
            page.copy(0, 0, page.width(), page.width() / 2)
                .save(QStringLiteral("screenshots/report_wizard_sheet/%1_%2.png").arg(l).arg(s));
        }
    painter.end();
    QDir().mkpath(QStringLiteral("screenshots"));
    ASSERT_TRUE(sheet.save(QStringLiteral("screenshots/report_wizard_contact_sheet.png")));
}

TEST_F(ReportWizardTest, the_page_rules_and_the_lists_behave_as_the_cases_say) {
    // drive steers the dialog and has to close it. check looks at the report that was built; a
    // null check says that the case ends with Cancel, so run() must give false.
    struct Case {
        const char* name;
        std::function<void(TppReportWizardDialog&)> drive;
        std::function<void(TppReport*)> check;
    };
    const Case cases[] = {
        {"Finish on the first page builds a Tabular, Corporate, portrait report of the selected fields",
         [](TppReportWizardDialog& d) {
             // Both fields move with one click and keep the order of the available list. Finish is
             // then clicked on page 0, so the choices of the later pages stand as they were before
             // the dialog opened.
             selectItems(d.lbxFieldsAvailable, {"Company", "City"});
             Click(&d, "spbSelectField");
             Click(&d, "btnFinish");
         },
         [this](TppReport* r) {
             EXPECT_EQ(wizard->Layout, TppReportLayoutType::rlTabular);
             EXPECT_EQ(wizard->Style, TppReportStyleType::rsCorporate);
             EXPECT_EQ(r->PrinterSetup()->Orientation(), TPrinterOrientation::poPortrait);
             EXPECT_EQ(componentsIn<TppDBText>(r->GetBand(TppBandType::btDetail)).size(), 2u);
             const auto labels = componentsIn<TppLabel>(r->GetBand(TppBandType::btHeader));
             ASSERT_EQ(labels.size(), 2u);
             EXPECT_EQ(labels[0]->Caption(), "Company");
             EXPECT_EQ(labels[0]->Font()->Name(), "TIMES NEW ROMAN");
             EXPECT_TRUE(labels[0]->Font()->Style().Contains(paint::TFontStyle::fsBold));
         }},
        {"Finish with no field selected gives the title and the footer only",
         [](TppReportWizardDialog& d) { Click(&d, "btnFinish"); },
         [](TppReport* r) {
             EXPECT_TRUE(componentsIn<TppDBText>(r->GetBand(TppBandType::btDetail)).empty());
             EXPECT_EQ(componentsIn<TppLabel>(r->GetBand(TppBandType::btTitle)).size(), 1u);
             EXPECT_EQ(componentsIn<TppSystemVariable>(r->GetBand(TppBandType::btFooter)).size(), 2u);
             // Without column labels the page header has nothing to hold and shrinks to 0.
             EXPECT_EQ(r->GetBand(TppBandType::btHeader)->mmHeight(), 0);
         }},
        {"Next without fields says so and stays on the first page",
         [this](TppReportWizardDialog& d) {
             // Queued before the click, because the message box opens inside it.
             answerer.ExpectMessage("Fields must be selected before continuing\\.", ui::Button::Ok,
                                    ui::MessageKind::Information);
             Click(&d, "btnNext");
             EXPECT_EQ(d.nbkWizard->currentIndex(), 0);
             Click(&d, "btnCancel");
         },
         nullptr},
        {"going back to the first page discards the groups",
         [](TppReportWizardDialog& d) {
             selectItems(d.lbxFieldsAvailable, {"Company", "State"});
             Click(&d, "spbSelectField");
             Click(&d, "btnNext");
             selectItems(d.lbxGroupFieldsAvailable, {"State"});
             Click(&d, "spbSelectGroupField");
             Click(&d, "btnNext");
             EXPECT_EQ(d.nbkWizard->currentIndex(), 3);
             // Back from page 3 leads to page 1, since page 2 was passed over, and the next Back
             // to page 0 drops the groups. The second way forward then finds an empty list and
             // goes to page 2.
             Click(&d, "btnBack");
             EXPECT_EQ(d.nbkWizard->currentIndex(), 1);
             Click(&d, "btnBack");
             EXPECT_EQ(d.nbkWizard->currentIndex(), 0);
             Click(&d, "btnNext");
             EXPECT_TRUE(itemsOf(d.lbxGroupFieldsSelected).isEmpty());
             Click(&d, "btnNext");
             EXPECT_EQ(d.nbkWizard->currentIndex(), 2);
             EXPECT_TRUE(d.rdbLayoutTabular->isChecked());
             GrabToPng(&d, "report_wizard_page2_simple_layouts");
             Click(&d, "btnFinish");
         },
         [this](TppReport* r) {
             EXPECT_EQ(r->GroupCount(), 0);
             EXPECT_TRUE(wizard->GroupFields.isEmpty());
         }},
        {"a third group disables Add group",
         [](TppReportWizardDialog& d) {
             Click(&d, "spbSelectAllFields");
             Click(&d, "btnNext");
             for (const char* name : {"State", "City", "Company"}) {
                 selectItems(d.lbxGroupFieldsAvailable, {name});
                 Click(&d, "spbSelectGroupField");
             }
             // Two of the five fields are still available, so the button is off because of the
             // limit of three and not for want of fields.
             EXPECT_FALSE(d.spbSelectGroupField->isEnabled());
             EXPECT_EQ(itemsOf(d.lbxGroupFieldsSelected), (QStringList{"State", "City", "Company"}));
             // The priority moves the selected group.
             selectItems(d.lbxGroupFieldsSelected, {"Company"});
             // Makes the entry at row 2 current as well as selected. The move takes it up to row
             // 1, City drops to row 2, and the groups of the report are nested in that order.
             d.lbxGroupFieldsSelected->setCurrentRow(2);
             Click(&d, "spbMoveGroupUp");
             EXPECT_EQ(itemsOf(d.lbxGroupFieldsSelected), (QStringList{"State", "Company", "City"}));
             GrabToPng(&d, "report_wizard_page1_three_groups");
             Click(&d, "btnFinish");
         },
         [](TppReport* r) {
             ASSERT_EQ(r->GroupCount(), 3);
             EXPECT_EQ(r->Groups(0)->BreakName(), "State");
             EXPECT_EQ(r->Groups(1)->BreakName(), "Company");
             EXPECT_EQ(r->Groups(2)->BreakName(), "City");
         }},
        {"<None> empties the field lists",
         [](TppReportWizardDialog& d) {
             EXPECT_EQ(d.cbxDataName->itemText(0), "<None>");
             EXPECT_FALSE(itemsOf(d.lbxFieldsAvailable).isEmpty());
             d.cbxDataName->setCurrentIndex(0);
             // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the
             // signal is sent by hand.
             Q_EMIT d.cbxDataName->activated(0);
             EXPECT_TRUE(itemsOf(d.lbxFieldsAvailable).isEmpty());
             EXPECT_TRUE(itemsOf(d.lbxFieldsSelected).isEmpty());
             EXPECT_FALSE(d.spbSelectAllFields->isEnabled());
             Click(&d, "btnCancel");
         },
         nullptr},
        {"moving a field up swaps the two columns",
         [](TppReportWizardDialog& d) {
             selectItems(d.lbxFieldsAvailable, {"Company", "City"});
             Click(&d, "spbSelectField");
             d.lbxFieldsSelected->setCurrentRow(1);
             Click(&d, "spbMoveFieldUp");
             EXPECT_EQ(itemsOf(d.lbxFieldsSelected), (QStringList{"City", "Company"}));
             Click(&d, "btnFinish");
         },
         [](TppReport* r) {
             auto texts = componentsIn<TppDBText>(r->GetBand(TppBandType::btDetail));
             ASSERT_EQ(texts.size(), 2u);
             // The order of objects in a band need not be the order on paper, so the texts are
             // sorted by their left edge first.
             std::sort(texts.begin(), texts.end(), [](auto* a, auto* b) { return a->mmLeft() < b->mmLeft(); });
             EXPECT_EQ(texts[0]->DataField(), "City");
             EXPECT_EQ(texts[1]->DataField(), "Company");
         }},
        {"a refused name keeps the dialog open; Preview asks for a preview",
         [this](TppReportWizardDialog& d) {
             selectItems(d.lbxFieldsAvailable, {"Company"});
             Click(&d, "spbSelectField");
             int asked = 0;
             // Refuses every name but one and counts the calls. It refers to the local asked, so
             // it is taken off the wizard again before the driver ends.
             wizard->OnValidateName = [&asked](QObject*, const QString& aName, bool& aValid) {
                 ++asked;
                 aValid = aName == "Customers by state";
             };
             Click(&d, "btnFinish");
             EXPECT_TRUE(d.isVisible());
             EXPECT_EQ(asked, 1);
             // The pages shown are 0, 1, 2, 4 and 5, so four clicks reach the last one.
             for (int i = 0; i < 4; ++i) Click(&d, "btnNext");  // the group-layout page is skipped
             EXPECT_EQ(d.nbkWizard->currentIndex(), 5);
             EXPECT_FALSE(d.btnNext->isEnabled());
             d.edtDescription->setText("Customers by state");
             Click(&d, "rdbPreview");
             Click(&d, "btnFinish");
             EXPECT_EQ(asked, 2);
             wizard->OnValidateName = nullptr;
         },
         [this](TppReport*) {
             EXPECT_EQ(wizard->GetReportName(), "Customers by state");
             // 2 is the result of choosing rdbPreview; the plain Finish of the standard run leaves
             // 1.
             EXPECT_EQ(wizard->FinishAction, 2);
         }},
        {"an outline layout left without groups becomes Tabular and its labels keep a band",
         [](TppReportWizardDialog& d) {
             selectItems(d.lbxFieldsAvailable, {"Company", "State"});
             Click(&d, "spbSelectField");
             Click(&d, "btnNext");
             selectItems(d.lbxGroupFieldsAvailable, {"State"});
             Click(&d, "spbSelectGroupField");
             Click(&d, "btnNext");
             // The layout is chosen while a group exists, then the group is taken away on page 1
             // and Finish is clicked there, so the page of simple layouts is not shown. The wizard
             // itself has to replace the outline layout.
             Click(&d, "rdbLayoutOutline1");
             Click(&d, "btnBack");
             selectItems(d.lbxGroupFieldsSelected, {"State"});
             Click(&d, "spbDeselectGroupField");
             Click(&d, "btnFinish");
         },
         [this](TppReport* r) {
             EXPECT_EQ(wizard->Layout, TppReportLayoutType::rlTabular);
             EXPECT_EQ(componentsIn<TppLabel>(r->GetBand(TppBandType::btHeader)).size(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one wizard, which keeps its choices from one Execute to the next, so
        // both are set back before each case.
        wizard->SetLayout(TppReportLayoutType::rlTabular);
        wizard->SetDataName("Customer");  // "<None>", once chosen, would be chosen again
        const bool finished = run(c.drive);
        EXPECT_EQ(finished, c.check != nullptr);
        if (c.check) {
            auto* r = qobject_cast<TppReport*>(wizard->GetReport());
            ASSERT_NE(r, nullptr);
            c.check(r);
        }
    }
}

TEST_F(ReportWizardTest, columns_fit_the_page_and_right_aligned_values_end_flush_with_their_labels) {
    // Eight fields of display width 40 do not fit a portrait page side by side.
    std::vector<db::FieldDef> wide;
    QStringList names;
    for (int i = 1; i <= 8; ++i) {
        names << QStringLiteral("Text%1").arg(i);
        wide.push_back({names.last(), db::FieldType::ftString, 40, i == 1});
    }
    createTable("Wide.db", wide, "Text1");
    db::Table wideTable;
    wideTable.SetDatabaseName(Path());
    wideTable.SetTableName("Wide.db");
    wideTable.Open();
    for (int row = 1; row <= 2; ++row) {
        wideTable.Append();
        for (int i = 0; i < 8; ++i) wideTable.Fields(i)->SetValue(QStringLiteral("Row %1 text %2").arg(row).arg(i + 1));
        wideTable.Post();
    }
    db::DataSource wideSource;
    wideSource.SetDataSet(&wideTable);
    // The pipeline is turned to the wide table for this part and set back to Customer below,
    // before the CustNo checks and before wideSource is destroyed.
    pipeline->SetDataSource(&wideSource);
    // Pairs the setting with its expected result: without adjusting, the columns run over onto
    // further rows; with it, they are narrowed until they share one row.
    struct Row {
        bool adjust;
        bool oneRow;
    } rows8[] = {{false, false}, {true, true}};
    for (const Row& row : rows8) {
        SCOPED_TRACE(row.adjust ? "adjusted" : "not adjusted");
        wizard->AdjustFieldWidths = row.adjust;
        TppReport* r = build(names, {}, TppReportLayoutType::rlTabular, TppReportStyleType::rsCorporate);
        const auto texts = componentsIn<TppDBText>(r->GetBand(TppBandType::btDetail));
        ASSERT_EQ(texts.size(), 8u);
        // The distinct top edges tell the number of rows: a single value means that all eight
        // texts stand side by side.
        std::set<int> tops;
        for (const TppDBText* t : texts) {
            tops.insert(t->mmTop());
            // The slack of 1400 thousandths of a millimetre is about five screen pixels.
            EXPECT_LE(t->mmLeft() + t->mmWidth(), r->GetBand(TppBandType::btDetail)->mmWidth() + 1400);
        }
        EXPECT_EQ(tops.size() == 1, row.oneRow);
    }
    // A heading wider than its narrowed column wraps onto the lines it needs, all inside its
    // band: the design and the preview show it whole, in every layout and style.
    ASSERT_NE(field("Text2"), nullptr);
    // The alias becomes the heading, and these two are long enough to need wrapping over a
    // narrowed column. field() still finds both fields afterwards, as it goes by name.
    field("Text2")->SetFieldAlias(QStringLiteral("Installed size (KiB)"));
    field("Text3")->SetFieldAlias(QStringLiteral("Installed Size in Kilobytes"));
    wizard->AdjustFieldWidths = true;
    const TppReportLayoutType layouts[] = {TppReportLayoutType::rlTabular,  TppReportLayoutType::rlStepped,
                                           TppReportLayoutType::rlBlock,    TppReportLayoutType::rlOutline1,
                                           TppReportLayoutType::rlOutline2, TppReportLayoutType::rlAlignLeft1,
                                           TppReportLayoutType::rlAlignLeft2};
    const TppReportStyleType styles[] = {TppReportStyleType::rsBold,      TppReportStyleType::rsCasual,
                                         TppReportStyleType::rsCompact,   TppReportStyleType::rsCorporate,
                                         TppReportStyleType::rsFormal,    TppReportStyleType::rsSoftGray};
    // Every layout in one style, every style in one layout.
    std::vector<std::pair<TppReportLayoutType, TppReportStyleType>> builds;
    // Seven layouts in Corporate and the five other styles in Tabular make 12 builds, where all
    // pairs would be 42.
    for (const TppReportLayoutType layout : layouts) builds.emplace_back(layout, TppReportStyleType::rsCorporate);
    for (const TppReportStyleType style : styles)
        if (style != TppReportStyleType::rsCorporate) builds.emplace_back(TppReportLayoutType::rlTabular, style);
    // Counts wrapped headings, so that the check after the loop can tell whether the wrapping
    // branch was reached at all.
    int wrapped = 0;
    for (const auto& [layout, style] : builds) {
            SCOPED_TRACE(ppReportLayoutClassName(layout).toStdString() + " " + std::to_string(int(style)));
            // Every layout in the list except Tabular is a grouped one and gets Text8 as its
            // group.
            const QStringList groups = layout == TppReportLayoutType::rlTabular ? QStringList{} : QStringList{"Text8"};
            TppReport* r = build(names, groups, layout, style);
            std::vector<TppLabel*> labels;
            for (int b = 0; b < r->BandCount(); ++b) {
                TppBand* band = r->Bands(b);
                for (TppLabel* l : componentsIn<TppLabel>(band)) {
                    if (!l->Caption().startsWith(QLatin1String("Installed")) && !l->Caption().startsWith(QLatin1String("Text")))
                        continue;  // titles and captions of the style
                    labels.push_back(l);
                    SCOPED_TRACE(l->Caption().toStdString());
                    // A heading that does not wrap must fit the width in one line; the extra pixel
                    // allows for rounding.
                    if (!l->WordWrap()) {
                        EXPECT_LE(l->CaptionSize().width(), l->spWidth() + 1);
                    }
                    EXPECT_LE(l->mmTop() + l->mmHeight(), band->mmHeight());
                    // Lengths read back in whole pixels may come one short.
                    if (l->WordWrap()) {
                        ++wrapped;
                        EXPECT_GE(l->spHeight() + 1, l->CaptionSize().height());
                    }
                }
            }
            // Eight fields less the group field, which may go without a heading, leave seven;
            // fewer would mean that headings are absent or that the prefix test above passed them
            // over.
            ASSERT_GE(labels.size(), 7u);
            // The first page prints every heading, a wrapped one on its lines.
            QStringList printed;
            bool done = false;
            // Reads the draw commands rather than a picture, because the text on the page has to
            // be compared word for word. The handler takes the first page and is removed after the
            // request, as it refers to locals.
            r->OnPageReceived = [&](TppPage& page) {
                if (done) return;
                done = true;
                for (int i = 0; i < page.GetDrawCommandCount(); ++i)
                    if (auto* t = qobject_cast<TppDrawText*>(page.GetDrawCommand(i)))
                        // What the devices draw: a word-wrapped text's lines.
                        printed << (t->WordWrap() ? t->WrappedText().join(u' ') : t->Text());
            };
            TppPageRequest request;
            request.SetPageSetting(TppPageSettingType::psSinglePage);
            request.SetPageRequested(1);
            r->RequestPages(&request);
            r->OnPageReceived = nullptr;
            ASSERT_TRUE(done);
            if (layout == TppReportLayoutType::rlTabular && style == TppReportStyleType::rsCorporate) {
                QDir().mkpath(QStringLiteral("screenshots"));
                renderPage1(r).save(QStringLiteral("screenshots/report_wizard_wrapped_heading_page1.png"));
            }
            for (TppLabel* l : labels) {
                SCOPED_TRACE(l->Caption().toStdString());
                // The joined lines and the caption may differ in blanks, so both are simplified:
                // "Installed Size in" and "Kilobytes" on two lines equal "Installed Size in
                // Kilobytes".
                const QString words = l->Caption().simplified();
                EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [&](const QString& p) { return p.simplified() == words; }))
                    << printed.join(u'|').toStdString();
            }
            // Stops after the first build that fails, which keeps the log to one layout and style.
            if (HasFailure()) return;
        }
    EXPECT_GT(wrapped, 0);
    pipeline->SetDataSource(&source);

    // A right-aligned number under a wider label ends where the label ends.
    field("CustNo")->SetFieldAlias(QStringLiteral("Customer Number"));
    field("CustNo")->SetAlignment(TAlignment::taRightJustify);
    wizard->AdjustFieldWidths = true;
    TppReport* r = build({"CustNo", "Company"}, {}, TppReportLayoutType::rlTabular, TppReportStyleType::rsBold);
    const auto texts = componentsIn<TppDBText>(r->GetBand(TppBandType::btDetail));
    const auto labels = componentsIn<TppLabel>(r->GetBand(TppBandType::btHeader));
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_EQ(labels.size(), 2u);
    const TppDBText* number = texts[0]->DataField() == "CustNo" ? texts[0] : texts[1];
    const TppLabel* label = labels[0]->Caption() == "Customer Number" ? labels[0] : labels[1];
    EXPECT_EQ(number->Alignment(), TAlignment::taRightJustify);
    EXPECT_EQ(label->Alignment(), TAlignment::taRightJustify);
    // Without a difference in width, equal left edges would make the right edges meet anyway and
    // the check below would prove nothing.
    ASSERT_LT(number->mmWidth(), label->mmWidth());
    // Within one screen pixel (265 mm-thousandths).
    EXPECT_NEAR(number->mmLeft() + number->mmWidth(), label->mmLeft() + label->mmWidth(), 265);
}

TEST_F(ReportWizardTest, the_styles_and_layouts_set_their_bands_as_their_tables_say) {
    TppReport* r = build({"Company", "State"}, {"State"}, TppReportLayoutType::rlOutline2, TppReportStyleType::rsSoftGray);
    // Soft Gray: the title and the footer get a silver shape of their size behind everything.
    for (TppBandType type : {TppBandType::btTitle, TppBandType::btFooter}) {
        const TppBand* band = r->GetBand(type);
        ASSERT_GT(band->ObjectCount(), 0);
        // Object 0 is painted first, so the shape lies behind the texts, and these must be
        // transparent for the silver to show through.
        const auto* shape = qobject_cast<const TppShape*>(band->Objects(0));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->Brush().Color, paint::clSilver);
        EXPECT_TRUE(shape->objectName().isEmpty());
        for (const TppCustomText* t : componentsIn<TppCustomText>(band)) EXPECT_TRUE(t->Transparent());
    }
    // Outline 2 with one group: its header is the innermost one (a line above), with the group
    // field and, below it, the column labels.
    const TppBand* header = r->Groups(0)->HeaderBand();
    EXPECT_EQ(componentsIn<TppDBText>(header).size(), 1u);
    // State appears as a value in this header, so Company is the one column that needs a label
    // there.
    EXPECT_EQ(componentsIn<TppLabel>(header).size(), 1u);
    const TppLabel* label = componentsIn<TppLabel>(header).front();
    const TppDBText* state = componentsIn<TppDBText>(header).front();
    EXPECT_GT(label->mmTop(), state->mmTop() + state->mmHeight());
    EXPECT_EQ(componentsIn<TppLine>(header).size(), 1u);
    // Group footers stay empty and end with height 0.
    EXPECT_EQ(r->Groups(0)->FooterBand()->mmHeight(), 0);

    // Block: boxes tile each row of the detail band from left 2.
    TppReport* block = build({"Company", "City", "State"}, {"State"}, TppReportLayoutType::rlBlock, TppReportStyleType::rsFormal);
    const auto boxes = componentsIn<TppShape>(block->GetBand(TppBandType::btDetail));
    ASSERT_EQ(boxes.size(), 3u);  // Block keeps the group field in the detail band
    int left = 2;
    std::vector<const TppShape*> sorted(boxes.begin(), boxes.end());
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->spLeft() < b->spLeft(); });
    // A box starts on the last pixel of the one before it, so neighbours share a border line: a
    // box at 2 with width 100 puts the next at 101. Starting from the real edge each time keeps
    // rounding from adding up.
    for (const TppShape* box : sorted) {
        EXPECT_NEAR(box->spLeft(), left, 1);
        left = box->spLeft() + box->spWidth() - 1;
    }
}

TEST_F(ReportWizardTest, a_child_report_puts_its_labels_in_the_title_band_and_its_footer_in_the_summary) {
    // Made without newReport(), so TearDown does not know it and the test deletes it at the end.
    auto* child = new TppChildReport(&form);
    child->SetName("rptChild");
    child->SetDataPipeline(pipeline);
    child->CreateDefaultBands();
    // A page header and footer, which a child report does not print: the wizard frees them.
    for (TppBand* band : std::initializer_list<TppBand*>{new TppHeaderBand(&form), new TppFooterBand(&form)}) band->SetReport(child);
    // Confirms that the header was really there, so its absence after BuildReport is the wizard's
    // work.
    ASSERT_NE(child->GetBand(TppBandType::btHeader), nullptr);
    wizard->SetDataName("Customer");
    // Sets the choices that build() would set, but for a report of another class.
    wizard->SelectedFields = {{"Company", field("Company")}, {"City", field("City")}};
    wizard->GroupFields.clear();
    wizard->Layout = TppReportLayoutType::rlTabular;
    wizard->Style = TppReportStyleType::rsCasual;
    wizard->Report = child;
    wizard->BuildReport();
    EXPECT_EQ(child->GetBand(TppBandType::btHeader), nullptr);
    EXPECT_EQ(child->GetBand(TppBandType::btFooter), nullptr);
    const TppBand* title = child->GetBand(TppBandType::btTitle);
    const TppBand* summary = child->GetBand(TppBandType::btSummary);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(componentsIn<TppSystemVariable>(summary).size(), 2u);
    // The title label at top 5, the column labels below it at top 41.
    const auto labels = componentsIn<TppLabel>(title);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->Caption(), "Customer");
    EXPECT_NEAR(labels[1]->spTop(), 41, 1);
    EXPECT_NEAR(labels[2]->spTop(), 41, 1);
    // The child's title band is its page head: a line below the labels.
    EXPECT_EQ(componentsIn<TppLine>(title).size(), 1u);
    delete child;
}

TEST_F(ReportWizardTest, the_field_routines_make_sized_components_labels_and_borders) {
    TppReport* r = newReport();
    r->CreateDefaultBands();
    TppBand* detail = r->GetBand(TppBandType::btDetail);
    TppFont font;
    font.SetName("ARIAL");
    font.SetSize(10);
    TppComponent* company = ppCreateFieldComponent(r, detail, field("Company"), &font);
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->metaObject(), &TppDBText::staticMetaObject);
    EXPECT_EQ(company->DataField(), "Company");
    EXPECT_TRUE(company->Transparent());
    EXPECT_EQ(company->Font()->Name(), "ARIAL");
    // The width allows for a full field of wide letters: with a display width of 30 and an O of 10
    // pixels it is 30 * 10 + 4 = 304.
    EXPECT_EQ(company->spWidth(), pipeline->GetFieldDisplayWidth("Company") * ppGetTextWidth(font.Font(), "O") + 4);
    EXPECT_EQ(company->spHeight(), ppGetTextHeight(font.Font(), "W"));
    // The field remembers the component made for it in its property Component.
    EXPECT_EQ(field("Company")->property("Component").value<QObject*>(), company);
    TppLabel* label = ppCreateFieldLabel(r, detail, field("Company"), &font);
    EXPECT_EQ(label->Caption(), "Company");
    // A label is sized by its caption, not by the display width of the field, so it may be
    // narrower or wider than the values under it.
    EXPECT_EQ(label->spWidth(), ppGetTextWidth(font.Font(), "Company") + 4);
    // The border takes its place from the component, so this is set first: 40 and 20 give a border
    // at 38 and 18, which becomes object 0 and so lies behind the text.
    company->SetspLeft(40);
    company->SetspTop(20);
    TppShape* border = ppCreateBorderShape(r, company);
    EXPECT_EQ(border->spLeft(), company->spLeft() - 2);
    EXPECT_EQ(border->spTop(), company->spTop() - 2);
    EXPECT_EQ(detail->Objects(0), border);
    // Memo and graphic are compared with the function's own answers, so the two name checks after
    // the loop are what ties them to particular classes. Graphic has to give the same class as
    // BLOB.
    const struct {
        TppDataType type;
        TClass made;
    } classes[] = {{TppDataType::dtString, &TppDBText::staticMetaObject},
                   {TppDataType::dtInteger, &TppDBText::staticMetaObject},
                   {TppDataType::dtMemo, ppGetDataComponentClass(TppDataType::dtMemo)},
                   {TppDataType::dtGraphic, ppGetDataComponentClass(TppDataType::dtBLOB)}};
    for (const auto& c : classes) EXPECT_EQ(ppGetDataComponentClass(c.type), c.made);
    EXPECT_STREQ(ppGetDataComponentClass(TppDataType::dtMemo)->className(), "TppDBMemo");
    EXPECT_STREQ(ppGetDataComponentClass(TppDataType::dtBLOB)->className(), "TppDBImage");
}

TEST(WizardPictures, the_pictures_have_their_sizes_and_the_groups_picture_nests_its_brackets) {
    QDir().mkpath(QStringLiteral("screenshots"));
    // Eight pictures of 225 across give 1800; two rows of 201 and the groups pictures of 265 below
    // them give a height of 667.
    QImage sheet(225 * 8, 201 * 2 + 265, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int l = 0; l < 8; ++l) {
        // The cast relies on the layout values running from 0 to 7 without gaps, as the one below
        // does for the styles from 0 to 5.
        const QImage picture = ppLayoutPicture(TppReportLayoutType(l));
        EXPECT_EQ(picture.size(), QSize(225, 201));
        p.drawImage(225 * l, 0, picture);
    }
    for (int s = 0; s < 6; ++s) {
        const QImage picture = ppStylePicture(TppReportStyleType(s));
        EXPECT_EQ(picture.size(), QSize(225, 201));
        p.drawImage(225 * s, 201, picture);
    }
    const QImage none = ppGroupsPicture({}, {"Company", "City", "State", "Phone"});
    const QImage three = ppGroupsPicture({"State", "City", "Company"}, {"Phone"});
    EXPECT_EQ(three.size(), QSize(239, 265));
    // Blue brackets only where groups are.
    auto blue = [](const QImage& i) {
        // Counts pure blue only, so a blended shade does not add to the number.
        int n = 0;
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x) n += i.pixel(x, y) == qRgb(0, 0, 255);
        return n;
    };
    EXPECT_EQ(blue(none), 0);
    EXPECT_GT(blue(three), 300);
    EXPECT_EQ(three.pixel(16, 100), qRgb(0, 0, 255));  // the first bracket's side
    EXPECT_EQ(three.pixel(23, 100), qRgb(0, 0, 255));  // the second, 7 to the right
    p.drawImage(0, 402, none);
    p.drawImage(239, 402, three);
    TppAutoLayoutBitmap tabular;
    TppAutoLayoutBitmap vertical;
    vertical.Tabular = false;
    vertical.FrameFields = true;
    QImage a, b;
    tabular.DrawToBitmap(&a);
    vertical.DrawToBitmap(&b);
    EXPECT_EQ(a.size(), QSize(210, 145));
    // The two groups pictures take up 2 * 239 = 478 pixels, so the next one starts at 480.
    p.drawImage(480, 402, a);
    p.drawImage(700, 402, b);
    p.drawImage(920, 402, ppCreateMetaBitmap([] { return std::make_unique<TppWizardFieldsBitmap>(); }));
    p.drawImage(1100, 402, ppCreateMetaBitmap([] { return std::make_unique<TppPortraitBitmap>(); }));
    p.drawImage(1140, 402, ppCreateMetaBitmap([] { return std::make_unique<TppLandscapeBitmap>(); }));
    p.end();
    EXPECT_TRUE(sheet.save(QStringLiteral("screenshots/report_wizard_pictures.png")));
}

}  // namespace
