#pragma once

#include <QObject>
#include <QRect>

class QWidget;

namespace core {

/// Keeps the place a floating window has in its normal state (frame corner and inside size,
/// as `FormPlace` gives it), so that a window maximised, minimised or full screen when its
/// place is kept keeps the place it has when it is none of those. Lives as a child of the
/// window and follows its moves, resizes and state changes.
class NormalPlaceKeeper : public QObject {
public:
    explicit NormalPlaceKeeper(QWidget* window);

    /// Where the window is now when it is in its normal state (or not a window), else where
    /// it was last in that state.
    QRect Place() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void note();

    QWidget* m_window;
    QRect m_normal;   ///< last place in the normal state (null until one is known)
    QRect m_earlier;  ///< the normal place before the last change of size
};

/// The window's place in its normal state: its keeper's when it has one, else `FormPlace`.
QRect NormalPlaceOf(const QWidget* window);

}  // namespace core
