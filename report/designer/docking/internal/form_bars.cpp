#include "report/designer/docking/internal/form_bars.h"

#include "report/designer/docking/application_activity.h"
#include "report/designer/docking/custom_tool_window_skiffrow.h"
#include "report/designer/docking/dock_skiffrow.h"
#include "report/designer/docking/float_parent.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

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
        raiseFloating(false);
        return;
    }
    if (event->type() != kEvaluatePending) return;
    m_evaluationPosted = false;
    UpdateFloatingVisibility();
}

void FormBars::raiseFloating(bool aRemap) {
    for (auto* bar : m_bars) {
        TFloatParent* window = bar->FloatParent();
        if (!window || !window->isVisible()) continue;
        if (aRemap) {
            // Shown while the form's window was not on the screen yet, the bar's window named
            // it as the window it belongs to before the window manager knew it: such a link
            // is dropped, and the form raised (a click into it) would go over the bar. Put on
            // the screen again, the bar names the form anew and is kept above it.
            bar->BeginInternalMove();
            window->hide();
            window->show();
            // Back at the bar's floating place, wherever the window manager put it again; once
            // more when the window manager has mapped it, which a busy manager does after this
            // move and may place it anew.
            window->move(bar->FloatLeft(), bar->FloatTop());
            bar->EndInternalMove();
            if (QWindow* handle = window->windowHandle()) {
                handle->installEventFilter(this);
                m_replaceWhenExposed.append({handle, QPoint(bar->FloatLeft(), bar->FloatTop())});
            }
        }
        window->raise();
    }
}

bool FormBars::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose || event->type() == QEvent::Move) {
        for (qsizetype i = 0; i < m_replaceWhenExposed.size(); ++i) {
            QWindow* handle = m_replaceWhenExposed[i].first;
            if (handle != watched) continue;
            const QPoint place = m_replaceWhenExposed[i].second;
            if (!handle->isExposed()) return false;
            if (handle->framePosition() == place) {
                m_replaceWhenExposed.removeAt(i);
                handle->removeEventFilter(this);
            } else {
                handle->setFramePosition(place);
            }
            return false;
        }
    }
    if (m_form->windowHandle() && watched == m_form->windowHandle()) {
        // The form's window is on screen (mapped, and stacked by the window manager) when it
        // is first exposed after being shown: only then can the bars be put above it.
        if (event->type() == QEvent::Expose && m_raiseWhenExposed && m_form->windowHandle()->isExposed()) {
            m_raiseWhenExposed = false;
            raiseFloating(true);
        }
        return false;
    }
    if (watched == m_form) {
        switch (event->type()) {
        case QEvent::Show:
            // The form is shown before its window is put on screen: the bars are raised over
            // it once that is done.
            QCoreApplication::postEvent(this, new QEvent(kRaiseFloating));
            if (QWindow* handle = m_form->windowHandle()) {
                if (m_watchedHandle != handle) {
                    handle->installEventFilter(this);
                    m_watchedHandle = handle;
                }
                m_raiseWhenExposed = true;
            }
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
