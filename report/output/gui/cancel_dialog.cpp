/*
 * Shows a status text with a cancel button and, when not modal itself, blocks the active window
 * for as long as it is visible. showEvent disables that window and remembers it; hideEvent and the
 * destructor both release it through enableDisabledForm. The button and reject share one path,
 * DoCancel followed by Close.
 */
#include "report/output/gui/cancel_dialog.h"

#include "report/output/output_texts.h"
#include "report/page/resource_manager.h"

#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

TppCancelDialog::TppCancelDialog(QObject* aOwner) : TppForm(aOwner) {
    report::DeclareOutputTexts();
    setObjectName(QStringLiteral("ppCancelDialog"));
    // The customised hints ask for a title bar only, without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(270, 133);
    setCursor(Qt::WaitCursor);
    QFont bold(QStringLiteral("MS Sans Serif"), 8);
    bold.setBold(true);
    setFont(bold);
    QFont regular(QStringLiteral("MS Sans Serif"), 8);
    regular.setBold(false);  // set explicitly, or the children take the form's bold

    memMessage = ui::Make<QPlainTextEdit>(this, "memMessage");
    memMessage->setGeometry(42, 14, 187, 75);
    memMessage->setReadOnly(true);
    memMessage->setFrameShape(QFrame::NoFrame);
    memMessage->setFont(regular);
    // The viewport has a cursor of its own and would not take the form's wait cursor.
    memMessage->viewport()->setCursor(Qt::WaitCursor);
    memMessage->setBackgroundRole(QPalette::Button);
    memMessage->viewport()->setBackgroundRole(QPalette::Button);
    memMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memMessage->setFocusPolicy(Qt::NoFocus);

    btnCancel = ui::Make<QPushButton>(this, "btnCancel");
    btnCancel->setGeometry(98, 98, 75, 23);
    btnCancel->setFont(regular);
    btnCancel->setCursor(Qt::ArrowCursor);
    btnCancel->setAutoDefault(false);

    connect(btnCancel, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnCancelClick(); }); });

    LanguageChanged();
    // Subtracting the form's own centre, (134, 66), centres it: a screen centre of (959, 519)
    // gives the position (825, 453).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TppCancelDialog::~TppCancelDialog() {
    // Needed besides hideEvent, which no longer reaches this class once destruction has passed on
    // to the base.
    enableDisabledForm();
}

void TppCancelDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(24));
    btnCancel->setText(ppGetMessageText(5));
    // The width follows the translated text: 40 pixels of text give a button 70 wide, starting at
    // 100.
    const int width = btnCancel->fontMetrics().horizontalAdvance(btnCancel->text()) + 30;
    btnCancel->setGeometry((270 - width) / 2, btnCancel->y(), width, btnCancel->height());
}

void TppCancelDialog::StatusChanged() {
    memMessage->setPlainText(StatusText());
    QTextOption option = memMessage->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    memMessage->document()->setDefaultTextOption(option);
}

void TppCancelDialog::showEvent(QShowEvent* event) {
    btnCancel->setEnabled(AllowPrintCancel);
    if (!Modal()) {
        QWidget* active = QApplication::activeWindow();
        // A window that is already disabled is left alone, so hiding the dialog does not enable
        // what something else had switched off.
        if (active && active != this && active->isEnabled()) {
            active->setEnabled(false);
            m_disabledForm = active;
        }
    }
    TppForm::showEvent(event);
}

void TppCancelDialog::hideEvent(QHideEvent* event) {
    enableDisabledForm();
    TppForm::hideEvent(event);
}

// Clearing the pointer makes a second call do nothing. Focus is handed back only while this dialog
// is still the active window.
void TppCancelDialog::enableDisabledForm() {
    if (!m_disabledForm) return;
    if (!m_disabledForm->isEnabled()) m_disabledForm->setEnabled(true);
    if (QApplication::activeWindow() == this && m_disabledForm->focusPolicy() != Qt::NoFocus) m_disabledForm->setFocus();
    m_disabledForm = nullptr;
}

void TppCancelDialog::reject() {
    // AllowPrintCancel, which showEvent passes to the button, thus governs this route too.
    if (!btnCancel->isEnabled()) return;
    ui::RunGuarded(this, [&] { btnCancelClick(); });
}

void TppCancelDialog::btnCancelClick() {
    DoCancel();
    Close();
}
