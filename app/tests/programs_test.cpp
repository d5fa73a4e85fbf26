// report-run and report-design started as programs on a template holding one of every
// component class the designer's palettes offer (tests/data/every_component.rtm), over a
// database folder with the packages table; and report-run's windowless runs without a display.

#include "app/every_area.h"

#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/palette_registry.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/script/code_module.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/print/testing/cups_test_server.h"

#include "testsupport/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "test_paths.h"

namespace {

// Each test builds a fresh folder with a small packages table, starts one of the two programs as a
// child process and judges it from outside: by exit status, captured output, and the files or
// print jobs it leaves. The fixture supplies the table, the launcher and the data arguments; a
// test adds its template and the action. Some tests use the shared template below, while the
// script tests first write their own through the report model. The first test starts no program:
// it checks that the shared template still covers the palette.
const QString kTemplate = QStringLiteral(TEST_DATA_DIR "/every_component.rtm");

/// A database folder with Packages.db: package, section and size of the packages list.
class EveryComponent : public testsupport::TempFolder {
protected:
    // Fills the table from a tab-separated list before each test. A failed ASSERT here ends SetUp,
    // and the test framework then skips the test body, so no program is run over a missing table.
    void SetUp() override {
        TempFolder::SetUp();
        QFile f(QStringLiteral(MODEL_TEST_DATA_DIR "/packages.tsv"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        db::TableDef def;
        def.Fields = {{"Package", db::FieldType::ftString, 60, true},
                      {"Section", db::FieldType::ftString, 40, false},
                      {"Size", db::FieldType::ftInteger, 0, false}};
        def.Indexes = {{"", "Package", db::IndexOption::ixPrimary}};
        db::CreateTableFile(Path(), "Packages.db", def, true);
        db::Table table;
        table.SetDatabaseName(Path());
        table.SetTableName("Packages.db");
        table.Open();
        table.StartBatch();
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QStringList row = QString::fromUtf8(line).split(QLatin1Char('\t'));
            // Splitting at line feeds leaves an empty last piece when the file ends with one. It
            // has a single column and is passed over here, as is any line with fewer than three,
            // so the reads of columns 0 to 2 below stay in range.
            if (row.size() < 3) continue;
            table.Append();
            // The list and the table order their columns differently: the list has section,
            // package, size, the table has Package, Section, Size. Hence column 1 goes to field 0
            // and column 0 to field 1.
            table.Fields(0)->SetValue(row.at(1));
            table.Fields(1)->SetValue(row.at(0));
            table.Fields(2)->SetValue(row.at(2).toInt());
            table.Post();
        }
        table.EndBatch(true);
        table.Close();
    }

    /// Runs a program; its status, or -1 when it did not end normally. `output` gets what it wrote.
    static int run(const QString& program, const QStringList& arguments, QString& output,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        // Error output is merged into standard output, so one string holds the warnings and
        // failure reasons the tests look for, whichever stream they came on.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setProcessEnvironment(environment);
        p.start(program, arguments);
        // Waits up to two minutes. The result is false on a timeout and also when the program
        // could not be started.
        const bool ended = p.waitForFinished(120000);
        output = QString::fromLocal8Bit(p.readAll());
        // The condition groups as (ended and normal exit) ? code : -1. A crash, a hang or a failed
        // start gives -1, which cannot pass for the status 1 that the failure tests expect.
        return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Binds the pipeline name plPackages to the table made in SetUp. The name must stay the same
    // as the one saveChildCodeTemplate gives its pipeline and the one the scripts read.
    QStringList dataArguments() const { return {"--data", Path(), "--pipeline", "plPackages=Packages.db"}; }
};

/// A run of report-run: what it is asked to do and the file it must write.
struct RunCase {
    // Label for SCOPED_TRACE, so a failure in the loop tells which case it belongs to.
    const char* action;
    QStringList arguments;
    QString written;
};

/// The component classes a template file holds ("object ppName: TppClass").
QSet<QString> classesIn(const QString& file) {
    QFile f(file);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. If
    // the file does not open, the failure is recorded and the set comes back empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    QSet<QString> classes;
    // The instance name is optional: "object ppLabel1: TppLabel" and "object TppLabel" both
    // capture TppLabel. Leading blanks admit nested objects, and the multiline option makes ^ and
    // $ match at each line instead of only at the ends of the text.
    static const QRegularExpression object(QStringLiteral(R"(^\s*object\s+(?:\w+\s*:\s*)?(\w+)\s*$)"),
                                           QRegularExpression::MultilineOption);
    auto it = object.globalMatch(QString::fromUtf8(f.readAll()));
    while (it.hasNext()) classes.insert(it.next().captured(1));
    return classes;
}

// The check goes one way: each palette class must occur in the template, while further classes in
// the template are accepted. A component added to the palette therefore fails here until the
// template gets one too.
TEST_F(EveryComponent, the_template_holds_one_of_every_palette_component) {
    app::RegisterReportAreas();
    const QSet<QString> held = classesIn(kTemplate);
    const TppRegList& palette = ppGetComponentRegList();
    // With an empty palette the loop below would check nothing and the test would pass.
    ASSERT_GT(palette.Count(), 0);
    for (int i = 0; i < palette.Count(); ++i)
        EXPECT_TRUE(held.contains(palette.Items(i).Name)) << palette.Items(i).Name.toStdString();
}

TEST_F(EveryComponent, report_run_renders_and_exports_it_without_a_warning) {
    const RunCase cases[] = {
        {"png", {kTemplate, "--png", FilePath("pages")}, FilePath("pages/page-1.png")},
        {"text export", {kTemplate, FilePath("out.txt"), "--export", "ReportTextFile"}, FilePath("out.txt")},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.action);
        QString output;
        EXPECT_EQ(run(REPORT_RUN, c.arguments + dataArguments(), output), 0) << output.toStdString();
        // The wording is checked apart from the status, so a run that ends with 0 but reports a
        // problem still fails.
        EXPECT_FALSE(output.contains("warning")) << output.toStdString();
        EXPECT_FALSE(output.contains("not found")) << output.toStdString();
        EXPECT_TRUE(QFile::exists(c.written));
    }
}

TEST_F(EveryComponent, report_run_needs_no_display_for_a_run_without_windows) {
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed along with the display names because a test machine may set it to
    // a platform that needs no display, which would hide a program that asks for one. The rest of
    // the environment stays.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) noDisplay.remove(name);
    // Covers both spellings of the option, "--png folder" and "--png=folder". The second writes to
    // pages2, so the page left by the first case cannot satisfy its check.
    const RunCase cases[] = {
        {"png", {kTemplate, "--png", FilePath("pages")}, FilePath("pages/page-1.png")},
        {"png=", {kTemplate, "--png=" + FilePath("pages2")}, FilePath("pages2/page-1.png")},
        {"export", {kTemplate, FilePath("out.csv"), "--export", "ReportTextFile"}, FilePath("out.csv")},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.action);
        QString output;
        EXPECT_EQ(run(REPORT_RUN, c.arguments + dataArguments(), output, noDisplay), 0) << output.toStdString();
        EXPECT_TRUE(QFile::exists(c.written));
    }
}

TEST_F(EveryComponent, report_design_opens_it_and_previews_it) {
    for (const char* page : {"Design", "Preview"}) {
        SCOPED_TRACE(page);
        // One picture per page, Design.png and Preview.png, so the second run cannot pass on the
        // file of the first.
        const QString picture = FilePath(QStringLiteral("%1.png").arg(page));
        QString output;
        EXPECT_EQ(run(REPORT_DESIGN, QStringList{kTemplate, "--grab", picture, "--page", page} + dataArguments(), output),
                  0)
            << output.toStdString();
        EXPECT_FALSE(output.contains("not found")) << output.toStdString();
        // QImage is null for a missing file as well as for one it cannot decode, so this checks
        // both that the picture was written and that it is readable.
        EXPECT_FALSE(QImage(picture).isNull());
    }
}

/// A template whose sub-report's child report lists the packages, with a code module of its
/// own: the child detail band's BeforePrint gives a label the package read from the pipeline
/// by its name, with `aStatement`.
void saveChildCodeTemplate(const QString& aFile, const QString& aStatement) {
    app::RegisterReportAreas();
    TComponent form;
    auto* pipeline = new TppDBPipeline(&form);
    pipeline->SetName(QStringLiteral("plPackages"));
    pipeline->SetUserName(QStringLiteral("plPackages"));
    auto* report = new TppReport(&form);
    report->SetName(QStringLiteral("Report"));
    auto* detail = new TppDetailBand(&form);
    detail->SetName(QStringLiteral("ppDetailBand1"));
    detail->SetReport(report);
    detail->SetmmHeight(20000);
    auto* sub = new TppSubReport(&form);
    sub->SetName(QStringLiteral("ppPackages"));
    sub->SetBand(detail);
    sub->SetmmBounds(0, 0, 10000, 150000);
    // The child report has to be created before Report() is used below, and its default bands
    // before GetDetailBand() is asked for the rows band.
    sub->CreateReport(report);
    TppChildReport* child = sub->Report();
    child->SetName(QStringLiteral("rptPackages"));
    child->SetDataPipeline(pipeline);
    child->SetAutoStop(false);
    child->CreateDefaultBands();
    TppBand* rows = child->GetDetailBand();
    rows->SetName(QStringLiteral("ppRows"));
    rows->SetmmHeight(5000);
    rows->SetSave(true);
    auto* label = new TppLabel(&form);
    label->SetName(QStringLiteral("ppFromScript"));
    label->SetBand(rows);
    label->SetmmBounds(0, 0, 4500, 80000);
    // The scripts address the label by this user name, FromScript, and not by its component name
    // ppFromScript.
    label->SetUserName(QStringLiteral("FromScript"));
    label->SetSave(true);
    auto* module = TppReportModule::CreateForReport<TraCodeModule>(child);
    auto* handler = new TraEventHandler();
    // Loading stays true while the names and source are set and the handler is joined to its
    // module, and is reset after that. New setters belong between the two assignments.
    handler->Loading = true;
    handler->SetComponentName(rows->UserName());
    handler->SetEventName(QStringLiteral("BeforePrint"));
    handler->ProgramName = rows->UserName() + QStringLiteral("BeforePrint");
    handler->SetSource(QStringLiteral("procedure %1;\r\nbegin\r\n  %2\r\nend;").arg(handler->ProgramName, aStatement));
    handler->SetCodeModule(module);
    handler->Loading = false;
    report->Template()->SetFileName(aFile);
    report->Template()->SaveToFile();
    // Deleted while the form and the pipeline still exist, since the form is a local that lives
    // until the function returns.
    delete report;
}

TEST_F(EveryComponent, report_run_runs_a_child_reports_handler_that_reads_a_pipeline_by_name) {
    const QString file = FilePath(QStringLiteral("child_code.rtm"));
    saveChildCodeTemplate(file, QStringLiteral("FromScript.Caption := plPackages['Package'];"));
    QString output;
    ASSERT_EQ(run(REPORT_RUN, QStringList{file, FilePath("rows.txt"), "--export", "TextFile"} + dataArguments(), output), 0)
        << output.toStdString();
    QFile rows(FilePath("rows.txt"));
    ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the piece after the last line break, which would otherwise count
    // as one more printed row.
    const QStringList printed = QString::fromUtf8(rows.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QFile list(QStringLiteral(MODEL_TEST_DATA_DIR "/packages.tsv"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QStringList packages;
    for (const QByteArray& line : list.readAll().split('\n'))
        if (!line.isEmpty()) packages << QString::fromUtf8(line).section(QLatin1Char('\t'), 1, 1);
    packages.sort();  // the table's key order
    // Comparing whole lists catches a missing, repeated or misplaced row, and also a handler that
    // ran once and left the same caption on the rows after it.
    EXPECT_EQ(printed, packages);
}

TEST_F(EveryComponent, report_run_stops_with_the_message_when_a_child_reports_handler_does_not_compile) {
    const QString file = FilePath(QStringLiteral("broken_code.rtm"));
    // An assignment without a right-hand side is a syntax error, so the script fails when
    // compiled, before it could touch any data.
    saveChildCodeTemplate(file, QStringLiteral("FromScript.Caption := ;"));
    QString output;
    EXPECT_EQ(run(REPORT_RUN, QStringList{file, FilePath("none.txt"), "--export", "TextFile"} + dataArguments(), output), 1)
        << output.toStdString();
    // The pattern allows any word before BeforePrint, because the procedure name starts with the
    // band's user name, which this test does not fix.
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("Could not compile program: \\w*BeforePrint")))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Line 3"))) << output.toStdString();
    EXPECT_FALSE(QFile::exists(FilePath("none.txt")));
}

// A run that fails while the report generates leaves no export file of any file device, and
// an older file of that name as it was.
TEST_F(EveryComponent, report_run_leaves_no_export_file_of_a_failed_run) {
    const QString file = FilePath(QStringLiteral("broken_code.rtm"));
    saveChildCodeTemplate(file, QStringLiteral("FromScript.Caption := ;"));
    // Each device runs twice, with and without an older file in place, six runs in all. They share
    // one output name, so the file is removed before and after each run.
    for (const char* device : {"TextFile", "ReportTextFile", "ArchiveFile"}) {
        for (const bool older : {false, true}) {
            SCOPED_TRACE(std::string(device) + (older ? " over an older file" : ""));
            const QString out = FilePath(QStringLiteral("export.out"));
            QFile::remove(out);
            if (older) {
                // The inner block closes this file before the program starts, so its four bytes
                // are on disk by then.
                QFile f(out);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("kept");
            }
            QString output;
            EXPECT_EQ(run(REPORT_RUN, QStringList{file, out, "--export", device} + dataArguments(), output), 1)
                << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("Could not compile program"))) << output.toStdString();
            if (older) {
                QFile f(out);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), QByteArray("kept"));
            } else {
                EXPECT_FALSE(QFile::exists(out));
            }
            QFile::remove(out);
            // With export.out itself removed, the pattern finds files whose names merely begin
            // with it, such as a partial output under a longer name.
            const QStringList left = QDir(Path()).entryList({QStringLiteral("export.out*")}, QDir::Files);
            EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        }
    }
}

// report-run --print as a program, against a scheduler of the test's own: a job on the queue
// asked for (or on the default queue when the name is none), or, when nothing reached a queue,
// a status other than 0 and the reason on its error output.
TEST_F(EveryComponent, report_run_print_fails_with_the_reason_whenever_nothing_was_printed) {
    print::testing::CupsTestServer server;
    // A machine that cannot run a scheduler skips the test. The second server below uses ASSERT
    // instead, because by then one has already started here.
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    // The address of a scheduler that has stopped: nothing listens there.
    QString deadAddress;
    {
        // The inner scope ends this server's life, while its address is kept in a string declared
        // outside it.
        print::testing::CupsTestServer stopped;
        ASSERT_TRUE(stopped.Start()) << stopped.Error().toStdString();
        deadAddress = stopped.Address();
    }
    // MissingWithoutDefault, DefaultWithoutDefault and NoScheduler get the same queues, none of
    // them the default. They differ in the name asked for and, for NoScheduler, in the address the
    // program is sent to.
    enum class State { Present, MissingWithDefault, MissingWithoutDefault, DefaultWithoutDefault, Rejecting, NoScheduler };
    struct Case {
        const char* name;
        State state;
        const char* queue;     ///< --print
        const char* jobOn;     ///< the queue the job lands on; none: no job, status 1
        const char* reason;    ///< a pattern of the error output when nothing was printed
    };
    // The reasons are regular expressions, hence the escaped brackets around CUPS. A case has
    // either a queue in jobOn or a reason, and the other is null.
    const Case cases[] = {
        {"queue present", State::Present, "Colour", "Colour", nullptr},
        {"no such queue, a default queue", State::MissingWithDefault, "NoSuchQueue", "Mono", nullptr},
        {"no such queue, no default queue", State::MissingWithoutDefault, "NoSuchQueue", nullptr,
         "report-run: nothing was printed on NoSuchQueue: There is no default printer: the print system \\(CUPS\\) names no default queue"},
        {"Default, no default queue", State::DefaultWithoutDefault, "Default", nullptr,
         "report-run: nothing was printed on Default: There is no default printer: the print system \\(CUPS\\) names no default queue"},
        {"queue rejecting jobs", State::Rejecting, "Colour", nullptr, "report-run: The printer \"Colour\" did not accept the job"},
        {"no scheduler listening", State::NoScheduler, "Colour", nullptr,
         "report-run: nothing was printed on Colour: The print system \\(CUPS\\) cannot print"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Queues are made anew for each case, so neither the default nor the rejecting state of
        // the previous one carries over.
        for (const char* q : {"Mono", "Colour"}) server.RemoveQueue(QLatin1String(q));
        // Mono is the default even where Colour is asked for. In Present this shows that the named
        // queue wins over the default, and in Rejecting that a refused job does not move to Mono.
        const bool withDefault = c.state == State::Present || c.state == State::MissingWithDefault || c.state == State::Rejecting;
        ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Mono"), withDefault, false)) << server.Error().toStdString();
        ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Colour"), false, true)) << server.Error().toStdString();
        if (c.state == State::Rejecting) {
            ASSERT_TRUE(server.RejectJobs(QStringLiteral("Colour"))) << server.Error().toStdString();
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only this case changes the environment; the others pass on the address that is in place
        // once the test's server has started.
        if (c.state == State::NoScheduler) environment.insert(QStringLiteral("CUPS_SERVER"), deadAddress);
        // Jobs of earlier cases remain in the server's list, so the checks compare with this count
        // instead of with 0 or 1.
        const size_t jobsBefore = server.Jobs().size();
        QString output;
        const int status = run(REPORT_RUN, QStringList{kTemplate, "--print", QLatin1String(c.queue)} + dataArguments(), output,
                               environment);
        if (c.jobOn) {
            EXPECT_EQ(status, 0) << output.toStdString();
            // ASSERT, because the next check reads an attribute of a job and means nothing without
            // a new one.
            ASSERT_EQ(server.Jobs().size(), jobsBefore + 1) << output.toStdString();
            // The queue is the last part of the printer URI: one ending in /printers/Mono gives
            // Mono.
            EXPECT_EQ(server.JobAttribute(QStringLiteral("job-printer-uri")).section(u'/', -1), QLatin1String(c.jobOn));
        } else {
            EXPECT_EQ(status, 1) << output.toStdString();
            EXPECT_TRUE(output.contains(QRegularExpression(QLatin1String(c.reason)))) << output.toStdString();
            // A failure status is not enough: the job count must also be unchanged, so a program
            // that reports an error after queuing its job fails here.
            EXPECT_EQ(server.Jobs().size(), jobsBefore);
        }
    }
}

}  // namespace
