#pragma once

#include "fulltext/index_checking.h"

#include <QString>
#include <QStringList>

#include <map>

class TtsEngine;
#include <optional>
#include <vector>

namespace fulltext {

/// What a build of a word table takes from the one it replaces: the index settings its
/// properties row holds (the stream of ts_properties.cpp) and the layout of its fields.
struct WordTableSettings {
    QStringList FieldNames;   ///< the record table's fields the index reads
    QString IndexFieldName;   ///< the integer field that numbers the records
    int MinWordLen = 2;
    QStringList OmitList;
    int SegmentSize = 0;      ///< 0: not segmented
    QString WordDelims;       ///< caret notation
    bool Ansi = true;
    bool WordPairs = false;
    int WordFieldSize = 20;
    int LikeFieldSize = 5;
    int BlobFieldSize = 0;
    int BytesFieldSize = 0;
    int CharFieldSize = 0;
    bool ReverseField = false;
};

/// The settings of word table `dictTable` in `folder`; nullopt when the table is missing,
/// cannot be read, or its properties row is missing or does not read as an index property
/// stream. Never raises.
std::optional<WordTableSettings> ReadWordTableSettings(const QString& folder, const QString& dictTable);

/// Builds word table `dictTable` of record table `recordTable` (both in `folder`) from
/// scratch with `settings`, the records numbered from `minIndex` (the lowest record number
/// the index counts from; the records manager's indexes count from 0). The build runs as
/// every index build runs (a new table in the side folder, put in place
/// in one rename), so a failure or a kill leaves the old word table. With `intoFolder` the
/// table is made there instead, beside nothing (a fresh build to compare with). Raises
/// ETessick or the table layer's error when the build cannot run (the word table held by
/// another program: kTableBusy).
void BuildWordTable(const QString& folder, const QString& recordTable, const QString& dictTable,
                    const WordTableSettings& settings, int minIndex, const QString& intoFolder = {});

/// The words of a word table with the record numbers (offsets from the index's lowest
/// record) of each word's set, over all its segments, in word order.
using WordSets = std::map<QString, std::vector<qint64>>;
/// Reads every word row of `dictTable` (the properties and pending rows left out). Raises
/// ETessick 30465 for a damaged stored set and the table layer's error when it cannot be read.
WordSets ReadWordSets(const QString& folder, const QString& dictTable, int segmentSize);

/// The number of record changes begun in `dictTable` whose words were never written (the
/// pending count of TtsWordsDataSetLink): above 0 the index is known to be stale and is
/// built again at the next search. 0 when the table cannot be read.
int PendingWordChanges(const QString& folder, const QString& dictTable);

/// How word table `dictTable` differs from a fresh build of it from `recordTable` over
/// `fieldNames` (the fields it should index) with the rest of the settings it holds: the
/// first difference as a sentence (fields indexed, a word missing or extra, a word's
/// records, the word counts kept beside it while they are trusted: fulltext::CountCache),
/// or empty when the two hold the same words with the same records. The fresh
/// build is made in a temporary folder and removed. A word table with pending changes is
/// stale by its own account (the next search builds it again) and is not compared. Never
/// raises: what cannot be built or read is said as the difference.
QString WordTableDifference(const QString& folder, const QString& recordTable, const QString& dictTable,
                            const QStringList& fieldNames, int minIndex);

/// With IndexChecking on: compares the word table with a fresh build (WordTableDifference)
/// and reports a difference as a critical message naming `after` (the recovery that left
/// it), which fails the test that runs it. Does nothing otherwise, nor while a test has
/// faults of the table layer armed (db::testing::FaultsArmed).
void CheckWordTableAfterRecovery(const QString& folder, const QString& recordTable, const QString& dictTable,
                                 const QStringList& fieldNames, int minIndex, const char* after);

/// Whether `engine`'s index can be compared with a fresh build: it reads its words the
/// plain way (a fresh build knows no word filter, parser, fold routine or field reader of
/// its owner), its records count from a fixed lowest record, and its word table lies beside
/// its record table.
bool ComparableWithFreshBuild(const TtsEngine& engine);

/// With IndexChecking on, after a change `engine` (an updater) made to its index, once the
/// change is complete (its database transaction ended): the word counts kept beside the word
/// table hold for it or were left behind by a rule this program named
/// (CountCache::Behind), and, where ComparableWithFreshBuild, the record table holds a
/// thousand records or fewer (a fresh build at every change of a larger one would cost the
/// tests too much) and the word table's words equal a fresh build's, its counts, signatures
/// and places equal the fresh build's (both tables read as one state). A failure is a
/// critical message naming `after`. Never raises.
void CheckIndexAfterChange(TtsEngine& engine, const char* after) noexcept;

}  // namespace fulltext
