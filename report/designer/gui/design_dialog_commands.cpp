/*
 * Runs the designer's modal dialogs on behalf of components and reports. Each command creates the
 * form registered for an abstract dialog type, copies the current values into it, shows it, and
 * writes the edited values back. The two position dialogs write through an OnApply handler while
 * the form is open; most others write only after mrOk. The calculation order and print-to-file
 * commands copy nothing back themselves. The result is false when the target is null or no form is
 * registered, and otherwise tells whether changes were applied or accepted.
 */
#include "report/designer/gui/design_dialog_commands.h"

#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/component_services.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/group.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/report_names.h"
#include "report/model/stretchable.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/design_dialogs.h"
#include "report/page/length_bounds.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/stream/property_table.h"

#include <QCoreApplication>

#include <memory>

namespace report {
namespace {

/// The registered form of Abstract with the report's language and the report; none when no
/// form is registered.
template <class Abstract>
std::unique_ptr<Abstract> makeForm(TppCustomReport* aReport, QObject* aOwner = nullptr) {
    // The caller owns the form through the unique_ptr, so it is deleted when the command returns.
    // Without a report the language index falls back to 0.
    std::unique_ptr<Abstract> form(CreateForm<Abstract>(aOwner));
    if (!form) return nullptr;
    ppSetFormLanguageIndex(form.get(), aReport ? aReport->LanguageIndex() : 0);
    ppSetFormReport(form.get(), aReport);
    return form;
}

// Lengths are stored in thousandths of a millimetre, so 25400 stored is 1 in inches. toMM is the
// reverse and must be given the same unit, or the value changes on its way through the dialog.
float fromMM(int aValue, TppUnitType aUnits) { return ppFromMMThousandths(aValue, aUnits, kVertical, nullptr); }
// (Within the stored lengths' bound, as the setters keep what a script writes.)
int toMM(float aValue, TppUnitType aUnits) {
    return report::BoundedLength(ppToMMThousandths(aUnits, kVertical, nullptr, aValue));
}

// Position in this list equals the group's index in the report. The dialogs hand back only an
// index, so the order must match what groupAt and indexOfGroup use.
QStringList groupDescriptions(TppCustomReport* aReport) {
    QStringList list;
    if (aReport)
        for (int i = 0; i < aReport->GroupCount(); ++i) list << aReport->Groups(i)->Description();
    return list;
}

// Any index outside the report's groups gives null: with two groups, both -1 and 2 mean no group.
// This makes it the counterpart of indexOfGroup, which returns -1 for a null or unknown group.
TppGroup* groupAt(TppCustomReport* aReport, int aIndex) {
    return aReport && aIndex >= 0 && aIndex < aReport->GroupCount() ? aReport->Groups(aIndex) : nullptr;
}

int indexOfGroup(TppCustomReport* aReport, TppGroup* aGroup) {
    if (aReport)
        for (int i = 0; i < aReport->GroupCount(); ++i)
            if (aReport->Groups(i) == aGroup) return i;
    return -1;
}

}  // namespace

// Returns whether the values were applied at least once, whatever button closed the form. Applying
// and then cancelling still gives true.
bool RunPositionDialog(TppComponent* aComponent) {
    if (!aComponent) return false;
    TppCustomReport* report = aComponent->GetOwnerReport();
    auto form = makeForm<TppCustomPositionDialog>(report);
    if (!form) return false;
    const TppUnitType units = report ? report->Units() : aComponent->Units();
    form->Component = aComponent;
    form->Units = units;
    form->Left = aComponent->Left();
    form->Top = aComponent->Top();
    form->Width = aComponent->Width();
    form->Height = aComponent->Height();
    form->ParentWidth = aComponent->ParentWidth();
    form->ParentHeight = aComponent->ParentHeight();
    // The offsets and the stop position exist just for stretchable components; for others the form
    // keeps its own defaults and the handler skips these fields.
    auto* stretchable = qobject_cast<TppStretchable*>(aComponent);
    if (stretchable) {
        form->BottomOffset = fromMM(stretchable->mmBottomOffset(), units);
        form->OverFlowOffset = fromMM(stretchable->mmOverFlowOffset(), units);
        form->StopPosition = fromMM(stretchable->mmStopPosition(), units);
    }
    bool applied = false;
    QPointer<TppComponent> target(aComponent);
    // The handler refers to the local flag, so it must not be called after this function returns.
    // The unit is captured by value, so writing back uses the one the form was filled with. The
    // guarded pointer makes Apply do nothing if the component is destroyed while the form is open.
    form->OnApply = [&applied, target, units](TppCustomPositionDialog* d) {
        if (!target) return;
        // Left, Top, Width and Height in one step.
        target->SetmmBounds(toMM(d->Left, units), toMM(d->Top, units), toMM(d->Height, units), toMM(d->Width, units));
        if (auto* s = qobject_cast<TppStretchable*>(target.data())) {
            s->SetmmBottomOffset(toMM(d->BottomOffset, units));
            s->SetmmOverFlowOffset(toMM(d->OverFlowOffset, units));
            s->SetmmStopPosition(toMM(d->StopPosition, units));
        }
        target->PropertyChange();
        applied = true;
    };
    form->ShowModal();
    return applied;
}

// Works like RunPositionDialog, with the result again taken from the handler. No conversion is
// needed here because the form is given the band's own unit, and the values pass through the
// band's properties in that unit.
bool RunBandPositionDialog(TppBand* aBand) {
    if (!aBand) return false;
    TppCustomReport* report = aBand->Report();
    auto form = makeForm<TppCustomBandPositionDialog>(report);
    if (!form) return false;
    form->Band = aBand;
    form->Units = aBand->Units();
    form->Height = aBand->Height();
    form->BottomOffset = aBand->BottomOffset();
    form->PrintPosition = aBand->PrintPosition();
    form->PrintCount = aBand->PrintCount();
    bool applied = false;
    QPointer<TppBand> target(aBand);
    form->OnApply = [&applied, target](TppCustomBandPositionDialog* d) {
        if (!target) return;
        target->SetHeight(d->Height);
        target->SetBottomOffset(d->BottomOffset);
        target->SetPrintPosition(d->PrintPosition);
        target->SetPrintCount(d->PrintCount);
        applied = true;
    };
    form->ShowModal();
    return applied;
}

bool RunCalcOrderDialog(TppBand* aBand) {
    if (!aBand) return false;
    auto form = makeForm<TppCustomCalcOrderDialog>(aBand->Report());
    if (!form) return false;
    // SetSelection searches rows that already exist, so the report must be assigned first, which
    // makeForm has done. The dialog changes the variables directly, leaving only its result to
    // pass on.
    form->SetSelection(aBand);
    return form->ShowModal() == ModalResult::mrOk;
}

// The group travels as an index: -1 goes in when the text has no reset group, and if -1 comes
// back, groupAt turns it into null and the reset group is cleared.
bool RunResetGroupDialog(TppDBText* aText) {
    if (!aText) return false;
    TppCustomReport* report = aText->GetOwnerReport();
    auto form = makeForm<TppCustomDBTextDialog>(report);
    if (!form) return false;
    form->SetResetGroups(groupDescriptions(report));
    form->ResetGroupIndex = indexOfGroup(report, aText->ResetGroup());
    if (form->ShowModal() != ModalResult::mrOk) return false;
    aText->SetResetGroup(groupAt(report, form->ResetGroupIndex));
    return true;
}

bool RunDBCalcDialog(TppDBCalc* aCalc) {
    if (!aCalc) return false;
    TppCustomReport* report = aCalc->GetOwnerReport();
    auto form = makeForm<TppCustomDBCalcDialog>(report);
    if (!form) return false;
    form->SetResetGroups(groupDescriptions(report));
    form->ResetGroupIndex = indexOfGroup(report, aCalc->ResetGroup());
    // The calculation type travels as the enum's number, so the form's choices must follow the
    // enum's order.
    form->CalcIndex = int(aCalc->DBCalcType());
    if (form->ShowModal() != ModalResult::mrOk) return false;
    aCalc->SetResetGroup(groupAt(report, form->ResetGroupIndex));
    // A negative index means nothing is chosen and leaves the type alone, whereas a negative group
    // index clears the group.
    if (form->CalcIndex >= 0) aCalc->SetDBCalcType(TppDBCalcType(form->CalcIndex));
    return true;
}

bool RunMemoDialog(TppMemo* aMemo) {
    if (!aMemo) return false;
    auto form = makeForm<TppCustomMemoDialog>(aMemo->GetOwnerReport());
    if (!form) return false;
    form->SetLines(aMemo->Lines());
    if (form->ShowModal() != ModalResult::mrOk) return false;
    aMemo->SetLines(form->GetLines());
    // The design control is invalidated after the new lines are set, so that it is redrawn with
    // them.
    aMemo->InvalidateDesignControl();
    return true;
}

// A component outside a band is refused, because the anchors are looked up among the objects of
// its band.
bool RunShiftDialog(TppStretchable* aComponent) {
    if (!aComponent || !aComponent->Band()) return false;
    auto form = makeForm<TppCustomShiftDialog>(aComponent->GetOwnerReport());
    if (!form) return false;
    // Each entry is a user name, then ": " and what the component shows where it has more.
    QStringList list{ppGetMessageText(343)};
    ppGetShiftAnchorNames(aComponent, list, true);
    form->SetSelectionList(list);
    form->SelectedName = aComponent->ShiftRelativeTo() ? aComponent->ShiftRelativeTo()->UserName() : ppGetMessageText(343);
    if (form->ShowModal() != ModalResult::mrOk) return false;
    TppStretchable* anchor = nullptr;
    TppBand* band = aComponent->Band();
    // Finds the component behind the chosen name. The comparison is with the user name alone, so
    // SelectedName must come back without the \": \" part of the entry. Validity is checked again
    // here, and the first match ends the loop. The entry for no anchor should match no component,
    // which leaves null and clears the anchor.
    for (int i = 0; i < band->ObjectCount() && !anchor; ++i) {
        auto* candidate = qobject_cast<TppStretchable*>(band->Objects(i));
        if (candidate && candidate->UserName() == form->SelectedName && ppIsValidShiftAnchor(aComponent, candidate))
            anchor = candidate;
    }
    aComponent->SetShiftRelativeTo(anchor);
    return true;
}

bool RunDrillDownDialog(TppSubReport* aSubReport) {
    if (!aSubReport || !aSubReport->Band()) return false;
    auto form = makeForm<TppCustomDrillDownDialog>(aSubReport->GetOwnerReport());
    if (!form) return false;
    // Replaces the report that makeForm assigned, the owner report, with the one returned by the
    // subreport's Report().
    ppSetFormReport(form.get(), aSubReport->Report());
    const QString none = ppGetMessageText(343);
    QStringList list{none};
    ppGetBandComponentNames(aSubReport, list, true);
    form->SetSelectionList(list);
    TppComponent* current = aSubReport->DrillDownComponent();
    form->SelectedName = current ? current->UserName() : none;
    if (form->ShowModal() != ModalResult::mrOk) return false;
    TppComponent* chosen = nullptr;
    TppBand* band = aSubReport->Band();
    for (int i = 0; i < band->ObjectCount() && !chosen; ++i) {
        TppComponent* c = band->Objects(i);
        // Leaves out the subreport itself and anything that is not a drill-down candidate, even if
        // its name matches. With no match the drill-down component is cleared.
        if (c != aSubReport && c->IsDrillDownCandidate() && c->UserName() == form->SelectedName) chosen = c;
    }
    aSubReport->SetDrillDownComponent(chosen);
    aSubReport->PropertyChange();
    return true;
}

// Edits when a variable is calculated and when it is reset, each as an event type plus the object
// that triggers it. The form is offered the report's data pipelines for calculating and its groups
// for resetting; without a report both lists are empty.
bool RunCalcTimingDialog(TppVariable* aVariable) {
    if (!aVariable) return false;
    TppCustomReport* report = aVariable->GetOwnerReport();
    auto form = makeForm<TppCustomCalcTimingDialog>(report);
    if (!form) return false;
    form->CalcIndex = int(aVariable->CalcType());
    form->CalcBand = aVariable->CalcComponent();
    form->ResetIndex = int(aVariable->ResetType());
    form->ResetBand = aVariable->ResetComponent();
    QList<TppCustomCalcTimingDialog::Entry> pipelines, groups;
    if (report) {
        const TppCommunicatorPickList list(report, &TppDataPipeline::staticMetaObject);
        for (int i = 0; i < list.Count(); ++i) pipelines.append({list.Names(i), list.Objects(i)});
        for (int i = 0; i < report->GroupCount(); ++i) groups.append({report->Groups(i)->Description(), report->Groups(i)});
    }
    form->SetCalcList(pipelines);
    form->SetResetList(groups);
    if (form->ShowModal() != ModalResult::mrOk) return false;
    // A negative index keeps the present type. The components have no such test: a null, or an
    // object that is not a TppCommunicator, clears the one on the variable.
    if (form->CalcIndex >= 0) aVariable->SetCalcType(TppVarEventType(form->CalcIndex));
    if (form->ResetIndex >= 0) aVariable->SetResetType(TppVarEventType(form->ResetIndex));
    aVariable->SetCalcComponent(qobject_cast<TppCommunicator*>(form->CalcBand.data()));
    aVariable->SetResetComponent(qobject_cast<TppCommunicator*>(form->ResetBand.data()));
    return true;
}

bool RunDataDialog(TppCustomReport* aReport, QObject* aOwner) {
    if (!aReport) return false;
    auto form = makeForm<TppCustomDataDialog>(aReport, aOwner);
    if (!form) return false;
    // A report may have no detail band. The form then starts with a null detail pipeline, and
    // whatever it returns for that is not written anywhere.
    auto* detail = qobject_cast<TppDetailBand*>(aReport->GetBand(TppBandType::btDetail));
    form->MasterDataPipeline = aReport->DataPipeline();
    form->DetailDataPipeline = detail ? detail->DataPipeline() : nullptr;
    if (form->ShowModal() != ModalResult::mrOk) return false;
    aReport->SetDataPipeline(qobject_cast<TppDataPipeline*>(form->MasterDataPipeline.data()));
    if (detail) detail->SetDataPipeline(qobject_cast<TppDataPipeline*>(form->DetailDataPipeline.data()));
    return true;
}

// Does not use makeForm because two reports are involved: the form is assigned the main report, if
// there is one, while SetReport and the language take aReport. The order is also different, with
// the language set last. Nothing is copied back here; the result only says whether OK ended the
// dialog.
bool RunPrintToFileSetupDialog(TppCustomReport* aReport, TppCustomReport* aMainReport, QObject* aOwner) {
    if (!aReport) return false;
    std::unique_ptr<TppCustomPrintToFileSetupDialog> form(CreateForm<TppCustomPrintToFileSetupDialog>(aOwner));
    if (!form) return false;
    ppSetFormReport(form.get(), aMainReport ? aMainReport : aReport);
    form->SetReport(aReport);
    ppSetFormLanguageIndex(form.get(), aReport->LanguageIndex());
    return form->ShowModal() == ModalResult::mrOk;
}

}  // namespace report
