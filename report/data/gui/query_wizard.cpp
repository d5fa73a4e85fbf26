/*
 * Runs a seven-step dialog that builds a query on a private copy and passes it to a data view once
 * the user finishes. Execute opens the view, has the dialog clone the view's SQL object, shows the
 * window modally and then gives the copy to takeQuery. Each step is a page bound to that same
 * copy, so a choice made in one step is what the next step reads when it is activated. The
 * two-list base page treats the model as the truth: every click, double click or drop changes the
 * model first and then refills both lists from it. CreateSQL has to run before Init, because Init
 * hands the model to the pages.
 */
#include "report/data/gui/query_wizard.h"
#include "report/data/gui/internal/query_wizard_shared.h"

#include "report/data/gui/data_gui_texts.h"
#include "report/data/gui/join_dialogs.h"
#include "report/data/gui/query_wizard_pictures.h"
#include "report/model/report_utils.h"
#include "report/model/text_layout.h"
#include "report/output/wizard.h"
#include "report/page/class_library.h"
#include "report/page/resource_manager.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>

using namespace querywizard;

namespace report::data {

// Runs its body once, on the first call, through the initialiser of a local static. The
// registration, the wizard, its caption and the window each call it, so the texts exist whichever
// of them is used first.
void DeclareQueryWizardTexts() {
    static const bool declared = [] {
        DeclareQueryDesignerTexts();
        DeclareTexts({
            {714, "Add calculated fields to the query."}, {715, "Add Calculations"}, {719, "All Rows"},
            {721, "Any query which contains calculations must be grouped by all selected fields."},
            {722, "Any query which contains calculations must be grouped by at least one field."},
            {723, "Any query which contains groups must be grouped by all selected fields."},
            {726, "At least one group field must be selected."}, {730, "Back"}, {738, "Cancel"},
            {739, "Choose Fields"}, {749, "Define Search Criteria"},
            {755, "Do you want to preview your query or modify your query's design?"}, {756, "Edit Criteria"},
            {764, "Finish"}, {768, "Group field(s) cannot be removed."},
            {770, "Group rows together based on common field values."}, {778, "Join"},
            {786, "Limit the rows returned."}, {789, "Modify the query's design"}, {791, "Next"},
            {792, "No Calculations"}, {793, "No Grouping"},
            {804, "Order the rows of the query based on field values."}, {809, "Preview the query"},
            {811, "Query Wizard"}, {816, "Right-click over the list box to see the edit options."},
            {820, "Select Group Fields"}, {821, "Select the fields for the query."},
            {822, "Select the tables that you want to query."}, {826, "Set Order"},
            {838, "You have finished defining your query."},
        });
        return true;
    }();
    (void)declared;
}

namespace {
// True between RegisterQueryWizard and UnRegisterQueryWizard; it keeps repeated calls of either
// from registering or removing the wizard twice.
bool g_wizardRegistered = false;
}

void RegisterQueryWizard() {
    if (g_wizardRegistered) return;
    g_wizardRegistered = true;
    DeclareQueryWizardTexts();
    RegisterClass(&TdaQueryWizard::staticMetaObject);
    daRegisterDataWizard(ppWizardClass<TdaQueryWizard>());
}

// Undoes the class and data wizard registration. The texts stay declared, and a later
// RegisterQueryWizard works again because the flag is cleared.
void UnRegisterQueryWizard() {
    if (!g_wizardRegistered) return;
    g_wizardRegistered = false;
    UnRegisterClass(&TdaQueryWizard::staticMetaObject);
    daUnRegisterDataWizard(ppWizardClass<TdaQueryWizard>());
}

}  // namespace report::data

// TdaQueryWizard ----------------------------------------------------------------------------

TdaQueryWizard::TdaQueryWizard(TComponent* aOwner) : TdaQueryViewWizard(aOwner) {
    report::data::DeclareQueryWizardTexts();
}

TdaQueryWizard::~TdaQueryWizard() = default;

// Static, so it can be asked for before any wizard object exists; it therefore declares the texts
// itself before looking one up.
QString TdaQueryWizard::ClassCaption(TClass) {
    report::data::DeclareQueryWizardTexts();
    return text(811);
}

QImage TdaQueryWizard::ClassBitmap(TClass) { return ppLoadBitmap(QStringLiteral("DAQUERYWIZARD")); }

// Returns false without showing a window when no query view can be opened. Otherwise the result is
// takeQuery's answer, which is told whether the window closed with mrOk.
bool TdaQueryWizard::Execute() {
    TdaQueryDataView* queryView = openQueryView();
    if (!queryView) return false;

    auto form = std::make_unique<TdaQueryWizardDialog>(nullptr);
    // m_form is a guarded pointer, so Form() falls back to null by itself when the window is
    // destroyed below.
    m_form = form.get();
    form->CreateSQL(queryView->SQL());
    TdaSQL* sql = form->SQL();
    sql->AddNotify(queryView);
    // Capturing this is fine here because the window is local to Execute and is gone before it
    // returns.
    form->OnCloseQuery = [this](TdaQueryWizardDialog* aForm) { return CloseQuery(aForm); };
    // The settings go into the copy before Init, since Init builds the first page from that copy.
    applyDataSettings(sql);
    form->Init();
    const bool result = takeQuery(sql, form->ShowModal() == report::ModalResult::mrOk);
    // Read before the window is destroyed, because the choice is kept in the window. The SQL copy
    // belongs to it too, so takeQuery also has to run before the reset.
    if (result) FollowUp = form->FinishChoice();
    form.reset();
    return result;
}

// Cancelling closes without a check. After Finish the pipeline name must pass DoValidateName; a
// false answer keeps the window open so the user can change the name.
bool TdaQueryWizard::CloseQuery(TdaQueryWizardDialog* aForm) {
    if (!aForm->OKPressed) return true;
    return DoValidateName(aForm->SQL()->DataPipelineName());
}

// TdaQueryWizardDialog ----------------------------------------------------------------------

TdaQueryWizardDialog::TdaQueryWizardDialog(QObject* aOwner) : TppForm(aOwner) {
    report::data::DeclareQueryWizardTexts();
    setObjectName(QStringLiteral("daQueryWizardDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The size is fixed because the controls are placed at absolute coordinates and do not follow
    // a resize.
    setFixedSize(490, 362);
    setWindowIcon(QIcon(QPixmap::fromImage(ppLoadBitmap(QStringLiteral("DAQUERYWIZARD")))));
    m_pnlWizard = ui::Make<QWidget>(this, "pnlWizard");
    m_pnlWizard->setGeometry(0, 0, 490, 315);
    // The steps' tabs are hidden: a stack of pages stands for the page control.
    m_pageControl = ui::Make<QStackedWidget>(m_pnlWizard, "pgcWizard");
    m_pageControl->setGeometry(0, 0, 490, 315);
    m_bvlSeparator = ui::Make<QFrame>(this, "bvlSeparator");
    m_bvlSeparator->setFrameShape(QFrame::HLine);
    m_bvlSeparator->setFrameShadow(QFrame::Sunken);
    m_bvlSeparator->setGeometry(6, 317, 472, 2);
    m_btnCancel = button(this, "btnCancel", 152, 330, 75, 23);
    m_btnPrevious = button(this, "btnPrevious", 239, 330, 75, 23);
    m_btnNext = button(this, "btnNext", 314, 330, 75, 23);
    m_btnFinish = button(this, "btnFinish", 402, 330, 75, 23);
    m_btnNext->setDefault(true);
    // Cancel is connected without ui::RunGuarded, unlike the other three; done() wraps the one
    // outside handler it calls in a guard of its own.
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(m_btnPrevious, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { PreviousClick(); }); });
    connect(m_btnNext, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { NextClick(); }); });
    connect(m_btnFinish, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { FinishClick(); }); });
}

// The pages go first, while the SQL copy and the window's widgets still exist, so each page can
// unsubscribe from the model and delete its own sheet.
TdaQueryWizardDialog::~TdaQueryWizardDialog() { m_pages.clear(); }

// Makes a fresh object of the same run-time class as aSQL, so a derived SQL class keeps its
// behaviour in the wizard, and copies the contents over. With a null aSQL the result is an empty
// plain TdaSQL.
void TdaQueryWizardDialog::CreateSQL(TdaSQL* aSQL) {
    m_sqlClass = aSQL ? aSQL->metaObject() : &TdaSQL::staticMetaObject;
    // newInstance finds a constructor only if it is marked invokable and takes a TComponent*;
    // otherwise it returns null and the plain TdaSQL below is used.
    QObject* made = m_sqlClass->newInstance(Q_ARG(TComponent*, nullptr));
    auto* sql = qobject_cast<TdaSQL*>(made);
    if (!sql) {
        delete made;
        sql = new TdaSQL(nullptr);
    }
    m_sql.reset(sql);
    if (aSQL) m_sql->Assign(aSQL);
    // Set after Assign, so it holds whatever the source's own setting was.
    m_sql->SetAllowSelfJoins(false);
}

// The pages are built on the first call only; a further call renews the texts and goes back to the
// first step.
void TdaQueryWizardDialog::Init() {
    setWindowTitle(text(811));
    m_btnFinish->setText(text(764));
    m_btnCancel->setText(text(738));
    m_btnPrevious->setText(QStringLiteral("< ") + text(730));
    m_btnNext->setText(text(791) + QStringLiteral(" >"));
    if (m_pages.empty()) {
        auto add = [this](std::unique_ptr<TdaWizardPage> aPage) {
            aPage->SetSQL(m_sql.get());
            m_pageControl->addWidget(aPage->TabSheet());
            m_pages.push_back(std::move(aPage));
        };
        // The order of these calls is the order of the steps. The finish page has to stay last,
        // because FinishClick works only on the last index and reads the choice from that page.
        add(std::make_unique<TdaWizardTablePage>(this, m_pageControl));
        add(std::make_unique<TdaWizardFieldPage>(this, m_pageControl));
        add(std::make_unique<TdaWizardCalcPage>(this, m_pageControl));
        add(std::make_unique<TdaWizardGroupPage>(this, m_pageControl));
        add(std::make_unique<TdaWizardSearchPage>(this, m_pageControl));
        add(std::make_unique<TdaWizardSortPage>(this, m_pageControl));
        add(std::make_unique<TdaWizardFinishPage>(this, m_pageControl));
    }
    showStep(0);
    // Setting up the first step may touch the model, so the modified mark is cleared last and from
    // here on stands for the user's changes.
    m_sql->SetModified(false);
}

// Null until Init has shown a step, as m_current starts at -1.
TdaWizardPage* TdaQueryWizardDialog::CurrentPage() const {
    return m_current >= 0 && m_current < int(m_pages.size()) ? m_pages[size_t(m_current)].get() : nullptr;
}

void TdaQueryWizardDialog::showStep(int aIndex) {
    if (aIndex < 0 || aIndex >= int(m_pages.size())) return;
    m_current = aIndex;
    UpdateButtons();
}

// With seven pages last is 6: at index 0 Back is hidden and Next is the default button, at index 6
// Next gives way to Finish, which then takes the Enter key.
void TdaQueryWizardDialog::UpdateButtons() {
    const int last = int(m_pages.size()) - 1;
    m_btnPrevious->setVisible(m_current > 0);
    m_btnNext->setVisible(m_current < last);
    m_btnFinish->setVisible(m_current == last);
    (m_current == last ? m_btnFinish : m_btnNext)->setDefault(true);
    if (TdaWizardPage* page = CurrentPage()) {
        // Built (or refreshed) while its sheet is still hidden, then shown.
        page->ActivatePage();
        m_pageControl->setCurrentWidget(page->TabSheet());
    }
}

// The page's Apply can hold the user on the step by returning false; the index then stays as it
// is.
void TdaQueryWizardDialog::NextClick() {
    TdaWizardPage* page = CurrentPage();
    if (!page || m_current >= int(m_pages.size()) - 1) return;
    if (page->Apply()) showStep(m_current + 1);
}

// Going back does not call Apply, so an incomplete step can be left in this direction.
void TdaQueryWizardDialog::PreviousClick() {
    if (m_current > 0) showStep(m_current - 1);
}

// Checks run from the narrow to the wide: the page, then the whole query, and last the close
// handler inside done(). The choice is stored before done(), so it is there when Execute reads it
// after the modal loop.
void TdaQueryWizardDialog::FinishClick() {
    TdaWizardPage* page = CurrentPage();
    if (!page || m_current != int(m_pages.size()) - 1) return;
    if (!page->Apply() || !m_sql->ValidateSQL()) return;
    if (auto* finish = qobject_cast<TdaWizardFinishPage*>(page)) m_finishChoice = finish->Choice();
    done(int(report::ModalResult::mrOk));
}

void TdaQueryWizardDialog::CancelClick() { done(int(report::ModalResult::mrCancel)); }

// Common exit for Finish and Cancel. It sets OKPressed first, because the close handler looks at
// it to tell the two apart, and then lets OnCloseQuery veto the closing.
void TdaQueryWizardDialog::done(int r) {
    // Set while the window is already on its way out, so a nested call goes straight to the base
    // class and the handler is not asked a second time.
    if (m_closing) {
        TppForm::done(r);
        return;
    }
    OKPressed = r == int(report::ModalResult::mrOk);
    bool close = true;
    if (OnCloseQuery) ui::RunGuarded(this, [&] { close = OnCloseQuery(this); });
    if (!close) {
        // After a veto the window stays open as if Finish had not been pressed, so a later Cancel
        // is not taken for an accepted query.
        OKPressed = false;
        setResult(0);
        return;
    }
    m_closing = true;
    TppForm::done(OKPressed ? int(report::ModalResult::mrOk) : int(report::ModalResult::mrCancel));
    m_closing = false;
}

// Closing by the window system goes directly to the base done() with mrCancel and skips
// OnCloseQuery. When the event arrives from within done(), it is just accepted, so the result
// already chosen is kept.
void TdaQueryWizardDialog::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    // The close box cancels.
    event->accept();
    m_closing = true;
    OKPressed = false;
    TppForm::done(int(report::ModalResult::mrCancel));
    m_closing = false;
}

// TdaWizardPage -----------------------------------------------------------------------------

TdaWizardPage::TdaWizardPage(TdaQueryWizardDialog* aForm, QStackedWidget* aPageControl)
    : TppCommunicator(nullptr), m_form(aForm), m_pageControl(aPageControl) {
    // Created without a parent; Init adds it to the stack, which then becomes its parent. Since
    // either the stack or the page may delete it, it is held in a guarded pointer, and the
    // destructor's delete does nothing if it is already gone.
    m_tabSheet = new QWidget;
    // Leads from the sheet widget back to its page object.
    m_tabSheet->setProperty("Tag", QVariant::fromValue<QObject*>(this));
}

TdaWizardPage::~TdaWizardPage() {
    SetSQL(nullptr);
    delete m_tabSheet.data();
}

// Keeps the notification link in step with the pointer: it leaves the old model before joining the
// new one. Passing null only unsubscribes, which the destructor relies on.
void TdaWizardPage::SetSQL(TdaSQL* aSQL) {
    if (m_sql == aSQL) return;
    if (m_sql) m_sql->RemoveNotify(this);
    m_sql = aSQL;
    if (m_sql) m_sql->AddNotify(this);
}

void TdaWizardPage::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppCommunicator::Notify(aCommunicator, aOperation);
    // The model is going away, so the page forgets it and makes no further calls on it.
    if (aOperation == TppOperationType::ppopRemove && aCommunicator == m_sql) m_sql = nullptr;
}

void TdaWizardPage::CreateControls() {
    m_pnlPicture = ui::Make<QWidget>(m_tabSheet.data(), "pnlPicture");
    m_pnlPicture->setGeometry(0, 0, 490, 315);
    m_imgPicture = ui::Make<QLabel>(m_pnlPicture, "imgPicture");
    m_imgPicture->setGeometry(16, 0, 160, 80);
    m_imgPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_imgPicture->setPixmap(transparent(Picture()));
    m_lblInstruction = ui::Make<QLabel>(m_pnlPicture, "lblInstruction");
    m_lblInstruction->setWordWrap(true);
    m_lblInstruction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblInstruction->setText(Instruction());
    // The height is computed from the wrapped text, so word wrap and the text have to be set
    // before this line.
    m_lblInstruction->setGeometry(190, 15, 296, m_lblInstruction->heightForWidth(296));
}

// The controls are made at the first visit, not when the window opens. NeedsRefresh is true by
// default, so unless a step overrides it, going back or forward to the step reads the model again.
void TdaWizardPage::ActivatePage() {
    if (m_initialized && !NeedsRefresh()) return;
    // Double clicks are ignored while this is set, so the lists are not changed in the middle of a
    // refill.
    m_activating = true;
    if (!m_initialized) {
        CreateControls();
        Refresh();
        m_initialized = true;
    } else {
        Refresh();
    }
    m_activating = false;
}

// TdaWizardDualListPage ---------------------------------------------------------------------

TdaWizardDualListPage::TdaWizardDualListPage(TdaQueryWizardDialog* aForm, QStackedWidget* aPageControl, int aOptions)
    : TdaWizardPage(aForm, aPageControl), m_options(aOptions) {}

void TdaWizardDualListPage::CreateControls() {
    TdaWizardPage::CreateControls();
    // Without a model no lists are made; the methods below test the list pointers or the model for
    // this reason.
    if (!m_sql) return;
    const bool option = m_options & doOptionGroup;
    const bool move = m_options & doMoveButtons;
    // The panel sits at the bottom of the 315 pixel page: with an option group it starts at 315 -
    // 178 = 137, below the group that ends at 121; without one it starts at 85.
    const int panelHeight = option ? 178 : 230;
    m_pnlLists = ui::Make<QWidget>(m_pnlPicture, "pnlLists");
    m_pnlLists->setGeometry(0, 315 - panelHeight, 490, panelHeight);
    const int listWidth = move ? 179 : 191;
    const int listHeight = option ? 149 : 201;
    // With move buttons the lists are narrower: the left one spans 16 to 195, the select buttons
    // 211 to 241, the right list 256 to 435, and the move buttons stand at 441 inside the widened
    // frame.
    const int rightLeft = move ? 256 : 274;

    m_bvlAvailable = ui::Make<QFrame>(m_pnlLists, "bvlAvailable");
    m_bvlAvailable->setFrameShape(QFrame::Box);
    m_bvlAvailable->setFrameShadow(QFrame::Sunken);
    m_bvlAvailable->setGeometry(8, 6, listWidth + 17, listHeight + 18);
    m_bvlSelected = ui::Make<QFrame>(m_pnlLists, "bvlSelected");
    m_bvlSelected->setFrameShape(QFrame::Box);
    m_bvlSelected->setFrameShadow(QFrame::Sunken);
    m_bvlSelected->setGeometry(rightLeft - 8, 6, listWidth + 17 + (move ? 29 : 0), listHeight + 18);
    m_lblAvailable = label(m_pnlLists, "lblAvailable", 16, 0, text(AvailableLabelText()));
    m_lblSelected = label(m_pnlLists, "lblSelected", rightLeft, 0, text(SelectedLabelText()));
    for (QLabel* l : {m_lblAvailable, m_lblSelected}) {
        // The captions lie across the top edge of the frames, so they need an opaque background
        // and must be above the frames for the line to break behind the text.
        l->setAutoFillBackground(true);
        l->raise();
    }

    m_available = ui::Make<QListWidget>(m_pnlLists, "lbxAvailable");
    m_available->setGeometry(16, 16, listWidth, listHeight);
    m_selected = ui::Make<QListWidget>(m_pnlLists, "lbxSelected");
    // A step may ask for a shorter right list to fit its own controls below it: in the 149 pixel
    // layout a height of 121 leaves 28 pixels.
    m_selected->setGeometry(rightLeft, 16, listWidth, SelectedListHeight() > 0 ? SelectedListHeight() : listHeight);
    for (QListWidget* list : {m_available, m_selected}) {
        list->setSelectionMode(MultiSelect() ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        list->setDragEnabled(true);
        list->setAcceptDrops(true);
        list->setDragDropMode(QAbstractItemView::DragDrop);
        // Item views receive mouse and drop events on their viewport, so the filter has to be
        // installed there and not on the list itself.
        list->viewport()->installEventFilter(this);
    }

    const int buttonLeft = rightLeft - 45;
    const bool all = m_options & doSelectAll;
    m_btnSelect = button(m_pnlLists, "btnSelect", buttonLeft, all ? 40 : 55, 30, 17);
    m_btnSelect->setIcon(glyph("go-next", "DASELECTONE"));
    m_btnDeselect = button(m_pnlLists, "btnDeselect", buttonLeft, all ? 92 : 84, 30, 17);
    m_btnDeselect->setIcon(glyph("go-previous", "DADESELECTONE"));
    connect(m_btnSelect, &QPushButton::clicked, this,
            [this] { ui::RunGuarded(m_tabSheet, [&] { SelectItems(selectedLines(m_available)); }); });
    connect(m_btnDeselect, &QPushButton::clicked, this,
            [this] { ui::RunGuarded(m_tabSheet, [&] { DeselectItems(selectedLines(m_selected)); }); });
    if (all) {
        m_btnSelectAll = button(m_pnlLists, "btnSelectAll", buttonLeft, 63, 30, 17);
        m_btnSelectAll->setIcon(glyph("go-last", "DASELECTALL"));
        m_btnDeselectAll = button(m_pnlLists, "btnDeselectAll", buttonLeft, 115, 30, 17);
        m_btnDeselectAll->setIcon(glyph("go-first", "DADESELECTALL"));
        connect(m_btnSelectAll, &QPushButton::clicked, this, [this] { ui::RunGuarded(m_tabSheet, [&] { SelectAllClick(); }); });
        connect(m_btnDeselectAll, &QPushButton::clicked, this,
                [this] { ui::RunGuarded(m_tabSheet, [&] { DeselectAllClick(); }); });
    }
    if (move) {
        m_btnMoveUp = button(m_pnlLists, "btnMoveUp", 441, 64, 25, 17);
        m_btnMoveUp->setIcon(glyph("go-up", "DAMOVEUP"));
        m_btnMoveDown = button(m_pnlLists, "btnMoveDown", 441, 105, 25, 17);
        m_btnMoveDown->setIcon(glyph("go-down", "DAMOVEDOWN"));
        connect(m_btnMoveUp, &QPushButton::clicked, this, [this] { ui::RunGuarded(m_tabSheet, [&] { MoveUpClick(); }); });
        connect(m_btnMoveDown, &QPushButton::clicked, this, [this] { ui::RunGuarded(m_tabSheet, [&] { MoveDownClick(); }); });
    }
    if (option) {
        auto* group = ui::Make<QFrame>(m_pnlPicture, "rgpOption");
        group->setFrameShape(QFrame::StyledPanel);
        group->setFrameShadow(QFrame::Sunken);
        group->setGeometry(8, 80, 305, 41);
        m_rgpOption = group;
        m_lblInstruction->raise();  // a long instruction may reach down to the group
        const auto [first, second] = OptionTexts();
        m_rbnFirst = ui::Make<QRadioButton>(group, "rbnOption1");
        m_rbnFirst->setText(text(first));
        m_rbnFirst->setGeometry(8, 11, 124, 20);
        m_rbnSecond = ui::Make<QRadioButton>(group, "rbnOption2");
        m_rbnSecond->setText(text(second));
        m_rbnSecond->setGeometry(136, 11, 166, 20);
        // Switching makes both buttons emit toggled, one off and one on; acting on the checked one
        // runs OptionClick once per switch. Neither is checked at first, so the first
        // SetOptionIndex always counts as a change and sets the visibility of the lists.
        for (QRadioButton* b : {m_rbnFirst, m_rbnSecond})
            connect(b, &QRadioButton::toggled, this, [this](bool aChecked) {
                if (aChecked) ui::RunGuarded(m_tabSheet, [&] { OptionClick(); });
            });
    }

    connect(m_available, &QListWidget::itemDoubleClicked, this,
            [this] { ui::RunGuarded(m_tabSheet, [&] { AvailableDblClick(); }); });
    connect(m_selected, &QListWidget::itemDoubleClicked, this,
            [this] { ui::RunGuarded(m_tabSheet, [&] { SelectedDblClick(); }); });
}

// Takes over drag and drop between the two lists and notes which right line was clicked. Drag
// events are answered here and stopped; the mouse release is passed on, so the list still does its
// own selecting.
bool TdaWizardDualListPage::eventFilter(QObject* aWatched, QEvent* aEvent) {
    const bool onAvailable = m_available && aWatched == m_available->viewport();
    const bool onSelected = m_selected && aWatched == m_selected->viewport();
    if (!onAvailable && !onSelected) return false;
    switch (aEvent->type()) {
    case QEvent::MouseButtonRelease:
        if (onSelected) {
            const QPoint at = static_cast<QMouseEvent*>(aEvent)->position().toPoint();
            // The row is -1 when the click hit the empty area below the lines. SelectedClick picks
            // the value up from this property.
            m_selected->setProperty("clickedLine", m_selected->indexAt(at).row());
            ui::RunGuarded(m_tabSheet, [&] { SelectedClick(); });
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and drag move events derive from QDropEvent in Qt, so one cast serves both.
        auto* e = static_cast<QDropEvent*>(aEvent);
        if (onAvailable ? AvailableDragOver(e->source()) : SelectedDragOver(e->source())) e->acceptProposedAction();
        else e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(aEvent);
        QObject* source = e->source();
        e->ignore();  // the lists are refilled from the model, never by the view's own move
        ui::RunGuarded(m_tabSheet, [&] {
            if (onAvailable) AvailableDragDrop(source);
            else SelectedDragDrop(source);
        });
        return true;
    }
    default: return false;
    }
}

QList<int> TdaWizardDualListPage::selectedLines(QListWidget* aList) {
    QList<int> out;
    if (!aList) return out;
    for (int i = 0; i < aList->count(); ++i)
        if (aList->item(i)->isSelected()) out << i;
    return out;
}

void TdaWizardDualListPage::FillAvailableList() {
    // Keeps the list's signals quiet during the refill, so handlers do not see a half-filled list.
    const QSignalBlocker block(m_available);
    m_available->clear();
    const int count = GetAvailableCount();
    for (int i = 0; i < count; ++i) {
        QObject* entry = GetAvailable(i);
        // An item built with the list as its parent appends itself and is owned by the list. The
        // model entry goes along as user data, since the line number loses its meaning at the next
        // refill.
        auto* line = new QListWidgetItem(m_available);
        line->setData(Qt::UserRole, QVariant::fromValue(entry));
        FillAvailableItem(entry, line);
    }
}

void TdaWizardDualListPage::FillSelectedList() {
    const QSignalBlocker block(m_selected);
    m_selected->clear();
    const int count = GetSelectedCount();
    for (int i = 0; i < count; ++i) {
        QObject* entry = GetSelected(i);
        auto* line = new QListWidgetItem(m_selected);
        line->setData(Qt::UserRole, QVariant::fromValue(entry));
        FillSelectedItem(entry, line);
    }
    // Recorded line numbers belong to the old lines, so they are dropped with them.
    m_lineIndexes.clear();
}

// Moving needs at least two lines. Steps built without move buttons have null pointers here.
void TdaWizardDualListPage::UpdateMoveButtons() {
    const bool enabled = m_selected && m_selected->count() > 1;
    if (m_btnMoveUp) m_btnMoveUp->setEnabled(enabled);
    if (m_btnMoveDown) m_btnMoveDown->setEnabled(enabled);
}

// The lists are filled before the option is set, because OptionClick looks at the number of right
// lines: with stale lines, switching to the first choice would start giving them back. Three
// chosen entries select the second choice, none selects the first.
void TdaWizardDualListPage::Refresh() {
    if (!m_available || !m_sql) return;
    FillAvailableList();
    FillSelectedList();
    if ((m_options & doOptionGroup) && m_optionFollowsSelection && !m_inOption)
        SetOptionIndex(GetSelectedCount() > 0 ? 1 : 0);
    UpdateMoveButtons();
}

// Also -1 when the step has no option group.
int TdaWizardDualListPage::OptionIndex() const {
    if (!m_rbnFirst) return -1;
    return m_rbnFirst->isChecked() ? 0 : m_rbnSecond->isChecked() ? 1 : -1;
}

void TdaWizardDualListPage::SetOptionIndex(int aIndex) {
    if (!m_rbnFirst || aIndex == OptionIndex()) return;
    if (aIndex == 0) m_rbnFirst->setChecked(true);
    else if (aIndex == 1) m_rbnSecond->setChecked(true);
}

void TdaWizardDualListPage::OptionClick() {
    const bool second = OptionIndex() == 1;
    if (m_pnlLists) m_pnlLists->setVisible(second);
    if (m_optionFollowsSelection && OptionIndex() == 0 && m_selected && m_selected->count() > 0) DeselectAllClick();
}

void TdaWizardDualListPage::SelectItems(const QList<int>& aLines) {
    if (!m_sql || !m_available) return;
    QList<QObject*> entries;
    for (int line : aLines)
        if (QListWidgetItem* item = m_available->item(line)) entries << entryOf(item);
    QList<QObject*> added;
    m_moving = true;
    for (QObject* entry : entries) {
        int index = -1;
        const int count = GetAvailableCount();
        for (int i = 0; i < count && index < 0; ++i)
            if (GetAvailable(i) == entry) index = i;
        if (index < 0) continue;
        // A null answer means nothing was added, for instance after Cancel in a dialog, so there
        // is nothing to select afterwards.
        if (QObject* child = AddSelected(index)) added << child;
    }
    m_moving = false;
    FillAvailableList();
    FillSelectedList();
    UpdateMoveButtons();
    // The refill made new lines, so the added children are looked up among them, selected and
    // scrolled into view.
    for (int i = 0; i < m_selected->count(); ++i)
        if (added.contains(entryOf(m_selected->item(i)))) {
            m_selected->item(i)->setSelected(true);
            m_selected->scrollToItem(m_selected->item(i));
        }
}

// Mirror of SelectItems: entries are collected first and each index is looked up again just before
// its removal. The lists are refilled even when the model kept some entries, and deselectedBatch
// runs last so that a step can react to the final state.
void TdaWizardDualListPage::DeselectItems(const QList<int>& aLines) {
    if (!m_sql || !m_selected) return;
    QList<QObject*> entries;
    for (int line : aLines)
        if (QListWidgetItem* item = m_selected->item(line)) entries << entryOf(item);
    m_moving = true;
    for (QObject* entry : entries) {
        int index = -1;
        const int count = GetSelectedCount();
        for (int i = 0; i < count && index < 0; ++i)
            if (GetSelected(i) == entry) index = i;
        if (index >= 0) RemoveSelected(index);
    }
    m_moving = false;
    FillAvailableList();
    FillSelectedList();
    UpdateMoveButtons();
    deselectedBatch();
}

void TdaWizardDualListPage::SelectAllClick() {
    QList<int> all;
    for (int i = 0; i < m_available->count(); ++i) all << i;
    SelectItems(all);
}

void TdaWizardDualListPage::DeselectAllClick() {
    QList<int> all;
    for (int i = 0; i < m_selected->count(); ++i) all << i;
    DeselectItems(all);
}

// Moves each selected line by one place, starting at the end it moves towards. With A B C D and B
// and C selected, moving up gives B A C D and then B C A D. Handling C first would swap it with B
// and break the block's order.
void TdaWizardDualListPage::MoveLines(int aDirection) {
    const int count = m_selected ? m_selected->count() : 0;
    if (count == 0 || !m_sql) return;
    // If a selected line already touches the edge, nothing moves, so a selection with gaps keeps
    // its spacing.
    if (aDirection < 0 && m_selected->item(0)->isSelected()) return;
    if (aDirection > 0 && m_selected->item(count - 1)->isSelected()) return;
    QList<QObject*> moved;
    for (int n = 0; n < count; ++n) {
        const int i = aDirection < 0 ? n : count - 1 - n;
        if (!m_selected->item(i)->isSelected()) continue;
        const int to = i + aDirection;
        if (to < 0 || to >= count) continue;
        auto* child = qobject_cast<TppRelative*>(entryOf(m_selected->item(i)));
        if (!child) continue;
        // The list is not refilled inside the loop, yet i still matches the model: the earlier
        // moves touched only places on the side being moved towards.
        m_sql->MoveChild(child, i, to);
        moved << child;
    }
    // The refill loses the selection, so the moved children are selected again and the button can
    // be pressed repeatedly.
    FillSelectedList();
    for (int i = 0; i < m_selected->count(); ++i)
        if (moved.contains(entryOf(m_selected->item(i)))) {
            m_selected->item(i)->setSelected(true);
            m_selected->scrollToItem(m_selected->item(i));
        }
}

void TdaWizardDualListPage::AvailableDblClick() {
    if (m_activating || !m_available->currentItem()) return;
    SelectItems({m_available->row(m_available->currentItem())});
}

void TdaWizardDualListPage::SelectedDblClick() {
    if (m_activating || !m_selected->currentItem()) return;
    DeselectItems({m_selected->row(m_selected->currentItem())});
}

// Accepts lines from the other list only. A drag within the same list is refused, and so is one
// from another application, where the source is null.
bool TdaWizardDualListPage::AvailableDragOver(QObject* aSource) { return aSource && aSource == m_selected; }

void TdaWizardDualListPage::AvailableDragDrop(QObject* aSource) {
    if (AvailableDragOver(aSource)) DeselectItems(selectedLines(m_selected));
}

bool TdaWizardDualListPage::SelectedDragOver(QObject* aSource) { return aSource && aSource == m_available; }

// The drop brings no data of its own; what moves is the current selection of the source list. The
// source is checked again here, so the method can be called directly.
void TdaWizardDualListPage::SelectedDragDrop(QObject* aSource) {
    if (SelectedDragOver(aSource)) SelectItems(selectedLines(m_available));
}

void TdaWizardDualListPage::MoveUpClick() { MoveLines(-1); }

void TdaWizardDualListPage::MoveDownClick() { MoveLines(1); }

void TdaWizardDualListPage::SelectedClick() {
    SelectedItemClicked(m_selected ? m_selected->property("clickedLine").toInt() : -1);
}
