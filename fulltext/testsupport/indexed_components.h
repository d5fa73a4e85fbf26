#pragma once

#include "fulltext/search/ts_search.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/ts_cache.h"

#include "platform/db/table.h"

#include <QString>

namespace fulltext::testing {

/// The indexed record table `tableName` of `folder` with its updater over the word table
/// `dictName`, wired as the records core wires them; the record table is not yet open.
struct IndexedTable {
    TtsTable table;
    db::Table words;
    TtsTextTableLink text;
    TtsWordsTableLink wordsLink;
    TtsCache cache;
    TtsUpdate updater;

    IndexedTable(const QString& folder, const QString& tableName, const QString& dictName) {
        table.SetDatabaseName(folder);
        table.SetTableName(tableName);
        words.SetDatabaseName(folder);
        words.SetTableName(dictName);
        text.SetTable(&table);
        wordsLink.SetTable(&words);
        updater.SetTextLink(&text);
        updater.SetWordsLink(&wordsLink);
        updater.SetCache(&cache);
        table.SetUpdater(&updater);
    }
};

/// An IndexedTable counting records from 0, and a searcher beside it with links of its own,
/// wired as the program wires them; the record table is open.
struct IndexedComponents : IndexedTable {
    db::Table searchWords;
    TtsTextTableLink searchText;
    TtsWordsTableLink searchWordsLink;
    TtsCache searchCache;
    TtsSearch searcher;

    IndexedComponents(const QString& folder, const QString& tableName, const QString& dictName)
        : IndexedTable(folder, tableName, dictName) {
        const auto fromZero = [](QObject*) { return 0; };
        text.OnMinIndex = fromZero;
        searchWords.SetDatabaseName(folder);
        searchWords.SetTableName(dictName);
        searchText.SetTable(&table);
        searchText.OnMinIndex = fromZero;
        searchWordsLink.SetTable(&searchWords);
        searcher.SetTextLink(&searchText);
        searcher.SetWordsLink(&searchWordsLink);
        searcher.SetCache(&searchCache);
        table.Open();
    }
};

}  // namespace fulltext::testing
