// report-run and report-design started as programs on a template holding one of every
// component class the designer's palettes offer (tests/data/every_component.rtm), over a
// database folder with the packages table; and report-run's windowless runs without a display.

#include "app/every_area.h"

#include "report/model/palette_registry.h"

#include "platform/db/database.h"
#include "platform/db/table.h"

#include "testsupport/temp_folder.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "test_paths.h"

namespace {

const QString kTemplate = QStringLiteral(TEST_DATA_DIR "/every_component.rtm");

/// A database folder with Packages.db: package, section and size of the packages list.
class EveryComponent : public testsupport::TempFolder {
protected:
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
            if (row.size() < 3) continue;
            table.Append();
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
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setProcessEnvironment(environment);
        p.start(program, arguments);
        const bool ended = p.waitForFinished(120000);
        output = QString::fromLocal8Bit(p.readAll());
        return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QStringList dataArguments() const { return {"--data", Path(), "--pipeline", "plPackages=Packages.db"}; }
};

/// A run of report-run: what it is asked to do and the file it must write.
struct RunCase {
    const char* action;
    QStringList arguments;
    QString written;
};

/// The component classes a template file holds ("object ppName: TppClass").
QSet<QString> classesIn(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    QSet<QString> classes;
    static const QRegularExpression object(QStringLiteral(R"(^\s*object\s+(?:\w+\s*:\s*)?(\w+)\s*$)"),
                                           QRegularExpression::MultilineOption);
    auto it = object.globalMatch(QString::fromUtf8(f.readAll()));
    while (it.hasNext()) classes.insert(it.next().captured(1));
    return classes;
}

TEST_F(EveryComponent, the_template_holds_one_of_every_palette_component) {
    app::RegisterReportAreas();
    const QSet<QString> held = classesIn(kTemplate);
    const TppRegList& palette = ppGetComponentRegList();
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
        EXPECT_FALSE(output.contains("warning")) << output.toStdString();
        EXPECT_FALSE(output.contains("not found")) << output.toStdString();
        EXPECT_TRUE(QFile::exists(c.written));
    }
}

TEST_F(EveryComponent, report_run_needs_no_display_for_a_run_without_windows) {
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) noDisplay.remove(name);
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
        const QString picture = FilePath(QStringLiteral("%1.png").arg(page));
        QString output;
        EXPECT_EQ(run(REPORT_DESIGN, QStringList{kTemplate, "--grab", picture, "--page", page} + dataArguments(), output),
                  0)
            << output.toStdString();
        EXPECT_FALSE(output.contains("not found")) << output.toStdString();
        EXPECT_FALSE(QImage(picture).isNull());
    }
}

}  // namespace
