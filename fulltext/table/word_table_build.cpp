#include "fulltext/table/word_table_build.h"

#include "fulltext/errors.h"
#include "fulltext/table/count_cache.h"
#include "fulltext/table/ts_make.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/ts_bits.h"
#include "fulltext/ts_cache.h"

#include "fulltext/char_rules.h"
#include "fulltext/index_checking.h"
#include "fulltext/ts_engine.h"
#include "fulltext/ts_text.h"

#include "platform/base/exception.h"
#include "platform/base/run_quietly.h"
#include "platform/db/fault_injection.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/table.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fulltext {

namespace {

/// A words link whose table is opened read-only, for reading a word table beside its users.
struct WordTableReader {
    db::Table table;
    TtsWordsTableLink link;
    WordTableReader(const QString& folder, const QString& dictTable) {
        table.SetDatabaseName(folder);
        table.SetTableName(dictTable);
        table.SetReadOnly(true);
        link.SetTable(&table);
        link.Open();
    }
};

std::int32_t int32At(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QString listText(const std::vector<qint64>& records) {
    QStringList parts;
    for (qint64 r : records) parts << QString::number(r);
    return parts.join(u',');
}

QString fieldsText(QStringList fields) {
    for (QString& f : fields) f = f.toUpper();
    fields.sort();
    return fields.join(u';');
}

}  // namespace

std::optional<WordTableSettings> ReadWordTableSettings(const QString& folder, const QString& dictTable) {
    try {
        WordTableReader reader(folder, dictTable);
        WordTableSettings s;
        s.WordFieldSize = reader.link.WordFieldSize();
        s.LikeFieldSize = reader.link.LikeFieldSize();
        s.BlobFieldSize = reader.link.BlobFieldSize();
        s.BytesFieldSize = reader.link.BytesFieldSize();
        s.CharFieldSize = reader.link.CharFieldSize();
        s.ReverseField = reader.link.HasReverse();
        // Read by an engine that reads indexes, as every search and updater reads them.
        db::Table records;
        TtsTextTableLink text;
        text.SetTable(&records);
        TtsUpdate engine;
        engine.SetTextLink(&text);
        engine.SetWordsLink(&reader.link);
        struct Unlink {
            TtsUpdate& engine;
            ~Unlink() {
                engine.SetTextLink(nullptr);
                engine.SetWordsLink(nullptr);
            }
        } unlink{engine};
        // A word table without its properties row raises here (30495).
        reader.link.ReadPropertiesStream();
        engine.ReadIndexProperties();
        s.FieldNames = text.FieldNames();
        s.IndexFieldName = text.IndexFieldName();
        s.MinWordLen = engine.MinWordLen();
        s.OmitList = engine.OmitList();
        s.SegmentSize = engine.SegmentSize() == TtsEngine::kUnsegmented ? 0 : engine.SegmentSize();
        s.WordDelims = engine.WordDelims();
        s.Ansi = engine.Ansi();
        s.WordPairs = engine.WordPairs();
        return s;
    } catch (const std::exception& e) {
        qCInfo(lcFulltext) << "The index settings of" << dictTable << "cannot be read:" << e.what();
        return std::nullopt;
    }
}

void BuildWordTable(const QString& folder, const QString& recordTable, const QString& dictTable,
                    const WordTableSettings& settings, int minIndex, const QString& intoFolder) {
    db::Table records;
    records.SetDatabaseName(folder);
    records.SetTableName(recordTable);
    records.SetReadOnly(true);
    db::Table words;
    words.SetDatabaseName(intoFolder.isEmpty() ? folder : intoFolder);
    words.SetTableName(dictTable);
    TtsMakeTextTableLink text;
    text.SetTable(&records);
    text.SetFieldNames(settings.FieldNames);
    text.SetIndexFieldName(settings.IndexFieldName.isEmpty() ? QStringLiteral("NodeID") : settings.IndexFieldName);
    text.OnMinIndex = [minIndex](QObject*) { return minIndex; };
    TtsMakeWordsTableLink wordsLink;
    wordsLink.SetTable(&words);
    wordsLink.SetWordFieldSize(settings.WordFieldSize);
    wordsLink.SetLikeFieldSize(settings.LikeFieldSize);
    wordsLink.SetReverseField(settings.ReverseField);
    if (settings.BytesFieldSize > 0) wordsLink.SetBytesFieldSize(settings.BytesFieldSize);
    else if (settings.CharFieldSize > 0) wordsLink.SetCharFieldSize(settings.CharFieldSize);
    else wordsLink.SetBlobFieldSize(settings.BlobFieldSize);
    wordsLink.SetTransactions(0);
    TtsCache cache;
    TtsMake maker;
    maker.SetTextLink(&text);
    maker.SetWordsLink(&wordsLink);
    maker.SetCache(&cache);
    maker.SetMinWordLen(settings.MinWordLen);
    maker.SetOmitList(settings.OmitList);
    maker.SetSegmentSize(settings.SegmentSize);
    maker.SetWordDelims(settings.WordDelims);
    maker.SetAnsi(settings.Ansi);
    maker.SetWordPairs(settings.WordPairs);
    // a fresh build to compare with runs inside the step it checks: no events run meanwhile
    if (!intoFolder.isEmpty()) maker.SetProcessEvents(false);
    maker.Execute();
}

WordSets ReadWordSets(const QString& folder, const QString& dictTable, int segmentSize) {
    WordSets sets;
    WordTableReader reader(folder, dictTable);
    std::vector<std::uint8_t> buffer(1 << 16);
    for (reader.link.First(); !reader.link.EndOfTable(); reader.link.Next()) {
        if (reader.link.Size() > int(buffer.size())) buffer.resize(size_t(reader.link.Size()));
        const int length = reader.link.ReadSet(buffer.data(), int(buffer.size()));
        // The highest member is in the stored form's header (bytes 12 to 15).
        const int last = length >= 20 ? int32At(buffer.data() + 12) : 0;
        if (last < 0) throw ETessick(msgInconsistentBlobSize);
        TwbBits bits(last + 1);
        TtsBits::ExpandStored(buffer.data(), length, bits);
        const qint64 base = reader.link.Segmented() ? qint64(reader.link.Segment()) * segmentSize : 0;
        std::vector<qint64>& records = sets[reader.link.CurrentWord()];
        for (int b = bits.FirstMember(); b >= 0; b = bits.NextSetBit(b)) records.push_back(base + b);
    }
    for (auto& [word, records] : sets) std::sort(records.begin(), records.end());
    return sets;
}

int PendingWordChanges(const QString& folder, const QString& dictTable) {
    try {
        WordTableReader reader(folder, dictTable);
        return reader.link.PendingChanges();
    } catch (const std::exception&) {
        return 0;
    }
}

namespace {

/// WordTableDifference; with `countsOnly`, a word table whose words differ from the fresh
/// build's is not compared further (its records changed past it) and answers empty.
QString differenceFromFresh(const QString& folder, const QString& recordTable, const QString& dictTable,
                            const QStringList& fieldNames, int minIndex, bool countsOnly) {
    try {
        const std::optional<WordTableSettings> stored = ReadWordTableSettings(folder, dictTable);
        if (!stored) return QStringLiteral("The word table \"%1\" cannot be read, or does not say how it was built.").arg(dictTable);
        if (PendingWordChanges(folder, dictTable) > 0) return {};
        if (fieldsText(stored->FieldNames) != fieldsText(fieldNames))
            return QStringLiteral("The word table \"%1\" indexes the fields %2 of \"%3\", not %4.")
                .arg(dictTable, stored->FieldNames.join(u','), recordTable, fieldNames.join(u','));
        QTemporaryDir scratch;
        if (!scratch.isValid()) return QStringLiteral("No folder for a fresh build of \"%1\" can be made.").arg(dictTable);
        WordTableSettings fresh = *stored;
        fresh.FieldNames = fieldNames;
        BuildWordTable(folder, recordTable, dictTable, fresh, minIndex, scratch.path());
        const int segmentSize = stored->SegmentSize > 0 ? stored->SegmentSize : 0;
        const WordSets have = ReadWordSets(folder, dictTable, segmentSize);
        const WordSets want = ReadWordSets(scratch.path(), dictTable, segmentSize);
        if (countsOnly && have != want) return {};
        for (const auto& [word, records] : want) {
            const auto it = have.find(word);
            if (it == have.end())
                return QStringLiteral("The word table \"%1\" lacks the word \"%2\" (records %3).")
                    .arg(dictTable, word, listText(records));
            if (it->second != records)
                return QStringLiteral("In the word table \"%1\" the word \"%2\" has the records %3, not %4.")
                    .arg(dictTable, word, listText(it->second), listText(records));
        }
        for (const auto& [word, records] : have)
            if (!want.count(word))
                return QStringLiteral("The word table \"%1\" holds the word \"%2\" (records %3), which no record has.")
                    .arg(dictTable, word, listText(records));
        // The word counts kept beside it hold what the fresh build counted, or are distrusted.
        return CountCache::DifferenceFromFresh(QDir(folder).filePath(dictTable), QDir(scratch.path()).filePath(dictTable));
    } catch (const base::Exception& e) {
        return QStringLiteral("The word table \"%1\" cannot be compared with a fresh build: %2").arg(dictTable, e.Message());
    } catch (const std::exception& e) {
        return QStringLiteral("The word table \"%1\" cannot be compared with a fresh build: %2")
            .arg(dictTable, QString::fromUtf8(e.what()));
    }
}

}  // namespace

QString WordTableDifference(const QString& folder, const QString& recordTable, const QString& dictTable,
                            const QStringList& fieldNames, int minIndex) {
    return differenceFromFresh(folder, recordTable, dictTable, fieldNames, minIndex, false);
}

void CheckWordTableAfterRecovery(const QString& folder, const QString& recordTable, const QString& dictTable,
                                 const QStringList& fieldNames, int minIndex, const char* after) {
    // The fresh build writes tables of its own: not while a test places faults in the
    // table layer, which it would take or change.
    if (!IndexChecking() || db::testing::FaultsArmed()) return;
    const QString difference = WordTableDifference(folder, recordTable, dictTable, fieldNames, minIndex);
    if (!difference.isEmpty()) qCCritical(lcFulltext) << "Word index check after" << after << ":" << difference;
}

namespace {
/// The most records of a table whose index the check after a change compares with a fresh build.
constexpr int kFreshBuildRecords = 1000;
}  // namespace

bool ComparableWithFreshBuild(const TtsEngine& engine) {
    const auto* text = qobject_cast<const TtsTextDataSetLink*>(engine.TextLink());
    const auto* words = qobject_cast<const TtsWordsDataSetLink*>(engine.WordsLink());
    return text && words && text->Table() && words->Table() && !engine.OnAcceptWord && !engine.OnParseWord &&
           engine.FoldProc == &UpperInPlace && engine.SoundsLikeProc == &SoundsLikeKey && !text->OnProcessField &&
           text->OnMinIndex && text->Table()->Folder() == words->Table()->Folder();
}

void CheckIndexAfterChange(TtsEngine& engine, const char* after) noexcept {
    if (!IndexChecking() || db::testing::FaultsArmed()) return;
    base::RunQuietly(lcFulltext(), "checking the index after a change", [&] {
        auto* text = qobject_cast<TtsTextDataSetLink*>(engine.TextLink());
        auto* words = qobject_cast<TtsWordsDataSetLink*>(engine.WordsLink());
        db::Table* records = text ? text->Table() : nullptr;
        db::Table* wordTable = words ? words->Table() : nullptr;
        if (!records || !wordTable || !records->Active() || !wordTable->Active()) return;
        // One state of both files: another program's change waits until the check is done.
        // Taken together, not one after the other: a commit over both (a record and its
        // words) may hold the word table while it waits for this check to let the records go.
        const std::vector<db::ReadSnapshot> held = db::HoldReadsTogether({records, wordTable});
        const std::shared_ptr<CountCache> counts = CountCache::For(wordTable->FilePath());
        if (!counts->ChangeUnderWay(*wordTable) && !counts->Current(*wordTable) && counts->Behind() == CountCache::BehindRule::None)
            qCCritical(lcFulltext) << "Index check after" << after << ": the word counts kept beside"
                                   << wordTable->TableName() << "are not current, and no rule of this program left them so";
        // A fresh build per change is bounded to the small tables of the tests that write
        // (a fixture of a thousand records or fewer): a whole sample database built again at
        // every record of a global update took the test half an hour.
        if (!ComparableWithFreshBuild(engine) || records->RecordCount() > kFreshBuildRecords) return;
        // the counts, where the word table itself equals a fresh build (a test or a tool may
        // have written records past the index; that is the recovery checks' business)
        const QString difference = differenceFromFresh(records->Folder(), records->TableName(), wordTable->TableName(),
                                                       text->FieldNames(), text->OnMinIndex(text), true);
        if (!difference.isEmpty()) qCCritical(lcFulltext) << "Index check after" << after << ":" << difference;
    });
}

}  // namespace fulltext
