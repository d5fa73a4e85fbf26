/*
 * Runs a whole report over rows held in memory and checks the pages its engine makes. A fixture
 * builds one grouped package list whose page handler turns a received page into text, and a test
 * edits that report, requests pages and compares the texts with stored ones, with figures worked
 * out from the rows, or with another run. Pages stay with the engine between requests, so a test
 * that changes rows or pictures directly has to reset the report or invalidate the engine before
 * it asks again. Other tests check the engine's state after an error, a cancelled run or a
 * pipeline freed early.
 */
#include "report/model/engine.h"

#include "report/model/band_classes.h"
#include "report/model/errors.h"
#include "report/model/graphic_components.h"
#include "report/model/image_components.h"
#include "report/model/group.h"
#include "report/model/record_traversal.h"
#include "report/model/report.h"
#include "report/model/tests/report_fixtures.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/model/text_components.h"
#include "report/page/page.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <functional>
#include <map>
#include "test_paths.h"

using namespace reporttest;

namespace {

/// A pipeline over rows held in memory (section, package, installed size), walked by the
/// engine through the record-traversal interface.
class TppListPipeline : public TppDataPipeline, public report::RecordTraversal {
    Q_OBJECT
public:
    // The set keeps bare addresses. Membership is tested by comparing pointers, without reading
    // the object behind them.
    Q_INVOKABLE explicit TppListPipeline(TComponent* AOwner = nullptr) : TppDataPipeline(AOwner) { alive().insert(this); }
    ~TppListPipeline() override { alive().remove(this); }
    /// The pipelines not yet freed, and how often a freed one was closed.
    static QSet<const void*>& alive() {
        static QSet<const void*> set;
        return set;
    }
    // Shared by all pipelines of the process and not set back between tests, so a test compares it
    // with a value taken beforehand.
    inline static int closedAfterFree = 0;
    bool GetActive() const override { return true; }
    // A name outside kFields and "Icon", such as "Weight", is answered as dtNotKnown.
    TppDataType GetFieldDataType(const QString& f) const override {
        if (f == QLatin1String("Icon")) return TppDataType::dtGraphic;
        return kFields.contains(f) ? TppDataType::dtString : TppDataType::dtNotKnown;
    }
    QVariant GetFieldValue(const QString& f) const override {
        // This check comes before the range check, so the chosen field throws even when there is
        // no current record, and it need not be listed in kFields.
        if (f == unreadable) throw EDataError(QStringLiteral("Field %1 cannot be read.").arg(f));
        if (m_index < 0 || m_index >= int(rows.size())) return {};
        if (f == QLatin1String("Icon")) return {};  // a picture field has no value: its picture is read
        // The place of the name in kFields is the column of the row. An unlisted name gives index
        // -1, for which value() answers an empty string instead of reading out of range.
        return rows.at(size_t(m_index)).value(kFields.indexOf(f));
    }
    QByteArray GetFieldAsPicture(const QString& f) const override {
        if (f != QLatin1String("Icon") || m_index < 0 || m_index >= int(rows.size())) return {};
        // A record without an entry gives an empty array, which stands for "no picture" and
        // differs from bytes that cannot be read as an image.
        return icons.value(m_index);
    }
    void OpenTraversal() override { m_index = 0; }
    void CloseTraversal() override {
        if (!alive().contains(this)) ++closedAfterFree;
    }
    // With no rows this is true straight after opening, since 0 >= 0.
    bool AtEnd() const override { return m_index >= int(rows.size()); }
    void First() override { m_index = 0; }
    // The index stops at one past the last row. With three rows it goes 0, 1, 2, 3 and stays at 3,
    // where AtEnd() holds and field reads answer nothing; Prior() from there returns to row 2.
    void Next() override { m_index = std::min(m_index + 1, int(rows.size())); }
    void Prior() override { m_index = std::max(m_index - 1, 0); }
    // A bookmark is the plain row index, so it is good only while the rows keep their order.
    int Bookmark() const override { return m_index; }
    using TppDataPipeline::GotoBookmark;
    // Stored as given; GetFieldValue() and GetFieldAsPicture() check the range when they read.
    void GotoBookmark(int b) override { m_index = b; }

    std::vector<QStringList> rows;
    QHash<int, QByteArray> icons;  ///< the picture field of some records
    QString unreadable;            ///< a field whose every read fails with a data error
    // The order must match the columns of each row: 0 is the section, 1 the package and 2 the
    // size.
    inline static const QStringList kFields = {QStringLiteral("Section"), QStringLiteral("Package"), QStringLiteral("Size")};

private:
    int m_index = 0;
};

/// A package list grouped by section: a title on its own page, a header that is left off
/// the last page, a page style on page 2, a group with a new-page threshold, a detail of
/// data texts, a shape and a line, a footer and a summary.
struct PackageReport {
    // Owner of the pipeline, the report and the group, which is why the struct has no destructor
    // of its own. The raw pointers below only refer to what the form owns.
    TComponent form;
    TppListPipeline* packages = new TppListPipeline(&form);
    TppReport* report = new TppReport(&form);
    TppGroup* section = nullptr;
    std::vector<QString> dumps;

    PackageReport() {
        packages->SetName("plPackages");
        packages->rows = packageRows();
        report->SetName("rptPackages");
        report->SetDataPipeline(packages);
        auto* title = addBand<TppTitleBand>(report, "ppTitleBand1", 20000);
        // The title takes the first page for itself, so the list starts on page 2, at index 1 of
        // the dumps.
        title->SetNewPage(true);
        place<TppLabel>(title, "ppTitle", 0, 5000, 8000, 120000)->SetCaption("Installed packages by section");
        auto* header = addBand<TppHeaderBand>(report, "ppHeaderBand1", 10000);
        header->SetPrintOnLastPage(false);
        place<TppLabel>(header, "ppHeading", 0, 0, 5000, 60000)->SetCaption("Package");
        place<TppLine>(header, "ppHeadLine", 0, 6000, 1000, 203200)->SetPosition(TppLinePositionType::lpBottom);
        auto* style = addBand<TppPageStyle>(report, "ppPageStyle1", 30000);
        // The watermark is the only shape in the report, so the word "Shape" in a dump tells
        // whether the page style was printed on that page.
        style->SetValidPages("2");
        place<TppShape>(style, "ppWatermark", 50000, 0, 30000, 100000)->SetShape(TShapeType::stRoundRect);
        auto* detail = addBand<TppDetailBand>(report, "ppDetailBand1", 6000);
        auto* name = place<TppDBText>(detail, "ppName", 10000, 500, 5000, 80000);
        name->SetDataPipeline(packages);
        name->SetDataField("Package");
        auto* size = place<TppDBText>(detail, "ppSize", 100000, 500, 5000, 30000);
        size->SetDataPipeline(packages);
        size->SetDataField("Size");
        size->SetAlignment(TAlignment::taRightJustify);
        auto* footer = addBand<TppFooterBand>(report, "ppFooterBand1", 8000);
        place<TppLabel>(footer, "ppFooterText", 0, 1000, 5000, 60000)->SetCaption("Dossara package list");
        auto* summary = addBand<TppSummaryBand>(report, "ppSummaryBand1", 12000);
        place<TppLabel>(summary, "ppEnd", 0, 2000, 5000, 60000)->SetCaption("End of list");
        section = new TppGroup(&form);
        section->SetName("ppSectionGroup");
        section->SetReport(report);
        section->SetDataPipeline(packages);
        // A change in this field starts a new group. Rows of one section must therefore stand
        // together: a section coming back later would print a second header.
        section->SetBreakName("Section");
        section->SetmmNewPageThreshold(60000);
        section->HeaderBand()->SetmmHeight(9000);
        auto* sectionName = place<TppDBText>(section->HeaderBand(), "ppSectionName", 0, 1000, 6000, 80000);
        sectionName->SetDataPipeline(packages);
        sectionName->SetDataField("Section");
        sectionName->Font()->SetStyle({paint::TFontStyle::fsBold});
        section->FooterBand()->SetmmHeight(7000);
        // Shows the same field as ppName in the detail, so the name of a section's last package is
        // expected twice in the output, while other packages appear once.
        auto* last = place<TppDBText>(section->FooterBand(), "ppLastInSection", 10000, 1000, 5000, 80000);
        last->SetDataPipeline(packages);
        last->SetDataField("Package");
        // The page is turned into text at once, so later comparisons do not depend on the page
        // object. The handler captures this, so the fixture must stay at its address while the
        // report can still send pages.
        report->OnPageReceived = [this](TppPage& page) { dumps.push_back(dump(page)); };
    }

    QString dump(const TppPage& page) const {
        return dumpPage(report, page);
    }

    /// Requests pages and answers their dumps in the order received.
    std::vector<QString> request(TppPageSettingType setting, int page = 0, QStringList list = {}) {
        // Without clearing, the answer would also hold the pages of earlier requests. The result
        // is returned as a copy, so a test can keep it while it requests again.
        dumps.clear();
        requestPages(report, setting, page, list);
        return dumps;
    }
};

}  // namespace

TEST_F(ReportTest, a_grouped_package_list_makes_its_pages_band_by_band) {
    PackageReport r;
    const std::vector<QString> pages = r.request(TppPageSettingType::psAll);
    // The checks below read pages[1] and pages[2], so fewer than three pages must end the test
    // here.
    ASSERT_GE(pages.size(), 3u);
    QString all;
    for (const QString& p : pages) all += p;
    expectGolden(all, QStringLiteral("package_list.pages"));

    // Checked against the data directly: every package once, every section header once,
    // each section footer showing the section's last package.
    std::map<QString, QString> lastOfSection;
    QStringList packagesInOrder;
    for (const QStringList& row : r.packages->rows) {
        // Later rows overwrite earlier ones, so the entry left for a section is the last package
        // in row order.
        lastOfSection[row[0]] = row[1];
        packagesInOrder << row[1];
    }
    QStringList texts;
    for (const QString& p : pages) texts << textsOf(p);
    // At least once, not exactly once, because the last package of a section is repeated in the
    // group footer.
    for (const QString& package : packagesInOrder) EXPECT_GE(texts.count(package), 1) << package.toStdString();
    for (const auto& [sectionName, last] : lastOfSection) {
        EXPECT_EQ(texts.count(sectionName), 1) << sectionName.toStdString();
        EXPECT_EQ(texts.count(last), 2) << last.toStdString();  // in the detail and in the footer
    }
    EXPECT_EQ(textsOf(pages.front()), QStringList({"Installed packages by section", "Dossara package list"}));
    // The quotes make this match the whole heading text and not a package name that contains the
    // word.
    EXPECT_FALSE(pages.back().contains("\"Package\""));  // the header is left off the last page
    EXPECT_TRUE(pages.back().contains("End of list"));
    EXPECT_TRUE(pages[1].contains("Shape"));
    EXPECT_FALSE(pages[2].contains("Shape"));
    EXPECT_EQ(r.report->Engine()->AbsolutePageCount(), int(pages.size()));
}

TEST_F(ReportTest, pages_requested_in_any_order_are_the_pages_of_a_straight_run) {
    PackageReport r;
    const std::vector<QString> straight = r.request(TppPageSettingType::psAll);
    const int count = int(straight.size());
    // Starts at the end and jumps back and forth, so a page cannot depend on its predecessor
    // having just been requested. With a count of 5 the order is 5, 2, 4, 1, 3.
    for (int page : {count, 2, count - 1, 1, 3}) {
        SCOPED_TRACE(page);
        const std::vector<QString> one = r.request(TppPageSettingType::psSinglePage, page);
        ASSERT_EQ(one.size(), 1u);
        // Page numbers start at 1 and the vector at 0, hence page - 1. The line with the page
        // number is checked separately below.
        EXPECT_EQ(body(one.front()), body(straight[size_t(page - 1)]));
        EXPECT_TRUE(one.front().startsWith(QStringLiteral("Page %1 of %2\n").arg(page).arg(count)));
    }
    PackageReport fresh;  // nothing cached yet: page 3 first, then a list
    const std::vector<QString> third = fresh.request(TppPageSettingType::psSinglePage, 3);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(body(third.front()), body(straight[2]));
    // Pages come in the order of the list, not in page order, and page 99, which does not exist,
    // is left out without an error: three are asked for and two arrive.
    const std::vector<QString> listed = fresh.request(TppPageSettingType::psPageList, 0, {"2", "1", "99"});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(body(listed[0]), body(straight[1]));
    EXPECT_EQ(body(listed[1]), body(straight[0]));
}

TEST_F(ReportTest, a_two_pass_report_knows_its_page_count_on_every_page) {
    PackageReport r;
    r.report->SetPassSetting(TppPassSettingType::psTwoPass);
    const std::vector<QString> pages = r.request(TppPageSettingType::psAll);
    // The second pass matters most for the early pages: page 1 must already name the total
    // although the pages after it have not been sent yet.
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i].startsWith(QStringLiteral("Page %1 of %2\n").arg(i + 1).arg(pages.size()))) << pages[i].toStdString();
}

TEST_F(ReportTest, an_empty_pipeline_prints_the_frame_of_the_report_on_one_page) {
    PackageReport r;
    r.packages->rows.clear();
    // Skipping is on by default and would give no page at all; switched off, the bands that need
    // no record are still printed.
    r.packages->SetSkipWhenNoRecords(false);
    r.report->PageDef()->SetmmHeight(279400);
    auto* title = qobject_cast<TppTitleBand*>(r.report->GetTitleBand());
    // With its own page for the title the report could not fit on one page.
    title->SetNewPage(false);
    const std::vector<QString> pages = r.request(TppPageSettingType::psAll);
    ASSERT_EQ(pages.size(), 1u);
    expectGolden(pages.front(), QStringLiteral("empty_list.pages"));
    // The heading "Package" is missing because the only page is also the last page, where the
    // header is not printed.
    EXPECT_EQ(textsOf(pages.front()), QStringList({"Installed packages by section", "End of list", "Dossara package list"}));
}

TEST_F(ReportTest, a_band_taller_than_the_page_stops_before_any_page) {
    PackageReport r;
    r.report->GetDetailBand()->SetPrintHeight(TppPrintHeightType::phDynamic);
    // Exceeds the printable height by 1000, so no page could hold the band, however empty it is.
    r.report->GetDetailBand()->SetmmHeight(r.report->PrintableHeight() + 1000);
    try {
        r.request(TppPageSettingType::psAll);
        FAIL() << "no error";
    } catch (const EPrintError& e) {
        EXPECT_EQ(e.Message(), "Band height cannot exceed page height.");
    }
    // request() threw before it could return, so the dumps are read from the fixture. They were
    // cleared when the request began, so an entry here could only come from this run.
    EXPECT_TRUE(r.dumps.empty());
    // The error must also undo the running state; an engine left busy could not be used for
    // another run.
    EXPECT_FALSE(r.report->Engine()->Busy());
    EXPECT_FALSE(r.report->Printing());
}

TEST_F(ReportTest, a_cancelled_run_leaves_the_engine_ready_to_run_again) {
    PackageReport r;
    const std::vector<QString> straight = r.request(TppPageSettingType::psAll);
    PackageReport cancelled;
    int pagesBeforeCancel = 0;
    cancelled.report->OnPageReceived = [&](TppPage& page) {
        cancelled.dumps.push_back(cancelled.dump(page));
        // The page is recorded before cancelling, so page 2 still counts as received. A third page
        // would raise the counter to 3 and fail the check after the request.
        if (++pagesBeforeCancel == 2) cancelled.report->Engine()->SetCancelled(true);
    };
    cancelled.request(TppPageSettingType::psAll);
    EXPECT_EQ(pagesBeforeCancel, 2);
    EXPECT_FALSE(cancelled.report->Engine()->Busy());
    // Replaces the handler that counts and cancels, so that nothing in the second run can stop it.
    cancelled.report->OnPageReceived = [&](TppPage& page) { cancelled.dumps.push_back(cancelled.dump(page)); };
    const std::vector<QString> again = cancelled.request(TppPageSettingType::psAll);
    ASSERT_EQ(again.size(), straight.size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(body(again[i]), body(straight[i]));
}

TEST_F(ReportTest, section_totals_and_look_ahead_counts_match_the_data) {
    PackageReport r;
    auto* total = place<TppDBCalc>(r.section->FooterBand(), "ppSectionTotal", 100000, 1000, 5000, 30000);
    total->SetDataPipeline(r.packages);
    total->SetDataField("Size");
    // The total starts again with each section. The grand total further down has no reset group
    // and therefore runs over all records.
    total->SetResetGroup(r.section);
    auto* count = place<TppDBCalc>(r.section->HeaderBand(), "ppSectionCount", 100000, 1000, 5000, 30000);
    count->SetDataPipeline(r.packages);
    count->SetDataField("Package");
    count->SetDBCalcType(TppDBCalcType::dcCount);
    count->SetResetGroup(r.section);
    // The header is printed before the records it counts, so the number has to be gathered in an
    // earlier pass. Turning this on switches the report to two passes by itself, which the next
    // check confirms.
    count->SetLookAhead(true);
    EXPECT_EQ(r.report->PassSetting(), TppPassSettingType::psTwoPass);
    auto* grand = place<TppDBCalc>(r.report->GetSummaryBand(), "ppGrandTotal", 100000, 2000, 5000, 30000);
    grand->SetDataPipeline(r.packages);
    grand->SetDataField("Size");

    std::map<QString, std::pair<int, qint64>> expected;  // section → (packages, total size)
    qint64 grandTotal = 0;
    for (const QStringList& row : r.packages->rows) {
        expected[row[0]].first += 1;
        // Expected figures come from the rows alone. A section with the sizes 10, 20 and 5 gives
        // the pair (3, 35): 3 has to stand in its header and 35 in its footer.
        expected[row[0]].second += row[2].toLongLong();
        grandTotal += row[2].toLongLong();
    }
    const std::vector<QString> pages = r.request(TppPageSettingType::psAll);
    QString all;
    for (const QString& p : pages) all += p;
    expectGolden(all, QStringLiteral("package_totals.pages"));
    const QStringList texts = textsOf(all);
    for (const auto& [section, numbers] : expected) {
        SCOPED_TRACE(section.toStdString());
        const int at = texts.indexOf(section);
        ASSERT_GE(at, 0);
        // The count was placed in the header after the section name, so it is the next text.
        // value() answers an empty string past the end, which makes the check fail instead of
        // reading out of range.
        EXPECT_EQ(texts.value(at + 1), QString::number(numbers.first));  // the count before its records
        // The search starts at the section's header, so an equal number printed earlier is not
        // taken for this total. If the total is missing the index is -1 and the check below fails.
        const int footer = texts.indexOf(QString::number(numbers.second), at);
        EXPECT_GT(footer, at);
    }
    EXPECT_TRUE(texts.contains(QString::number(grandTotal)));

    // The same pages again, in another order, from the page cache.
    const std::vector<QString> again = r.request(TppPageSettingType::psPageList, 0, {"4", "2", "3"});
    ASSERT_EQ(again.size(), 3u);
    // Whole dumps are compared here, first line included, because in a two-pass report the page
    // count is already known in the first run.
    EXPECT_EQ(again[0], pages[3]);
    EXPECT_EQ(again[1], pages[1]);
    EXPECT_EQ(again[2], pages[2]);
}

TEST_F(ReportTest, a_data_image_shows_the_picture_of_each_record_and_a_damaged_one_stops_the_report) {
    PackageReport r;
    QFile icon(QStringLiteral(TEST_DATA_DIR "/x-package-repository.png"));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    const QByteArray png = icon.readAll();
    // Gives pictures to the records 0, 7, 14, 21 and 28; the others have none.
    for (int i = 0; i < 5; ++i) r.packages->icons.insert(i * 7, png);
    auto* image = place<TppDBImage>(r.report->GetDetailBand(), "ppIcon", 140000, 0, 5000, 5000);
    image->SetDataPipeline(r.packages);
    image->SetDataField("Icon");
    image->SetStretch(true);
    QString all;
    for (const QString& p : r.request(TppPageSettingType::psAll)) all += p;
    // Each record puts out an image, with or without a picture. 146350 is the left edge on the
    // page: 140000 within the band plus a left margin of 6350. The picture size appears only for
    // the five records that have one.
    EXPECT_EQ(all.count(QStringLiteral("Image 146350")), int(r.packages->rows.size()));
    EXPECT_EQ(all.count(QStringLiteral(" 48x48")), 5);

    r.packages->icons.insert(3, QByteArray("not a picture at all"));
    // The pictures were changed behind the report's back. Without the reset the pages already made
    // could be used again and the damaged picture would not be read.
    r.report->Reset();
    try {
        r.request(TppPageSettingType::psAll);
        FAIL() << "no error";
    } catch (const EPrintError& e) {
        EXPECT_EQ(e.Message(), "Cannot generate report.\r\n\r\nInvalid Image.");
    }
}

TEST_F(ReportTest, a_field_a_calculation_cannot_read_stops_the_report_but_reads_as_zero_outside_it) {
    PackageReport r;
    // "Weight" is not among the pipeline's fields, but reading it now throws a data error instead
    // of giving an empty value.
    r.packages->unreadable = QStringLiteral("Weight");
    auto* total = place<TppDBCalc>(r.report->GetDetailBand(), "ppWeightTotal", 140000, 500, 5000, 30000);
    total->SetDataPipeline(r.packages);
    total->SetDataField("Weight");
    try {
        r.request(TppPageSettingType::psAll);
        FAIL() << "no error";
    } catch (const EPrintError& e) {
        EXPECT_EQ(e.Message(), "Cannot generate report.\r\n\r\nField Weight cannot be read.");
    }
    // Outside page generation (a script reading FieldValue) the value is 0, as it is
    // without a field or without a pipeline.
    EXPECT_EQ(total->ReadFieldValue(), QVariant(0));
    total->SetDataField(QString());
    EXPECT_EQ(total->ReadFieldValue(), QVariant(0));
    // A count reads no value: it counts every record.
    total->SetDataField("Weight");
    total->SetDBCalcType(TppDBCalcType::dcCount);
    // Drops what the failed run left behind, so the next request starts from the beginning with
    // the new calculation type.
    r.report->Reset();
    const std::vector<QString> pages = r.request(TppPageSettingType::psAll);
    ASSERT_FALSE(pages.empty());
    // The count sits in the detail band and has no reset group, so it grows by one with each
    // record and shows the number of all rows at the last one, which is on the last page.
    EXPECT_TRUE(textsOf(pages.back()).contains(QString::number(r.packages->rows.size())));
}

TEST_F(ReportTest, each_section_starts_a_page_and_numbers_its_pages_from_one) {
    PackageReport r;
    r.section->SetNewPage(true);
    r.section->SetResetPageNo(true);
    r.report->SetPassSetting(TppPassSettingType::psTwoPass);
    const std::vector<QString> pages = r.request(TppPageSettingType::psAll);
    QStringList firstLines;
    for (const QString& p : pages) firstLines << p.left(p.indexOf(QLatin1Char('\n')));
    // Title page, then admin and devel (one page each), interpreters, introspection.
    EXPECT_EQ(firstLines, QStringList({"Page 1 of 5", "Page 2 of 5, numbered 1 of 1", "Page 3 of 5, numbered 1 of 1",
                                       "Page 4 of 5, numbered 1 of 1", "Page 5 of 5, numbered 1 of 1"}))
        << firstLines.join(" | ").toStdString();
    // Starts at 1 to pass over the title page, which shows no section.
    for (size_t i = 1; i < pages.size(); ++i) {
        const QStringList texts = textsOf(pages[i]);
        int sections = 0;
        for (const char* s : {"admin", "devel", "interpreters", "introspection"}) sections += texts.count(QString::fromLatin1(s));
        // A sum of 1 means one section header on the page: none carried over from the section
        // before, and no second section begun.
        EXPECT_EQ(sections, 1) << pages[i].toStdString();
    }

    PackageReport shortPages;  // sections of 30 packages now take two pages each
    shortPages.report->PageDef()->SetmmHeight(150000);
    shortPages.section->SetNewPage(true);
    shortPages.section->SetResetPageNo(true);
    shortPages.report->SetPassSetting(TppPassSettingType::psTwoPass);
    QStringList numbers;
    for (const QString& p : shortPages.request(TppPageSettingType::psAll)) {
        // Cuts the part after "numbered ", which is 9 characters long. In "Page 2 of 9, numbered 1
        // of 2" the word is at 13, so 6 characters are taken from 22: "1 of 2". A page without it
        // adds an empty string, so indexes still match pages.
        const int at = p.indexOf(QLatin1String("numbered "));
        numbers << (at < 0 ? QString() : p.mid(at + 9, p.indexOf(QLatin1Char('\n')) - at - 9));
    }
    // Skips the title page and looks at the first two sections: the number goes back to 1 with the
    // second, and the total is that of the section, not of the report.
    EXPECT_EQ(numbers.mid(1, 4), QStringList({"1 of 2", "2 of 2", "1 of 2", "2 of 2"})) << numbers.join(" | ").toStdString();
}

TEST_F(ReportTest, details_fill_the_columns_left_to_right_and_a_missing_column_position_stops_the_report) {
    PackageReport r;
    // A group would otherwise move on when less than the threshold is left, which would leave gaps
    // in the columns.
    r.section->SetmmNewPageThreshold(0);
    r.report->SetColumns(3);
    const int width = r.report->mmColumnWidth();
    ASSERT_EQ(width, r.report->PrintableWidth() / 3);
    for (const char* name : {"ppName", "ppSize"}) {
        auto* c = qobject_cast<TppComponent*>(r.report->FindComponentByName(QString::fromLatin1(name)));
        // The texts are made narrower to fit side by side in one column: the name covers 10000 to
        // 30000 and the size, moved on the line after the loop, 40000 to 60000.
        c->SetmmWidth(20000);
    }
    qobject_cast<TppComponent*>(r.report->FindComponentByName("ppSize"))->SetmmLeft(40000);
    const std::vector<QString> pages = r.request(TppPageSettingType::psAll);
    QString all;
    for (const QString& p : pages) all += p;
    expectGolden(all, QStringLiteral("package_columns.pages"));
    QSet<int> nameLefts;
    // Width 20000 and height 5000 pick out the two detail texts. The two leading spaces of a line
    // give two empty parts, then comes "Text", so part 3 is the left position. Lefts of the size
    // texts land in the set too, which does no harm because only membership is checked.
    for (const QString& line : all.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("  Text ")) && line.contains(QLatin1String(" 20000 5000 ")))
            nameLefts.insert(line.section(QLatin1Char(' '), 3, 3).toInt());
    const int margin = r.report->PageDef()->mmMarginLeft();
    // A name stands 10000 into its column, and column n, counted from 0, begins n widths after the
    // left margin.
    EXPECT_TRUE(nameLefts.contains(margin + 10000));
    EXPECT_TRUE(nameLefts.contains(margin + width + 10000));
    EXPECT_TRUE(nameLefts.contains(margin + 2 * width + 10000));
    EXPECT_LT(pages.size(), 4u);  // three columns take fewer pages than one

    PackageReport positioned;
    positioned.section->SetmmNewPageThreshold(0);
    positioned.report->SetColumns(3);
    // Two positions for three columns: the first two can be placed and the third cannot, so the
    // error names column 3.
    positioned.report->SetColumnPositions({"0.25", "3"});
    try {
        positioned.request(TppPageSettingType::psAll);
        FAIL() << "no error";
    } catch (const EPrintError& e) {
        EXPECT_EQ(e.Message(), "Cannot generate report.\r\n\r\nUnable to find position for column 3.");
    }
}

TEST_F(ReportTest, page_limit_ends_the_report_at_that_page) {
    PackageReport r;
    r.report->SetPageLimit(2);
    const std::vector<QString> pages = r.request(TppPageSettingType::psAll);
    // The same report without a limit makes at least three pages, so the limit is what ends it
    // here.
    EXPECT_EQ(pages.size(), 2u);
}

#include "engine_test.moc"

TEST_F(ReportTest, an_empty_pipeline_that_skips_when_no_records_yields_no_page) {
    PackageReport r;
    r.packages->rows.clear();
    ASSERT_TRUE(r.packages->SkipWhenNoRecords());
    for (TppPageSettingType setting : {TppPageSettingType::psAll, TppPageSettingType::psLastPage, TppPageSettingType::psFirstPage}) {
        EXPECT_TRUE(r.request(setting).empty());
        // A run that makes nothing must still count as finished, for whichever page was asked, and
        // must not leave the engine busy.
        EXPECT_TRUE(r.report->Engine()->DonePrinting());
        EXPECT_EQ(r.report->Engine()->AbsolutePageCount(), 0);
        EXPECT_FALSE(r.report->Engine()->Busy());
    }
    EXPECT_TRUE(r.request(TppPageSettingType::psSinglePage, 2).empty());

    // With records again the same report prints them.
    r.packages->rows = packageRows();
    // The rows were filled directly, which tells the engine nothing; it would keep its finished,
    // empty result without this call.
    r.report->Engine()->Invalidate();
    EXPECT_GE(r.request(TppPageSettingType::psAll).size(), 3u);
}

TEST_F(ReportTest, edits_after_a_run_print_as_edits_made_before_the_first_run) {
    // Each row edits a member of a report whose pages were made: the first edit clears the
    // pages, the next ones come to a report with nothing made; the next run must print every
    // edit, as the same edits made before any run do.
    using Edit = std::function<void(PackageReport&)>;
    auto component = [](PackageReport& r, const char* name) {
        return qobject_cast<TppPrintable*>(r.report->FindComponentByName(QString::fromLatin1(name)));
    };
    struct Row {
        const char* what;
        std::vector<Edit> edits;
    };
    const std::vector<Row> rows = {
        {"left, then left again",
         {[&](PackageReport& r) { component(r, "ppFooterText")->SetmmLeft(20000); },
          [&](PackageReport& r) { component(r, "ppFooterText")->SetmmLeft(35000); }}},
        {"top, width and height",
         {[&](PackageReport& r) { component(r, "ppEnd")->SetmmTop(4000); },
          [&](PackageReport& r) { component(r, "ppEnd")->SetmmWidth(90000); },
          [&](PackageReport& r) { component(r, "ppEnd")->SetmmHeight(7000); }}},
        {"hidden, then colour and font colour",
         {[&](PackageReport& r) { component(r, "ppTitle")->SetVisible(false); },
          [&](PackageReport& r) { component(r, "ppFooterText")->SetColor(paint::TColor(0x336699)); },
          [&](PackageReport& r) { component(r, "ppFooterText")->Font()->SetColor(paint::TColor(0x0000C0)); }}},
        {"moved to the summary, then moved along it",
         {[&](PackageReport& r) {
              qobject_cast<TppComponent*>(component(r, "ppFooterText"))->SetBand(r.report->GetSummaryBand());
          },
          [&](PackageReport& r) { component(r, "ppFooterText")->SetmmLeft(70000); }}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PackageReport before;
        // This report has made no page yet, so its output shows what the edits should lead to.
        for (const Edit& edit : row.edits) edit(before);
        const std::vector<QString> expected = before.request(TppPageSettingType::psAll);

        PackageReport after;
        const std::vector<QString> unedited = after.request(TppPageSettingType::psAll);
        auto* engine = static_cast<TppEngine*>(after.report->Engine());
        ASSERT_TRUE(engine->Initialized());
        for (const Edit& edit : row.edits) {
            edit(after);
            // Holds after the first edit, which clears the pages, and after the later ones, which
            // find nothing to clear. The engine's page must be empty as well, so no draw command
            // from the old run can be printed again.
            EXPECT_FALSE(engine->Initialized());
            EXPECT_EQ(engine->Page()->GetDrawCommandCount(), 0);
        }
        const std::vector<QString> again = after.request(TppPageSettingType::psAll);
        ASSERT_EQ(again.size(), expected.size());
        for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], expected[i]) << i;
        // Without this, edits that were ignored in both reports would still pass the comparison
        // above.
        EXPECT_NE(again, unedited);  // the edits show on the pages
    }
}

TEST_F(ReportTest, a_component_moved_to_another_report_clears_only_that_reports_pages_when_edited) {
    PackageReport first;
    PackageReport second;
    ASSERT_FALSE(first.request(TppPageSettingType::psAll).empty());
    ASSERT_FALSE(second.request(TppPageSettingType::psAll).empty());
    auto* label = qobject_cast<TppComponent*>(second.report->FindComponentByName(QStringLiteral("ppEnd")));
    ASSERT_NE(label, nullptr);
    // The label changes its report along with its band, so from here on its edits have to reach
    // the first report's engine and no longer the second's.
    label->SetBand(first.report->GetFooterBand());
    // Both reports run again; then an edit of the moved label is the first report's edit.
    const std::vector<QString> firstPages = first.request(TppPageSettingType::psAll);
    ASSERT_FALSE(second.request(TppPageSettingType::psAll).empty());
    auto* firstEngine = static_cast<TppEngine*>(first.report->Engine());
    auto* secondEngine = static_cast<TppEngine*>(second.report->Engine());
    // The first move meets an engine with pages made, the second one an engine already cleared.
    // The second report must keep its pages in both cases.
    for (int left : {15000, 25000}) {
        SCOPED_TRACE(left);
        label->SetmmLeft(left);
        EXPECT_FALSE(firstEngine->Initialized());
        EXPECT_TRUE(secondEngine->Initialized());
    }
    label->SetColor(paint::TColor(0x204080));
    EXPECT_TRUE(secondEngine->Initialized());
    const std::vector<QString> edited = first.request(TppPageSettingType::psAll);
    // firstPages was taken after the label had moved in, so the difference comes from the new
    // position and colour.
    EXPECT_NE(edited, firstPages);
    EXPECT_TRUE(secondEngine->Initialized());
}

TEST_F(ReportTest, a_pipeline_freed_before_its_report_is_not_touched_by_the_engine) {
    // Held by pointer so that the test itself decides when the report and its engine are
    // destroyed, and can count afterwards.
    auto r = std::make_unique<PackageReport>();
    // A page has to be made first, so that the engine has walked the pipeline and has something it
    // might still close.
    ASSERT_GE(r->request(TppPageSettingType::psFirstPage).size(), 1u);
    // The pipeline goes first; the engine that walked it is freed after it.
    delete r->packages;
    // The form owned the pipeline too; this relies on a deleted component leaving its owner, so
    // that the form does not free it again.
    r->packages = nullptr;
    const int before = TppListPipeline::closedAfterFree;
    r.reset();
    EXPECT_EQ(TppListPipeline::closedAfterFree, before);
}

TEST_F(ReportTest, the_texts_of_one_band_output_share_its_number_so_an_export_keeps_each_record) {
    PackageReport r;
    std::vector<std::map<int, QStringList>> recordsOfPages;  // BandSaveNo -> the detail's texts
    // Replaces the fixture's handler, so no dumps are collected and the result of request() is not
    // used. Each page gets a map of its own, which keeps equal numbers on different pages apart.
    r.report->OnPageReceived = [&](TppPage& page) {
        std::map<int, QStringList> records;
        for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
            // Shapes, lines and other commands that are not texts give null here and are skipped,
            // as are texts without a component.
            auto* text = qobject_cast<TppDrawText*>(page.GetDrawCommand(i));
            if (!text || !text->Component()) continue;
            const QString name = text->Component()->objectName();
            if (name == "ppName" || name == "ppSize") records[text->BandSaveNo()] << text->Text();
        }
        recordsOfPages.push_back(records);
    };
    r.request(TppPageSettingType::psAll);
    // Every detail output on a page has a number of its own holding that record's two texts,
    // and together the pages hold every record once.
    QStringList packages;
    for (const auto& records : recordsOfPages)
        for (const auto& [number, texts] : records) {
            EXPECT_GT(number, 0);
            // If two records shared a number there would be four texts under it; if the texts of a
            // record had different numbers there would be one under each.
            ASSERT_EQ(texts.size(), 2) << texts.join(", ").toStdString();
            // The name was placed in the band before the size, so it is the first text of the
            // record.
            packages << texts.front();
        }
    QStringList expected;
    for (const QStringList& row : r.packages->rows) expected << row[1];
    // The map walks its numbers in rising order, so this also requires the numbers on a page to
    // grow in the order of the records.
    EXPECT_EQ(packages, expected);
}
