/*
 * Checks how a publisher stands between a report that makes pages and the devices that output
 * them. A job starts from RequestPages on a device or Publish on the publisher. It raises
 * OnPageRequest, where a fake report generates pages from page 1 and hands each back to the
 * publisher, which passes them to its devices. The recording devices keep the numbers and texts of
 * the pages they output, and the report counts its runs, so a test can tell a page from the cache
 * from one made anew. Settings are made on a device's page request before the job starts.
 */
#include "report/output/publisher.h"
#include "testsupport/qt_printers.h"

#include "report/output/tests/recording_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using outputtest::FakeReport;
using outputtest::RecordingDevice;

/// A publisher whose page requests go to a fake report.
struct Job {
    explicit Job(int pages) : report(pages) {
        // The handler captures this, so a Job must stay where it was built: in a copied or moved
        // one it would still reach the old report and publisher.
        publisher.OnPageRequest = [this](TppPublisher*, TppPageRequest* r) { report.GeneratePages(*r, publisher); };
    }
    FakeReport report;
    TppPublisher publisher;
};

// The fields from setting to pageRange are copied to the device's page request, and expected lists
// the pages it should output. In the cases below a pageRange of 0 filters nothing, 1 keeps odd
// pages and 2 keeps even ones.
struct RequestCase {
    const char* what;
    TppPageSettingType setting;
    int pageRequested;
    QStringList pageList;
    int pageRange;
    std::vector<int> expected;
};

TEST(Publisher, page_requests_are_answered_through_the_publisher) {
    static const RequestCase cases[] = {
        {"all pages", TppPageSettingType::psAll, 1, {}, 0, {1, 2, 3, 4, 5}},
        {"one page", TppPageSettingType::psSinglePage, 3, {}, 0, {3}},
        {"a page beyond the end shows the last", TppPageSettingType::psSinglePage, 50, {}, 0, {5}},
        {"page 0 shows page 1", TppPageSettingType::psSinglePage, 0, {}, 0, {1}},
        {"a page list", TppPageSettingType::psPageList, 1, {"2", "4"}, 0, {2, 4}},
        {"a page list of even pages filtered to odd ones", TppPageSettingType::psPageList, 1, {"2", "4"}, 1, {}},
        {"even pages", TppPageSettingType::psAll, 1, {}, 2, {2, 4}},
        {"odd pages", TppPageSettingType::psAll, 1, {}, 1, {1, 3, 5}},
        {"the first page", TppPageSettingType::psFirstPage, 1, {}, 0, {1}},
        {"the last page", TppPageSettingType::psLastPage, 1, {}, 0, {5}},
        {"a page range is never met", TppPageSettingType::psPageRange, 1, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new job for each case keeps the run count at 1 and carries no pages over.
        Job job(5);
        RecordingDevice device;
        device.PageRequest()->SetPageSetting(c.setting);
        device.PageRequest()->SetPageRequested(c.pageRequested);
        device.PageRequest()->SetPageList(c.pageList);
        device.PageRequest()->SetPageRange(c.pageRange);
        device.SetPublisher(&job.publisher);
        device.RequestPages();
        EXPECT_EQ(device.pages, c.expected);
        EXPECT_FALSE(device.Busy());
        // The report runs once even where no page is expected, as for the list 2 and 4 filtered to
        // odd pages.
        EXPECT_EQ(job.report.generations, 1);
    }
}

TEST(Publisher, requests_of_several_devices_are_merged_and_each_gets_its_pages) {
    Job job(6);
    RecordingDevice third, fifth;
    third.PageRequest()->SetPageSetting(TppPageSettingType::psSinglePage);
    third.PageRequest()->SetPageRequested(3);
    fifth.PageRequest()->SetPageSetting(TppPageSettingType::psSinglePage);
    fifth.PageRequest()->SetPageRequested(5);
    third.SetPublisher(&job.publisher);
    fifth.SetPublisher(&job.publisher);
    TppPageRequest merged;
    // This replaces the handler Job installed, so it has to call GeneratePages itself or no device
    // would get a page.
    job.publisher.OnPageRequest = [&](TppPublisher*, TppPageRequest* r) {
        merged.Assign(r);
        job.report.GeneratePages(*r, job.publisher);
    };
    job.publisher.Publish();
    EXPECT_EQ(merged.PageSetting(), TppPageSettingType::psPageList);
    EXPECT_EQ(merged.PageList(), (QStringList{"3", "5"}));
    // Each device outputs just its own page, although the merged request asks for both.
    EXPECT_EQ(third.pages, std::vector<int>{3});
    EXPECT_EQ(fifth.pages, std::vector<int>{5});
    // The fake report sets the page count only on its last page, here 6, so page 3 is drawn with a
    // count of 0.
    EXPECT_EQ(third.texts, QStringList({"Line 3 of the run", "Page 3 of 0"}));
    EXPECT_EQ(job.report.generations, 1);
}

TEST(Publisher, cached_pages_serve_a_later_job_without_asking_the_report) {
    Job job(5);
    job.publisher.SetCachePages(true);
    RecordingDevice preview;
    preview.SetPublisher(&job.publisher);
    preview.RequestPages();
    ASSERT_EQ(job.report.generations, 1);
    EXPECT_EQ(job.publisher.CachedPageCount(), 5);
    EXPECT_TRUE(job.publisher.PageCountKnown());
    // The page counts of the pages cached before the last page are patched.
    EXPECT_EQ(job.publisher.GetCachedPage(3)->AbsolutePageCount(), 5);

    RecordingDevice printer;
    printer.SetPublisher(&job.publisher);
    preview.SetActive(false);
    printer.RequestPages();
    EXPECT_EQ(printer.pages, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(job.report.generations, 1);
    // Page 3 was generated with the text "Page 3 of 0"; the cached copy was updated when page 5
    // brought the count.
    EXPECT_TRUE(printer.texts.contains("Page 3 of 5"));

    // Without page 1 in the cache the request goes to the report again.
    job.publisher.InvalidatePages();
    // The device appends to pages, so without clearing, the five pages of the job before would be
    // counted too.
    printer.pages.clear();
    printer.RequestPages();
    EXPECT_EQ(job.report.generations, 2);
    EXPECT_EQ(printer.pages.size(), 5u);
}

TEST(Publisher, pages_that_are_not_final_or_passed_over_are_never_cached) {
    Job job(4);
    job.publisher.SetCachePages(true);
    RecordingDevice screen;
    screen.requiresFinal = false;
    screen.PageRequest()->SetPageSetting(TppPageSettingType::psSinglePage);
    screen.PageRequest()->SetPageRequested(3);
    screen.SetPublisher(&job.publisher);
    screen.RequestPages();
    // Pages 1 and 2 are generated on the way to page 3 but marked as passed over, so page 3 alone
    // is cached.
    EXPECT_EQ(job.publisher.CachedPageCount(), 1);
    EXPECT_NE(job.publisher.GetCachedPage(3), nullptr);

    // Page 3 is still cached from the first half and would spoil the count of 0 expected at the
    // end.
    job.publisher.Reset();
    job.report.finalPages = false;
    screen.PageRequest()->SetPageSetting(TppPageSettingType::psAll);
    screen.pages.clear();
    screen.RequestPages();
    EXPECT_EQ(screen.pages.size(), 4u);
    EXPECT_EQ(job.publisher.CachedPageCount(), 0);
}

TEST(Publisher, a_later_page_count_patches_cached_pages_and_their_page_count_texts) {
    TppPublisher publisher;
    publisher.SetCachePages(true);
    auto makePage = [](int no, int count, bool last) {
        auto page = std::make_unique<TppPage>();
        page->SetAbsolutePageNo(no);
        page->SetAbsolutePageCount(count);
        page->SetPageNo(no);
        page->SetPageCount(count);
        page->SetLastPage(last);
        page->SetFinal(true);
        auto* var = new TppDrawVar;
        var->SetVarType(TppVarType::vtPageSetDesc);
        var->SetPage(page.get());
        // The text is built from the page's numbers, so this comes after SetPage and after the
        // counts are set.
        var->UpdatePageCountText();
        return page;
    };
    // The page made here is freed at the end of the statement, so the cached page has to be the
    // publisher's own.
    publisher.ReceivePage(*makePage(3, 0, false));
    // This pointer is read again after page 9 arrives, so the cached page must be patched in
    // place; replacing it would leave the pointer dangling.
    auto* cached = qobject_cast<TppDrawVar*>(publisher.GetCachedPage(3)->GetDrawCommand(0));
    EXPECT_EQ(cached->Text(), "Page 3 of 0");
    publisher.ReceivePage(*makePage(9, 9, true));
    EXPECT_EQ(publisher.GetCachedPage(3)->AbsolutePageCount(), 9);
    EXPECT_EQ(publisher.GetCachedPage(3)->PageCount(), 9);
    EXPECT_EQ(cached->Text(), "Page 3 of 9");
    EXPECT_EQ(publisher.PageCount(), 9);
}

TEST(Publisher, of_two_exclusive_devices_only_the_last_attached_takes_part) {
    Job job(2);
    RecordingDevice first, second;
    for (RecordingDevice* d : {&first, &second}) {
        d->SetExclusive(true);
        d->SetExclusiveGroup(QStringLiteral("Printers"));
    }
    // The two group names differ only in case and must still count as one group.
    second.SetExclusiveGroup(QStringLiteral("printers"));
    first.SetPublisher(&job.publisher);
    second.SetPublisher(&job.publisher);
    EXPECT_EQ(job.publisher.DeviceCount(), 1);
    job.publisher.Publish();
    EXPECT_TRUE(first.pages.empty());
    EXPECT_EQ(second.pages, (std::vector<int>{1, 2}));

    // Detaching the second device lets the first take part again without being attached anew.
    second.SetPublisher(nullptr);
    ASSERT_EQ(job.publisher.DeviceCount(), 1);
    EXPECT_EQ(job.publisher.Device(0), &first);
    job.publisher.Publish();
    EXPECT_EQ(first.pages, (std::vector<int>{1, 2}));
}

TEST(Publisher, a_freed_device_leaves_the_publisher_and_a_freed_publisher_its_devices) {
    TppPublisher publisher;
    auto device = std::make_unique<RecordingDevice>();
    device->SetPublisher(&publisher);
    RecordingDevice other;
    other.SetPublisher(&publisher);
    EXPECT_EQ(publisher.DeviceCount(), 2);
    device.reset();
    EXPECT_EQ(publisher.DeviceCount(), 1);
    EXPECT_TRUE(publisher.HasOnlyScreenDevices() == false);

    int changes = 0;
    auto owned = std::make_unique<TppPublisher>();
    RecordingDevice attached;
    attached.OnPublisherChange = [&](TppDevice*) { ++changes; };
    attached.SetPublisher(owned.get());
    owned.reset();
    EXPECT_EQ(attached.Publisher(), nullptr);
    // One change is the attaching, the other the publisher's destruction, which also clears the
    // device's pointer.
    EXPECT_EQ(changes, 2);
}

TEST(Publisher, every_device_ends_its_job_when_one_fails_to_and_the_failure_reaches_the_caller) {
    // A file device whose disk is full fails its EndJob; the devices beside it still end
    // theirs (a printer's job sent, a screen's pages shown), whichever of them comes first.
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        // The job is declared before the devices, so they are destroyed first, while their
        // publisher still exists.
        Job job(2);
        RecordingDevice devices[3];
        int ended[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            devices[i].requiresFinal = false;
            // The index and the failing number are captured by value, since the handler runs after
            // this loop has moved on.
            devices[i].OnEndJob = [&ended, i, failing](TppDevice*) {
                // Counting comes before the throw, so the failing device's end is counted as well.
                ++ended[i];
                if (i == failing) throw std::runtime_error("There is not enough space on the disk.");
            };
            devices[i].SetPublisher(&job.publisher);
        }
        // The job starts from device 0 each time, so with failing at 1 or 2 the exception comes
        // from another device than the one asked.
        EXPECT_THROW(devices[0].RequestPages(), std::runtime_error);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ended[i], 1) << "device " << i;
            EXPECT_FALSE(devices[i].Busy()) << "device " << i;
            EXPECT_EQ(devices[i].pages, (std::vector<int>{1, 2})) << "device " << i;
        }
    }
}

}  // namespace
