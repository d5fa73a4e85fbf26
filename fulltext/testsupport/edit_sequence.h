#pragma once

#include <QString>
#include <QStringList>

namespace fulltext::testing {

/// What a run of random edits and searches found.
struct EditSequenceResult {
    int edits = 0;     ///< edits made
    int searches = 0;  ///< searches checked
    /// Searches whose ranks were counted from the word counts kept beside the word table
    /// (the rest read the records).
    int countedFromCache = 0;
    /// The first search whose answer differed from the scan of the records, with the edits
    /// before it; empty when every answer agreed.
    QString firstDifference;
};

/// Makes a record table "Notes.DB" (NodeID, Title, Body) of `records` records in `folder`
/// with its word table, then makes `edits` random edits with a fixed `seed` the way the
/// records manager makes them: through the indexed table and its updater, adding records
/// (some leaving gaps in the numbering), changing their texts, renumbering them and deleting
/// them, and now and then rebuilding the index. The records are numbered from 1000 and the
/// indexes count them from 0, as the program's do.
///
/// After every edit every kind of search runs (all words, any word, not, phrase, near, sounds
/// like, a wildcard and a Boolean expression with "and not"), through a searcher that reads
/// the same table with links and a word cache of its own (as the quick search reads the
/// branch titles beside the explorer's updater), and its answer, every match with its rank
/// (how often the query's words stand in the record, as the quick search lists it), is
/// checked against a scan of the table's rows. Not drawn: ranks by presence or through a
/// rank list (the same counts, sorted), sub-fields, word pairs and segmented indexes. With `refreshEach`, the searcher reads its index properties again before
/// each search, as the quick search does.
EditSequenceResult RunEditSequence(const QString& folder, unsigned seed, int records, int edits, bool refreshEach);

}  // namespace fulltext::testing
