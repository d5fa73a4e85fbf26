// The word counts kept beside a word table (fulltext::CountCache): a search counts its ranks
// from them only while they hold for the word table as the search read it. Whatever changed
// the words without them (another program, a kill between the word table's commit and the
// cache's, a copy of the files) leaves them distrusted, and the ranks are counted from the
// records, the same ranks; the next build trusts them again.

#include "fulltext/search/ts_search.h"
#include "fulltext/table/count_cache.h"
#include "fulltext/table/internal/count_file.h"
#include "fulltext/table/ts_make.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/table/word_table_build.h"
#include "fulltext/testsupport/index_builder.h"
#include "fulltext/testsupport/indexed_components.h"
#include "fulltext/ts_cache.h"

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "testsupport/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace count_cache_test {

const QString kTable = QStringLiteral("Notes.DB");
const QString kDict = QStringLiteral("NotesDict.DB");

/// Record texts: "tide" stands 3, 1, 0 and 2 times.
const std::vector<std::pair<int, QString>> kRecords = {
    {1000, QStringLiteral("tide tide harbour tide")},
    {1001, QStringLiteral("harbour tide stone")},
    {1002, QStringLiteral("stone river")},
    {1003, QStringLiteral("tide river tide")},
};

/// The indexed table with its updater, and a searcher with links of its own.
struct Index : fulltext::testing::IndexedComponents {
    explicit Index(const QString& folder) : IndexedComponents(folder, kTable, kDict) {}

    /// "record:rank ..." of a search for `word`, and whether the ranks came from the counts.
    std::pair<QString, bool> ranks(const QString& word) {
        searcher.Refresh();
        searcher.SetSearchLogic(slAnd);
        searcher.SetSearchFor(word);
        searcher.Execute();
        QStringList out;
        searcher.WalkMatches([&](int record) {
            out << QStringLiteral("%1:%2").arg(record).arg(searcher.WalkRank());
            return true;
        });
        return {out.join(u' '), searcher.CountedFromCache()};
    }

    void setText(int id, const QString& body) {
        ASSERT_TRUE(table.FindKey({id}));
        table.Edit();
        table.FieldByName(QStringLiteral("Body"))->SetAsString(body);
        table.Post();
    }
};

class CountCacheTest : public testsupport::TempFolder {
protected:
    void makeTable(const QString& folder) {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(kTable);
        t.FieldDefs() = {{QStringLiteral("NodeID"), db::FieldType::ftInteger, 0, true},
                         {QStringLiteral("Body"), db::FieldType::ftMemo, 0, false}};
        t.IndexDefs() = {{QString(), QStringLiteral("NodeID"), db::IndexOption::ixPrimary}};
        t.CreateTable();
        t.Open();
        for (const auto& [id, body] : kRecords) {
            t.Append();
            t.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
            t.FieldByName(QStringLiteral("Body"))->SetAsString(body);
            t.Post();
        }
    }
    /// The table made and indexed in the test's folder: the word table's path.
    QString builtIndex() {
        makeTable(Path());
        build(Path());
        return Path() + u'/' + kDict;
    }
    static void build(const QString& folder) {
        fulltext::testing::BuildIndex(folder, kTable, kDict, {QStringLiteral("Body")}, [](TtsMake& maker, TtsMakeWordsTableLink&) {
            if (auto* link = qobject_cast<TtsTextDataSetLink*>(maker.TextLink())) link->OnMinIndex = [](QObject*) { return 0; };
        });
    }
};

TEST_F(CountCacheTest, ranks_come_from_the_counts_while_they_hold_and_from_the_records_after_any_other_change) {
    const QString folder = Path();
    const QString dictPath = builtIndex();
    const QString countsPath = fulltext::CountCache::PathFor(dictPath);
    ASSERT_TRUE(QFile::exists(countsPath));
    auto index = std::make_unique<Index>(folder);
    const QString built = QStringLiteral("1000:3 1001:1 1003:2");
    EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(built, true));
    // a wildcard's words count from them too, beside a word's (each word counted once)
    EXPECT_EQ(index->ranks(QStringLiteral("ti*")), std::make_pair(built, true));
    EXPECT_EQ(index->ranks(QStringLiteral("tide ti*")), std::make_pair(built, true));
    EXPECT_EQ(index->ranks(QStringLiteral("tide r*")), std::make_pair(QStringLiteral("1003:3"), true));

    // The updater keeps them: an edit, then a kill between the word table's commit and the
    // cache's (the cache files as they were before the edit: a base and no log), which leaves
    // them distrusted.
    QFile::remove(folder + QStringLiteral("/before.counts"));
    ASSERT_TRUE(QFile::copy(countsPath, folder + QStringLiteral("/before.counts")));
    const QString logPath = fulltext::CountCache::LogPathFor(dictPath);
    ASSERT_FALSE(QFile::exists(logPath));
    index->setText(1002, QStringLiteral("tide stone tide tide tide"));
    const QString edited = QStringLiteral("1000:3 1001:1 1002:4 1003:2");
    EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(edited, true));
    index.reset();
    ASSERT_TRUE(QFile::remove(countsPath));
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/before.counts"), countsPath));
    ASSERT_TRUE(QFile::remove(logPath));
    index = std::make_unique<Index>(folder);
    EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(edited, false));
    EXPECT_EQ(index->ranks(QStringLiteral("ti*")), std::make_pair(edited, false));
    EXPECT_EQ(index->ranks(QStringLiteral("tide r*")), std::make_pair(QStringLiteral("1003:3"), false));
    // and the updater does not bring distrusted counts up to date
    index->setText(1001, QStringLiteral("harbour stone"));
    EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(QStringLiteral("1000:3 1002:4 1003:2"), false));
    index.reset();

    // The next build trusts them again; another program writing the word table (a row
    // changed with SQLite alone) leaves them distrusted.
    build(folder);
    index = std::make_unique<Index>(folder);
    EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(QStringLiteral("1000:3 1002:4 1003:2"), true));
    index.reset();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dictPath).constData(), &other), SQLITE_OK);
    const QByteArray touch = "UPDATE \"" + kDict.toUtf8() + "\" SET tsWord = tsWord WHERE tsWord = 'STONE'";
    EXPECT_EQ(sqlite3_exec(other, touch.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    index = std::make_unique<Index>(folder);
    EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(QStringLiteral("1000:3 1002:4 1003:2"), false));
    index.reset();

    // A copy of the files is other files: its counts are distrusted until its own build.
    build(folder);
    const QString copy = Path() + QStringLiteral("/copy");
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(folder + u'/' + f, copy + u'/' + f)) << f.toStdString();
    index = std::make_unique<Index>(copy);
    EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(QStringLiteral("1000:3 1002:4 1003:2"), false));
}

// A save appends its counts to the log beside the base, and merges the two once the log
// grew; a kill at any byte of an append, or between a merge's steps, leaves counts that are
// right or distrusted, never wrong. Edits drawn with a fixed seed: records 1001 to 1003, each
// text one to seven words of "tide stone river harbour" (so that "tide" stands 0 to 7 times);
// left out: words the log holds that the base does not hold yet are covered by "stone" and
// "river", other word splittings by the edit-sequence generator.
// A walk counting from the word counts asks whether the records ahead of it exist all
// together; a record deleted behind the word table's back (as a write without the updater
// leaves it) ends the walk where it stood, as navigation does, also when it goes while the
// walk runs, after the walk asked about it.
TEST_F(CountCacheTest, a_record_gone_behind_the_words_ends_a_walk_there_also_when_it_goes_during_the_walk) {
    struct Case {
        const char* name;
        int before;  ///< deleted before the walk (0: none)
        int during;  ///< deleted while the walk visits 1000 (0: none)
        const char* walked;
    };
    const Case cases[] = {
        {"none deleted", 0, 0, "1000 1001 1003"},
        {"the second deleted before", 1001, 0, "1000"},
        {"the last deleted during", 0, 1003, "1000 1001"},
        {"the next deleted during", 0, 1001, "1000"},
    };
    int at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Path() + QStringLiteral("/case%1").arg(++at);
        ASSERT_TRUE(QDir().mkpath(folder));
        makeTable(folder);
        build(folder);
        Index index(folder);
        auto deleteBehind = [&](int id) {
            ASSERT_TRUE(index.table.FindKey({id}));
            index.table.SetUpdater(nullptr);
            index.table.Delete();
            index.table.SetUpdater(&index.updater);
        };
        if (c.before) deleteBehind(c.before);
        index.searcher.Refresh();
        index.searcher.SetSearchLogic(slAnd);
        index.searcher.SetSearchFor(QStringLiteral("tide"));
        index.searcher.Execute();
        QStringList walked;
        index.searcher.WalkMatches([&](int record) {
            walked << QString::number(record);
            if (record == 1000 && c.during) deleteBehind(c.during);
            return true;
        });
        EXPECT_TRUE(index.searcher.CountedFromCache());
        EXPECT_EQ(walked.join(u' '), QString::fromLatin1(c.walked));
    }
}

TEST_F(CountCacheTest, a_kill_at_any_byte_of_a_save_of_the_counts_leaves_them_right_or_distrusted) {
    const QString folder = Path();
    const QString dictPath = builtIndex();
    const QString countsPath = fulltext::CountCache::PathFor(dictPath);
    const QString logPath = fulltext::CountCache::LogPathFor(dictPath);
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto put = [](const QString& path, const QByteArray& bytes, bool exists) {
        QFile::remove(path);
        if (!exists) return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    std::map<int, QString> texts;
    for (const auto& [id, body] : kRecords) texts[id] = body;
    const auto expected = [&] {
        QStringList out;
        for (const auto& [id, body] : texts) {
            const auto n = body.split(u' ').count(QStringLiteral("tide"));
            if (n > 0) out << QStringLiteral("%1:%2").arg(id).arg(n);
        }
        return out.join(u' ');
    };
    const QStringList words = {QStringLiteral("tide"), QStringLiteral("stone"), QStringLiteral("river"), QStringLiteral("harbour")};
    std::mt19937 random(132);
    int appends = 0, merges = 0;
    auto index = std::make_unique<Index>(folder);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const int id = 1001 + int(random() % 3);  // 1000 keeps "tide", so that the search finds some
        QStringList body;
        for (int n = 1 + int(random() % 7); n > 0; --n) body << words[int(random() % 4)];
        const QByteArray baseBefore = read(countsPath), logBefore = read(logPath);
        const bool logExisted = QFile::exists(logPath);
        index->setText(id, body.join(u' '));
        texts[id] = body.join(u' ');
        const std::pair<QString, bool> trusted{expected(), true}, distrusted{expected(), false};
        ASSERT_EQ(index->ranks(QStringLiteral("tide")), trusted);
        index.reset();
        const QByteArray baseAfter = read(countsPath), logAfter = read(logPath);
        if (baseAfter == baseBefore) {
            // appended (or the log begun): a kill before its last byte leaves them distrusted
            ++appends;
            ASSERT_TRUE(logAfter.startsWith(logBefore));
            const bool everyByte = appends <= 3 || (logExisted && appends <= 6);
            for (qsizetype cut = logExisted ? logBefore.size() : 0; cut < logAfter.size(); cut += everyByte ? 1 : 7) {
                put(logPath, logAfter.left(cut), logExisted || cut > 0);
                EXPECT_EQ(Index(folder).ranks(QStringLiteral("tide")), distrusted) << "cut at " << cut;
            }
            if (logExisted) {
                // and a byte of the new record changed (its checksum)
                QByteArray changed = logAfter;
                const qsizetype at = logBefore.size() + (logAfter.size() - logBefore.size()) / 2;
                changed[at] = char(changed[at] ^ 0x20);
                put(logPath, changed, true);
                EXPECT_EQ(Index(folder).ranks(QStringLiteral("tide")), distrusted);
            }
            put(logPath, logAfter, true);
        } else {
            // merged: the base written whole, then the log removed; a kill between leaves a
            // log naming the base before, which is not read
            ++merges;
            ASSERT_FALSE(QFile::exists(logPath));
            put(logPath, logBefore, logExisted);
            EXPECT_EQ(Index(folder).ranks(QStringLiteral("tide")), trusted);
            put(countsPath, baseBefore, true);
            EXPECT_EQ(Index(folder).ranks(QStringLiteral("tide")), distrusted);
            put(countsPath, baseAfter, true);
            QFile::remove(logPath);
        }
        index = std::make_unique<Index>(folder);
        ASSERT_EQ(index->ranks(QStringLiteral("tide")), trusted);
    }
    EXPECT_GT(appends, 10);
    EXPECT_GT(merges, 0);
    index.reset();
    EXPECT_EQ(fulltext::WordTableDifference(folder, kTable, kDict, {QStringLiteral("Body")}, 0), QString());

    // Another program's write between two saves: the next save appends nothing and the
    // counts stay distrusted.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dictPath).constData(), &other), SQLITE_OK);
    const QByteArray touch = "UPDATE \"" + kDict.toUtf8() + "\" SET tsWord = tsWord WHERE tsWord = 'TIDE'";
    EXPECT_EQ(sqlite3_exec(other, touch.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const QByteArray logBefore = read(logPath);
    index = std::make_unique<Index>(folder);
    index->setText(1001, QStringLiteral("tide tide tide"));
    texts[1001] = QStringLiteral("tide tide tide");
    EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(expected(), false));
    EXPECT_EQ(read(logPath), logBefore);
}

TEST_F(CountCacheTest, a_damaged_or_unwritable_count_file_is_distrusted_and_never_fails_a_save) {
    const QString folder = Path();
    makeTable(folder);
    const QString dictPath = folder + u'/' + kDict;
    const QString countsPath = fulltext::CountCache::PathFor(dictPath);
    // What a kill, a full device or another program can leave in the count file's place.
    struct Damage {
        const char* name;
        std::function<void()> apply;
    };
    const auto rewrite = [&](const std::function<void(QByteArray&)>& change) {
        QFile file(countsPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        change(bytes);
        ASSERT_TRUE(QFile::remove(countsPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    const std::vector<Damage> damages = {
        {"cut short", [&] { rewrite([](QByteArray& b) { b.truncate(b.size() / 2); }); }},
        {"empty", [&] { rewrite([](QByteArray& b) { b.clear(); }); }},
        {"a byte changed", [&] { rewrite([](QByteArray& b) { b[b.size() - 3] = char(b[b.size() - 3] ^ 0x5A); }); }},
        {"a table in its place", [&] { rewrite([](QByteArray& b) { b = QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'); }); }},
        {"a folder in its place",
         [&] {
             ASSERT_TRUE(QFile::remove(countsPath));
             ASSERT_TRUE(QDir().mkpath(countsPath));
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        QDir(countsPath).removeRecursively();
        QFile::remove(countsPath);
        build(folder);
        damage.apply();
        // The build under a folder in the file's place writes no counts: the same answers.
        auto index = std::make_unique<Index>(folder);
        EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(QStringLiteral("1000:3 1001:1 1003:2"), false));
        index->setText(1002, QStringLiteral("tide stone tide"));
        EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(QStringLiteral("1000:3 1001:1 1002:2 1003:2"), false));
        index->setText(1002, QStringLiteral("stone river"));
        index.reset();
        EXPECT_EQ(fulltext::WordTableDifference(folder, kTable, kDict, {QStringLiteral("Body")}, 0), QString());
        if (QFileInfo(countsPath).isDir()) {
            build(folder);
            EXPECT_FALSE(QFileInfo(countsPath).isFile());
            continue;
        }
        // the next build trusts them again
        build(folder);
        index = std::make_unique<Index>(folder);
        EXPECT_EQ(index->ranks(QStringLiteral("tide")), std::make_pair(QStringLiteral("1000:3 1001:1 1003:2"), true));
    }
}

TEST_F(CountCacheTest, the_count_file_is_checked_a_block_where_it_is_read_and_a_file_of_larger_blocks_reads_the_same) {
    namespace form = fulltext::count_file;
    const QString dictPath = builtIndex();
    const QString countsPath = fulltext::CountCache::PathFor(dictPath);
    // Enough words that the directory, the words and the values each span blocks.
    QHash<QString, std::vector<std::pair<int, int>>> multiples;
    const int kWords = 3000;
    auto wordOf = [](int i) { return QStringLiteral("W%1").arg(i, 5, 10, QLatin1Char('0')); };
    for (int i = 0; i < kWords; ++i) multiples[wordOf(i)] = {{1000, 2 + i % 50}, {1003 + i, 3}};
    fulltext::CountCache::Rebuild(dictPath, multiples);
    QByteArray written;
    {
        QFile f(countsPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        written = f.readAll();
    }
    ASSERT_EQ(qFromLittleEndian<quint32>(written.constData() + form::kCountsBlockAt), quint32(form::kCountsBlock));
    const qint64 dir = form::kCountsHeader + ((qFromLittleEndian<quint32>(written.constData() + 8) + 3) & ~3u);
    const qint64 sumsAt = qFromLittleEndian<quint32>(written.constData() + 48);
    ASSERT_GT(sumsAt - dir, 4 * form::kCountsBlockBefore);
    // The same body with the block sums as a program writing 16 KB blocks wrote them (0 at 52).
    auto withBlocks = [&](qint64 block) {
        QByteArray out = written.left(sumsAt);
        qToLittleEndian<quint32>(block == form::kCountsBlockBefore ? 0 : quint32(block), out.data() + form::kCountsBlockAt);
        const qint64 blocks = (sumsAt - dir + block - 1) / block;
        out.resize(sumsAt + 8 * blocks);
        for (qint64 b = 0; b < blocks; ++b)
            qToLittleEndian<quint64>(form::BlockChecksum(out.constData() + dir + b * block, std::min(block, sumsAt - dir - b * block), quint64(b)),
                                     out.data() + sumsAt + 8 * b);
        qToLittleEndian<quint64>(form::HeaderChecksum(out.constData(), dir, sumsAt, out.size()), out.data() + 16);
        return out;
    };
    auto put = [&](const QByteArray& bytes) {
        ASSERT_TRUE(QFile::remove(countsPath));
        QFile f(countsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    // Word i's count in record 1000, or -1 when the counts give none (distrusted), by the
    // cache of a program that read the file as it is now (held as a search's links hold it:
    // the file is looked at again only when the word table moves on).
    std::shared_ptr<fulltext::CountCache> cache;
    auto newProgram = [&] {
        cache.reset();
        cache = fulltext::CountCache::For(dictPath);
    };
    auto countOf = [&](int i) {
        if (!cache->BeginReading(cache->TableStamp())) return -1;
        fulltext::WordMultiples m;
        const int count = cache->Multiples(wordOf(i), m) ? m.CountOf(1000) : -1;
        cache->EndReading();
        return count;
    };
    const int kFirst = 7, kLast = kWords - 5;
    // where word kLast's value lies: its directory entry's offset
    const qint64 lastValue = qFromLittleEndian<quint32>(written.constData() + dir + 16 * kLast + 8);
    struct Case {
        const char* name;
        qint64 block;
    };
    for (const Case& c : {Case{"4 KB blocks, as written now", form::kCountsBlock}, Case{"16 KB blocks, as written before", form::kCountsBlockBefore}}) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = withBlocks(c.block);
        const qint64 firstValue = qFromLittleEndian<quint32>(written.constData() + dir + 16 * kFirst + 8);
        ASSERT_LT((firstValue - dir) / c.block, (lastValue - dir) / c.block);
        if (c.block == form::kCountsBlock) {
            EXPECT_EQ(whole, written);
        }
        put(whole);
        newProgram();
        for (int i : {0, kFirst, kWords / 2, kLast, kWords - 1}) EXPECT_EQ(countOf(i), 2 + i % 50) << i;
        // A byte of the last values changed, the sums left: the words read before it still
        // answer; the word whose block holds it does not, nor any word after (distrusted).
        QByteArray damaged = whole;
        damaged[lastValue] = char(damaged[lastValue] ^ 0x5A);
        put(damaged);
        newProgram();
        EXPECT_EQ(countOf(kFirst), 2 + kFirst % 50);
        EXPECT_EQ(countOf(kLast), -1);
        EXPECT_EQ(countOf(kFirst), -1);
    }
}

TEST_F(CountCacheTest, the_index_check_finds_trusted_counts_that_differ_from_a_fresh_build) {
    const QString folder = Path();
    makeTable(folder);
    build(folder);
    const QString dictPath = folder + u'/' + kDict;
    EXPECT_EQ(fulltext::WordTableDifference(folder, kTable, kDict, {QStringLiteral("Body")}, 0), QString());
    // Counts written with the word table's stamp but not what the records say.
    QHash<QString, std::vector<std::pair<int, int>>> wrong{{QStringLiteral("TIDE"), {{1000, 3}, {1003, 5}}}};
    fulltext::CountCache::Rebuild(dictPath, wrong);
    EXPECT_EQ(fulltext::WordTableDifference(folder, kTable, kDict, {QStringLiteral("Body")}, 0),
              QStringLiteral("The word counts of \"NotesDict.DB\" give \"TIDE\" the counts 1000:3,1003:5, not 1000:3,1003:2."));
    QHash<QString, std::vector<std::pair<int, int>>> extra{{QStringLiteral("TIDE"), {{1000, 3}, {1003, 2}}},
                                                           {QStringLiteral("STONE"), {{1002, 2}}}};
    fulltext::CountCache::Rebuild(dictPath, extra);
    EXPECT_EQ(fulltext::WordTableDifference(folder, kTable, kDict, {QStringLiteral("Body")}, 0),
              QStringLiteral("The word counts of \"NotesDict.DB\" give \"STONE\" the counts 1002:2, which no record has."));
}

TEST_F(CountCacheTest, counts_are_encoded_ascending_and_damaged_values_are_refused) {
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        {}, {{5, 2}}, {{-3, 2}, {0, 7}, {1, 2}}, {{1, 65535}, {2000000000, 2}}, {{-2000000000, 3}, {2000000000, 4}}};
    for (const auto& pairs : cases) {
        std::vector<std::pair<int, int>> back{{99, 99}};
        ASSERT_TRUE(fulltext::CountCache::DecodeMultiples(fulltext::CountCache::EncodeMultiples(pairs), back));
        EXPECT_EQ(back, pairs);
    }
    // cut short, a count beyond a rank's range, the same record twice
    const QByteArray good = fulltext::CountCache::EncodeMultiples({{10, 2}, {12, 3}});
    const QList<QByteArray> damaged = {good.left(good.size() - 1), QByteArray("\x02\xff\xff\x7f", 4),
                                       fulltext::CountCache::EncodeMultiples({{10, 2}}) + QByteArray("\x00\x02", 2),
                                       QByteArray("\x80", 1)};
    for (const QByteArray& bytes : damaged) {
        std::vector<std::pair<int, int>> out;
        EXPECT_FALSE(fulltext::CountCache::DecodeMultiples(bytes, out)) << bytes.toHex().toStdString();
        EXPECT_TRUE(out.empty());
    }
}

// A ranked search asks for the counts of the records it lists, mostly ascending, and decodes a
// word's list only as far as they reach. Drawn (fixed seed): lists of 0 to 3,000 records with
// gaps of 1 to 70,000 from a start anywhere in the int range, counts 2 to 65,535; asks of
// listed records, records between them, before the first and after the last, in ascending
// runs, in random order and descending; lists cut short inside an entry (the entries before
// the cut still answered, none past it); in half the rounds the log's changes made over the
// list (0 to 40 changes of listed records, records between them and new ones, a record changed
// twice or more, counts 0 to 40 where below 2 takes the record out), which decode nothing more
// of the list. Leaves out: nothing of the list's form.
TEST_F(CountCacheTest, a_words_counts_asked_in_any_order_are_those_of_the_whole_list_decoded_only_as_far_as_asked) {
    std::mt19937 random(20261215);
    auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::pair<int, int>> pairs;
        const int n = round % 10 == 0 ? 0 : draw(1, 3000);
        long long record = draw(-2000000000, 2000000000);
        for (int i = 0; i < n && record < 2147000000; ++i) {
            pairs.emplace_back(int(record), draw(0, 9) == 0 ? 65535 : draw(2, 40));
            record += draw(1, draw(0, 3) == 0 ? 70000 : 20);
        }
        const QByteArray bytes = fulltext::CountCache::EncodeMultiples(pairs);
        std::map<int, int> whole(pairs.begin(), pairs.end());
        std::vector<int> asks;
        for (const auto& [r, count] : pairs) {
            if (draw(0, 3) == 0) asks.push_back(r);
            if (draw(0, 7) == 0) asks.push_back(r + 1);
        }
        if (!pairs.empty()) asks.insert(asks.end(), {pairs.front().first - 1, pairs.back().first + 1, INT_MIN, INT_MAX});
        switch (round % 3) {
        case 0: std::sort(asks.begin(), asks.end()); break;
        case 1: std::shuffle(asks.begin(), asks.end(), random); break;
        default: std::sort(asks.rbegin(), asks.rend()); break;
        }
        // a list cut inside an entry answers what stands before the cut
        std::map<int, int> kept = whole;
        qsizetype size = bytes.size();
        if (round % 4 == 3 && bytes.size() > 2) {
            size = draw(1, int(bytes.size()) - 1);
            // the most entries whose bytes fit before the cut
            auto encodedSize = [&](std::size_t k) {
                return fulltext::CountCache::EncodeMultiples({pairs.begin(), pairs.begin() + qsizetype(k)}).size();
            };
            std::size_t low = 0, high = pairs.size();
            while (low < high) {
                const std::size_t mid = (low + high + 1) / 2;
                if (encodedSize(mid) <= size) low = mid;
                else high = mid - 1;
            }
            kept = std::map<int, int>(pairs.begin(), pairs.begin() + qsizetype(low));
        }
        // the log's changes, made in order over the list
        std::vector<std::pair<int, int>> changes;
        if (round % 2 == 1) {
            const int changeCount = draw(0, 40);
            for (int c = 0; c < changeCount; ++c) {
                int r = 0;
                if (!pairs.empty() && draw(0, 2) > 0) r = pairs[std::size_t(draw(0, int(pairs.size()) - 1))].first + draw(-1, 1);
                else if (!changes.empty() && draw(0, 3) == 0) r = changes[std::size_t(draw(0, int(changes.size()) - 1))].first;
                else r = draw(INT_MIN, INT_MAX);
                changes.emplace_back(r, draw(0, 4) == 0 ? draw(0, 1) : draw(2, 40));
                asks.push_back(r);
            }
            for (const auto& [r, count] : changes) {
                if (count >= 2) kept[r] = count;
                else kept.erase(r);
            }
        }
        const QByteArray cut = bytes.left(size);
        fulltext::WordMultiples list;
        list.SetEncoded(cut.constData(), cut.constData() + cut.size(), nullptr);
        if (round % 2 == 1) {
            // given in two parts, as a word's changes noted one after another
            const std::size_t half = changes.size() / 2;
            list.SetChanges({changes.begin(), changes.begin() + qsizetype(half)});
            list.SetChanges({changes.begin() + qsizetype(half), changes.end()});
        }
        int highest = INT_MIN;
        for (int ask : asks) {
            const auto it = kept.find(ask);
            ASSERT_EQ(list.CountOf(ask), it == kept.end() ? -1 : it->second) << "round " << round << ", record " << ask;
            highest = std::max(highest, ask);
            // nothing decoded past the first listed record at or after the highest ask
            const auto reach = std::lower_bound(pairs.begin(), pairs.end(), highest,
                                                [](const std::pair<int, int>& e, int r) { return e.first < r; });
            ASSERT_LE(list.Decoded(), std::size_t(reach - pairs.begin()) + 1) << "round " << round;
        }
    }
}

}  // namespace count_cache_test
