/*
 * Saves numbered pages of label state through the report's cache manager and checks what is
 * restored, how large the streams grow and which temporary files exist. Labels with the same
 * record size share one stream, and each label's state encodes page and label index, so a restored
 * value tells which record was read. A cacheable must be in place before the manager's Reset to
 * take part, which is why the fixture attaches its labels first and resets last. The later tests
 * lower the memory limit or refuse writes to force the move from memory to files.
 */
#include "report/model/cache_manager.h"

#include "report/model/band_classes.h"
#include "report/model/cache_stream.h"
#include "report/model/custom_engine.h"
#include "report/model/engine.h"
#include "report/model/errors.h"
#include "report/model/report.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

using namespace reporttest;

namespace {

/// A label with a record of a chosen size whose first four bytes hold `state`.
class TppStateLabel : public TppLabel {
public:
    // The record size must be at least four, since the state is copied into a buffer of that
    // length. It also decides which stream the label shares.
    TppStateLabel(TComponent* owner, int recordSize) : TppLabel(owner), m_size(recordSize) {}
    int CacheRecordSize() const override { return m_size; }
    void SaveToCache(int aPageNo) override {
        QByteArray r(m_size, '\0');
        memcpy(r.data(), &state, sizeof state);
        WriteCacheRecord(aPageNo, r);
    }
    void RestoreFromCache(int aPageNo) override {
        // The buffer starts with the current state, and the state is overwritten only if a record
        // was read. A missing page therefore leaves the label as it was, which the tests use to
        // detect one.
        QByteArray r(m_size, '\0');
        memcpy(r.data(), &state, sizeof state);
        if (ReadCacheRecord(aPageNo, r)) memcpy(&state, r.constData(), sizeof state);
    }
    qint32 state = 0;

private:
    int m_size;
};

struct CacheFixture {
    TComponent form;
    QTemporaryDir temp;
    TppReport* report = new TppReport(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    std::vector<TppStateLabel*> labels;
    // Initialised from report, so it has to stay declared after it.
    TppCacheManager* cache = report->CacheManager();

    CacheFixture(std::initializer_list<int> sizes) {
        detail->SetReport(report);
        for (int size : sizes) {
            auto* l = new TppStateLabel(&form, size);
            l->SetBand(detail);
            labels.push_back(l);
        }
        // The folder is set and the labels are attached before Reset, which takes up the
        // cacheables present at that moment.
        cache->SetTempFolder(temp.path());
        cache->Reset();
    }
    int streamSize(int label) const { return int(labels.at(size_t(label))->CacheStream()->Size()); }
    /// Saves page p with every label's state p * 10 + its index.
    void savePage(int page) {
        // Page 17 gives label 1 the value 171. With fewer than ten labels no two records hold the
        // same value.
        for (size_t i = 0; i < labels.size(); ++i) labels[i]->state = page * 10 + int(i);
        cache->SaveToCache(page);
    }
    QStringList filesLeft() const { return QDir(temp.path()).entryList(QDir::Files); }
    /// Bytes one page takes over all streams, and the number of streams.
    int bytesPerPage() const {
        // Goes through everything the manager holds, not just the fixture's labels, so a limit
        // built from it counts in real pages.
        int n = 0;
        for (int i = 0; i < cache->CacheableCount(); ++i) n += cache->Cacheables(i)->CacheRecordSize();
        return n;
    }
    int streamCount() const {
        QSet<int> sizes;
        // Cacheables with an empty record are left out, as they need no stream.
        for (int i = 0; i < cache->CacheableCount(); ++i)
            if (cache->Cacheables(i)->CacheRecordSize() > 0) sizes.insert(cache->Cacheables(i)->CacheRecordSize());
        return int(sizes.size());
    }
};

}  // namespace

TEST_F(ReportTest, each_record_size_has_one_stream_with_one_record_per_cacheable_and_page) {
    CacheFixture f({24, 24, 24, 20});
    f.savePage(0);
    // Three records of 24 bytes share a stream, 72 in all; the single 20-byte record has one to
    // itself.
    EXPECT_EQ(f.streamSize(0), 72);
    EXPECT_EQ(f.streamSize(3), 20);
    EXPECT_EQ(f.labels[2]->CachePosition(), 2);
    EXPECT_EQ(f.labels[0]->CacheCount(), 3);
    EXPECT_EQ(f.labels[3]->CacheCount(), 1);
    f.savePage(1);
    f.savePage(2);
    f.cache->RestoreFromCache(1);
    EXPECT_EQ(f.labels[2]->state, 12);
    EXPECT_EQ(f.labels[3]->state, 13);

    // Drops page 1 and everything after it, so one page of 72 bytes is left.
    f.cache->Truncate(1);
    EXPECT_EQ(f.streamSize(0), 72);
    EXPECT_EQ(f.cache->HighestPage(), 0);
    // No saved page yields -1, so any record that is read would show.
    for (auto* l : f.labels) l->state = -1;
    f.cache->RestoreFromCache(2);
    f.cache->RestoreFromCache(1);
    EXPECT_EQ(f.labels[0]->state, -1);  // never written again: buffers unchanged
    f.cache->RestoreFromCache(0);
    EXPECT_EQ(f.labels[1]->state, 1);
}

// The engine's run state at each page's end reads back as it was saved: whether the data
// is finished (a flag near the record's start) and the page count (a value after six others).
TEST_F(ReportTest, the_engine_state_saved_at_a_page_end_reads_back_as_it_was) {
    CacheFixture f({24});
    auto* engine = qobject_cast<TppEngine*>(f.report->Engine());
    ASSERT_NE(engine, nullptr);
    ASSERT_FALSE(engine->PageCountKnown());
    // The count differs from page to page, so a restore that takes the wrong record is noticed.
    engine->SetAbsolutePageCount(2);
    f.savePage(1);
    engine->SetAbsolutePageCount(7);
    engine->PageLimitReached();  // the data ends here
    f.savePage(2);
    const struct {
        int page;
        bool dataFinished;
        int pageCount;
    } cases[] = {{1, false, 2}, {2, true, 7}, {1, false, 2}};
    // Returning to page 1 at the end shows that a restore also clears the finished flag, not just
    // sets it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        f.cache->RestoreFromCache(c.page);
        EXPECT_EQ(engine->DataFinished(), c.dataFinished);
        EXPECT_EQ(engine->AbsolutePageCount(), c.pageCount);
        EXPECT_EQ(f.labels[0]->state, c.page * 10);
    }
}

TEST_F(ReportTest, a_page_saved_beyond_the_end_leaves_the_pages_before_it_unwritten) {
    CacheFixture f({24});
    f.savePage(3);
    // Page 1 would have held 10, and a gap read as zeros would give 0; 7 is neither, so it
    // survives only if nothing is read.
    f.labels[0]->state = 7;
    f.cache->RestoreFromCache(1);
    EXPECT_EQ(f.labels[0]->state, 7);
    f.cache->RestoreFromCache(3);
    EXPECT_EQ(f.labels[0]->state, 30);
}

TEST_F(ReportTest, a_cacheable_added_after_init_waits_for_the_next_reset) {
    CacheFixture f({24});
    auto* late = new TppStateLabel(&f.form, 24);
    late->SetBand(f.detail);
    f.savePage(0);
    // Saving skips the late label altogether: it has no stream until the next Reset, after which
    // two records make 48 bytes.
    EXPECT_EQ(late->CacheStream(), nullptr);
    f.cache->Reset();
    f.savePage(0);
    EXPECT_NE(late->CacheStream(), nullptr);
    EXPECT_EQ(f.streamSize(0), 48);
}

TEST_F(ReportTest, the_cache_spills_to_temporary_files_beyond_its_memory_limit_and_memory_stays_flat) {
    CacheFixture f({24, 24, 20});
    f.cache->SetMemoryLimit(f.bytesPerPage() * 40);  // 40 pages in memory
    // Pages 0 to 39 fill the limit exactly, which is still allowed; page 40 is the first to exceed
    // it.
    for (int page = 0; page < 40; ++page) f.savePage(page);
    EXPECT_EQ(f.cache->Mode(), TppCacheManager::smMemory);
    EXPECT_TRUE(f.filesLeft().isEmpty());
    for (int page = 40; page < 2000; ++page) f.savePage(page);
    EXPECT_EQ(f.cache->Mode(), TppCacheManager::smTempFile);
    EXPECT_EQ(f.cache->MemoryUsed(), 0);
    const QStringList files = f.filesLeft();
    ASSERT_EQ(files.size(), f.streamCount());
    for (const QString& name : files) EXPECT_TRUE(name.startsWith("cch")) << name.toStdString();
    // Page 17 was written while the cache was in memory, so this shows that earlier records moved
    // to the files too.
    f.cache->RestoreFromCache(17);
    EXPECT_EQ(f.labels[1]->state, 171);
    f.cache->RestoreFromCache(1999);
    EXPECT_EQ(f.labels[2]->state, 19992);

    f.cache->Reset();  // files stay the storage after a reset, but the old ones are gone
    EXPECT_EQ(f.cache->Mode(), TppCacheManager::smTempFile);
    f.savePage(0);
    EXPECT_EQ(f.filesLeft().size(), f.streamCount());
    // Deleting the report takes its cache and files along. From here on only the temporary folder
    // may be used, since f.report and f.cache point to freed objects.
    delete f.report;
    EXPECT_TRUE(f.filesLeft().isEmpty());
}

TEST_F(ReportTest, a_failing_write_in_file_mode_stops_the_job_and_leaves_no_files) {
    static const struct {
        const char* name;
        int failFrom;  ///< the first write (counted from 1) that fails; later ones fail too
        bool memoryFails;
    } cases[] = {
        {"the disk fills while in memory, then the files fail too", 5, true},
        {"the files fail right after the switch", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFixture f({24, 20});
        // Room for three pages, so the second case, whose memory writes all succeed, reaches the
        // files by exceeding the limit.
        f.cache->SetMemoryLimit(f.bytesPerPage() * 3);
        int fileWrites = 0;
        int memoryWrites = 0;
        // File and memory writes are counted separately. With failFrom at 5, four file writes pass
        // and the fifth fails; in that case the third memory write is refused first, which forces
        // the switch to files.
        f.cache->WriteAllowed = [&](const report::CacheStream& s) {
            if (s.IsFile()) return ++fileWrites < c.failFrom;
            return !c.memoryFails || ++memoryWrites < 3;
        };
        f.cache->Reset();
        f.report->Engine()->SetBusy(true);
        try {
            // Far more pages than either case can store, so finishing the loop means that the
            // error never came.
            for (int page = 0; page < 50; ++page) f.savePage(page);
            FAIL() << "no error";
        } catch (const EPrintError& e) {
            EXPECT_EQ(e.Message(), "Not enough disk space to print report.");
        }
        EXPECT_TRUE(f.report->Engine()->Cancelled());
        EXPECT_TRUE(f.filesLeft().isEmpty()) << f.filesLeft().join(",").toStdString();
        // After the failure the manager has let go of its cacheables as well as its files.
        EXPECT_EQ(f.cache->CacheableCount(), 0);
    }
}
