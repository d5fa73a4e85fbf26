#include "report/output/gui/form.h"

#include "platform/base/scope_exit.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/run_guarded.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>

namespace {
QWidget* parentWidgetOf(QObject* aOwner) {
    return qobject_cast<QWidget*>(aOwner);
}
}  // namespace

TppForm::TppForm(QObject* aOwner) : QDialog(parentWidgetOf(aOwner)) {}

TppForm::~TppForm() = default;

report::ModalResult TppForm::ShowModal() {
    m_modalRun = true;
    const int result = ui::ExecModal(*this);
    m_modalRun = false;
    return result == int(report::ModalResult::mrOk) ? report::ModalResult::mrOk : report::ModalResult::mrCancel;
}

void TppForm::Show() {
    show();
}

void TppForm::Close() {
    if (m_modalRun) {
        EndModal(report::ModalResult::mrCancel);
        return;
    }
    hide();
    deleteLater();
}

void TppForm::EndModal(report::ModalResult aResult) {
    done(int(aResult));
}

void TppForm::reject() {
    auto* cancel = findChild<QAbstractButton*>(QStringLiteral("btnCancel"));
    // The Cancel button's own handler rejecting (sender() is the button) ends the dialog at
    // once: clicking the button again would run its handler a second time.
    if (m_rejecting || !cancel || !cancel->isEnabled() || sender() == cancel) {
        QDialog::reject();
        return;
    }
    // Escape and the close box go through Cancel; a Cancel handler that itself rejects ends the
    // dialog through the branch above.
    m_rejecting = true;
    const base::ScopeExit done([this] { m_rejecting = false; });
    cancel->click();
}

void TppForm::ShowWarning(const QString& aText) {
    setResult(0);
    ui::Message(aText, ui::MessageKind::Warning, ui::Button::Ok);
}

void TppForm::ExitActiveEdit() {
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget())) Q_EMIT edit->editingFinished();
}

void TppForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] { ui::RunGuarded(this, [&] { DoActivate(); }); });
}
