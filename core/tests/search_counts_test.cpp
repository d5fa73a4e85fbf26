// Generated sequences of the writes a user makes to the small database in the records
// manager's main window, each followed by quick searches: after every step the answers
// equal an independent scan of the tables, the scores equal the scan's counts of the query
// words, and the word counts kept beside every word table (with the phrase aids) hold for
// it, for this program and for a program that would start then (the files read afresh).
//
// Grammar (each sequence drawn from a fixed seed):
//   step   := save | note | rename | add | delete | customise | menu-rebuild | other-save
//             | other-rename
//   save   := a View record's first field retyped in its View window, then Save
//   note   := text typed into the tree-notes window, then Save
//   rename := a branch title edited in place in the explorer
//   add    := "Create New Branch" below a branch, of either View
//   delete := a branch added before (no children) deleted with Yes
//   customise := a field added to Books, or that field deleted (the View's index rebuilt)
//   menu-rebuild := Tools > Rebuild Search Indexes, Build, Close
//   other-save, other-rename := another program (a real second process) saves a book's
//             note or renames a branch
//   text   := 2 to 6 words of a fixed list of 12, repeats allowed (counts of 2 and more)
//   search := one word | two words | "a and not b" | a phrase of two neighbouring words |
//             one word ranked (first 100), of words the tables hold then
//             | a prefix of one of them followed by "*"
// Left out: failures and kills (the write matrices hold those), other wildcards and
// sounds-like (scored as the prefix is), segmented indexes (the product makes none).

#include "core/command_registry.h"
#include "core/globals.h"
#include "core/gui/customize_toolbar.h"
#include "core/gui/explorer.h"
#include "core/gui/field_properties.h"
#include "core/gui/main_form.h"
#include "core/gui/node_parms_form.h"
#include "core/gui/qs_make.h"
#include "core/gui/qs_search.h"
#include "core/gui/tree_note_form.h"
#include "core/gui/view_customizer.h"
#include "core/gui/view_form.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/search_data.h"
#include "core/tessick_lib.h"
#include "core/tests/session_steps.h"
#include "core/tests/small_database.h"
#include "core/tests/two_programs.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/view_tables.h"
#include "core/settings_store.h"
#include "core/win_registry.h"

#include "fulltext/search/ts_search.h"
#include "fulltext/table/count_cache.h"

#include "platform/db/table.h"
#include "platform/richtext/plain_lines.h"
#include "platform/settings/ini_document.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"
#include "test_paths.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QtEndian>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>

namespace {

using testsupport::DialogAnswerer;
using testsupport::WaitFor;

const char* const kWords[] = {"harbour", "lantern", "meadow",  "orchard", "copper", "willow",
                              "granite", "saffron", "thistle", "cobalt",  "juniper", "marble"};

/// The words of a text as the index splits it: runs of letters and digits, lower case (a
/// note stored as rich text read as its plain lines). Words of one character are kept, as
/// they stand between their neighbours; none is searched or counted.
QStringList wordsOf(QString text) {
    if (text.startsWith(QLatin1String("{\\rtf"))) text = richtext::RtfToPlainLines(text.toUtf8()).join(u'\n');
    static const QRegularExpression split(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return text.toLower().split(split, Qt::SkipEmptyParts);
}

/// What the tables hold, read straight from their files: per branch its title's words and
/// its record's words (each indexed field apart).
struct Scan {
    struct Branch {
        int view = 0;
        QStringList title;
        QList<QStringList> fields;
    };
    std::map<int, Branch> branches;

    explicit Scan(const QString& folder) {
        db::Table h;
        h.SetDatabaseName(folder);
        h.SetTableName(core::kHierarchyTable);
        h.SetReadOnly(true);
        h.Open();
        for (h.First(); !h.Eof(); h.Next()) {
            Branch& b = branches[h.FieldByName("NodeID")->AsInteger()];
            b.view = h.FieldByName("NodeType")->AsInteger();
            b.title = wordsOf(h.FieldByName("NodeName")->AsString());
        }
        for (int v = 0; v < ViewControl().GetViewCount(); ++v) {
            const QString file = core::ViewTableFile(ViewControl().GetViewTableName(v));
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(file);
            t.SetReadOnly(true);
            t.Open();
            const QStringList fields = core::TextFieldNames(db::ReadTableDef(folder, file));
            for (t.First(); !t.Eof(); t.Next()) {
                const auto it = branches.find(t.FieldByName("NodeID")->AsInteger());
                if (it == branches.end() || it->second.view != v) continue;
                for (const QString& f : fields) it->second.fields << wordsOf(t.FieldByName(f)->AsString());
            }
        }
    }

    /// Whether some field of `texts` has the words `all` (phrase: next to each other), and
    /// how often the words `counted` stand in `texts`.
    static bool holds(const QList<QStringList>& texts, const QStringList& all, bool phrase) {
        if (phrase) {
            for (const QStringList& t : texts)
                for (int i = 0; i + all.size() <= t.size(); ++i)
                    if (t.mid(i, all.size()) == all) return true;
            return false;
        }
        for (const QString& w : all) {
            bool found = false;
            for (const QStringList& t : texts) found = found || t.contains(w);
            if (!found) return false;
        }
        return true;
    }
    static int count(const QList<QStringList>& texts, const QStringList& counted) {
        int n = 0;
        for (const QStringList& t : texts)
            for (const QString& w : counted) n += int(t.count(w));
        return n;
    }
    /// The branches a quick search answers, with their scores: the title's match first
    /// (the titles' searcher runs first), else the record's.
    std::map<int, int> Answer(const QStringList& all, const QStringList& none, bool phrase) const {
        std::map<int, int> answer;
        for (const auto& [id, b] : branches) {
            const bool blocked = !none.isEmpty() && holds({b.title}, none, false);
            if (!blocked && holds({b.title}, all, phrase)) {
                answer[id] = count({b.title}, all);
                continue;
            }
            if (holds(b.fields, all, phrase) && (none.isEmpty() || !holds(b.fields, none, false)))
                answer[id] = count(b.fields, all);
        }
        return answer;
    }
    /// The same for the prefix `head` followed by the wildcard: every word beginning with it
    /// counts, as many times as it stands.
    std::map<int, int> PrefixAnswer(const QString& head) const {
        std::map<int, int> answer;
        const auto counted = [&](const QList<QStringList>& texts) {
            int n = 0;
            for (const QStringList& t : texts)
                for (const QString& w : t) n += w.startsWith(head) ? 1 : 0;
            return n;
        };
        for (const auto& [id, b] : branches) {
            if (const int n = counted({b.title})) answer[id] = n;
            else if (const int m = counted(b.fields)) answer[id] = m;
        }
        return answer;
    }
    /// Words of the tables now (titles and records), each once, in order.
    QStringList Words() const {
        std::set<QString> all;
        for (const auto& [id, b] : branches) {
            for (const QString& w : b.title) all.insert(w);
            for (const QStringList& t : b.fields)
                for (const QString& w : t) all.insert(w);
        }
        static const QStringList operators = {"and", "or", "not", "like", "near"};
        QStringList out;
        for (const QString& w : all)
            if (!operators.contains(w) && w.size() >= 3 && w.at(0).isLetter()) out << w;
        return out;
    }
    /// Two neighbouring words of some field, drawn with `rng`.
    bool Neighbours(std::mt19937& rng, QString& a, QString& b) const {
        std::vector<std::pair<QString, QString>> pairs;
        for (const auto& [id, br] : branches)
            for (const QStringList& t : br.fields)
                for (int i = 0; i + 1 < t.size(); ++i)
                    if (t[i] != t[i + 1] && t[i].at(0).isLetter() && t[i + 1].at(0).isLetter() && t[i].size() >= 3 &&
                        t[i + 1].size() >= 3)
                        pairs.emplace_back(t[i], t[i + 1]);
        if (pairs.empty()) return false;
        std::tie(a, b) = pairs[rng() % pairs.size()];
        return true;
    }
};

class SearchCounts : public testsupport::TempFolder {
protected:
    static void SetUpTestSuite() {
        s_pristine = std::make_unique<QTemporaryDir>();
        coretest::MakeSmallDatabase(s_pristine->path());
    }
    static void TearDownTestSuite() { s_pristine.reset(); }

    void SetUp() override {
        testsupport::TempFolder::SetUp();
        settings::SetConfigRoot(FilePath(QStringLiteral("config")));
        folder = FilePath(QStringLiteral("Db"));
        ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
        ASSERT_TRUE(coretest::CopyFolder(QStringLiteral(DOSSARA_SHIPPED_DIR "/Library"), FilePath(QStringLiteral("Library"))));
        Globals().LibraryFolder = FilePath(QStringLiteral("Library"));
        Globals().ProgramFolder = Path() + u'/';
        Globals().FirstSearchPending = true;
        core::WriteWinRegBool("Preferences", "ShowStartupWizard", false);
        coretest::SearchMainWindow window;
        window.Start(folder);
        // the fixture keeps what was made, started or not, and tears it down
        form = std::move(window.form);
        data = window.data;
        search = std::move(window.search);
        tables = std::move(window.tables);
    }
    void TearDown() override {
        if (!form) return;
        delete core::CustomizeToolbar();
        Globals().CustomizeMode = false;
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ViewLayer() = TViewLayer{};
        core::ClearCommands();
        form.reset();
        ViewControl().FreeAllViews = {};
        ViewControl().CreateViewComponents = {};
        ViewControl().ApplyFieldRestructure = {};
        ViewControl().Clear();
        tables.reset();
        search.reset();
        Globals().DatabaseOpen = false;
        Globals().CurrentFolder.clear();
    }

    QTreeWidget* tree() { return core::Explorer()->TreeView; }
    bool select(int id) {
        QApplication::processEvents();  // a reload of the tree posted by the step before
        QTreeWidgetItem* item = core::Explorer()->FindNodeByID(id);
        if (!item) return false;
        tree()->setCurrentItem(item);
        QApplication::processEvents();
        return tree()->currentItem() && tree()->currentItem()->data(0, TExplorer::kNodeIDRole).toInt() == id;
    }
    static QString text(std::mt19937& rng) {
        QStringList words;
        const int n = 2 + int(rng() % 5);
        for (int i = 0; i < n; ++i) words << QString::fromLatin1(kWords[rng() % std::size(kWords)]);
        return words.join(u' ');
    }
    /// The View records' branches (View 0 Books, 1 Authors) that the tree shows.
    std::vector<int> recordBranches() {
        std::vector<int> ids;
        for (const auto& [id, b] : Scan(folder).branches)
            if (core::Explorer()->FindNodeByID(id)) ids.push_back(id);
        return ids;
    }

    // ---- the steps ----

    /// The window of View `view`, from the Views menu (shown, or brought to the front when
    /// open), visible.
    TViewBaseForm* showView(int view) {
        QAction* item = nullptr;
        for (QAction* a : form->M_ShowView->actions())
            if (a->property("Tag").toInt() == view) item = a;
        if (!item) return nullptr;
        item->trigger();
        item->trigger();
        auto* window = qobject_cast<TViewBaseForm*>(ViewControl().GetViewWindow(view));
        return window && WaitFor([&] { return window->isVisible(); }) ? window : nullptr;
    }

    void save(std::mt19937& rng) {
        const std::vector<int> ids = recordBranches();
        const int id = ids[rng() % ids.size()];
        const int view = Scan(folder).branches.at(id).view;
        ASSERT_TRUE(select(id));
        TViewBaseForm* window = showView(view);
        ASSERT_NE(window, nullptr);
        auto* edit = testsupport::FindControl<QLineEdit>(window, "FE_00");
        ASSERT_NE(edit, nullptr);
        // the field area shows the branch's record once the window heard of the branch
        ASSERT_TRUE(WaitFor([&] { return edit->isVisible(); }));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text(rng));
        ASSERT_TRUE(ViewControl().ViewDefs[size_t(view)].RecordModified);
        auto* bar = testsupport::FindControl<QToolBar>(window, "SaveCancelToolBar");
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
        QTest::keyClick(edit, Qt::Key_Return);  // Enter in a field saves the record
        ASSERT_TRUE(WaitFor([&] { return !ViewControl().ViewDefs[size_t(view)].RecordModified; }));
    }
    void note(std::mt19937& rng) {
        if (!core::TreeNotes() || !core::TreeNotes()->isVisible()) form->A_ViewNotes->trigger();
        TTreeNoteForm* notes = core::TreeNotes();
        ASSERT_NE(notes, nullptr);
        const std::vector<int> ids = recordBranches();
        ASSERT_TRUE(select(ids[rng() % ids.size()]));
        notes->Note->moveCursor(QTextCursor::Start);
        QTest::keyClicks(notes->Note, text(rng) + u' ');
        ASSERT_TRUE(WaitFor([&] { return !notes->ToolBar->isHidden(); }));
        QTest::mouseClick(notes->SaveBtn, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return notes->ToolBar->isHidden(); }));
    }
    void rename(std::mt19937& rng) {
        const std::vector<int> ids = recordBranches();
        QTreeWidgetItem* item = core::Explorer()->FindNodeByID(ids[rng() % ids.size()]);
        ASSERT_NE(item, nullptr);
        item->setText(0, text(rng));
        QApplication::processEvents();
    }
    void add(std::mt19937& rng) {
        const std::vector<int> ids = recordBranches();
        ASSERT_TRUE(select(ids[rng() % ids.size()]));
        const QString title = text(rng);
        const int view = int(rng() % 2);
        DialogAnswerer answers;
        answers.ExpectModal<TNodeParmsForm>([&](TNodeParmsForm& d) {
            d.NodeName->setPlainText(title);
            d.ItemType->setCurrentRow(view);
            QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        });
        form->findChild<QAction*>("A_NewSibbling")->trigger();
        ASSERT_EQ(answers.Pending(), 0);
        const int id = Scan(folder).branches.rbegin()->first;
        added.push_back(id);
    }
    void remove(std::mt19937& rng) {
        if (added.empty()) return;
        const std::size_t at = rng() % added.size();
        ASSERT_TRUE(select(added[at]));
        if (tree()->currentItem()->childCount() > 0) return;
        coretest::DeleteSelectedBranch(form.get());
        if (HasFatalFailure()) return;
        added.erase(added.begin() + std::ptrdiff_t(at));
    }
    /// Books customised in its window: the field Publisher added when the View lacks it,
    /// deleted again when it has it, then OK (the View's index rebuilt).
    void customise() { coretest::CustomiseBooksPublisher(showView(0)); }
    void menuRebuild() { coretest::RebuildIndexesFromMenu(form.get()); }
    void otherProgram(const char* work) {
        int number = -1;
        for (int w = 0; w < coretest::kNeighbourWorkCount; ++w)
            if (QByteArray(coretest::kNeighbourWork[w].name) == work) number = w;
        ASSERT_GE(number, 0);
        QProcess other;
        other.start(QStringLiteral(DOSSARA_NEIGHBOUR), {folder, QString::number(number), QStringLiteral("0"), QStringLiteral("1")});
        ASSERT_TRUE(other.waitForFinished(60000));
        const QByteArray output = other.readAllStandardOutput();
        ASSERT_TRUE(output.contains("\nok\n")) << output.constData();
    }

    // ---- the checks ----

    /// The quick search of `text` as the window runs it; answers NodeID -> score.
    std::map<int, int> quickSearch(TSearchLogic logic, const QString& text, bool ranked) {
        TtsSearch* m = search->tsSearchMaster;
        m->SetSearchFor(text);
        m->SetSearchLogic(logic);
        m->SetSearchMode(smSearch);
        m->SetRankMode(ranked ? rmCount : rmNone);
        m->SetRankLimit(ranked ? 100 : 0);
        // every View ticked, as the window ticks them by default
        search->SearchViewFlags.assign(size_t(ViewControl().GetViewCount()), true);
        std::map<int, int> answer;
        core::SearchReads reads(*search);
        EXPECT_TRUE(core::ExecuteSearch(*search, {})) << text.toStdString();
        TResultsArray results;
        core::CollectFirstSearchResults(*search, ViewControl(), results, ranked ? 100 : 100000);
        for (const TResultRec& r : results) answer[r.NodeID] = r.Score;
        return answer;
    }

    void checkSearches(std::mt19937& rng, const std::string& where) {
        const Scan scan(folder);
        const QStringList words = scan.Words();
        ASSERT_GE(words.size(), 4);
        auto word = [&] { return words[int(rng() % words.size())]; };
        for (int i = 0; i < 2; ++i) {
            const QString a = word(), b = word();
            EXPECT_EQ(quickSearch(slAnd, a, false), scan.Answer({a}, {}, false)) << where << " word " << a.toStdString();
            if (a != b) {
                EXPECT_EQ(quickSearch(slAnd, a + u' ' + b, false), scan.Answer({a, b}, {}, false))
                    << where << " words " << a.toStdString() << ' ' << b.toStdString();
                EXPECT_EQ(quickSearch(slExpression, a + QStringLiteral(" and not ") + b, false), scan.Answer({a}, {b}, false))
                    << where << ' ' << a.toStdString() << " and not " << b.toStdString();
            }
            // a prefix of a word (two to four letters): every word beginning with it counted
            const QString head = a.left(2 + int(rng() % 3));
            EXPECT_EQ(quickSearch(slAnd, head + u'*', false), scan.PrefixAnswer(head)) << where << " prefix " << head.toStdString();
            // ranked: the first 100 by count, as many as the scan answers here
            const std::map<int, int> ranked = quickSearch(slAnd, a, true), all = scan.Answer({a}, {}, false);
            EXPECT_EQ(ranked, all) << where << " ranked " << a.toStdString();
            QString p, q;
            if (scan.Neighbours(rng, p, q)) {
                // the phrase's score counts each of its words where the phrase stands
                EXPECT_EQ(quickSearch(slPhrase, p + u' ' + q, false), scan.Answer({p, q}, {}, true))
                    << where << " phrase " << p.toStdString() << ' ' << q.toStdString();
            }
        }
    }

    /// The counts beside every word table hold for it now, as this program reads them and as
    /// a program started now would (a cache of the files read afresh), with the phrase aids.
    void checkCountsCurrent(const std::string& where) {
        std::vector<db::Table*> wordTables{data->HierarchyDict};
        for (int v = 0; v < ViewControl().GetViewCount(); ++v) {
            ViewLayer().OpenViewDictTable(v);
            wordTables.push_back(ViewControl().GetViewDictTable(v));
        }
        for (db::Table* t : wordTables) {
            ASSERT_TRUE(t && t->Active()) << where;
            const QString path = t->FilePath();
            EXPECT_TRUE(fulltext::CountCache::For(path)->Current(*t)) << where << ": " << t->TableName().toStdString();
            EXPECT_TRUE(fulltext::CountCache::CurrentAfresh(*t)) << where << ", read afresh: " << t->TableName().toStdString();
            // the base's pair signatures and word places (offsets 24 and 40) are kept
            QFile base(fulltext::CountCache::PathFor(path));
            ASSERT_TRUE(base.open(QIODevice::ReadOnly)) << where;
            const QByteArray head = base.read(48);
            ASSERT_EQ(head.size(), 48);
            EXPECT_NE(qFromLittleEndian<quint32>(head.constData() + 24), 0u) << where << ": no pair signatures";
            EXPECT_NE(qFromLittleEndian<quint32>(head.constData() + 40), 0u) << where << ": no word places";
        }
    }

    static inline std::unique_ptr<QTemporaryDir> s_pristine;
    QString folder;
    std::unique_ptr<TMainForm> form;
    TMainDataMod* data = nullptr;
    std::unique_ptr<TSearchData> search;
    std::unique_ptr<core::ViewTables> tables;
    std::vector<int> added;
};

TEST_F(SearchCounts, every_write_path_keeps_the_counts_current_and_the_answers_right) {
    // A menu rebuild first: the copied database's counts are another file's until then.
    menuRebuild();
    checkCountsCurrent("after the first rebuild");
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        for (int step = 0; step < 9; ++step) {
            const int kind = int(rng() % 9);
            static const char* const names[] = {"save", "note", "rename", "add", "delete", "customise",
                                                "menu rebuild", "another program's note", "another program's rename"};
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + names[kind] + ")";
            SCOPED_TRACE(where);
            switch (kind) {
            case 0: save(rng); break;
            case 1: note(rng); break;
            case 2: rename(rng); break;
            case 3: add(rng); break;
            case 4: remove(rng); break;
            case 5: customise(); break;
            case 6: menuRebuild(); break;
            case 7: otherProgram("saves notes"); break;
            case 8: otherProgram("renames branches"); break;
            }
            if (HasFatalFailure()) return;
            checkCountsCurrent(where);
            checkSearches(rng, where);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
