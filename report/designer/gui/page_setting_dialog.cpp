/*
 * Edits the choice of pages held in PageSetting and ValidPages, and installs the prompt that runs
 * the dialog. The prompt fills those fields before ShowModal, Activate copies them to the
 * controls, and btnOKClick writes the controls back. Until OK the fields keep the old choice, so
 * each activation can show it again and Cancel has nothing to undo. The prompt passes the fields
 * on to its caller only after mrOk.
 */
#include "report/designer/gui/page_setting_dialog.h"

#include "report/model/band_classes.h"
#include "report/model/custom_report.h"
#include "report/model/text_layout.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

namespace {

// Declared once for the process, and before LanguageChanged and btnOKClick ask for the numbers.
void declarePageSettingTexts() {
    static const bool declared = [] {
        report::DeclareTexts({
            {3, "All"},
            {5, "Cancel"},
            {11, "Enter page numbers and/or page ranges separated by commas.  For example, 1,3,5-12."},
            {13, "First Page"},
            {14, "Last Page"},
            {17, "OK"},
            {19, "Page Range"},
            {20, "Pages"},
            {32, "No pages entered."},
            {1117, "Page Setting"},
        });
        return true;
    }();
    (void)declared;
}

}  // namespace

TppPageSettingDialog::TppPageSettingDialog(QObject* aOwner) : TppForm(aOwner) {
    declarePageSettingTexts();
    setObjectName(QStringLiteral("ppPageSettingDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    bvlPageRange = ui::Make<QFrame>(this, "bvlPageRange");
    bvlPageRange->setFrameShape(QFrame::StyledPanel);
    bvlPageRange->setFrameShadow(QFrame::Sunken);
    // Only the width is final: LanguageChanged fits the height to the wrapped description, and
    // Activate then fits the window to the bevel.
    bvlPageRange->setGeometry(8, 8, 250, 170);
    lblPageRange = ui::Make<QLabel>(this, "lblPageRange");
    lblPageRange->setGeometry(16, 14, 230, 18);
    rdbAll = ui::Make<QRadioButton>(this, "rdbAll");
    rdbAll->setGeometry(20, 36, 200, 20);
    rdbAll->setChecked(true);
    rdbFirstPage = ui::Make<QRadioButton>(this, "rdbFirstPage");
    rdbFirstPage->setGeometry(20, 58, 200, 20);
    rdbLastPage = ui::Make<QRadioButton>(this, "rdbLastPage");
    rdbLastPage->setGeometry(20, 80, 200, 20);
    rdbPages = ui::Make<QRadioButton>(this, "rdbPages");
    rdbPages->setGeometry(20, 104, 70, 20);
    edtPages = ui::Make<QLineEdit>(this, "edtPages");
    edtPages->setGeometry(92, 102, 156, 24);
    lblDescription = ui::Make<QLabel>(this, "lblDescription");
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setGeometry(20, 132, 228, 36);
    // Each button is checked alone by its handler, so they are not grouped.
    for (QRadioButton* r : {rdbAll, rdbFirstPage, rdbLastPage, rdbPages}) r->setAutoExclusive(false);

    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setGeometry(268, 12, 80, 26);
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel");
    btnCancel->setGeometry(268, 44, 80, 26);
    // Cancel does not become the default button when it has the focus, so Enter stays with OK.
    btnCancel->setAutoDefault(false);
    setFixedWidth(356);

    connect(rdbAll, &QRadioButton::clicked, this, [this] { rdbAllClick(); });
    connect(rdbFirstPage, &QRadioButton::clicked, this, [this] { rdbFirstPageClick(); });
    connect(rdbLastPage, &QRadioButton::clicked, this, [this] { rdbLastPageClick(); });
    connect(rdbPages, &QRadioButton::clicked, this, [this] { rdbPagesClick(); });
    // QLineEdit has no signal for a mouse press or for gaining the focus, so eventFilter watches
    // for both.
    edtPages->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });

    LanguageChanged();
}

void TppPageSettingDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(1117));
    lblPageRange->setText(ppGetMessageText(19));
    rdbAll->setText(ppGetMessageText(3));
    rdbFirstPage->setText(ppGetMessageText(13));
    rdbLastPage->setText(ppGetMessageText(14));
    rdbPages->setText(ppGetMessageText(20));
    lblDescription->setText(ppGetMessageText(11));
    btnOK->setText(ppGetMessageText(17));
    btnCancel->setText(ppGetMessageText(5));
    // The description wraps to its text's height; the bevel ends 2381 thousandths of a
    // millimetre below it.
    lblDescription->setFixedHeight(lblDescription->heightForWidth(lblDescription->width()));
    // At 96 pixels an inch the gap is about 9 pixels (2.381 / 25.4 * 96). With a description 36
    // pixels high at y 132 and the bevel at y 8, the bevel becomes 132 + 36 + 9 - 8 = 169 pixels
    // high.
    const int below = ppWholePixels(ppFromMMThousandths(2381, TppUnitType::utScreenPixels, report::kVertical, nullptr));
    bvlPageRange->setFixedHeight(lblDescription->y() + lblDescription->height() + below - bvlPageRange->y());
}

// One show can run Activate twice, here and on WindowActivate; both runs start from the same
// fields and give the same result.
void TppPageSettingDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);  // runs the activation hook after the show
    Activate();
}

bool TppPageSettingDialog::event(QEvent* event) {
    const bool handled = TppForm::event(event);
    if (event->type() == QEvent::WindowActivate) Activate();
    return handled;
}

// Copies the fields to the controls and never the other way. The text is written only for a page
// list; the other settings leave the edit as it is.
void TppPageSettingDialog::Activate() {
    // With auto-exclusion off, checking one button does not uncheck the rest, so all are cleared
    // first. A setting outside the four cases leaves none checked, and OK then takes it as All.
    for (QRadioButton* r : {rdbAll, rdbFirstPage, rdbLastPage, rdbPages}) r->setChecked(false);
    switch (PageSetting) {
    case TppPageSettingType::psAll: rdbAll->setChecked(true); break;
    case TppPageSettingType::psPageList:
        rdbPages->setChecked(true);
        edtPages->setText(ValidPages);
        break;
    case TppPageSettingType::psFirstPage: rdbFirstPage->setChecked(true); break;
    case TppPageSettingType::psLastPage: rdbLastPage->setChecked(true); break;
    default: break;
    }
    // A sixteenth of an inch stays free under the bevel, 6 pixels at 96 an inch: a bevel at y 8
    // and 169 high gives a window height of 183.
    setFixedHeight(bvlPageRange->y() + bvlPageRange->height() + int(std::lround(report::ScreenPixelsPerInch() * 0.0625)));
}

// A click on a button that is already checked unchecks it, since the buttons are not exclusive;
// this checks it again. setChecked does not emit clicked, so the click handlers are not entered a
// second time.
void TppPageSettingDialog::checkOnly(QRadioButton* aButton) {
    for (QRadioButton* r : {rdbAll, rdbFirstPage, rdbLastPage, rdbPages}) r->setChecked(r == aButton);
}

// Choosing anything but Pages drops the typed list, here and in the First Page and Last Page
// handlers.
void TppPageSettingDialog::rdbAllClick() {
    checkOnly(rdbAll);
    edtPages->clear();
}

void TppPageSettingDialog::rdbFirstPageClick() {
    checkOnly(rdbFirstPage);
    edtPages->clear();
}

void TppPageSettingDialog::rdbLastPageClick() {
    checkOnly(rdbLastPage);
    edtPages->clear();
}

void TppPageSettingDialog::rdbPagesClick() {
    checkOnly(rdbPages);
    // The focus reaches eventFilter, which calls checkOnly for the same button once more and
    // changes nothing.
    edtPages->setFocus();
}

void TppPageSettingDialog::edtPagesClick() { checkOnly(rdbPages); }

void TppPageSettingDialog::edtPagesEnter() { checkOnly(rdbPages); }

// Clicking or tabbing into the edit chooses Pages. The events are only watched, not consumed, so
// the edit still places its cursor and takes the focus.
bool TppPageSettingDialog::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == edtPages) {
        if (aEvent->type() == QEvent::MouseButtonPress) edtPagesClick();
        else if (aEvent->type() == QEvent::FocusIn) edtPagesEnter();
    }
    return TppForm::eventFilter(aWatched, aEvent);
}

// The list is parsed before any field is written, so a refused entry leaves the old choice whole.
// ValidPages gets the text as typed, while PageList gets the parsed pages.
void TppPageSettingDialog::btnOKClick() {
    if (rdbPages->isChecked()) {
        QStringList pages;
        ppTextToPageList(edtPages->text(), pages, false);
        if (pages.isEmpty()) {
            ShowWarning(ppGetMessageText(32));
            return;
        }
        PageList = pages;
        PageSetting = TppPageSettingType::psPageList;
        ValidPages = edtPages->text();
    } else if (rdbFirstPage->isChecked()) {
        PageSetting = TppPageSettingType::psFirstPage;
    } else if (rdbLastPage->isChecked()) {
        PageSetting = TppPageSettingType::psLastPage;
    } else {
        PageSetting = TppPageSettingType::psAll;
    }
    EndModal(report::ModalResult::mrOk);
}

namespace report {

void InstallPageSettingDialog() {
    RegisterForm<TppCustomPageSettingDialog, TppPageSettingDialog>();
    // The setting and text are changed only when the answer is true; with no registered form, or
    // any result but OK, the caller's values stay. The unique_ptr deletes the form on every way
    // out.
    SetPageSettingPrompt([](TppPageSettingType& aSetting, QString& aValidPages, TppCustomReport* aReport,
                            int aLanguageIndex) {
        std::unique_ptr<TppCustomPageSettingDialog> form(CreateForm<TppCustomPageSettingDialog>(nullptr));
        if (!form) return false;
        ppSetFormLanguageIndex(form.get(), aLanguageIndex);
        ppSetFormReport(form.get(), aReport);
        form->PageSetting = aSetting;
        form->ValidPages = aValidPages;
        if (form->ShowModal() != ModalResult::mrOk) return false;
        aSetting = form->PageSetting;
        // For the other settings the caller keeps its old page text.
        if (aSetting == TppPageSettingType::psPageList) aValidPages = form->ValidPages;
        return true;
    });
}

void UnInstallPageSettingDialog() {
    UnRegisterForm<TppCustomPageSettingDialog>();
    // An empty function takes the prompt away, so no call can reach a form that is no longer
    // registered.
    SetPageSettingPrompt({});
}

}  // namespace report
