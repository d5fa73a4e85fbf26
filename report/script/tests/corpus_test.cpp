// The corpus: one small program per case in tests/data/corpus, each run through script-run
// and compared with what it must print (X.out: the output, then "[exit N]"). A case with
// X.args passes those arguments too; a case with X.tree also has its compiled tree compared
// as a whole text. Cases marked "{ same in Pascal }" mean the same in standard Pascal: they
// are also compiled and run with Free Pascal, which must print the same result.

#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <random>
#include <vector>
#include "test_paths.h"

namespace {

struct CorpusCase {
    QString name;
    QString source;
    QString expected;
    QStringList args;
    QString tree;  ///< empty when the case has no tree file
    bool samePascal = false;
};

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

std::vector<CorpusCase> loadCorpus() {
    const QDir dir(QStringLiteral(TEST_DATA_DIR "/corpus"));
    std::vector<CorpusCase> cases;
    for (const QString& file : dir.entryList({QStringLiteral("*.pas")}, QDir::Files, QDir::Name)) {
        CorpusCase c;
        c.name = file.chopped(4);
        c.source = readText(dir.filePath(file));
        c.expected = readText(dir.filePath(c.name + QStringLiteral(".out")));
        c.args = readText(dir.filePath(c.name + QStringLiteral(".args"))).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& a : c.args)
            a = a.trimmed();
        c.tree = readText(dir.filePath(c.name + QStringLiteral(".tree")));
        c.samePascal = c.source.startsWith(QLatin1String("{ same in Pascal }"));
        cases.push_back(c);
    }
    return cases;
}

struct Output {
    QString text;
    int exitCode = -1;
};

Output runScript(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(SCRIPT_RUN), args);
    p.waitForFinished(300000);  // a bound only: a case that doubles a string to 64 MiB took 30 s under load
    return {QString::fromUtf8(p.readAllStandardOutput()), p.exitCode()};
}

TEST(ScriptCorpus, every_program_prints_its_expected_output) {
    const std::vector<CorpusCase> cases = loadCorpus();
    ASSERT_FALSE(cases.empty());
    for (const CorpusCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_FALSE(c.expected.isEmpty()) << "no .out file";
        const Output out =
            runScript(c.args + QStringList{QStringLiteral(TEST_DATA_DIR "/corpus/") + c.name + QStringLiteral(".pas")});
        EXPECT_EQ(out.text + QStringLiteral("[exit %1]\n").arg(out.exitCode), c.expected);
    }
}

// script-run's time limit stops a recursion that has no loop (the cancel is seen at every
// call), and a file that is no script lists its first errors and counts the rest: 1 MB of
// random bytes (fixed seed) holds about 200,000 lexical errors, which printed 200,000 lines
// (and took 22 seconds to list and free). How long the listing takes is the benchmark's
// question; here it runs without a time limit, so that a loaded machine gives the same answer.
TEST(ScriptCorpus, script_run_stops_a_recursion_at_its_time_limit_and_counts_errors_past_its_listing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString module = dir.filePath(QStringLiteral("recursion.txt"));
    {
        QFile f(module);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("//@ global\nfunction Fib(N: Integer): Integer;\nbegin\n  if N < 2 then\n    Result := N\n  else\n"
                "    Result := Fib(N - 1) + Fib(N - 2);\nend;\n"
                "//@ global\nfunction Main: Integer;\nbegin\n  Result := Fib(60);\nend;\n");
    }
    const Output cancelled = runScript({QStringLiteral("--timeout"), QStringLiteral("0.2"), QStringLiteral("--module"),
                                        module, QStringLiteral("--entry"), QStringLiteral("Main")});
    EXPECT_EQ(cancelled.exitCode, 3);
    EXPECT_TRUE(cancelled.text.startsWith(QStringLiteral("Cancelled in Fib, line 6, column "))) << cancelled.text.toStdString();

    // A module whose declarations alone take long to compile stops at the time limit too, and
    // says so (job start turned the cancel into the job's; script-run went on and printed
    // nothing, status 0).
    const QString declarations = dir.filePath(QStringLiteral("declarations.txt"));
    {
        QFile f(declarations);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("//@ var\nprocedure Variables;\nvar\n");
        for (int i = 0; i < 300000; ++i)
            f.write(QByteArrayLiteral("  Tally") + QByteArray::number(i) + QByteArrayLiteral(": Integer;\n"));
        f.write("begin\nend;\n//@ global\nfunction Main: Integer;\nbegin\n  Result := Tally7;\nend;\n");
    }
    const Output stopped = runScript({QStringLiteral("--timeout"), QStringLiteral("0.2"), QStringLiteral("--module"),
                                      declarations, QStringLiteral("--entry"), QStringLiteral("Main")});
    EXPECT_EQ(stopped.exitCode, 3);
    EXPECT_TRUE(stopped.text.startsWith(QStringLiteral("Cancelled while compiling in Variables, line ")))
        << stopped.text.toStdString();

    const QString random = dir.filePath(QStringLiteral("random.bin"));
    {
        std::mt19937 draw(130u);
        QByteArray bytes(1 << 20, '\0');
        for (char& b : bytes)
            b = char(draw() & 0xFF);
        QFile f(random);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const Output listed = runScript({random});
    EXPECT_EQ(listed.exitCode, 1);
    const QStringList lines = listed.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 101);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral(": 10 Parser error."))) << lines.front().toStdString();
    const QRegularExpression count(QStringLiteral("^\\.\\.\\. and (\\d+) more syntax errors \\((\\d+) in all\\)$"));
    const QRegularExpressionMatch m = count.match(lines.back());
    ASSERT_TRUE(m.hasMatch()) << lines.back().toStdString();
    EXPECT_EQ(m.captured(1).toInt() + 100, m.captured(2).toInt());
    EXPECT_GT(m.captured(2).toInt(), 100000);

    // Random bytes stopped by the time limit say where the compile stopped (the line and column
    // it reached; such a text has no heading, so no program's name), as every other input does:
    // 8 MB take seconds to compile, the limit is a millisecond.
    const QString longRandom = dir.filePath(QStringLiteral("random8.bin"));
    {
        std::mt19937 draw(168u);
        QByteArray bytes(8 << 20, '\0');
        for (char& b : bytes)
            b = char(draw() & 0xFF);
        QFile f(longRandom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const Output stoppedRandom = runScript({QStringLiteral("--timeout"), QStringLiteral("0.001"), longRandom});
    EXPECT_EQ(stoppedRandom.exitCode, 3) << stoppedRandom.text.toStdString();
    const QRegularExpression place(QStringLiteral("^Cancelled while compiling, line [1-9]\\d*, column \\d+\n$"));
    EXPECT_TRUE(place.match(stoppedRandom.text).hasMatch()) << stoppedRandom.text.toStdString();
}

TEST(ScriptCorpus, compiled_trees_read_as_their_canonical_text) {
    int trees = 0;
    for (const CorpusCase& c : loadCorpus()) {
        if (c.tree.isEmpty())
            continue;
        SCOPED_TRACE(c.name.toStdString());
        ++trees;
        const Output out = runScript(
            {QStringLiteral("--tree"), QStringLiteral(TEST_DATA_DIR "/corpus/") + c.name + QStringLiteral(".pas")});
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_EQ(out.text, c.tree);
    }
    EXPECT_GT(trees, 0);
}

/// The statement that prints a function's result the way script-run does.
QString printStatement(const QString& name, const QString& expectedLine) {
    const QString kind = expectedLine.section(QLatin1Char(' '), 0, 0);
    QString value;
    if (kind == QLatin1String("Integer"))
        value = QStringLiteral("IntToStr(F())");
    else if (kind == QLatin1String("Extended"))
        value = QStringLiteral("FloatToStr(F())");
    else if (kind == QLatin1String("Boolean"))
        value = QStringLiteral("BoolToStr(F(), True)");
    else if (kind == QLatin1String("String"))
        value = QStringLiteral("F()");
    else
        return {};
    return QStringLiteral("  writeln('%1: %2 ', %3);\n").arg(name, kind, value);
}

TEST(ScriptCorpus, cases_that_mean_the_same_in_pascal_print_the_same_with_free_pascal) {
    if (slottest::freePascalCompiler().isEmpty())
        GTEST_SKIP() << slottest::kNoFreePascal;
    // One program: each case's function nested in a procedure of its own, which prints it.
    QString program = QStringLiteral("program corpus;\n{$mode objfpc}{$H+}\nuses SysUtils, Math;\n\n");
    QString calls, expected;
    int count = 0;
    for (const CorpusCase& c : loadCorpus()) {
        if (!c.samePascal)
            continue;
        const QString firstLine = c.expected.section(QLatin1Char('\n'), 0, 0);
        const QString print = printStatement(c.name, firstLine);
        ASSERT_FALSE(print.isEmpty()) << c.name.toStdString() << ": no Pascal form for " << firstLine.toStdString();
        program += QStringLiteral("procedure Case_%1;\n%2\nbegin\n%3end;\n\n").arg(c.name, c.source, print);
        calls += QStringLiteral("  Case_%1;\n").arg(c.name);
        expected += c.name + QStringLiteral(": ") + firstLine + QLatin1Char('\n');
        ++count;
    }
    ASSERT_GT(count, 0);
    program += QStringLiteral("begin\n") + calls + QStringLiteral("end.\n");

    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("corpus"), program.toStdString());
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, expected);
}

}  // namespace
