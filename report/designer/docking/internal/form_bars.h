#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QMainWindow;
class QWindow;
class TppCustomToolWindowSkiffrow;
class TppDockSkiffrow;

namespace skiffrow {

/// The bars and docks of one form in creation order (the order positions are saved and
/// restored in), and the form's activity tracking: it re-evaluates whether floating bars are
/// shown when the application's activity changes or the form is minimised, hidden or shown.
/// A child of the form, made on first use.
class FormBars : public QObject {
    Q_OBJECT
public:
    static FormBars* Of(QMainWindow* form);

    void AddBar(TppCustomToolWindowSkiffrow* bar);
    void RemoveBar(TppCustomToolWindowSkiffrow* bar);
    bool Contains(TppCustomToolWindowSkiffrow* bar) const { return m_bars.contains(bar); }
    const QList<TppCustomToolWindowSkiffrow*>& Bars() const { return m_bars; }
    void AddDock(TppDockSkiffrow* dock) { m_docks.append(dock); }
    QList<TppDockSkiffrow*> Docks() const;

    /// Sets every floating bar's inactive-hidden and inactive-caption flags.
    void UpdateFloatingVisibility();
    /// Floating bars hidden as with the form hidden while set (another page of the form).
    void SetAway(bool away) {
        m_away = away;
        UpdateFloatingVisibility();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    explicit FormBars(QMainWindow* form);
    /// Tiles each dock's background over the dock's area of the form.
    void paintDockBackgrounds(const QRect& updateRect);
    /// Puts every shown floating bar above the form; with `aRemap` first puts it on the
    /// screen again (the form's window has just come on it).
    void raiseFloating(bool aRemap);

    QMainWindow* m_form;
    QList<TppCustomToolWindowSkiffrow*> m_bars;
    QList<QPointer<TppDockSkiffrow>> m_docks;
    bool m_evaluationPosted = false;
    bool m_away = false;
    QPointer<QWindow> m_watchedHandle;
    /// The form was shown and its window not exposed since: the bars go above it then.
    bool m_raiseWhenExposed = false;
    /// Bars' windows put on the screen again by raiseFloating, with the floating place each
    /// had: a busy window manager maps them after the move back and may place them anew, so
    /// each is moved to its place again until its frame stands there.
    QList<QPair<QPointer<QWindow>, QPoint>> m_replaceWhenExposed;
};

}  // namespace skiffrow
