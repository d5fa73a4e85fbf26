// A word table read back and compared with a fresh build of it: the settings a build takes
// from the table it replaces are those its maker stored; an index kept by its updater equals
// a fresh build; a word missing, a word no record has, a word in other records or other
// fields indexed is each named; an index that counts changes it never wrote is stale by its
// own account and is not compared.

#include "fulltext/table/word_table_build.h"
#include "fulltext/testsupport/index_fixture.h"

#include "platform/db/field.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using fulltext::testing::IndexFixture;

class WordTableBuild : public IndexFixture {
protected:
    QString difference(const QStringList& fields = {QStringLiteral("Title"), QStringLiteral("Body")}) {
        return fulltext::WordTableDifference(Path(), QStringLiteral("Notes.DB"), QStringLiteral("NotesDict.DB"), fields,
                                             MinRecord());
    }
    /// Changes a record's Title in the record table alone, as a write the index never saw.
    void setTitleBehindTheIndex(int id, const QString& title) {
        db::Table t;
        t.SetDatabaseName(Path());
        t.SetTableName(QStringLiteral("Notes.DB"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("NodeID"), {id}));
        t.Edit();
        t.FieldByName(QStringLiteral("Title"))->SetAsString(title);
        t.Post();
    }
};

TEST_F(WordTableBuild, the_settings_read_back_are_those_the_maker_stored) {
    CreateRecords(40, 1000);
    Build(64, [](TtsMake& maker, TtsMakeWordsTableLink& words) {
        maker.SetMinWordLen(3);
        maker.SetOmitList({QStringLiteral("THE"), QStringLiteral("AND")});
        words.SetReverseField(true);
    });
    const std::optional<fulltext::WordTableSettings> s =
        fulltext::ReadWordTableSettings(Path(), QStringLiteral("NotesDict.DB"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->FieldNames, (QStringList{QStringLiteral("Title"), QStringLiteral("Body")}));
    EXPECT_EQ(s->IndexFieldName, QStringLiteral("NodeID"));
    EXPECT_EQ(s->MinWordLen, 3);
    EXPECT_EQ(s->OmitList, (QStringList{QStringLiteral("THE"), QStringLiteral("AND")}));
    EXPECT_EQ(s->SegmentSize, 64);
    EXPECT_TRUE(s->ReverseField);
    // A table that is not a word table has no settings to give.
    EXPECT_FALSE(fulltext::ReadWordTableSettings(Path(), QStringLiteral("Notes.DB")));
    EXPECT_FALSE(fulltext::ReadWordTableSettings(Path(), QStringLiteral("Missing.DB")));
}

TEST_F(WordTableBuild, an_index_kept_by_its_updater_equals_a_fresh_build_and_each_kind_of_difference_is_named) {
    for (const int segmentSize : {0, 64}) {
        SCOPED_TRACE(segmentSize);
        for (const QFileInfo& entry : QDir(Path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
        CreateRecords(60, 1000, 3);
        Build(segmentSize);
        EXPECT_EQ(difference(), QString());
        {
            // Edits, inserts and deletes through the indexed table and its updater.
            std::unique_ptr<Indexed> x = OpenIndexed();
            ASSERT_TRUE(x->table.Locate(QStringLiteral("NodeID"), {1006}));
            x->table.Edit();
            x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("harbour lights at dusk"));
            x->table.Post();
            x->table.Append();
            x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(1400);
            x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("a quiet kitchen garden"));
            x->table.Post();
            ASSERT_TRUE(x->table.Locate(QStringLiteral("NodeID"), {1030}));
            x->table.Delete();
            x->table.Close();
        }
        EXPECT_EQ(difference(), QString());

        // Other fields than the index reads.
        EXPECT_TRUE(difference({QStringLiteral("Title")}).contains(QStringLiteral("indexes the fields Title,Body")))
            << difference({QStringLiteral("Title")}).toStdString();

        // A word the index never saw, and words it keeps for a record that lost them.
        setTitleBehindTheIndex(1009, QStringLiteral("zebrafinch"));
        const QString found = difference();
        EXPECT_TRUE(found.contains(QStringLiteral("ZEBRAFINCH")) || found.contains(QStringLiteral("which no record has")) ||
                    found.contains(QStringLiteral("has the records")))
            << found.toStdString();
    }
}

TEST_F(WordTableBuild, an_index_that_counts_unwritten_changes_is_not_compared) {
    CreateRecords(20, 1000);
    Build();
    setTitleBehindTheIndex(1003, QStringLiteral("zebrafinch"));
    EXPECT_FALSE(difference().isEmpty());
    {
        db::Table words;
        words.SetDatabaseName(Path());
        words.SetTableName(QStringLiteral("NotesDict.DB"));
        TtsWordsTableLink link;
        link.SetTable(&words);
        link.Open();
        link.AddPendingChanges(1);
        link.Close();
    }
    EXPECT_EQ(fulltext::PendingWordChanges(Path(), QStringLiteral("NotesDict.DB")), 1);
    EXPECT_EQ(difference(), QString());
}

}  // namespace
