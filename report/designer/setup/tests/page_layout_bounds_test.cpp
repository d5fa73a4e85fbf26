// The page setup dialog over templates whose column layout is at the bounds of what a template
// holds: File > Page Setup in the designer after the programs' start-up, on a report read from
// a template with 2,147,483,647 columns and lengths at the stored length bound. The dialog
// listed one grid column and computed one position per report column, so it ran out of memory
// or never opened; its page picture multiplied the count in an int.
//
// The cases run in a second process (this test program started again for the one test) with
// a memory limit, and the test waits for each answer for a bounded time: a case that does not
// answer is named as the one that hung.
//
// Generator (fixed seed; PAGE_LAYOUT_SEED draws others):
//   properties: the report's stored properties that decide the page layout, found in its
//     stream properties and those of its printer setup (published and defined): Columns,
//     ColumnPositions, mmColumnWidth, Units, PrinterSetup.Orientation and the printer
//     setup's stored lengths (mmPaperWidth, mmPaperHeight, the four margins); one to four of
//     them a case;
//   values: counts from 1 to the largest integer; lengths from 0 to the stored length bound;
//     position lists from none to 5,000 entries, positions from 0 to the bound; every unit
//     and orientation by the enumeration's own names;
//   ways through the dialog: OK, Cancel, Escape and the close box, each after looking at
//     every tab, and each after a change (the columns arrow up, a column count typed, a
//     column width typed, the orientation switched).
// Checks: the template reads and writes back the same; the dialog opens and its grid lists
//   every column of a report with a real count (1,000 or fewer) and never more than that;
//   Cancel, Escape and the close box leave the template byte for byte as it was, and so does
//   OK with no change unless the opening recomputed the positions (several columns without
//   positions, or one column with some): then a second opening left with OK leaves it as the
//   first left it; the report's Columns is never changed by opening the dialog.
// Left out: printers and their papers (the fake office printer's papers only); the row
//   spacing (a band's value, not the report's); editing the positions grid cell by cell
//   (the dialog's own test does that); several dialogs in one session at once; language
//   changes while the dialog is open.

#include "assembled_fixture.h"

#include "report/designer/gui/page_setup_dialog.h"
#include "report/model/report_template.h"
#include "report/output/gui/up_down.h"
#include "report/page/length_bounds.h"
#include "report/page/printer_list.h"

#include "platform/stream/property_table.h"

#include "testsupport/loop_length.h"
#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <limits>
#include <random>

#include "test_paths.h"

namespace {

using namespace assembled;
using testsupport::DialogAnswerer;

constexpr int kMost = std::numeric_limits<int>::max();

/// The template the cases start from: a report of three bands over the packages, one column.
QByteArray baseTemplate() {
    QFile f(QStringLiteral(DESIGNER_SETUP_TEST_DATA_DIR "/one_column.rtm"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The template with the report's own lines `aLines` ("Name = value") in place of those of
/// the same names.
QByteArray withLines(const QByteArray& aTemplate, const QStringList& aLines) {
    QStringList lines = QString::fromUtf8(aTemplate).split(u'\n');
    for (const QString& set : aLines) {
        const QString name = set.section(u' ', 0, 0);
        // The report's lines are those indented by two, up to its first object.
        qsizetype at = -1;
        qsizetype firstObject = lines.size();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].startsWith(QLatin1String("  object "))) {
                firstObject = i;
                break;
            }
            if (lines[i].startsWith(QLatin1String("  ") + name + QLatin1String(" =")) ||
                lines[i].startsWith(QLatin1String("  ") + name + QLatin1String(".Strings ="))) {
                at = i;
                break;
            }
        }
        // A list's items follow its name on lines of their own, up to the closing bracket.
        if (at >= 0) {
            qsizetype end = at;
            if (lines[at].endsWith(u'(')) {
                while (end + 1 < lines.size() && !lines[end].endsWith(u')')) ++end;
            }
            lines.remove(at, end - at + 1);
            lines.insert(at, QStringLiteral("  ") + set);
        } else {
            lines.insert(firstObject, QStringLiteral("  ") + set);
        }
    }
    return lines.join(u'\n').toUtf8();
}

/// The report's template as it writes it.
QByteArray written(TppReport* aReport) {
    aReport->Template()->SetFormat(TppFormatType::ftASCII);
    return aReport->Template()->SaveToBytes();
}

/// Reads the template into the session's report; false when the read reported an error.
bool load(DesignSession& s, const QByteArray& aTemplate) {
    s.report->Template()->SetFormat(TppFormatType::ftASCII);
    try {
        s.report->Template()->LoadFromBytes(aTemplate);
    } catch (...) {
        return false;
    }
    QApplication::processEvents();
    return true;
}

/// Whether opening Page Setup recomputes the report's positions: several columns without
/// positions, or one column with some.
bool recomputesOnOpen(TppReport* aReport) {
    const bool none = aReport->ColumnPositions().isEmpty();
    return (aReport->Columns() > 1 && none) || (aReport->Columns() == 1 && !none);
}

/// Opens Page Setup once more and leaves it with OK: whether the template is then as the
/// opening before left it.
bool leftAlikeByAnotherOk(DesignSession& s) {
    const QByteArray first = written(s.report);
    DialogAnswerer again;
    again.ExpectModal<TppPageSetupDialog>([](TppPageSetupDialog& d) { d.btnOK->click(); });
    s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFilePageSetup"));
    QApplication::processEvents();
    return again.Pending() == 0 && written(s.report) == first;
}

/// The environment variable that makes this test program the second process of a case.
constexpr char kChildVariable[] = "DOSSARA_PAGE_LAYOUT_CHILD";
/// The lines the second process writes for the test start with it (the rest is the test
/// program's own output).
constexpr char kMark[] = "@case ";

/// Runs `aBody` in a second process: this test program started again for the test `aTest`
/// alone, limited to 4 GB, where `aBody` writes one line a case; answers the lines written
/// before it ended or went quiet for two minutes, and whether it ended by itself with 0.
/// In that second process itself, runs `aBody` and answers nothing.
std::pair<QList<QByteArray>, bool> bounded(const char* aTest, const std::function<void(int aOut)>& aBody) {
    if (qEnvironmentVariable(kChildVariable) == QLatin1String(aTest)) {
#if !defined(DOSSARA_INSTRUMENTED)
        // (The address sanitizer reserves its shadow memory at start, far past this limit.)
        struct rlimit memory = {4ul << 30, 4ul << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        aBody(STDOUT_FILENO);
        return {};
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildVariable), QLatin1String(aTest));
    // The one test runs whole there: a shard's split of this run would leave it out.
    for (const char* shard : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QLatin1String(shard));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PageLayoutBounds.") + QLatin1String(aTest)});
    QByteArray output;
    bool ended = child.waitForStarted();
    while (ended && child.state() != QProcess::NotRunning) {
        if (!child.waitForReadyRead(120000) && child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            ended = false;
            break;
        }
        output += child.readAllStandardOutput();
        (void)child.readAllStandardError();
    }
    output += child.readAllStandardOutput();
    QList<QByteArray> lines;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(kMark)) lines << line.mid(qsizetype(sizeof kMark) - 1);
    return {lines, ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0};
}

void say(int aOut, QString aLine) {
    const QByteArray line = kMark + aLine.replace(u'\n', u' ').toUtf8() + '\n';
    (void)!::write(aOut, line.constData(), size_t(line.size()));
}

/// What a run of the dialog saw, in one line: "<listed> <grid columns> <note shown> <picture>".
QString seen(TppPageSetupDialog& d) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(d.ListedColumns())
        .arg(d.grdColumnPositions->columnCount())
        .arg(d.lblColumnsListed->text().isEmpty() ? 0 : 1)
        .arg(d.ppPageImage->Bitmap().isNull() ? 0 : 1);
}

class PageLayoutBounds : public ::testing::Test {
protected:
    void SetUp() override { StartReportPrograms(); }
    print::testing::ScopedCatalog printers{OfficePrinter(QString()), report::ResetPrinterList};
};

// ---------------------------------------------------------------------------------------------

TEST_F(PageLayoutBounds, a_template_with_the_most_columns_opens_its_page_setup_in_bounded_work) {
    const QByteArray base = baseTemplate();
    ASSERT_FALSE(base.isEmpty());
    struct Case {
        const char* what;
        QStringList lines;
        int listed;      ///< the columns the grid lists
        bool note;       ///< a line says not all are listed
        bool editable;   ///< the listed positions take edits
    };
    const QString most = QString::number(kMost);
    const QString bound = QString::number(report::kMaxStoredLength);
    const Case cases[] = {
        // 8.5 inches less two quarters: four columns of 2.5 inches start on the page (at 0.25,
        // 2.75, 5.25 and 7.75 inches), the fifth does not.
        {"columns of 2.5 inches on a letter page", {"Columns = " + most, "mmColumnWidth = 63500"}, 4, true, true},
        {"columns as wide as the length bound", {"Columns = " + most, "mmColumnWidth = " + bound}, 1, true, true},
        {"columns of no width", {"Columns = " + most, "mmColumnWidth = 0"}, 1, true, false},
        {"columns of a thousandth of a millimetre on paper at the length bound",
         {"Columns = " + most, "mmColumnWidth = 1", "PrinterSetup.mmPaperWidth = " + bound,
          "PrinterSetup.mmMarginRight = 0", "Units = utMMThousandths"},
         TppPageSetupDialog::kMostListedColumns, true, false},
        {"a millimetre wide on paper at the length bound, landscape, in screen pixels",
         {"Columns = " + most, "mmColumnWidth = 1000", "PrinterSetup.mmPaperHeight = " + bound,
          "PrinterSetup.Orientation = poLandscape", "Units = utScreenPixels"},
         TppPageSetupDialog::kMostListedColumns, true, false},
        {"two positions stored", {"Columns = " + most, "ColumnPositions.Strings = (\n    '6350'\n    '120000')"}, 2, true,
         true},
        {"three real columns", {"Columns = 3", "mmColumnWidth = 63500"}, 3, false, true},
    };
    const auto [lines, ended] = bounded("a_template_with_the_most_columns_opens_its_page_setup_in_bounded_work", [&](int out) {
        for (const Case& c : cases) {
            QString line = QString::fromLatin1(c.what) + u'|';
            {
                DesignSession s(3);
                if (!load(s, withLines(base, c.lines))) {
                    say(out, line + QStringLiteral("not read"));
                    continue;
                }
                const QByteArray before = written(s.report);
                const int columns = s.report->Columns();
                const bool recomputes = recomputesOnOpen(s.report);
                DialogAnswerer answers;
                answers.ExpectModal<TppPageSetupDialog>([&](TppPageSetupDialog& d) {
                    d.pgcPageSetup->setCurrentWidget(d.tshLayout);
                    QApplication::processEvents();
                    line += seen(d) + u' ' +
                            QString::number(d.grdColumnPositions->columnCount() > 1 &&
                                            d.grdColumnPositions->item(1, 1)->flags().testFlag(Qt::ItemIsEditable));
                    if (&c == &cases[0] || &c == &cases[3] || &c == &cases[6])
                        testsupport::GrabToPng(&d, QStringLiteral("page_setup_columns_%1").arg(&c - cases));
                    d.btnOK->click();
                });
                s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFilePageSetup"));
                line += QStringLiteral(" %1 %2 %3")
                            .arg(answers.Pending())
                            .arg(recomputes ? (leftAlikeByAnotherOk(s) ? 1 : 0) : (written(s.report) == before ? 1 : 0))
                            .arg(s.report->Columns() == columns ? 1 : 0);
            }
            say(out, line);
        }
    });
    if (qEnvironmentVariableIsSet(kChildVariable)) return;  // the second process: its lines are written
    ASSERT_EQ(lines.size(), std::size(cases)) << "hung or ran out of memory after "
                                             << (lines.isEmpty() ? "none" : lines.last().toStdString())
                                             << (ended ? "" : " (it did not end by itself)");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const QList<QByteArray> f = lines[qsizetype(i)].split('|').last().split(' ');
        ASSERT_EQ(f.size(), 8) << lines[qsizetype(i)].toStdString();
        EXPECT_EQ(f[0].toInt(), c.listed) << "listed";
        EXPECT_EQ(f[1].toInt(), c.listed + 1) << "grid columns";
        EXPECT_EQ(f[2] == "1", c.note) << "the line saying not all are listed";
        EXPECT_EQ(f[3], "1") << "the page picture";
        EXPECT_EQ(f[4] == "1", c.editable) << "positions editable";
        EXPECT_EQ(f[5], "0") << "the dialog opened";
        EXPECT_EQ(f[6], "1") << "OK with no change left the template as it was";
        EXPECT_EQ(f[7], "1") << "Columns kept";
    }
    EXPECT_TRUE(ended);
}

// ---------------------------------------------------------------------------------------------

/// A stored property that decides the layout, and the values drawn for it.
struct Drawn {
    QString path;
    std::vector<QString> values;
};

/// The stored properties of the object (and of its printer setup) that decide the layout:
/// their paths, with the value names of enumerations.
void layoutProperties(stream::Persistent& aObject, const QString& aPrefix, std::vector<Drawn>& aOut) {
    static const QRegularExpression decides(
        QStringLiteral("^(Columns|ColumnPositions|mmColumnWidth|Units|PrinterSetup\\.(Orientation|mmPaper\\w+|mmMargin\\w+))$"));
    for (const stream::PropertyInfo& p : aObject.StreamProperties().Properties()) {
        if (decides.match(aPrefix + p.name).hasMatch())
            aOut.push_back({aPrefix + p.name, std::vector<QString>(p.names.begin(), p.names.end())});
        if (p.kind == stream::PropertyKind::Object && aPrefix.isEmpty())
            if (stream::Persistent* sub = p.object(aObject)) layoutProperties(*sub, p.name + u'.', aOut);
    }
    class Names : public stream::Filer {
    public:
        Names(const QString& aPrefix, std::vector<Drawn>& aOut) : m_prefix(aPrefix), m_out(aOut) {}
        bool IsWriting() const override { return false; }
        void DefineProperty(const QString& name, stream::ValueKinds, ReadProc, WriteProc, bool) override {
            if (decides.match(m_prefix + name).hasMatch()) m_out.push_back({m_prefix + name, {}});
        }

    private:
        QString m_prefix;
        std::vector<Drawn>& m_out;
    } names(aPrefix, aOut);
    aObject.DefineProperties(names);
}

TEST_F(PageLayoutBounds, drawn_layouts_open_show_apply_and_leave_the_page_setup_in_bounded_work) {
    std::mt19937 random(unsigned(testsupport::EnvironmentInt("PAGE_LAYOUT_SEED", 1753)));
    const int rounds = testsupport::LoopLength(60, 600);
    const QByteArray base = baseTemplate();
    ASSERT_FALSE(base.isEmpty());

    std::vector<Drawn> drawn;
    {
        TComponent owner;
        auto* probe = new TppReport(&owner);
        layoutProperties(*probe, QString(), drawn);
    }
    QStringList paths;
    for (const Drawn& d : drawn) paths << d.path;
    for (const char* needed : {"Columns", "ColumnPositions", "mmColumnWidth", "Units", "PrinterSetup.Orientation",
                               "PrinterSetup.mmPaperWidth", "PrinterSetup.mmMarginLeft"})
        ASSERT_TRUE(paths.contains(QLatin1String(needed))) << needed << " is no longer among " << paths.join(u' ').toStdString();

    const QString bound = QString::number(report::kMaxStoredLength);
    const std::vector<QString> counts = {"1", "2", "3", "7", "1000", "1001", "65536", QString::number(kMost - 1),
                                         QString::number(kMost)};
    const std::vector<QString> lengths = {"0", "1", "999", "6350", "63500", "215900", "279400", "5000000", bound};
    const std::vector<QString> margins = {"0", "1", "6350", "25400", "100000"};
    for (Drawn& d : drawn) {
        if (!d.values.empty()) continue;  // an enumeration: its own names
        if (d.path == u"Columns") d.values = counts;
        else if (d.path.contains(u"Margin")) d.values = margins;
        else if (d.path != u"ColumnPositions") d.values = lengths;
    }
    const auto positions = [&](std::mt19937& r) {
        const int sizes[] = {0, 1, 2, 3, 11, 1000, 5000};
        const int n = sizes[r() % std::size(sizes)];
        QString list = QStringLiteral("ColumnPositions.Strings = (");
        for (int i = 0; i < n; ++i) list += QStringLiteral("\n    '%1'").arg(lengths[r() % lengths.size()]);
        return n == 0 ? QStringLiteral("ColumnPositions.Strings = ()") : list + u')';
    };

    enum Leave { Ok, Cancel, Escape, CloseBox };
    enum Change { None, ColumnsUp, ColumnsTyped, WidthTyped, Orientation };
    struct Round {
        QStringList lines;
        Leave leave;
        Change change;
    };
    std::vector<Round> plan;
    for (int i = 0; i < rounds; ++i) {
        Round r{{}, Leave(random() % 4), Change(random() % 5)};
        if (r.leave == Ok) r.change = None;
        const int n = 1 + int(random() % 4);
        QStringList chosen;
        for (int k = 0; k < n; ++k) {
            const Drawn& d = drawn[random() % drawn.size()];
            if (chosen.contains(d.path)) continue;
            chosen << d.path;
            r.lines << (d.path == u"ColumnPositions" ? positions(random)
                                                     : d.path + QStringLiteral(" = ") + d.values[random() % d.values.size()]);
        }
        plan.push_back(r);
    }

    const auto [lines, ended] = bounded("drawn_layouts_open_show_apply_and_leave_the_page_setup_in_bounded_work", [&](int out) {
        DesignSession s(3);
        for (const Round& r : plan) {
            QStringList problems;
            const QByteArray text = withLines(base, r.lines);
            if (!load(s, text)) {
                say(out, QStringLiteral("not read"));
                continue;
            }
            const QByteArray before = written(s.report);
            if (load(s, before) && written(s.report) != before) problems << QStringLiteral("reads back otherwise");
            const bool modified = s.report->Modified();
            const int columns = s.report->Columns();
            const bool recomputes = recomputesOnOpen(s.report);
            DialogAnswerer answers;
            answers.ExpectModal<TppPageSetupDialog>([&](TppPageSetupDialog& d) {
                const int listed = d.grdColumnPositions->columnCount() - 1;
                if (columns > 1 && columns <= TppPageSetupDialog::kMostListedColumns && listed != columns)
                    problems << QStringLiteral("%1 of %2 columns listed").arg(listed).arg(columns);
                if (listed > TppPageSetupDialog::kMostListedColumns)
                    problems << QStringLiteral("%1 columns listed").arg(listed);
                if (s.report->Columns() != columns) problems << QStringLiteral("opening changed Columns");
                for (int t = 0; t < d.pgcPageSetup->count(); ++t) {
                    d.pgcPageSetup->setCurrentIndex(t);
                    QApplication::processEvents();
                }
                if (r.leave != Ok) {
                    switch (r.change) {
                    case None: break;
                    case ColumnsUp:
                        QTest::mouseClick(d.udColumns, Qt::LeftButton, {}, QPoint(d.udColumns->width() / 2, 2));
                        break;
                    case ColumnsTyped:
                        d.edtColumns->setText(QString::number(kMost));
                        Q_EMIT d.edtColumns->editingFinished();
                        break;
                    case WidthTyped:
                        d.edtColumnWidth->setText(QStringLiteral("0.001"));
                        Q_EMIT d.edtColumnWidth->editingFinished();
                        break;
                    case Orientation: d.rdbLandscape->isChecked() ? d.rdbPortrait->click() : d.rdbLandscape->click(); break;
                    }
                    QApplication::processEvents();
                    if (d.grdColumnPositions->columnCount() - 1 > TppPageSetupDialog::kMostListedColumns)
                        problems << QStringLiteral("%1 columns listed after a change").arg(d.grdColumnPositions->columnCount() - 1);
                }
                switch (r.leave) {
                case Ok: d.btnOK->click(); break;
                case Cancel: d.btnCancel->click(); break;
                case Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
                case CloseBox: d.close(); break;
                }
            });
            s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFilePageSetup"));
            QApplication::processEvents();
            if (r.leave == Ok && recomputes) {
                // The opening stored the recomputed positions: another opening keeps them.
                if (!leftAlikeByAnotherOk(s)) problems << QStringLiteral("a second OK changed the template");
            } else {
                if (written(s.report) != before) problems << QStringLiteral("the template changed");
                if (s.report->Modified() != modified) problems << QStringLiteral("the modified mark changed");
            }
            // (A long list of positions is shown by its first ones.)
            say(out, QStringLiteral("%1|leave %2 after change %3: %4")
                         .arg(problems.join(QStringLiteral("; ")))
                         .arg(int(r.leave))
                         .arg(int(r.change))
                         .arg(r.lines.join(QStringLiteral(", ")).left(300)));
        }
    });
    if (qEnvironmentVariableIsSet(kChildVariable)) return;  // the second process: its lines are written
    ASSERT_EQ(size_t(lines.size()), plan.size())
        << "hung or ran out of memory after the case "
        << (size_t(lines.size()) < plan.size() ? plan[size_t(lines.size())].lines.join(QStringLiteral(", ")).toStdString()
                                               : std::string())
        << (ended ? "" : " (it did not end by itself)");
    int read = 0;
    for (const QByteArray& line : lines) {
        if (line == "not read") continue;
        ++read;
        const QString problems = QString::fromUtf8(line).section(u'|', 0, 0);
        EXPECT_TRUE(problems.isEmpty()) << problems.toStdString() << " with " << line.toStdString();
    }
    EXPECT_GT(read, 0);
    EXPECT_TRUE(ended);
}

}  // namespace
