// Regions: a frame around components of a band that stretches with them, continues with an
// overflowing memo on the next pages, and streams its components as its children.

#include "report/model/region.h"

#include "report/model/band_classes.h"
#include "report/model/engine.h"
#include "report/model/errors.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/report_names.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/model/text_layout.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"


#include <QFile>
#include "test_paths.h"

using namespace reporttest;

namespace {

// A report whose detail band holds a region with a caption label and a long stretching memo. The
// form comes first because members are initialised in the order of declaration and the others take
// its address.
struct RegionReport {
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    TppRegion* region = nullptr;
    TppMemo* memo = nullptr;

    RegionReport() {
        report->SetName("rptRegion");
        detail->SetName("ppDetailBand1");
        detail->SetReport(report);
        detail->SetmmHeight(40000);
        region = place<TppRegion>(detail, "ppFrame", 0, 2000, 30000, 160000);
        region->SetmmOverFlowOffset(1000);
        auto* label = place<TppLabel>(detail, "ppCaption", 5000, 3000, 5000, 100000);
        label->SetCaption("GNU General Public License");
        // Added before the memo, so the label is object 0 of the region and the memo object 1.
        region->AddObject(label);
        memo = place<TppMemo>(detail, "ppText", 5000, 10000, 15000, 150000);
        // Set before the memo joins the region, since joining is the moment at which the region
        // takes over the stretching.
        memo->SetStretch(true);
        memo->SetmmOverFlowOffset(8000);
        QFile f(QStringLiteral(TEST_DATA_DIR "/gpl3_opening.txt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        memo->SetText(QString::fromUtf8(f.readAll()));
        // Shows that the region does not stretch with only the label in it, so the later check
        // that it does must be the memo's doing.
        EXPECT_FALSE(region->Stretch());
        region->AddObject(memo);
    }
    // Runs before the members are destroyed, so the report goes while the form that owns it still
    // exists.
    ~RegionReport() { delete report; }
};

TEST_F(ReportTest, a_region_holds_its_components_across_pages_and_frames_them) {
    RegionReport r;
    EXPECT_TRUE(r.region->Stretch());  // a stretching memo makes the region stretch
    EXPECT_EQ(r.region->ObjectCount(), 2);
    EXPECT_EQ(r.memo->ComponentParent(), r.region);

    std::vector<QString> dumps;
    QStringList memoLines;
    int captions = 0;
    // Called for each page as it is finished; what it gathers is compared after the run, once all
    // the pages are in.
    r.report->OnPageReceived = [&](TppPage& page) {
        dumps.push_back(dumpPage(r.report, page));
        const TppDrawShape* frame = nullptr;
        const TppDrawText* text = nullptr;
        for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
            TppDrawCommand* c = page.GetDrawCommand(i);
            if (auto* s = qobject_cast<TppDrawShape*>(c)) frame = s;
            if (auto* t = qobject_cast<TppDrawText*>(c)) {
                // The label and the memo both arrive as TppDrawText, so IsMemo tells them apart.
                // The memo's lines are collected in page order.
                if (t->IsMemo()) {
                    text = t;
                    memoLines << t->WrappedText();
                } else if (t->Text() == QLatin1String("GNU General Public License")) {
                    ++captions;
                }
            }
        }
        // A failure here leaves only this handler, not the whole test; it keeps the lines below
        // from using a null pointer.
        ASSERT_TRUE(frame && text);
        // The frame lies behind the text and holds it.
        EXPECT_LE(frame->Top(), text->Top());
        // Allows the frame to end up to 100 thousandths, a tenth of a millimetre, above the bottom
        // of the text.
        EXPECT_GE(frame->Top() + frame->Height(), text->Top() + text->Height() - 100);
    };
    TppPageRequest request;
    request.SetPageSetting(TppPageSettingType::psAll);
    r.report->RequestPages(&request);
    // With a single page the memo would not have overflowed and the test would say nothing about
    // continuing.
    ASSERT_GE(dumps.size(), 2u);
    EXPECT_EQ(captions, int(dumps.size()));  // the region's caption prints again on every page
    QStringList whole;
    int pos = 0;
    QString text = r.memo->Text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Wraps the whole text at the memo's width in a rectangle too tall to run out. The lines
    // gathered from the pages must equal this list, so none is lost, repeated or wrapped
    // differently at a page break.
    ppWordWrap(text, QRect(0, 0, r.memo->mmWidth(), 100000000), *r.memo->Font(), 0, false, whole, nullptr, nullptr, pos, false);
    EXPECT_EQ(memoLines, whole);

    QString all;
    for (const QString& d : dumps) all += d;
    expectGolden(all, QStringLiteral("region_across_pages.pages"));
}

TEST_F(ReportTest, a_region_streams_its_components_as_children) {
    RegionReport r;
    const QByteArray binary = stream::WriteComponent(*r.detail);
    auto read = stream::ReadComponent(binary);
    auto* copy = dynamic_cast<TppBand*>(read.get());
    ASSERT_TRUE(copy);
    // The band counts the region, the label and the memo alike, although the region holds the last
    // two itself; hence 3 here and 2 for the region.
    ASSERT_EQ(copy->ObjectCount(), 3);
    auto* region = qobject_cast<TppRegion*>(copy->Objects(0));
    ASSERT_TRUE(region);
    EXPECT_EQ(region->ObjectCount(), 2);
    // Object 2 is the memo, and its link has to lead to the region in the copy, not to the
    // original one.
    EXPECT_EQ(copy->Objects(2)->Region(), region);
    EXPECT_EQ(stream::WriteComponent(*copy), binary);

    // Moving the region to another band takes its components along.
    auto* other = new TppSummaryBand(&r.form);
    other->SetReport(r.report);
    // Only the region is moved. Its two components follow, so the new band has 3 objects and the
    // old one none, and the memo still belongs to the region.
    r.region->SetBand(other);
    EXPECT_EQ(other->ObjectCount(), 3);
    EXPECT_EQ(r.detail->ObjectCount(), 0);
    EXPECT_EQ(r.memo->Region(), r.region);
}

TEST_F(ReportTest, shift_anchors_never_loop_and_a_region_never_follows_its_own_content) {
    RegionReport r;
    // Outside the region: the terms shift below the notice, the warranty below the terms.
    auto* notice = place<TppMemo>(r.detail, "ppNotice", 0, 33000, 4000, 90000);
    auto* terms = place<TppMemo>(r.detail, "ppTerms", 0, 38000, 4000, 90000);
    auto* warranty = place<TppMemo>(r.detail, "ppWarranty", 100000, 38000, 4000, 90000);
    auto* caption = qobject_cast<TppLabel*>(r.region->Objects(0));
    ASSERT_TRUE(caption);
    // Builds the chain warranty, terms, notice, each one shifting relative to the next; the cases
    // below depend on it.
    terms->SetShiftRelativeTo(notice);
    warranty->SetShiftRelativeTo(terms);

    const struct {
        TppStretchable* component;
        TppStretchable* candidate;
        bool valid;
    } cases[] = {
        {notice, nullptr, true},      {notice, notice, false},    // none; never itself
        {notice, terms, false},       {notice, warranty, false},  // directly, and through a chain
        {terms, notice, true},        {warranty, notice, true},   //
        {r.region, r.memo, false},    {r.region, notice, true},   // its own content; another one
        {r.memo, r.region, true},     {notice, r.region, true},   //
        {r.memo, warranty, true},     {warranty, r.memo, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.component->Name() + " / " + (c.candidate ? c.candidate->Name() : "none")).toStdString());
        EXPECT_EQ(ppIsValidShiftAnchor(c.component, c.candidate), c.valid);
        TppStretchable* before = c.component->ShiftRelativeTo();
        // Valid pairs are only asked about, never set, because setting them would change the chain
        // that the later cases and the stream below rely on.
        if (c.valid) continue;
        // Setting an invalid anchor is refused with "Cyclic assignment..." and changes nothing.
        EXPECT_THROW(c.component->SetShiftRelativeTo(c.candidate), EInvalidPropertyError);
        EXPECT_EQ(c.component->ShiftRelativeTo(), before);
    }

    // The shift dialog's list: the band's stretchables that are valid anchors; a component
    // that is no stretchable may take any of them.
    const struct {
        TppComponent* asker;
        // For the notice the terms and the warranty are missing because both already follow it,
        // the warranty through the terms. The region lacks only its own memo.
        QStringList names;
    } lists[] = {
        {notice, {"ppFrame", "ppText"}},
        {r.region, {"ppNotice", "ppTerms", "ppWarranty"}},
        {warranty, {"ppFrame", "ppText", "ppNotice", "ppTerms"}},
        {caption, {"ppFrame", "ppText", "ppNotice", "ppTerms", "ppWarranty"}},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.asker->Name().toStdString());
        QStringList names;
        ppGetShiftAnchorNames(l.asker, names, false);
        QStringList expected = l.names;
        QStringList sortedNames = names;
        // Both lists are sorted because the order of the names is not what is being checked.
        expected.sort();
        sortedNames.sort();
        EXPECT_EQ(sortedNames, expected);
        QStringList descriptions;
        ppGetShiftAnchorNames(l.asker, descriptions, true);
        // Names and descriptions must have the same length and order, since the loop pairs them by
        // index.
        ASSERT_EQ(descriptions.size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            EXPECT_TRUE(descriptions[i].startsWith(r.detail->Owner()->findChild<TppComponent*>(names[i])->UserName()));
    }

    // A stream that closes the loop (the notice below the warranty) still opens: the link
    // read last, which would close it, is left out; the others are kept.
    const QString text = QString::fromUtf8(stream::ObjectBinaryToText(stream::WriteComponent(*r.detail)));
    // The inserted line has to use the line ending of the generated text, or the search for the
    // object's first line finds nothing.
    const QString eol = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString noticeObject = QStringLiteral("  object ppNotice: TppMemo") + eol;
    const QString edited = QString(text).replace(noticeObject, noticeObject + QStringLiteral("    ShiftRelativeTo = ppWarranty") + eol);
    // replace returns the text unchanged when it finds no match; the test would then read a stream
    // without a loop and prove nothing.
    ASSERT_NE(edited, text);
    // Declared outside the ASSERT_NO_THROW statement so that the component is still there for the
    // checks.
    std::unique_ptr<stream::Component> read;
    ASSERT_NO_THROW(read = stream::ReadComponent(stream::ObjectTextToBinary(edited.toUtf8())));
    auto* copy = dynamic_cast<TppBand*>(read.get());
    ASSERT_TRUE(copy);
    // Gives null both for a name that is not found and for a component that is no stretchable, so
    // the assertion below covers both.
    const auto named = [&](const char* aName) {
        for (int i = 0; i < copy->ObjectCount(); ++i)
            if (copy->Objects(i)->Name() == QLatin1String(aName)) return qobject_cast<TppStretchable*>(copy->Objects(i));
        return static_cast<TppStretchable*>(nullptr);
    };
    ASSERT_TRUE(named("ppNotice") && named("ppTerms") && named("ppWarranty"));
    // The stream now asks for notice to warranty, terms to notice and warranty to terms. The first
    // two form no loop and are kept; the third would close it, so the warranty ends up with no
    // anchor.
    EXPECT_EQ(named("ppNotice")->ShiftRelativeTo(), named("ppWarranty"));
    EXPECT_EQ(named("ppTerms")->ShiftRelativeTo(), named("ppNotice"));
    EXPECT_EQ(named("ppWarranty")->ShiftRelativeTo(), nullptr);
}

}  // namespace
