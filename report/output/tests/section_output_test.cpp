// Sections of a report in its output: a section printed as a new print job makes a job of its
// own on a real CUPS queue (started by the test on a folder and port of its own), and in the
// preview every page of a section shows the section's own page count once it is known. The
// packages printed are checked against SQL over the same table files.

#include "report/output/report_page_source.h"
#include "testsupport/qt_printers.h"

#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/subreport.h"
#include "report/model/tests/pipeline_fixture.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/gui/output_forms.h"
#include "report/output/gui/print_preview.h"
#include "report/output/gui/viewer.h"
#include "report/output/printer.h"
#include "report/output/producer.h"
#include "report/output/publisher.h"
#include "report/output/screen_device.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/printer_list.h"
#include "report/page/units.h"
#include "testsupport/widget_helpers.h"

#include "platform/db/data_source.h"
#include "platform/db/table.h"
#include "platform/print/testing/cups_test_server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// The texts of a PDF's pages, one string per page (ligatures such as "fi" spelt out).
QStringList pdfPages(const QString& file) {
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
                            .normalized(QString::NormalizationForm_KC)
                            .split(QChar(0x0C));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

/// "Page n of m" of a page's text; empty when it has none.
QString pageSet(const QString& aText) {
    return QRegularExpression(QStringLiteral("Page \\d+ of \\d+")).match(aText).captured(0);
}

/// Package sections (the two largest of the package list) over their packages: a title, one
/// detail per section with its name, and below it a section sub-report listing the section's
/// packages on pages of its own, "Page n of m" in its footer. The rows are tall, so each
/// section takes several pages.
class SectionReport {
public:
    explicit SectionReport(const QString& aFolder) : m_folder(aFolder) {
        report::SetScreenPixelsPerInch(96);
        report::RegisterReportClasses();
        report::InitializeOutputUnit();
        report::RegisterOutputForms();
        std::map<QString, std::vector<QStringList>> bySection;
        QFile list(QStringLiteral(MODEL_TEST_DATA_DIR "/packages.tsv"));
        EXPECT_TRUE(list.open(QIODevice::ReadOnly));
        std::vector<QVariantList> packageRows;
        for (const QString& line : QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split(u'\t');
            if (f.size() < 3) continue;
            packageRows.push_back({f[0], f[1], f[2].toInt()});
            bySection[f[0]].push_back(f);
        }
        std::vector<QVariantList> sectionRows;
        for (const auto& [name, packages] : bySection)
            if (packages.size() >= 20) sectionRows.push_back({int(sectionRows.size()) + 1, name});
        EXPECT_EQ(sectionRows.size(), 2u);
        db::TableDef sections;
        sections.Fields = {{"SectionNo", db::FieldType::ftInteger, 0, true}, {"Name", db::FieldType::ftString, 40, false}};
        sections.Indexes = {{"", "SectionNo", db::IndexOption::ixPrimary}};
        pipeline_test::MakeTable(aFolder, "Sections.DB", sections, sectionRows);
        db::TableDef packages;
        packages.Fields = {{"Section", db::FieldType::ftString, 40, true},
                           {"Package", db::FieldType::ftString, 60, true},
                           {"Size", db::FieldType::ftInteger, 0, false}};
        packages.Indexes = {{"", "Section;Package", db::IndexOption::ixPrimary}};
        pipeline_test::MakeTable(aFolder, "Packages.DB", packages, packageRows);

        m_sectionTable.SetDatabaseName(aFolder);
        m_sectionTable.SetTableName("Sections.DB");
        m_packageTable.SetDatabaseName(aFolder);
        m_packageTable.SetTableName("Packages.DB");
        m_sectionSource.SetDataSet(&m_sectionTable);
        m_packageSource.SetDataSet(&m_packageTable);
        auto* plSections = new TppDBPipeline(&m_form);
        plSections->SetName("plSections");
        plSections->SetDataSource(&m_sectionSource);
        auto* plPackages = new TppDBPipeline(&m_form);
        plPackages->SetName("plPackages");
        plPackages->SetDataSource(&m_packageSource);
        plPackages->SetMasterDataPipeline(plSections);
        plPackages->AddMasterFieldLink("Name", "Section");

        report = new TppReport(&m_form);
        report->SetName("rptSections");
        report->SetDataPipeline(plSections);
        report->PageDef()->SetmmWidth(210000);  // A4, which the test queue offers
        report->PageDef()->SetmmHeight(297000);
        auto* title = new TppTitleBand(&m_form);
        title->SetReport(report);
        title->SetmmHeight(12000);
        place<TppLabel>(title, "ppHeading", 0, 0, 6000, 100000)->SetCaption("Package sections");
        auto* detail = new TppDetailBand(&m_form);
        detail->SetReport(report);
        detail->SetmmHeight(20000);
        auto* name = place<TppDBText>(detail, "ppSectionName", 0, 0, 6000, 100000);
        name->SetDataPipeline(plSections);
        name->SetDataField("Name");
        sub = place<TppSubReport>(detail, "ppPackages", 0, 8000, 10000, 150000);
        sub->CreateReport(report);
        sub->SetPrintBehavior(TppPrintBehaviorType::pbSection);
        TppChildReport* child = sub->Report();
        child->SetName("rptPackages");
        child->SetDataPipeline(plPackages);
        child->CreateDefaultBands();
        child->GetHeaderBand()->SetmmHeight(8000);
        auto* heading = place<TppDBText>(child->GetHeaderBand(), "ppSectionHeading", 0, 0, 6000, 100000);
        heading->SetDataPipeline(plSections);
        heading->SetDataField("Name");
        child->GetDetailBand()->SetmmHeight(12000);
        auto* package = place<TppDBText>(child->GetDetailBand(), "ppPackage", 0, 0, 5000, 90000);
        package->SetDataPipeline(plPackages);
        package->SetDataField("Package");
        child->GetFooterBand()->SetmmHeight(8000);
        place<TppSystemVariable>(child->GetFooterBand(), "ppSectionPages", 0, 1000, 5000, 60000)
            ->SetVarType(TppVarType::vtPageSetDesc);
    }
    ~SectionReport() { delete report; }

    /// The section names in key order, and each section's packages in key order: SQL's.
    QStringList Sections() const {
        QStringList out;
        for (const QStringList& r : pipeline_test::SqlRows(m_folder + "/Sections.DB", R"(SELECT Name FROM "Sections.DB" ORDER BY SectionNo)"))
            out << r[0];
        return out;
    }
    QStringList Packages(const QString& aSection) const {
        QStringList out;
        const QString sql = QStringLiteral(R"(SELECT Package FROM "Packages.DB" WHERE Section = '%1' ORDER BY Package)").arg(aSection);
        for (const QStringList& r : pipeline_test::SqlRows(m_folder + "/Packages.DB", sql)) out << r[0];
        return out;
    }

    TppReport* report = nullptr;
    TppSubReport* sub = nullptr;

private:
    template <class T>
    T* place(TppBand* aBand, const char* aName, int aLeft, int aTop, int aHeight, int aWidth) {
        auto* c = new T(&m_form);
        c->SetName(aName);
        c->SetBand(aBand);
        c->SetmmBounds(aLeft, aTop, aHeight, aWidth);
        return c;
    }

    QString m_folder;
    db::Table m_sectionTable, m_packageTable;
    db::DataSource m_sectionSource, m_packageSource;
    TComponent m_form;
};

/// The packages named in a text, in the order they appear (each line holds at most one).
QStringList packagesIn(const QString& aText, const QStringList& aAll) {
    QStringList out;
    for (const QString& line : aText.split(u'\n'))
        if (aAll.contains(line.trimmed())) out << line.trimmed();
    return out;
}

// Two sections printed as new print jobs make two jobs of their own besides the report's
// job, each with its section's packages (SQL's, in order) on pages numbered 1 to n of n; the
// report's job keeps the title and the section names. Without NewPrintJob the report is one
// job with all those pages.
TEST(SectionOutput, sections_printed_as_new_print_jobs_make_jobs_of_their_own_on_the_queue) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    report::ResetPrinterList();
    ASSERT_NE(ppGetPrinter(), nullptr);
    QTemporaryDir folder;
    SectionReport r(folder.path());
    const QStringList sections = r.Sections();
    ASSERT_EQ(sections.size(), 2);
    QStringList everyPackage;
    for (const QString& s : sections) everyPackage << r.Packages(s);
    r.report->SetPassSetting(TppPassSettingType::psTwoPass);

    std::vector<int> sectionPages;  // pages of each section, from the run with new print jobs
    for (bool newPrintJob : {true, false}) {
        SCOPED_TRACE(newPrintJob ? "new print jobs" : "one job");
        r.sub->SetNewPrintJob(newPrintJob);
        const size_t before = server.Jobs().size();
        report::ReportPageSource pages(r.report);
        TppProducer producer;
        producer.SetPageSource(&pages);
        producer.PrinterSetup()->SetDocumentName(QStringLiteral("Package sections"));
        producer.SetDeviceType(QStringLiteral("Printer"));
        producer.SetShowPrintDialog(false);
        producer.SetShowCancelDialog(false);
        producer.Print();
        ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();
        std::vector<print::testing::CupsTestServer::Job> jobs = server.Jobs();
        jobs.erase(jobs.begin(), jobs.begin() + std::ptrdiff_t(before));
        ASSERT_EQ(jobs.size(), newPrintJob ? 3u : 1u);
        for (const auto& job : jobs) {
            ASSERT_FALSE(job.document.isEmpty()) << job.id;
            EXPECT_EQ(job.title, QStringLiteral("Package sections"));
        }
        if (newPrintJob) {
            // A section's job is sent when its last page is done, the report's at its end.
            for (int s = 0; s < 2; ++s) {
                SCOPED_TRACE(sections[s].toStdString());
                const QStringList jobPages = pdfPages(jobs[size_t(s)].document);
                ASSERT_GE(jobPages.size(), 2);
                sectionPages.push_back(int(jobPages.size()));
                EXPECT_EQ(packagesIn(jobPages.join(u'\n'), everyPackage), r.Packages(sections[s]));
                for (int p = 0; p < jobPages.size(); ++p) {
                    EXPECT_TRUE(jobPages[p].contains(sections[s])) << jobPages[p].toStdString();
                    EXPECT_EQ(pageSet(jobPages[p]), QStringLiteral("Page %1 of %2").arg(p + 1).arg(jobPages.size()));
                }
            }
            const QStringList own = pdfPages(jobs[2].document);
            ASSERT_EQ(own.size(), 2);
            EXPECT_TRUE(own[0].contains(QStringLiteral("Package sections")));
            for (int p = 0; p < 2; ++p) {
                EXPECT_TRUE(own[p].contains(sections[p])) << own[p].toStdString();
                EXPECT_TRUE(packagesIn(own[p], everyPackage).isEmpty()) << own[p].toStdString();
            }
        } else {
            // The same pages in one job: a section name, then its pages.
            const QStringList all = pdfPages(jobs[0].document);
            ASSERT_EQ(all.size(), 2 + sectionPages[0] + sectionPages[1]);
            EXPECT_EQ(packagesIn(all.join(u'\n'), everyPackage), everyPackage);
            EXPECT_TRUE(packagesIn(all[0], everyPackage).isEmpty());
            EXPECT_EQ(pageSet(all[1]), QStringLiteral("Page 1 of %1").arg(sectionPages[0]));
            EXPECT_TRUE(all[1 + sectionPages[0]].contains(sections[1]));
            EXPECT_TRUE(packagesIn(all[1 + sectionPages[0]], everyPackage).isEmpty());
            EXPECT_EQ(pageSet(all.last()), QStringLiteral("Page %1 of %1").arg(sectionPages[1]));
        }
    }
    report::ResetPrinterList();
}

// The preview, walked page by page and then visited again: the pages of a section show
// "Page n of m" with m the section's page count. A two-pass run knows it from the start; a
// one-pass run shows the count as far as known on the first visit and the whole count on
// every later one, whether the page is made again or comes from the publisher's cache. The
// title and section names print on pages of the report; the packages are SQL's, in order.
TEST(SectionOutput, the_preview_shows_each_section_page_with_the_sections_own_page_count) {
    static const struct {
        const char* name;
        bool twoPass;
        bool cachePages;
    } cases[] = {{"one pass", false, false}, {"one pass, pages cached", false, true}, {"two passes", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        SectionReport r(folder.path());
        const QStringList sections = r.Sections();
        ASSERT_EQ(sections.size(), 2);
        QStringList everyPackage;
        for (const QString& s : sections) everyPackage << r.Packages(s);
        if (c.twoPass) r.report->SetPassSetting(TppPassSettingType::psTwoPass);
        report::ReportPageSource pages(r.report);
        TppProducer producer;
        producer.SetPageSource(&pages);
        r.report->SetCachePages(c.cachePages);  // the publisher takes it as the job starts
        producer.SetShowPrintDialog(false);
        producer.SetShowCancelDialog(false);
        producer.SetDeviceType("Screen");
        producer.SetModalPreview(false);
        producer.Print();
        auto* preview = dynamic_cast<TppPrintPreview*>(producer.PreviewForm());
        ASSERT_NE(preview, nullptr);
        TppViewer* viewer = preview->Viewer();
        auto shown = [&] {
            QString text;
            if (TppPage* page = viewer->ScreenDevice()->DisplayedPage())
                for (int i = 0; i < page->GetDrawCommandCount(); ++i)
                    if (auto* t = dynamic_cast<TppDrawText*>(page->GetDrawCommand(i))) text += t->Text() + u'\n';
            return text;
        };
        auto showPage = [&](int aPage) {
            viewer->GotoPage(aPage);
            return QTest::qWaitFor([&] { return viewer->GetAbsolutePageNo() == aPage; }, 10000);
        };

        // First visit, page by page: which section each page belongs to, and what it shows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->GetAbsolutePageNo() == 1; }, 10000));
        std::vector<int> sectionOf;  // -1: a page of the report
        std::vector<QString> firstVisit;
        std::vector<QStringList> printed(2);
        for (int p = 1;; ++p) {
            ASSERT_TRUE(showPage(p)) << p;
            const QString text = shown();
            const QStringList packages = packagesIn(text, everyPackage);
            int section = -1;
            for (int s = 0; s < 2; ++s)
                if (!packages.isEmpty() && r.Packages(sections[s]).contains(packages.first())) section = s;
            sectionOf.push_back(section);
            firstVisit.push_back(pageSet(text));
            if (section >= 0) printed[size_t(section)] << packages;
            if (viewer->ScreenDevice()->DisplayedPage()->LastPage()) break;
            ASSERT_LT(p, 40) << "no last page";
        }
        for (int s = 0; s < 2; ++s) EXPECT_EQ(printed[size_t(s)], r.Packages(sections[s])) << s;
        // Page n of the section and its count, by page.
        std::vector<int> numberInSection(sectionOf.size(), 0);
        std::map<int, int> sectionCount;
        for (size_t p = 0; p < sectionOf.size(); ++p)
            if (sectionOf[p] >= 0) numberInSection[p] = ++sectionCount[sectionOf[p]];
        ASSERT_EQ(sectionCount.size(), 2u);
        EXPECT_EQ(std::count(sectionOf.begin(), sectionOf.end(), -1), 2);
        for (size_t p = 0; p < sectionOf.size(); ++p) {
            SCOPED_TRACE(p + 1);
            if (sectionOf[p] < 0) {
                EXPECT_TRUE(firstVisit[p].isEmpty());
                continue;
            }
            const int n = numberInSection[p], count = sectionCount[sectionOf[p]];
            EXPECT_EQ(firstVisit[p], QStringLiteral("Page %1 of %2").arg(n).arg(c.twoPass ? count : n));
        }
        // Visited again, from the last page back: every section page knows its section's count.
        for (int p = int(sectionOf.size()); p >= 1; --p) {
            SCOPED_TRACE(p);
            if (sectionOf[size_t(p - 1)] < 0) continue;
            ASSERT_TRUE(showPage(p));
            EXPECT_EQ(pageSet(shown()), QStringLiteral("Page %1 of %2")
                                            .arg(numberInSection[size_t(p - 1)])
                                            .arg(sectionCount[sectionOf[size_t(p - 1)]]));
        }
        // The first section page, at full size: its footer says "Page 1 of" the section's count.
        ASSERT_TRUE(showPage(2));
        preview->resize(900, 700);
        viewer->SetZoomSetting(TppZoomSettingType::zs100Percent);
        for (QScrollBar* bar : viewer->findChildren<QScrollBar*>())
            if (bar->orientation() == Qt::Vertical) bar->setValue(bar->maximum());  // down to the footer
        testsupport::GrabToPng(preview, c.twoPass ? "report_section_preview_two_pass" : "report_section_preview");
        delete preview;
    }
    report::SetScreenPixelsPerInch(0);
}

}  // namespace
