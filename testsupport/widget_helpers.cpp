/*
 * Drives widgets by object name the way a user would, and fails the test with a readable reason
 * when a control cannot be used. Click, Type and Key first pass through usableWidget, so a hidden
 * or disabled control is reported rather than silently ignored. ActWhen polls a condition from a
 * timer while the test is held in an event loop, and EditInPlaceThenTab combines key presses with
 * waits to follow an item view's editors.
 */
#include "testsupport/widget_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QTimer>

namespace testsupport {

namespace {
QWidget* usableWidget(QObject* root, const QString& name) {
    auto* w = FindControl<QWidget>(root, name);
    if (!w) return nullptr;
    if (!w->isVisible()) {
        ADD_FAILURE() << "control " << name << " is hidden";
        return nullptr;
    }
    if (!w->isEnabled()) {
        ADD_FAILURE() << "control " << name << " is disabled";
        return nullptr;
    }
    return w;
}
}  // namespace

bool IsUsable(QObject* root, const QString& name) {
    if (!root) return false;
    // An action is looked for before a widget, so it wins when both bear the name, and it counts
    // as usable when enabled, visible or not. Unlike usableWidget, nothing here fails the test.
    if (auto* a = root->findChild<QAction*>(name)) return a->isEnabled();
    auto* w = root->findChild<QWidget*>(name);
    return w && w->isVisible() && w->isEnabled();
}

bool Click(QObject* root, const QString& name) {
    QWidget* w = usableWidget(root, name);
    if (!w) return false;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // Returns only after the directly connected slots have run, so a click that opens a modal
        // dialog with exec holds the caller until that dialog closes.
        b->click();
        return true;
    }
    QTest::mouseClick(w, Qt::LeftButton);
    return true;
}

bool Type(QObject* root, const QString& name, const QString& text) {
    QWidget* w = usableWidget(root, name);
    if (!w) return false;
    w->setFocus();
    QTest::keyClicks(w, text);
    return true;
}

bool Key(QObject* root, const QString& name, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* w = usableWidget(root, name);
    if (!w) return false;
    w->setFocus();
    QTest::keyClick(w, key, modifiers);
    return true;
}

bool TriggerAction(QObject* window, const QString& name) {
    auto* a = window ? window->findChild<QAction*>(name) : nullptr;
    if (!a) {
        ADD_FAILURE() << "no action named " << name;
        return false;
    }
    if (!a->isEnabled()) {
        ADD_FAILURE() << "action " << name << " is disabled";
        return false;
    }
    a->trigger();
    return true;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) { return QTest::qWaitFor(pred, timeoutMs); }

ActWhen::ActWhen(std::function<bool()> ready, std::function<void()> action, int timeoutMs,
                 std::function<void()> onTimeout)
    : m_ready(std::move(ready)),
      m_action(std::move(action)),
      m_onTimeout(std::move(onTimeout)),
      m_timeoutMs(timeoutMs),
      m_timer(std::make_unique<QTimer>()) {
    m_clock.start();
    // The timer is a member and also the connection's context, so no tick can reach this object
    // once it is gone.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { check(); });
    // The condition is looked at every 10 ms or so, and only while an event loop runs.
    m_timer->start(10);
}

ActWhen::~ActWhen() = default;

void ActWhen::check() {
    if (m_ready()) {
        // Stopped before the action, which may enter an event loop of its own; a further tick
        // there would run the action a second time.
        m_timer->stop();
        m_acted = true;
        m_action();
    } else if (m_clock.elapsed() > m_timeoutMs) {
        m_timer->stop();
        m_timedOut = true;
        ADD_FAILURE() << "the condition to act on did not hold within " << m_timeoutMs << " ms";
        // Lets the test leave the loop it is held in, which would otherwise go on after the
        // failure.
        if (m_onTimeout) m_onTimeout();
    }
}

namespace {
/// The visible widgets on a view's viewport: its item editors (and any widget set on an item).
QList<QWidget*> viewportWidgets(QAbstractItemView* view) {
    QList<QWidget*> shown;
    for (QWidget* w : view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) shown << w;
    return shown;
}

/// Runs the events posted so far and those they post in turn, a few rounds deep.
void runPostedEvents() {
    // The queued call comes after the events already posted, so once `seen` is set those have run.
    // What they posted in turn is handled by the next round, three rounds in all.
    for (int i = 0; i < 3; ++i) {
        bool seen = false;
        QMetaObject::invokeMethod(qApp, [&seen] { seen = true; }, Qt::QueuedConnection);
        WaitFor([&] { return seen; }, 10000);
    }
}
}  // namespace

InPlaceEditEnd EditInPlaceThenTab(QAbstractItemView* view, const QString& text, const QString& more, Qt::Key endKey) {
    InPlaceEditEnd end;
    // Widgets set on items beforehand are remembered, so that they are not taken for a new editor
    // later.
    const QList<QWidget*> before = viewportWidgets(view);
    // Persistent, so it still points at the same item if storing the edit moves rows.
    const QPersistentModelIndex at = view->currentIndex();
    QTest::keyClick(view, Qt::Key_F2);
    QWidget* editor = nullptr;
    if (!WaitFor([&] { return (editor = view->indexWidget(at)) != nullptr; }, 10000)) {
        ADD_FAILURE() << "F2 opened no editor on " << at.data().toString();
        return end;
    }
    end.opened = true;
    QTest::keyClicks(editor, text);
    // Backtab is sent with Shift, as a keyboard does.
    QTest::keyClick(editor, endKey, endKey == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    if (!WaitFor([&] { return view->indexWidget(at) == nullptr; }, 10000)) ADD_FAILURE() << "the editor stayed open";
    runPostedEvents();
    end.currentAfter = view->currentIndex().data().toString();
    for (QWidget* w : viewportWidgets(view)) {
        if (before.contains(w)) continue;
        const QModelIndex current = view->currentIndex();
        // A new widget counts as the current item's editor only if the view gives it for that
        // index; one elsewhere is reported as "(an item)".
        end.editorOpenAfter = current.isValid() && view->indexWidget(current) == w ? current.data().toString()
                                                                                    : QStringLiteral("(an item)");
    }
    // Without a focus widget the letters go to the view itself.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : view;
    QTest::keyClicks(focus, more);
    // An editor that took the letters stores them on Enter, as the user's next key would.
    if (!end.editorOpenAfter.isEmpty()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    runPostedEvents();
    return end;
}

QString GrabToPng(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    const QString path = QDir(QStringLiteral("screenshots")).absoluteFilePath(name + QStringLiteral(".png"));
    if (!widget) return {};
    if (!widget->isVisible()) widget->show();
    // Lets a widget just shown be laid out before it is grabbed.
    QApplication::processEvents();
    widget->grab().save(path);
    return path;
}

}  // namespace testsupport
