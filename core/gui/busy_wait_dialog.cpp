/*
 * Waits for a condition in a modal window that tests it on a timer. WaitWithCancel asks once
 * before building the window, so a condition that already holds shows nothing; otherwise the timer
 * started by the constructor repeats the test until the dialog accepts itself or Cancel rejects
 * it.
 */
#include "core/gui/busy_wait_dialog.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TBusyWaitDialog::TBusyWaitDialog(const QString& text, std::function<bool()> ready, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ready(std::move(ready)) {
    setObjectName(QStringLiteral("BusyWaitDialog"));
    setWindowTitle(QStringLiteral("Dossara"));
    auto* icon = ui::Make<QLabel>(this, "WaitIcon");
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    WaitText = ui::Make<QLabel>(this, "WaitText", text);
    WaitText->setWordWrap(true);
    WaitText->setMinimumWidth(340);
    auto* busy = ui::Make<QProgressBar>(this, "BusyBar");
    // A range of 0 to 0 makes the bar move without showing progress, as the length of the wait is
    // unknown.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    CancelBtn = ui::Make<QPushButton>(this, "CancelBtn", QStringLiteral("Cancel"));
    m_poll = new QTimer(this);
    m_poll->setInterval(100);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(WaitText, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(CancelBtn, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(busy);
    layout->addWidget(buttons);
    setCursor(Qt::BusyCursor);
    // Without a cursor of its own the button would inherit the dialog's busy cursor.
    CancelBtn->setCursor(Qt::ArrowCursor);

    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_poll, &QTimer::timeout, this, [this] {
        ui::RunGuarded(this, [&] {
            // The timer runs from construction on, so ticks can come before the window is shown or
            // after it has closed; those must neither run the test nor accept.
            if (isVisible() && m_ready()) accept();
        });
    });
    m_poll->start();
}

namespace core {

bool WaitWithCancel(QWidget* owner, const QString& text, const std::function<bool()>& ready) {
    if (ready()) return true;
    TBusyWaitDialog dialog(text, ready, owner);
    return ui::ExecModal(dialog) == QDialog::Accepted;
}

}  // namespace core
