#pragma once

#include "testsupport/qt_printers.h"

#include <QAction>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QTimer;

class QAbstractItemView;

namespace testsupport {

/// The child of `root` named `name`, of type T; fails the test (and answers nullptr) when
/// there is none.
template <typename T>
T* FindControl(QObject* root, const QString& name) {
    T* found = root ? root->findChild<T*>(name) : nullptr;
    if (!found && root && root->objectName() == name) found = qobject_cast<T*>(root);
    if (!found) ADD_FAILURE() << "no control named " << name;
    return found;
}

/// These fail the test (and answer false) when the control is missing, hidden or disabled.
bool Click(QObject* root, const QString& name);
bool Type(QObject* root, const QString& name, const QString& text);
bool Key(QObject* root, const QString& name, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool TriggerAction(QObject* window, const QString& name);

/// Usable: exists, visible and enabled (QActions: enabled only).
bool IsUsable(QObject* root, const QString& name);

/// Runs the event loop until `pred` holds or `timeoutMs` passes. The bound only ends a wait
/// that would never end: it is generous, so that a machine under heavy load gives the same
/// answer.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 30000);

/// Runs `action` once, from the event loop, as soon as `ready` holds: for a test whose own
/// flow is held inside a call that runs the event loop (a modal dialog, a print job whose
/// script lets pending messages through), where WaitFor cannot be called. `ready` is checked
/// every 10 ms while the loop runs. When it has not held within `timeoutMs`, `onTimeout` runs
/// instead (to end what the test is held in, so that it fails instead of hanging). The checks
/// stop when the object goes.
class ActWhen {
public:
    ActWhen(std::function<bool()> ready, std::function<void()> action, int timeoutMs = 30000,
            std::function<void()> onTimeout = {});
    ~ActWhen();
    ActWhen(const ActWhen&) = delete;
    ActWhen& operator=(const ActWhen&) = delete;

    bool Acted() const { return m_acted; }
    bool TimedOut() const { return m_timedOut; }

private:
    void check();

    std::function<bool()> m_ready;
    std::function<void()> m_action;
    std::function<void()> m_onTimeout;
    int m_timeoutMs;
    std::unique_ptr<QTimer> m_timer;
    QElapsedTimer m_clock;
    bool m_acted = false;
    bool m_timedOut = false;
};

/// Writes a picture of `widget` to "<build>/tests/screenshots/<name>.png"; returns the path.
QString GrabToPng(QWidget* widget, const QString& name);

/// What an edit in place ended with Tab left behind (EditInPlaceThenTab).
/// Items are told by their texts: a view may build its items again after a rename.
struct InPlaceEditEnd {
    bool opened = false;      ///< the edit key opened an editor on the current item
    QString currentAfter;     ///< the text of the view's current item once the edit ended
    QString editorOpenAfter;  ///< the text of an item whose editor is open after the Tab; empty: none
};

/// Edits `view`'s current item in place as a user does: the edit key (F2) on the view, `text`
/// typed over the item's selected text, `endKey` (Qt::Key_Tab, or Qt::Key_Backtab with Shift),
/// and then `more` typed wherever the focus went (and Enter, when an editor took it). A view that keeps to the in-place editing rule stores `text` on the item,
/// keeps it current and opens no other editor, so that `more` changes nothing.
InPlaceEditEnd EditInPlaceThenTab(QAbstractItemView* view, const QString& text, const QString& more,
                                  Qt::Key endKey = Qt::Key_Tab);

}  // namespace testsupport
