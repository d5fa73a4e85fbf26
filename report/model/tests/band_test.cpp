/*
 * Checks how bands and the components on them keep each other consistent: heights, positions,
 * z-order, stretching, data pipelines, export order and sizes taken from the band. Most tests
 * start from a DetailFixture, place components with its add method, change one property and read
 * back what the band or its neighbours did in response. Objects are created with the form as their
 * owner and are not deleted by the tests. The page style test builds its own report, and the
 * palette test works on a registry that outlives it, so it has to put the registered classes back
 * at its end.
 */
#include "report/model/band_classes.h"
#include "report/model/errors.h"

#include "report/model/graphic_components.h"
#include "report/model/palette_registry.h"
#include "report/model/report.h"
#include "report/model/stretchable.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"

#include "platform/stream/object_stream.h"

#include "testsupport/dialog_answerer.h"

using namespace reporttest;

namespace {

// The form is declared first because the initialisers of report and detail take its address. The
// band joins the report before it gets its height of 20000, the value the tests count from.
struct DetailFixture {
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    DetailFixture() {
        detail->SetReport(report);
        detail->SetmmHeight(20000);
    }
    // Height comes before width, as in SetmmBounds: add("ppLow", 0, 15000, 4000, 10000) makes a
    // label 4000 high and 10000 wide. The band is set first, so the bounds are given to a
    // component that already sits in it.
    template <class T>
    T* add(const QString& name, int left, int top, int height, int width) {
        auto* c = new T(&form);
        c->SetName(name);
        c->SetBand(detail);
        c->SetmmBounds(left, top, height, width);
        return c;
    }
};

}  // namespace

TEST_F(ReportTest, band_heights_refuse_what_would_hide_components_or_overflow_the_page) {
    DetailFixture f;
    EXPECT_EQ(TppDetailBand().mmHeight(), 13229);
    auto* low = f.add<TppLabel>("ppLow", 0, 15000, 4000, 10000);
    auto* high = f.add<TppLabel>("ppHigh", 0, 2000, 4000, 10000);
    f.detail->SetmmHeight(0);
    EXPECT_EQ(f.detail->mmHeight(), 20000);  // components inside: refused
    f.detail->SetmmHeight(f.report->PrintableHeight() + 1);
    EXPECT_EQ(f.detail->mmHeight(), 20000);  // a static band must fit the page
    // A dynamic height lifts the page limit, so the value refused just above is now accepted.
    f.detail->SetPrintHeight(TppPrintHeightType::phDynamic);
    f.detail->SetmmHeight(f.report->PrintableHeight() + 1);
    EXPECT_EQ(f.detail->mmHeight(), f.report->PrintableHeight() + 1);
    f.detail->SetPrintHeight(TppPrintHeightType::phStatic);
    f.detail->SetmmHeight(20000);
    // The low label ended at 19000, beyond the new height, and goes from 15000 to 7000. The high
    // one ends at 6000, still fits and stays.
    f.detail->SetmmHeight(12000);  // shrinks by 8000: the low label moves up by that
    EXPECT_EQ(low->mmTop(), 7000);
    EXPECT_EQ(high->mmTop(), 2000);
    f.detail->SetmmHeight(3000);  // moved by -9000 would be negative: stops at 0
    EXPECT_EQ(low->mmTop(), 0);
}

TEST_F(ReportTest, a_zero_height_in_the_designer_shows_the_warning) {
    DetailFixture f;
    DesignerRecorder designer;
    // The previous test had its zero height refused without any message; the designer and the
    // design state set here are what add the warning.
    f.report->SetReportDesigner(&designer);
    f.report->AddState(ppsDesignControl);
    f.add<TppLabel>("ppLabel1", 0, 0, 4000, 10000);
    testsupport::DialogAnswerer answers;
    // The answer is prepared before the height is set, because the message appears inside that
    // call.
    answers.ExpectMessage("Zero height band cannot contain components", ui::Button::Ok);
    f.detail->SetmmHeight(0);
    EXPECT_EQ(f.detail->mmHeight(), 20000);
}

TEST_F(ReportTest, z_order_moves_are_cut_to_the_last_position) {
    DetailFixture f;
    auto* a = f.add<TppLabel>("ppA", 0, 0, 1, 1);
    auto* b = f.add<TppLabel>("ppB", 0, 0, 1, 1);
    auto* c = f.add<TppLabel>("ppC", 0, 0, 1, 1);
    // Position 99 is cut to 2, which turns a, b, c into b, c, a. Sending c to the back gives c, b,
    // a, and bringing it to the front gives b, a, c, so b ends at index 0.
    f.detail->MoveObject(0, 99);
    EXPECT_EQ(f.detail->Objects(2), a);
    c->SendToBack();
    EXPECT_EQ(f.detail->Objects(0), c);
    c->BringToFront();
    EXPECT_EQ(f.detail->Objects(2), c);
    EXPECT_EQ(b->Index(), 0);
}

TEST_F(ReportTest, a_stretchable_builds_the_component_popup_items_and_binds_them_before_they_show) {
    DetailFixture f;
    auto* label = f.add<TppLabel>("ppA", 0, 0, 1, 1);
    auto* region = new TppStretchable(&f.form);
    region->SetBand(f.detail);
    TppPopupMenuItems menu;
    // The 25 is the sort position; it puts Own after mniLine1 and before Position, although it was
    // added before the component's items.
    menu.AddItem(25, "Own", 0, "Own item");  // a subclass's item sorts among the component's
    region->CreatePopupMenu(menu);
    EXPECT_EQ(menu.Names(), (QStringList{"BringToFront", "SendToBack", "mniLine1", "Own", "Position", "Visible"}));
    EXPECT_EQ(menu.ItemByName("BringToFront")->Caption, "Bring to Front");
    EXPECT_TRUE(menu.ItemByName("mniLine1")->IsSeparator());
    EXPECT_EQ(menu.ItemByName("Visible")->LanguageId, 247);
    // Takes the check marks from the component's present state, so it has to run before each
    // showing; the same call further down clears the mark after Visible was clicked.
    region->PopupMenuPopup(menu);
    EXPECT_TRUE(menu.ItemByName("Visible")->Checked);
    // The region joined the band after the label and stands at index 1, so the click moves it to 0
    // and the label up.
    menu.ItemByName("SendToBack")->OnClick();
    EXPECT_EQ(f.detail->Objects(0), region);
    menu.ItemByName("BringToFront")->OnClick();
    EXPECT_EQ(f.detail->Objects(1), region);
    EXPECT_EQ(label->Index(), 0);
    menu.ItemByName("Visible")->OnClick();
    EXPECT_FALSE(region->Visible());
    region->PopupMenuPopup(menu);
    EXPECT_FALSE(menu.ItemByName("Visible")->Checked);
    // The stretchable may grow on a page only while it stretches.
    EXPECT_FALSE(region->CanStretch());
    region->SetStretch(true);
    EXPECT_TRUE(region->CanStretch());
}

TEST_F(ReportTest, a_stretching_component_makes_a_static_band_dynamic) {
    DetailFixture f;
    auto* memo = new TppStretchable(&f.form);
    memo->SetStretch(true);
    // Stretch is already on when the memo joins, so it is the joining that makes the band dynamic.
    memo->SetBand(f.detail);
    EXPECT_EQ(f.detail->PrintHeight(), TppPrintHeightType::phDynamic);
    auto* anchor = new TppStretchable(&f.form);
    anchor->SetBand(f.detail);
    // The memo shifts with the anchor's growth, so the anchor is made to stretch too.
    memo->SetShiftRelativeTo(anchor);
    EXPECT_TRUE(anchor->Stretch());
    // The memo already follows the anchor; the reverse link would close a circle and is refused.
    EXPECT_THROW(anchor->SetShiftRelativeTo(memo), EInvalidPropertyError);
    anchor->SetStretch(false);
    EXPECT_TRUE(anchor->Stretch());  // refused while the memo shifts below it
}

TEST_F(ReportTest, components_stay_inside_their_band_and_follow_its_kind) {
    DetailFixture f;
    auto* label = f.add<TppLabel>("ppLabel1", 0, 0, 4000, 10000);
    label->SetmmLeft(f.detail->mmWidth() + 5000);
    // The limit is the band's full width, not less the label's own width, so the left edge may lie
    // on the band's right edge.
    EXPECT_EQ(label->mmLeft(), f.detail->mmWidth());
    label->SetmmTop(-10);
    EXPECT_EQ(label->mmTop(), 0);
    EXPECT_EQ(label->BandType(), TppBandType::btDetail);
    EXPECT_EQ(label->GroupNo(), -1);

    // The label stores a BandType of its own, but after reading it has to report the kind of the
    // band that holds it.
    const QByteArray text =
        "object ppDetailBand1: TppDetailBand\n"
        "  object ppLabel9: TppLabel\n"
        "    BandType = 7\n"
        "    Caption = 'Total'\n"
        "  end\n"
        "end\n";
    auto read = stream::ReadComponent(text);
    auto* band = dynamic_cast<TppDetailBand*>(read.get());
    ASSERT_TRUE(band && band->ObjectCount() == 1);
    EXPECT_EQ(qobject_cast<TppComponent*>(band->Objects(0))->BandType(), TppBandType::btDetail);
}

TEST_F(ReportTest, a_component_given_another_pipeline_stops_following_its_band) {
    DetailFixture f;
    auto* own = new TppTestPipeline(&f.form);
    auto* other = new TppTestPipeline(&f.form);
    f.detail->SetDataPipeline(own);
    auto* text = f.add<TppDBText>("ppCity", 0, 0, 1, 1);
    text->SetParentDataPipeline(true);
    EXPECT_EQ(text->DataPipeline(), own);
    // An explicit pipeline wins over the band's and switches the following off; otherwise the flag
    // and the pipeline would contradict each other.
    text->SetDataPipeline(other);
    EXPECT_FALSE(text->ParentDataPipeline());
}

TEST_F(ReportTest, export_order_is_restored_from_the_stored_save_orders) {
    DetailFixture f;
    auto* a = f.add<TppLabel>("ppA", 0, 0, 1, 1);
    auto* b = f.add<TppLabel>("ppB", 0, 0, 1, 1);
    auto* c = f.add<TppLabel>("ppC", 0, 0, 1, 1);
    for (TppLabel* l : {a, b, c}) l->SetSave(true);
    // From a, b, c, moving c to 0 gives c, a, b; moving a to 99, cut to the last place, gives c,
    // b, a. That is the reverse of the order of adding, so after reading only the stored orders
    // can account for it.
    c->SetSaveOrder(0);
    a->SetSaveOrder(99);
    EXPECT_EQ(f.detail->Saves(0), c);
    EXPECT_EQ(f.detail->Saves(2), a);
    auto read = stream::ReadComponent(stream::WriteComponent(*f.detail));
    auto* band = dynamic_cast<TppBand*>(read.get());
    ASSERT_TRUE(band && band->SaveCount() == 3);
    EXPECT_EQ(band->Saves(0)->Name(), "ppC");
    EXPECT_EQ(band->Saves(1)->Name(), "ppB");
    EXPECT_EQ(band->Saves(2)->Name(), "ppA");
}

TEST_F(ReportTest, page_style_keeps_its_page_list_and_lists_first_while_generating) {
    TComponent form;
    auto* r = new TppReport(&form);
    auto* style = new TppPageStyle(&form);
    style->SetReport(r);
    // The range is expanded and the pages sorted, and each number is padded to eight characters so
    // that text order equals number order: 9 sorts before 10. The call also switches PageSetting
    // to the page list.
    style->SetValidPages("5-6,2");
    EXPECT_EQ(style->PageSetting(), TppPageSettingType::psPageList);
    EXPECT_EQ(style->PageList(), QStringList({"       2", "       5", "       6"}));
    EXPECT_EQ(style->GetOrderKey(), QString::asprintf("%8d", 9));
    // Printing turns the order key from 9 to 0, which sorts the style ahead of higher keys.
    r->SetPrinting(true);
    EXPECT_EQ(style->GetOrderKey(), QString::asprintf("%8d", 0));
    style->SetSinglePage(4);
    EXPECT_EQ(style->SinglePage(), 0);  // not while pages are generated
}

TEST_F(ReportTest, registering_on_the_palette_needs_the_registry_hooks) {
    report::RemovePaletteRegistry();
    EXPECT_THROW(
        {
            try {
                ppRegisterPaletteComponent(&TppLabel::staticMetaObject, "Standard Components", 0, 0, QString(), 172);
            } catch (const EComponentError& e) {
                EXPECT_EQ(e.Message(), "Unable to register component classes.");
                // Thrown on so that the surrounding EXPECT_THROW still sees the exception after
                // its message was checked.
                throw;
            }
        },
        EComponentError);
    EXPECT_THROW(ppUnregisterPaletteComponent(&TppLabel::staticMetaObject), EComponentError);
    report::InstallPaletteRegistry();
    int changes = 0;
    TppRegListSubscriber subscriber;
    subscriber.OnChange = [&](QObject*) { ++changes; };
    ppGetComponentRegList().AddSubscriber(&subscriber);
    ppRegisterPaletteComponent(&TppLabel::staticMetaObject, "Standard Components", 0, 0, QString(), 172);
    ppRegisterPaletteComponent(&TppShape::staticMetaObject, "Standard Components", 6, 0, QString(), 178);
    ppRegisterPaletteComponent(&TppLabel::staticMetaObject, "Advanced Components", 3, 0, QString(), 172);
    TppRegList& list = ppGetComponentRegList();
    // Three registrations leave two entries, because a class has one entry and a repeat replaces
    // it.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1).Name, "TppLabel");  // registered again: moved to the end
    EXPECT_EQ(ppFindRegComponent("TppLabel")->Palette, "Advanced Components");
    EXPECT_EQ(ppFindRegComponent("TppLabel")->Position, 3);
    ppUnregisterPaletteComponent(&TppDBText::staticMetaObject);  // never registered: nothing changes
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(changes, 4);  // two additions, one deletion and one addition
    // The subscriber and its counter are locals, so the list must let go of them before the test
    // returns.
    ppGetComponentRegList().RemoveSubscriber(&subscriber);
    report::UnRegisterReportClasses();
    report::RemovePaletteRegistry();
    report::RegisterReportClasses();
}

// A report's Columns written refreshes every band's objects sized by their parent (the detail
// band's width is the column's): those sized by width take the new width, those sized by
// height the band's height, the others keep their bounds.
TEST_F(ReportTest, columns_written_give_the_objects_sized_by_their_band_the_band_width) {
    DetailFixture f;
    struct Sized {
        // The four rows cover each combination of the two flags; the last, with neither, must keep
        // 7000 by 5000 throughout.
        bool width, height;
        TppShape* shape = nullptr;
    } shapes[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    int n = 0;
    for (Sized& s : shapes) {
        s.shape = f.add<TppShape>(QStringLiteral("Shape%1").arg(++n), 1000, 1000, 5000, 7000);
        s.shape->SetParentWidth(s.width);
        s.shape->SetParentHeight(s.height);
    }
    // The counts go up and down, so the band both narrows and widens between the checks.
    for (const int columns : {2, 3, 1, 4}) {
        f.report->SetColumns(columns);
        for (const Sized& s : shapes) {
            SCOPED_TRACE(QStringLiteral("%1 columns, %2").arg(columns).arg(s.shape->objectName()).toStdString());
            EXPECT_EQ(s.shape->mmWidth(), s.width ? f.detail->mmWidth() : 7000);
            EXPECT_EQ(s.shape->mmHeight(), s.height ? f.detail->mmHeight() : 5000);
        }
    }
    // If the band were 7000 wide as well, the width check could not tell a resized shape from an
    // untouched one.
    EXPECT_NE(f.detail->mmWidth(), 7000);
}
