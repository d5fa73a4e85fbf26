/*
 * Wraps a report viewer in a window and keeps the bar, edit boxes and status line in step with it.
 * Clicks and Return presses call the viewer inside a guard; the viewer answers through three
 * callbacks, which refill the boxes, the status line and the Close button. The viewer must exist
 * before LanguageChanged runs, since that asks it whether it is busy. Init hands the viewer its
 * report and the destructor takes it away again. Keys meant for child widgets go through the event
 * filter first.
 */
#include "report/output/gui/print_preview.h"

#include "report/output/gui/viewer.h"
#include "report/output/output_texts.h"
#include "report/output/producer.h"
#include "report/page/resource_manager.h"

#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon themeIcon(const QString& aName) { return report::PreviewBarIcon(aName); }

// The button takes no focus, so clicking it leaves the caret and the key handling where they were.
QToolButton* makeButton(QWidget* aParent, const char* aName, const char* aIcon, int x, int y) {
    auto* button = ui::Make<QToolButton>(aParent, aName);
    button->setAutoRaise(true);
    button->setIcon(themeIcon(QString::fromLatin1(aIcon)));
    button->setIconSize(QSize(16, 16));
    button->setGeometry(x, y, 23, 22);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

// Goes through the coloured file name in all four sizes before it tries the symbolic one. Within a
// size, the first directory that has the file wins and the others are skipped.
QIcon report::PreviewBarIcon(const QString& aName) {
    QIcon icon;
    for (const QString& file : {aName + QStringLiteral(".png"), aName + QStringLiteral("-symbolic.symbolic.png")}) {
        for (int size : {16, 24, 32, 48})
            for (const char* context : {"legacy", "actions", "devices", "places"}) {
                const QString path =
                    QStringLiteral("/usr/share/icons/Adwaita/%1x%1/%2/%3").arg(size).arg(QLatin1String(context), file);
                if (QFileInfo::exists(path)) {
                    icon.addFile(path, QSize(size, size));
                    break;
                }
            }
        // Tested only after all sizes of one name: a picture found at 16 and 32 gives one icon
        // holding both, and the symbolic name is then not looked at.
        if (!icon.isNull()) return icon;
    }
    // Neither name was found on disk, so Qt's current icon theme decides; it gives a null icon
    // when it has none.
    return QIcon::fromTheme(aName);
}

TppPrintPreview::TppPrintPreview(QObject* aOwner) : TppForm(aOwner) {
    report::DeclareOutputTexts();
    setObjectName(QStringLiteral("ppPrintPreview"));
    setWindowFlags(Qt::Window);
    resize(501, 323);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlPreviewBar = ui::Make<QWidget>(this, "pnlPreviewBar");
    pnlPreviewBar->setFixedHeight(26);
    layout->addWidget(pnlPreviewBar);
    spbPreviewPrint = makeButton(pnlPreviewBar, "spbPreviewPrint", "document-print", 2, 2);
    spbAutoSearch = makeButton(pnlPreviewBar, "spbAutoSearch", "edit-find", 41, 2);

    // The controls to the right of the search button share one panel, so showEvent can shift them
    // together when that button is hidden.
    pnlStandardButtons = ui::Make<QWidget>(pnlPreviewBar, "pnlStandardButtons");
    pnlStandardButtons->setGeometry(80, 1, 417, 23);
    spbPreviewWhole = makeButton(pnlStandardButtons, "spbPreviewWhole", "zoom-fit-best", 0, 0);
    spbPreviewWidth = makeButton(pnlStandardButtons, "spbPreviewWidth", "view-fullscreen", 23, 0);
    spbPreview100Percent = makeButton(pnlStandardButtons, "spbPreview100Percent", "zoom-original", 46, 0);
    // No button group ties these three together, because a typed percentage needs all of them up.
    // Whatever changes the zoom has to set their checked states itself.
    for (QToolButton* b : {spbPreviewWhole, spbPreviewWidth, spbPreview100Percent}) b->setCheckable(true);
    spbPreviewWhole->setChecked(true);

    mskPreviewPercentage = ui::Make<QLineEdit>(pnlStandardButtons, "mskPreviewPercentage");
    mskPreviewPercentage->setGeometry(87, 0, 46, 22);
    // "100 %" fills the five characters exactly.
    mskPreviewPercentage->setMaxLength(5);

    spbPreviewFirst = makeButton(pnlStandardButtons, "spbPreviewFirst", "go-first", 142, 0);
    spbPreviewPrior = makeButton(pnlStandardButtons, "spbPreviewPrior", "go-previous", 165, 0);
    mskPreviewPage = ui::Make<QLineEdit>(pnlStandardButtons, "mskPreviewPage");
    mskPreviewPage->setGeometry(191, 0, 38, 22);
    mskPreviewPage->setMaxLength(5);
    // 0 is let through because pageEntered gives it a meaning, and five digits cannot exceed the
    // upper bound.
    mskPreviewPage->setValidator(new QIntValidator(0, 99999, mskPreviewPage));
    spbPreviewNext = makeButton(pnlStandardButtons, "spbPreviewNext", "go-next", 232, 0);
    spbPreviewLast = makeButton(pnlStandardButtons, "spbPreviewLast", "go-last", 255, 0);
    spbPreviewClose = ui::Make<QPushButton>(pnlStandardButtons, "spbPreviewClose");
    spbPreviewClose->setGeometry(322, 0, 75, 23);
    // In a dialog an auto-default button is pressed by Return; here Return in an edit box must
    // only apply what was typed.
    spbPreviewClose->setAutoDefault(false);
    spbPreviewClose->setFocusPolicy(Qt::NoFocus);

    ppViewer1 = new TppViewer(this);
    layout->addWidget(ppViewer1, 1);
    StatusBar = ui::Make<QStatusBar>(this, "StatusBar");
    StatusBar->setSizeGripEnabled(false);
    layout->addWidget(StatusBar);

    // Both lambdas copy the action, since the connection outlives this constructor.
    auto guarded = [this](auto action) {
        return [this, action] { ui::RunGuarded(this, [&] { action(); }); };
    };
    connect(spbPreviewPrint, &QToolButton::clicked, this, guarded([this] { ppViewer1->Print(); }));
    connect(spbAutoSearch, &QToolButton::clicked, this, guarded([this] { ppViewer1->RegenerateReport(); }));
    connect(spbPreviewWhole, &QToolButton::clicked, this, guarded([this] { zoomClicked(TppZoomSettingType::zsWholePage); }));
    connect(spbPreviewWidth, &QToolButton::clicked, this, guarded([this] { zoomClicked(TppZoomSettingType::zsPageWidth); }));
    connect(spbPreview100Percent, &QToolButton::clicked, this,
            guarded([this] { zoomClicked(TppZoomSettingType::zs100Percent); }));
    connect(spbPreviewFirst, &QToolButton::clicked, this, guarded([this] { ppViewer1->FirstPage(); }));
    connect(spbPreviewPrior, &QToolButton::clicked, this, guarded([this] { ppViewer1->PriorPage(); }));
    connect(spbPreviewNext, &QToolButton::clicked, this, guarded([this] { ppViewer1->NextPage(); }));
    connect(spbPreviewLast, &QToolButton::clicked, this, guarded([this] { ppViewer1->LastPage(); }));
    connect(spbPreviewClose, &QPushButton::clicked, this, guarded([this] { closeClicked(); }));
    connect(mskPreviewPercentage, &QLineEdit::returnPressed, this, guarded([this] { percentageEntered(); }));
    connect(mskPreviewPage, &QLineEdit::returnPressed, this, guarded([this] { pageEntered(); }));
    // The form sees the keys before its controls do (the page keys act on the preview
    // wherever the focus is: the page, the boxes, a button).
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

    // The callbacks write to the status bar, the boxes and the Close button, so they are set once
    // those controls exist.
    ppViewer1->OnStatusChange = [this](QObject*) { StatusBar->showMessage(ppViewer1->GetStatus()); };
    ppViewer1->OnPageChange = [this](QObject*) { pageChanged(); };
    ppViewer1->OnPrintStateChange = [this](QObject*) { printStateChanged(); };

    // Supplies the tooltips, the Close caption and the window title, none of which are set above.
    LanguageChanged();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The viewer and the bar are child widgets, deleted later by the base class. Detaching the report
// here means that any callback this sets off still finds the controls alive.
TppPrintPreview::~TppPrintPreview() {
    ppViewer1->SetReport(nullptr);
}

// Null when no report is set or when it is not a TppProducer; callers test for this.
TppProducer* TppPrintPreview::producer() const {
    return qobject_cast<TppProducer*>(Report());
}

// Without a producer the viewer is left as it is.
void TppPrintPreview::Init() {
    if (TppProducer* report = producer()) ppViewer1->SetReport(report);
}

QObject* TppPrintPreview::GetViewer() {
    return ppViewer1;
}

// The Close caption depends on the busy state just as in printStateChanged, so changing the
// language during generation keeps the right wording.
void TppPrintPreview::LanguageChanged() {
    spbAutoSearch->setToolTip(ppGetMessageText(1021));
    spbPreviewPrint->setToolTip(ppGetMessageText(22));
    spbPreviewWhole->setToolTip(ppGetMessageText(30));
    spbPreviewWidth->setToolTip(ppGetMessageText(31));
    spbPreview100Percent->setToolTip(ppGetMessageText(1));
    spbPreviewFirst->setToolTip(ppGetMessageText(13));
    spbPreviewPrior->setToolTip(ppGetMessageText(29));
    spbPreviewNext->setToolTip(ppGetMessageText(15));
    spbPreviewLast->setToolTip(ppGetMessageText(14));
    spbPreviewClose->setText(ppGetMessageText(ppViewer1->GetBusy() ? 5 : 6));
    // The width follows the translated text: one 40 pixels wide gives a button of 70.
    spbPreviewClose->resize(spbPreviewClose->fontMetrics().horizontalAdvance(spbPreviewClose->text()) + 30,
                            spbPreviewClose->height());
    setWindowTitle(ppGetMessageText(23));
}

// The search button and the zoom setting can change after construction, so both are read again
// whenever the form is shown.
void TppPrintPreview::showEvent(QShowEvent* event) {
    const bool search = producer() && producer()->ShowAutoSearchDialog();
    spbAutoSearch->setVisible(search);
    // With the search button hidden, the panel moves from 80 to 41, the button's own left edge,
    // and so leaves no gap.
    pnlStandardButtons->move(search ? 80 : 41, 1);
    // A setting other than these three leaves all the zoom buttons up.
    const TppZoomSettingType zoom = ppViewer1->ZoomSetting();
    spbPreviewWhole->setChecked(zoom == TppZoomSettingType::zsWholePage);
    spbPreviewWidth->setChecked(zoom == TppZoomSettingType::zsPageWidth);
    spbPreview100Percent->setChecked(zoom == TppZoomSettingType::zs100Percent);
    TppForm::showEvent(event);
}

// A click toggles a checkable button, so clicking the one already down would raise it. Setting all
// three from the chosen setting puts it down again and raises the others.
void TppPrintPreview::zoomClicked(TppZoomSettingType aSetting) {
    spbPreviewWhole->setChecked(aSetting == TppZoomSettingType::zsWholePage);
    spbPreviewWidth->setChecked(aSetting == TppZoomSettingType::zsPageWidth);
    spbPreview100Percent->setChecked(aSetting == TppZoomSettingType::zs100Percent);
    ppViewer1->SetZoomSetting(aSetting);
    // Must follow SetZoomSetting, as the number shown is the one the viewer calculates.
    showZoom();
}

void TppPrintPreview::showZoom() {
    // The box's mask puts " %" after the number.
    mskPreviewPercentage->setText(QStringLiteral("%1 %").arg(ppViewer1->GetCalculatedZoom()));
}

// The percent sign is optional: "75 %" and "75" both give 75. Text that is no whole number, as
// well as 0 or a negative number, gives 100.
void TppPrintPreview::percentageEntered() {
    bool ok = false;
    QString digits = mskPreviewPercentage->text();
    digits.remove(QLatin1Char('%'));
    const int value = digits.trimmed().toInt(&ok);
    ppViewer1->SetZoomPercentage(ok && value > 0 ? value : 100);
    // A typed percentage is none of the three fixed settings, so no button stays down.
    for (QToolButton* b : {spbPreviewWhole, spbPreviewWidth, spbPreview100Percent}) b->setChecked(false);
    showZoom();
}

void TppPrintPreview::pageEntered() {
    bool ok = false;
    const int page = mskPreviewPage->text().trimmed().toInt(&ok);
    // 0 asks for the first page, as a page past the end asks for the last; an empty box
    // shows the page on display again rather than a number that is not on show.
    if (ok) ppViewer1->GotoPage(page);
    // Unless the viewer is busy, the box is refilled with the page really on display, which can
    // differ from the number typed. While it is busy the typed text stays.
    if (!ppViewer1->GetBusy()) pageChanged();
}

// The test asks the report whether it is printing. If so, the click only cancels and the form
// stays open; another click closes it once printing has ended.
void TppPrintPreview::closeClicked() {
    TppProducer* report = producer();
    if (report && report->Printing()) ppViewer1->Cancel();
    else Close();
}

// A page number of 0 or less means that no page is on display, and the box is emptied. The zoom is
// shown again too, so its box follows what the viewer calculates for this page.
void TppPrintPreview::pageChanged() {
    const int page = ppViewer1->GetAbsolutePageNo();
    mskPreviewPage->setText(page > 0 ? QString::number(page) : QString());
    showZoom();
}

// Runs at both the start and the end of generation, so every setting here has to be written for
// both states. The boxes are disabled while busy, so no page or zoom can be entered then.
void TppPrintPreview::printStateChanged() {
    const bool busy = ppViewer1->GetBusy();
    mskPreviewPage->setEnabled(!busy);
    mskPreviewPercentage->setEnabled(!busy);
    const QCursor waiting(busy ? Qt::BusyCursor : Qt::ArrowCursor);
    pnlPreviewBar->setCursor(waiting);
    ppViewer1->setCursor(waiting);
    StatusBar->setCursor(waiting);
    // The button would otherwise inherit the busy cursor of the bar, though it stays usable for
    // cancelling.
    spbPreviewClose->setCursor(Qt::ArrowCursor);
    spbPreviewClose->setText(ppGetMessageText(busy ? 5 : 6));
}

// Scrolling goes by a whole viewport, and with Ctrl the page keys change the page instead. Scroll
// bars clamp the value, so a step past either end stops there.
bool TppPrintPreview::handleKey(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    QScrollArea* box = ppViewer1->ScrollBox();
    QScrollBar* vertical = box->verticalScrollBar();
    QScrollBar* horizontal = box->horizontalScrollBar();
    const int height = box->viewport()->height();
    const int width = box->viewport()->width();
    switch (event->key()) {
    case Qt::Key_PageUp:
        if (ctrl) ppViewer1->PriorPage();
        else vertical->setValue(vertical->value() - height);
        return true;
    case Qt::Key_PageDown:
        if (ctrl) ppViewer1->NextPage();
        else vertical->setValue(vertical->value() + height);
        return true;
    case Qt::Key_Home:
        // Plain Home and End are not taken, so an edit box can still move its caret with them.
        if (!ctrl) return false;
        ppViewer1->FirstPage();
        return true;
    case Qt::Key_End:
        if (!ctrl) return false;
        ppViewer1->LastPage();
        return true;
    case Qt::Key_Up:
        // The arrow keys step as far as Page Up and Page Down do: with a viewport 300 high, 1000
        // becomes 700.
        vertical->setValue(vertical->value() - height);
        return true;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + height);
        return true;
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - width);
        return true;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + width);
        return true;
    default:
        return false;
    }
}

// Receives keys when the form itself has the focus, and those a child passed on unused. The flag
// lives outside the lambda to carry the answer out of the guard.
void TppPrintPreview::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    ui::RunGuarded(this, [&] { handled = handleKey(event); });
    if (!handled) TppForm::keyPressEvent(event);
}

// The constructor installs this filter once, on the children existing then; a widget added later
// needs its own installEventFilter call.
bool TppPrintPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter in an empty page box (no number, so the box sends no return of its own).
        if (watched == mskPreviewPage && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            mskPreviewPage->text().trimmed().isEmpty()) {
            ui::RunGuarded(this, [&] { pageEntered(); });
            // The press is used up here, so neither the box nor the form acts on it again.
            return true;
        }
        // The form's own keys are left to keyPressEvent.
        if (watched != this) {
            bool handled = false;
            ui::RunGuarded(this, [&] { handled = handleKey(key); });
            if (handled) return true;
        }
    }
    return TppForm::eventFilter(watched, event);
}
