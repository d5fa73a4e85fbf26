#include "core/tessick_lib.h"

#include "core/globals.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/search_data.h"
#include "core/view_control.h"
#include "core/view_tables.h"

#include "fulltext/errors.h"
#include "fulltext/match/ts_controller.h"
#include "fulltext/search/ts_search.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"

#include "platform/base/messages.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/keyed_reader.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/table.h"
#include "platform/ui/dialog_service.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text_block.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <optional>
#include <utility>

TResultsArray& ResultsArray() {
    static TResultsArray results;
    return results;
}

namespace core {

bool GetSearchErrorText(int errorNumber, QString& numberText, QString& messageText, int& helpContext) {
    fulltext::DeclareEngineMessages();
    numberText = QString::number(errorNumber);
    messageText = base::MessageText(errorNumber);
    switch (errorNumber) {
    case fulltext::msgDictionaryInvalidated:
        messageText = QStringLiteral(
            "The search dictionaries need to be rebuilt. Use the Rebuild Search Dictionaries option on the Tools "
            "menu to start the build process. Retry your search once the dictionaries have been rebuilt.");
        helpContext = 10077;
        return false;
    case fulltext::msgMissingParenthesis:
        messageText = QStringLiteral("There is a parentheses missing in your search text.");
        helpContext = 10078;
        return false;
    case fulltext::msgMissingQuote:
        messageText = QStringLiteral("There is a quote mark missing in your search text.");
        helpContext = 10079;
        return false;
    case fulltext::msgMissingString:
        messageText = QStringLiteral(
            "There is a search term missing in your search text. \nThis usually means there are two Boolean "
            "operators together with no search word between them.");
        helpContext = 10080;
        return false;
    case fulltext::msgSyntaxError:
        messageText = QStringLiteral("There is an error in the syntax or formatting of your search terms.");
        helpContext = 10081;
        return false;
    case fulltext::msgLeadingWildcard:
        messageText = QStringLiteral("A leading wildcard character is not allowed with this type of search.");
        helpContext = 10082;
        return false;
    default:
        break;
    }
    if (errorNumber >= fulltext::kEngineMessages.first && errorNumber <= fulltext::kEngineMessages.last) {
        helpContext = 10076;
        return true;
    }
    helpContext = 99;
    return false;
}

namespace {

void reportSearchError(TSearchData& search, int number, const std::function<void(int)>& highlightError) {
    QString numberText, messageText;
    int help = 0;
    if (GetSearchErrorText(number, numberText, messageText, help)) {
        ui::Message(QStringLiteral("An error has occurred in the search engine. The error is: \n\n[") + numberText +
                        QStringLiteral("] ") + messageText + QStringLiteral(".\n\nShut down and restart Dossara "
                                                                            "before trying the search again. Press "
                                                                            "F1 for more help."),
                    ui::MessageKind::Error, ui::Button::Ok, 10076);
        return;
    }
    const int position = search.tsSearchMaster->ErrorPosition();
    if (number == fulltext::msgSyntaxError && position > 0) {
        messageText += QStringLiteral("\n The position of the error will be highlighted in the search text.");
        if (highlightError) highlightError(std::max(position - 1, 1));
        QCoreApplication::processEvents();
    }
    ui::Message(messageText + QStringLiteral("\nPress F1 for help."), ui::MessageKind::Error, ui::Button::Ok, help);
}

/// Whether `table` stands on the row of `nodeID`.
bool standsOn(db::Table* table, int nodeID) {
    return table->Active() && !table->Eof() && !table->Bof() &&
           table->FieldByName(QStringLiteral("NodeID"))->AsInteger() == nodeID;
}

/// Whether `table` holds an edit or an insert not posted yet: moving it would post it.
bool holdsEdit(const db::Table* table) {
    return table && (table->State() == db::DataSetState::dsEdit || table->State() == db::DataSetState::dsInsert);
}

/// TMainDataMod::LocateNode for a match: a table the match left on the branch (Hierarchy.DB
/// for a title match, the View's table for a record match) is not sought again, and a table
/// holding someone's edit is not moved: its file is asked instead.
bool locateMatch(TMainDataMod& data, TViewControl& views, int nodeID) {
    TtsTable* hierarchy = data.Hierarchy;
    if (nodeID <= 0 || !hierarchy->Active() || holdsEdit(hierarchy)) return false;
    if (!standsOn(hierarchy, nodeID) && !hierarchy->FindKey({nodeID})) return false;
    const int view = hierarchy->FieldByName(QStringLiteral("NodeType"))->AsInteger();
    if (view < 0 || view >= views.GetViewCount()) return false;
    TtsTable* table = views.ViewDefs[size_t(view)].DataTable;
    if (!table || !table->Active()) return false;
    if (holdsEdit(table)) return db::KeyedReader(*table, QStringLiteral("NodeID"), QStringList()).Read(nodeID);
    return standsOn(table, nodeID) || table->FindKey({nodeID});
}

/// One read transaction on each open table file of the records (Hierarchy.DB and every
/// View's table; with `wordTables`, their word tables too) while the answer lives, instead
/// of one per read, each of which takes the file's lock and checks it for changes.
/// The snapshots are taken together (db::HoldReadsTogether): a program that commits a
/// record with its words holds one of the files while it waits for the other, so a search
/// never waits for one file while it holds another.
/// With the word tables (a search), the Views' tables come last and are taken later: only
/// a View whose records the search or the collection reads costs a lock (settleRecordFiles).
/// So is a word table in which the search reads nothing (wordTablesReadingNothing).
/// The word tables in which the search about to run reads nothing: every word it looks up
/// there is known to be missing or has its set in the searcher's cache, and nothing changed
/// since (TtsBasicSearch::WordsKnownWithoutReading).
std::vector<const db::Table*> wordTablesReadingNothing(TSearchData& search) {
    std::vector<const db::Table*> tables;
    const TtsSearch* master = search.tsSearchMaster;
    const QObject* searchers = search.QS_Controller ? search.QS_Controller->parent() : nullptr;
    if (!master || !searchers) return tables;
    for (QObject* child : searchers->children()) {
        auto* searcher = qobject_cast<TtsRankSearch*>(child);
        if (!searcher || !searcher->WordsKnownWithoutReading(master->SearchFor(), master->SearchLogic())) continue;
        if (auto* link = qobject_cast<TtsWordsDataSetLink*>(searcher->WordsLink()); link && link->Table())
            tables.push_back(link->Table());
    }
    return tables;
}

std::vector<db::ReadSnapshot> holdReads(TSearchData& search, const TViewControl* views, bool wordTables) {
    std::vector<const db::Table*> tables;
    std::vector<const db::Table*> later;
    auto hold = [](std::vector<const db::Table*>& into, const db::Table* table) {
        if (table && table->Active()) into.push_back(table);
    };
    // A word table in which the search reads nothing is taken later too: locked only if the
    // search reads it after all, and its state checked with the Views' tables afterwards.
    const std::vector<const db::Table*> quiet = wordTables ? wordTablesReadingNothing(search) : std::vector<const db::Table*>{};
    auto holdWords = [&](const db::Table* table) {
        hold(std::find(quiet.begin(), quiet.end(), table) != quiet.end() ? later : tables, table);
    };
    hold(tables, search.Data().Hierarchy);
    if (wordTables) holdWords(search.Data().HierarchyDict);
    for (int v = 0; views && v < views->GetViewCount(); ++v) {
        hold(wordTables ? later : tables, views->GetViewTable(v));
        if (wordTables) holdWords(views->GetViewDictTable(v));
    }
    return db::HoldReadsTogether(tables, later);
}

/// After the searchers ran inside holdReads(..., true): answers whether every file taken
/// later (the Views' tables, word tables in which the search reads nothing) is still
/// as it was when the snapshots were taken (false: another program committed one meanwhile,
/// and the search runs again). A View's table is locked only by a
/// read of it: what the search read of it took the lock then, and the collection takes it
/// before its first read (Collecting::needView); the record checks it answers from the
/// numbers kept for the file read nothing and take no lock. A searcher of other records than
/// a View's or the titles' takes every View's lock here, as before. Raises kTableLocked when
/// another program is committing one of them.
bool settleRecordFiles(TSearchData& search, const std::vector<db::ReadSnapshot>& snapshots) {
    const TViewControl* views = search.Views;
    bool all = false;
    const QObject* searchers = search.QS_Controller ? search.QS_Controller->parent() : nullptr;
    for (QObject* child : searchers ? searchers->children() : QObjectList()) {
        auto* searcher = qobject_cast<TtsRankSearch*>(child);
        if (!searcher || searcher->MatchCount() == 0) continue;
        auto* link = qobject_cast<TtsTextDataSetLink*>(searcher->TextLink());
        if (!link || !link->Table()) all = true;
    }
    for (int v = 0; all && views && v < views->GetViewCount(); ++v) {
        const db::Table* table = views->GetViewTable(v);
        // joins the snapshot held (no lock of its own) and takes that one's lock
        if (table && table->Active()) db::ReadSnapshot(*table).TakeLockNow();
    }
    return std::all_of(snapshots.begin(), snapshots.end(), [](const db::ReadSnapshot& s) { return s.UnchangedSinceTaken(); });
}

}  // namespace

SearchReads::SearchReads(TSearchData& search) : m_search(search) { Hold(); }

void SearchReads::Hold() {
    if (m_search.Tables) m_search.Tables->OpenDictTables();
    m_snapshots = holdReads(m_search, m_search.Views, true);
    m_search.HeldReads = this;
}

SearchReads::~SearchReads() { Release(); }

void SearchReads::Release() noexcept {
    if (m_search.HeldReads == this) m_search.HeldReads = nullptr;
    m_snapshots.clear();
}

namespace {

/// How long a search is started again while another program commits a View's table it
/// reads (as the files' own busy wait).
constexpr qint64 kSearchAgainForMs = 5000;

/// Raised by the collection when a View's table it reads first, taken later than the
/// search's other files, has been committed to by another program since they were taken
/// (or is being committed now): the search is run again.
struct SearchAgain {};

/// Let go of the enclosing hold's files and taken again a moment later, so that another
/// program's commit waiting for one of them gets in.
void holdAgain(SearchReads* outer) {
    if (outer) outer->Release();
    QThread::usleep(2000);
    if (outer) outer->Hold();
}

/// The searchers run at one state of the files (within the enclosing SearchReads, if any): the
/// index properties read again, the word sets, the records a phrase is checked in. A View's
/// table is locked only once the search reads it (settleRecordFiles); when another program
/// committed one meanwhile, all are let go and the search runs again, for up to five seconds.
void runSearchers(TSearchData& search) {
    // The word tables a search reads are open first, so that their snapshots are among
    // those taken together: a word table opened later in the search would be waited for
    // while the other files are held.
    if (search.Tables) search.Tables->OpenDictTables();
    SearchReads* outer = search.HeldReads;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            std::vector<db::ReadSnapshot> snapshots = holdReads(search, search.Views, true);
            search.ReloadSearchIndexes();
            // The branch titles' index properties stay as read while its word table has not
            // changed since (the reload has just read them again otherwise).
            if (search.Reloads.Current(search.tsHierarchyWordsLink))
                search.tsSearchMaster->ResetKeepingProperties();
            else
                search.tsSearchMaster->Reset();
            search.QS_Controller->ExecuteAll();
            if (settleRecordFiles(search, snapshots)) return;
        } catch (const db::EDBEngineError& e) {
            // A View's table read first after the other files were held, which another
            // program was committing: it may be waiting for one of those files.
            if (e.Code() != db::ErrorCode::kTableLocked || waited.elapsed() > kSearchAgainForMs) throw;
        }
        holdAgain(outer);
    }
}

/// Lets the search's held snapshots go (SearchReads), if any are held.
void releaseSearchReads(TSearchData& search) noexcept {
    if (search.HeldReads) search.HeldReads->Release();
}

}  // namespace

bool ExecuteSearch(TSearchData& search, const std::function<void(int selStart)>& highlightError) {
    // An engine failure is shown in a window: no snapshot held for the collection stays
    // held while it is up.
    try {
        runSearchers(search);
        return true;
    } catch (const EExpression& e) {
        releaseSearchReads(search);
        reportSearchError(search, e.ErrorCode(), highlightError);
    } catch (const ETessick& e) {
        releaseSearchReads(search);
        reportSearchError(search, e.ErrorCode(), highlightError);
    }
    return false;
}

namespace {

/// The fields the collection reads of each branch it lists.
QStringList branchFields() { return {QStringLiteral("NodeName"), QStringLiteral("NodeType")}; }

/// What collecting results keeps while it walks the matches: a snapshot of each record file
/// for the whole walk, renewed when window messages are pumped, so writers of other programs
/// get their turn; and the NodeIDs already listed (a hash instead of a scan of the array per
/// match).
struct Collecting {
    Collecting(TSearchData& search, TViewControl& views, TResultsArray& results, int maxCount)
        : search(search), views(views), results(results), maxCount(maxCount),
          snapshots(holdReads(search, &views, false)) {
        // The search's held snapshots (its word tables among them) stay held: a View's table
        // the search took later is joined here without its lock, and a program committing
        // a record with its words, held back by a word table of the search, would commit
        // that record once the word table is let go, before the walk reads it. They are let
        // go once every View's table is locked (the pump's first turn) or the walk is over.
        sincePump.start();
    }

    /// Lets the search's held snapshots go, the collection holding every file it reads
    /// from now on: the pump's renewals then renew.
    void letSearchGo() { releaseSearchReads(search); }

    bool full() const { return int(results.size()) >= maxCount; }

    /// Before the first read of a View's table: a table the search left to be taken when
    /// read (the search read none of its records) is locked now, without waiting, and must
    /// be as it was when the search's files were taken. Raises SearchAgain otherwise.
    void needView(int view) {
        if (view < 0 || view >= views.GetViewCount()) return;
        if (checkedViews.size() <= std::size_t(view)) checkedViews.resize(std::size_t(views.GetViewCount()), false);
        if (checkedViews[std::size_t(view)]) return;
        const db::Table* table = views.GetViewTable(view);
        if (table && table->Active()) {
            db::ReadSnapshot joined(*table);  // within the snapshot held: takes no lock of its own
            try {
                joined.TakeLockNow();
            } catch (const db::EDBEngineError& e) {
                if (e.Code() == db::ErrorCode::kTableLocked) throw SearchAgain();
                throw;
            }
            if (!joined.UnchangedSinceTaken()) throw SearchAgain();
        }
        checkedViews[std::size_t(view)] = true;
    }

    /// Window messages are pumped between matches, at most every 50 ms: often enough for the
    /// window to stay responsive, rarely enough not to cost more than the matches.
    void pump() {
        pump([] {});
    }
    /// The same, calling `before` first when the messages are pumped (the snapshots renewed).
    template <class Before>
    void pump(Before&& before) {
        // the clock is read every 32 matches: a match takes microseconds
        if (++sinceCheck < 32) return;
        sinceCheck = 0;
        if (sincePump.elapsed() < 50) return;
        before();
        // Window messages may read any View's table: none is left to be locked by a read
        // that does not wait while they run.
        for (int v = 0; v < views.GetViewCount(); ++v) needView(v);
        letSearchGo();
        QCoreApplication::processEvents();
        db::RenewTogether(snapshots);
        sincePump.restart();
    }

    TSearchData& search;
    TViewControl& views;
    TResultsArray& results;
    const int maxCount;
    std::vector<db::ReadSnapshot> snapshots;
    QSet<int> listed;
    QElapsedTimer sincePump;
    int sinceCheck = 0;
    std::vector<bool> checkedViews;  ///< needView done
};

/// The text link's table of a searcher, or null.
db::Table* linkTable(TtsRankSearch* searcher) {
    auto* link = searcher ? qobject_cast<TtsTextDataSetLink*>(searcher->TextLink()) : nullptr;
    return link ? link->Table() : nullptr;
}

/// Collecting by walking each searcher's matches with the record tables standing still: a
/// match's record is read straight from its table file, and so are the title and View of a
/// branch and the check that its View holds its record, which is what moving the tables
/// through the matches and locating each new branch would find, at a fraction of the cost.
/// Each searcher is walked in its navigation order (record order, or down its rank list).
/// Answers false, collecting nothing, when a table is limited to a range, or a record is not
/// found by its NodeID or cannot be read straight from its file (a View with formatted
/// memos, read through their own handler): the caller walks the usual way then.
/// Branches whose titles are read together at most (the answer's room bounds them first).
constexpr std::size_t kReadTogether = 1024;
/// UTF-16 units a title read takes, guessed for the block the titles read together share.
constexpr qsizetype kTitleUnitsGuess = 24;

bool collectStandingStill(Collecting& c) {
    TtsTable* hierarchy = c.search.Data().Hierarchy;
    TtsController* controller = c.search.QS_Controller;
    const QString nodeID = QStringLiteral("NodeID");
    auto keyedByNode = [](db::Table* t) { return t && t->Active() && !t->HasRange(); };
    if (!keyedByNode(hierarchy)) return false;
    for (TtsRankSearch* s = controller->FirstSearcher(); s; s = controller->NextSearcher()) {
        auto* link = qobject_cast<TtsTextDataSetLink*>(s->TextLink());
        if (!link || !keyedByNode(link->Table()) ||
            link->IndexFieldName().compare(nodeID, Qt::CaseInsensitive) != 0 || !link->CanReadDirect())
            return false;
    }
    db::KeyedReader branches(*hierarchy, nodeID, branchFields());
    // Per View, the reader that tells whether the View's table holds a NodeID: its text
    // link's, which answers from the numbers of the records kept for the file while it is
    // unchanged, else one of this walk's own.
    std::vector<std::unique_ptr<db::KeyedReader>> holders(std::size_t(c.views.GetViewCount()));
    std::vector<TtsTextTableLink*> holdingLinks;
    base::ScopeExit endLinks([&] {
        for (TtsTextTableLink* link : holdingLinks) link->EndDirectReads();
    });
    // Per View, its text link when that link reads the View's table by NodeID (worked out at
    // the View's first check, not at every one).
    std::vector<std::optional<TtsTextTableLink*>> viewLinks(std::size_t(c.views.GetViewCount()));
    // The text link that tells whether `view`'s table (active) holds a NodeID, or null.
    auto holdingLink = [&](int view) -> TtsTextTableLink* {
        const TViewDef& def = c.views.ViewDefs[size_t(view)];
        TtsTable* table = def.DataTable;
        std::optional<TtsTextTableLink*>& known = viewLinks[std::size_t(view)];
        if (!known) {
            TtsTextTableLink* link = def.TextLink;
            const bool byNode =
                link && link->Table() == table && link->IndexFieldName().compare(nodeID, Qt::CaseInsensitive) == 0;
            known = byNode ? link : nullptr;
            if (byNode && std::find(holdingLinks.begin(), holdingLinks.end(), link) == holdingLinks.end())
                holdingLinks.push_back(link);
        }
        return *known && (*known)->Table() == table ? *known : nullptr;
    };
    auto viewHolds = [&](int view, int node) {
        if (view < 0 || view >= c.views.GetViewCount()) return false;
        TtsTable* table = c.views.ViewDefs[size_t(view)].DataTable;
        if (!table || !table->Active()) return false;
        bool exists = false;
        TtsTextTableLink* link = holdingLink(view);
        // The numbers of the View's records kept for its file, while nothing changed it,
        // answer with nothing read: the file is not locked for them (the collection's end
        // checks that it is still the file it was when the search's files were taken).
        if (link && link->RecordExistsKept(node, exists)) return exists;
        c.needView(view);
        if (link && link->RecordExistsDirect(node, exists)) return exists;
        std::unique_ptr<db::KeyedReader>& reader = holders[std::size_t(view)];
        if (!reader) reader = std::make_unique<db::KeyedReader>(*table, nodeID, QStringList());
        return reader->Read(node);
    };
    // The matches whose branch's title and View are read (a title match, which reports a View
    // index beyond the last View, and a branch not listed yet) wait in `reached`, in the walk's
    // order, until the answer has no room for more of them; their branches are then read
    // together (db::KeyedReader::ReadEach: one run of one statement, where a run per branch
    // cost its reset and cursors) and taken in that order. No more branches wait than the
    // answer has room for, so none is read that reading them one by one would not have read;
    // the window's messages are pumped (the snapshots renewed) only when none waits, so that
    // a match's score and its branch are read at one snapshot.
    struct Reached {
        int node = 0;
        int score = 0;  ///< for a branch not listed when it was reached
        bool listed = false;
        bool found = false;
        int type = -1;
        int title = -1;  ///< the title's number in the batch's `titles`
        std::optional<bool> held;  ///< whether its View holds its record, when looked up before
    };
    std::vector<Reached> reached;
    std::vector<qint64> nodes;
    // The titles' searcher's walk leaves the check that each match's branch exists to the
    // read of its branch here (the same look-up of the same file, made once): the walk ends
    // at the first match without a branch, where the walk's own check would have ended it.
    bool walkEnded = false;
    auto take = [&](int tag) {
        nodes.clear();
        std::vector<std::size_t> byNode;  // reached[] position of each of `nodes`
        for (std::size_t i = 0; i < reached.size(); ++i)
            if (reached[i].node > 0) {
                nodes.push_back(reached[i].node);
                byNode.push_back(i);
            }
        // The titles read together share one allocation (released with the last of them):
        // an answer's tens of thousands of titles were as many allocations to make and, at
        // the next search, to free.
        base::TextBlock titles(qsizetype(nodes.size()) * kTitleUnitsGuess);
        branches.ReadEach(nodes, [&](std::size_t i) {
            Reached& r = reached[byNode[i]];
            r.found = true;
            r.type = int(branches.Integer(1));
            r.title = titles.Add(branches.Text(0).left(kResultNameLength));
        });
        // Whether each View holds the records of its branches waiting here: those its kept
        // numbers do not answer are looked up together, a run over its key's index a View,
        // where a seek a record cost as much as the rest of their collection.
        auto candidate = [&](const Reached& r) {
            return !r.listed && r.found && r.type >= 0 && r.type < c.views.GetViewCount();
        };
        // a match of a View's own searcher is its record, read by the search
        auto ownRecord = [&](const Reached& r) { return r.type == tag && tag != kHierarchyTag; };
        auto mustCheck = [&](const Reached& r) { return candidate(r) && !ownRecord(r); };
        std::vector<qint64> asked;
        std::vector<std::size_t> askedAt;
        std::vector<bool> exists;
        for (int view = 0; view < c.views.GetViewCount(); ++view) {
            asked.clear();
            askedAt.clear();
            for (std::size_t i = 0; i < reached.size(); ++i)
                if (reached[i].type == view && mustCheck(reached[i])) {
                    asked.push_back(reached[i].node);
                    askedAt.push_back(i);
                }
            if (asked.size() < 2) continue;
            TtsTable* table = c.views.ViewDefs[size_t(view)].DataTable;
            if (!table || !table->Active()) continue;
            TtsTextTableLink* link = holdingLink(view);
            if (!link) continue;
            // the kept numbers answer every record or none (as the View's file stands)
            if (bool there = false; !link->RecordExistsKept(int(asked[0]), there)) c.needView(view);
            if (!link->RecordsExistDirect(asked, exists)) continue;
            for (std::size_t k = 0; k < asked.size(); ++k) reached[askedAt[k]].held = exists[k];
        }
        for (std::size_t at = 0; at < reached.size() && !c.full(); ++at) {
            Reached& r = reached[at];
            if (tag == kHierarchyTag && !r.found) {
                walkEnded = true;
                break;
            }
            int view = tag;
            if (tag == kHierarchyTag) {
                view = r.found ? r.type : 0;
                c.views.GetViewTable(view);
            }
            if (candidate(r) && (ownRecord(r) || (r.held ? *r.held : viewHolds(r.type, r.node)))) {
                c.listed.insert(r.node);
                c.results.push_back({view, r.node, r.score, titles.Text(r.title)});
            }
        }
        reached.clear();
    };
    for (TtsRankSearch* s = controller->FirstSearcher(); s && !c.full(); s = controller->NextSearcher()) {
        db::Table* table = linkTable(s);
        const int tag = table->Tag();
        walkEnded = false;
        s->WalkMatches([&](int node) {
            const bool listed = c.listed.contains(node);
            if (tag == kHierarchyTag || !listed) {
                Reached r;
                r.node = node;
                r.listed = listed;
                if (!listed) r.score = int(std::uint16_t(s->WalkRank()));
                reached.push_back(std::move(r));
                const std::size_t room = std::size_t(c.maxCount) - c.results.size();
                if (reached.size() >= std::min<std::size_t>(room, kReadTogether)) take(tag);
            }
            c.pump([&] { take(tag); });
            return !c.full() && !walkEnded;
        }, tag == kHierarchyTag && table == hierarchy);
        take(tag);
    }
    return true;
}

/// Collecting by moving the tables through the matches (FirstMatch, NextMatch) and locating
/// each new branch; the branch the tables stood on is located again afterwards.
void collectMoving(Collecting& c) {
    TMainDataMod& data = c.search.Data();
    TtsTable* hierarchy = data.Hierarchy;
    int current = -1;
    if (hierarchy->Active() && !(hierarchy->Eof() && hierarchy->Bof()))
        current = hierarchy->FieldByName(QStringLiteral("NodeID"))->AsInteger();
    struct PutBack {
        TMainDataMod& data;
        TViewControl& views;
        int nodeID;
        ~PutBack() {
            // not while a table holds an edit: locating would move it and post the edit
            bool editing = holdsEdit(data.Hierarchy);
            for (const TViewDef& v : views.ViewDefs) editing = editing || holdsEdit(v.DataTable);
            base::RunQuietly(lcCore(), "returning to the branch that was current", [&] {
                if (nodeID > 0 && !editing) data.LocateNode(nodeID);
            });
        }
    } putBack{data, c.views, current};

    // Moving the tables reads any View's
    for (int v = 0; v < c.views.GetViewCount(); ++v) c.needView(v);
    TtsController* controller = c.search.QS_Controller;
    if (!controller->FirstMatch()) return;
    do {
        TtsRankSearch* searcher = controller->GetCurrentSearcher();
        if (db::Table* table = linkTable(searcher)) {
            const int nodeID = table->FieldByName(QStringLiteral("NodeID"))->AsInteger();
            int view = table->Tag();
            if (view == kHierarchyTag) {
                view = hierarchy->FieldByName(QStringLiteral("NodeType"))->AsInteger();
                c.views.GetViewTable(view);  // reports a View index beyond the last View
            }
            // The score of a branch already listed is never used: it is worked out (which
            // may read and split the record) only for a branch not listed yet.
            if (!c.listed.contains(nodeID)) {
                const int score = int(std::uint16_t(searcher->GetRecordRank()));
                if (locateMatch(data, c.views, nodeID)) {
                    c.listed.insert(nodeID);
                    c.results.push_back({view, nodeID, score,
                                         hierarchy->FieldByName(QStringLiteral("NodeName"))->AsString().left(kResultNameLength)});
                }
            }
        }
        c.pump();
    } while (!c.full() && controller->NextMatch());
}

}  // namespace

void CollectResults(TSearchData& search, TViewControl& views, TResultsArray& results, int maxCount) {
    results.clear();
    if (maxCount <= 0) return;
    // The search and its collection as one state: when a View's table the collection reads
    // first changed since the search's files were taken, the search runs again in a hold of
    // its own and its answer is collected.
    std::optional<SearchReads> again;
    // The search's snapshots are let go at the end, or before the search runs again: a
    // program committing a View's table the walk met locked or changed may be waiting for
    // one of them.
    base::ScopeExit letSearchGo([&]() noexcept { releaseSearchReads(search); });
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            Collecting c(search, views, results, maxCount);
            if (!collectStandingStill(c)) collectMoving(c);
            // Whatever read a View's table first (needView, or a read of another path), the
            // answer stands only if none changed since the search's files were taken.
            for (const db::ReadSnapshot& s : c.snapshots)
                if (!s.UnchangedSinceTaken()) throw SearchAgain();
            return;
        } catch (const SearchAgain&) {
        } catch (const db::EDBEngineError& e) {
            // a first read of a View's table another program is committing
            if (e.Code() != db::ErrorCode::kTableLocked) throw;
        }
        if (waited.elapsed() > kSearchAgainForMs)
            db::Raise(db::ErrorCode::kTableLocked, QStringLiteral("The search's files could not be read as one state"));
        results.clear();
        releaseSearchReads(search);
        again.reset();
        QThread::usleep(2000);
        again.emplace(search);
        runSearchers(search);
    }
}

void CollectFirstSearchResults(TSearchData& search, TViewControl& views, TResultsArray& results, int maxCount) {
    if (Globals().FirstSearchPending) {
        search.ResetViewSearchers();
        CollectResults(search, views, results, maxCount);
        if (!results.empty()) Globals().FirstSearchPending = false;
        // The collection that follows would answer the same: nothing it depends on changed
        // since (resetting the View searchers forgets only the word before, which word pairs
        // take while records are read), and its walk is the one just made.
        return;
    }
    CollectResults(search, views, results, maxCount);
}

void PrepareSearch(TSearchData& search) {
    if (!search.Tables || !search.Views) return;
    try {
        SearchReads reads(search);
        search.ReloadSearchIndexes();
        // the table of characters each searcher splits a query by, by the settings just read
        search.tsSearchMaster->PrepareQueryClasses();
        TtsController* controller = search.QS_Controller;
        for (TtsRankSearch* s = controller->FirstSearcher(); s; s = controller->NextSearcher()) {
            s->PrepareQueryClasses();
            s->PrepareWordCounts();
            // the look-up by which a searcher's walk tells that its records exist, on the
            // file its text link reads
            if (auto* link = qobject_cast<TtsTextDataSetLink*>(s->TextLink())) link->PrepareKeyReads();
        }
        const QString nodeID = QStringLiteral("NodeID");
        // The statements the collection reads the branches by (one at a time, and many in one
        // run), and those that tell whether a View's table holds a record, prepared on each
        // file (made and let go).
        if (TtsTable* hierarchy = search.Data().Hierarchy; hierarchy && hierarchy->Active())
            db::KeyedReader(*hierarchy, nodeID, branchFields()).PrepareReadEach();
        for (int v = 0; v < search.Views->GetViewCount(); ++v) {
            const db::Table* table = search.Views->GetViewTable(v);
            if (!table || !table->Active()) continue;
            // A View's table, which a search takes later, locked once now: its state is
            // then known to this program, and a search locks only the tables it reads.
            db::ReadSnapshot(*table).TakeLockNow();
            db::KeyedReader(*table, nodeID, QStringList());
        }
    } catch (const db::EDBEngineError&) {
    } catch (const ETessick&) {
    }
}

int CompareResults(const TResultRec& a, const TResultRec& b, TResultSortKey key) {
    switch (key) {
    case rsViewType:
        if (a.ViewIndex != b.ViewIndex) return a.ViewIndex < b.ViewIndex ? -1 : 1;
        return CompareResults(a, b, rsBranchTitle);
    case rsScore:
        if (a.Score != b.Score) return a.Score > b.Score ? -1 : 1;
        return CompareResults(a, b, rsViewType);
    case rsBranchTitle: {
        // Character code by character code; a prefix sorts first.
        const int c = QStringView(a.NodeName).compare(QStringView(b.NodeName), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

namespace {

int partition(TResultsArray& r, int lo, int hi, TResultSortKey key) {
    const TResultRec pivot = r[size_t(lo)];
    int s = lo;
    for (int a = lo + 1; a <= hi; ++a) {
        if (CompareResults(r[size_t(a)], pivot, key) < 0) {
            std::swap(r[size_t(s)], r[size_t(a)]);
            ++s;
            std::swap(r[size_t(a)], r[size_t(s)]);
            r[size_t(s)] = pivot;
        }
    }
    return s;
}

}  // namespace

void SortResults(TResultsArray& results, int lo, int hi, TResultSortKey key) {
    if (lo < 0 || hi >= int(results.size())) return;
    while (hi > lo) {
        const int s = partition(results, lo, hi, key);
        if (s - lo < hi - s) {
            SortResults(results, lo, s - 1, key);
            lo = s + 1;
        } else {
            SortResults(results, s + 1, hi, key);
            hi = s - 1;
        }
    }
}

}  // namespace core
