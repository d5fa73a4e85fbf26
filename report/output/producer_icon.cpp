// The producer's icon and the job dialogs that show it.

#include "report/output/producer.h"

#include "report/model/icon.h"
#include "report/output/dialog_registry.h"

#include <QIcon>
#include <QPixmap>

namespace {

/// The picture as a window icon (a null icon for an empty picture).
QIcon windowIconOf(const TIcon& aIcon) {
    return aIcon.Empty() ? QIcon() : QIcon(QPixmap::fromImage(aIcon.Picture().Image()));
}

bool isJobDialog(report::ReportForm* aForm) {
    return dynamic_cast<TppCustomPreviewer*>(aForm) || dynamic_cast<TppCustomPrintDialog*>(aForm) ||
           dynamic_cast<TppCustomCancelDialog*>(aForm);
}

void giveIcon(report::ReportForm* aForm, const TIcon& aIcon) {
    // The forms are windows of the GUI layer: their icon is a property of theirs.
    if (auto* window = dynamic_cast<QObject*>(aForm); window && !aIcon.Empty())
        window->setProperty("windowIcon", windowIconOf(aIcon));
}

}  // namespace

TIcon* TppProducer::Icon() const {
    if (!m_icon) m_icon = std::make_unique<TIcon>();
    return m_icon.get();
}

void TppProducer::SetIcon(TIcon* aIcon) {
    if (m_printing) return;
    Icon()->SetPicture(aIcon ? aIcon->Picture() : paint::Picture());
    for (report::ReportForm* form : {static_cast<report::ReportForm*>(m_previewForm), static_cast<report::ReportForm*>(m_printDialog),
                                     static_cast<report::ReportForm*>(m_cancelDialog)})
        if (form) giveIcon(form, *Icon());
}

void TppProducer::ReportIconChanged(const TIcon& aIcon) {
    if (aIcon.Picture().Data() == Icon()->Picture().Data() && aIcon.Empty() == Icon()->Empty()) return;
    Icon()->SetPicture(aIcon.Picture());
    for (report::ReportForm* form : {static_cast<report::ReportForm*>(m_previewForm), static_cast<report::ReportForm*>(m_printDialog),
                                     static_cast<report::ReportForm*>(m_cancelDialog)})
        if (form) giveIcon(form, *Icon());
}

namespace report {

void GiveJobIcon(ReportForm* aForm) {
    if (!aForm || !isJobDialog(aForm)) return;
    if (auto* producer = qobject_cast<TppProducer*>(aForm->Report())) giveIcon(aForm, *producer->Icon());
}

}  // namespace report
