/*
 * Runs a modal wizard dialog that collects data fields, groups, layout, orientation and style,
 * then builds a report from the answers. Execute opens the dialog; the page methods move items
 * between list boxes, copy the lists back into SelectedFields and GroupFields, and write each
 * field's place into the field itself. When the dialog ends with OK and a report is created,
 * BuildReport makes bands, groups, components and labels, place positions them, and the chosen
 * layout and style are applied last. That order matters, because groups must exist before their
 * header bands can be used, and widths must be known before columns are placed. The free functions
 * at the end create single field components, labels and border shapes from a field or component.
 */
#include "report/designer/gui/report_wizard.h"

#include "report/designer/gui/report_wizard_dialog.h"
#include "report/designer/gui/report_wizard_styles.h"
#include "report/designer/gui/wizard_pictures.h"
#include "report/model/band_classes.h"
#include "report/model/component_services.h"
#include "report/model/graphic_components.h"
#include "report/model/group.h"
#include "report/model/image_components.h"
#include "report/model/memo.h"
#include "report/model/pipeline_field.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/report_utils.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/meta_bitmap.h"
#include "report/page/printer_setup.h"
#include "report/page/resource_manager.h"

#include "platform/ui/dialog_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Null when the entry holds no object or one that is not a TppField, so callers test the result
// before using it.
TppField* fieldOf(const std::pair<QString, QObject*>& aEntry) { return qobject_cast<TppField*>(aEntry.second); }

// Returns the position of the field in the list. The -1 for an absent field is stored as its
// select or group order, where a negative number means not selected or not grouped.
int indexOfField(const TppFieldList& aList, const QObject* aField) {
    for (int i = 0; i < aList.size(); ++i)
        if (aList.at(i).second == aField) return i;
    return -1;
}

/// The field an item of a field list stands for.
QObject* itemField(const QListWidgetItem* aItem) { return aItem->data(Qt::UserRole).value<QObject*>(); }

// The item carries the field pointer under the user role, so a list box can be read back into a
// TppFieldList with itemField. The item does not own the field.
QListWidgetItem* fieldItem(const std::pair<QString, QObject*>& aEntry) {
    auto* item = new QListWidgetItem(aEntry.first);
    item->setData(Qt::UserRole, QVariant::fromValue<QObject*>(aEntry.second));
    return item;
}

// True for memos as well as for plain text, so code that must treat memos differently has to test
// for TppCustomMemo itself.
bool showsText(const TppComponent* c) {
    return qobject_cast<const TppCustomText*>(c) || qobject_cast<const TppCustomMemo*>(c);
}

// A null label is skipped.
void setPicture(QLabel* aLabel, const QImage& aImage) {
    if (aLabel) aLabel->setPixmap(QPixmap::fromImage(aImage));
}

/// Rounds to the nearest whole number, ties to the even one.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }

}  // namespace

// The enum value is the index into the names, so both must keep the same order: value 3 gives
// "TppCorporateStyle". The result is the key under which CreateWizardStyle looks up the style.
QString ppReportStyleClassName(TppReportStyleType aStyle) {
    static const char* names[] = {"Bold", "Casual", "Compact", "Corporate", "Formal", "SoftGray"};
    return QStringLiteral("Tpp%1Style").arg(QString::fromLatin1(names[int(aStyle)]));
}

// As for the styles, the enum order and the order of the names must agree: value 1 gives
// "TppTabularLayout". SetLayout uses the same number to pick the radio button.
QString ppReportLayoutClassName(TppReportLayoutType aLayout) {
    static const char* names[] = {"Vertical", "Tabular", "Stepped", "Block", "Outline1", "Outline2", "AlignLeft1", "AlignLeft2"};
    return QStringLiteral("Tpp%1Layout").arg(QString::fromLatin1(names[int(aLayout)]));
}

// Texts and style and layout classes are registered here, because the dialog reads message texts
// and BuildReport creates its style and layout by class name.
TppReportWizard::TppReportWizard(TComponent* aOwner) : TppCustomReportWizard(aOwner) {
    report::DeclareReportWizardTexts();
    report::RegisterWizardStylesAndLayouts();
}

TppReportWizard::~TppReportWizard() { delete m_dialog; }

// Declares the texts itself, so the caption does not depend on a wizard having been constructed
// first.
QString TppReportWizard::ClassCaption(TClass) {
    report::DeclareReportWizardTexts();
    return ppGetMessageText(620);
}

QImage TppReportWizard::ClassBitmap(TClass) { return ppLoadBitmap(QStringLiteral("PPREPORTWIZARD")); }

int TppReportWizard::CurrentPage() const { return m_dialog ? m_dialog->nbkWizard->currentIndex() : 0; }

// Fills and shows the dialog, then builds the report while the dialog still exists. The answer is
// true as soon as the dialog ends with OK, also when DoCreateReport returns no report; a caller
// that needs the report must look at Report.
bool TppReportWizard::Execute() {
    DataNames.clear();
    DoGetDataNames(DataNames);
    // The message text takes place 0, so the real data names start at index 1. The fallback below
    // relies on this: it tests for more than one entry and chooses index 1.
    DataNames.insert(0, ppGetMessageText(343));

    delete m_dialog;
    m_dialog = new TppReportWizardDialog(this);
    TppReportWizardDialog* d = m_dialog;
    ppSetFormLanguageIndex(d, int(Language));

    d->nbkWizard->setCurrentIndex(0);
    setPicture(d->imgSelectFields, ppCreateMetaBitmap([] { return std::make_unique<TppWizardFieldsBitmap>(); }));
    setPicture(d->imgFinish, ppCreateMetaBitmap([] { return std::make_unique<TppWizardFieldsBitmap>(); }));
    const QList<QRadioButton*> layouts = d->LayoutButtons();
    // The tags repeat the index of each layout button, which is the number of its
    // TppReportLayoutType. The orientation buttons get 0 for portrait and 1 for landscape, and
    // SetOrientation finds them by that tag.
    for (int i = 0; i < layouts.size(); ++i) layouts[i]->setProperty("tag", i);
    for (QRadioButton* b : {d->rdbSimplePortrait, d->rdbGroupPortrait}) b->setProperty("tag", 0);
    for (QRadioButton* b : {d->rdbSimpleLandscape, d->rdbGroupLandscape}) b->setProperty("tag", 1);
    SetStyle(TppReportStyleType::rsCorporate);
    d->cbxDataName->addItems(DataNames);
    // A data name set before the call is kept when the list has it. Otherwise the first real name
    // is taken, and with no names at all just the group lists are reset. In the first two cases
    // SetDataName loads the fields for the chosen name.
    const int found = d->cbxDataName->findText(DataName());
    if (!DataName().isEmpty() && found >= 0) {
        d->cbxDataName->setCurrentIndex(found);
        SetDataName(DataName());
    } else if (d->cbxDataName->count() > 1) {
        d->cbxDataName->setCurrentIndex(1);
        SetDataName(d->cbxDataName->itemText(1));
    } else {
        RebuildGroupLists();
    }
    // Layout and orientation follow the data name, because their pictures go to the simple or the
    // group page depending on GroupFields, which the steps above have just emptied.
    SetLayout(TppReportLayoutType::rlTabular);
    SetOrientation(0);
    d->lblDescription->setVisible(ShowDescription);
    d->edtDescription->setVisible(ShowDescription);
    setPage(0);
    // Called once the controls are filled and before the dialog is shown, so a handler can still
    // change what the user will see.
    if (OnDialogCreated) OnDialogCreated(d);

    const bool finished = d->ShowModal() == report::ModalResult::mrOk;
    bool answer = false;
    if (finished) {
        answer = true;
        Report = DoCreateReport(DataName());
        if (Report) {
            // A report without bands gets the default ones first, since BuildReport takes the
            // detail band from the report and makes no data components without it.
            if (Report->BandCount() == 0) Report->CreateDefaultBands();
            BuildReport();
        }
    }
    delete m_dialog;
    m_dialog = nullptr;
    return answer;
}

// Changing the data drops the selected fields and, through RebuildGroupLists, the groups, as both
// refer to fields of the old list. The inherited call comes first because DoGetFields is asked
// with the new DataName. It works without a dialog too; then just the lists are filled.
void TppReportWizard::SetDataName(const QString& aName) {
    TppCustomReportWizard::SetDataName(aName);
    SelectedFields.clear();
    AllFields.clear();
    DoGetFields(DataName(), AllFields);
    if (m_dialog) {
        m_dialog->lbxFieldsAvailable->clear();
        m_dialog->lbxFieldsSelected->clear();
        for (const auto& entry : AllFields) m_dialog->lbxFieldsAvailable->addItem(fieldItem(entry));
        if (m_dialog->lbxFieldsAvailable->count() > 0) m_dialog->lbxFieldsAvailable->item(0)->setSelected(true);
        m_dialog->lbxFieldsAvailable->setCurrentRow(m_dialog->lbxFieldsAvailable->count() > 0 ? 0 : -1);
        updateFieldButtons();
    }
    RebuildGroupLists();
}

// Writes each field's positions into the field, where place later reads them for sorting. With A
// and B selected and B grouped, A gets select order 0 and group order -1, B gets 1 and 0. It must
// run after every change to SelectedFields or GroupFields, or the columns would follow an old
// order.
void TppReportWizard::updateOrders() {
    for (const auto& entry : AllFields) {
        if (TppField* f = fieldOf(entry)) {
            f->SetSelectOrder(indexOfField(SelectedFields, f));
            f->SetGroupOrder(indexOfField(GroupFields, f));
        }
    }
}

// Moves the selected rows, or all of them, to the end of the other list in their old order. In the
// target the last moved item becomes selected; in the source the row that now stands where the
// first moved one was. If that row is past the end, aFirstWhenEnded chooses row 0 instead of the
// last one: with rows 3 and 4 of five moved, it is row 0 or row 2.
void TppReportWizard::moveItems(QListWidget* aFrom, QListWidget* aTo, bool aAll, bool aFirstWhenEnded) {
    std::vector<int> rows;
    for (int i = 0; i < aFrom->count(); ++i)
        if (aAll || aFrom->item(i)->isSelected()) rows.push_back(i);
    if (rows.empty()) return;
    const int firstRow = rows.front();
    QList<QListWidgetItem*> taken;
    // Items are taken from the bottom up so that the row numbers still to come stay valid, and
    // prepended so that their order is kept.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) taken.prepend(aFrom->takeItem(*it));
    aTo->clearSelection();
    for (QListWidgetItem* item : taken) aTo->addItem(item);
    aTo->clearSelection();
    taken.back()->setSelected(true);
    aTo->setCurrentItem(taken.back(), QItemSelectionModel::SelectCurrent);
    if (aFrom->count() > 0) {
        aFrom->clearSelection();
        const int row = firstRow < aFrom->count() ? firstRow : (aFirstWhenEnded ? 0 : aFrom->count() - 1);
        aFrom->item(row)->setSelected(true);
        aFrom->setCurrentRow(row, QItemSelectionModel::SelectCurrent);
        aFrom->setFocus();
    }
}

// The list box is the source here: SelectedFields is read again from it after the move. Group
// lists are left alone until the groups page is entered.
void TppReportWizard::SelectFields(bool aAll) {
    if (!m_dialog) return;
    moveItems(m_dialog->lbxFieldsAvailable, m_dialog->lbxFieldsSelected, aAll, false);
    SelectedFields.clear();
    for (int i = 0; i < m_dialog->lbxFieldsSelected->count(); ++i) {
        QListWidgetItem* item = m_dialog->lbxFieldsSelected->item(i);
        SelectedFields.append({item->text(), itemField(item)});
    }
    updateOrders();
    updateFieldButtons();
}

// The counterpart of SelectFields. Deselected fields go to the end of the available list, not back
// to their former place.
void TppReportWizard::DeselectFields(bool aAll) {
    if (!m_dialog) return;
    moveItems(m_dialog->lbxFieldsSelected, m_dialog->lbxFieldsAvailable, aAll, false);
    SelectedFields.clear();
    for (int i = 0; i < m_dialog->lbxFieldsSelected->count(); ++i) {
        QListWidgetItem* item = m_dialog->lbxFieldsSelected->item(i);
        SelectedFields.append({item->text(), itemField(item)});
    }
    updateOrders();
    updateFieldButtons();
}

// Moves the current row by aDelta and does the same to SelectedFields, so the list box and the
// field list keep equal order. Without a current row, or when the target lies outside the list,
// nothing happens.
void TppReportWizard::MoveSelectedField(int aDelta) {
    if (!m_dialog) return;
    QListWidget* list = m_dialog->lbxFieldsSelected;
    const int row = list->currentRow();
    const int target = row + aDelta;
    if (row < 0 || target < 0 || target >= list->count()) return;
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(target, item);
    list->clearSelection();
    item->setSelected(true);
    list->setCurrentItem(item);
    SelectedFields.move(row, target);
    updateOrders();
}

void TppReportWizard::updateFieldButtons() {
    if (!m_dialog) return;
    const bool available = m_dialog->lbxFieldsAvailable->count() > 0;
    const bool selected = m_dialog->lbxFieldsSelected->count() > 0;
    m_dialog->spbSelectField->setEnabled(available);
    m_dialog->spbSelectAllFields->setEnabled(available);
    m_dialog->spbDeselectField->setEnabled(selected);
    m_dialog->spbDeselectAllFields->setEnabled(selected);
    m_dialog->spbMoveFieldUp->setEnabled(selected);
    m_dialog->spbMoveFieldDown->setEnabled(selected);
}

// Discards the chosen groups and offers the fields that are both selected and sortable, in the
// order of AllFields rather than the order of selection. Without a dialog it just empties
// GroupFields and updates the orders.
void TppReportWizard::RebuildGroupLists() {
    GroupFields.clear();
    if (m_dialog) {
        m_dialog->lbxGroupFieldsAvailable->clear();
        m_dialog->lbxGroupFieldsSelected->clear();
        for (const auto& entry : AllFields) {
            TppField* f = fieldOf(entry);
            if (f && f->Sortable() && indexOfField(SelectedFields, f) >= 0)
                m_dialog->lbxGroupFieldsAvailable->addItem(fieldItem(entry));
        }
        if (m_dialog->lbxGroupFieldsAvailable->count() > 0) {
            m_dialog->lbxGroupFieldsAvailable->item(0)->setSelected(true);
            m_dialog->lbxGroupFieldsAvailable->setCurrentRow(0, QItemSelectionModel::SelectCurrent);
        }
    }
    updateOrders();
    drawGroupsPicture();
    updateGroupButtons();
}

// The button's enabled state serves as the check for a free group place and an available field, so
// a call that comes from elsewhere than the button obeys it too.
void TppReportWizard::AddGroups() {
    if (!m_dialog || !m_dialog->spbSelectGroupField->isEnabled()) return;
    moveItems(m_dialog->lbxGroupFieldsAvailable, m_dialog->lbxGroupFieldsSelected, false, true);
    GroupFields.clear();
    for (int i = 0; i < m_dialog->lbxGroupFieldsSelected->count(); ++i) {
        QListWidgetItem* item = m_dialog->lbxGroupFieldsSelected->item(i);
        GroupFields.append({item->text(), itemField(item)});
    }
    updateOrders();
    drawGroupsPicture();
    updateGroupButtons();
}

void TppReportWizard::RemoveGroups() {
    if (!m_dialog) return;
    moveItems(m_dialog->lbxGroupFieldsSelected, m_dialog->lbxGroupFieldsAvailable, false, true);
    GroupFields.clear();
    for (int i = 0; i < m_dialog->lbxGroupFieldsSelected->count(); ++i) {
        QListWidgetItem* item = m_dialog->lbxGroupFieldsSelected->item(i);
        GroupFields.append({item->text(), itemField(item)});
    }
    updateOrders();
    drawGroupsPicture();
    updateGroupButtons();
}

// The order of GroupFields is the nesting of the groups, the first entry being the outermost, so a
// move here changes how the report is nested.
void TppReportWizard::MoveGroup(int aDelta) {
    if (!m_dialog) return;
    QListWidget* list = m_dialog->lbxGroupFieldsSelected;
    const int row = list->currentRow();
    const int target = row + aDelta;
    if (row < 0 || target < 0 || target >= list->count()) return;
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(target, item);
    list->clearSelection();
    item->setSelected(true);
    list->setCurrentItem(item);
    GroupFields.move(row, target);
    updateOrders();
    drawGroupsPicture();
}

// Reads GroupFields for the limit of three groups, so callers refill that list before they call
// this.
void TppReportWizard::updateGroupButtons() {
    if (!m_dialog) return;
    const bool available = m_dialog->lbxGroupFieldsAvailable->count() > 0;
    const bool groups = m_dialog->lbxGroupFieldsSelected->count() > 0;
    m_dialog->spbSelectGroupField->setEnabled(available && GroupFields.size() < 3);
    m_dialog->spbDeselectGroupField->setEnabled(groups);
    m_dialog->spbMoveGroupUp->setEnabled(groups);
    m_dialog->spbMoveGroupDown->setEnabled(groups);
}

void TppReportWizard::drawGroupsPicture() {
    if (!m_dialog) return;
    QStringList groups;
    for (const auto& entry : GroupFields) groups << entry.first;
    QStringList available;
    for (int i = 0; i < m_dialog->lbxGroupFieldsAvailable->count(); ++i)
        available << m_dialog->lbxGroupFieldsAvailable->item(i)->text();
    setPicture(m_dialog->imgGroups, ppGroupsPicture(groups, available));
}

// The simple and the group layout page each have their own pictures, and only those of the page
// that fits GroupFields are drawn. The pictures therefore need drawing again when groups come or
// go, even with an unchanged layout.
void TppReportWizard::drawLayoutPictures() {
    if (!m_dialog) return;
    const bool grouped = !GroupFields.isEmpty();
    setPicture(grouped ? m_dialog->imgGroupLayout : m_dialog->imgSimpleLayout, ppLayoutPicture(Layout));
    const QImage orientation = Orientation == 0 ? ppCreateMetaBitmap([] { return std::make_unique<TppPortraitBitmap>(); })
                                                : ppCreateMetaBitmap([] { return std::make_unique<TppLandscapeBitmap>(); });
    setPicture(grouped ? m_dialog->imgGroupOrientation : m_dialog->imgSimpleOrientation, orientation);
}

// The value is stored before the button is checked, so a handler reacting to the button already
// finds the new layout. A layout number without a button gives a null pointer and is skipped.
void TppReportWizard::SetLayout(TppReportLayoutType aLayout) {
    Layout = aLayout;
    if (m_dialog) {
        QRadioButton* b = m_dialog->LayoutButtons().value(int(aLayout));
        if (b && !b->isChecked()) b->setChecked(true);
    }
    drawLayoutPictures();
}

// Takes 0 for portrait and 1 for landscape. The buttons of both layout pages are set, so the
// simple and the group page show the same choice.
void TppReportWizard::SetOrientation(int aOrientation) {
    Orientation = aOrientation;
    if (m_dialog) {
        for (QRadioButton* b : {m_dialog->rdbSimplePortrait, m_dialog->rdbSimpleLandscape, m_dialog->rdbGroupPortrait,
                                m_dialog->rdbGroupLandscape})
            if (b->property("tag").toInt() == aOrientation && !b->isChecked()) b->setChecked(true);
    }
    drawLayoutPictures();
}

void TppReportWizard::SetStyle(TppReportStyleType aStyle) {
    Style = aStyle;
    if (!m_dialog) return;
    if (m_dialog->lbxStyles->currentRow() != int(aStyle)) m_dialog->lbxStyles->setCurrentRow(int(aStyle));
    setPicture(m_dialog->imgStyle, ppStylePicture(aStyle));
}

// The check boxes of the two layout pages mirror one value. Their signals are blocked meanwhile,
// so that setting a box from here is not reported as a click by the user.
void TppReportWizard::SetAdjustFieldWidths(bool aAdjust) {
    AdjustFieldWidths = aAdjust;
    if (!m_dialog) return;
    for (QCheckBox* box : {m_dialog->cbxSimpleAdjustField, m_dialog->cbxGroupAdjustField}) {
        const QSignalBlocker block(box);
        box->setChecked(aAdjust);
    }
}

// Shows a page without any checks; the rules for skipping pages are in ChangePage. Pages 0 to 5
// are data, groups, simple layout, group layout, style and finish. Finish is enabled on every
// page, so the build must cope with pages the user never saw.
void TppReportWizard::setPage(int aPage) {
    if (!m_dialog) return;
    TppReportWizardDialog* d = m_dialog;
    d->nbkWizard->setCurrentIndex(aPage);
    d->btnBack->setEnabled(aPage > 0);
    d->btnNext->setEnabled(aPage < 5);
    d->btnFinish->setEnabled(true);
    switch (aPage) {
    case 0: d->cbxDataName->setFocus(); break;
    case 1: d->lbxGroupFieldsAvailable->setFocus(); break;
    case 2: d->gbxSimpleLayout->setFocus(); break;
    case 3: d->gbxGroupLayout->setFocus(); break;
    case 4: d->lbxStyles->setFocus(); break;
    default:
        if (ShowDescription)
            d->edtDescription->setFocus();
        else
            d->rdbPreview->setFocus();
        break;
    }
}

// Moves by aDelta, 1 or -1, and skips the layout page that does not apply. With groups the way is
// 0, 1, 3, 4, 5, without them 0, 1, 2, 4, 5. Next from page 1 with groups first gives 2, then 3;
// Back from page 4 without groups first gives 3, then 2.
void TppReportWizard::ChangePage(int aDelta) {
    if (!m_dialog) return;
    int page = CurrentPage() + aDelta;
    if (page < 0 || page > 5) return;
    if (page == 1) {
        if (SelectedFields.isEmpty()) {
            ui::Message(ppGetMessageText(608), ui::MessageKind::Information, ui::Button::Ok);
            return;
        }
        // This runs on Next from page 0 and on Back from page 2, which is used without groups.
        // Back from page 3 first gives page 2 and reaches page 1 in the step below, after this
        // test, so the chosen groups survive.
        RebuildGroupLists();
    }
    if (page == 2 && !GroupFields.isEmpty()) {
        page += aDelta;
        if (Layout == TppReportLayoutType::rlVertical || Layout == TppReportLayoutType::rlTabular)
            SetLayout(TppReportLayoutType::rlStepped);
        drawLayoutPictures();
    }
    if (page == 3 && GroupFields.isEmpty()) {
        page += aDelta;
        MendLayout();
    }
    // The text is set each time the last page is entered, for example "Orders-1 Report", and
    // replaces what was typed there before.
    if (page == 5) m_dialog->edtDescription->setText(DataName() + QStringLiteral("-1 Report"));
    setPage(page);
}

// Called when the group layout page is skipped and again in BuildReport, since Finish can be
// pressed before that page is passed.
void TppReportWizard::MendLayout() {
    // The outline and align-left layouts put the column labels into the innermost group
    // header, so without groups they would have no band for them.
    const bool labelsInGroupHeader = Layout == TppReportLayoutType::rlOutline1 || Layout == TppReportLayoutType::rlOutline2 ||
                                     Layout == TppReportLayoutType::rlAlignLeft1 || Layout == TppReportLayoutType::rlAlignLeft2;
    if (GroupFields.isEmpty() && labelsInGroupHeader) SetLayout(TppReportLayoutType::rlTabular);
}

// The action is 2 for preview and 1 otherwise. A name that DoValidateName refuses leaves the
// dialog open.
void TppReportWizard::Finish() {
    if (!m_dialog) return;
    ReportName = m_dialog->edtDescription->text();
    FinishAction = m_dialog->rdbPreview->isChecked() ? 2 : 1;
    if (!DoValidateName(ReportName)) return;
    m_dialog->EndModal(report::ModalResult::mrOk);
}

// Build --------------------------------------------------------------------------------------

TppLabel* TppReportWizard::makeLabel(TppBand* aBand, const QString& aCaption, TppReportStyle* aStyle) {
    // The style's font is copied and made bold before measuring, since bold text is wider and the
    // style's own font must stay as it is. Automatic sizing is off so that the measured width plus
    // 4 pixels holds. Without a band style the label keeps its default font and size.
    auto* label = qobject_cast<TppLabel*>(ppCreateComponent(Report, &TppLabel::staticMetaObject));
    if (!label) return nullptr;
    label->SetBand(aBand);
    label->SetAutoSize(false);
    label->SetCaption(aCaption);
    if (const TppBandStyle* s = aStyle ? aStyle->GetBandStyle(aBand) : nullptr) {
        paint::Font font = s->Font()->Font();
        font.Style.Include(paint::TFontStyle::fsBold);
        label->Font()->SetFont(font);
        label->FontChanged();
        label->SetTransparent(true);
        label->SetspHeight(ppGetTextHeight(font, aCaption));
        label->SetspWidth(ppGetTextWidth(font, aCaption) + 4);
    }
    return label;
}

// Needs a finished set of choices and a report that already has its bands. Bands and groups are
// made first, then style and layout, title and footer, and last the data components, which place
// arranges before layout and style are applied.
void TppReportWizard::BuildReport() {
    if (!Report) return;
    updateOrders();
    TppCustomReport* report = Report;
    const bool child = qobject_cast<TppChildReport*>(report) != nullptr;
    report->PrinterSetup()->SetOrientation(Orientation == 1 ? TPrinterOrientation::poLandscape
                                                            : TPrinterOrientation::poPortrait);

    // Title band (a child report: its summary band; its header and footer bands go).
    auto ensureBand = [&](TppBandType aType, TClass aClass) {
        // Returns the report's band of that type, or creates one and attaches it to the report.
        // Either way the height becomes 50 pixels. The result is null when no band could be
        // created, so both uses test it.
        TppBand* band = report->GetBand(aType);
        if (!band) {
            band = qobject_cast<TppBand*>(ppCreateComponent(report, aClass));
            if (band) band->SetReport(report);
        }
        if (band) band->SetSpHeight(50);
        return band;
    };
    TppBand* title = ensureBand(TppBandType::btTitle, &TppTitleBand::staticMetaObject);
    TppBand* footer = nullptr;
    if (child) {
        footer = ensureBand(TppBandType::btSummary, &TppSummaryBand::staticMetaObject);
        // Either band may be absent; deleting a null pointer does nothing. With the header gone, a
        // child report's column labels go to the title band further down.
        delete report->GetBand(TppBandType::btHeader);
        delete report->GetBand(TppBandType::btFooter);
    } else {
        footer = report->GetBand(TppBandType::btFooter);
    }

    // Groups, outermost first.
    for (const auto& entry : GroupFields) {
        // Group i of the report is meant to come from entry i of GroupFields: the data components
        // below find their header with report->Groups(groupIndex). Keep the creation in this
        // order.
        TppField* field = fieldOf(entry);
        auto* group = qobject_cast<TppGroup*>(ppCreateComponent(report, &TppGroup::staticMetaObject));
        if (!group || !field) continue;
        group->SetReport(report);
        auto* groupFooter = qobject_cast<TppGroupFooterBand*>(ppCreateComponent(report, &TppGroupFooterBand::staticMetaObject));
        auto* groupHeader = qobject_cast<TppGroupHeaderBand*>(ppCreateComponent(report, &TppGroupHeaderBand::staticMetaObject));
        groupHeader->SetSpHeight(50);
        group->SetBreakName(field->FieldName());
        group->SetDataPipeline(field->DataPipeline());
        group->SetFooterBand(groupFooter);
        group->SetHeaderBand(groupHeader);
    }

    MendLayout();
    // Both objects are used just for this build and are freed on return. They are created after
    // the groups, so that a layout can name a group header as its label band.
    std::unique_ptr<TppReportStyle> style(
        report::CreateWizardStyle(ppReportStyleClassName(Style), report, report));
    std::unique_ptr<TppReportLayout> layout(
        report::CreateWizardLayout(ppReportLayoutClassName(Layout), report, report));
    // The bands and groups made so far stay in the report.
    if (!style || !layout) return;

    // Title and footer.
    if (title) {
        // The first text that is not empty wins: the template's description, the data name, then
        // the report's user name.
        QString caption = report->Template() ? report->Template()->GetDescription() : QString();
        if (caption.isEmpty()) caption = DataName();
        if (caption.isEmpty()) caption = report->UserName();
        if (TppLabel* label = makeLabel(title, caption, style.get())) {
            label->SetspLeft(5);
            label->SetspTop(5);
        }
    }
    if (footer) {
        const TppBandStyle* s = style->GetBandStyle(footer);
        // The date goes to the left edge and the page number to the right. The right position uses
        // the variable's width, so it is computed after type and font are set: in a footer of 760
        // pixels, a width of 100 gives a left of 655.
        for (TppVarType type : {TppVarType::vtPrintDateTime, TppVarType::vtPageNoDesc}) {
            auto* v = qobject_cast<TppSystemVariable*>(ppCreateComponent(report, &TppSystemVariable::staticMetaObject));
            if (!v) continue;
            v->SetBand(footer);
            v->SetVarType(type);
            if (s) v->SetFont(s->Font());
            v->SetTransparent(true);
            v->SetspTop(5);
            if (type == TppVarType::vtPrintDateTime) {
                v->SetspLeft(5);
            } else {
                v->SetAlignment(TAlignment::taRightJustify);
                v->SetspLeft(footer->GetSpWidth() - v->spWidth() - 5);
            }
        }
    }

    // Data components and their labels.
    TppBand* detail = report->GetBand(TppBandType::btDetail);
    // The layout's own label band comes first, then the title of a child report or the header of
    // any other, and the detail band as a last resort. The result is written back because place
    // compares it with the bands of the group fields.
    TppBand* labelBand = layout->LabelBand;
    if (!labelBand) labelBand = child ? title : report->GetBand(TppBandType::btHeader);
    if (!labelBand) labelBand = detail;
    layout->LabelBand = labelBand;
    std::vector<Built> built;
    for (const auto& entry : SelectedFields) {
        TppField* field = fieldOf(entry);
        if (!field || !detail) continue;
        Built b;
        b.field = field;
        const int groupIndex = indexOfField(GroupFields, field);
        TppBand* band = detail;
        // A group field goes into its group's header when the layout asks for it, and then gets no
        // column label. Otherwise it stays a column in the detail band, and a text component
        // prints a repeated value once.
        if (layout->GroupFieldsInHeaders && groupIndex >= 0) {
            band = report->Groups(groupIndex)->HeaderBand();
            b.inHeader = true;
        }
        b.component = qobject_cast<TppComponent*>(ppCreateComponent(report, ppGetDataComponentClass(field->DataType())));
        if (!b.component) continue;
        b.component->SetBand(band);
        if (showsText(b.component)) b.component->SetTransparent(true);
        if (!b.inHeader && groupIndex >= 0)
            if (auto* text = qobject_cast<TppDBText*>(b.component)) text->SetSuppressRepeatedValues(true);
        b.component->SetDataPipeline(field->DataPipeline());
        b.component->SetDataField(field->FieldName());
        if (showsText(b.component) && !qobject_cast<TppCustomMemo*>(b.component)) {
            // The style is applied only at the very end, so its font is used here for measuring.
            // The width is the field's display width in characters times the width of a zero, plus
            // 4: 10 characters of 7 pixels give 74.
            const TppBandStyle* s = style->GetBandStyle(band);
            const paint::Font font = s ? s->Font()->Font() : b.component->Font()->Font();
            TppDataPipeline* pipeline = field->DataPipeline();
            const int displayWidth = pipeline ? pipeline->GetFieldDisplayWidth(field->FieldName()) : field->FieldLength();
            b.component->SetspWidth(displayWidth * ppGetTextWidth(font, QStringLiteral("0")) + 4);
            b.component->SetspHeight(ppGetTextHeight(font, QStringLiteral("W")) + 2);
            if (pipeline) b.component->SetAlignment(pipeline->GetFieldAlignment(field->FieldName()));
        } else if (auto* image = qobject_cast<TppCustomImage*>(b.component)) {
            image->SetStretch(true);
            image->SetspWidth(50);
            image->SetspHeight(50);
        } else {
            b.component->SetspWidth(150);
            b.component->SetspHeight(50);
        }
        if (!b.inHeader) b.label = makeLabel(labelBand, field->FieldAlias(), style.get());
        // A column is as wide as the wider of its component and its label, so neither overlaps the
        // next column.
        b.columnWidth = std::max(b.component->spWidth(), b.label ? b.label->spWidth() : 0);
        built.push_back(b);
    }

    place(built, layout.get(), detail);
    layout->Apply(report);
    style->Apply(report);
}

// Sets positions, and with adjusting also widths, of the built components and labels. Group fields
// go to the top of their headers; the other fields become either one row each (vertical layout) or
// columns that wrap into further rows.
void TppReportWizard::place(std::vector<Built>& aBuilt, TppReportLayout* aLayout, TppBand* aDetail) {
    if (!aDetail) return;
    const int groups = int(GroupFields.size());
    // These hold pointers into aBuilt, so that vector must not grow or be reordered while they are
    // in use.
    std::vector<Built*> header, columns;
    for (Built& b : aBuilt) (b.inHeader ? header : columns).push_back(&b);
    std::stable_sort(header.begin(), header.end(),
                     [](const Built* a, const Built* b) { return a->field->GroupOrder() < b->field->GroupOrder(); });
    // Grouped fields come first in group order, then the rest in select order. With two groups, a
    // grouped field of order 1 gets key 1 and an ungrouped one of select order 1 gets key 3.
    auto columnKey = [groups](const Built* b) {
        return b->field->GroupOrder() >= 0 ? b->field->GroupOrder() : groups + b->field->SelectOrder();
    };
    std::stable_sort(columns.begin(), columns.end(),
                     [&](const Built* a, const Built* b) { return columnKey(a) < columnKey(b); });

    int widestComponent = 0, widestLabel = 0, total = 0;
    for (const Built* b : columns) {
        widestComponent = std::max(widestComponent, b->component->spWidth());
        if (b->label) widestLabel = std::max(widestLabel, b->label->spWidth());
        total += b->columnWidth + 5;
    }
    // Each column added its width and a gap of 5; the gap after the last one is taken off again.
    // Widths of 100 and 60 give 165.
    total = columns.empty() ? 0 : total - 5;
    const int bandWidth = aDetail->GetSpWidth();
    const bool vertical = Layout == TppReportLayoutType::rlVertical;
    const bool tooWide = !vertical && total + 5 * (int(columns.size()) - 1) > bandWidth;
    const bool adjust = tooWide && AdjustFieldWidths;

    // Group fields in their headers.
    int start = 5;
    for (size_t i = 0; i < header.size(); ++i) {
        TppComponent* c = header[i]->component;
        // With stepping, the headers' fields start at 5, 25 and 45. A field in the label band
        // pushes the labels below it: at a height of 20, LabelTop becomes 27. The left edge of the
        // last one becomes the start of the detail columns.
        c->SetspLeft(aLayout->StepGroupFields ? 20 * int(i) + 5 : 5);
        c->SetspTop(2);
        if (c->Band() == aLayout->LabelBand) aLayout->LabelTop = 2 + c->spHeight() + 5;
        start = c->spLeft();
    }

    if (adjust) {
        // Each column loses a share in proportion to its width. With a total of 800 on a band of
        // 700, a column of 200 gives 200 * 115 / 800 + 0.5 = 29.25, so it is cut by 29 to 171. The
        // excess can be zero or less here, as the test for too wide counts extra gaps; then the
        // loop below does any cutting alone.
        const int excess = total - bandWidth;
        if (excess > 0)
            for (Built* b : columns) {
                const int cut = roundHalfEven(double(b->columnWidth) * (excess + 15) / total + 0.5);
                b->columnWidth = std::max(5, b->columnWidth - cut);
            }
        // The proportional cut counts one gap less than the row takes and ignores where the
        // row starts, so it can leave the last column on a row of its own: the widest
        // columns give up a pixel each until the row fits (or every column is down to 5).
        auto used = [&] {
            int sum = start;
            for (const Built* b : columns) sum += b->columnWidth + 5;
            return sum;
        };
        // The 5 extra pixels allow for the gap behind the last column, the same limit at which the
        // placing loop below starts a new row. The stop at a width of 5 makes sure the loop ends.
        while (used() > bandWidth + 5) {
            auto widest = std::max_element(columns.begin(), columns.end(),
                                           [](const Built* a, const Built* b) { return a->columnWidth < b->columnWidth; });
            if ((*widest)->columnWidth <= 5) break;
            --(*widest)->columnWidth;
        }
    }

    auto growDetail = [&](int aBottom) {
        // The band grows to hold the new bottom edge but never shrinks, so a taller band keeps its
        // height.
        if (aDetail->mmHeight() < ppToMMThousandths(TppUnitType::utScreenPixels, report::kVertical, nullptr, float(aBottom)))
            aDetail->SetSpHeight(aBottom);
    };
    if (vertical) {
        int rowTop = 10;
        for (Built* b : columns) {
            if (b->label) {
                b->label->SetspLeft(5);
                b->label->SetspTop(rowTop);
            }
            // The components line up to the right of the widest label: at a widest label of 80
            // they start at 90. Each row begins 5 pixels below the component above it.
            b->component->SetspLeft(widestLabel + 10);
            b->component->SetspTop(rowTop);
            rowTop = b->component->spTop() + b->component->spHeight() + 5;
            growDetail(rowTop + 5);
        }
        return;
    }
    int x = start;
    int rowTop = 2;
    int labelTop = aLayout->LabelTop;
    int lowest = 0;
    for (Built* b : columns) {
        TppComponent* c = b->component;
        TppLabel* l = b->label;
        // Captures by reference, so a second call after a row change uses the new x and tops.
        auto put = [&] {
            c->SetspLeft(x);
            c->SetspTop(rowTop);
            if (l) {
                l->SetspLeft(x);
                l->SetspTop(labelTop);
                l->SetAlignment(c->Alignment());
            }
        };
        put();
        if (adjust) {
            c->SetspWidth(b->columnWidth);
            if (l) {
                l->SetspWidth(b->columnWidth);
                // A heading that no longer fits its narrowed column wraps onto the lines it
                // needs, rather than showing a cut piece of itself.
                if (l->CaptionSize().width() > l->spWidth()) {
                    l->SetWordWrap(true);
                    l->SetspHeight(std::max(l->spHeight(), l->CaptionSize().height()));
                }
            }
        }
        const int w = std::max(c->spWidth(), l ? l->spWidth() : 0);
        x += w + 5;
        lowest = std::max(lowest, c->spTop() + c->spHeight());
        // The column no longer fits and moves to a new row, 3 pixels below the lowest component so
        // far, which includes this one. The labels move down by the same amount: from top 2 with
        // height 20 the new top is 25 and the labels shift by 23. It moves once only, so a column
        // wider than the band still runs over the edge.
        if (x > bandWidth + 5) {
            const int newTop = lowest + 3;
            labelTop += newTop - rowTop;
            rowTop = newTop;
            x = start;
            put();
            x += w + 5;
            lowest = std::max(lowest, c->spTop() + c->spHeight());
        }
        // Moves a right-aligned value under the right edge of its wider label: left 100, label 80
        // and value 50 give a left of 130. The next column is not affected, since x was advanced
        // by the wider of the two.
        if (l && c->Alignment() == TAlignment::taRightJustify && c->spWidth() < l->spWidth())
            c->SetspLeft(c->spLeft() + l->spWidth() - c->spWidth());
        growDetail(lowest + 5);
    }
}

// Field component routines ---------------------------------------------------------------------

TClass ppGetDataComponentClass(TppDataType aDataType) {
    // Both BuildReport and ppCreateFieldComponent take their class from here. Types without a case
    // of their own are shown as text.
    switch (aDataType) {
    case TppDataType::dtBLOB:
    case TppDataType::dtGraphic: return &TppDBImage::staticMetaObject;
    case TppDataType::dtMemo: return &TppDBMemo::staticMetaObject;
    default: return &TppDBText::staticMetaObject;
    }
}

// Returns null without a field or when no component could be created. The font is set before the
// size, because ppSizeFieldComponent measures with the component's own font. The position is left
// to the caller.
TppComponent* ppCreateFieldComponent(TppCommunicator* aCommunicator, TppBand* aBand, TppField* aField,
                                     const TppFont* aFont) {
    if (!aField) return nullptr;
    auto* c = qobject_cast<TppComponent*>(ppCreateComponent(aCommunicator, ppGetDataComponentClass(aField->DataType())));
    if (!c) return nullptr;
    c->SetBand(aBand);
    c->SetDataField(aField->FieldName());
    c->SetDataPipeline(aField->DataPipeline());
    if (showsText(c)) {
        if (aFont) c->SetFont(const_cast<TppFont*>(aFont));
        c->SetTransparent(true);
    }
    ppSizeFieldComponent(c);
    // The field remembers its component in a dynamic property, as ppCreateFieldLabel does with the
    // label, so both can be found again from the field.
    aField->setProperty("Component", QVariant::fromValue<QObject*>(c));
    return c;
}

// Images become 50 by 50 and memos 150 by 50. The memo test must stand before showsText, which is
// true for memos as well and would have them sized like a single line of text.
void ppSizeFieldComponent(TppComponent* aComponent) {
    if (!aComponent) return;
    if (auto* image = qobject_cast<TppCustomImage*>(aComponent)) {
        image->SetStretch(true);
        image->SetspWidth(50);
        image->SetspHeight(50);
        return;
    }
    if (qobject_cast<TppCustomMemo*>(aComponent)) {
        aComponent->SetspWidth(150);
        aComponent->SetspHeight(50);
        return;
    }
    if (!showsText(aComponent)) return;
    const paint::Font& font = aComponent->Font()->Font();
    // Without a pipeline or a data field the length of the present text counts, aligned left. With
    // both, the pipeline gives the width in characters and the alignment: 10 characters at 9
    // pixels give 94.
    int displayWidth = aComponent->GetText().size();
    TAlignment alignment = TAlignment::taLeftJustify;
    if (TppDataPipeline* pipeline = aComponent->DataPipeline(); pipeline && !aComponent->DataField().isEmpty()) {
        displayWidth = pipeline->GetFieldDisplayWidth(aComponent->DataField());
        alignment = pipeline->GetFieldAlignment(aComponent->DataField());
    }
    aComponent->SetspWidth(displayWidth * ppGetTextWidth(font, QStringLiteral("O")) + 4);
    aComponent->SetspHeight(ppGetTextHeight(font, QStringLiteral("W")));
    aComponent->SetAlignment(alignment);
}

// Automatic sizing is off, so the size measured from the alias with the label's final font stays.
// The font must therefore be set before measuring.
TppLabel* ppCreateFieldLabel(TppCommunicator* aCommunicator, TppBand* aBand, TppField* aField, const TppFont* aFont) {
    if (!aField) return nullptr;
    auto* label = qobject_cast<TppLabel*>(ppCreateComponent(aCommunicator, &TppLabel::staticMetaObject));
    if (!label) return nullptr;
    label->SetBand(aBand);
    label->SetAutoSize(false);
    label->SetCaption(aField->FieldAlias());
    label->SetAlignment(aField->Alignment());
    if (aFont) label->SetFont(const_cast<TppFont*>(aFont));
    label->SetTransparent(true);
    const paint::Font& font = label->Font()->Font();
    label->SetspHeight(ppGetTextHeight(font, aField->FieldAlias()));
    label->SetspWidth(ppGetTextWidth(font, aField->FieldAlias()) + 4);
    aField->setProperty("Label", QVariant::fromValue<QObject*>(label));
    return label;
}

// The shape reaches 2 pixels beyond the component on each side: left 10 and width 50 give left 8
// and width 54. It copies the present bounds once, so place and size the component first. The
// clear brush and the place at the back keep the component visible.
TppShape* ppCreateBorderShape(TppCommunicator* aCommunicator, TppComponent* aComponent) {
    if (!aComponent) return nullptr;
    auto* shape = qobject_cast<TppShape*>(ppCreateComponent(aCommunicator, &TppShape::staticMetaObject));
    if (!shape) return nullptr;
    shape->SetBand(aComponent->Band());
    shape->SetspLeft(aComponent->spLeft() - 2);
    shape->SetspTop(aComponent->spTop() - 2);
    shape->SetspWidth(aComponent->spWidth() + 4);
    shape->SetspHeight(aComponent->spHeight() + 4);
    paint::Brush brush = shape->Brush();
    brush.Style = paint::TBrushStyle::bsClear;
    shape->SetBrush(brush);
    shape->SetTransparent(true);
    shape->SendToBack();
    return shape;
}

namespace report {

// The styles and layouts come first because the wizard creates them by name;
// UnRegisterReportWizard goes the opposite way round.
void RegisterReportWizard() {
    RegisterWizardStylesAndLayouts();
    ppRegisterDefaultReportWizard(ppWizardClass<TppReportWizard>());
    ppRegisterBlankReportWizard(ppWizardClass<TppBlankReportWizard>());
}

void UnRegisterReportWizard() {
    ppUnregisterWizard(ppWizardClass<TppBlankReportWizard>());
    ppUnregisterWizard(ppWizardClass<TppReportWizard>());
    UnRegisterWizardStylesAndLayouts();
}

}  // namespace report
