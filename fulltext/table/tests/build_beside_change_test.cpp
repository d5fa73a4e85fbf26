// An index build and another writer's change of the word table just after the build installs
// it: the change lands before the build writes the word counts and pair signatures beside the
// table. Those were read from the records before the change, so they must not be stamped as
// the table after it (a search would take a record's old pairs for its new text); they stay
// distrusted until made again. Without a change in between they are trusted as before.
//
// Cases: no change in between | an edit of a record's title | a new record | a deleted record.
// Left out: changes during the build itself (the old word table is held alone then, and the
// writer is refused), and builds of a part of the segments (they keep no signatures).

#include "fulltext/table/count_cache.h"
#include "fulltext/table/word_table_build.h"
#include "fulltext/testsupport/index_fixture.h"

#include <gtest/gtest.h>

using namespace fulltext::testing;

namespace {

class BuildBesideChange : public IndexFixture {};

enum class Between { Nothing, EditTitle, Insert, Delete };

TEST_F(BuildBesideChange, counts_written_after_another_change_are_not_trusted_as_the_changed_table) {
    struct Case {
        Between between;
        const char* name;
    };
    static const Case cases[] = {
        {Between::Nothing, "no change between the install and the counts"},
        {Between::EditTitle, "a title edited between the install and the counts"},
        {Between::Insert, "a record added between the install and the counts"},
        {Between::Delete, "a record deleted between the install and the counts"},
    };
    const QString dict = QDir(Path()).filePath(QStringLiteral("NotesDict.DB"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        CreateRecords(40);
        Build();
        bool changed = false;
        // The build is built again; the moment it has left the build (the new table installed
        // and let go) and not yet written the counts, the other writer's change.
        Build(0, [&](TtsMake& maker, TtsMakeWordsTableLink&) {
            maker.OnStateChange = [&](QObject*, TEngineStates now) {
                if (now != TEngineStates{} || changed || c.between == Between::Nothing) return;
                changed = true;
                auto x = OpenIndexed();
                if (c.between == Between::Insert) {
                    x->table.Append();
                    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(41);
                    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("alpha beta gamma delta"));
                    x->table.FieldByName(QStringLiteral("Body"))->SetAsString(QStringLiteral("gamma delta alpha beta"));
                    x->table.Post();
                    return;
                }
                ASSERT_TRUE(x->table.FindKey({17}));
                if (c.between == Between::Delete) {
                    x->table.Delete();
                    return;
                }
                x->table.Edit();
                x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("gamma alpha delta beta omega"));
                x->table.Post();
            };
        });
        EXPECT_EQ(changed, c.between != Between::Nothing);
        ExpectIndexMatchesRecords(MinRecord());
        // The counts and pairs beside the table agree with a fresh build, or are distrusted.
        EXPECT_EQ(fulltext::WordTableDifference(Path(), QStringLiteral("Notes.DB"), QStringLiteral("NotesDict.DB"),
                                                {QStringLiteral("Title"), QStringLiteral("Body")}, MinRecord()),
                  QString());
        db::Table words;
        words.SetDatabaseName(Path());
        words.SetTableName(QStringLiteral("NotesDict.DB"));
        words.Open();
        EXPECT_EQ(fulltext::CountCache::CurrentAfresh(words), c.between == Between::Nothing);
        EXPECT_EQ(fulltext::CountCache::For(dict)->Current(words), c.between == Between::Nothing);
    }
}

}  // namespace
