// The definition of a cross-tab: the automatic totals through every kind of change, names,
// formats, the available fields, streaming and Assign.

#include "report/crosstab/tests/crosstab_fixture.h"

#include "report/model/palette_registry.h"
#include "report/model/pipeline_field.h"
#include "report/output/dialog_registry.h"
#include "report/page/resource_manager.h"
#include "report/script/enum_types.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include <functional>

using namespace crosstabtest;

namespace {

using D = TppDBCalcType;

// Exercises a cross-tab's definition without calculating it: dimensions and values are added,
// moved, removed, named, streamed and assigned, then the model is read back through its accessors.
// The central rule is that row and column dimensions carry one subtotal per value definition, and
// the cross-tab one row and one column grand total, all in the order of the values.
// expectTotalsInStep states that rule once, and the step test runs it after each change. The
// report, pipeline and cross-tab come from the fixture; makeReport has to run before they are
// used.
class CrossTabDefinitions : public CrossTabTest {
public:
    /// The invariants of the automatic totals, and which value definition each total belongs to.
    void expectTotalsInStep() {
        // The count is asserted rather than expected, because the loops below index the totals up
        // to it and would run past the end of a shorter list. A failed assertion leaves only this
        // helper; the calling test goes on with its next statement.
        const int vdc = crossTab->ValueDefCount();
        ASSERT_EQ(crossTab->ColumnGrandTotalCount(), vdc);
        ASSERT_EQ(crossTab->RowGrandTotalCount(), vdc);
        for (int i = 0; i < vdc; ++i) {
            EXPECT_EQ(crossTab->ColumnGrandTotals(i)->ValueDefIndex(), i);
            EXPECT_EQ(crossTab->RowGrandTotals(i)->GetValueDef(), crossTab->ValueDefs(i));
        }
        // Inside the lambda a failed ASSERT returns from the lambda alone, so one dimension with a
        // wrong count is reported by its field name and the remaining dimensions are still
        // checked.
        const auto dimension = [&](TppDimension* d) {
            ASSERT_EQ(d->SubTotalCount(), vdc) << d->FieldName().toStdString();
            for (int i = 0; i < vdc; ++i) {
                EXPECT_EQ(d->SubTotals(i)->ValueDefIndex(), i);
                EXPECT_EQ(d->SubTotals(i)->GetValueDef(), crossTab->ValueDefs(i));
                EXPECT_EQ(d->SubTotals(i)->CrossTab(), crossTab);
            }
        };
        for (int k = 0; k < crossTab->ColumnDefCount(); ++k) dimension(crossTab->ColumnDefs(k));
        for (int k = 0; k < crossTab->RowDefCount(); ++k) dimension(crossTab->RowDefs(k));
    }
    /// The field names of the value definitions, in order.
    QStringList values() const {
        // The names come out in index order, so comparing the list checks both which definitions
        // exist and where they stand.
        QStringList out;
        for (int i = 0; i < crossTab->ValueDefCount(); ++i) out << crossTab->ValueDefs(i)->FieldName();
        return out;
    }
};

TEST_F(CrossTabDefinitions, totals_stay_in_step_through_adding_inserting_moving_and_removing_definitions) {
    makeReport(1);
    add<TppColumnDef>("Year");
    add<TppColumnDef>("Quarter");
    add<TppRowDef>("Region");
    // The steps build on each other: each one finds the cross-tab as the step before left it, and
    // values is the order expected once it has run. Reordering or dropping a step changes the
    // indexes that later steps use.
    struct Step {
        const char* what;
        std::function<void(CrossTabDefinitions&)> apply;
        QStringList values;
    };
    // Each total is marked by the display format of the value definition it was made for.
    const auto valueDef = [](CrossTabDefinitions& t, const QString& field) {
        // The definition is built and named here but joins the list later, through SetParent,
        // which puts it last, or through InsertChild, which takes a position.
        auto* v = new TppValueDef(t.crossTab);
        v->SetFieldName(field);
        v->SetFieldAlias(field);
        return v;
    };
    // Traced through the values: Amount; Amount, Qty; No goes in front; Qty moves from index 2 to
    // 0, giving Qty, No, Amount. So ValueDefs(1) is No when it is deleted, and ValueDefs(0) is Qty
    // in the last step. Adding Product and deleting Year change the dimensions instead and must
    // leave the values alone.
    const Step steps[] = {
        {"add Amount", [&](CrossTabDefinitions& t) { valueDef(t, "Amount")->SetParent(t.crossTab); }, {"Amount"}},
        {"add Qty", [&](CrossTabDefinitions& t) { valueDef(t, "Qty")->SetParent(t.crossTab); }, {"Amount", "Qty"}},
        {"insert No at 0", [&](CrossTabDefinitions& t) { t.crossTab->InsertChild(0, valueDef(t, "No")); },
         {"No", "Amount", "Qty"}},
        {"move Qty to 0", [](CrossTabDefinitions& t) { t.crossTab->MoveDefinition(t.crossTab->ValueDefs(2), 0); },
         {"Qty", "No", "Amount"}},
        {"add row Product", [](CrossTabDefinitions& t) { t.add<TppRowDef>("Product"); }, {"Qty", "No", "Amount"}},
        {"remove No", [](CrossTabDefinitions& t) { delete t.crossTab->ValueDefs(1); }, {"Qty", "Amount"}},
        {"remove column Year", [](CrossTabDefinitions& t) { delete t.crossTab->ColumnDefs(0); }, {"Qty", "Amount"}},
        {"remove through RemoveChild", [](CrossTabDefinitions& t) {
             // The pointer is kept before the removal, because afterwards ValueDefs(0) is already
             // Amount. RemoveChild only detaches the definition, so the step deletes it itself.
             TppValueDef* v = t.crossTab->ValueDefs(0);
             t.crossTab->RemoveChild(v);
             delete v;
         }, {"Amount"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.apply(*this);
        EXPECT_EQ(values(), s.values);
        expectTotalsInStep();
        // The format of value definition i reaches the totals of index i only.
        for (int i = 0; i < crossTab->ValueDefCount(); ++i)
            crossTab->ValueDefs(i)->SetDisplayFormat(crossTab->ValueDefs(i)->FieldName());
        // A second loop, so that all formats are written before one is read. A total tied to the
        // wrong index would then show another value's field name; with Qty and Amount present,
        // index 0 must read Qty and index 1 Amount.
        for (int i = 0; i < crossTab->ValueDefCount(); ++i) {
            const QString mark = crossTab->ValueDefs(i)->FieldName();
            EXPECT_EQ(crossTab->ColumnGrandTotals(i)->TotalDef()->DisplayFormat(), mark);
            EXPECT_EQ(crossTab->RowGrandTotals(i)->TotalDef()->DisplayFormat(), mark);
            for (int k = 0; k < crossTab->RowDefCount(); ++k)
                EXPECT_EQ(crossTab->RowDefs(k)->SubTotals(i)->TotalDef()->DisplayFormat(), mark);
        }
    }
    EXPECT_TRUE(crossTab->Modified());
}

// Totals made for a value added later copy the visibility of the totals already there, but only in
// the column direction; row totals start visible.
TEST_F(CrossTabDefinitions, a_new_value_definition_follows_the_visibility_of_existing_column_totals) {
    makeReport(1);
    TppColumnDef* year = add<TppColumnDef>("Year");
    TppRowDef* region = add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    // Both column settings are switched off while Amount is the only value, so the totals of Qty,
    // at index 1, can only be hidden by following those at index 0.
    year->ShowSubTotals(false);
    crossTab->ShowColumnGrandTotals(false);
    addValue("Qty", D::dcSum);
    EXPECT_FALSE(year->SubTotals(1)->GetVisible());
    EXPECT_TRUE(region->SubTotals(1)->GetVisible());
    EXPECT_FALSE(crossTab->ColumnGrandTotals(1)->GetVisible());
    EXPECT_TRUE(crossTab->RowGrandTotals(1)->GetVisible());
    EXPECT_FALSE(crossTab->HasColumnGrandTotal());
    // Hiding one of the two row grand totals lowers the visible count from 2 to 1 while the total
    // itself stays in the list.
    crossTab->RowGrandTotals(1)->ShowTotal(false);
    EXPECT_EQ(crossTab->VisibleRowGrandTotalCount(), 1);
    // ctttAll covers rows and columns together, so it brings back the column grand totals hidden
    // above as well as the single row total.
    crossTab->ShowGrandTotals(TppTotalType::ctttAll, true);
    EXPECT_TRUE(crossTab->HasColumnGrandTotal());
    EXPECT_EQ(crossTab->VisibleRowGrandTotalCount(), 2);
}

TEST_F(CrossTabDefinitions, names_of_values_totals_and_captions_read_as_the_report_shows_them) {
    makeReport(1);
    TppRowDef* region = add<TppRowDef>("Region");
    TppColumnDef* year = add<TppColumnDef>("Year");
    TppValueDef* amount = addValue("Amount", D::dcSum);
    struct Case {
        D calc;
        const char* name;
    };
    const Case calcs[] = {{D::dcCount, "Count of Amount"}, {D::dcSum, "Sum of Amount"}, {D::dcMinimum, "Minimum Amount"},
                          {D::dcMaximum, "Maximum Amount"}, {D::dcAverage, "Average Amount"}};
    for (const Case& c : calcs) {
        // The name is worked out from the calculation type at the time of the call, and the
        // caption follows its value definition. Count and sum read "of Amount"; the other three
        // put the word straight before the field.
        amount->SetCalcType(c.calc);
        EXPECT_EQ(amount->GetName(), QString::fromLatin1(c.name));
        EXPECT_EQ(amount->CaptionDef()->GetName(), QString::fromLatin1(c.name));
    }
    // The loop ended on the average; the names checked below contain "Sum of Amount" and depend on
    // this reset.
    amount->SetCalcType(D::dcSum);
    // With one value definition.
    EXPECT_EQ(region->SubTotals(0)->CaptionDef()->GetName(), "Region Subtotal");
    EXPECT_EQ(crossTab->RowGrandTotals(0)->CaptionDef()->GetName(), "Grand Total");
    // With two, row totals name their value definition and align left.
    addValue("Qty", D::dcAverage);
    // The text in brackets is the value definition's own name, calculation included, which tells
    // apart the two subtotal rows of one region.
    EXPECT_EQ(region->SubTotals(0)->CaptionDef()->GetName(), "Region Subtotal (Sum of Amount)");
    EXPECT_EQ(region->SubTotals(1)->CaptionDef()->GetName(), "Region Subtotal (Average Qty)");
    EXPECT_EQ(region->SubTotals(0)->CaptionDef()->Alignment(), TAlignment::taLeftJustify);
    // Column totals keep the short caption even with two values, as the column grand total does
    // below.
    EXPECT_EQ(year->SubTotals(1)->CaptionDef()->GetName(), "Year Subtotal");
    EXPECT_EQ(crossTab->RowGrandTotals(1)->CaptionDef()->GetName(), "Grand Total (Average Qty)");
    EXPECT_EQ(crossTab->ColumnGrandTotals(1)->CaptionDef()->GetName(), "Grand Total");
    EXPECT_EQ(ppGetMessageText(70), "Total");
    EXPECT_EQ(ppGetMessageText(71), "Data");
    // Text made up only of spaces counts as blank, not just a string of length zero; other text
    // passes through unchanged.
    EXPECT_EQ(ppBlankText(QStringLiteral("  ")), "(blank)");
    EXPECT_EQ(ppBlankText(QStringLiteral("West")), "West");
    // A handler's name is used without the calculation's prefix.
    crossTab->OnGetDimensionName = [](QObject*, TppDimension* d, QString& name) {
        if (name == QLatin1String("Amount")) name = QStringLiteral("Takings");
    };
    // The handler is offered the bare field name "Amount", and its answer replaces the whole
    // result: "Takings", not "Sum of Takings".
    EXPECT_EQ(amount->GetName(), "Takings");
    // Design names: samples in the display format, column totals on a new line.
    EXPECT_EQ(crosstab::SampleText(TppDataType::dtDouble, QString()), "1000.00");
    // A boolean has no numeric sample, so the result is empty even when a display format is given.
    EXPECT_EQ(crosstab::SampleText(TppDataType::dtBoolean, QStringLiteral("#")), "");
    // (the average of the integer Qty is an integer)
    EXPECT_EQ(crossTab->ColumnGrandTotals(1)->TotalDef()->GetDesignName(), "<newline>1000");
    EXPECT_EQ(crossTab->RowGrandTotals(1)->TotalDef()->GetDesignName(), "1000");
    EXPECT_TRUE(amount->HasDisplayFormat());
    EXPECT_FALSE(amount->CaptionDef()->HasDisplayFormat());
}

// A field used by a row or column definition leaves the available list and returns when the
// definition is removed. A value definition takes nothing out, so one field can be summarised
// several times.
TEST_F(CrossTabDefinitions, available_fields_follow_the_dimensions_and_a_text_field_only_counts) {
    makeReport(1);
    crossTab->RefreshAvailableFields();
    EXPECT_EQ(crossTab->AvailableFields(),
              QStringList({"No", "Region", "Year", "Quarter", "Product", "Amount", "Qty"}));
    // The argument is an index into the available fields, not into the columns: index 2 is Year.
    // The definition keeps that index as its Tag.
    TppColumnDef* year = crossTab->AddColumnDef(2);
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->FieldName(), "Year");
    EXPECT_EQ(year->Tag(), 2);
    // The index is looked up by name because Year has already left the list and later positions
    // have shifted. The lookup ignores letter case: "region" finds Region.
    TppRowDef* region = crossTab->AddRowDef(crossTab->IndexOfAvailableField(QStringLiteral("region")));
    EXPECT_EQ(region->FieldName(), "Region");
    EXPECT_EQ(crossTab->AvailableFields(), QStringList({"No", "Quarter", "Product", "Amount", "Qty"}));
    // Product holds text, so its value definition starts as a count with an integer result, and
    // the attempt to make it a sum is ignored without an error.
    TppValueDef* product = crossTab->AddValueDef(crossTab->IndexOfAvailableField(QStringLiteral("Product")));
    EXPECT_EQ(product->CalcType(), D::dcCount);
    EXPECT_EQ(product->GetDataType(), TppDataType::dtInteger);
    product->SetCalcType(D::dcSum);
    EXPECT_EQ(product->CalcType(), D::dcCount);
    EXPECT_EQ(crossTab->AvailableFields().size(), 5);  // value definitions keep their field available
    // The field goes back to its place in the pipeline's order.
    EXPECT_EQ(crossTab->RemoveColumnDef(0), 1);
    // Year returns between No and Quarter instead of at the end, and the 1 returned by the removal
    // is its index in this list.
    EXPECT_EQ(crossTab->AvailableFields(), QStringList({"No", "Year", "Quarter", "Product", "Amount", "Qty"}));
    // A rebuild from the pipeline must agree with the list kept up step by step, so Region, still
    // used by the row, stays out.
    crossTab->RefreshAvailableFields();
    EXPECT_EQ(crossTab->AvailableFields(), QStringList({"No", "Year", "Quarter", "Product", "Amount", "Qty"}));
    EXPECT_EQ(crossTab->RowDefs(0)->Tag(), 1);
}

// Settings away from their defaults are stored, read back and stored again. The total counts
// matter most: adding a value definition creates totals by itself, so a loader that also added the
// stored ones would end with 4 instead of 2.
TEST_F(CrossTabDefinitions, a_stored_cross_tab_loads_with_its_totals_once_and_writes_the_same_stream) {
    makeReport(1);
    add<TppColumnDef>("Year")->SetSortType(TppSortOrderType::soDescending);
    add<TppRowDef>("Region")->SetNullOrder(TppNullOrderType::ctnoFirst);
    addValue("Amount", D::dcSum)->SetDisplayFormat(QStringLiteral("#,0.00"));
    addValue("Qty", D::dcAverage);
    crossTab->RowGrandTotals(1)->ShowTotal(false);
    crossTab->SetStretch(false);
    crossTab->SetPagination(TppCrossTabPaginationType::ctptAcrossThenDown);
    crossTab->SetEventHandlerName(QStringLiteral("OnGetDimensionValue"), QStringLiteral("CrossTab1GetValue"));

    const QByteArray binary = stream::WriteComponent(*crossTab);
    const QByteArray text = stream::ObjectBinaryToText(binary);
    expectGolden(QString::fromUtf8(text), QStringLiteral("stored_cross_tab.txt"));
    stream::ReadOptions options;
    // The stream refers to the pipeline by name, and this callback turns plSales into the live
    // object. Other names give null.
    options.findComponent = [this](const QString& name) -> stream::Component* {
        return name == QLatin1String("plSales") ? pipeline : nullptr;
    };
    // ReadComponent takes the binary and the text form alike, and both must load into the same
    // cross-tab.
    for (const QByteArray& bytes : {binary, text}) {
        // The smart pointer owns the component that was read; loaded only borrows it and is valid
        // until the end of this pass.
        std::unique_ptr<stream::Component> read = stream::ReadComponent(bytes, options);
        auto* loaded = dynamic_cast<TppCrossTab*>(read.get());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->ValueDefCount(), 2);
        EXPECT_EQ(loaded->ColumnGrandTotalCount(), 2);
        EXPECT_EQ(loaded->RowGrandTotalCount(), 2);
        EXPECT_EQ(loaded->ColumnDefs(0)->SubTotalCount(), 2);
        EXPECT_EQ(loaded->RowDefs(0)->SubTotalCount(), 2);
        // The hidden state belongs to the stored total, so it has to survive although totals also
        // come into being with their value definitions.
        EXPECT_FALSE(loaded->RowGrandTotals(1)->GetVisible());
        EXPECT_EQ(loaded->ValueDefs(1)->CalcType(), D::dcAverage);
        EXPECT_FALSE(loaded->Stretch());
        EXPECT_FALSE(loaded->Modified());
        EXPECT_EQ(loaded->DataPipeline(), pipeline);
        EXPECT_EQ(loaded->EventHandlerName(QStringLiteral("OnGetDimensionValue")), "CrossTab1GetValue");
        // Writing the loaded copy must give the very same text, which also covers properties not
        // checked one by one above, such as sort type, null order and pagination.
        EXPECT_EQ(stream::ObjectBinaryToText(stream::WriteComponent(*loaded)), text);
    }
    // A cross-tab that stretches is stored without Stretch.
    crossTab->SetStretch(true);
    EXPECT_FALSE(stream::ObjectBinaryToText(stream::WriteComponent(*crossTab)).contains("Stretch"));
}

TEST_F(CrossTabDefinitions, assign_copies_definitions_with_their_totals_but_not_style_or_text_events) {
    makeReport(1);
    add<TppColumnDef>("Year");
    add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    addValue("Qty", D::dcMaximum);
    crossTab->SetGridLines(false);
    crossTab->SetDraw(false);
    int calls = 0;
    // A handler that supplies data is expected in the copy, while the one below, which only shapes
    // displayed text, is not.
    crossTab->OnGetDimensionValue = [&](QObject*, TppDimension*, QVariant&, bool&) { ++calls; };
    crossTab->OnGetValueText = [](QObject*, TppElement*, int, int, const QString&, const QVariant&, QString&) {};
    TppCrossTab copy(&form);
    copy.Assign(crossTab);
    EXPECT_EQ(copy.ValueDefCount(), 2);
    EXPECT_EQ(copy.ColumnGrandTotalCount(), 2);
    EXPECT_EQ(copy.ColumnDefs(0)->SubTotalCount(), 2);
    EXPECT_EQ(copy.ValueDefs(1)->CalcType(), D::dcMaximum);
    // The definitions are new objects with equal settings, so changing the copy leaves the source
    // alone.
    EXPECT_NE(copy.ValueDefs(0), crossTab->ValueDefs(0));
    EXPECT_FALSE(copy.GridLines());
    // The source has Draw off, yet the copy keeps its default of on; the grid lines setting, in
    // contrast, is taken over.
    EXPECT_TRUE(copy.Draw());
    EXPECT_FALSE(copy.Modified());
    EXPECT_TRUE(bool(copy.OnGetDimensionValue));
    EXPECT_FALSE(bool(copy.OnGetValueText));
    EXPECT_EQ(copy.DataPipeline(), pipeline);
}

TEST_F(CrossTabDefinitions, registrations_popup_items_and_the_configure_item) {
    EXPECT_NE(stream::ClassRegistry::Global().Create(QStringLiteral("TppCrossTab")), nullptr);
    for (const char* name : {"TppColumnDef", "TppRowDef", "TppValueDef", "TppGrandTotal", "TppSubTotal", "TppTotalDef",
                             "TppTotalCaptionDef", "TppValueCaptionDef"})
        EXPECT_NE(stream::ClassRegistry::Global().Create(QString::fromLatin1(name)), nullptr) << name;
    const TppRegComponent* palette = ppFindRegComponent(QStringLiteral("TppCrossTab"));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Palette, "Advanced Components");
    EXPECT_EQ(palette->Position, 2);
    EXPECT_EQ(palette->HintNumber, 695);
    EXPECT_EQ(ppGetMessageText(695), "CrossTab");
    for (const char* type : {"TppCrossTabPaginationType", "TppCrossTabChildType", "TppTotalType", "TppNullOrderType"})
        EXPECT_NE(FindEnumType(QString::fromLatin1(type)), nullptr) << type;

    makeReport(1);
    std::vector<crosstab::PopupItem> items;
    // CreatePopupMenu builds the items and PopupMenuPopup sets what depends on the current state,
    // such as visible and checked. The same items can therefore be refreshed again later.
    crossTab->CreatePopupMenu(items);
    crossTab->PopupMenuPopup(items);
    QStringList shown;
    for (const auto& i : items) shown << QStringLiteral("%1 %2 %3%4").arg(i.Order).arg(i.Name, i.Caption, i.Visible ? "" : " (hidden)");
    // Configure is hidden because no designer form is registered at this point; the last part of
    // the test registers one and looks again.
    EXPECT_EQ(shown, QStringList({"25 Configure Configure... (hidden)", "26 ConfigureLine -", "27 Draw Draw",
                                  "28 Pagination Pagination", "30 ParentWidth ParentWidth", "30 Style Style"}));
    EXPECT_TRUE(items[2].Checked);
    // The size is asserted first because the lines below index both entries.
    ASSERT_EQ(items[3].Items.size(), 2u);
    EXPECT_EQ(items[3].Items[0].Caption, "Across then Down");
    EXPECT_TRUE(items[3].Items[1].Checked);  // Down then Across
    // Clicking an entry changes the cross-tab itself: the first sets the pagination, and Draw, on
    // until now, toggles to off.
    crossTab->PopupItemClick(items[3].Items[0]);
    EXPECT_EQ(crossTab->Pagination(), TppCrossTabPaginationType::ctptAcrossThenDown);
    crossTab->PopupItemClick(items[2]);
    EXPECT_FALSE(crossTab->Draw());

    struct Designer : TppCustomCrossTabDesignerForm {
        explicit Designer(QObject*) {}
        report::ModalResult ShowModal() override { return {}; }
        void Show() override {}
        void Close() override {}
        bool IsShowing() const override { return false; }
        void EndModal(report::ModalResult) override {}
    };
    report::RegisterForm<TppCustomCrossTabDesignerForm, Designer>();
    crossTab->PopupMenuPopup(items);
    EXPECT_TRUE(items[0].Visible);
    // The registration is global, so it is taken back here. Left in place, it would make Configure
    // visible where a later run in the same process expects it hidden.
    report::UnRegisterForm<TppCustomCrossTabDesignerForm>();
}

TEST_F(CrossTabDefinitions, a_style_no_renderer_answers_to_changes_nothing) {
    makeReport(1);  // the two renderers are registered at start-up
    // A renderer answers to its class name as well, and the style then reads back as the
    // renderer's own name, RepeatedCaptions.
    crossTab->SetStyle(QStringLiteral("TppCTRendererRepeatCaptions"));
    EXPECT_EQ(crossTab->Style(), "RepeatedCaptions");
    // An unknown name is dropped without an error and the previous style stays.
    crossTab->SetStyle(QStringLiteral("Fancy"));
    EXPECT_EQ(crossTab->Style(), "RepeatedCaptions");
    crossTab->SetStyle(QStringLiteral("Standard"));
    EXPECT_EQ(crossTab->Style(), "Standard");
    std::vector<crosstab::PopupItem> items;
    crossTab->CreatePopupMenu(items);
    crossTab->PopupMenuPopup(items);
    ASSERT_EQ(items.back().Name, "Style");
    EXPECT_TRUE(items.back().Items[0].Checked);
}

}  // namespace
