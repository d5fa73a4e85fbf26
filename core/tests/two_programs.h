#pragma once

// The work of the two-program matrix: the small database opened as the program opens it
// (its tables, the full-text components and the search data module), and the kinds of work
// one program does on it while another program works on the same folder. Shared by the
// matrix and the helper program that plays the other program.

#include "core/globals.h"
#include "core/gui/qs_make.h"
#include "core/main_data_mod.h"
#include "core/search_data.h"
#include "core/settings_store.h"
#include "core/system_helpers.h"
#include "core/tessick_lib.h"
#include "core/tests/customisations.h"
#include "core/tests/record_operations.h"
#include "core/view_control.h"
#include "core/view_tables.h"

#include "fulltext/search/ts_search.h"
#include "fulltext/table/ts_table.h"
#include "platform/stream/value_writer.h"
#include "platform/db/fault_injection.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <csignal>

#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace coretest {

/// Keeps the text of every message; Yes to questions, OK to the rest.
class MessageLog : public ui::DialogService {
public:
    ui::Button Message(const ui::MessageRequest& request) override {
        texts << request.text;
        if (OnMessage) OnMessage(request.text);
        return request.kind == ui::MessageKind::Confirmation ? ui::Button::Yes : ui::Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }
    QStringList texts;
    std::function<void(const QString&)> OnMessage;
};

/// Whether a text tells the user that another program is in the way.
inline bool NamesAnotherProgram(const QString& text) {
    return text.contains(QStringLiteral("another program"), Qt::CaseInsensitive);
}

/// The small database in `folder`, open as the program opens it.
struct OpenProgram {
    explicit OpenProgram(const QString& folder) : folder(folder) {
        Globals().CurrentFolder = folder;
        tables.Install();
        search.Tables = &tables;
        search.Views = &views;
        module.ConnectDatabase(folder);
        opened = views.LoadViewDefinitions();
        for (int i = 0; opened && i < views.GetViewCount(); ++i) opened = tables.OpenViewTable(i);
        search.SearchViewFlags.assign(size_t(views.GetViewCount()), true);
    }
    ~OpenProgram() {
        tables.FreeAllViews();
        views.Clear();
        module.DisconnectDatabase();
        Globals().CurrentFolder.clear();
    }
    Session session() { return {views, module, tables, folder}; }

    QString folder;
    TViewControl views;
    TMainDataMod module{nullptr, &views};
    TSearchData search{module};
    core::ViewTables tables{views, module, search};
    bool opened = false;
};

/// One kind of work, run again and again: `run` answers whether it finished (false: it was
/// refused, and its messages say why). `n` counts the runs.
struct Work {
    const char* name;
    std::function<bool(OpenProgram&, int n)> run;
};

inline const char* const kSearchWords[] = {"Iceland", "People", "Bell", "Grain", "Things", "Arrow", "Poland"};

/// A quick search of a title word over the titles and every View, with its results.
inline bool SearchOnce(OpenProgram& p, int n) {
    TtsSearch* m = p.search.tsSearchMaster;
    m->SetSearchFor(QString::fromLatin1(kSearchWords[n % int(std::size(kSearchWords))]));
    m->SetSearchLogic(slOr);
    m->SetSearchMode(smSearch);
    try {
        if (!core::ExecuteSearch(p.search, {})) return false;
        TResultsArray results;
        core::CollectResults(p.search, p.views, results, 1000);
        return true;
    } catch (const std::exception& e) {
        // What the window's guard shows for an engine error.
        ui::Message(QString::fromUtf8(e.what()) + (core::IsInUseByAnotherProgram(e)
                                                      ? QStringLiteral(" ") + core::InUseByAnotherProgramText()
                                                      : QString()),
                    ui::MessageKind::Error, ui::Button::Ok);
        return false;
    }
}

/// The note of a book saved as its note window saves it; each program writes books of its
/// own (`first` and the one after it).
inline bool SaveNoteOnce(OpenProgram& p, int n, const QString& who, int first) {
    TViewDef& books = p.views.ViewDefs[0];
    books.CurrentNodeID = first + (n % 2);
    return p.tables.SaveViewNote(0, QStringLiteral("%1 note %2").arg(who).arg(n));
}

/// A branch renamed as the explorer renames it.
inline bool RenameOnce(OpenProgram& p, int n, const QString& who) {
    TtsTable& h = *p.module.Hierarchy;
    try {
        if (!h.FindKey({1004})) return false;
        h.Edit();
        h.FieldByName(QStringLiteral("NodeName"))->SetAsString(QStringLiteral("View with a Grain of Sand (%1 %2)").arg(who).arg(n));
        h.Post();
        return true;
    } catch (const std::exception& e) {
        if (h.State() != db::DataSetState::dsBrowse) h.Cancel();
        core::ShowTableUpdateError(e, QStringLiteral("Hierarchy"), QStringLiteral("The title could not be saved."));
        return false;
    }
}

/// Tools > Rebuild Search Indexes, as the full rebuild runs it.
inline bool RebuildOnce(OpenProgram& p) { return core::RunIndexBuild(p.search, nullptr, true); }

/// A View customisation saved: the field Publisher added to Books when the View lacks it,
/// deleted again when it has it. A run refused keeps the View as stored, so the next run
/// makes the same change again (never a second Publisher after a refused deletion).
inline bool CustomiseOnce(OpenProgram& p, int) {
    int publisher = -1;
    for (int f = 0; f < p.views.GetViewFieldCount(0); ++f)
        if (p.views.ViewDefs[0].FieldDefs[size_t(f)].FieldName == QStringLiteral("Publisher")) publisher = f;
    if (publisher < 0)
        kCustomisations[0].change(p.views);
    else
        p.views.SetFieldMarkedForDelete(0, publisher, true);
    try {
        const TViewControl::ColumnOutcome outcome = SaveCustomisation(p.views, p.tables, p.folder);
        if (outcome.Failed) {
            p.views.LoadFieldDefs(0);  // the View shows what is stored
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        core::ShowTableUpdateError(e, core::kSettingsTableName, QStringLiteral("The changes to the View were not saved."));
        p.views.LoadFieldDefs(0);
        return false;
    }
}

/// The number of every branch a quick search for `word` finds (SearchOnce's search).
inline std::vector<int> FoundNodes(OpenProgram& p, const QString& word) {
    TtsSearch* m = p.search.tsSearchMaster;
    m->SetSearchFor(word);
    m->SetSearchLogic(slOr);
    m->SetSearchMode(smSearch);
    std::vector<int> nodes;
    if (!core::ExecuteSearch(p.search, {})) return nodes;
    TResultsArray results;
    core::CollectResults(p.search, p.views, results, 1000);
    for (const TResultRec& r : results) nodes.push_back(r.NodeID);
    return nodes;
}

/// What the other program does meanwhile.
inline const Work kNeighbourWork[] = {
    {"searches", [](OpenProgram& p, int n) { return SearchOnce(p, n); }},
    {"saves notes", [](OpenProgram& p, int n) { return SaveNoteOnce(p, n, QStringLiteral("neighbour"), 1006); }},
    {"renames branches", [](OpenProgram& p, int n) { return RenameOnce(p, n, QStringLiteral("neighbour")); }},
    {"customises a View", [](OpenProgram& p, int n) { return CustomiseOnce(p, n); }},
    {"rebuilds the search indexes", [](OpenProgram& p, int) { return RebuildOnce(p); }},
    // the books this program's note saves write: both update the same words' rows
    {"saves notes of the same books", [](OpenProgram& p, int n) { return SaveNoteOnce(p, n, QStringLiteral("zebu"), 1001); }},
    {"updates a column of every record",
     [](OpenProgram& p, int) {
         Session s = p.session();
         return kOperations[2].run(s);
     }},
    {"adds branches with their records",
     [](OpenProgram& p, int n) {
         return p.tables.AddBranchWithRecord(1003, QStringLiteral("Neighbour's branch %1").arg(n), 0, 0) > 0;
     }},
    // The last two, outside the matrices. A save of book 1001's note ("zebu note <n>", its
    // record and words in one transaction) whose program is killed once the first of its
    // files has committed.
    {"saves a note of the same book and dies between the commits of its files",
     [](OpenProgram& p, int n) {
         db::testing::SetCommitStepHook([](int) { ::kill(::getpid(), SIGKILL); });
         return SaveNoteOnce(p, n, QStringLiteral("zebu"), 1001);
     }},
    // Last (the matrices check that each index equals a fresh build of it): the branch
    // titles' index properties rewritten to take words of six letters or more
    // (its properties row written as the index maker writes it; its words stay).
    {"keeps the titles' words of six letters or more",
     [](OpenProgram& p, int) {
         TtsSearch* m = p.search.tsSearchMaster;
         try {
             m->Refresh();
             m->SetMinWordLen(6);
             stream::ValueWriter writer;
             m->WriteIndexProperties(writer);
             m->WordsLink()->WritePropertiesStream(writer.Data());
             return true;
         } catch (const std::exception& e) {
             ui::Message(QString::fromUtf8(e.what()), ui::MessageKind::Error, ui::Button::Ok);
             return false;
         }
     }},
};
inline constexpr int kNeighbourWorkCount = int(std::size(kNeighbourWork));
/// The other program's work the matrices run beside each operation: all but the last two.
inline constexpr int kMatrixWorkCount = kNeighbourWorkCount - 2;

/// Starts the other program (`program`: dossara_core_neighbour) with `arguments` and waits
/// until it has opened the database: answers its first line ("ready" then).
inline QByteArray StartNeighbour(QProcess& other, const QString& program, const QStringList& arguments) {
    other.start(program, arguments);
    if (!other.waitForStarted()) return {};
    QElapsedTimer waited;
    waited.start();
    while (!other.canReadLine() && waited.elapsed() < 20000) other.waitForReadyRead(100);
    return other.readLine().trimmed();
}

/// The number of the other program's work called `name`; -1 when it has none of that name.
inline int NeighbourWork(const char* name) {
    for (int w = 0; w < kNeighbourWorkCount; ++w)
        if (QByteArray(kNeighbourWork[w].name) == name) return w;
    return -1;
}

/// The runs of the other program, from its output: each run's messages and whether it ended
/// "ok" or "refused".
struct OtherRun {
    QStringList messages;
    bool done = false;
};
inline std::vector<OtherRun> RunsOf(const QByteArray& output, bool& ended) {
    std::vector<OtherRun> runs;
    OtherRun current;
    ended = false;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QStringLiteral("message: "))) {
            current.messages << line.mid(9);
        } else if (line == QStringLiteral("ok") || line == QStringLiteral("refused")) {
            current.done = line == QStringLiteral("ok");
            runs.push_back(current);
            current = {};
        } else if (line == QStringLiteral("end")) {
            ended = true;
        }
    }
    return runs;
}

}  // namespace coretest

