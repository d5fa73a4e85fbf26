// Search sessions as users have them: the small database's records retyped, noted,
// renamed, added and deleted in the main window with lines of real package descriptions and
// maintainer names (data/sample/packages.txt: ASCII, curly quotes and dashes, accented,
// Arabic and Chinese letters, addresses and version numbers), the menu's index rebuild, a
// new program opened on the same folder and another program writing beside it; after every
// step, searches of every kind are checked against a model of the records' text written from
// the rules of word search, and every word table against the words the model says it holds.
//
// The model (independent of the engine's code; only the tables are read through the table
// layer, and a rich-text note's plain lines through the program's reader):
//   - words: text upper-cased as the search folds it (the 256 ANSI characters by the
//     Windows code page; others by their Unicode upper case of one unit), split at the 40
//     default delimiter characters (blank , . ; : ? ! [ ] { } ( ) < > / + - * = \ | _ & # % $
//     @ ^ ~ ` " ' CR LF TAB); every other ANSI character is a word character (curly quotes
//     and dashes stay inside words), and beyond them letters, digits and marks are word
//     characters and the rest delimits. A word is indexed cut to the word field's 20
//     characters when the cut word has 2 or more (the rebuild's minimum word length);
//   - indexes: the branch titles' (every Hierarchy.DB row) and each View's (its table's
//     alpha, memo and formatted-memo fields; a value that is rich text, as notes are
//     stored, by the plain lines of its text); records numbered by NodeID;
//   - answers per index: all words; any word; none of the words (within the records that
//     exist); a phrase (the words next to each other in one field, every word of the field
//     counting for its place; "a b" found in "a a b"); near (each word within fewer than
//     NearWord places of the other in one field); "a and not b"; "a or b";
//   - score: the occurrences in the record (all its indexed fields) of the words searched;
//     with ranking by presence, how many of them stand in it;
//   - the answer of a quick search: the titles' matches first, then each ticked View's, each
//     in NodeID order (ranked: its first RankLimit matches by NodeID, best first, equal ranks
//     by NodeID); a branch once, with its first score; at most the display limit.
//
// Grammar (each session drawn from a fixed seed):
//   session := rebuild step{8}
//   step    := save | note | rename | add | delete | customise | rebuild | new-program
//              | other-note | other-rename | other-add
//   save    := a View record's first or third field retyped in its View window, Enter saves
//   note    := one line, or two with Return between, typed at the start of the tree notes, Save
//   rename  := a branch title edited in the explorer
//   add     := "Create New Branch" of either View, titled with a line
//   delete  := a branch added before (no children) deleted with Yes
//   customise := a field added to Books, or that field deleted (the View's index rebuilt)
//   rebuild := Tools > Rebuild Search Indexes, Build, Close
//   new-program := the searches of the step run again in a new process of this program
//   other-* := another program (a real second process) saves a note, renames a branch or
//              adds a branch with its record, while this one stays open
//   line    := a description line or maintainer name of the package list, up to 48
//              characters cut at a blank (one in three beyond ASCII or with a word longer
//              than the word field)
//   search  := word | two words | "a or b" (any word) | "a and not b" | "a or b" | phrase
//              | near (NearWord 2, 3 or 8) | none of the words | ranked first N (N 1 to 6,
//              by count or by presence) | ranked all, each over all Views or one ticked;
//              words drawn from the model's words of 2 to 40 characters (phrase and near:
//              to 19), not the five operators, as stored or in lower case; one in six
//              searches has a word of one character (too short to be searched) alone or
//              second; operators in lower case, upper case or capitalised
// Left out: wildcards and sounds-like (their scores are the engine's choice of words),
// widening and narrowing (they combine with the last search of each index), time limits,
// the More-than-matches question, failures and kills (the write matrices hold those),
// word pairs and segmented indexes (the program makes neither).
// Seeds: 1 to 2 in the ordinary run, 1 to 40 under DOSSARA_LONG_LOOPS;
// DOSSARA_SESSION_SEEDS="first count" runs another range.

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
#include "core/settings_store.h"
#include "core/tessick_lib.h"
#include "core/tests/session_steps.h"
#include "core/tests/small_database.h"
#include "core/tests/two_programs.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/view_tables.h"
#include "core/win_registry.h"

#include "fulltext/search/ts_search.h"
#include "fulltext/table/word_table_build.h"

#include "platform/db/table.h"
#include "platform/richtext/plain_lines.h"
#include "platform/settings/ini_document.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/loop_length.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"
#include "test_paths.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QToolButton>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>

namespace {

using testsupport::DialogAnswerer;
using testsupport::WaitFor;

// ---- the words of a text ----

constexpr int kWordField = 20;
constexpr int kMinWordLen = 2;

/// Whether a character is one of the 256 of the Windows ANSI code page (1252; its five
/// unassigned positions stand for the control characters of their numbers).
bool isAnsi(char32_t c) {
    static const std::set<char32_t> high = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                            0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178,
                                            0x81,   0x8D,   0x8F,   0x90,   0x9D};
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF) || high.count(c) > 0;
}

bool isDelimiter(char32_t c) {
    static const QString delims = QStringLiteral(" ,.;:?![]{}()<>/+-*=\\|_&#%$@^~`\"'\r\n\t");
    if (c < 0x10000 && delims.contains(QChar(char16_t(c)))) return true;
    if (isAnsi(c)) return false;  // every other ANSI character is a word character
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier: case QChar::Letter_Other: case QChar::Number_DecimalDigit:
    case QChar::Number_Letter: case QChar::Number_Other: case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
        return false;
    default:
        return true;
    }
}

char32_t upper(char32_t c) {
    const char32_t u = QChar::toUpper(c);
    if (u == c) return c;
    // an ANSI character's upper case is the code page's: one of the 256 too
    if (isAnsi(c) && !isAnsi(u)) return c;
    // one unit stays one unit
    if ((c < 0x10000) != (u < 0x10000)) return c;
    return u;
}

/// Every word of a text, folded, whole (each counts for its place in a phrase).
QStringList wordsOf(const QString& text) {
    QStringList words;
    QString current;
    const QList<uint> points = text.toUcs4();
    for (uint p : points) {
        const char32_t c = upper(p);
        if (isDelimiter(c)) {
            if (!current.isEmpty()) words << current;
            current.clear();
        } else {
            current += QString::fromUcs4(&c, 1);
        }
    }
    if (!current.isEmpty()) words << current;
    return words;
}

/// The word an index keeps for `word` (cut to the word field), or empty when it keeps none.
QString indexed(const QString& word) {
    QString cut = word.left(kWordField);
    if (cut.size() < word.size() && cut.at(cut.size() - 1).isHighSurrogate()) cut.chop(1);
    return cut.size() >= kMinWordLen ? cut : QString();
}

// ---- the model ----

struct Record {
    QList<QStringList> fields;  ///< each indexed field's words, in place order
    QString title;              ///< the branch title (titles' records)
    /// An empty key is a word too short to be searched: never found.
    bool has(const QString& key) const {
        if (key.isEmpty()) return false;
        for (const QStringList& f : fields)
            for (const QString& w : f)
                if (indexed(w) == key) return true;
        return false;
    }
    int count(const QString& key) const {
        int n = 0;
        if (key.isEmpty()) return 0;
        for (const QStringList& f : fields)
            for (const QString& w : f) n += indexed(w) == key ? 1 : 0;
        return n;
    }
};

/// One index: NodeID -> its record's words.
using Index = std::map<int, Record>;

enum class Kind { Word, AllWords, AnyWords, AndNot, OrExpression, Phrase, QuotedPhrase, Near, NoneOf };

struct Query {
    Kind kind = Kind::Word;
    QStringList words;  ///< as typed
    int nearWord = 8;
    TRankMode rank = rmNone;
    int rankOnly = 0;   ///< "Rank only the first" (0: unticked)
    int onlyView = -1;  ///< the one View ticked (-1: all)
    int keywordCase = 0;  ///< the operators typed in lower case, upper case, or capitalised

    TSearchLogic logic() const {
        switch (kind) {
        case Kind::Word: case Kind::AllWords: return slAnd;
        case Kind::AnyWords: return slOr;
        case Kind::Phrase: return slPhrase;
        case Kind::Near: return slNear;
        case Kind::NoneOf: return slNot;
        default: return slExpression;
        }
    }
    QString keyword(const char* k) const {
        const QString word = QString::fromLatin1(k);
        return keywordCase == 1 ? word.toUpper() : keywordCase == 2 ? word.left(1).toUpper() + word.mid(1) : word;
    }
    QString text() const {
        switch (kind) {
        case Kind::AndNot: return words[0] + u' ' + keyword("and") + u' ' + keyword("not") + u' ' + words[1];
        case Kind::OrExpression: return words[0] + u' ' + keyword("or") + u' ' + words[1];
        case Kind::QuotedPhrase: return u'"' + words.join(u' ') + u'"';
        default: return words.join(u' ');
        }
    }
    std::string describe() const {
        static const char* const names[] = {"word", "all words", "any word", "and not", "or", "phrase",
                                            "quoted phrase", "near", "none of"};
        std::string s = std::string(names[int(kind)]) + " [" + text().toStdString() + "]";
        if (kind == Kind::Near) s += " near " + std::to_string(nearWord);
        if (rank != rmNone) s += rank == rmPresense ? " ranked by presence" : " ranked by count";
        if (rankOnly > 0) s += " first " + std::to_string(rankOnly);
        if (onlyView >= 0) s += " only View " + std::to_string(onlyView);
        return s;
    }
};

/// A field holds `a` then `b` fewer than `n` places apart (either order).
bool near(const QStringList& f, const QString& a, const QString& b, int n) {
    for (int i = 0; i < f.size(); ++i)
        if (f[i] == a)
            for (int j = std::max(0, i - n + 1); j < std::min(int(f.size()), i + n); ++j)
                if (f[j] == b) return true;
    return false;
}
bool phrase(const QStringList& f, const QStringList& p) {
    for (int i = 0; i + p.size() <= f.size(); ++i)
        if (f.mid(i, p.size()) == p) return true;
    return false;
}

/// Whether a record of an index answers the query, and the words the search records.
bool matches(const Record& r, const Query& q, const QStringList& keys, const QStringList& folded) {
    // words too short to be searched are left out; with none searched, nothing is found
    auto all = [&] {
        return std::any_of(keys.begin(), keys.end(), [](const QString& k) { return !k.isEmpty(); }) &&
               std::all_of(keys.begin(), keys.end(), [&](const QString& k) { return k.isEmpty() || r.has(k); });
    };
    auto any = [&] { return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return r.has(k); }); };
    switch (q.kind) {
    case Kind::Word: case Kind::AllWords: return all();
    case Kind::AnyWords: case Kind::OrExpression: return any();
    case Kind::NoneOf: return !any();
    case Kind::AndNot: return r.has(keys[0]) && !r.has(keys[1]);
    case Kind::Phrase: case Kind::QuotedPhrase:
        return all() && std::any_of(r.fields.begin(), r.fields.end(), [&](const QStringList& f) { return phrase(f, folded); });
    case Kind::Near:
        return all() && std::any_of(r.fields.begin(), r.fields.end(),
                                    [&](const QStringList& f) { return near(f, folded[0], folded[1], q.nearWord); });
    }
    return false;
}

int score(const Record& r, const QStringList& keys, TRankMode mode) {
    int n = 0;
    for (const QString& k : QSet<QString>(keys.begin(), keys.end()))
        n += mode == rmPresense ? (r.has(k) ? 1 : 0) : r.count(k);
    return n;
}

struct Result {
    int node = 0, view = 0, score = 0;
    QString title;
    bool operator==(const Result& o) const {
        return node == o.node && view == o.view && score == o.score && title == o.title;
    }
};
std::string show(const std::vector<Result>& results) {
    std::string s;
    for (const Result& r : results)
        s += "\n  " + std::to_string(r.node) + " View " + std::to_string(r.view) + " score " + std::to_string(r.score) +
             " \"" + r.title.toStdString() + '"';
    return s.empty() ? " (none)" : s;
}

/// What the tables hold now, read straight from their files.
struct Model {
    Index titles;
    std::vector<Index> views;
    std::map<int, int> viewOf;  ///< NodeID -> NodeType

    Model(const QString& folder, int viewCount, const QStringList& viewTables) {
        db::Table h;
        h.SetDatabaseName(folder);
        h.SetTableName(core::kHierarchyTable);
        h.SetReadOnly(true);
        h.Open();
        for (h.First(); !h.Eof(); h.Next()) {
            const int id = h.FieldByName(QStringLiteral("NodeID"))->AsInteger();
            Record& r = titles[id];
            r.title = h.FieldByName(QStringLiteral("NodeName"))->AsString();
            r.fields = {wordsOf(r.title)};
            viewOf[id] = h.FieldByName(QStringLiteral("NodeType"))->AsInteger();
        }
        views.resize(size_t(viewCount));
        for (int v = 0; v < viewCount; ++v) {
            const QString file = core::ViewTableFile(viewTables[v]);
            QStringList text;
            for (const db::FieldDef& f : db::ReadTableDef(folder, file).Fields)
                if (f.DataType == db::FieldType::ftString || f.DataType == db::FieldType::ftMemo ||
                    f.DataType == db::FieldType::ftFmtMemo)
                    text << f.Name;
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(file);
            t.SetReadOnly(true);
            t.Open();
            for (t.First(); !t.Eof(); t.Next()) {
                Record& r = views[size_t(v)][t.FieldByName(QStringLiteral("NodeID"))->AsInteger()];
                for (const QString& name : text) {
                    // a note is stored as rich text in its memo: its text's lines are the words
                    QString value = t.FieldByName(name)->AsString();
                    if (value.startsWith(QLatin1String("{\\rtf")))
                        value = richtext::RtfToPlainLines(value.toUtf8()).join(u'\n');
                    r.fields << wordsOf(value);
                }
            }
        }
    }

    /// The answer a quick search gives, in the order it collects it.
    std::vector<Result> Answer(const Query& q) const {
        QStringList keys, folded;
        for (const QString& w : q.words) {
            folded << wordsOf(w).value(0);
            keys << indexed(folded.back());
        }
        const unsigned rankLimit = q.rank == rmNone ? 0u : q.rankOnly > 0 ? unsigned(q.rankOnly) : 8000u;
        const size_t limit = q.rankOnly > 0 ? size_t(q.rankOnly) : size_t(999999999);
        std::vector<Result> out;
        std::set<int> seen;
        auto run = [&](const Index& index, int view) {
            std::vector<std::pair<int, int>> found;  // NodeID, score
            for (const auto& [id, r] : index)
                if (matches(r, q, keys, folded)) found.push_back({id, score(r, keys, q.rank)});
            if (rankLimit > 0) {
                found.resize(std::min(found.size(), size_t(std::min(rankLimit, 8000u))));
                std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.second > b.second; });
            }
            for (const auto& [id, s] : found) {
                if (out.size() >= limit) return;
                // a match whose branch or record is gone is left out
                const auto title = titles.find(id);
                if (title == titles.end() || seen.count(id)) continue;
                const int v = view >= 0 ? view : viewOf.at(id);
                if (v < 0 || v >= int(views.size()) || !views[size_t(v)].count(id)) continue;
                seen.insert(id);
                out.push_back({id, v, s & 0xFFFF, title->second.title.left(50)});
            }
        };
        run(titles, -1);
        for (int v = 0; v < int(views.size()); ++v)
            if (q.onlyView < 0 || q.onlyView == v) run(views[size_t(v)], v);
        return out;
    }

    /// word -> NodeIDs an index holds.
    static std::map<QString, std::vector<qint64>> Words(const Index& index) {
        std::map<QString, std::set<qint64>> sets;
        for (const auto& [id, r] : index)
            for (const QStringList& f : r.fields)
                for (const QString& w : f)
                    if (!indexed(w).isEmpty()) sets[indexed(w)].insert(id);
        std::map<QString, std::vector<qint64>> out;
        for (const auto& [w, s] : sets) out[w] = {s.begin(), s.end()};
        return out;
    }

    /// Words of the tables now (titles and records) a query may name.
    QStringList QueryWords() const {
        std::set<QString> all;
        auto take = [&](const Index& index) {
            for (const auto& [id, r] : index)
                for (const QStringList& f : r.fields)
                    for (const QString& w : f)
                        if (w.size() >= kMinWordLen && w.size() <= 40) all.insert(w);
        };
        take(titles);
        for (const Index& v : views) take(v);
        static const QStringList operators = {"AND", "OR", "NOT", "LIKE", "NEAR"};
        QStringList out;
        for (const QString& w : all)
            if (!operators.contains(w)) out << w;
        return out;
    }
    /// Two words standing `gap` places apart (1: neighbours) in some field.
    bool Pair(std::mt19937& rng, int gap, QString& a, QString& b) const {
        std::vector<std::pair<QString, QString>> pairs;
        auto take = [&](const Index& index) {
            for (const auto& [id, r] : index)
                for (const QStringList& f : r.fields)
                    for (int i = 0; i + gap < f.size(); ++i)
                        if (f[i] != f[i + gap] && f[i].size() >= kMinWordLen && f[i + gap].size() >= kMinWordLen &&
                            f[i].size() < kWordField && f[i + gap].size() < kWordField)
                            pairs.emplace_back(f[i], f[i + gap]);
        };
        take(titles);
        for (const Index& v : views) take(v);
        static const QStringList operators = {"AND", "OR", "NOT", "LIKE", "NEAR"};
        std::erase_if(pairs, [](auto& p) { return operators.contains(p.first) || operators.contains(p.second); });
        if (pairs.empty()) return false;
        std::tie(a, b) = pairs[rng() % pairs.size()];
        return true;
    }
};

/// Lines of real text: the package list's descriptions and maintainers' names.
const QStringList& textLines() {
    static const QStringList lines = [] {
        QFile f(QStringLiteral(DOSSARA_PACKAGE_TEXT));
        QStringList out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        std::set<QString> seen;
        for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
            QString line;
            if (raw.startsWith(QLatin1String("Description: "))) line = raw.mid(13);
            else if (raw.startsWith(QLatin1String("Maintainer: "))) line = raw.mid(12).section(u'<', 0, 0);
            else if (raw.startsWith(u' ') && raw.trimmed() != QLatin1String(".")) line = raw;
            line = line.trimmed();
            if (line.size() > 48) line = line.left(48).section(u' ', 0, -2);
            if (line.size() >= 3 && seen.insert(line).second) out << line;
        }
        return out;
    }();
    return lines;
}

/// Queries and their answers as lines of a file: the other process's side.
QString queryLine(const Query& q) {
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7")
        .arg(int(q.kind))
        .arg(q.nearWord)
        .arg(int(q.rank))
        .arg(q.rankOnly)
        .arg(q.onlyView)
        .arg(q.keywordCase)
        .arg(q.words.join(u'\x1f'));
}
Query parseQuery(const QString& line) {
    const QStringList p = line.split(u'\t');
    Query q;
    q.kind = Kind(p[0].toInt());
    q.nearWord = p[1].toInt();
    q.rank = TRankMode(p[2].toInt());
    q.rankOnly = p[3].toInt();
    q.onlyView = p[4].toInt();
    q.keywordCase = p[5].toInt();
    q.words = p[6].split(u'\x1f');
    return q;
}

/// The quick search as Advanced Search runs it (its options copied to the master searcher,
/// the first-search steps, the display limit), answering the collected results.
std::vector<Result> RunQuickSearch(TSearchData& search, TViewControl& views, const Query& q) {
    TtsSearch* m = search.tsSearchMaster;
    m->SetSearchFor(q.text());
    m->SetSearchLogic(q.logic());
    m->SetSearchMode(smSearch);
    m->SetNearWord(q.nearWord);
    m->SetRankMode(q.rank);
    m->SetRankLimit(q.rank == rmNone ? 0 : q.rankOnly > 0 ? unsigned(q.rankOnly) : 8000u);
    search.SearchViewFlags.assign(size_t(views.GetViewCount()), false);
    for (int v = 0; v < views.GetViewCount(); ++v) search.SearchViewFlags[size_t(v)] = q.onlyView < 0 || q.onlyView == v;
    std::vector<Result> out;
    core::SearchReads reads(search);
    if (!core::ExecuteSearch(search, {})) {
        out.push_back({-1, -1, -1, QStringLiteral("the search failed")});
        return out;
    }
    TResultsArray results;
    core::CollectFirstSearchResults(search, views, results, q.rankOnly > 0 ? q.rankOnly : 999999999);
    for (const TResultRec& r : results) out.push_back({r.NodeID, r.ViewIndex, r.Score, r.NodeName});
    return out;
}

/// Types `text` into the focused editor `w`: ASCII key by key, the rest committed through
/// the input method, as a keyboard layout or an input method of that script hands it over.
void typeText(QWidget* w, const QString& text) {
    QString run;
    auto commit = [&] {
        if (run.isEmpty()) return;
        QInputMethodEvent event;
        event.setCommitString(run);
        QApplication::sendEvent(w, &event);
        run.clear();
    };
    for (QChar c : text) {
        if (c.unicode() >= 32 && c.unicode() < 127) {
            commit();
            QTest::keyClicks(w, QString(c));
        } else {
            run += c;
        }
    }
    commit();
}

class SearchSessions : public testsupport::TempFolder {
protected:
    static void SetUpTestSuite() {
        s_pristine = std::make_unique<QTemporaryDir>();
        coretest::MakeSmallDatabase(s_pristine->path());
    }
    static void TearDownTestSuite() { s_pristine.reset(); }

    void SetUp() override {
        testsupport::TempFolder::SetUp();
        ASSERT_GE(textLines().size(), 1000);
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
        if (TQSSearch* w = core::QuickSearchWindow()) delete w;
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

    Model model() {
        QStringList names;
        for (int v = 0; v < ViewControl().GetViewCount(); ++v) names << ViewControl().GetViewTableName(v);
        return Model(folder, ViewControl().GetViewCount(), names);
    }
    /// A line of the package list; one in three of those beyond ASCII (a few dozen), whose
    /// quotes, dashes and letters decide where words end, or with a word longer than the word
    /// field.
    QString line() {
        static const QStringList beyondAscii = [] {
            QStringList out;
            for (const QString& l : textLines()) {
                const QStringList words = wordsOf(l);
                if (std::any_of(l.begin(), l.end(), [](QChar c) { return c.unicode() > 127; }) ||
                    std::any_of(words.begin(), words.end(), [](const QString& w) { return w.size() > kWordField; }))
                    out << l;
            }
            return out;
        }();
        if (rng() % 3 == 0 && !beyondAscii.isEmpty()) return beyondAscii[int(rng() % beyondAscii.size())];
        return textLines()[int(rng() % textLines().size())];
    }
    QTreeWidget* tree() { return core::Explorer()->TreeView; }
    bool select(int id) {
        QApplication::processEvents();
        QTreeWidgetItem* item = core::Explorer()->FindNodeByID(id);
        if (!item) return false;
        tree()->setCurrentItem(item);
        QApplication::processEvents();
        return tree()->currentItem() && tree()->currentItem()->data(0, TExplorer::kNodeIDRole).toInt() == id;
    }
    /// A branch the tree shows.
    int anyBranch() {
        std::vector<int> ids;
        for (const auto& [id, r] : model().titles)
            if (core::Explorer()->FindNodeByID(id)) ids.push_back(id);
        return ids.empty() ? 0 : ids[rng() % ids.size()];
    }

    // ---- the steps ----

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
    void save() {
        const int id = anyBranch();
        const int view = model().viewOf.at(id);
        ASSERT_TRUE(select(id));
        TViewBaseForm* window = showView(view);
        ASSERT_NE(window, nullptr);
        auto* edit = testsupport::FindControl<QLineEdit>(window, rng() % 3 ? "FE_00" : "FE_02");
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(WaitFor([&] { return edit->isVisible(); }));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, line());
        ASSERT_TRUE(ViewControl().ViewDefs[size_t(view)].RecordModified);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !ViewControl().ViewDefs[size_t(view)].RecordModified; }));
    }
    void note() {
        if (!core::TreeNotes() || !core::TreeNotes()->isVisible()) form->A_ViewNotes->trigger();
        TTreeNoteForm* notes = core::TreeNotes();
        ASSERT_NE(notes, nullptr);
        ASSERT_TRUE(select(anyBranch()));
        notes->Note->moveCursor(QTextCursor::Start);
        typeText(notes->Note, line());
        if (rng() % 2) {
            QTest::keyClick(notes->Note, Qt::Key_Return);
            typeText(notes->Note, line());
        }
        typeText(notes->Note, QStringLiteral(" "));
        ASSERT_TRUE(WaitFor([&] { return !notes->ToolBar->isHidden(); }));
        QTest::mouseClick(notes->SaveBtn, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return notes->ToolBar->isHidden(); }));
    }
    void rename() {
        QTreeWidgetItem* item = core::Explorer()->FindNodeByID(anyBranch());
        ASSERT_NE(item, nullptr);
        item->setText(0, line());
        QApplication::processEvents();
    }
    void add() {
        ASSERT_TRUE(select(anyBranch()));
        const QString title = line();
        const int view = int(rng() % 2);
        const std::set<int> before = [&] {
            std::set<int> s;
            for (const auto& [id, r] : model().titles) s.insert(id);
            return s;
        }();
        DialogAnswerer answers;
        answers.ExpectModal<TNodeParmsForm>([&](TNodeParmsForm& d) {
            d.NodeName->setPlainText(title);
            d.ItemType->setCurrentRow(view);
            QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        });
        form->findChild<QAction*>("A_NewSibbling")->trigger();
        ASSERT_EQ(answers.Pending(), 0);
        for (const auto& [id, r] : model().titles)
            if (!before.count(id)) added.push_back(id);
    }
    void remove() {
        if (added.empty()) return;
        const size_t at = rng() % added.size();
        if (!core::Explorer()->FindNodeByID(added[at])) return;
        ASSERT_TRUE(select(added[at]));
        if (tree()->currentItem()->childCount() > 0) return;
        coretest::DeleteSelectedBranch(form.get());
        if (HasFatalFailure()) return;
        added.erase(added.begin() + std::ptrdiff_t(at));
    }
    void customise() { coretest::CustomiseBooksPublisher(showView(0)); }
    void menuRebuild() { coretest::RebuildIndexesFromMenu(form.get()); }
    void otherProgram(const char* work) {
        const int number = coretest::NeighbourWork(work);
        ASSERT_GE(number, 0);
        QProcess other;
        other.start(QStringLiteral(DOSSARA_NEIGHBOUR),
                    {folder, QString::number(number), QStringLiteral("0"), QStringLiteral("1")});
        ASSERT_TRUE(other.waitForFinished(60000));
        const QByteArray output = other.readAllStandardOutput();
        ASSERT_TRUE(output.contains("\nok\n")) << output.constData();
    }

    // ---- the searches ----

    std::vector<Query> drawQueries(const Model& m) {
        std::vector<Query> out;
        const QStringList words = m.QueryWords();
        if (words.size() < 4) return out;
        auto word = [&] {
            const QString w = words[int(rng() % words.size())];
            // as stored, or in lower case when that folds back to it
            return rng() % 2 && wordsOf(w.toLower()) == QStringList{w} ? w.toLower() : w;
        };
        for (int i = 0; i < 7; ++i) {
            Query q;
            q.kind = Kind(rng() % 9);
            if (q.kind == Kind::Word) q.words = {word()};
            else if (q.kind == Kind::Phrase || q.kind == Kind::QuotedPhrase || q.kind == Kind::Near) {
                QString a, b;
                const int gap = q.kind == Kind::Near ? 1 + int(rng() % 4) : 1;
                if (!m.Pair(rng, gap, a, b)) continue;
                q.words = {a, b};
                static const int nearWords[] = {2, 3, 8};
                q.nearWord = nearWords[rng() % 3];
            } else {
                q.words = {word(), word()};
                if (q.words[0].toUpper() == q.words[1].toUpper()) continue;
            }
            // a word of one character (too short to be searched) as the second word, or alone
            static const QString shortWords = QStringLiteral("abcxyz0789é");
            if (rng() % 6 == 0 && q.kind != Kind::Phrase && q.kind != Kind::QuotedPhrase && q.kind != Kind::Near) {
                const QString w(shortWords[int(rng() % shortWords.size())]);
                if (q.kind == Kind::Word) q.words = {w};
                else q.words[1] = w;
            }
            q.keywordCase = int(rng() % 3);
            switch (rng() % 5) {
            case 0: q.rank = rmCount; q.rankOnly = 1 + int(rng() % 6); break;
            case 1: q.rank = rmPresense; q.rankOnly = 1 + int(rng() % 6); break;
            case 2: q.rank = rmCount; break;
            default: break;
            }
            if (rng() % 4 == 0) q.onlyView = int(rng() % 2);
            out.push_back(q);
        }
        return out;
    }

    /// The query typed into Advanced Search (opened from the View menu when it is not open),
    /// its options set, Search; answers the program-wide results, which the window has sorted
    /// for its Web View (so in NodeID order here).
    std::vector<Result> windowSearch(const Query& q) {
        TQSSearch* w = core::QuickSearchWindow();
        if (!w) {
            EXPECT_TRUE(testsupport::TriggerAction(form.get(), "A_ViewSearch"));
            w = core::QuickSearchWindow();
        }
        if (!w) return {{-1, -1, -1, QStringLiteral("no Advanced Search window")}};
        w->SearchTerm->setPlainText(q.text());
        static const std::map<TSearchLogic, int> items = {{slAnd, 0}, {slOr, 1}, {slPhrase, 2}, {slNear, 3},
                                                          {slNot, 5}, {slExpression, 6}};
        w->UserSearchLogic->setCurrentIndex(items.at(q.logic()));
        w->UserSearchMode->setCurrentIndex(0);
        for (int i = 0; i < w->ViewList->count(); ++i) {
            QListWidgetItem* item = w->ViewList->item(i);
            const int view = item->data(Qt::UserRole).toInt();
            item->setCheckState(q.onlyView < 0 || q.onlyView == view ? Qt::Checked : Qt::Unchecked);
        }
        w->NearCount->setValue(q.nearWord);
        w->RankResults->setChecked(q.rank != rmNone);
        if (q.rank != rmNone) {
            (q.rank == rmPresense ? w->RankByPresence : w->RankByCount)->setChecked(true);
            w->RankOnly->setChecked(q.rankOnly > 0);
            if (q.rankOnly > 0) w->RankCountLimit->setValue(q.rankOnly);
        }
        EXPECT_TRUE(w->A_Search->isEnabled());
        w->A_Search->trigger();
        std::vector<Result> out;
        for (const TResultRec& r : ResultsArray()) out.push_back({r.NodeID, r.ViewIndex, r.Score, r.NodeName});
        return out;
    }
    static std::vector<Result> byNode(std::vector<Result> results) {
        std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.node < b.node; });
        return results;
    }

    void checkSearches(const std::vector<Query>& queries, const Model& m, const std::string& where) {
        for (const Query& q : queries) {
            const std::vector<Result> want = m.Answer(q);
            const std::vector<Result> got = RunQuickSearch(*search, ViewControl(), q);
            EXPECT_TRUE(got == want) << where << ": " << q.describe() << "\nanswered:" << show(got) << "\nexpected:" << show(want);
            const std::vector<Result> shown = byNode(windowSearch(q));
            EXPECT_TRUE(shown == byNode(want)) << where << ", Advanced Search: " << q.describe() << "\nanswered:" << show(shown)
                                               << "\nexpected:" << show(byNode(want));
        }
    }
    /// The same searches in a new process of this program opened on the folder.
    void checkSearchesInNewProgram(const std::vector<Query>& queries, const Model& m, const std::string& where) {
        const QString queryFile = FilePath(QStringLiteral("queries.txt")), answerFile = FilePath(QStringLiteral("answers.txt"));
        {
            QFile f(queryFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            for (const Query& q : queries) f.write((queryLine(q) + u'\n').toUtf8());
        }
        QFile::remove(answerFile);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DOSSARA_SEARCH_SESSION_CHILD"), folder + u'\n' + queryFile + u'\n' + answerFile);
        // The child runs its one test whole: a shard of this run (GoogleTest's sharding, as the
        // load script runs a program's copies) would otherwise leave it out and answer nothing.
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_STATUS_FILE"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SearchSessionChild.*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData() << child.readAllStandardError().constData();
        QFile f(answerFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), int(queries.size()));
        for (size_t i = 0; i < queries.size(); ++i) {
            std::vector<Result> got;
            for (const QString& r : lines[int(i)].mid(1).split(u'\x1e', Qt::SkipEmptyParts)) {
                const QStringList p = r.split(u'\x1f');
                got.push_back({p[0].toInt(), p[1].toInt(), p[2].toInt(), p.value(3)});
            }
            const std::vector<Result> want = m.Answer(queries[i]);
            EXPECT_TRUE(got == want) << where << ", a new program: " << queries[i].describe() << "\nanswered:" << show(got)
                                     << "\nexpected:" << show(want);
        }
    }
    /// Every word table holds the words the model says, each with its records.
    void checkWordTables(const Model& m, const std::string& where) {
        std::vector<std::pair<QString, const Index*>> indexes = {{core::kHierarchyDictTable, &m.titles}};
        for (int v = 0; v < ViewControl().GetViewCount(); ++v)
            indexes.push_back({core::ViewDictTableFile(ViewControl().GetViewTableName(v)), &m.views[size_t(v)]});
        for (const auto& [dict, index] : indexes) {
            fulltext::WordSets stored;
            try {
                stored = fulltext::ReadWordSets(folder, dict, 0);
            } catch (const std::exception& e) {
                ADD_FAILURE() << where << ": " << dict.toStdString() << " cannot be read: " << e.what();
                continue;
            }
            const auto want = Model::Words(*index);
            if (stored == want) continue;
            std::string diff;
            for (const auto& [w, s] : want)
                if (!stored.count(w)) diff += " missing " + w.toStdString() + ';';
                else if (stored.at(w) != s) diff += " other records for " + w.toStdString() + ';';
            for (const auto& [w, s] : stored)
                if (!want.count(w)) diff += " extra " + w.toStdString() + ';';
            ADD_FAILURE() << where << ": " << dict.toStdString() << " differs:" << diff.substr(0, 600);
        }
        // and each equals a fresh build over the same records (words, records and the counts
        // kept beside it)
        const QString difference = fulltext::WordTableDifference(folder, core::kHierarchyTable, core::kHierarchyDictTable,
                                                                 {QStringLiteral("NodeName")}, 0);
        EXPECT_TRUE(difference.isEmpty()) << where << ": " << difference.toStdString();
        for (int v = 0; v < ViewControl().GetViewCount(); ++v) {
            const QString table = core::ViewTableFile(ViewControl().GetViewTableName(v));
            const QString d = fulltext::WordTableDifference(folder, table, core::ViewDictTableFile(ViewControl().GetViewTableName(v)),
                                                            core::TextFieldNames(db::ReadTableDef(folder, table)), 0);
            EXPECT_TRUE(d.isEmpty()) << where << ": " << d.toStdString();
        }
    }

    /// One session; false when a step could not be made (the failure says which).
    bool runSeed(unsigned seed) {
        rng.seed(seed);
        added.clear();
        static const char* const names[] = {"save",    "note",          "rename",     "add",
                                            "delete",  "customise",     "menu rebuild", "new program",
                                            "another program's note", "another program's rename",
                                            "another program's add"};
        for (int step = 0; step < 8; ++step) {
            const int kind = int(rng() % 11);
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + names[kind] + ")";
            SCOPED_TRACE(where);
            switch (kind) {
            case 0: save(); break;
            case 1: note(); break;
            case 2: rename(); break;
            case 3: add(); break;
            case 4: remove(); break;
            case 5: customise(); break;
            case 6: menuRebuild(); break;
            case 7: break;
            case 8: otherProgram("saves notes"); break;
            case 9: otherProgram("renames branches"); break;
            case 10: otherProgram("adds branches with their records"); break;
            }
            if (HasFatalFailure()) return false;
            QApplication::processEvents();
            const Model m = model();
            checkWordTables(m, where);
            const std::vector<Query> queries = drawQueries(m);
            checkSearches(queries, m, where);
            if (kind == 7) checkSearchesInNewProgram(queries, m, where);
            if (HasFatalFailure()) return false;
        }
        return true;
    }

    static inline std::unique_ptr<QTemporaryDir> s_pristine;
    QString folder;
    std::unique_ptr<TMainForm> form;
    TMainDataMod* data = nullptr;
    std::unique_ptr<TSearchData> search;
    std::unique_ptr<core::ViewTables> tables;
    std::vector<int> added;
    std::mt19937 rng;
};

std::vector<unsigned> seeds() {
    const QStringList range = qEnvironmentVariable("DOSSARA_SESSION_SEEDS").split(u' ', Qt::SkipEmptyParts);
    unsigned first = 1, count = unsigned(testsupport::LoopLength(2, 40));
    if (range.size() == 2) {
        first = range[0].toUInt();
        count = range[1].toUInt();
    }
    std::vector<unsigned> out;
    for (unsigned i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

TEST_F(SearchSessions, every_search_answers_the_records_text_after_every_step_a_user_takes) {
    for (unsigned seed : seeds()) {
        // each session from the database as made, its indexes rebuilt from the menu first
        if (seed != seeds().front()) {
            TearDown();
            SetUp();
            if (HasFatalFailure()) return;
        }
        menuRebuild();
        if (HasFatalFailure()) return;
        checkWordTables(model(), "after the first rebuild");
        if (!runSeed(seed)) return;
    }
}

/// The other side of checkSearchesInNewProgram: run only in the process it starts.
TEST(SearchSessionChild, runs_the_searches_of_a_new_program) {
    const QStringList job = qEnvironmentVariable("DOSSARA_SEARCH_SESSION_CHILD").split(u'\n');
    if (job.size() != 3) GTEST_SKIP() << "run by the search sessions in a process of its own";
    Globals().FirstSearchPending = true;
    coretest::OpenProgram p(job[0]);
    ASSERT_TRUE(p.opened);
    QFile in(job[1]);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(job[2]);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList answer;
        for (const Result& r : RunQuickSearch(p.search, p.views, parseQuery(line)))
            answer << QStringLiteral("%1\x1f%2\x1f%3\x1f%4").arg(r.node).arg(r.view).arg(r.score).arg(r.title);
        out.write((u'#' + answer.join(u'\x1e') + u'\n').toUtf8());
    }
}

}  // namespace
