/*
 * Builds word tables over small record tables, changes records through the indexed table, and
 * compares the stored word sets with sets computed plainly from the records. The usual order is
 * CreateRecords, then Build, then OpenIndexed for the table, its links and the updater, then
 * ExpectIndexMatchesRecords with the lowest record number, because the sets number their records
 * from it. The crash tests kill a forked child or make a chosen write fail, then check that the
 * word table is a whole old or new one, or that its pending count marks it stale until the next
 * search builds it again. Other tests drive the word links directly, writing rows through the
 * cursor and beside it.
 */
#include "fulltext/testsupport/index_fixture.h"

#include "fulltext/search/tests/search_answer.h"
#include "fulltext/search/ts_search.h"
#include "fulltext/table/dataset_drivers.h"
#include "fulltext/testsupport/dataset_driver_entries.h"
#include "fulltext/table/word_table_files.h"
#include "fulltext/errors.h"
#include "fulltext/ts_text.h"

#include "platform/db/db_error.h"
#include "platform/db/fault_injection.h"
#include "platform/db/table_utils.h"
#include "platform/stream/value_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace fulltext::testing;

namespace {

// The fixtures add nothing to IndexFixture; they only sort the tests into builds, updates and
// crashes, so that one group can be run by its name.
class IndexBuild : public IndexFixture {};
class IndexUpdate : public IndexFixture {};
class IndexCrash : public IndexFixture {};

// Turns a refusal into a number that EXPECT_EQ can compare. Zero means that nothing was thrown,
// which some tests expect on purpose. Only ETessick is caught: a table layer error or a standard
// exception passes through and fails the test instead of being taken for a code.
int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ETessick& e) {
        return e.ErrorCode();
    }
    return 0;
}

}  // namespace

// The records are numbered 10, 13, 16 and so on up to 9007 (10 + 2999 * 3), so positions in a set
// start at a number other than 1 and two of three positions belong to no record. A build that
// counted records instead of using their numbers would fail here.
TEST_F(IndexBuild, word_rows_and_record_sets_equal_a_plain_computation) {
    CreateRecords(3000, 10, 3);
    // 0 builds one set per word for the whole range; the other sizes split the range into
    // segments. 1000 is there beside 256 so that a size that is no power of two is met too.
    static const int segmentSizes[] = {0, 256, 1000};
    for (int segmentSize : segmentSizes) {
        SCOPED_TRACE(segmentSize);
        Build(segmentSize);
        ExpectIndexMatchesRecords(10);
        // The new table is made in a folder of its own and moved into place at the end. A folder
        // left behind would look like an unfinished build to the next opening of the word table.
        EXPECT_FALSE(QFileInfo::exists(fulltext::BuildFolder(Path(), QStringLiteral("NotesDict.DB"))));
    }
}

// The settings travel from the maker to the updater through the properties row of the word table.
// The omit words are given in lower case and come back in upper case, the form in which words are
// stored and looked up, so the list compared below is not the list that was set.
TEST_F(IndexBuild, properties_row_holds_the_settings_an_updater_reads_back) {
    CreateRecords(50);
    Build(512, [](TtsMake& maker, TtsMakeWordsTableLink&) {
        maker.SetMinWordLen(2);
        maker.SetOmitList({QStringLiteral("red"), QStringLiteral("bus")});
    });
    auto x = OpenIndexed();
    x->updater.ReadIndexProperties();
    EXPECT_EQ(x->updater.SegmentSize(), 512);
    EXPECT_EQ(x->updater.MinWordLen(), 2);
    EXPECT_EQ(x->updater.OmitList(), (QStringList{QStringLiteral("RED"), QStringLiteral("BUS")}));
    EXPECT_EQ(x->text.FieldNames(), (QStringList{QStringLiteral("Title"), QStringLiteral("Body")}));
    EXPECT_EQ(x->text.IndexFieldName(), QStringLiteral("NodeID"));
    // omitted words have no row
    EXPECT_FALSE(x->wordsLink.Locate(u"RED", -1));
    // A word that was not omitted must be there; otherwise the missing RED would prove nothing,
    // since an empty word table lacks it as well.
    EXPECT_TRUE(x->wordsLink.Locate(u"CAR", -1));
}

// A build can be stopped early in three ways, and each must still write a word table for the
// records read so far instead of dropping the work. The records are numbered from 1 without gaps,
// so the number of the last record read equals the count of records read.
TEST_F(IndexBuild, counter_limit_halt_and_last_segment_stop_the_reading_but_write_what_was_read) {
    CreateRecords(300);
    // `lastRecordRead` follows from the setting: a limit of 100 reads records 1 to 100, and last
    // segment 1 with segments of 64 reads segments 0 and 1, which is 2 * 64 = 128 records.
    struct Case {
        const char* name;
        int segmentSize;
        std::function<void(TtsMake&)> setup;
        int lastRecordRead;
    };
    const Case cases[] = {
        {"counter limit", 0, [](TtsMake& m) { m.SetCounterLimit(100); }, 100},
        {"last segment", 64, [](TtsMake& m) { m.SetLastSegment(1); }, 128},
        {"halt", 0,
         [](TtsMake& m) {
             auto* text = qobject_cast<TtsTextDataSetLink*>(m.TextLink());
             // AfterProcess runs once a record has been read, so a halt asked for at counter 40
             // still leaves record 40 in the index. The handler is set during the setup call,
             // before the maker runs, and both captured objects outlive the build.
             text->AfterProcess = [&m, text](QObject*) {
                 if (text->RecordCounter() == 40) m.Halt();
             };
         },
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.segmentSize, [&](TtsMake& m, TtsMakeWordsTableLink&) { c.setup(m); });
        // The plain computation covers all 300 records and is then cut down to those read. A word
        // found only in later records gets no entry in `expected`, so a row stored for it would
        // fail the comparison too.
        const WordSets all = ExpectedWordSets(Path(), QStringLiteral("Notes.DB"));
        WordSets expected;
        for (const auto& [w, recs] : all)
            for (int r : recs)
                if (r <= c.lastRecordRead) expected[w].insert(r);
        const StoredIndex stored = ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, m_segmentSize);
        EXPECT_EQ(stored.sets, expected);
    }
}

// The reading breaks off at record 150 of 200, after words have been collected but before the
// build is complete. The old word table must still answer as before, the error must reach the
// caller as it was thrown, and the build folder must be gone.
TEST_F(IndexBuild, a_failing_build_leaves_the_old_word_table) {
    CreateRecords(200);
    Build();
    const StoredIndex before = ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, INT_MAX);
    db::Table records;
    records.SetDatabaseName(Path());
    records.SetTableName(QStringLiteral("Notes.DB"));
    db::Table words;
    words.SetDatabaseName(Path());
    words.SetTableName(QStringLiteral("NotesDict.DB"));
    TtsMakeTextTableLink text;
    text.SetTable(&records);
    text.SetFieldNames({QStringLiteral("Title"), QStringLiteral("Body")});
    text.SetIndexFieldName(QStringLiteral("NodeID"));
    // A handler set here takes the place of the link's own reading of a field, so it has to pass
    // the text to the engine itself. Without the ParseString call the fields would give no words.
    text.OnProcessField = [&](QObject*, TtsEngine* engine, db::Field* f) {
        if (text.RecordCounter() == 150) throw std::runtime_error("disk gone");
        engine->ParseString(f->AsString());
    };
    TtsMakeWordsTableLink wordsLink;
    wordsLink.SetTable(&words);
    TtsCache cache;
    TtsMake maker;
    maker.SetTextLink(&text);
    maker.SetWordsLink(&wordsLink);
    maker.SetCache(&cache);
    EXPECT_THROW(maker.Execute(), std::runtime_error);
    // `before` was read ahead of the failing build, so this compares the old table with itself
    // across the failure, word by word and record by record.
    EXPECT_EQ(ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, INT_MAX).sets, before.sets);
    EXPECT_FALSE(QFileInfo::exists(fulltext::BuildFolder(Path(), QStringLiteral("NotesDict.DB"))));
}

// Each refusal is checked by its code, so a build that failed for some other reason would not
// pass. The cases go from a maker with nothing assigned to one that lacks a single setting.
TEST_F(IndexBuild, refuses_missing_links_field_names_and_long_omit_lists) {
    CreateRecords(5);
    TtsMake maker;
    // This maker has neither links nor a cache, and the cache is the one reported. A change in the
    // order of the checks would change the code expected here.
    EXPECT_EQ(ErrorOf([&] { maker.Execute(); }), fulltext::msgCacheNotAssigned);
    // a cache is required unless the maker is told it is not: then it collects in its own
    EXPECT_EQ(ErrorOf([&] { Build(0, [](TtsMake& m, TtsMakeWordsTableLink&) { m.SetCache(nullptr); }); }),
              fulltext::msgCacheNotAssigned);
    Build(0, [](TtsMake& m, TtsMakeWordsTableLink&) {
        m.SetCache(nullptr);
        m.SetParams(QStringList{QStringLiteral("CacheRequired=False")});
    });
    ExpectIndexMatchesRecords(1);
    // The limit is 500 omit words: 501 are refused, and after one is taken off the same list is
    // accepted. Testing both sides pins the limit itself and not just that some limit exists.
    QStringList omit;
    for (int i = 0; i < 501; ++i) omit << QString::number(i);
    EXPECT_EQ(ErrorOf([&] { maker.SetOmitList(omit); }), fulltext::msgTooManyOmitWords);
    omit.removeLast();
    EXPECT_EQ(ErrorOf([&] { maker.SetOmitList(omit); }), 0);
    EXPECT_EQ(ErrorOf([&] {
                  Build(0, [](TtsMake& m, TtsMakeWordsTableLink&) {
                      qobject_cast<TtsTextDataSetLink*>(m.TextLink())->SetFieldNames({});
                  });
              }),
              fulltext::msgNoFieldNames);
}

// ---- the word table's stored forms ----

class WordTable : public IndexFixture {};

// A set is written partly into a field of fixed size in the row and the rest into the BLOB. With
// 30 bytes and room for 24 in the row, 6 go to the BLOB; without such a field all 30 do. Reading
// has to join the two parts again.
TEST_F(WordTable, stored_sets_split_between_the_inline_field_and_the_blob) {
    struct Case {
        const char* name;
        int bytes, chars;
        int inlineBytes;
    };
    // A character field of 32 holds only 24 bytes of the set, as every four characters carry three
    // bytes. This is why the bytes field of 24 and the character field of 32 expect the same
    // split.
    static const Case cases[] = {{"bytes field", 24, 0, 24}, {"char field", 0, 32, 24}, {"blob only", 0, 0, 0}};
    std::vector<std::uint8_t> set(30);
    // The cast keeps the low eight bits, so i = 7 gives 260 - 256 = 4. Neighbouring bytes differ
    // and none of the 30 repeats, so a part that is shifted, swapped or left out shows in the
    // comparison.
    for (int i = 0; i < 30; ++i) set[size_t(i)] = std::uint8_t(i * 37 + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Table table;
        table.SetDatabaseName(Path());
        table.SetTableName(QStringLiteral("XDict.DB"));
        TtsMakeWordsTableLink link;
        link.SetTable(&table);
        // The layout is set before CreateTable, which makes the columns from it. The character
        // size comes second because setting a bytes size clears the character size.
        link.SetBytesFieldSize(c.bytes);
        link.SetCharFieldSize(c.chars);
        link.CreateTable();
        link.Open();
        link.Append();
        link.SetWord(u"WORD");
        link.SetCount(3);
        link.WriteSet(set.data(), 30);
        link.Post();
        EXPECT_EQ(table.FieldByName(QStringLiteral("tsBlob"))->BlobSize(), 30 - c.inlineBytes);
        ASSERT_TRUE(link.Locate(u"WORD", -1));
        std::vector<std::uint8_t> back(64);
        ASSERT_EQ(link.ReadSet(back.data(), 64), 30);
        EXPECT_TRUE(std::equal(set.begin(), set.end(), back.begin()));
        // A buffer one byte too small is refused with an error. ReadSet does not cut the set
        // short, which a caller would take for records that lack the word.
        EXPECT_EQ(ErrorOf([&] { link.ReadSet(back.data(), 29); }), fulltext::msgDecompressBufferTooSmall);
        // a BLOB that disagrees with tsSize is damage
        table.Edit();
        // The row still holds 30 bytes while tsSize now claims 31. The buffer of 64 has room for
        // either, so the error has to come from the disagreement and not from the size of the
        // buffer.
        table.FieldByName(QStringLiteral("tsSize"))->SetAsInteger(31);
        table.Post();
        EXPECT_EQ(ErrorOf([&] { link.ReadSet(back.data(), 64); }), fulltext::msgInconsistentBlobSize);
        link.Close();
        // The next case creates a table of the same name with other columns, so the file has to go
        // first, and the link is closed before that.
        db::DeleteTableFile(Path(), QStringLiteral("XDict.DB"));
    }
}

// The link can insert, read, rewrite and delete word rows without moving the table's cursor. This
// test does each step both ways and requires the same stored fields, the same errors and the same
// counters, so that code may use either way on one table.
TEST_F(WordTable, word_rows_written_beside_the_cursor_equal_the_rows_the_cursor_writes) {
    struct Case {
        const char* name;
        int bytes, chars;
        bool segmented;
    };
    static const Case cases[] = {{"bytes field", 24, 0, false}, {"char field", 0, 32, true}, {"blob only", 0, 0, true},
                                 {"blob only, one segment", 0, 0, false}};
    // 300 bytes overflow a row field of 24 by 276, which go to the BLOB. The 10 bytes of `other`
    // fit into the row field entirely, so the later rewrite also has to get rid of a BLOB that is
    // no longer needed.
    std::vector<std::uint8_t> set(300), other(10);
    for (int i = 0; i < 300; ++i) set[size_t(i)] = std::uint8_t(i * 37 + 1);
    for (int i = 0; i < 10; ++i) other[size_t(i)] = std::uint8_t(200 - i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Table table;
        table.SetDatabaseName(Path());
        table.SetTableName(QStringLiteral("XDict.DB"));
        TtsMakeWordsTableLink link;
        link.SetTable(&table);
        link.SetBytesFieldSize(c.bytes);
        link.SetCharFieldSize(c.chars);
        link.SetSegmented(c.segmented);
        link.CreateTable();
        link.Open();
        int posts = 0;
        // Rows written beside the cursor must raise AfterPost as well. The counts expected below,
        // 2 after the inserts and 4 after the rewrites, each take one row from either way.
        link.AfterPost = [&](QObject*) { ++posts; };
        // one row through the cursor, one beside it, with the same set
        link.Append();
        // The like key is given by hand and is the same for both rows, although the words differ.
        // That lets tsLike stay in the comparison of the fields.
        link.SetLikeKey(u"CR");
        link.SetSegment(2);
        link.SetWord(u"CURSOR");
        link.SetCount(7);
        link.WriteSet(set.data(), 300);
        link.Post();
        const db::Bookmark cursorRow = table.GetBookmark();
        // Segment 2 is passed for tables without segments too. There it has no effect on finding
        // the row, which is then looked up with -1.
        link.InsertWordRow(u"DIRECT", 2, u"CR", 7, set.data(), 300);
        EXPECT_EQ(table.GetBookmark().rowId, cursorRow.rowId);  // the cursor did not move
        EXPECT_EQ(posts, 2);
        EXPECT_EQ(link.RowsInserted(), 2);
        // Collects the stored bytes of a row for comparison. The word and its reversed form are
        // left out, as they differ between the two rows by design. Null is kept apart from an
        // empty value, so a field that one way leaves null and the other writes empty is a
        // difference. The call moves the cursor to the row.
        auto fieldsOf = [&](const char16_t* word) {
            EXPECT_TRUE(link.Locate(word, c.segmented ? 2 : -1));
            QStringList values;
            for (int i = 0; i < table.FieldCount(); ++i) {
                const db::Field* f = table.Fields(i);
                if (f->FieldName() == QStringLiteral("tsWord") || f->FieldName() == QStringLiteral("tsReverse")) continue;
                values << (f->IsNull() ? QStringLiteral("(null)") : QString::fromLatin1(f->AsBytes().toHex()));
            }
            return values;
        };
        EXPECT_EQ(fieldsOf(u"DIRECT"), fieldsOf(u"CURSOR"));

        // reading beside the cursor answers what ReadSet answers
        std::vector<std::uint8_t> back(400), viaCursor(400);
        // Starts at a value that no set can have, so the checks below show that ReadWordRow wrote
        // the length itself.
        int length = -1;
        // The answer is the row's identifier, or 0 when there is no such row. It is kept, since
        // the rewrite and the delete further down address the row by it.
        const qint64 row = link.ReadWordRow(u"DIRECT", 2, back.data(), 400, length);
        ASSERT_NE(row, 0);
        ASSERT_EQ(length, 300);
        ASSERT_TRUE(link.Locate(u"DIRECT", c.segmented ? 2 : -1));
        ASSERT_EQ(link.ReadSet(viaCursor.data(), 400), 300);
        // All 400 bytes are compared, not just the 300 of the set, so the two ways of reading must
        // also leave the rest of the buffer alike.
        EXPECT_EQ(back, viaCursor);
        // A missing word is not an error: the answer is 0 and the length is set to 0, so a length
        // left from an earlier call cannot be mistaken for this one's.
        EXPECT_EQ(link.ReadWordRow(u"NOWHERE", 2, back.data(), 400, length), 0);
        EXPECT_EQ(length, 0);
        if (c.segmented) {
            // The word exists, but only in segment 2. A look-up that ignored the segment would
            // return a row holding other records.
            EXPECT_EQ(link.ReadWordRow(u"DIRECT", 3, back.data(), 400, length), 0);
        }
        EXPECT_EQ(ErrorOf([&] { link.ReadWordRow(u"DIRECT", 2, back.data(), 299, length); }),
                  fulltext::msgDecompressBufferTooSmall);

        // a search's look-up by word answers the same set, leaves the cursor where it was,
        // and raises what ReadSet raises
        ASSERT_TRUE(link.Locate(u"CURSOR", c.segmented ? 2 : -1));
        // The buffer still holds bytes of the reads above. Clearing it makes sure that the
        // comparison sees what FindWordSet wrote.
        std::fill(back.begin(), back.end(), std::uint8_t(0));
        EXPECT_EQ(link.FindWordSet(u"DIRECT", back.data(), 400), 300);
        EXPECT_EQ(back, viaCursor);
        // FindWordSet reports a missing word with -1, while ReadWordRow uses 0 for a missing row.
        // The answer here is a length, so 0 would not stand apart from an empty set.
        EXPECT_EQ(link.FindWordSet(u"NOWHERE", back.data(), 400), -1);
        EXPECT_EQ(ErrorOf([&] { link.FindWordSet(u"DIRECT", back.data(), 299); }), fulltext::msgDecompressBufferTooSmall);
        if (!c.segmented) {
            EXPECT_EQ(table.GetBookmark().rowId, cursorRow.rowId);
        }

        // a rewrite beside the cursor equals the cursor's rewrite, a shorter set included
        link.WriteWordRow(row, 3, other.data(), 10);
        ASSERT_TRUE(link.Locate(u"CURSOR", c.segmented ? 2 : -1));
        // The same rewrite through the cursor, on the other row. Count and set are both given
        // again, as WriteWordRow takes both in one call.
        link.Edit();
        link.SetCount(3);
        link.WriteSet(other.data(), 10);
        link.Post();
        EXPECT_EQ(fieldsOf(u"DIRECT"), fieldsOf(u"CURSOR"));
        EXPECT_EQ(posts, 4);
        EXPECT_EQ(link.RowsEdited(), 2);
        ASSERT_NE(link.ReadWordRow(u"DIRECT", 2, back.data(), 400, length), 0);
        EXPECT_EQ(length, 10);
        EXPECT_TRUE(std::equal(other.begin(), other.end(), back.begin()));
        std::fill(back.begin(), back.end(), std::uint8_t(0));
        EXPECT_EQ(link.FindWordSet(u"DIRECT", back.data(), 400), 10);  // the kept statement reads the row anew
        EXPECT_TRUE(std::equal(other.begin(), other.end(), back.begin()));

        // a BLOB that disagrees with tsSize is damage, read either way
        ASSERT_TRUE(link.Locate(u"DIRECT", c.segmented ? 2 : -1));
        table.Edit();
        // Ten bytes are stored, and the wrong size has to disagree with the BLOB. With a row
        // field, 11 would still fit into the row and need no BLOB, so 30 is used, which calls for
        // 6 BLOB bytes that are not there. Without a row field, 11 already disagrees with the 10
        // in the BLOB.
        table.FieldByName(QStringLiteral("tsSize"))->SetAsInteger(c.bytes || c.chars ? 30 : 11);
        table.Post();
        EXPECT_EQ(ErrorOf([&] { link.ReadWordRow(u"DIRECT", 2, back.data(), 400, length); }),
                  fulltext::msgInconsistentBlobSize);
        EXPECT_EQ(ErrorOf([&] { link.FindWordSet(u"DIRECT", back.data(), 400); }), fulltext::msgInconsistentBlobSize);

        // The identifier taken before the rewrite still names the row: a rewrite keeps the row and
        // does not replace it by a new one. After the delete, both the cursor's look-up and the
        // look-up by word must miss it.
        link.DeleteWordRow(row);
        EXPECT_FALSE(link.Locate(u"DIRECT", c.segmented ? 2 : -1));
        EXPECT_EQ(link.FindWordSet(u"DIRECT", back.data(), 400), -1);
        EXPECT_EQ(link.RowsDeleted(), 1);
        link.Close();
        db::DeleteTableFile(Path(), QStringLiteral("XDict.DB"));
    }
}

// The setters correct a size that does not fit and raise no error, so a caller has to read back
// what was taken. 50 characters become 48, a request for 30 leaves 48 standing, and a word field
// of 4 becomes 20. A bytes size and a character size exclude each other. The link for reading
// refuses the layout altogether.
TEST_F(WordTable, layout_setters_keep_their_limits_and_the_plain_link_refuses_them) {
    TtsMakeWordsTableLink make;
    make.SetCharFieldSize(50);
    EXPECT_EQ(make.CharFieldSize(), 48);
    make.SetCharFieldSize(30);
    EXPECT_EQ(make.CharFieldSize(), 48);
    make.SetBytesFieldSize(24);
    EXPECT_EQ(make.CharFieldSize(), 0);
    make.SetWordFieldSize(4);
    EXPECT_EQ(make.WordFieldSize(), 20);
    TtsWordsTableLink plain;
    EXPECT_EQ(ErrorOf([&] { plain.SetWordFieldSize(30); }), fulltext::msgReadOnlyProperty);
}

// Moves through one word table under its three key orders and then reads and writes the properties
// row beside that position. The properties share the table with the words, so navigation has to
// pass over their row.
TEST_F(WordTable, navigation_skips_the_properties_row_and_prefix_lookups_find_the_nearest_word) {
    CreateRecords(100);
    Build();
    db::Table table;
    table.SetDatabaseName(Path());
    table.SetTableName(QStringLiteral("NotesDict.DB"));
    TtsWordsTableLink link;
    link.SetTable(&table);
    link.Open();
    link.SetKeyKind(TtsWordsDataSetLink::kkWord);
    link.First();
    EXPECT_NE(link.Size(), 0);
    // Only the part before the wildcard can be looked up in the key order, so the nearest word
    // needs to start with RIV, whatever follows.
    link.PartialLookup(QStringLiteral("RIV*ER"), u'*');
    EXPECT_TRUE(link.CurrentWord().startsWith(QStringLiteral("RIV")));
    link.SetKeyKind(TtsWordsDataSetLink::kkReverse);
    // Under the reverse key words are ordered by their letters read backwards, which turns a
    // look-up by ending into a look-up by prefix: REVI is IVER backwards, so the word found ends
    // in IVER.
    link.PartialLookup(QStringLiteral("REVI"));
    EXPECT_TRUE(link.CurrentWord().endsWith(QStringLiteral("IVER")));
    link.SetKeyKind(TtsWordsDataSetLink::kkLike);
    link.PartialLookup(fulltext::SoundsLikeKey(u"RIVER"));
    EXPECT_EQ(link.LikeKey(), fulltext::SoundsLikeKey(u"RIVER"));
    // Two words before the given one and two from it onwards make four entries, so the word itself
    // stands at index 2 with its alphabetical predecessor at index 1.
    const auto list = link.WordList(QStringLiteral("RIVER"), 2, 2);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].first, QStringLiteral("RIVER"));
    EXPECT_LT(list[1].first, list[2].first);
    // reading the properties leaves the word table where it stood, and reads what is
    // written meanwhile
    const QString current = link.CurrentWord();
    const QByteArray properties = link.ReadPropertiesStream();
    EXPECT_FALSE(properties.isEmpty());
    EXPECT_EQ(link.CurrentWord(), current);
    // The second read must return the changed bytes, so the link may not answer from what it read
    // the first time. The original is written back afterwards, as the table is used further.
    link.WritePropertiesStream(properties + "!");
    EXPECT_EQ(link.ReadPropertiesStream(), properties + "!");
    link.WritePropertiesStream(properties);
    // a word table without its properties row
    link.Close();
    table.Open();
    // The properties row is found by the special word it carries in tsWord. Deleting it goes
    // through the plain table, since the link's navigation does not show the row.
    ASSERT_TRUE(table.Locate(QStringLiteral("tsWord"), {TtsWordsDataSetLink::PropertiesWord()}));
    table.Delete();
    table.Close();
    // The link is closed at this point, so reading the properties has to reach the file by itself,
    // and a missing row has its own error instead of an empty answer.
    EXPECT_EQ(ErrorOf([&] { link.ReadPropertiesStream(); }), fulltext::msgPropertiesNotFound);
}

// ---- updates through the indexed table ----

TEST_F(IndexUpdate, edits_inserts_and_deletes_keep_the_word_table_equal_to_the_records) {
    // The records have the odd numbers 5 to 4003. The even numbers between them are free for
    // inserts that land inside the indexed range.
    CreateRecords(2000, 5, 2);
    static const int segmentSizes[] = {0, 128};
    for (int segmentSize : segmentSizes) {
        SCOPED_TRACE(segmentSize);
        Build(segmentSize);
        auto x = OpenIndexed();
        // A fixed seed makes a failure repeatable, and the two segment sizes get different
        // sequences. A draw added or taken away in the loop shifts the later ones, so other
        // records are then edited and deleted.
        std::mt19937 rng(11 + unsigned(segmentSize));
        int nextId = 5000;
        int updates = 0;
        x->table.AfterUpdate = [&](QObject*) { ++updates; };
        for (int step = 0; step < 24; ++step) {
            SCOPED_TRACE(step);
            switch (step % 4) {
            case 0:  // edit a random record
            case 1: {
                const int id = 5 + 2 * int(rng() % 2000);
                ASSERT_TRUE(x->table.FindKey({id}));
                x->table.Edit();
                x->table.FieldByName(QStringLiteral("Body"))->SetAsString(RandomText(rng, 1 + int(rng() % 30)));
                x->table.Post();
                break;
            }
            case 2: {  // insert above the range, or into a gap of it
                x->table.Insert();
                // Steps 2, 10 and 18 insert from 5000 on, above the range, so the sets have to
                // grow. Steps 6, 14 and 22 take an even number from 6 to 3804, a gap between the
                // odd numbers, where a position inside the sets goes from empty to used.
                const int id = step % 8 == 2 ? nextId++ : 6 + 2 * int(rng() % 1900);
                x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
                x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("fresh words"));
                x->table.FieldByName(QStringLiteral("Body"))->SetAsString(RandomText(rng, 20));
                x->table.Post();
                break;
            }
            case 3: {  // delete a record other than the first
                // The draw starts at 7 because 5 is the lowest record and its delete would
                // invalidate the index. A number that an earlier step already deleted is simply
                // skipped.
                const int id = 7 + 2 * int(rng() % 1990);
                if (x->table.FindKey({id})) x->table.Delete();
                break;
            }
            }
            // Comparing after each step and not just at the end names the first operation that
            // left the word table wrong.
            ExpectIndexMatchesRecords(5);
        }
        // Of the 24 steps, 12 edit and 6 insert, and each of those must report its update. The 6
        // deletes are not counted on, as they may find no record.
        EXPECT_GE(updates, 18);
        // Releases the tables that the components hold open, so that the record table can be
        // deleted.
        x.reset();
        db::Table t;
        t.SetDatabaseName(Path());
        t.SetTableName(QStringLiteral("Notes.DB"));
        // back to the original records for the next segment size
        t.DeleteTable();
        CreateRecords(2000, 5, 2);
    }
}

namespace {

/// Every word row of a word table by word and segment: its other fields, BLOBs as hex.
std::map<QString, QStringList> WordRows(const QString& folder) {
    std::map<QString, QStringList> rows;
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(QStringLiteral("NotesDict.DB"));
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList values;
        // Starts at 1 because field 0 is the word, which goes into the key of the map. Iterating
        // the plain table also takes in the properties row, so its contents are compared as well.
        for (int i = 1; i < t.FieldCount(); ++i) {
            const db::Field* f = t.Fields(i);
            values << (f->IsNull() ? QStringLiteral("(null)") : QString::fromLatin1(f->AsBytes().toHex()));
        }
        const db::Field* segment = t.FindField(QStringLiteral("tsSegment"));
        // A table without segments has no tsSegment field; its keys then end in a bare slash, as
        // in `RED/`, while a segmented one gives `RED/2`. Without the segment in the key, the rows
        // of one word would overwrite each other.
        rows[t.Fields(0)->AsString() + u'/' + (segment ? segment->AsString() : QString())] = values;
    }
    return rows;
}

}  // namespace

// Goes further than comparing record sets: after 30 changes each row must equal, byte for byte,
// the row a new build writes, with its count, its keys and the split between row field and BLOB.
// An update that leaves a set longer than needed, or keeps an empty row, fails here even if
// searches would still be right.
TEST_F(IndexUpdate, rows_an_update_writes_equal_the_rows_a_fresh_build_writes) {
    struct Case {
        const char* name;
        int segmentSize, bytes, chars;
    };
    static const Case cases[] = {{"unsegmented", 0, 0, 0},
                                 {"segments of 128", 128, 0, 0},
                                 {"inline bytes", 0, 24, 0},
                                 {"inline characters, segments of 256", 256, 0, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateRecords(1200, 1, 1, 3);
        // The same layout goes to both builds. Were the second one built with other field sizes,
        // rows would differ for a reason that has nothing to do with the updates.
        auto layout = [&c](TtsMake&, TtsMakeWordsTableLink& link) {
            link.SetBytesFieldSize(c.bytes);
            link.SetCharFieldSize(c.chars);
        };
        Build(c.segmentSize, layout);
        {
            auto x = OpenIndexed();
            std::mt19937 rng(21);
            for (int step = 0; step < 30; ++step) {
                SCOPED_TRACE(step);
                if (step % 5 == 4) {  // a record leaves (never the first or the last)
                    // Draws from 2 to 1191, so the lowest record stays, as the index numbers from
                    // it, and so does record 1200.
                    if (x->table.FindKey({2 + int(rng() % 1190)})) x->table.Delete();
                } else if (step % 5 == 3) {  // a record comes, above the range on the last step
                    x->table.Insert();
                    // The inserts get the numbers 1204, 1209, 1214, 1219 and 1224, and 1300 on
                    // step 28. The last one leaves a wide gap below it, which the sets have to
                    // span.
                    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(step == 28 ? 1300 : 1201 + step);
                    x->table.FieldByName(QStringLiteral("Body"))->SetAsString(RandomText(rng, 25));
                    x->table.Post();
                } else {  // a whole new text, or a few words more
                    // If an earlier step deleted the drawn record, record 600 is edited instead,
                    // so that the step still makes a change.
                    ASSERT_TRUE(x->table.FindKey({1 + int(rng() % 1200)}) || x->table.FindKey({600}));
                    const QString body = x->table.FieldByName(QStringLiteral("Body"))->AsString();
                    x->table.Edit();
                    // Odd steps replace the body, which takes the record out of many sets and puts
                    // it into others; even steps keep the old text and add to it, which leaves
                    // most of its words alone. The old body is read before Edit.
                    x->table.FieldByName(QStringLiteral("Body"))->SetAsString(step % 2 ? RandomText(rng, 40) : body + RandomText(rng, 2));
                    x->table.Post();
                }
            }
        }
        // Has to be read here, since the Build on the next line replaces the word table that the
        // updates produced.
        const auto updated = WordRows(Path());
        Build(c.segmentSize, layout);
        const auto built = WordRows(Path());
        // The loop below walks only the rows of the fresh build, so a row that the updates left
        // over would go unseen without this comparison of sizes.
        ASSERT_EQ(updated.size(), built.size());
        for (const auto& [key, values] : built) {
            SCOPED_TRACE(key.toStdString());
            const auto it = updated.find(key);
            ASSERT_NE(it, updated.end());
            EXPECT_EQ(it->second, values);
        }
        db::DeleteTableFile(Path(), QStringLiteral("Notes.DB"));
        db::DeleteTableFile(Path(), QStringLiteral("NotesDict.DB"));
    }
}

// RED is in the three records and CAR only in record 2. The edit of record 2 takes CAR away, adds
// BUS and keeps RED, so one save covers a word row that is removed, one that is created and one
// that must stay as it is.
TEST_F(IndexUpdate, a_changed_word_moves_between_sets_and_a_words_last_record_takes_its_row) {
    CreateRecords(0);
    {
        db::Table t;
        t.SetDatabaseName(Path());
        t.SetTableName(QStringLiteral("Notes.DB"));
        t.Open();
        // The records are written through a plain table, which keeps no index, and so have to be
        // there before Build.
        for (int id : {1, 2, 3}) {
            t.Append();
            t.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
            t.FieldByName(QStringLiteral("Title"))->SetAsString(id == 2 ? QStringLiteral("red car") : QStringLiteral("red"));
            t.Post();
        }
    }
    Build();
    auto x = OpenIndexed();
    ASSERT_TRUE(x->wordsLink.Locate(u"RED", -1));
    // The count is 3 here and must be 3 again after the edit: a word that stands in both the old
    // and the new text is neither taken off nor counted a second time.
    const int redRowBefore = x->words.FieldByName(QStringLiteral("tsCount"))->AsInteger();
    ASSERT_TRUE(x->table.FindKey({2}));
    x->table.Edit();
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("red bus bus"));
    x->table.Post();
    EXPECT_FALSE(x->wordsLink.Locate(u"CAR", -1));  // its only record lost it
    ASSERT_TRUE(x->wordsLink.Locate(u"BUS", -1));
    // The new title says `bus` twice, yet the count is 1, as it counts the records that hold the
    // word and not its occurrences.
    EXPECT_EQ(x->wordsLink.Count(), 1);
    ASSERT_TRUE(x->wordsLink.Locate(u"RED", -1));
    EXPECT_EQ(x->wordsLink.Count(), redRowBefore);
    ExpectIndexMatchesRecords(1);

    // no index maintenance while updates are off, and no AfterUpdate
    int updates = 0;
    x->table.AfterUpdate = [&](QObject*) { ++updates; };
    // With updates off, Post still writes the record, but neither the word table nor AfterUpdate
    // hears of it. Whoever switches updates off leaves the index behind the records.
    x->table.SetUpdatesEnabled(false);
    x->table.Edit();
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("stone"));
    x->table.Post();
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(x->wordsLink.Locate(u"STONE", -1));

}

// Positions in the sets are counted from the lowest record number. When record 1 goes, or a record
// 0 comes, the starting number changes for all sets at once, which a change to single rows cannot
// follow. The updater reports this with an error of its own.
TEST_F(IndexUpdate, deleting_the_first_record_invalidates_the_index) {
    CreateRecords(20);
    Build();
    auto x = OpenIndexed();
    ASSERT_TRUE(x->table.FindKey({1}));
    EXPECT_EQ(ErrorOf([&] { x->table.Delete(); }), fulltext::msgDictionaryInvalidated);
    x->table.Insert();
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(0);
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("below"));
    EXPECT_EQ(ErrorOf([&] { x->table.Post(); }), fulltext::msgDictionaryInvalidated);
}

// The records are numbered 10 to 29. A number below 10 has no position in the sets, so the save
// must be refused while the record is still unwritten; a refusal after the write would leave a
// record that the index cannot hold.
TEST_F(IndexUpdate, a_record_entering_below_the_indexed_range_is_refused_before_it_is_written) {
    CreateRecords(20, 10);
    Build();
    auto x = OpenIndexed();
    // Looks through a table of its own, so the answer is what the file holds and not what stands
    // in the edit buffer of the indexed table.
    auto recordExists = [&](int id) {
        db::Table t;
        t.SetDatabaseName(Path());
        t.SetTableName(QStringLiteral("Notes.DB"));
        t.Open();
        return t.FindKey({id});
    };
    // inserted below the lowest record, and renumbered below it
    x->table.Insert();
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(5);
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("below"));
    EXPECT_EQ(ErrorOf([&] { x->table.Post(); }), fulltext::msgDictionaryInvalidated);
    // The refused Post leaves the table in its insert state. Cancel ends that before the next
    // record can be looked up and edited.
    x->table.Cancel();
    ASSERT_TRUE(x->table.FindKey({12}));
    x->table.Edit();
    // An edit can move a record below the range as well as an insert can, so renumbering 12 to 3
    // has to meet the same check.
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(3);
    EXPECT_EQ(ErrorOf([&] { x->table.Post(); }), fulltext::msgDictionaryInvalidated);
    x->table.Cancel();
    EXPECT_FALSE(recordExists(5));
    EXPECT_FALSE(recordExists(3));
    EXPECT_TRUE(recordExists(12));
    // A refusal must not leave a change counted as pending, or the next search would build the
    // whole index again for nothing.
    EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
    ExpectIndexMatchesRecords(10);
    // inside and above the range the index follows
    x->table.Insert();
    // Above the range there is room to grow: the sets extend from 29 to 500 and the index stays
    // usable after the two refusals.
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(500);
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("above quagmire"));
    x->table.Post();
    ExpectIndexMatchesRecords(10);
}

// An index of no records has no lowest number yet. The first insert, 1000, must become the
// starting number, and 1001 and 1005 then take positions 1 and 5. Starting at 1 instead would
// shift the records in each set.
TEST_F(IndexUpdate, an_index_built_on_an_empty_table_numbers_from_the_first_record_inserted) {
    CreateRecords(0);
    Build();
    {
        auto x = OpenIndexed();
        for (int id : {1000, 1001, 1005}) {
            x->table.Insert();
            x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
            x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("red car %1").arg(id));
            x->table.Post();
        }
    }
    ExpectIndexMatchesRecords(1000);
}

// An updater keeps the settings it read from the properties row. When another build has changed
// them, saving by the old settings would index words that are now omitted and leave out words that
// no longer are. ForgetProperties makes the next save read the row again.
TEST_F(IndexUpdate, an_updater_that_forgot_its_properties_saves_by_the_word_tables_properties_then) {
    CreateRecords(50);
    Build(128, [](TtsMake& maker, TtsMakeWordsTableLink&) { maker.SetOmitList({QStringLiteral("red")}); });
    auto x = OpenIndexed();
    auto save = [&](int id, const QString& body) {
        ASSERT_TRUE(x->table.FindKey({id}));
        x->table.Edit();
        x->table.FieldByName(QStringLiteral("Body"))->SetAsString(body);
        x->table.Post();
    };
    save(7, QStringLiteral("red zebra"));
    EXPECT_FALSE(x->wordsLink.Locate(u"RED", -1)) << "the index's omit word";
    EXPECT_TRUE(x->wordsLink.Locate(u"ZEBRA", -1));

    // The properties row changes under the updater (as another program's build leaves it):
    // QUAGGA is omitted now and RED is not, while the updater still holds what it read.
    x->updater.SetOmitList({QStringLiteral("QUAGGA")});
    stream::ValueWriter writer;
    x->updater.WriteIndexProperties(writer);
    x->wordsLink.WritePropertiesStream(writer.Data());
    x->updater.SetOmitList({QStringLiteral("RED")});

    x->updater.ForgetProperties();
    EXPECT_FALSE(x->updater.PropertiesRead()) << "nothing read until a save needs it";
    // The text has one word from each omit list. RED gets a row and QUAGGA none only if the save
    // used the list from the table; by the old list it would be the other way round.
    save(9, QStringLiteral("red quagga"));
    EXPECT_TRUE(x->updater.PropertiesRead());
    EXPECT_EQ(x->updater.OmitList(), QStringList{QStringLiteral("QUAGGA")});
    EXPECT_TRUE(x->wordsLink.Locate(u"RED", -1)) << "no longer omitted";
    EXPECT_FALSE(x->wordsLink.Locate(u"QUAGGA", -1));
}

// With delayed writes on, the save updates the record at once but keeps the word rows back. A
// look-up in the table does not see them until the switch is turned off, which writes them.
TEST_F(IndexUpdate, delayed_writes_leave_the_table_until_switched_off) {
    CreateRecords(30);
    Build();
    auto x = OpenIndexed();
    x->updater.SetDelayedWrites(true);
    ASSERT_TRUE(x->table.FindKey({4}));
    x->table.Edit();
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("zebra"));
    x->table.Post();
    EXPECT_FALSE(x->wordsLink.Locate(u"ZEBRA", -1));
    x->updater.SetDelayedWrites(false);
    EXPECT_TRUE(x->wordsLink.Locate(u"ZEBRA", -1));
    ExpectIndexMatchesRecords(1);
}

// ---- killed builds and updates ----

namespace {

/// Runs `work` in a child process, which kills itself when `armKill` says so; answers
/// whether it was killed.
bool RunKilled(const std::function<void()>& work) {
    // `work` has to raise SIGKILL on its own process at the point it wants; a kill leaves no
    // chance for destructors, rollbacks or flushes, as in a real crash. The child leaves by _exit
    // in the other cases too, so it never runs the rest of the test program.
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            work();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only a death by SIGKILL counts. If `work` ran to its end (0) or threw (3), the answer is
    // false, and the test learns that its kill point was never reached.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

// The first part kills a rebuild while it writes rows, and the old table must stay. The second
// part sets up the moment when the old table is already gone and the new one is complete but not
// yet in place, which the next opening has to finish.
TEST_F(IndexCrash, a_build_killed_half_way_leaves_the_old_word_table_and_a_rebuild_finishes) {
    CreateRecords(1500);
    Build();
    const StoredIndex before = ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, INT_MAX);
    // change records behind the index, then kill a rebuild after some word rows
    {
        db::Table t;
        t.SetDatabaseName(Path());
        t.SetTableName(QStringLiteral("Notes.DB"));
        t.Open();
        // Gives the rebuild something different to write. Without a changed record the old and the
        // new table would be equal, and the comparison with `before` could not tell which one is
        // there.
        t.FindKey({10});
        t.Edit();
        t.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("quagmire"));
        t.Post();
    }
    // The kill comes at the first row, at an early one and well into the writing. None of them may
    // show in the table that readers open.
    static const int killAfterRows[] = {1, 40, 200};
    for (int rows : killAfterRows) {
        SCOPED_TRACE(rows);
        EXPECT_TRUE(RunKilled([&] {
            Build(0, [rows](TtsMake&, TtsMakeWordsTableLink& link) {
                link.AfterPost = [rows, &link](QObject*) {
                    if (link.RowsWritten() == rows) ::kill(::getpid(), SIGKILL);
                };
            });
        }));
        EXPECT_EQ(ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, INT_MAX).sets, before.sets);
    }
    // killed between removing the old table and renaming the new one: the next open
    // puts the complete new table in place
    Build();
    const QString buildFolder = fulltext::BuildFolder(Path(), QStringLiteral("NotesDict.DB"));
    ASSERT_TRUE(QDir().mkpath(buildFolder));
    db::CopyTableFile(Path(), QStringLiteral("NotesDict.DB"), buildFolder, QStringLiteral("NotesDict.DB"));
    // The empty file named `ready` marks the table in the build folder as complete. Without it the
    // same folder would count as a half-made build and be discarded, and with the old table
    // deleted there would be no word table left.
    QFile ready(QDir(buildFolder).filePath(QStringLiteral("ready")));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    db::DeleteTableFile(Path(), QStringLiteral("NotesDict.DB"));
    // This opens the word table, which triggers the recovery. The match also shows that the table
    // put in place is the new one, as it has the changed title of record 10.
    ExpectIndexMatchesRecords(1);
    EXPECT_FALSE(QFileInfo::exists(buildFolder));
}

// Recovery must tell a folder left by a dead program from one in which a build is still working.
// It does so by a lock that the build holds throughout, so the question is asked while rows are
// written and at the steps where no open table would give the build away.
TEST_F(IndexCrash, a_build_under_way_is_left_alone_by_another_opening_at_every_step) {
    CreateRecords(300);
    Build();
    const QString dict = QStringLiteral("NotesDict.DB");
    const QString buildFolder = fulltext::BuildFolder(Path(), dict);
    // inside the build: another opening (its own lock file description) finds it running
    bool askedDuringBuild = false;
    Build(0, [&](TtsMake&, TtsMakeWordsTableLink& link) {
        link.AfterPost = [&](QObject*) {
            // Asks once, in the middle of the writing; recovery has to answer false and leave the
            // folder where it is.
            if (link.RowsWritten() != 10) return;
            askedDuringBuild = true;
            EXPECT_FALSE(fulltext::RecoverWordTable(Path(), dict));
            EXPECT_TRUE(QFileInfo::exists(buildFolder));
        };
    });
    // Guards the checks inside the handler: if the build wrote no tenth row, they would not run
    // and the test would pass without having asked anything.
    EXPECT_TRUE(askedDuringBuild);
    ExpectIndexMatchesRecords(1);
    // the steps where the new table is not held open: the folder just made, and the table
    // complete and closed before its install
    struct Step {
        const char* name;
        bool withTable;
    };
    // Neither step writes the `ready` file. Even the folder with a full copy of the table
    // therefore counts as unfinished, and is to be removed once nobody holds the lock.
    for (const Step& step : {Step{"folder made", false}, Step{"table closed before the install", true}}) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(QDir().mkpath(buildFolder));
        if (step.withTable) db::CopyTableFile(Path(), dict, buildFolder, dict);
        {
            const fulltext::WordTableBuildLock running(Path(), dict);
            ASSERT_TRUE(running.Held());
            // A second lock taken within the same process must fail as well, or two builds in one
            // program could work in the same folder. The temporary is gone at the end of the line
            // and does not disturb the first lock.
            EXPECT_FALSE(fulltext::WordTableBuildLock(Path(), dict).Held());
            EXPECT_FALSE(fulltext::RecoverWordTable(Path(), dict));
            EXPECT_TRUE(QFileInfo::exists(buildFolder));
        }
        // its program gone: the half-made build is discarded
        EXPECT_TRUE(fulltext::RecoverWordTable(Path(), dict));
        EXPECT_FALSE(QFileInfo::exists(buildFolder));
    }
    ExpectIndexMatchesRecords(1);
}

// An update touches many word rows for one record. Killed among them, the table must hold the sets
// from before or those after the change, and no mixture in which some words know the new text and
// others do not.
TEST_F(IndexCrash, an_update_killed_half_way_leaves_the_old_or_the_new_word_table) {
    CreateRecords(800);
    static const int killAfterRows[] = {1, 5, 25};
    for (int rows : killAfterRows) {
        SCOPED_TRACE(rows);
        Build();
        // The word table was just built, so the sets computed from the records also describe the
        // table before the update.
        const WordSets oldState = ExpectedWordSets(Path(), QStringLiteral("Notes.DB"));
        EXPECT_TRUE(RunKilled([&] {
            auto x = OpenIndexed();
            x->wordsLink.AfterPost = [rows, &x](QObject*) {
                if (x->wordsLink.RowsWritten() == rows) ::kill(::getpid(), SIGKILL);
            };
            x->table.FindKey({100 + rows});
            x->table.Edit();
            // The text has 28 words that the other records lack, so the update writes more than 25
            // rows and the latest kill point still falls among them.
            x->table.FieldByName(QStringLiteral("Body"))->SetAsString(
                QStringLiteral("alpha1 bravo2 charlie3 delta4 echo5 foxtrot6 golf7 hotel8 india9 juliet10 kilo11 "
                               "lima12 mike13 november14 oscar15 papa16 quebec17 romeo18 sierra19 tango20 "
                               "uniform21 victor22 whiskey23 xray24 yankee25 zulu26 amber27 basalt28"));
            x->table.Post();
        }));
        const WordSets newState = ExpectedWordSets(Path(), QStringLiteral("Notes.DB"));
        const WordSets stored = ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, INT_MAX).sets;
        EXPECT_TRUE(stored == oldState || stored == newState);
        EXPECT_NE(newState, oldState);  // the record itself was written before the index
    }
    Build();
    ExpectIndexMatchesRecords(1);
}

// Makes the n-th write of a save fail, with n rising from 1 until a save gets by with fewer
// writes. This walks the failure through the steps of a save: the word table must stay sound and
// unmixed, and the updater must go on working.
TEST_F(IndexCrash, a_failing_write_during_an_update_leaves_the_word_table_whole_and_the_updater_working) {
    CreateRecords(150);
    bool ranThrough = false;
    // Steps by 1 up to 40 and by 7 after that, to keep the number of rebuilds down where a save
    // has many writes. The loop ends with the first run that the failure no longer reaches.
    for (int n = 1; n < 200 && !ranThrough; n += (n < 40 ? 1 : 7)) {
        SCOPED_TRACE(n);
        Build();
        const StoredIndex before = ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, INT_MAX);
        auto x = OpenIndexed();
        ASSERT_TRUE(x->table.FindKey({70}));
        x->table.Edit();
        x->table.FieldByName(QStringLiteral("Body"))->SetAsString(QStringLiteral("quagmire zeppelin red car bus"));
        // Armed only now, after the tables are open and the edit has begun, so that the count
        // starts with the writes of Post.
        db::testing::FailNthWrite(n);
        bool failed = false;
        try {
            x->table.Post();
        } catch (const db::EDBEngineError& e) {
            failed = true;
            EXPECT_EQ(e.Code(), db::ErrorCode::kIoError) << e.Message().toStdString();
        }
        // Writes still left on the counter mean that Post ended before the failure came due. This
        // has to be read before the next line disarms the counter.
        ranThrough = db::testing::WritesUntilFailure() > 0;
        db::testing::FailNthWrite(0);
        // A failure in the record's own write leaves the table in its edit state, while one that
        // comes after that write may not, so Cancel is called only where an edit is still open.
        if (x->table.State() != db::DataSetState::dsBrowse) x->table.Cancel();
        EXPECT_EQ(db::VerifyTableFile(Path(), QStringLiteral("NotesDict.DB")).Level, 0);
        const WordSets stored = ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, INT_MAX).sets;
        if (failed) {
            EXPECT_EQ(stored, before.sets);  // the word table is as it was (the record may be newer)
        } else {
            ExpectIndexMatchesRecords(1);
        }
        ASSERT_TRUE(x->table.FindKey({70}));
        const QString now = x->table.FieldByName(QStringLiteral("Body"))->AsString();
        if (failed && now.contains(QStringLiteral("quagmire"))) continue;  // the index is one change behind
        // a failure in the record's own write: the same updater goes on with the next edit
        x->table.Edit();
        x->table.FieldByName(QStringLiteral("Body"))->SetAsString(now + QStringLiteral(" stone"));
        x->table.Post();
        ExpectIndexMatchesRecords(1);
    }
    // Without a run that got through, the loop would have stopped at its bound of 200 and the
    // later writes of a save would be untested.
    EXPECT_TRUE(ranThrough);
}

// Two sets of components in one program write the same files in turn. Record 10 is saved by b at
// step 0 and by a at step 3, so each updater has to start from the rows the other wrote and not
// from what it remembers.
TEST_F(IndexUpdate, two_indexed_tables_on_one_file_keep_one_word_table_right) {
    CreateRecords(200);
    Build();
    auto a = OpenIndexed();
    auto b = OpenIndexed();
    std::mt19937 rng(5);
    for (int step = 0; step < 10; ++step) {
        SCOPED_TRACE(step);
        auto& x = step % 2 ? a : b;
        ASSERT_TRUE(x->table.FindKey({10 + step % 3}));
        x->table.Edit();
        x->table.FieldByName(QStringLiteral("Body"))->SetAsString(RandomText(rng, 8));
        x->table.Post();
        ExpectIndexMatchesRecords(1);
    }
}

// The handler refuses the delete before the record is gone, so its words must stay in the index.
// The same delete then goes through once the handler is removed, which shows that the refusal left
// nothing behind in the updater.
TEST_F(IndexUpdate, a_refused_delete_leaves_the_index_alone) {
    CreateRecords(50);
    Build();
    auto x = OpenIndexed();
    x->table.BeforeDelete = [](db::Table&) { throw std::runtime_error("not this one"); };
    ASSERT_TRUE(x->table.FindKey({20}));
    EXPECT_THROW(x->table.Delete(), std::runtime_error);
    ExpectIndexMatchesRecords(1);
    x->table.BeforeDelete = nullptr;
    x->table.Delete();
    ExpectIndexMatchesRecords(1);
}

// A reader that opens the word table runs into the build twice over: the old table is held, and a
// build folder is there. It has to be refused with an error of the table layer and must not clear
// the folder away, or the running build would lose its work.
TEST_F(IndexBuild, a_reader_opening_the_word_table_meanwhile_leaves_a_running_build_alone) {
    CreateRecords(100);
    Build();
    int refusals = 0;
    Build(0, [&](TtsMake& maker, TtsMakeWordsTableLink&) {
        auto* text = qobject_cast<TtsTextDataSetLink*>(maker.TextLink());
        text->AfterProcess = [&, text](QObject*) {
            if (text->RecordCounter() != 50) return;
            db::Table table;
            table.SetDatabaseName(Path());
            table.SetTableName(QStringLiteral("NotesDict.DB"));
            TtsWordsTableLink reader;
            reader.SetTable(&table);
            try {
                reader.Open();
            } catch (const db::EDBEngineError&) {
                ++refusals;  // the build holds the old table
            }
            EXPECT_TRUE(QFileInfo::exists(fulltext::BuildFolder(Path(), QStringLiteral("NotesDict.DB"))));
        };
    });
    // Exactly one refusal shows that the handler reached record 50 and that the reader was turned
    // away there, rather than let in.
    EXPECT_EQ(refusals, 1);
    ExpectIndexMatchesRecords(1);
}

// The link must find the lowest and the highest number whatever order the table is read in. Under
// the descending index the first record is 40, so taking the first for the minimum would number
// the sets from the wrong end.
TEST_F(WordTable, a_descending_key_index_still_gives_the_lowest_number_as_minimum) {
    db::Table t;
    t.SetDatabaseName(Path());
    t.SetTableName(QStringLiteral("Desc.DB"));
    t.FieldDefs() = {{QStringLiteral("NodeID"), db::FieldType::ftInteger, 0, true},
                     {QStringLiteral("Title"), db::FieldType::ftString, 20, false}};
    t.IndexDefs() = {{QStringLiteral("ByID"), QStringLiteral("NodeID"), db::IndexOption::ixDescending}};
    t.CreateTable();
    t.Open();
    for (int id : {40, 7, 19}) {
        t.Append();
        t.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
        t.Post();
    }
    TtsTextTableLink link;
    link.SetTable(&t);
    EXPECT_EQ(ErrorOf([&] { link.SetIndexFieldName(QStringLiteral("Missing")); }), 0);  // open: checked later
    t.Close();
    // The same wrong name passes while the table is open and is refused at once when it is closed,
    // so a caller cannot count on an early error in both states.
    EXPECT_EQ(ErrorOf([&] { link.SetIndexFieldName(QStringLiteral("Missing")); }), fulltext::msgDataSetLacksIndexField);
    link.SetIndexFieldName(QStringLiteral("NodeID"));
    t.Open();
    t.SetIndexName(QStringLiteral("ByID"));
    EXPECT_EQ(link.TableProperty(5), QStringLiteral("D"));
    EXPECT_EQ(link.MinIndex(), 7);
    EXPECT_EQ(link.MaxIndex(), 40);
    EXPECT_EQ(link.IndexList(false), QStringList{QStringLiteral("NodeID")});
}

// The text does not change in the first edit, but the position of the record does: with 1 as the
// lowest number it goes from 29 to 249. Comparing only the old words with the new ones would find
// nothing to do and leave the record under its old number.
TEST_F(IndexUpdate, an_edit_that_renumbers_the_record_moves_all_its_words) {
    CreateRecords(100);
    Build();
    auto x = OpenIndexed();
    ASSERT_TRUE(x->table.FindKey({30}));
    x->table.Edit();
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(250);  // above the range
    x->table.Post();
    ExpectIndexMatchesRecords(1);
    ASSERT_TRUE(x->table.FindKey({250}));
    x->table.Edit();
    // The way back fills the gap at 30 and changes the title in the same save, so old words leave
    // position 249 while new ones enter position 29.
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(30);
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("renumbered"));
    x->table.Post();
    ExpectIndexMatchesRecords(1);
}

// A link told to use transactions commits after each 100 posts. Of the 150 rows written before the
// kill, the first 100 are committed and the other 50 are lost with the open transaction.
TEST_F(IndexCrash, with_transactions_every_hundredth_post_commits) {
    {
        db::Table table;
        table.SetDatabaseName(Path());
        table.SetTableName(QStringLiteral("XDict.DB"));
        TtsMakeWordsTableLink link;
        link.SetTable(&table);
        // The table is made in a block that ends before the fork, so that parent and child do not
        // share an open table.
        link.CreateTable();
    }
    const std::uint8_t set[20] = {};
    EXPECT_TRUE(RunKilled([&] {
        db::Table table;
        table.SetDatabaseName(Path());
        table.SetTableName(QStringLiteral("XDict.DB"));
        TtsMakeWordsTableLink link;
        link.SetTable(&table);
        link.SetTransactions(100);
        link.Open();
        link.StartTransaction();
        for (int i = 0; i < 150; ++i) {
            link.Append();
            link.SetWord(QStringLiteral("W%1").arg(i));
            link.SetCount(0);
            link.WriteSet(set, 20);
            link.Post();
        }
        ::kill(::getpid(), SIGKILL);
    }));
    db::Table table;
    table.SetDatabaseName(Path());
    table.SetTableName(QStringLiteral("XDict.DB"));
    table.Open();
    // Counts the rows of the plain table. CreateTable was the only preparation, with no build and
    // so no properties row, which is why the number is exactly 100.
    EXPECT_EQ(table.RecordCount(), 100);
}

namespace {

/// A searcher on the indexed table's own links, as the records core keeps one per View.
struct SharedSearch {
    SharedSearch(TtsTextTableLink& text, TtsWordsTableLink& words) {
        searcher.SetTextLink(&text);
        searcher.SetWordsLink(&words);
        searcher.SetCache(&cache);
    }
    // Gives the matching record numbers as text separated by spaces, or `none`, so a test can
    // compare a whole answer with one string.
    QString Find(const QString& word) { return fulltext::testing::SearchAnswer(searcher, slAnd, word); }

    // Declared before the searcher, which is given a pointer to it: members are destroyed in
    // reverse order, so the cache outlives its user.
    TtsCache cache;
    TtsSearch searcher;
};

// Reads the file through its own table, apart from any edit state of the components under test. A
// missing record gives an empty string, the same as an empty body.
QString RecordBody(const QString& folder, int id) {
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(QStringLiteral("Notes.DB"));
    t.Open();
    return t.FindKey({id}) ? t.FieldByName(QStringLiteral("Body"))->AsString() : QString();
}

}  // namespace

// Characters beyond the basic plane take two UTF-16 units each. The sounds-like key must not split
// such a pair, in a build (records 1 to 3) or in an update (record 4).
TEST_F(IndexUpdate, words_with_characters_beyond_the_basic_plane_are_found_by_their_sounds_like_key) {
    CreateRecords(0);
    // The literal is split before `bd` because a hex escape takes in as many hex digits as follow,
    // and b and d are hex digits. Joined up, the last byte and the letters would be read as one
    // number.
    const QString mixed = QString::fromUtf8("a\xF0\x9D\x90\x80" "bd");       // a, U+1D400, b, d
    const QString twoWide = QString::fromUtf8("\xF0\x9D\x90\x80\xF0\x9D\x90\x81" "cd");  // U+1D400 U+1D401 c d
    {
        db::Table t;
        t.SetDatabaseName(Path());
        t.SetTableName(QStringLiteral("Notes.DB"));
        t.Open();
        const QString titles[] = {mixed, twoWide, QStringLiteral("plain words")};
        for (int id = 1; id <= 3; ++id) {
            t.Append();
            t.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
            t.FieldByName(QStringLiteral("Title"))->SetAsString(titles[id - 1]);
            t.Post();
        }
    }
    Build();
    auto x = OpenIndexed();
    x->table.Insert();
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(4);
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(mixed + QStringLiteral(" again"));
    x->table.Post();
    SharedSearch search(x->text, x->wordsLink);
    EXPECT_EQ(fulltext::testing::SearchAnswer(search.searcher, slLike, mixed), "1 4");
    EXPECT_EQ(fulltext::testing::SearchAnswer(search.searcher, slLike, twoWide), "2");
    db::Table words;
    words.SetDatabaseName(Path());
    words.SetTableName(QStringLiteral("NotesDict.DB"));
    words.Open();
    for (words.First(); !words.Eof(); words.Next()) {
        const QString key = words.FieldByName(QStringLiteral("tsLike"))->AsString();
        SCOPED_TRACE(words.FieldByName(QStringLiteral("tsWord"))->AsString().toStdString());
        // Half of a surrogate pair cannot be converted to valid text and shows up as the
        // replacement character, so finding it in a key means that a pair was cut apart.
        EXPECT_FALSE(key.contains(QChar::ReplacementCharacter));
    }
}

// Uses the same walk of a failing write as the test before, but with a search on the shared links
// afterwards. The word table may fall behind the record, provided its pending count says so; the
// search then builds the index again and answers from the records.
TEST_F(IndexCrash, a_failing_write_after_the_record_leaves_a_stale_index_that_the_next_search_builds_again) {
    CreateRecords(150);
    bool ranThrough = false;
    int staleRuns = 0;
    for (int n = 1; n < 200 && !ranThrough; n += (n < 40 ? 1 : 7)) {
        SCOPED_TRACE(n);
        Build();
        auto x = OpenIndexed();
        SharedSearch search(x->text, x->wordsLink);
        ASSERT_TRUE(x->table.FindKey({70}));
        x->table.Edit();
        x->table.FieldByName(QStringLiteral("Body"))->SetAsString(QStringLiteral("quagmire zeppelin red car bus"));
        db::testing::FailNthWrite(n);
        try {
            x->table.Post();
        } catch (const db::EDBEngineError& e) {
            EXPECT_EQ(e.Code(), db::ErrorCode::kIoError) << e.Message().toStdString();
        }
        ranThrough = db::testing::WritesUntilFailure() > 0;
        db::testing::FailNthWrite(0);
        if (x->table.State() != db::DataSetState::dsBrowse) x->table.Cancel();
        EXPECT_EQ(db::VerifyTableFile(Path(), QStringLiteral("NotesDict.DB")).Level, 0);
        // Tells whether the failure came after the record's own write. The edit at the end of each
        // round replaces this body, so the word can only stem from the current round.
        const bool written = RecordBody(Path(), 70).contains(QStringLiteral("quagmire"));
        // the word table equals the records, or it says that it does not
        if (x->wordsLink.PendingChanges() > 0) ++staleRuns;
        else ExpectIndexMatchesRecords(1);
        // the next search answers from the records as they are
        EXPECT_EQ(search.Find(QStringLiteral("quagmire")), written ? QStringLiteral("70") : QStringLiteral("none"));
        // Zero shows that the search itself repaired the index, since nothing else ran between the
        // failure and this line.
        EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
        ExpectIndexMatchesRecords(1);
        // and the updater goes on with the next edit of the same record
        ASSERT_TRUE(x->table.FindKey({70}));
        x->table.Edit();
        x->table.FieldByName(QStringLiteral("Body"))->SetAsString(QStringLiteral("stone harbour"));
        x->table.Post();
        ExpectIndexMatchesRecords(1);
        // Other records may hold this word too, so the answer is split and searched for 70 instead
        // of being compared as a whole.
        EXPECT_TRUE(search.Find(QStringLiteral("harbour")).split(u' ').contains(QStringLiteral("70")));
    }
    EXPECT_TRUE(ranThrough);
    // At least one failure must have fallen between the record and its words; otherwise the repair
    // by the search was never put to use.
    EXPECT_GT(staleRuns, 0);
}

// A pending count that another program holds with the change mark is a change under way
// there (a rename between its record and its words), not a stale index: a search answers
// from the index as it stands and builds nothing. Once that program is gone without giving
// the count back, the next search builds the index again. A search reads the count again only
// when the word table changed since it last read none: the count that program leaves after
// a search of this one is seen by the next search of the same link.
TEST_F(IndexCrash, a_search_beside_a_change_under_way_in_another_program_builds_nothing) {
    CreateRecords(60);
    Build();
    // `go` starts the child, `toParent` reports that it holds the change mark, and closing
    // `toChild` lets it end. Each side closes the ends it does not use; a child that kept its own
    // writing end of `toChild` would wait for ever.
    int toChild[2], toParent[2], go[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(go), 0);
    // The fork comes before this process opens any table, so the child works with handles and
    // locks of its own like a separate program.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        ::close(go[1]);
        char c = 0;
        if (::read(go[0], &c, 1) != 1) ::_exit(4);  // once the parent has searched
        try {
            auto x = OpenIndexed();
            x->wordsLink.Open();
            x->wordsLink.Table()->HoldChangeMark(true);  // as the updater does before its count
            x->wordsLink.AddPendingChanges(1);
            c = 'h';
            (void)!::write(toParent[1], &c, 1);
            (void)!::read(toChild[0], &c, 1);  // until the parent closes its end
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);  // gone without giving the count back
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    ::close(go[0]);
    auto x = OpenIndexed();
    SharedSearch search(x->text, x->wordsLink);
    // Makes the search read the count while it is still zero. The later searches then have to
    // notice that the word table changed since.
    EXPECT_EQ(search.Find(QStringLiteral("quagmire")), QStringLiteral("none"));  // the count read as none
    char c = 'g';
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    // Waits for the child's report. Without it the next search could run before the count and the
    // mark are in place.
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    const WordSets before = ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, INT_MAX).sets;
    search.Find(QStringLiteral("quagmire"));
    EXPECT_EQ(x->wordsLink.PendingChanges(), 1) << "the search built the index of a change under way";
    EXPECT_TRUE(ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 1, INT_MAX).sets == before);
    ::close(toChild[1]);
    ::close(go[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit code 3 stands for an exception in the child and 4 for a start that never came; either
    // would mean that the checks above did not meet the state they are about.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    search.Find(QStringLiteral("title"));
    EXPECT_EQ(x->wordsLink.PendingChanges(), 0) << "a count its program left was not taken as a stale index";
    ExpectIndexMatchesRecords(1);
}

TEST_F(IndexCrash, a_kill_between_the_record_and_its_words_leaves_a_stale_index_that_the_next_search_builds_again) {
    CreateRecords(300);
    // The two points lie on both sides of the first word rows. In both the record is already
    // written, so the index is behind it and a search that trusted the word table would miss the
    // new text.
    struct KillPoint {
        const char* name;
        bool afterRecord;  ///< killed as soon as the record is written, else after two word rows
        const char* body;
    };
    static const KillPoint points[] = {{"after the record", true, "quagmire zeppelin tango"},
                                       {"among the word rows", false, "quagmire walrus yodel"}};
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        Build();
        EXPECT_TRUE(RunKilled([&] {
            auto x = OpenIndexed();
            if (point.afterRecord) {
                // The table's AfterPost comes when the record is in the file and before its words
                // are written, which gives the widest gap between the two.
                x->table.AfterPost = [](db::Table&) { ::kill(::getpid(), SIGKILL); };
            } else {
                x->wordsLink.AfterPost = [&x](QObject*) {
                    if (x->wordsLink.RowsWritten() >= 2) ::kill(::getpid(), SIGKILL);
                };
            }
            x->table.FindKey({100});
            x->table.Edit();
            x->table.FieldByName(QStringLiteral("Body"))->SetAsString(QString::fromLatin1(point.body));
            x->table.Post();
        }));
        ASSERT_TRUE(RecordBody(Path(), 100).contains(QStringLiteral("quagmire")));
        EXPECT_EQ(db::VerifyTableFile(Path(), QStringLiteral("NotesDict.DB")).Level, 0);
        auto x = OpenIndexed();
        // The count is raised before the record is written, so it survives the kill and is what
        // tells the next program that the index is behind.
        EXPECT_GT(x->wordsLink.PendingChanges(), 0);
        SharedSearch search(x->text, x->wordsLink);
        EXPECT_EQ(search.Find(QStringLiteral("quagmire")), QStringLiteral("100"));
        EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
        ExpectIndexMatchesRecords(1);
    }
}

// A save counts its change before it writes the record and gives the count back when the words are
// done. If the record is refused, Cancel has to give it back, or the next search would build the
// index again without need.
TEST_F(IndexUpdate, a_cancelled_post_and_a_refused_record_write_leave_no_pending_change) {
    CreateRecords(40);
    Build();
    auto x = OpenIndexed();
    // a key violation fails the record's own write after the change was counted
    ASSERT_TRUE(x->table.FindKey({20}));
    x->table.Edit();
    // Record 21 exists, so the key violation strikes in the record's write itself, after the count
    // went up to 1.
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(21);
    EXPECT_THROW(x->table.Post(), db::EDBEngineError);
    EXPECT_EQ(x->wordsLink.PendingChanges(), 1);
    x->table.Cancel();
    EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
    // a failed post tried again counts once
    ASSERT_TRUE(x->table.FindKey({20}));
    x->table.Edit();
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(21);
    EXPECT_THROW(x->table.Post(), db::EDBEngineError);
    // Puts the old number back so that the second try succeeds. Had the two tries counted twice, 1
    // would be left over after the save.
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(20);
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("quagmire"));
    x->table.Post();
    EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
    ExpectIndexMatchesRecords(1);
}

// The registry picks the link classes for a dataset by its class. A class derived from the table
// is served by the same entry until a narrower one is registered, and anything else, null
// included, is refused.
TEST_F(WordTable, the_driver_registry_serves_tables_and_refuses_other_datasets) {
    db::Table plain;
    TtsTable indexed;
    QObject notADataset;
    // Kept as a copy, because the entry is taken out of the registry further down and put back
    // from here.
    const fulltext::DatasetDriver forTable = fulltext::DatasetDriverFor(&plain);
    EXPECT_EQ(forTable.Name, "TTable");
    EXPECT_EQ(fulltext::DatasetDriverFor(&indexed).Name, "TTable");
    EXPECT_EQ(ErrorOf([&] { fulltext::DatasetDriverFor(&notADataset); }), fulltext::msgDatasetNotSupported);
    EXPECT_EQ(ErrorOf([&] { fulltext::DatasetDriverFor(nullptr); }), fulltext::msgDatasetNotSupported);
    // the link classes it names
    struct Made {
        QObject* link;
        const char* className;
    };
    QObject owner;
    const Made made[] = {{forTable.MakeTextLink(&owner), "TtsMakeTextTableLink"},
                         {forTable.TextLink(&owner), "TtsTextTableLink"},
                         {forTable.MakeWordsLink(&owner), "TtsMakeWordsTableLink"},
                         {forTable.WordsLink(&owner), "TtsWordsTableLink"}};
    for (const Made& m : made) {
        EXPECT_STREQ(m.link->metaObject()->className(), m.className);
        // Each link belongs to the owner passed in, which deletes it at the end of the test; the
        // pointers in `made` must not be deleted by hand.
        EXPECT_EQ(m.link->parent(), &owner);
    }
    // a later entry for a narrower class is asked first; without any entry, links refuse tables
    fulltext::DatasetDriver narrower = forTable;
    narrower.Name = QStringLiteral("Indexed");
    narrower.DataSetClass = &TtsTable::staticMetaObject;
    fulltext::RegisterDatasetDriver(narrower);
    EXPECT_EQ(fulltext::DatasetDriverFor(&indexed).Name, "Indexed");
    EXPECT_EQ(fulltext::DatasetDriverFor(&plain).Name, "TTable");
    fulltext::UnregisterDatasetDriver(QStringLiteral("Indexed"));
    fulltext::UnregisterDatasetDriver(QStringLiteral("TTable"));
    TtsWordsTableLink words;
    TtsTextTableLink text;
    EXPECT_EQ(ErrorOf([&] { words.SetTable(&plain); }), fulltext::msgDatasetNotSupported);
    EXPECT_EQ(ErrorOf([&] { text.SetTable(&plain); }), fulltext::msgDatasetNotSupported);
    // The registry serves the whole program, so the entry has to be put back, or the tests that
    // run after this one could not assign a table to a link.
    fulltext::RegisterDatasetDriver(forTable);
    EXPECT_EQ(ErrorOf([&] { words.SetTable(&plain); }), 0);
}

// For a closed table the list of indexes has to be read from the file. A file that is not there
// gives an error of its own type and not an empty list, which would look like a table without
// indexes.
TEST_F(WordTable, a_closed_tables_index_list_comes_from_its_file_and_an_unreadable_one_is_reported) {
    CreateRecords(3);
    db::Table records;
    records.SetDatabaseName(Path());
    records.SetTableName(QStringLiteral("Notes.DB"));
    TtsMakeTextTableLink text;
    text.SetTable(&records);
    EXPECT_EQ(text.IndexList(false), QStringList{"NodeID"});
    db::Table missing;
    missing.SetDatabaseName(Path());
    missing.SetTableName(QStringLiteral("Nowhere.DB"));
    // Assigning a table whose file is missing raises nothing; the error comes with the first
    // question that needs the file.
    text.SetTable(&missing);
    try {
        text.IndexList(true);
        ADD_FAILURE() << "no error";
    } catch (const EIndexNames& e) {
        EXPECT_EQ(e.Message(), "Could not update index names");
        EXPECT_EQ(e.Code(), fulltext::tsIndexNames);
    }
}

// The delete is reported as invalidating the index, but it has happened, and the index is marked
// as behind. Work can go on: a later save raises no error, and the next search builds the index
// with 2 as the new lowest number.
TEST_F(IndexUpdate, deleting_the_lowest_record_leaves_an_index_that_the_next_search_builds_again) {
    CreateRecords(30);
    Build();
    auto x = OpenIndexed();
    SharedSearch search(x->text, x->wordsLink);
    ASSERT_TRUE(x->table.FindKey({1}));
    EXPECT_EQ(ErrorOf([&] { x->table.Delete(); }), fulltext::msgDictionaryInvalidated);
    EXPECT_FALSE(x->table.FindKey({1}));  // the user's delete stands
    EXPECT_GT(x->wordsLink.PendingChanges(), 0);
    ASSERT_TRUE(x->table.FindKey({7}));
    x->table.Edit();
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("quagmire"));
    x->table.Post();
    EXPECT_EQ(search.Find(QStringLiteral("quagmire")), QStringLiteral("7"));
    EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
    ExpectIndexMatchesRecords(2);
}

// A rebuild started by a search must read the fields as the owner of the link does. HANDLED stands
// in no record's text and comes only from the handler, so a rebuild with the default reading would
// lose it.
TEST_F(IndexUpdate, a_stale_index_is_built_again_with_the_links_own_field_handler) {
    CreateRecords(12);
    // the owner reads Title its own way (as it reads rich text): one word per title
    const auto handler = [](QObject*, TtsEngine* engine, db::Field* f) {
        if (f->FieldName() == QLatin1String("Title")) engine->AddWord(u"HANDLED", false);
        else engine->ParseString(f->AsString());
    };
    Build(0, [&](TtsMake& m, TtsMakeWordsTableLink&) {
        qobject_cast<TtsTextDataSetLink*>(m.TextLink())->OnProcessField = handler;
    });
    auto x = OpenIndexed();
    // The handler given to Build belonged to the maker's link. This link reads the records when
    // the search builds the index, so it needs the handler itself.
    x->text.OnProcessField = handler;
    SharedSearch search(x->text, x->wordsLink);
    const QString all = search.Find(QStringLiteral("handled"));
    // One match for each of the 12 records shows that the handler was used for every title in the
    // first build.
    EXPECT_EQ(all.split(u' ').size(), 12);
    x->wordsLink.AddPendingChanges(1);  // a change the word table missed
    EXPECT_EQ(search.Find(QStringLiteral("handled")), all);
    EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
}

// Within a batch the records can still be rolled back, while the word table follows each Post. The
// pending count is therefore given back only with the commit; after a rollback it stays and has
// the next search put the words right.
TEST_F(IndexUpdate, a_batch_of_the_indexed_table_gives_its_pending_count_back_only_when_committed) {
    CreateRecords(40);
    Build();
    auto x = OpenIndexed();
    SharedSearch search(x->text, x->wordsLink);
    auto editBatch = [&](const QString& title, bool commit) {
        x->table.StartBatch();
        for (int id : {5, 6}) {
            ASSERT_TRUE(x->table.FindKey({id}));
            x->table.Edit();
            x->table.FieldByName(QStringLiteral("Title"))->SetAsString(title);
            x->table.Post();
        }
        x->table.EndBatch(commit);
    };
    editBatch(QStringLiteral("quagmire"), true);
    EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
    ExpectIndexMatchesRecords(1);
    // rolled back: the word table holds words the records dropped, and says so
    editBatch(QStringLiteral("zeppelin"), false);
    EXPECT_GT(x->wordsLink.PendingChanges(), 0);
    // The search finds the count, builds the index from the records as they were rolled back, and
    // so finds nothing. The next line gets the two records under the title they kept.
    EXPECT_EQ(search.Find(QStringLiteral("zeppelin")), QStringLiteral("none"));
    EXPECT_EQ(search.Find(QStringLiteral("quagmire")), QStringLiteral("5 6"));
    EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
    ExpectIndexMatchesRecords(1);
}

// Bodies may be rich text, and both the build and the update have to read the visible words out of
// it. Parsing the raw text would put font names and control words into the word table and match
// them in searches.
TEST_F(IndexUpdate, a_rich_text_memo_is_indexed_by_its_words_never_by_its_control_words) {
    // A note saved by the note editors: its font table and control words are not text.
    const QString note = QStringLiteral(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\\pard\\f0\\fs20 Quillwort beside "
        "the pond\\par\\b Bladderwrack\\b0  on the shore\\par}");
    CreateRecords(40, 5, 2);
    {
        db::Table t;
        t.SetDatabaseName(Path());
        t.SetTableName(QStringLiteral("Notes.DB"));
        t.Open();
        // Record 7 gets the note before Build and record 9 gets it through the updater after the
        // first pass, so each way is tested on a record of its own.
        ASSERT_TRUE(t.FindKey({7}));
        t.Edit();
        t.FieldByName(QStringLiteral("Body"))->SetAsString(note);
        t.Post();
    }
    Build();
    const auto indexed = [&] { return ReadWordTable(Path(), QStringLiteral("NotesDict.DB"), 5, INT_MAX).sets; };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "built" : "updated");
        const int id = pass == 0 ? 7 : 9;
        const auto sets = indexed();
        for (const char* word : {"QUILLWORT", "BLADDERWRACK", "SHORE"}) {
            SCOPED_TRACE(word);
            // Has to stop the test when the word is missing, since the look-up on the next line
            // would throw.
            ASSERT_TRUE(sets.count(QString::fromLatin1(word)));
            EXPECT_TRUE(sets.at(QString::fromLatin1(word)).count(id));
        }
        for (const char* word : {"RTF1", "FONTTBL", "LIBERATION", "FSWISS", "PARD", "FS20"})
            EXPECT_FALSE(sets.count(QString::fromLatin1(word))) << word;
        if (pass == 0) {
            auto x = OpenIndexed();
            ASSERT_TRUE(x->table.FindKey({9}));
            x->table.Edit();
            x->table.FieldByName(QStringLiteral("Body"))->SetAsString(note);
            x->table.Post();
        }
    }
}
