#pragma once

#include <QString>

#include "platform/db/read_snapshot.h"

#include <cstdint>
#include <functional>
#include <vector>

class TSearchData;
class TViewControl;

/// One branch found by a quick search.
struct TResultRec {
    std::int32_t ViewIndex = 0;  ///< View of the branch's record (its NodeType)
    std::int32_t NodeID = 0;
    std::int32_t Score = 0;      ///< the engine's rank, 0 to 65535
    QString NodeName;            ///< branch title, cut to 50 characters
    bool operator==(const TResultRec&) const = default;
};
/// The matches of a search, one element per branch (each NodeID at most once).
using TResultsArray = std::vector<TResultRec>;

/// The quick search's result list (the quick-search window's; the find dialog keeps one of
/// its own).
TResultsArray& ResultsArray();

namespace core {

/// Sort keys of SortResults.
enum TResultSortKey { rsViewType = 0, rsScore = 1, rsBranchTitle = 2 };

/// Length a NodeName is cut to in the results.
inline constexpr int kResultNameLength = 50;

/// The engine error map: NumberText is the number in decimal, MessageText the program's
/// text for it (replaced by the user's wording for the numbers a user can act on) and
/// HelpContext the help topic. Answers true for an unexpected engine error (an engine
/// number the map does not list).
bool GetSearchErrorText(int errorNumber, QString& numberText, QString& messageText, int& helpContext);

/// One read snapshot of every file a quick search reads (Hierarchy.DB, every View's table
/// and every word table, taken together), from before ExecuteSearch until the CollectResults
/// that follows it holds its own: the search and the collection of its answer then see the
/// files as one state, and each file's lock is taken once for both instead of twice (a
/// search of one word over three Views took twelve, each several system calls). The
/// collection lets it go once it holds every record file it reads locked (at its first
/// renewal, which locks every View's table: its renewals, which let other programs' writers
/// in on a long walk, renew only the outermost hold), or when it ends or runs the search
/// again; so does an engine failure before its message is shown, and the destructor in
/// every other case: no lock stays held past the search it was taken for. Until then a
/// program committing a record with its words, held back by a word table the search read,
/// cannot commit the record before the collection reads it (a View's table the search took
/// later is locked only at that read).
class SearchReads {
public:
    explicit SearchReads(TSearchData& search);
    ~SearchReads();
    SearchReads(const SearchReads&) = delete;
    SearchReads& operator=(const SearchReads&) = delete;
    /// Lets the snapshots go (once).
    void Release() noexcept;
    /// Takes the snapshots again after Release (a search started again).
    void Hold();

private:
    TSearchData& m_search;
    std::vector<db::ReadSnapshot> m_snapshots;
};

/// Makes the quick search ready for a session's first search, when a database has been
/// opened (or its indexes rebuilt): what every search does before it reads a word is done
/// now, at one state of the files, so that the first search finds it done: every word table
/// opened, every file's read snapshot and lock taken once (Hierarchy.DB, every View's table
/// and word table), each index's properties read (with its text table's key range) and
/// noted by its word table's change version (TSearchData::Reloads), the table of characters
/// a query is split by made, and the statements the collection of an answer reads records
/// by prepared on each file. No word set and no record is read, and nothing stays held. A
/// search that follows reads again whatever changed since, as always (a write of this
/// program or another changes a word table's version).
/// Any failure is left for the search to meet and report: nothing is shown here.
void PrepareSearch(TSearchData& search);

/// Runs the search set up on the master searcher over the branch titles and every admitted
/// View. An engine failure (ETessick, EExpression) is reported to the user and answers
/// false; for a syntax error with a position, `highlightError` is called with the 1-based
/// selection start (at least 1) before the box is shown. Every other exception passes on.
bool ExecuteSearch(TSearchData& search, const std::function<void(int selStart)>& highlightError);

/// Gathers the matches of the last search into `results` (emptied first), at most maxCount
/// elements, skipping matches whose branch or record cannot be located; the branch that was
/// current is made current again in every case.
void CollectResults(TSearchData& search, TViewControl& views, TResultsArray& results, int maxCount);

/// The first-search steps: while FirstSearchPending, the View searchers are reset and the
/// results collected (clearing the flag when that found something); otherwise collected. The
/// collection that would follow the first one answers as it did, and is not made again.
void CollectFirstSearchResults(TSearchData& search, TViewControl& views, TResultsArray& results, int maxCount);

/// Sorts results[lo..hi] in place by key (not stable).
void SortResults(TResultsArray& results, int lo, int hi, TResultSortKey key);
/// Comparison of SortResults: -1 when a sorts before b, 0 equal, 1 after.
int CompareResults(const TResultRec& a, const TResultRec& b, TResultSortKey key);

}  // namespace core
