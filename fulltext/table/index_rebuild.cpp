/*
 * Rebuilds a stale word table from its record table, using the settings of an engine that is
 * already in use. RebuildIndex checks the engine's links, and build copies their layout and the
 * engine's word rules into a separate TtsMake that does the work. Afterwards the state derived
 * from the old index is dropped and the words link is opened again, before a failed build is
 * reported to the caller.
 */
#include "fulltext/table/index_rebuild.h"

#include "fulltext/char_rules.h"
#include "fulltext/errors.h"
#include "fulltext/table/dataset_drivers.h"
#include "fulltext/table/ts_make.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/table/word_table_build.h"
#include "fulltext/ts_cache.h"
#include "fulltext/ts_text.h"

#include "platform/db/table.h"

#include <memory>

namespace fulltext {

namespace {

// Works on its own table objects, opened by folder and name, so the record table behind `text` is
// not touched. The maker holds plain pointers to the cache and links, and the links to the tables;
// locals are destroyed in reverse order, so each outlives what points to it.
void build(TtsEngine& engine, TtsTextDataSetLink& text, TtsWordsDataSetLink& words) {
    db::Table records;
    records.SetDatabaseName(text.Table()->Folder());
    records.SetTableName(text.Table()->TableName());
    db::Table wordTable;
    wordTable.SetDatabaseName(words.Table()->Folder());
    wordTable.SetTableName(words.Table()->TableName());

    // the link classes the table's driver names for builds
    const DatasetDriver driver = DatasetDriverFor(text.Table());
    const std::unique_ptr<TtsTextDataSetLink> makeText(driver.MakeTextLink(nullptr));
    makeText->SetTable(&records);
    makeText->SetFieldNames(text.FieldNames());
    makeText->SetIndexFieldName(text.IndexFieldName());
    // fields the owner reads its own way (rich text) and a range it names are read alike
    makeText->OnProcessField = text.OnProcessField;
    makeText->OnMinIndex = text.OnMinIndex;
    makeText->OnMaxIndex = text.OnMaxIndex;

    // Looked up from the words table itself, as its driver need not be the one serving the record
    // table.
    const std::unique_ptr<TtsWordsDataSetLink> makeWords(DatasetDriverFor(words.Table()).MakeWordsLink(nullptr));
    makeWords->SetTable(&wordTable);
    makeWords->SetWordFieldSize(words.WordFieldSize());
    makeWords->SetLikeFieldSize(words.LikeFieldSize());
    makeWords->SetReverseField(words.HasReverse());
    // One storage kind is passed on, the first with a size: with a bytes size of 0 and a char size
    // of 120, SetCharFieldSize(120) is called and the blob size is not consulted.
    if (words.BytesFieldSize() > 0) makeWords->SetBytesFieldSize(words.BytesFieldSize());
    else if (words.CharFieldSize() > 0) makeWords->SetCharFieldSize(words.CharFieldSize());
    else makeWords->SetBlobFieldSize(words.BlobFieldSize());

    TtsCache cache;
    TtsMake maker;
    maker.SetTextLink(makeText.get());
    maker.SetWordsLink(makeWords.get());
    maker.SetCache(&cache);
    maker.SetMinWordLen(engine.MinWordLen());
    maker.SetOmitList(engine.OmitList());
    // The engine's kUnsegmented is handed to the maker as 0; other sizes pass unchanged.
    maker.SetSegmentSize(engine.SegmentSize() == TtsEngine::kUnsegmented ? 0 : engine.SegmentSize());
    maker.SetWordDelims(engine.WordDelims());
    maker.SetAnsi(engine.Ansi());
    maker.SetWordPairs(engine.WordPairs());
    maker.OnAcceptWord = engine.OnAcceptWord;
    maker.OnParseWord = engine.OnParseWord;
    maker.FoldProc = engine.FoldProc;
    maker.SoundsLikeProc = engine.SoundsLikeProc;

    // Has to precede Execute, which builds the very table this link holds open; RebuildIndex opens
    // it again.
    words.Close();
    maker.Execute();
}

}  // namespace

void RebuildIndex(TtsEngine& engine) {
    auto* text = qobject_cast<TtsTextDataSetLink*>(engine.TextLink());
    auto* words = qobject_cast<TtsWordsDataSetLink*>(engine.WordsLink());
    if (!text || !text->Table() || !words || !words->Table()) throw ETessick(msgDictionaryInvalidated);
    qCInfo(lcFulltext) << "Building the stale index" << words->Table()->TableName() << "again";
    // Remembers the outcome so that the clean-up below also runs after a caught failure, and the
    // exception is raised only once the words link is open again.
    bool built = false;
    try {
        build(engine, *text, *words);
        built = true;
    } catch (const base::Exception& e) {
        qCWarning(lcFulltext) << "Building the stale index again failed:" << e.Message();
    }
    // Done after a failed build too, since the word table may have changed before the build
    // stopped.
    text->ForgetRange();
    if (engine.Cache()) engine.Cache()->Iterate(true, true, nullptr);
    words->Open();
    if (!built) throw ETessick(msgDictionaryInvalidated);
    // In test builds the index now equals a fresh build, when the engine reads its words the
    // plain way (a fresh build knows no word filter, parser, fold routine or field reader
    // of its owner) from a fixed lowest record.
    if (IndexChecking() && ComparableWithFreshBuild(engine))
        CheckWordTableAfterRecovery(text->Table()->Folder(), text->Table()->TableName(), words->Table()->TableName(),
                                    text->FieldNames(), text->OnMinIndex(text), "building a stale index again");
}

}  // namespace fulltext
