// Random edits of an indexed table, each followed by every kind of search through a searcher
// that keeps its own links and word cache, checked against a scan of the table's rows. A
// searcher that kept the record range, the word sets or the existing records of an earlier
// search answered wrongly here (30470 "Decompress buffer too small" once a record was added
// past the range it kept, and "not" searches without the new record). The bigger sweep is
// the bench target dossara_fulltext_edit_sweep_bench.

#include "fulltext/testsupport/edit_sequence.h"

#include "testsupport/temp_folder.h"

#include <gtest/gtest.h>

namespace {

struct Run {
    unsigned seed;
    bool refreshEach;  ///< the index properties read again before each search, as the quick search does
};

class EditSequence : public testsupport::TempFolder, public ::testing::WithParamInterface<Run> {};

TEST_P(EditSequence, every_kind_of_search_answers_as_the_records_say_after_every_edit) {
    const fulltext::testing::EditSequenceResult r =
        fulltext::testing::RunEditSequence(Path(), GetParam().seed, 30, 30, GetParam().refreshEach);
    EXPECT_TRUE(r.firstDifference.isEmpty()) << r.firstDifference.toStdString();
    EXPECT_EQ(r.edits, 30);
    // The updater keeps the word counts current through every kind of edit, so most ranks
    // come from them (searches whose words come from a scan of the word table read the
    // records).
    EXPECT_GE(r.countedFromCache, r.searches / 2) << "of " << r.searches;
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditSequence,
                         ::testing::Values(Run{1, false}, Run{2, true}, Run{3, false}),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             return "seed" + std::to_string(info.param.seed) + (info.param.refreshEach ? "_refreshed" : "");
                         });

}  // namespace
