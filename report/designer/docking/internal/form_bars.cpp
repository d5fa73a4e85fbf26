#include "report/designer/docking/internal/form_bars.h"

#include "report/designer/docking/application_activity.h"
#include "report/designer/docking/custom_tool_window_skiffrow.h"
#include "report/designer/docking/dock_skiffrow.h"
#include "report/designer/docking/float_parent.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>

namespace skiffrow {
namespace {
const QEvent::Type kEvaluatePending = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kRaiseFloating = static_cast<QEvent::Type>(QEvent::registerEventType());
}

FormBars* FormBars::Of(QMainWindow* form) {
    if (auto* existing = form->findChild<FormBars*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new FormBars(form);
}

FormBars::FormBars(QMainWindow* form) : QObject(form), m_form(form) {
    form->installEventFilter(this);
    connect(&ApplicationActivity::Instance(), &ApplicationActivity::ActiveChanged, this,
            [this](bool) { UpdateFloatingVisibility(); });
}

void FormBars::AddBar(TppCustomToolWindowSkiffrow* bar) {
    m_bars.append(bar);
    if (!m_evaluationPosted) {
        m_evaluationPosted = true;
        QCoreApplication::postEvent(this, new QEvent(kEvaluatePending));
    }
}

void FormBars::RemoveBar(TppCustomToolWindowSkiffrow* bar) { m_bars.removeAll(bar); }

QList<TppDockSkiffrow*> FormBars::Docks() const {
    QList<TppDockSkiffrow*> docks;
    for (const auto& d : m_docks)
        if (d) docks.append(d);
    return docks;
}

void FormBars::customEvent(QEvent* event) {
    if (event->type() == kRaiseFloating) {
        // The form's window is on screen now: floating bars shown with it (restored floating
        // as it opened) would otherwise lie under it.
        for (auto* bar : m_bars)
            if (TFloatParent* window = bar->FloatParent(); window && window->isVisible()) window->raise();
        return;
    }
    if (event->type() != kEvaluatePending) return;
    m_evaluationPosted = false;
    UpdateFloatingVisibility();
}

bool FormBars::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_form) {
        switch (event->type()) {
        case QEvent::Show:
            // The form is shown before its window is put on screen: the bars are raised over
            // it once that is done.
            QCoreApplication::postEvent(this, new QEvent(kRaiseFloating));
            UpdateFloatingVisibility();
            break;
        case QEvent::WindowStateChange:
        case QEvent::Hide: UpdateFloatingVisibility(); break;
        case QEvent::Paint: paintDockBackgrounds(static_cast<QPaintEvent*>(event)->rect()); break;
        default: break;
        }
    }
    return false;
}

void FormBars::paintDockBackgrounds(const QRect& updateRect) {
    // Painted before the form's own painting (its dock separators), over the window colour.
    QPainter* painter = nullptr;
    for (TppDockSkiffrow* dock : Docks()) {
        if (!dock->HasBackground()) continue;
        const QRect area = dock->ClientRect();
        if (!area.intersects(updateRect)) continue;
        if (!painter) painter = new QPainter(m_form);
        dock->PaintBackground(*painter, area & updateRect, area.topLeft());
    }
    delete painter;
}

void FormBars::UpdateFloatingVisibility() {
    const bool active = ApplicationActivity::Instance().IsActive();
    const bool formHidden = !m_form->isVisible() || m_form->isMinimized() || m_away;
    for (auto* bar : m_bars) {
        const bool docked = bar->Docked();
        bar->SetInactiveHidden(!(docked || (!formHidden && (!bar->HideWhenInactive() || active))));
        bar->SetInactiveCaption(!(docked || bar->HideWhenInactive() || active));
    }
}

}  // namespace skiffrow
