// Two settings-table editors (two processes) on the same rows at once.
//
// Generated from a fixed seed per editor over what one editor does to rows (the data module's
// operations, each as its command runs it): a value written (Edit value, Add value), a
// variable renamed, a variable deleted, a key renamed (Key2, and back), a key deleted and its
// rows written again, rows imported; and, as the records manager saves a window's layout,
// several rows written in one batch with the shared settings writer. Each editor draws from the same few rows, so the two
// meet on the same record, on a row the other renames or deletes, and on the same key.
// Left out: the windows (the commands' messages are the data module's outcomes and errors),
// Find and export (they only read).
//
// What must hold: no operation fails because the other editor holds a row or the table for
// a moment (a lock is waited for, bounded); a row the other editor renamed or deleted
// meanwhile is the command's own outcome (not found, name taken), never an engine error; and
// the table afterwards holds only rows with a right check value.

#include "editor/main_data.h"

#include "editor/tests/editor_fixture.h"
#include "core/settings_store.h"
#include "platform/db/db_error.h"
#include "platform/db/guards.h"
#include "platform/db/table.h"
#include "testsupport/child_process.h"

#include <QFile>
#include <QTextStream>

#include <random>

namespace {

using editor::SettingsRow;
using editortest::EditorFixture;

/// One editor's run: `count` operations drawn with `seed`; failures (engine errors) are
/// written to `log`, one a line. Answers their number (at most 100).
int runEditor(const QString& table, unsigned seed, int count, const QString& log) {
    TMainData data;
    data.OpenTable(table);
    std::mt19937 draw(seed);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(draw)); };
    const QStringList variables = {"Maximized", "Position", "Width", "Height"};
    const QStringList key2s = {"Layout", "Placement"};
    QFile out(log);
    if (!out.open(QIODevice::WriteOnly)) return 100;
    QTextStream said(&out);
    int failures = 0;
    for (int n = 0; n < count; ++n) {
        const QString key2 = key2s[pick(2)];
        const QString variable = variables[pick(variables.size())];
        const QString value = QStringLiteral("%1-%2").arg(seed).arg(n);
        const char* what = "";
        try {
            switch (pick(7)) {
            case 0:
                what = "a value written";
                data.WriteRegistryValue("Forms", "Main", key2, variable, value);
                break;
            case 1:
                what = "a variable renamed";
                data.RenameVariable("Forms", "Main", key2, variable, variables[pick(variables.size())]);
                break;
            case 2:
                what = "a variable deleted";
                data.DeleteRow("Forms", "Main", key2, variable);
                break;
            case 3:
                what = "a key renamed";
                data.RenameKey(2, SettingsRow{"Forms", "Main", key2, {}, {}}, key2s[1 - key2s.indexOf(key2)]);
                break;
            case 4:
                what = "a key deleted and written again";
                data.DeleteKey(2, SettingsRow{"Forms", "Main", key2, {}, {}});
                data.WriteRegistryValue("Forms", "Main", key2, variable, value);
                break;
            case 5: {
                // As the records manager saves a window's layout: several rows in one batch.
                what = "a layout saved";
                db::Batch batch(*data.Registry);
                for (const QString& v : variables) core::WriteSettingsRow(*data.Registry, "Forms", "Main", key2, v, value);
                batch.Commit();
                break;
            }
            default:
                what = "rows imported";
                data.ImportRows({{"Forms", "Main", key2, "Maximized", value}, {"Forms", "Main", key2, "Width", value}});
                break;
            }
        } catch (const std::exception& e) {
            ++failures;
            said << what << ": " << QString::fromUtf8(e.what()).replace(u'\n', u' ') << "\n";
        }
    }
    said.flush();
    return std::min(failures, 100);
}

TEST_F(EditorFixture, two_editors_on_the_same_rows_wait_for_each_other_and_fail_no_operation) {
    const QString table = TablePath;
    std::vector<std::unique_ptr<testsupport::ChildProcess>> editors;
    for (unsigned seed : {11u, 29u}) {
        const QString log = FilePath(QStringLiteral("editor%1.log").arg(seed));
        editors.push_back(std::make_unique<testsupport::ChildProcess>(
            [table, seed, log](int, int) { return runEditor(table, seed, 400, log); }));
    }
    for (size_t i = 0; i < editors.size(); ++i) {
        const int failures = editors[i]->Wait();
        QFile log(FilePath(QStringLiteral("editor%1.log").arg(i == 0 ? 11 : 29)));
        log.open(QIODevice::ReadOnly);
        EXPECT_EQ(failures, 0) << QString::fromUtf8(log.readAll()).toStdString();
    }
    EXPECT_EQ(TableText(Folder).filter("bad CRC"), QStringList());
}

}  // namespace
