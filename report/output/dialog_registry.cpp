/*
 * Maps abstract dialog names to the form classes that implement them, and hands forms their
 * language and report. It also runs the cancel dialog's delayed close and installs template
 * prompts that show dialogs. Those prompts ask for a form each time they run and, when none can be
 * made, fall back to the prompts that were set before them.
 */
#include "report/output/dialog_registry.h"

#include "report/output/producer.h"

#include "report/model/template.h"

#include <memory>

#include <vector>

namespace report {
namespace {

struct Registration {
    QString abstractClass;
    FormClass formClass;
};

std::vector<Registration>& registry() {
    static std::vector<Registration> entries;
    return entries;
}

auto findEntry(const QString& aAbstractClass) {
    auto& entries = registry();
    return std::find_if(entries.begin(), entries.end(), [&](const Registration& r) {
        return r.abstractClass.compare(aAbstractClass, Qt::CaseInsensitive) == 0;
    });
}

}  // namespace

// Derived parts are already destroyed when these hooks run, so a hook can rely only on what
// ReportForm itself holds.
ReportForm::~ReportForm() {
    if (OnFirstClose) OnFirstClose(this);
    if (OnSecondClose) OnSecondClose(this);
}

void ReportForm::DoActivate() {
    if (!OnActivate) return;
    // A copy runs: the hook may clear or replace itself (one job per dialog).
    const auto hook = OnActivate;
    hook(this);
}

void ppSetFormLanguageIndex(ReportForm* aForm, int aLanguageIndex) {
    if (!aForm) return;
    aForm->m_languageIndex = aLanguageIndex;
    aForm->LanguageChanged();
}

void ppSetFormReport(ReportForm* aForm, QObject* aReport) {
    if (!aForm) return;
    aForm->m_report = aReport;
    aForm->ReportAssigned();
    GiveJobIcon(aForm);
}

void ppRegisterForm(const QString& aAbstractClass, FormClass aFormClass) {
    // Removing the old entry first keeps one per name. Case is ignored, so registering
    // TPPCUSTOMGRIDDIALOG after TppCustomGridDialog replaces it.
    ppUnRegisterForm(aAbstractClass);
    registry().push_back({aAbstractClass, std::move(aFormClass)});
}

void ppUnRegisterForm(const QString& aAbstractClass) {
    const auto it = findEntry(aAbstractClass);
    if (it != registry().end()) registry().erase(it);
}

const FormClass* ppGetFormClass(const QString& aAbstractClass) {
    const auto it = findEntry(aAbstractClass);
    // The pointer leads into the registry's vector, so use it before another form is registered or
    // removed.
    return it != registry().end() ? &it->formClass : nullptr;
}

}  // namespace report

TppCustomCancelDialog::TppCustomCancelDialog() : m_closeTimer(std::make_unique<QTimer>()) {
    m_closeTimer->setInterval(10);
    // The timer is also the connection's context, so the callback goes away with the timer the
    // dialog owns.
    QObject::connect(m_closeTimer.get(), &QTimer::timeout, m_closeTimer.get(), [this] {
        // The timer repeats, so it is stopped before the dialog ends; otherwise it would fire
        // again every 10 ms.
        m_closeTimer->stop();
        EndModal(report::ModalResult::mrOk);
    });
}

void TppCustomCancelDialog::SetStatus(const QString& aText) {
    m_status = aText;
    StatusChanged();
}

void TppCustomCancelDialog::DoCancel() {
    if (OnCancel) OnCancel();
}

report::ModalResult TppCustomCancelDialog::ShowModalForJob() {
    m_modal = true;
    return ShowModal();
}

void TppCustomCancelDialog::StartCloseTimer() {
    m_closeTimer->start();
}

namespace report {

void InstallRegisteredTemplateDialogs() {
    // The static makes this run once, however often the function is called; a second run would
    // wrap these prompts around themselves.
    static const bool installed = [] {
        // The lambda has to exist before the call can return the prompt it replaces, so both share
        // a slot that is filled afterwards.
        auto previousError = std::make_shared<TemplateErrorPrompt>();
        *previousError = SetTemplateErrorPrompt([previousError](const QString& aText) -> TemplateErrorAnswer {
            std::unique_ptr<TppCustomTemplateErrorDialog> dialog(CreateForm<TppCustomTemplateErrorDialog>(nullptr));
            if (!dialog) {
                return *previousError ? (*previousError)(aText) : AskTemplateErrorInMessageBox(aText);
            }
            dialog->Message = aText;
            dialog->Init();
            if (dialog->ShowModal() != ModalResult::mrOk) return TemplateErrorAnswer::Cancel;
            switch (dialog->Result) {
                case TppCustomTemplateErrorDialog::Answer::Ignore: return TemplateErrorAnswer::Ignore;
                case TppCustomTemplateErrorDialog::Answer::IgnoreAll: return TemplateErrorAnswer::IgnoreAll;
                // Leaves the switch for the return below, which also catches a value outside the
                // listed answers.
                case TppCustomTemplateErrorDialog::Answer::Cancel: break;
            }
            return TemplateErrorAnswer::Cancel;
        });
        auto previousName = std::make_shared<TemplateNamePrompt>();
        *previousName = SetTemplateNamePrompt(
            [previousName](int aMode, TppDataPipeline* aPipeline, const QString& aNameField,
                           const QString& aName) -> std::optional<QString> {
                std::unique_ptr<TppCustomTemplateDialog> dialog(CreateForm<TppCustomTemplateDialog>(nullptr));
                if (!dialog) {
                    if (*previousName) return (*previousName)(aMode, aPipeline, aNameField, aName);
                    return std::nullopt;
                }
                dialog->Mode = aMode;
                dialog->DataPipeline = aPipeline;
                dialog->NameField = aNameField;
                dialog->Name = aName;
                dialog->Init();
                // No value means cancelled, which a caller can tell apart from OK with an empty
                // name.
                if (dialog->ShowModal() != ModalResult::mrOk) return std::nullopt;
                return dialog->Name;
            });
        return true;
    }();
    (void)installed;
}

}  // namespace report
